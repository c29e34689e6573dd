#pragma once

#include "Platform/AppPackage.hpp"
#include "Platform/UserDefaults.hpp"
#include "TEVPreferences.hpp"

#include <filesystem>
#include <string_view>

// Which folder the alternative engine serves at launch and how the page's choice is kept: the
// name of a snapshot folder (below snapshotsFolder) in the user defaults, forgotten when another
// build of the app is installed, since a snapshot made for the old one may not fit the new.
namespace TEVWKServerBasePath {

inline constexpr std::string_view serverBasePathKey = "serverBasePath";
inline constexpr std::string_view lastBinaryVersionCodeKey = "lastBinaryVersionCode";
inline constexpr std::string_view lastBinaryVersionNameKey = "lastBinaryVersionName";

// Library/NoCloud/quarra_built_snapshots of the app's folders.
std::filesystem::path snapshotsFolder();

// `DisableDeploy` read from the preferences' own text, false when absent.
bool isDeployDisabled(const TEVPreferences& preferences);

// Whether the package's version code or name differs from the one stored at the last launch
// (true on the first launch). When it does, the current ones are stored, the kept folder is
// forgotten and the defaults are written out.
bool isNewBinary(Platform::UserDefaults& defaults, const Platform::AppPackage& package);

// The folder to serve at launch: the kept snapshot folder unless deploying is disabled, the
// binary is new or none is kept; the package's web content folder otherwise.
std::filesystem::path getStartPath(Platform::UserDefaults& defaults,
                                   const Platform::AppPackage& package,
                                   const std::filesystem::path& wwwFolder, bool deployDisabled);

// Keeps the served folder's name for the next launch and writes the defaults out.
void persistServerBasePath(Platform::UserDefaults& defaults,
                           const std::filesystem::path& basePath);

} // namespace TEVWKServerBasePath
