/*
 * Feeds batches of commands, written as JSON text, to the host's command queue and checks what
 * ran, in which order, and what reached the log or the page. A batch goes in through
 * enqueueCommandBatch, executePending starts the run, and the recorder's ran list holds entries
 * such as "note:1", action and argument. Work cut off by the time budget or decoded in the
 * background finishes on later turns of the main loop, so such tests poll with waitFor. The
 * fixture sets a generous budget, which tests of slicing must replace before they enqueue.
 */
#include "HostFixture.hpp"
#include "Platform/MainLoop.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"

#include <algorithm>
#include <glib.h>
#include <gtest/gtest.h>

namespace {

class TEVCommandQueueTest : public HostFixture {
protected:
    // Most tests here are about order and answers, not slicing: a loaded machine must not cut
    // their batches. The tests of slicing ask for the real budget.
    void SetUp() override {
        // Has to come before the budget is set, because queue() dereferences the command queue of
        // the host made here.
        makeHost();
        queue().setExecutionBudget(std::chrono::seconds(5));
    }
    void useTheRealBudget() { queue().setExecutionBudget(TEVCommandQueue::kExecutionBudget); }

    TEVCommandQueue& queue() { return *host().commandQueue(); }

    // Pastes callbackId and argument in as raw JSON, so a string needs its own quotes:
    // command("note", "\"b\"") gives [null,"Recorder","note",["b"]]. The default null stands for a
    // command that wants no answer.
    static std::string command(std::string_view action, std::string_view argument,
                               std::string_view callbackId = "null") {
        return "[" + std::string(callbackId) + ",\"Recorder\",\"" + std::string(action) + "\",[" +
               std::string(argument) + "]]";
    }
    static std::string batch(std::initializer_list<std::string> commands) {
        std::string text = "[";
        // A size above 1 means something already follows the opening bracket, so the comma goes
        // between commands and not before the first.
        for (const auto& command : commands)
            text += (text.size() > 1 ? "," : "") + command;
        return text + "]";
    }
};

TEST_F(TEVCommandQueueTest, RunsTheCommandsOfABatchInOrder) {
    queue().enqueueCommandBatch(
        batch({command("note", "1"), command("note", "2"), command("note", "3")}));
    // With the five-second budget this one call runs the whole batch, so the order can be checked
    // without waiting.
    queue().executePending();
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"note:1", "note:2", "note:3"}));
    EXPECT_FALSE(queue().currentlyExecuting());
}

TEST_F(TEVCommandQueueTest, YieldsToTheMainLoopOnceTheBudgetIsSpentAndKeepsTheOrder) {
    useTheRealBudget();
    queue().enqueueCommandBatch(
        batch({command("spin", "30"), command("note", "2"), command("note", "3")}));
    queue().executePending();
    // The budget does not interrupt a running command: the slow one finishes, and the run stops
    // before the next one starts.
    EXPECT_EQ(recorder().ran, std::vector<std::string>{"spin:30"});
    // No second executePending call is made; the queue itself must have arranged for the main loop
    // to carry on with the rest.
    ASSERT_TRUE(waitFor([&] { return recorder().ran.size() == 3; }));
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"spin:30", "note:2", "note:3"}));
}

TEST_F(TEVCommandQueueTest, DoesNotYieldWhenNothingElseWaits) {
    useTheRealBudget();
    queue().enqueueCommandBatch(batch({command("spin", "30")}));
    // A batch of its own, so the budget is seen to hold across batches and not just between the
    // commands of one.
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
    // The measured time differs from run to run, so a line is matched by its start and its end,
    // with the milliseconds in between left open.
    for (const auto& line : log.lines())
        if (line.starts_with("THREAD WARNING: ['Recorder'] took '") &&
            line.ends_with("' ms. Plugin should use a background thread."))
            ++warnings;
    // Two commands ran, and exactly one warning means the quick one drew none.
    EXPECT_EQ(warnings, 1u);
}

