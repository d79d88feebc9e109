// Effect natives of the current object (PAR): the components of its effect
// set, started, stopped and tuned one by one or all together.
//
// Starts, stops, kills and events are requests: the component's next update
// in "Special FX", which runs after the AI in every frame, carries them out.
// A component index at or past the set's count names nothing: the native
// does nothing and answers its neutral value.
#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesOBJ.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/game/world/WOR.h"

namespace {

// The starting point of the natives in this group: the set is looked up again on every call and no
// pointer is kept between calls, so a change of current object takes effect at once. Null covers
// both no current object and an object without a set.
GFX_st_EffectSet* fxn_Set() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? WOR_fn_pstEffectSetOf(o) : nullptr;
}

// Turns a script's index into a component and is the bounds check the single-component natives
// rely on. With a count of 3 the indices 0 to 2 are good and 3 gives null. The pointer goes into
// the set's own array and is used only within the call.
GFX_st_EffectComponent* fxn_Component(AI_Word ulIndex) {
    GFX_st_EffectSet* set = fxn_Set();
    if (!set || ulIndex >= set->m_ucComponentCount) return nullptr;
    return &set->m_pstComponents[ulIndex];
}

// The emitter of a kind-1 component, null for every other component.
PAR_st_EffectEmitter* fxn_Emitter(AI_Word ulIndex) {
    GFX_st_EffectComponent* c = fxn_Component(ulIndex);
    // The payload is an untyped pointer and the kind alone says what it points to, so the kind
    // must be tested before the cast. A particle component without a payload gives null as well,
    // and callers need only the one test.
    return c && c->m_ulKind == GFX_k_FxKindParticles ? static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload) : nullptr;
}

// The kind check of fxn_Emitter, for trails. Null means either another kind or a trail without a
// payload; fxn_Done has already tested the kind, so there it can only be the missing payload.
const TRL_st_Trail* fxn_Trail(const GFX_st_EffectComponent& c) {
    return c.m_ulKind == GFX_k_FxKindTrail ? static_cast<const TRL_st_Trail*>(c.m_pvPayload) : nullptr;
}

// Whether an emitter's parameters ask for emission without a budget (the
// flag byte scripts test).
bool fxn_ModelFlagSet(const GFX_st_EffectComponent& c) {
    // Another kind, a missing payload and missing parameters all answer false. Callers that negate
    // the result must decide for themselves whether such a component should count as clear.
    if (c.m_ulKind != GFX_k_FxKindParticles || !c.m_pvPayload) return false;
    const PAR_st_EffectParticleParams* p = static_cast<const PAR_st_EffectEmitter*>(c.m_pvPayload)->m_pstParams;
    return p && p->m_ucContinuous != 0;
}

// An emitter without live particles, a trail that has finished; a motion
// history never, anything else always.
bool fxn_Done(const GFX_st_EffectComponent& c) {
    switch (c.m_ulKind) {
    case GFX_k_FxKindParticles: return !GFX_fn_bEffectComponentActive(&c);
    // A false answer here would hold back any test over the whole set, which is why PAR_AreAllDone
    // filters by kind before it asks.
    case GFX_k_FxKindMotion: return false;
    case GFX_k_FxKindTrail: {
        const TRL_st_Trail* t = fxn_Trail(c);
        // A trail without a payload has nothing to draw to an end and counts as done.
        return !t || (t->m_ucFlags & TRL_k_FlagFinished);
    }
    default: return true;
    }
}

template <class Fn> void fxn_ForEach(Fn fn) {
    if (GFX_st_EffectSet* set = fxn_Set())
        for (uint32_t i = 0; i < set->m_ucComponentCount; ++i) fn(set->m_pstComponents[i]);
}

// True when there is no set or the set is empty, so the natives asking about all components answer
// true for an object without effects. It stops at the first component that fails, so the test
// passed in must not be relied on to visit every component.
template <class Fn> bool fxn_All(Fn fn) {
    GFX_st_EffectSet* set = fxn_Set();
    if (!set) return true;
    for (uint32_t i = 0; i < set->m_ucComponentCount; ++i)
        if (!fn(set->m_pstComponents[i])) return false;
    return true;
}

// A component is finished when it has nothing left to do (the component
// finished test); the motion history of a set never counts.
bool fxn_FinishedOrNotAsked(const GFX_st_EffectComponent& c) {
    // Counts a motion history as finished so that it cannot block the whole set. fxn_Done treats
    // the same kind the opposite way and calls it never done.
    return c.m_ulKind == GFX_k_FxKindMotion || GFX_fn_bEffectComponentIdle(&c);
}

}  // namespace

