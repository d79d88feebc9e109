// The package loader and the framework engine's load path: header codes,
// records read back from written packages, damaged packages refused without
// a trace.
#include <gtest/gtest.h>

#include <string>

#include "LoadKit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/core/Core.h"
#include "ui/package/Packages.h"
#include "ui/widgets/Widgets.h"

namespace {

using loadkit::Framework;
using quarn::HashName;
using uiwrite::Bytes;
using uiwrite::NameId;

// GoogleTest builds a new fixture for each test, so every test starts with its own framework and
// engine. The codes the tests expect are 0 for success, 2 for a missing file, 3 for damaged
// content, 4 for the tag, 5 for the version, 6 for the marker and 7 for a text package. Tests set
// the code to -1 before a load, so a value the load never wrote cannot pass for a result.
class LoadTest : public ::testing::Test {
protected:
    Framework m_framework;

    // Serialises the description and loads the bytes under the given name. The directory in the
    // default name matters: texture names and relative references are resolved against it, so a
    // texture "ab" becomes "ui\ab".
    quarn::Package* Load(const uiwrite::Package& package, int32_t* code, const std::string& file = "ui\\test.qrb") {
        return m_framework.Load(file, uiwrite::Write(package), code);
    }
    quarn::Engine& Engine() { return *m_framework.m_pEngine; }

