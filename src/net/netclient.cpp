/*
 * Runs the client side of multiplayer. It packs the player character's animation slots and
 * placement into fixed little-endian messages and sends them only when something changed, unless
 * forced. Received packets either add or remove participant records, or store mesh and state
 * fields in those records. The appliers only store fields and raise change flags.
 * ProcessNetworkPackets drains the queue and then calls ApplyRemoteStates, which uses those flags
 * to attach, animate and move each participant's character. Network, NetClient and the
 * RemotePlayers table are shared by all of these paths.
 */
#include "net/netclient.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/camera.h"
#include "character/entity.h"
#include "core/frameclock.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/objtype.h"
#include "ui/console.h"

// Holds the four outgoing buffers, which are reused for every send and whose first byte the
// constructor sets, plus the own id and what was last sent.
NetworkState Network;
NetClientInterface* NetClient = nullptr;
uint16_t NetServerPort = 60000;
// Array of RemotePlayerCapacity pointers; the first RemotePlayerCount are records in arrival
// order, and slots past the count are null.
RemotePlayerRecord** RemotePlayers = nullptr;
uint32_t RemotePlayerCount = 0;
uint32_t RemotePlayerCapacity = 0;

namespace {

// Layer 3 carries the animation sent alongside the main one.
constexpr size_t NetAnimLayer = 3;
// Beyond this squared distance a remote character jumps to its received position.
constexpr float NetJumpDistanceSq = 1000000.0f;

// Writes least significant byte first on any host: 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
// The float's bit pattern is moved with memcpy, so the four bytes carry the exact value that
// GetF32 restores.
void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}
// Reads four bytes at any alignment as little-endian; this is the inverse of PutU32.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
float GetF32(const uint8_t* p) {
    const uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Position of anim in the object's slot array, from the last slot down; 0 when absent.
int32_t AnimSlotIndex(const NztBaseObject* object, const NztAnim* anim) {
    // An anim found in slot 0 also yields 0, so slot 0 and absent read the same. Searching from
    // the end makes an anim held in two slots report the higher one.
    if (anim == nullptr || object->animSlots == nullptr || object->mesh == nullptr) return 0;
    for (uint32_t i = object->mesh->AnimSlotCount; i-- > 0;)
        if (object->animSlots[i] == anim) return static_cast<int32_t>(i);
    return 0;
}

// The -1 defaults stay when the object has no layer 3.
struct AnimIndexes {
    int32_t anim = -1;
    int32_t layerAnim = -1;
    int32_t layerBoneGroup = -1;
};

AnimIndexes AnimIndexesOf(const NztBaseObject* object) {
    AnimIndexes out;
    // Fewer than four layers means there is no layer 3 to read.
    if (object->layers.size() <= NetAnimLayer) return out;
    const NztAnimLayer& layer = object->layers[NetAnimLayer];
    out.anim = AnimSlotIndex(object, object->currentAnim);
    out.layerAnim = AnimSlotIndex(object, layer.Anim);
    out.layerBoneGroup = layer.BoneIndex;
    return out;
}

// A non-null anim sets up layer 3 fully. Frames restart only for a different or null anim, so
// resending the same anim keeps it playing where it is.
void SetLayer3(NztBaseObject* object, NztAnim* anim, int32_t boneGroup) {
    if (object->layers.size() <= NetAnimLayer) return;
    NztAnimLayer& layer = object->layers[NetAnimLayer];
    if (anim != nullptr) {
        object->SetLayerBoneMask(boneGroup, 1);
        layer.BoneIndex = boneGroup;
        layer.FrameCount = static_cast<int32_t>(anim->FrameCount);
        layer.Running = 1;
        layer.BlendMode = 4;
        layer.Weight = 1.0f;
        layer.StartWeight = 1.0f;
        layer.SecondFloat = 1.0f;
    }
    // Runs when the anim is null or differs from the one the layer holds.
    if (anim == nullptr || anim != layer.Anim) {
        layer.Frame = 0;
        layer.NextFrame = 0;
        layer.Time = 0.0f;
    }
    layer.Anim = anim;
}

// Slot indexes from the wire reach GetAnim, which answers null outside the mesh's slots.
uint32_t SlotFromWire(int32_t index) { return static_cast<uint32_t>(index); }

// A negative wire index turns into a large slot number, for example -1 becomes 0xFFFFFFFF.
void StartAnimFromState(NztBaseObject* object, int32_t anim, int32_t layerAnim, int32_t boneGroup) {
    object->SetAnimIndex(SlotFromWire(anim), 0, 0xFFFFFFFFu, 0);
    // A layer index of 0 leaves layer 3 exactly as it was.
    if (layerAnim != 0) SetLayer3(object, object->GetAnim(SlotFromWire(layerAnim)), boneGroup);
}

// Eases the object toward the received position and sets the received orientation at once, with no
// easing.
void MoveTowards(NztBaseObject* object, const RemotePlayerRecord* record) {
    float d[3];
    float distSq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        d[i] = record->position[i] - object->Position[i];
        distSq += d[i] * d[i];
    }
    float p[3];
    // Under a distance of 1000 units the object closes part of the gap each frame. With frameTime
    // 0.02, t = 0.02 * 50 * 0.2 = 0.2. At frameTime 0.1 or more, t is clamped to 1 and the object
    // lands on the target.
    if (distSq < NetJumpDistanceSq) {
        // 20 % of the gap per frame at 50 frames per second.
        const float t = std::min(1.0f, FrameTiming.frameTime * 50.0f * 0.2f);
        for (int i = 0; i < 3; ++i) p[i] = object->Position[i] + d[i] * t;
    } else {
        std::copy(record->position, record->position + 3, p);
    }
    object->SetPosition(p);
    object->QuaternionToMatrix(record->orientation);
}

