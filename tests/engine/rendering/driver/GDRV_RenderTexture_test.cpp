// Anti-aliased render textures: drawing goes to the texture without
// anti-aliasing and to the multisampled surfaces with it, a mode change
// rebuilds them once, a size of 0 is 1, and a failed surface falls back to
// the texture instead of leaving no target. Render textures: sizes, re-creation
// after a reset, depth sharing and the renderer's own kind.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_RenderTexture.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// The anti-aliased kind, as the render-target pool makes it.
class RenderTextureTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
        // The multisample setting is an index into this list. Replacing its content fixes the
        // meaning for the tests: index 0 selects type 0, no anti-aliasing, and index 1 selects
        // type 4.
        BAS_fn_vClearArray(&s->m_stMultisampleTypes);
        for (uint32_t t : {0u, 4u}) BAS_fn_ulPushValue(&s->m_stMultisampleTypes, &t);
        setAntiAliasing(false);
    }
    void TearDown() override {
        // Gives up the one reference make() set. A test that raises the count has to bring it back
        // to 1, or the record outlives its driver. All of this runs before the base TearDown,
        // while the driver still exists.
        if (record) GDRV_fn_vReleaseRenderTexture(&record->m_stTexture);
        // Runs after each test, although only the mode-change test creates the set.
        GDRV_fn_vDestroyVertexBufferSet(&GDRV_g_stDynamicVertexBuffers);
        while (GDRV_g_pstDriver && GDRV_g_pstDriver->m_ulRenderTargetCount > 1) GDRV_fn_vPopRenderTarget();
        DriverTest::TearDown();
    }
    // Changes the setting only. make() uses the new mode at once, while a record made earlier
    // takes it over at its next GDRV_fn_vSetRenderTextureTarget.
    static void setAntiAliasing(bool on) {
        GDRV_fn_vSetMultisampleIndex(&GDRV_g_pstDriver->m_stVideoSettings, on ? 1 : 0);
    }
    bool make(uint16_t width, uint16_t height) {
        // A second call creates over the same record and leaves its count alone, so a test can
        // check replacement in place.
        if (!record) {
            record = GDRV_fn_pstNewAntiAliasedRenderTexture();
            record->m_stTexture.m_uwRefCount = 1;
        }
        return GDRV_fn_bCreateAntiAliasedRenderTexture(record, width, height, GDRV_k_FormatA8R8G8B8, 0, 0);
    }
    static IDirect3DSurface9* currentTarget() {
        IDirect3DSurface9* s = nullptr;
        GDRV_fn_pGetDevice()->GetRenderTarget(0, &s);
        if (s) s->Release();  // compared only
        return s;
    }
    // Needs a record whose texture exists. Comparing the result with currentTarget() tells whether
    // drawing goes straight into the texture or into a multisampled surface.
    IDirect3DSurface9* textureLevel() const {
        IDirect3DSurface9* s = nullptr;
        record->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &s);
        if (s) s->Release();
        return s;
    }

    GDRV_st_RenderTexture* record = nullptr;
};

TEST_F(RenderTextureTest, CreationSetsTheTextureCopyAndViewport) {
    ASSERT_TRUE(make(64, 32));
    EXPECT_EQ(record->m_stTexture.m_uwRefCount, 1);  // kept across the creation
    EXPECT_TRUE(record->m_stTexture.m_ucRecordFlags & MAT_C_TextureRenderTexture);
    EXPECT_EQ(record->m_stTexture.m_uwWidth, 64);
    EXPECT_TRUE(GDRV_fn_bIsRenderTargetTexture(&record->m_stTexture));
    // Tells the kind of the record, not the current mode: it is 1 here although anti-aliasing is
    // off and the multisample type is 0.
    EXPECT_EQ(record->m_bAntiAliased, 1);
    ASSERT_NE(record->m_pstCopyTexture, nullptr);
    EXPECT_EQ(record->m_pstCopyTexture->m_uwRefCount, 1);
    // An exact comparison, so the copy must not carry the render-texture flag that the record's
    // own texture has.
    EXPECT_EQ(record->m_pstCopyTexture->m_ucRecordFlags, MAT_C_TextureNotRegistered);
    EXPECT_EQ(record->m_pstCopyTexture->m_ucFormatClass, GDRV_k_FormatA8R8G8B8);
    // A fresh creation sets the viewport to the whole texture.
    EXPECT_EQ(record->m_pstSurfaces->m_uwWidth, 64);
    EXPECT_EQ(record->m_pstSurfaces->m_uwHeight, 32);
    EXPECT_EQ(record->m_ulMultisampleType, 0u);
    EXPECT_EQ(record->m_pstMultisampledColour, nullptr);
}

