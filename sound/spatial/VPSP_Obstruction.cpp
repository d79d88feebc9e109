// Obstruction, openings and apparent position of a propagated object's paths.
#include "sound/spatial/detail/VPSP_Obstruction.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/spatial/detail/VPSP_Manager.h"
#include "sound/spatial/detail/VPSP_Requests.h"
#include "sound/zones/SNDzone.h"

namespace {

// Turns the node paths found for a sound object into what is heard: an obstruction of at most 1,
// the doors met, and the point the sound seems to come from. Nodes run from the object to the
// micro. The result step evaluates the first and second path; the point and record functions later
// read those stored values and blend them by the second path's weight, so evaluation must come
// first. The mute step changes the engine's volume when the mute flag disagrees with the first
// path's length. Listed doors are pointers into the zones' arrays, not copies.
float vpobsCross(const CPoint2D& a, const CPoint2D& b) { return a.x * b.y - a.y * b.x; }

CPoint2D vpobsPoint(const SNDNode* p) { return {p->m_fX, p->m_fY}; }

// OnPortalZone() marks a node lying on a portal and is no zone to search for doors, so it counts
// as none, like null.
bool vpobsRealZone(const SNDZone* z) { return z && z != SNDNode::OnPortalZone(); }

// Sign of the turn a -> b -> c: -1, 0 or 1.
int vpobsTurn(const CPoint2D& a, const CPoint2D& b, const CPoint2D& c) {
    // With a (0,0), b (2,0), c (1,1) the cross is 2*1 - 0*1 = 2, a turn of 1. There is no
    // tolerance: a point a hair off the line already has a side.
    const float f = vpobsCross(b - a, c - a);
    return f > 0.f ? 1 : (f < 0.f ? -1 : 0);
}

// A box test only, ends included. It means "on the segment" just when p is already known to lie on
// the line a-b, so callers check for a zero turn first.
bool vpobsOnSegment(const CPoint2D& a, const CPoint2D& b, const CPoint2D& p) {
    return std::fmin(a.x, b.x) <= p.x && p.x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= p.y &&
           p.y <= std::fmax(a.y, b.y);
}

bool vpobsListed(const CSndList<void*>& o, const void* p) {
    for (auto* n = o.GetHead(); n; n = n->pNext)
        if (n->data == p) return true;
    return false;
}

void vpobsAdd(CSndList<void*>* pList, SNDDynamicOpening* p) {
    // A door met by several legs of a path is listed once, at the place where it was first met.
    if (!vpobsListed(*pList, p)) pList->AddTail(p);
}

// The door with this id in any of the zones, and its index in its zone.
SNDDynamicOpening* vpobsFindOpening(const CPointerVector<SNDZone*>& oZones, int32_t lId) {
    for (uint32_t z = 0; z < oZones.GetCount(); ++z) {
        SNDZone* pZone = oZones[z];
        if (!pZone) continue;
        // Returns a pointer into the zone's own array, which lets the caller get the door's index
        // back by subtraction. The first match in zone order wins.
        for (uint32_t i = 0; i < pZone->m_ulOpeningCount; ++i)
            if (pZone->m_pOpenings[i].IsValid() && pZone->m_pOpenings[i].lId == lId) return &pZone->m_pOpenings[i];
    }
    return nullptr;
}

// The zone a segment a-b runs in: a's, else b's, else the zone their portals
// share.
SNDZone* vpobsSegmentZone(const SNDNode* a, const SNDNode* b) {
    if (vpobsRealZone(a->m_pZone)) return a->m_pZone;
    if (vpobsRealZone(b->m_pZone)) return b->m_pZone;
    // Both ends lie on portals here, so neither node names a usable zone and the owning portals
    // must tell it.
    if (a->m_pOwner && b->m_pOwner) return a->m_pOwner->GetCommonZone(b->m_pOwner);
    return nullptr;
}

// Adds every valid door of the zone met by a-b, but the one at lSkip.
void vpobsAddCrossedOpenings(SNDZone* pZone, const CPoint2D& a, const CPoint2D& b, int32_t lSkip,
                             CSndList<void*>* pOut) {
    if (!vpobsRealZone(pZone)) return;
    for (uint32_t i = 0; i < pZone->m_ulOpeningCount; ++i) {
        SNDDynamicOpening* pO = &pZone->m_pOpenings[i];
        // A skip of -1 matches no index and so leaves out nothing.
        if (int32_t(i) == lSkip || !pO->IsValid()) continue;
        // Touching counts as meeting, so a door whose end is merely grazed by the leg is added
        // too.
        if (VPSP_fn_bSegmentsMeet(a, b, vpobsPoint(pO->pNodeA), vpobsPoint(pO->pNodeB))) vpobsAdd(pOut, pO);
    }
}

// Where the lines a-b and c-d meet; false when parallel.
bool vpobsLinesMeet(const CPoint2D& a, const CPoint2D& b, const CPoint2D& c, const CPoint2D& d, CPoint2D* pOut) {
    const CPoint2D r = b - a, s = d - c;
    const float fDen = vpobsCross(r, s);
    if (fDen == 0.f) return false;
    // t is not clamped, so the meeting point may lie beyond either segment. For a (0,0), b (2,0),
    // c (1,-1), d (1,1): fDen = 4, t = 2/4 = 0.5 and the point is (1,0).
    const float t = vpobsCross(c - a, s) / fDen;
    *pOut = a + r * t;
    return true;
}

// Walks back from the index for the first node away from M; the point at
// distance L from M in its direction, or false.
bool vpobsTowards(const CPoint2D& m, const CPoint2D& n, float fLength, CPoint2D* pOut) {
    const float d = (m - n).SquaredLength();
    // Coincident points give no direction and would divide by zero below; pOut is then left
    // untouched.
    if (!(d > 0.f)) return false;
    // k is the wanted length over the distance from m to n. With m (0,0), n (3,4) and length 10: d
    // = 25, k = sqrt(100/25) = 2, giving (6,8).
    const float k = std::sqrt(fLength * fLength / d);
    *pOut = m + (n - m) * k;
    return true;
}

}  // namespace

