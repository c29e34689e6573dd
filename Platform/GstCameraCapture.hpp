#pragma once

#include "Platform/CameraCapture.hpp"

#include <atomic>
#include <gtk/gtk.h>
#include <memory>

namespace Platform {

// The capture screen on GStreamer: a modal window over the app with the camera's live picture,
// a shutter ("Take Picture", or "Record" and then "Stop" for a video: VP8 in WebM) and a cancel
// button. The picture comes from the first video source
// GStreamer's device monitor finds (PipeWire's or V4L2's cameras, as installed), or from a test
// pattern for machines without a camera. The shutter takes the frame shown. Access is the
// camera portal's to grant (CameraPortal.hpp). Main thread, except isAvailable() and the access
// questions.
class GstCameraCapture : public CameraCapture {
public:
    enum class Source { Devices, TestPattern };

    explicit GstCameraCapture(Source source);
    ~GstCameraCapture() override;

    bool isAvailable() override;
    void requestAccess(AccessCompletion completion) override;
    bool isAccessAuthorized() override;
    void present(CameraDirection direction, Completion completion) override;
    void presentVideo(CameraDirection direction, const std::filesystem::path& folder,
                      MovieCompletion completion) override;
    void dismiss() override;

    struct Session;

private:
    // The window and pipeline of either kind; nullptr when the camera could not start.
    std::shared_ptr<Session> open(const std::filesystem::path& movie);

    Source source_;
    std::shared_ptr<Session> session_;
    // Whether the portal last said no; shared with questions still out.
    std::shared_ptr<std::atomic<bool>> declined_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace Platform
