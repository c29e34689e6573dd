/*
 * Answers a page's request for a picture or movie, from the camera or from the user's files.
 * Control alternates between threads: the request is checked in the background, the screen is
 * opened from the main loop, the chosen media is processed in the background, and the answer is
 * sent from the main loop. pickerController_ marks the request being followed, while data_ and
 * metadata_ hold an encoded picture that waits for a location. Callbacks hold the plugin weakly
 * and give up when it is gone. Requests that got as far as a screen end in finishRequest(), which
 * answers and clears this state.
 */
#include "TEVCamera.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/BoolValue.hpp"
#include "Platform/DialogPresenter.hpp"
#include "Platform/Localization.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/PhotoAlbum.hpp"
#include "Platform/SandboxFolders.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPreferences.hpp"

#include <gio/gio.h>
#include <glib.h>

namespace {

using Platform::Bytes;

std::string localized(std::string_view key) {
    return Platform::localizedString(*Platform::AppPackage::main(), key);
}

// Whether the picked file is a movie rather than a picture, by its content type.
bool isMovie(const std::filesystem::path& path) {
    // GIO is given the name alone and no data, so the file's name decides and its content is not
    // read. A file whose type cannot be told counts as a picture.
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    const bool movie = mime && g_str_has_prefix(mime, "video/");
    // Either pointer may be null here, which g_free accepts.
    g_free(mime);
    g_free(type);
    return movie;
}

// Saves a copy to the photo album without holding up the answer.
void saveToAlbumInBackground(TEVCommandDelegate& delegate, Platform::Image image) {
    // The task owns the image and does not refer to the plugin, so it can outlive the request.
    // Failures are only logged, since the page's answer does not depend on them.
    delegate.runInBackground([image = std::move(image)] {
        const auto album = Platform::PhotoAlbum::current();
        if (!album) {
            Platform::log("No photo album to save the picture to");
            return;
        }
        // The album copy is a JPEG whichever encoding the page asked for.
        auto jpeg = image.jpeg(92);
        if (auto* failure = std::get_if<std::string>(&jpeg)) {
            Platform::log("Could not save the picture to the photo album: " + *failure);
            return;
        }
        auto saved = album->save(std::get<Bytes>(jpeg), "jpg");
        if (auto* failure = std::get_if<std::string>(&saved))
            Platform::log("Could not save the picture to the photo album: " + *failure);
    });
}

} // namespace

TEVCamera::TEVCamera(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("takePicture", &TEVCamera::takePicture);
    registerAction("cleanup", &TEVCamera::cleanup);
    registerAction("repositionPopover", &TEVCamera::repositionPopover);
}

// Ends a running request without answering it. Dropping locationManager_ makes a late fix go
// unheard, as the callback in startLocationFlow() tests that member.
void TEVCamera::dispose() {
    if (locationManager_)
        locationManager_->stop();
    locationManager_.reset();
    // The member is emptied before the screen is dismissed: the completions compare it with their
    // own picker and return when the two differ.
    if (pickerController_) {
        // The screens answer their completions as they go; nobody is left to hear them.
        auto picker = std::exchange(pickerController_, nullptr);
        if (picker->isCamera()) {
            if (const auto capture = Platform::CameraCapture::current())
                capture->dismiss();
        } else if (const auto chooser = Platform::MediaPicker::current()) {
            chooser->dismiss();
        }
    }
    TEVPlugin::dispose();
}

// A missing delegate, missing settings or an absent entry all count as off.
bool TEVCamera::usesGeolocation() const {
    const auto delegate = commandDelegate();
    const auto settings = delegate ? delegate->settings() : nullptr;
    const auto text = settings ? settings->tevaraStringSettingForKey("cameraUsesGeolocation")
                               : std::nullopt;
    return text && Platform::boolValueOfText(*text);
}

