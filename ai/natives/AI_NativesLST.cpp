// Object lists (LST): lists of the objects whose AI runs a model, built for
// the current object for one frame, kept beyond it on request, and walked
// with a cursor. An index that names no list in use gives the neutral
// answers: no object, at the end.
#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/runtime/AI_RuntimeObjects.h"

namespace {

AI_st_ObjectList* lstn_List(AI_Word w) { return AI_fn_pstGetObjectList(static_cast<uint16_t>(w)); }

// The cursor counts from the list's first entry.
uint32_t lstn_Position(const AI_st_ObjectList* l) { return uint32_t(l->m_uwCursor) - l->m_uwStart; }

AI_Word lstn_Index(uint16_t index) { return index == AI_k_NoList ? static_cast<AI_Word>(-1) : index; }

AI_Word AI_Function_LST_MakeList(const AI_Word* args) {
    OBJ_cl_GameObject* owner = AI_fn_poCurrentObject();
    return lstn_Index(AI_fn_uwNewFrameList(owner, args[0], args[1]));
}

AI_Word AI_Function_LST_KeepList(const AI_Word* args) {
    OBJ_cl_GameObject* owner = AI_fn_poCurrentObject();
    return lstn_Index(AI_fn_uwKeepObjectList(static_cast<uint16_t>(args[0]), owner));
}

AI_Word AI_Function_LST_FreeList(const AI_Word* args) {
    if (lstn_List(args[0])) AI_fn_vFreeObjectList(static_cast<uint16_t>(args[0]));
    return 0;
}

AI_Word AI_Function_LST_Current(const AI_Word* args) {
    AI_st_ObjectList* l = lstn_List(args[0]);
    if (!l || lstn_Position(l) >= l->m_uwCount) return 0;
    return AI_fn_ulPointerWord(AI_fn_ppstObjectListEntries(l)[lstn_Position(l)]);
}

AI_Word AI_Function_LST_Rewind(const AI_Word* args) {
    if (AI_st_ObjectList* l = lstn_List(args[0])) l->m_uwCursor = l->m_uwStart;
    return 0;
}

// One on, then over the entries of objects gone since the list was made.
AI_Word AI_Function_LST_Next(const AI_Word* args) {
    AI_st_ObjectList* l = lstn_List(args[0]);
    if (!l || lstn_Position(l) >= l->m_uwCount) return 0;
    OBJ_cl_GameObject** entries = AI_fn_ppstObjectListEntries(l);
    uint32_t at = lstn_Position(l) + 1;
    while (at < l->m_uwCount && !entries[at]) ++at;
    l->m_uwCursor = static_cast<uint16_t>(l->m_uwStart + at);
    return 0;
}

AI_Word AI_Function_LST_AtEnd(const AI_Word* args) {
    const AI_st_ObjectList* l = lstn_List(args[0]);
    return !l || lstn_Position(l) >= l->m_uwCount ? 1 : 0;
}

}  // namespace

const AI_st_NativePair* AI_fn_pNativesLST(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x898, LST_MakeList, "h:ii"),
        AI_NATIVE(0x899, LST_FreeList, "n:i"),
        AI_NATIVE(0x89A, LST_Current, "o:i"),
        AI_NATIVE(0x89B, LST_Rewind, "n:i"),
        AI_NATIVE(0x89C, LST_Next, "n:i"),
        AI_NATIVE(0x89D, LST_AtEnd, "b:i"),
        AI_NATIVE(0x89E, LST_KeepList, "h:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
