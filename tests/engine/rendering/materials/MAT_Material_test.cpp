// Material records and their layers: what the loader makes of a record, the
// render states, stages and texture matrices a layer gives the device, a
// layer's copy, the default material, and the list of run-time copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/materials/detail/GFX_DrawStateCopy.h"
#include "engine/rendering/shaders/SHD.h"
#include "tests/engine/rendering/materials/MAT_MaterialKit.h"
#include "tools/sample/SampleData.h"

namespace {

using materialkit::MaterialTest;
namespace mw = matwriters;
using materialkit::kMaterialKey;
using materialkit::kTextureA;
using materialkit::kTextureB;
using materialkit::kTextureLow;

// Builds material records in memory with the matwriters structs, changes one detail at a time, and
// compares the resulting MAT objects, device state or global lists with known values. Records
// reach the loader either as raw bytes through readBytes, or through an opened archive followed by
// a load request and LOA_fn_vFlush. Two tables drive the well-formed and the damaged records,
// while the remaining tests call the material functions directly. Much of the state is global: the
// driver, the default material, the copy list and the deferred release list. Leak checks therefore
// compare against the liveMaterials and liveObjects counts from the fixture.
IDirect3DDevice9* MatDevice() { return GDRV_g_pstDriver->m_pstDevice; }

// ---- What the loader makes of a record ------------------------------------------------------------

struct MatLoadCase {
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there.
    const char* name;
    // Receives a default-constructed record and sets only what the case is about, so everything
    // else keeps the writer's defaults.
    std::function<void(mw::Material&)> build;
    // Runs only after the load gave a non-null material, so a check may dereference its argument
    // at once.
    std::function<void(MAT_st_Material*)> check;
};

// Joining the fixture with WithParamInterface gives the test body both the record helpers and
// GetParam.
class MaterialLoadTable : public MaterialTest, public ::testing::WithParamInterface<MatLoadCase> {};

// Each case runs build, then readBytes, then check. The ASSERT between the last two stops a
// refused record from reaching the check as a null pointer.
TEST_P(MaterialLoadTable, LoadsAsTheRecordSays) {
    mw::Material m;
    GetParam().build(m);
    MAT_st_Material* material = readBytes(m);
    ASSERT_NE(material, nullptr);
    GetParam().check(material);
}

// Each pair is a render state id and its streamed value. The cull byte is set to 1 by default, but
// the cases below show that it decides the cull mode when flag 0x10 is given; with flags 0 the
// mode comes from a pair for state 22.
mw::Layer MatLayerWithStates(std::vector<std::pair<uint32_t, uint32_t>> states, uint8_t flags = 0, uint8_t cull = 1) {
    mw::Layer l;
    l.states = std::move(states);
    l.flags = flags;
    l.cullMode = cull;
    return l;
}

// The rows pin down what differs between the streamed and the loaded form. Flag byte 0x01 comes
// back with 0x80 added, flag word 0x107 loses 0x100 and leaves 0x7, and a state id the loader does
// not accept stays in the list under the marker 0x7FFFFFFF. The rows that give a flag word also
// set 0x40 in the flag byte.
const MatLoadCase kMatLoadCases[] = {
    {"EmptyRecordHasTheDefaults", [](mw::Material&) {},
     [](MAT_st_Material* m) {
         EXPECT_EQ(m->m_ucLayerCount, 0);
         EXPECT_EQ(m->m_ucInflatePasses, 8);
         EXPECT_FLOAT_EQ(m->m_fInflateScale, 0.05f);
         EXPECT_FLOAT_EQ(m->m_fThirdValue, 0.37647f);
         EXPECT_EQ(m->m_pstSubMaterial, nullptr);
         EXPECT_EQ(m->m_pstTreeSet, nullptr);
         EXPECT_EQ(m->m_uwRefCount, 0);
     }},
    {"FlagByte01LoadsAs81", [](mw::Material& r) { r.flags = 0x01; },
     [](MAT_st_Material* m) { EXPECT_EQ(m->m_ucFlags, 0x81); }},
    {"FlagWordBit100IsCleared", [](mw::Material& r) { r.flags = 0x40; r.flagWord = 0x107; },
     [](MAT_st_Material* m) { EXPECT_EQ(m->m_ulFlags, 0x7u); }},
    {"ThirdValueWithout8000ReadsNoFloat",
     [](mw::Material& r) {
         r.flags = 0x40;
         r.flagWord = 0x4000;  // inflate pair present, no presence word
         r.inflatePasses = 5;
         r.inflateScale = 2.0f;
         // One layer with one state is placed after the optional fields to catch a wrong read
         // size: if the loader took four bytes for the absent third value, everything after them
         // would shift and the count would no longer be 1.
         r.layers = {MatLayerWithStates({{7, 1}})};
     },
     [](MAT_st_Material* m) {
         // The same value as for an empty record, so the default survives when the flag word lacks
         // 0x8000, even though the inflate pair beside it was read.
         EXPECT_FLOAT_EQ(m->m_fThirdValue, 0.37647f);
         EXPECT_EQ(m->m_ucInflatePasses, 5);
         EXPECT_FLOAT_EQ(m->m_fInflateScale, 2.0f);
         ASSERT_EQ(m->m_ucLayerCount, 1);
         EXPECT_EQ(MAT_fn_pstGetLayer(m, 0)->m_ucRenderStateCount, 1) << "the layer follows where it should";
     }},
    {"ThirdValueWithPresenceWord",
     [](mw::Material& r) { r.flags = 0x40; r.flagWord = 0xC000; r.presence = 1; r.thirdValue = 0.75f; },
     [](MAT_st_Material* m) { EXPECT_FLOAT_EQ(m->m_fThirdValue, 0.75f); }},
    {"CullPairMovesFirstAlphaRefClamped",
     [](mw::Material& r) { r.layers = {MatLayerWithStates({{7, 1}, {22, 2}, {24, 300}})}; },
     [](MAT_st_Material* m) {
         MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
         ASSERT_EQ(l->m_ucRenderStateCount, 3);
         // Streamed as 7, 22, 24 and stored as 22, 7, 24: the cull pair and the pair that was
         // first have changed places.
         EXPECT_EQ(l->m_pstRenderStates[0].m_ulState, 22u);
         EXPECT_EQ(l->m_pstRenderStates[1].m_ulState, 7u);
         EXPECT_EQ(l->m_pstRenderStates[2].m_ulState, 24u);
         // The streamed 300 is limited to 127, the largest value this check allows for the alpha
         // reference.
         EXPECT_EQ(l->m_pstRenderStates[2].m_ulValue, 127u);
         // Compared with the stored pair and not with the streamed 2, because values are
         // translated to Direct3D's numbering on the way in.
         EXPECT_EQ(l->m_ulCullMode, l->m_pstRenderStates[0].m_ulValue) << "the cull mode comes from the pair";
         EXPECT_TRUE(l->m_ucFlags & MAT_C_LayerCullKnown);
     }},
    {"StreamedCullByteWinsOverALaterPair",
     [](mw::Material& r) { r.layers = {MatLayerWithStates({{7, 1}, {22, 2}}, 0x10, 1)}; },
     [](MAT_st_Material* m) {
         MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
         // The expected value is the translated cull byte 1, not the pair's 2. The second argument
         // is the state id less 8, so cull mode is looked up as 14.
         EXPECT_EQ(l->m_ulCullMode, GDRV_fn_ulRenderStateValueToD3D(1, 22 - 8));
         EXPECT_EQ(l->m_pstRenderStates[0].m_ulState, 22u) << "the pair still goes first";
     }},
    {"UnknownStateIdIsStoredAsNotAccepted", [](mw::Material& r) { r.layers = {MatLayerWithStates({{250, 9}})}; },
     [](MAT_st_Material* m) { EXPECT_EQ(MAT_fn_pstGetLayer(m, 0)->m_pstRenderStates[0].m_ulState, 0x7FFFFFFFu); }},
    {"Channel1AloneUsesRecord0",
     [](mw::Material& r) {
         mw::Layer l;
         // Only channel 1 is marked as animated, which separates the channel number from the
         // position in the animation array.
         l.flags = 0x04;
         mw::Anim a;
         a.reserved = 7;
         a.flags = 0x04;
         a.uScale = mw::Curve::of(3.0f);
         l.anims = {a};
         r.layers = {l};
     },
     [](MAT_st_Material* m) {
         MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
         // The low four bits of this byte hold the number of records, so it has to be masked
         // before it is compared.
         EXPECT_EQ(l->m_ucAnimCount & 15, 1);
         ASSERT_NE(MAT_fn_pstTexCoordAnim(l, 1), nullptr);
         // With no record for channel 0, channel 1's record sits at index 0. Code that used the
         // channel number as the index would read past the single record.
         EXPECT_EQ(MAT_fn_pstTexCoordAnim(l, 1), &l->m_pstAnims[0]);
         EXPECT_EQ(l->m_pstAnims[0].m_ucReserved, 7);
         EXPECT_FLOAT_EQ(l->m_pstAnims[0].m_astCurves[MAT_k_AnimUScale].fConstant, 3.0f);
         // Bit 20 stands for channel 0 and bit 21 for channel 1, so a layer with channel 1 alone
         // shows 0x200000 under this mask.
         EXPECT_EQ(l->m_ulFlags & 0x300000u, 0x200000u);
     }},
    {"AddressModesOutsideOneToFourReadAs7",
     [](mw::Material& r) {
         mw::Layer l;
         mw::Stage s;
         // One mode just outside the accepted range and one at its upper end, so both outcomes
         // show in a single address byte.
         s.uMode = 5;
         s.vMode = 4;
         s.anisotropy = 8;
         s.samplerCode = 3;
         l.stages = {s};
         r.layers = {l};
     },
     [](MAT_st_Material* m) {
         const MAT_st_TextureStage& s = MAT_fn_pstGetLayer(m, 0)->m_pstStages[0];
         // The address byte packs the u mode in bits 0 to 2 and the v mode in bits 3 to 5. Here u
         // was 5 and reads back as 7, while v keeps its 4.
         EXPECT_EQ(s.m_ucAddress & 7, 7);
         EXPECT_EQ((s.m_ucAddress >> 3) & 7, 4);
         // The level is stored less one: 8 becomes 7. The stage binding test below goes the other
         // way, with a stored 7 reaching the device as 8.
         EXPECT_EQ(s.m_ucAnisotropy, 7);
         EXPECT_EQ(s.m_ucSampler, GDRV_g_aulSamplerMap[3]);
     }},
    {"BlockSizeWithoutEntriesGivesAnEmptyBlock",
     [](mw::Material& r) {
         mw::Layer l;
         l.vertexSize = 40;
         r.layers = {l};
     },
     [](MAT_st_Material* m) {
         MAT_st_ParamBlock* b = MAT_fn_pstGetLayer(m, 0)->m_pstVertexParams;
         ASSERT_NE(b, nullptr);
         // The declared 40 bytes are not kept. A block without entries comes out at 4 bytes, its
         // head alone, and is still a real block and not a null pointer.
         EXPECT_EQ(b->m_uwSize, 4);
         EXPECT_EQ(b->m_ucCount, 0);
     }},
};

// Names each instance after its case, so a failure shows the case name in place of an index.
INSTANTIATE_TEST_SUITE_P(Records, MaterialLoadTable, ::testing::ValuesIn(kMatLoadCases),
                         [](const ::testing::TestParamInfo<MatLoadCase>& i) { return std::string(i.param.name); });

// Every parameter type of the full record lands where its key says.
TEST_F(MaterialTest, EveryParameterTypeOfTheFullRecordIsRead) {
    // Passing kNoKey for both texture keys means the record names no textures, so this test
    // supplies no texture entries.
    MAT_st_Material* m = readBytes(mw::fullMaterial(mw::kNoKey, mw::kNoKey));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->m_ucLayerCount, 2);
    MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
    ASSERT_NE(l->m_pstVertexParams, nullptr);
    EXPECT_EQ(l->m_pstVertexParams->m_ucCount, 7);
    // The expected size is worked out from the entries the writer was given. The texture keys
    // passed here differ from those above, which does not matter because only the vertex
    // parameters are used.
    EXPECT_EQ(l->m_pstVertexParams->m_uwSize, mw::storedBlockSize(mw::fullMaterial(0, 0).layers[0].vertex));
    const float* k0 = static_cast<const float*>(MAT_fn_pvGetParamData(l, 0));
    ASSERT_NE(k0, nullptr);
    EXPECT_FLOAT_EQ(k0[1], 0.25f);
    MAT_st_ParamEntry* sine = MAT_fn_pstFindVsParam(l, 1);
    ASSERT_NE(sine, nullptr);
    EXPECT_EQ(MAT_fn_pstParamCurves(sine)[0].ucKind, CRV_k_Waveform);
    const float* k8 = static_cast<const float*>(MAT_fn_pvGetParamData(l, 8));
    ASSERT_NE(k8, nullptr);
    // Index 15 is the last float of four elements with four floats each, so a loader that read
    // only the first element would fail here.
    EXPECT_FLOAT_EQ(k8[15], 2.0f) << "all four elements of an array";
    const uint32_t* ints = static_cast<const uint32_t*>(MAT_fn_pvGetParamData(l, 3));
    EXPECT_EQ(ints[3], 4u);
    MAT_st_ParamEntry* four = MAT_fn_pstFindVsParam(l, 5);
    ASSERT_NE(four, nullptr);
    // Index 3 is the last of this parameter's four curves, each of which has its own constant.
    EXPECT_FLOAT_EQ(MAT_fn_pstParamCurves(four)[3].fConstant, 4.0f);
    EXPECT_EQ(l->m_pstPixelParams->m_ucCount, 3);
    const float* k6 = static_cast<const float*>(MAT_fn_pvGetPixelParamData(l, 6));
    ASSERT_NE(k6, nullptr) << "entries after unread arrays are found";
    EXPECT_FLOAT_EQ(k6[3], 1.0f);
    EXPECT_EQ(l->m_pstAnims[1].m_astCurves[MAT_k_AnimVOffset].ucKind, CRV_k_PointSet);
    // Both 0x4000 and 0x8000 are present, so this record carries the inflate pair and the third
    // value, unlike the shorter rows of the table.
    EXPECT_EQ(m->m_ulFlags, 0xC007u);
    EXPECT_FLOAT_EQ(m->m_fThirdValue, 0.5f);
}

