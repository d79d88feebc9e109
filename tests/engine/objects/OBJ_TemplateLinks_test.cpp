// Template instances taking over their templates, and link records: their
// load, copy, compaction of empty entries and merge.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/DBG/DBG.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"
#include "engine/GraphicDRiVer/GFX/GFX_ObjectCopy.h"
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"
#include "engine/MEMory/MEM.h"
#include "engine/base/ByteStream.h"
#include "engine/objects/OBJ_BroadPhase.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_Loader.h"
#include "engine/objects/OBJ_Module.h"
#include "engine/objects/OBJ_Services.h"
#include "engine/objects/OBJ_TemplateLinks.h"
#include "engine/objects/WOR_TemplateLinks.h"
#include "platform/kernel/file_testing.h"
#include "tests/kit/BigfileKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/object_writers/ObjectWriter.h"

namespace {

// A fixture in which the objects from make(), and those the load test adds itself, are held by one
// reference each in m_objects. TearDown gives these back and then expects an empty object table,
// so a test must return any further reference it takes or the teardown fails.
class TemplateLinksTest : public ::testing::Test {
protected:
    // The loader context is created before the object module starts, and TearDown takes them down
    // in the reverse order. The random number in the path keeps two runs at the same time from
    // writing the same bigfile.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        file_testing::ClearReadScripts();
        LOA_fn_vCreateContext();
        OBJ_fn_vStartModule();
        m_path = ::testing::TempDir() + "kolm-tpl-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        // Link entries hold a reference on their parent, taken in link(). They have to go before
        // the live count is read, or a parent would outlive the release of the test's own
        // reference.
        WOR_fn_vClearTemplateTable();
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "objects left behind";
        // The switches are globals that a test may have set to 1. Left on, they would change how
        // the next test's objects load.
        WOR_g_stTemplateTable.ucTemplateSwitch1 = 0;
        WOR_g_stTemplateTable.ucTemplateSwitch2 = 0;
        OBJ_fn_vStopModule();
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
    }
    // An object holding the test's reference.
    OBJ_cl_GameObject* make(uint32_t identity) {
        // A new object starts with a count of 0, so the added reference brings it to 1. The
        // reference checks below build on that: 1 for the test plus one for each record slot that
        // holds the object.
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vAddReference(o);
        OBJ_fn_vChangeIdentityFlags(o, identity);
        m_objects.push_back(o);
        return o;
    }
    // A link record on the object with these children (one reference each).
    static OBJ_st_LinkedObjects* giveLinks(OBJ_cl_GameObject* o, const std::vector<OBJ_cl_GameObject*>& children) {
        // The flags come first because m_pstExtended is used below without a check: setting
        // OBJ_k_Id_Extended has to have given the object that part.
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Extended | OBJ_k_Id_LinkedObjects);
        OBJ_st_LinkedObjects* r = OBJ_fn_pstNewLinkRecord(static_cast<uint16_t>(children.size()), 0);
        for (uint32_t i = 0; i < children.size(); ++i) OBJ_fn_vSetLink(r, i, children[i]);
        // A record already in place is released before its pointer is overwritten; otherwise the
        // record and the references in its slots would be lost.
        if (o->m_pstExtended->pstLinkedObjects) OBJ_fn_vReleaseLinkRecord(o->m_pstExtended->pstLinkedObjects);
        o->m_pstExtended->pstLinkedObjects = r;
        return r;
    }
    // The identity bit is tested before the pointer, so an object that has lost
    // OBJ_k_Id_LinkedObjects counts as having no record even when its extended part is still
    // there.
    static OBJ_st_LinkedObjects* links(OBJ_cl_GameObject* o) {
        return (o->m_ulIdentity & OBJ_k_Id_LinkedObjects) && o->m_pstExtended ? o->m_pstExtended->pstLinkedObjects
                                                                                : nullptr;
    }
    // Enters the child in the link table under its template and marks it as waiting, the state the
    // two walks look for and clear. A null parent is allowed and gives an entry that names no
    // template; a real one gets a reference that belongs to the entry.
    static WOR_st_ObjectLink* link(OBJ_cl_GameObject* child, OBJ_cl_GameObject* parent) {
        WOR_st_ObjectLink* l = WOR_fn_poNewLinkEntry(child);
        l->poParent = parent;
        if (parent) OBJ_fn_vAddReference(parent);
        child->m_ucRuntimeFlags |= OBJ_k_Rt_PendingTemplate;
        return l;
    }
    std::vector<OBJ_cl_GameObject*> m_objects;
    std::string m_path;
};

// Mask of the identity bits that may be left once a template is applied without a world entry. The
// test below allows OBJ_k_Id_Extended beside it and treats any other bit still set as a failure.
constexpr uint32_t tpl_kKept = 0xE2805207u;

