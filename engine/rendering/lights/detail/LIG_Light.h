#pragma once
// The engine's one light record: a component of a game object with the light
// bit, or the payload of an effect component of kind 2. Its kinds and flags,
// its life cycle, the attenuation coefficients derived from its ranges, its
// bounds, its setters and the sixteen time-of-day keys that let one light
// change colour, intensity, orientation and ranges over the day.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"

struct OBJ_cl_GameObject;
struct CRV_st_Record;
struct LIG_st_LightExtra;

// Kinds.
constexpr uint8_t LIG_k_KindPoint = 1;
constexpr uint8_t LIG_k_KindSpot = 2;
constexpr uint8_t LIG_k_KindDirectional = 3;
constexpr uint8_t LIG_k_KindCubeMap = 4;   // a point light with a cube-map set (its extra record)
// Older names of the same kinds, as the object module and the visuals' light
// lists read them: a directional light lights every object; a cube-map light
// may take its data from another one and is never listed on a visual.
constexpr uint8_t LIG_k_KindLightsAll = LIG_k_KindDirectional;
constexpr uint8_t LIG_k_KindLink = LIG_k_KindCubeMap;

// Flags.
constexpr uint16_t LIG_k_FlagDynamicShadow = 0x0001;   // with 0x0800: on the view's shadow-light list
constexpr uint16_t LIG_k_FlagShadowFading = 0x0002;    // set by the distance fades
constexpr uint16_t LIG_k_FlagExtraWord = 0x0008;       // version-5 files whose extra word has bit 0
constexpr uint16_t LIG_k_FlagVolume = 0x0010;          // tracked as a visual's nearest light
constexpr uint16_t LIG_k_FlagShadowMap = 0x0020;       // a spot light casting a shadow map
constexpr uint16_t LIG_k_FlagAttached = 0x0100;        // the reader's object key loaded
constexpr uint16_t LIG_k_FlagHasShadowMap = 0x0200;    // holds a shadow map this frame
constexpr uint16_t LIG_k_FlagCastsShadows = 0x0800;    // keeps the caster lists, bias and sun distance
constexpr uint16_t LIG_k_FlagLightFadedOut = 0x1000;
constexpr uint16_t LIG_k_FlagShadowFadedOut = 0x2000;
constexpr uint16_t LIG_k_FlagSun = 0x4000;             // only a directional light keeps it
constexpr uint16_t LIG_k_FlagFarBoundsOnly = 0x8000;
// The same bits under the names the object module and the visuals read.
constexpr uint16_t LIG_k_FlagFxKey = 0x0001;
constexpr uint16_t LIG_k_FlagFxKeyAtReset = 0x0040;
constexpr uint16_t LIG_k_FlagTouchesVisuals = LIG_k_FlagDynamicShadow;
constexpr uint16_t LIG_k_FlagPerPixel = LIG_k_FlagShadowMap;
constexpr uint16_t LIG_k_FlagKeepsObjects = LIG_k_FlagCastsShadows;
constexpr uint16_t LIG_k_FlagLinkCondition = LIG_k_FlagSun;

constexpr uint16_t LIG_k_NoSlot = 0xFFFF;
constexpr uint8_t LIG_k_NoShadowSlot = 15;
constexpr uint32_t LIG_k_DayKeyCount = 16;
constexpr uint32_t LIG_k_NoCubeMap = 0xFFFFFFFFu;

// One time-of-day key: the light's state at day fraction index / 15.
struct LIG_st_DayKey {
    float m_afColor[4];        // without the intensity
    MATH_st_Matrix m_stMatrix;   // its rotation rows are used
    float m_fIntensity;
    float m_fNear;
    float m_fFar;
    float m_fSecondRange;
    uint32_t m_ulFlags;        // bit 0: no blend into this key, the previous one holds until it
};

