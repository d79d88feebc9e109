// Private copies of areas: the copies area links ask for when a package is
// loaded, list-box item copies made on demand, and their release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadKit.h"
#include "tests/kit/Kit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/package/Packages.h"

namespace {

using quarn::HashName;
using uiwrite::NameId;

// Each test has its own framework, and so starts without packages. The helpers build small
// packages whose areas and elements are then looked up by name.
class DuplicationTest : public ::testing::Test {
protected:
    loadkit::Framework m_framework;

    quarn::Package* Load(const uiwrite::Package& package) {
        int32_t code = -1;
        quarn::Package* loaded = m_framework.Load("dup.qrb", uiwrite::Write(package), &code);
        EXPECT_EQ(code, 0);
        return loaded;
    }
    static quarn::DuplicateAreaManager& Manager() { return *quarn::DuplicateAreaManager::Get(); }

    // An area instance showing `target` of package "main".
    static uiwrite::Element Instance(const std::string& name, const std::string& target, bool duplicate,
                                     bool cloned = false) {
        // The two flags act on different things. `duplicate` marks the link and asks for a private
        // copy of the target, while `cloned` marks the element and decides what happens to it when
        // its own area is copied.
        uiwrite::Element element;
        element.widgetClass = "AreaInstance";
        element.name = name;
        // When the area is copied, a marked element is cloned into the copy, and an unmarked one
        // is shared with the source.
        element.duplicated = cloned ? 1 : 0;
        element.widget.hasLink = {true};
        uiwrite::AreaLink link;
        link.packageId = NameId("main");
        link.hasArea = true;
        link.areaId = NameId(target);
        link.duplicate = duplicate;
        element.widget.links = {link};
        return element;
    }
    static uiwrite::Element Shape(const std::string& name, bool cloned) {
        uiwrite::Element element;
        element.name = name;
        element.duplicated = cloned ? 1 : 0;
        return element;
    }
    static uiwrite::Area MakeArea(const std::string& name, std::vector<uiwrite::Element> elements) {
        uiwrite::Area area;
        area.name = name;
        area.elements = std::move(elements);
        return area;
    }
    // The name has to be "main" because the links made by Instance look for their areas in that
    // package.
    static uiwrite::Package Main(std::vector<uiwrite::Area> areas) {
        uiwrite::Package package;
        package.name = "main";
        package.areas = std::move(areas);
        return package;
    }
    // The element must exist and hold an AreaInstance, since the cast is not checked. The
    // reference points into the widget, so it is good for as long as the package is loaded.
    static quarn::AreaLink& LinkOf(quarn::Area* area, const char* element) {
        quarn::Element* found = area->FindElementById(HashName(element));
        EXPECT_NE(found, nullptr);
        return static_cast<quarn::AreaInstance*>(found->GetWidget())->m_InstanceLink;
    }
    // Copies are named after the number of the source's id, not after its name: an id of 42 gives
    // "42_copy". Hashing that name gives the copy's id.
    static std::string CopyName(quarn::Id source) { return std::to_string(static_cast<uint32_t>(source)) + "_copy"; }
};

TEST_F(DuplicationTest, ALoadCopiesTheTargetCloningMarkedElementsAndSharingTheRest) {
    quarn::Package* package = Load(Main({MakeArea("item", {Shape("shared", false), Shape("cloned", true)}),
                                         MakeArea("holder", {Instance("slot", "item", true)})}));
    ASSERT_NE(package, nullptr);
    quarn::Area* item = package->GetAreaByName("item");
    // The package lists item at 0 and holder at 1, and the copy is appended at 2.
    ASSERT_EQ(package->GetAreaCount(), 3u);
    quarn::Area* copy = LinkOf(package->GetAreaByName("holder"), "slot").m_pTarget;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, item);
    EXPECT_EQ(copy->GetId(), HashName(CopyName(item->GetId()).c_str()));
    EXPECT_EQ(copy->m_pOwner, package);
    // The copy has a new id but keeps the source id, so it can still be traced to the area it came
    // from.
    EXPECT_EQ(copy->m_SourceId, item->m_SourceId);
    EXPECT_EQ(package->GetArea(2), copy);
    ASSERT_EQ(copy->m_Elements.size(), 2u);
    // The shared element is the source's own object and stays owned by it.
    EXPECT_EQ(copy->m_Elements[0], item->m_Elements[0]);
    // The copy's element list mixes its own elements with borrowed ones, and the owner pointer
    // tells them apart. If the copy took over the shared element, unloading would release it
    // twice.
    EXPECT_EQ(copy->m_Elements[0]->m_pOwner, item);
    EXPECT_NE(copy->m_Elements[1], item->m_Elements[1]);
    EXPECT_EQ(copy->m_Elements[1]->m_pOwner, copy);
    EXPECT_EQ(copy->m_Elements[1]->GetId(), HashName("cloned"));
    // The link is no longer marked as copied once its run has ended.
    EXPECT_EQ(LinkOf(package->GetAreaByName("holder"), "slot").m_ucFlags & quarn::AreaLink::kDuplicated, 0);

