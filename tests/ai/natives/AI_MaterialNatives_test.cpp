// The material natives: the safe-data commands they queue, each holding a
// reference to its material; what they write at once (the transparency bit,
// the projection parameters); a full buffer; made copies and their release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/objects/OBJ_Components.h"
#include "tests/kit/NativeKit.h"

namespace matnatives_test {
namespace {

using nativekit::Call;

AI_Word F(float f) { return AI_fn_ulFloatWord(f); }

// One queued command as the draw side will read it.
struct Queued {
    uint8_t kind, subKind;
    std::vector<uint8_t> data;
    MAT_st_Material* material;
};

class MaterialNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAF_fn_vCreateBuffer();
        live = MAT_g_ulLiveMaterials;
        m = MAT_fn_pCreateMaterial(1);
        m->m_uwRefCount = 1;
        w = AI_fn_ulPointerWord(m);
    }
    void TearDown() override {
        SAF_fn_vDiscardPendingCommands();
        EXPECT_EQ(m->m_uwRefCount, 1) << "every command gave its reference back";
        SAF_fn_vDestroyBuffer();
        MAT_fn_vReleaseMaterial(m);
        EXPECT_EQ(MAT_g_ulLiveMaterials, live);
    }
    static std::vector<Queued> Commands() {
        std::vector<Queued> out;
        const SAF_st_CommandStream& s = SAF_g_pstBuffer->stCommands;
        for (uint32_t at = 0; at < s.ulUsed;) {
            SAF_st_Command c;
            std::memcpy(&c, s.pucData + at, sizeof(c));
            const uint8_t* payload = s.pucData + c.ulPayloadOffset;
            out.push_back({c.ucKind, c.ucSubKind, {payload, payload + c.uwPayloadSize}, c.pstMaterial});
            at = c.ulPayloadOffset + c.uwPayloadSize;
        }
        return out;
    }
    static std::vector<float> Floats(const Queued& q, size_t count) {
        std::vector<float> f(count);
        std::memcpy(f.data(), q.data.data(), count * sizeof(float));
        return f;
    }
    MAT_st_Material* m = nullptr;
    AI_Word w = 0;
    uint32_t live = 0;
};

