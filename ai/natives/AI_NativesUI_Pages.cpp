// The UI (UI), continued: page stacks and page areas, area frames and
// playing, element visibility, blending, colours and positions, image
// values and materials, texts, list boxes and sliders. Most natives reorder
// their arguments for one engine UI call and hand its result on unchanged;
// the few that act at once do so on the resolved element, which must hold a
// widget of exactly the class they handle.
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "ui/binding/GUI.h"
#include "ui/core/Core.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace {

// The element of the id when its widget is exactly of that class; null for
// id -1 and anything else.
template <class W>
W* UiPagesWidget(AI_Word id) {
    // The -1 id is turned away before any lookup, so natives can pass a script's id straight in
    // and need only test the result for null.
    if (id == quarn::kNoObjectId) return nullptr;
    // The class is checked during the lookup, which is what makes the static_cast below valid.
    // Resolving with plain ResolveId here would let a widget of another class be read as W.
    quarn::Element* element = quarn::ResolveIdOfWidget(id, W::s_TypeInfo);
    return element ? static_cast<W*>(element->GetWidget()) : nullptr;
}

// For natives that work on the element itself and not on its widget, so no class is checked; an
// element with any widget will do.
quarn::Element* UiPagesElement(AI_Word id) { return id == quarn::kNoObjectId ? nullptr : quarn::ResolveId(id); }

// A pop command with the stack id and the all flag, queued as it stands: the
// command resolves nothing until it runs.
void UiPagesQueuePop(GUI_en_CommandKind kind, uint8_t all, int32_t stack) {
    // The queue's entry is overwritten whole before it is filled, so the fields not set here hold
    // their initial values and nothing from an earlier command.
    GUI_st_Command* command = GUI_fn_pAddCommand(&GUI_g_stCommandQueue);
    *command = GUI_st_Command{};
    command->m_ulKind = kind;
    command->m_lStack = stack;
    command->m_ucStackFlag = all;
}

}  // namespace

// ---- Pages and stacks
// -----------------------------------------------------------------

AI_Word AI_Function_UI_PushDisplayPage(const AI_Word* args) {
    // The last two arguments choose the stacks: 1, 0 means display only. UI_PushPage makes the
    // same call with 1, 1 for both stacks.
    return AI_fn_ulIntWord(PushPage(args[0], AI_fn_ucWordByte(args[1]), AI_fn_lWordInt(args[2]), 1, 0));
}

// The mirror of UI_PushDisplayPage: 0, 1 leaves the display stack alone and pushes on the input
// stack only.
AI_Word AI_Function_UI_PushInputPage(const AI_Word* args) {
    return AI_fn_ulIntWord(PushPage(args[0], AI_fn_ucWordByte(args[1]), AI_fn_lWordInt(args[2]), 0, 1));
}

// Undoes a push on both stacks with two separate commands, display first and input second,
// carrying the same flag and stack id. Both pages are still in place when this returns, since the
// commands have only been queued.
AI_Word AI_Function_UI_PopPage(const AI_Word* args) {
    UiPagesQueuePop(GUI_e_PopDisplayPage, AI_fn_ucWordByte(args[0]), AI_fn_lWordInt(args[1]));
    UiPagesQueuePop(GUI_e_PopInputPage, AI_fn_ucWordByte(args[0]), AI_fn_lWordInt(args[1]));
    return 0;
}

// Queues only the display half of UI_PopPage; the input stack keeps its page until UI_PopInputPage
// is called for it.
AI_Word AI_Function_UI_PopDisplayPage(const AI_Word* args) {
    UiPagesQueuePop(GUI_e_PopDisplayPage, AI_fn_ucWordByte(args[0]), AI_fn_lWordInt(args[1]));
    return 0;
}

AI_Word AI_Function_UI_PopInputPage(const AI_Word* args) {
    UiPagesQueuePop(GUI_e_PopInputPage, AI_fn_ucWordByte(args[0]), AI_fn_lWordInt(args[1]));
    return 0;
}