TEST_F(RenderTextureTest, WithoutAntiAliasingBeginOnlyPushesTheTexture) {
    ASSERT_TRUE(make(64, 64));
    // This is the number of stack entries, not a depth surface.
    const uint32_t depth = GDRV_g_pstDriver->m_ulRenderTargetCount;
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vSetRenderTextureTarget(record, 1);
    EXPECT_EQ(GDRV_g_pstDriver->m_ulRenderTargetCount, depth + 1);
    EXPECT_EQ(currentTarget(), textureLevel());
    EXPECT_EQ(record->m_pstSurfaces->m_pstColour, nullptr);  // the stack holds its own reference
    // The drawing is already in the texture, so a resolve has nothing to copy and must not call
    // StretchRect.
    GDRV_fn_vResolveRenderTexture(record);
    EXPECT_EQ(d3d9_testing::CallCount("StretchRect"), 0u);
    GDRV_fn_vPopRenderTarget();
}

TEST_F(RenderTextureTest, AModeChangeRebuildsTheSurfacesOnceAtTheNextBegin) {
    ASSERT_TRUE(make(64, 64));
    // The set is filled first because a mode change also affects the dynamic vertex buffers; their
    // number is checked after the begin.
    GDRV_fn_poCreateVertexBufferSet(&GDRV_g_stDynamicVertexBuffers);
    GDRV_fn_vAddVertexBuffers(&GDRV_g_stDynamicVertexBuffers, 3);
    setAntiAliasing(true);
    // Cleared after the setting has changed, so the counts below come from the begin alone. Had
    // the setter built the surfaces itself, they would read 0.
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vSetRenderTextureTarget(record, 1);
    EXPECT_EQ(d3d9_testing::CallCount("CreateRenderTarget"), 1u);
    EXPECT_EQ(d3d9_testing::CallCount("CreateDepthStencilSurface"), 1u);
    EXPECT_EQ(record->m_ulMultisampleType, 4u);
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_stDynamicVertexBuffers.m_stBuffers), GDRV_C_DynamicVertexBufferCount);
    ASSERT_NE(record->m_pstMultisampledColour, nullptr);
    D3DSURFACE_DESC desc{};
    record->m_pstMultisampledColour->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(currentTarget(), record->m_pstMultisampledColour);
    IDirect3DSurface9* depth = nullptr;
    GDRV_fn_pGetDevice()->GetDepthStencilSurface(&depth);
    // Direct3D 9 wants colour and depth surfaces of the same multisample type, so the multisampled
    // pair has to be set together.
    EXPECT_EQ(depth, record->m_pstMultisampledDepth);
    if (depth) depth->Release();
    // A multisampled surface cannot be sampled as a texture, so its content reaches the record's
    // texture through this one StretchRect.
    GDRV_fn_vResolveRenderTexture(record);
    EXPECT_EQ(d3d9_testing::CallCount("StretchRect"), 1u);
    GDRV_fn_vPopRenderTarget();

    // The next frame, same mode: nothing is made again.
    GDRV_fn_vSetRenderTextureTarget(record, 1);
    // The counts were not cleared since the first begin, so 1 is the total for both frames.
    EXPECT_EQ(d3d9_testing::CallCount("CreateRenderTarget"), 1u);
    GDRV_fn_vPopRenderTarget();

    // Anti-aliasing off again: the surfaces go and the texture takes the drawing.
    setAntiAliasing(false);
    GDRV_fn_vSetRenderTextureTarget(record, 1);
    EXPECT_EQ(record->m_ulMultisampleType, 0u);
    EXPECT_EQ(record->m_pstMultisampledColour, nullptr);
    EXPECT_EQ(currentTarget(), textureLevel());
    GDRV_fn_vPopRenderTarget();
}

