/*
 * Puts a WebKitGTK web view behind the WebView interface and turns its signals into delegate
 * calls. build() first prepares the content manager, scripts, schemes and settings, since the
 * widget is created with them; connectSignals() then attaches the static callbacks, which find
 * their view through the data pointer. Page messages arrive through a handler with a random name
 * and are answered within the same callback. The web contexts and the list of schemes are shared
 * by the whole process, and the destructor detaches the callbacks that point to the view.
 */
#include "WebKitWebView.hpp"

#include "Platform/FaultBoundary.hpp"
#include "Platform/JavaScriptValues.hpp"
#include "Platform/Log.hpp"
#include "Platform/PageConsole.hpp"
#include "Platform/URLSchemes.hpp"
#include "Platform/WebKitSchemeTask.hpp"

#include <map>

namespace Platform {

namespace {

// Where a WebKitGTK web view keeps a pointer to our view over it, so requests it makes can name
// the view that asked.
constexpr char viewDataKey[] = "tevara-view";

// "<16 random bytes as hex>": unguessable by pages that are not handed it.
std::string randomHandlerName(const std::string& publicName) {
    // Four 32-bit numbers at eight digits give 32 hex digits after the dash. The zero padding
    // keeps the length fixed: 0x1f becomes 0000001f.
    std::string name = publicName + "-";
    for (int i = 0; i < 4; ++i)
        name += format("%08x", g_random_int());
    return name;
}

// Builds the script that offers the secret handler to the page under its public name. In a frame
// of another origin, reading window.top.location.origin throws, sameOrigin becomes false and the
// script returns before it defines anything. The property is neither writable nor configurable, so
// page scripts cannot replace it. postMessage passes on the handler's promise, which carries the
// reply. Both names are pasted between single quotes, so they must not contain a quote or a
// backslash.
std::string bridgeScript(const std::string& publicName, const std::string& secretName) {
    return "(function () {\n"
           "  var sameOrigin;\n"
           "  try { sameOrigin = window.top === window || window.top.location.origin === "
           "window.location.origin; } catch (e) { sameOrigin = false; }\n"
           "  if (!sameOrigin || !window.webkit || !window.webkit.messageHandlers) return;\n"
           "  var handler = window.webkit.messageHandlers['" +
           secretName +
           "'];\n"
           "  var handlers = window.webkit.messageHandlers;\n"
           "  Object.defineProperty(handlers, '" +
           publicName +
           "', {\n"
           "    value: Object.freeze({ postMessage: function (message) { return "
           "handler.postMessage(message); } }),\n"
           "    enumerable: true\n"
           "  });\n"
           // The engine may drop the handlers object while nothing refers to it and hand out a
           // fresh one without the property; the window holds it, under a key no page can name.
           "  Object.defineProperty(window, Symbol(), { value: handlers });\n"
           "})();";
}

// The switch has no default, so a compiler can warn when WebKit gains a navigation type; a value
// without a case is reported as Other.
NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationType::Other;
}

// An address that does not parse gives no action. onDecidePolicy() then refuses the navigation and
// onCreate() opens no view.
std::optional<NavigationAction> navigationAction(WebKitNavigationAction* action, bool mainFrame) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const auto url = URL::parse(webkit_uri_request_get_uri(request));
    if (!url)
        return std::nullopt;
    return NavigationAction{{*url},
                            navigationType(webkit_navigation_action_get_navigation_type(action)),
                            mainFrame,
                            webkit_navigation_action_is_user_gesture(action) != FALSE};
}