    // Wraps one area in a package named "test", for tests that care only about what is inside the
    // area.
    static uiwrite::Package WithArea(const uiwrite::Area& area) {
        uiwrite::Package package;
        package.name = "test";
        package.areas.push_back(area);
        return package;
    }
    // The checks are EXPECT and not ASSERT because an ASSERT returns without a value, which a
    // function that returns a reference does not allow.
    static quarn::Area& OnlyArea(quarn::Package* package) {
        EXPECT_NE(package, nullptr);
        EXPECT_EQ(package->GetAreaCount(), 1u);
        return *package->GetArea(0);
    }
};

// --- Header and engine codes ----------------------------------------------------------

TEST_F(LoadTest, HeaderMarkerAndVersionCases) {
    // The marker is given byte by byte in file order, and only its last byte decides. 12 34 56 AB
    // is accepted although its first three bytes are arbitrary, while AB 00 00 00 has the right
    // byte at the wrong end and gives 6. The tag "QUARX" differs only in its fifth byte, so it
    // proves the comparison reaches that far.
    struct Case {
        const char* what;
        std::string tag;
        uint8_t marker[4];
        uint32_t version;
        int32_t code;
    } cases[] = {
        {"fifth tag byte", "QUARX", {0, 0, 0, 0xAB}, 1300000, 4},
        {"marker AB 00 00 00", "QUARN", {0xAB, 0, 0, 0}, 1300000, 6},
        {"other version", "QUARN", {0, 0, 0, 0xAB}, 1300001, 5},
        {"marker 12 34 56 AB", "QUARN", {0x12, 0x34, 0x56, 0xAB}, 1300000, 0},
    };
    for (const Case& c : cases) {
        // The four bytes are joined lowest first, so {0x12, 0x34, 0x56, 0xAB} becomes 0xAB563412.
        // The last byte is widened to unsigned before its shift by 24, because 0xAB << 24 does not
        // fit a signed int.
        uiwrite::Package package;
        package.tag = c.tag;
        package.marker = c.marker[0] | (c.marker[1] << 8) | (c.marker[2] << 16) | (uint32_t(c.marker[3]) << 24);
        package.version = c.version;
        int32_t code = -1;
        quarn::Package* loaded = Load(package, &code);
        EXPECT_EQ(code, c.code) << c.what;
        // A package comes back exactly when the code is 0; a refusal gives both a null pointer and
        // its own code.
        EXPECT_EQ(loaded != nullptr, c.code == 0) << c.what;
    }
}

TEST_F(LoadTest, AnEmptyPackageWithOneClassSlotIs317BytesAndTakesItsDisplayValues) {
    uiwrite::Package package;
    package.classes.clear();
    package.width = 800;
    package.height = 600;
    package.offsetX = -4;
    package.offsetY = 9;
    // With no classes listed, the offsets used in the oversized-count test give the size: 15 bytes
    // before the class list, 64 class counts of 4 bytes, and 46 bytes for the package's own fields
    // and empty sections. 15 + 256 + 46 = 317.
    const Bytes bytes = uiwrite::Write(package);
    EXPECT_EQ(bytes.size(), 317u);
    int32_t code = -1;
    quarn::Package* loaded = m_framework.Load("empty.qrb", bytes, &code);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(loaded->GetDisplayWidth(), 800);
    EXPECT_EQ(loaded->GetDisplayHeight(), 600);
    // A negative offset must survive the round trip, so the field has to be read as signed.
    EXPECT_EQ(loaded->GetDisplayOffsetX(), -4);
    EXPECT_EQ(loaded->GetDisplayOffsetY(), 9);
    EXPECT_EQ(loaded->GetAreaCount(), 0u);
    EXPECT_EQ(loaded->GetPackageMaterial(), nullptr);
    // Loading also hands the package's size to the global display stack, which is why the tests of
    // failed loads check that stack too.
    EXPECT_EQ(quarn::DisplayStack::Get()->GetDisplayWidth(), 800);
    EXPECT_EQ(quarn::DisplayStack::Get()->GetDisplayHeight(), 600);
    // Bytes after the last section are ignored.
    Bytes longer = bytes;
    // Three spare bytes at the end must not turn a good load into a damaged one: the reader stops
    // after its last section and does not compare its position with the file size.
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_NE(m_framework.Load("longer.qrb", longer, &code), nullptr);
    EXPECT_EQ(code, 0);
}

// The extension alone decides, in any letter case. The stored content is a valid binary package,
// so neither a missing file nor bad bytes can explain the refusal.
TEST_F(LoadTest, TextPackagesAreRefusedWithoutOpening) {
    for (const char* name : {"menu.qrm", "menu.QRM", "menu.Qrm"}) {
        m_framework.m_files.Put(name, uiwrite::Write(uiwrite::Package{}));
        int32_t code = -1;
        EXPECT_EQ(m_framework.LoadFile(name, &code), nullptr);
        EXPECT_EQ(code, 7) << name;
    }
    // No open at all is expected over the three attempts, so the name has to be checked before the
    // file system is asked for the file.
    EXPECT_EQ(m_framework.m_files.m_iOpens, 0);
}

// The first load gives the engine one package and a display of 1024 by 768. The failed load after
// it must change neither.
TEST_F(LoadTest, AMissingFileLeavesTheListAndTheDisplayAlone) {
    uiwrite::Package package;
    package.width = 1024;
    package.height = 768;
    int32_t code = -1;
    ASSERT_NE(Load(package, &code), nullptr);
    // Reset, because the 0 left by the good load would otherwise hide a failing load that never
    // set its code.
    code = -1;
    EXPECT_EQ(m_framework.LoadFile("missing.qrb", &code), nullptr);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(Engine().GetPackageCount(), 1u);
    EXPECT_EQ(quarn::DisplayStack::Get()->GetDisplayWidth(), 1024);
    EXPECT_EQ(quarn::DisplayStack::Get()->GetDisplayHeight(), 768);
}

TEST_F(LoadTest, TheSameFileTwiceGivesTwoPackagesAndUnloadAllGoesBackwards) {
    int32_t code = -1;
    quarn::Package* first = Load(uiwrite::Package{}, &code, "a.qrb");
    // Reads the file that the first load left in the store. The engine does not look for a package
    // already loaded from the same name, so the result is a second, separate object.
    quarn::Package* second = m_framework.LoadFile("a.qrb", &code);
    quarn::Package* third = Load(uiwrite::Package{}, &code, "b.qrb");
    ASSERT_TRUE(first && second && third);
    EXPECT_NE(first, second);
    EXPECT_EQ(Engine().GetPackageCount(), 3u);

    // An engine that records the order of its unloads.
    struct Recorder : quarn::Engine {
        std::vector<quarn::Package*> order;
        // Notes the pointer before calling the base, because the base takes it by reference and
        // sets it to null once the package is unloaded. The recording works only as long as
        // UnloadAll goes through this virtual method for each package.
        void Unload(quarn::Package*& package) override {
            order.push_back(package);
            quarn::Engine::Unload(package);
        }
    };
    // The packages (empty ones: they hold nothing of the services) move to
    // a recording engine that takes the framework engine's place.
    quarn::PackageList packages = Engine().GetPackages();
    // The list is copied first and then emptied, so that deleting the old engine cannot reach
    // packages the recorder is about to take over.
    Engine().GetPackages().clear();
    delete m_framework.m_pEngine;
    auto* recorder = new Recorder();
    m_framework.m_pEngine = recorder;
    recorder->GetPackages() = packages;
    recorder->UnloadAll();
    // Loaded as first, second, third, so the unloads must come as third, second, first. Packages
    // loaded later may refer to earlier ones, and this order removes the referring package before
    // the one it refers to.
    EXPECT_EQ(recorder->order, (std::vector<quarn::Package*>{third, second, first}));
    EXPECT_EQ(recorder->GetPackageCount(), 0u);
}

// Unload must check that the package is in the engine's list before it touches it. The stranger
// lives on the stack, so releasing it would be an error in itself, and its pointer has to keep its
// value instead of becoming null.
TEST_F(LoadTest, UnloadOfNoneOrOfAPackageNotLoadedDoesNothing) {
    int32_t code = -1;
    ASSERT_NE(Load(uiwrite::Package{}, &code), nullptr);
    quarn::Package* none = nullptr;
    Engine().Unload(none);
    quarn::Package stranger;
    quarn::Package* pointer = &stranger;
    Engine().Unload(pointer);
    EXPECT_EQ(pointer, &stranger);
    EXPECT_EQ(Engine().GetPackageCount(), 1u);
}

// The file part of the base is dropped, leaving "ui\menus". The ".." then removes "menus", and
// "common\fonts.qrb" is appended, which gives "ui\common\fonts.qrb".
TEST_F(LoadTest, RelativeLoadsResolveAgainstTheBase) {
    m_framework.m_files.Put("ui\\common\\fonts.qrb", uiwrite::Write(uiwrite::Package{}));
    quarn::FileName* base = m_framework.Name("ui\\menus\\main.qrb");
    int32_t code = -1;
    quarn::Package* package = Engine().LoadPackageRelative(base, "..\\common\\fonts.qrb", &code);
    // The caller owns the base name and deletes it once the load is done. The checks below run
    // after that, so the package's own file name cannot depend on it.
    delete base;
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(package->GetFileName()->Equals("ui\\common\\fonts.qrb"));
}

// --- Records -------------------------------------------------------------------------------

TEST_F(LoadTest, KeyframesAreOrderedByFrameAndTheCurrentStateCopiesTheFirst) {
    uiwrite::Element element;
    element.widgetClass = "Image";
    element.keyframes.assign(3, uiwrite::Keyframe{});
    const uint32_t frames[] = {10, 0, 10};
    const char* names[] = {"late", "zero", "later"};
    for (int i = 0; i < 3; ++i) {
        element.keyframes[i].frame = frames[i];
        element.keyframes[i].name = names[i];
        element.keyframes[i].state.x = static_cast<int16_t>(i);
        // Each state gets its own colour, 0x11000000, 0x22000000 and 0x33000000, so the colour
        // found later tells which keyframe was copied.
        element.keyframes[i].state.colour = 0x11000000u * (i + 1);
    }
    element.keyframes[1].frame = 0x1000;  // only the low 12 bits count: frame 0
    // Only the low bits of the interpolation are kept: 0x15 leaves 5, which sits above the 12
    // frame bits as 5 << 12 = 0x5000. With frame 0 below it, the whole frame word is 0x5000.
    element.keyframes[1].interpolation = 0x15;
    uiwrite::Area area;
    area.elements.push_back(element);
    int32_t code = -1;
    quarn::Area& loaded = OnlyArea(Load(WithArea(area), &code));
    ASSERT_EQ(loaded.m_Elements.size(), 1u);
    const quarn::Element& e = *loaded.m_Elements[0];
    ASSERT_EQ(e.m_Keyframes.size(), 3u);
    EXPECT_EQ(e.m_Keyframes[0]->GetId(), HashName("zero"));
    EXPECT_EQ(e.m_Keyframes[1]->GetId(), HashName("late"));
    EXPECT_EQ(e.m_Keyframes[2]->GetId(), HashName("later"));
    EXPECT_EQ(e.m_Keyframes[0]->m_uiFrameWord, 0x5000u);
    EXPECT_EQ(e.m_Keyframes[0]->GetOwner(), &e);
    ASSERT_NE(e.GetWidget()->GetCurrentState(), nullptr);
    // 0x22000000 belongs to "zero", the second keyframe in the file but the first after sorting.
    // The copy therefore has to be taken from the sorted list.
    EXPECT_EQ(e.GetWidget()->GetCurrentState()->m_UniformColor.m_uiColor, 0x22000000u);
}

TEST_F(LoadTest, ElementFlagsAndKeyframeWordsKeepTheirBits) {
    // Each row pairs the written fields with what is read back. In the last row any non-zero
    // duplicated byte sets its flag, the value 0xF shows up as 0x7000 in the blending bits, and
    // frame 0x1234 loses its top digit to become 0x234. In the middle row 0xFFF has the sign bit
    // of a 12-bit number set, so it reads as -1.
    struct Case {
        uint8_t disabled, duplicated;
        uint32_t value, frame;
        uint8_t flags;
        uint32_t keyframeWord;
        int32_t frameIndex;
    } cases[] = {
        {0, 0, 0, 0, quarn::Element::kActive, 0, 0},
        {2, 0, 0, 0xFFF, 0, 0, -1},  // any non-zero disabled byte disables; 0xFFF is frame -1
        {0, 2, 0xF, 0x1234, quarn::Element::kActive | quarn::Element::kDuplicatedWithArea, 0x7000, 0x234},
    };
    uiwrite::Area area;
    for (const Case& c : cases) {
        uiwrite::Element element;
        element.disabled = c.disabled;
        element.duplicated = c.duplicated;
        element.value = c.value;
        element.keyframes[0].frame = c.frame;
        area.elements.push_back(element);
    }
    // An event executer without actions still reads its event lists.
    area.hasCaller = true;
    // Two empty lists are written although there is nothing to run. If the reader left them in the
    // stream, whatever follows would be read from the wrong position.
    area.caller.events = {{}, {}};
    int32_t code = -1;
    quarn::Area& loaded = OnlyArea(Load(WithArea(area), &code));
    ASSERT_EQ(loaded.m_Elements.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.m_Elements[i]->m_ucFlags, cases[i].flags) << i;
        // Only bits 12 to 14 are compared, since the word holds other bits that this test says
        // nothing about.
        EXPECT_EQ(loaded.m_Elements[i]->m_uiKeyframeWord & 0x7000u, cases[i].keyframeWord) << i;  // the blending bits
        EXPECT_EQ(loaded.m_Elements[i]->m_Keyframes[0]->GetFrameIndex(), cases[i].frameIndex) << i;
    }
}

// 2047, or 0x7FF, is the largest count accepted, and 2048 is the first one refused. The keyframes
// are identical defaults, so the count is the only difference between the two loads.
TEST_F(LoadTest, AnElementOfMoreKeyframesThanItsIndexesReachIsRefused) {
    for (size_t count : {size_t{2047}, size_t{2048}}) {
        uiwrite::Area area;
        uiwrite::Element element;
        element.keyframes.resize(count);
        area.elements.push_back(element);
        int32_t code = -1;
        quarn::Package* loaded = Load(WithArea(area), &code);
        EXPECT_EQ(loaded != nullptr, count == 2047) << count;
        EXPECT_EQ(code == 0, count == 2047) << count;
    }
}

