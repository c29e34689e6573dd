#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/View.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Platform {

// What a toast shows: a rounded box with a shadow at `frame` (in the host view's coordinates)
// holding the centred message at `messageFrame` (in the box's coordinates).
struct ToastAppearance {
    std::string message;
    Rect frame;
    Rect messageFrame;
    double cornerRadius = 20;
    Color backgroundColor{0, 0, 0, 1};
    Color textColor{1, 1, 1, 1};
    double textSize = 13; // pixels, in the host's font (TextMeasurement.hpp)
};

// A short message over the app's content. Main thread only.
class ToastView : public virtual View {
public:
    // Called when the user taps (clicks) the toast.
    virtual void setTapHandler(std::function<void()> handler) = 0;
    virtual const ToastAppearance& appearance() const = 0;

    // A toast that fits `host`: a GTK widget for a GTK host view, else a headless one whose
    // taps tests make with HeadlessToastView::tap().
    static std::unique_ptr<ToastView> create(View& host, ToastAppearance appearance);
};

} // namespace Platform
