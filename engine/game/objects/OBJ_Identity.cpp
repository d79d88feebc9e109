// Identity and status of a game object. The identity says which components
// exist, and changing it is the only way they are created and destroyed; the
// status says how the object takes part in the frame.
#include <cmath>
#include <cstring>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/game/animation/ACT.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_Environment.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/objects/detail/OBJ_BroadPhase.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/game/objects/detail/OBJ_WorldTables.h"

// Coordinate of the next placeholder box. Each use steps it by 0.5 while a box is 0.1 wide: the
// first spans 50000 to 50000.1 on every axis, the second begins at 50000.5.
float OBJ_g_fPlaceholderBox = 50000.0f;

namespace {

constexpr OBJ_fl_Identity k_BoundingBits = OBJ_k_Id_WorldBox | OBJ_k_Id_LocalBox | OBJ_k_Id_OrientedBox;
constexpr OBJ_fl_Identity k_TransformBits = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_InitialTransform;
constexpr OBJ_fl_Identity k_LitSources = OBJ_k_Id_EffectSet | OBJ_k_Id_Visual;
constexpr OBJ_fl_Identity k_NavImplies = 0x000C0300;

// Zero-fills raw memory and runs no constructor, so it suits plain records for which all-zero is a
// valid start.
template <class T> T* NewBlock(uint32_t size) {
    T* p = static_cast<T*>(MEM_fn_pvAlloc(size));
    std::memset(p, 0, size);
    return p;
}

void SetBit(OBJ_cl_GameObject* o, OBJ_fl_Identity bit, bool on) {
    if (on) o->m_ulIdentity |= bit;
    else o->m_ulIdentity &= ~bit;
}

// Tests the bit and the block together, because the bit alone does not prove that a block is
// allocated.
bool HasMatrix(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform; }

bool BroadPhaseExists() { return COL_g_poSweepAndPrune != nullptr; }

bool IsFinite(const GEO_st_Box& b) {
    return std::isfinite(b.stMin.x) && std::isfinite(b.stMin.y) && std::isfinite(b.stMin.z) &&
           std::isfinite(b.stMax.x) && std::isfinite(b.stMax.y) && std::isfinite(b.stMax.z);
}

// Binds an effect set to the object's transform: the matrix in world space,
// the position (or none) in local space.
void BindEffectSet(OBJ_cl_GameObject* o, GFX_st_EffectSet* set, bool matrix) {
    if (matrix && o->m_pvTransform) GFX_fn_vBindFxSetGlobal(set, OBJ_fn_pstMatrix(o));
    else GFX_fn_vBindFxSetLocal(set, OBJ_fn_pstPositionVector(o));
}

// The visual holds a bare pointer to the block, and the flag tells whether a vector or a matrix
// lies behind it. Both must change together, or a single vector would be read as a matrix.
void SetVisualTransform(GFX_st_Visual* v, void* block, bool positionOnly) {
    v->m_pvTransform = block;
    if (positionOnly) v->m_ulFlags |= GFX_k_VisualPositionOnly;
    else v->m_ulFlags &= ~GFX_k_VisualPositionOnly;
}

// ---- Transform block ----------------------------------------------------------------
void RebuildTransform(OBJ_cl_GameObject* o, OBJ_fl_Identity n) {
    const OBJ_fl_Identity old = o->m_ulIdentity;
    MATH_st_Matrix C, I;
    // Identity is the fallback for whatever the old block lacks. An initial transform added later
    // therefore starts as identity and not as a copy of the current one.
    MATH_fn_vSetIdentity(&C);
    MATH_fn_vSetIdentity(&I);
    const bool hadBlock = o->m_pvTransform != nullptr;
    if (hadBlock && (old & OBJ_k_Id_Matrix)) {
        C = *OBJ_fn_pstMatrix(o);
        if (old & OBJ_k_Id_InitialTransform) I = *OBJ_fn_pstInitialMatrix(o);
    } else if (hadBlock && (old & OBJ_k_Id_Position)) {
        // Only the translation is known here, so a position (1, 2, 3) widened to a matrix becomes
        // identity with T = (1, 2, 3). In the other direction rotation and scale are dropped.
        C.T = *OBJ_fn_pstPositionVector(o);
        if (old & OBJ_k_Id_InitialTransform) I.T = *OBJ_fn_pstInitialPositionVector(o);
    }
    if (hadBlock) MEM_fn_vFree(o->m_pvTransform);
    o->m_pvTransform = nullptr;

    OBJ_st_Extended* ext = o->m_pstExtended;
    // Looks at the old identity: an effect set that is only now being added does not exist yet and
    // is bound when its component is created.
    GFX_st_EffectSet* fx = (old & OBJ_k_Id_EffectSet) && ext ? ext->pstEffectSet : nullptr;
    if (n & OBJ_k_Id_Position) {
        const uint32_t count = (n & OBJ_k_Id_InitialTransform) ? 2 : 1;
        if (n & OBJ_k_Id_Matrix) {
            auto* m = NewBlock<MATH_st_Matrix>(count * static_cast<uint32_t>(sizeof(MATH_st_Matrix)));
            m[0] = C;
            if (count == 2) m[1] = I;
            o->m_pvTransform = m;
        } else {
            auto* v = NewBlock<MATH_st_Vector>(count * static_cast<uint32_t>(sizeof(MATH_st_Vector)));
            v[0] = C.T;
            if (count == 2) v[1] = I.T;
            o->m_pvTransform = v;
        }
        // The dynamics record was attached to memory that is now freed, so it is attached again to
        // the new matrix or position.
        PHY_st_DynamicsObject* d = OBJ_fn_pGetDynamics(o);
        if (hadBlock && d) {
            if (n & OBJ_k_Id_Matrix) PHY_fn_vAttachDynamicsToMatrix(d, OBJ_fn_pstMatrix(o));
            else PHY_fn_vAttachDynamicsToPosition(d, OBJ_fn_pstPositionVector(o));
        }
    }
    // Nothing is left pointing at the freed block.
    if (fx) BindEffectSet(o, fx, (n & OBJ_k_Id_Matrix) != 0);
    // This also runs when no transform is left; the visual then gets a null block.
    if (o->m_pstVisual) SetVisualTransform(o->m_pstVisual, o->m_pvTransform, !(n & OBJ_k_Id_Matrix));
    if ((old & OBJ_k_Id_Light) && ext && ext->pstLight)
        ext->pstLight->m_pstMatrix = (n & OBJ_k_Id_Matrix) ? OBJ_fn_pstMatrix(o) : nullptr;
    // Commits the transform bits alone. The caller compares n with the identity at each step, so
    // the other bits must still show as changed.
    o->m_ulIdentity = (o->m_ulIdentity & ~k_TransformBits) | (n & k_TransformBits);
}

// ---- Bounding-volume block -----------------------------------------------------------
uint32_t BoundingSize(OBJ_fl_Identity n) {
    if (n & OBJ_k_Id_OrientedBox) return OBJ_k_BoundingOrientedSize;
    if (n & OBJ_k_Id_LocalBox) return OBJ_k_BoundingLocalSize;
    return OBJ_k_BoundingWorldSize;
}

// Removes the object's position and nothing else; rotation and scale are not undone. A world box
// from 10 to 12 on x with the object at 4 gives 6 to 8. Without a transform the world box is used
// as it is.
void LocalFromWorld(OBJ_cl_GameObject* o, const GEO_st_Box& world, GEO_st_Box* local) {
    *local = world;
    if (!o->m_pvTransform) return;
    MATH_st_Vector p = (o->m_ulIdentity & OBJ_k_Id_Matrix) ? OBJ_fn_pstMatrix(o)->T : *OBJ_fn_pstPositionVector(o);
    local->stMin = {world.stMin.x - p.x, world.stMin.y - p.y, world.stMin.z - p.z};
    local->stMax = {world.stMax.x - p.x, world.stMax.y - p.y, world.stMax.z - p.z};
}

void OrientedFromLocal(const GEO_st_Box& local, GEO_st_OrientedBox* box) {
    // An infinite or NaN bound has no usable centre or extent, so such a box gives a reset
    // oriented box instead.
    if (IsFinite(local)) GEO_fn_vOrientedBoxFromBox(box, &local);
    else GEO_fn_vResetOrientedBox(box);
}

// Resizes the bounding-volume block for n without losing what it knows. A full set of boxes is
// first assembled in content, with missing ones derived from those present, and then the members
// that n keeps are written to the resized block. A block created from nothing gets a placeholder,
// which is refreshed at the end.
void RebuildBoundingVolume(OBJ_cl_GameObject* o, OBJ_fl_Identity n) {
    const OBJ_fl_Identity old = o->m_ulIdentity;
    OBJ_st_BoundingVolume* block = o->m_pstBoundingVolume;
    // Done while the old block and its index are still attached to the object.
    if (!(n & OBJ_k_Id_WorldBox)) OBJ_fn_vRemoveFromSweepAndPrune(o);

    OBJ_st_BoundingVolume content;
    std::memset(&content, 0, sizeof(content));
    // The index -1 means that the object has no entry in the broad phase.
    content.lBroadPhaseIndex = -1;
    bool placeholder = false;
    if (block && (old & OBJ_k_Id_OrientedBox)) {
        content = *block;
    } else if (block && (old & OBJ_k_Id_LocalBox)) {
        // Members are copied one by one because this block was allocated with the shorter layout;
        // copying the whole struct would read past its end. The broad-phase index must come along,
        // or the existing entry would be lost track of.
        content.stWorldBox = block->stWorldBox;
        content.lBroadPhaseIndex = block->lBroadPhaseIndex;
        content.stLocalBox = block->stLocalBox;
        OrientedFromLocal(content.stLocalBox, &content.stOrientedBox);
    } else if (block) {
        content.stWorldBox = block->stWorldBox;
        content.lBroadPhaseIndex = block->lBroadPhaseIndex;
        // The transform step has already run, so the position subtracted here comes from the new
        // block.
        LocalFromWorld(o, content.stWorldBox, &content.stLocalBox);
        OrientedFromLocal(content.stLocalBox, &content.stOrientedBox);
    } else {
        // Placeholders never coincide, so that no two fresh boxes overlap.
        const float v = OBJ_g_fPlaceholderBox;
        OBJ_g_fPlaceholderBox += 0.5f;
        content.stWorldBox = {{v, v, v}, {v + 0.1f, v + 0.1f, v + 0.1f}};
        LocalFromWorld(o, content.stWorldBox, &content.stLocalBox);
        OrientedFromLocal(content.stLocalBox, &content.stOrientedBox);
        placeholder = true;
    }

    if (n & k_BoundingBits) {
        const uint32_t size = BoundingSize(n);
        const uint32_t oldSize = block ? BoundingSize(old) : 0;
        if (!block) block = static_cast<OBJ_st_BoundingVolume*>(MEM_fn_pvAlloc(size));
        else if (size != oldSize) block = static_cast<OBJ_st_BoundingVolume*>(MEM_fn_pvRealloc(block, size));
        block->stWorldBox = content.stWorldBox;
        block->lBroadPhaseIndex = content.lBroadPhaseIndex;
        // Writes stay within the allocation: a block sized for the world box has no room for the
        // local one.
        if (n & OBJ_k_Id_LocalBox) {
            block->stLocalBox = content.stLocalBox;
            // From here on the object has a local box of its own.
            o->m_uwStatus &= static_cast<OBJ_fl_Status>(~OBJ_k_St_BoxFromContent);
        }
        if (n & OBJ_k_Id_OrientedBox) block->stOrientedBox = content.stOrientedBox;
    } else if (block) {
        if (block->lBroadPhaseIndex != -1) {
            OBJ_fn_vRemoveFromSweepAndPrune(o);
            o->m_uwStatus |= OBJ_k_St_OutOfBroadPhase;
        }
        MEM_fn_vFree(block);
        block = nullptr;
    }
    // The block and its bits are stored before the placeholder handling below, whose calls take
    // only the object and have to find the new volume through it.
    o->m_pstBoundingVolume = block;
    o->m_ulIdentity = (o->m_ulIdentity & ~k_BoundingBits) | (n & k_BoundingBits);
    if (o->m_pstVisual) o->m_pstVisual->m_pvBoundingVolume = block;
    if (o->m_pstExtended && o->m_pstExtended->pstEffectSet) o->m_pstExtended->pstEffectSet->m_pvBoundingVolume = block;
    // Only a brand-new block needs this; a resized one kept its boxes and its broad-phase index.
    // The box is updated before the insertion, so that a computed box goes in rather than the
    // placeholder where one can be had.
    if (placeholder && block) {
        if ((o->m_ulIdentity & OBJ_k_Id_LocalBox) || (o->m_uwStatus & OBJ_k_St_BoxFromContent))
            OBJ_fn_vUpdateBoundingBox(o, 1);
        // An inactive object or one marked out of the broad phase keeps its box but is not
        // inserted.
        if ((o->m_ucRuntimeFlags & OBJ_k_Rt_Active) && !(o->m_uwStatus & OBJ_k_St_OutOfBroadPhase))
            WOR_fn_vAddToSweepAndPrune(o);
    }
}

// ---- Components of the extension, one per bit ------------------------------------------
OBJ_st_CollisionInfo* NewCollisionInfo() {
    auto* c = NewBlock<OBJ_st_CollisionInfo>(sizeof(OBJ_st_CollisionInfo));
    // The block comes zeroed, so the scales have to be raised to one by hand, and the up vector to
    // the positive z axis.
    c->fScale1 = c->fScale2 = c->fScale3 = 1.0f;
    c->afSlopes[0] = 0.80901700f;
    c->afSlopes[1] = 0.30901700f;
    c->afSlopes[2] = -0.30901700f;
    c->afSlopes[3] = -0.80901700f;
    c->stUp = {0.0f, 0.0f, 1.0f};
    return c;
}

// Creates or destroys the component behind one bit, then records the bit in the identity. Called
// only for bits that differ from the current identity, with the extension already allocated when
// adding and not yet freed when removing. Here n is the whole target identity, while bit is the
// one being changed.
void ChangeExtensionComponent(OBJ_cl_GameObject* o, OBJ_fl_Identity bit, bool add, OBJ_fl_Identity n) {
    OBJ_st_Extended* e = o->m_pstExtended;
    switch (bit) {
        case OBJ_k_Id_GameStruct:
            if (add) e->pstGameStruct = OBJ_fn_pstNewGameStructure();
            else OBJ_fn_vFreeGameStructure(e->pstGameStruct), e->pstGameStruct = nullptr;
            break;
        case OBJ_k_Id_Animation:
            if (add) e->pstAnimation = ACT_fn_pNewAnimComponent();
            else ACT_fn_vDeleteAnimComponent(e->pstAnimation), e->pstAnimation = nullptr;
            break;
        case OBJ_k_Id_ShapeSet:
            // Adding creates nothing: the pointer stays null until OBJ_fn_vSetShapeSet stores a
            // set and takes a reference to it.
            if (!add) PHY_fn_vReleaseShapeSet(e->pstShapeSet), e->pstShapeSet = nullptr;
            break;
        case OBJ_k_Id_OverlapList:
            // The bit is set ahead of the common line at the end, so that the list functions
            // already see the new identity.
            SetBit(o, bit, add);
            if (add) {
                OBJ_fn_vCreateOverlapList(o);
                // Overlaps can only be computed against an existing broad phase; without one the
                // list just starts as created.
                if (BroadPhaseExists()) OBJ_fn_vRecomputeOverlaps(o);
            } else {
                OBJ_fn_vFreeOverlapList(o);
            }
            break;
        case OBJ_k_Id_Light:
            if (add) {
                e->pstLight = LIG_fn_pstCreateLight();
                e->pstLight->m_pstMatrix = HasMatrix(o) ? OBJ_fn_pstMatrix(o) : nullptr;
                // A light has to take part in the broad phase. This may insert the object at once
                // if it is active and has a bounding volume.
                OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~OBJ_k_St_OutOfBroadPhase));
            } else {
                // The list of lit objects goes first, while the light is still there.
                OBJ_fn_vFreeLitObjectList(o);
                LIG_fn_vDestroyLight(e->pstLight);
                e->pstLight = nullptr;
            }
            break;
        case OBJ_k_Id_LocalEnvironment:
            if (add) {
                e->pstLocalEnvironment = OBJ_fn_poNewEnvironment();
                // The extension holds a counted reference to the environment.
                ++e->pstLocalEnvironment->m_uwReferenceCount;
                // The opposite of a light: the object is taken out of the broad phase.
                OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus | OBJ_k_St_OutOfBroadPhase));
            } else {
                OBJ_fn_vReleaseEnvironment(e->pstLocalEnvironment);
                e->pstLocalEnvironment = nullptr;
            }
            break;
        case OBJ_k_Id_EffectSet:
            if (add) {
                e->pstEffectSet = GFX_fn_pstCreateEffectSet(0);
                // Transform and bounding volume were settled in earlier steps, so these pointers
                // are the final ones for this change.
                e->pstEffectSet->m_pvBoundingVolume = o->m_pstBoundingVolume;
                BindEffectSet(o, e->pstEffectSet, (n & OBJ_k_Id_Matrix) != 0);
            } else {
                GFX_fn_vDestroyEffectSet(e->pstEffectSet);
                e->pstEffectSet = nullptr;
            }
            break;
        case OBJ_k_Id_LitByLights:
            // The visual may be missing, as an effect set alone is enough to be lit.
            if (o->m_pstVisual) {
                const uint32_t flags = o->m_pstVisual->m_ulFlags;
                GFX_fn_vSetVisualFlags(o->m_pstVisual, add ? flags | GFX_k_VisualLitByLights
                                                           : flags & ~GFX_k_VisualLitByLights);
            }
            // If the effect set is removed in the same change, it comes earlier in the order and
            // its pointer is already null, so there is nothing to prune.
            if (!add && e && e->pstEffectSet) GFX_fn_vPruneEffectLinks(e->pstEffectSet);
            break;
        case OBJ_k_Id_AIInstance:
            if (add) {
                // Only the slot is prepared; the instance itself is attached later. An object not
                // created for AI is marked as driven by it.
                o->m_pstAIInstance = nullptr;
                if (!(o->m_uwStatus & OBJ_k_St_CreatedForAI)) o->m_uwStatus |= OBJ_k_St_AIDriven;
            } else {
                AI_fn_vDeleteInstance(o->m_pstAIInstance);
                o->m_pstAIInstance = nullptr;
            }
            break;
        case OBJ_k_Id_CollisionInfo:
            if (add) e->pstCollisionInfo = NewCollisionInfo();
            else MEM_fn_vFree(e->pstCollisionInfo), e->pstCollisionInfo = nullptr;
            break;
        case OBJ_k_Id_Sound:
            if (add) {
                e->pstSound = SND_fn_poNewObjectSoundComponent();
            } else {
                // Sounds are stopped and the volumetric sound destroyed before the component goes,
                // since its record is reached through the component.
                if (SND_fn_bEngineStarted()) SND_fn_vStopObjectSounds(o, 0.0f, 0);
                // The volumetric layer keeps the object as its game word.
                if (e->pstSound) SND_fn_vDestroyVolumetricSound(e->pstSound->pstRecord, o);
                SND_fn_vDeleteObjectSoundComponent(e->pstSound);
                e->pstSound = nullptr;
            }
            break;
        case OBJ_k_Id_LinkedObjects:
            if (!add && e->pstLinkedObjects) {
                OBJ_st_LinkedObjects* linked = e->pstLinkedObjects;
                // The pointer is detached before the list is freed, so code that comes back to
                // this object meanwhile finds no list instead of a half-freed one.
                e->pstLinkedObjects = nullptr;
                OBJ_fn_vFreeLinkedObjects(linked);
            }
            break;
        case OBJ_k_Id_SequenceList:
            if (add) {
                e->pstSequenceList = nullptr;
            } else if (e->pstSequenceList) {
                OBJ_fn_vFreeSequenceList(e->pstSequenceList);
                e->pstSequenceList = nullptr;
            }
            break;
        case OBJ_k_Id_Particles:
            if (add) e->pstParticles = PAR_fn_pstNewParticleComponent(nullptr);
            else PAR_fn_vDeleteParticleComponent(e->pstParticles), e->pstParticles = nullptr;
            break;
        case OBJ_k_Id_Spawner:
            // The spawner is just two bytes inside the extension, so there is nothing to free on
            // removal.
            if (add) e->ucSpawner = e->ucSpawner2 = 0;
            break;
        case OBJ_k_Id_NavObject:
            if (add) {
                e->pstNavObject = NAV_fn_pstNewNavObject();
            } else if (e->pstNavObject) {
                // The object is passed along with its navigation record, so it must still be
                // intact here.
                NAV_fn_vDeleteNavObject(e->pstNavObject, o);
                e->pstNavObject = nullptr;
            }
            break;
        case OBJ_k_Id_ViewComponent:
            if (add) {
                e->pstView = GFX_fn_pstNewViewComponent();
                o->m_ucKind = OBJ_k_Kind_View;
                // A view must start active and shown, so the flags that would keep it off are
                // cleared directly.
                o->m_uwStatus &= static_cast<OBJ_fl_Status>(~(OBJ_k_St_Inactive | OBJ_k_St_HiddenAtReset));
            } else {
                GFX_fn_vDeleteViewComponent(e->pstView);
                e->pstView = nullptr;
            }
            break;
        default:
            break;
    }
    SetBit(o, bit, add);
}

