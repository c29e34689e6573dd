/*
 * Shows a live camera window and hands back either one photo or a recorded movie. open() builds
 * the pipeline and the window around a Session; frames arrive on a GStreamer streaming thread, are
 * kept as the newest sample under a mutex, and are drawn by a redraw posted to the main loop. The
 * screen ends in finish() or finishMovie(), which stop the pipeline and the window first and then
 * post the answer. Frame and bus callbacks hold the session weakly, so it is session_ that keeps
 * it alive between events.
 */
#include "Platform/GstCameraCapture.hpp"

#include "Platform/CameraPortal.hpp"
#include "Platform/GObjectPtr.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"

#include <array>
#include <ctime>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Platform {

namespace {

// The static is initialised once, even with several threads calling, and a failure is remembered
// too: later calls return false without trying or logging again.
bool gstreamerReady() {
    static const bool ready = [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error))
            return true;
        log(std::string("GStreamer could not start: ") + (error ? error->message : "unknown"));
        if (error)
            g_error_free(error);
        return false;
    }();
    return ready;
}

// The first camera the device monitor knows of, or none.
GObjectPtr<GstDevice> firstCamera() {
    if (!gstreamerReady())
        return {};
    auto monitor = GObjectPtr<GstDeviceMonitor>::adopt(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor.get());
    GObjectPtr<GstDevice> first;
    if (devices)
        first = GObjectPtr<GstDevice>::retain(GST_DEVICE(devices->data));
    // This gives back the list's reference to each device, so the chosen one has to be retained
    // before it.
    g_list_free_full(devices, gst_object_unref);
    return first;
}

// Gives a new element for the caller to put into a pipeline, or nullptr when there is no camera or
// a plugin is missing.
GstElement* makeSource(GstCameraCapture::Source source) {
    if (source == GstCameraCapture::Source::TestPattern) {
        // Colour bars at 640x480, live like a camera.
        GstElement* bin = gst_bin_new(nullptr);
        GstElement* pattern = gst_element_factory_make("videotestsrc", nullptr);
        GstElement* size = gst_element_factory_make("capsfilter", nullptr);
        if (!pattern || !size) {
            gst_object_unref(bin);
            return nullptr;
        }
        g_object_set(pattern, "is-live", TRUE, nullptr);
        GstCaps* caps = gst_caps_from_string("video/x-raw,width=640,height=480,framerate=30/1");
        g_object_set(size, "caps", caps, nullptr);
        gst_caps_unref(caps);
        gst_bin_add_many(GST_BIN(bin), pattern, size, nullptr);
        gst_element_link(pattern, size);
        GstPad* out = gst_element_get_static_pad(size, "src");
        // The ghost pad exposes the inner filter's output on the bin, so open() can link the two
        // elements as if they were one camera source.
        gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
        gst_object_unref(out);
        return bin;
    }
    const auto camera = firstCamera();
    return camera ? gst_device_create_element(camera.get(), nullptr) : nullptr;
}

// The type check also covers a null default application, so the result is nullptr when no GTK
// application runs.
GtkWindow* activeWindow() {
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application)
               ? gtk_application_get_active_window(GTK_APPLICATION(application))
               : nullptr;
}

std::string localCaptureDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> text{};
    // The colon-separated date is the form EXIF uses. It takes 19 characters and a terminator,
    // well within the 32 bytes.
    std::strftime(text.data(), text.size(), "%Y:%m:%d %H:%M:%S", &local);
    return text.data();
}

} // namespace

// One capture screen: its window, its pipeline and the newest frame.
struct GstCameraCapture::Session : std::enable_shared_from_this<Session> {
    GtkWindow* window = nullptr;
    // The preview and the shutter belong to the window and go with it in stop(), so a non-null
    // window is the sign that they can be used.
    GtkWidget* preview = nullptr;
    GtkWidget* shutter = nullptr;
    GstElement* pipeline = nullptr;
    Completion completion;
    // A video's: the file it is recorded to, the valve that lets frames into it once the user
    // starts recording, and who hears of it.
    std::filesystem::path movie;
    // Borrowed from the pipeline, which owns it; stays null for a photo.
    GstElement* valve = nullptr;
    bool recording = false;
    MovieCompletion movieCompletion;

