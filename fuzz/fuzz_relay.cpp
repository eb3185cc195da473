// What the relay host reads from the network, from untrusted bytes: every datagram that reaches its
// port (first its own check for connection requests it leaves unanswered, then ENet's reader) and
// every message a participant sends it (the check of id, size and sender, the budgets, the answers
// owed).
//
// One relay runs on loopback for the whole run, with one participant that is a real ENet client
// (reconnected whenever the relay has let it go, from the next of a few loopback addresses, so that
// it comes back to what its address left of a budget) and a plain UDP socket. The input is a run of
// records [u8 kind][u16 length, little-endian][length bytes]:
//   even kind: the bytes go to the relay's port as one datagram from the UDP socket. With bit 1 set
//     the first two bytes are made the header of the peer the relay last offered that socket (its
//     peer number and session, from the relay's last verify-connect), keeping the input's two flag
//     bits: so an input can finish a handshake and speak as a participant of its own.
//   odd kind: the bytes are a message the participant sends on channel 0; bits 1-2 of the kind pick
//     reliable (0, 3), unreliable (1) or unsequenced (2).
// After each record the relay, the client and the socket are serviced a few rounds without waiting,
// which on loopback is enough for the datagram or the message to be read and answered.
//
// The relay's budgets refill with time and are kept per address, so each input starts one second
// later on ENet's clock than the last: a run of inputs does not wear out what the participant may
// send or how often an address may join. The relay must never hold more participants than a session
// takes, and nothing may fault.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/enetclient.h"

