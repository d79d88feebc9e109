// Particle natives of the current object (PAR): its particle system tree,
// the dust settings of the current world's views and the light newly spawned
// particles carry.
//
// The particle system tree of an object lives in its particle component
// (identity flag OBJ_k_Id_Particles); without it the natives do nothing.
// Sub-systems are reached by a path: an AI byte array whose bytes pick
// sub-system slots one after the other.
#include <atomic>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesGFX.h"
#include "ai/natives/detail/AI_NativesOBJ.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/world/WOR.h"

// Holds the object of the latest burst made through these natives: parn_Burst stores it after the
// emission, once per burst. It is a borrowed pointer, not an owner. The atomic makes each load and
// store whole, but the relaxed order used with it says nothing about other data, so a reader
// cannot assume that the burst count it reads belongs to this object.
std::atomic<OBJ_cl_GameObject*> PAR_g_poBurstingObject{nullptr};
// Written by PAR_SetDustSettings alone among the natives here. It stands apart from the dust block
// inside each view, which the SetViewDust natives and PAR_ResetViewDust change.
AI_st_DustSettings AI_g_stDustSettings{};

namespace {

// Every native that reaches a particle system comes through here, directly or by parn_PathSystem.
// A non-null answer therefore proves that the object is non-null too, and the callers rely on that
// when they pass the object on to parn_Burst without a test of their own.
PAR_cl_ParticleSystemInstance* parn_System(OBJ_cl_GameObject* o) {
    // The identity flag is tested before the pointers: an object without it is turned away
    // whatever its extended block holds.
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Particles) || !o->m_pstExtended || !o->m_pstExtended->pstParticles)
        return nullptr;
    // Can still be null when the component exists but has no instance, so callers test the result
    // rather than the component.
    return o->m_pstExtended->pstParticles->m_pstInstance;
}

// One step down the tree. The slot is zero-based and is checked before the array is read. An empty
// slot and a child component without an instance both give null, which callers treat as nothing
// there.
PAR_cl_ParticleSystemInstance* parn_Child(PAR_cl_ParticleSystemInstance* system, uint32_t slot) {
    if (!system || slot >= PAR_k_ChildSlotCount) return nullptr;
    PAR_st_ParticleComponent* child = system->m_apstChildren[slot];
    return child ? child->m_pstInstance : nullptr;
}

// The system a path names, from the current object's system: each byte n
// picks slot n - 1, a byte of 0 or above 16 slot 0. A handle that names no
// array is an empty path (the object's system); a missing slot on the way
// names nothing.
PAR_cl_ParticleSystemInstance* parn_PathSystem(OBJ_cl_GameObject* o, AI_Word hPath) {
    // Looked up before the handle is resolved because it is both the start of the walk and the
    // answer for an empty path. With no system on the object the path does not matter and the
    // result is null.
    PAR_cl_ParticleSystemInstance* system = parn_System(o);
    AI_st_Array* path = AI_fn_pObjectFromHandle(static_cast<AI_Handle>(hPath));
    if (!system || !path) return system;
    // The loop also stops once a step has led nowhere, so a broken path answers null and not the
    // last system that was found. An array with no elements skips the loop and gives the object's
    // own system, just as a missing array does.
    for (int32_t i = 0; i < path->m_lCount && system; ++i) {
        const uint8_t step = static_cast<uint8_t>(AI_fn_ulArrayGetAt(path, i));
        // Path bytes count from 1 while slots count from 0. The path {3, 1} goes to slot 2 of the
        // object's system and then to slot 0 of that child. Bytes 0, 1 and 17 all lead to slot 0,
        // so an odd byte still picks a child and does not end the walk.
        const uint32_t slot = step == 0 || step > PAR_k_ChildSlotCount ? 0u : step - 1u;
        system = parn_Child(system, slot);
    }
    return system;
}

// The object's matrix, or the identity at its position for an object that
// has a position only.
MATH_st_Matrix parn_EmissionMatrix(OBJ_cl_GameObject* o) {
    // Both tests are needed before the transform is read as a matrix: the flag says what kind of
    // transform the object has, the pointer that there is one. The object itself must be non-null,
    // which callers ensure by finding its particle system first.
    if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) return *OBJ_fn_pstMatrix(o);
    MATH_st_Matrix m{};
    m.T = *OBJ_fn_pGetPosition(o);
    MATH_fn_vSetRotationIdentity(&m);
    return m;
}

