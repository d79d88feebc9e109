// The timelines of areas and elements: time and frames, keyframe evaluation
// and keyframe actions, drawing with the handler walks, and the bounds.
#include <algorithm>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn {

namespace {

using BusyScope = Area::BusyScope;

// A keyframe stores a frame index, and its start time is worked out at each use, so a new frame
// duration moves every keyframe at once. Frame 12 at 33 ms per frame starts at 396 ms.
uint32_t StartTime(const Keyframe* keyframe, uint16_t frameDuration) {
    return static_cast<uint32_t>(keyframe->GetFrameIndex()) * frameDuration;
}

template <class T>
T* FindById(const std::vector<T*, Allocator<T*>>& list, Id id) {
    // The first object with the id wins; null means that none has it.
    for (T* object : list)
        if (object->GetId() == id) return object;
    return nullptr;
}

}  // namespace

// --- Element -------------------------------------------------------------------------

Element::~Element() {
    // The element owns its widget, its draw handler list and its keyframes, so nothing it still
    // holds may be deleted elsewhere.
    delete m_pWidget;
    delete m_pDrawHandlers;
    for (Keyframe* keyframe : m_Keyframes) delete keyframe;
}

// The element's destructor deletes the widget set here. The widget it replaces is not deleted, so
// a caller that swaps widgets keeps charge of the old one. The cached property set must change
// together with the widget it came from.
void Element::SetWidget(Widget* widget) {
    m_pWidget = widget;
    m_pWidgetOfSet = widget;
    m_pWidgetSet = widget ? widget->GetPropertySet() : nullptr;
    m_StateWrite = {};
    if (widget) widget->m_pOwner = this;
}

bool Element::InsertKeyframe(Keyframe* keyframe) {
    if (!keyframe) return false;
    // The limit is tested before the list is touched: after false, for null or a full list, the
    // keyframe is not stored and still belongs to the caller.
    if (m_Keyframes.size() >= kMaxKeyframes) {
        DBG_fn_vError("quarn: element %08x refuses keyframe %u: an element holds at most %u keyframes\n",
                      static_cast<uint32_t>(GetId()), static_cast<uint32_t>(m_Keyframes.size()) + 1, kMaxKeyframes);
        return false;
    }
    const int32_t index = keyframe->GetFrameIndex();
    // Stops at the first later frame, which keeps the list sorted and puts a newcomer behind those
    // already on its frame: 10 into 0, 10, 20 lands at position 2. FindKeyframeIndexAt depends on
    // this order.
    auto at = m_Keyframes.begin();
    while (at != m_Keyframes.end() && (*at)->GetFrameIndex() <= index) ++at;
    m_Keyframes.insert(at, keyframe);
    keyframe->m_pOwner = this;
    return true;
}

// Takes the keyframe out without deleting it, so the caller owns the result. Null means it was not
// in this element, and its owner is then left alone.
Keyframe* Element::RemoveKeyframe(Keyframe* keyframe) {
    auto it = std::find(m_Keyframes.begin(), m_Keyframes.end(), keyframe);
    if (it == m_Keyframes.end()) return nullptr;
    m_Keyframes.erase(it);
    keyframe->m_pOwner = nullptr;
    return keyframe;
}

Keyframe* Element::FindKeyframe(int32_t frameIndex) const {
    for (Keyframe* keyframe : m_Keyframes)
        if (keyframe->GetFrameIndex() == frameIndex) return keyframe;
    return nullptr;
}

Keyframe* Element::FindKeyframeById(Id id) const { return FindById(m_Keyframes, id); }

Keyframe* Element::FindKeyframeByName(const char* name) const { return FindKeyframeById(HashName(name)); }

void Element::ReserveKeyframes(int32_t count) {
    // A negative count would turn into a huge size_t, so it is ignored along with zero.
    if (count > 0) m_Keyframes.reserve(static_cast<size_t>(count));
}

int32_t Element::GetCurrentKeyframe() const {
    // The low 12 bits hold the index as a signed number from -2048 to 2047: a stored 0xFFF reads
    // as 4095 - 4096 = -1, which stands for no keyframe reached yet.
    const int32_t index = static_cast<int32_t>(m_uiKeyframeWord & 0xFFFu);
    return index >= 0x800 ? index - 0x1000 : index;
}

