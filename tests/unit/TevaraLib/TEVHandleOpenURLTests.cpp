/*
 * Tests how a URL that opens the app reaches the page's handleOpenURL function. The first group
 * checks the generated script: whatever the URL contains, it must remain a single string literal.
 * The second group runs the plugin in a host, posts open-URL notifications and reads the delivered
 * URLs back out of the scripts the engine evaluated. A URL that comes before the first page load
 * is held until that load finishes, and later ones go out directly.
 */
#include "HostFixture.hpp"
#include "Platform/Json.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVHandleOpenURL.hpp"
#include "TEVPluginNotifications.hpp"

#include <gtest/gtest.h>

namespace {

// The script waits for deviceready and checks that the page defines handleOpenURL, so a page
// without that function gets no error. Both constants must match the generated text exactly, since
// the helpers below cut the literal out between them.
constexpr std::string_view kScriptStart = "document.addEventListener('deviceready',function(){if "
                                          "(typeof handleOpenURL === 'function') { handleOpenURL(";
constexpr std::string_view kScriptEnd = ");}});";

// A text that does not parse fails the test but still yields an empty URL, so the helper has a
// value to return.
Platform::URL url(const std::string& text) {
    auto parsed = Platform::URL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Platform::URL());
}

// The argument handed to handleOpenURL, read back as a script engine reads the literal.
std::optional<std::string> passedText(const std::string& script) {
    if (!script.starts_with(kScriptStart) || !script.ends_with(kScriptEnd))
        return std::nullopt;
    const std::string literal =
        script.substr(kScriptStart.size(), script.size() - kScriptStart.size() - kScriptEnd.size());
    // Exceptions are off, so a malformed literal ends as nullopt. The whole slice has to be one
    // JSON value: text that closed its quote early would leave extra characters behind and fail to
    // parse.
    const auto value = Platform::JsonValue::parse(literal, nullptr, false);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

TEST(TEVHandleOpenURLScriptTest, AnyTextStaysOneStringLiteral) {
    EXPECT_EQ(TEVHandleOpenURL::handleOpenURLScript("myapp://host/path?q=1"),
              "document.addEventListener('deviceready',function(){if (typeof handleOpenURL === "
              "'function') { handleOpenURL(\"myapp://host/path?q=1\");}});");

    // The entries try a closing quote, backslashes before quotes and at the end, a script end tag,
    // the two Unicode line separators, a newline and a NUL. The explicit length 14 keeps the NUL
    // and the "end" after it, which a plain C string would drop.
    const std::vector<std::string> hostile = {
        R"(myapp://x/");alert(1);//)",
        R"(myapp://x/a\"b\\c\)",
        "myapp://x/</script><script>alert(1)</script>",
        "myapp://x/\u2028alert(1)\u2029",
        "myapp://x/\n');alert(1);('",
        std::string("myapp://x/\0end", 14),
    };
    for (const auto& text : hostile) {
        const std::string script = TEVHandleOpenURL::handleOpenURLScript(text);
        EXPECT_EQ(passedText(script), text) << script;
        // Line terminators inside a literal end it in older script engines.
        for (const std::string_view terminator : {"\n", "\r", "\u2028", "\u2029"})
            EXPECT_EQ(script.find(terminator), std::string::npos) << script;
    }
}

TEST(TEVHandleOpenURLScriptTest, ParsedURLsWithQuotesAndBackslashesRoundTrip) {
    // Compared with absoluteString rather than the source text, because parsing may change how the
    // URL is written.
    for (const std::string text :
         {R"(myapp://x/a"b\c?q=");alert(1);//#\)", "https://h/p?u=%E2%80%A8\"'`${x}"}) {
        const auto parsed = url(text);
        EXPECT_EQ(passedText(TEVHandleOpenURL::handleOpenURLScript(parsed.absoluteString())),
                  parsed.absoluteString());
    }
}

// With onload set the plugin exists as soon as the host is built. The tests post notifications
// before they first ask for the relay, and nobody would be listening otherwise.
constexpr char kRelayFeature[] = R"(<feature name="HandleOpenURL">)"
                                 R"(<param name="ios-package" value="TEVHandleOpenURL"/>)"
                                 R"(<param name="onload" value="true"/></feature>)";

class RelayTest : public HostFixture {
protected:
    void SetUp() override {
        writeConfig(kRelayFeature);
        makeHost();
    }

