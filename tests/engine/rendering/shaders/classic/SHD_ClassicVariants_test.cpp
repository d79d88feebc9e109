// Classic variants on a device: real compiles of VS/main_vs.vsh and
// PS/main_ps.vsh (the files the build puts beside the program) through the
// shader cache, a second manager serving them from its microcode file, the
// limit of a set, the upload of parameter entries and lights, and records of
// type 1233.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_ClassicVariants.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/CRV.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/shaders/ShaderCacheKit.h"
#include "tools/material_writers/MaterialWriter.h"
#include "tests/kit/Kit.h"

namespace {

namespace sow = shaderobjectwriters;

// Words left out are 0. The key is returned raw, so a test that compares it with a stored key has
// to normalise a copy first.
SHD_st_ClassicKey ClassicKey(uint32_t k0, uint32_t k1 = 0, uint32_t k2 = 0, uint32_t k3 = 0) {
    return {{k0, k1, k2, k3}};
}
// Shifts each count to its field in k0 without masking, so a count too large for its field would
// spill into neighbouring bits. ClassicLights(1, 0, 1) sets one bit at the spot shift and one at
// the directional shift.
uint32_t ClassicLights(uint32_t spot, uint32_t point, uint32_t directional) {
    return spot << SHD_C_K0SpotShift | point << SHD_C_K0PointShift | directional << SHD_C_K0DirectionalShift;
}

// Gives a test the real shader sources, a device, an open cache and one set per stage. The static
// helpers go through the global sets, so they serve whichever sets makeSets made last.
class ClassicVariants : public shdcachekit::CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        // The working folder gets the two files the build installed.
        for (const char* file : {"VS/main_vs.vsh", "PS/main_ps.vsh"}) {
            const std::filesystem::path from = std::filesystem::path(kit::BuildPath(KOLM_CLASSIC_BIN_DIR)) / file;
            // A missing file ends SetUp here, and GoogleTest then skips the test body.
            ASSERT_TRUE(std::filesystem::exists(from)) << from;
            // copy_file does not create folders, so VS and PS have to exist first.
            std::filesystem::create_directories((folder / file).parent_path());
            std::filesystem::copy_file(from, folder / file, std::filesystem::copy_options::overwrite_existing);
        }
        device(0x10DE);
        open();
        makeSets();
    }
    void TearDown() override {
        // The sets go first, while the device and cache that the base class set up are still
        // there.
        dropSets();
        SHD_fn_vFreeClassicWorkArray();
        CacheTest::TearDown();
    }
    // A new set starts with no references, and the one added here is the one dropSets releases.
    // Calling this twice without dropSets between would overwrite the globals and lose the first
    // pair.
    static void makeSets() {
        SHD_g_pstClassicVertexSet = SHD_fn_pstCreateVertexVariantSet();
        SHD_g_pstClassicPixelSet = SHD_fn_pstCreatePixelVariantSet();
        SHD_fn_vAddRefVariantSet(SHD_g_pstClassicVertexSet);
        SHD_fn_vAddRefVariantSet(SHD_g_pstClassicPixelSet);
    }
    static void dropSets() {
        SHD_fn_vReleaseVertexVariantSet();
        SHD_fn_vReleasePixelVariantSet();
    }
    // The lookup makes the variant when the set does not have it yet, so this call may compile and
    // may grow the set. It gives null for a negative index and adds no reference to the handle.
    static GDRV_st_ShaderHandle* vertexHandle(const SHD_st_ClassicKey& key) {
        const int32_t i = SHD_fn_lFindVertexVariant(SHD_g_pstClassicVertexSet, &key);
        return i < 0 ? nullptr : SHD_g_pstClassicVertexSet->m_ppstHandles[i];
    }
    static GDRV_st_ShaderHandle* pixelHandle(const SHD_st_ClassicKey& key) {
        const int32_t i = SHD_fn_lFindPixelVariant(SHD_g_pstClassicPixelSet, &key);
        return i < 0 ? nullptr : SHD_g_pstClassicPixelSet->m_ppstHandles[i];
    }
    // The cache slot of a stage's normalised key.
    static const SHD_st_CacheSlot* classicSlot(SHD_st_ClassicKey key, bool vertex) {
        // The key was passed by value, so normalising it leaves the caller's key alone. The kind
        // goes into the cache key with it, to match the stage.
        if (vertex)
            SHD_fn_vNormalizeVertexKey(&key);
        else
            SHD_fn_vNormalizePixelKey(&key);
        SHD_st_ShaderKey cache;
        SHD_fn_vClassicCacheKey(key, vertex ? SHD_C_KindVertex : SHD_C_KindPixel, &cache);
        return slot(cache);
    }
    static IDirect3DDevice9* dev() { return GDRV_g_pstDriver->m_pstDevice; }
    // Function tokens of a small shader of the stage.
    static std::vector<uint8_t> compiled(bool vertex, int n) {
        // The profile is the one chosen for the current device, so a device must exist before this
        // is called.
        const std::string source = vertex ? shdcachekit::VertexSource(n) : shdcachekit::PixelSource(n);
        int32_t error = 0;
        ID3DXBuffer* code = GDRV_fn_pCompileShader(source.c_str(), static_cast<uint32_t>(source.size()), nullptr,
                                                   "main", vertex ? GDRV_g_ulVertexShaderProfile
                                                                  : GDRV_g_ulPixelShaderProfile,
                                                   &error, nullptr);
        // ASSERT macros cannot be used in a function that returns a value, so a failed compile is
        // recorded here and an empty vector returned.
        EXPECT_NE(code, nullptr);
        if (!code) return {};
        const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        // Copied before Release, because the bytes belong to the buffer.
        std::vector<uint8_t> bytes(p, p + code->GetBufferSize());
        code->Release();
        return bytes;
    }
};

