#include "TEVAllowList.hpp"

#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

// Must come before pcre2.h: it makes the unsuffixed PCRE2 names mean the 8-bit library, so lengths
// and offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <pcre2.h>

namespace {

// Entries come from config.xml: a pattern such as "/*a*a*a*a*b" backtracks polynomially, so
// every match runs on a budget and gives up (as "no match") instead of stalling the main loop.
constexpr uint32_t kMatchLimit = 200'000;
constexpr uint32_t kHeapLimitKibibytes = 4096;

constexpr std::string_view kEntryGrammar =
    R"(^((\*|[A-Za-z-]+):/?/?)?(((\*\.)?[^*/:]+)|\*)?(:(\d+))?(/.*)?)";
// Groups are numbered by their opening parenthesis, including those that only give structure, so a
// parenthesis added to the grammar shifts these numbers.
constexpr int kEntrySchemeGroup = 2;
constexpr int kEntryHostGroup = 3;
constexpr int kEntryPortGroup = 7;
constexpr int kEntryPathGroup = 8;

constexpr std::array<std::string_view, 4> kWebSchemes = {"http", "https", "ftp", "ftps"};

// PCRE2 objects have to be released by the library's own functions, so each kind gets a deleter
// for its unique_ptr.
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Shared by every match; pcre2_match only reads it.
pcre2_match_context* boundedMatchContext() {
    static const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context = [] {
        std::unique_ptr<pcre2_match_context, MatchContextDeleter> made(
            pcre2_match_context_create(nullptr));
        // If creation fails the context stays null, and pcre2_match then falls back to the
        // library's default limits.
        if (made) {
            pcre2_set_match_limit(made.get(), kMatchLimit);
            pcre2_set_heap_limit(made.get(), kHeapLimitKibibytes);
        }
        return made;
    }();
    return context.get();
}

std::string errorText(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    if (pcre2_get_error_message(code, buffer.data(), buffer.size()) < 0)
        return Platform::format("error %d", code);
    return reinterpret_cast<const char*>(buffer.data());
}

Code compile(std::string_view regex, uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(), options,
                            &error, &offset, nullptr));
    if (!code)
        Platform::log(Platform::format("Allow-list expression '%.*s' does not compile: %s",
                                       static_cast<int>(std::min<size_t>(regex.size(), 1024)),
                                       regex.data(), errorText(error).c_str()));
    return code;
}

// The match data of a successful match, or nullptr; a match that ran past its budget is
// logged and counts as none.
MatchData match(const pcre2_code* code, std::string_view text) {
    if (!code)
        return nullptr;
    // Sized from the pattern, so there is an offset pair for the whole match and for each of its
    // groups.
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data)
        return nullptr;
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                   0, data.get(), boundedMatchContext());
    if (result >= 0)
        return data;
    if (result != PCRE2_ERROR_NOMATCH)
        Platform::log(Platform::format("Allow-list match given up: %s", errorText(result).c_str()));
    return nullptr;
}

// An optional group that took no part in the match has PCRE2_UNSET offsets. It becomes nullopt,
// which differs from a group that matched empty text.
std::optional<std::string> group(pcre2_match_data* data, std::string_view subject, int number) {
    if (static_cast<uint32_t>(number) >= pcre2_get_ovector_count(data))
        return std::nullopt;
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
    const PCRE2_SIZE start = offsets[2 * number];
    const PCRE2_SIZE end = offsets[2 * number + 1];
    if (start == PCRE2_UNSET || end < start)
        return std::nullopt;
    return std::string(subject.substr(start, end - start));
}

struct EntryParts {
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::optional<std::string> path;
};

// nullopt when the grammar reads nothing at all from the entry.
std::optional<EntryParts> parseEntry(std::string_view entry) {
    static const Code grammar = compile(kEntryGrammar, 0);
    const MatchData data = match(grammar.get(), entry);
    // The end offset of the whole match is 0 when nothing was consumed, as for ":abc", where the
    // colon is followed by no digits.
    if (!data || pcre2_get_ovector_pointer(data.get())[1] == 0)
        return std::nullopt;
    return EntryParts{
        group(data.get(), entry, kEntrySchemeGroup), group(data.get(), entry, kEntryHostGroup),
        group(data.get(), entry, kEntryPortGroup), group(data.get(), entry, kEntryPathGroup)};
}

