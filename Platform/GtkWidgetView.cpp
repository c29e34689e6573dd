/*
 * Implements views over GTK widgets: the view tree, opacity fades, background colour and
 * long-press blocking, together with the application window and the factory that makes both. A
 * child is detached from its old parent before it is added, because a GTK widget has one parent at
 * a time. A fade runs as a tick callback on the widget's frame clock. Its id in fadeCallback_ is
 * nonzero while it runs, and starting, stopping and finishing a fade all go through that field.
 */
#include "GtkWidgetView.hpp"

#include "Platform/Log.hpp"

#include <algorithm>

namespace Platform {

// The state of one running fade. The tick callback owns it: animateAlpha allocates it and the
// callback's destroy notify deletes it. The owner pointer stays valid because the view's
// destructor stops the fade.
struct GtkWidgetView::Fade {
    GtkWidgetView* owner;
    double from;
    double to;
    gint64 duration; // microseconds
    // Negative until the first tick, so the duration counts from the first frame and not from the
    // call.
    gint64 start = -1;
};

GtkWidgetView::GtkWidgetView(Size size) : GtkWidgetView(gtk_overlay_new(), size) {}

GtkWidgetView::GtkWidgetView(GtkWidget* widget, Size size)
    : widget_(GObjectPtr<GtkWidget>::retain(widget)), size_(size) {
    // Views take all the room their parent offers unless a subclass turns this off again, as
    // GtkToastView does.
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
}

GtkWidgetView::~GtkWidgetView() {
    // This must come first: the fade's data points at this object, and its notify writes to
    // fadeCallback_.
    stopFade();
    removeFromSuperview();
}

Size GtkWidgetView::size() const {
    const int width = gtk_widget_get_width(widget());
    const int height = gtk_widget_get_height(widget());
    // GTK reports 0 for a widget that has not been laid out, so the size given at creation stands
    // in until both sides are positive.
    if (width > 0 && height > 0)
        return {static_cast<double>(width), static_cast<double>(height)};
    return size_;
}

void GtkWidgetView::setAlpha(double alpha) {
    // A fade left running would overwrite the new opacity at its next tick.
    stopFade();
    gtk_widget_set_opacity(widget(), alpha);
}

void GtkWidgetView::stopFade() {
    if (fadeCallback_)
        gtk_widget_remove_tick_callback(widget(), fadeCallback_); // clears fadeCallback_
}

// Moves the opacity linearly with the frame time, which is in microseconds like the duration. For
// a fade from 1 to 0 over 200 ms, a tick 50 ms after the first has progress 0.25 and sets 0.75.
gboolean GtkWidgetView::stepFade(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
    auto* fade = static_cast<Fade*>(data);
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    if (fade->start < 0)
        fade->start = now;
    // A duration of zero or less counts as complete, which avoids the division and jumps to the
    // target on the first tick.
    const double progress =
        fade->duration > 0
            ? std::clamp(double(now - fade->start) / double(fade->duration), 0.0, 1.0)
            : 1.0;
    gtk_widget_set_opacity(widget, fade->from + (fade->to - fade->from) * progress);
    // On removal GTK runs the destroy notify, which frees the fade and clears the id.
    return progress < 1.0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void GtkWidgetView::animateAlpha(double alpha, std::chrono::milliseconds duration) {
    // The old fade must end before the new id is stored, since its notify sets fadeCallback_ to 0.
    // Stopping leaves the opacity where it is, so the new fade starts from there.
    stopFade();
    auto* fade = new Fade{this, gtk_widget_get_opacity(widget()), alpha,
                          std::chrono::duration_cast<std::chrono::microseconds>(duration).count()};
    fadeCallback_ = gtk_widget_add_tick_callback(widget(), stepFade, fade, [](gpointer data) {
        auto* finished = static_cast<Fade*>(data);
        finished->owner->fadeCallback_ = 0;
        delete finished;
    });
}

void GtkWidgetView::setBackgroundColor(Color color) {
    // The provider is created and attached once; later colours only reload its data, which
    // replaces the previous rule.
    if (!backgroundStyle_) {
        backgroundStyle_ = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget()),
                                       GTK_STYLE_PROVIDER(backgroundStyle_.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    const std::string css =
        format("* { background-color: rgba(%d, %d, %d, %.3f); }", int(color.red * 255),
               int(color.green * 255), int(color.blue * 255), color.alpha);
    gtk_css_provider_load_from_data(backgroundStyle_.get(), css.c_str(), -1);
}

void GtkWidgetView::addSubview(View& child) {
    // The cast throws std::bad_cast for a view that is not built on GTK.
    auto& gtkChild = dynamic_cast<GtkWidgetView&>(child);
    if (!GTK_IS_OVERLAY(widget())) {
        log("A view that holds no others was asked to.");
        return;
    }
    // This comes after the overlay check, so a refused child stays with the parent it had.
    gtkChild.removeFromSuperview();
    gtk_overlay_add_overlay(GTK_OVERLAY(widget()), gtkChild.widget());
}

void GtkWidgetView::sendSubviewToBack(View& child) {
    auto& gtkChild = dynamic_cast<GtkWidgetView&>(child);
    if (!GTK_IS_OVERLAY(widget()) || gtk_widget_get_parent(gtkChild.widget()) != widget())
        return;
    // Between these two calls the child has no parent, and the reference held in widget_ keeps it
    // alive.
    gtk_overlay_remove_overlay(GTK_OVERLAY(widget()), gtkChild.widget());
    gtk_overlay_set_child(GTK_OVERLAY(widget()), gtkChild.widget());
}

// Each kind of parent is told through its own call, so that it also forgets its pointer to the
// child; plain unparenting is left for other containers. Without a parent nothing happens.
void GtkWidgetView::removeFromSuperview() {
    GtkWidget* parent = gtk_widget_get_parent(widget());
    if (!parent)
        return;
    if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget())
        gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    else if (GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget());
    else if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else
        gtk_widget_unparent(widget());
}

void GtkWidgetView::suppressLongPresses(std::chrono::milliseconds minimumDuration, double) {
    // GTK's long press starts after its default time scaled by the delay factor; the sequence
    // is claimed so the content never sees the press.
    GtkGesture* press = gtk_gesture_long_press_new();
    int defaultMilliseconds = 500;
    g_object_get(gtk_widget_get_settings(widget()), "gtk-long-press-time", &defaultMilliseconds,
                 nullptr);
    // With a default of 500 ms, a minimum of 400 ms gives the factor 0.8. The inner maximum
    // prevents a division by zero.
    gtk_gesture_long_press_set_delay_factor(
        GTK_GESTURE_LONG_PRESS(press),
        std::max(0.1, double(minimumDuration.count()) / std::max(1, defaultMilliseconds)));
    g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGesture* gesture, double, double) {
                         gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     nullptr);
    // The capture phase runs from the outer widget inwards, so this gesture gets the events before
    // the content does.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(press));
}

namespace {

class GtkApplicationWindowAdapter : public Window {
public:
    GtkApplicationWindowAdapter(GtkApplication* application, Size size)
        : window_(GObjectPtr<GtkWidget>::retain(gtk_application_window_new(application))) {
        gtk_window_set_default_size(GTK_WINDOW(window_.get()), int(size.width), int(size.height));
    }
    // GTK keeps its own reference to a toplevel window, so dropping window_ alone would not close
    // it.
    ~GtkApplicationWindowAdapter() override { gtk_window_destroy(GTK_WINDOW(window_.get())); }

    void setContentView(View& view) override {
        // The window takes the view's widget, not the view object, which remains the caller's.
        gtk_window_set_child(GTK_WINDOW(window_.get()),
                             dynamic_cast<GtkWidgetView&>(view).widget());
    }
    void makeKeyAndVisible() override { gtk_window_present(GTK_WINDOW(window_.get())); }

private:
    GObjectPtr<GtkWidget> window_;
};

} // namespace

std::unique_ptr<View> GtkViewFactory::createView(Size size) {
    return std::make_unique<GtkWidgetView>(size);
}

std::unique_ptr<Window> GtkViewFactory::createWindow(Size size) {
    return std::make_unique<GtkApplicationWindowAdapter>(application_, size);
}

} // namespace Platform
