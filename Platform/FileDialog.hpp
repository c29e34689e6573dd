#pragma once

#include "Platform/InstalledService.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct FileDialogRequest {
    std::string title;
    // MIME types ("application/pdf") or their families ("image/*") the user may choose from;
    // none offers every file. An empty list offers nothing the user could choose.
    std::optional<std::vector<std::string>> mimeTypes;
};

// Lets the user choose one file to open. The application installs the dialog of its toolkit;
// until then there is none. Main thread only.
class FileDialog {
public:
    // The chosen file's URI, or none when the user closed the dialog without one.
    using Completion = std::function<void(std::optional<std::string> uri)>;

    virtual ~FileDialog() = default;
    // Shows the dialog and returns at once; `done` runs exactly once, later, on the main thread.
    virtual void chooseFile(const FileDialogRequest& request, Completion done) = 0;

    // nullptr until the application installs one.
    static std::shared_ptr<FileDialog> current() { return InstalledService<FileDialog>::get(); }
    static void setCurrent(std::shared_ptr<FileDialog> dialog) {
        InstalledService<FileDialog>::set(std::move(dialog));
    }
};

} // namespace Platform
