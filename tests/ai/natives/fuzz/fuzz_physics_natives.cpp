// The physics natives (bodies, shapes, joints, controllers, Verlet soft
// objects, ragdolls, the collision info and ray casts) called in any order
// on a sample dynamics object of two configurations (bone-, shape- and
// object-posed bodies; shapes and joints in the first), with body, shape,
// joint, entry and slot indexes, numbers and vectors from the input (NaN
// and huge values included). Input: a list of calls, each a byte choosing
// the native, a byte of which the low bit makes the queue record (flushed
// after the call), and six argument descriptors: a kind byte (0 a small
// number, 1 a raw word, 2 a float, 3 a vector or matrix, 4 the contact
// array, 5 none) and its bytes; an object argument takes the sample object,
// a second object or none by the descriptor's byte. Nothing may be read or
// written out of bounds (the sanitizers watch).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "tests/kit/FuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

constexpr size_t fuzzphy_kCallsMax = 40;
constexpr int fuzzphy_kArgs = 6;

std::vector<uint8_t> fuzzphy_Definition() {
    dynwrite::Config first;
    for (uint8_t flags : {0x06, 0x02, 0x03}) first.bodies.push_back(dynwrite::body(flags));
    first.parts = {dynwrite::part(0, 0x80, 0), dynwrite::part(1, 0x80, 1), dynwrite::part(2, 0x80, 1)};
    for (PHY_st_PartDef& p : first.parts) p.m_fDensity = 1.0f;
    first.joints = {dynwrite::joint(1, 0, 1), dynwrite::joint(0, 1, 2), dynwrite::joint(4, 0, 2)};
    dynwrite::Config second;
    for (uint8_t flags : {0x0A, 0x82}) second.bodies.push_back(dynwrite::body(flags));
    return dynwrite::definition({first, second});
}

// The natives of the physics files in one table.
std::vector<AI_st_NativePair> fuzzphy_Natives() {
    std::vector<AI_st_NativePair> out;
    for (auto list : {&AI_fn_pNativesPHY_Bodies, &AI_fn_pNativesPHY_Shapes, &AI_fn_pNativesPHY_Controller, &AI_fn_pNativesVRL,
                      &AI_fn_pNativesRAG, &AI_fn_pNativesCOL_Rays}) {
        size_t count = 0;
        const AI_st_NativePair* pairs = list(&count);
        out.insert(out.end(), pairs, pairs + count);
    }
    return out;
}

