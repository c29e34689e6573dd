#include "CallbackAnswers.hpp"
#include "HostFixture.hpp"
#include "Platform/Base64.hpp"
#include "Platform/CameraCapture.hpp"
#include "Platform/Image.hpp"
#include "Platform/ImageMetadata.hpp"
#include "Platform/LocationProvider.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/PhotoAlbum.hpp"
#include "Platform/SandboxFolders.hpp"
#include "ScriptedDialogPresenter.hpp"
#include "ScriptedMediaPicker.hpp"
#include "TEVCamera.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace {

// The call runs as a static initialiser, ahead of the test bodies. Nothing reads the pointer
// afterwards, which is why it is marked maybe_unused.
[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

using Platform::Bytes;
using Platform::Image;
using Platform::ImageMetadata;
using Platform::JsonValue;

// A camera that shows nothing: it answers each capture with a 64x48 picture, or with a cancel.
class StandInCamera : public Platform::CameraCapture {
public:
    // Three separate gates: whether a camera exists, what a request for access answers, and the
    // state that can be read without asking. The cancel test leaves `granted` true and clears
    // `authorized` to tell a plain cancel from lost access.
    bool available = true;
    bool granted = true;
    bool authorized = true;
    bool cancels = false;
    // Counts photo and video presentations alike, so zero proves that the camera was not opened in
    // either way.
    int presented = 0;

    bool isAvailable() override { return available; }
    // Completes inside the call itself, unlike the two present methods, which answer on a later
    // turn of the main loop.
    void requestAccess(AccessCompletion completion) override { completion(granted); }
    bool isAccessAuthorized() override { return authorized; }
    void present(Platform::CameraDirection, Completion completion) override {
        ++presented;
        // Left empty on a cancel; the empty optional is what tells the completion that no picture
        // was taken.
        std::optional<Platform::CapturedPhoto> photo;
        if (!cancels) {
            ImageMetadata metadata;
            // The geolocation test looks for this exact time in the answered file, so the two
            // strings must be changed together.
            metadata.setDateTimeOriginal("2026:12:16 12:00:00");
            metadata.setPixelSize(64, 48);
            // Three channels of one byte each with no padding: 64 * 48 * 3 = 9216 bytes, all 90,
            // which gives an even dark grey.
            photo = Platform::CapturedPhoto{Image::fromPixels(64, 48, 3, Bytes(64 * 48 * 3, 90)),
                                            std::move(metadata)};
        }
        // Posted so that the completion runs after present has returned. Both values are captured
        // by copy because the locals are gone by then.
        Platform::MainLoop::post([completion, photo] { completion(photo); });
    }
    void presentVideo(Platform::CameraDirection, const std::filesystem::path& folder,
                      MovieCompletion completion) override {
        ++presented;
        std::optional<std::filesystem::path> movie;
        if (!cancels) {
            // The movie lands in the folder the plugin chose; the video test later checks that
            // this file is gone and only the plugin's copy is left.
            movie = folder / "recording.webm";
            // The unnamed stream is destroyed at the end of the statement, so the file is flushed
            // and closed before the completion is posted.
            std::ofstream(*movie, std::ios::binary) << "webm";
        }
        Platform::MainLoop::post([completion, movie] { completion(movie); });
    }
    void dismiss() override {}
};

// Answers the one fix when the test says so.
class StandInLocation : public Platform::LocationProvider {
public:
    // Empty until a fix is requested, so a test can wait for it to become true and then call it
    // with the fix of its choice.
    Completion pending;
    void requestOneFix(Completion completion) override { pending = std::move(completion); }
    void stop() override {}
};

// Keeps the bytes of each save in memory and writes nothing to disk; the path that save returns
// names a file that is not created. The two folders matter only as the places where the picker is
// expected to start.
class StandInAlbum : public Platform::PhotoAlbum {
public:
    explicit StandInAlbum(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path picturesFolder() const override { return folder_ / "Pictures"; }
    std::filesystem::path videosFolder() const override { return folder_ / "Videos"; }
    std::variant<std::filesystem::path, std::string> save(std::span<const std::uint8_t> bytes,
                                                          std::string_view) override {
        // A save may arrive while the test thread is polling `saved`, so both sides take this
        // mutex.
        const std::lock_guard lock(mutex);
        saved.emplace_back(bytes.begin(), bytes.end());
        return folder_ / "saved.jpg";
    }
    std::mutex mutex;
    std::vector<Bytes> saved;

private:
    std::filesystem::path folder_;
};

// A file that cannot be opened gives empty bytes, because the stream iterator then equals the end
// iterator at once.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file. The parent folder must already exist, since a stream does not create
// directories. The file is closed when the statement ends, so it can be read straight afterwards.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A library photo stored 40x30 and shown turned (orientation 6), taken somewhere south-west.
Bytes libraryPhoto() {
    // Filled row by row, 40 * 30 * 3 = 3600 bytes: the left half black, the right half pure red.
    Bytes pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pixels.insert(pixels.end(), {std::uint8_t(x < 20 ? 0 : 255), 0, 0});
    const Bytes jpeg = std::get<Bytes>(Image::fromPixels(40, 30, 3, pixels).jpeg(95));
    ImageMetadata metadata;
    // Orientation 6 asks the viewer for a quarter turn clockwise, so the stored 40x30 grid is seen
    // as 30 wide and 40 high. The pixel size set next is that of the stored grid.
    metadata.setOrientation(6);
    metadata.setPixelSize(40, 30);
    metadata.setDateTimeOriginal("2020:01:02 03:04:05");
    // Negative degrees stand for south and west; the library test expects them back as the
    // references S and W.
    metadata.setGPS({-33.5, -70.25, 500, 0});
    return *Platform::jpegWithExif(jpeg, metadata.exifBlock());
}

class TEVCameraTest : public HostFixture {
protected:
    TEVCameraTest() {
        // The name given here must equal the ios-package value that start() writes, since that is
        // how the configuration refers to the class.
        TEVClassRegistry::shared().addPlugin<TEVCamera>("TEVCamera");
        Platform::CameraCapture::setCurrent(camera);
        Platform::MediaPicker::setCurrent(picker);
        Platform::PhotoAlbum::setCurrent(album);
        Platform::LocationProvider::setCurrent(location);
        Platform::DialogPresenter::setCurrent(dialogs);
        library = folder.path() / "library";
        std::filesystem::create_directories(library);
    }
    // The current services are shared state that would outlive the fixture, so each is cleared.
    // Emptying the temporary folder keeps pictures of one test from being met by the next.
    ~TEVCameraTest() override {
        Platform::CameraCapture::setCurrent(nullptr);
        Platform::MediaPicker::setCurrent(nullptr);
        Platform::PhotoAlbum::setCurrent(nullptr);
        Platform::LocationProvider::setCurrent(nullptr);
        Platform::DialogPresenter::setCurrent(nullptr);
        // With the error_code overload a missing folder yields an empty iteration, where the other
        // constructor would throw from a destructor.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(
                 Platform::SandboxFolders::current().temporary(), error))
            std::filesystem::remove_all(entry.path(), error);
    }

    // `preferences` is raw XML placed after the feature element. The configuration has to be
    // written before makeHost, and so does any other file a test prepares for the host, such as
    // the Info.plist of the refusal test.
    void start(std::string_view preferences = {}) {
        writeConfig(R"(<feature name="Camera"><param name="ios-package" value="TEVCamera"/></feature>)" +
                    std::string(preferences));
        makeHost();
    }

    // Hands the command to the queue and does not wait, which lets a test look at the time between
    // the call and its answer. Arguments are positional, in the order the options test spells out.
    void run(const char* callbackId, const char* action, JsonValue arguments = JsonValue::array()) {
        host().commandQueue()->execute(
            TEVInvokedUrlCommand(std::move(arguments), callbackId, "Camera", action));
    }

    // Runs the call and waits for its one answer.
    CallbackAnswer answer(const char* callbackId, JsonValue arguments = JsonValue::array(),
                          const char* action = "takePicture") {
        run(callbackId, action, std::move(arguments));
        // Searches the scripts evaluated since the host started, so a callback id must be used
        // only once per test; a repeated id would find the earlier answer and return without
        // waiting.
        EXPECT_TRUE(waitFor([&] { return !answersIn(engine().evaluatedScripts, callbackId).empty(); }))
            << callbackId;
        const auto answers = answersIn(engine().evaluatedScripts, callbackId);
        // After a timeout a default answer is returned, because front() on an empty vector is
        // undefined; the failure is already recorded above.
        return answers.empty() ? CallbackAnswer{} : answers.front();
    }

    // Whether the camera plugin still follows a request, or still holds the host's clean-up.
    bool following() {
        const auto camera = std::dynamic_pointer_cast<TEVCamera>(host().getCommandInstance("Camera"));
        // A plugin that cannot be found counts as still following, so the tests that expect false
        // fail instead of passing for want of a plugin.
        return !camera || camera->pickerController() != nullptr;
    }
    bool pending() {
        const auto camera = std::dynamic_pointer_cast<TEVCamera>(host().getCommandInstance("Camera"));
        return !camera || camera->hasPendingOperation();
    }

    // The file a file-URL answer names, checked to be a fresh temporary picture.
    std::filesystem::path answeredFile(const CallbackAnswer& answer, const char* extension) {
        EXPECT_EQ(answer.status, TEVCommandStatus_OK) << answer.message.dump();
        // An answer that is not a string becomes an empty URL, which fails the pattern below with
        // a readable message where get would throw.
        const std::string url = answer.message.is_string() ? answer.message.get<std::string>() : "";
        const auto temporary = Platform::SandboxFolders::current().temporary().string();
        // Accepts names such as tev_photo_17.jpg or tev_photo_17-2.jpg. The extension is passed
        // without its dot.
        const std::regex form("file://" + temporary + "/tev_photo_[0-9]+(-[0-9]+)?\\." + extension);
        EXPECT_TRUE(std::regex_match(url, form)) << url;
        return url.size() > 7 ? std::filesystem::path(url.substr(7)) : std::filesystem::path();
    }

    // Must stay above `album`, whose initialiser reads folder.path(): members are initialised in
    // the order of their declaration.
    TemporaryFolder folder;
    std::filesystem::path library;
    std::shared_ptr<StandInCamera> camera = std::make_shared<StandInCamera>();
    std::shared_ptr<ScriptedMediaPicker> picker = std::make_shared<ScriptedMediaPicker>();
    std::shared_ptr<StandInAlbum> album = std::make_shared<StandInAlbum>(folder.path());
    std::shared_ptr<StandInLocation> location = std::make_shared<StandInLocation>();
    std::shared_ptr<ScriptedDialogPresenter> dialogs = std::make_shared<ScriptedDialogPresenter>();
};