// The flag is the first word and the stack id the second. Any nonzero flag byte counts as on.
AI_Word AI_Function_UI_PreserveStackDisplay(const AI_Word* args) {
    PreserveStackDisplay(AI_fn_ucWordByte(args[0]) != 0, AI_fn_lWordInt(args[1]));
    return 0;
}

AI_Word AI_Function_UI_PreserveStackInput(const AI_Word* args) {
    PreserveStackInput(AI_fn_ucWordByte(args[0]) != 0, AI_fn_lWordInt(args[1]));
    return 0;
}

// The script gives the page first and the stack second, the reverse of the engine call. The call's
// own result is ignored; found starts at 0, so a call that writes nothing answers no.
AI_Word AI_Function_UI_IsPageInDisplayStack(const AI_Word* args) {
    uint8_t found = 0;
    GUI_fn_bIsPageInDisplayStack(AI_fn_lWordInt(args[1]), args[0], &found);
    return found;
}

AI_Word AI_Function_UI_ResetPageFocus(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bRequestPageResetFocus(args[0]));
}

// The first two words go through as they are and the third is read as a byte. The answer tells
// whether the request was accepted, not that the area has been pushed.
AI_Word AI_Function_UI_PushPageArea(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bRequestPushPageArea(args[0], args[1], AI_fn_ucWordByte(args[2])));
}

AI_Word AI_Function_UI_PopPageArea(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bRequestPopPageArea(args[0]));
}

// A failure answers 0, unlike UI_GetElementId, which answers -1. Scripts have to test the two
// results differently.
AI_Word AI_Function_UI_GetFocusedElementId(const AI_Word* args) {
    uint32_t id = 0;
    return GUI_fn_lGetFocusedElementId(args[0], &id) == GUI_e_Ok ? id : 0u;
}

// Returns the engine's status code, while UI_SetButtonFocus below returns a bool word.
AI_Word AI_Function_UI_SetFocusedElement(const AI_Word* args) {
    return AI_fn_ulIntWord(GUI_fn_lSetFocusedElement(args[0], args[1]));
}

// Has the same failure answer as UI_GetFocusedElementId: 0 whenever the status isn't Ok, even if
// the call wrote an id.
AI_Word AI_Function_UI_GetRememberedElementId(const AI_Word* args) {
    uint32_t id = 0;
    return GUI_fn_lGetRememberedElementId(args[0], &id) == GUI_e_Ok ? id : 0u;
}

AI_Word AI_Function_UI_SetButtonFocus(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bRequestButtonFocus(args[0], args[1], AI_fn_ucWordByte(args[2])));
}

// Registered under two numbers in the table below, so a change here reaches the scripts that use
// either.
AI_Word AI_Function_UI_SetFocusableSelectable(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bRequestFocusableSelectable(args[0], args[1], AI_fn_ucWordByte(args[2])));
}

// ---- Areas and instances
// -----------------------------------------------------------------

AI_Word AI_Function_UI_SetAreaFrame(const AI_Word* args) {
    // The third argument picks how the engine call treats the id and frame: 0 here, 1 in
    // UI_SetAreaFrameAt and 2 in UI_SetInstanceFrame. The three natives differ in nothing else.
    return AI_fn_ulIntWord(GUI_fn_lSetAreaFrame(args[0], AI_fn_lWordInt(args[1]), 0));
}

AI_Word AI_Function_UI_SetAreaFrameAt(const AI_Word* args) {
    return AI_fn_ulIntWord(GUI_fn_lSetAreaFrame(args[0], AI_fn_lWordInt(args[1]), 1));
}

// Makes the same call as UI_SetAreaFrame but drops the status and answers 1 whatever happened, so
// its result can't be used to detect a bad id.
AI_Word AI_Function_UI_GotoAreaFrame(const AI_Word* args) {
    GUI_fn_lSetAreaFrame(args[0], AI_fn_lWordInt(args[1]), 0);
    return 1;
}

