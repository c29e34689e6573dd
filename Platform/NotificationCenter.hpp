#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform {

struct Notification {
    std::string name;
    // Identity of the poster, the only thing an observer's filter compares.
    const void* sender = nullptr;
    // The value the notification carries (a URL, a map, a size ...), empty when none.
    std::any object;
};

// Process-wide synchronous publish and subscribe, keyed by name. post() delivers on the posting
// thread to every matching observer before it returns. Subscribing, unsubscribing and posting
// are safe from any thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // A subscription; destroying it (or calling cancel) unsubscribes. Move-only.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation() { cancel(); }

        void cancel();

    private:
        friend class NotificationCenter;
        struct Entry;
        Observation(NotificationCenter* center, std::shared_ptr<Entry> entry)
            : center_(center), entry_(std::move(entry)) {}

        NotificationCenter* center_ = nullptr;
        std::shared_ptr<Entry> entry_;
    };

    static NotificationCenter& defaultCenter();

    // With a sender, the handler only hears notifications posted by that sender.
    [[nodiscard]] Observation addObserver(std::string name, Handler handler,
                                          const void* sender = nullptr);

    void post(std::string_view name, const void* sender = nullptr, std::any object = {});

private:
    void remove(const std::shared_ptr<Observation::Entry>& entry);

    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<Observation::Entry>>> observers_;
};

} // namespace Platform
