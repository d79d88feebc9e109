#include "engine/audio/gamesound/detail/SND_Volumetric.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/VPSP.h"


namespace {

// The most elements a record's list may hold: what the sound engine gives
// of one event. The followers are one per element.
constexpr uint32_t volumetric_k_MaxElements = 16;
// The follower angles the description gives; a list of more elements
// spreads its followers evenly instead.
constexpr uint32_t volumetric_k_FixedAngles = 4;

// The spatial types the manager registered, one per sound type, by id (the
// sound type's place). They belong to the layer: it frees them when it
// closes, and they are forgotten then.
VPVS_tdstSpatialType* volumetric_apstTypes[SND_k_SoundTypes] = {};

// The run's creations and their followers, for the report.
std::atomic<uint32_t> volumetric_ulCreated{0};
std::atomic<uint32_t> volumetric_ulElements{0};

BAS_st_Array<SND_tdstVolumetricEntry>* volumetricList() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf ? static_cast<BAS_st_Array<SND_tdstVolumetricEntry>*>(&itf->m_stVolumetricSounds) : nullptr;
}

bool volumetricLayerOn() {
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    return itf && itf->m_ucSpatialLayerOn;
}

// The object's component record has its volumetric sound.
bool volumetricCreatedFor(OBJ_cl_GameObject* o) {
    const SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
    return c && c->pstRecord && c->pstRecord->ucVolumetricCreated;
}

int32_t volumetricFind(const OBJ_cl_GameObject* o) {
    const BAS_st_Array<SND_tdstVolumetricEntry>* a = volumetricList();
    if (!a || !o) return -1;
    for (uint32_t i = 0; i < a->m_ulCount; ++i)
        if (BAS_fn_pGetElement(a, i)->poObject == o) return int32_t(i);
    return -1;
}

// Half sizes of a primitive, scaled by the object's scale when it has a full
// matrix, and its matrix. False without the primitive.
bool volumetricPrimitive(OBJ_cl_GameObject* o, uint8_t ucIndex, float afE[3], MATH_st_Matrix* pstM) {
    if (!SND_g_stServices.m_pfnGetPrimitive(o, ucIndex, afE, pstM)) return false;
    if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) {
        MATH_st_Vector s;
        MATH_fn_vGetMatrixScale(OBJ_fn_pstMatrix(o), &s);
        afE[0] *= s.x;
        afE[1] *= s.y;
        afE[2] *= s.z;
    }
    return true;
}

// Vector of primitive i: |(2 e0, 2 e1, 2 e2) placed by its matrix|; zero
// when the object has no such primitive.
SND_tdstVector3 volumetricVector(OBJ_cl_GameObject* o, uint8_t ucIndex) {
    float e[3];
    MATH_st_Matrix m;
    if (!volumetricPrimitive(o, ucIndex, e, &m)) return SND_tdstVector3{0.0f, 0.0f, 0.0f};
    const float x = 2.0f * e[0], y = 2.0f * e[1], z = 2.0f * e[2];
    return SND_tdstVector3{std::fabs(m.X.x * x + m.Y.x * y + m.Z.x * z + m.T.x),
                           std::fabs(m.X.y * x + m.Y.y * y + m.Z.y * z + m.T.y),
                           std::fabs(m.X.z * x + m.Y.z * y + m.Z.z * z + m.T.z)};
}

// The outline: from the shape record, else the rectangle of primitive 0.
// Answers the point count (0: no outline).
uint32_t volumetricOutline(OBJ_cl_GameObject* o, const SND_tdstObjectSoundComponent* c, float* pfPoints,
                           float* pfHeight) {
    if (c->pvShape) {
        const uint32_t n = SND_g_stServices.m_pfnGetShapeOutline(c->pvShape, o, pfPoints,
                                                                           SND_k_ulVolumetricMaxPoints, pfHeight);
        return n <= SND_k_ulVolumetricMaxPoints ? n : SND_k_ulVolumetricMaxPoints;
    }
    float e[3];
    MATH_st_Matrix m;
    if (!volumetricPrimitive(o, 0, e, &m)) return 0;
    const float corners[4][2] = {{-e[0], -e[1]}, {e[0], -e[1]}, {e[0], e[1]}, {-e[0], e[1]}};
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        pfPoints[2 * i] = m.X.x * x + m.Y.x * y + m.T.x;
        pfPoints[2 * i + 1] = m.X.y * x + m.Y.y * y + m.T.y;
    }
    *pfHeight = 2.0f * e[2];
    return 4;
}

