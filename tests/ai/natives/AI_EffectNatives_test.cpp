// The effect natives of the current object: requests on its effect set's
// components that the next update carries out, events that start and stop
// once, the values of an emitter component with their override marks, the
// components' placement, and the neutral answers for an index past the count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/EffectKit.h"
#include "tests/kit/NativeKit.h"

namespace {

// Names for the native ids that the tests pass to Call. These natives take no object or set as an
// argument: they reach the effect set through the engine's current object, which the fixture sets
// up. The "All" forms and those of the set itself take no component index.
enum FxNative : uint16_t {
    kCount = 0x49C, kHasNone = 0x4AF, kIsTrail = 0x4B0, kStartAll = 0x4A1, kStart = 0x4A2, kStopAll = 0x4A5,
    kStop = 0x4A6, kKillAll = 0xA7B, kKill = 0xA7C, kSignal = 0x4B1, kSetSetFlag = 0x4A3, kGetSetFlag = 0x4AD,
    kSetFlag4 = 0x4A4, kGetFlag4 = 0x4AE, kSetFlag10 = 0xA8A, kIsFinished = 0x4AA, kAllFinished = 0x4A9,
    kAllDone = 0x4A7, kIsDone = 0x4A8, kAllModelClear = 0x4AB, kModelClear = 0x4AC, kLoopFlag = 0xBE0,
    kSetPosition = 0x49D, kGetPosition = 0x49E, kSetDirection = 0x49F, kGetDirection = 0x4A0, kSetMatrix = 0xA88,
    kGetMatrix = 0xA89, kSetSetValue = 0xBE1, kGetSetValue = 0xBE2, kSetValue1 = 0xA7D, kGetValue1 = 0xA80,
    kSetValue2 = 0xA7E, kGetValue2 = 0xA81, kSetValue3 = 0xA86, kGetValue3 = 0xA87, kSetScale = 0xA7F,
    kSetScaleX = 0x4B2, kGetScale = 0xA82, kGetScaleX = 0xA83, kSetValue8 = 0x4B3, kSetValue8B = 0xBE3,
    kGetValue8 = 0xA84, kGetValue8Or1 = 0xBE4, kSetValue7 = 0x4B4, kGetValue7 = 0xA85,
};

AI_Word FxFloat(float f) { return AI_fn_ulFloatWord(f); }
float FxAsFloat(AI_Word w) { return AI_fn_fWordFloat(w); }
// Passes a vector or matrix by its address, both for input and for results that the native writes
// back. The object must stay alive during the call and, for results, must not itself be const.
template <class T> AI_Word FxAddress(const T& value) { return AI_fn_ulPointerWord(&value); }

// A component of the given kind whose payload is made and copied the way a
// set's instantiation makes it.
void FxGiveKind(GFX_st_EffectComponent* c, uint32_t kind) {
    GFX_st_EffectComponent t;
    GFX_fn_vInitEffectComponent(&t);
    t.m_ulKind = kind;
    TRL_st_Trail* trail = kind == GFX_k_FxKindTrail ? TRL_fn_pstNewTrail() : nullptr;
    GFX_st_MotionHistory motion{};
    t.m_pvPayload = trail ? static_cast<void*>(trail) : &motion;
    GFX_fn_vCopyEffectComponent(c, &t);
    // The template's trail can go at once, and the local motion history ends with this function,
    // because the copy gives the component a payload of its own.
    if (trail) TRL_fn_vDeleteTrail(trail);
    // Marks the component as already started automatically, so an update leaves it alone until a
    // test asks for a start.
    c->m_ulFlags |= GFX_k_FxCompAutoStarted;   // the test starts it
}

class EffectNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        set = GFX_fn_pstCreateEffectSet(3);
        // The tests count on this order: component 0 is the emitter, 1 the trail and 2 the motion
        // history.
        emitter = effectkit::GiveEmitter(&set->m_pstComponents[0]);
        FxGiveKind(&set->m_pstComponents[1], GFX_k_FxKindTrail);
        FxGiveKind(&set->m_pstComponents[2], GFX_k_FxKindMotion);
        matrix = MATH_g_stIdentityMatrix;
        matrix.T = {1.0f, 2.0f, 3.0f};
        // The set is bound to the fixture's own matrix, so the matrix has to outlive the set. It
        // does, since TearDown destroys the set while the members still exist.
        GFX_fn_vBindFxSetGlobal(set, &matrix);
        // These bits state which parts the object has. The natives go by them and not by the
        // pointers alone: the last test clears the effect set bit, leaves the pointer, and the set
        // counts as missing.
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_EffectSet;
        object.m_pvTransform = &matrix;
        object.m_pstExtended = &extended;
        extended.pstEffectSet = set;
        e->m_pstCurrentObject = &object;
    }
    void TearDown() override {
        // The set goes first, while the matrix it is bound to is still there. The global engine
        // pointer is cleared last, so that nothing later reaches the deleted record.
        GFX_fn_vDestroyEffectSet(set);
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    GFX_st_EffectComponent& C(uint32_t i) { return set->m_pstComponents[i]; }
    // Keeps only the request bits, so a test can compare them exactly whatever state flags the
    // component carries.
    uint32_t Requests(uint32_t i) { return C(i).m_ulFlags & GFX_k_FxCompRequests; }
    void Update() { GFX_fn_vUpdateEffectSet(set, 0.02f); }

    AI_st_Engine* e = nullptr;
    GFX_st_EffectSet* set = nullptr;
    PAR_st_EffectEmitter* emitter = nullptr;
    MATH_st_Matrix matrix{};
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
};

