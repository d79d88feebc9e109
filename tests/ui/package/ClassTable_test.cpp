// The class table: every class a package can name, with its base, and the
// property sets after the registration is complete.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestClasses.h"
#include "ui/core/Core.h"
#include "ui/package/detail/Engine.h"
#include "ui/package/detail/Labels.h"
#include "ui/widgets/Widgets.h"

namespace {

using quarn::PropertyId;
using quarn::PropertyKey;
using quarn::TypeInfo;

// Checks the registered type records and the property sets hung on them against fixed tables of
// expected names, counts and values. The fixture completes the registration before a test body
// runs, because the lookups by name, the base chains and the sets passed down from bases are read
// from that finished state. Some tests go through the static type record of a class, others build
// an object and ask it, and a few compare the two routes. The later tests set and validate
// property values and then read the plain fields behind them, so they tie the property ids to the
// storage they change.
class ClassTableTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so this call repeats within one process.
    // Repeats have to leave the tables alone: the exact counts of types and pools below would grow
    // if every call registered again.
    void SetUp() override { quarn::CompleteRegistration(); }
};

// The order here carries no meaning, since each name is looked up by itself. A class added to or
// taken from the list changes the 111 and the 150 in the first test too.
const char* const kClassNames[] = {
    "Acceptor", "EngineObject", "AreaLink", "Font", "ExternalFont", "GlyphFont", "PixmapFont", "FullLink", "Handler",
    "AreaHandler", "PageHandler", "TextScrollerPageHandler", "DrawHandler", "TextScrollerDrawHandler",
    "EventHandler", "TextScrollerEventHandler", "NamedObject", "FontFamily", "GenericObject", "Keyframe",
    "Material", "UserData", "Action", "ActionContinue", "ActionGotoFrameIndex", "ActionGotoKeyFrame",
    "ActionPopPage", "ActionPushPage", "ActionStop", "Area", "Button", "CheckBox", "Cursor", "Page",
    "DisplayConfiguration", "Package", "Element", "Focusable", "Checkable", "Radioable", "PageFocusable",
    "EngineObjectGroup", "State", "RotationState", "PosState", "ScaleState", "RectState", "ImageState",
    "RectShapeState", "TextBaseState", "RichTextState", "TextState", "StringResource", "StringTable", "TextCommand",
    "TextObjectCommand", "AreaInstanceTextCommand", "TextStringTextCommand", "TextPropertyCommand",
    "BoldTextCommand", "ColorTextCommand", "FontHeightTextCommand", "FontTextCommand", "InterpolationTextCommand",
    "ItalicTextCommand", "OffsetXTextCommand", "OffsetYTextCommand", "OpacityShadowTextCommand",
    "OpacityTextCommand", "ShadowColorTextCommand", "ShadowOffsetXTextCommand", "ShadowOffsetYTextCommand",
    "TrackingTextCommand", "UnderlineTextCommand", "Texture", "TimingStrategy", "EventTriggeredTimingStrategy",
    "NoTimingStrategy", "SyncTimingStrategy", "TickTimingStrategy", "Widget", "AreaInstance",
    "AutonomousAreaInstance", "ButtonInstance", "CheckBoxInstance", "RadioButtonInstance", "PageInstance",
    "EditBox", "IScrollable", "ListBox", "TextBase", "RichText", "Text", "Image", "Placeholder", "RectShape",
    "Slider", "Engine", "DisplayStack", "MatrixStack", "ActionExecuter", "ActionExecuterEvent",
    "ActionExecuterInputable", "ActionExecuterFocusable", "ActionExecuterEditbox", "ActionExecuterListbox",
    "ActionExecuterPageInstance", "ActionExecuterSlider", "ActionExecuterPage", "AnonymousType",
    "AnonymousTypeGroup",
};

