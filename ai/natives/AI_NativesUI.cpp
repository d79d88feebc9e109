// The UI (UI): AI code drives the quarn pages through the engine UI calls,
// which resolve the object ids and queue what changes a page stack for the
// next UI frame; the natives hand the calls' results on unchanged.
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativeHelpers.h"

#include <iterator>

#include "ui/binding/GUI.h"

namespace {


}  // namespace

// The slot id of the loaded package of that bigfile key; -1 when it is not
// loaded.
AI_Word AI_Function_UI_GetPackageSlot(const AI_Word* args) {
    return static_cast<AI_Word>(GUI_fn_lGetPackageSlot(args[0]));
}

// The id of the package's area with that name Id; -1 whatever went wrong.
AI_Word AI_Function_UI_GetAreaId(const AI_Word* args) {
    quarn::ObjectId id = quarn::kNoObjectId;
    GUI_fn_lGetAreaId(AI_fn_lWordInt(args[1]), &id, args[0]);
    return id;
}

AI_Word AI_Function_UI_ClearStack(const AI_Word* args) {
    ClearStack(AI_fn_lWordInt(args[0]));
    return 0;
}

// On the display stack and the input stack of that id.
AI_Word AI_Function_UI_PushPage(const AI_Word* args) {
    return static_cast<AI_Word>(PushPage(args[0], AI_fn_ucWordByte(args[1]), AI_fn_lWordInt(args[2]), 1, 1));
}

// Queued for the next UI frame (command 6): the plain text shows the string
// from then on instead of any string-table entry it referred to.
AI_Word AI_Function_UI_SetTextString(const AI_Word* args) {
    AI_cl_TakenWideString text(args[1]);
    GUI_fn_bRequestTextString(args[0], text.Get());
    return 0;
}

// The id of the area's element with that name Id; -1 whatever went wrong.
AI_Word AI_Function_UI_GetElementId(const AI_Word* args) {
    quarn::ObjectId id = quarn::kNoObjectId;
    if (GUI_fn_lGetElementId(args[0], &id, args[1]) != GUI_e_Ok) id = quarn::kNoObjectId;
    return id;
}

// Queues a row of that text at the end of the list box; 1 when queued, 0
// when the id names no list box. A missing text adds an empty row.
AI_Word AI_Function_UI_ListBoxAddRow(const AI_Word* args) {
    AI_cl_TakenString text(args[1]);
    return GUI_fn_bRequestListBoxAddRow(args[0], text.Get() ? text.Get() : "") ? 1 : 0;
}

const AI_st_NativePair* AI_fn_pNativesUI(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x5AC, UI_GetAreaId, "i:ii"),
        AI_NATIVE(0x5AD, UI_PushPage, "i:iii"),
        AI_NATIVE(0x933, UI_SetTextString, "n:iw"),
        AI_NATIVE(0x5B7, UI_GetElementId, "i:ii"),
        AI_NATIVE(0x935, UI_ListBoxAddRow, "i:is"),
        AI_NATIVE(0x944, UI_GetPackageSlot, "i:i"),
        AI_NATIVE(0xD1B, UI_ClearStack, "n:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
