// The UI (UI), continued: ids and names, user data of elements and areas,
// the generic handlers and the UI event list they fill, the binding engine's
// input and display settings, the renderer's skip-scene flag, and the UI
// natives that do nothing.
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/rendering/driver/GDRV.h"
#include "ui/binding/GUI.h"
#include "ui/core/Core.h"

namespace {

// User-data names are the caller's texts, read in place and not released.
const char* UiUserDataName(AI_Word word) { return AI_fn_pWordAs<const char>(word); }

// The event at the index of this UI frame's list; none at or past its end.
const quarn::UIEvent* UiListedEvent(AI_Word index) {
    // The word is cut to 16 bits before the range check, so an index of -1 is looked up as 65535
    // and 65536 as 0. The compare is unsigned, so one test covers both ends.
    const uint32_t i = static_cast<uint16_t>(index);
    // The pointer leads straight into the global list and not to a copy, so it holds only while
    // that list stands. The callers read one field from it and let it go.
    return i < GUI_g_stUIEventList.m_uiCount ? &GUI_g_stUIEventList.m_pEntries[i] : nullptr;
}

}  // namespace

// ---- Ids and names
// ---------------------------------------------------------------------

AI_Word AI_Function_UI_HashName(const AI_Word* args) {
    // The text is held by a taken string, unlike the user-data names below, which are read in
    // place.
    AI_cl_TakenString name(args[0]);
    // A missing text answers 0 without reaching the hash function, so a script that gets 0 should
    // first ask whether it passed a text at all.
    return name.Get() ? quarn::HashName(name.Get()).m_uiValue : 0u;
}

// Runs the same engine call as UI_GetAreaId with the two script words in the opposite order: here
// the first word goes in front and the second one last. The call's status is dropped; the id
// starts as kNoObjectId, so that value comes back when the call writes nothing.
AI_Word AI_Function_UI_GetAreaIdInPackage(const AI_Word* args) {
    quarn::ObjectId id = quarn::kNoObjectId;
    GUI_fn_lGetAreaId(static_cast<int32_t>(args[0]), &id, args[1]);
    return id;
}

// Relies on the preset kNoObjectId as UI_GetAreaIdInPackage does: the status is ignored and an id
// left unwritten comes back as -1.
AI_Word AI_Function_UI_GetInstanceAreaId(const AI_Word* args) {
    quarn::ObjectId id = quarn::kNoObjectId;
    GUI_fn_lGetInstanceAreaId(args[0], &id);
    return id;
}

// The resolved area is dropped and the answer is 0 either way, so a script can't tell from the
// result whether the id named an area.
AI_Word AI_Function_UI_CheckId(const AI_Word* args) {
    quarn::ResolveAreaId(args[0]);
    return 0;
}

// Hands back the engine's status code and not a yes or no; success is whatever value GUI_e_Ok has.
AI_Word AI_Function_UI_CheckArea(const AI_Word* args) { return AI_fn_ulIntWord(GUI_fn_lCheckArea(args[0])); }

// ---- User data
// -------------------------------------------------------------------------

AI_Word AI_Function_UI_RemoveElementUserData(const AI_Word* args) {
    // Scripts pass the name first and the object id second, while the engine call wants the id
    // first. The user-data natives below swap the two in the same way.
    return AI_fn_ulIntWord(GUI_fn_lRemoveElementUserData(args[1], UiUserDataName(args[0])));
}

// The value is used only when the status is Ok. A failed lookup answers 0, which a script can't
// tell apart from a stored 0.
AI_Word AI_Function_UI_GetElementUserDataInt(const AI_Word* args) {
    int32_t value = 0;
    return GUI_fn_lGetElementUserDataInt(args[1], UiUserDataName(args[0]), &value) == GUI_e_Ok
               ? static_cast<AI_Word>(value)
               : 0u;
}

// The result is the engine's status code, not the value that was set.
AI_Word AI_Function_UI_SetElementUserDataInt(const AI_Word* args) {
    return AI_fn_ulIntWord(
        GUI_fn_lSetElementUserDataInt(args[1], UiUserDataName(args[0]), static_cast<int32_t>(args[2])));
}

AI_Word AI_Function_UI_GetElementUserDataFloat(const AI_Word* args) {
    float value = 0.0f;
    // The value is put back to 0 on failure, so nothing the call may have left there reaches the
    // script.
    if (GUI_fn_lGetElementUserDataFloat(args[1], UiUserDataName(args[0]), &value) != GUI_e_Ok) value = 0.0f;
    // The float needs the helper because a plain cast to the word type would convert the number
    // and lose its fraction: 0.5 would become 0.
    return AI_fn_ulFloatWord(value);
}

