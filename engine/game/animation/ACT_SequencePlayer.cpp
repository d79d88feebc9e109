/*
 * Plays layered animations that fade in over one another. Playing an animation pushes a new layer,
 * while chaining one sets what follows the newest layer. Each update moves the player's weight
 * towards its target, splits it among the layers from newest to oldest, frees the oldest layers
 * left without a share, then advances the rest and evaluates them through the workspace. Each
 * layer owns its play state, which is released through seqFreeLayer before the layer leaves the
 * array.
 */
#include "engine/game/animation/detail/ACT_SequencePlayer.h"

#include <cmath>

#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_Blend.h"
#include "engine/game/animation/detail/ACT_LayerTime.h"
#include "engine/game/animation/detail/ACT_Pose.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

constexpr float seqp_k_FramesPerSecond = 30.0f;
constexpr float seqp_k_MinWeight = 0.000001f;
constexpr float seqp_k_BeforeEnd = 0.000001f;
constexpr float seqp_k_EndedFadeLimit = 0.5f;
constexpr uint32_t seqp_k_SampleMask = 0x3F;

// Creates the player on first use with its weights and blend time at 0, so a caller may start from
// a null pointer.
ACT_st_SequencePlayer* seqPlayerOf(ACT_st_SequencePlayer** ppPlayer) {
    if (!*ppPlayer) {
        auto* player = new ACT_st_SequencePlayer{0.0f, 0.0f, 0.0f, {}};
        BAS_fn_vSetCapacity(&player->stLayers, 2);
        *ppPlayer = player;
    }
    return *ppPlayer;
}

// What the track binding reads of the object outside a frame step: its
// skeleton and model, and its effect set.
ACT_st_StepInputs seqInputsOf(void* pvObject) {
    ACT_st_StepInputs inputs{};
    const auto* o = static_cast<const OBJ_cl_GameObject*>(pvObject);
    // The identity bits decide whether the matching pointer is read at all; without the bit the
    // object counts as having no visual.
    const GFX_st_Visual* visual = o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
    inputs.m_pstSkeleton = visual && visual->m_pstModel ? visual->m_pstModel->m_pstSkeleton : nullptr;
    inputs.m_pstModel = visual ? visual->m_pstModel : nullptr;
    inputs.m_ucHasVisual = visual ? 1 : 0;
    if (o && (o->m_ulIdentity & OBJ_k_Id_EffectSet) && o->m_pstExtended)
        inputs.m_pstEffectSet = o->m_pstExtended->pstEffectSet;
    return inputs;
}

void seqPushLayer(ACT_st_SequencePlayer* player, ACT_st_Animation* animation, void* pvObject, float weight,
                  float fraction, float fade) {
    ACT_st_SequenceLayer layer{weight, fraction, fade, animation, nullptr, ACT_fn_pNewPlayState(animation)};
    const ACT_st_StepInputs inputs = seqInputsOf(pvObject);
    // The layer is started before it is pushed because the start may put another play state into
    // it, and the array has to receive that one. No sequence queue is passed, as this runs outside
    // a frame step.
    ACT_fn_vStartLayer(animation, &layer.pstPlayState, &inputs, pvObject, false, false, nullptr);
    BAS_fn_ulPushValue(&player->stLayers, &layer);
}

// A straight line from the value to the target over the remaining time.
void seqApproach(float* pfValue, float fTarget, float* pfRemaining, float fDt) {
    // A step that covers the remaining time lands exactly on the target, which also keeps a
    // remaining time of 0 out of the division below. Going from 0 to 1 with 0.5 left and a step of
    // 0.1 adds 1 / 0.5 * 0.1 = 0.2; the next step adds 0.8 / 0.4 * 0.1 = 0.2 again.
    if (fDt >= *pfRemaining) {
        *pfValue = fTarget;
        *pfRemaining = 0.0f;
        return;
    }
    *pfValue += (fTarget - *pfValue) / *pfRemaining * fDt;
    *pfRemaining -= fDt;
}