// The in-memory arrangement is our own (records are read field by field):
// what the per-frame view-space walk reads and writes for every light (kind,
// flags, matrix, both fade ranges and both fades) comes first, 40 bytes, so
// that the walk touches one or two cache lines of each record, not three.
struct LIG_st_Light {
    uint8_t m_ucKind;
    uint8_t m_ucShadowMode;              // 2 at creation; 1 when bit 14 is newly switched on
    uint16_t m_uwFlags;
    uint16_t m_uwSlotId;                 // index in the light table; 0xFFFF: none
    uint16_t m_uwShadowDistance;         // unsigned 16-bit float; 0: the sun's split code derives it
    MATH_st_Matrix* m_pstMatrix;         // owned by the object or effect holding the light
    float m_afSecondRange[2];            // shadow fade start and end (400, 800)
    float m_afThirdRange[2];             // light fade start and end (500000, 600000)
    float m_fShadowFade;                 // 0 to 1, by the distance fades
    float m_fLightFade;
    float m_afColor[4];                  // as a rule already multiplied by the intensity
    float m_fIntensity;
    // Derived by LIG_fn_vUpdateLight: the linear attenuation a, b and the
    // spot cone factor s, t (the shaders read the four together), then the
    // quadratic attenuation c, d.
    float m_afCone[4];
    float m_afExtraAttenuation[2];
    float m_fNear;                       // where the attenuation starts
    float m_fFar;
    float m_fInnerAngle;                 // full cone angles in radians
    float m_fOuterAngle;
    float m_fInfluenceRange;             // the second range; bounds take the larger of it and far
    float m_afFinalColor[4];             // colour x intensity factor, alpha copied
    float m_fIntensityFactor;            // from the intensity curve when there is one
    CRV_st_Record* m_pstCurve;           // one reference; null when absent
    uint16_t m_uwSplitParameter;         // unsigned normalised, 0.6666667 at creation; stored only
    uint16_t m_uwResetShadowDistance;    // the shadow distance as loaded
    float m_fShadowBias;                 // 0.0002 at creation
    uint8_t m_aucSplits[4];              // update periods of the sun's four splits (1, 1, 2, 2)
    uint8_t m_ucShadowSlot;              // the frame's shadow map; 15: none
    uint8_t m_ucCubeMapsRequested;
    // The visuals that list this light while bit 11 is set, and at the same
    // index the value their lister gave with each.
    BAS_st_Array<void*> m_stVisuals;
    BAS_st_Array<void*> m_stPartners;
    BAS_st_Array<OBJ_cl_GameObject*> m_stObjects;   // linked objects
    uint32_t m_ulCubeMapKey;             // bigfile key of the cube-map set; -1 none
    uint32_t m_ulCubeMapParameter;       // -1 unless read
    LIG_st_LightExtra* m_pstExtra;
    OBJ_cl_GameObject* m_poLink;         // the attached game object, one reference
    uint32_t m_ulPackedColor;            // ARGB as loaded or last set
    uint16_t m_uwStoredIntensity;        // unsigned 16-bit float, restored by the reset
    uint16_t m_uwVersion8Word;           // 256 at creation; copied, not read by the renderer
    uint16_t m_uwDayKeyMask;             // bit i: day key i present
    uint8_t m_ucDayKeyCount;             // allocated keys, 16 or 0
    LIG_st_DayKey* m_pstDayKeys;
    // The object layer's own: a visual admits the light's group g (1 to 16)
    // with bit g - 1 of its light-group mask.
    uint8_t m_ucGroup;
    // What the classic per-draw set-up reads besides the above: its share of
    // per-pixel lighting and the vector its light loaders take, and the sun's
    // split flags.
    float m_fPixelShare;
    float m_afParams[4];
    uint8_t m_ucSplitFlags;              // 0x0F at creation
};

// Day time published by the latest evaluation of day keys: the fraction of
// the day (0 to 1) and the hour (0 to 24), which the material set-up reads.
extern float LIG_g_fDayFraction;
extern float LIG_g_fDayHour;

