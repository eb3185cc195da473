// The relay host against clients that do not play fair. The relayhost tool runs as a process of its
// own on a free loopback port; honest players behave as the game does (a state on acceptance, a
// model and a state for every participant announced, a state every 0.1 s), each from a loopback
// address of its own; the hostile client comes from 127.0.0.2. While it attacks, the honest players
// must stay, hear each other, hear no more of the attacker than its budget lets through, and a new
// player must get in within 2 s.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/nonreaders.h"
#include "platform/enetclient.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint8_t ModelId = 82, StateId = 83;
constexpr uint32_t ModelSize = 44, StateSize = 48;
constexpr const char* AttackerAddress = "127.0.0.2";

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Waits (bounded) for done(), calling step() in between.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
             const std::function<void()>& step = [] { std::this_thread::sleep_for(1ms); }) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        step();
    }
    return done();
}

// The relayhost tool with its stderr in a file.
class RelayTool {
public:
    // measuringMemory: the sanitizer's allocator keeps what is freed for a while (256 MB of it by
    // default), which would hide what the host itself holds; it is told to keep 1 MB.
    explicit RelayTool(const std::vector<std::string>& options, bool measuringMemory = false) {
        std::string pattern = ::testing::TempDir() + "qv_relaylog_XXXXXX";
        const int log = mkstemp(pattern.data());
        if (log < 0) return;
        logPath_ = pattern;
        int out[2];
        if (pipe(out) != 0) {
            close(log);
            return;
        }
        std::vector<std::string> args{QV_BINARY_DIR "/tools/relayhost", "--loopback"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("0");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (!measuringMemory || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
        if (measuringMemory) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            env.push_back(std::string("ASAN_OPTIONS=") +
                          (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                          "quarantine_size_mb=1");
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(log);
        char line[32] = {};
        for (size_t got = 0; pid_ > 0 && got + 1 < sizeof line; ++got)
            if (read(out[0], line + got, 1) <= 0 || line[got] == '\n') break;
        close(out[0]);
        port_ = static_cast<uint16_t>(std::atoi(line));
    }
    ~RelayTool() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!logPath_.empty()) std::remove(logPath_.c_str());
    }
    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Waits for the tool to end; its exit status, or -1 when it did not exit on its own.
    int ExitStatus() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A line of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
    long MemoryKb(const char* key) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(std::string(key) + ":", 0) == 0)
                return std::atol(line.c_str() + std::strlen(key) + 1);
        return -1;
    }
    std::vector<std::string> LogLines() const {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string Log() const {
        std::string all;
        for (const std::string& l : LogLines()) all += l + "\n";
        return all;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string logPath_;
};

// A client that connects from a given address; Poll hands each packet to the callback.
struct Peer {
    NetClientInterface net;
    bool accepted = false;
    bool ended = false;  // refused, or its link lost
    uint8_t refusal = 0;
    uint32_t ownId = 0;

    bool Connect(const char* from, uint16_t port) {
        accepted = ended = false;
        refusal = 0;
        ownId = 0;
        return net.SetLocalAddress(from) && net.Connect("127.0.0.1", port, 0, 0, 100);
    }
    template <class F>
    void Poll(F&& each) {
        while (NetPacket* p = net.Receive()) {
            if (p->data[0] == NetIdConnectionAccepted) {
                accepted = true;
                ownId = net.GetPlayerID().binaryAddress;
            } else if ((p->data[0] == NetIdConnectionFailed || p->data[0] == NetIdConnectionLost) &&
                       p->playerId.binaryAddress == 0) {
                ended = true;
                refusal = p->length >= 2 ? p->data[1] : 0;
            }
            each(*p);
            net.DeallocatePacket(p);
        }
    }
    void Poll() {
        Poll([](const NetPacket&) {});
    }
    // Polls until accepted or ended, within the limit.
    bool AwaitAnswer(std::chrono::milliseconds limit) {
        return WaitFor([&] { return accepted || ended; }, limit, [&] {
            Poll();
            std::this_thread::sleep_for(200us);
        });
    }
    void SendState(uint32_t seq, bool measured) {
        uint8_t state[StateSize] = {StateId};
        PutU32(state + 4, ownId);
        PutU32(state + 12, seq);
        PutU32(state + 16, measured ? 1 : 0);
        net.Send(state, StateSize);
    }
    void SendModel() {
        uint8_t model[ModelSize] = {ModelId};
        PutU32(model + 4, ownId);
        std::memcpy(model + 8, "HERO", 5);
        PutU32(model + 40, 1);
        net.Send(model, ModelSize);
    }
};

// The honest players, serviced by one thread of their own.
class HonestPlayers {
public:
    static constexpr size_t Count = 8;

    bool Join(uint16_t port) {
        for (size_t i = 0; i < Count; ++i) {
            players_.push_back(std::make_unique<Player>());
            const std::string from = "127.0.1." + std::to_string(i + 1);
            if (!players_.back()->peer.Connect(from.c_str(), port)) return false;
        }
        thread_ = std::thread([this] { Run(); });
        // Everyone in, and everyone has heard of everyone else.
        return WaitFor([&] { return settled_.load(); }, 15s);
    }
    void Measure(bool on) { measuring_ = on; }
    // The players stand still (they send nothing) or move again; once they stand, Delivered says
    // when all they sent has arrived.
    void StandStill(bool still) { sending_ = !still; }
    bool Delivered() const { return delivered_; }
    // Lines of text (1032 bytes each) each player sends with every state, besides it.
    void Chat(int linesPerState) { chat_ = linesPerState; }
    // The fewest measured states any player has heard from the others so far.
    uint64_t FewestHeard() const { return fewestHeard_; }
    // Stops sending, and waits (bounded) for what was sent to arrive.
    void Finish() {
        sending_ = false;
        WaitFor([&] { return delivered_.load(); }, 10s);
        stop_ = true;
        thread_.join();
    }
    ~HonestPlayers() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    // After Finish.
    bool AllConnected() const {
        return std::all_of(players_.begin(), players_.end(),
                           [](const auto& p) { return p->peer.accepted && !p->peer.ended && p->peer.net.IsConnected(); });
    }
    double Delivery() const {
        uint64_t sent = 0, received = 0;
        for (const auto& p : players_) {
            sent += p->sentMeasured;
            received += p->receivedMeasured;
        }
        return sent == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(sent * (Count - 1));
    }
    // The most messages any honest player heard from others than honest players: relayed ones, and
    // the host's about them.
    uint64_t MostRelayedFromOthers() const {
        uint64_t most = 0;
        for (const auto& p : players_) most = std::max(most, p->relayedFromOthers);
        return most;
    }
    uint64_t MostAnnouncementsOfOthers() const {
        uint64_t most = 0;
        for (const auto& p : players_) most = std::max(most, p->announcementsOfOthers);
        return most;
    }
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (const auto& p : players_) ids.push_back(p->peer.ownId);
        return ids;
    }

private:
    struct Player {
        Peer peer;
        void SendForced() { peer.SendState(++seq, false); }
        uint32_t seq = 0;
        uint32_t seen = 0;
        Clock::time_point nextSend;
        uint64_t sentMeasured = 0;
        uint64_t receivedMeasured = 0;
        uint64_t relayedFromOthers = 0;
        uint64_t announcementsOfOthers = 0;
    };
    bool Honest(uint32_t id) const {
        return std::any_of(players_.begin(), players_.end(), [&](const auto& p) { return p->peer.ownId == id; });
    }
    void Run() {
        while (!stop_) {
            const auto now = Clock::now();
            bool allIn = true;
            uint64_t sent = 0, received = 0, fewest = UINT64_MAX;
            for (auto& pp : players_) {
                Player& p = *pp;
                const bool settled = settled_;
                p.peer.Poll([&](const NetPacket& packet) {
                    const uint8_t id = packet.data[0];
                    const uint32_t about = packet.playerId.binaryAddress;
                    if (id == NetIdConnectionAccepted) {
                        p.SendForced();
                        p.nextSend = now + 100ms;
                    } else if (id == NetIdRemoteNewConnection || id == NetIdRemoteExistingConnection) {
                        ++p.seen;
                        p.peer.SendModel();
                        p.SendForced();
                    }
                    if (!settled || about == 0) return;
                    const bool fromHonest = Honest(about);
                    if (id >= 81 && id <= 84) {
                        if (!fromHonest) ++p.relayedFromOthers;
                        if (fromHonest && id == StateId && packet.length == StateSize && GetU32(packet.data + 16) == 1)
                            ++p.receivedMeasured;
                    } else if (!fromHonest) {
                        ++p.announcementsOfOthers;
                    }
                });
                allIn = allIn && p.peer.accepted && p.seen >= Count - 1;
                if (p.peer.accepted && !p.peer.ended && sending_ && now >= p.nextSend) {
                    p.nextSend += 100ms;
                    p.peer.SendState(++p.seq, measuring_);
                    if (measuring_) ++p.sentMeasured;
                    uint8_t text[1032] = {81};
                    PutU32(text + 4, p.peer.ownId);
                    for (int i = 0; i < chat_; ++i) p.peer.net.Send(text, sizeof text);
                }
                sent += p.sentMeasured;
                received += p.receivedMeasured;
                fewest = std::min(fewest, p.receivedMeasured);
            }
            fewestHeard_ = fewest;
            if (allIn) settled_ = true;
            delivered_ = !sending_ && received >= sent * (Count - 1);
            std::this_thread::sleep_for(200us);
        }
    }

    std::vector<std::unique_ptr<Player>> players_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, settled_{false}, measuring_{false}, sending_{true}, delivered_{false};
    std::atomic<int> chat_{0};
    std::atomic<uint64_t> fewestHeard_{0};
};