    std::mutex frameMutex;
    GstSample* newest = nullptr; // guarded by frameMutex
    bool redrawPosted = false;   // guarded by frameMutex

    ~Session() {
        if (newest)
            gst_sample_unref(newest);
    }

    // The newest frame as RGB pixels, rows packed.
    std::optional<std::pair<Bytes, std::pair<int, int>>> newestPixels() {
        GstSample* sample = nullptr;
        {
            // The lock covers just taking a reference. Mapping and copying happen outside it, so
            // the streaming thread is not held up, and the sample survives being replaced
            // meanwhile.
            const std::lock_guard lock(frameMutex);
            if (newest)
                sample = gst_sample_ref(newest);
        }
        if (!sample)
            return std::nullopt;
        std::optional<std::pair<Bytes, std::pair<int, int>>> pixels;
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            const int width = GST_VIDEO_FRAME_WIDTH(&frame);
            const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            Bytes packed;
            packed.reserve(std::size_t(width) * height * 3);
            // Rows are copied one by one because the stride may exceed the pixel bytes. With a
            // width of 638 a row holds 1914 bytes; if the stride is 1916, the two padding bytes
            // are left out.
            for (int row = 0; row < height; ++row)
                packed.insert(packed.end(), data + std::ptrdiff_t(row) * stride,
                              data + std::ptrdiff_t(row) * stride + std::ptrdiff_t(width) * 3);
            gst_video_frame_unmap(&frame);
            pixels.emplace(std::move(packed), std::make_pair(width, height));
        }
        gst_sample_unref(sample);
        return pixels;
    }

    void showNewest() {
        {
            // The flag is cleared before the frame is read. The other way round, a frame stored
            // between the reading and the clearing would post no redraw and stay unseen until
            // another one came.
            const std::lock_guard lock(frameMutex);
            redrawPosted = false;
        }
        const auto pixels = newestPixels();
        // A redraw posted earlier can still run after stop(), when the preview widget is gone.
        if (!pixels || !window)
            return;
        const auto [width, height] = pixels->second;
        // g_bytes_new() copies the pixels, so the texture does not depend on the local buffer.
        GBytes* bytes = g_bytes_new(pixels->first.data(), pixels->first.size());
        GdkTexture* texture =
            gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8, bytes, gsize(width) * 3);
        g_bytes_unref(bytes);
        gtk_picture_set_paintable(GTK_PICTURE(preview), GDK_PAINTABLE(texture));
        g_object_unref(texture);
        gtk_widget_set_sensitive(shutter, TRUE);
    }

    void takePicture() {
        auto pixels = newestPixels();
        // With no usable frame the press does nothing and the screen stays open.
        if (!pixels)
            return;
        const auto [width, height] = pixels->second;
        ImageMetadata metadata;
        metadata.setDateTimeOriginal(localCaptureDate());
        metadata.setPixelSize(width, height);
        finish(CapturedPhoto{Image::fromPixels(width, height, 3, pixels->first), std::move(metadata)});
    }

    // For a photo a press takes the picture. For a movie the first press opens the valve and the
    // second ends the stream; the answer then comes later, when onBusMessage() sees the end of
    // stream.
    void shutterPressed() {
        if (movie.empty()) {
            takePicture();
        } else if (!recording) {
            recording = true;
            g_object_set(valve, "drop", FALSE, nullptr);
            gtk_button_set_label(GTK_BUTTON(shutter), "Stop");
        } else {
            // The file is whole once the end of the stream has gone through the muxer.
            gtk_widget_set_sensitive(shutter, FALSE);
            gst_element_send_event(pipeline, gst_event_new_eos());
        }
    }

    // Reached from the cancel button, the window's close request, a pipeline error and dismiss().
    // It can run on a session that has already answered, where the cleared completions keep it
    // from answering again.
    void cancel() {
        if (movie.empty()) {
            finish(std::nullopt);
            return;
        }
        // A recording already handed over is the caller's now, however this screen goes.
        const bool handedOver = !movieCompletion;
        // Clears movieCompletion, which is why handedOver is read before it. It also shuts the
        // pipeline down, so the file is no longer being written when it is removed.
        finishMovie(std::nullopt);
        if (!handedOver) {
            std::error_code ignored;
            std::filesystem::remove(movie, ignored);
        }
    }

    // Answers with the path of a complete recording, or with nothing for a cancelled one. The
    // pipeline is stopped first, so the file is closed by the time the caller hears of it.
    void finishMovie(std::optional<std::filesystem::path> recorded) {
        stop();
        if (auto done = std::exchange(movieCompletion, nullptr))
            MainLoop::post([done, recorded] { done(recorded); });
    }

    // Stops the camera, takes the window down and answers, once.
    void finish(std::optional<CapturedPhoto> photo) {
        stop();
        // Taking the completion out of the session makes a second finish() silent.
        if (auto done = std::exchange(completion, nullptr)) {
            // Later, as promised, and after whoever called us has returned.
            MainLoop::post([done, photo = std::move(photo)]() mutable { done(std::move(photo)); });
        }
    }

    // Can be called repeatedly, since both pointers are nulled as they are released. It leaves the
    // completions alone, so open() can also use it to clear up after a failed start.
    void stop() {
        if (pipeline) {
            GstBus* bus = gst_element_get_bus(pipeline);
            gst_bus_remove_watch(bus);
            gst_object_unref(bus);
            // An element has to be in the NULL state before its last reference goes. Reaching it
            // also ends the streaming threads, so onNewSample() is not called for this pipeline
            // afterwards.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(std::exchange(pipeline, nullptr));
        }
        if (window) {
            // Disconnected first, so that nothing the window emits while it is destroyed comes
            // back into cancel().
            g_signal_handlers_disconnect_by_data(window, this);
            gtk_window_destroy(std::exchange(window, nullptr));
        }
    }
};