TEST(TEVPictureOptionsTest, ArgumentsDecodeWithDefaultsAndTheQualityRule) {
    const auto decode = [](JsonValue arguments) {
        return TEVPictureOptions::createFromTakePictureArguments(
            TEVInvokedUrlCommand(std::move(arguments), "id", "Camera", "takePicture"));
    };
    const TEVPictureOptions defaults = decode(JsonValue::array());
    EXPECT_EQ(defaults.quality, 50);
    EXPECT_EQ(defaults.destinationType, 1u);
    EXPECT_EQ(defaults.sourceType, 1u);
    // Zero by zero stands for "no target size", the same value that a width without a height
    // decodes to further down.
    EXPECT_EQ(defaults.targetSize, (Platform::Size{0, 0}));
    EXPECT_EQ(defaults.encodingType, 0u);
    EXPECT_EQ(defaults.mediaType, 0u);
    EXPECT_FALSE(defaults.allowsEditing || defaults.correctOrientation || defaults.saveToPhotoAlbum);
    EXPECT_FALSE(defaults.popoverOptions);

    // The positions are quality, destination, source, width, height, encoding, media type,
    // editing, upright, save to album, popover and camera direction. The three flags come as true,
    // 1 and "yes" to show that each of these forms counts as true.
    const TEVPictureOptions given = decode(
        {80, 0, 2, 320.7, 240, 1, 2, true, 1, "yes", {{"x", 5}}, 1});
    EXPECT_EQ(given.quality, 80);
    EXPECT_EQ(given.destinationType, 0u);
    EXPECT_EQ(given.sourceType, 2u);
    // The width passes through a float on its way, and 320.7f widened to double is not the double
    // 320.7, so the expected value must take the same path.
    EXPECT_EQ(given.targetSize, (Platform::Size{double(320.7f), 240}));
    EXPECT_EQ(given.encodingType, 1u);
    EXPECT_EQ(given.mediaType, 2u);
    EXPECT_TRUE(given.allowsEditing && given.correctOrientation && given.saveToPhotoAlbum);
    EXPECT_EQ(given.popoverOptions, (JsonValue{{"x", 5}}));
    EXPECT_EQ(given.cameraDirection, 1u);
    // A width without a height is no target size.
    EXPECT_EQ(decode({50, 1, 1, 100}).targetSize, (Platform::Size{0, 0}));
    // An explicit null height has to behave like one that was left out.
    EXPECT_EQ(decode({50, 1, 1, 100, nullptr}).targetSize, (Platform::Size{0, 0}));

    struct Case {
        JsonValue arguments;
        float quality;
    };
    // The quality counts only when the picture is encoded anew: a camera picture below 100, or a
    // library picture that is scaled, turned or edited. In the other rows the factor is 1.0, so 80
    // from the library alone gives 1.0 but 80 with a 100x100 target gives 0.8.
    const Case cases[] = {
        {{100, 1, 1}, 1.0f},                      // camera at 100, used as it came
        {{80, 1, 0}, 1.0f},                       // library: as it came whatever the quality
        {{80, 1, 1}, 0.8f},                       // camera at 80
        {{80, 1, 1, 100}, 0.8f},                  // a width alone changes nothing
        {{80, 1, 0, 100, 100}, 0.8f},             // library, scaled
        {{80, 1, 0, nullptr, nullptr, 0, 0, false, true}, 0.8f}, // library, turned upright
        {{80, 1, 0, nullptr, nullptr, 0, 0, true}, 0.8f},         // library, edited
        {{100, 1, 1, 10, 10}, 1.0f},              // 100 over 100
    };
    for (const auto& [arguments, quality] : cases)
        EXPECT_EQ(decode(arguments).jpegCompressionQuality(), quality) << arguments.dump();
}