void seqFreeLayer(ACT_st_SequenceLayer* layer, ACT_st_PlayerWorkspace* ws) {
    if (!layer->pstPlayState) return;
    // Clearing first lets a running sequence be stopped through the workspace's queue. The delete
    // clears once more without a workspace, but by then the handle is already reset.
    ACT_fn_vClearPlayState(layer->pstPlayState, ws);
    ACT_fn_vDeletePlayState(layer->pstPlayState);
    layer->pstPlayState = nullptr;
}

// The last frame an animation's time reaches (its frame count - 1); an
// animation of 0 or 1 frame is a single pose at 0. The end tests and the
// loop's cycle use it: the layer's time never passes it, so a test against
// the frame count itself would never see a looping layer reach its end.
float seqLastFrame(const ACT_st_Animation* animation) {
    return animation->m_uwLength > 1 ? static_cast<float>(animation->m_uwLength - 1) : 0.0f;
}

// Advances one layer by df frames; true when it now holds before its end.
bool seqAdvanceLayer(ACT_st_SequenceLayer* layer, float df, float fPlayerWeight, ACT_st_PlayerWorkspace* ws,
                     void* pvObject, ACT_st_RootMotion* motion) {
    ACT_st_PlayState* ps = layer->pstPlayState;
    const float t0 = ps->m_fTime;
    const float end = seqLastFrame(layer->pstAnimation);
    const float t = t0 + df;
    SEQ_st_PendingQueue* queue = ws->m_pstSequenceQueue;
    bool ended = false;
    float step;
    // Landing exactly on the last frame still counts as inside: a 31-frame animation ends at 30,
    // and t = 30 takes the full step.
    if (t <= end) {
        step = df;
    } else if (!layer->pstNext) {
        // With nothing to follow, the layer stops just short of its last frame and holds that
        // pose. From t0 = 29.5 with an end of 30 the step is cut to slightly under 0.5.
        step = end - t0 - seqp_k_BeforeEnd;
        ended = true;
    } else if (layer->pstNext == layer->pstAnimation) {
        // A layer chained to its own animation loops. The cursors are rewound first, so the step
        // becomes the part beyond the end: with an end of 30, t = 31 advances 1 frame from the
        // start, and fmod drops whole cycles when the step is very long.
        ACT_fn_vResetLayerCursors(layer->pstAnimation, ps, pvObject, false, true, queue);
        // A single pose loops in place.
        step = end > 0.0f ? std::fmod(t - end, end) : 0.0f;
    } else {
        // The chained animation takes over within the same layer and so inherits its weight and
        // fade. The overshoot is kept: with an end of 30, t = 31.5 begins the successor at frame
        // 1.5, or just before its last frame if it is shorter than that.
        layer->pstAnimation = layer->pstNext;
        layer->pstNext = nullptr;
        step = t - end;
        const float limit = seqLastFrame(layer->pstAnimation) - seqp_k_BeforeEnd;
        if (step > limit) {
            step = limit;
            ended = true;
        }
        // The step is below zero here just for a single pose, whose limit is 0 minus the margin,
        // so the direction passed agrees with the step.
        ACT_fn_vStartLayer(layer->pstAnimation, &layer->pstPlayState, &ws->m_stInputs, pvObject, step < 0.0f, false,
                           queue);
        // The start received the address of the layer's pointer and may have changed it, so the
        // local copy is fetched again.
        ps = layer->pstPlayState;
    }
    ACT_fn_bAdvanceLayer(layer->pstAnimation, ps, &ws->m_stInputs, pvObject, &step, fPlayerWeight, motion,
                         seqp_k_SampleMask, queue);
    return ended;
}

}  // namespace

void ACT_fn_vPlaySequenceAnimation(ACT_st_SequencePlayer** ppPlayer, ACT_st_Animation* pstAnimation, void* pvObject,
                                   float fFadeTime) {
    if (!ppPlayer || !pstAnimation) return;
    ACT_st_SequencePlayer* player = seqPlayerOf(ppPlayer);
    // A player already heading for full weight keeps its blend time, so a further animation does
    // not restart the rise.
    if (player->fTargetWeight < 1.0f) {
        player->fTargetWeight = 1.0f;
        player->fBlendTime = fFadeTime;
    }
    seqPushLayer(player, pstAnimation, pvObject, 0.0f, 0.0f, fFadeTime);
}

