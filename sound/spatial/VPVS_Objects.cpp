/*
 * Runs a sound area shaped as a polygon with a height: a ring of follower sounds that keeps near
 * the listener, plus randomly spawned effects around them. Init copies the description, picks the
 * table of sound functions to call and runs the first Update; later Updates turn the listener into
 * object space, place the followers, start or stop them by distance, and schedule the effects.
 * Positions are kept in object space and written in world space to records, whose addresses are
 * the handles given to the sound functions. Pausing, forced silence and the timed stop are flags,
 * fades and a level offset that the same step reads. Release kills the sounds before freeing their
 * records.
 */
#include "sound/spatial/detail/VPVS_Objects.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/kernel/kernel_api.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/zones/SNDzone.h"

namespace {

// Lowest level GetPlayLevel returns, however far the stop offset pulls the volume down.
constexpr float vpvsobj_kFloor = -96.f;
constexpr float vpvsobj_kTwoPi = 6.2831853f;
// Sizes the mode buffer in checkMultitrack3D, so it is also the highest follower count a shared
// event can serve.
constexpr uint32_t vpvsobj_kMaxTracks = 16;
// Capacity of the stack buffer that placeFollower hands to the circle crossing search.
constexpr uint32_t vpvsobj_kMaxCircleCrossings = 64;
constexpr uint32_t vpvsobj_kAllParams = 0xFFF;

SND_tdhEventRef vpvsobj_GetEvent(uint32_t ulEditorId) {
    return SND_tdhEventRef(SND_fn_hGetSoundEventHandleFromEditorId(ulEditorId));
}
// Row 0 of the table serves direct sounds and row 1 propagated ones.
const SND_tdstSoundApiTable* vpvsobj_GetRow(bool bPropagated) { return &SND_a_stSoundApiTable[bPropagated ? 1 : 0]; }

// The handle is the record's own address, so a record must neither move nor be freed while its
// sound is alive. That is why each random effect has its own allocation and the follower array is
// never resized.
SND_tdhSoundObject vpvsobj_Handle(const SNDVolumetricSoundObject* pRecord) {
    return reinterpret_cast<SND_tdhSoundObject>(pRecord);
}
float vpvsobj_Clamp(float f, float fLo, float fHi) { return f < fLo ? fLo : (f > fHi ? fHi : f); }

}  // namespace

// Init and eventOf call through these pointers in SND_g_stCoreServices without testing them, so
// they have to be filled in there before an object is initialised.
void SND_fn_vFillVolumetricServices(SND_st_CoreServices* pServices) {
    pServices->m_pfnGetSoundApiRow = &vpvsobj_GetRow;
    pServices->m_pfnGetEventOfEditorId = &vpvsobj_GetEvent;
    pServices->m_pfnGetTrackPositionModes = &SND_fn_bGetEventTrackPositionModes;
}

// ---- Construction and initialisation ----
SNDVolumetricObject::SNDVolumetricObject(void* pvGame) : m_pvGame(pvGame) {}

SNDVolumetricObject::~SNDVolumetricObject() { Destroy(); }

// Copies the tunable values and derives the spawn schedule from them. Both Init and SetParams come
// through here, so it has to work on an object that is not initialised yet as well as on a running
// one.
void SNDVolumetricObject::applyParams(const SNDVolumetricParams* pParams) {
    m_fFollowerDistance = pParams->fFollowerDistance;
    m_fSmoothing = pParams->fFollowerSmoothing;
    // The random effects never spawn inside the followers' circle.
    m_fFXMinRadius = std::fmax(pParams->fRandomFXMinRadius, pParams->fFollowerDistance);
    m_fFXMaxRadius = pParams->fRandomFXMaxRadius;
    m_ulFXMaxInstances = pParams->ulRandomFXMaxInstances;
    m_fFXRate = pParams->fRandomFXRate;
    // During Init this test is skipped, because m_lFXEventId has not been taken from the
    // description yet; Init makes its own check and fails there, whereas here the error is only
    // reported.
    if (m_bInitialised && m_lFXEventId == -1 && m_ulFXMaxInstances > 0 && m_fFXRate > 0.f)
        SND_fn_vDisplayError(8, "Invalid RandomFX Sound Event Editor Id.");
    // A rate that is not a finite positive number spawns nothing (a negative
    // interval or an infinite count would schedule nonsense).
    if (!std::isfinite(m_fFXRate) || m_fFXRate < 0.f) m_fFXRate = 0.f;
    // The cap on spawns is the period times the rate, cut to a whole number: a period of 10 and a
    // rate of 0.5 give 5 spawns, 2 apart. The product is computed in double and limited to
    // 2147483647 because converting a larger value to int32_t is undefined. A result of 0 means
    // runScheduler schedules nothing.
    const double dSpawns = double(m_fPeriod) * double(m_fFXRate);
    m_lMaxSpawnsPerPeriod = dSpawns > 0.0 ? int32_t(std::fmin(dSpawns, 2147483647.0)) : 0;
    m_fSpawnInterval = m_fFXRate > 0.f ? 1.f / m_fFXRate : 0.f;
    m_lSpawnsInPeriod = 0;
    // A schedule made with the old rate no longer fits, so the period starts over. The value -2
    // marks that no spawn is scheduled; real spawn times are not negative.
    if (m_hSpawnTimer != SND_k_hNoTimer) {
        SND_fn_vResetTimer(m_hSpawnTimer);
        m_fNextSpawn = -2.f;
    }
}

// An id of -1 stands for no event and yields an empty reference, which callers detect through
// GetObjectPtr.
SND_tdhEventRef SNDVolumetricObject::eventOf(int32_t lEditorId) const {
    if (lEditorId == -1) return SND_tdhEventRef();
    return SND_g_stCoreServices.m_pfnGetEventOfEditorId(uint32_t(lEditorId));
}

// Tells whether one multitrack event can drive all followers: it must exist, report its track
// modes, have exactly one track per follower and no track with mode 0. Each failure is reported
// with its own message.
bool SNDVolumetricObject::checkMultitrack3D(int32_t lEventId) {
    if (lEventId == -1) {
        SND_fn_vDisplayError(0, "Invalid Follower Sound Event Editor Id.");
        return false;
    }
    const SND_tdhEventRef hEvent = eventOf(lEventId);
    if (hEvent.GetObjectPtr() == nullptr) {
        SND_fn_vDisplayError(8, "Invalid sound event id.");
        return false;
    }
    uint32_t aulModes[vpvsobj_kMaxTracks] = {};
    uint32_t ulTracks = 0;
    if (!SND_g_stCoreServices.m_pfnGetTrackPositionModes(hEvent, vpvsobj_kMaxTracks, aulModes, &ulTracks)) {
        SND_fn_vDisplayError(8, "The event is not compatible with 3D MTT");
        return false;
    }
    // This limit and the equality test after it keep the last loop inside aulModes: once both
    // pass, ulTracks equals the follower count and is at most 16.
    if (m_ulFollowerCount > vpvsobj_kMaxTracks) {
        SND_fn_vDisplayError(8, "NbFollower is too high to use MTT3D");
        return false;
    }
    if (ulTracks != m_ulFollowerCount) {
        SND_fn_vDisplayError(8,
                             "The 3D MTT referenced by the event doesn’t have the same number of 3D tracks than the "
                             "number of follower");
        return false;
    }
    for (uint32_t i = 0; i < ulTracks; ++i)
        if (aulModes[i] == 0) {
            SND_fn_vDisplayError(8, "The event don't have valid 3D track configuration");
            return false;
        }
    return true;
}

