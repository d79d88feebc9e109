/*
 * Keeps the layers and the overall weight of animations that sequences play on an object. Play and
 * chain create the player in the owner's slot on first use, fade-out only changes the target and
 * blend time, and delete empties the slot. Nothing here advances the weights over time.
 */
#include "engine/animation/ACT_SequencePlayer.h"

namespace {

ACT_st_SequencePlayer* seqPlayerOf(ACT_st_SequencePlayer** ppPlayer) {
    if (!*ppPlayer) {
        // A new player starts with weight and target 0, so the first play or chain finds the
        // target below 1.0 and raises it.
        auto* player = new ACT_st_SequencePlayer{0.0f, 0.0f, 0.0f, {}};
        BAS_fn_vSetCapacity(&player->stLayers, 2);
        *ppPlayer = player;
    }
    return *ppPlayer;
}

void seqPushLayer(ACT_st_SequencePlayer* player, ACT_st_Animation* animation, float weight, float fraction, float fade) {
    const ACT_st_SequenceLayer layer{weight, fraction, fade, animation, nullptr, nullptr};
    BAS_fn_ulPushValue(&player->stLayers, &layer);
}

}  // namespace

void ACT_fn_vPlaySequenceAnimation(ACT_st_SequencePlayer** ppPlayer, ACT_st_Animation* pstAnimation, void*,
                                   float fFadeTime) {
    if (!ppPlayer || !pstAnimation) return;
    ACT_st_SequencePlayer* player = seqPlayerOf(ppPlayer);
    // The blend time is taken only when the target rises. A second play at target 1.0 leaves a
    // running blend alone and only adds its layer.
    if (player->fTargetWeight < 1.0f) {
        player->fTargetWeight = 1.0f;
        player->fBlendTime = fFadeTime;
    }
    seqPushLayer(player, pstAnimation, 0.0f, 0.0f, fFadeTime);
}

void ACT_fn_vChainSequenceAnimation(ACT_st_SequencePlayer** ppPlayer, ACT_st_Animation* pstAnimation, void*) {
    if (!ppPlayer || !pstAnimation) return;
    ACT_st_SequencePlayer* player = seqPlayerOf(ppPlayer);
    if (player->fTargetWeight < 1.0f) player->fTargetWeight = 1.0f;
    if (player->stLayers.m_ulCount) {
        // Only the top layer is given a successor. Chaining B and then C on the same layer leaves
        // C, because the second call replaces the first.
        BAS_fn_pGetElement(&player->stLayers, player->stLayers.m_ulCount - 1)->pstNext = pstAnimation;
        return;
    }
    // Fraction 1.0 with no fade time means the layer has nothing left to fade in.
    seqPushLayer(player, pstAnimation, 1.0f, 1.0f, 0.0f);
}

void ACT_fn_vFadeOutSequencePlayer(ACT_st_SequencePlayer* pstPlayer, float fFadeTime) {
    // A target already at 0 returns here, so a repeated call does not restart the fade with a new
    // time. The negated comparison also turns away NaN.
    if (!pstPlayer || !(pstPlayer->fTargetWeight > 0.0f)) return;
    pstPlayer->fTargetWeight = 0.0f;
    pstPlayer->fBlendTime = fFadeTime;
}

void ACT_fn_vDeleteSequencePlayer(ACT_st_SequencePlayer** ppPlayer) {
    if (!ppPlayer || !*ppPlayer) return;
    // The array goes first, since its header lies inside the player that the next line deletes.
    BAS_fn_vFreeArray(&(*ppPlayer)->stLayers);
    delete *ppPlayer;
    *ppPlayer = nullptr;
}
