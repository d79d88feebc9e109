/*
 * Declares the objects behind the Direct3D 9 interfaces: each concrete class joins one COM
 * interface to Object, which keeps separate counts for callers and for bindings or children.
 * Direct3D holds the adapter profile and checks what it supports. Device creates the resources,
 * keeps the bound ones in a DeviceState and owns the first swap chain. Bindings go through
 * Device::Bind, which moves the internal counts, while AddRef and Release move only the external
 * ones. One recursive mutex covers the whole layer, so a method that holds it may call another
 * that takes it again.
 */
#pragma once
// Shared by the files of the Direct3D 9 layer only.
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d9/detail/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_api.h"

namespace d3d9 {

// One lock for the whole layer: objects, the registry and the test side.
std::recursive_mutex& Mutex();
using Guard = std::lock_guard<std::recursive_mutex>;

// ---- Call sites: counts and injected failures, in the call book every layer uses ---------------
com_calls::CallBook& Book();
using CallSite = com_calls::CallBook::Site;
// Counts the call; answers the injected failure, or D3D_OK.
inline HRESULT Enter(CallSite& site) { return Book().Enter(site); }
// Works only in a function that returns HRESULT, because it returns from the enclosing function
// itself. Put it before work with side effects, so that an injected failure leaves the object as
// it was. The test is against D3D_OK and not FAILED, so an injected success code such as S_FALSE
// also ends the call early. It expands to two statements with fixed names: it cannot be the body
// of an if without braces, nor stand twice in one scope. The static site is built the first time
// control passes it.
#define D3D9_CALL(fullName)                                         \
    static ::d3d9::CallSite d3d9_site_(::d3d9::Book(), fullName);   \
    if (HRESULT d3d9_hr_ = ::d3d9::Enter(d3d9_site_); d3d9_hr_ != D3D_OK) return d3d9_hr_
// For methods without a result: only counted.
#define D3D9_COUNT(fullName)                                        \
    static ::d3d9::CallSite d3d9_site_(::d3d9::Book(), fullName);   \
    (void)::d3d9::Enter(d3d9_site_)

// ---- Formats ------------------------------------------------------------------------------------
struct FormatInfo {
    // For D3DFMT_A8R8G8B8 this is 4 for one texel; for D3DFMT_DXT1 it is 8 for a whole block of 16
    // texels, so it must not be multiplied by a width in texels without dividing by blockWidth.
    UINT blockBytes;  // bytes of one texel, or of one block
    UINT blockWidth;  // 4 for block-compressed formats, 2 for the packed YUV pairs
    // 4 for block-compressed formats; the packed YUV pairs lie side by side in one row, so they
    // are 2 wide but 1 high.
    UINT blockHeight;
    bool depth;
    bool stencil;
};
// The description comes back through info and the bool is the only sign of failure, so check it
// before using the fields.
bool GetFormatInfo(D3DFORMAT format, FormatInfo* info);
bool IsDisplayFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Bytes from one row of blocks to the next, not from one texel row to the next. A DXT1 row 16
// texels wide holds 4 blocks of 8 bytes, 32 bytes before any alignment.
UINT PitchOf(D3DFORMAT format, UINT width, UINT alignment);
// Counts rows of blocks, the number that goes with PitchOf: 16 texel rows of a DXT format are 4
// rows here. Multiplying the pitch by the height in texels would give four times the size.
UINT RowsOf(D3DFORMAT format, UINT height);
// Writes / reads one texel of a colour format; false for formats without a
// colour rule (block formats, depth, ...).
bool EncodeColor(D3DFORMAT format, D3DCOLOR color, BYTE* texel);
// The result is a D3DCOLOR, 8 bits for each of alpha, red, green and blue, so formats with wider
// channels lose precision on the way through.
bool DecodeColor(D3DFORMAT format, const BYTE* texel, D3DCOLOR* color);
// Depth formats: flags D3DCLEAR_ZBUFFER / D3DCLEAR_STENCIL choose what is written.
bool EncodeDepthStencil(D3DFORMAT format, DWORD flags, float z, DWORD stencil, BYTE* texel);
bool DecodeDepthStencil(D3DFORMAT format, const BYTE* texel, float* z, DWORD* stencil);
// IEEE 754 binary16 conversions (ties round away from zero).
WORD FloatToHalf(float f);
// For example, 0x3C00 gives 1.0 and 0xC000 gives -2.0.
float HalfToFloat(WORD h);
std::string FormatName(D3DFORMAT format);
const char* PoolName(D3DPOOL pool);

// Object needs the name for its device pointer, while Device is itself derived from Object and can
// only be defined later.
class Device;

// ---- Bookkeeping shared by every object ---------------------------------------------------------
// External references are the callers'; internal ones are bindings and
// children. An ordinary object is deleted when both reach 0. An implicit
// object (back buffers, the device's depth surface, swap chain 0) belongs to
// its owner and is never deleted by its counts. Objects with a container
// (texture levels, swap-chain back buffers) share the container's counts.
class Object {
public:
    // container is null for an object that keeps its own counts. external_ has no initializer in
    // the class, unlike internal_, so the constructor has to set it.
    Object(const char* kind, Device* device, Object* container, bool implicit);
    // Copying is ruled out because the registry and the device's slots know an object by its
    // address, and a copy would carry counts that nobody holds.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Virtual because objects are deleted as Object. The COM interfaces have protected,
    // non-virtual destructors, so deletion cannot go through an interface pointer.
    virtual ~Object();

