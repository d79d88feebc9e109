// Resources of the Direct3D 9 layer: surfaces, textures, cube textures,
// buffers, vertex declarations, shaders, queries and swap chains.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/d3d9/detail/d3d9_internal.h"

namespace d3d9 {

namespace {

// Implements the resource objects of a Direct3D 9 device that keeps pixels and buffer contents in
// ordinary memory. Textures and cube textures are lists of surfaces that name them as container,
// so locks and descriptions come from the surfaces while references land on the texture.
// Whole-surface fills, the zeroing of new buffers and a uniform front image are just noted and
// carried out when the memory is needed. Texel, Contents and Front settle such notes, so access to
// the data should go through them. Presenting turns the first back buffer into the front image
// that CopyFront reads.
HRESULT HandOutDevice(Device* device, IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    Guard guard(Mutex());
    *ppDevice = device;
    // The returned pointer carries a reference that the caller has to release.
    if (device) device->AddExternal();
    return device ? D3D_OK : D3DERR_INVALIDCALL;
}

std::string SurfaceText(const D3DSURFACE_DESC& desc) {
    std::ostringstream text;
    text << desc.Width << "x" << desc.Height << " " << FormatName(desc.Format) << ", " << PoolName(desc.Pool);
    if (desc.Usage & D3DUSAGE_RENDERTARGET) text << ", render target";
    if (desc.Usage & D3DUSAGE_DEPTHSTENCIL) text << ", depth stencil";
    if (desc.Usage & D3DUSAGE_DYNAMIC) text << ", dynamic";
    return text.str();
}

// Halves both sides down to 1x1, each stopping at 1 by itself: 256x64 gives 9 levels, 5x3 gives 3
// (5x3, 2x1, 1x1).
UINT LevelsFor(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

}  // namespace

// ---- Surfaces ---------------------------------------------------------------------------------------
Surface::Surface(Device* device_, Object* container_, bool implicit_, const D3DSURFACE_DESC& desc_, bool lockable_,
                 UINT pitchAlignment)
    : Object("IDirect3DSurface9", device_, container_, implicit_),
      desc(desc_),
      pitch(PitchOf(desc_.Format, desc_.Width, pitchAlignment)),
      lockable(lockable_ && desc_.MultiSampleType == D3DMULTISAMPLE_NONE),
      dynamic((desc_.Usage & D3DUSAGE_DYNAMIC) != 0) {
    // Both factors are 0 for an unknown format, which leaves the surface without storage. The
    // product is formed in size_t, so a 64-bit build does not wrap a large surface at 32 bits.
    const size_t size = static_cast<size_t>(pitch) * RowsOf(desc.Format, desc.Height);
    bytes_.reset(size ? static_cast<BYTE*>(std::calloc(size, 1)) : nullptr);
    // Stays 0 when the allocation failed too, so size_ == 0 is the one test Lock needs for missing
    // memory. calloc hands out zeroed bytes, so a new surface starts as zeros.
    size_ = bytes_ ? size : 0;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
DWORD Surface::SetPriority(DWORD PriorityNew) {
    Guard guard(Mutex());
    return std::exchange(priority, PriorityNew);
}
DWORD Surface::GetPriority() {
    Guard guard(Mutex());
    return priority;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
    D3D9_CALL("IDirect3DSurface9::GetDesc");
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = desc;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    D3D9_CALL("IDirect3DSurface9::LockRect");
    Guard guard(Mutex());
    // Checked here and not in Lock, so that D3D9_LockSurfaceForCopy can reach surfaces the
    // application may not lock.
    if (!lockable) return D3DERR_INVALIDCALL;
    return Lock(pLockedRect, pRect, Flags);
}

HRESULT Surface::UnlockRect() {
    D3D9_CALL("IDirect3DSurface9::UnlockRect");
    Guard guard(Mutex());
    return Unlock();
}

// Checks a lock request and hands out a pointer into the surface's own memory; no copy is made. A
// surface has at most one lock, so a second one fails until Unlock. On failure the locked
// structure is left as it was. The caller must hold the mutex.
HRESULT Surface::Lock(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || locks > 0) return D3DERR_INVALIDCALL;
    // Discard passes this check on a dynamic surface but has no further effect here: the old
    // contents stay.
    if ((flags & D3DLOCK_DISCARD) && !dynamic) return D3DERR_INVALIDCALL;
    FormatInfo info{};
    if (!GetFormatInfo(desc.Format, &info) || size_ == 0) return D3DERR_INVALIDCALL;
    UINT left = 0, top = 0;
    if (rect) {
        // The rectangle is half open, so right and bottom may equal the surface's size, but an
        // empty or inverted one is refused. The signs are tested before the casts, since a
        // negative value would turn into a huge unsigned one.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > desc.Width || static_cast<UINT>(rect->bottom) > desc.Height)
            return D3DERR_INVALIDCALL;
        left = static_cast<UINT>(rect->left);
        top = static_cast<UINT>(rect->top);
        // On a 10x10 DXT surface a rectangle from 4 to 8 passes, and so does one from 8 to 10,
        // because a partial block is allowed at the surface's edge. One from 4 to 6 is refused.
        const UINT right = static_cast<UINT>(rect->right), bottom = static_cast<UINT>(rect->bottom);
        // Block formats lock whole blocks.
        if (left % info.blockWidth || top % info.blockHeight ||
            (right % info.blockWidth && right != desc.Width) || (bottom % info.blockHeight && bottom != desc.Height))
            return D3DERR_INVALIDCALL;
    }
    locked->Pitch = static_cast<INT>(pitch);
    // Texel writes out a pending fill first, so the caller sees the cleared pixels.
    locked->pBits = Texel(left, top);
    locks = 1;
    return D3D_OK;
}

HRESULT Surface::Unlock() {
    if (locks == 0) return D3DERR_INVALIDCALL;
    locks = 0;
    return D3D_OK;
}

// Records a fill of the whole surface without touching its memory. A later fill simply replaces
// it, so repeated clears with no access between them cost one write at most. texelBytes must fit
// fill_, and the format's block must be a single texel, since WritePendingFill steps by texel.
void Surface::FillWhole(const BYTE* texel, UINT texelBytes) {
    std::memcpy(fill_, texel, texelBytes);
    fillBytes_ = texelBytes;
}

bool Surface::PendingFill(const BYTE** texel) const {
    *texel = fill_;
    return fillBytes_ != 0;
}

void Surface::WritePendingFill() {
    const UINT bytes = fillBytes_;
    fillBytes_ = 0;
    if (!bytes_) return;
    const size_t rowBytes = static_cast<size_t>(desc.Width) * bytes;
    BYTE* first = bytes_.get();
    // Builds the first row texel by texel, then copies it down row by row. rowBytes leaves out
    // padding: 5 texels of 3 bytes write 15 bytes of a 16-byte pitch.
    for (size_t at = 0; at < rowBytes; at += bytes) std::memcpy(first + at, fill_, bytes);
    for (UINT y = 1; y < desc.Height; ++y) std::memcpy(first + static_cast<size_t>(y) * pitch, first, rowBytes);
}

// Gives the address of the block that holds the texel. In a DXT1 surface 16 texels wide the pitch
// is 32, so (8, 4) lies at 1 * 32 + 2 * 8 = 48. The caller must ensure a known format and a
// position inside the surface.
BYTE* Surface::Texel(UINT x, UINT y) {
    if (fillBytes_) WritePendingFill();
    FormatInfo info{};
    GetFormatInfo(desc.Format, &info);
    return bytes_.get() + static_cast<size_t>(y / info.blockHeight) * pitch +
           static_cast<size_t>(x / info.blockWidth) * info.blockBytes;
}

std::string Surface::Describe() const { return SurfaceText(desc); }
// Direct3D 9 refuses a device reset while default-pool resources remain. A level or face answers
// false, as it has no life apart from its container.
bool Surface::BlocksReset() const { return !container && desc.Pool == D3DPOOL_DEFAULT; }

// ---- Textures -----------------------------------------------------------------------------------------
Texture::Texture(Device* device_, UINT width, UINT height, UINT levelCount, DWORD usage_, D3DFORMAT format_,
                 D3DPOOL pool_, UINT pitchAlignment)
    : Object("IDirect3DTexture9", device_, nullptr, false), usage(usage_), format(format_), pool(pool_) {
    // With automatic mipmaps the application sees one level, whatever count it asked for;
    // otherwise 0 asks for the full chain.
    if (usage & D3DUSAGE_AUTOGENMIPMAP) levelCount = 1;
    if (levelCount == 0) levelCount = LevelsFor(width, height);
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    for (UINT i = 0; i < levelCount; ++i) {
        // Sides shrink separately and stop at 1: level 7 of a 256x64 texture is 2x1.
        const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0,
                                   std::max(1u, width >> i), std::max(1u, height >> i)};
        levels.push_back(std::make_unique<Surface>(device_, this, false, desc, lockable, pitchAlignment));
    }
}

HRESULT Texture::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
DWORD Texture::SetPriority(DWORD PriorityNew) {
    Guard guard(Mutex());
    return pool == D3DPOOL_MANAGED ? std::exchange(priority, PriorityNew) : 0;
}
DWORD Texture::GetPriority() {
    Guard guard(Mutex());
    return priority;
}
DWORD Texture::SetLOD(DWORD LODNew) {
    Guard guard(Mutex());
    if (pool != D3DPOOL_MANAGED) return 0;
    // Clamped to the last level; at least one level exists, so the subtraction cannot wrap.
    return std::exchange(lod, std::min<DWORD>(LODNew, static_cast<DWORD>(levels.size()) - 1));
}
DWORD Texture::GetLOD() {
    Guard guard(Mutex());
    return lod;
}
DWORD Texture::GetLevelCount() { return static_cast<DWORD>(levels.size()); }
HRESULT Texture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) {
    D3D9_CALL("IDirect3DTexture9::SetAutoGenFilterType");
    if (FilterType == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
    Guard guard(Mutex());
    autoGenFilter = FilterType;
    return D3D_OK;
}
D3DTEXTUREFILTERTYPE Texture::GetAutoGenFilterType() {
    Guard guard(Mutex());
    return autoGenFilter;
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    D3D9_CALL("IDirect3DTexture9::GetLevelDesc");
    if (!pDesc || Level >= levels.size()) return D3DERR_INVALIDCALL;
    *pDesc = levels[Level]->desc;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) {
    // Cleared first, so that a failing return below leaves the caller with null.
    if (ppSurfaceLevel) *ppSurfaceLevel = nullptr;
    D3D9_CALL("IDirect3DTexture9::GetSurfaceLevel");
    Guard guard(Mutex());
    if (!ppSurfaceLevel || Level >= levels.size()) return D3DERR_INVALIDCALL;
    // The surface forwards the reference to the texture, so holding one level keeps the whole
    // texture alive.
    levels[Level]->AddExternal();
    *ppSurfaceLevel = levels[Level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    D3D9_CALL("IDirect3DTexture9::LockRect");
    Guard guard(Mutex());
    if (Level >= levels.size() || !levels[Level]->lockable) return D3DERR_INVALIDCALL;
    return levels[Level]->Lock(pLockedRect, pRect, Flags);
}

HRESULT Texture::UnlockRect(UINT Level) {
    D3D9_CALL("IDirect3DTexture9::UnlockRect");
    Guard guard(Mutex());
    if (Level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[Level]->Unlock();
}

// No dirty region is recorded, so the rectangle goes unused.
HRESULT Texture::AddDirtyRect(const RECT*) {
    D3D9_CALL("IDirect3DTexture9::AddDirtyRect");
    return D3D_OK;
}

UINT64 Texture::Bytes() const {
    UINT64 total = 0;
    for (const auto& level : levels) total += level->Bytes();
    return total;
}

std::string Texture::Describe() const {
    std::ostringstream text;
    text << SurfaceText(levels[0]->desc) << ", " << levels.size() << (levels.size() == 1 ? " level" : " levels");
    return text.str();
}

// ---- Cube textures --------------------------------------------------------------------------------------
CubeTexture::CubeTexture(Device* device_, UINT edge, UINT levelCount_, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_,
                         UINT pitchAlignment)
    : Object("IDirect3DCubeTexture9", device_, nullptr, false), usage(usage_), format(format_), pool(pool_) {
    if (usage & D3DUSAGE_AUTOGENMIPMAP) levelCount_ = 1;
    if (levelCount_ == 0) levelCount_ = LevelsFor(edge, edge);
    levelCount = levelCount_;
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    // Faces come one after the other with their levels together, the order Face relies on: with 4
    // levels, level 1 of face 2 is entry 2 * 4 + 1 = 9.
    for (UINT face = 0; face < 6; ++face)
        for (UINT i = 0; i < levelCount; ++i) {
            const UINT size = std::max(1u, edge >> i);
            const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, size, size};
            surfaces.push_back(std::make_unique<Surface>(device_, this, false, desc, lockable, pitchAlignment));
        }
}

HRESULT CubeTexture::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
DWORD CubeTexture::SetPriority(DWORD PriorityNew) {
    Guard guard(Mutex());
    return pool == D3DPOOL_MANAGED ? std::exchange(priority, PriorityNew) : 0;
}
DWORD CubeTexture::GetPriority() {
    Guard guard(Mutex());
    return priority;
}
DWORD CubeTexture::SetLOD(DWORD LODNew) {
    Guard guard(Mutex());
    if (pool != D3DPOOL_MANAGED) return 0;
    return std::exchange(lod, std::min<DWORD>(LODNew, levelCount - 1));
}
DWORD CubeTexture::GetLOD() {
    Guard guard(Mutex());
    return lod;
}
DWORD CubeTexture::GetLevelCount() { return levelCount; }
HRESULT CubeTexture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) {
    D3D9_CALL("IDirect3DCubeTexture9::SetAutoGenFilterType");
    if (FilterType == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
    Guard guard(Mutex());
    autoGenFilter = FilterType;
    return D3D_OK;
}
D3DTEXTUREFILTERTYPE CubeTexture::GetAutoGenFilterType() {
    Guard guard(Mutex());
    return autoGenFilter;
}

Surface* CubeTexture::Face(D3DCUBEMAP_FACES face, UINT level) {
    // Null for a face or level out of range; the callers turn that into D3DERR_INVALIDCALL.
    if (face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= levelCount) return nullptr;
    return surfaces[face * levelCount + level].get();
}

HRESULT CubeTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    D3D9_CALL("IDirect3DCubeTexture9::GetLevelDesc");
    if (!pDesc || Level >= levelCount) return D3DERR_INVALIDCALL;
    *pDesc = surfaces[Level]->desc;
    return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface9** ppCubeMapSurface) {
    if (ppCubeMapSurface) *ppCubeMapSurface = nullptr;
    D3D9_CALL("IDirect3DCubeTexture9::GetCubeMapSurface");
    Guard guard(Mutex());
    Surface* surface = Face(FaceType, Level);
    if (!ppCubeMapSurface || !surface) return D3DERR_INVALIDCALL;
    surface->AddExternal();
    *ppCubeMapSurface = surface;
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                              DWORD Flags) {
    D3D9_CALL("IDirect3DCubeTexture9::LockRect");
    Guard guard(Mutex());
    Surface* surface = Face(FaceType, Level);
    if (!surface || !surface->lockable) return D3DERR_INVALIDCALL;
    return surface->Lock(pLockedRect, pRect, Flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) {
    D3D9_CALL("IDirect3DCubeTexture9::UnlockRect");
    Guard guard(Mutex());
    Surface* surface = Face(FaceType, Level);
    return surface ? surface->Unlock() : D3DERR_INVALIDCALL;
}

HRESULT CubeTexture::AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) {
    D3D9_CALL("IDirect3DCubeTexture9::AddDirtyRect");
    return D3D_OK;
}

UINT64 CubeTexture::Bytes() const {
    UINT64 total = 0;
    for (const auto& surface : surfaces) total += surface->Bytes();
    return total;
}

std::string CubeTexture::Describe() const {
    std::ostringstream text;
    text << "cube " << SurfaceText(surfaces[0]->desc) << ", " << levelCount
         << (levelCount == 1 ? " level" : " levels");
    return text.str();
}

// ---- Buffers -------------------------------------------------------------------------------------------------
Buffer::Buffer(const char* kind_, Device* device_, UINT length_, DWORD usage_, D3DPOOL pool_)
    : Object(kind_, device_, nullptr, false),
      usage(usage_),
      pool(pool_),
      bytes(std::make_unique_for_overwrite<BYTE[]>(length_)),
      length(length_) {}

// The memory is allocated without being cleared, and this zeroes it the first time unwritten bytes
// could be seen. Buffers that are first locked whole with discard skip that cost.
void Buffer::ClearIfFresh() {
    if (fresh) std::memset(bytes.get(), 0, length);
    fresh = false;
}

const BYTE* Buffer::Contents() {
    ClearIfFresh();
    return bytes.get();
}

// Hands out a pointer to a range of the buffer, where size 0 means up to the end. Unlike surfaces,
// buffers allow several locks at once and count them, so each needs its own unlock. *data is null
// after a refused range.
HRESULT Buffer::LockBytes(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // The sum is formed in 64 bits: offset 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits and
    // pass.
    if (offset > length || (size != 0 && static_cast<UINT64>(offset) + size > length)) return D3DERR_INVALIDCALL;
    // A lock to the end that starts at the end would cover nothing and is refused, except in a
    // buffer of length 0.
    if (offset == length && length != 0 && size == 0) return D3DERR_INVALIDCALL;
    const bool whole = offset == 0 && (size == 0 || size == length);
    // Clearing is skipped when the whole buffer is locked with discard for writing, since the old
    // contents are given up. A partial or read-only lock could show unwritten bytes, so it clears
    // first.
    if (!(whole && (flags & D3DLOCK_DISCARD) && !(flags & D3DLOCK_READONLY))) ClearIfFresh();
    // Needed for the skipped case: a later ClearIfFresh would otherwise wipe what the caller
    // wrote.
    fresh = false;
    *data = bytes.get() + offset;
    ++locks;
    return D3D_OK;
}

HRESULT Buffer::UnlockBytes() {
    if (locks == 0) return D3DERR_INVALIDCALL;
    --locks;
    return D3D_OK;
}

static std::string BufferText(size_t length, D3DPOOL pool, DWORD usage) {
    std::ostringstream text;
    text << length << " bytes, " << PoolName(pool);
    if (usage & D3DUSAGE_DYNAMIC) text << ", dynamic";
    if (usage & D3DUSAGE_WRITEONLY) text << ", write-only";
    return text.str();
}

VertexBuffer::VertexBuffer(Device* device_, UINT length, DWORD usage_, DWORD fvf_, D3DPOOL pool_)
    : Buffer("IDirect3DVertexBuffer9", device_, length, usage_, pool_), fvf(fvf_) {}
HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
DWORD VertexBuffer::SetPriority(DWORD PriorityNew) {
    Guard guard(Mutex());
    return std::exchange(priority, PriorityNew);
}
DWORD VertexBuffer::GetPriority() {
    Guard guard(Mutex());
    return priority;
}
HRESULT VertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) {
    D3D9_CALL("IDirect3DVertexBuffer9::Lock");
    Guard guard(Mutex());
    return LockBytes(OffsetToLock, SizeToLock, ppbData, Flags);
}
HRESULT VertexBuffer::Unlock() {
    D3D9_CALL("IDirect3DVertexBuffer9::Unlock");
    Guard guard(Mutex());
    return UnlockBytes();
}
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
    D3D9_CALL("IDirect3DVertexBuffer9::GetDesc");
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, Length(), fvf};
    return D3D_OK;
}
std::string VertexBuffer::Describe() const { return BufferText(Length(), pool, usage); }