// The handle of a loaded event for an editor id (released at once).
bool volumetricEventLoaded(int32_t lId) {
    if (lId == -1) return false;
    const SND_tdhEventRef hEvent(SND_fn_hGetSoundEventHandleFromEditorId(uint32_t(lId)));
    return hEvent.GetIndex() != 0 && hEvent.GetObjectPtr();
}

// The element list of a record, one event editor id per follower. Mode 0:
// the first id's event must be loaded and the sound engine must give its
// elements (the events it and its sub-events play, at most 16). Mode 1: the
// record's ids. The ids after the list are -1: the layer reads one id for
// each follower it has, and an update may bring fewer than it was made with.
struct VolumetricElements {
    uint32_t aulIds[volumetric_k_MaxElements];
    uint32_t ulCount;
};

// False when mode 0 has no such event or no list of it can be built.
bool volumetricElements(const SND_tdstSoundRecord* r, VolumetricElements* pstOut) {
    for (uint32_t& ul : pstOut->aulIds) ul = 0xFFFFFFFFu;
    pstOut->ulCount = 0;
    if (r->ucListMode == 0) {
        if (r->alIds[0] == -1) return false;
        const SND_tdhEventRef hEvent(SND_fn_hGetSoundEventHandleFromEditorId(uint32_t(r->alIds[0])));
        if (hEvent.GetIndex() == 0 || !hEvent.GetObjectPtr()) return false;
        uint32_t ulCount = 0;
        if (!SND_fn_bGetEventPlayList(hEvent, volumetric_k_MaxElements, pstOut->aulIds, &ulCount) || ulCount == 0 ||
            ulCount > volumetric_k_MaxElements) {
            for (uint32_t& ul : pstOut->aulIds) ul = 0xFFFFFFFFu;
            return false;
        }
        pstOut->ulCount = ulCount;
        return true;
    }
    const uint32_t ulCount = r->ulIdCount <= SND_k_SoundRecordIds ? r->ulIdCount : SND_k_SoundRecordIds;
    for (uint32_t i = 0; i < ulCount; ++i) pstOut->aulIds[i] = uint32_t(r->alIds[i]);
    pstOut->ulCount = ulCount;
    return true;
}

SNDVolumetricParams volumetricParams(const SND_tdstSoundRecord* r) {
    return SNDVolumetricParams{r->ulParam1, r->fParam2, r->fParam3, r->fParam4, r->fParam5, r->fParam6};
}

// ---- The spatial type's callbacks: the game word is the game object ----
void volumetricCbPosition(void* pvGame, float* pfOut) {
    _SND_tdstVectorFloat v{};
    SND_fn_vCbGetPosition(reinterpret_cast<SND_tdhSoundObject>(pvGame), &v);
    pfOut[0] = v.x;
    pfOut[1] = v.y;
    pfOut[2] = v.z;
}
void volumetricCbVelocity(void* pvGame, float* pfOut) {
    _SND_tdstVectorFloat v{};
    SND_fn_vCbGetVelocity(reinterpret_cast<SND_tdhSoundObject>(pvGame), &v);
    pfOut[0] = v.x;
    pfOut[1] = v.y;
    pfOut[2] = v.z;
}
int32_t volumetricCbSwitch(void* pvGame, int32_t lKey) {
    return SND_fn_lCbGetSwitchValue(reinterpret_cast<SND_tdhSoundObject>(pvGame), lKey);
}
float volumetricCbParam(void* pvGame, uint32_t ulIndex) {
    return SND_fn_fCbGetGameParam(reinterpret_cast<SND_tdhSoundObject>(pvGame), ulIndex);
}
bool volumetricCbFlag(void* pvGame, uint32_t ulIndex) {
    return SND_fn_bCbGetGameFlag(reinterpret_cast<SND_tdhSoundObject>(pvGame), ulIndex);
}

VPVS_tdstSpatialType* volumetricType(uint8_t ucSoundType) {
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d || ucSoundType >= d->ucSoundTypeCount || ucSoundType >= SND_k_SoundTypes) return nullptr;
    return SND_fn_pGetSpatialType(d->astSoundTypes[ucSoundType].lSpatialType);
}

