/*
 * Builds a toast from a GtkBox and one wrapped label, sized, placed and coloured from the
 * appearance given at construction. The constructor sets the geometry from the two frames, adds
 * the label, attaches one generated style sheet to both widgets and then connects the click
 * gesture. A released click reaches the tap handler through the view pointer passed with the
 * signal, and the handler runs inside the fault boundary.
 */
#include "GtkToastView.hpp"

#include "Platform/FaultBoundary.hpp"
#include "Platform/Log.hpp"
#include "Platform/TextMeasurement.hpp"

#include <cmath>

namespace Platform {

namespace {

// Colour channels are fractions of 1, scaled to 255 and rounded, so 0.5 becomes 128; alpha stays a
// fraction.
std::string cssColor(Color color) {
    return format("rgba(%d, %d, %d, %.3f)", int(std::lround(color.red * 255)),
                  int(std::lround(color.green * 255)), int(std::lround(color.blue * 255)),
                  color.alpha);
}

std::string toastCss(const ToastAppearance& look) {
    return format(".toast { background-color: %s; border-radius: %.1fpx; "
                  "box-shadow: 4px 4px 6px rgba(0, 0, 0, 0.8); }\n"
                  ".toast label { color: %s; font-family: %s; font-size: %.1fpx; "
                  "font-weight: normal; }",
                  cssColor(look.backgroundColor).c_str(), look.cornerRadius,
                  cssColor(look.textColor).c_str(), hostFontFamily, look.textSize);
}

// A provider added to a style context styles that widget alone and not its children, so the
// constructor calls this for the box and again for the label.
void applyStyle(GtkWidget* widget, GtkCssProvider* provider) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

} // namespace

// The base is initialised before the members, so the frame size is read from the parameter before
// appearance_ takes it over by move. The body must read appearance_ only.
GtkToastView::GtkToastView(ToastAppearance appearance)
    : GtkWidgetView(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), appearance.frame.size()),
      appearance_(std::move(appearance)),
      style_(GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())) {
    GtkWidget* box = widget();
    const Rect frame = appearance_.frame;
    // This frame is relative to the box, since it becomes the label's margins inside it.
    const Rect text = appearance_.messageFrame;
    // The overlay places its overlays by alignment and margins: the box sits at its frame.
    gtk_widget_set_hexpand(box, FALSE);
    // The base constructor turned expansion on for both axes; a toast has to keep its own size.
    gtk_widget_set_vexpand(box, FALSE);
    gtk_widget_set_halign(box, GTK_ALIGN_START);
    gtk_widget_set_valign(box, GTK_ALIGN_START);
    gtk_widget_set_margin_start(box, int(std::lround(frame.x)));
    gtk_widget_set_margin_top(box, int(std::lround(frame.y)));
    // A size request is a minimum, so content that needs more room can still make the box larger
    // than its frame.
    gtk_widget_set_size_request(box, int(std::lround(frame.width)), int(std::lround(frame.height)));
    gtk_widget_add_css_class(box, "toast");

    GtkWidget* label = gtk_label_new(appearance_.message.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_set_margin_start(label, int(std::lround(text.x)));
    gtk_widget_set_margin_top(label, int(std::lround(text.y)));
    gtk_widget_set_size_request(label, int(std::lround(text.width)), int(std::lround(text.height)));
    gtk_box_append(GTK_BOX(box), label);

    gtk_css_provider_load_from_data(style_.get(), toastCss(appearance_).c_str(), -1);
    applyStyle(box, style_.get());
    applyStyle(label, style_.get());

    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect(click, "released", G_CALLBACK(onReleased), this);
    // The box takes ownership of the gesture here, so it is not released separately.
    gtk_widget_add_controller(box, GTK_EVENT_CONTROLLER(click));
}

void GtkToastView::onReleased(GtkGestureClick*, int, double, double, gpointer self) {
    auto* toast = static_cast<GtkToastView*>(self);
    // A copy: the handler may replace itself.
    const auto handler = toast->tapHandler_;
    if (handler)
        runWithinFaultBoundary("A tap on a toast", handler);
}

} // namespace Platform