// The order in which the extension's components follow a change.
constexpr OBJ_fl_Identity k_ExtensionOrder[] = {
    OBJ_k_Id_GameStruct,    OBJ_k_Id_Animation,     OBJ_k_Id_ShapeSet,   OBJ_k_Id_OverlapList,
    OBJ_k_Id_Light,         OBJ_k_Id_LocalEnvironment, OBJ_k_Id_EffectSet, OBJ_k_Id_LitByLights,
    OBJ_k_Id_AIInstance,    OBJ_k_Id_CollisionInfo, OBJ_k_Id_Sound,      OBJ_k_Id_LinkedObjects,
    OBJ_k_Id_SequenceList,  OBJ_k_Id_Particles,     OBJ_k_Id_Spawner,    OBJ_k_Id_NavObject,
    OBJ_k_Id_ViewComponent,
};

}  // namespace

// Takes the complete set of wanted bits, not a difference: callers add or remove by combining with
// m_ulIdentity. The set is first completed with the bits it implies, then each step creates or
// destroys what differs and commits its own bits. Transform comes before the bounding volume and
// both before the extension, because later parts keep pointers into earlier ones.
void OBJ_fn_vChangeIdentityFlags(OBJ_cl_GameObject* o, OBJ_fl_Identity n) {
    if (n == o->m_ulIdentity) return;
    const OBJ_fl_Identity old = o->m_ulIdentity;

    // 1. Bits that other bits need.
    if (n & (OBJ_k_Id_ViewComponent | OBJ_k_Id_Dynamics)) n |= OBJ_k_Id_Position | OBJ_k_Id_Matrix;
    // Runs after the line above, and a matrix or an initial transform needs the position bit
    // because the block is allocated only under that bit.
    if (n & (OBJ_k_Id_Matrix | OBJ_k_Id_InitialTransform)) n |= OBJ_k_Id_Position;
    if (n & OBJ_k_Id_LitByLights) {
        // Being lit makes sense only with a visual or an effect set to light. Otherwise the
        // request is dropped silently.
        if (!(n & k_LitSources)) {
            n &= ~OBJ_k_Id_LitByLights;
        } else {
            n |= OBJ_k_Id_OverlapList | OBJ_k_Id_WorldBox;
            // An active object that already has a bounding volume enters the broad phase right
            // here. One without a volume enters in step 5, when its block is created.
            OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~OBJ_k_St_OutOfBroadPhase));
        }
    }
    bool lateOverlapRefresh = false;
    if (n & OBJ_k_Id_NavObject) {
        n |= k_NavImplies;
        // Needed only for an object that already had an identity but lacked some of the implied
        // bits. An object built from zero is not refreshed.
        lateOverlapRefresh = old != 0 && (old & k_NavImplies) != k_NavImplies;
    }
    // These two lines close the chain from oriented to local to world box; BoundingSize and the
    // block layout rely on it.
    if (n & OBJ_k_Id_OrientedBox) n |= OBJ_k_Id_LocalBox | OBJ_k_Id_WorldBox;
    if (n & OBJ_k_Id_LocalBox) n |= OBJ_k_Id_WorldBox;
    // Collision data without a world box is dropped, so removing the box also frees it in steps 6
    // and 8.
    if (!(n & OBJ_k_Id_WorldBox)) n &= ~(OBJ_k_Id_CollisionInfo | OBJ_k_Id_CollisionObject);

    // 2. Transform.
    if ((n ^ o->m_ulIdentity) & k_TransformBits) RebuildTransform(o, n);

    // 3. Visual.
    if ((n ^ o->m_ulIdentity) & OBJ_k_Id_Visual) {
        if (n & OBJ_k_Id_Visual) {
            GFX_st_Visual* v = GFX_fn_pstCreateVisual();
            o->m_pstVisual = v;
            // Step 2 has already brought the matrix bit up to date, so the current identity
            // describes the new block.
            SetVisualTransform(v, o->m_pvTransform, !(o->m_ulIdentity & OBJ_k_Id_Matrix));
            // May be null or about to move; step 5 writes the address again if the volume changes.
            v->m_pvBoundingVolume = o->m_pstBoundingVolume;
            if (!(n & OBJ_k_Id_Particles))
                OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~OBJ_k_St_OutOfBroadPhase));
            o->m_ulIdentity |= OBJ_k_Id_Visual;
        } else {
            // The lit bit falls with the visual even if an effect set remains; step 8 then sees
            // the bit as removed.
            n &= ~OBJ_k_Id_LitByLights;
            // The group's merged geometry holds this visual: the group cannot outlive it.
            OBJ_fn_vDissolveVisualStaticGroup(o);
            GFX_fn_vDestroyVisual(o->m_pstVisual);
            o->m_pstVisual = nullptr;
            o->m_ulIdentity &= ~OBJ_k_Id_Visual;
        }
    }

    // 4. Dynamics: the record itself is attached later.
    if ((n ^ o->m_ulIdentity) & OBJ_k_Id_Dynamics) {
        if (!(n & OBJ_k_Id_Dynamics)) PHY_fn_vDeleteDynamics(o->m_pstDynamics);
        // The pointer is cleared on adding too, so a caller must store its record after the
        // identity change, as OBJ_fn_vSetDynamics does.
        o->m_pstDynamics = nullptr;
        SetBit(o, OBJ_k_Id_Dynamics, (n & OBJ_k_Id_Dynamics) != 0);
    }

    // 5. Bounding volume.
    if ((n ^ o->m_ulIdentity) & k_BoundingBits) RebuildBoundingVolume(o, n);

    // 6. Collision object: the record is set by whoever assigns the model.
    if ((n ^ o->m_ulIdentity) & OBJ_k_Id_CollisionObject) {
        if (!(n & OBJ_k_Id_CollisionObject)) {
            // Turning the bit off frees the record, so the object owns whatever was assigned to
            // it.
            if (o->m_pstCollisionObject) OBJ_fn_vFreeCollisionObject(o->m_pstCollisionObject);
            o->m_pstCollisionObject = nullptr;
            o->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_CollisionAssigned);
        }
        SetBit(o, OBJ_k_Id_CollisionObject, (n & OBJ_k_Id_CollisionObject) != 0);
    }

    // 7. Extension.
    if ((n & OBJ_k_Id_ExtensionBorne) || (n != 0 && o->m_ucKind == OBJ_k_Kind_NetworkElement)) n |= OBJ_k_Id_Extended;
    else n &= ~OBJ_k_Id_Extended;
    // Allocated before step 8, whose cases write through the extension without checking it.
    if ((n & OBJ_k_Id_Extended) && !o->m_pstExtended) {
        o->m_pstExtended = OBJ_fn_pstNewExtended();
        o->m_ulIdentity |= OBJ_k_Id_Extended;
    }

    // 8. The extension's components.
    for (OBJ_fl_Identity bit : k_ExtensionOrder) {
        // Bits are compared with the live identity, so one already committed by an earlier step is
        // not handled twice.
        if ((n ^ o->m_ulIdentity) & bit) ChangeExtensionComponent(o, bit, (n & bit) != 0, n);
    }

    // 9. No extension left.
    if (!(n & OBJ_k_Id_Extended) && o->m_pstExtended) {
        // The record goes back to the pool only after step 8 has released the components it
        // pointed to.
        OBJ_fn_vFreeExtended(o->m_pstExtended);
        o->m_ulIdentity &= 0x6D4112AF;
        o->m_pstExtended = nullptr;
    }

    // 10 and 11. The new identity; lights and animated objects are never static.
    o->m_ulIdentity = n;
    if (n & (OBJ_k_Id_Light | OBJ_k_Id_Animation)) o->m_uwStatus &= static_cast<OBJ_fl_Status>(~OBJ_k_St_Static);

    // 12. An object that became a navigation object recomputes its overlaps, its identity now whole.
    if (lateOverlapRefresh && BroadPhaseExists()) OBJ_fn_vRecomputeOverlaps(o);

    // 13. The world tables' cached identity follows.
    OBJ_fn_vFollowIdentityInWorldTables(o);
}

