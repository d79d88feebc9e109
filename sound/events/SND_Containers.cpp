/*
 * Runs the container resources of the sound engine: a container starts one or several child
 * resources and answers for them as one voice. A start function, found by kind, reads the
 * resource's table, starts the children and returns a heap record; the matching operations table
 * then takes that record as an untyped pointer. Update and poll return 1 while the record lives
 * and 0 once they have freed it, and stop frees it too, so the caller must drop the pointer after
 * either. Before a resource can be played, its disk block must have gone through the copy
 * function, which checks the tables and turns child ids into object indices.
 */
#include "sound/events/detail/SND_Containers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"

namespace {

constexpr uint32_t ctnErrWarning = 8;
constexpr uint32_t ctnErrNoMemory = 10;
constexpr uint32_t ctnErrInvalidKind = 24;
constexpr uint32_t ctnErrRange = 29;
constexpr uint32_t ctnErrNoLayer = 30;
constexpr int32_t ctnNone = -2;  // a last draw or last child of none yet

uint32_t ctnWord(const void* pv, uint32_t ulOffset) { return SND_fn_ulBlockWord(pv, ulOffset); }
// Index 0 stands for the empty resource and gives null, as does a missing object manager. Callers
// look the block up again on each call instead of keeping the pointer in their voice records.
_tdstBlockResourceMem* ctnBlock(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    return pManager && ulIndex ? static_cast<_tdstBlockResourceMem*>(pManager->GetObjectOf(ulIndex)) : nullptr;
}
// Gives 0 for a resource that cannot be found. No container kind is 0, so one comparison with the
// expected kind also covers a resource that has gone.
uint32_t ctnKind(uint32_t ulIndex) {
    _tdstBlockResourceMem* p = ctnBlock(ulIndex);
    return p ? ctnWord(p, SND_k_ulResourceKind) : 0;
}
// The parameters are 64 bits wide so that the product of two 32-bit words cannot wrap, and the
// offset is tested first so that the subtraction cannot go below zero. With 40 bytes of data, 3
// entries of 8 at offset 16 fit exactly (24 <= 24), while a fourth does not. An empty table fits
// at whatever offset it names.
bool ctnFits(uint64_t ullOffset, uint64_t ullCount, uint64_t ullEntry, uint64_t ullDataSize) {
    return ullCount == 0 || (ullOffset <= ullDataSize && ullCount * ullEntry <= ullDataSize - ullOffset);
}
// The resource's variable data and its size (0 when it has none).
const uint8_t* ctnData(const _tdstBlockResourceMem* p, uint32_t* pulSize) {
    const uint32_t ulObject = SND_fn_ulGetAtomicObjectSize(p);
    *pulSize = ulObject > SND_k_ulResourceBlockSize ? ulObject - SND_k_ulResourceBlockSize : 0;
    return reinterpret_cast<const uint8_t*>(p) + SND_k_ulResourceBlockSize;
}
// The count is 0 whenever the resource is not found, so a loop bounded by it never touches the
// null pointer returned with it.
uint8_t* ctnList(uint32_t ulIndex, uint32_t* pulCount) {
    *pulCount = 0;
    _tdstBlockResourceMem* p = ctnBlock(ulIndex);
    uint32_t ulEntry = 0;
    return p ? SND_fn_pGetResourceList(p, pulCount, &ulEntry) : nullptr;
}
SND_tdhResourceVoice ctnStartChild(uint32_t ulChild, int32_t lSelector, const _SoundParam* pParam, int32_t lPriority,
                                   uint32_t ulCull, const SND_tdstMultiLayerParams* pParams,
                                   const SND_EffectChainDesc* pChain) {
    return SND_fn_lPlayResourceSnd(ulChild, lSelector, pParam, lPriority, ulCull, pParams, pChain);
}

// ---- Sequence ---------------------------------------------------------------------------------------

struct CtnSequence {
    // The sequence keeps the resource's index, not its address, and looks the block up again when
    // it moves to the next child.
    uint32_t ulResource = 0;
    int32_t lPriority = 0;
    uint32_t ulCull = 0;
    SND_tdhResourceVoice hChild = SND_k_hNoResourceVoice;
    uint32_t ulIndex = 0;
    uint32_t ulLoops = 0;
    // Set once the last repeat of the loop is done; from then on the loop end is passed like any
    // other index and the children after it play.
    bool bFinalPass = false;
    bool bAlive = false;
    // Own copies of the caller's parameters, refreshed by each update: a later child starts long
    // after the play call has returned and needs them then.
    _SoundParam stParam = {};
    bool bHasParams = false;
    SND_tdstMultiLayerParams stParams = {};
    SND_EffectChainDesc stChain;
};
// Every sequence is listed here from its start to ctnSeqFree, which lets the living ones be
// counted and released together.
std::vector<CtnSequence*>& ctnSequences() {
    static std::vector<CtnSequence*> s_vSequences;
    return s_vSequences;
}
// Takes the record off the list before deleting it, so the list never holds a dangling pointer.
// The caller's own pointer is dead afterwards.
void ctnSeqFree(CtnSequence* p) {
    std::vector<CtnSequence*>& v = ctnSequences();
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
    delete p;
}
// Starts the child at the current index; a start that fails, or an index
// outside the child list, ends the sequence.
void ctnSeqStartCurrent(CtnSequence* p) {
    uint32_t ulCount = 0;
    const uint8_t* pucList = ctnList(p->ulResource, &ulCount);
    p->hChild = SND_k_hNoResourceVoice;
    if (p->ulIndex < ulCount)
        p->hChild = ctnStartChild(ctnWord(pucList, p->ulIndex * 4), -1, &p->stParam, p->lPriority, p->ulCull,
                                  p->bHasParams ? &p->stParams : nullptr, &p->stChain);
    if (p->hChild == SND_k_hNoResourceVoice) p->bAlive = false;
}
// Moves to the next child, going back to the loop start when the loop end has just been played.
// The loop count is the number of repeats, so the looped part plays once more than that. With
// start 1, end 2 and count 2, the order is 0, 1 2, 1 2, 1 2, then 3: the third arrival at index 3
// makes ulLoops 3, equal to count + 1, and sets the final pass. A count of 0 never advances
// ulLoops, so the loop goes on until the voice is stopped or a child fails to start.
void ctnSeqAdvance(CtnSequence* p) {
    _tdstBlockResourceMem* pResource = ctnBlock(p->ulResource);
    // The resource can go away while its sequence plays; there is then no next child to read, and
    // the sequence ends.
    if (!pResource) {
        p->hChild = SND_k_hNoResourceVoice;
        p->bAlive = false;
        return;
    }
    ++p->ulIndex;
    if (ctnWord(pResource, SND_k_ulSeqLoopFlag) && !p->bFinalPass &&
        p->ulIndex == ctnWord(pResource, SND_k_ulSeqLoopEnd) + 1) {
        const uint32_t ulLoopCount = ctnWord(pResource, SND_k_ulSeqLoopCount);
        if (ulLoopCount != 0) ++p->ulLoops;
        if (ulLoopCount != 0 && p->ulLoops == ulLoopCount + 1) p->bFinalPass = true;
        else p->ulIndex = ctnWord(pResource, SND_k_ulSeqLoopStart);
    }
    ctnSeqStartCurrent(p);
}
// The record is filled completely before the first child starts, because ctnSeqStartCurrent reads
// everything from it. A first child that cannot start makes the whole play fail with null, and the
// record is taken off the list again. The selector argument is ignored: children are started with
// -1.
void* ctnSeqPlay(uint32_t ulResource, int32_t, const _SoundParam* pParam, int32_t lPriority, uint32_t ulCull,
                 const SND_tdstMultiLayerParams* pParams, const SND_EffectChainDesc* pChain) {
    auto* p = new (std::nothrow) CtnSequence();
    if (!p) return nullptr;
    ctnSequences().push_back(p);
    p->ulResource = ulResource;
    p->lPriority = lPriority;
    p->ulCull = ulCull;
    p->stParam = *pParam;
    if (pChain) p->stChain = *pChain;
    if (pParams) {
        p->bHasParams = true;
        p->stParams = *pParams;
    }
    p->bAlive = true;
    ctnSeqStartCurrent(p);
    if (!p->bAlive) {
        ctnSeqFree(p);
        return nullptr;
    }
    return p;
}
void ctnSeqPause(void* pv) { SND_fn_bPauseResourceVoice(static_cast<CtnSequence*>(pv)->hChild); }
void ctnSeqResume(void* pv) { SND_fn_vResumeResourceVoice(static_cast<CtnSequence*>(pv)->hChild); }
// Keeps the values of an update for the children still to come. A null chain leaves the stored
// chain in place, whereas null layer parameters clear the stored ones.
void ctnSeqStore(CtnSequence* p, const _SoundParam* pParam, const SND_tdstMultiLayerParams* pParams,
                 const SND_EffectChainDesc* pChain) {
    _SoundParam stNew = *pParam;
    // An update that brings no switch values must not erase those given earlier, or a switch
    // resource started later in the sequence would choose without them.
    if (p->stParam.ulSwitchValuesPresent && !stNew.ulSwitchValuesPresent) {
        stNew.ulSwitchValuesPresent = p->stParam.ulSwitchValuesPresent;
        std::memcpy(stNew.a_lSwitchValues, p->stParam.a_lSwitchValues, sizeof stNew.a_lSwitchValues);
    }
    p->stParam = stNew;
    if (pChain) p->stChain = *pChain;
    p->bHasParams = pParams != nullptr;
    if (pParams) p->stParams = *pParams;
}
// One step of an update or a poll: the child answers, else the sequence moves on.
int32_t ctnSeqStep(CtnSequence* p, bool bChildLives) {
    if (p->bAlive) {
        if (bChildLives) return 1;
        ctnSeqAdvance(p);
        if (p->bAlive) return 1;
    }
    ctnSeqFree(p);
    return 0;
}
// The new values are stored before the child is updated: if the child turns out to have ended,
// ctnSeqStep starts the next one with the new values and not the old.
int32_t ctnSeqUpdate(void* pv, const _SoundParam* pParam, const SND_tdstMultiLayerParams* pParams,
                     const SND_EffectChainDesc* pChain) {
    auto* p = static_cast<CtnSequence*>(pv);
    if (p->bAlive) ctnSeqStore(p, pParam, pParams, pChain);
    const bool bLives = p->bAlive && SND_fn_bUpdateResourceVoice(p->hChild, &p->stParam,
                                                                 p->bHasParams ? &p->stParams : nullptr, &p->stChain);
    return ctnSeqStep(p, bLives);
}
int32_t ctnSeqPoll(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    auto* p = static_cast<CtnSequence*>(pv);
    const bool bLives = p->bAlive && SND_fn_bPollResourceVoice(p->hChild, pTarget);
    return ctnSeqStep(p, bLives);
}
void ctnSeqStop(void* pv) {
    auto* p = static_cast<CtnSequence*>(pv);
    p->bAlive = false;
    SND_fn_vStopResourceVoice(p->hChild);
    ctnSeqFree(p);
}
// A sequence reports -1 instead of a position, the same value a switch or random voice gives when
// it plays nothing.
float ctnNoPosition(void*) { return -1.0f; }
int32_t ctnSeqMarkers(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    auto* p = static_cast<CtnSequence*>(pv);
    return p->bAlive ? SND_fn_lUpdateResourceVoiceMarkers(p->hChild, pTarget) : 1;
}

// ---- Switch and random (one child, or nothing) ------------------------------------------------------

struct CtnSingle {
    SND_tdhResourceVoice hChild = SND_k_hNoResourceVoice;
    uint32_t ulChosen = 0;
    uint32_t ulResource = 0;
    int32_t lPriority = 0;
    uint32_t ulCull = 0;
    bool bNothing = false;
};

// The child a switch chooses for the parameters, 0 (the empty resource) for none.
uint32_t ctnSwitchChoose(uint32_t ulResource, const _SoundParam& stParam) {
    _tdstBlockResourceMem* pResource = ctnBlock(ulResource);
    if (!pResource) return 0;
    uint32_t ulCount = 0;
    const uint8_t* pucPairs = ctnList(ulResource, &ulCount);
    ulCount = std::min(ulCount, ctnWord(pResource, SND_k_ulSwCountAgain));
    const auto lDefault = static_cast<int32_t>(ctnWord(pResource, SND_k_ulSwDefault));
    const uint32_t ulVariable = ctnWord(pResource, SND_k_ulSwVariable);
    // A variable outside the 31 values has no value of its own: the default decides.
    const bool bHasValue = ulVariable < SND_k_ulSwitchValueCount;
    const int32_t lValue = bHasValue ? stParam.a_lSwitchValues[ulVariable] : lDefault;
    for (int iPass = 0; iPass < 2; ++iPass) {
        const int32_t lWanted = iPass == 0 ? lValue : lDefault;
        // Without a value of its own the first pass has already searched for the default, so a
        // second pass would only repeat it.
        if (iPass == 1 && (lDefault == -1 || !bHasValue)) break;
        if (iPass == 0 && !bHasValue && lDefault == -1) break;
        for (uint32_t i = 0; i < ulCount; ++i)
            if (static_cast<int32_t>(ctnWord(pucPairs, i * 8 + 4)) == lWanted) return ctnWord(pucPairs, i * 8);
    }
    return 0;
}
// Separates choosing nothing from failing. Child 0 gives a valid record marked bNothing, which the
// next update or poll ends in the normal way; null is returned only when memory runs out or the
// chosen child does not start.
CtnSingle* ctnSingleStart(uint32_t ulResource, uint32_t ulChild, int32_t lSelector, const _SoundParam* pParam,
                          int32_t lPriority, uint32_t ulCull, const SND_tdstMultiLayerParams* pParams,
                          const SND_EffectChainDesc* pChain) {
    auto* p = new (std::nothrow) CtnSingle();
    if (!p) return nullptr;
    p->ulResource = ulResource;
    p->lPriority = lPriority;
    p->ulCull = ulCull;
    p->ulChosen = ulChild;
    if (ulChild == 0) {
        p->bNothing = true;
        return p;
    }
    p->hChild = ctnStartChild(ulChild, lSelector, pParam, lPriority, ulCull, pParams, pChain);
    if (p->hChild == SND_k_hNoResourceVoice) {
        delete p;
        return nullptr;
    }
    return p;
}
void* ctnSwitchPlay(uint32_t ulResource, int32_t lSelector, const _SoundParam* pParam, int32_t lPriority,
                    uint32_t ulCull, const SND_tdstMultiLayerParams* pParams, const SND_EffectChainDesc* pChain) {
    return ctnSingleStart(ulResource, ctnSwitchChoose(ulResource, *pParam), lSelector, pParam, lPriority, ulCull,
                          pParams, pChain);
}
void ctnSinglePause(void* pv) {
    auto* p = static_cast<CtnSingle*>(pv);
    if (!p->bNothing) SND_fn_bPauseResourceVoice(p->hChild);
}
void ctnSingleResume(void* pv) {
    auto* p = static_cast<CtnSingle*>(pv);
    if (!p->bNothing) SND_fn_vResumeResourceVoice(p->hChild);
}
void ctnSingleStop(void* pv) {
    auto* p = static_cast<CtnSingle*>(pv);
    if (!p->bNothing) SND_fn_vStopResourceVoice(p->hChild);
    delete p;
}
float ctnSinglePosition(void* pv) {
    auto* p = static_cast<CtnSingle*>(pv);
    return p->bNothing ? -1.0f : SND_fn_fGetResourceVoicePosition(p->hChild);
}
// A voice that plays nothing ends at its first poll. The record is freed whenever 0 is returned.
int32_t ctnSinglePoll(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    auto* p = static_cast<CtnSingle*>(pv);
    if (!p->bNothing && SND_fn_bPollResourceVoice(p->hChild, pTarget)) return 1;
    delete p;
    return 0;
}
int32_t ctnSingleMarkers(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    auto* p = static_cast<CtnSingle*>(pv);
    return p->bNothing ? 1 : SND_fn_lUpdateResourceVoiceMarkers(p->hChild, pTarget);
}
// A switch marked continuous chooses again on each update; otherwise the first choice is kept for
// the life of the voice. The voice ends when its child ends, when nothing is chosen any more or
// when the resource has gone.
int32_t ctnSwitchUpdate(void* pv, const _SoundParam* pParam, const SND_tdstMultiLayerParams* pParams,
                        const SND_EffectChainDesc* pChain) {
    auto* p = static_cast<CtnSingle*>(pv);
    _tdstBlockResourceMem* pResource = ctnBlock(p->ulResource);
    // The child is stopped here because without the resource's block the choice can no longer be
    // followed.
    if (p->bNothing || !pResource) {
        if (!p->bNothing) SND_fn_vStopResourceVoice(p->hChild);
        delete p;
        return 0;
    }
    const uint32_t ulChoice =
        ctnWord(pResource, SND_k_ulSwContinuous) ? ctnSwitchChoose(p->ulResource, *pParam) : p->ulChosen;
    if (ulChoice == p->ulChosen) {
        if (SND_fn_bUpdateResourceVoice(p->hChild, pParam, pParams, pChain)) return 1;
        delete p;
        return 0;
    }
    // The old child is stopped before the new one starts, and the handle is cleared so that a
    // choice of 0 or a failed start falls through to the end of the voice. The new child starts
    // from its beginning with selector -1.
    SND_fn_vStopResourceVoice(p->hChild);
    p->hChild = SND_k_hNoResourceVoice;
    p->ulChosen = ulChoice;
    if (ulChoice != 0)
        p->hChild = ctnStartChild(ulChoice, -1, pParam, p->lPriority, p->ulCull, pParams, pChain);
    if (p->hChild != SND_k_hNoResourceVoice) return 1;
    delete p;
    return 0;
}

// The draw of a random resource: a child's index, -1 for nothing. The
// record's run-time words keep the no-repeat and shuffle state across starts.
int32_t ctnRandomDraw(uint32_t ulResource) {
    _tdstBlockResourceMem* pResource = ctnBlock(ulResource);
    uint32_t ulCount = 0;
    uint8_t* pucChildren = ctnList(ulResource, &ulCount);
    if (!pResource || ulCount == 0) return -1;
    auto childWord = [&](int32_t i, uint32_t ulWord) { return ctnWord(pucChildren, uint32_t(i) * 16 + ulWord); };
    const auto lLastDraw = static_cast<int32_t>(ctnWord(pResource, SND_k_ulRndLastDraw));
    const auto lLastPlayed = static_cast<int32_t>(ctnWord(pResource, SND_k_ulRndLastPlayed));
    const auto lCount = static_cast<int32_t>(ulCount);
    auto isChild = [&](int32_t i) { return i >= 0 && i < lCount; };
    int32_t lDraw = -1;
    if (!ctnWord(pResource, SND_k_ulRndShuffle)) {
        // The excluded child is the last one played, even if nothing was drawn since. The guard
        // looks at the last draw alone: it is that child, -1 when nothing was drawn last and may
        // not repeat, or ctnNone when neither limit applies.
        const int32_t lExcluded = isChild(lLastPlayed) && !childWord(lLastPlayed, 8) ? lLastPlayed : ctnNone;
        int32_t lGuard = ctnNone;
        if (isChild(lLastDraw) && !childWord(lLastDraw, 8)) lGuard = lLastDraw;
        else if (lLastDraw == -1 && !ctnWord(pResource, SND_k_ulRndNothingRepeat)) lGuard = -1;
        int64_t llR = SND_fn_rRandomUpTo(SND_k_rOne);
        const int64_t llNothing = static_cast<int32_t>(ctnWord(pResource, SND_k_ulRndNothingWeight));
        // Weights share one 16.16 range with the weight of nothing at its start. A guard of -1
        // sends a draw that falls there on to the children, with a remainder below zero that the
        // first allowed child accepts.
        if (llR < llNothing && lGuard != -1) {
            lDraw = -1;
        } else {
            llR -= llNothing;
            lDraw = ctnNone;
            for (int32_t i = 0; i < lCount && lDraw == ctnNone; ++i) {
                const int64_t llWeight = static_cast<int32_t>(childWord(i, 4));
                // An excluded child passes its share to the next one. With weights 0x4000, 0x4000
                // and 0x8000, child 1 excluded and a draw of 0x6000, child 0 leaves 0x2000; child
                // 1 would match but is skipped, which leaves -0x2000, and child 2 is taken.
                if (llR <= llWeight && i != lExcluded) lDraw = i;
                else llR -= llWeight;
            }
            // Reached when the weights do not cover the draw or the excluded child was last in
            // line. Child 0 is the fallback unless it was itself the last draw, in which case
            // nothing plays. A single child that may not repeat therefore alternates with nothing.
            if (lDraw == ctnNone) lDraw = lGuard == 0 ? -1 : 0;
        }
        SND_fn_vSetBlockWord(pResource, SND_k_ulRndLastDraw, static_cast<uint32_t>(lDraw));
        // Left alone when nothing is drawn, so that the child before a silence stays excluded
        // after it.
        if (lDraw >= 0) SND_fn_vSetBlockWord(pResource, SND_k_ulRndLastPlayed, static_cast<uint32_t>(lDraw));
        return lDraw;
    }
    // A new shuffle cycle starts here and not at the end of the last one: all marks are cleared
    // and every child counts as left. A freshly copied resource has this flag set, so its first
    // draw takes this path too.
    if (ctnWord(pResource, SND_k_ulRndCycleComplete)) {
        for (uint32_t i = 0; i < ulCount; ++i) SND_fn_vSetBlockWord(pucChildren, i * 16 + 12, 0);
        SND_fn_vSetBlockWord(pResource, SND_k_ulRndCycleComplete, 0);
        SND_fn_vSetBlockWord(pResource, SND_k_ulRndLeft, ulCount);
    }
    const uint32_t ulLeft = std::min(ctnWord(pResource, SND_k_ulRndLeft), ulCount);
    const SndReal rD = SND_fn_rRandomUpTo(SND_k_rOne);
    // Scales the draw to a position among the children not yet played. With 4 left, 0xC000 gives
    // 3; a draw of exactly one gives 4, which is outside, and the next line brings it back to 3.
    int64_t llK = (int64_t(ulLeft) * rD) >> 16;
    if (rD == SND_k_rOne && llK > 0) --llK;
    // Only at the start of a cycle, when no child is marked and a position equals an index. It
    // keeps the last child of one cycle from opening the next by moving on one place, from the
    // last place back to 0. A lone child has no other place to go and repeats.
    if (ulLeft == ulCount && isChild(lLastDraw) && llK == lLastDraw) llK = llK + 1 >= ulLeft ? 0 : llK + 1;
    int64_t llSeen = 0;
    for (int32_t i = 0; i < lCount; ++i) {
        if (childWord(i, 12)) continue;
        // Counts unmarked children until the drawn position is reached; marked ones were skipped
        // above without being counted.
        if (llSeen++ != llK) continue;
        SND_fn_vSetBlockWord(pucChildren, uint32_t(i) * 16 + 12, 1);
        SND_fn_vSetBlockWord(pResource, SND_k_ulRndLeft, ulLeft - 1);
        // The last child of the cycle is remembered as the last draw, the one value the next cycle
        // needs. Earlier draws of a shuffle leave that word unchanged.
        if (ulLeft == 1) {
            SND_fn_vSetBlockWord(pResource, SND_k_ulRndLastDraw, static_cast<uint32_t>(i));
            SND_fn_vSetBlockWord(pResource, SND_k_ulRndCycleComplete, 1);
        }
        return i;
    }
    return -1;
}
// A draw of -1 becomes child 0, so the play succeeds with a voice that holds nothing and ends at
// its next update or poll.
void* ctnRandomPlay(uint32_t ulResource, int32_t lSelector, const _SoundParam* pParam, int32_t lPriority,
                    uint32_t ulCull, const SND_tdstMultiLayerParams* pParams, const SND_EffectChainDesc* pChain) {
    const int32_t lDraw = ctnRandomDraw(ulResource);
    uint32_t ulCount = 0;
    const uint8_t* pucChildren = ctnList(ulResource, &ulCount);
    const uint32_t ulChild = lDraw >= 0 && uint32_t(lDraw) < ulCount ? ctnWord(pucChildren, uint32_t(lDraw) * 16) : 0;
    return ctnSingleStart(ulResource, ulChild, lSelector, pParam, lPriority, ulCull, pParams, pChain);
}
// Does not draw again: the child chosen at the start stays until it ends.
int32_t ctnRandomUpdate(void* pv, const _SoundParam* pParam, const SND_tdstMultiLayerParams* pParams,
                        const SND_EffectChainDesc* pChain) {
    auto* p = static_cast<CtnSingle*>(pv);
    if (!p->bNothing && SND_fn_bUpdateResourceVoice(p->hChild, pParam, pParams, pChain)) return 1;
    delete p;
    return 0;
}

// ---- Multilayer --------------------------------------------------------------------------------------

struct CtnMultiLayer {
    SND_tdhResourceVoice a_hLayers[SND_k_ulMlMaxLayers];
    uint32_t ulResource = 0;
    uint32_t ulLayers = 0;
    int32_t lPriority = 0;
};

void ctnMlReport(uint32_t ulCode, const char* szText) { SND_fn_vDisplayErrorEx(ulCode, szText, 3); }

// The layers of a multilayer (its count played), null when the table does
// not lie in its data.
const uint8_t* ctnMlLayers(uint32_t ulResource, uint32_t* pulCount) {
    uint32_t ulCount = 0;
    const uint8_t* pucLayers = ctnList(ulResource, &ulCount);
    _tdstBlockResourceMem* pResource = ctnBlock(ulResource);
    *pulCount = pResource ? std::min(ulCount, ctnWord(pResource, SND_k_ulMlCountAgain)) : 0;
    return pucLayers;
}

// Copies the bytes because the data is raw and may not be aligned for a float; reading through a
// cast pointer would not be defined.
float ctnFloat(const uint8_t* puc, uint32_t ulOffset) {
    float f;
    std::memcpy(&f, puc + ulOffset, sizeof f);
    return f;
}

// A layer whose bit lies outside 0 to 31 has no switch and is on, as is every layer when no
// parameters are given. Otherwise the mask bit decides, and a 1 in the word at 16 reverses it: bit
// 3 with mask 0x08 is on, but off if reversed.
bool ctnMlLayerOn(const uint8_t* pucLayer, const SND_tdstMultiLayerParams* pParams) {
    const auto lBit = static_cast<int32_t>(ctnWord(pucLayer, 12));
    if (lBit < 0 || lBit > 31 || !pParams) return true;
    const bool bSet = (pParams->ulSwitchMask >> lBit) & 1u;
    return ctnWord(pucLayer, 16) == 1 ? !bSet : bSet;
}

// A curve's y as the shaping uses it: NaN gives the neutral value (no volume
// offset, pitch unchanged, centred pan), anything else is held within
// +-32767, so that its 16.16 form and the pitch product fit in 64 bits.
float ctnMlCurveValue(float fY, float fNeutral) {
    if (std::isnan(fY)) {
        SND_fn_vDisplayError(ctnErrWarning, "MULTILAYER : a curve point is not a number; the neutral value is used.");
        return fNeutral;
    }
    return std::clamp(fY, -32767.0f, 32767.0f);
}

// Shapes the parameters of one layer by its curves; false at the first
// curve that cannot be applied.
bool ctnMlShape(uint32_t ulResource, const uint8_t* pucLayer, _SoundParam* pParam,
                const SND_tdstMultiLayerParams* pParams) {
    uint32_t ulDataSize = 0;
    const uint8_t* pucData = ctnData(ctnBlock(ulResource), &ulDataSize);
    const uint32_t ulCurves = ctnWord(pucLayer, 24), ulCurveTable = ctnWord(pucLayer, 20);
    // The words at 20 and 24 of a layer, and at 16 and 20 of a curve, are the run-time copies
    // written by SND_fn_bCopyContainerResource.
    if (!ctnFits(ulCurveTable, ulCurves, SND_k_ulMlCurveSize, ulDataSize)) return false;
    for (uint32_t c = 0; c < ulCurves; ++c) {
        const uint8_t* pucCurve = pucData + ulCurveTable + c * SND_k_ulMlCurveSize;
        if (!pParams) return false;
        const uint32_t ulParam = ctnWord(pucCurve, 4);
        if (ulParam >= 32) {
            SND_fn_vDisplayError(ctnErrWarning,
                                 "fn_bModifyMultiLayerParams: Probleme with multilayer, Parameter id is to big");
            return false;
        }
        const uint32_t ulPoints = ctnWord(pucCurve, 20), ulPointTable = ctnWord(pucCurve, 16);
        if (ulPoints < 2) {
            SND_fn_vDisplayError(ctnErrWarning, "fn_bModifyMultiLayerParams: Number of coordinate should be 2 or greater");
            return false;
        }
        if (!ctnFits(ulPointTable, ulPoints, 8, ulDataSize)) return false;
        const uint8_t* pucPoints = pucData + ulPointTable;
        float fX = pParams->a_fParams[ulParam];
        const float fFirst = ctnFloat(pucPoints, 0), fLast = ctnFloat(pucPoints, (ulPoints - 1) * 8);
        // Written as a negation so that a parameter that is not a number also lands on the first
        // point; with a plain less-than it would pass both tests.
        if (!(fX >= fFirst)) {
            ctnMlReport(ctnErrRange,
                        "MULTILAYER : The parameter value you try to send is lower than the minimum range value set in "
                        "the multilayer.\nThe sound designer should lower the minimum range in sound editor or a "
                        "programmer should fix the bug in the game.\n(Note : the current param value will be set to "
                        "the minimum range value to prevent a crash)");
            fX = fFirst;
        } else if (fX > fLast) {
            ctnMlReport(ctnErrRange,
                        "MULTILAYER : The parameter value you try to send is higher than the maximum range value set "
                        "in the multilayer.\nThe sound designer should higher the maximum range in sound editor or a "
                        "programmer should fix the bug in the game.\n(Note : the current param value will be set to "
                        "the maximum range value to prevent a crash)");
            fX = fLast;
        }
        // Finds the first point whose x is not below the parameter, which needs the points in
        // ascending x. An exact hit, or the first point, gives its y directly; otherwise the value
        // lies between this point and the one before.
        uint32_t p = 0;
        while (p < ulPoints && ctnFloat(pucPoints, p * 8) < fX) ++p;
        if (p == ulPoints) return false;
        const float fPx = ctnFloat(pucPoints, p * 8), fPy = ctnFloat(pucPoints, p * 8 + 4);
        float fY = fPy;
        if (fX != fPx && p > 0) {
            const float fQx = ctnFloat(pucPoints, (p - 1) * 8), fQy = ctnFloat(pucPoints, (p - 1) * 8 + 4);
            // Points closer than 0.001 in x or y count as a step, which also avoids dividing by
            // almost nothing; the earlier y is used. Otherwise the line between them is followed:
            // points (0, 0) and (10, -6) with x at 5 give 0 + 5 * -6 / 10 = -3.
            if (fQy == fPy || std::fabs(fPx - fQx) < 0.001f || std::fabs(fPy - fQy) < 0.001f) fY = fQy;
            else fY = fQy + (fX - fQx) * (fPy - fQy) / (fPx - fQx);
        }
        // y comes from data: a value that is not a number changes nothing,
        // and any other is held where the arithmetic below stays exact.
        switch (ctnWord(pucCurve, 0)) {
        // Volume: y is an offset added in 16.16, so -3 adds -196608. The sum is formed in 64 bits
        // and held between the volume floor and the largest 32-bit value.
        case 0: {
            fY = ctnMlCurveValue(fY, 0.0f);
            const int64_t llSum = int64_t(pParam->rVolume) + std::llround(double(fY) * 65536.0);
            pParam->rVolume = llSum < SND_k_rResourceVolumeFloor ? SND_k_rResourceVolumeFloor
                              : llSum > INT32_MAX                 ? INT32_MAX
                                                                  : SndReal(llSum);
            break;
        }
        // Pitch: y is a factor. 0.5 becomes 32768, and a pitch of 65536 times that, shifted by 16,
        // gives 32768.
        case 1: {
            fY = ctnMlCurveValue(fY, 1.0f);
            const int64_t llFactor = std::llround(double(fY) * 65536.0);
            const int64_t llPitch = (int64_t(pParam->rPitch) * llFactor) >> 16;
            pParam->rPitch = SndReal(std::clamp<int64_t>(llPitch, INT32_MIN, INT32_MAX));
            break;
        }
        // Pan: y replaces the pan instead of changing it, and the 2D flag is set along with it.
        // The value is clamped before the cast because converting a float outside the range of a
        // byte is undefined.
        case 2:
            pParam->ucFlags |= SND_k_ucParam2D;
            pParam->ucPan = static_cast<uint8_t>(std::clamp(ctnMlCurveValue(fY, 64.0f), 0.0f, 255.0f));
            break;
        default:
            return false;
        }
    }
    return true;
}

// Empties each slot after stopping it, so a second call finds nothing left to stop.
void ctnMlStopAll(CtnMultiLayer* p) {
    for (SND_tdhResourceVoice& h : p->a_hLayers) {
        if (h != SND_k_hNoResourceVoice) SND_fn_vStopResourceVoice(h);
        h = SND_k_hNoResourceVoice;
    }
}

// Starts all layers or none: if one cannot be shaped or started, those already running are stopped
// and null is returned. Layers with child 0 are passed over and keep an empty slot. The selector
// argument is ignored.
void* ctnMlPlay(uint32_t ulResource, int32_t, const _SoundParam* pParam, int32_t lPriority, uint32_t ulCull,
                const SND_tdstMultiLayerParams* pParams, const SND_EffectChainDesc* pChain) {
    if (ctnKind(ulResource) != 7) return nullptr;
    uint32_t ulLayers = 0;
    const uint8_t* pucLayers = ctnMlLayers(ulResource, &ulLayers);
    // The slot array has a fixed size, so a larger layer count is refused instead of being cut
    // short.
    if (ctnWord(ctnBlock(ulResource), SND_k_ulMlCountAgain) > SND_k_ulMlMaxLayers) return nullptr;
    if (ulLayers == 0) {
        ctnMlReport(ctnErrNoLayer, "\nMULTILAYER : Trying to play a MultiLayer with no layer.\n)");
        return nullptr;
    }
    auto* p = new (std::nothrow) CtnMultiLayer();
    if (!p) {
        ctnMlReport(ctnErrNoMemory, "\nMULTILAYER: Cannot allocate memory for multilayer.\n");
        return nullptr;
    }
    // Every slot must be empty before the first start, because a failure halfway makes
    // ctnMlStopAll look at all of them.
    for (SND_tdhResourceVoice& h : p->a_hLayers) h = SND_k_hNoResourceVoice;
    p->ulResource = ulResource;
    p->ulLayers = ulLayers;
    p->lPriority = lPriority;
    for (uint32_t i = 0; i < ulLayers; ++i) {
        const uint8_t* pucLayer = pucLayers + i * SND_k_ulMlLayerSize;
        const uint32_t ulChild = ctnWord(pucLayer, 0);
        if (ulChild == 0) continue;
        // Each layer shapes its own copy, or the curves of one would carry over into the next. A
        // layer that is switched off still starts, at the volume floor: updates only reach slots
        // with a voice, so a layer left out here could never be switched on later.
        _SoundParam stCopy = *pParam;
        bool bOk = true;
        if (ctnMlLayerOn(pucLayer, pParams)) bOk = ctnMlShape(ulResource, pucLayer, &stCopy, pParams);
        else stCopy.rVolume = SND_k_rResourceVolumeFloor;
        if (bOk) p->a_hLayers[i] = ctnStartChild(ulChild, -1, &stCopy, lPriority, ulCull, pParams, pChain);
        if (!bOk || p->a_hLayers[i] == SND_k_hNoResourceVoice) {
            ctnMlStopAll(p);
            delete p;
            return nullptr;
        }
    }
    return p;
}
void ctnMlPause(void* pv) {
    for (SND_tdhResourceVoice h : static_cast<CtnMultiLayer*>(pv)->a_hLayers)
        if (h != SND_k_hNoResourceVoice) SND_fn_bPauseResourceVoice(h);
}
void ctnMlResume(void* pv) {
    for (SND_tdhResourceVoice h : static_cast<CtnMultiLayer*>(pv)->a_hLayers)
        if (h != SND_k_hNoResourceVoice) SND_fn_vResumeResourceVoice(h);
}
// Applies switches and curves afresh from the caller's parameters, so that nothing accumulates
// from one update to the next. The voice lives as long as one layer accepts the update; if the
// resource has gone, the layers are stopped and the voice ends.
int32_t ctnMlUpdate(void* pv, const _SoundParam* pParam, const SND_tdstMultiLayerParams* pParams,
                    const SND_EffectChainDesc* pChain) {
    auto* p = static_cast<CtnMultiLayer*>(pv);
    uint32_t ulLayers = 0;
    const uint8_t* pucLayers = ctnMlLayers(p->ulResource, &ulLayers);
    bool bAlive = false;
    if (ctnKind(p->ulResource) == 7) {
        for (uint32_t i = 0; i < SND_k_ulMlMaxLayers; ++i) {
            SND_tdhResourceVoice& h = p->a_hLayers[i];
            if (h == SND_k_hNoResourceVoice) continue;
            _SoundParam stCopy = *pParam;
            if (i < ulLayers && ctnMlLayerOn(pucLayers + i * SND_k_ulMlLayerSize, pParams)) {
                // A layer that cannot be shaped plays on with the plain parameters, which also
                // discards what its earlier curves had already changed. At the start the same
                // failure refuses the whole voice.
                if (!ctnMlShape(p->ulResource, pucLayers + i * SND_k_ulMlLayerSize, &stCopy, pParams)) stCopy = *pParam;
            } else {
                stCopy.rVolume = SND_k_rResourceVolumeFloor;
            }
            if (SND_fn_bUpdateResourceVoice(h, &stCopy, pParams, pChain)) bAlive = true;
            else h = SND_k_hNoResourceVoice;
        }
    }
    if (bAlive) return 1;
    ctnMlStopAll(p);
    delete p;
    return 0;
}
void ctnMlStop(void* pv) {
    auto* p = static_cast<CtnMultiLayer*>(pv);
    ctnMlStopAll(p);
    delete p;
}
// Layers may be at different places, so a position is given only when the multilayer has exactly
// one; otherwise it is -1.
float ctnMlPosition(void* pv) {
    auto* p = static_cast<CtnMultiLayer*>(pv);
    return p->ulLayers == 1 && p->a_hLayers[0] != SND_k_hNoResourceVoice
               ? SND_fn_fGetResourceVoicePosition(p->a_hLayers[0])
               : -1.0f;
}
// Stops at the first living layer, so the layers after it are not polled in this call. Ended
// layers are emptied on the way, and the record is freed when none is left.
int32_t ctnMlPoll(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    auto* p = static_cast<CtnMultiLayer*>(pv);
    for (SND_tdhResourceVoice& h : p->a_hLayers) {
        if (h == SND_k_hNoResourceVoice) continue;
        if (SND_fn_bPollResourceVoice(h, pTarget)) return 1;
        h = SND_k_hNoResourceVoice;
    }
    delete p;
    return 0;
}
// Ends at the first layer that returns 0 and passes that on; the layers behind it are not asked.
int32_t ctnMlMarkers(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    for (SND_tdhResourceVoice h : static_cast<CtnMultiLayer*>(pv)->a_hLayers)
        if (h != SND_k_hNoResourceVoice && !SND_fn_lUpdateResourceVoiceMarkers(h, pTarget)) return 0;
    return 1;
}

// The entries are positional: pause, resume, update, stop, position, poll, markers. The functions
// cast the untyped pointer to their own record, so a table may only be used with records from the
// start function of the same kind.
const SND_tdstResourceVoiceOps g_stCtnSequenceOps = {ctnSeqPause, ctnSeqResume,  ctnSeqUpdate, ctnSeqStop,
                                                     ctnNoPosition, ctnSeqPoll, ctnSeqMarkers};
const SND_tdstResourceVoiceOps g_stCtnSwitchOps = {ctnSinglePause,    ctnSingleResume, ctnSwitchUpdate, ctnSingleStop,
                                                   ctnSinglePosition, ctnSinglePoll,   ctnSingleMarkers};
const SND_tdstResourceVoiceOps g_stCtnRandomOps = {ctnSinglePause,    ctnSingleResume, ctnRandomUpdate, ctnSingleStop,
                                                   ctnSinglePosition, ctnSinglePoll,   ctnSingleMarkers};
const SND_tdstResourceVoiceOps g_stCtnMultiLayerOps = {ctnMlPause,    ctnMlResume, ctnMlUpdate, ctnMlStop,
                                                       ctnMlPosition, ctnMlPoll,   ctnMlMarkers};

void ctnCopyReport(const char* szText) { SND_fn_vDisplayErrorEx(ctnErrInvalidKind, szText, 3); }

}  // namespace

