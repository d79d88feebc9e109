/*
 * Exposes the values of text keyframe states as properties, and copies, resets and blends those
 * states between two keyframes. In these operations the text states handle their base class first
 * and then their own fields. Blended fields pass through a channel filter that leaves overridden
 * values alone and blends only what the to-state sets. Rich text adds an owned list of commands,
 * which copying and blending match to the source by position, creating commands through the text
 * command factory where needed.
 */
#include "ui/text/detail/TextStates.h"

#include <algorithm>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TextBaseState, RectState)
QUARN_DEFINE_TYPE_INFO(TextState, TextBaseState)
QUARN_DEFINE_TYPE_INFO(RichTextState, TextBaseState)
MemoryPool<TextBaseState> TextBaseState::s_Pool(1, 0, nullptr);
MemoryPool<TextState> TextState::s_Pool(1, 0, nullptr);
MemoryPool<RichTextState> RichTextState::s_Pool(1, 0, nullptr);
// Read by both the constructor and Reset, so a new value reaches states built or reset afterwards
// and leaves existing ones alone.
int16_t TextState::DefaultLeading = 10;

namespace {
using P = PropertyId;

// A 16-bit field offered as an int: read sign-extended, written as its low
// 16 bits (an unset value, the most negative int, stores 0).
template <class C>
class ShortProperty final : public Property {
public:
    constexpr ShortProperty(uint32_t id, int16_t C::*field) : m_uiId(id), m_pField(field) {}
    uint32_t GetId() const override { return m_uiId; }
    uint32_t GetFlags() const override { return 3; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const override {
        if (C* target = Target(object)) {
            const SpecificType<int>* typed = TypeCast<int>(value);
            // Only the low 16 bits survive: 70000 is stored as 4464 and 40000 as -25536.
            target->*m_pField = static_cast<int16_t>(typed ? typed->m_Value : UnsetValue<int>());
        }
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        C* target = Target(object);
        return target ? RefPtr<AnonymousType>(new SpecificType<int>(target->*m_pField)) : RefPtr<AnonymousType>();
    }
    int Validate(EngineObject*, AnonymousType*, AnonymousType*, uint8_t, AnonymousType*, String*) const override {
        return kValid;
    }
    uint32_t GetCapabilities() const override { return kHasGetter | kHasSetter; }

private:
    // Null for a missing object or one that does not cast to C; Set then does nothing and Get
    // returns an empty pointer.
    static C* Target(EngineObject* object) {
        return object ? static_cast<C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
    }
    uint32_t m_uiId;
    int16_t C::*m_pField;
};

// The two shadow-offset bytes offered as a pair of 16-bit integers: read
// sign-extended, written as the low byte of each (unset: (-32768, -32768),
// which stores 0 and 0).
class ShadowOffsetProperty final : public Property {
public:
    uint32_t GetId() const override { return P::SHADOW_OFFSET; }
    uint32_t GetFlags() const override { return 3; }
    void Set(EngineObject* object, AnonymousType* value, AnonymousType*) const override {
        if (TextState* target = Target(object)) {
            const SpecificType<Vector2D<short>>* typed = TypeCast<Vector2D<short>>(value);
            const Vector2D<short> v = typed ? typed->m_Value : UnsetValue<Vector2D<short>>();
            // Each half keeps its low byte as a signed number: (300, 200) is stored as (44, -56).
            target->m_ShadowOffset = {static_cast<int8_t>(v.x), static_cast<int8_t>(v.y)};
        }
    }
    RefPtr<AnonymousType> Get(EngineObject* object, AnonymousType*) const override {
        TextState* target = Target(object);
        if (!target) return RefPtr<AnonymousType>();
        return new SpecificType<Vector2D<short>>(Vector2D<short>{target->m_ShadowOffset.x, target->m_ShadowOffset.y});
    }
    int Validate(EngineObject*, AnonymousType*, AnonymousType*, uint8_t, AnonymousType*, String*) const override {
        return kValid;
    }
    uint32_t GetCapabilities() const override { return kHasGetter | kHasSetter; }

private:
    static TextState* Target(EngineObject* object) {
        return object ? static_cast<TextState*>(object->CastTo(&TextState::s_TypeInfo)) : nullptr;
    }
};

const FieldProperty<TextBaseState, float> kRelativeOffset(P::TEXT_RELATIVE_OFFSET_Y, 3,
                                                          &TextBaseState::m_fRelativeOffsetY);
const ShortProperty<TextBaseState> kAbsoluteOffset(P::TEXT_ABSOLUTE_OFFSET_Y, &TextBaseState::m_iAbsoluteOffsetY);
// The count given to the set includes the null entry at index 0, so a property added here needs
// the count raised as well.
const Property* const s_apTextBaseState[] = {nullptr, &kRelativeOffset, &kAbsoluteOffset};
MapPropertySet s_TextBaseStateSet(s_apTextBaseState, 3);

const ShortProperty<TextState> kLeading(P::TEXT_LEADING, &TextState::m_iLeading);
const ShortProperty<TextState> kTracking(P::TEXT_TRACKING, &TextState::m_iTracking);
const FieldProperty<TextState, float> kFontSize(P::FONT_SIZE, 3, &TextState::m_fFontSize);
const FieldProperty<TextState, ScreenColor> kTextShadowColor(P::SHADOW_COLOR, 3, &TextState::m_ShadowColor);
const ShadowOffsetProperty kTextShadowOffset;
const Property* const s_apTextState[] = {nullptr,   &kLeading,         &kTracking,
                                         &kFontSize, &kTextShadowColor, &kTextShadowOffset};
MapPropertySet s_TextStateSet(s_apTextState, 6);

template <class C>
const C* As(const State* state) {
    return state ? static_cast<const C*>(state->CastTo(&C::s_TypeInfo)) : nullptr;
}

// One text channel: kept when fixed, the from-value, or blended toward the
// to-value when the to-state sets the channel.
struct TextChannels {
    // A to-mask of 0, passed when there is no matching to-state, makes each channel that is not
    // fixed take its from-value.
    TextChannels(const KeyframeBlend& blend, uint32_t toMask)
        : m_uiFixed(blend.m_uiOverrideMask), m_uiTo(toMask), m_Context(blend.Context()) {}

