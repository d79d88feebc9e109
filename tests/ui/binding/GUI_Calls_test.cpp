// The immediate engine UI calls: state values, areas and frames, ids, focus
// and user data.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/rendering/materials/MAT.h"
#include "tests/ui/binding/CallKit.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Calls.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/widgets/Widgets.h"
#include "ui/text/Texts.h"

namespace {

using callkit::Binding;
using quarn::ObjectId;

// Key of the fixture's package. The id test loads further copies under the next three keys and
// uses this key plus 9 as one that was not loaded.
constexpr uint32_t kCallsKey = 0x00200020;

// googletest makes a new fixture for each test, so each starts with its own binding and a freshly
// loaded sample, and changes to states or user data don't carry over.
class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        m_slot = m_binding.Load(callkit::Sample(), kCallsKey);
        ASSERT_GE(m_slot, 0);
        m_main = Binding::Area(m_slot, "main");
        ASSERT_NE(m_main, quarn::kNoObjectId);
    }
    // Looks in "main" alone. A name from another area gives kNoObjectId, which the user data test
    // uses on purpose with "inside".
    ObjectId In(const std::string& name) const { return Binding::ElementOf(m_main, name); }
    // The keyframe here is an index into m_Keyframes, while the calls under test take a frame
    // number: the image's index 1 is its keyframe at frame 10. The element has to exist, as the
    // lookup result is used directly.
    quarn::State* StateOf(const std::string& element, uint32_t keyframe) const {
        return Binding::ElementAt(In(element))->m_Keyframes[keyframe]->m_pState;
    }
    // The cast holds because "image" is an Image element; the states of other widgets must not be
    // read through it.
    quarn::ImageState* ImageStateOf(uint32_t keyframe) const {
        return static_cast<quarn::ImageState*>(StateOf("image", keyframe));
    }

    Binding m_binding;
    int32_t m_slot = -1;
    ObjectId m_main = quarn::kNoObjectId;
};

