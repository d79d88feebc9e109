// The renderer context: its creation (declarations, shadow maps, quad index
// buffer, dust buffers), a device reset under it, its destruction with
// nothing left on the device, its relocation step under a compaction, and
// the vertex layout of an element draw.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "engine/rendering/materials/MAT.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Drives the renderer's life against a scripted Direct3D 9 device: a test sets an adapter profile,
// makes the driver, makes the renderer context over it, then reads back what the device and the
// context hold. The order is fixed, since the renderer builds its objects on the driver's device
// and must be gone before the driver is. Resets are provoked by losing the device and letting the
// driver check it. Relocation runs in a child process on blocks allocated above a hole in the
// heap. The last tests look at how a mesh picks its vertex declaration and its unpack constant.
class RendererContextTest : public driverkit::DriverTest {
protected:
    void TearDown() override {
        // Goes before the base class takes the driver down. Several tests have already destroyed
        // the renderer, and one makes it only in a child process, so this call also has to work
        // with no renderer there.
        GDRV_fn_vDestroyRenderer();
        // Both flags are globals, so a value left in them would carry over into the next test of
        // the same process.
        GDRV_g_bDepthOnly = 0;
        GDRV_g_bDrawHidden = 0;
        DriverTest::TearDown();
    }
    // The profile has to be set before create(), because the driver and the renderer choose by the
    // adapter's capabilities while they are being made. EXPECT is used because gtest's ASSERT
    // macros cannot return from a function that gives back a value.
    GDRV_st_RendererContext* start(const d3d9_testing::AdapterProfile& profile = d3d9_testing::DefaultProfile()) {
        d3d9_testing::SetAdapterProfile(profile);
        EXPECT_TRUE(create());
        GDRV_st_RendererContext* c = GDRV_fn_pstCreateRenderer();
        EXPECT_EQ(c, GDRV_g_pstRenderer);
        return c;
    }
    static IDirect3DDevice9* device() { return GDRV_fn_pGetDevice(); }
    // There is no range check: the index must be below the driver's declaration count. A refused
    // declaration gives null.
    static IDirect3DVertexDeclaration9* handle(uint32_t index) {
        return GDRV_g_pstDriver->m_ppstVertexDeclarations[index];
    }
    // The elements the device holds for a declaration handle.
    static std::vector<D3DVERTEXELEMENT9> elementsOf(IDirect3DVertexDeclaration9* declaration) {
        UINT count = 0;
        // The null array asks only for the count, and the second call then fills a vector of that
        // size. The expected lists end with D3DDECL_END, so the end marker is part of the count.
        declaration->GetDeclaration(nullptr, &count);
        std::vector<D3DVERTEXELEMENT9> elements(count);
        declaration->GetDeclaration(elements.data(), &count);
        return elements;
    }
    // The sizes are compared first, so that memcmp does not read past the shorter list. Comparing
    // bytes is exact here because the eight bytes of a D3DVERTEXELEMENT9 have no padding.
    static bool sameElements(const std::vector<D3DVERTEXELEMENT9>& a, const std::vector<D3DVERTEXELEMENT9>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(D3DVERTEXELEMENT9)) == 0;
    }
    // The first six indices of quad q of an index buffer.
    static std::vector<uint16_t> quad(const GDRV_st_BufferHandle* holder, uint32_t q) {
        IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(holder);
        void* data = nullptr;
        std::vector<uint16_t> out;
        // A missing buffer or a failed lock gives an empty vector, which then fails the comparison
        // with six expected indices instead of crashing. Offset and size 0 lock the whole buffer.
        if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return out;
        const auto* indices = static_cast<const uint16_t*>(data);
        // Quad q starts at index 6 * q: quad 5119 reads indices 30714 to 30719, the last six of
        // 30720. A q past the end is not caught.
        out.assign(indices + 6 * q, indices + 6 * q + 6);
        buffer->Unlock();
        return out;
    }
    // D3DFMT_UNKNOWN means there is no depth texture to sample; the target may still own a plain
    // depth surface, which is reached through m_pstSurfaces.
    static D3DFORMAT depthFormatOf(const GDRV_st_RenderTexture* t) {
        IDirect3DTexture9* depth = t->m_pstDepthTexture ? t->m_pstDepthTexture->m_pstTexture : nullptr;
        D3DSURFACE_DESC desc{};
        if (depth) depth->GetLevelDesc(0, &desc);
        return depth ? desc.Format : D3DFMT_UNKNOWN;
    }
};

