// Release, reset and copy of game objects, groups of linked objects, and the
// relocation steps of the object records.
#include <cstring>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/game/animation/ACT.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/game/objects/detail/OBJ_Environment.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/game/objects/detail/OBJ_WorldIds.h"
#include "engine/game/objects/detail/SAF_FrameBuffer.h"

namespace {

// The entries hold the objects first and the navshapes right after them. With 3 objects and 2
// navshapes, five pointers follow the header and the first navshape is entry 3.
uint32_t LinkedRecordSize(uint32_t objects, uint32_t navshapes) {
    return static_cast<uint32_t>(offsetof(OBJ_st_LinkedObjects, apvEntries) + (objects + navshapes) * sizeof(void*));
}

OBJ_st_Extended* Ext(OBJ_cl_GameObject* o) { return o->m_pstExtended; }

}  // namespace

// ---- Linked objects ------------------------------------------------------------------------
OBJ_st_LinkedObjects* OBJ_fn_pstDuplicateLinkedObjects(OBJ_st_LinkedObjects* source, OBJ_cl_GameObject*, uint8_t flag) {
    const uint32_t size = LinkedRecordSize(source->uwObjectCount, source->ucNavshapeCount);
    auto* copy = static_cast<OBJ_st_LinkedObjects*>(MEM_fn_pvAlloc(size));
    // Takes over the counts and all entries as they are. The steps below then replace entries or
    // add references; with flag 1 the navshape entries stay the source's own pointers.
    std::memcpy(copy, source, size);
    const uint32_t objects = source->uwObjectCount;
    for (uint32_t i = 0; i < objects; ++i) {
        auto* object = static_cast<OBJ_cl_GameObject*>(source->apvEntries[i]);
        if (!object) continue;
        if (flag == 1) {
            // The shared member gets a reference for the new record, which
            // OBJ_fn_vFreeLinkedObjects gives back.
            OBJ_fn_vAddReference(object);
        } else {
            // A group of its own: each member a fresh copy of the source's.
            OBJ_cl_GameObject* member = OBJ_fn_poAllocGameObject();
            if (member) {
                OBJ_fn_vCopyGameObject(member, object);
                // This is the group's own reference on the new member. If no object could be
                // allocated, the entry becomes null, and loops over the members pass over it.
                OBJ_fn_vAddReference(member);
            }
            copy->apvEntries[i] = member;
        }
    }
    if (flag != 1 && source->ucNavshapeCount) {
        // Each navshape made again for the new members, so that the two groups
        // share nothing.
        const uint32_t bytes = (objects ? objects : 1) * static_cast<uint32_t>(sizeof(OBJ_cl_GameObject*));
        auto** oldObjects = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(bytes));
        auto** newObjects = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(bytes));
        // The two tables run in parallel: index i gives a source member and the member that
        // replaces it. The navshape copy uses them to go from the old group to the new one.
        for (uint32_t i = 0; i < objects; ++i) {
            oldObjects[i] = static_cast<OBJ_cl_GameObject*>(source->apvEntries[i]);
            newObjects[i] = static_cast<OBJ_cl_GameObject*>(copy->apvEntries[i]);
        }
        for (uint32_t j = 0; j < source->ucNavshapeCount; ++j) {
            const auto* navshape = static_cast<const NAV_st_Navshape*>(source->apvEntries[objects + j]);
            NAV_st_Navshape* duplicate = nullptr;
            if (navshape) {
                duplicate = NAV_fn_poNewNavshape();
                NAV_fn_vCopyNavshape(duplicate, navshape, oldObjects, newObjects, objects);
            }
            copy->apvEntries[objects + j] = duplicate;
        }
        MEM_fn_vFree(newObjects);
        MEM_fn_vFree(oldObjects);
    }
    return copy;
}

// Gives back one reference per member and then frees the record. The navshape entries are not
// released here; a caller that has to release them does so beforehand, as
// OBJ_fn_vReleaseGameObject does.
void OBJ_fn_vFreeLinkedObjects(OBJ_st_LinkedObjects* record) {
    if (!record) return;
    for (uint32_t i = 0; i < record->uwObjectCount; ++i) {
        auto* object = static_cast<OBJ_cl_GameObject*>(record->apvEntries[i]);
        // The 0 leaves the navshapes of the member's own linked record unreleased if this was its
        // last reference.
        if (object) OBJ_fn_vReleaseGameObject(object, 0);
    }
    MEM_fn_vFree(record);
}

