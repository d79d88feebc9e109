// Level of detail from a distance, node weights, and the material slots and
// variant tables of model elements with their counted references.
#include "tests/engine/rendering/models/model/ModelKit.h"

namespace {

using modelkit::ModelTest;

// With no distances the model still gets one row, but its LOD table stays empty. Otherwise there
// is one row and one table entry for each distance, in the order given.
GRO_st_Model* slots_lodModel(std::vector<float> distances, bool blendFlag) {
    GRO_st_Model* m = GRO_fn_pstCreateModel(1, uint8_t(distances.empty() ? 1 : distances.size()));
    for (float d : distances) {
        auto* e = static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&m->m_stLodTable, sizeof(GRO_st_LodEntry)));
        *e = {d, 0.0f};
    }
    if (blendFlag) m->m_ulFlags |= GRO_C_ModelLodBlend;
    return m;
}

TEST_F(ModelTest, LodRowAndBlendFollowTheDistanceTable) {
    struct Case {
        std::vector<float> distances;
        bool blendFlag;
        float distance;
        uint8_t row;
        float blend;   // 7.0: left as it was
    } cases[] = {
        {{10, 30, 60}, false, 5, 0, -1.0f},  {{10, 30, 60}, false, 10, 0, -1.0f},
        {{10, 30, 60}, false, 20, 1, 0.5f},  {{10, 30, 60}, false, 30, 1, 1.0f},
        {{10, 30, 60}, false, 45, 1, 1.0f},  {{10, 30, 60}, false, 100, 2, 7.0f},
        {{10, 30, 60}, true, 5, 1, 0.0f},    {{10, 30, 60}, true, 20, 1, 0.5f},
        {{}, false, 50, 0, -1.0f},           {{10}, false, 50, 0, -1.0f},
        {{0, 30, 60}, false, 20, 0, -1.0f},  {{10, 10, 60}, false, 10, 0, -1.0f},
    };
    // With distances 10, 30, 60 and no flag, a distance up to and including 10 gives row 0 and
    // blend -1. At 20 it is row 1 with (20 - 10) / (30 - 10) = 0.5. Only this first gap blends:
    // from 30 on row 1 keeps 1.0, and at 100 row 2 leaves the blend untouched. With the flag, even
    // 5 gives row 1, at blend 0. A first distance of 0 keeps row 0 at 20.
    for (const Case& c : cases) {
        GRO_st_Model* m = keepModel(slots_lodModel(c.distances, c.blendFlag));
        float blend = 7.0f;
        EXPECT_EQ(GRO_fn_ucModelLodFromDistance(m, c.distance, &blend), c.row) << c.distance;
        EXPECT_FLOAT_EQ(blend, c.blend) << c.distance;
    }
}

TEST_F(ModelTest, NodeWeightsNormaliseSetAndRemove) {
    BAS_st_Array<GRO_st_NodeWeight> w;
    BAS_fn_vInitArray(&w);
    GRO_fn_vSetNodeWeight(&w, 3, 2.0f);
    GRO_fn_vSetNodeWeight(&w, 5, 6.0f);
    GRO_fn_vSetNodeWeight(&w, 9, 0.0000001f);   // too small to be added
    // The two weights sum to 8, giving 2 / 8 = 0.25 and 6 / 8 = 0.75. The third was never stored,
    // so asking for node 9 answers 0.
    GRO_fn_vNormaliseNodeWeights(&w);
    ASSERT_EQ(w.m_ulCount, 2u);
    EXPECT_FLOAT_EQ(GRO_fn_pstNodeWeightAt(&w, 0)->m_fNormalised, 0.25f);
    EXPECT_FLOAT_EQ(GRO_fn_pstNodeWeightAt(&w, 1)->m_fNormalised, 0.75f);
    EXPECT_EQ(GRO_fn_pstNodeWeightAt(&w, 2), nullptr);
    EXPECT_FLOAT_EQ(GRO_fn_fGetNodeWeight(&w, 9), 0.0f);
    GRO_fn_vSetNodeWeight(&w, 3, 0.0f);   // removes, later entries move down
    ASSERT_EQ(w.m_ulCount, 1u);
    EXPECT_EQ(GRO_fn_pstNodeWeightAt(&w, 0)->m_ulNode, 5u);
    // Node 5 is already present, so its weight is replaced in place and it stays at index 0. With
    // 6 for node 7 the sum becomes 0, which cannot be divided by, so the normalised values are the
    // weights themselves.
    GRO_fn_vSetNodeWeight(&w, 5, -6.0f);   // weights summing to 0 keep themselves
    GRO_fn_vSetNodeWeight(&w, 7, 6.0f);
    GRO_fn_vNormaliseNodeWeights(&w);
    EXPECT_FLOAT_EQ(GRO_fn_pstNodeWeightAt(&w, 0)->m_fNormalised, -6.0f);
    EXPECT_FLOAT_EQ(GRO_fn_pstNodeWeightAt(&w, 1)->m_fNormalised, 6.0f);
    BAS_fn_vFreeArray(&w);
}