// The spatial type's volume comes from the sound type's sound-object type.
float volumetricTypeVolume(uint8_t ucSoundType) {
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d || ucSoundType >= d->ucSoundTypeCount || ucSoundType >= SND_k_SoundTypes) return 0.0f;
    return SND_fn_fGetVolumeSoundObjectType(d->astSoundTypes[ucSoundType].lSoundObjectType, 0);
}

}  // namespace

// ---- Creation and destruction ----------------------------------------------------------------------

intptr_t SND_fn_lCreateVolumetricSound(SND_tdstSoundRecord* r, OBJ_cl_GameObject* o) {
    BAS_st_Array<SND_tdstVolumetricEntry>* list = volumetricList();
    if (!list || !volumetricLayerOn() || !r || !o || r->ucVolumetricCreated) return -1;
    if (r->ulIdCount == 0 && r->lEventId == -1) return -1;
    const SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
    if (!c) return -1;

    float afPoints[2 * SND_k_ulVolumetricMaxPoints];
    float fHeight = 0.0f;
    const uint32_t ulPoints = volumetricOutline(o, c, afPoints, &fHeight);
    if (ulPoints == 0) return -1;
    r->fLength = fHeight;
    r->astVectors[0] = volumetricVector(o, 1);
    r->astVectors[1] = volumetricVector(o, 2);
    r->astVectors[2] = r->astVectors[0];
    r->astVectors[3] = r->astVectors[1];

    static const float k_afAngles[4] = {-0.7853982f, 0.7853982f, 2.3561945f, -2.3561945f};
    SNDVolumetricDesc stDesc = {};
    stDesc.ulPointCount = ulPoints;
    stDesc.pfPoints = afPoints;
    stDesc.fHeight = fHeight;
    stDesc.lActivationShape = VPVS_k_lShapeBox;
    std::memcpy(stDesc.a_fFollowerOuterSize, &r->astVectors[0], sizeof(float) * 3);
    std::memcpy(stDesc.a_fFollowerInnerSize, &r->astVectors[1], sizeof(float) * 3);
    std::memcpy(stDesc.a_fRandomFXOuterSize, &r->astVectors[2], sizeof(float) * 3);
    std::memcpy(stDesc.a_fRandomFXInnerSize, &r->astVectors[3], sizeof(float) * 3);
    stDesc.fFollowerFadeOut = stDesc.fFollowerFadeIn = 0.2f;
    stDesc.fRandomFXFadeOut = stDesc.fRandomFXFadeIn = 0.2f;
    stDesc.fFollowerSpread = r->fAngle * 0.017453292f;
    stDesc.bFollowersTurnWithListener = 1;
    if (!volumetricEventLoaded(r->lEventId)) r->lEventId = -1;
    stDesc.lRandomFXEventId = r->lEventId;
    stDesc.fVolume = r->fVolumeOffset;
    stDesc.stParams = volumetricParams(r);
    // One follower per element, each playing its own event.
    VolumetricElements stElements = {};
    for (uint32_t& ul : stElements.aulIds) ul = 0xFFFFFFFFu;
    if (r->ulIdCount > 0 && !volumetricElements(r, &stElements)) return -1;
    stDesc.ulFollowerCount = stElements.ulCount;
    stDesc.stFollowerEvents.ulKind = 1;
    stDesc.stFollowerEvents.pulEditorIds = stElements.aulIds;
    // The layer reads one angle per follower from the array.
    stDesc.pfFollowerAngles = stElements.ulCount <= volumetric_k_FixedAngles ? k_afAngles : nullptr;

    SND_fn_vRegisterGaoInfo(o);
    VPVS_tdstSpatialType* pType = volumetricType(r->ucSoundType);
    if (!pType) return -1;
    const VPVS_tdstVolumetricCreation stCreation = {&stDesc, o, pType};
    const VPVS_tdhVolumetricObject h = VPVS_CreateVolumetricObject(&stCreation);
    if (h == VPVS_k_hNoObject) return -1;
    *BAS_fn_pAppend(list) = SND_tdstVolumetricEntry{h, o, r->ucSoundType, r->fVolumeOffset};
    r->ucVolumetricCreated = 1;
    volumetric_ulCreated.fetch_add(1, std::memory_order_relaxed);
    volumetric_ulElements.fetch_add(stElements.ulCount, std::memory_order_relaxed);
    SND_fn_vSetVolumetricVolume(o, r, r->fVolumeOffset, 0.0f, 0);
    return h;
}

