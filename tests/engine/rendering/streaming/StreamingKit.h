#pragma once
// A driver on the in-memory device with the shared texture table, its
// streamer, the loaders of the grid, the cell packs and the textures, and a
// frame clock the test sets; helpers that make the grid and pack entries,
// material slots on shared entries, and release everything at the end.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/rendering/streaming/detail/STX_Module.h"
#include "engine/rendering/streaming/detail/STX_RevudOdoruva.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"
#include "tools/streaming_writers/StreamingWriters.h"

namespace streamingkit {

namespace sw = stxwriters;

class StreamingTest : public texturekit::TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        STX_fn_vRegisterLoaders();
        MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
        MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
        MAT_g_pstDeferredRelease->m_ucStreamingOn = 1;
        m_timer = TIM_st_Timer{};
        m_timer.m_ulFrameCounter = 1000;
        TIM_g_pstTimer = &m_timer;
    }
    void TearDown() override {
        for (STX_st_RevudOdoruva* g : m_grids) {
            if (BIG_g_pstReader) LOA_fn_bForgetAddress(g, BIG_g_pstReader);
            STX_fn_vDelete(g);
        }
        m_grids.clear();
        for (auto& s : m_slots) MAT_fn_vReleaseTextureSlot(s.get());
        m_slots.clear();
        MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
        MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
        MAT_g_pstDeferredRelease = nullptr;
        MAT_g_pstTextureSlots = nullptr;
        releaseLoadedTextures();
        TIM_g_pstTimer = nullptr;
        TextureTest::TearDown();
    }

    // The textures the packs left loaded in the directory (with the
    // directory's reference).
    static void releaseLoadedTextures() {
        BIG_st_Reader* r = BIG_g_pstReader;
        if (!r) return;
        for (uint32_t i = 0; i < r->m_ulEntryCount; ++i) {
            void* address = r->m_pstEntries[i].m_pvAddress;
            if (!address || address == MAT_g_pstDefaultTexture ||
                BIG_fn_uwGetEntryType(r->m_pstEntries[i].m_ulKey) != LOA_k_TypeTexture)
                continue;
            for (int guard = 0; guard < 64 && r->m_pstEntries[i].m_pvAddress == address; ++guard)
                MAT_fn_vReleaseTexture(static_cast<MAT_cl_Texture*>(address));
        }
    }

    static bigbuild::Entry texture(uint32_t key, uint16_t side = 8, uint32_t argb = 0xFF204060u) {
        return textureEntry(key, sw::solidTexture(side, argb));
    }
    static sw::PackItem item(uint32_t key, uint16_t side = 8, uint32_t argb = 0xFF204060u) {
        return sw::PackItem{key, sw::solidTexture(side, argb)};
    }
    // Loads a grid entry as the world does (flags 0) and keeps it for the end.
    STX_st_RevudOdoruva* loadGrid(uint32_t key) {
        auto* g = static_cast<STX_st_RevudOdoruva*>(load(key));
        if (g) m_grids.push_back(g);
        return g;
    }
    // A material slot on the shared entry of the key, holding an own
    // (low-resolution) texture of the given side.
    MAT_st_TextureSlot* slotOn(uint32_t key, uint16_t ownSide = 4) {
        m_slots.push_back(std::make_unique<MAT_st_TextureSlot>());
        MAT_st_TextureSlot* s = m_slots.back().get();
        MAT_fn_vInitTextureSlot(s);
        MAT_fn_vJoinSharedTexture(key, s);
        MAT_cl_Texture* own = GDRV_fn_pstNewTextureHandle();
        GDRV_fn_vCreateTextureHandle(own, GDRV_k_FormatA8R8G8B8, 1, ownSide, ownSide, 0);
        own->m_ucRecordFlags = MAT_C_TextureNotRegistered;
        own->m_uwRefCount = 1;
        s->m_pstLowResTexture = own;
        return s;
    }
    MAT_st_TextureTableEntry* entryOf(uint32_t key) {
        return MAT_fn_pstSharedTextureEntry(MAT_fn_uwFindSharedTexture(key));
    }
    static MAT_cl_Texture* loadedTexture(uint32_t key) {
        const int32_t e = BIG_fn_lFindKey(BIG_g_pstReader, key);
        return e < 0 ? nullptr : static_cast<MAT_cl_Texture*>(BIG_g_pstReader->m_pstEntries[e].m_pvAddress);
    }
    // Requests the cell's pack and lets the loader deliver it.
    static void requestAndFlush(STX_st_Cell* cell) {
        STX_fn_vRequestCell(cell);
        LOA_fn_vFlush();
    }

    TIM_st_Timer m_timer{};
    std::vector<STX_st_RevudOdoruva*> m_grids;
    std::vector<std::unique_ptr<MAT_st_TextureSlot>> m_slots;
};

}  // namespace streamingkit
