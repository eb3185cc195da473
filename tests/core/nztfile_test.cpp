#include "core/nztfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/binio.h"
#include "core/pack.h"
#include "core/scratch.h"
#include "datakit/pack.h"

namespace {

std::string ReadAll(NztFile& f, uint32_t n) {
    std::string s(n, '\0');
    f.Read(n, s.data());
    return s;
}

// A data folder holding a pack tree (in memory) and loose files, some of the same names.
class DataStreams : public ::testing::Test {
 protected:
    void SetUp() override {
        datakit::PackFolderSpec objects{"OBJECTS", {}, {}};
        objects.files.push_back(datakit::PackFile("Both.bin", Bytes("from the pack"), true));
        objects.files.push_back(datakit::PackFile("Stored.bin", Bytes("stored bytes"), false));
        objects.files.push_back(datakit::PackFile("Tiny.bin", Bytes("abcd"), false));
        std::vector<uint8_t> bytes = datakit::MakePack({objects});
        BinReader in(bytes.data(), bytes.size());
        std::string fault;
        ASSERT_TRUE(tree.Serialize(in, nullptr, &fault)) << fault;
        data.WriteData("objects/both.bin", "loose file");
        data.WriteData("objects/loose.bin", "only loose");
    }
    DataFolderScope data;
    QvzPackTree tree;
};

TEST_F(DataStreams, PackFirstThenLooseFiles) {
    struct Case {
        const char* name;
        QvzPackTree* pack;
        const char* expected;  // null: cannot be opened
    } cases[] = {
        {"OBJECTS/Both.bin", &tree, "from the pack"},
        {"OBJECTS\\BOTH.BIN", &tree, "from the pack"},
        {"OBJECTS/Both.bin", nullptr, "loose file"},
        {"Objects\\Loose.bin", &tree, "only loose"},
        {"OBJECTS/Missing.bin", &tree, nullptr},
    };
    for (const Case& c : cases) {
        NztFile f;
        bool opened = f.OpenRead(c.name, c.pack);
        ASSERT_EQ(opened, c.expected != nullptr) << c.name;
        if (!opened) continue;
        uint32_t n = f.Length();
        EXPECT_EQ(ReadAll(f, n), c.expected) << c.name;
        EXPECT_FALSE(f.ShortRead());
        f.Close();
    }
}

TEST_F(DataStreams, ReopeningAPackEntryYieldsTheSameBytes) {
    for (int i = 0; i < 2; ++i) {
        NztFile f;
        ASSERT_TRUE(f.OpenRead("OBJECTS/Both.bin", &tree));
        EXPECT_EQ(ReadAll(f, 13), "from the pack");
        f.Close();
    }
}

TEST_F(DataStreams, TwoStreamsOnOneEntryKeepTheirOwnBytes) {
    for (const char* name : {"OBJECTS/Both.bin", "OBJECTS/Stored.bin"}) {
        NztFile first, second;
        ASSERT_TRUE(first.OpenRead(name, &tree));
        ASSERT_TRUE(second.OpenRead(name, &tree));
        std::string head = ReadAll(second, 4);
        first.Close();
        std::string rest = ReadAll(second, second.Length() - 4);
        EXPECT_EQ(head + rest, name == std::string("OBJECTS/Both.bin") ? "from the pack" : "stored bytes");
        EXPECT_FALSE(second.ShortRead());
    }
}

TEST_F(DataStreams, ReadsPastTheEndStopAtTheEndAndZeroFill) {
    for (QvzPackTree* pack : {&tree, static_cast<QvzPackTree*>(nullptr)}) {
        data.WriteData("objects/tiny.bin", "abcd");
        NztFile f;
        ASSERT_TRUE(f.OpenRead("OBJECTS/Tiny.bin", pack));
        char out[8];
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(f.Read(8, out), 4u);
        EXPECT_EQ(std::string(out, 8), std::string("abcd\0\0\0\0", 8));
        EXPECT_TRUE(f.ShortRead());
        EXPECT_EQ(f.Read(1, out), 0u);
        EXPECT_EQ(out[0], 0);
    }
}

TEST_F(DataStreams, WritesToAPackEntryAreRefused) {
    NztFile f;
    ASSERT_TRUE(f.OpenRead("OBJECTS/Stored.bin", &tree));
    EXPECT_EQ(f.Write(3, "XYZ"), 0u);
    EXPECT_TRUE(f.ShortRead());
    EXPECT_EQ(f.Tell(), 0u);
    EXPECT_EQ(ReadAll(f, 12), "stored bytes");
}

TEST(NztFileStreams, ReadWriteFileReseeksAtEverySwitch) {
    ScratchDir dir;
    dir.Write("rw.bin", "abcdef");
    NztFile f;
    ASSERT_TRUE(f.OpenFile((dir / "rw.bin").c_str(), NztFileReadWrite));
    EXPECT_EQ(ReadAll(f, 2), "ab");
    EXPECT_EQ(f.Write(2, "XY"), 2u);
    EXPECT_EQ(ReadAll(f, 1), "e");
    EXPECT_EQ(f.Write(1, "Z"), 1u);
    EXPECT_EQ(f.Tell(), 6u);
    f.CloseWrite();
    EXPECT_EQ(dir.Read("rw.bin"), Bytes("abXYeZ"));
}

TEST(NztFileStreams, GrowingBlockGrowsOneMegabytePastItsSize) {
    constexpr uint32_t Step = 0x100000;
    NztFile f;
    f.OpenGrowingBlock();
    std::vector<uint8_t> chunk(Step + 10, 7);
    ASSERT_EQ(f.Write(10, chunk.data()), 10u);
    EXPECT_EQ(f.capacity, 10 + Step);
    ASSERT_EQ(f.Write(Step, chunk.data()), Step);  // exactly the capacity: no growth
    EXPECT_EQ(f.capacity, 10 + Step);
    ASSERT_EQ(f.Write(1, chunk.data()), 1u);
    EXPECT_EQ(f.capacity, 10 + Step + 1 + Step);
    EXPECT_EQ(f.Tell(), 10 + Step + 1);
    uint32_t size = 0;
    uint8_t* block = f.TakeBlock(&size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 10 + Step + 1);
    EXPECT_EQ(block[size - 1], 7);
    std::free(block);
}

TEST(NztFileStreams, ClosedWriteBlockPassesToItsOwner) {
    NztFile f;
    f.OpenGrowingBlock();
    f.Write(5, "hello");
    f.Close();
    ASSERT_NE(f.memoryBlock, nullptr);
    EXPECT_EQ(std::memcmp(f.memoryBlock, "hello", 5), 0);
    std::free(f.memoryBlock);
}

TEST(NztFileStreams, MemoryStreamOverCallerBytes) {
    const char text[] = "0123456789";
    NztFile f;
    f.OpenMemory(text, 10);
    EXPECT_TRUE(f.Seek(8));
    EXPECT_FALSE(f.Seek(11));
    EXPECT_EQ(ReadAll(f, 2), "89");
    EXPECT_FALSE(f.ShortRead());
    f.Close();
    EXPECT_EQ(f.memoryBlock, nullptr);
}

// Skips inside a stream land where a seek would, short hops and long ones alike, on read files,
// read-write files and memory. A file stream trusts its caller to stay within the data (a reader
// bounds every skip by the length it took once); memory refuses a hop past the end.
TEST(NztFileStreams, SkipsLandWhereASeekWould) {
    std::string text(20000, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    ScratchDir dir;
    dir.Write("skip.bin", text);
    struct Hop {
        uint32_t skip, read;
    };
    const Hop hops[] = {{0, 3}, {1, 2}, {100, 5}, {4096, 1}, {4097, 7}, {9000, 4}};
    for (const uint32_t mode : {uint32_t{0}, uint32_t{NztFileRead}, uint32_t{NztFileReadWrite}}) {
        NztFile f;
        if (mode == 0)
            f.OpenMemory(text.data(), static_cast<uint32_t>(text.size()));
        else
            ASSERT_TRUE(f.OpenFile((dir / "skip.bin").c_str(), mode));
        uint32_t at = 0;
        for (const Hop& h : hops) {
            ASSERT_TRUE(f.Skip(h.skip)) << "mode " << mode << ", skip " << h.skip;
            at += h.skip;
            EXPECT_EQ(ReadAll(f, h.read), text.substr(at, h.read)) << "mode " << mode << ", skip " << h.skip;
            at += h.read;
            EXPECT_EQ(f.Tell(), at) << "mode " << mode;
        }
        if (mode == 0) {
            EXPECT_FALSE(f.Skip(static_cast<uint32_t>(text.size())));
        }
    }
    // Through a reader: a skip within bounds, then one past the end fails for good.
    NztFile f;
    ASSERT_TRUE(f.OpenFile((dir / "skip.bin").c_str(), NztFileRead));
    BinReader r(f);
    EXPECT_TRUE(r.Skip(5000));
    EXPECT_EQ(r.U8(), static_cast<uint8_t>(text[5000]));
    EXPECT_FALSE(r.Skip(text.size()));
    EXPECT_FALSE(r.Ok());
}

TEST(AtomicSaves, ReplaceTheFileOnlyWhenCompleteAndLeaveNoTemporary) {
    ScratchDir dir;
    dir.Write("save.bin", "old");
    const std::string path = dir / "save.bin";
    // Writes "new" through a save, then commits it or not; what Commit answered.
    auto saveNew = [&](bool commit) {
        AtomicSave save;
        EXPECT_TRUE(save.Open(path.c_str()));
        save.Stream().Write(3, "new");
        return commit && save.Commit();
    };
    EXPECT_FALSE(saveNew(false));  // never committed: the old file stays, the temporary goes
    EXPECT_EQ(dir.Read("save.bin"), Bytes("old"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"save.bin"});
    {
        // The disk fills while the save is written: the commit fails, the old file and nothing
        // else stays.
        FileSizeLimit full(0);
        EXPECT_FALSE(saveNew(true));
    }
    EXPECT_EQ(dir.Read("save.bin"), Bytes("old"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"save.bin"});
    EXPECT_TRUE(saveNew(true));
    EXPECT_EQ(dir.Read("save.bin"), Bytes("new"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"save.bin"});
    AtomicSave blocked;  // no folder to put the temporary in
    EXPECT_FALSE(blocked.Open((dir / "missing/blocked.bin").c_str()));
    EXPECT_FALSE(blocked.Commit());
}

// Two writers of one file at once, as two games quitting together save their settings: both
// temporaries are open before either is written, and both are written before either is renamed.
// Each save has a temporary of its own, so both land, and the file is one of the two whole.
TEST(AtomicSaves, TwoWritersOfOneFileAtOnceBothLandAWholeFile) {
    ScratchDir dir;
    const std::string path = dir / "shared.cfg";
    // Large enough that two writes into one temporary would mix.
    const std::vector<uint8_t> payloads[2] = {std::vector<uint8_t>(1 << 18, 'a'),
                                              std::vector<uint8_t>(1 << 18, 'b')};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::barrier both(2);
        bool opened[2] = {false, false}, landed[2] = {false, false};
        auto writer = [&](int i) {
            AtomicSave save;
            opened[i] = save.Open(path.c_str());
            both.arrive_and_wait();
            save.Stream().Write(static_cast<uint32_t>(payloads[i].size()), payloads[i].data());
            both.arrive_and_wait();
            landed[i] = opened[i] && save.Commit();
        };
        std::thread second(writer, 1);
        writer(0);
        second.join();
        EXPECT_TRUE(opened[0] && opened[1]);
        EXPECT_TRUE(landed[0]);
        EXPECT_TRUE(landed[1]);
        const std::vector<uint8_t> file = dir.Read("shared.cfg");
        EXPECT_TRUE(file == payloads[0] || file == payloads[1]) << file.size() << " bytes, not one whole save";
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"shared.cfg"});
    }
}

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// A child process running body, which ends the child with its answer as exit code. The child
// tells the parent how far it got and waits for its word through two pipes; its stderr goes to a
// third that Finish reads.
class ChildProcess {
 public:
    template <typename Body>
    explicit ChildProcess(Body body) {
        int up[2], down[2], err[2];
        if (pipe(up) != 0 || pipe(down) != 0 || pipe(err) != 0) return;
        std::fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            close(err[0]);
            dup2(err[1], 2);
            up_ = up[1];
            down_ = down[0];
            _exit(body(*this));
        }
        close(up[1]);
        close(down[0]);
        close(err[1]);
        up_ = up[0];
        down_ = down[1];
        err_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            Finish();
        }
        for (int fd : {up_, down_, err_})
            if (fd >= 0) close(fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // In the child.
    void Tell() {
        const char c = 1;
        if (write(up_, &c, 1) != 1) _exit(90);
    }
    void Await() {
        char c;
        if (read(down_, &c, 1) != 1) _exit(91);
    }
    // In the parent: whether the child told, then the word it awaits.
    bool Heard() {
        char c;
        return read(up_, &c, 1) == 1;
    }
    void Say() {
        const char c = 1;
        ASSERT_EQ(write(down_, &c, 1), 1);
    }
    // Waits for the child to end; its wait status, and what it wrote on stderr.
    int Finish(std::string* err = nullptr) {
        std::string text;
        char buffer[512];
        ssize_t got;
        while ((got = read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
        if (err) *err = text;
        return status;
    }

 private:
    pid_t pid_ = -1;
    int up_ = -1, down_ = -1, err_ = -1;
    bool finished_ = false;
};

// Opens a save of path and writes half of it to the disk; the save is left open.
bool WriteHalfASave(AtomicSave& save, const std::string& path) {
    const std::vector<uint8_t> half(1 << 16, 'h');
    return save.Open(path.c_str()) && save.Stream().Write(static_cast<uint32_t>(half.size()), half.data()) == half.size() &&
           std::fflush(save.Stream().file) == 0;
}

// The name of the temporary the save of process pid is writing, "" when there is none.
std::string TemporaryOf(const ScratchDir& dir, pid_t pid) {
    char head[32];
    std::snprintf(head, sizeof head, "save.bin.%x-", static_cast<unsigned>(pid));
    for (const std::string& name : dir.Names())
        if (name.rfind(head, 0) == 0) return name;
    return "";
}

// Saves killed between writing and renaming leave their temporaries; the next save of the file
// removes them, but not the temporary of a save that is still being written in another process,
// which then lands: not even when that temporary's times say it was written an hour before its
// writer started (a clock stepped back, a folder copied with its times).
TEST(AtomicSaves, TheTemporariesOfKilledSavesGoWithTheNextSaveAndNoLiveOne) {
    for (const int shift : {0, -3600}) {
        SCOPED_TRACE("the live temporary's times moved by " + std::to_string(shift) + " s");
        ScratchDir dir;
        dir.Write("save.bin", "old");
        const std::string path = dir / "save.bin";
        // Five games save at once and are killed half way (each removes what no running game
        // writes as it starts, so they are all killed once all are writing).
        {
            std::vector<std::unique_ptr<ChildProcess>> killed;
            for (int kill = 0; kill < 5; ++kill) {
                killed.push_back(std::make_unique<ChildProcess>([&](ChildProcess& self) {
                    AtomicSave save;
                    if (!WriteHalfASave(save, path)) return 1;
                    self.Tell();
                    self.Await();  // killed here
                    return 0;
                }));
                ASSERT_TRUE(killed.back()->Heard());
            }
            for (auto& child : killed) {
                ::kill(child->pid(), SIGKILL);
                const int status = child->Finish();
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            }
        }
        ASSERT_EQ(dir.Names().size(), 6u) << "every kill left its temporary";
        EXPECT_EQ(dir.Read("save.bin"), Bytes("old"));

        // One save is still being written, in a process that runs on.
        ChildProcess running([&](ChildProcess& self) {
            AtomicSave save;
            if (!WriteHalfASave(save, path)) return 1;
            self.Tell();
            self.Await();
            return save.Commit() ? 0 : 2;
        });
        ASSERT_TRUE(running.Heard());
        const std::string live = TemporaryOf(dir, running.pid());
        ASSERT_FALSE(live.empty());
        if (shift != 0) {
            timespec times[2];
            ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &times[0]), 0);
            times[0].tv_sec += shift;
            times[1] = times[0];
            ASSERT_EQ(utimensat(AT_FDCWD, (dir / live).c_str(), times, 0), 0);
        }
        {
            AtomicSave save;
            ASSERT_TRUE(save.Open(path.c_str()));
            save.Stream().Write(3, "new");
            ASSERT_TRUE(save.Commit());
        }
        EXPECT_EQ(dir.Read("save.bin"), Bytes("new"));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"save.bin", live}));
        running.Say();
        std::string err;
        const int status = running.Finish(&err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the running save could not land: " << err;
        EXPECT_EQ(dir.Read("save.bin").size(), 1u << 16);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"save.bin"});
    }
}

