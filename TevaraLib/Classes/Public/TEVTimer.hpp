#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>

// Named stopwatches; the host measures plugin start-up with them. Main thread only.
class TEVTimerItem {
public:
    explicit TEVTimerItem(std::string name);

    const std::string& name() const { return name_; }
    void end() { ended_ = std::chrono::steady_clock::now(); }
    // Writes "[TEVTimer][name] <elapsed>ms".
    void log() const;

private:
    std::string name_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point ended_;
};

class TEVTimer {
public:
    static TEVTimer& sharedInstance();

    static void start(std::string_view name) { sharedInstance().add(name); }
    static void stop(std::string_view name) { sharedInstance().remove(name); }
    static void clearAll() { sharedInstance().removeAll(); }

    void add(std::string_view name);
    void remove(std::string_view name);
    void removeAll() { items_.clear(); }

private:
    // Keyed by the lower-cased name, so names differing only in letter case are one timer.
    std::unordered_map<std::string, TEVTimerItem> items_;
};
