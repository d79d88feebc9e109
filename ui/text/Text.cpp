#include "ui/text/Text.h"

#include "ui/core/Services.h"

#include "ui/core/FieldProperty.h"
#include "ui/text/Font.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(TextBase, IScrollable)
QUARN_DEFINE_TYPE_INFO(Text, TextBase)
QUARN_DEFINE_TYPE_INFO(RichText, TextBase)
QUARN_DEFINE_TYPE_INFO(EditBox, Widget)
QUARN_DEFINE_TYPE_INFO(TextBaseState, RectState)
QUARN_DEFINE_TYPE_INFO(TextState, TextBaseState)
QUARN_DEFINE_TYPE_INFO(RichTextState, TextBaseState)
QUARN_DEFINE_TYPE_INFO(StringResource, EngineObject)
QUARN_DEFINE_TYPE_INFO(StringTable, EngineObject)
MemoryPool<TextBase> TextBase::s_Pool(1, 0, nullptr);
MemoryPool<Text> Text::s_Pool(1, 0, nullptr);
MemoryPool<RichText> RichText::s_Pool(1, 0, nullptr);
MemoryPool<EditBox> EditBox::s_Pool(1, 0, nullptr);
MemoryPool<TextBaseState> TextBaseState::s_Pool(1, 0, nullptr);
MemoryPool<TextState> TextState::s_Pool(1, 0, nullptr);
MemoryPool<RichTextState> RichTextState::s_Pool(1, 0, nullptr);
MemoryPool<StringResource> StringResource::s_Pool(1, 0, nullptr);
int16_t TextState::DefaultLeading = 10;