// Applies the curves of one layer without looking at its switch. When false comes from a failing
// curve, pParam may already hold the changes of the curves before it.
bool fn_bModifyMultiLayerParams(uint32_t ulResource, uint32_t ulLayer, _SoundParam* pParam,
                                const SND_tdstMultiLayerParams* pParams) {
    if (ctnKind(ulResource) != 7 || !pParam) return false;
    uint32_t ulLayers = 0;
    const uint8_t* pucLayers = ctnMlLayers(ulResource, &ulLayers);
    if (!pucLayers || ulLayer >= ulLayers) return false;
    return ctnMlShape(ulResource, pucLayers + ulLayer * SND_k_ulMlLayerSize, pParam, pParams);
}

// The kinds here must stay in step with those of SND_fn_pfnGetContainerStart, since the record
// made by one is interpreted by the other. Null means that the kind is not a container.
const SND_tdstResourceVoiceOps* SND_fn_pstGetContainerOps(uint32_t ulKind) {
    switch (ulKind) {
    case 2: return &g_stCtnSequenceOps;
    case 3: return &g_stCtnSwitchOps;
    case 4: return &g_stCtnRandomOps;
    case 7: return &g_stCtnMultiLayerOps;
    default: return nullptr;
    }
}

SND_tdpfnPlayContainer SND_fn_pfnGetContainerStart(uint32_t ulKind) {
    switch (ulKind) {
    case 2: return ctnSeqPlay;
    case 3: return ctnSwitchPlay;
    case 4: return ctnRandomPlay;
    case 7: return ctnMlPlay;
    default: return nullptr;
    }
}

