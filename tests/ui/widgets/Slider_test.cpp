// Sliders and the scrollables they move: the value, range and knob
// placement, keys, clicks and drags, and the link between the two sides.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Lookups.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/Widget.h"

namespace {

using namespace uiwidgetskit;
using quarn::Slider;

// A scrollable that records the positions it is scrolled to.
class RecordingScrollable : public quarn::IScrollable {
public:
    void ScrollTo(int32_t position) override { m_Positions.push_back(position); }
    void UpdateSliderRange() override {}
    std::vector<int32_t> m_Positions;
};

class SliderTest : public ::testing::Test {
protected:
    SliderTest() {
        // Parts: 10 x 10 ends, a 200 x 10 track and a 20 x 10 knob.
        header.SetStaticBoundingBox(rect(0, 10, 0, 10));
        footer.SetStaticBoundingBox(rect(0, 10, 0, 10));
        knob.SetStaticBoundingBox(rect(0, 20, 0, 10));
        track.SetStaticBoundingBox(rect(0, 200, 0, 10));
        slider = addSlider(page, "volume", &header, &footer, &knob, &track);
        element = static_cast<quarn::Focusable*>(slider->GetOwnerElement());
    }
    // Pointer events of slot 0 at (x, y): 1 with the first button.
    static quarn::PointerEvent pointer(short x, short y, uint32_t button = 1) {
        quarn::PointerEvent event;
        event.m_uiButton = button;
        event.m_sX = x;
        event.m_sY = y;
        event.m_ucSlot = 0;
        return event;
    }
    static quarn::ButtonEvent key(uint32_t code) {
        quarn::ButtonEvent event;
        event.m_uiCode = code;
        event.m_ucSlot = 0;
        return event;
    }