// The result follows the rows of the table, not the nodes: node 2 matches row 0 and comes first,
// node 0 matches row 2 and comes second. Node 1 has an unknown id and gets no weight.
TEST_F(ModelTest, DefaultNodeWeightsComeFromTheTableInItsOrder) {
    GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(3, 0, 0);
    std::memset(static_cast<void*>(s->pstNodes()), 0, 3 * sizeof(GRO_st_SkeletonNode));
    s->pstNodes()[0].m_ulId = 372288500u;    // table row 2, weight 23.42
    s->pstNodes()[1].m_ulId = 42u;           // not in the table
    s->pstNodes()[2].m_ulId = 1393476043u;   // table row 0, weight 9.368
    BAS_st_Array<GRO_st_NodeWeight> w;
    BAS_fn_vInitArray(&w);
    GRO_fn_vBuildDefaultNodeWeights(&w, s);
    ASSERT_EQ(w.m_ulCount, 2u);
    EXPECT_EQ(GRO_fn_pstNodeWeightAt(&w, 0)->m_ulNode, 2u);
    EXPECT_EQ(GRO_fn_pstNodeWeightAt(&w, 1)->m_ulNode, 0u);
    // 9.368 out of a sum of 32.788 is about 0.2857.
    EXPECT_NEAR(GRO_fn_pstNodeWeightAt(&w, 0)->m_fNormalised, 9.368 / (9.368 + 23.42), 1e-6);
    // Building replaces what the array held, so without a skeleton the two earlier weights are
    // gone as well.
    GRO_fn_vBuildDefaultNodeWeights(&w, nullptr);
    EXPECT_EQ(w.m_ulCount, 0u);
    BAS_fn_vFreeArray(&w);
    GRO_fn_vDestroySkeleton(s);
}