float parn_Time() {
    // The game clock narrowed to the float that the emission calls take. Without a timer the burst
    // is stamped with time 0.
    const TIM_st_Timer* timer = TIM_g_pstTimer;
    return timer ? float(timer->m_dGameTime) : 0.0f;
}

// Every burst native: the system's visibility and level of detail are
// refreshed at once (the count takes the current LOD's scale), the burst
// lands before the frame's draw gathers it, and it is counted once with the
// object as the bursting object. The root's own burst counts itself.
void parn_Burst(OBJ_cl_GameObject* o, PAR_cl_ParticleSystemInstance* system, int32_t lChild) {
    // Has to come before the emission, since the burst's particle count depends on the level of
    // detail refreshed here.
    PAR_fn_vRefreshSystemVisibility(o, WOR_g_pstCurrentWorld, system, true);
    const MATH_st_Matrix matrix = parn_EmissionMatrix(o);
    // A negative lChild means the system's own burst, otherwise it is the zero-based child slot.
    // Callers pass -1 or a value that was a byte, so a script's slot number can never turn into
    // the negative case.
    if (lChild < 0) PAR_fn_vEmitBurst(system, &matrix, parn_Time(), nullptr);
    else PAR_fn_vEmitChildBurst(system, uint32_t(lChild), &matrix, parn_Time());
    // Adds one for the cases the emission does not count itself. A burst of the object's own
    // system, with no m_pstRoot, adds nothing here; a sub-system's own burst adds one, and so does
    // a child burst from any system. Dropping the condition would count root bursts twice.
    if (lChild >= 0 || system->m_pstRoot) PAR_g_ulBurstCount.fetch_add(1, std::memory_order_relaxed);
    PAR_g_poBurstingObject.store(o, std::memory_order_relaxed);
}

// How long one sample particle of the system (or of its child entry) takes
// to come down to the limit; 0 when it starts there or below.
float parn_SampleLifetime(OBJ_cl_GameObject* o, int32_t lChild, float fLimit) {
    // Samples start from the object's own system; no path is taken. lChild only chooses which
    // entry of that system's model is measured, with -1 for the model itself.
    PAR_cl_ParticleSystemInstance* system = parn_System(o);
    if (!system || !system->m_pstModel) return 0.0f;
    float point[3];
    // The emit point is drawn from the system even when a child entry is measured, so both kinds
    // of measurement start from the same emission shape. The point and the object's matrix are
    // handed over separately and are not combined here.
    PAR_fn_vSampleEmitPoint(system, point);
    const MATH_st_Vector start{point[0], point[1], point[2]};
    const MATH_st_Matrix matrix = parn_EmissionMatrix(o);
    if (lChild < 0) return PAR_fn_fMeasureParticleTime(system, system->m_pstModel, &matrix, &start, fLimit);
    return PAR_fn_fMeasureChildParticleTime(system, system->m_pstModel, uint32_t(lChild), &matrix, &start, fLimit);
}

// Writes all three floats or none: a vector that cannot be read leaves the target as it was.
void parn_CopyVector(float* out, AI_Word w) {
    MATH_st_Vector v;
    if (!AI_fn_bReadFiniteVector(w, "A particle system vector", &v)) return;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Both vectors are read before either is stored, so a bad second vector cannot leave a new first
// one beside an old second one. The order of the arguments decides which field gets which vector;
// nothing here sorts a minimum from a maximum.
void parn_SetVectorPair(float* first, float* second, AI_Word wFirst, AI_Word wSecond) {
    MATH_st_Vector a, b;
    if (!AI_fn_bReadFiniteVector(wFirst, "A particle system vector", &a) ||
        !AI_fn_bReadFiniteVector(wSecond, "A particle system vector", &b))
        return;
    first[0] = a.x, first[1] = a.y, first[2] = a.z;
    second[0] = b.x, second[1] = b.y, second[2] = b.z;
}

void parn_SetEmissionVectors(AI_Word hPath, uint32_t ulMode, AI_Word wMin, AI_Word wMax) {
    PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), hPath);
    if (!system) return;
    // The shape kind changes as soon as the system is found. If the pair below cannot be read, the
    // system has the new kind with the shape vectors it held before.
    system->m_ulShapeKind = ulMode;
    parn_SetVectorPair(system->m_stShapeMin, system->m_stShapeMax, wMin, wMax);
}

