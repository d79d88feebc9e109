// Frames as the scheduler runs them: three object threads change their
// lights (colour, position) for frame f + 1 while the drawing thread draws
// frame f from the snapshot stored after frame f's updates; the store runs
// between the two, with no thread in either. The drawing thread must see
// frame f's values through the table, never a live light.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightSnapshot.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr uint32_t kObjectThreads = 3;
constexpr uint32_t kLightsPerThread = 8;
constexpr uint32_t kFrames = 60;
constexpr uint32_t kArenaBytes = 1u << 16;

// A double-buffered arena: frame f stores into half f % 2; a handle is the
// offset with the half in its top bit.
struct StArena {
    std::array<std::vector<uint8_t>, 2> halves{std::vector<uint8_t>(kArenaBytes), std::vector<uint8_t>(kArenaBytes)};
    uint32_t used = 0;
    uint32_t half = 0;
    std::vector<LIG_st_Light*> copies;   // by slot id, this frame's
};
StArena g_arena;
thread_local bool t_drawing = false;

void* StReserve(uint32_t bytes, uint32_t* handle) {
    bytes = (bytes + 15u) & ~15u;
    if (g_arena.used + bytes > kArenaBytes) return nullptr;
    *handle = g_arena.used | (g_arena.half << 31);
    void* p = g_arena.halves[g_arena.half].data() + g_arena.used;
    g_arena.used += bytes;
    return p;
}
void* StAddress(uint32_t handle, uint32_t bytes) {
    const uint32_t offset = handle & 0x7FFFFFFFu;
    if (offset + bytes > kArenaBytes) return nullptr;
    return g_arena.halves[handle >> 31].data() + offset;
}
LIG_st_Light* StCopy(const LIG_st_Light* live) {
    return live->m_uwSlotId < g_arena.copies.size() ? g_arena.copies[live->m_uwSlotId] : nullptr;
}
bool StDrawing() { return t_drawing; }

struct StLight {
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    LIG_st_Light* light = nullptr;
};

TEST(LightSnapshotThreads, DrawingReadsTheStoredFrameWhileObjectsMoveOn) {
    const LIG_st_Services saved = LIG_g_stServices;
    LIG_g_stServices.m_pfnReserve = &StReserve;
    LIG_g_stServices.m_pfnHandleAddress = &StAddress;
    LIG_g_stServices.m_pfnLightCopy = &StCopy;
    LIG_g_stServices.m_pfnThreadReadsSafeData = &StDrawing;
    LIG_fn_vInitLightTable();
    std::vector<StLight> lights(kObjectThreads * kLightsPerThread);
    for (StLight& s : lights) {
        s.light = LIG_fn_pstCreateLight();
        s.light->m_ucKind = LIG_k_KindPoint;
        s.light->m_pstMatrix = &s.matrix;
        // Slots are taken before the frames run: registration never
        // overlaps the drawing thread's view-space computation.
        LIG_fn_vRegisterLight(s.light);
    }
    // The frame's values of light i.
    auto red = [](uint32_t frame, uint32_t i) { return float(frame * 100 + i) / 65536.0f; };

    std::atomic<uint32_t> wrong{0}, drawn{0};
    std::barrier frameEnd(kObjectThreads + 2);   // objects, drawing, and the store
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kObjectThreads; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t frame = 1; frame <= kFrames; ++frame) {
                for (uint32_t k = 0; k < kLightsPerThread; ++k) {
                    const uint32_t i = t * kLightsPerThread + k;
                    StLight& s = lights[i];
                    s.matrix.T = {float(frame), float(i), 0.0f};
                    LIG_fn_vSetColor(s.light, red(frame, i), 0.0f, 0.0f, 1.0f);
                    LIG_fn_vUpdateLight(s.light);
                }
                frameEnd.arrive_and_wait();   // the frame's updates are done
                frameEnd.arrive_and_wait();   // the store has run
            }
        });
    threads.emplace_back([&] {
        t_drawing = true;
        for (uint32_t frame = 1; frame <= kFrames; ++frame) {
            // Draws the previous frame's snapshot while the objects update.
            if (frame > 1) {
                LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
                for (uint32_t i = 0; i < lights.size(); ++i) {
                    const LIG_st_Light* copy = LIG_fn_pstGetRegisteredLight(uint16_t(i));
                    if (!copy || copy == lights[i].light || copy->m_afColor[0] != red(frame - 1, i) ||
                        copy->m_pstMatrix->T.x != float(frame - 1))
                        ++wrong;
                    ++drawn;
                }
            }
            frameEnd.arrive_and_wait();
            frameEnd.arrive_and_wait();
        }
    });
    // The store: each light copied into this frame's half, then the table's snapshot.
    std::vector<std::array<MATH_st_Matrix, 1>> stored(lights.size() * 2);
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
        frameEnd.arrive_and_wait();
        g_arena.half = frame % 2;
        g_arena.used = 0;
        g_arena.copies.assign(lights.size(), nullptr);
        for (uint32_t i = 0; i < lights.size(); ++i) {
            uint32_t handle;
            auto* copy = static_cast<LIG_st_Light*>(StReserve(sizeof(LIG_st_Light), &handle));
            ASSERT_NE(copy, nullptr);
            std::memcpy(static_cast<void*>(copy), lights[i].light, sizeof(LIG_st_Light));
            MATH_st_Matrix& m = stored[g_arena.half * lights.size() + i][0];
            m = lights[i].matrix;
            copy->m_pstMatrix = &m;
            g_arena.copies[i] = copy;
        }
        LIG_fn_vSnapshotLightTable();
        frameEnd.arrive_and_wait();
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(drawn.load(), (kFrames - 1) * lights.size());
    for (StLight& s : lights) LIG_fn_vDestroyLight(s.light);
    LIG_fn_vCloseLightTable();
    LIG_g_stServices = saved;
}

}  // namespace
