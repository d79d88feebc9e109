#pragma once
// Visuals of game objects: the model they show (a shared source model and
// the drawn one, possibly a private copy), where they stand, their box, their
// instance record, light list, extra record and colour streams, the flags
// whose changes make and free those parts, sizes and node queries.
#include <cstdint>

#include "engine/rendering/graphics/detail/GFX_EffectSet.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"

struct OBJ_cl_GameObject;
struct GRO_st_StaticGroup;
struct GDRV_st_BufferHandle;
struct MAT_cl_Texture;

// ---- Visual -------------------------------------------------------------------
// Flag bits of the visual (m_ulFlags).
constexpr uint32_t GFX_k_VisualRelativeElements = 0x4;        // element matrices relative to the world translation
constexpr uint32_t GFX_k_VisualColorStreams = 0x8;            // colour streams present
constexpr uint32_t GFX_k_VisualInstance = 0x10;               // instance record present
constexpr uint32_t GFX_k_VisualHidden = 0x100;               // fading out (clear: fading in)
constexpr uint32_t GFX_k_VisualScreenPlacement = 0x400;       // forces fade b to 255
constexpr uint32_t GFX_k_VisualLinkedToLights = 0x800;        // in the object lists of the lights that keep them
constexpr uint32_t GFX_k_VisualKeepsDrawFactor = 0x2000;
constexpr uint32_t GFX_k_VisualLitByLights = 0x4000;          // owns a light list
constexpr uint32_t GFX_k_VisualExtra = 0x10000;               // extra record present
constexpr uint32_t GFX_k_VisualPositionOnly = 0x00100000;     // transform is a position vector
constexpr uint32_t GFX_k_VisualModelChanged = 0x00400000;     // cleared with bit 3 when the source model changes
constexpr uint32_t GFX_k_VisualBoxFrozen = 0x00800000;
constexpr uint32_t GFX_k_VisualSmallWeight = 0x01000000;      // small-weight distance class
constexpr uint32_t GFX_k_VisualKeepsGroupByte = 0x04000000;
// State bits (m_uwState).
constexpr uint16_t GFX_k_VisualStateRefreshed = 0x0001;       // cleared by a refresh
constexpr uint16_t GFX_k_VisualStateElementParams = 0x0002;
constexpr uint16_t GFX_k_VisualStateAttachedToLight = 0x0020;
constexpr uint16_t GFX_k_VisualStateOwnsInstance = 0x0010;
constexpr uint16_t GFX_k_VisualStatePrivateModel = 0x0100;
constexpr uint32_t GFX_k_VisualLightMax = 255;
constexpr uint8_t GFX_k_VisualLightListStep = 8;

// A model as the visual reads it: its element count and its local box.
#include "engine/rendering/models/GRO.h"

#include "engine/rendering/graphics/detail/GFX_VisualInstance.h"

struct GFX_st_VisualLight {
    float fSquaredDistance;
    LIG_st_Light* pstLight;
};

// The scene renderer's per-visual extra record, in its least form: what the
// visual reads into it from the object record and copies.
struct GFX_st_VisualExtra {
    float m_afFirst[3];
    uint8_t m_ucByte0;
    uint8_t m_ucByte1;
    float m_afSecond[4];
    uint32_t m_aulWords[3];
    MAT_cl_Texture* m_pvTexture;    // counted; bound on sampler 5   // MAT_cl_Texture, counted; null when none
};
// Defaults (0.02, 3.0, 1.0, two zero bytes, 0, 0, 1, 0, no texture).
GFX_st_VisualExtra* GFX_fn_pstCreateVisualExtra();
// Releases its texture and frees it.
void GFX_fn_vDeleteVisualExtra(GFX_st_VisualExtra* pstExtra);
void GFX_fn_vRelocateVisualExtra(GFX_st_VisualExtra* pstExtra);

