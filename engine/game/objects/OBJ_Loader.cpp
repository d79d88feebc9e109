// The game-object record loader.
//
// The record is read twice over the same bytes. The first pass only checks:
// it follows every section the flags call for, with the decisions that depend
// on the loader (is the template loaded, is a key in the bigfile) taken from
// the loader's tables, and builds nothing. Only a record that holds all of
// its sections is read a second time, for real. This way no component,
// entry or pending request is ever left behind by a record cut short: the
// loader writes into the slots of pending requests later, so they must not
// point into records that are thrown away.
#include "engine/game/objects/detail/OBJ_Loader.h"

#include <cstring>
#include <vector>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/animation/ACT.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/game/objects/detail/OBJ_Environment.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/OBJ_TemplateLinks.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/game/objects/detail/OBJ_WorldIds.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/foundation/records/world/WOR_Record.h"


namespace {

constexpr uint32_t k_Transform = OBJ_k_Id_Position;
constexpr uint32_t k_FullMatrix = OBJ_k_Id_Matrix;
constexpr uint32_t k_InitialTransform = OBJ_k_Id_InitialTransform;
constexpr uint16_t k_StatusLightOnly = 0x8000;
constexpr uint8_t k_AnimLinkBit = 0x02;
constexpr uint32_t k_KindKeyRecord = 0x00000100;
constexpr uint32_t k_RecordSpecial = 0x40;
constexpr uint32_t k_RecordVisual = 0x8;
constexpr uint32_t k_RecordEffects = 0x20000;
constexpr uint32_t k_RecordCollision = 0x20;
constexpr uint16_t k_SpecialClearedStatus = OBJ_k_St_Inactive | OBJ_k_St_HiddenAtReset;

bool EmbedsDynamicsKind(uint8_t kind) {
    switch (kind) {
        case 0xE0: case 0xE1: case 0xE2: case 0xE4: case 0xE5: case 0xE6: case 0xE8: return true;
        default: return false;
    }
}

int32_t EntryOf(uint32_t key) {
    if (!BIG_g_pstReader || key == OBJ_k_NoKey || key == OBJ_k_AbsentKey) return -1;
    return BIG_fn_lFindKey(BIG_g_pstReader, key);
}

// The record an entry's loader built, null while it is not loaded.
void* LoadedAddress(uint32_t key) {
    const int32_t e = EntryOf(key);
    return e < 0 ? nullptr : BIG_g_pstReader->m_pstEntries[e].m_pvAddress;
}

bool IsKeyOfType(uint32_t key, uint16_t type) {
    return EntryOf(key) >= 0 && BIG_fn_uwGetEntryType(key) == type;
}

// A template is delivered at once when it is a game object that is loaded
// already (the type has no after-load handler, so the loader hands loaded
// objects over at once).
bool TemplateDeliverable(uint32_t key) {
    return IsKeyOfType(key, OBJ_k_GameObjectType) && LoadedAddress(key) != nullptr;
}

// A request made at the end of the read, once the object is complete.
struct Deferred {
    uint32_t key;
    uint16_t flags;
    uintptr_t user;
    void** slot;
    uint32_t removeOnFailure;       // identity bit removed when refused
    uint8_t kindOnFailure;          // 1: the kind byte becomes 0 when refused
    uint16_t type = LOA_k_NoType;   // the record type the slot holds; a key of another type is refused
};

struct Pass {
    bool dry;
    ByteReader data;
    ByteReader keys;
    WOR_cl_World* world;
    uint32_t recordKey;
    OBJ_cl_GameObject* o = nullptr;
    std::vector<Deferred> deferred;
    // Keyed item list, requested last with its completion callback.
    uint32_t keyedItemList = OBJ_k_NoKey;
};

void SetIdentity(OBJ_cl_GameObject* o, uint32_t id) { OBJ_fn_vChangeIdentityFlags(o, id); }

OBJ_st_Extended* Ext(OBJ_cl_GameObject* o) { return o ? o->m_pstExtended : nullptr; }

// Runs a reader that takes the bigfile reader's cursors: they are set on the
// pass's position in the copy of the entry, and the pass continues where the
// reader left them.
template <class F> void WithReaderCursors(Pass& p, const uint8_t* base, uint32_t size, F&& read) {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r) {
        // No bigfile reader (a record read outside the loader): the list is
        // stepped over as the reader would take it.
        const uint8_t n = p.data.u8();
        p.keys.skip(size_t(n) * 4);
        return;
    }
    uint8_t* const savedData = r->m_pucDataCursor;
    uint8_t* const savedKeys = r->m_pucKeyCursor;
    uint8_t* const savedStart = r->m_pucPayloadStart;
    const uint32_t savedRemaining = r->m_ulRemaining;
    uint8_t* const b = const_cast<uint8_t*>(base);
    const size_t payload = static_cast<size_t>(p.data.data() - base);
    r->m_pucPayloadStart = b + payload;
    r->m_ulRemaining = static_cast<uint32_t>(size - payload);
    r->m_pucDataCursor = const_cast<uint8_t*>(p.data.cursor());
    r->m_pucKeyCursor = const_cast<uint8_t*>(p.keys.cursor());
    read();
    p.data.skip(static_cast<size_t>(r->m_pucDataCursor - p.data.cursor()));
    p.keys.skip(static_cast<size_t>(r->m_pucKeyCursor - p.keys.cursor()));
    r->m_pucDataCursor = savedData;
    r->m_pucKeyCursor = savedKeys;
    r->m_pucPayloadStart = savedStart;
    r->m_ulRemaining = savedRemaining;
}

