#pragma once
// One emitter of an effect set: an effect particle emitter, a light, a
// motion-history record or a ribbon trail, placed by an offset matrix
// relative to the matrix the set is bound to.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/math/MATH.h"

struct GFX_st_EffectSet;

constexpr uint32_t GFX_k_FxKindNone = 0;
constexpr uint32_t GFX_k_FxKindParticles = 1;
constexpr uint32_t GFX_k_FxKindLight = 2;
constexpr uint32_t GFX_k_FxKindMotion = 3;
constexpr uint32_t GFX_k_FxKindTrail = 4;

// Component flags.
constexpr uint32_t GFX_k_FxCompWorld = 0x001;            // the parent is a full matrix
constexpr uint32_t GFX_k_FxCompRunning = 0x002;
constexpr uint32_t GFX_k_FxCompAlwaysVisible = 0x004;
// Stored with the component: it turns itself on at its first update; bit 5
// records that this was done. The set also ends the one-shot emitters of
// components so flagged at once (GFX_fn_vStopFlaggedEffects).
constexpr uint32_t GFX_k_FxCompStartAutomatically = 0x008;
constexpr uint32_t GFX_k_FxCompOffsetAsIs = 0x010;       // fixed placement
constexpr uint32_t GFX_k_FxCompAutoStarted = 0x020;
// Requests, carried out by the component's next update.
constexpr uint32_t GFX_k_FxCompStartRequested = 0x040;
constexpr uint32_t GFX_k_FxCompStopRequested = 0x080;
constexpr uint32_t GFX_k_FxCompKillRequested = 0x100;
constexpr uint32_t GFX_k_FxCompRequests =
    GFX_k_FxCompStartRequested | GFX_k_FxCompStopRequested | GFX_k_FxCompKillRequested;
constexpr uint32_t GFX_k_FxCompInitialFlags = GFX_k_FxCompStartAutomatically;

// A kind-1 payload is an effect particle emitter; the set suspends and
// resumes its buffer through the emitter's emitting bits.
constexpr uint16_t GFX_k_FxParticleBufferPresent = PAR_k_EmitEmitting;
constexpr uint16_t GFX_k_FxParticleBufferSaved = PAR_k_EmitKeptEmitting;

struct GFX_st_EffectComponent;

struct GFX_st_EffectComponent {
    uint32_t m_ulKind;
    uint32_t m_ulId;           // names the component for trail links
    void* m_pvPayload;         // the kind's record, owned
    void* m_pvBound;           // matrix (world binding) or position followed
    uint32_t m_ulFlags;
    uint32_t m_ulStartEvents;
    uint32_t m_ulStopEvents;
    uint32_t m_ulTriggeredStart;
    uint32_t m_ulTriggeredStop;
    int32_t m_lExtra;
    float m_aafOffset[4][4];   // rows x axis, y axis, z axis, translation
    float m_afScale[3];
    float m_fFadeFactor;       // handed to a particle payload when drawn
};

// Kind 0, flags 8, extra -1, the default offset rows, scale 1.
void GFX_fn_vInitEffectComponent(GFX_st_EffectComponent* c);
// Destroys the payload; kind and payload become 0.
void GFX_fn_vDestroyEffectComponentPayload(GFX_st_EffectComponent* c);
void GFX_fn_vRelocateEffectComponent(GFX_st_EffectComponent* c);
// Copies the record of the template; the destination keeps its own payload
// record when the kinds match (its contents copied), kind 3 gets a new one.
void GFX_fn_vCopyEffectComponent(GFX_st_EffectComponent* d, const GFX_st_EffectComponent* t);
// One component record of an effect resource of the given version. False
// (with a message) when the record is cut or its payload cannot be read;
// the component then holds no payload.
// pstKeys: the resource's key list, from which a light component takes its
// keys (none: its keys are read as absent and nothing is requested).
// A trail's anchors are found among the components read before it (pstRead,
// ulReadCount).
bool GFX_fn_bReadEffectComponent(GFX_st_EffectComponent* c, ByteReader& data, uint32_t ulVersion,
                                 ByteReader* pstKeys = nullptr, const GFX_st_EffectComponent* pstRead = nullptr,
                                 uint32_t ulReadCount = 0);
