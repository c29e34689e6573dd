#include "HostFixture.hpp"
#include "Platform/MainLoop.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"

#include <gtest/gtest.h>

namespace {

class TEVCommandQueueTest : public HostFixture {
protected:
    void SetUp() override { makeHost(); }

    TEVCommandQueue& queue() { return *host().commandQueue(); }

    static std::string command(std::string_view action, std::string_view argument,
                               std::string_view callbackId = "null") {
        return "[" + std::string(callbackId) + ",\"Recorder\",\"" + std::string(action) + "\",[" +
               std::string(argument) + "]]";
    }
    static std::string batch(std::initializer_list<std::string> commands) {
        std::string text = "[";
        for (const auto& command : commands)
            text += (text.size() > 1 ? "," : "") + command;
        return text + "]";
    }
};

TEST_F(TEVCommandQueueTest, RunsTheCommandsOfABatchInOrder) {
    queue().enqueueCommandBatch(
        batch({command("note", "1"), command("note", "2"), command("note", "3")}));
    queue().executePending();
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"note:1", "note:2", "note:3"}));
    EXPECT_FALSE(queue().currentlyExecuting());
}

TEST_F(TEVCommandQueueTest, YieldsToTheMainLoopOnceTheBudgetIsSpentAndKeepsTheOrder) {
    queue().enqueueCommandBatch(
        batch({command("spin", "30"), command("note", "2"), command("note", "3")}));
    queue().executePending();
    EXPECT_EQ(recorder().ran, std::vector<std::string>{"spin:30"});
    ASSERT_TRUE(waitFor([&] { return recorder().ran.size() == 3; }));
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"spin:30", "note:2", "note:3"}));
}

TEST_F(TEVCommandQueueTest, DoesNotYieldWhenNothingElseWaits) {
    queue().enqueueCommandBatch(batch({command("spin", "30")}));
    queue().enqueueCommandBatch(batch({command("note", "2")}));
    queue().executePending();
    // The second batch waits after the slow command; a lone slow command ends the run normally.
    EXPECT_EQ(recorder().ran, std::vector<std::string>{"spin:30"});
    ASSERT_TRUE(waitFor([&] { return recorder().ran.size() == 2; }));
}

TEST_F(TEVCommandQueueTest, WarnsAboutSlowActionsOnly) {
    queue().enqueueCommandBatch(batch({command("spin", "25"), command("note", "0")}));
    queue().executePending();
    waitFor([&] { return recorder().ran.size() == 2; });
    size_t warnings = 0;
    for (const auto& line : log.lines())
        if (line.starts_with("THREAD WARNING: ['Recorder'] took '") &&
            line.ends_with("' ms. Plugin should use a background thread."))
            ++warnings;
    EXPECT_EQ(warnings, 1u);
}

TEST_F(TEVCommandQueueTest, ExecutePendingInsideAnActionReturnsAndTheOuterRunGoesOn) {
    queue().enqueueCommandBatch(batch({command("reenter", "1"), command("note", "2")}));
    queue().executePending();
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"reenter:1", "note:2"}));
}

TEST_F(TEVCommandQueueTest, ASmallBatchWaitsForALargerOneBeforeIt) {
    std::string largeBatch = "[";
    for (int i = 0; largeBatch.size() < 5000; ++i)
        largeBatch += (i ? "," : "") + command("note", std::to_string(i));
    largeBatch += "]";
    ASSERT_GE(largeBatch.size(), TEVCommandQueue::kBackgroundDecodeThreshold);

    queue().enqueueCommandBatch(largeBatch);
    queue().enqueueCommandBatch(batch({command("note", "\"small\"")}));
    queue().executePending();
    ASSERT_TRUE(waitFor(
        [&] { return !recorder().ran.empty() && recorder().ran.back() == "note:\"small\""; }));
    EXPECT_EQ(recorder().ran.front(), "note:0");
    EXPECT_EQ(recorder().ran[recorder().ran.size() - 2].substr(0, 5), "note:");
}

TEST_F(TEVCommandQueueTest, FailedCommandsAreLoggedAndTheQueueGoesOn) {
    struct Case {
        std::string commandArray;
        std::string expectedLine;
    };
    const std::vector<Case> cases = {
        {R"([null,"Nowhere","note",[]])",
         "ERROR: Plugin 'Nowhere' not found, or is not a TEVPlugin. Check your plugin mapping in "
         "config.xml."},
        {R"([null,"Recorder","missing",[]])",
         "ERROR: Method 'missing:' not defined in Plugin 'Recorder'"},
    };
    for (const auto& testCase : cases) {
        log.clear();
        recorder().ran.clear();
        queue().enqueueCommandBatch("[" + testCase.commandArray + "," + command("note", "1") + "]");
        queue().executePending();
        EXPECT_TRUE(log.contains(testCase.expectedLine)) << testCase.commandArray;
        bool failedLine = false;
        for (const auto& line : log.lines())
            failedLine |=
                line.find("] FAILED pluginJSON = " + testCase.commandArray) != std::string::npos;
        EXPECT_TRUE(failedLine) << testCase.commandArray;
        EXPECT_EQ(recorder().ran, std::vector<std::string>{"note:1"}) << testCase.commandArray;
    }
}