// The AI section in the checking pass: the real reader in its dry mode, so
// that nothing is asked for.
void MeasureAIInstance(Pass& p) {
    const bool wasDry = AI_fn_bDryRead();
    AI_fn_vSetDryRead(true);
    AI_st_KeyCursor keys{&p.keys};
    AI_st_Instance* inst = AI_fn_pReadInstance(p.data, keys, p.world);
    AI_fn_vSetDryRead(wasDry);
    if (inst) AI_fn_vDeleteInstance(inst);
}

// The sections of the record in order. Returns false only when the light
// cannot be read (the data checks are the checking pass's).
bool ReadSections(Pass& p, const uint8_t* base, uint32_t size) {
    ByteReader& data = p.data;
    ByteReader& keys = p.keys;
    const bool dry = p.dry;

    // 2-4. Exclusion, identity, status (tested by the caller).
    data.u32();
    uint32_t F = data.u32();
    if (F & (k_FullMatrix | k_InitialTransform)) F |= k_Transform;
    const uint16_t W = data.u16();

    // 5-6. Animation flags, world key id and record key.
    OBJ_cl_GameObject* o = p.o;
    const uint8_t animationFlags = data.u8();
    if (!dry) {
        if (p.world) OBJ_fn_ucGetKeyId(o, p.world->m_ulKey);
        o->m_ulBigfileKey = p.recordKey;
        o->m_ucAnimationFlags = animationFlags;
        o->m_ucRuntimeFlags = 0;
    }

    // 7. Template.
    const uint32_t T = keys.u32();
    const bool templatesOn = WOR_fn_bTemplatesOn();
    bool standalone = true;
    WOR_st_ObjectLink* link = nullptr;
    WOR_st_WorldEntry* worldEntry = nullptr;
    bool ownEntry = false;
    if (templatesOn && T != OBJ_k_NoKey) {
        bool delivered;
        if (dry) {
            delivered = TemplateDeliverable(T);
        } else {
            link = WOR_fn_poNewLinkEntry(o);
            if (IsKeyOfType(T, OBJ_k_GameObjectType))
                LOA_fn_bRequestLoad(T, LOA_k_AddReference, 0, reinterpret_cast<void**>(&link->poParent));
            delivered = link->poParent != nullptr;
        }
        standalone = !delivered;
        if (delivered) {
            if (!dry) {
                o->m_ucRuntimeFlags |= OBJ_k_Rt_PendingTemplate;
                worldEntry = WOR_fn_poFindWorldEntry(link->poParent);
                if (!worldEntry) worldEntry = WOR_fn_poNewWorldEntry(link->poParent);
            }
        } else {
            ownEntry = true;
        }
    } else if (templatesOn) {
        ownEntry = true;
    }
    if (ownEntry && !dry) worldEntry = WOR_fn_poNewWorldEntry(o);
    const uint32_t G = standalone ? F : F & OBJ_k_InstanceIdentityMask;
    const uint32_t GF = G | F;

    // 8. Identity and status.
    if (!dry) {
        SetIdentity(o, G);
        OBJ_fn_vChangeStatusFlags(o, W);
    }

    // 9. Transform.
    if (F & (k_InitialTransform | k_Transform)) {
        const bool matrix = (F & k_FullMatrix) != 0;
        MATH_st_Matrix m;
        MATH_st_Vector v{};
        if (matrix) {
            float f[16];
            for (float& x : f) x = data.f32();
            std::memcpy(&m, f, sizeof(f));
        } else {
            v.x = data.f32();
            v.y = data.f32();
            v.z = data.f32();
        }
        if (!dry && o->m_pvTransform) {
            const bool initial = (F & k_InitialTransform) && (o->m_ulIdentity & k_InitialTransform);
            if (matrix && (o->m_ulIdentity & k_FullMatrix)) {
                *OBJ_fn_pstMatrix(o) = m;
                if (initial) *OBJ_fn_pstInitialMatrix(o) = m;
            } else if (!matrix && !(o->m_ulIdentity & k_FullMatrix)) {
                *OBJ_fn_pstPositionVector(o) = v;
                if (initial) *OBJ_fn_pstInitialPositionVector(o) = v;
            } else if (matrix) {
                // The object keeps a position only (an instance's flags): the
                // record's translation row gives it.
                *OBJ_fn_pstPositionVector(o) = m.T;
                if (initial) *OBJ_fn_pstInitialPositionVector(o) = m.T;
            } else {
                OBJ_fn_pstMatrix(o)->T = v;
                if (initial) OBJ_fn_pstInitialMatrix(o)->T = v;
            }
        }
    }

    // 10. Dynamics.
    uint32_t D = OBJ_k_AbsentKey;
    if (GF & OBJ_k_Id_Dynamics) {
        ByteReader dynamicsKey = keys;
        D = keys.u32();
        if (standalone && D != OBJ_k_AbsentKey && !dry) {
            // A joint set or a dynamics zone, requested into the record's
            // slot; a key of any other kind leaves the object without one.
            PHY_st_DynamicsObject* dynamics = PHY_fn_pReadDynamicsRef(o, dynamicsKey);
            if (dynamics) OBJ_fn_vSetDynamics(o, dynamics);
            else SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_Dynamics);
        }
    }

    // 11. Visual.
    if (GF & OBJ_k_Id_Visual) {
        GFX_st_Visual* v = dry ? nullptr : o->m_pstVisual;
        if (v) {
            if (G & OBJ_k_Id_WorldBox) v->m_pvBoundingVolume = o->m_pstBoundingVolume;
            if (G & OBJ_k_Id_Visual) {
                v->m_pvTransform = o->m_pvTransform;
                if (G & k_FullMatrix) v->m_ulFlags &= ~GFX_k_VisualPositionOnly;
                else v->m_ulFlags |= GFX_k_VisualPositionOnly;
            }
        }
        if (v) GFX_fn_bReadVisual(v, reinterpret_cast<uintptr_t>(o), data, keys);
        else GFX_fn_vSkipVisual(data, keys);
    }

    // 12. Animation.
    if (GF & OBJ_k_Id_Animation) {
        if (standalone) ACT_fn_vLoadAnimComponentKey(Ext(o) ? Ext(o)->pstAnimation : nullptr, keys);
        else keys.skip(4);
    }

    // 13. Light.
    // The checking pass, and an object without the component, read the
    // light into a scratch record without asking for its keys.
    if (G & OBJ_k_Id_Light) {
        LIG_st_Light* own = (!dry && Ext(o)) ? Ext(o)->pstLight : nullptr;
        LIG_st_Light* light = own ? own : LIG_fn_pstCreateLight();
        const bool read = LIG_fn_bReadLight(light, data, keys, own != nullptr);
        if (!own) LIG_fn_vDestroyLight(light);
        if (!read && !dry) return false;
    }

    // 14. AI.
    if (G & OBJ_k_Id_AIInstance) {
        if (dry) {
            MeasureAIInstance(p);
        } else {
            AI_st_KeyCursor cursor{&keys};
            AI_st_Instance* inst = AI_fn_pReadInstance(data, cursor, p.world);
            if (inst && (o->m_ulIdentity & OBJ_k_Id_AIInstance)) {
                o->m_pstAIInstance = inst;
            } else {
                if (inst) AI_fn_vDeleteInstance(inst);
                SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_AIInstance);
            }
        }
    }

    // 15. Collision-shape set by key. Only a shape set may land in the
    // object's set slot.
    uint32_t S = OBJ_k_AbsentKey;
    if (GF & OBJ_k_Id_ShapeSet) {
        S = keys.u32();
        if (S != OBJ_k_AbsentKey) {
            if (standalone && !dry && Ext(o) && (o->m_ulIdentity & OBJ_k_Id_ShapeSet)) {
                if (IsKeyOfType(S, PHY_k_ShapeSetType))
                    p.deferred.push_back({S, LOA_k_AddReference, 0,
                                          reinterpret_cast<void**>(&Ext(o)->pstShapeSet), OBJ_k_Id_ShapeSet, 0});
                else
                    SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_ShapeSet);
            }
            data.skip(4);
        }
    }

    // 16. World-side link: a keyed item list.
    if (GF & k_RecordCollision) {
        const uint32_t K = keys.u32();
        if (standalone && !dry) {
            if (animationFlags & k_AnimLinkBit) {
                // Only a keyed item list goes into the slot; another key
                // leaves it empty, as an undelivered one does.
                if ((o->m_ulIdentity & OBJ_k_Id_CollisionObject) && IsKeyOfType(K, OBJ_k_KeyedItemListType))
                    p.keyedItemList = K;
            } else {
                if (o->m_pstCollisionObject) o->m_pstCollisionObject->pstModel = nullptr;
                SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_CollisionObject);
            }
        }
    }

    // 17. Bounding box.
    if ((G & OBJ_k_Id_WorldBox) && (G & OBJ_k_Id_LocalBox)) {
        GEO_st_Box box;
        box.stMin.x = data.f32();
        box.stMin.y = data.f32();
        box.stMin.z = data.f32();
        box.stMax.x = data.f32();
        box.stMax.y = data.f32();
        box.stMax.z = data.f32();
        if (!dry) {
            if ((F & k_InitialTransform) && (o->m_ulIdentity & k_InitialTransform) && o->m_pvTransform) {
                MATH_st_Vector p0 = (o->m_ulIdentity & k_FullMatrix) ? OBJ_fn_pstInitialMatrix(o)->T
                                                                      : *OBJ_fn_pstInitialPositionVector(o);
                if (p.world) {
                    p0.x -= p.world->m_stWorldOffset.x;
                    p0.y -= p.world->m_stWorldOffset.y;
                    p0.z -= p.world->m_stWorldOffset.z;
                }
                box.stMin.x -= p0.x, box.stMin.y -= p0.y, box.stMin.z -= p0.z;
                box.stMax.x -= p0.x, box.stMax.y -= p0.y, box.stMax.z -= p0.z;
            }
            SetIdentity(o, o->m_ulIdentity | OBJ_k_Id_LocalBox | OBJ_k_Id_WorldBox);
            OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~OBJ_k_St_BoxFromContent));
            o->m_pstBoundingVolume->stLocalBox = box;
            if ((G & OBJ_k_Id_OrientedBox) && (o->m_ulIdentity & OBJ_k_Id_OrientedBox))
                GEO_fn_vOrientedBoxFromBox(&o->m_pstBoundingVolume->stOrientedBox, &box);
            OBJ_fn_vUpdateBoundingBox(o, 1);
        }
    }

    // 18. Graphics block.
    if (GF & OBJ_k_Id_GameStruct) {
        if (standalone) {
            OBJ_st_GameStruct* g = Ext(o) ? Ext(o)->pstGameStruct : nullptr;
            GFX_fn_vReadObjectBlock16(g ? g->auwValues : nullptr, data);
        } else {
            data.skip(16);
        }
    }

    // 19. Kind.
    uint8_t kind = data.u8();
    if (!dry) o->m_ucKind = kind;
    if (kind == OBJ_k_Kind_NetworkElement) {
        const uint32_t key = keys.u32();
        const bool known = EntryOf(key) >= 0;
        if (!dry) {
            SetIdentity(o, o->m_ulIdentity | k_KindKeyRecord);
            Ext(o)->pstNetworkElement = nullptr;
            if (known)
                p.deferred.push_back({key, 0, reinterpret_cast<uintptr_t>(p.world),
                                      reinterpret_cast<void**>(&Ext(o)->pstNetworkElement), 0, 1,
                                      NAV_k_NavshapeTypeId});
        }
        if (!known) {
            kind = OBJ_k_Kind_Ordinary;
            if (!dry) o->m_ucKind = kind;
        }
    }

    // 20. Navigation object.
    if (GF & OBJ_k_Id_NavObject) {
        if (standalone) {
            if (!dry && Ext(o) && !Ext(o)->pstNavObject) OBJ_fn_vSetNavObjectPresence(o, 1);
            NAV_fn_vReadNavObject(Ext(o) ? Ext(o)->pstNavObject : nullptr, data, keys);
        } else {
            NAV_fn_vSkipNavObject(data, keys);
        }
    }

    // 21. Sound component.
    if (G & OBJ_k_Id_Sound)
        SND_fn_bLoadObjectSoundComponent(dry || !Ext(o) ? nullptr : Ext(o)->pstSound, data, keys,
                                         reinterpret_cast<uintptr_t>(p.world));

    // 22. Link record: the objects and navshapes that travel with the object.
    if (G & OBJ_k_Id_LinkedObjects) {
        if (dry || !Ext(o) || !(o->m_ulIdentity & OBJ_k_Id_LinkedObjects)) {
            OBJ_fn_vSkipLinkRecord(data, keys);
        } else {
            OBJ_st_LinkedObjects* l = OBJ_fn_pstLoadLinkRecord(data, keys);
            if (Ext(o)->pstLinkedObjects) OBJ_fn_vReleaseLinkRecord(Ext(o)->pstLinkedObjects);
            Ext(o)->pstLinkedObjects = l ? l : OBJ_fn_pstNewLinkRecord(0, 0);
        }
    }

    // 23. Effects.
    if (GF & OBJ_k_Id_Particles) {
        if (standalone) PAR_fn_bReadComponentModelKey(Ext(o) ? Ext(o)->pstParticles : nullptr, data, keys);
        else PAR_fn_vSkipComponentModelKey(data, keys);
    }

    // 24. State flags.
    const uint8_t second = data.u8();
    if (!dry) o->m_ucStateFlags = second;

    // 25. Graphics record.
    if (GF & OBJ_k_Id_EffectSet) {
        if (standalone) {
            const bool ok = GFX_fn_bReadObjectGraphics(Ext(o) ? Ext(o)->pstEffectSet : nullptr, keys);
            if (!ok && !dry) SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_EffectSet);
        } else {
            keys.skip(4);
        }
    }

    // 26. Sequence keys.
    if (GF & OBJ_k_Id_SequenceList) {
        if (dry) {
            const uint8_t n = data.u8();
            keys.skip(size_t(n) * 4);
        } else if (standalone && Ext(o) && (o->m_ulIdentity & OBJ_k_Id_SequenceList)) {
            if (!Ext(o)->pstSequenceList) Ext(o)->pstSequenceList = OBJ_fn_pstNewSequenceList();
            OBJ_st_SequenceList* list = Ext(o)->pstSequenceList;
            WithReaderCursors(p, base, size, [list] { OBJ_fn_vReadSequenceKeys(list); });
        } else {
            WithReaderCursors(p, base, size, [] { OBJ_fn_vSkipSequenceKeys(); });
        }
    }

    // 27. Spawner bytes.
    if (G & OBJ_k_Id_Spawner) {
        const uint8_t a = data.u8();
        const uint8_t b = data.u8();
        if (!dry && Ext(o)) {
            Ext(o)->ucSpawner = a;
            Ext(o)->ucSpawner2 = b;
        }
    }

    // 28. Variant index and count.
    uint8_t variantCount = 0;
    if (F & k_RecordVisual) {
        uint8_t a = data.u8();
        const uint8_t b = data.u8();
        if (b == 0 || a > b) a = 0;
        variantCount = b;
        if (!dry) {
            if (link) WOR_fn_vSetLinkVariants(link, a, static_cast<uint8_t>(b & 0x7F));
            if (ownEntry && worldEntry) {
                worldEntry->ucVariant = a;
                worldEntry->ucCount = b;
            }
        }
    }

    // 29. Visual variants of the object's own world entry.
    if (WOR_g_stTemplateTable.ucTemplateSwitch2 && (G & OBJ_k_Id_Visual) && ownEntry && templatesOn &&
        (variantCount & 0x7F) > 1) {
        const uint8_t n = static_cast<uint8_t>((variantCount & 0x7F) - 1);
        if (!dry) WOR_fn_vSetWorldEntrySlots(worldEntry, n);
        for (uint8_t i = 0; i < n; ++i) {
            const uint32_t key = GFX_fn_ulReadVisualVariantKey(data);
            if (!dry) p.deferred.push_back({key, LOA_k_AddReference, 0, &worldEntry->ppvVariants[i], 0, 0});
        }
        if ((F & k_RecordCollision) && (variantCount & 0x80)) {
            if (!dry) {
                worldEntry->ppvSecondVariants = static_cast<void**>(MEM_fn_pvAlloc(static_cast<uint32_t>(sizeof(void*) * n)));
                std::memset(worldEntry->ppvSecondVariants, 0, sizeof(void*) * n);
                worldEntry->ucSecondArray = 1;
            }
            for (uint8_t i = 0; i < n; ++i) {
                const uint32_t key = keys.u32();
                if (!dry)
                    p.deferred.push_back({key, 0, reinterpret_cast<uintptr_t>(o),
                                          &worldEntry->ppvSecondVariants[i], 0, 0});
            }
        }
    }

    // 30. An ordinary object without a visual or effects record skips a key.
    if (kind == OBJ_k_Kind_Ordinary && !(F & (k_RecordVisual | k_RecordEffects))) keys.skip(4);

    // 31. Special record.
    if (F & k_RecordSpecial) {
        if (!dry) {
            if (!(o->m_ulIdentity & OBJ_k_Id_ViewComponent)) SetIdentity(o, o->m_ulIdentity | OBJ_k_Id_ViewComponent);
            OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~k_SpecialClearedStatus));
            o->m_ucKind = OBJ_k_Kind_View;
            if (Ext(o) && Ext(o)->pstView) GFX_fn_vInitViewComponent(Ext(o)->pstView);
        }
        kind = OBJ_k_Kind_View;
    }

    // 32. Objects without template that carry their collision-shape set
    // inline (no key in step 15), then those that embed their joint set.
    if (EmbedsDynamicsKind(kind) && T == OBJ_k_NoKey && S == OBJ_k_AbsentKey && (F & OBJ_k_Id_ShapeSet)) {
        if (dry) {
            PHY_fn_bSkipInlineShapeSet(data);
        } else if (PHY_st_ShapeSet* set = PHY_fn_pReadInlineShapeSet(data)) {
            if (Ext(o) && (o->m_ulIdentity & OBJ_k_Id_ShapeSet)) OBJ_fn_vSetShapeSet(o, set);
            else PHY_fn_vReleaseShapeSet(set);
        }
    }
    if (EmbedsDynamicsKind(kind) && T == OBJ_k_NoKey && D == OBJ_k_AbsentKey && (F & OBJ_k_Id_Dynamics)) {
        if (dry) {
            PHY_fn_bSkipJointSet(data);
        } else {
            PHY_st_DynamicsObject* d = PHY_fn_pNewEmbeddedDynamicsRef(data);
            if (d) OBJ_fn_vSetDynamics(o, d);
        }
    }

    // 33. The local environment of record flag 0x100000, read as a
    // version-2 record (its key follows in the key list). An object without
    // the component (an instance) steps over it through a scratch holder.
    if (F & OBJ_k_Id_LocalEnvironment) {
        OBJ_st_Environment* own =
            !dry && (o->m_ulIdentity & OBJ_k_Id_LocalEnvironment) && Ext(o) ? Ext(o)->pstLocalEnvironment : nullptr;
        if (own) {
            OBJ_fn_vReadEnvironment(own, 2, &data, &keys);
        } else {
            OBJ_st_Environment* scratch = OBJ_fn_poNewEnvironment();
            OBJ_fn_vReadEnvironment(scratch, 2, &data, &keys);
            OBJ_fn_vReleaseEnvironment(scratch);
        }
    }

    // 34. A light takes its slot in the light table.
    if (!dry && (G & OBJ_k_Id_Light) && Ext(o) && Ext(o)->pstLight) LIG_fn_vRegisterLight(Ext(o)->pstLight);
    return true;
}

