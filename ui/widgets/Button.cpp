// Buttons and check boxes: areas whose timeline holds one segment per
// visual state; cursors: areas drawn at a pointer's hot spot.
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn {

// Start frames are in frames, not milliseconds: GotoState and GetStateEndTime multiply them by the
// frame duration, so at 100 ms a frame state 2 starts at 2000.
Button::Button() : m_StateFrames{0, 10, 20, 30, 40, 50} {}

// The base constructor has already filled indexes 0 to 5, so these land at 6 to 11. Appending
// keeps the plain button's state numbers valid for a check box.
CheckBox::CheckBox() {
    for (uint32_t frame : {60u, 70u, 80u, 90u, 100u, 110u}) m_StateFrames.push_back(frame);
}

void Button::CopyFrom(const EngineObject& source) {
    Area::CopyFrom(source);
    if (const auto* other = static_cast<const Button*>(source.CastTo(&Button::s_TypeInfo)))
        m_StateFrames = other->m_StateFrames;
}

// Picks the smallest start strictly after the time, scanning the whole list, so the frames need
// not be sorted. At 100 ms a frame, 1500 gives 2000. Past the last start there is no later segment
// and the time itself comes back, which callers read as an open end.
uint32_t Button::GetStateEndTime(uint32_t time) const {
    bool found = false;
    uint32_t end = 0;
    for (uint32_t frame : m_StateFrames) {
        const uint32_t start = static_cast<uint32_t>(m_usFrameDuration) * frame;
        if (start > time && (!found || start < end)) {
            end = start;
            found = true;
        }
    }
    return found ? end : time;
}

bool Button::GotoState(uint32_t state, bool update, bool restart) {
    // A check-box instance over a plain button asks for states 6 to 11:
    // such a state has no segment here.
    if (state >= m_StateFrames.size()) return false;
    const uint32_t start = static_cast<uint32_t>(m_usFrameDuration) * m_StateFrames[state];
    // The time is moved before SetPlaying because that reads m_uiTime to find the segment to set
    // going.
    if (start != m_uiTime && restart) {
        m_uiTime = start;
        m_iFrame = -1;
        SetPlaying(true, true);
    }
    SetTime(start, update, true);
    return true;
}

void Button::SetPlaying(bool playing, bool propagate) {
    if (!playing) {
        if (!propagate) {
            Area::SetPlaying(false, false);
            return;
        }
        m_bPlaying = false;
        for (Element* element : m_Elements)
            if (element && element->m_pWidget) element->m_pWidget->SetPlaying(false, true);
        return;
    }
    if (m_bPlaying) return;
    m_bPlaying = true;
    const uint32_t now = m_uiTime;
    const uint32_t end = GetStateEndTime(now);
    // Only what starts within the current segment is set going; the other
    // elements keep their playing state.
    const auto inSegment = [now, end](uint32_t start) { return start >= now && (now == end || start < end); };
    for (Element* element : m_Elements) {
        if (!element) continue;
        if (!element->m_Keyframes.empty()) {
            for (const Keyframe* keyframe : element->m_Keyframes) {
                const int32_t index = keyframe->GetFrameIndex();
                // A negative index would turn into a huge unsigned time in the cast below.
                if (index < 0) continue;
                if (inSegment(static_cast<uint32_t>(index) * m_usFrameDuration)) {
                    if (element->m_pWidget) element->m_pWidget->SetPlaying(true, true);
                    // One keyframe inside the segment is enough to start the widget.
                    break;
                }
            }
            continue;
        }
        auto* instance = element->m_pWidget ? static_cast<AutonomousAreaInstance*>(
                                                  element->m_pWidget->CastTo(&AutonomousAreaInstance::s_TypeInfo))
                                            : nullptr;
        if (instance && instance->GetTimeOffset() >= 0 && inSegment(static_cast<uint32_t>(instance->GetTimeOffset()))) {
            instance->SetPlaying(true, true);
            return;
        }
    }
}

void Cursor::CopyFrom(const EngineObject& source) {
    Area::CopyFrom(source);
    if (const auto* other = static_cast<const Cursor*>(source.CastTo(&Cursor::s_TypeInfo)))
        m_Properties = other->m_Properties;
}

bool Cursor::Draw() {
    MatrixStack& matrices = MatrixStack::Use();
    matrices.Push();
    matrices.Translate(static_cast<float>(m_Properties.m_sX), static_cast<float>(m_Properties.m_sY), 0.0f);
    // The answer is held until after the Pop, so the hot spot offset does not reach whatever is
    // drawn next.
    const bool answer = Area::Draw();
    matrices.Pop();
    return answer;
}

}  // namespace quarn
