/*
 * Holds the installed sheet factory in one shared slot, null until set; replacing it drops the
 * slot's share, which can end a factory fetched earlier.
 */
#include "Platform/BrowserSheet.hpp"

namespace Platform {

namespace {

std::shared_ptr<BrowserSheetFactory>& currentFactory() {
    static std::shared_ptr<BrowserSheetFactory> factory;
    return factory;
}

} // namespace

BrowserSheetFactory* BrowserSheetFactory::current() {
    return currentFactory().get();
}

void BrowserSheetFactory::setCurrent(std::shared_ptr<BrowserSheetFactory> factory) {
    currentFactory() = std::move(factory);
}

} // namespace Platform