    WidgetSetup setup;
    MainStack main;
    quarn::Page page;
    quarn::Button header, footer, knob, track;
    Slider* slider = nullptr;
    quarn::Focusable* element = nullptr;
};

TEST_F(SliderTest, ARangeBringsTheValueIntoItAndAnEmptyOneMakesTheSliderInactive) {
    EXPECT_EQ(slider->GetMaximum(), 10);
    const struct {
        int32_t minimum, maximum;
        float before, after;
        bool active;
    } cases[] = {
        {0, 10, 12.0f, 10.0f, true},
        {5, 10, 2.0f, 5.0f, true},
        {3, 3, 3.0f, 3.0f, false},
        {0, 10, 7.5f, 7.5f, true},
    };
    for (const auto& c : cases) {
        slider->SetRange(0, 100);
        slider->SetValue(c.before);
        slider->SetRange(c.minimum, c.maximum);
        EXPECT_EQ(slider->GetValue(), c.after) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(slider->IsActive(), c.active) << c.minimum << ".." << c.maximum;
    }
    // Inactive: nothing is hit and the knob is not drawn.
    slider->SetRange(3, 3);
    slider->Layout();
    EXPECT_EQ(slider->HitTest({100, 5}), Slider::kNoPart);
}

TEST_F(SliderTest, TheKnobSitsAtTheValueAlongTheTravel) {
    slider->m_iMargin = 5;
    // Header 0-10, track 10-210: travel 200 - 20 - 10 = 170.
    const struct {
        float value;
        bool snapping;
        int32_t order;
        int knobOffset;  // knob left - track left
    } cases[] = {
        {2.0f, false, 0, 5 + 34},
        {2.0f, false, 1, 5 + 136},
        {2.4f, true, 0, 5 + 34},   // placed as 2
        {2.5f, true, 0, 5 + 51},   // placed as 3
        {2.5f, false, 0, 5 + 42},  // 42.5 truncated
        {0.0f, false, 0, 5},
        {10.0f, false, 0, 5 + 170},
    };
    for (const auto& c : cases) {
        slider->m_bSnapping = c.snapping;
        slider->m_Order = static_cast<quarn::Order::Type>(c.order);
        slider->SetValue(c.value);
        slider->Layout();
        EXPECT_EQ(slider->GetPartRect(Slider::kKnob).m_sLeft - slider->GetPartRect(Slider::kTrack).m_sLeft,
                  c.knobOffset)
            << c.value << " snapping " << c.snapping << " order " << c.order;
    }
    // CURRENT_VALUE reads the rounded value, with or without snapping.
    for (bool snapping : {false, true}) {
        slider->m_bSnapping = snapping;
        for (float value : {2.4f, 2.5f}) {
            slider->SetValue(value);
            quarn::RefPtr<quarn::AnonymousType> read =
                slider->GetProperty(quarn::PropertyKey(quarn::PropertyId::CURRENT_VALUE));
            ASSERT_TRUE(read.Get());
            EXPECT_EQ(*static_cast<const float*>(read->GetValuePtr()), value < 2.5f ? 2.0f : 3.0f);
        }
    }
}

TEST_F(SliderTest, ScrollablesHearOnlyChangesOfTheIntegerValue) {
    RecordingScrollable first, second;
    slider->AttachScrollable(&first);
    slider->AttachScrollable(&second);
    slider->AttachScrollable(&first);  // already there
    EXPECT_EQ(slider->GetScrollableCount(), 2u);
    slider->SetValue(4.6f);
    slider->SetValue(5.2f);
    EXPECT_EQ(first.m_Positions, std::vector<int32_t>({5}));
    slider->SetValue(5.6f);
    EXPECT_EQ(first.m_Positions, std::vector<int32_t>({5, 6}));
    EXPECT_EQ(second.m_Positions, first.m_Positions);
    slider->DetachScrollable(&first);
    slider->DetachScrollable(&first);
    EXPECT_EQ(slider->GetScrollableCount(), 1u);
    EXPECT_EQ(slider->GetScrollable(0), &second);
    slider->DetachScrollable(&second);
}

TEST_F(SliderTest, KeysMoveTheValueOrTheFocus) {
    const struct {
        int32_t orientation;
        uint32_t code;
        float before, after;
        uint32_t direction;  // 4: no focus move
    } cases[] = {
        {1, kHome, 5.0f, 10.0f, 4},  // vertical ascending: the maximum is at the top
        {1, kUp, 5.0f, 6.0f, 4},
        {1, kDown, 5.0f, 4.0f, 4},
        {1, kUp, 10.0f, 10.0f, 0},  // at the maximum: navigate up
        {1, kLeft, 5.0f, 5.0f, 2},
        {0, kHome, 5.0f, 0.0f, 4},
        {0, kEnd, 5.0f, 10.0f, 4},
        {0, kLeft, 5.0f, 4.0f, 4},
        {0, kRight, 9.5f, 10.0f, 4},  // Increment stops at the maximum
        {0, kLeft, 0.0f, 0.0f, 2},    // at the minimum: navigate left
        {0, kUp, 5.0f, 5.0f, 0},
    };
    for (const auto& c : cases) {
        slider->m_Orientation = static_cast<quarn::Orientation::Type>(c.orientation);
        slider->SetValue(c.before);
        quarn::FocusRequest request;
        EXPECT_TRUE(slider->OnButtonDown(element, key(c.code), &request));
        EXPECT_EQ(slider->GetValue(), c.after) << c.orientation << " key " << c.code;
        EXPECT_EQ(request.m_uiDirection, c.direction) << c.orientation << " key " << c.code;
        EXPECT_EQ((request.m_ucFlags & quarn::FocusRequest::kNavigate) != 0, c.direction != 4);
    }
    quarn::FocusRequest request;
    EXPECT_FALSE(slider->OnButtonDown(element, key(99), &request));
}

TEST_F(SliderTest, AHeaderPressReportsOneChangeAndValidates) {
    int changes = 0;
    widgetstest::onEvent(element->m_Caller, 15, [&](quarn::EventParams* params) {
        ++changes;
        EXPECT_NE(params->m_pPointerEvent, nullptr);
    });
    quarn::UIRunCounts::Reset();
    slider->m_Order = static_cast<quarn::Order::Type>(1);  // horizontal descending: the header increases
    quarn::FocusRequest move;
    EXPECT_TRUE(slider->OnPointerMove(element, pointer(5, 5, 0), &move));
    EXPECT_EQ(slider->GetHoveredPart(0), Slider::kHeader);
    quarn::FocusRequest press;
    EXPECT_TRUE(slider->OnPointerDown(element, pointer(5, 5), &press));
    EXPECT_EQ(slider->GetValue(), 1.0f);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(quarn::UIRunCounts::Get().m_uiValidations, 1u);
    EXPECT_EQ(quarn::UIRunCounts::Get().m_uiSliderChanges, 1u);
    EXPECT_NE(press.m_ucFlags & quarn::FocusRequest::kRefreshPointers, 0);
    EXPECT_EQ(slider->GetActivePart(), Slider::kHeader);
    EXPECT_EQ(header.GetTime(), 1000u);  // the pressed segment
    quarn::FocusRequest release;
    EXPECT_TRUE(slider->OnPointerUp(element, pointer(5, 5), &release));
    EXPECT_NE(release.m_ucFlags & quarn::FocusRequest::kFocusMe, 0);
    EXPECT_EQ(slider->GetActivePart(), Slider::kNoPart);
    EXPECT_EQ(changes, 1);
}

TEST_F(SliderTest, AKnobDragLeavingTheKnobStillMovesTheValue) {
    // Track 10-210, knob 20 wide: the value runs over x 20..200.
    slider->Layout();
    quarn::FocusRequest request;
    slider->OnPointerMove(element, pointer(15, 5, 0), &request);
    EXPECT_EQ(slider->GetHoveredPart(0), Slider::kKnob);
    slider->OnPointerDown(element, pointer(15, 5), &request);
    EXPECT_EQ(slider->GetActivePart(), Slider::kKnob);
    slider->OnPointerMove(element, pointer(110, 40, 0), &request);  // far below the knob
    EXPECT_EQ(slider->GetValue(), 5.0f);
    EXPECT_EQ(slider->GetHoveredPart(0), Slider::kNoPart);
    // Another slot's pointer only updates its own hover.
    quarn::PointerEvent other = pointer(200, 5, 0);
    other.m_ucSlot = 1;
    slider->OnPointerMove(element, other, &request);
    EXPECT_EQ(slider->GetValue(), 5.0f);
    EXPECT_EQ(slider->GetHoveredPart(1), Slider::kTrack);
    slider->OnPointerMove(element, pointer(500, 5, 0), &request);
    EXPECT_EQ(slider->GetValue(), 10.0f);
}

TEST_F(SliderTest, ExtremeRangesTracksAndValuesStayDefined) {
    // The width of the range and the knob offset need 64 bits.
    slider->SetRange(INT_MIN, INT_MAX);
    EXPECT_TRUE(slider->IsActive());
    slider->SetValue(static_cast<float>(INT_MAX));
    EXPECT_EQ(slider->GetRoundedValue(), INT_MAX);
    slider->m_bSnapping = true;
    slider->Layout();
    EXPECT_EQ(slider->GetPartRect(Slider::kKnob).m_sLeft, 10 + 180);
    EXPECT_EQ(slider->ValueAtPoint({110, 5}), -0.5f);  // the middle of the travel

    // A track no wider than the knob: the bound on the pointer's side.
    slider->SetRange(0, 10);
    track.SetStaticBoundingBox(rect(0, 20, 0, 10));
    slider->Layout();
    for (short x : {10, 19, 20, 21, 30}) {
        const float value = slider->ValueAtPoint({x, 5});
        EXPECT_FALSE(std::isnan(value)) << x;
        EXPECT_EQ(value, x < 20 ? 0.0f : 10.0f) << x;
    }

    // A value without data is refused; the value stays.
    slider->SetValue(3.0f);
    slider->SetProperty(quarn::PropertyKey(quarn::PropertyId::CURRENT_VALUE), nullptr);
    EXPECT_EQ(slider->GetValue(), 3.0f);
    slider->SetValue(std::nanf(""));
    EXPECT_EQ(slider->GetValue(), 3.0f);
}

// --- the scrollable side ------------------------------------------------------------

class ScrollableLinkTest : public SliderTest {
protected:
    // A list box on an element of the page.
    quarn::ListBox* addList(quarn::Area& area, const char* name, quarn::Id sliderId) {
        auto* list = new quarn::ListBox();
        list->SetCurrentState(posState(0, 0));
        list->SetSliderId(sliderId);
        addFocusable(static_cast<quarn::Page&>(area), name, list);
        return list;
    }
};

TEST_F(ScrollableLinkTest, RelinkingResolvesIdsWithinTheArea) {
    quarn::ListBox* none = addList(page, "none", quarn::Id());
    quarn::ListBox* known = addList(page, "known", idOf("volume"));
    quarn::ListBox* unknown = addList(page, "unknown", idOf("nothing"));
    unknown->SetSlider(element);
    none->SetSlider(element);
    EXPECT_FALSE(quarn::ResolveScrollableSliders(page));  // the last one, "unknown", found nothing
    EXPECT_EQ(known->GetSlider(), element);
    EXPECT_EQ(unknown->GetSlider(), nullptr);  // an Id naming nothing clears the link
    EXPECT_EQ(none->GetSlider(), element);     // Id 0 is never resolved
    // Linking to the element already linked registers once.
    known->SetSlider(element);
    EXPECT_FALSE(quarn::ResolveScrollableSliders(page));  // the last, "unknown", found nothing
    EXPECT_EQ(slider->GetScrollableCount(), 2u);
    // SLIDER_OBJECT answers the slider widget and takes one.
    quarn::RefPtr<quarn::AnonymousType> read = known->GetProperty(quarn::PropertyKey(quarn::PropertyId::SLIDER_OBJECT));
    EXPECT_EQ(quarn::GetEngineObjectValue(read.Get()), slider);
    known->SetProperty(quarn::PropertyKey(quarn::PropertyId::SLIDER_OBJECT), nullptr);
    EXPECT_EQ(known->GetSlider(), nullptr);
    EXPECT_EQ(slider->GetScrollableCount(), 1u);
}

TEST_F(ScrollableLinkTest, NeitherSideOutlivesTheOtherLinked) {
    // A list box of another area goes first: the slider stays safe to move.
    {
        quarn::Page other;
        addList(other, "list", quarn::Id())->SetSlider(element);
        EXPECT_EQ(slider->GetScrollableCount(), 1u);
    }
    EXPECT_EQ(slider->GetScrollableCount(), 0u);
    slider->SetValue(7.0f);
    // The slider goes first: the list box forgets it.
    quarn::Page other;
    quarn::ListBox* list = addList(other, "list", quarn::Id());
    list->SetSlider(element);
    ASSERT_TRUE(page.RemoveElement(element));
    delete element;
    EXPECT_EQ(list->GetSlider(), nullptr);
}

}  // namespace

// Links name a widget's area by the Id it was loaded with: an area copied
// since keeps that Id as its source Id under a name of its own.
TEST_F(SliderTest, AWidgetsAreaIsFoundByItsSourceId) {
    header.SetSourceId(quarn::Id(39));
    footer.SetSourceId(quarn::Id(40));
    knob.SetSourceId(quarn::Id(41));
    track.SetSourceId(quarn::Id(42));
    track.m_Id = quarn::Id(99);
    const auto* owner = static_cast<const quarn::Element*>(slider->GetOwnerElement());
    EXPECT_EQ(quarn::FindWidgetArea(*owner, quarn::Id(42)), &track);
    EXPECT_EQ(quarn::FindWidgetArea(*owner, quarn::Id(41)), &knob);
    EXPECT_EQ(quarn::FindWidgetArea(*owner, quarn::Id(99)), nullptr) << "its own Id is not what links name";
}