// With no arguments the defaults apply: camera, file URL, JPEG and no target size, so the picture
// keeps its 64x48. Afterwards the plugin must have let go of both the request and the pending
// operation.
TEST_F(TEVCameraTest, AnEmptyCallTakesAJpegWithTheCameraAsAFileInTheTemporaryFolder) {
    start();
    const auto file = answeredFile(answer("Camera1"), "jpg");
    const auto image = Image::load(readFile(file));
    ASSERT_TRUE(std::holds_alternative<Image>(image));
    EXPECT_EQ(std::get<Image>(image).width(), 64);
    EXPECT_EQ(std::get<Image>(image).height(), 48);
    EXPECT_EQ(camera->presented, 1);
    EXPECT_FALSE(pending());
    EXPECT_FALSE(following());

    // Pictures of one second get names of their own: the first answer's file stays the page's.
    const auto first = readFile(file);
    // The targets differ so that the files do too: 64x48 fitted into 32x32 is 32x24, and into
    // 16x16 it is 16x12. A reused name would show up as changed bytes in the first file.
    const auto second = answeredFile(answer("Camera2", {50, 1, 1, 32, 32}), "jpg");
    const auto third = answeredFile(answer("Camera3", {50, 1, 1, 16, 16}), "jpg");
    EXPECT_NE(second, file);
    EXPECT_NE(third, second);
    EXPECT_NE(third, file);
    EXPECT_EQ(readFile(file), first);
    EXPECT_EQ(std::get<Image>(Image::load(readFile(third))).width(), 16);
}