AI_Word AI_Function_UI_SetInstanceFrame(const AI_Word* args) {
    return AI_fn_ulIntWord(GUI_fn_lSetAreaFrame(args[0], AI_fn_lWordInt(args[1]), 2));
}

// Time / frame duration, the lower frame between two.
AI_Word AI_Function_UI_GetAreaFrame(const AI_Word* args) {
    if (args[0] == quarn::kNoObjectId) return 0;
    const quarn::Area* area = quarn::ResolveAreaId(args[0]);
    // A frame duration of 0 has to be caught here, since the division below would be undefined
    // with it. Frame 0 is then the answer, as it is for an id that resolves to no area.
    if (!area || area->m_usFrameDuration == 0) return 0;
    // Integer division drops the rest: a time of 250 with a frame duration of 100 gives frame 2,
    // and so does 299.
    return static_cast<AI_Word>(area->m_uiTime / area->m_usFrameDuration);
}

// Takes the id of an element holding an autonomous area instance, not the id of an area. Any other
// id answers 0, which looks the same as an instance standing on its first frame.
AI_Word AI_Function_UI_GetInstanceFrame(const AI_Word* args) {
    const auto* instance = UiPagesWidget<quarn::AutonomousAreaInstance>(args[0]);
    return instance ? static_cast<AI_Word>(instance->GetInstanceFrame()) : 0u;
}

AI_Word AI_Function_UI_SetInstancePlaying(const AI_Word* args) {
    // The flag is written into the instance at once and not queued, so commands still waiting run
    // after it. An id of another widget class is ignored without a sign to the script.
    if (auto* instance = UiPagesWidget<quarn::AutonomousAreaInstance>(args[0]))
        instance->m_TimeState.m_uiPlaying = AI_fn_ucWordByte(args[1]);
    return 0;
}

// The flag counts only when the status is Ok; a failed call answers 0 and so reads as not playing.
AI_Word AI_Function_UI_IsAreaPlaying(const AI_Word* args) {
    uint8_t playing = 0;
    return GUI_fn_lIsAreaPlaying(0, args[0], &playing) == GUI_e_Ok ? playing : 0u;
}

// The second and third words are both read as bytes and handed on in the script's order.
AI_Word AI_Function_UI_SetAreaVisible(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetAreaVisible(args[0], AI_fn_ucWordByte(args[1]), AI_fn_ucWordByte(args[2])));
}

// Despite the engine call's name, the second word goes in as a byte and not as a full integer like
// the frame numbers above.
AI_Word AI_Function_UI_SetAreaPlaying(const AI_Word* args) {
    return AI_fn_ulBoolWord(SetCurrentFrame(args[0], AI_fn_ucWordByte(args[1])));
}

// ---- Elements and images
// -----------------------------------------------------------------

// The vector is written only on success; the result replaces the address.
AI_Word AI_Function_UI_GetElementPosition(const AI_Word* args) {
    // The array is left unset until the call fills it, so the early return on failure must stay
    // ahead of the write; otherwise the script would receive undefined values.
    float vector[3];
    if (!GUI_fn_bGetElementPosition(args[1], vector)) return 0;
    // The first word is the script's destination address and the second the element id. The whole
    // array is written, so the destination needs room for three floats.
    AI_fn_ulWriteWordValue(args[0], vector);
    return 1;
}

// Follows UI_GetElementPosition step by step: the destination keeps its old contents when the call
// fails, and the answer is 1 only after the write.
AI_Word AI_Function_UI_GetElementSize(const AI_Word* args) {
    float vector[3];
    if (!GUI_fn_bGetElementSize(args[1], vector)) return 0;
    AI_fn_ulWriteWordValue(args[0], vector);
    return 1;
}

// Acts on the element at once, while many natives here only queue a request. An id that resolves
// to nothing is skipped, and the answer is 0 in either case.
AI_Word AI_Function_UI_SetElementVisible(const AI_Word* args) {
    if (quarn::Element* element = UiPagesElement(args[0])) element->SetActive(AI_fn_ucWordByte(args[1]) != 0);
    return 0;
}