// Gives follower i its event. Kind 0 shares one id among all followers, kind 1 reads entry i of an
// array that needs one id per follower, and other kinds are refused. Callers go through the
// followers in order and stop at the first failure, so later ones can rely on the check made for
// follower 0.
int32_t SNDVolumetricObject::setupFollowerEvent(uint32_t i, const VPVS_tdstFollowerEvents* pEvents) {
    SNDFollower& f = m_pFollowers[i];
    if (pEvents->ulKind == 0) {
        if (int32_t(pEvents->ulEditorId) == -1) {
            SND_fn_vDisplayError(0, "Invalid Follower Sound Event Editor Id.");
            return E_INVALIDARG;
        }
        f.lEventId = int32_t(pEvents->ulEditorId);
        // One check for the shared event is enough.
        if (i == 0 && !checkMultitrack3D(f.lEventId)) return E_FAIL;
        return S_OK;
    }
    if (pEvents->ulKind == 1) {
        const int32_t lId = pEvents->pulEditorIds ? int32_t(pEvents->pulEditorIds[i]) : -1;
        if (lId == -1) {
            SND_fn_vDisplayError(0, "Invalid Follower Sound Event Editor Id.");
            return E_INVALIDARG;
        }
        f.lEventId = lId;
        return S_OK;
    }
    return E_INVALIDARG;
}

// Returns false without starting anything if the description is unusable, and frees whatever was
// allocated by then. The type pointer is kept, not copied, so the type has to outlive the object.
bool SNDVolumetricObject::Init(const SNDVolumetricDesc* pDesc, const float (*pListener)[3],
                               VPVS_tdstSpatialType* pType) {
    m_pType = pType;
    m_fVolume = pDesc->fVolume;
    m_ulPointCount = pDesc->ulPointCount;
    m_fHeight = pDesc->fHeight;
    m_lShape = pDesc->lActivationShape;
    applyParams(&pDesc->stParams);
    // Effects that would spawn need an event. With a maximum of 0 or a rate of 0 the id may be -1.
    if (pDesc->lRandomFXEventId == -1 && m_ulFXMaxInstances > 0 && m_fFXRate > 0.f) {
        SND_fn_vDisplayError(8, "Invalid RandomFX Sound Event Editor Id.");
        return false;
    }
    // An area without corners has no outline to place anything on.
    if (pDesc->ulPointCount == 0 || pDesc->pfPoints == nullptr) return false;
    std::memcpy(m_aFollowerOuter, pDesc->a_fFollowerOuterSize, sizeof m_aFollowerOuter);
    std::memcpy(m_aFollowerInner, pDesc->a_fFollowerInnerSize, sizeof m_aFollowerInner);
    m_fFollowerFadeOut = pDesc->fFollowerFadeOut;
    m_ulFollowerFadeOutCurve = uint32_t(pDesc->lFollowerFadeOutCurve);
    m_fFollowerFadeIn = pDesc->fFollowerFadeIn;
    m_ulFollowerFadeInCurve = uint32_t(pDesc->lFollowerFadeInCurve);
    std::memcpy(m_aFXOuter, pDesc->a_fRandomFXOuterSize, sizeof m_aFXOuter);
    std::memcpy(m_aFXInner, pDesc->a_fRandomFXInnerSize, sizeof m_aFXInner);
    m_fFXFadeOut = pDesc->fRandomFXFadeOut;
    m_ulFXFadeOutCurve = uint32_t(pDesc->lRandomFXFadeOutCurve);
    m_fFXFadeIn = pDesc->fRandomFXFadeIn;
    m_ulFXFadeInCurve = uint32_t(pDesc->lRandomFXFadeInCurve);
    m_fSpread = pDesc->fFollowerSpread;
    m_ulFollowerCount = pDesc->ulFollowerCount;
    m_bTurnWithListener = pDesc->bFollowersTurnWithListener;
    m_lFXEventId = pDesc->lRandomFXEventId;

    // The corners are copied as x, y pairs, so the caller's array is not needed after Init.
    m_pfPoints = new (std::nothrow) float[size_t(m_ulPointCount) * 2];
    if (m_ulFollowerCount) m_pFollowers = new (std::nothrow) SNDFollower[m_ulFollowerCount]();
    m_hSpawnTimer = SND_fn_hCreateGameTimer();
    // Having no followers is valid, so a null follower array counts as a failure only when the
    // count is not 0.
    if (!m_pfPoints || (m_ulFollowerCount && !m_pFollowers) || m_hSpawnTimer == SND_k_hNoTimer) {
        SND_fn_vDisplayError(10, "Error while allocating memory at creation of Volumetric Object.");
        releaseAll();
        return false;
    }
    std::memcpy(m_pfPoints, pDesc->pfPoints, sizeof(float) * 2 * m_ulPointCount);
    m_bSharedEvent = pDesc->stFollowerEvents.ulKind == 0;
    for (uint32_t i = 0; i < m_ulFollowerCount; ++i) {
        SNDFollower& f = m_pFollowers[i];
        f.lEventId = -1;
        f.lRequest = -1;
        f.stRecord.pOwner = this;
        // A lone follower gets no angle. With its offset marked as set, placeFollower leaves that
        // offset alone unless the followers turn with the listener.
        if (m_ulFollowerCount == 1) {
            f.bOffsetSet = 1;
        } else {
            // Angles are in radians. Without angles of their own the followers share the circle
            // evenly: four of them get 0, 1.571, 3.142 and 4.712. Supplied angles are used only
            // when the followers turn with the listener, and then one per follower is needed.
            const float fAngle = (m_bTurnWithListener && pDesc->pfFollowerAngles)
                                     ? pDesc->pfFollowerAngles[i]
                                     : vpvsobj_kTwoPi * float(i) / float(m_ulFollowerCount);
            f.fCos = std::cos(fAngle);
            f.fSin = std::sin(fAngle);
        }
        if (setupFollowerEvent(i, &pDesc->stFollowerEvents) != S_OK) {
            releaseAll();
            return false;
        }
    }
    m_bUsePropagation = pDesc->bUsePropagation;
    // The row stays fixed from here on, since a sound has to be stopped through the same functions
    // that started it.
    m_pRow = SND_g_stCoreServices.m_pfnGetSoundApiRow(m_bUsePropagation != 0);
    if (!m_pRow) {
        releaseAll();
        return false;
    }
    // Has to be set before the call below, because Update returns at once on an object that is not
    // initialised.
    m_bInitialised = 1;
    Update(pListener);
    return true;
}

