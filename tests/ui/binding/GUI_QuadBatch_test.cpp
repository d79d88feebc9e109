// The UI quad batch on the in-memory device: the frame's device state, the
// batching of equal states, blend and addressing states, the vertex layout,
// the three rotating buffers, their life across a device reset and a heap
// compaction, and the fixed regions of the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"
#include "tests/ui/binding/QuadKit.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/widgets/Widgets.h"

namespace {

using namespace quarn;
using quadkit::Quad;
using quadkit::TexturedState;

// Lends the tests up to three small textures and a writer that sends textured quads one at a time.
// The textures belong to the fixture, so its teardown releases them before the base fixture's own
// teardown runs.
class QuadBatchTest : public quadkit::QuadDeviceTest {
protected:
    void TearDown() override {
        // A record that no test asked for still has a null texture and is skipped.
        for (MAT_cl_Texture& t : m_astTextures)
            if (t.m_pstTexture) t.m_pstTexture->Release();
        quadkit::QuadDeviceTest::TearDown();
    }
    // A texture record over a small device texture.
    MAT_cl_Texture* texture(size_t i) {
        // The device texture is made on the first request and kept, so texture(0) gives the same
        // record and the same device texture each time. The batching tests rely on that: a second
        // quad with texture(0) is the same state, not a new one.
        MAT_cl_Texture& t = m_astTextures[i];
        if (!t.m_pstTexture)
            m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t.m_pstTexture, nullptr);
        t.m_uwWidth = t.m_uwHeight = 4;
        return &t;
    }
    // Writes n quads one by one, each committed before the next. The place to write comes from the
    // commit, not from stepping v by four, because a full region restarts at its beginning and the
    // next quad then belongs there. The left edge cycles through 64 positions, so large counts
    // stay at small coordinates.
    void texturedQuads(uint32_t slot, MAT_cl_Texture* tex, uint32_t n, float x = 0) {
        UIVertex* v = SetTexturedBatchState(slot, TexturedState(tex));
        for (uint32_t i = 0; i < n; ++i) {
            WriteTexturedQuad(Quad(x + static_cast<float>(i % 64), 10, 8, 8), v);
            v = CommitTexturedQuads(slot, 1);
        }
    }
    // Value-initialised, because a null m_pstTexture is what marks a texture as not yet made.
    MAT_cl_Texture m_astTextures[3]{};
};

