// Action banks: the tree and flat forms, the cached lists in lookup order,
// copies, edits for the natives, release, and damaged records.
#include <gtest/gtest.h>

#include "AnimLoadKit.h"
#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "tests/kit/Kit.h"

namespace {

namespace w = animwrite;
using animkit::animationEntry;
using animkit::entry;

class ActionBankTest : public animkit::LoaderFixture {
protected:
    // Sets 0x20, 0x21, 0x22; lists: 0x30 covers ids 0-1 (slot 1 empty), 0x31
    // covers id 1, 0x32 covers id 0.
    std::vector<bigbuild::Entry> common() {
        std::vector<bigbuild::Entry> e = {animationEntry(0x10, 30)};
        for (uint32_t key : {0x20u, 0x21u, 0x22u})
            e.push_back(entry(key, ACT_k_AnimSetType, {0x10}, w::animSetBody(static_cast<uint8_t>(key), {}, {{1, 1, 0xFF}})));
        e.push_back(entry(0x30, ACT_k_AnimSetListType, {0x20, 0xFFFFFFFF}, w::animSetListBody(2, 0xFF, 0)));
        e.push_back(entry(0x31, ACT_k_AnimSetListType, {0x21}, w::animSetListBody(1, 0xFF, 1)));
        e.push_back(entry(0x32, ACT_k_AnimSetListType, {0x22}, w::animSetListBody(1, 0xFF, 0)));
        return e;
    }
    static w::BankNode leaf() { return w::BankNode{2, 0, 0, "", {}}; }
    static uint8_t setByte(const ACT_st_AnimSet* set) { return set ? set->m_ucSetByte : 0; }
};

TEST_F(ActionBankTest, TreeOrderDecidesTheLookup) {
    // Root group { named(3) { leaf 0x30 }, leaf 0x31, group { leaf 0x32 } }
    w::BankNode root{1, 9, 0, "root", {}};
    root.children.push_back(w::BankNode{3, 1, 42, "named", {leaf()}});
    root.children.push_back(leaf());
    root.children.push_back(w::BankNode{1, 0, 0, "inner", {leaf()}});
    std::vector<bigbuild::Entry> entries = common();
    entries.push_back(entry(0x40, ACT_k_ActionBankType, {0x30, 0x31, 0x32},
                            w::actionBankTreeBody({{"g", {"a", "b"}}}, root, w::bankLeafCount(root))));
    open(entries);
    auto* bank = load<ACT_st_ActionBank>(0x40);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->m_uwDefaultAction, ACT_k_NoAction);
    EXPECT_EQ(bank->m_ucGroupCount, 1u);
    EXPECT_EQ(bank->m_pstRoot->m_ucSecond, 9u);
    ASSERT_EQ(bank->m_stLists.m_ulCount, 3u);
    const ACT_st_BankNode* named = *BAS_fn_pGetElement(&bank->m_pstRoot->m_stChildren, 0);
    EXPECT_EQ(named->m_ucKind, 3u);
    EXPECT_EQ(named->m_ucParameter, 42u);
    // Id 0 is in the first and the third list: the first wins. Id 1 finds an
    // empty slot in the first list and goes on to the second.
    EXPECT_EQ(setByte(ACT_fn_pFindBankEntry(bank, 0)), 0x20);
    EXPECT_EQ(setByte(ACT_fn_pFindBankEntry(bank, 1)), 0x21);
    EXPECT_EQ(ACT_fn_pFindBankEntry(bank, 2), nullptr);

    // A copy outlives its source: every list keeps a reference per cache and leaf.
    ACT_st_ActionBank* copy = ACT_fn_pCloneActionBank(bank);
    copy->m_ucPrivate = 1;
    ACT_fn_vReleaseActionBank(bank);
    EXPECT_EQ(setByte(ACT_fn_pFindBankEntry(copy, 0)), 0x20);
    ACT_st_AnimSetList* first = *BAS_fn_pGetElement(&copy->m_stLists, 0);
    EXPECT_EQ(first->m_uwReferenceCount, 2u);