// The third word holds a float, matching the f in the registered signature, so it is read with the
// float helper and not cast like the integer version's.
AI_Word AI_Function_UI_SetElementUserDataFloat(const AI_Word* args) {
    return AI_fn_ulIntWord(
        GUI_fn_lSetElementUserDataFloat(args[1], UiUserDataName(args[0]), AI_fn_fWordFloat(args[2])));
}

// Works like the element version, but the id in the second word names an area.
AI_Word AI_Function_UI_RemoveAreaUserData(const AI_Word* args) {
    return AI_fn_ulIntWord(GUI_fn_lRemoveAreaUserData(args[1], UiUserDataName(args[0])));
}

// As with elements, 0 stands both for a stored 0 and for a failed lookup.
AI_Word AI_Function_UI_GetAreaUserDataInt(const AI_Word* args) {
    int32_t value = 0;
    return GUI_fn_lGetAreaUserDataInt(args[1], UiUserDataName(args[0]), &value) == GUI_e_Ok
               ? static_cast<AI_Word>(value)
               : 0u;
}

AI_Word AI_Function_UI_SetAreaUserDataInt(const AI_Word* args) {
    return AI_fn_ulIntWord(GUI_fn_lSetAreaUserDataInt(args[1], UiUserDataName(args[0]), static_cast<int32_t>(args[2])));
}

// Follows the element version: a status other than Ok forces the answer to 0.0, whatever the call
// wrote.
AI_Word AI_Function_UI_GetAreaUserDataFloat(const AI_Word* args) {
    float value = 0.0f;
    if (GUI_fn_lGetAreaUserDataFloat(args[1], UiUserDataName(args[0]), &value) != GUI_e_Ok) value = 0.0f;
    return AI_fn_ulFloatWord(value);
}

AI_Word AI_Function_UI_SetAreaUserDataFloat(const AI_Word* args) {
    return AI_fn_ulIntWord(GUI_fn_lSetAreaUserDataFloat(args[1], UiUserDataName(args[0]), AI_fn_fWordFloat(args[2])));
}

// ---- Handlers and the UI event list
// --------------------------------------------------------

AI_Word AI_Function_UI_AttachEventHandler(const AI_Word* args) {
    // The handler calls answer with a bool word, whereas the user-data setters above pass on a
    // status code; the two kinds of result must not be tested alike.
    return AI_fn_ulBoolWord(GUI_fn_bAttachGenericEventHandler(args[0]));
}

AI_Word AI_Function_UI_DetachEventHandlers(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bDetachEventHandlers(args[0]));
}

AI_Word AI_Function_UI_AttachDrawHandler(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bAttachGenericDrawHandler(args[0]));
}

AI_Word AI_Function_UI_DetachDrawHandlers(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bDetachDrawHandlers(args[0]));
}

AI_Word AI_Function_UI_AttachPageHandler(const AI_Word* args) {
    return AI_fn_ulBoolWord(GUI_fn_bAttachGenericPageHandler(args[0]));
}

// Cut to 16 bits, the same width UiListedEvent uses for its index. Scripts walk the list from 0 up
// to this count less one.
AI_Word AI_Function_UI_GetEventCount(const AI_Word*) { return static_cast<uint16_t>(GUI_g_stUIEventList.m_uiCount); }

// An index past the end answers 0 here and in the two natives below, so the count has to bound the
// loop; a 0 alone doesn't prove that an entry is missing.
AI_Word AI_Function_UI_GetEventKind(const AI_Word* args) {
    const quarn::UIEvent* event = UiListedEvent(args[0]);
    return event ? event->m_uiKind : 0u;
}

AI_Word AI_Function_UI_GetEventValue(const AI_Word* args) {
    const quarn::UIEvent* event = UiListedEvent(args[0]);
    return event ? event->m_uiValue : 0u;
}

AI_Word AI_Function_UI_GetEventElementId(const AI_Word* args) {
    const quarn::UIEvent* event = UiListedEvent(args[0]);
    return event ? event->m_uiElementId : 0u;
}

// A fixed number that doesn't depend on the events listed in this frame; UI_GetEventCount gives
// that count.
AI_Word AI_Function_UI_GetEventKindCount(const AI_Word*) { return 21; }

// ---- Binding engine and renderer settings
// -------------------------------------------------

