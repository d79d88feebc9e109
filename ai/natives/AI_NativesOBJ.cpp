// The current object's flag words, identity, position, axes and matrix
// (OBJ), and the helpers the current-object natives share.
#include "ai/natives/detail/AI_NativesOBJ.h"

#include <cmath>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/WOR.h"

using namespace objn;

// ---- Shared helpers -----------------------------------------------------------------

MATH_st_Matrix* objn::MatrixOf(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform ? OBJ_fn_pstMatrix(o) : nullptr;
}

OBJ_st_BoundingVolume* objn::VolumeOf(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_WorldBox) ? o->m_pstBoundingVolume : nullptr;
}

MATH_st_Matrix* objn::EnsureMatrix(OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Matrix)) OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Matrix);
    return MatrixOf(o);
}

void objn::WritePosition(OBJ_cl_GameObject* o, const MATH_st_Vector& p) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Position)) OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Position);
    OBJ_fn_vSetPosition(o, &p);
}

void objn::MoveGroupMembers(OBJ_cl_GameObject* o, const MATH_st_Vector& d) {
    // The group's bit implies the extension that holds the list.
    if (!(o->m_ulIdentity & OBJ_k_Id_LinkedObjects) || !o->m_pstExtended) return;
    const OBJ_st_LinkedObjects* group = o->m_pstExtended->pstLinkedObjects;
    if (!group) return;
    for (uint32_t i = 0; i < group->uwObjectCount; ++i) {
        auto* member = static_cast<OBJ_cl_GameObject*>(group->apvEntries[i]);
        if (!member || member == o) continue;
        const MATH_st_Vector m = *OBJ_fn_pGetPosition(member);
        WritePosition(member, {m.x + d.x, m.y + d.y, m.z + d.z});
        OBJ_fn_vMarkObjectDynamicsMoved(member);
    }
}

void objn::RefreshWorldTransform(OBJ_cl_GameObject* o) {
    if ((o->m_uwStatus & OBJ_k_St_BoxFromContent) || (o->m_ulIdentity & OBJ_k_Id_LocalBox)) return;
    if (!VolumeOf(o)) return;
    // Raised for the call, as the recomputation from the content expects.
    const OBJ_fl_Status saved = o->m_uwStatus;
    o->m_uwStatus = static_cast<OBJ_fl_Status>(saved | OBJ_k_St_BoxFromContent);
    OBJ_fn_vUpdateGlobalMatrix(o, 0);
    o->m_uwStatus = saved;
}

void objn::AfterTransformChange(OBJ_cl_GameObject* o) {
    OBJ_fn_vMarkObjectDynamicsMoved(o);
    RefreshWorldTransform(o);
}

namespace {

// Tells the character controller of the object's dynamics the object's new
// position, raised by the controller's height offset.
void NotifyController(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = OBJ_fn_pGetDynamics(o);
    PHY_st_ControllerRecord* c = d ? d->m_stState.m_pstController : nullptr;
    if (!c || c->m_poOwner != o) return;
    MATH_st_Vector p = *OBJ_fn_pGetPosition(o);
    p.z += c->m_stAttachmentOffset.z;
    PHY_fn_vSetControllerPosition(&p, c->m_ulIndex);
}

// A matrix argument copied out; false when the word names none or a value
// is not finite (a transform of that kind would poison every box after it).
bool ReadMatrix(AI_Word w, MATH_st_Matrix* out) {
    const void* p = AI_fn_pWordBytes(w, sizeof(*out));
    if (!p) return false;
    std::memcpy(out, p, sizeof(*out));
    for (float f : {out->X.x, out->X.y, out->X.z, out->Y.x, out->Y.y, out->Y.z, out->Z.x, out->Z.y, out->Z.z, out->T.x,
                    out->T.y, out->T.z})
        if (!std::isfinite(f)) return false;
    return true;
}

// The matrix natives hand back: the full matrix, else the identity at the
// object's position.
MATH_st_Matrix MatrixValue(OBJ_cl_GameObject* o) {
    if (const MATH_st_Matrix* m = MatrixOf(o)) return *m;
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    if (o) m.T = *OBJ_fn_pGetPosition(o);
    return m;
}

// A row of the full matrix normalised; the zero vector without one.
AI_Word AxisResult(AI_Word out, MATH_st_Vector MATH_st_Matrix::*row) {
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    if (const MATH_st_Matrix* m = MatrixOf(AI_fn_poCurrentObject())) MATH_fn_vNormalize(&v, &(m->*row));
    return AI_fn_ulWriteWordValue(out, v);
}

void SetMatrix(OBJ_cl_GameObject* o, const MATH_st_Matrix& next) {
    MATH_st_Matrix* m = EnsureMatrix(o);
    if (!m) return;
    if (o->m_ulIdentity & OBJ_k_Id_LinkedObjects) {
        const MATH_st_Vector d{next.T.x - m->T.x, next.T.y - m->T.y, next.T.z - m->T.z};
        MoveGroupMembers(o, d);
    }
    *m = next;
    AfterTransformChange(o);
}

using Rotation = void (*)(MATH_st_Matrix*, float);
void Rotate(Rotation rotate, float angle) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !std::isfinite(angle)) return;
    MATH_st_Matrix* m = EnsureMatrix(o);
    if (!m) return;
    rotate(m, angle);
    OBJ_fn_vMarkObjectDynamicsMoved(o);
}

}  // namespace