TEST_F(RendererContextTest, AllDeclarationsAreMadeAndDec3NOnesTakeTheirTwinsWithoutTheCap) {
    struct Case {
        bool dec3n;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dec3n ? "with DEC3N" : "without DEC3N");
        d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
        // The bit is set or cleared explicitly, so neither case depends on what the default
        // profile says.
        if (c.dec3n)
            profile.caps.DeclTypes |= D3DDTCAPS_DEC3N;
        else
            profile.caps.DeclTypes &= ~static_cast<DWORD>(D3DDTCAPS_DEC3N);
        start(profile);
        ASSERT_EQ(GDRV_g_pstDriver->m_uwVertexDeclarationCount, 81);
        for (uint32_t i = 0; i < 81; ++i) ASSERT_NE(handle(i), nullptr) << i;
        // Each row is first index, last index and first twin. Index 20 lies in the second row, so
        // its twin is 24 + (20 - 18) = 26.
        const uint32_t ranges[][3] = {{4, 7, 8}, {18, 23, 24}, {37, 42, 43}};
        for (const auto& r : ranges) {
            for (uint32_t i = r[0]; i <= r[1]; ++i) {
                const uint32_t twin = r[2] + (i - r[0]);
                // With the capability a declaration and its twin must differ; without it the same
                // index must hold the twin's elements, so that callers can go on using the index
                // unchanged.
                EXPECT_EQ(sameElements(elementsOf(handle(i)), elementsOf(handle(twin))), !c.dec3n) << i;
                // The index mapping is the same in both cases; only the elements behind the index
                // depend on the capability.
                EXPECT_EQ(GDRV_fn_ulDec3NTwin(i), twin);
            }
        }
        // The screen layouts are entries of the same table.
        EXPECT_TRUE(sameElements(elementsOf(handle(GDRV_C_QuadDeclaration)),
                                 {{0, 0, D3DDECLTYPE_SHORT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                  {0, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                  {0, 12, D3DDECLTYPE_SHORT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                  D3DDECL_END()}));
        // Both are destroyed inside the loop because the next case needs a driver made under its
        // own profile. The count is read in between, while the driver still exists.
        GDRV_fn_vDestroyRenderer();
        EXPECT_EQ(GDRV_g_pstDriver->m_uwVertexDeclarationCount, 0);
        GDRV_fn_vDestroyDriver();
    }
}

TEST_F(RendererContextTest, ARefusedDeclarationKeepsHandle0AndItsDrawsSetNone) {
    // Only the driver is made here: start() would create the renderer too, before the refusal
    // could be scripted.
    ASSERT_TRUE(create());
    // The renderer's 31st creation (declaration 30) is refused.
    d3d9_testing::FailCall("CreateVertexDeclaration", D3DERR_INVALIDCALL, 1, 30);
    ASSERT_NE(GDRV_fn_pstCreateRenderer(), nullptr);
    // The neighbours on both sides exist, so a refusal leaves a gap at its own index and neither
    // stops the creation nor shifts later entries.
    EXPECT_EQ(handle(30), nullptr);
    EXPECT_NE(handle(29), nullptr);
    EXPECT_NE(handle(31), nullptr);
    // Binds a good declaration first, so that the state after the null handle can be told apart
    // from a device that had nothing bound.
    GDRV_fn_vSetVertexDeclarationByIndex(29);
    // Clears the count of the call above, leaving only what index 30 causes.
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vSetVertexDeclarationByIndex(30);
    EXPECT_EQ(d3d9_testing::CallCount("SetVertexDeclaration"), 0u);
    IDirect3DVertexDeclaration9* bound = nullptr;
    device()->GetVertexDeclaration(&bound);
    EXPECT_EQ(bound, handle(29));
    // GetVertexDeclaration adds a reference for the caller; without this release the declaration
    // would outlive the renderer.
    if (bound) bound->Release();
}

TEST_F(RendererContextTest, TheQuadIndexBufferHoldsItsQuadsAndIsMadeAgainAfterADestruction) {
    start();
    GDRV_st_BufferHandle* first = GDRV_g_pstQuadIndexBuffer;
    ASSERT_NE(first, nullptr);
    // 5120 quads of 6 indices are 30720 indices, and at 2 bytes each 61440 bytes.
    EXPECT_EQ(first->m_ulByteSize, 61440u);
    EXPECT_EQ(first->m_ulCount, 30720u);
    EXPECT_EQ(first->m_uwRefCount, 1);
    EXPECT_EQ(quad(first, 0), (std::vector<uint16_t>{0, 1, 2, 3, 0, 2}));
    // Quad q uses vertices 4q to 4q + 3, so quad 5119 starts at 20476. Its triangles are 0, 1, 2
    // and 3, 0, 2 relative to that, which takes the four corners in order around the edge.
    EXPECT_EQ(quad(first, 5119), (std::vector<uint16_t>{20476, 20477, 20478, 20479, 20476, 20478}));
    IDirect3DIndexBuffer9* firstBuffer = GDRV_fn_pIndexBuffer(first);
    firstBuffer->AddRef();
    // The global must be cleared along with the buffer, or the next creation could take the dead
    // handle for a live one.
    GDRV_fn_vDestroyRenderer();
    EXPECT_EQ(GDRV_g_pstQuadIndexBuffer, nullptr);
    ASSERT_NE(GDRV_fn_pstCreateRenderer(), nullptr);
    ASSERT_NE(GDRV_g_pstQuadIndexBuffer, nullptr);
    // The old device buffer is still held here: the new one cannot be it.
    EXPECT_NE(GDRV_fn_pIndexBuffer(GDRV_g_pstQuadIndexBuffer), firstBuffer);
    firstBuffer->Release();
    // The fourth index of the last quad is its fourth vertex, 4 * 5119 + 3 = 20479, so the new
    // buffer was filled to its end.
    EXPECT_EQ(quad(GDRV_g_pstQuadIndexBuffer, 5119)[3], 20479);
}

TEST_F(RendererContextTest, TheDustBuffersAreARingOfFourAndAnIndexBufferOf50Quads) {
    GDRV_st_RendererContext* c = start();
    // 50 quads of 4 vertices make 200. Each of the ring's buffers holds that many: 11200 bytes /
    // 200 = 56 bytes a vertex.
    EXPECT_EQ(c->m_ulDustVertexCapacity, 200u);
    EXPECT_EQ(c->m_ulDustBufferIndex, 0u);
    for (GDRV_st_BufferHandle* b : c->m_apstDustVertexBuffers) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_ulByteSize, 11200u);
        EXPECT_TRUE(b->m_ulCreationFlags & GDRV_C_BufferDynamic);
    }
    ASSERT_NE(c->m_pstDustIndexBuffer, nullptr);
    EXPECT_EQ(c->m_pstDustIndexBuffer->m_ulCount, 300u);
    // The dust quads are indexed 0, 1, 2 and 2, 1, 3, with the corners in strip order. The shared
    // quad buffer goes around the edge instead, so the two index buffers cannot stand in for each
    // other.
    EXPECT_EQ(quad(c->m_pstDustIndexBuffer, 0), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(quad(c->m_pstDustIndexBuffer, 49), (std::vector<uint16_t>{196, 197, 198, 198, 197, 199}));
}

// The dust buffers around a device reset: the renderer's callbacks release
// all five (nothing left to draw into) and make them again, each held once,
// the ring back at its start; the vertex buffers are dynamic in the default
// pool, the indices managed.
TEST_F(RendererContextTest, TheDustBuffersAreReleasedBeforeAResetAndMadeAgainAfterIt) {
    GDRV_st_RendererContext* c = start();
    // Run three times: on the fresh context, after the bare callbacks and after a real reset. An
    // ASSERT in here leaves only the lambda, and the test goes on.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(c->m_ulDustVertexCapacity, 200u);
        EXPECT_EQ(c->m_ulDustBufferIndex, 0u);
        for (GDRV_st_BufferHandle* b : c->m_apstDustVertexBuffers) {
            ASSERT_NE(GDRV_fn_pVertexBuffer(b), nullptr);
            EXPECT_EQ(b->m_uwRefCount, 1);
            D3DVERTEXBUFFER_DESC desc{};
            GDRV_fn_pVertexBuffer(b)->GetDesc(&desc);
            EXPECT_EQ(desc.Size, 11200u);
            EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
            // The mask leaves other usage bits out of the comparison; only dynamic and write-only
            // have to be present.
            EXPECT_EQ(desc.Usage & (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY), DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
            // No fixed-function vertex format: the layout comes from a vertex declaration instead.
            EXPECT_EQ(desc.FVF, 0u);
        }
        ASSERT_NE(GDRV_fn_pIndexBuffer(c->m_pstDustIndexBuffer), nullptr);
        EXPECT_EQ(c->m_pstDustIndexBuffer->m_uwRefCount, 1);
        D3DINDEXBUFFER_DESC desc{};
        GDRV_fn_pIndexBuffer(c->m_pstDustIndexBuffer)->GetDesc(&desc);
        // 50 quads * 6 indices * 2 bytes = 600.
        EXPECT_EQ(desc.Size, 600u);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
        EXPECT_EQ(quad(c->m_pstDustIndexBuffer, 0), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(quad(c->m_pstDustIndexBuffer, 49), (std::vector<uint16_t>{196, 197, 198, 198, 197, 199}));
    };
    check("at creation");
    // Moves the ring off its start; otherwise an index of 0 afterwards would not show that the
    // callbacks put it back.
    c->m_ulDustBufferIndex = 3;
    // The callbacks are called directly, with no device reset, because the state between them
    // cannot be seen from outside a real one.
    GDRV_fn_vRendererBeforeReset(c, nullptr);
    // The capacity drops to 0 together with the buffers, so the two agree that there is no room
    // while the device is down.
    EXPECT_EQ(c->m_ulDustVertexCapacity, 0u);
    for (GDRV_st_BufferHandle* b : c->m_apstDustVertexBuffers) EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c->m_pstDustIndexBuffer, nullptr);
    GDRV_fn_vRendererAfterReset(c, nullptr);
    check("after the callbacks");
    // A scripted loss: the reset succeeds only when nothing of the default
    // pool is left alive, and the buffers come back.
    c->m_ulDustBufferIndex = 2;
    d3d9_testing::LoseDevice(device(), 0);
    // This check finds the device lost and resets it, running the renderer's callbacks on the way.
    // The count of 1 below also shows that the direct calls above did not reset the device.
    GDRV_fn_vCheckDevice(false);
    ASSERT_EQ(d3d9_testing::SuccessfulResets(device()), 1u);
    check("after a device reset");
}

TEST_F(RendererContextTest, TheShadowDepthIsDF16OnAnAtiDeviceWithHardwareShadowsElseD24S8) {
    // DF16 is a FOURCC code and has no name in the D3DFORMAT enumeration, hence the cast.
    constexpr D3DFORMAT kDF16 = static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '1', '6'));
    struct Case {
        const char* what;
        DWORD vendor;
        bool depthTextures;   // the device makes sampled depth textures
        D3DFORMAT expected;   // of the shadow map's depth texture; unknown: a depth surface
        uint8_t hardware;
    } cases[] = {
        {"ATI with depth textures", 0x1002, true, kDF16, 1},
        {"another vendor with depth textures", 0x10DE, true, D3DFMT_D24S8, 1},
        {"no depth textures: float colour and a D24S8 surface", 0x10DE, false, D3DFMT_UNKNOWN, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
        profile.identifier.VendorId = k.vendor;
        // Both depth formats are offered whatever the vendor. The second case could therefore have
        // DF16 as well and still expects D24S8, so it is the vendor that decides between them.
        if (k.depthTextures)
            for (D3DFORMAT f : {kDF16, D3DFMT_D24S8})
                d3d9_testing::AddFormat(profile, f, D3DUSAGE_DEPTHSTENCIL, d3d9_testing::kSurfaceAndTextures);
        GDRV_st_RendererContext* c = start(profile);
        EXPECT_EQ(c->m_ucHardwareShadows, k.hardware);
        // The main map and both small ones must come out alike, since one hardware flag in the
        // context describes them together.
        for (GDRV_st_RenderTexture* map : {c->m_pstShadowMap, c->m_apstSmallShadowMap[0], c->m_apstSmallShadowMap[1]}) {
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(depthFormatOf(map), k.expected);
            // With hardware shadows the depth texture is what gets sampled and the colour target
            // is an ordinary A8R8G8B8; without them the colour target is a float format instead.
            EXPECT_EQ(map->m_ulFormatClass, k.hardware ? uint32_t(GDRV_k_FormatA8R8G8B8) : uint32_t(GDRV_k_FormatR32F));
            // Rendering the map needs a depth surface in either case, whether it belongs to a
            // depth texture or stands alone.
            EXPECT_NE(map->m_pstSurfaces->m_pstDepth, nullptr);
        }
        // The vendor and the formats count at creation, so each case needs a new driver and a new
        // renderer.
        GDRV_fn_vDestroyRenderer();
        GDRV_fn_vDestroyDriver();
    }
}

