// The rendering layer's device services read back from the in-memory
// device: texture filter modes, render states pushed and popped in the
// engine's ids, the depth-bias pair, the counted scene bracket, the reset
// of every binding, the reset callbacks and the user clip plane.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_DeviceState.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetLink.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/graphics/draw/DrawKit.h"
#include "tests/kit/Kit.h"

namespace {

using DeviceStateTest = drawkit::DrawTest;

// Engine calls set device state, and the outcome is largely read back from the device instead of
// being taken from what the driver remembers. The driver's own bookkeeping, such as stack depths,
// the scene count and capability bits, is checked beside it, because pushes, pops and nested
// begins work only while both stay in step. The fixture supplies a fresh driver and device; one
// test runs without any driver, and the link test installs a renderer context of its own for its
// duration.
TEST_F(DeviceStateTest, TextureFilterModes) {
    struct Case {
        uint32_t mode;
        DWORD mip, min, mag;
    };
    const Case cases[] = {
        {0, D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_POINT},   {1, D3DTEXF_NONE, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {2, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR}, {3, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {4, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
        {5, D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_POINT},  // as mode 0
    };
    for (const Case& c : cases) {
        // Put back to 1 before each mode, since the 8 written by mode 4 would otherwise still be
        // there when mode 5 is read.
        device->SetSamplerState(3, D3DSAMP_MAXANISOTROPY, 1);
        GDRV_fn_vSetTextureFilter(c.mode, 3, 8);
        EXPECT_EQ(sampler(3, D3DSAMP_MIPFILTER), c.mip) << c.mode;
        EXPECT_EQ(sampler(3, D3DSAMP_MINFILTER), c.min) << c.mode;
        EXPECT_EQ(sampler(3, D3DSAMP_MAGFILTER), c.mag) << c.mode;
        // Only the anisotropic mode sets the maximum.
        EXPECT_EQ(sampler(3, D3DSAMP_MAXANISOTROPY), c.mode == 4 ? 8u : 1u) << c.mode;
    }
}

TEST_F(DeviceStateTest, TextureFilterModeAboveFiveIsRefused) {
    // Mode 3 goes first because its linear mip filter differs from what modes 0, 1, 2 and 5 set.
    // If the refused call fell back to one of those, the check below would see it.
    GDRV_fn_vSetTextureFilter(3, 2, 0);
    kit::DbgCapture capture;
    GDRV_fn_vSetTextureFilter(6, 2, 16);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "mode 6"));
    EXPECT_EQ(sampler(2, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(sampler(2, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
}

TEST_F(DeviceStateTest, RenderStatesInEngineIdsArePushedConvertedAndPopped) {
    struct Case {
        const char* what;
        uint32_t engineState;
        uint32_t before, engineValue, deviceValue;
    };
    // Engine values and device values can differ. Clockwise culling arrives as counter-clockwise,
    // and a stencil operation is given as a single bit, so 1 << 2, the third bit, becomes
    // operation 3. An alpha reference of 200 arrives as 200.
    const Case cases[] = {
        {"cull modes swap", D3DRS_CULLMODE, D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW},
        {"stencil operation bit 3 is operation 3", D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP, 1u << 2,
         D3DSTENCILOP_REPLACE},
        {"plain values pass", D3DRS_ALPHAREF, 7, 200, 200},
    };
    for (const Case& c : cases) {
        const auto id = static_cast<D3DRENDERSTATETYPE>(c.engineState);
        device->SetRenderState(id, c.before);
        GFX_fn_vPushRenderStateValue(c.engineState, c.engineValue);
        EXPECT_EQ(state(id), c.deviceValue) << c.what;
        // The pop has to bring back the device value that stood before the push, which the test
        // wrote straight to the device.
        GFX_fn_vPopRenderStateValue(c.engineState);
        EXPECT_EQ(state(id), c.before) << c.what;
        GFX_fn_vSetRenderStateValue(c.engineState, c.engineValue);
        EXPECT_EQ(state(id), c.deviceValue) << c.what;
        // The push and pop cancel out and the plain set does not touch the stack, so its depth is
        // 0 again.
        EXPECT_EQ(driver->m_astRenderStateStacks[id].m_ulDepth, 0u) << c.what;
    }
}

TEST_F(DeviceStateTest, RefusedRenderStatesChangeNothing) {
    kit::DbgCapture capture;
    GFX_fn_vPushRenderStateValue(1, 5);  // not a state the engine sets
    GFX_fn_vSetRenderStateValue(1, 5);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "render state 1"));
    // A refused push leaves no stack entry behind, so it needs no pop.
    EXPECT_EQ(driver->m_astRenderStateStacks[1].m_ulDepth, 0u);
    // A ninth push is refused by the stack: the value it would have replaced
    // stays, so that the pops still pair with the pushes that were kept.
    for (uint32_t i = 0; i < 8; ++i) GFX_fn_vPushRenderStateValue(D3DRS_ALPHAREF, 10 + i);
    GFX_fn_vPushRenderStateValue(D3DRS_ALPHAREF, 99);
    // The eight kept pushes wrote 10 to 17, and the refused 99 did not reach the device.
    EXPECT_EQ(state(D3DRS_ALPHAREF), 17u);
    GFX_fn_vPopRenderStateValue(D3DRS_ALPHAREF);
    // The pop undoes the eighth push, which had replaced 16 with 17.
    EXPECT_EQ(state(D3DRS_ALPHAREF), 16u);
    // Seven more pops match the seven pushes still on the stack and leave it empty.
    for (uint32_t i = 0; i < 7; ++i) GFX_fn_vPopRenderStateValue(D3DRS_ALPHAREF);
}

TEST_F(DeviceStateTest, DepthBiasPushAndPop) {
    device->SetRenderState(D3DRS_DEPTHBIAS, floatBits(0.5f));
    device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, floatBits(2.0f));
    // The slope-scaled part is touched only if the driver has this capability. Without it the 2.0
    // set above must stay in place during the push.
    const bool slope = (driver->m_ulCapabilities & GDRV_C_CapSlopeScaleDepthBias) != 0;
    GFX_fn_vPushDepthBias(10);
    // The bias is multiplied by -4e-07, so 10 becomes about -4e-06. Direct3D passes float render
    // states as DWORDs, hence the comparison of bit patterns.
    EXPECT_EQ(state(D3DRS_DEPTHBIAS), floatBits(10.0f * -4e-07f));
    EXPECT_EQ(state(D3DRS_SLOPESCALEDEPTHBIAS), slope ? floatBits(0.0f) : floatBits(2.0f));
    GFX_fn_vPopDepthBias();
    EXPECT_EQ(state(D3DRS_DEPTHBIAS), floatBits(0.5f));
    EXPECT_EQ(state(D3DRS_SLOPESCALEDEPTHBIAS), floatBits(2.0f));
}

TEST_F(DeviceStateTest, SceneBracketCountsItsNesting) {
    struct Step {
        void (*op)();
        int32_t depth;
        uint64_t begins, ends;
    };
    // EndScene at a count of 0 does nothing; only the outer pair reaches the device.
    const Step steps[] = {{GFX_fn_vEndScene, 0, 0, 0},   {GFX_fn_vBeginScene, 1, 1, 0},
                          {GFX_fn_vBeginScene, 2, 1, 0}, {GFX_fn_vEndScene, 1, 1, 0},
                          {GFX_fn_vEndScene, 0, 1, 1},   {GFX_fn_vEndScene, 0, 1, 1}};
    // Drops the calls counted so far, so that the totals in the table start from 0.
    d3d9_testing::ClearCallCounts();
    int index = 0;
    // The rows depend on their order: they act on one running count that goes 0, 1, 2, 1, 0, 0,
    // and the begin and end totals add up from row to row.
    for (const Step& s : steps) {
        s.op();
        EXPECT_EQ(driver->m_lSceneDepth, s.depth) << index;
        EXPECT_EQ(d3d9_testing::CallCount("BeginScene"), s.begins) << index;
        EXPECT_EQ(d3d9_testing::CallCount("EndScene"), s.ends) << index;
        ++index;
    }
    driver->m_lSceneDepth = -3;  // a count below 0 comes back to 0
    GFX_fn_vEndScene();
    EXPECT_EQ(driver->m_lSceneDepth, 0);
    // Still the one call from the steps above: correcting a negative count must not send an
    // EndScene to the device, which has no open scene.
    EXPECT_EQ(d3d9_testing::CallCount("EndScene"), 1u);
}

TEST_F(DeviceStateTest, EndSceneAndPresentClosesTheSceneThenPresents) {
    const unsigned before = d3d9_testing::PresentCount(device);
    GFX_fn_vBeginScene();
    GFX_fn_vEndSceneAndPresent();
    EXPECT_EQ(driver->m_lSceneDepth, 0);
    // The device keeps its own nesting, so this catches a driver count that returned to 0 without
    // the device's scene being closed.
    EXPECT_EQ(d3d9_testing::SceneDepth(device), 0);
    EXPECT_EQ(d3d9_testing::PresentCount(device), before + 1);
}

TEST_F(DeviceStateTest, ResetDeviceBindingsUnbindsEveryStreamStageAndTheIndices) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    const DWORD streams = driver->m_pstCaps->MaxStreams;
    const DWORD stages = driver->m_pstCaps->MaxTextureBlendStages;
    // With more than one stream and stage, the first and last slots bound below are different
    // ones.
    ASSERT_GT(streams, 1u);
    ASSERT_GT(stages, 1u);
    device->SetIndices(indices);
    // Binding the two ends of the range is enough to expose a reset loop that starts late or stops
    // one slot early.
    for (DWORD s : {DWORD(0), streams - 1}) device->SetStreamSource(s, vertices, 0, 16);
    for (DWORD s : {DWORD(0), stages - 1}) device->SetTexture(s, texture);

    GFX_fn_vResetDeviceBindings();

    IDirect3DIndexBuffer9* boundIndices = nullptr;
    device->GetIndices(&boundIndices);
    EXPECT_EQ(boundIndices, nullptr);
    for (DWORD s = 0; s < streams; ++s) {
        IDirect3DVertexBuffer9* bound = nullptr;
        // Starting at 1 makes sure that a stride of 0 was really written by the device.
        UINT offset = 1, stride = 1;
        device->GetStreamSource(s, &bound, &offset, &stride);
        EXPECT_EQ(bound, nullptr) << s;
        EXPECT_EQ(stride, 0u) << s;
        // Direct3D getters add a reference to the object they return, so a buffer that was
        // unexpectedly still bound is released here.
        if (bound) bound->Release();
    }
    for (DWORD s = 0; s < stages; ++s) {
        IDirect3DBaseTexture9* bound = nullptr;
        device->GetTexture(s, &bound);
        EXPECT_EQ(bound, nullptr) << s;
        if (bound) bound->Release();
    }
    if (boundIndices) boundIndices->Release();
    // These are the test's own references from creation; unbinding gives up only those of the
    // device.
    vertices->Release();
    indices->Release();
    texture->Release();
}

TEST_F(DeviceStateTest, BindingsTakeTheHoldersObjectsAndNullUnbinds) {
    GDRV_st_BufferHandle* vertices = GDRV_fn_pstCreateVertexBuffer(64, 0);
    GDRV_st_BufferHandle* indices = GDRV_fn_poCreateIndexBuffer(6, 0);
    ASSERT_NE(GDRV_fn_pVertexBuffer(vertices), nullptr);
    ASSERT_NE(GDRV_fn_pIndexBuffer(indices), nullptr);
    struct Case {
        const GDRV_st_BufferHandle* vertices;
        UINT offset, stride;
        IDirect3DVertexBuffer9* expected;
        UINT expectedOffset, expectedStride;
    };
    // A null holder clears the stream completely: the offset 16 and stride 20 passed with it are
    // dropped and both read back as 0.
    for (const Case& c : {Case{vertices, 16, 20, GDRV_fn_pVertexBuffer(vertices), 16, 20},
                          Case{nullptr, 16, 20, nullptr, 0, 0}}) {
        GDRV_fn_vSetVertexStream(1, c.vertices, c.offset, c.stride);
        IDirect3DVertexBuffer9* bound = nullptr;
        // 99 matches neither case, so the offset and stride compared below must come from the
        // device.
        UINT offset = 99, stride = 99;
        device->GetStreamSource(1, &bound, &offset, &stride);
        EXPECT_EQ(bound, c.expected);
        EXPECT_EQ(offset, c.expectedOffset);
        EXPECT_EQ(stride, c.expectedStride);
        if (bound) bound->Release();
    }
    for (const GDRV_st_BufferHandle* holder : {static_cast<const GDRV_st_BufferHandle*>(indices),
                                               static_cast<const GDRV_st_BufferHandle*>(nullptr)}) {
        GDRV_fn_vSetIndexBuffer(holder);
        IDirect3DIndexBuffer9* bound = nullptr;
        device->GetIndices(&bound);
        // The accessor also supplies the expected pointer for the null holder, so it has to accept
        // null and give null back.
        EXPECT_EQ(bound, GDRV_fn_pIndexBuffer(holder));
        if (bound) bound->Release();
    }
    // Declarations by slot: a made one is bound; an empty one (refused by
    // the device) and one past the table set none, so the bound one stays.
    driver->m_ppstVertexDeclarations[79]->Release();
    // Cleared right after the release, so that the table holds no pointer to a declaration it no
    // longer owns and the slot counts as empty.
    driver->m_ppstVertexDeclarations[79] = nullptr;
    // The picture declaration must come first: it is the binding that the empty slot 79 and the
    // out-of-range 5000 are then expected to leave alone.
    for (uint32_t slot : {GDRV_C_PictureDeclaration, 79u, 5000u}) {
        GDRV_fn_vSetVertexDeclarationByIndex(slot);
        EXPECT_EQ(boundDeclaration(), declaration(GDRV_C_PictureDeclaration)) << slot;
    }
    GDRV_fn_vSetVertexShader(driver, nullptr);
    // A non-null marker that is not dereferenced. It shows that the null seen afterwards was
    // written by the device.
    IDirect3DVertexShader9* shader = reinterpret_cast<IDirect3DVertexShader9*>(1);
    device->GetVertexShader(&shader);
    EXPECT_EQ(shader, nullptr);
    GDRV_fn_vReleaseVertexBuffer(vertices);
    GDRV_fn_vReleaseIndexBuffer(indices);
}

// Both bodies are empty because the test needs only two distinct functions to register and look
// up; it does not reset the device.
void DeviceStateBefore(void*, void*) {}
void DeviceStateAfter(void*, void*) {}

TEST_F(DeviceStateTest, ResetCallbacksGoToTheDriverAndComeOffOnce) {
    int argument = 0;
    // Taken as a baseline, so the test does not depend on how many callbacks the driver already
    // holds.
    const uint32_t count = driver->m_stResetCallbacks.m_ulCount;
    GDRV_st_ResetCallback* entry = GFX_fn_pRegisterResetCallbacks(DeviceStateBefore, DeviceStateAfter, &argument);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_pvFirst, &argument);
    EXPECT_EQ(driver->m_stResetCallbacks.m_ulCount, count + 1);
    // The entry is found by the same two functions and argument it was registered with. The second
    // call finds no such entry, returns false and leaves the count alone.
    EXPECT_TRUE(GFX_fn_bUnregisterResetCallbacks(DeviceStateBefore, DeviceStateAfter, &argument));
    EXPECT_FALSE(GFX_fn_bUnregisterResetCallbacks(DeviceStateBefore, DeviceStateAfter, &argument));
    EXPECT_EQ(driver->m_stResetCallbacks.m_ulCount, count);
}

TEST(DeviceStateWithoutDriver, EveryServiceIsHarmless) {
    // This test does not use the fixture, so it depends on earlier tests having taken their driver
    // down. With one still present, the calls below would show nothing about the case without a
    // driver.
    ASSERT_EQ(GDRV_g_pstDriver, nullptr);
    EXPECT_EQ(GFX_fn_ulMaxStreams(), 0u);
    EXPECT_EQ(GFX_fn_pRegisterResetCallbacks(DeviceStateBefore, DeviceStateAfter, nullptr), nullptr);
    EXPECT_FALSE(GFX_fn_bUnregisterResetCallbacks(DeviceStateBefore, DeviceStateAfter, nullptr));
    // These calls return nothing, so getting through them without a crash is the check. The others
    // must answer 0, false or null.
    GFX_fn_vBeginScene();
    GFX_fn_vEndScene();
    GFX_fn_vPushDepthBias(3);
    GFX_fn_vPopDepthBias();
    GFX_fn_vPushRenderStateValue(D3DRS_ZENABLE, 0);
    GFX_fn_vResetDeviceBindings();
    GFX_fn_vUpdateDisplay();
    GFX_fn_vEndClipPlane();
    EXPECT_EQ(GFX_fn_poClipPlaneObject(), nullptr);
}

TEST_F(DeviceStateTest, ClipPlaneFollowsTheObjectAndIsUndoneAtItsEnd) {
    // The plane z = 2 in the object's space, the object 3 units up: z = 5.
    MATH_st_Matrix matrix;
    MATH_fn_vSetIdentity(&matrix);
    matrix.T = MATH_st_Vector{0.0f, 0.0f, 3.0f};
    MATH_st_Vector position{0.0f, 0.0f, 3.0f};
    struct Case {
        const char* what;
        OBJ_fl_Identity identity;
        void* transform;
    };
    // The identity bit decides how the transform pointer is read: as a full matrix when it is set,
    // otherwise as a bare position. Both describe the same shift, so one set of expected values
    // serves both rows.
    const Case cases[] = {{"matrix", OBJ_k_Id_Matrix | 0x1u, &matrix}, {"position only", 0x1u, &position}};
    for (const Case& c : cases) {
        OBJ_cl_GameObject object{};
        object.m_ulIdentity = c.identity;
        object.m_pvTransform = c.transform;
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
        // The plane holds a, b, c and d of ax + by + cz + d = 0, so d = -2 means z = 2. Moving it
        // up by 3 gives z = 5 and therefore d = -5.
        const float plane[4] = {0.0f, 0.0f, 1.0f, -2.0f};
        GFX_fn_vBeginClipPlane(plane, &object);
        EXPECT_EQ(state(D3DRS_CLIPPLANEENABLE), 1u) << c.what;
        EXPECT_TRUE(driver->m_ulCapabilities & GFX_C_ClipPlaneActive) << c.what;
        EXPECT_EQ(GFX_fn_poClipPlaneObject(), &object) << c.what;
        float set[4] = {};
        device->GetClipPlane(0, set);
        EXPECT_NEAR(set[0], 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(set[1], 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(set[2], 1.0f, 1e-6f) << c.what;
        EXPECT_NEAR(set[3], -5.0f, 1e-5f) << c.what;
        // The service hands out the object's address while the clip is active, so the end has to
        // come before this local object goes out of scope.
        GFX_fn_vEndClipPlane();
        EXPECT_EQ(state(D3DRS_CLIPPLANEENABLE), 0u) << c.what;
        EXPECT_FALSE(driver->m_ulCapabilities & GFX_C_ClipPlaneActive) << c.what;
        EXPECT_EQ(GFX_fn_poClipPlaneObject(), nullptr) << c.what;
    }
}

// A render-to-texture link's view is drawn clipped by the link's plane (in
// world space) and through the link's camera as the special camera; the end
// gives both back.
TEST_F(DeviceStateTest, ALinkDrawClipsByItsPlaneAndLendsItsCameraUntilItsEnd) {
    // The context belongs to this test and the global only borrows it, which is why the global is
    // set to null before the function returns.
    auto context = std::make_unique<GDRV_st_RendererContext>();
    GFX_st_Camera before{}, linkCamera{};
    context->m_pstSpecialCamera = &before;
    GDRV_g_pstRenderer = context.get();
    GFX_st_RenderToTextureLink link{};
    link.m_pstCamera = &linkCamera;
    const float plane[4] = {0.0f, 0.0f, 1.0f, -2.0f};
    std::copy(plane, plane + 4, link.m_afPlane);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);

    // The begin puts the link's camera in place and returns the one it displaced. The caller has
    // to keep that pointer and pass it to the end, which restores it.
    GFX_st_Camera* saved = GFX_fn_pstBeginLinkDraw(&link);
    EXPECT_EQ(saved, &before);
    EXPECT_EQ(context->m_pstSpecialCamera, &linkCamera);
    EXPECT_EQ(state(D3DRS_CLIPPLANEENABLE), 1u);
    EXPECT_TRUE(driver->m_ulCapabilities & GFX_C_ClipPlaneActive);
    float set[4] = {};
    device->GetClipPlane(0, set);
    // The link's plane is already in world space, so it reaches the device unchanged, with no
    // object transform applied.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(set[i], plane[i], 1e-6f) << i;
    GFX_fn_vEndLinkDraw(saved);
    EXPECT_EQ(context->m_pstSpecialCamera, &before);
    EXPECT_EQ(state(D3DRS_CLIPPLANEENABLE), 0u);
    EXPECT_FALSE(driver->m_ulCapabilities & GFX_C_ClipPlaneActive);
    GDRV_g_pstRenderer = nullptr;
}

TEST_F(DeviceStateTest, StateWordBitsAndSmallSettings) {
    struct Case {
        void (*set)(uint8_t);
        uint32_t bit;
    };
    // Each setter is tried in both directions, and the mask keeps the driver's other capability
    // bits out of the comparison.
    for (const Case& c : {Case{GFX_fn_vSetClipPlaneFlag, GFX_C_ClipPlaneActive}, Case{GFX_fn_vSetStateBit19, GFX_C_StateBit19}}) {
        c.set(1);
        EXPECT_EQ(driver->m_ulCapabilities & c.bit, c.bit);
        c.set(0);
        EXPECT_EQ(driver->m_ulCapabilities & c.bit, 0u);
    }
    // The low byte of 0x100 is zero, so cutting the argument down to a byte would switch depth
    // testing off. Any non-zero value must arrive as 1.
    GFX_fn_vSetZEnable(0x100);
    EXPECT_EQ(state(D3DRS_ZENABLE), 1u);
    GFX_fn_vSetZEnable(0);
    EXPECT_EQ(state(D3DRS_ZENABLE), 0u);
    GFX_fn_vSetStencilEnable(1);
    EXPECT_EQ(state(D3DRS_STENCILENABLE), 1u);
    GFX_fn_vEnableClipPlane0();
    EXPECT_EQ(state(D3DRS_CLIPPLANEENABLE), 1u);
    // The caller chooses only the kind of state; the value 1 and stage 0 are fixed by the
    // function.
    GFX_fn_vSetTextureStageStateOne(D3DTSS_TEXCOORDINDEX);
    EXPECT_EQ(stageState(0, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(GFX_fn_ulMaxStreams(), driver->m_pstCaps->MaxStreams);
}

}  // namespace