    // The external calls return the count because AddRef and Release pass it on to the caller. The
    // macro below takes the layer's lock around them; other code that moves counts must hold it
    // too.
    ULONG AddExternal();
    ULONG ReleaseExternal();
    void AddInternal();
    // May delete the object, so the caller must not touch it afterwards unless it holds another
    // count.
    void ReleaseInternal();
    ULONG External() const;

    // Pure virtual, so it must not be called from the constructor or destructor of Object, when
    // the derived part does not exist. The same goes for relying on an overridden BlocksReset
    // there.
    virtual std::string Describe() const = 0;
    // Must be released before Reset.
    virtual bool BlocksReset() const { return false; }

    // Only the pointer is kept, so the text must outlive the object; a string literal does.
    const char* kind;
    uint64_t serial;
    Device* device;
    Object* container;
    bool implicit;
    // Kept with the object so that the amount given back on destruction is the amount that was
    // charged.
    UINT64 videoBytes = 0;  // default-pool memory charged to the device

protected:
    // The last caller reference went away (the object may live on).
    virtual void LastExternalGone() {}

private:
    // Looks at both counts, so a texture that its caller released while it is bound stays:
    // external goes 1 to 0, internal is still 1. Unbinding takes internal to 0 and the object goes
    // then.
    void DeleteIfDead();
    ULONG external_;
    ULONG internal_ = 0;
};

// Every live object, for the leak report and the reset check.
void RegisterObject(Object* object);
// An object must leave the registry before its memory is gone, or a later walk over the list would
// call through a dead pointer.
void UnregisterObject(Object* object);
// A copy of the list, so objects may come and go during a walk without breaking the iteration. The
// pointers in it are not counted: hold the layer's lock for the whole walk, and expect an entry to
// be dead once something in the loop has released it.
std::vector<Object*> AllObjects();

// Object's counting methods have other names than those of IUnknown, so each concrete class needs
// these forwarders. QueryInterface refuses every interface, even IUnknown, and clears the out
// pointer so that callers do not use an old value. Release may delete the object while the guard
// is held; that works because the mutex belongs to the layer and not to the object, so unlocking
// it touches no member.
#define D3D9_UNKNOWN_METHODS                                      \
    HRESULT QueryInterface(REFIID, void** ppvObj) override {      \
        if (ppvObj) *ppvObj = nullptr;                            \
        return E_NOINTERFACE;                                     \
    }                                                             \
    ULONG AddRef() override {                                     \
        ::d3d9::Guard guard(::d3d9::Mutex());                     \
        return AddExternal();                                     \
    }                                                             \
    ULONG Release() override {                                    \
        ::d3d9::Guard guard(::d3d9::Mutex());                     \
        return ReleaseExternal();                                 \
    }

// ---- Surfaces -------------------------------------------------------------------------------------
class Surface final : public IDirect3DSurface9, public Object {
public:
    // container is the texture or swap chain whose counts this surface shares, or null when it
    // stands alone.
    Surface(Device* device, Object* container, bool implicit, const D3DSURFACE_DESC& desc, bool lockable,
            UINT pitchAlignment);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD PriorityNew) override;
    DWORD GetPriority() override;
    // There is no separate video memory copy to move the bytes into, so there is nothing to do.
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    // The callers' way in, subject to the lockable flag. Code of this layer that must reach render
    // targets or default-pool levels uses Lock instead.
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    std::string Describe() const override;
    bool BlocksReset() const override;
    HRESULT Lock(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);  // without the lockable rule
    HRESULT Unlock();
    // With 4 x 4 blocks the texels from (4, 0) to (7, 3) all give the same address, that of the
    // second block. Moving down one row of blocks means adding pitch.
    BYTE* Texel(UINT x, UINT y);  // top-left texel of its block
    UINT Bytes() const { return static_cast<UINT>(size_); }
    // Every texel of an unlocked surface of one texel per block set to
    // `texel`. Only noted: the bytes are written when Texel first hands them
    // out, so a target cleared every frame and never read costs no writes.
    void FillWhole(const BYTE* texel, UINT texelBytes);
    // The texel a whole-surface fill left and nothing has touched since.
    bool PendingFill(const BYTE** texel) const;

