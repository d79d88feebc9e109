// Cube-map sets of kind-4 lights: one cube texture per slot, damaged or short
// slots giving none while the others load, the device's format support, and
// the request, unload and new request of a light's set through the loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/lights/detail/LIG_CubeMapSet.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/rendering/lights/detail/LIG_LightExtraLoad.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/BigfileKit.h"
#include "tools/light_writers/LightWriter.h"

namespace {

namespace lw = lightwriters;

constexpr uint32_t kLightKey = 0xC0100;   // the light's key: a variant record
constexpr uint32_t kSetKey = 0xC0101;     // its variant 1: the set

std::vector<uint8_t> Slot(uint32_t edge, uint32_t levels = 1) {
    lw::CubeSlot s;
    s.edge = edge;
    s.levels = levels;
    return lw::cubeSlotData(s);
}

uint16_t TexelWord(GDRV_st_CubeTextureHolder* h, D3DCUBEMAP_FACES face, uint32_t word) {
    D3DLOCKED_RECT locked{};
    if (h->m_pstCube->LockRect(face, 0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0;
    uint16_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + 2 * word, 2);
    h->m_pstCube->UnlockRect(face, 0);
    return value;
}

// A game object carrying a light, as the object module makes them.
struct CmOwner {
    OBJ_st_Extended extended{};
    OBJ_cl_GameObject object{};
    explicit CmOwner(LIG_st_Light* light) {
        extended.pstLight = light;
        object.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_Light;
        object.m_pstExtended = &extended;
    }
};

class CubeMapSets : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        BAS_fn_vInitScratchArea();
    }
    void TearDown() override {
        // The tests link objects on the stack without taking the reference
        // a light releases when it goes.
        for (LIG_st_Light* l : m_lights) {
            l->m_poLink = nullptr;
            LIG_fn_vDestroyLight(l);
        }
        LIG_fn_vFreeLightTable();
        if (LOA_g_pstLoader) LOA_fn_vDestroyContext();
        DriverTest::TearDown();
    }
    LIG_st_Light* CubeLight() {
        LIG_st_Light* l = LIG_fn_pstCreateLight();
        l->m_ucKind = LIG_k_KindLink;
        l->m_pstExtra = LIG_fn_pstCreateLightExtra();
        l->m_ulCubeMapKey = LIG_k_CubeMapNoKey;
        m_lights.push_back(l);
        return l;
    }
    // The set as entry kSetKey (type 3746) and the light's variant record.
    void OpenSet(const std::vector<std::vector<uint8_t>>& slots) {
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(LIG_k_LightExtraType, LIG_fn_lLoadLightExtra);
        bigbuild::Entry set;
        set.key = kSetKey;
        set.type = lw::kCubeMapSetType;
        set.payload = lw::cubeMapSetRecord(slots);
        bigbuild::Entry variants;
        variants.key = kLightKey;
        variants.payload = lw::variantRecord(kSetKey);
        const std::string path = ::testing::TempDir() + "kolm-cube-" + std::to_string(std::random_device{}()) + ".big";
        ASSERT_TRUE(bigfilekit::openBigfile(path, {variants, set}));
        std::remove(path.c_str());
    }
    static uint32_t Textures(const LIG_st_LightExtra* extra) {
        uint32_t n = 0;
        for (const GDRV_st_CubeTextureHolder* t : extra->m_apstCubeTextures) n += t != nullptr;
        return n;
    }

    std::vector<LIG_st_Light*> m_lights;
};

TEST_F(CubeMapSets, ASlotBecomesACubeTextureWithItsFacesInPlaceAndAlphaOne) {
    ASSERT_TRUE(create());
    lw::CubeSlot s;
    s.edge = 32;
    s.levels = 2;
    s.red = 0x3800;
    s.faceStep = 1;
    s.green = 0x3400;
    s.blue = 0x3000;
    const std::vector<uint8_t> bytes = lw::cubeSlotData(s);
    const uint32_t made = LIG_fn_ulCubeTexturesCreated();
    auto* h = static_cast<GDRV_st_CubeTextureHolder*>(LIG_fn_pvCreateCubeTexture(bytes.data(), uint32_t(bytes.size())));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->m_uwRefCount, 1);
    EXPECT_EQ(LIG_fn_ulCubeTexturesCreated(), made + 1);
    EXPECT_EQ(GDRV_fn_ulCubeLevelCount(h), 2u);
    // Stored faces +X, -X, +Z, -Z, +Y, -Y.
    const D3DCUBEMAP_FACES stored[6] = {D3DCUBEMAP_FACE_POSITIVE_X, D3DCUBEMAP_FACE_NEGATIVE_X,
                                        D3DCUBEMAP_FACE_POSITIVE_Z, D3DCUBEMAP_FACE_NEGATIVE_Z,
                                        D3DCUBEMAP_FACE_POSITIVE_Y, D3DCUBEMAP_FACE_NEGATIVE_Y};
    for (uint32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(TexelWord(h, stored[f], 0), 0x3800 + f);
        EXPECT_EQ(TexelWord(h, stored[f], 1), 0x3400);
        EXPECT_EQ(TexelWord(h, stored[f], 2), 0x3000);
        EXPECT_EQ(TexelWord(h, stored[f], 3), 0x3C00);
    }
    GDRV_fn_vReleaseCubeTextureHolder(h);
}