TEST_F(ClassTableTest, EveryClassIsFoundByNameAndTheTemplatesAreNot) {
    // The loop runs over whatever the list holds, so a name dropped by mistake would only make it
    // shorter. The fixed count makes such a loss fail.
    EXPECT_EQ(sizeof kClassNames / sizeof kClassNames[0], 111u);
    for (const char* name : kClassNames) {
        // Index 0 is the answer for a name that is not found, so the assertion stops before a miss
        // is used as an index. Going back from the index to the name checks both directions of the
        // table.
        const uint8_t index = TypeInfo::FindTypeIndexByName(name);
        ASSERT_NE(index, 0) << name;
        EXPECT_STREQ(TypeInfo::GetTypeByIndex(index)->GetName(), name);
    }
    EXPECT_EQ(TypeInfo::FindTypeIndexByName("BaseObject"), 0);
    EXPECT_NE(TypeInfo::FindTypeIndexByName("SpecificType<void>"), 0);
    EXPECT_EQ(TypeInfo::FindTypeIndexByName("SpecificType<ClassType>"), 0);
    // A lookup by this name misses, although the walk below meets 13 types that carry it. Template
    // names are therefore no key to a type; the record's address is.
    EXPECT_EQ(TypeInfo::FindTypeIndexByName("Singleton<T>"), 0);
    // The 150 is the sum of the other figures: 111 named classes, 25 typed values, 13 services and
    // index 0 itself. The types of the test kit are counted on top.
    EXPECT_EQ(TypeInfo::GetTypeCount(), 150 + uikit::kTestTypeCount);

    // 25 typed values and 13 services, all under template names.
    int specific = 0, singletons = 0;
    // Starts at 1 because 0 stands for "not found". The cast narrows to the 8-bit index the table
    // uses, so the loop is right only while the count stays within 256; at 256 the index would
    // wrap to 0.
    for (uint32_t i = 1; i < TypeInfo::GetTypeCount(); ++i) {
        const char* name = TypeInfo::GetTypeByIndex(static_cast<uint8_t>(i))->GetName();
        // Compares just the 13 characters up to and including the angle bracket, so a typed value
        // counts whatever its argument is. Each comparison adds 0 or 1.
        specific += std::strncmp(name, "SpecificType<", 13) == 0;
        singletons += std::strcmp(name, "Singleton<T>") == 0;
    }
    EXPECT_EQ(specific, 25);
    EXPECT_EQ(singletons, 13);
}

TEST_F(ClassTableTest, EveryPooledClassHasItsPool) {
    // 72 object pools (their blocks come with packages: 71 of the framework's
    // classes and the engine binding's text, which lives with the texts) and
    // 26 recurrent pools of typed values.
    int objectPools = 0, recurrentPools = 0, others = 0;
    for (quarn::MemoryPoolImpl* pool = quarn::MemoryPoolImpl::GetFirstPool(); pool; pool = pool->GetNext()) {
        // Pools are told apart by their settings alone. An object pool keeps one block, has no
        // element count yet and no name; a recurrent pool keeps no block and takes 32 elements at
        // a time. A pool with any other mix lands in the third counter, which must stay 0, so new
        // settings cannot slip by uncounted.
        if (pool->GetKeepBlocks() == 1 && pool->GetElementsPerBlock() == 0 && !pool->GetName())
            ++objectPools;
        else if (pool->GetKeepBlocks() == 0 && pool->GetElementsPerBlock() == 32)
            ++recurrentPools;
        else
            ++others;
    }
    EXPECT_EQ(objectPools, 72);
    EXPECT_EQ(recurrentPools, 26);
    EXPECT_EQ(others, 0);
}

