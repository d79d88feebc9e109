// The current object's bounding volume, its place in the current world's
// lists, its group, distance classes, visual flags and opacity, and its text
// visual (OBJ).
#include <cfloat>
#include <cmath>
#include <iterator>
#include <string>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesOBJ.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/game/world/WOR.h"

using namespace objn;

namespace {

// Script natives that read and change the current object, plus a group that builds new text
// objects. Small lookup helpers test the object's identity bits and pointers and answer null when
// a block is absent, so the getters can fall back to a neutral value such as the zero vector and
// the setters can do nothing. Arguments arrive as an array of words; scalars go back as the
// returned word, while vectors are written through the word in args[0]. The text natives differ in
// how they make their string, then meet in SetText or CreateText. The table at the end ties the
// functions to their numbers and signatures.
constexpr MATH_st_Vector kZero{0.0f, 0.0f, 0.0f};

// The parts of the bounding volume the identity says the block holds.
const GEO_st_Box* WorldBoxOf(OBJ_cl_GameObject* o) {
    const OBJ_st_BoundingVolume* v = VolumeOf(o);
    return v ? &v->stWorldBox : nullptr;
}
const GEO_st_OrientedBox* OrientedBoxOf(OBJ_cl_GameObject* o) {
    const OBJ_st_BoundingVolume* v = VolumeOf(o);
    // The identity is read only after v is known to exist, so this relies on VolumeOf answering
    // null for a null object. A volume without the oriented bit still has a world box but counts
    // as having no oriented one.
    return v && (o->m_ulIdentity & OBJ_k_Id_OrientedBox) ? &v->stOrientedBox : nullptr;
}

// Edge lengths of the world box, max minus min per axis; an object without a volume measures zero.
// A box from (1,0,0) to (4,2,1) gives (3,2,1).
MATH_st_Vector BoxSize(OBJ_cl_GameObject* o) {
    const GEO_st_Box* b = WorldBoxOf(o);
    return b ? MATH_st_Vector{b->stMax.x - b->stMin.x, b->stMax.y - b->stMin.y, b->stMax.z - b->stMin.z} : kZero;
}

// The oriented box keeps its axes as the rows of its matrix, its centre
// offset as the translation and its full edge lengths.
MATH_st_Vector HalfExtents(OBJ_cl_GameObject* o) {
    const GEO_st_OrientedBox* b = OrientedBoxOf(o);
    return b ? MATH_st_Vector{b->stExtents.x * 0.5f, b->stExtents.y * 0.5f, b->stExtents.z * 0.5f} : kZero;
}

// The member pointer picks the matrix row, so one body serves all three axis natives. Without an
// oriented box the script gets the zero vector, not a default axis.
AI_Word OrientedAxis(AI_Word out, MATH_st_Vector MATH_st_Matrix::*row) {
    const GEO_st_OrientedBox* b = OrientedBoxOf(AI_fn_poCurrentObject());
    return AI_fn_ulWriteWordValue(out, b ? b->stMatrix.*row : kZero);
}

// The identity bit decides whether the pointer counts: an object lacking the bit is treated as
// having no visual, whatever m_pstVisual holds. Null objects are accepted, so callers can pass the
// current object unchecked.
GFX_st_Visual* VisualOf(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}
// Needs the identity bit and the extension block, since the effect set hangs off the extension. It
// is independent of the visual; an object may have either, both or neither.
GFX_st_EffectSet* EffectSetOf(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_EffectSet) && o->m_pstExtended ? o->m_pstExtended->pstEffectSet : nullptr;
}

// The box of one model element's mesh; false without one.
bool ElementBox(const GRO_st_Model* model, uint32_t element, GEO_st_Box* out) {
    // The bound here is the entry count, while GetVisualSize walks up to the element count. An
    // index past the entries is refused here rather than read.
    if (!model || element >= model->m_ucEntryCount) return false;
    const GRO_cl_Mesh* mesh = model->pstElements()[element].m_pstMesh;
    if (!mesh) return false;
    // The mesh keeps its box as six floats, the minimum x, y, z first and then the maximum. On a
    // false return the output is left untouched, so callers must not read it.
    out->stMin = {mesh->m_afBox[0], mesh->m_afBox[1], mesh->m_afBox[2]};
    out->stMax = {mesh->m_afBox[3], mesh->m_afBox[4], mesh->m_afBox[5]};
    return true;
}