    D3DSURFACE_DESC desc;
    // In bytes, for one row of blocks. It may be larger than the texels need because of the
    // alignment, so step between rows with it and never with the width.
    UINT pitch;
    // Asked by LockRect only; Lock and Unlock pass it by.
    bool lockable;
    bool dynamic;  // DISCARD allowed
    bool backBuffer = false;  // of a swap chain
    // Outstanding locks. FillWhole needs this to be 0: it postpones the writing, and a caller who
    // still held a pointer would see the old bytes.
    int locks = 0;
    DWORD priority = 0;

private:
    // Zeroed on allocation: a large surface gets pages the system zeroes when
    // they are first touched, so a back or depth buffer that is never drawn
    // into or locked costs no writes.
    struct FreeBytes {
        // std::free matches memory from the malloc family. Allocating bytes_ with new[] instead
        // would make this deleter undefined behaviour.
        void operator()(BYTE* p) const { std::free(p); }
    };
    // While fillBytes_ is not 0 these bytes are out of date, so code inside the class must not
    // read them directly before the fill is written.
    std::unique_ptr<BYTE[], FreeBytes> bytes_;
    size_t size_ = 0;
    // 16 bytes hold the largest texel of the Direct3D 9 formats, the four 32-bit floats of
    // D3DFMT_A32B32F32G32R32F.
    BYTE fill_[16] = {};
    UINT fillBytes_ = 0;  // 0: no fill pending
    // Has to run before a pointer into bytes_ leaves the surface, and has to leave fillBytes_ at
    // 0. Otherwise the next run would overwrite what a caller had written since.
    void WritePendingFill();
};

// ---- Textures -------------------------------------------------------------------------------------------
class Texture final : public IDirect3DTexture9, public Object {
public:
    // The size is that of level 0. Each further level has half the width and height of the one
    // before, but at least 1, so a full chain for 256 x 64 has 9 levels, ending at 1 x 1.
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
            UINT pitchAlignment);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD PriorityNew) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD LODNew) override;
    DWORD GetLOD() override;
    DWORD GetLevelCount() override;
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override;
    // Does nothing: the lower levels of a texture with automatic mipmaps are not computed. Callers
    // see only one level of such a texture, as GetLevelCount answers 1.
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    HRESULT AddDirtyRect(const RECT* pDirtyRect) override;

    std::string Describe() const override;
    // The pool alone decides. A render-target texture can only be made in the default pool, so it
    // needs no test of its own.
    bool BlocksReset() const override { return pool == D3DPOOL_DEFAULT; }
    // 64 bits wide, like the memory budget that it is compared with.
    UINT64 Bytes() const;

    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    // The texture owns its level surfaces, and they share its counts. A caller who keeps only a
    // surface from GetSurfaceLevel therefore keeps the whole texture alive, and a level is never
    // deleted on its own.
    std::vector<std::unique_ptr<Surface>> levels;
    DWORD lod = 0;
    DWORD priority = 0;
    D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;
};

