#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/URL.hpp"

#include <memory>
#include <optional>

namespace Platform {

class BrowserSheet;

// What a sheet tells its owner, on the main thread.
class BrowserSheetDelegate {
public:
    virtual ~BrowserSheetDelegate() = default;
    // The first load ended, whether or not it succeeded. Once per sheet.
    virtual void browserSheetDidCompleteInitialLoad(BrowserSheet& sheet, bool succeeded) = 0;
    // The user closed the sheet with its own button (or the window's close). The sheet is
    // hidden already; the owner lets it go.
    virtual void browserSheetDidFinish(BrowserSheet& sheet) = 0;
};

struct BrowserSheetStyle {
    std::optional<Color> barColor;         // the bar's background
    std::optional<Color> controlTintColor; // its button's text
};

// A browser over the app: a modal window with a title, a Done button and its own web view. The
// page in it has its own data (nothing shared with the app's web view or kept afterwards) and no
// bridge to the app. Main thread only.
class BrowserSheet {
public:
    virtual ~BrowserSheet() = default;
    virtual void setDelegate(BrowserSheetDelegate* delegate) = 0;
    // Starts loading. Shown modally over the app's window, or, with `hidden`, loaded without
    // being shown at all.
    virtual void present(bool hidden) = 0;
    // Takes the sheet down without telling the delegate.
    virtual void dismiss() = 0;
};

// Makes sheets; the application installs the one of its toolkit. nullptr where there is none.
class BrowserSheetFactory {
public:
    virtual ~BrowserSheetFactory() = default;
    virtual std::unique_ptr<BrowserSheet> createSheet(const URL& url,
                                                      const BrowserSheetStyle& style) = 0;

    static BrowserSheetFactory* current();
    static void setCurrent(std::shared_ptr<BrowserSheetFactory> factory);
};

} // namespace Platform