TEST_F(ClassTableTest, KindChainsFollowTheBases) {
    // Each row lists the bases from the nearest to the farthest and leaves out the type itself,
    // which is also of its own kind.
    const struct {
        const TypeInfo* type;
        std::vector<const TypeInfo*> kinds;
    } cases[] = {
        {&quarn::CheckBox::s_TypeInfo,
         {&quarn::Button::s_TypeInfo, &quarn::Area::s_TypeInfo, &quarn::UserData::s_TypeInfo,
          &quarn::NamedObject::s_TypeInfo, &quarn::EngineObject::s_TypeInfo, &quarn::Acceptor::s_TypeInfo}},
        {&quarn::RadioButtonInstance::s_TypeInfo,
         {&quarn::CheckBoxInstance::s_TypeInfo, &quarn::ButtonInstance::s_TypeInfo,
          &quarn::AutonomousAreaInstance::s_TypeInfo, &quarn::AreaInstance::s_TypeInfo, &quarn::Widget::s_TypeInfo,
          &quarn::EngineObject::s_TypeInfo, &quarn::Acceptor::s_TypeInfo}},
        {&quarn::Engine::s_TypeInfo, {&quarn::Singleton<quarn::Engine>::s_TypeInfo}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.type->IsKindOf(c.type)) << c.type->GetName();
        size_t kindCount = 1;
        for (const TypeInfo* kind : c.kinds) EXPECT_TRUE(c.type->IsKindOf(kind)) << c.type->GetName();
        // The count starts at 1 for the type itself. CheckBox comes to 1 + 6 = 7,
        // RadioButtonInstance to 1 + 7 = 8 and Engine to 1 + 1 = 2.
        kindCount += c.kinds.size();
        // Of no other type.
        size_t total = 0;
        // Asks about every type in the table, index 0 included. As the listed kinds have already
        // answered yes, an equal total proves that no unrelated type does.
        for (uint32_t i = 0; i < TypeInfo::GetTypeCount(); ++i)
            total += c.type->IsKindOf(TypeInfo::GetTypeByIndex(static_cast<uint8_t>(i)));
        EXPECT_EQ(total, kindCount) << c.type->GetName();
    }
    // The singleton bases share one name but have a record for each service, so a kind test that
    // compared names would wrongly say yes here.
    EXPECT_FALSE(quarn::Engine::s_TypeInfo.IsKindOf(&quarn::Singleton<quarn::DisplayStack>::s_TypeInfo));

    quarn::Engine* engine = new quarn::Engine();
    // A cast to the object's own class or to a base gives back the same object; a cast to an
    // unrelated service gives null, which callers have to expect.
    EXPECT_EQ(engine->CastTo(&quarn::Singleton<quarn::Engine>::s_TypeInfo), engine);
    EXPECT_EQ(engine->CastTo(&quarn::Engine::s_TypeInfo), engine);
    EXPECT_EQ(engine->CastTo(&quarn::DisplayStack::s_TypeInfo), nullptr);
    delete engine;
}

TEST_F(ClassTableTest, TextStateHoldsTwelvePropertiesAllWithFlags3) {
    quarn::PropertySet* set = quarn::TextState::s_TypeInfo.GetPropertySet();
    // With a count of 12 and all twelve ids below found, the set can hold nothing else. Flags 3
    // means bits 0 and 1 are both set, which is why each of the two flag counts is also 12.
    EXPECT_EQ(set->GetCount(), 12u);
    EXPECT_EQ(set->GetFlag0Count(), 12u);
    EXPECT_EQ(set->GetFlag1Count(), 12u);
    for (int32_t id : {PropertyId::UNIFORM_COLOR, PropertyId::ROTATION, PropertyId::ORIGIN, PropertyId::POSITION,
                       PropertyId::SIZE, PropertyId::TEXT_RELATIVE_OFFSET_Y, PropertyId::TEXT_ABSOLUTE_OFFSET_Y,
                       PropertyId::TEXT_LEADING, PropertyId::TEXT_TRACKING, PropertyId::FONT_SIZE,
                       PropertyId::SHADOW_COLOR, PropertyId::SHADOW_OFFSET}) {
        const quarn::Property* p = set->Find(PropertyKey(id));
        ASSERT_NE(p, nullptr) << quarn::GetPropertyKeyName(id);
        EXPECT_EQ(p->GetFlags(), 3u);
    }
}