TEST_F(TEVCommandQueueTest, ExecuteRefusesACommandWithoutServiceOrAction) {
    for (const auto& [service, action] : {std::pair{"", "note"}, std::pair{"Recorder", ""}}) {
        log.clear();
        EXPECT_FALSE(queue().execute(
            TEVInvokedUrlCommand(Platform::JsonValue::array(), "cb", service, action)));
        EXPECT_TRUE(log.contains("ERROR: Classname and/or methodName not found for command."));
    }
    EXPECT_TRUE(recorder().ran.empty());
}

TEST_F(TEVCommandQueueTest, MalformedBatchesAndCommandsAreDroppedWithoutRunning) {
    const std::vector<std::string> inputs = {
        "{}",                               // not a list
        "[]",                               // an empty list
        "not json",                         // not JSON at all
        R"([[null,"Recorder"]])",           // too few elements
        R"([[null,"Recorder","note",{}]])", // arguments not a list
        R"([[7,"Recorder","note",[]]])",    // callback id not a string
        R"([[null,"Recorder","note",[{"TEVType":"ArrayBuffer","data":"%%%"}]]])", // bad Base64
        R"(["not a command"])",
    };
    for (const auto& input : inputs) {
        queue().enqueueCommandBatch(input);
        queue().executePending();
        EXPECT_TRUE(recorder().ran.empty()) << input;
    }
    // The queue is not stuck behind them.
    queue().enqueueCommandBatch(batch({command("note", "1")}));
    queue().executePending();
    EXPECT_EQ(recorder().ran, std::vector<std::string>{"note:1"});
}

TEST_F(TEVCommandQueueTest, TheLoggedCommandIsCutAt1024Characters) {
    const std::string longArgument = "\"" + std::string(3000, 'x') + "\"";
    queue().enqueueCommandBatch(batch({R"([null,"Recorder","missing",[)" + longArgument + "]]"}));
    queue().executePending();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& line : log.lines())
            if (line.find("FAILED pluginJSON = ") != std::string::npos)
                return true;
        return false;
    }));
    for (const auto& line : log.lines()) {
        const auto at = line.find("FAILED pluginJSON = ");
        if (at == std::string::npos)
            continue;
        const std::string quoted = line.substr(at + std::string("FAILED pluginJSON = ").size());
        EXPECT_EQ(quoted.size(), 1024u + std::string("[...]").size());
        EXPECT_TRUE(quoted.ends_with("[...]"));
    }
}

TEST_F(TEVCommandQueueTest, HostileInputIsBoundedAndTheMainLoopKeepsTurning) {
    // Nested 100,000 levels deep.
    queue().enqueueCommandBatch(std::string(100'000, '[') + std::string(100'000, ']'));
    // A one-megabyte service name.
    queue().enqueueCommandBatch("[[null,\"" + std::string(1 << 20, 'S') + "\",\"note\",[]]]");
    // Fifty thousand commands in one batch.
    std::string many = "[";
    for (int i = 0; i < 50'000; ++i)
        many += (i ? "," : "") + command("note", std::to_string(i));
    many += "]";
    queue().enqueueCommandBatch(many);

    RecordingPlugin& plugin = recorder();
    auto turns = std::make_shared<int>(0);
    std::function<void()> countTurns = [&plugin, turns, &countTurns] {
        ++*turns;
        if (plugin.ran.size() < 50'000)
            Platform::MainLoop::post(countTurns);
    };
    Platform::MainLoop::post(countTurns);
    queue().executePending();
    ASSERT_TRUE(Platform::MainLoop::runUntil([&] { return plugin.ran.size() == 50'000; },
                                             std::chrono::seconds(60)));
    drainMainLoop();
    EXPECT_EQ(recorder().ran.back(), "note:49999");
    // Other main-loop work ran between the queue's runs.
    EXPECT_GT(*turns, 1);
    for (const auto& line : log.lines())
        EXPECT_LT(line.size(), 4096u) << "a log line quoted hostile input whole";
}

TEST_F(TEVCommandQueueTest, RunsReachNoPluginAfterDispose) {
    queue().dispose();
    queue().enqueueCommandBatch(batch({command("note", "1")}));
    queue().executePending();
    EXPECT_TRUE(recorder().ran.empty());
}

} // namespace