void ACT_fn_vChainSequenceAnimation(ACT_st_SequencePlayer** ppPlayer, ACT_st_Animation* pstAnimation,
                                    void* pvObject) {
    if (!ppPlayer || !pstAnimation) return;
    ACT_st_SequencePlayer* player = seqPlayerOf(ppPlayer);
    // The blend time is left alone. On a new player it is 0, so the next update jumps straight to
    // full weight.
    if (player->fTargetWeight < 1.0f) player->fTargetWeight = 1.0f;
    if (player->stLayers.m_ulCount) {
        // This replaces any successor set earlier, and chaining the animation the layer already
        // plays makes it loop.
        BAS_fn_pGetElement(&player->stLayers, player->stLayers.m_ulCount - 1)->pstNext = pstAnimation;
        return;
    }
    seqPushLayer(player, pstAnimation, pvObject, 1.0f, 1.0f, 0.0f);
}

void ACT_fn_vFadeOutSequencePlayer(ACT_st_SequencePlayer* pstPlayer, float fFadeTime) {
    // A player already fading out keeps its remaining time, so repeated calls do not stretch the
    // fade.
    if (!pstPlayer || !(pstPlayer->fTargetWeight > 0.0f)) return;
    pstPlayer->fTargetWeight = 0.0f;
    pstPlayer->fBlendTime = fFadeTime;
}

bool ACT_fn_bIsSequencePlayerSilent(const ACT_st_SequencePlayer* pstPlayer) {
    // Comparing with exactly 0 works because seqApproach assigns the target itself on its last
    // step.
    return !pstPlayer || (pstPlayer->fWeight == 0.0f && pstPlayer->fTargetWeight == 0.0f);
}