// An id that resolves to no element answers 0, the same as an element that is switched off.
AI_Word AI_Function_UI_IsElementVisible(const AI_Word* args) {
    const quarn::Element* element = UiPagesElement(args[0]);
    return element ? AI_fn_ulBoolWord(element->IsActive()) : 0u;
}

// Three bits: modes 4 to 7 read back as -4 to -1.
AI_Word AI_Function_UI_SetElementBlendingMode(const AI_Word* args) {
    if (quarn::Element* element = UiPagesElement(args[0])) element->SetBlendingMode(AI_fn_lWordInt(args[1]));
    return 0;
}

// Because of the three signed bits, a mode set as 5 comes back as 5 - 8 = -3, which the script
// sees as the word 0xFFFFFFFD. A script comparing modes must allow for this; 0 also stands for an
// element that wasn't found.
AI_Word AI_Function_UI_GetElementBlendingMode(const AI_Word* args) {
    const quarn::Element* element = UiPagesElement(args[0]);
    return element ? static_cast<AI_Word>(element->GetBlendingMode()) : 0u;
}

// The fifth script word moves to the front of the engine call. Words two to four are read as
// floats, and the sixth goes through unread, matching the signature b:ifffii.
AI_Word AI_Function_UI_SetElementColor(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetElementColor(AI_fn_lWordInt(args[4]), args[0], AI_fn_fWordFloat(args[1]),
                                                    AI_fn_fWordFloat(args[2]), AI_fn_fWordFloat(args[3]), args[5]));
}

// The fourth script word moves to the front. The two coordinates are cut to signed 16 bits, so
// they must lie within -32768 to 32767: 40000 would arrive as -25536.
AI_Word AI_Function_UI_SetKeyframePosition(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetKeyframePosition(AI_fn_lWordInt(args[3]), args[0], static_cast<int16_t>(args[1]),
                                                        static_cast<int16_t>(args[2])));
}

// The script passes the float before the integer, the engine call takes them the other way round.
// The other region natives and UI_SetImageRotation reorder their words in the same way.
AI_Word AI_Function_UI_SetImageRegionWidth(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetImageRegionWidth(args[0], AI_fn_lWordInt(args[2]), AI_fn_fWordFloat(args[1])));
}

AI_Word AI_Function_UI_SetImageRegionHeight(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetImageRegionHeight(args[0], AI_fn_lWordInt(args[2]), AI_fn_fWordFloat(args[1])));
}

AI_Word AI_Function_UI_SetImageRegionX(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetImageRegionX(args[0], AI_fn_lWordInt(args[2]), AI_fn_fWordFloat(args[1])));
}

AI_Word AI_Function_UI_SetImageRegionY(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetImageRegionY(args[0], AI_fn_lWordInt(args[2]), AI_fn_fWordFloat(args[1])));
}

AI_Word AI_Function_UI_SetImageRotation(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bSetImageRotation(args[0], AI_fn_lWordInt(args[2]), AI_fn_fWordFloat(args[1])));
}

// The fourth script word goes ahead of the two coordinates, which are whole numbers here, unlike
// the floats of the region natives.
AI_Word AI_Function_UI_SetImagePosition(const AI_Word* args) {
    return AI_fn_ulBoolWord(
        GUI_fn_bSetImagePosition(args[0], AI_fn_lWordInt(args[3]), AI_fn_lWordInt(args[1]), AI_fn_lWordInt(args[2])));
}

// Shares the word order of UI_SetImagePosition: the last script word comes second in the engine
// call, before the two sizes.
AI_Word AI_Function_UI_SetImageSize(const AI_Word* args) {
    return AI_fn_ulBoolWord(
        GUI_fn_bSetImageSize(args[0], AI_fn_lWordInt(args[3]), AI_fn_lWordInt(args[1]), AI_fn_lWordInt(args[2])));
}