TEST_F(TEVCameraTest, MissingSourcesAnswerNoCameraAvailableAndSayWhichInTheLog) {
    start();
    camera->available = false;
    const auto noCamera = answer("NoCamera");
    EXPECT_EQ(noCamera.status, TEVCommandStatus_ERROR);
    EXPECT_EQ(noCamera.message, "No camera available");
    // The call named no source, so the log shows the default, 1, which is the camera.
    EXPECT_TRUE(log.contains("Camera.getPicture: source type 1 not available."));
    EXPECT_EQ(answer("Unknown", {50, 1, 7}).message, "No camera available");
    EXPECT_TRUE(log.contains("Camera.getPicture: source type 7 not available."));
    // Source 0 is the library and needs a picker; without one the page gets the same text as for a
    // missing camera.
    Platform::MediaPicker::setCurrent(nullptr);
    EXPECT_EQ(answer("NoChooser", {50, 1, 0}).message, "No camera available");
    // Zero also shows that the unknown source 7 did not fall back to the camera.
    EXPECT_EQ(camera->presented, 0);
    EXPECT_FALSE(pending());
}

TEST_F(TEVCameraTest, ARefusedCameraIsExplainedInAnAlertAndAnswered) {
    package.write("Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleDisplayName</key><string>Snapper</string></dict></plist>)");
    // Started only after Info.plist is written, because the display name in it is expected as the
    // title of the alert.
    start();
    camera->granted = false;
    const auto refused = answer("Refused");
    EXPECT_EQ(refused.status, TEVCommandStatus_ERROR);
    EXPECT_EQ(refused.message, "has no access to camera");
    // An assertion, not an expectation, since the next line indexes the first alert.
    ASSERT_EQ(dialogs->presented().size(), 1u);
    const auto& alert = dialogs->presented()[0];
    EXPECT_EQ(alert.title, "Snapper");
    EXPECT_EQ(alert.message, "Access to the camera has been prohibited; please enable it in the "
                             "Settings app to continue.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Settings"}));
    EXPECT_EQ(camera->presented, 0);
}

