/*
 * Shows one web page in a modal GTK window of its own, apart from the app's web content. The
 * constructor builds the window, bar and web view and connects their signals, but nothing loads
 * until present(). Load signals feed loadEnded(), which reports the first finished load to the
 * delegate, once. The Done button and the window's close both lead to userClosed(), which hides
 * the window and tells the delegate, while dismiss() hides it and stops loading without that
 * report. Hiding keeps the widgets alive; the destructor is what destroys them.
 */
#include "Platform/GtkBrowserSheet.hpp"

#include "Platform/Log.hpp"

#include <atomic>
#include <utility>
#include <webkit/webkit.h>

namespace Platform {

namespace {

// Adding 0.5 before the cast rounds to the nearest step instead of down: a channel of 0.5 gives
// 127.5 + 0.5, so 128.
std::string cssColor(const Color& color) {
    return format("rgba(%d,%d,%d,%.3f)", static_cast<int>(color.red * 255 + 0.5),
                  static_cast<int>(color.green * 255 + 0.5),
                  static_cast<int>(color.blue * 255 + 0.5), color.alpha);
}

// The title the bar shows: the page's own, else the address's host.
void showTitle(GtkWidget* label, ::WebKitWebView* webView, const URL& url) {
    const char* title = webkit_web_view_get_title(webView);
    gtk_label_set_text(GTK_LABEL(label), title && *title ? title : url.host().c_str());
}

} // namespace

GtkBrowserSheet::GtkBrowserSheet(GtkApplication* application, const URL& url,
                                 const BrowserSheetStyle& style)
    : application_(application), url_(url) {
    window_ = GTK_WINDOW(gtk_window_new());
    // GTK holds the first reference to a toplevel window. This one is the sheet's, so window_
    // stays valid until the destructor gives it up.
    g_object_ref_sink(window_);
    gtk_widget_set_name(GTK_WIDGET(window_), "tevara-browser-sheet");
    gtk_window_set_modal(window_, TRUE);
    gtk_window_set_hide_on_close(window_, TRUE);
    // Without an application or an active window the sheet has no parent and falls back to a fixed
    // size; otherwise it opens as large as the parent is now.
    if (GtkWindow* parent =
            application_ ? gtk_application_get_active_window(application_) : nullptr) {
        gtk_window_set_transient_for(window_, parent);
        gtk_window_set_default_size(window_, gtk_widget_get_width(GTK_WIDGET(parent)),
                                    gtk_widget_get_height(GTK_WIDGET(parent)));
    } else {
        gtk_window_set_default_size(window_, 800, 600);
    }

    GtkWidget* bar = gtk_header_bar_new();
    // With the window buttons off, Done is the bar's one button; the window manager can still ask
    // for a close, which arrives as "close-request".
    gtk_header_bar_set_show_title_buttons(GTK_HEADER_BAR(bar), FALSE);
    title_ = gtk_label_new(url_.host().c_str());
    gtk_widget_set_name(title_, "tevara-browser-sheet-title");
    gtk_label_set_ellipsize(GTK_LABEL(title_), PANGO_ELLIPSIZE_END);
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(bar), title_);
    GtkWidget* done = gtk_button_new_with_label("Done");
    gtk_widget_set_name(done, "tevara-browser-sheet-done");
    gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), done);
    gtk_window_set_titlebar(window_, bar);

    // A context and session of its own: the app's schemes and bridge are not there, and what the
    // page stores goes with the sheet.
    WebKitWebContext* context = webkit_web_context_new();
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    // Context and session can be set only while the web view is constructed, hence g_object_new
    // with properties. The view takes its own references, so the two local ones are dropped right
    // after.
    webView_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "network-session", session, nullptr));
    g_object_unref(session);
    g_object_unref(context);
    gtk_window_set_child(window_, webView_);
    applyStyle(style);

    g_signal_connect_swapped(done, "clicked",
                             G_CALLBACK(+[](GtkBrowserSheet* self) { self->userClosed(); }), this);
    g_signal_connect(window_, "close-request",
                     G_CALLBACK(+[](GtkWindow*, GtkBrowserSheet* self) -> gboolean {
                         self->userClosed();
                         // TRUE ends the handling here: userClosed() has already hidden the
                         // window, and GTK's default close must not follow.
                         return TRUE;
                     }),
                     this);
    g_signal_connect(webView_, "notify::title",
                     G_CALLBACK(+[](::WebKitWebView* webView, GParamSpec*, GtkBrowserSheet* self) {
                         showTitle(self->title_, webView, self->url_);
                     }),
                     this);
    g_signal_connect(
        webView_, "load-failed",
        G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent, char*, GError* error,
                       GtkBrowserSheet* self) -> gboolean {
            // WebKit emits "load-failed" before the finished event of the same load, so the flag
            // is set by the time "load-changed" reads it. A cancelled load, such as one stopped by
            // dismiss(), leaves it unset.
            if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
                self->failed_ = true;
            // FALSE lets WebKit go on with its default handling and show its error page.
            return FALSE;
        }),
        this);
    g_signal_connect(
        webView_, "load-changed",
        G_CALLBACK(+[](::WebKitWebView*, WebKitLoadEvent event, GtkBrowserSheet* self) {
            if (event == WEBKIT_LOAD_FINISHED)
                self->loadEnded(!self->failed_);
        }),
        this);
    // A page's new window opens in the sheet itself.
    g_signal_connect(webView_, "create",
                     G_CALLBACK(+[](::WebKitWebView* webView, WebKitNavigationAction* action,
                                    gpointer) -> GtkWidget* {
                         webkit_web_view_load_request(webView,
                                                      webkit_navigation_action_get_request(action));
                         // Null tells WebKit that no new view was made, so the request just loaded
                         // above replaces the current page.
                         return nullptr;
                     }),
                     nullptr);
}