// Exact float comparison: any change, however small, counts as a new state.
bool SameState(const float pos[3], const float quat[4], int32_t anim, int32_t layerAnim) {
    return pos[0] == Network.lastPosition[0] && pos[1] == Network.lastPosition[1] &&
           pos[2] == Network.lastPosition[2] && quat[0] == Network.lastQuat[0] && quat[1] == Network.lastQuat[1] &&
           quat[2] == Network.lastQuat[2] && quat[3] == Network.lastQuat[3] && anim == Network.lastAnim &&
           layerAnim == Network.lastLayerAnim;
}

// Recorded only after a send, so the next unforced send compares against what actually went out.
void Remember(const float pos[3], const float quat[4], int32_t anim, int32_t layerAnim) {
    std::copy(pos, pos + 3, Network.lastPosition);
    std::copy(quat, quat + 4, Network.lastQuat);
    Network.lastAnim = anim;
    Network.lastLayerAnim = layerAnim;
}

// With QUORVANE_TRACE_NETWORK set, what the client logs to the console (connection lines and
// chat) goes to stderr too, each line after "net: ", and so does each character made for a
// participant.
bool TraceNetwork() {
    // Read once on first use; changes to the environment made later are not seen.
    static const bool on = std::getenv("QUORVANE_TRACE_NETWORK") != nullptr;
    return on;
}

// Console output happens only while a console window exists.
void Log(const char* text) {
    if (ConsoleWnd != nullptr) ConsolePrint(text);
    if (TraceNetwork()) std::fprintf(stderr, "net: %s\n", text);
}

// The format receives the player id text and then the index. The reason is appended only when the
// first part fit in the 1024 bytes, so a truncated line carries no reason.
void LogPacket(const char* format, const NetPacket& packet, const char* reason = "") {
    char line[1024];
    const int n = std::snprintf(line, sizeof line, format, packet.playerId.ToString(true).c_str(), int{packet.playerIndex});
    if (n > 0 && static_cast<size_t>(n) < sizeof line) std::snprintf(line + n, sizeof line - n, "%s", reason);
    Log(line);
}

// The end of the line that reports a host's refusal, by the reason byte it sent.
const char* RefusalText(uint8_t reason) {
    // Any other reason byte adds nothing to the line.
    switch (reason) {
    case NetRefusalSessionFull: return " - the session is full";
    case NetRefusalAddressFull: return " - too many players from this address";
    case NetRefusalJoiningTooFast: return " - joining too fast, try again in a second";
    default: return "";
    }
}