// ---- The set and its components --------------------------------------------------------

AI_Word AI_Function_PAR_GetComponentCount(const AI_Word*) {
    // An object without a set answers 0, the same as a set without components.
    const GFX_st_EffectSet* set = fxn_Set();
    return set ? set->m_ucComponentCount : 0;
}

// Agrees with PAR_GetComponentCount being 0, including for an object that has no set.
AI_Word AI_Function_PAR_HasNoComponent(const AI_Word*) {
    const GFX_st_EffectSet* set = fxn_Set();
    return AI_fn_ulBoolWord(!set || set->m_ucComponentCount == 0);
}

// An index out of range answers false, so false does not show that the component exists.
AI_Word AI_Function_PAR_IsTrail(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[0]);
    return AI_fn_ulBoolWord(c && c->m_ulKind == GFX_k_FxKindTrail);
}

// A set whose components have all finished (or are not running) starts from
// its resource again before every component is asked to start.
AI_Word AI_Function_PAR_StartAll(const AI_Word*) {
    GFX_st_EffectSet* set = fxn_Set();
    if (!set) return 0;
    // Decided before anything is changed, because the restart and the start act on the same
    // components this test reads. One component that is running and not idle is enough to make it
    // false: the set then keeps its state and is only asked to start.
    const bool ready = fxn_All([](const GFX_st_EffectComponent& c) {
        return fxn_FinishedOrNotAsked(c) || !(c.m_ulFlags & GFX_k_FxCompRunning);
    });
    if (ready) GFX_fn_vRestartEffectSet(set);
    GFX_fn_vStartStopEffectSet(set, true);
    return 0;
}

// Asks this one component to start and never resets the set, unlike PAR_StartAll.
AI_Word AI_Function_PAR_Start(const AI_Word* args) {
    if (GFX_st_EffectComponent* c = fxn_Component(args[0])) GFX_fn_vRequestEffectStart(c);
    return 0;
}

// Uses the same call as PAR_StartAll with the switch off. There is no readiness test, as nothing
// is reset when stopping.
AI_Word AI_Function_PAR_StopAll(const AI_Word*) {
    if (GFX_st_EffectSet* set = fxn_Set()) GFX_fn_vStartStopEffectSet(set, false);
    return 0;
}

AI_Word AI_Function_PAR_Stop(const AI_Word* args) {
    if (GFX_st_EffectComponent* c = fxn_Component(args[0])) GFX_fn_vRequestEffectStop(c);
    return 0;
}

AI_Word AI_Function_PAR_KillAll(const AI_Word*) {
    if (GFX_st_EffectSet* set = fxn_Set()) GFX_fn_vForceStartEffectSet(set);
    return 0;
}

AI_Word AI_Function_PAR_Kill(const AI_Word* args) {
    if (GFX_st_EffectComponent* c = fxn_Component(args[0])) GFX_fn_vRequestEffectKill(c);
    return 0;
}

// The event number is 16 bits; its low five bits name the mask bit.
AI_Word AI_Function_PAR_SignalEvent(const AI_Word* args) {
    // Event numbers wrap at 32: 5 and 37 both raise bit 5, and 32 raises bit 0. Scripts that need
    // separate events must keep them within 0 to 31.
    if (GFX_st_EffectSet* set = fxn_Set()) GFX_fn_vTriggerEffectEvent(set, (args[0] & 0xFFFFu) & 31u);
    return 0;
}

// Changes the single bit GFX_k_FxUpdateBit4 of the set's flags and keeps the others. The argument
// is reduced to a byte before it is tested.
AI_Word AI_Function_PAR_SetSetFlag(const AI_Word* args) {
    if (GFX_st_EffectSet* set = fxn_Set())
        set->m_ulFlags =
            AI_fn_ucWordByte(args[0]) ? set->m_ulFlags | GFX_k_FxUpdateBit4 : set->m_ulFlags & ~GFX_k_FxUpdateBit4;
    return 0;
}

// Reads back the bit PAR_SetSetFlag writes. The answer is 0 or 1, not the flag's own value, and 0
// when there is no set.
AI_Word AI_Function_PAR_GetSetFlag(const AI_Word*) {
    const GFX_st_EffectSet* set = fxn_Set();
    return AI_fn_ulBoolWord(set && (set->m_ulFlags & GFX_k_FxUpdateBit4));
}