void SND_fn_vDestroyVolumetricSound(SND_tdstSoundRecord* r, OBJ_cl_GameObject* o) {
    BAS_st_Array<SND_tdstVolumetricEntry>* list = volumetricList();
    if (!list || !volumetricLayerOn()) return;
    // An object without an entry leaves the record alone: another object
    // may hold the record's sound.
    const int32_t i = volumetricFind(o);
    if (i < 0) return;
    VPVS_StopVolumetricObject(BAS_fn_pGetElement(list, uint32_t(i))->lId, 0.0f, 0);
    VPVS_Update();
    BAS_fn_vSwapRemoveAt(list, uint32_t(i));
    if (r) r->ucVolumetricCreated = 0;
}

int32_t SND_fn_lAddSoundTypeSpatialType(uint32_t ulType, const SndReal* pVolumeLine) {
    if (ulType >= SND_k_SoundTypes || !volumetricLayerOn()) return -1;
    if (!volumetric_apstTypes[ulType]) {
        VPVS_tdstSpatialDesc stDesc = {};
        stDesc.pfnGetPosition = volumetricCbPosition;
        stDesc.pfnGetVelocity = volumetricCbVelocity;
        stDesc.pfnGetSwitchValue = volumetricCbSwitch;
        stDesc.pfnGetGameParam = volumetricCbParam;
        stDesc.pfnGetGameFlag = volumetricCbFlag;
        volumetric_apstTypes[ulType] = VPVS_CreateSpatialType(&stDesc, pVolumeLine, 0);
        if (!volumetric_apstTypes[ulType]) return -1;
        VPVS_SetWaveMarkerCallback(volumetric_apstTypes[ulType], &SND_fn_vWaveMarkerHandler);
    }
    return int32_t(ulType);
}

VPVS_tdstSpatialType* SND_fn_pGetSpatialType(int32_t lSpatialType) {
    if (lSpatialType < 0 || uint32_t(lSpatialType) >= SND_k_SoundTypes || !volumetricLayerOn()) return nullptr;
    return volumetric_apstTypes[lSpatialType];
}

uint32_t SND_fn_ulVolumetricSoundsCreated() { return volumetric_ulCreated.load(std::memory_order_relaxed); }
uint32_t SND_fn_ulVolumetricElementsCreated() { return volumetric_ulElements.load(std::memory_order_relaxed); }

void SND_fn_vForgetVolumetricSounds() {
    if (BAS_st_Array<SND_tdstVolumetricEntry>* list = volumetricList()) {
        // The records may ask for their sounds again once the layer is back.
        for (uint32_t i = 0; i < list->m_ulCount; ++i)
            if (SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(BAS_fn_pGetElement(list, i)->poObject))
                if (c->pstRecord) c->pstRecord->ucVolumetricCreated = 0;
        BAS_fn_vClearArray(list);
    }
    for (VPVS_tdstSpatialType*& p : volumetric_apstTypes) p = nullptr;
}

// ---- Updates -----------------------------------------------------------------------------------

void SND_fn_vStartVolumetricSound(SND_tdstSoundRecord* r, OBJ_cl_GameObject* o, float fFade, int32_t lCurve) {
    BAS_st_Array<SND_tdstVolumetricEntry>* list = volumetricList();
    if (!list || !volumetricLayerOn() || !r || !volumetricCreatedFor(o)) return;
    SND_fn_vRegisterGaoInfo(o);
    const SNDVolumetricParams stParams = volumetricParams(r);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        SND_tdstVolumetricEntry* e = BAS_fn_pGetElement(list, i);
        if (e->poObject != o) continue;
        VPVS_SetVolumetricObjectParams(e->lId, &stParams);
        e->fVolumeOffset = r->fVolumeOffset;
        VPVS_ChangeVolumeVolumetricObjectWithFade(e->lId, r->fVolumeOffset, fFade, uint32_t(lCurve));
        if (r->lEventId != -1) VPVS_SetVolumetricObjectEvent(e->lId, r->lEventId);
        if (r->ulIdCount > 0) {
            VolumetricElements stElements;
            // A list that cannot be built ends the update, the layer not updated.
            if (!volumetricElements(r, &stElements)) return;
            VPVS_tdstFollowerEvents stEvents = {};
            stEvents.ulKind = 1;
            stEvents.pulEditorIds = stElements.aulIds;
            VPVS_ResetVolumetricObject(e->lId, &stEvents, fFade, uint32_t(lCurve));
        }
    }
    VPVS_Update();
}

