// The visual section of game-object records: every version read and skipped
// consuming exactly its data and keys, the values it stores, a section cut
// short, and the model, colour streams and instance record that arrive
// through the loader.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/graphics/detail/GFX_ObjectRecord.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/engine/rendering/models/model/ModelKit.h"
#include "tests/kit/Kit.h"
#include "tools/object_writers/ObjectWriter.h"

namespace {

// Writes visual sections with the object writer and reads them back from two parallel streams, one
// of data and one of resource keys. RecWrite ends both streams with the same sentinel, so a reader
// that consumes too little or too much of either is caught by the next word it reads.
// GFX_fn_vSkipVisual and GFX_fn_bReadVisual have to stop at the same place for every version. The
// first tests request no resources; the VisualRecordLoad tests open records for the loader and
// call LOA_fn_vFlush before they look at what arrived.
constexpr uint32_t k_RecSentinel = 0x5E5E5E5Eu;

struct RecSection {
    std::vector<uint8_t> data;
    std::vector<uint8_t> keys;
};

// The section followed by a sentinel in each stream.
RecSection RecWrite(uint32_t modelKey, const objwrite::Visual& v) {
    ByteWriter w;
    std::vector<uint32_t> keys;
    objwrite::writeVisual(w, keys, modelKey, v);
    w.u32(k_RecSentinel);
    keys.push_back(k_RecSentinel);
    // Keys are gathered as words and then turned into bytes, so that a ByteReader can walk them as
    // it does the data.
    ByteWriter k;
    for (uint32_t key : keys) k.u32(key);
    return {w.bytes(), k.bytes()};
}

objwrite::Visual RecEveryBlock(uint32_t version) {
    objwrite::Visual v;
    v.version = version;
    // These bits announce optional parts: 0x04000000 the group byte, 0x2000 the draw factor,
    // 0x10000 the extra record and 0x8 the colour streams. Bit 0x800 concerns the draw factor in
    // version 0 only.
    v.fileFlags = 0x04000000u | 0x800u | 0x2000u | 0x10000u | 0x8u;
    v.word = 0x1234;
    // Gives 0xFF05. The stored light mask is this with the upper byte flipped, 0xFF05 ^ 0xFF00 =
    // 0x0005.
    v.mask = 0xFF00 ^ 0x0005;
    v.fileByte = 9;
    v.drawFactor = 0.25f;
    v.extra.first = {4.0f, 5.0f, 6.0f};
    // Neither 0 nor 1, so the test can see that the reader stores any non-zero word as 1.
    v.extra.flag = 77;
    v.extra.second = {7.0f, 8.0f, 9.0f, 10.0f};
    v.extra.words = {1, 2, 3};
    v.colorStreamKeys = {0x10, 0x11};
    // 0x377 is 887, the value a visual has when its version carries no settings word. The added
    // bit makes a word that was really read differ from it.
    v.settingsWord = 0x377 | 0x800;
    v.textureKey = 0x20;
    v.secondSetting = 2.5f;
    v.fileByte2 = 42;
    return v;
}

TEST(VisualRecord, EveryVersionIsReadAndSkippedToItsEnd) {
    struct Case {
        const char* name;
        objwrite::Visual visual;
    };
    std::vector<Case> cases;
    for (uint32_t version = 0; version <= 4; ++version) {
        cases.push_back({"plain", objwrite::Visual{}});
        cases.back().visual.version = version;
        cases.push_back({"every block", RecEveryBlock(version)});
    }
    objwrite::Visual noFactor = RecEveryBlock(1);
    noFactor.fileFlags &= ~0x2000u;   // bit 11 without bit 13: no draw factor after version 0
    cases.push_back({"bit 11 alone", noFactor});
    objwrite::Visual noStreams = RecEveryBlock(4);
    // The flag for colour streams stays set, so the reader has to cope with an announced block
    // that holds none.
    noStreams.colorStreamKeys.clear();
    cases.push_back({"no colour streams", noStreams});

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", version " << c.visual.version);
        const RecSection s = RecWrite(0x99, c.visual);
        {
            ByteReader data(s.data.data(), s.data.size()), keys(s.keys.data(), s.keys.size());
            // Skipping gets readers of its own, so both paths start at the first byte and each is
            // measured against the sentinel alone.
            GFX_fn_vSkipVisual(data, keys);
            EXPECT_EQ(data.u32(), k_RecSentinel);
            EXPECT_EQ(keys.u32(), k_RecSentinel);
        }
        GFX_st_Visual* v = GFX_fn_pstCreateVisual();
        ByteReader data(s.data.data(), s.data.size()), keys(s.keys.data(), s.keys.size());
        EXPECT_FALSE(GFX_fn_bReadVisual(v, 0, data, keys));   // no loader: the model is not requested
        EXPECT_EQ(data.u32(), k_RecSentinel);
        EXPECT_EQ(keys.u32(), k_RecSentinel);