// ---- Damaged records ---------------------------------------------------------------------------------

struct MatDamageCase {
    const char* name;
    // Applied to a full record that is valid before the change, so the refusal can be put down to
    // this one edit.
    std::function<void(mw::Material&)> damage;
};

class MaterialDamageTable : public MaterialTest, public ::testing::WithParamInterface<MatDamageCase> {};

TEST_P(MaterialDamageTable, IsRefusedWithoutLeakOrRequest) {
    mw::Material m = mw::fullMaterial(kTextureA, kTextureLow);
    GetParam().damage(m);
    openWith(m);
    // Starts as a non-null dummy so that the null check below proves the loader wrote the result
    // and did not merely leave it alone.
    void* result = reinterpret_cast<void*>(1);
    LOA_fn_bRequestLoad(kMaterialKey, LOA_k_AddReference, 0, &result);
    // The request may still be queued, so the checks have to wait until the flush has carried it
    // out.
    LOA_fn_vFlush();
    EXPECT_EQ(result, nullptr);
    // A refused record may already have had some layers built, so the count must be back at the
    // fixture's starting value.
    EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials);
    EXPECT_EQ(MAT_g_pstDeferredRelease->m_ulSlotCount, 0u) << "no slot was listed";
    // Nothing may stay queued for a refused material, since a texture request finishing later
    // would write into a slot that has been freed.
    EXPECT_FALSE(LOA_fn_bBusy());
}

