#pragma once

#include <string>

// The alternative engine's views share one process pool of their own: its pages never share a
// web content process with pages of the default engine.
struct TEVWKProcessPoolFactory {
    static std::string sharedProcessPool() { return "TEVWKWebViewEngine"; }
};