// Fills the memory block from the disk block and prepares the variable data behind it, which must
// already be in place because it is read and changed there. Each table is checked against
// ulDataSize before its entries are touched. False means an unknown kind or a table outside the
// data, and the block may then be partly filled. It must run once per loaded data: ids are
// replaced by indices, and a second run would take those indices for ids.
bool SND_fn_bCopyContainerResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem,
                                   uint32_t ulDataSize) {
    const uint32_t ulKind = ctnWord(pDisk, SND_k_ulResourceKind);
    const auto* pucData = reinterpret_cast<const uint8_t*>(pMem) + SND_k_ulResourceBlockSize;
    switch (ulKind) {
    case 2: {
        for (uint32_t ulOffset : {SND_k_ulResourceId, SND_k_ulResourceKind, SND_k_ulResourceVolume,
                                  SND_k_ulResourceLocalised})
            SND_fn_vSetBlockWord(pMem, ulOffset, ctnWord(pDisk, ulOffset));
        // The disk's words from 24 to 48 keep their order from 20 on.
        for (uint32_t i = 0; i < 7; ++i) SND_fn_vSetBlockWord(pMem, 20 + i * 4, ctnWord(pDisk, 24 + i * 4));
        // The list offset has its own place on disk, outside the run of words moved above, and the
        // list count is the child count stored a second time.
        SND_fn_vSetBlockWord(pMem, SND_k_ulSeqList, ctnWord(pDisk, SND_k_ulSeqDiskList));
        SND_fn_vSetBlockWord(pMem, SND_k_ulSeqListCount, ctnWord(pMem, SND_k_ulSeqChildCount));
        SND_fn_vSetBlockWord(pMem, SND_k_ulSeqFurther, ctnWord(pDisk, 52));
        if (!ctnFits(ctnWord(pMem, SND_k_ulSeqList), ctnWord(pMem, SND_k_ulSeqListCount), 4, ulDataSize)) {
            ctnCopyReport("The child list of a sequence lies outside its data.");
            return false;
        }
        SND_fn_vResolveResourceIds(const_cast<uint8_t*>(pucData), ctnWord(pMem, SND_k_ulSeqList),
                                   ctnWord(pMem, SND_k_ulSeqListCount), 4);
        return true;
    }
    case 3:
        std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
        // ctnSwitchChoose uses the smaller of this second count and the list's own, so both must
        // be set.
        SND_fn_vSetBlockWord(pMem, SND_k_ulSwCountAgain, ctnWord(pMem, SND_k_ulSwCount));
        if (!ctnFits(ctnWord(pMem, SND_k_ulSwList), ctnWord(pMem, SND_k_ulSwCount), 8, ulDataSize)) {
            ctnCopyReport("The choice list of a switch lies outside its data.");
            return false;
        }
        SND_fn_vResolveResourceIds(const_cast<uint8_t*>(pucData), ctnWord(pMem, SND_k_ulSwList),
                                   ctnWord(pMem, SND_k_ulSwCount), 8);
        return true;
    case 4:
        std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
        if (!ctnFits(ctnWord(pMem, SND_k_ulRndList), ctnWord(pMem, SND_k_ulRndCount), 16, ulDataSize)) {
            ctnCopyReport("The child list of a random resource lies outside its data.");
            return false;
        }
        SND_fn_vSetBlockWord(pMem, SND_k_ulRndChildCount, ctnWord(pMem, SND_k_ulRndCount));
        // Marking the cycle as complete makes the first shuffle draw clear the marks and reset the
        // number left. The last draw and last child are set to -2, since 0 would name the first
        // child and -1 would mean that nothing was drawn.
        SND_fn_vSetBlockWord(pMem, SND_k_ulRndCycleComplete, 1);
        SND_fn_vSetBlockWord(pMem, SND_k_ulRndLastDraw, static_cast<uint32_t>(ctnNone));
        SND_fn_vSetBlockWord(pMem, SND_k_ulRndLastPlayed, static_cast<uint32_t>(ctnNone));
        SND_fn_vSetBlockWord(pMem, SND_k_ulRndLeft, ctnWord(pMem, SND_k_ulRndCount));
        SND_fn_vResolveResourceIds(const_cast<uint8_t*>(pucData), ctnWord(pMem, SND_k_ulRndList),
                                   ctnWord(pMem, SND_k_ulRndCount), 16);
        return true;
    case 7: {
        std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
        const uint32_t ulLayers = ctnWord(pMem, SND_k_ulMlCount);
        const uint32_t ulTable = ctnWord(pMem, SND_k_ulMlList);
        SND_fn_vSetBlockWord(pMem, SND_k_ulMlCountAgain, ulLayers);
        if (!ctnFits(ulTable, ulLayers, SND_k_ulMlLayerSize, ulDataSize)) {
            ctnCopyReport("The layer table of a multilayer lies outside its data.");
            return false;
        }
        for (uint32_t i = 0; i < ulLayers; ++i) {
            auto* pucLayer = const_cast<uint8_t*>(pucData) + ulTable + i * SND_k_ulMlLayerSize;
            const uint32_t ulCurves = ctnWord(pucLayer, 4), ulCurveTable = ctnWord(pucLayer, 8);
            if (!ctnFits(ulCurveTable, ulCurves, SND_k_ulMlCurveSize, ulDataSize)) {
                ctnCopyReport("The curve table of a multilayer layer lies outside its data.");
                return false;
            }
            const auto lBit = static_cast<int32_t>(ctnWord(pucLayer, 12));
            // -1 is the regular way to say that a layer has no switch and passes without a
            // message. Any other value outside 0 to 31 is reported and stored as -1, so loading
            // goes on and the layer is always on.
            if (lBit != -1 && (lBit < 0 || lBit > 31)) {
                char acText[128];
                std::snprintf(acText, sizeof acText, "Multilayer layer %u has switch bit %d outside 0 to 31: no switch.",
                              i, lBit);
                SND_fn_vDisplayErrorEx(ctnErrWarning, acText, 3);
                SND_fn_vSetBlockWord(pucLayer, 12, 0xFFFFFFFFu);
            }
            // Copies the curve table's place and size to the words that ctnMlShape reads; the same
            // is done below for the points of each curve.
            SND_fn_vSetBlockWord(pucLayer, 20, ulCurveTable);
            SND_fn_vSetBlockWord(pucLayer, 24, ulCurves);
            for (uint32_t c = 0; c < ulCurves; ++c) {
                auto* pucCurve = const_cast<uint8_t*>(pucData) + ulCurveTable + c * SND_k_ulMlCurveSize;
                const uint32_t ulPoints = ctnWord(pucCurve, 8), ulPointTable = ctnWord(pucCurve, 12);
                if (!ctnFits(ulPointTable, ulPoints, 8, ulDataSize)) {
                    ctnCopyReport("The points of a multilayer curve lie outside its data.");
                    return false;
                }
                SND_fn_vSetBlockWord(pucCurve, 16, ulPointTable);
                SND_fn_vSetBlockWord(pucCurve, 20, ulPoints);
            }
        }
        // Done last, when all layers, curves and points have passed their checks, so a refused
        // multilayer has had no ids resolved.
        SND_fn_vResolveResourceIds(const_cast<uint8_t*>(pucData), ulTable, ulLayers, SND_k_ulMlLayerSize);
        return true;
    }
    default:
        return false;
    }
}