// The flag is the component's always-visible state and goes through the engine's setter rather
// than being written into the flags here.
AI_Word AI_Function_PAR_SetComponentFlag4(const AI_Word* args) {
    if (GFX_st_EffectComponent* c = fxn_Component(args[0]))
        GFX_fn_vSetEffectAlwaysVisible(c, AI_fn_ucWordByte(args[1]) != 0);
    return 0;
}

// The matching read for PAR_SetComponentFlag4. An index out of range reads as not set.
AI_Word AI_Function_PAR_GetComponentFlag4(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[0]);
    return AI_fn_ulBoolWord(c && (c->m_ulFlags & GFX_k_FxCompAlwaysVisible));
}

// Switches the component's fixed placement. The whole word is tested here, where
// PAR_SetComponentFlag4 reduces its switch to a byte first.
AI_Word AI_Function_PAR_SetComponentFlag10(const AI_Word* args) {
    if (GFX_st_EffectComponent* c = fxn_Component(args[0])) GFX_fn_vSetEffectFixedPlacement(c, args[1] != 0);
    return 0;
}

// Passes the set and the raw index on and does not fetch the component itself. Without a set the
// answer is false, while PAR_AreAllFinished answers true in that case.
AI_Word AI_Function_PAR_IsFinished(const AI_Word* args) {
    const GFX_st_EffectSet* set = fxn_Set();
    return AI_fn_ulBoolWord(set && GFX_fn_bEffectComponentFinished(set, args[0]));
}

// Uses the same finished test as the readiness check of PAR_StartAll, but a component that is
// merely not running does not pass here unless it is idle.
AI_Word AI_Function_PAR_AreAllFinished(const AI_Word*) { return AI_fn_ulBoolWord(fxn_All(fxn_FinishedOrNotAsked)); }

AI_Word AI_Function_PAR_AreAllDone(const AI_Word*) {
    return AI_fn_ulBoolWord(fxn_All([](const GFX_st_EffectComponent& c) {
        // Only particles and trails are really asked; other kinds pass. Without the filter a
        // single motion history would keep the answer false for good.
        return (c.m_ulKind != GFX_k_FxKindParticles && c.m_ulKind != GFX_k_FxKindTrail) || fxn_Done(c);
    }));
}

// An index out of range answers false, and so does a motion history, always. Asking one component
// at a time can therefore disagree with PAR_AreAllDone for the same set.
AI_Word AI_Function_PAR_IsDone(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[0]);
    return AI_fn_ulBoolWord(c && fxn_Done(*c));
}

// Components that are not emitters count as clear here, because fxn_ModelFlagSet answers false for
// them.
AI_Word AI_Function_PAR_AreAllModelFlagsClear(const AI_Word*) {
    return AI_fn_ulBoolWord(fxn_All([](const GFX_st_EffectComponent& c) { return !fxn_ModelFlagSet(c); }));
}

AI_Word AI_Function_PAR_IsModelFlagClear(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[0]);
    // The kind and payload are tested again because fxn_ModelFlagSet also answers false for a
    // component that is no emitter, and negating that would report true. An emitter with a payload
    // but no parameters does answer true.
    return AI_fn_ulBoolWord(c && c->m_ulKind == GFX_k_FxKindParticles && c->m_pvPayload && !fxn_ModelFlagSet(*c));
}

// The answer is whether the component distorts, as the engine call reports it, and not whether it
// loops.
AI_Word AI_Function_PAR_GetLoopFlag(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[0]);
    return AI_fn_ulBoolWord(c && GFX_fn_bEffectComponentDistorts(c));
}

// ---- Placement ----------------------------------------------------------------------------

AI_Word AI_Function_PAR_SetPosition(const AI_Word* args) {
    GFX_st_EffectComponent* c = fxn_Component(args[0]);
    MATH_st_Vector p;
    if (!c || !AI_fn_bReadFiniteVector(args[1], "An effect component position", &p)) return 0;
    // Row 3 of the offset holds the position. Only that row is written, so the component's
    // rotation and scale are kept.
    c->m_aafOffset[3][0] = p.x;
    c->m_aafOffset[3][1] = p.y;
    c->m_aafOffset[3][2] = p.z;
    return 0;
}

// The result is written through args[0], so the component index is args[1], one place later than
// in PAR_SetPosition. An index out of range writes a zero vector, which looks the same as a
// component placed at the origin.
AI_Word AI_Function_PAR_GetPosition(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[1]);
    const MATH_st_Vector p = c ? MATH_st_Vector{c->m_aafOffset[3][0], c->m_aafOffset[3][1], c->m_aafOffset[3][2]}
                               : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    return AI_fn_ulWriteWordValue(args[0], p);
}