TEST_F(RenderTextureTest, ASizeOfZeroMakesOneByOneObjects) {
    // Switched on so that the multisampled colour and depth surfaces are made too and their size
    // can be checked.
    setAntiAliasing(true);
    ASSERT_TRUE(make(0, 0));
    EXPECT_EQ(record->m_uwWidth, 1);
    EXPECT_EQ(record->m_uwHeight, 1);
    EXPECT_EQ(record->m_stTexture.m_uwWidth, 1);
    EXPECT_EQ(record->m_pstCopyTexture->m_uwHeight, 1);
    for (IDirect3DSurface9* s : {record->m_pstMultisampledColour, record->m_pstMultisampledDepth}) {
        ASSERT_NE(s, nullptr);
        D3DSURFACE_DESC desc{};
        s->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 1u);
        EXPECT_EQ(desc.Height, 1u);
    }
}

TEST_F(RenderTextureTest, FailedMultisampledSurfacesDrawIntoTheTexture) {
    setAntiAliasing(true);
    // Only the colour surface is made to fail. The depth surface is not, so a null depth below
    // shows that the pair is kept or dropped as a whole.
    d3d9_testing::FailCall("IDirect3DDevice9::CreateRenderTarget", D3DERR_OUTOFVIDEOMEMORY);
    // The creation still reports success, since the texture alone is enough to draw into.
    ASSERT_TRUE(make(32, 32));
    EXPECT_EQ(record->m_pstMultisampledColour, nullptr);
    EXPECT_EQ(record->m_pstMultisampledDepth, nullptr);  // one without the other draws nowhere useful
    GDRV_fn_vSetRenderTextureTarget(record, 1);
    EXPECT_EQ(currentTarget(), textureLevel());
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vResolveRenderTexture(record);
    EXPECT_EQ(d3d9_testing::CallCount("StretchRect"), 0u);
    GDRV_fn_vPopRenderTarget();
}

TEST_F(RenderTextureTest, ReleasesFollowTheCountAndObjectsCanBeMadeAgain) {
    setAntiAliasing(true);
    ASSERT_TRUE(make(16, 16));
    // With a count of 2, the first release only lowers it to 1 and the record stays usable.
    // TearDown gives up the last reference.
    ++record->m_stTexture.m_uwRefCount;
    GDRV_fn_vReleaseRenderTexture(&record->m_stTexture);
    ASSERT_EQ(record->m_stTexture.m_uwRefCount, 1);

    // A device loss takes every device object; the re-creation brings them back.
    GDRV_fn_vReleaseRenderTextureSurfaces(record);
    EXPECT_EQ(record->m_stTexture.m_pstTexture, nullptr);
    EXPECT_EQ(record->m_pstCopyTexture, nullptr);
    EXPECT_EQ(record->m_pstMultisampledColour, nullptr);
    // With 0 the device can be reset at the very next check. The record's surfaces had to go
    // first, because a Direct3D 9 reset fails while default-pool objects are alive.
    d3d9_testing::LoseDevice(GDRV_fn_pGetDevice(), 0);
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(GDRV_fn_pGetDevice()), 1u);
    // Takes no size, format or mode: those come from the record and the settings, so the
    // multisampled surfaces return with anti-aliasing still on.
    GDRV_fn_vRecreateRenderTexture(record);
    EXPECT_NE(record->m_pstMultisampledColour, nullptr);
    EXPECT_TRUE(record->m_ucFlags & GDRV_C_RenderTextureAntiAliased);
    // Creating again replaces the objects instead of leaking them.
    ASSERT_TRUE(make(8, 8));
    EXPECT_EQ(record->m_stTexture.m_uwWidth, 8);
}

}  // namespace

// ---- Render textures of the pool, the views and the renderer ------------------------------------