        const objwrite::Visual& w = c.visual;
        const uint32_t f = w.fileFlags;
        EXPECT_EQ(v->m_ulFileFlags, f);
        // The visual may carry flags of its own besides those of the file, so only the file's bits
        // are compared; m_ulFileFlags above must match exactly.
        EXPECT_EQ(v->m_ulFlags & f, f);
        EXPECT_EQ(v->m_uwFileWord, w.word);
        EXPECT_EQ(v->m_uwCurrentWord, w.word);
        EXPECT_EQ(v->m_uwLightMask, uint16_t(w.mask ^ 0xFF00));
        EXPECT_EQ(v->m_ucGroupByte, (f & 0x04000000u) ? w.fileByte : 0);
        // Version 0 keeps the factor at 1 even with its bits set, though the sentinel check still
        // demands that its data be consumed.
        EXPECT_EQ(v->m_fDrawFactor, (w.version >= 1 && (f & 0x2000u)) ? w.drawFactor : 1.0f);
        if (f & 0x10000u) {
            ASSERT_NE(v->m_pstExtra, nullptr);
            EXPECT_EQ(v->m_pstExtra->m_afFirst[2], 6.0f);
            EXPECT_EQ(v->m_pstExtra->m_ucByte0, 1);   // a non-zero word stored as 1
            EXPECT_EQ(v->m_pstExtra->m_afSecond[3], 10.0f);
            EXPECT_EQ(v->m_pstExtra->m_aulWords[2], 3u);
        } else {
            EXPECT_EQ(v->m_pstExtra, nullptr);
        }
        EXPECT_EQ(v->m_ucColorStreamCount, (f & 0x8u) ? w.colorStreamKeys.size() : 0u);
        // Later versions add fields at the end: the settings word from 2, the second setting from
        // 3, the last byte from 4. An older section must leave the defaults 887, 1.0 and 0.
        EXPECT_EQ(v->m_ulSettingsWord, w.version >= 2 ? w.settingsWord : 887u);
        EXPECT_EQ(v->m_pvTexture, nullptr);
        EXPECT_EQ(v->m_fSecondSetting, w.version >= 3 ? w.secondSetting : 1.0f);
        EXPECT_EQ(v->m_ucFileByte2, w.version >= 4 ? w.fileByte2 : 0);
        GFX_fn_vDestroyVisual(v);
    }
}

