// The visibility task collects a slot's occlusion answers on a worker thread
// reading the frame's snapshot: the answers land on the visuals' copies
// while the frame's other tasks keep writing the live visuals.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// The snapshot of this test: an object's copy hangs off its user word.
GFX_st_Visual* CopyOf(OBJ_cl_GameObject* o) { return reinterpret_cast<GFX_st_Visual*>(o->m_ulUserWord); }

// Starts from the services in force and replaces only the lookup of an object's visual copy.
GFX_st_Services WithSnapshot() {
    GFX_st_Services entries = GFX_g_stServices;
    entries.m_pfnObjectVisualCopy = &CopyOf;
    return entries;
}

class SlotCollectionThreads : public driverkit::DriverTest {};

TEST_F(SlotCollectionThreads, TheCollectionOnAWorkerWritesOnlyTheSnapshotCopies) {
    ASSERT_TRUE(create());
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, GFX_k_stDefaultServices, WithSnapshot());
    auto context = std::make_unique<GDRV_st_RendererContext>();
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    // The collection is given no context, so it has to find this one through the global.
    GDRV_g_pstRenderer = context.get();
    constexpr uint32_t kSlot = 4;
    constexpr uint32_t kObjects = 64;
    context->m_ucSlotIndex = kSlot;

    // The object holds the addresses of its neighbours live and copy, so an Owned must not move.
    // The vector therefore keeps pointers, and its growth leaves the structs in place.
    struct Owned {
        OBJ_cl_GameObject object{};
        GFX_st_Visual live{};
        GFX_st_Visual copy{};
    };
    std::vector<std::unique_ptr<Owned>> owned;
    for (uint32_t i = 0; i < kObjects; ++i) {
        auto o = std::make_unique<Owned>();
        o->object.m_ulIdentity = OBJ_k_Id_Visual;
        o->object.m_pstVisual = &o->live;
        o->object.m_ulUserWord = reinterpret_cast<uintptr_t>(&o->copy);
        const int32_t index = GDRV_fn_lNewQueryIndex();
        IDirect3DQuery9* query = *BAS_fn_pGetElement(&GDRV_g_pstDriver->m_stOcclusionQueries, uint32_t(index));
        // Odd objects get the answer 5 and even ones 4, one on each side of the limit the checks
        // below expect: 4 counts as occluded, 5 as visible.
        d3d9_testing::ScriptQuery(query, {d3d9_testing::DwordAnswer(i % 2 ? 5 : 4)});
        // The query index goes on the copy alone; the live visual's field is overwritten with
        // round numbers during the collection.
        o->copy.m_lQueryIndex = index;
        GDRV_fn_vPushSlotEntry(&context->m_astSlotLists[kSlot], &o->object, index);
        owned.push_back(std::move(o));
    }

    // The other tasks of the frame write the live visuals meanwhile.
    std::atomic<bool> done{false};
    // The worker collects, then drops as many leading entries as were collected, and sets done
    // last. The main thread leaves the slot list alone until then.
    std::thread visibility([&] {
        const uint32_t n = GDRV_fn_ulCollectSlotQueryResults(true);
        GDRV_fn_vDropLeadingEntries(&context->m_astSlotLists[kSlot], n);
        done = true;
    });
    uint32_t round = 0;
    // The body runs at least once even if the worker finishes first, so round - 1 is always the
    // last value written to the live visuals.
    do {
        for (std::unique_ptr<Owned>& o : owned) {
            o->live.m_ulOcclusionWord = round;
            o->live.m_ucVisible = static_cast<uint8_t>(round);
            o->live.m_lQueryIndex = int32_t(round);
        }
        ++round;
        std::this_thread::yield();
    } while (!done);
    // Besides ending the worker before the results are read, the join is required because
    // destroying a joinable std::thread terminates the program.
    visibility.join();

    // An empty list means all 64 queries were answered and their entries dropped.
    EXPECT_EQ(context->m_astSlotLists[kSlot].m_stObjects.m_ulCount, 0u);
    for (uint32_t i = 0; i < kObjects; ++i) {
        SCOPED_TRACE(i);
        const Owned& o = *owned[i];
        // For an even object the word is 1u << 4, or 16: the bit of the slot that found it
        // occluded.
        EXPECT_EQ(o.copy.m_ulOcclusionWord, i % 2 ? 0u : 1u << kSlot);
        EXPECT_EQ(o.copy.m_ucVisible, i % 2 ? 0xFF : 0);
        EXPECT_EQ(o.copy.m_lQueryIndex, -1);
        // Had the collection written a live visual after the last round, this word could differ
        // from that round's number.
        EXPECT_EQ(o.live.m_ulOcclusionWord, round - 1) << "the live visual is the other tasks'";
    }
    GDRV_fn_vFreeSlotList(&context->m_astSlotLists[kSlot]);
    // The global is restored before the context is released at the end of the scope, so it never
    // points at a freed one.
    GDRV_g_pstRenderer = saved;
}

}  // namespace