// ---- Release ---------------------------------------------------------------------------------
void OBJ_fn_vReleaseGameObject(OBJ_cl_GameObject* o, uint8_t releaseNavshapes) {
    // The caller must hold a reference. Everything below runs once, when the count goes from 1 to
    // 0.
    if (--o->m_uwReferenceCount != 0) return;
    PHY_st_DynamicsObject* d = OBJ_fn_pGetDynamics(o);
    if (d) PHY_fn_vActivateDynamics(d);
    OBJ_st_Extended* e = Ext(o);
    // This has to come before the identity flags are cleared, because that step takes the linked
    // record away and the navshapes could no longer be found.
    if (releaseNavshapes == 1 && (o->m_ulIdentity & OBJ_k_Id_LinkedObjects) && e && e->pstLinkedObjects) {
        OBJ_st_LinkedObjects* linked = e->pstLinkedObjects;
        for (uint32_t j = 0; j < linked->ucNavshapeCount; ++j) {
            void*& entry = linked->apvEntries[linked->uwObjectCount + j];
            if (entry) NAV_fn_vReleaseNavshape(static_cast<NAV_st_Navshape*>(entry));
            // The record is freed below; nothing may reach the released navshape through it.
            entry = nullptr;
        }
    }
    if ((o->m_ulIdentity & OBJ_k_Id_NavObject) && e && e->pstNavObject) {
        const bool attached = (o->m_ulIdentity & (OBJ_k_Id_NavObject | OBJ_k_Id_Extended)) ==
                              (OBJ_k_Id_NavObject | OBJ_k_Id_Extended);
        // Detached while the component still exists; clearing the flags below takes it from the
        // object.
        if (attached) NAV_fn_vDetachNavObject(e->pstNavObject);
    }
    // An identity of zero leaves the object without components. The steps above need those
    // components and so come first.
    OBJ_fn_vChangeIdentityFlags(o, 0);
    // Actor bindings hold no reference: they must not outlive the object.
    SEQ_fn_vForgetBoundObject(o);
    // The loader must drop the address before the slot is free, or a key could still lead to a
    // slot that no longer holds this object.
    LOA_fn_bForgetAddress(o, BIG_g_pstReader);
    OBJ_fn_vFreeSlotOfObject(o);
}

// ---- Reset -------------------------------------------------------------------------------------
void OBJ_fn_vResetGameObject(OBJ_cl_GameObject* o, uint32_t aiResetArgument) {
    const OBJ_fl_Status s = o->m_uwStatus;
    // The bits of 0x0060 are set in one case and cleared in the other, which also clears 0x2000.
    // In the second case a status of 0x2061 becomes 0x0001.
    if (s & OBJ_k_St_HiddenAtReset)
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>((s & ~OBJ_k_St_ClearedByReset) | 0x0060));
    else
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(s & ~0x2060));

    OBJ_st_Extended* e = Ext(o);
    // A copy of the flags on entry. Most tests below use it, while the sequence step may change
    // the live flags.
    const OBJ_fl_Identity id = o->m_ulIdentity;
    if ((id & OBJ_k_Id_GameStruct) && e && e->pstGameStruct) e->pstGameStruct->auwValues[1] = 0;
    o->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_RunsWhileFrozen);

    // Current placement goes back to the kept initial one, in whichever form the object has: full
    // matrix or position alone. Without a kept initial placement the object stays where it is.
    if ((id & OBJ_k_Id_InitialTransform) && o->m_pvTransform) {
        if (id & OBJ_k_Id_Matrix) *OBJ_fn_pstMatrix(o) = *OBJ_fn_pstInitialMatrix(o);
        else *OBJ_fn_pstPositionVector(o) = *OBJ_fn_pstInitialPositionVector(o);
    }
    if (id & OBJ_k_Id_AIInstance) {
        o->m_uwStatus |= OBJ_k_St_AIDriven;
        if (AI_st_Instance* ai = o->m_pstAIInstance) {
            AI_fn_vResetInstanceVariables(ai, aiResetArgument);
            // The second count starts again from the first, and the state flag must agree with it:
            // a count of 0 sets the flag, any other clears it.
            ai->m_uwTrackCount2 = ai->m_uwTrackCount;
            if (ai->m_uwTrackCount2 == 0) o->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;
            else o->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_AINoActiveTrack);
        }
    }
    if (o->m_pstVisual) GFX_fn_vRefreshVisual(o->m_pstVisual);
    if (e && e->pstEffectSet) {
        GFX_fn_vRestartEffectSet(e->pstEffectSet);
        // Looks through the overlapping objects for lights flagged for this and links them to the
        // effect set. The links are added after the restart, so the restart cannot undo them.
        if ((id & OBJ_k_Id_LitByLights) && e->ppoOverlaps) {
            for (uint16_t i = 0; i < e->uwOverlapCount; ++i) {
                OBJ_cl_GameObject* other = e->ppoOverlaps[i];
                OBJ_st_Extended* oe = other ? Ext(other) : nullptr;
                LIG_st_Light* light = oe && (other->m_ulIdentity & OBJ_k_Id_Light) ? oe->pstLight : nullptr;
                if (light && (light->m_uwFlags & LIG_k_FlagFxKeyAtReset)) GFX_fn_vAddEffectLink(e->pstEffectSet, light);
            }
        }
    }
    OBJ_fn_vRestartDynamics(o);
    // Done after the placement has been put back, so that the box is worked out for the restored
    // place.
    if (o->m_pstBoundingVolume) OBJ_fn_vUpdateBoundingBox(o, 1);
    if ((id & OBJ_k_Id_ShapeSet) && e && e->pstShapeSet) PHY_fn_vResetShapeSet(e->pstShapeSet);
    if ((id & OBJ_k_Id_CollisionInfo) && e && e->pstCollisionInfo) {
        OBJ_st_CollisionInfo* c = e->pstCollisionInfo;
        c->aucState[0] = c->aucState[1] = c->aucState[2] = 0;
        c->ucCombine = 0;
    }
    // Both flags are tested together because the Extended flag stands for a present extended
    // block: e is used here without a null test of its own. The navigation step below relies on
    // the same rule.
    if ((id & (OBJ_k_Id_Sound | OBJ_k_Id_Extended)) == (OBJ_k_Id_Sound | OBJ_k_Id_Extended) && e->pstSound &&
        (e->pstSound->ulFlags & SND_k_Comp_Actions))
        OBJ_fn_vClearSlotBackPointers(e->pstSound);
    // The tracking and rebuild marks belong to the network, so they are cleared only through an
    // element flagged as its owner.
    if (o->m_ucKind == OBJ_k_Kind_NetworkElement && e && e->pstNetworkElement &&
        (e->pstNetworkElement->m_uwFlags & NAV_k_NavshapeOwnsNetwork)) {
        if (NAV_st_Network* network = NAV_fn_poGetNetworkOfElement(e->pstNetworkElement)) {
            network->m_ulTracking = 0;
            network->m_ulRebuildQueued = 0;
        }
    }
    if ((id & (OBJ_k_Id_NavObject | OBJ_k_Id_Extended)) == (OBJ_k_Id_NavObject | OBJ_k_Id_Extended) && e->pstNavObject) {
        NAV_st_NavObject* nav = e->pstNavObject;
        // Detached first, then set back to its loaded values, so the fields do not change while
        // the object is still attached.
        NAV_fn_vDetachNavObject(nav);
        // The two top bits are set whatever the loaded flags hold: 0x00000005 becomes 0xC0000005.
        nav->m_ulFlags = nav->m_ulLoadedFlags | 0xC0000000u;
        nav->m_fValue = nav->m_fLoadedValue;
        nav->m_ucByte = nav->m_ucLoadedByte;
    }
    // Clears the top bit and keeps the lower seven, so 0x83 becomes 0x03.
    if (e && (id & OBJ_k_Id_Spawner)) e->ucSpawner &= 0x7F;
    if (e && e->pstAnimation) ACT_fn_vResetAnimComponent(e->pstAnimation, o);
    if (id & OBJ_k_Id_SequenceList) {
        // A list with nothing in it is not replayed; the object loses its sequence flag instead,
        // and later resets skip this step.
        if (e && e->pstSequenceList && !OBJ_fn_bIsSequenceListEmpty(e->pstSequenceList))
            OBJ_fn_vReplaySequences(e->pstSequenceList, o);
        else
            OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_SequenceList);
        o->m_ucRuntimeFlags &= static_cast<uint8_t>(~OBJ_k_Rt_SequencePlayed);
    }
    // Reads the live flags rather than the copy from the start, since the steps above can have
    // changed them.
    if (e && (o->m_ulIdentity & OBJ_k_Id_Light) && e->pstLight) LIG_fn_vResetLight(e->pstLight);
}