// An index not below the pool's count gives no texture: the image call runs
// all the same and clears the image's texture.
AI_Word AI_Function_UI_SetImageRenderTarget(const AI_Word* args) {
    MAT_cl_Texture* texture = nullptr;
    if (GDRV_st_RenderTexture* target = GFX_fn_pGetPoolRenderTexture(AI_fn_ucWordByte(args[1])))
        texture = &target->m_stTexture;
    return AI_fn_ulBoolWord(GUI_fn_bSetImageTexture(args[0], texture));
}

AI_Word AI_Function_UI_SetImageEngineMaterial(const AI_Word* args) {
    auto* image = UiPagesWidget<quarn::Image>(args[0]);
    // An image may hold another kind of material, or none. The dynamic_cast gives null for both,
    // and the native then leaves the image as it is.
    auto* bound = image ? dynamic_cast<quarn::MaterialZQV*>(image->m_pMaterial) : nullptr;
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[1], "UI_SetImageEngineMaterial");
    // Null is accepted only when the script passed 0 itself, which clears the engine material. A
    // nonzero word that names no material also yields null, but then the old binding is kept.
    if (bound && (material || !args[1])) bound->SetEngineMaterial(material);
    return 0;
}

AI_Word AI_Function_UI_SaveImageMaterial(const AI_Word* args) {
    // One native does both halves: a nonzero flag saves the image's material, a zero flag restores
    // it. Saving takes the bare id, while restoring needs the image itself and so skips ids of any
    // other widget class.
    if (AI_fn_ucWordByte(args[1])) {
        GUI_fn_bSaveImageMaterial(args[0]);
    } else if (auto* image = UiPagesWidget<quarn::Image>(args[0])) {
        quarn::RestoreImageMaterial(image, image->m_pMaterial);
    }
    return 0;
}

AI_Word AI_Function_UI_ReplaceInstanceMaterial(const AI_Word* args) {
    // A word that names no live material answers as a null one does.
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[1], "UI_ReplaceInstanceMaterial");
    // The engine call takes the material first and the id second, the reverse of the script's
    // order. This native is registered under two numbers, and both end up here.
    return AI_fn_ulIntWord(Instance_ReplaceMaterial(material, args[0]));
}

AI_Word AI_Function_UI_SetTextIcon(const AI_Word* args) {
    AI_cl_TakenWideString text(args[0]);
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[1], "UI_SetTextIcon");
    // Needs a text, and applies the rule of UI_SetImageEngineMaterial to the material: 0 is passed
    // on as null, while a nonzero word that resolves to nothing stops the call.
    if (text.Get() && (material || !args[1])) GUI_fn_vSetTextIcon(text.Get(), material);
    return 0;
}

// ---- Texts, labels, list boxes, sliders
// ------------------------------------------------------

AI_Word AI_Function_UI_SetTextPosition(const AI_Word* args) {
    // Reorders its words as UI_SetImagePosition does, with the fourth going ahead of the two
    // coordinates.
    return AI_fn_ulBoolWord(
        GUI_fn_bSetTextPosition(args[0], AI_fn_lWordInt(args[3]), AI_fn_lWordInt(args[1]), AI_fn_lWordInt(args[2])));
}

namespace {

// A style bit of a plain text, through its property so that the text's own
// setter keeps its layout cache right.
void UiPagesSetTextStyle(AI_Word id, int32_t property, AI_Word on) {
    // Only an element whose widget is exactly a plain text is changed. Buttons and other widgets
    // that show text are passed over.
    if (auto* text = UiPagesWidget<quarn::Text>(id))
        text->SetBoolProperty(quarn::PropertyKey(property), AI_fn_ucWordByte(on) != 0);
}

}  // namespace

// This and the next two natives differ only in the property they hand to the shared helper, and
// they answer 0 whether or not the id named a text.
AI_Word AI_Function_UI_SetTextBold(const AI_Word* args) {
    UiPagesSetTextStyle(args[0], quarn::PropertyId::TEXT_BOLD, args[1]);
    return 0;
}