// The first element's mesh box (the model's own box for a model built
// without elements, as the text models are).
bool FirstElementBox(OBJ_cl_GameObject* o, GEO_st_Box* out) {
    const GFX_st_Visual* v = VisualOf(o);
    const GRO_st_Model* model = v ? v->m_pstModel : nullptr;
    if (!model) return false;
    // Falls through to the model's own box both when there is no element 0 and when element 0 has
    // no mesh. False therefore means that there is no model at all.
    if (ElementBox(model, 0, out)) return true;
    *out = model->m_stBox;
    return true;
}

// One factor for the whole box: with axis scales of 2, 3 and 1 the answer is 1, so a stretched
// object is measured by its least stretched axis. An object without a matrix counts as unscaled.
float SmallestScale(OBJ_cl_GameObject* o) {
    const MATH_st_Matrix* m = MatrixOf(o);
    if (!m) return 1.0f;
    float s = 1.0f;
    MATH_fn_vGetMinAxisScale(m, &s);
    return s;
}

// The current world's {object, value} pair of the object, or null.
WOR_st_ObjectValue* WorldListPair(WOR_cl_World* w, const OBJ_cl_GameObject* o) {
    // The world is tested in the loop condition, so a null world runs no iteration and ends in
    // null. The search is linear and the first pair holding the object wins.
    for (uint32_t i = 0; w && i < w->m_stObjectValuesA.m_ulCount; ++i)
        if (WOR_st_ObjectValue* p = BAS_fn_pGetElement(&w->m_stObjectValuesA, i); p->poObject == o) return p;
    return nullptr;
}

// Null for three cases that callers need not tell apart: no current world, a slot number out of
// range, and a slot with nothing in it.
OBJ_cl_GameObject* ReferenceObject(AI_Word slot) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    return w && slot < WOR_k_AIObjectSlotCount ? w->m_apoAIObjectSlots[slot] : nullptr;
}

const OBJ_st_LinkedObjects* GroupOf(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_LinkedObjects) && o->m_pstExtended ? o->m_pstExtended->pstLinkedObjects
                                                                               : nullptr;
}

// Tests the identity bit as well as the pointer, as the other lookups do, so the result must still
// be checked even for an object known to exist.
OBJ_st_Extended* ExtensionOf(OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_Extended) ? o->m_pstExtended : nullptr;
}

// Sets or clears bit 7 of the extension's first spawner byte after giving
// the object the spawner bit; the second byte is kept.
void SetSpawnerFlag(bool set) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o) return;
    // The identity changes first and the extension is looked up afterwards, so the lookup sees the
    // object's state with the spawner bit in place. The null check stays because the object may
    // still have no extension.
    OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Spawner);
    OBJ_st_Extended* e = ExtensionOf(o);
    if (!e) return;
    // Touches bit 7 alone: 0x05 becomes 0x85 when set and 0x05 again when cleared. The low seven
    // bits are what GetExtFlags reports.
    e->ucSpawner = static_cast<uint8_t>(set ? (e->ucSpawner | 0x80) : (e->ucSpawner & 0x7F));
}

// ---- Texts ----
// The settings the text natives pass: colour (the layout's value word), size
// (its float) and the offsets, no alignment.
struct TextSettings {
    int32_t lFont;
    int32_t lColour;
    float fSize;
    float fX;
    float fY;
};
// Word 0 is the text itself, so the settings start at word 1. Pass withOffset only from natives
// whose signature ends in the two extra floats; for the others, words 4 and 5 are not arguments
// and must not be read.
TextSettings Settings(const AI_Word* args, bool withOffset) {
    return {static_cast<int32_t>(args[1]), static_cast<int32_t>(args[2]), AI_fn_fWordFloat(args[3]),
            withOffset ? AI_fn_fWordFloat(args[4]) : 0.0f, withOffset ? AI_fn_fWordFloat(args[5]) : 0.0f};
}

// The word is read as signed, so 0xFFFFFFFF shows as -1 rather than 4294967295.
std::string Decimal(AI_Word value) { return std::to_string(static_cast<int32_t>(value)); }

