/*
 * Moves a text widget's vertical offset while one of two buttons is held. The button handler sets
 * the scroller's mode, page ticks feed it elapsed time and move its offset one step per full
 * interval, and the draw handler writes that offset into the text's state just before drawing. All
 * three handlers share one scroller and do nothing without it. Separately, a lookup table decides
 * which text property commands relate to which object commands.
 */
#include "ui/text/detail/TextScroller.h"

#include <algorithm>
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/text/detail/TextBase.h"
#include "ui/text/detail/TextCommand.h"
#include "ui/text/detail/TextStates.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TextScrollerPageHandler, PageHandler)
QUARN_DEFINE_TYPE_INFO(TextScrollerDrawHandler, DrawHandler)
QUARN_DEFINE_TYPE_INFO(TextScrollerEventHandler, EventHandler)

namespace {
TextBase* ScrolledText(const Element* element) {
    Widget* widget = element ? element->GetWidget() : nullptr;
    return widget ? static_cast<TextBase*>(widget->CastTo(&TextBase::s_TypeInfo)) : nullptr;
}
}  // namespace

void TextScroller::SetMode(int32_t mode) {
    // Keeps the low four bits as a signed number, so 7 stays 7, 8 becomes -8 and 15 becomes -1.
    const int32_t bits = mode & 0xF;
    m_iMode = bits >= 8 ? bits - 16 : bits;
}

void TextScroller::Tick(int32_t elapsedMs) {
    if (m_iMode == kStopped) return;
    // Summed wide: with an interval near the 32-bit limit the count would
    // overflow before it reached it.
    const int64_t total = int64_t{m_iAccumulated} + elapsedMs;
    if (total < m_iInterval) {
        // The total is below the interval here, so only the lower end needs clamping, which a
        // negative elapsed time could pass.
        m_iAccumulated = static_cast<int32_t>(std::max<int64_t>(total, INT32_MIN));
        return;
    }
    if (m_iMode == kBack)
        StepBack();
    else if (m_iMode == kForward)
        StepForward();
    // At most one step per tick, with the surplus dropped: with interval 100, count 90 and 250 ms
    // elapsed, the total of 340 moves one step and the count restarts at 0.
    m_iAccumulated = 0;
}

void TextScroller::StepBack() {
    if (m_sOffset <= 0) return;
    // With offset 5 and step 8 the difference of -3 is stored as 0.
    const int32_t next = m_sOffset - m_cStep;
    m_sOffset = static_cast<int16_t>(next < 0 ? 0 : next);
}

void TextScroller::StepForward() {
    const TextBase* text = ScrolledText(m_pElement);
    if (text && text->HasFlag(TextBase::kOverflow)) {
        m_sOffset = static_cast<int16_t>(m_sOffset + m_cStep);
    } else if (m_bResetAtEnd) {
        // Reached when the text does not overflow or no text widget is found; without the reset
        // flag, mode and offset stay as they are.
        m_iMode = kStopped;
        m_sOffset = 0;
    }
}

bool TextScrollerPageHandler::OnPageTick(Page*, uint32_t stepMs) {
    if (m_pScroller) m_pScroller->Tick(static_cast<int32_t>(stepMs));
    return false;
}

bool TextScrollerEventHandler::OnButtonDown(Focusable*, const ButtonEvent& event) {
    if (!m_pScroller) return false;
    if (event.m_uiCode == m_uiBackCode) {
        m_pScroller->SetMode(TextScroller::kBack);
        return true;
    }
    if (event.m_uiCode == m_uiForwardCode) {
        m_pScroller->SetMode(TextScroller::kForward);
        return true;
    }
    return false;
}

bool TextScrollerEventHandler::OnButtonUp(Focusable*, const ButtonEvent& event) {
    if (!m_pScroller || (event.m_uiCode != m_uiBackCode && event.m_uiCode != m_uiForwardCode)) return false;
    // Releasing either button stops the scroll, even if the other is still down.
    m_pScroller->SetMode(TextScroller::kStopped);
    return true;
}

bool TextScrollerDrawHandler::OnBeforeDraw(Element*) {
    TextBase* text = m_pScroller ? ScrolledText(m_pScroller->GetElement()) : nullptr;
    // Steps change only the scroller; the text's state takes the offset over here.
    if (TextBaseState* state = text ? text->GetTextBaseState(nullptr) : nullptr)
        state->m_iAbsoluteOffsetY = m_pScroller->GetOffset();
    return false;
}

// --- command relation -------------------------------------------------------------

namespace {
using RelationPredicate = bool (*)(const TypeInfo* objectCommand);

// Identity, not kind: a type derived from these does not match.
bool ActsOnString(const TypeInfo* type) { return type == &TextStringTextCommand::s_TypeInfo; }
bool ActsOnStringOrArea(const TypeInfo* type) {
    return type == &TextStringTextCommand::s_TypeInfo || type == &AreaInstanceTextCommand::s_TypeInfo;
}

const TypeIndexedTable<RelationPredicate>& RelationTable() {
    static const TypeIndexedTable<RelationPredicate>::Pair kPairs[] = {
        {&FontTextCommand::s_TypeInfo, &ActsOnString},
        {&ColorTextCommand::s_TypeInfo, &ActsOnString},
        {&OpacityShadowTextCommand::s_TypeInfo, &ActsOnString},
        {&OpacityTextCommand::s_TypeInfo, &ActsOnString},
        {&BoldTextCommand::s_TypeInfo, &ActsOnString},
        {&ItalicTextCommand::s_TypeInfo, &ActsOnString},
        {&UnderlineTextCommand::s_TypeInfo, &ActsOnString},
        {&FontHeightTextCommand::s_TypeInfo, &ActsOnString},
        {&ShadowColorTextCommand::s_TypeInfo, &ActsOnString},
        {&ShadowOffsetXTextCommand::s_TypeInfo, &ActsOnString},
        {&ShadowOffsetYTextCommand::s_TypeInfo, &ActsOnString},
        {&TrackingTextCommand::s_TypeInfo, &ActsOnString},
        {&OffsetXTextCommand::s_TypeInfo, &ActsOnStringOrArea},
        {&OffsetYTextCommand::s_TypeInfo, &ActsOnStringOrArea},
        {&InterpolationTextCommand::s_TypeInfo, &ActsOnStringOrArea},
    };
    // Runs on every call, ahead of the table's one-time construction from the type infos; keep
    // that order.
    TypeInfo::InitTypeTable();
    static const TypeIndexedTable<RelationPredicate> table(kPairs, sizeof kPairs / sizeof kPairs[0], nullptr);
    return table;
}
}  // namespace

bool IsTextCommandRelated(const TypeInfo* propertyCommand, const TypeInfo* objectCommand) {
    const TypeIndexedTable<RelationPredicate>& table = RelationTable();
    const RelationPredicate* cell = table.Lookup(propertyCommand);
    // The default cell means no relation. Font with an area instance finds its predicate but gets
    // false, while offset X with the same area gets true.
    return cell != table.GetDefaultCell() && *cell && (*cell)(objectCommand);
}

}  // namespace quarn