void Element::SetCurrentKeyframe(int32_t index) {
    // The blending mode shares this word, so the bits above the low 12 are kept.
    m_uiKeyframeWord = (m_uiKeyframeWord & ~0xFFFu) | (static_cast<uint32_t>(index) & 0xFFFu);
}

int32_t Element::GetBlendingMode() const {
    // Bits 12 to 14 form a signed number from -4 to 3: raw 7 reads as -1, raw 3 stays 3.
    const int32_t mode = static_cast<int32_t>((m_uiKeyframeWord >> 12) & 7u);
    return mode >= 4 ? mode - 8 : mode;
}

void Element::SetBlendingMode(int32_t mode) {
    // Clears just these three bits so that the keyframe index survives. A mode outside -4..3
    // wraps: 5 reads back as -3.
    m_uiKeyframeWord = (m_uiKeyframeWord & ~0x7000u) | ((static_cast<uint32_t>(mode) & 7u) << 12);
}

// Gives the last keyframe that starts at or before the time, or -1 if there is none. With starts
// at 0, 330 and 660 ms, both 330 and 400 give 1. Where keyframes share a frame, the last of them
// wins.
int32_t Element::FindKeyframeIndexAt(uint32_t time, uint16_t frameDuration) const {
    int32_t found = -1;
    for (size_t i = 0; i < m_Keyframes.size(); ++i) {
        if (StartTime(m_Keyframes[i], frameDuration) > time) break;
        found = static_cast<int32_t>(i);
    }
    return found;
}

void Element::EvaluateKeyframes(uint32_t time, uint32_t stepMs, uint16_t frameDuration, bool fire) {
    // A repeated time changes nothing and fires nothing, which makes the ticks of a paused area
    // cheap. A keyframe edited in the meantime takes effect at the next different time.
    if (time == m_uiLastTime) return;
    m_uiLastTime = time;
    const int32_t index = FindKeyframeIndexAt(time, frameDuration);
    // Stored even when it is -1, since Draw skips the element on that value.
    SetCurrentKeyframe(index);
    if (index < 0) return;  // before the first keyframe nothing moves
    const Keyframe* current = m_Keyframes[static_cast<size_t>(index)];
    KeyframeBlend blend;
    blend.m_pFrom = current->m_pState;
    if (static_cast<size_t>(index) + 1 < m_Keyframes.size()) {
        // The curve of a segment is the keyframe's at its end.
        const Keyframe* next = m_Keyframes[static_cast<size_t>(index) + 1];
        const uint32_t start = StartTime(current, frameDuration);
        const uint32_t end = StartTime(next, frameDuration);
        // The next keyframe starts after the time and the current one does not, so the divisor
        // cannot be zero, even where keyframes share a frame. Starts of 330 and 660 at time 495
        // give 165 / 330 = 0.5.
        blend.m_fT = static_cast<float>(static_cast<double>(time - start) / static_cast<double>(end - start));
        blend.m_iInterpolationType = next->GetInterpolationType();
        blend.m_pTo = next->m_pState;
    } else {
        blend.m_pTo = blend.m_pFrom;  // the last state holds for ever
    }
    // The state is blended before the actions run, so an action finds the widget as it is at this
    // time.
    if (m_pWidget) m_pWidget->ApplyKeyframe(blend);
    if (fire) FireKeyframeActions(time, stepMs, frameDuration);
}