namespace {

// Covers the general render texture and the renderer's kind. Records go into a list from which
// TearDown releases one reference each, so a test that raises a record's count has to set it back
// to 1.
class RenderTextureRecordTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // Depth textures, as hardware shadow maps have them.
        d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
        // Offers D24S8 for textures as well as surfaces, which the depth-texture test needs. The
        // profile is set before create() so that the driver starts with it.
        d3d9_testing::AddFormat(p, D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, d3d9_testing::kSurfaceAndTextures);
        d3d9_testing::SetAdapterProfile(p);
        ASSERT_TRUE(create(true));
    }
    void TearDown() override {
        for (GDRV_st_RenderTexture* r : records) GDRV_fn_vReleaseRenderTexture(&r->m_stTexture);
        DriverTest::TearDown();
    }
    GDRV_st_RenderTexture* make(uint16_t width, uint16_t height, uint32_t depth = GDRV_k_FormatD24S8) {
        GDRV_st_RenderTexture* r = GDRV_fn_pstNewRenderTexture();
        r->m_stTexture.m_uwRefCount = 1;
        // The final 0 asks for a depth surface without a depth texture; a 1 there asks for the
        // texture. The check does not stop the function, so the record reaches the list and is
        // released even when its creation fails.
        EXPECT_TRUE(GDRV_fn_bCreateRenderTexture(r, width, height, GDRV_k_FormatA8R8G8B8, depth, 0));
        records.push_back(r);
        return r;
    }
    // Asks the device object for its size instead of reading the record's field, so a texture made
    // with another size than the record states is noticed.
    static uint32_t levelWidth(const MAT_cl_Texture* t) {
        D3DSURFACE_DESC desc{};
        t->m_pstTexture->GetLevelDesc(0, &desc);
        return desc.Width;
    }

    std::vector<GDRV_st_RenderTexture*> records;
};

TEST_F(RenderTextureRecordTest, ASizeOfZeroIsOneAndEveryObjectHasTheSize) {
    GDRV_st_RenderTexture* r = make(0, 0);
    ASSERT_NE(r->m_stTexture.m_pstTexture, nullptr);
    EXPECT_EQ(levelWidth(&r->m_stTexture), 1u);
    EXPECT_EQ(r->m_uwWidth, 1);
    EXPECT_EQ(r->m_uwHeight, 1);
    EXPECT_EQ(r->m_pstSurfaces->m_uwWidth, 1);
    EXPECT_EQ(r->m_pstSurfaces->m_uwHeight, 1);
    ASSERT_NE(r->m_pstCopyTexture, nullptr);
    EXPECT_EQ(levelWidth(r->m_pstCopyTexture), 1u);
    EXPECT_EQ(r->m_pstCopyTexture->m_uwRefCount, 1);
    EXPECT_TRUE(r->m_pstCopyTexture->m_ucRecordFlags & MAT_C_TextureNotRegistered);
    ASSERT_NE(r->m_pstSurfaces->m_pstDepth, nullptr);
    // The depth surface follows the corrected size too, 1 and not the 0 that was asked for.
    EXPECT_EQ(GDRV_fn_uwSurfaceWidth(r->m_pstSurfaces->m_pstDepth), 1);
    EXPECT_TRUE(r->m_stTexture.m_ucRecordFlags & MAT_C_TextureRenderTexture);
    // A new record is one the loader may know: its release asks the loader.
    EXPECT_FALSE(r->m_stTexture.m_ucRecordFlags & MAT_C_TextureNotRegistered);
}