// The value starts at 0, so a query that writes nothing reads as 0.
DWORD State(IDirect3DDevice9* device, D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

TEST_F(QuadBatchTest, AFrameWithoutQuadsSetsTheUiStateAndPutsBackTheEightStatesItSaved) {
    struct Saved {
        D3DRENDERSTATETYPE state;
        DWORD before;
        DWORD inFrame;
    };
    // For each state, the value set before the frame and the value expected inside it. Six of them
    // differ, which shows that the frame sets them and that the end puts them back. Depth writing
    // and the depth function are expected to be the same in the frame as before it.
    const Saved saved[] = {
        {D3DRS_CULLMODE, D3DCULL_CW, D3DCULL_NONE},   {D3DRS_ZENABLE, 1, 0},
        {D3DRS_ZWRITEENABLE, 1, 1},                   {D3DRS_ZFUNC, D3DCMP_LESS, D3DCMP_LESS},
        {D3DRS_ALPHATESTENABLE, 1, 0},                {D3DRS_STENCILENABLE, 1, 0},
        {D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT, D3DBLENDOP_ADD}, {D3DRS_COLORWRITEENABLE, 7, 15},
    };
    // The second pass repeats the frame with a horizontal screen offset. Only the x translation in
    // the shader constants may change with it.
    for (const int32_t offset : {0, 64}) {
        SCOPED_TRACE(offset);
        for (const Saved& s : saved) m_pDevice->SetRenderState(s.state, s.before);
        EngineZQV::Get()->m_lScreenOffsetX = offset;
        BeginQuadBatch();
        float c[16] = {};
        m_pDevice->GetVertexShaderConstantF(0, c, 4);
        // Four rows that take pixels to clip space. With offset 0, x 0 gives -1 and x 1280 gives
        // 1280 / 640 - 1 = 1; y 0 gives 1 and y 720 gives -1. An offset of 64 adds 64 / 640 = 0.1
        // to x.
        const float expected[16] = {1.0f / 640, 0, 0, offset / 640.0f - 1.0f, 0, -1.0f / 360, 0, 1, 0, 0, 1, 0,
                                    0, 0, 0, 1};
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(c[i], expected[i]) << "constant " << i / 4 << "." << i % 4;
        for (const Saved& s : saved) EXPECT_EQ(State(m_pDevice, s.state), s.inFrame) << "in the frame: " << s.state;
        EXPECT_EQ(State(m_pDevice, D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(State(m_pDevice, D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER));
        EndQuadBatch();
        // The old value must be back and the driver's stack for the state must be empty: a push
        // left without its pop would keep its depth above 0 even if the value happened to match.
        for (const Saved& s : saved) {
            EXPECT_EQ(State(m_pDevice, s.state), s.before) << "put back: " << s.state;
            EXPECT_EQ(m_stDriver.m_astRenderStateStacks[s.state].m_ulDepth, 0u);
        }
    }
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(GUI_g_stRunCounts.m_ulDraws, 0u);
}

// The first two calls set an equal state, so their quads gather in one batch. The third brings
// another texture, which draws the two waiting quads, and the end of the frame draws the last one.
TEST_F(QuadBatchTest, QuadsOfOneStateDrawInOneCallAndAnotherTextureFlushesThemFirst) {
    BeginQuadBatch();
    texturedQuads(0, texture(0), 1, 0);
    texturedQuads(0, texture(0), 1, 100);
    EXPECT_TRUE(draws().empty()) << "nothing drawn while the state holds";
    texturedQuads(0, texture(1), 1, 200);
    EndQuadBatch();
    const auto log = draws();
    ASSERT_EQ(log.size(), 2u);
    // Two quads of two triangles and four corners each: 4 primitives over 8 vertices. The next
    // draw therefore starts at base vertex 8.
    EXPECT_EQ(log[0].primitiveCount, 4u);
    EXPECT_EQ(log[0].numVertices, 8u);
    EXPECT_EQ(log[0].baseVertexIndex, 0);
    EXPECT_EQ(log[0].textures[0], texture(0)->m_pstTexture);
    EXPECT_EQ(log[1].primitiveCount, 2u);
    EXPECT_EQ(log[1].baseVertexIndex, 8) << "the third quad follows the first two";
    EXPECT_EQ(log[1].textures[0], texture(1)->m_pstTexture);
    for (const auto& draw : log) {
        EXPECT_EQ(draw.refusal, "");
        EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLELIST);
        EXPECT_EQ(draw.indices, GDRV_fn_pIndexBuffer(GDRV_g_pstQuadIndexBuffer));
    }
    EXPECT_EQ(GUI_g_stRunCounts.m_ulQuads, 3u);
    EXPECT_EQ(GUI_g_stRunCounts.m_ulDraws, 2u);
    // Reads the third quad back from the buffer, past the eight vertices of the first two.
    const auto v = vertices(8, 4);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].m_sX, 200);
}

