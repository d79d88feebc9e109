#pragma once
// Materials read through the real loader: a driver on the in-memory device,
// the texture and material loaders, the shared texture table and the
// streamer, and bigfiles built from the material writer. Every test ends
// with no material record alive and the device holding what it held before.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/materials/detail/MAT_Material.h"
#include "engine/rendering/materials/detail/MAT_Parameters.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"
#include "tools/material_writers/MaterialWriter.h"

namespace materialkit {

namespace mw = matwriters;

constexpr uint32_t kMaterialKey = 0x3000;
constexpr uint32_t kTextureA = 0x5001;
constexpr uint32_t kTextureB = 0x5002;
constexpr uint32_t kTextureLow = 0x5003;

class MaterialTest : public texturekit::TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        LOA_fn_lRegisterLoader(MAT_C_TypeMaterial, MAT_fn_lLoadMaterial);
        MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
        MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
        liveObjects = d3d9_testing::LiveObjectCount();
        liveMaterials = MAT_g_ulLiveMaterials;
        slotCount = MAT_g_ulTextureSlotCount;
    }
    void TearDown() override {
        for (MAT_st_Material* m : materials) MAT_fn_vReleaseMaterial(m);
        materials.clear();
        MAT_fn_vReleaseCopiedMaterials();
        MAT_fn_vFreeCopyList();
        MAT_fn_vReleaseDefaultMaterial();
        LOA_fn_vFlush();
        EXPECT_EQ(MAT_g_ulLiveMaterials, liveMaterials) << "material records left alive";
        EXPECT_EQ(MAT_g_ulTextureSlotCount, slotCount) << "every slot counted is counted off";
        EXPECT_EQ(d3d9_testing::LiveObjectCount(), liveObjects) << d3d9_testing::LeakReport();
        MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
        MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
        MAT_g_pstDeferredRelease = nullptr;
        MAT_g_pstTextureSlots = nullptr;
        TextureTest::TearDown();
    }
    // Released at the end of the test.
    MAT_st_Material* keep(MAT_st_Material* m) {
        if (m) materials.push_back(m);
        return m;
    }
    static std::vector<uint8_t> texturePayload(uint8_t creationFlags = 0) {
        texwriters::Texture t;
        t.width = t.height = 4;
        t.formatClass = 5;
        t.creationFlags = creationFlags;
        t.levelData = texwriters::patternLevels(5, 4, 4, 1);
        return texwriters::writeTexture(t);
    }
    static bigbuild::Entry materialEntry(uint32_t key, const mw::Material& m) {
        bigbuild::Entry e;
        e.key = key;
        e.type = MAT_C_TypeMaterial;
        e.keys = mw::materialKeys(m);
        e.payload = mw::writeMaterialData(m);
        return e;
    }
    // A bigfile of the material (key kMaterialKey), three textures and the
    // extra entries, open as the reader's.
    void openWith(const mw::Material& m, std::vector<bigbuild::Entry> extra = {}) {
        extra.push_back(materialEntry(kMaterialKey, m));
        extra.push_back(textureEntry(kTextureA, texturePayload()));
        extra.push_back(textureEntry(kTextureB, texturePayload(0x10)));
        extra.push_back(textureEntry(kTextureLow, texturePayload()));
        open(extra);
    }
    // Loads a key with one reference, kept for the release at the end.
    MAT_st_Material* loadMaterial(uint32_t key = kMaterialKey) {
        return keep(static_cast<MAT_st_Material*>(load(key, LOA_k_AddReference)));
    }
    // Reads the record's bytes with no bigfile behind its keys.
    MAT_st_Material* readBytes(const mw::Material& m) {
        const std::vector<uint8_t> data = mw::writeMaterialData(m);
        std::vector<uint8_t> keyBytes;
        for (uint32_t k : mw::materialKeys(m))
            for (int i = 0; i < 4; ++i) keyBytes.push_back(static_cast<uint8_t>(k >> (8 * i)));
        ByteReader in(data.data(), data.size());
        ByteReader keys(keyBytes.data(), keyBytes.size());
        return keep(MAT_fn_pstReadMaterial(in, keys, 0));
    }
    static mw::Layer plainLayer() { return mw::Layer{}; }

    std::vector<MAT_st_Material*> materials;
    size_t liveObjects = 0;
    uint32_t liveMaterials = 0;
    uint32_t slotCount = 0;
};

}  // namespace materialkit
