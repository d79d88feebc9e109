// The frame tasks of the dust effects; the world and its objects are reached
// through the particle service table.
#include "engine/rendering/particles/detail/DFX_DustTask.h"

#include <cstdlib>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/particles/detail/DFX_ForceFields.h"
#include "engine/rendering/particles/detail/PAR_Particle.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/rendering/particles/detail/PAR_Services.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "platform/kernel/kernel_api.h"

// The task adds to these figures on each run with a world: the peaks only rise, m_ulSystemsUpdated
// keeps adding up across runs, and m_ulLastLive is replaced at the end of each pass.
DFX_st_DustReport DFX_g_stDustReport;

// Recomputes visibility, distance and LOD for one system, then walks its child tree. The costly
// part runs only when the countdown has reached zero or the caller forces it. A forced call also
// draws a new countdown.
void PAR_fn_vRefreshSystemVisibility(OBJ_cl_GameObject* object, WOR_cl_World* world,
                                     PAR_cl_ParticleSystemInstance* instance, bool force) {
    PAR_st_SystemModel* model = instance ? instance->m_pstModel : nullptr;
    if (!model) return;
    // A system with no live particles and no steady rate skips the refresh and keeps its last
    // results, unless forced.
    const bool refresh = (model->m_ulFlags & PAR_k_FlagSteadyRate) || instance->m_lLiveCount > 0 || force;
    bool due = refresh;
    if (refresh && instance->m_ucRefreshCountdown > 0) {
        // A countdown of 3 skips three calls and refreshes on the fourth; a forced call refreshes
        // at once.
        --instance->m_ucRefreshCountdown;
        due = force;
    }
    if (due) {
        // The C run-time generator of the Windows range (0 to 32767): one to
        // six frames. The system's own rand() reaches 2^31 - 1, which would
        // wrap the byte.
        instance->m_ucRefreshCountdown = uint8_t(1 + int(5.0f * float(CRT_rand()) / 32767.0f));
        // Visible is the default, so a system without one of the hidden flags, or without an
        // object, is never culled here.
        bool visible = true;
        const uint32_t hiddenBits = PAR_k_FlagHiddenNotDrawn | PAR_k_FlagHiddenNotUpdated | PAR_k_FlagHiddenKilled;
        if ((model->m_ulFlags & hiddenBits) && object) {
            // A visual's own box; otherwise a cube of the system's bound
            // radius around the centre of the object's box (or its position).
            const bool hasBox = (object->m_ulIdentity & OBJ_k_Id_WorldBox) && object->m_pstBoundingVolume;
            GEO_st_Box box{};
            if (hasBox && (object->m_ulIdentity & OBJ_k_Id_Visual)) {
                box = object->m_pstBoundingVolume->stWorldBox;
            } else {
                MATH_st_Vector c{};
                if (hasBox) {
                    const GEO_st_Box& b = object->m_pstBoundingVolume->stWorldBox;
                    c = {0.5f * (b.stMin.x + b.stMax.x), 0.5f * (b.stMin.y + b.stMax.y), 0.5f * (b.stMin.z + b.stMax.z)};
                } else if (const MATH_st_Vector* at = PAR_g_stServices.m_pfnObjectPosition(object)) {
                    c = *at;
                }
                const float r = model->m_fBoundRadius;
                box = {{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}};
            }
            visible = PAR_g_stServices.m_pfnIsBoxInAnyView(world, &box);
        }
        float distance = 0.0f;
        // The radius comes off the returned distance and the result stops at zero: 12 with a
        // radius of 5 stores 7, and 3 stores 0. Nothing is squared here, whatever the field's name
        // says. If the service returns false, the old value stays.
        if (PAR_g_stServices.m_pfnViewerDistance(object, 0.0f, &distance)) {
            distance -= model->m_fBoundRadius;
            instance->m_fDistanceSq = distance > 0.0f ? distance : 0.0f;
        }
        PAR_fn_vSelectLod(instance);
        instance->m_bVisible = visible;
    }
    // Children are visited even when the parent's own refresh was not due, since each keeps its
    // own countdown. Force is not passed down, and empty child slots are skipped.
    for (uint32_t i = 0; i < model->m_ulChildCount && i < PAR_k_ChildSlotCount; ++i)
        if (PAR_st_ParticleComponent* child = instance->m_apstChildren[i])
            PAR_fn_vRefreshSystemVisibility(object, world, child->m_pstInstance, false);
}