// Which names beside a file count as its temporaries, and which of those a save removes: those that
// no writer holds, whatever process id their name holds and whatever their times say.
TEST(AtomicSaves, OnlyTheFilesOwnTemporariesThatNoWriterHoldsAreRemoved) {
    ScratchDir dir;
    const std::string path = dir / "save.bin";
    pid_t gone = 0;
    {
        ChildProcess child([](ChildProcess&) { return 0; });
        gone = child.pid();
        child.Finish();
    }
    char hex[2][16];
    std::snprintf(hex[0], sizeof hex[0], "%x", static_cast<unsigned>(gone));
    std::snprintf(hex[1], sizeof hex[1], "%x", static_cast<unsigned>(getpid()));
    const std::string dead = hex[0], alive = hex[1];
    struct Case {
        std::string name;
        bool held;   // a writer holds its lock
        bool stale;  // written in 2001
        bool removed;
    };
    const Case cases[] = {
        {"save.bin." + dead + "-0-1f.tmp", false, false, true},
        {"save.bin." + dead + "-1a-0.tmp", false, true, true},
        {"save.bin." + alive + "-1-0.tmp", false, false, true},  // a running process's id, but nobody's save
        {"save.bin." + alive + "-2-0.tmp", true, false, false},
        {"save.bin." + dead + "-3-0.tmp", true, true, false},
        {"save.bin.7fffffff-4-0.tmp", false, false, true},
        {"other.bin." + dead + "-0-0.tmp", false, false, false},
        {"save.bin.bak." + dead + "-0-0.tmp", false, false, false},
        {"save.bin." + dead + "-0.tmp", false, false, false},
        {"save.bin." + dead + "-0-0-0.tmp", false, false, false},
        {"save.bin." + dead + "-0-0.tmp.old", false, false, false},
        {"save.bin.0-0-0.tmp", false, false, false},
        {"save.bin.-0-0.tmp", false, false, false},
        {"save.bin." + dead + "-0-xyz.tmp", false, false, false},
        {"save.bin.10000000000000000-0-0.tmp", false, false, false},
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        dir.Write(c.name, "partial");
        if (c.stale) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
        }
        if (c.held) {
            locks.push_back(open((dir / c.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(locks.back(), LOCK_EX | LOCK_NB), 0);
        }
    }
    // What has a temporary's name but is no plain file stays, and nothing is followed or waited on.
    const std::string folder = "save.bin." + dead + "-5-0.tmp", link = "save.bin." + dead + "-6-0.tmp",
                      fifo = "save.bin." + dead + "-7-0.tmp";
    std::filesystem::create_directory(dir / folder);
    dir.Write("elsewhere.bin", "kept");
    std::filesystem::create_symlink(dir / "elsewhere.bin", dir / link);
    ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
    AtomicSave save;
    ASSERT_TRUE(save.Open(path.c_str()));
    save.Stream().Write(3, "new");
    ASSERT_TRUE(save.Commit());
    for (const Case& c : cases) EXPECT_EQ(dir.Exists(c.name), !c.removed) << c.name;
    for (const std::string& name : {folder, link, fifo}) EXPECT_TRUE(std::filesystem::is_symlink(dir / name) || dir.Exists(name)) << name;
    EXPECT_EQ(dir.Read("elsewhere.bin"), Bytes("kept"));
    for (int fd : locks) close(fd);
}

// Runs body (which answers an exit code) as a process of a pid namespace of its own, and answers
// the code, or 77 when the kernel refuses a namespace here. With second set the body runs as the
// namespace's second process (its id is 2 there), else as its first.
template <typename Body>
int InPidNamespace(bool second, Body body) {
    if (unshare(CLONE_NEWPID) != 0) {
        // Not allowed to make one alone: in a user namespace of its own, as its root.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) return 77;
        auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return 77;
    }
    const pid_t first = fork();
    if (first < 0) return 77;
    if (first == 0) {
        if (!second) _exit(body());
        const pid_t child = fork();
        if (child == 0) _exit(body());
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) _exit(78);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 79);
    }
    int status = 0;
    if (waitpid(first, &status, 0) != first || !WIFEXITED(status)) return 79;
    return WEXITSTATUS(status);
}

