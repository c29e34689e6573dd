/*
 * Draws the app's status bar as a GTK header bar inside the window's content, and reports taps,
 * visibility changes and its laid-out height to the handlers set on it. Text style and band colour
 * are kept as state, and restyle() turns both into one style sheet. When the bar enters a window
 * it replaces that window's own title bar with a hidden widget, and when mapped it waits for its
 * first real height. StatusBar::create() picks this bar or the headless one by the host view.
 */
#include "GtkStatusBar.hpp"

#include "Platform/FaultBoundary.hpp"
#include "Platform/HeadlessStatusBar.hpp"
#include "Platform/Log.hpp"

#include <cmath>

namespace Platform {

namespace {

std::string cssColor(std::optional<Color> color) {
    if (!color)
        return "transparent";
    return format("rgba(%d, %d, %d, %.3f)", int(std::lround(color->red * 255)),
                  int(std::lround(color->green * 255)), int(std::lround(color->blue * 255)),
                  color->alpha);
}

} // namespace

GtkStatusBar::GtkStatusBar(bool hidden)
    : GtkWidgetView(gtk_header_bar_new(), {}),
      css_(GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())) {
    GtkWidget* bar = widget();
    gtk_widget_set_vexpand(bar, FALSE);
    gtk_widget_set_valign(bar, GTK_ALIGN_START);
    // The rules written by restyle() select on this class, since the provider below applies to the
    // whole display and would otherwise style other header bars too.
    gtk_widget_add_css_class(bar, "status-bar");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                               GTK_STYLE_PROVIDER(css_.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    restyle();
    // Set directly rather than through setStatusBarHidden(), so the initial state is not reported
    // as a change.
    gtk_widget_set_visible(bar, !hidden);

    // Capture phase: the bar's window handle claims presses for dragging; a click still ends here.
    GtkGesture* click = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "released", G_CALLBACK(onReleased), this);
    gtk_widget_add_controller(bar, GTK_EVENT_CONTROLLER(click));
    rootHandler_ = g_signal_connect(bar, "notify::root", G_CALLBACK(onRootChanged), this);
    mapHandler_ = g_signal_connect(bar, "map", G_CALLBACK(onMapped), this);
}

GtkStatusBar::~GtkStatusBar() {
    // These handlers carry a pointer to this object, so they are removed while the widget is still
    // held.
    g_signal_handler_disconnect(widget(), rootHandler_);
    g_signal_handler_disconnect(widget(), mapHandler_);
    // Removing the callback also runs its destroy notify, which writes layoutTick_, so it must
    // happen while this object is alive.
    if (layoutTick_)
        gtk_widget_remove_tick_callback(widget(), layoutTick_);
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(),
                                                  GTK_STYLE_PROVIDER(css_.get()));
}

void GtkStatusBar::onRootChanged(GtkWidget* bar, GParamSpec*, gpointer) {
    // The window shows this bar as its title bar: a hidden title bar widget keeps the window's
    // own decorations client-side and empty.
    GtkRoot* root = gtk_widget_get_root(bar);
    // The root is null when the bar leaves its window, and the type check then fails. A title bar
    // can be replaced only before the window is realized, and one already set is kept.
    if (GTK_IS_WINDOW(root) && !gtk_window_get_titlebar(GTK_WINDOW(root)) &&
        !gtk_widget_get_realized(GTK_WIDGET(root))) {
        GtkWidget* none = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_visible(none, FALSE);
        gtk_window_set_titlebar(GTK_WINDOW(root), none);
    }
}