AI_Word AI_Function_UI_SetTextUnderline(const AI_Word* args) {
    UiPagesSetTextStyle(args[0], quarn::PropertyId::TEXT_UNDERLINE, args[1]);
    return 0;
}

AI_Word AI_Function_UI_SetTextItalic(const AI_Word* args) {
    UiPagesSetTextStyle(args[0], quarn::PropertyId::TEXT_ITALIC, args[1]);
    return 0;
}

AI_Word AI_Function_UI_SetButtonLabel(const AI_Word* args) {
    AI_cl_TakenString text(args[1]);
    // A missing text answers 0 and queues nothing, so the old label stays. UI_ListBoxAddRow
    // differs: it puts an empty string in place of the missing text.
    return text.Get() ? AI_fn_ulBoolWord(GUI_fn_bRequestButtonLabel(args[0], text.Get())) : 0u;
}

// The wide-character twin of UI_SetButtonLabel, with the same answer of 0 for a missing text.
AI_Word AI_Function_UI_SetButtonLabelW(const AI_Word* args) {
    AI_cl_TakenWideString text(args[1]);
    return text.Get() ? AI_fn_ulBoolWord(GUI_fn_bRequestButtonLabelW(args[0], text.Get())) : 0u;
}

// The label string is the caller's: not released.
AI_Word AI_Function_UI_SetInstanceLabel(const AI_Word* args) {
    // Read in place through a plain pointer and not a taken string, although the table gives this
    // argument the same letter w as the wide texts that are taken.
    const char16_t* text = AI_fn_pWordAs<const char16_t>(args[1]);
    return text ? AI_fn_ulIntWord(Instance_SetLabel(args[0], text)) : 0u;
}

// Unlike UI_ListBoxAddRow, a missing text adds no row at all and answers 0.
AI_Word AI_Function_UI_ListBoxAddRowW(const AI_Word* args) {
    AI_cl_TakenWideString text(args[1]);
    return text.Get() ? AI_fn_ulBoolWord(GUI_fn_bRequestListBoxAddRowW(args[0], text.Get())) : 0u;
}

// The request's own result is dropped, so a script gets 0 even when the id names no list box.
AI_Word AI_Function_UI_ListBoxClear(const AI_Word* args) {
    GUI_fn_bRequestListBoxClear(args[0]);
    return 0;
}

// The selection as it stands: commands queued in this step have not run yet.
AI_Word AI_Function_UI_ListBoxGetSelection(const AI_Word* args) {
    const auto* list = UiPagesWidget<quarn::ListBox>(args[0]);
    // An id that names no list box answers -1. The step through int32_t carries the sign over the
    // whole word, so the script receives 0xFFFFFFFF.
    return static_cast<AI_Word>(static_cast<int32_t>(list ? list->GetSelection() : -1));
}

AI_Word AI_Function_UI_ListBoxSetSelection(const AI_Word* args) {
    // The second word is cut to 16 bits, so a selection of -1 is passed on as 65535. The request
    // is queued, and UI_ListBoxGetSelection shows the old selection until it has run.
    return AI_fn_ulIntWord(GUI_fn_lRequestListBoxSelection(args[0], static_cast<uint16_t>(args[1]),
                                                           AI_fn_ucWordByte(args[2]), AI_fn_ucWordByte(args[3])));
}

AI_Word AI_Function_UI_ListBoxSetCellText(const AI_Word* args) {
    AI_cl_TakenString text(args[3]);
    // Leaves before anything is queued, so a missing text keeps the cell as it was; to empty a
    // cell a script must pass an empty string.
    if (!text.Get()) return 0;
    // The second word is passed as 16 bits and the third as a byte, so larger numbers don't arrive
    // whole: 65536 in the second becomes 0.
    return AI_fn_ulBoolWord(
        GUI_fn_bRequestListBoxCellText(args[0], static_cast<uint16_t>(args[1]), AI_fn_ucWordByte(args[2]), text.Get()));
}