void ACT_fn_vUpdateSequencePlayer(ACT_st_SequencePlayer* pstPlayer, float fDt, ACT_st_EvalContext* pstContext) {
    if (!pstPlayer) return;
    ACT_st_SequencePlayer* p = pstPlayer;
    // This comes before the workspace test, so the player's own fade goes on even without a
    // context.
    seqApproach(&p->fWeight, p->fTargetWeight, &p->fBlendTime, fDt);
    // At weight 0 the layers are left as they stand, neither advanced nor freed.
    if (p->fWeight <= 0.0f) return;
    ACT_st_PlayerWorkspace* ws = pstContext ? pstContext->m_pstWorkspace : nullptr;
    if (!ws) return;
    void* object = ws->m_pvObject;
    ACT_fn_vResetPose(&ws->m_stOutput);

    ACT_st_SequenceLayer* layers = BAS_fn_pGetData(&p->stLayers);
    const uint32_t n = p->stLayers.m_ulCount;
    for (uint32_t i = 1; i < n; ++i) {
        float remaining = layers[i].fFadeTime;
        seqApproach(&layers[i].fFraction, 1.0f, &remaining, fDt);
        layers[i].fFadeTime = remaining;
    }
    // A newer layer takes its share first; older ones split the rest.
    float remaining = p->fWeight;
    // With a player weight of 1 and fractions of 0.5 for layer 1 and 0.25 for layer 2, layer 2
    // gets 0.25, layer 1 gets 0.375 and layer 0 keeps 0.375.
    for (uint32_t i = n; i-- > 1;) {
        layers[i].fWeight = layers[i].fFraction * remaining;
        remaining -= layers[i].fWeight;
        if (remaining < 0.0f) remaining = 0.0f;
    }
    if (n) layers[0].fWeight = remaining;

    // Once a newer layer reaches fraction 1, those beneath it get 0 and are freed from the front.
    // The player's weight is above 0 here, so at least one layer has a share and stays. Removal
    // shifts the elements, which is why they are fetched by index again afterwards.
    while (p->stLayers.m_ulCount && !(BAS_fn_pGetElement(&p->stLayers, 0)->fWeight > 0.0f)) {
        seqFreeLayer(BAS_fn_pGetElement(&p->stLayers, 0), ws);
        BAS_fn_vRemoveAtOrdered(&p->stLayers, 0);
    }

    const float df = fDt * seqp_k_FramesPerSecond;
    const uint32_t* counts = pstContext->m_aulCounts;
    for (uint32_t i = 0; i < p->stLayers.m_ulCount; ++i) {
        ACT_st_SequenceLayer* layer = BAS_fn_pGetElement(&p->stLayers, i);
        // A layer this faint is skipped entirely, so its time stands still too.
        if (layer->fWeight < seqp_k_MinWeight || !layer->pstAnimation || !layer->pstPlayState) continue;
        ACT_st_RootMotion motion{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
        const bool ended = seqAdvanceLayer(layer, df, p->fWeight, ws, object, &motion);
        ACT_st_ChannelBlock weights;
        ACT_fn_vLayoutChannelBlock(&weights, counts[0], counts[1], counts[2], counts[3], counts[4]);
        ACT_fn_vFillChannelValues(&weights, layer->fWeight);
        ACT_fn_vEvaluateLayer(ws, layer->pstPlayState, layer->pstAnimation, &weights, &motion);
        // A layer holding its end pose finishes the rest of its fade-in within half a second.
        if (ended && layer->fFadeTime > seqp_k_EndedFadeLimit) layer->fFadeTime = seqp_k_EndedFadeLimit;
    }
}

void ACT_fn_vReleaseSequencePlayer(ACT_st_SequencePlayer* pstPlayer, ACT_st_PlayerWorkspace* pstWorkspace) {
    if (!pstPlayer) return;
    for (uint32_t i = 0; i < pstPlayer->stLayers.m_ulCount; ++i)
        seqFreeLayer(BAS_fn_pGetElement(&pstPlayer->stLayers, i), pstWorkspace);
    BAS_fn_vFreeArray(&pstPlayer->stLayers);
}

ACT_st_Animation* ACT_fn_pGetDominantSequenceAnimation(const ACT_st_SequencePlayer* pstPlayer, float* pfTime) {
    if (!pstPlayer) return nullptr;
    const ACT_st_SequenceLayer* best = nullptr;
    for (uint32_t i = 0; i < pstPlayer->stLayers.m_ulCount; ++i) {
        const ACT_st_SequenceLayer* layer = BAS_fn_pGetElement(&pstPlayer->stLayers, i);
        // The strict comparison lets the older layer win a tie.
        if (layer->fWeight > 0.0f && (!best || layer->fWeight > best->fWeight)) best = layer;
    }
    if (!best || !best->pstAnimation) return nullptr;
    // The time is reported as a fraction of the last frame: frame 15 of a 31-frame animation gives
    // 0.5.
    if (pfTime) {
        // An animation of 0 or 1 frame is a single pose at time 0.
        const int32_t span = static_cast<int32_t>(best->pstAnimation->m_uwLength) - 1;
        *pfTime = span > 0 && best->pstPlayState ? best->pstPlayState->m_fTime / static_cast<float>(span) : 0.0f;
    }
    return best->pstAnimation;
}

void ACT_fn_vDeleteSequencePlayer(ACT_st_SequencePlayer** ppPlayer) {
    if (!ppPlayer || !*ppPlayer) return;
    ACT_fn_vReleaseSequencePlayer(*ppPlayer, nullptr);
    delete *ppPlayer;
    *ppPlayer = nullptr;
}

void ACT_fn_vRelocateSequencePlayer(ACT_st_SequencePlayer* pstPlayer) {
    if (!pstPlayer) return;
    // The array's data pointer has to be corrected before its elements can be reached, and
    // likewise each play state pointer before the map inside it.
    BAS_fn_vRelocateArrayData(&pstPlayer->stLayers);
    for (uint32_t i = 0; i < pstPlayer->stLayers.m_ulCount; ++i) {
        ACT_st_SequenceLayer* layer = BAS_fn_pGetElement(&pstPlayer->stLayers, i);
        MEM_fn_vRelocate(layer->pstAnimation);
        MEM_fn_vRelocate(layer->pstNext);
        MEM_fn_vRelocate(layer->pstPlayState);
        ACT_fn_vRelocatePlayState(layer->pstPlayState);
    }
}
