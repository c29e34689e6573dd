#pragma once

#include "FakeWebViewEngine.hpp"
#include "LogCapture.hpp"
#include "RecordingPlugin.hpp"
#include "TEVViewController.hpp"
#include "TemporaryAppPackage.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A host on the real main loop, with the fake engine as its default engine and the recording
// plugin configured under the service "Recorder". Tests adjust the package before makeHost().
class HostFixture : public ::testing::Test {
protected:
    HostFixture();
    ~HostFixture() override;

    // Writes config.xml with the Recorder feature plus the given elements.
    void writeConfig(std::string_view extraElements = {});
    // Installs the package, creates a host and loads its view.
    TEVViewController& makeHost();

    TEVViewController& host() { return *host_; }
    FakeWebViewEngine& engine();
    RecordingPlugin& recorder();

    // Turns the main loop until `done` holds (or five seconds pass).
    static bool waitFor(const std::function<bool()>& done);
    // Turns the main loop until every task posted so far has run.
    static void drainMainLoop();

    TemporaryAppPackage package;
    LogCapture log;
    std::unique_ptr<TEVViewController> host_;
};
