// The edit box with the engine key mapper's codes: typing, the password
// mask, cursor moves and navigation, cancel and the backup, the pointer,
// and the extract that keeps the cursor visible.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "TextKit.h"
#include "ui/core/Core.h"
#include "ui/text/detail/Text.h"
#include "ui/widgets/Widgets.h"

namespace {

using quarn::EditBox;
using quarn::EditTextExtract;
using quarn::WString;

// The edit-box codes of the engine's key mapper: 0 a character, 13 validate,
// 27 / 257 / 513 cancel, the arrows, Home, End, Backspace and Delete.
class EditKeys : public quarn::KeyMapper {
public:
    bool MatchesEditBoxAction(int32_t action, const quarn::ButtonEvent* event) override {
        // The action number is the index into this table, so the rows must keep the order of the
        // box's action numbers: action 2 accepts 27, 257 or 513, and action 9 accepts 8.
        static const std::initializer_list<uint32_t> kCodes[] = {{0},  {13}, {27, 257, 513}, {37}, {39}, {38},
                                                                 {40}, {36}, {35},           {8},  {46}};
        // The table has eleven rows, 0 to 10, and this check runs before it is indexed. A new row
        // needs the bound raised with it. A null event matches no action.
        if (!event || action < 0 || action > 10) return false;
        for (uint32_t code : kCodes[action])
            if (code == event->m_uiCode) return true;
        return false;
    }
};

// Records the events the element's executer receives.
class EventLog : public quarn::ActionExecuterEvent {
public:
    bool ExecuteEvent(uint32_t event, quarn::EventParams*) override {
        events.push_back(event);
        return false;
    }
    // Events are appended in the order they arrive, so tests can compare whole sequences. Nothing
    // empties the log by itself; a test clears it where earlier events would blur the comparison.
    std::vector<uint32_t> events;
};

// Areas that count their draws.
class CountingArea : public quarn::Area {
public:
    // Counts the call first and then runs the real draw, so the count covers calls to Draw,
    // whatever the base class returns.
    bool Draw() override {
        ++draws;
        return quarn::Area::Draw();
    }
    int draws = 0;
};
class CountingButton : public quarn::Button {
public:
    bool Draw() override {
        ++draws;
        return quarn::Button::Draw();
    }
    int draws = 0;
};

// Gives each test a focusable element with an edit box as its widget, the key mapper above and an
// event log. Keys go straight to the box through Key, and the tests then compare the text, the
// extract, the focus request and the log.
class EditBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        quarn::CompleteRegistration();
        quarn::KeyMapper::SetInstance(&keys);
        element = new quarn::Focusable;
        box = new EditBox;
        element->SetWidget(box);
        element->m_Caller.SetExecuter(&log);
    }
    // The executer is detached before the element goes, so nothing raised during the deletion can
    // reach the log. The box was handed to the element in SetUp and is not deleted separately. The
    // mapper is a member of the fixture, so the shared instance must be cleared or it would point
    // at a destroyed object.
    void TearDown() override {
        element->m_Caller.SetExecuter(nullptr);
        delete element;
        quarn::KeyMapper::SetInstance(nullptr);
    }
    // Sends one press to the box and returns whether the box consumed it. For a typed character
    // the code is 0 and the character travels in the sub code; for other keys the code alone
    // selects the action.
    bool Key(uint32_t code, char16_t character = 0) {
        quarn::ButtonEvent event;
        event.m_uiCode = code;
        event.m_usSubCode = character;
        event.m_ucSlot = 0;
        // The box writes its answer into this request. Starting from a fresh one keeps a
        // navigation asked for by an earlier key from being seen by Navigated.
        request = quarn::FocusRequest();
        return box->OnButtonDown(element, event, &request);
    }
    void Type(const std::u16string& text) {
        for (char16_t c : text) Key(0, c);
    }
    std::u16string Text() const { return std::u16string(box->GetText().begin(), box->GetText().end()); }
    // The display string is the whole text as it is to be shown, before the view cuts it: the text
    // itself, or one password character for each character of it.
    std::u16string Display() const {
        return std::u16string(box->GetDisplayString().begin(), box->GetDisplayString().end());
    }
    // Building the string also settles a view that SetText has left to be placed, with the cursor
    // at the end. That is why tests call this after SetText and drop the result: keys pressed next
    // then start from a known cursor.
    std::u16string Visible() {
        WString visible;
        box->GetExtract().BuildVisibleString(visible);
        return std::u16string(visible.begin(), visible.end());
    }
    // The direction means something only together with the flag, so both are tested; a direction
    // of 0 is a real one (the key 38 gives it).
    bool Navigated(uint32_t direction) const {
        return (request.m_ucFlags & quarn::FocusRequest::kNavigate) && request.m_uiDirection == direction;
    }

    // The mapper and the log are members because their addresses are handed out in SetUp and used
    // until TearDown; locals of SetUp would be gone before the first key.
    EditKeys keys;
    EventLog log;
    quarn::Focusable* element = nullptr;
    EditBox* box = nullptr;
    quarn::FocusRequest request;
};

