// Cloning an area's elements into a copy area, and the count of what the
// cloning makes.
#include <gtest/gtest.h>

#include "LoadKit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/package/Packages.h"

namespace {

using quarn::HashName;
using uiwrite::NameId;

// Each test gets its own framework, built before the body and torn down after it, so packages
// loaded here are unloaded by the framework. Areas from NewCopy join no package, which is why the
// tests that call it delete them by hand.
class CloningTest : public ::testing::Test {
protected:
    loadkit::Framework m_framework;

    // The code starts at -1 so that a load that never sets it fails the check. EXPECT does not
    // stop the test, so callers still have to assert that the returned pointer is not null before
    // they use it.
    quarn::Package* Load(const uiwrite::Package& package) {
        int32_t code = -1;
        quarn::Package* loaded = m_framework.Load("clone.qrb", uiwrite::Write(package), &code);
        EXPECT_EQ(code, 0);
        return loaded;
    }
    // A copy area named "42_copy" beside the source.
    quarn::Area* NewCopy() {
        quarn::Area* copy = quarn::Factory::Get()->CreateArea(&quarn::Area::s_TypeInfo);
        // The id is the hash of a fixed name, which lets a test work out in advance the id that a
        // rewritten link must carry.
        copy->m_Id = HashName("42_copy");
        return copy;
    }
    // Builds an element that shows another area. The link names package "main", so it resolves
    // when the package under test has that name and holds an area called `target`.
    static uiwrite::Element Instance(const std::string& name, const std::string& target) {
        uiwrite::Element element;
        element.widgetClass = "AreaInstance";
        element.name = name;
        element.widget.hasLink = {true};
        uiwrite::AreaLink link;
        link.packageId = NameId("main");
        link.hasArea = true;
        link.areaId = NameId(target);
        element.widget.links = {link};
        return element;
    }
};

// The source area holds an element that shows the area itself and one that shows another area, so
// one run covers links that must move to the copy and links that must stay.
TEST_F(CloningTest, AClonedElementOwnsCopiesOfItsActionsKeyframesAndLinks) {
    uiwrite::Package package;
    package.name = "main";
    uiwrite::Element element = Instance("self", "42");
    element.hasCaller = true;
    element.caller.cls = "ActionExecuterEvent";
    element.caller.actions = {uiwrite::Action{"Stop", "a0", {}}, uiwrite::Action{"Continue", "a1", {}},
                              uiwrite::Action{"Unknown", "a2", {}}, uiwrite::Action{"PushPage", "a3", {}}};
    // Events 0 and 1 are empty and event 2 lists actions by index. It is written as 3, 0 but read
    // back below as 0, 3, so the order of writing is not kept.
    element.caller.events = {{}, {}, {3, 0}};
    element.keyframes.assign(3, uiwrite::Keyframe{});
    for (uint32_t i = 0; i < 3; ++i) {
        element.keyframes[i].name = "k" + std::to_string(i);
        element.keyframes[i].frame = i == 2 ? 0 : 4;  // k2, then k0 and k1 in their order
    }
    uiwrite::Item intoSource;
    intoSource.name = "inside";
    intoSource.kind = 18;
    // The path runs package, area, element. Its middle entry is the source area, which is what
    // makes this link one that cloning has to redirect.
    intoSource.link = {"Element", {NameId("main"), NameId("42"), NameId("self")}};
    uiwrite::Item elsewhere = intoSource;
    elsewhere.name = "outside";
    elsewhere.link = {"Area", {NameId("main"), NameId("other")}};
    element.items = {intoSource, elsewhere};
    uiwrite::Area source;
    source.name = "42";
    source.elements = {element, Instance("other", "other")};
    uiwrite::Area other;
    other.name = "other";
    package.areas = {source, other};
    quarn::Package* p = Load(package);
    ASSERT_NE(p, nullptr);
    quarn::Area* from = p->GetAreaByName("42");

    quarn::Area* copy = NewCopy();
    // The cloner is given the copy first and the source second. It needs both, since a link is
    // redirected by finding the source in it and putting the copy in its place.
    quarn::CloningVisitor cloner(copy, from);
    quarn::Element* clone = cloner.Clone(*from->m_Elements[0]);
    ASSERT_NE(clone, nullptr);
    // The test adds the clone itself, and it does so after Clone has returned. The redirection of
    // links to the copy therefore cannot depend on the element being in the copy's list.
    copy->AddElement(clone);
    quarn::Element* pointer = cloner.Clone(*from->m_Elements[1]);
    ASSERT_NE(pointer, nullptr);
    copy->AddElement(pointer);

    EXPECT_EQ(clone->GetId(), HashName("self"));
    // Event 2 lists the clone's own actions 0 and 3.
    auto* executer = static_cast<quarn::ActionExecuterEvent*>(clone->m_Caller.m_pExecuter);
    ASSERT_NE(executer, nullptr);
    // The size is asserted, not just expected, because the loop below indexes four actions.
    ASSERT_EQ(executer->m_Actions.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(executer->m_EventLists[2]->begin(), executer->m_EventLists[2]->end()),
              (std::vector<uint8_t>{0, 3}));
    auto* sourceExecuter = from->m_Elements[0]->m_Caller.m_pExecuter;
    // A clone must have new action objects of the same classes at the same indexes. If the unknown
    // action at index 2 were dropped, PushPage would move to 2 and index 3 in the event list would
    // point past the end.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(executer->m_Actions[i], sourceExecuter->m_Actions[i]);
        EXPECT_EQ(executer->m_Actions[i]->GetTypeInfo(), sourceExecuter->m_Actions[i]->GetTypeInfo()) << i;
        EXPECT_EQ(executer->m_Actions[i]->GetOwner(), clone);
    }
    // Keyframes in frame order, equal frames in source order.
    ASSERT_EQ(clone->m_Keyframes.size(), 3u);
    EXPECT_EQ(clone->m_Keyframes[0]->GetId(), HashName("k2"));
    EXPECT_EQ(clone->m_Keyframes[1]->GetId(), HashName("k0"));
    EXPECT_EQ(clone->m_Keyframes[2]->GetId(), HashName("k1"));
    // A state shared with the source would let a change to the clone's keyframe show up in the
    // original.
    EXPECT_NE(clone->m_Keyframes[0]->m_pState, from->m_Elements[0]->m_Keyframes[0]->m_pState);
    // An instance of the source area shows the copy; one of another area keeps it.
    EXPECT_EQ(static_cast<quarn::AreaInstance*>(clone->GetWidget())->m_InstanceLink.m_pTarget, copy);
    EXPECT_EQ(static_cast<quarn::AreaInstance*>(pointer->GetWidget())->m_InstanceLink.m_pTarget,
              p->GetAreaByName("other"));
    // A resolved link into the source area points into the copy; others keep their target.
    const quarn::FullLink* inside = clone->FindUserData("inside")->GetLink();
    ASSERT_NE(inside, nullptr);
    // The link object must be a new one: the source's link still has to lead into the source area,
    // while the clone's leads into the copy.
    EXPECT_NE(inside, from->m_Elements[0]->FindUserData("inside")->GetLink());
    EXPECT_EQ(inside->GetArea(0), copy);
    EXPECT_EQ(clone->FindUserData("outside")->GetLink()->GetTargetArea(), p->GetAreaByName("other"));
    // The copy was never added to the package, so unloading would not release it.
    delete copy;
}