// Two games in pid namespaces of their own (sandboxed or containerised games) save one file. The
// first is its namespace's second process, an id that no process has in the second's namespace,
// where it runs alone; the second saves while the first is half way through its save. Neither
// save removes the other's temporary, and both land.
TEST(AtomicSaves, GamesInPidNamespacesOfTheirOwnBothLandTheirSavesOfOneFile) {
    ScratchDir dir;
    dir.Write("save.bin", "old");
    const std::string path = dir / "save.bin";
    ChildProcess first([&](ChildProcess& self) {
        return InPidNamespace(true, [&] {
            if (getpid() != 2) return 80;
            AtomicSave save;
            if (!WriteHalfASave(save, path)) return 1;
            self.Tell();
            self.Await();
            return save.Commit() ? 0 : 2;
        });
    });
    if (!first.Heard()) {
        std::string err;
        const int status = first.Finish(&err);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "the kernel refuses a pid namespace to this user here";
        FAIL() << "the first game did not start its save: " << Describe(status) << " " << err;
    }
    ChildProcess second([&](ChildProcess&) {
        return InPidNamespace(false, [&] {
            if (getpid() != 1) return 80;
            AtomicSave save;
            if (!save.Open(path.c_str())) return 1;
            save.Stream().Write(3, "new");
            return save.Commit() ? 0 : 2;
        });
    });
    std::string err;
    int status = second.Finish(&err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << " " << err;
    EXPECT_EQ(dir.Read("save.bin"), Bytes("new"));
    EXPECT_EQ(dir.Names().size(), 2u) << "the first game's temporary went";
    first.Say();
    status = first.Finish(&err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first game's save failed: " << Describe(status)
                                                                 << " " << err;
    EXPECT_EQ(dir.Read("save.bin").size(), 1u << 16);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"save.bin"});
}