// The record may be refused when the table is full. The own mesh and a forced state are then
// resent so the newcomer learns how this player looks and where it is.
void OnParticipantArrived(const NetPacket& packet) {
    AddRemotePlayer(packet.playerId.binaryAddress);
    SendNetObjMesh();
    if (NetClient != nullptr) SendPlayerState(1);
}

}  // namespace

// Value-initialising the buffers leaves bytes 1 to 3 at zero; only byte 0 is set to each message
// id here.
NetworkState::NetworkState()
    : textMessage{}, meshMessage{}, stateMessage{}, fullStateMessage{}, ownId(0), ownIndex(0),
      lastPosition{0.0f, 0.0f, 0.0f}, lastQuat{0.0f, 0.0f, 0.0f, 0.0f}, lastAnim(-1), lastLayerAnim(0),
      lastParentAnim(-1), lastParentLayerAnim(-1) {
    textMessage[0] = NetMsgText;
    meshMessage[0] = ID_LGNET_NETOBJ_MESH;
    stateMessage[0] = NetMsgState;
    fullStateMessage[0] = NetMsgFullState;
}

// The record stays in the table. With no object it is skipped by ApplyRemoteStates until a mesh
// message gives it a new character.
void DetachNetworkRecord(RemotePlayerRecord* record) {
    record->detached = 1;
    record->object = nullptr;
}

// Destroying the current interface already frees the table, and the second free then finds it
// empty. Assigning a fresh NetworkState restores the message ids and clears the own id and last
// sent state.
void InitNetworkGlobals() {
    if (NetClient != nullptr) DestroyNetClientInterface(NetClient);
    FreeRemotePlayers();
    Network = NetworkState();
}

bool StartNetworkSession(const char* host) {
    // A new session replaces the current one rather than leaving its connection open.
    if (NetClient != nullptr) {
        NetClient->Disconnect(0, 0);
        DestroyNetClientInterface(NetClient);
    }
    // NetClient is set before Connect, so a failed attempt goes through DestroyNetClientInterface
    // as the current interface and leaves NetClient null.
    auto* client = new NetClientInterface;
    NetClient = client;
    if (!client->Connect(host, NetServerPort, 0, 0, 100)) {
        client->Disconnect(0, 0);
        DestroyNetClientInterface(client);
        return false;
    }
    return true;
}

// An interface that is not current is only deleted; the table and the own id are left alone.
void DestroyNetClientInterface(NetClientInterface* client) {
    if (client == nullptr) return;
    if (client == NetClient) {
        NetClient = nullptr;
        FreeRemotePlayers();
        Network.ownId = 0;
        Network.ownIndex = 0;
    }
    delete client;
}

// ---------------------------------------------------------------------------------------------
// Sending

void SendNetworkText(const char* text) {
    // Text layout: id at byte 0, own id at 4 to 7, then a 1024-byte text field, for 1032 bytes. A
    // 2000-character text copies 1023 bytes, and byte 1031 stays 0.
    if (NetClient == nullptr || text == nullptr) return;
    uint8_t* m = Network.textMessage;
    PutU32(m + 4, Network.ownId);
    std::memset(m + 8, 0, NetTextLength);
    // Longer text is cut so that the field keeps its terminator.
    std::memcpy(m + 8, text, std::min<size_t>(std::strlen(text), NetTextLength - 1));
    NetClient->Send(m, NetTextMessageSize);
}

// Mesh layout: name at 8 in a 32-byte zero-padded field, number at 40, for 44 bytes. At most 31
// name bytes are copied, so the field keeps a terminator.
void SendNetObjMesh() {
    if (NetClient == nullptr || PlayerEntity == nullptr || PlayerEntity->mesh == nullptr) return;
    uint8_t* m = Network.meshMessage;
    PutU32(m + 4, Network.ownId);
    std::memset(m + 8, 0, NetModelNameLength);
    const NztMesh* mesh = PlayerEntity->mesh;
    std::memcpy(m + 8, mesh->Name, strnlen(mesh->Name, NetModelNameLength - 1));
    PutU32(m + 40, mesh->Number);
    NetClient->Send(m, NetMeshMessageSize);
}

