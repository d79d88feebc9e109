// The navigation natives called in any order on a small network: an area
// of five points with a square hole (two listed navshapes) and an obstacle
// entry, and a current object with a navigation object. Input: a list of
// calls, each an id byte (an index into the navigation natives) and six
// argument descriptors: a kind byte (0 a small number, 1 a raw word, 2 a
// vector, 3 a navshape word, 4 an object word, 5 none) and its bytes, so
// that navshape words, shape ids, vertex and edge indexes all come from the
// input. Every call must leave the network's outline and the navigation
// object's service bits as they were.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/world/WOR.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/FuzzKit.h"

namespace {

constexpr size_t fuzznav_kCallsMax = 40;
constexpr uint16_t fuzznav_kIds[] = {
    0x960, 0x961, 0x962, 0x963, 0x964, 0x965, 0x966, 0x967, 0x968, 0x969, 0x96A, 0x96D, 0x96E, 0x96F, 0x970,
    0x971, 0x972, 0x973, 0x974, 0x975, 0x976, 0x977, 0x978, 0x979, 0x97A, 0x97B, 0x97C, 0x97D, 0x97E, 0x97F,
    0x980, 0x981, 0x982, 0x983, 0x984, 0x985, 0x986, 0x987, 0x988, 0x989, 0x98A, 0x98B, 0x98C, 0x98D, 0x98E,
    0x98F, 0x990, 0x991, 0xABE, 0xABF, 0xAC0, 0xAC1, 0xAC2, 0xAC3, 0xAC4, 0xAC5, 0xAC6, 0xAC7, 0xAC8, 0xAC9,
    0xACA, 0xAD6, 0xAD7, 0xAD8, 0xADA, 0xAEC, 0xAED, 0xAEE, 0xAEF};
// The natives that write a vector result take its buffer first.
constexpr uint16_t fuzznav_kVectorResults[] = {0x96F, 0x97E, 0x980, 0xAC6, 0xAC9, 0xAD8};
// {id, argument} of the other arguments a native writes a vector through:
// AI code passes the address of a vector variable there, never a navshape
// or an object.
struct fuzznav_Output {
    uint16_t id;
    uint8_t argument;
};
constexpr fuzznav_Output fuzznav_kVectorOutputs[] = {{0x980, 1}, {0xABF, 0}, {0xAED, 0}};

WOR_cl_World* fuzznav_g_pstWorld = nullptr;
GEO_st_Box fuzznav_g_stBox{{-5, -5, -5}, {25, 25, 5}};

WOR_cl_World* fuzznav_World() { return fuzznav_g_pstWorld; }
const GEO_st_Box* fuzznav_Box(OBJ_cl_GameObject*, bool) { return &fuzznav_g_stBox; }

AI_tdpfnNative fuzznav_Native(uint16_t id) {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    for (size_t i = 0; i < count; ++i)
        if (pairs[i].m_uwId == id) return pairs[i].m_pfnNative;
    return nullptr;
}

NAV_st_Navshape* fuzznav_Navshape(uint16_t flags, void* target, uint32_t corners) {
    auto* n = static_cast<NAV_st_Navshape*>(MEM_fn_pvAlloc(sizeof(NAV_st_Navshape)));
    std::memset(static_cast<void*>(n), 0, sizeof(*n));
    n->m_uwReferenceCount = 1;
    n->m_uwFlags = flags;
    n->m_uwTypeMask = 1;
    n->m_ulWorkTypeMask = n->m_ulLoadedTypeMask = 0x00FFFFFFu;
    n->m_pvNetworkOrNavshape = target;
    for (uint32_t i = 0; i < corners; ++i) {
        NAV_st_NavshapeCorner c{};
        c.uwState = uint16_t(i);
        BAS_fn_ulPushValue(&n->m_stElements, &c);
    }
    return n;
}

// An object standing at (2, 2), inside the area.
OBJ_cl_GameObject* fuzznav_Object() {
    OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
    std::memset(static_cast<void*>(o), 0, sizeof(*o));
    o->m_uwReferenceCount = 1;
    auto* p = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(sizeof(MATH_st_Vector)));
    *p = {2.0f, 2.0f, 0.0f};
    o->m_pvTransform = p;
    o->m_ulIdentity = OBJ_k_Id_Position;
    return o;
}

