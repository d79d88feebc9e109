// Template instances taking over their templates, and link records: their
// load, copy, compaction of empty entries and merge.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/game/objects/detail/OBJ_BroadPhase.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_Module.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/detail/OBJ_TemplateLinks.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/BigfileKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/object_writers/ObjectWriter.h"

namespace {

// Checks how an object takes over the template it is linked to, and how link records are loaded,
// copied, compacted and merged. A test builds objects with make, gives them children with
// giveLinks and a template entry with link, then runs an apply, walk, merge or copy call and looks
// at identity bits, pointers and reference counts. m_objects holds the test's reference to what
// make or a load returned, and TearDown releases these and expects a live count of zero, so an
// unbalanced reference fails the test that caused it. Tests that read records from disk write a
// bigfile at m_path first.
class TemplateLinksTest : public ::testing::Test {
protected:
    // The loader context is created before the object module starts, and TearDown takes them down
    // in the opposite order. The random number in the path keeps test processes running at the
    // same time from writing to one another's bigfile.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        file_testing::ClearReadScripts();
        LOA_fn_vCreateContext();
        OBJ_fn_vStartModule();
        m_path = ::testing::TempDir() + "kolm-tpl-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        // The template table goes first because entries made by link carry a counted reference to
        // their parent. With those still held, releasing m_objects would not bring the parents to
        // zero and the live count check below would fail.
        WOR_fn_vClearTemplateTable();
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "objects left behind";
        // Both switches are globals that the object record test turns on. They are put back to 0
        // here so that the next test starts with them off, whatever order the tests run in.
        WOR_g_stTemplateTable.ucTemplateSwitch1 = 0;
        WOR_g_stTemplateTable.ucTemplateSwitch2 = 0;
        OBJ_fn_vStopModule();
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
    }
    // An object holding the test's reference.
    OBJ_cl_GameObject* make(uint32_t identity) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        // A new object starts with a count of 0, so this call makes it 1. That reference belongs
        // to m_objects; a test that releases its objects early has to clear the vector too, or
        // TearDown would release them twice.
        OBJ_fn_vAddReference(o);
        OBJ_fn_vChangeIdentityFlags(o, identity);
        m_objects.push_back(o);
        return o;
    }
    // A link record on the object with these children (one reference each).
    static OBJ_st_LinkedObjects* giveLinks(OBJ_cl_GameObject* o, const std::vector<OBJ_cl_GameObject*>& children) {
        // The identity bits come first because the record's pointer is stored in m_pstExtended,
        // which is dereferenced below. A child from make goes from one reference to two here, and
        // a record already on the object is released before the new one replaces it.
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Extended | OBJ_k_Id_LinkedObjects);
        OBJ_st_LinkedObjects* r = OBJ_fn_pstNewLinkRecord(static_cast<uint16_t>(children.size()), 0);
        for (uint32_t i = 0; i < children.size(); ++i) OBJ_fn_vSetLink(r, i, children[i]);
        if (o->m_pstExtended->pstLinkedObjects) OBJ_fn_vReleaseLinkRecord(o->m_pstExtended->pstLinkedObjects);
        o->m_pstExtended->pstLinkedObjects = r;
        return r;
    }
    static OBJ_st_LinkedObjects* links(OBJ_cl_GameObject* o) {
        // Gives null unless the identity bit is set and the extension exists, so a test can ask
        // any object for its record without checking first. A pointer left behind a cleared bit
        // would count as no record.
        return (o->m_ulIdentity & OBJ_k_Id_LinkedObjects) && o->m_pstExtended ? o->m_pstExtended->pstLinkedObjects
                                                                                : nullptr;
    }
    static WOR_st_ObjectLink* link(OBJ_cl_GameObject* child, OBJ_cl_GameObject* parent) {
        // poParent is written directly into the entry, so the reference the entry holds has to be
        // added by hand; a null parent gets none. The pending flag is what the walks are expected
        // to clear once the child has been dealt with.
        WOR_st_ObjectLink* l = WOR_fn_poNewLinkEntry(child);
        l->poParent = parent;
        if (parent) OBJ_fn_vAddReference(parent);
        child->m_ucRuntimeFlags |= OBJ_k_Rt_PendingTemplate;
        return l;
    }
    std::vector<OBJ_cl_GameObject*> m_objects;
    std::string m_path;
};

// Mask of the identity bits that may remain when a template is applied without a world entry. The
// test below accepts no other bit on the object except OBJ_k_Id_Extended, which it masks out
// separately.
constexpr uint32_t tpl_kKept = 0xE2805207u;

