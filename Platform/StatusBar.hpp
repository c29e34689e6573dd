#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/View.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// The bar along the top of the app's window, which plays a phone's status bar: on GTK the
// window's own GtkHeaderBar (title, window buttons), laid over the host's view so the content
// can run under it. Main thread only.
class StatusBar : public virtual View {
public:
    // Default: dark text; LightContent: light text, for dark bands.
    enum class Style { Default = 0, LightContent = 1 };

    virtual bool isStatusBarHidden() const = 0;
    // Reports the change to the hidden-change handler.
    virtual void setStatusBarHidden(bool hidden) = 0;
    // Across the top of the window; the height is what the toolkit lays the bar out with, 0
    // while it is hidden.
    virtual Rect statusBarFrame() const = 0;
    virtual Style style() const = 0;
    virtual void setStyle(Style style) = 0;
    // The band behind the bar; nullopt leaves it clear.
    virtual void setBandColor(std::optional<Color> color) = 0;
    virtual std::optional<Color> bandColor() const = 0;

    // Called with the new value whenever the bar is hidden or shown.
    virtual void setHiddenChangeHandler(std::function<void(bool hidden)> handler) = 0;
    // Called when the user taps (clicks) the bar where it has no button.
    virtual void setTapHandler(std::function<void()> handler) = 0;
    // Called when the bar's frame changes.
    virtual void setFrameChangeHandler(std::function<void()> handler) = 0;

    // The bar for a window showing `host`: the GTK header bar for a GTK host view, else a
    // headless one (HeadlessStatusBar) of `headlessHeight` pixels.
    static std::unique_ptr<StatusBar> create(View& host, bool startsHidden,
                                             double headlessHeight = 20);
};

// Places `view` at `frame` in its superview (GTK: by its margins in the overlay).
void placeView(View& view, Rect frame);

} // namespace Platform