// No two of these may normalise to the same key: the test below expects one compile and one set
// entry for each.
const SHD_st_ClassicKey kVertexKeys[] = {
    ClassicKey(0),
    ClassicKey(ClassicLights(1, 1, 1) | SHD_C_K0Specular | (1u << 27)),
    ClassicKey(1u << 10, 0, 3u << 3),                     // skinned with one bone
    ClassicKey((1u << 22) | SHD_C_K0PixelLighting, 0, SHD_C_K2SunShadow | SHD_C_K2ApplyShadowMap | (1u << 25)),
    ClassicKey(1u << 17, 0, (1u << 5) | (1u << 9)),       // one morph, compressed vertices
};
const SHD_st_ClassicKey kPixelKeys[] = {
    ClassicKey(0),
    ClassicKey((2u << 16) | (3u << 18)),
    ClassicKey(SHD_C_K0PixelLighting | ClassicLights(1, 0, 1) | SHD_C_K0Specular, 0, SHD_C_K2ApplyShadowMap),
    ClassicKey((1u << 22) | (1u << 27) | (3u << 16)),
    ClassicKey(1u << 24),
};

TEST_F(ClassicVariants, TheSourceFilesCompileUnderSeveralMacroListsAndComeBackFromTheMicrocodeFile) {
    // The counter runs on for the whole program, so the test works with differences.
    const uint32_t compiledBefore = SHD_g_stCacheCounts.m_ulCompiled;
    for (const SHD_st_ClassicKey& key : kVertexKeys) {
        SCOPED_TRACE(testing::Message() << std::hex << key.m_aulWords[0] << " " << key.m_aulWords[2]);
        const GDRV_st_ShaderHandle* handle = vertexHandle(key);
        ASSERT_NE(handle, nullptr);
        EXPECT_NE(handle->m_poShader, nullptr);
    }
    for (const SHD_st_ClassicKey& key : kPixelKeys) {
        SCOPED_TRACE(testing::Message() << std::hex << key.m_aulWords[0] << " " << key.m_aulWords[2]);
        const GDRV_st_ShaderHandle* handle = pixelHandle(key);
        ASSERT_NE(handle, nullptr);
        EXPECT_NE(handle->m_poShader, nullptr);
    }
    const uint32_t compiled = SHD_g_stCacheCounts.m_ulCompiled - compiledBefore;
    // Five vertex and five pixel keys must give exactly ten compiles. Fewer would mean that two
    // keys fell together, more that one was compiled twice.
    EXPECT_EQ(compiled, std::size(kVertexKeys) + std::size(kPixelKeys));
    EXPECT_EQ(SHD_g_pstClassicVertexSet->m_uwCount, std::size(kVertexKeys));
    EXPECT_EQ(SHD_g_pstClassicPixelSet->m_uwCount, std::size(kPixelKeys));

    // A second manager (the next run) makes them from the microcode file.
    dropSets();
    // The old sets are already gone, so the lookups that follow cannot be answered from their
    // entries and have to ask the newly opened cache.
    open();
    makeSets();
    // Both counters are read after opening and before the first lookup, so the comparison below
    // covers the lookups alone.
    const uint32_t fromFilesBefore = SHD_g_stCacheCounts.m_ulFromFiles;
    const uint32_t compiledAgain = SHD_g_stCacheCounts.m_ulCompiled;
    EXPECT_GE(fromFilesBefore, 1u);
    for (const SHD_st_ClassicKey& key : kVertexKeys) EXPECT_NE(vertexHandle(key), nullptr);
    for (const SHD_st_ClassicKey& key : kPixelKeys) EXPECT_NE(pixelHandle(key), nullptr);
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, compiledAgain) << "nothing compiled the second time";
    EXPECT_EQ(SHD_g_pstClassicVertexSet->m_uwCount, std::size(kVertexKeys));
}

