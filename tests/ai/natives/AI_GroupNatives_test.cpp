// The object-group natives on groups of the current world built by hand:
// walks along the chain with and without wrap-around, the current object's
// entry and link, nearest member and group, flags, and the place record.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/WorldKit.h"

namespace group_natives_test {

using nativekit::Call;

AI_Word P(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word F(float f) { return AI_fn_ulFloatWord(f); }

class GroupNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
    }
    void TearDown() override {
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    OBJ_cl_GameObject* Object(float y) {
        OBJ_cl_GameObject* o = kit.Make(y);
        o->m_ulIdentity |= OBJ_k_Id_Extended;
        o->m_pstExtended = &extended.emplace_back();
        return o;
    }
    // A group of the objects in chain order, listed in the world's table;
    // member i has the index field 0x100 + i and the word 10 + i. The
    // objects are made its members.
    GRP_st_Group* Group(std::vector<OBJ_cl_GameObject*> objects, uint16_t flags) {
        std::vector<GRP_st_Member*>& list = memberLists.emplace_back();
        for (size_t i = 0; i < objects.size(); ++i) {
            list.push_back(&members.emplace_back(
                GRP_st_Member{GRP_k_NoLink, uint16_t(0x100 + i), uint32_t(10 + i), objects[i]}));
            objects[i]->m_ulGroupMember = 1;
        }
        GRP_st_Group& g = groups.emplace_back(GRP_st_Group{flags, list.data(), uint16_t(list.size()), nullptr, 0, nullptr});
        for (OBJ_cl_GameObject* o : objects) o->m_pstExtended->pstGroup = &g;
        table.push_back(&g);
        kit.w->m_stGroups = {uint32_t(table.size()), table.data()};
        return &g;
    }
    // The world's table over the groups given (null: a free entry).
    void Table(std::vector<GRP_st_Group*> entries) {
        table = std::move(entries);
        for (GRP_st_Group*& g : table)
            if (!g) g = reinterpret_cast<GRP_st_Group*>(uintptr_t(1));
        kit.w->m_stGroups = {uint32_t(table.size()), table.data()};
    }
    void Current(OBJ_cl_GameObject* o) { e->m_pstCurrentObject = o; }

    worldkit::World kit{false};
    AI_st_Engine* e = nullptr;
    std::deque<OBJ_st_Extended> extended;
    std::deque<GRP_st_Member> members;
    std::deque<std::vector<GRP_st_Member*>> memberLists;
    std::deque<GRP_st_Group> groups;
    std::vector<GRP_st_Group*> table;
};

TEST_F(GroupNativesTest, WalksFollowTheChainAndWrapOnlyWhenTheGroupSaysSo) {
    OBJ_cl_GameObject *a = Object(0), *b = Object(1), *c = Object(2), *outsider = Object(3);
    for (const bool wraps : {true, false}) {
        SCOPED_TRACE(wraps ? "wrapping" : "not wrapping");
        const GRP_st_Group* g = Group({a, b, c}, wraps ? GRP_k_Wraps : 0);
        EXPECT_EQ(Call(0x322, {P(g), P(c)}), wraps ? P(a) : 0u);
        EXPECT_EQ(Call(0x323, {P(g), P(a)}), wraps ? P(c) : 0u);
        EXPECT_EQ(Call(0x322, {P(g), 0}), P(a));
        EXPECT_EQ(Call(0x323, {P(g), 0}), P(c));
        EXPECT_EQ(Call(0x322, {P(g), P(a)}), P(b));
        EXPECT_EQ(Call(0x323, {P(g), P(c)}), P(b));
        EXPECT_EQ(Call(0x322, {P(g), P(outsider)}), 0u);
        EXPECT_EQ(Call(0x323, {P(g), P(outsider)}), 0u);
    }
    const GRP_st_Group* empty = Group({}, GRP_k_Wraps);
    EXPECT_EQ(Call(0x322, {P(empty), 0}), 0u);
    EXPECT_EQ(Call(0x323, {P(empty), P(a)}), 0u);
    EXPECT_EQ(Call(0x322, {0, P(a)}), 0u);
    // Members by position, and the count.
    const GRP_st_Group* g = Group({a, b, c}, 0);
    EXPECT_EQ(Call(0x329, {P(g)}), 3u);
    EXPECT_EQ(Call(0x32F, {P(g), 2}), P(c));
    EXPECT_EQ(Call(0x32F, {P(g), 3}), 0u);
    EXPECT_EQ(Call(0x329, {0}), 0u);
}

TEST_F(GroupNativesTest, TheCurrentObjectsEntryAndLink) {
    OBJ_cl_GameObject *a = Object(0), *b = Object(1), *c = Object(2);
    GRP_st_Group* g = Group({a, b, c}, 0);
    GRP_st_Link link{7, b, c};
    GRP_st_Link* links[] = {&link};
    g->ppstLinks = links;
    g->uwLinkCount = 1;
    g->ppstMembers[1]->uwLinkIndex = 0;
    g->ppstMembers[2]->uwLinkIndex = 0;
    g->ppstMembers[0]->uwLinkIndex = 1;   // past the links: none

    Current(b);
    EXPECT_EQ(Call(0x324), P(g));
    EXPECT_EQ(Call(0x325), 1u);
    EXPECT_EQ(Call(0x320), 0x101u);
    EXPECT_EQ(Call(0x330), 11u);
    EXPECT_EQ(Call(0x32A), 1u);
    EXPECT_EQ(Call(0x32B), 0u);
    EXPECT_EQ(Call(0x32C), P(c));
    Current(c);
    EXPECT_EQ(Call(0x32A), 0u);
    EXPECT_EQ(Call(0x32B), 1u);
    EXPECT_EQ(Call(0x32C), P(b));
    Current(a);
    EXPECT_EQ(Call(0x32A), 0u);
    EXPECT_EQ(Call(0x32B), 0u);
    EXPECT_EQ(Call(0x32C), 0u);

    // The membership word decides: without it there is no group and no entry.
    b->m_ulGroupMember = 2;
    Current(b);
    EXPECT_EQ(Call(0x324), 0u);
    EXPECT_EQ(Call(0x325), 0u);
    EXPECT_EQ(Call(0x320), 0u);
    EXPECT_EQ(Call(0x32C), 0u);
    // A member of a group that does not list it has no entry.
    OBJ_cl_GameObject* stray = Object(9);
    stray->m_pstExtended->pstGroup = g;
    stray->m_ulGroupMember = 1;
    Current(stray);
    EXPECT_EQ(Call(0x324), P(g));
    EXPECT_EQ(Call(0x320), 0u);
    EXPECT_EQ(Call(0x330), 0u);
    // An object without an extension is in no group.
    OBJ_cl_GameObject* bare = kit.Make(4);
    bare->m_ulGroupMember = 1;
    Current(bare);
    EXPECT_EQ(Call(0x324), 0u);
}

TEST_F(GroupNativesTest, NearestMemberOfOneGroupOrOfAllTheWorlds) {
    const MATH_st_Vector p{0.0f, 4.0f, 0.0f};
    EXPECT_EQ(Call(0x321, {0, P(&p)}), 0u) << "a world without groups";
    OBJ_cl_GameObject *a = Object(0), *b = Object(3), *c = Object(5), *d = Object(8), *far = Object(40);
    GRP_st_Group* first = Group({a, b}, 0);
    GRP_st_Group* second = Group({far, c, d}, 0);
    // b and c lie at the same distance: the first found wins.
    EXPECT_EQ(Call(0x321, {P(second), P(&p)}), P(c));
    EXPECT_EQ(Call(0x321, {P(first), P(&p)}), P(b));
    Table({first, second});
    EXPECT_EQ(Call(0x321, {0, P(&p)}), P(b));
    Table({nullptr, second});
    EXPECT_EQ(Call(0x321, {0, P(&p)}), P(c)) << "a free entry is passed over";
    EXPECT_EQ(Call(0x321, {0, 0}), 0u) << "no point";
}

TEST_F(GroupNativesTest, NearestGroupByItsEndsWithinTheMaximum) {
    const MATH_st_Vector p{0.0f, 0.0f, 0.0f};
    OBJ_cl_GameObject *a = Object(10), *b = Object(2), *c = Object(6), *d = Object(4), *e2 = Object(1), *f = Object(20);
    GRP_st_Group* ends = Group({a, b}, GRP_k_Nearest);         // nearest end 2 (its last)
    GRP_st_Group* middle = Group({c, e2, f}, GRP_k_Nearest);   // the member at 1 is no end
    GRP_st_Group* unflagged = Group({d}, 0);
    Table({ends, middle, unflagged});
    EXPECT_EQ(Call(0x32E, {P(&p), F(100.0f)}), P(ends));
    EXPECT_EQ(Call(0x32E, {P(&p), F(0.0f)}), 0u);
    EXPECT_EQ(Call(0x32E, {P(&p), F(2.0f)}), 0u) << "within means below";
    unflagged->uwFlags = GRP_k_Nearest;
    EXPECT_EQ(Call(0x32E, {P(&p), F(100.0f)}), P(ends));
    EXPECT_EQ(Call(0x32E, {P(&p), F(5.0f)}), P(ends));
    b->m_pvTransform = nullptr;   // an end without a transform lies at the origin
    EXPECT_EQ(Call(0x32E, {P(&p), F(5.0f)}), P(ends));
}

TEST_F(GroupNativesTest, FlagsOfGroupsAndMembers) {
    GRP_st_Group* g = Group({Object(0)}, 0x0105);
    GRP_st_Member* m = g->ppstMembers[0];
    struct Case {
        uint32_t id;
        const void* record;
        AI_Word mask;
        AI_Word expected;
    };
    m->uwMemberIndex = 0x0312;
    const Case cases[] = {
        {0x326, g, 0x04, 1}, {0x326, g, 0x100, 0}, {0x326, g, 0x0A, 0}, {0x326, nullptr, 0xFF, 0},
        {0x327, m, 0x02, 1}, {0x327, m, 0x0301, 0}, {0x327, nullptr, 0xFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.id, {P(c.record), c.mask}), c.expected) << std::hex << c.id << " mask " << c.mask;
    // The clear wins over the set; the high byte is no flag.
    EXPECT_EQ(Call(0x328, {P(m), 0x01, 0x01}), P(m));
    EXPECT_EQ(m->uwMemberIndex, 0x0312);
    Call(0x328, {P(m), 0x0F01, 0x0210});
    EXPECT_EQ(m->uwMemberIndex, 0x0303);
    EXPECT_EQ(Call(0x328, {0, 1, 0}), 0u);
}

// Group and member words are AI data: one that names no group of the
// current world (a group no table lists, an object, a few bytes of something
// else, a value-stack address) is refused, and no flags are written.
TEST_F(GroupNativesTest, WordsThatNameNoGroupOrMemberAreRefused) {
    OBJ_cl_GameObject *a = Object(0), *b = Object(1);
    GRP_st_Group* g = Group({a, b}, GRP_k_Wraps | GRP_k_Nearest);
    GRP_st_Group stray = *g;   // a copy that no table lists
    GRP_st_Member strayMember = *g->ppstMembers[0];
    auto scrap = std::make_unique<uint8_t[]>(2);
    scrap[0] = scrap[1] = 0xFF;
    const MATH_st_Vector p{0.0f, 0.0f, 0.0f};
    const AI_Word stackWord = AI_k_StackWordTag | 16;
    for (const AI_Word word : {P(&stray), P(scrap.get()), P(a), stackWord}) {
        SCOPED_TRACE(word);
        kit::DbgCapture capture;
        EXPECT_EQ(Call(0x329, {word}), 0u);
        EXPECT_EQ(Call(0x32F, {word, 0}), 0u);
        EXPECT_EQ(Call(0x322, {word, 0}), 0u);
        EXPECT_EQ(Call(0x323, {word, P(a)}), 0u);
        EXPECT_EQ(Call(0x326, {word, 0xFF}), 0u);
        EXPECT_EQ(Call(0x321, {word, P(&p)}), 0u) << "not the nearest of every group";
        EXPECT_EQ(capture.lines(DBG_k_Error).size(), 6u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "names no group"));
    }
    for (const AI_Word word : {P(&strayMember), P(scrap.get()), P(g), stackWord}) {
        SCOPED_TRACE(word);
        kit::DbgCapture capture;
        EXPECT_EQ(Call(0x327, {word, 0xFF}), 0u);
        EXPECT_EQ(Call(0x328, {word, 0x01, 0}), 0u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "names no member"));
    }
    EXPECT_EQ(strayMember.uwMemberIndex, 0x0100);
    EXPECT_EQ(scrap[0], 0xFF);
    // An object word that names no live object does not walk the chain.
    for (const AI_Word word : {P(scrap.get()), stackWord}) {
        kit::DbgCapture capture;
        EXPECT_EQ(Call(0x322, {P(g), word}), 0u);
        EXPECT_EQ(Call(0x323, {P(g), word}), 0u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "names no live object"));
    }
    // The listed group and its member still answer.
    EXPECT_EQ(Call(0x329, {P(g)}), 2u);
    EXPECT_EQ(Call(0x328, {P(g->ppstMembers[1]), 0x01, 0}), P(g->ppstMembers[1]));
}