// ---- Geometry ----
bool SNDVolumetricObject::insidePolygon(float fX, float fY) const {
    return SND_fn_bPolygonContains(reinterpret_cast<const CPoint2D*>(m_pfPoints), m_ulPointCount, CPoint2D(fX, fY));
}

// Writes only x and y, so a caller's third component survives. The inputs are passed by value,
// which lets spawnFX use the same array for input and output.
void SNDVolumetricObject::nearestOutline(float fX, float fY, float* pfOut) const {
    CPoint2D o(fX, fY);
    SND_fn_bPolygonNearestPoint(reinterpret_cast<const CPoint2D*>(m_pfPoints), m_ulPointCount, CPoint2D(fX, fY), &o);
    pfOut[0] = o.x;
    pfOut[1] = o.y;
}

// Switches with hysteresis: beyond the outer size the sounds become inactive, within the inner
// size active, and in between the flag keeps its value. With radii 10 and 12, a listener at 13 is
// inactive, at 11 stays as before and at 9 is active. This keeps a listener on the border from
// toggling the sounds each step. A shape that is neither sphere nor box is always active.
void SNDVolumetricObject::evaluate(const float* pfInner, const float* pfOuter, uint32_t* pbInactive) const {
    const float* p = m_aListener;
    if (m_lShape == VPVS_k_lShapeSphere) {
        // Squared distances are compared, which saves the square root. A sphere uses only the
        // first component of each size, as its radius.
        const float fD2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        if (fD2 > pfOuter[0] * pfOuter[0])
            *pbInactive = 1;
        else if (fD2 < pfInner[0] * pfInner[0])
            *pbInactive = 0;
    } else if (m_lShape == VPVS_k_lShapeBox) {
        // Box sizes are full edge lengths around the object's origin, hence the halves. One axis
        // outside is enough to deactivate, while activating needs all three inside.
        if (std::fabs(p[0]) > pfOuter[0] / 2 || std::fabs(p[1]) > pfOuter[1] / 2 || std::fabs(p[2]) > pfOuter[2] / 2)
            *pbInactive = 1;
        else if (std::fabs(p[0]) < pfInner[0] / 2 && std::fabs(p[1]) < pfInner[1] / 2 &&
                 std::fabs(p[2]) < pfInner[2] / 2)
            *pbInactive = 0;
    } else {
        *pbInactive = 0;
    }
}

// Takes a position in object space and stores it in world space, in the field the chosen sound row
// works with. For propagated sounds the type's callback is told of the new position together with
// the zone.
void SNDVolumetricObject::writeRecord(SNDVolumetricSoundObject* pRecord, const float* pfPosition) {
    float w[3];
    // Each row of m_aAxes is one object axis in world space, so the position is a weighted sum of
    // the rows. If the first axis is (0, 1, 0), the point (3, 0, 0) lands 3 along world y from the
    // object.
    for (int r = 0; r < 3; ++r)
        w[r] = m_aAxes[0][r] * pfPosition[0] + m_aAxes[1][r] * pfPosition[1] + m_aAxes[2][r] * pfPosition[2] +
               m_aObjectPosition[r];
    if (m_bUsePropagation) {
        std::memcpy(pRecord->a_fPropagationPosition, w, sizeof w);
        if (m_pType && m_pType->stDesc.pfnNewPropagatedPosition)
            m_pType->stDesc.pfnNewPropagatedPosition(m_pvGame, pRecord->a_fPropagationPosition, m_pvZone, pRecord);
    } else {
        std::memcpy(pRecord->a_fDirectPosition, w, sizeof w);
    }
}

// Finds where a follower belongs and moves it there, at once or smoothly. Placement 1 is the
// wanted spot inside the polygon, 2 a spot picked where the outline cuts the follower circle, 3 a
// spot on the outline at or beyond the follower distance, and 0 means not placed yet.
void SNDVolumetricObject::placeFollower(uint32_t ulIndex) {
    SNDFollower& f = m_pFollowers[ulIndex];
    const CPoint2D* pPoly = reinterpret_cast<const CPoint2D*>(m_pfPoints);
    const CPoint2D L(m_aListener[0], m_aListener[1]);
    float aN[2];
    nearestOutline(L.x, L.y, aN);
    // The offset is the listener's direction turned by the follower's angle and scaled to the
    // follower distance: direction (1, 0), a quarter turn and distance 5 give (0, 5). Followers
    // that don't turn with the listener compute it once and then keep it.
    if (m_bTurnWithListener || !f.bOffsetSet) {
        const float dx = m_aListenerDir[0], dy = m_aListenerDir[1];
        f.a_fOffset[0] = m_fFollowerDistance * (dx * f.fCos - dy * f.fSin);
        f.a_fOffset[1] = m_fFollowerDistance * (dx * f.fSin + dy * f.fCos);
        f.bOffsetSet = 1;
    }
    const CPoint2D C(L.x + f.a_fOffset[0], L.y + f.a_fOffset[1]);
    uint32_t ulPlacement;
    CPoint2D oTarget = C;
    if (insidePolygon(C.x, C.y)) {
        ulPlacement = 1;
    } else {
        // The search runs from the wanted spot in the direction from the listener to the nearest
        // outline point. Turning it by half the spread, one way for odd and the other way for even
        // followers, keeps neighbours from meeting at the same point.
        CPoint2D oDir = CPoint2D(aN[0], aN[1]) - L;
        oDir.Rotate((ulIndex & 1) ? m_fSpread / 2 : -m_fSpread / 2);
        CPoint2D D = C;
        SND_fn_bPolygonNearestCrossing(pPoly, m_ulPointCount, CSegment2D(C, C + oDir), &D);
        // An outline point closer than the follower distance would put the sound too near the
        // listener, so in that case the crossings of the circle with the outline are used instead.
        if ((D - L).SquaredLength() >= m_fFollowerDistance * m_fFollowerDistance) {
            ulPlacement = 3;
            oTarget = D;
        } else {
            ulPlacement = 2;
            CPoint2D aCross[vpvsobj_kMaxCircleCrossings];
            const uint32_t ulCross = SND_fn_ulPolygonCircleCrossings(pPoly, m_ulPointCount, L, m_fFollowerDistance,
                                                                     aCross, vpvsobj_kMaxCircleCrossings);
            // A circle usually cuts the outline in more than one place. Taking the crossing
            // nearest to the previous target keeps a follower on its side instead of letting it
            // hop between them. Without any crossing, D stays the target.
            const CPoint2D oRef = f.ulPlacement == 0 ? D : CPoint2D(f.a_fLastOutline[0], f.a_fLastOutline[1]);
            oTarget = D;
            float fBest = 0.f;
            for (uint32_t i = 0; i < ulCross; ++i) {
                const float fD = (aCross[i] - oRef).SquaredLength();
                if (i == 0 || fD < fBest) fBest = fD, oTarget = aCross[i];
            }
        }
    }
    f.a_fLastOutline[0] = oTarget.x;
    f.a_fLastOutline[1] = oTarget.y;
    // The follower takes the listener's height, limited to the area: with a height of 4, a
    // listener at 3 gives 2.
    const float aTarget[3] = {oTarget.x, oTarget.y, vpvsobj_Clamp(m_aListener[2], -m_fHeight / 2, m_fHeight / 2)};
    // A follower not placed before has no position worth gliding from, so it jumps to the target.
    if (f.ulPlacement == 0) {
        std::memcpy(f.a_fPosition, aTarget, sizeof aTarget);
        f.bSettled = ulPlacement == 1;
    } else {
        // Only a follower inside the polygon can settle, that is, follow its target exactly. A
        // change of placement, or any spot of kind 2 or 3, brings the smoothing back.
        if (ulPlacement != f.ulPlacement || ulPlacement == 2 || ulPlacement == 3) f.bSettled = 0;
        if (f.bSettled) {
            std::memcpy(f.a_fPosition, aTarget, sizeof aTarget);
        } else {
            bool bReached = true;
            for (int k = 0; k < 3; ++k) {
                // Each step covers the share m_fSmoothing of the remaining way: with 0.25, going
                // from 0 to 10 passes 2.5 and then 4.375. As this alone would only creep towards
                // the target, the follower snaps to it once all three axes are within 0.01.
                f.a_fPosition[k] = f.a_fPosition[k] * (1.f - m_fSmoothing) + aTarget[k] * m_fSmoothing;
                if (!(std::fabs(f.a_fPosition[k] - aTarget[k]) < 0.01f)) bReached = false;
            }
            if (bReached) {
                std::memcpy(f.a_fPosition, aTarget, sizeof aTarget);
                if (ulPlacement == 1) f.bSettled = 1;
            }
        }
    }
    f.ulPlacement = ulPlacement;
    writeRecord(&f.stRecord, f.a_fPosition);
}

