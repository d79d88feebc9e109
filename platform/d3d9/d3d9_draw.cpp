// Drawing on the Direct3D 9 layer's device: draw calls checked against the
// bound buffers and logged, Clear, surface copies, and the test side's
// read-backs of what was drawn.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

#include "platform/d3d9/detail/d3d9_internal.h"

namespace d3d9 {

namespace {

// Older records are dropped beyond this. Tests read the draws of a frame or
// a few; a log of tens of megabytes made every draw pay for growing and
// moving it, which drowned the cost of what was drawn.
constexpr size_t kDrawLogLimit = 8192;

// Turns a primitive count into the number of vertices, or of indices for indexed draws, that the
// draw reads. Strips and fans share vertices, so 5 triangles of a strip read 7 where a list reads
// 15. The zero tests keep an empty strip or fan at 0 instead of 1 or 2, and CheckStreams skips its
// buffer checks on that 0.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives ? primitives + 1 : 0;
        case D3DPT_TRIANGLELIST: return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return primitives ? primitives + 2 : 0;
        default: return 0;
    }
}

// A range test that relies on the D3DPRIMITIVETYPE values running without gaps from
// D3DPT_POINTLIST to D3DPT_TRIANGLEFAN.
bool ValidType(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

// Zeroes the record and sets what all four draw calls have in common. The draw call adds its own
// arguments and result afterwards, and LogDraw adds the device state.
d3d9_testing::DrawRecord NewRecord(d3d9_testing::DrawKind kind, D3DPRIMITIVETYPE type, UINT primitives) {
    d3d9_testing::DrawRecord record{};
    record.kind = kind;
    record.primitiveType = type;
    record.primitiveCount = primitives;
    return record;
}

// Index `i` of an index array in either format.
UINT IndexAt(const BYTE* data, bool wide, UINT64 i) {
    // The indices are copied out with memcpy because caller memory given to DrawIndexedPrimitiveUP
    // need not be aligned for a DWORD or WORD.
    if (wide) {
        DWORD v;
        std::memcpy(&v, data + i * 4, 4);
        return v;
    }
    WORD v;
    std::memcpy(&v, data + i * 2, 2);
    return v;
}

// The smallest and largest of n indices of type T from position first.
template <class T>
bool IndicesWithin(const BYTE* data, UINT64 first, UINT64 n, UINT64 low, UINT64 end) {
    // Tracking just the two extremes keeps the loop free of early exits. Starting least at the
    // type's maximum and most at 0 lets the first index replace both: for 4, 7, 5 with low 4 and
    // end 8 the extremes are 4 and 7, which pass. With n == 0 the start values mean nothing, hence
    // the separate test at the end.
    T least = std::numeric_limits<T>::max(), most = 0;
    const BYTE* at = data + first * sizeof(T);
    for (UINT64 i = 0; i < n; ++i, at += sizeof(T)) {
        T index;
        std::memcpy(&index, at, sizeof index);
        least = index < least ? index : least;
        most = index > most ? index : most;
    }
    return n == 0 || (least >= low && most < end);
}

// Checks that every index lies in [minIndex, minIndex + count). The common
// case, every index inside, is one pass over the range; the first index
// outside is looked for only to say which.
bool CheckIndices(const BYTE* data, bool wide, UINT64 first, UINT64 n, UINT minIndex, UINT count, std::string* why) {
    // Summed in 64 bits so that a large minIndex plus count can't wrap round to a small end. A
    // count of 0 makes the range empty, so a draw that reads at least one index is then refused.
    const UINT64 end = static_cast<UINT64>(minIndex) + count;
    if (wide ? IndicesWithin<uint32_t>(data, first, n, minIndex, end)
             : IndicesWithin<uint16_t>(data, first, n, minIndex, end))
        return true;
    // Reached after the fast pass has failed, so at least one index here lies outside and the loop
    // ends by filling in the message. The position reported counts from the start of the index
    // buffer, not from the draw's first index.
    for (UINT64 i = first; i < first + n; ++i) {
        const UINT index = IndexAt(data, wide, i);
        if (index < minIndex || static_cast<UINT64>(index) >= static_cast<UINT64>(minIndex) + count) {
            std::ostringstream text;
            text << "index " << index << " at position " << i << " lies outside the vertex range " << minIndex
                 << " to " << (static_cast<UINT64>(minIndex) + count) << " given to the draw";
            *why = text.str();
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- Draw checks ------------------------------------------------------------------------------------
HRESULT Device::CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT* vertexCount, std::string* why) {
    // Checks shared by all four draw calls, made before any buffer is looked at. vertexCount is
    // written on success alone, so callers start it at 0; for indexed draws they take it as the
    // number of indices. A refusal leaves its reason in why, which ends up in the record's refusal
    // text.
    if (sceneDepth == 0) {
        *why = "draw outside BeginScene / EndScene";
        return D3DERR_INVALIDCALL;
    }
    if (!ValidType(type)) {
        *why = "unknown primitive type";
        return D3DERR_INVALIDCALL;
    }
    // This limit also bounds the multiplications in VertexCount, so it has to come before that
    // call.
    if (primitiveCount > Profile().caps.MaxPrimitiveCount) {
        *why = "more primitives than the device draws at once";
        return D3DERR_INVALIDCALL;
    }
    // Either a declaration or an FVF must describe the vertices; CheckStreams takes its layout
    // from the declaration first and falls back on the FVF.
    if (!state.declaration && state.fvf == 0) {
        *why = "no vertex declaration and no FVF";
        return D3DERR_INVALIDCALL;
    }
    *vertexCount = VertexCount(type, primitiveCount);
    return D3D_OK;
}

// Checks that the vertices first to first + count - 1, shifted by base, lie inside the buffer of
// each stream the layout reads. Indexed draws pass their declared vertex range, which CheckIndices
// has already tied the real indices to, so between them the two checks cover each vertex fetched.
HRESULT Device::CheckStreams(INT base, UINT first, UINT count, UINT instances, std::string* why) {
    // Beyond saving work, this keeps vertices - 1 below from becoming -1 for per-vertex streams.
    if (count == 0) return D3D_OK;
    // Bytes of one vertex each stream is read for.
    std::array<UINT64, kMaxStreams> footprint{};
    std::array<bool, kMaxStreams> used{};
    if (state.declaration) {
        // A stream's footprint is the end of its furthest element, not its stride. Elements at
        // offset 0 with 12 bytes and at offset 12 with 4 bytes give 16, even if the stride is 32.
        // Stream 0xFF is the end marker of a declaration and must stop the loop before it is used
        // as an array index.
        for (const D3DVERTEXELEMENT9& e : state.declaration->elements) {
            if (e.Stream == 0xFF) break;
            used[e.Stream] = true;
            footprint[e.Stream] = std::max<UINT64>(footprint[e.Stream], e.Offset + DeclTypeSize(e.Type));
        }
    } else {
        // FVF vertices come from stream 0 alone. If no size can be had from the FVF code, a whole
        // stride is required per vertex.
        used[0] = true;
        footprint[0] = FvfVertexSize(state.fvf);
        if (footprint[0] == 0) footprint[0] = state.streams[0].stride;
    }
    for (UINT s = 0; s < kMaxStreams; ++s) {
        // A stream the layout doesn't mention may stay unbound or too short without the draw being
        // refused.
        if (!used[s]) continue;
        const StreamBinding& stream = state.streams[s];
        std::ostringstream text;
        if (!stream.buffer) {
            text << "stream " << s << " is read but has no vertex buffer";
            *why = text.str();
            return D3DERR_INVALIDCALL;
        }
        // Signed 64-bit arithmetic, because base may be negative as long as the sum isn't: base -4
        // with first 10 reads from vertex 6.
        INT64 firstVertex = static_cast<INT64>(base) + first;
        INT64 vertices = count;
        // A per-instance stream advances once per divider instances and ignores base and first.
        // The mask drops the two flag bits above the divider, and max keeps a divider of 0 from
        // dividing by zero. Rounding up counts the last, partly used element: 10 instances with
        // divider 3 read 4 elements.
        if (stream.frequency & D3DSTREAMSOURCE_INSTANCEDATA) {
            const UINT divider = std::max(1u, stream.frequency & 0x3FFFFFFF);
            firstVertex = 0;
            vertices = (instances + divider - 1) / divider;
        }
        if (firstVertex < 0) {
            text << "stream " << s << " is read from vertex " << firstVertex;
            *why = text.str();
            return D3DERR_INVALIDCALL;
        }
        // The last vertex needs its footprint, not a full stride, so a buffer may end right after
        // the last element. With offset 0, stride 32, footprint 16 and vertices 0 to 2, end is 2 *
        // 32 + 16 = 80, and a buffer of 80 bytes is enough. begin serves the message alone.
        const UINT64 begin = stream.offset + static_cast<UINT64>(firstVertex) * stream.stride;
        const UINT64 end = stream.offset + static_cast<UINT64>(firstVertex + vertices - 1) * stream.stride + footprint[s];
        if (end > stream.buffer->Length()) {
            text << "stream " << s << " is read from byte " << begin << " to byte " << end << " of a vertex buffer of "
                 << stream.buffer->Length() << " bytes";
            *why = text.str();
            return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

// Completes a record with the device state at this moment and appends it to the log. Draw calls
// come here whether the draw passed, was refused or fell on a lost device, and must do so before
// they change any binding, or the record would show the state after the draw.
void Device::LogDraw(d3d9_testing::DrawRecord record) {
    record.declaration = state.declaration;
    record.fvf = state.fvf;
    record.vertexShader = state.vertexShader;
    record.pixelShader = state.pixelShader;
    record.stream0 = state.streams[0].buffer;
    record.indices = state.indices;
    record.renderTarget0 = state.renderTargets[0];
    for (size_t s = 0; s < record.streams.size(); ++s) {
        const StreamBinding& stream = state.streams[s];
        record.streams[s] = {stream.buffer, stream.offset, stream.stride, stream.frequency};
    }
    for (size_t t = 0; t < record.textures.size(); ++t)
        record.textures[t] = dynamic_cast<IDirect3DBaseTexture9*>(state.textures[t]);
    record.viewport = state.viewport;
    for (size_t i = 0; i < record.renderStates.size(); ++i)
        record.renderStates[i] = state.renderStates[d3d9_testing::kLoggedRenderStates[i]];
    // Constants, bools and sampler states are copied for draws made while RecordPixelConstants has
    // asked for a non-zero number of registers, which spares other draws the cost. A register is
    // four floats, so 8 registers copy 32 floats, cut to what the device holds.
    if (recordedPixelConstants) {
        const size_t floats = std::min<size_t>(recordedPixelConstants * 4, state.psFloat.size());
        record.pixelConstants.assign(state.psFloat.begin(), state.psFloat.begin() + static_cast<std::ptrdiff_t>(floats));
        for (size_t b = 0; b < record.pixelBools.size(); ++b) record.pixelBools[b] = state.psBool[b];
        for (size_t s = 0; s < record.samplerStates.size(); ++s)
            for (size_t t = 0; t < record.samplerStates[s].size(); ++t) record.samplerStates[s][t] = state.samplerStates[s][t];
    }
    // Drops the older half in one go: at 8192 records the first 4096 leave and the rest move down
    // once. Erasing a single record per draw would move the whole log on each draw past the limit.
    if (draws.size() >= kDrawLogLimit) draws.erase(draws.begin(), draws.begin() + kDrawLogLimit / 2);
    draws.push_back(std::move(record));
}

// A lost device gets D3D_OK with no checks made and nothing added to primitivesDrawn, yet the call
// is still logged. Otherwise the checks run in a chain that stops at the first failure, so the
// refusal text belongs to the result returned.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) {
    D3D9_CALL("IDirect3DDevice9::DrawPrimitive");
    Guard guard(Mutex());
    auto record = NewRecord(d3d9_testing::DrawKind::Primitive, PrimitiveType, PrimitiveCount);
    record.start = StartVertex;
    UINT vertices = 0;
    HRESULT hr = D3D_OK;
    if (!Lost()) {
        hr = CheckDraw(PrimitiveType, PrimitiveCount, &vertices, &record.refusal);
        if (hr == D3D_OK) hr = CheckStreams(0, StartVertex, vertices, 1, &record.refusal);
        if (hr == D3D_OK) primitivesDrawn += PrimitiveCount;
    }
    record.result = hr;
    LogDraw(std::move(record));
    return hr;
}

// Runs the checks from cheap to costly: the draw itself, the index buffer's presence and length,
// the index values, then the vertex streams. The later ones depend on the earlier, since
// CheckIndices reads the buffer's memory and must not run past its end.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                     UINT NumVertices, UINT startIndex, UINT primCount) {
    D3D9_CALL("IDirect3DDevice9::DrawIndexedPrimitive");
    Guard guard(Mutex());
    auto record = NewRecord(d3d9_testing::DrawKind::IndexedPrimitive, PrimitiveType, primCount);
    record.baseVertexIndex = BaseVertexIndex;
    record.minVertexIndex = MinVertexIndex;
    record.numVertices = NumVertices;
    record.start = startIndex;
    UINT indexCount = 0;
    HRESULT hr = D3D_OK;
    if (!Lost()) {
        hr = CheckDraw(PrimitiveType, primCount, &indexCount, &record.refusal);
        if (hr == D3D_OK && !state.indices) {
            record.refusal = "no index buffer";
            hr = D3DERR_INVALIDCALL;
        }
        if (hr == D3D_OK) {
            // Length is in bytes, so it is divided by the index size. A 1200-byte buffer of 16-bit
            // indices holds 600; starting at 590, a list of 4 triangles needs 12 more, up to 602,
            // and is refused.
            const bool wide = state.indices->format == D3DFMT_INDEX32;
            const UINT64 available = state.indices->Length() / (wide ? 4 : 2);
            if (static_cast<UINT64>(startIndex) + indexCount > available) {
                std::ostringstream text;
                text << "indices " << startIndex << " to " << (static_cast<UINT64>(startIndex) + indexCount)
                     << " are read from an index buffer of " << available << " indices";
                record.refusal = text.str();
                hr = D3DERR_INVALIDCALL;
            } else if (!CheckIndices(state.indices->Contents(), wide, startIndex, indexCount, MinVertexIndex,
                                     NumVertices, &record.refusal)) {
                hr = D3DERR_INVALIDCALL;
            }
        }
        if (hr == D3D_OK) {
            // With D3DSTREAMSOURCE_INDEXEDDATA set on stream 0, the low 30 bits of its frequency
            // are the number of instances; without it the draw counts as one instance. Index
            // values are relative to BaseVertexIndex, so the base enters here and not in
            // CheckIndices.
            const UINT frequency = state.streams[0].frequency;
            const UINT instances = (frequency & D3DSTREAMSOURCE_INDEXEDDATA) ? (frequency & 0x3FFFFFFF) : 1;
            hr = CheckStreams(BaseVertexIndex, MinVertexIndex, NumVertices, instances, &record.refusal);
        }
        // Counts primCount once, whatever the number of instances.
        if (hr == D3D_OK) primitivesDrawn += primCount;
    }
    record.result = hr;
    LogDraw(std::move(record));
    return hr;
}

// Draws from caller memory, so there is no buffer length to check against; the caller must supply
// vertices * stride readable bytes. The record keeps a copy of them, as the caller may reuse its
// memory once the call returns.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                                UINT VertexStreamZeroStride) {
    D3D9_CALL("IDirect3DDevice9::DrawPrimitiveUP");
    Guard guard(Mutex());
    auto record = NewRecord(d3d9_testing::DrawKind::PrimitiveUP, PrimitiveType, PrimitiveCount);
    record.stride = VertexStreamZeroStride;
    UINT vertices = 0;
    HRESULT hr = D3D_OK;
    if (!Lost()) {
        hr = CheckDraw(PrimitiveType, PrimitiveCount, &vertices, &record.refusal);
        // Missing data or a zero stride is refused even for a draw of 0 primitives.
        if (hr == D3D_OK && (!pVertexStreamZeroData || VertexStreamZeroStride == 0)) {
            record.refusal = "no vertex data or a stride of 0";
            hr = D3DERR_INVALIDCALL;
        }
        if (hr == D3D_OK) {
            const auto* bytes = static_cast<const BYTE*>(pVertexStreamZeroData);
            record.vertices.assign(bytes, bytes + static_cast<size_t>(vertices) * VertexStreamZeroStride);
            primitivesDrawn += PrimitiveCount;
        }
    }
    record.result = hr;
    LogDraw(std::move(record));
    // Direct3D 9 leaves stream 0 unbound after a draw from user memory, so a later DrawPrimitive
    // must set its stream again. This happens for refused draws and on a lost device too, and
    // after LogDraw, so the record still shows the earlier binding.
    StreamBinding& stream0 = state.streams[0];
    Bind(stream0.buffer, static_cast<VertexBuffer*>(nullptr));
    stream0.offset = stream0.stride = 0;
    return hr;
}

// The indexed draw from caller memory. Both index and vertex data come from pointers, and the
// index format is an argument instead of a property of a buffer, so it is checked here before
// CheckIndices picks an index size from it.
HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                       UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                       const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
    D3D9_CALL("IDirect3DDevice9::DrawIndexedPrimitiveUP");
    Guard guard(Mutex());
    auto record = NewRecord(d3d9_testing::DrawKind::IndexedPrimitiveUP, PrimitiveType, PrimitiveCount);
    record.minVertexIndex = MinVertexIndex;
    record.numVertices = NumVertices;
    record.stride = VertexStreamZeroStride;
    UINT indexCount = 0;
    HRESULT hr = D3D_OK;
    if (!Lost()) {
        hr = CheckDraw(PrimitiveType, PrimitiveCount, &indexCount, &record.refusal);
        if (hr == D3D_OK && (!pIndexData || !pVertexStreamZeroData || VertexStreamZeroStride == 0 ||
                             (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32))) {
            record.refusal = "no index data, no vertex data, a stride of 0 or an unknown index format";
            hr = D3DERR_INVALIDCALL;
        }
        // Indices are read from position 0, as there is no start index. The caller must supply
        // indexCount of them.
        if (hr == D3D_OK && !CheckIndices(static_cast<const BYTE*>(pIndexData), IndexDataFormat == D3DFMT_INDEX32, 0,
                                          indexCount, MinVertexIndex, NumVertices, &record.refusal))
            hr = D3DERR_INVALIDCALL;
        if (hr == D3D_OK) {
            const auto* bytes = static_cast<const BYTE*>(pVertexStreamZeroData);
            // The copy covers the declared vertex range alone, so vertex i of the draw lies at (i
            // - MinVertexIndex) * stride in record.vertices. With MinVertexIndex 10 and stride 20,
            // index 12 is found at byte 40.
            const size_t first = static_cast<size_t>(MinVertexIndex) * VertexStreamZeroStride;
            const size_t length = static_cast<size_t>(NumVertices) * VertexStreamZeroStride;
            record.vertices.assign(bytes + first, bytes + first + length);
            primitivesDrawn += PrimitiveCount;
        }
    }
    record.result = hr;
    LogDraw(std::move(record));
    StreamBinding& stream0 = state.streams[0];
    Bind(stream0.buffer, static_cast<VertexBuffer*>(nullptr));
    stream0.offset = stream0.stride = 0;
    // The index buffer binding is dropped along with stream 0, so a following DrawIndexedPrimitive
    // has to set both again.
    Bind(state.indices, static_cast<IndexBuffer*>(nullptr));
    return hr;
}

// ---- Clear and copies ------------------------------------------------------------------------------------
namespace {

// A rectangle in texels whose right and bottom edges are exclusive, so its width is right - left.
// An inverted rectangle counts as empty.
struct Area {
    LONG left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
};

// Areas that don't overlap give an inverted result, which Empty catches: columns 0 to 10 and 20 to
// 30 meet as left 20, right 10.
Area Intersect(Area a, Area b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

Area WholeOf(const Surface* s) { return {0, 0, static_cast<LONG>(s->desc.Width), static_cast<LONG>(s->desc.Height)}; }

// Whether texel (x, y) of the surface lies texelBytes * x bytes into its row:
// a format of one texel per block.
bool HasPlainTexels(const Surface* surface) {
    FormatInfo info{};
    return GetFormatInfo(surface->desc.Format, &info) && info.blockWidth == 1 && info.blockHeight == 1;
}

// Writes one encoded texel over an area, clipped to the surface first so that callers may pass
// areas reaching beyond it. texel must hold texelBytes bytes already in the surface's format.
void FillArea(Surface* surface, Area area, const BYTE* texel, UINT texelBytes) {
    area = Intersect(area, WholeOf(surface));
    if (area.Empty()) return;
    // In formats with blocks of several texels, the neighbour needn't lie texelBytes further on,
    // so each texel's address is looked up.
    if (!HasPlainTexels(surface)) {
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x)
                std::memcpy(surface->Texel(static_cast<UINT>(x), static_cast<UINT>(y)), texel, texelBytes);
        return;
    }
    // The whole-surface route is kept for surfaces with no lock outstanding; a locked one goes
    // through the row copies below.
    if (surface->locks == 0 && area.left == 0 && area.top == 0 && area.right == static_cast<LONG>(surface->desc.Width) &&
        area.bottom == static_cast<LONG>(surface->desc.Height)) {
        surface->FillWhole(texel, texelBytes);
        return;
    }
    // The area's first row texel by texel, then every other row a copy of it:
    // the same bytes, without a look-up of the format per texel.
    const size_t rowBytes = static_cast<size_t>(area.right - area.left) * texelBytes;
    // Writing the row through one pointer depends on the plain texel layout tested above. Rows are
    // addressed through Texel again, so the pitch may be larger than the row.
    BYTE* first = surface->Texel(static_cast<UINT>(area.left), static_cast<UINT>(area.top));
    for (size_t at = 0; at < rowBytes; at += texelBytes) std::memcpy(first + at, texel, texelBytes);
    for (LONG y = area.top + 1; y < area.bottom; ++y)
        std::memcpy(surface->Texel(static_cast<UINT>(area.left), static_cast<UINT>(y)), first, rowBytes);
}

// Clears the depth and stencil bits of a depth surface's area. Every depth
// format's clear sets some bits of a texel and keeps the others whatever the
// old texel holds, so the clear of an all-zero texel gives the bits it sets
// and that of an all-one texel adds those it keeps; a texel becomes
// (old & kept) | set, and a clear that keeps no bit is a plain fill.
void ClearDepthArea(Surface* depth, Area area, DWORD flags, float z, DWORD stencil) {
    area = Intersect(area, WholeOf(depth));
    FormatInfo info{};
    // Texels of more than 4 bytes wouldn't fit the two masks below.
    if (area.Empty() || !GetFormatInfo(depth->desc.Format, &info) || info.blockBytes > 4) return;
    // For a stencil-only clear to 5, the stencil byte comes out as 0x05 in both arrays, and a byte
    // of depth alone as 0x00 in set and 0xFF in kept. An old stencil byte 0x9A becomes (0x9A &
    // 0x05) | 0x05 = 0x05, while a depth byte 0x9A stays as it was.
    BYTE set[4] = {}, kept[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (!EncodeDepthStencil(depth->desc.Format, flags, z, stencil, set) ||
        !EncodeDepthStencil(depth->desc.Format, flags, z, stencil, kept))
        return;
    const UINT bytes = info.blockBytes;
    bool keepsNone = true;
    // kept also contains the bits the clear sets to one, so those are masked off before asking
    // whether any old bit survives.
    for (UINT i = 0; i < bytes; ++i) keepsNone = keepsNone && (kept[i] & ~set[i]) == 0;
    if (keepsNone) {
        FillArea(depth, area, set, bytes);
        return;
    }
    const size_t rowBytes = static_cast<size_t>(area.right - area.left) * bytes;
    for (LONG y = area.top; y < area.bottom; ++y) {
        BYTE* row = depth->Texel(static_cast<UINT>(area.left), static_cast<UINT>(y));
        for (size_t at = 0; at < rowBytes; at += bytes)
            for (UINT i = 0; i < bytes; ++i) row[at + i] = static_cast<BYTE>((row[at + i] & kept[i]) | set[i]);
    }
}

// Copies between two areas that the caller has already found to be inside their surfaces; no
// bounds are checked here. Returns false, with dst unchanged, where the formats, sizes or
// alignment allow no copy.
bool CopyPixels(Surface* src, Area from, Surface* dst, Area to) {
    FormatInfo sinfo{}, dinfo{};
    GetFormatInfo(src->desc.Format, &sinfo);
    GetFormatInfo(dst->desc.Format, &dinfo);
    const LONG fw = from.right - from.left, fh = from.bottom - from.top;
    const LONG tw = to.right - to.left, th = to.bottom - to.top;
    if (src->desc.Format == dst->desc.Format && fw == tw && fh == th) {
        // Same size and format: rows of texels (or blocks) as they are.
        if (sinfo.blockWidth > 1 &&
            (from.left % sinfo.blockWidth || from.top % sinfo.blockHeight || to.left % sinfo.blockWidth ||
             to.top % sinfo.blockHeight))
            return false;
        // Rounds the width up to whole blocks: 10 texels in blocks 4 wide and 8 bytes large are 3
        // blocks, 24 bytes. The loop then steps by block height, since one row of blocks covers
        // that many rows of texels.
        const UINT rowBytes = (static_cast<UINT>(fw) + sinfo.blockWidth - 1) / sinfo.blockWidth * sinfo.blockBytes;
        for (LONG y = 0; y < fh; y += static_cast<LONG>(sinfo.blockHeight))
            std::memmove(dst->Texel(static_cast<UINT>(to.left), static_cast<UINT>(to.top + y)),
                         src->Texel(static_cast<UINT>(from.left), static_cast<UINT>(from.top + y)), rowBytes);
        return true;
    }
    // Scaling and conversion go through single colours, so block and depth formats are limited to
    // the straight copy above.
    if (sinfo.blockWidth > 1 || dinfo.blockWidth > 1 || sinfo.depth || dinfo.depth) return false;
    BYTE probe[16];
    D3DCOLOR color;
    // Tries both conversions once before anything is written, so an unsupported format fails with
    // the destination untouched and the results inside the loop can be ignored.
    if (!DecodeColor(src->desc.Format, src->Texel(0, 0), &color) || !EncodeColor(dst->desc.Format, 0, probe))
        return false;
    for (LONG y = 0; y < th; ++y)
        for (LONG x = 0; x < tw; ++x) {  // point sampling
            // Integer division maps each destination texel to the source texel at or before it.
            // Stretching 4 texels to 8, x = 5 reads 5 * 4 / 8 = 2; shrinking 8 to 4, x = 3 reads
            // 6. As x < tw, the result stays below the source's right edge.
            const UINT sx = static_cast<UINT>(from.left + x * fw / tw), sy = static_cast<UINT>(from.top + y * fh / th);
            DecodeColor(src->desc.Format, src->Texel(sx, sy), &color);
            EncodeColor(dst->desc.Format, color, dst->Texel(static_cast<UINT>(to.left + x), static_cast<UINT>(to.top + y)));
        }
    return true;
}

// Used where a rectangle out of bounds is an error instead of something to clip. Empty and
// inverted rectangles fail as well, which keeps zero sizes out of CopyPixels.
bool InsideOf(const Surface* s, const Area& a) {
    return !a.Empty() && a.left >= 0 && a.top >= 0 && a.right <= static_cast<LONG>(s->desc.Width) &&
           a.bottom <= static_cast<LONG>(s->desc.Height);
}

// A null rectangle stands for the whole surface, as in the Direct3D 9 calls that use it.
Area FromRect(const RECT* rect, const Surface* s) {
    return rect ? Area{rect->left, rect->top, rect->right, rect->bottom} : WholeOf(s);
}

}  // namespace

// Checks all arguments before touching a surface, so a refused Clear changes nothing. Argument
// errors are reported on a lost device too; a valid call there returns D3D_OK without writing.
HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) {
    D3D9_CALL("IDirect3DDevice9::Clear");
    Guard guard(Mutex());
    if ((Count > 0 && !pRects) || (Count == 0 && pRects)) return D3DERR_INVALIDCALL;
    if (Flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
    FormatInfo depthInfo{};
    if (Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        // Asking for depth or stencil fails the whole call if no depth surface is bound, or if
        // stencil is asked of a format without it.
        if (!state.depthStencil || !GetFormatInfo(state.depthStencil->desc.Format, &depthInfo))
            return D3DERR_INVALIDCALL;
        if ((Flags & D3DCLEAR_STENCIL) && !depthInfo.stencil) return D3DERR_INVALIDCALL;
    }
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
    // well.
    if ((Flags & D3DCLEAR_ZBUFFER) && !(Z >= 0.0f && Z <= 1.0f)) return D3DERR_INVALIDCALL;
    if (Lost()) return D3D_OK;
    const D3DVIEWPORT9& vp = state.viewport;
    // The clear is confined to the viewport, then to the scissor rectangle if that test is on,
    // then to each given rectangle. Viewport columns 0 to 640, scissor 100 to 200 and a rectangle
    // 150 to 300 leave 150 to 200. Areas that come out empty stay in the list, and the fill
    // functions skip them.
    Area limit{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
               static_cast<LONG>(vp.Y + vp.Height)};
    if (state.renderStates[D3DRS_SCISSORTESTENABLE])
        limit = Intersect(limit, {state.scissor.left, state.scissor.top, state.scissor.right, state.scissor.bottom});
    std::vector<Area> areas;
    if (Count == 0)
        areas.push_back(limit);
    else
        for (DWORD i = 0; i < Count; ++i)
            areas.push_back(Intersect(limit, {pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2}));
    if (Flags & D3DCLEAR_TARGET) {
        // The colour is encoded anew for each target, as their formats may differ. Empty slots and
        // formats that can't take a colour are passed over without failing the call.
        for (Surface* target : state.renderTargets) {
            BYTE texel[16];
            FormatInfo info{};
            if (!target || !GetFormatInfo(target->desc.Format, &info) || !EncodeColor(target->desc.Format, Color, texel))
                continue;
            for (const Area& area : areas) FillArea(target, area, texel, info.blockBytes);
        }
    }
    if (Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        for (const Area& area : areas) ClearDepthArea(state.depthStencil, area, Flags, Z, Stencil);
    }
    return D3D_OK;
}

// Copies from system memory to the default pool without conversion. The destination takes its size
// from the source rectangle, and the formats must match, so CopyPixels uses its straight row copy
// and can refuse only block areas that aren't aligned.
HRESULT Device::UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                              IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) {
    D3D9_CALL("IDirect3DDevice9::UpdateSurface");
    Guard guard(Mutex());
    Surface* src = ToSurface(pSourceSurface);
    Surface* dst = ToSurface(pDestinationSurface);
    if (!src || !dst || src->desc.Pool != D3DPOOL_SYSTEMMEM || dst->desc.Pool != D3DPOOL_DEFAULT ||
        src->desc.Format != dst->desc.Format || src->locks || dst->locks)
        return D3DERR_INVALIDCALL;
    const Area from = FromRect(pSourceRect, src);
    // No destination point means the top left corner. A 16 by 16 source area sent to point (8, 4)
    // covers columns 8 to 24 and rows 4 to 20, and all of it must fit.
    const LONG x = pDestPoint ? pDestPoint->x : 0, y = pDestPoint ? pDestPoint->y : 0;
    const Area to{x, y, x + (from.right - from.left), y + (from.bottom - from.top)};
    if (!InsideOf(src, from) || !InsideOf(dst, to) || !CopyPixels(src, from, dst, to)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Reads a render target back into system memory. Unlike draws and Clear, it reports
// D3DERR_DEVICELOST on a lost device, after the argument checks.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) {
    D3D9_CALL("IDirect3DDevice9::GetRenderTargetData");
    Guard guard(Mutex());
    Surface* src = ToSurface(pRenderTarget);
    Surface* dst = ToSurface(pDestSurface);
    if (!src || !dst || !(src->desc.Usage & D3DUSAGE_RENDERTARGET) || src->desc.MultiSampleType != D3DMULTISAMPLE_NONE ||
        dst->desc.Pool != D3DPOOL_SYSTEMMEM || src->desc.Format != dst->desc.Format ||
        src->desc.Width != dst->desc.Width || src->desc.Height != dst->desc.Height || dst->locks)
        return D3DERR_INVALIDCALL;
    if (Lost()) return D3DERR_DEVICELOST;
    // The result can be dropped: equal formats and sizes with both areas starting at 0 lead to the
    // straight copy, which doesn't refuse aligned areas.
    CopyPixels(src, WholeOf(src), dst, WholeOf(dst));
    return D3D_OK;
}

// Accepts swap chain 0 alone and leaves the checks on the destination surface to CopyFront.
HRESULT Device::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) {
    D3D9_CALL("IDirect3DDevice9::GetFrontBufferData");
    Guard guard(Mutex());
    if (iSwapChain != 0) return D3DERR_INVALIDCALL;
    return swapChain0->CopyFront(pDestSurface);
}

// Copies between default-pool surfaces, scaling and converting colours where needed. The filter is
// checked but doesn't reach CopyPixels, so point and linear give the same texels.
HRESULT Device::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                            IDirect3DSurface9* pDestSurface, const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) {
    D3D9_CALL("IDirect3DDevice9::StretchRect");
    Guard guard(Mutex());
    Surface* src = ToSurface(pSourceSurface);
    Surface* dst = ToSurface(pDestSurface);
    if (!src || !dst || src == dst || src->locks || dst->locks || src->desc.Pool != D3DPOOL_DEFAULT ||
        dst->desc.Pool != D3DPOOL_DEFAULT || Filter > D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    const bool depth = IsDepthFormat(src->desc.Format) || IsDepthFormat(dst->desc.Format);
    // Depth surfaces must be copied whole, at equal size and format, because CopyPixels has no
    // scaling or conversion for depth.
    if (depth && (pSourceRect || pDestRect || src->desc.Format != dst->desc.Format ||
                  src->desc.Width != dst->desc.Width || src->desc.Height != dst->desc.Height))
        return D3DERR_INVALIDCALL;
    // A colour destination must be a render target or have no usage flags at all; one created with
    // D3DUSAGE_DYNAMIC alone, for example, is refused.
    if (!depth && !(dst->desc.Usage & D3DUSAGE_RENDERTARGET) && dst->desc.Usage != 0) return D3DERR_INVALIDCALL;
    const Area from = FromRect(pSourceRect, src), to = FromRect(pDestRect, dst);
    if (!InsideOf(src, from) || !InsideOf(dst, to) || !CopyPixels(src, from, dst, to)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
    D3D9_CALL("IDirect3DDevice9::ColorFill");
    Guard guard(Mutex());
    Surface* surface = ToSurface(pSurface);
    BYTE texel[16];
    FormatInfo info{};
    if (!surface || surface->desc.Pool != D3DPOOL_DEFAULT || surface->locks ||
        !GetFormatInfo(surface->desc.Format, &info) || !EncodeColor(surface->desc.Format, color, texel))
        return D3DERR_INVALIDCALL;
    const Area area = FromRect(pRect, surface);
    // A rectangle reaching outside the surface is an error here, whereas Clear would clip it.
    if (!InsideOf(surface, area)) return D3DERR_INVALIDCALL;
    FillArea(surface, area, texel, info.blockBytes);
    return D3D_OK;
}

}  // namespace d3d9

// ---- Test side ---------------------------------------------------------------------------------------------
namespace d3d9_testing {

using d3d9::Guard;
using d3d9::Mutex;

namespace {

// These casts give null both for a null pointer and for an object of another implementation. The
// test functions below then answer with a default or do nothing.
d3d9::Device* AsDevice(IDirect3DDevice9* device) { return dynamic_cast<d3d9::Device*>(device); }
d3d9::Surface* AsSurface(IDirect3DSurface9* surface) { return dynamic_cast<d3d9::Surface*>(surface); }

// Finds a texel for the read functions, or returns null for a foreign surface or a position
// outside it. own is set on success alone. The pointer leads into the surface's own memory, so
// callers hold the Guard until they have read it.
const BYTE* TexelOf(IDirect3DSurface9* surface, UINT x, UINT y, d3d9::Surface** own) {
    d3d9::Surface* s = AsSurface(surface);
    if (!s || x >= s->desc.Width || y >= s->desc.Height) return nullptr;
    *own = s;
    return s->Texel(x, y);
}

}  // namespace

void LoseDevice(IDirect3DDevice9* device, unsigned lostAnswers) {
    Guard guard(Mutex());
    if (d3d9::Device* d = AsDevice(device)) {
        // A non-zero count starts the device in state 1 with that many answers to give; a count of
        // 0 puts it straight into state 2.
        d->lostState = lostAnswers ? 1 : 2;
        d->lostAnswers = lostAnswers;
    }
}

bool IsDeviceLost(IDirect3DDevice9* device) {
    Guard guard(Mutex());
    d3d9::Device* d = AsDevice(device);
    return d && d->Lost();
}

unsigned SuccessfulResets(IDirect3DDevice9* device) {
    Guard guard(Mutex());
    d3d9::Device* d = AsDevice(device);
    return d ? d->resets : 0;
}

unsigned PresentCount(IDirect3DDevice9* device) {
    Guard guard(Mutex());
    d3d9::Device* d = AsDevice(device);
    return d ? d->swapChain0->presents : 0;
}

unsigned PresentCount(IDirect3DSwapChain9* swapChain) {
    Guard guard(Mutex());
    auto* chain = dynamic_cast<d3d9::SwapChain*>(swapChain);
    return chain ? chain->presents : 0;
}

DWORD LastGammaFlags(IDirect3DDevice9* device) {
    Guard guard(Mutex());
    d3d9::Device* d = AsDevice(device);
    // All bits set marks a device that isn't this layer's, since 0 could be taken for real flags.
    return d ? d->gammaFlags : 0xFFFFFFFFu;
}

int SceneDepth(IDirect3DDevice9* device) {
    Guard guard(Mutex());
    d3d9::Device* d = AsDevice(device);
    return d ? d->sceneDepth : 0;
}

// Returns a copy made under the lock, so later draws or ClearDraws don't disturb the list a test
// is looking at. It holds refused draws too, and at most the newest 8192 records.
std::vector<DrawRecord> Draws(IDirect3DDevice9* device) {
    Guard guard(Mutex());
    d3d9::Device* d = AsDevice(device);
    return d ? d->draws : std::vector<DrawRecord>{};
}

// Sets how many pixel shader constant registers later draws log. Any number above 0 also switches
// on the logging of pixel bools and sampler states; 0 turns all three off. Records already logged
// stay as they are.
void RecordPixelConstants(IDirect3DDevice9* device, UINT registers) {
    Guard guard(Mutex());
    if (d3d9::Device* d = AsDevice(device)) d->recordedPixelConstants = registers;
}

void ClearDraws(IDirect3DDevice9* device) {
    Guard guard(Mutex());
    if (d3d9::Device* d = AsDevice(device)) d->draws.clear();
}

// S_FALSE is what a Direct3D 9 query answers while its result isn't ready, so there is no data
// with it.
QueryAnswer PendingAnswer() { return {S_FALSE, {}}; }

QueryAnswer DwordAnswer(DWORD value) {
    QueryAnswer answer{S_OK, std::vector<BYTE>(4)};
    std::memcpy(answer.data.data(), &value, 4);
    return answer;
}

// Replaces whatever script the query had, so answers left over from an earlier call are lost.
void ScriptQuery(IDirect3DQuery9* query, const std::vector<QueryAnswer>& answers) {
    Guard guard(Mutex());
    if (auto* q = dynamic_cast<d3d9::Query*>(query)) q->script.assign(answers.begin(), answers.end());
}

// Returns a texel's raw bytes without decoding them. Smaller texels fill the low bytes and leave
// the rest 0, so the bytes 34 12 of a 16-bit format read as 0x1234; of larger ones the first 4
// bytes are returned. A position outside the surface also gives 0, so a 0 alone doesn't prove the
// texel was read.
DWORD ReadTexel(IDirect3DSurface9* surface, UINT x, UINT y) {
    Guard guard(Mutex());
    d3d9::Surface* s = nullptr;
    const BYTE* texel = TexelOf(surface, x, y, &s);
    if (!texel) return 0;
    d3d9::FormatInfo info{};
    d3d9::GetFormatInfo(s->desc.Format, &info);
    DWORD value = 0;
    std::memcpy(&value, texel, std::min<UINT>(4, info.blockBytes));
    return value;
}

// Decodes the texel to a D3DCOLOR, so surfaces of different colour formats can be compared. The
// answer is 0 for a position outside or a format that sets no colour.
D3DCOLOR ReadPixel(IDirect3DSurface9* surface, UINT x, UINT y) {
    Guard guard(Mutex());
    d3d9::Surface* s = nullptr;
    const BYTE* texel = TexelOf(surface, x, y, &s);
    D3DCOLOR color = 0;
    if (texel) d3d9::DecodeColor(s->desc.Format, texel, &color);
    return color;
}

float ReadDepth(IDirect3DSurface9* surface, UINT x, UINT y) {
    Guard guard(Mutex());
    d3d9::Surface* s = nullptr;
    const BYTE* texel = TexelOf(surface, x, y, &s);
    float z = 0.0f;
    // Null for the stencil output asks for the depth part alone; ReadStencil does the reverse.
    if (texel) d3d9::DecodeDepthStencil(s->desc.Format, texel, &z, nullptr);
    return z;
}

DWORD ReadStencil(IDirect3DSurface9* surface, UINT x, UINT y) {
    Guard guard(Mutex());
    d3d9::Surface* s = nullptr;
    const BYTE* texel = TexelOf(surface, x, y, &s);
    DWORD stencil = 0;
    if (texel) d3d9::DecodeDepthStencil(s->desc.Format, texel, nullptr, &stencil);
    return stencil;
}

D3DCOLOR BackBufferPixel(IDirect3DDevice9* device, UINT x, UINT y) {
    Guard guard(Mutex());
    d3d9::Device* d = AsDevice(device);
    // ReadPixel takes the same mutex while this function still holds it, so Mutex() must allow one
    // thread to lock it twice.
    return d ? ReadPixel(d->swapChain0->backBuffers[0].get(), x, y) : 0;
}

// The distance in bytes from one row to the next as the surface stores it, which a test needs to
// step through locked memory; 0 for a foreign surface.
UINT SurfacePitch(IDirect3DSurface9* surface) {
    Guard guard(Mutex());
    d3d9::Surface* s = AsSurface(surface);
    return s ? s->pitch : 0;
}

}  // namespace d3d9_testing