    // Takes any object, so that a test can also post something that is not a URL.
    static void openWith(const std::any& object) {
        Platform::NotificationCenter::defaultCenter().post(TEVPluginHandleOpenURLNotification,
                                                           nullptr, object);
    }

    // The URLs handed to handleOpenURL so far, from the scripts the engine evaluated.
    std::vector<std::string> delivered() {
        // Evaluation is queued on the main loop, so pending work has to run before the scripts are
        // read. The list is not cleared, and each call returns the deliveries since the start or
        // the last clear.
        drainMainLoop();
        std::vector<std::string> urls;
        for (const auto& script : engine().evaluatedScripts) {
            // Searched for rather than expected at the beginning, since the delegate wraps the
            // script in a call of its own. Scripts without it are skipped.
            const auto start = script.find(kScriptStart);
            if (start == std::string::npos)
                continue;
            const auto end = script.find(kScriptEnd, start);
            // The slice includes the closing part: with start 60 and end 200 it is 200 + 6 - 60 =
            // 146 characters long.
            if (const auto text = passedText(script.substr(start, end + kScriptEnd.size() - start)))
                urls.push_back(*text);
        }
        return urls;
    }

    TEVHandleOpenURL& relay() {
        auto plugin =
            std::dynamic_pointer_cast<TEVHandleOpenURL>(host().getCommandInstance("HandleOpenURL"));
        EXPECT_NE(plugin, nullptr);
        return *plugin;
    }
};

TEST_F(RelayTest, URLsBeforeTheFirstLoadWaitAndOnlyTheLatestIsDelivered) {
    openWith(url("myapp://first"));
    openWith(url("myapp://second"));
    // An object of the wrong type is ignored and must not displace the URL already waiting.
    openWith(std::string("myapp://not-a-url-object"));
    EXPECT_TRUE(delivered().empty());
    EXPECT_FALSE(relay().pageLoaded());
    ASSERT_TRUE(relay().url());
    EXPECT_EQ(relay().url()->absoluteString(), "myapp://second");

    engine().finishLoad();
    EXPECT_EQ(delivered(), std::vector<std::string>{"myapp://second"});
    EXPECT_TRUE(relay().pageLoaded());
    EXPECT_FALSE(relay().url());

    // Later loads deliver nothing again.
    engine().finishLoad();
    // The list is cumulative, so a size of 1 means that the second load added nothing.
    EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(RelayTest, AfterTheFirstLoadEveryURLIsDeliveredAtOnce) {
    engine().finishLoad();
    EXPECT_TRUE(delivered().empty());
    const std::string hostile = R"(myapp://x/");alert(1);//)";
    openWith(url("myapp://one"));
    openWith(url(hostile));
    EXPECT_EQ(delivered(),
              (std::vector<std::string>{"myapp://one", url(hostile).absoluteString()}));
    EXPECT_FALSE(relay().url());
}

TEST_F(RelayTest, DeliveryGoesThroughTheCommandDelegate) {
    engine().finishLoad();
    drainMainLoop();
    // Drops what the load itself evaluated, after the drain has let it run, so that the size check
    // counts this one delivery.
    engine().evaluatedScripts.clear();
    relay().processOpenUrl(url("myapp://direct"), true);
    drainMainLoop();
    ASSERT_EQ(engine().evaluatedScripts.size(), 1u);
    const std::string& script = engine().evaluatedScripts[0];
    EXPECT_TRUE(script.starts_with("try{tevara.require('tevara/exec').nativeEvalAndFetch("))
        << script;
    EXPECT_NE(script.find(TEVHandleOpenURL::handleOpenURLScript("myapp://direct")),
              std::string::npos);
}

// Even a direct call with false only stores the URL; the load that finishes afterwards sends it.
TEST_F(RelayTest, ProcessingBeforeALoadWaitsForIt) {
    relay().processOpenUrl(url("myapp://held"), false);
    EXPECT_TRUE(delivered().empty());
    engine().finishLoad();
    EXPECT_EQ(delivered(), std::vector<std::string>{"myapp://held"});
}

TEST(TEVHandleOpenURLClassTest, RegisteredUnderItsClassName) {
    auto plugin = TEVClassRegistry::shared().createPlugin("TEVHandleOpenURL", nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TEVHandleOpenURL>(plugin), nullptr);
}

} // namespace
