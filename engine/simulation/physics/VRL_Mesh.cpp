/*
 * Lays out soft objects as particle grids with constraints and pins, and keeps a drawable mesh in
 * step with the particles. One row makes a rope, drawn as a tube of rings; more rows make a sheet
 * of flat-shaded triangles. A builder resizes the arrays, writes positions and constraints, makes
 * a mesh if needed, fills its vertices and finally places the link actors. Creating a mesh also
 * swaps the owner's model for the soft object's and registers device callbacks; releasing it
 * undoes both. Rendering is reached through a replaceable table of functions.
 */
#include "engine/simulation/physics/detail/VRL_Mesh.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/VRL_Links.h"

extern constexpr VRL_st_MeshServices VRL_k_stDefaultMeshServices = {VRL_MESH_SERVICES(ENG_SERVICE_DEFAULT, VRL_st_MeshServices)};
// Set at compile time, so code that runs during static initialisation already finds the default
// entries in place.
constinit VRL_st_MeshServices VRL_g_stMeshServices = VRL_k_stDefaultMeshServices;

namespace {

constexpr float kVrlMeshHuge = 3.4028235e38f;
// A segment has both of its rings to itself, so the ring at a shared particle is stored twice and
// each copy has normals that fit its own segment.
constexpr uint32_t kVrlMeshRingPair = 2 * VRL_k_RingVertices;
constexpr uint32_t kVrlMeshSegmentIndices = 6 * VRL_k_RingVertices;
constexpr uint32_t kVrlMeshWhite = 0xFFFFFFFFu;

// Sheet: six vertices per cell (two triangles with their own normals).
// Rope: two rings per segment.
uint32_t vrlmesh_VertexCount(const VRL_st_SoftObject* o) {
    // Fewer than two columns make no cell or segment, and vrlmesh_Create then makes no mesh. A
    // sheet of 3 rows and 4 columns has 2 x 3 cells, so 36 vertices; a rope of 5 columns has 4
    // segments, so 8 rings.
    if (o->m_ucColumns < 2) return 0;
    if (o->m_ucRows == 1) return (o->m_ucColumns - 1u) * kVrlMeshRingPair;
    return (o->m_ucRows - 1u) * (o->m_ucColumns - 1u) * 6u;
}
uint32_t vrlmesh_IndexCount(const VRL_st_SoftObject* o) {
    if (o->m_ucRows == 1) return o->m_ucColumns < 2 ? 0 : (o->m_ucColumns - 1u) * kVrlMeshSegmentIndices;
    return vrlmesh_VertexCount(o);
}

MATH_st_Vector vrlmesh_Sub(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return MATH_st_Vector{a.x - b.x, a.y - b.y, a.z - b.z};
}
MATH_st_Vector vrlmesh_Cross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return MATH_st_Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
MATH_st_Vector vrlmesh_Unit(const MATH_st_Vector& v) {
    const float l = MATH_fn_fSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length is caught along with zero. Both give +Z, so a
    // collapsed triangle still has a unit normal.
    if (!(l > 0.0f)) return MATH_st_Vector{0.0f, 0.0f, 1.0f};
    return MATH_st_Vector{v.x / l, v.y / l, v.z / l};
}

// A particle holds two positions and VRL_fn_ucHalf picks the current one. The reference points
// into the particle array, so it must not be kept across a rebuild.
const MATH_st_Vector& vrlmesh_Pos(const VRL_st_SoftObject* o, uint32_t particle) {
    return o->m_pstParticles[particle].m_astHalf[VRL_fn_ucHalf(o)];
}

void vrlmesh_Vertex(VRL_st_Vertex* v, const MATH_st_Vector& p, const MATH_st_Vector& n, float u, float t) {
    std::memset(v, 0, sizeof(*v));
    v->m_afPosition[0] = p.x;
    v->m_afPosition[1] = p.y;
    v->m_afPosition[2] = p.z;
    v->m_afNormal[0] = n.x;
    v->m_afNormal[1] = n.y;
    v->m_afNormal[2] = n.z;
    v->m_ulColour = kVrlMeshWhite;
    v->m_afTexCoord0[0] = v->m_afTexCoord1[0] = u;
    v->m_afTexCoord0[1] = v->m_afTexCoord1[1] = t;
}

void vrlmesh_UpdateBox(VRL_st_SoftObject* o) {
    float* b = o->m_afBox;
    // The box starts inside out, so the first particle sets both ends of each axis; without
    // particles it stays that way. Values 1, -2 and 4 on one axis leave a low of -2 and a high of
    // 4.
    b[0] = b[1] = b[2] = kVrlMeshHuge;
    b[3] = b[4] = b[5] = -kVrlMeshHuge;
    for (uint32_t i = 0; i < o->m_ucParticleCount; ++i) {
        const MATH_st_Vector& p = vrlmesh_Pos(o, i);
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            if (c[k] < b[k]) b[k] = c[k];
            if (c[k] > b[3 + k]) b[3 + k] = c[k];
        }
    }
}