// Answers the scheme's requests in `context` with the handler registered at the time they come.
void registerSchemeOnContext(WebKitWebContext* context, const std::string& scheme) {
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer) {
            // The task is shared so that a handler may keep it and answer later. If the last
            // reference goes without an answer, the task's destructor fails the request.
            const auto task = std::make_shared<WebKitSchemeTask>(request);
            // The handler is looked up for each request, so one replaced after registration takes
            // effect with the next request.
            const auto handler = urlSchemeHandler(webkit_uri_scheme_request_get_scheme(request));
            if (!handler) {
                task->fail("No handler for this scheme");
                return;
            }
            runWithinFaultBoundary(
                std::string("The ") + webkit_uri_scheme_request_get_scheme(request) +
                    " scheme request",
                [&] { handler(task); },
                [&](const std::string& what) {
                    // A handler may answer first and throw afterwards; the check keeps the request
                    // from being finished twice.
                    if (!task->isAnswered())
                        task->fail(what);
                });
        },
        nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure keeps the scheme's resources from being blocked as mixed content on secure pages, and
    // CORS-enabled lets pages of other origins send it cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// The web contexts of the process pools in use, by name; "" is WebKit's default context. Like
// that one, each lives as long as the process.
std::map<std::string, WebKitWebContext*>& webContexts() {
    static std::map<std::string, WebKitWebContext*> contexts{{"", webkit_web_context_get_default()}};
    return contexts;
}

std::vector<std::string>& schemesOfTheProcess() {
    static std::vector<std::string> schemes;
    return schemes;
}

// Every pool answers every scheme of the process.
void registerSchemeWithWebKit(const std::string& scheme) {
    // The list is for contexts made later and the loop for those that exist. With pools "" and "a"
    // in use, a new scheme is registered on both at once, and a pool "b" created afterwards picks
    // it up from the list in webContextOfPool().
    schemesOfTheProcess().push_back(scheme);
    for (const auto& [pool, context] : webContexts())
        registerSchemeOnContext(context, scheme);
}

// Returns the pool's context and creates it on first use. A new context gets the schemes known so
// far before a view can load from it. The map keeps the reference, so callers must not release the
// result.
WebKitWebContext* webContextOfPool(const std::string& pool) {
    auto& contexts = webContexts();
    if (const auto found = contexts.find(pool); found != contexts.end())
        return found->second;
    WebKitWebContext* context = webkit_web_context_new();
    for (const std::string& scheme : schemesOfTheProcess())
        registerSchemeOnContext(context, scheme);
    return contexts.emplace(pool, context).first->second;
}

// The first web view hands the process's schemes, and every later one, to the web contexts.
void connectSchemesToWebKit() {
    static bool connected = false;
    if (connected)
        return;
    // The static flag lets one call per process through, so later web views do not install the
    // backend again.
    connected = true;
    setURLSchemeBackend(registerSchemeWithWebKit);
}

// The caller owns the returned settings and releases them once the widget holds its own reference.
WebKitSettings* settingsFor(const WebViewConfiguration& configuration) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_media_playback_allows_inline(settings,
                                                     configuration.mediaPlaybackAllowsInline);
    webkit_settings_set_media_playback_requires_user_gesture(
        settings, configuration.mediaPlaybackRequiresUserGesture);
    webkit_settings_set_minimum_font_size(settings,
                                          static_cast<guint32>(configuration.minimumFontSize));
    webkit_settings_set_enable_developer_extras(settings, configuration.developerExtras);
    webkit_settings_set_enable_back_forward_navigation_gestures(
        settings, configuration.backForwardNavigationGestures);
    webkit_settings_set_allow_file_access_from_file_urls(settings,
                                                         configuration.fileAccessFromFileURLs);
    // These two stay off whatever the configuration says: file pages get no access to other
    // origins, and scripts get no clipboard access through this setting.
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    // A custom user agent wins over a suffix. The suffix is added after a space to the agent the
    // fresh settings report, so "Base" and "App/1" give "Base App/1". With neither set, WebKit's
    // own agent stays.
    if (configuration.customUserAgent)
        webkit_settings_set_user_agent(settings, configuration.customUserAgent->c_str());
    else if (configuration.userAgentSuffix)
        webkit_settings_set_user_agent(settings,
                                       (std::string(webkit_settings_get_user_agent(settings)) +
                                        " " + *configuration.userAgentSuffix)
                                           .c_str());
    return settings;
}