// Cuts the record's data to n bytes less.
std::function<void(mw::Material&)> MatCut(size_t n) {
    return [n](mw::Material& m) {
        // A trailing layer whose animation is cut short by n bytes: written
        // by a size override on a layer that claims more stages than it has.
        mw::Layer l;
        l.stages.resize(1);
        // Only one stage is written, but 1 + n are claimed: MatCut(1) claims two, and the reader
        // runs out of data on the second. The count is a byte, so n has to stay at or below 254;
        // 255 would wrap to a claim of zero stages.
        l.stageCount = static_cast<uint8_t>(1 + n);
        m.layers.push_back(l);
    };
}

// Most rows use the writer's override fields, which change a count or size in the bytes without
// changing the data behind it. The limits are approached closely: sampler code 16 is one past the
// last legal code, three layers are claimed where two exist, one block is a single byte too small
// for its entries, and one is declared as 3 bytes when its head takes 4.
const MatDamageCase kMatDamageCases[] = {
    {"SamplerCodeAbove15", [](mw::Material& m) { m.layers[0].stages[1].samplerCode = 16; }},
    {"MoreLayersThanTheData", [](mw::Material& m) { m.layerCount = 3; }},
    {"RenderStatesPastTheData", [](mw::Material& m) { m.layers[1].stateCount = 40; }},
    {"StagesPastTheData", MatCut(1)},
    {"ParameterEntriesPastTheData", [](mw::Material& m) { m.layers[1].pixelCount = 2; m.layers[1].pixelSize = 400; }},
    {"EntriesLargerThanTheirBlock",
     [](mw::Material& m) { m.layers[0].vertexSize = static_cast<uint16_t>(mw::storedBlockSize(m.layers[0].vertex) - 1); }},
    {"EntriesWithoutABlockSize", [](mw::Material& m) { m.layers[0].pixelSize = 0; }},
    {"BlockSizeBelowItsHead", [](mw::Material& m) { m.layers[1].vertexSize = 3; }},
};

INSTANTIATE_TEST_SUITE_P(Records, MaterialDamageTable, ::testing::ValuesIn(kMatDamageCases),
                         [](const ::testing::TestParamInfo<MatDamageCase>& i) { return std::string(i.param.name); });

// The key list cut short: a record whose stages name more keys than it lists.
TEST_F(MaterialTest, KeysPastTheKeyListRefuseTheRecord) {
    mw::Material m = mw::fullMaterial(kTextureA, kTextureLow);
    bigbuild::Entry e = materialEntry(kMaterialKey, m);
    // Drops the last three keys from the entry's list and leaves the record's own bytes untouched,
    // so only the two parts disagree.
    e.keys.resize(e.keys.size() - 3);
    // Both textures are in the archive, so the refusal cannot come from a texture that was not
    // found.
    open({e, textureEntry(kTextureA, texturePayload()), textureEntry(kTextureLow, texturePayload())});
    void* result = reinterpret_cast<void*>(1);
    LOA_fn_bRequestLoad(kMaterialKey, LOA_k_AddReference, 0, &result);
    LOA_fn_vFlush();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials);
}

