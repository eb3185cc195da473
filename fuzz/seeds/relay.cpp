// Seeds for what the relay host reads from the network: connection requests whole and cut short, a
// handshake finished by hand, the participants' messages of each relayed kind and size, and the
// malformed ones and bursts the relay lets go a participant for. Each input is a run of records
// [u8 kind][u16 length][bytes]: even kinds are datagrams to the relay's port (kind 2: with the
// header of the peer the relay last offered), odd kinds messages of the participant (1 reliable,
// 3 unreliable, 5 unsequenced).
#include "seeds.h"

namespace {

using fuzzseeds::Bytes;

constexpr uint8_t Datagram = 0;
constexpr uint8_t AsOffered = 2;
constexpr uint8_t Reliable = 1;
constexpr uint8_t Unreliable = 3;
constexpr uint8_t Unsequenced = 5;

void Record(Bytes& out, uint8_t kind, const Bytes& bytes) {
    out.push_back(kind);
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void Be16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, static_cast<uint16_t>(v >> 16));
    Be16(b, static_cast<uint16_t>(v));
}

// The datagram an ENet client opens a connection with: no peer yet, the sent time, then the
// connect command.
Bytes ConnectRequest(uint16_t outgoingPeer, uint32_t connectId) {
    Bytes b;
    Be16(b, 0x8000 | 0x0FFF);  // no peer yet, the sent time follows
    Be16(b, 0);                // sent time
    b.push_back(0x80 | 2);     // connect, to be acknowledged
    b.push_back(0xFF);         // channel
    Be16(b, 1);                // reliable sequence number
    Be16(b, outgoingPeer);
    b.push_back(0xFF);  // session ids
    b.push_back(0xFF);
    Be32(b, 1392);   // mtu
    Be32(b, 32768);  // window size
    Be32(b, 1);      // channels
    Be32(b, 0);      // incoming bandwidth
    Be32(b, 0);      // outgoing bandwidth
    Be32(b, 5000);   // throttle interval
    Be32(b, 2);      // throttle acceleration
    Be32(b, 2);      // throttle deceleration
    Be32(b, connectId);
    Be32(b, 0);  // data
    return b;
}

Bytes WithoutSentTime(Bytes request) {
    request.erase(request.begin() + 2, request.begin() + 4);
    request[0] &= 0x7F;
    return request;
}

