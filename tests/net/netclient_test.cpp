/*
 * Checks the game's network client: packets fill the remote-player table, received states move and
 * attach remote characters, outgoing state, model and text messages are built in fixed send
 * buffers, and real links run against a relay host, a hand-made ENet host and bare client
 * interfaces. Helpers lay messages out little-endian at fixed offsets and pass them straight to
 * HandleNetworkPacket. Loopback tests drive relay and client from one thread, servicing the relay
 * and then the client's packets until a condition holds or time runs out. Each fixture clears
 * every global table before and after each test and loads sample models from a fresh temporary
 * folder.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "character/entity.h"
#include "core/paths.h"
#include "datakit/mesh.h"
#include "game/consolecmds.h"
#include "game/frame.h"
#include "model/anim.h"
#include "model/animlib.h"
#include "model/mesh.h"
#include "net/netclient.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "platform/timer.h"
#include "ui/console.h"
#include "ui/wnd.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v least significant byte first, byte i taking bits 8i to 8i+7: 0x01020304 written at 0
// gives 04 03 02 01. The caller keeps at + 4 within the vector, since operator[] does not check
// bounds.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Moves the float's raw bit pattern through memcpy rather than converting its value: 1.0f has the
// bits 0x3F800000 and lands as 00 00 80 3F.
void PutF32(Bytes& b, size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(b, at, bits);
}
// Reads back what PutU32 wrote, least significant byte first, so the bytes 04 03 02 01 give
// 0x01020304.
uint32_t GetU32(const uint8_t* p) { return uint32_t{p[0]} | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
// The inverse of PutF32: four bytes become bits and the bits become a float, with no arithmetic
// conversion in between.
float GetF32(const uint8_t* p) {
    const uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Builds a zeroed message of the given size with the id in byte 0 and, when there is room, the
// sender in bytes 4 to 7; bytes 1 to 3 stay zero, and a size under 8 carries no sender at all.
Bytes Message(uint8_t id, uint32_t size, uint32_t sender) {
    Bytes b(size, 0);
    b[0] = id;
    if (size >= 8) PutU32(b, 4, sender);
    return b;
}
// Lays out a state as the tests below read it: animation index at 8, position x, y and z at 20, 24
// and 28, and 1.0f at 32. The layer 3 animation at 12 and its bone group at 16 stay zero, which
// the layer test shows leaves the receiver's layer 3 as it was.
Bytes State(uint32_t sender, float x, float y, float z, int32_t anim = 0) {
    Bytes b = Message(NetMsgState, NetStateMessageSize, sender);
    PutU32(b, 8, static_cast<uint32_t>(anim));
    PutF32(b, 20, x);
    PutF32(b, 24, y);
    PutF32(b, 28, z);
    PutF32(b, 32, 1.0f);
    return b;
}
// Puts the parent's id at 20 and the attach point at 36; the 1.0f at 52 is the w of the carrier's
// rotation, making it the identity quaternion. The other fields stay zero: own animation at 8,
// layer 3 animation and bone group at 12 and 16, the carrier's animations and bone group at 24 to
// 32 and its position at 40 to 48.
Bytes FullState(uint32_t sender, int32_t parentId, int32_t point) {
    Bytes b = Message(NetMsgFullState, NetFullStateMessageSize, sender);
    PutU32(b, 20, static_cast<uint32_t>(parentId));
    PutU32(b, 36, static_cast<uint32_t>(point));
    PutF32(b, 52, 1.0f);
    return b;
}
// Copies at most NetModelNameLength bytes of the name to offset 8 with no terminator, so the zero
// fill supplies one only for shorter names; a name of exactly that length leaves the field
// unterminated, which the packet table builds on purpose. The set number goes to offset 40.
Bytes Model(uint32_t sender, const char* name, uint32_t set) {
    Bytes b = Message(ID_LGNET_NETOBJ_MESH, NetMeshMessageSize, sender);
    std::memcpy(b.data() + 8, name, std::min<size_t>(std::strlen(name), NetModelNameLength));
    PutU32(b, 40, set);
    return b;
}

// Hands the bytes to HandleNetworkPacket as if they came from the player whose address is about,
// with no link involved. The vector is a by-value parameter that lives until the call returns, so
// the data pointer stays valid while the handler runs; an empty vector passes a null pointer with
// length 0.
void Deliver(Bytes bytes, uint32_t about = 0) {
    NetPacket packet;
    packet.playerId.binaryAddress = about;
    packet.length = static_cast<uint32_t>(bytes.size());
    packet.data = bytes.empty() ? nullptr : bytes.data();
    HandleNetworkPacket(packet);
}

// Sample characters in a data folder of the test's own; every table empty before and after.
class RemotePlayers : public ::testing::Test {
protected:
    // Clear runs here as well as in TearDown, so each test starts from empty tables whatever ran
    // before it. mkdtemp rewrites the trailing XXXXXX of the pattern in place, and the folder gets
    // a trailing slash because file names are appended to it. A frame time of 0.02 s, 50 frames a
    // second, is the default the interpolation cases start from.
    void SetUp() override {
        Clear();
        std::string pattern = ::testing::TempDir() + "qv_net_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        for (const auto& [name, bytes] : datakit::SampleModelFiles())
            ASSERT_TRUE(datakit::WriteModelFile(folder + name, bytes));
        ASSERT_TRUE(SetDataFolder(folder.c_str()));
        FrameTiming.frameTime = 0.02f;
    }
    // Tables are cleared before the folder goes; the error_code overload of remove_all reports
    // failure instead of throwing, so a folder that cannot be removed does not fail the test.
    void TearDown() override {
        Clear();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Resets the network globals and the player pointer first, then removes the entities before
    // the mesh data and animations they point at are deleted, and frees the type tables and object
    // lists last.
    static void Clear() {
        InitNetworkGlobals();
        PlayerEntity = nullptr;
        RemoveAllEntities();
        DeleteAllMeshData();
        DeleteAllAnims();
        FreeTypeTables();
        FreeObjectLists();
        ClearObjectLists();
    }
    // Path of this test's temporary data folder, ending in a slash.
    std::string folder;
};
// The same on the loopback network.
class NetSession : public RemotePlayers {};

// ---------------------------------------------------------------------------------------------
// Packets

TEST_F(RemotePlayers, PacketTable) {
    // The carrier is an ordinary entity with id 42 and three attach points, the target of the
    // full-state step; it is no remote character, so the departure at the end must leave it in
    // place.
    NztEntity* carrier = CreateEntity(nullptr);
    carrier->id = 42;
    carrier->attachPoints.resize(3);
    // Starts from a valid model message and overwrites the whole name field with 'A', so no zero
    // byte lies in it; the matching step expects the stored name cut short with a zero at index
    // 31.
    Bytes unterminatedName = Model(7, "", 1);
    std::memset(unterminatedName.data() + 8, 'A', NetModelNameLength);
    // A 20-byte text message whose 12 text bytes are all 'x' and run to the packet's end with no
    // terminator.
    Bytes unterminatedText = Message(NetMsgText, 20, 7);
    std::memset(unterminatedText.data() + 8, 'x', 12);
    // Each cut message is one byte shorter than its kind's full size; the checks after them expect
    // the record unchanged, so a short packet of a known kind is expected to be dropped rather
    // than partly read.
    Bytes stateCut = State(7, 5, 5, 5);
    stateCut.pop_back();
    Bytes fullCut = FullState(7, 42, 1);
    fullCut.pop_back();
    Bytes modelCut = Model(7, "HERO", 1);
    modelCut.pop_back();

    // One delivery in the table: a label for failure traces, the bytes, the address the packet
    // claims to come from, and a check run right after. The steps share one table in order, so
    // each check sees everything the steps above it did.
    struct Step {
        const char* what;
        Bytes bytes;
        uint32_t about;
        std::function<void()> check;
    };
    // Looks up sender 7 at the moment a check runs; only steps after the announcement call it,
    // since before that no record for 7 exists to dereference.
    auto record = [] { return FindRemotePlayer(7); };
    // Before the announcement every message is expected to change nothing, a state for 7 included;
    // the announcement, whose about equals its sender, makes the one record. The departure of 8,
    // never announced, leaves the count at one, and the departure of 7 ends it. Steps with an
    // empty check pass when the handler simply returns.
    const std::vector<Step> steps = {
        {"empty packet", {}, 0, [] { EXPECT_EQ(RemotePlayerCount, 0u); }},
        {"state before the announcement", State(7, 1, 1, 1), 0, [] { EXPECT_EQ(RemotePlayerCount, 0u); }},
        {"one-byte state", {NetMsgState}, 0, [] {}},
        {"one-byte full state", {NetMsgFullState}, 0, [] {}},
        {"one-byte model", {ID_LGNET_NETOBJ_MESH}, 0, [] {}},
        {"one-byte text", {NetMsgText}, 0, [] {}},
        {"unknown id", {200, 1, 2}, 0, [] { EXPECT_EQ(RemotePlayerCount, 0u); }},
        {"announcement", Message(NetIdRemoteNewConnection, 12, 7), 7, [] { ASSERT_EQ(RemotePlayerCount, 1u); }},
        {"state cut short", stateCut, 0, [&] { EXPECT_EQ(record()->animationChanged, 0); }},
        {"full state cut short", fullCut, 0, [&] { EXPECT_EQ(record()->parentId, -1); }},
        {"model cut short", modelCut, 0, [&] { EXPECT_EQ(record()->object, nullptr); }},
        {"text without terminator", unterminatedText, 0, [] {}},
        {"model name without terminator", unterminatedName, 0, [&] { EXPECT_EQ(record()->object->mesh->Name[31], 0); }},
        {"model", Model(7, "HERO", 1), 0, [&] {
             // The valid model replaces the character the unterminated name made, and the stored
             // name reads back exactly as sent.
             ASSERT_NE(record()->object, nullptr);
             EXPECT_STREQ(record()->object->mesh->Name, "HERO");
         }},
        {"state", State(7, 3, 4, 5, 2), 0, [&] {
             // A full-size state sets position and animation and raises animationChanged, which
             // the cut state before left at 0; y reads 4 because y sits at offset 24.
             EXPECT_EQ(record()->position[1], 4.0f);
             EXPECT_EQ(record()->animation, 2);
             EXPECT_EQ(record()->animationChanged, 1);
         }},
        {"full state", FullState(7, 42, 1), 0, [&] {
             // The full state names the carrier's id 42 and point 1 and raises parentChanged,
             // where the cut one left parentId at -1.
             EXPECT_EQ(record()->parentId, 42);
             EXPECT_EQ(record()->attachPoint, 1);
             EXPECT_EQ(record()->parentChanged, 1);
         }},
        {"state for another id", State(8, 9, 9, 9), 0, [&] { EXPECT_EQ(record()->position[0], 0.0f); }},
        {"departure of another id", Message(NetIdDisconnection, 12, 8), 8, [] { EXPECT_EQ(RemotePlayerCount, 1u); }},
        {"departure", Message(NetIdConnectionLost, 12, 7), 7, [] { EXPECT_EQ(RemotePlayerCount, 0u); }},
    };
    ::testing::internal::CaptureStderr();
    // Stderr is captured for the whole table and discarded, keeping any warnings about malformed
    // packets out of the output; SCOPED_TRACE names the step in any failure inside its check.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Deliver(step.bytes, step.about);
        step.check();
    }
    ::testing::internal::GetCapturedStderr();
    // The departed participant's characters went with it; the carrier stays.
    ASSERT_EQ(EntityCount, 1u);
    // Only the carrier is left: the character the model steps made went with its record on
    // departure, leaving the carrier at index 0.
    EXPECT_EQ(EntityList[0], carrier);
}

// An existing-connection announcement followed by a new-connection one for the same id 7 gives two
// records, not one; the state then updates only the later record at index 1, leaving
// animationChanged at 0 in the first.
TEST_F(RemotePlayers, LaterAnnouncementOfAnIdTakesTheStates) {
    Deliver(Message(NetIdRemoteExistingConnection, 12, 7), 7);
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    ASSERT_EQ(RemotePlayerCount, 2u);
    Deliver(State(7, 1, 2, 3));
    EXPECT_EQ(::RemotePlayers[0]->animationChanged, 0);
    EXPECT_EQ(::RemotePlayers[1]->animationChanged, 1);
}

// Model names compare without regard to case: "hero" after "HERO" keeps the very same object and
// one entity, while "NZT" makes a new character in place of the old, still one entity in all.
TEST_F(RemotePlayers, SameModelKeepsTheCharacterAnotherReplacesIt) {
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    Deliver(Model(7, "HERO", 1));
    NztBaseObject* first = FindRemotePlayer(7)->object;
    ASSERT_NE(first, nullptr);
    Deliver(Model(7, "hero", 1));
    EXPECT_EQ(FindRemotePlayer(7)->object, first);
    EXPECT_EQ(EntityCount, 1u);
    Deliver(Model(7, "NZT", 1));
    ASSERT_NE(FindRemotePlayer(7)->object, nullptr);
    EXPECT_STREQ(FindRemotePlayer(7)->object->mesh->Name, "NZT");
    EXPECT_EQ(EntityCount, 1u);
}

// RemoveAllEntities, called from outside the network code, frees the character; the record's
// object pointer must become null, and a later state plus ApplyRemoteStates must leave the freed
// character alone. The last two calls pass when they return.
TEST_F(RemotePlayers, ReleasedCharacterLeavesNoDanglingRecord) {
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    Deliver(Model(7, "HERO", 1));
    RemoveAllEntities();
    EXPECT_EQ(FindRemotePlayer(7)->object, nullptr);
    Deliver(State(7, 1, 2, 3));
    ApplyRemoteStates();
}

// ---------------------------------------------------------------------------------------------
// Remote characters

TEST_F(RemotePlayers, RemoteCharacterClosesTheGapOrJumps) {
    // Each case puts the character at the origin, sets a frame time and sends a target x. The
    // expected values fit a step of frameTime × 10 of the gap, capped at the whole gap, and a jump
    // once the gap reaches 1000: 0.02 × 10 = 0.2, so 100 gives 20 and 999 gives 199.8; 0.1 and 0.5
    // both cap at 1 and reach 100; 1000 lands at once.
    struct Case {
        float frameTime;
        float target;
        float expected;
    };
    const Case cases[] = {
        {0.02f, 100.0f, 20.0f},   // 20 % a frame at 50 frames per second
        {0.1f, 100.0f, 100.0f},   // at 10 frames per second the whole gap
        {0.5f, 100.0f, 100.0f},
        {0.02f, 999.0f, 199.8f},  // just inside the jump distance
        {0.02f, 1000.0f, 1000.0f},
    };
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    Deliver(Model(7, "HERO", 1));
    NztBaseObject* character = FindRemotePlayer(7)->object;
    ASSERT_NE(character, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const float origin[3] = {0, 0, 0};
        // Resetting the position every round makes each case start from a gap equal to its target,
        // independent of the case before.
        character->SetPosition(origin);
        FrameTiming.frameTime = c.frameTime;
        Deliver(State(7, c.target, 0, 0));
        ApplyRemoteStates();
        EXPECT_NEAR(character->Position[0], c.expected, 1e-3f);
    }
    // The character keeps a pointer back to its record, and after all the moves it still points at
    // the record the table holds for 7.
    EXPECT_EQ(character->networkRecord, FindRemotePlayer(7));
}

// A first full state attaches the character to carrier 42 at point 2 and sets the record's parent;
// a second identical one leaves the attachment as it is. A plain state after that detaches the
// character and empties point 2 on the carrier.
TEST_F(RemotePlayers, StateAfterFullStatesDetaches) {
    NztEntity* carrier = CreateEntity(nullptr);
    carrier->id = 42;
    carrier->attachPoints.resize(3);
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    Deliver(Model(7, "HERO", 1));
    NztBaseObject* character = FindRemotePlayer(7)->object;
    ASSERT_NE(character, nullptr);
    Deliver(FullState(7, 42, 2));
    ApplyRemoteStates();
    EXPECT_EQ(character->parent, carrier);
    EXPECT_EQ(FindRemotePlayer(7)->parent, carrier);
    Deliver(FullState(7, 42, 2));
    ApplyRemoteStates();
    EXPECT_EQ(character->parent, carrier);
    Deliver(State(7, 0, 0, 0));
    ApplyRemoteStates();
    EXPECT_EQ(character->parent, nullptr);
    EXPECT_EQ(carrier->attachPoints[2].Target, nullptr);
}

// The character itself gets id 5, so the full state naming parent 5 would attach it to itself; the
// test expects it to stay without a parent.
TEST_F(RemotePlayers, AttachingToItselfIsRefused) {
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    Deliver(Model(7, "HERO", 1));
    NztBaseObject* character = FindRemotePlayer(7)->object;
    ASSERT_NE(character, nullptr);
    character->id = 5;
    Deliver(FullState(7, 5, 0));
    ApplyRemoteStates();
    EXPECT_EQ(character->parent, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Sending (an interface that never connected takes the sends and drops them)

TEST_F(RemotePlayers, UnchangedStateIsNotSentAgain) {
    // The message is still built into Network.stateMessage, which is all this test reads. Hero1001
    // comes from the sample models and must have more than three layers because layer 3's bone
    // group is one of the sent fields.
    NetClient = new NetClientInterface;
    NztEntity* player = GetEntityType("Hero1001");
    ASSERT_NE(player, nullptr);
    ASSERT_GT(player->layers.size(), 3u);
    PlayerEntity = player;
    const float at[3] = {1, 2, 3};
    player->SetPosition(at);
    // mark writes 0xEE into byte 20, the first byte of x; any send rebuilds the buffer, and x =
    // 1.0f has 00 in that byte, so resent tells whether a send happened since the last mark.
    uint8_t* sent = Network.stateMessage;
    auto mark = [&] { sent[20] = 0xEE; };
    auto resent = [&] { return sent[20] != 0xEE; };

    // A forced send goes out whatever changed; y lands at 24 as 2.0f.
    SendObjectStates(1);
    EXPECT_EQ(GetF32(sent + 24), 2.0f);
    mark();
    // An unforced send goes out only on a change that counts: standing still does not count, nor
    // does a new bone group alone, while moving z from 3 to 4 does.
    SendObjectStates(0);
    EXPECT_FALSE(resent()) << "standing still";
    player->layers[3].BoneIndex += 3;
    SendObjectStates(0);
    EXPECT_FALSE(resent()) << "bone group alone";
    SendObjectStates(1);
    EXPECT_TRUE(resent()) << "forced";
    // The forced send in between carried layer 3's new bone group at offset 16.
    EXPECT_EQ(static_cast<int32_t>(GetU32(sent + 16)), player->layers[3].BoneIndex);
    mark();
    const float moved[3] = {1, 2, 4};
    player->SetPosition(moved);
    SendObjectStates(0);
    EXPECT_TRUE(resent()) << "moved";
}

// An entity made with no type has no layers, so all three animation fields at 8, 12 and 16 go out
// as -1, every bit set, rather than as an index.
TEST_F(RemotePlayers, PlayerWithoutLayersSendsMinusOne) {
    NetClient = new NetClientInterface;
    PlayerEntity = CreateEntity(nullptr);
    SendObjectStates(1);
    for (int at : {8, 12, 16}) EXPECT_EQ(GetU32(Network.stateMessage + at), 0xFFFFFFFFu) << at;
}

// The player's mesh lives on the stack with 40 'M' bytes and no zero among them; the sent name
// field keeps 31 characters and a terminator, and a 2000-character text keeps 1023 and a
// terminator. The mesh pointer is reset right after the send so no entity holds the stack address
// when the fixture clears.
TEST_F(RemotePlayers, LongNamesAndTextsKeepTheirTerminator) {
    NetClient = new NetClientInterface;
    NztEntity* player = CreateEntity(nullptr);
    PlayerEntity = player;
    NztMesh mesh;
    std::memset(mesh.Name, 'M', 40);
    player->mesh = &mesh;
    SendNetObjMesh();
    player->mesh = nullptr;
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(Network.meshMessage + 8), 32), 31u);
    const std::string text(2000, 't');
    SendNetworkText(text.c_str());
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(Network.textMessage + 8), 1024), 1023u);
}

TEST_F(RemotePlayers, NothingIsSentWithoutAPlayerOrAConnection) {
    // Every send buffer is marked past its id; a send that builds its message overwrites the mark.
    auto mark = [] {
        // Each buffer is filled with 0xAB from byte 1 to its end, leaving the id byte alone.
        for (auto [buffer, size] : {std::pair{Network.stateMessage, NetStateMessageSize},
                                    std::pair{Network.fullStateMessage, NetFullStateMessageSize},
                                    std::pair{Network.meshMessage, NetMeshMessageSize},
                                    std::pair{Network.textMessage, NetTextMessageSize}})
            std::memset(buffer + 1, 0xAB, size - 1);
    };
    // All bytes past the id must still hold 0xAB; a single byte rewritten by a send, even to zero,
    // makes this false.
    auto untouched = [](const uint8_t* buffer, uint32_t size) {
        return std::all_of(buffer + 1, buffer + size, [](uint8_t b) { return b == 0xAB; });
    };
    // Calls every send once, forced wherever a send takes a flag, so an unchanged state cannot be
    // the reason a buffer is left alone.
    auto sendAll = [] {
        SendPlayerState(1);
        SendObjectStates(1);
        SendObjectStatesFull(1);
        SendNetObjMesh();
        SendNetworkText("hello");
    };
    // The player hangs on point 1 of a carrier for all the cases; Detach at the end frees the
    // point before the fixture clears both entities.
    NztEntity* player = GetEntityType("Hero1001");
    ASSERT_NE(player, nullptr);
    NztEntity* carrier = CreateEntity(nullptr);
    carrier->attachPoints.resize(2);
    player->AttachTo(carrier, 1, ObjectKindEntity);
    ASSERT_EQ(player->parent, carrier);

    struct Case {
        const char* what;
        NztEntity* player;
        bool connection;
        bool sends;
    };
    // Order matters: the interface, once created, stays for the later cases, so the case without a
    // connection comes first, before this test has made one. Text depends on the connection alone
    // and is written even with no player.
    const Case cases[] = {
        {"a player without a connection", player, false, false},
        {"a connection without a player", nullptr, true, false},
        {"both (the marks can be overwritten)", player, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerEntity = c.player;
        if (c.connection && NetClient == nullptr) NetClient = new NetClientInterface;
        mark();
        sendAll();
        EXPECT_EQ(untouched(Network.stateMessage, NetStateMessageSize), !c.sends);
        EXPECT_EQ(untouched(Network.fullStateMessage, NetFullStateMessageSize), !c.sends);
        EXPECT_EQ(untouched(Network.meshMessage, NetMeshMessageSize), !c.sends);
        // Text needs the connection alone.
        EXPECT_EQ(untouched(Network.textMessage, NetTextMessageSize), !c.connection);
    }
    // Detaching leaves the carrier's point free before Clear removes both entities.
    player->Detach();
}

// ---------------------------------------------------------------------------------------------
// Sessions on loopback

// Services the relay and the game's client until done() or the limit has passed.
bool PumpUntil(NetRelayHost& relay, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    // One thread does all the work: each round services the relay once, lets the game's client
    // handle what arrived, then asks done, so the check sees the latest packets. Returns false
    // once the limit passes, which callers turn into an assertion failure.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        relay.Service(1);
        ProcessNetworkPackets();
        if (done()) return true;
    }
    return false;
}

TEST_F(NetSession, TwoClientsSeeEachOthersStates) {
    // The relay is started on port 0 and its actual port read back; NetServerPort makes the bare
    // address given to StartNetworkSession connect there.
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    NztEntity* player = GetEntityType("Hero1001");
    ASSERT_NE(player, nullptr);
    PlayerEntity = player;
    const float at[3] = {1, 2, 3};
    // The position is set before the session starts, so the state the game sends on the other's
    // arrival carries x 1 and z 3.
    player->SetPosition(at);
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    // A nonzero own id shows the relay has accepted the game's client.
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));

    // The other participant speaks the wire format directly.
    NetClientInterface other;
    // This interface plays a second participant with no game code behind it; everything it sends
    // is built by the helpers above.
    ASSERT_TRUE(other.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    std::vector<Bytes> heard;
    // Copies each packet's bytes before handing the packet back, so nothing is read from a packet
    // after DeallocatePacket.
    auto listen = [&] {
        while (NetPacket* p = other.Receive()) {
            heard.emplace_back(p->data, p->data + p->length);
            other.DeallocatePacket(p);
        }
    };
    ASSERT_TRUE(PumpUntil(relay, [&] {
        listen();
        // Both sides must see the link: the other has its id from the relay and the game's table
        // holds its record.
        return other.GetPlayerID().binaryAddress != 0 && RemotePlayerCount == 1;
    }));
    const uint32_t otherId = other.GetPlayerID().binaryAddress;
    EXPECT_NE(otherId, Network.ownId);
    ASSERT_NE(FindRemotePlayer(otherId), nullptr);

    // The model and the state go out in the other's own name. A frame time of 0.1 s closes the
    // whole gap in one step, per the interpolation cases, so y can reach exactly 8 and the exact
    // comparison below can hold.
    Bytes model = Model(otherId, "HERO", 1);
    other.Send(model.data(), static_cast<uint32_t>(model.size()));
    Bytes state = State(otherId, 7, 8, 9);
    other.Send(state.data(), static_cast<uint32_t>(state.size()));
    FrameTiming.frameTime = 0.1f;
    ASSERT_TRUE(PumpUntil(relay, [&] {
        listen();
        const RemotePlayerRecord* r = FindRemotePlayer(otherId);
        return r != nullptr && r->object != nullptr && r->object->Position[1] == 8.0f;
    }));
    EXPECT_EQ(FindRemotePlayer(otherId)->object->networkRecord, FindRemotePlayer(otherId));

    // What the game sent on the arrival: its model and its state, with its own id.
    ASSERT_TRUE(PumpUntil(relay, [&] {
        listen();
        for (const Bytes& b : heard)
            if (b.size() == NetStateMessageSize && b[0] == NetMsgState) return true;
        return false;
    }));
    bool sawModel = false;
    // Every model or state heard must carry the game's own id as sender; the state's x and z are
    // the 1 and 3 set before the session.
    for (const Bytes& b : heard) {
        if (b.empty() || (b[0] != NetMsgState && b[0] != ID_LGNET_NETOBJ_MESH)) continue;
        EXPECT_EQ(GetU32(b.data() + 4), Network.ownId);
        if (b[0] == ID_LGNET_NETOBJ_MESH) {
            sawModel = true;
            EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 8), "HERO");
        } else {
            EXPECT_EQ(GetF32(b.data() + 20), 1.0f);
            EXPECT_EQ(GetF32(b.data() + 28), 3.0f);
        }
    }
    EXPECT_TRUE(sawModel);

    // The other leaves: its record and its character go.
    other.Disconnect(0, 0);
    ASSERT_TRUE(PumpUntil(relay, [] { return RemotePlayerCount == 0; }));
    EXPECT_EQ(EntityCount, 1u);
}

TEST_F(NetSession, ShutdownClearsEverything) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));
    // Participant 99 is put straight into the table so there is a record and a character to clear.
    Deliver(Message(NetIdRemoteNewConnection, 12, 99), 99);
    Deliver(Model(99, "HERO", 1));
    ASSERT_EQ(EntityCount, 1u);

    NetClient->Disconnect(0, 0);
    // Destroying the interface must null NetClient, empty both tables and forget the own id at
    // once; the relay must then see the game's client leave.
    DestroyNetClientInterface(NetClient);
    EXPECT_EQ(NetClient, nullptr);
    EXPECT_EQ(RemotePlayerCount, 0u);
    EXPECT_EQ(EntityCount, 0u);
    EXPECT_EQ(Network.ownId, 0u);
    ASSERT_TRUE(PumpUntil(relay, [&] { return relay.ClientCount() == 0; }));
}

TEST_F(NetSession, NewSessionReplacesTheCurrentOne) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    ASSERT_TRUE(PumpUntil(relay, [&] { return relay.ClientCount() == 1 && Network.ownId != 0; }));
    Deliver(Message(NetIdRemoteNewConnection, 12, 99), 99);
    // A second StartNetworkSession while the first is connected empties the table and forgets the
    // own id before it returns.
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    EXPECT_EQ(RemotePlayerCount, 0u);
    EXPECT_EQ(Network.ownId, 0u);
    // The first connection is closed: the host ends up with the new one alone.
    ASSERT_TRUE(PumpUntil(relay, [&] { return relay.ClientCount() == 1 && Network.ownId != 0; }));
    // Servicing the relay for another 200 ms gives it time to notice the first link closing; the
    // count must still be one, so the old connection is gone rather than kept beside the new one.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < settle) relay.Service(1);
    EXPECT_EQ(relay.ClientCount(), 1u);
}

TEST_F(NetSession, RefusedConnectionIsReportedAndKeepsPolling) {
    NetRelayHost probe;
    ASSERT_TRUE(probe.Start(0, true));
    NetServerPort = probe.Port();
    // The probe is started only to obtain a port, then stopped so nothing answers there;
    // StartNetworkSession still succeeds because it does not wait for an answer.
    probe.Stop();  // nothing listens there now
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    bool failed = false;
    // A silent host is given 7.5 s to answer (the first resend after 5 s).
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(15);
    // The loop reads NetClient directly rather than through ProcessNetworkPackets, so the test
    // sees the failure packet itself: a single byte holding NetIdConnectionFailed. The wait must
    // fall between 5 and 12 s, and the interface must still be there for the final
    // ProcessNetworkPackets.
    while (!failed && std::chrono::steady_clock::now() < end) {
        NetPacket* p = NetClient->Receive();
        if (p == nullptr) continue;
        failed = p->length == 1 && p->data[0] == NetIdConnectionFailed;
        NetClient->DeallocatePacket(p);
    }
    EXPECT_TRUE(failed);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 5.0);
    EXPECT_LT(waited, 12.0);
    EXPECT_NE(NetClient, nullptr);
    ProcessNetworkPackets();
}

TEST_F(NetSession, BadHostNameFails) {
    // A name under .invalid never resolves, so the session fails at once and no interface is left
    // behind.
    EXPECT_FALSE(StartNetworkSession("no such host.invalid"));
    EXPECT_EQ(NetClient, nullptr);
}

// The host's link ends: every participant it had announced leaves the table with it.
TEST_F(NetSession, ALostHostTakesEveryParticipantWithIt) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));
    // Two bare participants are announced to the game; stopping the relay then ends the game's
    // link without a word, and both records must go once the link is found lost.
    NetClientInterface a, b;
    ASSERT_TRUE(a.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    ASSERT_TRUE(b.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    auto drain = [&] {
        for (NetClientInterface* c : {&a, &b})
            while (NetPacket* p = c->Receive()) c->DeallocatePacket(p);
    };
    ASSERT_TRUE(PumpUntil(relay, [&] {
        drain();
        return RemotePlayerCount == 2;
    }));
    relay.Stop();
    ASSERT_TRUE(PumpUntil(relay, [] { return RemotePlayerCount == 0; }));
    EXPECT_NE(NetClient, nullptr);  // the interface stays and keeps polling
    EXPECT_FALSE(NetClient->IsConnected());
}

// A host that does not play fair, on ENet itself: it wraps whatever it is told to send in the
// relay's envelope, and takes one client.
class UnfairHost {
public:
    // Binds to loopback with port 0 so the system picks a free port, with room for two peers, one
    // channel and no bandwidth limits; Port reads the bound port back from the host, or gives 0
    // when creation failed.
    UnfairHost() {
        ENetAddress at{};
        enet_address_set_host_ip(&at, "127.0.0.1");
        host_ = enet_host_create(&at, 2, 1, 0, 0);
    }
    ~UnfairHost() { Vanish(); }
    uint16_t Port() const { return host_ != nullptr ? host_->address.port : 0; }
    bool HasClient() const { return peer_ != nullptr; }
    // Handles every waiting event, each wait lasting up to 1 ms: the latest connecting peer
    // becomes the client, a disconnect clears it only if it is that peer, and received packets are
    // destroyed unread.
    void Service() {
        ENetEvent event;
        while (host_ != nullptr && enet_host_service(host_, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) peer_ = event.peer;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) peer_ = nullptr;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
    // Prefixes the message with a zeroed envelope of NetEnvelopeSize bytes whose first four carry
    // about, and sends it reliably on channel 0; with no client the message is dropped. Reliable
    // packets on one channel arrive in order, which the test below relies on.
    void Send(uint32_t about, const Bytes& message) {
        if (peer_ == nullptr) return;
        Bytes packet(NetEnvelopeSize, 0);
        PutU32(packet, 0, about);
        packet.insert(packet.end(), message.begin(), message.end());
        enet_peer_send(peer_, 0, enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    // The host's own message about a participant (or, for the acceptance, about the client).
    void Tell(uint8_t id, uint32_t about) {
        Bytes m = Message(id, NetHostMessageSize, about);
        m[12] = 127;
        m[15] = 1;
        // The acceptance goes out with an envelope of 0, any other message with the participant's
        // id, which is also its sender field.
        Send(id == NetIdConnectionAccepted ? 0 : about, m);
    }
    // Ends the link with a disconnection that carries the reason.
    void EndLink(uint32_t reason) {
        // ENet delivers the reason as the disconnection's data, and the client is told at once
        // rather than left to time out.
        if (peer_ != nullptr) enet_peer_disconnect(peer_, reason);
    }
    // Goes without a word: the client finds out when its link times out.
    void Vanish() {
        // enet_host_destroy drops the host's peers without telling them; both pointers are cleared
        // so the destructor and any later call do nothing.
        if (host_ != nullptr) enet_host_destroy(host_);
        host_ = nullptr;
        peer_ = nullptr;
    }

private:
    // Null once vanished or when creation failed; Service and Port check for that.
    ENetHost* host_ = nullptr;
    // The one client, null until a peer connects and again after it leaves.
    ENetPeer* peer_ = nullptr;
};

// Like PumpUntil, but services the hand-made host instead of a relay and sleeps 200 µs between
// rounds.
bool PumpUnfair(UnfairHost& host, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        host.Service();
        ProcessNetworkPackets();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// A host that announces the same 64 participants again and again, each time with a model, fills the
// table up to the others a session holds and no further (one line says so), the latest
// announcement of each taking its states; and however the link then goes, the table and the
// characters empty.
TEST_F(NetSession, AnUnfairHostFillsTheTableNoFurtherAndItEmptiesWhenTheLinkGoes) {
    // Each case names a way the link ends and whether the host accepts the client first; the
    // refused case never accepts, so every announcement and model arrives before a refusal.
    struct Case {
        const char* how;
        bool accept;  // the host takes the client in before its announcements
        std::function<void(UnfairHost&)> end;
    };
    const Case cases[] = {
        {"the host ends the link", true, [](UnfairHost& h) { h.EndLink(0); }},
        {"the link is lost", true, [](UnfairHost& h) { h.Vanish(); }},
        {"the attempt is refused", false, [](UnfairHost& h) { h.EndLink(NetRefusalSessionFull); }},
        {"this side ends the link", true, [](UnfairHost&) { NetClient->Disconnect(0, 0); }},
        {"a new session", true, [](UnfairHost& h) { StartNetworkSession(("127.0.0.1:" + std::to_string(h.Port())).c_str()); }},
    };
    // Announces as many ids as the relay's participant limit, more than the table holds: id
    // Announced must be absent while every id up to NetMostOtherParticipants is present.
    constexpr uint32_t Announced = NetRelayMaxParticipants;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh host for each case, waited on until both ends see the link; its destructor at
        // the end of the round closes whatever is left of it.
        UnfairHost host;
        ASSERT_NE(host.Port(), 0);
        NetServerPort = host.Port();
        ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
        ASSERT_TRUE(PumpUnfair(host, [&] { return host.HasClient() && NetClient->IsConnected(); }, std::chrono::seconds(5)));
        if (c.accept) host.Tell(NetIdConnectionAccepted, 1000);
        // Four rounds of every id: ids divisible by 3 always come as direct arrivals, the rest
        // alternate between existing (even rounds) and new (odd rounds) announcements, each
        // followed by a model. Id 3 is thus always direct, id 1 existing in rounds 0 and 2 and new
        // in 1 and 3.
        for (int round = 0; round < 4; ++round)
            for (uint32_t id = 1; id <= Announced; ++id) {
                // Some only as a direct arrival (18), which a relay never sends.
                const uint8_t kind = id % 3 == 0 ? NetIdNewIncomingConnection
                                                 : round % 2 == 0 ? NetIdRemoteExistingConnection : NetIdRemoteNewConnection;
                host.Tell(kind, id);
                host.Send(id, Model(id, "HERO", 1));
            }
        // The state for the highest id that fits goes out after all the announcements on the same
        // reliable channel, so once its x of 12345 shows up every message before it has been
        // handled.
        const uint32_t last = NetMostOtherParticipants;
        host.Send(last, State(last, 12345, 0, 0));
        ::testing::internal::CaptureStderr();
        const bool heard = PumpUnfair(host, [&] {
            const RemotePlayerRecord* r = FindRemotePlayer(last);
            return r != nullptr && r->position[0] == 12345.0f;
        }, std::chrono::seconds(20));
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(heard) << RemotePlayerCount << " records\n" << err;
        // The records, the characters and the ids present must match the cap exactly, and stderr
        // must hold one line, the one saying some were left out, though ids past the cap come up
        // in every round.
        EXPECT_EQ(RemotePlayerCount, NetMostOtherParticipants);
        EXPECT_EQ(EntityCount, NetMostOtherParticipants);
        EXPECT_EQ(FindRemotePlayer(Announced), nullptr);
        for (uint32_t id = 1; id <= NetMostOtherParticipants; ++id) ASSERT_NE(FindRemotePlayer(id), nullptr) << id;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("left out"), std::string::npos) << err;

        // Each way of ending must empty both the records and the characters; InitNetworkGlobals
        // then resets the client state before the next case builds its own host.
        c.end(host);
        // A lost link is noticed when the client's resends have gone unanswered for 5 s.
        EXPECT_TRUE(PumpUnfair(host, [] { return RemotePlayerCount == 0 && EntityCount == 0; }, std::chrono::seconds(15)))
            << RemotePlayerCount << " records, " << EntityCount << " characters";
        InitNetworkGlobals();
    }
}

// One participant floods the host with messages of every kind as fast as it can, reconnecting
// whenever it is thrown out, while raw datagrams of noise hit the host's port; two honest
// participants (the game's client and a bare one) go on exchanging states. After ten seconds both
// are still connected and up to date, the flooder has been thrown out, and it is not left in the
// game's table.
TEST_F(NetSession, AFloodingParticipantIsDroppedAndTheOthersCarryOn) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    NztEntity* player = GetEntityType("Hero1001");
    ASSERT_NE(player, nullptr);
    PlayerEntity = player;
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));

    NetClientInterface other;
    ASSERT_TRUE(other.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    uint32_t heardFromGame = 0;
    float lastHeardX = -1.0f;
    auto listen = [&] {
        while (NetPacket* p = other.Receive()) {
            if (p->length == NetStateMessageSize && p->data[0] == NetMsgState && GetU32(p->data + 4) == Network.ownId) {
                ++heardFromGame;
                lastHeardX = GetF32(p->data + 20);
            }
            other.DeallocatePacket(p);
        }
    };
    ASSERT_TRUE(PumpUntil(relay, [&] {
        listen();
        return other.GetPlayerID().binaryAddress != 0 && RemotePlayerCount == 1;
    }));
    const uint32_t otherId = other.GetPlayerID().binaryAddress;

    // stop and flooderSent are shared with the flooder thread, hence atomic; the port is copied so
    // the thread never touches the relay object.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> flooderSent{0};
    const uint16_t port = relay.Port();
    std::thread flooder([&] {
        // A fixed seed makes the same noise on every run.
        std::mt19937 random(20261210);
        NetClientInterface f;
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<uint8_t> m(2048);
        bool linked = false;
        // The first attempt is due at once; after that a reconnect is tried at most every 200 ms
        // and only while the interface is not connected.
        auto lastAttempt = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        while (!stop) {
            while (NetPacket* p = f.Receive()) f.DeallocatePacket(p);
            if (!f.IsConnected() && std::chrono::steady_clock::now() - lastAttempt > std::chrono::milliseconds(200)) {
                // Thrown out (or never in): come back.
                linked = f.Connect("127.0.0.1", port, 0, 0, 100);
                lastAttempt = std::chrono::steady_clock::now();
            }
            // Up to 64 messages a round while linked. Kind 0 is 1 to 1500 random bytes; kinds 1 to
            // 3 pick one of the four relayed messages, kind 1 at full size, kinds 2 and 3 cut to a
            // random length from 1 to full, and kind 3 also claims the honest participant's id as
            // sender.
            for (int i = 0; i < 64 && linked && f.IsConnected(); ++i) {
                const uint32_t kind = random() % 4;
                uint32_t length = 0;
                if (kind == 0) {  // anything at all
                    length = 1 + random() % 1500;
                    for (uint32_t k = 0; k < length; ++k) m[k] = static_cast<uint8_t>(random());
                } else {  // one of the relayed messages, well-formed, cut, or in another's name
                    static const uint32_t sizes[] = {NetTextMessageSize, NetMeshMessageSize, NetStateMessageSize,
                                                     NetFullStateMessageSize};
                    const uint32_t which = random() % 4;
                    length = kind == 1 ? sizes[which] : 1 + random() % sizes[which];
                    std::fill(m.begin(), m.begin() + length, 0);
                    // The id is NetMsgText plus which, so the four relayed ids are taken to follow
                    // one another in the order of the sizes array.
                    m[0] = static_cast<uint8_t>(NetMsgText + which);
                    if (length >= 8) {
                        const uint32_t sender = kind == 3 ? otherId : f.GetPlayerID().binaryAddress;
                        for (int k = 0; k < 4; ++k) m[4 + k] = static_cast<uint8_t>(sender >> (8 * k));
                    }
                    if (which == 2 && length >= 24)
                        for (int k = 0; k < 4; ++k) m[20 + k] = 0xFF;  // a position no honest state has
                }
                if (f.Send(m.data(), length)) ++flooderSent;
            }
            // Eight raw datagrams of 1 to 512 random bytes a round go to the relay's port outside
            // ENet; if the socket could not be made, none are sent.
            for (int i = 0; i < 8 && udp >= 0; ++i) {
                const size_t n = 1 + random() % 512;
                for (size_t k = 0; k < n; ++k) m[k] = static_cast<uint8_t>(random());
                sendto(udp, m.data(), n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
        }
        // The flooder leaves cleanly at the end, so the final client count holds only the two
        // honest participants.
        f.Disconnect(0, 0);
        if (udp >= 0) close(udp);
    });

    // Ten seconds of play: both honest participants move and send a state every 0.1 s.
    FrameTiming.frameTime = 0.1f;
    float otherX = 0.0f, gameX = 0.0f;
    // nextSend advances by exactly 100 ms each time rather than from the current time, so the
    // cadence stays at ten states a second even when a round runs late. Each honest side moves x
    // by one per send, so the last x sent counts its sends.
    auto nextSend = std::chrono::steady_clock::now();
    const auto end = nextSend + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        relay.Service(1);
        ProcessNetworkPackets();
        listen();
        if (std::chrono::steady_clock::now() >= nextSend) {
            nextSend += std::chrono::milliseconds(100);
            otherX += 1.0f;
            Bytes state = State(otherId, otherX, 0, 0);
            other.Send(state.data(), static_cast<uint32_t>(state.size()));
            gameX += 1.0f;
            const float at[3] = {gameX, 0.0f, 0.0f};
            player->SetPosition(at);
            SendObjectStates(0);
        }
    }
    stop = true;
    flooder.join();

    // The flooder must have got more than 500 messages through and been dropped at least once,
    // while both honest links stay up.
    EXPECT_GT(flooderSent.load(), 500u);
    EXPECT_GE(relay.DroppedCount(), 1u);
    ASSERT_NE(NetClient, nullptr);
    EXPECT_TRUE(NetClient->IsConnected());
    EXPECT_TRUE(other.IsConnected());
    // What each honest participant sent last reaches the other, and only it moved the character.
    ASSERT_TRUE(PumpUntil(relay, [&] {
        listen();
        const RemotePlayerRecord* r = FindRemotePlayer(otherId);
        return r != nullptr && r->position[0] == otherX && lastHeardX == gameX && RemotePlayerCount == 1;
    })) << "game heard x=" << (FindRemotePlayer(otherId) ? FindRemotePlayer(otherId)->position[0] : -1.0f)
        << " of " << otherX << ", other heard x=" << lastHeardX << " of " << gameX << " (" << heardFromGame
        << " states), participants " << RemotePlayerCount;
    // More than 50 of the game's roughly 100 states must have reached the other.
    EXPECT_GT(heardFromGame, 50u);
    EXPECT_EQ(relay.ClientCount(), 2u);
}

// Well-formed states, but far more than anyone sends: the host relays the burst it allows, then
// disconnects the sender with one line naming it, and the others drop it from their tables.
TEST_F(NetSession, AParticipantOverItsBudgetIsDisconnectedAndForgotten) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));
    NetClientInterface loud;
    ASSERT_TRUE(loud.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    auto drain = [&] {
        while (NetPacket* p = loud.Receive()) loud.DeallocatePacket(p);
    };
    ASSERT_TRUE(PumpUntil(relay, [&] {
        drain();
        return loud.GetPlayerID().binaryAddress != 0 && RemotePlayerCount == 1;
    }));
    const uint32_t loudId = loud.GetPlayerID().binaryAddress;
    const Bytes state = State(loudId, 1, 2, 3);
    // Four times the allowed burst of identical, well-formed states go out at once, so only their
    // number can get the sender dropped.
    for (int i = 0; i < 4 * static_cast<int>(NetRelayMessageBurst); ++i)
        loud.Send(state.data(), static_cast<uint32_t>(state.size()));
    ::testing::internal::CaptureStderr();
    const bool dropped = PumpUntil(relay, [&] {
        drain();
        return relay.DroppedCount() == 1 && RemotePlayerCount == 0;
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dropped) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The one stderr line names the participant's id and address and gives the reason; afterwards
    // only the game's client is left on the relay, still connected.
    EXPECT_NE(err.find("net: relay: participant " + std::to_string(loudId) + " at 127.0.0.1:"), std::string::npos)
        << err;
    EXPECT_NE(err.find("over its budget"), std::string::npos) << err;
    EXPECT_EQ(relay.ClientCount(), 1u);
    EXPECT_TRUE(NetClient->IsConnected());
}

// ---------------------------------------------------------------------------------------------
// A full session

// Bare participants that only listen; each keeps what it heard from one sender.
struct Crowd {
    // One interface per participant, each kept by pointer so the vector can grow while the
    // interfaces stay put.
    std::vector<std::unique_ptr<NetClientInterface>> clients;
    std::vector<std::vector<Bytes>> heard;
    uint32_t listenTo = 0;  // 0: nobody

    // Connects count more interfaces, returning false at the first that cannot start connecting;
    // true does not mean accepted, which AllAccepted checks. heard gets one list per client.
    bool Join(size_t count, uint16_t port) {
        for (size_t i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<NetClientInterface>());
            if (!clients.back()->Connect("127.0.0.1", port, 0, 0, 100)) return false;
        }
        heard.resize(clients.size());
        return true;
    }
    // Keeps only messages of at least 8 bytes whose sender field equals listenTo; with listenTo at
    // 0 nothing is kept.
    void Drain() {
        for (size_t i = 0; i < clients.size(); ++i)
            while (NetPacket* p = clients[i]->Receive()) {
                if (listenTo != 0 && p->length >= 8 && GetU32(p->data + 4) == listenTo)
                    heard[i].emplace_back(p->data, p->data + p->length);
                clients[i]->DeallocatePacket(p);
            }
    }
    // Accepted means connected and given a nonzero id by the relay.
    bool AllAccepted() const {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return c->IsConnected() && c->GetPlayerID().binaryAddress != 0; });
    }
    // Whether every client heard a message of this id and size.
    bool AllHeard(uint8_t id, uint32_t size) const {
        // True only when each client's list holds at least one message with exactly this size and
        // id; a single empty list makes it false.
        return std::all_of(heard.begin(), heard.end(), [&](const std::vector<Bytes>& h) {
            return std::any_of(h.begin(), h.end(), [&](const Bytes& b) { return b.size() == size && b[0] == id; });
        });
    }
};

// The console's lines, without the input line.
std::vector<std::string> ConsoleLines() {
    // Empty when no console window exists; the input line and empty slots are skipped, so only
    // logged lines come back.
    std::vector<std::string> out;
    if (ConsoleWnd == nullptr) return out;
    for (uint32_t i = 0; i < ConsoleWnd->lineCount; ++i)
        if (i != ConsoleWnd->inputLine && ConsoleWnd->lines[i] != nullptr) out.emplace_back(ConsoleWnd->lines[i]);
    return out;
}

// An exact whole-line match anywhere in the list; the order of lines is not checked.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The same with a console that shows what the client logs.
class NetConsoleSession : public NetSession {
protected:
    // Builds a fresh console by destroying every window and registering the console commands anew;
    // ConsoleWnd must exist afterwards or the line checks have nothing to read.
    void SetUp() override {
        NetSession::SetUp();
        DestroyAllWnds();
        ResetConsoleCommands();
        RegisterConsoleCommands();
        ASSERT_NE(ConsoleWnd, nullptr);
    }
    // Undoes SetUp in reverse: commands and windows go before the network fixture clears its
    // tables.
    void TearDown() override {
        ResetConsoleCommands();
        DestroyAllWnds();
        NetSession::TearDown();
    }
};

// A client that joins 63 others owes each a model and a state at once (127 messages with its
// first state); the host lets it pay them and every other participant hears both.
TEST_F(NetSession, AJoinerOfAFullSessionKeepsItsPlaceAndEveryoneHearsItsAnswers) {
    NetRelayHost relay;
    // Every player of this session is on this machine, so one address holds them all.
    ASSERT_TRUE(relay.Start(0, true, NetRelayLimits{NetRelayMaxParticipants}));
    NetServerPort = relay.Port();
    Crowd crowd;
    // The crowd takes every place but one before the game joins.
    ASSERT_TRUE(crowd.Join(NetRelayMaxParticipants - 1, relay.Port()));
    ASSERT_TRUE(PumpUntil(relay, [&] {
        crowd.Drain();
        return crowd.AllAccepted();
    }, std::chrono::seconds(30)));

    NztEntity* player = GetEntityType("Hero1001");
    ASSERT_NE(player, nullptr);
    PlayerEntity = player;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    const bool joined = PumpUntil(relay, [&] {
        // listenTo is set on every round because the own id is 0 until the game is accepted; Drain
        // discards what arrives before that.
        crowd.listenTo = Network.ownId;
        crowd.Drain();
        return Network.ownId != 0 && RemotePlayerCount == NetRelayMaxParticipants - 1;
    }, std::chrono::seconds(30));
    const bool answered = joined && PumpUntil(relay, [&] {
        crowd.Drain();
        return crowd.AllHeard(ID_LGNET_NETOBJ_MESH, NetMeshMessageSize) && crowd.AllHeard(NetMsgState, NetStateMessageSize);
    }, std::chrono::seconds(30));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(joined) << err;
    EXPECT_TRUE(answered) << err;
    // No participant was dropped: the joiner's burst of answers stayed within what the host
    // allows.
    EXPECT_EQ(relay.DroppedCount(), 0u) << err;
    EXPECT_EQ(relay.ClientCount(), NetRelayMaxParticipants);
    ASSERT_NE(NetClient, nullptr);
    EXPECT_TRUE(NetClient->IsConnected());
}

// One more than the host takes is refused at once: one line in the player's console saying why,
// one line from the host naming the address; the 64 inside stay.
TEST_F(NetConsoleSession, The65thPlayerIsToldTheSessionIsFull) {
    NetRelayHost relay;
    // Every player of this session is on this machine, so one address holds them all.
    ASSERT_TRUE(relay.Start(0, true, NetRelayLimits{NetRelayMaxParticipants}));
    Crowd crowd;
    ASSERT_TRUE(crowd.Join(NetRelayMaxParticipants, relay.Port()));
    ASSERT_TRUE(PumpUntil(relay, [&] {
        crowd.Drain();
        return crowd.AllAccepted();
    }, std::chrono::seconds(30)));

    // The server string carries the relay's port after the address.
    const std::string server = "127.0.0.1:" + std::to_string(relay.Port());
    const std::string refused = "ID_CONNECTION_ATTEMPT_FAILED: Server:" + server + " / Index: 0 - the session is full";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(StartNetworkSession(server.c_str()));
    // A silent host would take 7.5 s to give up.
    const bool told = PumpUntil(relay, [&] {
        crowd.Drain();
        return HasLine(ConsoleLines(), refused);
    }, std::chrono::seconds(3));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(told) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // rfind with a start of 0 matches only at position 0, so the host's one line must begin with
    // the refusal and the address.
    EXPECT_EQ(err.rfind("net: relay: refused 127.0.0.1:", 0), 0u) << err;
    EXPECT_NE(err.find(": the session is full (64 participants)"), std::string::npos) << err;
    // Exactly one refusal is counted, all 64 inside remain, none is dropped, and the game's
    // interface stays, unconnected and with no own id.
    EXPECT_EQ(relay.RefusedCount(), 1u);
    EXPECT_EQ(relay.ClientCount(), NetRelayMaxParticipants);
    EXPECT_EQ(relay.DroppedCount(), 0u);
    ASSERT_NE(NetClient, nullptr);
    EXPECT_FALSE(NetClient->IsConnected());
    EXPECT_EQ(Network.ownId, 0u);
}

// What the console shows of a session: the host by its address and port, each participant by the
// host's id for it and its own address and port.
TEST_F(NetConsoleSession, LinesNameTheServerAndEachParticipant) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    // Port 1 would reach nothing, so a session that connects at all proves the port in the string
    // was used.
    NetServerPort = 1;  // the port written after the address wins
    const std::string server = "127.0.0.1:" + std::to_string(relay.Port());
    ASSERT_TRUE(StartNetworkSession(server.c_str()));
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));
    NetClientInterface other;
    ASSERT_TRUE(other.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    ASSERT_TRUE(PumpUntil(relay, [&] {
        while (NetPacket* p = other.Receive()) other.DeallocatePacket(p);
        return other.GetPlayerID().binaryAddress != 0 && RemotePlayerCount == 1;
    }));
    // The relay's id for the other, its address and port, and its index, in the form the lines
    // print them.
    const NetPlayerID id = other.GetPlayerID();
    const std::string who = std::to_string(id.binaryAddress) + " (127.0.0.1:" + std::to_string(id.port) +
                            ") / Index: " + std::to_string(other.GetPlayerIndex());
    Bytes model = Model(id.binaryAddress, "HERO", 1);
    other.Send(model.data(), static_cast<uint32_t>(model.size()));
    // Waiting for the model line makes sure the model was handled before the other leaves.
    ASSERT_TRUE(PumpUntil(relay, [&] { return HasLine(ConsoleLines(), "ID_LGNET_NETOBJ_MESH: PlayerID:" + who + ", NumSet: 1"); }))
        << ::testing::PrintToString(ConsoleLines());
    other.Disconnect(0, 0);
    ASSERT_TRUE(PumpUntil(relay, [] { return RemotePlayerCount == 0; }));

    const std::vector<std::string> lines = ConsoleLines();
    const std::string expected[] = {
        "ID_CONNECTION_REQUEST_ACCEPTED: Server:" + server + " / Index: " + std::to_string(Network.ownIndex),
        "ID_REMOTE_NEW_INCOMING_CONNECTION: PlayerID:" + who,
        "ID_LGNET_NETOBJ_MESH: PlayerID:" + who + ", NumSet: 1",
        "ID_DISCONNECTION_NOTIFICATION: PlayerID:" + who + " leave the server",
    };
    // Only presence is checked, not the order of the lines.
    for (const std::string& line : expected) EXPECT_TRUE(HasLine(lines, line)) << line << "\n" << ::testing::PrintToString(lines);
}

// Every packet the client takes and the line it logs for it, for a participant the host named
// 7 at 127.0.0.1:5000, index 3, and for the host itself.
TEST_F(NetConsoleSession, EachPacketLogsItsLine) {
    NetPacket packet;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    uint32_t address;
    std::memcpy(&address, loopback, 4);
    struct Case {
        Bytes bytes;
        bool fromHost;
        const char* line;  // null: none
    };
    Bytes text = Message(NetMsgText, NetTextMessageSize, 7);
    std::memcpy(text.data() + 8, "hi there", 8);
    // Failures come from the host, whose byte after the id picks the reason and whose unknown
    // reason 99 logs the line with none. A state and a full state log nothing, a modified packet
    // logs as a lost connection, and an unknown id logs its number.
    const Case cases[] = {
        {{NetIdConnectionFailed}, true, "ID_CONNECTION_ATTEMPT_FAILED: Server:127.0.0.1:60000 / Index: 3"},
        {{NetIdConnectionFailed, NetRefusalSessionFull}, true,
         "ID_CONNECTION_ATTEMPT_FAILED: Server:127.0.0.1:60000 / Index: 3 - the session is full"},
        {{NetIdConnectionFailed, NetRefusalAddressFull}, true,
         "ID_CONNECTION_ATTEMPT_FAILED: Server:127.0.0.1:60000 / Index: 3 - too many players from this address"},
        {{NetIdConnectionFailed, NetRefusalJoiningTooFast}, true,
         "ID_CONNECTION_ATTEMPT_FAILED: Server:127.0.0.1:60000 / Index: 3 - joining too fast, try again in a second"},
        {{NetIdConnectionFailed, 99}, true, "ID_CONNECTION_ATTEMPT_FAILED: Server:127.0.0.1:60000 / Index: 3"},
        {Message(NetIdNewIncomingConnection, 12, 7), false, "ID_NEW_INCOMING_CONNECTION: PlayerID:7 (127.0.0.1:5000) / Index: 3"},
        {Message(NetIdStaticData, 12, 7), false, "ID_RECEIVED_STATIC_DATA: PlayerID: 7 (127.0.0.1:5000) / Index: 3"},
        {Message(NetIdRemoteNewConnection, 12, 7), false, "ID_REMOTE_NEW_INCOMING_CONNECTION: PlayerID:7 (127.0.0.1:5000) / Index: 3"},
        {Message(NetIdRemoteExistingConnection, 12, 7), false, "ID_REMOTE_EXISTING_CONNECTION: PlayerID:7 (127.0.0.1:5000) / Index: 3"},
        {Model(7, "HERO", 4), false, "ID_LGNET_NETOBJ_MESH: PlayerID:7 (127.0.0.1:5000) / Index: 3, NumSet: 4"},
        {text, false, "hi there"},
        {State(7, 1, 2, 3), false, nullptr},
        {FullState(7, -1, 0), false, nullptr},
        {Message(NetIdDisconnection, 12, 7), false,
         "ID_DISCONNECTION_NOTIFICATION: PlayerID:7 (127.0.0.1:5000) / Index: 3 leave the server"},
        {Message(NetIdConnectionLost, 12, 7), false, "ID_CONNECTION_LOST: PlayerID:7 (127.0.0.1:5000) / Index: 3 leave the server"},
        {Message(NetIdModifiedPacket, 12, 7), false, "ID_CONNECTION_LOST: PlayerID:7 (127.0.0.1:5000) / Index: 3 leave the server"},
        {{200, 0, 0}, false, "Message From Server : 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line != nullptr ? c.line : "no line");
        // Each case's bytes are copied into a local that lives through the handler call, since the
        // case table is const.
        Bytes bytes = c.bytes;
        // NetPlayerID holds the id first, then port, then address, as the expected lines show: 7
        // and 5000 for the participant, 0 and 60000 for the host.
        packet.playerId = c.fromHost ? NetPlayerID{0, 60000, address} : NetPlayerID{7, 5000, address};
        packet.playerIndex = 3;
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.data = bytes.data();
        const std::vector<std::string> before = ConsoleLines();
        HandleNetworkPacket(packet);
        const std::vector<std::string> after = ConsoleLines();
        if (c.line == nullptr) {
            EXPECT_EQ(after, before);
        } else {
            // Exactly one new line, and it is the last.
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.back(), c.line);
        }
    }
}

// Three animation slots of the object's mesh, each holding an animation of its own that no other
// slot holds (the index sent for an animation is that of its last slot): copies of the mesh's
// first animation go into empty slots. The mesh frees them with its slots.
std::vector<int32_t> DistinctSlots(NztBaseObject* object) {
    // Returns the indices it filled; empty when the object has no mesh or slots, or the mesh has
    // no animation to copy.
    std::vector<int32_t> out;
    NztMesh* mesh = object->mesh;
    if (mesh == nullptr || object->animSlots == nullptr) return out;
    const NztAnim* source = nullptr;
    // The source is the first filled slot, the lowest index holding an animation.
    for (uint32_t i = 0; i < mesh->AnimSlotCount && source == nullptr; ++i) source = mesh->AnimSlots[i];
    if (source == nullptr) return out;
    // Walks from the highest slot down and fills at most three empty ones, so the indices come
    // back in descending order; with fewer than three empty slots the result is shorter and the
    // callers' size checks fail.
    for (uint32_t i = mesh->AnimSlotCount; i-- > 0 && out.size() < 3;) {
        if (mesh->AnimSlots[i] != nullptr) continue;
        NztAnim* copy = CreateAnim();
        std::snprintf(copy->Name, sizeof copy->Name, "copy%u", i);
        copy->FrameCount = source->FrameCount;
        copy->InvFrameCount = source->InvFrameCount;
        copy->BoneCount = source->BoneCount;
        copy->Frames = source->Frames;
        copy->KeyStore = source->KeyStore;
        mesh->AnimSlots[i] = copy;
        out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

// Message 84 as it reaches another participant: the player hangs on point 1 of a carrier, both
// with animations on their base and on layer 3.
TEST_F(NetSession, FullStateAsSentCarriesTheCarrierAtItsOffsets) {
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    NztEntity* player = GetEntityType("Hero1001");
    ASSERT_NE(player, nullptr);
    // A second entity of the same type shares the player's mesh, checked below, so slot indices
    // taken from the player's mesh name the same animations on the carrier.
    NztEntity* carrier = GetEntityType("Hero1001");
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(carrier, player);
    carrier->id = 42;
    if (carrier->attachPoints.size() < 2) carrier->attachPoints.resize(2);
    const std::vector<int32_t> slots = DistinctSlots(player);
    ASSERT_EQ(slots.size(), 3u);
    ASSERT_EQ(carrier->mesh, player->mesh);
    ASSERT_GT(player->layers.size(), 3u);
    // Every field gets its own value: the player's base slots[1] and layer 3 slots[2] with bone 5,
    // the carrier's base slots[2] and layer 3 slots[0] with bone 6, so a swapped field shows up as
    // a wrong value.
    player->currentAnim = player->animSlots[slots[1]];
    player->layers[3].Anim = player->animSlots[slots[2]];
    player->layers[3].BoneIndex = 5;
    carrier->currentAnim = carrier->animSlots[slots[2]];
    carrier->layers[3].Anim = carrier->animSlots[slots[0]];
    carrier->layers[3].BoneIndex = 6;
    const float at[3] = {10.5f, -20.25f, 30.0f};
    carrier->SetPosition(at);
    player->AttachTo(carrier, 1, ObjectKindEntity);
    ASSERT_EQ(player->parent, carrier);
    PlayerEntity = player;

    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));
    NetClientInterface other;
    ASSERT_TRUE(other.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    Bytes sent;
    // On the arrival the game answers with its model and its state: 84, since it is carried.
    ASSERT_TRUE(PumpUntil(relay, [&] {
        while (NetPacket* p = other.Receive()) {
            if (p->length > 0 && p->data[0] == NetMsgFullState) sent.assign(p->data, p->data + p->length);
            other.DeallocatePacket(p);
        }
        return !sent.empty();
    }));
    // 68 bytes: id and three zero bytes, sender at 4, the player's animations and bone group at 8
    // to 16, the carrier's id at 20, its animations and bone group at 24 to 32, the point at 36,
    // its position at 40 to 48 and its rotation at 52 to 64.
    ASSERT_EQ(sent.size(), 68u);
    auto i32 = [&](size_t at) { return static_cast<int32_t>(GetU32(sent.data() + at)); };
    EXPECT_EQ(sent[0], 84);
    EXPECT_EQ(sent[1] | sent[2] | sent[3], 0);
    EXPECT_EQ(GetU32(sent.data() + 4), Network.ownId);
    EXPECT_EQ(i32(8), slots[1]);
    EXPECT_EQ(i32(12), slots[2]);
    EXPECT_EQ(i32(16), 5);
    EXPECT_EQ(i32(20), 42);
    EXPECT_EQ(i32(24), slots[2]);
    EXPECT_EQ(i32(28), slots[0]);
    EXPECT_EQ(i32(32), 6);
    EXPECT_EQ(i32(36), 1);
    EXPECT_EQ(GetF32(sent.data() + 40), 10.5f);
    EXPECT_EQ(GetF32(sent.data() + 44), -20.25f);
    EXPECT_EQ(GetF32(sent.data() + 48), 30.0f);
    // The carrier stands unturned: the identity quaternion, w first.
    EXPECT_EQ(GetF32(sent.data() + 52), 1.0f);
    for (size_t at : {56, 60, 64}) EXPECT_EQ(GetF32(sent.data() + at), 0.0f) << at;
    player->Detach();
}

// A performance counter that moves only when the test says so: one tick a microsecond.
class StepCounter final : public PerformanceCounterSource {
public:
    int64_t Frequency() const override { return 1'000'000; }
    int64_t Counter() const override { return now; }
    // Starts at five seconds' worth of ticks; only the test moves it, 31 250 ticks (1/32 s) a
    // frame.
    int64_t now = 5'000'000;
};

// The game frame sends the player's state ten times a second of game time, as 83 while free and as
// 84 while carried: at 32 frames a second three or four frames apart, the time a frame carries the
// send timer past a tenth counting toward the next.
TEST_F(NetSession, TheGameFrameSendsTheStateEveryTenthOfASecond) {
    // The counter goes in before ResetFrameTimer, so the frame timer is reset against the clock
    // the test moves; it is taken out again at the end.
    StepCounter counter;
    SetPerformanceCounterSource(&counter);
    InitFrameDefaults();
    InitMathTables();
    ResetFrameTimer();
    NetRelayHost relay;
    ASSERT_TRUE(relay.Start(0, true));
    NetServerPort = relay.Port();
    NztEntity* player = GetEntityType("Hero1001");
    ASSERT_NE(player, nullptr);
    PlayerEntity = player;
    NztEntity* carrier = CreateEntity(nullptr);
    carrier->attachPoints.resize(2);
    ASSERT_TRUE(StartNetworkSession("127.0.0.1"));
    ASSERT_TRUE(PumpUntil(relay, [] { return Network.ownId != 0; }));
    NetClientInterface other;
    ASSERT_TRUE(other.Connect("127.0.0.1", relay.Port(), 0, 0, 100));
    std::vector<Bytes> heard;
    auto listen = [&] {
        while (NetPacket* p = other.Receive()) {
            if (p->length > 0 && (p->data[0] == NetMsgState || p->data[0] == NetMsgFullState))
                heard.emplace_back(p->data, p->data + p->length);
            other.DeallocatePacket(p);
        }
    };
    ASSERT_TRUE(PumpUntil(relay, [&] {
        listen();
        return !heard.empty() && RemotePlayerCount == 1;
    }));

    // 32 frames of 1/32 s, the player (or its carrier) moving one unit a frame.
    auto play = [&](NztBaseObject* mover) {
        heard.clear();
        // At 1/32 s a frame a send timer crosses a tenth every 3.2 frames: from 0 it reaches 0.125
        // on frame 4, sends and keeps 0.025, reaches 0.11875 on frame 7 and keeps 0.01875, then
        // crosses on frames 10 and 13, so gaps are 3 or 4 and one second yields 9 or 10 states.
        for (int frame = 1; frame <= 32; ++frame) {
            // The mover's x is the frame number, plus 1000 when the carrier moves, so each state
            // received tells the frame it was sent on.
            const float at[3] = {static_cast<float>(frame) + 1000.0f * (mover == carrier), 0.0f, 0.0f};
            mover->SetPosition(at);
            counter.now += 31'250;
            GameFrame();
            // Servicing the relay every frame lets it pass the states on while the frames run.
            relay.Service(0);
        }
        EXPECT_TRUE(PumpUntil(relay, [&] {
            listen();
            return heard.size() >= 8;
        }));
        // A further 200 ms of servicing collects any states past the first eight.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < settle) {
            relay.Service(1);
            listen();
        }
    };
    // Over a second of frames: 9 or 10 states (as the timer carried in lies), in order, three or
    // four frames apart and the first within the first four frames; the frame is the mover's x.
    auto expectTenths = [&](uint8_t kind, size_t at, float from) {
        ASSERT_GE(heard.size(), 9u);
        ASSERT_LE(heard.size(), 10u);
        float before = 0.0f;
        for (size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i][0], kind) << i;
            // Subtracting from recovers the frame number from the mover's x at this kind's offset.
            const float frame = GetF32(heard[i].data() + at) - from;
            if (i == 0)
                EXPECT_LE(frame, 4.0f);
            else
                EXPECT_TRUE(frame - before == 3.0f || frame - before == 4.0f) << i << ": " << before << " then " << frame;
            before = frame;
        }
    };
    play(player);
    expectTenths(NetMsgState, 20, 0.0f);
    // Once attached, the player is carried and the carrier moves, so full states carry the
    // carrier's x at offset 40.
    player->AttachTo(carrier, 1, ObjectKindEntity);
    play(carrier);
    expectTenths(NetMsgFullState, 40, 1000.0f);
    player->Detach();
    // Restores the default counter for the tests that follow.
    SetPerformanceCounterSource(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Animation layer 3 and the carried form on the receiving side

// A state with a layer 3 animation starts it on the character's layer 3 with its bone group; a
// later state with layer animation 0 leaves the layer as it is.
TEST_F(RemotePlayers, Layer3TakesTheReceivedAnimation) {
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    Deliver(Model(7, "HERO", 1));
    NztBaseObject* character = FindRemotePlayer(7)->object;
    ASSERT_NE(character, nullptr);
    ASSERT_GT(character->layers.size(), 3u);
    const std::vector<int32_t> slots = DistinctSlots(character);
    ASSERT_EQ(slots.size(), 3u);
    // The state carries slots[0] as the base animation, slots[1] for layer 3 at offset 12 and bone
    // group 2 at offset 16.
    Bytes state = State(7, 0, 0, 0, slots[0]);
    PutU32(state, 12, static_cast<uint32_t>(slots[1]));
    PutU32(state, 16, 2);
    Deliver(state);
    ApplyRemoteStates();
    NztAnim* anim = character->animSlots[slots[1]];
    const NztAnimLayer& layer = character->layers[3];
    EXPECT_EQ(character->currentAnim, character->animSlots[slots[0]]);
    EXPECT_EQ(layer.Anim, anim);
    EXPECT_EQ(layer.BoneIndex, 2);
    // The layer starts from frame 0 and time 0 at full weight, running, with the animation's own
    // frame count.
    EXPECT_EQ(layer.FrameCount, static_cast<int32_t>(anim->FrameCount));
    EXPECT_EQ(layer.Running, 1);
    EXPECT_EQ(layer.BlendMode, 4);
    EXPECT_EQ(layer.Weight, 1.0f);
    EXPECT_EQ(layer.StartWeight, 1.0f);
    EXPECT_EQ(layer.SecondFloat, 1.0f);
    EXPECT_EQ(layer.Frame, 0);
    EXPECT_EQ(layer.Time, 0.0f);

    // Frame 3 stands for a layer that has played on; a state whose layer animation is 0 must keep
    // both the animation and the frame.
    character->layers[3].Frame = 3;  // the layer plays on
    PutU32(state, 12, 0);
    Deliver(state);
    ApplyRemoteStates();
    EXPECT_EQ(character->layers[3].Anim, anim);
    EXPECT_EQ(character->layers[3].Frame, 3);
}

// Carried, the received placement and the parent's animations go to the carrier, not to the
// character.
TEST_F(RemotePlayers, TheCarrierTakesTheCarriedForm) {
    NztEntity* carrier = GetEntityType("Hero1001");
    ASSERT_NE(carrier, nullptr);
    carrier->id = 42;
    if (carrier->attachPoints.size() < 3) carrier->attachPoints.resize(3);
    Deliver(Message(NetIdRemoteNewConnection, 12, 7), 7);
    Deliver(Model(7, "HERO", 1));
    NztBaseObject* character = FindRemotePlayer(7)->object;
    ASSERT_NE(character, nullptr);
    // Slot indices come from the carrier's mesh, since the carrier's animations are the ones the
    // full state sets.
    const std::vector<int32_t> slots = DistinctSlots(carrier);
    ASSERT_EQ(slots.size(), 3u);
    // The own animation slots[1] at 8, the carrier's base slots[0] at 24 and layer 3 slots[1] at
    // 28 with bone group 3 at 32, and the carrier's x of 50 at 40.
    Bytes full = FullState(7, 42, 2);
    PutU32(full, 8, static_cast<uint32_t>(slots[1]));
    PutU32(full, 24, static_cast<uint32_t>(slots[0]));
    PutU32(full, 28, static_cast<uint32_t>(slots[1]));
    PutU32(full, 32, 3);
    PutF32(full, 40, 50.0f);
    const float origin[3] = {0, 0, 0};
    carrier->SetPosition(origin);
    FrameTiming.frameTime = 0.02f;
    Deliver(full);
    ApplyRemoteStates();
    ASSERT_EQ(character->parent, carrier);
    EXPECT_EQ(character->parentPoint, 2);
    // The character's own animation comes from offset 8 through GetAnim, while the carrier's base
    // and layer 3 animations and bone group come from 24, 28 and 32.
    EXPECT_EQ(character->currentAnim, character->GetAnim(static_cast<uint32_t>(slots[1])));
    EXPECT_EQ(carrier->currentAnim, carrier->animSlots[slots[0]]);
    EXPECT_EQ(carrier->layers[3].Anim, carrier->animSlots[slots[1]]);
    EXPECT_EQ(carrier->layers[3].BoneIndex, 3);
    // 20 % of the way at 50 frames a second.
    EXPECT_NEAR(carrier->Position[0], 10.0f, 1e-4f);
    // Detaching frees the carrier's point 2 before the fixture clears both entities.
    character->Detach();
}

}  // namespace
