// Allow-list entries (from config.xml's access and navigation rules) and the URLs they judge.
//
// Input: entries one per line, the URL to judge on the last line.
//
// Properties: a list of "*" allows everything; fixed entries never let through a URL of another
// scheme or host (a host rule is no suffix or prefix match by accident); an entry made of a
// URL's own scheme and host allows that URL; an entry's parts stand for themselves, so a pattern
// that is exactly a URL's host or path (without "*") matches it; IPv4 patterns are four parts
// of "*" or 0 to 255.

#include "FuzzSupport.hpp"
#include "Platform/Text.hpp"
#include "TEVAllowList.hpp"

#include <charconv>

using Platform::URL;

namespace {

bool isIPv4Pattern(std::string_view text) {
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        const bool number = !part.empty() && error == std::errc() &&
                            end == part.data() + part.size() && value <= 255;
        if (part != "*" && !number)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            return parts == 4;
        text.remove_prefix(dot + 1);
    }
}

bool endsWithDomain(const std::string& host, std::string_view domain) {
    if (host == domain)
        return true;
    if (host.size() <= domain.size() || !host.ends_with(domain) ||
        host[host.size() - domain.size() - 1] != '.')
        return false;
    return host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") >=
           host.size() - domain.size();
}

void checkFixedLists(const URL& url, const std::string& text) {
    static const TEVAllowList everything({"*"});
    static const TEVAllowList oneSite({"https://example.org/*"});
    static const TEVAllowList subdomains({"*.example.org"});
    static const TEVAllowList phoneCalls({"tel:*"});
    const std::string scheme = Platform::lowercased(url.scheme());
    const std::string host = Platform::lowercased(url.host());

    FuzzSupport::check(everything.URLIsAllowed(url, false), "\"*\" refused a URL", text);
    if (oneSite.URLIsAllowed(url, false))
        FuzzSupport::check(scheme == "https" && host == "example.org",
                           "https://example.org/* allowed another site", text);
    if (subdomains.URLIsAllowed(url, false))
        FuzzSupport::check((scheme == "http" || scheme == "https") &&
                               endsWithDomain(host, "example.org"),
                           "*.example.org allowed another site", text);
    if (phoneCalls.URLIsAllowed(url, false))
        FuzzSupport::check(scheme == "tel", "tel:* allowed another scheme", text);
}

void checkOwnEntries(const URL& url, const std::string& text) {
    const std::string host = url.host();
    const std::string scheme = Platform::lowercased(url.scheme());
    const bool plainHost = !host.empty() && host.find_first_of("*/:") == std::string::npos;
    if (plainHost && !url.port() && (scheme == "http" || scheme == "https")) {
        const TEVAllowList own({scheme + "://" + host + "/*"});
        FuzzSupport::check(own.URLIsAllowed(url, false),
                           "an entry of the URL's own scheme and host refused it", text);
        static const auto other = URL::parse("https://other.invalid/");
        FuzzSupport::check(!own.URLIsAllowed(*other, false) || host == "other.invalid",
                           "an entry for one host allowed another", text);
    }
    if (!host.empty() && host != "*" && !host.starts_with("*."))
        FuzzSupport::check(TEVAllowListPattern({}, host, {}, {}).matches(url),
                           "a host pattern does not match its own host", text);
    const std::string path = url.path();
    if (path.find('*') == std::string::npos && path != "/*")
        FuzzSupport::check(TEVAllowListPattern({}, {}, {}, path).matches(url),
                           "a path pattern does not match its own path", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    FuzzSupport::FuzzInput input(data, size);
    std::vector<std::string> lines;
    while (!input.empty())
        lines.push_back(input.line());
    if (lines.empty())
        return 0;
    const std::string urlText = lines.back();
    lines.pop_back();

    for (const auto& entry : lines)
        FuzzSupport::check(TEVAllowList::isIPv4Address(entry) == isIPv4Pattern(entry),
                           "an IPv4 pattern was judged against the rule", entry);
    const TEVAllowList fuzzed(lines);
    const auto url = URL::parse(urlText);
    if (!url)
        return 0;
    const bool allowed = fuzzed.URLIsAllowed(*url, false);
    FuzzSupport::check(fuzzed.URLIsAllowed(*url, false) == allowed, "a second answer differs",
                       urlText);
    checkFixedLists(*url, urlText);
    checkOwnEntries(*url, urlText);
    return 0;
}
