/*
 * Checks how TEVWebViewUIDelegate answers a page's script dialogs and its requests for new
 * windows, using fakes in place of real views and a real user. A dialog goes through
 * runScriptDialog to the current DialogPresenter, and its answer arrives later on the main loop,
 * so the tests drain that loop before reading results. A window request ends in one of three ways:
 * ignored, loaded in the opener, or given a new view stacked in the container. The current
 * presenter is shared by the whole process, so the fixture clears it after each test.
 */
#include "FakeWebView.hpp"
#include "Platform/DialogPresenter.hpp"
#include "Platform/MainLoop.hpp"
#include "ScriptedDialogPresenter.hpp"
#include "TEVWebViewUIDelegate.hpp"
#include "TemporaryAppPackage.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Platform::ScriptDialogKind;

// Runs every task posted so far, as the user's answers and deferred clean-ups are.
void drainMainLoop() {
    // The flag is set by a task queued behind the earlier ones, so seeing it true means those have
    // had their turn. Tasks that they post in turn land behind this one and need another drain.
    bool drained = false;
    Platform::MainLoop::post([&drained] { drained = true; });
    // The time limit turns a stuck loop into a failure instead of a hang. A failed ASSERT returns
    // from this helper only; the calling test carries on.
    ASSERT_TRUE(
        Platform::MainLoop::runUntil([&drained] { return drained; }, std::chrono::seconds(5)));
}

// Stands in for the page's side of a dialog. Answers are appended rather than overwritten, so a
// dialog completed twice shows up as two entries.
class RecordingScriptDialog : public Platform::ScriptDialog {
public:
    struct Answer {
        bool confirmed;
        // No value and an empty string are different results: a cancelled prompt gives nullopt,
        // while a prompt confirmed with an empty field gives "".
        std::optional<std::string> text;
    };

    RecordingScriptDialog(ScriptDialogKind kind, std::string message, std::string defaultText = {})
        : kind_(kind), message_(std::move(message)), defaultText_(std::move(defaultText)) {}

    ScriptDialogKind kind() const override { return kind_; }
    std::string message() const override { return message_; }
    std::string defaultText() const override { return defaultText_; }
    void answer(bool confirmed, std::optional<std::string> text) override {
        answers.push_back({confirmed, std::move(text)});
    }

    std::vector<Answer> answers;

private:
    ScriptDialogKind kind_;
    std::string message_;
    std::string defaultText_;
};

// The engine's side; the UI delegate only hands it on to new windows and never calls it.
class MockWebViewDelegate : public Platform::WebViewDelegate {
public:
    MOCK_METHOD(Platform::ScriptReply, didReceiveScriptMessage,
                (Platform::WebView&, const Platform::ScriptMessage&), (override));
    MOCK_METHOD(void, didStartProvisionalNavigation, (Platform::WebView&), (override));
    MOCK_METHOD(void, didFinishNavigation, (Platform::WebView&), (override));
    MOCK_METHOD(void, didFailNavigation,
                (Platform::WebView&, const std::optional<Platform::URL>&, const std::string&, bool),
                (override));
    MOCK_METHOD(void, webContentProcessDidTerminate, (Platform::WebView&), (override));
    MOCK_METHOD(bool, decidePolicyForNavigationAction,
                (Platform::WebView&, const Platform::NavigationAction&), (override));
    MOCK_METHOD(bool, runScriptDialog,
                (Platform::WebView&, std::shared_ptr<Platform::ScriptDialog>), (override));
    MOCK_METHOD(Platform::WebView*, createWebView,
                (Platform::WebView&, const Platform::NavigationAction&), (override));
    MOCK_METHOD(void, webViewDidClose, (Platform::WebView&), (override));
};

class UIDelegateTest : public ::testing::Test {
protected:
    // The package is installed before a test body runs, so it is in place by the time a test
    // constructs its delegate.
    UIDelegateTest() { package.install(); }
    // Tasks still queued may refer to the fixture's views, so they are run here, while the members
    // are still alive; members are destroyed only after this body ends.
    ~UIDelegateTest() override {
        Platform::DialogPresenter::setCurrent(nullptr);
        drainMainLoop();
    }

