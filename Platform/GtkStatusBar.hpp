#pragma once

#include "Platform/GtkWidgetView.hpp"
#include "Platform/StatusBar.hpp"

namespace Platform {

// The window's GtkHeaderBar as the status bar. It lies in the host's overlay, above the web
// view, and stands in for the window's title bar: once in a window it takes the title bar's
// place (the window keeps no other), so it carries the title and the window buttons and drags
// the window. Its background is the band: clear unless a colour is set.
class GtkStatusBar : public GtkWidgetView, public StatusBar {
public:
    explicit GtkStatusBar(bool hidden);
    ~GtkStatusBar() override;

    bool isStatusBarHidden() const override { return !gtk_widget_get_visible(widget()); }
    void setStatusBarHidden(bool hidden) override;
    Rect statusBarFrame() const override;
    Style style() const override { return style_; }
    void setStyle(Style style) override;
    void setBandColor(std::optional<Color> color) override;
    std::optional<Color> bandColor() const override { return band_; }
    void setHiddenChangeHandler(std::function<void(bool)> handler) override {
        hiddenChanged_ = std::move(handler);
    }
    void setTapHandler(std::function<void()> handler) override { tapped_ = std::move(handler); }
    void setFrameChangeHandler(std::function<void()> handler) override {
        frameChanged_ = std::move(handler);
    }

private:
    void restyle();
    static void onRootChanged(GtkWidget* bar, GParamSpec*, gpointer self);
    static void onMapped(GtkWidget* bar, gpointer self);
    static void onReleased(GtkGestureClick*, int, double x, double y, gpointer self);

    Style style_ = Style::Default;
    std::optional<Color> band_;
    GObjectPtr<GtkCssProvider> css_;
    std::function<void(bool)> hiddenChanged_;
    std::function<void()> tapped_;
    std::function<void()> frameChanged_;
    gulong rootHandler_ = 0;
    gulong mapHandler_ = 0;
    guint layoutTick_ = 0;
};

} // namespace Platform