// ---------------------------------------------------------------------------------------------
// The attacks. Each runs until stop, from AttackerAddress.

using Attack = void (*)(uint16_t port, const std::atomic<bool>& stop);

// Joins, sends a burst of 120 states, leaves, and joins again.
void ReconnectAfterEveryBurst(uint16_t port, const std::atomic<bool>& stop) {
    uint32_t seq = 0;
    while (!stop) {
        Peer p;
        if (!p.Connect(AttackerAddress, port) || !p.AwaitAnswer(1s) || !p.accepted) continue;
        for (int i = 0; i < 120; ++i) p.SendState(++seq, false);
        // Long enough for the states to be taken before the link ends.
        WaitFor([] { return false; }, 20ms, [&] { p.Poll(); });
    }
}

// Joins and leaves as fast as it can, from several sockets at once.
void JoinChurn(uint16_t port, const std::atomic<bool>& stop) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop) {
                Peer p;
                if (p.Connect(AttackerAddress, port)) p.AwaitAnswer(300ms);
            }
        });
    for (std::thread& t : threads) t.join();
}

// A participant that sends 300 states a second, and answers every arrival with a model and a
// state, while an accomplice churns so that there are arrivals to answer. It comes back when thrown
// out.
void FloodWithAChurningAccomplice(uint16_t port, const std::atomic<bool>& stop) {
    std::thread accomplice([&] {
        while (!stop) {
            Peer p;
            if (p.Connect(AttackerAddress, port)) p.AwaitAnswer(300ms);
        }
    });
    uint32_t seq = 0;
    while (!stop) {
        Peer p;
        if (!p.Connect(AttackerAddress, port) || !p.AwaitAnswer(1s) || !p.accepted) continue;
        auto next = Clock::now();
        while (!stop && !p.ended) {
            p.Poll([&](const NetPacket& packet) {
                if (packet.data[0] == NetIdRemoteNewConnection) {
                    p.SendModel();
                    p.SendState(++seq, false);
                }
            });
            if (Clock::now() >= next) {
                next += 10ms;
                for (int i = 0; i < 3; ++i) p.SendState(++seq, false);
            }
            std::this_thread::sleep_for(500us);
        }
    }
    accomplice.join();
}

// 64 connections that never send anything, each coming back when it is let go or refused.
void HoldEverySlot(uint16_t port, const std::atomic<bool>& stop) {
    std::vector<std::unique_ptr<Peer>> peers;
    for (size_t i = 0; i < NetRelayMaxParticipants; ++i) {
        peers.push_back(std::make_unique<Peer>());
        peers.back()->Connect(AttackerAddress, port);
    }
    while (!stop) {
        for (auto& p : peers) {
            p->Poll();
            if (p->ended) p->Connect(AttackerAddress, port);
        }
        std::this_thread::sleep_for(1ms);
    }
}

// ENet's connection request as a client sends it first (big-endian fields): the host takes a peer
// for it and waits for an acknowledgement that never comes.
std::vector<uint8_t> ConnectRequest(uint16_t outgoingPeer, uint32_t connectId) {
    std::vector<uint8_t> b;
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    };
    u16(0x8000 | 0x0FFF);  // no peer yet, the sent time follows
    u16(0);                // sent time
    b.push_back(0x80 | 2);  // connect, to be acknowledged
    b.push_back(0xFF);      // channel
    u16(1);                 // reliable sequence number
    u16(outgoingPeer);
    b.push_back(0xFF);  // session ids
    b.push_back(0xFF);
    u32(1392);   // mtu
    u32(32768);  // window size
    u32(1);      // channels
    u32(0);      // incoming bandwidth
    u32(0);      // outgoing bandwidth
    u32(5000);   // throttle interval
    u32(2);      // throttle acceleration
    u32(2);      // throttle deceleration
    u32(connectId);
    u32(0);  // data
    return b;
}

