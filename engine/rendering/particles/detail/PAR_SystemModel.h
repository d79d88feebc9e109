#pragma once
// Particle-system models: the shared, reference-counted description of one
// particle system (emission, particle count and lifetimes, level-of-detail
// records, the parameter key tables and their compiled curves, material and
// mesh, up to sixteen child models), their stored form (bigfile type 4724)
// and the operations over a model tree.
#include <cstdint>

#include "engine/rendering/particles/detail/PAR_KeyTable.h"
#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct MAT_st_Material;
class GRO_cl_Mesh;
struct PAR_cl_ParticleSystemInstance;
struct MATH_st_Matrix;
struct MATH_st_Vector;

constexpr uint16_t PAR_k_SystemModelType = 4724;
constexpr uint32_t PAR_k_KeyTableCount = 16;
constexpr uint32_t PAR_k_ChildSlotCount = 16;
constexpr uint32_t PAR_k_LodCount = 4;
// Versions of the stored record this reader knows.
constexpr uint32_t PAR_k_LatestModelVersion = 28;

// The raw key tables, in the order the model holds them.
enum PAR_en_KeyTable : uint32_t {
    PAR_k_TableSizeMin = 0,
    PAR_k_TableSizeMax,
    PAR_k_TableColourMin,
    PAR_k_TableIntensityMin,
    PAR_k_TableColourMax,
    PAR_k_TableIntensityMax,
    PAR_k_TableAlphaMin,
    PAR_k_TableAlphaMax,
    PAR_k_TableAxis,
    PAR_k_TableVelocityMin,
    PAR_k_TableVelocityMax,
    PAR_k_TableAccelerationMin,
    PAR_k_TableAccelerationMax,
    PAR_k_TableRotationMin,
    PAR_k_TableRotationMax,
    PAR_k_TableFurtherVector,
};

// The compiled curves, by the role the particle advance gives them.
enum PAR_en_Curve : uint32_t {
    PAR_k_CurveColourMin = 0,
    PAR_k_CurveColourMax,
    PAR_k_CurveSizeMin,
    PAR_k_CurveSizeMax,
    PAR_k_CurveIntensityMin,
    PAR_k_CurveIntensityMax,
    PAR_k_CurveAlphaMin,
    PAR_k_CurveAlphaMax,
    PAR_k_CurveVelocityMin,
    PAR_k_CurveVelocityMax,
    PAR_k_CurveAccelerationMin,
    PAR_k_CurveAccelerationMax,
    PAR_k_CurveAxis,
    PAR_k_CurveFurtherVector,
    PAR_k_CurveSpinMin,
    PAR_k_CurveSpinMax,
};

// Model flags (m_ulFlags).
constexpr uint32_t PAR_k_FlagEmitsNothing = 1u << 0;
constexpr uint32_t PAR_k_FlagSteadyRate = 1u << 3;
constexpr uint32_t PAR_k_FlagRespawnInPlace = 1u << 4;
constexpr uint32_t PAR_k_FlagReplaceOldest = 1u << 5;
constexpr uint32_t PAR_k_FlagDetached = 1u << 8;
constexpr uint32_t PAR_k_FlagBlendPerAxis = 1u << 9;
constexpr uint32_t PAR_k_FlagDynamic = 1u << 14;
constexpr uint32_t PAR_k_FlagSizeFromSpeed = 1u << 15;
constexpr uint32_t PAR_k_FlagLocalAcceleration = 1u << 16;
constexpr uint32_t PAR_k_FlagCarriesNormal = 1u << 17;
constexpr uint32_t PAR_k_FlagOffsetNotRotated = 1u << 18;
constexpr uint32_t PAR_k_FlagCarriesAngle = 1u << 21;
constexpr uint32_t PAR_k_FlagCollisions = 1u << 22;
constexpr uint32_t PAR_k_FlagStickAtLast = 1u << 23;
constexpr uint32_t PAR_k_FlagChildByDistance = 1u << 24;
constexpr uint32_t PAR_k_FlagHiddenNotDrawn = 1u << 25;
constexpr uint32_t PAR_k_FlagHiddenNotUpdated = 1u << 26;
constexpr uint32_t PAR_k_FlagHiddenKilled = 1u << 27;
constexpr uint32_t PAR_k_FlagFrameBlend = 1u << 28;
constexpr uint32_t PAR_k_FlagAnimated = 1u << 29;
constexpr uint32_t PAR_k_FlagAnimatedByTime = 1u << 30;
constexpr uint32_t PAR_k_FlagRandomStartFrame = 1u << 31;
// Extra flags (m_ulExtraFlags).
constexpr uint32_t PAR_k_ExtraV9Params = 1u << 1;
constexpr uint32_t PAR_k_ExtraLooping = 1u << 3;
constexpr uint32_t PAR_k_ExtraNotInRenderTexture = 1u << 4;
constexpr uint32_t PAR_k_ExtraLargerInSecondary = 1u << 5;
constexpr uint32_t PAR_k_ExtraScriptLight = 1u << 6;
constexpr uint32_t PAR_k_ExtraPostPass = 1u << 7;
constexpr uint32_t PAR_k_ExtraForceFields = 1u << 9;
constexpr uint32_t PAR_k_ExtraEndlessPeriod = 1u << 10;
constexpr uint32_t PAR_k_ExtraStuckFacesSurface = 1u << 11;
constexpr uint32_t PAR_k_ExtraMirrorLeft = 1u << 12;
constexpr uint32_t PAR_k_ExtraSidewaysSpin = 1u << 13;
constexpr uint32_t PAR_k_ExtraEdgeFade = 1u << 19;
constexpr uint32_t PAR_k_ExtraStuckStopsSpin = 1u << 20;
constexpr uint32_t PAR_k_ExtraSubdivide = 1u << 21;
constexpr uint32_t PAR_k_ExtraOrderedPool = 1u << 25;
// Child entry flags.
constexpr uint32_t PAR_k_ChildSizeFromParent = 1u << 0;
constexpr uint32_t PAR_k_ChildAlphaFromParent = 1u << 1;
constexpr uint32_t PAR_k_ChildAtThreshold = 1u << 2;
constexpr uint32_t PAR_k_ChildOffsetByEmitter = 1u << 3;
constexpr uint32_t PAR_k_ChildDisabled = 1u << 4;
constexpr uint32_t PAR_k_ChildAtFirstBounce = 1u << 5;
constexpr uint32_t PAR_k_ChildSpeedFromParent = 1u << 6;