// ---- Followers ----
float SNDVolumetricObject::GetPlayLevel() const { return std::fmax(m_fVolume + m_fStopOffset, vpvsobj_kFloor); }

// Forgets the request without stopping it, so the sound has to be stopped or finished beforehand.
void SNDVolumetricObject::clearFollower(uint32_t ulIndex) {
    SNDFollower& f = m_pFollowers[ulIndex];
    f.ulState = 0;
    f.lRequest = -1;
    // Makes the next placeFollower jump to the target instead of gliding from the old position.
    f.ulPlacement = 0;
}

// States are 0 for silent, 1 for playing and 2 for fading out. Update calls this in each active
// step, so a follower that already plays returns early. Nothing starts while paused; the Update
// inside Resume catches up on it.
void SNDVolumetricObject::startFollower(uint32_t ulIndex, bool bWithFade) {
    SNDFollower& f = m_pFollowers[ulIndex];
    if (m_bPaused || f.lEventId == -1) return;
    if (f.ulState == 1) return;
    // A sound still fading out is cut, and a new request follows instead of the old one being
    // revived.
    if (f.ulState == 2) {
        m_pRow->pfnStopRequestWithFade(f.lRequest, 0.f, 0);
        f.lRequest = -1;
        f.ulState = 0;
    }
    float fFade = 0.f;
    uint32_t ulCurve = 0;
    if (bWithFade) {
        // With m_bStep at 0 a forced change is in progress and its own fade applies. An area that
        // is always active has no border to cross, so its followers start without a fade time.
        if (!m_bStep) {
            fFade = m_fForcedFade, ulCurve = m_ulForcedCurve;
        } else if (m_lShape != VPVS_k_lShapeAlways) {
            fFade = m_fFollowerFadeIn, ulCurve = m_ulFollowerFadeInCurve;
        } else {
            ulCurve = m_ulFollowerFadeInCurve;
        }
    }
    const SND_tdhEventRef hEvent = eventOf(f.lEventId);
    if (hEvent.GetObjectPtr() == nullptr) {
        // A missing event is tried again in later steps, so m_bWarned limits the message to one
        // per object.
        if (!m_bWarned) SND_fn_vDisplayError(8, "An invalid event was given for a follower");
        m_bWarned = 1;
        return;
    }
    const SND_tdhSoundObject hRecord = vpvsobj_Handle(&f.stRecord);
    // The level is set before the request is sent, so the sound starts at the current volume.
    m_pRow->pfnChangeVolumeObjectWithFade(hRecord, typeHandle(), GetPlayLevel(), 0.f, 0);
    const int32_t lRequest =
        m_pRow->pfnSendSoundRequest(hRecord, typeHandle(), hEvent, 0, fFade, ulCurve, vpvsobj_kAllParams);
    if (lRequest == -1) {
        // A refused request drops the event, which keeps later steps from sending it again;
        // ResetFollowers can supply a new one.
        f.lEventId = -1;
        return;
    }
    f.lRequest = lRequest;
    f.ulState = 1;
}

// Called in each step while the followers should be silent. The first call ends the request, later
// calls wait for the fade to finish, and a silent follower is left alone.
void SNDVolumetricObject::stopFollower(uint32_t ulIndex) {
    SNDFollower& f = m_pFollowers[ulIndex];
    if (f.ulState == 1) {
        float fFade;
        uint32_t ulCurve;
        // The forced fade applies only while the followers are being forced off. If
        // ReleaseFollowers finds them out of range, they use the normal fade-out.
        if (!m_bStep && m_bForcedOff) {
            fFade = m_fForcedFade, ulCurve = m_ulForcedCurve;
        } else if (m_lShape == VPVS_k_lShapeAlways) {
            fFade = 0.f, ulCurve = 0;
        } else {
            fFade = m_fFollowerFadeOut, ulCurve = m_ulFollowerFadeOutCurve;
        }
        // While paused, or with no fade time, the sound is cut and the follower becomes silent
        // right away, without passing through state 2.
        if (!m_bPaused && fFade > 0.f) {
            m_pRow->pfnStopRequestWithFade(f.lRequest, fFade, ulCurve);
            f.ulState = 2;
        } else {
            m_pRow->pfnStopRequestWithFade(f.lRequest, 0.f, 0);
            clearFollower(ulIndex);
        }
    } else if (f.ulState == 2) {
        // The fade has no completion callback here, so its end is found by polling.
        if (!m_pRow->pfnIsSoundObjectPlaying(vpvsobj_Handle(&f.stRecord), typeHandle())) clearFollower(ulIndex);
    }
}