// A mesh of as many elements as indices, each using one material index.
GRO_cl_Mesh* slots_mesh(std::vector<uint8_t> indices) {
    GRO_cl_Mesh* m = GRO_fn_pstCreateMesh(uint32_t(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i) m->element(uint32_t(i)).m_ucMaterialSlot = indices[i];
    return m;
}

// The highest index in the mesh is 4, so five slots are needed although only three indices are in
// use. Slots 2 to 4 take the material of slot 0 and count it three more times. The result is false
// when slots had to be added and true when they already sufficed.
TEST_F(ModelTest, FittingGrowsTheSlotsWithSlotZerosMaterial) {
    GRO_cl_Mesh* mesh = keepMesh(slots_mesh({0, 1, 4}));
    MAT_st_Material* a = material();
    MAT_st_Material* b = material();
    GRO_st_ModelElement* e = GRO_fn_pstCreateModelElement();
    GRO_fn_vSetElementMaterial(e, 0, a);
    GRO_fn_vSetElementMaterial(e, 1, b);
    // The mesh is put in place directly and counted by hand, which leaves the element at two slots
    // for the fitting call to extend.
    e->m_pstMesh = mesh;
    GRO_fn_vAddMeshRef(mesh);
    const uint16_t before = a->m_uwRefCount;
    EXPECT_FALSE(GRO_fn_bFitElementMaterials(e));
    ASSERT_EQ(e->m_ucSlotCount, 5);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(e->m_ppstSlots[i], a) << i;
    EXPECT_EQ(a->m_uwRefCount, before + 3);
    EXPECT_TRUE(GRO_fn_bFitElementMaterials(e));
    GRO_fn_vDestroyModelElement(e);
    // The one reference left on each material and on the mesh is the fixture's own.
    EXPECT_EQ(a->m_uwRefCount, 1);
    EXPECT_EQ(b->m_uwRefCount, 1);
    EXPECT_EQ(mesh->m_uwRefCount, 1);
}

// The mesh uses index 3 first and then 1, so 3 becomes 0 and 1 becomes 1, and its elements go from
// 3, 1, 3 to 0, 1, 0. Slots and mesh indices must change together, or the mesh would draw with the
// wrong materials. Slots 0 and 2 are used by nothing and are dropped.
TEST_F(ModelTest, CompactingKeepsTheUsedSlotsInOrderOfFirstUse) {
    GRO_cl_Mesh* mesh = keepMesh(slots_mesh({3, 1, 3}));
    MAT_st_Material* mats[4] = {material(), material(), material(), material()};
    GRO_st_ModelElement* e = GRO_fn_pstCreateModelElement();
    for (uint8_t i = 0; i < 4; ++i) GRO_fn_vSetElementMaterial(e, i, mats[i]);
    GFX_fn_vSetElementVariantCount(e, 1);
    GRO_fn_vSetElementMesh(e, mesh);
    GRO_fn_vCompactElementMaterials(e);
    ASSERT_EQ(e->m_ucSlotCount, 2);
    EXPECT_EQ(e->m_ppstSlots[0], mats[3]);
    EXPECT_EQ(e->m_ppstSlots[1], mats[1]);
    EXPECT_EQ(mesh->element(0).m_ucMaterialSlot, 0);
    EXPECT_EQ(mesh->element(1).m_ucMaterialSlot, 1);
    EXPECT_EQ(mesh->element(2).m_ucMaterialSlot, 0);
    EXPECT_EQ(mats[0]->m_uwRefCount, 1) << "a dropped slot lets its material go";
    EXPECT_EQ(mats[3]->m_uwRefCount, 2);
    EXPECT_EQ(GRO_fn_pstVariantMaterialAt(e, 0, 1), nullptr) << "the variant table follows the new count";
    // A copied element is left as it is.
    e->m_ucFlags |= GRO_C_ElementCopied;
    mesh->element(1).m_ucMaterialSlot = 1;
    mesh->element(0).m_ucMaterialSlot = 1;
    GRO_fn_vCompactElementMaterials(e);
    EXPECT_EQ(mesh->element(0).m_ucMaterialSlot, 1);
    GRO_fn_vDestroyModelElement(e);
    for (MAT_st_Material* m : mats) EXPECT_EQ(m->m_uwRefCount, 1);
}

TEST_F(ModelTest, SlotAndVariantCountsKeepEveryReferenceCounted) {
    MAT_st_Material* a = material();
    MAT_st_Material* v = material();
    GRO_st_ModelElement* e = GRO_fn_pstCreateModelElement();
    GRO_fn_vSetElementMaterial(e, 1, a);   // grows to two slots, slot 0 empty
    ASSERT_EQ(e->m_ucSlotCount, 2);
    EXPECT_EQ(e->m_ppstSlots[0], nullptr);
    GFX_fn_vSetElementVariantCount(e, 2);
    // The variant table is one flat array indexed by row * slot count + slot, here 1 * 2 + 1 = 3.
    // Code that writes to it directly must also count the material, as the next line does.
    e->m_ppstVariants[1 * 2 + 1] = v;   // row 1, slot 1
    ++v->m_uwRefCount;
    e->m_pucVariantBytes[1 * 2 + 1] = 9;
    EXPECT_EQ(GRO_fn_pstVariantMaterial(e, 1), nullptr) << "row 0 is current";
    GRO_fn_vSetElementVariantRow(e, 1);
    EXPECT_EQ(GRO_fn_pstVariantMaterial(e, 1), v);

    // Growing: every row keeps its first entries, the new ones start empty.
    GFX_fn_vSetElementMaterialCount(e, 4);
    EXPECT_EQ(GRO_fn_pstVariantMaterialAt(e, 1, 1), v);
    EXPECT_EQ(e->m_pucVariantBytes[1 * 4 + 1], 9);
    EXPECT_EQ(GRO_fn_pstVariantMaterialAt(e, 1, 3), nullptr);
    EXPECT_EQ(e->m_ppstSlots[1], a);
    EXPECT_EQ(e->m_ppstSlots[3], nullptr);

    // Copying: same materials counted, variant bytes zero.
    GRO_st_ModelElement* copy = GRO_fn_pstCreateModelElement();
    GRO_fn_vCopyModelElement(copy, e);
    EXPECT_EQ(copy->m_ucVariantRowCount, 2);
    EXPECT_EQ(GRO_fn_pstVariantMaterialAt(copy, 1, 1), v);
    EXPECT_EQ(copy->m_pucVariantBytes[1 * 4 + 1], 0);
    // Three holders for each material: the fixture, the element and its copy.
    EXPECT_EQ(v->m_uwRefCount, 3);
    EXPECT_EQ(a->m_uwRefCount, 3);
    GRO_fn_vDestroyModelElement(copy);

    // Shrinking the slots drops the row entries past the count.
    GFX_fn_vSetElementMaterialCount(e, 1);
    EXPECT_EQ(v->m_uwRefCount, 1);
    EXPECT_EQ(a->m_uwRefCount, 1);
    // Slot count 0 keeps the variant rows; clearing drops them.
    GFX_fn_vSetElementMaterialCount(e, 0);
    EXPECT_EQ(e->m_ucVariantRowCount, 2);
    GRO_fn_vClearModelElement(e);
    EXPECT_EQ(e->m_ucVariantRowCount, 0);
    GRO_fn_vDestroyModelElement(e);
}

TEST_F(ModelTest, UniqueAndClonedMaterialsAreNewCopies) {
    MAT_st_Material* a = material();
    GRO_st_ModelElement* e = GRO_fn_pstCreateModelElement();
    GRO_fn_vSetElementMaterial(e, 0, a);
    // The slot trades its material for a fresh copy and gives back its reference on the original,
    // which is left with the fixture's alone.
    GRO_fn_vMakeElementMaterialUnique(e, 0);
    ASSERT_NE(e->m_ppstSlots[0], nullptr);
    EXPECT_NE(e->m_ppstSlots[0], a);
    EXPECT_EQ(a->m_uwRefCount, 1);
    GRO_fn_vMakeElementMaterialUnique(e, 3);   // no such slot: nothing
    EXPECT_EQ(e->m_ucSlotCount, 1);
    GRO_fn_vSetElementMaterialClone(e, 2, a);
    EXPECT_EQ(e->m_ucSlotCount, 3);
    EXPECT_NE(e->m_ppstSlots[2], a);
    // A null source must be turned down before the slots grow, otherwise the count would be 5
    // here.
    GRO_fn_vSetElementMaterialClone(e, 4, nullptr);
    EXPECT_EQ(e->m_ucSlotCount, 3);
    GRO_fn_vDestroyModelElement(e);
    MAT_fn_vReleaseCopiedMaterials();
}

TEST_F(ModelTest, ElementsInitialiseAndFinishFromTheirMesh) {
    GRO_cl_Mesh* mesh = keepMesh(slots_mesh({2, 0, 2}));
    const uint32_t id = 0xFACE;
    // The element id is the raw bit pattern of the mesh's m_fLead. It has to be copied as bytes,
    // because an assignment would convert the number to a float value.
    std::memcpy(&mesh->m_fLead, &id, 4);
    mesh->m_ulFlags = GRO_C_MeshCompressed;
    GRO_st_ModelElement e;
    // The element lives on the stack and is first set up here. It ends with
    // GRO_fn_vClearModelElement, which gives back its references without freeing the element
    // itself.
    GRO_fn_vInitModelElement(&e, mesh, 0);
    EXPECT_EQ(e.m_ucSlotCount, GRO_fn_ucCountMaterialSlots(mesh)) << "count 0: the mesh's distinct indices";
    EXPECT_EQ(e.m_ulElementId, id);
    EXPECT_EQ(e.m_ulMeshFlags, GRO_C_MeshCompressed);
    EXPECT_EQ(mesh->m_uwRefCount, 2);

    // From a source element: its slot materials, then fitted to index 2.
    MAT_st_Material* flagged = material();
    flagged->m_ucFlags |= 1;
    GRO_st_ModelElement from;
    // Index 2 is the highest in this mesh, so the new element is fitted to three slots, one more
    // than its source has for the two distinct indices.
    GRO_fn_vInitModelElementFrom(&from, mesh, &e);
    GRO_fn_vSetElementMaterial(&from, 0, flagged);
    EXPECT_EQ(from.m_ucSlotCount, 3);
    // Finishing looks at the slot materials: bit 0 in a material's flags is passed on to the
    // element as GRO_C_ElementFlaggedMaterial.
    GRO_fn_vFinishModelElement(&from);
    EXPECT_TRUE(from.m_ucFlags & GRO_C_ElementFlaggedMaterial);

    // A finished element without a mesh loses its slots and rows.
    GRO_fn_vSetElementMesh(&from, nullptr);
    GFX_fn_vSetElementVariantCount(&from, 2);
    GRO_fn_vFinishModelElement(&from);
    EXPECT_EQ(from.m_ucSlotCount, 0);
    EXPECT_EQ(from.m_ucVariantRowCount, 0);
    EXPECT_EQ(flagged->m_uwRefCount, 1);

    // Placing an element into a model's grid copies it with counted references.
    GRO_st_Model* m = keepModel(GRO_fn_pstCreateModel(2));
    GRO_fn_vSetModelElement(m, 1, &e);
    EXPECT_EQ(GRO_fn_pstModelElement(m, 1)->m_pstMesh, mesh);
    // The fixture, the local element and the model's grid hold the mesh. The other local element
    // gave up its reference when its mesh was set to null.
    EXPECT_EQ(mesh->m_uwRefCount, 3);
    GRO_fn_vSetModelElementAt(m, 0, 1, &e);   // no second row: nothing
    EXPECT_EQ(mesh->m_uwRefCount, 3);
    GRO_fn_vClearModelElement(&e);
    GRO_fn_vClearModelElement(&from);
    EXPECT_EQ(mesh->m_uwRefCount, 2);
}

// Parts such as the skeleton, float table, mesh and materials are shared with counted references,
// while the LOD table is taken over with its two entries. Node weights are the exception and start
// empty in the copy.
TEST_F(ModelTest, ACopiedModelSharesItsPartsAndHasNoWeights) {
    GRO_st_Model* src = keepModel(GRO_fn_pstCreateModel(2, 2));
    auto* lod = static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&src->m_stLodTable, sizeof(GRO_st_LodEntry)));
    *lod = {10, 1};
    lod = static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&src->m_stLodTable, sizeof(GRO_st_LodEntry)));
    *lod = {30, 2};
    GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(0, 0, 0);
    GRO_fn_vSetModelSkeleton(src, s);
    GRO_fn_vSetModelFloatTable(src, GRO_fn_pstCreateFloatTable());
    GRO_fn_vSetNodeWeight(&src->m_stNodeWeights, 0, 1.0f);
    GRO_cl_Mesh* mesh = keepMesh(slots_mesh({0}));
    MAT_st_Material* a = material();
    GRO_st_ModelElement* e = GRO_fn_pstModelElement(src, 1, 1);
    GRO_fn_vSetElementMesh(e, mesh);
    GRO_fn_vSetElementMaterial(e, 0, a);
    e->m_ucFlags = GRO_C_ElementFaded;

    GRO_st_Model* copy = keepModel(GRO_fn_pstCopyModel(src));
    EXPECT_EQ(copy->m_ucEntryCount, 4);
    EXPECT_EQ(copy->m_pstSkeleton, s);
    EXPECT_EQ(s->m_uwReferenceCount, 2);
    EXPECT_EQ(copy->m_pstFloatTable, src->m_pstFloatTable);
    EXPECT_EQ(copy->m_stLodTable.m_ulCount, 2u);
    EXPECT_EQ(copy->m_stNodeWeights.m_ulCount, 0u);
    GRO_st_ModelElement* ce = GRO_fn_pstModelElement(copy, 1, 1);
    EXPECT_EQ(ce->m_pstMesh, mesh);
    // The extra flag marks an element whose mesh belongs to another element too, which keeps
    // GRO_fn_vCompactElementMaterials from renumbering it.
    EXPECT_EQ(ce->m_ucFlags, GRO_C_ElementFaded | GRO_C_ElementCopied);
    EXPECT_EQ(ce->m_ppstSlots[0], a);
    EXPECT_EQ(mesh->m_uwRefCount, 3);
    // Column 3 wraps to 3 % 2 = 1. The plain lookup does not wrap and answers null for a column or
    // row past the end.
    EXPECT_EQ(GRO_fn_pstModelElementWrapped(copy, 3, 1), ce) << "columns wrap at the element count";
    EXPECT_EQ(GRO_fn_pstModelElement(copy, 2, 0), nullptr);
    EXPECT_EQ(GRO_fn_pstModelElement(copy, 0, 2), nullptr);
    // Replacing the skeleton drops the float table and the node weights.
    GRO_fn_vSetModelSkeleton(src, nullptr);
    EXPECT_EQ(src->m_pstFloatTable, nullptr);
    EXPECT_EQ(src->m_stNodeWeights.m_ulCount, 0u);
    // The remaining reference is the copy's, so changing the source's skeleton leaves the copy's
    // in place.
    EXPECT_EQ(s->m_uwReferenceCount, 1);
}

}  // namespace