void SND_fn_vSetVolumetricVolume(OBJ_cl_GameObject* o, SND_tdstSoundRecord* r, float fLevel, float fFade,
                                 int32_t lCurve) {
    BAS_st_Array<SND_tdstVolumetricEntry>* list = volumetricList();
    if (!list || !volumetricLayerOn() || !r || !volumetricCreatedFor(o)) return;
    const int32_t i = volumetricFind(o);
    if (i < 0) return;
    SND_tdstVolumetricEntry* e = BAS_fn_pGetElement(list, uint32_t(i));
    e->fVolumeOffset = fLevel;
    VPVS_ChangeVolumeVolumetricObjectWithFade(e->lId, fLevel, fFade, uint32_t(lCurve));
}

void SND_fn_vApplyLineLevelToVolumetrics(uint32_t ulLine, float fLevel) {
    BAS_st_Array<SND_tdstVolumetricEntry>* list = volumetricList();
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!list || !d || !volumetricLayerOn() || ulLine >= d->ucVolumeLineCount || ulLine >= SND_k_VolumeLines) return;
    const int32_t lLineId = d->astVolumeLines[ulLine].lId;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        const SND_tdstVolumetricEntry* e = BAS_fn_pGetElement(list, i);
        if (e->ucSoundType >= d->ucSoundTypeCount || e->ucSoundType >= SND_k_SoundTypes) continue;
        const SND_tdstSoundType& t = d->astSoundTypes[e->ucSoundType];
        const uint8_t ucTypeLine = t.ucLineIndex;
        if (ucTypeLine >= SND_k_VolumeLines || d->astVolumeLines[ucTypeLine].lId != lLineId) continue;
        float fAt = volumetricTypeVolume(e->ucSoundType) + e->fVolumeOffset + fLevel;
        if (fAt < -96.0f) fAt = -96.0f;
        VPVS_ChangeVolumeVolumetricObjectWithFade(e->lId, fAt, 0.0f, 0);
    }
}

// ---- The action ----------------------------------------------------------------------------------

void SND_fn_vVolumetricAction(SND_tdstVolumetricAction* a) {
    if (!a) return;
    ++a->stHeader.ulFireCount;
    if ((a->stHeader.ucFlags & SND_k_ActionFlag_Once) && a->stHeader.ulFireCount > 1) return;
    auto* o = static_cast<OBJ_cl_GameObject*>(a->pvObject);
    const SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
    if (!c || !c->pstRecord) return;
    if (a->pstRecord) {
        SND_fn_vStartVolumetricSound(a->pstRecord, o, 0.0f, 0);
        return;
    }
    SND_tdstSoundRecord* t = SND_fn_poNewSoundRecord();
    if (!t) return;
    const SND_tdstSoundRecord* s = c->pstRecord;
    const uint8_t m = a->ucMask;
    t->fParam3 = (m & 0x01) ? a->fOverride1 : s->fParam3;
    t->fParam2 = (m & 0x02) ? a->fOverride2 : s->fParam2;
    t->ulParam1 = (m & 0x04) ? a->ulOverride3 : s->ulParam1;
    t->fParam4 = (m & 0x08) ? a->afOverride456[0] : s->fParam4;
    t->fParam5 = (m & 0x10) ? a->afOverride456[1] : s->fParam5;
    t->fParam6 = (m & 0x20) ? a->afOverride456[2] : s->fParam6;
    t->fVolumeOffset = (m & 0x40) ? a->fOverride7 : s->fVolumeOffset;
    SND_fn_vStartVolumetricSound(t, o, a->fFadeTime, a->ucFadeCurve);
    ++t->uwReferenceCount;
    SND_fn_vReleaseSoundRecord(t);
}

// ---- Queries ---------------------------------------------------------------------------------------

uint32_t SND_fn_ulCountVolumetricEntries(const OBJ_cl_GameObject* o) {
    const BAS_st_Array<SND_tdstVolumetricEntry>* a = volumetricList();
    uint32_t n = 0;
    if (a)
        for (uint32_t i = 0; i < a->m_ulCount; ++i) n += BAS_fn_pGetElement(a, i)->poObject == o ? 1 : 0;
    return n;
}

const SND_tdstVolumetricEntry* SND_fn_pGetVolumetricEntry(const OBJ_cl_GameObject* o) {
    const int32_t i = volumetricFind(o);
    return i < 0 ? nullptr : BAS_fn_pGetElement(volumetricList(), uint32_t(i));
}
