#include "platform/enetclient.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// enet_initialize is process-wide; each client and host holds one reference. Clients and hosts
// may live on different threads (a tool or a test), so the count is guarded.
int gEnetUsers = 0;
std::mutex gEnetUsersLock;

bool AcquireEnet() {
    std::lock_guard<std::mutex> lock(gEnetUsersLock);
    if (gEnetUsers == 0 && enet_initialize() != 0) {
        std::fprintf(stderr, "net: cannot initialise ENet\n");
        return false;
    }
    ++gEnetUsers;
    return true;
}

void ReleaseEnet() {
    std::lock_guard<std::mutex> lock(gEnetUsersLock);
    if (gEnetUsers > 0 && --gEnetUsers == 0) enet_deinitialize();
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A connection attempt to a silent host gives up after 7.5 s instead of ENet's 30: ENet resends
// the attempt 0.5, 1.5, 3.5 and 7.5 s after the first try and weighs the 5-s limit only at a
// resend. A full host answers at once with its refusal. Once the host has answered, the link is
// given up after LinkSilenceMs in which the host answered nothing: a host may be off the processor
// for some seconds on a busy machine, and its players keep their places through that (the host does
// not count the time against them either).
constexpr uint32_t LinkSilenceMs = 10000;
void AttemptTimeouts(ENetPeer* peer) { enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, 5000, 5000); }
void LinkTimeouts(ENetPeer* peer) {
    enet_peer_timeout(peer, 0, LinkSilenceMs, 0);
}
// The host's transport gives up on a participant only after ENet's longest wait: the host judges
// silence itself (NetRelaySilentLinkMs), counting only the time it listened.
void ParticipantTimeouts(ENetPeer* peer) {
    enet_peer_timeout(peer, 0, ENET_PEER_TIMEOUT_MAXIMUM, ENET_PEER_TIMEOUT_MAXIMUM);
}

// The largest packet either side takes: the client's largest message is 1032 bytes, and what the
// host sends carries an 8-byte envelope. ENet refuses longer ones before assembling them.
constexpr size_t HostMaxPacket = 4096;
constexpr size_t ClientMaxPacket = 0x10000 + NetEnvelopeSize;

// The messages the host relays and the size each has on the wire.
constexpr struct {
    uint8_t id;
    uint32_t size;
} kRelayedMessages[] = {{81, 1032}, {82, 44}, {83, 48}, {84, 68}};

// Peers the host's ENet keeps beyond its participants: a connection over the limit needs a peer
// of its own to be told it is refused; without one ENet would not answer it at all.
constexpr size_t SparePeers = 16;

void PutAddress(uint8_t* p, uint32_t address) { std::memcpy(p, &address, 4); }
uint32_t GetAddress(const uint8_t* p) {
    uint32_t address;
    std::memcpy(&address, p, 4);
    return address;
}

std::string DottedAddress(uint32_t a) {
    const auto* b = reinterpret_cast<const uint8_t*>(&a);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{b[0]}, unsigned{b[1]}, unsigned{b[2]}, unsigned{b[3]});
    return text;
}

std::string PeerAddress(const ENetPeer* peer) {
    return DottedAddress(peer->address.host) + ":" + std::to_string(peer->address.port);
}

// "name:port" names its own port; anything else is a host name or address alone. False when the
// port is not a number from 1 to 65535.
bool SplitHostPort(const char* text, std::string& host, uint16_t& port) {
    host = text;
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos) return true;
    const std::string digits = host.substr(colon + 1);
    host.resize(colon);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Events handled by one Service call before the host sends what it has queued: a peer that floods
// must not keep the others waiting for their acknowledgements.
constexpr int MaxEventsPerService = 1024;

}  // namespace

std::string NetPlayerID::ToString(bool withPort) const {
    std::string where = DottedAddress(address);
    if (withPort) where.append(":").append(std::to_string(port));
    if (binaryAddress == 0) return where;
    std::string out = std::to_string(binaryAddress);
    if (withPort) out.append(" (").append(where).append(")");
    return out;
}

// ---------------------------------------------------------------------------------------------
// Client

NetClientInterface::NetClientInterface() = default;

NetClientInterface::~NetClientInterface() {
    Disconnect(0, 0);
    ClearPending();  // what an ended link left unread
}

bool NetClientInterface::Connect(const char* host, uint16_t serverPort, uint16_t clientPort, uint32_t,
                                 int32_t) {
    Disconnect(0, 0);
    if (host == nullptr) return false;
    std::string name;
    if (!SplitHostPort(host, name, serverPort) || name.empty()) return false;
    if (!AcquireEnet()) return false;
    ENetAddress local{};
    local.host = localAddress_ != 0 ? localAddress_ : ENET_HOST_ANY;
    local.port = clientPort;
    host_ = enet_host_create(clientPort != 0 || localAddress_ != 0 ? &local : nullptr, 1, 1, 0, 0);
    if (host_ == nullptr) {
        ReleaseEnet();
        return false;
    }
    host_->maximumPacketSize = ClientMaxPacket;
    ENetAddress remote{};
    if (enet_address_set_host(&remote, name.c_str()) != 0) {
        Disconnect(0, 0);
        return false;
    }
    remote.port = serverPort;
    peer_ = enet_host_connect(host_, &remote, 1, 0);
    if (peer_ == nullptr) {
        Disconnect(0, 0);
        return false;
    }
    AttemptTimeouts(peer_);
    serverId_ = {0, serverPort, remote.host};
    return true;
}