TEST_F(Calls, ColourKeepsTheAlphaAndReachesTheCornersAsked) {
    // Red 255, green 127 (0.5 x 255 towards zero), blue 0.
    ASSERT_TRUE(GUI_fn_bSetElementColor(0, In("image"), 1.0f, 0.5f, 0.0f, 4));
    // Corners are counted from 1, so corner 4 is index 3. From the top, the bytes are alpha, blue,
    // green, red: 0xAA stays, blue is 0x00, green 0x7F and red 0xFF.
    EXPECT_EQ(ImageStateOf(0)->m_aColors[3].m_uiColor, 0xAA007FFFu) << "corner 4 keeps its alpha";
    EXPECT_EQ(ImageStateOf(0)->m_aColors[0].m_uiColor, 0x11223344u) << "corner 1 untouched";
    EXPECT_EQ(ImageStateOf(1)->m_aColors[3].m_uiColor, 0xAA000000u) << "keyframe 10 untouched";

    // Keyframe -2 means each keyframe of the element and corner 0 each corner. Blue 1.0 fills the
    // third byte, so 0x11223344 becomes 0x11FF0000 with its own alpha.
    ASSERT_TRUE(GUI_fn_bSetElementColor(-2, In("image"), 0.0f, 0.0f, 1.0f, 0));
    for (uint32_t k : {0u, 1u}) {
        EXPECT_EQ(ImageStateOf(k)->m_aColors[0].m_uiColor, 0x11FF0000u) << "keyframe " << k;
        EXPECT_EQ(ImageStateOf(k)->m_aColors[3].m_uiColor, 0xAAFF0000u) << "keyframe " << k;
    }

    quarn::State* shape = StateOf("shape", 0);
    shape->m_UniformColor.m_uiColor = 0x40FFFFFFu;
    ASSERT_TRUE(GUI_fn_bSetElementColor(0, In("shape"), 1.0f, 0.0f, 0.0f, 0));
    EXPECT_EQ(shape->m_UniformColor.m_uiColor, 0x400000FFu) << "other widgets: the state's one colour";

    // A true result doesn't prove that something was set: keyframes -1 and below -2 return true
    // even for an id that does not resolve. The corner check comes before both.
    struct Case {
        int32_t keyframe;
        ObjectId id;
        uint32_t corner;
        bool expected;
        const char* why;
    } cases[] = {
        {0, In("image"), 5, false, "corner 5 is refused before the id is looked at"},
        {-1, quarn::kNoObjectId, 0, true, "keyframe -1 does nothing, unresolved"},
        {-3, quarn::kNoObjectId, 0, true, "below -2 likewise"},
        {0, quarn::kNoObjectId, 0, false, "id -1"},
        {0, In("shape"), 1, false, "corners are an image's"},
        {5, In("image"), 0, false, "no keyframe at frame 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUI_fn_bSetElementColor(c.keyframe, c.id, 1.0f, 1.0f, 1.0f, c.corner), c.expected) << c.why;
}

TEST_F(Calls, ColourComponentsOutOfRangeGiveZeroBytes) {
    // AI code may hand any float: each component out of the integer range
    // gives 0, one in range keeps its low byte (2.0 x 255 = 510, byte 0xFE).
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // In the last row red and green overflow the integer range and give 0, while blue 2.0 keeps
    // 0xFE, hence 0xAAFE0000. The rows can share one corner without a reset because a call
    // replaces the three colour bytes and leaves alpha 0xAA.
    struct Case {
        float red, green, blue;
        uint32_t expected;
    } cases[] = {
        {-inf, 1.0f, 1.0f, 0xAAFFFF00u},
        {1.0f, inf, 1.0f, 0xAAFF00FFu},
        {1.0f, 1.0f, nan, 0xAA00FFFFu},
        {3.0e9f, -3.0e9f, 2.0f, 0xAAFE0000u},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GUI_fn_bSetElementColor(0, In("image"), c.red, c.green, c.blue, 4));
        EXPECT_EQ(ImageStateOf(0)->m_aColors[3].m_uiColor, c.expected) << c.red << " " << c.green << " " << c.blue;
    }
}

TEST_F(Calls, StatesMoveAndResizeKeepingWhatTheyKeep) {
    // This call takes the keyframe first and the id second; the image calls below take them the
    // other way round. Ids are plain numbers as well, so check the order when adding a call. The
    // image starts as 10 to 50 by 20 to 40, so its 40 by 20 size gives right 140 and bottom 220.
    ASSERT_TRUE(GUI_fn_bSetKeyframePosition(-2, In("image"), 100, 200));
    for (uint32_t k : {0u, 1u}) {
        const quarn::Rect r = ImageStateOf(k)->m_Rect;
        EXPECT_EQ(r, (quarn::Rect{100, 140, 200, 220})) << "the size stays, keyframe " << k;
    }
    EXPECT_TRUE(GUI_fn_bSetKeyframePosition(-1, quarn::kNoObjectId, 1, 1));

    // The 10 is a frame number and selects index 1. Left 100 and top 200 stay, so a size of 16 by
    // 8 ends at 116 and 208, while the keyframe at frame 0 keeps its rectangle.
    ASSERT_TRUE(GUI_fn_bSetImageSize(In("image"), 10, 16, 8));
    EXPECT_EQ(ImageStateOf(1)->m_Rect, (quarn::Rect{100, 116, 200, 208}));
    EXPECT_EQ(ImageStateOf(0)->m_Rect, (quarn::Rect{100, 140, 200, 220}));
    ASSERT_TRUE(GUI_fn_bSetImagePosition(In("image"), 0, 5, 6));
    EXPECT_EQ(ImageStateOf(0)->m_Rect, (quarn::Rect{5, 45, 6, 26}));

    // The width goes to both keyframes through -2, the next three values to frame 0 and the
    // rotation to frame 10, so the checks below also catch a value written to the wrong keyframe.
    ASSERT_TRUE(GUI_fn_bSetImageRegionWidth(In("image"), -2, 0.5f));
    ASSERT_TRUE(GUI_fn_bSetImageRegionHeight(In("image"), 0, 0.25f));
    ASSERT_TRUE(GUI_fn_bSetImageRegionX(In("image"), 0, 0.125f));
    ASSERT_TRUE(GUI_fn_bSetImageRegionY(In("image"), 0, 0.0625f));
    ASSERT_TRUE(GUI_fn_bSetImageRotation(In("image"), 10, 45.0f));
    EXPECT_FLOAT_EQ(ImageStateOf(0)->GetUScale(), 0.5f);
    EXPECT_FLOAT_EQ(ImageStateOf(1)->GetUScale(), 0.5f);
    EXPECT_FLOAT_EQ(ImageStateOf(0)->GetVScale(), 0.25f);
    EXPECT_FLOAT_EQ(ImageStateOf(0)->GetUOffset(), 0.125f);
    EXPECT_FLOAT_EQ(ImageStateOf(0)->GetVOffset(), 0.0625f);
    EXPECT_FLOAT_EQ(ImageStateOf(1)->m_fRotation, 45.0f);
    EXPECT_FLOAT_EQ(ImageStateOf(0)->m_fRotation, 0.0f);

    EXPECT_FALSE(GUI_fn_bSetImageRotation(In("shape"), 0, 1.0f)) << "images only";
    EXPECT_FALSE(GUI_fn_bSetImageSize(In("image"), 3, 1, 1)) << "no keyframe at frame 3";
    EXPECT_FALSE(GUI_fn_bSetTextPosition(In("image"), 0, 1, 1)) << "texts only";
    ASSERT_TRUE(GUI_fn_bSetTextPosition(In("text"), 0, 30, 40));
    quarn::Vector2D<short> at;
    StateOf("text", 0)->GetPosition(at);
    EXPECT_EQ(at, (quarn::Vector2D<short>{30, 40}));
}

TEST_F(Calls, KeyframeMinusOneSetsTheBoundWidgetsPendingValues) {
    // The dynamic_cast is a check in itself: it gives null if the factory made the plain image
    // class, which has no pending values to set.
    auto* image = dynamic_cast<quarn::ImageZQV*>(Binding::ElementAt(In("image"))->GetWidget());
    ASSERT_NE(image, nullptr) << "the binding's factory makes bound images";
    const quarn::Rect before = ImageStateOf(0)->m_Rect;
    ASSERT_TRUE(GUI_fn_bSetImageRegionWidth(In("image"), -1, 0.5f));
    ASSERT_TRUE(GUI_fn_bSetImageRegionY(In("image"), -1, 0.25f));
    ASSERT_TRUE(GUI_fn_bSetImagePosition(In("image"), -1, 3, 4));
    ASSERT_TRUE(GUI_fn_bSetImageSize(In("image"), -1, 30, 40));
    ASSERT_TRUE(GUI_fn_bSetImageRotation(In("image"), -1, 90.0f));
    // The bits add up over the five calls to 0x1F9, so a later call must not clear what an earlier
    // one left pending. An extra bit would mark a value that was not set here.
    EXPECT_EQ(image->m_ulPendingOverrides, 0x1u | 0x8u | 0x30u | 0x40u | 0x180u);
    EXPECT_FLOAT_EQ(image->m_fUScale, 0.5f);
    EXPECT_FLOAT_EQ(image->m_fVOffset, 0.25f);
    EXPECT_EQ(image->m_lPositionX, 3);
    EXPECT_EQ(image->m_lHeight, 40);
    EXPECT_FLOAT_EQ(image->m_fRotation, 90.0f);
    EXPECT_EQ(ImageStateOf(0)->m_Rect, before) << "no keyframe state changes";

    auto* text = dynamic_cast<quarn::TextZQV*>(Binding::ElementAt(In("text"))->GetWidget());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(GUI_fn_bSetTextPosition(In("text"), -1, 7, 8));
    // The text keeps its pending position under a flag field of its own, apart from the image's
    // override bits.
    EXPECT_EQ(text->m_ulPendingPosition, 1u);
    EXPECT_EQ(text->m_lPositionX, 7);
    EXPECT_EQ(text->m_lPositionY, 8);
}

TEST_F(Calls, AreasShowPlayAndTakeFrames) {
    const ObjectId inner = Binding::Area(m_slot, "inner");
    quarn::Area* area = Binding::AreaOf(inner);
    // The second argument is the visibility and the third says whether the elements follow. Hiding
    // with both and then showing the area alone leaves its element inactive, so the two are
    // separate switches.
    ASSERT_TRUE(GUI_fn_bSetAreaVisible(inner, 0, 1));
    EXPECT_FALSE(area->IsVisible());
    EXPECT_FALSE(area->m_Elements[0]->IsActive());
    ASSERT_TRUE(GUI_fn_bSetAreaVisible(inner, 1, 0));
    EXPECT_TRUE(area->IsVisible());
    EXPECT_FALSE(area->m_Elements[0]->IsActive()) << "the elements were not asked";
    EXPECT_FALSE(GUI_fn_bSetAreaVisible(quarn::kNoObjectId, 1, 1));

    ASSERT_TRUE(SetCurrentFrame(inner, 0));
    EXPECT_FALSE(area->IsPlaying());
    // The 9 is neither of the expected answers, so reading 0 afterwards proves that the call wrote
    // its output.
    uint8_t playing = 9;
    EXPECT_EQ(GUI_fn_lIsAreaPlaying(0, inner, &playing), 1);
    EXPECT_EQ(playing, 0);

    // With 40 ms a frame, frame 3 gives time 120 and frame 4 gives 160. The frame differs between
    // the modes so that the second pass can't succeed on the time left by the first.
    area->SetFrameDuration(40);
    for (int32_t mode : {0, 1}) {
        EXPECT_EQ(GUI_fn_lSetAreaFrame(inner, 3 + mode, mode), 1) << "mode " << mode;
        EXPECT_EQ(area->GetTime(), static_cast<uint32_t>(40 * (3 + mode))) << "mode " << mode;
    }
    // The codes tell the failures apart: 3 for an area id that does not resolve, 21 for a mode the
    // call does not know.
    EXPECT_EQ(GUI_fn_lSetAreaFrame(quarn::kNoObjectId, 1, 0), 3);
    EXPECT_EQ(GUI_fn_lSetAreaFrame(inner, 1, 3), 21);
    EXPECT_EQ(GUI_fn_lIsAreaPlaying(4, inner, &playing), 21);

    auto* autonomous = Binding::WidgetAt<quarn::AutonomousAreaInstance>(In("auto"));
    // Stopped first, so the playing flag read below must come from setting the frame. Mode 2 takes
    // an element id and sets the instance's own time; the frame length is still that of "inner",
    // the 40 set above.
    autonomous->m_TimeState.m_uiPlaying = 0;
    EXPECT_EQ(GUI_fn_lSetAreaFrame(In("auto"), 5, 2), 1);
    EXPECT_EQ(autonomous->m_TimeState.m_uiTime, 200u) << "5 frames of the area's 40 ms";
    EXPECT_EQ(GUI_fn_lIsAreaPlaying(2, In("auto"), &playing), 1);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(GUI_fn_lSetAreaFrame(In("instance"), 5, 2), 0) << "an area instance is not autonomous";
    EXPECT_EQ(GUI_fn_lIsAreaPlaying(2, In("shape"), &playing), 0);

    EXPECT_EQ(GUI_fn_lCheckArea(inner), 1);
    EXPECT_EQ(GUI_fn_lCheckArea(quarn::kNoObjectId), 20);
}

TEST_F(Calls, ElementBoundsComeFromTheWidgetsQuad) {
    // Filled with 7 so that the third component, expected to be 0, is seen to be written.
    float vector[3] = {7.0f, 7.0f, 7.0f};
    ASSERT_TRUE(GUI_fn_bGetElementSize(In("shape"), vector));
    EXPECT_EQ(std::vector<float>(vector, vector + 3), (std::vector<float>{100.0f, 30.0f, 0.0f}));
    ASSERT_TRUE(GUI_fn_bSetKeyframePosition(0, In("shape"), 12, 34));
    // No update runs in this test to carry the keyframe's position over to the widget, so its
    // current state is moved by hand to the same place.
    Binding::ElementAt(In("shape"))->GetWidget()->GetCurrentState()->SetPosition({12, 34});
    ASSERT_TRUE(GUI_fn_bGetElementPosition(In("shape"), vector));
    EXPECT_EQ(std::vector<float>(vector, vector + 3), (std::vector<float>{12.0f, 34.0f, 0.0f}));
    float untouched[3] = {7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(GUI_fn_bGetElementPosition(quarn::kNoObjectId, untouched));
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST_F(Calls, IdsFromNamesKeysAndInstances) {
    // Slots 1 to 3 for three more copies: the fifth area of slot 3.
    for (uint32_t i = 1; i <= 3; ++i) ASSERT_EQ(m_binding.Load(callkit::Sample(), kCallsKey + i), m_slot + static_cast<int32_t>(i));
    // The ids expected below have slot 0 written into them for the fixture's own package, so a
    // different first slot must stop the test here.
    ASSERT_EQ(m_slot, 0);
    EXPECT_EQ(GUI_fn_lGetPackageSlot(kCallsKey + 3), 3);
    EXPECT_EQ(GUI_fn_lGetPackageSlot(kCallsKey + 9), -1);

    ObjectId id = 0;
    EXPECT_EQ(GUI_fn_lGetAreaId(3, &id, uiwrite::NameId("row")), 1);
    EXPECT_EQ(id, (4u << 11) + 3 + 0x200);
    ObjectId element = 0;
    EXPECT_EQ(GUI_fn_lGetElementId(id, &element, uiwrite::NameId("face")), 1);
    EXPECT_EQ(element, (0u << 23) + (4u << 11) + 3 + 0x400);
    EXPECT_EQ(GUI_fn_lGetElementId(Binding::Area(0, "main"), &element, uiwrite::NameId("shape")), 1);
    // "shape" is the eighth element of "main", so 7 stands in the bits from 23 up. Area index 0
    // and slot 0 add nothing.
    EXPECT_EQ(element, (7u << 23) + 0 + 0x400);

    // The calls run while the array is built, in the order written, and share `id` as their
    // output. Its value is of no use after this, so the checks further down fill it again.
    struct Case {
        int32_t result;
        int32_t expected;
        const char* why;
    } cases[] = {
        {GUI_fn_lGetAreaId(-1, &id, 0), 17, "slot -1"},
        {GUI_fn_lGetAreaId(9, &id, uiwrite::NameId("row")), 2, "no package in slot 9"},
        {GUI_fn_lGetAreaId(0, &id, uiwrite::NameId("nothing")), 3, "no such area"},
        {GUI_fn_lGetElementId(quarn::kNoObjectId, &id, 0), 17, "area id -1"},
        {GUI_fn_lGetElementId(9, &id, 0), 2, "no package in slot 9"},
        {GUI_fn_lGetElementId(m_main, &id, uiwrite::NameId("nothing")), 3, "no such element"},
        {GUI_fn_lGetInstanceAreaId(quarn::kNoObjectId, &id), 17, "id -1"},
        {GUI_fn_lGetInstanceAreaId((9u << 11), &id), 5, "unresolved"},
        {GUI_fn_lGetInstanceAreaId(In("shape"), &id), 14, "not an instance"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.why;

    // The result is the id of the area the instance links to, not of the instance: "inner" is area
    // 2, so 2 goes into the bits from 11 up. For "ok" it is "button", area 1.
    EXPECT_EQ(GUI_fn_lGetInstanceAreaId(In("instance"), &id), 1);
    EXPECT_EQ(id, (2u << 11) + 0x400) << "area \"inner\" of slot 0";
    EXPECT_EQ(GUI_fn_lGetInstanceAreaId(In("ok"), &id), 1) << "a subclass of the instance";
    EXPECT_EQ(id, (1u << 11) + 0x400);
}

TEST_F(Calls, FocusIsReadAndSetForTheCurrentInputSlot) {
    ASSERT_EQ(PushPage(m_main, 1, 0, 1, 1), 1);
    // PushPage only queues a request. The page reaches the display stack when the queue is
    // executed, and the focus calls below need it there.
    quarn::AIRequestQueue::ExecuteAll();
    uint32_t name = 0;
    EXPECT_EQ(GUI_fn_lSetFocusedElement(m_main, uiwrite::NameId("ok")), 1);
    EXPECT_EQ(GUI_fn_lGetFocusedElementId(m_main, &name), 1);
    EXPECT_EQ(name, uiwrite::NameId("ok"));
    name = 0;
    EXPECT_EQ(GUI_fn_lGetRememberedElementId(m_main, &name), 1);
    EXPECT_EQ(name, uiwrite::NameId("ok"));
    EXPECT_EQ(GUI_fn_lSetFocusedElement(m_main, uiwrite::NameId("shape")), 5) << "not focusable";
    EXPECT_EQ(GUI_fn_lSetFocusedElement(quarn::kNoObjectId, 0), 4);
    // "second" is a page but was not pushed, which gives 5. "inner" was written without the Page
    // class and gives 4, the same code as an id that does not resolve.
    EXPECT_EQ(GUI_fn_lGetFocusedElementId(Binding::Area(m_slot, "second"), &name), 5);
    EXPECT_EQ(GUI_fn_lGetRememberedElementId(Binding::Area(m_slot, "inner"), &name), 4) << "not a page";

    uint8_t found = 9;
    // The return value says that the query ran; whether the page is on the stack is in `found`.
    EXPECT_EQ(GUI_fn_bIsPageInDisplayStack(0, uiwrite::NameId("main"), &found), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(GUI_fn_bIsPageInDisplayStack(1, uiwrite::NameId("main"), &found), 1);
    EXPECT_EQ(found, 0);
    // Set again because the query before left 0, the very value expected next.
    found = 9;
    EXPECT_EQ(GUI_fn_bIsPageInDisplayStack(7, uiwrite::NameId("main"), &found), 1) << "outside 0-2";
    EXPECT_EQ(found, 0);
    // Clearing is queued like the push, so it needs its own execution to take the page off before
    // the fixture deletes the engine.
    ClearStack(-1);
    quarn::AIRequestQueue::ExecuteAll();
}

TEST_F(Calls, UserDataOfElementsAndAreasByKind) {
    const ObjectId inner = Binding::Area(m_slot, "inner");
    int32_t value = 5;
    float real = 5.0f;
    EXPECT_EQ(GUI_fn_lGetElementUserDataInt(In("shape"), "score", &value), 7);
    EXPECT_EQ(value, 5) << "untouched when missing";
    EXPECT_EQ(GUI_fn_lSetElementUserDataInt(In("shape"), "score", 42), 1);
    EXPECT_EQ(GUI_fn_lGetElementUserDataInt(In("shape"), "score", &value), 1);
    EXPECT_EQ(value, 42);
    // Code 7 covers both a missing item and one of the other kind, so a caller can't tell them
    // apart by the result.
    EXPECT_EQ(GUI_fn_lGetElementUserDataFloat(In("shape"), "score", &real), 7) << "an integer is not a float";
    EXPECT_EQ(GUI_fn_lSetElementUserDataFloat(In("shape"), "score", 1.5f), 1) << "the item changes kind";
    EXPECT_EQ(GUI_fn_lGetElementUserDataFloat(In("shape"), "score", &real), 1);
    EXPECT_FLOAT_EQ(real, 1.5f);
    EXPECT_EQ(GUI_fn_lRemoveElementUserData(In("shape"), "score"), 1);
    EXPECT_EQ(GUI_fn_lGetElementUserDataFloat(In("shape"), "score", &real), 7);
    EXPECT_EQ(GUI_fn_lRemoveElementUserData(In("shape"), "score"), 1) << "removing nothing";

    EXPECT_EQ(GUI_fn_lSetAreaUserDataInt(inner, "lives", 3), 1);
    EXPECT_EQ(GUI_fn_lGetAreaUserDataInt(inner, "lives", &value), 1);
    EXPECT_EQ(value, 3);
    // The lookup in "main" has already failed and passes kNoObjectId on, so 19 reports an element
    // that does not resolve, not a missing item as 7 would.
    EXPECT_EQ(GUI_fn_lGetElementUserDataInt(In("inside"), "lives", &value), 19) << "\"inside\" is not in main";

    // Elements that don't resolve give 19 and areas 20, whether the call sets, reads or removes.
    struct Case {
        int32_t result;
        int32_t expected;
    } missing[] = {
        {GUI_fn_lSetElementUserDataInt(quarn::kNoObjectId, "x", 1), 19},
        {GUI_fn_lGetElementUserDataFloat(quarn::kNoObjectId, "x", &real), 19},
        {GUI_fn_lRemoveElementUserData(quarn::kNoObjectId, "x"), 19},
        {GUI_fn_lSetAreaUserDataFloat(quarn::kNoObjectId, "x", 1.0f), 20},
        {GUI_fn_lGetAreaUserDataInt(quarn::kNoObjectId, "x", &value), 20},
        {GUI_fn_lRemoveAreaUserData(quarn::kNoObjectId, "x"), 20},
    };
    for (const Case& c : missing) EXPECT_EQ(c.result, c.expected);
}

TEST_F(Calls, TextIconsTakeTheLastLayersTextureForTheCharacterAfterABackslash) {
    // Two layers; the last one's first stage shows a texture (an override,
    // which the slot hands out as it is).
    MAT_st_Material* material = MAT_fn_pCreateMaterial(2);
    MAT_st_Layer* last = MAT_fn_pstGetLayer(material, 1);
    MAT_fn_vSetTextureStageCount(last, 1);
    // A made-up address that may be compared but not dereferenced. It has to be out of the icon
    // table and the material again before either is torn down.
    auto* texture = reinterpret_cast<MAT_cl_Texture*>(uintptr_t{0x1000});
    last->m_pstStages[0].m_stSlot.m_pstOverride = texture;
    MAT_st_Material* bare = MAT_fn_pCreateMaterial(1);  // a layer without a texture stage

    quarn::TextIcon* icons = quarn::EngineZQV::Get()->m_astTextIcons;
    // Refused in turn: `\n` in spite of a usable material, a character without a backslash, a
    // backslash with nothing after it, a material without a texture stage, and no material.
    GUI_fn_vSetTextIcon(u"\\n", material);
    GUI_fn_vSetTextIcon(u"a", material);
    GUI_fn_vSetTextIcon(u"\\", material);
    GUI_fn_vSetTextIcon(u"\\b", bare);
    GUI_fn_vSetTextIcon(u"\\b", nullptr);
    // Character 0 marks a free entry and entries are taken from the front, so looking at the first
    // one is enough.
    EXPECT_EQ(icons[0].m_uwCharacter, 0u) << "none of these registers anything";

    GUI_fn_vSetTextIcon(u"\\A", material);
    GUI_fn_vSetTextIcon(u"\\B", material);
    GUI_fn_vSetTextIcon(u"\\A", material);  // the same character keeps its entry
    EXPECT_EQ(icons[0].m_uwCharacter, u'A');
    EXPECT_EQ(icons[0].m_pTexture, texture);
    EXPECT_EQ(icons[1].m_uwCharacter, u'B');
    EXPECT_EQ(icons[2].m_uwCharacter, 0u);
    // "A" and "B" hold two entries, and the 30 characters from "C" fill the other 30 of 32. The
    // last is "C" + 29, code 96, so the run ends before the lower-case letters and doesn't reach
    // the refused `n`.
    for (char16_t c = u'C'; c < u'C' + 30; ++c) {
        const char16_t text[] = {u'\\', c, 0};
        GUI_fn_vSetTextIcon(text, material);
    }
    ASSERT_EQ(icons[31].m_uwCharacter, u'C' + 29);
    GUI_fn_vSetTextIcon(u"\\z", material);  // a 33rd character
    // When the table is full a new character is dropped and does not replace an entry, so `z` must
    // not be found anywhere in it.
    for (uint32_t i = 0; i < quarn::EngineZQV::kTextIcons; ++i) EXPECT_NE(icons[i].m_uwCharacter, u'z');

    // The table belongs to the engine, which outlives this body, so the made-up texture address is
    // wiped here. The override is cleared next for the same reason, before the material is
    // released.
    for (uint32_t i = 0; i < quarn::EngineZQV::kTextIcons; ++i) icons[i] = {};
    last->m_pstStages[0].m_stSlot.m_pstOverride = nullptr;
    MAT_fn_vReleaseMaterial(material);
    MAT_fn_vReleaseMaterial(bare);
}

}  // namespace