// One frame of the dust effects: view projections first, then the force fields, then each particle
// object is refreshed, stepped and registered for drawing.
void DFX_fn_vDustFXTask() {
    WOR_cl_World* world = PAR_g_stServices.m_pfnCurrentWorld();
    if (!world) {
        // The field table holds pointers into the world's objects, so without a world its count
        // must drop to zero.
        DFX_g_ulForceFieldCount = 0;
        return;
    }
    PAR_g_stServices.m_pfnUpdateViewProjections(world);
    const TIM_st_Timer* timer = TIM_g_pstTimer;
    float frameTime = timer ? timer->m_fRawFrameDelta : 0.0f;
    // A long frame is cut to the maximum so that one hitch does not become one huge step; without
    // a timer the time is 0.
    if (frameTime > TIM_k_MaxFrameDelta) frameTime = TIM_k_MaxFrameDelta;
    // This has to come before the stepping loop, because the particle advance reads the field
    // table.
    DFX_fn_vUpdateForceFields(world, frameTime);
    if (DFX_g_ulForceFieldCount > DFX_g_stDustReport.m_ulMostFields)
        DFX_g_stDustReport.m_ulMostFields = DFX_g_ulForceFieldCount;

    uint32_t live = 0;
    const WOR_st_Buckets& b = world->m_stCategoryBuckets;
    // All categories share one block; the particle objects are the run of aulCount entries that
    // begins at aulStart.
    OBJ_cl_GameObject* const* objects = b.ppoBlock ? b.ppoBlock + b.aulStart[WOR_k_CatParticles] : nullptr;
    const uint32_t count = objects ? b.aulCount[WOR_k_CatParticles] : 0;
    for (uint32_t i = 0; i < count; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        if (!o) continue;
        if (world->m_ucFreezeMode && !(o->m_ucStateFlags & OBJ_k_Sf_RunsWhileFrozen)) continue;
        // The identity bits say which parts the object has, so they are tested before the extended
        // record is used.
        if (!(o->m_ulIdentity & OBJ_k_Id_Particles) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
            continue;
        PAR_st_ParticleComponent* component = o->m_pstExtended->pstParticles;
        PAR_cl_ParticleSystemInstance* instance = component ? component->m_pstInstance : nullptr;
        if (!instance || !instance->m_pstModel) continue;
        // An idle system is tested afresh: its idle, finished and restarted bits are cleared, and
        // idle is set again only if the whole tree is still idle. Without clearing the finished
        // bit, the test below would keep skipping a system that had come back to life.
        if ((instance->m_ulStateFlags & PAR_k_StateIdle) && !(instance->m_pstModel->m_ulFlags & PAR_k_FlagEmitsNothing)) {
            instance->m_ulStateFlags &= ~(PAR_k_StateIdle | PAR_k_StateFinished | PAR_k_StateRestarted);
            if (PAR_fn_bTreeIsIdle(instance)) instance->m_ulStateFlags |= PAR_k_StateIdle;
        }
        if (instance->m_ulStateFlags & PAR_k_StateFinished) continue;
        PAR_fn_vRefreshSystemVisibility(o, world, instance, false);
        PAR_g_stServices.m_pfnStepDustParticles(o);
        PAR_fn_vRegisterDrawnSystems(instance);
        ++DFX_g_stDustReport.m_ulSystemsUpdated;
        live += uint32_t(PAR_fn_lCountLiveParticles(instance));
    }
    DFX_g_stDustReport.m_ulLastLive = live;
    if (live > DFX_g_stDustReport.m_ulMostLive) DFX_g_stDustReport.m_ulMostLive = live;
}

// Hands the systems gathered for drawing over to the drawn list and empties the gathered list for
// the next round. Without a renderer nothing changes.
void DFX_fn_vCopyDustFX() {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c) return;
    // The drawn list is emptied first, or the previous hand-over would stay in front of the new
    // entries.
    BAS_fn_vClearArray(&c->m_stDustDrawn);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&c->m_stDustGathered); ++i)
        BAS_fn_ulPushValue(&c->m_stDustDrawn, BAS_fn_pGetElement(&c->m_stDustGathered, i));
    BAS_fn_vClearArray(&c->m_stDustGathered);
    // The sorted table names systems of the old list: sort again.
    GDRV_g_lSortedSystemCount = 0;
    GDRV_g_pstSortedView = nullptr;
}