void IssueDeferred(Pass& p) {
    OBJ_cl_GameObject* o = p.o;
    for (const Deferred& d : p.deferred) {
        if (LOA_fn_bRequestLoadAs(d.key, d.type, d.flags, d.user, d.slot)) continue;
        if (d.removeOnFailure) SetIdentity(o, o->m_ulIdentity & ~d.removeOnFailure);
        if (d.kindOnFailure) o->m_ucKind = OBJ_k_Kind_Ordinary;
    }
    if (p.keyedItemList != OBJ_k_NoKey) {
        if (!o->m_pstCollisionObject) OBJ_fn_vSetCollisionObject(o, OBJ_fn_pstNewCollisionObject());
        LOA_fn_vPushLoadCallback(&OBJ_fn_vOnWorldSideRecord, reinterpret_cast<uintptr_t>(o));
        LOA_fn_bRequestLoadAs(p.keyedItemList, OBJ_k_KeyedItemListType, LOA_k_AddReference, 0,
                              reinterpret_cast<void**>(&o->m_pstCollisionObject->pstModel));
    }
}

}  // namespace

void OBJ_fn_vOnWorldSideRecord(uintptr_t ulObject, uintptr_t, uintptr_t, uintptr_t) {
    auto* o = reinterpret_cast<OBJ_cl_GameObject*>(ulObject);
    OBJ_st_CollisionObject* c = o ? o->m_pstCollisionObject : nullptr;
    // The list was delivered into the pair's model slot with its reference
    // raised; the pair's entry becomes the list's default one. A list that
    // did not come leaves the slot empty.
    if (c && c->pstModel) OBJ_fn_vSetCollisionModel(o, c->pstModel);
}