// ---- Keys and textures --------------------------------------------------------------------------------

TEST_F(MaterialTest, KeysAreRequestedInTheRecordsOrder) {
    mw::Material sub;
    mw::Material m;
    // The sub-material's key is set along with two texture keys, so a mistake in the order would
    // put a record into the wrong field.
    m.subMaterialKey = kMaterialKey + 1;
    mw::Layer l;
    mw::Stage s0, s1;
    s0.baseKey = kTextureA;
    s0.samplerCode = 0;
    s1.baseKey = kTextureB;
    s1.samplerCode = 1;
    l.stages = {s0, s1};
    m.layers = {l};
    openWith(m, {materialEntry(kMaterialKey + 1, sub)});
    MAT_st_Material* material = loadMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->m_pstSubMaterial, nullptr);
    EXPECT_EQ(material->m_pstSubMaterial->m_ucLayerCount, 0);
    // The parent's field holds the only reference, so releasing the parent is enough to let the
    // sub-material go.
    EXPECT_EQ(material->m_pstSubMaterial->m_uwRefCount, 1);
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(material, 0);
    MAT_cl_Texture* a = MAT_fn_pGetSlotTexture(&layer->m_pstStages[0].m_stSlot);
    MAT_cl_Texture* b = MAT_fn_pGetSlotTexture(&layer->m_pstStages[1].m_stSlot);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The two textures differ in creation flag 0x10, which tells them apart without comparing
    // pixels.
    EXPECT_EQ(a->m_ulCreationFlags & 0x10, 0u);
    EXPECT_EQ(b->m_ulCreationFlags & 0x10, 0x10u) << "the second stage got the second texture key";
    EXPECT_GT(material->m_ulLocation, 0u);
}

TEST_F(MaterialTest, LoadCopyAndReleaseSequencesLeaveNothingAlive) {
    openWith(mw::fullMaterial(kTextureA, kTextureLow));
    // The second round loads the same key again, which shows that the first left nothing behind
    // that would disturb a new load.
    for (int round = 0; round < 2; ++round) {
        auto* m = static_cast<MAT_st_Material*>(load(kMaterialKey, LOA_k_AddReference));
        ASSERT_NE(m, nullptr);
        MAT_st_Material* copy = MAT_fn_pCopyMaterial(m);
        MAT_st_Material* copyOfCopy = MAT_fn_pCopyMaterial(copy);
        // Hands the copy's reference to the list. That is why the test releases copyOfCopy itself
        // but leaves this one to MAT_fn_vReleaseCopiedMaterials.
        MAT_fn_vAddCopiedMaterial(copy);
        MAT_fn_vReleaseMaterial(m);
        // The source is gone while both copies live on, so a copy must not depend on the material
        // it was made from.
        EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials + 2);
        MAT_fn_vReleaseMaterial(copyOfCopy);
        MAT_fn_vReleaseCopiedMaterials();
        EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials);
        // Counts Direct3D objects as well as materials, so a texture reference left over from one
        // of the copies would show up here.
        EXPECT_EQ(d3d9_testing::LiveObjectCount(), liveObjects) << "round " << round;
    }
}

// ---- Layers on the device ----------------------------------------------------------------------------

TEST_F(MaterialTest, CullModesSwapInAMirroredView) {
    // In Direct3D 9, 1 is no culling, 2 culls clockwise and 3 culls counter-clockwise faces. A
    // mirrored view reverses the winding, so 2 and 3 trade places while 1 stays as it is.
    struct {
        uint32_t layer;
        uint8_t mirrored;
        DWORD sent;
    } cases[] = {{2, 1, 3}, {3, 1, 2}, {1, 1, 1}, {2, 0, 2}, {1, 0, 1}};
    for (const auto& c : cases) {
        MAT_st_Material* m = keep(MAT_fn_pCreateMaterial(1));
        // State 22 is D3DRS_CULLMODE. The value set here is sent on unchanged when the view is not
        // mirrored.
        MAT_fn_vSetRenderState(MAT_fn_pstGetLayer(m, 0), 22, c.layer);
        GDRV_g_pstDriver->m_ucMirroredView = c.mirrored;
        uint32_t key = 0;
        EXPECT_TRUE(MAT_fn_bApplyRenderStates(MAT_fn_pstGetLayer(m, 0), &key, nullptr));
        DWORD sent = 0;
        MatDevice()->GetRenderState(D3DRS_CULLMODE, &sent);
        EXPECT_EQ(sent, c.sent) << "layer " << c.layer << " mirrored " << int(c.mirrored);
    }
    // The driver is global, so the flag is put back. The loop uses only EXPECT checks, which do
    // not leave the test, so a mismatch still reaches this line.
    GDRV_g_pstDriver->m_ucMirroredView = 0;
}

TEST_F(MaterialTest, SetRenderStatePutsTheCullPairFirst) {
    MAT_st_Material* m = keep(MAT_fn_pCreateMaterial(1));
    MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
    MAT_fn_vSetRenderState(l, 23, 4);   // ZFUNC
    MAT_fn_vSetRenderState(l, 24, 10);  // ALPHAREF
    // Added third, the cull pair takes index 0 and the pair that was there moves to the end: 23,
    // 24 becomes 22, 24, 23.
    MAT_fn_vSetRenderState(l, 22, 3);
    // State 24 is already listed, so its value is overwritten in place and the count stays at 3.
    MAT_fn_vSetRenderState(l, 24, 11);
    ASSERT_EQ(l->m_ucRenderStateCount, 3);
    const uint32_t states[3] = {22, 24, 23};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l->m_pstRenderStates[i].m_ulState, states[i]) << i;
    EXPECT_EQ(l->m_pstRenderStates[1].m_ulValue, 11u);
}