TEST_F(ClassicVariants, KeysDifferingInOneWordAreDistinctVariantsWithDistinctCacheKeys) {
    const SHD_st_ClassicKey base = ClassicKey(ClassicLights(0, 0, 1));
    struct Case {
        const char* what;
        SHD_st_ClassicKey other;
        bool ownCode;  // the macros differ, so the code does
    };
    // The first three change the macros and must end in other shader objects. A draw mode of 7 in
    // k3 leaves the macros alone, so that case asks for an index and a cache slot of its own but
    // says nothing about sharing a handle.
    const Case cases[] = {
        {"k0: vertex colour", ClassicKey(base.m_aulWords[0] | (1u << 10)), true},
        {"k0: fog", ClassicKey(base.m_aulWords[0] | (1u << 27)), true},
        {"k1: specular per vertex", ClassicKey(base.m_aulWords[0], SHD_C_K1VertexSpecular), true},
        {"k3: the draw mode alone", ClassicKey(base.m_aulWords[0], 0, 0, 7), false},
    };
    const int32_t baseIndex = SHD_fn_lFindVertexVariant(SHD_g_pstClassicVertexSet, &base);
    ASSERT_GE(baseIndex, 0);
    // Keeps the handle itself, not a pointer into the array, because the lookups in the loop add
    // variants and may grow that array.
    const GDRV_st_ShaderHandle* baseHandle = SHD_g_pstClassicVertexSet->m_ppstHandles[baseIndex];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t index = SHD_fn_lFindVertexVariant(SHD_g_pstClassicVertexSet, &c.other);
        ASSERT_GE(index, 0);
        EXPECT_NE(index, baseIndex);
        const SHD_st_CacheSlot* a = classicSlot(base, true);
        const SHD_st_CacheSlot* b = classicSlot(c.other, true);
        // Two missing slots would both be null, so both are checked before they are compared.
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b) << "each variant has its own cache key";
        const GDRV_st_ShaderHandle* handle = SHD_g_pstClassicVertexSet->m_ppstHandles[index];
        ASSERT_NE(handle, nullptr);
        if (c.ownCode) {
            EXPECT_NE(handle, baseHandle);
            EXPECT_NE(handle->m_poShader, baseHandle->m_poShader);
        }
    }
    // The same for the pixel stage, k0 and k3.
    const SHD_st_ClassicKey pixelBase = ClassicKey(2u << 16);
    const SHD_st_ClassicKey pixelOthers[] = {ClassicKey((2u << 16) | (1u << 27)), ClassicKey(2u << 16, 0, 0, 9)};
    const GDRV_st_ShaderHandle* pixelBaseHandle = pixelHandle(pixelBase);
    ASSERT_NE(pixelBaseHandle, nullptr);
    EXPECT_NE(pixelHandle(pixelOthers[0]), pixelBaseHandle);
    // A change in k3 alone needs a handle, but not a different one from the base. The separate
    // cache slot is checked below.
    EXPECT_NE(pixelHandle(pixelOthers[1]), nullptr);
    // The base and its two neighbours make three entries, so the k3 change counted as a variant
    // too.
    EXPECT_EQ(SHD_g_pstClassicPixelSet->m_uwCount, 3u);
    EXPECT_NE(classicSlot(pixelBase, false), classicSlot(pixelOthers[1], false));
}