// Starts a request; the outcome arrives later through the command's callback id. The pending flag
// goes up before any background work, and it comes down once a screen is open or the request has
// ended.
void TEVCamera::takePicture(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    setHasPendingOperation(true);
    std::weak_ptr<TEVPlugin> weakSelf = weak_from_this();
    // Read before the task starts and carried along as a plain value, so the task has no need to
    // consult the settings.
    const bool geolocation = usesGeolocation();
    delegate->runInBackground([weakSelf, command, geolocation] {
        auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock());
        const auto delegate = self ? self->commandDelegate() : nullptr;
        if (!delegate)
            return;
        auto options = TEVPictureOptions::createFromTakePictureArguments(command);
        // These three override whatever the page's arguments produced.
        options.popoverSupported = false; // no popovers on this desktop
        options.usesGeolocation = geolocation;
        options.cropToSize = false;

        const auto capture = Platform::CameraCapture::current();
        const bool camera = options.sourceType == SourceTypeCamera;
        // A camera request needs a working capture device; a library request needs a media picker.
        // A source type that is none of the three known ones is unavailable too, and gets the same
        // "No camera available" answer.
        const bool available =
            camera ? capture && capture->isAvailable()
                   : (options.sourceType == SourceTypePhotoLibrary ||
                      options.sourceType == SourceTypeSavedPhotosAlbum) &&
                         Platform::MediaPicker::current() != nullptr;
        if (!available) {
            Platform::log(Platform::format("Camera.getPicture: source type %lu not available.",
                                           static_cast<unsigned long>(options.sourceType)));
            // Cleared first: the answer may reach the page before this thread goes on.
            self->setHasPendingOperation(false);
            delegate->sendPluginResult(TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                                                        "No camera available"),
                                       command.callbackId());
            return;
        }
        // Takes the access decision from whichever thread delivers it and moves on to the main
        // loop, where the screens and dialogs are opened. The plugin may be gone by the time the
        // user has decided, so it is looked up again there.
        auto decide = [weakSelf, options, callbackId = command.callbackId()](bool granted) {
            Platform::MainLoop::post([weakSelf, options, callbackId, granted] {
                auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock());
                if (!self || !self->commandDelegate())
                    return;
                if (granted)
                    self->showCameraPicker(callbackId, options);
                else
                    self->sendNoPermissionResult(callbackId);
            });
        };
        // The library is the user's own folders: nothing to ask. The camera is asked for where
        // the system asks the user.
        if (camera)
            capture->requestAccess(decide);
        else
            decide(true);
    });
}

// Tells the user that access is refused, then answers the page once the dialog is closed. The
// answer is one closure so that the path with a dialog and the path without one end alike.
void TEVCamera::sendNoPermissionResult(const std::optional<std::string>& callbackId) {
    const auto presenter = Platform::DialogPresenter::current();
    std::weak_ptr<TEVPlugin> weakSelf = weak_from_this();
    auto answer = [weakSelf, callbackId] {
        auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock());
        if (!self)
            return;
        if (const auto delegate = self->commandDelegate())
            delegate->sendPluginResult(TEVPluginResult::messageAsString(
                                           TEVCommandStatus_ERROR, "has no access to camera"),
                                       callbackId);
        self->setHasPendingOperation(false);
        self->pickerController_.reset();
    };
    // With no way to show a dialog the page must still hear back, so it is answered at once.
    if (!presenter) {
        answer();
        return;
    }
    // Only the camera is ever refused: the library is the user's own folders. "Settings" has no
    // settings page of the app to open on this desktop, so both buttons answer.
    const char* message = "Access to the camera has been prohibited; please enable it in the "
                          "Settings app to continue.";
    presenter->present({Platform::AppPackage::main()->displayName(), localized(message),
                        {localized("OK"), localized("Settings")}, std::nullopt},
                       [answer](Platform::DialogResponse) { answer(); });
}

