#pragma once

class TEVClassRegistry;

// Adds every plugin class the application ships to the class table.
void registerApplicationClasses(TEVClassRegistry& registry);
