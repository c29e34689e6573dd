#pragma once

#include "TEVPlugin.hpp"

// Lets an end-to-end page see the browser sheets as a user would, and press their Done button:
//   "state"     -> {"windows": sheets alive, "visible": sheets shown, "title": a shown sheet's
//                  title ("" when none is shown)}
//   "pressDone" -> true once the shown sheet's Done button was clicked, false when none is shown
class E2ESheetPlugin : public TEVPlugin {
public:
    explicit E2ESheetPlugin(TEVWebViewEngineProtocol* engine);

    void state(const TEVInvokedUrlCommand& command);
    void pressDone(const TEVInvokedUrlCommand& command);
};