// Replaces the id in the first word of each entry by an object index and leaves the rest of the
// entry alone, so one routine serves entries of 4, 8 and 16 bytes and whole layers. Ids 0 and
// 0xFFFFFFFF both become 0, the empty resource that the play functions skip or treat as nothing.
// The caller must have checked that the entries lie inside the data.
void SND_fn_vResolveResourceIds(uint8_t* pucData, uint32_t ulOffset, uint32_t ulCount, uint32_t ulEntrySize) {
    for (uint32_t i = 0; i < ulCount; ++i) {
        uint8_t* pucEntry = pucData + ulOffset + i * ulEntrySize;
        const uint32_t ulId = ctnWord(pucEntry, 0);
        SND_fn_vSetBlockWord(pucEntry, 0, ulId == 0 || ulId == 0xFFFFFFFFu ? 0u : SND_fn_pGetBinRes(ulId).Detach());
    }
}

// Counts sequences from start to free, so paused ones are included.
uint32_t SND_fn_ulCountSequenceVoices() { return static_cast<uint32_t>(ctnSequences().size()); }

void SND_fn_vResetSequenceVoices() {
    // The voices belong to entries that the table's reset frees; what is
    // left here is only forgotten memory.
    std::vector<CtnSequence*>& v = ctnSequences();
    // Deletes directly instead of calling ctnSeqFree, which would erase from the list while this
    // loop walks over it. The children are not stopped here.
    for (CtnSequence* p : v) delete p;
    v.clear();
}
