// Collision meshes, shapes and shape sets read from the bigfile: the fields
// of each record, the block a mesh passes over, the tag that moves, the
// no-shape marker, the oriented box's order, the words a shape takes from a
// parameter record, sets by key and inline with the shapes they cannot have,
// every damaged record refused, and a compaction under loaded records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/COL_CollisionRecords.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeSetReader.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "engine/foundation/text/TXT.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/physics_writers/PhysicsWriters.h"
#include "tools/sample/SampleData.h"

namespace {

namespace crtw = colwrite;

// The tests reach the readers two ways. Open and Load write a scratch bigfile and go through the
// loader, which records the address under the key; Cursors points the global reader at bytes held
// in the fixture, and a read function is then called directly. The second way also needs Open
// first, because the cursors belong to the open reader. The crtw writers build the good and the
// damaged bytes, and DataRead and KeysRead tell how much of them a call consumed. Records read
// directly have no entry, so the test that read them frees them.
constexpr uint32_t crtMeshKey = 0x10, crtListKey = 0x11, crtShapeKey = 0x20, crtSecondShapeKey = 0x21,
                   crtSetKey = 0x30;

// An entry carries its key list apart from its payload, so only the bytes from bodyStart on are
// copied. Copying the writer's output whole would leave the keys in the payload as well.
bigbuild::Entry CrtTriListEntry(uint32_t key) {
    const physwrite::TriList list = physwrite::square();
    const std::vector<uint8_t> data = physwrite::triListEntry(list);
    bigbuild::Entry e;
    e.key = key;
    e.type = crtw::kTriListType;
    e.keys = list.keys;
    e.payload.assign(data.begin() + static_cast<long>(physwrite::bodyStart(list)), data.end());
    return e;
}

// Parameter records the shape reader may take its words from.
PRM_st_RecordKind3 g_stCrtWordsRecord;
// A record that can be found but is of the wrong kind, to tell a refusal by kind from a failed
// lookup.
PRM_st_RecordKind1 g_stCrtOtherRecord;
// Only ids 40 and 41 resolve. Another id, such as the 42 used further down, gives null.
PRM_st_Record* CrtParameterRecord(uint16_t id) {
    if (id == 40) return &g_stCrtWordsRecord.stHead;
    if (id == 41) return &g_stCrtOtherRecord.stHead;
    return nullptr;
}

// Each test gets a fresh loader context and its own open bigfile. The reader is a global, so the
// helpers work on whichever bigfile Open last opened.
class CollisionRecords : public ::testing::Test {
protected:
    // The scratch area and the context come first, because the loaders are registered into that
    // context. Four loaders are needed since records pull in others: a mesh requests its triangle
    // list, and a keyed set its shapes.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(PHY_k_TriListType, PHY_fn_pLoadTriList);
        LOA_fn_lRegisterLoader(COL_k_CollisionMeshType, COL_fn_pLoadCollisionMesh);
        LOA_fn_lRegisterLoader(COL_k_ShapeType, COL_fn_pLoadShape);
        LOA_fn_lRegisterLoader(PHY_k_ShapeSetType, PHY_fn_pLoadShapeSet);
        // These records are globals that outlive one test, so they are filled afresh each time.
        g_stCrtWordsRecord = PRM_st_RecordKind3{};
        g_stCrtWordsRecord.stHead = {40, 3};
        // The low half of each value comes out first: these two values are expected as the words
        // 0x11111111, 0x22222222, 0x33333333, 0x44444444.
        g_stCrtWordsRecord.m_aullValues[0] = 0x2222222211111111ull;
        g_stCrtWordsRecord.m_aullValues[1] = 0x4444444433333333ull;
        g_stCrtOtherRecord = PRM_st_RecordKind1{};
        g_stCrtOtherRecord.stHead = {41, 1};
        m_path = kit::ScratchPath("colrec.big");
    }
    // Undoes SetUp in reverse: the context goes before the scratch area it was created after.
    void TearDown() override {
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
    }
    void Open(const std::vector<bigbuild::Entry>& entries) { ASSERT_TRUE(bigfilekit::openBigfile(m_path, entries)); }
    // Adds one reference per call. The request is given the address of a local, so the flush has
    // to complete it before this returns. The result stays null when the load is refused.
    void* Load(uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        return record;
    }
    // Gives the key's index in the reader's entry table, which is also what the direct loader
    // calls take.
    static int32_t Entry(uint32_t key) { return BIG_fn_lFindKey(BIG_g_pstReader, key); }
    // Null means the entry is not loaded. The key must be one the open bigfile holds, as its index
    // goes straight into the table.
    static void* Address(uint32_t key) { return BIG_g_pstReader->m_pstEntries[Entry(key)].m_pvAddress; }
    // The reader's cursors on entry data of our own, as a loader leaves them.
    void Cursors(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& body) {
        // The cursors point into these bytes, so they live in a member and not in a local. A later
        // call replaces them and starts both cursors again.
        m_data = crtw::entryData(keys, body);
        ASSERT_TRUE(BIG_fn_bSetCursors(BIG_g_pstReader, m_data.data(), static_cast<uint32_t>(m_data.size())));
    }
    // Payload bytes consumed since Cursors; zero after a refused read.
    size_t DataRead() const { return size_t(BIG_g_pstReader->m_pucDataCursor - BIG_g_pstReader->m_pucPayloadStart); }
    // The key list starts four bytes into the entry data, and each key takes four bytes, so three
    // keys read give 12.
    size_t KeysRead() const { return size_t(BIG_g_pstReader->m_pucKeyCursor - (m_data.data() + 4)); }
    // Takes a mesh apart whatever its reference count. The list is released while the mesh still
    // holds its pointer, and the loader forgets the address before the memory goes, or the entry
    // would go on naming a freed block.
    static void FreeMesh(COL_st_CollisionMesh* mesh) {
        if (mesh->m_poTriList) PHY_fn_vReleaseTriList(mesh->m_poTriList, nullptr);
        LOA_fn_bForgetAddress(mesh, BIG_g_pstReader);
        COL_fn_vFreeCollisionMesh(mesh);
    }
    // A set read directly comes back with count 0. Setting it to 1 makes this release the last
    // one, which lets go of the shapes too.
    static void FreeSet(PHY_st_ShapeSet* set) {
        set->m_uwReferenceCount = 1;
        PHY_fn_vReleaseShapeSet(set);
    }