// Opens the screen for a request and makes it the current one. The camera has separate screens for
// movies and photos; other sources use the file chooser. Each completion ends in either the finish
// or the cancel callback.
void TEVCamera::showCameraPicker(const std::optional<std::string>& callbackId,
                                 const TEVPictureOptions& options) {
    auto picker = TEVCameraPicker::createFromPictureOptions(options);
    // The id travels with the picker, so the later steps can answer with the picker alone in hand.
    picker->callbackId = callbackId;
    // From here on an earlier picker no longer matches the member, and its completion is ignored.
    pickerController_ = picker;
    std::weak_ptr<TEVPlugin> weakSelf = weak_from_this();
    if (picker->isCamera()) {
        const auto capture = Platform::CameraCapture::current();
        // Looked up anew, as availability was tested earlier and on another thread. A device that
        // is gone by now is treated as a cancel, so the page gets an error rather than silence.
        if (!capture) {
            imagePickerControllerDidCancel(picker);
            return;
        }
        // Only a request for videos alone records a movie; any other media kind takes a photo.
        if (picker->mediaTypes == Platform::MediaKind::Videos) {
            capture->presentVideo(
                picker->cameraDevice, Platform::SandboxFolders::current().temporary(),
                [weakSelf, picker](std::optional<std::filesystem::path> movie) {
                    auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock());
                    // Holds back a completion that comes after dispose() or after a newer request
                    // has taken over.
                    if (!self || self->pickerController_ != picker)
                        return;
                    if (!movie) {
                        self->imagePickerControllerDidCancel(picker);
                        return;
                    }
                    TEVPickedMedia info;
                    info.isImage = false;
                    info.mediaURL = *movie;
                    self->imagePickerControllerDidFinishPickingMediaWithInfo(picker, std::move(info));
                });
            // This branch returns early, so it lowers the flag itself, as the end of the method
            // does for the other screens.
            setHasPendingOperation(false);
            return;
        }
        capture->present(picker->cameraDevice, [weakSelf, picker](
                                                   std::optional<Platform::CapturedPhoto> photo) {
            auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock());
            if (!self || self->pickerController_ != picker)
                return;
            if (!photo) {
                self->imagePickerControllerDidCancel(picker);
                return;
            }
            TEVPickedMedia info;
            info.originalImage = std::move(photo->image);
            // The camera delivers the metadata beside the image; a library picture carries only
            // its file path in asset.
            info.mediaMetadata = std::move(photo->metadata);
            self->imagePickerControllerDidFinishPickingMediaWithInfo(picker, std::move(info));
        });
    } else {
        const auto chooser = Platform::MediaPicker::current();
        if (!chooser) {
            imagePickerControllerDidCancel(picker);
            return;
        }
        const auto album = Platform::PhotoAlbum::current();
        Platform::MediaPickRequest request;
        request.kind = picker->mediaTypes;
        request.title = picker->mediaTypes == Platform::MediaKind::Videos ? localized("Videos")
                                                                          : localized("Photos");
        // The start folder is a convenience: without an album the chooser opens with none set.
        if (album)
            request.startFolder = picker->mediaTypes == Platform::MediaKind::Videos
                                      ? album->videosFolder()
                                      : album->picturesFolder();
        chooser->present(request, [weakSelf, picker](std::optional<std::filesystem::path> chosen) {
            auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock());
            if (!self || self->pickerController_ != picker)
                return;
            if (!chosen) {
                self->imagePickerControllerDidCancel(picker);
                return;
            }
            TEVPickedMedia info;
            // The file itself decides between picture and movie, not the requested kind, because a
            // mixed request allows either. The path goes into the one matching field, and the next
            // step relies on that pairing.
            info.isImage = !isMovie(*chosen);
            (info.isImage ? info.asset : info.mediaURL) = *chosen;
            self->imagePickerControllerDidFinishPickingMediaWithInfo(picker, std::move(info));
        });
    }
    // The screen is up: the host may clean up again.
    setHasPendingOperation(false);
}