// Minimum and maximum of three Euler angles in degrees: (min, max) per angle.
struct PAR_st_OrientRange {
    float af[6];
};

// One level of detail: enable bit 0, collisions-allowed bit 1; the distance
// is compared squared with the instance's squared distance.
struct PAR_st_LodRecord {
    uint32_t m_ulFlags;
    float m_fDistance;
    float m_fCountScale;
    float m_fSizeScale;
    float m_fSpeedScale;
    float m_fAlphaScale;
    float m_fColourScale;
    float m_fLifeScale;
};
static_assert(sizeof(PAR_st_LodRecord) == 32);

struct PAR_st_SystemModel;

struct PAR_st_ChildEntry {
    uint32_t m_ulFlags;
    float m_fThreshold;
    float m_fSpeedScale;
    PAR_st_SystemModel* m_pstModel;   // counted reference, or null
    PAR_st_KeyTable m_stRateA;        // emission rate over the parent particle's life
    PAR_st_KeyTable m_stRateB;
};

struct PAR_st_SystemModel {
    uint16_t m_uwRefCount;
    uint8_t m_ucRenderState;          // 0 unknown, 1 the tree has a material, 2 none has
    uint8_t m_bPrepared;              // the raw key tables were dropped after the first reset
    PAR_st_PackedSlot m_astCurves[PAR_k_PackedSlotCount];
    PAR_st_OrientRange** m_pstOrientRanges;
    int32_t m_lOrientRangeCount;
    uint8_t* m_pvCurveBlock;          // the compiled curves' keys
    uint32_t m_ulCurveBlockSize;
    uint32_t m_ulCurveBlockUsed;
    PAR_st_LodRecord m_astLod[PAR_k_LodCount];
    PAR_st_KeyTable m_astKeyTables[PAR_k_KeyTableCount];
    float m_afQuadPivot[2];
    MAT_st_Material* m_pstMaterial;
    GRO_cl_Mesh* m_pstMesh;
    float m_aafVectors[8][4];         // V4 emitter offset, V5 / V6 shape extents, V7 emission axis
    float m_afParamsV10[6];
    float m_afParamsV9[2];
    float m_afForceParams[2];         // force sensitivity, force-velocity damping
    float m_aulParamsV3[6];           // pivot x / y minimum, pivot x / y maximum, start angle range (degrees)
    float m_fRadiusMin;
    float m_fRadiusMax;
    uint32_t m_ulShapeKind;
    float m_stDrawPoint[3];
    float m_stDrawVector[4];
    float m_fDrawDistanceA;
    float m_fDrawDistanceB;
    uint32_t m_ulOrientKind;
    float m_afCollisionResponse[4];   // tangential keep, bounce, probability, scatter
    uint32_t m_ulMaxBounces;
    float m_fCollisionScale;
    uint8_t m_aucAnimParams[3];       // atlas columns, rows, frame count
    float m_fRangeV19A;               // texture animation period range
    float m_fRangeV19B;
    int32_t m_lParticleCount;
    int32_t m_lStoredParticleCount;
    float m_fLifeMin;
    float m_fLifeMax;
    float m_fDrag;
    float m_fStartDelayMin;
    float m_fStartDelayMax;
    uint32_t m_ulRate;
    uint32_t m_ulBurstMax;
    uint32_t m_ulFlags;
    uint32_t m_ulExtraFlags;
    float m_fBoundRadius;
    float m_fCullDistanceSq;
    float m_afChildDistance[PAR_k_ChildSlotCount];
    uint32_t m_ulViewMask;
    uint8_t m_bChildrenCounted;
    uint32_t m_ulChildCount;
    uint32_t m_ulParamV27;
    uint32_t m_ulKey;
    PAR_st_ChildEntry m_astChildren[PAR_k_ChildSlotCount];
};

