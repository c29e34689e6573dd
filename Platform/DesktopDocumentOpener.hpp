#pragma once

#include "Platform/DocumentOpener.hpp"

namespace Platform {

// Opens files the desktop's way: the default application of the file's type through the
// desktop's OpenURI portal where one serves, else through GIO; GTK's application chooser for
// the type to open it in another application.
class DesktopDocumentOpener : public DocumentOpener {
public:
    void openWithDefaultApplication(const std::filesystem::path& file,
                                    const std::string& contentType, Completion done) override;
    void chooseApplication(const std::filesystem::path& file, const std::string& contentType,
                           Completion done) override;
};

} // namespace Platform
