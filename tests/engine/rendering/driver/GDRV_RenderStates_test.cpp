// Render-state stacks: pushes and pops restore each state, groups restore
// through their setters, refused pushes and pops leave every stack alone,
// and the translation of ids and values.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_RenderStates.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/Kit.h"

namespace {

// Fixture for the tests that need a live device. Every test starts from a freshly created driver,
// sets states either straight on the device or through the driver's setters, then reads the result
// from two places: the device for the value in force and the driver's record for the stack depth.
// Checking both tells a pop that restored the wrong value from one that lost count of its levels.
class RenderStateTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        driverkit::DriverTest::SetUp();
        // A failed create returns from SetUp here, before the driver pointer is dereferenced two
        // lines down, and gtest then skips the test body.
        ASSERT_TRUE(create(true));
        driver = GDRV_g_pstDriver;
        device = driver->m_pstDevice;
    }
    // The start value is a pattern no test expects, so a read that writes nothing shows up as a
    // mismatch and not as a believable 0.
    DWORD state(D3DRENDERSTATETYPE id) const {
        DWORD value = 0xDEADBEEF;
        device->GetRenderState(id, &value);
        return value;
    }
    // Indexes the record directly, without the id checks that push and pop make. For a group, ask
    // for the depth of its member states, not of the group id.
    uint32_t depth(uint32_t id) const { return driver->m_astRenderStateStacks[id].m_ulDepth; }

    GDRV_cl_Driver* driver = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// Float states travel through SetRenderState as raw bit patterns, so 0.25f has to arrive as
// 0x3E800000 and not be converted to the integer 0. Copying the bytes avoids reading a float
// through a DWORD pointer.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

TEST_F(RenderStateTest, NestedPushesAndPopsRestoreEachLevel) {
    device->SetRenderState(D3DRS_ZENABLE, 1);
    GDRV_fn_vPushRenderState(driver, D3DRS_ZENABLE);
    GDRV_fn_vSetZEnable(driver, 0);
    GDRV_fn_vPushRenderState(driver, D3DRS_ZENABLE);
    GDRV_fn_vSetZEnable(driver, 0x100);  // only the low byte counts: still 0
    EXPECT_EQ(state(D3DRS_ZENABLE), 0u);
    // Any non-zero low byte is stored as 1. It also makes the live value differ from the 0 saved
    // by the second push, so the next pop has something to restore.
    GDRV_fn_vSetZEnable(driver, 7);
    EXPECT_EQ(state(D3DRS_ZENABLE), 1u);
    GDRV_fn_vPopRenderState(driver, D3DRS_ZENABLE);
    EXPECT_EQ(state(D3DRS_ZENABLE), 0u);
    GDRV_fn_vPopRenderState(driver, D3DRS_ZENABLE);
    EXPECT_EQ(state(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(depth(D3DRS_ZENABLE), 0u);
}

// Each level gets its own value, 10 up to 17, so the pops must return 17 down to 10. A pop that
// read the wrong slot would fail at that level.
TEST_F(RenderStateTest, EightLevelsFitAndEachPopRestoresItsValue) {
    for (DWORD v = 0; v < 8; ++v) {
        device->SetRenderState(D3DRS_STENCILREF, v + 10);
        GDRV_fn_vPushRenderState(driver, D3DRS_STENCILREF);
    }
    EXPECT_EQ(depth(D3DRS_STENCILREF), 8u);
    // The test runs before the decrement, so the body sees 7 down to 0. DWORD is unsigned, so a
    // plain v >= 0 condition would never end the loop.
    for (DWORD v = 8; v-- > 0;) {
        GDRV_fn_vPopRenderState(driver, D3DRS_STENCILREF);
        EXPECT_EQ(state(D3DRS_STENCILREF), v + 10);
    }
}

TEST_F(RenderStateTest, PushPastTheDepthIsRefusedWithoutTouchingTheNeighbour) {
    // STENCILMASK (58) lies right after STENCILREF (57) in the record.
    device->SetRenderState(D3DRS_STENCILMASK, 0x5A);
    // Gives the neighbour a depth of 1 and a known saved value, so that an overrun from the full
    // stack has something to damage.
    GDRV_fn_vPushRenderState(driver, D3DRS_STENCILMASK);
    const GDRV_st_RenderStateStack neighbour = driver->m_astRenderStateStacks[D3DRS_STENCILMASK];
    for (int i = 0; i < 8; ++i) GDRV_fn_vPushRenderState(driver, D3DRS_STENCILREF);

    // Created after the eight accepted pushes, so the message looked for below belongs to the
    // ninth.
    kit::DbgCapture capture;
    GDRV_fn_vPushRenderState(driver, D3DRS_STENCILREF);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "pushed more than 8 times"));
    EXPECT_EQ(depth(D3DRS_STENCILREF), 8u);
    // Compares the whole record, so a changed depth and a changed saved value would both be
    // caught.
    EXPECT_EQ(std::memcmp(&driver->m_astRenderStateStacks[D3DRS_STENCILMASK], &neighbour, sizeof neighbour), 0);

    // A group with one full member is refused whole: no member moves.
    GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateStencilFunc);
    // The reference stack is full at 8, so the function stays at 0 and the mask keeps the 1 from
    // its own push. Pushing member by member without checking the whole group first could leave
    // the function at 1, with no matching pop to come.
    EXPECT_EQ(depth(D3DRS_STENCILFUNC), 0u);
    EXPECT_EQ(depth(D3DRS_STENCILMASK), 1u);

    // Overwrites the live mask, so the 0x5A read after the pop can only come from the stack.
    device->SetRenderState(D3DRS_STENCILMASK, 0);
    GDRV_fn_vPopRenderState(driver, D3DRS_STENCILMASK);
    EXPECT_EQ(state(D3DRS_STENCILMASK), 0x5Au);
    // Eight pops match the eight accepted pushes. Neither the ninth push nor the refused group
    // added a level.
    for (int i = 0; i < 8; ++i) GDRV_fn_vPopRenderState(driver, D3DRS_STENCILREF);
}