// The rendering side's mesh calls; the default table's entries do nothing.
const VRL_st_MeshServices& vrlmesh_Services() { return VRL_g_stMeshServices; }
uint32_t vrlmesh_MeshVertexCount(const GRO_cl_Mesh* mesh) {
    const VRL_st_MeshServices& s = vrlmesh_Services();
    return mesh ? s.m_pfnVertexCount(mesh) : 0;
}
void vrlmesh_AddModelRef(GRO_st_Model* model) {
    if (model) vrlmesh_Services().m_pfnAddModelRef(model);
}
void vrlmesh_ReleaseModel(GRO_st_Model* model) {
    if (model) vrlmesh_Services().m_pfnReleaseModel(model);
}

// The mesh's vertex (or index) buffer locked for writing, or null (no
// buffer, no device, a refused lock).
void* vrlmesh_Lock(GRO_cl_Mesh* mesh, bool indices) {
    const VRL_st_MeshServices& s = vrlmesh_Services();
    return mesh ? s.m_pfnLock(mesh, indices) : nullptr;
}
void vrlmesh_Unlock(GRO_cl_Mesh* mesh, bool indices) { vrlmesh_Services().m_pfnUnlock(mesh, indices); }
VRL_st_Vertex* vrlmesh_LockVertices(GRO_cl_Mesh* mesh) {
    return static_cast<VRL_st_Vertex*>(vrlmesh_Lock(mesh, false));
}

// The index order depends on the grid size and not on positions, so it is written once, when the
// mesh is created.
void vrlmesh_FillIndices(const VRL_st_SoftObject* o, GRO_cl_Mesh* mesh, uint32_t count) {
    auto* out = static_cast<uint16_t*>(vrlmesh_Lock(mesh, true));
    if (!out) return;
    if (o->m_ucRows == 1) {
        for (uint32_t s = 0, at = 0; s + 1u < o->m_ucColumns; ++s) {
            // Has to match the order in VRL_fn_vUpdateRopeMesh: per segment the near ring, then
            // the far one. With R ring vertices, segment 1 starts at 2R and its far ring at 3R.
            const uint32_t base = s * kVrlMeshRingPair;
            for (uint32_t k = 0; k < VRL_k_RingVertices; ++k) {
                const uint32_t k1 = (k + 1) % VRL_k_RingVertices;
                const uint16_t a = uint16_t(base + k), b = uint16_t(base + k1);
                const uint16_t c = uint16_t(base + VRL_k_RingVertices + k), d = uint16_t(base + VRL_k_RingVertices + k1);
                const uint16_t quad[6] = {a, b, c, b, d, c};
                std::memcpy(out + at, quad, sizeof(quad));
                at += 6;
            }
        }
    } else {
        // Sheet vertices are already stored triangle by triangle. With at most 255 particles there
        // are fewer than 255 cells, so under 1530 vertices, which fits 16-bit indices.
        for (uint32_t i = 0; i < count; ++i) out[i] = uint16_t(i);
    }
    vrlmesh_Unlock(mesh, true);
}