TEST_F(RendererContextTest, TheMainMapConstantsAndAtlasMatricesFollowTheMapSize) {
    GDRV_st_RendererContext* c = start();
    // An ASSERT, because the expected values below are worked out for a size of 1024 and would
    // mean nothing for another.
    ASSERT_EQ(c->m_pstShadowMap->m_uwWidth, 1024);
    EXPECT_EQ(c->m_uwShadowMapSize, 1024);
    EXPECT_EQ(c->m_uwSmallShadowMapSize, 512);
    constexpr float S = 1024.0f;
    // For S = 1024, 1 / S is 0.0009765625, -20 / S is -0.01953125 and 5 * (1 - 4 / S) is
    // 4.98046875. A change of map size has to change these entries with it, while 0.00002, 10 and
    // -10 stay.
    const float expected[11] = {1 / S, 0.00002f, S, 2 / S, 4 / S, 1 / S, 10.0f, -10.0f, -20 / S, 5 * (1 - 4 / S), 0.0f};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(c->m_afMainMapConstants[i], expected[i]) << i;
    // Each matrix maps -1..1 onto a quarter of the atlas. With scale 0.25, offset 0.25 covers 0 to
    // 0.5 and offset 0.75 covers 0.5 to 1, so the two take diagonally opposite quarters. Half a
    // texel, 0.5 / 1024 = 0.00048828125, is added to both offsets.
    const float atlas[2][2] = {{0.25f + 0.5f / S, 0.25f + 0.5f / S}, {0.75f + 0.5f / S, 0.75f + 0.5f / S}};
    for (uint32_t m = 0; m < 2; ++m) {
        const MATH_st_Matrix& a = c->m_astShadowMatrices[m];
        EXPECT_FLOAT_EQ(a.X.x, 0.25f);
        // Negative because clip space y points up while texture v runs down.
        EXPECT_FLOAT_EQ(a.Y.y, -0.25f);
        EXPECT_FLOAT_EQ(a.Z.z, 1.0f);
        EXPECT_FLOAT_EQ(a.T.x, atlas[m][0]);
        EXPECT_FLOAT_EQ(a.T.y, atlas[m][1]);
        EXPECT_FLOAT_EQ(a.T.z, 0.0f);
        EXPECT_FLOAT_EQ(a.X.y, 0.0f);
    }
    // Only the first two matrices describe parts of the atlas; these others start as the identity.
    for (uint32_t m = 2; m < 10; ++m)
        EXPECT_EQ(std::memcmp(&c->m_astShadowMatrices[m], &MATH_g_stIdentityMatrix, sizeof(MATH_st_Matrix)), 0) << m;
    // The order differs from the main map's constants: 0.00002 comes first here and 1 / size
    // second, so the two arrays cannot be read with the same indices.
    const float small[4] = {0.00002f, 1 / 512.0f, 512.0f, 2 / 512.0f};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c->m_afSmallMapConstants[i], small[i]);
    // A small map is not shared: the offset is 0.5 plus half a texel of 512, or 0.5009765625,
    // centred on the whole texture.
    EXPECT_FLOAT_EQ(c->m_stSmallShadowMatrix.T.x, 0.5f + 0.5f / 512.0f);
    for (uint16_t owner : c->m_auwSmallShadowOwner) EXPECT_EQ(owner, 0xFFFF);
    EXPECT_EQ(c->m_stSunScreenPos[2], 10000.0f);
}

