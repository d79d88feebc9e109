#pragma once
// The menu tests' machine: a fresh menu context as the global one, a timer
// whose raw frame delta the test sets, and the context's service table with
// a recording procedure runner (the AI runtime's own fire test and
// procedure change where a test asks for them).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ai/runtime/AI_MenuContext.h"
#include "engine/foundation/base/TIM_Timer.h"
#include "engine/foundation/records/object/OBJ_Record.h"

namespace menukit {

// One run of a fired procedure as the runner saw it.
struct Run {
    OBJ_cl_GameObject* m_pOwner;
    uint8_t m_ucTrack;
    uint8_t m_ucProcedure;
    int32_t m_lEntryId;
    uint8_t m_ucInterrupted;
};

struct Recorder {
    std::vector<Run> m_astRuns;
    // Called inside each run, as the fired procedure's body.
    std::function<void()> m_fnBody;
    uint8_t m_ucHeldProcedure = 0;
    bool m_bWorldHeld = false;
    uint8_t m_ucDeletionPending = 0;
};

inline Recorder& Rec() {
    static Recorder r;
    return r;
}

inline bool CanFire(OBJ_cl_GameObject*, uint8_t, uint8_t* pucProcedure) {
    *pucProcedure = Rec().m_ucHeldProcedure;
    return true;
}

inline void RunProcedure(OBJ_cl_GameObject* owner, uint8_t track, uint8_t procedure) {
    Rec().m_astRuns.push_back({owner, track, procedure, AI_fn_lMenuEntryId(), AI_fn_ucMenuInterruptedProcedure()});
    if (Rec().m_fnBody) Rec().m_fnBody();
}

inline bool WorldHeld() { return Rec().m_bWorldHeld; }
inline uint8_t* DeletionPending() { return &Rec().m_ucDeletionPending; }

// A game object as the conditions read it: a position block, the table
// flags, and an extension when a test gives it one.
struct Object {
    OBJ_cl_GameObject o{};
    MATH_st_Vector position{};
    OBJ_st_Extended extended{};
    Object() {
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_AIInstance;
        o.m_pvTransform = &position;
        o.m_ucRuntimeFlags = OBJ_k_Rt_Active;
    }
    void Extend() {
        o.m_ulIdentity |= OBJ_k_Id_Extended;
        o.m_pstExtended = &extended;
    }
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedServices = AI_g_stMenuServices;
        m_savedContext = AI_g_pstMenuContext;
        m_savedTimer = TIM_g_pstTimer;
        Rec() = Recorder{};
        AI_g_stMenuServices = AI_k_stDefaultMenuServices;
        AI_g_stMenuServices.m_pfnCanFire = &CanFire;
        AI_g_stMenuServices.m_pfnRunProcedure = &RunProcedure;
        AI_g_stMenuServices.m_pfnIsWorldHeld = &WorldHeld;
        AI_g_stMenuServices.m_pfnObjectDeletionPending = &DeletionPending;
        AI_g_pstMenuContext = AI_fn_pNewMenuContext();
        m_timer = {};
        m_timer.m_fRawFrameDelta = 0.1f;
        TIM_g_pstTimer = &m_timer;
    }
    void TearDown() override {
        AI_fn_vFreeMenuContext(AI_g_pstMenuContext);
        AI_g_pstMenuContext = m_savedContext;
        AI_g_stMenuServices = m_savedServices;
        TIM_g_pstTimer = m_savedTimer;
        Rec() = Recorder{};
    }

    AI_st_MenuContext* Ctx() { return AI_g_pstMenuContext; }
    void Frame(float rawDelta) {
        m_timer.m_fRawFrameDelta = rawDelta;
        AI_fn_vUpdateMenuContext();
    }
    void Frame() { AI_fn_vUpdateMenuContext(); }
    // An entry of a condition on the owner, on track 1 running procedure 2.
    int32_t Add(Object& owner, uint32_t condition, int16_t fires = 0, float lifetime = 0.0f, uint8_t flags = 0) {
        return AI_fn_lAddMenuEntry(&owner.o, 1, 2, condition, lifetime, fires, flags);
    }
    uint32_t Runs() const { return static_cast<uint32_t>(Rec().m_astRuns.size()); }

    AI_st_MenuServices m_savedServices{};
    AI_st_MenuContext* m_savedContext = nullptr;
    TIM_st_Timer* m_savedTimer = nullptr;
    TIM_st_Timer m_timer{};
};

// Conditions: 1 with float 0 holds at every evaluation; 12 never does.
constexpr uint32_t kAlways = 1;
constexpr uint32_t kNever = 12;

}  // namespace menukit
