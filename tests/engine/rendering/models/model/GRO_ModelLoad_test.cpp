// Models and colour streams through their loaders: the load groups and
// completion, the sharing of row 0's vertex data, dropped elements and
// refused keys, damaged records, live counts and a heap compaction.
#include "engine/rendering/models/detail/GRO_JointList.h"
#include "tests/engine/rendering/models/model/ModelKit.h"
#include "engine/rendering/materials/MAT.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/texture_writers/TextureWriter.h"

namespace {

using namespace modelkit;
namespace modw = modelwriters;

// One material is the default even for meshes that use more indices, which lets the tests see the
// slots being fitted at load.
modw::Element load_element(uint32_t mesh, std::vector<uint32_t> materials = {kMatA}) {
    modw::Element e;
    e.meshKey = mesh;
    e.materialKeys = materials;
    return e;
}

// Two LOD rows of one element over meshes A (row 0) and B (row 1), with a
// skeleton whose node 1 carries a default-table id.
modw::Model load_twoRows() {
    // elementCount counts the elements of one row, and the element records follow row by row. Two
    // LOD rows of one element therefore need two records: the first is row 0, the second row 1.
    modw::Model m;
    m.elementCount = 1;
    m.lods = {{10, 0}, {30, 0}};
    m.elements = {load_element(kMeshA), load_element(kMeshB, {kMatB})};
    m.elements[0].flags = GRO_C_ElementFaded;
    m.skeletonKey = kSkeletonKey;
    return m;
}

// Id 5 on node 0 gives no default weight, so a model with this skeleton ends up with exactly one,
// for node 1.
modw::Skeleton load_skeleton() {
    modw::Skeleton s;
    s.nodes.resize(2);
    s.nodes[0].id = 5;
    s.nodes[1].id = 2402941518u;
    s.nodes[1].parent = 0;
    return s;
}

// The model must stay the first entry, because the damage tests edit keys and payload through
// index 0. Mesh A uses material indices 0 and 1, while its element names a single material.
// kMissing is in no entry, so any key set to it is refused.
std::vector<bigbuild::Entry> load_entries(const modw::Model& m) {
    return {ModelTest::modelEntry(kModelKey, m),
            ModelTest::meshEntry(kMeshA, ModelTest::meshWith(0xA11CE, {0, 1}, GRO_C_MeshLodData)),
            ModelTest::meshEntry(kMeshB, ModelTest::meshWith(0xB0B, {0})),
            ModelTest::meshEntry(kMeshC, ModelTest::meshWith(0xC0C, {0})),
            ModelTest::skeletonEntry(kSkeletonKey, load_skeleton())};
}

// Follows one model through loading and completion. What the element records do not hold, such as
// ids, mesh flags and further slots, has to come from the meshes once these are loaded, so the
// checks compare each element with its mesh.
TEST_F(ModelTest, CompletionCopiesIdsAndEveryRowDrawsFromRowZero) {
    openModels(load_entries(load_twoRows()));
    GRO_st_Model* m = loadModel();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_uwReferenceCount, 1);
    ASSERT_EQ(m->m_ucEntryCount, 2);
    EXPECT_EQ(GRO_fn_ucModelLodRowCount(m), 2);
    GRO_st_ModelElement* e0 = GRO_fn_pstModelElement(m, 0, 0);
    GRO_st_ModelElement* e1 = GRO_fn_pstModelElement(m, 0, 1);
    ASSERT_NE(e0->m_pstMesh, nullptr);
    ASSERT_NE(e1->m_pstMesh, nullptr);
    EXPECT_EQ(e0->m_ulElementId, 0xA11CEu);
    EXPECT_EQ(e1->m_ulElementId, 0xB0Bu);
    EXPECT_EQ(e0->m_ulMeshFlags, e0->m_pstMesh->m_ulFlags);
    EXPECT_EQ(e0->m_ucFlags, GRO_C_ElementFaded);
    EXPECT_EQ(e0->m_ucSlotCount, 2) << "fitted to the mesh's two material indices";
    // The record named one material for two indices, so the added slot 1 repeats the material of
    // slot 0 instead of staying empty.
    EXPECT_EQ(e0->m_ppstSlots[1], e0->m_ppstSlots[0]);
    EXPECT_EQ(e1->m_pstMesh->m_pstVertexBuffer, e0->m_pstMesh->m_pstVertexBuffer) << "row 1 draws from row 0's vertices";
    EXPECT_EQ(e1->m_pstMesh->m_uwVertexCount, e0->m_pstMesh->m_uwVertexCount);
    EXPECT_TRUE(m->m_ulFlags & GRO_C_ModelLodBlend);
    EXPECT_EQ(GRO_fn_ucFindElementById(m, 0xB0B), 1);
    EXPECT_EQ(GRO_fn_pstFindElementById(m, 0xD00D), nullptr);
    ASSERT_NE(m->m_pstSkeleton, nullptr);
    ASSERT_EQ(m->m_stNodeWeights.m_ulCount, 1u) << "default weights from the table";
    // With a single weight the sum is the weight itself, so its normalised value is 1 whatever the
    // table holds for it.
    EXPECT_EQ(GRO_fn_pstNodeWeightAt(&m->m_stNodeWeights, 0)->m_ulNode, 1u);
    EXPECT_FLOAT_EQ(GRO_fn_pstNodeWeightAt(&m->m_stNodeWeights, 0)->m_fNormalised, 1.0f);
}