// Digits only (the grammar allows nothing else); values past any port never match one.
int portNumber(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // On overflow from_chars leaves value at 0, so the case needs its own result.
    if (error == std::errc::result_out_of_range)
        return INT_MAX;
    return end == digits.data() ? 0 : value;
}

// Compares exactly, so the scheme has to be in lower case already, as URLIsAllowed passes it.
bool isWebScheme(std::string_view scheme) {
    return std::find(kWebSchemes.begin(), kWebSchemes.end(), scheme) != kWebSchemes.end();
}

} // namespace

class TEVAllowListPattern::Expression {
public:
    // The text matches from its start; "$" only at its very end, and "." matches any byte so
    // wildcards also cover decoded line breaks.
    Expression(std::string_view regex, bool caseInsensitive)
        : code_(compile(regex, PCRE2_ANCHORED | PCRE2_DOLLAR_ENDONLY | PCRE2_DOTALL |
                                   (caseInsensitive ? PCRE2_CASELESS : 0))) {}

    bool matches(std::string_view text) const { return match(code_.get(), text) != nullptr; }

private:
    // Null when the expression did not compile, and then nothing matches. This is the opposite of
    // a pattern part with no Expression at all, which accepts anything.
    Code code_;
};

// Only paths are passed with wildcards on; in schemes and hosts a "*" that reaches this function
// is a literal star.
std::string TEVAllowListPattern::regexFromPattern(std::string_view pattern, bool allowWildcards) {
    std::string regex;
    // A character becomes at most two bytes; the optional tail adds three more and the "$" one.
    regex.reserve(pattern.size() * 2 + 8);
    for (const char c : pattern) {
        if (c == '*' && allowWildcards) {
            regex += ".*";
            continue;
        }
        // A backslash before any ASCII punctuation makes it literal; letters, digits and other
        // bytes stand for themselves.
        if (std::ispunct(static_cast<unsigned char>(c)))
            regex += '\\';
        regex += c;
    }
    constexpr std::string_view anyTail = "\\/.*";
    if (allowWildcards && regex.ends_with(anyTail))
        regex.replace(regex.size() - anyTail.size(), anyTail.size(), "(\\/.*)?");
    // Expressions are anchored only at the start, so without this "example.com" would also match
    // "example.com.org".
    regex += '$';
    return regex;
}

TEVAllowListPattern::TEVAllowListPattern(const std::optional<std::string>& scheme,
                                         const std::optional<std::string>& host,
                                         const std::optional<std::string>& port,
                                         const std::optional<std::string>& path) {
    if (scheme && *scheme != "*")
        scheme_ = std::make_shared<Expression>(regexFromPattern(*scheme, false), true);
    // "*.example.com" becomes "([a-z0-9.-]*\.)?example\.com$", which accepts "example.com" and
    // "a.b.example.com" but not "badexample.com", since the optional prefix must end in a dot.
    if (host && *host != "*") {
        const std::string regex =
            host->starts_with("*.")
                ? "([a-z0-9.-]*\\.)?" + regexFromPattern(std::string_view(*host).substr(2), false)
                : regexFromPattern(*host, false);
        host_ = std::make_shared<Expression>(regex, true);
    }
    if (port && *port != "*")
        port_ = portNumber(*port);
    // Unlike scheme and host, the path is compared case-sensitively.
    if (path && *path != "/*")
        path_ = std::make_shared<Expression>(regexFromPattern(*path, true), false);
}

bool TEVAllowListPattern::matches(const Platform::URL& url) const {
    if (scheme_ && !scheme_->matches(url.scheme()))
        return false;
    // A URL without a host, such as "tel:123", fails any pattern that restricts the host.
    if (host_ && (url.host().empty() || !host_->matches(url.host())))
        return false;
    if (port_ && url.port() != port_)
        return false;
    return !path_ || path_->matches(url.path());
}

