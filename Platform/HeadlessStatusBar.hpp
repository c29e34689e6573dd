/*
 * Holds the bar's state in plain members and calls the stored handlers directly, within the call
 * that caused the change, so a test sees the effect as soon as the call returns. Hiding and height
 * both feed the reported frame.
 */
#pragma once

#include "Platform/HeadlessView.hpp"
#include "Platform/StatusBar.hpp"

namespace Platform {

// A status bar kept in memory, of a fixed height; tests tap it and change its height.
class HeadlessStatusBar : public HeadlessView, public StatusBar {
public:
    HeadlessStatusBar(bool hidden, double height) : statusBarHidden_(hidden), height_(height) {}

    bool isStatusBarHidden() const override { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) override {
        // Setting the same state again does not call the handler.
        if (hidden == statusBarHidden_)
            return;
        // Stored before the handler runs, so a handler that asks for the state or the frame gets
        // the new one.
        statusBarHidden_ = hidden;
        if (hiddenChanged_)
            hiddenChanged_(hidden);
    }
    // The width follows the superview when there is one. A hidden bar reports height 0 but keeps
    // height_, which applies again once it is shown.
    Rect statusBarFrame() const override {
        return {0, 0, superview() ? superview()->size().width : size().width,
                statusBarHidden_ ? 0 : height_};
    }
    Style style() const override { return style_; }
    void setStyle(Style style) override { style_ = style; }
    void setBandColor(std::optional<Color> color) override { band_ = color; }
    std::optional<Color> bandColor() const override { return band_; }
    void setHiddenChangeHandler(std::function<void(bool)> handler) override {
        hiddenChanged_ = std::move(handler);
    }
    void setTapHandler(std::function<void()> handler) override { tapped_ = std::move(handler); }
    void setFrameChangeHandler(std::function<void()> handler) override {
        frameChanged_ = std::move(handler);
    }

    void tap() {
        if (tapped_)
            tapped_();
    }
    // The handler is called even if the height is the same or the bar is hidden.
    void setHeight(double height) {
        height_ = height;
        if (frameChanged_)
            frameChanged_();
    }

private:
    bool statusBarHidden_;
    double height_;
    Style style_ = Style::Default;
    std::optional<Color> band_;
    std::function<void(bool)> hiddenChanged_;
    std::function<void()> tapped_;
    std::function<void()> frameChanged_;
};

} // namespace Platform