TEST_F(RenderStateTest, PopWithoutPushAndUnknownIdsAreRefused) {
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    kit::DbgCapture capture;
    GDRV_fn_vPopRenderState(driver, D3DRS_ZWRITEENABLE);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "without a push"));
    EXPECT_EQ(depth(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(state(D3DRS_ZWRITEENABLE), 1u);
    // 216 and 300 lie above 209, the highest Direct3D 9 render state. Push and pop must both turn
    // such ids away before using them as an index.
    GDRV_fn_vPushRenderState(driver, 216);
    GDRV_fn_vPopRenderState(driver, 300);
    // One line for the pop without a push and one for each of the two unknown ids.
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 3u);
}

TEST_F(RenderStateTest, AlphaGroupRestoresFunctionThenReference) {
    GDRV_fn_vSetAlphaRef(driver, D3DCMP_GREATER, 0x80);
    GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateAlphaRef);
    GDRV_fn_vSetAlphaRef(driver, D3DCMP_LESS, 0x10);
    // Resets the counters after the setup, so the count of 2 below covers the pop alone: one write
    // for the function and one for the reference.
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vPopRenderState(driver, GDRV_C_RenderStateAlphaRef);
    EXPECT_EQ(state(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    EXPECT_EQ(state(D3DRS_ALPHAREF), 0x80u);
    EXPECT_EQ(d3d9_testing::CallCount("SetRenderState"), 2u);
    EXPECT_EQ(depth(D3DRS_ALPHAFUNC), 0u);
    EXPECT_EQ(depth(D3DRS_ALPHAREF), 0u);
}

TEST_F(RenderStateTest, GroupsRestoreEveryMember) {
    GDRV_fn_vSetBlendMode(driver, D3DBLEND_ONE, D3DBLEND_ZERO);
    GDRV_fn_vSetStencilFunc(driver, D3DCMP_EQUAL, 3, 0xF0);
    GDRV_fn_vSetStencilOps(driver, D3DSTENCILOP_ZERO, D3DSTENCILOP_INCR, D3DSTENCILOP_REPLACE);
    GDRV_fn_vSetBlendOp(driver, D3DBLENDOP_MAX);
    // Relies on the group ids being consecutive: a new id placed between these two is pushed and
    // popped here as well.
    for (uint32_t id = GDRV_C_RenderStateBlendMode; id <= GDRV_C_RenderStateStencilOps; ++id) {
        GDRV_fn_vPushRenderState(driver, id);
    }
    GDRV_fn_vSetBlendMode(driver, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // Switched on by hand because the blend mode pop goes through its setter, which has to leave
    // this state at 0.
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    GDRV_fn_vSetStencilFunc(driver, D3DCMP_ALWAYS, 0, 0);
    GDRV_fn_vSetStencilOps(driver, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    GDRV_fn_vSetBlendOp(driver, D3DBLENDOP_ADD);
    // Pops in the reverse order of the pushes. The id starts one past the last group and is
    // compared before it is decremented, so the body runs from the last group down to and
    // including the first.
    for (uint32_t id = GDRV_C_RenderStateStencilOps + 1; id-- > GDRV_C_RenderStateBlendMode;) {
        GDRV_fn_vPopRenderState(driver, id);
    }
    EXPECT_EQ(state(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(state(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(state(D3DRS_SEPARATEALPHABLENDENABLE), 0u);  // the blend setter turns it off
    EXPECT_EQ(state(D3DRS_BLENDOP), static_cast<DWORD>(D3DBLENDOP_MAX));
    EXPECT_EQ(state(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_EQUAL));
    EXPECT_EQ(state(D3DRS_STENCILREF), 3u);
    EXPECT_EQ(state(D3DRS_STENCILMASK), 0xF0u);
    EXPECT_EQ(state(D3DRS_STENCILFAIL), static_cast<DWORD>(D3DSTENCILOP_ZERO));
    EXPECT_EQ(state(D3DRS_STENCILZFAIL), static_cast<DWORD>(D3DSTENCILOP_INCR));
    EXPECT_EQ(state(D3DRS_STENCILPASS), static_cast<DWORD>(D3DSTENCILOP_REPLACE));
}

// A drop lowers the group's stacks like a pop but sets nothing: the state the
// scope left stays, and the level under it is what the next pop restores.
TEST_F(RenderStateTest, DroppingAGroupLowersEveryStackWithoutSetting) {
    GDRV_fn_vSetStencilFunc(driver, D3DCMP_EQUAL, 3, 0xF0);
    GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateStencilFunc);
    GDRV_fn_vSetStencilFunc(driver, D3DCMP_LESS, 5, 0x0F);
    GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateStencilFunc);
    // Two levels are now saved, EQUAL/3/0xF0 below LESS/5/0x0F, while ALWAYS/7/0xFF is live. The
    // drop discards the LESS level, so the pop further down goes straight from ALWAYS to EQUAL.
    GDRV_fn_vSetStencilFunc(driver, D3DCMP_ALWAYS, 7, 0xFF);
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vDropRenderState(driver, GDRV_C_RenderStateStencilFunc);
    EXPECT_EQ(d3d9_testing::CallCount("SetRenderState"), 0u);
    for (D3DRENDERSTATETYPE id : {D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK}) EXPECT_EQ(depth(id), 1u);
    EXPECT_EQ(state(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    EXPECT_EQ(state(D3DRS_STENCILREF), 7u);
    GDRV_fn_vPopRenderState(driver, GDRV_C_RenderStateStencilFunc);
    EXPECT_EQ(state(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_EQUAL));
    EXPECT_EQ(state(D3DRS_STENCILREF), 3u);
    EXPECT_EQ(state(D3DRS_STENCILMASK), 0xF0u);
    // An empty stack, or an id without one, refuses the drop.
    kit::DbgCapture capture;
    GDRV_fn_vDropRenderState(driver, GDRV_C_RenderStateStencilFunc);
    GDRV_fn_vDropRenderState(driver, GDRV_C_RenderStateIdLimit);
    // One line for each refused call: the empty group reports once, not once for each of its three
    // members.
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
    EXPECT_EQ(depth(D3DRS_STENCILFUNC), 0u);
}

TEST_F(RenderStateTest, DepthBiasGroupHonoursTheSlopeCapability) {
    // The pass with the capability must come first, because the bit cleared for the second pass is
    // not set again.
    for (bool slope : {true, false}) {
        SCOPED_TRACE(slope);
        if (!slope) driver->m_ulCapabilities &= ~GDRV_C_CapSlopeScaleDepthBias;
        device->SetRenderState(D3DRS_DEPTHBIAS, Bits(0.25f));
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, Bits(2.0f));
        GDRV_fn_vPushRenderState(driver, GDRV_C_RenderStateDepthBias);
        // Written on the device directly, so both states change whatever the capability says.
        // Without it, the pop restores the bias to 0.25 but leaves the slope at -3.0.
        device->SetRenderState(D3DRS_DEPTHBIAS, Bits(-1.0f));
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, Bits(-3.0f));
        GDRV_fn_vPopRenderState(driver, GDRV_C_RenderStateDepthBias);
        EXPECT_EQ(state(D3DRS_DEPTHBIAS), Bits(0.25f));
        EXPECT_EQ(state(D3DRS_SLOPESCALEDEPTHBIAS), slope ? Bits(2.0f) : Bits(-3.0f));
        EXPECT_EQ(depth(D3DRS_SLOPESCALEDEPTHBIAS), 0u);
    }
}

TEST_F(RenderStateTest, FailedReadPushesTheUnreadableValue) {
    device->SetRenderState(D3DRS_FOGCOLOR, 0x123456);
    // The forced failure is used up by the next read, which is why the state() call further down
    // succeeds and the failure is armed again before each read under test.
    d3d9_testing::FailCall("GetRenderState", D3DERR_INVALIDCALL);
    GDRV_fn_vPushRenderState(driver, D3DRS_FOGCOLOR);
    EXPECT_EQ(driver->m_astRenderStateStacks[D3DRS_FOGCOLOR].m_aulValues[0], 0xFFFFFFFFu);
    GDRV_fn_vPopRenderState(driver, D3DRS_FOGCOLOR);
    // The pop writes the saved value back like any other, so after a failed read the earlier
    // 0x123456 is not restored.
    EXPECT_EQ(state(D3DRS_FOGCOLOR), 0xFFFFFFFFu);
    d3d9_testing::FailCall("GetRenderState", D3DERR_INVALIDCALL);
    EXPECT_EQ(GDRV_fn_ulGetRenderState(driver, D3DRS_FOGCOLOR), 0xFFFFFFFFu);
    d3d9_testing::FailCall("GetRenderState", D3DERR_INVALIDCALL);
    // A failed read is reported as alpha test enabled, not as disabled.
    EXPECT_TRUE(GDRV_fn_bAlphaTestEnabled(driver));
}

TEST_F(RenderStateTest, DepthAndQueryStatesSetAndRestoreTheirStates) {
    // These three start values are the opposite of, or differ from, what entering the depth state
    // sets, so both the change and the restore are visible.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    GDRV_fn_vEnterDepthWriteState(driver);
    EXPECT_EQ(driver->m_ucDepthOnly, 1u);
    EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), 0xFu);
    EXPECT_EQ(state(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(state(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    GDRV_fn_vLeaveDepthWriteState(driver);
    EXPECT_EQ(driver->m_ucDepthOnly, 0u);
    EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), 0x7u);
    EXPECT_EQ(state(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(state(D3DRS_ZENABLE), 1u);
    // Zero depths show that leaving took back just the levels that entering had pushed.
    EXPECT_EQ(depth(D3DRS_COLORWRITEENABLE), 0u);
    EXPECT_EQ(depth(D3DRS_ZWRITEENABLE), 0u);

    // The query state inside a depth pre-pass clears the byte; leaving it
    // restores colour writes and turns z writes off, whatever they were.
    GDRV_fn_vEnterDepthWriteState(driver);
    GDRV_fn_vEnterQueryState(driver);
    EXPECT_EQ(driver->m_ucDepthOnly, 0u);
    EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), 0u);
    EXPECT_EQ(state(D3DRS_ZWRITEENABLE), 1u);
    GDRV_fn_vLeaveQueryState(driver);
    EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), 0xFu);
    EXPECT_EQ(state(D3DRS_ZWRITEENABLE), 0u);
    // The level left is the one pushed by the outer depth state. It holds 0x7, which the last
    // leave restores.
    EXPECT_EQ(depth(D3DRS_COLORWRITEENABLE), 1u);
    GDRV_fn_vLeaveDepthWriteState(driver);
    EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), 0x7u);
}

// Pure translation, so it runs without the fixture or a device.
TEST(GDRV_RenderStateTranslation, AcceptedIdsAndValues) {
    const uint32_t accepted[] = {7, 8, 9, 14, 15, 19, 20, 22, 25, 27, 29, 34, 38, 52, 60, 128, 137, 152, 154, 163,
                                 165, 166, 168, 171, 174, 176, 178, 184, 190, 192, 194, 195, 198, 209};
    for (uint32_t id : accepted) EXPECT_EQ(GDRV_fn_ulRenderStateToD3D(id), id) << id;
    // Many of these sit right beside accepted ids, such as 6 below 7 and 210 above 209, to pin the
    // edges of the accepted ranges. The two functions differ only in how they refuse, with
    // 0x7FFFFFFF or with 0. As id 0 is itself refused, a 0 result is never a valid id.
    const uint32_t refused[] = {0, 6, 16, 26, 48, 139, 148, 151, 167, 170, 175, 185, 189, 193, 210, 215, 1000};
    for (uint32_t id : refused) {
        EXPECT_EQ(GDRV_fn_ulRenderStateToD3D(id), 0x7FFFFFFFu) << id;
        EXPECT_EQ(GDRV_fn_ulRenderStateToD3DOrZero(id), 0u) << id;
    }
    // Cull modes 2 and 3 swap; stencil operations are single bits in the engine.
    EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(2, D3DRS_CULLMODE - 8), 3u);
    // Translating towards Direct3D takes the state id less 8, while the opposite direction further
    // down takes the plain id. Mixing the two would select another state's rule.
    EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(3, D3DRS_CULLMODE - 8), 2u);
    EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(1, D3DRS_CULLMODE - 8), 1u);
    // The result is the bit position plus one: 0x10 is bit 4, which gives 5, and 0x80 is bit 7,
    // which gives 8.
    EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(0x10, D3DRS_STENCILFAIL - 8), 5u);
    EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(0x80, D3DRS_STENCILPASS - 8), 8u);
    EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(1, D3DRS_STENCILZFAIL - 8), 1u);
    // A state with no special rule passes its value through, so the same 0x10 that became 5 above
    // stays 0x10.
    EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(0x10, D3DRS_ZFUNC - 8), 0x10u);
    // Covers all eight stencil operations in both directions; 3, for example, becomes 0x4 and
    // returns as 3.
    for (uint32_t n = 1; n <= 8; ++n) {
        EXPECT_EQ(GDRV_fn_ulRenderStateValueFromD3D(n, D3DRS_STENCILZFAIL), 1u << (n - 1));
        EXPECT_EQ(GDRV_fn_ulRenderStateValueToD3D(1u << (n - 1), D3DRS_STENCILZFAIL - 8), n);
    }
    EXPECT_EQ(GDRV_fn_ulRenderStateValueFromD3D(3, D3DRS_CULLMODE), 2u);
}

}  // namespace

