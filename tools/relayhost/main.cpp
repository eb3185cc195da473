// relayhost [--loopback] [--per-address N] [--idle-seconds N] [--waiting-kb N] [--all-waiting-kb N]
// [port]: the multiplayer relay host. It listens on port 60000 of every address unless told
// otherwise: --loopback listens on 127.0.0.1 alone, port 0 picks a free port. The port in use is
// printed on the first line of the output. Runs until interrupted.
//
// It takes 64 participants, and 8 from one address unless --per-address says otherwise (players on
// one machine share its address); one more is refused at once (the player's console says why when
// the session is full) and the refusal is logged with its address. One address may join as often
// as it may hold participants, then once a second; all addresses together 64 times at once, then 4
// times a second. An address that keeps trying while it is refused is told why a few times, then
// once a second, and its other attempts go unanswered. A participant that sends more than its
// budget of messages, keeps sending malformed ones, sends nothing for --idle-seconds (300 unless
// told otherwise), answers nothing at all for 5 s of the time the host listened, or cannot take
// what it is sent is disconnected with one line on stderr naming it, and the others are told it is
// gone. Cannot take what it is sent: more than --waiting-kb (4096) would wait for it, or it holds
// the most while all participants together hold more than --all-waiting-kb (98304), or more than
// 16,384 messages have waited for it for a second. A connection attempt that does not finish is
// let go after 3 s. Lines about one address that come faster than one per 10 s are counted
// instead, and so are lines about all addresses together beyond 20 at once and one a second; each
// count is logged in one line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/enetclient.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

bool Number(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    *out = value;
    return true;
}

constexpr const char* Usage =
    "usage: relayhost [--loopback] [--per-address N] [--idle-seconds N] [--waiting-kb N] "
    "[--all-waiting-kb N] [port]";

// The options that take a number, the range each takes, and where it goes.
struct NumberOption {
    const char* name;
    long low, high;
    void (*apply)(NetRelayLimits&, long);
};
constexpr NumberOption NumberOptions[] = {
    {"--per-address", 1, static_cast<long>(NetRelayMaxParticipants),
     [](NetRelayLimits& l, long v) { l.perAddress = static_cast<uint32_t>(v); }},
    {"--idle-seconds", 1, 86400L,
     [](NetRelayLimits& l, long v) { l.idleMs = static_cast<uint32_t>(v) * 1000u; }},
    // At least what a few of the largest messages need; at most 4 GB.
    {"--waiting-kb", 64, 4L * 1024 * 1024,
     [](NetRelayLimits& l, long v) { l.mostWaitingBytes = static_cast<size_t>(v) * 1024; }},
    {"--all-waiting-kb", 64, 4L * 1024 * 1024,
     [](NetRelayLimits& l, long v) { l.mostWaitingBytesAll = static_cast<size_t>(v) * 1024; }},
};
}  // namespace

int main(int argc, char** argv) {
    long port = NetRelayDefaultPort;
    bool loopback = false;
    bool portGiven = false;
    NetRelayLimits limits;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        long value = 0;
        const NumberOption* option = nullptr;
        for (const NumberOption& o : NumberOptions)
            if (std::strcmp(arg, o.name) == 0) option = &o;
        if (std::strcmp(arg, "--loopback") == 0) {
            loopback = true;
        } else if (option != nullptr) {
            if (i + 1 >= argc || !Number(argv[i + 1], option->low, option->high, &value)) {
                std::fprintf(stderr, "relayhost: %s takes a number from %ld to %ld (%s)\n", arg, option->low,
                             option->high, Usage);
                return 2;
            }
            ++i;
            option->apply(limits, value);
        } else if (!portGiven && Number(arg, 0, 65535, &value)) {
            port = value;
            portGiven = true;
        } else {
            std::fprintf(stderr, "relayhost: bad argument \"%s\" (%s)\n", arg, Usage);
            return 2;
        }
    }
    NetRelayHost host;
    if (!host.Start(static_cast<uint16_t>(port), loopback, limits)) {
        std::fprintf(stderr, "relayhost: cannot listen on port %ld\n", port);
        return 1;
    }
    std::printf("%u\n", unsigned{host.Port()});
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (gStop == 0) host.Service(100);
    host.Stop();
    return 0;
}
