#pragma once

#include "Platform/Geometry.hpp"

#include <chrono>
#include <memory>

namespace Platform {

// A rectangle on screen that the host arranges: its own view, the launch view, the web view.
// The GTK layer implements it with widgets in an overlay; HeadlessView keeps the same state
// without a display. Main thread only.
class View {
public:
    virtual ~View() = default;

    virtual Size size() const = 0;
    virtual bool isHidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Animates the opacity to `alpha` over `duration` on the main loop.
    virtual void animateAlpha(double alpha, std::chrono::milliseconds duration) = 0;
    virtual void setBackgroundColor(Color color) = 0;

    // Subviews are stacked in the order added, the last on top; the parent does not own them.
    virtual void addSubview(View& child) = 0;
    virtual void sendSubviewToBack(View& child) = 0;
    virtual void removeFromSuperview() = 0;

    // Takes keyboard focus.
    virtual void becomeFirstResponder() = 0;

    // Claims presses held at least `minimumDuration` (moving at most `allowableMovement`
    // pixels), so they no longer reach the view's content.
    virtual void suppressLongPresses(std::chrono::milliseconds minimumDuration,
                                     double allowableMovement) = 0;
};

// The application's single top-level window.
class Window {
public:
    virtual ~Window() = default;
    virtual void setContentView(View& view) = 0;
    virtual void makeKeyAndVisible() = 0;
};

// Creates the views and the window the host needs. The application installs the factory of its
// toolkit once at start; until then the headless one serves.
class ViewFactory {
public:
    virtual ~ViewFactory() = default;
    virtual std::unique_ptr<View> createView(Size size) = 0;
    virtual std::unique_ptr<Window> createWindow(Size size) = 0;

    static ViewFactory& current();
    static void setCurrent(std::shared_ptr<ViewFactory> factory);
};

} // namespace Platform
