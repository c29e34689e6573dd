#pragma once

#include "Platform/GtkWidgetView.hpp"
#include "Platform/ToastView.hpp"

namespace Platform {

// A toast as a box with a label, placed in the host's overlay by its margins.
class GtkToastView : public GtkWidgetView, public ToastView {
public:
    explicit GtkToastView(ToastAppearance appearance);

    void setTapHandler(std::function<void()> handler) override { tapHandler_ = std::move(handler); }
    const ToastAppearance& appearance() const override { return appearance_; }

private:
    static void onReleased(GtkGestureClick*, int, double, double, gpointer self);

    ToastAppearance appearance_;
    std::function<void()> tapHandler_;
    GObjectPtr<GtkCssProvider> style_;
};

} // namespace Platform
