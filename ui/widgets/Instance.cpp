// What every widget does with its state (size, quad, hit test, anchor,
// keyframes), and the area instances that show another area in their place.
#include <cfloat>
#include <cmath>

#include <algorithm>
#include <climits>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn {

// --- Widget --------------------------------------------------------------------------

Quad Widget::GetQuad() {
    // Starts from the virtual size, in the order top left, top right, bottom left, bottom right,
    // and lets the state carry each corner into the parent's space. Without a state the corners
    // stay local. Note that the render's corner order in the drawing code is different.
    Rect size{};
    GetSize(size);
    Quad quad;
    quad.m_aPoints[0] = {size.m_sLeft, size.m_sTop};
    quad.m_aPoints[1] = {size.m_sRight, size.m_sTop};
    quad.m_aPoints[2] = {size.m_sLeft, size.m_sBottom};
    quad.m_aPoints[3] = {size.m_sRight, size.m_sBottom};
    if (m_pCurrentState)
        for (Vector2D<short>& point : quad.m_aPoints) m_pCurrentState->ToParent(point);
    return quad;
}

// Brings the point into local space instead of moving the rect out, so a turned widget can still
// be tested against an upright rect.
bool Widget::ContainsPoint(Vector2D<short> point) {
    Rect size{};
    GetSize(size);
    Vector2D<short> local = point;
    if (m_pCurrentState) m_pCurrentState->FromParent(local);
    // Takes the two edges in either order, so a rect whose left exceeds its right can still be
    // hit. Both edges count as inside: for 10 and 4, the values 4 to 10 match.
    const auto between = [](int v, int a, int b) { return (a <= v && v <= b) || (b <= v && v <= a); };
    return between(local.x, size.m_sLeft, size.m_sRight) && between(local.y, size.m_sTop, size.m_sBottom);
}

// The point lies midway across the transformed bounds and a quarter of their height above the
// bottom. Bounds from 0 to 100 and 0 to 40 give (50, 30).
Vector2D<short> Widget::GetAnchorPoint() {
    const Rect b = GetQuad().GetBounds();
    return {static_cast<short>(b.m_sLeft + (b.m_sRight - b.m_sLeft) / 2),
            static_cast<short>(b.m_sBottom - (b.m_sBottom - b.m_sTop) / 4)};
}

// --- AreaInstance --------------------------------------------------------------------

namespace {

// A null list means no overrides. The result points into the list, so it must not be used after
// its record has been erased.
template <class R>
R* FindRecord(AreaInstance::Overrides<R>* records, Id key) {
    if (!records) return nullptr;
    for (R& record : *records)
        if (record.m_Key == key) return &record;
    return nullptr;
}

// One match is enough, since RecordFor never adds a key that is already there. Returning at once
// also avoids using the iterator after the erase.
template <class R>
void EraseRecord(AreaInstance::Overrides<R>* records, Id key) {
    if (!records) return;
    for (auto it = records->begin(); it != records->end(); ++it)
        if (it->m_Key == key) {
            records->erase(it);
            return;
        }
}

// Finds the record for the key or appends an empty one. The list pointer is taken by reference
// because the first override of a kind creates its list here.
template <class R>
R& RecordFor(AreaInstance::Overrides<R>*& records, Id key) {
    if (!records) records = new AreaInstance::Overrides<R>();
    if (R* found = FindRecord(records, key)) return *found;
    records->push_back(R{});
    records->back().m_Key = key;
    return records->back();
}

// The element Id a property key names; none for a scalar key.
const Id* ElementKey(AnonymousType* qualifier) {
    const SpecificType<Id>* typed = TypeCast<Id>(qualifier);
    return typed ? &typed->m_Value : nullptr;
}

// Differences up to float epsilon count as equal, so tiny rounding errors do not cause a matrix
// push in DrawArea.
bool Differs(double value, double from) { return std::fabs(value - from) > static_cast<double>(FLT_EPSILON); }

}  // namespace

// The instance owns these lists. Those that never received an override are still null, which
// delete accepts.
AreaInstance::~AreaInstance() {
    delete m_pTextOverrides;
    delete m_pMaterialOverrides;
    delete m_pResourceOverrides;
}

// The resource entry has to go, since GetOwnString prefers it and would hide the new text. The
// cached layout belongs to the old string.
void AreaInstance::SetText(const WString& text) {
    m_Text = text;
    m_TextCache.Reset();
    m_pResourceEntry = nullptr;
}