// A rate of 25 frames a second gives 1000 / 25 = 40 ms a frame, and start frame 3 then gives a
// time of 3 * 40 = 120 ms.
TEST_F(LoadTest, FrameRateAndStartFrameGiveTheAreaItsTimes) {
    uiwrite::Area area;
    area.rate = 25;
    area.start = 3;
    int32_t code = -1;
    quarn::Area& empty = OnlyArea(Load(WithArea(area), &code));
    EXPECT_EQ(empty.m_usFrameDuration, 40);
    EXPECT_EQ(empty.m_uiTime, 120u);
    // An area that is not a copy names itself as its source.
    EXPECT_EQ(empty.m_SourceId, empty.GetId());
    area.elements.push_back(uiwrite::Element{});
    // The same rate and start, but now with one element, end at time 0 after the load. The start
    // time therefore stays only in an area without elements. The second file name keeps the first
    // package loaded, so the reference to it stays valid.
    quarn::Area& full = OnlyArea(Load(WithArea(area), &code, "full.qrb"));
    EXPECT_EQ(full.m_uiTime, 0u);
}

// Each area class has fields of its own in the stream, so three classes in one package also check
// that each reader consumes exactly its own fields before the next area begins.
TEST_F(LoadTest, AreaClassesKeepTheirOwnFields) {
    uiwrite::Package package;
    uiwrite::Area cursor;
    cursor.cls = "Cursor";
    cursor.hotX = 5;
    cursor.hotY = -3;
    uiwrite::Area check;
    check.cls = "CheckBox";
    for (uint32_t i = 0; i < 12; ++i) check.frames.push_back(100 + i);
    uiwrite::Area button;
    button.cls = "Button";
    button.frames = {1, 2, 3, 4, 5, 6};
    package.areas = {cursor, check, button};
    int32_t code = -1;
    quarn::Package* loaded = Load(package, &code);
    ASSERT_NE(loaded, nullptr);
    // CastTo gives null when the object is not of the asked type, so the check below proves that
    // the class named in the file was really created before the static_cast is relied on.
    auto* c = static_cast<quarn::Cursor*>(loaded->GetArea(0)->CastTo(&quarn::Cursor::s_TypeInfo));
    ASSERT_NE(c, nullptr);
    // The hot spot is stored negated: the written (5, -3) becomes (-5, 3).
    EXPECT_EQ(c->m_Properties.m_sX, -5);
    EXPECT_EQ(c->m_Properties.m_sY, 3);
    auto* box = static_cast<quarn::CheckBox*>(loaded->GetArea(1)->CastTo(&quarn::CheckBox::s_TypeInfo));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->m_StateFrames.size(), 12u);
    EXPECT_EQ(box->m_StateFrames[0], 100u);  // twelve frames, no button frames before them
    EXPECT_EQ(box->m_StateFrames[11], 111u);
    auto* b = static_cast<quarn::Button*>(loaded->GetArea(2)->CastTo(&quarn::Button::s_TypeInfo));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_StateFrames.size(), 6u);
    // A button has six state frames where a check box has twelve, and the last written value must
    // arrive in the last slot.
    EXPECT_EQ(b->m_StateFrames[5], 6u);
}

TEST_F(LoadTest, ANarrowStringEndsAtItsFirstZeroAndTheNextFieldFollowsAllItsBytes) {
    uiwrite::Package package;
    package.materials = {uiwrite::Material{"m", std::string("ab\0cd", 5), {0.25f, 0.5f, 0.75f, 1.0f}}};
    // The texture name was written with an explicit length of 5, because a plain literal would end
    // at its zero and the bytes "cd" would never reach the file.
    int32_t code = -1;
    quarn::Package* loaded = Load(package, &code);
    ASSERT_NE(loaded, nullptr);
    quarn::Material* material = loaded->GetMaterialByName("m");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetTexture(), nullptr);
    // The kit's texture only remembers the name it was asked for: "ab", cut at the zero, with the
    // package's directory put before it.
    EXPECT_EQ(static_cast<loadkit::NameTexture*>(material->GetTexture())->m_Name, "ui\\ab");
    // The rectangle follows the string in the stream. Had the reader stopped at the zero, "cd"
    // would have become part of the first float, so exact values at both ends show that all five
    // bytes were consumed.
    EXPECT_EQ(material->GetRegionRect().m_fLeft, 0.25f);
    EXPECT_EQ(material->GetRegionRect().m_fBottom, 1.0f);
}

TEST_F(LoadTest, EventListsAreSortedAndActionsBelongToTheirCaller) {
    uiwrite::Area area;
    area.hasCaller = true;
    area.caller.cls = "ActionExecuterEvent";
    area.caller.actions = {uiwrite::Action{"Stop", "a", {}}, uiwrite::Action{"Unknown", "b", {}},
                           uiwrite::Action{"PushPage", "c", {}}};
    // Only the first event has a list. The numbers are indexes into the three actions, written out
    // of order and with 2 twice.
    area.caller.events = {{2, 0, 2, 1}};
    int32_t code = -1;
    quarn::Area& loaded = OnlyArea(Load(WithArea(area), &code));
    auto* executer = static_cast<quarn::ActionExecuterEvent*>(
        loaded.m_Caller.m_pExecuter->CastTo(&quarn::ActionExecuterEvent::s_TypeInfo));
    ASSERT_NE(executer, nullptr);
    // The executer ends up with three lists although one was written.
    ASSERT_EQ(executer->m_EventLists.size(), 3u);
    // {2, 0, 2, 1} is sorted to {0, 1, 2, 2}. The duplicate stays, so sorting must not drop
    // repeats.
    EXPECT_EQ(std::vector<uint8_t>(executer->m_EventLists[0]->begin(), executer->m_EventLists[0]->end()),
              (std::vector<uint8_t>{0, 1, 2, 2}));
    ASSERT_EQ(executer->m_Actions.size(), 3u);
    EXPECT_NE(executer->m_Actions[0]->CastTo(&quarn::ActionStop::s_TypeInfo), nullptr);
    // An action name the server does not know still yields a plain Action. Leaving it out would
    // move "PushPage" from index 2 to 1 and make the event lists point at the wrong actions.
    EXPECT_EQ(executer->m_Actions[1]->GetTypeInfo(), &quarn::Action::s_TypeInfo);
    // The owner is the area that holds the caller and not the executer, and it is set on the
    // unknown action as well.
    for (quarn::Action* action : executer->m_Actions) EXPECT_EQ(action->GetOwner(), &loaded);
}

