/*
 * Sets up a package and the class registry first, and creates the host only when a test asks for
 * it, so that the test can still change the configuration.
 */
#include "HostFixture.hpp"

#include "Platform/MainLoop.hpp"
#include "TEVClassRegistry.hpp"

HostFixture::HostFixture() {
    auto& registry = TEVClassRegistry::shared();
    registry.addEngine<FakeWebViewEngine>("TEVWebViewEngine");
    registry.addPlugin<RecordingPlugin>("RecordingPlugin");
    package.write("www/index.html", "<html><body>start</body></html>");
    writeConfig();
}

HostFixture::~HostFixture() {
    // The host goes first, and tasks left by it or its destruction then run while the package and
    // the log capture, which are members, still exist.
    host_.reset();
    drainMainLoop();
}

void HostFixture::writeConfig(std::string_view extraElements) {
    package.write(
        "config.xml",
        TemporaryAppPackage::configXml(
            R"(<feature name="Recorder"><param name="ios-package" value="RecordingPlugin"/></feature>)" +
            std::string(extraElements)));
}

TEVViewController& HostFixture::makeHost() {
    package.install();
    host_ = std::make_unique<TEVViewController>();
    host_->view();
    return *host_;
}

FakeWebViewEngine& HostFixture::engine() {
    // The cast also accepts engines derived from the fake one, such as RefusingWebViewEngine.
    auto* fake = dynamic_cast<FakeWebViewEngine*>(host_->webViewEngine());
    EXPECT_NE(fake, nullptr);
    return *fake;
}

RecordingPlugin& HostFixture::recorder() {
    auto plugin = std::dynamic_pointer_cast<RecordingPlugin>(host_->getCommandInstance("Recorder"));
    EXPECT_NE(plugin, nullptr);
    return *plugin;
}

bool HostFixture::waitFor(const std::function<bool()>& done) {
    return Platform::MainLoop::runUntil(done, std::chrono::seconds(5));
}

void HostFixture::drainMainLoop() {
    bool drained = false;
    // The marker task is queued behind the tasks already posted, so once it has run they have too.
    // Tasks that those post in turn may still be waiting.
    Platform::MainLoop::post([&drained] { drained = true; });
    waitFor([&drained] { return drained; });
}
