#pragma once

class TEVClassRegistry;

// Adds every plugin and engine class this application ships to the class table.
void registerApplicationClasses(TEVClassRegistry& registry);