// Checks the table twice: first the fields that MakeBlendState fills in, together with what it
// records in the display stack, then the render states of a real draw.
TEST_F(QuadBatchTest, BlendStatesFollowTheModeTableAndTheAlphaFirstFlag) {
    struct Case {
        int32_t mode;
        bool alphaFirst;
        DWORD source, destination;
        int8_t pixelShader;
        uint8_t flagKept;
    };
    // The flag matters by mode. In mode 2 it turns the source from one to source alpha and is
    // recorded as 1; in mode 3 the source stays one and 0 is recorded although true was passed.
    const Case cases[] = {
        {0, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0},      // the flag has no say
        {1, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 12, 0},
        {2, true, D3DBLEND_SRCALPHA, D3DBLEND_ZERO, 0, 1},             // one / zero becomes source alpha / zero
        {2, false, D3DBLEND_ONE, D3DBLEND_ZERO, 0, 0},
        {3, true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 13, 0},
        {7, false, D3DBLEND_INVSRCCOLOR, D3DBLEND_INVSRCCOLOR, 11, 0},
        {9, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 10, 1},
        {17, false, D3DBLEND_ONE, D3DBLEND_ONE, 0, 0},
        {19, false, D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, 0, 0},
        {21, false, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 0, 0},
        {22, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0},     // "Only Alpha" and the customs: mode 0's row
        {26, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0},
        {40, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0},
    };
    DisplayStack* stack = DisplayStack::Get();
    ASSERT_NE(stack, nullptr);
    // The cases share one display stack, so their order tests something too: mode 2 with the flag
    // records 1, and mode 2 without it, right after, must write 0 over that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QuadBatchState state{};
        MakeBlendState(&state, c.mode, c.alphaFirst);
        EXPECT_EQ(state.m_sSourceBlend, static_cast<int16_t>(c.source));
        EXPECT_EQ(state.m_sDestinationBlend, static_cast<int16_t>(c.destination));
        EXPECT_EQ(state.m_cPixelShader, c.pixelShader);
        EXPECT_EQ(state.m_cVertexShader, kTexturedVertexShader);
        EXPECT_EQ(state.m_cBlendKey, static_cast<int8_t>(c.mode));
        EXPECT_EQ(stack->m_iLastBlendingMode, c.mode);
        EXPECT_EQ(stack->m_ucLastAlphaBlendFirst, c.flagKept);
    }
    // What the device draws with.
    BeginQuadBatch();
    QuadBatchState state = TexturedState(texture(0));
    // Called after TexturedState, so that its blend fields are the ones the batch is given.
    MakeBlendState(&state, 2, true);
    WriteTexturedQuad(Quad(0, 0, 4, 4), SetTexturedBatchState(0, state));
    CommitTexturedQuads(0, 1);
    EndQuadBatch();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(draws()[0].RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(draws()[0].RenderState(D3DRS_SEPARATEALPHABLENDENABLE), 0u);
}

TEST(QuadBatchStates, AddressingModesOutsideMirrorClampAndBorderWrap) {
    // Pairing each mode with 15 - mode takes both axes through all sixteen values, and the two are
    // never equal, so U and V cannot be mixed up unnoticed. Mode 1, for instance, expects mirror
    // on U and, from 14, wrap on V.
    for (int32_t mode = 0; mode < 16; ++mode) {
        QuadBatchState state{};
        MakeAddressingState(&state, mode, 15 - mode);
        const auto expected = [](int32_t m) {
            return m == 1 ? D3DTADDRESS_MIRROR : m == 2 ? D3DTADDRESS_CLAMP : m == 3 ? D3DTADDRESS_BORDER : D3DTADDRESS_WRAP;
        };
        EXPECT_EQ(state.m_sAddressU, static_cast<int16_t>(expected(mode))) << mode;
        EXPECT_EQ(state.m_sAddressV, static_cast<int16_t>(expected(15 - mode))) << 15 - mode;
    }
}

// The lowest and the third byte change places while alpha and green stay: in 0x80112233 the 0x11
// and the 0x33 swap around 0x22.
TEST(QuadBatchStates, ToDeviceColorSwapsRedAndBlue) {
    EXPECT_EQ(ToDeviceColor(0x80112233u), 0x80332211u);
    EXPECT_EQ(ToDeviceColor(0xFF0000FFu), 0xFFFF0000u);
}