// Takes the complete status word wanted, settles conflicting flags, carries out the side effects
// of the bits that changed and stores the result. The stored word can therefore differ from the
// one passed in.
void OBJ_fn_vChangeStatusFlags(OBJ_cl_GameObject* o, OBJ_fl_Status s) {
    const OBJ_fl_Status cur = o->m_uwStatus;
    // Visibility overrides are accepted only for an object with an effect set or a visual.
    const bool canShow = (o->m_ulIdentity & k_LitSources) != 0;
    if (s & OBJ_k_St_Inactive) s &= static_cast<OBJ_fl_Status>(~OBJ_k_St_AlwaysActive);
    // When both overrides are requested, NeverVisible wins, just as Inactive wins over
    // AlwaysActive above.
    if (s & OBJ_k_St_NeverVisible) s &= static_cast<OBJ_fl_Status>(~OBJ_k_St_AlwaysVisible);
    if ((s ^ cur) & OBJ_k_St_NeverVisible) {
        if (!canShow) s &= static_cast<OBJ_fl_Status>(~OBJ_k_St_NeverVisible);
        if ((s & OBJ_k_St_NeverVisible) && (cur & OBJ_k_St_AlwaysVisible))
            s &= static_cast<OBJ_fl_Status>(~OBJ_k_St_AlwaysVisible);
        if (o->m_pstExtended && (o->m_ulIdentity & OBJ_k_Id_EffectSet) && o->m_pstExtended->pstEffectSet)
            GFX_fn_vFreeFxParticleBuffers(o->m_pstExtended->pstEffectSet);
    }
    if ((s ^ cur) & OBJ_k_St_AlwaysVisible) {
        if (!canShow) s &= static_cast<OBJ_fl_Status>(~OBJ_k_St_AlwaysVisible);
        if ((s & OBJ_k_St_AlwaysVisible) && (cur & OBJ_k_St_NeverVisible))
            s &= static_cast<OBJ_fl_Status>(~OBJ_k_St_NeverVisible);
    }
    // The mark is copied to the visual but not taken off again here when the status loses it.
    if ((s & OBJ_k_St_CreatedForAI) && o->m_pstVisual) o->m_pstVisual->m_uwState |= OBJ_k_St_CreatedForAI;
    // For an inactive object or one without a volume the flag is merely stored; it is honoured
    // when the object is inserted later.
    if (o->m_pstBoundingVolume && (o->m_ucRuntimeFlags & OBJ_k_Rt_Active) && ((s ^ cur) & OBJ_k_St_OutOfBroadPhase)) {
        if (s & OBJ_k_St_OutOfBroadPhase) {
            OBJ_fn_vRemoveFromSweepAndPrune(o);
        } else {
            // Stored ahead of the insertion, so that code reached from it no longer sees the
            // object marked as out of the broad phase.
            o->m_uwStatus = s;
            WOR_fn_vAddToSweepAndPrune(o);
        }
    }
    // Stripped before the comparison below, so asking for a static light counts as no change and
    // leaves its group alone.
    if (o->m_ulIdentity & (OBJ_k_Id_Light | OBJ_k_Id_Animation)) s &= static_cast<OBJ_fl_Status>(~OBJ_k_St_Static);
    // A visual that stops (or starts) being static leaves the merged draw of its group.
    if ((s ^ cur) & OBJ_k_St_Static) OBJ_fn_vDissolveVisualStaticGroup(o);
    o->m_uwStatus = s;
}