struct GFX_st_Visual {
    uint32_t m_ulFlags;
    GRO_st_Model* m_pstModel;       // drawn (counted); a private copy of the source model with state bit 8
    void* m_pvTransform;            // the owner's matrix, or with flag 0x00100000 its bare position
    void* m_pvBoundingVolume;       // the owner's world box {min, max}
    GFX_st_VisualInstance* m_pstInstance;   // present while flag bit 4 is set
    uint8_t m_ucFadeA;
    uint8_t m_ucFadeB;              // the fade the world's activation sets (255 opaque, 0 faded out)
    uint16_t m_uwFadeProduct;       // fade a x fade b
    uint16_t m_uwLightMask;         // bit g-1: lights of group g may touch the visual
    uint8_t m_ucGroupByte;
    uint8_t m_ucLightCount;
    GFX_st_VisualLight* m_pstLights;        // present while flag bit 14 is set; sorted by kind, then distance
    float m_fNearestLightDistance;
    LIG_st_Light* m_pstNearestLight;        // nearest volume light
    uint16_t m_uwCurrentWord;
    uint16_t m_uwFileWord;
    uint16_t m_uwState;
    uint8_t m_ucScreenSize;
    uint8_t m_ucLod;                // level of detail chosen
    uint32_t m_ulViewMask;          // bit v: visible in view v (the renderer's); bit 31: processed in full
    uint32_t m_ulLightKindCounts;   // kind 2 in bits 2-4, kind 1 in bits 5-7, kind 3 in bits 8-9
    OBJ_cl_GameObject* m_poLastObject;   // the object the view selection was last made for
    uint32_t m_ulMatrixPresence;    // bit 3 element matrices, bit 4 bone matrices
    uint32_t m_ulBlockAge;          // the quadtree block age the view selection last read
    float m_fDrawFactor;
    float m_fLodMetric;             // squared camera distance (to the box) of the last size or LOD choice
    // Also the cull flags: bits 0-5 inside plane i, 9-11 the rejecting plane
    // (6 none), 13 outside (the renderer's frustum test); the quadtree's view
    // flags GFX_k_ViewInside and GFX_k_ViewTested.
    uint16_t m_uwDrawWord;
    uint8_t m_ucUnused0;
    uint8_t m_ucFileByte;
    float m_fFloat0;
    GFX_st_VisualExtra* m_pstExtra;         // the renderer's extra record, while flag bit 16 is set
    GDRV_st_BufferHandle** m_ppstColorStreams;   // one per model element, while flag bit 3 is set
    uint8_t m_ucColorStreamCount;   // entries of that array (the file's count until the model is known)
    uint32_t m_ulWordMinus1;
    uint32_t m_aulWords[2];
    uint32_t m_ulFileFlags;
    uint8_t m_ucClearedByte;
    uint8_t m_ucFileByte2;
    uint8_t m_ucUnused1;
    uint8_t m_ucLightCapacity;
    float m_fLodBlend;
    GRO_st_Model* m_pstSourceModel;
    GRO_st_StaticGroup* m_pstStaticGroup;   // the static group it is drawn with; null when none
    uint32_t m_ulLightSignature;    // XOR of the listed lights' pointers (low 32 bits)
    int32_t m_lImpactChain;
    MAT_cl_Texture* m_pvTexture;    // counted; bound on sampler 5
    uint32_t m_ulSettingsWord;
    float m_fFirstSetting;
    float m_fSecondSetting;
    GFX_st_Visual* m_pstOwner;
    // 255 when the renderer last found the visual visible, lowered by one a
    // frame (not below 0): how recently it was seen.
    uint8_t m_ucSeenCountdown;
    // How far the box lies beyond the plane that rejected it (the renderer's
    // frustum test, beside the cull flags in m_uwDrawWord); in the record's
    // tail padding.
    float m_fOutsideDistance;
    // What the view passes keep per visual.
    int32_t m_lQueryIndex;          // occlusion query in flight; -1 when none
    int32_t m_lLastQueryResult;     // pixels the last answered query counted; -1 before any
    uint32_t m_ulOcclusionWord;     // bit s: hidden in view slot s (bit 31: a query is pending)
    uint8_t m_ucVisible;
    // Bits 0-1 outline class, 2-3 occlusion opt-out, 4-5 stencil mark, bit 7.
    uint8_t m_ucRenderByte;
    uint8_t m_ucSortPriority;
    uint8_t m_ucHide;
    // Bits 12-15 the sun splits the visual falls in, bit 9 drawn through its
    // static group.
    uint16_t m_uwShadowWord;
    // Bit 9 shadow-caster mark, bit 10 rigid, bit 11.
    uint16_t m_uwDrawFlags;
    float m_fBiasFactor;            // depth-bias factor (1.0 at creation)
    uint32_t m_aulStateWords[4];
    // The game object the view gather last met the visual with: the owner the
    // occlusion slot lists record for its queries. Null until gathered.
    OBJ_cl_GameObject* m_poGameObject;
};