TEST_F(RendererContextTest, ADeviceResetKeepsEveryPointerAndCountAndRemakesOnlyDeviceObjects) {
    GDRV_st_RendererContext* c = start();
    GDRV_st_RenderTexture* textures[] = {c->m_pstScreenTexture, c->m_pstShadowMap, c->m_apstSmallShadowMap[0],
                                         c->m_apstSmallShadowMap[1]};
    uint16_t counts[4];
    IDirect3DTexture9* deviceTextures[4];
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_NE(textures[i], nullptr);
        // Reference counts are noted because remaking the device texture must neither take a
        // reference on the record nor drop one.
        counts[i] = textures[i]->m_stTexture.m_uwRefCount;
        deviceTextures[i] = textures[i]->m_stTexture.m_pstTexture;
        ASSERT_NE(deviceTextures[i], nullptr);
    }
    GDRV_st_BufferHandle* quads = GDRV_g_pstQuadIndexBuffer;
    IDirect3DIndexBuffer9* quadBuffer = GDRV_fn_pIndexBuffer(quads);
    GDRV_st_OcclusionSet* occlusion = c->m_pstOcclusionSet;
    GDRV_st_Frustum* frusta[] = {c->m_pstFrustum, c->m_pstFrustumAux};
    SHD_st_ShaderTreeSet* trees[GDRV_C_BuiltInTreeSlots];
    // Copies the array of pointers, not the tree sets, so the comparison after the reset shows
    // whether any slot was replaced.
    std::memcpy(trees, c->m_apstBuiltInTrees, sizeof trees);
    GFX_st_Visual* visual = c->m_pstDefaultVisual;

    d3d9_testing::LoseDevice(device(), 0);
    GDRV_fn_vCheckDevice(false);
    // Only succeeds when nothing of the default pool was left alive.
    ASSERT_EQ(d3d9_testing::SuccessfulResets(device()), 1u);

    EXPECT_EQ(GDRV_g_pstRenderer, c);
    const GDRV_st_RenderTexture* after[] = {c->m_pstScreenTexture, c->m_pstShadowMap, c->m_apstSmallShadowMap[0],
                                            c->m_apstSmallShadowMap[1]};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(textures[i], after[i]) << i;
        EXPECT_EQ(textures[i]->m_stTexture.m_uwRefCount, counts[i]) << i;
        // Only non-null is asked for: the device texture is remade, and its address may or may not
        // be the old one. What other code holds is the record, and that must stay in place.
        EXPECT_NE(textures[i]->m_stTexture.m_pstTexture, nullptr) << i;
        EXPECT_NE(textures[i]->m_pstSurfaces->m_pstDepth, nullptr) << i;
    }
    // Entry 0 is the screen texture; its size and format have to survive the reset in the record.
    EXPECT_EQ(textures[0]->m_uwWidth, 512);
    EXPECT_EQ(textures[0]->m_ulFormatClass, uint32_t(GDRV_k_FormatR32F));
    EXPECT_EQ(GDRV_g_pstQuadIndexBuffer, quads);
    EXPECT_EQ(GDRV_fn_pIndexBuffer(quads), quadBuffer) << "managed: kept across the reset";
    EXPECT_EQ(c->m_pstOcclusionSet, occlusion);
    EXPECT_EQ(c->m_pstFrustum, frusta[0]);
    EXPECT_EQ(c->m_pstFrustumAux, frusta[1]);
    EXPECT_EQ(std::memcmp(trees, c->m_apstBuiltInTrees, sizeof trees), 0);
    EXPECT_EQ(c->m_pstDefaultVisual, visual);
    for (GDRV_st_BufferHandle* b : c->m_apstDustVertexBuffers) EXPECT_NE(GDRV_fn_pVertexBuffer(b), nullptr);
    // Quad 1 starts at vertex 4. The index buffer was released and made again, so its contents
    // must have been written again too.
    EXPECT_EQ(quad(c->m_pstDustIndexBuffer, 1), (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
    DWORD filter = 0;
    // A reset puts sampler states back to their defaults, and the default mip filter is none.
    // Linear on sampler 9 therefore shows that the renderer set its states again.
    device()->GetSamplerState(9, D3DSAMP_MIPFILTER, &filter);
    EXPECT_EQ(filter, DWORD(D3DTEXF_LINEAR));
}

// The vegetation draws place the default visual at a position with a box and
// give it bits 12, 19 and 14 (a light list with the last); the reset takes
// it back to the identity, the +-10000 box and none of those bits.
TEST_F(RendererContextTest, TheVegetationDefaultVisualIsPlacedAndTheResetTakesItBack) {
    GDRV_st_RendererContext* c = start();
    ASSERT_NE(c, nullptr);
    GFX_st_Visual* visual = c->m_pstDefaultVisual;
    const MATH_st_Vector position{1.0f, 2.0f, 3.0f};
    // Three lower bounds, then three upper bounds; the values differ in size so that swapped
    // entries would show.
    const float box[6] = {-1.0f, -2.0f, -3.0f, 4.0f, 5.0f, 6.0f};
    GRO_fn_vSetupVegetationDefaultVisual(&position, box);
    EXPECT_EQ(c->m_stDefaultVisualMatrix.T.x, 1.0f);
    EXPECT_EQ(c->m_stDefaultVisualMatrix.T.z, 3.0f);
    // The position goes into the translation only; the axes stay those of the identity.
    EXPECT_EQ(c->m_stDefaultVisualMatrix.X.x, 1.0f);
    EXPECT_EQ(std::memcmp(c->m_stDefaultVisualBox, box, sizeof box), 0);
    // Together 0x85000. The other flags of the visual are masked out and not judged here.
    constexpr uint32_t kBits = (1u << 12) | (1u << 19) | (1u << 14);
    EXPECT_EQ(visual->m_ulFlags & kBits, kBits);
    GDRV_fn_vResetDefaultVisual(c);
    EXPECT_EQ(visual->m_ulFlags & kBits, 0u);
    EXPECT_EQ(c->m_stDefaultVisualMatrix.T.x, 0.0f);
    EXPECT_EQ(c->m_stDefaultVisualBox[0], -10000.0f);
    EXPECT_EQ(c->m_stDefaultVisualBox[5], 10000.0f);
}

TEST_F(RendererContextTest, CreationAndDestructionLeaveNothingAndABuiltInSetPerFilledSlot) {
    GDRV_st_RendererContext* c = start();
    // Slots 3, 12 and 13 stay empty, so code that picks a slot directly has to expect null there.
    const bool filled[GDRV_C_BuiltInTreeSlots] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    for (uint32_t slot = 0; slot < GDRV_C_BuiltInTreeSlots; ++slot) {
        EXPECT_EQ(c->m_apstBuiltInTrees[slot] != nullptr, filled[slot]) << slot;
        // One reference, the context's own: releasing it at destruction is then enough to free the
        // set.
        if (c->m_apstBuiltInTrees[slot]) EXPECT_EQ(c->m_apstBuiltInTrees[slot]->m_uwRefCount, 1) << slot;
    }
    // Slot 10 has a tree for each of four detail levels, whereas slot 11 has none at level 1. A
    // filled slot does not promise that its levels are filled.
    for (uint32_t lod = 0; lod < 4; ++lod) EXPECT_NE(c->m_apstBuiltInTrees[10]->m_astTrees[lod].m_poRoot, nullptr);
    EXPECT_EQ(c->m_apstBuiltInTrees[11]->m_astTrees[1].m_poRoot, nullptr);
    EXPECT_EQ(GDRV_fn_pstDefaultTreeSet(GDRV_C_FallbackTreeSetSlot), c->m_apstBuiltInTrees[0]);
    EXPECT_EQ(GDRV_g_pstOcclusionSet, c->m_pstOcclusionSet);
    EXPECT_EQ(c->m_pstCurrentCamera, c->m_pstDefaultCamera);
    // The frustum points at a global matrix and not into the context, which matters when the
    // context is moved: this pointer must then stay as it is.
    EXPECT_EQ(c->m_pstFrustum->m_pstCameraMatrix, &GDRV_g_stDefaultCameraMatrix);
    EXPECT_EQ(GDRV_g_stDefaultCameraMatrix.T.y, -10.0f);
    EXPECT_EQ(c->m_stDefaultVisualBox[3], 10000.0f);
    EXPECT_EQ(c->m_stViewRect.m_uwWidth, GDRV_fn_uwBackBufferWidth());
    // A second creation answers the context there is.
    EXPECT_EQ(GDRV_fn_pstCreateRenderer(), c);
    GDRV_fn_vDestroyRenderer();
    EXPECT_EQ(GDRV_g_pstRenderer, nullptr);
    // The global copy of the occlusion set must be cleared with the context, or it would go on
    // naming a freed block.
    EXPECT_EQ(GDRV_g_pstOcclusionSet, nullptr);
    // Nothing of the device is left (the fixture's leak report) and the
    // driver no longer calls back into the context at a reset.
    d3d9_testing::LoseDevice(device(), 0);
    // A callback still registered would run here with the destroyed context. The reset also
    // succeeds only if the renderer left nothing in the default pool.
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device()), 1u);
}