    // Replaces the current presenter with one that answers from the script. The local shared_ptr
    // ends with this call, so the returned reference must not be used once another presenter has
    // been installed.
    ScriptedDialogPresenter& installPresenter(std::string_view script) {
        auto scripted = std::make_shared<ScriptedDialogPresenter>(
            ScriptedDialogPresenter::parseAnswers(script));
        Platform::DialogPresenter::setCurrent(scripted);
        return *scripted;
    }

    // The URL must parse, since the result is dereferenced unchecked. Tests that need a main-frame
    // request set targetsMainFrame on the returned action.
    static Platform::NavigationAction newWindowRequest(const char* url) {
        return {{*Platform::URL::parse(url)}, Platform::NavigationType::LinkActivated, false};
    }

    // Members are destroyed in reverse order, so the container outlives the opener that a test may
    // add to it. The engine is a StrictMock without expectations, which makes any call the
    // delegate makes to it a test failure.
    TemporaryAppPackage package;
    Platform::HeadlessView container;
    FakeWebView opener;
    ::testing::StrictMock<MockWebViewDelegate> engine;
};

TEST_F(UIDelegateTest, DialogsCompleteOnceWithTheButtonPressed) {
    struct Case {
        ScriptDialogKind kind;
        std::string script;
        bool confirmed;
        std::optional<std::string> text;
    };
    // For prompts, "OK" keeps the default "preset", "OK:typed" replaces it, and "OK:" replaces it
    // with an empty string. Text typed before cancelling is dropped, so "Cancel:typed" still
    // yields nullopt.
    const std::vector<Case> cases = {
        {ScriptDialogKind::Alert, "OK", true, std::nullopt},
        {ScriptDialogKind::Alert, "Close", true, std::nullopt},
        {ScriptDialogKind::Confirm, "OK", true, std::nullopt},
        {ScriptDialogKind::Confirm, "Cancel", false, std::nullopt},
        {ScriptDialogKind::Confirm, "Close", false, std::nullopt},
        {ScriptDialogKind::Prompt, "OK", true, "preset"},
        {ScriptDialogKind::Prompt, "OK:typed", true, "typed"},
        {ScriptDialogKind::Prompt, "OK:", true, ""},
        {ScriptDialogKind::Prompt, "Cancel", false, std::nullopt},
        {ScriptDialogKind::Prompt, "Cancel:typed", false, std::nullopt},
        {ScriptDialogKind::Prompt, "Close", false, std::nullopt},
    };
    // One delegate serves all the cases while the presenter changes under it, so it has to look up
    // the current presenter for each dialog rather than keep the first.
    TEVWebViewUIDelegate delegate("App", false, &container);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.script + " on dialog kind " +
                     std::to_string(static_cast<int>(testCase.kind)));
        installPresenter(testCase.script);
        // Alerts and confirms get the default text too, which proves that they report no text even
        // when the dialog offers some.
        auto dialog = std::make_shared<RecordingScriptDialog>(testCase.kind, "m", "preset");
        EXPECT_TRUE(delegate.runScriptDialog(opener, dialog));
        // The user has not answered yet.
        EXPECT_TRUE(dialog->answers.empty());
        // The second drain runs whatever the first one's tasks posted, so a late duplicate answer
        // would be counted below.
        drainMainLoop();
        drainMainLoop();
        ASSERT_EQ(dialog->answers.size(), 1u);
        // An alert has a single outcome, so its confirmed flag is not compared.
        if (testCase.kind != ScriptDialogKind::Alert) {
            EXPECT_EQ(dialog->answers[0].confirmed, testCase.confirmed);
        }
        EXPECT_EQ(dialog->answers[0].text, testCase.text);
    }
}