void SNDVolumetricObject::placeAndRunFollowers(bool bStart) {
    // Placement comes before starting, so a new request finds its position already in the record.
    for (uint32_t i = 0; i < m_ulFollowerCount; ++i) placeFollower(i);
    // A shared event is one multitrack request on follower 0: its tracks take
    // their positions from every follower's record.
    const uint32_t ulRun = m_bSharedEvent ? (m_ulFollowerCount ? 1 : 0) : m_ulFollowerCount;
    for (uint32_t i = 0; i < ulRun; ++i) {
        if (bStart)
            startFollower(i, true);
        else
            stopFollower(i);
    }
}

// ---- Random effects ----
float SNDVolumetricObject::randomFraction() { return float(CRT_rand()) / 32767.f; }

// Effects that are still fading out are counted too, so they take up places under the maximum.
uint32_t SNDVolumetricObject::GetRandomFXCount() const {
    uint32_t n = 0;
    for (const SNDRandomFX* p = m_pFirstFX; p; p = p->pNext) ++n;
    return n;
}

// Walks the links rather than the nodes, so removing the first effect needs no special case. It
// only unlinks and frees; the sound has to be killed first, because its handle is the address
// being freed.
void SNDVolumetricObject::dropFX(SNDRandomFX* pFX) {
    for (SNDRandomFX** pp = &m_pFirstFX; *pp; pp = &(*pp)->pNext)
        if (*pp == pFX) {
            *pp = pFX->pNext;
            delete pFX;
            return;
        }
}

// Frees the effects whose sound has ended, whether it ran out or was faded by stopAllFX.
void SNDVolumetricObject::removeFinishedFX() {
    for (SNDRandomFX* p = m_pFirstFX; p;) {
        // Read before dropFX may free p.
        SNDRandomFX* pNext = p->pNext;
        const SND_tdhSoundObject h = vpvsobj_Handle(&p->stRecord);
        if (!m_pRow->pfnIsSoundObjectPlaying(h, typeHandle())) {
            m_pRow->pfnKillObjectWithFade(h, typeHandle(), 0.f, 0, nullptr, 0);
            dropFX(p);
        }
        p = pNext;
    }
}

// Runs in each step while the listener is out of range, so it must bear repetition: the schedule
// is reset again and bStopping keeps a fade from being started twice. Faded effects stay in the
// list until removeFinishedFX finds them silent.
void SNDVolumetricObject::stopAllFX() {
    if (m_hSpawnTimer != SND_k_hNoTimer) SND_fn_vResetTimer(m_hSpawnTimer);
    m_lSpawnsInPeriod = 0;
    m_fNextSpawn = -2.f;
    const bool bAlways = m_lShape == VPVS_k_lShapeAlways;
    const float fFade = bAlways ? 0.f : m_fFXFadeOut;
    const uint32_t ulCurve = bAlways ? 0 : m_ulFXFadeOutCurve;
    for (SNDRandomFX* p = m_pFirstFX; p;) {
        SNDRandomFX* pNext = p->pNext;
        if (!p->bStopping) {
            if (!m_bPaused && fFade > 0.f) {
                m_pRow->pfnStopRequestWithFade(p->lRequest, fFade, ulCurve);
                p->bStopping = 1;
            } else {
                // Without a fade, or while paused, the effect is killed and freed here.
                m_pRow->pfnKillObjectWithFade(vpvsobj_Handle(&p->stRecord), typeHandle(), 0.f, 0, nullptr, 0);
                dropFX(p);
            }
        }
        p = pNext;
    }
}

// Picks a random point around the listener, moves it into the area if needed and plays the effect
// there. An effect is counted and listed only once its request is accepted.
void SNDVolumetricObject::spawnFX() {
    if (m_bPaused) return;
    float aCentre[3] = {m_aListener[0], m_aListener[1], m_aListener[2]};
    // For a listener outside the area the effects surround the nearest outline point instead,
    // still at the listener's height.
    if (!insidePolygon(aCentre[0], aCentre[1])) nearestOutline(m_aListener[0], m_aListener[1], aCentre);
    const float u1 = randomFraction(), u2 = randomFraction(), u3 = randomFraction();
    // Picks a radius, then a height within it, then an angle; an even spread of heights gives an
    // even spread over the sphere. With radii 4 and 8, u1 = 0.5 gives r = 6, u2 = 0.75 gives h =
    // 3, and the horizontal distance is the root of 36 - 9, about 5.2.
    const float r = m_fFXMinRadius + (m_fFXMaxRadius - m_fFXMinRadius) * u1;
    const float h = (2.f * u2 - 1.f) * r;
    const float fAngle = vpvsobj_kTwoPi * u3;
    // Rounding can make the difference slightly negative when h is close to r, and the root would
    // then not be a number.
    const float fRho = std::sqrt(std::fmax(r * r - h * h, 0.f));
    float aPoint[2] = {aCentre[0] + fRho * std::cos(fAngle), aCentre[1] + fRho * std::sin(fAngle)};
    // A point moved to the outline can end up nearer to the centre than the minimum radius.
    if (!insidePolygon(aPoint[0], aPoint[1])) nearestOutline(aPoint[0], aPoint[1], aPoint);
    const SND_tdhEventRef hEvent = eventOf(m_lFXEventId);
    if (hEvent.GetObjectPtr() == nullptr) return;
    SNDRandomFX* pFX = new (std::nothrow) SNDRandomFX();
    if (!pFX) {
        SND_fn_vDisplayError(10, "Error while allocating a RandomFX of a Volumetric Object.");
        return;
    }
    pFX->lRequest = -1;
    pFX->stRecord.pOwner = this;
    pFX->a_fPosition[0] = aPoint[0];
    pFX->a_fPosition[1] = aPoint[1];
    pFX->a_fPosition[2] = vpvsobj_Clamp(aCentre[2] + h, -m_fHeight / 2, m_fHeight / 2);
    writeRecord(&pFX->stRecord, pFX->a_fPosition);
    const SND_tdhSoundObject hRecord = vpvsobj_Handle(&pFX->stRecord);
    m_pRow->pfnChangeVolumeObjectWithFade(hRecord, typeHandle(), GetPlayLevel(), 0.f, 0);
    const int32_t lRequest = m_pRow->pfnSendSoundRequest(hRecord, typeHandle(), hEvent, 0, 0.f, 0, vpvsobj_kAllParams);
    if (lRequest == -1) {
        // As with the followers, a refused event is dropped; no effect spawns until
        // SetRandomFXEvent sets another.
        m_lFXEventId = -1;
        delete pFX;
        return;
    }
    pFX->lRequest = lRequest;
    // New effects go to the end, which keeps the list in order of age; runScheduler relies on that
    // when it removes from the front.
    SNDRandomFX** pp = &m_pFirstFX;
    while (*pp) pp = &(*pp)->pNext;
    *pp = pFX;
    ++m_lSpawnsInPeriod;
}