void TEVCamera::imagePickerControllerDidFinishPickingMediaWithInfo(
    const std::shared_ptr<TEVCameraPicker>& picker, TEVPickedMedia info) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    std::weak_ptr<TEVPlugin> weakSelf = weak_from_this();
    // mediaURL is read without a test, so whoever sets isImage to false must fill it in, as both
    // completions above do.
    if (!info.isImage) {
        delegate->runInBackground([weakSelf, picker, movie = *info.mediaURL] {
            const auto url = createTmpVideo(movie);
            // A recording of the camera's own is answered by its copy alone.
            if (picker->isCamera()) {
                // The recording was made for this request alone and is removed once the copy step
                // has run; a library movie belongs to the user and stays. The error code keeps a
                // failed removal from throwing.
                std::error_code ignored;
                std::filesystem::remove(movie, ignored);
            }
            Platform::MainLoop::post([weakSelf, picker, url] {
                if (auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock()))
                    self->finishRequest(picker->callbackId,
                                        TEVPluginResult::messageAsString(TEVCommandStatus_OK, url));
            });
        });
        return;
    }
    // Only the camera's pictures get the device's present location; a library picture may have
    // been taken elsewhere. Settled here because the image work is static and cannot ask the
    // plugin.
    const bool locationFlow = usesGeolocation() && picker->isCamera();
    delegate->runInBackground([weakSelf, picker, info = std::move(info), locationFlow] {
        auto outcome = resultForImage(picker->pictureOptions, info, locationFlow);
        // The lambda is mutable so that the outcome, with its encoded bytes, can be moved onward
        // rather than copied.
        Platform::MainLoop::post([weakSelf, picker, outcome = std::move(outcome)]() mutable {
            if (auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock()))
                self->imageResultReady(picker, std::move(outcome));
        });
    });
}

// Takes the processed picture along one of three ways: it waits for a location, it is answered as
// a file URL, or its ready-made result is sent as it stands.
void TEVCamera::imageResultReady(const std::shared_ptr<TEVCameraPicker>& picker,
                                 TEVImageResult outcome) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // Comes before the branch below, so a picture that waits for a location reaches the album as
    // well.
    if (outcome.albumImage)
        saveToAlbumInBackground(*delegate, std::move(*outcome.albumImage));
    if (outcome.pendingData) {
        // Kept in members because the location arrives in a later callback; finishRequest() clears
        // them.
        data_ = std::move(outcome.pendingData);
        metadata_ = std::move(outcome.pendingMetadata);
        startLocationFlow();
        return;
    }
    if (outcome.file)
        outcome.result = TEVPluginResult::messageAsString(
            TEVCommandStatus_OK,
            urlTransformer(Platform::URL::fileURLWithPath(*outcome.file)).absoluteString());
    finishRequest(picker->callbackId, outcome.result);
}

void TEVCamera::startLocationFlow() {
    if (!locationManager_)
        locationManager_ = Platform::LocationProvider::current();
    // No location service is not an error: the flow ends at once without a fix and the picture is
    // still answered.
    if (!locationManager_) {
        locationFlowEnded(std::nullopt);
        return;
    }
    std::weak_ptr<TEVPlugin> weakSelf = weak_from_this();
    locationManager_->requestOneFix([weakSelf](std::optional<Platform::GPSFix> fix) {
        if (auto self = std::static_pointer_cast<TEVCamera>(weakSelf.lock()))
            if (self->locationManager_)
                self->locationFlowEnded(fix);
    });
}

// Closes the location step with or without a fix. Without one the metadata stays as it was and the
// picture is answered all the same.
void TEVCamera::locationFlowEnded(std::optional<Platform::GPSFix> fix) {
    if (locationManager_)
        locationManager_->stop();
    locationManager_.reset();
    if (fix && metadata_)
        metadata_->setGPS(*fix);
    imagePickerControllerReturnImageResult();
}

