/*
 * Checks when and in what form the command delegate hands plug-in results to the page. Outside a
 * run, the first script of a main-loop turn is evaluated at once; later ones wait for the end of
 * the turn, where neighbouring callbacks are joined into one script. While a reply window is open,
 * results are collected into a JSON text instead, and long texts and large binary values have
 * forms of their own. On every one of these ways the order of sending must hold. Many tests
 * compare whole scripts, and they drain the main loop first so that they start in a fresh turn.
 */
#include "HostFixture.hpp"
#include "Platform/Base64.hpp"
#include "Platform/MainLoop.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVPluginResult.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace {

// The script that delivers collected reply entries, with the long texts they refer to.
std::string deliveredReplyScript(const std::string& entries, const std::string& texts = "") {
    // The list s starts with null, so the long texts count from 1, and the texts argument needs a
    // comma before each literal. An entry with a fifth element has its message filled in from
    // there: ["e",1,null,0,1] gets s[1] in place of null before nativeCallback is applied to it.
    return "tevara.require('tevara/exec').nativeEvalAndFetch(function(){var "
           "exec=tevara.require('tevara/exec'),s=[null" +
           texts + "];" + entries +
           ".forEach(function(entry){if(entry.length>4)entry[2]=s[entry[4]];"
           "exec.nativeCallback.apply(null,entry);});})";
}

class TEVCommandDelegateImplTest : public HostFixture {
protected:
    void SetUp() override { makeHost(); }

    // The cast is unchecked, so it relies on the host using this class as its delegate.
    TEVCommandDelegateImpl& delegate() {
        return static_cast<TEVCommandDelegateImpl&>(*host().commandDelegate());
    }
    // Returns the engine's own record by reference, so clearing it here really empties it.
    std::vector<std::string>& scripts() { return engine().evaluatedScripts; }
};

TEST_F(TEVCommandDelegateImplTest, DeliversResultsOnlyForValidCallbackIds) {
    struct Case {
        std::optional<std::string> callbackId;
        bool delivered;
        bool logged;
    };
    // An id may hold letters, digits, dots, underscores and hyphens, up to 100 characters, and may
    // be empty. Others are dropped with a log line, which includes an absent id. "INVALID" is the
    // exception: it is dropped without a message.
    const std::vector<Case> cases = {
        {"Recorder123", true, false},
        {"", true, false},
        {std::string(100, 'a'), true, false},
        {"a.b_c-D9", true, false},
        {std::string(101, 'a'), false, true},
        {"has space", false, true},
        {"quote'd", false, true},
        {std::nullopt, false, true},
        {"INVALID", false, false},
    };
    for (const auto& testCase : cases) {
        drainMainLoop(); // each case in a main-loop turn of its own, so it is evaluated at once
        scripts().clear();
        log.clear();
        delegate().sendPluginResult(TEVPluginResult::resultWithStatus(TEVCommandStatus_OK),
                                    testCase.callbackId);
        EXPECT_EQ(scripts().size(), testCase.delivered ? 1u : 0u)
            << testCase.callbackId.value_or("(null)");
        EXPECT_EQ(log.contains("Invalid callback id received by sendPluginResult"), testCase.logged)
            << testCase.callbackId.value_or("(null)");
    }
}

TEST_F(TEVCommandDelegateImplTest, SendsTheExactCallbackScript) {
    auto result = TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, {{"a", 1}});
    result.setKeepCallbackAsBool(true);
    delegate().sendPluginResult(result, "Device123");
    ASSERT_EQ(scripts().size(), 1u);
    // The arguments start with the callback id, the status, where OK is 1, and the message as
    // JSON. The fourth is the keep flag, which is 1 here because it was set above.
    EXPECT_EQ(scripts()[0],
              "tevara.require('tevara/exec').nativeCallback('Device123',1,{\"a\":1},1, 1)");
}