// A folder the player may write into but not list: its saves land, and the first of them says in
// one line that temporaries of killed saves stay there. The saves are made by an unprivileged
// process, since the administrator may list any folder.
TEST(AtomicSaves, AFolderThatCannotBeListedIsReportedOnceAndItsSavesLand) {
    ScratchDir dir;
    const std::string folder = dir / "hidden";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0300), 0);
    ChildProcess child([&](ChildProcess&) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        for (const char* name : {"/a.bin", "/b.bin", "/a.bin"}) {
            AtomicSave save;
            if (!save.Open((folder + name).c_str())) return 1;
            save.Stream().Write(3, "new");
            if (!save.Commit()) return 2;
        }
        return 0;
    });
    std::string err;
    const int status = child.Finish(&err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << " " << err;
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(dir.Names("hidden"), (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(folder + ": the folder cannot be listed (Permission denied)"), std::string::npos) << err;
}

// A file-size limit (ulimit -f) is met in the middle of a save of a process started with the
// signal's default action: the save fails with one line, keeps the old file and leaves no
// temporary, and the process runs on and saves what fits.
TEST(AtomicSaves, AFileSizeLimitFailsTheSaveAndTheProcessRunsOn) {
    ScratchDir dir;
    dir.Write("save.bin", "old");
    const std::string path = dir / "save.bin";
    ChildProcess child([&](ChildProcess&) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 16 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        {
            AtomicSave save;
            if (!save.Open(path.c_str())) return 2;
            const std::vector<uint8_t> big(64 * 1024, 'b');
            save.Stream().Write(static_cast<uint32_t>(big.size()), big.data());
            if (save.Commit()) return 3;
        }
        AtomicSave small;
        if (!small.Open((path + ".small").c_str())) return 4;
        small.Stream().Write(5, "small");
        return small.Commit() ? 0 : 5;
    });
    std::string err;
    const int status = child.Finish(&err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("save.bin: save failed (File too large); the previous file is kept"), std::string::npos) << err;
    EXPECT_EQ(dir.Read("save.bin"), Bytes("old"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"save.bin", "save.bin.small"}));
}