TEST_F(MaterialNativesTest, ColourAndVectorCommandsCarryTheirKindsAndFloats) {
    struct Case {
        uint32_t id;
        std::vector<AI_Word> args;
        uint8_t kind, subKind;
        std::vector<float> data;
    };
    const Case cases[] = {
        {0x47F, {w, F(0.1f), F(0.2f), F(0.3f), F(0.4f)}, 2, 2, {0.1f, 0.2f, 0.3f, 0.4f}},
        {0x480, {w, F(0.5f), F(0.6f), F(0.7f), F(0.8f)}, 0, 3, {0.5f, 0.6f, 0.7f, 0.8f}},
        {0x488, {w, F(1.5f), F(2.5f), F(3.5f)}, 3, 1, {1.5f, 2.5f, 3.5f, 1.0f}},
        {0x47E, {w, F(0.5f)}, 1, 2, {1.0f, 1.0f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SAF_fn_vDiscardPendingCommands();
        const AI_Word answer = Call(c.id, c.args);
        if (c.id != 0x47E) EXPECT_EQ(answer, 1u) << std::hex << c.id;
        const std::vector<Queued> q = Commands();
        ASSERT_EQ(q.size(), 1u) << std::hex << c.id;
        EXPECT_EQ(q[0].kind, c.kind) << std::hex << c.id;
        EXPECT_EQ(q[0].subKind, c.subKind) << std::hex << c.id;
        EXPECT_EQ(q[0].material, m);
        EXPECT_EQ(Floats(q[0], 4), c.data) << std::hex << c.id;
        EXPECT_EQ(m->m_uwRefCount, 2) << "the command holds the material";
    }
}

// The transparency bit is written at once: below 0.9883 it is set, else
// cleared unless the flag byte's top bit keeps it.
TEST_F(MaterialNativesTest, AlphaSetsTheTransparencyBitAtOnce) {
    struct Case {
        uint8_t before;
        float alpha;
        uint8_t after;
    };
    const Case cases[] = {
        {0x00, 0.98f, 0x01}, {0x00, 0.9883f, 0x00}, {0x01, 1.0f, 0x00}, {0x81, 1.0f, 0x81}, {0x80, 0.2f, 0x81},
    };
    for (const Case& c : cases) {
        m->m_ucFlags = c.before;
        Call(0x47E, {w, F(c.alpha)});
        EXPECT_EQ(m->m_ucFlags, c.after) << c.alpha << " from " << int(c.before);
    }
    SAF_fn_vApplyDeferredChanges();
    EXPECT_EQ(m->m_ucFlags, 0x81) << "the draw side leaves the flag byte alone";
}

TEST_F(MaterialNativesTest, RenderTargetModesAndTexCoordCommands) {
    // Without a render-target pool the command carries no texture.
    EXPECT_EQ(Call(0x483, {w, 0, 3, 1}), 1u);
    EXPECT_EQ(Call(0x483, {w, 0, 4, 1}), 0u) << "a mode above 3 queues nothing";
    EXPECT_EQ(Call(0x484, {w, 2, F(0.25f), F(0.5f)}), 1u);
    EXPECT_EQ(Call(0x485, {w, 1, F(0.75f)}), 0u);
    EXPECT_EQ(Call(0x486, {w, 0, F(2.0f), F(3.0f)}), 1u);
    const std::vector<Queued> q = Commands();
    ASSERT_EQ(q.size(), 4u);
    uint32_t word;
    std::memcpy(&word, q[0].data.data() + sizeof(void*), sizeof(word));
    EXPECT_EQ(q[0].kind, SAF_k_CmdTexture);
    EXPECT_EQ(word, 0x80000006u) << "mode 3 is sampler kind 6, the flag in bit 31";
    EXPECT_EQ(q[1].kind, 7);
    EXPECT_EQ(q[2].kind, 8);
    EXPECT_EQ(q[3].kind, 9);
    EXPECT_EQ(m->m_uwRefCount, 5);
    // A word that names no material queues nothing.
    EXPECT_EQ(Call(0x47F, {0, F(1.0f), F(1.0f), F(1.0f), F(1.0f)}), 0u);
    EXPECT_EQ(Commands().size(), 4u);
}

// A full buffer drops the command: the natives with an answer answer false,
// and the material gains no reference.
TEST_F(MaterialNativesTest, AFullBufferDropsTheCommand) {
    while (Call(0x47F, {w, F(1.0f), F(1.0f), F(1.0f), F(1.0f)}) == 1) {
    }
    const uint16_t held = m->m_uwRefCount;
    const uint32_t used = SAF_g_pstBuffer->stCommands.ulUsed;
    for (uint32_t id : {0x480u, 0x488u, 0x483u, 0x484u, 0x486u})
        EXPECT_EQ(Call(id, {w, 0, 0, F(1.0f), F(1.0f)}), 0u) << std::hex << id;
    Call(0x47E, {w, F(0.5f)});
    Call(0x485, {w, 0, F(1.0f)});
    EXPECT_EQ(m->m_uwRefCount, held);
    EXPECT_EQ(SAF_g_pstBuffer->stCommands.ulUsed, used);
    EXPECT_LE(used, SAF_g_pstBuffer->stCommands.ulCapacity);
}

// The matrix's first 14 values over its 15th and 16th in turn, the record's
// first 7 over its 8th; the layer's flag word records the projected
// parameters.
TEST_F(MaterialNativesTest, ProjectionWritesBothStagesAndTheLayerFlags) {
    float matrix[16];
    for (int i = 0; i < 14; ++i) matrix[i] = float(i + 1);
    matrix[14] = 2.0f;
    matrix[15] = 4.0f;
    float record[8] = {2, 4, 6, 8, 10, 12, 14, 2};
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    layer->m_ulFlags = MAT_C_LayerKey6Set | 0x10000;
    for (int pass = 0; pass < 2; ++pass) {   // the second overwrites in place
        Call(0x489, {w, AI_fn_ulPointerWord(matrix), AI_fn_ulPointerWord(record)});
        const auto* vs = static_cast<const float*>(MAT_fn_pvParamData(MAT_fn_pstFindVsParam(layer, 8)));
        const auto* ps = static_cast<const float*>(MAT_fn_pvParamData(MAT_fn_pstGetPixelStageParam(layer, 7)));
        ASSERT_NE(vs, nullptr);
        ASSERT_NE(ps, nullptr);
        EXPECT_FLOAT_EQ(vs[0], 0.5f);
        EXPECT_FLOAT_EQ(vs[1], 0.5f);
        EXPECT_FLOAT_EQ(vs[13], 3.5f);
        EXPECT_FLOAT_EQ(vs[14], 2.0f);
        EXPECT_FLOAT_EQ(vs[15], 4.0f);
        EXPECT_FLOAT_EQ(ps[0], 1.0f);
        EXPECT_FLOAT_EQ(ps[6], 7.0f);
        EXPECT_FLOAT_EQ(ps[7], 2.0f);
        EXPECT_EQ(MAT_fn_ucParamListCount(layer->m_pstVertexParams), 1);
        EXPECT_EQ(layer->m_ulFlags, MAT_C_LayerKey8Or7Set | 0x10000);
    }
    EXPECT_TRUE(Commands().empty()) << "written at once, nothing queued";
}

// A made copy lives in the list of made materials until it is released;
// releasing anything else changes nothing.
TEST_F(MaterialNativesTest, MadeCopiesAreReleasedOnceAndOthersNever) {
    const uint32_t listed = MAT_g_stCopiedMaterials.m_ulCount;
    const AI_Word copyWord = Call(0x487, {w});
    auto* copy = AI_fn_pWordAs<MAT_st_Material>(copyWord);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, m);
    EXPECT_TRUE(copy->m_ulFlags & MAT_C_MaterialCopy);
    EXPECT_EQ(copy->m_uwRefCount, 1);
    EXPECT_EQ(MAT_g_stCopiedMaterials.m_ulCount, listed + 1);
    Call(0x481, {w});
    EXPECT_EQ(m->m_uwRefCount, 1) << "not a made copy";
    Call(0x481, {copyWord});
    EXPECT_EQ(MAT_g_stCopiedMaterials.m_ulCount, listed);
    Call(0x481, {copyWord});   // no longer listed: nothing released twice
    EXPECT_EQ(Call(0x487, {0}), 0u);
}

}  // namespace
}  // namespace matnatives_test