TEST_F(TEVCameraTest, CancellingAnswersNoImageSelectedUnlessTheCameraIsNoLongerAllowed) {
    start();
    // The single empty entry makes the picker answer with a cancel. The replacement must be made
    // current as well, as the constructor installed the earlier picker.
    picker = std::make_shared<ScriptedMediaPicker>(
        std::vector<std::optional<std::filesystem::path>>{std::nullopt});
    Platform::MediaPicker::setCurrent(picker);
    EXPECT_EQ(answer("Library", {50, 1, 0}).message, "No Image Selected");
    camera->cancels = true;
    EXPECT_EQ(answer("Camera", {50, 1, 1}).message, "No Image Selected");
    // The camera still grants access and still cancels; this flag alone turns "No Image Selected"
    // into the access error.
    camera->authorized = false;
    const auto refused = answer("Revoked", {50, 1, 1});
    EXPECT_EQ(refused.status, TEVCommandStatus_ERROR);
    EXPECT_EQ(refused.message, "has no access to camera");
    EXPECT_FALSE(following());
}

TEST_F(TEVCameraTest, ALibraryPictureIsTurnedScaledAndKeepsItsMetadataWithTheOrientationReset) {
    writeFile(library / "photo.jpg", libraryPhoto());
    // One entry for each of the two library calls in this test.
    picker = std::make_shared<ScriptedMediaPicker>(
        std::vector<std::optional<std::filesystem::path>>{library / "photo.jpg",
                                                          library / "photo.jpg"});
    Platform::MediaPicker::setCurrent(picker);
    start();
    // Library, file URL, fitted into 15x15, JPEG, pictures, upright.
    const auto file = answeredFile(answer("Library", {90, 1, 0, 15, 15, 0, 0, false, true}), "jpg");
    ASSERT_EQ(picker->presented().size(), 1u);
    EXPECT_EQ(picker->presented()[0].kind, Platform::MediaKind::Images);
    EXPECT_EQ(picker->presented()[0].startFolder, folder.path() / "Pictures");

    const auto loaded = Image::load(readFile(file));
    ASSERT_TRUE(std::holds_alternative<Image>(loaded));
    const Image& image = std::get<Image>(loaded);
    // The smaller ratio decides: 15/30 is 0.5 and 15/40 is 0.375, so the width is 30 * 0.375 =
    // 11.25, cut to 11, and the height is 40 * 0.375 = 15.
    EXPECT_EQ(image.width(), 11); // 30x40 as shown, fitted
    EXPECT_EQ(image.height(), 15);
    // The pixels themselves are upright now; had the 6 been kept, a viewer would turn them a
    // second time.
    EXPECT_EQ(image.orientation(), 1);
    const auto metadata = ImageMetadata::fromExifBlock(*image.exifData());
    ASSERT_TRUE(metadata);
    const JsonValue description = metadata->description();
    EXPECT_EQ(description["{GPS}"]["GPSLatitudeRef"], "S");
    EXPECT_EQ(description["{GPS}"]["GPSLongitudeRef"], "W");
    EXPECT_EQ(description["{Exif}"]["DateTimeOriginal"], "2020:01:02 03:04:05");
    // The new width, not the 40 that libraryPhoto wrote: the size in the metadata has to follow
    // the scaled pixels.
    EXPECT_EQ(description["{Exif}"]["PixelXDimension"], "11");
    EXPECT_EQ(description["{TIFF}"]["Orientation"], "Top-left");
    EXPECT_EQ(log.count("Can't read image metadata"), 0u);

    // As a PNG data URL: upright, no metadata.
    const auto data = answer("PNG", {90, 0, 0, nullptr, nullptr, 1});
    ASSERT_EQ(data.status, TEVCommandStatus_OK);
    const std::string text = data.message.get<std::string>();
    const std::string head = "data:image/png;base64,";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const auto png = Image::load(*Platform::Base64::decode(text.substr(head.size())));
    ASSERT_TRUE(std::holds_alternative<Image>(png));
    EXPECT_EQ(std::get<Image>(png).width(), 30);
    EXPECT_EQ(std::get<Image>(png).height(), 40);
}