TEST(QuadBatchVertices, ATexturedQuadIsSixteenBytesPerCornerInTheDeclarationsOrder) {
    // Left 10.9, right 30, top 20, bottom 40.5, offset (1, -1), depth 0.5,
    // skew 2.5, u 0.25 to 0.75, v 0.5 to 1.
    const QuadDesc d{10.9f, 30.0f, 20.0f, 40.5f, 1.0f, -1.0f, 0.5f, 2.5f, 0.25f, 0.5f, 0.75f, 1.0f, 0x11223344u};
    UIVertex v[4];
    WriteTexturedQuad(d, v);
    // The bytes are little-endian, in the order x, y, depth, the constant 1, colour, u, v. Depth
    // is scaled by 32768 (0.5 gives 0x4000) and texture coordinates by 1024 (0.25 gives 0x0100).
    const uint8_t topLeft[16] = {14, 0, 19, 0, 0x00, 0x40, 1, 0, 0x44, 0x33, 0x22, 0x11, 0x00, 0x01, 0x00, 0x02};
    EXPECT_EQ(std::memcmp(&v[0], topLeft, 16), 0) << "x trunc(10.9 + 1 + 2.5), y 19, depth 16384, 1, colour, u 256, v 512";
    struct Corner {
        int16_t x, y, u, v;
    };
    // The corners run top left, bottom left, bottom right, top right, and the skew shifts only the
    // top two. On the right, 30 + 1 = 31 at the bottom and 30 + 1 + 2.5 = 33.5, cut to 33, at the
    // top; the bottom edge is 40.5 - 1 = 39.5, cut to 39.
    const Corner corners[4] = {{14, 19, 256, 512}, {11, 39, 256, 1024}, {31, 39, 768, 1024}, {33, 19, 768, 512}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].m_sX, corners[i].x) << i;
        EXPECT_EQ(v[i].m_sY, corners[i].y) << i;
        EXPECT_EQ(v[i].m_sU, corners[i].u) << i;
        EXPECT_EQ(v[i].m_sV, corners[i].v) << i;
        EXPECT_EQ(v[i].m_sW, 1);
    }
    // The coloured quad has no skew and leaves u and v as they were.
    UIVertex c[4];
    // A marker value, so that a write to u or v by the coloured path would show.
    for (UIVertex& x : c) x.m_sU = x.m_sV = 77;
    WriteColouredQuad(d, c);
    EXPECT_EQ(c[0].m_sX, 11);
    EXPECT_EQ(c[3].m_sX, 31);
    EXPECT_EQ(c[2].m_sU, 77);
    EXPECT_EQ(c[2].m_sV, 77);
    // Negative positions truncate toward zero.
    WriteColouredQuad(QuadDesc{-3.7f, -1.2f, -0.5f, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, c);
    // Rounding down would give -4 here and -1 for the top edge of -0.5.
    EXPECT_EQ(c[0].m_sX, -3);
    EXPECT_EQ(c[0].m_sY, 0);
}

// Damaged layout data can hold coordinates that are not numbers or lie past
// the 32-bit range: both quad paths must give what the four-corner
// conversion gives for them (low 16 bits of 0x80000000, so 0), and a value
// inside the range keeps only its low 16 bits.
TEST(QuadBatchVertices, CoordinatesPastTheRangeOrNotANumberWriteTheSameInBothPaths) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float left, top, depth;
        int16_t x, y, depth16;
    };
    // The last row keeps only low bits: 70000.5 is cut to 70000, and 70000 - 65536 = 4464; -65537
    // is 0xFFFEFFFF, whose low half is -1; depth 0.25 * 32768 = 8192. In the second row the depth
    // leaves the range only once scaled, since 1e6 * 32768 is about 3.3e10.
    const Case cases[] = {
        {"not a number", nan, nan, nan, 0, 0, 0},
        {"past the range", 3e9f, -3e9f, 1e6f, 0, 0, 0},
        {"infinite", inf, -inf, -inf, 0, 0, 0},
        {"inside the range, past 16 bits", 70000.5f, -65537.0f, 0.25f, 4464, -1, 8192},
    };
    for (const Case& k : cases) {
        // Left equals right and top equals bottom, with no offset or skew, so the first corner
        // alone carries the values under test.
        const QuadDesc d{k.left, k.left, k.top, k.top, 0, 0, k.depth, 0, 0, 0, 0, 0, 0};
        UIVertex textured[4], coloured[4];
        WriteTexturedQuad(d, textured);
        WriteColouredQuad(d, coloured);
        for (const UIVertex* v : {&textured[0], &coloured[0]}) {
            EXPECT_EQ(v->m_sX, k.x) << k.what;
            EXPECT_EQ(v->m_sY, k.y) << k.what;
            EXPECT_EQ(v->m_sDepth, k.depth16) << k.what;
        }
    }
}