    std::string m_path;
    std::vector<uint8_t> m_data;
    // The shape reader finds parameter records through this service table. It starts
    // value-initialised, with just the lookup filled in.
    servicekit::Scoped<PHY_st_WorldServices> m_services{PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, [] {
        PHY_st_WorldServices s{};
        s.m_pfnParameterRecord = &CrtParameterRecord;
        return s;
    }()};
};

// ---- Meshes ------------------------------------------------------------------------------------------

TEST_F(CollisionRecords, AMeshLoadsItsFieldsAndItsTriangleList) {
    crtw::Mesh m = crtw::squareMesh();
    // Each row is in record order, material tag first, then three vertex indices. In memory the
    // tag comes after the indices.
    m.triangles = {{7, 0, 1, 2}, {9, 0, 2, 3}};
    // One normal per triangle, three floats each. The second points the other way so that element
    // 5 shows it was read from its own place.
    m.normals = {0, 0, 1, 0, 0, -1};
    // Bit 0x01 means no block to pass over, and 0x02 is left clear so byte C is absent and takes
    // its 0xFF default. With 0x04 and 0x08 set, both flag fields are expected to be 1.
    m.flags = 0x01 | 0x04 | 0x08;
    m.byteB = 0x42;
    m.words = {1, 2, 3, 4};
    m.keys = {crtListKey};
    Open({crtw::meshEntry(crtMeshKey, m), CrtTriListEntry(crtListKey)});
    auto* mesh = static_cast<COL_st_CollisionMesh*>(Load(crtMeshKey));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_uwReferenceCount, 1) << "the request's reference";
    EXPECT_EQ(Address(crtMeshKey), mesh);
    ASSERT_EQ(mesh->m_uwVertexCount, 4);
    // Elements 6 and 7 are x and y of vertex 2, at three floats a vertex.
    EXPECT_EQ(mesh->m_pfVertices[6], 1.0f);
    EXPECT_EQ(mesh->m_pfVertices[7], 1.0f);
    ASSERT_EQ(mesh->m_uwTriangleCount, 2);
    const auto* t = static_cast<const COL_st_MeshTriangle*>(mesh->m_pvTriangles);
    EXPECT_EQ(t[0].m_auwVertices[0], 0);
    EXPECT_EQ(t[0].m_auwVertices[1], 1);
    EXPECT_EQ(t[0].m_auwVertices[2], 2);
    EXPECT_EQ(t[0].m_uwMaterial, 7) << "(7, 0, 1, 2) in the record: the tag moves last";
    EXPECT_EQ(t[1].m_uwMaterial, 9);
    EXPECT_EQ(mesh->m_pfNormals[5], -1.0f);
    EXPECT_EQ(mesh->m_ucByteB, 0x42);
    EXPECT_EQ(mesh->m_ucByteC, 0xFF) << "F bit 1 clear";
    EXPECT_EQ(mesh->m_ucFlagA, 1);
    EXPECT_EQ(mesh->m_ucFlagB, 1);
    ASSERT_EQ(mesh->m_pstMaterials->m_ulCount, 2u);
    // The writer numbers the values from 1 in the first block and from 11 in the second, so value
    // 7 of block 1 is 11 + 7 = 18.
    EXPECT_EQ(BAS_fn_pGetElement(mesh->m_pstMaterials, 1)->m_auwValues[7], 18);
    // The four words pair up low word first: 1 and 2 make 0x0000000200000001, then 3 and 4 make
    // the collision mask.
    EXPECT_EQ(mesh->m_ullMembership, 0x0000000200000001ull);
    EXPECT_EQ(mesh->m_ullCollision, 0x0000000400000003ull);
    ASSERT_NE(mesh->m_poTriList, nullptr) << "the list its key names";
    EXPECT_EQ(static_cast<void*>(mesh->m_poTriList), Address(crtListKey));
    FreeMesh(mesh);
    // The entry must lose its address along with the mesh, or the next request would be handed
    // freed memory.
    EXPECT_EQ(Address(crtMeshKey), nullptr);
}