// The 8-bit builders show a wide text with '?' for the codes they lack.
std::string Narrow(const char16_t* text) {
    std::string s;
    // Works on 16-bit units, not characters: 0x00E9 is kept as the single byte 0xE9, 0x20AC
    // becomes '?', and a character stored as a surrogate pair becomes two of them. A null text
    // gives an empty string.
    for (const char16_t* c = text; c && *c; ++c) s.push_back(*c < 256 ? static_cast<char>(*c) : '?');
    return s;
}

// Rebuilds the current object's text visual, then its world box with the
// content flag raised for the call.
void SetText(const char* text, const TextSettings& s, bool second) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // This also covers a missing current object, because VisualOf answers null for one. Setting a
    // text never gives a visual to an object that lacks it.
    if (!VisualOf(o)) return;
    // The second builder is the one the wide text natives use; the plain string and number natives
    // take the first. Both get the same settings.
    if (second) OBJ_fn_vSetObjectText2(o, text, s.lFont, s.lColour, s.fSize, s.fX, s.fY, 0, nullptr);
    else OBJ_fn_vSetObjectText(o, text, s.lFont, s.lColour, s.fSize, s.fX, s.fY, 0, nullptr);
    // Must follow the rebuild, since the box is to fit the new text rather than the old one.
    // Objects without a bounding volume have no box to update.
    if (VolumeOf(o)) OBJ_fn_vComputeBox(o);
}

// The builder hands the object back through the pointer, which starts as null, so a builder that
// stores nothing leaves null to be turned into the result. A null text is shown as an empty one.
AI_Word CreateText(const char* text, const TextSettings& s, bool second) {
    OBJ_cl_GameObject* o = nullptr;
    if (second) OBJ_fn_poCreateGameObject2(&o, text ? text : "", s.lFont, s.lColour, s.fSize, s.fX, s.fY, 0, nullptr);
    else OBJ_fn_poCreateGameObject(&o, text ? text : "", s.lFont, s.lColour, s.fSize, s.fX, s.fY, 0, nullptr);
    return AI_fn_ulPointerWord(o);
}

}  // namespace

// ---- Bounding volume --------------------------------------------------------------------

AI_Word AI_Function_OBJ_GetBoxMin(const AI_Word* args) {
    const GEO_st_Box* b = WorldBoxOf(AI_fn_poCurrentObject());
    // For the vector natives the destination takes word 0 ahead of the script's own arguments,
    // which is why their signature lists no argument for it.
    return AI_fn_ulWriteWordValue(args[0], b ? b->stMin : kZero);
}

AI_Word AI_Function_OBJ_GetBoxMax(const AI_Word* args) {
    const GEO_st_Box* b = WorldBoxOf(AI_fn_poCurrentObject());
    return AI_fn_ulWriteWordValue(args[0], b ? b->stMax : kZero);
}

// The quadtree takes the box anew when the changed bit is set.
AI_Word AI_Function_OBJ_SetBox(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    OBJ_st_BoundingVolume* v = VolumeOf(o);
    MATH_st_Vector lo, hi;
    // Both corners are read into locals before either is stored, so a bad second vector leaves the
    // old box whole. They are stored as given, without sorting, so the first argument has to be
    // the lower corner.
    if (!v || !AI_fn_bReadFiniteVector(args[0], "setting the current object's box", &lo) ||
        !AI_fn_bReadFiniteVector(args[1], "setting the current object's box", &hi))
        return 0;
    v->stWorldBox.stMin = lo;
    v->stWorldBox.stMax = hi;
    // Or-ed in so that other pending change bits survive. The object needs no null check here
    // because a volume was found for it.
    o->m_ulChangeFlags |= 0x80000000u;
    return 0;
}

AI_Word AI_Function_OBJ_GetBoxSizeX(const AI_Word*) { return AI_fn_ulFloatWord(BoxSize(AI_fn_poCurrentObject()).x); }
AI_Word AI_Function_OBJ_GetBoxSizeY(const AI_Word*) { return AI_fn_ulFloatWord(BoxSize(AI_fn_poCurrentObject()).y); }
AI_Word AI_Function_OBJ_GetBoxSizeZ(const AI_Word*) { return AI_fn_ulFloatWord(BoxSize(AI_fn_poCurrentObject()).z); }