bool NetClientInterface::SetLocalAddress(const char* address) {
    if (address == nullptr || *address == '\0') {
        localAddress_ = 0;
        return true;
    }
    ENetAddress parsed{};
    if (enet_address_set_host_ip(&parsed, address) != 0) return false;
    localAddress_ = parsed.host;
    return true;
}

void NetClientInterface::Disconnect(uint32_t, uint8_t) {
    if (host_ == nullptr) return;
    if (peer_ != nullptr) {
        enet_peer_disconnect_now(peer_, 0);
        peer_ = nullptr;
    }
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
    connected_ = false;
    accepted_ = false;
    ownId_ = {};
    ownIndex_ = 0;
    participants_.clear();
    ClearPending();
    ReleaseEnet();
}

void NetClientInterface::ClearPending() {
    for (NetPacket* p : pending_) DeallocatePacket(p);
    pending_.clear();
}

uint32_t NetClientInterface::AddressOf(uint32_t id) const {
    for (const Participant& p : participants_)
        if (p.id.binaryAddress == id) return p.id.address;
    return 0;
}

void NetClientInterface::NoteHostMessage(const uint8_t* m, uint32_t length) {
    if (length < NetHostMessageMinSize) return;
    const NetPlayerID id{GetU32(m + 4), GetU16(m + 8), length >= NetHostMessageSize ? GetAddress(m + 12) : 0};
    const uint16_t index = GetU16(m + 10);
    auto same = [&](const Participant& p) { return p.id.binaryAddress == id.binaryAddress; };
    switch (m[0]) {
    case NetIdRemoteNewConnection:
    case NetIdRemoteExistingConnection:
        // A session holds no more; the bound keeps a misbehaving host from growing this list.
        if (participants_.size() < NetMostOtherParticipants &&
            std::none_of(participants_.begin(), participants_.end(), same))
            participants_.push_back({id, index});
        break;
    case NetIdDisconnection:
    case NetIdConnectionLost:
        participants_.erase(std::remove_if(participants_.begin(), participants_.end(), same), participants_.end());
        break;
    default:
        break;
    }
}