    template <class V, class F>
    void Apply(V& field, V from, V to, uint32_t bit, F interpolate) const {
        // The override mask wins over the to-mask. With leading 10 in the from-state and 20 in the
        // to-state, a to-mask without the leading bit gives 10, and a set override bit keeps
        // whatever the field already holds.
        if (m_uiFixed & bit) return;
        field = (m_uiTo & bit) ? interpolate(from, to, m_Context) : from;
    }

    uint32_t m_uiFixed;
    uint32_t m_uiTo;
    InterpolationContext m_Context;
};

TextCommand* MakeLike(const TextCommand& model) {
    // Only the class is taken from the model. The caller owns the result, has to fill in the
    // values itself, and must cope with null when the factory makes no such class.
    TextCommand* made = CreateTextCommandThroughFactory(model.GetTypeInfo());
    if (!made) DBG_fn_vError("quarn: the factory makes no text command of class %s\n", model.GetTypeInfo()->GetName());
    return made;
}

}  // namespace

PropertySet* TextBaseState::ObjectTypeInfo::GetPropertySet() const { return &s_TextBaseStateSet; }
PropertySet* TextState::ObjectTypeInfo::GetPropertySet() const { return &s_TextStateSet; }

// --- Text-base and text states ---------------------------------------------------------------

void TextBaseState::CopyFrom(const EngineObject& source) {
    RectState::CopyFrom(source);
    // A source that is only a rectangle state has no offsets to give; both then keep what they
    // had.
    if (const Acceptor* same = source.CastTo(&TextBaseState::s_TypeInfo)) {
        const auto& other = static_cast<const TextBaseState&>(*same);
        m_fRelativeOffsetY = other.m_fRelativeOffsetY;
        m_iAbsoluteOffsetY = other.m_iAbsoluteOffsetY;
    }
}

void TextState::CopyFrom(const EngineObject& source) {
    TextBaseState::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&TextState::s_TypeInfo)) {
        const auto& other = static_cast<const TextState&>(*same);
        m_iLeading = other.m_iLeading;
        m_iTracking = other.m_iTracking;
        m_fFontSize = other.m_fFontSize;
        m_ShadowColor = other.m_ShadowColor;
        m_ShadowOffset = other.m_ShadowOffset;
    }
}

