// The game-object record loader.
//
// The record is read once, section by section, into a new object. The
// requests the sections make deliver into the object's components later, so
// a record that proves bad in a later section first takes back every request
// it made (the loader's owner tags), then releases the object with what it
// holds. Requests whose records must only come for a good record are held
// back and made once every section has been read.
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
constexpr uint32_t k_ExcludedFromEveryMask = 0xFFFFFFFFu;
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

// A key the record names for a slot of one type: an absent key or a record
// of another type leaves the slot empty, and is named.
bool IsKeyOfType(uint32_t key, uint16_t type) {
    return key != OBJ_k_NoKey && key != OBJ_k_AbsentKey && LOA_fn_bKeyIsOfType(key, type);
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

// The record as its sections read it: where the readers stand, the object
// they fill, and what the earlier sections found that the later ones need.
struct Pass {
    ByteReader data;
    ByteReader keys;
    const uint8_t* base;    // the whole entry, for readers that take the bigfile reader's cursors
    uint32_t size;
    WOR_cl_World* world;
    uint32_t recordKey;
    OBJ_cl_GameObject* o;
    std::vector<Deferred> deferred;
    // Keyed item list, requested last with its completion callback.
    uint32_t keyedItemList = OBJ_k_NoKey;

    uint32_t F = 0;                      // the record's identity flags
    uint32_t G = 0;                      // the flags the object takes (an instance keeps fewer)
    uint32_t GF = 0;                     // G | F
    uint16_t W = 0;                      // status
    uint8_t animationFlags = 0;
    uint32_t T = OBJ_k_NoKey;            // template
    uint32_t D = OBJ_k_AbsentKey;        // dynamics
    uint32_t S = OBJ_k_AbsentKey;        // collision-shape set
    bool templatesOn = false;
    bool standalone = true;              // no template delivered: the object reads its own components
    bool ownEntry = false;               // the object has a world entry of its own
    WOR_st_ObjectLink* link = nullptr;
    WOR_st_WorldEntry* worldEntry = nullptr;   // the object's own
    uint8_t kind = 0;
    uint8_t variantCount = 0;
};

void SetIdentity(OBJ_cl_GameObject* o, uint32_t id) { OBJ_fn_vChangeIdentityFlags(o, id); }

OBJ_st_Extended* Ext(OBJ_cl_GameObject* o) { return o ? o->m_pstExtended : nullptr; }

// Runs a reader that takes the bigfile reader's cursors: they are set on the
// pass's position in the copy of the entry, and the pass continues where the
// reader left them.
template <class F> void WithReaderCursors(Pass& p, F&& read) {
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
    uint8_t* const b = const_cast<uint8_t*>(p.base);
    const size_t payload = static_cast<size_t>(p.data.data() - p.base);
    r->m_pucPayloadStart = b + payload;
    r->m_ulRemaining = static_cast<uint32_t>(p.size - payload);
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

// ---- The sections, in record order ----------------------------------------------
// Each reads its part of the record into the object. A section that runs out
// of bytes or keys leaves its reader failed; one that refuses what it read
// returns false (it has said why).

// Exclusion, identity, status and animation flags; world key id and record key.
bool ReadHead(Pass& p) {
    OBJ_cl_GameObject* o = p.o;
    p.data.u32();   // exclusion, tested by the caller
    p.F = p.data.u32();
    if (p.F & (k_FullMatrix | k_InitialTransform)) p.F |= k_Transform;
    p.W = p.data.u16();
    p.animationFlags = p.data.u8();
    if (p.world) OBJ_fn_ucGetKeyId(o, p.world->m_ulKey);
    o->m_ulBigfileKey = p.recordKey;
    o->m_ucAnimationFlags = p.animationFlags;
    o->m_ucRuntimeFlags = 0;
    return true;
}

// The template, then the identity and status the object takes. A template
// that is delivered at once makes the object an instance of it; the world
// entry it shares with its instances is made once the record is known good.
bool ReadTemplate(Pass& p) {
    OBJ_cl_GameObject* o = p.o;
    p.T = p.keys.u32();
    p.templatesOn = WOR_fn_bTemplatesOn();
    if (p.templatesOn && p.T != OBJ_k_NoKey) {
        p.link = WOR_fn_poNewLinkEntry(o);
        if (IsKeyOfType(p.T, OBJ_k_GameObjectType))
            LOA_fn_bRequestLoad(p.T, LOA_k_AddReference, 0, reinterpret_cast<void**>(&p.link->poParent));
        p.standalone = p.link->poParent == nullptr;
        if (p.standalone) p.ownEntry = true;
        else o->m_ucRuntimeFlags |= OBJ_k_Rt_PendingTemplate;
    } else if (p.templatesOn) {
        p.ownEntry = true;
    }
    if (p.ownEntry) p.worldEntry = WOR_fn_poNewWorldEntry(o);
    p.G = p.standalone ? p.F : p.F & OBJ_k_InstanceIdentityMask;
    p.GF = p.G | p.F;
    SetIdentity(o, p.G);
    OBJ_fn_vChangeStatusFlags(o, p.W);
    return true;
}

bool ReadTransform(Pass& p) {
    if (!(p.F & (k_InitialTransform | k_Transform))) return true;
    OBJ_cl_GameObject* o = p.o;
    const bool matrix = (p.F & k_FullMatrix) != 0;
    MATH_st_Matrix m;
    MATH_st_Vector v{};
    if (matrix) {
        float f[16];
        for (float& x : f) x = p.data.f32();
        std::memcpy(&m, f, sizeof(f));
    } else {
        v.x = p.data.f32();
        v.y = p.data.f32();
        v.z = p.data.f32();
    }
    if (!o->m_pvTransform) return true;
    const bool initial = (p.F & k_InitialTransform) && (o->m_ulIdentity & k_InitialTransform);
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
    return true;
}

bool ReadDynamics(Pass& p) {
    if (!(p.GF & OBJ_k_Id_Dynamics)) return true;
    OBJ_cl_GameObject* o = p.o;
    ByteReader dynamicsKey = p.keys;
    p.D = p.keys.u32();
    if (p.standalone && p.D != OBJ_k_AbsentKey && p.keys.ok()) {
        // A joint set or a dynamics zone, requested into the record's
        // slot; a key of any other kind leaves the object without one.
        PHY_st_DynamicsObject* dynamics = PHY_fn_pReadDynamicsRef(o, dynamicsKey);
        if (dynamics) OBJ_fn_vSetDynamics(o, dynamics);
        else SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_Dynamics);
    }
    return true;
}

bool ReadVisual(Pass& p) {
    if (!(p.GF & OBJ_k_Id_Visual)) return true;
    OBJ_cl_GameObject* o = p.o;
    GFX_st_Visual* v = o->m_pstVisual;
    if (!v) {
        GFX_fn_vSkipVisual(p.data, p.keys);
        return true;
    }
    if (p.G & OBJ_k_Id_WorldBox) v->m_pvBoundingVolume = o->m_pstBoundingVolume;
    if (p.G & OBJ_k_Id_Visual) {
        v->m_pvTransform = o->m_pvTransform;
        if (p.G & k_FullMatrix) v->m_ulFlags &= ~GFX_k_VisualPositionOnly;
        else v->m_ulFlags |= GFX_k_VisualPositionOnly;
    }
    GFX_fn_bReadVisual(v, reinterpret_cast<uintptr_t>(o), p.data, p.keys);
    return true;
}

bool ReadAnimation(Pass& p) {
    if (!(p.GF & OBJ_k_Id_Animation)) return true;
    if (p.standalone) ACT_fn_vLoadAnimComponentKey(Ext(p.o) ? Ext(p.o)->pstAnimation : nullptr, p.keys);
    else p.keys.skip(4);
    return true;
}

// An object without the component reads the light into a scratch record
// without asking for its keys. A light that cannot be read refuses the
// object.
bool ReadLight(Pass& p) {
    if (!(p.G & OBJ_k_Id_Light)) return true;
    LIG_st_Light* own = Ext(p.o) ? Ext(p.o)->pstLight : nullptr;
    LIG_st_Light* light = own ? own : LIG_fn_pstCreateLight();
    const bool read = LIG_fn_bReadLight(light, p.data, p.keys, own != nullptr);
    if (!own) LIG_fn_vDestroyLight(light);
    return read;
}

bool ReadAIInstance(Pass& p) {
    if (!(p.G & OBJ_k_Id_AIInstance)) return true;
    OBJ_cl_GameObject* o = p.o;
    AI_st_KeyCursor cursor{&p.keys};
    AI_st_Instance* inst = AI_fn_pReadInstance(p.data, cursor, p.world);
    if (inst && (o->m_ulIdentity & OBJ_k_Id_AIInstance)) {
        o->m_pstAIInstance = inst;
    } else {
        if (inst) AI_fn_vDeleteInstance(inst);
        SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_AIInstance);
    }
    return true;
}