void fuzzphy_Put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const size_t count = fuzzphy_Natives().size();
    // Every native once with body 1, a float 2.0 and a unit vector, the
    // queue recording every other call; then body 3 (one past the count)
    // and the contact array.
    std::vector<uint8_t> each;
    for (size_t i = 0; i < count; ++i) {
        fuzzphy_Put(each, {uint8_t(i), uint8_t(i & 1), 0, 1, 2, 0x00, 0x00, 0x00, 0x40, 3});
        for (int k = 0; k < 12; ++k) each.push_back(k % 4 == 3 ? 0x3F : 0x00);
        fuzzphy_Put(each, {0, 3, 4, 5});
    }
    std::vector<uint8_t> edges;
    for (size_t i = 0; i < count; ++i) {
        fuzzphy_Put(edges, {uint8_t(i), 0, 4, 0, 3, 1, 0xFF, 0xFF, 0xC0, 0x7F, 0, 0xFF, 2, 0xFF, 0xFF, 0xFF, 0xFF});
        edges.push_back(5);
    }
    return {each, edges};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    BAS_fn_vInitScratchArea();
    AI_st_Engine* engine = AI_fn_pNewEngineRecord();
    AI_g_pstEngine = engine;
    AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
    TIM_st_Timer timer{};
    timer.m_fRawFrameDelta = 1.0f / 60.0f;
    timer.m_fTimeScale = 1.0f;
    TIM_st_Timer* savedTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    PHY_fn_vCreateCommandQueue();
    VRL_g_pstPool = VRL_fn_pstNewPool();
    VRL_fn_vInitPool();
    RAG_fn_vAllocTemplateTable();

    // The sample object: a matrix 2 m up, its dynamics built and running.
    static MATH_st_Matrix matrices[2];
    matrices[0] = matrices[1] = MATH_g_stIdentityMatrix;
    matrices[0].T.z = 2.0f;
    static OBJ_cl_GameObject object;
    object = OBJ_cl_GameObject{};
    object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
    object.m_pvTransform = matrices;
    object.m_ucRuntimeFlags = 0x01;
    // Its collision primitives (a sphere, a box), its collision info and a
    // partner in its overlap list.
    static OBJ_st_Extended extended;
    extended = OBJ_st_Extended{};
    static OBJ_st_CollisionInfo info;
    info = OBJ_st_CollisionInfo{};
    static OBJ_cl_GameObject other;
    other = OBJ_cl_GameObject{};
    other.m_ulIdentity = OBJ_k_Id_Matrix;
    other.m_pvTransform = matrices;
    static OBJ_cl_GameObject* overlaps[1];
    overlaps[0] = &other;
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(2);
    ++set->m_uwReferenceCount;
    const float sphere[4] = {0.0f, 0.0f, 0.0f, 0.5f}, box[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    COL_st_Primitive* prims[2] = {COL_fn_poNewPrimitive(), COL_fn_poNewPrimitive()};
    COL_fn_vSetPrimitiveGeometry(prims[0], COL_k_PrimSphere, sphere, 4);
    COL_fn_vSetPrimitiveGeometry(prims[1], COL_k_PrimBox, box, 6);
    PHY_fn_vSetShape(set, prims[0], 0);
    PHY_fn_vSetShape(set, prims[1], 1);
    extended.pstShapeSet = set;
    extended.pstCollisionInfo = &info;
    extended.ppoOverlaps = overlaps;
    extended.uwOverlapCount = 1;
    object.m_pstExtended = &extended;
    object.m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet | OBJ_k_Id_CollisionInfo | OBJ_k_Id_OverlapList;
    const std::vector<uint8_t> definition = fuzzphy_Definition();
    ByteReader reader(definition.data(), definition.size());
    PHY_st_DynamicsObject* dynamics = PHY_fn_pNewEmbeddedDynamicsRef(reader);
    object.m_pstDynamics = dynamics;
    PHY_fn_vActivateDynamics(dynamics);
    OBJ_cl_GameObject* list[1] = {&object};
    PHY_fn_vDynamicsFetchTask(list, 1);
    PHY_fn_vFlushCommands();
    engine->m_pstCurrentObject = &object;

    // Argument buffers outlive one input (a raw word of a later input may
    // name one), each large enough for a matrix and for the longest
    // exclusion list a ray cast reads.
    alignas(16) static unsigned char buffers[fuzzphy_kArgs + 1][1024];
    std::memset(buffers, 0, sizeof(buffers));
    const AI_Handle contacts = AI_fn_hAllocObjectHandle(sizeof(PHY_st_ContactEntry), 4, 0xFF, 0, 0);

    static const std::vector<AI_st_NativePair> natives = fuzzphy_Natives();
    const AI_st_NativePair* pairs = natives.data();
    const size_t count = natives.size();
    const uint8_t groupFirst = PHY_g_ucControllerGroupFirstBit, groupCount = PHY_g_ucControllerGroupBitCount;
    FuzzReader in{data, size};
    bool stepping = false;
    for (size_t call = 0; call < fuzzphy_kCallsMax && in.more(); ++call) {
        const AI_st_NativePair& pair = pairs[in.byte() % count];
        const bool record = (in.byte() & 1) != 0;
        AI_Word args[AI_k_NativeMaxWords] = {};
        for (int a = 0; a < fuzzphy_kArgs; ++a) {
            switch (in.byte() % 6) {
            case 0: args[a] = AI_Word(int32_t(int8_t(in.byte()))); break;
            case 1:
            case 2: args[a] = in.word(); break;
            case 3: {
                uint32_t w[3] = {in.word(), in.word(), in.word()};
                std::memcpy(buffers[a], w, sizeof(w));
                args[a] = AI_fn_ulPointerWord(buffers[a]);
                break;
            }
            case 4: args[a] = AI_Word(contacts); break;
            default: args[a] = 0; break;
            }
        }
        // An object argument names an object, or none.
        const char* letters = pair.m_szSignature ? std::strchr(pair.m_szSignature, ':') : nullptr;
        for (int a = 0; letters && letters[1 + a] && a < fuzzphy_kArgs; ++a) {
            const int slot = (pair.m_szSignature[0] == 'V' || pair.m_szSignature[0] == 'M') ? a + 1 : a;
            if (letters[1 + a] == 'o' && slot < fuzzphy_kArgs) {
                OBJ_cl_GameObject* choice[3] = {nullptr, &object, &other};
                args[slot] = AI_fn_ulPointerWord(choice[args[slot] % 3]);
            }
        }
        // A vector or matrix result always has its buffer; a text argument
        // is never a raw word.
        const char result = pair.m_szSignature ? pair.m_szSignature[0] : 'n';
        if (result == 'V' || result == 'M') args[0] = AI_fn_ulPointerWord(buffers[fuzzphy_kArgs]);
        if (pair.m_uwId == 0x699) args[0] = 0;
        // While the scene steps, AI code runs with the queue recording, as
        // in the frame; the queue runs once the results are fetched.
        PHY_g_pstCommandQueue->m_ucRecord = record || stepping ? 1 : 0;
        AI_Word* top = engine->m_pulStackTop;
        pair.m_pfnNative(args);
        engine->m_pulStackTop = top;
        if (!stepping) {
            PHY_g_pstCommandQueue->m_ucRecord = 0;
            PHY_fn_vFlushCommands();
        }
        // Every eighth call the frame's step: recording, the simulation,
        // then (eight calls on, or at the end) the fetch and the queue.
        if (call % 8 == 7) {
            if (stepping) PHY_fn_vFetchAfterAiTask();
            PHY_g_pstCommandQueue->m_ucRecord = 0;
            PHY_fn_vSimulateTask();
            PHY_fn_vSimulate(1.0f / 60.0f);
            VRL_fn_vUpdateAll(1.0f / 30.0f);
            stepping = true;
        }
    }
    if (stepping) PHY_fn_vFetchAfterAiTask();
    PHY_g_pstCommandQueue->m_ucRecord = 0;

    engine->m_pstCurrentObject = nullptr;
    PHY_g_ucControllerGroupFirstBit = groupFirst;
    PHY_g_ucControllerGroupBitCount = groupCount;
    AI_fn_bReleaseHandle(contacts);
    PHY_fn_vReleaseDynamicsObject(dynamics);
    VRL_fn_vFreePool(VRL_g_pstPool);
    VRL_g_pstPool = nullptr;
    RAG_fn_vFreeTemplateTable();
    PHY_fn_vReleaseShapeSet(set);
    PHY_fn_vClosePhysics();
    TIM_g_pstTimer = savedTimer;
    AI_fn_vFreeTempStringPool();
    AI_fn_vFreeHandleTable();
    AI_fn_vDeleteEngineRecord(engine);
    AI_g_pstEngine = nullptr;
    DBG_fn_vSetErrorsQuiet(false);
    return 0;
}