// Does the same for wide text, with the same narrowing of the two indices and the same early
// answer of 0.
AI_Word AI_Function_UI_ListBoxSetCellTextW(const AI_Word* args) {
    AI_cl_TakenWideString text(args[3]);
    if (!text.Get()) return 0;
    return AI_fn_ulBoolWord(GUI_fn_bRequestListBoxCellTextW(args[0], static_cast<uint16_t>(args[1]),
                                                            AI_fn_ucWordByte(args[2]), text.Get()));
}

AI_Word AI_Function_UI_ListBoxAddColumn(const AI_Word* args) {
    AI_cl_TakenString text(args[1]);
    // A missing text queues no column, and the script can't see this because the answer is 0 in
    // both cases.
    if (text.Get()) GUI_fn_bRequestListBoxAddColumn(args[0], text.Get());
    return 0;
}

AI_Word AI_Function_UI_SetSlider(const AI_Word* args) {
    auto* slider = UiPagesWidget<quarn::Slider>(args[0]);
    if (!slider) return 0;
    slider->SetRange(AI_fn_lWordInt(args[1]), AI_fn_lWordInt(args[2]));
    // Runs after the range is set, so the value is applied to the new range and not the old one.
    // With words 5, 20 and a nonzero flag, the range call gets 5 and 20 and the value becomes 5;
    // with a zero flag no value is set here.
    if (AI_fn_ucWordByte(args[3])) slider->SetValueInt(AI_fn_lWordInt(args[1]));
    return 0;
}