// The null third argument to OBJ_fn_vApplyTemplate stands for the absent world entry. The object
// loses its game struct bit whether or not the link names a template, while its linked objects bit
// stays. The matrix bit is set on the template alone, to show that stripping leaves it there.
TEST_F(TemplateLinksTest, WithoutAWorldEntryTheObjectAndTheTemplateKeepOnlyTheirPlainBits) {
    struct Case {
        const char* name;
        bool withParent;
    } cases[] = {{"entry with a template", true}, {"entry without a template", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t identity = OBJ_k_Id_Position | OBJ_k_Id_Extended | OBJ_k_Id_GameStruct | OBJ_k_Id_LinkedObjects;
        OBJ_cl_GameObject* o = make(identity);
        OBJ_cl_GameObject* t = make(identity | OBJ_k_Id_Matrix);
        WOR_st_ObjectLink* l = link(o, c.withParent ? t : nullptr);
        OBJ_fn_vApplyTemplate(o, l, nullptr);
        EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_GameStruct, 0u);
        EXPECT_EQ(o->m_ulIdentity & ~tpl_kKept & ~OBJ_k_Id_Extended, 0u);
        EXPECT_NE(o->m_ulIdentity & OBJ_k_Id_LinkedObjects, 0u);
        // The template is stripped too, but only when the entry names it.
        EXPECT_EQ((t->m_ulIdentity & OBJ_k_Id_GameStruct) != 0, !c.withParent);
        EXPECT_EQ(t->m_ulIdentity & OBJ_k_Id_Matrix, OBJ_k_Id_Matrix);
    }
}

// ---- Template settings --------------------------------------------------------------------
struct SettingsFixture {
    // The test's own reference keeps the model alive after the visual has moved to a copy of it,
    // so the original can still be compared and inspected.
    GRO_st_Model* model;               // the template's model, two elements, one reference of the test
    MAT_st_Material* materials[2];
    // Sits in the visual before the settings are applied, and has to lose the visual's reference
    // when it is replaced.
    MAT_cl_Texture* oldTexture;
    // Carried in by the settings record. The visual adds a reference of its own instead of taking
    // over the record's.
    MAT_cl_Texture* newTexture;
    OBJ_st_TemplateSettings settings{};
};

// A counted entry for one element (the entry holds the material's reference).
OBJ_st_TemplateSettingsEntry* SettingsEntry(MAT_st_Material* m, uint16_t count) {
    // Allocated with MEM because applying the settings gives the entry back. A count of 1 means
    // the record is the sole holder and the entry goes with it; a count of 2 leaves one holder,
    // who must later release the material and free the memory.
    auto* e = static_cast<OBJ_st_TemplateSettingsEntry*>(MEM_fn_pvAlloc(sizeof(OBJ_st_TemplateSettingsEntry)));
    e->uwCount = count;
    e->pstMaterial = m;
    ++m->m_uwRefCount;
    return e;
}

