#pragma once

namespace Platform {

// Haptic feedback through feedbackd (org.sigxcpu.Feedback on the session bus), the service that
// drives the vibration motor of Linux phones. Where it does not run, nothing happens: desktops
// have no motor to drive. Main thread only.
class Haptics {
public:
    // One short vibration, as for an incoming message. Does not wait for the service.
    static void vibrateOnce();
};

} // namespace Platform