TEST_F(RendererContextTest, ThePoolTakesATargetOnlyWhenItsTextureFits) {
    start();
    GDRV_st_RenderTexture* t = GDRV_fn_pstNewRendererTexture();
    // A new record has no device texture yet, and the question must be answered with no rather
    // than by reading through null.
    EXPECT_FALSE(GDRV_fn_bRenderTargetFits(t)) << "no texture";
    ASSERT_TRUE(GDRV_fn_bCreateRendererTexture(t, 64, 32, GDRV_k_FormatA8R8G8B8, 0, 0));
    EXPECT_TRUE(GDRV_fn_bRenderTargetFits(t));
    // Changes only the record, while the surface keeps its 32 rows. The true height is put back
    // before the release.
    t->m_uwHeight = 33;
    EXPECT_FALSE(GDRV_fn_bRenderTargetFits(t)) << "asks more than the surface has";
    t->m_uwHeight = 32;
    GDRV_fn_vReleaseRendererTexture(t);
    const uint16_t values[4] = {1, 3, 0, 0};
    float ratios[4];
    GDRV_fn_vGetSplitRatios(values, ratios);
    // The sum is 4, so 3 / 4 = 0.75 and 1 / 4 = 0.25. The larger share comes first in the result
    // although it belongs to the second value.
    EXPECT_FLOAT_EQ(ratios[0], 0.75f);
    EXPECT_FLOAT_EQ(ratios[2], 0.25f);
    EXPECT_EQ(ratios[1], 0.0f);
}