// The length of the size vector, corner to corner: a box of 3 by 4 by 12 gives 13, and an object
// without a box gives 0.
AI_Word AI_Function_OBJ_GetBoxDiagonal(const AI_Word*) {
    const MATH_st_Vector d = BoxSize(AI_fn_poCurrentObject());
    return AI_fn_ulFloatWord(MATH_fn_fVectorLength(&d));
}

AI_Word AI_Function_OBJ_GetBoxCentre(const AI_Word* args) {
    const GEO_st_Box* b = WorldBoxOf(AI_fn_poCurrentObject());
    if (!b) return AI_fn_ulWriteWordValue(args[0], kZero);
    return AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{(b->stMin.x + b->stMax.x) * 0.5f, (b->stMin.y + b->stMax.y) * 0.5f,
                                         (b->stMin.z + b->stMax.z) * 0.5f});
}

AI_Word AI_Function_OBJ_GetOrientedAxis0(const AI_Word* args) { return OrientedAxis(args[0], &MATH_st_Matrix::X); }
AI_Word AI_Function_OBJ_GetOrientedAxis1(const AI_Word* args) { return OrientedAxis(args[0], &MATH_st_Matrix::Y); }
AI_Word AI_Function_OBJ_GetOrientedAxis2(const AI_Word* args) { return OrientedAxis(args[0], &MATH_st_Matrix::Z); }

AI_Word AI_Function_OBJ_GetOrientedCentre(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const GEO_st_OrientedBox* b = OrientedBoxOf(o);
    if (!b) return AI_fn_ulWriteWordValue(args[0], kZero);
    // A copy, because the addition below works in place and would otherwise move the stored offset
    // at every call.
    MATH_st_Vector c = b->stMatrix.T;
    // The stored translation is relative to the object: offset (0,0,1) on an object at (10,5,0)
    // gives (10,5,1). An object without the position bit has nothing to add, so its bare offset is
    // returned.
    if (o->m_ulIdentity & OBJ_k_Id_Position) MATH_fn_vAddVector(&c, OBJ_fn_pGetPosition(o));
    return AI_fn_ulWriteWordValue(args[0], c);
}

AI_Word AI_Function_OBJ_GetHalfExtents(const AI_Word* args) { return AI_fn_ulWriteWordValue(args[0], HalfExtents(AI_fn_poCurrentObject())); }
AI_Word AI_Function_OBJ_GetHalfExtentX(const AI_Word*) {
    return AI_fn_ulFloatWord(HalfExtents(AI_fn_poCurrentObject()).x);
}
AI_Word AI_Function_OBJ_GetHalfExtentY(const AI_Word*) {
    return AI_fn_ulFloatWord(HalfExtents(AI_fn_poCurrentObject()).y);
}
AI_Word AI_Function_OBJ_GetHalfExtentZ(const AI_Word*) {
    return AI_fn_ulFloatWord(HalfExtents(AI_fn_poCurrentObject()).z);
}

// The first element's box, scaled by the smallest row length of the matrix.
AI_Word AI_Function_OBJ_GetModelWidth(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    GEO_st_Box b;
    if (!FirstElementBox(o, &b)) return AI_fn_ulFloatWord(0.0f);
    // A mesh 4 units wide on an object with axis scales 2, 3 and 0.5 reports 2. Without a model
    // the early return gives 0.
    return AI_fn_ulFloatWord((b.stMax.x - b.stMin.x) * SmallestScale(o));
}

AI_Word AI_Function_OBJ_GetModelHeight(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    GEO_st_Box b;
    if (!FirstElementBox(o, &b)) return AI_fn_ulFloatWord(0.0f);
    // Height is taken along z, width along x. Both use the same single scale factor, so their
    // ratio stays that of the unscaled box.
    return AI_fn_ulFloatWord((b.stMax.z - b.stMin.z) * SmallestScale(o));
}

