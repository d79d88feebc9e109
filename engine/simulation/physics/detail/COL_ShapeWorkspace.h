#pragma once
// The collision workspace: one engine-wide scratch record, created with the
// collision module, where an object's shapes are copied into world space to
// be tested against others; and the rules that merge a list of hits and
// count an object's impacts from it.
//
// It lives beside the primitives it copies (the 2D collision module sits
// below this one and cannot see them).
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"

struct OBJ_cl_GameObject;
struct PHY_st_ShapeSet;

constexpr uint32_t COL_k_WorkspaceShapes = 16;
constexpr uint32_t COL_k_WorkspaceSecondBytes = 448;
// Shape flag that puts a shape in the workspace's selection.
constexpr uint16_t COL_k_PrimInWorkspace = 0x0010;

struct COL_st_ShapeWorkspace {
    MATH_st_Vector astSegmentEnds[2 * COL_k_WorkspaceShapes];   // both ends of each selected segment or capsule
    MATH_st_Vector astSphereCentres[COL_k_WorkspaceShapes];
    COL_st_Primitive* apstSelected[COL_k_WorkspaceShapes];
    uint32_t ulSelectedCount;
    COL_st_Primitive* pstPrimitives;   // COL_k_WorkspaceShapes records (engine heap)
    uint8_t* pucSecond;                // COL_k_WorkspaceSecondBytes bytes (engine heap)
    MATH_st_Matrix stMatrix;           // identity at creation
};

extern COL_st_ShapeWorkspace* COL_g_pstShapeWorkspace;

// Creation (with its two heap arrays and the identity matrix), deletion
// (both arrays and the record) and relocation (both array pointers) of the
// global workspace; each does nothing when there is nothing to do.
void COL_fn_vCreateShapeWorkspace();
void COL_fn_vDeleteShapeWorkspace();
void COL_fn_vRelocateShapeWorkspace();

// Selects the set's shapes whose flags have bit 4, in slot order, at most
// sixteen. Answers how many were selected.
uint32_t COL_fn_ulSelectWorkspaceShapes(COL_st_ShapeWorkspace* workspace, const PHY_st_ShapeSet* set);
// World to object space without scale: the object's matrix with each
// rotation row divided by its length, inverted; for an object without a
// full matrix the identity with the negated position (the identity without
// any transform).
void COL_fn_vGetUnscaledInverse(OBJ_cl_GameObject* object, MATH_st_Matrix* out);
// Copies each selected shape into the primitive array and into world space
// by `placement`: bone-attached segments and capsules are reset to their
// reference geometry first with their second bone the first; sphere radii
// are multiplied by `radiusScale` (the object's largest axis scale when its
// matrix is scaled, else 1); points, segment and capsule ends and sphere
// centres are transformed, an oriented box's placement is multiplied; an
// axis-aligned box keeps its geometry. Answers how many were copied.
uint32_t COL_fn_ulCopyWorkspaceShapes(COL_st_ShapeWorkspace* workspace, const MATH_st_Matrix* placement,
                                      float radiusScale);

// ---- Hits and impacts ----------------------------------------------------------------------------
struct COL_st_Hit {
    uint8_t ucValid;
    uint8_t ucPriority;
    uint8_t ucKind;
    uint8_t ucPad;
    float fSecond;
    MATH_st_Vector stDirection;
    float fStrength;
    uint32_t aulFurther[3];
};
static_assert(sizeof(COL_st_Hit) == 36, "a hit keeps its 36 bytes");

// For each valid hit in order, every later valid hit whose direction has a
// dot product above 0.95 with it: the one with the smaller priority byte
// stays valid (the later one on equal priorities loses). Answers how many
// hits are still valid.
uint32_t COL_fn_ulMergeHits(COL_st_Hit* hits, uint32_t count);
// For each valid hit: an object with identity 0x200000 whose impact record
// counts impacts (second flag byte bit 1) adds one to the first counter
// whose threshold the strength is above (counter 4 when none), the counter
// stopping at 65535; one whose record keeps kinds (bit 5) remembers up to
// three distinct kinds in arrival order.
void COL_fn_vCountImpacts(OBJ_cl_GameObject* object, const COL_st_Hit* hits, uint32_t count);
// The largest second float of the valid hits; 0 without any.
float COL_fn_fLargestHitValue(const COL_st_Hit* hits, uint32_t count);
// Whether a valid hit's kind differs from the first valid hit's.
bool COL_fn_bHitsMixKinds(const COL_st_Hit* hits, uint32_t count);