// The two capacity helpers: capacities round up to whole 16-byte blocks,
// the elements in use survive a reallocation, 0 frees everything, and a
// capacity below the count is refused rather than cutting elements off.
TEST(RendererArrays, CapacityHelpersRoundToBlocksKeepElementsAndFreeAtZero) {
    // The capacity is what fits in the rounded size. Five 4-byte elements are 20 bytes, rounded to
    // 32, so 8 fit; three 12-byte ones are 36, rounded to 48, so 4 fit. Five 12-byte ones are 60,
    // rounded to 64, and there still only 5 fit.
    struct Case {
        uint32_t size;       // element bytes: 4 or 12
        uint32_t asked;
        uint32_t capacity;   // elements that fit afterwards
    } cases[] = {{4, 1, 4}, {4, 4, 4}, {4, 5, 8}, {4, 13, 16}, {12, 1, 1}, {12, 2, 2}, {12, 3, 4}, {12, 5, 5}, {12, 7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "-byte elements, " << c.asked << " asked");
        // The element size is not stored in the array, so the helper has to match it; both have
        // the same signature and can be picked by pointer.
        auto set = c.size == 4 ? GDRV_fn_vSetArrayCapacity4 : GDRV_fn_vSetArrayCapacity12;
        BAS_st_ArrayBase a{};
        set(&a, c.asked);
        ASSERT_NE(a.m_pvData, nullptr);
        EXPECT_EQ(a.m_ulCapacity, c.capacity);
        // Fill what fits, grow, and find every byte again.
        a.m_ulCount = c.capacity;
        auto* bytes = static_cast<uint8_t*>(a.m_pvData);
        // The largest case fills 96 bytes, and i * 7 + 1 repeats only after 256, so no two bytes
        // are equal and a shifted copy would be noticed. The count was set to the capacity first,
        // because only elements in use have to survive.
        for (uint32_t i = 0; i < c.capacity * c.size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        set(&a, c.capacity + 9);
        // At least, not exactly: rounding may add more. From 4 elements of 4 bytes, 13 are asked
        // and 16 fit.
        EXPECT_GE(a.m_ulCapacity, c.capacity + 9);
        // Growing may move the block, so the old pointer must not be used again.
        bytes = static_cast<uint8_t*>(a.m_pvData);
        for (uint32_t i = 0; i < c.capacity * c.size; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 1)) << i;
        // Below the count: refused, nothing lost.
        a.m_ulCount = a.m_ulCapacity;
        const void* before = a.m_pvData;
        const uint32_t capacity = a.m_ulCapacity;
        set(&a, 1);
        // The array is full, so asking for 1 would cut elements off. The call must leave pointer,
        // capacity and count untouched.
        EXPECT_EQ(a.m_pvData, before);
        EXPECT_EQ(a.m_ulCapacity, capacity);
        EXPECT_EQ(a.m_ulCount, capacity);
        set(&a, 0);
        // Zero is the exception to the refusal: the count is still above it, yet the block is
        // freed and the count cleared.
        EXPECT_EQ(a.m_pvData, nullptr);
        EXPECT_EQ(a.m_ulCapacity, 0u);
        EXPECT_EQ(a.m_ulCount, 0u);
    }
    GDRV_fn_vSetArrayCapacity4(nullptr, 4);   // no array: nothing
}

// ---- Relocation under a compaction (child process) --------------------------------------------

GDRV_st_RendererContext* g_pstOldContext;

// The first address of [from, to) that the moved range holds (bInside), or
// the first it does not hold; the range is one stretch of addresses.
uintptr_t MovedRangeEdge(uintptr_t from, uintptr_t to, bool bInside) {
    // A binary search, valid only if [from, to) crosses a single edge of the range. For a moved
    // range of 100 to 199, searching 1 to 150 for the inside tries 75 (outside, from = 76), then
    // 113 (inside, to = 113), and closes in on 100. With no match it returns to.
    while (from < to) {
        // Written this way because from + to could overflow for high addresses.
        const uintptr_t mid = from + (to - from) / 2;
        if (MEM_fn_bIsOutsideMovedRange(reinterpret_cast<void*>(mid)) == bInside)
            from = mid + 1;
        else
            to = mid;
    }
    return from;
}

// Set while the blocks are being moved and compared after the compaction, hence kept outside both
// functions.
void* g_pvLowBound;
void* g_pvHighBound;