// ---- Requests and events --------------------------------------------------------------------

TEST_F(EffectNativesTest, RequestsByIndexAreCarriedOutByTheNextUpdate) {
    // The counter is global and may already have been raised, so the test compares differences and
    // not absolute values.
    const uint32_t started = GFX_g_stEffectCounters.m_ulStartedOnRequest;
    nativekit::Call(kStart, {0});
    EXPECT_EQ(Requests(0), GFX_k_FxCompStartRequested);
    EXPECT_FALSE(C(0).m_ulFlags & GFX_k_FxCompRunning) << "nothing happens before the update";
    Update();
    EXPECT_EQ(Requests(0), 0u);
    EXPECT_TRUE(C(0).m_ulFlags & GFX_k_FxCompRunning);
    EXPECT_TRUE(emitter->m_uwFlags & PAR_k_EmitEmitting);
    EXPECT_EQ(GFX_g_stEffectCounters.m_ulStartedOnRequest, started + 1);
    // The request is accepted and used up by the update, but a running component is not started
    // anew, so the counter stays where it was.
    nativekit::Call(kStart, {0});   // already running: not counted again
    Update();
    EXPECT_EQ(GFX_g_stEffectCounters.m_ulStartedOnRequest, started + 1);

    // A stop withdraws a pending start; the emitter's particles live on.
    nativekit::Call(kStart, {0});
    // The stop replaces the start: only the stop bit is left, so the update cannot carry out both.
    nativekit::Call(kStop, {0});
    EXPECT_EQ(Requests(0), GFX_k_FxCompStopRequested);
    // With no live particles the emitter can end in this very update. The budget of 0 checked
    // below shows that it will not emit any more.
    emitter->m_uwLiveCount = 0;
    Update();
    EXPECT_FALSE(C(0).m_ulFlags & GFX_k_FxCompRunning);
    EXPECT_EQ(emitter->m_uwBudget, 0);

    // A kill ends every kind at once.
    nativekit::Call(kStart, {1});
    Update();
    ASSERT_TRUE(C(1).m_ulFlags & GFX_k_FxCompRunning);
    // The trail has to be running first, which the ASSERT above makes sure of; otherwise the
    // cleared running flag would prove nothing about the kill.
    nativekit::Call(kKill, {1});
    EXPECT_EQ(Requests(1), GFX_k_FxCompKillRequested);
    Update();
    const auto* trail = static_cast<const TRL_st_Trail*>(C(1).m_pvPayload);
    EXPECT_FALSE(C(1).m_ulFlags & GFX_k_FxCompRunning);
    EXPECT_TRUE(trail->m_ucFlags & TRL_k_FlagFinished);
    EXPECT_FALSE(trail->m_ucFlags & TRL_k_FlagEmitting);
}

TEST_F(EffectNativesTest, TheAllNativesAskEveryComponent) {
    struct Case {
        uint16_t native;
        uint32_t requests;
    } cases[] = {
        {kStartAll, GFX_k_FxCompStartRequested},
        {kStopAll, GFX_k_FxCompStopRequested},
        {kKillAll, GFX_k_FxCompKillRequested},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.native);
        // Clears what the previous native left behind, so each comparison sees the requests of one
        // native only. No update runs in this loop, so the bits stay visible.
        for (uint32_t i = 0; i < 3; ++i) C(i).m_ulFlags &= ~GFX_k_FxCompRequests;
        nativekit::Call(k.native);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Requests(i), k.requests) << i;
    }
}

