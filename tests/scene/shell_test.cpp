// Opening targets through the desktop opener (recorded, never started) and reading them from the
// registry path chain.
#include "scene/shellopen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/scratch.h"
#include "core/userreg.h"
#include "objects/actiontable.h"
#include "platform/opener.h"
#include "scene/actions.h"

namespace {

// Every argument vector handed to the opener, in call order. SetUp clears it, and each case clears
// it again, so Opened() sees only the call under test.
std::vector<std::vector<std::string>> Spawned;
// The value RecordSpawn reports back. Set it to false to act as an opener that could not start.
bool SpawnResult = true;

// Copies argv up to its null terminator into strings and starts nothing. The result is whatever
// SpawnResult holds at the time of the call.
bool RecordSpawn(const char* const* argv) {
    std::vector<std::string> args;
    for (; *argv != nullptr; ++argv) args.emplace_back(*argv);
    Spawned.push_back(args);
    return SpawnResult;
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        Spawned.clear();
        SpawnResult = true;
        // From here on, each ShellOpen in the test goes to the recorder instead of a real process.
        SetShellSpawner(RecordSpawn);
    }
    // Puts nullptr back as the spawner when each test ends, replacing the recorder installed in
    // SetUp.
    void TearDown() override { SetShellSpawner(nullptr); }
    // The single target handed to the opener, or "" when nothing was started.
    static std::string Opened() {
        if (Spawned.empty()) return "";
        // The next three checks require exactly one spawn of exactly two arguments, with
        // "xdg-open" first. This proves the target reached the opener as one unsplit argument.
        EXPECT_EQ(Spawned.size(), 1u);
        EXPECT_EQ(Spawned[0].size(), 2u);
        EXPECT_EQ(Spawned[0][0], "xdg-open");
        return Spawned[0].back();
    }
    // Gives each test its own data folder. WriteData puts files under "Datas/", so
    // "USER/Quick.Scn" is later checked as "Datas/USER/Quick.Scn". root() reads the files back,
    // such as "User/Registry.ini".
    DataFolderScope scope_;
};

TEST_F(Shell, TargetsBecomeOneArgumentOfTheOpener) {
    struct Case {
        const char* target;
        bool opened;
    } cases[] = {
        {"Docs/manual.pdf", true},
        {"https://example.org/a?b=c&d", true},
        {"x; rm -rf ~ $(touch y) `z` | w", true},  // handed over as it is, no interpreter sees it
        {"", false},
        {"--help", false},  // would be an option of the opener
    };
    // An empty target and one starting with "--" are refused and leave Spawned empty. Every other
    // target, shell characters included, must arrive unchanged as the opener's last argument.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Spawned.clear();
        EXPECT_EQ(ShellOpen(c.target), c.opened);
        EXPECT_EQ(Opened(), c.opened ? c.target : "");
    }
    Spawned.clear();
    // A spawner failure must reach the caller as false, even for a target that would otherwise be
    // accepted.
    SpawnResult = false;
    EXPECT_FALSE(ShellOpen("doc.pdf"));  // the opener could not start
}

TEST_F(Shell, MailGoesToAMailtoLink) {
    EXPECT_TRUE(SendMailTo("someone@example.org"));
    // The address is passed on with "mailto:" put in front of it.
    EXPECT_EQ(Opened(), "mailto:someone@example.org");
    Spawned.clear();
    std::string huge(5000, 'a');
    // Too long an address is refused outright rather than cut short, and the opener is never
    // called.
    EXPECT_FALSE(SendMailTo(huge.c_str()));  // cut short it would name someone else
    EXPECT_TRUE(Spawned.empty());
}