namespace {

// The two direct draws hand their arguments to the device unchanged.
TEST_F(RenderStateTest, DirectDrawsPassTheirArgumentsThrough) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    // Room for 64 vertices of 12 bytes, the size of one XYZ position, and below for 60 16-bit
    // indices. Both draws fit: the list reads indices 6 to 41, and the strip of 7 triangles reads
    // vertices 5 to 13.
    ASSERT_EQ(device->CreateVertexBuffer(64 * 12, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(60 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    device->SetFVF(D3DFVF_XYZ);
    device->SetStreamSource(0, vertices, 0, 12);
    device->SetIndices(indices);
    device->BeginScene();
    d3d9_testing::ClearDraws(device);
    // The five numbers all differ, so two arguments swapped on the way to the device would show in
    // the record.
    GDRV_fn_vDrawIndexed(D3DPT_TRIANGLELIST, 2, 0, 40, 6, 12);  // the indices are all 0
    GDRV_fn_vDrawPrimitive(D3DPT_TRIANGLESTRIP, 5, 7);
    device->EndScene();
    const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].kind, d3d9_testing::DrawKind::IndexedPrimitive);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].baseVertexIndex, 2);
    EXPECT_EQ(draws[0].minVertexIndex, 0u);
    EXPECT_EQ(draws[0].numVertices, 40u);
    EXPECT_EQ(draws[0].start, 6u);
    EXPECT_EQ(draws[0].primitiveCount, 12u);
    EXPECT_EQ(draws[1].kind, d3d9_testing::DrawKind::Primitive);
    EXPECT_EQ(draws[1].primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[1].start, 5u);
    EXPECT_EQ(draws[1].primitiveCount, 7u);
    for (const d3d9_testing::DrawRecord& d : draws) EXPECT_EQ(d.result, D3D_OK) << d.refusal;
    // The device holds its own references to bound buffers, so they are unbound first; otherwise
    // the releases below would not free them.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vertices->Release();
    indices->Release();
}

}  // namespace
