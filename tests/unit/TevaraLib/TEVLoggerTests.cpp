/*
 * Runs the logLevel action of the Console feature through a real host's command queue and compares
 * the captured log lines.
 */
#include "HostFixture.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"

#include <gtest/gtest.h>

namespace {

class LoggerTest : public HostFixture {
protected:
    LoggerTest() {
        // The config is written first so that the host is made with Console mapped to TEVLogger.
        writeConfig(
            R"(<feature name="Console"><param name="ios-package" value="TEVLogger"/></feature>)");
        makeHost();
    }
    void logLevel(Platform::JsonValue arguments) {
        EXPECT_TRUE(host().commandQueue()->execute(
            TEVInvokedUrlCommand(std::move(arguments), "Console1", "Console", "logLevel")));
    }
};

TEST_F(LoggerTest, WritesTheLevelBeforeTheMessageExceptForLOG) {
    using Platform::JsonValue;
    // Only the exact word LOG drops the prefix; lower-case log keeps it. Percent signs come out
    // unchanged, and a missing message is written as null.
    const std::vector<std::pair<JsonValue, std::string>> cases = {
        {JsonValue::array({"WARN", "x"}), "WARN: x"},
        {JsonValue::array({"LOG", "x"}), "x"},
        {JsonValue::array({"log", "x"}), "log: x"},
        {JsonValue::array({"ERROR", "50%s %d done"}), "ERROR: 50%s %d done"},
        {JsonValue::array({"LOG", ""}), ""},
        {JsonValue::array({"INFO", 3}), "INFO: 3"},
        {JsonValue::array({"LOG", {{"a", 1}}}), "{\"a\":1}"},
        {JsonValue::array({"LOG"}), "null"},
    };
    for (const auto& [arguments, expected] : cases) {
        log.clear();
        logLevel(arguments);
        EXPECT_EQ(log.lines(), std::vector<std::string>{expected}) << arguments.dump();
    }
}

TEST_F(LoggerTest, SendsNoResult) {
    // Scripts from starting the host are dropped first. The loop is then drained, so that a result
    // sent later would also show.
    engine().evaluatedScripts.clear();
    logLevel(Platform::JsonValue::array({"LOG", "x"}));
    drainMainLoop();
    EXPECT_TRUE(engine().evaluatedScripts.empty());
}

} // namespace