TEST_F(MaterialTest, StagesBindTexturesFiltersAndNormalMapKeyBits) {
    openWith(mw::Material{});
    MAT_st_Material* m = keep(MAT_fn_pCreateMaterial(1));
    MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
    auto* plain = static_cast<MAT_cl_Texture*>(load(kTextureA, LOA_k_AddReference));
    auto* normal = static_cast<MAT_cl_Texture*>(load(kTextureB, LOA_k_AddReference));
    // After the sampler code come the filter, the u mode and the v mode. Filter 4 and v mode 2 are
    // what the device checks below look for on this sampler.
    MAT_fn_vSetStageTexture(l, 0, 4, 1, 2, plain);
    MAT_fn_vSetStageTexture(l, 2, 0, 3, 3, normal);
    // The stages hold references of their own, so the test can give up its own before the layer is
    // applied.
    MAT_fn_vReleaseTexture(plain);
    MAT_fn_vReleaseTexture(normal);
    ASSERT_EQ(l->m_ucStageCount, 2);
    // Bits 16 and 17 follow the highest sampler code, not the number of stages: code 2 gives 3
    // here although only two stages exist.
    EXPECT_EQ((l->m_ulFlags >> 16) & 3, 3u);
    l->m_pstStages[0].m_ucAnisotropy = 7;
    uint32_t key = 0;
    GFX_st_DrawState draw{};
    MAT_fn_bApplyRenderStates(l, &key, &draw);
    const uint32_t s0 = GDRV_g_aulSamplerMap[0], s2 = GDRV_g_aulSamplerMap[2];
    // The bit position is 24 plus the device sampler, which is looked up through the sampler map
    // and need not equal the sampler code.
    EXPECT_EQ(key, 1u << (24 + s2)) << "only the compressed normal map sets its bit";
    DWORD v = 0;
    MatDevice()->GetSamplerState(s0, D3DSAMP_MAXANISOTROPY, &v);
    EXPECT_EQ(v, 8u);
    MatDevice()->GetSamplerState(s0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_ANISOTROPIC));
    MatDevice()->GetSamplerState(s0, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(v, 2u);
    MatDevice()->GetSamplerState(s2, D3DSAMP_MIPFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_NONE));
    IDirect3DBaseTexture9* bound = nullptr;
    MatDevice()->GetTexture(s0, &bound);
    EXPECT_EQ(bound, l->m_pstStages[0].m_stSlot.m_pstOverride->m_pstTexture);
    // GetTexture adds a reference to what it returns, and without this Release the texture would
    // outlive the test.
    if (bound) bound->Release();
    // Draw flag 0x800 leaves the stages alone.
    key = 0;
    // With this flag the same call must add no bits to the key, which is why the key is cleared
    // again first.
    draw.m_ulDrawFlags = 0x800;
    MAT_fn_bApplyRenderStates(l, &key, &draw);
    EXPECT_EQ(key, 0u);
}

TEST_F(MaterialTest, TextureMatricesMapCoordinates) {
    // Rotation and scale work around the centre (0.5, 0.5). At scale 2, 0.75 lies 0.25 from the
    // centre and lands at 1.0. The last row fixes the order: (1, 0.5) is offset (0.5, 0), scaled
    // to (1, 0), turned to (0, 1), giving (0.5, 1.5), and moved to (0.6, 1.5). Rotating before
    // scaling would give v = 1.0.
    struct {
        const char* name;
        uint8_t flags;
        float rotation, su, sv, du, dv;
        float u, v, wantU, wantV;
    } cases[] = {
        {"rotation 90", MAT_C_AnimRotate, 90, 1, 1, 0, 0, 1.0f, 0.5f, 0.5f, 1.0f},
        {"scale 2", MAT_C_AnimScale, 0, 2, 2, 0, 0, 0.75f, 0.75f, 1.0f, 1.0f},
        {"translate", MAT_C_AnimTranslate, 0, 1, 1, 0.25f, -0.5f, 0.5f, 0.5f, 0.75f, 0.0f},
        {"no flag", 0, 45, 3, 3, 1, 1, 0.3f, 0.7f, 0.3f, 0.7f},
        {"scale then rotate then move", 7, 90, 2, 1, 0.1f, 0.0f, 1.0f, 0.5f, 0.6f, 1.5f},
    };
    for (const auto& c : cases) {
        MAT_st_TexCoordAnim a;
        MAT_fn_vInitTexCoordAnim(&a);
        // The flags decide which curves count. The "no flag" row sets rotation, scale and offset,
        // yet its point must come back unchanged.
        a.m_ucFlags = c.flags;
        a.m_astCurves[MAT_k_AnimRotation].fConstant = c.rotation;
        a.m_astCurves[MAT_k_AnimUScale].fConstant = c.su;
        a.m_astCurves[MAT_k_AnimVScale].fConstant = c.sv;
        a.m_astCurves[MAT_k_AnimUOffset].fConstant = c.du;
        a.m_astCurves[MAT_k_AnimVOffset].fConstant = c.dv;
        float rows[8];
        MAT_fn_vComputeTexCoordMatrix(&a, 0.0f, rows);
        // Each row has four floats, with the translation in the last. The third column is left out
        // because the coordinates have only u and v.
        EXPECT_NEAR(rows[0] * c.u + rows[1] * c.v + rows[3], c.wantU, 1e-5f) << c.name;
        EXPECT_NEAR(rows[4] * c.u + rows[5] * c.v + rows[7], c.wantV, 1e-5f) << c.name;
        MAT_fn_vFreeTexCoordAnim(&a);
    }
}