// ---- Copy ----------------------------------------------------------------------------------------
void OBJ_fn_vCopyGameObject(OBJ_cl_GameObject* d, OBJ_cl_GameObject* s) {
    // The flags of both objects and the old status are saved before d changes. The old flags tell
    // later steps what d owned before the copy, and the old status supplies the bits that survive
    // it.
    const OBJ_fl_Identity ps = s->m_ulIdentity;
    const OBJ_fl_Identity pd = d->m_ulIdentity;
    const OBJ_fl_Status sd = d->m_uwStatus;
    d->m_ulUserWord = s->m_ulUserWord;
    // Starts from zero so that bits found here after the flag change were put there by that
    // change, not left over from the old status.
    d->m_uwStatus = 0;
    d->m_ucKind = s->m_ucKind;
    // The destination gets exactly the source's components, freshly made.
    OBJ_fn_vChangeIdentityFlags(d, ps);

    d->m_ucStateFlags = s->m_ucStateFlags;
    d->m_ucRuntimeFlags = s->m_ucRuntimeFlags;
    d->m_ulControl = s->m_ulControl;
    // Joins three sets of bits: the source's status, what the flag change has just set, and the
    // bits of the old status that a copy keeps.
    d->m_uwStatus = static_cast<OBJ_fl_Status>(s->m_uwStatus | d->m_uwStatus | (sd & OBJ_k_St_KeptByCopy));
    // An object of this kind needs the extended block, so the flag is added even when the source's
    // flags lack it.
    if (s->m_ucKind == OBJ_k_Kind_NetworkElement) {
        d->m_ucKind = OBJ_k_Kind_NetworkElement;
        OBJ_fn_vChangeIdentityFlags(d, d->m_ulIdentity | OBJ_k_Id_Extended);
    }
    d->m_ucDistanceClasses = s->m_ucDistanceClasses;

    // Transform.
    if ((ps & OBJ_k_Id_Matrix) && s->m_pvTransform) {
        *OBJ_fn_pstMatrix(d) = *OBJ_fn_pstMatrix(s);
        if (ps & OBJ_k_Id_InitialTransform) *OBJ_fn_pstInitialMatrix(d) = *OBJ_fn_pstInitialMatrix(s);
    } else if ((ps & OBJ_k_Id_Position) && s->m_pvTransform) {
        *OBJ_fn_pstPositionVector(d) = *OBJ_fn_pstPositionVector(s);
        if (ps & OBJ_k_Id_InitialTransform) *OBJ_fn_pstInitialPositionVector(d) = *OBJ_fn_pstInitialPositionVector(s);
    }

    // Dynamics: a record of the source's kind for the same model.
    if (ps & OBJ_k_Id_Dynamics) {
        // The flag change can leave a dynamics record on d. It is deleted before the clone takes
        // its place.
        if (d->m_pstDynamics) PHY_fn_vDeleteDynamics(d->m_pstDynamics);
        d->m_pstDynamics = nullptr;
        if (PHY_st_DynamicsObject* sdyn = s->m_pstDynamics) {
            // The same model, or the same dynamics zone for a kind-1 record.
            d->m_pstDynamics = PHY_fn_poCloneDynamicsComponent(sdyn);
            // The clone must follow the destination's matrix; the source's belongs to another
            // object.
            if (d->m_pstDynamics) PHY_fn_vAttachDynamicsToMatrix(d->m_pstDynamics, OBJ_fn_pstMatrix(d));
        }
    }

    // Fetched only now, because the flag change above can create or remove the extended block.
    OBJ_st_Extended* de = Ext(d);
    OBJ_st_Extended* se = Ext(s);
    if ((ps & OBJ_k_Id_GameStruct) && de && se && de->pstGameStruct && se->pstGameStruct)
        *de->pstGameStruct = *se->pstGameStruct;
    if (d->m_pstVisual && s->m_pstVisual) GFX_fn_vCopyVisual(d->m_pstVisual, s->m_pstVisual);

    // Bounding volume.
    if ((ps & OBJ_k_Id_WorldBox) && d->m_pstBoundingVolume && s->m_pstBoundingVolume) {
        d->m_pstBoundingVolume->stWorldBox = s->m_pstBoundingVolume->stWorldBox;
        if (ps & OBJ_k_Id_LocalBox) d->m_pstBoundingVolume->stLocalBox = s->m_pstBoundingVolume->stLocalBox;
        if (ps & OBJ_k_Id_OrientedBox) d->m_pstBoundingVolume->stOrientedBox = s->m_pstBoundingVolume->stOrientedBox;
    }

    // Collision object: the same model with a reference of its own; the
    // selected entry is not copied.
    if (ps & OBJ_k_Id_CollisionObject) {
        if ((pd & OBJ_k_Id_CollisionObject) && d->m_pstCollisionObject) {
            OBJ_fn_vFreeCollisionObject(d->m_pstCollisionObject);
            d->m_pstCollisionObject = nullptr;
        }
        if (s->m_pstCollisionObject) {
            // A new record is made instead of copying the old one, because the model setter takes
            // the reference that this object will later give back.
            d->m_pstCollisionObject = OBJ_fn_pstNewCollisionObject();
            OBJ_fn_vSetCollisionObjectModel(d->m_pstCollisionObject, s->m_pstCollisionObject->pstModel);
        }
    }

    // Collision shape set: shared, or the set the source's set was made from.
    if (de && se && (ps & OBJ_k_Id_ShapeSet) && se->pstShapeSet) {
        PHY_st_ShapeSet* set = se->pstShapeSet->m_pstLinked ? se->pstShapeSet->m_pstLinked : se->pstShapeSet;
        OBJ_fn_vSetShapeSet(d, set);
    }

    // AI instance.
    if (d->m_ulIdentity & OBJ_k_Id_AIInstance) {
        AI_fn_vDeleteInstance(d->m_pstAIInstance);
        d->m_pstAIInstance = nullptr;
        if (s->m_pstAIInstance) {
            d->m_pstAIInstance = AI_fn_pDuplicateInstance(s->m_pstAIInstance);
            // The copy starts with its second count equal to the first, as after a reset. The
            // state flags came from the source and may reflect a different second count, so the
            // flag is worked out again.
            d->m_pstAIInstance->m_uwTrackCount2 = d->m_pstAIInstance->m_uwTrackCount;
            if (d->m_pstAIInstance->m_uwTrackCount2 == 0) d->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;
            else d->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_AINoActiveTrack);
        }
    }

    if (de && se) {
        // Particle component.
        if (d->m_ulIdentity & OBJ_k_Id_Particles) {
            if (!de->pstParticles) de->pstParticles = PAR_fn_pstNewParticleComponent(nullptr);
            // A source without a component gives a null model, and both the component and its
            // instance are then set to null, which drops whatever model they had.
            PAR_st_SystemModel* model = se->pstParticles ? se->pstParticles->m_pstModel : nullptr;
            PAR_fn_vSetComponentModel(de->pstParticles, model);
            if (!de->pstParticles->m_pstInstance) de->pstParticles->m_pstInstance = PAR_fn_pstNewSystemInstance(de->pstParticles);
            PAR_fn_vSetSystemModel(de->pstParticles->m_pstInstance, model);
        }
        // View component.
        if (d->m_ulIdentity & OBJ_k_Id_ViewComponent) {
            // Making the view here also settles the kind and clears the two status bits, which may
            // have just come over from the source. A view that already exists leaves kind and
            // status alone.
            if (!de->pstView) {
                de->pstView = GFX_fn_pstNewViewComponent();
                d->m_ucKind = OBJ_k_Kind_View;
                d->m_uwStatus &= static_cast<OBJ_fl_Status>(~(OBJ_k_St_Inactive | OBJ_k_St_HiddenAtReset));
            }
            if (se->pstView) GFX_fn_vCopyViewComponent(de->pstView, se->pstView);
        }
        if ((ps & OBJ_k_Id_Animation) && de->pstAnimation && se->pstAnimation)
            ACT_fn_vCopyAnimComponent(de->pstAnimation, se->pstAnimation);
        if ((ps & OBJ_k_Id_Light) && de->pstLight && se->pstLight) {
            // The light follows its own object's matrix: none during the copy,
            // so that the copy does not write the source's into it.
            de->pstLight->m_pstMatrix = nullptr;
            LIG_fn_vCopyLight(de->pstLight, se->pstLight, d);
            // From here on the light follows d's matrix. A destination without a full matrix
            // leaves the pointer null.
            de->pstLight->m_pstMatrix = (d->m_ulIdentity & OBJ_k_Id_Matrix) ? OBJ_fn_pstMatrix(d) : nullptr;
        }
        if (ps & OBJ_k_Id_LocalEnvironment) OBJ_fn_vCopyEnvironment(se->pstLocalEnvironment, de->pstLocalEnvironment);
        if (d->m_ulIdentity & OBJ_k_Id_Sound) {
            if (!de->pstSound) de->pstSound = SND_fn_poNewObjectSoundComponent();
            if (se->pstSound) SND_fn_vCopyObjectSoundComponent(de->pstSound, se->pstSound);
        }
        if ((ps & OBJ_k_Id_SequenceList) && se->pstSequenceList) {
            // The old list is freed before the clone replaces it, as the pointer is the way to
            // reach it.
            if (de->pstSequenceList) OBJ_fn_vFreeSequenceList(de->pstSequenceList);
            de->pstSequenceList = OBJ_fn_poCloneReferenceList(se->pstSequenceList);
        }
        if ((ps & OBJ_k_Id_LinkedObjects) && se->pstLinkedObjects) {
            if ((pd & OBJ_k_Id_LinkedObjects) && de->pstLinkedObjects) {
                OBJ_st_LinkedObjects* previous = de->pstLinkedObjects;
                // The field is cleared before the record is freed: freeing releases the members,
                // and nothing should reach the record through d meanwhile.
                de->pstLinkedObjects = nullptr;
                OBJ_fn_vFreeLinkedObjects(previous);
            }
            // With 1 the copy shares the source's members and adds a reference to each, whereas
            // another flag would duplicate the whole group.
            de->pstLinkedObjects = OBJ_fn_pstDuplicateLinkedObjects(se->pstLinkedObjects, d, 1);
        }
        if ((ps & OBJ_k_Id_NavObject) && de->pstNavObject && se->pstNavObject) {
            NAV_fn_vCopyNavObjectSettings(de->pstNavObject, se->pstNavObject);
        }
        if ((ps & OBJ_k_Id_EffectSet) && de->pstEffectSet && se->pstEffectSet) {
            GFX_fn_vCopyEffectSet(de->pstEffectSet, se->pstEffectSet);
            // The effect set must read the destination's own transform, so it is bound again after
            // the copy: to the matrix if there is one, else to the position.
            if (s->m_ulIdentity & OBJ_k_Id_Matrix) GFX_fn_vBindFxSetGlobal(de->pstEffectSet, OBJ_fn_pstMatrix(d));
            else GFX_fn_vBindFxSetLocal(de->pstEffectSet, OBJ_fn_pstPositionVector(d));
        }
        if (ps & OBJ_k_Id_Spawner) {
            // The top bit is run state and is not carried over, just as a reset clears it; the low
            // seven bits are.
            de->ucSpawner = static_cast<uint8_t>(se->ucSpawner & 0x7F);
            de->ucSpawner2 = se->ucSpawner2;
        }
    }
}