TEST_F(GroupNativesTest, PlaceRecordOfTopAndSubGroups) {
    struct Place {
        AI_Word group;
        uint32_t parentIndex, memberIndex;
        float position[3];
    };
    auto pop = [this] {
        Place p;
        e->m_pulStackTop -= 6;
        std::memcpy(&p, e->m_pulStackTop, sizeof(p));
        return p;
    };
    OBJ_cl_GameObject *a = Object(0), *b = Object(7), *c = Object(2);
    GRP_st_Group* top = Group({a, b}, GRP_k_TopGroup);
    Current(b);
    ASSERT_EQ(Call(0x32D), 24u);
    Place p = pop();
    EXPECT_EQ(p.group, P(top));
    EXPECT_EQ(p.parentIndex, 0u);
    EXPECT_EQ(p.memberIndex, 1u);
    EXPECT_EQ(p.position[1], 7.0f);

    // Sub-groups: by index among the parent's sub-groups, then by the word
    // of their pair entry.
    GRP_st_Group* sub = Group({c}, GRP_k_SubGroup);
    GRP_st_Group other{};
    GRP_st_Group* listed[] = {&other};
    GRP_st_SubGroupPair pairs[] = {{0x55, &other}, {0x77, sub}};
    GRP_st_SubGroupList list{1, listed, 2, pairs};
    GRP_st_Group parent{};
    parent.pvParent = &list;
    sub->pvParent = &parent;
    Current(c);
    ASSERT_EQ(Call(0x32D), 24u);
    p = pop();
    EXPECT_EQ(p.group, P(&parent));
    EXPECT_EQ(p.parentIndex, 0x77u);
    EXPECT_EQ(p.memberIndex, 0u);
    listed[0] = sub;
    Call(0x32D);
    EXPECT_EQ(pop().parentIndex, 0u);

    // Neither top nor sub-group; and no group at all.
    top->uwFlags = 0;
    Current(a);
    Call(0x32D);
    p = pop();
    EXPECT_EQ(p.group, 0u);
    EXPECT_EQ(p.memberIndex, 0u);
    a->m_ulGroupMember = 0;
    Call(0x32D);
    EXPECT_EQ(pop().memberIndex, 0xFFFFu);
}

TEST(GroupEntryLookup, FindsTheFirstEntryOfTheKey) {
    OBJ_cl_GameObject a{}, b{};
    GRP_st_Member ma{GRP_k_NoLink, 0, 0, &a}, mb{GRP_k_NoLink, 0, 0, &b};
    GRP_st_Member* list[] = {nullptr, &mb, &ma, &mb};
    EXPECT_EQ(NAV_fn_uwFindEntryIndexByKey(list, 4, &b), 1);
    EXPECT_EQ(NAV_fn_uwFindEntryIndexByKey(list, 4, &a), 2);
    EXPECT_EQ(NAV_fn_uwFindEntryIndexByKey(list, 1, &b), 0xFFFF);
    EXPECT_EQ(NAV_fn_uwFindEntryIndexByKey(nullptr, 4, &b), 0xFFFF);
}

}  // namespace group_natives_test