TEST_F(UIDelegateTest, DialogsAreTitledWithTheDisplayNameAndShowThePageText) {
    // Only what was presented matters here. It is read without draining the loop, so the presenter
    // must record each dialog during runScriptDialog itself.
    auto& presenter = installPresenter("");
    TEVWebViewUIDelegate delegate("My App", true, &container);
    delegate.runScriptDialog(
        opener, std::make_shared<RecordingScriptDialog>(ScriptDialogKind::Alert, "Saved"));
    delegate.runScriptDialog(
        opener, std::make_shared<RecordingScriptDialog>(ScriptDialogKind::Confirm, "Delete?"));
    delegate.runScriptDialog(
        opener, std::make_shared<RecordingScriptDialog>(ScriptDialogKind::Prompt, "Name?", "Ada"));

    const auto& shown = presenter.presented();
    ASSERT_EQ(shown.size(), 3u);
    using Buttons = std::vector<std::string>;
    EXPECT_EQ(shown[0].title, "My App");
    EXPECT_EQ(shown[0].message, "Saved");
    EXPECT_EQ(shown[0].buttons, (Buttons{"OK"}));
    EXPECT_EQ(shown[0].textField, std::nullopt);
    EXPECT_EQ(shown[1].title, "My App");
    EXPECT_EQ(shown[1].message, "Delete?");
    EXPECT_EQ(shown[1].buttons, (Buttons{"OK", "Cancel"}));
    EXPECT_EQ(shown[1].textField, std::nullopt);
    EXPECT_EQ(shown[2].message, "Name?");
    EXPECT_EQ(shown[2].buttons, (Buttons{"OK", "Cancel"}));
    // The page's default text prefills the field; for the alert and the confirm, nullopt means
    // there is no field at all.
    EXPECT_EQ(shown[2].textField, "Ada");
}

// The strings table translates only "Cancel". "OK" has no entry and so falls back to its own key,
// giving the buttons "OK" and "Abbrechen".
TEST_F(UIDelegateTest, ButtonTitlesComeFromTheAppPackageStrings) {
    package.write("Base.lproj/Localizable.strings", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Cancel</key><string>Abbrechen</string></dict></plist>)");
    auto& presenter = installPresenter("");
    TEVWebViewUIDelegate delegate("App", false, &container);
    delegate.runScriptDialog(
        opener, std::make_shared<RecordingScriptDialog>(ScriptDialogKind::Confirm, "Sure?"));
    ASSERT_EQ(presenter.presented().size(), 1u);
    EXPECT_EQ(presenter.presented()[0].buttons, (std::vector<std::string>{"OK", "Abbrechen"}));
}

// Relies on no presenter being current, which the fixture's destructor restores after each test.
// Returning false hands the dialog back, so the delegate must not answer it later either; the
// drain would expose that.
TEST_F(UIDelegateTest, WithoutAPresenterTheDialogIsLeftToTheEngine) {
    TEVWebViewUIDelegate delegate("App", false, &container);
    auto dialog = std::make_shared<RecordingScriptDialog>(ScriptDialogKind::Confirm, "Sure?");
    EXPECT_FALSE(delegate.runScriptDialog(opener, dialog));
    drainMainLoop();
    EXPECT_TRUE(dialog->answers.empty());
}

TEST_F(UIDelegateTest, RequestsForTheMainFrameAreLeftAlone) {
    // The result must not depend on whether new windows are allowed.
    for (bool allowed : {true, false}) {
        TEVWebViewUIDelegate delegate("App", allowed, &container);
        auto action = newWindowRequest("https://example.org/next");
        action.targetsMainFrame = true;
        EXPECT_EQ(delegate.createWebView(opener, action, &engine), nullptr);
        EXPECT_TRUE(delegate.windows().empty());
    }
    // Here nullptr comes without a load, unlike the refused windows below, where the opener takes
    // over the request. Checking after the loop covers both settings.
    EXPECT_TRUE(opener.loadedRequests.empty());
    EXPECT_EQ(opener.relatedWebViewsCreated, 0);
    EXPECT_TRUE(container.subviews().empty());
}

TEST_F(UIDelegateTest, WithoutNewWindowsTheOpenerLoadsTheRequest) {
    // A container is supplied, so the false flag alone is what prevents the window.
    TEVWebViewUIDelegate delegate("App", false, &container);
    EXPECT_EQ(
        delegate.createWebView(opener, newWindowRequest("https://example.org/popup"), &engine),
        nullptr);
    ASSERT_EQ(opener.loadedRequests.size(), 1u);
    EXPECT_EQ(opener.loadedRequests[0].url.absoluteString(), "https://example.org/popup");
    EXPECT_EQ(opener.relatedWebViewsCreated, 0);
    EXPECT_TRUE(delegate.windows().empty());
}

