// The driver record and the handles it holds follow a real heap compaction
// (in a child process: a compaction moves every block of the process).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Both arrays use one index order, so g_apvNew[i] is where the block at g_apvOld[i] went. They are
// static storage outside the heap, so the compaction cannot move them.
const void* g_apvOld[5];  // driver, colour handle, depth handle, declaration table, callback argument
void* g_apvNew[5];        // their addresses after the compaction

// Given to compactThroughHole as its callback. It takes the expected addresses straight from the
// memory module, then lets the driver translate its own pointers, so the checks compare two
// separate answers.
void RelocateAll(uint32_t) {
    for (int i = 0; i < 5; ++i) g_apvNew[i] = MEM_fn_pvRelocatedAddress(g_apvOld[i]);
    GDRV_fn_vRelocateDriverOnce();
}

bool CompactAndCheck() {
    // Taken before the blocks under test are allocated and handed back at the compaction; the
    // check that the driver moved depends on there being room to move into.
    void* hole = compactionkit::takeCompactionHole();
    auto* driver = static_cast<GDRV_cl_Driver*>(MEM_fn_pvAlloc(sizeof(GDRV_cl_Driver)));
    // With the record zeroed, every pointer not set below is null, so the relocation also meets
    // empty members such as the depth handle of entry 1.
    std::memset(static_cast<void*>(driver), 0, sizeof(GDRV_cl_Driver));
    GDRV_g_pstDriver = driver;
    // Stand-in objects: never released by this test.
    static int colourObject, depthObject;
    // The sizes 1111 and 2222 differ so that a mix-up of the two handles would show after the
    // move.
    GDRV_st_Handle* colour = GDRV_fn_pstWrapResource(reinterpret_cast<IUnknown*>(&colourObject), 1111, 1);
    GDRV_st_Handle* depth = GDRV_fn_pstWrapResource(reinterpret_cast<IUnknown*>(&depthObject), 2222, 0);
    GDRV_fn_vAddResourceRef(colour);
    GDRV_fn_vAddResourceRef(colour);  // held twice: by entries 0 and 1
    GDRV_fn_vAddResourceRef(depth);
    driver->m_ulRenderTargetCount = 2;
    driver->m_astRenderTargets[0].m_pstColour = colour;
    driver->m_astRenderTargets[0].m_pstDepth = depth;
    // Each entry has its own copy of the pointer, so translating entry 0 alone would leave this
    // one at the old address.
    driver->m_astRenderTargets[1].m_pstColour = colour;
    driver->m_astRenderTargets[1].m_uwWidth = 321;
    driver->m_ppstVertexDeclarations =
        static_cast<IDirect3DVertexDeclaration9**>(MEM_fn_pvAlloc(81 * sizeof(IDirect3DVertexDeclaration9*)));
    std::memset(driver->m_ppstVertexDeclarations, 0, 81 * sizeof(IDirect3DVertexDeclaration9*));
    driver->m_uwVertexDeclarationCount = 81;
    void* argument = MEM_fn_pvAlloc(64);
    std::memset(argument, 0x5A, 64);
    // Only the third member points into the heap; it is the one read back below as m_pvFirst.
    const GDRV_st_ResetCallback callback{nullptr, nullptr, argument, nullptr};
    BAS_fn_ulPushValue(&driver->m_stResetCallbacks, &callback);
    driver->m_pstCaps = static_cast<D3DCAPS9*>(MEM_fn_pvAlloc(sizeof(D3DCAPS9)));
    driver->m_pstCaps->MaxTextureWidth = 4096;
    // The addresses must be noted before the compaction, in the order that g_apvOld promises.
    const void* old[5] = {driver, colour, depth, driver->m_ppstVertexDeclarations, argument};
    std::memcpy(g_apvOld, old, sizeof old);

    compactionkit::compactThroughHole(hole, RelocateAll);
    // From here on the locals driver, colour, depth and argument hold old addresses, so everything
    // is reached again through the global pointer.
    GDRV_cl_Driver* moved = GDRV_g_pstDriver;
    KIT_CHECK(moved != g_apvOld[0], "the driver moved");
    KIT_CHECK(moved == g_apvNew[0]);
    GDRV_st_Handle* newColour = moved->m_astRenderTargets[0].m_pstColour;
    KIT_CHECK(newColour == g_apvNew[1]);
    KIT_CHECK(moved->m_astRenderTargets[1].m_pstColour == newColour, "a shared handle is translated in both entries");
    KIT_CHECK(newColour->m_ulSize == 1111 && newColour->m_uwRefCount == 2);
    KIT_CHECK(moved->m_astRenderTargets[0].m_pstDepth == g_apvNew[2]);
    KIT_CHECK(moved->m_astRenderTargets[0].m_pstDepth->m_ulSize == 2222);
    KIT_CHECK(moved->m_astRenderTargets[1].m_uwWidth == 321);
    KIT_CHECK(static_cast<void*>(moved->m_ppstVertexDeclarations) == g_apvNew[3]);
    auto* callbacks = static_cast<GDRV_st_ResetCallback*>(moved->m_stResetCallbacks.m_pvData);
    KIT_CHECK(callbacks[0].m_pvFirst == g_apvNew[4]);
    KIT_CHECK(static_cast<unsigned char*>(callbacks[0].m_pvFirst)[63] == 0x5A);
    // The capability block has no slot in the address arrays; its move is checked by content
    // alone.
    KIT_CHECK(moved->m_pstCaps->MaxTextureWidth == 4096);
    MEM_g_stServices = MEM_k_stDefaultServices;
    GDRV_g_pstDriver = nullptr;
    return compactionkit::checksHeld();
}

TEST(DriverRelocation, RecordAndHandlesFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck); }

}  // namespace
