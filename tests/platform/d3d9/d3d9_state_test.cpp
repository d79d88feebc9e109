// Every state the device keeps is answered back as set; bound objects live
// as long as they are bound.
#include <bit>

#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

// Pushes states, constants, bindings and shaders through the device's setters and reads them back
// through the matching getters, with requests in between that have to be refused. The tests share
// a fixture whose OpenDefault fills the d3d and device pointers, so it comes before the first use
// of device. Variables passed to getters often start at a value the right answer cannot be, which
// catches a call that reports success without writing. Where other adapter caps are needed, the
// profile is installed before OpenDefault, so that the device is opened under it.
TEST_F(D3D9Test, RenderStatesStartAtTheirDefaultsAndRoundTrip) {
    OpenDefault();
    struct Default {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Default defaults[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_COLORWRITEENABLE, 0xF},     {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_FOGEND, std::bit_cast<DWORD>(1.0f)},
        {D3DRS_POINTSIZE_MAX, std::bit_cast<DWORD>(64.0f)},
        {D3DRS_ALPHABLENDENABLE, FALSE},   {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
    };
    for (const Default& d : defaults) {
        // The filler differs from all the defaults listed, so a getter that returns D3D_OK without
        // writing is caught.
        DWORD value = 0x12345678;
        ASSERT_EQ(device->GetRenderState(d.state, &value), D3D_OK) << d.state;
        EXPECT_EQ(value, d.value) << d.state;
    }
    // The sweep runs through the gaps in the enumeration and past its last state,
    // D3DRS_BLENDOPALPHA at 209. Setter and getter only have to agree on which ids exist. The
    // value is kept as given even where it means nothing to the state: D3DRS_ZENABLE, id 7, gets
    // 22.
    for (DWORD id = 0; id < 215; ++id) {
        const HRESULT set = device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(id), id * 3 + 1);
        DWORD value = 0;
        const HRESULT get = device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(id), &value);
        EXPECT_EQ(set, get) << id;
        if (set == D3D_OK) {
            EXPECT_EQ(value, id * 3 + 1) << id;
        }
    }
    // The sweep would also pass if both calls took ids that name no state, so fixed ids settle it:
    // 1 is unassigned and 210 lies just past the last state.
    DWORD value = 0;
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(1), &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(D3DRS_ADAPTIVETESS_Y, &value), D3D_OK);
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(210), &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, SamplerAndTextureStageStatesRoundTrip) {
    OpenDefault();
    DWORD value = 0;
    ASSERT_EQ(device->GetSamplerState(15, D3DSAMP_ADDRESSU, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
    ASSERT_EQ(device->GetSamplerState(3, D3DSAMP_MAXANISOTROPY, &value), D3D_OK);
    EXPECT_EQ(value, 1u);
    // Valid sampler numbers come in two ranges, 0 to 15 and 256 (D3DDMAPSAMPLER) to 260
    // (D3DVERTEXTEXTURESAMPLER3). The number goes into the colour, 0xFF000007 for sampler 7, so a
    // value left from the previous pass cannot satisfy the check.
    for (DWORD sampler : {0u, 7u, 15u, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER3}) {
        ASSERT_EQ(device->SetSamplerState(sampler, D3DSAMP_BORDERCOLOR, 0xFF000000 | sampler), D3D_OK);
        ASSERT_EQ(device->GetSamplerState(sampler, D3DSAMP_BORDERCOLOR, &value), D3D_OK);
        EXPECT_EQ(value, 0xFF000000 | sampler);
    }
    // 16 falls in the gap between the two ranges, and 14 is one past the last sampler state type.
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 0), D3DERR_INVALIDCALL);

    // Defaults depend on the stage: stage 0 modulates while later stages start disabled, and
    // TEXCOORDINDEX starts as the stage's own number.
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    ASSERT_EQ(device->GetTextureStageState(1, D3DTSS_COLOROP, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_DISABLE));
    ASSERT_EQ(device->GetTextureStageState(5, D3DTSS_TEXCOORDINDEX, &value), D3D_OK);
    EXPECT_EQ(value, 5u);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value), D3D_OK);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    // Stages run from 0 to 7. Type 12 lies in a gap of the enumeration, between 11 and 22, so a
    // check against the highest type alone would let it through.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), 1), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, ShaderConstantsRoundTripWithinTheirRegisterFiles) {
    OpenDefault();
    const float f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float back[8] = {};
    // Start plus count has to stay within the register file: 254 + 2 = 256 just fits, while 255 +
    // 2 = 257 is refused although its start is valid. The last float is compared because it shows
    // that both registers were copied.
    ASSERT_EQ(device->SetVertexShaderConstantF(254, f, 2), D3D_OK);
    ASSERT_EQ(device->GetVertexShaderConstantF(254, back, 2), D3D_OK);
    EXPECT_EQ(back[7], 8.0f);
    EXPECT_EQ(device->SetVertexShaderConstantF(255, f, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetPixelShaderConstantF(223, f, 1), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstantF(224, f, 1), D3DERR_INVALIDCALL);
    const int i[4] = {-1, 2, 3, 4};
    int iback[4] = {};
    ASSERT_EQ(device->SetPixelShaderConstantI(15, i, 1), D3D_OK);
    ASSERT_EQ(device->GetPixelShaderConstantI(15, iback, 1), D3D_OK);
    EXPECT_EQ(iback[0], -1);
    EXPECT_EQ(device->SetVertexShaderConstantI(16, i, 1), D3DERR_INVALIDCALL);
    const BOOL b[3] = {TRUE, FALSE, TRUE};
    BOOL bback[3] = {};
    // Boolean registers hold one BOOL each, so a count of 3 means three values, not three groups
    // of four: 13 + 3 = 16 just fits and 14 + 3 = 17 does not.
    ASSERT_EQ(device->SetVertexShaderConstantB(13, b, 3), D3D_OK);
    ASSERT_EQ(device->GetVertexShaderConstantB(13, bback, 3), D3D_OK);
    EXPECT_EQ(bback[2], TRUE);
    EXPECT_EQ(device->SetPixelShaderConstantB(14, b, 3), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShaderConstantB(0, nullptr, 1), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, ViewportScissorClipPlanesTransformsAndGammaRoundTrip) {
    OpenDefault(64, 48);
    D3DVIEWPORT9 vp{};
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    // This rectangle ends exactly on the target's edges, 8 + 56 = 64 and 8 + 40 = 48; the next one
    // ends at 65 and is refused.
    const D3DVIEWPORT9 inside{8, 8, 56, 40, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&inside), D3D_OK);
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.X, 8u);
    EXPECT_EQ(vp.MinZ, 0.25f);
    const D3DVIEWPORT9 outside{8, 8, 57, 40, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);

    const RECT scissor{1, 2, 3, 4};
    RECT rect{};
    ASSERT_EQ(device->SetScissorRect(&scissor), D3D_OK);
    ASSERT_EQ(device->GetScissorRect(&rect), D3D_OK);
    EXPECT_EQ(rect.bottom, 4);

    const float plane[4] = {0, 1, 0, -5};
    float planeBack[4] = {};
    ASSERT_EQ(device->SetClipPlane(5, plane), D3D_OK);
    ASSERT_EQ(device->GetClipPlane(5, planeBack), D3D_OK);
    EXPECT_EQ(planeBack[3], -5.0f);
    EXPECT_EQ(device->SetClipPlane(6, plane), D3DERR_INVALIDCALL);

    D3DMATRIX m{}, back{};
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &back), D3D_OK);
    EXPECT_EQ(back.m[2][2], 1.0f);  // identity until set
    m.m[0][0] = 2;
    m.m[1][1] = 2;
    m.m[2][2] = 2;
    m.m[3][3] = 1;
    m.m[3][0] = 5;
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &m), D3D_OK);
    ASSERT_EQ(device->MultiplyTransform(D3DTS_WORLD, &m), D3D_OK);
    ASSERT_EQ(device->GetTransform(D3DTS_WORLD, &back), D3D_OK);
    // Multiplying gives 2 * 2 = 4 on the diagonal and 5 * 2 + 1 * 5 = 15 in the translation; a
    // call that merely replaced the matrix would leave 2 and 5.
    EXPECT_EQ(back.m[0][0], 4.0f);
    EXPECT_EQ(back.m[3][0], 15.0f);  // (5, 0, 0, 1) x m
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &m), D3DERR_INVALIDCALL);

    EXPECT_EQ(d3d9_testing::LastGammaFlags(device), 0xFFFFFFFFu);
    D3DGAMMARAMP ramp{};
    // Multiplying by 257 spreads 0 to 255 over the full 16-bit range, 255 * 257 = 65535.
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i * 257);
    // SetGammaRamp returns nothing, so its effect is checked through the ramp read back and
    // through the flags and call count the test hooks record.
    device->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
    D3DGAMMARAMP rampBack{};
    device->GetGammaRamp(0, &rampBack);
    EXPECT_EQ(rampBack.blue[255], 65535);
    EXPECT_EQ(d3d9_testing::LastGammaFlags(device), D3DSGR_CALIBRATE);
    EXPECT_EQ(d3d9_testing::CallCount("SetGammaRamp"), 1u);
}