// Both objects begin with OBJ_k_Id_GameStruct, the bit that must go, and OBJ_k_Id_LinkedObjects,
// which must stay on the instance. The template also has OBJ_k_Id_Matrix, to show that stripping
// it does not clear everything.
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
        // The entry is handed over directly, so neither walk takes part. The null third argument
        // is the missing world entry of the test's name.
        OBJ_fn_vApplyTemplate(o, l, nullptr);
        EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_GameStruct, 0u);
        EXPECT_EQ(o->m_ulIdentity & ~tpl_kKept & ~OBJ_k_Id_Extended, 0u);
        EXPECT_NE(o->m_ulIdentity & OBJ_k_Id_LinkedObjects, 0u);
        // The template is stripped too, but only when the entry names it.
        EXPECT_EQ((t->m_ulIdentity & OBJ_k_Id_GameStruct) != 0, !c.withParent);
        EXPECT_EQ(t->m_ulIdentity & OBJ_k_Id_Matrix, OBJ_k_Id_Matrix);
    }
}

// Runs the two walks one after the other over the same chain of three objects. Each is started at
// the leaf only, so a cleared pending bit on the middle proves that the walk went up to it by
// itself.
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
        // The first walk has already given both objects a record and cleared their pending bits.
        // Dropping the identity bit and marking them again restores the starting state, while the
        // entries made by link() serve a second time.
        if (w.run == &OBJ_fn_vApplyTemplates) {
            // The template walk needs the templates' world entries.
            WOR_fn_poNewWorldEntry(root);
            WOR_fn_poNewWorldEntry(middle);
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
        // The root's single child has passed through two takeovers here, root to middle and middle
        // to leaf, and the count is still 1.
        EXPECT_EQ(links(leaf)->uwObjectCount, 1u);
        // Copies, not the root's member.
        EXPECT_NE(links(leaf)->apvEntries[0], member);
        EXPECT_NE(links(leaf)->apvEntries[0], nullptr);
    }
}