// The link is built by hand from ids and is never resolved, so there is no area pointer to
// compare. The cloner has to recognise the source by its id: entry 1 is "42", equal to the
// source's id, and becomes "42_copy".
TEST_F(CloningTest, AnUnresolvedLinkIntoTheSourceTakesTheCopysId) {
    quarn::Area source;
    source.m_Id = HashName("42");
    quarn::Area* copy = NewCopy();
    auto* link = new quarn::FullLink();
    link->AppendId(HashName("main"));
    link->AppendId(HashName("42"));
    quarn::Variant value;
    value.SetAreaLink(link);
    source.SetUserData(HashName("home"), value);
    quarn::CloningVisitor cloner(copy, &source);
    cloner.CloneAreaUserData();
    const quarn::FullLink* cloned = copy->FindUserData("home")->GetLink();
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetEntryId(1), HashName("42_copy"));
    // The source's own link must keep its id, which shows that the rewrite was made on a cloned
    // link.
    EXPECT_EQ(link->GetEntryId(1), HashName("42"));
    delete copy;
}

// Runs the counting visitor over one element without cloning anything and compares the totals with
// the objects a clone would need. Pools are sized from such a count before copies are made, so a
// kind left out would leave its pool short.
TEST_F(CloningTest, TheCountMatchesWhatCloningMakes) {
    uiwrite::Package package;
    package.name = "main";
    uiwrite::Element element;
    element.widgetClass = "RichText";
    element.keyframes.assign(3, uiwrite::Keyframe{});
    // Later keyframes without commands: at time 0 the widget's state comes from the first.
    element.keyframes[1].frame = 10;
    element.keyframes[2].frame = 20;
    // One command of each of four classes goes into the first keyframe, and the other two
    // keyframes get none. That gives four commands in the keyframes and four more in the widget's
    // current state, eight in all.
    for (const char* cls : {"BoldTextCommand", "ColorTextCommand", "OffsetXTextCommand", "TrackingTextCommand"}) {
        uiwrite::TextCommand command;
        command.cls = cls;
        element.keyframes[0].state.commands.push_back(command);
    }
    element.hasCaller = true;
    element.caller.cls = "ActionExecuterFocusable";
    element.caller.actions = {uiwrite::Action{"Stop", "a", {}}};
    uiwrite::Item item;
    item.name = "where";
    item.kind = 17;
    item.link = {"Area", {NameId("main"), NameId("a")}};
    element.items = {item};
    uiwrite::Area area;
    area.name = "a";
    area.elements = {element};
    package.areas = {area};
    quarn::Package* p = Load(package);
    ASSERT_NE(p, nullptr);

    // The totals live in this object and the counter writes to it through the pointer, so it has
    // to outlive the counter.
    quarn::InstanceCountVisitor counts;
    quarn::CloningCountVisitor counter(&counts);
    p->GetArea(0)->m_Elements[0]->Accept(counter);
    const uint32_t* c = counts.m_auiCounts;
    EXPECT_EQ(c[5], 1u);   // the element
    EXPECT_EQ(c[19], 1u);  // its rich text
    EXPECT_EQ(c[30], 3u);  // three keyframes
    EXPECT_EQ(c[14], 4u);  // the widget's state and the three keyframe states
    // The first keyframe's four commands, and their copies in the widget's current state.
    EXPECT_EQ(c[35] + c[32] + c[43] + c[45], 8u);
    EXPECT_EQ(c[57], 1u);  // the executer
    EXPECT_EQ(c[63], 15u); // its fifteen event lists
    EXPECT_EQ(c[51], 1u);
    EXPECT_EQ(c[53], 1u);
    EXPECT_EQ(c[52], 1u);
}