// ---- Flags and identity ---------------------------------------------------------------

AI_Word AI_Function_OBJ_SetIdentityFlags(const AI_Word* args) {
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject()) OBJ_fn_vChangeIdentityFlags(o, (o->m_ulIdentity & ~args[1]) | args[0]);
    return 0;
}

AI_Word AI_Function_OBJ_TestIdentityFlags(const AI_Word* args) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulBoolWord(o && (o->m_ulIdentity & args[0]));
}

// Asking for the deletion bit asks for the deferral with it.
AI_Word AI_Function_OBJ_SetControlFlags(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o) return 0;
    uint8_t value = AI_fn_ucWordByte(args[0]);
    if (value & OBJ_k_Rt_DeleteRequested) value |= OBJ_k_Rt_DeleteDeferred;
    o->m_ucRuntimeFlags = static_cast<uint8_t>((o->m_ucRuntimeFlags & ~AI_fn_ucWordByte(args[1])) | value);
    return 0;
}

AI_Word AI_Function_OBJ_TestControlFlags(const AI_Word* args) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulBoolWord(o && (o->m_ucRuntimeFlags & AI_fn_ucWordByte(args[0])));
}

// The world moves the object between its tables after the change, when the
// object is one of the current world's.
AI_Word AI_Function_OBJ_SetStatusFlags(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o) return 0;
    const OBJ_fl_Status old = o->m_uwStatus;
    OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>((old & ~args[1]) | args[0]));
    if (WOR_cl_World* w = WOR_g_pstCurrentWorld; w && o->m_ucWorldMember)
        WOR_fn_vChangeObjectTableState(w, o, old, 1);
    return 0;
}

AI_Word AI_Function_OBJ_TestStatusFlags(const AI_Word* args) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulBoolWord(o && (o->m_uwStatus & static_cast<uint16_t>(args[0])));
}

AI_Word AI_Function_OBJ_SetUserFlags(const AI_Word* args) {
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject())
        o->m_ucStateFlags =
            static_cast<uint8_t>((o->m_ucStateFlags & ~AI_fn_ucWordByte(args[1])) | AI_fn_ucWordByte(args[0]));
    return 0;
}

AI_Word AI_Function_OBJ_TestUserFlags(const AI_Word* args) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulBoolWord(o && (o->m_ucStateFlags & AI_fn_ucWordByte(args[0])));
}

AI_Word AI_Function_OBJ_GetCurrentObject(const AI_Word*) { return AI_fn_ulPointerWord(AI_fn_poCurrentObject()); }

// Read from the id-to-key table without adding to it; -1 for an id it lacks.
AI_Word AI_Function_OBJ_GetKey(const AI_Word*) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    uint32_t index = 0;
    if (!o || !OBJ_fn_bFindKeyValue(&OBJ_g_stIdToKey, o->m_ucWorldId, &index)) return 0xFFFFFFFFu;
    return OBJ_g_stIdToKey.m_pstData[index].ulValue;
}

AI_Word AI_Function_OBJ_Nop(const AI_Word*) { return 0; }
AI_Word AI_Function_OBJ_False(const AI_Word*) { return 0; }

// Asks for the current object's deletion once: the end procedure of its
// running reaction runs, its queued AI events and receivers go at once, and
// the world's next activation pass (which the deferred bit puts off by one
// pass) takes it out.
AI_Word AI_Function_OBJ_Destroy(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || (o->m_ucRuntimeFlags & OBJ_k_Rt_DeleteRequested)) return 0;
    o->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred;
    if (o->m_pstAIInstance) AI_fn_vRunEndProcedures(o);
    OBJ_fn_vPrepareObjectDeletion(o);
    return 0;
}