// A direction without length names none: the component keeps its own.
AI_Word AI_Function_PAR_SetDirection(const AI_Word* args) {
    GFX_st_EffectComponent* c = fxn_Component(args[0]);
    MATH_st_Vector d;
    if (!c || !AI_fn_bReadFiniteVector(args[1], "An effect component direction", &d)) return 0;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Finite components can still give an unusable length: 1e30 overflows to infinity when
    // squared, and 1e-30 squares to 0. Both are turned away before the division. The negated
    // comparison would catch a NaN as well.
    if (!(length > 0.0f) || !std::isfinite(length)) return 0;
    // The axis setter gets a vector of length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    // The length a script passes therefore has no effect.
    const MATH_st_Vector unit{d.x / length, d.y / length, d.z / length};
    GFX_fn_vSetEffectComponentAxis(&unit, c);
    return 0;
}

// Row 1 of the offset is the direction. It is returned as stored and is not normalised here, so a
// matrix set with a scaled row 1 shows that scale.
AI_Word AI_Function_PAR_GetDirection(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[1]);
    const MATH_st_Vector d = c ? MATH_st_Vector{c->m_aafOffset[1][0], c->m_aafOffset[1][1], c->m_aafOffset[1][2]}
                               : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    return AI_fn_ulWriteWordValue(args[0], d);
}

AI_Word AI_Function_PAR_SetMatrix(const AI_Word* args) {
    GFX_st_EffectComponent* c = fxn_Component(args[0]);
    const void* pv = AI_fn_pWordBytes(args[1], sizeof(MATH_st_Matrix));
    if (!c || !pv) return 0;
    MATH_st_Matrix m;
    std::memcpy(&m, pv, sizeof(m));
    // The twelve floats of the three axes and the position are checked before anything is applied,
    // so one bad number leaves the component's whole offset as it was.
    for (float f : {m.X.x, m.X.y, m.X.z, m.Y.x, m.Y.y, m.Y.z, m.Z.x, m.Z.y, m.Z.z, m.T.x, m.T.y, m.T.z})
        if (!std::isfinite(f)) return 0;
    GFX_fn_vSetEffectOffset(c, &m);
    return 0;
}

// Asks the engine for the component's matrix instead of copying the offset rows. For an index out
// of range the script still gets a matrix written, the value-initialised one.
AI_Word AI_Function_PAR_GetMatrix(const AI_Word* args) {
    MATH_st_Matrix m{};
    if (const GFX_st_EffectComponent* c = fxn_Component(args[1])) GFX_fn_vGetEffectComponentMatrix(&m, c);
    return AI_fn_ulWriteWordValue(args[0], m);
}

// The value is the strength of the whole set, so it takes no component index.
AI_Word AI_Function_PAR_SetSetValue(const AI_Word* args) {
    if (GFX_st_EffectSet* set = fxn_Set()) set->m_fStrength = AI_fn_fWordFloat(args[0]);
    return 0;
}

// Answers 0 without a set, which a script cannot tell from a strength of 0.
AI_Word AI_Function_PAR_GetSetValue(const AI_Word*) {
    const GFX_st_EffectSet* set = fxn_Set();
    return AI_fn_ulFloatWord(set ? set->m_fStrength : 0.0f);
}

// ---- The values of a kind-1 component -----------------------------------------------------
// In the emitter's order: value 1 the lifetime, 2 the duration, 3 the speed,
// the scales x, z, y the rate, period and window length, value 7 the size
// scale and value 8 the alpha. The setters mark the overridden values.

AI_Word AI_Function_PAR_SetValue1(const AI_Word* args) {
    // Goes through the emitter's setter and not the field, because the setter also marks the value
    // as overridden. The same holds for the other setters of this group; a component that is no
    // emitter is left alone.
    if (PAR_st_EffectEmitter* e = fxn_Emitter(args[0])) PAR_fn_vSetEffectLifetime(e, AI_fn_fWordFloat(args[1]));
    return 0;
}

// Getters read the emitter's field directly. An index out of range, another kind of component and
// a true value of 0 all answer 0.
AI_Word AI_Function_PAR_GetValue1(const AI_Word* args) {
    const PAR_st_EffectEmitter* e = fxn_Emitter(args[0]);
    return AI_fn_ulFloatWord(e ? e->m_fLifetime : 0.0f);
}

