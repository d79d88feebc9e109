// D3DX buffers and half floats.
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3d9/detail/d3d9_internal.h"
#include "platform/d3d9/detail/d3dx.h"
#include "platform/d3d9/detail/d3dx_internal.h"

namespace {

// Atomic because buffers may be created and released on different threads.
std::atomic<size_t> g_liveBuffers{0};

class Buffer final : public d3dx::BytesObject<ID3DXBuffer> {
public:
    explicit Buffer(DWORD size) {
        bytes.assign(size, 0);
        ++g_liveBuffers;
    }

private:
    // Private, so a buffer is destroyed through its base's virtual destructor, and the count falls
    // once for each one constructed.
    ~Buffer() override { --g_liveBuffers; }
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer) {
    if (!ppBuffer) return D3DERR_INVALIDCALL;
    *ppBuffer = new (std::nothrow) Buffer(NumBytes);
    return *ppBuffer ? D3D_OK : E_OUTOFMEMORY;
}

size_t D3DX_LiveBufferCount() { return g_liveBuffers.load(); }

// Both arrays must hold n elements; with n zero neither is touched and pOut is still returned.
D3DXFLOAT16* D3DXFloat32To16Array(D3DXFLOAT16* pOut, const FLOAT* pIn, UINT n) {
    for (UINT i = 0; i < n; ++i) pOut[i].value = d3d9::FloatToHalf(pIn[i]);
    return pOut;
}

FLOAT* D3DXFloat16To32Array(FLOAT* pOut, const D3DXFLOAT16* pIn, UINT n) {
    for (UINT i = 0; i < n; ++i) pOut[i] = d3d9::HalfToFloat(pIn[i].value);
    return pOut;
}
