// The device of the Direct3D 9 layer: creation, loss and reset, resource
// creation and every state it keeps.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <sstream>
#include <utility>

#include "platform/d3d9/detail/d3d9_internal.h"

namespace d3d9 {

namespace {

// Float-valued render states live in the same DWORD array as the rest, so the bits are kept and
// not the number: 1.0f is stored as 0x3F800000, not as 1.
DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

// Tells whether an id names a render state. The ids have gaps, so a range check alone is not
// enough: 9 and 14 are valid while 10 to 13 are not. The table is filled once, on the first call
// that gets past the range check, and later calls are a plain lookup.
bool IsRenderStateId(DWORD id) {
    // The bound comes first because the id also indexes the state array in SetRenderState and
    // GetRenderState.
    if (id >= kRenderStateCount) return false;
    static const bool* table = [] {
        static bool valid[kRenderStateCount] = {};
        // Each id listed here is used as an index into `valid`, so kRenderStateCount must stay
        // above the largest of them, 209.
        const DWORD ids[] = {7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,
                             35,  36,  37,  38,  48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130,
                             131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142, 143, 145, 146, 147, 148, 151,
                             152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165, 166, 167, 168, 170, 171,
                             172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189,
                             190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208,
                             209};
        for (DWORD i : ids) valid[i] = true;
        return valid;
    }();
    return table[id];
}

// The valid types are 1 to 11 and a few scattered numbers above. 12 to 21, 25 and 29 to 31 are
// holes and are refused.
bool IsStageStateType(DWORD type) {
    return (type >= 1 && type <= 11) || type == 22 || type == 23 || type == 24 || type == 26 || type == 27 ||
           type == 28 || type == 32;
}

// Both indices of stageStates are checked here, so the texture-stage calls can index the array
// directly once this returns true.
bool IsStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) { return stage < kStageCount && IsStageStateType(type); }

// Sampler numbers as the interface gives them, to slots of the state arrays.
int SamplerSlot(DWORD sampler) {
    // Pixel samplers 0 to 15 keep their number as their slot.
    if (sampler < 16) return static_cast<int>(sampler);
    // The displacement sampler and the four vertex samplers are numbered from 256 on and are
    // packed right behind the pixel samplers: 256 becomes slot 16, 257 becomes 17 and 260 becomes
    // 20. The arrays indexed by slot therefore need 21 entries.
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(16 + sampler - D3DDMAPSAMPLER);
    // A number between the two ranges, such as 16 or 255, has no slot. Callers must test for a
    // negative result before indexing.
    return -1;
}

// The slot of a sampler state, or -1 when the sampler or the state is not one.
int SamplerStateSlot(DWORD sampler, D3DSAMPLERSTATETYPE type) {
    // The type is checked as well because it is the second index into samplerStates. One negative
    // result covers both a bad type and a bad sampler.
    return type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET ? -1 : SamplerSlot(sampler);
}

// The profile may promise more planes than the state array holds, so the smaller of the two
// numbers is the limit. The index can then be used on clipPlanes directly.
bool IsClipPlane(DWORD index, const D3DCAPS9& caps) {
    return index < std::min<DWORD>(caps.MaxUserClipPlanes, kMaxClipPlanes);
}

// Accepts view, projection, the eight texture matrices and the 256 world matrices, which are
// numbered 256 to 511. Anything else is refused before it can become a key in the transform map.
bool IsTransformState(DWORD state) {
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
           (state >= 256 && state <= 511);
}

// Stands in for a transform that has not been set: GetTransform and MultiplyTransform use it when
// the map has no entry.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8. Zero
// would pass that test too, so it is excluded first.
bool IsPow2(UINT v) { return v && !(v & (v - 1)); }

// Counts the mip levels down to 1x1, halving both sides and holding each at 1 once it gets there.
// The longer side decides: 256x64 takes eight halvings and so gives 9 levels, and 5x3 goes to 2x1
// and then 1x1, which gives 3.
UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// Depth surfaces can be locked only in these two formats. The answer comes from the format, both
// for the automatic depth surface and for those made by CreateDepthStencilSurface.
bool LockableDepth(D3DFORMAT format) { return format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE; }

// Creation of the byte arrays may exhaust memory: the call then fails as
// the real one does, with E_OUTOFMEMORY.
template <typename T, typename... Args>
T* Make(Args&&... args) {
    // Only std::bad_alloc is turned into null; any other exception from a constructor passes
    // through. If the constructor of T throws, the new expression frees the memory itself, so
    // nothing is left to clean up here.
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Turns an interface pointer from the caller into the layer's own type, provided it belongs to
// this device. Null, an object of another type and an object of another device all give null, so a
// caller that accepts null must look at the original pointer to tell "unbind" from "refused".
template <typename T>
T* OwnObject(Device* device, IUnknown* object) {
    T* own = dynamic_cast<T*>(object);
    return (own && own->device == device) ? own : nullptr;
}

}  // namespace

// ---- Creation and destruction ----------------------------------------------------------------------
Device::Device(Direct3D* direct3d_, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
               const D3DPRESENT_PARAMETERS& parameters)
    : Object("IDirect3DDevice9", nullptr, nullptr, false), direct3d(direct3d_) {
    // The device holds an internal reference on its parent for its whole life; the destructor
    // gives it back.
    direct3d->AddInternal();
    creation = {adapter, type, focus, behavior};
    // The implicit objects must exist before ResetState runs, because it binds the first back
    // buffer and the automatic depth surface and takes the viewport size from the former.
    MakeImplicitObjects(parameters);
    ResetState();
}

// The swap chain and the depth surface are destroyed while the reference on the parent is still
// held; that reference goes last.
Device::~Device() {
    swapChain0.reset();
    autoDepthStencil.reset();
    direct3d->ReleaseInternal();
}

// Builds what the device owns by itself: the display mode, the implicit swap chain and the
// optional depth surface. The constructor and Reset share it. On a reset the old surfaces are
// replaced here, so the caller must have unbound them first.
HRESULT Device::MakeImplicitObjects(const D3DPRESENT_PARAMETERS& pp) {
    // A windowed device shows the desktop mode. A full-screen one takes its mode from the back
    // buffer, with 60 Hz when no rate is given. A8R8G8B8 is reported as X8R8G8B8, since a display
    // mode has no alpha channel.
    if (pp.Windowed)
        displayMode = Profile().desktopMode;
    else
        displayMode = {pp.BackBufferWidth, pp.BackBufferHeight,
                       pp.FullScreen_RefreshRateInHz ? pp.FullScreen_RefreshRateInHz : 60,
                       pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : pp.BackBufferFormat};
    // On a reset the swap chain object stays and only its buffers are made anew, so a pointer
    // obtained from GetSwapChain still refers to the same object.
    if (swapChain0) {
        swapChain0->parameters = pp;
        swapChain0->MakeBuffers();
    } else {
        swapChain0 = std::make_unique<SwapChain>(this, true, pp);
    }
    // The old depth surface goes even when the new parameters ask for none. ResetState later reads
    // this pointer to choose the default of D3DRS_ZENABLE.
    autoDepthStencil.reset();
    if (pp.EnableAutoDepthStencil) {
        const D3DSURFACE_DESC desc{pp.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL,
                                   D3DPOOL_DEFAULT,          pp.MultiSampleType, pp.MultiSampleQuality,
                                   pp.BackBufferWidth,       pp.BackBufferHeight};
        autoDepthStencil = std::make_unique<Surface>(this, nullptr, true, desc, LockableDepth(desc.Format),
                                                     Profile().pitchAlignment);
    }
    return D3D_OK;
}

// Empties every slot of the state that holds an object, going through Bind for each one. The other
// values, such as render states, stream offsets and the FVF code, stay as they are.
void Device::Unbind() {
    for (Object*& texture : state.textures) Bind(texture, static_cast<Object*>(nullptr));
    for (StreamBinding& stream : state.streams) Bind(stream.buffer, static_cast<VertexBuffer*>(nullptr));
    Bind(state.indices, static_cast<IndexBuffer*>(nullptr));
    Bind(state.declaration, static_cast<VertexDeclaration*>(nullptr));
    Bind(state.vertexShader, static_cast<VertexShader*>(nullptr));
    Bind(state.pixelShader, static_cast<PixelShader*>(nullptr));
    for (Surface*& target : state.renderTargets) Bind(target, static_cast<Surface*>(nullptr));
    Bind(state.depthStencil, static_cast<Surface*>(nullptr));
}

// Drops the bindings and closes an open scene. The remaining state values are left alone.
void Device::LastExternalGone() {
    Unbind();
    sceneDepth = 0;
}

// Puts the whole state back to its defaults and binds the implicit surfaces. It needs a swap chain
// with at least one back buffer, so it runs after MakeImplicitObjects both in the constructor and
// in Reset.
void Device::ResetState() {
    // This must come before the assignment below. The slots are raw pointers, and overwriting the
    // struct would forget them without passing through Bind.
    Unbind();
    state = DeviceState{};
    const D3DCAPS9& caps = Profile().caps;
    auto& rs = state.renderStates;
    // Depth testing starts switched on only if the device has an automatic depth surface to test
    // against.
    rs[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_DEBUGMONITORTOKEN] = 0xBAADCAFEu;
    // The largest point size is the one default render state taken from the profile's caps; it too
    // is stored as float bits.
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(caps.MaxPointSize);
    // 0xF sets the four write bits, red, green, blue and alpha, for each of the four render
    // targets.
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
    rs[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
    rs[D3DRS_MINTESSELLATIONLEVEL] = rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (auto& sampler : state.samplerStates) {
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // Only stage 0 starts active: it multiplies texture and current colour and takes alpha from
    // the texture. The other stages are disabled, which ends the cascade after the first. Each
    // stage reads the texture coordinate set with its own number.
    for (UINT stage = 0; stage < kStageCount; ++stage) {
        auto& s = state.stageStates[stage];
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_COLORARG0] = s[D3DTSS_ALPHAARG0] = s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = stage;
    }
    // The array holds four floats for each register, so 256 registers make 1024 values. Its size
    // is also the limit that InFile checks against. A profile with no vertex constants still gets
    // one register.
    state.vsFloat.assign(static_cast<size_t>(std::max<DWORD>(caps.MaxVertexShaderConst, 1)) * 4, 0.0f);
    const DWORD psMajor = D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion);
    // The number of registers follows the pixel shader version: kPixelFloatConstants from version
    // 3 on, 32 for version 2 and 8 below that. Version 2 thus gives 128 floats.
    state.psFloat.assign((psMajor >= 3 ? kPixelFloatConstants : psMajor == 2 ? 32 : 8) * 4, 0.0f);
    // Only a device created for pure software processing starts in software mode. A mixed device
    // starts in hardware mode and can be switched by SetSoftwareVertexProcessing.
    state.softwareVertexProcessing = (creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    Surface* back = swapChain0->backBuffers[0].get();
    Bind(state.renderTargets[0], back);
    Bind(state.depthStencil, autoDepthStencil.get());
    // Viewport and scissor cover the whole back buffer, with the full depth range from 0 to 1.
    // SetRenderTarget does the same whenever target 0 changes.
    state.viewport = {0, 0, back->desc.Width, back->desc.Height, 0.0f, 1.0f};
    state.scissor = {0, 0, static_cast<LONG>(back->desc.Width), static_cast<LONG>(back->desc.Height)};
}

std::string Device::Describe() const {
    std::ostringstream text;
    text << swapChain0->Describe();
    return text.str();
}

// Books memory against the profile's budget, all or nothing: with a budget of 100 and 90 in use, a
// request for 20 returns false and the count stays at 90. A budget of 0 means no limit, though the
// use is still counted.
bool Device::ChargeVideoMemory(UINT64 bytes) {
    const UINT64 budget = Profile().videoMemory;
    if (budget && videoMemoryUsed + bytes > budget) return false;
    videoMemoryUsed += bytes;
    return true;
}

// The refund is capped at what is booked. With 10 in use, a refund of 30 leaves 0, where a plain
// subtraction would wrap the unsigned count to a huge number.
void Device::RefundVideoMemory(UINT64 bytes) { videoMemoryUsed -= std::min(videoMemoryUsed, bytes); }

// Gives the device's own surface behind an interface pointer, or null if the pointer is null, of
// another type or from another device. SetRenderTarget and SetDepthStencilSurface compare the
// result with the original pointer to tell these apart.
Surface* Device::ToSurface(IDirect3DSurface9* surface) const {
    Surface* own = dynamic_cast<Surface*>(surface);
    return (own && own->device == this) ? own : nullptr;
}

// ---- Loss, reset, presentation ----------------------------------------------------------------------
HRESULT Device::TestCooperativeLevel() {
    D3D9_CALL("IDirect3DDevice9::TestCooperativeLevel");
    Guard guard(Mutex());
    // lostState is 0 for a working device, 1 for a lost one and 2 for one that waits for Reset.
    // While it is 1, each call uses up one of lostAnswers. With lostAnswers at 2, two calls report
    // D3DERR_DEVICELOST, the third moves on to state 2 and reports D3DERR_DEVICENOTRESET, and so
    // do later calls until a reset succeeds.
    if (lostState == 1) {
        if (lostAnswers > 0) {
            --lostAnswers;
            return D3DERR_DEVICELOST;
        }
        lostState = 2;
    }
    return lostState == 2 ? D3DERR_DEVICENOTRESET : D3D_OK;
}

// Checks everything first and changes the device only afterwards. Any failure past the lost test
// sets lostState to 2, so TestCooperativeLevel asks for another reset until one succeeds.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    // The call is entered by hand so that an injected error can be held back until lostState has
    // been looked at and updated.
    static CallSite site(Book(), "IDirect3DDevice9::Reset");
    const HRESULT injected = Enter(site);
    Guard guard(Mutex());
    // A device that is still lost cannot be reset yet. TestCooperativeLevel has to move it to
    // state 2 first, and this answer leaves the state as it is.
    if (lostState == 1) return D3DERR_DEVICELOST;
    // A failed reset leaves the device needing one.
    if (injected != D3D_OK) {
        lostState = 2;
        return injected;
    }
    if (!pPresentationParameters) {
        lostState = 2;
        return D3DERR_INVALIDCALL;
    }
    // One object of this device that the application still holds and that blocks a reset is enough
    // to refuse it. Objects inside a container are passed over. The scan runs before anything is
    // torn down, so a refused reset leaves bindings and buffers as they were.
    for (Object* object : AllObjects()) {
        if (object->device == this && !object->container && object->External() > 0 && object->BlocksReset()) {
            lostState = 2;
            return D3DERR_INVALIDCALL;
        }
    }
    // Validation may adjust the parameters, so it works on a copy. The caller's structure is
    // written only after the reset has succeeded.
    D3DPRESENT_PARAMETERS pp = *pPresentationParameters;
    if (HRESULT hr = direct3d->ValidatePresentParameters(&pp, creation.hFocusWindow, true); hr != D3D_OK) {
        lostState = 2;
        return hr;
    }
    // The old back buffers and depth surface may still be bound. They have to leave the state
    // before MakeImplicitObjects replaces them; the Unbind inside ResetState would come too late
    // for that.
    Unbind();
    MakeImplicitObjects(pp);
    ResetState();
    // An open scene does not survive a reset, so BeginScene works again straight away.
    sceneDepth = 0;
    lostState = 0;
    lostAnswers = 0;
    ++resets;
    *pPresentationParameters = pp;
    return D3D_OK;
}

// The rectangles, the target window and the dirty region are ignored: the implicit swap chain is
// presented as a whole.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    D3D9_CALL("IDirect3DDevice9::Present");
    Guard guard(Mutex());
    return swapChain0->PresentNow();
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface9** ppBackBuffer) {
    // The out pointer is cleared before anything can return, so that a failed call leaves null
    // behind and not an old value. The other calls that hand out objects begin the same way.
    if (ppBackBuffer) *ppBackBuffer = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetBackBuffer");
    Guard guard(Mutex());
    const auto& buffers = swapChain0->backBuffers;
    // Only the implicit chain, number 0, can be reached here. The index is checked against the
    // buffers that exist: with two of them, 0 and 1 are valid.
    if (iSwapChain != 0 || !ppBackBuffer || Type != D3DBACKBUFFER_TYPE_MONO || iBackBuffer >= buffers.size())
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and has to release it.
    buffers[iBackBuffer]->AddExternal();
    *ppBackBuffer = buffers[iBackBuffer].get();
    return D3D_OK;
}

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters,
                                          IDirect3DSwapChain9** pSwapChain) {
    if (pSwapChain) *pSwapChain = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateAdditionalSwapChain");
    Guard guard(Mutex());
    // Additional chains must be windowed.
    if (!pSwapChain || !pPresentationParameters || !pPresentationParameters->Windowed) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS pp = *pPresentationParameters;
    pp.EnableAutoDepthStencil = FALSE;  // swap chains have no depth surface of their own
    // On failure the caller's structure keeps its values, because only the copy was handed to
    // validation.
    if (HRESULT hr = direct3d->ValidatePresentParameters(&pp, creation.hFocusWindow, false); hr != D3D_OK) return hr;
    // The flag was cleared just for validation. The caller gets its own value back along with
    // whatever validation filled in.
    pp.EnableAutoDepthStencil = pPresentationParameters->EnableAutoDepthStencil;
    *pSwapChain = new SwapChain(this, false, pp);
    *pPresentationParameters = pp;
    return D3D_OK;
}