TEST_F(TEVCameraTest, ALibraryPictureAsItCameKeepsItsGridAndSaysHowToShowIt) {
    writeFile(library / "photo.jpg", libraryPhoto());
    picker = std::make_shared<ScriptedMediaPicker>(
        std::vector<std::optional<std::filesystem::path>>{library / "photo.jpg"});
    Platform::MediaPicker::setCurrent(picker);
    start();
    // From the library with no size and no flags, so the quality of 50 plays no part and the
    // stored 40x30 grid keeps its orientation of 6.
    const auto data = answer("AsItCame", {50, 0, 0});
    const std::string text = data.message.get<std::string>();
    // Everything up to the first comma is the header of the data URL; Base64 text holds no comma
    // itself.
    const auto jpeg = Image::load(*Platform::Base64::decode(text.substr(text.find(',') + 1)));
    ASSERT_TRUE(std::holds_alternative<Image>(jpeg));
    EXPECT_EQ(std::get<Image>(jpeg).width(), 40);
    EXPECT_EQ(std::get<Image>(jpeg).orientation(), 6);
}

// A library photo whose camera wrote its make in Latin-1 ("Caf\xe9"), as older cameras do,
// though EXIF text is ASCII.
Bytes photoWithLatin1Make() {
    const Bytes block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                         1, 0, 0x0f, 0x01, 2, 0, 5, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
                         'C', 'a', 'f', 0xe9, 0};
    Bytes pixels(16 * 8 * 3, 90);
    return *Platform::jpegWithExif(std::get<Bytes>(Image::fromPixels(16, 8, 3, pixels).jpeg(90)),
                                   block);
}

TEST_F(TEVCameraTest, ALibraryPhotoWithTextThatIsNotUtf8KeepsItsMetadata) {
    writeFile(library / "latin1.jpg", photoWithLatin1Make());
    picker = std::make_shared<ScriptedMediaPicker>(
        std::vector<std::optional<std::filesystem::path>>{library / "latin1.jpg"});
    Platform::MediaPicker::setCurrent(picker);
    start();
    const auto file = answeredFile(answer("Latin1", {50, 1, 0}), "jpg");
    const auto image = Image::load(readFile(file));
    ASSERT_TRUE(std::holds_alternative<Image>(image));
    const auto metadata = ImageMetadata::fromExifBlock(*std::get<Image>(image).exifData());
    ASSERT_TRUE(metadata);
    // The make as the camera wrote it, byte for byte.
    const Bytes kept = metadata->exifBlock();
    // In UTF-8 the byte 0xe9 must be followed by continuation bytes, and here a zero follows, so
    // handling the make as UTF-8 text would fail or alter it.
    const Bytes make = {'C', 'a', 'f', 0xe9, 0};
    EXPECT_NE(std::search(kept.begin(), kept.end(), make.begin(), make.end()), kept.end());
}