// An attached player sends the full form, since its parent carries the placement.
void SendPlayerState(uint32_t forced) {
    if (NetClient == nullptr || PlayerEntity == nullptr) return;
    if (PlayerEntity->parent != nullptr) {
        SendObjectStatesFull(forced);
    } else {
        SendObjectStates(forced);
    }
}

// State layout: slot indexes at 8, 12 and 16, position at 20 to 31, quaternion at 32 to 47, for 48
// bytes.
void SendObjectStates(uint32_t forced) {
    if (NetClient == nullptr || PlayerEntity == nullptr) return;
    const NztEntity* player = PlayerEntity;
    float quat[4];
    MatrixToQuat(player->rotation, quat);
    const AnimIndexes idx = AnimIndexesOf(player);
    // The bone group alone does not make a new state.
    if (forced == 0 && SameState(player->Position, quat, idx.anim, idx.layerAnim)) return;
    uint8_t* m = Network.stateMessage;
    PutU32(m + 4, Network.ownId);
    PutI32(m + 8, idx.anim);
    PutI32(m + 12, idx.layerAnim);
    PutI32(m + 16, idx.layerBoneGroup);
    for (int i = 0; i < 3; ++i) PutF32(m + 20 + 4 * i, player->Position[i]);
    for (int i = 0; i < 4; ++i) PutF32(m + 32 + 4 * i, quat[i]);
    NetClient->Send(m, NetStateMessageSize);
    Remember(player->Position, quat, idx.anim, idx.layerAnim);
}

// The placement sent is the parent's position and rotation, not the player's own. Parent id sits
// at 20, parent slot indexes at 24 to 32, attach point at 36, position at 40 and quaternion at 52,
// for 68 bytes.
void SendObjectStatesFull(uint32_t forced) {
    if (NetClient == nullptr || PlayerEntity == nullptr) return;
    const NztEntity* player = PlayerEntity;
    const NztBaseObject* parent = player->parent;
    // Repeats the check SendPlayerState makes, for callers that come here directly.
    if (parent == nullptr) return;
    float quat[4];
    MatrixToQuat(parent->rotation, quat);
    const AnimIndexes idx = AnimIndexesOf(player);
    const AnimIndexes pidx = AnimIndexesOf(parent);
    // A send is skipped only when both the shared state and the parent's two anim indexes are
    // unchanged.
    if (forced == 0 && SameState(parent->Position, quat, idx.anim, idx.layerAnim) &&
        pidx.anim == Network.lastParentAnim && pidx.layerAnim == Network.lastParentLayerAnim)
        return;
    uint8_t* m = Network.fullStateMessage;
    PutU32(m + 4, Network.ownId);
    PutI32(m + 8, idx.anim);
    PutI32(m + 12, idx.layerAnim);
    PutI32(m + 16, idx.layerBoneGroup);
    PutI32(m + 20, parent->id);
    PutI32(m + 24, pidx.anim);
    PutI32(m + 28, pidx.layerAnim);
    PutI32(m + 32, pidx.layerBoneGroup);
    PutI32(m + 36, player->parentPoint);
    for (int i = 0; i < 3; ++i) PutF32(m + 40 + 4 * i, parent->Position[i]);
    for (int i = 0; i < 4; ++i) PutF32(m + 52 + 4 * i, quat[i]);
    NetClient->Send(m, NetFullStateMessageSize);
    // The same last-state fields serve both forms. After a detach, the next unforced plain send
    // compares the player's position with the parent's last one.
    Remember(parent->Position, quat, idx.anim, idx.layerAnim);
    Network.lastParentAnim = pidx.anim;
    Network.lastParentLayerAnim = pidx.layerAnim;
}

// ---------------------------------------------------------------------------------------------
// Receiving