// Two functions appear twice in this table: UI_SetFocusableSelectable as 0xCBA and 0xCC5, and
// UI_ReplaceInstanceMaterial as 0xCE0 and 0xCF8. The numbers are what sets entries apart, so a new
// entry needs one that is still free, also in the other UI tables.
const AI_st_NativePair* AI_fn_pNativesUI_Pages(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x5AE, UI_PopPage, "n:ii"),
        AI_NATIVE(0x5AF, UI_ResetPageFocus, "b:i"),
        AI_NATIVE(0x5B0, UI_SetAreaFrameAt, "i:ii"),
        AI_NATIVE(0x5B2, UI_SetImageRegionWidth, "b:ifi"),
        AI_NATIVE(0x5B3, UI_SetImageRegionHeight, "b:ifi"),
        AI_NATIVE(0x5B4, UI_SetImageRegionX, "b:ifi"),
        AI_NATIVE(0x5B5, UI_SetImageRegionY, "b:ifi"),
        AI_NATIVE(0x5B6, UI_SetImagePosition, "b:iiii"),
        AI_NATIVE(0x5B9, UI_SetTextUnderline, "n:ii"),
        AI_NATIVE(0x5BA, UI_SetTextBold, "n:ii"),
        AI_NATIVE(0x5BB, UI_SetTextItalic, "n:ii"),
        AI_NATIVE(0x5BC, UI_SetImageRotation, "b:ifi"),
        AI_NATIVE(0x5C2, UI_PushPageArea, "b:iii"),
        AI_NATIVE(0x5C3, UI_PopPageArea, "b:i"),
        AI_NATIVE(0x5CA, UI_SetTextPosition, "b:iiii"),
        AI_NATIVE(0x5CB, UI_SetAreaFrame, "i:ii"),
        AI_NATIVE(0x5CC, UI_GetAreaFrame, "i:i"),
        AI_NATIVE(0x5CD, UI_SetAreaVisible, "b:iii"),
        AI_NATIVE(0x5CE, UI_SetAreaPlaying, "b:ii"),
        AI_NATIVE(0x5CF, UI_GetElementPosition, "b:pi"),
        AI_NATIVE(0x5D0, UI_GetElementSize, "b:pi"),
        AI_NATIVE(0x5D1, UI_SetElementVisible, "n:ii"),
        AI_NATIVE(0x5D2, UI_IsElementVisible, "b:i"),
        AI_NATIVE(0x5D3, UI_SetElementBlendingMode, "n:ii"),
        AI_NATIVE(0x5D4, UI_GetElementBlendingMode, "i:i"),
        AI_NATIVE(0x5D5, UI_SetImageRenderTarget, "b:ii"),
        AI_NATIVE(0x5D6, UI_SetImageSize, "b:iiii"),
        AI_NATIVE(0x5D7, UI_PushDisplayPage, "i:iii"),
        AI_NATIVE(0x5D8, UI_PushInputPage, "i:iii"),
        AI_NATIVE(0x5D9, UI_PopDisplayPage, "n:ii"),
        AI_NATIVE(0x5DA, UI_PopInputPage, "n:ii"),
        AI_NATIVE(0x5DB, UI_SetElementColor, "b:ifffii"),
        AI_NATIVE(0x92E, UI_SetInstanceFrame, "i:ii"),
        AI_NATIVE(0x92F, UI_SetKeyframePosition, "b:iiii"),
        AI_NATIVE(0x930, UI_SetImageEngineMaterial, "n:ip"),
        AI_NATIVE(0x934, UI_SetButtonLabel, "i:is"),
        AI_NATIVE(0x936, UI_ListBoxClear, "n:i"),
        AI_NATIVE(0x937, UI_ListBoxGetSelection, "h:i"),
        AI_NATIVE(0x938, UI_ListBoxSetSelection, "i:iiii"),
        AI_NATIVE(0x939, UI_ListBoxSetCellText, "i:iiis"),
        AI_NATIVE(0x93A, UI_ListBoxAddColumn, "n:is"),
        AI_NATIVE(0x93F, UI_ListBoxSetCellTextW, "i:iiiw"),
        AI_NATIVE(0x940, UI_SetButtonLabelW, "i:iw"),
        AI_NATIVE(0x941, UI_SaveImageMaterial, "n:ii"),
        AI_NATIVE(0xCB9, UI_SetSlider, "n:iiii"),
        AI_NATIVE(0xCBA, UI_SetFocusableSelectable, "b:iii"),
        AI_NATIVE(0xCC5, UI_SetFocusableSelectable, "b:iii"),
        AI_NATIVE(0xCC6, UI_ListBoxAddRowW, "i:iw"),
        AI_NATIVE(0xCC7, UI_SetTextIcon, "n:wp"),
        AI_NATIVE(0xCC8, UI_SetInstancePlaying, "n:ii"),
        AI_NATIVE(0xCC9, UI_GetInstanceFrame, "i:i"),
        AI_NATIVE(0xCCA, UI_SetButtonFocus, "b:iii"),
        AI_NATIVE(0xCDD, UI_GotoAreaFrame, "b:ii"),
        AI_NATIVE(0xCDF, UI_SetInstanceLabel, "i:iw"),
        AI_NATIVE(0xCE0, UI_ReplaceInstanceMaterial, "i:ip"),
        AI_NATIVE(0xCF8, UI_ReplaceInstanceMaterial, "i:ip"),
        AI_NATIVE(0xD19, UI_IsPageInDisplayStack, "b:ii"),
        AI_NATIVE(0xD1A, UI_IsAreaPlaying, "b:i"),
        AI_NATIVE(0xD1C, UI_GetFocusedElementId, "i:i"),
        AI_NATIVE(0xD1D, UI_SetFocusedElement, "i:ii"),
        AI_NATIVE(0xD1E, UI_GetRememberedElementId, "i:i"),
        AI_NATIVE(0xD20, UI_PreserveStackDisplay, "n:ii"),
        AI_NATIVE(0xD21, UI_PreserveStackInput, "n:ii"),
    };
    *pCount = std::size(kEntries);
    // Points at static storage, so the caller may keep it. The caller must pass a valid pCount,
    // since it is written without a test.
    return kEntries;
}
