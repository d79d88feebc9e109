// The current object's position, text objects and the current object's
// deletion (OBJ).
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "ai/runtime/AI_Reaction.h"
#include "ai/runtime/AI_StringPool.h"
#include "engine/objects/OBJ_Create.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/OBJ_Transform.h"

namespace {

OBJ_cl_GameObject* Current() { return AI_g_pstEngine->m_pstCurrentObject; }

// Writes the position (the matrix's translation row, or the position block),
// giving the object a transform first when it has none.
void WritePosition(OBJ_cl_GameObject* o, const MATH_st_Vector& p) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Position)) OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Position);
    if (!o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) OBJ_fn_pstMatrix(o)->T = p;
    else *OBJ_fn_pstPositionVector(o) = p;
}

// The world box follows the new position, unless the box is being
// recomputed already or is kept relative to a local box.
void RefreshWorldTransform(OBJ_cl_GameObject* o) {
    if ((o->m_uwStatus & OBJ_k_St_BoxFromContent) || (o->m_ulIdentity & OBJ_k_Id_LocalBox)) return;
    if (!(o->m_ulIdentity & OBJ_k_Id_WorldBox)) return;
    OBJ_fn_vComputeBox(o);
}

}  // namespace

// Vector result: the hidden result buffer is the first word.
AI_Word AI_Function_OBJ_GetPosition(const AI_Word* args) {
    auto* out = AI_fn_pWordAs<MATH_st_Vector>(args[0]);
    *out = *OBJ_fn_pGetPosition(Current());
    return args[0];
}

AI_Word AI_Function_OBJ_SetPosition(const AI_Word* args) {
    const auto* in = AI_fn_pWordAs<const MATH_st_Vector>(args[0]);
    if (!in) return 0;
    OBJ_cl_GameObject* o = Current();
    const MATH_st_Vector p = *in;   // the argument may be the object's own position
    if ((o->m_ulIdentity & OBJ_k_Id_LinkedObjects) && o->m_pstExtended && o->m_pstExtended->pstLinkedObjects) {
        // The group's members move by the same offset.
        const MATH_st_Vector old = *OBJ_fn_pGetPosition(o);
        const MATH_st_Vector d{p.x - old.x, p.y - old.y, p.z - old.z};
        const OBJ_st_LinkedObjects* group = o->m_pstExtended->pstLinkedObjects;
        for (uint32_t i = 0; i < group->uwObjectCount; ++i) {
            auto* member = static_cast<OBJ_cl_GameObject*>(group->apvEntries[i]);
            if (!member || member == o) continue;
            const MATH_st_Vector m = *OBJ_fn_pGetPosition(member);
            WritePosition(member, {m.x + d.x, m.y + d.y, m.z + d.z});
        }
    }
    WritePosition(o, p);
    RefreshWorldTransform(o);
    return 0;
}

// A text object showing the string with the font of the key, the colour and
// size filling the text layout; it joins the current world. The string goes
// back to the pool. The object's word, 0 when the object table is full.
AI_Word AI_Function_OBJ_CreateText(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char>(args[0]);
    OBJ_cl_GameObject* o = nullptr;
    OBJ_fn_poCreateGameObject(&o, text, static_cast<int32_t>(args[1]), static_cast<int32_t>(args[2]),
                              AI_fn_fWordFloat(args[3]), 0.0f, 0.0f, 0, nullptr);
    AI_fn_vReleaseTempString(text);
    return AI_fn_ulPointerWord(o);
}

// Asks for the current object's deletion once: the end procedure of its
// running reaction runs, its queued AI events and receivers go at once, and the world's next activation pass (which the
// deferred bit puts off by one pass) takes it out.
AI_Word AI_Function_OBJ_Destroy(const AI_Word*) {
    OBJ_cl_GameObject* o = Current();
    if (!o || (o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteRequested)) return 0;
    o->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred;
    if (o->m_pstAIInstance) AI_fn_vRunEndProcedures(o);
    OBJ_fn_vPrepareObjectDeletion(o);
    return 0;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesOBJ(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x102, OBJ_GetPosition, "V:"),
        AI_NATIVE(0x103, OBJ_SetPosition, "n:p"),
        AI_NATIVE(0x10F, OBJ_Destroy, "n:"),
        AI_NATIVE(0x120, OBJ_CreateText, "o:siif"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