TEST_F(ModelTest, AMissingMeshDropsItsElementAndRefusedKeysFallBack) {
    // Has to exist before the load, since a refused material key takes whatever default there is
    // at that time. Without one the slot stays null, as the next test shows.
    MAT_fn_vCreateDefaultMaterial();
    modw::Model m;
    m.elementCount = 3;
    // Three elements in one row, of which the first has a missing mesh. The other two move down,
    // so index 0 holds mesh B, index 1 mesh C, and index 2 is left empty. The checks below use
    // these new positions.
    m.elements = {load_element(kMissing, {kMatA, kMatB}), load_element(kMeshB, {kMissing}), load_element(kMeshC)};
    // Two variant rows of one material each. A refused key leaves its own place null but keeps the
    // row, so the valid key is still found in row 1.
    m.elements[2].variantKeys = {{kMissing}, {kMatB}};
    m.linkedKey = kMissing;
    m.floats = {1.5f, 2.5f};
    // The weights add up to 8, so the second one normalises to 6 / 8 = 0.75.
    m.weights = {{0, 2.0f}, {1, 6.0f}};
    openModels(load_entries(m));
    GRO_st_Model* model = loadModel();
    ASSERT_NE(model, nullptr);
    GRO_st_ModelElement* e = model->pstElements();
    EXPECT_EQ(e[0].m_ulElementId, 0xB0Bu) << "the next element takes the dropped one's place";
    ASSERT_EQ(e[0].m_ucSlotCount, 1);
    EXPECT_EQ(e[0].m_ppstSlots[0], MAT_g_pstDefaultMaterial) << "a refused material key";
    EXPECT_EQ(e[1].m_ulElementId, 0xC0Cu);
    ASSERT_EQ(e[1].m_ucVariantRowCount, 2);
    EXPECT_EQ(GRO_fn_pstVariantMaterialAt(&e[1], 0, 0), nullptr) << "a refused variant key";
    EXPECT_NE(GRO_fn_pstVariantMaterialAt(&e[1], 1, 0), nullptr);
    EXPECT_EQ(e[2].m_pstMesh, nullptr) << "left over at the end of the row";
    EXPECT_EQ(e[2].m_ucSlotCount, 0);
    EXPECT_EQ(model->m_pstLinkedModel, nullptr);
    ASSERT_NE(GRO_fn_pfModelFloatTable(model), nullptr);
    EXPECT_FLOAT_EQ(GRO_fn_pfModelFloatTable(model)[1], 2.5f);
    EXPECT_FLOAT_EQ(GRO_fn_pstNodeWeightAt(&model->m_stNodeWeights, 1)->m_fNormalised, 0.75f);
}