// ---- Transform helpers of a group ------------------------------------------------------------
// A drawing thread reads the frame's snapshot, never the live block that the
// frame's tasks may be changing. An object left out of the snapshot has no
// other copy: the live block is the best there is.
void* OBJ_fn_pGetTransform(OBJ_cl_GameObject* o) {
    // The result can have two forms. A snapshot entry gives a full matrix, while the live block of
    // an object without the matrix flag holds a position, so a caller has to check the flags
    // before reading a rotation.
    if (SAF_fn_bThreadReadsSafeData()) {
        if (SAF_st_Entry* entry = SAF_fn_pstGetObjectEntry(o)) return &entry->stMatrix;
    }
    return o->m_pvTransform;
}

MATH_st_Vector* OBJ_fn_pGetPositionSafe(OBJ_cl_GameObject* o) { return SAF_fn_pstGetObjectPosition(o); }

// ---- The whole table -------------------------------------------------------------------------------
void OBJ_fn_vRebuildAllAIModelLists() {
    OBJ_fn_vForEachLiveObject([](OBJ_cl_GameObject* o) {
        if ((o->m_ulIdentity & OBJ_k_Id_AIInstance) && o->m_pstAIInstance) AI_fn_vRebuildModelList(o->m_pstAIInstance);
    });
}