// Collision-shape set by key. Only a shape set may land in the object's set
// slot; it is asked for once the record is known good.
bool ReadShapeSetKey(Pass& p) {
    if (!(p.GF & OBJ_k_Id_ShapeSet)) return true;
    OBJ_cl_GameObject* o = p.o;
    p.S = p.keys.u32();
    if (p.S == OBJ_k_AbsentKey) return true;
    if (p.standalone && Ext(o) && (o->m_ulIdentity & OBJ_k_Id_ShapeSet)) {
        if (IsKeyOfType(p.S, PHY_k_ShapeSetType))
            p.deferred.push_back({p.S, LOA_k_AddReference, 0, reinterpret_cast<void**>(&Ext(o)->pstShapeSet),
                                  OBJ_k_Id_ShapeSet, 0});
        else
            SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_ShapeSet);
    }
    p.data.skip(4);
    return true;
}

// World-side link: a keyed item list, asked for once the record is known good.
bool ReadWorldSideLink(Pass& p) {
    if (!(p.GF & k_RecordCollision)) return true;
    OBJ_cl_GameObject* o = p.o;
    const uint32_t K = p.keys.u32();
    if (!p.standalone) return true;
    if (p.animationFlags & k_AnimLinkBit) {
        // Only a keyed item list goes into the slot; another key leaves it
        // empty, as an undelivered one does.
        if ((o->m_ulIdentity & OBJ_k_Id_CollisionObject) && IsKeyOfType(K, OBJ_k_KeyedItemListType))
            p.keyedItemList = K;
    } else {
        if (o->m_pstCollisionObject) o->m_pstCollisionObject->pstModel = nullptr;
        SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_CollisionObject);
    }
    return true;
}

