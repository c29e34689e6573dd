/*
 * Hands a mail draft to the user's mail program and reports the end through the caller's callback.
 * The portal is asked first; without one, or when its request fails for any reason but
 * cancellation, the same draft goes to xdg-email as a child process. One heap-allocated
 * Composition carries draft and callback along this path, and the step that ends it runs done()
 * and frees it.
 */
#include "Platform/DesktopMailComposer.hpp"

#include "Platform/DesktopPortal.hpp"
#include "Platform/Log.hpp"

#include <libportal/portal.h>
#include <memory>

namespace Platform {

namespace {

struct Composition {
    MailDraft draft;
    std::function<void()> done;
};

// A NULL-terminated array of the texts, valid while they are.
std::vector<const char*> textArray(const std::vector<std::string>& texts) {
    std::vector<const char*> array;
    for (const auto& text : texts)
        array.push_back(text.c_str());
    // Added for an empty list too: no texts give one entry, two texts give three.
    array.push_back(nullptr);
    return array;
}

// Takes the composition back from the raw pointer, so it is freed on return. A nonzero exit status
// arrives as an error but is only logged: done() runs either way.
void xdgEmailExited(GObject* process, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Composition> composition(static_cast<Composition*>(data));
    GError* error = nullptr;
    if (!g_subprocess_wait_check_finish(G_SUBPROCESS(process), result, &error)) {
        log(std::string("xdg-email failed: ") + error->message);
        g_clear_error(&error);
    }
    g_object_unref(process);
    composition->done();
}

void composeWithXdgEmail(std::unique_ptr<Composition> composition) {
    const auto arguments = DesktopMailComposer::xdgEmailArguments(composition->draft);
    // These pointers lead into arguments, which must outlive the start of the process.
    const auto argv = textArray(arguments);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
        log(std::string("Could not start xdg-email: ") + error->message);
        g_clear_error(&error);
        composition->done();
        return;
    }
    g_subprocess_wait_check_async(process, nullptr, xdgEmailExited, composition.release());
}

void portalComposed(GObject* portal, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Composition> composition(static_cast<Composition*>(data));
    GError* error = nullptr;
    xdp_portal_compose_email_finish(XDP_PORTAL(portal), result, &error);
    // Must be read before the error is cleared. Cancellation gives false, so a user who declined
    // is not asked again through xdg-email.
    const bool fallBack = portalCouldNotServe(error);
    g_clear_error(&error);
    if (fallBack)
        composeWithXdgEmail(std::move(composition));
    else
        composition->done();
}

} // namespace

void DesktopMailComposer::compose(MailDraft draft, std::function<void()> done) {
    // std::function needs a copyable callable, which a lambda owning a unique_ptr is not; hence
    // the shared_ptr. The callback moves the contents out, so it can serve one run only.
    auto composition =
        std::make_shared<Composition>(Composition{std::move(draft), std::move(done)});
    withDesktopPortal([composition](XdpPortal* portal, XdpParent* parent) {
        auto owned = std::make_unique<Composition>(std::move(*composition));
        if (!portal) {
            composeWithXdgEmail(std::move(owned));
            return;
        }
        // Refers to the heap object, which release() below gives up without destroying, so the
        // subject and body pointers hold during the call.
        const MailDraft& draft = owned->draft;
        std::vector<std::string> files;
        for (const auto& attachment : draft.attachments)
            files.push_back(attachment.file.string());
        const auto to = textArray(draft.to);
        const auto cc = textArray(draft.cc);
        const auto bcc = textArray(draft.bcc);
        const auto attachments = textArray(files);
        xdp_portal_compose_email(portal, parent, to.data(), cc.data(), bcc.data(),
                                 draft.subject.empty() ? nullptr : draft.subject.c_str(),
                                 draft.body.empty() ? nullptr : draft.body.c_str(),
                                 attachments.data(), XDP_EMAIL_FLAG_NONE, nullptr, portalComposed,
                                 owned.release());
    });
}

std::vector<std::string> DesktopMailComposer::xdgEmailArguments(const MailDraft& draft) {
    std::vector<std::string> arguments = {"xdg-email", "--utf8"};
    // Recipients "ann" and "bob" with subject "Hi" and no body become: xdg-email --utf8 --to ann
    // --to bob --subject Hi.
    const auto add = [&](const char* option, const std::string& value) {
        if (value.empty())
            return;
        arguments.push_back(option);
        arguments.push_back(value);
    };
    for (const auto& address : draft.to)
        add("--to", address);
    for (const auto& address : draft.cc)
        add("--cc", address);
    for (const auto& address : draft.bcc)
        add("--bcc", address);
    add("--subject", draft.subject);
    add("--body", draft.body);
    for (const auto& attachment : draft.attachments)
        add("--attach", attachment.file.string());
    return arguments;
}

} // namespace Platform
