// The DirectX error library's names and descriptions of result codes, and
// the surface access the D3DX layer uses for its copies.
#include "platform/d3d9/detail/d3d9_internal.h"

namespace {

// Maps Direct3D 9 result codes to a name and a sentence of text, and lets copy code lock, unlock
// and recognise the layer's own surfaces. Both text lookups go through Find over one constant
// table and fall back to a fixed string, so callers get printable text for an unlisted code too.
// The surface helpers take the layer's mutex, cast the interface to the layer's Surface class and
// answer for a null or foreign pointer without using it. A successful lock must be paired with an
// unlock, because a surface holds one lock at a time.
struct ErrorText {
    HRESULT code;
    const char* name;
    const char* description;
};

// Find returns the first row whose code matches, so a code listed twice would show its earlier
// row. D3D_OK has the same value as S_OK, which is why its row carries the name S_OK.
const ErrorText kErrors[] = {
    {D3D_OK, "S_OK", "The call succeeded."},
    {S_FALSE, "S_FALSE", "The call succeeded but the result is not ready or not complete."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_NOTIMPL, "E_NOTIMPL", "The function is not implemented."},
    {E_NOINTERFACE, "E_NOINTERFACE", "The object does not support the interface."},
    {E_POINTER, "E_POINTER", "An invalid pointer was given."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory to complete the call."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid argument was given."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT", "The pixel format of the texture surface is not valid."},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION",
     "The device does not support a colour blending operation."},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG", "The device does not support a colour argument."},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION",
     "The device does not support an alpha blending operation."},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG", "The device does not support an alpha argument."},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS",
     "The application asks for more texture filtering operations than the device supports."},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER",
     "The current texture filters cannot be used together."},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE",
     "The device does not support the texture factor value."},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE",
     "The current render states cannot be used together."},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER",
     "The device does not support the texture filter."},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE",
     "The current textures cannot be used together."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR", "Internal driver error."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "There is more data than the buffer holds."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device has been lost but cannot be reset yet."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "The device has been lost and can be reset now."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "The device does not support the queried technique."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Not enough display memory to complete the call."},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "The call is invalid: a parameter may be invalid."},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL", "The driver refused the call."},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING",
     "The previous operation on this surface has not finished."},
    {D3DOK_NOAUTOGEN, "D3DOK_NOAUTOGEN", "The call succeeded but mipmaps are not generated automatically."},
};

// A linear scan that compares the full code; an unlisted code gives null and the callers supply
// the fallback text. The pointer leads into the constant table and must not be freed.
const ErrorText* Find(HRESULT hr) {
    for (const ErrorText& e : kErrors)
        if (e.code == hr) return &e;
    return nullptr;
}

}  // namespace

const char* DXGetErrorString9(HRESULT hr) {
    const ErrorText* e = Find(hr);
    return e ? e->name : "Unknown";
}

const char* DXGetErrorDescription9(HRESULT hr) {
    const ErrorText* e = Find(hr);
    return e ? e->description : "Unknown error.";
}

// Calls Surface::Lock directly, so the lockable flag that LockRect checks does not stop a copy.
// The discard flag is masked out because Lock refuses it on a surface that is not dynamic.
HRESULT D3D9_LockSurfaceForCopy(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    d3d9::Guard guard(d3d9::Mutex());
    auto* own = dynamic_cast<d3d9::Surface*>(surface);
    if (!own) return D3DERR_INVALIDCALL;
    return own->Lock(locked, rect, flags & ~D3DLOCK_DISCARD);
}

HRESULT D3D9_UnlockSurfaceForCopy(IDirect3DSurface9* surface) {
    d3d9::Guard guard(d3d9::Mutex());
    // dynamic_cast gives null both for a null pointer and for an object of another class, and both
    // end in D3DERR_INVALIDCALL.
    auto* own = dynamic_cast<d3d9::Surface*>(surface);
    return own ? own->Unlock() : D3DERR_INVALIDCALL;
}

bool D3D9_IsBackBuffer(IDirect3DSurface9* surface) {
    d3d9::Guard guard(d3d9::Mutex());
    auto* own = dynamic_cast<d3d9::Surface*>(surface);
    return own && own->backBuffer;
}
