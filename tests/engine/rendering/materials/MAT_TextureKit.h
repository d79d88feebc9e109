#pragma once
// A driver on the in-memory device, a loader context with the texture
// loader registered, and helpers that read texture resources through the
// load cursor and read back what landed in the levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/texture_writers/TextureWriter.h"

namespace texturekit {

namespace tw = texwriters;

// The bytes of every level as rows of `rowBytes >> level` (non-block) or
// the locked pitch (block classes) over `height >> level` rows (block rows
// for block classes): what the loader copied, without the pitch's padding.
inline std::vector<uint8_t> levelBytes(MAT_cl_Texture* texture, uint32_t rowBytes, bool block) {
    std::vector<uint8_t> out;
    uint32_t height = texture->m_uwHeight;
    for (uint32_t level = 0; level < texture->m_ucLevelCount; ++level, height >>= 1) {
        void* bits = nullptr;
        uint16_t pitch = 0;
        if (!GDRV_fn_bLockTextureLevel(texture, level, GDRV_C_LockReadOnly, &bits, &pitch)) {
            ADD_FAILURE() << "level " << level << " cannot be locked";
            return out;
        }
        const uint32_t size = block ? pitch : rowBytes >> level;
        const uint32_t rows = block ? (height + 3) / 4 : height;
        for (uint32_t r = 0; r < rows; ++r) {
            const auto* row = static_cast<const uint8_t*>(bits) + size_t(r) * pitch;
            out.insert(out.end(), row, row + size);
        }
        GDRV_fn_vUnlockTextureLevel(texture, level);
    }
    return out;
}

inline bool allZero(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
        if (b) return false;
    return true;
}

// A 32-bit texel of a level (little-endian ARGB).
inline uint32_t texel32(MAT_cl_Texture* texture, uint32_t level, uint32_t x, uint32_t y) {
    void* bits = nullptr;
    uint16_t pitch = 0;
    if (!GDRV_fn_bLockTextureLevel(texture, level, GDRV_C_LockReadOnly, &bits, &pitch)) return 0xDEADBEEF;
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(bits) + size_t(y) * pitch + 4 * x, 4);
    GDRV_fn_vUnlockTextureLevel(texture, level);
    return v;
}

class TextureTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(LOA_k_TypeTexture, MAT_fn_lLoadTexture);
        MAT_fn_vCreateDefaultTexture();
        m_path = ::testing::TempDir() + "kolm-mat-texture-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        for (MAT_cl_Texture* t : m_owned) MAT_fn_vReleaseTexture(t);
        m_owned.clear();
        MAT_fn_vReleaseDefaultTexture();
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
        DriverTest::TearDown();
    }
    // Releases the record at the end of the test.
    MAT_cl_Texture* own(MAT_cl_Texture* texture) {
        if (texture) m_owned.push_back(texture);
        return texture;
    }
    // Reads one texture from `payload` through the load cursor of an entry
    // that holds exactly these bytes (no keys).
    MAT_cl_Texture* fromPayload(const std::vector<uint8_t>& payload) {
        setEntry(payload);
        return own(MAT_fn_pstTextureFromStream(static_cast<uint32_t>(payload.size())));
    }
    // Points the reader's cursors at an entry of these payload bytes.
    void setEntry(const std::vector<uint8_t>& payload) {
        ByteWriter w;
        w.u32(0);
        w.bytes(payload.data(), payload.size());
        m_entry = w.take();
        ASSERT_TRUE(BIG_fn_bSetCursors(BIG_g_pstReader, m_entry.data(), static_cast<uint32_t>(m_entry.size())));
    }
    const uint8_t* entryEnd() const { return m_entry.data() + m_entry.size(); }
    // Opens a bigfile of these entries as the reader's.
    void open(const std::vector<bigbuild::Entry>& entries) {
        ASSERT_TRUE(bigbuild::writeFile(m_path, bigbuild::build(entries).bytes));
        ASSERT_TRUE(BIG_fn_bOpenRead(m_path.c_str()));
        ASSERT_TRUE(BIG_fn_bReadDirectory());
    }
    void* load(uint32_t key, uint16_t flags = 0) {
        void* result = reinterpret_cast<void*>(1);
        EXPECT_TRUE(LOA_fn_bRequestLoad(key, flags, 0, &result));
        LOA_fn_vFlush();
        return result;
    }
    static bigbuild::Entry textureEntry(uint32_t key, const std::vector<uint8_t>& payload) {
        bigbuild::Entry e;
        e.key = key;
        e.type = LOA_k_TypeTexture;
        e.payload = payload;
        return e;
    }

    std::string m_path;
    std::vector<uint8_t> m_entry;
    std::vector<MAT_cl_Texture*> m_owned;
};

}  // namespace texturekit