// A page dialog WebKit waits on until it is closed.
class WebKitScriptDialogAdapter : public ScriptDialog {
public:
    // The extra reference keeps the dialog alive after the signal handler returns, so the delegate
    // can answer later. dialog_ is null once answered, so kind(), message() and defaultText() are
    // for use before answer().
    explicit WebKitScriptDialogAdapter(WebKitScriptDialog* dialog)
        : dialog_(webkit_script_dialog_ref(dialog)) {}
    ~WebKitScriptDialogAdapter() override {
        if (dialog_)
            answer(false, std::nullopt); // never leave the page waiting
    }

    ScriptDialogKind kind() const override {
        switch (webkit_script_dialog_get_dialog_type(dialog_)) {
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            return ScriptDialogKind::Prompt;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        // The question asked before leaving a page is also a yes or no, and WebKit takes its
        // answer through the same confirm call.
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            return ScriptDialogKind::Confirm;
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
        }
        return ScriptDialogKind::Alert;
    }
    std::string message() const override { return webkit_script_dialog_get_message(dialog_); }
    std::string defaultText() const override {
        return kind() == ScriptDialogKind::Prompt
                   ? webkit_script_dialog_prompt_get_default_text(dialog_)
                   : "";
    }
    // Takes one answer: the first sets dialog_ to null, and later calls, like the destructor's
    // check, then find nothing to do. An alert has no result to set and is just closed. A prompt
    // that is cancelled or has no text is closed with its text left unset.
    void answer(bool confirmed, std::optional<std::string> text) override {
        if (!dialog_)
            return;
        if (kind() == ScriptDialogKind::Confirm)
            webkit_script_dialog_confirm_set_confirmed(dialog_, confirmed);
        else if (kind() == ScriptDialogKind::Prompt && confirmed && text)
            webkit_script_dialog_prompt_set_text(dialog_, text->c_str());
        // The result must be set before this call, since closing is what lets the page's script go
        // on. Our reference is released last because closing still needs the dialog.
        webkit_script_dialog_close(dialog_);
        webkit_script_dialog_unref(std::exchange(dialog_, nullptr));
    }

private:
    WebKitScriptDialog* dialog_;
};

} // namespace

// Makes everything the widget is created with. It runs before the base class is constructed,
// because GtkWidgetView needs the finished widget; so it works on Parts and leaves connecting the
// signals to connectSignals(). An empty handler name in Parts means that feature is off and gets
// no signal.
WebKitWebView::Parts WebKitWebView::build(const WebViewConfiguration& configuration) {
    Parts parts{nullptr,
                GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()),
                {},
                configuration.signalHandlerNames,
                {}};
    WebKitUserContentManager* manager = parts.contentManager.get();
    if (!configuration.scriptMessageHandlerName.empty()) {
        parts.handlerName = randomHandlerName(configuration.scriptMessageHandlerName);
        // With a reply, answers ready while a message is handled travel back with it: no script
        // to compile and evaluate per answer.
        webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, parts.handlerName.c_str(), nullptr);
        // The bridge goes into every frame and itself steps aside in those of another origin.
        // Injecting it at document start puts the public handler in place before the page's own
        // scripts run.
        WebKitUserScript* bridge = webkit_user_script_new(
            bridgeScript(configuration.scriptMessageHandlerName, parts.handlerName).c_str(),
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, bridge);
        // The content manager holds its own reference to an added script, so ours is released; the
        // same goes for the scripts below.
        webkit_user_script_unref(bridge);
    }
    if (configuration.consoleToLog) {
        // Under a random name, like the bridge's handler: a page cannot reach it by a name of
        // its own, only through the console.
        parts.consoleHandlerName = randomHandlerName("console");
        webkit_user_content_manager_register_script_message_handler(
            manager, parts.consoleHandlerName.c_str(), nullptr);
        WebKitUserScript* console =
            webkit_user_script_new(pageConsoleScript(parts.consoleHandlerName).c_str(),
                                   WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, console);
        webkit_user_script_unref(console);
    }
    // These handlers keep their configured names, so the page reaches them directly, without a
    // bridge script. They send no reply.
    for (const std::string& name : configuration.signalHandlerNames)
        webkit_user_content_manager_register_script_message_handler(manager, name.c_str(),
                                                                    nullptr);
    // Unlike the bridge and the console script, these run in the top frame alone. They are added
    // after those two.
    for (const std::string& source : configuration.documentStartScripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    // The backend is installed before the configuration's own scheme is registered and before the
    // pool's context is looked up, so the scheme setup is done by the time the view exists.
    connectSchemesToWebKit();
    if (configuration.customScheme && configuration.schemeTaskHandler)
        registerURLScheme(*configuration.customScheme, configuration.schemeTaskHandler);

    WebKitSettings* settings = settingsFor(configuration);
    // The web context and the content manager can only be given at construction, so they must be
    // complete here. The widget takes its own references; Parts keeps ours to the manager, which
    // the destructor needs to disconnect its handlers.
    parts.widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                           webContextOfPool(configuration.processPool),
                                           "settings", settings,
                                           "user-content-manager", manager, nullptr));
    g_object_unref(settings);
    return parts;
}