// Follows the same scheme as Texture, but with six square faces, each with its own chain of
// levels, all held in one vector.
class CubeTexture final : public IDirect3DCubeTexture9, public Object {
public:
    CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                UINT pitchAlignment);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD PriorityNew) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD SetLOD(DWORD LODNew) override;
    DWORD GetLOD() override;
    DWORD GetLevelCount() override;
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override;
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface9** ppCubeMapSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect) override;

    std::string Describe() const override;
    bool BlocksReset() const override { return pool == D3DPOOL_DEFAULT; }
    UINT64 Bytes() const;
    // Returns a plain pointer into surfaces without adding a reference, so it is good only while
    // the texture lives.
    Surface* Face(D3DCUBEMAP_FACES face, UINT level);

    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    // Levels of one face, not the length of surfaces, which is six times as much.
    UINT levelCount;
    // With 4 levels, level 1 of face 2 (D3DCUBEMAP_FACE_POSITIVE_Y) is entry 2 * 4 + 1 = 9.
    std::vector<std::unique_ptr<Surface>> surfaces;  // face-major: face * levelCount + level
    DWORD lod = 0;
    DWORD priority = 0;
    D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;
};

// ---- Buffers ----------------------------------------------------------------------------------------------
class Buffer : public Object {
public:
    // Holds what vertex and index buffers have in common and implements no COM interface. The two
    // derived classes add theirs and forward Lock and Unlock to the methods here.
    Buffer(const char* kind, Device* device, UINT length, DWORD usage, D3DPOOL pool);
    // In a buffer of 100 bytes, offset 80 with size 20 fits exactly and size 21 fails. Offset and
    // size both 0 mean the whole buffer.
    HRESULT LockBytes(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockBytes();
    bool BlocksReset() const override { return pool == D3DPOOL_DEFAULT; }
    UINT Length() const { return length; }
    // The contents as the device reads them (zeroes where nothing was written).
    const BYTE* Contents();

    DWORD usage;
    D3DPOOL pool;
    // A count and not a flag, because locks nest: after two locks one unlock still leaves the
    // buffer locked.
    int locks = 0;
    DWORD priority = 0;

private:
    // A new buffer reads as zeroes. The clearing waits for the first lock or
    // read: a first lock that discards the whole buffer promises to write every
    // byte, so a buffer filled that way (a loaded mesh) is written once, not
    // cleared and then written.
    void ClearIfFresh();
    // May hold indeterminate bytes while fresh is true. Read it through Contents, which clears it
    // first if needed and for that reason is not const.
    std::unique_ptr<BYTE[]> bytes;
    // Declared after bytes and therefore initialized after it, so the array must be sized from the
    // constructor's parameter and not from this member.
    UINT length;
    // Turns false at the first lock or read. If it stayed true, a later ClearIfFresh would wipe
    // data already written.
    bool fresh = true;
};

class VertexBuffer final : public IDirect3DVertexBuffer9, public Buffer {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD PriorityNew) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
    std::string Describe() const override;

    // 0 for a buffer made without a vertex format code, whose layout then comes from a
    // declaration.
    DWORD fvf;
};

class IndexBuffer final : public IDirect3DIndexBuffer9, public Buffer {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD PriorityNew) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    std::string Describe() const override;

    // Gives the size of one index: 2 bytes for D3DFMT_INDEX16, 4 for D3DFMT_INDEX32. A range check
    // in indices has to be scaled by it, as Length is in bytes.
    D3DFORMAT format;
};

// ---- Declarations, shaders, queries, swap chains -------------------------------------------------------------
UINT DeclTypeSize(BYTE type);
// D3DFVF_XYZ with D3DFVF_NORMAL and D3DFVF_TEX1 is 12 + 12 + 8 = 32 bytes, with the usual two
// floats for a texture coordinate.
UINT FvfVertexSize(DWORD fvf);