// The toolkit lays the bar out in a frame after it shows: its height is known from then on.
void GtkStatusBar::onMapped(GtkWidget* bar, gpointer data) {
    auto* self = static_cast<GtkStatusBar*>(data);
    // A nonzero id means a wait is already running, so a repeated map does not add a second one.
    if (self->layoutTick_)
        return;
    self->layoutTick_ = gtk_widget_add_tick_callback(
        bar,
        [](GtkWidget* laidOut, GdkFrameClock*, gpointer data) -> gboolean {
            // A height of 0 means no allocation yet, so the check is repeated at the next frame.
            if (gtk_widget_get_height(laidOut) <= 0)
                return G_SOURCE_CONTINUE;
            // A copy, so that the handler stays whole while it runs even if it replaces
            // frameChanged_.
            const auto handler = static_cast<GtkStatusBar*>(data)->frameChanged_;
            if (handler)
                runWithinFaultBoundary("The status bar's new frame", handler);
            // Ending the callback runs its destroy notify, which sets layoutTick_ back to 0 and
            // lets the next map start a new wait.
            return G_SOURCE_REMOVE;
        },
        self, [](gpointer data) { static_cast<GtkStatusBar*>(data)->layoutTick_ = 0; });
}

void GtkStatusBar::setStatusBarHidden(bool hidden) {
    // Setting the current state again does nothing, so hiddenChanged_ hears of real changes only.
    if (hidden == isStatusBarHidden())
        return;
    gtk_widget_set_visible(widget(), !hidden);
    if (hiddenChanged_)
        hiddenChanged_(hidden);
}

Rect GtkStatusBar::statusBarFrame() const {
    if (isStatusBarHidden())
        return {};
    // The natural height stands in until the bar is laid out: with 0 allocated and 40 natural the
    // frame is 40 high, and once 46 is allocated it is 46.
    int natural = 0;
    gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr,
                       nullptr);
    const int allocated = gtk_widget_get_height(widget());
    GtkWidget* parent = gtk_widget_get_parent(widget());
    // The parent's width is preferred; the bar's own is the fallback while it has no parent.
    const double width = parent ? gtk_widget_get_width(parent) : gtk_widget_get_width(widget());
    return {0, 0, width, double(allocated > 0 ? allocated : natural)};
}

void GtkStatusBar::setStyle(Style style) {
    style_ = style;
    restyle();
}

void GtkStatusBar::setBandColor(std::optional<Color> color) {
    band_ = color;
    restyle();
}

void GtkStatusBar::restyle() {
    const char* text = style_ == Style::LightContent ? "#ffffff" : "#000000";
    const std::string css = format(
        "headerbar.status-bar { background: %s; box-shadow: none; border: none; }\n"
        "headerbar.status-bar, headerbar.status-bar label, headerbar.status-bar button "
        "{ color: %s; }",
        cssColor(band_).c_str(), text);
    // Loading replaces the provider's earlier rules, which is why the text is written whole, with
    // both style and band, whichever of them changed.
    gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1);
}

void GtkStatusBar::onReleased(GtkGestureClick*, int, double x, double y, gpointer data) {
    auto* self = static_cast<GtkStatusBar*>(data);
    // Clicks on the window buttons are theirs.
    for (GtkWidget* hit = gtk_widget_pick(self->widget(), x, y, GTK_PICK_DEFAULT);
         hit && hit != self->widget(); hit = gtk_widget_get_parent(hit))
        if (GTK_IS_BUTTON(hit))
            return;
    const auto handler = self->tapped_;
    if (handler)
        runWithinFaultBoundary("A tap on the status bar", handler);
}

std::unique_ptr<StatusBar> StatusBar::create(View& host, bool startsHidden,
                                             double headlessHeight) {
    // A host that is a GTK widget view gets the real bar; for other hosts the headless one takes
    // headlessHeight, which the GTK bar has no use for.
    if (dynamic_cast<GtkWidgetView*>(&host))
        return std::make_unique<GtkStatusBar>(startsHidden);
    return std::make_unique<HeadlessStatusBar>(startsHidden, headlessHeight);
}

void placeView(View& view, Rect frame) {
    if (auto* gtkView = dynamic_cast<GtkWidgetView*>(&view)) {
        // The frame's origin becomes the start and top margins, in whole pixels: a y of 46.5 gives
        // 47. Its width and height are not applied, and views that are not GTK widgets stay as
        // they are.
        gtk_widget_set_margin_start(gtkView->widget(), int(std::lround(frame.x)));
        gtk_widget_set_margin_top(gtkView->widget(), int(std::lround(frame.y)));
    }
}

} // namespace Platform