TEST_F(MaterialTest, AnimationsReachTheirChannelsRegisters) {
    MAT_st_Material* m = keep(MAT_fn_pCreateMaterial(1));
    MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
    // Channel 1 is set before channel 0 on purpose: adding channel 0 afterwards has to insert its
    // record in front and move this one.
    MAT_fn_vSetTexCoordScale(1, l, 2.0f, 2.0f);
    MAT_fn_vSetTexCoordOffset(0, l, 0.25f, 0.0f);
    ASSERT_EQ(l->m_ucAnimCount & 15, 2);
    EXPECT_EQ(MAT_fn_pstTexCoordAnim(l, 1)->m_ucFlags, MAT_C_AnimScale) << "channel 1's record moved to index 1";
    MAT_fn_vApplyTexCoordAnimations(l, 0.0f);
    float c0[8] = {}, c1[8] = {};
    // Parameter 4 belongs to channel 0 and parameter 5 to channel 1. Each matrix takes two
    // registers, which makes eight floats.
    MatDevice()->GetVertexShaderConstantF(MAT_fn_ucParamRegister(4, MAT_C_StageVertex), c0, 2);
    MatDevice()->GetVertexShaderConstantF(MAT_fn_ucParamRegister(5, MAT_C_StageVertex), c1, 2);
    EXPECT_FLOAT_EQ(c0[3], 0.25f);
    EXPECT_FLOAT_EQ(c1[0], 2.0f);
    // Scaling by 2 around 0.5 needs a shift of 0.5 - 2 * 0.5 = -0.5, even though no offset was set
    // on this channel.
    EXPECT_FLOAT_EQ(c1[3], -0.5f);
    // An offset of zero leaves channel 0 with no effect, so its record is removed, and lookups for
    // channel 1 must still find the right one.
    MAT_fn_vSetTexCoordOffset(0, l, 0.0f, 0.0f);
    EXPECT_EQ(l->m_ucAnimCount & 15, 1);
    EXPECT_EQ(MAT_fn_pstTexCoordAnim(l, 1)->m_ucFlags, MAT_C_AnimScale) << "channel 1 keeps its record";
    EXPECT_EQ(l->m_ulFlags & 0x300000u, 0x200000u);
    MAT_fn_vSetTexCoordRotation(2, l, 30.0f);
    EXPECT_EQ(l->m_ucAnimCount & 15, 1) << "channels above 1 are refused";
}

TEST_F(MaterialTest, LayerCopyCopiesEverything) {
    MAT_st_Material* m = readBytes(mw::fullMaterial(mw::kNoKey, mw::kNoKey));
    ASSERT_NE(m, nullptr);
    MAT_st_Material* copy = keep(MAT_fn_pCopyMaterial(m));
    // The copy flag is the one permitted difference in the flag word; MAT_fn_vAddCopiedMaterial
    // takes only materials that are copies.
    EXPECT_EQ(copy->m_ulFlags, m->m_ulFlags | MAT_C_MaterialCopy);
    EXPECT_EQ(copy->m_ucFlags, m->m_ucFlags);
    MAT_st_Layer* from = MAT_fn_pstGetLayer(m, 0);
    MAT_st_Layer* to = MAT_fn_pstGetLayer(copy, 0);
    const float* a = static_cast<const float*>(MAT_fn_pvGetParamData(from, 8));
    const float* b = static_cast<const float*>(MAT_fn_pvGetParamData(to, 8));
    ASSERT_NE(b, nullptr);
    // Different addresses with equal contents: the copy owns its parameter block, so changing one
    // material leaves the other alone.
    EXPECT_NE(a, b);
    // 64 bytes are four elements of four floats.
    EXPECT_EQ(std::memcmp(a, b, 64), 0) << "an array entry of four elements is copied whole";
    EXPECT_EQ(to->m_pstVertexParams->m_uwSize, from->m_pstVertexParams->m_uwSize);
    EXPECT_EQ(to->m_ucRenderStateCount, from->m_ucRenderStateCount);
    EXPECT_EQ(to->m_ucStageCount, from->m_ucStageCount);
    EXPECT_EQ(to->m_pstStages[0].m_ucAddress, from->m_pstStages[0].m_ucAddress);
    EXPECT_EQ(MAT_fn_pstParamCurves(MAT_fn_pstFindVsParam(to, 1))[0].ucKind, CRV_k_Waveform);
    // The curve's data has to be duplicated as well. If both layers pointed to the same block,
    // freeing one would leave the other with a dangling pointer.
    EXPECT_NE(MAT_fn_pstParamCurves(MAT_fn_pstFindVsParam(to, 1))[0].pvData,
              MAT_fn_pstParamCurves(MAT_fn_pstFindVsParam(from, 1))[0].pvData);
    EXPECT_EQ(to->m_pstAnims[1].m_ucReserved, 9);
    // Copying a layer onto itself must return early, since clearing the target first would destroy
    // the source.
    MAT_fn_vCopyLayer(to, to);  // nothing
    EXPECT_EQ(to->m_ucStageCount, from->m_ucStageCount);
}

TEST_F(MaterialTest, DrawStateCopiesFieldByField) {
    // Supplies a distinct address for both pointer fields; the checks only compare the pointers.
    LIG_st_Light* lights[1] = {};
    // The initialiser goes by position, so reordering the fields of GFX_st_DrawState changes what
    // each number here means.
    GFX_st_DrawState from{1, 2, 3, 4, reinterpret_cast<GDRV_st_Environment*>(&lights), lights, 5, 6, 0xA5};
    GFX_st_DrawState to{};
    GFX_fn_vCopyDrawState(&to, &from);
    // Covers the first four 32-bit words in one comparison, which relies on them lying next to
    // each other from m_ulKeyWord onwards.
    EXPECT_EQ(std::memcmp(&to.m_ulKeyWord, &from.m_ulKeyWord, 16), 0);
    EXPECT_EQ(to.m_pstEnvironment, from.m_pstEnvironment);
    EXPECT_EQ(to.m_ppstLights, from.m_ppstLights);
    EXPECT_EQ(to.m_ucLightCount, 5);
    EXPECT_EQ(to.m_ucUnlit, 6);
    EXPECT_EQ(to.m_ucFlags, 0xA5);
}

// ---- The default material and the copies --------------------------------------------------------