void fuzznav_Free(OBJ_cl_GameObject* o) {
    MEM_fn_vFree(o->m_pvTransform);
    std::memset(static_cast<void*>(o), 0, sizeof(*o));
    OBJ_fn_vFreeSlotOfObject(o);
}

bool fuzznav_IsVectorResult(uint16_t id) {
    for (uint16_t v : fuzznav_kVectorResults)
        if (v == id) return true;
    return false;
}

void fuzznav_Put(std::vector<uint8_t>& out, uint8_t index, std::initializer_list<std::vector<uint8_t>> args) {
    out.push_back(index);
    size_t n = 0;
    for (const auto& a : args) {
        out.insert(out.end(), a.begin(), a.end());
        ++n;
    }
    for (; n < 6; ++n) out.push_back(5);
}

uint8_t fuzznav_Index(uint16_t id) {
    for (size_t i = 0; i < std::size(fuzznav_kIds); ++i)
        if (fuzznav_kIds[i] == id) return uint8_t(i);
    std::abort();
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const auto small = [](uint8_t v) { return std::vector<uint8_t>{0, v}; };
    const auto navshape = [](uint8_t which) { return std::vector<uint8_t>{3, which}; };
    const auto object = [](uint8_t which) { return std::vector<uint8_t>{4, which}; };
    const auto vec = [](float x, float y, float z) {
        std::vector<uint8_t> v{2};
        for (float f : {x, y, z}) {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            for (int i = 0; i < 4; ++i) v.push_back(uint8_t(w >> (8 * i)));
        }
        return v;
    };
    const auto put = [](std::vector<uint8_t>& s, uint16_t id, std::initializer_list<std::vector<uint8_t>> a) {
        fuzznav_Put(s, fuzznav_Index(id), a);
    };
    std::vector<uint8_t> shapes, paths, geometry;
    put(shapes, 0x98C, {navshape(0), small(1), small(0)});
    put(shapes, 0x96F, {vec(0, 0, 0), navshape(0), small(1), small(3)});
    put(shapes, 0x98E, {navshape(0), small(1), small(1), small(2)});
    put(shapes, 0x98E, {navshape(0), object(1), small(0), small(3)});
    put(shapes, 0x973, {small(0), navshape(0), small(1), small(2)});
    put(shapes, 0xAC3, {navshape(0), small(1), small(2), small(4), small(1)});
    put(shapes, 0x970, {navshape(0), object(0), small(2), small(1)});
    put(shapes, 0x96A, {small(0), small(0), small(0), small(0), small(0), small(0)});
    put(shapes, 0x960, {navshape(1), small(0xFF), small(0x7F)});
    put(paths, 0xAC0, {small(1), vec(1, 2, 0)});
    put(paths, 0x985, {small(0), vec(2, 2, 0), vec(15, 15, 0)});
    put(paths, 0x986, {});
    put(paths, 0x98B, {small(0)});
    put(paths, 0x972, {navshape(0), vec(2, 10, 0), navshape(0), small(1), small(2)});
    put(paths, 0x97E, {vec(0, 0, 0), small(0)});
    put(geometry, 0xAC9, {vec(0, 0, 0), vec(5, 0.5f, 0), small(2), small(0xFF)});
    put(geometry, 0xAC6, {vec(0, 0, 0), vec(5, 0.5f, 9), navshape(0)});
    put(geometry, 0x990, {navshape(0), vec(10, 7, 0), small(2)});
    put(geometry, 0x971, {navshape(0), vec(10, 2, 0), vec(10, 10, 0)});
    put(geometry, 0x991, {navshape(0), vec(5, 3, 0), small(4)});
    put(geometry, 0x988, {vec(2, 10, 0), small(1)});
    put(geometry, 0x98F, {vec(10, 10, 0), small(3), small(1)});
    put(geometry, 0xAEC, {vec(5, 0, 1)});
    put(geometry, 0xAEE, {vec(0, 0, 0.5f), vec(10, 0, 0), small(1)});
    put(geometry, 0xAED, {vec(5.2f, 0.1f, 0.25f)});
    return {shapes, paths, geometry};
}