TEST_F(TEVCommandDelegateImplTest, ResultsFromABackgroundThreadAreEvaluatedOnTheMainThread) {
    bool evaluatedOnMain = false;
    // Notes the thread on which the engine is asked to evaluate. Returning no value means that the
    // page hands back no commands.
    engine().responder = [&](const std::string&) {
        evaluatedOnMain = Platform::MainLoop::isMainThread();
        return std::nullopt;
    };
    std::thread([this] {
        delegate().sendPluginResult(TEVPluginResult::messageAsString(TEVCommandStatus_OK, "x"),
                                    "cb1");
    }).join();
    // The thread has been joined, so the result has been sent by now. It still waits, because the
    // main loop has not run since.
    EXPECT_TRUE(scripts().empty());
    ASSERT_TRUE(waitFor([&] { return scripts().size() == 1; }));
    EXPECT_TRUE(evaluatedOnMain);
}

std::string callbackScript(const std::string& callbackId, const std::string& message) {
    return TEVPluginResult::messageAsString(TEVCommandStatus_OK, message)
        .callbackScript(callbackId);
}

// Callback scripts evaluated together: each one's batch text is kept, in order.
std::string joinedScript(const std::vector<std::string>& callbackScripts) {
    // Each callback has a try block of its own, so one that throws does not keep the next from
    // running. Texts returned by the callbacks are gathered in r and returned as an array, while
    // empty ones are left out.
    std::string joined = "(function(){var r=[],b;";
    for (const auto& script : callbackScripts)
        joined += "try{b=" + script +
                  ";if(typeof b==='string'&&b)r.push(b)}catch(e){console.log('exception "
                  "nativeCallback : '+e)}";
    return joined + "return r})()";
}

TEST_F(TEVCommandDelegateImplTest, ResultsSentDuringAQueueRunAreEvaluatedAfterItInOrder) {
    auto& queue = *host().commandQueue();
    // Each command is an array of callback id, service, action and arguments.
    queue.enqueueCommandBatch(R"([["cb1","Recorder","echo",["first"]],)"
                              R"(["cb2","Recorder","echo",["second"]]])");
    // The test is about results of one run, so the whole batch runs in one turn.
    queue.setExecutionBudget(std::chrono::seconds(5));
    queue.executePending();
    EXPECT_EQ(recorder().ran.size(), 2u);
    EXPECT_TRUE(scripts().empty()) << "nothing is evaluated while the run goes on";
    ASSERT_TRUE(waitFor([&] { return !scripts().empty(); }));
    drainMainLoop();
    // Both results were waiting for the same turn, so they arrive as one script and not as two.
    EXPECT_EQ(scripts(), std::vector<std::string>{joinedScript(
                             {callbackScript("cb1", "first"), callbackScript("cb2", "second")})});
}

TEST_F(TEVCommandDelegateImplTest, CallbacksWaitingForTheSameTurnShareOneEvaluationInOrder) {
    // Ends the turn that making the host may have used, so that the next script counts as the
    // first of its turn.
    drainMainLoop();
    const auto send = [this](const std::string& callbackId) {
        delegate().sendPluginResult(
            TEVPluginResult::messageAsString(TEVCommandStatus_OK, callbackId), callbackId);
    };
    send("a");
    EXPECT_EQ(scripts(), std::vector<std::string>{callbackScript("a", "a")})
        << "the first script of a turn goes at once";
    // The script between "b" and "c" is no callback, so it splits the waiting ones into two
    // groups. Joining "b" with "c" would move one of them across it.
    send("b");
    delegate().evalJs("f()");
    send("c");
    send("d");
    // Joining the thread at once fixes the place of "e" after "d".
    std::thread([&] { send("e"); }).join();
    EXPECT_EQ(scripts().size(), 1u) << "the others wait for the end of the turn";

    drainMainLoop();
    const std::vector<std::string> expected = {
        callbackScript("a", "a"),
        callbackScript("b", "b"), // alone: the script after it is no callback and keeps its place
        "try{tevara.require('tevara/exec').nativeEvalAndFetch(function(){f()})}catch(e){console."
        "log('exception nativeEvalAndFetch : '+e);};",
        joinedScript(
            {callbackScript("c", "c"), callbackScript("d", "d"), callbackScript("e", "e")}),
    };
    EXPECT_EQ(scripts(), expected);

    send("next");
    EXPECT_EQ(scripts().size(), expected.size() + 1) << "a new turn starts at once again";
}

