// tevfile URLs as the file plugin and the tevfile scheme resolve them, against a real folder
// tree: file systems rooted in a temporary folder that holds files, a folder, a link inside and
// links that lead out of it (one dangling), with a secret file beside the roots.
//
// Input: the URL on the first line, a path to look up below it (as getFile asks) on the second.
//
// Properties: a device path, an opened file and an entry's native URL never lie outside their
// file system's root, links resolved; a device path turns into a URL that resolves back to it.

#include "FuzzSupport.hpp"
#include "Platform/URL.hpp"
#include "TEVFilesystemURL.hpp"
#include "TEVLocalFilesystem.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Tree {
    FuzzSupport::TemporaryFolder folder;
    fs::path container = folder.path() / "container";
    std::vector<std::unique_ptr<TEVLocalFilesystem>> fileSystems;

    Tree() {
        const fs::path documents = container / "Documents";
        fs::create_directories(documents / "sub folder" / "deeper");
        fs::create_directories(container / "tmp");
        fs::create_directories(folder.path() / "outside");
        std::ofstream(documents / "file.txt") << "inside";
        std::ofstream(documents / "sub folder" / "deeper" / "n%41me?.txt") << "inside";
        std::ofstream(folder.path() / "outside" / "secret.txt") << "outside";
        fs::create_symlink("sub folder", documents / "link-in");
        fs::create_symlink("../../outside", documents / "link-out");
        fs::create_symlink(folder.path() / "outside" / "secret.txt", documents / "secret-link");
        fs::create_symlink("../../outside/missing", documents / "dangling");
        fileSystems.push_back(std::make_unique<TEVLocalFilesystem>("persistent", documents));
        fileSystems.push_back(std::make_unique<TEVLocalFilesystem>("temporary", container / "tmp"));
        fileSystems.push_back(std::make_unique<TEVLocalFilesystem>("root", container));
        fileSystems.push_back(std::make_unique<TEVLocalFilesystem>(
            "bundle", documents, TEVLocalFilesystem::Access::ReadOnly));
    }
};

bool isInside(const fs::path& path, const std::string& root) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(path, error);
    const fs::path realRoot = fs::canonical(root, error);
    if (real == realRoot)
        return true;
    const std::string prefix = realRoot.string() + "/";
    return real.string().starts_with(prefix);
}

// Repeated and trailing slashes name the same item.
bool sameItem(const std::string& a, const std::string& b) {
    const auto plain = [](const std::string& path) {
        std::string result;
        for (const char c : path)
            if (c != '/' || !result.ends_with('/'))
                result.push_back(c);
        while (result.size() > 1 && result.ends_with('/'))
            result.pop_back();
        return result;
    };
    return plain(a) == plain(b);
}

void checkResolution(TEVLocalFilesystem& fileSystem, const TEVFilesystemURL& url,
                     const std::string& text) {
    const auto devicePath = fileSystem.filesystemPathForURL(url);
    if (devicePath) {
        FuzzSupport::check(isInside(*devicePath, fileSystem.fsRoot()),
                           "a device path leaves its root: " + *devicePath, text);
        // A '#' stays as it is in the file system's URL escaping, where it starts a fragment: a
        // name holding one does not come back.
        const auto back = devicePath->find('#') == std::string::npos
                              ? fileSystem.URLforFilesystemPath(*devicePath)
                              : std::nullopt;
        const auto again = back ? fileSystem.filesystemPathForURL(*back) : std::nullopt;
        FuzzSupport::check(devicePath->find('#') != std::string::npos ||
                               (again && sameItem(*again, *devicePath)),
                           "a device path does not come back from its URL: " + *devicePath,
                           back ? back->absoluteURL() : text);
    }
    auto opened = fileSystem.openFileAtURL(url);
    if (auto* file = std::get_if<TEVFileSystem::OpenedFile>(&opened)) {
        FuzzSupport::check(devicePath.has_value(), "a file opened without a device path", text);
        const auto link = fs::read_symlink("/proc/self/fd/" + std::to_string(file->descriptor.get()));
        FuzzSupport::check(isInside(link, fileSystem.fsRoot()),
                           "an opened file lies outside its root: " + link.string(), text);
    }
    if (const auto entry = fileSystem.makeEntryForLocalURL(url)) {
        const auto native = Platform::URL::parse((*entry)["nativeURL"].get<std::string>());
        const auto path = native ? native->filePath() : std::nullopt;
        FuzzSupport::check(path && isInside(*path, fileSystem.fsRoot()),
                           "an entry's native URL leaves its root", entry->dump());
    }
}

void checkLookUp(TEVLocalFilesystem& fileSystem, const TEVFilesystemURL& base,
                 const std::string& requested, const std::string& text) {
    static const Platform::JsonValue noCreation = Platform::JsonValue::object();
    const TEVPluginResult result = fileSystem.getFileForURL(base, requested, noCreation);
    if (result.status() != TEVCommandStatus_OK || !result.message())
        return;
    const auto native = Platform::URL::parse((*result.message())["nativeURL"].get<std::string>());
    const auto path = native ? native->filePath() : std::nullopt;
    FuzzSupport::check(path && isInside(*path, fileSystem.fsRoot()),
                       "a looked-up entry leaves its root", result.message()->dump() + "\n" + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    static Tree tree;
    FuzzSupport::FuzzInput input(data, size);
    const std::string text = input.line();
    const std::string requested = input.line();
    const TEVFilesystemURL url(text);
    for (const auto& fileSystem : tree.fileSystems) {
        // The URL's own file system, and every other one as if it had named it.
        if (url.fileSystemName() != fileSystem->name() && !url.fullPath())
            continue;
        checkResolution(*fileSystem, url, text);
        checkLookUp(*fileSystem, url, requested, text);
    }
    return 0;
}
