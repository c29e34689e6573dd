#pragma once

#include "TEVPlugin.hpp"

// Lets an end-to-end page work the camera's capture screen as a user would:
//   "state"         -> {"windows": capture screens alive, "preview": whether the shown screen's
//                      preview has a picture}
//   "pressShutter"  -> true once the shown screen's shutter was clicked; false while there is no
//                      screen or it has no picture to take yet
//   "pressCancel"   -> true once the shown screen's cancel button was clicked
class E2ECameraPlugin : public TEVPlugin {
public:
    explicit E2ECameraPlugin(TEVWebViewEngineProtocol* engine);

    void state(const TEVInvokedUrlCommand& command);
    void pressShutter(const TEVInvokedUrlCommand& command);
    void pressCancel(const TEVInvokedUrlCommand& command);
};