TEST_F(Shell, JoinRegistryPathAppendsOrReplaces) {
    struct Case {
        const char* part;
        const char* result;
    } cases[] = {
        {"Games", "HKEY_CURRENT_USER/Software/Quorvane/Games"},
        {"HKEY_LOCAL_MACHINE\\Software\\X", "HKEY_LOCAL_MACHINE\\Software\\X"},
        {"", "HKEY_CURRENT_USER/Software/Quorvane/"},
    };
    for (const Case& c : cases) {
        // Relative parts are appended after a '/', a part naming an HKEY_ root replaces the whole
        // path, and an empty part leaves a trailing '/'. Each of these returns 1.
        char path[RegistryPathBytes] = "HKEY_CURRENT_USER/Software/Quorvane";
        EXPECT_EQ(JoinRegistryPath(c.part, path, sizeof path), 1);
        EXPECT_STREQ(path, c.result);
    }
    // The base string is 35 characters. Appending "/LongerThanTheRoomLeft" (22 characters) would
    // need 58 bytes with the terminator, more than the 40 given. So the call returns 0 and the
    // buffer is left untouched.
    char small[40] = "HKEY_CURRENT_USER/Software/Quorvane";
    EXPECT_EQ(JoinRegistryPath("LongerThanTheRoomLeft", small, sizeof small), 0);
    EXPECT_STREQ(small, "HKEY_CURRENT_USER/Software/Quorvane");
}

TEST_F(Shell, RegistryPathChainsOneNodePerSegment) {
    // Creates the first three segments so that only "New" is missing when the chain is opened.
    ASSERT_TRUE(UserRegWriteString("HKEY_CURRENT_USER/Software/Quorvane", "v", "1"));
    // The lower-case root is matched, '\\' counts as a separator, and the empty segment between
    // "//" is skipped.
    RegistryPath* chain = OpenRegistryPath("hkey_current_user/Software\\Quorvane//New");
    std::vector<std::string> keys;
    RegistryPath* last = nullptr;
    // Each node's key is the path up to and including its own segment, so the chain has one node
    // per segment.
    for (RegistryPath* node = chain; node != nullptr; node = node->next) {
        keys.push_back(node->key);
        last = node;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"HKEY_CURRENT_USER", "HKEY_CURRENT_USER/Software",
                                              "HKEY_CURRENT_USER/Software/Quorvane",
                                              "HKEY_CURRENT_USER/Software/Quorvane/New"}));
    ASSERT_NE(last, nullptr);
    // Only the last node is checked: "New" did not exist before the call, so it reports created as
    // 1.
    EXPECT_EQ(last->created, 1);
    CloseRegistryPath(chain);
    // No root to open the first segment under.
    for (const char* text : {"Software/Quorvane", "", "HKEY_NOPE/x", "x\\HKEY_CURRENT_USER"})
        EXPECT_EQ(OpenRegistryPath(text), nullptr) << text;
    char out[RegistryStringBytes];
    // A failed read returns the text "error" written into out, not a null pointer.
    EXPECT_STREQ(ReadRegistryString("Software/Quorvane", "v", out), "error");
    EXPECT_STREQ(ReadRegistryString("HKEY_CURRENT_USER/Software/Quorvane", "v", out), "1");
}

