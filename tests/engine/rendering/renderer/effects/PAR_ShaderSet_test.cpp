// The particle shader set: macros of a key, the sorted variant arrays, one
// compile per key, the layout bound with a variant, a failed variant that
// stays failed, and every variant of at most two features compiling on the
// in-memory adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tools/shader_writers/ShaderWriters.h"

namespace {

// Each test gets its own shader manager and shader set, both installed in the globals the
// production code reads, so the counts and key arrays a test inspects come from its own binds.
class ShaderSet : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        std::filesystem::create_directories(folder / "Documents" / "Morvane" / "Valdren" / "Shaders");
        setenv("KOLM_DOCUMENTS", (folder / "Documents").string().c_str(), 1);
        ASSERT_TRUE(create());
        savedVertex = GDRV_g_ulVertexShaderProfile;
        savedPixel = GDRV_g_ulPixelShaderProfile;
        GDRV_g_ulVertexShaderProfile = 5;   // vs_3_0
        GDRV_g_ulPixelShaderProfile = 13;   // ps_3_0
        // The manager has to be in place before a variant is bound. With a null manager the bind
        // returns 0 and the key is entered as failed for the life of the set.
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        saved = PAR_g_pstShaderSet;
        // PAR_fn_uwBindParticleShaders takes only a key and finds the set through this global; the
        // tests look inside the same set through the member.
        PAR_g_pstShaderSet = set = PAR_fn_pstCreateShaderSet();
    }
    void TearDown() override {
        // Teardown runs against the order of SetUp: the set goes first, while the manager its
        // variants were made with still exists.
        PAR_fn_vDestroyShaderSet(set);
        PAR_g_pstShaderSet = saved;
        SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
        // Destroying the manager does not release its own block, so that is freed as a separate
        // step before the pointer is cleared.
        MEM_fn_vFree(SHD_g_pstShaderManager);
        SHD_g_pstShaderManager = nullptr;
        GDRV_g_ulVertexShaderProfile = savedVertex;
        GDRV_g_ulPixelShaderProfile = savedPixel;
        unsetenv("KOLM_DOCUMENTS");
        DriverTest::TearDown();
    }
    // Copies the keys out in array order, so a comparison checks their sorting as well as their
    // values.
    std::vector<uint32_t> vertexKeys() const {
        const uint32_t* k = BAS_fn_pGetData(&set->m_stVertexKeys);
        return std::vector<uint32_t>(k, k + set->m_stVertexKeys.m_ulCount);
    }
    // The declaration the device has, as its index in the driver's table
    // (the table's size when the driver has none of that index).
    uint32_t declaration() const {
        const GDRV_cl_Driver* d = GDRV_g_pstDriver;
        IDirect3DVertexDeclaration9* bound = nullptr;
        // GetVertexDeclaration adds a reference to what it returns, which is why a non-null result
        // is released below. The pointer is only compared, so the driver's table keeps its own
        // reference.
        d->m_pstDevice->GetVertexDeclaration(&bound);
        uint32_t i = 0;
        while (i < d->m_uwVertexDeclarationCount && (!bound || d->m_ppstVertexDeclarations[i] != bound)) ++i;
        if (bound) bound->Release();
        return i;
    }
    PAR_st_ShaderSet* set = nullptr;
    PAR_st_ShaderSet* saved = nullptr;
    uint32_t savedVertex = 0, savedPixel = 0;
};

// A macro that is missing gives "absent", which keeps it distinct from one defined as "0". The
// walk stops at the entry with a null name, so the list must be terminated.
std::string Value(const D3DXMACRO* macros, const char* name) {
    for (const D3DXMACRO* m = macros; m->Name; ++m)
        if (std::strcmp(m->Name, name) == 0) return m->Definition;
    return "absent";
}