AI_Word AI_Function_PAR_SetValue2(const AI_Word* args) {
    if (PAR_st_EffectEmitter* e = fxn_Emitter(args[0])) PAR_fn_vSetEffectDuration(e, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_PAR_GetValue2(const AI_Word* args) {
    const PAR_st_EffectEmitter* e = fxn_Emitter(args[0]);
    return AI_fn_ulFloatWord(e ? e->m_fDuration : 0.0f);
}

AI_Word AI_Function_PAR_SetValue3(const AI_Word* args) {
    if (PAR_st_EffectEmitter* e = fxn_Emitter(args[0])) PAR_fn_vSetEffectSpeed(e, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_PAR_GetValue3(const AI_Word* args) {
    const PAR_st_EffectEmitter* e = fxn_Emitter(args[0]);
    return AI_fn_ulFloatWord(e ? e->m_fSpeed : 0.0f);
}

// The arguments are x, y, z in that order and land in rate, window length and period. Calling it
// with 10, 2 and 5 asks for a rate of 10, a window length of 2 and a period of 5.
AI_Word AI_Function_PAR_SetScale(const AI_Word* args) {
    if (PAR_st_EffectEmitter* e = fxn_Emitter(args[0])) {
        PAR_fn_vSetEffectRate(e, AI_fn_fWordFloat(args[1]));
        PAR_fn_vSetEffectWindowLength(e, AI_fn_fWordFloat(args[2]));
        PAR_fn_vSetEffectPeriod(e, AI_fn_fWordFloat(args[3]));
    }
    return 0;
}

// Sets the rate alone, so window length and period keep their values and are not marked by this
// call.
AI_Word AI_Function_PAR_SetScaleX(const AI_Word* args) {
    if (PAR_st_EffectEmitter* e = fxn_Emitter(args[0])) PAR_fn_vSetEffectRate(e, AI_fn_fWordFloat(args[1]));
    return 0;
}

// Returns the three fields in the order PAR_SetScale takes them. As with the other vector results,
// args[0] is the destination and args[1] the component.
AI_Word AI_Function_PAR_GetScale(const AI_Word* args) {
    const PAR_st_EffectEmitter* e = fxn_Emitter(args[1]);
    const MATH_st_Vector v = e ? MATH_st_Vector{e->m_fRate, e->m_fWindowLength, e->m_fPeriod}
                               : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    return AI_fn_ulWriteWordValue(args[0], v);
}

AI_Word AI_Function_PAR_GetScaleX(const AI_Word* args) {
    const PAR_st_EffectEmitter* e = fxn_Emitter(args[0]);
    return AI_fn_ulFloatWord(e ? e->m_fRate : 0.0f);
}

// Reaches emitters only; for a trail this does nothing, and PAR_SetValue8B is the one to use.
AI_Word AI_Function_PAR_SetValue8(const AI_Word* args) {
    if (PAR_st_EffectEmitter* e = fxn_Emitter(args[0])) PAR_fn_vSetEffectAlpha(e, AI_fn_fWordFloat(args[1]));
    return 0;
}

// Through the component: a trail takes the value as its alpha byte.
AI_Word AI_Function_PAR_SetValue8B(const AI_Word* args) {
    if (GFX_st_EffectComponent* c = fxn_Component(args[0]))
        GFX_fn_vSetEffectComponentAlpha(c, AI_fn_fWordFloat(args[1]));
    return 0;
}

// Reads the emitter's own alpha, so a trail answers 0 whatever its alpha is.
AI_Word AI_Function_PAR_GetValue8(const AI_Word* args) {
    const PAR_st_EffectEmitter* e = fxn_Emitter(args[0]);
    return AI_fn_ulFloatWord(e ? e->m_fAlpha : 0.0f);
}

// Goes through the component, so it is not limited to emitters. An index out of range answers 1
// here and not the 0 of PAR_GetValue8, so scripts that use the two must expect different
// fallbacks.
AI_Word AI_Function_PAR_GetValue8Or1(const AI_Word* args) {
    const GFX_st_EffectComponent* c = fxn_Component(args[0]);
    return AI_fn_ulFloatWord(c ? GFX_fn_fGetEffectComponentAlpha(c) : 1.0f);
}

// The size scale of this one emitter; the strength of the set is a separate value that
// PAR_SetSetValue holds.
AI_Word AI_Function_PAR_SetValue7(const AI_Word* args) {
    if (PAR_st_EffectEmitter* e = fxn_Emitter(args[0])) PAR_fn_vSetEffectSizeScale(e, AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_PAR_GetValue7(const AI_Word* args) {
    const PAR_st_EffectEmitter* e = fxn_Emitter(args[0]);
    return AI_fn_ulFloatWord(e ? e->m_fSizeScale : 0.0f);
}

const AI_st_NativePair* AI_fn_pNativesPAR_Components(size_t* pCount) {
    // The letter before the colon decides where arguments start: natives marked V or M write their
    // result through args[0] and take the index from args[1], while the rest begin at args[0]. A
    // changed signature therefore has to go with a change of the indices in the function. The ids
    // here share no value with the table of AI_fn_pNativesPAR, and new ones must keep it so.
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x49C, PAR_GetComponentCount, "i:"),
        AI_NATIVE(0x4AF, PAR_HasNoComponent, "b:"),
        AI_NATIVE(0x4B0, PAR_IsTrail, "b:i"),
        AI_NATIVE(0x4A1, PAR_StartAll, "n:"),
        AI_NATIVE(0x4A2, PAR_Start, "n:i"),
        AI_NATIVE(0x4A5, PAR_StopAll, "n:"),
        AI_NATIVE(0x4A6, PAR_Stop, "n:i"),
        AI_NATIVE(0xA7B, PAR_KillAll, "n:"),
        AI_NATIVE(0xA7C, PAR_Kill, "n:i"),
        AI_NATIVE(0x4B1, PAR_SignalEvent, "n:i"),
        AI_NATIVE(0x4A3, PAR_SetSetFlag, "n:i"),
        AI_NATIVE(0x4AD, PAR_GetSetFlag, "i:"),
        AI_NATIVE(0x4A4, PAR_SetComponentFlag4, "n:ii"),
        AI_NATIVE(0x4AE, PAR_GetComponentFlag4, "b:i"),
        AI_NATIVE(0xA8A, PAR_SetComponentFlag10, "n:ii"),
        AI_NATIVE(0x4AA, PAR_IsFinished, "b:i"),
        AI_NATIVE(0x4A9, PAR_AreAllFinished, "b:"),
        AI_NATIVE(0x4A7, PAR_AreAllDone, "b:"),
        AI_NATIVE(0x4A8, PAR_IsDone, "b:i"),
        AI_NATIVE(0x4AB, PAR_AreAllModelFlagsClear, "b:"),
        AI_NATIVE(0x4AC, PAR_IsModelFlagClear, "b:i"),
        AI_NATIVE(0xBE0, PAR_GetLoopFlag, "b:i"),
        AI_NATIVE(0x49D, PAR_SetPosition, "n:ip"),
        AI_NATIVE(0x49E, PAR_GetPosition, "V:i"),
        AI_NATIVE(0x49F, PAR_SetDirection, "n:ip"),
        AI_NATIVE(0x4A0, PAR_GetDirection, "V:i"),
        AI_NATIVE(0xA88, PAR_SetMatrix, "n:ip"),
        AI_NATIVE(0xA89, PAR_GetMatrix, "M:i"),
        AI_NATIVE(0xBE1, PAR_SetSetValue, "n:f"),
        AI_NATIVE(0xBE2, PAR_GetSetValue, "f:"),
        AI_NATIVE(0xA7D, PAR_SetValue1, "n:if"),
        AI_NATIVE(0xA80, PAR_GetValue1, "f:i"),
        AI_NATIVE(0xA7E, PAR_SetValue2, "n:if"),
        AI_NATIVE(0xA81, PAR_GetValue2, "f:i"),
        AI_NATIVE(0xA86, PAR_SetValue3, "n:if"),
        AI_NATIVE(0xA87, PAR_GetValue3, "f:i"),
        AI_NATIVE(0xA7F, PAR_SetScale, "n:ifff"),
        AI_NATIVE(0x4B2, PAR_SetScaleX, "n:if"),
        AI_NATIVE(0xA82, PAR_GetScale, "V:i"),
        AI_NATIVE(0xA83, PAR_GetScaleX, "f:i"),
        AI_NATIVE(0x4B3, PAR_SetValue8, "n:if"),
        AI_NATIVE(0xBE3, PAR_SetValue8B, "n:if"),
        AI_NATIVE(0xA84, PAR_GetValue8, "f:i"),
        AI_NATIVE(0xBE4, PAR_GetValue8Or1, "f:i"),
        AI_NATIVE(0x4B4, PAR_SetValue7, "n:if"),
        AI_NATIVE(0xA85, PAR_GetValue7, "f:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
