// What the end-to-end tests share: a child process of the program under test, file and key helpers,
// screenshot readers and the fixture that makes the sample data in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include "datakit/datakit.h"
#include "datakit/userconfig.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path BinaryDir() {
    const char* dir = std::getenv("QV_BINARY_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(QV_BINARY_DIR);
}

// A process of the program under test: started with its own folder, environment and stderr file,
// and never left running when the test ends.
class Child {
public:
    Child(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
          const std::vector<std::string>& extraEnv, const fs::path& stderrFile) {
        std::vector<std::string> argStrings{program.string()};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<std::string> envStrings(extraEnv);
        for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (auto& s : argStrings) argv.push_back(s.data());
        for (auto& s : envStrings) envp.push_back(s.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int errFd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_ = fork();
        if (pid_ == 0) {
            // The program starts with the file-size signal's default action, as from a shell: this
            // process has it ignored once it has written a file through the engine's saves.
            signal(SIGXFSZ, SIG_DFL);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            if (errFd >= 0) dup2(errFd, STDERR_FILENO);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (errFd >= 0) close(errFd);
    }
    ~Child() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0 || done_) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
        return !done_;
    }
    // Waits up to the timeout for the process to end; false when it is still running.
    bool WaitFor(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (running()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    void Signal(int signal) { kill(pid_, signal); }
    int status() const { return status_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Starts the game (BinaryDir()/quorvane) and waits until its window shows or it has ended. On a
// machine whose every core is busy the test display now and then refuses a connection (see
// support/display.h), and the game then ends at once, saying that its video system did not start:
// it is started again, within a minute of refusals, and each refusal is noted on the test's stderr.
// A wrapper (a program and its first arguments, which end in an exec of the game, so that the
// process is the game's) starts the game when given: the game's path and args follow its own.
inline std::unique_ptr<Child> LaunchGame(const std::vector<std::string>& args, const fs::path& cwd,
                                         const std::vector<std::string>& env, const fs::path& err,
                                         const std::vector<std::string>& wrapper = {}) {
    const auto refusals = std::chrono::steady_clock::now() + 60s;
    fs::path program = BinaryDir() / "quorvane";
    std::vector<std::string> programArgs = args;
    if (!wrapper.empty()) {
        programArgs.assign(wrapper.begin() + 1, wrapper.end());
        programArgs.push_back(program.string());
        programArgs.insert(programArgs.end(), args.begin(), args.end());
        program = wrapper.front();
    }
    for (;;) {
        auto game = std::make_unique<Child>(program, programArgs, cwd, env, err);
        if (!game->started()) return game;
        const std::string shown = "xdotool search --onlyvisible --pid " + std::to_string(game->pid()) + " > /dev/null 2>&1";
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        while (game->running() && std::chrono::steady_clock::now() < deadline && std::system(shown.c_str()) != 0)
            std::this_thread::sleep_for(100ms);
        if (game->running() || std::chrono::steady_clock::now() >= refusals ||
            ReadFile(err).find("window: cannot start the video system") == std::string::npos)
            return game;
        std::fprintf(stderr, "test display: the game's video system did not start; starting it again\n");
    }
}

// Waits until the file exists and has stopped growing.
inline bool AwaitFile(const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::error_code error;
    uintmax_t last = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(path, error)) {
            const uintmax_t size = fs::file_size(path, error);
            if (!error && size > 0 && size == last) return true;
            last = size;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Presses the key (held long enough for a frame to see it) until the file appears: on a loaded
// machine the first presses may come before the game runs its frames.
inline bool PressUntilFile(const std::string& key, const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::system(("xdotool keydown " + key + " sleep 0.3 keyup " + key).c_str()) != 0) return false;
        if (AwaitFile(path, 3s)) return true;
    }
    return false;
}

// One xdotool reading its commands from a pipe: a key goes down or up as soon as its line is
// written, with no process started for each change (which a busy machine can delay by a large part
// of a second, while a held turn key turns the hero by a right angle in less than half of one).
class KeyPipe {
public:
    KeyPipe() : pipe_(popen("xdotool -", "w")) {}
    ~KeyPipe() {
        if (pipe_ != nullptr) pclose(pipe_);
    }
    KeyPipe(const KeyPipe&) = delete;
    KeyPipe& operator=(const KeyPipe&) = delete;
    bool Send(const std::string& line) {
        return pipe_ != nullptr && std::fprintf(pipe_, "%s\n", line.c_str()) > 0 && std::fflush(pipe_) == 0;
    }

private:
    FILE* pipe_;
};

// Pixels of a 32-bit TGA of width 640 in the screen rows [top, bottom), top-down whatever the
// file's row order.
inline std::string TgaRows(const std::string& tga, int top, int bottom) {
    constexpr int kWidth = 640, kHeight = 480;
    const bool topDown = (static_cast<uint8_t>(tga[17]) & 0x20) != 0;
    std::string rows;
    for (int y = top; y < bottom; ++y) {
        const int row = topDown ? y : kHeight - 1 - y;
        rows += tga.substr(18 + static_cast<size_t>(row) * kWidth * 4, kWidth * 4);
    }
    return rows;
}

// Pixels of screen rows top..bottom (from the top), columns left..right, whose colour (red, green,
// blue) `counts` accepts.
inline int CountPixels(const std::string& tga, int top, int bottom, int left, int right,
                       const std::function<bool(int r, int g, int b)>& counts) {
    const std::string rows = TgaRows(tga, top, bottom);
    int n = 0;
    for (int y = 0; y < bottom - top; ++y)
        for (int x = left; x < right; ++x) {
            const size_t p = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
            if (counts(static_cast<uint8_t>(rows[p + 2]), static_cast<uint8_t>(rows[p + 1]),
                       static_cast<uint8_t>(rows[p])))
                ++n;
        }
    return n;
}

// Pixels whose three colour channels are all at least 200: the light text of menus over the darker
// level.
inline int BrightPixels(const std::string& tga, int top, int bottom, int left, int right) {
    return CountPixels(tga, top, bottom, left, right,
                       [](int r, int g, int b) { return r >= 200 && g >= 200 && b >= 200; });
}

// Peak amplitude (0..1) of a WAV file by sox; -1 when it cannot be measured.
inline double PeakAmplitude(const fs::path& wav) {
    const std::string command = "sox " + wav.string() + " -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1.0;
    char line[256];
    double peak = -1.0;
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        if (std::strncmp(line, "Maximum amplitude:", 18) == 0) peak = std::atof(line + 18);
    pclose(pipe);
    return peak;
}



// The last "movement: player at x y z" line of the game's stderr, false when there is none.
// The place of the last "movement: <who> at x y z" line of a log (who: "player", "camera",
// "Guard #1"...); false when there is none.
inline bool LastMovementAt(const std::string& log, const std::string& who, float out[3]) {
    std::istringstream lines(log);
    std::string line;
    const std::string head = "movement: " + who + " at %f %f %f";
    bool found = false;
    while (std::getline(lines, line))
        found = std::sscanf(line.c_str(), head.c_str(), &out[0], &out[1], &out[2]) == 3 || found;
    return found;
}

inline bool LastPlayerPosition(const fs::path& errFile, float out[3]) {
    std::istringstream lines(ReadFile(errFile));
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        float p[3];
        if (std::sscanf(line.c_str(), "movement: player at %f %f %f", &p[0], &p[1], &p[2]) == 3) {
            std::copy(p, p + 3, out);
            found = true;
        }
    }
    return found;
}



// How many lines of the log start with `head`.
inline int LinesStartingWith(const fs::path& errFile, const std::string& head) {
    std::istringstream lines(ReadFile(errFile));
    std::string line;
    int n = 0;
    while (std::getline(lines, line))
        if (line.rfind(head, 0) == 0) ++n;
    return n;
}

// How many "movement: player at" lines the game has written: it writes one every tenth of a second
// of game time once the hero is driven (every other frame once frames take longer than a twentieth
// of a second), so a rising count shows that frames ran; it is no measure of time.
inline int PositionReports(const fs::path& errFile) { return LinesStartingWith(errFile, "movement: player at "); }

// Waits until the game has written `more` position reports beyond `from`.
inline bool AwaitPositionReports(const fs::path& errFile, int from, int more, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (PositionReports(errFile) >= from + more) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The virtual-key code the game's input trace gives the key of an xdotool key name: letters and
// digits by their capital, the others from a table; 0 for a name it does not know.
inline int VirtualKey(const std::string& key) {
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return std::toupper(static_cast<unsigned char>(key[0]));
    static const std::pair<const char*, int> named[] = {
        {"Return", 13}, {"shift", 16}, {"ctrl", 17}, {"alt", 18},  {"Escape", 27}, {"space", 32},
        {"Prior", 33},  {"Next", 34},  {"End", 35},  {"Home", 36}, {"Left", 37},   {"Up", 38},
        {"Right", 39},  {"Down", 40},  {"F11", 122}};
    for (const auto& [name, vk] : named)
        if (key == name) return vk;
    return 0;
}

// A line of the game's input trace (QUORVANE_TRACE_INPUT): a poll found the key gone down or up,
// in the frame that ended at game time `at` and took `after` seconds. `end` is the offset in the
// log just past the line.
struct KeySeen {
    double at = 0.0, after = 0.0;
    size_t end = std::string::npos;
};

// The first line of the input trace at or after byte `from` of the log that has the key gone down
// (or up); `end` stays npos when there is none.
inline KeySeen FindKeySeen(const std::string& log, int vk, bool down, size_t from) {
    const std::string head = "input: key " + std::to_string(vk) + (down ? " down at " : " up at ");
    KeySeen seen;
    const size_t at = from < log.size() ? log.find(head, from) : std::string::npos;
    if (at == std::string::npos) return seen;
    const size_t end = log.find('\n', at);
    if (end == std::string::npos) return seen;
    if (std::sscanf(log.c_str() + at + head.size(), "%lf after %lf", &seen.at, &seen.after) != 2) return seen;
    seen.end = end + 1;
    return seen;
}

// Waits until a frame has seen the key gone down (or up) after byte `from` of the log.
inline KeySeen AwaitKeySeen(const fs::path& errFile, int vk, bool down, size_t from, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const KeySeen seen = FindKeySeen(ReadFile(errFile), vk, down, from);
        if (seen.end != std::string::npos || std::chrono::steady_clock::now() >= deadline) return seen;
        std::this_thread::sleep_for(20ms);
    }
}

inline size_t LogSize(const fs::path& errFile) {
    std::error_code error;
    const uintmax_t size = fs::file_size(errFile, error);
    return error ? 0 : static_cast<size_t>(size);
}

// Keys (xdotool names) held for the running game: each goes down, and the call returns once a frame
// has seen all of them down; Release lets them go in the opposite order and returns once a frame
// has seen them up. However slow the frames are, the game sees the press and the release, and
// holds the key for as few frames as that takes: the keys go through an xdotool already running,
// so that no process start (a large part of a second on a busy machine) delays the release.
class HeldKeys {
public:
    HeldKeys(fs::path errFile, std::vector<std::string> keys, std::chrono::seconds limit = 60s)
        : err_(std::move(errFile)), keys_(std::move(keys)), limit_(limit) {
        const size_t from = LogSize(err_);
        ok_ = true;
        for (const std::string& k : keys_) {
            ok_ = ok_ && VirtualKey(k) != 0 && pipe_.Send("keydown " + k);
            if (ok_) down_ = true;
        }
        for (const std::string& k : keys_) {
            if (!ok_) break;
            const KeySeen seen = AwaitKeySeen(err_, VirtualKey(k), true, from, limit_);
            ok_ = seen.end != std::string::npos;
            if (ok_ && (lastDown_.end == std::string::npos || seen.at > lastDown_.at)) lastDown_ = seen;
            pressed_ = std::max(pressed_, seen.end);
        }
    }
    ~HeldKeys() { Release(); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // False when a key could not be pressed or no frame saw it down within the limit.
    bool seen() const { return ok_; }
    // The frame that saw the last of the keys down.
    const KeySeen& down() const { return lastDown_; }
    bool Release() {
        if (!down_) return ok_;
        down_ = false;
        const size_t from = LogSize(err_);
        bool released = true;
        for (auto k = keys_.rbegin(); k != keys_.rend(); ++k) released = pipe_.Send("keyup " + *k) && released;
        for (const std::string& k : keys_) {
            if (!released || !ok_) break;
            // The first up line after the down lines (a frame may have written those after `from`).
            const KeySeen seen = AwaitKeySeen(err_, VirtualKey(k), false, std::min(from, pressed_), limit_);
            released = seen.end != std::string::npos;
            if (released && (up_.end == std::string::npos || seen.at > up_.at)) up_ = seen;
        }
        ok_ = ok_ && released;
        return ok_;
    }
    // The frame that saw the last of the keys up (after Release).
    const KeySeen& up() const { return up_; }
    // Game time during which frames saw the keys down: from the start of the first frame that saw
    // the last of them down to the start of the frame that saw the last of them up.
    double HeldSeconds() const { return (up_.at - up_.after) - (lastDown_.at - lastDown_.after); }

private:
    fs::path err_;
    std::vector<std::string> keys_;
    std::chrono::seconds limit_;
    KeyPipe pipe_;
    bool ok_ = false, down_ = false;
    size_t pressed_ = 0;
    KeySeen lastDown_, up_;
};

// Presses a key for the running game so that a frame sees it down and a later one sees it up,
// however slow the frames are (the game's input trace says when), and returns once a position
// report has come after the release.
inline bool PressKeyForFrames(const fs::path& errFile, const std::string& key, std::chrono::seconds limit = 60s) {
    HeldKeys held(errFile, {key}, limit);
    if (!held.seen()) return false;
    if (!held.Release()) return false;
    return AwaitPositionReports(errFile, PositionReports(errFile), 1, limit);
}

// The game time of the last position report (its "time" field); false when there is none.
inline bool LastReportTime(const fs::path& errFile, float* seconds) {
    std::istringstream lines(ReadFile(errFile));
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        float p[4];
        if (std::sscanf(line.c_str(), "movement: player at %f %f %f time %f", &p[0], &p[1], &p[2], &p[3]) == 4) {
            *seconds = p[3];
            found = true;
        }
    }
    return found;
}

// Waits until a position report stamps a game time of at least `seconds`.
inline bool AwaitGameTime(const fs::path& errFile, float seconds, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        float now = 0.0f;
        if (LastReportTime(errFile, &now) && now >= seconds) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// Holds the key (an xdotool name) until `done` holds, looked at after every position report, or
// the limit passes; the key is let go either way, and a frame sees it go up. What `done` said last.
inline bool HoldKeyUntil(const fs::path& errFile, const std::string& key, const std::function<bool()>& done,
                         std::chrono::seconds limit = 120s) {
    HeldKeys held(errFile, {key});
    if (!held.seen()) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool result = done();
    while (!result && std::chrono::steady_clock::now() < deadline) {
        if (!AwaitPositionReports(errFile, PositionReports(errFile), 1, limit)) break;
        result = done();
    }
    return held.Release() && result;
}

// How fast the hero turns while Left or Right is held, with Up or without (radians a second of game
// time): its turn rate, 32 angle units (of 4096 a turn) each 1/50 s.
constexpr float kHeroTurnRate = 32.0f * 50.0f * 6.2831853f / 4096.0f;

// An angle brought into -pi..pi.
inline float WrapAngle(float radians) { return std::remainder(radians, 6.2831853f); }

// A "movement: player at" report: where the hero stood (x, y, z) at game time `time`, the highest
// it stood at since the report before (`top`), and its heading: the way it faces, in radians as
// atan2(x, z) of that way (the trace gives the yaw in angle units of 4096 a turn). Left turns the
// heading up, Right down.
struct PlayerReport {
    float x = 0.0f, y = 0.0f, z = 0.0f, time = 0.0f, top = 0.0f, heading = 0.0f;
};

// A line of the input trace: a frame, which ended at game time `at` and took `after` seconds, saw
// the key `vk` gone down or up.
struct KeyChange {
    int vk = 0;
    bool down = false;
    double at = 0.0, after = 0.0;
};

// The game's stderr read as it grows: each Poll reads only what was written since the last, so
// that following a long run report by report costs no more than the run's new lines.
class GameLog {
public:
    explicit GameLog(fs::path file) : file_(std::move(file)) {}

    void Poll() {
        std::ifstream in(file_, std::ios::binary);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string chunk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        offset_ += chunk.size();
        partial_ += chunk;
        size_t start = 0;
        for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
            Parse(partial_.c_str() + start);
        partial_.erase(0, start);
    }
    const std::vector<PlayerReport>& reports() const { return reports_; }
    const std::vector<KeyChange>& keys() const { return keys_; }

private:
    void Parse(const char* line) {
        PlayerReport r;
        int yaw = 0;
        if (std::sscanf(line, "movement: player at %f %f %f time %f top %f yaw %d", &r.x, &r.y, &r.z, &r.time,
                        &r.top, &yaw) == 6) {
            r.heading = WrapAngle(static_cast<float>(yaw) * 6.2831853f / 4096.0f);
            reports_.push_back(r);
            return;
        }
        KeyChange k;
        char state[8] = {};
        if (std::sscanf(line, "input: key %d %7s at %lf after %lf", &k.vk, state, &k.at, &k.after) == 4) {
            k.down = std::strcmp(state, "down") == 0;
            keys_.push_back(k);
        }
    }

    fs::path file_;
    size_t offset_ = 0;
    std::string partial_;
    std::vector<PlayerReport> reports_;
    std::vector<KeyChange> keys_;
};

// Drives the hero with keys held for the running game and steers it by what the game reports: each
// key change returns once a frame has seen it (the input trace), and each report it hands on comes
// from a frame begun after every change made so far, so that a turn is judged by the heading the
// game reports and never by how long a key was down on the clock. Nothing waits for a time: a busy
// machine makes the frames and the keys late, which costs time and no precision. Every wait ends
// at the driver's deadline, past which every call fails. Keys still down are let go at the end.
class HeroDriver {
public:
    HeroDriver(fs::path errFile, std::chrono::seconds limit)
        : log_(std::move(errFile)), deadline_(std::chrono::steady_clock::now() + limit) {
        log_.Poll();
        seen_ = log_.reports().size();
        checked_ = log_.keys().size();
    }
    ~HeroDriver() {
        for (auto k = held_.rbegin(); k != held_.rend(); ++k) {
            pipe_.Send("keyup " + *k);
            if (!late()) AwaitKey(VirtualKey(*k), false);
        }
    }
    HeroDriver(const HeroDriver&) = delete;
    HeroDriver& operator=(const HeroDriver&) = delete;

    // Waits for a report after the last one handed on, from a frame that ran with the keys as they
    // are now (false at the deadline); now() is that report.
    bool Next() {
        for (;;) {
            log_.Poll();
            const auto& reports = log_.reports();
            for (; seen_ < reports.size(); ++seen_)
                if (reports[seen_].time >= settled_) {
                    now_ = reports[seen_];
                    spacing_ = seen_ > 0 ? now_.time - reports[seen_ - 1].time : 0.1f;
                    ++seen_;
                    return true;
                }
            if (late()) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    const PlayerReport& now() const { return now_; }

    // The key (an xdotool name) goes down, and the call returns once a frame has seen it down.
    bool Press(const std::string& key) {
        if (Held(key)) return true;
        if (!pipe_.Send("keydown " + key)) return false;
        held_.push_back(key);
        return AwaitKey(VirtualKey(key), true);
    }
    // The key goes up, and the call returns once a frame has seen it up.
    bool Release(const std::string& key) {
        if (!Held(key)) return true;
        held_.erase(std::find(held_.begin(), held_.end(), key));
        return pipe_.Send("keyup " + key) && AwaitKey(VirtualKey(key), false);
    }
    bool Held(const std::string& key) const {
        return std::find(held_.begin(), held_.end(), key) != held_.end();
    }

    // Turns the hero (Up held or not, as it is) until a report gives its heading within `tolerance`
    // of `heading` (which may change with the report), or `stop` holds. A long turn holds Left or
    // Right while the reports show more left to turn than the hero turns between two of them, and
    // the rest is made in taps, each down for as few frames as the game takes to see it down and
    // up; a turn that went past the heading turns back. A tap turns further on a busy machine,
    // whose frames and key changes are late: the tolerance is never less than Precision() (a
    // little over half the last tap's turn), and it widens by half after every third tap that
    // misses, so that the turn ends however late the taps come.
    bool TurnTo(const std::function<float(const PlayerReport&)>& heading, float tolerance,
                const std::function<bool()>& stop = {}) {
        bool tapped = false;
        for (int taps = 0;;) {
            const float before = now_.heading;
            if (!Next()) return false;
            if (tapped) tap_ = std::fabs(WrapAngle(now_.heading - before));
            if (stop && stop()) return true;
            const float error = WrapAngle(heading(now_) - now_.heading);
            if (std::fabs(error) <= Precision(tolerance)) return true;
            const std::string key = error > 0.0f ? "Left" : "Right";
            // The turn between two reports: a tenth of a second of game time, or a frame once
            // frames are slower than that.
            const float lead = kHeroTurnRate * std::clamp(spacing_, 0.1f, 1.0f);
            if (!Press(key)) return false;
            tapped = std::fabs(error) <= 2.0f * lead;
            if (!tapped) {
                while (Next() && !(stop && stop())) {
                    const float left = WrapAngle(heading(now_) - now_.heading);
                    if (left * error <= 0.0f || std::fabs(left) <= lead) break;
                }
            } else if (++taps % 3 == 0) {
                tolerance *= 1.5f;
            }
            if (!Release(key)) return false;
        }
    }
    // The tolerance a turn is held to: `tolerance`, or more (up to 8 degrees) when the last tap
    // turned the hero by more than twice that.
    float Precision(float tolerance) const {
        return std::max(tolerance, std::min(0.55f * tap_, 8.0f * 0.017453293f));
    }

private:
    bool late() const { return std::chrono::steady_clock::now() >= deadline_; }
    // Waits for a frame to see the key gone down (up) after every change of it seen so far; the
    // reports handed on after it come from frames that saw it so.
    bool AwaitKey(int vk, bool down) {
        for (;;) {
            log_.Poll();
            const auto& keys = log_.keys();
            for (; checked_ < keys.size(); ++checked_) {
                const KeyChange& k = keys[checked_];
                if (k.vk != vk || k.down != down) continue;
                // A frame that saw a key go down moves with it after its own report; one that saw
                // it go up has already stopped. Both stamps are rounded to a thousandth.
                settled_ = static_cast<float>(down ? k.at : k.at - k.after) - 0.0015f;
                ++checked_;
                return true;
            }
            if (late()) return false;
            std::this_thread::sleep_for(5ms);
        }
    }

    GameLog log_;
    KeyPipe pipe_;
    std::chrono::steady_clock::time_point deadline_;
    std::vector<std::string> held_;
    PlayerReport now_;
    size_t seen_ = 0, checked_ = 0;
    float settled_ = -1.0f, spacing_ = 0.1f, tap_ = 0.0f;
};

// The pointer's place on the screen, as the X server has it.
inline bool PointerAt(int* x, int* y) {
    FILE* pipe = popen("xdotool getmouselocation", "r");
    if (pipe == nullptr) return false;
    const bool read = std::fscanf(pipe, "x:%d y:%d", x, y) == 2;
    pclose(pipe);
    return read;
}

// Moves the pointer to (x, y) through `mouse` and returns once a frame has read it there: the X
// server has it there (the xdotool behind the pipe may lag on a busy machine) and two position
// reports have come since, the second from a frame begun after the move. A frame that read the
// pointer's move together with a change of the right button would count the whole move as a drag
// (or none of it), so a drag's moves and its button changes each wait for their own frame.
inline bool PointTo(KeyPipe& mouse, const fs::path& errFile, int x, int y, std::chrono::seconds limit = 60s) {
    if (!mouse.Send("mousemove " + std::to_string(x) + " " + std::to_string(y))) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int px = -1, py = -1; !PointerAt(&px, &py) || px != x || py != y;) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return AwaitPositionReports(errFile, PositionReports(errFile), 2, limit);
}

// The right mouse button held while the pointer goes through `points` (x, y in the screen): the
// pointer goes to the first point, the button goes down there once a frame has read the pointer
// there, and the pointer moves on once a frame has seen the button down; each later point waits
// for a frame that read the pointer there, after which `each` (when given) runs. The button stays
// down until ReleaseRightButton. The virtual-key code of the right button is 2.
inline bool DragWithRightButton(KeyPipe& mouse, const fs::path& errFile, const std::vector<std::pair<int, int>>& points,
                                const std::function<void()>& each = {}, std::chrono::seconds limit = 60s) {
    if (points.empty() || !PointTo(mouse, errFile, points.front().first, points.front().second, limit)) return false;
    const size_t from = LogSize(errFile);
    if (!mouse.Send("mousedown 3")) return false;
    if (AwaitKeySeen(errFile, 2, true, from, limit).end == std::string::npos) return false;
    for (size_t i = 1; i < points.size(); ++i) {
        if (!PointTo(mouse, errFile, points[i].first, points[i].second, limit)) return false;
        if (each) each();
    }
    return true;
}

// Lets the right button go (the last move of the drag has been read), waits until a frame has seen
// it up, and puts the pointer back in the window's corner.
inline bool ReleaseRightButton(KeyPipe& mouse, const fs::path& errFile, std::chrono::seconds limit = 60s) {
    const size_t from = LogSize(errFile);
    return mouse.Send("mouseup 3") && AwaitKeySeen(errFile, 2, false, from, limit).end != std::string::npos &&
           PointTo(mouse, errFile, 20, 20, limit);
}

// Ctrl+C, as a player makes it, held until a frame has seen both keys and let go, C first, until a
// frame has seen them up: the console opens or closes on the release.
inline bool PressCtrlC(const fs::path& errFile) {
    HeldKeys held(errFile, {"ctrl", "c"});
    return held.seen() && held.Release();
}

// The next screenshot the game will write: the first free name Shot000.tga, Shot001.tga, ...,
// Shot099.tga, Shot0100.tga (the game numbers the digits after "Shot0", at least two of them).
inline fs::path NextShot(const fs::path& shots) {
    for (int i = 0;; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Shot0%02d.tga", i);
        if (!fs::exists(shots / name)) return shots / name;
    }
}

// Takes screenshots with F11 until one shows what `looks` checks for or the limit passes; the last
// shot's bytes are left in `shot`. The picture is judged when it is taken, not after a fixed wait.
inline bool ShootUntil(const fs::path& shots, const std::function<bool(const std::string&)>& looks,
                       std::string& shot, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const fs::path next = NextShot(shots);
        if (!PressUntilFile("F11", next, 60s)) return false;
        shot = ReadFile(next);
        if (shot.size() >= 18u + 640u * 480u * 4u && looks(shot)) return true;
    }
    return false;
}

// Pixels of the screen rectangle [left, right) x [top, bottom) in the colours of the sample spell's
// fire: bright red and green, little blue. Nothing else the level shows near its middle has them.
inline int FirePixels(const std::string& tga, int top, int bottom, int left, int right) {
    return CountPixels(tga, top, bottom, left, right,
                       [](int r, int g, int b) { return r >= 200 && g >= 100 && b <= 120 && r - b >= 100; });
}

// Casts the sample spell with P until a screenshot shows its fire in rows 100..400, columns
// 160..480: more than 30 fire pixels over `fireBefore`. P goes down and stays down until a frame has
// seen it (the cast), then F11 takes the shot while it is held; a shot that came too late for the
// flames casts again, within the limit. The last shot's bytes are left in `shot`.
inline bool CastUntilFire(const fs::path& errFile, const fs::path& shots, int fireBefore, std::string& shot,
                          std::chrono::seconds limit = 180s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const int reports = PositionReports(errFile);
        if (std::system("xdotool keydown p") != 0) return false;
        const bool seen = AwaitPositionReports(errFile, reports, 1, 60s);
        const fs::path next = NextShot(shots);
        const bool taken = PressUntilFile("F11", next, 60s);
        if (std::system("xdotool keyup p") != 0 || !seen || !taken) return false;
        shot = ReadFile(next);
        if (shot.size() < 18u + 640u * 480u * 4u) return false;
        if (FirePixels(shot, 100, 400, 160, 480) > fireBefore + 30) return true;
        // The release is seen before the next press.
        if (!AwaitPositionReports(errFile, PositionReports(errFile), 1, 60s)) return false;
    }
    return false;
}


class E2eRun : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvane-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "user");
    }
    void TearDown() override {
        std::error_code ignored;
        // A failed test's game log is kept for a look, named after the test.
        if (HasFailure() && fs::exists(root_ / "game.err", ignored)) {
            const auto* info = testing::UnitTest::GetInstance()->current_test_info();
            fs::copy_file(root_ / "game.err",
                          fs::temp_directory_path() /
                              ("quorvane-e2e-" + std::string(info->test_suite_name()) + "." + info->name() + ".err"),
                          fs::copy_options::overwrite_existing, ignored);
        }
        fs::remove_all(root_, ignored);
    }

    // Writes the sample data folder root_/Datas with makedata and the given options.
    void MakeSampleData(std::vector<std::string> options) {
        options.insert(options.begin(), (root_ / "Datas").string());
        Child makedata(BinaryDir() / "tools" / "makedata", options, root_, {}, root_ / "makedata.err");
        ASSERT_TRUE(makedata.started());
        ASSERT_TRUE(makedata.WaitFor(60s)) << "makedata did not finish";
        ASSERT_TRUE(WIFEXITED(makedata.status()) && WEXITSTATUS(makedata.status()) == 0)
            << Describe(makedata.status()) << "\n" << ReadFile(root_ / "makedata.err");
    }
    // A windowed 640 x 480 user configuration, so that screenshots have a known size; version 0
    // writes the current one.
    bool WriteWindowedConfig(uint32_t version) {
        datakit::UserConfigSpec config;
        if (version != 0) config.version = version;
        config.width = 640;
        config.height = 480;
        config.fullScreen = 0;
        return datakit::WriteFileBytes((root_ / "user" / "QuorvaneGame.cfg").string(), datakit::MakeUserConfig(config));
    }

    // Starts the game in root_/work on root_/Datas with the user folder root_/user, its stderr in
    // root_/game.err and the movement trace on, and waits for its window; the pointer goes over the
    // window, since without a window manager the keyboard focus follows it.
    std::unique_ptr<Child> StartGame(std::vector<std::string> env = {}) {
        env.insert(env.end(), {"USERPROFILE=" + (root_ / "user").string(), "QUORVANE_NO_MESSAGE_BOX=1",
                               "QUORVANE_TRACE_MOVEMENT=1", "QUORVANE_TRACE_ACTIONS=1", "QUORVANE_TRACE_INPUT=1"});
        auto game = LaunchGame({}, root_ / "work", env, root_ / "game.err");
        EXPECT_TRUE(game->started());
        EXPECT_EQ(std::system("timeout 180 xdotool search --sync --onlyvisible --name '^Quorvane$' > /dev/null"), 0)
            << "the window never showed\n" << ReadFile(root_ / "game.err");
        EXPECT_EQ(std::system("xdotool mousemove 20 20"), 0);
        return game;
    }
    // Waits until the player reports its position (ten times a second of game time once it is
    // driven); a start on a busy machine may take minutes.
    bool AwaitPlayerPosition(float out[3], std::chrono::seconds limit = 180s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (LastPlayerPosition(root_ / "game.err", out)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    fs::path root_;
};

}  // namespace e2e