bool VPSP_fn_bSegmentsMeet(const CPoint2D& a, const CPoint2D& b, const CPoint2D& c, const CPoint2D& d) {
    const int d1 = vpobsTurn(c, d, a), d2 = vpobsTurn(c, d, b);
    const int d3 = vpobsTurn(a, b, c), d4 = vpobsTurn(a, b, d);
    // A clean crossing: each segment has its ends strictly on opposite sides of the other.
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // The remaining tests catch touching ends and collinear overlap, where a turn is 0 and the box
    // test settles whether the point is within the segment.
    if (d1 == 0 && vpobsOnSegment(c, d, a)) return true;
    if (d2 == 0 && vpobsOnSegment(c, d, b)) return true;
    if (d3 == 0 && vpobsOnSegment(a, b, c)) return true;
    if (d4 == 0 && vpobsOnSegment(a, b, d)) return true;
    return false;
}

// Sums a bend value for each inner node, divides by fScale and caps the result at 1. On the way it
// adds the doors met to pOpenings without clearing it, so the caller must pass an emptied list.
float VPSP_fn_fCornerObstruction(SNDNode* const* ppNodes, uint32_t ulCount, const CPointerVector<SNDZone*>& oZones,
                                 float fScale, CSndList<void*>* pOpenings) {
    if (ulCount < 3) return 0.f;
    float fSum = 0.f;
    // Lives outside the loop because the last leg, tested after it, uses the value left by the
    // last corner.
    int32_t lSkip = -1;
    for (uint32_t i = 1; i + 1 < ulCount; ++i) {
        const SNDNode* pA = ppNodes[i - 1];
        const SNDNode* pB = ppNodes[i];
        const SNDNode* pC = ppNodes[i + 1];
        const CPoint2D a = vpobsPoint(pA), b = vpobsPoint(pB), c = vpobsPoint(pC);
        lSkip = -1;
        if (pB->m_lOpeningId != SND_k_lNoId && pB->m_lOpeningId != VPSP_INVALID_DYN_OCC_ID) {
            SNDDynamicOpening* pO = vpobsFindOpening(oZones, pB->m_lOpeningId);
            if (pO) {
                const CPoint2D oa = vpobsPoint(pO->pNodeA), ob = vpobsPoint(pO->pNodeB);
                // The cross product is 0 when a leg runs parallel to the door. The leg leaving the
                // corner is weighed in only if it is not the final one.
                float fTurn = std::fabs(vpobsCross(b - a, ob - oa));
                if (i + 2 < ulCount) fTurn += std::fabs(vpobsCross(ob - oa, c - b));
                if (fTurn > 0.00001f) {
                    // The door's other end when the corner sits exactly on one end; a corner that
                    // is not at oa gets oa.
                    const CPoint2D e = (b == oa) ? ob : oa;
                    CPoint2D oMeet;
                    // If the shortcut a-c would cut the door between b and e, the path goes round
                    // end b. Door (0,0)-(0,2), b (0,0), a (-1,1), c (1,1): a-c meets the door at
                    // (0,1), so it is skirted. A node marked as on a portal never counts as
                    // skirting.
                    const bool bAround = pB->m_pZone != SNDNode::OnPortalZone() &&
                                         (VPSP_fn_bSegmentsMeet(a, c, b, e) ||
                                          (vpobsLinesMeet(a, c, b, e, &oMeet) && oMeet == e));
                    if (bAround) {
                        // The path only bends round the door's end: the door
                        // is not passed, and its slot is not tested again.
                        SNDZone* pOwnerZone = nullptr;
                        // The owner is found by address, since the skip needs the door's index
                        // within that zone's array.
                        for (uint32_t z = 0; z < oZones.GetCount() && !pOwnerZone; ++z) {
                            SNDZone* pZ = oZones[z];
                            if (pZ && pO >= pZ->m_pOpenings && pO < pZ->m_pOpenings + pZ->m_ulOpeningCount)
                                pOwnerZone = pZ;
                        }
                        if (pOwnerZone) lSkip = int32_t(pO - pOwnerZone->m_pOpenings);
                    } else {
                        vpobsAdd(pOpenings, pO);
                    }
                }
            }
        }
        vpobsAddCrossedOpenings(vpobsSegmentZone(pA, pB), a, b, lSkip, pOpenings);

        const CPoint2D ab = b - a, bc = c - b;
        const float fAb = ab.Length(), fBc = bc.Length();
        // A leg of no length has no direction; taking the cosine as 1 makes the corner add nothing
        // and avoids dividing by zero.
        const float fCos = (fAb == 0.f || fBc == 0.f) ? 1.f : ab.Dot(bc) / (fAb * fBc);
        // 0 for straight on, 1 for a right angle, 2 for turning right back.
        const float g = std::fabs(fCos - 1.f);
        const float f = bc.SquaredLength();
        // A short leg after the corner weakens it in proportion, so the sum does not jump as c
        // closes in on b. A right angle followed by a leg of length 1 adds 1 * 1 * 0.5 = 0.5; at a
        // squared length of 2 the factor reaches 1.
        fSum += f < 2.f ? g * f * 0.5f : g;
    }
    const SNDNode* pLast = ppNodes[ulCount - 1];
    // The loop tests only the leg leading into each corner, so the leg to the last node is still
    // to be done.
    vpobsAddCrossedOpenings(pLast->m_pZone, vpobsPoint(ppNodes[ulCount - 2]), vpobsPoint(pLast), lSkip, pOpenings);
    const float fObstruction = fSum / fScale;
    return fObstruction < 1.f ? fObstruction : 1.f;
}