    // Adding list 0x32 at the inner "named" node puts it first among its
    // descendants.
    ACT_st_AnimSetList* second = *BAS_fn_pGetElement(&copy->m_stLists, 1);
    ACT_st_AnimSetList* third = *BAS_fn_pGetElement(&copy->m_stLists, 2);
    ACT_st_BankNode* copiedNamed = *BAS_fn_pGetElement(&copy->m_pstRoot->m_stChildren, 0);
    EXPECT_TRUE(ACT_fn_bAddListToBank(copy, third, copiedNamed));
    ACT_fn_vReleaseCachedLists(copy);
    EXPECT_EQ(*BAS_fn_pGetElement(&copy->m_stLists, 0), third);
    EXPECT_EQ(setByte(ACT_fn_pFindBankEntry(copy, 0)), 0x22);
    EXPECT_EQ((*BAS_fn_pGetElement(&copiedNamed->m_stChildren, 0))->m_ulKey, 0x32u);
    // Before a leaf target: at the leaf's index in its parent, unless the
    // parent holds that list already.
    ACT_st_BankNode* leafTarget = *BAS_fn_pGetElement(&copy->m_pstRoot->m_stChildren, 1);
    EXPECT_FALSE(ACT_fn_bAddListToBank(copy, second, leafTarget));
    EXPECT_EQ(copy->m_pstRoot->m_stChildren.m_ulCount, 3u);
    EXPECT_TRUE(ACT_fn_bAddListToBank(copy, first, leafTarget));
    EXPECT_EQ(*BAS_fn_pGetElement(&copy->m_pstRoot->m_stChildren, 2), leafTarget);
    // A node outside the tree.
    ACT_st_BankNode* stray = ACT_fn_pNewBankNode();
    EXPECT_FALSE(ACT_fn_bAddListToBank(copy, first, stray));
    ACT_st_BankNode* parent = nullptr;
    EXPECT_EQ(ACT_fn_wFindBankNode(copy->m_pstRoot, stray, &parent), -256);
    EXPECT_EQ(ACT_fn_wFindBankNode(copy->m_pstRoot, copy->m_pstRoot, &parent), -1);
    EXPECT_EQ(parent, nullptr);
    ACT_fn_vDeleteBankNode(stray);
    ACT_fn_vReleaseActionBank(copy);
}

TEST_F(ActionBankTest, FlatFormAndLeafReplacement) {
    std::vector<bigbuild::Entry> entries = common();
    entries.push_back(entry(0x41, ACT_k_ActionBankType, {0x32, 0xFFFFFFFF, 0x30}, w::actionBankFlatBody(3)));
    open(entries);
    auto* bank = load<ACT_st_ActionBank>(0x41);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->m_pstRoot->m_stChildren.m_ulCount, 3u);
    ASSERT_EQ(bank->m_stLists.m_ulCount, 2u);  // the leaf without a list is skipped
    EXPECT_EQ(setByte(ACT_fn_pFindBankEntry(bank, 0)), 0x22);

    // A leaf made to hold another list releases the one it had.
    ACT_st_BankNode* node = *BAS_fn_pGetElement(&bank->m_pstRoot->m_stChildren, 0);
    ACT_st_AnimSetList* old = node->m_pstList;
    const uint16_t before = old->m_uwReferenceCount;
    ACT_fn_vSetNodeList(node, *BAS_fn_pGetElement(&bank->m_stLists, 1));
    EXPECT_EQ(old->m_uwReferenceCount, before - 1);
    EXPECT_EQ(node->m_ulKey, 0x30u);
    ACT_fn_vReleaseCachedLists(bank);
    EXPECT_EQ(setByte(ACT_fn_pFindBankEntry(bank, 0)), 0x20);
    ACT_fn_vReleaseActionBank(bank);
}

// Damaged banks: each refused with a message; nothing leaked (LeakSanitizer).
TEST_F(ActionBankTest, DamagedBanks) {
    w::BankNode root{1, 0, 0, "root", {leaf(), leaf()}};
    const w::Bytes good = w::actionBankTreeBody({}, root, 2);
    w::BankNode deep{1, 0, 0, "d", {}};
    w::BankNode* at = &deep;
    for (int i = 0; i < 300; ++i) {
        at->children.push_back(w::BankNode{0, 0, 0, "", {}});
        at = &at->children.back();
    }
    w::Bytes unterminated = w::actionBankTreeBody({}, w::BankNode{1, 0, 0, "name", {}}, 0);
    unterminated.resize(unterminated.size() - 2);  // the name's end and the child count
    std::vector<bigbuild::Entry> entries = common();
    entries.push_back(entry(0x50, ACT_k_ActionBankType, std::vector<uint32_t>(18, 0x30), w::actionBankFlatBody(18)));
    entries.push_back(entry(0x51, ACT_k_ActionBankType, {0x30}, good));                   // two leaves, one key
    entries.push_back(entry(0x52, ACT_k_ActionBankType, {0x30, 0x31}, w::actionBankTreeBody({}, root, 3)));
    entries.push_back(entry(0x53, ACT_k_ActionBankType, {}, w::actionBankTreeBody({}, deep, 0)));
    entries.push_back(entry(0x54, ACT_k_ActionBankType, {}, unterminated));
    entries.push_back(entry(0x55, ACT_k_ActionBankType, {0x30}, w::actionBankFlatBody(2)));
    for (size_t cut = 0; cut < good.size(); ++cut)
        entries.push_back(entry(0x60 + static_cast<uint32_t>(cut), ACT_k_ActionBankType, {0x30, 0x31},
                                w::Bytes(good.begin(), good.begin() + static_cast<long>(cut))));
    open(entries);
    std::vector<uint32_t> keys = {0x50, 0x51, 0x52, 0x53, 0x54, 0x55};
    for (size_t cut = 0; cut < good.size(); ++cut) keys.push_back(0x60 + static_cast<uint32_t>(cut));
    for (uint32_t key : keys) {
        SCOPED_TRACE(key);
        kit::DbgCapture capture;
        EXPECT_EQ(load<void>(key), nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
}

}  // namespace
