#pragma once

#include <string>

// The files of a new app package, for an app id that is valid and a name of any text: the name
// is escaped wherever it is written.
namespace AppTemplate {

// Served from the app's own scheme (app://localhost), which the navigation filter lets the app
// load inside; the usual plugins; the web inspector on.
std::string configXml(const std::string& appId, const std::string& name);
std::string infoPlist(const std::string& appId, const std::string& name);
// Waits for deviceready, shows what the Device plugin answered and writes it to the console.
std::string indexHtml(const std::string& name);

} // namespace AppTemplate