// Puts the sound in the direction of the last corner before the micro, but as far away as the
// whole path is long.
CPoint2D VPSP_fn_oApparentPosition(SNDNode* const* ppNodes, uint32_t ulCount, float fLength,
                                   const CPoint2D& oObject) {
    if (ulCount < 3) return oObject;
    const CPoint2D m = vpobsPoint(ppNodes[ulCount - 1]);
    const CPoint2D c = vpobsPoint(ppNodes[ulCount - 2]);
    const float fC = (m - c).SquaredLength();
    CPoint2D oOut = oObject;
    if (fC > 0.f) {
        vpobsTowards(m, c, fLength, &oOut);
        if (fC < 2.f) {
            // A last corner very near the micro gives an unsteady direction:
            // lean on the corner before it.
            CPoint2D oBefore;
            // The weights join smoothly: at fC = 1 both corners count half, at fC = 2 only the
            // last one does. An earlier node lying on the micro gives no direction and is ignored.
            if (vpobsTowards(m, vpobsPoint(ppNodes[ulCount - 3]), fLength, &oBefore))
                oOut = oBefore * (1.f - fC / 2.f) + oOut * (fC / 2.f);
        }
        return oOut;
    }
    // Reached when the last corner coincides with the micro. The decrement in the test makes the
    // first k ulCount - 3, since ulCount - 2 is already known to be useless.
    for (uint32_t k = ulCount - 2; k-- > 0;) {
        const CPoint2D n = vpobsPoint(ppNodes[k]);
        const float d = (m - n).SquaredLength();
        if (d > 0.f) {
            const float f = std::sqrt(fLength * fLength / d);
            // A zero length would put the sound on the micro itself.
            if (f == 0.f) return oObject;
            return m + (n - m) * f;
        }
    }
    return oObject;
}