// Applies one settings record to three visuals. The byte 9 reaches m_ucFileByte in every case, but
// m_ucGroupByte only when the visual's own file flags had the keep bit beforehand; otherwise it
// stays 0. A record with one element against a model of two still sets flags, texture and values,
// but leaves the model and its materials alone.
TEST_F(TemplateLinksTest, TemplateSettingsGoOntoTheVisualAndTheirEntriesAreGivenBack) {
    struct Case {
        const char* name;
        uint32_t fileFlags;      // the visual's file flags before
        uint8_t elements;        // the record's element count
        uint8_t groupByte;       // expected
        bool materialsApplied;
    } const cases[] = {
        {"file flags without 0x4000000", 0, 2, 0, true},
        {"file flags with 0x4000000", GFX_k_VisualKeepsGroupByte, 2, 9, true},
        {"an element count other than the model's", GFX_k_VisualKeepsGroupByte, 1, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* o = make(OBJ_k_Id_Position | OBJ_k_Id_Visual);
        GFX_st_Visual* v = o->m_pstVisual;
        ASSERT_NE(v, nullptr);
        SettingsFixture f;
        f.model = GRO_fn_pstCreateModel(2);
        GRO_fn_vAddModelRef(f.model);
        GFX_fn_vSetVisualModel(v, f.model);
        f.materials[0] = MAT_fn_pCreateMaterial(1);
        f.materials[1] = MAT_fn_pCreateMaterial(1);
        // Worked counts: a new material has 0, the test makes it 1 and SettingsEntry makes it 2.
        // For the first material the element adds one and the freed entry drops one, which gives 2
        // again. The second material's entry survives, so it ends at 3.
        ++f.materials[0]->m_uwRefCount;   // the test's own
        ++f.materials[1]->m_uwRefCount;
        f.oldTexture = MAT_fn_pstAllocTexture();
        f.newTexture = MAT_fn_pstAllocTexture();
        f.oldTexture->m_uwRefCount = 2;   // the visual's and the test's
        f.newTexture->m_uwRefCount = 2;   // the record's and the test's
        v->m_pvTexture = f.oldTexture;
        // Flag 0x1000 is set beforehand and is missing from the record's flags. Its absence after
        // the call therefore shows that the settings also clear flags and do not merely add them.
        GFX_fn_vSetVisualFlags(v, v->m_ulFlags | 0x1000u);
        v->m_ulFileFlags = c.fileFlags;

        OBJ_st_TemplateSettings& S = f.settings;
        S.uwLightMask = 0x0005;
        S.ulFlags = 0x800u | 0x8000u | GFX_k_VisualKeepsGroupByte;
        S.ucLodByte = 9;
        S.ucElementCount = c.elements;
        // The list comes from MEM as well, since applying the settings gives it back and leaves a
        // null pointer and a zero count in the record. That holds even when the element count does
        // not match the model and no material is used.
        S.ppstEntries = static_cast<OBJ_st_TemplateSettingsEntry**>(MEM_fn_pvAlloc(sizeof(void*) * c.elements));
        S.ppstEntries[0] = SettingsEntry(f.materials[0], 1);
        // A shared entry outlives the record: it only loses one count.
        OBJ_st_TemplateSettingsEntry* shared = c.elements > 1 ? SettingsEntry(f.materials[1], 2) : nullptr;
        if (c.elements > 1) S.ppstEntries[1] = shared;
        S.pstTexture = f.newTexture;
        S.ulWord = 0xC0FFEE;
        S.fValue = 0.25f;

        OBJ_fn_vApplyTemplateSettings(o, &S);
        EXPECT_EQ(v->m_uwLightMask, 0x0005);
        EXPECT_NE(v->m_ulFlags & 0x800u, 0u);
        EXPECT_EQ(v->m_ulFlags & 0x1000u, 0u);
        EXPECT_NE(v->m_ulFlags & 0x8000u, 0u);
        EXPECT_NE(v->m_ulFlags & GFX_k_VisualKeepsGroupByte, 0u);
        EXPECT_NE(v->m_ulFileFlags & 0x8000u, 0u);
        EXPECT_EQ(v->m_ucFileByte, 9);
        EXPECT_EQ(v->m_ucGroupByte, c.groupByte);
        EXPECT_EQ(v->m_pvTexture, f.newTexture);
        // The new texture goes from 2 to 3 because the visual adds a reference while the record
        // keeps its own. The old one goes from 2 to 1 as the visual lets go, which leaves the
        // test's reference.
        EXPECT_EQ(f.newTexture->m_uwRefCount, 3);
        EXPECT_EQ(f.oldTexture->m_uwRefCount, 1);
        EXPECT_EQ(v->m_ulSettingsWord, 0xC0FFEEu);
        EXPECT_FLOAT_EQ(v->m_fSecondSetting, 0.25f);
        // The entries are given back and the list is gone.
        EXPECT_EQ(S.ppstEntries, nullptr);
        EXPECT_EQ(S.ucElementCount, 0);
        if (shared) {
            EXPECT_EQ(shared->uwCount, 1);
        }

        // The template's model keeps its materials; the object's own copy
        // takes the first entry's, and the null entry changes nothing.
        EXPECT_EQ(GRO_fn_pstModelElement(f.model, 0, 0)->m_ucSlotCount, 0);
        if (c.materialsApplied) {
            ASSERT_NE(v->m_pstModel, f.model);
            const GRO_st_ModelElement* e0 = GRO_fn_pstModelElement(v->m_pstModel, 0, 0);
            ASSERT_GE(e0->m_ucSlotCount, 1);
            EXPECT_EQ(e0->m_ppstSlots[0], f.materials[0]);
            EXPECT_EQ(f.materials[0]->m_uwRefCount, 2);   // the test's and the element's; the entry's went
            EXPECT_EQ(f.materials[1]->m_uwRefCount, 3);   // the shared entry still holds it
        } else {
            EXPECT_EQ(v->m_pstModel, f.model);
            EXPECT_EQ(f.materials[0]->m_uwRefCount, 1);
        }

        // The visual is taken off the object while the test still holds its own references to the
        // model, the textures and the materials, so the releases that follow deal with what was
        // held outside the visual.
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_Visual);
        if (shared) {
            // The shared entry has one count left and that one is the test's, so its material
            // reference and its memory are both given back by hand. The unshared entry is already
            // gone and must not be touched.
            MAT_fn_vReleaseMaterial(shared->pstMaterial);
            MEM_fn_vFree(shared);
        }
        MAT_fn_vReleaseMaterial(f.materials[0]);
        MAT_fn_vReleaseMaterial(f.materials[1]);
        MAT_fn_vReleaseTexture(f.newTexture);   // the record's
        MAT_fn_vReleaseTexture(f.newTexture);   // the test's
        MAT_fn_vReleaseTexture(f.oldTexture);
        GRO_fn_vReleaseModel(f.model);
    }
}