TEST_F(TEVCommandDelegateImplTest, CommandsQueuedByJoinedCallbacksRunInOrder) {
    // Each callback evaluated together hands back its own batch text; none may be lost.
    engine().responder = [](const std::string& script) -> std::optional<Platform::JsonValue> {
        // "cb1" is the first of its turn and is evaluated alone, so the joined script holds "cb2"
        // and "cb3". The responder answers it with two batch texts, one for each of them.
        if (script.starts_with("(function(){var r=[]"))
            return Platform::JsonValue::array({R"([[null,"Recorder","note",["from cb2"]]])",
                                               R"([[null,"Recorder","note",["from cb3"]]])"});
        return std::nullopt;
    };
    drainMainLoop();
    for (const char* callbackId : {"cb1", "cb2", "cb3"})
        delegate().sendPluginResult(TEVPluginResult::resultWithStatus(TEVCommandStatus_OK),
                                    callbackId);
    ASSERT_TRUE(waitFor([&] { return recorder().ran.size() == 2; }));
    // The recorder notes the action and its argument as JSON, hence the quotation marks inside the
    // text.
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"note:\"from cb2\"", "note:\"from cb3\""}));
}

TEST_F(TEVCommandDelegateImplTest, ResultsSentWhileAMessageIsHandledBecomeItsReplyInOrder) {
    drainMainLoop();
    const auto send = [this](const std::string& callbackId, bool keep = false) {
        auto result = TEVPluginResult::messageAsString(TEVCommandStatus_OK, "to " + callbackId);
        result.setKeepCallbackAsBool(keep);
        delegate().sendPluginResult(result, callbackId);
    };
    const auto deliveredAsScript = [](const std::string& entries) {
        return deliveredReplyScript(entries);
    };

    // From here until the outermost closeReply, results sent on the main thread go into the reply
    // text instead of a script.
    delegate().openReply();
    send("a", true);
    send("b");
    EXPECT_TRUE(scripts().empty()) << "collected, not evaluated";
    // An entry holds the callback id, the status, the message and the keep flag.
    EXPECT_EQ(delegate().closeReply().text, R"([["a",1,"to a",1],["b",1,"to b",0]])");
    EXPECT_EQ(delegate().closeReply().text, "") << "handed out once, and no window is open";

    // A script evaluated inside the window delivers what was collected before it first.
    delegate().openReply();
    send("c");
    // "c" was sent before this script, so it is delivered as a script of its own first and no
    // longer belongs to the reply. "d" comes later and is collected again.
    delegate().evalJs("f()", false);
    send("d");
    ASSERT_EQ(scripts().size(), 2u);
    EXPECT_EQ(scripts()[0], deliveredAsScript(R"([["c",1,"to c",0]])"));
    EXPECT_NE(scripts()[1].find("function(){f()}"), std::string::npos) << scripts()[1];
    // Nested windows add to the outermost one.
    delegate().openReply();
    send("e");
    // The inner close returns nothing and leaves the window open. The outer one then hands out
    // everything collected, including "d" from before the nesting.
    EXPECT_EQ(delegate().closeReply().text, "");
    EXPECT_EQ(delegate().closeReply().text, R"([["d",1,"to d",0],["e",1,"to e",0]])");

    // Results from another thread, and those behind a waiting script, keep the script path.
    scripts().clear();
    drainMainLoop();
    delegate().openReply();
    // "f" comes from another thread and so waits as a script. "g" is sent inside the window on the
    // main thread, but putting it into the reply would let it overtake "f", so it waits as well.
    std::thread([&] { send("f"); }).join();
    send("g");
    EXPECT_EQ(delegate().closeReply().text, "");
    drainMainLoop();
    EXPECT_EQ(scripts(), std::vector<std::string>{joinedScript(
                             {callbackScript("f", "to f"), callbackScript("g", "to g")})});
}

