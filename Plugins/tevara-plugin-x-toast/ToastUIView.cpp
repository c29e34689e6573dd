/*
 * Shows toasts one after another and reports their end to the page. makeToast stores where events
 * go, fades out the toast before, then builds the new one and starts its timers. State is shared
 * by the process, while each toast has its own cancel flag, held by its tap handler and its
 * display timer. The closures of pending timers keep a toast alive until they have run.
 */
#include "ToastUIView.hpp"

#include "Platform/MainLoop.hpp"
#include "Platform/TextMeasurement.hpp"
#include "Platform/ToastView.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVPluginResult.hpp"
#include "ToastLayout.hpp"

namespace ToastUIView {

namespace {

constexpr std::chrono::milliseconds kFadeDuration{300};

// Holds the delegate weakly, so a toast on screen does not keep it alive; sendEvent sends nothing
// once it is gone.
struct ModuleState {
    std::shared_ptr<Platform::ToastView> prevToast;
    std::weak_ptr<TEVCommandDelegate> commandDelegate;
    std::optional<std::string> callbackId;
    std::string msg;
    std::optional<Platform::JsonValue> data;
};

ModuleState& state() {
    static ModuleState shared;
    return shared;
}

// The events carry the message and data of the toast shown last, whichever toast sends them.
void sendEvent(const char* event) {
    const auto delegate = state().commandDelegate.lock();
    if (!delegate)
        return;
    Platform::JsonValue message = {{"message", state().msg}, {"event", event}};
    // The key is left out altogether when the request carried no data.
    if (state().data)
        message["data"] = *state().data;
    delegate->sendPluginResult(
        TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(message)),
        state().callbackId);
}

// Fades the toast out and removes it; a fading toast takes no taps.
void hideToastView(const std::shared_ptr<Platform::ToastView>& toast) {
    toast->setTapHandler(nullptr);
    toast->animateAlpha(0, kFadeDuration);
    // Removal waits for the fade to end, and the captured pointer keeps the view alive until then
    // even if the shared state has dropped it.
    Platform::MainLoop::postDelayed(kFadeDuration, [toast] { toast->removeFromSuperview(); });
}

// The toast for the message, laid out for the host and standing at the position.
std::shared_ptr<Platform::ToastView> viewForMessage(Platform::View& host, const Request& request,
                                                    const ToastStyle& style) {
    // The text is measured against the host's limit first, because the box size, and from it the
    // position, follow from the result.
    const Platform::Size measured = Platform::measureText(request.message, style.textSize, false,
                                                          toastTextConstraint(host.size(), 0));
    const ToastLayout layout = layoutToast({std::nullopt, measured, std::nullopt}, style);
    const ToastPoint center = centerPointForPosition(request.position, host.size(),
                                                     layout.wrapper.height, request.addPixelsY);
    Platform::ToastAppearance appearance;
    appearance.message = request.message;
    // The position rule gives a centre, while the frame needs the top left corner, hence half the
    // box is taken off each way.
    appearance.frame = {center.x - layout.wrapper.width / 2, center.y - layout.wrapper.height / 2,
                        layout.wrapper.width, layout.wrapper.height};
    appearance.messageFrame = layout.message;
    appearance.cornerRadius = style.cornerRadius;
    appearance.backgroundColor = style.backgroundColor;
    appearance.textColor = style.textColor;
    appearance.textSize = style.textSize;
    return Platform::ToastView::create(host, std::move(appearance));
}

} // namespace

void makeToast(Platform::View& host, Platform::View& container, Request request) {
    auto& shared = state();
    shared.commandDelegate = request.commandDelegate;
    shared.callbackId = request.callbackId;
    shared.msg = request.message;
    shared.data = request.data;
    const ToastStyle style = ToastStyle::fromStyling(request.styling);

    // Must run before prevToast is replaced below, or the old toast would no longer be found and
    // would not fade out here.
    hideToast();
    auto toast = viewForMessage(host, request, style);
    shared.prevToast = toast;
    // Starts out transparent before it joins the container, so the fade-in begins from nothing.
    toast->setAlpha(0);

    // The toast's own timer: a tap cancels it; hiding or replacing the toast does not.
    auto timerCancelled = std::make_shared<bool>(false);
    // The toast holds this handler, so a strong pointer inside it would form a cycle and keep the
    // toast alive.
    std::weak_ptr<Platform::ToastView> weakToast = toast;
    toast->setTapHandler([weakToast, timerCancelled] {
        const auto tapped = weakToast.lock();
        if (!tapped)
            return;
        *timerCancelled = true;
        hideToastView(tapped);
        sendEvent("touch");
    });
    container.addSubview(*toast);
    toast->animateAlpha(style.opacity, kFadeDuration);
    // The display time starts once the fade-in has ended.
    Platform::MainLoop::postDelayed(kFadeDuration, [toast, timerCancelled,
                                                    duration = request.duration] {
        // With a duration of 2000 ms the toast starts to fade 2300 ms after it was shown and is
        // removed at 2600 ms. The flag is read only when the time is up, so a tap at any point
        // before that prevents a second fade and a "hide" event.
        Platform::MainLoop::postDelayed(duration, [toast, timerCancelled] {
            if (*timerCancelled)
                return;
            hideToastView(toast);
            sendEvent("hide");
        });
    });
}

// Sends no event itself: "hide" comes from the toast's display timer when that runs out. prevToast
// stays set, so forgetHost can still remove the view during the fade.
void hideToast() {
    if (state().prevToast)
        hideToastView(state().prevToast);
}

void forgetHost() {
    auto& shared = state();
    if (shared.prevToast)
        shared.prevToast->removeFromSuperview();
    // Timers already posted still run, but with the delegate emptied here sendEvent returns
    // without sending.
    shared = ModuleState{};
}

} // namespace ToastUIView