void OBJ_fn_vRelocateAllObjects() {
    OBJ_fn_vRelocateWorldIdTables();
    OBJ_fn_vForEachLiveObject(OBJ_fn_vRelocateGameObject);
}

// ---- Relocation step of one object ---------------------------------------------------------------
namespace {

// A component's own step runs on the translated pointer, or on the
// untranslated one when it lies outside the heap (data loaded elsewhere).
template <class T> void Step(T*& field, void (*step)(T*)) {
    // The field is translated first, so that the step works on the block at its new address.
    MEM_fn_vRelocate(field);
    if (MEM_fn_bShouldFollow(field)) step(field);
}

void RelocateOverlaps(OBJ_st_Extended* e) {
    // The array itself comes first, since the loop below reads its entries through the new
    // address.
    MEM_fn_vRelocate(e->ppoOverlaps);
    if (!e->ppoOverlaps) return;
    // Entries point into the object table, outside the heap: they do not move.
    for (uint16_t i = 0; i < e->uwOverlapCount; ++i) MEM_fn_vRelocate(e->ppoOverlaps[i]);
}

void RelocateCollisionInfo(OBJ_st_CollisionInfo* c) {
    if (!MEM_fn_bBeginRelocation(c)) return;
    MEM_fn_vRelocate(c->pvLink);
    MEM_fn_vRelocate(c->stFirstContact.pvPointer);
    MEM_fn_vRelocate(c->stSecondContact.pvPointer);
}

}  // namespace