// The recent path a trail anchors to: a motion history's or a trail's own;
// null for other kinds.
const TRL_st_History* GFX_fn_pstComponentHistory(const GFX_st_EffectComponent* c);
void GFX_fn_vUpdateEffectComponent(GFX_st_EffectComponent* c, float fFrameTime, float fStrength, GEO_st_Box* pstBox,
                                   bool bVisible, bool bSetBit4);
void GFX_fn_vPlaceEffectComponent(GFX_st_EffectComponent* c, GEO_st_Box* pstBox);
bool GFX_fn_bEffectComponentIdle(const GFX_st_EffectComponent* c);
void GFX_fn_vKillEffectComponent(GFX_st_EffectComponent* c);
// Turns the component on or off (the running bit); nothing when it already
// is. On: an emitter starts a new cycle, a motion history starts again at
// the component's place, a trail is moved there and starts; off: an emitter
// stops spawning (its live particles stay) and a trail stops. Other kinds
// only change the bit.
void GFX_fn_vSetEffectComponentRunning(GFX_st_EffectComponent* c, bool bOn);

// Takes the template's placement (offset and scale), its start-automatically
// bit and its event masks, forgets the events handled and the running and
// placement bits, and starts the payload afresh: an emitter begins a new
// cycle (placed at once when the component has a parent), a motion history
// and a trail start again at the component's position.
void GFX_fn_vStartEffectComponent(GFX_st_EffectComponent* c, const GFX_st_EffectComponent* t);

// ---- Requests and events ------------------------------------------------------------
// Scripts, animation and the effect layer ask; the component's next update
// (GFX_fn_vProcessEffectRequests) carries the requests out. A stop or kill
// request withdraws a pending start.
void GFX_fn_vRequestEffectStart(GFX_st_EffectComponent* c);
void GFX_fn_vRequestEffectStop(GFX_st_EffectComponent* c);
void GFX_fn_vRequestEffectKill(GFX_st_EffectComponent* c);
// Copies the running bit and bits 5 to 8 (automatic start done and the
// requests) from one component to another.
void GFX_fn_vCopyEffectRequests(const GFX_st_EffectComponent* from, GFX_st_EffectComponent* to);
// In order: a start request turns the component on; a stop request ends a
// running emitter's emission (its live particles stay) and stops a running
// trail, and turns the component off; a kill request kills it. Each request
// handled is cleared.
void GFX_fn_vProcessEffectRequests(GFX_st_EffectComponent* c);
// Event e (0 to 31) of an emitter component: the first time it is raised
// with its bit in the start mask, a start is requested; else the first time
// with its bit in the stop mask, a stop. Other kinds and events of 32 and
// above are ignored.
void GFX_fn_vRaiseEffectEvent(GFX_st_EffectComponent* c, uint32_t ulEvent);

// ---- Flag setters ---------------------------------------------------------------------
void GFX_fn_vSetEffectAlwaysVisible(GFX_st_EffectComponent* c, bool bOn);
void GFX_fn_vSetEffectStartAutomatically(GFX_st_EffectComponent* c, bool bOn);
void GFX_fn_vSetEffectFixedPlacement(GFX_st_EffectComponent* c, bool bOn);
// The parent the component follows: a full matrix (flag bit 0 set) or a
// bare position (bit 0 clear). The pointer is kept, not copied: the parent
// must outlive the binding.
void GFX_fn_vSetEffectParentMatrix(GFX_st_EffectComponent* c, const MATH_st_Matrix* pstMatrix);
void GFX_fn_vSetEffectParentPosition(GFX_st_EffectComponent* c, const MATH_st_Vector* pstPosition);

// The component's current world position: its offset translation through
// the bound matrix, or added to the bound position.
MATH_st_Vector GFX_fn_stEffectComponentPosition(const GFX_st_EffectComponent* c);
// Places the component by a matrix: its offset takes the matrix with the
// axis rows normalised, its scale the rows' lengths (a row shorter than
// 1e-9 is kept as it is, so a flattened matrix spreads no NaN).
void GFX_fn_vSetEffectOffset(GFX_st_EffectComponent* c, const MATH_st_Matrix* pstMatrix);