// Bit 0x01 set means the block is absent; bit 0x02 set means byte C is stored. The two are
// independent, as the 0x03 row shows. The block keeps its 8 + 24 bytes even with A and Z zero; the
// further 16 + 6 belong to A = 2 and Z = 3.
TEST_F(CollisionRecords, TheFlagByteChoosesTheBlockPassedOverAndByteC) {
    const struct {
        uint8_t flags;
        uint32_t a, z;
        uint8_t c;               // expected byte C
        size_t blockBytes;       // bytes of the block passed over
    } cases[] = {
        {0x01, 0, 0, 0xFF, 0},
        {0x00, 2, 3, 0xFF, 8 + 24 + 16 + 6},
        {0x02, 2, 3, 0x5A, 8 + 24 + 16 + 6},
        {0x03, 0, 0, 0x5A, 0},
        {0x00, 0, 0, 0xFF, 8 + 24},
    };
    // Opened just to have a reader. The meshes under test come from Cursors.
    Open({crtw::meshEntry(crtMeshKey, crtw::squareMesh())});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << ", A " << c.a << ", Z " << c.z);
        crtw::Mesh m = crtw::squareMesh();
        m.flags = c.flags;
        m.blockA = c.a;
        m.blockZ = c.z;
        // Set in every row, though only rows with bit 0x02 may see it. The others must still give
        // 0xFF.
        m.byteC = 0x5A;
        m.words = {5, 6, 7, 8};
        const std::vector<uint8_t> body = crtw::meshBody(m);
        // The plain square has neither the block nor byte C, so its size plus one for a stored
        // byte C is what remains without the block.
        const size_t plain = crtw::meshBody(crtw::squareMesh()).size() + ((c.flags & 0x02) ? 1 : 0);
        // Checks the writer first, so that the DataRead comparison below measures the reader
        // alone.
        EXPECT_EQ(body.size(), plain + c.blockBytes);
        Cursors({crtListKey}, body);
        COL_st_CollisionMesh* mesh = COL_fn_pstNewCollisionMesh();
        COL_fn_vReadCollisionMesh(mesh);
        EXPECT_EQ(DataRead(), body.size()) << "exactly the body";
        EXPECT_EQ(mesh->m_ucByteC, c.c);
        ASSERT_EQ(mesh->m_pstMaterials->m_ulCount, 2u) << "the parameter blocks follow the block";
        EXPECT_EQ(BAS_fn_pGetElement(mesh->m_pstMaterials, 0)->m_auwValues[0], 1);
        // The masks lie behind the optional parts, so a block passed over by the wrong length
        // would show here as wrong words.
        EXPECT_EQ(mesh->m_ullCollision, 0x0000000800000007ull);
        COL_fn_vFreeCollisionMesh(mesh);
    }
}

// Both meshes come from one ByteReader and go into one mesh object. The second read must start
// where the first ended, replace the first mesh's contents, and check indices against its own
// vertex count.
TEST_F(CollisionRecords, MeshesBackToBackAreCheckedWhereTheyLie) {
    // The second mesh of one stream: good, then naming vertex V.
    crtw::Mesh second = crtw::squareMesh();
    // Nine floats are three vertices, so 0 to 2 are valid indices and 3 is the first one out of
    // range. Index 3 would pass against the first mesh's four vertices.
    second.vertices.resize(9);
    second.triangles = {{4, 0, 1, 2}};
    crtw::Mesh bad = second;
    bad.triangles = {{4, 0, 1, 3}};
    for (const crtw::Mesh* tail : {&second, &bad}) {
        std::vector<uint8_t> bytes = crtw::meshBody(crtw::squareMesh());
        const std::vector<uint8_t> more = crtw::meshBody(*tail);
        bytes.insert(bytes.end(), more.begin(), more.end());
        ByteReader in(bytes.data(), bytes.size());
        COL_st_CollisionMesh* mesh = COL_fn_pstNewCollisionMesh();
        ASSERT_TRUE(COL_fn_bReadCollisionMeshFrom(in, mesh));
        EXPECT_EQ(mesh->m_uwVertexCount, 4);
        kit::DbgCapture capture;
        EXPECT_EQ(COL_fn_bReadCollisionMeshFrom(in, mesh), tail == &second);
        // A refused read leaves the mesh reset to 0 vertices, not still holding the 4 of the mesh
        // read before it.
        EXPECT_EQ(mesh->m_uwVertexCount, tail == &second ? 3 : 0);
        // The refusal also marks the stream as failed, so a caller reading several meshes in a row
        // can stop there.
        EXPECT_EQ(in.ok(), tail == &second);
        if (tail == &second) {
            EXPECT_EQ(in.remaining(), 0u);
            EXPECT_EQ(static_cast<const COL_st_MeshTriangle*>(mesh->m_pvTriangles)[0].m_uwMaterial, 4);
        }
        COL_fn_vFreeCollisionMesh(mesh);
    }
}

TEST_F(CollisionRecords, EveryDamagedMeshIsRefusedAndLeavesNothing) {
    Open({crtw::meshEntry(crtMeshKey, crtw::squareMesh()), CrtTriListEntry(crtListKey)});
    // Baseline for the check that a refused mesh does not leave its triangle list loaded.
    const uint32_t loaded = BIG_g_pstReader->m_ulLoadedCount;
    crtw::Mesh blocked = crtw::squareMesh();
    // Bit 0x01 clear and 0x02 set give a body with both optional parts, and nonzero A and Z fill
    // the block, so the damage also covers bytes the plain square lacks.
    blocked.flags = 0x02;
    blocked.blockA = 1;
    blocked.blockZ = 2;
    for (const crtw::Mesh& m : {crtw::squareMesh(), blocked}) {
        for (const crtw::Damaged& d : crtw::damagedMeshBodies(m)) {
            SCOPED_TRACE(d.what);
            kit::DbgCapture capture;
            const std::vector<uint8_t> data = crtw::entryData({crtListKey}, d.bytes);
            // The entry in the bigfile is good; the damaged bytes are handed to the loader in its
            // place, so one open bigfile serves every case.
            void* mesh = bigfilekit::loadHandedOver(COL_fn_pLoadCollisionMesh, Entry(crtMeshKey), data.data(), data.size());
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(Address(crtMeshKey), nullptr);
            EXPECT_EQ(BIG_g_pstReader->m_ulLoadedCount, loaded) << "nothing requested, nothing recorded";
            // An empty body is an entry without a record, not a damaged one, so no message is
            // demanded of the loader for it.
            if (!d.bytes.empty()) {
                EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
            }

            // Read into a mesh of ours: it stays reset, the cursor where it was.
            Cursors({crtListKey}, d.bytes);
            COL_st_CollisionMesh* own = COL_fn_pstNewCollisionMesh();
            COL_fn_vReadCollisionMesh(own);
            EXPECT_EQ(DataRead(), 0u);
            EXPECT_EQ(own->m_uwVertexCount, 0);
            EXPECT_EQ(own->m_pfVertices, nullptr);
            COL_fn_vFreeCollisionMesh(own);
        }
    }
}