// Sends connection requests from one socket of the address, count at a time, every interval.
void HalfOpen(uint16_t port, const std::atomic<bool>& stop, const char* from, int count,
              std::chrono::milliseconds interval) {
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    if (udp < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(udp, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(udp);
        return;
    }
    std::mt19937 random(std::random_device{}());
    do {
        for (int i = 0; i < count; ++i) {
            const std::vector<uint8_t> request = ConnectRequest(static_cast<uint16_t>(i), static_cast<uint32_t>(random()));
            sendto(udp, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        WaitFor([&] { return stop.load(); }, interval);
    } while (!stop);
    close(udp);
}

void HalfOpenAttempts(uint16_t port, const std::atomic<bool>& stop) { HalfOpen(port, stop, AttackerAddress, 80, 500ms); }

struct AttackCase {
    const char* name;
    Attack attack;
};
void PrintTo(const AttackCase& c, std::ostream* out) { *out << c.name; }

class NetRelayUnderAttack : public ::testing::TestWithParam<AttackCase> {};

}  // namespace

// Eight honest players play while one client attacks from an address of its own: they all stay,
// at least 99 % of their states reach each other, none hears more of the attacker than one
// participant's budget (its burst, its steady rate, and an answer to each of its joins) plus the
// announcements of the joins its address may make, and a new player gets in within 2 s. The host
// logs no line about an honest player, and a bounded number about the attacker.
TEST_P(NetRelayUnderAttack, HonestPlayersStayAndANewOneGetsIn) {
    RelayTool relay({});
    ASSERT_NE(relay.Port(), 0) << "relayhost did not start";
    HonestPlayers honest;
    ASSERT_TRUE(honest.Join(relay.Port())) << relay.Log();

    std::atomic<bool> stop{false};
    const auto attackStart = Clock::now();
    std::thread attacker([&] { GetParam().attack(relay.Port(), stop); });
    std::this_thread::sleep_for(500ms);
    honest.Measure(true);
    std::this_thread::sleep_for(500ms);

    Peer newcomer;
    ASSERT_TRUE(newcomer.Connect("127.0.2.1", relay.Port()));
    const auto asked = Clock::now();
    newcomer.AwaitAnswer(3s);
    const double joinSeconds = std::chrono::duration<double>(Clock::now() - asked).count();
    const bool newcomerIn = newcomer.accepted;
    newcomer.net.Disconnect(0, 0);

    std::this_thread::sleep_for(1500ms);
    honest.Measure(false);
    stop = true;
    attacker.join();
    const double attackSeconds = std::chrono::duration<double>(Clock::now() - attackStart).count();
    honest.Finish();

    const std::vector<std::string> log = relay.LogLines();
    const std::string logText = relay.Log();
    EXPECT_TRUE(honest.AllConnected()) << logText;
    EXPECT_GE(honest.Delivery(), 0.99) << logText;
    EXPECT_TRUE(newcomerIn) << "refusal " << int{newcomer.refusal} << "\n" << logText;
    EXPECT_LE(joinSeconds, 2.0);
    // What one address may join in the time: as many as it may hold at once, then one a second.
    const double joins = NetRelayDefaultPerAddress + NetRelayJoinsPerSecond * attackSeconds + 1;
    const double budget = NetRelayMessageBurst + NetRelayMessagesPerSecond * attackSeconds + 2 * joins;
    EXPECT_LE(static_cast<double>(honest.MostRelayedFromOthers()), budget) << attackSeconds << " s";
    // An arrival and a departure for each join, and the newcomer's.
    EXPECT_LE(static_cast<double>(honest.MostAnnouncementsOfOthers()), 2 * joins + 2) << attackSeconds << " s";
    EXPECT_LE(static_cast<double>(log.size()), joins + 2) << logText;
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("127.0.1."), std::string::npos) << line;
        EXPECT_EQ(line.rfind("net: relay: ", 0), 0u) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(, NetRelayUnderAttack,
                         ::testing::Values(AttackCase{"ReconnectAfterEveryBurst", ReconnectAfterEveryBurst},
                                           AttackCase{"JoinChurn", JoinChurn},
                                           AttackCase{"FloodWithAChurningAccomplice", FloodWithAChurningAccomplice},
                                           AttackCase{"HoldEverySlot", HoldEverySlot},
                                           AttackCase{"HalfOpenAttempts", HalfOpenAttempts}),
                         [](const ::testing::TestParamInfo<AttackCase>& info) { return info.param.name; });

// The tool's options that take a number refuse anything but a whole number in their range, with one
// line naming the option and the range, and exit 2 without listening.
TEST(NetRelayLimits, TheToolRefusesBadNumbersInOneLine) {
    struct Case {
        std::vector<std::string> options;
        const char* line;  // what the line starts with
    };
    const Case cases[] = {
        {{"--waiting-kb"}, "relayhost: --waiting-kb takes a number from 64 to 4194304"},
        {{"--waiting-kb", "63"}, "relayhost: --waiting-kb takes a number from 64 to 4194304"},
        {{"--waiting-kb", "1024x"}, "relayhost: --waiting-kb takes a number from 64 to 4194304"},
        {{"--all-waiting-kb", "4194305"}, "relayhost: --all-waiting-kb takes a number from 64 to 4194304"},
        {{"--all-waiting-kb", "-1"}, "relayhost: --all-waiting-kb takes a number from 64 to 4194304"},
        {{"--per-address", "0"}, "relayhost: --per-address takes a number from 1 to 64"},
        {{"--idle-seconds", "86401"}, "relayhost: --idle-seconds takes a number from 1 to 86400"},
        {{"--waiting"}, "relayhost: bad argument \"--waiting\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
        RelayTool relay(c.options);
        EXPECT_EQ(relay.Port(), 0);
        EXPECT_EQ(relay.ExitStatus(), 2);
        const std::vector<std::string> log = relay.LogLines();
        ASSERT_EQ(log.size(), 1u) << relay.Log();
        EXPECT_EQ(log[0].rfind(c.line, 0), 0u) << log[0];
    }
}

// A participant that sends nothing for the deadline is let go, with one line naming its address and
// why, and the others are told; one that plays stays.
TEST(NetRelayLimits, ASilentParticipantIsLetGoAfterTheDeadline) {
    RelayTool relay({"--idle-seconds", "1"});
    ASSERT_NE(relay.Port(), 0) << "relayhost did not start";
    Peer player, silent;
    ASSERT_TRUE(player.Connect("127.0.0.1", relay.Port()));
    ASSERT_TRUE(player.AwaitAnswer(5s) && player.accepted) << relay.Log();
    ASSERT_TRUE(silent.Connect(AttackerAddress, relay.Port()));
    ASSERT_TRUE(silent.AwaitAnswer(5s) && silent.accepted) << relay.Log();
    const auto joined = Clock::now();
    bool heardGone = false;
    uint32_t seq = 0;
    auto next = Clock::now();
    const bool letGo = WaitFor([&] { return silent.ended && heardGone; }, 10s, [&] {
        silent.Poll();
        player.Poll([&](const NetPacket& p) {
            heardGone = heardGone || (p.data[0] == NetIdConnectionLost && p.playerId.binaryAddress == silent.ownId);
        });
        if (Clock::now() >= next) {
            next += 100ms;
            player.SendState(++seq, false);
        }
        std::this_thread::sleep_for(1ms);
    });
    const double after = std::chrono::duration<double>(Clock::now() - joined).count();
    ASSERT_TRUE(letGo) << relay.Log();
    EXPECT_GE(after, 1.0);
    EXPECT_TRUE(player.net.IsConnected());
    const std::vector<std::string> log = relay.LogLines();
    ASSERT_EQ(log.size(), 1u) << relay.Log();
    EXPECT_EQ(log[0].rfind("net: relay: participant " + std::to_string(silent.ownId) + " at 127.0.0.2:", 0), 0u)
        << log[0];
    EXPECT_NE(log[0].find("sent nothing for 1 s"), std::string::npos) << log[0];
}

// One address holds 8 participants unless the host is told another number; the next is refused and
// told why, while another address still gets in.
TEST(NetRelayLimits, OneAddressHoldsItsShareAndTheNextIsToldWhy) {
    struct Case {
        std::vector<std::string> options;
        size_t held;
    };
    for (const Case& c : {Case{{}, NetRelayDefaultPerAddress}, Case{{"--per-address", "10"}, 10}}) {
        RelayTool relay(c.options);
        ASSERT_NE(relay.Port(), 0) << "relayhost did not start";
        std::vector<std::unique_ptr<Peer>> peers;
        for (size_t i = 0; i < 10; ++i) {
            peers.push_back(std::make_unique<Peer>());
            ASSERT_TRUE(peers.back()->Connect(AttackerAddress, relay.Port()));
        }
        ASSERT_TRUE(WaitFor([&] { return std::all_of(peers.begin(), peers.end(), [](const auto& p) { return p->accepted || p->ended; }); },
                            10s, [&] {
                                for (auto& p : peers) p->Poll();
                                std::this_thread::sleep_for(1ms);
                            }))
            << relay.Log();
        size_t in = 0;
        for (const auto& p : peers) {
            in += p->accepted ? 1 : 0;
            if (!p->accepted) {
                EXPECT_EQ(p->refusal, NetRefusalAddressFull);
            }
        }
        EXPECT_EQ(in, c.held);
        Peer other;
        ASSERT_TRUE(other.Connect("127.0.0.3", relay.Port()));
        EXPECT_TRUE(other.AwaitAnswer(5s) && other.accepted) << relay.Log();
        const std::vector<std::string> log = relay.LogLines();
        // The first refusal of an address is logged; the next within 10 s are counted.
        ASSERT_EQ(log.size(), in < 10 ? 1u : 0u) << relay.Log();
        if (in < 10) {
            EXPECT_EQ(log[0].rfind("net: relay: refused 127.0.0.2:", 0), 0u) << log[0];
        }
    }
}

// Connection attempts from many addresses that never finish take every peer of the host; each is
// let go after 3 s, with one line about each address, and then a player gets in at once.
TEST(NetRelayLimits, AttemptsThatNeverFinishAreLetGo) {
    RelayTool relay({});
    ASSERT_NE(relay.Port(), 0) << "relayhost did not start";
    std::atomic<bool> stop{true};  // one round from each address
    const auto sent = Clock::now();
    for (int a = 1; a <= 20; ++a) {
        const std::string from = "127.0.3." + std::to_string(a);
        HalfOpen(relay.Port(), stop, from.c_str(), 5, 0ms);
    }
    // 80 peers, 5 attempts from each address: 16 addresses hold them.
    ASSERT_TRUE(WaitFor([&] { return relay.LogLines().size() >= 16; }, 15s)) << relay.Log();
    const double letGo = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_GE(letGo, NetRelayHalfOpenMs / 1000.0);
    EXPECT_LE(letGo, NetRelayHalfOpenMs / 1000.0 + 3.0);
    for (const std::string& line : relay.LogLines()) {
        EXPECT_EQ(line.rfind("net: relay: let go of 127.0.3.", 0), 0u) << line;
        EXPECT_NE(line.find("did not finish"), std::string::npos) << line;
    }
    Peer player;
    ASSERT_TRUE(player.Connect("127.0.0.1", relay.Port()));
    const auto asked = Clock::now();
    player.AwaitAnswer(5s);
    EXPECT_TRUE(player.accepted) << relay.Log();
    EXPECT_LE(std::chrono::duration<double>(Clock::now() - asked).count(), 2.0);
}

// The session fills at once from 16 addresses (the host taking 64 from each). A player that has
// spent nearly all its budget, in messages and in bytes, answers each arrival with its model and a
// full state (112 bytes), far more than its budget allows, and stays, also when it hears of the
// arrivals only after they left again (its game was busy for two seconds); a participant that spent
// the same and "answers" each arrival with two states and no model is not paid for by the arrivals,
// and is dropped.
TEST(NetRelayLimits, ArrivalsPayForTheAnswersAndOnlyForThem) {
    for (const bool arrivalsLeave : {false, true}) {
        SCOPED_TRACE(arrivalsLeave ? "the arrivals left before the answers" : "the arrivals stay");
        RelayTool relay({"--per-address", "64"});
        ASSERT_NE(relay.Port(), 0) << "relayhost did not start";
        Peer listener, answerer, pretender;
        uint64_t answered = 0, heardAnswers = 0, departures = 0;
        auto answer = [&](const NetPacket& p) {
            if (p.data[0] != NetIdRemoteNewConnection && p.data[0] != NetIdRemoteExistingConnection) return;
            answerer.SendModel();
            uint8_t full[68] = {84};
            PutU32(full + 4, answerer.ownId);
            answerer.net.Send(full, sizeof full);
            ++answered;
        };
        auto listen = [&](const NetPacket& p) {
            if ((p.data[0] == ModelId || p.data[0] == 84) && p.playerId.binaryAddress == answerer.ownId) ++heardAnswers;
            if (p.data[0] == NetIdDisconnection) ++departures;
        };
        ASSERT_TRUE(listener.Connect("127.0.0.3", relay.Port()));
        ASSERT_TRUE(listener.AwaitAnswer(5s) && listener.accepted) << relay.Log();
        ASSERT_TRUE(answerer.Connect("127.0.0.1", relay.Port()));
        ASSERT_TRUE(answerer.AwaitAnswer(5s) && answerer.accepted) << relay.Log();
        ASSERT_TRUE(pretender.Connect(AttackerAddress, relay.Port()));
        ASSERT_TRUE(pretender.AwaitAnswer(5s) && pretender.accepted) << relay.Log();
        // The answer to the listener, heard by it.
        ASSERT_TRUE(WaitFor([&] { return heardAnswers == 2; }, 5s, [&] {
            answerer.Poll(answer);
            listener.Poll(listen);
            pretender.Poll();
        }));

        // 44 lines of text and 60 states: 104 messages and 48,288 bytes of 120 and 49,152.
        uint32_t seq = 0;
        const auto spent = Clock::now();
        for (Peer* p : {&answerer, &pretender}) {
            uint8_t text[1032] = {81};
            PutU32(text + 4, p->ownId);
            for (int i = 0; i < 44; ++i) p->net.Send(text, sizeof text);
            for (int i = 0; i < 60; ++i) p->SendState(++seq, false);
        }

        std::vector<std::unique_ptr<Peer>> arrivals;
        for (size_t i = 3; i < NetRelayMaxParticipants; ++i) {
            arrivals.push_back(std::make_unique<Peer>());
            const std::string from = "127.0.4." + std::to_string(1 + i % 16);
            ASSERT_TRUE(arrivals.back()->Connect(from.c_str(), relay.Port()));
        }
        const uint64_t toAnswer = 1 + arrivals.size();
        // The budget fills again at its rate while the arrivals come, which takes longer the busier
        // the machine: once the pretender has "answered" them all, it also spends what the budget
        // has regained since its first message, so that only arrivals paying for its states would
        // keep it, however long they took.
        size_t pretended = 0;
        auto pumpOthers = [&] {
            listener.Poll(listen);
            pretender.Poll([&](const NetPacket& p) {
                if (p.data[0] != NetIdRemoteNewConnection) return;
                pretender.SendState(++seq, false);
                pretender.SendState(++seq, false);
                if (++pretended != arrivals.size()) return;
                const double regained =
                    NetRelayMessagesPerSecond * std::chrono::duration<double>(Clock::now() - spent).count();
                for (int i = static_cast<int>(std::ceil(regained)) + 8; i > 0; --i) pretender.SendState(++seq, false);
            });
            for (auto& a : arrivals) {
                a->Poll();
                if (arrivalsLeave && a->accepted && a->net.IsConnected()) a->net.Disconnect(0, 0);
            }
            std::this_thread::sleep_for(200us);
        };
        if (arrivalsLeave) {
            // The answerer's game is busy while the arrivals come and go, and for 2 s after.
            ASSERT_TRUE(WaitFor([&] { return departures == arrivals.size(); }, 10s, pumpOthers)) << departures;
            const auto gone = Clock::now();
            WaitFor([&] { return Clock::now() - gone > 2s; }, 5s, pumpOthers);
        }
        WaitFor([&] { return answerer.ended || (heardAnswers == 2 * toAnswer && pretender.ended); }, 20s, [&] {
            answerer.Poll(answer);
            pumpOthers();
        });
        const std::string log = relay.Log();
        EXPECT_EQ(answered, toAnswer) << log;
        EXPECT_EQ(heardAnswers, 2 * answered) << log;
        EXPECT_TRUE(answerer.accepted && !answerer.ended && answerer.net.IsConnected()) << log;
        EXPECT_TRUE(pretender.ended) << log;
        EXPECT_NE(log.find("net: relay: participant " + std::to_string(pretender.ownId) + " at 127.0.0.2:"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("at 127.0.0.1:"), std::string::npos) << log;
    }
}

// A participant that answers nothing earns nothing to spend later: once the arrivals it was told of
// have left, or the time to answer them has passed, the answers an honest client would have sent
// (a model and a state for each) and a burst of states on top get it disconnected; spent at once
// on arrivals still there, the same messages are what it owes, and it stays.
TEST(NetRelayLimits, AnswersCannotBeSavedUpForABurst) {
    struct Case {
        const char* what;
        bool arrivalsStay;
        uint32_t answerMs;
        bool waitPastAnswerTime;
        bool dropped;
    };
    constexpr uint32_t Arrivals = 40;
    constexpr uint32_t Burst = 2 * Arrivals + 100;
    for (const Case& c : {Case{"the arrivals left", false, 60000, false, true},
                          Case{"the time to answer passed", true, 500, true, true},
                          Case{"answered at once", true, 60000, false, false}}) {
        SCOPED_TRACE(c.what);
        NetRelayLimits limits;
        limits.perAddress = NetRelayMaxParticipants;
        limits.answerMs = c.answerMs;
        limits.answerGraceMs = 100;
        NetRelayHost relay;
        ASSERT_TRUE(relay.Start(0, true, limits));
        Peer listener, banker;
        std::vector<std::unique_ptr<Peer>> arrivals;
        uint32_t announced = 0, departed = 0, heardFromBanker = 0;
        auto lastAnnounced = Clock::now(), lastDeparted = Clock::now();
        auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
            return WaitFor(done, limit, [&] {
                relay.Service(1);
                listener.Poll([&](const NetPacket& p) {
                    if ((p.data[0] == ModelId || p.data[0] == StateId) && p.playerId.binaryAddress == banker.ownId)
                        ++heardFromBanker;
                });
                banker.Poll([&](const NetPacket& p) {
                    if (p.playerId.binaryAddress == listener.ownId) return;
                    if (p.data[0] == NetIdRemoteNewConnection) {
                        ++announced;
                        lastAnnounced = Clock::now();
                    }
                    if (p.data[0] == NetIdDisconnection) {
                        ++departed;
                        lastDeparted = Clock::now();
                    }
                });
                for (auto& a : arrivals) a->Poll();
            });
        };
        ASSERT_TRUE(listener.Connect("127.0.0.3", relay.Port()));
        ASSERT_TRUE(pump([&] { return listener.accepted; }, 5s));
        ASSERT_TRUE(banker.Connect(AttackerAddress, relay.Port()));
        ASSERT_TRUE(pump([&] { return banker.accepted; }, 5s));
        for (uint32_t i = 0; i < Arrivals; ++i) {
            arrivals.push_back(std::make_unique<Peer>());
            ASSERT_TRUE(arrivals.back()->Connect("127.0.0.1", relay.Port()));
        }
        ASSERT_TRUE(pump([&] { return announced == Arrivals; }, 10s)) << announced;
        if (!c.arrivalsStay) {
            for (auto& a : arrivals) a->net.Disconnect(0, 0);
            ASSERT_TRUE(pump([&] { return departed == Arrivals; }, 10s)) << departed;
            // An answer already on its way when its arrival left would still count.
            pump([&] { return Clock::now() - lastDeparted > std::chrono::milliseconds(2 * limits.answerGraceMs); }, 10s);
        }
        if (c.waitPastAnswerTime)
            pump([&] { return Clock::now() - lastAnnounced > std::chrono::milliseconds(2 * limits.answerMs); }, 10s);

        uint32_t seq = 0;
        for (uint32_t i = 0; i < Arrivals; ++i) {
            banker.SendModel();
            banker.SendState(++seq, false);
        }
        for (uint32_t i = 2 * Arrivals; i < Burst; ++i) banker.SendState(++seq, false);
        pump([&] { return heardFromBanker == Burst || relay.DroppedCount() > 0; }, 10s);
        pump([&] { return banker.ended || !c.dropped; }, 5s);
        EXPECT_EQ(relay.DroppedCount(), c.dropped ? 1u : 0u) << heardFromBanker << " of " << Burst << " relayed";
        EXPECT_EQ(banker.ended, c.dropped);
        EXPECT_EQ(heardFromBanker == Burst, !c.dropped) << heardFromBanker;
    }
}

// A game whose traffic reaches the host late and all at once keeps what the arrivals pay for: its
// transport takes in the announcements of 41 players at once (so the host hears at once that it has
// them), and its answers to them come 8 s later in one bunch with the 80 states of those 8 s, 162
// messages where its budget holds 120; also when the arrivals left 5 s into the wait. It stays, and
// every message is relayed.
TEST(NetRelayLimits, AnswersThatComeLateInABunchAreStillPaidByTheArrivals) {
    struct Case {
        const char* what;
        bool arrivalsLeave;
    };
    constexpr uint32_t Arrivals = 40;
    constexpr uint32_t StatesHeld = 80;  // ten a second while the game is held up
    for (const Case& c :
         {Case{"the arrivals stay", false}, Case{"the arrivals left 5 s into the wait", true}}) {
        SCOPED_TRACE(c.what);
        NetRelayLimits limits;
        limits.perAddress = NetRelayMaxParticipants;
        NetRelayHost relay;
        ASSERT_TRUE(relay.Start(0, true, limits));
        Peer listener, late;
        std::vector<std::unique_ptr<Peer>> arrivals;
        uint32_t announced = 0, departed = 0, heardFromLate = 0;
        auto pump = [&] {
            relay.Service(1);
            listener.Poll([&](const NetPacket& p) {
                if ((p.data[0] == ModelId || p.data[0] == StateId) && p.playerId.binaryAddress == late.ownId)
                    ++heardFromLate;
            });
            // Its transport takes everything in; the game answers nothing yet.
            late.Poll([&](const NetPacket& p) {
                if (p.data[0] == NetIdRemoteNewConnection || p.data[0] == NetIdRemoteExistingConnection)
                    ++announced;
                if (p.data[0] == NetIdDisconnection) ++departed;
            });
            for (auto& a : arrivals) a->Poll();
        };
        ASSERT_TRUE(listener.Connect("127.0.0.3", relay.Port()));
        ASSERT_TRUE(WaitFor([&] { return listener.accepted; }, 5s, pump));
        ASSERT_TRUE(late.Connect("127.0.0.4", relay.Port()));
        ASSERT_TRUE(WaitFor([&] { return late.accepted && announced == 1; }, 5s, pump));
        for (uint32_t i = 0; i < Arrivals; ++i) {
            arrivals.push_back(std::make_unique<Peer>());
            ASSERT_TRUE(arrivals.back()->Connect("127.0.0.1", relay.Port()));
        }
        ASSERT_TRUE(WaitFor([&] { return announced == 1 + Arrivals; }, 10s, pump)) << announced;
        const auto had = Clock::now();
        if (c.arrivalsLeave) {
            WaitFor([&] { return Clock::now() - had > 5s; }, 10s, pump);
            for (auto& a : arrivals) a->net.Disconnect(0, 0);
            ASSERT_TRUE(WaitFor([&] { return departed == Arrivals; }, 5s, pump)) << departed;
        }
        WaitFor([&] { return Clock::now() - had > 8s; }, 10s, pump);

        // The bunch: a model and a state for each participant announced, then the states held back.
        uint32_t seq = 0;
        for (uint32_t i = 0; i < announced; ++i) {
            late.SendModel();
            late.SendState(++seq, false);
        }
        for (uint32_t i = 0; i < StatesHeld; ++i) late.SendState(++seq, false);
        const uint32_t sent = 2 * announced + StatesHeld;
        WaitFor([&] { return heardFromLate == sent || relay.DroppedCount() > 0; }, 10s, pump);
        EXPECT_EQ(relay.DroppedCount(), 0u);
        EXPECT_FALSE(late.ended);
        EXPECT_EQ(heardFromLate, sent);
    }
}

namespace {

std::vector<std::string> Addresses(const std::string& prefix, int first, int count) {
    std::vector<std::string> out;
    for (int i = first; i < first + count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// What became of connection attempts made all at once.
struct Outcome {
    size_t accepted = 0;
    size_t refused[NetRefusalLast + 1] = {};
    size_t unanswered = 0;
};

// One attempt from each address at once, the relay serviced in between; each attempt taken in
// leaves again at once. An attempt without an answer within the limit counts as unanswered.
Outcome TryFrom(NetRelayHost& relay, const std::vector<std::string>& from, std::chrono::milliseconds limit) {
    std::vector<std::unique_ptr<Peer>> peers;
    for (const std::string& a : from) {
        peers.push_back(std::make_unique<Peer>());
        peers.back()->Connect(a.c_str(), relay.Port());
    }
    WaitFor([&] { return std::all_of(peers.begin(), peers.end(), [](const auto& p) { return p->accepted || p->ended; }); },
            limit, [&] {
                relay.Service(1);
                for (auto& p : peers) {
                    if (p->accepted || p->ended) continue;
                    p->Poll();
                    if (p->accepted) p->net.Disconnect(0, 0);
                }
            });
    Outcome out;
    for (const auto& p : peers) {
        if (p->accepted)
            ++out.accepted;
        else if (p->ended)
            ++out.refused[p->refusal <= NetRefusalLast ? p->refusal : 0];
        else
            ++out.unanswered;
    }
    return out;
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

// Joins from all addresses together come at a measured pace: a full session's worth at once, then
// NetRelayJoinsPerSecondAll a second, whichever addresses they come from; the others are told
// they join too fast, and a later attempt gets in.
TEST(NetRelayLimits, JoinsFromAllAddressesTogetherComeAtAMeasuredPace) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    const auto start = Clock::now();
    const Outcome first = TryFrom(relay, Addresses("127.0.6.", 1, NetRelayMaxParticipants), 10s);
    EXPECT_EQ(first.accepted, NetRelayMaxParticipants);
    const Outcome more = TryFrom(relay, Addresses("127.0.7.", 1, 32), 5s);
    const double elapsed = SecondsSince(start);
    EXPECT_LE(static_cast<double>(more.accepted), 1.0 + NetRelayJoinsPerSecondAll * elapsed) << elapsed << " s";
    EXPECT_EQ(more.accepted + more.refused[NetRefusalJoiningTooFast], 32u);
    Peer later;
    bool in = false;
    const auto asked = Clock::now();
    while (!in && SecondsSince(asked) < 3.0) {
        ASSERT_TRUE(later.Connect("127.0.8.1", relay.Port()));
        WaitFor([&] { return later.accepted || later.ended; }, 1s, [&] {
            relay.Service(1);
            later.Poll();
        });
        in = later.accepted;
    }
    EXPECT_TRUE(in);
}

// An address that keeps trying while it holds all the participants it may is told why a few times,
// then its attempts go unanswered, and cost the host no handshake; another address still gets in.
TEST(NetRelayLimits, AnAddressThatKeepsTryingIsToldAFewTimesThenNotAnswered) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    std::vector<std::unique_ptr<Peer>> holders;
    for (uint32_t i = 0; i < NetRelayDefaultPerAddress; ++i) {
        holders.push_back(std::make_unique<Peer>());
        ASSERT_TRUE(holders.back()->Connect(AttackerAddress, relay.Port()));
    }
    auto pumpHolders = [&] {
        relay.Service(1);
        for (auto& h : holders) h->Poll();
    };
    ASSERT_TRUE(WaitFor([&] { return std::all_of(holders.begin(), holders.end(), [](const auto& h) { return h->accepted; }); },
                        10s, pumpHolders));
    size_t attempts = 0, told = 0;
    const auto start = Clock::now();
    while (SecondsSince(start) < 2.0) {
        Peer again;
        ASSERT_TRUE(again.Connect(AttackerAddress, relay.Port()));
        ++attempts;
        WaitFor([&] { return again.ended; }, 200ms, [&] {
            pumpHolders();
            again.Poll();
        });
        if (again.ended) {
            ++told;
            EXPECT_EQ(again.refusal, NetRefusalAddressFull);
        }
    }
    const double elapsed = SecondsSince(start);
    EXPECT_LE(static_cast<double>(told), 4.0 + elapsed + 1.0) << attempts << " attempts in " << elapsed << " s";
    EXPECT_EQ(relay.RefusedCount(), told);
    EXPECT_GE(relay.UnansweredCount(), attempts - told);
    EXPECT_GT(attempts, told);
    Peer other;
    ASSERT_TRUE(other.Connect("127.0.0.3", relay.Port()));
    EXPECT_TRUE(WaitFor([&] { return other.accepted; }, 2s, [&] {
        pumpHolders();
        other.Poll();
    }));
}

// Refusals from many addresses at once write a few lines, then are counted; the count comes in one
// line (at the latest when the host stops), and lines and count together make every refusal.
TEST(NetRelayLimits, RefusalsFromManyAddressesAreCountedInOneLine) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    ::testing::internal::CaptureStderr();
    const auto start = Clock::now();
    TryFrom(relay, Addresses("127.0.6.", 1, NetRelayMaxParticipants), 10s);
    for (int batch = 0; batch < 4; ++batch) TryFrom(relay, Addresses("127.0.9.", 1 + 50 * batch, 50), 2s);
    const double elapsed = SecondsSince(start);
    relay.Stop();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    size_t refusalLines = 0;
    unsigned long leftOut = 0, unanswered = 0;
    size_t summaries = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("net: relay: ", 0), 0u) << line;
        if (line.rfind("net: relay: refused 127.0.", 0) == 0) ++refusalLines;
        unsigned seconds = 0;
        if (std::sscanf(line.c_str(),
                        "net: relay: in the last %u s, %lu refusals and unfinished connection attempts not logged one "
                        "by one, %lu connection attempts left unanswered",
                        &seconds, &leftOut, &unanswered) == 3)
            ++summaries;
    }
    EXPECT_GT(relay.RefusedCount(), 2 * static_cast<uint32_t>(NetRelayLogLineBurst));
    EXPECT_LE(static_cast<double>(refusalLines), NetRelayLogLineBurst + NetRelayLogLinesPerSecond * elapsed + 1.0) << err;
    ASSERT_EQ(summaries, 1u) << err;
    EXPECT_EQ(refusalLines + leftOut, relay.RefusedCount()) << err;
    EXPECT_EQ(unanswered, relay.UnansweredCount()) << err;
    EXPECT_EQ(lines.size(), refusalLines + 1) << err;
}

// A participant whose game stops answering (its transport acknowledges nothing more) is let go
// after NetRelaySilentLinkMs, or sooner when more messages than the host lets wait (here 256, which
// four players' bursts pass) have waited for it for NetRelayBehindMs, with one line naming it; the
// others, for whom as many wait a moment, are told it is gone and stay.
TEST(NetRelayLimits, AParticipantThatStopsAnsweringIsLetGo) {
    struct Case {
        const char* what;
        int senders;
        uint32_t mostWaiting;
        const char* why;
        double atLeast, atMost;  // seconds after it stopped answering
    };
    const double silent = NetRelaySilentLinkMs / 1000.0;
    for (const Case& c : {Case{"silent", 1, NetRelayMostWaiting, "answered nothing for 5 s", silent - 0.5, silent + 4.0},
                          Case{"silent while four players send", 4, 256, "could not keep up", 0.0, silent - 0.5}}) {
        SCOPED_TRACE(c.what);
        NetRelayLimits limits;
        limits.mostWaiting = c.mostWaiting;
        NetRelayHost relay;
        ASSERT_TRUE(relay.Start(0, true, limits));
        Peer stalled;
        ASSERT_TRUE(stalled.Connect(AttackerAddress, relay.Port()));
        std::vector<std::unique_ptr<Peer>> senders;
        for (int i = 0; i < c.senders; ++i) {
            senders.push_back(std::make_unique<Peer>());
            const std::string from = "127.0.10." + std::to_string(1 + i / 8);
            ASSERT_TRUE(senders.back()->Connect(from.c_str(), relay.Port()));
        }
        bool heardGone = false;
        auto pumpSenders = [&] {
            relay.Service(1);
            for (auto& s : senders)
                s->Poll([&](const NetPacket& p) {
                    heardGone = heardGone || (p.data[0] == NetIdConnectionLost && p.playerId.binaryAddress == stalled.ownId &&
                                              stalled.ownId != 0);
                });
        };
        ASSERT_TRUE(WaitFor([&] {
            return stalled.accepted && std::all_of(senders.begin(), senders.end(), [](const auto& s) { return s->accepted; });
        }, 10s, [&] {
            pumpSenders();
            stalled.Poll();
        }));
        // From here the stalled participant's transport is never serviced again.
        ::testing::internal::CaptureStderr();
        const auto stop = Clock::now();
        uint32_t seq = 0;
        for (auto& s : senders)
            for (int i = 0; i < 100; ++i) s->SendState(++seq, false);
        auto next = Clock::now();
        const bool gone = WaitFor([&] { return heardGone; }, std::chrono::seconds(15), [&] {
            pumpSenders();
            if (Clock::now() < next) return;
            next += 20ms;  // 50 states a second each, within their budget
            for (auto& s : senders) s->SendState(++seq, false);
        });
        const double after = SecondsSince(stop);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(gone) << err;
        EXPECT_GE(after, c.atLeast) << err;
        EXPECT_LE(after, c.atMost) << err;
        EXPECT_NE(err.find("net: relay: participant " + std::to_string(stalled.ownId) + " at 127.0.0.2:"), std::string::npos)
            << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(relay.ClientCount(), senders.size());
        EXPECT_EQ(relay.DroppedCount(), 1u) << err;
    }
}

// Datagrams the host reads before ENet does, to leave unanswered the connection requests of an
// address that has been told often enough why it is refused: only a whole request (the first
// command of a datagram that names no peer, with or without the sent time) counts as one; short,
// compressed or other datagrams go on to ENet, which drops them, and the host keeps serving.
TEST(NetRelayLimits, OnlyWholeConnectionRequestsAreLeftUnanswered) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    std::vector<std::unique_ptr<Peer>> holders;
    for (uint32_t i = 0; i < NetRelayDefaultPerAddress; ++i) {
        holders.push_back(std::make_unique<Peer>());
        ASSERT_TRUE(holders.back()->Connect(AttackerAddress, relay.Port()));
    }
    auto pump = [&] {
        relay.Service(1);
        for (auto& h : holders) h->Poll();
    };
    ASSERT_TRUE(WaitFor([&] { return std::all_of(holders.begin(), holders.end(), [](const auto& h) { return h->accepted; }); },
                        10s, pump));
    // Its refusals told for now.
    for (int i = 0; i < 8 && relay.UnansweredCount() == 0; ++i) {
        Peer again;
        ASSERT_TRUE(again.Connect(AttackerAddress, relay.Port()));
        WaitFor([&] { return again.ended || relay.UnansweredCount() > 0; }, 2s, [&] {
            pump();
            again.Poll();
        });
    }
    ASSERT_GT(relay.UnansweredCount(), 0u);

    const std::vector<uint8_t> request = ConnectRequest(0, 1234);  // sent time, then the command
    auto with = [&](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> noSentTime = request;
    noSentTime.erase(noSentTime.begin() + 2, noSentTime.begin() + 4);
    noSentTime[0] &= 0x7F;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool isRequest;
    };
    const Case cases[] = {
        {"one byte", {0x8F}, false},
        {"the header alone", {0x8F, 0xFF}, false},
        {"the header and sent time alone", {0x8F, 0xFF, 0x00, 0x00}, false},
        {"compressed", with(request, 0, 0xCF), false},
        {"naming a peer", with(request, 1, 0xFE), false},
        {"another command", with(request, 4, 0x83), false},
        {"a request", request, true},
        {"a request without the sent time", noSentTime, true},
        {"a request of another session", with(request, 0, 0xBF), true},
    };
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, AttackerAddress, &local.sin_addr);
    ASSERT_EQ(bind(udp, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relay.Port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    int markers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t before = relay.UnansweredCount();
        sendto(udp, c.bytes.data(), c.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // A player that gets in after the datagram was sent shows it was read.
        Peer marker;
        ASSERT_TRUE(marker.Connect(("127.0.11." + std::to_string(++markers)).c_str(), relay.Port()));
        ASSERT_TRUE(WaitFor([&] { return marker.accepted; }, 5s, [&] {
            pump();
            marker.Poll();
        }));
        marker.net.Disconnect(0, 0);
        EXPECT_EQ(relay.UnansweredCount() - before, c.isRequest ? 1u : 0u);
    }
    close(udp);
    for (const auto& h : holders) EXPECT_TRUE(h->accepted && !h->ended);
}

// Datagrams that come while the host is busy elsewhere wait for it: a host that reads nothing for a
// moment while 3,000 small datagrams arrive (a full session's acknowledgements come that fast; a
// socket holds some 600 by default) loses none of them, and a player still gets in afterwards.
TEST(NetRelayLimits, DatagramsThatComeWhileTheHostIsBusyWaitForIt) {
    constexpr int Datagrams = 3000;
    // Each small datagram takes some 800 bytes of the socket's buffer, which the system caps.
    long capped = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> capped;
    if (2 * capped < Datagrams * 1024L)
        GTEST_SKIP() << "the system caps a socket's receive buffer at " << 2 * capped / 1024
                     << " kB (net.core.rmem_max)";
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    // The dropped datagrams of the host's socket, as the system counts them.
    auto dropped = [&]() -> long {
        char local[32];
        std::snprintf(local, sizeof local, "0100007F:%04X", unsigned{relay.Port()});
        std::ifstream in("/proc/net/udp");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string w; fields >> w;) f.push_back(w);
            if (f.size() >= 13 && f[1] == local) return std::stol(f.back());
        }
        return -1;
    };
    ASSERT_EQ(dropped(), 0);

    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relay.Port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Datagrams for a peer the host does not have: read and let go.
    uint8_t datagram[64] = {0x00, 0x05};
    const auto* target = reinterpret_cast<const sockaddr*>(&to);
    for (int i = 0; i < Datagrams; ++i)
        ASSERT_EQ(sendto(udp, datagram, sizeof datagram, 0, target, sizeof to), 64);
    close(udp);
    EXPECT_EQ(dropped(), 0);

    Peer player;
    ASSERT_TRUE(player.Connect("127.0.0.1", relay.Port()));
    EXPECT_TRUE(WaitFor([&] { return player.accepted; }, 5s, [&] {
        relay.Service(1);
        player.Poll();
    }));
}