TEST_F(ClassTableTest, SetsAfterInheritance) {
    // The counts include what comes down from the bases. Page has 6: the five ids an Area holds
    // and SINGLE_GLOBAL_SELECTION. A property added to a base therefore moves the counts of the
    // classes derived from it as well.
    const struct {
        const TypeInfo* type;
        uint32_t count;
    } cases[] = {
        {&quarn::NamedObject::s_TypeInfo, 1}, {&quarn::Material::s_TypeInfo, 3},   {&quarn::Keyframe::s_TypeInfo, 3},
        {&quarn::Area::s_TypeInfo, 5},        {&quarn::Page::s_TypeInfo, 6},       {&quarn::Element::s_TypeInfo, 1},
        {&quarn::Focusable::s_TypeInfo, 6},   {&quarn::Checkable::s_TypeInfo, 7},  {&quarn::Widget::s_TypeInfo, 1},
        {&quarn::AreaInstance::s_TypeInfo, 6}, {&quarn::TextBase::s_TypeInfo, 10}, {&quarn::Text::s_TypeInfo, 16},
        {&quarn::ListBox::s_TypeInfo, 17},    {&quarn::Image::s_TypeInfo, 6},      {&quarn::RectShape::s_TypeInfo, 4},
        {&quarn::EditBox::s_TypeInfo, 8},     {&quarn::Slider::s_TypeInfo, 16},    {&quarn::Texture::s_TypeInfo, 1},
        {&quarn::State::s_TypeInfo, 1},       {&quarn::ScaleState::s_TypeInfo, 5}, {&quarn::RectState::s_TypeInfo, 5},
        {&quarn::ImageState::s_TypeInfo, 15}, {&quarn::RectShapeState::s_TypeInfo, 13},
        {&quarn::TextBaseState::s_TypeInfo, 7}, {&quarn::GenericObject::s_TypeInfo, 1},
    };
    for (const auto& c : cases) {
        // This downcast is not checked at run time, so only classes derived from EngineObject
        // belong in the table. Engine, for example, is not of that kind and must not be listed.
        auto* record = static_cast<const quarn::EngineObject::ObjectTypeInfo*>(c.type);
        EXPECT_EQ(record->GetPropertySet()->GetCount(), c.count) << c.type->GetName();
    }
    // Classes without a set of their own answer their base's.
    auto setOf = [](const TypeInfo& t) { return static_cast<const quarn::EngineObject::ObjectTypeInfo&>(t).GetPropertySet(); };
    // These compare addresses, not contents: the derived class uses the very set of its base, so a
    // property added there shows up in both. Where there is nothing to take over, as with
    // PixmapFont, the one shared empty set is the answer.
    EXPECT_EQ(setOf(quarn::CheckBox::s_TypeInfo), setOf(quarn::Area::s_TypeInfo));
    EXPECT_EQ(setOf(quarn::RadioButtonInstance::s_TypeInfo), setOf(quarn::AreaInstance::s_TypeInfo));
    EXPECT_EQ(setOf(quarn::Package::s_TypeInfo), setOf(quarn::NamedObject::s_TypeInfo));
    EXPECT_EQ(setOf(quarn::RichTextState::s_TypeInfo), setOf(quarn::TextBaseState::s_TypeInfo));
    EXPECT_EQ(setOf(quarn::PixmapFont::s_TypeInfo), &quarn::GetEmptyPropertySet());
    // An object answers its own class's set, also where that set is a base's.
    quarn::CheckBox checkBox;
    quarn::RichTextState richText;
    quarn::ImageState image;
    quarn::Slider slider;
    for (const quarn::EngineObject* object :
         std::initializer_list<const quarn::EngineObject*>{&checkBox, &richText, &image, &slider})
        EXPECT_EQ(object->GetPropertySet(), setOf(*object->GetTypeInfo())) << object->GetTypeInfo()->GetName();
}

TEST_F(ClassTableTest, APageAnswersSingleGlobalSelectionACheckBoxDoesNot) {
    quarn::Page page;
    quarn::CheckBox checkBox;
    for (int32_t id : {PropertyId::ID, PropertyId::FRAME_RATE, PropertyId::STATIC_BOUNDING_BOX,
                       PropertyId::BOUNDING_BOX, PropertyId::BOUNDING_BOX_TYPE}) {
        EXPECT_EQ(page.HasProperty(PropertyKey(id)), 1) << id;
        EXPECT_EQ(checkBox.HasProperty(PropertyKey(id)), 1) << id;
    }
    EXPECT_EQ(page.HasProperty(PropertyKey(PropertyId::SINGLE_GLOBAL_SELECTION)), 1);
    // CheckBox uses Area's own set, so this would turn to 1 if Page's extra property were written
    // into that shared set instead of into one of Page's own.
    EXPECT_EQ(checkBox.HasProperty(PropertyKey(PropertyId::SINGLE_GLOBAL_SELECTION)), 0);
    EXPECT_EQ(page.SetBoolProperty(PropertyKey(PropertyId::SINGLE_GLOBAL_SELECTION), true), 1);
    EXPECT_TRUE(page.m_bSingleGlobalSelection);
}

