// Focus links and a page's default focus: explicit nulls against missing
// entries, the any-slot links, pending Ids and their resolution, copies,
// and the page's cursors.
#include <gtest/gtest.h>

#include <cstdint>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/FocusLinks.h"
#include "ui/widgets/detail/Widget.h"

namespace {

using quarn::FocusKey;
using quarn::FocusLinkMap;
using quarn::Focusable;

// Checks how focus links are kept by slot and direction, and how a slot without an entry falls
// back to the link for any slot, written 0xFF. Links given as Ids wait in a pending map until a
// resolve call looks them up among a page's elements. Copying turns resolved links back into
// pending Ids, so that the copy binds to elements of its own page. An explicit null is a real
// entry that blocks the fallback, and it has to survive resolving and copying. The same rules are
// tested on the bare map, on page defaults, on focusables and on page instances.
constexpr uint8_t kAny = 0xFF;

class FocusLinksTest : public ::testing::Test {
protected:
    // Registration is completed before the test body creates its pages and focusables.
    FocusLinksTest() { quarn::CompleteRegistration(); }
};

// Adds a focusable with a known Id. The page holds the raw pointer; once RemoveElement has
// succeeded, the caller has to delete the element itself.
Focusable* focusable(quarn::Page& page, uint32_t id) {
    auto* f = new Focusable();
    f->m_Id = quarn::Id(id);
    page.AddElement(f);
    return f;
}

TEST_F(FocusLinksTest, KeysNameSlotAndDirectionWithTheAnySlotAsEight) {
    EXPECT_EQ(FocusKey::Of(0, quarn::kFocusUp), 0u);
    // A key is slot * 5 + direction, with the any slot stored as row 8: 7 * 5 + 4 = 39 and 8 * 5 +
    // 2 = 42. Read backwards, 37 is 7 * 5 + 2, slot 7. Input out of range gives kCount, which is
    // no valid key.
    EXPECT_EQ(FocusKey::Of(7, quarn::kFocusNone), 39u);
    EXPECT_EQ(FocusKey::Of(kAny, quarn::kFocusLeft), 42u);
    EXPECT_EQ(FocusKey::SlotOf(42), kAny);
    EXPECT_EQ(FocusKey::DirectionOf(42), quarn::kFocusLeft);
    EXPECT_EQ(FocusKey::SlotOf(37), 7);
    // Neither a slot above 7 other than the any slot nor a sixth direction.
    EXPECT_EQ(FocusKey::Of(8, 0), FocusKey::kCount);
    EXPECT_EQ(FocusKey::Of(0xFE, 0), FocusKey::kCount);
    EXPECT_EQ(FocusKey::Of(0, 5), FocusKey::kCount);
}

TEST_F(FocusLinksTest, AnExplicitNullIsFoundAndHidesTheAnySlotLinkWhereAMissingEntryDoesNot) {
    quarn::Page page;
    Focusable* any = focusable(page, 1);
    Focusable* own = focusable(page, 2);
    FocusLinkMap map;
    const uint32_t anyUp = FocusKey::Of(kAny, 0);
    const uint32_t slot1Up = FocusKey::Of(1, 0);
    // Starts as a non-null pointer so that the failed lookup can be seen to leave it untouched.
    Focusable* found = own;
    EXPECT_FALSE(map.Lookup(slot1Up, found));
    EXPECT_EQ(found, own);

    // A null without an any-slot link stores nothing.
    map.Set(slot1Up, nullptr, false);
    // Without an any-slot link there is nothing to hide, and a missing entry reads as null anyway.
    EXPECT_TRUE(map.IsEmpty());

    map.Set(anyUp, any, false);
    EXPECT_EQ(map.Get(slot1Up), any);
    EXPECT_EQ(map.Get(FocusKey::Of(1, 1)), nullptr);  // another direction
    map.Set(slot1Up, nullptr, false);
    // Lookup tells an explicit null from a missing entry by its return value. Get returns nullptr
    // for both, so it cannot make that difference.
    EXPECT_TRUE(map.Lookup(slot1Up, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(map.Get(slot1Up), nullptr);
    EXPECT_EQ(map.Get(FocusKey::Of(2, 0)), any);

    // An any-slot null without override erases the slots' explicit nulls
    // only; with override every slot link of that direction goes.
    map.Set(FocusKey::Of(3, 0), own, false);
    // The entry in direction 1 is there to show that the override further down clears direction 0
    // only.
    map.Set(FocusKey::Of(3, 1), own, false);
    map.Set(anyUp, nullptr, false);
    // With the any-slot link gone, slot 1's null has nothing left to hide and is dropped, while
    // slot 3's real link stays.
    EXPECT_FALSE(map.Lookup(slot1Up, found));
    EXPECT_EQ(map.Get(FocusKey::Of(3, 0)), own);
    map.Set(anyUp, any, true);
    // The override erased slot 3's own link, so this answer comes through the any slot.
    EXPECT_EQ(map.Get(FocusKey::Of(3, 0)), any);
    EXPECT_EQ(map.Get(FocusKey::Of(3, 1)), own);

    // Remove goes by target, not by key: it drops the links that lead to this element and leaves
    // those to others.
    map.Remove(any);
    EXPECT_FALSE(map.Lookup(anyUp, found));
    EXPECT_EQ(map.Get(FocusKey::Of(3, 1)), own);
    map.Set(FocusKey::Of(3, 1), nullptr, false);
    EXPECT_TRUE(map.IsEmpty());
}

TEST_F(FocusLinksTest, APageDefaultForTheAnySlotServesEverySlotUnlessTheSlotHoldsAnExplicitNull) {
    quarn::Page page;
    Focusable* ok = focusable(page, 10);
    Focusable* back = focusable(page, 11);
    page.SetPendingDefaultFocus(kAny, quarn::Id(10));
    page.SetPendingDefaultFocus(2, quarn::Id(0));
    page.SetPendingDefaultFocus(3, quarn::Id(99));  // no such element
    page.SetPendingDefaultFocus(4, quarn::Id(11));
    page.SetPendingDefaultFocus(4, quarn::Id(10));  // the later one holds
    page.SetPendingDefaultFocus(9, quarn::Id(11));  // no such slot
    EXPECT_EQ(page.GetDefaultFocus(0), nullptr);     // pending until resolved
    // Id 99 makes the result false, but the other entries are still resolved and the pending map
    // is emptied. A false result does not mean that nothing was done.
    EXPECT_FALSE(page.ResolvePendingDefaultFocus());
    EXPECT_TRUE(page.m_PendingDefaultFocus.empty());

    for (uint8_t slot : {0, 1, 5, 7}) EXPECT_EQ(page.GetDefaultFocus(slot), ok) << int(slot);
    EXPECT_EQ(page.GetDefaultFocus(kAny), ok);
    EXPECT_EQ(page.GetDefaultFocus(2), nullptr);
    EXPECT_EQ(page.GetDefaultFocus(3), nullptr);  // the unresolved Id is a null too
    EXPECT_EQ(page.GetDefaultFocus(4), ok);
    EXPECT_EQ(page.GetDefaultFocus(9), nullptr);

    // Slot 1 gets its own entry ahead of the any-slot one. The override that follows clears it
    // together with the nulls of slots 2 and 3 and the link of slot 4, so the four slots then
    // share one default.
    page.SetDefaultFocus(1, back, false);
    EXPECT_EQ(page.GetDefaultFocus(1), back);
    page.SetDefaultFocus(kAny, back, true);
    for (uint8_t slot : {1, 2, 3, 4}) EXPECT_EQ(page.GetDefaultFocus(slot), back) << int(slot);

    // Only Id 0 entries resolve to nothing without failing.
    page.SetPendingDefaultFocus(0, quarn::Id(0));
    page.SetPendingDefaultFocus(1, quarn::Id(11));
    // Slot 0 now hides the any-slot default. Id 0 asks for exactly that, so it does not count as a
    // failed lookup.
    EXPECT_TRUE(page.ResolvePendingDefaultFocus());
    EXPECT_EQ(page.GetDefaultFocus(0), nullptr);
}

TEST_F(FocusLinksTest, RemovingAFocusableTakesItOutOfTheDefaultFocus) {
    quarn::Page page;
    Focusable* ok = focusable(page, 10);
    Focusable* other = focusable(page, 11);
    page.SetDefaultFocus(kAny, ok, false);
    page.SetDefaultFocus(1, other, false);
    // Removal also drops the default links that lead to the element. Slot 0 had only the any-slot
    // link and is left with null; slot 1 leads elsewhere and keeps its own.
    ASSERT_TRUE(page.RemoveElement(ok));
    EXPECT_EQ(page.GetDefaultFocus(0), nullptr);
    EXPECT_EQ(page.GetDefaultFocus(1), other);
    EXPECT_FALSE(page.RemoveElement(ok));
    // The page no longer holds the element after the removal, so the test frees it.
    delete ok;
}

TEST_F(FocusLinksTest, ACopiedPageTakesTheDefaultsBackAsIdsWithExplicitNullsAsZero) {
    quarn::Page source;
    focusable(source, 10);
    source.SetPendingDefaultFocus(kAny, quarn::Id(10));
    source.SetPendingDefaultFocus(1, quarn::Id(0));
    // A new page starts with this flag true, so false shows that the copy really takes it over.
    source.m_bSingleGlobalSelection = false;
    quarn::Cursor cursor;
    source.PushCursor(&cursor, true);

    // Still pending: the copy takes the pending map as it is.
    quarn::Page early;
    early.CopyFrom(source);
    EXPECT_EQ(early.m_PendingDefaultFocus, source.m_PendingDefaultFocus);

    ASSERT_TRUE(source.ResolvePendingDefaultFocus());
    quarn::Page copy;
    // The copy needs an element with the same Id, as the defaults travel as Ids and are looked up
    // among its own elements.
    Focusable* own = focusable(copy, 10);
    copy.CopyFrom(source);
    EXPECT_FALSE(copy.m_bSingleGlobalSelection);
    // The cursor is shared by pointer, unlike the focus defaults, which are bound anew.
    EXPECT_EQ(copy.GetCursor(), &cursor);
    EXPECT_EQ(copy.GetDefaultFocus(0), nullptr);  // nothing until the link solving
    // Two entries come back: the any slot with Id 10, and slot 1 with Id 0 for its explicit null.
    ASSERT_EQ(copy.m_PendingDefaultFocus.size(), 2u);
    EXPECT_EQ(copy.m_PendingDefaultFocus.at(FocusKey::Of(1, quarn::kFocusNone)), 0u);
    EXPECT_TRUE(copy.ResolvePendingDefaultFocus());
    EXPECT_EQ(copy.GetDefaultFocus(0), own);
    EXPECT_EQ(copy.GetDefaultFocus(1), nullptr);
    EXPECT_NE(copy.GetDefaultFocus(0), source.GetDefaultFocus(0));
}

TEST_F(FocusLinksTest, ANewPageHasSingleGlobalSelectionAnElementBoxAndNoCursor) {
    quarn::Page page;
    EXPECT_TRUE(page.m_bSingleGlobalSelection);
    EXPECT_TRUE(page.IsBoundingBoxDynamic());
    EXPECT_EQ(page.PopCursor(), nullptr);
    EXPECT_EQ(page.GetCursor(), nullptr);

    quarn::Cursor first;
    quarn::Cursor second;
    // The time is moved off zero to show that pushing rewinds the cursor. The second argument of
    // PushCursor decides whether it plays.
    second.SetTime(500, false, false);
    page.PushCursor(&first, true);
    page.PushCursor(&second, false);
    EXPECT_EQ(second.GetTime(), 0u);
    EXPECT_FALSE(second.IsPlaying());
    EXPECT_TRUE(first.IsPlaying());
    // Cursors come off last in, first out, and the page uses the one below again. Popping an empty
    // stack gives null.
    EXPECT_EQ(page.PopCursor(), &second);
    EXPECT_EQ(page.GetCursor(), &first);
    EXPECT_EQ(page.PopCursor(), &first);
    EXPECT_EQ(page.PopCursor(), nullptr);
}

TEST_F(FocusLinksTest, AFocusableResolvesItsPendingLinksWithExplicitNullsHidingTheAnySlot) {
    quarn::Page page;
    Focusable* a = focusable(page, 1);
    Focusable* b = focusable(page, 2);
    focusable(page, 3);
    a->AddPendingLink(kAny, quarn::kFocusDown, quarn::Id(2));
    a->AddPendingLink(1, quarn::kFocusDown, quarn::Id(0));
    a->AddPendingLink(2, quarn::kFocusDown, quarn::Id(77));  // absent: a null too
    a->AddPendingLink(0, quarn::kFocusUp, quarn::Id(3));
    a->AddPendingLink(0, quarn::kFocusUp, quarn::Id(2));     // the later one holds
    a->AddPendingLink(8, quarn::kFocusUp, quarn::Id(2));     // no such slot
    a->AddPendingLink(0, 5, quarn::Id(2));                   // no such direction
    // Seven calls leave four entries: the bad slot and the bad direction are rejected, and the
    // second link for slot 0 up replaces the first.
    EXPECT_EQ(a->m_PendingLinks.size(), 4u);
    // Returns true even though Id 77 is absent, whereas the page's ResolvePendingDefaultFocus
    // returns false for a missing Id.
    EXPECT_TRUE(a->ResolveLinks());
    EXPECT_TRUE(a->m_PendingLinks.empty());
    EXPECT_EQ(a->GetNeighbour(0, quarn::kFocusDown), b);
    EXPECT_EQ(a->GetNeighbour(kAny, quarn::kFocusDown), b);
    EXPECT_EQ(a->GetNeighbour(1, quarn::kFocusDown), nullptr);
    EXPECT_EQ(a->GetNeighbour(2, quarn::kFocusDown), nullptr);
    EXPECT_EQ(a->GetNeighbour(0, quarn::kFocusUp), b);
    // Slot 1 has no link upwards, and there is no any-slot link in that direction to fall back on.
    EXPECT_EQ(a->GetNeighbour(1, quarn::kFocusUp), nullptr);
    EXPECT_EQ(a->GetNeighbour(8, quarn::kFocusUp), nullptr);
}

TEST_F(FocusLinksTest, APageInstanceResolvesEntriesInItsOwnPageAndKeepsThemPendingWithoutOne) {
    quarn::PageInstance instance;
    instance.AddPendingEntryLink(kAny, quarn::kFocusLeft, quarn::Id(5));
    instance.AddPendingEntryLink(3, quarn::kFocusLeft, quarn::Id(77));  // no such element
    // Key 42 is the any slot to the left: 8 * 5 + 2.
    ASSERT_EQ(instance.m_PendingEntryLinks.count(42), 1u);
    // No page shown yet: nothing is looked up and nothing is lost.
    EXPECT_FALSE(instance.ResolveEntryLinks());
    EXPECT_EQ(instance.m_PendingEntryLinks.size(), 2u);

    quarn::Page page;
    Focusable* entry = focusable(page, 5);
    instance.m_InstanceLink.m_pTarget = &page;
    // False because of Id 77, but the map is emptied this time: with a page to search, a miss is
    // final and is stored as a null.
    EXPECT_FALSE(instance.ResolveEntryLinks());
    EXPECT_TRUE(instance.m_PendingEntryLinks.empty());
    for (uint8_t slot : {0, 1, 7, 0xFF}) EXPECT_EQ(instance.GetEntryLink(slot, quarn::kFocusLeft), entry) << int(slot);
    EXPECT_EQ(instance.GetEntryLink(3, quarn::kFocusLeft), nullptr);  // the unresolved Id hides the any slot
    EXPECT_EQ(instance.GetEntryLink(0, quarn::kFocusRight), nullptr);

    // A copy takes the entries back as Ids and resolves them in its own page.
    quarn::PageInstance copy;
    copy.CopyFrom(instance);
    quarn::Page copyPage;
    Focusable* ownEntry = focusable(copyPage, 5);
    quarn::Page owner;
    // LinkPage sets owner and target and resolves the pending entries in the same call, so the
    // page's elements must exist beforehand.
    EXPECT_TRUE(copy.LinkPage(&owner, &copyPage));  // the explicit null came over as Id 0
    EXPECT_EQ(copy.GetPage(), &copyPage);
    EXPECT_EQ(copy.m_InstanceLink.m_pOwner, &owner);
    EXPECT_EQ(copy.GetEntryLink(0, quarn::kFocusLeft), ownEntry);
    EXPECT_EQ(copy.GetEntryLink(3, quarn::kFocusLeft), nullptr);

    copy.StoreEntryLink(3, quarn::kFocusLeft, ownEntry);
    EXPECT_EQ(copy.GetEntryLink(3, quarn::kFocusLeft), ownEntry);
    // The override also clears the link just stored for slot 3, not only the any-slot one.
    copy.SetEntryLink(kAny, quarn::kFocusLeft, nullptr, true);
    EXPECT_EQ(copy.GetEntryLink(0, quarn::kFocusLeft), nullptr);
    EXPECT_EQ(copy.GetEntryLink(3, quarn::kFocusLeft), nullptr);
    // Locals are destroyed in reverse order, so the pages go before the instances that point at
    // them. Clearing the targets keeps the instances from holding pointers to destroyed pages.
    instance.m_InstanceLink.m_pTarget = nullptr;
    copy.m_InstanceLink.m_pTarget = nullptr;
}

}  // namespace