TEST_F(EditBoxTest, TheLimitCutsTheTextAndRefusesTyping) {
    // The limit is set before the text, so SetText itself does the cutting: 40 characters go in
    // and 10 stay. The empty log at the end shows that neither the cut nor the refused character
    // reports a change.
    box->SetStringLimit(10);
    box->SetText(WString(40, u'x'));
    EXPECT_EQ(Text(), std::u16string(10, u'x'));
    EXPECT_TRUE(Key(0, u'y')) << "consumed, also when refused";
    EXPECT_EQ(Text(), std::u16string(10, u'x'));
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(Visible(), std::u16string(10, u'x')) << "the next build shows the end of the text";
}

TEST_F(EditBoxTest, APasswordCharacterMasksTheTextAndEditsFollowIt) {
    box->SetText(u"abc");
    box->SetPasswordCharacter(42);
    EXPECT_EQ(Display(), u"***");
    EXPECT_EQ(Visible(), u"***");
    // The cursor goes from 3 to 2, so the backspace that follows takes out "b" and leaves the
    // cursor at 1. The "Z" typed later therefore lands between "a" and "c". The log holds one 15
    // for the erase and nothing for the move.
    Key(37);
    Key(8);
    EXPECT_EQ(Text(), u"ac") << "backspace erases before the cursor";
    EXPECT_EQ(Display(), u"**");
    EXPECT_EQ(log.events, std::vector<uint32_t>{15});
    Type(u"Z");
    EXPECT_EQ(Text(), u"aZc");
    EXPECT_EQ(Display(), u"***");
}

TEST_F(EditBoxTest, APasswordStoredThroughThePropertyNeverEditsPastTheMask) {
    box->SetText(u"abcd");
    // The property takes a boxed value, so the character is wrapped in a SpecificType. The RefPtr
    // keeps a reference to it for the rest of the test.
    quarn::RefPtr<quarn::AnonymousType> star(new quarn::SpecificType<quarn::WChar>(u'*'));
    box->SetProperty(quarn::PropertyKey(quarn::PropertyId::PASSWORD_CHARACTER), star.Get());
    EXPECT_EQ(box->GetPasswordCharacter(), u'*');
    Visible();
    Type(u"e");
    EXPECT_EQ(Text(), u"abcde");
    EXPECT_EQ(box->m_Mask, WString(5, u'*')) << "the mask is remade at the text's length";
    // Backspace at the end turns "abcde" into "abcd", Home moves to 0, and Delete then takes "a",
    // which leaves "bcd". The mask has to shrink twice, once for each way of erasing, to end at
    // three characters.
    Key(8);
    Key(36);
    Key(46);
    EXPECT_EQ(Text(), u"bcd");
    EXPECT_EQ(box->m_Mask, WString(3, u'*'));
}