// The object back to its initial state; the entries its AI instance had
// queued are taken out of the AI queue after the reset.
AI_Word AI_Function_OBJ_Reset(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o) return 0;
    const OBJ_fl_Status old = o->m_uwStatus;
    AI_st_Instance* instance = (o->m_ulIdentity & OBJ_k_Id_AIInstance) ? o->m_pstAIInstance : nullptr;
    const uint16_t queued = instance ? instance->m_uwPendingEvents : 0;
    OBJ_fn_vResetGameObject(o, AI_fn_ucWordByte(args[0]));
    if (WOR_cl_World* w = WOR_g_pstCurrentWorld; w && o->m_ucWorldMember) WOR_fn_vChangeObjectTableState(w, o, old, 1);
    if (instance && o->m_pstAIInstance == instance && queued) {
        instance->m_uwPendingEvents = queued;
        AI_fn_vRemoveQueuedByKey(instance, queued);
        instance->m_uwPendingEvents = 0;
    }
    return 0;
}

// ---- Position, axes and matrix -----------------------------------------------------------

// Vector result: the hidden result buffer is the first word.
AI_Word AI_Function_OBJ_GetPosition(const AI_Word* args) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulWriteWordValue(args[0], o ? *OBJ_fn_pGetPosition(AI_fn_poCurrentObject()) : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

// The position kept when the object was placed (its current one without an
// initial transform).
AI_Word AI_Function_OBJ_GetInitialPosition(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    MATH_st_Vector p{0.0f, 0.0f, 0.0f};
    if (o && o->m_pvTransform && (o->m_ulIdentity & OBJ_k_Id_Position)) {
        if (!(o->m_ulIdentity & OBJ_k_Id_InitialTransform)) p = *OBJ_fn_pGetPosition(o);
        else if (o->m_ulIdentity & OBJ_k_Id_Matrix) p = OBJ_fn_pstInitialMatrix(o)->T;
        else p = *OBJ_fn_pstInitialPositionVector(o);
    }
    return AI_fn_ulWriteWordValue(args[0], p);
}

namespace {
void SetPosition(AI_Word w, bool notify) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    MATH_st_Vector p;
    if (!o || !AI_fn_bReadFiniteVector(w, "placing the current object", &p)) return;
    const MATH_st_Vector old = *OBJ_fn_pGetPosition(o);
    MoveGroupMembers(o, {p.x - old.x, p.y - old.y, p.z - old.z});
    WritePosition(o, p);
    AfterTransformChange(o);
    if (notify) NotifyController(o);
}
}  // namespace

AI_Word AI_Function_OBJ_SetPosition(const AI_Word* args) {
    SetPosition(args[0], false);
    return 0;
}

AI_Word AI_Function_OBJ_SetPositionNotify(const AI_Word* args) {
    SetPosition(args[0], true);
    return 0;
}

AI_Word AI_Function_OBJ_GetAxisX(const AI_Word* args) { return AxisResult(args[0], &MATH_st_Matrix::X); }
AI_Word AI_Function_OBJ_GetAxisY(const AI_Word* args) { return AxisResult(args[0], &MATH_st_Matrix::Y); }
AI_Word AI_Function_OBJ_GetAxisZ(const AI_Word* args) { return AxisResult(args[0], &MATH_st_Matrix::Z); }

AI_Word AI_Function_OBJ_GetMatrix(const AI_Word* args) { return AI_fn_ulWriteWordValue(args[0], MatrixValue(AI_fn_poCurrentObject())); }

AI_Word AI_Function_OBJ_SetMatrix(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    MATH_st_Matrix m;
    if (o && ReadMatrix(args[0], &m)) SetMatrix(o, m);
    return 0;
}

AI_Word AI_Function_OBJ_SetMatrixNotify(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    MATH_st_Matrix m;
    if (!o || !ReadMatrix(args[0], &m)) return 0;
    SetMatrix(o, m);
    NotifyController(o);
    return 0;
}