void HandleNetworkPacket(const NetPacket& packet) {
    // Empty packets are dropped before the id byte is read.
    if (packet.data == nullptr || packet.length == 0) return;
    const uint8_t* d = packet.data;
    const uint32_t n = packet.length;
    switch (d[0]) {
    case NetIdConnectionAccepted:
        LogPacket("ID_CONNECTION_REQUEST_ACCEPTED: Server:%s / Index: %d", packet);
        if (NetClient != nullptr) {
            // The own id is known only from acceptance on; messages built earlier carry whatever
            // ownId held, which is 0 after a reset.
            Network.ownId = NetClient->GetPlayerID().binaryAddress;
            Network.ownIndex = NetClient->GetPlayerIndex();
        }
        // Forced, so the session gets this player's state as soon as the link is up.
        SendPlayerState(1);
        break;
    case NetIdConnectionFailed:
        // A host that refuses says why; the reason ends the same line.
        LogPacket("ID_CONNECTION_ATTEMPT_FAILED: Server:%s / Index: %d", packet, n >= 2 ? RefusalText(d[1]) : "");
        break;
    case NetIdNewIncomingConnection:
        LogPacket("ID_NEW_INCOMING_CONNECTION: PlayerID:%s / Index: %d", packet);
        OnParticipantArrived(packet);
        break;
    case NetIdDisconnection:
        LogPacket("ID_DISCONNECTION_NOTIFICATION: PlayerID:%s / Index: %d leave the server", packet);
        RemoveRemotePlayer(packet.playerId.binaryAddress);
        break;
    case NetIdConnectionLost:
    // A modified packet is handled like a lost link: the sender's record and character go.
    case NetIdModifiedPacket:
        LogPacket("ID_CONNECTION_LOST: PlayerID:%s / Index: %d leave the server", packet);
        RemoveRemotePlayer(packet.playerId.binaryAddress);
        break;
    case NetIdStaticData:
        LogPacket("ID_RECEIVED_STATIC_DATA: PlayerID: %s / Index: %d", packet);
        break;
    case NetIdRemoteNewConnection:
        LogPacket("ID_REMOTE_NEW_INCOMING_CONNECTION: PlayerID:%s / Index: %d", packet);
        OnParticipantArrived(packet);
        break;
    case NetIdRemoteExistingConnection:
        LogPacket("ID_REMOTE_EXISTING_CONNECTION: PlayerID:%s / Index: %d", packet);
        OnParticipantArrived(packet);
        break;
    case NetMsgText: {
        // A message of 8 bytes or fewer has no text bytes.
        if (n <= 8) break;
        // The text ends at its terminator, the field's end or the packet's end, whichever is first.
        char text[NetTextLength];
        // A 20-byte packet allows at most 12 text bytes. The cap of 1023 keeps room for the
        // terminator in text.
        const size_t length = strnlen(reinterpret_cast<const char*>(d + 8), std::min<size_t>(n - 8, NetTextLength - 1));
        std::memcpy(text, d + 8, length);
        text[length] = '\0';
        Log(text);
        break;
    }
    case ID_LGNET_NETOBJ_MESH:
        // The full 44 bytes are needed before the number at offset 40 is read.
        if (n < NetMeshMessageSize) break;
        {
            char line[1024];
            std::snprintf(line, sizeof line, "ID_LGNET_NETOBJ_MESH: PlayerID:%s / Index: %d, NumSet: %d",
                          packet.playerId.ToString(true).c_str(), int{packet.playerIndex}, GetI32(d + 40));
            Log(line);
        }
        // The sender is taken from the id inside the message at offset 4, not from
        // packet.playerId.
        ApplyNetObjMesh(d, n, GetU32(d + 4));
        break;
    case NetMsgState:
        // Only the header is checked here; each applier checks its own full size.
        if (n >= 8) ApplyNetObjState(d, n, GetU32(d + 4));
        break;
    case NetMsgFullState:
        if (n >= 8) ApplyNetObjFullState(d, n, GetU32(d + 4));
        break;
    default: {
        char line[1024];
        // Any other id is only logged.
        std::snprintf(line, sizeof line, "Message From Server : %d", int{d[0]});
        Log(line);
        break;
    }
    }
}