IndexBuffer::IndexBuffer(Device* device_, UINT length, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_)
    : Buffer("IDirect3DIndexBuffer9", device_, length, usage_, pool_), format(format_) {}
HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
DWORD IndexBuffer::SetPriority(DWORD PriorityNew) {
    Guard guard(Mutex());
    return std::exchange(priority, PriorityNew);
}
DWORD IndexBuffer::GetPriority() {
    Guard guard(Mutex());
    return priority;
}
HRESULT IndexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) {
    D3D9_CALL("IDirect3DIndexBuffer9::Lock");
    Guard guard(Mutex());
    return LockBytes(OffsetToLock, SizeToLock, ppbData, Flags);
}
HRESULT IndexBuffer::Unlock() {
    D3D9_CALL("IDirect3DIndexBuffer9::Unlock");
    Guard guard(Mutex());
    return UnlockBytes();
}
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
    D3D9_CALL("IDirect3DIndexBuffer9::GetDesc");
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, Length()};
    return D3D_OK;
}
std::string IndexBuffer::Describe() const {
    return BufferText(Length(), pool, usage) + ", " + FormatName(format);
}

// ---- Vertex declarations ------------------------------------------------------------------------------------
VertexDeclaration::VertexDeclaration(Device* device_, std::vector<D3DVERTEXELEMENT9> elements_)
    : Object("IDirect3DVertexDeclaration9", device_, nullptr, false), elements(std::move(elements_)) {}
HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) {
    D3D9_CALL("IDirect3DVertexDeclaration9::GetDeclaration");
    if (!pNumElements) return D3DERR_INVALIDCALL;
    *pNumElements = static_cast<UINT>(elements.size());
    // With a null pElement the caller learns the count and can call again with an array; that
    // array must have room for the whole list.
    if (pElement) std::copy(elements.begin(), elements.end(), pElement);
    return D3D_OK;
}
std::string VertexDeclaration::Describe() const {
    return std::to_string(elements.size() - 1) + " elements";
}

// ---- Shaders -------------------------------------------------------------------------------------------------------
size_t ShaderFunctionLength(const DWORD* function, DWORD kind, DWORD maxVersion) {
    // Finds the length in tokens of a shader that comes without one, by walking it to its end
    // token. The first word holds the shader kind in its upper half and the version in its lower
    // half, and a wrong kind gives 0 like the other failures.
    if (!function || (function[0] >> 16) != kind) return 0;
    const DWORD version = function[0] & 0xFFFF;
    // Major and minor version are the two bytes, so 3.0 is 0x0300 and plain comparison orders
    // versions. maxVersion may carry the kind bits, which are masked off.
    if (version > (maxVersion & 0xFFFF) || version < 0x0100) return 0;
    const DWORD major = D3DSHADER_VERSION_MAJOR(version);
    // Bounds the walk to about a million tokens, so data without an end token ends in 0 instead of
    // an endless search.
    constexpr size_t kLimit = size_t{1} << 20;
    size_t i = 1;
    while (i < kLimit) {
        const DWORD token = function[i];
        if (token == 0x0000FFFF) return i + 1;
        const DWORD opcode = token & 0xFFFF;
        if (opcode == 0xFFFE) {
            // The comment's length is in bits 16 to 30. The data inside is skipped unread, since
            // it may hold a word that looks like the end token.
            i += 1 + ((token >> 16) & 0x7FFF);  // comment block
        } else if (major >= 2) {
            // From version 2 on the token gives the number of words after it: 0x03000002 is
            // followed by three, so the walk moves on by 4.
            i += 1 + ((token >> 24) & 0xF);  // instruction length is in the token
        } else if (opcode == 0x51) {
            // The literals are raw floats whose top bit may be clear, so the search for parameter
            // tokens below would stop inside them.
            i += 6;  // def: destination and four literal values
        } else {
            // Version 1 has no length field; parameter tokens are told apart by their set top bit,
            // and the first word without it is the next instruction.
            ++i;
            while (i < kLimit && (function[i] & 0x80000000u)) ++i;  // parameter tokens
        }
    }
    return 0;
}