// The list is optional to a mesh: whatever its key names, the mesh itself loads, with a null list
// when no triangle list is found. Only a key naming an entry of another type is reported.
TEST_F(CollisionRecords, OnlyATriangleListLandsInAMesh) {
    const struct {
        const char* what;
        std::vector<uint32_t> keys;
        bool message;
    } cases[] = {
        {"no key at all", {}, false},
        {"no key", {crtw::kNoKey}, false},
        {"a key the bigfile lacks", {0x9999}, false},
        {"a key naming a shape", {crtShapeKey}, true},
    };
    std::vector<bigbuild::Entry> entries = {CrtTriListEntry(crtListKey), crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))};
    // The meshes take keys 0x50 to 0x53 in table order. The second loop starts from 0x50 again, so
    // the two loops must walk the table alike.
    uint32_t key = 0x50;
    for (const auto& c : cases) {
        crtw::Mesh m = crtw::squareMesh();
        m.keys = c.keys;
        entries.push_back(crtw::meshEntry(key++, m));
    }
    Open(entries);
    key = 0x50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::DbgCapture capture;
        auto* mesh = static_cast<COL_st_CollisionMesh*>(Load(key++));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->m_poTriList, nullptr);
        EXPECT_EQ(capture.contains(DBG_k_Error, "not of the type 0x0C6D asked for"), c.message);
        // The type is compared before the load, so the shape's entry stays without an address.
        EXPECT_EQ(Address(crtShapeKey), nullptr) << "the shape was not loaded into the list field";
        FreeMesh(mesh);
    }
}

// Two meshes share one triangle list: releasing one mesh to its end leaves
// the list to the other; a reload takes the next key of the current entry.
TEST_F(CollisionRecords, MeshesReleaseToTheLastHolderAndReloadTheirListByKey) {
    crtw::Mesh m = crtw::squareMesh();
    m.keys = {crtListKey};
    Open({crtw::meshEntry(0x60, m), crtw::meshEntry(0x61, m), CrtTriListEntry(crtListKey),
          crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))});
    auto* a = static_cast<COL_st_CollisionMesh*>(Load(0x60));
    // A second request for a loaded key gives the same mesh and adds a reference, hence the count
    // of 2 below.
    ASSERT_EQ(Load(0x60), a);
    auto* b = static_cast<COL_st_CollisionMesh*>(Load(0x61));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->m_poTriList, nullptr);
    EXPECT_EQ(a->m_poTriList, b->m_poTriList);
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    COL_fn_vReleaseCollisionMesh(a);
    EXPECT_EQ(Address(0x60), a) << "one holder left";
    COL_fn_vReleaseCollisionMesh(a);
    EXPECT_EQ(Address(0x60), nullptr);
    EXPECT_EQ(static_cast<void*>(b->m_poTriList), Address(crtListKey)) << "the list stays for the other mesh";
    // Six indices are two triangles. Reading them through b shows the list survived the release of
    // a.
    EXPECT_EQ(b->m_poTriList->ul_IndexCount, 6u);
    // Releasing null is allowed and does nothing.
    COL_fn_vReleaseCollisionMesh(nullptr);

    // The rows depend on their order: each takes the next key from the one list set below, and the
    // fourth runs after the three keys are used up.
    const struct {
        const char* what;
        bool result;
        bool list;
        bool message;
    } reloads[] = {
        {"a key naming a shape", false, false, true},
        {"the list's key", true, true, false},
        {"no key", false, false, false},
        {"nothing left in the key list", false, false, false},
    };
    Cursors({crtShapeKey, crtListKey, crtw::kNoKey}, {});
    for (const auto& r : reloads) {
        SCOPED_TRACE(r.what);
        kit::DbgCapture capture;
        EXPECT_EQ(COL_fn_bReloadTriangleList(b), r.result);
        // Flushed each round, so that the list field is judged after any pending load has
        // finished.
        LOA_fn_vFlush();
        EXPECT_EQ(b->m_poTriList != nullptr, r.list);
        if (r.list) {
            EXPECT_EQ(static_cast<void*>(b->m_poTriList), Address(crtListKey));
        }
        EXPECT_EQ(capture.contains(DBG_k_Error, "not of the type 0x0C6D asked for"), r.message);
    }
    // Three keys of four bytes. The fourth reload found the list exhausted and left the cursor
    // where it was.
    EXPECT_EQ(KeysRead(), 12u);
    // The last rows left the field null while the list is still loaded. FreeMesh releases a list
    // only through this field, so it is put back first.
    b->m_poTriList = static_cast<PHY_cl_TriList*>(Address(crtListKey));
    FreeMesh(b);
}

// Three entries have an empty payload and the fourth is marked as having no data. Each gives null.
TEST_F(CollisionRecords, AnEntryWithoutABodyGivesNoRecord) {
    bigbuild::Entry mesh, shape, set;
    mesh.key = crtMeshKey, mesh.type = crtw::kMeshType;
    shape.key = crtShapeKey, shape.type = crtw::kShapeType;
    set.key = crtSetKey, set.type = crtw::kShapeSetType;
    bigbuild::Entry none = mesh;
    none.key = 0x40;
    none.noData = true;
    Open({mesh, shape, set, none});
    kit::DbgCapture capture;
    for (uint32_t key : {crtMeshKey, crtShapeKey, crtSetKey, 0x40u}) EXPECT_EQ(Load(key), nullptr) << key;
    // A missing body is a legal state, so neither reader may complain, unlike with a body that is
    // cut short.
    EXPECT_FALSE(capture.contains(DBG_k_Error, "COL:"));
    EXPECT_FALSE(capture.contains(DBG_k_Error, "PHY:"));
}

// ---- Shapes ------------------------------------------------------------------------------------------