TEST_F(EditBoxTest, CursorKeysMoveOrNavigate) {
    box->SetText(u"abc");
    Visible();
    // One key and what must hold after it: the cursor, the events of this key alone, and the
    // direction asked for. The steps run on the same box, so each starts from the cursor the row
    // before it left.
    struct Step {
        uint32_t code;
        uint16_t cursor;
        std::vector<uint32_t> events;
        int32_t direction;  // -1 no navigation
    };
    // A plain move from 3 to 2 logs nothing, while a jump by Home or End logs 16. Left at 0 and
    // Right at 3 keep the cursor, log 16 and navigate. Home pressed at 0 does neither, though the
    // key is still consumed. Codes 38, 40 and 13 navigate from wherever the cursor is and log
    // nothing.
    const Step steps[] = {
        {37, 2, {}, -1},   {36, 0, {16}, -1}, {37, 0, {16}, 2}, {36, 0, {}, -1}, {35, 3, {16}, -1},
        {39, 3, {16}, 3},  {38, 3, {}, 0},    {40, 3, {}, 1},   {13, 3, {}, 1},
    };
    for (const Step& step : steps) {
        // Cleared for each step, so the expected events are those of one key and not a growing
        // list.
        log.events.clear();
        EXPECT_TRUE(Key(step.code));
        EXPECT_EQ(box->GetExtract().m_usCursor, step.cursor) << step.code;
        EXPECT_EQ(log.events, step.events) << step.code;
        if (step.direction < 0)
            EXPECT_FALSE(request.m_ucFlags & quarn::FocusRequest::kNavigate) << step.code;
        else
            EXPECT_TRUE(Navigated(static_cast<uint32_t>(step.direction))) << step.code;
    }
    // 112 stands in no row of the mapper's table, so the box must give the key back as not
    // consumed.
    EXPECT_FALSE(Key(112)) << "a key the edit box has no action for";
}

TEST_F(EditBoxTest, DeleteIsSilentAndBackspaceReportsTheChange) {
    box->SetText(u"abc");
    Visible();
    Key(36);
    // Home has just logged its own event, which would hide whether Delete is silent.
    log.events.clear();
    Key(46);
    EXPECT_EQ(Text(), u"bc");
    EXPECT_TRUE(log.events.empty());
    Key(8);
    EXPECT_EQ(Text(), u"bc") << "nothing before the cursor";
    // From 0 the cursor moves to 1, between "b" and "c", so the backspace has "b" to erase. The
    // single 15 covers everything since the clear: the delete, the backspace at 0 and this move
    // add nothing.
    Key(39);
    Key(8);
    EXPECT_EQ(Text(), u"c");
    EXPECT_EQ(log.events, std::vector<uint32_t>{15});
    // With one character left, End puts the cursor at 1, behind it, where Delete finds nothing to
    // take.
    Key(35);
    Key(46);
    EXPECT_EQ(Text(), u"c") << "nothing at the end";
}

TEST_F(EditBoxTest, CancelRestoresTheTextOfTheFocusGainAndNoActivationFollows) {
    for (uint32_t cancel : {27u, 257u, 513u}) {
        log.events.clear();
        // The text is set before the element is selected, because the gain of focus takes the
        // backup. Set afterwards, "before" would not be what the cancel brings back.
        box->SetText(u"before");
        element->SetSelected(0, true);
        Visible();
        Type(u"!!");
        EXPECT_EQ(Text(), u"before!!");
        Key(cancel);
        EXPECT_EQ(Text(), u"before") << cancel;
        // Giving up the focus ends the pass. It also lets the next cancel code begin with a new
        // focus gain, and so with a new backup. The two 15 in the log are the two characters
        // typed.
        element->SetSelected(0, false);
        EXPECT_EQ(log.events, (std::vector<uint32_t>{15, 15, 14})) << cancel << ": no 13 after the cancel";
    }
    // The same round without a cancel, for contrast: 13 now appears where the cancelled rounds had
    // 14, and the typed character stays.
    log.events.clear();
    element->SetSelected(0, true);
    Type(u"?");
    element->SetSelected(0, false);
    EXPECT_EQ(log.events, (std::vector<uint32_t>{15, 13})) << "losing the focus commits the edit";
    EXPECT_EQ(Text(), u"before?");
}