TEST(BinaryReader, LittleEndianFieldsAndStickyFailure) {
    std::vector<uint8_t> bytes;
    BinWriter w(bytes);
    w.U8(0xAB);
    w.U16(0x1234);
    w.U32(0xDEADBEEF);
    w.I32(-5);
    w.U64(0x0102030405060708ull);
    w.F32(1.5f);
    w.F64(-2.25);
    w.Text("name", 8);
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 8 + 4 + 8 + 8);
    EXPECT_EQ(bytes[1], 0x34);  // low byte first

    ScratchDir dir;
    dir.Write("fields.bin", bytes);
    NztFile file;
    ASSERT_TRUE(file.OpenFile((dir / "fields.bin").c_str(), NztFileRead));
    NztFile windowed;
    ASSERT_TRUE(windowed.OpenFile((dir / "fields.bin").c_str(), NztFileRead));
    uint8_t window[16];
    BinReader fromMemory(bytes.data(), bytes.size());
    BinReader fromFile(file);
    BinReader fromWindow(windowed, window, sizeof window);
    for (BinReader* r : {&fromMemory, &fromFile, &fromWindow}) {
        EXPECT_EQ(r->U8(), 0xAB);
        EXPECT_EQ(r->U16(), 0x1234);
        EXPECT_EQ(r->U32(), 0xDEADBEEFu);
        EXPECT_EQ(r->I32(), -5);
        EXPECT_EQ(r->U64(), 0x0102030405060708ull);
        EXPECT_EQ(r->F32(), 1.5f);
        EXPECT_EQ(r->F64(), -2.25);
        char name[8];
        EXPECT_TRUE(r->Text(name));
        EXPECT_STREQ(name, "name");
        EXPECT_TRUE(r->Ok());
        EXPECT_EQ(r->Remaining(), 0u);
        EXPECT_EQ(r->U32(), 0u);  // past the end: zero, and failed for good
        EXPECT_FALSE(r->Ok());
        EXPECT_FALSE(r->Skip(0) && r->Ok());
    }
}