WebKitWebView::WebKitWebView(Size size, const WebViewConfiguration& configuration)
    : WebKitWebView(size, build(configuration)) {}

// The base class reads the widget first, then the content manager moves into its member.
// connectSignals() therefore uses contentManager_, as the one in parts is empty by then, and takes
// just the names from parts.
WebKitWebView::WebKitWebView(Size size, Parts parts)
    : GtkWidgetView(parts.widget, size), contentManager_(std::move(parts.contentManager)) {
    connectSignals(parts);
}

// A related view shares the web process of the view that opened it. It is given no content manager
// or handler names here, so contentManager_ stays null and connectSignals() attaches the view's
// own signals and nothing else.
WebKitWebView::WebKitWebView(Size size, ::WebKitWebView* related)
    : GtkWidgetView(
          GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr)), size) {
    connectSignals(Parts{});
}

// The widget and the content manager are reference counted and may outlive this object. Clearing
// the pointer makes viewOf() return null, and disconnecting keeps later signals from reaching a
// destroyed view. This happens in the body, while the signal routes that serve as callback data
// still exist.
WebKitWebView::~WebKitWebView() {
    g_object_set_data(G_OBJECT(webView()), viewDataKey, nullptr);
    for (gulong handler : signalHandlers_)
        g_signal_handler_disconnect(webView(), handler);
    if (contentManager_) {
        for (gulong handler : contentManagerHandlers_)
            g_signal_handler_disconnect(contentManager_.get(), handler);
    }
}

View* WebKitWebView::viewOf(::WebKitWebView* webView) {
    // The stored pointer has lost its type, so it must be read back as the View* that
    // connectSignals() stored. Casting to another class of the hierarchy could give a wrong
    // address.
    return webView ? static_cast<View*>(g_object_get_data(G_OBJECT(webView), viewDataKey))
                   : nullptr;
}

void WebKitWebView::connectSignals(const Parts& parts) {
    g_object_set_data(G_OBJECT(webView()), viewDataKey, static_cast<View*>(this));
    auto connect = [this](const char* signal, GCallback callback) {
        signalHandlers_.push_back(g_signal_connect(webView(), signal, callback, this));
    };
    connect("load-changed", G_CALLBACK(onLoadChanged));
    connect("load-failed", G_CALLBACK(onLoadFailed));
    connect("web-process-terminated", G_CALLBACK(onWebProcessTerminated));
    connect("decide-policy", G_CALLBACK(onDecidePolicy));
    connect("script-dialog", G_CALLBACK(onScriptDialog));
    connect("create", G_CALLBACK(onCreate));
    connect("close", G_CALLBACK(onClose));
    // The part after "::" is the signal's detail, which limits the callback to messages for that
    // handler name.
    if (!parts.handlerName.empty())
        contentManagerHandlers_.push_back(
            g_signal_connect(contentManager_.get(),
                             ("script-message-with-reply-received::" + parts.handlerName).c_str(),
                             G_CALLBACK(onScriptMessage), this));
    // The console callback only writes to the log, so it gets no view as its data.
    if (!parts.consoleHandlerName.empty())
        contentManagerHandlers_.push_back(g_signal_connect(
            contentManager_.get(), ("script-message-received::" + parts.consoleHandlerName).c_str(),
            G_CALLBACK(onConsoleMessage), nullptr));
    for (const std::string& name : parts.signalNames) {
        // The callback gets a pointer to the route, so each route is allocated on its own; its
        // address stays the same when the vector grows.
        auto& route = signalRoutes_.emplace_back(std::make_unique<SignalRoute>(this, name));
        contentManagerHandlers_.push_back(
            g_signal_connect(contentManager_.get(), ("script-message-received::" + name).c_str(),
                             G_CALLBACK(onSignal), route.get()));
    }
}