TEST_F(EditBoxTest, ThePointerPlacesTheCursorOverTheVisibleText) {
    // The font and the family are declared before the area, so they are destroyed after it and
    // outlive the text that holds their addresses.
    textkit::FixedFont font(10, 10);
    quarn::FontFamily family;
    family.m_pFont = &font;
    quarn::Area entry;
    auto* child = new quarn::Element;
    auto* text = new quarn::Text;
    text->m_pFontFamily = &family;
    auto* state = new quarn::TextState;
    state->m_Rect = quarn::Rect{0, 100, 0, 20};
    text->SetCurrentState(state);
    child->SetWidget(text);
    entry.AddElement(child);
    // The box finds the text to measure against through this link: the entry field, its child
    // element and that element's text widget. The state's rectangle, 0 to 100 across, gives the
    // place where the characters start.
    box->m_EntryFieldLink.SetEnds(nullptr, &entry);

    box->SetText(u"abc");
    Visible();
    // Starts the cursor at 0, which is the value the variable "before" assumes for the first
    // press.
    Key(36);
    log.events.clear();
    struct Press {
        int16_t x;
        uint16_t cursor;
    };
    // Characters 10 wide from 0: a press moves before the character whose
    // middle lies right of it.
    const Press presses[] = {{-50, 3}, {4, 0}, {15, 2}, {16, 2}, {26, 3}, {200, 3}, {-4, 0}};
    uint16_t before = 0;
    for (const Press& press : presses) {
        quarn::PointerEvent event;
        event.m_uiButton = 1;
        event.m_sX = press.x;
        event.m_ucSlot = 0;
        log.events.clear();
        EXPECT_TRUE(box->OnPointerDown(element, event, &request));
        EXPECT_EQ(box->GetExtract().m_usCursor, press.cursor) << press.x;
        // An event is due only when the cursor really changes. The press at 16 leaves it at 2 and
        // the one at 200 leaves it at 3, so those two log nothing.
        EXPECT_EQ(log.events.size(), press.cursor != before ? 1u : 0u) << press.x;
        EXPECT_TRUE(element->IsPressed(0));
        before = press.cursor;
    }
    quarn::PointerEvent move;
    EXPECT_FALSE(box->OnPointerDown(element, move, &request)) << "not the primary button";
    // The area is a local of this test, while the box lives until TearDown, so the link must be
    // emptied before the area is destroyed.
    box->m_EntryFieldLink.SetEnds(nullptr, nullptr);
}

TEST_F(EditBoxTest, ReleasingOverTheElementActivatesIt) {
    quarn::PointerEvent event;
    event.m_uiButton = 1;
    event.m_ucSlot = 0;
    // A press without a pointer enter before it. The release that follows ends the pressed state
    // and is consumed, but it activates nothing.
    box->OnPointerDown(element, event, &request);
    request = quarn::FocusRequest();
    EXPECT_TRUE(box->OnPointerUp(element, event, &request));
    EXPECT_FALSE(element->IsPressed(0));
    EXPECT_TRUE(log.events.empty()) << "the pointer is not over the element";

    EXPECT_TRUE(box->OnPointerEnter(element, event, &request));
    EXPECT_TRUE(element->IsMouseOver(0));
    // No new press comes before this release: having the pointer over the element is enough for
    // the activation and its 13.
    EXPECT_TRUE(box->OnPointerUp(element, event, &request));
    EXPECT_TRUE(request.m_ucFlags & quarn::FocusRequest::kFocusMe);
    EXPECT_EQ(log.events, std::vector<uint32_t>{13});
    EXPECT_TRUE(box->OnPointerLeave(element, event, &request));
    EXPECT_FALSE(element->IsMouseOver(0));
}