void VPSP_fn_vEvaluatePath(const SoundMicroDesc& oMicro, SoundObjectDesc* pObject,
                           const CPointerVector<SNDZone*>& oZones, float fScale, SNDPropagationPath* pPath,
                           CPoint2D* pApparent) {
    // The corner function and the door search only add, so doors of an earlier evaluation must go
    // first.
    pPath->oOpenings.RemoveAll();
    const uint32_t n = pPath->oNodes.GetCount();
    const CPoint2D oObject = vpobsPoint(&pObject->m_oNode);
    if (n < 3) {
        if (n == 2) {
            const bool bSameZone = pObject->m_pZone == oMicro.m_pZone;
            const bool bOutOfRange =
                pObject->m_oNode.SquaredDistance(oMicro.m_oNode) > pObject->m_fRange;
            const bool bBothExtern = pObject->m_pZone && oMicro.m_pZone && pObject->m_pZone->m_bIsExtern &&
                                     oMicro.m_pZone->m_bIsExtern;
            // A two-node path has no corner, hence no obstruction, but doors across it are still
            // listed. Two different zones are expected only out of range or between extern zones,
            // where the search may lay a straight line.
            if (bSameZone || bOutOfRange || bBothExtern)
                vpobsAddCrossedOpenings(oMicro.m_pZone, vpobsPoint(pPath->oNodes[0]), vpobsPoint(pPath->oNodes[1]), -1,
                                        &pPath->oOpenings);
            else
                SND_fn_vDisplayErrorEx(SND_k_ulErrWarning,
                                       "There is no obstruction. Source and mic should be in the same zone", 8);
        }
        *pApparent = oObject;
        pPath->fObstruction = 0.f;
        return;
    }
    pPath->fObstruction =
        VPSP_fn_fCornerObstruction(pPath->oNodes.GetItems(), n, oZones, fScale, &pPath->oOpenings);
    *pApparent = VPSP_fn_oApparentPosition(pPath->oNodes.GetItems(), n, pPath->fLength, oObject);
}