// The components of steps that copy a template's records: the collision
// object (from the world entry's level or the template), the sound component
// and the extension records of 0x2000, 0x40 and 0x40000.
TEST_F(TemplateLinksTest, ATemplateGivesItsCollisionObjectSoundAndExtensionRecords) {
    const uint32_t box = OBJ_k_Id_Position | OBJ_k_Id_WorldBox;
    COL_st_CollisionModel* own = COL_fn_pstNewCollisionModel(1);
    COL_st_CollisionModel* level = COL_fn_pstNewCollisionModel(1);
    // The counts are written by hand to stand for the test's reference. Once the objects are gone,
    // both models must be back at exactly 1, which would show a leaked reference as well as one
    // released too often.
    own->m_uwReferenceCount = 1;     // the test's
    level->m_uwReferenceCount = 1;
    struct Case {
        const char* name;
        uint8_t variant;
        COL_st_CollisionModel* expected;
    } const cases[] = {{"default level", 0, own}, {"level 1", 1, level}, {"a level past the count", 7, level}};
    // Variant 0 takes the template's own model and variant 1 the first slot of the second array.
    // Variant 7 lies past the count of 3 and still takes a model from the array. Both slots hold
    // the same model, so this case does not tell which slot was used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* t = make(box | OBJ_k_Id_CollisionObject | OBJ_k_Id_Sound | OBJ_k_Id_SequenceList |
                                    OBJ_k_Id_NavObject | OBJ_k_Id_ViewComponent);
        OBJ_fn_vSetCollisionModel(t, own);
        OBJ_st_Extended* te = t->m_pstExtended;
        ASSERT_NE(te, nullptr);
        ASSERT_NE(te->pstSound, nullptr);
        // The values given to the template from here on are distinctive, so that finding them on
        // the object later shows they were copied and are not defaults.
        te->pstSound->fVolume = -6.0f;
        ASSERT_NE(te->pstNavObject, nullptr);
        te->pstNavObject->m_ulFlags = 0x5;
        te->pstNavObject->m_uwTypeMask = 0x30;
        te->pstNavObject->m_ucByte = 4;
        te->pstSequenceList = OBJ_fn_pstNewSequenceList();   // the record's reader makes it
        ASSERT_NE(te->pstView, nullptr);

        OBJ_cl_GameObject* o = make(box);
        WOR_st_ObjectLink* l = link(o, t);
        WOR_st_WorldEntry* e = WOR_fn_poNewWorldEntry(t);
        WOR_fn_vSetWorldEntrySlots(e, 2);
        e->ucCount = 3;
        e->ucVariant = c.variant;
        e->ppvSecondVariants = static_cast<void**>(MEM_fn_pvAlloc(2 * sizeof(void*)));
        e->ppvSecondVariants[0] = level;
        e->ppvSecondVariants[1] = level;
        e->ucSecondArray = 1;
        // Read anew for each case, because the objects of earlier cases stay alive in m_objects
        // and keep their references. The check is therefore on a rise of one and not on a fixed
        // count.
        const uint16_t before = c.expected->m_uwReferenceCount;

        OBJ_fn_vApplyTemplate(o, l, e);
        ASSERT_NE(o->m_ulIdentity & OBJ_k_Id_CollisionObject, 0u);
        ASSERT_NE(o->m_pstCollisionObject, nullptr);
        EXPECT_EQ(o->m_pstCollisionObject->pstModel, c.expected);
        EXPECT_EQ(c.expected->m_uwReferenceCount, before + 1);
        const OBJ_st_Extended* oe = o->m_pstExtended;
        ASSERT_NE(oe, nullptr);
        ASSERT_NE(oe->pstSound, nullptr);
        EXPECT_FLOAT_EQ(oe->pstSound->fVolume, -6.0f);
        ASSERT_NE(oe->pstNavObject, nullptr);
        // The settings alone, with both pending bits forced on.
        EXPECT_EQ(oe->pstNavObject->m_ulFlags, 0xC0000005u);
        EXPECT_EQ(oe->pstNavObject->m_uwTypeMask, 0x30);
        EXPECT_EQ(oe->pstNavObject->m_ucByte, 4);
        EXPECT_NE(oe->pstSequenceList, nullptr);
        // The object must get a sequence list of its own. Sharing the template's pointer would tie
        // the lifetimes of the two objects together.
        EXPECT_NE(oe->pstSequenceList, te->pstSequenceList);
        EXPECT_NE(oe->pstView, nullptr);

        // A second apply keeps the object's sound component when the
        // template's does not ask for its banks, and makes a new collision
        // record without leaking the old one's reference.
        oe->pstSound->fVolume = 3.0f;
        OBJ_fn_vApplyTemplate(o, l, e);
        EXPECT_FLOAT_EQ(o->m_pstExtended->pstSound->fVolume, 3.0f);
        EXPECT_EQ(c.expected->m_uwReferenceCount, before + 1);
    }
    // Every object gone, the two lists are back to the test's reference.
    WOR_fn_vClearTemplateTable();
    for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
    // Emptied because these references have just been released; TearDown walks the same vector and
    // would release them a second time.
    m_objects.clear();
    EXPECT_EQ(own->m_uwReferenceCount, 1);
    EXPECT_EQ(level->m_uwReferenceCount, 1);
    COL_fn_vReleaseCollisionModel(own);
    COL_fn_vReleaseCollisionModel(level);
}