namespace {

constexpr uint32_t InputStepMs = 1000;
constexpr int RoundsPerRecord = 2;
constexpr int RoundsAtEnd = 4;
constexpr int RoundsToJoin = 32;
// Where the UDP socket sends from; the participant sends from 127.1.0.1 to 127.1.0.<ClientAddresses>
// in turn.
constexpr const char* RawAddress = "127.0.0.3";
constexpr uint32_t ClientAddresses = 3;

uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

class Harness {
public:
    Harness() {
        if (!relay_.Start(0, true)) Fail("the relay did not start");
        raw_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, RawAddress, &local.sin_addr);
        if (raw_ < 0 || bind(raw_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            Fail("no UDP socket");
        to_.sin_family = AF_INET;
        to_.sin_port = htons(relay_.Port());
        inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
    }
    ~Harness() {
        DropClient();
        if (raw_ >= 0) close(raw_);
        relay_.Stop();
    }

    void Run(const uint8_t* data, size_t size) {
        enet_time_set(enet_time_get() + InputStepMs);
        Join();
        size_t at = 0;
        while (at + 3 <= size) {
            const uint8_t kind = data[at];
            size_t length = data[at + 1] | size_t{data[at + 2]} << 8;
            at += 3;
            if (length > size - at) length = size - at;
            const uint8_t* bytes = data + at;
            at += length;
            if (kind % 2 == 0)
                SendDatagram(kind, bytes, length);
            else
                SendMessage(kind, bytes, length);
            Pump(RoundsPerRecord);
        }
        Pump(RoundsAtEnd);
    }

private:
    [[noreturn]] static void Fail(const char* why) {
        std::fprintf(stderr, "fuzz_relay: %s\n", why);
        std::abort();
    }

    void SendDatagram(uint8_t kind, const uint8_t* bytes, size_t length) {
        uint8_t datagram[0x10000];
        std::memcpy(datagram, bytes, length);
        if ((kind & 2) != 0 && offered_ && length >= 2) {
            const uint16_t header =
                static_cast<uint16_t>((Be16(datagram) & ENET_PROTOCOL_HEADER_FLAG_MASK) |
                                      offeredSession_ << ENET_PROTOCOL_HEADER_SESSION_SHIFT | offeredPeer_);
            datagram[0] = static_cast<uint8_t>(header >> 8);
            datagram[1] = static_cast<uint8_t>(header);
        }
        sendto(raw_, datagram, length, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

    void SendMessage(uint8_t kind, const uint8_t* bytes, size_t length) {
        if (peer_ == nullptr || !accepted_ || peer_->state != ENET_PEER_STATE_CONNECTED) return;
        static constexpr uint32_t flags[] = {ENET_PACKET_FLAG_RELIABLE, 0, ENET_PACKET_FLAG_UNSEQUENCED,
                                             ENET_PACKET_FLAG_RELIABLE};
        ENetPacket* packet = enet_packet_create(bytes, length, flags[(kind >> 1) & 3]);
        if (packet == nullptr) return;
        if (enet_peer_send(peer_, 0, packet) != 0) enet_packet_destroy(packet);
        enet_host_flush(client_);
    }

    // Makes the participant one of the relay's again, from the next address, when the relay has let
    // it go.
    void Join() {
        if (peer_ != nullptr && accepted_ && peer_->state == ENET_PEER_STATE_CONNECTED) return;
        DropClient();
        ++joins_;
        char address[32];
        std::snprintf(address, sizeof address, "127.1.0.%u", joins_ % ClientAddresses + 1);
        ENetAddress local{};
        enet_address_set_host_ip(&local, address);
        client_ = enet_host_create(&local, 1, 1, 0, 0);
        if (client_ == nullptr) Fail("no client host");
        ENetAddress remote{};
        enet_address_set_host_ip(&remote, "127.0.0.1");
        remote.port = relay_.Port();
        peer_ = enet_host_connect(client_, &remote, 1, 0);
        if (peer_ == nullptr) Fail("the client cannot connect");
        for (int i = 0; i < RoundsToJoin && peer_ != nullptr && !accepted_; ++i) Pump(1);
    }

    void DropClient() {
        if (client_ == nullptr) return;
        // The relay hears of it at once, and lets its participant go.
        if (peer_ != nullptr) enet_peer_disconnect_now(peer_, 0);
        enet_host_flush(client_);
        enet_host_destroy(client_);
        client_ = nullptr;
        peer_ = nullptr;
        accepted_ = false;
    }

    void Pump(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            relay_.Service(0);
            if (relay_.ClientCount() > NetRelayMaxParticipants)
                Fail("the relay holds more participants than a session takes");
            ServiceClient();
            ReadRaw();
        }
    }

    void ServiceClient() {
        if (client_ == nullptr) return;
        ENetEvent event;
        while (enet_host_service(client_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // The host's acceptance: the envelope, then message 16.
                if (event.packet->dataLength > NetEnvelopeSize &&
                    event.packet->data[NetEnvelopeSize] == NetIdConnectionAccepted)
                    accepted_ = true;
                enet_packet_destroy(event.packet);
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                peer_ = nullptr;
                accepted_ = false;
            }
        }
    }

    // Drains what the relay sent the UDP socket, keeping the peer its last verify-connect offered.
    void ReadRaw() {
        uint8_t d[4096];
        for (;;) {
            const ssize_t got = recv(raw_, d, sizeof d, MSG_DONTWAIT);
            if (got < 0) return;
            const size_t n = static_cast<size_t>(got);
            if (n < 2 || (Be16(d) & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0) continue;
            size_t at = (Be16(d) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
            while (at < n) {
                const uint8_t command = d[at] & ENET_PROTOCOL_COMMAND_MASK;
                const size_t commandSize = enet_protocol_command_size(command);
                if (commandSize == 0 || at + commandSize > n) break;
                const auto* c = reinterpret_cast<const ENetProtocol*>(d + at);
                if (command == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) {
                    offered_ = true;
                    offeredPeer_ = ENET_NET_TO_HOST_16(c->verifyConnect.outgoingPeerID) & 0x0FFF;
                    offeredSession_ = c->verifyConnect.outgoingSessionID & 3;
                }
                at += commandSize;
                switch (command) {
                    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                        at += ENET_NET_TO_HOST_16(c->sendReliable.dataLength);
                        break;
                    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                        at += ENET_NET_TO_HOST_16(c->sendUnreliable.dataLength);
                        break;
                    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                        at += ENET_NET_TO_HOST_16(c->sendUnsequenced.dataLength);
                        break;
                    case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
                    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                        at += ENET_NET_TO_HOST_16(c->sendFragment.dataLength);
                        break;
                    default:
                        break;
                }
            }
        }
    }

    NetRelayHost relay_;
    int raw_ = -1;
    sockaddr_in to_{};
    ENetHost* client_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool accepted_ = false;
    uint32_t joins_ = 0;
    bool offered_ = false;
    uint16_t offeredPeer_ = 0;
    uint8_t offeredSession_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    harness.Run(data, size);
    return 0;
}