// Drains every queued packet, then applies the stored states once for the call.
void ProcessNetworkPackets() {
    if (NetClient == nullptr) return;
    while (NetPacket* packet = NetClient->Receive()) {
        HandleNetworkPacket(*packet);
        // A handler may not end the session, but the interface is re-read to be safe.
        if (NetClient == nullptr) {
            delete[] packet->data;
            delete packet;
            return;
        }
        NetClient->DeallocatePacket(packet);
    }
    // However the link went (the host ended it, it was lost, the attempt failed, this side ended
    // it), nobody is left in the session: what the host's departures did not take goes now.
    if (!NetClient->IsConnected()) FreeRemotePlayers();
    // After a disconnect the table is empty, so this does nothing.
    ApplyRemoteStates();
}

// ---------------------------------------------------------------------------------------------
// Participant table

void GrowRemotePlayers() {
    // Grows in steps of ten, for example capacity 10 with count 10 becomes 20. The () zero-fills,
    // so the new slots are null.
    const uint32_t capacity = RemotePlayerCapacity + 10;
    auto** grown = new RemotePlayerRecord*[capacity]();
    if (RemotePlayers != nullptr) std::copy(RemotePlayers, RemotePlayers + RemotePlayerCount, grown);
    delete[] RemotePlayers;
    RemotePlayers = grown;
    RemotePlayerCapacity = capacity;
}

namespace {

// Set once a full table turned an announcement away; the line about it is written once a session.
bool TableFullLogged = false;

// Removes the record at index and the character it drives.
void RemoveRecordAndCharacter(uint32_t index) {
    // Only entity characters are released here; any other kind is just unlinked by
    // RemoveRemotePlayerAt.
    RemotePlayerRecord* record = RemotePlayers[index];
    if (record != nullptr && record->object != nullptr && record->object->kind == ObjectKindEntity) {
        // Releasing the character clears record->object through its back link.
        RemoveEntity(static_cast<NztEntity*>(record->object));
        // Cleared here as well, so RemoveRemotePlayerAt does not write through a released
        // character.
        record->object = nullptr;
    }
    RemoveRemotePlayerAt(index);
}

// Room in a full table for one more announcement of id: the earliest record that no state can
// reach any more goes, one that a later record of its id hides or the one the new record will
// hide. False when every record is a participant of its own.
bool MakeRoomFor(uint32_t id) {
    // With ids [5, 7, 5, 9] and 9 announced, index 0 goes because a later 5 hides it. With [5, 7,
    // 9], the 9 at index 2 goes because the new record would hide it.
    for (uint32_t i = 0; i < RemotePlayerCount; ++i) {
        const uint32_t its = RemotePlayers[i]->id;
        bool hidden = its == id;
        for (uint32_t j = i + 1; !hidden && j < RemotePlayerCount; ++j) hidden = RemotePlayers[j]->id == its;
        if (hidden) {
            RemoveRecordAndCharacter(i);
            return true;
        }
    }
    return false;
}

}  // namespace

RemotePlayerRecord* AddRemotePlayer(uint32_t id) {
    // The table holds no more participants than a session has; a host that announces more (or
    // announces the same ones over and over) does not grow it.
    if (RemotePlayerCount >= NetMostOtherParticipants && !MakeRoomFor(id)) {
        // The line is written once until FreeRemotePlayers clears the flag; each refused
        // announcement still returns null.
        if (!TableFullLogged)
            std::fprintf(stderr, "net: the host announced more than the %u other participants a session holds; "
                                 "participant %u and any further ones are left out\n",
                         NetMostOtherParticipants, id);
        TableFullLogged = true;
        return nullptr;
    }
    // Duplicate ids are appended too; FindRemotePlayer returns the newest one.
    if (RemotePlayerCount >= RemotePlayerCapacity) GrowRemotePlayers();
    auto* record = new RemotePlayerRecord;
    record->id = id;
    RemotePlayers[RemotePlayerCount++] = record;
    return record;
}

RemotePlayerRecord* FindRemotePlayer(uint32_t id) {
    // Null slots are skipped; the first match from the end is the latest record for the id.
    for (uint32_t i = RemotePlayerCount; i-- > 0;)
        if (RemotePlayers[i] != nullptr && RemotePlayers[i]->id == id) return RemotePlayers[i];
    return nullptr;
}