// ---- Per-kind access (the effect-component natives) ------------------------------
// An emitter's alpha (clamped to 0..1) or a trail's alpha byte (value x 255);
// other kinds keep theirs.
void GFX_fn_vSetEffectComponentAlpha(GFX_st_EffectComponent* c, float fValue);
// An emitter's alpha; 1 for every other kind.
float GFX_fn_fGetEffectComponentAlpha(const GFX_st_EffectComponent* c);
// An emitter's draw density; other kinds keep theirs.
void GFX_fn_vSetEffectComponentDensity(GFX_st_EffectComponent* c, float fValue);
// Whether the component draws in the distortion pass: an emitter's flags A
// bit 25, a trail's flag bit 5; false for the other kinds.
bool GFX_fn_bEffectComponentDistorts(const GFX_st_EffectComponent* c);
// An emitter with live particles, a trail with live cross-sections; a
// motion history never; other kinds (and a light) always.
bool GFX_fn_bEffectComponentActive(const GFX_st_EffectComponent* c);
// The squared distance from the point to an emitter or a trail's head; 0 for
// other kinds.
float GFX_fn_fEffectComponentDistanceSq(const MATH_st_Vector* pstPoint, const GFX_st_EffectComponent* c);
// The offset matrix with the component's scale along its axes.
void GFX_fn_vGetEffectComponentMatrix(MATH_st_Matrix* pstOut, const GFX_st_EffectComponent* c);
// The offset matrix's second row (an emitter's emission axis).
void GFX_fn_vSetEffectComponentAxis(const MATH_st_Vector* pstAxis, GFX_st_EffectComponent* c);
// An emitter's or a light's bounds; other kinds leave the box alone.
void GFX_fn_vGetEffectComponentBounds(const GFX_st_EffectComponent* c, GEO_st_Box* pstBox);

// The first three columns of an affine matrix as three rows of four floats
// (row i: m0i, m1i, m2i, m3i), the layout of three shader registers.
void GFX_fn_vTransposeAffine3x4(const MATH_st_Matrix* pstMatrix, float* pafOut);
// The vertex registers where an emitter's parent frame goes.
constexpr uint32_t GFX_k_EffectFrameRegister = 0;
// The frame the particle shader moves a local-space emitter's vertices by:
// the parent matrix (or the identity moved to the parent position) for an
// emitter of local-space parameters that is not placed as is, else the
// identity; three vertex registers from GFX_k_EffectFrameRegister.
void GFX_fn_vSetEffectShaderFrame(const GFX_st_EffectComponent* c);

// Sets all four positions to the point and the differences to zero.
void GFX_fn_vResetEffectPointRecord(GFX_st_MotionHistory* pstRecord, const MATH_st_Vector* pstPoint);
// Lowers the minimum and raises the maximum so that the box holds the point.
void GFX_fn_vExtendFxBoxByPoint(const MATH_st_Vector* pstPoint, GEO_st_Box* pstBox);

// Live payload records of kinds 1, 3 and 4 (tests check they return to 0).
extern uint32_t GFX_g_ulLiveEffectPayloads;

// What the effect updates did, for the run report: emitter updates, the live
// particles of the frame's updates and the most of any frame, the most
// bytes queued into the effect streams in a frame, and the most trail
// cross-sections live, and the components started on request.
struct GFX_st_EffectCounters {
    uint32_t m_ulEmittersUpdated;
    uint32_t m_ulFrameParticles;
    uint32_t m_ulMostParticles;
    uint32_t m_ulMostBytesQueued;
    uint32_t m_ulFrameTrailSections;
    uint32_t m_ulMostTrailSections;
    // Components a start request turned on (scripts, events, the set's start).
    uint32_t m_ulStartedOnRequest;
};
extern GFX_st_EffectCounters GFX_g_stEffectCounters;
