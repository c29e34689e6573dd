#pragma once

#include "TEVWebViewUIDelegate.hpp"

// The alternative engine's dialogs: the page's alert, confirm and prompt exactly as the default
// engine shows them; pages get no extra windows.
class TEVWKWebViewUIDelegate : public TEVWebViewUIDelegate {
public:
    explicit TEVWKWebViewUIDelegate(std::string title)
        : TEVWebViewUIDelegate(std::move(title), false) {}
};
