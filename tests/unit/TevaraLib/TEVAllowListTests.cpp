/*
 * Checks which URLs an allow list admits, and what scheme set, patterns and log lines its entries
 * leave behind. An entry is read as scheme, host, port and path, its host and path become regular
 * expressions, and a URL passes when one entry matches it. The large table exercises that whole
 * way, and the later tests look at single steps such as escaping and the IPv4 check. An unlimited
 * list is shown by absent values, whereas an empty pattern list admits nothing. An expression that
 * is too large or too costly to match counts as no match and is logged.
 */
#include "LogCapture.hpp"
#include "TEVAllowList.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// A text that does not parse fails the test without stopping it, and a default URL stands in so
// that the remaining cases still run.
Platform::URL url(const std::string& text) {
    auto parsed = Platform::URL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Platform::URL());
}

// For example, repeated("*a", 3) gives "*a*a*a". A count of zero gives an empty text.
std::string repeated(std::string_view part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// One row of the table below: a list is built from the entries and asked about the URL. The
// entries must not be empty, because the failure message reads the first one.
struct MatchCase {
    std::vector<std::string> entries;
    std::string url;
    bool allowed;
};

TEST(TEVAllowListTest, MatchesURLsAgainstEntries) {
    // Costs polynomial backtracking on a path of "a"s that does not end in "b".
    const std::string hostileEntry = "https://h/" + repeated("*a", 30) + "b";
    // Compiles past the expression size limit; its host must then match nothing, not anything.
    const std::string hugeHost = repeated("a", 70'000);

    const std::vector<MatchCase> cases = {
        // Subdomain wildcard host, trailing "/*" path.
        {{"https://*.example.com/app/*"}, "https://example.com/app", true},
        {{"https://*.example.com/app/*"}, "https://a.b.example.com/app/x/y", true},
        {{"https://*.example.com/app/*"}, "HTTPS://EXAMPLE.COM/app/", true},
        {{"https://*.example.com/app/*"}, "https://badexample.com/app", false},
        {{"https://*.example.com/app/*"}, "https://example.com/other", false},
        {{"https://*.example.com/app/*"}, "https://example.com/apple", false},
        {{"https://*.example.com/app/*"}, "https://example.com.evil.org/app", false},
        {{"https://*.example.com/app/*"}, "http://example.com/app", false},
        // No scheme: http and https only; the host is anchored at both ends.
        {{"example.com"}, "http://example.com/anything", true},
        {{"example.com"}, "https://example.com", true},
        {{"example.com"}, "ftp://example.com", false},
        {{"example.com"}, "http://example.com.evil.org/", false},
        {{"example.com"}, "http://evil.org/example.com", false},
        {{"example.com"}, "http://exampleXcom/", false},
        // Ports must be written in the URL.
        {{"http://example.com:8080/*"}, "http://example.com/", false},
        {{"http://example.com:8080/*"}, "http://example.com:8080/", true},
        {{"http://example.com:8080/*"}, "http://example.com:8080", true},
        {{"http://example.com:8080/*"}, "http://example.com:80/", false},
        {{"example.com:99999999999999999999"}, "http://example.com:9999/", false},
        // Other schemes pass only as written in the entry.
        {{"tel:*"}, "tel:12345", true},
        {{"tel:*"}, "sms:12345", false},
        {{"Tel:*"}, "tel:1", false},
        {{"my-app://x"}, "my-app://x/any/path", true},
        {{"my-app://x"}, "my-app://y/", false},
        // "*" allows everything for good; "*" as scheme lets every scheme pass.
        {{"*", "http://x"}, "gopher://h/", true},
        {{"*", "http://x"}, "file:///etc/passwd", true},
        {{"*://*/*"}, "myapp://anything/at/all", true},
        {{"*://*/*"}, "tel:1", true},
        {{"*://*.example.com/*"}, "https://www.example.com:444/x", true},
        {{"*://*.example.com/*"}, "myapp://example.com", true},
        {{"*://*.example.com/*"}, "https://other.com/", false},
        {{"*://*:1/*"}, "http://[::1]/x", false},
        {{"*://*:1/*"}, "http://[::1]:1/x", true},
        // Paths: wildcards inside, case-sensitive, decoded, otherwise literal.
        {{"http://h/a*b"}, "http://h/ab", true},
        {{"http://h/a*b"}, "http://h/a/x/b", true},
        {{"http://h/a*b"}, "http://h/AB", false},
        {{"http://h/a*b"}, "http://h/abc", false},
        {{"http://h/Path"}, "http://H/Path", true},
        {{"http://h/Path"}, "http://h/path", false},
        {{"http://h/a b"}, "http://h/a%20b", true},
        {{"https://h/[a-z]+(x)|y"}, "https://h/%5Ba-z%5D+(x)%7Cy", true},
        {{"https://h/[a-z]+(x)|y"}, "https://h/bx", false},
        {{"https://ex.ample.com/a+b"}, "https://ex.ample.com/a+b", true},
        {{"https://ex.ample.com/a+b"}, "https://exXample.com/a+b", false},
        {{"https://ex.ample.com/a+b"}, "https://ex.ample.com/aab", false},
        {{"https://h/a"}, "https://h/a%0A", false},
        {{"https://h/a/*"}, "https://h/a/x%0Ay", true},
        {{"/only/*"}, "http://any.host/only/x", true},
        {{"/only/*"}, "https://any.host/other", false},
        // Malformed entries are read as far as the grammar goes.
        {{"1http://example.com"}, "http://example.com/", false},
        {{"1http://example.com"}, "http://1http/", true},
        {{"*foo"}, "https://anything.org/", true},
        // An entry the grammar reads nothing from is ignored, not taken as "every web page".
        {{""}, "http://anything.org/", false},
        {{":x"}, "https://anything.org/", false},
        // Hostile entries cannot hang the check nor widen the list.
        {{hostileEntry}, "https://h/" + repeated("a", 200) + "bx", false},
        {{"https://h/*/x/*y"},
         "https://h/" + repeated("a/", 5000) + "x/" + repeated("b", 5000) + "y",
         true},
        {{"https://" + hugeHost + "/*"}, "https://" + hugeHost + "/", false},
        {{"https://" + hugeHost + "/*"}, "https://other.org/", false},
        // Entries are tried in order until one matches.
        {{"tel:*", "https://b.org/*", "https://a.org"}, "https://a.org/", true},
    };
    LogCapture log;
    for (const auto& testCase : cases) {
        // A new list for each row keeps the entries of one case from admitting the URL of another.
        const TEVAllowList list(testCase.entries);
        // The second argument turns the rejection message off, since most refusals here are
        // expected. Labels are cut to 60 characters because some entries and URLs run to tens of
        // thousands.
        EXPECT_EQ(list.URLIsAllowed(url(testCase.url), false), testCase.allowed)
            << testCase.entries.front().substr(0, 60) << " / " << testCase.url.substr(0, 60);
    }
}

TEST(TEVAllowListTest, HostileAndBrokenEntriesAreLogged) {
    LogCapture log;
    const TEVAllowList hostile({"https://h/" + repeated("*a", 30) + "b"});
    // Matching is abandoned at the limit and the URL is refused. The answer would be the same
    // after a full search, as the path ends in "x" and the entry in "b".
    EXPECT_FALSE(hostile.URLIsAllowed(url("https://h/" + repeated("a", 200) + "bx"), false));
    EXPECT_TRUE(log.contains("Allow-list match given up: match limit exceeded"));

    log.clear();
    // An expression is compiled when the list is built, so the message is there before any URL has
    // been checked.
    const TEVAllowList huge({"https://" + repeated("a", 70'000)});
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_FALSE(log.lines().empty());
    // Only the two ends of the line are compared, as the whole expression of 70,000 characters
    // stands between them.
    EXPECT_TRUE(log.lines().front().starts_with("Allow-list expression 'a"));
    EXPECT_TRUE(
        log.lines().front().ends_with("' does not compile: regular expression is too large"));

    log.clear();
    const TEVAllowList empty({""});
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Ignoring the allow-list entry '': it names no URL"});
    // The list is present but empty, which means that nothing is allowed. An absent list would
    // mean the opposite.
    EXPECT_TRUE(empty.allowList()->empty());
}

TEST(TEVAllowListTest, SchemeSetFollowsTheEntries) {
    using Schemes = std::optional<std::set<std::string>>;
    // The schemes are those that the entries name. std::in_place makes a set that is present but
    // empty, while std::nullopt means that every scheme passes.
    struct Case {
        std::vector<std::string> entries;
        Schemes schemes;
        size_t patterns;
    };
    // An entry without a scheme adds two patterns, one each for http and https, but no scheme to
    // the set. Once an entry has "*" as its scheme the set is gone for good: the later "sms:*"
    // adds a third pattern and does not bring the set back.
    const std::vector<Case> cases = {
        {{}, Schemes(std::in_place), 0},
        {{"example.com"}, Schemes(std::in_place), 2},
        {{"tel:*", "mailto:*"}, Schemes({"tel", "mailto"}), 2},
        {{"Tel:*"}, Schemes({"Tel"}), 1},
        {{"https://a.org", "tel:*"}, Schemes({"https", "tel"}), 2},
        {{"tel:*", "*://*/*", "sms:*"}, std::nullopt, 3},
    };
    for (const auto& testCase : cases) {
        const TEVAllowList list(testCase.entries);
        EXPECT_EQ(list.permittedSchemes(), testCase.schemes) << testCase.entries.size();
        // Fatal, because the next line dereferences the list.
        ASSERT_TRUE(list.allowList());
        EXPECT_EQ(list.allowList()->size(), testCase.patterns);
    }
    const TEVAllowList tel({"Tel:*"});
    // Schemes are compared exactly as written in the entry, so the capital letter matters.
    EXPECT_TRUE(tel.schemeIsAllowed("Tel"));
    EXPECT_FALSE(tel.schemeIsAllowed("tel"));
    for (const char* scheme : {"http", "https", "ftp", "ftps"})
        EXPECT_TRUE(tel.schemeIsAllowed(scheme)) << scheme;
}

TEST(TEVAllowListTest, StarEntryAllowsEverythingForGood) {
    LogCapture log;
    // The star drops the pattern already made for "tel:*", so both the list and the scheme set end
    // up absent.
    TEVAllowList list({"tel:*", "*"});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Unlimited access to network resources"});
    EXPECT_FALSE(list.allowList());
    EXPECT_FALSE(list.permittedSchemes());
    // Later entries must not turn the unlimited list back into a limited one, and a second star is
    // not announced again.
    list.addAllowListEntry("http://x");
    list.addAllowListEntry("*");
    EXPECT_FALSE(list.allowList());
    EXPECT_EQ(log.count("Unlimited access to network resources"), 1u);
    EXPECT_TRUE(list.URLIsAllowed(url("whatever:thing")));
}

TEST(TEVAllowListTest, RejectionIsLoggedOnlyWhenAsked) {
    LogCapture log;
    TEVAllowList list({"https://a.org/*"});
    // Without a second argument a rejection is logged, with the complete URL including its query.
    EXPECT_FALSE(list.URLIsAllowed(url("https://b.org/x?y=1")));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"ERROR allowList rejection: url='https://b.org/x?y=1'"});
    log.clear();
    EXPECT_FALSE(list.URLIsAllowed(url("https://b.org/"), false));
    // An admitted URL logs nothing even though logging is on.
    EXPECT_TRUE(list.URLIsAllowed(url("https://a.org/x")));
    EXPECT_TRUE(log.lines().empty());

    // Only "%@" is replaced by the URL. Other percent sequences stay as they are, both in the
    // format and in the URL, so neither "%d" nor "%25s" is taken as a placeholder.
    list.setAllowListRejectionFormatString("blocked <%@> %d %s");
    EXPECT_EQ(list.errorStringForURL(url("tel:%25s")), "blocked <tel:%25s> %d %s");
}

TEST(TEVAllowListTest, RegexFromPatternEscapesAllButWildcards) {
    struct Case {
        std::string pattern;
        bool wildcards;
        std::string regex;
    };
    const std::vector<Case> cases = {
        {"example.com", false, "example\\.com$"},
        {"a*b", false, "a\\*b$"},
        {"/a*b", true, "\\/a.*b$"},
        {"/app/*", true, "\\/app(\\/.*)?$"},
        {"/*/x", true, "\\/.*\\/x$"},
        {"(a|b)+[c]?{2}^$\\", true, "\\(a\\|b\\)\\+\\[c\\]\\?\\{2\\}\\^\\$\\\\$"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(TEVAllowListPattern::regexFromPattern(testCase.pattern, testCase.wildcards),
                  testCase.regex)
            << testCase.pattern;
}

TEST(TEVAllowListTest, IPv4AddressesHaveFourPartsOfAtMost255) {
    // Each of the four parts is either a lone star or a number from 0 to 255 made of digits only.
    // Signs are refused although many integer parsers take them, and an empty part, as at the end
    // of "1.2.3.", does not count.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"10.0.*.255", true}, {"0.0.0.0", true},    {"*.*.*.*", true},   {"256.1.1.1", false},
        {"1.2.3", false},     {"1.2.3.4.5", false}, {"1.2.3.", false},   {"1..2.3", false},
        {"-1.2.3.4", false},  {"a.b.c.d", false},   {"1.2.3.4x", false}, {"", false},
        {"1.2.3.**", false},  {"+1.2.3.4", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TEVAllowList::isIPv4Address(text), expected) << text;
}

} // namespace
