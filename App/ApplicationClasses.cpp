#include "ApplicationClasses.hpp"

#include "TEVClassRegistry.hpp"
#include "TEVConnection.hpp"
#include "TEVDevice.hpp"
#include "TEVFile.hpp"

void registerApplicationClasses(TEVClassRegistry& registry) {
    registry.addPlugin<TEVDevice>("TEVDevice");
    registry.addPlugin<TEVConnection>("TEVConnection");
    registry.addPlugin<TEVFile>("TEVFile");
}
