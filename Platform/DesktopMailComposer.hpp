#pragma once

#include "Platform/MailComposer.hpp"

#include <string>
#include <vector>

namespace Platform {

// The user's mail program on a draft: through the desktop's e-mail portal where one serves,
// else through xdg-email. Neither carries HTML; an HTML body goes as the text it is.
class DesktopMailComposer : public MailComposer {
public:
    void compose(MailDraft draft, std::function<void()> done) override;

    // The xdg-email command line for the draft, program first. Every value follows its option,
    // so none can be read as an option itself; empty values are left out.
    static std::vector<std::string> xdgEmailArguments(const MailDraft& draft);
};

} // namespace Platform