TEST_F(EditBoxTest, SynchronisedAreasFollowTheTickAndTheCursorShowsWhileFocused) {
    // Provides the display whose stacks are inspected below. A depth of 0 after Draw means the box
    // took back each colour, blending and text override it had pushed.
    textkit::DrawScope scope;
    auto* field = new CountingButton;
    auto* cursor = new CountingArea;
    const quarn::TypeInfo* sync = &quarn::SyncTimingStrategy::s_TypeInfo;
    box->m_EntryFieldLink.SetEnds(nullptr, field);
    box->m_EntryFieldLink.SetTimingStrategy(sync);
    box->m_CursorLink.SetEnds(nullptr, cursor);
    box->m_CursorLink.SetTimingStrategy(sync);
    // An empty pointer stands for a property without a strategy; the link must keep the one set
    // just before.
    quarn::RefPtr<quarn::AnonymousType> none;
    box->SetProperty(quarn::PropertyKey(quarn::PropertyId::CURSOR_OBJECT_TIMING), none.Get());
    EXPECT_EQ(box->m_CursorLink.GetTimingStrategy(), quarn::SyncTimingStrategy::Instance())
        << "a timing property given no strategy changes nothing";

    box->Tick(250, 40, false);
    EXPECT_EQ(field->GetTime(), 250u) << "the entry field shows the time it is given";
    EXPECT_EQ(box->m_EntryClock.m_uiTime, 250u);

    box->Draw();
    EXPECT_EQ(field->draws, 1);
    EXPECT_EQ(cursor->draws, 0) << "no cursor without the focus";
    EXPECT_EQ(scope.display.GetColorDepth(), 0);
    EXPECT_EQ(scope.display.GetBlendingDepth(), 0);
    EXPECT_EQ(scope.display.GetTextOverrideDepth(), 0);

    // Focus is what makes the cursor appear, so the same Draw that skipped it above now draws it
    // once.
    element->SetSelected(0, true);
    box->Tick(300, 50, false);
    EXPECT_FALSE(cursor->IsPlaying()) << "a synchronised cursor does not run on its own clock";
    box->Draw();
    EXPECT_EQ(cursor->draws, 1) << "the cursor is drawn while focused";
    EXPECT_EQ(scope.display.GetColorDepth(), 0);
    EXPECT_EQ(scope.display.GetBlendingDepth(), 0);

    // Both links are emptied before the areas are deleted. The pointers stay valid in the test, so
    // the count can still be read: the field was drawn by the first two Draw calls and stays at 2
    // after the third.
    box->m_EntryFieldLink.SetEnds(nullptr, nullptr);
    box->m_CursorLink.SetEnds(nullptr, nullptr);
    EXPECT_EQ(box->GetRect(), (quarn::Rect{0, 0, 0, 0})) << "no entry field, an empty rectangle";
    box->Draw();
    EXPECT_EQ(field->draws, 2) << "nothing is drawn without an entry field";
    delete field;
    delete cursor;
}

TEST_F(EditBoxTest, OnlyEventTriggeredLinksRestartTheFieldAndPlayTheCursor) {
    // The same strategy is given to both links in each case, so one flag says what the field, the
    // entry clock and the cursor are expected to do.
    const struct {
        const quarn::TypeInfo* strategy;
        bool plays;
    } cases[] = {
        {&quarn::EventTriggeredTimingStrategy::s_TypeInfo, true},
        {&quarn::TickTimingStrategy::s_TypeInfo, false},  // runs on its own clock, but no event starts it
        {&quarn::SyncTimingStrategy::s_TypeInfo, false},
        {&quarn::NoTimingStrategy::s_TypeInfo, false},
    };
    for (const auto& c : cases) {
        quarn::Button field;
        quarn::Area cursor;
        // Both areas are stopped first, so one that plays after UpdateFrame was started by it.
        field.SetPlaying(false, false);
        cursor.SetPlaying(false, false);
        box->m_EntryFieldLink.SetEnds(nullptr, &field);
        box->m_EntryFieldLink.SetTimingStrategy(c.strategy);
        box->m_CursorLink.SetEnds(nullptr, &cursor);
        box->m_CursorLink.SetTimingStrategy(c.strategy);
        element->SetSelected(0, true);  // the field moves to its focused segment
        box->UpdateFrame(element);
        EXPECT_EQ(field.IsPlaying(), c.plays) << c.strategy->GetName();
        // The clock belongs to the box and lives through all four cases, while the field and the
        // cursor are new in each. The first case sets it running, so the later ones also show that
        // it does not stay on.
        EXPECT_EQ(box->m_EntryClock.m_uiPlaying != 0, c.plays) << c.strategy->GetName();
        EXPECT_EQ(cursor.IsPlaying(), c.plays) << c.strategy->GetName();
        element->SetSelected(0, false);
        box->UpdateFrame(element);
        EXPECT_FALSE(cursor.IsPlaying()) << "no cursor runs without the focus";
        // The areas end with this pass of the loop, so the links must let go of them here.
        box->m_EntryFieldLink.SetEnds(nullptr, nullptr);
        box->m_CursorLink.SetEnds(nullptr, nullptr);
    }
}

// The field's extract measured directly: no text child is needed for keys.
class EditBoxViewTest : public EditBoxTest {
protected:
    // Sets the measuring values straight on the box's extract. Call it before typing, since the
    // keys place the view by these values. With width 44, tracking 0 and scale 1, four letters
    // take 40 and a fifth would need 50.
    void Field(int32_t width, int32_t alignment = 0, float tracking = 0.0f, float scale = 1.0f) {
        EditTextExtract& extract = box->GetExtract();
        extract.m_pFont = &font;
        extract.m_iVisibleWidth = width;
        extract.m_iAlignment = alignment;
        extract.m_fTracking = tracking;
        extract.m_fScale = scale;
    }
    // Letters 10 wide, "W" 30; a space 6.
    textkit::FixedFont font{10, 6};
};