void VPSP_fn_vApparentPoint(const SoundObjectDesc& oObject, const SoundMicroDesc& oMicro, float* pfX, float* pfY,
                            float* pfHeight) {
    const float w = oObject.m_fSecondWeight;
    if (std::fabs(w) > 0.001f) {
        const CPoint2D p = oObject.m_oFirstApparent * (1.f - w) + oObject.m_oSecondApparent * w;
        const float fLb = (1.f - w) * oObject.m_oFirst.fLength + w * oObject.m_oSecond.fLength;
        const CPoint2D m = vpobsPoint(&oMicro.m_oNode);
        // A blend of two points falls nearer the micro than either, so it is pushed back out to
        // the blended length. Micro (0,0), points (10,0) and (0,10), w = 0.5, both lengths 10: p =
        // (5,5) at 7.07, k is about 1.414, the result about (7.07,7.07). The 0.001 guards against
        // division by zero.
        const float k = fLb / ((p - m).Length() + 0.001f);
        const CPoint2D oOut = m + (p - m) * k;
        *pfX = oOut.x;
        *pfY = oOut.y;
        *pfHeight = oObject.m_bThroughPortals
                        ? (1.f - w) * oObject.m_oFirst.fApparentHeight + w * oObject.m_oSecond.fApparentHeight
                        : oObject.m_fHeight;
        return;
    }
    *pfX = oObject.m_oFirstApparent.x;
    *pfY = oObject.m_oFirstApparent.y;
    *pfHeight = oObject.m_bThroughPortals ? oObject.m_oFirst.fApparentHeight : oObject.m_fHeight;
}

namespace {

// Copies a path's doors into a block, leaving out the object's own door.
int32_t vpobsFillBlock(const SNDPropagationPath& oPath, intptr_t lOwnId, VPSP_tdstOpeningEntry* pOut) {
    int32_t lCount = 0;
    for (auto* p = oPath.oOpenings.GetHead(); p && lCount < int32_t(VPSP_k_ulMaxPathOpenings); p = p->pNext) {
        const auto* pO = static_cast<const SNDDynamicOpening*>(p->data);
        // A skipped door takes no slot in the block.
        if (intptr_t(pO->lId) == lOwnId) continue;
        pOut[lCount++] = {pO->ulUserWord, pO->fState};
    }
    return lCount;
}

void vpobsAppendGame(const VPSP_tdstOpeningEntry& e, int32_t* plCount, VPSP_tdstOpeningEntry* pBlock) {
    if (*plCount >= int32_t(VPSP_k_ulMaxPathOpenings)) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, "You have reached the maximum number of dynamic opening in the path",
                               8);
        return;
    }
    pBlock[(*plCount)++] = e;
}

}  // namespace

int32_t VPSP_fn_lFillOpeningsRecord(const SoundObjectDesc& oObject, const VPSP_tdstGameOpenings* pGame,
                                    VPSP_tdstOpeningsRecord* pOut) {
    std::memset(pOut, 0, sizeof *pOut);
    const float w = oObject.m_fSecondWeight;
    const intptr_t lOwnId = reinterpret_cast<intptr_t>(oObject.m_pGameObject);
    pOut->fFirstWeight = 1.f - w;
    pOut->fSecondWeight = w;
    pOut->lPathCount = 1;
    if (oObject.m_oFirst.oNodes.GetCount() > 0) {
        pOut->fObstruction = oObject.m_oFirst.fObstruction;
        pOut->lFirstCount = vpobsFillBlock(oObject.m_oFirst, lOwnId, pOut->aFirst);
    }
    if (oObject.m_oSecond.fLength != SND_k_fPropagationInfinity && oObject.m_oSecond.oNodes.GetCount() > 0) {
        pOut->lPathCount = 2;
        // Replaces the first path's value set above. With w = 0.25 and obstructions 0.4 and 0.8:
        // 0.75 * 0.4 + 0.25 * 0.8 = 0.5.
        pOut->fObstruction = (1.f - w) * oObject.m_oFirst.fObstruction + w * oObject.m_oSecond.fObstruction;
        pOut->lSecondCount = vpobsFillBlock(oObject.m_oSecond, lOwnId, pOut->aSecond);
    }
    if (pGame) {
        // The game's list has room for two entries whatever count it gives.
        const int32_t lGame = pGame->lCount < 0 ? 0
                              : pGame->lCount > int32_t(VPSP_k_ulMaxGameOpenings) ? int32_t(VPSP_k_ulMaxGameOpenings)
                                                                                  : pGame->lCount;
        for (int32_t i = 0; i < lGame; ++i) {
            // The game's entries come after the path's doors, so they are the ones dropped when a
            // block is full.
            vpobsAppendGame(pGame->a[i], &pOut->lFirstCount, pOut->aFirst);
            if (pOut->lPathCount == 2) vpobsAppendGame(pGame->a[i], &pOut->lSecondCount, pOut->aSecond);
        }
    }
    return 1;
}