void Element::FireKeyframeActions(uint32_t time, uint32_t stepMs, uint16_t frameDuration) {
    const int32_t saved = GetCurrentKeyframe();
    int32_t first = -1;
    int32_t last = -1;
    for (size_t k = 0; k < m_Keyframes.size(); ++k) {
        const uint32_t start = StartTime(m_Keyframes[k], frameDuration);
        // A tick takes the keyframes that start within its step: going from 96 to 112 ms with a
        // step of 16 picks a start of 100. A seek passes step 0 and takes the first keyframe whose
        // own frame contains the time: with 100 ms frames, 150 picks 100, as 100 <= 150 < 200.
        if (stepMs != 0) {
            // Both ends of the window count.
            if (time - stepMs <= start && start <= time) {
                if (first < 0) first = static_cast<int32_t>(k);
                last = static_cast<int32_t>(k);
            }
        } else if (start <= time && time < start + frameDuration) {
            first = last = static_cast<int32_t>(k);
            break;
        }
    }
    if (first < 0) return;
    // The size is tested again on each pass because an action may remove keyframes.
    for (int32_t k = first; k <= last && static_cast<size_t>(k) < m_Keyframes.size(); ++k) {
        Keyframe* keyframe = m_Keyframes[static_cast<size_t>(k)];
        EventParams params;
        // Actions receive the keyframe's own start, not the time reached: 100 rather than 112 in a
        // tick that ends at 112.
        params.m_iKeyframeTime = static_cast<int32_t>(StartTime(keyframe, frameDuration));
        keyframe->m_Caller.ExecuteAll(&params);
        if (GetCurrentKeyframe() != saved) break;  // an action moved the timeline
    }
}

void Element::SetTime(uint32_t time, uint16_t frameDuration, bool update, bool propagate) {
    if (!IsActive()) return;
    // Step 0 selects the seek rule of FireKeyframeActions. The state is blended whatever update
    // says; update decides only whether actions fire.
    EvaluateKeyframes(time, 0, frameDuration, update);
    if (m_pWidget) m_pWidget->SetTime(time, update, propagate);
}

void Element::Tick(uint32_t time, uint32_t stepMs, uint16_t frameDuration, bool changed) {
    // An inactive element keeps its last time and keyframe index, and its widget is not ticked
    // either.
    if (!IsActive()) return;
    // Keyframes come first so that the widget ticks with the state of this time. Actions fire only
    // on ticks that enter another frame.
    EvaluateKeyframes(time, stepMs, frameDuration, changed);
    if (m_pWidget) m_pWidget->Tick(time, stepMs, changed);
}

void Element::Draw() {
    // Before the first keyframe there is no state to show, so the events and handlers are skipped
    // as well.
    if (!IsActive() || GetCurrentKeyframe() == -1) return;
    DisplayStack* display = DisplayStack::Get();
    if (display) display->SetBlendingMode(static_cast<MaskMode>(GetBlendingMode()));
    m_Caller.ExecuteEvent(1, nullptr);
    DispatchLastToFirst<DrawHandler>(m_pDrawHandlers, [this](DrawHandler& h) { return h.OnBeforeDraw(this); });
    // The top byte of the display colour is its alpha. At zero the widget is skipped, but the
    // event and handlers after it still run. Without a display stack the widget is drawn untested.
    if (m_pWidget && (!display || (display->GetColor().m_uiColor >> 24) != 0)) m_pWidget->Draw();
    m_Caller.ExecuteEvent(2, nullptr);
    DispatchLastToFirst<DrawHandler>(m_pDrawHandlers, [this](DrawHandler& h) { return h.OnAfterDraw(this); });
}

void Element::AddDrawHandler(DrawHandler* handler) { AppendHandler(m_pDrawHandlers, handler); }

RefPtr<DrawHandler> Element::PopDrawHandler() { return PopLastHandler(m_pDrawHandlers, true); }

void Element::ClearDrawHandlers() {
    delete m_pDrawHandlers;
    // Set to null because the destructor deletes this pointer too.
    m_pDrawHandlers = nullptr;
}

// --- Area ----------------------------------------------------------------------------

Area::Area() { SetTime(0, false, false); }

Area::~Area() {
    for (Element* element : m_Elements) delete element;
    // Emptied before the handlers are deleted, so that the list holds no dead elements by then.
    m_Elements.clear();
    ClearHandlers();
}

void Area::SetPlaying(bool playing, bool propagate) {
    // An unchanged state returns before the loop, so repeating a call does not reach widgets added
    // since.
    if (playing == m_bPlaying) return;
    m_bPlaying = playing;
    for (Element* element : m_Elements)
        if (Widget* widget = element->GetWidget()) widget->SetPlaying(playing, propagate);
}

