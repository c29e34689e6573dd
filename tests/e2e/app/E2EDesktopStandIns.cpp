/*
 * Replaces three desktop services with versions that log each request and answer without showing
 * any window. The answers come from environment variables, and each completion is posted to the
 * main loop, so a caller never has its callback run before its own request has returned. Only the
 * file dialog keeps state between requests: its queue of remaining answers.
 */
#include "E2EDesktopStandIns.hpp"

#include "Platform/Base64.hpp"
#include "Platform/DocumentOpener.hpp"
#include "Platform/FileDialog.hpp"
#include "Platform/Log.hpp"
#include "Platform/MailComposer.hpp"
#include "Platform/MainLoop.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Empty text gives no parts, and a trailing separator adds none: "a|b|" gives a and b. An empty
// part in the middle is kept, so "a||b" gives three.
std::deque<std::string> split(const std::string& text, char separator) {
    std::deque<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string result;
    for (const auto& text : texts)
        result += (result.empty() ? "" : ",") + text;
    return result;
}

class ScriptedFileDialog : public Platform::FileDialog {
public:
    void chooseFile(const Platform::FileDialogRequest& request, Completion done) override {
        Platform::log("E2E file dialog offers " +
                      (request.mimeTypes ? joined(*request.mimeTypes) : std::string("*")));
        std::optional<std::string> uri;
        if (!answers_.empty()) {
            const std::string answer = answers_.front();
            answers_.pop_front();
            if (answer != "cancel") {
                // The conversion needs an absolute path; for a relative one it returns null, which
                // becomes an empty URI, distinct from the nullopt of a cancelled dialog.
                char* text = g_filename_to_uri(answer.c_str(), nullptr, nullptr);
                uri = text ? text : "";
                g_free(text);
            }
        }
        Platform::MainLoop::post([done = std::move(done), uri] { done(uri); });
    }

private:
    // Read once, when the dialog is constructed, so the variable must be set before
    // installDesktopStandIns() runs.
    std::deque<std::string> answers_ = split(environment("TEVARA_E2E_FILE_DIALOG"), '|');
};

class RecordingDocumentOpener : public Platform::DocumentOpener {
public:
    void openWithDefaultApplication(const std::filesystem::path& file,
                                    const std::string& contentType, Completion done) override {
        record("default", file, contentType, std::move(done));
    }
    void chooseApplication(const std::filesystem::path& file, const std::string& contentType,
                           Completion done) override {
        record("chooser", file, contentType, std::move(done));
    }

private:
    void record(const char* how, const std::filesystem::path& file, const std::string& type,
                Completion done) {
        Platform::log(std::string("E2E opener ") + how + " " + file.string() + " " + type);
        // The list is read again for each request. Types must match exactly, and an empty type is
        // never reported as shown.
        const auto openable = split(environment("TEVARA_E2E_OPENABLE_TYPES"), ',');
        const bool shown =
            !type.empty() && std::find(openable.begin(), openable.end(), type) != openable.end();
        Platform::MainLoop::post([done = std::move(done), shown] { done(shown); });
    }
};

class RecordingMailComposer : public Platform::MailComposer {
public:
    void compose(Platform::MailDraft draft, std::function<void()> done) override {
        Platform::log("E2E composer to=" + joined(draft.to) + " cc=" + joined(draft.cc) +
                      " bcc=" + joined(draft.bcc) + " subject=" + draft.subject +
                      " html=" + (draft.isHtml ? "1" : "0") + " body=" + draft.body);
        for (const auto& attachment : draft.attachments) {
            // Attachments are read before the completion is posted, so the caller may delete its
            // files once told the draft is taken. A file that can't be opened is logged with no
            // bytes.
            std::ifstream in(attachment.file, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            Platform::log("E2E composer attachment " + attachment.fileName + " " +
                          attachment.mimeType + " " +
                          attachment.file.parent_path().parent_path().string() + " " +
                          Platform::Base64::encode(std::span(
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
        }
        Platform::MainLoop::post(std::move(done));
    }
};

} // namespace

void installDesktopStandIns() {
    Platform::FileDialog::setCurrent(std::make_shared<ScriptedFileDialog>());
    Platform::DocumentOpener::setCurrent(std::make_shared<RecordingDocumentOpener>());
    Platform::MailComposer::setCurrent(std::make_shared<RecordingMailComposer>());
}