TEST_F(CollisionRecords, EachKindStoresItsGeometry) {
    Open({crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))});
    const std::vector<crtw::Shape> kinds = crtw::everyKind();
    // Rows are indexed by kind number, so they must stay in the order of everyKind. The fifth row
    // holds 19 floats, 3 half extents and 16 matrix elements, which puts the translation 5, 6, 7
    // at elements 15 to 17.
    const std::vector<std::vector<float>> stored = {
        {1, 2, 3},
        {0, 0, 0, 0, 0, 2},
        {0, 0, 1, 0.5f},
        {-1, -2, -3, 1, 2, 3},
        // The half extents lead, then the matrix.
        {0.5f, 1.5f, 2.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1},
        {0, 0, 0, 0, 0, 1, 0.25f},
    };
    for (size_t k = 0; k < kinds.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "kind " << k);
        crtw::Shape s = kinds[k];
        // Bits 0x0001 and 0x0200 are clear, so neither a second bone nor collision words are
        // stored.
        s.flags = 0x0020;
        s.byteE = 0x33;
        s.bone = 4;
        s.h0 = 0x4000;
        s.ids = {1, 2, 3, 4, 5, 6, 7, 8};
        const std::vector<uint8_t> body = crtw::shapeBody(s);
        Cursors({}, body);
        COL_st_Primitive* p = COL_fn_pReadShape();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(DataRead(), body.size());
        // The reader takes no reference; the holder adds its own, as a set does for each of its
        // shapes.
        EXPECT_EQ(p->m_uwReferenceCount, 0);
        EXPECT_EQ(p->m_ucKind, k);
        EXPECT_EQ(p->m_uwFlags, 0x0020);
        EXPECT_EQ(p->m_ucByte, 0x33);
        EXPECT_EQ(p->m_ucBone, 4);
        EXPECT_EQ(p->m_ucSecondBone, 0xFF) << "flags bit 0 clear";
        EXPECT_EQ(p->m_uwMassHalf, 0x4000);
        EXPECT_EQ(p->m_uwDensityHalf, 0x3C00);
        EXPECT_EQ(p->m_auwSurfaceIds[7], 8);
        // The geometry is kept twice, and both copies must be equal right after reading.
        for (size_t i = 0; i < stored[k].size(); ++i) {
            EXPECT_EQ(p->m_afReferenceGeometry[i], stored[k][i]) << i;
            EXPECT_EQ(p->m_afGeometry[i], stored[k][i]) << i;
        }
        // No entry and no set knows this shape, so freeing the block is enough.
        MEM_fn_vFree(p);
    }
}

TEST_F(CollisionRecords, TheNoShapeMarkerConsumesThreeBytes) {
    Open({crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))});
    // Flags 0xFFFF, then kind 7. The three bytes after them belong to whatever comes next and must
    // stay unread.
    Cursors({}, {0xFF, 0xFF, 0x07, 0x01, 0x02, 0x03});
    EXPECT_EQ(COL_fn_pReadShape(), nullptr);
    // Null alone could also mean a refusal. The cursor tells them apart: it moves 3 bytes past a
    // marker and stays at 0 for a damaged shape.
    EXPECT_EQ(DataRead(), 3u);
    // Flags 0xFFFF with another kind is a shape.
    crtw::Shape odd = crtw::point(0, 0, 0);
    // The marker needs both halves, the flags and kind 7. Kind 6 with the same flags is an
    // ordinary shape without geometry.
    odd.flags = 0xFFFF;
    odd.kind = 6;
    odd.geometry.clear();
    odd.byteG = 0x7F;
    Cursors({}, crtw::shapeBody(odd));
    COL_st_Primitive* p = COL_fn_pReadShape();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_ucKind, 6);
    EXPECT_EQ(p->m_ucSecondBone, 0x7F) << "flags bit 0: byte G follows";
    MEM_fn_vFree(p);
}

// A stored shape is read whole: one with a key count one too high (its
// first payload word taken for a key) is named, the shape kept as read; a
// record holding only the no-shape marker builds nothing, and is named too.
TEST_F(CollisionRecords, AStoredShapeThatDoesNotReadAsWrittenIsNamed) {
    const crtw::Shape box = crtw::everyKind()[3];
    bigbuild::Entry shifted = crtw::shapeEntry(crtShapeKey + 1, box);
    // One key more and four payload bytes fewer: the entry keeps its total size, but the shape's
    // body now starts four bytes late.
    shifted.keys.push_back(0);
    shifted.payload.erase(shifted.payload.begin(), shifted.payload.begin() + 4);
    bigbuild::Entry marker = crtw::shapeEntry(crtShapeKey + 2, box);
    // Valid bytes, and the reader returns null for them without an error of its own. For a stored
    // shape that is still a failure, because its key promised one.
    marker.payload = {0xFF, 0xFF, 0x07};
    Open({crtw::shapeEntry(crtShapeKey, box), shifted, marker});
    kit::DbgCapture capture;
    void* whole = Load(crtShapeKey);
    ASSERT_NE(whole, nullptr);
    // The message part is evaluated only when the check fails, so there is a first line to show.
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << capture.lines(DBG_k_Error)[0];
    void* kept = Load(crtShapeKey + 1);
    EXPECT_EQ(Load(crtShapeKey + 2), nullptr);
    const std::vector<std::string> lines = capture.lines(DBG_k_Error);
    ASSERT_EQ(lines.size(), 2u);
    char named[64];
    // The prefix holds the key as eight hex digits, so 0x21 appears as "key 00000021", and then
    // the type.
    std::snprintf(named, sizeof named, "key %08X (type 0x%04X): ", crtShapeKey + 1, COL_k_ShapeType);
    EXPECT_NE(lines[0].find(std::string(named) + "the record does not read as it was written"), std::string::npos)
        << lines[0];
    std::snprintf(named, sizeof named, "key %08X (type 0x%04X): ", crtShapeKey + 2, COL_k_ShapeType);
    EXPECT_NE(lines[1].find(std::string(named) + "its reader built nothing from it"), std::string::npos) << lines[1];
    for (void* p : {whole, kept})
        if (p) {
            // The loader recorded these addresses, so it must forget them before the blocks are
            // freed.
            LOA_fn_bForgetAddress(p, BIG_g_pstReader);
            MEM_fn_vFree(p);
        }
}

