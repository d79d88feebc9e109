#pragma once
// The test side of the Direct3D 9 layer: the adapter that Direct3DCreate9
// describes (capabilities, formats, modes, multisampling, identity), failures
// to inject, device loss, scripted query answers, and read-backs of what the
// engine did: states (through the device's own getters), draws, presents,
// surface contents and the objects still alive. Only tests include this
// header.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/detail/d3d9.h"

namespace d3d9_testing {

// ---- The adapter ------------------------------------------------------------------------------------
constexpr DWORD RTypeBit(D3DRESOURCETYPE type) { return 1u << type; }
constexpr DWORD kSurfaceAndTextures =
    RTypeBit(D3DRTYPE_SURFACE) | RTypeBit(D3DRTYPE_TEXTURE) | RTypeBit(D3DRTYPE_CUBETEXTURE);

// A format is supported for a usage and resource type when an entry holds
// every usage bit asked (D3DUSAGE_QUERY_* bits included) and the type's bit.
struct FormatSupport {
    D3DFORMAT format;
    DWORD usage;
    DWORD resourceTypes;  // RTypeBit of each type
};

struct AdapterProfile {
    bool present = true;  // false: no adapter (CreateDevice answers D3DERR_NOTAVAILABLE)
    D3DCAPS9 caps{};
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktopMode{};
    std::vector<D3DDISPLAYMODE> modes;  // full-screen modes, in enumeration order
    // Display formats the adapter can run in (windowed or full screen).
    std::vector<D3DFORMAT> displayFormats;
    std::vector<FormatSupport> formats;
    // (render-target format, depth format) pairs that CheckDepthStencilMatch
    // refuses although both are supported on their own.
    std::vector<std::pair<D3DFORMAT, D3DFORMAT>> depthMismatches;
    // Multisample types supported besides D3DMULTISAMPLE_NONE, for every
    // render-target and depth format; each has this many quality levels.
    std::vector<D3DMULTISAMPLE_TYPE> multisampleTypes;
    DWORD multisampleQualityLevels = 1;
    std::vector<D3DQUERYTYPE> queryTypes;
    // Bytes of default-pool resources a device may hold before creations fail
    // with D3DERR_OUTOFVIDEOMEMORY; 0: no limit.
    UINT64 videoMemory = 0;
    // Row pitch alignment of non-block formats (block formats are packed).
    UINT pitchAlignment = 4;
};

// A shader model 3 adapter with the common formats, 60 Hz modes from 640 x 480
// to 1920 x 1080 in D3DFMT_X8R8G8B8 and D3DFMT_R5G6B5, a 1920 x 1080 desktop,
// 2, 4 and 8 samples, event, occlusion and timestamp queries, vendor id 0.
AdapterProfile DefaultProfile();
// Used by Direct3D objects created from now on.
void SetAdapterProfile(const AdapterProfile& profile);
AdapterProfile CurrentProfile();
// Helpers on a profile.
void RemoveFormat(AdapterProfile& profile, D3DFORMAT format);
void AddFormat(AdapterProfile& profile, D3DFORMAT format, DWORD usage, DWORD resourceTypes);

// false: Direct3DCreate9 answers NULL.
void SetDirect3DAvailable(bool available);

// ---- Calls: counts and injected failures ---------------------------------------------------------------
// Methods are named "Interface::Method" ("IDirect3DDevice9::CreateTexture")
// or by the method alone ("CreateTexture"), which covers every interface
// that has it ("Lock": vertex and index buffers).
// The next `count` calls of the method, after `skip` successful ones,
// answer `result` without doing anything.
void FailCall(const char* method, HRESULT result, unsigned count = 1, unsigned skip = 0);
void ClearFailures();
// Calls made since the last ClearCallCounts (failed ones included).
uint64_t CallCount(const char* method);
void ClearCallCounts();

// ---- Device loss and presents ------------------------------------------------------------------------------
// The device is lost now: TestCooperativeLevel (and Present) answer
// D3DERR_DEVICELOST for `lostAnswers` calls of TestCooperativeLevel, then
// D3DERR_DEVICENOTRESET until a Reset succeeds.
void LoseDevice(IDirect3DDevice9* device, unsigned lostAnswers = 1);
bool IsDeviceLost(IDirect3DDevice9* device);
unsigned SuccessfulResets(IDirect3DDevice9* device);
// Frames presented (device and swap chain 0, or one swap chain).
unsigned PresentCount(IDirect3DDevice9* device);
unsigned PresentCount(IDirect3DSwapChain9* swapChain);
// The flags of the last SetGammaRamp (0xFFFFFFFF when never called).
DWORD LastGammaFlags(IDirect3DDevice9* device);
int SceneDepth(IDirect3DDevice9* device);  // 1 between BeginScene and EndScene

// ---- Draws --------------------------------------------------------------------------------------------------
enum class DrawKind { Primitive, IndexedPrimitive, PrimitiveUP, IndexedPrimitiveUP };
// The render states a draw record keeps: the ones the renderer sets (depth,
// blending, alpha test, culling, colour writes, stencil, depth bias, point
// sprites, scissor test).
inline constexpr D3DRENDERSTATETYPE kLoggedRenderStates[] = {
    D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,       D3DRS_ZFUNC,
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,           D3DRS_DESTBLEND,
    D3DRS_BLENDOP,          D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA,
    D3DRS_DESTBLENDALPHA,   D3DRS_BLENDOPALPHA,       D3DRS_BLENDFACTOR,
    D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAREF,           D3DRS_ALPHAFUNC,
    D3DRS_CULLMODE,         D3DRS_COLORWRITEENABLE,   D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,      D3DRS_STENCILZFAIL,       D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC,      D3DRS_STENCILREF,         D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK, D3DRS_TWOSIDEDSTENCILMODE, D3DRS_CCW_STENCILFAIL,
    D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS,    D3DRS_CCW_STENCILFUNC,
    D3DRS_DEPTHBIAS,        D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_POINTSPRITEENABLE,
    D3DRS_SCISSORTESTENABLE,
};
constexpr size_t kLoggedStreams = 9;    // streams 0-8
constexpr size_t kLoggedTextures = 16;  // pixel samplers 0-15

struct StreamRecord {
    IDirect3DVertexBuffer9* buffer;  // not referenced: compare only
    UINT offset;
    UINT stride;
    UINT frequency;
};

struct DrawRecord {
    DrawKind kind;
    D3DPRIMITIVETYPE primitiveType;
    INT baseVertexIndex;
    UINT minVertexIndex;
    UINT numVertices;
    UINT start;  // start vertex or start index
    UINT primitiveCount;
    UINT stride;  // user-pointer draws
    HRESULT result;
    std::string refusal;  // why a draw was refused; empty when it was not
    // State at the draw.
    IDirect3DVertexDeclaration9* declaration;  // not referenced: compare only
    DWORD fvf;
    IDirect3DVertexShader9* vertexShader;
    IDirect3DPixelShader9* pixelShader;
    IDirect3DVertexBuffer9* stream0;
    IDirect3DIndexBuffer9* indices;
    IDirect3DSurface9* renderTarget0;
    std::array<StreamRecord, kLoggedStreams> streams;
    std::array<IDirect3DBaseTexture9*, kLoggedTextures> textures;  // not referenced: compare only
    D3DVIEWPORT9 viewport;
    // In the order of kLoggedRenderStates; RenderState reads one by name.
    std::array<DWORD, std::size(kLoggedRenderStates)> renderStates;
    // The value of a state in kLoggedRenderStates (0xFFFFFFFF for any other).
    DWORD RenderState(D3DRENDERSTATETYPE state) const {
        for (size_t i = 0; i < renderStates.size(); ++i)
            if (kLoggedRenderStates[i] == state) return renderStates[i];
        return 0xFFFFFFFF;
    }
    // User-pointer draws: a copy of the vertices read (from MinVertexIndex on
    // for the indexed form).
    std::vector<BYTE> vertices;
    // Only while RecordPixelConstants asks for them: the first pixel-shader
    // float registers (four floats each), the boolean registers and the
    // states of samplers 0-7 at the draw.
    std::vector<float> pixelConstants;
    std::array<BOOL, 16> pixelBools;
    std::array<std::array<DWORD, 14>, 8> samplerStates;  // by D3DSAMPLERSTATETYPE
    // Float register r, component i (0 when it was not recorded).
    float PixelConstant(size_t r, size_t i) const {
        return r * 4 + i < pixelConstants.size() ? pixelConstants[r * 4 + i] : 0.0f;
    }
    DWORD SamplerState(size_t sampler, D3DSAMPLERSTATETYPE type) const {
        return samplerStates[sampler][static_cast<size_t>(type)];
    }
};
std::vector<DrawRecord> Draws(IDirect3DDevice9* device);
void ClearDraws(IDirect3DDevice9* device);
// From now on each draw also records the first `registers` pixel-shader
// float registers, the boolean registers and the sampler states (0 stops).
void RecordPixelConstants(IDirect3DDevice9* device, UINT registers);

// ---- Queries ----------------------------------------------------------------------------------------------
// Each GetData takes the next answer; when none is left, an ended query
// answers S_OK with its natural result: occlusion, every pixel of the
// viewport when something was drawn between its begin and end, else none
// (the device has no rasteriser, so nothing drawn is ever hidden);
// event TRUE; timestamps from a counter of presents.
struct QueryAnswer {
    HRESULT result;
    std::vector<BYTE> data;
};
QueryAnswer PendingAnswer();            // S_FALSE
QueryAnswer DwordAnswer(DWORD value);   // S_OK with a 32-bit value
void ScriptQuery(IDirect3DQuery9* query, const std::vector<QueryAnswer>& answers);

// ---- Surface contents ----------------------------------------------------------------------------------------
// The texel (block formats: the first 32 bits of its block) as stored,
// up to 32 bits.
DWORD ReadTexel(IDirect3DSurface9* surface, UINT x, UINT y);
// Colour formats decoded to 8-bit ARGB.
D3DCOLOR ReadPixel(IDirect3DSurface9* surface, UINT x, UINT y);
float ReadDepth(IDirect3DSurface9* surface, UINT x, UINT y);
DWORD ReadStencil(IDirect3DSurface9* surface, UINT x, UINT y);
// The device's back buffer 0 of swap chain 0.
D3DCOLOR BackBufferPixel(IDirect3DDevice9* device, UINT x, UINT y);
UINT SurfacePitch(IDirect3DSurface9* surface);

// ---- Objects alive ------------------------------------------------------------------------------------------------
struct LiveObject {
    std::string kind;         // "IDirect3DTexture9", ...
    std::string description;  // size, format, pool, ...
    ULONG references;         // held by callers
    uint64_t serial;          // creation order
};
// Every object a caller still holds a reference to.
std::vector<LiveObject> LiveObjects();
size_t LiveObjectCount();
// One line per live object; empty when nothing is alive.
std::string LeakReport();

// The default profile, Direct3D available, no injected failures, counts
// cleared. Objects alive stay alive (and stay in the leak report).
void Reset();

}  // namespace d3d9_testing