// Each object is the other's template, so following parents from a leads to b and back to a. One
// call must return and leave neither object waiting. The two entries also hold references on both
// objects, which go when TearDown clears the table.
TEST_F(TemplateLinksTest, ALoopInTheLinkTableEnds) {
    OBJ_cl_GameObject* a = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* b = make(OBJ_k_Id_Position);
    link(a, b);
    link(b, a);
    OBJ_fn_vUpdateObjectLinks(a);
    EXPECT_EQ(a->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    EXPECT_EQ(b->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
}

// The merge compares slot by slot through the link table: an object's child matches the template's
// child when its entry names that child as parent. A full match keeps the record; a different
// child or a different count has it rebuilt to the template's shape.
TEST_F(TemplateLinksTest, MergeKeepsAnIdenticalRecordAndRebuildsADifferentOne) {
    struct Case {
        const char* name;
        bool sameChildren;      // the object's child follows the template's child
        uint32_t templateCount;
        // True when the object must end with the very same record, compared by address, and not
        // just with equal contents.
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
        // This entry is what makes own the counterpart of t0, although the two are different
        // objects. Without it the merge finds no match, as in the second case, where the child has
        // no entry.
        if (c.sameChildren) link(own, t0);
        std::vector<OBJ_cl_GameObject*> tc{t0};
        if (c.templateCount == 2) tc.push_back(t1);
        giveLinks(tpl, tc);
        OBJ_st_LinkedObjects* before = giveLinks(o, {child});
        OBJ_fn_vMergeLinkRecord(o, tpl, nullptr);
        ASSERT_NE(links(o), nullptr);
        // A rebuild gives up the old record, so the old pointer is only compared here and not
        // followed.
        EXPECT_EQ(links(o) == before, c.kept);
        // The length comes from the template. With {t0, t1} against a single own child the record
        // grows from 1 to 2, and own keeps slot 0.
        EXPECT_EQ(links(o)->uwObjectCount, c.templateCount);
        // A matched child stays in the rebuilt record as itself.
        EXPECT_EQ(links(o)->apvEntries[0] == child, c.sameChildren);
    }
}

// Covers the two cases with a record on one side only. An object without one gets a copy of the
// template's, empty slots included; an object whose template has none loses its own and the
// references in it.
TEST_F(TemplateLinksTest, MergeGivesOrTakesTheWholeRecord) {
    OBJ_cl_GameObject* member = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* tpl = make(OBJ_k_Id_Position);
    // The null child still takes a slot, so the count is 2 and the copy must show the same gap at
    // slot 1.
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
    // One reference from make() and one from the record's slot. The merge below must give back the
    // second when it drops the record.
    EXPECT_EQ(held->m_uwReferenceCount, 2u);
    OBJ_fn_vMergeLinkRecord(withLinks, plain, nullptr);
    EXPECT_EQ(withLinks->m_ulIdentity & OBJ_k_Id_LinkedObjects, 0u);
    EXPECT_EQ(held->m_uwReferenceCount, 1u);
}

// Follows two objects through setting, replacing, compacting and releasing, with their counts as
// the measure of whether each slot owns exactly one reference.
TEST_F(TemplateLinksTest, DropNullsAndSetKeepReferencesBalanced) {
    OBJ_cl_GameObject* a = make(OBJ_k_Id_Position);
    OBJ_cl_GameObject* b = make(OBJ_k_Id_Position);
    // Four object slots and two navshape slots share one array: 0 to 3 hold objects, 4 and 5
    // navshapes.
    OBJ_st_LinkedObjects* r = OBJ_fn_pstNewLinkRecord(4, 2);
    OBJ_fn_vSetLink(r, 1, a);
    OBJ_fn_vSetLink(r, 3, a);
    OBJ_fn_vSetLink(r, 3, b);      // replaces a
    OBJ_fn_vSetLink(r, 9, b);      // past the end: nothing
    // Each count is the test's reference plus one slot: a in slot 1, b in slot 3. The a that slot
    // 3 held before was given back, and the refused slot 9 took nothing.
    EXPECT_EQ(a->m_uwReferenceCount, 2u);
    EXPECT_EQ(b->m_uwReferenceCount, 2u);
    int navshapeStandIn = 0;
    // Written straight into the second navshape slot, since OBJ_fn_vSetLink deals in objects. Just
    // the address matters; slot 4 stays null so that the navshape part has a gap too.
    r->apvEntries[5] = &navshapeStandIn;
    // Empty, a, empty, b, then empty and the navshape become a, b, navshape. The counts go from 4
    // and 2 to 2 and 1, and the navshape moves from slot 5 to slot 2, right behind the remaining
    // objects.
    OBJ_fn_vDropNullLinks(r);
    EXPECT_EQ(r->uwObjectCount, 2u);
    EXPECT_EQ(r->ucNavshapeCount, 1u);
    EXPECT_EQ(r->apvEntries[0], a);
    EXPECT_EQ(r->apvEntries[1], b);
    EXPECT_EQ(r->apvEntries[2], &navshapeStandIn);
    EXPECT_NE(r->ucByte & OBJ_k_Link_NullsDropped, 0);
    // The pointer is the address of a local int, so it is taken out and the count lowered before
    // the release can treat it as a navshape.
    r->apvEntries[2] = nullptr;
    r->ucNavshapeCount = 0;
    OBJ_fn_vReleaseLinkRecord(r);
    EXPECT_EQ(a->m_uwReferenceCount, 1u);
    EXPECT_EQ(b->m_uwReferenceCount, 1u);
}

// The last argument of OBJ_fn_pstCopyLinkRecord picks the kind of copy: true shares the children,
// false duplicates them. The second argument is the owner, null here.
TEST_F(TemplateLinksTest, ASharedCopyAddsReferencesAndAFullCopyMakesNewObjects) {
    OBJ_cl_GameObject* a = make(OBJ_k_Id_Position);
    OBJ_st_LinkedObjects* r = OBJ_fn_pstNewLinkRecord(1, 0);
    OBJ_fn_vSetLink(r, 0, a);
    r->ulValue = 77;
    OBJ_st_LinkedObjects* shared = OBJ_fn_pstCopyLinkRecord(r, nullptr, true);
    EXPECT_EQ(shared->apvEntries[0], a);
    EXPECT_EQ(shared->ulValue, 77u);
    // One reference each for the test, the first record and the shared copy.
    EXPECT_EQ(a->m_uwReferenceCount, 3u);
    // Set on the source before the full copy is made, so that the check below shows the new object
    // starting without these two bits.
    a->m_ucRuntimeFlags |= OBJ_k_Rt_Active | OBJ_k_Rt_Visible;
    OBJ_st_LinkedObjects* full = OBJ_fn_pstCopyLinkRecord(r, nullptr, false);
    auto* c = static_cast<OBJ_cl_GameObject*>(full->apvEntries[0]);
    ASSERT_NE(c, a);
    // One reference belongs to the record and one is left for the caller, who must return it as
    // done below. In the merge test just the record's remains.
    EXPECT_EQ(c->m_uwReferenceCount, 2u);
    EXPECT_EQ(c->m_ucRuntimeFlags & (OBJ_k_Rt_Active | OBJ_k_Rt_Visible), 0);
    EXPECT_EQ(full->ulValue, 0xFFFFFFFFu) << "no owner";
    // Gives back the caller's reference while the record still holds its own, so the object lives
    // until its record is released.
    OBJ_fn_vReleaseGameObject(c, 0);
    // Two of the three records held a, so its count falls from 3 to 1. The full copy held the new
    // object instead.
    for (OBJ_st_LinkedObjects* x : {r, shared, full}) OBJ_fn_vReleaseLinkRecord(x);
    EXPECT_EQ(a->m_uwReferenceCount, 1u);
}

// The data starts with a two-byte object count, low byte first, then the navshape count, a flag
// byte and a four-byte value. The keys follow in slot order, objects before navshapes. So {2, 0,
// 1, 0x10, 9, 0, 0, 0} means two objects, one navshape and the value 9, and needs three keys.
TEST_F(TemplateLinksTest, LoadedRecordsLeaveMinusOneSlotsEmptyAndRefuseShortInput) {
    objwrite::GameObject member;
    member.identity = 0x1;
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {objwrite::entry(0x7001, member)}));
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<uint32_t> keys;
        // False when OBJ_fn_pstLoadLinkRecord must return null: three objects announced with one
        // key at hand, or a data part that ends after three of its eight bytes.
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
        // The slots are looked at after the flush, when the requested member object has arrived.
        LOA_fn_vFlush();
        ASSERT_EQ(r != nullptr, c.loads);
        // A refused record leaves nothing to release. Leaving here also keeps the check of
        // c.data[3] away from the case that has just three bytes.
        if (!r) continue;
        EXPECT_EQ(size_t(r->uwObjectCount) + r->ucNavshapeCount, c.filled.size());
        for (size_t i = 0; i < c.filled.size(); ++i) EXPECT_EQ(r->apvEntries[i] != nullptr, c.filled[i]) << i;
        if (c.data[3] == 0x10) {
            EXPECT_EQ(r->ulValue, 9u);
        }
        OBJ_fn_vReleaseLinkRecord(r);
    }
}