VertexShader::VertexShader(Device* device_, std::vector<DWORD> tokens_)
    : Object("IDirect3DVertexShader9", device_, nullptr, false), tokens(std::move(tokens_)) {}
HRESULT VertexShader::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
static HRESULT CopyFunction(const std::vector<DWORD>& tokens, void* pData, UINT* pSizeOfData) {
    // Follows the usual two-step use: a null pData asks for the size in bytes, a second call
    // copies. Ten tokens make 40 bytes. A buffer that is too small is refused with nothing
    // written.
    if (!pSizeOfData) return D3DERR_INVALIDCALL;
    const UINT size = static_cast<UINT>(tokens.size() * sizeof(DWORD));
    if (!pData) {
        *pSizeOfData = size;
        return D3D_OK;
    }
    if (*pSizeOfData < size) return D3DERR_INVALIDCALL;
    std::memcpy(pData, tokens.data(), size);
    *pSizeOfData = size;
    return D3D_OK;
}
HRESULT VertexShader::GetFunction(void* pData, UINT* pSizeOfData) {
    D3D9_CALL("IDirect3DVertexShader9::GetFunction");
    return CopyFunction(tokens, pData, pSizeOfData);
}
std::string VertexShader::Describe() const { return std::to_string(tokens.size()) + " tokens"; }