// One package that uses every record family is loaded through the engine, and one or more fields
// of each are compared. Since the stream is read in order, a reader that takes too many or too few
// bytes shows up in the sections after it.
TEST_F(LoadTest, TheSampleReadsBackEveryRecordFamily) {
    int32_t code = -1;
    quarn::Package* p = Load(uiwrite::Sample(), &code, "ui\\sample.qrb");
    ASSERT_NE(p, nullptr) << code;
    EXPECT_EQ(p->GetId(), HashName("sample"));
    int32_t count = 0;
    EXPECT_TRUE(p->GetUserDataInt(HashName("count"), count));
    EXPECT_EQ(count, 7);
    const quarn::Variant* caption = p->FindUserData("caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(*caption->GetString(), "hello");
    const quarn::Variant* target = p->FindUserData("target");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->GetLink(), nullptr);
    // The link holds a path of two Ids, one for each step down from the package.
    EXPECT_EQ(target->GetLink()->GetSize(), 2u);
    EXPECT_EQ(p->FindUserData("label")->GetStringId()->m_uiTableKey, 5u);
    EXPECT_EQ(p->FindUserData("host")->GetKind(), quarn::Variant::kPointer);

    EXPECT_EQ(p->GetMaterialCount(), 2u);
    EXPECT_EQ(p->GetPackageMaterial(), p->GetMaterialByName("backdrop"));
    // A material without a texture is valid and keeps a null texture; it does not fail the load.
    EXPECT_EQ(p->GetMaterialByName("plain")->GetTexture(), nullptr);
    EXPECT_NE(p->FindFontAlias("main"), nullptr);
    ASSERT_EQ(p->GetFontFamilyCount(), 1u);
    // The family refers to its font by name in the file and must end up pointing at the very
    // object the alias table holds.
    EXPECT_EQ(p->GetFontFamily(0)->m_pFont, p->FindFontAlias("main"));
    // The shared font of the alias's name is skipped; the other has no file.
    EXPECT_EQ(p->GetSharedFontCount(), 0u);

    // Five read, and the copy of "icon" that the list box's items link asks for.
    ASSERT_EQ(p->GetAreaCount(), 6u);
    auto* menu = static_cast<quarn::Page*>(p->GetAreaByName("menu")->CastTo(&quarn::Page::s_TypeInfo));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->m_bSingleGlobalSelection);
    EXPECT_EQ(menu->m_StaticBoundingBox.m_sRight, 800);
    ASSERT_NE(menu->m_Caller.m_pExecuter, nullptr);
    EXPECT_EQ(menu->m_Caller.m_pExecuter->GetTypeInfo(), &quarn::ActionExecuterPage::s_TypeInfo);

    auto* title = static_cast<quarn::Text*>(menu->FindElementById(HashName("title"))->GetWidget());
    EXPECT_EQ(title->m_String, quarn::WString(u"Title"));
    EXPECT_EQ(title->m_pFontFamily, p->GetFontFamily(0));
    EXPECT_TRUE(title->m_bBold);
    auto* story = static_cast<quarn::RichText*>(menu->FindElementById(HashName("story"))->GetWidget());
    EXPECT_EQ(story->m_StringId.m_uiStringId, 1u);
    auto* storyState = static_cast<quarn::RichTextState*>(
        menu->FindElementById(HashName("story"))->m_Keyframes[0]->m_pState);
    EXPECT_EQ(storyState->GetCommandCount(), 17u);
    // The widget's current state starts as a copy of the first frame's, commands included.
    auto* current = static_cast<quarn::RichTextState*>(story->GetCurrentState());
    ASSERT_EQ(current->GetCommandCount(), 17u);
    // The pointers must differ while the content agrees: the current state owns copies of its
    // commands, so changing or releasing one state cannot touch the other.
    EXPECT_NE(current->GetCommand(1), storyState->GetCommand(1));
    EXPECT_EQ(static_cast<quarn::ColorTextCommand*>(current->GetCommand(1))->m_Color.m_ucRed, 3u);
    auto* image = static_cast<quarn::Image*>(menu->FindElementById(HashName("picture"))->GetWidget());
    EXPECT_EQ(image->m_pMaterial, p->GetMaterialByName("backdrop"));

    // Navigation resolved among the page's elements; scroll elements bound.
    auto* ok = static_cast<quarn::Focusable*>(menu->FindElementById(HashName("ok")));
    auto* cancel = static_cast<quarn::Focusable*>(menu->FindElementById(HashName("cancel")));
    // Navigation is checked from both ends, so the two entries must have been resolved to elements
    // of the page and not left as Ids.
    EXPECT_EQ(ok->GetNeighbour(0, 1), cancel);
    EXPECT_EQ(cancel->GetNeighbour(0, 0), ok);
    EXPECT_EQ(ok->m_InputType.m_ucValue, 0);
    auto* list = static_cast<quarn::ListBox*>(menu->FindElementById(HashName("list"))->GetWidget());
    // The slider is another element of the same page, so this pointer can only be set once the
    // page's elements exist.
    EXPECT_EQ(list->m_pSlider, menu->FindElementById(HashName("scroll")));
    EXPECT_EQ(list->GetMaxItemsCount(), 4);
    EXPECT_EQ(list->m_ItemsLink.m_ucFlags & quarn::AreaLink::kDuplicate, quarn::AreaLink::kDuplicate);
    // The duplicate-flag link shows its own copy of "icon".
    const std::string iconCopy = std::to_string(static_cast<uint32_t>(HashName("icon"))) + "_copy";
    EXPECT_EQ(list->m_ItemsLink.m_pTarget, p->GetAreaByName(iconCopy.c_str()));
    EXPECT_NE(list->m_ItemsLink.m_pTarget, nullptr);
    // Once the link is solved it no longer holds the tags it was loaded with.
    EXPECT_EQ(list->m_ItemsLink.m_pTags, nullptr);
    EXPECT_EQ(list->m_ItemsLink.m_pTimingStrategy, quarn::TickTimingStrategy::Instance());
    auto* slider = static_cast<quarn::Slider*>(menu->FindElementById(HashName("scroll"))->GetWidget());
    // Loaded as 0..10; the list box it scrolls, linked after the page, sets
    // its range: no items, nothing to scroll.
    EXPECT_EQ(slider->GetMaximum(), 0);
    // The binding also runs the other way: the slider knows the one list box it scrolls.
    EXPECT_EQ(slider->GetScrollableCount(), 1u);
    auto* edit = static_cast<quarn::EditBox*>(menu->FindElementById(HashName("name"))->GetWidget());
    EXPECT_EQ(edit->GetStringLimit(), 16);
    EXPECT_EQ(edit->GetPasswordCharacter(), u'*');
    auto* badge = static_cast<quarn::AreaInstance*>(menu->FindElementById(HashName("badge"))->GetWidget());
    EXPECT_EQ(badge->m_iFrameOffset, 2);

    ASSERT_NE(p->m_pStringTable, nullptr);
    EXPECT_EQ(p->m_pStringTable->GetKey(), 5u);
    EXPECT_EQ(p->m_pStringTable->m_Resources.size(), 2u);
    // The package's string table is also registered with the global string server, and the unload
    // at the end has to take it out again.
    EXPECT_EQ(quarn::StringServer::Get()->GetTableCount(), 1u);
    ASSERT_NE(p->m_pGenericObjectTable, nullptr);
    ASSERT_EQ(p->m_pGenericObjectTable->m_Objects.size(), 2u);
    EXPECT_EQ(p->m_pGenericObjectTable->m_Objects[0]->m_Link.GetSize(), 3u);

    // Unload sets the pointer it is given to null, so it gets a copy of its own and the null can
    // be checked. From here on p points to a destroyed package.
    quarn::Package* doomed = p;
    Engine().Unload(doomed);
    EXPECT_EQ(doomed, nullptr);
    // The count falls from 1 back to 0, so unloading the package also withdrew its string table.
    EXPECT_EQ(quarn::StringServer::Get()->GetTableCount(), 0u);
}

TEST_F(LoadTest, ExternalFontRecordsKeepTheirHeight) {
    uiwrite::Package package;
    package.fonts = {uiwrite::PackageFont{"ExternalFont", "system", "ui", 0x1234, 77}};
    int32_t code = -1;
    quarn::Package* p = Load(package, &code);
    ASSERT_NE(p, nullptr);
    auto* font = static_cast<quarn::ExternalFont*>(p->FindFontAlias("ui"));
    ASSERT_NE(font, nullptr);
    // The height is kept in one byte, so 0x1234 is cut to 0x34. The field after it must still be
    // read whole, as 77 shows.
    EXPECT_EQ(font->m_ucNativeHeight, 0x34);
    EXPECT_EQ(font->m_uiExtra, 77u);
}

