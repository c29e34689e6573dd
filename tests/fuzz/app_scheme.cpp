// Paths of the app's own scheme as the page asks for them, answered from a real package: the
// decoded path of any URL a page requests, and what the media server hands on for any local
// process that holds its token. The package's www holds files, a folder, a link inside it and
// links that lead out of it (one dangling); the app's own folders hold a file and a link out;
// a secret lies beside them all.
//
// Input: the path; each '|' in it stands for the temporary folder the tree is in, so that
// "/_app_file_" requests can name the app's folders and what lies beside them.
//
// Properties: the answer is 200 or 404; a 200 answer is a regular file, opened, that lies in
// www (or, for "/_app_file_", in the app's folders) by the system's own record of the open file,
// links resolved; and a plain path (no "." or ".." segment) to a regular file that lies there is
// answered.

#include "FuzzSupport.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/SandboxFolders.hpp"
#include "QRAAssetHandler.hpp"
#include "TEVURLSchemeHandler.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Tree {
    FuzzSupport::TemporaryFolder folder;
    fs::path package = folder.path() / "package";
    fs::path www = package / "www";
    std::vector<fs::path> wwwFolder; // as the one root, resolved
    std::vector<fs::path> appFolders;
    std::unique_ptr<QRAAssetHandler> handler;

    Tree() {
        const fs::path outside = folder.path() / "outside";
        fs::create_directories(www / "sub" / "deeper");
        fs::create_directories(outside);
        std::ofstream(package / "config.xml") << "<widget/>";
        std::ofstream(www / "index.html") << "<p>start</p>";
        std::ofstream(www / "clip.webm") << "webm";
        std::ofstream(www / "sub" / "page.html") << "<p>sub</p>";
        std::ofstream(www / "sub" / "deeper" / "n%41me?.js") << "1";
        std::ofstream(outside / "secret.txt") << "secret";
        std::ofstream(outside / "secret.webm") << "secret";
        fs::create_symlink("sub", www / "link-in");
        fs::create_symlink("../../outside", www / "link-out");
        fs::create_symlink(outside / "secret.webm", www / "secret-link.webm");
        fs::create_symlink("../../outside/missing.txt", www / "dangling.txt");

        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder.path() / "cache").c_str(), 1);
        Platform::AppPackage::setMain(std::make_shared<Platform::AppPackage>(package));
        auto& folders = Platform::SandboxFolders::current();
        std::ofstream(folders.documents() / "note.txt") << "note";
        fs::create_symlink(outside, folders.documents() / "out");
        for (const fs::path& root :
             {package, folders.container(), folders.caches(), folders.temporary()})
            appFolders.push_back(fs::canonical(root));
        wwwFolder.push_back(fs::canonical(www));
        handler = std::make_unique<QRAAssetHandler>(www, "app");
    }
};

bool isInside(const fs::path& path, const fs::path& root) {
    return path == root || path.string().starts_with(root.string() + "/");
}

bool isInsideAny(const fs::path& path, const std::vector<fs::path>& roots) {
    return std::ranges::any_of(roots, [&](const fs::path& root) { return isInside(path, root); });
}

// No "." or ".." segment, no NUL.
bool isPlain(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The name has an extension: a dot that neither starts nor ends it.
bool namesAFile(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && dot + 1 < name.size();
}

// The regular file the path leads to, links resolved, when there is one.
std::optional<fs::path> regularFileAt(const fs::path& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error || !fs::is_regular_file(real, error))
        return std::nullopt;
    return real;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    static Tree tree;
    std::string path;
    for (std::size_t i = 0; i < size; ++i)
        path += data[i] == '|' ? tree.folder.path().string() : std::string(1, char(data[i]));

    const Platform::SchemeResponse response = tree.handler->responseForPath(path);
    FuzzSupport::check(response.status == 200 || response.status == 404,
                       "an answer of another status", path);

    constexpr std::string_view prefix = TEVURLSchemeHandler::appFilePrefix;
    const bool isAppFile = path.starts_with(prefix);
    const std::vector<fs::path>& roots = isAppFile ? tree.appFolders : tree.wwwFolder;
    if (response.status == 200) {
        const auto* file = std::get_if<Platform::FileBody>(&response.body);
        FuzzSupport::check(file && file->descriptor && file->descriptor->isOpen(),
                           "a file answered without being opened", path);
        const fs::path opened =
            fs::read_symlink("/proc/self/fd/" + std::to_string(file->descriptor->get()));
        FuzzSupport::check(isInsideAny(opened, roots),
                           "an answered file lies outside: " + opened.string(), path);
    }

    // Plain paths to files that lie where they may are served: the checks above must not hold
    // only because everything is refused.
    const std::string_view rest =
        isAppFile ? std::string_view(path).substr(prefix.size()) : std::string_view(path);
    if (!isPlain(rest) || rest.find(prefix) != std::string_view::npos || !rest.starts_with('/'))
        return 0;
    if (!isAppFile && !namesAFile(rest))
        return 0;
    // Joined as text: a rest that starts "//" is no absolute path below www.
    const auto real =
        regularFileAt(isAppFile ? fs::path(rest) : fs::path(tree.www.string() + std::string(rest)));
    if (real && isInsideAny(*real, roots))
        FuzzSupport::check(response.status == 200, "a file that may be served was refused", path);
    return 0;
}
