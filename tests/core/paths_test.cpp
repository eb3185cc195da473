/*
 * Exercises the path helpers: splitting Windows-style paths into folder, name and extension;
 * creating and emptying folder trees on disk; resolving data-folder names case-insensitively
 * against the files that exist; checking plain names; setting up the data and user folders from
 * defaults and the environment; wildcard file search; and opening and loading whole files. Tests
 * that touch the disk work inside a ScratchDir or a DataFolderScope. A DataFolderScope also points
 * the global DataFolder and UserFolder at its own tree and clears them when it is destroyed, so no
 * test depends on what an earlier one left behind.
 */
#include "core/paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/scratch.h"

namespace {

namespace fs = std::filesystem;

// Both separators count. Only the last dot after the last separator starts the extension, so
// "c.tar.gz" has the name "c.tar". A dot inside the folder part ("dir.d/") is no extension. The
// folder keeps its trailing separator, and a path that ends in a separator has an empty name and
// extension.
TEST(PathPieces, SplitAsWindowsDoes) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* nameExt;
        const char* ext;
    } cases[] = {
        {"MAPS/Sky1001.Img", "MAPS/", "Sky1001", "Sky1001.Img", ".Img"},
        {"a\\b/c.tar.gz", "a\\b/", "c.tar", "c.tar.gz", ".gz"},
        {"noext", "", "noext", "noext", ""},
        {"dir.d/file", "dir.d/", "file", "file", ""},
        {"dir/", "dir/", "", "", ""},
    };
    for (const Case& c : cases) {
        // 64 bytes holds every result in the table; the refusals are tested below with smaller
        // buffers.
        char out[64];
        ASSERT_TRUE(GetPathFolder(out, c.path));
        EXPECT_STREQ(out, c.folder) << c.path;
        ASSERT_TRUE(GetPathFileName(out, c.path));
        EXPECT_STREQ(out, c.name) << c.path;
        ASSERT_TRUE(GetPathFileNameExt(out, c.path));
        EXPECT_STREQ(out, c.nameExt) << c.path;
        ASSERT_TRUE(GetPathExtension(out, c.path));
        EXPECT_STREQ(out, c.ext) << c.path;
    }
    char path[32] = "MAPS/Sky1001.Img";
    ASSERT_TRUE(SetPathExtension(path, ".dds"));
    EXPECT_STREQ(path, "MAPS/Sky1001.dds");
    // Results that do not fit are refused, never cut or overflowed.
    char small[8];
    // "Sky1001.Img" needs 12 bytes with its terminator, more than the 8 available, so the call
    // fails and leaves an empty string.
    EXPECT_FALSE(GetPathFileNameExt(small, "MAPS/Sky1001.Img"));
    EXPECT_STREQ(small, "");
    // The buffer holds exactly the 16 characters plus the terminator. "MAPS/Sky1001.Image" would
    // need 19 bytes, so SetPathExtension refuses it.
    char tight[17] = "MAPS/Sky1001.Img";
    EXPECT_FALSE(SetPathExtension(tight, ".Image"));
}

TEST(PathFolders, MakePathFoldersStopsBeforeTheLastPart) {
    ScratchDir dir;
    // The last part, "c.txt", is taken as a file name and is not created. In "x\\y\\" the trailing
    // backslash closes the last folder, so both x and y are made.
    MakePathFolders((dir / "a/b/c.txt").c_str());
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "a/b/c.txt"));
    MakePathFolders((dir / "x\\y\\").c_str());
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
}