TEST_F(ClassTableTest, ASliderPassesWhatItLacksToItsStateAndNotesTheOverride) {
    quarn::Slider slider;
    auto* state = new quarn::ScaleState();
    slider.SetCurrentState(state);
    // Sets up what the test relies on: INPUT_STATE is the slider's own, while SCALE is missing
    // from its set and can only be handled by the current state.
    EXPECT_NE(slider.GetPropertySet()->Find(PropertyKey(PropertyId::INPUT_STATE)), nullptr);
    EXPECT_EQ(slider.GetPropertySet()->Find(PropertyKey(PropertyId::SCALE)), nullptr);

    quarn::SpecificType<quarn::Vector2D<float>> scale(quarn::Vector2D<float>{2.0f, 3.0f});
    // The value lives on the stack but is reference counted. Holding one reference here keeps a
    // matching AddRef and Release inside the call from bringing the count to zero.
    scale.AddRef();
    EXPECT_NE(slider.SetProperty(PropertyKey(PropertyId::SCALE), &scale, 1), 0);
    EXPECT_EQ(state->m_Scale.x, 2.0f);
    EXPECT_EQ(state->m_Scale.y, 3.0f);
    // The whole mask is compared, so SCALE must be noted and no other property with it. That is
    // why ROTATION, which nobody set, answers 4 below while SCALE answers 1.
    EXPECT_EQ(slider.m_uiOverrideMask, quarn::GetPropertyMask(PropertyId::SCALE, -1));
    EXPECT_EQ(slider.GetPropertyOverride(PropertyKey(PropertyId::SCALE)), 1);
    EXPECT_EQ(slider.GetPropertyOverride(PropertyKey(PropertyId::ROTATION)), 4);

    // Its own ids stay its own.
    quarn::RefPtr<quarn::AnonymousType> value(new quarn::SpecificType<float>(0.25f));
    slider.SetProperty(PropertyKey(PropertyId::CURRENT_VALUE), value.Get());
    EXPECT_EQ(slider.m_fCurrentValue, 0.25f);
}

TEST_F(ClassTableTest, ReadOnlyDeclarationsHaveNoSetter) {
    const struct {
        const TypeInfo* type;
        int32_t id;
    } cases[] = {
        {&quarn::Focusable::s_TypeInfo, PropertyId::PRESSED},
        {&quarn::Focusable::s_TypeInfo, PropertyId::MOUSE_OVER},
        {&quarn::ListBox::s_TypeInfo, PropertyId::VISIBLE_ITEMS_COUNT},
        {&quarn::ListBox::s_TypeInfo, PropertyId::FIRST_VISIBLE_ITEM},
        {&quarn::Area::s_TypeInfo, PropertyId::BOUNDING_BOX},
        {&quarn::NamedObject::s_TypeInfo, PropertyId::ID},
        {&quarn::Texture::s_TypeInfo, PropertyId::SIZE},
    };
    for (const auto& c : cases) {
        auto* record = static_cast<const quarn::EngineObject::ObjectTypeInfo*>(c.type);
        const quarn::Property* p = record->GetPropertySet()->Find(PropertyKey(c.id));
        ASSERT_NE(p, nullptr) << c.type->GetName() << " " << c.id;
        // A property without a setter is still found and still readable; only the setter bit is
        // absent. Code that writes has to look at the capabilities, not merely at whether Find
        // succeeds.
        EXPECT_EQ(p->GetCapabilities() & quarn::kHasSetter, 0u) << c.type->GetName() << " " << c.id;
        EXPECT_NE(p->GetCapabilities() & quarn::kHasGetter, 0u);
    }
    quarn::Focusable focusable;
    // Writing a read-only property has no effect: the focusable is still not pressed afterwards.
    focusable.SetBoolProperty(PropertyKey(PropertyId::PRESSED), true);
    EXPECT_FALSE(focusable.IsPressed(quarn::kNoSlot));
}

TEST_F(ClassTableTest, ClassesWithTheSharedEmptySetHoldNothing) {
    quarn::AreaHandler handler;
    quarn::ExternalFont font;
    quarn::BoldTextCommand command;
    for (quarn::EngineObject* object : std::initializer_list<quarn::EngineObject*>{&handler, &font, &command}) {
        EXPECT_EQ(object->GetPropertySet(), &quarn::GetEmptyPropertySet());
        EXPECT_EQ(object->HasProperty(PropertyKey(PropertyId::ID)), 0);
        // An id the set does not hold yields an empty reference, so the result has to be tested
        // before it is used.
        EXPECT_EQ(object->GetProperty(PropertyKey(PropertyId::ID)).Get(), nullptr);
    }
}