void WebKitWebView::loadRequest(const URLRequest& request) {
    webkit_web_view_load_uri(webView(), request.url.absoluteString().c_str());
}

void WebKitWebView::loadHTML(const std::string& html, const std::optional<URL>& baseURL) {
    webkit_web_view_load_html(webView(), html.c_str(),
                              baseURL ? baseURL->absoluteString().c_str() : nullptr);
}

// Runs the script and reports later through the completion. A string result is passed as it is,
// undefined gives neither value nor failure, and other results travel as JSON text that is parsed
// again. So 1 + 1 arrives as the number 2, while '2' arrives as a string and is not parsed.
void WebKitWebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    // A C callback gets a single pointer, so the completion moves to the heap. The callback takes
    // it back into a unique_ptr, which frees it on success and failure alike.
    auto* pending = new JavaScriptCompletion(std::move(completion));
    webkit_web_view_evaluate_javascript(
        webView(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<JavaScriptCompletion> done(static_cast<JavaScriptCompletion*>(data));
            GError* error = nullptr;
            // The callback works from source and does not touch this object, which may be
            // destroyed before the script finishes.
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::optional<JsonValue> json;
            std::optional<std::string> failure;
            if (error) {
                failure = error->message;
                g_error_free(error);
            } else if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                json = JsonValue(text);
                g_free(text);
            } else if (value && !jsc_value_is_undefined(value)) {
                char* text = jsc_value_to_json(value, 0);
                // A value with no JSON form gives no text here, and the completion then gets
                // neither a value nor a failure.
                if (text)
                    json = JsonValue::parse(text, nullptr, false);
                g_free(text);
            }
            if (value)
                g_object_unref(value);
            if (*done)
                (*done)(std::move(json), std::move(failure));
        },
        pending);
}

std::optional<URL> WebKitWebView::url() const {
    const char* uri = webkit_web_view_get_uri(webView());
    return uri ? URL::parse(uri) : std::nullopt;
}

std::optional<std::string> WebKitWebView::title() const {
    const char* title = webkit_web_view_get_title(webView());
    return title ? std::optional<std::string>(title) : std::nullopt;
}

void WebKitWebView::setAllowsBackForwardNavigationGestures(bool allowed) {
    webkit_settings_set_enable_back_forward_navigation_gestures(
        webkit_web_view_get_settings(webView()), allowed);
}

void WebKitWebView::setBackgroundColor(Color color) {
    // The components are converted without scaling; GdkRGBA expects them between 0 and 1.
    const GdkRGBA rgba{float(color.red), float(color.green), float(color.blue), float(color.alpha)};
    webkit_web_view_set_background_color(webView(), &rgba);
}

std::unique_ptr<WebView> WebKitWebView::createRelatedWebView() {
    auto related = std::unique_ptr<WebKitWebView>(new WebKitWebView(size(), webView()));
    // The new view reports to the same delegate as its opener from the start, so events of its
    // first load are not missed.
    related->delegate_ = delegate_;
    return related;
}

// Draws the visible region and writes it as a PNG. This returns before the file exists; done gets
// true once it is written, and false when drawing or saving failed. The callback uses the
// heap-allocated Pending and not this object, so the view may go in the meantime.
void WebKitWebView::saveSnapshot(const std::filesystem::path& file,
                                 std::function<void(bool saved)> done) {
    struct Pending {
        std::filesystem::path file;
        std::function<void(bool)> done;
    };
    // The web process draws the page as it is now, not the last frame the window was shown.
    webkit_web_view_get_snapshot(
        webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            auto texture = GObjectPtr<GdkTexture>::adopt(
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (error) {
                log(std::string("The web view could not draw the page: ") + error->message);
                g_error_free(error);
            }
            const bool saved =
                texture && gdk_texture_save_to_png(texture.get(), pending->file.c_str());
            if (pending->done)
                pending->done(saved);
        },
        new Pending{file, std::move(done)});
}