TEST_F(ClassicVariants, AnEmptySetMakesItsFirstVariantAtIndexZero) {
    const SHD_st_ClassicKey key = ClassicKey(1u << 10);
    SHD_st_ClassicKey stored{};
    // The second argument receives the key as the set stores it, which is the normalised form and
    // not the one passed in.
    ASSERT_TRUE(SHD_fn_bSetVertexVariant(&key, &stored, nullptr, 0, 0.0f));
    EXPECT_EQ(SHD_g_pstClassicVertexSet->m_uwCount, 1u);
    EXPECT_EQ(SHD_g_pstClassicVertexSet->m_uwLastIndex, 0u);
    SHD_st_ClassicKey normalised = key;
    SHD_fn_vNormalizeVertexKey(&normalised);
    EXPECT_TRUE(SHD_fn_bSameClassicKey(stored, normalised));
    IDirect3DVertexShader9* bound = nullptr;
    dev()->GetVertexShader(&bound);
    // One handle type serves both stages, so the shaders are compared as IUnknown pointers.
    // GetVertexShader added a reference, which is released below.
    EXPECT_EQ(static_cast<IUnknown*>(bound), SHD_g_pstClassicVertexSet->m_ppstHandles[0]->m_poShader);
    if (bound) bound->Release();
    // The pixel stage hands back the light counts it took.
    const SHD_st_ClassicKey lit = ClassicKey(SHD_C_K0PixelLighting | ClassicLights(3, 0, 0));
    // Three spot lights are asked for, and the key handed back must carry the pixel stage's
    // maximum, so a caller can see how many were really taken.
    ASSERT_TRUE(SHD_fn_bSetPixelVariant(&lit, &stored, nullptr, 0, 0.0f));
    EXPECT_EQ(SHD_fn_stClassicLightCounts(stored).m_ulSpot, SHD_fn_ulPixelLightMax());
}

TEST_F(ClassicVariants, TheTwoHundredFiftySixthVariantIsRefused) {
    SHD_st_ClassicVariantSet* set = SHD_g_pstClassicVertexSet;
    // Fills the set by hand with null handles, which costs no compiles. k3 runs from 1000 upwards,
    // so the keys differ from one another and from the fresh key, whose k3 is 0.
    for (uint32_t i = 0; i < SHD_C_ClassicSetMax; ++i) {
        SHD_fn_vGrowVariantSet(set, i + 1);
        set->m_pstKeys[i] = ClassicKey(0, 0, 0, 1000 + i);
        set->m_ppstHandles[i] = nullptr;
        set->m_uwCount = static_cast<uint16_t>(i + 1);
    }
    const uint32_t compiledBefore = SHD_g_stCacheCounts.m_ulCompiled;
    const SHD_st_ClassicKey fresh = ClassicKey(1u << 10);
    // Checked before the bind to show that the refusal comes from the lookup: it returns -1, and
    // the bind passes that on as false.
    EXPECT_EQ(SHD_fn_lFindVertexVariant(set, &fresh), -1);
    EXPECT_FALSE(SHD_fn_bSetVertexVariant(&fresh, nullptr, nullptr, 0, 0.0f)) << "the draw is skipped";
    EXPECT_EQ(set->m_uwCount, SHD_C_ClassicSetMax);
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, compiledBefore) << "nothing compiled for a refused variant";
    // Known keys are still found.
    const SHD_st_ClassicKey known = ClassicKey(0, 0, 0, 1000 + 254);
    EXPECT_EQ(SHD_fn_lFindVertexVariant(set, &known), 254);
}