// The first package goes through the engine and so enters its list, where the references of the
// second one are looked up by file name. The second is loaded with a visitor of the test's own,
// because the count of misses is kept there.
TEST_F(LoadTest, ReferencesIntoASecondPackageResolveAndMissesAreCounted) {
    uiwrite::Package shared;
    shared.materials = {uiwrite::Material{"stone", "", {0, 0, 1, 1}}};
    int32_t code = -1;
    quarn::Package* first = Load(shared, &code, "ui\\common\\shared.qrb");
    ASSERT_NE(first, nullptr);

    uiwrite::Element hit;
    hit.widgetClass = "Image";
    // Seen from "ui\menus\main.qrb", this path leads to "ui\common\shared.qrb", the name the first
    // package was loaded under.
    hit.widget.material = uiwrite::Ref{true, NameId("stone"), "..\\common\\shared.qrb"};
    uiwrite::Element miss = hit;
    // The same material name with a file that is not loaded, so only the package lookup can fail.
    miss.widget.material = uiwrite::Ref{true, NameId("stone"), "nowhere.qrb"};
    uiwrite::Area area;
    area.elements = {hit, miss};
    m_framework.m_files.Put("ui\\menus\\main.qrb", uiwrite::Write(WithArea(area)));

    // The order matters: the visitor needs the package and the name, Open has to succeed before
    // Accept reads the content, and Close ends the reading before the results are checked.
    quarn::Package* package = new quarn::Package();
    quarn::FileName* name = m_framework.Name("ui\\menus\\main.qrb");
    quarn::BinaryLoadVisitor visitor(package, name, &Engine().GetPackages());
    ASSERT_EQ(visitor.Open(name), 0u);
    package->Accept(visitor);
    visitor.Close();
    EXPECT_EQ(visitor.m_uiResult, 0u);
    // A reference that cannot be found is counted and left null, but the result stays 0: it does
    // not make the file damaged.
    EXPECT_EQ(visitor.m_uiUnresolvedCount, 1u);
    quarn::Area* loaded = package->GetArea(0);
    EXPECT_EQ(static_cast<quarn::Image*>(loaded->m_Elements[0]->GetWidget())->m_pMaterial,
              first->GetMaterialByName("stone"));
    EXPECT_EQ(static_cast<quarn::Image*>(loaded->m_Elements[1]->GetWidget())->m_pMaterial, nullptr);
    delete name;
    // This package never entered the engine's list, so the test itself has to delete it. The
    // shared one is left to the engine.
    delete package;
}

