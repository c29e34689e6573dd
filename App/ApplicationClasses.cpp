#include "ApplicationClasses.hpp"

#include "QuarraKeyboard.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVConnection.hpp"
#include "TEVDevice.hpp"
#include "TEVFile.hpp"
#include "TEVStatusBar.hpp"
#include "Toast.hpp"

void registerApplicationClasses(TEVClassRegistry& registry) {
    registry.addPlugin<TEVDevice>("TEVDevice");
    registry.addPlugin<TEVConnection>("TEVConnection");
    registry.addPlugin<TEVFile>("TEVFile");
    registry.addPlugin<QuarraKeyboard>("QuarraKeyboard");
    registry.addPlugin<Toast>("Toast");
    registry.addPlugin<TEVStatusBar>("TEVStatusBar");
}