// The source's whole matrix when both have one, else its position.
AI_Word AI_Function_OBJ_CopyTransform(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    OBJ_cl_GameObject* source = AI_fn_poWordObject(args[0], "OBJ natives");
    if (!o || !source || source == o) return 0;
    MATH_st_Matrix* to = MatrixOf(o);
    const MATH_st_Matrix* from = MatrixOf(source);
    if (to && from) *to = *from;
    else OBJ_fn_vSetPosition(o, OBJ_fn_pGetPosition(source));
    OBJ_fn_vMarkObjectDynamicsMoved(o);
    return 0;
}

AI_Word AI_Function_OBJ_RefreshWorldTransform(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!VolumeOf(o)) return 0;
    const OBJ_fl_Status saved = o->m_uwStatus;
    o->m_uwStatus = static_cast<OBJ_fl_Status>(saved | OBJ_k_St_BoxFromContent);
    OBJ_fn_vUpdateGlobalMatrix(o, 0);
    o->m_uwStatus = saved;
    return 0;
}

AI_Word AI_Function_OBJ_RotateLocalX(const AI_Word* args) {
    return Rotate(MATH_fn_vRotateMatrixLocalX, AI_fn_fWordFloat(args[0])), 0;
}
AI_Word AI_Function_OBJ_RotateLocalY(const AI_Word* args) {
    return Rotate(MATH_fn_vRotateMatrixLocalY, AI_fn_fWordFloat(args[0])), 0;
}
AI_Word AI_Function_OBJ_RotateLocalZ(const AI_Word* args) {
    return Rotate(MATH_fn_vRotateMatrixLocalZ, AI_fn_fWordFloat(args[0])), 0;
}
AI_Word AI_Function_OBJ_RotateX(const AI_Word* args) {
    return Rotate(MATH_fn_vRotateMatrixX, AI_fn_fWordFloat(args[0])), 0;
}
AI_Word AI_Function_OBJ_RotateY(const AI_Word* args) {
    return Rotate(MATH_fn_vRotateMatrixY, AI_fn_fWordFloat(args[0])), 0;
}
AI_Word AI_Function_OBJ_RotateZ(const AI_Word* args) {
    return Rotate(MATH_fn_vRotateMatrixZ, AI_fn_fWordFloat(args[0])), 0;
}

// The direction becomes the Y axis and the reference gives X; a matrix that
// carried a scale keeps it.
AI_Word AI_Function_OBJ_SetDirection(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    MATH_st_Vector direction, reference;
    if (!o || !AI_fn_bReadFiniteVector(args[0], "turning the current object", &direction) ||
        !AI_fn_bReadFiniteVector(args[1], "turning the current object", &reference))
        return 0;
    MATH_st_Matrix* m = EnsureMatrix(o);
    if (!m) return 0;
    MATH_st_Vector scale;
    MATH_fn_vGetMatrixScale(m, &scale);
    MATH_fn_vRotationFromDirection(m, &direction, &reference);
    const auto unit = [](float l) { return std::fabs(l - 1.0f) <= 0.0001f; };
    if (!unit(scale.x) || !unit(scale.y) || !unit(scale.z)) MATH_fn_vScaleRows(m, scale.x, scale.y, scale.z);
    OBJ_fn_vMarkObjectDynamicsMoved(o);
    return 0;
}

// The Y axis becomes the normalised up vector. Of the two old axes left, the
// one nearer to perpendicular to it is kept in the plane it spans, so that a
// nearly vertical Z gives way to X and the turn stays small.
AI_Word AI_Function_OBJ_SetUpAxis(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    MATH_st_Vector up;
    if (!o || !AI_fn_bReadFiniteVector(args[0], "setting the current object's up axis", &up) ||
        MATH_fn_bIsNullVector(&up))
        return 0;
    MATH_st_Matrix* m = EnsureMatrix(o);
    if (!m) return 0;
    MATH_st_Vector n;
    MATH_fn_vNormalize(&n, &up);
    MATH_st_Matrix rotation;
    MATH_fn_vGetOrthonormalRotation(&rotation, m);
    const MATH_st_Vector X = rotation.X, Z = rotation.Z;
    MATH_st_Vector x, z, c;
    if (std::fabs(MATH_fn_fDotProduct(&n, &Z)) > 0.70710677f) {
        MATH_fn_vCrossProduct(&c, &X, &n);
        MATH_fn_vNormalize(&z, &c);
        MATH_fn_vCrossProduct(&x, &n, &z);
    } else {
        MATH_fn_vCrossProduct(&c, &n, &Z);
        MATH_fn_vNormalize(&x, &c);
        MATH_fn_vCrossProduct(&z, &x, &n);
    }
    MATH_st_Matrix turned = MATH_g_stIdentityMatrix;
    turned.X = x;
    turned.Y = n;
    turned.Z = z;
    MATH_st_Matrix scale;
    MATH_fn_vGetScaleMatrix(&scale, m);
    const MATH_st_Vector position = m->T;
    MATH_fn_vMulMatrixAffine(m, &scale, &turned);
    m->T = position;
    OBJ_fn_vMarkObjectDynamicsMoved(o);
    return 0;
}