// Called by the compaction when the blocks have new addresses but the pointers to them still hold
// the old ones. It plants two edge values, runs the relocation step and then runs it once more on
// the context.
void RendererRelocateAll(uint32_t) {
    // Fields equal to either bound of the moved range are left as they are.
    const auto old = reinterpret_cast<uintptr_t>(g_pstOldContext);
    // The old context lies inside the moved range, so one edge is sought below it and the other
    // above it. The upper search spans 2^40 bytes, which needs 64-bit addresses.
    g_pvLowBound = reinterpret_cast<void*>(MovedRangeEdge(MEM_k_SmallHandleLimit + 1, old, true));
    g_pvHighBound = reinterpret_cast<void*>(MovedRangeEdge(old, old + (uintptr_t(1) << 40), false));
    // Pins the bounds down: the low one is the first address inside, the high one the first past
    // the end. An edge off by one would make the checks on these two pointers meaningless.
    KIT_CHECK(!MEM_fn_bIsOutsideMovedRange(g_pvLowBound) && MEM_fn_bIsOutsideMovedRange(g_pvHighBound) &&
              MEM_fn_bIsOutsideMovedRange(static_cast<char*>(g_pvLowBound) - 1));
    // The planted values have to go into the context at its new address, which is the copy that
    // lives on.
    auto* moved = static_cast<GDRV_st_RendererContext*>(MEM_fn_pvRelocatedAddress(g_pstOldContext));
    moved->m_pstVegetationList = g_pvLowBound;
    moved->m_pstAmbientProbe = static_cast<LIG_st_Light*>(g_pvHighBound);
    // Without an argument the step starts from the renderer's global, which is brought up to the
    // new address as well.
    GDRV_fn_vRelocateRenderer();
    // A second step on the context in the same compaction changes nothing.
    GDRV_st_RendererContext before;
    // A byte copy of the whole context, so that a change to any field in the second step shows.
    // Translating a pointer twice would send it to a wrong address.
    std::memcpy(static_cast<void*>(&before), GDRV_g_pstRenderer, sizeof before);
    GDRV_st_BufferHandle* quads = GDRV_g_pstQuadIndexBuffer;
    GDRV_st_OcclusionSet* occlusion = GDRV_g_pstOcclusionSet;
    GDRV_fn_vRelocateRenderer(GDRV_g_pstRenderer);
    KIT_CHECK(std::memcmp(static_cast<void*>(&before), GDRV_g_pstRenderer, sizeof before) == 0);
    KIT_CHECK(GDRV_g_pstQuadIndexBuffer == quads && GDRV_g_pstOcclusionSet == occlusion);
}

// The driver was made before the hole and does not move; the child ends
// without tearing anything down (the driver's own blocks made after the
// hole are not followed here).
bool RendererCompactAndCheck() {
    // The hole must be taken before the renderer is made, so that the renderer's blocks are
    // allocated after it and have room to move into.
    void* hole = compactionkit::takeCompactionHole();
    GDRV_st_RendererContext* c = GDRV_fn_pstCreateRenderer();
    KIT_CHECK(c != nullptr);
    // A queue entry and a pointer list: their blocks and the records they name move.
    auto* owner = static_cast<int*>(MEM_fn_pvAlloc(64));
    *owner = 77;
    GDRV_st_RenderQueueEntry entry{};
    entry.m_pvOwner = owner;
    entry.m_ucKind = GDRV_k_QueueElementEntry;
    BAS_fn_ulPushValue(&c->m_astRenderQueue[3], &entry);
    // The view list names the same block as the queue entry, so both pointers must arrive at one
    // new address.
    void* visual = owner;
    BAS_fn_ulPushValue(&c->m_stViewVisuals, &visual);
    // A screen sprite: its list and its material move.
    MAT_st_Material* material = MAT_fn_pCreateMaterial(2);
    const GDRV_st_ScreenSprite sprite{0.25f, 0.5f, 1.0f, 1.0f, 1, material};
    BAS_fn_ulPushValue(&c->m_stScreenSprites, &sprite);
    // Read after the push, which is what gives the list its block.
    const void* oldSprites = c->m_stScreenSprites.m_pvData;
    // A pointer that names no heap block: never translated.
    int outside = 0;
    // The address of a local variable lies on the stack, so the relocation must leave it alone.
    c->m_apstProbeSlot[0] = reinterpret_cast<LIG_st_Light*>(&outside);
    // These old addresses are kept only for comparison; after the compaction they must not be
    // followed.
    const auto* oldScreen = c->m_pstScreenTexture;
    const auto* oldFrustum = c->m_pstFrustum;
    const auto* oldAux = c->m_pstFrustumAux;
    const auto* oldOcclusion = c->m_pstOcclusionSet;
    const auto* oldQueue = c->m_astRenderQueue[3].m_pvData;
    const auto* oldQuads = GDRV_g_pstQuadIndexBuffer;
    g_pstOldContext = c;

    compactionkit::compactThroughHole(hole, RendererRelocateAll);

    // The local pointer is stale after the move and has to be read again from the global.
    c = GDRV_g_pstRenderer;
    KIT_CHECK(c != g_pstOldContext, "the context moved");
    KIT_CHECK(c->m_pstScreenTexture != oldScreen, "the screen texture moved");
    KIT_CHECK(c->m_pstFrustum != oldFrustum && c->m_pstFrustumAux != oldAux, "both frustums moved");
    // The camera matrix is a global and did not move, so this pointer inside a moved frustum must
    // be unchanged.
    KIT_CHECK(c->m_pstFrustum->m_pstCameraMatrix == &GDRV_g_stDefaultCameraMatrix);
    KIT_CHECK(c->m_pstOcclusionSet != oldOcclusion && GDRV_g_pstOcclusionSet == c->m_pstOcclusionSet,
              "the occlusion set and its global copy moved together");
    KIT_CHECK(c->m_astRenderQueue[3].m_pvData != oldQueue, "the queue's entries moved");
    const auto* moved = BAS_fn_pGetElement(&c->m_astRenderQueue[3], 0);
    // Two levels are followed here: the queue's block moved, and the pointer stored inside it was
    // translated too.
    KIT_CHECK(moved->m_pvOwner != owner && *static_cast<int*>(moved->m_pvOwner) == 77, "the entry's owner followed");
    KIT_CHECK(*BAS_fn_pGetElement(&c->m_stViewVisuals, 0) == moved->m_pvOwner);
    const GDRV_st_ScreenSprite* movedSprite = BAS_fn_pGetElement(&c->m_stScreenSprites, 0);
    KIT_CHECK(c->m_stScreenSprites.m_pvData != oldSprites && movedSprite->m_fX == 0.25f, "the sprite list moved");
    KIT_CHECK(movedSprite->m_pstMaterial != material && movedSprite->m_pstMaterial->m_ucLayerCount == 2,
              "the sprite's material followed");
    KIT_CHECK(GDRV_g_pstQuadIndexBuffer != oldQuads && GDRV_g_pstQuadIndexBuffer->m_ulCount == 30720);
    KIT_CHECK(c->m_pstVegetationList == g_pvLowBound, "a pointer equal to the low bound stays");
    KIT_CHECK(static_cast<void*>(c->m_pstAmbientProbe) == g_pvHighBound, "a pointer equal to the high bound stays");
    KIT_CHECK(c->m_apstProbeSlot[0] == static_cast<void*>(&outside), "a pointer outside the moved range stays");
    KIT_CHECK(c->m_pstShadowMap->m_uwWidth == 1024 && c->m_pstScreenTexture->m_uwWidth == 512);
    // A pointer into the context itself: it has to follow the context, or the visual would read
    // the matrix at the old place.
    KIT_CHECK(c->m_pstDefaultVisual->m_pvTransform == &c->m_stDefaultVisualMatrix,
              "the default visual looks at the moved context's matrix");
    // Each tree points back at its set, so moving a set also means correcting the pointers held
    // inside it.
    KIT_CHECK(GDRV_fn_pstDefaultTreeSet(1) == c->m_apstBuiltInTrees[0] &&
              c->m_apstBuiltInTrees[0]->m_astTrees[0].m_pstOwner == c->m_apstBuiltInTrees[0]);
    // Puts the default memory services back once the checks that depend on the compaction are
    // over.
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST_F(RendererContextTest, ACompactionMovesTheContextAndEverythingItHolds) {
    // Only the driver is made in the parent. The renderer is created in the child, after the hole,
    // so this process keeps an unmoved heap for its own teardown.
    ASSERT_TRUE(create());
    KIT_EXPECT_PASSES_IN_CHILD(RendererCompactAndCheck);
}

}  // namespace