// The box merged over the elements of the visual's model.
AI_Word AI_Function_OBJ_GetVisualSize(const AI_Word* args) {
    const GFX_st_Visual* v = VisualOf(AI_fn_poCurrentObject());
    const GRO_st_Model* model = v ? v->m_pstModel : nullptr;
    if (!model) return AI_fn_ulWriteWordValue(args[0], kZero);
    // Starts inside out, so the first box found replaces every bound: the smaller of FLT_MAX and
    // any real coordinate is that coordinate. Boxes spanning 0 to 2 and -1 to 1 on x then merge to
    // -1 to 2, a size of 3.
    GEO_st_Box merged{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    bool any = false;
    for (uint32_t i = 0; i < model->m_ucElementCount; ++i) {
        GEO_st_Box b;
        if (!ElementBox(model, i, &b)) continue;
        any = true;
        merged.stMin = {std::fmin(merged.stMin.x, b.stMin.x), std::fmin(merged.stMin.y, b.stMin.y),
                        std::fmin(merged.stMin.z, b.stMin.z)};
        merged.stMax = {std::fmax(merged.stMax.x, b.stMax.x), std::fmax(merged.stMax.y, b.stMax.y),
                        std::fmax(merged.stMax.z, b.stMax.z)};
    }
    // Without this the inside-out start box would be subtracted and give a meaningless negative
    // size. The model's own box stands in, as in FirstElementBox. Unlike the width and height
    // natives, the result is not multiplied by the object's scale.
    if (!any) merged = model->m_stBox;
    return AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{merged.stMax.x - merged.stMin.x, merged.stMax.y - merged.stMin.y,
                                         merged.stMax.z - merged.stMin.z});
}

// ---- World relations, distance classes, groups ------------------------------------------

AI_Word AI_Function_OBJ_SetInWorldList(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!o || !w) return 0;
    // Nonzero adds the object and zero removes it. The world is checked above for both branches,
    // though the adding call does not take it as an argument.
    if (AI_fn_ucWordByte(args[0]))
        WOR_fn_vAddActivator(o);
    else WOR_fn_bRemoveObjectValue(w, o);
    return 0;
}

AI_Word AI_Function_OBJ_SetWorldListValue(const AI_Word* args) {
    // Changes an existing pair and does not create one: for an object that is not in the list the
    // value is dropped without notice.
    if (WOR_st_ObjectValue* p = WorldListPair(WOR_g_pstCurrentWorld, AI_fn_poCurrentObject()))
        p->fValue = AI_fn_fWordFloat(args[0]);
    return 0;
}

// Sets the second distance, while the Low native sets the visibility distance. Neither compares
// its value with the other one, so keeping the two in order is up to the script.
AI_Word AI_Function_OBJ_SetDistanceClassHigh(const AI_Word* args) {
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject()) OBJ_fn_vSetSecondDistance(o, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_OBJ_SetDistanceClassLow(const AI_Word* args) {
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject()) OBJ_fn_vSetVisibilityDistance(o, AI_fn_fWordFloat(args[0]));
    return 0;
}

// The viewport whose camera object shares the current object's transform.
AI_Word AI_Function_OBJ_GetViewportIndex(const AI_Word*) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    // A null transform is turned away here; otherwise it would equal the null transform of any
    // camera lacking one and name a wrong viewport. All ones is the answer for no viewport, since
    // 0 is a valid index.
    if (!o || !w || !o->m_pvTransform) return 0xFFFFFFFFu;
    for (uint32_t i = 0; i < w->mst_Viewports.m_ulCount; ++i) {
        const OBJ_cl_GameObject* camera = BAS_fn_pGetElement(&w->mst_Viewports, i)->poCamera;
        // Compares transforms, not objects, so an object that shares the camera's transform
        // without being the camera also matches. The lowest viewport index wins when several
        // cameras share it.
        if (camera && camera->m_pvTransform == o->m_pvTransform) return i;
    }
    return 0xFFFFFFFFu;
}

AI_Word AI_Function_OBJ_DistanceToReference(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    OBJ_cl_GameObject* r = ReferenceObject(args[0]);
    // A large distance instead of 0, so that a script test such as "nearer than 50" fails when
    // there is no reference object.
    if (!o || !r) return AI_fn_ulFloatWord(999999.0f);
    MATH_st_Vector d;
    MATH_fn_vSubVectors(&d, OBJ_fn_pGetPosition(r), OBJ_fn_pGetPosition(o));
    return AI_fn_ulFloatWord(MATH_fn_fVectorLength(&d));
}