TEST_F(CollisionRecords, CollisionWordsComeFromTheShapeOrItsParameterRecord) {
    // Flag 0x0200 decides first: with it the shape's own words win, even though id 40 would
    // resolve. Without it the fourth surface id is looked up, and only a kind-3 record supplies
    // words. In the remaining cases the words are zero.
    const struct {
        const char* what;
        uint16_t flags;
        uint16_t fourthId;
        uint32_t expected[4];
    } cases[] = {
        {"its own words", 0x0200, 40, {9, 8, 7, 6}},
        {"a kind-3 record", 0x0000, 40, {0x11111111, 0x22222222, 0x33333333, 0x44444444}},
        {"a record of another kind", 0x0000, 41, {0, 0, 0, 0}},
        {"no record", 0x0000, 42, {0, 0, 0, 0}},
        {"no id", 0x0000, 0xFFFF, {0, 0, 0, 0}},
    };
    Open({crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        crtw::Shape s = crtw::sphere(0, 0, 0, 1);
        s.flags = c.flags;
        // Index 3 is the fourth id, the one that names the parameter record.
        s.ids[3] = c.fourthId;
        s.words = {9, 8, 7, 6};
        Cursors({}, crtw::shapeBody(s));
        COL_st_Primitive* p = COL_fn_pReadShape();
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p->m_aulWords[i], c.expected[i]) << i;
        MEM_fn_vFree(p);
    }
}

TEST_F(CollisionRecords, EveryDamagedShapeIsRefusedWithTheCursorUnmoved) {
    Open({crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))});
    std::vector<crtw::Shape> shapes = crtw::everyKind();
    crtw::Shape full = crtw::capsule({0, 0, 0, 1, 1, 1}, 1);
    // Bit 0x0001 adds byte G and 0x0200 adds the four words, so this capsule has the optional
    // fields the plain kinds lack.
    full.flags = 0x0201;
    shapes.push_back(full);
    for (const crtw::Shape& s : shapes) {
        for (const crtw::Damaged& d : crtw::damagedShapeBodies(s)) {
            SCOPED_TRACE(testing::Message() << "kind " << int(s.kind) << ": " << d.what);
            kit::DbgCapture capture;
            Cursors({}, d.bytes);
            EXPECT_EQ(COL_fn_pReadShape(), nullptr);
            EXPECT_EQ(DataRead(), 0u);
            EXPECT_TRUE(capture.contains(DBG_k_Error, "runs past"));
            // Called directly, the reader reports an empty body as running past the end. Through
            // the loader an empty entry is no record at all, which is another test's case.
            if (d.bytes.empty()) continue;
            const std::vector<uint8_t> data = crtw::entryData({}, d.bytes);
            EXPECT_EQ(bigfilekit::loadHandedOver(COL_fn_pLoadShape, Entry(crtShapeKey), data.data(), data.size()),
                      nullptr);
        }
    }
}

// ---- Sets --------------------------------------------------------------------------------------------

TEST_F(CollisionRecords, AKeyedSetTakesAReferenceOnEachShapeItCanHave) {
    crtw::Mesh m = crtw::squareMesh();
    Open({crtw::shapeEntry(crtShapeKey, crtw::sphere(0, 0, 0, 1)), crtw::shapeEntry(crtSecondShapeKey, crtw::point(1, 1, 1)),
          crtw::meshEntry(crtMeshKey, m),
          // A shape, a mesh, an absent key, no key, the second shape; then
          // a set announcing more shapes than it has keys.
          crtw::keyedSetEntry(crtSetKey, {crtShapeKey, crtMeshKey, 0x9999, crtw::kNoKey, crtSecondShapeKey}),
          [] {
              // The body announces 3 shapes, but the entry has a single key, so slots 1 and 2 have
              // nothing to read.
              bigbuild::Entry e = crtw::keyedSetEntry(crtSetKey + 1, {crtShapeKey});
              e.payload = crtw::keyedSetBody(3);
              return e;
          }()});
    kit::DbgCapture capture;
    auto* set = static_cast<PHY_st_ShapeSet*>(Load(crtSetKey));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_uwReferenceCount, 1);
    EXPECT_EQ(set->m_ucShapeCount, 5) << "the count stays n";
    // Slots keep their positions: a key that gives no shape leaves a null in its place, so the
    // second shape stays at index 4.
    const void* expected[5] = {Address(crtShapeKey), nullptr, nullptr, nullptr, Address(crtSecondShapeKey)};
    // Checked first, because two nulls would compare equal in the loop and hide a shape that never
    // loaded.
    ASSERT_NE(expected[0], nullptr);
    ASSERT_NE(expected[4], nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<void*>(set->m_ppstShapes[i]), expected[i]) << i;
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type 0x69EE asked for")) << "the mesh's key";
    EXPECT_EQ(Address(crtMeshKey), nullptr);
    EXPECT_EQ(set->m_ppstShapes[0]->m_uwReferenceCount, 1);
    COL_st_Primitive* shape = nullptr;
    // Starting from slot 0, the walk must step over the nulls in 1 to 3 and arrive at 4, not stop
    // at the first gap.
    EXPECT_EQ(PHY_fn_cNextShape(0, set, &shape), 4) << "the last shape is walked";

    auto* shorter = static_cast<PHY_st_ShapeSet*>(Load(crtSetKey + 1));
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(shorter->m_ucShapeCount, 3);
    EXPECT_EQ(static_cast<void*>(shorter->m_ppstShapes[0]), Address(crtShapeKey));
    EXPECT_EQ(shorter->m_ppstShapes[1], nullptr) << "a key list that runs out refuses the rest";
    // Both sets hold the first shape, one reference each.
    EXPECT_EQ(shorter->m_ppstShapes[0]->m_uwReferenceCount, 2);

    // This release brings the shared shape down to one reference, and the set released next frees
    // it. After both, no entry may still have an address.
    PHY_fn_vReleaseShapeSet(shorter);
    PHY_fn_vReleaseShapeSet(set);
    for (uint32_t key : {crtShapeKey, crtSecondShapeKey, crtSetKey, crtSetKey + 1}) EXPECT_EQ(Address(key), nullptr);
}

