#pragma once

#include "Platform/Installable.hpp"

#include <functional>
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
class FileDialog : public Installable<FileDialog> {
public:
    // The chosen file's URI, or none when the user closed the dialog without one.
    using Completion = std::function<void(std::optional<std::string> uri)>;

    virtual ~FileDialog() = default;
    // Shows the dialog and returns at once; `done` runs exactly once, later, on the main thread.
    virtual void chooseFile(const FileDialogRequest& request, Completion done) = 0;
};

} // namespace Platform