// The zero vector for a slot of 8 or more or an empty one.
AI_Word AI_Function_OBJ_VectorToReference(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // The slot is word 1 because word 0 is the destination of the vector.
    OBJ_cl_GameObject* r = ReferenceObject(args[1]);
    MATH_st_Vector d = kZero;
    // Points from the current object to the reference: from (1,0,0) to (4,0,0) it is (3,0,0). A
    // zero result can mean a missing reference or the same place, which DistanceToReference does
    // tell apart.
    if (o && r) MATH_fn_vSubVectors(&d, OBJ_fn_pGetPosition(r), OBJ_fn_pGetPosition(o));
    return AI_fn_ulWriteWordValue(args[0], d);
}

AI_Word AI_Function_OBJ_GetGroupCount(const AI_Word*) {
    const OBJ_st_LinkedObjects* g = GroupOf(AI_fn_poCurrentObject());
    return g ? g->uwObjectCount : 0;
}

// 0 for an index past the members.
AI_Word AI_Function_OBJ_GetGroupMember(const AI_Word* args) {
    const OBJ_st_LinkedObjects* g = GroupOf(AI_fn_poCurrentObject());
    return g && args[0] < g->uwObjectCount ? AI_fn_ulPointerWord(g->apvEntries[args[0]]) : 0;
}

AI_Word AI_Function_OBJ_GetExtFlags(const AI_Word*) {
    const OBJ_st_Extended* e = ExtensionOf(AI_fn_poCurrentObject());
    // Bit 7 is masked out because it is the flag of SetExtFlag and ClearExtFlag: a byte of 0x85
    // reads as 5.
    return e ? (e->ucSpawner & 0x7F) : 0;
}

AI_Word AI_Function_OBJ_GetExtValue(const AI_Word*) {
    const OBJ_st_Extended* e = ExtensionOf(AI_fn_poCurrentObject());
    return e ? e->ucSpawner2 : 0;
}

AI_Word AI_Function_OBJ_SetExtFlag(const AI_Word*) {
    SetSpawnerFlag(true);
    return 0;
}

AI_Word AI_Function_OBJ_ClearExtFlag(const AI_Word*) {
    // Clearing goes through the same helper as setting, so it too gives the object the spawner
    // identity bit.
    SetSpawnerFlag(false);
    return 0;
}

// ---- Visual flags and opacity -------------------------------------------------------------

// The visual's low 16 flags; a change dissolves the static group it is drawn
// with. The effect set's low 16 flags likewise.
AI_Word AI_Function_OBJ_SetVisualFlags(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // Cutting both words to 16 bits keeps the upper half of the stored flags unchanged.
    const uint32_t value = args[0] & 0xFFFFu, mask = args[1] & 0xFFFFu;
    if (GFX_st_Visual* v = VisualOf(o)) {
        // The mask clears and the value is then added whole, so a value bit outside the mask is
        // set as well: flags 0x0F with mask 0x03 and value 0x10 become 0x1C.
        const uint32_t flags = (v->m_ulFlags & ~mask) | value;
        // Unchanged flags skip the whole step, so a script may repeat the call every frame without
        // breaking up the static group.
        if (flags != v->m_ulFlags) {
            GFX_fn_vSetVisualFlags(v, flags);
            if (v->m_pstStaticGroup) OBJ_fn_vDissolveVisualStaticGroup(o);
        }
    }
    // Runs whether or not there was a visual, so an object with both gets the same change on both.
    if (GFX_st_EffectSet* s = EffectSetOf(o)) s->m_ulFlags = (s->m_ulFlags & ~mask) | value;
    return 0;
}

AI_Word AI_Function_OBJ_SetOpacity(const AI_Word* args) {
    GFX_st_Visual* v = VisualOf(AI_fn_poCurrentObject());
    if (!v) return 0;
    const float alpha = AI_fn_fWordFloat(args[0]);
    uint8_t a;
    // The ends are settled before the conversion, because casting a float outside the byte's range
    // is undefined. In between it rounds to nearest: 0.5 gives 127.5 + 0.5, stored as 128.
    if (alpha >= 1.0f) a = 255;
    else if (!(alpha > 0.0f)) a = 0;   // a value that is not a number too
    else a = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
    v->m_ucFadeA = a;
    // The product is stored, so it has to be renewed whenever either factor changes. Its largest
    // value, 255 * 255 = 65025, fits 16 bits.
    v->m_uwFadeProduct = static_cast<uint16_t>(a * v->m_ucFadeB);
    return 0;
}