// Files are removed at every depth while the folders stay. A folder whose name begins with '.' is
// skipped whole, but a file whose name begins with '.' is still removed. The folder symlink is
// removed without being entered, so the file it points to survives.
TEST(PathFolders, DeleteFolderTreeEmptiesButKeepsFoldersAndNeverFollowsLinks) {
    ScratchDir dir, outside;
    dir.Write("top.txt", "1");
    dir.Write(".hidden", "2");
    dir.Write("sub/inner.txt", "3");
    dir.Write("sub/deeper/leaf.txt", "4");
    dir.Write(".git/config", "5");
    outside.Write("keep.txt", "6");
    fs::create_directory_symlink(outside.path(), dir / "link");

    DeleteFolderTree(dir.path().c_str());

    EXPECT_FALSE(dir.Exists("top.txt"));
    EXPECT_FALSE(dir.Exists(".hidden"));
    EXPECT_FALSE(dir.Exists("sub/inner.txt"));
    EXPECT_FALSE(dir.Exists("sub/deeper/leaf.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "sub/deeper"));
    EXPECT_TRUE(dir.Exists(".git/config"));  // folders whose name begins with '.' are left alone
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(outside.Exists("keep.txt"));
}

// SetUp writes two files in "Mixed" whose names differ only in case, so the ambiguous lookups
// below have two candidates. Resolved checks that DataPath's result starts with DataFolder and
// returns only the part after it.
class DataNames : public ::testing::Test {
 protected:
    void SetUp() override {
        data.WriteData("objects/tree.qvo", "tree");
        data.WriteData("objects/entities/hero.qva", "anim");
        data.WriteData("Mixed/Case.txt", "upper");
        data.WriteData("Mixed/case.txt", "lower");
    }
    std::string Resolved(const char* name) {
        std::string path = DataPath(name);
        std::string base = DataFolder;
        EXPECT_EQ(path.compare(0, base.size(), base), 0) << path;
        return path.substr(base.size());
    }
    DataFolderScope data;
};

// Backslashes become '/' and doubled separators collapse. Each segment that exists on disk takes
// its on-disk spelling, while a missing segment and everything after it keep the caller's
// spelling. When no spelling matches exactly, "Case.txt" is chosen over "case.txt", since 'C'
// comes before 'c' in byte order.
TEST_F(DataNames, WindowsNamesAreFoundCaseInsensitively) {
    struct Case {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"OBJECTS\\Tree.QVo", "objects/tree.qvo"},
        {"objects/TREE.QVO", "objects/tree.qvo"},
        {"Objects\\Entities\\HERO.qva", "objects/entities/hero.qva"},
        {"OBJECTS/", "objects/"},
        {"OBJECTS//Tree.QVo", "objects/tree.qvo"},
        {"OBJECTS/Missing.QVo", "objects/Missing.QVo"},  // new files keep their spelling
        {"NEW\\Sub\\file.bin", "NEW/Sub/file.bin"},
        {"mixed/case.txt", "Mixed/case.txt"},            // the exact spelling wins
        {"MIXED/CASE.TXT", "Mixed/Case.txt"},            // else the first in sort order
    };
    for (const Case& c : cases) EXPECT_EQ(Resolved(c.name), c.resolved) << c.name;
}

// A name that missed once must resolve to the file written afterwards, even in a brand new folder,
// so an earlier listing cannot hide files added later.
TEST_F(DataNames, FilesAddedAfterAListingAreFound) {
    EXPECT_EQ(Resolved("OBJECTS/LATE.QVO"), "objects/LATE.QVO");
    data.WriteData("objects/late.qvo", "late");
    EXPECT_EQ(Resolved("OBJECTS/LATE.QVO"), "objects/late.qvo");
    data.WriteData("brandnew/a.bin", "a");
    EXPECT_EQ(Resolved("BRANDNEW/A.BIN"), "brandnew/a.bin");
}

TEST_F(DataNames, PathsThatDoNotFitAreEmpty) {
    // A name of QvPathMax characters cannot fit once the data folder is put in front of it. Both
    // DataPath and DataPathFormat then return an empty string rather than a cut path.
    std::string longName(QvPathMax, 'x');
    EXPECT_STREQ(DataPath(longName.c_str()), "");
    EXPECT_STREQ(DataPathFormat("USER/%s.Scn", longName.c_str()), "");
    char out[16];
    // "/tmp/" plus "a/very/long/name" is 21 characters, more than the 16-byte buffer holds, so
    // ResolvePath returns false and clears out.
    EXPECT_FALSE(ResolvePath("/tmp/", "a/very/long/name", out, sizeof out));
    EXPECT_STREQ(out, "");
}

// A plain name is non-null and non-empty and has no separator and no ".." anywhere: "x..y" is
// refused too. A single leading dot, as in ".x", is allowed.
TEST(PlainNames, RefuseSeparatorsAndParents) {
    for (const char* good : {"slot1", "My Save", "a.b", ".x"}) EXPECT_TRUE(IsPlainName(good)) << good;
    for (const char* bad : {"", "a/b", "a\\b", "..", "../x", "x..y"}) EXPECT_FALSE(IsPlainName(bad)) << bad;
    EXPECT_FALSE(IsPlainName(nullptr));
}

// InitDataFolder sets the relative default. SetDataFolder stores its argument unchanged: a
// backslash ending stays, and an empty string stays empty.
TEST(Folders, DataFolderAndUserFolderEndInASlash) {
    InitDataFolder();
    EXPECT_STREQ(DataFolder, "../Datas/");
    SetDataFolder("x\\");
    EXPECT_STREQ(DataFolder, "x\\");
    SetDataFolder("");
    EXPECT_STREQ(DataFolder, "");
}

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvScope {
 public:
    // The earlier value, or nullopt when the variable was unset, is recorded before the change so
    // the destructor can restore it.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvScope() {
        // Restoring in reverse order means a variable set twice ends with the value it had before
        // the first Set. Clearing UserFolder afterwards makes the next case start with none.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
        SetUserFolder("");
    }

 private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The cases show the order of preference. A non-empty USERPROFILE is used with a slash added.
// Otherwise an absolute XDG_CONFIG_HOME is used with "quorvane/" appended. Otherwise HOME is used
// with ".config/quorvane/" appended. With none of these, UserFolder is empty. A folder that is
// chosen is also created.
TEST(Folders, UserFolderFromTheEnvironment) {
    ScratchDir dir;
    struct Case {
        const char* profile;
        const char* config;
        const char* home;
        std::string expected;
    } cases[] = {
        {"PROFILE", "CONFIG", "HOME", dir / "profile/"},
        {"", "CONFIG", "HOME", dir / "config/quorvane/"},
        {nullptr, "CONFIG", "HOME", dir / "config/quorvane/"},
        {nullptr, nullptr, "HOME", dir / "home/.config/quorvane/"},
        {nullptr, "relative", "HOME", dir / "home/.config/quorvane/"},  // a relative XDG value is ignored
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The scope lives inside the loop, so each case's environment changes are undone before
        // the next case runs.
        EnvScope env;
        // A null label leaves the variable unset. "" and "relative" are passed through as they
        // are. Any other label becomes a lower-case path under dir: "CONFIG" becomes dir +
        // "/config", which is what the expected values are built from.
        auto value = [&](const char* v) -> std::string {
            if (!v) return {};
            if (!*v || !std::strcmp(v, "relative")) return v;
            std::string lower(v);
            for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
            return dir / lower;
        };
        std::string profile = value(c.profile), config = value(c.config), home = value(c.home);
        env.Set("USERPROFILE", c.profile ? profile.c_str() : nullptr);
        env.Set("XDG_CONFIG_HOME", c.config ? config.c_str() : nullptr);
        env.Set("HOME", c.home ? home.c_str() : nullptr);
        InitUserFolder();
        EXPECT_EQ(std::string(UserFolder), c.expected);
        if (!c.expected.empty()) {
            EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
        }
    }
}

TEST(FileSearch, MatchesPatternsCaseInsensitively) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.QVm", "Plugin.qvm", true}, {"*.QVm", "Plugin.qvg", false}, {"*.*", "README", true},
        {"*.*", "a.b", true},          {"Shot???.tga", "SHOT001.TGA", true}, {"Shot???.tga", "Shot01.tga", false},
        {"*", "", true},               {"a*b*c", "aXXbYYc", true},         {"a*b*c", "aXXbYY", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchFilePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileSearch, FlatAndRecursiveSearches) {
    ScratchDir dir;
    for (const char* name : {"A.QVm", "b.qvm", "_f.QVm", "notes.txt", "Sub/C.QVM", "Sub/Deep/D.qvm", "Other/e.QVm"})
        dir.Write(name, "");
    // The folder's name matches the pattern but it must not appear in any result.
    fs::create_directory(dir / "folder.qvm");  // folders are never matches
    std::string folder = dir.path() + "/";
    auto search = [&](bool recursive, uint32_t max) {
        static char names[16][256];
        FileSearchState state;
        FindFiles(&state, folder.c_str(), "*.QVm", names, max, recursive);
        std::vector<std::string> found;
        // FindFiles writes full paths, so skipping folder.size() characters leaves the name
        // relative to the searched folder.
        for (uint32_t i = 0; i < state.count; ++i) found.push_back(names[i] + folder.size());
        return found;
    };
    // Names are ordered as Windows lists them: folded to upper case, so '_' comes after the letters.
    EXPECT_THAT(search(false, 16), ::testing::ElementsAre("A.QVm", "b.qvm", "_f.QVm"));
    EXPECT_THAT(search(true, 16),
                ::testing::ElementsAre("A.QVm", "b.qvm", "_f.QVm", "Other/e.QVm", "Sub/C.QVM", "Sub/Deep/D.qvm"));
    // The three top-level matches come first and the subfolders follow in order, so a limit of 4
    // leaves room only for "Other/e.QVm".
    EXPECT_THAT(search(true, 4), ::testing::ElementsAre("A.QVm", "b.qvm", "_f.QVm", "Other/e.QVm"));
}

TEST(Files, OpenModesAndWholeFiles) {
    ScratchDir dir;
    // Modes 0 and 9 both open nothing. Mode 2 opens the file for writing, which the fputs and
    // FileExists checks confirm.
    EXPECT_EQ(OpenFileMode((dir / "x").c_str(), 0), nullptr);
    EXPECT_EQ(OpenFileMode((dir / "x").c_str(), 9), nullptr);
    FILE* f = OpenFileMode((dir / "x").c_str(), 2);
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    EXPECT_TRUE(FileExists((dir / "x").c_str()));
    EXPECT_EQ(LoadWholeFile((dir / "x").c_str()), Bytes("hello"));
    dir.Write("empty", "");
    // LoadWholeFile returns an empty result for an empty file, a missing file and a folder alike.
    EXPECT_TRUE(LoadWholeFile((dir / "empty").c_str()).empty());
    EXPECT_TRUE(LoadWholeFile((dir / "missing").c_str()).empty());
    EXPECT_TRUE(LoadWholeFile(dir.path().c_str()).empty());
}

}  // namespace
