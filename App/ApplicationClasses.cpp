#include "ApplicationClasses.hpp"

#include "HeadlessWebViewEngine.hpp"
#include "TEVClassRegistry.hpp"

void registerApplicationClasses(TEVClassRegistry& registry) {
    registry.addEngine<HeadlessWebViewEngine>("TEVWebViewEngine");
}