// The string is looked up once, here. If nothing is found the entry is null, and GetOwnString
// falls back to m_Text, which is left in place.
void AreaInstance::SetResourceId(const StringResourceExternalId& id) {
    m_ResourceId = id;
    m_pResourceEntry = FindStringThroughFactory(id);
    m_TextCache.Reset();
}

// An empty m_Text counts as no string, which lets PushElementOverrides show the text of an outer
// level. A resource entry is returned even if it is empty.
const WString* AreaInstance::GetOwnString() const {
    if (m_pResourceEntry) return m_pResourceEntry;
    return m_Text.empty() ? nullptr : &m_Text;
}

// An element has a text override or a resource override, not both. Without the erase, FindText
// would find the older resource first and never reach this text.
void AreaInstance::SetTextOverride(Id key, const WString& text) {
    TextOverride& record = RecordFor(m_pTextOverrides, key);
    record.m_Text = text;
    record.m_Cache.Reset();
    EraseRecord(m_pResourceOverrides, key);
}

// The record stays even when the lookup finds nothing; FindText then stops at it and returns null.
// Erasing the text override keeps the two kinds exclusive.
void AreaInstance::SetResourceOverride(Id key, const StringResourceExternalId& id) {
    ResourceOverride& record = RecordFor(m_pResourceOverrides, key);
    record.m_Id = id;
    record.m_pEntry = FindStringThroughFactory(id);
    record.m_Cache.Reset();
    EraseRecord(m_pTextOverrides, key);
}

// A null material keeps its record, but FindMaterial then answers as if there were none.
void AreaInstance::SetMaterialOverride(Id key, Material* material) {
    RecordFor(m_pMaterialOverrides, key).m_pMaterial = material;
}

void AreaInstance::RemoveTextOverride(Id key) { EraseRecord(m_pTextOverrides, key); }

void AreaInstance::RemoveResourceOverride(Id key) { EraseRecord(m_pResourceOverrides, key); }

// Resource overrides are searched before text overrides. The cache argument is optional; when
// given, it is always set, to the cache of the returned string or to null when there is no string.
const WString* AreaInstance::FindText(Id key, TextLayoutCache** cache) const {
    if (ResourceOverride* resource = FindRecord(m_pResourceOverrides, key)) {
        // An id the server does not know shows the instance's own string.
        if (cache) *cache = resource->m_pEntry ? &resource->m_Cache : nullptr;
        return resource->m_pEntry;
    }
    if (TextOverride* text = FindRecord(m_pTextOverrides, key)) {
        if (cache) *cache = &text->m_Cache;
        return &text->m_Text;
    }
    if (cache) *cache = nullptr;
    return nullptr;
}

const char16_t* AreaInstance::GetText(Id key) const {
    const WString* text = FindText(key, nullptr);
    return text ? text->c_str() : nullptr;
}

Material* AreaInstance::FindMaterial(Id key) const {
    MaterialOverride* record = FindRecord(m_pMaterialOverrides, key);
    return record ? record->m_pMaterial : nullptr;
}

StringResourceExternalId AreaInstance::GetResourceId(Id key) const {
    ResourceOverride* record = FindRecord(m_pResourceOverrides, key);
    return record ? record->m_Id : StringResourceExternalId{};
}