GFX_st_Visual* GFX_fn_pstCreateVisual();
void GFX_fn_vDestroyVisual(GFX_st_Visual* pstVisual);
// The initial values of every field, then no lights and flags 0; also for a
// visual embedded in another record.
void GFX_fn_vInitVisual(GFX_st_Visual* pstVisual);
// Frees what the visual holds (instance, light list, model references).
void GFX_fn_vClearVisual(GFX_st_Visual* pstVisual);
// Sets the source and the drawn model (each counted); a new source model
// clears flag bits 3 and 22 and refreshes the visual; an instance record
// whose element count no longer fits the model is made again empty.
void GFX_fn_vSetVisualModel(GFX_st_Visual* pstVisual, GRO_st_Model* pstModel);
// Gives the visual its own copy of the drawn model (state bit 8); the shared
// model stays its source model. Nothing without a model or when already private.
void GFX_fn_vMakeVisualModelPrivate(GFX_st_Visual* pstVisual);
// After a model change or an object reset: words, fades, flags 15, 16 and
// 25 from the file flags, the instance record from the model.
void GFX_fn_vRefreshVisual(GFX_st_Visual* pstVisual);
// A stream for one element: accepted only when it holds one u32 per vertex
// of the element's row-0 mesh; the new stream gains a reference, the old one
// is released; flag bit 3 and file flag bit 3 set. False when refused.
bool GFX_fn_bSetVisualColorStream(GFX_st_Visual* pstVisual, uint8_t ucElement, GDRV_st_BufferHandle* pstStream);
// Releases one element's stream and clears its entry.
void GFX_fn_vReleaseVisualColorStream(GFX_st_Visual* pstVisual, uint8_t ucElement);
// Releases one element's stream; the last one gone releases them all.
void GFX_fn_vDropVisualColorStream(GFX_st_Visual* pstVisual, uint8_t ucElement);
// Colour streams: released from the last to the first, the array freed and
// flag bit 3 and file flag bit 3 cleared.
void GFX_fn_vReleaseVisualColorStreams(GFX_st_Visual* pstVisual);
// Visuals made by GFX_fn_pstCreateVisual and not yet destroyed.
uint32_t GFX_fn_ulVisualCount();
// Applies the side effects of the changed bits, then stores the flags.
void GFX_fn_vSetVisualFlags(GFX_st_Visual* pstVisual, uint32_t ulFlags);
void GFX_fn_vDeleteVisualInstance(GFX_st_Visual* pstVisual);
// Installs a record the visual does not own (null: none).
void GFX_fn_vSetVisualInstance(GFX_st_Visual* pstVisual, GFX_st_VisualInstance* pstInstance);
// Light-list operations (GFX_LightList.h) and their query.
void GFX_fn_vAddVisualLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject);
void GFX_fn_vRemoveVisualLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight, uint32_t ulUnlink);
void GFX_fn_vClearVisualLights(GFX_st_Visual* pstVisual);
bool GFX_fn_bVisualHasLight(const GFX_st_Visual* pstVisual, const LIG_st_Light* pstLight);
// The visual's position: the bare position with flag bit 20, else the
// matrix's fourth row; the origin without a placement.
MATH_st_Vector GFX_fn_stVisualPosition(const GFX_st_Visual* pstVisual);
// The model's box placed by the visual's transform; false without a model.
bool GFX_fn_bGetVisualModelBox(const GFX_st_Visual* pstVisual, GEO_st_Box* pstOut);
// Fade b: 255 from 1 up, 0 from 0 down, else value x 255 rounded; the
// product follows.
void GFX_fn_vSetVisualFade(GFX_st_Visual* pstVisual, float fValue);
// Fade b as a value from 0 to 1.
inline float GFX_fn_fGetVisualFade(const GFX_st_Visual* v) { return float(v->m_ucFadeB) / 255.0f; }
// Bone matrices: n > 0 makes the instance record present with n bone
// matrices (identity without a skeleton); 0 drops them, and the record when
// nothing else remains in it.
void GFX_fn_vSetVisualMatrixCount(GFX_st_Visual* pstVisual, uint8_t ucCount);
void GFX_fn_vSetVisualElementMatrixCount(GFX_st_Visual* pstVisual, uint8_t ucCount);
uint8_t GFX_fn_ucVisualBoneCount(const GFX_st_Visual* pstVisual);
// Chooses the level of detail from the camera position: the distance from
// the camera to the box's centre (the position without a box) times the
// scale, through the model's LOD table (the blend stored too). Nothing
// changes without a model or with at most one LOD row; flag bit 10 gives
// row 0. Returns the row kept.
uint8_t GFX_fn_ucSelectVisualLod(GFX_st_Visual* pstVisual, const MATH_st_Vector* pstCamera, float fScale);
// Squared distance from the camera to the nearest point of the box (0
// inside) and the projected size: 255 at or below 1e-6, else
// 128 x sqrt(diagonal^2 / distance) rounded, at most 255.
void GFX_fn_vComputeVisualScreenSize(GFX_st_Visual* pstVisual, const MATH_st_Vector* pstCamera);
void GFX_fn_vUpdateVisualScreenSize(GFX_st_Visual* pstVisual);
void GFX_fn_vRelocateVisual(GFX_st_Visual* pstVisual);
// A field naming a visual: translated, then followed into the visual's own
// step when it names a heap record (a visual reached twice is done once).
void GFX_fn_vRelocateVisualRef(GFX_st_Visual** ppstVisual);