// A set whose components have all finished starts from its template again;
// then every component runs after the update.
TEST_F(EffectNativesTest, StartAllRunsEveryComponentAndTheFinishedQueriesFollow) {
    // A fresh emitter has its budget and a fresh trail has not finished.
    EXPECT_EQ(nativekit::Call(kIsFinished, {0}), 0u);
    EXPECT_EQ(nativekit::Call(kAllFinished), 0u);
    // Killing every component and updating once brings the set to its finished state, which the
    // restart below depends on.
    nativekit::Call(kKillAll);
    Update();
    EXPECT_EQ(nativekit::Call(kAllFinished), 1u);
    EXPECT_EQ(nativekit::Call(kAllDone), 1u);
    EXPECT_EQ(nativekit::Call(kIsFinished, {0}), 1u);
    const uint32_t restarts = set->m_ulRestartCount;
    nativekit::Call(kStartAll);
    // The restart from the template happens inside the call itself, so the count is up before any
    // update. The components run only after the Update that follows.
    EXPECT_EQ(set->m_ulRestartCount, restarts + 1);
    Update();
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(C(i).m_ulFlags & GFX_k_FxCompRunning) << i;
    EXPECT_EQ(nativekit::Call(kIsFinished, {0}), 0u) << "the emitter has its budget";
    EXPECT_EQ(nativekit::Call(kAllFinished), 0u);
    // While they run, a second start restarts nothing.
    nativekit::Call(kStartAll);
    EXPECT_EQ(set->m_ulRestartCount, restarts + 1);

    // Index 3 is past the three components and answers 0, the same as a component that is not
    // done.
    struct Done {
        uint32_t index;
        bool done;
    } done[] = {{0, true}, {1, false}, {2, false}, {3, false}};
    // "Done" looks at the live particles and "finished" at the budget. With none alive, component
    // 0 is done even though kIsFinished has just answered 0 for it.
    emitter->m_uwLiveCount = 0;
    for (const Done& d : done) EXPECT_EQ(nativekit::Call(kIsDone, {d.index}), d.done ? 1u : 0u) << d.index;
    EXPECT_EQ(nativekit::Call(kAllDone), 0u) << "the trail has not finished";
    nativekit::Call(kKillAll);
    Update();
    EXPECT_EQ(nativekit::Call(kAllDone), 1u);
    // Two live particles are enough to make a killed emitter not done, and one such component
    // makes the answer for the whole set 0.
    emitter->m_uwLiveCount = 2;
    EXPECT_EQ(nativekit::Call(kIsDone, {0}), 0u);
    EXPECT_EQ(nativekit::Call(kAllDone), 0u);
    // The two particles were only a number written by the test, so the count is put back before
    // the set is destroyed.
    emitter->m_uwLiveCount = 0;
}

TEST_F(EffectNativesTest, AnEventStartsAndStopsByItsBitOnceEach) {
    // Event 3 is both a start and a stop event here, so the steps can show that one signal raises
    // one request and that the start comes first.
    C(0).m_ulStartEvents = 1u << 3;
    C(0).m_ulStopEvents = 1u << 3 | 1u << 4;
    C(1).m_ulStartEvents = ~0u;   // a trail: events are the emitters'
    // The steps build on each other. 35 is cut to bit 3 and starts; the next 3 finds the start
    // used up and stops; the third finds both used up and does nothing. 0x10004 is cut to event 4,
    // which still has its stop, and the last 4 has nothing left.
    struct Step {
        AI_Word event;
        uint32_t requests;
    } steps[] = {
        {3 + 32, GFX_k_FxCompStartRequested},   // the low five bits name the bit
        {3, GFX_k_FxCompStopRequested},
        {3, 0},
        {0x10000 + 4, GFX_k_FxCompStopRequested},   // 16 bits: event 4
        {4, 0},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.event);
        // Only the requests are cleared. The marks of triggered events must survive from step to
        // step, as they are what makes each event work once.
        for (uint32_t i = 0; i < 3; ++i) C(i).m_ulFlags &= ~GFX_k_FxCompRequests;
        nativekit::Call(kSignal, {k.event});
        EXPECT_EQ(Requests(0), k.requests);
        EXPECT_EQ(Requests(1), 0u);
    }
    // These masks are the memory behind "once": one bit for each event already used, kept apart
    // for starts and stops.
    EXPECT_EQ(C(0).m_ulTriggeredStart, 1u << 3);
    EXPECT_EQ(C(0).m_ulTriggeredStop, 1u << 3 | 1u << 4);
}