namespace {
using P = PropertyId;

const FieldProperty<TextBase, WString> kTextString(P::STRING, 1, &TextBase::m_String);
const FieldProperty<TextBase, StringResourceExternalId> kTextStringId(P::STRING_RESOURCE_ID, 0, &TextBase::m_StringId);
const BitsProperty<TextBase, text::AlignmentX, uint32_t> kAlignX(P::ALIGNMENT_HORIZONTAL, &TextBase::m_uiAlignment, 0, 7);
const BitsProperty<TextBase, text::AlignmentY, uint32_t> kAlignY(P::ALIGNMENT_VERTICAL, &TextBase::m_uiAlignment, 3, 7);
const BitsProperty<TextBase, bool, uint8_t> kWrap(P::TEXT_WRAP, &TextBase::m_ucFlags, 0, 1);
const BitsProperty<TextBase, bool, uint8_t> kClip(P::TEXT_CLIP, &TextBase::m_ucFlags, 1, 1);
const BitsProperty<TextBase, bool, uint8_t> kEllipsis(P::TEXT_ELLIPSIS, &TextBase::m_ucFlags, 2, 1);
const BitsProperty<TextBase, bool, uint8_t> kFitBox(P::TEXT_FIT_BBOX, &TextBase::m_ucFlags, 3, 1);
const TypedProperty<IScrollable> kTextSlider(P::SLIDER_OBJECT, 0, &IScrollable::GetSliderProperty,
                                             &IScrollable::SetSliderProperty);
const Property* const s_apTextBase[] = {nullptr, &kTextString, &kTextStringId, &kAlignX,    &kAlignY,
                                        &kWrap,  &kClip,       &kEllipsis,     &kFitBox,    &kTextSlider};
MapPropertySet s_TextBaseSet(s_apTextBase, 10);

const ObjectFieldProperty<Text, FontFamily> kFontObject(P::FONT_OBJECT, 0, &Text::m_pFontFamily);
const FieldProperty<Text, BlendingMode> kTextBlending(P::BLENDING_MODE, 1, &Text::m_BlendingMode);
const FieldProperty<Text, bool> kTextAlphaFirst(P::ALPHA_BLEND_FIRST, 1, &Text::m_bAlphaBlendFirst);
const FieldProperty<Text, bool> kBold(P::TEXT_BOLD, 0, &Text::m_bBold);
const FieldProperty<Text, bool> kUnderline(P::TEXT_UNDERLINE, 0, &Text::m_bUnderline);
const FieldProperty<Text, bool> kItalic(P::TEXT_ITALIC, 0, &Text::m_bItalic);
const Property* const s_apText[] = {nullptr, &kFontObject, &kTextBlending, &kTextAlphaFirst,
                                    &kBold,  &kUnderline,  &kItalic};
MapPropertySet s_TextSet(s_apText, 7);

const FieldProperty<EditBox, int> kStringLimit(P::STRING_LIMIT, 1, &EditBox::m_iStringLimit);
const FieldProperty<EditBox, WChar> kPassword(P::PASSWORD_CHARACTER, 1, &EditBox::m_PasswordCharacter);
const FieldProperty<EditBox, WString> kEditString(P::STRING, 0, &EditBox::m_String);
const LinkProperty<EditBox> kEntryField(P::ENTRYFIELD_OBJECT, &EditBox::m_EntryFieldLink, false);
const LinkProperty<EditBox> kEntryFieldTiming(P::ENTRYFIELD_OBJECT_TIMING, &EditBox::m_EntryFieldLink, true);
const LinkProperty<EditBox> kCursorObject(P::CURSOR_OBJECT, &EditBox::m_CursorLink, false);
const LinkProperty<EditBox> kCursorTiming(P::CURSOR_OBJECT_TIMING, &EditBox::m_CursorLink, true);
const Property* const s_apEditBox[] = {nullptr,      &kStringLimit,      &kPassword,     &kEditString,
                                       &kEntryField, &kEntryFieldTiming, &kCursorObject, &kCursorTiming};
MapPropertySet s_EditBoxSet(s_apEditBox, 8);

const FieldProperty<TextBaseState, float> kRelativeOffset(P::TEXT_RELATIVE_OFFSET_Y, 3,
                                                          &TextBaseState::m_fRelativeOffsetY);
const FieldProperty<TextBaseState, int> kAbsoluteOffset(P::TEXT_ABSOLUTE_OFFSET_Y, 3,
                                                        &TextBaseState::m_iAbsoluteOffsetY);
const Property* const s_apTextBaseState[] = {nullptr, &kRelativeOffset, &kAbsoluteOffset};
MapPropertySet s_TextBaseStateSet(s_apTextBaseState, 3);

const FieldProperty<TextState, int> kLeading(P::TEXT_LEADING, 3, &TextState::m_iLeading);
const FieldProperty<TextState, int> kTracking(P::TEXT_TRACKING, 3, &TextState::m_iTracking);
const FieldProperty<TextState, float> kFontSize(P::FONT_SIZE, 3, &TextState::m_fFontSize);
const FieldProperty<TextState, ScreenColor> kTextShadowColor(P::SHADOW_COLOR, 3, &TextState::m_ShadowColor);
const FieldProperty<TextState, Vector2D<short>> kTextShadowOffset(P::SHADOW_OFFSET, 3, &TextState::m_ShadowOffset);
const Property* const s_apTextState[] = {nullptr,    &kLeading,         &kTracking,
                                         &kFontSize, &kTextShadowColor, &kTextShadowOffset};
MapPropertySet s_TextStateSet(s_apTextState, 6);
}  // namespace

PropertySet* TextBase::ObjectTypeInfo::GetPropertySet() const { return &s_TextBaseSet; }
PropertySet* Text::ObjectTypeInfo::GetPropertySet() const { return &s_TextSet; }
PropertySet* EditBox::ObjectTypeInfo::GetPropertySet() const { return &s_EditBoxSet; }
PropertySet* TextBaseState::ObjectTypeInfo::GetPropertySet() const { return &s_TextBaseStateSet; }
PropertySet* TextState::ObjectTypeInfo::GetPropertySet() const { return &s_TextStateSet; }