HRESULT Device::GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) {
    if (pSwapChain) *pSwapChain = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetSwapChain");
    Guard guard(Mutex());
    // Chains made by CreateAdditionalSwapChain have no index here; their creator holds the only
    // pointer this device gives out.
    if (!pSwapChain || iSwapChain != 0) return D3DERR_INVALIDCALL;
    swapChain0->AddExternal();
    *pSwapChain = swapChain0.get();
    return D3D_OK;
}

// Counts the implicit chain alone, in line with GetSwapChain, which accepts only index 0.
UINT Device::GetNumberOfSwapChains() { return 1; }

HRESULT Device::GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) {
    D3D9_CALL("IDirect3DDevice9::GetRasterStatus");
    if (iSwapChain != 0 || !pRasterStatus) return D3DERR_INVALIDCALL;
    *pRasterStatus = {FALSE, 0};
    return D3D_OK;
}

HRESULT Device::SetDialogBoxMode(BOOL bEnableDialogs) {
    D3D9_CALL("IDirect3DDevice9::SetDialogBoxMode");
    Guard guard(Mutex());
    const D3DPRESENT_PARAMETERS& pp = swapChain0->parameters;
    // Dialogs over a full-screen device need a lockable back buffer. The call only checks this
    // condition and does not store the mode; switching dialogs off succeeds in either case.
    if (bEnableDialogs && !pp.Windowed && !(pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

void Device::SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) {
    D3D9_COUNT("IDirect3DDevice9::SetGammaRamp");
    Guard guard(Mutex());
    // The method returns nothing, so a bad chain number or a null ramp is passed over silently and
    // the earlier ramp stays.
    if (iSwapChain != 0 || !pRamp) return;
    gammaRamp = *pRamp;
    gammaFlags = Flags;
}

void Device::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) {
    D3D9_COUNT("IDirect3DDevice9::GetGammaRamp");
    Guard guard(Mutex());
    // For another chain number the caller's buffer is left untouched.
    if (iSwapChain == 0 && pRamp) *pRamp = gammaRamp;
}

// ---- Simple queries ------------------------------------------------------------------------------------------
UINT Device::GetAvailableTextureMem() {
    D3D9_COUNT("IDirect3DDevice9::GetAvailableTextureMem");
    Guard guard(Mutex());
    // For a profile without a limit, 512 MB is reported less what is in use. This figure can reach
    // 0 while resources can still be created, because ChargeVideoMemory sets no limit in that
    // case.
    const UINT64 budget = Profile().videoMemory ? Profile().videoMemory : (UINT64{512} << 20);
    const UINT64 left = budget > videoMemoryUsed ? budget - videoMemoryUsed : 0;
    // The 64-bit amount is capped before it is narrowed. Exactly 4 GB would otherwise turn into 0
    // in a UINT; it is reported as 0xFFF00000 bytes.
    return static_cast<UINT>(std::min<UINT64>(left, 0xFFF00000u));
}

HRESULT Device::EvictManagedResources() {
    D3D9_CALL("IDirect3DDevice9::EvictManagedResources");
    return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) {
    if (ppD3D9) *ppD3D9 = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetDirect3D");
    Guard guard(Mutex());
    if (!ppD3D9) return D3DERR_INVALIDCALL;
    // The parent is handed out with an external reference for the caller, separate from the
    // internal one the device holds itself.
    direct3d->AddExternal();
    *ppD3D9 = direct3d;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps) {
    D3D9_CALL("IDirect3DDevice9::GetDeviceCaps");
    if (!pCaps) return D3DERR_INVALIDCALL;
    Guard guard(Mutex());
    *pCaps = Profile().caps;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
    D3D9_CALL("IDirect3DDevice9::GetDisplayMode");
    if (iSwapChain != 0 || !pMode) return D3DERR_INVALIDCALL;
    Guard guard(Mutex());
    *pMode = displayMode;
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) {
    D3D9_CALL("IDirect3DDevice9::GetCreationParameters");
    if (!pParameters) return D3DERR_INVALIDCALL;
    *pParameters = creation;
    return D3D_OK;
}

void Device::SetCursorPosition(int, int, DWORD) { D3D9_COUNT("IDirect3DDevice9::SetCursorPosition"); }

BOOL Device::ShowCursor(BOOL bShow) {
    D3D9_COUNT("IDirect3DDevice9::ShowCursor");
    Guard guard(Mutex());
    // Returns the earlier setting while storing the new one. Any non-zero argument is stored as
    // TRUE, so the next call returns exactly TRUE or FALSE.
    return std::exchange(cursorShown, bShow ? TRUE : FALSE);
}

// ---- Resource creation -------------------------------------------------------------------------------------------
HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
    if (ppTexture) *ppTexture = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateTexture");
    Guard guard(Mutex());
    // The order is arguments, caps, pool and usage, format support, then size rules. The texture
    // is built only when all of them pass, and the out pointer is set last.
    const D3DCAPS9& caps = Profile().caps;
    FormatInfo info{};
    // GetFormatInfo also fills `info`, whose block sizes are needed by the size rules further
    // down. Shared handles are not accepted.
    if (!ppTexture || pSharedHandle || Width == 0 || Height == 0 || !GetFormatInfo(Format, &info))
        return D3DERR_INVALIDCALL;
    if (Width > caps.MaxTextureWidth || Height > caps.MaxTextureHeight) return D3DERR_INVALIDCALL;
    if (Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    const DWORD kinds = Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    // A texture can be a render target or a depth buffer but not both, and either kind must live
    // in the default pool.
    if (kinds == (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    if (kinds && Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // Dynamic textures cannot be managed and cannot serve as a render target or depth buffer.
    if ((Usage & D3DUSAGE_DYNAMIC) && (Pool == D3DPOOL_MANAGED || kinds)) return D3DERR_INVALIDCALL;
    // Scratch textures skip the format and power-of-two checks. The device does not draw with
    // them: SetTexture refuses that pool.
    if (Pool != D3DPOOL_SCRATCH &&
        !direct3d->Supports(Format, Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC),
                            D3DRTYPE_TEXTURE))
        return D3DERR_INVALIDCALL;
    // On a profile limited to powers of two, other sizes pass only with the conditional cap,
    // exactly one level and an uncompressed format. There, 100x64 works with Levels 1 but fails
    // with Levels 0, which asks for the full chain.
    if (Pool != D3DPOOL_SCRATCH && (caps.TextureCaps & D3DPTEXTURECAPS_POW2) && (!IsPow2(Width) || !IsPow2(Height))) {
        const bool conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && Levels == 1 &&
                                 info.blockHeight == 1;
        if (!conditional) return D3DERR_INVALIDCALL;
    }
    // Block-compressed textures must consist of whole blocks. With 4x4 blocks a width of 128
    // passes, while 130 leaves 2 over and is refused.
    if (info.blockHeight > 1 && (Width % info.blockWidth || Height % info.blockHeight)) return D3DERR_INVALIDCALL;
    // Levels 0 passes and stands for the full chain. For 256x64 up to 9 levels are allowed, and 10
    // fails.
    if (Levels > FullChain(Width, Height)) return D3DERR_INVALIDCALL;
    auto* texture = Make<Texture>(this, Width, Height, Levels, Usage, Format, Pool, Profile().pitchAlignment);
    if (!texture) return E_OUTOFMEMORY;
    // Only the default pool counts against video memory. The charge comes after construction
    // because the size is taken from the finished texture. If it is refused, the new texture is
    // released again and its videoBytes is not set, so it carries no amount that was never booked.
    if (Pool == D3DPOOL_DEFAULT) {
        if (!ChargeVideoMemory(texture->Bytes())) {
            texture->ReleaseExternal();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        texture->videoBytes = texture->Bytes();
    }
    *ppTexture = texture;
    return D3D_OK;
}

// Follows the same steps as CreateTexture for a single edge length, but refuses depth usage
// altogether and has no conditional exception to the power-of-two rule.
HRESULT Device::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) {
    if (ppCubeTexture) *ppCubeTexture = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateCubeTexture");
    Guard guard(Mutex());
    const D3DCAPS9& caps = Profile().caps;
    FormatInfo info{};
    if (!ppCubeTexture || pSharedHandle || EdgeLength == 0 || !GetFormatInfo(Format, &info))
        return D3DERR_INVALIDCALL;
    // The edge is measured against the 2D width limit of the profile, and the profile must offer
    // cube maps at all.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) || EdgeLength > caps.MaxTextureWidth) return D3DERR_INVALIDCALL;
    if (Pool > D3DPOOL_SCRATCH || (Usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_RENDERTARGET) && Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_DYNAMIC) && (Pool == D3DPOOL_MANAGED || (Usage & D3DUSAGE_RENDERTARGET)))
        return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_SCRATCH &&
        !direct3d->Supports(Format, Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), D3DRTYPE_CUBETEXTURE))
        return D3DERR_INVALIDCALL;
    // Unlike the 2D case, this rule also holds for the scratch pool.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) && !IsPow2(EdgeLength)) return D3DERR_INVALIDCALL;
    if (info.blockHeight > 1 && EdgeLength % info.blockHeight) return D3DERR_INVALIDCALL;
    // All faces are square, so the edge alone sets the longest chain: 128 allows 8 levels.
    if (Levels > FullChain(EdgeLength, EdgeLength)) return D3DERR_INVALIDCALL;
    auto* cube = Make<CubeTexture>(this, EdgeLength, Levels, Usage, Format, Pool, Profile().pitchAlignment);
    if (!cube) return E_OUTOFMEMORY;
    if (Pool == D3DPOOL_DEFAULT) {
        // As with 2D textures, the bytes are booked after construction, and a refusal releases the
        // new object before the error is returned.
        if (!ChargeVideoMemory(cube->Bytes())) {
            cube->ReleaseExternal();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        cube->videoBytes = cube->Bytes();
    }
    *ppCubeTexture = cube;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) {
    if (ppVertexBuffer) *ppVertexBuffer = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateVertexBuffer");
    Guard guard(Mutex());
    // Scratch is refused too, hence >= here where the texture calls use >.
    if (!ppVertexBuffer || pSharedHandle || Length == 0 || Pool >= D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // A buffer declared with an FVF code must hold at least one vertex. Position plus diffuse
    // colour takes 16 bytes, so a Length of 12 is refused. An FVF of 0 skips the test.
    if (FVF && Length < FvfVertexSize(FVF)) return D3DERR_INVALIDCALL;
    auto* buffer = Make<VertexBuffer>(this, Length, Usage, FVF, Pool);
    if (!buffer) return E_OUTOFMEMORY;
    if (Pool == D3DPOOL_DEFAULT) {
        // A buffer is charged its requested length, which is known without asking the object.
        if (!ChargeVideoMemory(Length)) {
            buffer->ReleaseExternal();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        buffer->videoBytes = Length;
    }
    *ppVertexBuffer = buffer;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) {
    if (ppIndexBuffer) *ppIndexBuffer = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateIndexBuffer");
    Guard guard(Mutex());
    if (!ppIndexBuffer || pSharedHandle || Length == 0 || Pool >= D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    // 32-bit indices are refused when the profile cannot address vertices beyond 65535, since 16
    // bits already cover that range.
    if (Format == D3DFMT_INDEX32 && Profile().caps.MaxVertexIndex <= 0xFFFF) return D3DERR_INVALIDCALL;
    // Target usages and the point and patch flags have no meaning for indices and are refused
    // outright; CreateVertexBuffer refuses only the first two.
    if (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES))
        return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    auto* buffer = Make<IndexBuffer>(this, Length, Usage, Format, Pool);
    if (!buffer) return E_OUTOFMEMORY;
    if (Pool == D3DPOOL_DEFAULT) {
        if (!ChargeVideoMemory(Length)) {
            buffer->ReleaseExternal();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        buffer->videoBytes = Length;
    }
    *ppIndexBuffer = buffer;
    return D3D_OK;
}

namespace {

// The common end of the three surface calls: builds the surface, charges it if it lies in the
// default pool, and writes the out pointer only on success. The caller must hold the lock, have
// checked the description and have cleared *ppSurface.
HRESULT NewSurface(Device* device, const D3DSURFACE_DESC& desc, bool lockable, IDirect3DSurface9** ppSurface) {
    auto* surface = Make<Surface>(device, nullptr, false, desc, lockable, device->Profile().pitchAlignment);
    if (!surface) return E_OUTOFMEMORY;
    if (desc.Pool == D3DPOOL_DEFAULT) {
        if (!device->ChargeVideoMemory(surface->Bytes())) {
            surface->ReleaseExternal();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        surface->videoBytes = surface->Bytes();
    }
    *ppSurface = surface;
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                   DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                                   HANDLE* pSharedHandle) {
    if (ppSurface) *ppSurface = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateRenderTarget");
    Guard guard(Mutex());
    if (!ppSurface || pSharedHandle || Width == 0 || Height == 0) return D3DERR_INVALIDCALL;
    if (!direct3d->Supports(Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE)) return D3DERR_INVALIDCALL;
    // Quality counts from 0, so with 4 levels the values 0 to 3 are valid. Without multisampling
    // it must be 0.
    if (!direct3d->SupportsMultisample(Format, MultiSample) ||
        (MultiSample != D3DMULTISAMPLE_NONE && MultisampleQuality >= Profile().multisampleQualityLevels) ||
        (MultiSample == D3DMULTISAMPLE_NONE && MultisampleQuality != 0))
        return D3DERR_INVALIDCALL;
    // A multisampled target cannot be locked.
    if (Lockable && MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC desc{Format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                               MultiSample, MultisampleQuality, Width, Height};
    return NewSurface(this, desc, Lockable != FALSE, ppSurface);
}

// Differs from CreateRenderTarget in that the caller has no say over locking: the format decides
// it. The unnamed BOOL parameter is ignored.
HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                          DWORD MultisampleQuality, BOOL, IDirect3DSurface9** ppSurface,
                                          HANDLE* pSharedHandle) {
    if (ppSurface) *ppSurface = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateDepthStencilSurface");
    Guard guard(Mutex());
    if (!ppSurface || pSharedHandle || Width == 0 || Height == 0) return D3DERR_INVALIDCALL;
    if (!direct3d->Supports(Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE)) return D3DERR_INVALIDCALL;
    if (!direct3d->SupportsMultisample(Format, MultiSample) ||
        (MultiSample != D3DMULTISAMPLE_NONE && MultisampleQuality >= Profile().multisampleQualityLevels) ||
        (MultiSample == D3DMULTISAMPLE_NONE && MultisampleQuality != 0))
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC desc{Format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                               MultiSample, MultisampleQuality, Width, Height};
    return NewSurface(this, desc, LockableDepth(Format), ppSurface);
}

HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
    if (ppSurface) *ppSurface = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateOffscreenPlainSurface");
    Guard guard(Mutex());
    FormatInfo info{};
    // Depth formats are turned away here; they have CreateDepthStencilSurface.
    if (!ppSurface || pSharedHandle || Width == 0 || Height == 0 || !GetFormatInfo(Format, &info) || info.depth)
        return D3DERR_INVALIDCALL;
    if (Pool == D3DPOOL_MANAGED || Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // Surfaces in system memory or scratch need only a known format. Those in the default pool
    // must also be supported by the device.
    if (Pool == D3DPOOL_DEFAULT && !direct3d->Supports(Format, 0, D3DRTYPE_SURFACE)) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC desc{Format, D3DRTYPE_SURFACE, 0, Pool, D3DMULTISAMPLE_NONE, 0, Width, Height};
    // Plain surfaces are lockable in every pool this call accepts.
    return NewSurface(this, desc, true, ppSurface);
}

// ---- Render targets, scenes and transforms -------------------------------------------------------------------------
HRESULT Device::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) {
    D3D9_CALL("IDirect3DDevice9::SetRenderTarget");
    Guard guard(Mutex());
    const DWORD count = std::min<DWORD>(Profile().caps.NumSimultaneousRTs, kMaxRenderTargets);
    // Target 0 can be replaced but not removed, while the higher ones accept null. This check also
    // guarantees a valid surface in the index 0 branch below.
    if (RenderTargetIndex >= count || (RenderTargetIndex == 0 && !pRenderTarget)) return D3DERR_INVALIDCALL;
    Surface* surface = ToSurface(pRenderTarget);
    if (pRenderTarget && (!surface || !(surface->desc.Usage & D3DUSAGE_RENDERTARGET))) return D3DERR_INVALIDCALL;
    Bind(state.renderTargets[RenderTargetIndex], surface);
    // Changing target 0 resets viewport and scissor to its full size, so a caller wanting a
    // smaller viewport must set it after the target. The other targets leave both alone.
    if (RenderTargetIndex == 0) {
        state.viewport = {0, 0, surface->desc.Width, surface->desc.Height, 0.0f, 1.0f};
        state.scissor = {0, 0, static_cast<LONG>(surface->desc.Width), static_cast<LONG>(surface->desc.Height)};
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
    if (ppRenderTarget) *ppRenderTarget = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetRenderTarget");
    Guard guard(Mutex());
    // The bound is the size of the array and not the profile's target count. An index between the
    // two is accepted and ends in D3DERR_NOTFOUND, as SetRenderTarget cannot fill that slot.
    if (!ppRenderTarget || RenderTargetIndex >= kMaxRenderTargets) return D3DERR_INVALIDCALL;
    Surface* surface = state.renderTargets[RenderTargetIndex];
    if (!surface) return D3DERR_NOTFOUND;
    surface->AddExternal();
    *ppRenderTarget = surface;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
    D3D9_CALL("IDirect3DDevice9::SetDepthStencilSurface");
    Guard guard(Mutex());
    Surface* surface = ToSurface(pNewZStencil);
    // Null unbinds the depth surface. A non-null pointer that ToSurface turns down is an error and
    // leaves the old binding in place.
    if (pNewZStencil && (!surface || !(surface->desc.Usage & D3DUSAGE_DEPTHSTENCIL))) return D3DERR_INVALIDCALL;
    Bind(state.depthStencil, surface);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) {
    if (ppZStencilSurface) *ppZStencilSurface = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetDepthStencilSurface");
    Guard guard(Mutex());
    if (!ppZStencilSurface) return D3DERR_INVALIDCALL;
    // Having no depth surface is a normal state but is reported as D3DERR_NOTFOUND, unlike
    // GetTexture or GetIndices, which return success and null for an empty slot.
    if (!state.depthStencil) return D3DERR_NOTFOUND;
    state.depthStencil->AddExternal();
    *ppZStencilSurface = state.depthStencil;
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    D3D9_CALL("IDirect3DDevice9::BeginScene");
    Guard guard(Mutex());
    // Scenes do not nest: a second BeginScene without EndScene fails, and so does EndScene without
    // an open scene.
    if (sceneDepth != 0) return D3DERR_INVALIDCALL;
    sceneDepth = 1;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    D3D9_CALL("IDirect3DDevice9::EndScene");
    Guard guard(Mutex());
    if (sceneDepth == 0) return D3DERR_INVALIDCALL;
    sceneDepth = 0;
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    D3D9_CALL("IDirect3DDevice9::SetTransform");
    Guard guard(Mutex());
    if (!pMatrix || !IsTransformState(State)) return D3DERR_INVALIDCALL;
    // Transforms are kept in a map that holds just those that were set, as most of the 266
    // possible ones usually stay unused.
    state.transforms[State] = *pMatrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    D3D9_CALL("IDirect3DDevice9::GetTransform");
    Guard guard(Mutex());
    if (!pMatrix || !IsTransformState(State)) return D3DERR_INVALIDCALL;
    // The lookup uses find so that reading an unset transform does not add an entry; it reads as
    // the identity.
    const auto it = state.transforms.find(State);
    *pMatrix = it == state.transforms.end() ? Identity() : it->second;
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    D3D9_CALL("IDirect3DDevice9::MultiplyTransform");
    Guard guard(Mutex());
    if (!pMatrix || !IsTransformState(State)) return D3DERR_INVALIDCALL;
    const auto it = state.transforms.find(State);
    const D3DMATRIX current = it == state.transforms.end() ? Identity() : it->second;
    // The given matrix stands on the left: product = given * current. With row vectors its effect
    // therefore comes before the current one. The sum is built in a zeroed matrix of its own, so
    // the inputs stay intact while they are read.
    D3DMATRIX product{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) product.m[r][c] += pMatrix->m[r][k] * current.m[k][c];
    state.transforms[State] = product;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* pViewport) {
    D3D9_CALL("IDirect3DDevice9::SetViewport");
    Guard guard(Mutex());
    if (!pViewport) return D3DERR_INVALIDCALL;
    const Surface* target = state.renderTargets[0];
    // The sums are made in 64 bits. With X at 0xFFFFFFFF and Width at 2, a 32-bit sum would wrap
    // to 1 and pass; here it is far beyond the target and is refused.
    const UINT64 right = static_cast<UINT64>(pViewport->X) + pViewport->Width;
    const UINT64 bottom = static_cast<UINT64>(pViewport->Y) + pViewport->Height;
    if (!target || right > target->desc.Width || bottom > target->desc.Height) return D3DERR_INVALIDCALL;
    // The condition is written as "not inside the range" so that NaN fails as well, since every
    // comparison with it is false. MinZ may be larger than MaxZ.
    if (!(pViewport->MinZ >= 0.0f && pViewport->MinZ <= 1.0f && pViewport->MaxZ >= 0.0f && pViewport->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    state.viewport = *pViewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* pViewport) {
    D3D9_CALL("IDirect3DDevice9::GetViewport");
    Guard guard(Mutex());
    if (!pViewport) return D3DERR_INVALIDCALL;
    *pViewport = state.viewport;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD Index, const float* pPlane) {
    D3D9_CALL("IDirect3DDevice9::SetClipPlane");
    Guard guard(Mutex());
    if (!pPlane || !IsClipPlane(Index, Profile().caps)) return D3DERR_INVALIDCALL;
    // The caller must supply four floats, the coefficients of the plane.
    std::copy(pPlane, pPlane + 4, state.clipPlanes[Index].begin());
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD Index, float* pPlane) {
    D3D9_CALL("IDirect3DDevice9::GetClipPlane");
    Guard guard(Mutex());
    if (!pPlane || !IsClipPlane(Index, Profile().caps)) return D3DERR_INVALIDCALL;
    std::copy(state.clipPlanes[Index].begin(), state.clipPlanes[Index].end(), pPlane);
    return D3D_OK;
}

// ---- Render, texture-stage and sampler states ----------------------------------------------------------------------
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    D3D9_CALL("IDirect3DDevice9::SetRenderState");
    Guard guard(Mutex());
    // Only the id is checked. The value is stored as given, whether or not it makes sense for that
    // state.
    if (!IsRenderStateId(State)) return D3DERR_INVALIDCALL;
    state.renderStates[State] = Value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    D3D9_CALL("IDirect3DDevice9::GetRenderState");
    Guard guard(Mutex());
    if (!pValue || !IsRenderStateId(State)) return D3DERR_INVALIDCALL;
    *pValue = state.renderStates[State];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
    if (ppTexture) *ppTexture = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetTexture");
    Guard guard(Mutex());
    const int slot = SamplerSlot(Stage);
    if (!ppTexture || slot < 0) return D3DERR_INVALIDCALL;
    Object* texture = state.textures[slot];
    // An empty slot is a success with a null pointer. The slots hold the common Object base, so
    // the texture interface has to be recovered by dynamic_cast.
    if (texture) {
        texture->AddExternal();
        *ppTexture = dynamic_cast<IDirect3DBaseTexture9*>(texture);
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    D3D9_CALL("IDirect3DDevice9::SetTexture");
    Guard guard(Mutex());
    const int slot = SamplerSlot(Stage);
    if (slot < 0) return D3DERR_INVALIDCALL;
    Object* texture = nullptr;
    if (pTexture) {
        // The pool starts as one that is refused and is overwritten when the pointer proves to be
        // a 2D or cube texture of this device.
        D3DPOOL pool = D3DPOOL_SCRATCH;
        if (auto* plain = OwnObject<Texture>(this, pTexture)) {
            texture = plain;
            pool = plain->pool;
        } else if (auto* cube = OwnObject<CubeTexture>(this, pTexture)) {
            texture = cube;
            pool = cube->pool;
        }
        // Only textures in the default or managed pool can be bound. A refusal returns before
        // Bind, so the earlier texture stays in the slot; a null pTexture skips this block and
        // clears the slot.
        if (!texture || pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    }
    Bind(state.textures[slot], texture);
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
    D3D9_CALL("IDirect3DDevice9::GetTextureStageState");
    Guard guard(Mutex());
    if (!pValue || !IsStageState(Stage, Type)) return D3DERR_INVALIDCALL;
    *pValue = state.stageStates[Stage][Type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    D3D9_CALL("IDirect3DDevice9::SetTextureStageState");
    Guard guard(Mutex());
    if (!IsStageState(Stage, Type)) return D3DERR_INVALIDCALL;
    state.stageStates[Stage][Type] = Value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
    D3D9_CALL("IDirect3DDevice9::GetSamplerState");
    Guard guard(Mutex());
    // One test on the slot covers both the sampler number and the state type; the setter relies on
    // the same helper.
    const int slot = SamplerStateSlot(Sampler, Type);
    if (!pValue || slot < 0) return D3DERR_INVALIDCALL;
    *pValue = state.samplerStates[slot][Type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    D3D9_CALL("IDirect3DDevice9::SetSamplerState");
    Guard guard(Mutex());
    const int slot = SamplerStateSlot(Sampler, Type);
    if (slot < 0) return D3DERR_INVALIDCALL;
    state.samplerStates[slot][Type] = Value;
    return D3D_OK;
}

// Reports one pass for any combination of states; the states themselves are not looked at.
HRESULT Device::ValidateDevice(DWORD* pNumPasses) {
    D3D9_CALL("IDirect3DDevice9::ValidateDevice");
    if (!pNumPasses) return D3DERR_INVALIDCALL;
    *pNumPasses = 1;
    return D3D_OK;
}

HRESULT Device::SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY* pEntries) {
    D3D9_CALL("IDirect3DDevice9::SetPaletteEntries");
    Guard guard(Mutex());
    // Every check comes before the copy, so a refused palette leaves the one stored under that
    // number unchanged. Palettes lie outside `state` and so survive ResetState, while the current
    // palette number does not.
    if (!pEntries || PaletteNumber > 0xFFFF) return D3DERR_INVALIDCALL;
    // Without alpha in palettes every entry must be opaque.
    if (!(Profile().caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE))
        for (int i = 0; i < 256; ++i)
            if (pEntries[i].peFlags != 0xFF) return D3DERR_INVALIDCALL;
    std::copy(pEntries, pEntries + 256, palettes[PaletteNumber].begin());
    return D3D_OK;
}

HRESULT Device::GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) {
    D3D9_CALL("IDirect3DDevice9::GetPaletteEntries");
    Guard guard(Mutex());
    const auto it = palettes.find(PaletteNumber);
    // A palette has to be set before it can be read. The lookup adds no entry for an unknown
    // number.
    if (!pEntries || it == palettes.end()) return D3DERR_INVALIDCALL;
    std::copy(it->second.begin(), it->second.end(), pEntries);
    return D3D_OK;
}

HRESULT Device::SetCurrentTexturePalette(UINT PaletteNumber) {
    D3D9_CALL("IDirect3DDevice9::SetCurrentTexturePalette");
    Guard guard(Mutex());
    // Only a palette that SetPaletteEntries has stored can become the current one.
    if (palettes.find(PaletteNumber) == palettes.end()) return D3DERR_INVALIDCALL;
    state.currentPalette = PaletteNumber;
    return D3D_OK;
}

HRESULT Device::GetCurrentTexturePalette(UINT* PaletteNumber) {
    D3D9_CALL("IDirect3DDevice9::GetCurrentTexturePalette");
    Guard guard(Mutex());
    if (!PaletteNumber) return D3DERR_INVALIDCALL;
    *PaletteNumber = state.currentPalette;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* pRect) {
    D3D9_CALL("IDirect3DDevice9::SetScissorRect");
    Guard guard(Mutex());
    if (!pRect) return D3DERR_INVALIDCALL;
    // The rectangle is stored as given and, unlike the viewport, is not compared with the render
    // target.
    state.scissor = *pRect;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* pRect) {
    D3D9_CALL("IDirect3DDevice9::GetScissorRect");
    Guard guard(Mutex());
    if (!pRect) return D3DERR_INVALIDCALL;
    *pRect = state.scissor;
    return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL bSoftware) {
    D3D9_CALL("IDirect3DDevice9::SetSoftwareVertexProcessing");
    Guard guard(Mutex());
    // Switching is possible only on a device created with mixed processing. On others even setting
    // the mode they already have fails.
    if (!(creation.BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)) return D3DERR_INVALIDCALL;
    state.softwareVertexProcessing = bSoftware ? TRUE : FALSE;
    return D3D_OK;
}

BOOL Device::GetSoftwareVertexProcessing() {
    Guard guard(Mutex());
    return state.softwareVertexProcessing;
}

// ---- Declarations, shaders and constants -----------------------------------------------------------------------------
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                        IDirect3DVertexDeclaration9** ppDecl) {
    if (ppDecl) *ppDecl = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateVertexDeclaration");
    Guard guard(Mutex());
    // Reads the caller's elements up to the end marker, checks each one against the profile and
    // against those before it, and creates the object only when the whole list has passed.
    if (!pVertexElements || !ppDecl) return D3DERR_INVALIDCALL;
    const DWORD declTypes = Profile().caps.DeclTypes;
    // The cap bit each element type needs, indexed by D3DDECLTYPE. 0 means the type needs none, as
    // for the float types at 0 to 3; UBYTE4 at 5 needs its bit. The table has 17 entries because
    // the types below D3DDECLTYPE_UNUSED run from 0 to 16.
    static const DWORD kTypeCaps[17] = {0, 0, 0, 0, 0, D3DDTCAPS_UBYTE4, 0, 0, D3DDTCAPS_UBYTE4N,
                                        D3DDTCAPS_SHORT2N, D3DDTCAPS_SHORT4N, D3DDTCAPS_USHORT2N,
                                        D3DDTCAPS_USHORT4N, D3DDTCAPS_UDEC3, D3DDTCAPS_DEC3N,
                                        D3DDTCAPS_FLOAT16_2, D3DDTCAPS_FLOAT16_4};
    std::vector<D3DVERTEXELEMENT9> elements;
    for (UINT i = 0;; ++i) {
        // Stops a list that lacks its end marker. With MAXD3DDECLLENGTH at 64, 64 elements and a
        // marker at index 64 still pass.
        if (i > MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
        const D3DVERTEXELEMENT9& e = pVertexElements[i];
        // The marker must be recognised before the stream check below, which would refuse 0xFF as
        // too high. A fresh marker is stored, so its other fields do not depend on the caller's.
        if (e.Stream == 0xFF) {
            elements.push_back(D3DDECL_END());
            break;
        }
        // The type is limited here, before it indexes kTypeCaps on the next check. Offsets must be
        // multiples of 4.
        if (e.Stream >= std::min<DWORD>(Profile().caps.MaxStreams, kMaxStreams) || e.Type >= D3DDECLTYPE_UNUSED ||
            e.Offset % 4 || e.Usage > D3DDECLUSAGE_SAMPLE || e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED)
            return D3DERR_INVALIDCALL;
        if (kTypeCaps[e.Type] && !(declTypes & kTypeCaps[e.Type])) return D3DERR_INVALIDCALL;
        // A usage and its index may appear once in a declaration, even across streams: TEXCOORD 0
        // and TEXCOORD 1 go together, two POSITION 0 do not.
        for (const D3DVERTEXELEMENT9& other : elements)
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
        elements.push_back(e);
    }
    *ppDecl = new VertexDeclaration(this, std::move(elements));
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) {
    D3D9_CALL("IDirect3DDevice9::SetVertexDeclaration");
    Guard guard(Mutex());
    VertexDeclaration* declaration = OwnObject<VertexDeclaration>(this, pDecl);
    if (pDecl && !declaration) return D3DERR_INVALIDCALL;
    Bind(state.declaration, declaration);
    // A declaration and an FVF code exclude each other, so setting one clears the other. Passing
    // null clears both.
    state.fvf = 0;
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) {
    if (ppDecl) *ppDecl = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetVertexDeclaration");
    Guard guard(Mutex());
    if (!ppDecl) return D3DERR_INVALIDCALL;
    if (state.declaration) {
        state.declaration->AddExternal();
        *ppDecl = state.declaration;
    }
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD FVF) {
    D3D9_CALL("IDirect3DDevice9::SetFVF");
    Guard guard(Mutex());
    // The reverse of SetVertexDeclaration: the declaration is dropped, and GetVertexDeclaration
    // then returns null. The code itself is not checked.
    Bind(state.declaration, static_cast<VertexDeclaration*>(nullptr));
    state.fvf = FVF;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* pFVF) {
    D3D9_CALL("IDirect3DDevice9::GetFVF");
    Guard guard(Mutex());
    if (!pFVF) return D3DERR_INVALIDCALL;
    *pFVF = state.fvf;
    return D3D_OK;
}

// Vertex and pixel shaders differ only in their interface, their version
// token and the profile's version; the three calls share these steps.
template <typename Impl, typename Iface>
HRESULT Device::CreateShaderOf(const DWORD* function, Iface** ppShader, DWORD kind, DWORD maxVersion) {
    Guard guard(Mutex());
    if (!function || !ppShader) return D3DERR_INVALIDCALL;
    // The length is counted in DWORDs, and 0 means the function was not accepted for this kind and
    // version. The tokens are copied into the shader, so the caller may free its array afterwards.
    const size_t length = ShaderFunctionLength(function, kind, maxVersion);
    if (length == 0) return D3DERR_INVALIDCALL;
    *ppShader = new Impl(this, std::vector<DWORD>(function, function + length));
    return D3D_OK;
}

template <typename Impl, typename Iface>
HRESULT Device::BindShader(Impl*& slot, Iface* shader) {
    Guard guard(Mutex());
    // Null unbinds the shader. A shader of another device or type gives null from a non-null
    // pointer and is refused with the old binding kept.
    Impl* own = OwnObject<Impl>(this, shader);
    if (shader && !own) return D3DERR_INVALIDCALL;
    Bind(slot, own);
    return D3D_OK;
}

template <typename Impl, typename Iface>
HRESULT Device::HandOutBound(Impl* slot, Iface** ppObject) {
    Guard guard(Mutex());
    if (!ppObject) return D3DERR_INVALIDCALL;
    // With nothing bound the call succeeds and writes nothing. The out pointer is null then
    // because the public methods clear it before they come here.
    if (slot) {
        slot->AddExternal();
        *ppObject = slot;
    }
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) {
    if (ppShader) *ppShader = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateVertexShader");
    // 0xFFFE is the upper half of a vertex shader's version token, as in 0xFFFE0300 for version
    // 3.0. Pixel shaders use 0xFFFF.
    return CreateShaderOf<VertexShader>(pFunction, ppShader, 0xFFFE, Profile().caps.VertexShaderVersion);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* pShader) {
    D3D9_CALL("IDirect3DDevice9::SetVertexShader");
    return BindShader(state.vertexShader, pShader);
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** ppShader) {
    if (ppShader) *ppShader = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetVertexShader");
    return HandOutBound(state.vertexShader, ppShader);
}

HRESULT Device::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) {
    if (ppShader) *ppShader = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreatePixelShader");
    return CreateShaderOf<PixelShader>(pFunction, ppShader, 0xFFFF, Profile().caps.PixelShaderVersion);
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* pShader) {
    D3D9_CALL("IDirect3DDevice9::SetPixelShader");
    return BindShader(state.pixelShader, pShader);
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** ppShader) {
    if (ppShader) *ppShader = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetPixelShader");
    return HandOutBound(state.pixelShader, ppShader);
}

namespace {

// `count` registers of `width` values from `start` on: false when they do
// not lie inside the constant file.
template <typename File>
bool InFile(const File& file, UINT start, UINT count, UINT width) {
    // The sum is made in 64 bits so that a start near the top of the range cannot wrap round to a
    // small number. With 128 floats and a width of 4 there are 32 registers: start 30 with count 2
    // fits, count 3 does not.
    return static_cast<UINT64>(start) + count <= file.size() / width;
}

template <typename T, typename File>
HRESULT SetConstants(File& file, UINT start, UINT count, UINT width, const T* in) {
    // All or nothing: a range that runs past the end is refused as a whole and not cut to fit.
    // `in` must hold count * width values, so 3 float registers need 12.
    if (!in || !InFile(file, start, count, width)) return D3DERR_INVALIDCALL;
    std::copy(in, in + static_cast<size_t>(count) * width, file.begin() + static_cast<size_t>(start) * width);
    return D3D_OK;
}

template <typename T, typename File>
HRESULT GetConstants(const File& file, UINT start, UINT count, UINT width, T* out) {
    // Reading follows the same range rule as writing, and `out` must have room for count * width
    // values.
    if (!out || !InFile(file, start, count, width)) return D3DERR_INVALIDCALL;
    const auto first = file.begin() + static_cast<size_t>(start) * width;
    std::copy(first, first + static_cast<size_t>(count) * width, out);
    return D3D_OK;
}

}  // namespace

// Each register file's set and get: the call counts under its own name, the
// register file does the rest.
#define KOLM_SHADER_CONSTANTS(Stage, Kind, T, file, width)                                                     \
    HRESULT Device::Set##Stage##ShaderConstant##Kind(UINT StartRegister, const T* pConstantData, UINT Count) { \
        D3D9_CALL("IDirect3DDevice9::Set" #Stage "ShaderConstant" #Kind);                                    \
        Guard guard(Mutex());                                                                                  \
        return SetConstants(state.file, StartRegister, Count, width, pConstantData);                           \
    }                                                                                                          \
    HRESULT Device::Get##Stage##ShaderConstant##Kind(UINT StartRegister, T* pConstantData, UINT Count) {       \
        D3D9_CALL("IDirect3DDevice9::Get" #Stage "ShaderConstant" #Kind);                                    \
        Guard guard(Mutex());                                                                                  \
        return GetConstants(state.file, StartRegister, Count, width, pConstantData);                           \
    }

// The last argument is the number of values in a register: four for float and integer registers,
// one for booleans. The float files get their length in ResetState, so the accepted range there
// depends on the profile.
KOLM_SHADER_CONSTANTS(Vertex, F, float, vsFloat, 4)
KOLM_SHADER_CONSTANTS(Vertex, I, int, vsInt, 4)
KOLM_SHADER_CONSTANTS(Vertex, B, BOOL, vsBool, 1)
KOLM_SHADER_CONSTANTS(Pixel, F, float, psFloat, 4)
KOLM_SHADER_CONSTANTS(Pixel, I, int, psInt, 4)
KOLM_SHADER_CONSTANTS(Pixel, B, BOOL, psBool, 1)
#undef KOLM_SHADER_CONSTANTS

// ---- Streams and indices ----------------------------------------------------------------------------------------------
HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                                UINT Stride) {
    D3D9_CALL("IDirect3DDevice9::SetStreamSource");
    Guard guard(Mutex());
    const D3DCAPS9& caps = Profile().caps;
    // The stream count is limited both by the profile and by the size of the array.
    if (StreamNumber >= std::min<DWORD>(caps.MaxStreams, kMaxStreams) || Stride > caps.MaxStreamStride)
        return D3DERR_INVALIDCALL;
    // An offset of 0 works on any profile. Any other needs the stream offset cap and must be a
    // multiple of 4.
    if (OffsetInBytes && (!(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) || OffsetInBytes % 4)) return D3DERR_INVALIDCALL;
    VertexBuffer* buffer = OwnObject<VertexBuffer>(this, pStreamData);
    if (pStreamData && !buffer) return D3DERR_INVALIDCALL;
    StreamBinding& stream = state.streams[StreamNumber];
    // Null detaches the buffer, but offset and stride are still stored. The frequency belongs to
    // SetStreamSourceFreq and is left as it was.
    Bind(stream.buffer, buffer);
    stream.offset = OffsetInBytes;
    stream.stride = Stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                                UINT* pStride) {
    if (ppStreamData) *ppStreamData = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetStreamSource");
    Guard guard(Mutex());
    // All three out pointers are required, even if the caller wants just one of the values.
    if (!ppStreamData || !pOffsetInBytes || !pStride || StreamNumber >= kMaxStreams) return D3DERR_INVALIDCALL;
    const StreamBinding& stream = state.streams[StreamNumber];
    if (stream.buffer) {
        stream.buffer->AddExternal();
        *ppStreamData = stream.buffer;
    }
    *pOffsetInBytes = stream.offset;
    *pStride = stream.stride;
    return D3D_OK;
}

HRESULT Device::SetStreamSourceFreq(UINT StreamNumber, UINT Setting) {
    D3D9_CALL("IDirect3DDevice9::SetStreamSourceFreq");
    Guard guard(Mutex());
    if (StreamNumber >= kMaxStreams) return D3DERR_INVALIDCALL;
    // The top two bits say whether the stream carries indexed or per-instance data, and the low 30
    // bits hold a count. 0x40000064 marks indexed data drawn for 100 instances. Both bits together
    // are refused.
    const UINT kinds = Setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    if (kinds == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA)) return D3DERR_INVALIDCALL;
    // Stream 0 cannot carry the per-instance data.
    if (StreamNumber == 0 && kinds == D3DSTREAMSOURCE_INSTANCEDATA) return D3DERR_INVALIDCALL;
    // With either flag set, the count must not be 0, so 0x40000000 alone is refused.
    if (kinds && (Setting & 0x3FFFFFFF) == 0) return D3DERR_INVALIDCALL;
    state.streams[StreamNumber].frequency = Setting;
    return D3D_OK;
}

HRESULT Device::GetStreamSourceFreq(UINT StreamNumber, UINT* pSetting) {
    D3D9_CALL("IDirect3DDevice9::GetStreamSourceFreq");
    Guard guard(Mutex());
    if (!pSetting || StreamNumber >= kMaxStreams) return D3DERR_INVALIDCALL;
    *pSetting = state.streams[StreamNumber].frequency;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
    D3D9_CALL("IDirect3DDevice9::SetIndices");
    Guard guard(Mutex());
    IndexBuffer* buffer = OwnObject<IndexBuffer>(this, pIndexData);
    // Null unbinds the index buffer; a buffer that is not this device's own is refused and the old
    // one stays bound.
    if (pIndexData && !buffer) return D3DERR_INVALIDCALL;
    Bind(state.indices, buffer);
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** ppIndexData) {
    if (ppIndexData) *ppIndexData = nullptr;
    D3D9_CALL("IDirect3DDevice9::GetIndices");
    Guard guard(Mutex());
    if (!ppIndexData) return D3DERR_INVALIDCALL;
    if (state.indices) {
        state.indices->AddExternal();
        *ppIndexData = state.indices;
    }
    return D3D_OK;
}

HRESULT Device::CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) {
    if (ppQuery) *ppQuery = nullptr;
    D3D9_CALL("IDirect3DDevice9::CreateQuery");
    Guard guard(Mutex());
    const auto& types = Profile().queryTypes;
    // The type is checked before the out pointer, so a caller can pass null to ask whether a query
    // type is available: the answer is D3D_OK or D3DERR_NOTAVAILABLE, and no query is created.
    if (std::find(types.begin(), types.end(), Type) == types.end()) return D3DERR_NOTAVAILABLE;
    if (ppQuery) *ppQuery = new Query(this, Type);
    return D3D_OK;
}

}  // namespace d3d9
