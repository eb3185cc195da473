/*
 * Tests loading and saving the user settings file and reading the game settings file, each inside
 * a DataFolderScope that holds the files. User-file tests write bytes made by
 * datakit::MakeUserConfig, call LoadUserConfig and check the global UserConfig; save tests call
 * SaveUserConfig and read the file back as 32-bit words. Game-file tests write through
 * datakit::WriteGameConfig, then call ReadGameConfig or LoadGameSettings and check the global
 * GameSettings. Each fixture resets its globals in SetUp and TearDown, so no test sees another's
 * values.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/binio.h"
#include "core/scratch.h"
#include "datakit/gameconfig.h"
#include "datakit/userconfig.h"

namespace {

// Splits the bytes into 32-bit words as BinReader's U32 reads them; 1 to 3 trailing bytes are
// dropped, so a 40-byte file gives 10 words.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words;
    BinReader in(bytes.data(), bytes.size());
    while (in.Remaining() >= 4) words.push_back(in.U32());
    return words;
}

// Resets the global UserConfig before and after each test so every load starts from defaults; data
// is the folder the settings file lives in.
class UserConfigFile : public ::testing::Test {
 protected:
    void SetUp() override { ResetUserConfig(); }
    void TearDown() override { ResetUserConfig(); }
    // Puts the bytes at the path under data's root that LoadUserConfig and SaveUserConfig use.
    void Write(const std::vector<uint8_t>& bytes) { data.root().Write("User/QuorvaneGame.cfg", bytes); }
    DataFolderScope data;
};

TEST_F(UserConfigFile, EveryVersionReadsItsOwnLayout) {
    // Values unlike the defaults, so that each field shows whether it was read.
    datakit::UserConfigSpec spec;
    spec.unusedWord = 0xABCD;
    spec.width = 640;
    spec.height = 480;
    spec.bitsPerPixel = 16;
    spec.refreshRate = 75;
    spec.fullScreen = 0;
    spec.verticalSync = 0;
    spec.bumpMapping = 0;
    spec.textureSize = 2;
    spec.tenthWord = 7;
    // Each version 10001 to 10009 must load: verticalSync is read only from 10005 and tenthWord
    // only from 10007, older files keeping 1 and 0, and the loaded config reports 10009 whatever
    // version the file had.
    for (uint32_t version = 10001; version <= 10009; ++version) {
        spec.version = version;
        ResetUserConfig();
        Write(datakit::MakeUserConfig(spec));
        LoadUserConfig();
        const UserConfigData& c = UserConfig;
        EXPECT_EQ(c.width, 640u) << version;
        EXPECT_EQ(c.height, 480u) << version;
        EXPECT_EQ(c.bitsPerPixel, 16u) << version;
        EXPECT_EQ(c.refreshRate, 75u) << version;
        EXPECT_EQ(c.fullScreen, 0u) << version;
        EXPECT_EQ(c.verticalSync, version >= 10005 ? 0u : 1u) << version;
        EXPECT_EQ(c.bumpMapping, 0u) << version;
        EXPECT_EQ(c.textureSize, 2u) << version;
        EXPECT_EQ(c.tenthWord, version >= 10007 ? 7u : 0u) << version;
        EXPECT_EQ(c.version, 10009u) << version;
    }
}

TEST_F(UserConfigFile, UnknownVersionsTruncationAndZeroSizesKeepDefaults) {
    datakit::UserConfigSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.bumpMapping = 0;
    // width, height and bump are what UserConfig must hold after the load. Unknown versions, cut
    // files and an empty file keep every default; a zero width or height keeps the default sizes
    // while bumpMapping 0 is still taken, and a 10003 file cut by 12 bytes still gives 640 by 480.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t width, height, bump;
    } cases[] = {
        {"version 10000", [&] { auto s = spec; s.version = 10000; return datakit::MakeUserConfig(s); }(), 1024, 768, 1},
        {"version 10010", [&] { auto s = spec; s.version = 10010; return datakit::MakeUserConfig(s); }(), 1024, 768, 1},
        {"truncated", [&] { auto b = datakit::MakeUserConfig(spec); b.resize(b.size() - 1); return b; }(), 1024, 768, 1},
        {"truncated 10007 skip", [&] { auto s = spec; s.version = 10007; auto b = datakit::MakeUserConfig(s); b.resize(b.size() - 6); return b; }(), 1024, 768, 1},
        {"zero width", [&] { auto s = spec; s.width = 0; return datakit::MakeUserConfig(s); }(), 1024, 768, 0},
        {"zero height", [&] { auto s = spec; s.height = 0; return datakit::MakeUserConfig(s); }(), 1024, 768, 0},
        {"10003 without its trailing bytes", [&] { auto s = spec; s.version = 10003; auto b = datakit::MakeUserConfig(s); b.resize(b.size() - 12); return b; }(), 640, 480, 0},
        {"empty", {}, 1024, 768, 1},
    };
    for (const Case& c : cases) {
        ResetUserConfig();
        Write(c.bytes);
        LoadUserConfig();
        EXPECT_EQ(UserConfig.width, c.width) << c.what;
        EXPECT_EQ(UserConfig.height, c.height) << c.what;
        EXPECT_EQ(UserConfig.bumpMapping, c.bump) << c.what;
    }
    // With the file gone, loading must also leave the default width.
    std::filesystem::remove(data.root() / "User/QuorvaneGame.cfg");
    ResetUserConfig();
    LoadUserConfig();
    EXPECT_EQ(UserConfig.width, 1024u);
}

// A 10001 file of 800 by 600 is loaded and saved: the save is written as version 10009, ten words,
// keeping the loaded sizes and, by the expected words, 32, 60, 1, 1, 1, 0, 0 for the rest.
TEST_F(UserConfigFile, SavingWritesVersion10009WithTenWords) {
    datakit::UserConfigSpec old;
    old.version = 10001;
    old.width = 800;
    old.height = 600;
    Write(datakit::MakeUserConfig(old));
    LoadUserConfig();
    ASSERT_TRUE(SaveUserConfig());
    std::vector<uint8_t> saved = data.root().Read("User/QuorvaneGame.cfg");
    // 40 bytes is ten 32-bit words.
    ASSERT_EQ(saved.size(), 40u);
    EXPECT_EQ(Words(saved), (std::vector<uint32_t>{10009, 800, 600, 32, 60, 1, 1, 1, 0, 0}));
    // Only the settings file is left in User, so saving leaves no temporary behind.
    EXPECT_EQ(data.root().Names("User"), std::vector<std::string>{"QuorvaneGame.cfg"});
}

// With a file size limit of 0 nothing can be written, so the save must fail, yet the earlier file
// must stay byte for byte and no other file appear in User.
TEST_F(UserConfigFile, AFailedSaveKeepsTheOldFileAndNoTemporary) {
    Write(datakit::MakeUserConfig({}));
    std::vector<uint8_t> before = data.root().Read("User/QuorvaneGame.cfg");
    // A changed value, so that a save that got through would have altered the file.
    UserConfig.width = 1;
    {
        // The limit holds only inside this block and is gone before the file is read back.
        FileSizeLimit full(0);
        EXPECT_FALSE(SaveUserConfig());
    }
    EXPECT_EQ(data.root().Read("User/QuorvaneGame.cfg"), before);
    EXPECT_EQ(data.root().Names("User"), std::vector<std::string>{"QuorvaneGame.cfg"});
}

// Two games on one machine that quit together both save the settings file. Two processes save it
// over and over, each noting when the other was saving at the start or the end of one of its own
// saves (then the two saves overlapped), until they have overlapped often: every save succeeds, and
// the file is always one game's whole.
TEST_F(UserConfigFile, TwoGamesSavingAtOnceBothSucceedAndLeaveOneWholeFile) {
    // Lives in shared anonymous memory so both forked children and the parent see the same
    // counters: saving[i] is 1 while game i saves, overlaps counts saves that met the other
    // game's, ready counts children started.
    struct Shared {
        std::atomic<int> saving[2];
        std::atomic<int> overlaps;
        std::atomic<int> ready;
    };
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    // Placement new builds the atomics in the mapped memory, all starting at zero.
    Shared* shared = new (memory) Shared{{0, 0}, 0, 0};
    // A child stops once kOverlaps overlaps are counted between both, or after kMaxSaves saves of
    // its own.
    constexpr int kOverlaps = 100, kMaxSaves = 20000;
    const uint32_t widths[2] = {800, 1024};
    pid_t games[2];
    for (int i = 0; i < 2; ++i) {
        games[i] = fork();
        ASSERT_GE(games[i], 0);
        // The child: each game saves its own width, so the width in the final file tells which
        // game wrote it last.
        if (games[i] == 0) {
            UserConfig.width = widths[i];
            shared->ready.fetch_add(1);
            // Spins until both children are ready, so their saves start together.
            while (shared->ready.load() < 2) {
            }
            int failures = 0;
            for (int n = 0; n < kMaxSaves && shared->overlaps.load() < kOverlaps; ++n) {
                shared->saving[i].store(1);
                // The other game's flag is sampled before and after the save; a sighting at either
                // time counts this save as overlapping.
                bool other = shared->saving[1 - i].load() != 0;
                failures += SaveUserConfig() ? 0 : 1;
                other = shared->saving[1 - i].load() != 0 || other;
                shared->saving[i].store(0);
                if (other) shared->overlaps.fetch_add(1);
            }
            // _exit skips the test framework's exit handlers in the child; the status carries the
            // failure count, capped at 100 to fit in an exit status.
            _exit(std::min(failures, 100));
        }
    }
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(games[i], &status, 0), games[i]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "game " << i << ": failed saves";
    }
    EXPECT_GE(shared->overlaps.load(), kOverlaps) << "the two games' saves never overlapped often";
    munmap(memory, sizeof(Shared));
    // The final file must be ten words whose width is one game's, not a mix of the two.
    const std::vector<uint32_t> words = Words(data.root().Read("User/QuorvaneGame.cfg"));
    ASSERT_EQ(words.size(), 10u);
    EXPECT_TRUE(words[1] == widths[0] || words[1] == widths[1]) << words[1];
    EXPECT_EQ(data.root().Names("User"), std::vector<std::string>{"QuorvaneGame.cfg"});
}

// Resets the global GameSettings around each test; data holds the folder the game settings file is
// written to.
class GameConfigFile : public ::testing::Test {
 protected:
    void SetUp() override { ResetGameSettings(); }
    void TearDown() override { ResetGameSettings(); }
    DataFolderScope data;
};

TEST_F(GameConfigFile, EveryVersionReadsItsOwnLayout) {
    datakit::GameConfigSpec spec;
    spec.oldTypeWord = 1234;
    spec.playerType = "HERO2002";
    spec.startScene = "Harbour";
    spec.fontFile = "Serif.ttf";
    spec.fontSize = 18.5f;
    spec.extraWord = 99;
    spec.textTable = "English.Gtx";
    // Each row gives what ReadGameConfig must yield for that version: the player type from 10004,
    // the start scene from 10001, the font file from 10002, the font size whole as 18 for 10002 to
    // 10005 and exact from 10006, extraWord from 10007 and the text table only at 10008.
    struct Case {
        uint32_t version;
        const char* player;
        const char* scene;
        const char* font;
        float size;
        uint32_t extra;
        const char* table;
    } cases[] = {
        {10000, "NZT1001", "", "", 0.0f, 0, ""},  // the first word never names the player type
        {10001, "NZT1001", "Harbour", "", 0.0f, 0, ""},
        {10002, "NZT1001", "Harbour", "Serif.ttf", 18.0f, 0, ""},
        {10003, "NZT1001", "Harbour", "Serif.ttf", 18.0f, 0, ""},
        {10004, "HERO2002", "Harbour", "Serif.ttf", 18.0f, 0, ""},
        {10005, "HERO2002", "Harbour", "Serif.ttf", 18.0f, 0, ""},
        {10006, "HERO2002", "Harbour", "Serif.ttf", 18.5f, 0, ""},
        {10007, "HERO2002", "Harbour", "Serif.ttf", 18.5f, 99, ""},
        {10008, "HERO2002", "Harbour", "Serif.ttf", 18.5f, 99, "English.Gtx"},
    };
    for (const Case& c : cases) {
        spec.version = c.version;
        ASSERT_TRUE(datakit::WriteGameConfig(data.Data(""), spec));
        ResetGameSettings();
        ASSERT_TRUE(ReadGameConfig()) << c.version;
        EXPECT_STREQ(GameSettings.playerType, c.player) << c.version;
        EXPECT_STREQ(GameSettings.startScene, c.scene) << c.version;
        EXPECT_STREQ(GameSettings.fontFile, c.font) << c.version;
        EXPECT_EQ(GameSettings.fontSize, c.size) << c.version;
        EXPECT_EQ(GameSettings.extraWord, c.extra) << c.version;
        EXPECT_STREQ(GameSettings.textTable, c.table) << c.version;
    }
    // Versions just outside 10000 to 10008 are refused.
    for (uint32_t version : {9999u, 10009u}) {
        spec.version = version;
        ASSERT_TRUE(datakit::WriteGameConfig(data.Data(""), spec));
        EXPECT_FALSE(ReadGameConfig()) << version;
    }
}

TEST_F(GameConfigFile, NameFieldsEndInAZeroAndTruncatedFilesAreRefused) {
    datakit::GameConfigSpec spec;
    std::vector<uint8_t> bytes = datakit::MakeGameConfig(spec);
    std::memset(bytes.data() + 4, 'P', 256);  // a player type without a terminator
    data.WriteData("GAMESETTING/GameConfig.cfg", bytes);
    // A player type filling its 256-byte field with no zero is still read, cut to 255 characters,
    // and the start scene is read from its own place after it.
    ASSERT_TRUE(ReadGameConfig());
    EXPECT_EQ(std::strlen(GameSettings.playerType), 255u);
    EXPECT_STREQ(GameSettings.startScene, "IceWorld");

    // Cuts inside the version word, 10 bytes into the field after the player type, and one byte
    // short of the end must each be refused.
    for (size_t cut : {size_t{3}, size_t{4 + 256 + 10}, bytes.size() - 1}) {
        std::vector<uint8_t> shortFile(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        data.WriteData("GAMESETTING/GameConfig.cfg", shortFile);
        ResetGameSettings();
        EXPECT_FALSE(ReadGameConfig()) << cut;
        EXPECT_STREQ(GameSettings.playerType, "") << cut;  // nothing of a refused file is kept
    }
}

TEST_F(GameConfigFile, SettingsFallBackToTheirDefaults) {
    struct Case {
        const char* what;
        bool write;
        datakit::GameConfigSpec spec;
        const char* player;
        const char* scene;
        const char* font;
        float size;
        const char* table;
    } cases[] = {
        {"missing file", false, {}, "NZT1001", "IceWorld", "ARIAL.TTF", 24.0f, "Default.Gtx"},
        {"version 10001", true, [] { datakit::GameConfigSpec s; s.version = 10001; s.startScene = ""; return s; }(),
         "NZT1001", "IceWorld", "ARIAL.TTF", 24.0f, "Default.Gtx"},
        {"empty names", true,
         [] { datakit::GameConfigSpec s; s.playerType = ""; s.fontFile = ""; s.fontSize = 9; s.textTable = ""; return s; }(),
         "NZT1001", "IceWorld", "ARIAL.TTF", 24.0f, "Default.Gtx"},
        {"font outside FONTS", true, [] { datakit::GameConfigSpec s; s.fontFile = "../../x.ttf"; s.fontSize = 9; return s; }(),
         "NZT1001", "IceWorld", "ARIAL.TTF", 24.0f, "Default.Gtx"},
        {"all given", true,
         [] { datakit::GameConfigSpec s; s.playerType = "P"; s.startScene = "S"; s.fontFile = "F.ttf"; s.fontSize = 9; s.textTable = "T.Gtx"; return s; }(),
         "P", "S", "F.ttf", 9.0f, "T.Gtx"},
    };
    for (const Case& c : cases) {
        // Removed first so each case starts with no file, as the missing-file row needs.
        std::filesystem::remove(data.Data("GAMESETTING/GameConfig.cfg"));
        if (c.write) {
            ASSERT_TRUE(datakit::WriteGameConfig(data.Data(""), c.spec));
        }
        LoadGameSettings();
        EXPECT_STREQ(GameSettings.playerType, c.player) << c.what;
        EXPECT_STREQ(GameSettings.startScene, c.scene) << c.what;
        EXPECT_STREQ(GameSettings.fontFile, c.font) << c.what;
        EXPECT_EQ(GameSettings.fontSize, c.size) << c.what;
        EXPECT_STREQ(GameSettings.textTable, c.table) << c.what;
    }
}

}  // namespace