AI_Word AI_Function_OBJ_GetOpacity(const AI_Word*) {
    const GFX_st_Visual* v = VisualOf(AI_fn_poCurrentObject());
    // Reads back this native pair's own factor, not the product with the other fade. The byte
    // steps show: 0.5 set comes back as 128 / 255, about 0.502. An object without a visual counts
    // as opaque.
    return AI_fn_ulFloatWord(v ? float(v->m_ucFadeA) / 255.0f : 1.0f);
}

// ---- Text visuals and text objects ----------------------------------------------------------

AI_Word AI_Function_OBJ_SetTextInt(const AI_Word* args) {
    // The temporary string lives until the end of the full statement, so its characters stay valid
    // for the whole call.
    SetText(Decimal(args[0]).c_str(), Settings(args, false), false);
    return 0;
}

AI_Word AI_Function_OBJ_SetTextIntAt(const AI_Word* args) {
    SetText(Decimal(args[0]).c_str(), Settings(args, true), false);
    return 0;
}

AI_Word AI_Function_OBJ_SetText(const AI_Word* args) {
    // The holder has to outlive the SetText call, which works on the pointer it gives; keep it a
    // named local.
    AI_cl_TakenString text(args[0]);
    SetText(text.Get() ? text.Get() : "", Settings(args, false), false);
    return 0;
}

AI_Word AI_Function_OBJ_SetTextAt(const AI_Word* args) {
    AI_cl_TakenString text(args[0]);
    SetText(text.Get() ? text.Get() : "", Settings(args, true), false);
    return 0;
}

AI_Word AI_Function_OBJ_SetWideText(const AI_Word* args) {
    AI_cl_TakenWideString text(args[0]);
    // The narrowed copy is what the builder gets, and the last argument selects the second
    // builder, as in the other wide text natives.
    SetText(Narrow(text.Get()).c_str(), Settings(args, false), true);
    return 0;
}

AI_Word AI_Function_OBJ_SetWideTextAt(const AI_Word* args) {
    AI_cl_TakenWideString text(args[0]);
    SetText(Narrow(text.Get()).c_str(), Settings(args, true), true);
    return 0;
}

// Re-anchors the text of a visual or an effect set at one of nine points.
AI_Word AI_Function_OBJ_AlignText(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // Either holder of text is enough, unlike SetText, which requires a visual.
    if (!VisualOf(o) && !EffectSetOf(o)) return 0;
    // The anchor point is the script's last argument but the callee's second, ahead of the three
    // floats.
    OBJ_fn_vAnchorText(o, AI_fn_ucWordByte(args[3]), AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]),
                       AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_OBJ_CreateTextInt(const AI_Word* args) {
    // The creating natives do not look at the current object, so they work without one.
    return CreateText(Decimal(args[0]).c_str(), Settings(args, false), false);
}

AI_Word AI_Function_OBJ_CreateTextIntAt(const AI_Word* args) {
    return CreateText(Decimal(args[0]).c_str(), Settings(args, true), false);
}

// A text object showing the string with the font of the key, the colour and
// size filling the text layout; it joins the current world. The string goes
// back to the pool. The object's word, 0 when the object table is full.
AI_Word AI_Function_OBJ_CreateText(const AI_Word* args) {
    AI_cl_TakenString text(args[0]);
    // The pointer may go in as null; CreateText substitutes the empty string itself.
    return CreateText(text.Get(), Settings(args, false), false);
}

AI_Word AI_Function_OBJ_CreateTextAt(const AI_Word* args) {
    AI_cl_TakenString text(args[0]);
    return CreateText(text.Get(), Settings(args, true), false);
}

AI_Word AI_Function_OBJ_CreateWideText(const AI_Word* args) {
    AI_cl_TakenWideString text(args[0]);
    return CreateText(Narrow(text.Get()).c_str(), Settings(args, false), true);
}