// ---- Life cycle ------------------------------------------------------------------------------
// A zeroed record with the creation values (kind 0: the caller sets it).
LIG_st_Light* LIG_fn_pstCreateLight();
// Unlinks, frees the day keys, releases the curve, the extra record and the
// attached object, frees the linked objects and the record. Not the matrix.
void LIG_fn_vDestroyLight(LIG_st_Light* pstLight);
// Gives the slot back, removes the light from every visual of its caster
// list and frees the caster list and its companion.
void LIG_fn_vUnlinkLight(LIG_st_Light* pstLight);
// Nothing when destination and source are the same record. pvOwner: the
// game object owning the destination, or null.
void LIG_fn_vCopyLight(LIG_st_Light* pstDestination, const LIG_st_Light* pstSource, OBJ_cl_GameObject* poOwner);
// Flags as a whole: clearing 0x0800 empties the caster lists (and clears
// 0x0200); only a directional light keeps 0x4000; the sun switched on sets
// the shadow mode byte 1 and, switched on together with 0x0800, the shadow
// distance 200.
void LIG_fn_vSetLightFlags(LIG_st_Light* pstLight, uint16_t uwFlags);
// Flags = (flags AND NOT mask) OR value, through LIG_fn_vSetLightFlags.
void LIG_fn_vSetLightFlagsMasked(LIG_st_Light* pstLight, uint16_t uwMask, uint16_t uwValue);
// Once a frame per light of a drawn world: derived coefficients, a slot when
// it has none, the intensity factor from the curve and the final colour.
void LIG_fn_vUpdateLight(LIG_st_Light* pstLight);
// The coefficients alone (steps 1 to 3 of the update).
void LIG_fn_vComputeLightCoefficients(LIG_st_Light* pstLight);
// The light's box of influence. pstDirection: the matrix's Y row.
void LIG_fn_vComputeLightBounds(const LIG_st_Light* pstLight, const MATH_st_Vector* pstDirection,
                                const MATH_st_Vector* pstPosition, GEO_st_Box* pstOut);
// The same from the light's own matrix (the origin and +Y without one).
void LIG_fn_vComputeLightBoundsOwn(const LIG_st_Light* pstLight, GEO_st_Box* pstOut);
// The position the renderer measures from: the fourth row of the light's
// matrix, the origin without one.
MATH_st_Vector LIG_fn_stLightPosition(const LIG_st_Light* pstLight);

// ---- Setters ---------------------------------------------------------------------------------
bool LIG_fn_bHighDynamicRange();
void LIG_fn_vSetPackedColor(LIG_st_Light* pstLight, uint32_t ulArgb);
void LIG_fn_vSetColor(LIG_st_Light* pstLight, float fRed, float fGreen, float fBlue, float fAlpha);
void LIG_fn_vSetColorRGB(LIG_st_Light* pstLight, float fRed, float fGreen, float fBlue);
void LIG_fn_vSetIntensity(LIG_st_Light* pstLight, float fIntensity);
void LIG_fn_vApplyIntensity(LIG_st_Light* pstLight);
void LIG_fn_vStoreResetIntensity(LIG_st_Light* pstLight, float fValue);
float LIG_fn_fGetStoredIntensity(const LIG_st_Light* pstLight);
void LIG_fn_vSetShadowSplitParameter(LIG_st_Light* pstLight, float fValue);
void LIG_fn_vSetSplitUpdatePeriods(LIG_st_Light* pstLight, const uint8_t aucPeriods[4]);
// Back to the loaded intensity, colour and shadow distance (a game object's reset).
void LIG_fn_vResetLight(LIG_st_Light* pstLight);
// One reference on the new object, the previous one released.
void LIG_fn_vSetLightObject(LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject);
void LIG_fn_vAddLinkedObject(LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject);
void LIG_fn_vRemoveLinkedObject(LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject);
void LIG_fn_vClearLinkedObjects(LIG_st_Light* pstLight);
bool LIG_fn_bIsLitObject(const LIG_st_Light* pstLight, const OBJ_cl_GameObject* poObject);
// The names the object module uses for the linked objects.
inline void LIG_fn_vAddLitObject(LIG_st_Light* l, OBJ_cl_GameObject* o) { LIG_fn_vAddLinkedObject(l, o); }
inline void LIG_fn_vForgetLitObject(LIG_st_Light* l, OBJ_cl_GameObject* o) { LIG_fn_vRemoveLinkedObject(l, o); }