void vrlmesh_ReleaseOwner(VRL_st_SoftObject* o) {
    // The flag makes a second call, or a call for an object that never had an owner, do nothing.
    if (!o->m_ucOwnerTaken) return;
    const PHY_st_WorldServices& s = PHY_g_stWorldServices;
    if (o->m_pstOwner) s.m_pfnSetVisualModel(o->m_pstOwner, o->m_pstOwnerModel);
    // Drops the reference taken in vrlmesh_AttachToOwner, once the owner has its model back. That
    // reference keeps the model alive while the soft object's own is shown.
    vrlmesh_ReleaseModel(o->m_pstOwnerModel);
    o->m_pstOwnerModel = nullptr;
    if (o->m_pvOwnerTransform && o->m_pstOwner)
        s.m_pfnSetVisualTransform(o->m_pstOwner, o->m_pvOwnerTransform, o->m_ucOwnerPositionOnly != 0, nullptr);
    o->m_pvOwnerTransform = nullptr;
    o->m_ucOwnerPositionOnly = 0;
    o->m_ucOwnerTaken = 0;
}

void vrlmesh_AttachToOwner(VRL_st_SoftObject* o) {
    const PHY_st_WorldServices& s = PHY_g_stWorldServices;
    if (!o->m_pstOwner) return;
    o->m_pstOwnerModel = s.m_pfnVisualModel(o->m_pstOwner);
    vrlmesh_AddModelRef(o->m_pstOwnerModel);
    s.m_pfnSetVisualModel(o->m_pstOwner, o->m_pstModel);
    o->m_ucOwnerTaken = 1;
}

void vrlmesh_Create(VRL_st_SoftObject* o) {
    // Also puts back the owner's own model, so that vrlmesh_AttachToOwner saves that one and not
    // the mesh model being replaced.
    VRL_fn_vReleaseMesh(o);
    const uint32_t vertices = vrlmesh_VertexCount(o), indices = vrlmesh_IndexCount(o);
    const VRL_st_MeshServices& s = vrlmesh_Services();
    if (!vertices || !o->m_ucParticleCount) return;
    GRO_st_Model* model = nullptr;
    GRO_cl_Mesh* mesh = s.m_pfnCreateMesh(vertices, uint32_t(sizeof(VRL_st_Vertex)), indices, &model);
    // Without a mesh the particles remain usable: the updaters find no vertex buffer and skip the
    // drawing part.
    if (!mesh) return;
    o->m_pstMesh = mesh;
    o->m_pstModel = model;
    vrlmesh_FillIndices(o, mesh, indices);
    vrlmesh_AttachToOwner(o);

    // The callbacks get the object's index and not its address, so the key stays right when the
    // pool moves. VRL_fn_vReleaseMesh has to build the same key.
    void* const key = reinterpret_cast<void*>(uintptr_t(o->m_ucIndex));
    if (s.m_pfnRegisterReset(VRL_fn_vOnDeviceLost, VRL_fn_vOnDeviceReset, key))
        o->m_ucResetCallbacks = 1;
}

// Frame of the segment from p to q on its cross axes (unit), for normals.
void vrlmesh_FrameAxes(const MATH_st_Vector& d, MATH_st_Vector* x, MATH_st_Vector* y, MATH_st_Vector* z) {
    const float a = -std::atan2(d.y, d.z);
    const float b = std::atan2(d.x, MATH_fn_fSqrt(d.y * d.y + d.z * d.z));
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // About x by a, then about the new y by b.
    const MATH_st_Vector x1{1.0f, 0.0f, 0.0f}, y1{0.0f, ca, sa}, z1{0.0f, -sa, ca};
    *x = MATH_st_Vector{cb * x1.x - sb * z1.x, cb * x1.y - sb * z1.y, cb * x1.z - sb * z1.z};
    *y = y1;
    *z = MATH_st_Vector{sb * x1.x + cb * z1.x, sb * x1.y + cb * z1.y, sb * x1.z + cb * z1.z};
}