AI_Word AI_Function_OBJ_CreateWideTextAt(const AI_Word* args) {
    AI_cl_TakenWideString text(args[0]);
    return CreateText(Narrow(text.Get()).c_str(), Settings(args, true), true);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesOBJ_Volume(size_t* pCount) {
    // The part of a signature after the colon must match the words its function reads: "siif"
    // covers words 0 to 3, and the At forms add two floats for words 4 and 5. A "V:" entry shifts
    // its listed arguments by one for the destination.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x107, OBJ_SetInWorldList, "n:i"),
        AI_NATIVE(0x108, OBJ_SetWorldListValue, "n:f"),
        AI_NATIVE(0x109, OBJ_SetDistanceClassHigh, "n:f"),
        AI_NATIVE(0x10A, OBJ_SetDistanceClassLow, "n:f"),
        AI_NATIVE(0x10B, OBJ_GetViewportIndex, "i:"),
        AI_NATIVE(0x110, OBJ_CreateTextInt, "o:iiif"),
        AI_NATIVE(0x111, OBJ_AlignText, "n:fffi"),
        AI_NATIVE(0x112, OBJ_GetModelWidth, "f:"),
        AI_NATIVE(0x113, OBJ_GetModelHeight, "f:"),
        AI_NATIVE(0x114, OBJ_SetOpacity, "n:f"),
        AI_NATIVE(0x115, OBJ_GetBoxCentre, "V:"),
        AI_NATIVE(0x11A, OBJ_SetTextInt, "n:iiif"),
        AI_NATIVE(0x11B, OBJ_GetBoxDiagonal, "f:"),
        AI_NATIVE(0x11E, OBJ_DistanceToReference, "f:i"),
        AI_NATIVE(0x11F, OBJ_VectorToReference, "V:i"),
        AI_NATIVE(0x120, OBJ_CreateText, "o:siif"),
        AI_NATIVE(0x121, OBJ_SetText, "n:siif"),
        AI_NATIVE(0x122, OBJ_GetOrientedAxis0, "V:"),
        AI_NATIVE(0x123, OBJ_GetOrientedAxis1, "V:"),
        AI_NATIVE(0x124, OBJ_GetOrientedAxis2, "V:"),
        AI_NATIVE(0x125, OBJ_GetHalfExtents, "V:"),
        AI_NATIVE(0x126, OBJ_GetHalfExtentX, "f:"),
        AI_NATIVE(0x127, OBJ_GetHalfExtentY, "f:"),
        AI_NATIVE(0x128, OBJ_GetHalfExtentZ, "f:"),
        AI_NATIVE(0x129, OBJ_GetOrientedCentre, "V:"),
        AI_NATIVE(0x12A, OBJ_GetBoxMin, "V:"),
        AI_NATIVE(0x12B, OBJ_GetBoxMax, "V:"),
        AI_NATIVE(0x12C, OBJ_SetBox, "n:pp"),
        AI_NATIVE(0x12D, OBJ_GetBoxSizeX, "f:"),
        AI_NATIVE(0x12E, OBJ_GetBoxSizeY, "f:"),
        AI_NATIVE(0x12F, OBJ_GetBoxSizeZ, "f:"),
        AI_NATIVE(0x130, OBJ_GetGroupCount, "i:"),
        AI_NATIVE(0x131, OBJ_GetGroupMember, "o:i"),
        AI_NATIVE(0x132, OBJ_GetOpacity, "f:"),
        AI_NATIVE(0x146, OBJ_CreateWideText, "o:wiif"),
        AI_NATIVE(0x147, OBJ_SetWideText, "n:wiif"),
        AI_NATIVE(0x148, OBJ_GetVisualSize, "V:"),
        AI_NATIVE(0x14B, OBJ_CreateTextAt, "o:siifff"),
        AI_NATIVE(0x14C, OBJ_CreateWideTextAt, "o:wiifff"),
        AI_NATIVE(0x14D, OBJ_CreateTextIntAt, "o:iiifff"),
        AI_NATIVE(0x14E, OBJ_SetTextAt, "n:siifff"),
        AI_NATIVE(0x14F, OBJ_SetWideTextAt, "n:wiifff"),
        AI_NATIVE(0x150, OBJ_SetTextIntAt, "n:iiifff"),
        AI_NATIVE(0x156, OBJ_GetExtFlags, "c:"),
        AI_NATIVE(0x157, OBJ_GetExtValue, "c:"),
        AI_NATIVE(0x158, OBJ_SetVisualFlags, "n:ii"),
        AI_NATIVE(0x159, OBJ_SetExtFlag, "n:"),
        AI_NATIVE(0x15A, OBJ_ClearExtFlag, "n:"),
    };
    *pCount = std::size(kEntries);
    // The table has static storage, so the pointer stays valid after the return and the caller
    // must not free it.
    return kEntries;
}