    // The counting pass grew the pools, so the copy's objects are pooled.
    EXPECT_TRUE(quarn::Area::s_Pool.Owns(copy));
    EXPECT_TRUE(quarn::Element::s_Pool.Owns(copy->m_Elements[1]));
    // Shape leaves the widget class at its default, which loads as a RectShape.
    EXPECT_TRUE(quarn::RectShape::s_Pool.Owns(copy->m_Elements[1]->GetWidget()));
    EXPECT_TRUE(quarn::Keyframe::s_Pool.Owns(copy->m_Elements[1]->m_Keyframes.at(0)));

    // Copies made by a load are registered under the package, which is how they are found again
    // when it is unloaded.
    const quarn::CopyList* copies = Manager().GetPackageCopies(package);
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->size(), 1u);
    EXPECT_EQ((*copies)[0].m_pCopy, copy);

    // Unloading destroys the copy without touching the shared element.
    m_framework.m_pEngine->Unload(package);
    // The package is gone by now, so the lookup is made with null, a key that has no list.
    EXPECT_EQ(Manager().GetPackageCopies(nullptr), nullptr);
}

// Both links ask for a copy of the same area. The names must differ because the ids are hashes of
// them, and two areas with one id could not be told apart in a lookup by id.
TEST_F(DuplicationTest, TwoCopiesOfOneAreaGetDifferentNamesAndIds) {
    quarn::Package* package = Load(Main({MakeArea("item", {Shape("cloned", true)}),
                                         MakeArea("holder", {Instance("a", "item", true), Instance("b", "item", true)})}));
    ASSERT_NE(package, nullptr);
    quarn::Area* holder = package->GetAreaByName("holder");
    const std::string base = CopyName(package->GetAreaByName("item")->GetId());
    EXPECT_EQ(LinkOf(holder, "a").m_pTarget->GetId(), HashName(base.c_str()));
    // The first copy takes the plain name and the next one adds a number, so an id of 42 gives
    // "42_copy" and then "42_copy1".
    EXPECT_EQ(LinkOf(holder, "b").m_pTarget->GetId(), HashName((base + "1").c_str()));
    EXPECT_EQ(package->GetAreaCount(), 4u);
}

// Neither link inside item asks for a copy. Copying item still copies inner, because the element
// that shows it is cloned, while the link in the shared element is left alone.
TEST_F(DuplicationTest, NestedCopiesComeFirstAndSharedElementsKeepShowingTheOriginal) {
    quarn::Package* package =
        Load(Main({MakeArea("inner", {Shape("dot", true)}),
                   MakeArea("item", {Instance("cloned", "inner", false, true), Instance("kept", "inner", false)}),
                   MakeArea("holder", {Instance("slot", "item", true)})}));
    ASSERT_NE(package, nullptr);
    quarn::Area* inner = package->GetAreaByName("inner");
    quarn::Area* item = package->GetAreaByName("item");
    // Three areas are loaded at 0 to 2. The copy of inner follows at 3 and the copy of item at 4,
    // so a nested copy is in place before the copy that shows it.
    ASSERT_EQ(package->GetAreaCount(), 5u);
    quarn::Area* itemCopy = package->GetArea(4);
    quarn::Area* innerCopy = package->GetArea(3);
    EXPECT_EQ(LinkOf(package->GetAreaByName("holder"), "slot").m_pTarget, itemCopy);
    EXPECT_EQ(innerCopy->GetId(), HashName(CopyName(inner->GetId()).c_str()));
    EXPECT_EQ(LinkOf(itemCopy, "cloned").m_pTarget, innerCopy);
    // This element is one object seen through both item and its copy. Redirecting its link would
    // also change what the original shows.
    EXPECT_EQ(LinkOf(itemCopy, "kept").m_pTarget, inner);
    // The original's marked element is untouched, as the redirected link belongs to its clone.
    EXPECT_EQ(LinkOf(item, "cloned").m_pTarget, inner);
    const quarn::CopyList* copies = Manager().GetPackageCopies(package);
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->size(), 2u);
    EXPECT_EQ((*copies)[0].m_pCopy, innerCopy);
    EXPECT_EQ((*copies)[1].m_pCopy, itemCopy);
    EXPECT_TRUE(quarn::Area::s_Pool.Owns(innerCopy));
    EXPECT_TRUE(quarn::AreaInstance::s_Pool.Owns(itemCopy->m_Elements[0]->GetWidget()));
}