void OBJ_fn_vDissolveVisualStaticGroup(OBJ_cl_GameObject* o) {
    // The identity bit is tested as well as the pointer; without a visual or a group nothing
    // happens.
    GFX_st_Visual* v = (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
    if (v && v->m_pstStaticGroup) GRO_fn_vDissolveStaticGroup(v->m_pstStaticGroup);
}

// ---- Accessors and setters ------------------------------------------------------------------
PHY_st_DynamicsObject* OBJ_fn_pGetDynamics(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = o->m_pstDynamics;
    // Returns null for a record of another kind, so callers can treat the result as rigid.
    return d && d->m_ucKind == PHY_k_DynamicsRigid ? d : nullptr;
}

void OBJ_fn_vMarkDynamicsMoved(PHY_st_DynamicsObject* d) {
    // The snap is requested only if instances exist that could act on it.
    if (d && d->m_ucKind == PHY_k_DynamicsRigid && PHY_fn_bHasDynamicsInstances(&d->m_stState)) d->m_stState.m_ucSnapPending = 1;
}

void OBJ_fn_vMarkObjectDynamicsMoved(OBJ_cl_GameObject* o) {
    if (o) OBJ_fn_vMarkDynamicsMoved(OBJ_fn_pGetDynamicsPointer(o));
}

PHY_st_DynamicsObject* OBJ_fn_pGetSecondDynamics(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = o->m_pstDynamics;
    // Unlike the rigid accessor, this one also requires the identity bit.
    return (o->m_ulIdentity & OBJ_k_Id_Dynamics) && d && d->m_ucKind == PHY_k_DynamicsSecond ? d : nullptr;
}

bool OBJ_fn_bTestDynamicsActors(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = OBJ_fn_pGetDynamics(o);
    return d && PHY_fn_bTestModelActors(d);
}

void OBJ_fn_vRestartDynamics(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = o->m_pstDynamics;
    if (!d) return;
    // A rigid record is activated again, while the second kind only has its time set back to zero.
    if (d->m_ucKind == PHY_k_DynamicsRigid) PHY_fn_vActivateDynamics(d);
    else if (d->m_ucKind == PHY_k_DynamicsSecond) d->m_fTime = 0.0f;
}

// Gives the object ownership of the record and keeps the identity bit in step. Passing null
// removes the dynamics; passing the record already held does not delete it.
void OBJ_fn_vSetDynamics(OBJ_cl_GameObject* o, PHY_st_DynamicsObject* dynamics) {
    if (o->m_pstDynamics && o->m_pstDynamics != dynamics) {
        PHY_fn_vDeleteDynamics(o->m_pstDynamics);
        // Cleared so that the identity change below cannot delete the same record a second time.
        o->m_pstDynamics = nullptr;
    }
    if (dynamics) {
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Dynamics);
        // Stored after the identity change, because its dynamics step resets the pointer to null.
        // The dynamics bit also brings in the matrix to which the record is attached next.
        o->m_pstDynamics = dynamics;
        if (o->m_ulIdentity & OBJ_k_Id_Matrix) PHY_fn_vAttachDynamicsToMatrix(dynamics, OBJ_fn_pstMatrix(o));
    } else {
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_Dynamics);
    }
}