// The counterpart of parn_SetEmissionVectors for the kinds described by two radii. The radii are
// plain floats carried in the words, so there is no read that can fail, and kind and radii change
// together.
void parn_SetEmissionRadii(AI_Word hPath, uint32_t ulMode, AI_Word wMin, AI_Word wMax) {
    PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), hPath);
    if (!system) return;
    system->m_ulShapeKind = ulMode;
    system->m_fRadiusMin = AI_fn_fWordFloat(wMin);
    system->m_fRadiusMax = AI_fn_fWordFloat(wMax);
}

// Sets or clears the given bits and keeps the rest of the word, since a view's dust flags share
// one word. With word 0x5 and flag 0x2, on gives 0x7 and off gives 0x5.
void parn_SetFlag(uint32_t& word, uint32_t flag, bool bOn) { word = bOn ? word | flag : word & ~flag; }

}  // namespace

// ---- Bursts ---------------------------------------------------------------------------

AI_Word AI_Function_PAR_EmitBurst(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // Passing -1 bursts the system itself and not one of its child entries. The object needs no
    // test because parn_System answers null for a null object.
    if (PAR_cl_ParticleSystemInstance* system = parn_System(o)) parn_Burst(o, system, -1);
    return 0;
}

// The slot is zero-based, unlike the bytes of a path: 0 is the first child here, where a path
// would say 1. A slot at or past PAR_k_ChildSlotCount does nothing.
AI_Word AI_Function_PAR_EmitSubBurst(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const uint8_t child = AI_fn_ucWordByte(args[0]);
    PAR_cl_ParticleSystemInstance* system = parn_System(o);
    if (system && child < PAR_k_ChildSlotCount) parn_Burst(o, system, child);
    return 0;
}

// With an empty path this does the same as PAR_EmitBurst. The burst is still placed by the
// object's matrix, however deep the system sits in the tree.
AI_Word AI_Function_PAR_EmitBurstAt(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(o, args[0])) parn_Burst(o, system, -1);
    return 0;
}

// The path names the parent and args[1] the child slot in it, so the two number differently: path
// {2} with child 0 goes to slot 1 of the object's system and bursts that system's entry 0.
AI_Word AI_Function_PAR_EmitChildBurst(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const uint8_t child = AI_fn_ucWordByte(args[1]);
    PAR_cl_ParticleSystemInstance* system = parn_PathSystem(o, args[0]);
    if (system && child < PAR_k_ChildSlotCount) parn_Burst(o, system, child);
    return 0;
}

// ---- Queries, kills and samples ---------------------------------------------------------

AI_Word AI_Function_PAR_GetChildCount(const AI_Word*) {
    const PAR_cl_ParticleSystemInstance* system = parn_System(AI_fn_poCurrentObject());
    if (!system || !system->m_pstModel) return 0;
    AI_Word count = 0;
    // Counts the model's filled entries, not the live instances, and only one level deep. The
    // filled entries need not be the first ones: with entries 0 and 3 in use the answer is 2, so
    // the count is no upper limit for child slots.
    for (const PAR_st_ChildEntry& entry : system->m_pstModel->m_astChildren) count += entry.m_pstModel ? 1 : 0;
    return count;
}

// An object without a system answers true, so a script that waits for a child to die does not wait
// on something that is not there.
AI_Word AI_Function_PAR_IsChildDead(const AI_Word* args) {
    const PAR_cl_ParticleSystemInstance* system = parn_System(AI_fn_poCurrentObject());
    return AI_fn_ulBoolWord(!system || PAR_fn_bChildIsEmpty(system, AI_fn_ucWordByte(args[0])));
}

// Asks about the whole tree below the object's system and not just its own particles. No system
// counts as dead.
AI_Word AI_Function_PAR_IsDead(const AI_Word*) {
    const PAR_cl_ParticleSystemInstance* system = parn_System(AI_fn_poCurrentObject());
    return AI_fn_ulBoolWord(!system || PAR_fn_bTreeIsEmpty(system));
}

