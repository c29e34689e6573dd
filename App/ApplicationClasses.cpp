#include "ApplicationClasses.hpp"

#include "TEVClassRegistry.hpp"
#include "TEVConnection.hpp"
#include "TEVDevice.hpp"

void registerApplicationClasses(TEVClassRegistry& registry) {
    registry.addPlugin<TEVDevice>("TEVDevice");
    registry.addPlugin<TEVConnection>("TEVConnection");
}
