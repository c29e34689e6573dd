#pragma once

#include "Platform/InstalledService.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

// Hands a local file to another application. The application installs the opener of its
// desktop; until then there is none. Main thread only.
class DocumentOpener {
public:
    // Whether anything was shown: an application started, or a chooser offered some.
    using Completion = std::function<void(bool shown)>;

    virtual ~DocumentOpener() = default;
    // Opens the file in the user's default application for `contentType` (a MIME type).
    virtual void openWithDefaultApplication(const std::filesystem::path& file,
                                            const std::string& contentType, Completion done) = 0;
    // Offers the applications that open `contentType`; the one the user picks opens the file.
    // Not shown (false) when no application opens that type.
    virtual void chooseApplication(const std::filesystem::path& file,
                                   const std::string& contentType, Completion done) = 0;

    // nullptr until the application installs one.
    static std::shared_ptr<DocumentOpener> current() {
        return InstalledService<DocumentOpener>::get();
    }
    static void setCurrent(std::shared_ptr<DocumentOpener> opener) {
        InstalledService<DocumentOpener>::set(std::move(opener));
    }
};

} // namespace Platform