TEST_F(TEVCommandDelegateImplTest, LongTextsGoBesideTheReplyTextWellFormed) {
    drainMainLoop();
    const auto send = [this](const std::string& callbackId, std::string text, bool keep = false) {
        auto result = TEVPluginResult::messageAsString(TEVCommandStatus_OK, std::move(text));
        result.setKeepCallbackAsBool(keep);
        delegate().sendPluginResult(result, callbackId);
    };
    // Exactly the length at which a text counts as long. One byte less keeps it inside the reply
    // text, as "c" shows.
    const std::string longText(TEVCommandDelegateImpl::kLongReplyText, 'x');
    std::string badUTF8 = longText;
    // This byte can never occur in UTF-8. In the reply it is replaced by U+FFFD, the three bytes
    // EF BF BD, so that text grows by two bytes.
    badUTF8[10] = '\xFF';

    delegate().openReply();
    send("a", "short");
    send("b", longText, true);
    send("c", longText.substr(1)); // one byte short of long: it stays in the text
    send("d", badUTF8);
    const auto reply = delegate().closeReply();
    // A long text leaves null as its message and adds a fifth element, its place in reply.strings
    // counted from 1: "b" points to 1 and "d" to 2.
    EXPECT_EQ(reply.text, R"([["a",1,"short",0],["b",1,null,1,1],["c",1,")" + longText.substr(1) +
                              R"(",0],["d",1,null,0,2]])");
    EXPECT_EQ(reply.strings,
              (std::vector<std::string>{longText, longText.substr(0, 10) + "\xEF\xBF\xBD" +
                                                      longText.substr(11)}));
    EXPECT_TRUE(scripts().empty());

    // A script evaluated inside the window delivers them first, the texts as literals.
    delegate().openReply();
    send("e", longText);
    delegate().evalJs("f()", false);
    ASSERT_EQ(scripts().size(), 2u);
    EXPECT_EQ(scripts()[0], deliveredReplyScript(R"([["e",1,null,0,1]])", ",\"" + longText + "\""));
    // What went out with the script must not be handed out again, and that goes for the long texts
    // as well as the entries.
    const auto rest = delegate().closeReply();
    EXPECT_EQ(rest.text, "");
    EXPECT_TRUE(rest.strings.empty());
}

TEST_F(TEVCommandDelegateImplTest, APageThatReadsRepliesHearsHowManyWentBeforeLaterScripts) {
    const auto send = [this](const std::string& callbackId) {
        delegate().sendPluginResult(
            TEVPluginResult::messageAsString(TEVCommandStatus_OK, callbackId), callbackId);
    };
    // The script that tells the page how many replies were closed before the scripts that follow.
    const auto told = [](int count) {
        return "tevara.require('tevara/exec').nativeReplies(" + std::to_string(count) + ")";
    };
    // Only a page that accepts these forms reads replies, so only there are they counted.
    delegate().setPageAcceptsPrivateForms(true);
    drainMainLoop();
    delegate().openReply();
    EXPECT_EQ(delegate().closeReply().text, "") << "an empty reply counts too";
    delegate().openReply();
    send("a");
    EXPECT_EQ(delegate().closeReply().text, R"([["a",1,"a",0]])");
    // Sent outside a window, this is the first script after two replies, so the count of 2 has to
    // go out ahead of it. "c" follows with no reply in between and brings no further count.
    send("b");
    drainMainLoop();
    send("c");
    EXPECT_EQ(scripts(), (std::vector<std::string>{told(2), callbackScript("b", "b"),
                                                   callbackScript("c", "c")}))
        << "told once, before the first script after the replies";

    // A new page starts counting afresh; a page that posts values reads no replies.
    delegate().setPageAcceptsPrivateForms(false);
    scripts().clear();
    drainMainLoop();
    delegate().openReply();
    delegate().closeReply();
    send("d");
    EXPECT_EQ(scripts(), std::vector<std::string>{callbackScript("d", "d")});
}