// Frees a different record held before and takes over the new one. The identity bit is left as it
// is.
void OBJ_fn_vSetCollisionObject(OBJ_cl_GameObject* o, OBJ_st_CollisionObject* record) {
    if (o->m_pstCollisionObject && o->m_pstCollisionObject != record) OBJ_fn_vFreeCollisionObject(o->m_pstCollisionObject);
    o->m_pstCollisionObject = record;
    o->m_ucStateFlags |= OBJ_k_Sf_CollisionAssigned;
}

void OBJ_fn_vSetCollisionModel(OBJ_cl_GameObject* o, COL_st_CollisionModel* model) {
    // The record is created on first use and reused for later models.
    if (!o->m_pstCollisionObject) {
        o->m_pstCollisionObject = OBJ_fn_pstNewCollisionObject();
        o->m_ucStateFlags |= OBJ_k_Sf_CollisionAssigned;
    }
    OBJ_fn_vSetCollisionObjectModel(o->m_pstCollisionObject, model);
    // A null or empty model has no default entry to look up.
    if (model && model->m_uwEntryCount)
        o->m_pstCollisionObject->pvSelectedEntry = OBJ_fn_pGetCollisionModelDefaultEntry(model);
}

void OBJ_fn_vGetScale(OBJ_cl_GameObject* o, MATH_st_Vector* out) {
    // An object with only a position, or with no transform, counts as unscaled.
    if (HasMatrix(o)) MATH_fn_vGetMatrixScale(OBJ_fn_pstMatrix(o), out);
    else *out = {1.0f, 1.0f, 1.0f};
}