void TextBaseState::Reset() {
    RectState::Reset();
    m_fRelativeOffsetY = 0.0f;
    m_iAbsoluteOffsetY = 0;
}

void TextState::Reset() {
    TextBaseState::Reset();
    m_iLeading = DefaultLeading;
    m_iTracking = 0;
    m_fFontSize = 10.0f;
    m_ShadowColor = ScreenColor(0xFFFFFFFFu);
    m_ShadowOffset = {0, 0};
}

void TextBaseState::Interpolate(const KeyframeBlend& blend) {
    RectState::Interpolate(blend);
    const TextBaseState* from = As<TextBaseState>(blend.m_pFrom);
    // The base call has already run at this point; without a text from-state the two offsets stay
    // unchanged.
    if (!from) return;
    const TextBaseState* to = As<TextBaseState>(blend.m_pTo);
    const TextChannels c(blend, to ? to->m_uiStateWord : 0u);
    // Gives Apply something to read when there is no to-state. The mask is 0 in that case, so
    // these end values do not enter the result.
    const TextBaseState& end = to ? *to : *from;
    c.Apply(m_fRelativeOffsetY, from->m_fRelativeOffsetY, end.m_fRelativeOffsetY, TextChannel::kRelativeOffsetY,
            InterpolateFloat);
    c.Apply(m_iAbsoluteOffsetY, from->m_iAbsoluteOffsetY, end.m_iAbsoluteOffsetY, TextChannel::kAbsoluteOffsetY,
            InterpolateShort);
}

void TextState::Interpolate(const KeyframeBlend& blend) {
    TextBaseState::Interpolate(blend);
    const TextState* from = As<TextState>(blend.m_pFrom);
    if (!from) return;
    // A to-state of another class, such as a rich-text state, counts as missing here: the base
    // call can still blend the offsets toward it, but the fields below take their from-values
    // unless overridden.
    const TextState* to = As<TextState>(blend.m_pTo);
    const TextChannels c(blend, to ? to->m_uiStateWord : 0u);
    const TextState& end = to ? *to : *from;
    c.Apply(m_fFontSize, from->m_fFontSize, end.m_fFontSize, TextChannel::kFontSize, InterpolateFloat);
    c.Apply(m_ShadowColor, from->m_ShadowColor, end.m_ShadowColor, TextChannel::kShadowColor,
            InterpolateScreenColor);
    c.Apply(m_ShadowOffset.x, from->m_ShadowOffset.x, end.m_ShadowOffset.x, TextChannel::kShadowOffsetX,
            InterpolateByte);
    c.Apply(m_ShadowOffset.y, from->m_ShadowOffset.y, end.m_ShadowOffset.y, TextChannel::kShadowOffsetY,
            InterpolateByte);
    c.Apply(m_iLeading, from->m_iLeading, end.m_iLeading, TextChannel::kLeading, InterpolateShort);
    c.Apply(m_iTracking, from->m_iTracking, end.m_iTracking, TextChannel::kTracking, InterpolateShort);
}

// --- Rich-text state -------------------------------------------------------------------------

RichTextState::~RichTextState() {
    // The list owns its commands, so a pointer added to it must not be deleted elsewhere.
    for (TextCommand* command : m_Commands) delete command;
}

void RichTextState::AddCommand(TextCommand* command) {
    if (!command) return;
    m_Commands.push_back(command);
    // Matches the exact class only; a command derived from it does not set the flag.
    if (command->GetTypeInfo() == &InterpolationTextCommand::s_TypeInfo) m_ucFlags |= kHasInterpolationCommand;
}

void RichTextState::Reset() {
    TextBaseState::Reset();
    // Only property commands are reset; the others keep their content, and the list keeps its
    // length and order.
    for (TextCommand* command : m_Commands)
        if (command->CastTo(&TextPropertyCommand::s_TypeInfo)) command->Reset();
}

