#pragma once

#include "Platform/HeadlessView.hpp"
#include "Platform/ToastView.hpp"

namespace Platform {

class HeadlessToastView : public HeadlessView, public ToastView {
public:
    explicit HeadlessToastView(ToastAppearance appearance)
        : HeadlessView(appearance.frame.size()), appearance_(std::move(appearance)) {}

    void setTapHandler(std::function<void()> handler) override { tapHandler_ = std::move(handler); }
    const ToastAppearance& appearance() const override { return appearance_; }
    // What a tap of the user does.
    void tap() {
        const auto handler = tapHandler_; // a copy: the handler may replace itself
        if (handler)
            handler();
    }

private:
    ToastAppearance appearance_;
    std::function<void()> tapHandler_;
};

} // namespace Platform