class VertexDeclaration final : public IDirect3DVertexDeclaration9, public Object {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override;
    std::string Describe() const override;

    // A layout of position and normal has 3 entries here, so loops over the real elements must
    // stop one before the end.
    std::vector<D3DVERTEXELEMENT9> elements;  // with the end marker
};

class VertexShader final : public IDirect3DVertexShader9, public Object {
public:
    VertexShader(Device* device, std::vector<DWORD> tokens);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    // The size is in bytes and the tokens are DWORDs, so a function of 10 tokens answers 40.
    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override;
    std::string Describe() const override;
    // The object's own copy, including the end token, so the caller may free the function once the
    // shader has been created.
    std::vector<DWORD> tokens;
};

// Built like VertexShader but kept as a separate type, so that a shader of one kind cannot be put
// into the slot of the other.
class PixelShader final : public IDirect3DPixelShader9, public Object {
public:
    PixelShader(Device* device, std::vector<DWORD> tokens);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override;
    std::string Describe() const override;
    std::vector<DWORD> tokens;
};
// The token count of a shader function up to and with its end token; 0 when
// the stream is not a function of the expected kind (0xFFFE vertex, 0xFFFF
// pixel) within the caps' version.
size_t ShaderFunctionLength(const DWORD* function, DWORD kind, DWORD maxVersion);

class Query final : public IDirect3DQuery9, public Object {
public:
    Query(Device* device, D3DQUERYTYPE type);
    D3D9_UNKNOWN_METHODS
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DQUERYTYPE GetType() override { return type; }
    DWORD GetDataSize() override;
    HRESULT Issue(DWORD dwIssueFlags) override;
    HRESULT GetData(void* pData, DWORD dwSize, DWORD dwGetDataFlags) override;
    std::string Describe() const override;
    bool BlocksReset() const override { return true; }

    D3DQUERYTYPE type;
    bool building = false;  // between BEGIN and END
    // Set apart from building because a query that was never issued is neither building nor ended.
    bool ended = false;
    // A reading of the device's running total, to be subtracted from a later one: 100 at BEGIN and
    // 130 at END make 30 primitives.
    UINT64 primitivesAtBegin = 0;
    UINT64 result = 0;
    std::deque<d3d9_testing::QueryAnswer> script;
};

class SwapChain final : public IDirect3DSwapChain9, public Object {
public:
    // implicit: swap chain 0 of the device, whose back buffers are the
    // device's; otherwise the back buffers belong to the chain.
    SwapChain(Device* device, bool implicit, const D3DPRESENT_PARAMETERS& parameters);
    D3D9_UNKNOWN_METHODS
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion, DWORD dwFlags) override;
    HRESULT GetFrontBufferData(IDirect3DSurface9* pDestSurface) override;
    HRESULT GetBackBuffer(UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    std::string Describe() const override;
    // Swap chain 0 lives as long as the device, so if it counted here no reset could ever succeed.
    bool BlocksReset() const override { return !implicit; }

    void MakeBuffers();
    // Takes none of the arguments of Present, so neither the rectangles nor the window override
    // can affect the picture it keeps.
    HRESULT PresentNow();
    HRESULT CopyFront(IDirect3DSurface9* dest);
    // Go through this for the pixels and not through front directly: after a present of one
    // colour, front may be empty or still hold an older picture until it is made from frontColor.
    D3DCOLOR* Front();

    D3DPRESENT_PARAMETERS parameters;
    // Owned by the chain, whose counts they share, so a caller who holds a back buffer of an
    // additional chain also keeps that chain alive.
    std::vector<std::unique_ptr<Surface>> backBuffers;
    std::vector<D3DCOLOR> front;  // the last presented picture; made at the first present or copy
    // A present of a back buffer of one colour: the picture, made when read.
    bool frontUniform = false;
    // Has a meaning only while frontUniform is true.
    D3DCOLOR frontColor = 0;
    // Row length of front in pixels. The picture's size is kept beside it because it describes
    // what was presented last and not what the parameters now say.
    UINT frontWidth = 0;
    UINT frontHeight = 0;
    unsigned presents = 0;
};