void* OBJ_fn_pLoadGameObjectRecord(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    // A copy: the requests made while reading may start reads into the buffer.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, OBJ_k_GameObjectType, "Game object");
    if (!record.ok()) return nullptr;
    const uint32_t recordKey = record.key();
    const uint32_t keyCount = record.keyCount();
    const uint32_t size = record.size();
    const uint8_t* bytes = record.bytes();
    const ByteReader keyList = record.keys();
    const ByteReader body = record.data();

    // Empty, excluded or light-only records make nothing.
    ByteReader head = body;
    const uint32_t exclusion = head.u32();
    const uint32_t identity = head.u32();
    const uint16_t status = head.u16();
    if (!head.ok()) {
        if (body.size() == 0) return nullptr;
        DBG_fn_vError("Game object %08X: the record is cut short (%zu bytes)\n", recordKey, body.size());
        return nullptr;
    }
    const uint32_t loadMask = OBJ_g_stWorldServices.m_pfnObjectLoadMask();
    if ((loadMask & ~exclusion) == 0) return nullptr;
    if ((status & k_StatusLightOnly) && !(identity & OBJ_k_Id_Light)) return nullptr;

    auto* world = roContext.object<WOR_cl_World>();
    Pass check{true, body, keyList, world, recordKey, nullptr, {}, OBJ_k_NoKey};
    ReadSections(check, bytes, size);
    if (!check.data.ok() || !check.keys.ok()) {
        DBG_fn_vError("Game object %08X: the record is cut short (%zu data bytes, %u keys)\n", recordKey,
                      body.size(), keyCount);
        return nullptr;
    }

    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    if (!o) return nullptr;
    Pass read{false, body, keyList, world, recordKey, o, {}, OBJ_k_NoKey};
    if (!ReadSections(read, bytes, size)) {
        // A light that cannot be read: the object goes, with what it holds.
        WOR_fn_vForgetObjectEntries(o);
        OBJ_fn_vAddReference(o);
        OBJ_fn_vReleaseGameObject(o, 0);
        return nullptr;
    }
    if (!read.data.ok() || !read.keys.ok())
        DBG_fn_vError("Game object %08X: the record read differently the second time\n", recordKey);
    IssueDeferred(read);
    return o;
}

void* OBJ_fn_pLoadNothing(int32_t, const LOA_st_LoadContext&) { return nullptr; }