Bytes With(Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

// The header of a datagram to the peer the relay offered (the fuzz target fills in its number and
// session), with the sent time.
Bytes ToOffered() {
    Bytes b;
    Be16(b, 0x8000);
    Be16(b, 0);
    return b;
}

// Acknowledges the relay's verify-connect, its first reliable command: the relay's side of the
// handshake is done and the socket is a participant.
Bytes AcknowledgeVerify() {
    Bytes b = ToOffered();
    b.push_back(1);     // acknowledge
    b.push_back(0xFF);  // channel of the handshake
    Be16(b, 0);
    Be16(b, 1);  // the acknowledged command's reliable sequence number
    Be16(b, 0);  // its sent time
    return b;
}

Bytes SendReliable(uint16_t sequence, const Bytes& message) {
    Bytes b = ToOffered();
    b.push_back(0x80 | 6);  // send reliable, to be acknowledged
    b.push_back(0);         // channel
    Be16(b, sequence);
    Be16(b, static_cast<uint16_t>(message.size()));
    b.insert(b.end(), message.begin(), message.end());
    return b;
}

Bytes DisconnectCommand() {
    Bytes b = ToOffered();
    b.push_back(0x80 | 4);
    b.push_back(0xFF);
    Be16(b, 2);
    Be32(b, 0);
    return b;
}

// A participant's message: id, three zero bytes, sender id (0 before the relay named it), then a
// body that looks like a game's.
Bytes Message(uint8_t id, size_t size, uint32_t sender = 0) {
    Bytes m(size, 0);
    if (size > 0) m[0] = id;
    for (size_t i = 0; i < 4 && 4 + i < size; ++i) m[4 + i] = static_cast<uint8_t>(sender >> (8 * i));
    for (size_t i = 8; i < size; ++i) m[i] = static_cast<uint8_t>(i * 7);
    return m;
}

constexpr struct {
    uint8_t id;
    size_t size;
} kRelayed[] = {{81, 1032}, {82, 44}, {83, 48}, {84, 68}};

std::vector<std::pair<std::string, Bytes>> MakeRelaySeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    const Bytes request = ConnectRequest(0, 1234);
    const Bytes noSentTime = WithoutSentTime(request);

    Bytes connect;
    Record(connect, Datagram, request);
    seeds.emplace_back("connect", connect);
    Bytes connectBare;
    Record(connectBare, Datagram, noSentTime);
    seeds.emplace_back("connect-without-sent-time", connectBare);

    Bytes truncated;
    for (size_t n = 0; n < request.size(); ++n)
        Record(truncated, Datagram, Bytes(request.begin(), request.begin() + n));
    for (size_t n = 0; n < noSentTime.size(); n += 5)
        Record(truncated, Datagram, Bytes(noSentTime.begin(), noSentTime.begin() + n));
    seeds.emplace_back("connect-truncated", truncated);

    Bytes unlike;
    Record(unlike, Datagram, With(request, 0, 0xCF));  // compressed
    Record(unlike, Datagram, With(request, 1, 0xFE));  // naming a peer
    Record(unlike, Datagram, With(request, 4, 0x83));  // another command
    Record(unlike, Datagram, With(request, 0, 0xBF));  // another session
    seeds.emplace_back("connect-altered", unlike);

    // A handshake finished by hand, a message, and a goodbye.
    Bytes handshake;
    Record(handshake, Datagram, ConnectRequest(0, 5678));
    Record(handshake, AsOffered, AcknowledgeVerify());
    Record(handshake, AsOffered, SendReliable(1, Message(83, 48)));
    Record(handshake, Reliable, Message(83, 48));
    Record(handshake, AsOffered, DisconnectCommand());
    seeds.emplace_back("handshake", handshake);

    // More participants from the socket's address than one address may hold, then attempts past
    // the refusals it is told.
    Bytes joins;
    for (uint16_t i = 0; i < 10; ++i) {
        Record(joins, Datagram, ConnectRequest(i, 9000u + i));
        Record(joins, AsOffered, AcknowledgeVerify());
    }
    for (uint16_t i = 10; i < 18; ++i) Record(joins, Datagram, ConnectRequest(i, 9000u + i));
    seeds.emplace_back("address-full", joins);

    Bytes relayed;
    for (const auto& m : kRelayed) Record(relayed, Reliable, Message(m.id, m.size));
    Record(relayed, Unreliable, Message(83, 48));
    Record(relayed, Unsequenced, Message(84, 68));
    seeds.emplace_back("relayed", relayed);
    for (const auto& m : kRelayed) {
        Bytes one;
        Record(one, Reliable, Message(m.id, m.size));
        seeds.emplace_back("relayed-" + std::to_string(m.id), one);
    }

    Bytes sizes;
    for (const auto& m : kRelayed) {
        Record(sizes, Reliable, Message(m.id, m.size - 1));
        Record(sizes, Reliable, Message(m.id, m.size + 1));
    }
    for (size_t n : {0u, 1u, 7u, 8u}) Record(sizes, Reliable, Message(83, n));
    seeds.emplace_back("wrong-sizes", sizes);

    Bytes wrong;
    Record(wrong, Reliable, Message(83, 48, 77));  // another sender's id
    Record(wrong, Reliable, With(Message(83, 48), 1, 1));
    Record(wrong, Reliable, Message(85, 48));
    Record(wrong, Reliable, Message(16, 16));  // the host's own acceptance
    seeds.emplace_back("wrong-sender-and-id", wrong);

    // Over the message budget at once, and a stream of malformed messages.
    Bytes burst;
    for (int i = 0; i < 130; ++i) Record(burst, Reliable, Message(83, 48));
    seeds.emplace_back("burst", burst);
    Bytes malformed;
    for (int i = 0; i < 12; ++i) Record(malformed, Reliable, Message(83, 47));
    seeds.emplace_back("malformed-stream", malformed);

    Bytes mixed;
    Record(mixed, Reliable, Message(82, 44));
    Record(mixed, Datagram, request);
    Record(mixed, Reliable, Message(83, 48));
    Record(mixed, Datagram, Bytes{0x8F});
    Record(mixed, Unreliable, Message(84, 68));
    seeds.emplace_back("mixed", mixed);
    return seeds;
}

fuzzseeds::Registration relaySeeds("relay", MakeRelaySeeds);

}  // namespace