void RemoveRemotePlayerAt(uint32_t index) {
    // Out-of-range indexes are ignored.
    if (index >= RemotePlayerCount) return;
    RemotePlayerRecord* record = RemotePlayers[index];
    // The character must not keep pointing at the freed record.
    if (record != nullptr && record->object != nullptr) record->object->networkRecord = nullptr;
    delete record;
    // Shifting keeps arrival order, which the later-wins lookup relies on.
    std::copy(RemotePlayers + index + 1, RemotePlayers + RemotePlayerCount, RemotePlayers + index);
    RemotePlayers[--RemotePlayerCount] = nullptr;
}

void RemoveRemotePlayer(uint32_t id) {
    // Only the latest record of the id goes; earlier ones with the same id stay.
    for (uint32_t i = RemotePlayerCount; i-- > 0;) {
        if (RemotePlayers[i] == nullptr || RemotePlayers[i]->id != id) continue;
        RemoveRecordAndCharacter(i);
        return;
    }
}

void FreeRemotePlayers() {
    while (RemotePlayerCount > 0) RemoveRecordAndCharacter(RemotePlayerCount - 1);
    delete[] RemotePlayers;
    RemotePlayers = nullptr;
    RemotePlayerCapacity = 0;
    // Lets the next session log a full table again.
    TableFullLogged = false;
}

// ---------------------------------------------------------------------------------------------
// Appliers

void ApplyNetObjMesh(const uint8_t* data, uint32_t length, uint32_t senderId) {
    // The sender must already have a record, from a connection event, or the message is ignored.
    if (data == nullptr || length < NetMeshMessageSize) return;
    RemotePlayerRecord* record = FindRemotePlayer(senderId);
    if (record == nullptr) return;
    char name[NetModelNameLength];
    std::memcpy(name, data + 8, NetModelNameLength);
    // The sender's field may lack a terminator, so one is forced at the end.
    name[NetModelNameLength - 1] = '\0';
    const uint32_t numSet = GetU32(data + 40);
    NztBaseObject* old = record->object;
    // The same mesh name, compared without regard to case, and the same number mean the character
    // stays as it is.
    if (old != nullptr && old->mesh != nullptr && strcasecmp(old->mesh->Name, name) == 0 &&
        old->mesh->Number == numSet)
        return;
    if (old != nullptr && old->kind == ObjectKindEntity) {
        // A negative index means the entity is not in the world list, so there is nothing to
        // remove.
        const int32_t index = IndexOfEntity(static_cast<NztEntity*>(old));
        if (index >= 0) RemoveEntityAt(static_cast<uint32_t>(index), true);
        record->object = nullptr;
    }
    // An empty name leaves the participant with no character.
    if (name[0] == '\0') return;
    // An already loaded entity of this name and number supplies the type index; otherwise it is
    // looked up from the name and number.
    const NztEntity* loaded = FindEntityType(name, numSet);
    const uint32_t typeIndex =
        loaded != nullptr && loaded->mesh != nullptr ? loaded->mesh->TypeIndex : GetObjectTypeIndex(name, numSet);
    NztEntity* entity = LoadEntityType(typeIndex, name, numSet);
    if (entity == nullptr) return;
    record->object = entity;
    // Linked at once, so that a release before the next frame clears the record.
    ReleaseNetworkRecord = DetachNetworkRecord;
    entity->networkRecord = record;
    // Makes the next ApplyRemoteStates relink the record to the character.
    record->objectChanged = 1;
    if (TraceNetwork()) std::fprintf(stderr, "net: participant %u shows as %s %u\n", senderId, name, numSet);
}

namespace {

// The fields both state messages share: the character's animation at offset 8 and the placement
// at placementAt. Null when the sender is not in the table.
RemotePlayerRecord* ReadStateCommon(const uint8_t* data, uint32_t senderId, uint32_t placementAt) {
    // Both change flags are raised: animationChanged restarts the character's anims, and
    // stateChanged restarts the parent's anims when the character is attached.
    RemotePlayerRecord* record = FindRemotePlayer(senderId);
    if (record == nullptr) return nullptr;
    record->animation = GetI32(data + 8);
    record->layerAnimation = GetI32(data + 12);
    record->layerBoneGroup = GetI32(data + 16);
    for (uint32_t i = 0; i < 3; ++i) record->position[i] = GetF32(data + placementAt + 4 * i);
    for (uint32_t i = 0; i < 4; ++i) record->orientation[i] = GetF32(data + placementAt + 12 + 4 * i);
    record->animationChanged = 1;
    record->stateChanged = 1;
    return record;
}

// Only a different id raises parentChanged, so repeated states do not re-attach each frame.
void StoreParentId(RemotePlayerRecord* record, int32_t parentId) {
    if (parentId == record->parentId) return;
    record->parentId = parentId;
    record->parentChanged = 1;
}

}  // namespace