// Both lists start present but empty, so with no entries every URL is rejected.
TEVAllowList::TEVAllowList(const std::vector<std::string>& entries)
    : allowList_(std::in_place), permittedSchemes_(std::in_place),
      rejectionFormat_("ERROR allowList rejection: url='%@'") {
    for (const std::string& entry : entries)
        addAllowListEntry(entry);
}

void TEVAllowList::addAllowListEntry(std::string_view entry) {
    // Once "*" has lifted all restrictions, later entries change nothing.
    if (!allowList_)
        return;
    if (entry == "*") {
        Platform::log("Unlimited access to network resources");
        allowList_.reset();
        permittedSchemes_.reset();
        return;
    }
    const auto parts = parseEntry(entry);
    // Read as "no scheme, host, port or path", such an entry would allow every web page.
    if (!parts) {
        Platform::log(Platform::format("Ignoring the allow-list entry '%s': it names no URL",
                                       std::string(entry).c_str()));
        return;
    }
    // An entry without a scheme stands for http and https. It adds nothing to permittedSchemes_,
    // because web schemes pass that check anyway.
    if (!parts->scheme) {
        allowList_->emplace_back("http", parts->host, parts->port, parts->path);
        allowList_->emplace_back("https", parts->host, parts->port, parts->path);
    } else {
        allowList_->emplace_back(parts->scheme, parts->host, parts->port, parts->path);
    }
    if (permittedSchemes_ && parts->scheme) {
        // A "*" scheme opens the scheme check for good, but the URL must still match a pattern.
        if (*parts->scheme == "*")
            permittedSchemes_.reset();
        else
            permittedSchemes_->insert(*parts->scheme);
    }
}

bool TEVAllowList::schemeIsAllowed(std::string_view scheme) const {
    return isWebScheme(scheme) || !permittedSchemes_ ||
           permittedSchemes_->contains(std::string(scheme));
}

bool TEVAllowList::URLIsAllowed(const Platform::URL& url, bool logFailure) const {
    if (!allowList_)
        return true;
    const std::string scheme = Platform::lowercased(url.scheme());
    bool allowed = false;
    if (schemeIsAllowed(scheme)) {
        if (isWebScheme(scheme)) {
            // Tried again under a placeholder scheme, which only entries for any scheme match.
            const auto placeholder = Platform::URL::parse(
                "tev-default-scheme://" + url.host() + Platform::percentEncodedForPath(url.path()));
            // The placeholder is not a web scheme, so the recursion goes one level deep. It does
            // not log, since the patterns below may still allow the real URL.
            allowed = placeholder && URLIsAllowed(*placeholder, false);
        }
        allowed =
            allowed || std::any_of(allowList_->begin(), allowList_->end(),
                                   [&url](const auto& pattern) { return pattern.matches(url); });
    }
    if (!allowed && logFailure)
        Platform::log(errorStringForURL(url));
    return allowed;
}

// Replaces the first "%@" as plain text, so percent signs within the URL are not read as
// placeholders.
std::string TEVAllowList::errorStringForURL(const Platform::URL& url) const {
    std::string message = rejectionFormat_;
    if (const auto placeholder = message.find("%@"); placeholder != std::string::npos)
        message.replace(placeholder, 2, url.absoluteString());
    return message;
}

// Accepts exactly four dot-separated parts, each a decimal number from 0 to 255 or "*": "10.0.*.1"
// passes, "1.2.3" and "1.2.3.4.5" do not.
bool TEVAllowList::isIPv4Address(std::string_view text) {
    int parts = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        // For the last part dot is npos, and substr cuts the oversized length to the rest of the
        // text.
        const std::string_view part = text.substr(start, dot - start);
        ++parts;
        if (part != "*") {
            int value = -1;
            const auto [end, error] =
                std::from_chars(part.data(), part.data() + part.size(), value);
            // from_chars accepts a minus sign, so "-0" would otherwise pass as 0. The end check
            // refuses trailing characters, as in "1a".
            if (part.empty() || part.front() == '-' || error != std::errc() ||
                end != part.data() + part.size() || value > 255)
                return false;
        }
        if (dot == std::string_view::npos)
            return parts == 4;
        // A dot after the fourth part means a fifth would follow, even an empty one.
        if (parts == 4)
            return false;
        start = dot + 1;
    }
}