// Node n of the model's skeleton in space 0 (world: times the world matrix),
// 1 (model) or 2 (relative to its parent): the bone matrix when the instance
// record has one for n (orthonormalised when no axis row is null), else the
// bind matrix (space 2: the local rotation and position). Axis code 0x123
// gives the rows as they are; another code remaps them (bits 8-9, 4-5, 0-1
// the source row 1 to 3 of output rows 0, 1, 2; bits 10, 6, 2 negate). A node
// the skeleton lacks (any node of a null visual) gives the world matrix's
// rows (space 0) or the identity.
constexpr uint8_t GFX_k_SpaceWorld = 0;
constexpr uint8_t GFX_k_SpaceModel = 1;
constexpr uint8_t GFX_k_SpaceParent = 2;
constexpr uint16_t GFX_k_AxisCodeAsIs = 0x123;
void GFX_fn_vGetNodeTransform(const GFX_st_Visual* pstVisual, uint8_t ucNode, const MATH_st_Matrix* pstWorld,
                              uint16_t uwAxisCode, uint8_t ucSpace, MATH_st_Vector* pstAxis0, MATH_st_Vector* pstAxis1,
                              MATH_st_Vector* pstAxis2, MATH_st_Vector* pstPosition);
// The same, answering true (the rows are the node's pose): the physics side's
// entry for mesh shapes on bones, whose default answers false.
bool GFX_fn_bGetNodeTransform(const GFX_st_Visual* pstVisual, uint8_t ucNode, const MATH_st_Matrix* pstWorld,
                              uint16_t uwAxisCode, uint8_t ucSpace, MATH_st_Vector* pstAxis0, MATH_st_Vector* pstAxis1,
                              MATH_st_Vector* pstAxis2, MATH_st_Vector* pstPosition);