PixelShader::PixelShader(Device* device_, std::vector<DWORD> tokens_)
    : Object("IDirect3DPixelShader9", device_, nullptr, false), tokens(std::move(tokens_)) {}
HRESULT PixelShader::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }
HRESULT PixelShader::GetFunction(void* pData, UINT* pSizeOfData) {
    D3D9_CALL("IDirect3DPixelShader9::GetFunction");
    return CopyFunction(tokens, pData, pSizeOfData);
}
std::string PixelShader::Describe() const { return std::to_string(tokens.size()) + " tokens"; }

// ---- Queries ----------------------------------------------------------------------------------------------------------
Query::Query(Device* device_, D3DQUERYTYPE type_) : Object("IDirect3DQuery9", device_, nullptr, false), type(type_) {}
HRESULT Query::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }

// GetData accepts this size or 0; the timestamp types get the full 64-bit result, the other types
// its low 32 bits.
DWORD Query::GetDataSize() {
    switch (type) {
        case D3DQUERYTYPE_TIMESTAMP:
        case D3DQUERYTYPE_TIMESTAMPFREQ: return 8;
        default: return 4;
    }
}

HRESULT Query::Issue(DWORD dwIssueFlags) {
    D3D9_CALL("IDirect3DQuery9::Issue");
    Guard guard(Mutex());
    const bool hasBegin = type == D3DQUERYTYPE_OCCLUSION || type == D3DQUERYTYPE_TIMESTAMPDISJOINT;
    if (dwIssueFlags == D3DISSUE_BEGIN) {
        if (!hasBegin) return D3DERR_INVALIDCALL;
        building = true;
        ended = false;
        primitivesAtBegin = device->primitivesDrawn;
        return D3D_OK;
    }
    if (dwIssueFlags != D3DISSUE_END) return D3DERR_INVALIDCALL;
    switch (type) {
        // An end without a begin leaves building false and the result 0. An 800x600 viewport gives
        // 480000.
        case D3DQUERYTYPE_OCCLUSION:
            // Without a rasteriser nothing is ever hidden: a query over which
            // a primitive was drawn counts every pixel of the viewport, one
            // over which nothing was drawn counts none.
            result = building && device->primitivesDrawn != primitivesAtBegin
                         ? static_cast<UINT64>(device->state.viewport.Width) * device->state.viewport.Height
                         : 0;
            break;
        case D3DQUERYTYPE_EVENT: result = TRUE; break;
        case D3DQUERYTYPE_TIMESTAMP:
            // A made-up clock that follows the work done and not real time, so the same calls give
            // the same reading. With the frequency of 1000000000 a present counts as 16666667 ns
            // and a draw as 1000 ns: 2 presents and 3 draws give 33336334.
            result = static_cast<UINT64>(device->swapChain0 ? device->swapChain0->presents : 0) * 16666667ull +
                     device->draws.size() * 1000ull;
            break;
        case D3DQUERYTYPE_TIMESTAMPDISJOINT: result = FALSE; break;
        case D3DQUERYTYPE_TIMESTAMPFREQ: result = 1000000000ull; break;
        default: result = 0; break;
    }
    building = false;
    ended = true;
    return D3D_OK;
}