AI_Word AI_Function_OBJ_GetMaxScale(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulFloatWord(o ? OBJ_fn_fGetMaxScale(o) : 1.0f);
}

AI_Word AI_Function_OBJ_GetScale(const AI_Word* args) {
    MATH_st_Vector s{1.0f, 1.0f, 1.0f};
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject()) OBJ_fn_vGetScale(o, &s);
    return AI_fn_ulWriteWordValue(args[0], s);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesOBJ(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0xFA, OBJ_SetIdentityFlags, "n:ii"),
        AI_NATIVE(0xFB, OBJ_TestIdentityFlags, "b:i"),
        AI_NATIVE(0xFC, OBJ_SetControlFlags, "n:ii"),
        AI_NATIVE(0xFD, OBJ_TestControlFlags, "b:i"),
        AI_NATIVE(0xFE, OBJ_SetStatusFlags, "n:ii"),
        AI_NATIVE(0xFF, OBJ_TestStatusFlags, "b:i"),
        AI_NATIVE(0x100, OBJ_GetCurrentObject, "o:"),
        AI_NATIVE(0x101, OBJ_GetInitialPosition, "V:"),
        AI_NATIVE(0x102, OBJ_GetPosition, "V:"),
        AI_NATIVE(0x103, OBJ_SetPosition, "n:p"),
        AI_NATIVE(0x104, OBJ_GetAxisY, "V:"),
        AI_NATIVE(0x105, OBJ_GetAxisX, "V:"),
        AI_NATIVE(0x106, OBJ_GetAxisZ, "V:"),
        AI_NATIVE(0x10F, OBJ_Destroy, "n:"),
        AI_NATIVE(0x11C, OBJ_SetUserFlags, "n:ii"),
        AI_NATIVE(0x11D, OBJ_TestUserFlags, "b:i"),
        AI_NATIVE(0x133, OBJ_GetKey, "i:"),
        AI_st_NativePair{0x135, &AI_Function_OBJ_Nop, "AI_Function_OBJ_Nop135", "n:"},
        AI_st_NativePair{0x143, &AI_Function_OBJ_Nop, "AI_Function_OBJ_Nop143", "n:"},
        AI_st_NativePair{0x118, &AI_Function_OBJ_False, "AI_Function_OBJ_False118", "b:"},
        AI_st_NativePair{0x119, &AI_Function_OBJ_False, "AI_Function_OBJ_Zero119", "i:"},
        AI_st_NativePair{0x13F, &AI_Function_OBJ_False, "AI_Function_OBJ_False13F", "b:"},
        AI_NATIVE(0x134, OBJ_CopyTransform, "n:o"),
        AI_NATIVE(0x136, OBJ_RefreshWorldTransform, "n:"),
        AI_NATIVE(0x137, OBJ_SetUpAxis, "n:p"),
        AI_NATIVE(0x138, OBJ_SetDirection, "n:pp"),
        AI_NATIVE(0x139, OBJ_RotateLocalX, "n:f"),
        AI_NATIVE(0x13A, OBJ_RotateLocalY, "n:f"),
        AI_NATIVE(0x13B, OBJ_RotateLocalZ, "n:f"),
        AI_NATIVE(0x13C, OBJ_RotateX, "n:f"),
        AI_NATIVE(0x13D, OBJ_RotateY, "n:f"),
        AI_NATIVE(0x13E, OBJ_RotateZ, "n:f"),
        AI_NATIVE(0x144, OBJ_Reset, "n:i"),
        AI_NATIVE(0x145, OBJ_GetMaxScale, "f:"),
        AI_NATIVE(0x149, OBJ_GetScale, "V:"),
        AI_NATIVE(0x154, OBJ_GetMatrix, "M:"),
        AI_NATIVE(0x155, OBJ_SetMatrix, "n:p"),
        AI_NATIVE(0x15B, OBJ_SetMatrixNotify, "n:p"),
        AI_NATIVE(0x15C, OBJ_SetPositionNotify, "n:p"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