TEST_F(TEVCommandDelegateImplTest, LargeArrayBuffersGoAsOneMessageToPagesThatDidNotAskForParts) {
    drainMainLoop();
    // One byte over the part size, so it would be split if the page accepted parts.
    Platform::Bytes large(TEVCommandDelegateImpl::kBinaryPartSize + 1, 7);
    const auto result = TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, large);
    delegate().sendPluginResult(result, "big");
    drainMainLoop();
    ASSERT_EQ(scripts().size(), 1u);
    EXPECT_EQ(scripts()[0], result.callbackScript("big"));
    // "BwcH" is the Base64 form of three bytes of value 7, which shows that the data itself is in
    // the message.
    EXPECT_NE(scripts()[0].find(R"({"TEVType":"ArrayBuffer","data":"BwcH)"), std::string::npos);
}

TEST_F(TEVCommandDelegateImplTest, LargeArrayBufferAnswersGoAheadInPartsThenTheCallback) {
    delegate().setPageAcceptsPrivateForms(true);
    drainMainLoop();
    const std::size_t part = TEVCommandDelegateImpl::kBinaryPartSize;
    // Two full parts and three bytes over, so the last part is a short one.
    Platform::Bytes large(2 * part + 3);
    // The bytes change with their position, so a lost or shifted byte shows when the parts are
    // joined again.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7);
    delegate().sendPluginResult(TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, large),
                                "big");
    // Exactly one part long, which still goes as an ordinary message. Sent second, it must also
    // not overtake the large one.
    const Platform::Bytes small(part, 1);
    delegate().sendPluginResult(TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, small),
                                "small");
    drainMainLoop();

    ASSERT_EQ(scripts().size(), 4u) << "three parts, then both callbacks in one evaluation";
    const std::string head = "tevara.require('tevara/exec').nativeBinaryPart('big',\"";
    Platform::Bytes joined;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& script = scripts()[i];
        ASSERT_TRUE(script.starts_with(head) && script.ends_with("\")")) << script.substr(0, 80);
        // Cuts off the head and the closing quotation mark and bracket, which are two characters,
        // and leaves the bare Base64 text.
        const auto bytes =
            Platform::Base64::decode(script.substr(head.size(), script.size() - head.size() - 2));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), i < 2 ? part : 3u);
        joined.insert(joined.end(), bytes->begin(), bytes->end());
    }
    EXPECT_EQ(joined, large);
    // The large answer's callback carries only a marker that its data came in parts, which is why
    // the parts must be evaluated before it.
    EXPECT_EQ(scripts()[3],
              joinedScript({TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK,
                                                                 {{"TEVType", "ArrayBufferParts"}})
                                .callbackScript("big"),
                            TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, small)
                                .callbackScript("small")}));
}

TEST_F(TEVCommandDelegateImplTest, ResultsOutsideARunAreEvaluatedAtOnce) {
    delegate().sendPluginResult(TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, 5), "cb");
    ASSERT_EQ(scripts().size(), 1u);
    // An error has the status 9, and the keep flag is 0 unless it is set.
    EXPECT_EQ(scripts()[0], "tevara.require('tevara/exec').nativeCallback('cb',9,5,0, 1)");
}

TEST_F(TEVCommandDelegateImplTest, CommandsThePageReturnsFromAnEvaluationRun) {
    // A single evaluation hands back one batch text, not an array of them as a joined script does.
    // Any other script gets no commands back.
    engine().responder = [](const std::string& script) -> std::optional<Platform::JsonValue> {
        if (script.find("nativeCallback('cb1'") != std::string::npos)
            return R"([[null,"Recorder","note",["queued in callback"]]])";
        return std::nullopt;
    };
    delegate().sendPluginResult(TEVPluginResult::resultWithStatus(TEVCommandStatus_OK), "cb1");
    ASSERT_TRUE(waitFor([&] { return !recorder().ran.empty(); }));
    EXPECT_EQ(recorder().ran, std::vector<std::string>{"note:\"queued in callback\""});
}