TEST_F(ClassTableTest, TheFrameRateValidatorAdjustsAndReplaces) {
    quarn::Area area;
    const struct {
        int rate;  // 0: no value
        bool present;
        int fallback;
        // 0 accepts the value without a message, 2 keeps it but warns, and 1 refuses it.
        int result;
        // The value the object holds after the call, as the validator writes into the value passed
        // in. For 300 it stays 300 although the message names 333. That figure fits whole-number
        // division: 1000 / 300 gives 3 and 1000 / 3 gives 333, whereas 25 comes back exactly
        // through 40.
        int fixed;
        const char* message;
    } cases[] = {
        {25, true, 10, 0, 25, ""},
        {1000, true, 10, 0, 1000, ""},
        {300, true, 10, 2, 300, "The current value will be adjusted to '333' due to internal conversions!"},
        {0, true, 50, 1, 50, "The current value is outside the (0-1000] range!\nIt will be replaced with '50'."},
        {1001, true, 2000, 1, 10, "The current value is outside the (0-1000] range!\nIt will be replaced with '10'."},
        {0, false, 30, 1, 0, "The current value is outside the (0-1000] range!\nIt will be replaced with '30'."},
    };
    // A refused rate takes the fallback, so 0 becomes 50. For 1001 the fallback 2000 is itself out
    // of range and 10 is used instead. With no value at all the message still names the fallback
    // 30, but there is nothing to write to.
    for (const auto& c : cases) {
        quarn::RefPtr<quarn::AnonymousType> value;
        if (c.present) value = new quarn::SpecificType<int>(c.rate);
        quarn::RefPtr<quarn::AnonymousType> fallback(new quarn::SpecificType<int>(c.fallback));
        // A new sink for each case, so that text from an earlier row cannot count towards the
        // exact comparison below.
        quarn::String sink;
        EXPECT_EQ(area.ValidateProperty(PropertyKey(PropertyId::FRAME_RATE), value.Get(), fallback.Get(), &sink),
                  c.result)
            << c.rate;
        EXPECT_EQ(sink, c.message) << c.rate;
        if (c.present) {
            EXPECT_EQ(*quarn::GetIntValue(value.Get()), c.fixed) << c.rate;
        }
    }
}

TEST_F(ClassTableTest, TheBlendingModeValidatorRefusesModesFrom27) {
    quarn::RectShape shape;
    const struct {
        int mode;
        int result;
        int fixed;
    } cases[] = {{0, 0, 0}, {26, 0, 26}, {27, 1, 0}, {-1, 1, 0}};
    // 26 is the last mode accepted; 27 and -1 are both refused and overwritten with mode 0. No
    // fallback is passed, so the replacement is the validator's own choice.
    for (const auto& c : cases) {
        quarn::RefPtr<quarn::AnonymousType> value(
            new quarn::SpecificType<quarn::BlendingMode>(static_cast<quarn::BlendingMode>(c.mode)));
        quarn::String sink;
        EXPECT_EQ(shape.ValidateProperty(PropertyKey(PropertyId::BLENDING_MODE), value.Get(), nullptr, &sink),
                  c.result);
        EXPECT_EQ(sink, c.result ? "The current blending mode is invalid!" : "");
        EXPECT_EQ(static_cast<int>(quarn::TypeCast<quarn::BlendingMode>(value.Get())->m_Value), c.fixed);
    }
    quarn::String sink;
    // A missing value is refused like a bad one, so the validator has to cope with null for the
    // value and the fallback together.
    EXPECT_EQ(shape.ValidateProperty(PropertyKey(PropertyId::BLENDING_MODE), nullptr, nullptr, &sink), 1);
}