// ---- Values of an emitter component ---------------------------------------------------------

TEST_F(EffectNativesTest, EmitterValuesAreStoredWithTheirOverrideMarks) {
    // The mark follows the stored value and not the one asked for: an alpha of 2 is stored as 1,
    // the neutral value, and marks nothing, while -1 is stored as 0 and marks the emitter. The
    // lifetime sets no mark even when it changes.
    struct Case {
        const char* what;
        uint16_t set;
        float value;
        uint16_t get;
        float stored;
        bool overridden;   // bit 12
    } cases[] = {
        {"alpha above 1 is 1", kSetValue8, 2.0f, kGetValue8, 1.0f, false},
        {"alpha 0.5", kSetValue8, 0.5f, kGetValue8, 0.5f, true},
        {"alpha below 0 through the component", kSetValue8B, -1.0f, kGetValue8Or1, 0.0f, true},
        {"size scale -1 is 0", kSetValue7, -1.0f, kGetValue7, 0.0f, true},
        {"size scale 1", kSetValue7, 1.0f, kGetValue7, 1.0f, false},
        {"lifetime marks nothing", kSetValue1, 7.0f, kGetValue1, 7.0f, false},
        {"speed", kSetValue3, 3.5f, kGetValue3, 3.5f, true},
        {"rate", kSetScaleX, 40.0f, kGetScaleX, 40.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Starting the emitter loads the values of its parameters and drops the mark of the
        // previous case; the ASSERT confirms that each case begins without one.
        PAR_fn_vStartEffectEmitter(emitter);   // the parameters' values, no mark
        ASSERT_FALSE(emitter->m_uwFlags & PAR_k_EmitOverridden);
        nativekit::Call(k.set, {0, FxFloat(k.value)});
        EXPECT_EQ(FxAsFloat(nativekit::Call(k.get, {0})), k.stored);
        EXPECT_EQ((emitter->m_uwFlags & PAR_k_EmitOverridden) != 0, k.overridden);
        // Clears the started bit so that the start at the top of the next turn sets the emitter up
        // afresh.
        emitter->m_uwFlags &= ~PAR_k_EmitStarted;
    }
    // A positive duration marks the emitter as having one.
    nativekit::Call(kSetValue2, {0, FxFloat(2.0f)});
    EXPECT_EQ(FxAsFloat(nativekit::Call(kGetValue2, {0})), 2.0f);
    EXPECT_TRUE(emitter->m_uwFlags & PAR_k_EmitHasDuration);
    // The scales: x the rate, y the window length, z the period.
    nativekit::Call(kSetScale, {0, FxFloat(1.0f), FxFloat(2.0f), FxFloat(3.0f)});
    MATH_st_Vector scale{};
    // Natives that return a vector or matrix take the address of the result first and the index
    // second, the opposite of the setters.
    nativekit::Call(kGetScale, {FxAddress(scale), 0});
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.y, 2.0f);
    EXPECT_EQ(scale.z, 3.0f);
    EXPECT_EQ(emitter->m_fWindowLength, 2.0f);
    EXPECT_EQ(emitter->m_fPeriod, 3.0f);
    // Other kinds keep theirs and answer the neutral value (1 for the alpha).
    nativekit::Call(kSetValue3, {2, FxFloat(9.0f)});
    EXPECT_EQ(FxAsFloat(nativekit::Call(kGetValue3, {2})), 0.0f);
    EXPECT_EQ(FxAsFloat(nativekit::Call(kGetValue8Or1, {2})), 1.0f);
    // The trail ignores the 0.5 in the same way, so the 1 read back is the neutral alpha and not a
    // stored value.
    nativekit::Call(kSetValue8B, {1, FxFloat(0.5f)});
    EXPECT_EQ(FxAsFloat(nativekit::Call(kGetValue8Or1, {1})), 1.0f);
}

// ---- Set and component flags, placement -----------------------------------------------------

