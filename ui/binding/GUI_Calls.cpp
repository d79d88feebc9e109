/*
 * Changes and queries UI objects by numeric id: an id is resolved to an area, element, page or
 * package, its type is checked where that matters, and the object is written or the caller's
 * out-pointer filled. In the keyframe calls, -2 writes every keyframe's state and 0 or more writes
 * that of one keyframe. For images and texts, -1 sets a pending override on the bound widget
 * instead. Failures come back as false or as a GUI_e code. The focus calls depend on the engine's
 * current input slot, and text icons go into a table on the engine.
 */
#include "ui/binding/detail/GUI_Calls.h"

#include "engine/rendering/materials/MAT.h"

#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

using namespace quarn;

namespace {

// Selectors for the keyframe argument; values from 0 up are frame indexes for FindKeyframe.
constexpr int32_t kOwnOverride = -1;
constexpr int32_t kEveryKeyframe = -2;

// Turns the no-object id into null before resolving, so a caller needs one null check for both an
// unset id and one that resolves to nothing.
Element* CallElement(ObjectId id) { return id == kNoObjectId ? nullptr : ResolveId(id); }
Area* CallArea(ObjectId id) { return id == kNoObjectId ? nullptr : ResolveAreaId(id); }

// Calls `apply` on each state the selector picks: every keyframe's (-2) or
// the keyframe's of that frame index. False when no keyframe has the index
// or the selector names none.
template <class Apply>
bool ForSelectedStates(Element& element, int32_t keyframe, Apply&& apply) {
    if (keyframe == kEveryKeyframe) {
        for (Keyframe* k : element.m_Keyframes)
            if (k && k->m_pState) apply(*k->m_pState);
        // True even when no state was reached: an element without keyframes is not a failure here.
        return true;
    }
    if (keyframe < 0) return false;
    Keyframe* k = element.FindKeyframe(keyframe);
    if (!k) return false;
    // A keyframe without a state still counts as found, so the call succeeds without writing.
    if (k->m_pState) apply(*k->m_pState);
    return true;
}

// The same over the image states of an image element.
template <class Apply>
bool ForImageStates(Element& element, int32_t keyframe, Apply&& apply) {
    return ForSelectedStates(element, keyframe, [&](State& state) {
        // States of another type are skipped without changing the result. The check has to come
        // first, because the static cast does not test the type itself.
        if (IsKindOfType(&state, ImageState::s_TypeInfo)) apply(static_cast<ImageState&>(state));
    });
}

uint8_t CallInputSlot() {
    EngineZQV* engine = EngineZQV::Get();
    return engine ? engine->m_ucInputSlot : 0;
}

// The bound image's pending values; a framework image without them takes
// no override.
ImageZQV* Bound(Widget& image) { return dynamic_cast<ImageZQV*>(&image); }

// A component out of the integer range (an infinity, a NaN, a huge value
// from AI code) gives 0, the low byte of the processor's integer-indefinite
// result, rather than an undefined conversion.
uint32_t ColourByte(float component) {
    const float scaled = component * 255.0f;
    // Written as a negated range test because a NaN fails both comparisons and so takes this
    // return too.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    // Keeping the low byte wraps values outside 0 to 1 and does not clamp them: 1.0 gives 255, but
    // 2.0 gives 510, which becomes 254.
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

// Alpha is the top byte. The top byte of rgb must be 0, or its bits would be mixed into the alpha
// that is kept.
void WriteKeepingAlpha(ScreenColor& colour, uint32_t rgb) { colour.m_uiColor = (colour.m_uiColor & 0xFF000000u) | rgb; }

// An image call: the own override for -1, else the selected image states.
template <class Override, class Apply>
bool ImageCall(ObjectId id, int32_t keyframe, Override&& override, Apply&& apply) {
    // The widget is dereferenced below without a null check, which relies on this lookup accepting
    // only elements that hold an image.
    Element* element = ResolveIdOfWidget(id, Image::s_TypeInfo);
    if (!element) return false;
    // Selectors below -2 go on to ForImageStates and give false there, unlike in the colour and
    // keyframe position calls, which answer true for them.
    if (keyframe == kOwnOverride) return override(*element->GetWidget());
    return ForImageStates(*element, keyframe, apply);
}

}  // namespace

bool GUI_fn_bSetElementColor(int32_t lKeyframe, ObjectId ulElement, float fRed, float fGreen, float fBlue,
                             uint32_t ulCorner) {
    // Keeps the index ulCorner - 1 used below within the four corner colours.
    if (ulCorner > 4) return false;
    // These selectors succeed without any effect, and they do so before the id is resolved, so
    // even an unknown element gives true.
    if (lKeyframe == kOwnOverride || lKeyframe < kEveryKeyframe) return true;
    Element* element = CallElement(ulElement);
    if (!element) return false;
    const bool image = IsExactType(element->GetWidget(), Image::s_TypeInfo);
    // Corners exist on images only.
    if (ulCorner != 0 && !image) return false;
    // Red goes in the low byte, then green, then blue: (1.0, 0.5, 0.0) gives 0x00007FFF. The top
    // byte stays 0, as WriteKeepingAlpha needs.
    const uint32_t rgb = ColourByte(fRed) | ColourByte(fGreen) << 8 | ColourByte(fBlue) << 16;
    return ForSelectedStates(*element, lKeyframe, [&](State& state) {
        // An element that is not an image takes one uniform colour per state; an image state has
        // four corner colours instead.
        if (!image) {
            WriteKeepingAlpha(state.m_UniformColor, rgb);
            return;
        }
        if (!IsKindOfType(&state, ImageState::s_TypeInfo)) return;
        ScreenColor* colours = static_cast<ImageState&>(state).m_aColors;
        // 0 writes all four corners. Corners 1 to 4 are one above the array index, so corner 4
        // writes entry 3.
        if (ulCorner == 0)
            for (int i = 0; i < 4; ++i) WriteKeepingAlpha(colours[i], rgb);
        else
            WriteKeepingAlpha(colours[ulCorner - 1], rgb);
    });
}

bool GUI_fn_bSetKeyframePosition(int32_t lKeyframe, ObjectId ulElement, int16_t wX, int16_t wY) {
    // As in the colour call, -1 has no effect here and gives true. Images and texts have position
    // calls of their own that do take -1.
    if (lKeyframe == kOwnOverride || lKeyframe < kEveryKeyframe) return true;
    Element* element = CallElement(ulElement);
    if (!element) return false;
    return ForSelectedStates(*element, lKeyframe, [&](State& state) { state.SetPosition({wX, wY}); });
}

namespace {

// Region values: the u scale is the region's right, the v scale its bottom,
// the u offset its left and the v offset its top.
bool SetImageRegion(ObjectId id, int32_t keyframe, float value, uint32_t bit, float ImageZQV::*pending,
                    float Region::*field) {
    // One body serves the four region calls: one member pointer names the pending field for -1,
    // the other the region edge for the keyframe states.
    return ImageCall(
        id, keyframe,
        [&](Widget& widget) {
            ImageZQV* image = Bound(widget);
            if (!image) return false;
            image->*pending = value;
            // The bit records that this value was set. It is added with OR so that overrides
            // already pending on the image are kept.
            image->m_ulPendingOverrides |= bit;
            return true;
        },
        [&](ImageState& state) { state.m_TextureRegion.*field = value; });
}

}  // namespace

bool GUI_fn_bSetImageRegionWidth(ObjectId ulElement, int32_t lKeyframe, float fValue) {
    // The value becomes the right edge as it stands and is not added to the left one: with a left
    // of 0.25, a value of 0.5 spans 0.25 to 0.5.
    return SetImageRegion(ulElement, lKeyframe, fValue, ImageZQV::kUScale, &ImageZQV::m_fUScale, &Region::m_fRight);
}
bool GUI_fn_bSetImageRegionHeight(ObjectId ulElement, int32_t lKeyframe, float fValue) {
    return SetImageRegion(ulElement, lKeyframe, fValue, ImageZQV::kVScale, &ImageZQV::m_fVScale, &Region::m_fBottom);
}
bool GUI_fn_bSetImageRegionX(ObjectId ulElement, int32_t lKeyframe, float fValue) {
    return SetImageRegion(ulElement, lKeyframe, fValue, ImageZQV::kUOffset, &ImageZQV::m_fUOffset, &Region::m_fLeft);
}
bool GUI_fn_bSetImageRegionY(ObjectId ulElement, int32_t lKeyframe, float fValue) {
    return SetImageRegion(ulElement, lKeyframe, fValue, ImageZQV::kVOffset, &ImageZQV::m_fVOffset, &Region::m_fTop);
}

bool GUI_fn_bSetImagePosition(ObjectId ulElement, int32_t lKeyframe, int32_t lX, int32_t lY) {
    // The pending fields are assigned the values without a cast, while a state's position is
    // narrowed to 16 bits, so 70000 would be stored there as 4464.
    return ImageCall(
        ulElement, lKeyframe, [&](Widget& widget) {
            ImageZQV* image = Bound(widget);
            if (!image) return false;
            image->m_lPositionX = lX;
            image->m_lPositionY = lY;
            image->m_ulPendingOverrides |= ImageZQV::kPosition;
            return true;
        },
        [&](ImageState& state) { state.SetPosition({static_cast<short>(lX), static_cast<short>(lY)}); });
}

bool GUI_fn_bSetImageSize(ObjectId ulElement, int32_t lKeyframe, int32_t lWidth, int32_t lHeight) {
    return ImageCall(
        ulElement, lKeyframe, [&](Widget& widget) {
            ImageZQV* image = Bound(widget);
            if (!image) return false;
            image->m_lWidth = lWidth;
            image->m_lHeight = lHeight;
            // Width and height are marked together, since both were just replaced.
            image->m_ulPendingOverrides |= ImageZQV::kWidth | ImageZQV::kHeight;
            return true;
        },
        [&](ImageState& state) {
            // A state keeps edges and not a size, so the left and top stay and the other two move:
            // a left of 10 with a width of 100 gives a right of 110.
            state.m_Rect.m_sRight = static_cast<int16_t>(state.m_Rect.m_sLeft + lWidth);
            state.m_Rect.m_sBottom = static_cast<int16_t>(state.m_Rect.m_sTop + lHeight);
        });
}

bool GUI_fn_bSetImageRotation(ObjectId ulElement, int32_t lKeyframe, float fDegrees) {
    // Both paths store the angle in degrees as given, without wrapping: 450 stays 450.
    return ImageCall(
        ulElement, lKeyframe, [&](Widget& widget) {
            ImageZQV* image = Bound(widget);
            if (!image) return false;
            image->m_fRotation = fDegrees;
            image->m_ulPendingOverrides |= ImageZQV::kRotation;
            return true;
        },
        [&](ImageState& state) { state.m_fRotation = fDegrees; });
}

bool GUI_fn_bSetTextPosition(ObjectId ulElement, int32_t lKeyframe, int32_t lX, int32_t lY) {
    Element* element = ResolveIdOfWidget(ulElement, Text::s_TypeInfo);
    if (!element) return false;
    if (lKeyframe == kOwnOverride) {
        // Only the bound text class has a pending position; another text widget gives false for
        // -1, though its keyframes can still be set.
        auto* text = dynamic_cast<TextZQV*>(element->GetWidget());
        if (!text) return false;
        text->SetPendingPosition(lX, lY);
        return true;
    }
    // No check of the state's type is needed, because the position is set through the State base.
    return ForSelectedStates(*element, lKeyframe, [&](State& state) {
        state.SetPosition({static_cast<short>(lX), static_cast<short>(lY)});
    });
}

// ---------------------------------------------------------------------------
// Areas and elements.

bool GUI_fn_bSetAreaVisible(ObjectId ulArea, uint8_t ucVisible, uint8_t ucElements) {
    Area* area = CallArea(ulArea);
    if (!area) return false;
    // Only the lowest bit of ucVisible counts: 1 and 3 show the area, 2 hides it. The bit is
    // stored unshifted, which relies on kVisible being bit 0; the other flags are kept.
    area->m_ucFlags = static_cast<uint8_t>((area->m_ucFlags & ~Area::kVisible) | (ucVisible & 1u));
    // Overwrites each element's active setting, so an element switched off on its own before is
    // switched on again with the area.
    if (ucElements)
        for (Element* element : area->m_Elements)
            if (element) element->SetActive((ucVisible & 1u) != 0);
    return true;
}

bool SetCurrentFrame(ObjectId ulArea, uint8_t ucPlaying) {
    Area* area = CallArea(ulArea);
    if (!area) return false;
    // Sets whether the area plays, any non-zero value meaning yes; no frame number is involved.
    area->SetPlaying(ucPlaying != 0, false);
    return true;
}

namespace {

// Null covers both an id that does not resolve and an element holding another kind of widget.
AutonomousAreaInstance* ResolveAutonomous(ObjectId id) {
    Element* element = ResolveIdOfWidget(id, AutonomousAreaInstance::s_TypeInfo);
    return element ? static_cast<AutonomousAreaInstance*>(element->GetWidget()) : nullptr;
}

}  // namespace

int32_t GUI_fn_lSetAreaFrame(ObjectId ulId, int32_t lFrame, int32_t lMode) {
    switch (lMode) {
        case 0:
        case 1: {
            Area* area = CallArea(ulId);
            if (!area) return GUI_e_AreaNotFound;
            // A frame becomes a time through the area's frame duration: frame 10 at a duration of
            // 33 is time 330. The frame is converted to unsigned, so it must not be negative.
            area->SetTime(static_cast<uint32_t>(lFrame) * area->GetFrameDuration(), true, false);
            return GUI_e_Ok;
        }
        case 2: {
            // In this mode the id names an element that holds an autonomous instance, not an area.
            AutonomousAreaInstance* instance = ResolveAutonomous(ulId);
            Area* area = instance ? instance->GetArea() : nullptr;
            if (!area) return GUI_e_Failed;
            const uint32_t time = static_cast<uint32_t>(lFrame) * area->GetFrameDuration();
            // The instance has a time state of its own, which is set and marked as playing before
            // SetTime is called.
            instance->m_TimeState.m_uiTime = time;
            instance->m_TimeState.m_uiPlaying = 1;
            instance->SetTime(time, false, false);
            return GUI_e_Ok;
        }
        default: return GUI_e_Unsupported;
    }
}

int32_t GUI_fn_lIsAreaPlaying(int32_t lMode, ObjectId ulId, uint8_t* pucPlaying) {
    switch (lMode) {
        // Modes 0 and 1 ask the area, mode 2 one instance's own time state, so the answers can
        // differ for the same area. The out value is written only on GUI_e_Ok.
        case 0:
        case 1: {
            Area* area = CallArea(ulId);
            if (!area) return GUI_e_AreaNotFound;
            *pucPlaying = area->IsPlaying() ? 1 : 0;
            return GUI_e_Ok;
        }
        case 2: {
            AutonomousAreaInstance* instance = ResolveAutonomous(ulId);
            if (!instance) return GUI_e_Failed;
            // An instance without an area has its own code here, whereas GUI_fn_lSetAreaFrame
            // answers GUI_e_Failed for it.
            if (!instance->GetArea()) return GUI_e_AreaNotFound;
            *pucPlaying = instance->m_TimeState.m_uiPlaying ? 1 : 0;
            return GUI_e_Ok;
        }
        default: return GUI_e_Unsupported;
    }
}

int32_t GUI_fn_lCheckArea(ObjectId ulArea) { return CallArea(ulArea) ? GUI_e_Ok : GUI_e_AreaMissing; }

namespace {

// Takes the rectangle from the widget's quad and not from a keyframe's state. Without a widget
// there are no bounds, and the output is left as it was.
bool ElementBounds(ObjectId id, Rect& bounds) {
    Element* element = CallElement(id);
    Widget* widget = element ? element->GetWidget() : nullptr;
    if (!widget) return false;
    bounds = widget->GetQuad().GetBounds();
    return true;
}

}  // namespace

bool GUI_fn_bGetElementPosition(ObjectId ulElement, float* pfVector) {
    Rect bounds;
    if (!ElementBounds(ulElement, bounds)) return false;
    // pfVector needs room for three floats, as the third is set to 0. On failure none of them is
    // written.
    pfVector[0] = bounds.m_sLeft;
    pfVector[1] = bounds.m_sTop;
    pfVector[2] = 0.0f;
    return true;
}

bool GUI_fn_bGetElementSize(ObjectId ulElement, float* pfVector) {
    Rect bounds;
    if (!ElementBounds(ulElement, bounds)) return false;
    // The rectangle holds edges, so the size is their difference: 10 to 110 gives 100.
    pfVector[0] = static_cast<float>(bounds.m_sRight - bounds.m_sLeft);
    pfVector[1] = static_cast<float>(bounds.m_sBottom - bounds.m_sTop);
    pfVector[2] = 0.0f;
    return true;
}

// ---------------------------------------------------------------------------
// Ids.

int32_t GUI_fn_lGetPackageSlot(uint32_t ulKey) {
    EngineZQV* engine = EngineZQV::Get();
    // The -1 for a missing engine is the value GUI_fn_lGetAreaId answers with GUI_e_NoId, so the
    // result can be passed on unchecked.
    return engine ? engine->FindSlotByKey(ulKey) : -1;
}

int32_t GUI_fn_lGetAreaId(int32_t lSlot, ObjectId* pulId, uint32_t ulNameId) {
    if (lSlot == -1) return GUI_e_NoId;
    Package* package = FindIdTable(static_cast<ObjectId>(lSlot));
    if (!package) return GUI_e_PackageNotLoaded;
    for (uint32_t i = 0; i < package->GetAreaCount(); ++i) {
        Area* area = package->GetArea(i);
        // Empty places are skipped but still counted, because the id is built from the position in
        // the package.
        if (!area || area->GetId() != ulNameId) continue;
        // The area index sits in the id from bit 11 up, so index 3 adds 6144. An index past the
        // limit would run into the element's bits, so no id is given.
        if (i >= kIdMaxAreas) {
            *pulId = kNoObjectId;
            return GUI_e_IdOutOfRange;
        }
        *pulId = (i << 11) + IdSlot(static_cast<ObjectId>(lSlot)) + kIdAreaKind;
        return GUI_e_Ok;
    }
    return GUI_e_AreaNotFound;
}

int32_t GUI_fn_lGetElementId(ObjectId ulArea, ObjectId* pulId, uint32_t ulNameId) {
    if (ulArea == kNoObjectId) return GUI_e_NoId;
    // Looking for the package first tells one that is not loaded from an area missing in a loaded
    // one.
    if (!FindIdTable(ulArea)) return GUI_e_PackageNotLoaded;
    Area* area = ResolveAreaId(ulArea);
    if (!area) return GUI_e_AreaNotFound;
    for (uint32_t j = 0; j < area->GetElementCount(); ++j) {
        Element* element = area->m_Elements[j];
        if (!element || element->GetId() != ulNameId) continue;
        // The element index sits from bit 23 up: element 2 of area 3 adds 16777216 + 6144 to the
        // slot and kind.
        if (j >= kIdMaxElements) {
            *pulId = kNoObjectId;
            return GUI_e_IdOutOfRange;
        }
        *pulId = (j << 23) + (IdAreaIndex(ulArea) << 11) + IdSlot(ulArea) + kIdElementKind;
        return GUI_e_Ok;
    }
    // The same code answers for a missing area and for a name that no element has.
    return GUI_e_AreaNotFound;
}

int32_t GUI_fn_lGetInstanceAreaId(ObjectId ulElement, ObjectId* pulId) {
    if (ulElement == kNoObjectId) return GUI_e_NoId;
    Element* element = ResolveId(ulElement);
    if (!element) return GUI_e_ObjectNotFound;
    Widget* widget = element->GetWidget();
    if (!IsKindOfType(widget, AreaInstance::s_TypeInfo)) return GUI_e_WrongType;
    const AreaLink& link = static_cast<AreaInstance*>(widget)->m_InstanceLink;
    Area* area = link.GetArea();
    // An id can only be built for an area owned by a package, since it needs that package's slot.
    if (!area || !IsKindOfType(link.m_pOwner, Package::s_TypeInfo)) return -1;
    auto* package = static_cast<Package*>(link.m_pOwner);
    EngineZQV* engine = EngineZQV::Get();
    const uint32_t count = engine ? engine->GetSlotCount() : 0;
    // The link gives pointers while an id needs numbers, so the slot is found by comparing
    // packages and the area index by comparing areas.
    for (uint32_t i = 0; i < count; ++i) {
        const PackageSlot* slot = engine->GetSlot(i);
        if (slot->m_pPackage != package) continue;
        for (uint32_t index = 0; index < package->GetAreaCount(); ++index) {
            if (package->GetArea(index) != area) continue;
            if (index >= kIdMaxAreas) {
                *pulId = kNoObjectId;
                return GUI_e_IdOutOfRange;
            }
            *pulId = (index << 11) + IdSlot(slot->m_ulSlotId) + kIdElementKind;
            return GUI_e_Ok;
        }
        // The package was found but does not list the area, so searching further slots would not
        // help.
        return -1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Focus.

int32_t GUI_fn_lGetFocusedElementId(ObjectId ulPage, uint32_t* pulNameId) {
    Page* page = ResolvePageId(ulPage);
    if (!page) return GUI_e_PageNotFound;
    Focusable* focused = page->GetFocusedElement(CallInputSlot());
    if (!focused) return GUI_e_ObjectNotFound;
    *pulNameId = focused->GetId();
    return GUI_e_Ok;
}

int32_t GUI_fn_lSetFocusedElement(ObjectId ulPage, uint32_t ulNameId) {
    Page* page = ResolvePageId(ulPage);
    if (!page) return GUI_e_PageNotFound;
    for (Element* element : page->m_Elements) {
        // The type is tested along with the name because the cast below needs a Focusable; another
        // element with the same name id is passed over and the search goes on.
        if (!IsKindOfType(element, Focusable::s_TypeInfo) || element->GetId() != ulNameId) continue;
        page->SetFocus(CallInputSlot(), static_cast<Focusable*>(element));
        return GUI_e_Ok;
    }
    return GUI_e_ObjectNotFound;
}

int32_t GUI_fn_lGetRememberedElementId(ObjectId ulPage, uint32_t* pulNameId) {
    Page* page = ResolvePageId(ulPage);
    if (!page) return GUI_e_PageNotFound;
    // Differs from GUI_fn_lGetFocusedElementId only in asking GetFocus and not GetFocusedElement,
    // for the same input slot.
    Focusable* remembered = page->GetFocus(CallInputSlot());
    if (!remembered) return GUI_e_ObjectNotFound;
    *pulNameId = remembered->GetId();
    return GUI_e_Ok;
}

int32_t GUI_fn_bIsPageInDisplayStack(int32_t lStack, uint32_t ulNameId, uint8_t* pucFound) {
    *pucFound = 0;
    // Only the three display stacks are searched, whatever the number.
    EngineZQV* engine = EngineZQV::Get();
    PageStack* stack = engine && lStack >= 0 && lStack <= 2 ? engine->GetDisplayStack(lStack) : nullptr;
    // The found flag is already 0, so a missing engine or an unknown stack reads as "not there"
    // and not as an error.
    if (!stack) return GUI_e_Ok;
    for (uint32_t i = 0; i < stack->GetPageCount(); ++i) {
        Page* page = stack->GetPage(i);
        if (page && page->GetId() == ulNameId) {
            *pucFound = 1;
            break;
        }
    }
    return GUI_e_Ok;
}

// ---------------------------------------------------------------------------
// User data.

namespace {

// Elements and areas are both UserData, so the helpers below serve both and the flag only chooses
// how the id is resolved.
UserData* UserDataOf(ObjectId id, bool element) {
    if (element) return CallElement(id);
    return CallArea(id);
}

int32_t Missing(bool element) { return element ? GUI_e_ElementNotFound : GUI_e_AreaMissing; }

int32_t RemoveUserData(ObjectId id, const char* name, bool element) {
    UserData* object = UserDataOf(id, element);
    if (!object) return Missing(element);
    // GUI_e_Ok means that the object was found, not that it had an entry of this name. A null name
    // is hashed as an empty one.
    object->RemoveUserData(HashName(name ? name : ""));
    return GUI_e_Ok;
}

template <class T>
int32_t GetUserData(ObjectId id, const char* name, T* out, bool element) {
    UserData* object = UserDataOf(id, element);
    if (!object) return Missing(element);
    const Id key = HashName(name ? name : "");
    // Read into a local first, so that the caller's value stays as it was when the entry is not
    // found.
    T value{};
    bool found;
    if constexpr (std::is_same_v<T, float>)
        found = object->GetUserDataFloat(key, value);
    else
        found = object->GetUserDataInt(key, value);
    if (!found) return GUI_e_UserDataNotFound;
    *out = value;
    return GUI_e_Ok;
}

template <class T>
int32_t SetUserData(ObjectId id, const char* name, T value, bool element) {
    UserData* object = UserDataOf(id, element);
    if (!object) return Missing(element);
    const Id key = HashName(name ? name : "");
    Variant variant;
    if constexpr (std::is_same_v<T, float>)
        variant.SetFloat(value);
    else
        variant.SetInt(value);
    object->SetUserData(key, variant);
    // Reading the entry back shows whether it was stored. Only the kind is compared, so a missing
    // entry or one of another kind gives GUI_e_UserDataNotSet.
    const Variant* stored = object->FindUserData(key);
    return stored && stored->GetKind() == variant.GetKind() ? GUI_e_Ok : GUI_e_UserDataNotSet;
}

}  // namespace

// In these wrappers the last argument is true for element ids and false for area ids; the value's
// type chooses the int or float version.
int32_t GUI_fn_lRemoveElementUserData(ObjectId ulId, const char* szName) { return RemoveUserData(ulId, szName, true); }
int32_t GUI_fn_lRemoveAreaUserData(ObjectId ulId, const char* szName) { return RemoveUserData(ulId, szName, false); }
int32_t GUI_fn_lGetElementUserDataInt(ObjectId ulId, const char* szName, int32_t* plValue) {
    return GetUserData(ulId, szName, plValue, true);
}
int32_t GUI_fn_lGetAreaUserDataInt(ObjectId ulId, const char* szName, int32_t* plValue) {
    return GetUserData(ulId, szName, plValue, false);
}
int32_t GUI_fn_lGetElementUserDataFloat(ObjectId ulId, const char* szName, float* pfValue) {
    return GetUserData(ulId, szName, pfValue, true);
}
int32_t GUI_fn_lGetAreaUserDataFloat(ObjectId ulId, const char* szName, float* pfValue) {
    return GetUserData(ulId, szName, pfValue, false);
}
int32_t GUI_fn_lSetElementUserDataInt(ObjectId ulId, const char* szName, int32_t lValue) {
    return SetUserData(ulId, szName, lValue, true);
}
int32_t GUI_fn_lSetAreaUserDataInt(ObjectId ulId, const char* szName, int32_t lValue) {
    return SetUserData(ulId, szName, lValue, false);
}
int32_t GUI_fn_lSetElementUserDataFloat(ObjectId ulId, const char* szName, float fValue) {
    return SetUserData(ulId, szName, fValue, true);
}
int32_t GUI_fn_lSetAreaUserDataFloat(ObjectId ulId, const char* szName, float fValue) {
    return SetUserData(ulId, szName, fValue, false);
}

// ---------------------------------------------------------------------------
// Text icons.

void GUI_fn_vSetTextIcon(const char16_t* wszText, MAT_st_Material* pstMaterial) {
    // "\n" is a line break, not an icon; a lone backslash names no character.
    if (!wszText || wszText[0] != u'\\' || wszText[1] == 0 || wszText[1] == u'n') return;
    EngineZQV* engine = EngineZQV::Get();
    // The test for 0 layers also protects the subtraction below, which would wrap to 4294967295.
    if (!engine || !pstMaterial || pstMaterial->m_ucLayerCount == 0) return;
    // The icon's texture is the one in the first stage of the material's last layer.
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(pstMaterial, pstMaterial->m_ucLayerCount - 1u);
    if (layer->m_ucStageCount == 0 || !layer->m_pstStages) return;
    MAT_cl_Texture* texture = MAT_fn_pGetSlotTexture(&layer->m_pstStages[0].m_stSlot);
    if (!texture) return;
    // Only the character right after the backslash counts, so any text behind it is ignored.
    const uint16_t character = wszText[1];
    for (TextIcon& icon : engine->m_astTextIcons) {
        // Stops at the first entry that is free (character 0) or already has this character.
        // Entries fill from the front and are not freed here, so setting a character again
        // replaces its texture and adds no second entry. When the table is full, a new character
        // is dropped.
        if (icon.m_uwCharacter != 0 && icon.m_uwCharacter != character) continue;
        icon = TextIcon{character, texture};
        return;
    }
}