TEST_F(TEVCommandQueueTest, ExecutePendingInsideAnActionReturnsAndTheOuterRunGoesOn) {
    queue().enqueueCommandBatch(batch({command("reenter", "1"), command("note", "2")}));
    queue().executePending();
    // Comparing the whole list shows that note:2 was neither lost nor run twice by the nested
    // call.
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"reenter:1", "note:2"}));
}

TEST_F(TEVCommandQueueTest, ASmallBatchWaitsForALargerOneBeforeIt) {
    std::string largeBatch = "[";
    // Adds numbered notes until the text reaches 5000 characters, which keeps the commands valid
    // whatever their number.
    for (int i = 0; largeBatch.size() < 5000; ++i)
        largeBatch += (i ? "," : "") + command("note", std::to_string(i));
    largeBatch += "]";
    // Guards the premise of the test: below this threshold the batch would not be a large one, and
    // the order would prove nothing.
    ASSERT_GE(largeBatch.size(), TEVCommandQueue::kBackgroundDecodeThreshold);

    queue().enqueueCommandBatch(largeBatch);
    queue().enqueueCommandBatch(batch({command("note", "\"small\"")}));
    queue().executePending();
    // The small batch is enqueued last, so once its note is the newest entry the large one must be
    // through as well.
    ASSERT_TRUE(waitFor(
        [&] { return !recorder().ran.empty() && recorder().ran.back() == "note:\"small\""; }));
    // Had the small batch overtaken the large one, its own note would stand here.
    EXPECT_EQ(recorder().ran.front(), "note:0");
    EXPECT_EQ(recorder().ran[recorder().ran.size() - 2].substr(0, 5), "note:");
}

