// Clients whose game reads nothing, for the relay host's tests and its capacity benchmark: each
// one's transport is serviced once a second, so that it answers the host and takes in what the
// host's window lets through meanwhile, but nothing of it is ever read. Each joins from a loopback
// address of its own (prefix + "1", "2", ...), the first joins a stagger apart, and joins again
// 0.2 s after the host let it go or refused it. They run on a thread of their own until destroyed.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class NonReaders {
public:
    NonReaders(uint16_t port, std::string prefix, int count, std::chrono::milliseconds stagger = {})
        : thread_([this, port, prefix, count, stagger] { Run(port, prefix, count, stagger); }) {}
    ~NonReaders() {
        stop_ = true;
        thread_.join();
    }
    NonReaders(const NonReaders&) = delete;
    NonReaders& operator=(const NonReaders&) = delete;
    // Joins the host took, so far.
    int Joins() const { return joins_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Reader {
        ENetHost* host = nullptr;
        ENetPeer* peer = nullptr;
        bool in = false;
        Clock::time_point next;
    };
    static void End(Reader& r, Clock::time_point again) {
        if (r.host != nullptr) enet_host_destroy(r.host);
        r = Reader{};
        r.next = again;
    }
    void Run(uint16_t port, const std::string& prefix, int count, std::chrono::milliseconds stagger) {
        using std::chrono::milliseconds;
        std::vector<Reader> readers(static_cast<size_t>(count));
        for (size_t i = 0; i < readers.size(); ++i) readers[i].next = Clock::now() + stagger * static_cast<int>(i);
        while (!stop_) {
            const auto now = Clock::now();
            for (size_t i = 0; i < readers.size(); ++i) {
                Reader& r = readers[i];
                if (r.host == nullptr) {
                    if (now < r.next) continue;
                    ENetAddress local{}, remote{};
                    enet_address_set_host_ip(&local, (prefix + std::to_string(i + 1)).c_str());
                    enet_address_set_host_ip(&remote, "127.0.0.1");
                    remote.port = port;
                    r.host = enet_host_create(&local, 1, 1, 0, 0);
                    r.peer = r.host != nullptr ? enet_host_connect(r.host, &remote, 1, 0) : nullptr;
                    if (r.peer == nullptr) End(r, now + milliseconds(200));
                    continue;
                }
                if (!r.in) {
                    // Until the host takes it in.
                    ENetEvent e;
                    while (r.host != nullptr && enet_host_service(r.host, &e, 0) > 0) {
                        if (e.type == ENET_EVENT_TYPE_CONNECT) {
                            r.in = true;
                            r.next = now + std::chrono::seconds(1);
                            ++joins_;
                            break;
                        }
                        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                        if (e.type == ENET_EVENT_TYPE_DISCONNECT) End(r, now + milliseconds(200));
                    }
                    continue;
                }
                if (r.peer->state == ENET_PEER_STATE_ZOMBIE || r.peer->state == ENET_PEER_STATE_DISCONNECTED) {
                    End(r, now + milliseconds(200));
                } else if (now >= r.next) {
                    // Takes in and acknowledges what came, and hands out nothing.
                    r.next = now + std::chrono::seconds(1);
                    enet_host_service(r.host, nullptr, 0);
                }
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        for (Reader& r : readers) End(r, Clock::now());
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> joins_{0};
    std::thread thread_;  // last: it starts once the rest is made
};
