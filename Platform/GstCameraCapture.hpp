#pragma once

#include "Platform/CameraCapture.hpp"

#include <gtk/gtk.h>
#include <memory>

namespace Platform {

// The capture screen on GStreamer: a modal window over the app with the camera's live picture,
// a shutter ("Take Picture") and a cancel button. The picture comes from the first video source
// GStreamer's device monitor finds (PipeWire's or V4L2's cameras, as installed), or from a test
// pattern for machines without a camera. The shutter takes the frame shown. Access is granted
// without asking: the session has no camera portal this code talks to. Main thread, except
// isAvailable() and the access questions.
class GstCameraCapture : public CameraCapture {
public:
    enum class Source { Devices, TestPattern };

    explicit GstCameraCapture(Source source);
    ~GstCameraCapture() override;

    bool isAvailable() override;
    void requestAccess(AccessCompletion completion) override;
    bool isAccessAuthorized() override;
    void present(CameraDirection direction, Completion completion) override;
    void dismiss() override;

    struct Session;

private:
    Source source_;
    std::shared_ptr<Session> session_;
};

} // namespace Platform