// ---- The manager's result step -----------------------------------------------------------------------

void VPSP_fn_vApplyResult(VPSP_Manager* pManager, SoundObjectDesc* pObject) {
    if (pObject->m_oFirst.fLength != SND_k_fPropagationInfinity) {
        VPSP_fn_vEvaluatePath(pManager->m_oSnapshot, pObject, pManager->m_oZones, pManager->m_fObstructionScale,
                              &pObject->m_oFirst, &pObject->m_oFirstApparent);
        // Run even when there is no second path: an empty one gets a cleared door list and an
        // obstruction of 0, so nothing stale remains.
        VPSP_fn_vEvaluatePath(pManager->m_oSnapshot, pObject, pManager->m_oZones, pManager->m_fObstructionScale,
                              &pObject->m_oSecond, &pObject->m_oSecondApparent);
        return;
    }
    // An object already muted keeps its last apparent point and obstruction.
    if (!pObject->m_bMuted) {
        // Heard from where it stands, silenced by the mute that follows.
        pObject->m_oFirstApparent.Set(pObject->m_oNode.m_fX, pObject->m_oNode.m_fY);
        pObject->m_oFirst.fObstruction = 0.f;
    }
}

void VPSP_fn_vApplyMute(VPSP_Manager* pManager, SoundObjectDesc* pObject) {
    const bool bHasPath = pObject->m_oFirst.fLength != SND_k_fPropagationInfinity;
    // Acts only on a change. Otherwise a second call without a path would read the muted volume
    // back into m_fSavedVolume and lose the real one.
    if (bHasPath == !pObject->m_bMuted) return;
    // The engine knows the shared object, not the thread's private copy; it
    // is looked up under the interface lock, which is released before the
    // engine (whose lock comes first) is called.
    pManager->EnterInterfaceLock();
    SoundObjectDesc* pShared =
        pManager->FindObject(pObject->m_pGameObject, static_cast<const VPSP_tdstSoundType*>(pObject->m_pType));
    // A listed object's type is alive: removing a type deletes its objects
    // first, under the same lock.
    const int32_t lTypeId =
        pShared && pShared->m_pType ? static_cast<const VPSP_tdstSoundType*>(pShared->m_pType)->lTypeId : -1;
    pManager->LeaveInterfaceLock();
    // The flag stays as it was, so a later call tries again.
    if (!pShared) return;
    const auto h = reinterpret_cast<SND_tdhSoundObject>(pShared);
    if (bHasPath) {
        SND_fn_vChangeVolumeObjectWithFade(h, lTypeId, pObject->m_fSavedVolume, 0.f, 0);
        pObject->m_bMuted = 0;
    } else {
        // Must be read before the volume is lowered; it is what the unmuting branch restores.
        pObject->m_fSavedVolume = SND_fn_fGetObjectVolume(h, lTypeId, 1);
        SND_fn_vChangeVolumeObjectWithFade(h, lTypeId, VPSP_k_fMutedVolume, 0.f, 0);
        pObject->m_bMuted = 1;
    }
}