void GFX_fn_vGetNodePosition(const GFX_st_Visual* pstVisual, uint8_t ucNode, const MATH_st_Matrix* pstWorld,
                             uint8_t ucSpace, MATH_st_Vector* pstPosition);
// World box: without a model or elements a cube of side 1 centred on the
// visual's position; else the row-0 meshes' boxes placed by the visual (an
// element whose fade product is 0 left out).
void GFX_fn_vGetVisualWorldBox(const GFX_st_Visual* pstVisual, GEO_st_Box* pstOut);
// The row-0 meshes' boxes merged, in model space; empty without meshes.
void GFX_fn_vGetModelLocalBox(GEO_st_Box* pstOut, const GFX_st_Visual* pstVisual);
// One element's mesh box placed by the visual, and its centre when asked;
// false without a mesh for that element.
bool GFX_fn_bGetElementBox(const GFX_st_Visual* pstVisual, uint8_t ucElement, MATH_st_Vector* pstMin,
                           MATH_st_Vector* pstMax, MATH_st_Vector* pstCentre);
// The element's matrix for drawing against the reference matrix (flag bits 2
// and 20 choose the form).
void GFX_fn_vGetElementMatrix(const GFX_st_Visual* pstVisual, uint8_t ucElement, const MATH_st_Matrix* pstReference,
                              MATH_st_Matrix* pstOut);
// Node count of the model's skeleton, 0 without one.
uint8_t GFX_fn_ucVisualNodeCount(const GFX_st_Visual* pstVisual);
// The posed matrix of a node of the visual (in the object's space), from its
// instance record's node matrices; false, nothing written, without a record
// (flag bit 4) or for a node past its node matrices.
bool GFX_fn_bGetObjectNodeMatrix(const GFX_st_Visual* pstVisual, uint8_t ucNode, MATH_st_Matrix* pstOut);
// Empties the instance record's entry list (its storage kept); nothing
// without a record.
void GFX_fn_vResetVisualInstanceEntries(GFX_st_Visual* pstVisual);

// Gives the material of one slot of one element its own run-time copy: the
// model is made private, row 0's material M of that slot is copied and every
// further LOD row's same slot that held M takes the copy. Nothing for an
// element past the model's, or a slot already holding a run-time copy. A
// slot row 0 lacks or leaves empty only makes the model private.
void GFX_fn_vMakeVisualMaterialUnique(GFX_st_Visual* pstVisual, uint8_t ucElement, uint8_t ucSlot);
// Per-element shader parameters: two float4 values per material slot of each
// row-0 element, made zeroed on first use (state bit 1); a goes into the
// component of the slot's first value and b into the same component of its
// second. Nothing is stored for an element, slot or component (0 to 3) the
// visual's model or the arrays do not have.
void GFX_fn_vSetVisualElementParam(GFX_st_Visual* pstVisual, uint8_t ucElement, uint8_t ucSlot, uint8_t ucComponent,
                                   float fA, float fB);
// The two float4 values of one slot; null when absent.
const float (*GFX_fn_pfVisualElementParams(const GFX_st_Visual* pstVisual, uint8_t ucElement, uint8_t ucSlot))[4];
void GFX_fn_vFreeVisualElementParams(GFX_st_Visual* pstVisual);