// Families find their package's named fonts exactly, the first of a name
// first; an empty font name is its count alone and no miss.
TEST_F(LoadTest, FontFamiliesFindTheFontsTheirPackageNamed) {
    uiwrite::Package written;
    // Both fonts are named "Title" for the families, while their own names differ, so GetName can
    // tell which of the two was chosen.
    written.fonts = {uiwrite::PackageFont{"ExternalFont", "first", "Title", 12, 0},
                     uiwrite::PackageFont{"ExternalFont", "second", "Title", 12, 0}};
    written.families = {uiwrite::FontFamily{"heading", "Title", ""}, uiwrite::FontFamily{"caption", "Title", ""},
                        uiwrite::FontFamily{"plain", "", ""}, uiwrite::FontFamily{"lower", "title", ""}};
    m_framework.m_files.Put("fonts.qrb", uiwrite::Write(written));
    auto* package = new quarn::Package();
    quarn::FileName* name = m_framework.Name("fonts.qrb");
    quarn::BinaryLoadVisitor visitor(package, name, &Engine().GetPackages());
    ASSERT_EQ(visitor.Open(name), 0u);
    package->Accept(visitor);
    visitor.Close();
    EXPECT_EQ(visitor.m_uiResult, 0u);
    EXPECT_EQ(visitor.m_uiUnresolvedCount, 1u);  // "title" is no named font: letter case counts
    quarn::Font* title = package->FindFontAlias("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetName(), "first");
    // The last two rows both end without a font, but only "lower" asked for one and missed. That
    // is the single unresolved reference counted above.
    const struct {
        const char* family;
        quarn::Font* font;
    } cases[] = {{"heading", title}, {"caption", title}, {"plain", nullptr}, {"lower", nullptr}};
    for (const auto& c : cases) {
        const quarn::FontFamily* family = package->GetFontFamilyByName(c.family);
        ASSERT_NE(family, nullptr) << c.family;
        EXPECT_EQ(family->m_pFont, c.font) << c.family;
    }
    delete name;
    delete package;
}

// --- Link solving ------------------------------------------------------------------------

class LinkTest : public LoadTest {
protected:
    // Loads through a visitor of the test's own, to read its counts.
    quarn::Package* LoadCounting(const uiwrite::Package& written, const std::string& file, uint32_t* unresolved,
                                 uint32_t* invalid) {
        // The package is read without the engine, so it never enters the engine's list; there the
        // visitor finds only packages a test loaded beforehand. A link to the package's own name
        // must therefore be answered by the package being read.
        m_framework.m_files.Put(file, uiwrite::Write(written));
        auto* package = new quarn::Package();
        quarn::FileName* name = m_framework.Name(file);
        quarn::BinaryLoadVisitor visitor(package, name, &Engine().GetPackages());
        EXPECT_EQ(visitor.Open(name), 0u);
        package->Accept(visitor);
        visitor.Close();
        delete name;
        EXPECT_EQ(visitor.m_uiResult, 0u);
        *unresolved = visitor.m_uiUnresolvedCount;
        *invalid = visitor.m_uiInvalidLinkCount;
        // Kept for TearDown, so that the package outlives the checks of the calling test and is
        // deleted even when one of them fails.
        m_owned.push_back(package);
        return package;
    }
    // GoogleTest calls TearDown before it destroys the fixture, so the framework, its engine and
    // any packages these ones refer to still exist while they are deleted.
    void TearDown() override {
        for (quarn::Package* package : m_owned) delete package;
    }
    // Builds an element whose widget carries exactly one area link. An empty area name writes a
    // link without an area Id, and a package of 0 with no area makes a link that asks for nothing.
    static uiwrite::Element Instance(const std::string& widget, const std::string& name, uint32_t package,
                                     const std::string& area) {
        uiwrite::Element element;
        element.widgetClass = widget;
        element.name = name;
        element.widget.hasLink = {true};
        uiwrite::AreaLink link;
        link.packageId = package;
        link.hasArea = !area.empty();
        link.areaId = area.empty() ? 0 : NameId(area);
        element.widget.links = {link};
        return element;
    }
    static uiwrite::Area Named(const std::string& cls, const std::string& name) {
        uiwrite::Area area;
        area.cls = cls;
        area.name = name;
        return area;
    }
    std::vector<quarn::Package*> m_owned;
};

// Five links, two misses: "elsewhere" names a package that is not there and "lost" an area that is
// not there. "nothing" asks for nothing and "package" for the package alone, so neither counts.
// The area "shown" follows the holder in the file, so links can be solved only after all areas are
// read.
TEST_F(LinkTest, AreaLinksResolveInTheLoadingPackageOrCountAMiss) {
    uiwrite::Package package;
    package.name = "main";
    uiwrite::Area holder = Named("Area", "holder");
    holder.elements = {Instance("AreaInstance", "here", NameId("main"), "shown"),
                       Instance("AreaInstance", "elsewhere", NameId("absent"), "shown"),
                       Instance("AreaInstance", "nothing", 0, ""),
                       Instance("AreaInstance", "lost", NameId("main"), "missing"),
                       Instance("AreaInstance", "package", NameId("main"), "")};
    package.areas = {holder, Named("Area", "shown")};
    uint32_t unresolved = 0, invalid = 0;
    quarn::Package* loaded = LoadCounting(package, "main.qrb", &unresolved, &invalid);
    EXPECT_EQ(unresolved, 2u);
    EXPECT_EQ(invalid, 0u);
    quarn::Area* area = loaded->GetAreaByName("holder");
    // The return type is written out so that the lambda gives a reference to the widget's own
    // link; without it the link would be returned as a copy.
    auto link = [&](const char* name) -> quarn::AreaLink& {
        return static_cast<quarn::AreaInstance*>(area->FindElementById(HashName(name))->GetWidget())->m_InstanceLink;
    };
    EXPECT_EQ(link("here").m_pTarget, loaded->GetAreaByName("shown"));
    EXPECT_EQ(link("here").m_pOwner, loaded);
    EXPECT_EQ(link("here").m_pTags, nullptr);
    EXPECT_EQ(link("elsewhere").m_pTarget, nullptr);
    EXPECT_EQ(link("elsewhere").m_pOwner, nullptr);
    EXPECT_EQ(link("nothing").m_pTarget, nullptr);
    EXPECT_EQ(link("lost").m_pOwner, loaded);  // owner kept when found
    EXPECT_EQ(link("lost").m_pTarget, nullptr);
    EXPECT_EQ(link("package").m_pOwner, loaded);  // no area Id: the package alone, resolved
    EXPECT_EQ(link("package").m_pTarget, nullptr);
}

// Each target here exists, so nothing is unresolved; what fails is the fit between target and
// role. The three cleared links are a button instance on a plain area, a page instance on a
// button, and the edit box's entry field on a cursor. A check box does pass where a button is
// asked for.
TEST_F(LinkTest, LinksWhoseTargetDoesNotFitTheirRoleAreCleared) {
    uiwrite::Package package;
    package.name = "main";
    const uint32_t main = NameId("main");
    uiwrite::Area holder = Named("Area", "holder");
    holder.elements = {Instance("ButtonInstance", "onPlain", main, "plain"),
                       Instance("ButtonInstance", "onCheck", main, "check"),
                       Instance("PageInstance", "onButton", main, "button")};
    uiwrite::Element edit;
    edit.widgetClass = "EditBox";
    edit.name = "edit";
    edit.widget.hasLink = {true, true};
    uiwrite::AreaLink toCursor;
    toCursor.packageId = main;
    toCursor.hasArea = true;
    toCursor.areaId = NameId("pointer");
    // Both links name the same cursor area, so the role alone decides which is kept.
    edit.widget.links = {toCursor, toCursor};
    holder.elements.push_back(edit);
    package.areas = {holder, Named("Area", "plain"), Named("CheckBox", "check"), Named("Button", "button"),
                     Named("Cursor", "pointer")};
    uint32_t unresolved = 0, invalid = 0;
    quarn::Package* loaded = LoadCounting(package, "main.qrb", &unresolved, &invalid);
    EXPECT_EQ(unresolved, 0u);
    EXPECT_EQ(invalid, 3u);
    quarn::Area* area = loaded->GetAreaByName("holder");
    auto widget = [&](const char* name) { return area->FindElementById(HashName(name))->GetWidget(); };
    EXPECT_EQ(static_cast<quarn::AreaInstance*>(widget("onPlain"))->m_InstanceLink.m_pTarget, nullptr);
    EXPECT_EQ(static_cast<quarn::AreaInstance*>(widget("onCheck"))->m_InstanceLink.m_pTarget,
              loaded->GetAreaByName("check"));
    EXPECT_EQ(static_cast<quarn::AreaInstance*>(widget("onButton"))->m_InstanceLink.m_pTarget, nullptr);
    auto* box = static_cast<quarn::EditBox*>(widget("edit"));
    EXPECT_EQ(box->m_EntryFieldLink.m_pTarget, nullptr);
    EXPECT_EQ(box->m_CursorLink.m_pTarget, loaded->GetAreaByName("pointer"));
}

TEST_F(LinkTest, PathLinksAndReferencesIntoAnotherLoadedPackage) {
    uiwrite::Package common;
    common.name = "common";
    common.materials = {uiwrite::Material{"stone", "", {0, 0, 1, 1}}};
    common.areas = {Named("Area", "shared")};
    int32_t code = -1;
    quarn::Package* first = Load(common, &code, "ui\\common.qrb");
    ASSERT_NE(first, nullptr);

    uiwrite::Package package;
    package.name = "main";
    uiwrite::Item toShared;
    toShared.name = "shared";
    toShared.kind = 17;
    toShared.link = {"Area", {NameId("common"), NameId("shared")}};
    // Copied from the good item with only the last Id changed, so the package step still succeeds
    // and the area step is the one that misses.
    uiwrite::Item broken = toShared;
    broken.name = "broken";
    broken.link = {"Area", {NameId("common"), NameId("gone")}};
    package.items = {toShared, broken};
    uiwrite::Element image;
    image.widgetClass = "Image";
    // The name is relative to "ui\main.qrb" and so means "ui\common.qrb", the package loaded
    // above. The item links find that package by its Id instead, so both kinds of lookup are
    // covered.
    image.widget.material = uiwrite::Ref{true, NameId("stone"), "common.qrb"};
    uiwrite::Area area = Named("Area", "holder");
    area.elements = {image};
    package.areas = {area};
    uint32_t unresolved = 0, invalid = 0;
    quarn::Package* loaded = LoadCounting(package, "ui\\main.qrb", &unresolved, &invalid);
    // The one miss is "broken"; the good link and the material reference add nothing.
    EXPECT_EQ(unresolved, 1u);
    EXPECT_EQ(loaded->FindUserData("shared")->GetLink()->GetTargetArea(), first->GetAreaByName("shared"));
    // Resolved means that the lookup has been done, not that it found something. Callers have to
    // check the target for null as well.
    EXPECT_TRUE(loaded->FindUserData("broken")->GetLink()->IsResolved());
    EXPECT_EQ(loaded->FindUserData("broken")->GetLink()->GetTargetArea(), nullptr);
    EXPECT_EQ(static_cast<quarn::Image*>(loaded->GetArea(0)->m_Elements[0]->GetWidget())->m_pMaterial,
              first->GetMaterialByName("stone"));
}

// The page's focus entries name elements, and the pointers are expected once the engine's load is
// complete. Both a low and the highest one-byte index are asked for.
TEST_F(LinkTest, PageFocusEntriesResolveAfterTheLoad) {
    int32_t code = -1;
    quarn::Package* p = Load(uiwrite::Sample(), &code, "ui\\sample.qrb");
    ASSERT_NE(p, nullptr);
    auto* menu = static_cast<quarn::Page*>(p->GetAreaByName("menu"));
    EXPECT_EQ(menu->GetDefaultFocus(0), menu->FindElementById(HashName("ok")));
    EXPECT_EQ(menu->GetDefaultFocus(255), menu->FindElementById(HashName("list")));
    // The sample's generic objects resolve into the package.
    EXPECT_EQ(p->m_pGenericObjectTable->m_Objects[0]->m_Link.GetTargetElement(), menu->FindElementById(HashName("title")));
}

// --- Post-load passes --------------------------------------------------------------------------

// Records the owner of every run and every PostLoad.
class RecordAction : public quarn::Action {
public:
    bool Execute(quarn::EventParams*) override {
        // The owner identifies the run, since one action class serves the area, the element and
        // the keyframes alike.
        Runs().push_back(GetOwner());
        return false;
    }
    // Counted for every action, whether or not an event ever runs it.
    void PostLoad() override { ++PostLoads(); }
    // The loader creates the actions, so the test has no instances to ask; the record is shared by
    // all of them. It outlives a single test, which is why it is cleared before use.
    static std::vector<quarn::NamedObject*>& Runs() {
        static std::vector<quarn::NamedObject*> runs;
        return runs;
    }
    static int& PostLoads() {
        static int count = 0;
        return count;
    }
};

TEST_F(LoadTest, EventZeroFiresOnceInWalkOrderAfterTheLoad) {
    // Registration has to come before the load: the file holds only the name "Record", and an
    // unregistered name would give a plain Action that records nothing.
    quarn::ActionServer::Get()->RegisterAction("Record", []() -> quarn::Action* { return new RecordAction(); });
    RecordAction::Runs().clear();
    RecordAction::PostLoads() = 0;
    auto caller = [](const char* cls) {
        uiwrite::Executer executer;
        executer.cls = cls;
        executer.actions = {uiwrite::Action{"Record", "", {}}};
        // The list {0} in first place ties event 0 to action 0. A plain ActionExecuter gets no
        // lists, which makes it the case that must stay silent.
        if (std::string(cls) != "ActionExecuter") executer.events = {{0}};
        return executer;
    };
    uiwrite::Element element;
    element.name = "element";
    element.hasCaller = true;
    element.caller = caller("ActionExecuterEvent");
    element.keyframes.assign(2, uiwrite::Keyframe{});
    element.keyframes[0].name = "first";
    element.keyframes[1].name = "second";
    element.keyframes[1].frame = 5;
    for (auto& keyframe : element.keyframes) {
        keyframe.hasCaller = true;
        keyframe.caller = caller("ActionExecuterEvent");
    }
    uiwrite::Element plain;
    plain.name = "plain";
    plain.hasCaller = true;
    plain.caller = caller("ActionExecuter");  // no events: never fires
    uiwrite::Area area;
    area.name = "area";
    area.hasCaller = true;
    area.caller = caller("ActionExecuterEvent");
    area.elements = {element, plain};
    int32_t code = -1;
    quarn::Area& loaded = OnlyArea(Load(WithArea(area), &code));
    quarn::Element* e = loaded.m_Elements[0];
    // Event 0 runs once for each owner that has it, from the outside in: the area, its element,
    // then that element's keyframes by frame. "plain" is missing because its executer has no
    // events.
    EXPECT_EQ(RecordAction::Runs(), (std::vector<quarn::NamedObject*>{&loaded, e, e->m_Keyframes[0], e->m_Keyframes[1]}));
    // One for the area, one for the element, two for the keyframes and one for "plain" make 5. The
    // silent action is prepared after the load like the others.
    EXPECT_EQ(RecordAction::PostLoads(), 5);
}

// Two text elements differ only in their fit flag, and the kit's text widget counts how often it
// is fitted.
TEST_F(LoadTest, TheTextBoxPassFitsOnlyTextsThatAskForIt) {
    uiwrite::Element fit;
    fit.widgetClass = "Text";
    fit.widget.fit = true;
    uiwrite::Element keep = fit;
    keep.widget.fit = false;
    uiwrite::Element shape;
    uiwrite::Area area;
    area.elements = {fit, keep, shape};
    int32_t code = -1;
    quarn::Area& loaded = OnlyArea(Load(WithArea(area), &code));
    auto* fitted = static_cast<loadkit::FitText*>(loaded.m_Elements[0]->GetWidget());
    auto* kept = static_cast<loadkit::FitText*>(loaded.m_Elements[1]->GetWidget());
    EXPECT_EQ(fitted->m_iFits, 0);  // the engine's load does not run the pass
    // The pass is a visitor that someone has to create and send through the package. The caller
    // owns it, hence the delete below.
    quarn::Visitor* pass = quarn::Factory::Get()->GetVisitorFactory()->CreateTextBaseBoxCompatibilityVisitor(0);
    ASSERT_NE(pass, nullptr);
    // The walk starts at the package that owns the area, so the pass has to find the text widgets
    // by itself.
    loaded.GetOwner()->Accept(*pass);
    delete pass;
    EXPECT_EQ(fitted->m_iFits, 1);
    EXPECT_TRUE(fitted->m_bWholeElement);
    EXPECT_TRUE(fitted->m_bScale);
    EXPECT_EQ(kept->m_iFits, 0);
}

// --- Generic objects ------------------------------------------------------------------------

TEST_F(LoadTest, GenericObjectsOfLoadedPackagesAreServedEndToEnd) {
    quarn::GenericObjectServer& server = *quarn::GenericObjectServer::Get();
    // The empty server must answer with 0 and null before any package is loaded.
    EXPECT_EQ(server.GetCount(), 0u);
    EXPECT_EQ(server.GetAt(0), nullptr);
    EXPECT_EQ(server.FindGenericObject("a0"), nullptr);
    auto withObjects = [](const std::string& package, std::vector<std::string> names) {
        uiwrite::Package p;
        p.name = package;
        p.hasGenerics = true;
        for (const std::string& name : names) p.generics.push_back(uiwrite::GenericObject{name, {}});
        return p;
    };
    int32_t code = -1;
    quarn::Package* a = Load(withObjects("A", {"a0", "shared"}), &code, "a.qrb");
    quarn::Package* b = Load(withObjects("B", {"b0", "shared", "b2"}), &code, "b.qrb");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(server.GetCount(), 5u);
    EXPECT_EQ(server.GetAt(2), b->m_pGenericObjectTable->GetAt(0));
    EXPECT_EQ(server.GetAt(4), b->m_pGenericObjectTable->GetAt(2));
    EXPECT_EQ(server.GetAt(5), nullptr);
    // Both packages have an object named "shared"; the package loaded first wins.
    EXPECT_EQ(server.FindGenericObject("shared"), a->m_pGenericObjectTable->GetAt(1));
    // Removing A's two objects leaves 5 - 2 = 3, and the name "shared" now leads to B's object, so
    // the lookup cannot go on using an earlier answer.
    Engine().Unload(a);
    EXPECT_EQ(server.GetCount(), 3u);
    EXPECT_EQ(server.FindGenericObject("shared"), b->m_pGenericObjectTable->GetAt(1));

    // A failed load registers nothing.
    Bytes bytes = uiwrite::Write(withObjects("C", {"c0"}));
    // Only the very last byte is missing, so the generic objects have already been read when the
    // load fails. They must still not show up in the server.
    EXPECT_EQ(m_framework.Load("c.qrb", uiwrite::Cut(bytes, bytes.size() - 1), &code), nullptr);
    EXPECT_EQ(server.GetCount(), 3u);
}

// The link names package, area and element, and the property calls end in the slider widget of
// that element. The second object names an area that does not exist, which does not fail the load.
TEST_F(LoadTest, AGenericObjectReadsAndWritesTheObjectItsLinkEndsIn) {
    uiwrite::Package package;
    package.name = "main";
    uiwrite::Element knob;
    knob.widgetClass = "Slider";
    knob.name = "knob";
    uiwrite::Area area;
    area.name = "holder";
    area.elements = {knob};
    package.areas = {area};
    package.hasGenerics = true;
    package.generics = {uiwrite::GenericObject{"volume", {"Element", {NameId("main"), NameId("holder"), NameId("knob")}}},
                        uiwrite::GenericObject{"nowhere", {"Element", {NameId("main"), NameId("missing")}}}};
    int32_t code = -1;
    quarn::Package* p = Load(package, &code);
    ASSERT_NE(p, nullptr);
    quarn::GenericObject* volume = quarn::GenericObjectServer::Get()->FindGenericObject("volume");
    ASSERT_NE(volume, nullptr);
    auto* slider = static_cast<quarn::Slider*>(p->GetArea(0)->m_Elements[0]->GetWidget());
    const quarn::PropertyKey key(quarn::PropertyId::CURRENT_VALUE);
    quarn::RefPtr<quarn::AnonymousType> value(new quarn::SpecificType<float>(0.25f));
    volume->SetProperty(key, value.Get());
    EXPECT_EQ(slider->m_fCurrentValue, 0.25f);
    slider->m_fCurrentValue = 2.4f;
    quarn::RefPtr<quarn::AnonymousType> read = volume->GetProperty(key);
    ASSERT_TRUE(read.Get());
    // The slider holds 2.4, but reading through the property gives 2.0, while the 0.25 written
    // above was stored unchanged. Rounding happens only on the way out.
    EXPECT_EQ(*static_cast<const float*>(read->GetValuePtr()), 2.0f);  // read rounded
    // HasProperty answers 0 here although both setting and getting the same key have just worked,
    // so it must not be used to decide whether those calls will succeed.
    EXPECT_EQ(volume->HasProperty(key), 0);
    // A link that did not resolve reaches nothing.
    quarn::GenericObject* nowhere = quarn::GenericObjectServer::Get()->FindGenericObject("nowhere");
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(nowhere->SetProperty(key, value.Get()), 0);
    EXPECT_FALSE(nowhere->GetProperty(key).Get());
}

// --- Damage -----------------------------------------------------------------------------------

class DamageTest : public LoadTest {
protected:
    // The load fails with `expected` and leaves the engine's state as it was.
    void ExpectRefused(const Bytes& bytes, int32_t expected, const std::string& what) {
        // The state is taken before the load and compared with the state after it, so the check
        // works whether or not packages are already loaded.
        const uint32_t packages = Engine().GetPackageCount();
        const uint32_t tables = quarn::StringServer::Get()->GetTableCount();
        const int16_t width = quarn::DisplayStack::Get()->GetDisplayWidth();
        int32_t code = -1;
        EXPECT_EQ(m_framework.Load("damaged.qrb", bytes, &code), nullptr) << what;
        EXPECT_EQ(code, expected) << what;
        EXPECT_EQ(Engine().GetPackageCount(), packages) << what;
        EXPECT_EQ(quarn::StringServer::Get()->GetTableCount(), tables) << what;
        EXPECT_EQ(quarn::DisplayStack::Get()->GetDisplayWidth(), width) << what;
        // Walks the linked list of all memory pools. Those with no elements per block must be
        // inactive again, so a failing load has to switch off any such pool it switched on.
        for (quarn::MemoryPoolImpl* pool = quarn::MemoryPoolImpl::GetFirstPool(); pool; pool = pool->GetNext()) {
            if (pool->GetElementsPerBlock() == 0) {
                // A pool may have no name, and a null character pointer must not be streamed into
                // the message.
                EXPECT_FALSE(pool->IsActive()) << what << " " << (pool->GetName() ? pool->GetName() : "");
            }
        }
    }
};

TEST_F(DamageTest, EveryTruncationOfTheSampleIsRefused) {
    int32_t code = -1;
    ASSERT_NE(Load(uiwrite::Package{}, &code, "kept.qrb"), nullptr);  // something to leave alone
    const Bytes sample = uiwrite::Write(uiwrite::Sample());
    // The loop runs from the empty file to one byte short of the whole. It thus cuts inside every
    // field once, including places where tables and fonts have already been created and have to be
    // undone.
    for (size_t size = 0; size < sample.size(); ++size) {
        const Bytes cut = uiwrite::Cut(sample, size);
        // The tag, the marker and the version refuse a header cut short
        // with their own codes; everything later is damage.
        const int32_t expected = size < 5 ? 4 : size < 9 ? 6 : size < 13 ? 5 : 3;
        ExpectRefused(cut, expected, "cut at " + std::to_string(size));
        // Stops at the first length that fails, since thousands of later ones would most likely
        // repeat the same message.
        if (HasFailure()) break;
    }
}

TEST_F(DamageTest, ValuesTheFrameworkCannotHoldAreRefused) {
    // Every case starts from a fresh, valid area with one element and changes one thing, so the
    // refusal can have only that cause.
    auto area = [] {
        uiwrite::Area a;
        a.elements.push_back(uiwrite::Element{});
        return a;
    };
    std::vector<std::pair<std::string, uiwrite::Package>> cases;
    {
        uiwrite::Area a = area();
        // Replaces the class byte the writer would derive from the class name, which makes it
        // possible to write a byte that no listed class stands for.
        a.classByte = 255;
        cases.push_back({"class byte 255", WithArea(a)});
    }
    {
        uiwrite::Area a = area();
        a.classByte = 0;
        cases.push_back({"class byte 0", WithArea(a)});
    }
    {
        uiwrite::Area a = area();
        a.elements[0].classByte = 250;
        cases.push_back({"unmapped widget class", WithArea(a)});
    }
    {
        uiwrite::Area a = area();
        a.cls = "Image";  // mapped, but no area
        cases.push_back({"a class the area factory cannot make", WithArea(a)});
    }
    // The frame duration is 1000 divided by the rate in whole milliseconds. 0 has no quotient, and
    // 1001 would give a duration of 0, so the valid rates are 1 to 1000.
    for (uint32_t rate : {0u, 1001u}) {
        uiwrite::Area a = area();
        a.rate = rate;
        cases.push_back({"rate " + std::to_string(rate), WithArea(a)});
    }
    {
        uiwrite::Area a = area();
        // The widget's current state is copied from the first keyframe, so an element without any
        // has nothing to start from.
        a.elements[0].keyframes.clear();
        cases.push_back({"element without keyframes", WithArea(a)});
    }
    {
        uiwrite::Area a = area();
        a.hasCaller = true;
        a.caller.actions.assign(1, uiwrite::Action{});
        // The loaded lists hold one-byte indexes. Cut to a byte, 300 would quietly become 44, so
        // the value has to be checked before it is narrowed.
        a.caller.events = {{300}};
        cases.push_back({"action index 300", WithArea(a)});
    }
    {
        uiwrite::Area a = area();
        a.hasCaller = true;
        a.caller.actions.assign(1, uiwrite::Action{});
        // With a single action only index 0 is valid, so 1 is the first value outside the range.
        a.caller.events = {{1}};
        cases.push_back({"action index past the actions", WithArea(a)});
    }
    {
        uiwrite::Area a = area();
        a.hasCaller = true;
        // The lists are empty, so it is their number alone, one more than the executer has room
        // for, that must be refused.
        a.caller.events.assign(4, {});
        cases.push_back({"four events for a three-event executer", WithArea(a)});
    }
    {
        uiwrite::Package p;
        // "Area" is a known class name but not a font, so the name lookup succeeds and the refusal
        // has to come from the factory.
        p.fonts = {uiwrite::PackageFont{"Area", "x", "y", 0, 0}};
        cases.push_back({"a font class the font factory cannot make", p});
    }
    for (auto& [what, package] : cases) ExpectRefused(uiwrite::Write(package), 3, what);
}

TEST_F(DamageTest, OversizedCountsAndLengthsAreRefusedBeforeAnythingIsAllocated) {
    uiwrite::Package package;
    package.areas.push_back(uiwrite::Area{});
    package.areas[0].elements.push_back(uiwrite::Element{});
    const Bytes good = uiwrite::Write(package);
    // The class list starts at byte 15 with 4 bytes for each class. It is followed by 64 counts of
    // 4 bytes, 256 in all, and then the package body. The offsets below rest on this layout, so a
    // change to the format has to be made here too.
    const size_t header = 15 + 4 * package.classes.size();
    const size_t body = header + 256;
    // Each row overwrites one 32-bit count. A count has to be weighed against the bytes that are
    // left: even at one byte each, 0x10000000 items would need 256 MiB from a file this small.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"a class count larger than the file", header + 4 * 5, 0x00FFFFFFu},
        {"every class count at the maximum", header, 0xFFFFFFFFu},
        {"user-data items", body + 4, 0x10000000u},
        {"materials", body + 16, 0x7FFFFFFFu},
        {"textures", body + 20, 0xFFFFFFFFu},
        {"package fonts", body + 24, 0x01000000u},
        {"areas", body + 36, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes each time, so the patches do not add up from case to case.
        Bytes bytes = good;
        uiwrite::Patch32(bytes, c.offset, c.value);
        // This row needs all 64 counts raised, not just the first. Their total no longer fits 32
        // bits, so a check that adds them up in a 32-bit number would see a wrapped sum.
        if (std::string(c.what) == "every class count at the maximum")
            for (size_t i = 0; i < 64; ++i) uiwrite::Patch32(bytes, header + 4 * i, c.value);
        ExpectRefused(bytes, 3, c.what);
    }
    // A package-material name longer than the file.
    Bytes bytes = good;
    // The last four bytes are the length of the package-material name. The value is just 16 short
    // of 2^32, so adding it to a position wraps: 300 + 0xFFFFFFF0 gives 284, which looks like a
    // place inside the file. The length must be compared with the bytes remaining instead.
    uiwrite::Patch32(bytes, bytes.size() - 4, 0xFFFFFFF0u);
    ExpectRefused(bytes, 3, "string length");
}

TEST_F(DamageTest, AFailedLoadTakesItsStringTableOutOfTheServer) {
    uiwrite::Package package;
    package.hasStrings = true;
    package.strings = {uiwrite::String{1, u"one"}};
    package.hasGenerics = true;
    // The file ends with the 4-byte length of the package-material name, so cutting 6 bytes also
    // takes 2 from the generic-object table before it. The string table has been read in full by
    // then, and the table count in the server must still be what it was before the load.
    Bytes bytes = uiwrite::Write(package);
    // Cut inside the generic-object table, after the string table.
    ExpectRefused(uiwrite::Cut(bytes, bytes.size() - 6), 3, "cut in the generic objects");
}

}  // namespace