// A file read through a small window gives what the same bytes read from memory give, operation
// for operation: fields that straddle the window's end, reads larger than the window that go
// straight from the file, skips past what the window holds, views and runs that refill it (moved
// to its start when they are not aligned), and the read that meets the end.
TEST(BinaryReader, AWindowOverAFileReadsAsTheBytesInMemory) {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    ScratchDir dir;
    dir.Write("window.bin", bytes);
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial) {
        NztFile file;
        ASSERT_TRUE(file.OpenFile((dir / "window.bin").c_str(), NztFileRead));
        alignas(16) uint8_t window[64];
        BinReader memory(bytes.data(), bytes.size());
        BinReader windowed(file, window, sizeof window);
        std::string trace;
        for (int step = 0; step < 60 && memory.Ok(); ++step) {
            SCOPED_TRACE("trial " + std::to_string(trial) + trace);
            const int op = static_cast<int>(random() % 6);
            const uint64_t n = random() % 3 == 0 ? random() % 300 : random() % 40;
            trace.append(" ").append(std::to_string(op)).append(":").append(std::to_string(n));
            if (op == 0) {
                std::vector<uint8_t> a(n + 1, 0xEE), b(n + 1, 0xDD);
                EXPECT_EQ(memory.Read(a.data(), n), windowed.Read(b.data(), n));
                a.pop_back(), b.pop_back();
                EXPECT_EQ(a, b);
            } else if (op == 1) {
                EXPECT_EQ(memory.Skip(n), windowed.Skip(n));
            } else if (op == 2) {
                EXPECT_EQ(memory.U32(), windowed.U32());
            } else if (op == 3) {
                const uint8_t* a = memory.Peek(n);
                const uint8_t* b = windowed.Peek(n);
                EXPECT_EQ(b == nullptr, a == nullptr || n > sizeof window);
                if (a != nullptr && b != nullptr) { EXPECT_EQ(std::memcmp(a, b, n), 0); }
            } else {
                // A run of at least `least` bytes and at most n, aligned to four in the window.
                const uint64_t least = std::min<uint64_t>(n, random() % 48);
                uint64_t held = 0;
                const uint8_t* b = windowed.PeekRun(least, n, 4, &held);
                if (least > sizeof window || n > windowed.Remaining()) {
                    EXPECT_EQ(b, nullptr);
                    continue;
                }
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 4, 0u);
                EXPECT_GE(held, least);
                EXPECT_LE(held, n);
                EXPECT_EQ(std::memcmp(b, bytes.data() + windowed.Position(), held), 0);
                if (op == 5) {
                    EXPECT_EQ(memory.View(held) != nullptr, windowed.View(held) != nullptr);
                }
            }
            EXPECT_EQ(memory.Ok(), windowed.Ok());
            EXPECT_EQ(memory.Position(), windowed.Position());
        }
    }
}