bool ReadBoundingBox(Pass& p) {
    if (!(p.G & OBJ_k_Id_WorldBox) || !(p.G & OBJ_k_Id_LocalBox)) return true;
    OBJ_cl_GameObject* o = p.o;
    GEO_st_Box box;
    box.stMin.x = p.data.f32();
    box.stMin.y = p.data.f32();
    box.stMin.z = p.data.f32();
    box.stMax.x = p.data.f32();
    box.stMax.y = p.data.f32();
    box.stMax.z = p.data.f32();
    if ((p.F & k_InitialTransform) && (o->m_ulIdentity & k_InitialTransform) && o->m_pvTransform) {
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
    if ((p.G & OBJ_k_Id_OrientedBox) && (o->m_ulIdentity & OBJ_k_Id_OrientedBox))
        GEO_fn_vOrientedBoxFromBox(&o->m_pstBoundingVolume->stOrientedBox, &box);
    OBJ_fn_vUpdateBoundingBox(o, 1);
    return true;
}

bool ReadGraphicsBlock(Pass& p) {
    if (!(p.GF & OBJ_k_Id_GameStruct)) return true;
    if (p.standalone) {
        OBJ_st_GameStruct* g = Ext(p.o) ? Ext(p.o)->pstGameStruct : nullptr;
        GFX_fn_vReadObjectBlock16(g ? g->auwValues : nullptr, p.data);
    } else {
        p.data.skip(16);
    }
    return true;
}

// The kind; a network element names its navshape, asked for once the record
// is known good.
bool ReadKind(Pass& p) {
    OBJ_cl_GameObject* o = p.o;
    p.kind = p.data.u8();
    o->m_ucKind = p.kind;
    if (p.kind != OBJ_k_Kind_NetworkElement) return true;
    const uint32_t key = p.keys.u32();
    SetIdentity(o, o->m_ulIdentity | k_KindKeyRecord);
    Ext(o)->pstNetworkElement = nullptr;
    if (EntryOf(key) >= 0) {
        p.deferred.push_back({key, 0, reinterpret_cast<uintptr_t>(p.world),
                              reinterpret_cast<void**>(&Ext(o)->pstNetworkElement), 0, 1, NAV_k_NavshapeTypeId});
    } else {
        p.kind = OBJ_k_Kind_Ordinary;
        o->m_ucKind = p.kind;
    }
    return true;
}

bool ReadNavObject(Pass& p) {
    if (!(p.GF & OBJ_k_Id_NavObject)) return true;
    OBJ_cl_GameObject* o = p.o;
    if (p.standalone) {
        if (Ext(o) && !Ext(o)->pstNavObject) OBJ_fn_vSetNavObjectPresence(o, 1);
        NAV_fn_vReadNavObject(Ext(o) ? Ext(o)->pstNavObject : nullptr, p.data, p.keys);
    } else {
        NAV_fn_vSkipNavObject(p.data, p.keys);
    }
    return true;
}

bool ReadSound(Pass& p) {
    if (!(p.G & OBJ_k_Id_Sound)) return true;
    SND_fn_bLoadObjectSoundComponent(Ext(p.o) ? Ext(p.o)->pstSound : nullptr, p.data, p.keys,
                                     reinterpret_cast<uintptr_t>(p.world));
    return true;
}

// The link record: the objects and navshapes that travel with the object.
bool ReadLinkRecord(Pass& p) {
    if (!(p.G & OBJ_k_Id_LinkedObjects)) return true;
    OBJ_cl_GameObject* o = p.o;
    if (!Ext(o) || !(o->m_ulIdentity & OBJ_k_Id_LinkedObjects)) {
        OBJ_fn_vSkipLinkRecord(p.data, p.keys);
        return true;
    }
    OBJ_st_LinkedObjects* l = OBJ_fn_pstLoadLinkRecord(p.data, p.keys);
    if (Ext(o)->pstLinkedObjects) OBJ_fn_vReleaseLinkRecord(Ext(o)->pstLinkedObjects);
    Ext(o)->pstLinkedObjects = l ? l : OBJ_fn_pstNewLinkRecord(0, 0);
    return true;
}

bool ReadEffects(Pass& p) {
    if (!(p.GF & OBJ_k_Id_Particles)) return true;
    if (p.standalone) PAR_fn_bReadComponentModelKey(Ext(p.o) ? Ext(p.o)->pstParticles : nullptr, p.data, p.keys);
    else PAR_fn_vSkipComponentModelKey(p.data, p.keys);
    return true;
}

bool ReadStateFlags(Pass& p) {
    p.o->m_ucStateFlags = p.data.u8();
    return true;
}

bool ReadGraphicsRecord(Pass& p) {
    if (!(p.GF & OBJ_k_Id_EffectSet)) return true;
    OBJ_cl_GameObject* o = p.o;
    if (!p.standalone) {
        p.keys.skip(4);
    } else if (!GFX_fn_bReadObjectGraphics(Ext(o) ? Ext(o)->pstEffectSet : nullptr, p.keys)) {
        SetIdentity(o, o->m_ulIdentity & ~OBJ_k_Id_EffectSet);
    }
    return true;
}

bool ReadSequenceKeys(Pass& p) {
    if (!(p.GF & OBJ_k_Id_SequenceList)) return true;
    // The reader below takes what the entry holds of a list that runs past
    // it; here a list cut short refuses the record, so its count byte and
    // keys are made sure of first.
    ByteReader ahead = p.data;
    const uint8_t n = ahead.u8();
    if (!ahead.ok() || !p.keys.has(size_t(n) * 4)) {
        if (p.data.skip(1)) p.keys.skip(size_t(n) * 4);
        return true;
    }
    OBJ_cl_GameObject* o = p.o;
    if (p.standalone && Ext(o) && (o->m_ulIdentity & OBJ_k_Id_SequenceList)) {
        if (!Ext(o)->pstSequenceList) Ext(o)->pstSequenceList = OBJ_fn_pstNewSequenceList();
        OBJ_st_SequenceList* list = Ext(o)->pstSequenceList;
        WithReaderCursors(p, [list] { OBJ_fn_vReadSequenceKeys(list); });
    } else {
        WithReaderCursors(p, [] { OBJ_fn_vSkipSequenceKeys(); });
    }
    return true;
}

bool ReadSpawner(Pass& p) {
    if (!(p.G & OBJ_k_Id_Spawner)) return true;
    const uint8_t a = p.data.u8();
    const uint8_t b = p.data.u8();
    if (Ext(p.o)) {
        Ext(p.o)->ucSpawner = a;
        Ext(p.o)->ucSpawner2 = b;
    }
    return true;
}

// Variant index and count.
bool ReadVariants(Pass& p) {
    if (!(p.F & k_RecordVisual)) return true;
    uint8_t a = p.data.u8();
    const uint8_t b = p.data.u8();
    if (b == 0 || a > b) a = 0;
    p.variantCount = b;
    if (p.link) WOR_fn_vSetLinkVariants(p.link, a, static_cast<uint8_t>(b & 0x7F));
    if (p.ownEntry && p.worldEntry) {
        p.worldEntry->ucVariant = a;
        p.worldEntry->ucCount = b;
    }
    return true;
}

// Visual variants of the object's own world entry, asked for once the record
// is known good.
bool ReadVariantKeys(Pass& p) {
    if (!WOR_g_stTemplateTable.ucTemplateSwitch2 || !(p.G & OBJ_k_Id_Visual) || !p.ownEntry || !p.templatesOn ||
        (p.variantCount & 0x7F) <= 1)
        return true;
    WOR_st_WorldEntry* worldEntry = p.worldEntry;
    const uint8_t n = static_cast<uint8_t>((p.variantCount & 0x7F) - 1);
    WOR_fn_vSetWorldEntrySlots(worldEntry, n);
    for (uint8_t i = 0; i < n; ++i) {
        const uint32_t key = GFX_fn_ulReadVisualVariantKey(p.data);
        p.deferred.push_back({key, LOA_k_AddReference, 0, &worldEntry->ppvVariants[i], 0, 0});
    }
    if ((p.F & k_RecordCollision) && (p.variantCount & 0x80)) {
        worldEntry->ppvSecondVariants = static_cast<void**>(MEM_fn_pvAlloc(static_cast<uint32_t>(sizeof(void*) * n)));
        std::memset(worldEntry->ppvSecondVariants, 0, sizeof(void*) * n);
        worldEntry->ucSecondArray = 1;
        for (uint8_t i = 0; i < n; ++i) {
            const uint32_t key = p.keys.u32();
            p.deferred.push_back({key, 0, reinterpret_cast<uintptr_t>(p.o), &worldEntry->ppvSecondVariants[i], 0, 0});
        }
    }
    return true;
}

// An ordinary object without a visual or effects record skips a key.
bool SkipOrdinaryKey(Pass& p) {
    if (p.kind == OBJ_k_Kind_Ordinary && !(p.F & (k_RecordVisual | k_RecordEffects))) p.keys.skip(4);
    return true;
}

bool ReadSpecial(Pass& p) {
    if (!(p.F & k_RecordSpecial)) return true;
    OBJ_cl_GameObject* o = p.o;
    if (!(o->m_ulIdentity & OBJ_k_Id_ViewComponent)) SetIdentity(o, o->m_ulIdentity | OBJ_k_Id_ViewComponent);
    OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus & ~k_SpecialClearedStatus));
    o->m_ucKind = OBJ_k_Kind_View;
    if (Ext(o) && Ext(o)->pstView) GFX_fn_vInitViewComponent(Ext(o)->pstView);
    p.kind = OBJ_k_Kind_View;
    return true;
}