// A path that runs into a missing slot also reads as dead, so true does not prove that the path
// names a system.
AI_Word AI_Function_PAR_IsDeadAt(const AI_Word* args) {
    const PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0]);
    return AI_fn_ulBoolWord(!system || PAR_fn_bTreeIsEmpty(system));
}

// An empty path means the object's own system here too, so a handle that resolves to no array
// kills that system's particles and is not ignored.
AI_Word AI_Function_PAR_KillParticlesAt(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0])) PAR_fn_vKillAllParticles(system);
    return 0;
}

// The limit comes in and the time goes out as floats carried in a word. A time of 0 can also mean
// that there is no system or no model to measure.
AI_Word AI_Function_PAR_SampleLifetime(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulFloatWord(o ? parn_SampleLifetime(o, -1, AI_fn_fWordFloat(args[0])) : 0.0f);
}

AI_Word AI_Function_PAR_SampleChildLifetime(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const uint8_t child = AI_fn_ucWordByte(args[0]);
    // The slot is checked here because parn_SampleLifetime passes it on as an index without a
    // range test. The zero is returned as a float word, as the native's other answers are.
    if (!o || child >= PAR_k_ChildSlotCount) return AI_fn_ulFloatWord(0.0f);
    return AI_fn_ulFloatWord(parn_SampleLifetime(o, child, AI_fn_fWordFloat(args[1])));
}

// ---- The values of a system ---------------------------------------------------------------

AI_Word AI_Function_PAR_SetBurstCount(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0])) {
        // Both words are stored as given, the first as the rate and the second as the burst
        // maximum. Neither is checked against the other.
        system->m_ulRate = args[1];
        system->m_ulBurstMax = args[2];
    }
    return 0;
}

// Value 1 is the size scale, value 2 the life scale and value 3 the alpha scale. The numbering is
// not shared with the effect component natives, where value 1 is the lifetime and the size scale
// is value 7.
AI_Word AI_Function_PAR_SetSystemValue1(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0]))
        system->m_fSizeScale = AI_fn_fWordFloat(args[1]);
    return 0;
}

// Changes only the system the path ends at; the assignment does not go down to its children, which
// have to be addressed by paths of their own.
AI_Word AI_Function_PAR_SetSystemValue2(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0]))
        system->m_fLifeScale = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_PAR_SetSystemValue3(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0]))
        system->m_fAlphaScale = AI_fn_fWordFloat(args[1]);
    return 0;
}

// The pair is the lower and upper start velocity, taken in that order. If either vector cannot be
// read both keep their old values.
AI_Word AI_Function_PAR_SetVectorsA(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0]))
        parn_SetVectorPair(system->m_afStartVelocityMin, system->m_afStartVelocityMax, args[1], args[2]);
    return 0;
}

// The two vectors are different things, the emitter offset and the emit axis, but go through the
// pair helper. An axis that cannot be read therefore also leaves the offset unchanged.
AI_Word AI_Function_PAR_SetVectorsC(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0]))
        parn_SetVectorPair(system->m_stEmitterOffset, system->m_stEmitAxis, args[1], args[2]);
    return 0;
}

// Writes the same offset as PAR_SetVectorsA's sibling PAR_SetVectorsC does, but leaves the emit
// axis alone.
AI_Word AI_Function_PAR_SetOffset(const AI_Word* args) {
    if (PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), args[0]))
        parn_CopyVector(system->m_stEmitterOffset, args[1]);
    return 0;
}

// Mode 0 takes its pair the other way round: the second vector first.
AI_Word AI_Function_PAR_SetEmissionMode0(const AI_Word* args) {
    // The script's third word ends up in m_stShapeMin and its second in m_stShapeMax. Bringing the
    // order in line with mode 1 would swap the two for existing scripts.
    parn_SetEmissionVectors(args[0], 0, args[2], args[1]);
    return 0;
}

AI_Word AI_Function_PAR_SetEmissionMode1(const AI_Word* args) {
    parn_SetEmissionVectors(args[0], 1, args[1], args[2]);
    return 0;
}

// Modes 2 and 3 write the same two radius fields and differ only in the shape kind stored with
// them.
AI_Word AI_Function_PAR_SetEmissionMode2(const AI_Word* args) {
    parn_SetEmissionRadii(args[0], 2, args[1], args[2]);
    return 0;
}