TEST(VisualRecord, ASectionCutShortChangesNothing) {
    const RecSection whole = RecWrite(0x99, RecEveryBlock(4));
    struct Case {
        const char* name;
        // The first case takes off five bytes: the four of the sentinel and the last one of the
        // section itself.
        size_t dataBytes;
        // Four bytes are one key, enough for the model but not for the two colour streams.
        size_t keyBytes;
    };
    const Case cases[] = {
        {"data short of its last byte", whole.data.size() - 5, whole.keys.size()},
        {"no stream keys", whole.data.size(), 4},
        {"nothing at all", 0, 0},
    };
    for (const Case& c : cases) {
        GFX_st_Visual* v = GFX_fn_pstCreateVisual();
        const uint32_t flags = v->m_ulFlags;
        ByteReader d(whole.data.data(), c.dataBytes), k(whole.keys.data(), c.keyBytes);
        // In the first case everything but the final byte could be parsed, and still no field may
        // change. The reader therefore has to know that the section is complete before it stores
        // anything.
        EXPECT_FALSE(GFX_fn_bReadVisual(v, 0, d, k)) << c.name;
        EXPECT_EQ(v->m_ulFlags, flags) << c.name;
        EXPECT_EQ(v->m_ulFileFlags, 0u) << c.name;
        // 1 is what a new visual holds; the section carries 0x1234.
        EXPECT_EQ(v->m_uwFileWord, 1) << c.name;
        EXPECT_EQ(v->m_pstExtra, nullptr) << c.name;
        EXPECT_EQ(v->m_ppstColorStreams, nullptr) << c.name;
        GFX_fn_vDestroyVisual(v);
    }
}

TEST(VisualRecord, NewerVersionsAreReadAsTheLastKnownOne) {
    objwrite::Visual w = RecEveryBlock(4);
    RecSection s = RecWrite(0x99, w);
    // Overwrites the low byte of the version, 4, and leaves the layout as version 4 wrote it. The
    // skip must end at the sentinel all the same.
    s.data[0] = 9;   // version 9
    ByteReader data(s.data.data(), s.data.size()), keys(s.keys.data(), s.keys.size());
    GFX_fn_vSkipVisual(data, keys);
    EXPECT_EQ(data.u32(), k_RecSentinel);
    EXPECT_EQ(keys.u32(), k_RecSentinel);
}

class VisualRecordLoad : public modelkit::ModelTest {};

TEST_F(VisualRecordLoad, TheModelArrivesThroughItsLoadGroupAndARefreshMakesItsInstanceRecord) {
    namespace modw = modelwriters;
    modw::Skeleton skeleton;
    skeleton.nodes.resize(2);
    skeleton.nodes[0].id = 1;
    skeleton.nodes[1].id = 2;
    skeleton.nodes[1].parent = 0;
    modw::Model model;
    model.elementCount = 1;
    model.lods = {{10.0f, 0.0f}, {30.0f, 0.0f}};
    model.skeletonKey = modelkit::kSkeletonKey;
    // One element in each of two LOD rows makes two entries.
    model.elements.resize(2);
    for (modw::Element& e : model.elements) {
        e.meshKey = modelkit::kMeshA;
        e.materialKeys = {modelkit::kMatA};
    }
    const meshwriters::Mesh mesh = meshWith(0x51);
    openModels({modelEntry(modelkit::kModelKey, model), skeletonEntry(modelkit::kSkeletonKey, skeleton),
                meshEntry(modelkit::kMeshA, mesh)});

    // Sampled before the visual requests its model, so the same number must come back once the
    // visual is destroyed.
    const uint32_t liveBefore = GRO_g_ulLiveModels;
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    objwrite::Visual w;
    w.version = 1;
    const RecSection s = RecWrite(modelkit::kModelKey, w);
    ByteReader data(s.data.data(), s.data.size()), keys(s.keys.data(), s.keys.size());
    EXPECT_TRUE(GFX_fn_bReadVisual(v, 0x77, data, keys));
    // The read reports only that the model was requested; its arrival is checked after the flush
    // has let the load finish.
    LOA_fn_vFlush();
    ASSERT_NE(v->m_pstSourceModel, nullptr);
    EXPECT_EQ(v->m_pstModel, v->m_pstSourceModel);
    EXPECT_EQ(v->m_pstModel->m_uwReferenceCount, 2);   // the source and the drawn model
    ASSERT_NE(v->m_pstModel->m_pstSkeleton, nullptr);
    EXPECT_EQ(v->m_pstInstance, nullptr);   // the source was in place already: no refresh yet
    GFX_fn_vRefreshVisual(v);                // the object's reset: a skeleton keeps an instance record
    EXPECT_NE(v->m_pstInstance, nullptr);
    EXPECT_TRUE(v->m_ulFlags & GFX_k_VisualInstance);
    GFX_fn_vDestroyVisual(v);
    // Flushed again before counting, so that no pending loader work still holds the model.
    LOA_fn_vFlush();
    EXPECT_EQ(GRO_g_ulLiveModels, liveBefore);

    GFX_st_Visual* refused = GFX_fn_pstCreateVisual();
    const RecSection missing = RecWrite(modelkit::kMissing, w);
    ByteReader d2(missing.data.data(), missing.data.size()), k2(missing.keys.data(), missing.keys.size());
    // A key with no record is refused at once, and the flush afterwards must not fill the fields
    // either.
    EXPECT_FALSE(GFX_fn_bReadVisual(refused, 0, d2, k2));
    LOA_fn_vFlush();
    EXPECT_EQ(refused->m_pstSourceModel, nullptr);
    EXPECT_EQ(refused->m_pstModel, nullptr);
    GFX_fn_vDestroyVisual(refused);
}