// Objects without template that carry their collision-shape set inline (no
// key in the shape-set section), then those that embed their joint set.
bool ReadEmbeddedPhysics(Pass& p) {
    if (!EmbedsDynamicsKind(p.kind) || p.T != OBJ_k_NoKey) return true;
    OBJ_cl_GameObject* o = p.o;
    if (p.S == OBJ_k_AbsentKey && (p.F & OBJ_k_Id_ShapeSet)) {
        if (PHY_st_ShapeSet* set = PHY_fn_pReadInlineShapeSet(p.data)) {
            if (Ext(o) && (o->m_ulIdentity & OBJ_k_Id_ShapeSet)) OBJ_fn_vSetShapeSet(o, set);
            else PHY_fn_vReleaseShapeSet(set);
        }
    }
    if (p.D == OBJ_k_AbsentKey && (p.F & OBJ_k_Id_Dynamics) && p.data.ok()) {
        if (PHY_st_DynamicsObject* d = PHY_fn_pNewEmbeddedDynamicsRef(p.data)) OBJ_fn_vSetDynamics(o, d);
    }
    return true;
}

// The local environment of record flag 0x100000, read as a version-2 record
// (its key follows in the key list). An object without the component (an
// instance) steps over it through a scratch holder.
bool ReadLocalEnvironment(Pass& p) {
    if (!(p.F & OBJ_k_Id_LocalEnvironment)) return true;
    OBJ_cl_GameObject* o = p.o;
    OBJ_st_Environment* own =
        (o->m_ulIdentity & OBJ_k_Id_LocalEnvironment) && Ext(o) ? Ext(o)->pstLocalEnvironment : nullptr;
    if (own) {
        OBJ_fn_vReadEnvironment(own, 2, &p.data, &p.keys);
    } else {
        OBJ_st_Environment* scratch = OBJ_fn_poNewEnvironment();
        OBJ_fn_vReadEnvironment(scratch, 2, &p.data, &p.keys);
        OBJ_fn_vReleaseEnvironment(scratch);
    }
    return true;
}