TEST_F(ClassTableTest, TheLabelTablesInOrder) {
    auto names = [](const quarn::TypeLabel* table, size_t count) {
        std::string text;
        // Joins the rows in table order, for example "ListBox=LIST;", so one comparison covers the
        // order, the class and its label. The table arrives as a pointer without its length, hence
        // the count in each call, which has to change along with the table.
        for (size_t i = 0; i < count; ++i) text += std::string(table[i].m_pType->GetName()) + "=" + table[i].m_Value + ";";
        return text;
    };
    EXPECT_EQ(names(quarn::WidgetTypeLabels, 14),
              "AreaInstance=AREAINST;AutonomousAreaInstance=AUTONOMOUSAREAINST;PageInstance=PAGEINST;"
              "ButtonInstance=BUTTONINST;CheckBoxInstance=CHECKBOXINST;RadioButtonInstance=RADIOBUTTONINST;"
              "Image=IMAGE;RectShape=RECTSHAPE;Text=TEXT;EditBox=EDITBOX;ListBox=LIST;Placeholder=PLACEHOLDER;"
              "Slider=SLIDER;RichText=RICHTEXT;");
    EXPECT_EQ(names(quarn::FontTypeLabels, 2), "PixmapFont=Pixmap;ExternalFont=External;");
    EXPECT_EQ(names(quarn::TimingStrategyTypeLabels, 4),
              "NoTimingStrategy=No time change;TickTimingStrategy=Independent time;"
              "SyncTimingStrategy=Synchronized with page;EventTriggeredTimingStrategy=Event triggered;");
    EXPECT_EQ(names(quarn::HandlerTypeLabels, 8),
              "Handler=HANDLER;DrawHandler=DRAW_HANDLER;AreaHandler=AREA_HANDLER;PageHandler=PAGE_HANDLER;"
              "EventHandler=EVENT_HANDLER;TextScrollerDrawHandler=TEXTSCROLLER_DRAW_HANDLER;"
              "TextScrollerEventHandler=TEXTSCROLLER_EVENT_HANDLER;TextScrollerPageHandler=TEXTSCROLLER_PAGE_HANDLER;");
    EXPECT_EQ(names(quarn::TextCommandTypeLabels, 17),
              "FontTextCommand=Font;ColorTextCommand=Color;OpacityShadowTextCommand=OpacityShadow;"
              "OpacityTextCommand=Opacity;BoldTextCommand=Bold;ItalicTextCommand=Italic;"
              "UnderlineTextCommand=Underline;TextStringTextCommand=TextString;FontHeightTextCommand=FontHeight;"
              "ShadowColorTextCommand=ShadowColor;ShadowOffsetXTextCommand=ShadowOffsetX;"
              "ShadowOffsetYTextCommand=ShadowOffsetY;OffsetXTextCommand=OffsetX;OffsetYTextCommand=OffsetY;"
              "TrackingTextCommand=Tracking;AreaInstanceTextCommand=AreaInstance;"
              "InterpolationTextCommand=Interpolation;");
}

TEST_F(ClassTableTest, FlagPropertiesAreTheBitsTheLoaderWrites) {
    quarn::Text text;
    text.SetBoolProperty(PropertyKey(PropertyId::TEXT_CLIP), true);
    text.SetBoolProperty(PropertyKey(PropertyId::TEXT_FIT_BBOX), true);
    // A new text counts as overflowing until its first draw.
    EXPECT_EQ(text.m_ucFlags, quarn::TextBase::kClip | quarn::TextBase::kFitBox | quarn::TextBase::kOverflow);
    quarn::RefPtr<quarn::AnonymousType> vertical(
        new quarn::SpecificType<quarn::text::AlignmentY>(static_cast<quarn::text::AlignmentY>(3)));
    text.SetProperty(PropertyKey(PropertyId::ALIGNMENT_VERTICAL), vertical.Get());
    // The vertical alignment starts at bit 3, so 3 is stored as 24 and the three bits below it
    // stay 0.
    EXPECT_EQ(text.m_uiAlignment, 3u << 3);
    // Fills the low three bits with 101, making the field 29. Read as a signed 3-bit number, 5 is
    // 5 - 8 = -3, and the vertical bits above must not leak into the result.
    text.m_uiAlignment |= 5;
    quarn::RefPtr<quarn::AnonymousType> horizontal = text.GetProperty(PropertyKey(PropertyId::ALIGNMENT_HORIZONTAL));
    EXPECT_EQ(static_cast<int>(quarn::TypeCast<quarn::text::AlignmentX>(horizontal.Get())->m_Value), -3)
        << "a signed 3-bit field";

    quarn::Focusable focusable;
    EXPECT_TRUE(focusable.GetBoolProperty(PropertyKey(PropertyId::ENABLED)));
    focusable.SetBoolProperty(PropertyKey(PropertyId::ENABLED), false);
    EXPECT_FALSE(focusable.IsEnabled());
    // Disabling must leave the neighbouring bit in the same flag byte alone.
    EXPECT_NE(focusable.m_ucFlags & quarn::Element::kActive, 0);  // enabled is not the active bit
}

TEST_F(ClassTableTest, NewTextStatesTakeTheDefaultLeading) {
    quarn::TextState state;
    EXPECT_EQ(state.m_iLeading, 10);
    EXPECT_EQ(state.m_fFontSize, 10.0f);
}

}  // namespace