TEST_F(DuplicationTest, CyclicDuplicateLinksEnd) {
    // `areaCount` is the total after loading, the loaded areas included. Taking those away gives
    // the copies: 1, 5 and 1 for the three cases.
    struct Case {
        const char* what;
        std::vector<uiwrite::Area> areas;
        uint32_t areaCount;
    } cases[] = {
        {"an area whose cloned element shows itself", {MakeArea("a", {Instance("self", "a", true, true)})}, 2},
        // The first request copies b and, inside it, a; a's own link then
        // shows the copy of b, so the second request's copy of a copies that
        // copy (and the copy of a inside it) in turn: five copies.
        {"a showing b showing a",
         {MakeArea("a", {Instance("toB", "b", true, true)}), MakeArea("b", {Instance("toA", "a", true, true)})},
         7},
        {"a copy whose cloned element shows its source without the flag",
         {MakeArea("a", {Instance("self", "a", false, true)}), MakeArea("holder", {Instance("slot", "a", true)})},
         3},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since the checks in the loop are the same for all
        // three.
        SCOPED_TRACE(c.what);
        quarn::Package* package = Load(Main(c.areas));
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->GetAreaCount(), c.areaCount);
        const quarn::CopyList* copies = Manager().GetPackageCopies(package);
        ASSERT_NE(copies, nullptr);
        EXPECT_EQ(copies->size(), c.areaCount - c.areas.size());
        // The cases share one framework, one file name and one package name, so each has to be
        // unloaded before the next is loaded.
        m_framework.m_pEngine->Unload(package);
    }
}

// Marking an element as cloned makes no copy by itself; a link has to ask for one. The list is
// registered even so, which keeps "loaded, no copies" (an empty list) distinct from "not
// registered" (null).
TEST_F(DuplicationTest, APackageWithoutDuplicateLinksRegistersAnEmptyList) {
    quarn::Package* package = Load(Main({MakeArea("item", {Shape("cloned", true)})}));
    ASSERT_NE(package, nullptr);
    const quarn::CopyList* copies = Manager().GetPackageCopies(package);
    ASSERT_NE(copies, nullptr);
    EXPECT_TRUE(copies->empty());
    EXPECT_EQ(package->GetAreaCount(), 1u);
}

// Links ask for their copies while the file is being read, but the copies are made later. When
// reading fails in between, the requests must go too, as the links they came from do not survive
// the load.
TEST_F(DuplicationTest, AFailedLoadLeavesNoRequestAndNoCopy) {
    const uiwrite::Bytes bytes =
        uiwrite::Write(Main({MakeArea("item", {Shape("cloned", true)}), MakeArea("holder", {Instance("slot", "item", true)})}));
    int32_t code = -1;
    // Cut in the closing sections, after the links were read.
    EXPECT_EQ(m_framework.Load("cut.qrb", uiwrite::Cut(bytes, bytes.size() - 1), &code), nullptr);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(Manager().GetRequestCount(), 0u);
}