HRESULT Query::GetData(void* pData, DWORD dwSize, DWORD) {
    D3D9_CALL("IDirect3DQuery9::GetData");
    Guard guard(Mutex());
    if ((dwSize != 0 && dwSize != GetDataSize()) || (dwSize != 0 && !pData)) return D3DERR_INVALIDCALL;
    // Scripted answers come before the real state, even before the lost-device check, and are used
    // up one per call.
    if (!script.empty()) {
        const d3d9_testing::QueryAnswer answer = script.front();
        script.pop_front();
        if (answer.result == S_OK && pData)
            std::memcpy(pData, answer.data.data(), std::min<size_t>(dwSize, answer.data.size()));
        return answer.result;
    }
    // The order matters: a lost device answers first, then a query still open is reported as not
    // ready, and one that was never ended is an error.
    if (device->Lost()) return D3DERR_DEVICELOST;
    if (building) return S_FALSE;
    if (!ended) return D3DERR_INVALIDCALL;
    if (pData) std::memcpy(pData, &result, dwSize);  // little-endian: the low bytes first
    return S_OK;
}

std::string Query::Describe() const { return "query type " + std::to_string(static_cast<unsigned>(type)); }

// ---- Swap chains ------------------------------------------------------------------------------------------------------
SwapChain::SwapChain(Device* device_, bool implicit_, const D3DPRESENT_PARAMETERS& parameters_)
    : Object("IDirect3DSwapChain9", device_, nullptr, implicit_), parameters(parameters_) {
    MakeBuffers();
}