TEST_F(EditBoxViewTest, AnEraseAfterHomeKeepsTheCursorInView) {
    Field(44);  // four letters fit
    Type(u"abcdefgh");
    EXPECT_EQ(Visible(), u"efgh");
    Key(36);  // Home
    Key(39);  // Right
    Key(8);   // Backspace
    EXPECT_EQ(Text(), u"bcdefgh");
    EXPECT_EQ(Visible(), u"bcde") << "the view stays at the start, where the cursor is";
    EXPECT_EQ(box->GetExtract().GetCursorInVisible(), 0);
    Type(u"x");
    EXPECT_EQ(Text(), u"xbcdefgh");
    EXPECT_EQ(Visible(), u"xbcd") << "the character typed is in sight";
    EXPECT_EQ(box->GetExtract().GetCursorInVisible(), 1);

    // At the end of the text the view is still pulled back to fill the field.
    Key(35);
    // After End the view is "efgh". Two erases leave "xbcdef", of which the old view would show
    // only "ef"; moving the start back to 2 fills the field again.
    Key(8);
    Key(8);
    EXPECT_EQ(Visible(), u"cdef");
}

// An erase inside a left-aligned view that shows the start of a longer text
// leaves the view where it is, though the field has room to spare: it is
// not pulled to the end of the text, which would put the cursor at the
// view's first place.
TEST_F(EditBoxViewTest, AnEraseInsideTheViewKeepsTheViewWhereItIs) {
    Field(44);  // four letters fit
    Type(u"abcdefgh");
    Key(36);  // Home
    Key(39);
    Key(39);  // cursor 2, view "abcd"
    // Takes out "b" and moves the cursor to 1. The start stays at 0 and the freed place is filled
    // from behind, by "e".
    Key(8);   // Backspace
    EXPECT_EQ(Text(), u"acdefgh");
    EXPECT_EQ(Visible(), u"acde");
    EXPECT_EQ(box->GetExtract().GetCursorInVisible(), 1);
}

TEST_F(EditBoxViewTest, AWideCharacterTypedInsideTheViewScrollsIt) {
    Field(44);
    Type(u"abcdefgh");
    Key(36);
    Key(39);
    Key(39);
    Key(39);  // cursor 3, view "abcd"
    // The new character is 30 wide. Ending the view at cursor 4, "cW" takes 10 + 30 = 40 of the
    // 44, and "bcW" would take 50, so the start moves to 2.
    Type(u"W");
    EXPECT_EQ(Text(), u"abcWdefgh");
    EXPECT_EQ(box->GetExtract().m_usCursor, 4);
    EXPECT_EQ(Visible(), u"cW") << "the view ends at the cursor after the wide character";
}