// Records the actor link and lists it in the first unused slot, unless it is listed already: {4,
// none} with link 7 becomes {4, 7}. When the list is full, m_wActorLink alone names the link, and
// vrlpool_FreeArrays checks that field too.
void vrlmesh_CollectLinks(VRL_st_SoftObject* o, uint16_t link) {
    if (link == VRL_k_NoLink) return;
    o->m_wActorLink = int16_t(link);
    for (uint32_t i = 0; o->m_puwLinks && i < o->m_ucLinkCount; ++i) {
        if (o->m_puwLinks[i] == link) return;
        if (o->m_puwLinks[i] == VRL_k_NoLink) {
            o->m_puwLinks[i] = link;
            return;
        }
    }
}

void vrlmesh_TakeActorLink(VRL_st_SoftObject* o) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool) return;
    // A rebuild hands in its present link to be filled again; -1 stands for no link yet.
    const uint16_t refill = o->m_wActorLink >= 0 ? uint16_t(o->m_wActorLink) : VRL_k_NoLink;
    const uint16_t link = VRL_fn_uwNewActorLink(pool, o->m_ucIndex, o->m_pvUser, o->m_ucParticleCount, refill);
    if (link == VRL_k_NoLink) {
        o->m_wActorLink = -1;
        return;
    }
    pool->m_astLinks[link].m_ucObject = o->m_ucIndex;
    vrlmesh_CollectLinks(o, link);
}

void vrlmesh_PlaceActors(VRL_st_SoftObject* o) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (pool && o->m_wActorLink >= 0 && o->m_wActorLink < int16_t(pool->m_uwLinkCount))
        VRL_fn_vPlaceLinkActors(o, &pool->m_astLinks[o->m_wActorLink]);
}

MATH_st_Matrix vrlmesh_OwnerMatrix(const VRL_st_SoftObject* o) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    const PHY_st_WorldServices& s = PHY_g_stWorldServices;
    // The identity is written again on failure, in case the call changed part of m. The object is
    // then laid out from the world origin.
    if (o->m_pstOwner && !s.m_pfnVisualMatrix(o->m_pstOwner, &m)) m = MATH_g_stIdentityMatrix;
    return m;
}

void vrlmesh_SetConstraint(VRL_st_Constraint* c, uint8_t kind, uint32_t target, float rest, float share) {
    c->m_ucKind = kind;
    c->m_ucTarget = kind == VRL_k_ConstraintNone ? 0 : uint8_t(target);
    c->m_fRest = rest;
    c->m_fShare = share;
}

// How a pinning rule sets a slot: 0 none, 1 joins the neighbour, 2 holds.
enum VrlMeshSlotRule : uint8_t { kVrlMeshNone, kVrlMeshJoins, kVrlMeshHolds };
// One pinning case. It applies when its bit, given as a bit number, is set in m_ucPinning and the
// particle lies at the given row and column. slot0 is the constraint to the next column, slot1 the
// one to the next row.
struct VrlMeshPinRule {
    uint8_t bit;
    int8_t row;      // 0 first, 1 last, -1 any
    int8_t column;   // likewise
    VrlMeshSlotRule slot0, slot1;
};
// In the order the rules are tried.
constexpr VrlMeshPinRule kVrlMeshPinRules[] = {
    {0, -1, 0, kVrlMeshJoins, kVrlMeshHolds}, {3, -1, 1, kVrlMeshNone, kVrlMeshHolds},  {6, 0, -1, kVrlMeshHolds, kVrlMeshJoins},
    {7, 1, -1, kVrlMeshHolds, kVrlMeshNone},  {1, 0, 0, kVrlMeshJoins, kVrlMeshJoins},  {2, 1, 0, kVrlMeshJoins, kVrlMeshHolds},
    {5, 1, 1, kVrlMeshHolds, kVrlMeshHolds},  {4, 0, 1, kVrlMeshHolds, kVrlMeshJoins},
};