void SwapChain::MakeBuffers() {
    // The old buffers are destroyed here, so pointers to them are no longer valid afterwards.
    backBuffers.clear();
    const bool lockable = (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    // A count of 0 still makes one buffer, so backBuffers[0] exists for PresentNow.
    for (UINT i = 0; i < std::max(1u, parameters.BackBufferCount); ++i) {
        const D3DSURFACE_DESC desc{parameters.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET,
                                   D3DPOOL_DEFAULT, parameters.MultiSampleType, parameters.MultiSampleQuality,
                                   parameters.BackBufferWidth, parameters.BackBufferHeight};
        // Buffers of an implicit chain have no container and count their own references; those of
        // an additional chain pass them on to the chain.
        backBuffers.push_back(std::make_unique<Surface>(device, implicit ? nullptr : this, implicit, desc, lockable,
                                                        device->Profile().pitchAlignment));
        backBuffers.back()->backBuffer = true;
    }
    frontWidth = parameters.BackBufferWidth;
    frontHeight = parameters.BackBufferHeight;
    front.clear();   // opaque black until the first present: made when first needed
    frontUniform = false;
}

// The front image, opaque black before the first present. A device that is
// made and released without presenting (most tests' devices) never fills it.
D3DCOLOR* SwapChain::Front() {
    if (frontUniform) {
        front.assign(static_cast<size_t>(frontWidth) * frontHeight, frontColor);
        frontUniform = false;
    } else if (front.empty()) {
        front.assign(static_cast<size_t>(frontWidth) * frontHeight, 0xFF000000u);
    }
    return front.data();
}

namespace {

// One row of 32-bit texels into the front image, or'ed with the alpha mask
// (opaque alpha for the format without one), in one pass. The front image is
// rewritten whole at every present and read only by a front-buffer copy, so
// with SSE2 the row is written with streaming stores: they skip reading the
// image's old lines into the cache only to overwrite them. The caller fences
// them before the present returns.
void CopyFrontRow(D3DCOLOR* out, const BYTE* in, UINT width, D3DCOLOR alphaMask) {
    UINT x = 0;
#if defined(__SSE2__)
    // _mm_stream_si128 needs a 16-byte aligned target, so single texels are written until out + x
    // is aligned. If the address ends in 8, that takes two.
    for (; x < width && (reinterpret_cast<uintptr_t>(out + x) & 15u) != 0; ++x) {
        D3DCOLOR texel;
        std::memcpy(&texel, in + static_cast<size_t>(x) * 4u, 4u);
        out[x] = texel | alphaMask;
    }
    const __m128i mask = _mm_set1_epi32(static_cast<int>(alphaMask));
    for (; x + 4 <= width; x += 4) {
        const __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<size_t>(x) * 4u));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(texels, mask));
    }
#else
    // Blocks of a fixed size, which the compiler turns into vector code even
    // where it would not version an open loop against aliasing.
    constexpr UINT kBlock = 16;
    for (; x + kBlock <= width; x += kBlock) {
        D3DCOLOR block[kBlock];
        std::memcpy(block, in + static_cast<size_t>(x) * 4u, sizeof block);
        for (D3DCOLOR& texel : block) texel |= alphaMask;
        std::memcpy(out + x, block, sizeof block);
    }
#endif
    // Finishes what the wide loop left: at most 3 texels with SSE2 and 15 without. An aligned row
    // of 23 texels is streamed as 20 and ends here with 3.
    for (; x < width; ++x) {
        D3DCOLOR texel;
        std::memcpy(&texel, in + static_cast<size_t>(x) * 4u, 4u);
        out[x] = texel | alphaMask;
    }
}

}  // namespace