TEST_F(RenderTextureRecordTest, ReCreationAfterAResetKeepsTheCountViewportAndLoaderFlag) {
    GDRV_st_RenderTexture* r = make(64, 32);
    // No further holders exist; the 3 only shows that the count survives. It goes back to 1 at the
    // end so that the single release in TearDown frees the record.
    r->m_stTexture.m_uwRefCount = 3;
    r->m_stTexture.m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    *r->m_pstSurfaces = GDRV_st_RenderTargetEntry{nullptr, r->m_pstSurfaces->m_pstDepth, 4, 2, 40, 20};
    // The baseline for both checks below: a leaked object would make the later count higher, a
    // missing one lower.
    const size_t live = d3d9_testing::LiveObjectCount();

    GDRV_fn_vReleaseRenderTextureSurfaces(r);
    EXPECT_EQ(r->m_stTexture.m_pstTexture, nullptr);
    EXPECT_EQ(r->m_pstSurfaces->m_pstDepth, nullptr);
    EXPECT_EQ(r->m_pstCopyTexture, nullptr);
    GDRV_fn_vRecreateRenderTexture(r);
    EXPECT_EQ(r->m_stTexture.m_uwRefCount, 3);
    EXPECT_TRUE(r->m_stTexture.m_ucRecordFlags & MAT_C_TextureNotRegistered);
    EXPECT_TRUE(r->m_stTexture.m_ucRecordFlags & MAT_C_TextureRenderTexture);
    const GDRV_st_RenderTargetEntry& s = *r->m_pstSurfaces;
    // A fresh creation would give 0, 0, 64, 32. The viewport set above must come back instead, so
    // the re-creation has to carry it over.
    EXPECT_EQ(s.m_uwX, 4);
    EXPECT_EQ(s.m_uwY, 2);
    EXPECT_EQ(s.m_uwWidth, 40);
    EXPECT_EQ(s.m_uwHeight, 20);
    // The texture keeps its full width of 64; the 40 belongs to the viewport alone.
    EXPECT_EQ(levelWidth(&r->m_stTexture), 64u);
    EXPECT_NE(s.m_pstDepth, nullptr);
    EXPECT_NE(r->m_pstCopyTexture, nullptr);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), live) << "the same device objects again, none left over";
    // Creating over a made record replaces its objects instead of leaking them.
    GDRV_fn_bCreateRenderTexture(r, 64, 32, GDRV_k_FormatA8R8G8B8, GDRV_k_FormatD24S8, 0);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), live);
    r->m_stTexture.m_uwRefCount = 1;
}

TEST_F(RenderTextureRecordTest, SharingADepthSurfaceKeepsCountsAndRefusesASmallerOne) {
    GDRV_st_RenderTexture* target = make(64, 32);
    // Only the width is too small, 32 against 64, while both heights are 32. One short side is
    // enough for a refusal.
    GDRV_st_RenderTexture* small = make(32, 32);
    GDRV_st_RenderTexture* large = make(128, 64);
    GDRV_st_Handle* own = target->m_pstSurfaces->m_pstDepth;
    const uint16_t ownCount = own->m_uwRefCount;

    // The surface attached already: true, no count changes, nothing set aside.
    EXPECT_TRUE(GDRV_fn_bShareRenderTextureDepth(target, own));
    EXPECT_EQ(own->m_uwRefCount, ownCount);
    EXPECT_EQ(target->m_pstSavedDepth, nullptr);

    // A smaller surface is refused and nothing changes.
    GDRV_st_Handle* smallDepth = small->m_pstSurfaces->m_pstDepth;
    const uint16_t smallCount = smallDepth->m_uwRefCount;
    EXPECT_FALSE(GDRV_fn_bShareRenderTextureDepth(target, smallDepth));
    EXPECT_EQ(target->m_pstSurfaces->m_pstDepth, own);
    EXPECT_EQ(smallDepth->m_uwRefCount, smallCount);
    EXPECT_EQ(target->m_pstSavedDepth, nullptr);

    // A larger one is attached with a reference; the own one waits aside and
    // comes back with its count as it was.
    GDRV_st_Handle* largeDepth = large->m_pstSurfaces->m_pstDepth;
    const uint16_t largeCount = largeDepth->m_uwRefCount;
    EXPECT_TRUE(GDRV_fn_bShareRenderTextureDepth(target, largeDepth));
    EXPECT_EQ(target->m_pstSurfaces->m_pstDepth, largeDepth);
    EXPECT_EQ(largeDepth->m_uwRefCount, largeCount + 1);
    // The own handle moves aside together with its reference, so it stays alive while the larger
    // one is attached.
    EXPECT_EQ(target->m_pstSavedDepth, own);
    // Sharing the same surface again must neither add a reference nor set anything aside. Saving a
    // second time would put largeDepth over own, and the restore could not bring own back.
    EXPECT_TRUE(GDRV_fn_bShareRenderTextureDepth(target, largeDepth));
    EXPECT_EQ(largeDepth->m_uwRefCount, largeCount + 1);
    // Gives back the reference on largeDepth and puts the own handle in its place.
    GDRV_fn_vRestoreSavedDepthSurface(target);
    EXPECT_EQ(target->m_pstSurfaces->m_pstDepth, own);
    EXPECT_EQ(own->m_uwRefCount, ownCount);
    EXPECT_EQ(largeDepth->m_uwRefCount, largeCount);
}