AI_Word AI_Function_UI_SetOffset(const AI_Word* args) {
    // Without a binding engine the setting is dropped and not kept for later, so a script must
    // call again once the engine exists. The other engine setters in this section behave the same
    // way.
    if (quarn::EngineZQV* engine = quarn::EngineZQV::Get()) {
        engine->m_lScreenOffsetX = static_cast<int32_t>(args[0]);
        engine->m_lScreenOffsetExtra = static_cast<int32_t>(args[1]);
    }
    return 0;
}

AI_Word AI_Function_UI_EnableJitter(const AI_Word* args) {
    if (quarn::EngineZQV* engine = quarn::EngineZQV::Get()) engine->m_ucJitterOn = AI_fn_ucWordByte(args[0]);
    return 0;
}

AI_Word AI_Function_UI_SetJitterAmplitude(const AI_Word* args) {
    // The amplitude keeps its low 16 bits: 65535 fits, while 65536 is stored as 0.
    if (quarn::EngineZQV* engine = quarn::EngineZQV::Get())
        engine->m_uwJitterAmplitude = static_cast<uint16_t>(args[0]);
    return 0;
}

AI_Word AI_Function_UI_SetStickNavigation(const AI_Word* args) {
    if (quarn::EngineZQV* engine = quarn::EngineZQV::Get()) {
        // The first word is read as a float and the second is stored as a plain integer, in line
        // with the signature n:fi.
        engine->m_fStickDeadZone = AI_fn_fWordFloat(args[0]);
        engine->m_ulStickRepeatFrames = args[1];
    }
    return 0;
}

// Passes the argument array on untouched, which works because both natives are registered with the
// same signature; a change to one signature must be made to the other.
AI_Word AI_Function_UI_SetStickNavigationB(const AI_Word* args) { return AI_Function_UI_SetStickNavigation(args); }

AI_Word AI_Function_UI_SetPollAllPads(const AI_Word* args) {
    if (quarn::EngineZQV* engine = quarn::EngineZQV::Get()) engine->m_ucPollAllPads = AI_fn_ucWordByte(args[0]);
    return 0;
}

// Explicit routing whatever the stack id; a byte only for stacks 0 to 2 (an
// id of -1 or above 2 writes none).
AI_Word AI_Function_UI_SetInputStackRouting(const AI_Word* args) {
    quarn::EngineZQV* engine = quarn::EngineZQV::Get();
    if (!engine) return 0;
    engine->m_ucInputRouting = 1;
    // The routing byte comes first in the script call and the stack id second. Held as unsigned,
    // an id of -1 turns into 4294967295 and fails the same bound that stops 3.
    const uint32_t stack = args[1];
    if (stack < std::size(engine->m_aucInputRouting)) engine->m_aucInputRouting[stack] = AI_fn_ucWordByte(args[0]);
    return 0;
}

AI_Word AI_Function_UI_SetIconScale(const AI_Word* args) {
    if (quarn::EngineZQV* engine = quarn::EngineZQV::Get()) engine->m_fIconScale = AI_fn_fWordFloat(args[0]);
    return 0;
}

// While set the renderer draws no world view; the UI is still drawn.
AI_Word AI_Function_UI_SetSkipScene(const AI_Word* args) {
    // The flag lives in the renderer and not in the binding engine, so it is this pointer that
    // must exist; without a renderer the call changes nothing.
    if (GDRV_g_pstRenderer) GDRV_g_pstRenderer->m_ucDrawRequestValue = AI_fn_ucWordByte(args[0]);
    return 0;
}

// ---- Natives with no effect
// ----------------------------------------------------------------

AI_Word AI_Function_UI_Stub05AA(const AI_Word*) { return static_cast<AI_Word>(-1); }
AI_Word AI_Function_UI_Stub05AB(const AI_Word*) { return 0; }
AI_Word AI_Function_UI_Stub05B1(const AI_Word*) { return static_cast<AI_Word>(-1); }

AI_Word AI_Function_UI_Stub05BD(const AI_Word* args) {
    // The string is taken although nothing reads it, so the argument is handled as in the natives
    // that use their text.
    AI_cl_TakenString text(args[1]);
    return 0;
}

AI_Word AI_Function_UI_Stub0932(const AI_Word*) { return 0; }

// Takes its string as UI_Stub05BD does, then answers -1 whatever the text was.
AI_Word AI_Function_UI_Stub0943(const AI_Word* args) {
    AI_cl_TakenString text(args[0]);
    return static_cast<AI_Word>(-1);
}

