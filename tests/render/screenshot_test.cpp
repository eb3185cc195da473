#include "render/screenshot.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/scratch.h"
#include "render/image.h"

namespace {

TEST(Screenshots, WritesNumberedTgaFilesIntoANewFolder) {
    ScratchDir dir;
    std::string path = dir / "SCREENSHOTS/Shot000.tga";
    EXPECT_EQ(MakeScreenshotName(path.c_str(), 4, 2), 1);
    EXPECT_EQ(MakeScreenshotName(path.c_str(), 4, 2), 1);
    std::vector<uint8_t> first = dir.Read("SCREENSHOTS/Shot000.tga");
    ASSERT_EQ(first.size(), 18u + 4 * 2 * 4);
    EXPECT_TRUE(dir.Exists("SCREENSHOTS/Shot001.tga"));
    EXPECT_EQ(first[2], 2);    // uncompressed true colour
    EXPECT_EQ(first[12], 4);   // width
    EXPECT_EQ(first[14], 2);   // height
    EXPECT_EQ(first[16], 32);
    EXPECT_EQ(first[17], 0);   // bottom-left origin
    // Every pixel is opaque, so that viewers do not show the shot as blank.
    for (size_t i = 18 + 3; i < first.size(); i += 4) EXPECT_EQ(first[i], 255) << "byte " << i;
}

// A screenshot folder that cannot be made (a file stands where it should be) costs no shot silently:
// one line on stderr names the file.
TEST(Screenshots, AFolderThatCannotBeWrittenIsReportedInOneLine) {
    ScratchDir dir;
    dir.Write("SCREENSHOTS", std::vector<uint8_t>{1});
    std::string path = dir / "SCREENSHOTS/Shot000.tga";
    testing::internal::CaptureStderr();
    EXPECT_EQ(MakeScreenshotName(path.c_str(), 4, 2), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Shot000.tga"), std::string::npos) << err;
}

// A data folder the player may not write into: the line names the screenshot folder and the refusal
// (permission), not the missing file a later open would meet. The shot is taken by an unprivileged
// process, since the administrator may write anywhere.
TEST(Screenshots, AFolderThatMayNotBeCreatedIsReportedWithItsOwnCause) {
    ScratchDir dir;
    const std::string data = dir / "Datas";
    ASSERT_EQ(mkdir(data.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(data.c_str(), 0555), 0);
    const std::string path = data + "/SCREENSHOTS/Shot000.tga";
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
            MakeScreenshotName(path.c_str(), 4, 2);
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "cannot create the folder .*/Datas/SCREENSHOTS: Permission denied");
    EXPECT_FALSE(dir.Exists("Datas/SCREENSHOTS"));
}

// A shot past the file-size limit (ulimit -f) fails as a full disk fails it: one line, no part of
// an image left behind, and the game, which would otherwise end on the signal, goes on.
TEST(Screenshots, AShotPastTheFileSizeLimitFailsInOneLineAndLeavesNoFile) {
    ScratchDir dir;
    const std::string path = dir / "Shot000.tga";
    const std::vector<uint8_t> pixels(64 * 64 * 4, 0x80);  // 16 kB and a header: past a 12 kB limit
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 12 * 1024;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
            const int result = SaveTgaFile(pixels.data(), 64, 64, path.c_str());
            std::fflush(stderr);
            std::_Exit(result == -1 ? 0 : 4);
        },
        testing::ExitedWithCode(0), "Shot000.tga: save failed \\(File too large\\)\n$");
    EXPECT_FALSE(dir.Exists("Shot000.tga"));
}

TEST(Screenshots, TgaRowsAreStoredBottomUp) {
    ScratchDir dir;
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};  // two rows of one pixel, top row first
    ASSERT_EQ(SaveTgaFile(pixels, 1, 2, (dir / "t.tga").c_str()), 0);
    std::vector<uint8_t> file = dir.Read("t.tga");
    ASSERT_EQ(file.size(), 26u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.end()), (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
    EXPECT_EQ(SaveTgaFile(pixels, 1, 2, (dir / "missing/t.tga").c_str()), -1);
    EXPECT_EQ(SaveTgaFile(pixels, 70000, 1, (dir / "wide.tga").c_str()), -1);
}

TEST(Screenshots, NumberingSkipsToAfterTheLastShot) {
    struct Case {
        std::vector<int> existing;
        const char* expected;
    } cases[] = {
        {{}, "Shot000.tga"},
        {{0}, "Shot001.tga"},
        {{0, 1}, "Shot002.tga"},
        {{0, 2}, "Shot003.tga"},       // a gap followed by a later shot is not used
        {{0, 50}, "Shot051.tga"},
        {{0, 200}, "Shot001.tga"},     // a gap with nothing within 100 numbers after it is used
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
          25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
          49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72,
          73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96,
          97, 98, 99},
         "Shot0100.tga"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        for (int n : c.existing) {
            char name[32];
            std::snprintf(name, sizeof name, "Shot0%02d.tga", n);
            dir.Write(name, "x");
        }
        char out[QvPathMax];
        ASSERT_TRUE(NextScreenshotName((dir / "Shot000.tga").c_str(), out, sizeof out));
        EXPECT_EQ(std::string(out), dir / c.expected);
    }
}

}  // namespace