namespace {

using Session = GstCameraCapture::Session;

// Runs on a streaming thread, so it touches no widgets. The sample is pulled even when the session
// is gone, which keeps the sink's queue moving, and OK is returned so the pipeline does not take
// that for an error.
GstFlowReturn onNewSample(GstAppSink* sink, gpointer data) {
    auto weak = *static_cast<std::weak_ptr<Session>*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    auto session = weak.lock();
    if (!session || !sample) {
        if (sample)
            gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    bool post = false;
    {
        const std::lock_guard lock(session->frameMutex);
        if (session->newest)
            gst_sample_unref(session->newest);
        session->newest = sample;
        // One redraw is pending at a time. If three frames arrive before the main loop gets to
        // run, the first posts and the other two replace the sample, so a single redraw shows the
        // third.
        post = !std::exchange(session->redrawPosted, true);
    }
    if (post)
        MainLoop::post([weak] {
            if (auto alive = weak.lock())
                alive->showNewest();
        });
    return GST_FLOW_OK;
}

// Runs on the main loop through the bus watch, so it may end the session directly. The temporary
// shared pointer keeps the session alive during the call, even though stop() removes this very
// watch.
gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        log(std::string("Camera stopped: ") + (error ? error->message : "unknown error"));
        if (error)
            g_error_free(error);
        if (auto session = static_cast<std::weak_ptr<Session>*>(data)->lock())
            session->cancel();
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        if (auto session = static_cast<std::weak_ptr<Session>*>(data)->lock())
            session->finishMovie(session->movie);
    }
    return G_SOURCE_CONTINUE;
}

// Frees the weak pointer that was allocated for a callback, once GStreamer lets go of that
// callback.
void deleteWeak(gpointer data) {
    delete static_cast<std::weak_ptr<Session>*>(data);
}

GtkWidget* namedButton(const char* label, const char* name) {
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_widget_set_name(button, name);
    return button;
}

} // namespace

GstCameraCapture::GstCameraCapture(Source source) : source_(source) {}

// Closes an open screen, so a caller still waiting gets its empty answer.
GstCameraCapture::~GstCameraCapture() {
    dismiss();
}