// ---- Day keys ---------------------------------------------------------------------------------
// Resizes the key array (new entries zeroed; 0 frees it) and clears the mask
// bits at and above the count.
void LIG_fn_vReserveDayKeys(LIG_st_Light* pstLight, uint32_t ulCount);
void LIG_fn_vSetDayKey(LIG_st_Light* pstLight, uint32_t ulKey);
void LIG_fn_vClearDayKey(LIG_st_Light* pstLight, uint32_t ulKey);
void LIG_fn_vEvaluateDayKeys(LIG_st_Light* pstLight, float fDayFraction, float fFirstHour, float fLastHour);
void LIG_fn_vApplyDayKey(LIG_st_Light* pstLight, uint32_t ulKey);
void LIG_fn_vStoreDayKey(LIG_st_Light* pstLight, uint32_t ulKey);
LIG_st_DayKey* LIG_fn_pstDayKey(LIG_st_Light* pstLight, uint32_t ulKey);
// The highest set bit of a 16-bit mask searched from 15 down; -1 when none.
int32_t LIG_fn_lHighestMaskBit(uint16_t uwMask);

// ---- Relocation ---------------------------------------------------------------------------------
// Matrix, extra record (then its own step), day keys, the three lists and
// their entries, the curve (its own step) and the attached object.
void LIG_fn_vRelocateLight(LIG_st_Light* pstLight);

// ---- The light table (LIG_LightTable.cpp) ---------------------------------------------------
// When the light holds no slot: the id on top of the free stack, else a new
// one at the end with an identity light-space entry. A 65,536th slot is
// refused with a message: the light keeps 0xFFFF and is not drawn.
void LIG_fn_vRegisterLight(LIG_st_Light* pstLight);
// Pushes the id on the free stack, clears its entry and sets the id 0xFFFF.
void LIG_fn_vReleaseLightSlot(LIG_st_Light* pstLight);
inline void LIG_fn_vReleaseLight(LIG_st_Light* pstLight) { LIG_fn_vReleaseLightSlot(pstLight); }
// The light at the slot id (from the frame's snapshot on a thread drawing
// from it), or null.
LIG_st_Light* LIG_fn_pstGetRegisteredLight(uint16_t uwSlotId);
// Slots that hold a light now.
uint32_t LIG_fn_ulRegisteredLightCount();
// Slot ids in use or free (the table's count).
uint32_t LIG_fn_ulLightTableCount();
void LIG_fn_vInitLightTable();
// Frees the three arrays; every light is then unregistered.
void LIG_fn_vCloseLightTable();
inline void LIG_fn_vFreeLightTable() { LIG_fn_vCloseLightTable(); }
// The three counts to 0, memory kept.
void LIG_fn_vClearLightTable();
// The light-space entry of a slot (rows: X, direction, Z, position in view
// space), null past the table.
MATH_st_Matrix* LIG_fn_pstLightRecord(uint16_t uwSlotId);
// Per drawn view: each registered light's view-space data and distance fades.
void LIG_fn_vComputeViewSpaceLights(const MATH_st_Matrix* pstViewMatrix);
void LIG_fn_vUpdateLightFades(LIG_st_Light* pstLight);
float LIG_fn_fGetViewDistanceSquared(const LIG_st_Light* pstLight, float* pfOut);
// Reserve operations of the three arrays (light table to a multiple of 4,
// free ids to a multiple of 8, matrices as asked); 0 frees.
void LIG_fn_vReserveLightTable(uint32_t ulCapacity);
void LIG_fn_vReserveFreeIdList(uint32_t ulCapacity);
void GDRV_fn_vReserveArray64(BAS_st_Array<MATH_st_Matrix>* pstArray, uint32_t ulCapacity);
uint32_t LIG_fn_ulLightTableCapacity();
uint32_t LIG_fn_ulFreeIdCapacity();
uint32_t LIG_fn_ulFreeIdCount();
// Relocation step of the three arrays and the light pointers of the table and
// of the frame's active lights (the lights' own steps belong to their owners).
void LIG_fn_vRelocateLightTable();
inline void LIG_fn_vRelocateLightTables() { LIG_fn_vRelocateLightTable(); }

// ---- The renderer's active lights of the frame -----------------------------------
// At most 255 (a byte count). Setting copies the pointers, cut at 255.
constexpr uint32_t LIG_k_ActiveLightMax = 255;
void LIG_fn_vSetActiveLights(LIG_st_Light* const* ppstLights, uint32_t ulCount);
uint8_t LIG_fn_ucActiveLightCount();
LIG_st_Light* LIG_fn_pstActiveLight(uint8_t ucIndex);
// A light leaving the frame (destroyed) leaves the active list too.
void LIG_fn_vForgetActiveLight(const LIG_st_Light* pstLight);
