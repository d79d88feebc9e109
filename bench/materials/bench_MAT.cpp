// The texture fill of a 1024 x 1024 A8R8G8B8 texture with its 8 levels, from
// "SZTX" chunks and from one zlib stream, straight into the locked levels,
// next to zlib's uncompress of the same stream into one block followed by a
// memcpy of its rows into the levels. Each pair prints its time ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "platform/window/window.h"
#include "tools/texture_writers/TextureWriter.h"

namespace {

// Times three ways of writing the same pixels into one device texture. The levels are packed
// before the timed loops start, so a figure covers decoding and writing but no compression. The
// driver, the texture and the source levels are built on first use and then shared by the
// benchmarks that run in the process. Each iteration overwrites what the one before it left in the
// texture. At the end main releases the texture first and the driver after it.
constexpr uint16_t kBenchSide = 1024;
constexpr uint8_t kBenchLevels = 8;

// The work sits in the initialiser of a local static, so it runs on the first call and later calls
// fall through. A driver that does not start ends the process, because no benchmark here can go on
// without a device.
void StartDriver() {
    static bool started = [] {
        WNDCLASSEXA c{};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "MAT Bench";
        RegisterClassExA(&c);
        HWND window = CreateWindowExA(0, "MAT Bench", "Textures", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        GDRV_fn_vSetSettingsPath("/nonexistent/kolm_bench_MAT.ini");  // defaults
        if (!GDRV_fn_bCreateDriver(window, 1, 800, 600)) {
            std::fprintf(stderr, "bench_MAT: the driver did not start\n");
            std::exit(1);
        }
        return true;
    }();
    (void)started;
}

// Level data that pack about as well as a real texture: smooth gradients
// with a little noise.
const std::vector<uint8_t>& Levels() {
    static const std::vector<uint8_t> levels = [] {
        std::vector<uint8_t> bytes(texwriters::levelDataSize(5, kBenchSide, kBenchSide, kBenchLevels));
        // The fixed seed gives the same bytes in each process, so the packed sizes and times stay
        // comparable between runs.
        uint32_t noise = 1;
        for (size_t i = 0; i < bytes.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            // i >> 2 is the pixel and i & 3 the byte within it: the gradient rises by one every 97
            // pixels, the four bytes lie 40 apart, and the noise adds 0 to 3. Byte 391 is byte 3
            // of pixel 97, so it gets 1 + 120 plus noise, 121 to 124. The cast wraps larger sums
            // to 8 bits.
            bytes[i] = static_cast<uint8_t>((i >> 2) / 97 + (i & 3) * 40 + ((noise >> 28) & 3));
        }
        return bytes;
    }();
    return levels;
}

// The payload after the header.
std::vector<uint8_t> Packed(texwriters::Packing packing) {
    texwriters::Texture t;
    t.width = t.height = kBenchSide;
    t.levels = kBenchLevels;
    t.formatClass = 5;
    t.packing = packing;
    t.levelData = Levels();
    std::vector<uint8_t> payload = texwriters::writeTexture(t);
    return std::vector<uint8_t>(payload.begin() + MAT_C_TextureHeaderSize, payload.end());
}

MAT_cl_Texture* Target() {
    static MAT_cl_Texture* texture = [] {
        StartDriver();
        MAT_cl_Texture* t = MAT_fn_pstAllocTexture();
        GDRV_fn_vCreateTextureHandle(t, 5, kBenchLevels, kBenchSide, kBenchSide, 0);
        // The level count read back tells whether creation worked; the peer locks levels 0 to 7
        // and needs all of them to exist.
        if (t->m_ucLevelCount != kBenchLevels) {
            std::fprintf(stderr, "bench_MAT: the texture was not created\n");
            std::exit(1);
        }
        return t;
    }();
    return texture;
}

void Ours(benchmark::State& state, texwriters::Packing packing, uint8_t fillFlag) {
    MAT_cl_Texture* texture = Target();
    const std::vector<uint8_t> data = Packed(packing);
    for (auto _ : state) {
        // Set again for each fill, since the chunk and stream benchmarks share this texture and
        // need different flags.
        texture->m_ucFillFlags = fillFlag;
        if (!GDRV_fn_bFillTextureFromStream(texture, data.data(), 5, static_cast<uint32_t>(data.size()))) {
            state.SkipWithError("the fill failed");
            break;
        }
    }
    // Counts unpacked bytes, as the peer does, so the rates compare whatever the packed sizes are.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Levels().size()));
}

void BM_Fill_Chunks(benchmark::State& state) { Ours(state, texwriters::Packing::Chunks, MAT_C_FillChunks); }
void BM_Fill_Stream(benchmark::State& state) { Ours(state, texwriters::Packing::Stream, MAT_C_FillZlib); }

// The peer: uncompress the one stream into a block, then copy its rows.
void BM_Uncompress_Memcpy(benchmark::State& state) {
    MAT_cl_Texture* texture = Target();
    const std::vector<uint8_t> data = Packed(texwriters::Packing::Stream);
    std::vector<uint8_t> block(Levels().size());
    for (auto _ : state) {
        // uncompress reads this as the room in the block and overwrites it with the bytes written,
        // so it is reset in each iteration.
        uLongf size = static_cast<uLongf>(block.size());
        // The zlib stream starts four bytes into the payload, so the pointer and the length both
        // move by 4.
        if (uncompress(block.data(), &size, data.data() + 4, static_cast<uLong>(data.size() - 4)) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        const uint8_t* from = block.data();
        for (uint32_t level = 0; level < kBenchLevels; ++level) {
            D3DLOCKED_RECT locked{};
            texture->m_pstTexture->LockRect(level, &locked, nullptr, 0);
            // The side halves per level, from 1024 at level 0 to 8 at level 7. Rows in the block
            // are packed tightly at side * 4 bytes while the locked rows are Pitch apart, hence
            // one memcpy per row. The source pointer runs on across levels, 5,592,320 bytes in
            // all.
            const uint32_t side = kBenchSide >> level;
            for (uint32_t row = 0; row < side; ++row, from += side * 4)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch, from, side * 4);
            texture->m_pstTexture->UnlockRect(level);
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Levels().size()));
}

BENCHMARK(BM_Fill_Chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int result = RunBenchmarksWithRatios(argc, argv, {
        {"texture fill from SZTX chunks", "BM_Fill_Chunks", "BM_Uncompress_Memcpy"},
        {"texture fill from one zlib stream", "BM_Fill_Stream", "BM_Uncompress_Memcpy"},
    });
    // If no benchmark in this process has called Target, this call starts the driver and creates
    // the texture just to release them.
    MAT_fn_vReleaseTexture(Target());
    GDRV_fn_vDestroyDriver();
    return result;
}