// Every slot that cannot make a whole texture gives none, with nothing left
// on the device.
TEST_F(CubeMapSets, SlotsThatCannotFillATextureGiveNone) {
    ASSERT_TRUE(create());
    lw::CubeSlot wrongRows;
    wrongRows.levels = 2;
    wrongRows.wrongLevel = 1;
    wrongRows.wrongFace = 3;
    wrongRows.wrongRowCount = 15;   // the face is 16 wide
    lw::CubeSlot wrongFirst;
    wrongFirst.wrongLevel = 0;
    wrongFirst.wrongFace = 1;
    wrongFirst.wrongRowCount = 40;
    std::vector<uint8_t> cut = Slot(32);
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> noLevel = Slot(32);
    noLevel[4] = 0;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"edge 16", Slot(16)},
        {"rows of 15 on a face of 16", lw::cubeSlotData(wrongRows)},
        {"rows of 40 on a face of 32", lw::cubeSlotData(wrongFirst)},
        {"a byte short", cut},
        {"no level", noLevel},
        {"cut before its edge", {0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LIG_fn_pvCreateCubeTexture(c.bytes.data(), uint32_t(c.bytes.size())), nullptr);
    }
    // A face that cannot be locked.
    const std::vector<uint8_t> good = Slot(32);
    d3d9_testing::FailCall("IDirect3DCubeTexture9::LockRect", D3DERR_INVALIDCALL, 1, 2);
    EXPECT_EQ(LIG_fn_pvCreateCubeTexture(good.data(), uint32_t(good.size())), nullptr);
    d3d9_testing::ClearFailures();
    // The fixture's end finds nothing left on the device.
}

TEST_F(CubeMapSets, TheLoaderFillsTheOwnersTexturesAndSkipsTheSlotsThatGiveNone) {
    ASSERT_TRUE(create());
    lw::CubeSlot wrongRows;
    wrongRows.wrongLevel = 0;
    wrongRows.wrongFace = 5;
    wrongRows.wrongRowCount = 31;
    OpenSet({Slot(32), Slot(16), lw::cubeSlotData(wrongRows), {}, Slot(64, 3)});
    LIG_st_Light* light = CubeLight();
    light->m_pstExtra->m_ulState = 7;
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, kSetKey);
    auto* set = static_cast<LIG_st_CubeMapSet*>(LIG_fn_lLoadLightExtra(entry, LOA_st_LoadContext{reinterpret_cast<uintptr_t>(light)}));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_pstOwner, light);
    EXPECT_EQ(set->m_uwRefCount, 0);
    for (uint32_t i = 0; i < LIG_k_CubeTextureSlots; ++i) {
        EXPECT_EQ(set->m_apucData[i], nullptr);
        EXPECT_EQ(set->m_aulSizes[i], 0u);
    }
    const LIG_st_LightExtra* extra = light->m_pstExtra;
    for (uint32_t i = 0; i < LIG_k_CubeTextureSlots; ++i)
        EXPECT_EQ(extra->m_apstCubeTextures[i] != nullptr, i == 0 || i == 4) << "slot " << i;
    EXPECT_EQ(extra->m_ulState, 0u);
    LIG_fn_vReleaseCubeMapSet(set);
}

TEST_F(CubeMapSets, ADeviceWithoutHalfFloatTargetsLoadsTheSetWithoutTextures) {
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    d3d9_testing::RemoveFormat(profile, D3DFMT_A16B16G16R16F);
    d3d9_testing::AddFormat(profile, D3DFMT_A16B16G16R16F, 0, d3d9_testing::RTypeBit(D3DRTYPE_CUBETEXTURE));
    d3d9_testing::SetAdapterProfile(profile);
    ASSERT_TRUE(create());
    OpenSet({Slot(32)});
    LIG_st_Light* light = CubeLight();
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, kSetKey);
    void* set = LIG_fn_lLoadLightExtra(entry, LOA_st_LoadContext{reinterpret_cast<uintptr_t>(light)});
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Textures(light->m_pstExtra), 0u);
    LIG_fn_vReleaseCubeMapSet(static_cast<LIG_st_CubeMapSet*>(set));
}