// Four frames over three buffers: the first three must all differ and the fourth must come back to
// the first.
TEST_F(QuadBatchTest, EachFrameWritesTheNextOfTheThreeBuffers) {
    std::vector<IDirect3DVertexBuffer9*> streams;
    for (int frame = 0; frame < 4; ++frame) {
        // Clears the log, so that each frame is checked for exactly one draw of its own.
        d3d9_testing::ClearDraws(m_pDevice);
        BeginQuadBatch();
        texturedQuads(0, texture(0), 1);
        EndQuadBatch();
        ASSERT_EQ(draws().size(), 1u);
        streams.push_back(draws()[0].stream0);
        EXPECT_EQ(draws()[0].streams[0].stride, 16u);
    }
    EXPECT_NE(streams[0], streams[1]);
    EXPECT_NE(streams[1], streams[2]);
    EXPECT_NE(streams[0], streams[2]);
    EXPECT_EQ(streams[3], streams[0]);
    for (uint32_t i = 0; i < kQuadBufferCount; ++i) {
        const GDRV_st_BufferHandle* handle = g_QuadBatch.m_apBuffers[i];
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->m_uwRefCount, 1u);
        EXPECT_EQ(handle->m_ulByteSize, kQuadBufferBytes);
        EXPECT_EQ(handle->m_ulCreationFlags, 3u);
        EXPECT_EQ(handle->m_ulCount, kQuadBufferBytes);
    }
    // The array has an entry beyond the three buffers, and it stays null.
    EXPECT_EQ(g_QuadBatch.m_apBuffers[kQuadBufferCount], nullptr);
}

// Direct3D 9 refuses a reset while default-pool resources are still held, so one successful reset
// shows that the buffers were released in time. The batch must then have new ones and draw with
// them without further setup.
TEST_F(QuadBatchTest, ADeviceLossAndResetMakeTheBuffersAgainThroughTheResetCallbacks) {
    IDirect3DVertexBuffer9* before = GDRV_fn_pVertexBuffer(g_QuadBatch.m_apBuffers[0]);
    ASSERT_NE(before, nullptr);
    // The scene is closed before the device is lost and opened again after the reset, ready for
    // the frame drawn below.
    m_pDevice->EndScene();
    d3d9_testing::LoseDevice(m_pDevice);
    // The main loop checks each frame: lost at first, then reset.
    GDRV_fn_vCheckDevice(false);
    GDRV_fn_vCheckDevice(false);
    m_pDevice->BeginScene();
    EXPECT_EQ(d3d9_testing::SuccessfulResets(m_pDevice), 1u) << "the default-pool buffers were let go first";
    for (uint32_t i = 0; i < kQuadBufferCount; ++i) {
        ASSERT_NE(g_QuadBatch.m_apBuffers[i], nullptr);
        EXPECT_NE(GDRV_fn_pVertexBuffer(g_QuadBatch.m_apBuffers[i]), nullptr);
    }
    BeginQuadBatch();
    texturedQuads(0, texture(0), 2);
    EndQuadBatch();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].refusal, "");
    // Once shut down, a reset finds nothing of the batch to call.
    ShutdownQuadBuffers();
    // With the callbacks gone from the driver's list, a later reset cannot call into a batch that
    // has no buffers.
    EXPECT_EQ(BAS_fn_ulGetCount(&m_stDriver.m_stResetCallbacks), 0u);
    EXPECT_EQ(g_QuadBatch.m_apBuffers[0], nullptr);
}

