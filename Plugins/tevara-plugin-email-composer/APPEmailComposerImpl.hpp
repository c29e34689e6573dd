#pragma once

#include "Platform/Json.hpp"
#include "Platform/MailComposer.hpp"
#include "Platform/URL.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The e-mail composer's rules: the availability probe, the draft for the mail program, another
// mail app's URL, and the attachments. Attachments reach only the app's package and its own
// folders; each draft's attachments are written to a private folder of their own, which stays
// while the mail program may still read it and goes with this object. Safe from any thread.
class APPEmailComposerImpl {
public:
    struct Places {
        std::filesystem::path package;       // the app package (res:, file:// attachments)
        std::filesystem::path container;     // the app's data folder (app:// attachments)
        std::vector<std::string> appFolders; // every folder an attachment may come from
        std::filesystem::path drafts;        // where drafts' folders are made
    };
    explicit APPEmailComposerImpl(Places places);
    ~APPEmailComposerImpl();
    APPEmailComposerImpl(const APPEmailComposerImpl&) = delete;
    APPEmailComposerImpl& operator=(const APPEmailComposerImpl&) = delete;

    // Whether the mail program can send mail, and whether an application opens the URLs of
    // `scheme` (mailto: when none).
    std::pair<bool, bool> canSendMail(const std::optional<std::string>& scheme) const;
    // The availability probe's URL for the scheme; none when it does not parse.
    static std::optional<Platform::URL> probeURL(const std::optional<std::string>& scheme);

    // Whether the properties' "app" selects the mail program rather than another app.
    static bool canUseAppleMail(const Platform::JsonValue& properties);
    // The draft for the mail program, its attachments written to a new private folder.
    Platform::MailDraft mailComposerFromProperties(const Platform::JsonValue& properties);
    // Another mail app's URL with the message fields in its query; none when it does not parse.
    static std::optional<Platform::URL> urlFromProperties(const Platform::JsonValue& properties);

    struct Attachment {
        std::string fileName;
        std::string bytes;
    };
    // The attachment an attachment text names; none (logged) when it yields nothing.
    std::optional<Attachment> dataForAttachmentPath(std::string_view path) const;

    // Percent-encodes every byte outside the characters a URL's host, or its fragment, may
    // hold as they are.
    static std::string percentEncodedForHost(std::string_view text);
    static std::string percentEncodedForFragment(std::string_view text);

private:
    std::optional<std::string> readInside(const std::filesystem::path& file,
                                          const std::vector<std::string>& roots) const;
    std::optional<std::filesystem::path> newDraftFolder();

    Places places_;
    mutable std::mutex draftsMutex_;
    std::vector<std::filesystem::path> draftFolders_;
};