// Random edits in fields of every alignment, width, tracking and scale,
// against a model of the text and its cursor: after every step the text and
// cursor are the model's, the cursor lies inside the shown range, and the
// shown range fits the field (one character wider than the field aside).
TEST_F(EditBoxViewTest, RandomEditsKeepTheCursorInsideTheShownText) {
    // A fixed seed makes the runs of one build alike, so a sequence named in a failure can be
    // reached again.
    std::mt19937 random(20261217);
    const char16_t alphabet[] = u"abcW .i";
    // The repeats are weights: of eleven entries four type, three erase and four move, so the text
    // tends to grow and the view has to scroll.
    const uint32_t keys[] = {0, 0, 0, 0, 37, 39, 36, 35, 8, 8, 46};
    int failures = 0;
    for (int sequence = 0; sequence < 2000 && failures < 5; ++sequence) {
        const float trackings[] = {0.0f, 0.5f, 2.0f};
        const float scales[] = {1.0f, 0.5f, 1.5f};
        // The width runs from 0 to 89, so it includes fields too narrow for a single letter.
        Field(static_cast<int32_t>(random() % 90), static_cast<int32_t>(random() % 3), trackings[random() % 3],
              scales[random() % 3]);
        std::u16string model;
        for (uint32_t i = random() % 12; i > 0; --i) model += alphabet[random() % 7];
        box->SetText(WString(model.begin(), model.end()));
        Visible();  // drawn before the first key: the view goes to the end
        size_t cursor = model.size();
        std::string steps = "set " + std::to_string(model.size());
        for (int step = 0; step < 40; ++step) {
            const uint32_t code = keys[random() % 11];
            const char16_t character = alphabet[random() % 7];
            // The character is sent with the moves and erases too; the model ignores it there, so
            // the box must as well.
            Key(code, character);
            switch (code) {
                case 0: model.insert(cursor++, 1, character); break;
                // The comparison counts as 0 or 1, so the unsigned cursor stops at 0 instead of
                // wrapping round; the next case stops at the length in the same way.
                case 37: cursor -= cursor > 0; break;
                case 39: cursor += cursor < model.size(); break;
                case 36: cursor = 0; break;
                case 35: cursor = model.size(); break;
                case 8: if (cursor > 0) model.erase(--cursor, 1); break;
                case 46: if (cursor < model.size()) model.erase(cursor, 1); break;
            }
            steps += " " + std::to_string(code);
            const std::u16string visible = Visible();
            const EditTextExtract& e = box->GetExtract();
            // A view of one character or none passes unmeasured: a "W" of 30 in a field of 20
            // cannot fit, yet it must be shown to keep the cursor in view.
            const bool fits = e.m_usEnd - e.m_usStart < 2 ||
                              e.MeasureRun(e.m_usStart, static_cast<uint16_t>(e.m_usEnd - e.m_usStart)) <=
                                  e.m_iVisibleWidth;
            if (Text() != model || e.m_usCursor != cursor || e.m_usStart > e.m_usCursor ||
                e.m_usCursor > e.m_usEnd || e.m_usEnd > model.size() || !fits) {
                ADD_FAILURE() << "sequence " << sequence << " width " << e.m_iVisibleWidth << " alignment "
                              << e.m_iAlignment << " after " << steps << ": start " << e.m_usStart << " end "
                              << e.m_usEnd << " cursor " << e.m_usCursor << " (model " << cursor << ")";
                ++failures;
                // Leaves this sequence, as the box and the model no longer agree and later steps
                // would only repeat the failure. The next sequence sets a new text.
                break;
            }
        }
    }
}

// --- the extract ----------------------------------------------------------------------

class ExtractTest : public ::testing::Test {
protected:
    // Characters 10 wide, a visible width of 35: three fit.
    void Use(const std::u16string& text, int32_t alignment = 0) {
        string.assign(text.begin(), text.end());
        extract.SetString(&string);
        extract.m_pFont = &font;
        extract.m_iVisibleWidth = 35;
        extract.m_iAlignment = alignment;
    }
    // Call it after Use, so that the positions are those of the test whatever setting the string
    // has done to them.
    void Place(uint16_t start, uint16_t end, uint16_t cursor) {
        extract.m_usStart = start;
        extract.m_usEnd = end;
        extract.m_usCursor = cursor;
    }
    void Expect(uint16_t start, uint16_t end, uint16_t cursor, const char* what) {
        EXPECT_EQ(extract.m_usStart, start) << what;
        EXPECT_EQ(extract.m_usEnd, end) << what;
        EXPECT_EQ(extract.m_usCursor, cursor) << what;
    }
    textkit::FixedFont font{10, 10};
    WString string;
    EditTextExtract extract;
};

