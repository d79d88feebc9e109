// The current object's visual (GRO): its flag word and flag bytes, its
// model's elements with their materials, variants and fades, its instance
// entries and requests, and the nodes of its skeleton.
#include <cmath>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesOBJ.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"

// Helpers of this file only (internal linkage, named apart from other tags'
// helpers, which share a unity batch).
namespace {
namespace gron {

constexpr uint8_t kNone = 255;
constexpr AI_Word kNoKey = 0xFFFFFFFFu;
// The natives keep the entry list below this many entries, leaving the rest
// of the list's 255 to the animation's morph records.
constexpr uint8_t kEntryLimit = 127;
constexpr float kEntryWeightScale = 8192.0f;   // the morph weight the draw divides by
constexpr uint32_t kGroupByteFlag = 0x04000000;
constexpr uint16_t kDrawWordBit13 = 0x2000;
constexpr uint8_t kModeBits = 0x3;
// Above this the visual counts as opaque for the AI.
constexpr uint8_t kOpaqueFade = 225;

GFX_st_Visual* Visual(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}
GFX_st_Visual* CurrentVisual() { return Visual(AI_fn_poCurrentObject()); }
GRO_st_Model* CurrentModel() {
    GFX_st_Visual* v = CurrentVisual();
    return v ? v->m_pstModel : nullptr;
}
const GRO_st_Skeleton* Skeleton(const GFX_st_Visual* v) {
    return v && v->m_pstModel ? v->m_pstModel->m_pstSkeleton : nullptr;
}
const GRO_st_Skeleton* CurrentSkeleton() { return Skeleton(CurrentVisual()); }
const GRO_st_SkeletonNode* Node(const GRO_st_Skeleton* s, uint8_t n) {
    return s && n < s->m_ucNodeCount ? &s->pstNodes()[n] : nullptr;
}

// An element of the model's table by its index over every LOD level (what
// the searches answer); null past the table.
GRO_st_ModelElement* Entry(GRO_st_Model* m, uint32_t i) {
    return m && i < m->m_ucEntryCount ? &m->pstElements()[i] : nullptr;
}
// Element i at the visual's current LOD level (level 0 when the model has no
// such level); null for an element past the element count.
GRO_st_ModelElement* ElementAtLod(GFX_st_Visual* v, uint32_t i) {
    GRO_st_Model* m = v ? v->m_pstModel : nullptr;
    if (!m || i >= m->m_ucElementCount) return nullptr;
    GRO_st_ModelElement* e = GRO_fn_pstModelElement(m, i, v->m_ucLod);
    return e ? e : GRO_fn_pstModelElement(m, i, 0);
}

// The bigfile key a material was loaded from; none for a copy made at run
// time or without a loader.
AI_Word MaterialKey(const MAT_st_Material* pstMaterial) {
    if (!pstMaterial || !BIG_g_pstReader) return kNoKey;
    const int32_t entry = BIG_fn_lFindAddress(BIG_g_pstReader, pstMaterial);
    return entry >= 0 ? BIG_g_pstReader->m_pstEntries[entry].m_ulKey : kNoKey;
}

// x x scale as a byte; out of range held at the nearer end, not a number 0.
uint8_t ScaledByte(float x, float add) {
    const float f = x * 255.0f + add;
    if (!(f > 0.0f)) return 0;
    return f >= 255.0f ? 255 : static_cast<uint8_t>(f);
}

void SetFlags(GFX_st_Visual* v, uint32_t ulFlags) {
    if (ulFlags != v->m_ulFlags) GFX_fn_vSetVisualFlags(v, ulFlags);
}
GFX_st_VisualInstance* EnsureInstance(GFX_st_Visual* v) {
    SetFlags(v, v->m_ulFlags | GFX_k_VisualInstance);
    return v->m_pstInstance;
}

// The object's matrix (its position as a translation without one).
MATH_st_Matrix ObjectMatrix(OBJ_cl_GameObject* o) {
    MATH_st_Matrix m;
    OBJ_fn_vLocalToWorldMatrix(o, &MATH_g_stIdentityMatrix, &m);
    return m;
}

// The node's pose (its posed matrix, else its rest matrix; the identity for
// a node the skeleton lacks) times the object's matrix.
MATH_st_Matrix NodeWorld(OBJ_cl_GameObject* o, const GFX_st_Visual* v, uint8_t n) {
    MATH_st_Matrix pose;
    if (!GFX_fn_bGetObjectNodeMatrix(v, n, &pose)) {
        const GRO_st_SkeletonNode* node = Node(Skeleton(v), n);
        pose = node ? node->m_stBind : MATH_g_stIdentityMatrix;
    }
    const MATH_st_Matrix world = ObjectMatrix(o);
    MATH_st_Matrix out;
    MATH_fn_vMulMatrix(&out, &pose, &world);
    return out;
}

// The four results of a node transform; the form (axis code) in the low 16
// bits of the word, the space in bits 16 to 23.
void NodeTransform(uint8_t ucNode, AI_Word ulFormSpace, MATH_st_Vector out[4]) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const MATH_st_Matrix world = ObjectMatrix(o);
    GFX_fn_vGetNodeTransform(Visual(o), ucNode, &world, static_cast<uint16_t>(ulFormSpace),
                             static_cast<uint8_t>(ulFormSpace >> 16), &out[0], &out[1], &out[2], &out[3]);
}

}  // namespace gron
}  // namespace

