/*
 * Decides which folder the alternative engine serves at start: the packaged www folder or a saved
 * snapshot. getStartPath compares the package's versions with the stored ones, and a difference
 * clears the saved choice. persistServerBasePath stores just a folder name, and getStartPath joins
 * it to the current snapshots folder.
 */
#include "TEVWKServerBasePath.hpp"

#include "Platform/BoolValue.hpp"
#include "Platform/SandboxFolders.hpp"

namespace fs = std::filesystem;

namespace TEVWKServerBasePath {

namespace {

// A missing key and a value of another type both read as an empty string, so callers that must
// tell absence apart check the key themselves.
std::string storedText(const Platform::UserDefaults& defaults, std::string_view key) {
    const auto value = defaults.objectForKey(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string infoText(const Platform::AppPackage& package, std::string_view key) {
    const auto value = package.objectForInfoDictionaryKey(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The last component of the path as written, ignoring a trailing slash.
std::string lastComponent(const fs::path& path) {
    // "a/b/" has an empty filename, so its parent "a/b" is asked instead and gives "b".
    fs::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return name.string();
}

} // namespace

fs::path snapshotsFolder() {
    return Platform::SandboxFolders::current().library() / "NoCloud" / "quarra_built_snapshots";
}

bool isDeployDisabled(const TEVPreferences& preferences) {
    const auto value = preferences.tevaraSettingForKey("DisableDeploy");
    return value && Platform::boolValue(*value);
}

// More than a query: a true answer also records the new versions and clears the saved path, so a
// second call with the same package returns false.
bool isNewBinary(Platform::UserDefaults& defaults, const Platform::AppPackage& package) {
    const std::string code = infoText(package, "CFBundleVersion");
    const std::string name = infoText(package, "CFBundleShortVersionString");
    const auto storedCode = defaults.objectForKey(lastBinaryVersionCodeKey);
    const auto storedName = defaults.objectForKey(lastBinaryVersionNameKey);
    // The presence checks keep a first start from passing as known when the package's version
    // texts are empty too.
    if (storedCode && storedName && storedText(defaults, lastBinaryVersionCodeKey) == code &&
        storedText(defaults, lastBinaryVersionNameKey) == name)
        return false;
    defaults.setObject(lastBinaryVersionCodeKey, code);
    defaults.setObject(lastBinaryVersionNameKey, name);
    defaults.setObject(serverBasePathKey, "");
    defaults.synchronize();
    return true;
}

fs::path getStartPath(Platform::UserDefaults& defaults, const Platform::AppPackage& package,
                      const fs::path& wwwFolder, bool deployDisabled) {
    // The short circuit matters: with deploy disabled isNewBinary does not run, so the stored
    // versions and the saved path stay as they are.
    if (deployDisabled || isNewBinary(defaults, package))
        return wwwFolder;
    // Whatever folders precede the name are dropped: a stored "/old/place/snap1" leads to "snap1"
    // under today's snapshots folder.
    const std::string saved = lastComponent(storedText(defaults, serverBasePathKey));
    // "." and ".." would name the snapshots' parent, not a snapshot.
    if (saved.empty() || saved == "." || saved == "..")
        return wwwFolder;
    return snapshotsFolder() / saved;
}

void persistServerBasePath(Platform::UserDefaults& defaults, const fs::path& basePath) {
    defaults.setObject(serverBasePathKey, lastComponent(basePath));
    defaults.synchronize();
}

} // namespace TEVWKServerBasePath