// Neighbours are pointers between elements of one area, so they cannot be settled while elements
// are still being cloned one by one. The test clones first and then runs the linking pass.
TEST_F(CloningTest, ClonedFocusablesPointAtTheCopysOwnNeighbours) {
    uiwrite::Package package;
    package.name = "main";
    auto focusable = [](const std::string& name, std::vector<uiwrite::Navigation> navigation) {
        uiwrite::Element element;
        element.widgetClass = "ButtonInstance";
        element.name = name;
        element.navigation = std::move(navigation);
        return element;
    };
    uiwrite::Area page;
    page.cls = "Page";
    page.name = "42";
    // The two elements point at each other. Whichever is cloned first has a neighbour that does
    // not exist in the copy yet, so no cloning order could do without the second pass.
    page.elements = {focusable("a", {{2, 3, NameId("b")}, {255, 1, NameId("b")}}), focusable("b", {{0, 0, NameId("a")}})};
    package.areas = {page};
    quarn::Package* p = Load(package);
    ASSERT_NE(p, nullptr);
    quarn::Area* from = p->GetAreaByName("42");
    auto* sourceA = static_cast<quarn::Focusable*>(from->FindElementById(HashName("a")));
    // Confirms that loading resolved the neighbour in the source. Without this, the checks on the
    // copy could fail for a reason that has nothing to do with cloning.
    ASSERT_EQ(sourceA->GetNeighbour(2, 3), from->FindElementById(HashName("b")));

    quarn::Area* copy = NewCopy();
    quarn::CloningVisitor cloner(copy, from);
    for (quarn::Element* element : from->m_Elements) copy->AddElement(cloner.Clone(*element));
    // Must come after the loop has added both clones to the copy: while "b" is missing there, the
    // neighbour of "a" has nothing to be matched with.
    quarn::ElementCloningLinkVisitor(copy, from).Run();
    auto* a = static_cast<quarn::Focusable*>(copy->FindElementById(HashName("a")));
    auto* b = static_cast<quarn::Focusable*>(copy->FindElementById(HashName("b")));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetNeighbour(2, 3), b);    // key 13
    EXPECT_EQ(a->GetNeighbour(255, 1), b);  // any slot keeps its key (41)
    EXPECT_EQ(b->GetNeighbour(0, 0), a);
    // Linking the copy must not redirect the source's own neighbours.
    EXPECT_EQ(sourceA->GetNeighbour(2, 3), from->FindElementById(HashName("b")));
    delete copy;
}

// The target starts with bold, colour, tracking and the source has bold, italic. Position 0
// matches and is overwritten in place, position 1 differs in class and is replaced by a new italic
// command, and position 2 has no counterpart and is removed, leaving two.
TEST_F(CloningTest, RichTextStatesMatchTheirCommandListsPositionByPosition) {
    quarn::RichTextState source;
    auto* bold = new quarn::BoldTextCommand();
    bold->m_bValue = true;
    auto* italic = new quarn::ItalicTextCommand();
    italic->m_bValue = true;
    source.AddCommand(bold);
    source.AddCommand(italic);
    source.m_fRelativeOffsetY = 0.5f;

    quarn::RichTextState target;
    auto* keptBold = new quarn::BoldTextCommand();
    target.AddCommand(keptBold);
    target.AddCommand(new quarn::ColorTextCommand());
    target.AddCommand(new quarn::TrackingTextCommand());
    target.CopyFrom(source);
    ASSERT_EQ(target.GetCommandCount(), 2u);
    EXPECT_EQ(target.GetCommand(0), keptBold);  // same class: copied into
    EXPECT_TRUE(keptBold->m_bValue);
    ASSERT_EQ(target.GetCommand(1)->GetTypeInfo(), &quarn::ItalicTextCommand::s_TypeInfo);
    EXPECT_TRUE(static_cast<quarn::ItalicTextCommand*>(target.GetCommand(1))->m_bValue);
    // The replacement is a copy, not the source's pointer, so the two states do not share a
    // command.
    EXPECT_NE(target.GetCommand(1), italic);
    // The offset is a plain field outside the command list, and CopyFrom has to carry it over as
    // well.
    EXPECT_EQ(target.m_fRelativeOffsetY, 0.5f);
}

}  // namespace