void OBJ_fn_vRelocateGameObject(OBJ_cl_GameObject* o) {
    // The object's own blocks are translated before anything is reached through them. The steps
    // below read the extended block at its new address and hand the new transform and box pointers
    // to the visual.
    MEM_fn_vRelocate(o->m_pstExtended);
    MEM_fn_vRelocate(o->m_pstAIInstance);
    MEM_fn_vRelocate(o->m_pvTransform);
    MEM_fn_vRelocate(o->m_pstBoundingVolume);
    GFX_fn_vRelocateVisualRef(&o->m_pstVisual);
    Step(o->m_pstCollisionObject, OBJ_fn_vRelocateCollisionObject);
    Step(o->m_pstDynamics, PHY_fn_vRelocateDynamics);
    // The instance pointer was already translated with the others above, so only its own step runs
    // here; going through Step would translate it a second time.
    if (MEM_fn_bShouldFollow(o->m_pstAIInstance)) AI_fn_vRelocateInstance(o->m_pstAIInstance);
    // Pointers of the components to the object's own blocks.
    if (o->m_pstVisual) {
        // The visual keeps copies of these two pointers. They are written again from the
        // translated fields instead of being translated on their own.
        o->m_pstVisual->m_pvTransform = o->m_pvTransform;
        o->m_pstVisual->m_pvBoundingVolume = o->m_pstBoundingVolume;
    }
    if (OBJ_st_Extended* e = o->m_pstExtended) {
        Step(e->pstSound, SND_fn_vFixUpObjectSoundComponent);
        Step(e->pstEffectSet, GFX_fn_vRelocateFxSet);
        Step(e->pstShapeSet, PHY_fn_vRelocateShapeSet);
        Step(e->pstView, GFX_fn_vRelocateViewComponent);
        Step(e->pstParticles, PAR_fn_vRelocateParticleComponent);
        Step(e->pstLocalEnvironment, GDRV_fn_vRelocateLocalEnvironment);
        Step(e->pstLinkedObjects, NAV_fn_vRelocateNavshapeList);
        Step(e->pstSequenceList, OBJ_fn_vRelocateSequenceList);
        Step(e->pstNavObject, NAV_fn_vRelocateNavObject);
        Step(e->pstAnimation, ACT_fn_vRelocateAnimComponent);
        // Only the pointer is translated, with no step for what lies behind it. The network
        // element below is treated the same way.
        MEM_fn_vRelocate(e->pstGameStruct);
        Step(e->pstLight, LIG_fn_vRelocateLight);
        RelocateOverlaps(e);
        Step(e->pstCollisionInfo, RelocateCollisionInfo);
        MEM_fn_vRelocate(e->pstNetworkElement);
    }
    MEM_fn_vRelocate(o->m_pvPointerWord);
}

// ---- Groups of linked objects ----------------------------------------------------------------------
namespace {

// Null covers a missing flag, a missing extended block and an empty field, so callers need a
// single test.
OBJ_st_LinkedObjects* LinkedOf(OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_LinkedObjects) && o->m_pstExtended ? o->m_pstExtended->pstLinkedObjects : nullptr;
}

OBJ_cl_GameObject* Member(OBJ_st_LinkedObjects* linked, uint32_t i) {
    return static_cast<OBJ_cl_GameObject*>(linked->apvEntries[i]);
}

// The flag alone is not enough: the transform block must exist too. Where this is false but a
// block exists, the helpers below treat it as a position.
bool HasFullMatrix(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform; }

// The current placement as a matrix (identity rotation without a full matrix).
MATH_st_Matrix Current(OBJ_cl_GameObject* o) {
    // An object without a transform block comes out as the plain identity matrix, placed at the
    // origin.
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    if (HasFullMatrix(o)) m = *OBJ_fn_pstMatrix(o);
    else if (o->m_pvTransform) m.T = *OBJ_fn_pstPositionVector(o);
    return m;
}

// The initial placement when one is kept, else the current one.
MATH_st_Matrix Initial(OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_InitialTransform) || !o->m_pvTransform) return Current(o);
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    if (HasFullMatrix(o)) m = *OBJ_fn_pstInitialMatrix(o);
    else m.T = *OBJ_fn_pstInitialPositionVector(o);
    return m;
}

// Writes as much as the object can hold: the rotation is dropped for one with a position alone,
// and nothing is written without a transform block.
void Place(OBJ_cl_GameObject* o, const MATH_st_Matrix& m) {
    if (HasFullMatrix(o)) *OBJ_fn_pstMatrix(o) = m;
    else if (o->m_pvTransform) *OBJ_fn_pstPositionVector(o) = m.T;
}