// ---- The Direct3D object --------------------------------------------------------------------------------------
class Direct3D final : public IDirect3D9, public Object {
public:
    explicit Direct3D(const d3d9_testing::AdapterProfile& profile);
    D3D9_UNKNOWN_METHODS
    HRESULT RegisterSoftwareDevice(void* pInitializeFunction) override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat,
                            BOOL bWindowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
                                       D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
                                        D3DFORMAT TargetFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
    HMONITOR GetAdapterMonitor(UINT Adapter) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override;
    std::string Describe() const override;

    // Without the call counting, for the device's own checks.
    bool Supports(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) const;
    bool SupportsMultisample(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const;
    HRESULT CheckAdapter(UINT adapter, D3DDEVTYPE type) const;
    // Completes and checks presentation parameters for a device or swap chain.
    HRESULT ValidatePresentParameters(D3DPRESENT_PARAMETERS* pp, HWND focus, bool forDevice) const;

    // A copy, so changing the configured profile later does not affect a Direct3D object that
    // already exists, nor its devices.
    d3d9_testing::AdapterProfile profile;
};

// ---- The device --------------------------------------------------------------------------------------------------
constexpr UINT kRenderStateCount = 210;
// The interface numbers the displacement map 256 and the vertex samplers 257 to 260, so those
// numbers must be mapped to slots 16 to 20 before indexing.
constexpr UINT kSamplerCount = 16 + 5;  // 0-15, the displacement map and four vertex samplers
// Sampler state numbers run from 1 to 13 (D3DSAMP_DMAPOFFSET), so 14 entries allow indexing by the
// number itself, with entry 0 belonging to no state.
constexpr UINT kSamplerStateCount = 14;
constexpr UINT kStageCount = 8;
// The highest stage state, D3DTSS_CONSTANT, is 32, so this also allows direct indexing.
constexpr UINT kStageStateCount = 33;
constexpr UINT kMaxStreams = 16;
constexpr UINT kMaxRenderTargets = 4;
constexpr UINT kMaxClipPlanes = 6;
// Counts registers of four floats, so the full set is 224 * 4 = 896 floats. Start and count
// arguments must be checked in registers before they are scaled.
constexpr UINT kPixelFloatConstants = 224;
constexpr UINT kIntConstants = 16;
// One BOOL for each register, unlike the integer constants, which take four values each.
constexpr UINT kBoolConstants = 16;

// One vertex stream. Vertex n starts at offset + n * stride: with offset 64 and stride 32, vertex
// 3 takes bytes 160 to 191 of the buffer.
struct StreamBinding {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    // 1 is the ordinary setting, in which the stream advances once for each vertex.
    UINT frequency = 1;
};

// Everything that a draw depends on. The object pointers are plain, and each bound one stands for
// an internal count, so a slot must be changed through Device::Bind. Assigning a fresh DeviceState
// over a used one would lose those counts and leave the objects alive for good.
struct DeviceState {
    // Indexed by the state's own number. The highest, D3DRS_BLENDOPALPHA, is 209, hence 210
    // entries; a number from a caller must be checked against that first.
    std::array<DWORD, kRenderStateCount> renderStates{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplerCount> samplerStates{};
    std::array<std::array<DWORD, kStageStateCount>, kStageCount> stageStates{};
    // Object is the only implementation base the two texture classes share. Going back to an
    // interface needs a cast through the concrete class, because the interface part lies at
    // another address than the Object part.
    std::array<Object*, kSamplerCount> textures{};  // Texture or CubeTexture
    std::array<StreamBinding, kMaxStreams> streams{};
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    DWORD fvf = 0;
    VertexShader* vertexShader = nullptr;
    PixelShader* pixelShader = nullptr;
    // A vector, unlike the integer and bool sets, because the number of float registers of a
    // vertex shader depends on the device's caps.
    std::vector<float> vsFloat;
    std::array<int, kIntConstants * 4> vsInt{};
    std::array<BOOL, kBoolConstants> vsBool{};
    std::vector<float> psFloat;
    std::array<int, kIntConstants * 4> psInt{};
    std::array<BOOL, kBoolConstants> psBool{};
    std::array<Surface*, kMaxRenderTargets> renderTargets{};
    Surface* depthStencil = nullptr;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    // The four coefficients A, B, C and D of each plane; a point is kept when Ax + By + Cz + Dw is
    // not negative.
    std::array<std::array<float, 4>, kMaxClipPlanes> clipPlanes{};
    // A map because the numbers are sparse: view is 2, projection 3, the texture matrices start at
    // 16 and the world matrices at 256. A state that was never set may have no entry, so look it
    // up with find.
    std::map<DWORD, D3DMATRIX> transforms;
    UINT currentPalette = 0xFFFF;
    BOOL softwareVertexProcessing = FALSE;
    float nPatchMode = 0.0f;
};

// The root of the other device objects: they point back to it and may keep it alive after its last
// caller has gone. It owns the implicit swap chain and depth surface directly, while everything in
// state is only bound.
class Device final : public IDirect3DDevice9, public Object {
public:
    Device(Direct3D* direct3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
           const D3DPRESENT_PARAMETERS& parameters);
    ~Device() override;
    D3D9_UNKNOWN_METHODS
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    void SetCursorPosition(int X, int Y, DWORD Flags) override;
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters,
                                      IDirect3DSwapChain9** pSwapChain) override;
    HRESULT GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override;
    UINT GetNumberOfSwapChains() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    HRESULT GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override;
    HRESULT SetDialogBoxMode(BOOL bEnableDialogs) override;
    void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      DWORD MultisampleQuality, BOOL Discard, IDirect3DSurface9** ppSurface,
                                      HANDLE* pSharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface,
                        const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetClipPlane(DWORD Index, const float* pPlane) override;
    HRESULT GetClipPlane(DWORD Index, float* pPlane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY* pEntries) override;
    HRESULT GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) override;
    HRESULT SetCurrentTexturePalette(UINT PaletteNumber) override;
    HRESULT GetCurrentTexturePalette(UINT* PaletteNumber) override;
    HRESULT SetScissorRect(const RECT* pRect) override;
    HRESULT GetScissorRect(RECT* pRect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override;
    BOOL GetSoftwareVertexProcessing() override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD* pFVF) override;
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) override;
    HRESULT GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                            UINT* pStride) override;
    HRESULT SetStreamSourceFreq(UINT StreamNumber, UINT Setting) override;
    HRESULT GetStreamSourceFreq(UINT StreamNumber, UINT* pSetting) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) override;
    HRESULT GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;
    HRESULT CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override;

    std::string Describe() const override;

    // Shared with the resources.
    const d3d9_testing::AdapterProfile& Profile() const { return direct3d->profile; }
    // True both while the device is lost and while it waits for a reset, so a caller that must
    // tell the two apart has to read lostState.
    bool Lost() const { return lostState != 0; }
    // Default-pool memory: false when the budget is exceeded.
    bool ChargeVideoMemory(UINT64 bytes);
    // Pass what was charged, no more: the total is unsigned and would wrap round to a huge value,
    // after which every charge would seem over budget.
    void RefundVideoMemory(UINT64 bytes);
    // Turns a caller's interface pointer into the implementing class without adding a reference.
    // The interface type does not prove where the object comes from, so only surfaces of this
    // layer may be passed.
    Surface* ToSurface(IDirect3DSurface9* surface) const;
    // The zeroes that DeviceState starts with are not the defaults of Direct3D: D3DRS_CULLMODE,
    // for one, starts as D3DCULL_CCW, which is 3. This therefore has to run before a new device is
    // used as well as after a reset.
    void ResetState();

    // Read by Profile on each call, so the Direct3D object must outlive the device even when its
    // caller has released it.
    Direct3D* direct3d;
    D3DDEVICE_CREATION_PARAMETERS creation;
    D3DDISPLAYMODE displayMode;
    // Its back buffers can be bound in state as plain pointers, so those slots must be emptied
    // before the chain is replaced or destroyed. The same holds for autoDepthStencil.
    std::unique_ptr<SwapChain> swapChain0;
    std::unique_ptr<Surface> autoDepthStencil;
    DeviceState state;
    std::map<UINT, std::array<PALETTEENTRY, 256>> palettes;
    D3DGAMMARAMP gammaRamp{};
    DWORD gammaFlags = 0xFFFFFFFF;
    // Above 0 between BeginScene and EndScene, the only time when draws are accepted.
    int sceneDepth = 0;
    int lostState = 0;  // 0 operational, 1 lost, 2 needs a reset
    unsigned lostAnswers = 0;
    unsigned resets = 0;
    UINT64 videoMemoryUsed = 0;
    // Only ever compared by difference, as queries do with their reading at BEGIN, so its absolute
    // value has no meaning of its own.
    UINT64 primitivesDrawn = 0;
    std::vector<d3d9_testing::DrawRecord> draws;
    // 0 keeps none. Each register adds four floats to every logged draw, so a large value makes a
    // long run's log grow fast.
    UINT recordedPixelConstants = 0;  // float registers each draw record keeps
    BOOL cursorShown = FALSE;