// A participant whose game falls behind for a moment (some seconds without reading) while the others
// send it more than the host hands its transport at once, or more than 4,096 messages (a session
// filling at once sends each participant twice that), gets every one of them, in order, once it reads
// again, and stays.
TEST(NetRelayLimits, AParticipantThatFallsBehindGetsEveryMessageInOrder) {
    struct Case {
        const char* what;
        int senders, each;
    };
    for (const Case& c : {Case{"800 messages", 8, 100}, Case{"4,400 messages", 40, 110}}) {
        SCOPED_TRACE(c.what);
        NetRelayHost relay;
        ASSERT_TRUE(relay.Start(0, true));
        Peer behind;
        ASSERT_TRUE(behind.Connect(AttackerAddress, relay.Port()));
        std::vector<std::unique_ptr<Peer>> senders;
        std::vector<uint32_t> heard(c.senders, 0);
        for (int i = 0; i < c.senders; ++i) {
            senders.push_back(std::make_unique<Peer>());
            const std::string from = "127.0.12." + std::to_string(1 + i / NetRelayDefaultPerAddress);
            ASSERT_TRUE(senders.back()->Connect(from.c_str(), relay.Port()));
        }
        auto pumpSenders = [&] {
            relay.Service(1);
            for (int i = 0; i < c.senders; ++i)
                senders[i]->Poll([&](const NetPacket& p) {
                    if (p.data[0] == StateId) ++heard[i];
                });
        };
        ASSERT_TRUE(WaitFor([&] {
            return behind.accepted &&
                   std::all_of(senders.begin(), senders.end(), [](const auto& s) { return s->accepted; });
        }, 10s, [&] {
            pumpSenders();
            behind.Poll();
        }));
        // From here it reads nothing for 3 s (its transport would be let go as silent at 5 s).
        const auto stalled = Clock::now();
        for (int k = 1; k <= c.each; ++k)
            for (auto& s : senders) s->SendState(static_cast<uint32_t>(k), false);
        const uint32_t toEach = static_cast<uint32_t>((c.senders - 1) * c.each);
        auto everyoneHeard = [&] {
            return std::all_of(heard.begin(), heard.end(), [&](uint32_t h) { return h == toEach; });
        };
        WaitFor(everyoneHeard, 3s, pumpSenders);
        WaitFor([&] { return Clock::now() - stalled > 3s; }, 5s, pumpSenders);

        std::unordered_map<uint32_t, uint32_t> last;  // sender id: last sequence number heard
        const uint32_t all = static_cast<uint32_t>(c.senders * c.each);
        uint32_t got = 0;
        bool inOrder = true;
        WaitFor([&] { return got == all || behind.ended; }, 20s, [&] {
            pumpSenders();
            behind.Poll([&](const NetPacket& p) {
                if (p.data[0] != StateId || p.length != StateSize) return;
                const uint32_t seq = GetU32(p.data + 12);
                inOrder = inOrder && seq == last[p.playerId.binaryAddress] + 1;
                last[p.playerId.binaryAddress] = seq;
                ++got;
            });
        });
        EXPECT_EQ(got, all);
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(last.size(), static_cast<size_t>(c.senders));
        EXPECT_FALSE(behind.ended);
        EXPECT_EQ(relay.DroppedCount(), 0u);
    }
}