// The slots and the coloured batch have separate regions in one buffer, and moving from one to
// another does not flush it: slot 0's last 100 quads wait until the end of the frame.
TEST_F(QuadBatchTest, AFullRegionIsDrawnAndRestartsAtItsStartWithoutWritingPastIt) {
    BeginQuadBatch();
    texturedQuads(0, texture(0), 1600);
    texturedQuads(1, texture(1), 1000);  // slot 1's region exactly
    UIVertex* v = SetColouredBatchState(0, 0);
    for (int i = 0; i < 250; ++i) {
        WriteColouredQuad(Quad(1, 1, 2, 2), v);
        v = CommitColouredQuads(1);
    }
    EndQuadBatch();
    struct Draw {
        int32_t base;
        uint32_t quads;
    };
    // Slot 0 fills and restarts; slot 1 fills (and restarts empty); the
    // coloured batch fills and restarts. End draws what is left: coloured
    // first, then the slots.
    const Draw expected[] = {{0, 1500}, {6000, 1000}, {10000, 200}, {10000, 50}, {0, 100}};
    const auto log = draws();
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].baseVertexIndex, expected[i].base);
        EXPECT_EQ(log[i].primitiveCount, 2 * expected[i].quads);
        EXPECT_EQ(log[i].numVertices, 4 * expected[i].quads);
        EXPECT_EQ(log[i].refusal, "") << "within the vertex and index buffers";
    }
    // 1600 + 1000 + 250, so a quad counts once however the draws are split.
    EXPECT_EQ(GUI_g_stRunCounts.m_ulQuads, 2850u);
    // More quads at once than a region holds are refused, not written.
    BeginQuadBatch();
    // A null result is the refusal, so a caller that reserves must check for it before writing. A
    // request for exactly the capacity still succeeds.
    EXPECT_EQ(ReserveColouredQuads(kColouredQuadCapacity + 1), nullptr);
    EXPECT_EQ(ReserveTexturedQuads(1, kSlotQuadCapacity[1] + 1), nullptr);
    EXPECT_NE(ReserveTexturedQuads(1, kSlotQuadCapacity[1]), nullptr);
    EndQuadBatch();
}

TEST_F(QuadBatchTest, QuadsWrittenOutsideAFrameGoNowhere) {
    // A widget drawn without the frame's bracket writes into scratch bytes
    // and draws nothing.
    texturedQuads(0, texture(0), 3);
    // Still a writable place, so widget code needs no check for being inside a frame.
    UIVertex* v = SetColouredBatchState(0, 0);
    WriteColouredQuad(Quad(0, 0, 1, 1), v);
    CommitColouredQuads(1);
    FlushQuadBatch();
    FlushTexturedQuadBatches();
    EXPECT_TRUE(draws().empty());
}

// Makes the buffer handles again after a hole has been taken in the heap, closes the hole and
// checks that the batch follows its moved handles.
bool QuadBuffersCompactAndCheck() {
    ShutdownQuadBuffers();
    void* hole = compactionkit::takeCompactionHole();
    StartQuadBuffers();
    GDRV_st_BufferHandle* old[kQuadBufferCount];
    IUnknown* buffers[kQuadBufferCount];
    // The old handle addresses are kept for comparison only; after the compaction they must not be
    // followed. The device buffers are noted too, since a moved handle must still name the same
    // one.
    for (uint32_t i = 0; i < kQuadBufferCount; ++i) {
        old[i] = g_QuadBatch.m_apBuffers[i];
        buffers[i] = old[i]->m_poBuffer;
    }
    // RelocateQuadBuffers runs as the compaction's callback and brings the batch's handle pointers
    // up to date; without it they would still hold the old addresses.
    compactionkit::compactThroughHole(hole, [](uint32_t) { RelocateQuadBuffers(); });
    MEM_g_stServices = MEM_k_stDefaultServices;
    for (uint32_t i = 0; i < kQuadBufferCount; ++i) {
        const GDRV_st_BufferHandle* now = g_QuadBatch.m_apBuffers[i];
        KIT_CHECK(now != old[i], "the handle moved");
        KIT_CHECK(now->m_poBuffer == buffers[i], "the handle kept its buffer");
        KIT_CHECK(now->m_ulByteSize == kQuadBufferBytes);
    }
    ShutdownQuadBuffers();
    return compactionkit::checksHeld();
}

// Runs in a child process, so that the compacted heap and the batch that was shut down do not
// carry over into this one.
TEST_F(QuadBatchTest, TheBufferHandlesFollowAHeapCompaction) { KIT_EXPECT_PASSES_IN_CHILD(QuadBuffersCompactAndCheck); }

}  // namespace