// Each level shows the next twice through duplicate links in cloned
// elements, so a copy of the first level would make 2^24 copies: the count
// stops at its limit and the package is refused before any copy is made.
TEST_F(DuplicationTest, APackageAskingForTooManyCopiesIsRefused) {
    // The areas form a chain, level0 to level23, in which each shows the next one twice. Every
    // step doubles the copies, so the number grows far faster than the file.
    std::vector<uiwrite::Area> areas;
    const int kLevels = 24;
    for (int i = 0; i < kLevels; ++i) {
        const std::string next = "level" + std::to_string(i + 1);
        areas.push_back(MakeArea("level" + std::to_string(i),
                                 {Instance("left", next, true, true), Instance("right", next, true, true)}));
    }
    // The last level shows nothing. It ends the chain and gives the links of level23 a target.
    areas.push_back(MakeArea("level" + std::to_string(kLevels), {Shape("leaf", true)}));
    int32_t code = -1;
    // Has to exist before the load, so that the message is caught as it is written.
    kit::DbgCapture oCapture;
    EXPECT_EQ(m_framework.Load("many.qrb", uiwrite::Write(Main(areas)), &code), nullptr);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(oCapture.contains(DBG_k_Error, "more area copies than a package may make"));
    // A refused package must leave no requests behind, or the next load would find them.
    EXPECT_EQ(Manager().GetRequestCount(), 0u);

    // Six levels load (their copies are few).
    areas.erase(areas.begin(), areas.begin() + (kLevels - 6));
    // Erasing the first 18 of 25 areas leaves level18 to level24, six of them with links that
    // still resolve. The load also shows that a refusal does not block later packages.
    ASSERT_NE(Load(Main(areas)), nullptr);
}

// Here the list box makes and releases the copies itself, through AddItem and RemoveItem, and the
// test watches the package's area count follow.
TEST_F(DuplicationTest, ADuplicatingListBoxGivesEachItemItsOwnRowReleasedWithIt) {
    uiwrite::Element list;
    list.widgetClass = "ListBox";
    list.name = "list";
    list.widget.hasLink = {true};
    uiwrite::AreaLink items;
    items.packageId = NameId("main");
    items.hasArea = true;
    items.areaId = NameId("row");
    list.widget.links = {items};
    quarn::Package* package =
        Load(Main({MakeArea("row", {Shape("label", true), Shape("frame", false)}), MakeArea("menu", {list})}));
    ASSERT_NE(package, nullptr);
    quarn::Area* row = package->GetAreaByName("row");
    auto* box = static_cast<quarn::ListBox*>(package->GetAreaByName("menu")->FindElementById(HashName("list"))->GetWidget());
    // The flag is set after loading, so the load makes no copy and the box goes on using "row" as
    // the template for its items.
    box->m_ItemsLink.m_ucFlags |= quarn::AreaLink::kDuplicate;
    for (const char16_t* text : {u"one", u"two", u"three"}) box->AddItem(text);
    // The row and the menu, plus one copy for each of the three items.
    ASSERT_EQ(package->GetAreaCount(), 5u);
    for (int16_t i = 0; i < 3; ++i) {
        quarn::Area* own = box->GetRowArea(i);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, row);
        // An item's copies are registered under its own row area, not under the package, so one
        // item can be released while the others stay.
        EXPECT_EQ(Manager().GetAreaCopies(own)->size(), 1u);
    }
    // Taken before the removal, because afterwards index 1 stands for the third item. The pointer
    // serves below as a lookup key and is not followed.
    quarn::Area* second = box->GetRowArea(1);
    box->RemoveItem(1);
    EXPECT_EQ(package->GetAreaCount(), 4u);
    EXPECT_EQ(Manager().GetAreaCopies(second), nullptr);
    // The copy shared "frame" with the row, so destroying it must leave the row's list complete.
    EXPECT_EQ(row->m_Elements.size(), 2u);
    // The two left go with the package (LeakSanitizer and ASan watch the
    // shared elements).
}