// The entry's level lists hold no reference: taken again by the same
// object, a list whose only holder is that object is not freed on the way.
TEST_F(TemplateLinksTest, ALevelListHeldOnlyByTheObjectSurvivesASecondApply) {
    const uint32_t box = OBJ_k_Id_Position | OBJ_k_Id_WorldBox;
    OBJ_cl_GameObject* t = make(box | OBJ_k_Id_CollisionObject);
    OBJ_cl_GameObject* o = make(box);
    WOR_st_ObjectLink* l = link(o, t);
    WOR_st_WorldEntry* e = WOR_fn_poNewWorldEntry(t);
    WOR_fn_vSetWorldEntrySlots(e, 1);
    e->ucCount = 2;
    e->ucVariant = 1;
    e->ppvSecondVariants = static_cast<void**>(MEM_fn_pvAlloc(sizeof(void*)));
    // A new model has no reference and the slot adds none, so after the first apply the object is
    // the sole holder with a count of 1. Variant 1 reads slot 0, the one slot there is.
    COL_st_CollisionModel* solo = COL_fn_pstNewCollisionModel(1);
    e->ppvSecondVariants[0] = solo;
    e->ucSecondArray = 1;
    OBJ_fn_vApplyTemplate(o, l, e);
    ASSERT_EQ(o->m_pstCollisionObject->pstModel, solo);
    EXPECT_EQ(solo->m_uwReferenceCount, 1);
    // The order of steps matters here. Releasing the old collision record first would take the
    // count from 1 to 0 and free the model the slot still points to. Holding the model before
    // letting go takes it from 1 to 2 and back to 1.
    OBJ_fn_vApplyTemplate(o, l, e);
    ASSERT_EQ(o->m_pstCollisionObject->pstModel, solo);
    EXPECT_EQ(solo->m_uwReferenceCount, 1);
    e->ppvSecondVariants[0] = nullptr;   // the object's release frees the list
}

// Both walks are started on the leaf alone, and the middle has to be completed on the way. If the
// leaf were handled first it would find no record on the middle and end up without one.
TEST_F(TemplateLinksTest, APendingParentTakesOverItsTemplateBeforeItsChild) {
    // root <- middle <- leaf: only the root has a link record. Walking the
    // leaf first must complete the middle, so the leaf inherits the record.
    OBJ_cl_GameObject* member = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* root = make(OBJ_k_Id_Position);
    giveLinks(root, {member});
    OBJ_cl_GameObject* middle = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* leaf = make(OBJ_k_Id_Position);
    link(middle, root);
    link(leaf, middle);

    struct Walk {
        const char* name;
        void (*run)(OBJ_cl_GameObject*);
    } walks[] = {{"object links", &OBJ_fn_vUpdateObjectLinks}, {"templates", &OBJ_fn_vApplyTemplates}};
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        if (w.run == &OBJ_fn_vApplyTemplates) {
            // The template walk needs the templates' world entries.
            WOR_fn_poNewWorldEntry(root);
            WOR_fn_poNewWorldEntry(middle);
            // The first walk has already given both objects a link record and cleared their
            // pending flags. Both are undone here, otherwise the checks after the second walk
            // would pass on what the first one left behind.
            for (OBJ_cl_GameObject* o : {middle, leaf}) {
                OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~OBJ_k_Id_LinkedObjects);
                o->m_ucRuntimeFlags |= OBJ_k_Rt_PendingTemplate;
            }
        }
        w.run(leaf);
        EXPECT_EQ(middle->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
        EXPECT_EQ(leaf->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
        ASSERT_NE(links(middle), nullptr);
        ASSERT_NE(links(leaf), nullptr);
        EXPECT_EQ(links(leaf)->uwObjectCount, 1u);
        // Copies, not the root's member.
        EXPECT_NE(links(leaf)->apvEntries[0], member);
        EXPECT_NE(links(leaf)->apvEntries[0], nullptr);
    }
}