AI_Word AI_Function_PAR_SetEmissionMode3(const AI_Word* args) {
    parn_SetEmissionRadii(args[0], 3, args[1], args[2]);
    return 0;
}

// The record {path, start colour, end colour, start intensity, end
// intensity}: colours ARGB, their channels scaled by the intensity.
AI_Word AI_Function_PAR_SetColors(const AI_Word* args) {
    // The field order is the memory layout scripts fill in, so fields may not be moved, added or
    // resized without changing the scripts as well.
    struct ColourRecord {
        AI_Word m_hPath;
        uint32_t m_ulStart, m_ulEnd;
        float m_fStartIntensity, m_fEndIntensity;
    } record;
    const void* pv = AI_fn_pWordBytes(args[0], sizeof(record));
    if (!pv) return 0;
    // Copied out rather than read in place, so the script's bytes need no particular alignment.
    // The path handle is inside the record, which is why the system is looked up only after the
    // copy.
    std::memcpy(&record, pv, sizeof(record));
    PAR_cl_ParticleSystemInstance* system = parn_PathSystem(AI_fn_poCurrentObject(), record.m_hPath);
    if (!system) return 0;
    PAR_fn_vSetColourA(system, record.m_ulStart, record.m_fStartIntensity);
    PAR_fn_vSetColourB(system, record.m_ulEnd, record.m_fEndIntensity);
    // One flag covers both colours, so it is set after the start and the end colour have been
    // stored.
    system->m_bColourOverride = 1;
    return 0;
}

// ---- Views and the spawn light ------------------------------------------------------------

AI_Word AI_Function_PAR_SetViewDustWord(const AI_Word* args) {
    if (GFX_st_View* view = gfxn::View(args[0])) view->m_stDust.m_ulWord = args[1];
    return 0;
}

AI_Word AI_Function_PAR_SetViewDustFlag(const AI_Word* args) {
    // The switch is reduced to a byte before it is tested, and only the GFX_k_ViewDustOn bit
    // changes. The view's word and vector stay as they are.
    if (GFX_st_View* view = gfxn::View(args[0]))
        parn_SetFlag(view->m_stDust.m_ulFlags, GFX_k_ViewDustOn, AI_fn_ucWordByte(args[1]));
    return 0;
}

AI_Word AI_Function_PAR_SetViewDustVector(const AI_Word* args) {
    GFX_st_View* view = gfxn::View(args[0]);
    if (!view) return 0;
    // The vector is stored even when args[1] is 0; the flag below only says whether it is on. Here
    // the whole word is tested, so a value of 0x100 counts as on.
    view->m_stDust.m_stVector = {AI_fn_fWordFloat(args[2]), AI_fn_fWordFloat(args[3]), AI_fn_fWordFloat(args[4])};
    parn_SetFlag(view->m_stDust.m_ulFlags, GFX_k_ViewDustVector, args[1] != 0);
    return 0;
}

// Only leaves a mark on the view. The dust word, flags and vector are not touched by this call.
AI_Word AI_Function_PAR_ResetViewDust(const AI_Word* args) {
    if (GFX_st_View* view = gfxn::View(args[0])) view->m_stDust.m_ucReset = 1;
    return 0;
}

// New particles that carry a light take the object's light and follow its
// matrix; an object that is no light with a matrix clears the spawn light.
AI_Word AI_Function_PAR_SetSpawnLight(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[0], "OBJ natives");
    LIG_st_Light* light = nullptr;
    MATH_st_Matrix* matrix = nullptr;
    // All of these must hold before the light and the matrix are read. A null object, or one that
    // fails any of them, leaves both pointers null, which is how a script switches the spawn light
    // off.
    if (o && (o->m_ulIdentity & OBJ_k_Id_Light) && (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pstExtended &&
        o->m_pvTransform) {
        light = o->m_pstExtended->pstLight;
        matrix = OBJ_fn_pstMatrix(o);
    }
    // Keeps the two globals a pair: both set or both null. An object flagged as a light but
    // without light data would otherwise leave a matrix with no light.
    if (!light || !matrix) light = nullptr, matrix = nullptr;
    // Both globals point at data of the object and are not copies, so later changes to the light
    // or its matrix show through them. They stay set until the next call of this native replaces
    // them.
    PAR_g_pvScriptLight = light;
    PAR_g_pstScriptLightMatrix = matrix;
    return 0;
}