void WebKitWebView::onLoadChanged(::WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    if (!self->delegate_)
        return;
    // Plugins hear of page loads from here: nothing they throw may unwind into WebKit.
    runWithinFaultBoundary("The page load handler", [&] {
        if (event == WEBKIT_LOAD_STARTED) {
            self->loadFailed_ = false;
            self->delegate_->didStartProvisionalNavigation(*self);
        } else if (event == WEBKIT_LOAD_FINISHED && !self->loadFailed_) {
            self->delegate_->didFinishNavigation(*self);
        }
    });
}

gboolean WebKitWebView::onLoadFailed(::WebKitWebView*, WebKitLoadEvent event, gchar* uri,
                                     GError* error, gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    // This is set before the check for cancelled loads, so a cancelled load is reported neither as
    // failed nor as finished.
    self->loadFailed_ = true;
    // A load the policy decision or a newer load cancelled is no failure to report.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return TRUE;
    // The last argument is true while the load has only started or been redirected, so nothing of
    // the new page is committed yet. Returning TRUE keeps WebKit from showing its own error page.
    if (self->delegate_)
        self->delegate_->didFailNavigation(
            *self, uri ? URL::parse(uri) : std::nullopt, error->message,
            event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED);
    return TRUE;
}

void WebKitWebView::onWebProcessTerminated(::WebKitWebView*, WebKitWebProcessTerminationReason,
                                           gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    if (self->delegate_)
        self->delegate_->webContentProcessDidTerminate(*self);
}

gboolean WebKitWebView::onDecidePolicy(::WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    // FALSE leaves the decision to WebKit's default handling, which also applies to responses when
    // a delegate is set.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !self->delegate_)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    const auto action =
        navigationAction(webkit_navigation_policy_decision_get_navigation_action(navigation),
                         type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION);
    // Plugins' navigation hooks decide here; one that throws refuses the navigation.
    bool allowed = false;
    runWithinFaultBoundary("The navigation decision", [&] {
        allowed = action && self->delegate_->decidePolicyForNavigationAction(*self, *action);
    });
    if (allowed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    // TRUE tells WebKit that the decision was made here, so its default handler does not decide as
    // well.
    return TRUE;
}

gboolean WebKitWebView::onScriptDialog(::WebKitWebView*, WebKitScriptDialog* dialog,
                                       gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    // Without a delegate, WebKit shows its own dialog. The adapter is shared so that the delegate
    // can keep it and answer after this callback returns.
    if (!self->delegate_)
        return FALSE;
    return self->delegate_->runScriptDialog(*self,
                                            std::make_shared<WebKitScriptDialogAdapter>(dialog));
}

// Handles a page that opens a new window. Returning null opens none, which happens without a
// delegate, with an address that does not parse, or when the delegate returns no view of this
// class. WebKit expects the returned view to be related to the opener, as those from
// createRelatedWebView() are.
GtkWidget* WebKitWebView::onCreate(::WebKitWebView*, WebKitNavigationAction* action,
                                   gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    const auto navigation = navigationAction(action, false);
    if (!self->delegate_ || !navigation)
        return nullptr;
    auto* created =
        dynamic_cast<WebKitWebView*>(self->delegate_->createWebView(*self, *navigation));
    return created ? created->widget() : nullptr;
}

void WebKitWebView::onClose(::WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    if (self->delegate_)
        self->delegate_->webViewDidClose(*self);
}

// The signal's name is the whole message: the value the page posted is ignored. The route supplies
// the name, since the callback's arguments do not say which handler was used.
void WebKitWebView::onSignal(WebKitUserContentManager*, JSCValue*, gpointer data) {
    const auto* route = static_cast<SignalRoute*>(data);
    if (WebViewDelegate* delegate = route->view->delegate_)
        runWithinFaultBoundary("The page's signal",
                               [&] { delegate->didReceiveSignal(*route->view, route->name); });
}

void WebKitWebView::onConsoleMessage(WebKitUserContentManager*, JSCValue* value, gpointer) {
    // The console script posts strings, so other values are ignored. A string that
    // pageConsoleLine() gives no line for is not logged either.
    if (!jsc_value_is_string(value))
        return;
    char* message = jsc_value_to_string(value);
    if (const auto line = pageConsoleLine(message))
        log(*line);
    g_free(message);
}

namespace {

// A list whose first member is a list: commands posted together as a value.
bool isBatchValue(JSCValue* value) {
    if (!jsc_value_is_array(value))
        return false;
    // An empty list has undefined at index 0, so [] is no batch. [["a", 1], ["b", 2]] is one,
    // while ["a", 1] is a single command.
    const GObjectPtr<JSCValue> first =
        GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property_at_index(value, 0));
    return jsc_value_is_array(first.get());
}

// Picks the shape of the reply: null when there is neither text nor strings, a plain string for
// text alone, and otherwise a list with the text first. Text "a" with strings "b" and "c" becomes
// ["a", "b", "c"]. An empty text still takes the first place, so the strings start at index 1. The
// caller owns the result.
JSCValue* replyValue(JSCContext* context, ScriptReply reply) {
    if (reply.strings.empty())
        return reply.text.empty() ? jsc_value_new_null(context)
                                  : newJavaScriptString(context, std::move(reply.text));
    // The array owns its elements through g_object_unref. The JavaScript list keeps the values
    // itself, so releasing the array afterwards drops just our references.
    GPtrArray* values = g_ptr_array_new_with_free_func(g_object_unref);
    g_ptr_array_add(values, newJavaScriptString(context, std::move(reply.text)));
    for (std::string& text : reply.strings)
        g_ptr_array_add(values, newJavaScriptString(context, std::move(text)));
    JSCValue* list = jsc_value_new_array_from_garray(context, values);
    g_ptr_array_unref(values);
    return list;
}

} // namespace