TEST_F(TEVCameraTest, HostileLibraryFilesAreAnsweredWithTheReason) {
    const Bytes photo = libraryPhoto();
    // Half a JPEG still starts like one, so it gets past the recognition of its kind, which the
    // five letters of notes.jpg do not.
    writeFile(library / "cut.jpg", Bytes(photo.begin(), photo.begin() + std::ptrdiff_t(photo.size() / 2)));
    writeFile(library / "notes.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});
    picker = std::make_shared<ScriptedMediaPicker>(std::vector<std::optional<std::filesystem::path>>{
        library / "cut.jpg", library / "notes.jpg"});
    Platform::MediaPicker::setCurrent(picker);
    start();
    // The 10x10 target rules out passing the file on as it came, so its pixels have to be decoded
    // and the cut is noticed.
    const auto cut = answer("Cut", {50, 1, 0, 10, 10});
    EXPECT_EQ(cut.status, TEVCommandStatus_IO_EXCEPTION);
    EXPECT_FALSE(cut.message.get<std::string>().empty());
    const auto notes = answer("Notes", {50, 1, 0});
    EXPECT_EQ(notes.status, TEVCommandStatus_IO_EXCEPTION);
    EXPECT_EQ(notes.message, "not an image file of a known kind");
    EXPECT_FALSE(following());
}

TEST_F(TEVCameraTest, WithGeolocationTheAnswerWaitsForTheFixAndCarriesIt) {
    start(R"(<preference name="CameraUsesGeolocation" value="true"/>)");
    // run() and not answer(), which would wait for a script that cannot come before the fix is
    // delivered.
    run("Located", "takePicture", {50, 1, 1});
    ASSERT_TRUE(waitFor([&] { return bool(location->pending); }));
    // Gives an answer sent too early the chance to appear before the next line checks that there
    // is none.
    drainMainLoop();
    EXPECT_TRUE(answersIn(engine().evaluatedScripts, "Located").empty());
    // Taken as microseconds since 1970 the last value is 23:59:58 UTC on 16 December 2026, so a
    // date stamp made from a local time ahead of UTC would show the 17th.
    location->pending(Platform::GPSFix{48.2, 16.37, 190, 1797465598000000});
    ASSERT_TRUE(waitFor([&] { return !answersIn(engine().evaluatedScripts, "Located").empty(); }));
    const auto file = answeredFile(answersIn(engine().evaluatedScripts, "Located")[0], "jpg");
    const auto image = std::get<Image>(Image::load(readFile(file)));
    const auto metadata = ImageMetadata::fromExifBlock(*image.exifData());
    ASSERT_TRUE(metadata);
    const JsonValue description = metadata->description();
    EXPECT_EQ(description["{GPS}"]["GPSLatitudeRef"], "N");
    EXPECT_EQ(description["{GPS}"]["GPSLongitudeRef"], "E");
    EXPECT_EQ(description["{GPS}"]["GPSDateStamp"], "2026:12:16");
    // The capture time from the camera stays as it was; the fix only adds its own GPS entries.
    EXPECT_EQ(description["{Exif}"]["DateTimeOriginal"], "2026:12:16 12:00:00");
    EXPECT_FALSE(pending());

    // No location to be had: answered without GPS.
    Platform::LocationProvider::setCurrent(nullptr);
    const auto unlocated = answer("Unlocated", {50, 0, 1});
    ASSERT_EQ(unlocated.status, TEVCommandStatus_OK);
    const std::string text = unlocated.message.get<std::string>();
    const auto plain = std::get<Image>(Image::load(*Platform::Base64::decode(text.substr(text.find(',') + 1))));
    const auto exif = ImageMetadata::fromExifBlock(*plain.exifData());
    ASSERT_TRUE(exif);
    EXPECT_FALSE(exif->has(ImageMetadata::Dictionary::GPS));
}

TEST_F(TEVCameraTest, VideosAreCopiedAndPicturesSavedToTheAlbumOnRequest) {
    writeFile(library / "clip.webm", Bytes{0x1a, 0x45, 0xdf, 0xa3, 1, 2, 3});
    picker = std::make_shared<ScriptedMediaPicker>(
        std::vector<std::optional<std::filesystem::path>>{library / "clip.webm"});
    Platform::MediaPicker::setCurrent(picker);
    start();
    // Media type 1 asks for videos, which changes both the kind the picker is given and the folder
    // it starts in.
    const auto video = answer("Video", {50, 1, 0, nullptr, nullptr, 0, 1});
    EXPECT_EQ(picker->presented()[0].kind, Platform::MediaKind::Videos);
    EXPECT_EQ(picker->presented()[0].startFolder, folder.path() / "Videos");
    EXPECT_EQ(readFile(answeredFile(video, "webm")), readFile(library / "clip.webm"));

    // The camera records a video when asked for videos; its copy alone stays.
    const auto recorded = answeredFile(answer("Recorded", {50, 1, 1, nullptr, nullptr, 0, 1}), "webm");
    EXPECT_EQ(readFile(recorded), (Bytes{'w', 'e', 'b', 'm'}));
    EXPECT_FALSE(std::filesystem::exists(Platform::SandboxFolders::current().temporary() /
                                         "recording.webm"));

    // The tenth argument asks for the album. The returned path is dropped; the call is made for
    // the checks inside answeredFile.
    answeredFile(answer("Saved", {50, 1, 1, 32, 32, 0, 0, false, false, true}), "jpg");
    // The save may finish after the page has its answer, so it is waited for separately, with the
    // lock held only for each look.
    ASSERT_TRUE(waitFor([&] {
        const std::lock_guard lock(album->mutex);
        return !album->saved.empty();
    }));
    const std::lock_guard lock(album->mutex);
    const auto saved = std::get<Image>(Image::load(album->saved[0]));
    // 64x48 fitted into 32x32 has the factor 0.5, so the album receives the scaled 32x24 picture
    // and not the full capture.
    EXPECT_EQ(saved.width(), 32);
    EXPECT_EQ(saved.height(), 24);
}

TEST_F(TEVCameraTest, CleanupRemovesOnlyTheCamerasTemporaryFiles) {
    start();
    const auto temporary = Platform::SandboxFolders::current().temporary();
    // Planted by hand, so the cleanup has to go by file name and cannot rely on a list of pictures
    // it made itself.
    writeFile(temporary / "tev_photo_1.jpg", Bytes{1});
    writeFile(temporary / "tev_photo_2.png", Bytes{2});
    writeFile(temporary / "other.jpg", Bytes{3});
    std::filesystem::create_directories(temporary / "nested");
    writeFile(temporary / "nested" / "tev_photo_3.jpg", Bytes{4});
    const auto cleaned = answer("Cleanup", JsonValue::array(), "cleanup");
    EXPECT_EQ(cleaned.status, TEVCommandStatus_OK);
    EXPECT_TRUE(cleaned.message.is_null());
    EXPECT_FALSE(std::filesystem::exists(temporary / "tev_photo_1.jpg"));
    EXPECT_FALSE(std::filesystem::exists(temporary / "tev_photo_2.png"));
    EXPECT_TRUE(std::filesystem::exists(temporary / "other.jpg"));
    // Names are taken relative to the folder: "nested/..." does not begin with the prefix.
    EXPECT_TRUE(std::filesystem::exists(temporary / "nested" / "tev_photo_3.jpg"));
    // With no matching file left to remove, the cleanup still answers OK.
    EXPECT_EQ(answer("Again", JsonValue::array(), "cleanup").status, TEVCommandStatus_OK);
}

} // namespace