struct Section {
    const char* name;
    bool (*read)(Pass&);
};

constexpr Section k_Sections[] = {
    {"head", &ReadHead},
    {"template", &ReadTemplate},
    {"transform", &ReadTransform},
    {"dynamics", &ReadDynamics},
    {"visual", &ReadVisual},
    {"animation", &ReadAnimation},
    {"light", &ReadLight},
    {"AI", &ReadAIInstance},
    {"shape set", &ReadShapeSetKey},
    {"world-side link", &ReadWorldSideLink},
    {"bounding box", &ReadBoundingBox},
    {"graphics block", &ReadGraphicsBlock},
    {"kind", &ReadKind},
    {"navigation", &ReadNavObject},
    {"sound", &ReadSound},
    {"link record", &ReadLinkRecord},
    {"effects", &ReadEffects},
    {"state flags", &ReadStateFlags},
    {"graphics record", &ReadGraphicsRecord},
    {"sequence keys", &ReadSequenceKeys},
    {"spawner", &ReadSpawner},
    {"variants", &ReadVariants},
    {"variant keys", &ReadVariantKeys},
    {"kind key", &SkipOrdinaryKey},
    {"special", &ReadSpecial},
    {"embedded physics", &ReadEmbeddedPhysics},
    {"local environment", &ReadLocalEnvironment},
};