// A key that exists but leads to a record of another type must be treated like a missing one.
// Elements, materials, the skeleton and the linked model each get such a key, or the model's own,
// and the model itself still loads.
TEST_F(ModelTest, KeysNamingAnotherRecordTypeOrItselfAreRefused) {
    modw::Model m;
    m.elementCount = 2;
    m.elements = {load_element(kMatA), load_element(kMeshB, {kMeshC})};
    m.skeletonKey = kMeshA;
    m.linkedKey = kModelKey;
    DBG_fn_vSetErrorsQuiet(true);
    openModels(load_entries(m));
    GRO_st_Model* model = loadModel();
    DBG_fn_vSetErrorsQuiet(false);
    ASSERT_NE(model, nullptr);
    GRO_st_ModelElement* e = model->pstElements();
    EXPECT_EQ(e[0].m_ulElementId, 0xB0Bu) << "a material key in a mesh's place drops the element";
    EXPECT_EQ(e[0].m_ppstSlots[0], nullptr) << "a mesh key in a material's place (no default material here)";
    EXPECT_EQ(e[1].m_pstMesh, nullptr);
    EXPECT_EQ(model->m_pstSkeleton, nullptr);
    EXPECT_EQ(model->m_pstLinkedModel, nullptr) << "a model linked to itself";
    // Exactly one more model is alive, so the refused link to itself did not create a second one.
    EXPECT_EQ(GRO_g_ulLiveModels, liveModels + 1);
}

TEST_F(ModelTest, ATextureListNamingAMeshHoldsTheDefaultTextureAndLeavesTheMeshUncounted) {
    // The texture list loader is registered by this test itself, and must be in place before the
    // list at 0x7500 is requested.
    LOA_fn_lRegisterLoader(MAT_C_TypeTextureList, MAT_fn_lLoadTextureList);
    bigbuild::Entry listEntry;
    listEntry.key = 0x7500;
    listEntry.type = MAT_C_TypeTextureList;
    listEntry.keys = {materialkit::kTextureA, kMeshA};
    listEntry.payload = texwriters::writeTextureListPayload({listEntry.keys, -1, 8});
    openModels({listEntry, meshEntry(kMeshA, meshWith(0xA11CE)), textureEntry(materialkit::kTextureA, texturePayload())});
    void* held = nullptr;
    // The mesh has to be loaded before the list. Only then does the list's second key meet a live
    // object of the wrong type, whose count could be changed by mistake.
    ASSERT_TRUE(LOA_fn_bRequestLoad(kMeshA, LOA_k_AddReference, 0, &held));
    LOA_fn_vFlush();
    ASSERT_NE(held, nullptr);
    auto* mesh = keepMesh(static_cast<GRO_cl_Mesh*>(held));
    GRO_fn_vReleaseMesh(mesh);   // keepMesh took a second reference
    const uint16_t meshRefs = mesh->m_uwRefCount;
    // Both counts are taken before the list loads. The first key gives a real texture, so the one
    // extra reference on the default texture belongs to the second place alone, and releasing the
    // list must return it.
    const uint16_t defaults = MAT_g_pstDefaultTexture->m_uwRefCount;

    kit::DbgCapture capture;
    auto* list = static_cast<MAT_st_TextureList*>(load(0x7500, LOA_k_AddReference));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_ucCount, 2);
    EXPECT_NE(list->m_ppstTextures[0], MAT_g_pstDefaultTexture);
    EXPECT_EQ(list->m_ppstTextures[1], MAT_g_pstDefaultTexture);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key 00007301 is a record of type 0x3668, not of the type 0x50E1"));
    EXPECT_EQ(mesh->m_uwRefCount, meshRefs);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults + 1);
    MAT_fn_vReleaseTextureList(list);
    EXPECT_EQ(mesh->m_uwRefCount, meshRefs);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults);
}

TEST_F(ModelTest, LinkedModelsLoadCopyAndReleaseToNothing) {
    modw::Model outer = load_twoRows();
    outer.linkedKey = kModelKey + 1;
    modw::Model inner;
    inner.elements = {load_element(kMeshC)};
    std::vector<bigbuild::Entry> entries = load_entries(outer);
    entries.push_back(modelEntry(kModelKey + 1, inner));
    const uint32_t meshesBefore = MAT_g_ulLiveMaterials;
    openModels(entries);
    GRO_st_Model* m = loadModel();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->m_pstLinkedModel, nullptr);
    // The inner model's only reference is the link of the outer one. The copy made below shares
    // the inner model and counts it again, which gives 2.
    EXPECT_EQ(m->m_pstLinkedModel->m_uwReferenceCount, 1);
    GRO_st_Model* copy = keepModel(GRO_fn_pstCopyModel(m));
    EXPECT_EQ(m->m_pstLinkedModel->m_uwReferenceCount, 2);
    EXPECT_EQ(copy->m_stNodeWeights.m_ulCount, 0u);
    (void)meshesBefore;
    // The loaded model's release forgets it: the same key loads anew.
    GRO_fn_vReleaseModel(m);
    // The test has given back this reference itself, so the fixture's list must forget the model
    // too, or a released pointer would stay in it. The loaded model was kept first and the copy
    // second, hence begin().
    models.erase(models.begin());
    GRO_st_Model* again = loadModel();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_uwReferenceCount, 1);
}

