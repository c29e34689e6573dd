/*
 * Builds a small tree of real files and symbolic links in a temporary folder and asks whether
 * paths lead into its root once links and ".." are followed. The fixture makes the tree anew for
 * each test, and the tests compare the answers of isPathInside, isPathInsideAny and resolvedPath
 * with where the paths lead on disk.
 */
#include "Platform/PathContainment.hpp"
#include "PrivateFolders.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// root/ holds a file, a folder, links that stay inside and links that lead out; "root-sibling"
// shares the root's name as a prefix.
class PathContainmentTest : public ::testing::Test {
protected:
    // The base is made canonical first: resolvedPath answers with links followed, so a temporary
    // folder reached through a link would make the expected strings differ.
    PathContainmentTest() : base(fs::canonical(folder.path())), root(base / "root") {
        fs::create_directories(root / "dir");
        fs::create_directories(base / "root-sibling");
        std::ofstream(root / "file.txt") << "in";
        std::ofstream(base / "secret.txt") << "out";
        fs::create_symlink(root / "file.txt", root / "inward");
        fs::create_symlink("../secret.txt", root / "outward");
        fs::create_directory_symlink(base, root / "up");
        // The target is not created, so the link exists while what it names does not, and that
        // target would lie beside root, hence outside.
        fs::create_symlink(base / "nothing-yet", root / "dangling");
    }

    // Declared before base and root, since members are initialised in this order and base is
    // computed from folder.path().
    TemporaryFolder folder;
    fs::path base;
    fs::path root;
};

TEST_F(PathContainmentTest, PathsAreInsideWhereTheyReallyLead) {
    const struct {
        fs::path path;
        bool inside;
    } cases[] = {
        {root, true},
        {root / "file.txt", true},
        {root / "dir", true},
        {root / "dir/missing/deeper.txt", true},
        {root / "inward", true},
        {root / "dir/../file.txt", true},
        {root / "outward", false},
        {root / "up/secret.txt", false},
        {root / "up/root/file.txt", true}, // out and back in: it is the same file
        {root / "up/missing.txt", false},
        {root / "dangling", false},
        {root / "dangling/below.txt", false},
        {root / "missing/../../secret.txt", false},
        {root / "../secret.txt", false},
        {base / "root-sibling", false},
        {base / "root-sibling/x", false},
        {"relative/path", false},
        {"/", false},
    };
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(Platform::isPathInside(path.string(), root.string()), inside) << path;

    EXPECT_FALSE(Platform::isPathInside((root / "file.txt").string(), (base / "gone").string()))
        << "a root that does not exist holds nothing";
    EXPECT_TRUE(Platform::isPathInside((base / "secret.txt").string(), "/"));
    // The first root does not hold the file and the second does, so the match has to be found past
    // the first entry.
    const std::string roots[] = {(base / "root-sibling").string(), root.string()};
    EXPECT_TRUE(Platform::isPathInsideAny((root / "file.txt").string(), roots));
    EXPECT_FALSE(Platform::isPathInsideAny((base / "secret.txt").string(), roots));
}

TEST_F(PathContainmentTest, ResolvedPathsKeepTheMissingRest) {
    EXPECT_EQ(Platform::resolvedPath((root / "inward").string()), (root / "file.txt").string());
    // "up" leads to base, so "up/root/dir" is root/dir; "a" and "b" do not exist and are appended
    // as they stand.
    EXPECT_EQ(Platform::resolvedPath((root / "up/root/dir/a/b").string()),
              (root / "dir/a/b").string());
    EXPECT_EQ(Platform::resolvedPath((root / "dir/a/../b").string()), std::nullopt)
        << "what \"..\" climbs out of does not exist, so where it leads is unknown";
}

} // namespace