namespace {

// The lines the host wrote about participants it disconnected from addresses that begin so.
size_t DisconnectedFrom(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(" at " + prefix) != std::string::npos && line.size() >= 14 &&
               line.compare(line.size() - 14, 14, "; disconnected") == 0;
    }));
}

}  // namespace

// Players whose game reads nothing join beside eight honest players who send their states and two
// lines of text (1 kB each) with each, 20 a second: what waits for each reader grows until the host
// lets it go, for holding more than one participant may, or, with all participants together holding
// more than they may, for holding the most; they come back as often as they are let go. The host's
// memory grows by no more than a few times what it lets wait; the honest players stay, hear each
// other, and get no line.
TEST(NetRelayLimits, ReadersThatNeverReadAreLetGoAndTheHostsMemoryStaysBounded) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int readers;
        const char* why;
        long boundKb;  // what the host may hold beyond what it held before the readers came
    };
    // The bounds leave the honest players, whose games read all the time, a few seconds of text
    // before they would be over them on a busy machine. The sanitizer's allocator, shadow memory and
    // what it keeps of freed blocks take some of the host's memory beside what waits.
    for (const Case& c : {Case{"over what one participant may hold",
                               {"--waiting-kb", "1024"},
                               1,
                               "than the 1024 kB one participant may have",
                               8 * 1024 + 6 * 1024},
                          Case{"over its share of what all may hold",
                               {"--all-waiting-kb", "4096"},
                               8,
                               "all together had more than the 4096 kB",
                               8 * 1024 + 6 * 4096}}) {
        SCOPED_TRACE(c.what);
        RelayTool relay(c.options, true);
        ASSERT_NE(relay.Port(), 0) << "relayhost did not start";
        HonestPlayers honest;
        honest.Chat(2);
        ASSERT_TRUE(honest.Join(relay.Port())) << relay.Log();
        const long before = relay.MemoryKb("VmRSS");
        ASSERT_GT(before, 0);
        honest.Measure(true);
        {
            NonReaders readers(relay.Port(), "127.0.13.", c.readers);
            // Each let go, and one back in.
            const bool letGo = WaitFor(
                [&] {
                    return DisconnectedFrom(relay.LogLines(), "127.0.13.") >= static_cast<size_t>(c.readers) &&
                           readers.Joins() > c.readers;
                },
                60s, [] { std::this_thread::sleep_for(20ms); });
            EXPECT_TRUE(letGo) << relay.Log() << "host memory " << relay.MemoryKb("VmRSS") << " kB, "
                               << before << " kB before";
        }
        honest.Measure(false);
        const long peak = relay.MemoryKb("VmHWM");
        honest.Finish();
        const std::vector<std::string> log = relay.LogLines();
        const std::string logText = relay.Log();
        EXPECT_LE(peak - before, c.boundKb) << peak << " kB at most, " << before << " kB before";
        EXPECT_TRUE(honest.AllConnected()) << logText;
        EXPECT_GE(honest.Delivery(), 0.99) << logText;
        for (const std::string& line : log) {
            EXPECT_EQ(line.find("127.0.1."), std::string::npos) << line;
            if (line.find(" at 127.0.13.") != std::string::npos) {
                EXPECT_NE(line.find(c.why), std::string::npos) << line;
            }
        }
    }
}

