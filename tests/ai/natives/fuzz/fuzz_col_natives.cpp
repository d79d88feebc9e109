// The 2D collision natives called in any order with any slots, numbers and
// vectors (NaN and huge values included), and with them the geometry
// tests, the overlap walks and the zone masks (without a current object
// these walk nothing). Input: a list of calls, each an id byte (below 128:
// 0x406 + byte % 38; else one of the other natives) and six argument
// descriptors (five for the disk natives): a kind byte
// (0 a small number, 1 a raw word, 2 a float, 3 a vector, 4 none) and its
// bytes. After every call no disk may hold a NaN position. The wall natives
// take part too: no word of theirs names a navshape of a current world here,
// so every one is refused. The zone natives read the zones of a current
// object (a sphere, a box, an oriented box, a capsule and an empty slot);
// the searches take a record whose numbers, shapes and flags come from the
// input and whose arrays are real (the object itself the one candidate);
// the group natives get a group, a member or an object where they take one,
// with a current world whose table holds the group.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/WOR.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/FuzzKit.h"

namespace {

constexpr size_t fuzzcol_kCallsMax = 48;
constexpr uint16_t fuzzcol_kOtherIds[] = {
    0x21C, 0x21D, 0x21E, 0x21F, 0x220, 0x221, 0x223, 0x224, 0x225, 0x3E8, 0x3E9, 0x3EA, 0x3EB, 0x3EC, 0x3ED,
    0x3EE, 0x3EF, 0x3F0, 0x3F1, 0x3F2, 0x3F3, 0x3F4, 0x3F5, 0x3F6, 0x3F7, 0x3F8, 0x3F9, 0x3FA, 0x3FB, 0x3FC,
    0x3FD, 0x3FE, 0x240, 0x241, 0x242, 0x243, 0x244, 0x245, 0x246, 0x247, 0x248, 0x249, 0x24A, 0x24B, 0x24C,
    0xAF2, 0xAF3, 0xAF4, 0xAF5, 0xAF6, 0xAF7, 0xAF8, 0xAF9, 0x28A, 0x28B, 0x28C, 0x28D, 0x28E, 0x28F, 0x290,
    0x294, 0x297, 0x298, 0x299, 0x29A, 0x29B, 0x29C, 0x29D, 0x646, 0x647, 0x648, 0x649, 0x320, 0x321, 0x322,
    0x323, 0x324, 0x325, 0x326, 0x327, 0x328, 0x329, 0x32A, 0x32B, 0x32C, 0x32D, 0x32E, 0x32F, 0x330};

// The current object with its zones, and a wrapping group of it and a
// second object, linked; all outlive the inputs (pointer words do).
struct fuzzcol_st_Scene {
    MATH_st_Vector astPositions[2] = {{1, 2, 0}, {-3, 0, 1}};
    OBJ_cl_GameObject aoObjects[2] = {};
    OBJ_st_Extended astExtended[2] = {};
    OBJ_st_GameStruct stMasks = {};
    COL_st_Primitive astZones[4] = {};
    COL_st_Primitive* apstSlots[5] = {};
    PHY_st_ShapeSet stSet = {};
    GRP_st_Link stLink = {};
    GRP_st_Link* apstLinks[1] = {};
    GRP_st_Member astMembers[2] = {};
    GRP_st_Member* apstMembers[2] = {};
    GRP_st_Group stGroup = {};
    GRP_st_Group* apstGroups[2] = {};
    WOR_cl_World* poWorld = nullptr;
};

fuzzcol_st_Scene& fuzzcol_Scene() {
    static fuzzcol_st_Scene* s_scene = [] {
        auto* s = new fuzzcol_st_Scene;
        const float geometry[4][19] = {
            {0, 0, 0, 1.5f},
            {-1, -1, -1, 1, 1, 1},
            {1, 2, 0.5f, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1},
            {0, 0, 0, 0, 0, 2, 0.5f},
        };
        const uint8_t kinds[4] = {COL_k_PrimSphere, COL_k_PrimBox, COL_k_PrimOrientedBox, COL_k_PrimCapsule};
        for (int i = 0; i < 4; ++i) {
            COL_st_Primitive& z = s->astZones[i];
            z.m_ucKind = kinds[i];
            z.m_ucByte = uint8_t(i);
            z.m_ucBone = z.m_ucSecondBone = uint8_t(i + 1);
            z.m_uwFlags = i == 3 ? (COL_k_PrimOnBone | COL_k_PrimTwoBones) : 0;
            std::memcpy(z.m_afGeometry, geometry[i], sizeof(geometry[i]));
        }
        s->apstSlots[0] = &s->astZones[0];
        s->apstSlots[1] = &s->astZones[1];
        s->apstSlots[3] = &s->astZones[2];
        s->apstSlots[4] = &s->astZones[3];
        s->stSet.m_ucShapeCount = 5;
        s->stSet.m_ppstShapes = s->apstSlots;
        s->stLink = {1, &s->aoObjects[0], &s->aoObjects[1]};
        s->apstLinks[0] = &s->stLink;
        for (int i = 0; i < 2; ++i) {
            OBJ_cl_GameObject& o = s->aoObjects[i];
            o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Extended;
            o.m_pvTransform = &s->astPositions[i];
            o.m_pstExtended = &s->astExtended[i];
            o.m_ulGroupMember = 1;
            s->astExtended[i].pstGroup = &s->stGroup;
            s->astMembers[i] = {uint16_t(i == 0 ? 0 : GRP_k_NoLink), uint16_t(i), uint32_t(i), &o};
            s->apstMembers[i] = &s->astMembers[i];
        }
        OBJ_cl_GameObject& current = s->aoObjects[0];
        current.m_ulIdentity |= OBJ_k_Id_ShapeSet | OBJ_k_Id_GameStruct;
        s->astExtended[0].pstShapeSet = &s->stSet;
        s->astExtended[0].pstGameStruct = &s->stMasks;
        s->stGroup = {uint16_t(GRP_k_Wraps | GRP_k_TopGroup | GRP_k_Nearest), s->apstMembers, 2, s->apstLinks, 1, nullptr};
        s->apstGroups[0] = &s->stGroup;
        s->apstGroups[1] = reinterpret_cast<GRP_st_Group*>(uintptr_t(1));   // a free entry
        s->poWorld = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
        s->poWorld->m_stGroups = {2, s->apstGroups};
        return s;
    }();
    return *s_scene;
}

bool fuzzcol_IsGroupNative(uint16_t id) { return id >= 0x320 && id <= 0x330; }
bool fuzzcol_IsSearch(uint16_t id) { return id >= 0x646 && id <= 0x649; }

AI_tdpfnNative fuzzcol_Native(uint16_t id) {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    for (size_t i = 0; i < count; ++i)
        if (pairs[i].m_uwId == id) return pairs[i].m_pfnNative;
    return nullptr;
}

void fuzzcol_CheckDisk(void* pvDisk, void*) {
    const auto* pstDisk = static_cast<const COL_st_Disk*>(pvDisk);
    if (std::isnan(pstDisk->stPosition.x) || std::isnan(pstDisk->stPosition.y) || std::isnan(pstDisk->stPosition.z))
        std::abort();
}

void fuzzcol_Put(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) out.push_back(uint8_t(w));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Two disks in one set pushed at each other and stepped, with reports.
    std::vector<uint8_t> meet;
    const auto call = [&meet](uint16_t id, std::initializer_list<std::vector<uint8_t>> args) {
        meet.push_back(uint8_t(id - 0x406));
        size_t n = 0;
        for (const auto& a : args) {
            meet.insert(meet.end(), a.begin(), a.end());
            ++n;
        }
        for (; n < 5; ++n) meet.push_back(4);
    };
    const auto small = [](uint8_t v) { return std::vector<uint8_t>{0, v}; };
    const auto vec = [](float x, float y) {
        std::vector<uint8_t> v{3};
        for (float f : {x, y, 0.0f}) {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            for (int i = 0; i < 4; ++i) v.push_back(uint8_t(w >> (8 * i)));
        }
        return v;
    };
    call(0x415, {});
    call(0x406, {});
    call(0x406, {});
    call(0x411, {small(0), small(0)});
    call(0x411, {small(1), small(0)});
    call(0x408, {small(0), vec(-3, 0)});
    call(0x408, {small(1), vec(3, 0)});
    call(0x409, {small(0), vec(4, 0)});
    call(0x409, {small(1), vec(-4, 0)});
    call(0x412, {small(0), small(1), small(1)});
    call(0x423, {small(1), small(1)});
    call(0x41C, {small(2), small(0)});
    call(0x414, {small(0)});
    call(0x424, {});
    call(0x413, {small(0)});
    call(0x41D, {small(0), small(1), small(1)});
    call(0x407, {small(0)});
    call(0x41C, {small(1), small(0)});
    std::vector<uint8_t> bad;
    fuzzcol_Put(bad, {0x406 - 0x406, 4, 4, 4, 4, 4, 0x40C - 0x406, 0, 0, 1, 0xFF, 0xFF, 0x7F, 0x7F, 2, 0, 0, 0xC0, 0x7F});
    // Geometry tests on vectors and the triangle array, a zone walk and the
    // zone masks (picks from 128 on name the other natives).
    const auto other = [](uint16_t id) {
        for (size_t i = 0; i < std::size(fuzzcol_kOtherIds); ++i)
            if (fuzzcol_kOtherIds[i] == id) return uint8_t(128 + i);
        std::abort();
    };
    std::vector<uint8_t> shapes;
    const auto put = [&shapes](uint8_t pick, std::initializer_list<std::vector<uint8_t>> args) {
        shapes.push_back(pick);
        size_t n = 0;
        for (const auto& a : args) {
            shapes.insert(shapes.end(), a.begin(), a.end());
            ++n;
        }
        for (; n < 6; ++n) shapes.push_back(4);
    };
    const auto real = [](float f) {
        std::vector<uint8_t> v{2};
        uint32_t w;
        std::memcpy(&w, &f, 4);
        for (int i = 0; i < 4; ++i) v.push_back(uint8_t(w >> (8 * i)));
        return v;
    };
    put(other(0x21D), {vec(0, 0), vec(1, 0), real(1.0f)});
    put(other(0x3EC), {vec(0, 0), vec(3, 0), real(1.0f), real(2.0f)});
    put(other(0x3ED), {vec(0, 0), real(1.0f), vec(10, 0), vec(10, 0), real(1.0f), vec(0, 0)});
    put(other(0x3F2), {vec(0.2f, 0.2f), real(0.6f), {4}, small(0), {0, 0xFF}});
    put(other(0x21F), {vec(1, 0), vec(2, 2), vec(0, 0)});
    put(other(0x3F8), {vec(2, 2), vec(0, 0), vec(2, 2), vec(1, 0)});
    put(other(0x24B), {small(0)});
    put(other(0x240), {});
    put(other(0xAF6), {small(1), small(7)});
    put(other(0xAF7), {small(1)});
    // Zones by id and at a point, a search in sight, and a group walk.
    std::vector<uint8_t> zones;
    const auto zone = [&zones](uint8_t pick, std::initializer_list<std::vector<uint8_t>> args) {
        zones.push_back(pick);
        size_t n = 0;
        for (const auto& a : args) {
            zones.insert(zones.end(), a.begin(), a.end());
            ++n;
        }
        for (; n < 6; ++n) zones.push_back(4);
    };
    zone(other(0x290), {small(2), {1, 0xFF, 0xFF, 0xFF, 0xFF}});
    zone(other(0x294), {vec(1, 2), small(0)});
    zone(other(0x29C), {small(4), small(0)});
    zone(other(0x648), {});
    for (int i = 0; i < 40; ++i) zones.push_back(i == 24 ? 0 : (i == 27 ? 0x44 : 0));   // range 512
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x11}) zones.push_back(b);
    zone(other(0x322), {small(0), small(1)});
    zone(other(0x32D), {});
    return {meet, bad, shapes, zones};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    BAS_fn_vInitScratchArea();
    AI_st_Engine* pstEngine = AI_fn_pNewEngineRecord();
    AI_g_pstEngine = pstEngine;
    AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    TIM_st_Timer stTimer{};
    stTimer.m_fFrameDelta = 1.0f / 30.0f;
    TIM_st_Timer* pstSavedTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &stTimer;
    COL_fn_vStartModule();

    // Pointer words outlive one input (a raw word of a later input may name
    // one), so the vectors they point at do too. Each has a matrix's room:
    // a box native reads a matrix where the input put a vector.
    static MATH_st_Matrix astRoom[6];
    for (MATH_st_Matrix& m : astRoom) m = {};
    MATH_st_Vector* astVectors[6];
    for (int i = 0; i < 6; ++i) astVectors[i] = &astRoom[i].X;
    // A vector array of seven vertices for the triangle tests.
    static MATH_st_Vector astTriangles[7] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {20, 0, 0}};
    const AI_Handle hTriangles = AI_fn_hAllocObjectHandle(sizeof(MATH_st_Vector), 7, 9, 0, 0);
    if (AI_st_Array* pstTriangles = AI_fn_pObjectFromHandle(hTriangles))
        for (const MATH_st_Vector& v : astTriangles) AI_fn_vArraySetAt(pstTriangles, pstTriangles->m_lCount, AI_fn_ulPointerWord(&v));
    // The searches' arrays: the candidates (the current object) and the
    // results, emptied by every input.
    fuzzcol_st_Scene& scene = fuzzcol_Scene();
    AI_Handle ahSearch[4];
    const uint8_t aucSearchTypes[4] = {33, 33, 8, 8};
    for (int i = 0; i < 4; ++i) ahSearch[i] = AI_fn_hAllocObjectHandle(sizeof(AI_Word), 4, aucSearchTypes[i], 0, 0);
    if (AI_st_Array* pstCandidates = AI_fn_pObjectFromHandle(ahSearch[0]))
        AI_fn_vArraySetAt(pstCandidates, 0, AI_fn_ulPointerWord(&scene.aoObjects[0]));
    static uint8_t aucSearchRecord[60];
    FuzzReader in{data, size};
    for (size_t call = 0; call < fuzzcol_kCallsMax && in.more(); ++call) {
        const uint8_t pick = in.byte();
        const bool disk = pick < 128;
        const uint16_t id = disk ? uint16_t(0x406 + pick % 38) : fuzzcol_kOtherIds[pick % std::size(fuzzcol_kOtherIds)];
        AI_Word args[AI_k_NativeMaxWords] = {};
        for (int a = 0; a < (disk ? 5 : 6); ++a) {
            switch (in.byte() % 5) {
                case 0: args[a] = AI_Word(int32_t(int8_t(in.byte()))); break;
                case 1: args[a] = in.word(); break;
                case 2: args[a] = in.word(); break;
                case 3: {
                    uint32_t w[3] = {in.word(), in.word(), in.word()};
                    std::memcpy(astVectors[a], w, sizeof w);
                    args[a] = AI_fn_ulPointerWord(astVectors[a]);
                    break;
                }
                default: args[a] = disk ? 0 : hTriangles; break;
            }
        }
        // A vector result always has its buffer, the zone matrix its room.
        if (id == 0x40B || id == 0x28F || id == 0x29B) args[0] = AI_fn_ulPointerWord(astVectors[0]);
        if (id == 0x29C) args[2] = AI_fn_ulPointerWord(&astRoom[2]);
        if (fuzzcol_IsSearch(id)) {
            for (uint32_t at = 0; at < 40; at += 4) {
                const uint32_t w = in.word();
                std::memcpy(aucSearchRecord + at, &w, 4);
            }
            // The object to skip: none or the candidate.
            const AI_Word skip = (aucSearchRecord[36] & 1) ? AI_fn_ulPointerWord(&scene.aoObjects[0]) : 0;
            std::memcpy(aucSearchRecord + 36, &skip, 4);
            std::memcpy(aucSearchRecord + 40, ahSearch, sizeof(ahSearch));
            for (uint32_t at = 56; at < 60; ++at) aucSearchRecord[at] = in.byte();
            args[0] = AI_fn_ulPointerWord(aucSearchRecord);
            for (int i = 1; i < 4; ++i)
                if (AI_st_Array* a = AI_fn_pObjectFromHandle(ahSearch[i])) AI_fn_vArrayClear(a);
        }
        // Groups and members where the group natives take them; objects
        // (members or not) where they take an object.
        if (fuzzcol_IsGroupNative(id)) {
            const uint8_t choice = uint8_t(args[0]);
            const bool member = id == 0x327 || id == 0x328;
            const void* record = member ? static_cast<const void*>(&scene.astMembers[choice % 2]) : &scene.stGroup;
            if (id != 0x321 && id != 0x32E) args[0] = (choice & 4) ? 0 : AI_fn_ulPointerWord(record);
            if (id == 0x321) args[0] = (choice & 4) ? 0 : AI_fn_ulPointerWord(&scene.stGroup);
            if (id == 0x322 || id == 0x323) {
                const OBJ_cl_GameObject* objects[3] = {nullptr, &scene.aoObjects[0], &scene.aoObjects[1]};
                args[1] = AI_fn_ulPointerWord(objects[args[1] % 3]);
            }
        }
        AI_tdpfnNative pfn = fuzzcol_Native(id);
        if (!pfn) std::abort();
        // The zone, search and group natives run on the scene's current
        // object (the group natives in its world); the others as before.
        const bool withScene = id < 0x400 || fuzzcol_IsSearch(id);
        if (withScene) pstEngine->m_pstCurrentObject = &scene.aoObjects[0];
        WOR_cl_World* poSavedWorld = WOR_g_pstCurrentWorld;
        if (fuzzcol_IsGroupNative(id)) WOR_g_pstCurrentWorld = scene.poWorld;
        // The pushed disk state goes back off the value stack.
        AI_Word* top = pstEngine->m_pulStackTop;
        pfn(args);
        pstEngine->m_pulStackTop = top;
        WOR_g_pstCurrentWorld = poSavedWorld;
        pstEngine->m_pstCurrentObject = nullptr;
        COL_fn_vForEachSlot(COL_g_poDiskTable, fuzzcol_CheckDisk, nullptr);
    }

    COL_fn_vStopModule();
    TIM_g_pstTimer = pstSavedTimer;
    AI_fn_vFreeHandleTable();
    AI_fn_vDeleteEngineRecord(pstEngine);
    AI_g_pstEngine = nullptr;
    DBG_fn_vSetErrorsQuiet(false);
    return 0;
}