TEST_F(UIDelegateTest, WithNowhereToShowAWindowTheOpenerLoadsTheRequest) {
    // The reverse case: windows are allowed, but no container is given to hold one.
    TEVWebViewUIDelegate delegate("App", true);
    EXPECT_EQ(
        delegate.createWebView(opener, newWindowRequest("https://example.org/popup"), &engine),
        nullptr);
    ASSERT_EQ(opener.loadedRequests.size(), 1u);
    EXPECT_TRUE(delegate.windows().empty());
}

TEST_F(UIDelegateTest, NewWindowsShowOverTheContentUntilTheyClose) {
    // Added first, the opener sits at the bottom of the subview order that the later checks
    // compare.
    container.addSubview(opener);
    TEVWebViewUIDelegate delegate("App", true, &container);

    auto* first =
        delegate.createWebView(opener, newWindowRequest("https://example.org/a"), &engine);
    ASSERT_NE(first, nullptr);
    auto* second =
        delegate.createWebView(*first, newWindowRequest("https://example.org/b"), &engine);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(opener.loadedRequests.empty());
    // The second window was requested by the first one, so its view is created from that one and
    // the opener's count stays at 1.
    EXPECT_EQ(opener.relatedWebViewsCreated, 1);

    auto& firstFake = dynamic_cast<FakeWebView&>(*first);
    auto& secondFake = dynamic_cast<FakeWebView&>(*second);
    EXPECT_EQ(firstFake.delegate(), &engine);
    EXPECT_EQ(secondFake.delegate(), &engine);
    EXPECT_EQ(container.subviews(),
              (std::vector<Platform::HeadlessView*>{&opener, &firstFake, &secondFake}));
    ASSERT_EQ(delegate.windows().size(), 2u);

    // The main web view is not an extra window: closing it changes nothing.
    delegate.webViewDidClose(opener);
    EXPECT_EQ(delegate.windows().size(), 2u);

    delegate.webViewDidClose(*first);
    ASSERT_EQ(delegate.windows().size(), 1u);
    EXPECT_EQ(delegate.windows()[0].get(), second);
    EXPECT_EQ(container.subviews(), (std::vector<Platform::HeadlessView*>{&opener, &secondFake}));
    // Closing only schedules the view's destruction; this drain carries it out. From here on,
    // first and firstFake dangle and must not be used.
    drainMainLoop();

    // A second close of the same window (now gone) is ignored.
    delegate.webViewDidClose(secondFake);
    // There is no drain between the two calls, so the view is still alive when it is passed in
    // again.
    delegate.webViewDidClose(secondFake);
    EXPECT_TRUE(delegate.windows().empty());
    EXPECT_EQ(container.subviews(), (std::vector<Platform::HeadlessView*>{&opener}));
}

TEST_F(UIDelegateTest, AClosedWindowHearsNothingMoreAndGoesAfterItsCallback) {
    TEVWebViewUIDelegate delegate("App", true, &container);
    auto* window =
        delegate.createWebView(opener, newWindowRequest("https://example.org/a"), &engine);
    ASSERT_NE(window, nullptr);
    auto& fake = dynamic_cast<FakeWebView&>(*window);
    // Taken before closing, this handle observes the view without keeping it alive, so its expiry
    // can be tested after the view is gone.
    const auto lifetime = fake.lifetime();
    delegate.webViewDidClose(*window);
    // Still alive inside its close callback, but detached from the engine.
    ASSERT_FALSE(lifetime.expired());
    EXPECT_EQ(fake.delegate(), nullptr);
    EXPECT_EQ(fake.superview(), nullptr);
    // Destruction waits for the main loop because the close call arrives from the view itself,
    // which must survive until that call returns.
    drainMainLoop();
    EXPECT_TRUE(lifetime.expired());
}

} // namespace