protected:
    // Needed to break a cycle. A bound texture that its caller has released lives through the
    // binding, and as a child it keeps the device alive in turn. Once no caller holds the device,
    // only emptying the slots can let both counts fall to 0.
    void LastExternalGone() override;

private:
    // Empties the slots of state, which may delete objects on the way, so no pointer taken from a
    // slot before the call may be used after it.
    void Unbind();
    // Takes the parameters as an argument because Reset brings new ones. It can fail, so the
    // caller must be ready to find the device without its back buffers or depth surface.
    HRESULT MakeImplicitObjects(const D3DPRESENT_PARAMETERS& parameters);
    // Works out how many vertices the primitives need: 10 triangles take 30 as a list but 12 as a
    // strip or fan. On failure, why receives the reason as text.
    HRESULT CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT* vertexCount, std::string* why);
    // base is signed because an indexed draw may shift its indices downwards. With base 100, first
    // 4 and count 20 the last vertex is 123, so a stream with stride 32 and offset 0 is covered by
    // 124 * 32 = 3968 bytes. instances matters for streams that advance once per instance and not
    // per vertex.
    HRESULT CheckStreams(INT base, UINT first, UINT count, UINT instances, std::string* why);
    // Takes the record by value so that it can be moved into draws without a second copy.
    void LogDraw(d3d9_testing::DrawRecord record);
    template <typename T>
    void Bind(T*& slot, T* object);
    // One body for both shader kinds: kind and maxVersion are what ShaderFunctionLength needs to
    // measure and check the token stream before Impl copies it.
    template <typename Impl, typename Iface>
    HRESULT CreateShaderOf(const DWORD* function, Iface** ppShader, DWORD kind, DWORD maxVersion);
    template <typename Impl, typename Iface>
    HRESULT BindShader(Impl*& slot, Iface* shader);
    // For the getters of bound objects. What it hands out carries a new caller's reference, which
    // the caller must release; the binding keeps its own count.
    template <typename Impl, typename Iface>
    HRESULT HandOutBound(Impl* slot, Iface** ppObject);
};

// Puts an object, or null, into a slot of state and moves the internal count with it. slot is a
// reference to the pointer itself, so the caller's slot changes.
template <typename T>
void Device::Bind(T*& slot, T* object) {
    // Binding the same object again changes no count, and null over null also ends here.
    if (slot == object) return;
    // The new object is counted before the old one is let go. If the slot holds level 0 of a
    // texture and gets level 1, both share the texture's counts: with no other holder the count
    // goes 1, 2, 1. The other way round it would reach 0 and delete the texture together with the
    // new level.
    if (object) object->AddInternal();
    T* old = slot;
    // Written before the release, because ReleaseInternal may delete the old object, and the slot
    // must not point to it while that happens.
    slot = object;
    if (old) old->ReleaseInternal();
}

}  // namespace d3d9