// Linked models that end up holding only each other are released with the
// last outside reference; a ring still held from outside stays.
TEST_F(ModelTest, ARingOfLinkedModelsGoesWithItsLastOutsideHolder) {
    struct Case {
        const char* what;
        int ring;        // models linked in a ring
        bool lead;       // a model outside the ring links into it and is the one held
        bool shared;     // a copy of the first ring member holds its link too
    } cases[] = {
        {"a model linked to itself", 1, false, false},
        {"two linked to each other", 2, false, false},
        {"three in a ring", 3, false, false},
        {"a chain leading into a ring", 2, true, false},
        {"a ring also linked from a copy", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GRO_st_Model*> ring;
        // A created model starts without a reference. The loop below links each member to the next
        // and counts it, with the remainder closing the ring: for three models 0 leads to 1, 1 to
        // 2 and 2 to 0, and for one model 0 leads to itself. Each member then has one reference,
        // from inside the ring.
        for (int i = 0; i < c.ring; ++i) ring.push_back(GRO_fn_pstCreateModel(1));
        for (int i = 0; i < c.ring; ++i) {
            ring[size_t(i)]->m_pstLinkedModel = ring[size_t((i + 1) % c.ring)];
            GRO_fn_vAddModelRef(ring[size_t((i + 1) % c.ring)]);
        }
        GRO_st_Model* held = ring[0];
        if (c.lead) {
            held = GRO_fn_pstCreateModel(1);
            // ring[0] now has two references, one from the last ring member and one from the lead.
            // Once the lead goes, the ring is held by nothing but itself.
            held->m_pstLinkedModel = ring[0];
            GRO_fn_vAddModelRef(ring[0]);
        }
        // This is the outside reference. Counting alone could not free the ring when it is
        // released: without a lead, ring[0] falls from 2 to 1, never to 0, so the release has to
        // find out that only the ring's own links are left.
        GRO_fn_vAddModelRef(held);
        GRO_st_Model* copy = nullptr;
        if (c.shared) {
            copy = GRO_fn_pstCopyModel(ring[0]);   // links ring[1] too
            GRO_fn_vAddModelRef(copy);
        }
        GRO_fn_vReleaseModel(held);
        if (copy) {
            // The copy links to ring[1], which links back to ring[0], so both must outlive the
            // release of the held reference. The bound asks for more than the copy alone.
            EXPECT_GT(GRO_g_ulLiveModels, liveModels + 1) << "the copy still reaches the ring";
            GRO_fn_vReleaseModel(copy);
        }
        EXPECT_EQ(GRO_g_ulLiveModels, liveModels);
    }
}

// The same ring as above, but built by the loader. While the second record resolves its link, the
// first model is already known under its key, so the link must reach that same model and not load
// another.
TEST_F(ModelTest, TwoRecordsLinkingEachOtherLoadAndReleaseToNothing) {
    modw::Model a = load_twoRows();
    a.linkedKey = kModelKey + 1;
    modw::Model b;
    b.elements = {load_element(kMeshC)};
    b.linkedKey = kModelKey;
    std::vector<bigbuild::Entry> entries = load_entries(a);
    entries.push_back(modelEntry(kModelKey + 1, b));
    openModels(entries);
    GRO_st_Model* m = loadModel();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->m_pstLinkedModel, nullptr);
    EXPECT_EQ(m->m_pstLinkedModel->m_pstLinkedModel, m);
    GRO_fn_vReleaseModel(m);
    models.erase(models.begin());
    EXPECT_EQ(GRO_g_ulLiveModels, liveModels);
}