int32_t AreaInstance::GetTimeOffset() const {
    const Area* area = GetArea();
    if (!area) return 0;
    // A package's frame offset times the frame duration can pass the 32-bit
    // range: such an offset is held at its end.
    const int64_t ms = static_cast<int64_t>(m_iFrameOffset) * area->GetFrameDuration();
    // With 33 ms frames, an offset of 100,000,000 frames would be 3,300,000,000 ms and is held at
    // 2,147,483,647.
    return static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

// Only whole frames are stored and the division rounds toward zero: 50 ms at 33 ms a frame is kept
// as 1 frame and reads back as 33 ms. The cast to a signed type lets a negative offset stay
// negative. Without an area nothing changes.
void AreaInstance::SetTimeOffset(int32_t ms) {
    if (const Area* area = GetArea()) m_iFrameOffset = ms / static_cast<int32_t>(area->GetFrameDuration());
}

// An offset that would reach before zero is not applied: with -100, time 250 becomes 150 but time
// 40 stays 40. The offset is widened before it is negated because the negative of INT32_MIN does
// not fit 32 bits. The final unsigned addition wraps, which performs the subtraction.
uint32_t AreaInstance::OffsetTime(uint32_t time) const {
    const int32_t offset = GetTimeOffset();
    if (offset < 0 && time < static_cast<uint32_t>(-static_cast<int64_t>(offset))) return time;
    return time + static_cast<uint32_t>(offset);
}

// Guards against an area that contains itself through its instances. A busy area notes the cycle
// and is not entered again, so callers see null both for that case and for no area, and simply
// stop.
Area* AreaInstance::EnterableArea() const {
    Area* area = GetArea();
    if (!area || !area->IsBusy()) return area;
    area->NoteCycle();
    return nullptr;
}

void AreaInstance::Tick(uint32_t time, uint32_t stepMs, bool changed) {
    if (Area* area = EnterableArea())
        m_InstanceLink.m_pTimingStrategy->TickArea(area, OffsetTime(time), stepMs, changed);
}

void AreaInstance::SetTime(uint32_t time, bool changed, bool propagate) {
    if (Area* area = EnterableArea())
        m_InstanceLink.m_pTimingStrategy->SetTime(area, OffsetTime(time), changed, propagate);
}

void AreaInstance::SetPlaying(bool playing, bool) {
    // A cycle ends by itself here: the area stores the flag before it tells its widgets.
    if (Area* area = GetArea()) m_InstanceLink.m_pTimingStrategy->SetPlaying(area, playing);
}

void AreaInstance::Draw() {
    if (Area* area = EnterableArea()) DrawArea(area);
}

// Draws the area under this instance's transform, blending level and tint. Whatever is pushed
// before area->Draw is popped after it, in reverse order on the display stack.
void AreaInstance::DrawArea(Area* area) {
    Acceptor* scaleState = m_pCurrentState ? m_pCurrentState->CastTo(&ScaleState::s_TypeInfo) : nullptr;
    const ScaleState* state = static_cast<const ScaleState*>(scaleState);
    MatrixStack* matrices = MatrixStack::Get();
    DisplayStack* display = DisplayStack::Get();
    bool pushed = false;
    if (state && matrices) {
        const bool translate = Differs(state->m_Position.x, 0.0) || Differs(state->m_Position.y, 0.0);
        const bool rotate = Differs(state->m_fRotation, 0.0);
        const bool scale = Differs(state->m_Scale.x, 1.0) || Differs(state->m_Scale.y, 1.0);
        // One push covers all three steps and is left out when none applies; the flag tells the
        // end of the method whether to pop.
        pushed = translate || rotate || scale;
        if (pushed) matrices->Push();
        if (translate) matrices->Translate(state->m_Position.x, state->m_Position.y, 0.0f);
        if (rotate) matrices->Rotate(state->m_Origin.x, state->m_Origin.y, 0.0f, state->m_fRotation);
        if (scale) matrices->Scale(state->m_Scale.x, state->m_Scale.y, 1.0f);
    }
    const ScreenColor white(0xFFFFFFFFu);
    // White counts as no tint and skips the colour push. The colour is read from any kind of
    // state, while the transform needs a ScaleState.
    const bool tinted = display && m_pCurrentState && !(m_pCurrentState->m_UniformColor == white);
    if (display) display->PushBlending();
    if (tinted) display->PushColor(m_pCurrentState->m_UniformColor);
    area->Draw(this);
    if (tinted) display->PopColor();
    if (display) display->PopBlending();
    if (pushed) matrices->Pop();
}

// Pushes exactly one text and one material whenever a display stack exists, so PopElementOverrides
// can pop one of each without knowing what was found. The element's override comes first, then the
// instance's own choice, then whatever is already on top.
void AreaInstance::PushElementOverrides(const Element* element) const {
    DisplayStack* display = DisplayStack::Get();
    if (!display) return;
    TextLayoutCache* cache = nullptr;
    const WString* text = element ? FindText(element->GetId(), &cache) : nullptr;
    if (!text) {
        text = GetOwnString();
        cache = text ? const_cast<TextLayoutCache*>(&m_TextCache) : nullptr;
    }
    // Without a text or a material of its own for the element, the level
    // below shows through: an outer instance's choice for its element.
    if (text)
        display->PushTextOverride(text, cache);
    else
        display->PushTextOverride(display->GetTextOverride(), display->GetTextOverrideCompanion());
    Material* material = element ? FindMaterial(element->GetId()) : nullptr;
    // An element without a material of its own, or with a null override, takes the instance's
    // material.
    if (!material) material = m_pMaterial;
    display->PushMaterialOverride(material ? material : display->GetMaterialOverride());
}

void AreaInstance::PopElementOverrides() const {
    if (DisplayStack* display = DisplayStack::Get()) {
        display->PopTextOverride();
        display->PopMaterialOverride();
    }
}

// A static box gives only its size, moved to the origin. A dynamic one is the union of the bounds
// of the active elements. An area that is missing or already busy gives an empty rect, which ends
// the recursion of nested measuring.
Rect AreaInstance::GetRect() const {
    Area* area = EnterableArea();
    if (!area) return Rect{};
    if (!area->IsBoundingBoxDynamic()) {
        const Rect& box = area->GetStaticBoundingBox();
        return Rect{0, static_cast<int16_t>(box.m_sRight - box.m_sLeft), 0,
                    static_cast<int16_t>(box.m_sBottom - box.m_sTop)};
    }
    // Starting from zeros keeps the origin inside the union: a single element from 20 to 50 gives
    // 0 to 50, not 20 to 50.
    Rect rect{};
    // Held for the whole loop, because measuring a widget can lead back to this same area.
    Area::BusyScope busy(*area, Area::kMeasuring);
    for (Element* element : area->m_Elements) {
        Widget* widget = element->GetWidget();
        if (!element->IsActive() || !widget) continue;
        // The bounds are taken with the element's overrides in place, since a widget's size can
        // depend on its text or material.
        PushElementOverrides(element);
        const Rect bounds = widget->GetQuad().GetBounds();
        PopElementOverrides();
        rect.m_sLeft = std::min(rect.m_sLeft, bounds.m_sLeft);
        rect.m_sRight = std::max(rect.m_sRight, bounds.m_sRight);
        rect.m_sTop = std::min(rect.m_sTop, bounds.m_sTop);
        rect.m_sBottom = std::max(rect.m_sBottom, bounds.m_sBottom);
    }
    return rect;
}

// --- AreaInstance properties -----------------------------------------------------------

RefPtr<AnonymousType> AreaInstance::GetStringProperty(AnonymousType* qualifier) {
    // An element key reports only that element's override and gives an empty string when it has
    // none; the instance's own string is not used instead.
    if (const Id* key = ElementKey(qualifier)) {
        const WString* text = FindText(*key, nullptr);
        return new SpecificType<WString>(text ? *text : WString());
    }
    return new SpecificType<WString>(m_pResourceEntry ? *m_pResourceEntry : m_Text);
}

void AreaInstance::SetStringProperty(AnonymousType* value, AnonymousType* qualifier) {
    const SpecificType<WString>* typed = TypeCast<WString>(value);
    // A value of another type acts as an empty string. For an element this still stores an
    // override, so the element gets an empty text and not the instance's.
    const WString text = typed ? typed->m_Value : WString();
    if (const Id* key = ElementKey(qualifier))
        SetTextOverride(*key, text);
    else
        SetText(text);
}

RefPtr<AnonymousType> AreaInstance::GetResourceIdProperty(AnonymousType* qualifier) {
    const Id* key = ElementKey(qualifier);
    return new SpecificType<StringResourceExternalId>(key ? GetResourceId(*key) : m_ResourceId);
}

void AreaInstance::SetResourceIdProperty(AnonymousType* value, AnonymousType* qualifier) {
    const SpecificType<StringResourceExternalId>* typed = TypeCast<StringResourceExternalId>(value);
    const StringResourceExternalId id = typed ? typed->m_Value : StringResourceExternalId{};
    if (const Id* key = ElementKey(qualifier))
        SetResourceOverride(*key, id);
    else
        SetResourceId(id);
}

RefPtr<AnonymousType> AreaInstance::GetMaterialProperty(AnonymousType* qualifier) {
    const Id* key = ElementKey(qualifier);
    return new SpecificType<EngineObject*>(key ? FindMaterial(*key) : m_pMaterial);
}

void AreaInstance::SetMaterialProperty(AnonymousType* value, AnonymousType* qualifier) {
    EngineObject* given = GetEngineObjectValue(value);
    // Null or an object that is not a Material clears the setting.
    Material* material = given ? static_cast<Material*>(given->CastTo(&Material::s_TypeInfo)) : nullptr;
    if (const Id* key = ElementKey(qualifier))
        SetMaterialOverride(*key, material);
    else
        m_pMaterial = material;
}

// --- AutonomousAreaInstance ------------------------------------------------------------

AutonomousAreaInstance::AutonomousAreaInstance() { m_InstanceLink.SetTimingStrategy(&TickTimingStrategy::s_TypeInfo); }

// Needs a timing strategy in the link, as there is no null check; the constructor above installs
// one.
static bool IsEventTriggered(const AreaLink& link) {
    return link.m_pTimingStrategy->CastTo(&EventTriggeredTimingStrategy::s_TypeInfo) != nullptr;
}

// Moves the area to this instance's own time plus its offset, so that drawing and measuring see
// the right moment. Event triggered areas keep the time they have. Callers check EnterableArea
// first, so a busy area is not moved in the middle of its work.
void AutonomousAreaInstance::Align() const {
    Area* area = GetArea();
    if (area && !IsEventTriggered(m_InstanceLink)) area->SetTime(OffsetTime(m_TimeState.m_uiTime), false, false);
}

void AutonomousAreaInstance::Draw() {
    Area* area = EnterableArea();
    if (!area) return;
    Align();
    DrawArea(area);
}

// Only the alignment depends on the area; the size is still answered when there is none or it is
// busy.
Rect& AutonomousAreaInstance::GetSize(Rect& rect) const {
    if (EnterableArea()) Align();
    return Widget::GetSize(rect);
}

Quad AutonomousAreaInstance::GetQuad() {
    if (EnterableArea()) Align();
    return Widget::GetQuad();
}

// Passes the flag on only when propagating to an event triggered area. In other cases the call
// does nothing, and m_TimeState is not touched.
void AutonomousAreaInstance::SetPlaying(bool playing, bool propagate) {
    Area* area = GetArea();
    if (area && propagate && IsEventTriggered(m_InstanceLink))
        m_InstanceLink.m_pTimingStrategy->SetPlaying(area, playing);
}

void AutonomousAreaInstance::Tick(uint32_t time, uint32_t stepMs, bool changed) {
    Area* area = EnterableArea();
    if (!area) return;
    const int32_t offset = GetTimeOffset();
    // The strategy works on a copy in the area's time. The results are converted back to the
    // instance's time afterwards.
    AreaTimeState state = m_TimeState;
    state.m_uiTime = OffsetTime(m_TimeState.m_uiTime);
    // Here the offset reaches before zero, so OffsetTime left the time unshifted. The step then
    // grows by that time and is held at 0 or above: with offset -100, time 40 and step 16 it
    // becomes 56.
    if (static_cast<int64_t>(offset) + static_cast<int32_t>(m_TimeState.m_uiTime) < 0) {
        const int64_t sum = static_cast<int64_t>(static_cast<int32_t>(stepMs)) + static_cast<int32_t>(state.m_uiTime);
        stepMs = sum < 0 ? 0u : static_cast<uint32_t>(sum);
    }
    m_InstanceLink.m_pTimingStrategy->TickInstance(state, area, OffsetTime(time), stepMs, changed);
    // Undoes the shift, again by unsigned wrapping: with offset -100, an area time of 150 is
    // stored as 250.
    m_TimeState.m_uiTime = state.m_uiTime - static_cast<uint32_t>(offset);
    m_TimeState.m_iFrame = state.m_iFrame;
    m_TimeState.m_uiPlaying = state.m_uiPlaying;
}

// Counts whole frames of the instance's own time, without the offset: 100 ms at 33 ms a frame is
// frame 3.
int32_t AutonomousAreaInstance::GetInstanceFrame() const {
    const Area* area = GetArea();
    return area ? static_cast<int32_t>(m_TimeState.m_uiTime / area->GetFrameDuration()) : 0;
}

// Sets the time to the start of the frame, so frame 3 at 33 ms is 99 ms. Without an area the frame
// duration is unknown, and false reports that nothing was set.
bool AutonomousAreaInstance::SetInstanceFrame(int32_t frame) {
    const Area* area = GetArea();
    if (!area) return false;
    m_TimeState.m_uiTime = static_cast<uint32_t>(frame) * area->GetFrameDuration();
    return true;
}

}  // namespace quarn