// Passes a page message to the delegate and returns its answer as the result of the page's
// postMessage. A string goes on as text, a batch as a parsed value, and anything else as JSON
// text. Without a delegate, or when the handler throws, answer stays empty and the page gets null.
gboolean WebKitWebView::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WebKitWebView*>(data);
    ScriptReply answer;
    if (self->delegate_) {
        runWithinFaultBoundary("The page's message", [&] {
            const bool postedAsText = jsc_value_is_string(value);
            if (!postedAsText && isBatchValue(value)) {
                std::string error;
                // The message points to the local batch, so the delegate must not keep that
                // pointer after it returns.
                if (auto batch = jsonFromJavaScript(value, &error))
                    answer = self->delegate_->didReceiveScriptMessage(*self, {{}, false, &*batch});
                else
                    log("FAILED pluginJSON: " + error);
                return;
            }
            const std::unique_ptr<char, decltype(&g_free)> text(
                postedAsText ? jsc_value_to_string(value) : jsc_value_to_json(value, 0), g_free);
            // A value with no JSON form gives no text; the delegate is then not called, and the
            // page gets the empty answer.
            if (text)
                answer = self->delegate_->didReceiveScriptMessage(*self, {text.get(), postedAsText});
        });
    }
    // Every message is answered, so no promise in the page waits for ever.
    JSCValue* answerValue = replyValue(jsc_value_get_context(value), std::move(answer));
    // The reply takes its own reference to the value, so ours is released next. TRUE tells WebKit
    // that the message was handled here.
    webkit_script_message_reply_return_value(reply, answerValue);
    g_object_unref(answerValue);
    return TRUE;
}

std::unique_ptr<WebView>
WebKitWebViewFactory::createWebView(Rect frame, const WebViewConfiguration& configuration) {
    // Only the size of the frame is used; its origin is dropped, so placing the view is left to
    // the caller.
    return std::make_unique<WebKitWebView>(frame.size(), configuration);
}

} // namespace Platform