TEST_F(ExtractTest, Operations) {
    // The text is the one after the edit, while the start, end and cursor are those before it. For
    // an insert of "a" the string already holds it and the cursor goes from 0 to 1.
    struct Case {
        const char* what;
        const char16_t* text;
        uint16_t start, end, cursor;
        bool (*run)(EditTextExtract&);
        bool result;
        uint16_t newStart, newEnd, newCursor;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case.
    // Operations that return nothing answer true; the result column tells something only for the
    // four moves, which return false when they change nothing.
    auto resetToEnd = [](EditTextExtract& e) { e.ResetToEnd(); return true; };
    auto afterInsert = [](EditTextExtract& e) { e.AfterInsert(); return true; };
    auto afterDelete = [](EditTextExtract& e) { e.AfterDeleteAtCursor(); return true; };
    auto afterErase = [](EditTextExtract& e) { e.AfterEraseBeforeCursor(); return true; };
    auto right = [](EditTextExtract& e) { return e.MoveRight(); };
    auto left = [](EditTextExtract& e) { return e.MoveLeft(); };
    auto home = [](EditTextExtract& e) { return e.Home(); };
    auto end = [](EditTextExtract& e) { return e.End(); };
    // Two rows from the same view 3 to 6 with the cursor at 3 show a difference: moving left puts
    // the start at the cursor, 2, while an erase puts it at 1 and keeps one character before the
    // cursor in sight.
    const Case cases[] = {
        {"reset to end shows the last three", u"abcdef", 0, 0, 0, resetToEnd, true, 3, 6, 6},
        {"reset to end of nothing", u"", 2, 2, 2, resetToEnd, true, 0, 0, 0},
        {"insert of the first character", u"a", 0, 0, 0, afterInsert, true, 0, 1, 1},
        {"insert at the end scrolls", u"abcd", 0, 3, 3, afterInsert, true, 1, 4, 4},
        {"insert inside refits forward", u"abcde", 0, 3, 1, afterInsert, true, 0, 3, 2},
        {"delete of the last character", u"", 0, 1, 0, afterDelete, true, 0, 0, 0},
        {"delete near the end refits back", u"abcd", 1, 4, 2, afterDelete, true, 1, 4, 2},
        {"erase at 0 does nothing", u"abc", 0, 3, 0, afterErase, true, 0, 3, 0},
        {"erase before the start", u"abcdef", 3, 6, 3, afterErase, true, 1, 4, 2},
        {"erase, left: room pulls the end in", u"abcde", 2, 5, 5, afterErase, true, 2, 5, 4},
        {"right at the end", u"abc", 0, 3, 3, right, false, 0, 3, 3},
        {"right past the end of the view", u"abcdef", 0, 3, 3, right, true, 1, 4, 4},
        {"left at 0", u"abc", 0, 3, 0, left, false, 0, 3, 0},
        {"left before the start", u"abcdef", 3, 6, 3, left, true, 2, 5, 2},
        {"home", u"abcdef", 3, 6, 5, home, true, 0, 3, 0},
        {"home at 0", u"abcdef", 0, 3, 0, home, false, 0, 3, 0},
        {"end", u"abcdef", 0, 3, 1, end, true, 3, 6, 6},
        {"end of nothing", u"", 0, 0, 0, end, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Use(c.text);
        Place(c.start, c.end, c.cursor);
        EXPECT_EQ(c.run(extract), c.result) << c.what;
        Expect(c.newStart, c.newEnd, c.newCursor, c.what);
    }
}

TEST_F(ExtractTest, ATextThatFitsStartsAtZeroWhateverTheAlignment) {
    for (int32_t alignment : {0, 1, 2}) {
        Use(u"ab", alignment);
        extract.ResetToEnd();
        EXPECT_EQ(extract.m_usStart, 0) << alignment;
        // The string is not shortened here; the call only moves the cursor from 2 to 1. The two
        // moves then take it to 0 and back to 1, all within a text of 20 in a width of 35.
        extract.AfterEraseBeforeCursor();
        EXPECT_EQ(extract.m_usStart, 0) << alignment;
        extract.MoveLeft();
        extract.MoveRight();
        EXPECT_EQ(extract.m_usStart, 0) << alignment;
    }
}

TEST_F(ExtractTest, FittingForwardFromPastTheEndGivesTheLength) {
    Use(u"abc");
    // The argument is the start and the answer the end of what fits. A start beyond the text gives
    // the length 3; from 1, two characters take 20 of the 35 and reach the same end.
    EXPECT_EQ(extract.FitForward(5), 3);
    EXPECT_EQ(extract.FitForward(3), 3);
    EXPECT_EQ(extract.FitForward(1), 3);
}

TEST_F(ExtractTest, TheVisibleStringStaysInsideTheDisplayString) {
    Use(u"abc");
    Place(1, 9, 2);
    WString visible;
    extract.BuildVisibleString(visible);
    EXPECT_EQ(visible, u"bc") << "an end left past a shortened string";
    // Now the start lies past the end as well. The string still holds "bc" from the build before,
    // so the empty result also shows that old contents are dropped.
    Place(5, 9, 5);
    extract.BuildVisibleString(visible);
    EXPECT_TRUE(visible.empty());
}

}  // namespace
