#pragma once
// Static object groups: visuals of static objects (status 0x4000) that share
// a model are drawn together from one merged geometry. A world keeps its
// groups in a static group set, filled once by a builder that is offered the
// world's objects. A group is dissolved when one of its members stops being
// static or goes away: every member is drawn on its own again and the merged
// geometry is queued for release (the draw of the frame may still use it).
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "engine/geometry/GEO_Shapes.h"

struct GFX_st_Visual;
struct GRO_st_Model;
struct OBJ_cl_GameObject;

class GRO_cl_Mesh;

// What a group draws in place of its members: their count, the box around
// them and the mesh merged from their placed meshes (counted; null when the
// members' model has no mesh with vertex data, or the merge refuses them).
struct GRO_st_MergedGeometry {
    uint32_t m_ulMemberCount;
    GEO_st_Box m_stBox;
    GRO_cl_Mesh* m_pstMesh;
    float m_afCentre[3];   // the merged mesh's vertices are relative to it
};

struct GRO_st_StaticGroup {
    GRO_st_Model* m_pstModel;                     // the model its members share
    BAS_st_Array<GFX_st_Visual*> m_stMembers;     // each member's visual points back to the group
    GRO_st_MergedGeometry* m_pstMergedGeometry;   // null until the set is filled, and once dissolved
    GEO_st_Box m_stBox;
    uint32_t m_ulStamp;                           // the world's group stamp at its last refresh
    uint8_t m_ucState;                            // bit 5: some member's visual has flag bit 8
};
constexpr uint8_t GRO_k_StaticGroupHiddenMember = 0x20;

struct GRO_st_StaticGroupSet {
    BAS_st_Array<GRO_st_StaticGroup*> m_stGroups;
    BAS_st_Array<uint16_t> m_stIndex;   // per group: its first member's position in the set's draw order
};

struct GRO_st_GroupBuilder {
    GEO_st_Box m_stWorldBox;
    BAS_st_Array<GRO_st_StaticGroup*> m_stGroups;
};

GRO_st_StaticGroupSet* GRO_fn_pstNewStaticGroupSet();
// Dissolves and frees every group of the set (the set itself is freed by its owner).
void GRO_fn_vReleaseStaticGroupSet(GRO_st_StaticGroupSet* set);
// Dissolves and frees every group; the set stays, empty.
void GRO_fn_vClearStaticGroupSet(GRO_st_StaticGroupSet* set);
void GRO_fn_vFixUpStaticGroupSet(GRO_st_StaticGroupSet* set);
void GRO_fn_vRelocateStaticGroupIndex(GRO_st_StaticGroupSet* set);

GRO_st_GroupBuilder* GRO_fn_pstNewGroupBuilder(const GEO_st_Box* worldBox);
// A static object (status 0x4000) whose visual has a model and no group joins
// the builder's group of that model; any other object is left alone.
void GRO_fn_vOfferObject(GRO_st_GroupBuilder* builder, OBJ_cl_GameObject* object);
// Drops the groups of fewer than two members (nothing to merge): their
// visuals are drawn on their own. counts[0] = groups kept, counts[1] = visuals
// grouped. The argument is not used by this form.
void GRO_fn_vMergeGroups(BAS_st_Array<GRO_st_StaticGroup*>* groups, uint32_t* counts, uint32_t argument);
// Moves the builder's groups into the set, each with its merged geometry:
// the members' meshes placed by their visuals' transforms and merged into
// one, regrouped by material.
void GRO_fn_vFillGroupSet(GRO_st_GroupBuilder* builder, GRO_st_StaticGroupSet* set);
// Frees what the builder still holds; the caller frees the builder.
void GRO_fn_vFinishBuilder(GRO_st_GroupBuilder* builder);

// Clears the group pointer of every member, frees the member list and queues
// the group's merged geometry for release. A dissolved group stays in its set.
void GRO_fn_vDissolveStaticGroup(GRO_st_StaticGroup* group);
// Merged geometries waiting for release, and their release (after the draw).
uint32_t GRO_fn_ulPendingGeometryReleases();
void GRO_fn_vFlushGeometryReleases();
// Relocation step of the geometries waiting for release.
void GRO_fn_vRelocateGeometryReleases();