// The host is stopped for 6 s (a machine so busy that it was off the processor) while its players
// stand still: it does not count the time it was away against them, and they all stay and hear
// each other again once they move, with no line written about them. A player whose game stops
// answering while the host is away is still let go, NetRelaySilentLinkMs after the host came back.
TEST(NetRelayLimits, AHostThatWasAwayDoesNotBlameItsPlayers) {
    RelayTool relay({});
    ASSERT_NE(relay.Port(), 0) << "relayhost did not start";
    HonestPlayers honest;
    ASSERT_TRUE(honest.Join(relay.Port())) << relay.Log();
    Peer stopping;
    ASSERT_TRUE(stopping.Connect("127.0.14.1", relay.Port()));
    ASSERT_TRUE(stopping.AwaitAnswer(5s) && stopping.accepted) << relay.Log();
    honest.StandStill(true);
    ASSERT_TRUE(WaitFor([&] { return honest.Delivered(); }, 10s));

    ASSERT_EQ(kill(relay.Pid(), SIGSTOP), 0);
    // The stopping player's game is not serviced from here on.
    const auto stopped = Clock::now();
    WaitFor([] { return false; }, 6s);
    ASSERT_EQ(kill(relay.Pid(), SIGCONT), 0);
    const auto back = Clock::now();
    EXPECT_GE(std::chrono::duration<double>(back - stopped).count(), 6.0);

    honest.StandStill(false);
    honest.Measure(true);
    // Each player hears 20 states from each other one sent after the host came back.
    EXPECT_TRUE(WaitFor([&] { return honest.FewestHeard() >= 20 * (HonestPlayers::Count - 1); }, 20s))
        << relay.Log();
    // The stopped player is let go, and only once the host has listened for it long enough.
    const bool letGo = WaitFor([&] { return DisconnectedFrom(relay.LogLines(), "127.0.14.") == 1; }, 15s,
                               [] { std::this_thread::sleep_for(20ms); });
    const double after = SecondsSince(back);
    honest.Measure(false);
    honest.Finish();
    const std::string logText = relay.Log();
    ASSERT_TRUE(letGo) << logText;
    EXPECT_GE(after, NetRelaySilentLinkMs / 1000.0 - 0.5) << logText;
    EXPECT_NE(logText.find("answered nothing for 5 s"), std::string::npos) << logText;
    EXPECT_TRUE(honest.AllConnected()) << logText;
    EXPECT_GE(honest.Delivery(), 0.99) << logText;
    EXPECT_EQ(relay.LogLines().size(), 1u) << logText;
}