// Spreads the spawns over a period by giving each one a random time in its own slot. One call
// spawns at most one effect and then schedules the next.
void SNDVolumetricObject::runScheduler() {
    uint32_t ulCount = GetRandomFXCount();
    if (m_ulFXMaxInstances > 0 && ulCount >= m_ulFXMaxInstances) {
        // The count can exceed the maximum after SetParams lowers it. The oldest effects are then
        // killed first.
        while (ulCount > m_ulFXMaxInstances && m_pFirstFX) {
            m_pRow->pfnKillObjectWithFade(vpvsobj_Handle(&m_pFirstFX->stRecord), typeHandle(), 0.f, 0, nullptr, 0);
            dropFX(m_pFirstFX);
            --ulCount;
            --m_lSpawnsInPeriod;
        }
        // The scheduled time stays as it is, so if it has passed by the time a place is free, the
        // next effect spawns at once.
        return;
    }
    if (m_ulFXMaxInstances == 0) return;
    // The timer value is fixed point with 16 fractional bits; dividing by 65536 brings it to the
    // unit of m_fPeriod and m_fNextSpawn.
    const float t = float(SND_fn_rGetCurrentTime(m_hSpawnTimer)) / 65536.f;
    // With nothing scheduled yet, this is skipped and the first time is chosen below. It is
    // skipped as well once the period has used up its spawns, and then only the end of the period
    // reopens the schedule.
    if (m_lSpawnsInPeriod < m_lMaxSpawnsPerPeriod && m_fNextSpawn != -2.f) {
        if (m_fNextSpawn > t) return;
        spawnFX();
    }
    if (t >= m_fPeriod) m_lSpawnsInPeriod = 0;
    if (m_lSpawnsInPeriod < m_lMaxSpawnsPerPeriod) {
        // With an interval of 2, the first spawn falls between 0 and 2, the second between 2 and
        // 4, and so on. Times count from the start of the period, so the timer restarts when its
        // first spawn is scheduled.
        m_fNextSpawn = m_fSpawnInterval * (randomFraction() + float(m_lSpawnsInPeriod));
        if (m_lSpawnsInPeriod == 0) SND_fn_vResetTimer(m_hSpawnTimer);
    }
}

// ---- The per-frame step ----
void SNDVolumetricObject::Update(const float (*pListener)[3]) {
    // The order below matters: the object's axes and position come first because the listener's
    // object-space position depends on them, and that in turn decides placement and activation.
    if (!m_bInitialised) return;
    const VPVS_tdstSpatialDesc* pDesc = m_pType ? &m_pType->stDesc : nullptr;
    bool bMoved = false;
    if (pDesc && pDesc->pfnGetOrientation) {
        float aY[3] = {}, aX[3] = {};
        pDesc->pfnGetOrientation(m_pvGame, aY, aX);
        // The axes are rebuilt only when the callback's answer differs from the last one.
        if (std::memcmp(aY, m_aLastAxisY, sizeof aY) != 0 || std::memcmp(aX, m_aLastAxisX, sizeof aX) != 0) {
            std::memcpy(m_aLastAxisY, aY, sizeof aY);
            std::memcpy(m_aLastAxisX, aX, sizeof aX);
            // The third axis is the cross product of the other two: x = (1, 0, 0) and y = (0, 1,
            // 0) give z = (0, 0, 1).
            const float aZ[3] = {aX[1] * aY[2] - aX[2] * aY[1], aX[2] * aY[0] - aX[0] * aY[2],
                                 aX[0] * aY[1] - aX[1] * aY[0]};
            for (int k = 0; k < 3; ++k) m_aAxes[0][k] = aX[k], m_aAxes[1][k] = aY[k], m_aAxes[2][k] = aZ[k];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) m_aAxesT[r][c] = m_aAxes[c][r];
            bMoved = true;
        }
    }
    if (pDesc && pDesc->pfnGetPosition) {
        // Starts from the current position, so a callback that writes nothing counts as no
        // movement.
        float aP[3] = {m_aObjectPosition[0], m_aObjectPosition[1], m_aObjectPosition[2]};
        pDesc->pfnGetPosition(m_pvGame, aP);
        if (std::memcmp(aP, m_aObjectPosition, sizeof aP) != 0) {
            std::memcpy(m_aObjectPosition, aP, sizeof aP);
            bMoved = true;
        }
    }
    if (pDesc && pDesc->pfnGetVelocity) pDesc->pfnGetVelocity(m_pvGame, m_aVelocity);
    if (pDesc && pDesc->pfnIsAudible) m_bAudible = pDesc->pfnIsAudible(m_pvGame) ? 1 : 0;
    if (m_bUsePropagation && pDesc && pDesc->pfnGetZone) m_pvZone = pDesc->pfnGetZone(m_pvGame);
    // Lets GetExtraParams ask the type again, once per value, after this step.
    m_abExtraFetched[0] = m_abExtraFetched[1] = m_abExtraFetched[2] = 0;

    // Object space: the transposed axes undo the object's turn (the axes are
    // rows, so object to world is axes applied by column).
    const float d[3] = {pListener[0][0] - m_aObjectPosition[0], pListener[0][1] - m_aObjectPosition[1],
                        pListener[0][2] - m_aObjectPosition[2]};
    // Row 0 of pListener is a position and row 1 a direction. Only the position has the object's
    // position subtracted; both are then projected on the object's axes.
    for (int r = 0; r < 3; ++r) {
        m_aListener[r] = m_aAxes[r][0] * d[0] + m_aAxes[r][1] * d[1] + m_aAxes[r][2] * d[2];
        m_aListenerDir[r] =
            m_aAxes[r][0] * pListener[1][0] + m_aAxes[r][1] * pListener[1][1] + m_aAxes[r][2] * pListener[1][2];
    }
    // Effects keep a fixed place in object space, so their world positions change only when the
    // object moves. Followers are rewritten in each step anyway.
    if (bMoved)
        for (SNDRandomFX* p = m_pFirstFX; p; p = p->pNext) writeRecord(&p->stRecord, p->a_fPosition);

    evaluate(m_aFollowerInner, m_aFollowerOuter, &m_bFollowersInactive);
    placeAndRunFollowers(!(m_bForcedOff || m_bFollowersInactive));
    // Cleared only after the followers have run, so the first Update following ForceFollowersOff
    // or ReleaseFollowers still uses the forced fade.
    m_bStep = 1;

    // Runs before the scheduler so that finished effects no longer count against the maximum.
    removeFinishedFX();
    evaluate(m_aFXInner, m_aFXOuter, &m_bRandomFXInactive);
    if (m_bRandomFXInactive)
        stopAllFX();
    else
        runScheduler();
    stepTimedStop();
}