void TEVCamera::imagePickerControllerReturnImageResult() {
    // The local copy keeps the picker alive to the end: options and the callback id passed on
    // below are references into it, while finishRequest() drops the member.
    const auto picker = pickerController_;
    // Both are cleared when a request ends, so a call with nothing waiting has no effect.
    if (!picker || !data_)
        return;
    const TEVPictureOptions& options = picker->pictureOptions;
    Bytes bytes = std::move(*data_);
    // If the metadata cannot be written into the bytes, they are answered untagged rather than
    // lost.
    if (metadata_)
        if (auto tagged = Platform::jpegWithExif(bytes, metadata_->exifBlock()))
            bytes = std::move(*tagged);
    std::optional<TEVPluginResult> result;
    // Any destination other than a data URL gets a file, and any encoding other than PNG gets the
    // "jpg" extension.
    if (options.destinationType != DestinationTypeDataUrl) {
        const auto path = tempFilePath(options.encodingType == EncodingTypePNG ? "png" : "jpg");
        GError* error = nullptr;
        // GLib writes a temporary file and renames it over the name that tempFilePath() has
        // reserved, so a half-written picture does not appear under the final name.
        if (g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(bytes.data()),
                                gssize(bytes.size()), &error)) {
            result = TEVPluginResult::messageAsString(
                TEVCommandStatus_OK,
                urlTransformer(Platform::URL::fileURLWithPath(path)).absoluteString());
        } else {
            result = TEVPluginResult::messageAsString(TEVCommandStatus_IO_EXCEPTION, error->message);
            g_error_free(error);
        }
    } else {
        // The data URL takes its MIME type from the same encoding option, not from the bytes.
        result = TEVPluginResult::messageAsString(
            TEVCommandStatus_OK,
            formatAsDataURI(bytes, getMimeForEncoding(options.encodingType)));
    }
    finishRequest(picker->callbackId, result);
}

// The common end of a request. The state is cleared even when there is no delegate or no result to
// send, so that the next request starts with none of this one's data.
void TEVCamera::finishRequest(const std::optional<std::string>& callbackId,
                              const std::optional<TEVPluginResult>& result) {
    if (const auto delegate = commandDelegate(); delegate && result)
        delegate->sendPluginResult(*result, callbackId);
    setHasPendingOperation(false);
    pickerController_.reset();
    data_.reset();
    metadata_.reset();
}

// Answers a closed or unavailable screen with an error. Closing the file chooser gives "No Image
// Selected"; for the camera that text needs granted access, and without a capture device or that
// grant the page reads "has no access to camera".
void TEVCamera::imagePickerControllerDidCancel(const std::shared_ptr<TEVCameraPicker>& picker) {
    const auto capture = Platform::CameraCapture::current();
    const bool authorized = capture && capture->isAccessAuthorized();
    const char* message =
        !picker->isCamera() || authorized ? "No Image Selected" : "has no access to camera";
    finishRequest(picker->callbackId,
                  TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, message));
}

void TEVCamera::repositionPopover(const TEVInvokedUrlCommand&) {
    // The picker is never shown in a popover here, so there is none to place again.
}

// Deletes the temporary pictures of earlier requests, so file URLs the page still holds for them
// stop working. The page gets one answer for the whole run.
void TEVCamera::cleanup(const TEVInvokedUrlCommand& command) {
    const auto temporary = Platform::SandboxFolders::current().temporary();
    bool failed = false;
    std::error_code error;
    std::vector<std::filesystem::path> matches;
    for (auto entry = std::filesystem::recursive_directory_iterator(temporary, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        if (entry->path().lexically_relative(temporary).string().starts_with("tev_photo_"))
            matches.push_back(entry->path());
    // Removal waits until the listing is done, because deleting entries under a running directory
    // iterator can upset it. A match inside a folder that is already removed is no error, as
    // remove_all accepts a path that does not exist.
    for (const auto& path : matches) {
        std::error_code removal;
        std::filesystem::remove_all(path, removal);
        // One failure is remembered and the loop goes on, so the remaining files are still
        // deleted.
        if (removal) {
            Platform::log(Platform::format("Failed to delete: %s (error: %s)", path.c_str(),
                                           removal.message().c_str()));
            failed = true;
        }
    }
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            failed ? TEVPluginResult::messageAsString(TEVCommandStatus_IO_EXCEPTION,
                                                      "One or more files failed to be deleted.")
                   : TEVPluginResult::resultWithStatus(TEVCommandStatus_OK),
            command.callbackId());
}

// Lets the delegate rewrite a file URL before the page sees it. With no delegate or no transformer
// set, the URL is returned unchanged.
Platform::URL TEVCamera::urlTransformer(const Platform::URL& url) const {
    const auto delegate = commandDelegate();
    const auto transformer = delegate ? delegate->urlTransformer() : nullptr;
    return transformer ? transformer(url) : url;
}