TEST_F(MaterialTest, DefaultMaterialHasItsTexelAndConstants) {
    MAT_fn_vCreateDefaultMaterial();
    MAT_st_Material* first = MAT_g_pstDefaultMaterial;
    MAT_fn_vCreateDefaultMaterial();
    ASSERT_EQ(MAT_g_pstDefaultMaterial, first) << "a second call does nothing";
    // Still 1 after two calls, so the second did not add a reference and a single release is
    // enough to free the material.
    EXPECT_EQ(first->m_uwRefCount, 1);
    MAT_st_Layer* l = MAT_fn_pstGetLayer(first, 0);
    ASSERT_EQ(l->m_ucRenderStateCount, 1);
    EXPECT_EQ(l->m_pstRenderStates[0].m_ulState, 22u);
    EXPECT_EQ(l->m_pstRenderStates[0].m_ulValue, 2u);
    const float* k2 = static_cast<const float*>(MAT_fn_pvGetParamData(l, 2));
    ASSERT_NE(k2, nullptr);
    EXPECT_FLOAT_EQ(k2[1], 1.0f);
    EXPECT_FLOAT_EQ(static_cast<const float*>(MAT_fn_pvGetPixelParamData(l, 0))[0], 0.15f);
    ASSERT_EQ(l->m_ucStageCount, 1);
    MAT_cl_Texture* t = MAT_fn_pGetSlotTexture(&l->m_pstStages[0].m_stSlot);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_uwWidth, 1);
    EXPECT_EQ(texturekit::texel32(t, 0, 0, 0), 0xFF00FFFFu);
    // Mode 3 for both u and v, which is clamping in Direct3D 9, packed as 3 + 24 = 27.
    EXPECT_EQ(l->m_pstStages[0].m_ucAddress, 3 | 3 << 3);
    // An index below MAT_C_SlotListSize means the slot was found in the list, so releasing the
    // material also has to take it off again, as the last check confirms.
    EXPECT_LT(MAT_fn_ulFindSlotInList(&l->m_pstStages[0].m_stSlot), MAT_C_SlotListSize);
    MAT_fn_vReleaseDefaultMaterial();
    EXPECT_EQ(MAT_g_pstDefaultMaterial, nullptr);
    EXPECT_EQ(MAT_g_pstDeferredRelease->m_ulSlotCount, 0u);
}

TEST_F(MaterialTest, CopyListTakesEachCopyOnceAndReleasesThem) {
    MAT_st_Material* original = keep(MAT_fn_pCreateMaterial(1));
    MAT_st_Material* copy = MAT_fn_pCopyMaterial(original);
    MAT_fn_vAddCopiedMaterial(original);  // not a copy
    MAT_fn_vAddCopiedMaterial(copy);
    MAT_fn_vAddCopiedMaterial(copy);
    EXPECT_EQ(MAT_g_stCopiedMaterials.m_ulCount, 1u);
    // Adding the same copy twice must not count a second reference, or one release of the list
    // would leave it alive.
    EXPECT_EQ(copy->m_uwRefCount, 1);
    MAT_fn_vReleaseCopiedMaterials();
    EXPECT_EQ(MAT_g_stCopiedMaterials.m_ulCount, 0u);
    // The one material left is the original, which the list turned down and the fixture still
    // holds.
    EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials + 1);
}

TEST_F(MaterialTest, CopyListCapacityRules) {
    struct {
        uint32_t start;
        // Set and Reserve share a signature, so one table can drive both.
        void (*op)(uint32_t);
        uint32_t n, capacity;
    } cases[] = {
        {0, MAT_fn_vSetCopyListCapacity, 5, 8},  {8, MAT_fn_vSetCopyListCapacity, 0, 0},
        {0, MAT_fn_vReserveCopyList, 16, 16},    {16, MAT_fn_vReserveCopyList, 17, 32},
        {16, MAT_fn_vReserveCopyList, 70, 128}, {16, MAT_fn_vReserveCopyList, 3, 16},
    };
    for (const auto& c : cases) {
        // Starts each row without storage, since the list is global and would otherwise carry over
        // the previous row's capacity.
        MAT_fn_vFreeCopyList();
        if (c.start) MAT_fn_vSetCopyListCapacity(c.start);
        c.op(c.n);
        EXPECT_EQ(MAT_g_stCopiedMaterials.m_ulCapacity, c.capacity) << c.start << " then " << c.n;
    }
    MAT_fn_vFreeCopyList();
}

}  // namespace