// The shared model shown where an object's model is missing: a one-element
// text model made on first use and held once by the visual layer.
GRO_st_Model* GFX_fn_pstPlaceholderModel();
// Translates the held placeholder and runs the model's relocation step.
void GFX_fn_vRelocatePlaceholderModel();
// Drops the visual layer's reference (at shutdown).
void GFX_fn_vReleasePlaceholderModel();

// Small setters and getters.
// Stores a different factor and dissolves the visual's static group.
void GFX_fn_vSetVisualDrawFactor(GFX_st_Visual* pstVisual, float fFactor);
// Dissolves the static group the visual is drawn with, when it has one
// (through GFX_g_stServices); a flag change other than bit 8, another light
// mask, a private model and clearing the visual do it too.
void GFX_fn_vDissolveVisualGroup(GFX_st_Visual* pstVisual);
void GFX_fn_vSetVisualCameraDistance(GFX_st_Visual* pstVisual, float fSquaredDistance);
void GFX_fn_vSetVisualScreenSize(GFX_st_Visual* pstVisual, uint8_t ucSize);
void GFX_fn_vSetVisualSecondSetting(GFX_st_Visual* pstVisual, float fValue);
// The draw word's 3-bit field in bits 9-11 (the value's low three bits).
void GFX_fn_vSetVisualDrawField(GFX_st_Visual* pstVisual, uint8_t ucValue);
// The draw word's bits 0-5: the mask's bits (limited to 0-5) are cleared,
// then the value's bits within the mask are set.
void GFX_fn_vSetVisualDrawBits(GFX_st_Visual* pstVisual, uint16_t uwMask, uint16_t uwValue);
// Clears the draw word's bits 0-5 and 13-15.
void GFX_fn_vClearVisualDrawBits(GFX_st_Visual* pstVisual);
void GFX_fn_vSetVisualStateBits(GFX_st_Visual* pstVisual, uint16_t uwSet, uint16_t uwClear);
void GFX_fn_vSetVisualOwner(GFX_st_Visual* pstVisual, GFX_st_Visual* pstOwner);
// Installs the extra record (flag bit 16 follows whether it is null); one
// already present is released first.
void GFX_fn_vSetVisualExtra(GFX_st_Visual* pstVisual, GFX_st_VisualExtra* pstExtra);
void GFX_fn_vSetVisualNearestLight(GFX_st_Visual* pstVisual, LIG_st_Light* pstLight, float fSquaredDistance);
// The draw word, the second word after the -1 word, the cleared byte and the
// screen size, from one visual to another; with them the occlusion state
// (query in flight, last result, slot results, visible byte) and the seen
// countdown, so that what a frame's drawing found on a copy is what the next
// frame starts from.
void GFX_fn_vCopyVisualDrawSettings(GFX_st_Visual* pstDestination, const GFX_st_Visual* pstSource);
// Returns the cleared byte and clears it.
uint8_t GFX_fn_ucTakeVisualClearedByte(GFX_st_Visual* pstVisual);
// One bone matrix per skeleton node; nothing without a skeleton.
void GFX_fn_vGiveVisualSkeletonBones(GFX_st_Visual* pstVisual);
// Clears the arrays of the instance record, when there is one.
void GFX_fn_vClearVisualInstanceArrays(GFX_st_Visual* pstVisual);

// The visual's impact marks, through the service table (the effects own the
// marks; nothing when no manager exists): its whole chain, its impacts of a
// kind, its first impact with a key, or its first impact with a key and
// kind. A visual without a chain (-1) touches nothing.
void GFX_fn_vRemoveVisualImpacts(GFX_st_Visual* pstVisual);
void GFX_fn_vRemoveVisualImpactsOfKind(GFX_st_Visual* pstVisual, uint8_t ucKind);
void GFX_fn_vRemoveVisualImpactByKey(GFX_st_Visual* pstVisual, uint32_t ulKey);
void GFX_fn_vRemoveVisualImpactByKeyAndKind(GFX_st_Visual* pstVisual, uint32_t ulKey, uint8_t ucKind);