// Does nothing for an object that keeps no initial placement. For such an object Initial gives the
// current placement.
void KeepAsInitial(OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_InitialTransform) || !o->m_pvTransform) return;
    if (HasFullMatrix(o)) *OBJ_fn_pstInitialMatrix(o) = *OBJ_fn_pstMatrix(o);
    else *OBJ_fn_pstInitialPositionVector(o) = *OBJ_fn_pstPositionVector(o);
}

// The members at the same place in two groups, pair by pair, as far as the
// shorter list goes; empty places are passed over.
template <class Step> void ForPairedMembers(OBJ_st_LinkedObjects* d, OBJ_st_LinkedObjects* s, Step step) {
    // Groups of 3 and 5 members give the pairs 0 to 2; the last two members of the longer group
    // are left as they are.
    const uint32_t n = d->uwObjectCount < s->uwObjectCount ? d->uwObjectCount : s->uwObjectCount;
    for (uint32_t i = 0; i < n; ++i) {
        OBJ_cl_GameObject* a = Member(d, i);
        OBJ_cl_GameObject* b = Member(s, i);
        if (a && b) step(a, b);
    }
}

}  // namespace

void OBJ_fn_vCopyGroupAIState(OBJ_cl_GameObject* destinationGroup, OBJ_cl_GameObject* sourceGroup) {
    OBJ_st_LinkedObjects* d = LinkedOf(destinationGroup);
    OBJ_st_LinkedObjects* s = LinkedOf(sourceGroup);
    if (!d || !s) return;
    ForPairedMembers(d, s, [d](OBJ_cl_GameObject* a, OBJ_cl_GameObject* b) {
        if (!a->m_pstAIInstance || !b->m_pstAIInstance) return;
        AI_fn_vCopyInstanceState(a->m_pstAIInstance, b->m_pstAIInstance, d);
        // The copied state can bring another second track count, so the flag is matched to it
        // again.
        if (a->m_pstAIInstance->m_uwTrackCount2 == 0) a->m_ucStateFlags |= OBJ_k_Sf_AINoActiveTrack;
        else a->m_ucStateFlags &= static_cast<uint8_t>(~OBJ_k_Sf_AINoActiveTrack);
    });
}

namespace {

// The element that stands for a member of a group: found among the group's navshapes.
NAV_st_Element* GroupElementOf(OBJ_st_LinkedObjects* linked, OBJ_cl_GameObject* member) {
    // Navshape entries start right after the objects. The search ends at the first navshape that
    // knows the member, and null means that none does.
    for (uint32_t j = 0; j < linked->ucNavshapeCount; ++j) {
        const auto* navshape = static_cast<const NAV_st_Navshape*>(linked->apvEntries[linked->uwObjectCount + j]);
        if (NAV_st_Element* e = NAV_fn_poFindEntryByKey(navshape, member)) return e;
    }
    return nullptr;
}

}  // namespace

void OBJ_fn_vCopyGroupNetworkState(OBJ_cl_GameObject* destinationGroup, OBJ_cl_GameObject* sourceGroup) {
    OBJ_st_LinkedObjects* d = LinkedOf(destinationGroup);
    OBJ_st_LinkedObjects* s = LinkedOf(sourceGroup);
    if (!d || !s) return;
    ForPairedMembers(d, s, [d, s](OBJ_cl_GameObject* a, OBJ_cl_GameObject* b) {
        // Both sides must be network elements, since the state copied here belongs to the element
        // and not to the object.
        if (a->m_ucKind != OBJ_k_Kind_NetworkElement || b->m_ucKind != OBJ_k_Kind_NetworkElement) return;
        NAV_st_Element* to = GroupElementOf(d, a);
        const NAV_st_Element* from = GroupElementOf(s, b);
        if (!to || !from) return;
        // The loaded fields take the same values as the current ones, so the copied state also
        // counts as the element's loaded state.
        to->uwState = to->uwLoadedState = from->uwState;
        to->ulValue = to->ulLoadedValue = from->ulValue;
    });
    // Navshapes are paired by their place after the objects, counted in each group by itself. With
    // 4 objects in d and 3 in s, the first pair is entry 4 of d and entry 3 of s.
    const uint32_t shapes = d->ucNavshapeCount < s->ucNavshapeCount ? d->ucNavshapeCount : s->ucNavshapeCount;
    for (uint32_t j = 0; j < shapes; ++j) {
        auto* to = static_cast<NAV_st_Navshape*>(d->apvEntries[d->uwObjectCount + j]);
        const auto* from = static_cast<const NAV_st_Navshape*>(s->apvEntries[s->uwObjectCount + j]);
        if (to && from) to->m_uwTag = to->m_uwLoadedTag = from->m_uwTag;
    }
}