TEST_F(TEVCommandDelegateImplTest, EvalJsWrapsTheScriptAndSchedulesAsAsked) {
    const std::string wrapped =
        "try{tevara.require('tevara/exec').nativeEvalAndFetch(function(){f()})}catch(e){console."
        "log('exception nativeEvalAndFetch : '+e);};";
    // With false the script is evaluated within the call. The wrapper catches what it throws and
    // logs it in the page's console.
    delegate().evalJs("f()", false);
    EXPECT_EQ(scripts(), std::vector<std::string>{wrapped});

    // From another thread the script waits for the main loop.
    std::thread([&] { delegate().evalJs("f()"); }).join();
    EXPECT_EQ(scripts().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return scripts().size() == 2; }));
    EXPECT_EQ(scripts()[1], wrapped);
}

TEST_F(TEVCommandDelegateImplTest, FlushWithDelayedJsDefersEveryScript) {
    auto& queue = *host().commandQueue();
    queue.enqueueCommandBatch(R"([["cb","Recorder","echo",[1]]])");
    // The command itself runs during the flush, and only the script with its result is put off.
    delegate().flushCommandQueueWithDelayedJs();
    EXPECT_EQ(recorder().ran.size(), 1u);
    EXPECT_TRUE(scripts().empty());
    // Delaying ends with the flush, but a later result never overtakes a delayed one.
    delegate().sendPluginResult(TEVPluginResult::messageAsInt(TEVCommandStatus_OK, 2), "cb2");
    EXPECT_TRUE(scripts().empty());
    ASSERT_TRUE(waitFor([&] { return !scripts().empty(); }));
    drainMainLoop();
    // The delayed result and the later one end up in the same turn and are joined in the order
    // they were sent.
    EXPECT_EQ(scripts(),
              std::vector<std::string>{joinedScript(
                  {TEVPluginResult::messageAsInt(TEVCommandStatus_OK, 1).callbackScript("cb"),
                   TEVPluginResult::messageAsInt(TEVCommandStatus_OK, 2).callbackScript("cb2")})});
}

TEST_F(TEVCommandDelegateImplTest, FindsResourcesUnderTheWebContentFolder) {
    package.write("www/a/b/c.html", "c");
    struct Case {
        std::string path;
        std::optional<std::filesystem::path> expected;
    };
    // Paths are taken relative to the www folder and must name a file there. Subfolders are not
    // searched, so "c.html" alone is not found, and a path that climbs out of the folder gives
    // nothing.
    const std::vector<Case> cases = {
        {"a/b/c.html", package.root() / "www/a/b/c.html"},
        {"index.html", package.root() / "www/index.html"},
        {"missing.html", std::nullopt},
        {"c.html", std::nullopt},
        {"../config.xml", std::nullopt},
        {"index.html?x=1", std::nullopt}, // taken literally
    };
    for (const auto& testCase : cases) {
        const auto found = delegate().pathForResource(testCase.path);
        // Turned into a filesystem path so that paths are compared and not their spelling as text.
        EXPECT_EQ(found ? std::optional(std::filesystem::path(*found)) : std::nullopt,
                  testCase.expected)
            << testCase.path;
    }
}

TEST_F(TEVCommandDelegateImplTest, KeepsSettingsAndTheUrlTransformerForPlugins) {
    EXPECT_EQ(delegate().settings(), host().settings());
    // No transformer is set at first, so a caller has to test it before use.
    EXPECT_FALSE(delegate().urlTransformer());
    delegate().setUrlTransformer([](const Platform::URL& url) { return url; });
    EXPECT_TRUE(delegate().urlTransformer());
}

TEST_F(TEVCommandDelegateImplTest, RunsWorkInTheBackground) {
    // Both flags are written on the worker thread and read on the main one, so they are atomic.
    // "done" is set last, so once it is seen the other flag is final too.
    std::atomic<bool> ranOffMain{false};
    std::atomic<bool> done{false};
    delegate().runInBackground([&] {
        ranOffMain = !Platform::MainLoop::isMainThread();
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_TRUE(ranOffMain);
}

} // namespace