// Two classes share one byte, four bits each. With 0x52 stored, setting the low class to 7 gives
// 0x57 and setting the high one gives 0x72. Values above 15 lose their upper bits.
void OBJ_fn_vSetDistanceClassLow(OBJ_cl_GameObject* o, uint8_t cls) {
    o->m_ucDistanceClasses = static_cast<uint8_t>((o->m_ucDistanceClasses & 0xF0) | (cls & 0x0F));
}

void OBJ_fn_vSetDistanceClassHigh(OBJ_cl_GameObject* o, uint8_t cls) {
    o->m_ucDistanceClasses = static_cast<uint8_t>((o->m_ucDistanceClasses & 0x0F) | ((cls & 0x0F) << 4));
}

void OBJ_fn_vSetShapeSet(OBJ_cl_GameObject* o, PHY_st_ShapeSet* set) {
    OBJ_st_Extended* e = o->m_pstExtended;
    if (!e || e->pstShapeSet == set) return;
    // The new reference is taken before the old set is released, so a new set that the old one
    // keeps alive is not destroyed in between.
    if (set) ++set->m_uwReferenceCount;
    PHY_fn_vReleaseShapeSet(e->pstShapeSet);
    e->pstShapeSet = set;
}

void OBJ_fn_vMakeShapeSetUnique(OBJ_cl_GameObject* o) {
    OBJ_st_Extended* e = o->m_pstExtended;
    // A set that already has a link was made unique before, so a repeated call changes nothing.
    if (!e || !e->pstShapeSet || e->pstShapeSet->m_pstLinked) return;
    PHY_st_ShapeSet* old = e->pstShapeSet;
    PHY_st_ShapeSet* fresh = PHY_fn_pNewSharedShapeSet(old);
    // The extension's reference on the old set moves to the link.
    fresh->m_pstLinked = old;
    // Counts the extension's reference on the new set. The old set's count stays the same, as its
    // reference changes hands.
    ++fresh->m_uwReferenceCount;
    e->pstShapeSet = fresh;
}

void OBJ_fn_vSetNavObjectPresence(OBJ_cl_GameObject* o, uint8_t add) {
    OBJ_st_Extended* e = o->m_pstExtended;
    // Both bits of the mask must be set, and the record must exist. This function changes the
    // record alone and leaves the identity untouched.
    const bool present = (o->m_ulIdentity & 0x00040100) == 0x00040100 && e && e->pstNavObject;
    if (add) {
        // A navigation object already held is kept rather than lost.
        if (!present && e && !e->pstNavObject) e->pstNavObject = NAV_fn_pstNewNavObject();
    } else if (present) {
        NAV_fn_vDeleteNavObject(e->pstNavObject, o);
        e->pstNavObject = nullptr;
    }
}