// Gives group A the arrangement of template B and leaves A where it stands. A moves to B's place
// first, the members take their counterparts' places, and the whole is then carried back with A.
// With B at x = 10, its member at 12 and A at 100, A's member goes to 12 and ends at 102. The
// example supposes that A keeps an initial placement.
void OBJ_fn_vRebaseGroup(OBJ_cl_GameObject* a, OBJ_cl_GameObject* b) {
    OBJ_st_LinkedObjects* la = LinkedOf(a);
    OBJ_st_LinkedObjects* lb = LinkedOf(b);
    // Members are matched by index, so the two counts must agree. Nothing has been changed yet
    // when this returns.
    if (!la || !lb || la->uwObjectCount != lb->uwObjectCount) {
        DBG_fn_vError("Rebasing a group on a template with another number of linked objects\n");
        return;
    }
    // 1 and 2: A's placement saved, then A takes B's arrangement.
    MATH_st_Matrix saved = Current(a);
    // A also takes B's form of transform. Against a template with a position alone, A gives up its
    // full matrix, and its saved rotation is not put back later.
    if (HasFullMatrix(b)) {
        if (!HasFullMatrix(a)) OBJ_fn_vChangeIdentityFlags(a, a->m_ulIdentity | OBJ_k_Id_Matrix);
        *OBJ_fn_pstMatrix(a) = *OBJ_fn_pstMatrix(b);
    } else {
        OBJ_fn_vChangeIdentityFlags(a, (a->m_ulIdentity & ~OBJ_k_Id_Matrix) | OBJ_k_Id_Position);
        *OBJ_fn_pstPositionVector(a) = Current(b).T;
    }
    // 3. The members take the template's members' places.
    KeepAsInitial(a);
    for (uint32_t i = 0; i < la->uwObjectCount; ++i) {
        OBJ_cl_GameObject* ai = Member(la, i);
        OBJ_cl_GameObject* bi = Member(lb, i);
        // Members without a transform block are passed over here and get a position in step 6.
        if (!ai || !bi || !ai->m_pvTransform) continue;
        // Rotation is taken over only when both have one. Otherwise the member keeps its own
        // rotation and takes just the template's position.
        if (HasFullMatrix(ai) && HasFullMatrix(bi)) *OBJ_fn_pstMatrix(ai) = *OBJ_fn_pstMatrix(bi);
        else Place(ai, [&] { MATH_st_Matrix m = Current(ai); m.T = Current(bi).T; return m; }());
        KeepAsInitial(ai);
    }
    // 4. A back in its own place.
    if (!(a->m_ulIdentity & OBJ_k_Id_Position)) OBJ_fn_vChangeIdentityFlags(a, a->m_ulIdentity | OBJ_k_Id_Position);
    // The initial placement, where one is kept, still holds B's place from step 3. The difference
    // between the two is what step 5 measures.
    if (HasFullMatrix(a)) *OBJ_fn_pstMatrix(a) = saved;
    else *OBJ_fn_pstPositionVector(a) = saved.T;
    // 5. The change from A's initial placement to its current one.
    const MATH_st_Matrix initialA = Initial(a);
    const MATH_st_Matrix currentA = Current(a);
    MATH_st_Matrix delta = MATH_g_stIdentityMatrix;
    // Undoes the initial placement and then applies the current one, so delta carries B's place to
    // A's. If A keeps no initial placement the two are equal, delta changes nothing, and the
    // members stay at the template's places.
    if (HasFullMatrix(a)) {
        MATH_st_Matrix inverse;
        MATH_fn_vInvertMatrix(&inverse, &initialA);
        MATH_fn_vMulMatrixAffine(&delta, &inverse, &currentA);
    } else {
        // Without a matrix there is no rotation to carry, so delta is a plain shift: from 10 to
        // 100 it is 90.
        delta.T = {currentA.T.x - initialA.T.x, currentA.T.y - initialA.T.y, currentA.T.z - initialA.T.z};
    }
    // 6. The members follow.
    for (uint32_t i = 0; i < la->uwObjectCount; ++i) {
        OBJ_cl_GameObject* ai = Member(la, i);
        if (!ai) continue;
        if (!ai->m_pvTransform) {
            // The member had no block to hold a place, so the flag has to make one before the
            // position is written.
            OBJ_fn_vChangeIdentityFlags(ai, ai->m_ulIdentity | OBJ_k_Id_Position);
            *OBJ_fn_pstPositionVector(ai) = delta.T;
            continue;
        }
        // Both ways this is the place taken in step 3: the kept initial one, or the current one
        // for a member that keeps none.
        const MATH_st_Matrix initial = Initial(ai);
        const MATH_st_Vector offset = {initial.T.x - initialA.T.x, initial.T.y - initialA.T.y,
                                       initial.T.z - initialA.T.z};
        MATH_st_Vector rotated;
        // The distance from A is turned with the group. In the example above the offset is 2; a
        // half turn about the z axis makes it -2, and the member ends at 98 instead of 102.
        MATH_fn_vRotateVector(&rotated, &delta, &offset);
        MATH_st_Matrix placed;
        MATH_fn_vMulMatrixAffine(&placed, &initial, &delta);
        // The product gives the rotation, but its translation is replaced: the member has to turn
        // about A, so its position is A's current one plus the turned offset.
        placed.T = {currentA.T.x + rotated.x, currentA.T.y + rotated.y, currentA.T.z + rotated.z};
        Place(ai, placed);
    }
    // 7. A keeps its new placement as its initial one.
    KeepAsInitial(a);
}

void OBJ_fn_vClearSlotBackPointers(SND_tdstObjectSoundComponent* component) {
    // The game object each action holds: the places of the list, or the single action.
    void** slots[10];
    // The array receives the addresses of the fields that hold the objects, not their values, so
    // writing through them clears the component itself.
    const uint32_t n = SND_fn_ulComponentActionObjectSlots(component, slots);
    for (uint32_t i = 0; i < n; ++i) *slots[i] = nullptr;
}