TEST_F(RenderTextureRecordTest, TheRenderersTexturesHaveNoCopyAndGetTheirDepthTextureBackAfterAReset) {
    GDRV_st_RenderTexture* r = GDRV_fn_pstNewRendererTexture();
    r->m_stTexture.m_uwRefCount = 1;
    // This kind has its own creation function, but TearDown releases it through the same call as
    // the general one.
    records.push_back(r);
    ASSERT_TRUE(GDRV_fn_bCreateRendererTexture(r, 0, 0, GDRV_k_FormatR32F, GDRV_k_FormatD24S8, 0));
    EXPECT_EQ(r->m_pstCopyTexture, nullptr);
    EXPECT_EQ(r->m_pstSurfaces->m_uwWidth, 1);
    EXPECT_NE(r->m_pstSurfaces->m_pstDepth, nullptr);
    EXPECT_EQ(r->m_pstDepthTexture, nullptr);

    // Creates over the same record, now with a depth texture, so the objects of the first creation
    // are replaced.
    ASSERT_TRUE(GDRV_fn_bCreateRendererTexture(r, 64, 64, GDRV_k_FormatA8R8G8B8, GDRV_k_FormatD24S8, 1));
    ASSERT_NE(r->m_pstDepthTexture, nullptr);
    IDirect3DSurface9* level = nullptr;
    r->m_pstDepthTexture->m_pstTexture->GetSurfaceLevel(0, &level);
    // The texture keeps its level alive, so the pointer can still be compared after this release.
    level->Release();
    EXPECT_EQ(GDRV_fn_pHandleSurface(r->m_pstSurfaces->m_pstDepth), level) << "its level 0 is the depth surface";
    EXPECT_EQ(r->m_bDepthIsTexture, 0) << "the renderer's creation leaves the byte alone";
    // Notes in m_bDepthIsTexture that a depth texture was there before dropping it. The
    // re-creation has no argument for this, so without the byte it could not know to make one
    // again.
    GDRV_fn_vReleaseRendererTextureSurfaces(r);
    EXPECT_EQ(r->m_bDepthIsTexture, 1);
    GDRV_fn_vRecreateRendererTexture(r);
    EXPECT_NE(r->m_pstDepthTexture, nullptr);
    // The re-creation must keep to the renderer's kind; the general one would add a copy texture
    // here.
    EXPECT_EQ(r->m_pstCopyTexture, nullptr);
    EXPECT_EQ(r->m_stTexture.m_uwRefCount, 1);

    // The general kind says so in the record, and its reset makes both again.
    GDRV_st_RenderTexture* general = make(32, 16, 0);
    ASSERT_TRUE(GDRV_fn_bCreateRenderTexture(general, 32, 16, GDRV_k_FormatA8R8G8B8, GDRV_k_FormatD24S8, 1));
    // Here the creation sets the byte itself, while for the renderer's kind it only becomes 1 when
    // the surfaces are released.
    EXPECT_EQ(general->m_bDepthIsTexture, 1);
    GDRV_fn_vReleaseRenderTextureSurfaces(general);
    GDRV_fn_vRecreateRenderTexture(general);
    EXPECT_NE(general->m_pstDepthTexture, nullptr);
    EXPECT_NE(general->m_pstCopyTexture, nullptr);
    EXPECT_NE(general->m_pstSurfaces->m_pstDepth, nullptr);
}

}  // namespace