TEST_F(D3D9Test, PalettesKeepTheirEntriesAndNeedOpaqueEntriesWithoutAlphaPalettes) {
    OpenDefault();
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) entries[i] = {static_cast<BYTE>(i), 0, 0, 0xFF};
    UINT current = 0;
    EXPECT_EQ(device->SetCurrentTexturePalette(7), D3DERR_INVALIDCALL);  // never filled
    ASSERT_EQ(device->SetPaletteEntries(7, entries), D3D_OK);
    ASSERT_EQ(device->SetCurrentTexturePalette(7), D3D_OK);
    ASSERT_EQ(device->GetCurrentTexturePalette(&current), D3D_OK);
    EXPECT_EQ(current, 7u);
    // One entry with alpha below 0xFF is enough to refuse the whole set. It goes to palette 8, so
    // palette 7 keeps the entries read back below.
    entries[9].peFlags = 0x80;
    EXPECT_EQ(device->SetPaletteEntries(8, entries), D3DERR_INVALIDCALL);  // default adapter has no alpha palettes
    PALETTEENTRY back[256];
    ASSERT_EQ(device->GetPaletteEntries(7, back), D3D_OK);
    EXPECT_EQ(back[200].peRed, 200);
}

TEST_F(D3D9Test, BindingsKeepObjectsAliveWithoutCountingAsTheCallersReferences) {
    OpenDefault();
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    // Binding has to come before the Release calls below: after them the bindings alone keep the
    // three objects alive, and the raw pointers are usable only while those last.
    ASSERT_EQ(device->SetTexture(3, texture), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(2, buffer, 16, 12), D3D_OK);
    ASSERT_EQ(device->SetStreamSourceFreq(2, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
    ASSERT_EQ(device->SetIndices(indices), D3D_OK);
    // Release reports the caller's count, so it reaches 0 while the device still holds the object.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), 2u);  // no caller holds them any more

    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(3, &bound), D3D_OK);
    ASSERT_EQ(bound, texture);  // still alive through the binding
    EXPECT_EQ(bound->GetLevelCount(), 1u);
    // Getters hand out a reference that the caller has to give back; the binding is not affected.
    bound->Release();
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0, frequency = 0;
    ASSERT_EQ(device->GetStreamSource(2, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, buffer);
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(stride, 12u);
    stream->Release();
    ASSERT_EQ(device->GetStreamSourceFreq(2, &frequency), D3D_OK);
    EXPECT_EQ(frequency, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    // Stream 0 cannot carry per-instance data. The buffer passed on the next line has no caller
    // reference left and is valid only through its binding on stream 2.
    EXPECT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(0, buffer, 2, 12), D3DERR_INVALIDCALL);  // offsets are 4-byte aligned
    IDirect3DIndexBuffer9* boundIndices = nullptr;
    ASSERT_EQ(device->GetIndices(&boundIndices), D3D_OK);
    EXPECT_EQ(boundIndices, indices);
    boundIndices->Release();
    // Unbinding lets them go (ASan would report a use after free or a leak otherwise).
    ASSERT_EQ(device->SetTexture(3, nullptr), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(2, nullptr, 0, 0), D3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
    // An empty texture stage answers D3D_OK with a null pointer. bound still holds the old
    // address, so the null must really be written.
    ASSERT_EQ(device->GetTexture(3, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(D3D9Test, DeclarationsAndFvfReplaceEachOther) {
    OpenDefault();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    // A null array asks for the count only; the end marker is included, hence 3 for two elements.
    ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(device->SetVertexDeclaration(declaration), D3D_OK);
    DWORD fvf = 1;
    // An FVF of 0 says that a declaration is in force instead. fvf starts at 1, so the 0 has to be
    // written.
    ASSERT_EQ(device->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX3), D3D_OK);
    IDirect3DVertexDeclaration9* current = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
    ASSERT_EQ(device->GetVertexDeclaration(&current), D3D_OK);
    EXPECT_EQ(current, nullptr);
    declaration->Release();

    // Element types the adapter lacks, misaligned offsets and repeated usages are refused.
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    profile.caps.DeclTypes = 0;
    // The device and its parent are released and cleared before the profile changes; OpenDefault
    // then fills both pointers again under a profile without optional element types.
    device->Release();
    device = nullptr;
    d3d->Release();
    d3d = nullptr;
    d3d9_testing::SetAdapterProfile(profile);
    OpenDefault();
    // The three lists fail for different reasons. UBYTE4 needs a DeclTypes bit, now cleared.
    // FLOAT2 needs none, so the others are refused because offset 2 is not a multiple of 4, and
    // because TEXCOORD 1 appears twice, even though in different streams.
    const D3DVERTEXELEMENT9 ubyte4[] = {{0, 0, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0}, D3DDECL_END()};
    const D3DVERTEXELEMENT9 misaligned[] = {{0, 2, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    const D3DVERTEXELEMENT9 twice[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                       {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                       D3DDECL_END()};
    for (const D3DVERTEXELEMENT9* bad : {ubyte4, misaligned, twice}) {
        IDirect3DVertexDeclaration9* refused = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
        EXPECT_EQ(device->CreateVertexDeclaration(bad, &refused), D3DERR_INVALIDCALL);
        EXPECT_EQ(refused, nullptr);
    }
}

TEST_F(D3D9Test, ShadersKeepTheirFunctionAndOnlyVersionsTheAdapterRuns) {
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    profile.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    d3d9_testing::SetAdapterProfile(profile);
    OpenDefault();
    // ps_1_1: a comment block, "mov r0, v0", end.
    const DWORD ps11[] = {D3DPS_VERSION(1, 1), 0x0002FFFE, 0x0000FFFF, 0x12345678, 0x00000001, 0x800F0000,
                          0x90E40000, 0x0000FFFF};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(ps11, &shader), D3D_OK);
    UINT size = 0;
    // A null buffer asks for the size in bytes, 8 * 4 = 32, which then serves as the capacity for
    // the copy. The second token, 0x0002FFFE, is a comment with a length of 2 in its upper half,
    // so the search for the end has to jump over the next two words.
    ASSERT_EQ(shader->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, sizeof ps11);  // the 0x0000FFFF inside the comment is not the end
    DWORD copy[8] = {};
    ASSERT_EQ(shader->GetFunction(copy, &size), D3D_OK);
    EXPECT_EQ(copy[5], 0x800F0000u);
    ASSERT_EQ(device->SetPixelShader(shader), D3D_OK);
    shader->Release();
    IDirect3DPixelShader9* current = nullptr;
    ASSERT_EQ(device->GetPixelShader(&current), D3D_OK);
    EXPECT_EQ(current, shader);
    current->Release();
    ASSERT_EQ(device->SetPixelShader(nullptr), D3D_OK);

    const DWORD ps30[] = {D3DPS_VERSION(3, 0), 0x0000FFFF};
    // shader still holds the old address, so the refused call has to write null over it.
    EXPECT_EQ(device->CreatePixelShader(ps30, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    IDirect3DVertexShader9* vs = nullptr;
    EXPECT_EQ(device->CreateVertexShader(ps11, &vs), D3DERR_INVALIDCALL);  // a pixel shader is not a vertex shader
    const DWORD vs30[] = {D3DVS_VERSION(3, 0), 0x0000FFFF};
    ASSERT_EQ(device->CreateVertexShader(vs30, &vs), D3D_OK);
    vs->Release();
}

TEST_F(D3D9Test, RenderTargetsAndDepthSurfacesAreBoundAndSettingTargetZeroResetsTheViewport) {
    OpenDefault(64, 48);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* autoDepth = nullptr;
    // These references keep the original surfaces at hand so that they can be bound again at the
    // end.
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    EXPECT_EQ(vp.Height, 16u);
    // Target 0 cannot be left empty, and a surface is accepted only for the use it was created
    // for. Both surfaces are 32 x 16, so size plays no part in the two refusals that follow.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, depth), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetDepthStencilSurface(target), D3DERR_INVALIDCALL);
    // Slots run from 0 to 3. Slot 4 is an invalid call, whereas slot 1 exists and is merely empty,
    // which gives D3DERR_NOTFOUND.
    EXPECT_EQ(device->SetRenderTarget(4, target), D3DERR_INVALIDCALL);
    IDirect3DSurface9* none = nullptr;
    EXPECT_EQ(device->GetRenderTarget(1, &none), D3DERR_NOTFOUND);
    target->Release();
    depth->Release();
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    // Unlike target 0, the depth surface may be unbound.
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    EXPECT_EQ(device->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
    ASSERT_EQ(device->SetDepthStencilSurface(autoDepth), D3D_OK);
    back->Release();
    autoDepth->Release();
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), 2u);
}

}  // namespace