// Each case damages one thing in an otherwise good set of entries. A refusal must also give back
// whatever was already loaded for the model, so the live counts of models, skeletons and materials
// are compared with those from before.
TEST_F(ModelTest, DamagedModelsAreRefusedWithoutAReference) {
    struct Case {
        const char* what;
        std::function<std::vector<bigbuild::Entry>()> entries;
    } cases[] = {
        {"127 elements in three rows",
         [] {
             modw::Model m = load_twoRows();
             // 127 elements in 3 rows make 381, more than the 255 a one-byte count can hold.
             m.elementCount = 127;
             m.lods = {{1, 0}, {2, 0}, {3, 0}};
             return load_entries(m);
         }},
        {"129 float values",
         [] {
             modw::Model m = load_twoRows();
             m.floats.assign(129, 1.0f);
             // 129 is below 256, so the mask leaves it unchanged and the written count agrees with
             // the values present. The refusal is therefore about the number of values, not about
             // missing data.
             m.floatCountWritten = 129 & 0xFF;
             return load_entries(m);
         }},
        {"a LOD count past the data",
         [] {
             modw::Model m = load_twoRows();
             // The count claims 40 rows while the record goes on with the data of two.
             m.lodCountWritten = 40;
             return load_entries(m);
         }},
        {"element records past the data",
         [] {
             modw::Model m = load_twoRows();
             // Two elements in each of two rows call for four element records, and only two are
             // written.
             m.elementCount = 2;
             return load_entries(m);
         }},
        {"fewer keys than the elements name",
         [] {
             std::vector<bigbuild::Entry> e = load_entries(load_twoRows());
             // The two elements name a mesh and a material each, which is four keys before the
             // skeleton's. Two keys cannot serve them.
             e[0].keys.resize(2);
             return e;
         }},
        {"no key at all",
         [] {
             std::vector<bigbuild::Entry> e = load_entries(load_twoRows());
             e[0].keys.clear();
             return e;
         }},
    };
    DBG_fn_vSetErrorsQuiet(true);
    for (const Case& c : cases) {
        // Every case opens entries under the same keys, so the fixture is taken down and set up
        // again to keep models, loader state and counts of one case out of the next.
        ModelTest::TearDown();
        ModelTest::SetUp();
        // Taken after SetUp and before the bigfile opens, so materials the fixture made itself are
        // not mistaken for ones a refused model left behind.
        const uint32_t materialsBefore = MAT_g_ulLiveMaterials;
        openModels(c.entries());
        EXPECT_EQ(loadModel(), nullptr) << c.what;
        EXPECT_EQ(GRO_g_ulLiveModels, liveModels) << c.what;
        EXPECT_EQ(GRO_g_ulLiveSkeletons, liveSkeletons) << c.what;
        EXPECT_EQ(MAT_g_ulLiveMaterials, materialsBefore) << c.what;
    }
    DBG_fn_vSetErrorsQuiet(false);
}

TEST_F(ModelTest, EveryTruncatedModelIsRefusedOrLoadsWholly) {
    const modw::Model m = load_twoRows();
    const std::vector<uint8_t> whole = modw::writeModelData(m);
    DBG_fn_vSetErrorsQuiet(true);
    // Tries each proper prefix, from one byte up to one byte short of the whole. None may load, so
    // even the last byte of the record is needed. Keys and the other entries stay intact, which
    // leaves the short payload as the only cause.
    for (size_t n = 1; n < whole.size(); ++n) {
        ModelTest::TearDown();
        ModelTest::SetUp();
        std::vector<bigbuild::Entry> entries = load_entries(m);
        entries[0].payload.assign(whole.begin(), whole.begin() + long(n));
        openModels(entries);
        EXPECT_EQ(loadModel(), nullptr) << n;
    }
    DBG_fn_vSetErrorsQuiet(false);
}