// Entries as a layer's parameter block lays them out in memory.
class ClassicEntries {
public:
    // The last head byte counts registers: eight words give 2, so an entry for register 40 also
    // fills 41. Pass whole vectors of four words. A remainder would be written but not counted,
    // and the next entry would be read from the wrong place.
    void array(uint8_t reg, uint8_t kind, const std::vector<uint32_t>& words) {
        head(0, reg, static_cast<uint8_t>(0xA0 | kind), static_cast<uint8_t>(words.size() / 4));
        for (uint32_t w : words) put(&w, 4);
        ++count;
    }
    // The number of curves sits in the tag above its two lowest bits: three curves give 0x60 |
    // 0x0C = 0x6C. They share one register, a component each, so the last head byte stays 1. The
    // values are copied as raw bytes, pointers included, so a curve's data stays with the caller
    // and must outlive the bind.
    void curves(uint8_t reg, const std::vector<CRV_st_Value>& values) {
        head(0, reg, static_cast<uint8_t>(0x60 | (values.size() << 2)), 1);
        for (const CRV_st_Value& v : values) put(&v, sizeof v);
        ++count;
    }
    // Appending may move the bytes, so take this pointer after the last entry is in.
    const void* data() const { return bytes.data(); }
    uint32_t count = 0;

private:
    // Both callers pass key 0, because the upload under test goes by the register byte.
    void head(uint8_t key, uint8_t reg, uint8_t tag, uint8_t n) {
        const uint8_t h[SHD_C_ParamEntryHeadBytes] = {key, reg, tag, n};
        put(h, sizeof h);
    }
    void put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    std::vector<uint8_t> bytes;
};

// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000. This lets float
// and integer entries share one word list.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST_F(ClassicVariants, BindingUploadsTheParameterEntries) {
    ASSERT_GE(GDRV_g_ulVertexShaderProfile, 3u) << "the registers below are those of shader model 2 and 3";
    CRV_st_Value wave;
    CRV_fn_vInitValue(&wave);
    // The kind has to be set first, since pvData is read as a waveform on the next line.
    CRV_fn_vSetKind(&wave, CRV_k_Waveform);
    auto* w = static_cast<CRV_st_Waveform*>(wave.pvData);
    w->ulShape = CRV_k_WaveSawUp;
    w->fAmplitude = 2.0f;
    w->fFrequency = 1.0f;
    CRV_st_Value one, two;
    CRV_fn_vInitValue(&one);
    CRV_fn_vInitValue(&two);
    one.fConstant = 0.25f;
    two.fConstant = -3.0f;

    // Mixes entries of different lengths on purpose. A wrong step over any of them would shift all
    // that follow, and registers 11, 40 and 41 would show it.
    ClassicEntries entries;
    entries.array(8, 0, {FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f), FloatBits(4.0f)});
    entries.curves(10, {one, wave, two});       // three curves, the middle one animated
    entries.array(255, 0, {FloatBits(9.0f), 0, 0, 0});  // no register: nothing
    entries.array(3, 2, {5, 6, 7, 8});          // integer constants
    entries.curves(11, {two});                  // one curve after them: found at its place
    entries.array(40, 0, {FloatBits(1.5f), 0, 0, 0, FloatBits(2.5f), 0, 0, 0});  // two vectors

    float marker[4] = {42.0f, 42.0f, 42.0f, 42.0f};
    // Register 0 is given a known value that no entry names, so the check at the end shows that
    // the entry for register 255 did not land there.
    dev()->SetVertexShaderConstantF(0, marker, 1);
    const float t = 0.3f;
    const SHD_st_ClassicKey key = ClassicKey(0);
    ASSERT_TRUE(SHD_fn_bSetVertexVariant(&key, nullptr, entries.data(), entries.count, t));
    auto vec = [](uint32_t reg) {
        std::vector<float> v(4);
        dev()->GetVertexShaderConstantF(reg, v.data(), 1);
        return v;
    };
    EXPECT_EQ(vec(8), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    // The expected y comes from the same evaluator at the same t, so this checks that the time is
    // passed on and the result placed, not the shape of the wave. With three curves, w is 0.
    EXPECT_EQ(vec(10), (std::vector<float>{0.25f, CRV_fn_fEvaluate(&wave, t), -3.0f, 0.0f}));
    EXPECT_EQ(vec(11), (std::vector<float>{-3.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(vec(40), (std::vector<float>{1.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(vec(41), (std::vector<float>{2.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(vec(0), (std::vector<float>{42.0f, 42.0f, 42.0f, 42.0f}));
    // Integer constants have registers of their own, so 3 here is not float register 3.
    int ints[4] = {};
    dev()->GetVertexShaderConstantI(3, ints, 1);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[3], 8);

    // The pixel stage takes the same entries into its own registers.
    ClassicEntries pixel;
    pixel.curves(2, {one, two});
    ASSERT_TRUE(SHD_fn_bSetPixelVariant(&key, nullptr, pixel.data(), pixel.count, t));
    std::vector<float> p(4);
    dev()->GetPixelShaderConstantF(2, p.data(), 1);
    EXPECT_EQ(p, (std::vector<float>{0.25f, -3.0f, 0.0f, 0.0f}));
    // Frees the waveform after the binds, because the entries hold a copy of its pointer.
    CRV_fn_vFree(&wave);
}

TEST_F(ClassicVariants, LightLoadersWriteTheirSlotOfEachRegisterArray) {
    ASSERT_GE(GDRV_g_ulVertexShaderProfile, 3u);
    ASSERT_GE(GDRV_g_ulPixelShaderProfile, 10u);
    // The vectors all differ, so a value written to the wrong register cannot pass for the right
    // one.
    const float dir[4] = {1, 0, 0, 0}, pos[4] = {2, 3, 4, 1}, col[4] = {0.5f, 0.5f, 0.5f, 1}, par[4] = {7, 8, 9, 10};
    float cube[24];
    for (int i = 0; i < 24; ++i) cube[i] = static_cast<float>(i);
    // Slot 1 is used here and for the point light, since slot 0 would not show whether the index
    // is added to the base register.
    SHD_fn_vSetVertexSpotLight(1, dir, pos, col, par);
    SHD_fn_vSetVertexAmbientCube(cube);
    SHD_fn_vSetPixelPointLight(1, pos, col, par);
    // Uses par as its last vector, so that pixel register 3 differs from register 4, where the
    // point light put col.
    SHD_fn_vSetPixelDirLight(0, dir, par);
    struct Case {
        bool vertex;
        uint32_t reg;
        const float* want;
    };
    // The cube takes six registers of four floats, 12 to 17, so the last one starts at cube + 20.
    // Checking the first and last shows that the whole cube was uploaded.
    const Case cases[] = {
        {true, 25, dir}, {true, 31, pos}, {true, 19, col}, {true, 37, par}, {true, 12, cube}, {true, 17, cube + 20},
        {false, 8, pos}, {false, 4, col}, {false, 10, par}, {false, 5, dir}, {false, 3, par},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.vertex ? "c" : "pixel c") << c.reg);
        float got[4] = {};
        if (c.vertex)
            dev()->GetVertexShaderConstantF(c.reg, got, 1);
        else
            dev()->GetPixelShaderConstantF(c.reg, got, 1);
        // Compares bits, since the values must arrive unchanged.
        EXPECT_EQ(std::memcmp(got, c.want, sizeof got), 0);
    }
}

// ---- Records of type 1233 ------------------------------------------------------------------------------------

TEST_F(ClassicVariants, ShaderObjectRecordsLoadTheirCompleteVariants) {
    const std::vector<uint8_t> vs1 = compiled(true, 1), vs2 = compiled(true, 2), ps1 = compiled(false, 1);
    std::vector<uint8_t> noEnd = vs1;
    // Leaves two tokens. Byte 4 begins the second, so the version token stays valid and the
    // missing end is what gets the code dropped.
    noEnd.resize(8);
    noEnd[4] = 0x01;  // a token that is not the end
    struct Case {
        const char* what;
        sow::ShaderObject object;
        std::vector<uint32_t> keyWords;  // of the variants kept, in order
        uint8_t stage;
    };
    // A dropped variant is replaced by the last one, and that place is looked at again. With keys
    // 1, 2, 3, 4, dropping 1 gives 4, 2, 3, and dropping 3, now the last, gives 4, 2. In the final
    // case 1 gives way to 3, then 2 is dropped, and 3 is left.
    const Case cases[] = {
        {"all sizes 0: an empty set", {0, {}, {{{}, 1}, {{}, 2}, {{}, 3}}}, {}, 0},
        {"no variants", {1, {0x1234}, {}}, {}, 1},
        {"one vertex variant", {0, {}, {{vs1, 0xABCD}}}, {0xABCD}, 0},
        {"one pixel variant", {1, {}, {{ps1, 7}}}, {7}, 1},
        {"dropped ones leave their place to the last",
         {0, {}, {{{}, 1}, {vs1, 2}, {ps1, 3}, {vs2, 4}}}, {4, 2}, 0},
        {"pixel code in a vertex record, code without end", {0, {}, {{ps1, 1}, {noEnd, 2}, {vs2, 3}}}, {3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = sow::writeShaderObject(c.object);
        LOA_cl_Record reader = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "shader object");
        // No case uses 0xFF as its stage, so a reader that left the value alone would be noticed.
        uint8_t stage = 0xFF;
        SHD_st_ClassicVariantSet* set = SHD_fn_pstReadShaderObject(reader, &stage);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(stage, c.stage);
        EXPECT_EQ(set->m_uwRefCount, 0u);
        // The capacity follows the variants in the record, not those kept: four with two dropped
        // still gives 4. A record without variants gets 4 as well.
        EXPECT_EQ(set->m_uwCapacity, c.object.variants.empty() ? 4u : c.object.variants.size());
        ASSERT_EQ(set->m_uwCount, c.keyWords.size());
        for (uint32_t i = 0; i < set->m_uwCount; ++i) {
            // The writer's single key word is expected in k0, with the other three words 0.
            EXPECT_TRUE(SHD_fn_bSameClassicKey(set->m_pstKeys[i], ClassicKey(c.keyWords[i])));
            ASSERT_NE(set->m_ppstHandles[i], nullptr);
            EXPECT_NE(set->m_ppstHandles[i]->m_poShader, nullptr);
            // The set's own reference is the only one on a newly loaded handle.
            EXPECT_EQ(set->m_ppstHandles[i]->m_uwRefCount, 1u);
        }
        EXPECT_TRUE(SHD_fn_bReleaseVariantSet(set));
    }
}

TEST_F(ClassicVariants, DamagedShaderObjectRecordsAreRefused) {
    const std::vector<uint8_t> vs1 = compiled(true, 1);
    // The middle variant has no code, so the intact record also goes through the dropping of a
    // variant.
    sow::ShaderObject good{0, {5}, {{vs1, 1}, {{}, 0}, {vs1, 2}}};
    sow::ShaderObject tooMany{0, {}, {}};
    // One more than a set can hold. The variants are empty, so this shows that the count itself is
    // refused, even though none of them would be kept.
    tooMany.variants.resize(SHD_C_ClassicSetMax + 1);
    sow::ShaderObject countPastData = good;
    // Three variants are written but four are announced, so the reader runs into whatever follows
    // the third.
    countPastData.count = 4;
    sow::ShaderObject badStage = good;
    badStage.stage = 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"keys only", {0, 0, 0, 0}},
        {"256 variants", sow::writeShaderObject(tooMany)},
        {"a size past the data", sow::writeShaderObject(good, sow::ShaderObjectDamage::SizePastEnd)},
        {"the last key word cut", sow::writeShaderObject(good, sow::ShaderObjectDamage::Truncated)},
        {"a key list past the data", sow::writeShaderObject(good, sow::ShaderObjectDamage::KeysPastEnd)},
        {"more variants counted than written", sow::writeShaderObject(countPastData)},
        {"stage 2", sow::writeShaderObject(badStage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOA_cl_Record reader = LOA_fn_oRecordOfBytes(c.bytes.data(), uint32_t(c.bytes.size()), "shader object");
        // The stage pointer may be null, and refusal is reported as a null set, so there is
        // nothing to release.
        EXPECT_EQ(SHD_fn_pstReadShaderObject(reader, nullptr), nullptr);
    }
    // The intact record loads, so the refusals above are the damage's.
    const std::vector<uint8_t> bytes = sow::writeShaderObject(good);
    LOA_cl_Record reader = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "shader object");
    SHD_st_ClassicVariantSet* set = SHD_fn_pstReadShaderObject(reader, nullptr);
    ASSERT_NE(set, nullptr);
    // Three variants were written and the empty one was dropped.
    EXPECT_EQ(set->m_uwCount, 2u);
    SHD_fn_bReleaseVariantSet(set);
}

}  // namespace

namespace {

// With the renderer's shadow filter on, the filter follows the card's vendor.
class ClassicShadowFilter : public shdcachekit::CacheTest {};

TEST_F(ClassicShadowFilter, FilterTypeByVendor) {
    struct Case {
        uint32_t pciVendor;
        const char* filter;
    };
    const Case cases[] = {{0x1002, "1"}, {0x10DE, "3"}, {0x8086, "3"}};
    // Everything but the shadow filter stays zero. The global is pointed at this local, so the old
    // pointer is kept to be put back at the end.
    GDRV_st_RendererContext context{};
    context.m_ucShadowFilter = 1;
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_g_pstRenderer = &context;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pciVendor);
        // Each vendor gets a new driver, and the macros are built after it, so they see the vendor
        // of this round.
        GDRV_fn_vDestroyDriver();
        device(c.pciVendor);
        const SHD_st_ClassicKey key = ClassicKey(0, 0, SHD_C_K2ApplyShadowMap);
        SHD_fn_vBuildPixelMacros(&key);
        const D3DXMACRO* pairs = BAS_fn_pGetData(&SHD_g_stClassicWorkArray);
        const char* got = nullptr;
        // The list ends with an entry whose Name is null, as D3DX expects, so no count is needed.
        for (uint32_t i = 0; pairs[i].Name; ++i)
            if (std::strcmp(pairs[i].Name, "PCF_TYPE") == 0) got = pairs[i].Definition;
        ASSERT_NE(got, nullptr);
        // The text is compared before the next round builds its macros over the same work array.
        EXPECT_STREQ(got, c.filter);
    }
    GDRV_g_pstRenderer = saved;
    // This fixture has no TearDown of its own, so the test frees the work array itself.
    SHD_fn_vFreeClassicWorkArray();
}

}  // namespace