AI_Word AI_Function_PAR_SetDustSettings(const AI_Word* args) {
    AI_g_stDustSettings.m_ucByte = AI_fn_ucWordByte(args[0]);
    AI_g_stDustSettings.m_ulWord = args[1];
    return 0;
}

// Takes the call and answers 0. Several table entries below share it, so each of those ids still
// resolves to a callable function.
AI_Word AI_Function_PAR_Reserved(const AI_Word*) { return 0; }

const AI_st_NativePair* AI_fn_pNativesPAR(size_t* pCount) {
    // Static, so the returned pointer stays valid after the call. The ids are not in ascending
    // order and must not be searched as if they were. The reserved entries are written out because
    // one function serves eight ids, each under its own name. The letters after the colon match
    // the argument words a native reads: PAR_SetViewDustVector has five and uses args[0] to
    // args[4].
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x4B6, PAR_EmitBurst, "n:"),
        AI_NATIVE(0x4B8, PAR_EmitSubBurst, "n:i"),
        AI_NATIVE(0xA5E, PAR_EmitBurstAt, "n:i"),
        AI_NATIVE(0xA68, PAR_EmitChildBurst, "n:ii"),
        AI_NATIVE(0x4B7, PAR_GetChildCount, "i:"),
        AI_NATIVE(0x4B9, PAR_IsChildDead, "b:i"),
        AI_NATIVE(0x4B5, PAR_IsDead, "b:"),
        AI_NATIVE(0xA5D, PAR_IsDeadAt, "b:i"),
        AI_NATIVE(0xA67, PAR_KillParticlesAt, "n:i"),
        AI_NATIVE(0xA5B, PAR_SampleLifetime, "f:f"),
        AI_NATIVE(0xA5C, PAR_SampleChildLifetime, "f:if"),
        AI_NATIVE(0xA60, PAR_SetBurstCount, "n:iii"),
        AI_NATIVE(0xA61, PAR_SetSystemValue1, "n:if"),
        AI_NATIVE(0xA7A, PAR_SetSystemValue2, "n:if"),
        AI_NATIVE(0xA6B, PAR_SetSystemValue3, "n:if"),
        AI_NATIVE(0xA5F, PAR_SetVectorsA, "n:ipp"),
        AI_NATIVE(0xA69, PAR_SetVectorsC, "n:ipp"),
        AI_NATIVE(0xA66, PAR_SetOffset, "n:ip"),
        AI_NATIVE(0xA63, PAR_SetEmissionMode0, "n:ipp"),
        AI_NATIVE(0xA65, PAR_SetEmissionMode1, "n:ipp"),
        AI_NATIVE(0xA64, PAR_SetEmissionMode2, "n:iff"),
        AI_NATIVE(0xA62, PAR_SetEmissionMode3, "n:iff"),
        AI_NATIVE(0xA6A, PAR_SetColors, "n:p"),
        AI_NATIVE(0xA72, PAR_SetViewDustWord, "n:ii"),
        AI_NATIVE(0xA73, PAR_SetViewDustFlag, "n:ii"),
        AI_NATIVE(0xA79, PAR_SetViewDustVector, "n:iifff"),
        AI_NATIVE(0xA77, PAR_ResetViewDust, "n:i"),
        AI_NATIVE(0xA74, PAR_SetSpawnLight, "n:o"),
        AI_NATIVE(0xA6D, PAR_SetDustSettings, "n:ii"),
        AI_st_NativePair{0xA6C, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA6C", "n:"},
        AI_st_NativePair{0xA6E, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA6E", "n:"},
        AI_st_NativePair{0xA6F, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA6F", "n:"},
        AI_st_NativePair{0xA70, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA70", "n:"},
        AI_st_NativePair{0xA71, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA71", "n:"},
        AI_st_NativePair{0xA75, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA75", "n:"},
        AI_st_NativePair{0xA76, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA76", "n:"},
        AI_st_NativePair{0xA78, &AI_Function_PAR_Reserved, "AI_Function_PAR_ReservedA78", "n:"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
