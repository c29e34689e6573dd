#pragma once

#include "Platform/BrowserSheet.hpp"

#include <gtk/gtk.h>

namespace Platform {

// The browser sheet as a GTK window: modal and transient for the application's active window,
// a header bar with the page's title and a Done button, and a WebKitGTK web view of its own web
// context (no app scheme, no bridge) and ephemeral network session (cookies and storage live as
// long as the sheet). Widget names, for tests and themes: "tevara-browser-sheet" (the window),
// "tevara-browser-sheet-title", "tevara-browser-sheet-done".
//
// Presentation is the window manager's: the sheet has no animation or transition style of its
// own, and no reader mode.
class GtkBrowserSheet : public BrowserSheet {
public:
    GtkBrowserSheet(GtkApplication* application, const URL& url, const BrowserSheetStyle& style);
    ~GtkBrowserSheet() override;
    GtkBrowserSheet(const GtkBrowserSheet&) = delete;
    GtkBrowserSheet& operator=(const GtkBrowserSheet&) = delete;

    void setDelegate(BrowserSheetDelegate* delegate) override { delegate_ = delegate; }
    void present(bool hidden) override;
    void dismiss() override;

private:
    void applyStyle(const BrowserSheetStyle& style);
    void userClosed();
    void loadEnded(bool succeeded);

    GtkApplication* application_;
    URL url_;
    BrowserSheetDelegate* delegate_ = nullptr;
    GtkWindow* window_ = nullptr; // owned: destroyed with the sheet
    GtkWidget* webView_ = nullptr;
    GtkWidget* title_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    bool initialLoadDone_ = false;
    bool failed_ = false;
};

class GtkBrowserSheetFactory : public BrowserSheetFactory {
public:
    explicit GtkBrowserSheetFactory(GtkApplication* application) : application_(application) {}
    std::unique_ptr<BrowserSheet> createSheet(const URL& url,
                                              const BrowserSheetStyle& style) override {
        return std::make_unique<GtkBrowserSheet>(application_, url, style);
    }

private:
    GtkApplication* application_;
};

} // namespace Platform