TEST_F(EffectNativesTest, FlagsAndTheSetValueRoundTrip) {
    EXPECT_EQ(nativekit::Call(kCount), 3u);
    EXPECT_EQ(nativekit::Call(kHasNone), 0u);
    EXPECT_EQ(nativekit::Call(kIsTrail, {1}), 1u);
    EXPECT_EQ(nativekit::Call(kIsTrail, {0}), 0u);
    // 0x101 is cut to the byte 1, so the flag reads back as exactly 1. 0x100 is cut to 0 and
    // clears it.
    nativekit::Call(kSetSetFlag, {0x101});
    EXPECT_EQ(nativekit::Call(kGetSetFlag), 1u);
    EXPECT_TRUE(set->m_ulFlags & GFX_k_FxUpdateBit4);
    nativekit::Call(kSetSetFlag, {0x100});   // a byte: 0
    EXPECT_EQ(nativekit::Call(kGetSetFlag), 0u);
    nativekit::Call(kSetFlag4, {2, 1});
    EXPECT_EQ(nativekit::Call(kGetFlag4, {2}), 1u);
    EXPECT_TRUE(C(2).m_ulFlags & GFX_k_FxCompAlwaysVisible);
    nativekit::Call(kSetFlag10, {0, 1});
    EXPECT_TRUE(C(0).m_ulFlags & GFX_k_FxCompOffsetAsIs);
    nativekit::Call(kSetFlag10, {0, 0});
    EXPECT_FALSE(C(0).m_ulFlags & GFX_k_FxCompOffsetAsIs);
    nativekit::Call(kSetSetValue, {FxFloat(0.25f)});
    EXPECT_EQ(FxAsFloat(nativekit::Call(kGetSetValue)), 0.25f);
    EXPECT_EQ(nativekit::Call(kAllModelClear), 0u) << "the emitter is continuous";
    EXPECT_EQ(nativekit::Call(kModelClear, {0}), 0u);
    // The parameter is changed directly, as continuous emission is what held both answers at 0.
    emitter->m_pstParams->m_ucContinuous = 0;
    EXPECT_EQ(nativekit::Call(kAllModelClear), 1u);
    EXPECT_EQ(nativekit::Call(kModelClear, {0}), 1u);
    // Asked by itself, the trail answers 0, yet the answer for the whole set above is 1. The query
    // over all components therefore passes over those that are not emitters.
    EXPECT_EQ(nativekit::Call(kModelClear, {1}), 0u) << "not an emitter";
    EXPECT_EQ(nativekit::Call(kLoopFlag, {0}), 0u);
    // The trail's bit is set by hand because the native only reads it. The emitter, which has no
    // trail payload, answered 0 just before.
    static_cast<TRL_st_Trail*>(C(1).m_pvPayload)->m_ucFlags |= 1u << 5;
    EXPECT_EQ(nativekit::Call(kLoopFlag, {1}), 1u);
}

TEST_F(EffectNativesTest, PositionDirectionAndMatrixOfAComponent) {
    // The direction has length 5 and is stored as a unit vector, so (0, 3, 4) comes back as (0,
    // 0.6, 0.8).
    const MATH_st_Vector p{4.0f, 5.0f, 6.0f}, d{0.0f, 3.0f, 4.0f}, zero{0.0f, 0.0f, 0.0f};
    nativekit::Call(kSetPosition, {0, FxAddress(p)});
    MATH_st_Vector out{};
    nativekit::Call(kGetPosition, {FxAddress(out), 0});
    EXPECT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.z, 6.0f);
    nativekit::Call(kSetDirection, {0, FxAddress(d)});
    // A zero vector cannot be made into a unit vector, as that would divide by its length of 0.
    // The read below must still give the direction set before.
    nativekit::Call(kSetDirection, {0, FxAddress(zero)});   // no direction: kept
    nativekit::Call(kGetDirection, {FxAddress(out), 0});
    EXPECT_FLOAT_EQ(out.y, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    const float nan = std::nanf("");
    const MATH_st_Vector bad{nan, 0.0f, 0.0f};
    // One bad coordinate is enough to refuse the whole vector, so the position keeps the x of 4
    // from the first call.
    nativekit::Call(kSetPosition, {0, FxAddress(bad)});
    nativekit::Call(kGetPosition, {FxAddress(out), 0});
    EXPECT_EQ(out.x, 4.0f) << "a vector that is not finite is refused";

    // Rows scaled by 2, 3 and 0.5: the offset keeps the unit rows, the scale
    // the lengths, and the matrix read back is the one given.
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.X = {0.0f, 2.0f, 0.0f};
    // This row has length 3 and the unit row (-1, 0, 0), which is why the scale holds 3 and the
    // offset holds -1 below.
    m.Y = {-3.0f, 0.0f, 0.0f};
    m.Z = {0.0f, 0.0f, 0.5f};
    m.T = {7.0f, 8.0f, 9.0f};
    nativekit::Call(kSetMatrix, {0, FxAddress(m)});
    EXPECT_EQ(C(0).m_afScale[0], 2.0f);
    EXPECT_EQ(C(0).m_afScale[1], 3.0f);
    EXPECT_EQ(C(0).m_afScale[2], 0.5f);
    EXPECT_EQ(C(0).m_aafOffset[1][0], -1.0f);
    MATH_st_Matrix back{};
    nativekit::Call(kGetMatrix, {FxAddress(back), 0});
    const float* a = MATH_fn_pfMatrix(&m);
    const float* b = MATH_fn_pfMatrix(&back);
    // The matrix is put together again from unit rows and scales, so rounding can change the last
    // digits. A small tolerance is used in place of an exact comparison.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(b[i], a[i], 1e-6f) << i;
}