TEST(ShaderMacros, EachBitBecomesItsDefinition) {
    D3DXMACRO macros[PAR_k_MacroRoom] = {};
    // The cube map setting is a number held from bit 3 up, not a flag: 2u << 3 must come out as
    // the definition "2".
    PAR_fn_vBuildShaderMacros(macros, PAR_k_KeyLinearFog | PAR_k_KeyPointSprite | (2u << 3) | PAR_k_KeyLightMask);
    EXPECT_EQ(Value(macros, "KOLM_PC"), "1");
    EXPECT_EQ(Value(macros, "PAR_RECEIVE_LINEARFOG"), "1");
    EXPECT_EQ(Value(macros, "PAR_RECEIVE_EXP2FOG"), "0");
    EXPECT_EQ(Value(macros, "PAR_RECEIVE_CUBEMAPS"), "2");
    EXPECT_EQ(Value(macros, "PAR_USE_POINT_SPRITE"), "1");
    EXPECT_EQ(Value(macros, "PAR_USE_LIGHTMASK"), "1");
    EXPECT_EQ(Value(macros, "PAR_USE_WIREFRAME"), "0");
    uint32_t n = 0;
    while (macros[n].Name) ++n;
    EXPECT_EQ(n, PAR_k_MacroCount);
    EXPECT_EQ(macros[n].Definition, nullptr);
}

TEST(ShaderKeys, BinarySearchGivesTheInsertionIndex) {
    BAS_st_Array<uint32_t> keys;
    BAS_fn_vInitArray(&keys);
    // The values go in already ascending, which the binary search relies on.
    for (uint32_t k : {0x2u, 0x20u, 0x1000000u, 0x80000000u}) BAS_fn_ulPushValue(&keys, &k);
    // A missing key yields the place where it would be inserted: 0x21 follows 0x2 and 0x20, so 2,
    // and 0xFFFFFFFF lies past the four keys, so 4. Finding 0x80000000 at index 3 also needs an
    // unsigned comparison, since as a signed number it would sort first.
    struct Case {
        uint32_t key;
        bool found;
        uint32_t index;
    } cases[] = {{0x2, true, 0}, {0x0, false, 0}, {0x21, false, 2}, {0x80000000, true, 3}, {0xFFFFFFFF, false, 4}};
    for (const Case& c : cases) {
        // 99 is no possible answer for four keys, so a search that leaves the index unwritten
        // fails the check.
        uint32_t index = 99;
        EXPECT_EQ(PAR_fn_bFindShaderKey(&keys, c.key, &index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    BAS_fn_vFreeArray(&keys);
}

TEST_F(ShaderSet, AKeyCompilesOnceAndKeysStaySorted) {
    // The compile counter is global and may already hold earlier work, so only differences are
    // compared.
    const uint32_t before = SHD_g_stCacheCounts.m_ulCompiled;
    EXPECT_NE(PAR_fn_uwBindParticleShaders(0x1000000), 0);
    const uint32_t once = SHD_g_stCacheCounts.m_ulCompiled;
    EXPECT_EQ(once - before, 2u);   // its vertex and pixel shaders
    EXPECT_NE(PAR_fn_uwBindParticleShaders(0x1000000), 0);
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, once);
    // The smaller key is bound second, so it has to be inserted in front of 0x1000000 and not
    // appended.
    EXPECT_NE(PAR_fn_uwBindParticleShaders(0x20), 0);
    EXPECT_EQ(vertexKeys(), (std::vector<uint32_t>{0x20, 0x1000000}));
    EXPECT_EQ(set->m_stPixelKeys.m_ulCount, 2u);
}

TEST_F(ShaderSet, TheVariantBindsItsVertexLayout) {
    // The point sprite bit decides first: with it the stride is 32 whether or not rotation is set.
    // Rotation alone gives 36, and neither gives 40.
    struct Case {
        uint32_t key;
        uint16_t stride;
        uint32_t declaration;
    } cases[] = {{PAR_k_KeyPointSprite | PAR_k_KeyRotation, 32, 50}, {PAR_k_KeyPointSprite, 32, 50},
                 {PAR_k_KeyRotation, 36, 52}, {0, 40, 51}};
    for (const Case& c : cases) {
        EXPECT_EQ(PAR_fn_uwBindParticleShaders(c.key), c.stride) << c.key;
        // The device's declaration can only be matched when the driver's table reaches that index;
        // the index stored in the entry is checked below in either case.
        if (GDRV_g_pstDriver->m_uwVertexDeclarationCount > c.declaration) EXPECT_EQ(declaration(), c.declaration) << c.key;
        uint32_t index = 0;
        ASSERT_TRUE(PAR_fn_bFindShaderKey(&set->m_stVertexKeys, c.key, &index));
        EXPECT_EQ(BAS_fn_pGetElement(&set->m_stVertexEntries, index)->m_uwDeclaration, c.declaration);
    }
}

TEST_F(ShaderSet, AVariantThatFailedStaysFailedWithoutAnotherCompile) {
    // Without the cache the variant cannot be made: it is entered empty.
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    SHD_g_pstShaderManager = nullptr;
    EXPECT_EQ(PAR_fn_uwBindParticleShaders(PAR_k_KeyDepthAlpha), 0);
    // The manager is back before the next binds, so a retry would be able to compile and would
    // show in the counter. TearDown also needs the pointer to destroy it.
    SHD_g_pstShaderManager = manager;
    const uint32_t compiled = SHD_g_stCacheCounts.m_ulCompiled;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PAR_fn_uwBindParticleShaders(PAR_k_KeyDepthAlpha), 0);
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, compiled);
    // The repeated binds found the failed entry and added no second one.
    EXPECT_EQ(set->m_stVertexKeys.m_ulCount, 1u);
}