void Area::Tick(uint32_t stepMs) {
    bool changed = false;
    // A paused area keeps its time but still ticks its elements: their keyframes see a repeated
    // time and return, while the widgets still receive the step.
    if (m_bPlaying) {
        m_uiTime += stepMs;
        // With 100 ms frames, going from 90 to 106 ms turns frame 0 into 1 and sets changed; going
        // on to 122 does not.
        const int32_t frame = static_cast<int32_t>(m_uiTime / m_usFrameDuration);
        changed = frame != m_iFrame;
        m_iFrame = frame;
    }
    BusyScope busy(*this, kTicking);
    // By index: an action may add to the list while it runs.
    for (size_t i = 0; i < m_Elements.size(); ++i) m_Elements[i]->Tick(m_uiTime, stepMs, m_usFrameDuration, changed);
}

void Area::SetTime(uint32_t time, bool update, bool propagate) {
    m_uiTime = time;
    // Actions may fire only if the seek lands in another frame. Without update m_iFrame stays
    // behind: from frame 0, a seek to 250 ms at 100 ms per frame leaves it at 0, and a later
    // UpdateFrame(true) moves it to 2 and returns true.
    if (update) {
        const int32_t frame = static_cast<int32_t>(time / m_usFrameDuration);
        if (frame == m_iFrame) update = false;
        m_iFrame = frame;
    }
    BusyScope busy(*this, kTiming);
    for (size_t i = 0; i < m_Elements.size(); ++i) m_Elements[i]->SetTime(time, m_usFrameDuration, update, propagate);
}

bool Area::UpdateFrame(bool flag) {
    if (!flag) return false;
    const int32_t frame = static_cast<int32_t>(m_uiTime / m_usFrameDuration);
    const bool changed = frame != m_iFrame;
    m_iFrame = frame;
    return changed;
}

void Area::SetFrameDuration(uint16_t ms) {
    // Zero is refused because the frame number is found by dividing by this value.
    if (ms == 0) {
        DBG_fn_vError("quarn: area %08x keeps its %u ms frames: a frame cannot last 0 ms\n",
                      static_cast<uint32_t>(GetId()), m_usFrameDuration);
        return;
    }
    m_usFrameDuration = ms;
}

void Area::SetFrameRate(int32_t fps) {
    // A rate above 1000 would round down to 0 ms per frame.
    if (fps <= 0 || fps > 1000) {
        DBG_fn_vError("quarn: area %08x keeps its %u ms frames: the frame rate %d lies outside 1..1000\n",
                      static_cast<uint32_t>(GetId()), m_usFrameDuration, fps);
        return;
    }
    // The division drops the rest, so 60 fps becomes 16 ms.
    m_usFrameDuration = static_cast<uint16_t>(1000 / fps);
}

void Area::AddElement(Element* element) { InsertElement(element, static_cast<int32_t>(m_Elements.size())); }

void Area::InsertElement(Element* element, int32_t index) {
    if (!element) return;
    // A negative index inserts at the front, and one past the end appends.
    const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), m_Elements.size());
    m_Elements.insert(m_Elements.begin() + static_cast<std::ptrdiff_t>(at), element);
    // An element whose owner carries the id m_SourceId keeps that owner; any other now belongs to
    // this area.
    if (!element->m_pOwner || element->m_pOwner->GetId() != m_SourceId) element->m_pOwner = this;
}

bool Area::RemoveElement(Element* element) {
    auto it = std::find(m_Elements.begin(), m_Elements.end(), element);
    if (it == m_Elements.end()) return false;
    m_Elements.erase(it);
    // The mirror of InsertElement: an owner with the id m_SourceId stays. The element is not
    // deleted, so the caller takes charge of it.
    if (element->m_pOwner && element->m_pOwner->GetId() != m_SourceId) element->m_pOwner = nullptr;
    return true;
}

void Area::ReserveElements(int32_t count) {
    if (count > 0) m_Elements.reserve(static_cast<size_t>(count));
}