// ---- Flags and values of the visual -------------------------------------------------------

AI_Word AI_Function_GRO_TestFlags(const AI_Word* args) {
    const GFX_st_Visual* v = gron::CurrentVisual();
    return AI_fn_ulBoolWord(v && (v->m_ulFlags & args[0]));
}

AI_Word AI_Function_GRO_SetFlags(const AI_Word* args) {
    if (GFX_st_Visual* v = gron::CurrentVisual()) gron::SetFlags(v, args[0] | (v->m_ulFlags & ~args[1]));
    return 0;
}

AI_Word AI_Function_GRO_GetStateFlag13(const AI_Word*) {
    const GFX_st_Visual* v = gron::CurrentVisual();
    return v && (v->m_uwDrawWord & gron::kDrawWordBit13) ? 1 : 0;
}

// The flag keeps the byte: set without it, the byte would be cleared again.
AI_Word AI_Function_GRO_SetFlagByte(const AI_Word* args) {
    if (GFX_st_Visual* v = gron::CurrentVisual()) {
        gron::SetFlags(v, v->m_ulFlags | gron::kGroupByteFlag);
        v->m_ucGroupByte = AI_fn_ucWordByte(args[0]);
    }
    return 0;
}

AI_Word AI_Function_GRO_SetMode(const AI_Word* args) {
    if (GFX_st_Visual* v = gron::CurrentVisual())
        v->m_ucRenderByte = static_cast<uint8_t>((v->m_ucRenderByte & ~gron::kModeBits) | (args[0] & gron::kModeBits));
    return 0;
}

AI_Word AI_Function_GRO_SetModeBits(const AI_Word* args) {
    if (GFX_st_Visual* v = gron::CurrentVisual())
        v->m_ucRenderByte = static_cast<uint8_t>(args[0] | (v->m_ucRenderByte & ~args[1]));
    return 0;
}