namespace {

// A number from the input may happen to be the handle of a pointer that AI
// code handled earlier (an object or record of an earlier input, freed by
// now): no AI code holds such a word, so it is given as zero instead.
AI_Word fuzznav_Number(AI_Word w) { return !(w & AI_k_StackWordTag) && AI_fn_pWordPointer(w) ? 0 : w; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    BAS_fn_vInitScratchArea();
    // The object table lives for the whole run: a raw word of a later input
    // may name an object slot of an earlier one.
    static const bool objectTable = [] {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        return true;
    }();
    (void)objectTable;
    AI_st_Engine* e = AI_fn_pNewEngineRecord();
    AI_g_pstEngine = e;
    AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    fuzznav_g_pstWorld = WOR_fn_poNewWorld(0);
    const NAV_st_WorldServices savedServices = NAV_g_stWorldServices;
    NAV_g_stWorldServices = NAV_k_stDefaultWorldServices;
    NAV_g_stWorldServices.m_pfnCurrentWorld = &fuzznav_World;
    NAV_g_stWorldServices.m_pfnGetObjectBox = &fuzznav_Box;
    GEO_fn_vResetDiscTree();

    NAV_st_Network* network = NAV_fn_pstNewNetwork();
    const MATH_st_Vector area[5] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
    const MATH_st_Vector hole[4] = {{8, 8, 0}, {8, 12, 0}, {12, 12, 0}, {12, 8, 0}};
    NAV_fn_vAddContour(&network->m_stOwnSet, area, nullptr, 5);
    NAV_fn_vAddContour(&network->m_stOwnSet, hole, nullptr, 4);
    NAV_st_Navshape* owner = fuzznav_Navshape(NAV_k_NavshapeOwnsNetwork, network, 5);
    NAV_st_Navshape* holeShape = fuzznav_Navshape(NAV_k_NavshapeRefersToOther, owner, 4);
    NAV_st_Navshape* navshapes[2] = {owner, holeShape};
    for (NAV_st_Navshape* n : navshapes) {
        BAS_fn_ulPushValue(&network->m_stListedNavshapes, &n);
        WOR_fn_ulPushPointer(&fuzznav_g_pstWorld->mo_NavshapeTable, n);
    }
    OBJ_cl_GameObject* anchor = fuzznav_Object();
    BAS_fn_pGetElement(&owner->m_stElements, 0)->poAnchor = anchor;
    OBJ_st_Extended walkerExtended{}, obstacleExtended{};
    OBJ_cl_GameObject* walker = fuzznav_Object();
    walker->m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_NavObject;
    walker->m_pstExtended = &walkerExtended;
    walkerExtended.pstNavObject = NAV_fn_poNewNavObject();
    OBJ_cl_GameObject* obstacle = fuzznav_Object();
    obstacle->m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_NavObject;
    obstacle->m_pstExtended = &obstacleExtended;
    obstacleExtended.pstNavObject = NAV_fn_poNewNavObject();
    const NAV_st_ObstacleEntry entry{1, obstacle};
    BAS_fn_ulPushValue(&network->m_stObstacles, &entry);
    BAS_fn_ulPushValue(&network->m_stObjectsInside, &walker);
    BAS_fn_ulPushValue(&network->m_stObjectsInside, &obstacle);
    e->m_pstCurrentObject = walker;
    NAV_st_NavObject* nav = walkerExtended.pstNavObject;
    const uint32_t serviceBits = nav->m_ulFlags & 0xC0000000u;
    std::vector<MATH_st_Vector> points(BAS_fn_pGetData(&network->m_stOwnSet.stPoints),
                                       BAS_fn_pGetData(&network->m_stOwnSet.stPoints) + 9);

    // Pointer words outlive one input (a raw word of a later input may name
    // one), so the vectors and buffers they point at do too.
    static MATH_st_Vector astVectors[7];
    static MATH_st_Vector astClip[1024];
    static uint16_t auwCounts[8];
    for (MATH_st_Vector& v : astVectors) v = {};
    OBJ_cl_GameObject* objects[3] = {walker, obstacle, anchor};
    FuzzReader in{data, size};
    for (size_t call = 0; call < fuzznav_kCallsMax && in.more(); ++call) {
        const uint16_t id = fuzznav_kIds[in.byte() % std::size(fuzznav_kIds)];
        AI_Word args[AI_k_NativeMaxWords] = {};
        for (int a = 0; a < 6; ++a) {
            switch (in.byte() % 6) {
                case 0: args[a] = fuzznav_Number(AI_Word(int32_t(int8_t(in.byte())))); break;
                case 1: args[a] = fuzznav_Number(in.word()); break;
                case 2: {
                    uint32_t w[3] = {in.word(), in.word(), in.word()};
                    std::memcpy(&astVectors[a], w, sizeof w);
                    args[a] = AI_fn_ulPointerWord(&astVectors[a]);
                    break;
                }
                case 3: args[a] = AI_fn_ulPointerWord(navshapes[in.byte() % 2]); break;
                case 4: args[a] = AI_fn_ulPointerWord(objects[in.byte() % 3]); break;
                default: args[a] = 0; break;
            }
        }
        if (fuzznav_IsVectorResult(id)) args[0] = AI_fn_ulPointerWord(&astVectors[6]);
        for (const fuzznav_Output& o : fuzznav_kVectorOutputs)
            if (o.id == id) args[o.argument] = AI_fn_ulPointerWord(&astVectors[o.argument]);
        // The clipped circle writes into buffers the caller gives.
        if (id == 0x989) {
            args[2] = AI_fn_ulPointerWord(astClip);
            args[3] = AI_fn_ulPointerWord(auwCounts);
        }
        AI_tdpfnNative pfn = fuzznav_Native(id);
        if (!pfn) std::abort();
        AI_Word* top = e->m_pulStackTop;
        const AI_Word result = pfn(args);
        e->m_pulStackTop = top;
        if (id == 0x986 || id == 0x96A || id == 0x960 || id == 0x988 || id == 0x98F || id == 0xAEE)
            AI_fn_bReleaseHandle(result);
        if ((nav->m_ulFlags & 0xC0000000u) != serviceBits) std::abort();
        if (std::memcmp(points.data(), BAS_fn_pGetData(&network->m_stOwnSet.stPoints),
                        points.size() * sizeof(MATH_st_Vector)) != 0)
            std::abort();
        // A queued request is set up as the next frame would.
        NAV_fn_vPathfindSynchro();
    }

    network->m_stObjectsInside.m_ulCount = 0;
    network->m_stObstacles.m_ulCount = 0;
    NAV_fn_vDeleteNavObject(walkerExtended.pstNavObject, nullptr);
    NAV_fn_vDeleteNavObject(obstacleExtended.pstNavObject, nullptr);
    for (OBJ_cl_GameObject* o : objects) fuzznav_Free(o);
    for (NAV_st_Navshape* n : navshapes) {
        BAS_fn_vFreeArray(&n->m_stElements);
        MEM_fn_vFree(n);
    }
    NAV_fn_vReleaseNetwork(network);
    GEO_fn_vFreeDiscTree(GEO_g_pstDiscTree);
    MEM_fn_vFree(GEO_g_pstDiscTree);
    GEO_g_pstDiscTree = nullptr;
    NAV_g_stWorldServices = savedServices;
    WOR_fn_vFreeWorldRecord(fuzznav_g_pstWorld);
    fuzznav_g_pstWorld = nullptr;
    AI_fn_vFreeHandleTable();
    AI_fn_vDeleteEngineRecord(e);
    AI_g_pstEngine = nullptr;
    DBG_fn_vSetErrorsQuiet(false);
    return 0;
}