int32_t Area::GetElementIndex(const Element* element) const {
    auto it = std::find(m_Elements.begin(), m_Elements.end(), element);
    return it == m_Elements.end() ? -1 : static_cast<int32_t>(it - m_Elements.begin());
}

Element* Area::FindElementById(Id id) const { return FindById(m_Elements, id); }

Element* Area::FindElementByName(const char* name) const { return FindElementById(HashName(name)); }

// Searches this area's own elements in list order and does not enter areas shown by their widgets.
Keyframe* Area::FindKeyframeById(Id id) const {
    for (Element* element : m_Elements)
        if (Keyframe* keyframe = element->FindKeyframeById(id)) return keyframe;
    return nullptr;
}

Keyframe* Area::FindKeyframeByName(const char* name) const { return FindKeyframeById(HashName(name)); }

uint32_t Area::GetAllKeyframes(std::vector<Keyframe*>& out) const {
    out.clear();
    // The result is grouped by element, not sorted by time across them. The pointers still belong
    // to the elements.
    for (Element* element : m_Elements) out.insert(out.end(), element->m_Keyframes.begin(), element->m_Keyframes.end());
    return static_cast<uint32_t>(out.size());
}

void Area::SetVisible(bool visible, bool recursive) {
    m_ucFlags = static_cast<uint8_t>(visible ? m_ucFlags | kVisible : m_ucFlags & ~kVisible);
    // Being inactive also stops an element's ticks and seeks, so hiding recursively halts the
    // keyframes; clearing the flag alone does not.
    if (recursive)
        for (Element* element : m_Elements) element->SetActive(visible);
}

Rect Area::GetRect(bool useSentinel) {
    if (!IsBoundingBoxDynamic()) return m_StaticBoundingBox;
    // With the sentinel the box fits the widgets: bounds from 10 to 50 give left 10. Without it
    // the box also takes in the origin, so left is 0. Right and bottom start at 0 either way.
    const int16_t start = useSentinel ? int16_t{32767} : int16_t{0};
    Rect rect{start, 0, start, 0};
    BusyScope busy(*this, kMeasuring);
    for (Element* element : m_Elements) {
        Widget* widget = element->GetWidget();
        if (!widget) continue;
        const Rect bounds = widget->GetQuad().GetBounds();
        rect.m_sLeft = std::min(rect.m_sLeft, bounds.m_sLeft);
        rect.m_sRight = std::max(rect.m_sRight, bounds.m_sRight);
        rect.m_sTop = std::min(rect.m_sTop, bounds.m_sTop);
        rect.m_sBottom = std::max(rect.m_sBottom, bounds.m_sBottom);
    }
    // A sentinel still in place means that no widget lowered it, so an area without widgets
    // measures as all zeros.
    if (rect.m_sLeft == 32767 || rect.m_sTop == 32767) rect.m_sLeft = rect.m_sTop = 0;
    return rect;
}

bool Area::Draw(AreaDrawContext* context) {
    // The events and handlers run for a hidden area too; visibility governs just the elements.
    m_Caller.ExecuteEvent(1, nullptr);
    CallBeforeDrawHandlers();
    if (IsVisible()) {
        BusyScope busy(*this, kDrawing);
        // The pop answers the push, whatever an element does to the box meanwhile.
        const bool boxed = !IsBoundingBoxDynamic();
        MatrixStack* matrices = MatrixStack::Get();
        if (boxed && matrices) {
            matrices->Push();
            // Moves the corner of the static box to the origin: a box at 30, 40 shifts the
            // elements by -30, -40.
            matrices->Translate(static_cast<float>(-m_StaticBoundingBox.m_sLeft),
                                static_cast<float>(-m_StaticBoundingBox.m_sTop), 0.0f);
        }
        for (size_t i = 0; i < m_Elements.size(); ++i) {
            Element* element = m_Elements[i];
            if (context) context->EnterElement(element);
            element->Draw();
            if (context) context->LeaveElement(element);
        }
        if (boxed && matrices) matrices->Pop();
    }
    m_Caller.ExecuteEvent(2, nullptr);
    return CallAfterDrawHandlers();
}

void Area::AddHandler(Handler* handler) { AppendHandler(m_pHandlers, handler); }