TEST_F(Shell, RegistryTargetsAreReadThenOpened) {
    ASSERT_TRUE(UserRegWriteString("HKEY_CURRENT_USER/Software/Quorvane/Links", "Site", "https://example.org/"));
    ASSERT_TRUE(UserRegWriteString("HKEY_LOCAL_MACHINE/Software/Maker", "Manual", "Docs/manual.pdf"));
    ASSERT_TRUE(UserRegWriteString("HKEY_CURRENT_USER/Software/Quorvane", "Top", "top.txt"));
    // Stores the literal "error", which callers cannot tell apart from a failed read.
    ASSERT_TRUE(UserRegWriteString("HKEY_CURRENT_USER/Software/Quorvane/Links", "Bad", "error"));
    // A snapshot of the registry file, so the test can show at the end that lookups created no
    // key.
    std::string fileBefore;
    {
        auto bytes = scope_.root().Read("User/Registry.ini");
        fileBefore.assign(bytes.begin(), bytes.end());
    }
    struct Case {
        const char* text;
        const char* opened;  // "" : nothing opened and false
    } cases[] = {
        {"Links\\Site.lnk", "https://example.org/"},
        {"links/site", "https://example.org/"},
        {"HKEY_LOCAL_MACHINE\\Software\\Maker\\Manual.txt", "Docs/manual.pdf"},
        {"Top", "top.txt"},
        {"Links\\Missing", ""},
        {"Nowhere\\Site", ""},
        {"Links\\Bad", ""},  // a stored "error" cannot be told from a failed read
        {"HKEY_BOGUS\\Site", ""},
    };
    // Relative texts resolve under HKEY_CURRENT_USER/Software/Quorvane, and names are matched
    // without case ("links/site" finds Links/Site). A trailing ".lnk" or ".txt" is dropped from
    // the value name. Every failed lookup opens nothing and returns false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Spawned.clear();
        // True is expected exactly when the case names a target, that is, when its opened text is
        // not empty.
        EXPECT_EQ(OpenRegistryTarget(c.text), c.opened[0] != 0);
        EXPECT_EQ(Opened(), c.opened);
    }
    auto bytes = scope_.root().Read("User/Registry.ini");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), fileBefore);  // reads created no key
}

// System command 8 opens what the registry value names, and only when there is none the record's
// second text; 7 opens the second text at once.
TEST_F(Shell, SystemCommandsOpenRegistryTargetsOrFallBackToTheSecondText) {
    ASSERT_TRUE(UserRegWriteString("HKEY_CURRENT_USER/Software/Quorvane/Links", "Site", "https://example.org/"));
    struct Case {
        int32_t code;
        const char* text;
        const char* opened;
    } cases[] = {
        {8, "Links\\Site", "https://example.org/"},
        {8, "Links\\Missing", "fallback.pdf"},
        {7, "Links\\Site", "fallback.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Spawned.clear();
        // Starts from a blank record so that only Action, Param and both texts differ between
        // cases.
        EventRecord r = BlankEventRecord();
        r.Action = ActionSystemCommand;
        r.Param = c.code;
        // The "%s" form copies the case text and truncates it to fit the fixed buffer.
        std::snprintf(r.Text, sizeof r.Text, "%s", c.text);
        std::snprintf(r.Text2, sizeof r.Text2, "%s", "fallback.pdf");
        // Code 8 tries the registry value named by Text and falls back to Text2 only when the read
        // fails. Code 7 opens Text2 without reading the registry.
        SystemCommandAction(&r);
        EXPECT_EQ(Opened(), c.opened);
    }
}

// System command 17 empties the user folder of the data folder, down every sub-folder, and
// touches nothing outside it.
TEST_F(Shell, SystemCommandClearsTheUserFolderOfTheData) {
    scope_.WriteData("USER/Quick.Scn", "scene");
    scope_.WriteData("USER/Scripts/Crate.evt", "events");
    scope_.WriteData("SCN/Level.Scn", "level");
    ASSERT_TRUE(UserRegWriteString("HKEY_CURRENT_USER/Software/Quorvane", "Kept", "1"));
    EventRecord r = BlankEventRecord();
    r.Action = ActionSystemCommand;
    r.Param = 17;
    // Command 17 must remove the files in Datas/USER, including those in its sub-folder, and leave
    // Datas/SCN and the registry value alone.
    SystemCommandAction(&r);
    EXPECT_FALSE(scope_.root().Exists("Datas/USER/Quick.Scn"));
    EXPECT_FALSE(scope_.root().Exists("Datas/USER/Scripts/Crate.evt"));
    EXPECT_TRUE(scope_.root().Exists("Datas/SCN/Level.Scn"));
    char out[RegistryStringBytes];
    EXPECT_STREQ(ReadRegistryString("HKEY_CURRENT_USER/Software/Quorvane", "Kept", out), "1");
}

}  // namespace