AreaLink* EditBox::GetAreaLink(uint32_t index) {
    AreaLink* links[] = {&m_EntryFieldLink, &m_CursorLink};
    return index < 2 ? links[index] : nullptr;
}

RichTextState::~RichTextState() {
    for (TextCommand* command : m_Commands) delete command;
}

StringTable::~StringTable() {
    for (StringResource* resource : m_Resources) delete resource;
}

StringResource* StringTable::FindString(uint32_t id) const {
    for (StringResource* resource : m_Resources)
        if (resource->m_uiId == id) return resource;
    return nullptr;
}

void TextBaseState::CopyFrom(const EngineObject& source) {
    RectState::CopyFrom(source);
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
        m_ShadowColor = other.m_ShadowColor;
        m_fFontSize = other.m_fFontSize;
        m_ShadowOffset = other.m_ShadowOffset;
        m_iLeading = other.m_iLeading;
        m_iTracking = other.m_iTracking;
    }
}

void TextBase::SetStringReference(const StringResourceExternalId& id) {
    m_StringId = id;
    m_String.clear();
}

void Text::SetStringReference(const StringResourceExternalId& id) {
    TextBase::SetStringReference(id);
    for (int16_t& value : m_asLayoutCache) value = -1;
}

void TextBase::SetSlider(Focusable* element) {
    IScrollable::SetSlider(element);
    if (element) return;
    Acceptor* state = m_pCurrentState ? m_pCurrentState->CastTo(&TextBaseState::s_TypeInfo) : nullptr;
    if (state) static_cast<TextBaseState*>(state)->m_fRelativeOffsetY = 0.0f;
}

void TextBase::UpdateSliderRange() {
    if (Slider* slider = GetSliderWidget()) slider->SetRange(0, 1000);
}

void TextBase::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&TextBase::s_TypeInfo)) {
        const auto& other = static_cast<const TextBase&>(*same);
        m_SliderId = other.m_SliderId;
        m_String = other.m_String;
        m_StringId = other.m_StringId;
        m_uiAlignment = other.m_uiAlignment;
        m_ucFlags = other.m_ucFlags;
    }
}

void Text::CopyFrom(const EngineObject& source) {
    TextBase::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&Text::s_TypeInfo)) {
        const auto& other = static_cast<const Text&>(*same);
        m_pFontFamily = other.m_pFontFamily;
        m_BlendingMode = other.m_BlendingMode;
        m_bAlphaBlendFirst = other.m_bAlphaBlendFirst;
        m_bBold = other.m_bBold;
        m_bUnderline = other.m_bUnderline;
        m_bItalic = other.m_bItalic;
        for (int16_t& value : m_asLayoutCache) value = -1;
    }
}

void EditBox::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&EditBox::s_TypeInfo)) {
        const auto& other = static_cast<const EditBox&>(*same);
        m_iStringLimit = other.m_iStringLimit;
        m_PasswordCharacter = other.m_PasswordCharacter;
        m_String = other.m_String;
    }
}

void RichTextState::CopyFrom(const EngineObject& source) {
    TextBaseState::CopyFrom(source);
    const Acceptor* same = source.CastTo(&RichTextState::s_TypeInfo);
    if (!same || same == this) return;
    const auto& other = static_cast<const RichTextState&>(*same);
    size_t written = 0;
    for (const TextCommand* from : other.m_Commands) {
        TextCommand* into = written < m_Commands.size() ? m_Commands[written] : nullptr;
        if (!into || into->GetTypeInfo() != from->GetTypeInfo()) {
            TextCommand* made = CreateTextCommandThroughFactory(from->GetTypeInfo());
            if (!made) continue;  // a command the factory cannot make is left out
            if (into) {
                delete into;
                m_Commands[written] = made;
            } else {
                m_Commands.push_back(made);
            }
            into = made;
        }
        into->CopyFrom(*from);
        ++written;
    }
    while (m_Commands.size() > written) {
        delete m_Commands.back();
        m_Commands.pop_back();
    }
}

}  // namespace quarn