// ---- Volume, stop, pause ----
void SNDVolumetricObject::setAllRecordLevels(float fFade, uint32_t ulCurve) {
    // The row is still null before Init has chosen one, and there are no sounds to change then.
    if (!m_pRow) return;
    const float fLevel = GetPlayLevel();
    for (uint32_t i = 0; i < m_ulFollowerCount; ++i)
        m_pRow->pfnChangeVolumeObjectWithFade(vpvsobj_Handle(&m_pFollowers[i].stRecord), typeHandle(), fLevel, fFade,
                                              ulCurve);
    for (SNDRandomFX* p = m_pFirstFX; p; p = p->pNext)
        m_pRow->pfnChangeVolumeObjectWithFade(vpvsobj_Handle(&p->stRecord), typeHandle(), fLevel, fFade, ulCurve);
}

// Changes the base volume only. During a timed stop the offset is still added on top, so the fade
// continues from the new level.
void SNDVolumetricObject::ChangeVolume(float fVolume, float fFade, uint32_t ulCurve) {
    if (fVolume == m_fVolume) return;
    m_fVolume = fVolume;
    setAllRecordLevels(fFade, ulCurve);
}

// Starts the fade to silence, which stepTimedStop carries out. If one is already running, the new
// one takes over only when it would end sooner: 4 into a stop of 10, a duration of 3 beats the 6
// left, while 8 does not.
void SNDVolumetricObject::StartTimedStop(float fDuration, uint32_t ulCurve) {
    if (m_hStopTimer == SND_k_hNoTimer) {
        m_hStopTimer = SND_fn_hCreateGameTimer();
        m_fStopDuration = fDuration;
    } else if (fDuration < m_fStopDuration - SND_fn_fGetCurrentTime(m_hStopTimer)) {
        // A shorter stop starts from where the running one has brought the level.
        m_fVolume += m_fStopOffset;
        m_fStopOffset = 0.f;
        m_fStopDuration = fDuration;
        SND_fn_vResetTimer(m_hStopTimer);
    }
    m_ulStopCurve = ulCurve;
}

// Does nothing until StartTimedStop has created the timer.
void SNDVolumetricObject::stepTimedStop() {
    if (m_hStopTimer == SND_k_hNoTimer) return;
    float t = SND_fn_fGetCurrentTime(m_hStopTimer);
    if (t > m_fStopDuration) {
        m_bFinished = 1;
        t = m_fStopDuration;
    }
    // The fraction is the part of the stop still ahead: 1 into a duration of 4 gives 0.75. A
    // duration of 0 gives 0 directly, which avoids the division.
    const float fFraction = m_fStopDuration > 0.f ? (m_fStopDuration - t) / m_fStopDuration : 0.f;
    m_fStopOffset = SND_fn_fGetFadeCurveValue(fFraction, m_ulStopCurve);
    // No fade is needed, because the level is set anew in each step.
    setAllRecordLevels(0.f, 0);
}

// A second call while paused does nothing, so pauses do not nest and one Resume ends them.
void SNDVolumetricObject::Pause(const float (*pListener)[3], float fFade, uint32_t ulCurve) {
    if (m_bPaused || !m_bInitialised) return;
    // Set before Update, so that step starts no sound and cuts those that should stop instead of
    // fading them. The timers are paused first for the same reason: the step should not use up
    // their time.
    m_bPaused = 1;
    SND_fn_vPauseTimer(m_hSpawnTimer);
    SND_fn_vPauseTimer(m_hStopTimer);
    Update(pListener);
    for (uint32_t i = 0; i < m_ulFollowerCount; ++i)
        m_pRow->pfnPauseSoundObjectWithFade(vpvsobj_Handle(&m_pFollowers[i].stRecord), typeHandle(), fFade, ulCurve);
    for (SNDRandomFX* p = m_pFirstFX; p; p = p->pNext)
        m_pRow->pfnPauseSoundObjectWithFade(vpvsobj_Handle(&p->stRecord), typeHandle(), fFade, ulCurve);
}

// Mirrors Pause, with the flag cleared before Update so that followers which came into range
// during the pause can start.
void SNDVolumetricObject::Resume(const float (*pListener)[3], float fFade, uint32_t ulCurve) {
    if (!m_bPaused || !m_bInitialised) return;
    m_bPaused = 0;
    Update(pListener);
    // The timers run again only after Update, which therefore still works with the paused times.
    SND_fn_vResumeTimer(m_hSpawnTimer);
    SND_fn_vResumeTimer(m_hStopTimer);
    for (uint32_t i = 0; i < m_ulFollowerCount; ++i)
        m_pRow->pfnResumeSoundObjectWithFade(vpvsobj_Handle(&m_pFollowers[i].stRecord), typeHandle(), fFade, ulCurve);
    for (SNDRandomFX* p = m_pFirstFX; p; p = p->pNext)
        m_pRow->pfnResumeSoundObjectWithFade(vpvsobj_Handle(&p->stRecord), typeHandle(), fFade, ulCurve);
}

// ---- Parameters and events ----
void SNDVolumetricObject::SetParams(const SNDVolumetricParams* pParams) {
    if (pParams) applyParams(pParams);
}

// An id of -1 turns the effects off, but is accepted only while the maximum or the rate already
// prevents spawning.
bool SNDVolumetricObject::SetRandomFXEvent(int32_t lEditorId) {
    if (lEditorId == -1 && m_ulFXMaxInstances > 0 && m_fFXRate > 0.f) {
        SND_fn_vDisplayError(8, "Invalid RandomFX Sound Event Editor Id.");
        return false;
    }
    m_lFXEventId = lEditorId;
    return true;
}

// Kills the followers' sounds with the given fade and assigns new events; the next Update starts
// them if they are in range. The number of followers is fixed at Init, so a list of ids has to
// match it.
bool SNDVolumetricObject::ResetFollowers(const VPVS_tdstFollowerEvents* pEvents, float fFade, uint32_t ulCurve) {
    if (!pEvents || !m_bInitialised) return false;
    m_bSharedEvent = pEvents->ulKind == 0;
    for (uint32_t i = 0; i < m_ulFollowerCount; ++i) {
        SNDFollower& f = m_pFollowers[i];
        m_pRow->pfnKillObjectWithFade(vpvsobj_Handle(&f.stRecord), typeHandle(), fFade, ulCurve, nullptr, 0);
        // Unlike clearFollower this keeps the placement, so the new sound carries on from the
        // follower's current position.
        f.lRequest = -1;
        f.ulState = 0;
        if (setupFollowerEvent(i, pEvents) != S_OK) return false;
    }
    return true;
}

