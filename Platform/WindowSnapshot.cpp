/*
 * Builds the picture in two stages, because WebKitGTK delivers the page's image asynchronously.
 * saveWindowSnapshot checks that there is a realized window, requests the visible region and
 * returns. The callback then has compose() layer the window, the page texture and the widgets over
 * it, render them and write the PNG. A heap-allocated PendingSnapshot carries the widgets, the
 * path and `done` from one stage to the other.
 */
#include "WindowSnapshot.hpp"

#include "Platform/GObjectPtr.hpp"
#include "Platform/WebKitWebView.hpp"

#include <memory>

namespace Platform {

namespace {

// Holds references, so both widgets outlive the wait for the engine. The window may still be
// closed or resized meanwhile, which is why compose() measures and checks again.
struct PendingSnapshot {
    GObjectPtr<GtkWidget> window;
    GObjectPtr<GtkWidget> webView;
    std::filesystem::path file;
    std::function<void(bool)> done;
};

// Draws `widget` where it lies in `window`, at its opacity.
void drawWidget(GtkSnapshot* snapshot, GtkWidget* widget, GtkWidget* window) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, window, &bounds))
        return;
    const auto paintable = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
    // The paintable draws from (0, 0), so the origin is moved first: a widget at (20, 500) in the
    // window lands there. Save and push are undone in reverse order below, which leaves the
    // snapshot's state as it was for the next sibling.
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &bounds.origin);
    gtk_snapshot_push_opacity(snapshot, gtk_widget_get_opacity(widget));
    gdk_paintable_snapshot(paintable.get(), snapshot, bounds.size.width, bounds.size.height);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

bool compose(const PendingSnapshot& pending, GdkTexture* page) {
    GtkWidget* window = pending.window.get();
    GtkWidget* web = pending.webView.get();
    const int width = gtk_widget_get_width(window);
    const int height = gtk_widget_get_height(window);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    graphene_rect_t webBounds;
    // An unrealized window has no renderer, and bounds fail when the two widgets no longer share
    // an ancestor. Leaving here, before the snapshot is created, leaves nothing to free.
    if (width <= 0 || height <= 0 || !renderer ||
        !gtk_widget_compute_bounds(web, window, &webBounds))
        return false;

    GtkSnapshot* snapshot = gtk_snapshot_new();
    const auto whole = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(window));
    gdk_paintable_snapshot(whole.get(), snapshot, width, height);
    // The order of drawing is the stacking order: after the window, before the siblings. The
    // texture is scaled to the web view's bounds, whatever its own pixel size.
    gtk_snapshot_append_texture(snapshot, page, &webBounds);
    // The web view's later siblings lie over it: the status bar, a toast.
    for (GtkWidget* over = gtk_widget_get_next_sibling(web); over;
         over = gtk_widget_get_next_sibling(over))
        if (gtk_widget_get_visible(over) && gtk_widget_get_opacity(over) > 0)
            drawWidget(snapshot, over, window);
    // Consumes the snapshot, and gives null when nothing was drawn. The node is ours to unref once
    // rendered.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return false;
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    const auto texture =
        GObjectPtr<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node, &area));
    gsk_render_node_unref(node);
    return texture && gdk_texture_save_to_png(texture.get(), pending.file.c_str());
}

} // namespace

bool saveWindowSnapshot(View& webView, const std::filesystem::path& file,
                        std::function<void(bool saved)> done) {
    // A view of another kind gives null here, which ends in the false below; `done` is then not
    // called.
    auto* web = dynamic_cast<WebKitWebView*>(&webView);
    GtkRoot* root = web ? gtk_widget_get_root(web->widget()) : nullptr;
    if (!GTK_IS_WINDOW(root) || !gtk_widget_get_realized(GTK_WIDGET(root)))
        return false;
    auto* pending = new PendingSnapshot{GObjectPtr<GtkWidget>::retain(GTK_WIDGET(root)),
                                        GObjectPtr<GtkWidget>::retain(web->widget()), file,
                                        std::move(done)};
    webkit_web_view_get_snapshot(
        web->webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back ownership from the C callback's data pointer, so the references are
            // released once `done` has returned.
            std::unique_ptr<PendingSnapshot> owned(static_cast<PendingSnapshot*>(data));
            GError* error = nullptr;
            const auto page = GObjectPtr<GdkTexture>::adopt(
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (error)
                g_error_free(error);
            // A failed request yields no page, so compose() is skipped and `done` hears false.
            const bool saved = page && compose(*owned, page.get());
            owned->done(saved);
        },
        pending);
    return true;
}

} // namespace Platform