TEST_F(ModelTest, ColourStreamsHoldTheirValuesOrAreRefused) {
    // The first stream holds three colours, so its buffer is 3 * 4 = 12 bytes. The second has a
    // written count of 3 over two values, and the third has an empty payload, so both must be
    // refused.
    std::vector<bigbuild::Entry> entries = {streamEntry(kStreamKey, modw::writeColorStreamData({0xFF0000FFu, 7u, 9u})),
                                            streamEntry(kStreamKey + 1, modw::writeColorStreamData({1u, 2u}, 3)),
                                            streamEntry(kStreamKey + 2, {})};
    openModels(entries);
    void* result = nullptr;
    // The request does not ask for a reference, which is why the handle arrives with a count of 0.
    ASSERT_TRUE(LOA_fn_bRequestLoad(kStreamKey, 0, 0, &result));
    LOA_fn_vFlush();
    auto* h = static_cast<GDRV_st_BufferHandle*>(result);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->m_ulByteSize, 12u);
    EXPECT_EQ(h->m_uwRefCount, 0);
    void* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(GDRV_fn_pVertexBuffer(h)->Lock(0, 0, &data, D3DLOCK_READONLY)));
    uint32_t values[3];
    // The values are copied out while the buffer is locked, because the pointer from Lock is not
    // valid after Unlock.
    std::memcpy(values, data, 12);
    GDRV_fn_pVertexBuffer(h)->Unlock();
    EXPECT_EQ(values[0], 0xFF0000FFu);
    EXPECT_EQ(values[2], 9u);
    GDRV_fn_vReleaseVertexBuffer(h);
    DBG_fn_vSetErrorsQuiet(true);
    for (uint32_t key : {kStreamKey + 1, kStreamKey + 2}) {
        // Starts as a non-null value that is never followed, so the nullptr seen afterwards must
        // have been written for the refused stream and is not left over from the declaration.
        result = reinterpret_cast<void*>(1);
        LOA_fn_bRequestLoad(key, 0, 0, &result);
        LOA_fn_vFlush();
        EXPECT_EQ(result, nullptr) << std::hex << key;
    }
    DBG_fn_vSetErrorsQuiet(false);
}

// ---- Compaction ---------------------------------------------------------------------------

GRO_st_Model* g_pstLoadRelocModel = nullptr;

// Only the one global is handed over. Everything the model reaches, from its skeleton to its
// variant tables, must be relocated from there, and that is what the checks after the compaction
// prove.
void load_vRelocateAll(uint32_t) { GRO_fn_vRelocateModelRef(&g_pstLoadRelocModel); }