TEST_F(CollisionRecords, AnInlineSetHoldsEveryShapeOnceWithNullsInPlace) {
    Open({crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))});
    const std::vector<crtw::Shape> all = crtw::everyKind();
    // The marker sits between two shapes, so the sphere is read properly only if exactly three
    // bytes are consumed for the gap.
    const std::vector<crtw::Shape> gaps = {crtw::point(1, 2, 3), crtw::noShape(), crtw::sphere(0, 0, 0, 2)};
    for (const auto* shapes : {&all, &gaps}) {
        const std::vector<uint8_t> body = crtw::inlineSetBody(*shapes);
        // The key is there to be left alone: a reader that took keys in inline mode would move the
        // key cursor.
        Cursors({0x77}, body);
        PHY_st_ShapeSet* set = PHY_fn_pReadShapeSet(PHY_k_ShapesInline);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(DataRead(), body.size());
        EXPECT_EQ(KeysRead(), 0u) << "inline shapes take no key";
        // The set itself has no holder yet, while each shape inside already counts the set as one.
        EXPECT_EQ(set->m_uwReferenceCount, 0) << "left to the caller";
        ASSERT_EQ(set->m_ucShapeCount, shapes->size());
        for (size_t i = 0; i < shapes->size(); ++i) {
            // Kind 7 is the writer's no-shape marker, so a null is expected at this index.
            if ((*shapes)[i].kind == 7) {
                EXPECT_EQ(set->m_ppstShapes[i], nullptr);
                continue;
            }
            ASSERT_NE(set->m_ppstShapes[i], nullptr) << i;
            EXPECT_EQ(set->m_ppstShapes[i]->m_uwReferenceCount, 1) << i;
            EXPECT_EQ(set->m_ppstShapes[i]->m_ucKind, (*shapes)[i].kind) << i;
        }
        // The count is still 0 here, so an ordinary release needs the reference FreeSet puts in
        // first.
        FreeSet(set);
    }
}

TEST_F(CollisionRecords, EveryDamagedSetIsRefusedWithTheCursorsUnmoved) {
    Open({crtw::keyedSetEntry(crtSetKey, {crtShapeKey}), crtw::shapeEntry(crtShapeKey, crtw::point(0, 0, 0))});
    // Taken before any damaged body is tried, to show at the end that no refused keyed set loaded
    // its shape.
    const uint32_t loaded = BIG_g_pstReader->m_ulLoadedCount;
    // Two real shapes with a marker between them. When a later shape is damaged, the ones already
    // read must go too, and the cursor returns to the start.
    const std::vector<crtw::Shape> shapes = {crtw::box({0, 0, 0}, {1, 1, 1}), crtw::noShape(), crtw::point(0, 0, 0)};
    for (const crtw::Damaged& d : crtw::damagedInlineSetBodies(shapes)) {
        SCOPED_TRACE(d.what);
        kit::DbgCapture capture;
        Cursors({}, d.bytes);
        EXPECT_EQ(PHY_fn_pReadShapeSet(PHY_k_ShapesInline), nullptr);
        EXPECT_EQ(DataRead(), 0u);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
    for (const crtw::Damaged& d : crtw::damagedKeyedSetBodies(1)) {
        SCOPED_TRACE(d.what);
        kit::DbgCapture capture;
        Cursors({crtShapeKey}, d.bytes);
        EXPECT_EQ(PHY_fn_pReadShapeSet(PHY_k_ShapesByKey), nullptr);
        EXPECT_EQ(DataRead(), 0u);
        // The key cursor must not move either. The body is checked before a key is taken, or a
        // shape could be loaded for a set that is then refused.
        EXPECT_EQ(KeysRead(), 0u);
        const std::vector<uint8_t> data = crtw::entryData({crtShapeKey}, d.bytes);
        EXPECT_EQ(bigfilekit::loadHandedOver(PHY_fn_pLoadShapeSet, Entry(crtSetKey), data.data(), data.size()), nullptr);
    }
    EXPECT_EQ(BIG_g_pstReader->m_ulLoadedCount, loaded) << "no shape was asked for";
}

// ---- The sample ------------------------------------------------------------------------------------

TEST_F(CollisionRecords, TheSampleWorldHasAMeshWithItsListAndTheCrateABox) {
    Open(sample::entries());
    // The sample's records lie at fixed offsets from the world key, so mesh, list and set are all
    // addressed relative to it.
    const uint32_t world = sample::kDefaultWorldKey;
    kit::DbgCapture capture;
    auto* mesh = static_cast<COL_st_CollisionMesh*>(Load(world + sample::kCollisionMeshOffset));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_uwTriangleCount, 2);
    ASSERT_NE(mesh->m_poTriList, nullptr);
    EXPECT_EQ(static_cast<void*>(mesh->m_poTriList), Address(world + sample::kCollisionTriListOffset));
    GEO_st_Box box;
    // The box is asked of the loaded mesh, so its corners show that the sample's vertices arrived
    // intact.
    COL_fn_vGetCollisionMeshBox(mesh, &box);
    EXPECT_EQ(box.stMin.x, -10.0f);
    EXPECT_EQ(box.stMax.y, 10.0f);
    auto* set = static_cast<PHY_st_ShapeSet*>(Load(world + sample::kCrateShapeSetOffset));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->m_ucShapeCount, 1);
    ASSERT_NE(set->m_ppstShapes[0], nullptr);
    EXPECT_EQ(set->m_ppstShapes[0]->m_ucKind, COL_k_PrimBox);
    EXPECT_FALSE(capture.contains(DBG_k_Error, "COL:"));
    EXPECT_FALSE(capture.contains(DBG_k_Error, "PHY:"));
    PHY_fn_vReleaseShapeSet(set);
    FreeMesh(mesh);
}

