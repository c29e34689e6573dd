#pragma once

#include "Platform/InstalledService.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct MailAttachment {
    std::filesystem::path file; // a local file that stays until the composer no longer needs it
    std::string fileName;
    std::string mimeType;
};

// A message for the user to finish and send.
struct MailDraft {
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    bool isHtml = false;
    std::vector<MailAttachment> attachments;
};

// Opens the user's mail program on a draft. The application installs the composer of its
// desktop; until then there is none. Main thread only.
class MailComposer {
public:
    virtual ~MailComposer() = default;
    // Hands the draft over and returns at once; `done` runs exactly once, later, on the main
    // thread, when the mail program has taken the draft or could not be started.
    virtual void compose(MailDraft draft, std::function<void()> done) = 0;

    // nullptr until the application installs one.
    static std::shared_ptr<MailComposer> current() { return InstalledService<MailComposer>::get(); }
    static void setCurrent(std::shared_ptr<MailComposer> composer) {
        InstalledService<MailComposer>::set(std::move(composer));
    }
};

} // namespace Platform