bool GstCameraCapture::isAvailable() {
    if (!gstreamerReady())
        return false;
    if (source_ == Source::TestPattern)
        return true;
    // Looks the devices up afresh on each call, so a camera plugged in later is found.
    return bool(firstCamera());
}

void GstCameraCapture::requestAccess(AccessCompletion completion) {
    // Captures the shared flag and not this object, so the portal's answer may arrive after the
    // capture object is gone.
    MainLoop::post([declined = declined_, completion = std::move(completion)] {
        askCameraPortal([declined, completion](bool granted) {
            *declined = !granted;
            completion(granted);
        });
    });
}

// True until the portal has refused, which includes the time before it was asked.
bool GstCameraCapture::isAccessAuthorized() {
    return !*declined_;
}

void GstCameraCapture::present(CameraDirection, Completion completion) {
    // One screen at a time.
    dismiss();
    // The empty path asks for a photo screen, without the recording branch.
    auto session = open({});
    if (!session) {
        // Posted, so a failed start also answers after present() has returned.
        MainLoop::post([completion] { completion(std::nullopt); });
        return;
    }
    // Setting this after open() is early enough: clicks and bus messages are delivered by the main
    // loop, which gets its turn after this method returns.
    session->completion = std::move(completion);
}

void GstCameraCapture::presentVideo(CameraDirection, const std::filesystem::path& folder,
                                    MovieCompletion completion) {
    dismiss();
    std::string name = (folder / "tevara-recording-XXXXXX.webm").string();
    // Replaces the X's inside name itself and creates the file, readable and writable by its owner
    // alone. The descriptor is not needed, as filesink opens the file by its path.
    const int descriptor = g_mkstemp_full(name.data(), O_RDWR, 0600);
    if (descriptor >= 0)
        close(descriptor);
    auto session = descriptor >= 0 ? open(name) : nullptr;
    if (!session) {
        std::error_code ignored;
        // Without a session nobody else would remove the empty file just created. If creating it
        // failed, the error from removing is ignored.
        std::filesystem::remove(name, ignored);
        MainLoop::post([completion] { completion(std::nullopt); });
        return;
    }
    session->movieCompletion = std::move(completion);
}