TEST_F(VisualRecordLoad, KeysOfAnotherRecordTypeLeaveTheirFieldsEmptyAndTheRecordUncounted) {
    openModels({meshEntry(modelkit::kMeshA, meshWith(0x51))});
    void* held = nullptr;
    // Loaded first with a reference of the test's own, so the visual's keys name a live mesh whose
    // count can be watched.
    ASSERT_TRUE(LOA_fn_bRequestLoad(modelkit::kMeshA, LOA_k_AddReference, 0, &held));
    LOA_fn_vFlush();
    ASSERT_NE(held, nullptr);
    GRO_cl_Mesh* mesh = keepMesh(static_cast<GRO_cl_Mesh*>(held));
    GRO_fn_vReleaseMesh(mesh);   // keepMesh took a second reference
    // The baseline: any reference the visual wrongly kept or gave back would move the count away
    // from it.
    const uint16_t meshRefs = mesh->m_uwRefCount;

    // The model, both colour streams and the texture name the mesh or a material.
    objwrite::Visual w = RecEveryBlock(4);
    w.colorStreamKeys = {modelkit::kMeshA, modelkit::kMatA};
    // Without the extra bit that RecEveryBlock sets in this word.
    w.settingsWord = 0x377;
    w.textureKey = modelkit::kMeshA;
    const RecSection s = RecWrite(modelkit::kMeshA, w);
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    // Has to exist before the read, so that the type error is recorded.
    kit::DbgCapture capture;
    ByteReader data(s.data.data(), s.data.size()), keys(s.keys.data(), s.keys.size());
    EXPECT_FALSE(GFX_fn_bReadVisual(v, 0, data, keys));
    LOA_fn_vFlush();
    EXPECT_EQ(v->m_pstSourceModel, nullptr);
    EXPECT_EQ(v->m_pvTexture, nullptr);
    // The array keeps its two places although both are null; refused streams are not taken out of
    // the count.
    ASSERT_EQ(v->m_ucColorStreamCount, 2);
    EXPECT_EQ(v->m_ppstColorStreams[0], nullptr);
    EXPECT_EQ(v->m_ppstColorStreams[1], nullptr);
    EXPECT_EQ(mesh->m_uwRefCount, meshRefs);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key 00007301 is a record of type 0x3668, not of the type 0x1DF4"));
    GFX_fn_vDestroyVisual(v);
    LOA_fn_vFlush();
    // Checked once more after the visual's end: null fields must not lead to a release of a
    // reference that was never taken.
    EXPECT_EQ(mesh->m_uwRefCount, meshRefs);
}

}  // namespace