TEST_F(CubeMapSets, ASlotRunningPastTheRecordEndsTheSlotsKeepingTheOnesBefore) {
    ASSERT_TRUE(create());
    OpenSet({Slot(32), Slot(32)});
    LIG_st_Light* light = CubeLight();
    const size_t slot = Slot(32).size();
    std::vector<uint8_t> data = lw::cubeMapSetRecord({Slot(32), Slot(32)});
    data.resize(8 + slot + 8 + slot / 2);   // the second slot cut in its middle
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, kSetKey);
    std::vector<uint8_t> withKeys = {0, 0, 0, 0};   // no keys
    withKeys.insert(withKeys.end(), data.begin(), data.end());
    auto* set = static_cast<LIG_st_CubeMapSet*>(bigfilekit::loadHandedOver(
        LIG_fn_lLoadLightExtra, entry, withKeys.data(), withKeys.size(), reinterpret_cast<uintptr_t>(light)));
    ASSERT_NE(set, nullptr);
    EXPECT_NE(light->m_pstExtra->m_apstCubeTextures[0], nullptr);
    EXPECT_EQ(Textures(light->m_pstExtra), 1u);
    LIG_fn_vReleaseCubeMapSet(set);
}

// The set loads once for the light's key; an unload keeps the set's key and
// frees the textures; the next request brings them back.
TEST_F(CubeMapSets, RequestUnloadAndRequestAgain) {
    ASSERT_TRUE(create());
    OpenSet({Slot(32), {}, Slot(32)});
    LIG_st_Light* light = CubeLight();
    light->m_ulCubeMapKey = kLightKey;
    LIG_fn_vRequestCubeMaps(light);
    EXPECT_EQ(light->m_ulCubeMapKey, LIG_k_CubeMapNoKey);
    LOA_fn_vFlush();
    LIG_st_CubeMapSet* set = light->m_pstExtra->m_apstCubeMapSets[0];
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_uwRefCount, 1);
    EXPECT_EQ(Textures(light->m_pstExtra), 2u);

    // Requesting twice: the key is spent, nothing happens.
    const uint32_t made = LIG_fn_ulCubeTexturesCreated();
    LIG_fn_vRequestCubeMaps(light);
    LOA_fn_vFlush();
    EXPECT_EQ(light->m_pstExtra->m_apstCubeMapSets[0], set);
    EXPECT_EQ(set->m_uwRefCount, 1);
    EXPECT_EQ(LIG_fn_ulCubeTexturesCreated(), made);

    LIG_fn_vUnloadCubeMaps(light);
    EXPECT_EQ(light->m_ulCubeMapKey, kSetKey);
    EXPECT_EQ(Textures(light->m_pstExtra), 0u);
    EXPECT_EQ(light->m_pstExtra->m_apstCubeMapSets[0], set) << "the set stays";

    LIG_fn_vRequestCubeMaps(light);
    LOA_fn_vFlush();
    EXPECT_EQ(light->m_ulCubeMapKey, LIG_k_CubeMapNoKey);
    EXPECT_EQ(Textures(light->m_pstExtra), 2u);
    EXPECT_EQ(set->m_uwRefCount, 1);
}

// Lights attached to another kind-4 light take its textures: the set loaded
// for the first fills the last light's record; an attached light drops its
// own set and key when asked.
TEST_F(CubeMapSets, AttachedLightsShareTheRecordOfTheLastLight) {
    ASSERT_TRUE(create());
    OpenSet({Slot(32)});
    LIG_st_Light* last = CubeLight();
    CmOwner lastOwner(last);
    LIG_st_Light* middle = CubeLight();
    middle->m_poLink = &lastOwner.object;
    CmOwner middleOwner(middle);
    LIG_st_Light* first = CubeLight();
    first->m_poLink = &middleOwner.object;
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, kSetKey);
    void* set = LIG_fn_lLoadLightExtra(entry, LOA_st_LoadContext{reinterpret_cast<uintptr_t>(first)});
    EXPECT_EQ(Textures(last->m_pstExtra), 1u);
    EXPECT_EQ(Textures(first->m_pstExtra), 0u);
    EXPECT_EQ(Textures(middle->m_pstExtra), 0u);
    LIG_fn_vReleaseCubeMapSet(static_cast<LIG_st_CubeMapSet*>(set));

    first->m_uwFlags |= LIG_k_FlagAttached;
    first->m_ulCubeMapKey = kLightKey;
    LIG_fn_vRequestCubeMaps(first);
    LOA_fn_vFlush();
    EXPECT_EQ(first->m_ulCubeMapKey, LIG_k_CubeMapNoKey);
    EXPECT_EQ(first->m_pstExtra->m_apstCubeMapSets[0], nullptr);
    // An unload of an attached light frees the textures of the light it uses.
    last->m_pstExtra->m_apstCubeMapSets[0] = nullptr;
    LIG_fn_vUnloadCubeMaps(middle);
    EXPECT_EQ(Textures(last->m_pstExtra), 1u) << "no set there: nothing to unload";
}

}  // namespace