TEST_F(TEVCommandQueueTest, FailedCommandsAreLoggedAndTheQueueGoesOn) {
    struct Case {
        std::string commandArray;
        std::string expectedLine;
    };
    // The array text is both sent and searched for in the log, so its spacing and quotes must
    // match what the queue writes out.
    const std::vector<Case> cases = {
        {R"([null,"Nowhere","note",[]])",
         "ERROR: Plugin 'Nowhere' not found, or is not a TEVPlugin. Check your plugin mapping in "
         "config.xml."},
        {R"([null,"Recorder","missing",[]])",
         "ERROR: Method 'missing:' not defined in Plugin 'Recorder'"},
    };
    for (const auto& testCase : cases) {
        // Both records are emptied so that a case cannot pass on output left by the one before it.
        log.clear();
        recorder().ran.clear();
        // A valid command follows the failing one in the same batch, which shows that a failure
        // does not end the batch.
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
    // One of the two names is empty in each round, so either gap alone must be enough for a
    // refusal.
    for (const auto& [service, action] : {std::pair{"", "note"}, std::pair{"Recorder", ""}}) {
        log.clear();
        // Calls execute directly with a built command, past the decoding of batches, to check its
        // own return value.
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
    // The same queue takes all the inputs in turn, so anything one of them left behind would show
    // up in a later round.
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
    // With its quotes the argument is 3002 characters long, so the command's text is far over the
    // limit of 1024.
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
        // Takes everything after the marker to the end of the line, so the size below counts the
        // quoted command and its ending, nothing else.
        const std::string quoted = line.substr(at + std::string("FAILED pluginJSON = ").size());
        // The ending is added after the cut and not counted within it: 1024 + 5 = 1029 characters.
        EXPECT_EQ(quoted.size(), 1024u + std::string("[...]").size());
        EXPECT_TRUE(quoted.ends_with("[...]"));
    }
}

TEST_F(TEVCommandQueueTest, HostileInputIsBoundedAndTheMainLoopKeepsTurning) {
    useTheRealBudget();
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
    // Posts itself again on each turn until all the notes have run, so the count shows how often
    // the main loop reached other work. The posted copies refer to the local countTurns and
    // plugin, which must still exist when they run.
    std::function<void()> countTurns = [&plugin, turns, &countTurns] {
        ++*turns;
        if (plugin.ran.size() < 50'000)
            Platform::MainLoop::post(countTurns);
    };
    Platform::MainLoop::post(countTurns);
    queue().executePending();
    // Exactly 50,000 entries also means that the two inputs before the big batch ran nothing on
    // the recorder.
    ASSERT_TRUE(Platform::MainLoop::runUntil([&] { return plugin.ran.size() == 50'000; },
                                             std::chrono::seconds(60)));
    // Lets a copy of countTurns that is still posted run before the locals it refers to go away.
    drainMainLoop();
    EXPECT_EQ(recorder().ran.back(), "note:49999");
    // Other main-loop work ran between the queue's runs.
    EXPECT_GT(*turns, 1);
    // The service name alone has 1,048,576 characters, so a line that quoted it whole would fail
    // by a wide margin.
    for (const auto& line : log.lines())
        EXPECT_LT(line.size(), 4096u) << "a log line quoted hostile input whole";
}

TEST_F(TEVCommandQueueTest, CommandsRunAtOnceWaitBehindCommandsTheQueueStillHolds) {
    useTheRealBudget();
    // executeNow gets a parsed list of commands, so the single array is wrapped in brackets first.
    // The answers are ignored, as ran shows what matters here.
    const auto runNow = [&](std::string_view commandArray) {
        queue().executeNow(Platform::JsonValue::parse("[" + std::string(commandArray) + "]"),
                           [](const Platform::JsonValue&) {});
    };
    // Nothing waits: it runs before the call returns.
    runNow(command("note", "\"now\""));
    EXPECT_EQ(recorder().ran, std::vector<std::string>{"note:\"now\""});

    // A batch cut by the budget, and a large one still being decoded: what comes later waits.
    std::string large = "[" + command("spin", "20");
    for (int i = 0; large.size() < 5000; ++i)
        large += "," + command("note", std::to_string(i));
    large += "]";
    for (const auto& [label, waiting] :
         {std::pair{"cut by the budget", batch({command("spin", "20"), command("note", "\"b\"")})},
          std::pair{"being decoded", large}}) {
        recorder().ran.clear();
        queue().enqueueCommandBatch(waiting);
        queue().executePending();
        // The queue still holds work at this point, so running the command before the call returns
        // would put it ahead of older ones.
        runNow(command("note", "\"posted later\""));
        ASSERT_TRUE(waitFor([&] {
            return !recorder().ran.empty() && recorder().ran.back() == "note:\"posted later\"";
        })) << label;
        EXPECT_EQ(recorder().ran.front(), "spin:20") << label;
        // One entry exactly: the command must not run at once and then again from the queue.
        EXPECT_EQ(std::count(recorder().ran.begin(), recorder().ran.end(), "note:\"posted later\""),
                  1)
            << label;
    }
}

TEST_F(TEVCommandQueueTest, AnActionThatThrowsIsAnsweredWithAnErrorAndTheBatchGoesOn) {
    // Failing and working commands alternate, with and without a callback id, so one batch covers
    // an error that is answered and one that nobody waits for.
    queue().enqueueCommandBatch(
        batch({command("fault", "\"disk gone\"", "\"cb1\""), command("note", "2"),
               command("fault", "\"no answer wanted\""), command("echo", "3", "\"cb2\"")}));
    queue().executePending();
    std::string delivered;
    // Joins the scripts afresh on each poll, since answers may come in one script or several. The
    // answer to cb2 belongs to the last command, which makes it the one to wait for.
    ASSERT_TRUE(waitFor([&] {
        delivered.clear();
        for (const auto& script : engine().evaluatedScripts)
            delivered += script;
        return delivered.find("nativeCallback('cb2'") != std::string::npos;
    })) << delivered;
    EXPECT_EQ(recorder().ran, (std::vector<std::string>{"fault:\"disk gone\"", "note:2",
                                                        "fault:\"no answer wanted\"", "echo:3"}));
    EXPECT_TRUE(log.contains("ERROR: Recorder.fault failed: disk gone"));
    // The second fault has no callback id, so its error must be logged without an attempt to send
    // an answer.
    EXPECT_FALSE(log.contains("Invalid callback id received by sendPluginResult"));
    const auto error =
        delivered.find("nativeCallback('cb1',9,\"Recorder.fault failed: disk gone\",0, 1)");
    EXPECT_NE(error, std::string::npos) << delivered;
    // Positions in the joined text follow the order of delivery, so the error for cb1 must come
    // before the answer to cb2.
    EXPECT_GT(delivered.find("nativeCallback('cb2',1,3,0, 1)"), error) << delivered;
}

TEST_F(TEVCommandQueueTest, BackgroundWorkThatThrowsAnswersTheCommandThatHandedItOver) {
    queue().enqueueCommandBatch(
        batch({command("faultInBackground", "\"out of memory\"", "\"cb1\"")}));
    queue().executePending();
    // The work may still be going on when executePending returns, so the answer has to be waited
    // for.
    ASSERT_TRUE(waitFor([&] { return !engine().evaluatedScripts.empty(); }));
    EXPECT_EQ(engine().evaluatedScripts.front(),
              "tevara.require('tevara/exec').nativeCallback('cb1',9,\"Recorder.faultInBackground "
              "failed: out of memory\",0, 1)");
    // The log says that the failure happened in the background; the message sent to the page
    // leaves that out.
    EXPECT_TRUE(
        log.contains("ERROR: Recorder.faultInBackground in the background failed: out of memory"));
}

TEST_F(TEVCommandQueueTest, ARunCutByTheBudgetLetsTheWindowRedrawBetweenSlices) {
    useTheRealBudget();
    // A frame clock's redraw: a source at GTK's redraw priority, due again after each frame.
    struct Frames {
        std::vector<std::string>* ran;
        std::vector<size_t> drawnAfter; // commands run when each frame was drawn
    } frames{&recorder().ran, {}};
    // GLib serves lower numbers first, and this comes to 120. If the queue went on at a more
    // urgent priority without a pause, this source would not get its turn until the run was over.
    const guint redraw = g_timeout_add_full(
        G_PRIORITY_HIGH_IDLE + 20, 1,
        [](gpointer data) -> gboolean {
            auto* seen = static_cast<Frames*>(data);
            seen->drawnAfter.push_back(seen->ran->size());
            return G_SOURCE_CONTINUE;
        },
        &frames, nullptr);
    // Six commands of 5 add up to 30, the amount that overruns the real budget in the tests above,
    // while leaving several places to stop.
    std::vector<std::string> commands;
    for (int i = 0; i < 6; ++i)
        commands.push_back(command("spin", "5"));
    // Joined by hand because batch() takes an initializer list, not a vector.
    std::string text = "[";
    for (const auto& each : commands)
        text += (text.size() > 1 ? "," : "") + each;
    queue().enqueueCommandBatch(text + "]");
    queue().executePending();
    ASSERT_TRUE(waitFor([&] { return recorder().ran.size() == 6; }));
    // The source holds a pointer to the local frames, so it must be gone before the test returns.
    g_source_remove(redraw);
    // Frames drawn while the run was part way through: between its slices.
    EXPECT_TRUE(std::any_of(frames.drawnAfter.begin(), frames.drawnAfter.end(), [](size_t ran) {
        return ran > 0 && ran < 6;
    })) << "no frame was drawn between the slices";
}

TEST_F(TEVCommandQueueTest, RunsReachNoPluginAfterDispose) {
    // Disposing comes first, so both later calls meet a queue that is already shut down and must
    // do nothing.
    queue().dispose();
    queue().enqueueCommandBatch(batch({command("note", "1")}));
    queue().executePending();
    EXPECT_TRUE(recorder().ran.empty());
}

} // namespace