// A file that is cut short after the reader measured it: what lies before the cut reads as it is,
// the read that meets the cut fails and the reader stays failed.
TEST(BinaryReader, AFileCutShortUnderAWindowFailsTheReadThatMeetsTheCut) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ScratchDir dir;
    for (const uint64_t big : {8u, 300u}) {  // through the window, and straight from the file
        dir.Write("cut.bin", bytes);
        NztFile file;
        ASSERT_TRUE(file.OpenFile((dir / "cut.bin").c_str(), NztFileRead));
        uint8_t window[64];
        BinReader r(file, window, sizeof window);
        ASSERT_EQ(r.Length(), 1000u);
        std::filesystem::resize_file(dir / "cut.bin", 500);
        std::vector<uint8_t> got(big);
        uint64_t at = 0;
        while (at + big <= 500) {
            ASSERT_TRUE(r.Read(got.data(), big)) << at;
            EXPECT_EQ(std::memcmp(got.data(), bytes.data() + at, big), 0) << at;
            at += big;
        }
        EXPECT_FALSE(r.Read(got.data(), big));
        EXPECT_FALSE(r.Ok());
        EXPECT_EQ(r.U32(), 0u);
        EXPECT_EQ(r.Peek(1), nullptr);
    }
    // A walk of runs that meets the cut: the runs before it hold the file's words, and the reader
    // fails there.
    dir.Write("cut.bin", bytes);
    NztFile file;
    ASSERT_TRUE(file.OpenFile((dir / "cut.bin").c_str(), NztFileRead));
    alignas(16) uint8_t window[64];
    BinReader r(file, window, sizeof window);
    std::filesystem::resize_file(dir / "cut.bin", 500);
    std::vector<uint32_t> words;
    EXPECT_TRUE(r.TakeRuns<uint32_t>(250, 4, [&words](const uint32_t* run, uint64_t n) {
        words.insert(words.end(), run, run + n);
        return true;
    }));
    EXPECT_FALSE(r.Ok());
    ASSERT_GT(words.size(), 100u);
    ASSERT_LT(words.size(), 125u);
    EXPECT_EQ(std::memcmp(words.data(), bytes.data(), words.size() * 4), 0);
}

