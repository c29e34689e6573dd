#pragma once

#include <optional>
#include <string>
#include <vector>

// The commands that put an app on a desktop:
//   tevara install <app-package>             its desktop file in the user's applications folder
//   tevara uninstall <app-package | app-id>  removes that file
//   tevara package <app-package> --deb [--output DIR]   a Debian package of the app
// Answers the exit status (2 for arguments that make no sense), or nullopt when
// `arguments[0]` names none of them.
std::optional<int> runDistributionCommand(const std::vector<std::string>& arguments);