// Builds everything before playing starts: elements, callbacks, then the window. session_ is set
// last, so a failed start leaves no current session, and each failure returns nullptr for the
// caller to answer.
std::shared_ptr<GstCameraCapture::Session>
GstCameraCapture::open(const std::filesystem::path& movie) {
    auto session = std::make_shared<Session>();
    session->movie = movie;
    GstElement* source = gstreamerReady() ? makeSource(source_) : nullptr;
    if (!source) {
        log("Camera stopped: no camera to show");
        return nullptr;
    }
    session->pipeline = gst_pipeline_new("tevara-camera");
    GstElement* split = gst_element_factory_make("tee", nullptr);
    // The queue gives the preview a thread of its own, apart from the recording branch that hangs
    // on the same tee.
    GstElement* shown = gst_element_factory_make("queue", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* rgb = gst_caps_from_string("video/x-raw,format=RGB");
    // RGB matches the three bytes per pixel that newestPixels() copies. One buffer with dropping
    // keeps just the latest frame when the reader is slow, and without sync frames are delivered
    // at once instead of waiting for the clock.
    g_object_set(sink, "caps", rgb, "max-buffers", 1, "drop", TRUE, "sync", FALSE, nullptr);
    gst_caps_unref(rgb);
    gst_bin_add_many(GST_BIN(session->pipeline), source, split, shown, convert, sink, nullptr);
    bool linked = gst_element_link_many(source, split, shown, convert, sink, nullptr);
    if (!movie.empty()) {
        // The recording branch: frames pass the valve only while recording.
        GstElement* kept = gst_element_factory_make("queue", nullptr);
        session->valve = gst_element_factory_make("valve", nullptr);
        GstElement* toYuv = gst_element_factory_make("videoconvert", nullptr);
        GstElement* encoder = gst_element_factory_make("vp8enc", nullptr);
        GstElement* muxer = gst_element_factory_make("webmmux", nullptr);
        GstElement* file = gst_element_factory_make("filesink", nullptr);
        // Each element is checked here, before its properties are set and before it is linked.
        linked = linked && kept && session->valve && toYuv && encoder && muxer && file;
        if (linked) {
            g_object_set(session->valve, "drop", TRUE, nullptr);
            // The shortest deadline makes the encoder favour speed, as live video needs. The cast
            // matters: the property is 64 bits wide and g_object_set() takes its values as untyped
            // variable arguments.
            g_object_set(encoder, "deadline", gint64(1), nullptr);
            // The file gets nothing until recording starts; it must not hold the pipeline back
            // from playing meanwhile.
            g_object_set(file, "location", movie.c_str(), "async", FALSE, nullptr);
            gst_bin_add_many(GST_BIN(session->pipeline), kept, session->valve, toYuv, encoder,
                             muxer, file, nullptr);
            linked = gst_element_link_many(split, kept, session->valve, toYuv, encoder, muxer,
                                           file, nullptr);
        }
    }
    if (!linked) {
        log("Camera stopped: the camera's picture could not be converted");
        session->stop();
        return nullptr;
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    // The sink gets a weak pointer because a shared one would form a cycle: the session owns the
    // pipeline, which owns the sink.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::weak_ptr<Session>(session),
                               deleteWeak);
    GstBus* bus = gst_element_get_bus(session->pipeline);
    gst_bus_add_watch_full(bus, G_PRIORITY_DEFAULT, onBusMessage,
                           new std::weak_ptr<Session>(session), deleteWeak);
    gst_object_unref(bus);

    session->window = GTK_WINDOW(gtk_window_new());
    gtk_widget_set_name(GTK_WIDGET(session->window), "tevara-camera");
    gtk_window_set_title(session->window, "Camera");
    gtk_window_set_modal(session->window, TRUE);
    gtk_window_set_transient_for(session->window, activeWindow());
    gtk_window_set_default_size(session->window, 640, 540);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    session->preview = gtk_picture_new();
    gtk_widget_set_name(session->preview, "tevara-camera-preview");
    gtk_widget_set_vexpand(session->preview, TRUE);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_bottom(buttons, 8);
    GtkWidget* cancel = namedButton("Cancel", "tevara-camera-cancel");
    session->shutter = namedButton(movie.empty() ? "Take Picture" : "Record", "tevara-camera-shutter");
    // Nothing to take until the first frame is shown.
    gtk_widget_set_sensitive(session->shutter, FALSE);
    gtk_box_append(GTK_BOX(buttons), cancel);
    gtk_box_append(GTK_BOX(buttons), session->shutter);
    gtk_box_append(GTK_BOX(column), session->preview);
    gtk_box_append(GTK_BOX(column), buttons);
    gtk_window_set_child(session->window, column);

    // The widgets' handlers use a plain pointer. That holds because the session stays in session_
    // while its window is open, and stop() destroys the window before the session is released.
    Session* raw = session.get();
    g_signal_connect_swapped(session->shutter, "clicked",
                             G_CALLBACK(+[](Session* s) { s->shutterPressed(); }), raw);
    g_signal_connect_swapped(cancel, "clicked",
                             G_CALLBACK(+[](Session* s) { s->cancel(); }), raw);
    g_signal_connect(session->window, "close-request", G_CALLBACK(+[](GtkWindow*, Session* s) {
                         s->cancel();
                         // TRUE keeps GTK from closing the window itself, since cancel() has
                         // already destroyed it.
                         return TRUE;
                     }),
                     raw);
    gtk_window_present(session->window);
    // This catches a refusal reported at once. A camera that fails later posts an error on the
    // bus, which leads to cancel().
    if (gst_element_set_state(session->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        log("Camera stopped: the camera could not start");
        session->stop();
        return nullptr;
    }
    session_ = session;
    return session;
}

// The local pointer keeps the session alive until cancel() returns. The session may have finished
// long before, as session_ is not cleared when it answers.
void GstCameraCapture::dismiss() {
    if (auto session = std::exchange(session_, nullptr))
        session->cancel();
}

} // namespace Platform
