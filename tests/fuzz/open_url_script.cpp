// The script that relays a URL which opened the app to the page's handleOpenURL: the URL comes
// from outside (the command line, another application, a link on the desktop).
//
// Properties: for any text, and for the text of any URL that parses, the script is safe script
// text, exactly the documented call, and its string literal reads back as the text (bad UTF-8
// replaced).

#include "FuzzSupport.hpp"
#include "Platform/Text.hpp"
#include "Platform/URL.hpp"
#include "TEVHandleOpenURL.hpp"

namespace {

constexpr std::string_view kHead =
    "document.addEventListener('deviceready',function(){if (typeof handleOpenURL === "
    "'function') { handleOpenURL(";
constexpr std::string_view kTail = ");}});";

void checkScript(const std::string& text) {
    const std::string script = TEVHandleOpenURL::handleOpenURLScript(text);
    if (const auto problem = FuzzSupport::scriptProblem(script))
        FuzzSupport::fail("the open-URL script is not safe script text: " + *problem, script);
    FuzzSupport::check(script.starts_with(kHead) && script.ends_with(kTail),
                       "the open-URL script calls something else", script);
    const std::string_view middle =
        std::string_view(script).substr(kHead.size(), script.size() - kHead.size() - kTail.size());
    const auto literal = FuzzSupport::stringLiteralAt(middle);
    FuzzSupport::check(literal && literal->second == middle.size() &&
                           literal->first == Platform::validUTF8(text),
                       "the URL does not read back from the script", script);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkScript(text);
    if (const auto url = Platform::URL::parse(text))
        checkScript(url->absoluteString());
    return 0;
}