// Calls the manager directly for the same work. CreateItemCopy returns a new link to a new copy
// although the template link is not flagged, and DestroyItemCopy takes that link to undo it.
TEST_F(DuplicationTest, AListBoxItemCopyIsMadeAndDestroyedOnItsOwn) {
    uiwrite::Element list;
    list.widgetClass = "ListBox";
    list.name = "list";
    list.widget.hasLink = {true};
    uiwrite::AreaLink items;
    items.packageId = NameId("main");
    items.hasArea = true;
    items.areaId = NameId("row");
    list.widget.links = {items};
    quarn::Package* package =
        Load(Main({MakeArea("row", {Shape("label", true), Shape("frame", false)}), MakeArea("menu", {list})}));
    ASSERT_NE(package, nullptr);
    quarn::Area* row = package->GetAreaByName("row");
    auto* box = static_cast<quarn::ListBox*>(package->GetAreaByName("menu")->FindElementById(HashName("list"))->GetWidget());
    // The copy is made from the area this link points to, so the link must have been resolved by
    // the load.
    ASSERT_EQ(box->m_ItemsLink.m_pTarget, row);

    std::vector<quarn::AreaLink*> added;
    for (int i = 0; i < 3; ++i)
        added.push_back(Manager().CreateItemCopy(box->m_ItemsLink, m_framework.m_pEngine->GetPackages()));
    ASSERT_EQ(package->GetAreaCount(), 5u);
    for (quarn::AreaLink* link : added) {
        ASSERT_NE(link, nullptr);
        ASSERT_NE(link->m_pTarget, row);
        const quarn::CopyList* copies = Manager().GetAreaCopies(link->m_pTarget);
        ASSERT_NE(copies, nullptr);
        EXPECT_EQ(copies->size(), 1u);
        // Index 1 is "frame", which is not marked as cloned and is therefore the row's own object
        // in all three copies.
        EXPECT_EQ(link->m_pTarget->m_Elements[1], row->m_Elements[1]);
    }
    EXPECT_NE(added[0]->m_pTarget->GetId(), added[1]->m_pTarget->GetId());
    EXPECT_NE(added[1]->m_pTarget->GetId(), added[2]->m_pTarget->GetId());

    quarn::Area* second = added[1]->m_pTarget;
    Manager().DestroyItemCopy(added[1]);
    EXPECT_EQ(package->GetAreaCount(), 4u);
    EXPECT_EQ(Manager().GetAreaCopies(second), nullptr);
    // The copies were at 2, 3 and 4. Removing the one at 3 closes the gap without reordering, so
    // the third copy moves from 4 to 3.
    EXPECT_EQ(package->GetArea(2), added[0]->m_pTarget);
    EXPECT_EQ(package->GetArea(3), added[2]->m_pTarget);
    EXPECT_EQ(row->m_Elements.size(), 2u);
    EXPECT_EQ(row->m_Elements[1]->m_pOwner, row);
    Manager().DestroyItemCopy(added[0]);
    Manager().DestroyItemCopy(added[2]);
    // With the three copies gone, the row and the menu are left.
    EXPECT_EQ(package->GetAreaCount(), 2u);
    // Releasing a key that is not registered does nothing.
    Manager().ReleaseAreaCopies(row);
    Manager().ReleasePackageCopies(nullptr);
}

// A page holds a pointer to its default focus. A plain copy of that pointer would send the focus
// of the copied page to a button on the original, so it has to be matched to the clone.
TEST_F(DuplicationTest, APageCopyTakesItsFocusFromItsOwnClonedFocusable) {
    uiwrite::Element ok;
    ok.widgetClass = "ButtonInstance";
    ok.name = "ok";
    // Without the mark the button would be shared, and the copy would have no button of its own to
    // take the focus.
    ok.duplicated = 1;
    uiwrite::Area page = MakeArea("page", {ok});
    page.cls = "Page";
    page.focus = {{uint8_t{0}, NameId("ok")}};
    quarn::Package* package = Load(Main({page}));
    ASSERT_NE(package, nullptr);
    auto* source = static_cast<quarn::Page*>(package->GetAreaByName("page")->CastTo(&quarn::Page::s_TypeInfo));
    ASSERT_NE(source, nullptr);
    // Makes sure that the source has a focus at all; otherwise the comparisons below could compare
    // nulls.
    ASSERT_NE(source->GetDefaultFocus(0), nullptr);

    quarn::AreaLink templateLink;
    // Gives the link its package and area directly, so a copy can be requested without any element
    // that shows the page.
    templateLink.SetEnds(package, source);
    quarn::AreaLink* link = Manager().CreateItemCopy(templateLink, m_framework.m_pEngine->GetPackages());
    ASSERT_NE(link, nullptr);
    auto* copy = static_cast<quarn::Page*>(link->m_pTarget->CastTo(&quarn::Page::s_TypeInfo));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->GetDefaultFocus(0), copy->FindElementById(HashName("ok")));
    EXPECT_NE(copy->GetDefaultFocus(0), source->GetDefaultFocus(0));
    // Both directions are checked: the copy uses its own button, and the source keeps the one it
    // had.
    EXPECT_EQ(source->GetDefaultFocus(0), source->FindElementById(HashName("ok")));
    Manager().DestroyItemCopy(link);
    EXPECT_EQ(package->GetAreaCount(), 1u);
}

}  // namespace