void ApplyNetObjState(const uint8_t* data, uint32_t length, uint32_t senderId) {
    if (data == nullptr || length < NetStateMessageSize) return;
    // The plain form puts the placement at offset 20.
    RemotePlayerRecord* record = ReadStateCommon(data, senderId, 20);
    if (record == nullptr) return;
    // A plain state means not attached, so an attached character is detached on the next apply.
    StoreParentId(record, -1);
    record->parentAnimation = 0;
    record->parentLayerAnimation = 0;
    record->parentLayerBoneGroup = 0;
    record->attachPoint = 0;
}

void ApplyNetObjFullState(const uint8_t* data, uint32_t length, uint32_t senderId) {
    if (data == nullptr || length < NetFullStateMessageSize) return;
    // The full form puts the placement at offset 40.
    RemotePlayerRecord* record = ReadStateCommon(data, senderId, 40);
    if (record == nullptr) return;
    StoreParentId(record, GetI32(data + 20));
    record->parentAnimation = GetI32(data + 24);
    record->parentLayerAnimation = GetI32(data + 28);
    record->parentLayerBoneGroup = GetI32(data + 32);
    record->attachPoint = GetI32(data + 36);
}

namespace {

// What a new character and a new state mean for the character itself.
void ApplyCharacterState(RemotePlayerRecord* record) {
    // Assumes record->object is non-null; ApplyRemoteStates skips records without one.
    NztBaseObject* character = record->object;
    if (record->objectChanged != 0) {
        record->objectChanged = 0;
        ReleaseNetworkRecord = DetachNetworkRecord;
        character->networkRecord = record;
    }
    if (record->animationChanged != 0) {
        record->animationChanged = 0;
        // The character's own slots are restarted from the latest received indexes.
        StartAnimFromState(character, record->animation, record->layerAnimation, record->layerBoneGroup);
    }
}

}  // namespace

void ApplyRemoteState(RemotePlayerRecord* record) {
    ApplyCharacterState(record);
    // Unattached, so the character itself takes the placement.
    MoveTowards(record->object, record);
}

// The parent carries the character: it takes the placement and its own animation.
void ApplyRemoteAttachedState(RemotePlayerRecord* record) {
    // The character's own anims still come from the record; only the placement and the parent's
    // anims go to the parent.
    ApplyCharacterState(record);
    NztBaseObject* parent = record->parent;
    // Plain states raise this flag too, but it is consumed only on this path.
    if (record->stateChanged != 0) {
        record->stateChanged = 0;
        StartAnimFromState(parent, record->parentAnimation, record->parentLayerAnimation,
                           record->parentLayerBoneGroup);
    }
    // Moving the parent carries the attached character along.
    MoveTowards(parent, record);
}

// Walks the records from the end, applying attachment changes first and then animation and
// movement.
void ApplyRemoteStates() {
    for (uint32_t i = RemotePlayerCount; i-- > 0;) {
        RemotePlayerRecord* record = RemotePlayers[i];
        // Records whose character was released or never arrived are skipped.
        if (record == nullptr || record->object == nullptr) continue;
        NztBaseObject* character = record->object;
        if (record->parentChanged != 0) {
            record->parentChanged = 0;
            if (record->parentId == -1) {
                character->Detach();
            } else if (NztEntity* parent = FindEntityById(record->parentId)) {
                character->AttachTo(parent, record->attachPoint, ObjectKindEntity);
            }
        }
        // Uses the character's actual parent, which decides which of the two appliers runs.
        record->parent = character->parent;
        if (record->parent != nullptr) {
            ApplyRemoteAttachedState(record);
        } else {
            ApplyRemoteState(record);
        }
    }
}