// Shows the first back buffer; there is no rotation among several. A lost device fails before the
// image or the present count changes.
HRESULT SwapChain::PresentNow() {
    if (device->Lost()) return D3DERR_DEVICELOST;
    Surface* back = backBuffers[0].get();
    const D3DFORMAT format = back->desc.Format;
    const UINT width = frontWidth;
    const UINT height = frontHeight;
    const BYTE* fill = nullptr;
    if ((format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) && back->PendingFill(&fill)) {
        // A back buffer cleared whole and not touched since: every texel of
        // the picture is the cleared one with the alpha mask, as the row copy
        // below would make it; the picture is made from it when read.
        D3DCOLOR texel;
        std::memcpy(&texel, fill, 4u);
        frontColor = texel | (format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
        frontUniform = true;
        ++presents;
        return D3D_OK;
    }
    frontUniform = false;  // the picture below replaces it whole
    // With the flag cleared, Front returns the existing storage or makes it when there is none
    // yet, rather than filling it with the old colour.
    D3DCOLOR* const image = Front();
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        // The front image's own layout: whole rows copied (the decode would
        // give the same words).
        const D3DCOLOR alphaMask = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (UINT y = 0; y < height; ++y)
            CopyFrontRow(image + static_cast<size_t>(y) * width, back->Texel(0, y), width, alphaMask);
#if defined(__SSE2__)
        _mm_sfence();  // the streaming stores are seen before the device's lock is given back
#endif
    } else {
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) {
                // DecodeColor leaves the colour alone for a format it does not know, so such a
                // buffer shows opaque black.
                D3DCOLOR color = 0xFF000000u;
                DecodeColor(format, back->Texel(x, y), &color);
                image[static_cast<size_t>(y) * width + x] = color;
            }
    }
    ++presents;
    return D3D_OK;
}

HRESULT SwapChain::CopyFront(IDirect3DSurface9* dest) {
    Surface* surface = device->ToSurface(dest);
    // The target has to match exactly: A8R8G8B8, system memory and the front image's size. Nothing
    // is converted or scaled, which is what allows copying whole rows below.
    if (!surface || surface->desc.Format != D3DFMT_A8R8G8B8 || surface->desc.Pool != D3DPOOL_SYSTEMMEM ||
        surface->desc.Width != frontWidth || surface->desc.Height != frontHeight)
        return D3DERR_INVALIDCALL;
    const D3DCOLOR* const image = Front();
    // Row by row, because the target's pitch may include padding while the image has none.
    for (UINT y = 0; y < frontHeight; ++y)
        std::memcpy(surface->Texel(0, y), image + static_cast<size_t>(y) * frontWidth, frontWidth * 4u);
    return D3D_OK;
}

// The rectangles, window, region and flags are ignored: the whole buffer is presented.
HRESULT SwapChain::Present(const RECT*, const RECT*, HWND, const RGNDATA*, DWORD) {
    D3D9_CALL("IDirect3DSwapChain9::Present");
    Guard guard(Mutex());
    return PresentNow();
}

HRESULT SwapChain::GetFrontBufferData(IDirect3DSurface9* pDestSurface) {
    D3D9_CALL("IDirect3DSwapChain9::GetFrontBufferData");
    Guard guard(Mutex());
    return CopyFront(pDestSurface);
}

HRESULT SwapChain::GetBackBuffer(UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) {
    if (ppBackBuffer) *ppBackBuffer = nullptr;
    D3D9_CALL("IDirect3DSwapChain9::GetBackBuffer");
    Guard guard(Mutex());
    if (!ppBackBuffer || Type != D3DBACKBUFFER_TYPE_MONO || iBackBuffer >= backBuffers.size())
        return D3DERR_INVALIDCALL;
    backBuffers[iBackBuffer]->AddExternal();
    *ppBackBuffer = backBuffers[iBackBuffer].get();
    return D3D_OK;
}

HRESULT SwapChain::GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) {
    D3D9_CALL("IDirect3DSwapChain9::GetRasterStatus");
    if (!pRasterStatus) return D3DERR_INVALIDCALL;
    *pRasterStatus = {FALSE, 0};
    return D3D_OK;
}

HRESULT SwapChain::GetDisplayMode(D3DDISPLAYMODE* pMode) {
    D3D9_CALL("IDirect3DSwapChain9::GetDisplayMode");
    if (!pMode) return D3DERR_INVALIDCALL;
    Guard guard(Mutex());
    *pMode = device->displayMode;
    return D3D_OK;
}

HRESULT SwapChain::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device, ppDevice); }

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    D3D9_CALL("IDirect3DSwapChain9::GetPresentParameters");
    if (!pPresentationParameters) return D3DERR_INVALIDCALL;
    Guard guard(Mutex());
    *pPresentationParameters = parameters;
    return D3D_OK;
}

std::string SwapChain::Describe() const {
    std::ostringstream text;
    text << parameters.BackBufferWidth << "x" << parameters.BackBufferHeight << " "
         << FormatName(parameters.BackBufferFormat) << (parameters.Windowed ? ", windowed" : ", full screen");
    return text.str();
}

}  // namespace d3d9