// ---- Nothing to name --------------------------------------------------------------------------

TEST_F(EffectNativesTest, AnIndexPastTheCountOrNoSetGivesTheNeutralAnswer) {
    const MATH_st_Vector p{4.0f, 5.0f, 6.0f};
    // The turn without a set has to come second: the checks after the loop need the object to be
    // still without one.
    for (bool withSet : {true, false}) {
        SCOPED_TRACE(withSet);
        object.m_ulIdentity = withSet ? object.m_ulIdentity | OBJ_k_Id_EffectSet
                                      : object.m_ulIdentity & ~OBJ_k_Id_EffectSet;
        // 3 is the first index past the components, 255 the largest byte, and 0xFFFFFFFF would be
        // -1 if it were read as signed.
        for (AI_Word index : {3u, 255u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(index);
            for (uint16_t request : {kStart, kStop, kKill}) nativekit::Call(request, {index});
            nativekit::Call(kSetPosition, {index, FxAddress(p)});
            nativekit::Call(kSetValue3, {index, FxFloat(2.0f)});
            nativekit::Call(kSetFlag4, {index, 1});
            for (uint16_t query : {kIsTrail, kIsFinished, kIsDone, kModelClear, kLoopFlag, kGetFlag4})
                EXPECT_EQ(nativekit::Call(query, {index}), 0u) << query;
            // The neutral alpha is 1, which is fully opaque, and not 0 as for the other values.
            EXPECT_EQ(FxAsFloat(nativekit::Call(kGetValue8Or1, {index})), 1.0f);
            EXPECT_EQ(FxAsFloat(nativekit::Call(kGetValue1, {index})), 0.0f);
            // The vector starts with 9 in each field, so a 0 afterwards shows that the native
            // wrote its answer and did not just leave the result alone.
            MATH_st_Vector out{9.0f, 9.0f, 9.0f};
            nativekit::Call(kGetPosition, {FxAddress(out), index});
            EXPECT_EQ(out.x, 0.0f);
            // The identity matrix has a 1 in X.x for the same reason: reading 0 means that the
            // native has overwritten it.
            MATH_st_Matrix m = MATH_g_stIdentityMatrix;
            nativekit::Call(kGetMatrix, {FxAddress(m), index});
            EXPECT_EQ(m.X.x, 0.0f);
        }
        // None of the indices may have been cut or wrapped onto a real component. The offset below
        // would hold the x of 4 if one of the positions had landed on component 0.
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Requests(i), 0u) << i;
        EXPECT_EQ(C(0).m_aafOffset[3][0], 0.0f);
    }
    EXPECT_EQ(nativekit::Call(kCount), 0u);
    EXPECT_EQ(nativekit::Call(kHasNone), 1u);
    // With no set there is no component left to wait for, so the queries about all components
    // answer 1, whereas those by index answer 0.
    EXPECT_EQ(nativekit::Call(kAllFinished), 1u);
    EXPECT_EQ(nativekit::Call(kAllDone), 1u);
    // The fixture's set still exists although the object no longer shows it, so its components can
    // be checked to have received none of these requests.
    nativekit::Call(kStartAll);
    nativekit::Call(kKillAll);
    nativekit::Call(kSignal, {3});
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Requests(i), 0u) << i;
}

}  // namespace