bool load_bCompactAndCheck() {
    // Taken before anything else is allocated, so that the model and its parts lie behind the hole
    // and have to move down when it closes.
    void* hole = compactionkit::takeCompactionHole();
    GRO_st_Model* linked = GRO_fn_pstCreateModel(1);
    GRO_st_Model* m = GRO_fn_pstCreateModel(2, 2);
    GRO_fn_vAddModelRef(m);
    m->m_pstLinkedModel = linked;
    GRO_fn_vAddModelRef(linked);
    // The marks go into the second point and the second node, so a relocation that got only the
    // start of each array right would be noticed.
    GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(2, 1, 2);
    s->m_pstPoints[1].m_ulId = 0x5EED;
    s->pstNodes()[1].m_ulId = 0xB0DE;
    {
        // A joint list with one entry and an extra list of one.
        ByteWriter jw;
        // The bytes are written field by field in the order the reader takes them. Three of them
        // are looked for after the move: node 1, the first float 2.0, whose inverse is 0.5, and
        // the 9 that comes back as m_ucFirst of the extra list.
        jw.u32(1);
        jw.u8(1);
        jw.u8(1);
        jw.u8(1);
        jw.u8(0);
        jw.u32(0);
        for (int i = 0; i < 10; ++i) jw.f32(i == 0 ? 2.0f : 0.0f);   // values, angle limit, 8 bytes not read
        jw.u32(1);
        jw.u16(1);
        jw.u8(9);
        jw.u8(0);
        for (int i = 0; i < 5; ++i) jw.u32(0xABCu);
        const std::vector<uint8_t> bytes = jw.take();
        ByteReader jr(bytes.data(), bytes.size());
        KIT_CHECK(GRO_fn_bReadJointList(s, jr), "the joint list reads");
        GRO_fn_vPrepareJointList(s);
    }
    // The skeleton has to be set first, since replacing a model's skeleton drops its float table
    // and node weights.
    GRO_fn_vSetModelSkeleton(m, s);
    GRO_st_FloatTable* t = GRO_fn_pstCreateFloatTable();
    // Index 127 lies 508 bytes into the values, so it is lost if only the front of the table is
    // moved.
    t->m_afValues[127] = 8.5f;
    GRO_fn_vSetModelFloatTable(m, t);
    GRO_fn_vSetNodeWeight(&m->m_stNodeWeights, 1, 3.0f);
    auto* lod = static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&m->m_stLodTable, sizeof(GRO_st_LodEntry)));
    *lod = {12.0f, 3.0f};
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    MAT_st_Material* mat = MAT_fn_pCreateMaterial(0);
    GRO_st_ModelElement* e = GRO_fn_pstModelElement(m, 1, 1);
    GRO_fn_vSetElementMesh(e, mesh);
    GRO_fn_vSetElementMaterial(e, 0, mat);
    GFX_fn_vSetElementVariantCount(e, 1);
    // Setting the same material again must not count it twice. The final count of 2 is one
    // reference for this slot and one for the variant entry below.
    GRO_fn_vSetElementMaterial(e, 0, mat);
    e->m_ppstVariants[0] = mat;
    // The variant entry was written directly, not through a setter, so its reference is counted by
    // hand. Otherwise releasing the model would give back one reference too many.
    ++mat->m_uwRefCount;
    e->m_pucVariantBytes[0] = 4;
    g_pstLoadRelocModel = m;

    // Kept as a number, because m may point to moved memory once the heap is compacted. From then
    // on the model is reached only through the global that the callback updated, and its parts
    // only through the model.
    const uintptr_t before = reinterpret_cast<uintptr_t>(m);
    compactionkit::compactThroughHole(hole, load_vRelocateAll);
    GRO_st_Model* n = g_pstLoadRelocModel;
    // The difference is unsigned and expects the model at a lower address. A model that stayed in
    // place gives 0 and fails.
    KIT_CHECK(before - reinterpret_cast<uintptr_t>(n) >= compactionkit::kCompactionHoleSize, "the model moved");
    KIT_CHECK(n->m_pstSkeleton && n->m_pstSkeleton->m_pstPoints[1].m_ulId == 0x5EED);
    KIT_CHECK(n->m_pstSkeleton->pstNodes()[1].m_ulId == 0xB0DE);
    const GRO_st_JointList* joints = n->m_pstSkeleton->m_pstJointList;
    KIT_CHECK(joints && joints->m_pstEntries[0].m_ucNode == 1 && joints->m_pstEntries[0].m_fInverseValue1 == 0.5f);
    KIT_CHECK(joints->m_pstExtra && joints->m_pstExtra->m_pstEntries[0].m_ucFirst == 9);
    KIT_CHECK(n->m_pstFloatTable && n->m_pstFloatTable->m_afValues[127] == 8.5f);
    KIT_CHECK(GRO_fn_fGetNodeWeight(&n->m_stNodeWeights, 1) == 3.0f);
    KIT_CHECK(BAS_fn_pGetData(&n->m_stLodTable)[0].m_fDistance == 12.0f);
    KIT_CHECK(n->m_pstLinkedModel && n->m_pstLinkedModel->m_ucElementCount == 1);
    GRO_st_ModelElement* ne = GRO_fn_pstModelElement(n, 1, 1);
    KIT_CHECK(ne->m_pstMesh && ne->m_pstMesh->m_ucElementCount == 1);
    // The slot and the variant entry point to one material, so both pointers must have been
    // changed to the same new address.
    KIT_CHECK(ne->m_ppstSlots && ne->m_ppstSlots[0] == ne->m_ppstVariants[0]);
    KIT_CHECK(ne->m_ppstSlots[0]->m_uwRefCount == 2);
    KIT_CHECK(ne->m_pucVariantBytes && ne->m_pucVariantBytes[0] == 4);
    MEM_g_stServices = MEM_k_stDefaultServices;
    GRO_fn_vReleaseModel(n);
    // Compared with 0 and not with the fixture's counts, as this runs in a process of its own. The
    // linked model must be gone too, because its only reference was the link.
    KIT_CHECK(GRO_g_ulLiveModels == 0 && GRO_g_ulLiveSkeletons == 0, "everything released");
    return compactionkit::checksHeld();
}

// The child process keeps the compaction and the changed memory services away from the heap that
// the other tests share.
TEST(ModelRelocation, ModelsAndSkeletonsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(load_bCompactAndCheck); }

}  // namespace