// Loads whole objects from a bigfile, where identity bits decide which extra parts are read:
// 0x2000000 a link record, 0x40 a view and 0x4000 a light.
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
    special.status = 0x00A0;
    objwrite::GameObject light;
    light.identity = 0x2 | 0x4000;
    // The instance copies the template's keys, so both link records lead to the same objects. That
    // is what lets the instance keep its own record at the end.
    objwrite::GameObject instance = linked;
    instance.templateKey = 0x7002;
    instance.instance = true;
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {objwrite::entry(0x7001, member), objwrite::entry(0x7002, linked),
                                                 objwrite::entry(0x7003, special), objwrite::entry(0x7004, light),
                                                 objwrite::entry(0x7005, instance)}));
    // Loads one object with a reference for the test, which TearDown gives back. The flush has to
    // happen inside the lambda, because the request holds the address of the local pointer it
    // fills.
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
    // The flag byte and the value arrive as written: 0x20 and 5.
    EXPECT_EQ(r->ucByte, 0x20);
    EXPECT_EQ(r->ulValue, 5u);
    EXPECT_EQ(r->apvEntries[0], nullptr);
    ASSERT_NE(r->apvEntries[1], nullptr);
    EXPECT_EQ(static_cast<OBJ_cl_GameObject*>(r->apvEntries[1])->m_ulBigfileKey, 0x7001u);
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
    // Remembered before the walk, so that the check afterwards can tell a kept record from a
    // rebuilt one with equal contents.
    OBJ_st_LinkedObjects* own = links(child);
    OBJ_fn_vApplyTemplates(child);
    EXPECT_EQ(child->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    // Both records name the same objects: the instance keeps its own.
    EXPECT_EQ(links(child), own);
    EXPECT_EQ(links(child)->apvEntries[1], r->apvEntries[1]);
}

// The same fault as a short key list given to the record loader, but met inside an object: the
// whole object is refused and the requester's pointer stays null.
TEST_F(TemplateLinksTest, ACutLinkRecordRefusesTheObject) {
    objwrite::GameObject linked;
    linked.identity = 0x1 | 0x2000000;
    linked.linkObjectKeys = {0xFFFFFFFFu, 0xFFFFFFFFu};
    bigbuild::Entry e = objwrite::entry(0x7010, linked);
    // The data still announces two linked objects, so the second key is missing when the record is
    // read.
    e.keys.pop_back();   // one key short
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {e}));
    void* record = nullptr;
    // Error output is quiet just around the load that is meant to fail; the setting outlives the
    // call and has to be turned back on.
    DBG_fn_vSetErrorsQuiet(true);
    LOA_fn_bRequestLoad(0x7010, LOA_k_AddReference, 0, &record);
    LOA_fn_vFlush();
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(record, nullptr);
}

}  // namespace
