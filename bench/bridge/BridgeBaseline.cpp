// The bridge benchmark's baselines: the least a WebKitGTK program needs for the same bridge. One
// window, one web view, a script message handler "baseline" taking [id, service, action, [value]]
// arrays. Each is answered by evaluating baseline.answer(id, value), or with --reply through the
// message's reply, the value returned as it came (the page's reply.html awaits it). Arrays
// starting with "report" carry the page's lines, written to stderr as "BENCH <line>".
//
// usage: BridgeBaseline [--reply] <page.html>
#include <cstdio>
#include <gtk/gtk.h>
#include <string>
#include <webkit/webkit.h>

namespace {

std::string textOf(JSCValue* value) {
    // The string belongs to the caller, so it is copied and then released with g_free, which also
    // accepts null.
    char* text = jsc_value_to_string(value);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Handles one message without a reply channel; the web view arrives as the signal's user data.
// Each property read returns a new reference, which is why every path ends in matching unrefs.
void onMessage(WebKitUserContentManager*, JSCValue* message, gpointer data) {
    auto* webView = static_cast<WebKitWebView*>(data);
    JSCValue* head = jsc_value_object_get_property_at_index(message, 0);
    // Any string in first place marks a report line, so the ids of ordinary messages must not be
    // strings.
    if (jsc_value_is_string(head)) {
        JSCValue* line = jsc_value_object_get_property_at_index(message, 1);
        std::fprintf(stderr, "BENCH %s\n", textOf(line).c_str());
        g_object_unref(line);
        g_object_unref(head);
        return;
    }
    JSCValue* args = jsc_value_object_get_property_at_index(message, 3);
    JSCValue* value = jsc_value_object_get_property_at_index(args, 0);
    char* json = jsc_value_to_json(value, 0);
    // The message [7, "Echo", "echo", ["hi"]] becomes baseline.answer(7,"hi"). A value with no
    // JSON form, such as undefined, is answered as null.
    const std::string script =
        "baseline.answer(" + textOf(head) + "," + (json ? json : "null") + ")";
    g_free(json);
    g_object_unref(value);
    g_object_unref(args);
    g_object_unref(head);
    // The length is passed explicitly, and with no callback the script's outcome is ignored.
    webkit_web_view_evaluate_javascript(webView, script.data(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// Same message format as onMessage, but the value goes back through the reply without passing
// through JSON text or a script built here, so no web view is needed.
gboolean onMessageWithReply(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* head = jsc_value_object_get_property_at_index(message, 0);
    if (jsc_value_is_string(head)) {
        JSCValue* line = jsc_value_object_get_property_at_index(message, 1);
        std::fprintf(stderr, "BENCH %s\n", textOf(line).c_str());
        g_object_unref(line);
        // A report is answered too, with its own first element, so that a page awaiting the reply
        // can go on.
        webkit_script_message_reply_return_value(reply, head);
    } else {
        JSCValue* args = jsc_value_object_get_property_at_index(message, 3);
        JSCValue* value = jsc_value_object_get_property_at_index(args, 0);
        // The reply does not take over the reference, so the value is still released below.
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        g_object_unref(args);
    }
    g_object_unref(head);
    // TRUE tells WebKit that the message has been handled.
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    // The option counts only with a page after it: one argument alone is always taken as the page,
    // and two need "--reply" first.
    const bool withReply = argc == 3 && std::string(argv[1]) == "--reply";
    if (argc != 2 && !withReply) {
        std::fprintf(stderr, "usage: BridgeBaseline [--reply] <page.html>\n");
        return 2;
    }
    gtk_init();
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // The manager is given at construction because the view's content manager cannot be changed
    // afterwards.
    GtkWidget* webView =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    // Just one kind of handler is registered, under the same name in both modes. The signal's
    // detail after "::" must match that name, or the callback is never called. This is all in
    // place before the page loads, so its first message is received.
    if (withReply) {
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "baseline",
                                                                               nullptr);
        g_signal_connect(manager, "script-message-with-reply-received::baseline",
                         G_CALLBACK(onMessageWithReply), nullptr);
    } else {
        webkit_user_content_manager_register_script_message_handler(manager, "baseline", nullptr);
        g_signal_connect(manager, "script-message-received::baseline", G_CALLBACK(onMessage),
                         webView);
    }

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
    gtk_window_set_child(GTK_WINDOW(window), webView);
    gtk_window_present(GTK_WINDOW(window));

    // The page is the last argument in both forms: argv[1] without the option, argv[2] with it. A
    // relative path is resolved against the working directory, since loading needs a full URI.
    GFile* page = g_file_new_for_commandline_arg(argv[argc - 1]);
    char* uri = g_file_get_uri(page);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), uri);
    g_free(uri);
    g_object_unref(page);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The swapped connection passes the loop as first argument, which is what g_main_loop_quit
    // expects. Destroying the window thus ends the program.
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