// The record is good: the requests held back until now are made, the
// template's world entry is found or made, and a light takes its slot in
// the light table.
void Complete(Pass& p) {
    OBJ_cl_GameObject* o = p.o;
    if (p.link && p.link->poParent && !p.standalone && !WOR_fn_poFindWorldEntry(p.link->poParent))
        WOR_fn_poNewWorldEntry(p.link->poParent);
    if ((p.G & OBJ_k_Id_Light) && Ext(o) && Ext(o)->pstLight) LIG_fn_vRegisterLight(Ext(o)->pstLight);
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

// Reads every section into the object, in one pass; false at the first
// section that runs out of bytes or keys (reported here) or refuses what it
// read (reported by its reader).
bool ReadSections(Pass& p) {
    for (const Section& s : k_Sections) {
        const bool accepted = s.read(p);
        if (!p.data.ok() || !p.keys.ok()) {
            DBG_fn_vError("Game object %08X: the record is cut short in its %s section (%zu data bytes, %zu keys)\n",
                          p.recordKey, s.name, p.data.size(), p.keys.size() / 4);
            return false;
        }
        if (!accepted) return false;
    }
    return true;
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
    const ByteReader body = record.data();

    // Empty, excluded or light-only records make nothing.
    ByteReader head = body;
    const uint32_t exclusion = head.u32();
    const uint32_t identity = head.u32();
    const uint16_t status = head.u16();
    if (!head.ok()) {
        if (body.size() == 0) {
            LOA_fn_vNothingToBuild();
            return nullptr;
        }
        DBG_fn_vError("Game object %08X: the record is cut short (%zu bytes)\n", recordKey, body.size());
        return nullptr;
    }
    // A record left out by the world manager's load mask is left out on
    // purpose (the AI narrows the mask to choose what a world loads), and
    // quietly. No mask loads a record that excludes every bit, and nothing
    // loads a light-only record of an object that is no light: those are
    // damaged, and said to be.
    const uint32_t loadMask = OBJ_g_stWorldServices.m_pfnObjectLoadMask();
    if (exclusion == k_ExcludedFromEveryMask) {
        DBG_fn_vError("Game object %08X: the record is excluded from every load mask (exclusion mask %08X)\n",
                      recordKey, exclusion);
        return nullptr;
    }
    if ((loadMask & ~exclusion) == 0) {
        LOA_fn_vNothingToBuild();
        return nullptr;
    }
    if ((status & k_StatusLightOnly) && !(identity & OBJ_k_Id_Light)) {
        DBG_fn_vError("Game object %08X: the record is for a light only (status %04X), but its object is no light "
                      "(identity %08X)\n",
                      recordKey, status, identity);
        return nullptr;
    }
    // The status of an object the AI makes at run time: no stored record
    // holds it (saves leave such objects out). Read as written, the object
    // is taken for a run-time one and the world's reset removes it, so the
    // record is named where it is read.
    if (status & OBJ_k_St_CreatedForAI)
        DBG_fn_vError("Game object %08X: the record's status %04X marks an object made at run time by the AI "
                      "(0004); the world's reset removes it as one\n",
                      recordKey, status);

    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    if (!o) return nullptr;
    Pass p{body, record.keys(), record.bytes(), record.size(), roContext.object<WOR_cl_World>(), recordKey, o, {}};
    // Every request the sections make is the object's: a record that proves
    // bad takes them back before the object goes, so that the loader never
    // delivers into what is freed.
    const LOA_st_OwnerScope owner = LOA_fn_stBeginOwner();
    const bool good = ReadSections(p);
    LOA_fn_vEndOwner(owner);
    if (!good) {
        LOA_fn_ulWithdrawOwner(owner.m_ulOwner);
        WOR_fn_vForgetObjectEntries(o);
        OBJ_fn_vAddReference(o);
        OBJ_fn_vReleaseGameObject(o, 0);
        return nullptr;
    }
    Complete(p);
    // Bytes or keys left after the last section: the record does not read
    // as written (a key count one too high shifts every field after it).
    // The loader names it; the object is kept as read.
    LOA_fn_vRecordReadAs(record, p.data.offset(), uint32_t(p.keys.offset() / 4));
    return o;
}

void* OBJ_fn_pLoadNothing(int32_t, const LOA_st_LoadContext&) {
    LOA_fn_vNothingToBuild();
    return nullptr;
}