// ---- Compaction --------------------------------------------------------------------------------------

COL_st_CollisionMesh* g_pstCrtMesh;
// Globals, because the relocation callback below receives nothing but a number and has to reach
// the records by itself.
PHY_st_ShapeSet* g_pstCrtKeyedSet;
PHY_st_ShapeSet* g_pstCrtInlineSet;

// Each record takes two steps in this order: MEM_fn_vRelocate brings the pointer to the block's
// new place, then the record's own function corrects the pointers inside it, which it can reach
// only through the new address. A record left out here would keep its old address. The reader and
// the loader hold addresses of their own and are corrected as well.
void CrtRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstCrtMesh);
    COL_fn_vRelocateCollisionMesh(g_pstCrtMesh);
    MEM_fn_vRelocate(g_pstCrtKeyedSet);
    PHY_fn_vRelocateShapeSet(g_pstCrtKeyedSet);
    MEM_fn_vRelocate(g_pstCrtInlineSet);
    PHY_fn_vRelocateShapeSet(g_pstCrtInlineSet);
    BIG_fn_vRelocateReader(BIG_g_pstReader);
    LOA_fn_vRelocate();
}

// The mesh and the keyed set are known to the loader, while the inline set has no entry, so both
// ways of holding a record go through one compaction.
TEST_F(CollisionRecords, ACompactionMovesMeshesShapesAndSets) {
    crtw::Mesh m = crtw::squareMesh();
    m.keys = {crtListKey};
    Open({crtw::meshEntry(crtMeshKey, m), CrtTriListEntry(crtListKey), crtw::shapeEntry(crtShapeKey, crtw::sphere(1, 2, 3, 4)),
          crtw::keyedSetEntry(crtSetKey, {crtShapeKey})});
    // Compaction moves live memory and replaces global services, so it runs in a child process and
    // leaves the other tests' state alone.
    KIT_EXPECT_PASSES_IN_CHILD([this] {
        // Taken before anything is loaded, so that the records are allocated after it and have a
        // gap to move into.
        void* hole = compactionkit::takeCompactionHole();
        g_pstCrtMesh = static_cast<COL_st_CollisionMesh*>(Load(crtMeshKey));
        g_pstCrtKeyedSet = static_cast<PHY_st_ShapeSet*>(Load(crtSetKey));
        Cursors({}, crtw::inlineSetBody({crtw::box({0, 0, 0}, {2, 2, 2}), crtw::noShape()}));
        g_pstCrtInlineSet = PHY_fn_pReadShapeSet(PHY_k_ShapesInline);
        KIT_CHECK(g_pstCrtMesh && g_pstCrtKeyedSet && g_pstCrtInlineSet);
        // KIT_CHECK does not end the body, so this return keeps the lines below from using a null
        // record.
        if (!g_pstCrtMesh || !g_pstCrtKeyedSet || !g_pstCrtInlineSet) return false;
        // The old addresses are for comparison only. Once the blocks have moved, they must not be
        // read through.
        const void* oldMesh = g_pstCrtMesh;
        const void* oldShape = g_pstCrtKeyedSet->m_ppstShapes[0];
        const void* oldBox = g_pstCrtInlineSet->m_ppstShapes[0];

        compactionkit::compactThroughHole(hole, CrtRelocateAll);
        // Puts the default memory services back before the moved records are examined.
        MEM_g_stServices = MEM_k_stDefaultServices;

        KIT_CHECK(g_pstCrtMesh != oldMesh, "the mesh moved");
        KIT_CHECK(Address(crtMeshKey) == g_pstCrtMesh, "the loader knows the moved mesh");
        KIT_CHECK(g_pstCrtMesh->m_pfVertices[6] == 1.0f && g_pstCrtMesh->m_pfNormals[2] == 1.0f);
        // Read through the relocated triangle array: the square's second triangle is 0, 2, 3, so
        // its last index is 3.
        KIT_CHECK(static_cast<const COL_st_MeshTriangle*>(g_pstCrtMesh->m_pvTriangles)[1].m_auwVertices[2] == 3);
        KIT_CHECK(BAS_fn_pGetElement(g_pstCrtMesh->m_pstMaterials, 1)->m_auwValues[0] == 11);
        COL_st_Primitive* shape = g_pstCrtKeyedSet->m_ppstShapes[0];
        KIT_CHECK(shape != oldShape, "the shape moved");
        // The set's slot and the loader's entry each hold this address, and both must have been
        // corrected to the same place.
        KIT_CHECK(Address(crtShapeKey) == shape);
        // Element 3 is the sphere's radius, after its centre 1, 2, 3. The count of 1 shows that
        // relocating adds no reference.
        KIT_CHECK(shape->m_afGeometry[3] == 4.0f && shape->m_uwReferenceCount == 1);
        KIT_CHECK(g_pstCrtInlineSet->m_ppstShapes[0] != oldBox, "the inline shape moved");
        // Element 5 is the last coordinate of the box's far corner.
        KIT_CHECK(g_pstCrtInlineSet->m_ppstShapes[0]->m_afGeometry[5] == 2.0f);
        // A gap must stay null; relocating must not turn it into an address.
        KIT_CHECK(g_pstCrtInlineSet->m_ppstShapes[1] == nullptr);
        return true;
    });
}

}  // namespace