void RichTextState::CopyFrom(const EngineObject& source) {
    TextBaseState::CopyFrom(source);
    const Acceptor* same = source.CastTo(&RichTextState::s_TypeInfo);
    if (!same || same == this) return;
    const auto& other = static_cast<const RichTextState&>(*same);
    size_t i = 0;
    while (i < m_Commands.size() || i < other.m_Commands.size()) {
        const TextCommand* from = i < other.m_Commands.size() ? other.m_Commands[i] : nullptr;
        TextCommand* into = i < m_Commands.size() ? m_Commands[i] : nullptr;
        if (!from) {
            delete into;
            m_Commands.erase(m_Commands.begin() + static_cast<std::ptrdiff_t>(i));
            // The index stays put because the erase moves the next command into this slot. With
            // own commands A, B, C and a source holding one, B goes at index 1, then C at the same
            // index.
            continue;
        }
        if (!into || into->GetTypeInfo() != from->GetTypeInfo()) {
            TextCommand* made = MakeLike(*from);
            if (!made) {
                // The lists must stay aligned position by position: what
                // cannot be copied ends this state's list here.
                for (size_t k = i; k < m_Commands.size(); ++k) delete m_Commands[k];
                m_Commands.resize(i);
                break;
            }
            if (into) {
                delete into;
                m_Commands[i] = made;
            } else {
                m_Commands.push_back(made);
            }
            into = made;
        }
        // Runs for reused and new commands alike, since a new one has only the right class so far.
        into->CopyFrom(*from);
        ++i;
    }
    m_ucFlags = static_cast<uint8_t>((m_ucFlags & ~kHasInterpolationCommand) |
                                     (other.HasSpecialInterpolation() ? kHasInterpolationCommand : 0));
}

void RichTextState::Interpolate(const KeyframeBlend& blend) {
    // Type 0 takes the base values straight from the from-state without blending. The qualified
    // calls leave the command list out; it is handled below.
    if (blend.m_iInterpolationType != 0)
        TextBaseState::Interpolate(blend);
    else if (blend.m_pFrom)
        TextBaseState::CopyFrom(*blend.m_pFrom);
    const RichTextState* from = As<RichTextState>(blend.m_pFrom);
    if (!from || from == this) return;
    const RichTextState* to = As<RichTextState>(blend.m_pTo);
    const size_t fromCount = from->m_Commands.size();
    // The number of commands with a counterpart at the same index in both states; 0 without a
    // rich-text to-state.
    const size_t n = to ? std::min(fromCount, to->m_Commands.size()) : 0;
    // Surplus commands are deleted from the back first, because resize would only drop the
    // pointers; missing slots become null and are filled below. With 5 commands in the from-state,
    // 3 in the to-state and 7 here, two are deleted and 5 slots remain.
    if (m_Commands.size() != n) {
        while (m_Commands.size() > fromCount) {
            delete m_Commands.back();
            m_Commands.pop_back();
        }
        m_Commands.resize(fromCount, nullptr);
    }
    InterpolationParams params;
    params.m_fT = blend.m_fT;
    params.m_uiType = static_cast<uint32_t>(blend.m_iInterpolationType);
    params.m_uiFixedMask = blend.m_uiOverrideMask;
    for (size_t j = 0; j < n; ++j) {
        if (!m_Commands[j]) m_Commands[j] = MakeLike(*from->m_Commands[j]);
        // The empty slot stays for now, as removing it would shift later commands away from their
        // index in the from-state. The erase at the end takes it out.
        if (!m_Commands[j]) continue;
        params.m_pFrom = from->m_Commands[j];
        params.m_pTo = to->m_Commands[j];
        m_Commands[j]->Interpolate(params);
    }
    // Past the to-state's list the entries take the from-state's commands, so
    // that no pass meets an empty entry.
    for (size_t j = n; j < m_Commands.size(); ++j) {
        const TextCommand* model = from->m_Commands[j];
        // A command of another class is replaced before copying, as in CopyFrom, so that both
        // sides of the copy have the same class.
        if (m_Commands[j] && m_Commands[j]->GetTypeInfo() != model->GetTypeInfo()) {
            delete m_Commands[j];
            m_Commands[j] = nullptr;
        }
        if (!m_Commands[j]) m_Commands[j] = MakeLike(*model);
        if (m_Commands[j]) m_Commands[j]->CopyFrom(*model);
    }
    // An entry the factory could not fill is dropped rather than kept empty.
    m_Commands.erase(std::remove(m_Commands.begin(), m_Commands.end(), nullptr), m_Commands.end());
}

}  // namespace quarn