TEST_F(ShaderSet, EveryVariantOfAtMostTwoFeaturesCompiles) {
    const std::vector<uint32_t> keys = particlekeys::twoFeatureKeys();
    // Pins the size of the generated list, so the loop below cannot pass by covering fewer keys.
    EXPECT_EQ(keys.size(), 118u);
    for (uint32_t key : keys) EXPECT_NE(PAR_fn_uwBindParticleShaders(key), 0) << std::hex << key;
    // Equal counts show that the generated keys are distinct and that each has one entry.
    EXPECT_EQ(set->m_stVertexKeys.m_ulCount, keys.size());
}

// Whether the compiled pixel program of the key reads a sampler.
bool PixelReads(uint32_t key, const char* sampler) {
    D3DXMACRO macros[PAR_k_MacroRoom] = {};
    PAR_fn_vBuildShaderMacros(macros, key);
    int32_t error = 0;
    ID3DXBuffer* code = GDRV_fn_pCompileShaderFromFile("Particles/Particles.hlsl", macros, "PixelShader_Main", 13, &error);
    // The ASSERT macros return without a value and cannot be used in a function returning bool.
    // This records the failure, so the false returned next cannot quietly satisfy an EXPECT_FALSE.
    EXPECT_NE(code, nullptr) << key;
    if (!code) return false;
    ID3DXConstantTable* table = nullptr;
    D3DXGetShaderConstantTable(static_cast<const DWORD*>(code->GetBufferPointer()), &table);
    // The constant table lists what the compiled program uses, so a sampler that is declared but
    // never read is not found by name.
    const bool reads = table && table->GetConstantByName(nullptr, sampler) != nullptr;
    if (table) table->Release();
    code->Release();
    return reads;
}

TEST(ParticleProgram, CubeMapValuesTwoAndThreeBlendTheLocalMap) {
    EXPECT_TRUE(PixelReads(1u << 3, "gs_GlobalCube"));
    EXPECT_FALSE(PixelReads(1u << 3, "gs_LocalCube"));
    EXPECT_TRUE(PixelReads(2u << 3, "gs_LocalCube"));
    EXPECT_TRUE(PixelReads(3u << 3, "gs_LocalCube"));
    EXPECT_FALSE(PixelReads(0, "gs_GlobalCube"));
}

}  // namespace
