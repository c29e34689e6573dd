#pragma once

#include "Platform/GObjectPtr.hpp"
#include "Platform/View.hpp"

#include <gtk/gtk.h>

namespace Platform {

// A View over a GTK widget. Views that hold others are GtkOverlays: the view sent to the back is
// the overlay's main child, every other one an overlay on top of it, in the order added.
class GtkWidgetView : public virtual View {
public:
    // A plain container view.
    explicit GtkWidgetView(Size size);
    // A view over an existing widget (which it keeps a reference to).
    GtkWidgetView(GtkWidget* widget, Size size);
    ~GtkWidgetView() override;

    GtkWidget* widget() const { return widget_.get(); }

    Size size() const override;
    bool isHidden() const override { return !gtk_widget_get_visible(widget()); }
    void setHidden(bool hidden) override { gtk_widget_set_visible(widget(), !hidden); }
    double alpha() const override { return gtk_widget_get_opacity(widget()); }
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, std::chrono::milliseconds duration) override;
    void setBackgroundColor(Color color) override;
    void addSubview(View& child) override;
    void sendSubviewToBack(View& child) override;
    void removeFromSuperview() override;
    void becomeFirstResponder() override { gtk_widget_grab_focus(widget()); }
    void suppressLongPresses(std::chrono::milliseconds minimumDuration,
                             double allowableMovement) override;

private:
    struct Fade;
    static gboolean stepFade(GtkWidget* widget, GdkFrameClock* clock, gpointer data);
    void stopFade();

    GObjectPtr<GtkWidget> widget_;
    Size size_;
    guint fadeCallback_ = 0;
    GObjectPtr<GtkCssProvider> backgroundStyle_;
};

class GtkViewFactory : public ViewFactory {
public:
    explicit GtkViewFactory(GtkApplication* application) : application_(application) {}
    std::unique_ptr<View> createView(Size size) override;
    std::unique_ptr<Window> createWindow(Size size) override;

private:
    GtkApplication* application_;
};

} // namespace Platform