// Silences the followers at once with the given fade and keeps them off through later Updates
// until ReleaseFollowers. Random effects are not affected.
void SNDVolumetricObject::ForceFollowersOff(float fFade, uint32_t ulCurve) {
    if (!m_bInitialised) return;
    m_fForcedFade = fFade;
    m_ulForcedCurve = ulCurve;
    m_bForcedOff = 1;
    m_bStep = 0;
    // Uses the listener position of the last Update, since no new one is passed in.
    evaluate(m_aFollowerInner, m_aFollowerOuter, &m_bFollowersInactive);
    placeAndRunFollowers(false);
}

// Ends the forced silence. Followers in range start with the given fade; out of range they stay
// off until the listener comes back.
void SNDVolumetricObject::ReleaseFollowers(float fFade, uint32_t ulCurve) {
    if (!m_bInitialised) return;
    m_fForcedFade = fFade;
    m_ulForcedCurve = ulCurve;
    m_bForcedOff = 0;
    m_bStep = 0;
    evaluate(m_aFollowerInner, m_aFollowerOuter, &m_bFollowersInactive);
    placeAndRunFollowers(!m_bFollowersInactive);
}

// ---- Queries of the type's callbacks ----
void SNDVolumetricObject::GetVelocity(_SND_tdstVectorFloat* pOut) const {
    pOut->x = m_aVelocity[0];
    pOut->y = m_aVelocity[1];
    pOut->z = m_aVelocity[2];
}

// Fetches each value on demand and keeps it until the next Update, so repeated queries in one step
// cost one callback. Null outputs are skipped.
void SNDVolumetricObject::GetExtraParams(float* pfPitch, float* pfPan, float* pfVolume) {
    float* apOut[3] = {pfPitch, pfPan, pfVolume};
    const VPVS_tdstSpatialDesc* pDesc = m_pType ? &m_pType->stDesc : nullptr;
    for (int k = 0; k < 3; ++k) {
        if (!apOut[k]) continue;
        if (!m_abExtraFetched[k] && pDesc && pDesc->pfnGetExtraParams) {
            // Only the wanted value gets a pointer, so the callback can skip the others and they
            // are fetched when asked for.
            float* apAsk[3] = {nullptr, nullptr, nullptr};
            apAsk[k] = &m_aExtra[k];
            pDesc->pfnGetExtraParams(m_pvGame, apAsk[0], apAsk[1], apAsk[2]);
            m_abExtraFetched[k] = 1;
        }
        *apOut[k] = m_aExtra[k];
    }
}

// This query and the three after it answer 0 or false when there is no type or it lacks the
// callback.
int32_t SNDVolumetricObject::GetSwitchValue(int32_t lSwitch) const {
    return m_pType && m_pType->stDesc.pfnGetSwitchValue ? m_pType->stDesc.pfnGetSwitchValue(m_pvGame, lSwitch) : 0;
}
float SNDVolumetricObject::GetGameParam(uint32_t ulIndex) const {
    return m_pType && m_pType->stDesc.pfnGetGameParam ? m_pType->stDesc.pfnGetGameParam(m_pvGame, ulIndex) : 0.f;
}
bool SNDVolumetricObject::GetGameFlag(uint32_t ulIndex) const {
    return m_pType && m_pType->stDesc.pfnGetGameFlag ? m_pType->stDesc.pfnGetGameFlag(m_pvGame, ulIndex) : false;
}
bool SNDVolumetricObject::GetSourceEffectData(_SoundParam* pParam) const {
    return m_pType && m_pType->stDesc.pfnGetSourceEffectData
               ? m_pType->stDesc.pfnGetSourceEffectData(m_pvGame, pParam)
               : false;
}

// Supplies the tracks of a shared multitrack event: follower i feeds track i, from the position
// field that writeRecord fills in the current mode.
void SNDVolumetricObject::GetFollowerPositions(_SoundParam* pParam) const {
    // Followers beyond the capacity of a_stExtraPositions are left out.
    const uint32_t n = m_ulFollowerCount < SND_k_ulMaxTrackEntries ? m_ulFollowerCount : SND_k_ulMaxTrackEntries;
    pParam->ulExtraPositionCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        const float* p = m_bUsePropagation ? m_pFollowers[i].stRecord.a_fPropagationPosition
                                           : m_pFollowers[i].stRecord.a_fDirectPosition;
        pParam->a_stExtraPositions[i].stPosition = {p[0], p[1], p[2]};
        pParam->a_stExtraPositions[i].lTrack = int32_t(i);
    }
}

// Compares addresses, so 'R' means only that the record belongs to no follower.
char SNDVolumetricObject::GetKindLetter(const SNDVolumetricSoundObject* pRecord) const {
    for (uint32_t i = 0; i < m_ulFollowerCount; ++i)
        if (&m_pFollowers[i].stRecord == pRecord) return 'F';
    return 'R';
}

// ---- Destruction ----
void SNDVolumetricObject::releaseAll() {
    // Serves failed Inits as well as destruction, so each part may be missing. Pointers, handles
    // and the count are reset as they go, which lets the destructor run it again after an explicit
    // Destroy.
    delete[] m_pfPoints;
    m_pfPoints = nullptr;
    SND_fn_vDestroyTimer(m_hSpawnTimer);
    m_hSpawnTimer = SND_k_hNoTimer;
    SND_fn_vDestroyTimer(m_hStopTimer);
    m_hStopTimer = SND_k_hNoTimer;
    // The sounds are killed before the array is freed because their handles point into it. An Init
    // that failed before choosing a row has started no sounds.
    if (m_pRow)
        for (uint32_t i = 0; i < m_ulFollowerCount && m_pFollowers; ++i)
            m_pRow->pfnKillObjectWithFade(vpvsobj_Handle(&m_pFollowers[i].stRecord), typeHandle(), 0.f, 0, nullptr,
                                          0);
    delete[] m_pFollowers;
    m_pFollowers = nullptr;
    m_ulFollowerCount = 0;
    while (m_pFirstFX) {
        if (m_pRow)
            m_pRow->pfnKillObjectWithFade(vpvsobj_Handle(&m_pFirstFX->stRecord), typeHandle(), 0.f, 0, nullptr, 0);
        dropFX(m_pFirstFX);
    }
    // From here on Update, Pause, Resume and the follower calls return without touching the freed
    // data.
    m_bInitialised = 0;
}

void SNDVolumetricObject::Destroy() { releaseAll(); }