bool vrlmesh_Matches(int8_t want, uint32_t at, uint32_t last) {
    return want < 0 || (want == 0 && at == 0) || (want == 1 && at == last);
}

// A join with no neighbour on that side becomes none. Joins from a pinned particle get share 0,
// where VRL_fn_vBuildSheet gives free particles 0.5.
void vrlmesh_ApplyRule(VRL_st_Constraint* c, VrlMeshSlotRule rule, bool inside, uint32_t target, float rest) {
    if (rule == kVrlMeshHolds) vrlmesh_SetConstraint(c, VRL_k_ConstraintHold, 0, 0.0f, 0.0f);
    else if (rule == kVrlMeshJoins && inside) vrlmesh_SetConstraint(c, VRL_k_ConstraintBand, target, rest, 0.0f);
    else vrlmesh_SetConstraint(c, VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
}

}  // namespace

// ---- Builders --------------------------------------------------------------------------------

void VRL_fn_vBuildSheet(VRL_st_SoftObject* o) {
    if (!o || !o->m_ucParticleCount) return;
    if (o->m_ucRows == 1) {
        VRL_fn_vBuildRope(o);
        return;
    }
    // The rows and columns may have changed since the arrays were made, for instance through
    // VRL_fn_bReadDescription. At least one link slot is asked for, so that the actor link can be
    // listed.
    VRL_fn_vReinitSoftObject(o, 2, 2, o->m_ucLinkCount ? o->m_ucLinkCount : 1);
    vrlmesh_TakeActorLink(o);
    const MATH_st_Matrix m = vrlmesh_OwnerMatrix(o);
    const uint32_t rows = o->m_ucRows, cols = o->m_ucColumns;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c) {
            // With 3 columns, row 1 column 1 is particle 4; its neighbours are 5 in the next
            // column and 7 in the next row.
            const uint32_t i = r * cols + c;
            const float fr = float(r) * o->m_fRowSpacing, fc = float(c) * o->m_fColumnSpacing;
            // Rows run along the owner's X axis and columns along its negative Z axis.
            const MATH_st_Vector p{m.T.x + fr * m.X.x - fc * m.Z.x, m.T.y + fr * m.X.y - fc * m.Z.y,
                                   m.T.z + fr * m.X.z - fc * m.Z.z};
            // Both halves get the position, so the layout holds whichever half is current.
            o->m_pstParticles[i].m_astHalf[0] = o->m_pstParticles[i].m_astHalf[1] = p;
            uint8_t& flags = o->m_pucFlags[i];
            VRL_st_Constraint* slot = &o->m_pstConstraints[i * 2];
            const bool hasNext = c + 1 < cols, hasBelow = r + 1 < rows;
            const VrlMeshPinRule* rule = nullptr;
            // The first match wins and the whole edges come before the corners. With bits 0 and 1
            // both set, the first particle follows bit 0, so its slot 1 holds instead of joining
            // the next row.
            for (const VrlMeshPinRule& k : kVrlMeshPinRules) {
                if ((o->m_ucPinning & (1u << k.bit)) && vrlmesh_Matches(k.row, r, rows - 1) &&
                    vrlmesh_Matches(k.column, c, cols - 1)) {
                    rule = &k;
                    break;
                }
            }
            if (rule) {
                flags = uint8_t((flags & VRL_k_ParticleKept) | VRL_k_ParticlePinned | VRL_k_ParticlePinnedMark);
                vrlmesh_ApplyRule(&slot[0], rule->slot0, hasNext, i + 1, o->m_fColumnSpacing);
                vrlmesh_ApplyRule(&slot[1], rule->slot1, hasBelow, i + cols, o->m_fRowSpacing);
            } else {
                flags = uint8_t((flags & VRL_k_ParticleKept) | VRL_k_ParticleFree | 0x03);
                // A band is stored once, at the particle with the lower index, so the last column
                // has no slot 0 band and the last row no slot 1 band.
                if (hasNext) vrlmesh_SetConstraint(&slot[0], VRL_k_ConstraintBand, i + 1, o->m_fColumnSpacing, 0.5f);
                else vrlmesh_SetConstraint(&slot[0], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
                if (hasBelow) vrlmesh_SetConstraint(&slot[1], VRL_k_ConstraintBand, i + cols, o->m_fRowSpacing, 0.5f);
                else vrlmesh_SetConstraint(&slot[1], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
            }
        }
    }
    if (!o->m_pstMesh) vrlmesh_Create(o);
    VRL_fn_vUpdateSheetMesh(o);
    vrlmesh_PlaceActors(o);
}