RefPtr<Handler> Area::PopHandler() { return PopLastHandler(m_pHandlers, false); }

void Area::ClearHandlers() {
    delete m_pHandlers;
    m_pHandlers = nullptr;
}

bool Area::CallBeforeDrawHandlers() {
    return DispatchLastToFirst<AreaHandler>(m_pHandlers, [this](AreaHandler& h) { return h.OnBeforeDraw(this); });
}

bool Area::CallAfterDrawHandlers() {
    return DispatchLastToFirst<AreaHandler>(m_pHandlers, [this](AreaHandler& h) { return h.OnAfterDraw(this); });
}

void Area::AddElementDrawHandler(DrawHandler* handler) {
    // Reaches the elements present now; those added later do not get the handler.
    for (Element* element : m_Elements) element->AddDrawHandler(handler);
}

void Area::ClearElementDrawHandlers() {
    for (Element* element : m_Elements) element->ClearDrawHandlers();
}

bool Area::NoteCycle() {
    // The bit stays set after the first report, so a cycle met on each draw does not flood the
    // log.
    if (m_ucBusy & kCycleReported) return false;
    m_ucBusy = static_cast<uint8_t>(m_ucBusy | kCycleReported);
    DBG_fn_vError("quarn: area %08x is shown inside itself through area instances; the inner showing is skipped\n",
                  static_cast<uint32_t>(GetId()));
    return true;
}

// --- Area properties -----------------------------------------------------------------

RefPtr<AnonymousType> Area::GetFrameRateProperty(AnonymousType*) { return new SpecificType<int>(GetFrameRate()); }

void Area::SetFrameRateProperty(AnonymousType* value, AnonymousType*) { SetFrameRate(*GetIntValue(value)); }

int Area::CheckFrameRate(AnonymousType* value, AnonymousType*, uint8_t fix, AnonymousType* fallback,
                         String* messageSink) {
    SpecificType<int>* typed = TypeCast<int>(value);
    const int32_t rate = typed ? typed->m_Value : kUndefinedInt;
    if (rate > 0 && rate <= 1000) {
        // Shows what the rate becomes after its trip through whole milliseconds: 50 gives 20 ms
        // and 50 again, so it is valid, while 60 gives 16 ms and then 62. The value itself is left
        // as it is and only reported.
        const int32_t adjusted = 1000 / static_cast<uint16_t>(1000 / rate);
        if (adjusted == rate) return kValid;
        if (messageSink)
            *messageSink += FormatMessage("The current value will be adjusted to '%d' due to internal conversions!",
                                          adjusted);
        return kAdjusted;
    }
    const SpecificType<int>* fallbackValue = TypeCast<int>(fallback);
    // A fallback outside 1..1000 is not used either; 10 takes its place.
    const int32_t replacement =
        fallbackValue && fallbackValue->m_Value > 0 && fallbackValue->m_Value <= 1000 ? fallbackValue->m_Value : 10;
    // The result stays kInvalid even when the value has been replaced here.
    if (fix && typed) typed->m_Value = replacement;
    if (messageSink)
        *messageSink +=
            FormatMessage("The current value is outside the (0-1000] range!\nIt will be replaced with '%d'.",
                          replacement);
    return kInvalid;
}

RefPtr<AnonymousType> Area::GetBoundingBoxProperty(AnonymousType*) { return new SpecificType<Rect>(GetRect(true)); }

RefPtr<AnonymousType> Area::GetBoundingBoxTypeProperty(AnonymousType*) {
    return new SpecificType<bool>(IsBoundingBoxDynamic());
}

void Area::SetBoundingBoxTypeProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<bool>* typed = TypeCast<bool>(value);
    if (typed && typed->m_Value) {
        ClearStaticBoundingBox();
        return;
    }
    // Anything but true freezes the box as measured now, including the origin. An area that is
    // already static gets its own box back from GetRect. An all-zero box gives way to kDefaultBox.
    const Rect rect = GetRect(false);
    m_StaticBoundingBox = rect == Rect{} ? kDefaultBox : rect;
}

}  // namespace quarn