AI_Word AI_Function_GRO_SetValue1(const AI_Word* args) {
    if (GFX_st_Visual* v = gron::CurrentVisual()) v->m_fFirstSetting = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_GRO_SetValue2(const AI_Word* args) {
    if (GFX_st_Visual* v = gron::CurrentVisual()) GFX_fn_vSetVisualSecondSetting(v, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_GRO_GetScreenSize(const AI_Word*) {
    const GFX_st_Visual* v = gron::CurrentVisual();
    return AI_fn_ulFloatWord(v ? float(v->m_ucScreenSize) * (1.0f / 255.0f) : 0.0f);
}

// Shown (the object's visible bit) and faded in nearly all the way.
AI_Word AI_Function_GRO_IsOpaque(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const GFX_st_Visual* v = gron::Visual(o);
    return AI_fn_ulBoolWord(v && (o->m_ucRuntimeFlags & OBJ_k_Rt_Visible) && v->m_ucFadeB > gron::kOpaqueFade);
}

// Once per visual: the static group dissolved, the model it was loaded with
// kept, the drawn model replaced by a counted copy.
AI_Word AI_Function_GRO_MakeModelUnique(const AI_Word*) {
    if (GFX_st_Visual* v = gron::CurrentVisual()) GFX_fn_vMakeVisualModelPrivate(v);
    return 0;
}

// ---- Model elements and materials ---------------------------------------------------------

AI_Word AI_Function_GRO_GetElementCount(const AI_Word*) {
    const GRO_st_Model* m = gron::CurrentModel();
    return m ? m->m_ucElementCount : 0;
}

// Over every LOD level's elements: the index may name a level above 0.
AI_Word AI_Function_GRO_FindElement(const AI_Word* args) {
    const GRO_st_Model* m = gron::CurrentModel();
    return m ? GRO_fn_ucFindElementById(m, args[0]) : gron::kNone;
}

// Over the first level's elements only.
AI_Word AI_Function_GRO_FindElement2(const AI_Word* args) {
    GRO_st_Model* m = gron::CurrentModel();
    for (uint32_t i = 0; m && i < m->m_ucElementCount; ++i)
        if (m->pstElements()[i].m_ulElementId == args[0]) return i;
    return gron::kNone;
}

AI_Word AI_Function_GRO_FindElementMaterial(const AI_Word* args) {
    const GRO_st_ModelElement* e = gron::Entry(gron::CurrentModel(), AI_fn_ucWordByte(args[0]));
    if (!e || !e->m_ppstSlots || args[1] == gron::kNoKey) return gron::kNone;
    for (uint32_t s = 0; s < e->m_ucSlotCount; ++s)
        if (e->m_ppstSlots[s] && gron::MaterialKey(e->m_ppstSlots[s]) == args[1]) return s;
    return gron::kNone;
}

AI_Word AI_Function_GRO_GetElementMaterial(const AI_Word* args) {
    const GRO_st_ModelElement* e = gron::Entry(gron::CurrentModel(), args[0]);
    if (!e || !e->m_ppstSlots || args[1] >= e->m_ucSlotCount) return 0;
    return AI_fn_ulPointerWord(e->m_ppstSlots[args[1]]);
}

AI_Word AI_Function_GRO_MakeMaterialUnique(const AI_Word* args) {
    if (GFX_st_Visual* v = gron::CurrentVisual())
        GFX_fn_vMakeVisualMaterialUnique(v, AI_fn_ucWordByte(args[0]), AI_fn_ucWordByte(args[1]));
    return 0;
}

AI_Word AI_Function_GRO_GetElementSlotCount(const AI_Word* args) {
    const GRO_st_ModelElement* e = gron::Entry(gron::CurrentModel(), AI_fn_ucWordByte(args[0]));
    return e ? e->m_ucSlotCount : 0;
}

// The two corners of the element's mesh box; zero vectors without a mesh.
AI_Word AI_Function_GRO_GetElementBox(const AI_Word* args) {
    const GRO_st_ModelElement* e = gron::Entry(gron::CurrentModel(), args[0]);
    const GRO_cl_Mesh* mesh = e ? e->m_pstMesh : nullptr;
    const MATH_st_Vector low = mesh ? MATH_st_Vector{mesh->m_afBox[0], mesh->m_afBox[1], mesh->m_afBox[2]}
                                    : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    const MATH_st_Vector high = mesh ? MATH_st_Vector{mesh->m_afBox[3], mesh->m_afBox[4], mesh->m_afBox[5]}
                                     : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    AI_fn_ulWriteWordValue(args[1], low);
    AI_fn_ulWriteWordValue(args[2], high);
    return 0;
}

AI_Word AI_Function_GRO_SetElementVariant(const AI_Word* args) {
    if (GRO_st_ModelElement* e = gron::ElementAtLod(gron::CurrentVisual(), args[0]))
        GRO_fn_vSetElementVariantRow(e, AI_fn_ucWordByte(args[1]));
    return 0;
}

// A row or slot outside the element's table writes nothing.
AI_Word AI_Function_GRO_SetVariantByte(const AI_Word* args) {
    GRO_st_ModelElement* e = gron::ElementAtLod(gron::CurrentVisual(), args[0]);
    if (!e || !e->m_pucVariantBytes || args[1] >= e->m_ucVariantRowCount || args[2] >= e->m_ucSlotCount) return 0;
    e->m_pucVariantBytes[args[1] * e->m_ucSlotCount + args[2]] = gron::ScaledByte(AI_fn_fWordFloat(args[3]), 0.5f);
    return 0;
}

// The element's weight in its fade entry, the product with its base beside
// it and given to the element its mesh names as linked to it.
AI_Word AI_Function_GRO_SetElementFade(const AI_Word* args) {
    GFX_st_Visual* v = gron::CurrentVisual();
    GRO_st_Model* m = v ? v->m_pstModel : nullptr;
    const uint32_t element = args[0];
    if (!m || element >= m->m_ucElementCount) return 0;
    GFX_st_VisualInstance* r = gron::EnsureInstance(v);
    if (!r->m_pstFades || r->m_ucElementCount < m->m_ucElementCount)
        GFX_fn_vSetVisualElementMatrixCount(v, m->m_ucElementCount);
    r = v->m_pstInstance;
    if (!r || !r->m_pstFades || element >= r->m_ucElementCount) return 0;
    GFX_st_InstanceFade& fade = r->m_pstFades[element];
    fade.ucFadeA = gron::ScaledByte(AI_fn_fWordFloat(args[1]), 0.0f);
    fade.uwProduct = static_cast<uint16_t>(fade.ucFadeA * fade.ucFadeB);
    const GRO_cl_Mesh* mesh = m->pstElements()[element].m_pstMesh;
    const uint8_t link = mesh ? mesh->m_ucTail : gron::kNone;
    if (link != gron::kNone && link < r->m_ucElementCount) r->m_pstFades[link].uwProduct = fade.uwProduct;
    return 0;
}

// A morph record's head: the element and the number of weighted entries
// that follow it (its third byte, where the draw reads it).
AI_Word AI_Function_GRO_AddInstanceEntry(const AI_Word* args) {
    GFX_st_Visual* v = gron::CurrentVisual();
    const GRO_st_Model* m = v ? v->m_pstModel : nullptr;
    if (!m || args[0] >= m->m_ucElementCount) return 0;
    if (v->m_pstInstance && v->m_pstInstance->m_ucEntriesUsed >= gron::kEntryLimit) return 0;
    const GFX_st_InstanceEntry entry{AI_fn_ucWordByte(args[0]), 0, AI_fn_ucWordByte(args[1]), 0, 0};
    GFX_fn_bAppendInstanceEntry(gron::EnsureInstance(v), &entry);
    return 0;
}

// A weighted entry: two bytes and the weight x 8192 as a signed 16-bit value
// (held at its range's ends).
AI_Word AI_Function_GRO_AddInstanceEntryScaled(const AI_Word* args) {
    GFX_st_Visual* v = gron::CurrentVisual();
    GFX_st_VisualInstance* r = v ? v->m_pstInstance : nullptr;
    if (!r || r->m_ucEntriesUsed >= gron::kEntryLimit) return 0;
    const float w = AI_fn_fWordFloat(args[2]) * gron::kEntryWeightScale;
    const int16_t weight = !(w == w) ? int16_t(0) : w <= -32768.0f ? INT16_MIN : w >= 32767.0f ? INT16_MAX : int16_t(w);
    const GFX_st_InstanceEntry entry{AI_fn_ucWordByte(args[0]), 0, AI_fn_ucWordByte(args[1]), 0,
                                     static_cast<uint16_t>(weight)};
    GFX_fn_bAppendInstanceEntry(r, &entry);
    return 0;
}

AI_Word AI_Function_GRO_ClearInstanceEntries(const AI_Word*) {
    GFX_fn_vResetVisualInstanceEntries(gron::CurrentVisual());
    return 0;
}

// A full list refuses the request (the engine's message says so); the
// counter is raised only for a request taken.
AI_Word AI_Function_GRO_QueueVisualRequest(const AI_Word* args) {
    GFX_fn_bQueueVisualRequest(&GFX_g_stVisualRequests, AI_fn_poCurrentObject(), args[0], args[1],
                               AI_fn_pWordBytes(args[2], sizeof(uint16_t)));
    return 0;
}

// ---- Skeleton nodes ---------------------------------------------------------------------

AI_Word AI_Function_GRO_GetNodeCount(const AI_Word*) {
    const GRO_st_Skeleton* s = gron::CurrentSkeleton();
    return s ? s->m_ucNodeCount : 0;
}

AI_Word AI_Function_GRO_FindNode(const AI_Word* args) {
    const GFX_st_Visual* v = gron::CurrentVisual();
    const GRO_st_Skeleton* s = gron::Skeleton(v);
    if (!s || !(v->m_ulFlags & GFX_k_VisualInstance)) return gron::kNone;
    return GRO_fn_ucFindSkeletonNode(s, args[0]);
}

AI_Word AI_Function_GRO_GetNodeId(const AI_Word* args) {
    const GRO_st_SkeletonNode* n = gron::Node(gron::CurrentSkeleton(), AI_fn_ucWordByte(args[0]));
    return n ? n->m_ulId : gron::kNoKey;
}

AI_Word AI_Function_GRO_GetNodeParent(const AI_Word* args) {
    const GRO_st_SkeletonNode* n = gron::Node(gron::CurrentSkeleton(), AI_fn_ucWordByte(args[0]));
    return n ? n->m_ucParent : gron::kNone;
}

// The start is a signed 16-bit index: -1 starts the search at node 0.
AI_Word AI_Function_GRO_GetNextChild(const AI_Word* args) {
    const GRO_st_Skeleton* s = gron::CurrentSkeleton();
    const uint8_t parent = AI_fn_ucWordByte(args[0]);
    const int32_t start = static_cast<int16_t>(args[1]);
    for (int32_t i = start + 1 < 0 ? 0 : start + 1; s && i < s->m_ucNodeCount; ++i)
        if (s->pstNodes()[i].m_ucParent == parent) return AI_Word(i);
    return gron::kNone;
}

AI_Word AI_Function_GRO_GetNodeTransform(const AI_Word* args) {
    MATH_st_Vector out[4];
    gron::NodeTransform(AI_fn_ucWordByte(args[0]), args[1], out);
    for (uint32_t i = 0; i < 4; ++i) AI_fn_ulWriteWordValue(args[2 + i], out[i]);
    return 0;
}

// The rows of the transform, fourth column (0, 0, 0, 1).
AI_Word AI_Function_GRO_GetNodeMatrix(const AI_Word* args) {
    MATH_st_Vector out[4];
    gron::NodeTransform(AI_fn_ucWordByte(args[1]), args[2], out);
    const MATH_st_Matrix m{out[0], 0.0f, out[1], 0.0f, out[2], 0.0f, out[3], 1.0f};
    return AI_fn_ulWriteWordValue(args[0], m);
}

AI_Word AI_Function_GRO_GetNodePosition(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const MATH_st_Matrix world = gron::ObjectMatrix(o);
    MATH_st_Vector p{0.0f, 0.0f, 0.0f};
    GFX_fn_vGetNodePosition(gron::Visual(o), AI_fn_ucWordByte(args[1]), &world, AI_fn_ucWordByte(args[2]), &p);
    return AI_fn_ulWriteWordValue(args[0], p);
}

// The second and third rows and the translation of pose x object matrix.
AI_Word AI_Function_GRO_GetNodeAxes(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const MATH_st_Matrix m = gron::NodeWorld(o, gron::Visual(o), AI_fn_ucWordByte(args[3]));
    AI_fn_ulWriteWordValue(args[0], m.Y);
    AI_fn_ulWriteWordValue(args[1], m.Z);
    AI_fn_ulWriteWordValue(args[2], m.T);
    return 0;
}

// Both results zero, then the skeleton's point entry named by the node's id.
// A node index equal to the node count names no node and reads nothing.
AI_Word AI_Function_GRO_GetNodeVolume(const AI_Word* args) {
    MATH_st_Vector first{0.0f, 0.0f, 0.0f}, second{0.0f, 0.0f, 0.0f};
    const GRO_st_Skeleton* s = gron::CurrentSkeleton();
    if (const GRO_st_SkeletonNode* n = gron::Node(s, AI_fn_ucWordByte(args[0]))) {
        for (uint32_t i = 0; s->m_pstPoints && i < s->m_ucPointCount; ++i) {
            if (s->m_pstPoints[i].m_ulId != n->m_ulId) continue;
            first = s->m_pstPoints[i].m_stFirst;
            second = s->m_pstPoints[i].m_stSecond;
            break;
        }
    }
    AI_fn_ulWriteWordValue(args[1], first);
    AI_fn_ulWriteWordValue(args[2], second);
    return 0;
}

// Each bone (a node and its parent) as a ray from the parent's world
// position toward the node's: a ray meeting the plane ahead of its origin
// writes the meeting point; the first bone whose segment reaches it answers
// true and names the parent (or, with the last argument, the node).
AI_Word AI_Function_GRO_FindBoneCrossingPlane(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const GFX_st_Visual* v = gron::Visual(o);
    const GRO_st_Skeleton* s = gron::Skeleton(v);
    MATH_st_Vector point, normal;
    if (!s || !AI_fn_bReadWordValue(args[0], &point) || !AI_fn_bReadWordValue(args[1], &normal)) return 0;
    const float normalLength = std::sqrt(MATH_fn_fDotProduct(&normal, &normal));
    if (!(normalLength > 0.0f)) return 0;
    for (uint32_t i = 0; i < s->m_ucNodeCount; ++i) {
        const uint8_t parent = s->pstNodes()[i].m_ucParent;
        if (parent == GRO_C_NoNode) continue;
        const MATH_st_Vector from = gron::NodeWorld(o, v, parent).T;
        const MATH_st_Vector to = gron::NodeWorld(o, v, static_cast<uint8_t>(i)).T;
        MATH_st_Vector d{to.x - from.x, to.y - from.y, to.z - from.z};
        const float length = std::sqrt(MATH_fn_fDotProduct(&d, &d));
        if (!(length > 0.0f)) continue;   // a bone of no length has no direction
        d = {d.x / length, d.y / length, d.z / length};
        const float facing = MATH_fn_fDotProduct(&d, &normal);
        if (!(std::fabs(facing) / normalLength >= 1e-6f)) continue;
        const MATH_st_Vector toPlane{point.x - from.x, point.y - from.y, point.z - from.z};
        const float t = MATH_fn_fDotProduct(&toPlane, &normal) / facing;
        if (!(t >= 0.0f)) continue;
        AI_fn_ulWriteWordValue(args[2], MATH_st_Vector{from.x + t * d.x, from.y + t * d.y, from.z + t * d.z});
        if (length < t) continue;
        if (void* b = AI_fn_pWordBytes(args[3], 1))
            *static_cast<uint8_t*>(b) = args[4] ? static_cast<uint8_t>(i) : parent;
        return 1;
    }
    return 0;
}

AI_Word AI_Function_GRO_Reserved3C2(const AI_Word*) { return 0; }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesGRO(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x398, GRO_TestFlags, "b:i"),
        AI_NATIVE(0x399, GRO_SetFlags, "n:ii"),
        AI_NATIVE(0x39A, GRO_GetNodeAxes, "n:pppi"),
        AI_NATIVE(0x39B, GRO_FindNode, "c:i"),
        AI_NATIVE(0x39C, GRO_GetNextChild, "c:ii"),
        AI_NATIVE(0x39D, GRO_GetNodeCount, "i:"),
        AI_NATIVE(0x39E, GRO_GetNodeParent, "c:i"),
        AI_NATIVE(0x39F, GRO_FindBoneCrossingPlane, "b:ppppi"),
        AI_NATIVE(0x3A0, GRO_SetElementVariant, "n:ii"),
        AI_NATIVE(0x3A1, GRO_SetElementFade, "n:if"),
        AI_NATIVE(0x3A2, GRO_FindElement, "c:i"),
        AI_NATIVE(0x3A3, GRO_SetVariantByte, "n:iiif"),
        AI_NATIVE(0x3A4, GRO_GetNodeId, "i:i"),
        AI_NATIVE(0x3A5, GRO_AddInstanceEntry, "n:ii"),
        AI_NATIVE(0x3A6, GRO_AddInstanceEntryScaled, "n:iif"),
        AI_NATIVE(0x3A7, GRO_FindElement2, "c:i"),
        AI_NATIVE(0x3A8, GRO_FindElementMaterial, "c:ii"),
        AI_NATIVE(0x3A9, GRO_ClearInstanceEntries, "n:"),
        AI_NATIVE(0x3AA, GRO_SetModeBits, "n:ii"),
        AI_NATIVE(0x3AB, GRO_SetValue2, "n:f"),
        AI_NATIVE(0x3AC, GRO_GetScreenSize, "f:"),
        AI_NATIVE(0x3B2, GRO_IsOpaque, "b:"),
        AI_NATIVE(0x3B3, GRO_GetStateFlag13, "i:"),
        AI_NATIVE(0x3B7, GRO_SetFlagByte, "n:i"),
        AI_NATIVE(0x3BE, GRO_GetNodeVolume, "n:ipp"),
        AI_NATIVE(0x3BF, GRO_GetNodeTransform, "n:iipppp"),
        AI_NATIVE(0x3C0, GRO_GetNodeMatrix, "M:ii"),
        AI_NATIVE(0x3C1, GRO_GetNodePosition, "V:ii"),
        AI_NATIVE(0x3C2, GRO_Reserved3C2, "n:"),
        AI_NATIVE(0x3C3, GRO_MakeModelUnique, "n:"),
        AI_NATIVE(0x3C4, GRO_MakeMaterialUnique, "n:ii"),
        AI_NATIVE(0x3C5, GRO_GetElementMaterial, "p:ii"),
        AI_NATIVE(0x3C6, GRO_QueueVisualRequest, "n:iip"),
        AI_NATIVE(0x3C7, GRO_GetElementBox, "n:ipp"),
        AI_NATIVE(0x3C8, GRO_GetElementCount, "i:"),
        AI_NATIVE(0x3C9, GRO_SetMode, "n:i"),
        AI_NATIVE(0x3CA, GRO_GetElementSlotCount, "c:i"),
        AI_NATIVE(0x3CB, GRO_SetValue1, "n:f"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
