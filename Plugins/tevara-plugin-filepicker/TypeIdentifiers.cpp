/*
 * Turns type identifiers into the MIME types a file dialog can filter by.
 * mimeTypesForTypeIdentifiers looks each identifier up in a fixed table and gathers the MIME types
 * of the matching rows. A row with no MIME types stands for every file and lifts the filter
 * altogether.
 */
#include "TypeIdentifiers.hpp"

#include "Platform/Text.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

// Neither member owns its data. The rows below are built in place from literals, so their lists
// live as long as the table; a constructor taking the list as a parameter would leave it dangling.
struct TypeIdentifier {
    std::string_view identifier;
    std::initializer_list<std::string_view> mimeTypes; // empty: every file
};

// Identifiers must be written in lower case here, because the lookup lowercases what it is given
// and compares exactly. No row inherits from another: a broader type lists its own MIME types.
const TypeIdentifier knownTypes[] = {
    {"public.data", {}},
    {"public.item", {}},
    {"public.content", {}},
    {"public.text", {"text/*"}},
    {"public.plain-text", {"text/plain"}},
    {"public.utf8-plain-text", {"text/plain"}},
    {"public.utf16-plain-text", {"text/plain"}},
    {"public.html", {"text/html"}},
    {"public.xml", {"application/xml", "text/xml"}},
    {"public.json", {"application/json"}},
    {"public.comma-separated-values-text", {"text/csv"}},
    {"public.tab-separated-values-text", {"text/tab-separated-values"}},
    {"public.rtf", {"application/rtf", "text/rtf"}},
    {"public.vcard", {"text/vcard"}},
    {"public.calendar-event", {"text/calendar"}},
    {"public.image", {"image/*"}},
    {"public.jpeg", {"image/jpeg"}},
    {"public.png", {"image/png"}},
    {"com.compuserve.gif", {"image/gif"}},
    {"public.tiff", {"image/tiff"}},
    {"public.heic", {"image/heic"}},
    {"public.heif", {"image/heif"}},
    {"com.microsoft.bmp", {"image/bmp"}},
    {"public.svg-image", {"image/svg+xml"}},
    {"org.webmproject.webp", {"image/webp"}},
    {"public.audiovisual-content", {"audio/*", "video/*"}},
    {"public.movie", {"video/*"}},
    {"public.video", {"video/*"}},
    {"public.mpeg-4", {"video/mp4"}},
    {"com.apple.quicktime-movie", {"video/quicktime"}},
    {"public.audio", {"audio/*"}},
    {"public.mp3", {"audio/mpeg"}},
    {"public.mpeg-4-audio", {"audio/mp4"}},
    {"com.microsoft.waveform-audio", {"audio/x-wav", "audio/wav"}},
    {"com.adobe.pdf", {"application/pdf"}},
    {"public.zip-archive", {"application/zip"}},
    {"public.archive",
     {"application/zip", "application/x-tar", "application/gzip", "application/x-7z-compressed"}},
    {"com.microsoft.word.doc", {"application/msword"}},
    {"org.openxmlformats.wordprocessingml.document",
     {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
    {"com.microsoft.excel.xls", {"application/vnd.ms-excel"}},
    {"org.openxmlformats.spreadsheetml.sheet",
     {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
    {"com.microsoft.powerpoint.ppt", {"application/vnd.ms-powerpoint"}},
    {"org.openxmlformats.presentationml.presentation",
     {"application/vnd.openxmlformats-officedocument.presentationml.presentation"}},
    {"org.oasis-open.opendocument.text", {"application/vnd.oasis.opendocument.text"}},
    {"org.oasis-open.opendocument.spreadsheet", {"application/vnd.oasis.opendocument.spreadsheet"}},
};

} // namespace

// No value means no filter, which differs from an empty list: that is the result when the input is
// empty or nothing in it is known. For example, "public.jpeg" with "IMAGE/PNG" gives "image/jpeg"
// and "image/png", in that order.
std::optional<std::vector<std::string>>
mimeTypesForTypeIdentifiers(const std::vector<std::string>& identifiers) {
    std::vector<std::string> mimeTypes;
    const auto add = [&](std::string_view type) {
        if (std::find(mimeTypes.begin(), mimeTypes.end(), type) == mimeTypes.end())
            mimeTypes.emplace_back(type);
    };
    for (const auto& identifier : identifiers) {
        const std::string name = Platform::lowercased(identifier);
        // A slash marks a MIME type given directly, as no identifier in the table has one. It is
        // passed on in lower case without a lookup.
        if (name.find('/') != std::string::npos) {
            add(name);
            continue;
        }
        const auto known = std::find_if(std::begin(knownTypes), std::end(knownTypes),
                                        [&](const auto& type) { return type.identifier == name; });
        // An unknown identifier adds nothing, and the others still count.
        if (known == std::end(knownTypes))
            continue;
        // One such type outweighs the rest: "public.png" followed by "public.data" drops the
        // gathered "image/png" and returns no value.
        if (known->mimeTypes.size() == 0)
            return std::nullopt;
        for (const auto type : known->mimeTypes)
            add(type);
    }
    return mimeTypes;
}