AI_Word AI_Function_UI_Stub0945(const AI_Word*) { return static_cast<AI_Word>(-1); }
AI_Word AI_Function_UI_Stub0CE1(const AI_Word*) { return 0; }
AI_Word AI_Function_UI_Stub0CE2(const AI_Word*) { return 0; }
AI_Word AI_Function_UI_Stub0D22(const AI_Word*) { return 0; }
AI_Word AI_Function_UI_Stub0D23(const AI_Word*) { return 0; }

// Each entry ties a native's number to its function and a signature: the result letter, a colon,
// then one letter for each argument. The letters must agree with how the function reads args;
// i:sif, for instance, means args[0] is a text, args[1] an integer and args[2] a float.
const AI_st_NativePair* AI_fn_pNativesUI_Events(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x5AA, UI_Stub05AA, "i:"),
        AI_NATIVE(0x5AB, UI_Stub05AB, "n:"),
        AI_NATIVE(0x5B1, UI_Stub05B1, "i:"),
        AI_NATIVE(0x5B8, UI_GetAreaIdInPackage, "i:ii"),
        AI_NATIVE(0x5BD, UI_Stub05BD, "n:is"),
        AI_NATIVE(0x5BE, UI_GetEventCount, "h:"),
        AI_NATIVE(0x5BF, UI_GetEventKind, "i:i"),
        AI_NATIVE(0x5C0, UI_GetEventKindCount, "i:"),
        AI_NATIVE(0x5C1, UI_GetEventElementId, "i:i"),
        AI_NATIVE(0x5C4, UI_AttachEventHandler, "b:i"),
        AI_NATIVE(0x5C5, UI_DetachEventHandlers, "b:i"),
        AI_NATIVE(0x5C6, UI_AttachDrawHandler, "b:i"),
        AI_NATIVE(0x5C7, UI_DetachDrawHandlers, "b:i"),
        AI_NATIVE(0x5C8, UI_AttachPageHandler, "b:i"),
        AI_NATIVE(0x5C9, UI_CheckId, "n:i"),
        AI_NATIVE(0x931, UI_EnableJitter, "n:i"),
        AI_NATIVE(0x932, UI_Stub0932, "n:"),
        AI_NATIVE(0x93C, UI_SetOffset, "n:ii"),
        AI_NATIVE(0x93D, UI_SetJitterAmplitude, "n:i"),
        AI_NATIVE(0x93E, UI_GetEventValue, "i:i"),
        AI_NATIVE(0x942, UI_GetInstanceAreaId, "i:i"),
        AI_NATIVE(0x943, UI_Stub0943, "i:s"),
        AI_NATIVE(0x945, UI_Stub0945, "i:"),
        AI_NATIVE(0x946, UI_SetStickNavigation, "n:fi"),
        AI_NATIVE(0xCCB, UI_RemoveElementUserData, "i:si"),
        AI_NATIVE(0xCCC, UI_GetElementUserDataInt, "i:si"),
        AI_NATIVE(0xCCD, UI_SetElementUserDataInt, "i:sii"),
        AI_NATIVE(0xCCE, UI_GetElementUserDataFloat, "f:si"),
        AI_NATIVE(0xCCF, UI_SetElementUserDataFloat, "i:sif"),
        AI_NATIVE(0xCD0, UI_RemoveAreaUserData, "i:si"),
        AI_NATIVE(0xCD1, UI_GetAreaUserDataInt, "i:si"),
        AI_NATIVE(0xCD2, UI_SetAreaUserDataInt, "i:sii"),
        AI_NATIVE(0xCD3, UI_GetAreaUserDataFloat, "f:si"),
        AI_NATIVE(0xCD4, UI_SetAreaUserDataFloat, "i:sif"),
        AI_NATIVE(0xCDB, UI_SetIconScale, "n:f"),
        AI_NATIVE(0xCDC, UI_HashName, "i:s"),
        AI_NATIVE(0xCDE, UI_CheckArea, "i:i"),
        AI_NATIVE(0xCE1, UI_Stub0CE1, "n:"),
        AI_NATIVE(0xCE2, UI_Stub0CE2, "n:"),
        AI_NATIVE(0xD16, UI_SetStickNavigationB, "n:fi"),
        AI_NATIVE(0xD17, UI_SetInputStackRouting, "n:ii"),
        AI_NATIVE(0xD18, UI_SetPollAllPads, "n:i"),
        AI_NATIVE(0xD1F, UI_SetSkipScene, "n:i"),
        AI_NATIVE(0xD22, UI_Stub0D22, "n:"),
        AI_NATIVE(0xD23, UI_Stub0D23, "n:"),
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the return. The count comes from the
    // array itself and follows when entries are added.
    return kEntries;
}