void VRL_fn_vBuildRope(VRL_st_SoftObject* o) {
    if (!o || !o->m_ucParticleCount) return;
    VRL_fn_vReinitSoftObject(o, 2, 1, o->m_ucLinkCount ? o->m_ucLinkCount : 1);
    const MATH_st_Matrix m = vrlmesh_OwnerMatrix(o);
    const uint32_t n = o->m_ucParticleCount;
    for (uint32_t i = 0; i < n; ++i) {
        // Runs along the world's negative Z from the owner's position, without its rotation. With
        // a spacing of 0.5, particle 3 starts 1.5 away from the first.
        const MATH_st_Vector p{m.T.x, m.T.y, m.T.z - float(i) * o->m_fColumnSpacing};
        o->m_pstParticles[i].m_astHalf[0] = o->m_pstParticles[i].m_astHalf[1] = p;
        uint8_t& flags = o->m_pucFlags[i];
        const uint8_t kept = flags & VRL_k_ParticleKept;
        flags = uint8_t(kept | (i == 0 ? VRL_k_ParticlePinned | VRL_k_ParticlePinnedMark : VRL_k_ParticleFree | 0x01));
        // One slot per particle is enough for a chain, so slot i belongs to particle i; the last
        // has no successor.
        if (i + 1 < n) vrlmesh_SetConstraint(&o->m_pstConstraints[i], VRL_k_ConstraintRigid, i + 1, o->m_fColumnSpacing, 0.0f);
        else vrlmesh_SetConstraint(&o->m_pstConstraints[i], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
    }
    VRL_fn_vCreateRopeMesh(o);
    VRL_fn_vUpdateRopeMesh(o);
    vrlmesh_TakeActorLink(o);
    vrlmesh_PlaceActors(o);
}

// ---- Meshes ---------------------------------------------------------------------------------

void VRL_fn_vCreateMesh(VRL_st_SoftObject* o) {
    if (o) vrlmesh_Create(o);
}

void VRL_fn_vCreateRopeMesh(VRL_st_SoftObject* o) {
    if (!o) return;
    // Keeping a mesh that still fits spares the owner a needless swap of models on a rebuild.
    if (o->m_pstMesh && vrlmesh_MeshVertexCount(o->m_pstMesh) == vrlmesh_VertexCount(o)) return;
    vrlmesh_Create(o);
}

void VRL_fn_vUpdateMesh(VRL_st_SoftObject* o) {
    if (o->m_ucRows == 1) VRL_fn_vUpdateRopeMesh(o);
    else VRL_fn_vUpdateSheetMesh(o);
}

void VRL_fn_vUpdateSheetMesh(VRL_st_SoftObject* o) {
    if (!o || !o->m_pstParticles) return;
    // Done before the lock, so the box follows the particles even when there is no buffer to fill.
    vrlmesh_UpdateBox(o);
    VRL_st_Vertex* v = vrlmesh_LockVertices(o->m_pstMesh);
    if (!v) return;
    const uint32_t rows = o->m_ucRows, cols = o->m_ucColumns;
    // The texture covers the sheet once: with 5 columns du is 0.25 and the last column lands on 1.
    const float du = cols > 1 ? 1.0f / float(cols - 1) : 0.0f, dv = rows > 1 ? 1.0f / float(rows - 1) : 0.0f;
    for (uint32_t r = 0; r + 1 < rows; ++r) {
        for (uint32_t c = 0; c + 1 < cols; ++c) {
            const uint32_t ia = r * cols + c;
            const MATH_st_Vector &a = vrlmesh_Pos(o, ia), &b = vrlmesh_Pos(o, ia + 1), &e = vrlmesh_Pos(o, ia + cols),
                                 &d = vrlmesh_Pos(o, ia + cols + 1);
            const MATH_st_Vector n1 = vrlmesh_Unit(vrlmesh_Cross(vrlmesh_Sub(b, a), vrlmesh_Sub(e, a)));
            MATH_st_Vector n2 = vrlmesh_Unit(vrlmesh_Cross(vrlmesh_Sub(b, d), vrlmesh_Sub(e, d)));
            // Seen from d the two edges turn the other way round. With a = (0, 0, 0), b = (1, 0,
            // 0), e = (0, 1, 0) and d = (1, 1, 0), n1 is +Z but the raw n2 is -Z.
            n2 = MATH_st_Vector{-n2.x, -n2.y, -n2.z};
            const float u0 = float(c) * du, u1 = float(c + 1) * du, v0 = float(r) * dv, v1 = float(r + 1) * dv;
            vrlmesh_Vertex(v++, a, n1, u0, v0);
            vrlmesh_Vertex(v++, b, n1, u1, v0);
            vrlmesh_Vertex(v++, e, n1, u0, v1);
            vrlmesh_Vertex(v++, b, n2, u1, v0);
            vrlmesh_Vertex(v++, d, n2, u1, v1);
            vrlmesh_Vertex(v++, e, n2, u0, v1);
        }
    }
    vrlmesh_Unlock(o->m_pstMesh, false);
}

// Maps a unit tube along Z onto the segment: local z 0 lands on from and z 1 on to, while x and y
// are scaled by the thickness. Two equal points give a Z axis of length 0.
void VRL_fn_vSetSegmentFrame(MATH_st_Matrix* out, const MATH_st_Vector* from, const MATH_st_Vector* to, float thickness) {
    const MATH_st_Vector d = vrlmesh_Sub(*to, *from);
    const float length = MATH_fn_fSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    MATH_st_Vector x, y, z;
    vrlmesh_FrameAxes(d, &x, &y, &z);
    *out = MATH_g_stIdentityMatrix;
    out->X = MATH_st_Vector{x.x * thickness, x.y * thickness, x.z * thickness};
    out->Y = MATH_st_Vector{y.x * thickness, y.y * thickness, y.z * thickness};
    out->Z = MATH_st_Vector{z.x * length, z.y * length, z.z * length};
    out->T = *from;
}

void VRL_fn_vUpdateRopeMesh(VRL_st_SoftObject* o) {
    if (!o || !o->m_pstParticles) return;
    vrlmesh_UpdateBox(o);
    o->m_stAnchor = vrlmesh_Pos(o, 0);
    const PHY_st_WorldServices& s = PHY_g_stWorldServices;
    // Skipped once a transform is on record. Doing it again would record the rope's own anchor as
    // the owner's original, and vrlmesh_ReleaseOwner could not restore the real one.
    if (o->m_ucOwnerTaken && !o->m_pvOwnerTransform && o->m_pstOwner) {
        bool wasPositionOnly = false;
        o->m_pvOwnerTransform = s.m_pfnSetVisualTransform(o->m_pstOwner, &o->m_stAnchor, true, &wasPositionOnly);
        o->m_ucOwnerPositionOnly = wasPositionOnly ? 1 : 0;
    }
    VRL_st_Vertex* v = vrlmesh_LockVertices(o->m_pstMesh);
    if (!v) return;
    for (uint32_t seg = 0; seg + 1u < o->m_ucColumns; ++seg) {
        const MATH_st_Vector& p = vrlmesh_Pos(o, seg);
        const MATH_st_Vector& q = vrlmesh_Pos(o, seg + 1);
        MATH_st_Matrix f;
        // A rope has no second row, so the row spacing serves as its thickness. With the ring
        // radius of 0.5 below, it is the tube's diameter.
        VRL_fn_vSetSegmentFrame(&f, &p, &q, o->m_fRowSpacing);
        MATH_st_Vector ux, uy, uz;
        // Unscaled axes, so the normals still exist when the thickness is 0.
        vrlmesh_FrameAxes(vrlmesh_Sub(q, p), &ux, &uy, &uz);
        for (uint32_t end = 0; end < 2; ++end) {
            for (uint32_t k = 0; k < VRL_k_RingVertices; ++k) {
                const float angle = float(k) * VRL_k_RingStep;
                const float cx = 0.5f * std::cos(angle), cy = 0.5f * std::sin(angle), cz = float(end);
                const MATH_st_Vector at{cx * f.X.x + cy * f.Y.x + cz * f.Z.x + f.T.x,
                                        cx * f.X.y + cy * f.Y.y + cz * f.Z.y + f.T.y,
                                        cx * f.X.z + cy * f.Y.z + cz * f.Z.z + f.T.z};
                const MATH_st_Vector n = vrlmesh_Unit(MATH_st_Vector{cx * ux.x + cy * uy.x, cx * ux.y + cy * uy.y,
                                                                     cx * ux.z + cy * uy.z});
                // The second coordinate runs on across segments: the far ring of segment 0 and the
                // near ring of segment 1 both have 1.
                vrlmesh_Vertex(v++, at, n, float(k) / float(VRL_k_RingVertices), float(seg + end));
            }
        }
    }
    vrlmesh_Unlock(o->m_pstMesh, false);
}

void VRL_fn_vReleaseMesh(VRL_st_SoftObject* o) {
    if (!o) return;
    const VRL_st_MeshServices& s = vrlmesh_Services();
    // The callbacks go first, so that a device event does not find a half-released mesh. The owner
    // then gets its model back before the soft object's is released. Cleared fields let the
    // function be called again without effect.
    if (o->m_ucResetCallbacks) {
        void* const key = reinterpret_cast<void*>(uintptr_t(o->m_ucIndex));
        s.m_pfnUnregisterReset(VRL_fn_vOnDeviceLost, VRL_fn_vOnDeviceReset, key);
        o->m_ucResetCallbacks = 0;
    }
    vrlmesh_ReleaseOwner(o);
    vrlmesh_ReleaseModel(o->m_pstModel);
    o->m_pstModel = nullptr;
    if (o->m_pstMesh) s.m_pfnReleaseMesh(o->m_pstMesh);
    o->m_pstMesh = nullptr;
}

// ---- Device loss ----------------------------------------------------------------------------

void VRL_fn_vOnDeviceLost(void* first, void*) {
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(uint8_t(reinterpret_cast<uintptr_t>(first)));
    if (!o || !o->m_pstMesh) return;
    VRL_g_stMeshServices.m_pfnDropVertices(o->m_pstMesh);
}

void VRL_fn_vOnDeviceReset(void* first, void*) {
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(uint8_t(reinterpret_cast<uintptr_t>(first)));
    if (!o || !o->m_pstMesh) return;
    // The restored buffer is filled again from the current particles; after a failed restore there
    // is nothing to write to.
    if (VRL_g_stMeshServices.m_pfnRestoreVertices(o->m_pstMesh)) VRL_fn_vUpdateMesh(o);
}