GtkBrowserSheet::~GtkBrowserSheet() {
    // The handlers carry a pointer to this sheet, so they go first: destroying the window below
    // could otherwise emit signals into a half-destroyed object.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(webView_, this);
    // The provider is registered with the display, not the window, and would outlast the sheet if
    // not removed. It is null when applyStyle() had no colour to set.
    if (css_) {
        gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                      GTK_STYLE_PROVIDER(css_));
        g_object_unref(css_);
    }
    // Destroying drops GTK's reference and takes the window apart; the unref then releases the one
    // taken in the constructor.
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void GtkBrowserSheet::applyStyle(const BrowserSheetStyle& style) {
    if (!style.barColor && !style.controlTintColor)
        return;
    // Each sheet's colours are scoped to a class of its own.
    static std::atomic<unsigned> sheets{0};
    // The first styled sheet gets the class "tevara-browser-sheet-1", the next one "-2". The
    // provider applies to the whole display, so without the class one sheet's colours would reach
    // another's bar.
    const std::string cssClass = format("tevara-browser-sheet-%u", ++sheets);
    gtk_widget_add_css_class(GTK_WIDGET(window_), cssClass.c_str());
    std::string css;
    if (style.barColor)
        css += format("window.%s headerbar { background: %s; }\n", cssClass.c_str(),
                      cssColor(*style.barColor).c_str());
    if (style.controlTintColor)
        css += format("window.%s headerbar button { color: %s; }\n", cssClass.c_str(),
                      cssColor(*style.controlTintColor).c_str());
    css_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css_, css.c_str(), -1);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                               GTK_STYLE_PROVIDER(css_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A hidden sheet loads its page all the same, so the delegate can hear of the initial load before
// any window is shown. Every call starts the load again from the sheet's address.
void GtkBrowserSheet::present(bool hidden) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView_), url_.absoluteString().c_str());
    if (!hidden)
        gtk_window_present(window_);
}

void GtkBrowserSheet::dismiss() {
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(webView_));
}

// The delegate is called last, once the window is hidden, and no member is used after it returns.
void GtkBrowserSheet::userClosed() {
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
    if (delegate_)
        delegate_->browserSheetDidFinish(*this);
}

void GtkBrowserSheet::loadEnded(bool succeeded) {
    // exchange() returns the old value while setting the flag: the first call gets false and
    // reports, and later loads, such as links followed in the page, get true and return.
    if (std::exchange(initialLoadDone_, true))
        return;
    if (delegate_)
        delegate_->browserSheetDidCompleteInitialLoad(*this, succeeded);
}

} // namespace Platform