bool NetClientInterface::Send(const uint8_t* data, uint32_t length) {
    if (peer_ == nullptr || data == nullptr || length == 0) return false;
    ENetPacket* packet = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr) return false;
    if (enet_peer_send(peer_, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(host_);
    return true;
}

NetPacket* NetClientInterface::MakePacket(const uint8_t* data, uint32_t length, NetPlayerID from, uint16_t index) {
    auto* packet = new NetPacket;
    packet->playerId = from;
    packet->playerIndex = index;
    packet->length = length;
    packet->data = new uint8_t[length == 0 ? 1 : length];
    if (length != 0) std::memcpy(packet->data, data, length);
    return packet;
}

NetPacket* NetClientInterface::Receive() {
    if (!pending_.empty()) {
        NetPacket* next = pending_.front();
        pending_.pop_front();
        return next;
    }
    if (host_ == nullptr) return nullptr;
    ENetEvent event;
    while (enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_RECEIVE: {
            NetPacket* out = ReadHostPacket(event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            if (out != nullptr) return out;
            break;
        }
        case ENET_EVENT_TYPE_CONNECT:
            connected_ = true;
            LinkTimeouts(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT: {
            EndLink(event.data);
            NetPacket* next = pending_.front();
            pending_.pop_front();
            return next;
        }
        default:
            break;
        }
    }
    return nullptr;
}

NetPacket* NetClientInterface::ReadHostPacket(const uint8_t* d, size_t size) {
    if (d == nullptr || size < NetEnvelopeSize + 1 || size > 0x10000) {
        std::fprintf(stderr, "net: dropped a host packet of %zu bytes\n", size);
        return nullptr;
    }
    NetPlayerID from{GetU32(d), GetU16(d + 4)};
    const uint32_t length = static_cast<uint32_t>(size - NetEnvelopeSize);
    const uint8_t* m = d + NetEnvelopeSize;
    // A departure is looked up before it leaves the list; an arrival says where it is.
    from.address = AddressOf(from.binaryAddress);
    if (from.address == 0 && m[0] <= NetIdRemoteExistingConnection && length >= NetHostMessageSize)
        from.address = GetAddress(m + 12);
    NoteHostMessage(m, length);
    if (m[0] == NetIdConnectionAccepted && length >= NetHostMessageMinSize) {
        // The host names the client itself in its acceptance; the packet is the host's.
        ownId_ = {GetU32(m + 4), GetU16(m + 8), length >= NetHostMessageSize ? GetAddress(m + 12) : 0};
        ownIndex_ = GetU16(m + 10);
        accepted_ = true;
        return MakePacket(m, length, serverId_, ownIndex_);
    }
    return MakePacket(m, length, from, GetU16(d + 6));
}

void NetClientInterface::EndLink(uint32_t reason) {
    // The host went away or never answered; the interface stays and keeps polling. Every
    // participant it had announced is gone with it, and is reported so first.
    const uint8_t lost = NetIdConnectionLost;
    for (const Participant& p : participants_) pending_.push_back(MakePacket(&lost, 1, p.id, p.index));
    participants_.clear();
    // Before the host's acceptance the attempt failed; a refusal says why in a second byte.
    const bool refused = !accepted_ && reason >= NetRefusalSessionFull && reason <= NetRefusalLast;
    const uint8_t failed[2] = {accepted_ ? NetIdConnectionLost : NetIdConnectionFailed, static_cast<uint8_t>(reason)};
    peer_ = nullptr;
    connected_ = false;
    accepted_ = false;
    pending_.push_back(MakePacket(failed, refused ? 2 : 1, serverId_, 0));
}

void NetClientInterface::DeallocatePacket(NetPacket* packet) {
    if (packet == nullptr) return;
    delete[] packet->data;
    delete packet;
}

// ---------------------------------------------------------------------------------------------
// Relay host

namespace {

// Peers one address may take beyond its participants: those refused while they are told why.
constexpr size_t SparePeersPerAddress = 4;
// Messages handed to ENet for one peer at a time, and what they may cost; the rest wait in the
// host's own queue. While a peer's window is full, ENet walks the peer's whole queue in every round
// of sending, so a long one (a peer gone without a word, or one that falls behind) would cost the
// host in every round, and delay every other peer. What ENet may have in flight to a peer is 64 kB
// at most: half as much again is handed, so that ENet never waits for the host to hand it more,
// and never walks more than a few dozen of the largest messages beyond the window.
constexpr uint32_t HandedPerPeer = 512;
constexpr size_t HandedBytesPerPeer = 96 * 1024;
// Refusals told (a handshake each) while attempts would be refused: to one address as many at once
// as it has spare peers, then one a second; to all addresses together, 64 a second. Attempts beyond
// go unanswered and cost the host no more than reading them.
constexpr double TellsPerAddressBurst = static_cast<double>(SparePeersPerAddress);
constexpr double TellsPerAddressPerSecond = 1.0;
constexpr double TellsBurst = 64.0;
constexpr double TellsPerSecond = 64.0;
// What the host's socket may hold while the host is off the processor. ENet asks for 256 kB, which
// a full session's acknowledgements fill within milliseconds: what does not fit is lost, and the
// sender's transport sends it again only after a wait that doubles with each loss, so a moment off
// the processor on a busy machine becomes seconds of silence from its players and then a bunch.
// The system caps what it gives at net.core.rmem_max (Linux gives twice what is asked).
constexpr int HostReceiveBuffer = 4 * 1024 * 1024;
// Lines about one address: one, then a count every so often while more come.
constexpr uint32_t QuietMs = 10000;
// A host that has not read its socket for this much longer than it meant to wait was away: off the
// processor, stopped, or busy for that long. Shorter delays are the ordinary cost of its work.
constexpr uint32_t AwayMs = 500;
// How often the host forgets addresses that have recovered.
constexpr uint32_t TidyMs = 1000;

uint32_t Since(uint32_t now, uint32_t then) { return static_cast<uint32_t>(now - then); }

// The relay whose Service is running on this thread: ENet's receive hook has no pointer of its own.
thread_local NetRelayHost* tServicing = nullptr;

// Whether a datagram is a connection request: the first command of a datagram that names no peer.
bool IsConnectRequest(const uint8_t* d, size_t n) {
    if (d == nullptr || n < 2) return false;
    const uint16_t peerId = static_cast<uint16_t>(d[0] << 8 | d[1]);
    if ((peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0 ||
        (peerId & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    const size_t at = (peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
    return n > at && (d[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

}  // namespace

double NetRelayHost::Bucket::Fill(uint32_t now, double perSecond, double burst) {
    level = std::min(burst, level + static_cast<double>(Since(now, at)) / 1000.0 * perSecond);
    at = now;
    return level;
}

void NetRelayHost::Budget::Fill(uint32_t now) {
    const double seconds = static_cast<double>(Since(now, at)) / 1000.0;
    at = now;
    messages = std::min(NetRelayMessageBurst, messages + seconds * NetRelayMessagesPerSecond);
    bytes = std::min(NetRelayByteBurst, bytes + seconds * NetRelayBytesPerSecond);
    malformed = std::min(NetRelayMalformedBurst, malformed + seconds * NetRelayMalformedPerSecond);
}

bool NetRelayHost::Budget::Full() const {
    return messages >= NetRelayMessageBurst && bytes >= NetRelayByteBurst && malformed >= NetRelayMalformedBurst;
}

NetRelayHost::~NetRelayHost() { Stop(); }

bool NetRelayHost::Start(uint16_t port, bool loopbackOnly, const NetRelayLimits& limits) {
    Stop();
    if (!AcquireEnet()) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (loopbackOnly) enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    host_ = enet_host_create(&address, NetRelayMaxParticipants + SparePeers, 1, 0, 0);
    if (host_ == nullptr) {
        ReleaseEnet();
        return false;
    }
    host_->maximumPacketSize = HostMaxPacket;
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, HostReceiveBuffer);
    limits_ = limits;
    limits_.perAddress = std::clamp<uint32_t>(limits_.perAddress, 1, NetRelayMaxParticipants);
    // ENet takes no connection attempt from an address that holds this many peers: one address
    // cannot take every peer, whatever state its attempts are in.
    host_->duplicatePeers = limits_.perAddress + SparePeersPerAddress;
    host_->intercept = &NetRelayHost::Intercept;
    loose_.assign(host_->peerCount, Loose{});
    waitingBytes_ = 0;
    waiting_.assign(host_->peerCount, Waiting{0, 0, 0, &waitingBytes_, false});
    shedding_ = false;
    held_.assign(host_->peerCount, {});
    const uint32_t now = enet_time_get();
    lastTidy_ = now;
    listenedAt_ = now;
    dropped_ = 0;
    refused_ = 0;
    unanswered_ = 0;
    joins_ = {static_cast<double>(NetRelayMaxParticipants), now};
    tells_ = {TellsBurst, now};
    lines_ = {NetRelayLogLineBurst, now};
    leftOutLines_ = 0;
    leftOutUnanswered_ = 0;
    return true;
}

uint16_t NetRelayHost::Port() const { return host_ != nullptr ? host_->address.port : 0; }

void NetRelayHost::Stop() {
    if (host_ == nullptr) return;
    // What was counted and not yet logged is logged now, in one line.
    const uint32_t now = enet_time_get();
    uint32_t unlogged = 0;
    for (auto& [address, a] : addresses_) unlogged += a.unlogged;
    NoteLeftOut(unlogged, 0, now);
    LogLeftOut(now, true);
    for (const Client& c : clients_) {
        LetGoHeld(c.peer);
        enet_peer_disconnect_now(c.peer, 0);
    }
    clients_.clear();
    addresses_.clear();
    loose_.clear();
    enet_host_flush(host_);
    // Destroying the host lets go of the packets still waiting, which counts them in waiting_.
    enet_host_destroy(host_);
    host_ = nullptr;
    waiting_.clear();
    held_.clear();
    ReleaseEnet();
}

namespace {
// What a message sent to a peer costs the host while it waits, in bytes.
size_t Cost(size_t length) {
    return length + NetRelayMessageCost;
}
}  // namespace

// A packet sent to a peer is no longer waiting: delivered, or dropped with the peer's queues.
struct NetRelayHost::Delivery {
    static void Done(Waiting& w, const ENetPacket* packet) {
        const size_t cost = Cost(packet->dataLength);
        --w.messages;
        w.bytes -= cost;
        *w.all -= cost;
    }
    static void Delivered(ENetPacket* packet) { Done(*static_cast<Waiting*>(packet->userData), packet); }
};

// What an announcement or a departure sent to a peer carries until the peer has it.
struct NetRelayHost::Notice {
    NetRelayHost* relay;
    Waiting* waiting;
    const ENetPeer* peer;
    uint32_t about;
    uint8_t id;
    static void Delivered(ENetPacket* packet) {
        auto* notice = static_cast<Notice*>(packet->userData);
        Delivery::Done(*notice->waiting, packet);
        // ENet marks a packet sent once the peer acknowledged it; a peer let go drops it unmarked.
        if ((packet->flags & ENET_PACKET_FLAG_SENT) != 0) notice->relay->Told(notice->peer, notice->about, notice->id);
        delete notice;
    }
};

void NetRelayHost::Told(const ENetPeer* peer, uint32_t about, uint8_t notice) {
    const uint32_t now = enet_time_get();
    const bool departure = notice == NetIdDisconnection || notice == NetIdConnectionLost;
    for (Client& c : clients_) {
        if (c.peer != peer) continue;
        for (Owed& o : c.owed) {
            if (o.about != about) continue;
            if (departure && !o.gone) {
                o.gone = true;
                o.goneAt = now;
            } else if (!departure && !o.had) {
                o.had = true;
                o.hadAt = now;
            }
        }
    }
}

void NetRelayHost::SendTo(ENetPeer* peer, const Client& about, const uint8_t* data, uint32_t length, uint8_t notice) {
    Waiting& waiting = waiting_[static_cast<size_t>(peer - host_->peers)];
    // A participant to be let go gets nothing more: what it would have had to take is not kept.
    if (waiting.over) return;
    const size_t cost = Cost(NetEnvelopeSize + length);
    if (waiting.bytes + cost > limits_.mostWaitingBytes) {
        waiting.over = true;
        shedding_ = true;
        return;
    }
    ENetPacket* packet = enet_packet_create(nullptr, NetEnvelopeSize + length, ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr) return;
    ++waiting.messages;
    waiting.bytes += cost;
    waitingBytes_ += cost;
    if (waitingBytes_ > limits_.mostWaitingBytesAll) shedding_ = true;
    if (notice != 0) {
        packet->userData = new Notice{this, &waiting, peer, about.id.binaryAddress, notice};
        packet->freeCallback = Notice::Delivered;
    } else {
        packet->userData = &waiting;
        packet->freeCallback = Delivery::Delivered;
    }
    PutU32(packet->data, about.id.binaryAddress);
    PutU16(packet->data + 4, about.id.port);
    PutU16(packet->data + 6, about.index);
    std::memcpy(packet->data + NetEnvelopeSize, data, length);
    std::deque<ENetPacket*>& held = held_[static_cast<size_t>(peer - host_->peers)];
    if (!held.empty() || waiting.messages - 1 - held.size() >= HandedPerPeer ||
        waiting.bytes - cost - waiting.heldBytes >= HandedBytesPerPeer) {
        held.push_back(packet);
        waiting.heldBytes += cost;
        return;
    }
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

void NetRelayHost::HandOver() {
    for (const Client& c : clients_) {
        const size_t slot = static_cast<size_t>(c.peer - host_->peers);
        std::deque<ENetPacket*>& held = held_[slot];
        Waiting& w = waiting_[slot];
        while (!held.empty() && w.messages - held.size() < HandedPerPeer &&
               w.bytes - w.heldBytes < HandedBytesPerPeer) {
            ENetPacket* packet = held.front();
            held.pop_front();
            w.heldBytes -= Cost(packet->dataLength);
            if (enet_peer_send(c.peer, 0, packet) != 0) enet_packet_destroy(packet);
        }
    }
}

void NetRelayHost::LetGoHeld(const ENetPeer* peer) {
    const size_t slot = static_cast<size_t>(peer - host_->peers);
    std::deque<ENetPacket*>& held = held_[slot];
    while (!held.empty()) {
        ENetPacket* packet = held.front();
        held.pop_front();
        waiting_[slot].heldBytes -= Cost(packet->dataLength);
        enet_packet_destroy(packet);
    }
}

void NetRelayHost::SendHostMessage(ENetPeer* peer, uint8_t id, const Client& about) {
    uint8_t message[NetHostMessageSize] = {id};
    PutU32(message + 4, about.id.binaryAddress);
    PutU16(message + 8, about.id.port);
    PutU16(message + 10, about.index);
    PutAddress(message + 12, about.id.address);
    const bool notice = id == NetIdRemoteNewConnection || id == NetIdRemoteExistingConnection ||
                        id == NetIdDisconnection || id == NetIdConnectionLost;
    SendTo(peer, about, message, sizeof message, notice ? id : 0);
}

NetRelayHost::Address& NetRelayHost::AddressOf(uint32_t host) {
    auto [it, added] = addresses_.try_emplace(host);
    if (added) {
        const uint32_t now = enet_time_get();
        it->second.joins = static_cast<double>(limits_.perAddress);
        it->second.joinsAt = now;
        it->second.tells = {TellsPerAddressBurst, now};
    }
    return it->second;
}

bool NetRelayHost::TakeLine(uint32_t now) {
    if (lines_.Fill(now, NetRelayLogLinesPerSecond, NetRelayLogLineBurst) < 1.0) return false;
    lines_.level -= 1.0;
    return true;
}

void NetRelayHost::NoteLeftOut(uint32_t lines, uint32_t unanswered, uint32_t now) {
    if (lines == 0 && unanswered == 0) return;
    if (leftOutLines_ == 0 && leftOutUnanswered_ == 0) leftOutFrom_ = now;
    leftOutLines_ += lines;
    leftOutUnanswered_ += unanswered;
}

void NetRelayHost::LogLeftOut(uint32_t now, bool final) {
    if (leftOutLines_ == 0 && leftOutUnanswered_ == 0) return;
    if (!final && Since(now, leftOutFrom_) < QuietMs) return;
    std::fprintf(stderr,
                 "net: relay: in the last %u s, %u refusals and unfinished connection attempts not logged one by one, "
                 "%u connection attempts left unanswered\n",
                 Since(now, leftOutFrom_) / 1000, leftOutLines_, leftOutUnanswered_);
    leftOutLines_ = 0;
    leftOutUnanswered_ = 0;
}

void NetRelayHost::EndQuiet(uint32_t host, Address& a, uint32_t now) {
    if (!a.quiet || static_cast<int32_t>(now - a.quietUntil) < 0) return;
    a.quiet = false;
    if (a.unlogged == 0) return;
    if (TakeLine(now))
        std::fprintf(stderr, "net: relay: %s: %u more %s in the last %u s\n", DottedAddress(host).c_str(), a.unlogged,
                     a.unloggedWhy, Since(now, a.quietFrom) / 1000);
    else
        NoteLeftOut(a.unlogged, 0, now);
    a.unlogged = 0;
    a.quiet = true;
    a.quietFrom = now;
    a.quietUntil = now + QuietMs;
}

void NetRelayHost::LogAbout(uint32_t host, const std::string& line, const char* why) {
    Address& a = AddressOf(host);
    const uint32_t now = enet_time_get();
    EndQuiet(host, a, now);
    if (a.quiet) {
        ++a.unlogged;
        a.unloggedWhy = why;
        return;
    }
    // Many addresses at once are counted all together.
    if (!TakeLine(now)) {
        NoteLeftOut(1, 0, now);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    a.quiet = true;
    a.quietFrom = now;
    a.quietUntil = now + QuietMs;
}

void NetRelayHost::Refuse(ENetPeer* peer, uint8_t reason, const std::string& why, const char* countedAs) {
    LogAbout(peer->address.host, "net: relay: refused " + PeerAddress(peer) + ": " + why, countedAs);
    // A graceful disconnection carries the reason; the peer is freed when the client acknowledges
    // it, or by the deadline of attempts that hold a peer.
    enet_peer_disconnect(peer, reason);
    ++refused_;
}

NetRelayHost::Refusal NetRelayHost::WouldRefuse(uint32_t address, uint32_t now) {
    if (clients_.size() >= NetRelayMaxParticipants) return Refusal::SessionFull;
    auto it = addresses_.find(address);
    if (it != addresses_.end()) {
        Address& a = it->second;
        if (a.participants >= limits_.perAddress) return Refusal::AddressFull;
        a.joins = std::min(static_cast<double>(limits_.perAddress),
                           a.joins + static_cast<double>(Since(now, a.joinsAt)) / 1000.0 * NetRelayJoinsPerSecond);
        a.joinsAt = now;
        if (a.joins < 1.0) return Refusal::AddressJoinsTooFast;
    }
    if (joins_.Fill(now, NetRelayJoinsPerSecondAll, static_cast<double>(NetRelayMaxParticipants)) < 1.0)
        return Refusal::JoinsTooFast;
    return Refusal::None;
}

bool NetRelayHost::LeaveUnanswered(uint32_t address) {
    const uint32_t now = enet_time_get();
    if (WouldRefuse(address, now) == Refusal::None) return false;
    // The refusal to be told is taken now: attempts that arrive together are weighed one by one.
    auto it = addresses_.find(address);
    const bool addressMayBeTold =
        it == addresses_.end() || it->second.tells.Fill(now, TellsPerAddressPerSecond, TellsPerAddressBurst) >= 1.0;
    if (addressMayBeTold && tells_.Fill(now, TellsPerSecond, TellsBurst) >= 1.0) {
        AddressOf(address).tells.level -= 1.0;
        tells_.level -= 1.0;
        return false;
    }
    ++unanswered_;
    NoteLeftOut(0, 1, now);
    return true;
}

int NetRelayHost::Intercept(ENetHost* host, ENetEvent*) {
    NetRelayHost* self = tServicing;
    if (self == nullptr || self->host_ != host || !IsConnectRequest(host->receivedData, host->receivedDataLength))
        return 0;
    // 1: ENet takes the datagram as handled and reads the next.
    return self->LeaveUnanswered(host->receivedAddress.host) ? 1 : 0;
}

void NetRelayHost::Join(ENetPeer* peer) {
    const uint32_t now = enet_time_get();
    Address& a = AddressOf(peer->address.host);
    switch (WouldRefuse(peer->address.host, now)) {
    case Refusal::SessionFull:
        Refuse(peer, NetRefusalSessionFull,
               "the session is full (" + std::to_string(NetRelayMaxParticipants) + " participants)",
               "refusals (the session is full)");
        return;
    case Refusal::AddressFull:
        Refuse(peer, NetRefusalAddressFull,
               "the address holds " + std::to_string(a.participants) + " participants, as many as one may",
               "refusals (as many participants from the address as it may hold)");
        return;
    case Refusal::AddressJoinsTooFast:
        Refuse(peer, NetRefusalJoiningTooFast, "the address joins too fast", "refusals (the address joins too fast)");
        return;
    case Refusal::JoinsTooFast:
        Refuse(peer, NetRefusalJoiningTooFast, "joins from all addresses together come too fast",
               "refusals (joins from all addresses together come too fast)");
        return;
    case Refusal::None:
        break;
    }
    a.joins -= 1.0;
    joins_.level -= 1.0;
    ++a.participants;
    // What this address left of a budget comes back with it: the emptiest first.
    Budget budget;
    budget.at = now;
    if (!a.leftBehind.empty()) {
        for (Budget& b : a.leftBehind) b.Fill(now);
        auto emptiest = std::min_element(a.leftBehind.begin(), a.leftBehind.end(),
                                         [](const Budget& x, const Budget& y) {
                                             return x.messages + x.bytes / 1024.0 < y.messages + y.bytes / 1024.0;
                                         });
        budget = *emptiest;
        a.leftBehind.erase(emptiest);
    }
    peer->data = this;  // a participant
    ParticipantTimeouts(peer);
    // Ids are handed out here: on loopback every client may have the same address.
    Client joined{peer,
                  {nextId_++, peer->address.port, peer->address.host},
                  static_cast<uint16_t>(peer->incomingPeerID),
                  budget,
                  {}};
    joined.heardAt = now;
    joined.answeredAt = now;
    waiting_[static_cast<size_t>(peer - host_->peers)].over = false;
    SendHostMessage(joined.peer, NetIdConnectionAccepted, joined);
    // Each announcement is answered with a model and a state.
    for (Client& c : clients_) {
        SendHostMessage(joined.peer, NetIdRemoteExistingConnection, c);
        joined.owed.push_back({c.id.binaryAddress});
        ForgetAnswers(c, now);
        c.owed.push_back({joined.id.binaryAddress});
        SendHostMessage(c.peer, NetIdRemoteNewConnection, joined);
    }
    clients_.push_back(joined);
}

void NetRelayHost::Leave(size_t index) {
    Client gone = clients_[index];
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
    gone.peer->data = nullptr;
    LetGoHeld(gone.peer);
    waiting_[static_cast<size_t>(gone.peer - host_->peers)].over = false;
    // Answers to it stay owed until each other participant has been told it is gone (Told).
    const uint32_t now = enet_time_get();
    for (Client& c : clients_) ForgetAnswers(c, now);
    Address& a = AddressOf(gone.id.address);
    if (a.participants > 0) --a.participants;
    gone.budget.Fill(now);
    if (gone.budget.Full()) return;
    // Kept until it has filled up again; an address keeps no more than it may hold participants,
    // the fullest giving way.
    if (a.leftBehind.size() >= limits_.perAddress) {
        auto fullest = std::max_element(a.leftBehind.begin(), a.leftBehind.end(), [](const Budget& x, const Budget& y) {
            return x.messages + x.bytes / 1024.0 < y.messages + y.bytes / 1024.0;
        });
        *fullest = gone.budget;
        return;
    }
    a.leftBehind.push_back(gone.budget);
}

void NetRelayHost::Drop(size_t index, const char* why) {
    const Client gone = clients_[index];
    std::fprintf(stderr, "net: relay: participant %u at %s %s; disconnected\n", gone.id.binaryAddress,
                 PeerAddress(gone.peer).c_str(), why);
    Leave(index);
    // Reset at once: whatever it still sends is ignored, and no disconnection event follows.
    enet_peer_disconnect_now(gone.peer, 0);
    for (const Client& c : clients_) SendHostMessage(c.peer, NetIdConnectionLost, gone);
    ++dropped_;
}

bool NetRelayHost::Relay(size_t from, const uint8_t* data, size_t length) {
    Client& sender = clients_[from];
    // One of the four messages, of its own size, from its own sender (0 before the host's answer
    // gave the client its id); anything else is not relayed.
    bool wellFormed = false;
    if (length >= 8 && data[1] == 0 && data[2] == 0 && data[3] == 0) {
        for (const auto& m : kRelayedMessages) wellFormed = wellFormed || (data[0] == m.id && length == m.size);
        const uint32_t senderId = GetU32(data + 4);
        wellFormed = wellFormed && (senderId == 0 || senderId == sender.id.binaryAddress);
    }
    const uint32_t now = enet_time_get();
    sender.heardAt = now;
    sender.budget.Fill(now);
    // A model answering an announcement, and the state after it, are paid by the announcement.
    const bool answer = wellFormed && TakeAnswer(sender, data[0], now);
    if (!answer) {
        sender.budget.messages -= 1.0;
        sender.budget.bytes -= static_cast<double>(length);
    }
    if (sender.budget.messages < 0.0 || sender.budget.bytes < 0.0) {
        Drop(from, "went over its budget of relayed messages");
        return false;
    }
    if (!wellFormed) {
        sender.budget.malformed -= 1.0;
        if (sender.budget.malformed < 0.0) {
            Drop(from, "kept sending malformed messages");
            return false;
        }
        return true;
    }
    for (const Client& c : clients_)
        if (c.peer != sender.peer) SendTo(c.peer, sender, data, static_cast<uint32_t>(length));
    return true;
}

void NetRelayHost::ForgetAnswers(Client& client, uint32_t now) const {
    client.owed.erase(std::remove_if(client.owed.begin(), client.owed.end(),
                                     [&](const Owed& o) {
                                         return (o.had && Since(now, o.hadAt) > limits_.answerMs) ||
                                                (o.gone && Since(now, o.goneAt) > limits_.answerGraceMs);
                                     }),
                      client.owed.end());
}

bool NetRelayHost::TakeAnswer(Client& client, uint8_t id, uint32_t now) const {
    ForgetAnswers(client, now);
    const bool model = id == 82;
    if (!model && id != 83 && id != 84) return false;
    // A model answers the oldest announcement not yet answered; a state completes the oldest answer
    // whose model came.
    for (auto it = client.owed.begin(); it != client.owed.end(); ++it) {
        if (it->modelSent == model) continue;
        if (model)
            it->modelSent = true;
        else
            client.owed.erase(it);
        return true;
    }
    return false;
}

void NetRelayHost::Expire() {
    const uint32_t now = enet_time_get();
    for (size_t i = clients_.size(); i-- > 0;) {
        Client& c = clients_[i];
        const uint32_t waiting = waiting_[static_cast<size_t>(c.peer - host_->peers)].messages;
        if (waiting <= limits_.mostWaiting) {
            c.behind = false;
        } else if (!c.behind) {
            c.behind = true;
            c.behindAt = now;
        }
        // ENet notes when the transport last answered; what the host excused since is not counted.
        if (static_cast<int32_t>(c.peer->lastReceiveTime - c.answeredAt) > 0)
            c.answeredAt = c.peer->lastReceiveTime;
        std::string why;
        if (Since(now, c.heardAt) > limits_.idleMs)
            why = "sent nothing for " + std::to_string(limits_.idleMs / 1000) + " s";
        else if (Since(now, c.answeredAt) > NetRelaySilentLinkMs)
            why = "answered nothing for " + std::to_string(NetRelaySilentLinkMs / 1000) + " s";
        else if (c.behind && Since(now, c.behindAt) > NetRelayBehindMs)
            why = "could not keep up (" + std::to_string(waiting) + " messages waiting for it)";
        if (!why.empty()) Drop(i, why.c_str());
    }
    // A peer that is neither free nor a participant is an attempt under way, one refused and not
    // yet gone, or one on its way out: none holds its peer for long.
    for (size_t i = 0; i < host_->peerCount && i < loose_.size(); ++i) {
        ENetPeer* peer = &host_->peers[i];
        Loose& l = loose_[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->data != nullptr) {
            l.tracked = false;
            continue;
        }
        if (!l.tracked || l.connectId != peer->connectID) {
            l = {now, peer->connectID, true};
            continue;
        }
        if (Since(now, l.since) <= NetRelayHalfOpenMs) continue;
        // A refused participant's or a dropped one's end was logged already.
        const bool attempt = peer->state <= ENET_PEER_STATE_CONNECTION_SUCCEEDED;
        if (attempt)
            LogAbout(peer->address.host,
                 "net: relay: let go of " + PeerAddress(peer) + ": its connection attempt did not finish within " +
                     std::to_string(NetRelayHalfOpenMs / 1000) + " s",
                     "connection attempts that did not finish");
        enet_peer_reset(peer);
        l.tracked = false;
    }
    if (Since(now, lastTidy_) < TidyMs) return;
    lastTidy_ = now;
    LogLeftOut(now, false);
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        Address& a = it->second;
        EndQuiet(it->first, a, now);
        for (Budget& b : a.leftBehind) b.Fill(now);
        a.leftBehind.erase(std::remove_if(a.leftBehind.begin(), a.leftBehind.end(), [](const Budget& b) { return b.Full(); }),
                           a.leftBehind.end());
        const bool rested = a.joins + static_cast<double>(Since(now, a.joinsAt)) / 1000.0 * NetRelayJoinsPerSecond >=
                                static_cast<double>(limits_.perAddress) &&
                            a.tells.Fill(now, TellsPerAddressPerSecond, TellsPerAddressBurst) >= TellsPerAddressBurst;
        if (a.participants == 0 && a.leftBehind.empty() && !a.quiet && rested)
            it = addresses_.erase(it);
        else
            ++it;
    }
}

int NetRelayHost::Listen(ENetEvent* event, uint32_t timeoutMs) {
    const int got = enet_host_service(host_, event, timeoutMs);
    const uint32_t now = enet_time_get();
    const uint32_t gap = Since(now, listenedAt_);
    listenedAt_ = now;
    if (gap > timeoutMs + AwayMs) Excuse(gap - timeoutMs);
    return got;
}

void NetRelayHost::Excuse(uint32_t awayMs) {
    // Every deadline about a participant moves on by the time the host was away, up to now: what a
    // participant sent or answered meanwhile waited in the host's socket, or was lost there and is
    // sent again. An answer read once the host was back counts from then. Budgets and join rates
    // stay on the clock: a participant's sending is paced in its own time.
    const uint32_t now = enet_time_get();
    auto later = [&](uint32_t& at) { at = Since(now, at) > awayMs ? at + awayMs : now; };
    for (Client& c : clients_) {
        if (static_cast<int32_t>(c.peer->lastReceiveTime - c.answeredAt) > 0)
            c.answeredAt = c.peer->lastReceiveTime;
        later(c.answeredAt);
        later(c.heardAt);
        later(c.behindAt);
        for (Owed& o : c.owed) {
            later(o.hadAt);
            later(o.goneAt);
        }
    }
    for (Loose& l : loose_) later(l.since);
}

void NetRelayHost::Shed() {
    while (shedding_) {
        shedding_ = false;
        // Dropping one tells the others, which may put another over: the loop looks again.
        for (size_t i = clients_.size(); i-- > 0;) {
            if (!waiting_[static_cast<size_t>(clients_[i].peer - host_->peers)].over) continue;
            const std::string why = "could not keep up (more would have waited for it than the " +
                                    std::to_string(limits_.mostWaitingBytes / 1024) +
                                    " kB one participant may have)";
            Drop(i, why.c_str());
        }
        if (waitingBytes_ <= limits_.mostWaitingBytesAll || clients_.empty()) continue;
        size_t most = 0;
        for (size_t i = 1; i < clients_.size(); ++i)
            if (waiting_[static_cast<size_t>(clients_[i].peer - host_->peers)].bytes >
                waiting_[static_cast<size_t>(clients_[most].peer - host_->peers)].bytes)
                most = i;
        const std::string why =
            "could not keep up (" +
            std::to_string(waiting_[static_cast<size_t>(clients_[most].peer - host_->peers)].bytes / 1024) +
            " kB waiting for it, the most while all together had more than the " +
            std::to_string(limits_.mostWaitingBytesAll / 1024) + " kB they may have)";
        Drop(most, why.c_str());
        shedding_ = true;
    }
}

void NetRelayHost::Service(uint32_t timeoutMs) {
    if (host_ == nullptr) return;
    ENetEvent event;
    NetRelayHost* const outer = tServicing;
    tServicing = this;
    int got = Listen(&event, timeoutMs);
    for (int handled = 0; got > 0;) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            Join(event.peer);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            for (size_t i = 0; i < clients_.size(); ++i) {
                if (clients_[i].peer != event.peer) continue;
                const Client left = clients_[i];
                Leave(i);
                for (const Client& c : clients_) SendHostMessage(c.peer, NetIdDisconnection, left);
                break;
            }
            event.peer->data = nullptr;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            // Only the participants' own messages are relayed; the host speaks for itself.
            for (size_t i = 0; i < clients_.size(); ++i) {
                if (clients_[i].peer != event.peer) continue;
                Relay(i, event.packet->data, event.packet->dataLength);
                break;
            }
            enet_packet_destroy(event.packet);
        }
        Shed();
        if (++handled >= MaxEventsPerService) break;
        // Events already read are taken without a new round of sending and reading: each round
        // walks the queue of every peer, which would cost more than the events themselves.
        got = enet_host_check_events(host_, &event);
        if (got == 0) got = Listen(&event, 0);
    }
    tServicing = outer;
    Shed();
    Expire();
    Shed();
    HandOver();
    enet_host_flush(host_);
}
