/*
 * Brings schemes and the engine's backend together in either order: schemes registered first wait
 * in the map and are replayed when the backend is set, later ones are passed on at once.
 */
#include "Platform/URLSchemes.hpp"

#include <unordered_map>
#include <utility>

namespace Platform {

namespace {

struct Registry {
    std::unordered_map<std::string, SchemeTaskHandler> handlers;
    std::function<void(const std::string&)> backend;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

void registerURLScheme(const std::string& scheme, SchemeTaskHandler handler) {
    auto& state = registry();
    // Looked up before the assignment, which inserts the key and would make a new scheme seem old.
    const bool isNew = !state.handlers.contains(scheme);
    state.handlers[scheme] = std::move(handler);
    if (isNew && state.backend)
        state.backend(scheme);
}

SchemeTaskHandler urlSchemeHandler(const std::string& scheme) {
    const auto& handlers = registry().handlers;
    const auto found = handlers.find(scheme);
    return found == handlers.end() ? SchemeTaskHandler() : found->second;
}

void setURLSchemeBackend(std::function<void(const std::string& scheme)> backend) {
    auto& state = registry();
    state.backend = std::move(backend);
    if (!state.backend)
        return;
    // The backend must not register a new scheme from here: an insertion can rehash the map under
    // the loop.
    for (const auto& entry : state.handlers)
        state.backend(entry.first);
}

} // namespace Platform