// Emission vector indexes.
constexpr uint32_t PAR_k_VectorEmitterOffset = 4;
constexpr uint32_t PAR_k_VectorShapeMin = 5;
constexpr uint32_t PAR_k_VectorShapeMax = 6;
constexpr uint32_t PAR_k_VectorEmitAxis = 7;

// ---- Life cycle -----------------------------------------------------------------------
// The constructor's defaults, on fresh memory (it frees nothing): every raw
// table two constant keys, child entries empty with zero rate tables.
void PAR_fn_vInitSystemModel(PAR_st_SystemModel* model);
// A counted model holding the defaults, reference count 0; the quad
// builders are installed on the way.
PAR_st_SystemModel* PAR_fn_pstNewSystemModel();
// Adds one reference (null does nothing).
void PAR_fn_vAddRef(PAR_st_SystemModel* model);
// Drops one reference; at 0 releases the children first, then the model
// leaves the dust lists, its contents are freed, the loader forgets its
// address and the record is freed.
void PAR_fn_vReleaseSystemModel(PAR_st_SystemModel* model);
// Frees the raw tables, releases material, mesh and child models (clearing
// the entries), the orientation ranges and the compiled curves.
void PAR_fn_vFreeSystemModelData(PAR_st_SystemModel* model);
void PAR_fn_vClearCompiledCurves(PAR_st_SystemModel* model);
void PAR_fn_vAddOrientRange(PAR_st_SystemModel* model, const PAR_st_OrientRange* range);

// ---- Loading -------------------------------------------------------------------------
// The loader of type 4724: the model, or null (with a message for bad data).
void* PAR_fn_lLoadSystemModel(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads the stored fields; the reference keys are taken from keys in order.
// False, with a message, when the record is cut short or malformed: what the
// read requested is then released with the model.
bool PAR_fn_bReadSystemModel(PAR_st_SystemModel* model, ByteReader& data, ByteReader& keys);
// The derived fields after a read (orientation kind, compiled curves, the
// single steady particle).
void PAR_fn_vFinishSystemModel(PAR_st_SystemModel* model);
// Drops, with a message, each child entry whose tree holds the model itself:
// every walk over such a tree would never end.
void PAR_fn_vDropCyclicChildren(PAR_st_SystemModel* model);

// ---- Tree -----------------------------------------------------------------------------
// Sets a child entry's model: a reference on the new one, the old released.
// A child whose tree holds the model is refused (reported), as is an entry
// past 16.
void PAR_fn_vSetChildModel(PAR_st_SystemModel* model, uint32_t slot, PAR_st_SystemModel* child);
// 1 + the last entry with a child model (0 for none), once per model.
int32_t PAR_fn_lCountChildEntries(PAR_st_SystemModel* model);
bool PAR_fn_bSystemModelContains(const PAR_st_SystemModel* model, const PAR_st_SystemModel* other);
// 1 when the model or a descendant has a material, else 2; cached on every
// model asked.
uint8_t PAR_fn_ucHasMaterial(PAR_st_SystemModel* model);
// Frees the raw tables once: the model's sixteen and, per child entry, the
// entry's two when it holds no child, or the child's tree.
void PAR_fn_vFreeKeyTablesOnce(PAR_st_SystemModel* model);
// The time a particle of the model (or of child entry child) takes to fall
// from start to height.
float PAR_fn_fMeasureParticleTime(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model,
                                  const MATH_st_Matrix* matrix, const MATH_st_Vector* start, float height);
float PAR_fn_fMeasureChildParticleTime(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model,
                                       uint32_t child, const MATH_st_Matrix* matrix, const MATH_st_Vector* start,
                                       float height);

// ---- Compiled curves ------------------------------------------------------------------
uint32_t PAR_fn_ulPackedSize(const PAR_st_SystemModel* model);
// Sizes the curve block exactly and converts the sixteen tables into curves.
void PAR_fn_vPackKeyTables(PAR_st_SystemModel* model, PAR_st_PackedSlot* curves);
void PAR_fn_vReserveBuffer(PAR_st_SystemModel* model, uint32_t size);
// The next free byte, the used size advanced; null (nothing taken) when the
// block cannot hold it.
void* PAR_fn_pvTakeBuffer(PAR_st_SystemModel* model, uint32_t size);

// ---- Relocation -----------------------------------------------------------------------
void PAR_fn_vRelocateSystemModel(PAR_st_SystemModel* model);
void PAR_fn_vRelocateChildSlot(PAR_st_ChildEntry* slot);