// Each object is the other's parent, and since parents are completed before children, the walk has
// to notice that it has come back to where it began. Reaching the checks at all shows that it
// stops, and both pending flags must be clear by then. The references the two entries hold on a
// and b go when TearDown clears the table.
TEST_F(TemplateLinksTest, ALoopInTheLinkTableEnds) {
    OBJ_cl_GameObject* a = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* b = make(OBJ_k_Id_Position);
    link(a, b);
    link(b, a);
    OBJ_fn_vUpdateObjectLinks(a);
    EXPECT_EQ(a->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    EXPECT_EQ(b->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
}

// A record is kept when it has as many children as the template's and each child is linked to the
// template's child at the same place. In the first case own follows t0 and the record pointer
// stays the same. With an unlinked child the entry is replaced by another object, and with t0 and
// t1 in the template the record is rebuilt with two entries, own still first.
TEST_F(TemplateLinksTest, MergeKeepsAnIdenticalRecordAndRebuildsADifferentOne) {
    struct Case {
        const char* name;
        bool sameChildren;      // the object's child follows the template's child
        uint32_t templateCount;
        bool kept;
    } cases[] = {
        {"identical", true, 1, true},
        {"another child", false, 1, false},
        {"more children", true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* t0 = make(OBJ_k_Id_Position);
        OBJ_cl_GameObject* t1 = make(OBJ_k_Id_Position);
        OBJ_cl_GameObject* own = make(OBJ_k_Id_Position);
        OBJ_cl_GameObject* tpl = make(OBJ_k_Id_Position);
        OBJ_cl_GameObject* o = make(OBJ_k_Id_Position);
        OBJ_cl_GameObject* child = c.sameChildren ? own : make(OBJ_k_Id_Position);
        if (c.sameChildren) link(own, t0);
        std::vector<OBJ_cl_GameObject*> tc{t0};
        if (c.templateCount == 2) tc.push_back(t1);
        giveLinks(tpl, tc);
        OBJ_st_LinkedObjects* before = giveLinks(o, {child});
        OBJ_fn_vMergeLinkRecord(o, tpl, nullptr);
        ASSERT_NE(links(o), nullptr);
        EXPECT_EQ(links(o) == before, c.kept);
        EXPECT_EQ(links(o)->uwObjectCount, c.templateCount);
        // A matched child stays in the rebuilt record as itself.
        EXPECT_EQ(links(o)->apvEntries[0] == child, c.sameChildren);
    }
}

TEST_F(TemplateLinksTest, MergeGivesOrTakesTheWholeRecord) {
    OBJ_cl_GameObject* member = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* tpl = make(OBJ_k_Id_Position);
    // The second child is deliberately null: a merge onto an object without a record must keep
    // empty places, so the copy also has two entries and its second one stays null.
    giveLinks(tpl, {member, nullptr});
    OBJ_cl_GameObject* bare = make(OBJ_k_Id_Position);
    OBJ_fn_vMergeLinkRecord(bare, tpl, nullptr);
    ASSERT_NE(links(bare), nullptr);
    EXPECT_EQ(links(bare)->uwObjectCount, 2u);
    EXPECT_EQ(links(bare)->apvEntries[1], nullptr);
    auto* copy = static_cast<OBJ_cl_GameObject*>(links(bare)->apvEntries[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_uwReferenceCount, 1u) << "the record's reference only";

    OBJ_cl_GameObject* plain = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* withLinks = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* held = make(OBJ_k_Id_Position);
    giveLinks(withLinks, {held});
    EXPECT_EQ(held->m_uwReferenceCount, 2u);
    // The template has no link record, so the object must lose its own. The bit is cleared and the
    // record's reference to held is given back, taking it from 2 to 1.
    OBJ_fn_vMergeLinkRecord(withLinks, plain, nullptr);
    EXPECT_EQ(withLinks->m_ulIdentity & OBJ_k_Id_LinkedObjects, 0u);
    EXPECT_EQ(held->m_uwReferenceCount, 1u);
}

// The record has four object places followed by two navshape places in one array. With a, b and
// the shape at 1, 3 and 5, compaction moves them to 0, 1 and 2: the order is kept, and the
// navshapes begin right after the remaining objects, so their index changes with the object count.
TEST_F(TemplateLinksTest, DropNullsAndSetKeepReferencesBalanced) {
    OBJ_cl_GameObject* a = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* b = make(OBJ_k_Id_Position);
    OBJ_st_LinkedObjects* r = OBJ_fn_pstNewLinkRecord(4, 2);
    OBJ_fn_vSetLink(r, 1, a);
    OBJ_fn_vSetLink(r, 3, a);
    // Replacing an entry must release the old object and hold the new one. Object a goes 1, 2, 3
    // and back to 2, and b goes from 1 to 2. The call for place 9 must add nothing to b.
    OBJ_fn_vSetLink(r, 3, b);      // replaces a
    OBJ_fn_vSetLink(r, 9, b);      // past the end: nothing
    EXPECT_EQ(a->m_uwReferenceCount, 2u);
    EXPECT_EQ(b->m_uwReferenceCount, 2u);
    int navshapeStandIn = 0;
    r->apvEntries[5] = &navshapeStandIn;
    OBJ_fn_vDropNullLinks(r);
    EXPECT_EQ(r->uwObjectCount, 2u);
    EXPECT_EQ(r->ucNavshapeCount, 1u);
    EXPECT_EQ(r->apvEntries[0], a);
    EXPECT_EQ(r->apvEntries[1], b);
    EXPECT_EQ(r->apvEntries[2], &navshapeStandIn);
    EXPECT_NE(r->ucByte & OBJ_k_Link_NullsDropped, 0);
    // The entry points to a local int and not to a real navshape. It is taken out and the count
    // set to 0 before the release, so that the release never handles it as one.
    r->apvEntries[2] = nullptr;
    r->ucNavshapeCount = 0;
    OBJ_fn_vReleaseLinkRecord(r);
    EXPECT_EQ(a->m_uwReferenceCount, 1u);
    EXPECT_EQ(b->m_uwReferenceCount, 1u);
}

// A shared copy points to the same objects: a has one reference from make, one from r and one from
// the copy, so 3. A full copy creates a new object instead and leaves the count of a alone.
TEST_F(TemplateLinksTest, ASharedCopyAddsReferencesAndAFullCopyMakesNewObjects) {
    OBJ_cl_GameObject* a = make(OBJ_k_Id_Position);
    OBJ_st_LinkedObjects* r = OBJ_fn_pstNewLinkRecord(1, 0);
    OBJ_fn_vSetLink(r, 0, a);
    r->ulValue = 77;
    OBJ_st_LinkedObjects* shared = OBJ_fn_pstCopyLinkRecord(r, nullptr, true);
    EXPECT_EQ(shared->apvEntries[0], a);
    EXPECT_EQ(shared->ulValue, 77u);
    EXPECT_EQ(a->m_uwReferenceCount, 3u);
    // Set on the source just before the full copy, so the check below shows that a new object does
    // not start out active or visible because its source was.
    a->m_ucRuntimeFlags |= OBJ_k_Rt_Active | OBJ_k_Rt_Visible;
    OBJ_st_LinkedObjects* full = OBJ_fn_pstCopyLinkRecord(r, nullptr, false);
    auto* c = static_cast<OBJ_cl_GameObject*>(full->apvEntries[0]);
    ASSERT_NE(c, a);
    // The full copy leaves two references on the new object, the record's and one more that the
    // caller has to give back, as is done below. OBJ_fn_vMergeLinkRecord leaves just the record's,
    // as its own test shows.
    EXPECT_EQ(c->m_uwReferenceCount, 2u);
    EXPECT_EQ(c->m_ucRuntimeFlags & (OBJ_k_Rt_Active | OBJ_k_Rt_Visible), 0);
    EXPECT_EQ(full->ulValue, 0xFFFFFFFFu) << "no owner";
    OBJ_fn_vReleaseGameObject(c, 0);
    for (OBJ_st_LinkedObjects* x : {r, shared, full}) OBJ_fn_vReleaseLinkRecord(x);
    EXPECT_EQ(a->m_uwReferenceCount, 1u);
}

// The data bytes are a two-byte object count, a navshape count, a flag byte and a four-byte value,
// low byte first. 2, 0, 1, 0x10, 9 therefore means two objects, one navshape and the value 9, and
// calls for three keys. Too few keys or fewer than eight data bytes must give null and not a
// partly filled record.
TEST_F(TemplateLinksTest, LoadedRecordsLeaveMinusOneSlotsEmptyAndRefuseShortInput) {
    objwrite::GameObject member;
    member.identity = 0x1;
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {objwrite::entry(0x7001, member)}));
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<uint32_t> keys;
        bool loads;
        std::vector<bool> filled;
    } cases[] = {
        {"two objects, one navshape", {2, 0, 1, 0x10, 9, 0, 0, 0}, {0xFFFFFFFFu, 0x7001, 0xFFFFFFFFu}, true,
         {false, true, false}},
        {"all empty", {1, 0, 0, 0, 0, 0, 0, 0}, {0xFFFFFFFFu}, true, {false}},
        {"keys cut short", {3, 0, 0, 0, 0, 0, 0, 0}, {0x7001}, false, {}},
        {"data cut short", {3, 0, 0}, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteWriter kw;
        for (uint32_t k : c.keys) kw.u32(k);
        const std::vector<uint8_t> keyBytes = kw.take();
        ByteReader data(c.data.data(), c.data.size());
        ByteReader keys(keyBytes.data(), keyBytes.size());
        OBJ_st_LinkedObjects* r = OBJ_fn_pstLoadLinkRecord(data, keys);
        // The keyed objects come in through the loader, so its queue is flushed before any entry
        // is looked at. This is done for refused records too, so nothing queued carries over to
        // the next case.
        LOA_fn_vFlush();
        ASSERT_EQ(r != nullptr, c.loads);
        if (!r) continue;
        EXPECT_EQ(size_t(r->uwObjectCount) + r->ucNavshapeCount, c.filled.size());
        for (size_t i = 0; i < c.filled.size(); ++i) EXPECT_EQ(r->apvEntries[i] != nullptr, c.filled[i]) << i;
        if (c.data[3] == 0x10) {
            EXPECT_EQ(r->ulValue, 9u);
        }
        OBJ_fn_vReleaseLinkRecord(r);
    }
}

TEST_F(TemplateLinksTest, ObjectRecordsReadTheirLinkRecordViewAndLight) {
    objwrite::GameObject member;
    member.identity = 0x1;
    objwrite::GameObject linked;
    linked.identity = 0x1 | 0x2000000;
    linked.linkObjectKeys = {0xFFFFFFFFu, 0x7001, 0x7777};   // none, an object, a key not in the bigfile
    linked.linkNavshapeKeys = {0xFFFFFFFFu};
    linked.linkFlags = 0x20;
    linked.linkValue = 5;
    objwrite::GameObject special;
    special.identity = 0x1 | 0x40;
    // Both status bits are written into the file as set, so that finding them clear after the load
    // shows that the reader removed them.
    special.status = 0x00A0;
    objwrite::GameObject light;
    light.identity = 0x2 | 0x4000;
    objwrite::GameObject instance = linked;
    instance.templateKey = 0x7002;
    instance.instance = true;
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {objwrite::entry(0x7001, member), objwrite::entry(0x7002, linked),
                                                 objwrite::entry(0x7003, special), objwrite::entry(0x7004, light),
                                                 objwrite::entry(0x7005, instance)}));
    // Loads one object and waits for it. The reference requested here passes to m_objects and is
    // released in TearDown; a failed load gives null and is not stored.
    auto load = [this](uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        auto* o = static_cast<OBJ_cl_GameObject*>(record);
        if (o) m_objects.push_back(o);
        return o;
    };

    // Step 22: the link record, its -1 keys left empty.
    OBJ_cl_GameObject* withLinks = load(0x7002);
    ASSERT_NE(withLinks, nullptr);
    OBJ_st_LinkedObjects* r = links(withLinks);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->uwObjectCount, 3u);
    EXPECT_EQ(r->ucNavshapeCount, 1u);
    EXPECT_EQ(r->ucByte, 0x20);
    EXPECT_EQ(r->ulValue, 5u);
    EXPECT_EQ(r->apvEntries[0], nullptr);
    ASSERT_NE(r->apvEntries[1], nullptr);
    EXPECT_EQ(static_cast<OBJ_cl_GameObject*>(r->apvEntries[1])->m_ulBigfileKey, 0x7001u);
    // Key 0x7777 is a real key without an entry in the bigfile. Its place is left empty like a -1
    // key, and the rest of the record still loads.
    EXPECT_EQ(r->apvEntries[2], nullptr);
    EXPECT_EQ(r->apvEntries[3], nullptr);

    // Step 31: the special record, kind 7, status bits 5 and 7 cleared.
    OBJ_cl_GameObject* view = load(0x7003);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_ucKind, OBJ_k_Kind_View);
    EXPECT_EQ(view->m_uwStatus & 0x00A0, 0);
    ASSERT_NE(view->m_pstExtended, nullptr);
    EXPECT_NE(view->m_pstExtended->pstView, nullptr);

    // Step 34: the light takes a slot.
    OBJ_cl_GameObject* lightObject = load(0x7004);
    ASSERT_NE(lightObject, nullptr);
    ASSERT_NE(OBJ_fn_pstGetLight(lightObject), nullptr);
    EXPECT_NE(OBJ_fn_pstGetLight(lightObject)->m_uwSlotId, LIG_k_NoSlot);

    // An instance reads its own link record too, and waits for its template.
    WOR_g_stTemplateTable.ucTemplateSwitch1 = 1;
    WOR_g_stTemplateTable.ucTemplateSwitch2 = 1;
    OBJ_cl_GameObject* child = load(0x7005);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    ASSERT_NE(links(child), nullptr);
    EXPECT_EQ(links(child)->uwObjectCount, 3u);
    // Remembered before the template is applied, so that the comparison afterwards can tell a kept
    // record from a rebuilt one with equal contents.
    OBJ_st_LinkedObjects* own = links(child);
    OBJ_fn_vApplyTemplates(child);
    EXPECT_EQ(child->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    // Both records name the same objects: the instance keeps its own.
    EXPECT_EQ(links(child), own);
    EXPECT_EQ(links(child)->apvEntries[1], r->apvEntries[1]);
}

TEST_F(TemplateLinksTest, ACutLinkRecordRefusesTheObject) {
    objwrite::GameObject linked;
    linked.identity = 0x1 | 0x2000000;
    linked.linkObjectKeys = {0xFFFFFFFFu, 0xFFFFFFFFu};
    bigbuild::Entry e = objwrite::entry(0x7010, linked);
    // The record still announces two objects but now has one key. The refusal must reach the whole
    // object and not just its link record, and the live count check in TearDown also requires that
    // the partly read object was given back.
    e.keys.pop_back();   // one key short
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {e}));
    void* record = nullptr;
    // The load is expected to fail, so error output is silenced for it and turned on again right
    // after the flush, before the result is checked.
    DBG_fn_vSetErrorsQuiet(true);
    LOA_fn_bRequestLoad(0x7010, LOA_k_AddReference, 0, &record);
    LOA_fn_vFlush();
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(record, nullptr);
}

}  // namespace