// ---- The element's vertex layout --------------------------------------------------------------

namespace {

TEST(ElementLayout, TheDeclarationFollowsMorphSkinAndColourState) {
    // The result counts from the mesh's base declaration. Skinned meshes add the morph targets,
    // held from bit 5 of the second flag word: 31 + 3 = 34, and seven are capped at four, 43 + 4 =
    // 47. With the colour stream and 0x40 set, 31 becomes 36 although two targets are asked.
    // Meshes without skin go up by one for a colour stream, as in 12 to 13.
    struct Case {
        const char* what;
        uint32_t meshFlags;
        uint8_t base;
        uint32_t visualFlags;
        // Bit 10 asks for a colour stream in either word. In the first word it goes with the
        // visual's own streams; in the second, a skinned mesh also needs 0x40 in the last byte,
        // while the unskinned 8 becomes 9 without it.
        GDRV_st_ElementLayoutFlags flags;
        uint32_t expected;
    } cases[] = {
        {"skinned, three morph targets", GDRV_C_MeshSkinned, 31, 0, {0, 3u << 5, 0}, 34},
        {"skinned, seven asked: four bound", GDRV_C_MeshSkinned, 43, 0, {0, 7u << 5, 0}, 47},
        {"skinned, per-vertex colour stream", GDRV_C_MeshSkinned, 31, 0, {0, (1u << 10) | (2u << 5), 0x40}, 36},
        {"skinned, colour stream without per-vertex colours", GDRV_C_MeshSkinned, 37, 0, {0, 1u << 10, 0}, 37},
        {"the visual's own colour stream", 0, 12, GDRV_C_VisualColourStreams, {1u << 10, 0, 0x40}, 13},
        {"the visual has streams but the draw asks none", 0, 12, GDRV_C_VisualColourStreams, {0, 0, 0x40}, 12},
        {"a colour stream the draw asks", 0, 8, 0, {0, 1u << 10, 0}, 9},
        {"plain", 0, 0, 0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // A bare mesh on the stack is enough: the choice is made from flags and the base index,
        // with no device involved.
        GRO_cl_Mesh mesh{};
        mesh.m_ulFlags = c.meshFlags;
        mesh.m_ucVertexDecl = c.base;
        EXPECT_EQ(GDRV_fn_ulElementDeclaration(&mesh, c.visualFlags, &c.flags), c.expected) << c.what;
    }
}

TEST_F(RendererContextTest, OnlyCompressedElementsGetTheUnpackConstant) {
    start();
    struct Case {
        uint8_t vertexSize;
        bool unpacked;
    } cases[] = {{32, true}, {40, true}, {64, false}};
    for (const Case& c : cases) {
        GRO_cl_Mesh mesh{};
        // The declaration is the same in the three cases, so only the vertex size can decide
        // whether the constant is written.
        mesh.m_ucVertexDecl = 4;
        mesh.m_ucVertexSize = c.vertexSize;
        // Lower corner (-2, 0, 4) and upper corner (2, 6, 5). The constant carries the centre: (-2
        // + 2) / 2 = 0, (0 + 6) / 2 = 3 and (4 + 5) / 2 = 4.5.
        const float box[6] = {-2, 0, 4, 2, 6, 5};
        std::memcpy(mesh.m_afBox, box, sizeof box);
        const float sentinel[4] = {-1, -1, -1, -1};
        // The expected x is 0, which an unwritten register could also hold. Starting from -1 tells
        // a write from no write, and clears what the previous case left.
        device()->SetVertexShaderConstantF(GDRV_C_PositionUnpackRegister, sentinel, 1);
        GDRV_fn_vSetElementVertexDecl(&mesh, 0, nullptr);
        float value[4];
        device()->GetVertexShaderConstantF(GDRV_C_PositionUnpackRegister, value, 1);
        if (c.unpacked) {
            EXPECT_FLOAT_EQ(value[0], 0.0f);
            EXPECT_FLOAT_EQ(value[1], 3.0f);
            EXPECT_FLOAT_EQ(value[2], 4.5f);
            // The fourth component is only required to be positive; its exact value is not fixed
            // here.
            EXPECT_GT(value[3], 0.0f);
        } else {
            EXPECT_EQ(value[0], -1.0f) << int(c.vertexSize);
        }
        IDirect3DVertexDeclaration9* bound = nullptr;
        device()->GetVertexDeclaration(&bound);
        // The declaration is bound whether or not the constant is written.
        EXPECT_EQ(bound, handle(4));
        if (bound) bound->Release();
    }
}

}  // namespace