TEST(BinaryReader, TextFieldsAlwaysEndInAZero) {
    const std::string full(16, 'x');
    struct Case {
        size_t buffer;
        size_t field;
        const char* text;
        size_t after;  // position after the read
    } cases[] = {
        {16, 16, "xxxxxxxxxxxxxxx", 16},  // the field's last byte is its terminator
        {8, 16, "xxxxxxx", 16},           // cut to the buffer, the rest skipped
        {32, 4, "xxx", 4},
    };
    for (const Case& c : cases) {
        BinReader r(full.data(), full.size());
        char buffer[32];
        std::memset(buffer, 'q', sizeof buffer);
        EXPECT_TRUE(r.Text(buffer, c.buffer, c.field));
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(r.Position(), c.after);
    }
    BinReader truncated(full.data(), 10);
    char buffer[16];
    EXPECT_FALSE(truncated.Text(buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(BinaryReader, CountsThatCannotFitAreRefusedWithoutOverflow) {
    uint8_t bytes[100] = {};
    BinReader r(bytes, sizeof bytes);
    EXPECT_TRUE(r.Fits(10, 10));
    EXPECT_FALSE(r.Fits(11, 10));
    EXPECT_FALSE(r.Fits(UINT64_MAX, 2));
    EXPECT_FALSE(r.Fits(0x100000001ull, 0x100000000ull));
    EXPECT_TRUE(r.Fits(UINT64_MAX, 0));
    EXPECT_EQ(r.View(101), nullptr);
    EXPECT_FALSE(r.Ok());
}

}  // namespace