namespace {

// Resizing a stage array moves its kept slots with their shared entries: a
// streamed texture still reaches them, and no entry is freed by the move.
TEST_F(MaterialTest, StageArrayResizeKeepsTheSlotsInTheirEntries) {
    MAT_g_pstDeferredRelease->m_ucStreamingOn = 1;
    mw::Material m;
    mw::Layer l;
    mw::Stage s;
    s.baseKey = kTextureA;
    s.lowKey = kTextureLow;
    l.stages = {s};
    m.layers = {l};
    // The same record under a second key gives two materials with the same texture, so their slots
    // share one table entry and its slot count is 2.
    openWith(m, {materialEntry(kMaterialKey + 1, m)});
    MAT_st_Material* a = loadMaterial(kMaterialKey);
    MAT_st_Material* b = loadMaterial(kMaterialKey + 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(a, 0);
    const uint16_t index = layer->m_pstStages[0].m_stSlot.m_uwEntryIndex;
    ASSERT_NE(index, MAT_C_NoTextureEntry);
    MAT_st_TextureTableEntry* entry = &MAT_g_pstTextureSlots->m_astEntries[index];
    ASSERT_EQ(entry->m_uwSlotCount, 2);
    // Grows, shrinks and grows again. Stage 0 is kept at every size, so its slot may change
    // address but must keep its entry.
    for (uint8_t count : {uint8_t(3), uint8_t(1), uint8_t(2)}) {
        MAT_fn_vSetTextureStageCount(layer, count);
        ASSERT_EQ(layer->m_ucStageCount, count);
        EXPECT_EQ(layer->m_pstStages[0].m_stSlot.m_uwEntryIndex, index) << count;
        // The link is looked up by the slot's present address, so a link still pointing into the
        // old array would not be found.
        EXPECT_NE(MAT_fn_pstFindTextureLink(entry, &layer->m_pstStages[0].m_stSlot), nullptr) << count;
        EXPECT_EQ(entry->m_uwSlotCount, 2) << count;
        EXPECT_EQ(entry->m_ulKey, kTextureA) << "the entry was not freed";
        EXPECT_LT(MAT_fn_ulFindSlotInList(&layer->m_pstStages[0].m_stSlot), MAT_C_SlotListSize);
    }
    EXPECT_NE(MAT_fn_pGetSlotTexture(&layer->m_pstStages[0].m_stSlot), nullptr);
    MAT_g_pstDeferredRelease->m_ucStreamingOn = 0;
}

}  // namespace

namespace {

// The sample's materials load with their textures, tree set and sub-material.
TEST_F(MaterialTest, TheSampleMaterialsLoad) {
    // Has to come before the loads, because the first sample material names a shader tree set and
    // its field would otherwise have no loader to fill it.
    LOA_fn_lRegisterLoader(SHD_k_ShaderTreeSetType, SHD_fn_lLoadShaderTreeSet);
    open(sample::entries());
    MAT_st_Material* opaque = loadMaterial(sample::kMaterialKeys[0]);
    MAT_st_Material* cutout = loadMaterial(sample::kMaterialKeys[1]);
    MAT_st_Material* classic = loadMaterial(sample::kMaterialKeys[2]);
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(cutout, nullptr);
    ASSERT_NE(classic, nullptr);
    EXPECT_NE(opaque->m_pstTreeSet, nullptr);
    EXPECT_EQ(classic->m_pstTreeSet, nullptr);
    EXPECT_EQ(classic->m_pstSubMaterial, opaque);
    // The third material refers to the first by key, and the loader shares the record already
    // loaded instead of building another.
    EXPECT_EQ(opaque->m_uwRefCount, 2) << "the test's reference and the sub-material field's";
    EXPECT_TRUE(cutout->m_ucFlags & MAT_C_MaterialAlphaTested);
    for (MAT_st_Material* m : {opaque, cutout, classic}) {
        MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
        for (uint32_t s = 0; s < l->m_ucStageCount; ++s)
            EXPECT_NE(MAT_fn_pGetSlotTexture(&l->m_pstStages[s].m_stSlot), nullptr) << "stage " << s;
    }
    EXPECT_NE(MAT_fn_pstTexCoordAnim(MAT_fn_pstGetLayer(cutout, 0), 0), nullptr);
    EXPECT_NE(MAT_fn_pvGetPixelParamData(MAT_fn_pstGetLayer(classic, 0), 6), nullptr);
}

}  // namespace

namespace {

// A key naming a record of another type leaves the field empty rather than
// holding the wrong record.
TEST_F(MaterialTest, KeysOfAnotherTypeAreNotTaken) {
    mw::Material m;
    // A texture key in the sub-material field, and below it a material key in the tree set field:
    // both records exist, but neither has the type its field needs.
    m.subMaterialKey = kTextureA;
    m.flags = 0x02;
    m.treeSetKey = kMaterialKey + 1;
    // With the loader registered, an empty tree set field can only come from the mismatch of
    // types, not from a type nobody can load.
    LOA_fn_lRegisterLoader(SHD_k_ShaderTreeSetType, SHD_fn_lLoadShaderTreeSet);
    openWith(m, {materialEntry(kMaterialKey + 1, mw::Material{})});
    MAT_st_Material* material = loadMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->m_pstSubMaterial, nullptr);
    EXPECT_EQ(material->m_pstTreeSet, nullptr);
    // The one extra material is the one under test, so the mismatched key did not bring in a
    // second.
    EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials + 1) << "the other material was not loaded as a tree set";
}

}  // namespace

namespace {

// A stage added for a sampler code writes the texture-layer count bits of
// the layer's flag word (and bit 22 for code 6); an existing stage does not.
TEST_F(MaterialTest, AddedStagesWriteTheTextureLayerBits) {
    // Codes 0, 1 and 2 put 1, 2 and 3 into bits 16 and 17. For code 1 on 0x000CC000, bits 18 and
    // 19 are cleared and 0xC000 stays, giving 0x0002C000; code 2 clears 0xC000 too. Code 5 changes
    // nothing.
    struct {
        uint32_t before;
        uint8_t code;
        uint32_t after;
    } cases[] = {
        {0x00000000, 0, 0x00010000},
        {0x000CC000, 1, 0x0002C000},
        {0x000DC000, 2, 0x00030000},  // count 1 before: bits 18 and 19 go too
        {0x000EC000, 2, 0x000F0000},  // count 2 before: they stay
        {0x00000000, 6, 0x00400000},
        {0x00001234, 5, 0x00001234},
    };
    for (const auto& c : cases) {
        MAT_st_Material* m = keep(MAT_fn_pCreateMaterial(1));
        MAT_st_Layer* l = MAT_fn_pstGetLayer(m, 0);
        // Written directly so that each row starts from exact bits, which no series of earlier
        // calls has to produce.
        l->m_ulFlags = c.before;
        // A null texture still adds the stage, so the flag bits depend on the sampler code and not
        // on a texture being bound.
        MAT_fn_vSetStageTexture(l, c.code, 1, 1, 1, nullptr);
        EXPECT_EQ(l->m_ulFlags, c.after) << std::hex << c.before << " code " << int(c.code);
        MAT_fn_vSetStageTexture(l, c.code, 2, 1, 1, nullptr);
        EXPECT_EQ(l->m_ulFlags, c.after) << "the second call finds the stage";
        EXPECT_EQ(l->m_ucStageCount, 1);
        // The second call did reach the stage: its filter went from 1 to 2 while the flag word and
        // the stage count stayed the same.
        EXPECT_EQ(l->m_pstStages[0].m_ucFilter, 2);
    }
}

}  // namespace

namespace {

// A texture still loading when its stage array is resized lands in the new
// array: the loader's request follows the slot instead of writing into the
// freed block.
TEST_F(MaterialTest, AStageArrayResizedWhileItsTextureLoadsGetsTheTexture) {
    mw::Material m;
    mw::Layer l;
    mw::Stage s;
    s.baseKey = kTextureA;
    l.stages = {s};
    m.layers = {l};
    openWith(m);
    // Read straight from the bytes: the base texture is requested, not yet loaded.
    MAT_st_Material* material = readBytes(m);
    ASSERT_NE(material, nullptr);
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(material, 0);
    // Guards the point of the test: had the texture arrived already, the resize below would move a
    // finished slot and prove nothing about pending requests.
    ASSERT_EQ(layer->m_pstStages[0].m_stSlot.m_pstBoundTexture, nullptr) << "the load is still pending";
    // The resize has to fall between the request and the flush, as only then does the request hold
    // the address of a slot that moves.
    MAT_fn_vSetTextureStageCount(layer, 3);
    LOA_fn_vFlush();
    EXPECT_NE(layer->m_pstStages[0].m_stSlot.m_pstBoundTexture, nullptr);
    EXPECT_NE(MAT_fn_pGetSlotTexture(&layer->m_pstStages[0].m_stSlot), nullptr);
}

}  // namespace
