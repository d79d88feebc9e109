// The loader of mesh records (type 13928). A record is walked twice: the
// first walk checks that every count, range and index holds together and
// fits the bytes, the second creates the mesh and its buffers. So a damaged
// record gives no mesh and leaves nothing allocated.
#include <emmintrin.h>
#include <zlib.h>

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/models/mesh/detail/GRO_VertexCodec.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

struct meshload_st_Keys {
    const uint32_t* m_pulKeys;
    uint32_t m_ulCount;
    uint32_t m_ulNext;
    uint32_t take() { return m_ulNext < m_ulCount ? m_pulKeys[m_ulNext++] : 0xFFFFFFFFu; }
};

// What the checking walk learns and the creating walk uses.
struct meshload_st_Plan {
    uint8_t m_ucElementCount;
    uint32_t m_ulFlags;
    GRO_st_MeshElement m_astElements[255];   // names not created
    uint16_t m_uwVertexCount;
    uint32_t m_ulIndexCount;
    bool m_bVertexData;
    bool m_bIndexBuffer;
};

// The bytes of the morph-target set at the cursor (its counts and every
// target), or 0 when its targets run past the bytes left.
size_t meshload_ulMorphSetBytes(const uint8_t* pucData, size_t ulSize) {
    ByteReader in(pucData, ulSize);
    const uint8_t targets = in.u8();
    const uint16_t vertices = in.u16();
    const size_t bytes = size_t(targets) * (4 + size_t(vertices) * 12);
    if (!in.ok() || bytes > in.remaining()) return 0;
    return in.offset() + bytes;
}

void meshload_vRefuseMorphSet() {
    DBG_fn_vError("mesh: a morph-target set is refused: its targets run past the record\n");
}

bool meshload_bFail(const char* pcWhat) {
    DBG_fn_vError("mesh: the record is refused: %s\n", pcWhat);
    return false;
}

uint32_t meshload_ulStreamVertexSize(uint32_t ulFlags) { return (ulFlags & GRO_C_MeshCompressed) ? 32u : 64u; }

// Fills a locked vertex buffer of count vertices from stream vertices.
void meshload_vFillVertices(const uint8_t* pucStream, uint8_t* pucOut, uint32_t ulCount, uint32_t ulFlags,
                            bool bWiden) {
    const bool skinned = ulFlags & GRO_C_MeshSkinned;
    const bool current = ulFlags & GRO_C_MeshCurrentLayout;
    const bool compressed = ulFlags & GRO_C_MeshCompressed;
    if (!compressed) {
        if (!skinned) {
            std::memcpy(pucOut, pucStream, size_t(ulCount) * 64);
            return;
        }
        for (uint32_t v = 0; v < ulCount; ++v) {
            if (current) GRO_fn_vCopySkinned64(pucStream + 64 * v, pucOut + 64 * v);
            else GRO_fn_vConvertOlderSkinned64(pucStream + 64 * v, pucOut + 64 * v);
        }
        return;
    }
    if (!bWiden && !(skinned && !current)) {
        // Kept at 32 bytes in the current layout: the stream's own bytes.
        std::memcpy(pucOut, pucStream, size_t(ulCount) * 32);
        return;
    }
    const uint32_t outSize = bWiden ? 40u : 32u;
    for (uint32_t v = 0; v < ulCount; ++v) {
        const uint8_t* in = pucStream + 32 * v;
        uint8_t* out = pucOut + outSize * v;
        uint8_t head[32];
        std::memcpy(head, in, 32);
        if (skinned && !current) GRO_fn_vConvertOlderSkinnedHead(in, head);
        if (bWiden) GRO_fn_vWidenVertex(head, out);
        else std::memcpy(out, head, 32);
    }
}

// The lowest and highest of count little-endian 16-bit indices (kept when
// count is 0), eight at a time in the lanes of one register: the bounds of a
// whole index buffer cost about what copying it does.
void meshload_vIndexBounds(const uint8_t* pucIndices, uint32_t ulCount, uint32_t* pulLowest, uint32_t* pulHighest) {
    // Signed 16-bit lanes: indices are shifted by 0x8000 to compare unsigned.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    __m128i low = _mm_set1_epi16(static_cast<int16_t>(*pulLowest ^ 0x8000u));
    __m128i high = _mm_set1_epi16(static_cast<int16_t>(*pulHighest ^ 0x8000u));
    uint32_t i = 0;
    for (; i + 8 <= ulCount; i += 8) {
        const __m128i v = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pucIndices + 2 * size_t(i))), bias);
        low = _mm_min_epi16(low, v);
        high = _mm_max_epi16(high, v);
    }
    alignas(16) int16_t lows[8], highs[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
    uint32_t lowest = 0xFFFFu, highest = 0;
    for (int k = 0; k < 8; ++k) {
        const uint32_t l = static_cast<uint16_t>(lows[k]) ^ 0x8000u, h = static_cast<uint16_t>(highs[k]) ^ 0x8000u;
        lowest = l < lowest ? l : lowest;
        highest = h > highest ? h : highest;
    }
    for (; i < ulCount; ++i) {
        const uint32_t index = uint32_t(pucIndices[2 * size_t(i)]) | uint32_t(pucIndices[2 * size_t(i) + 1]) << 8;
        lowest = index < lowest ? index : lowest;
        highest = index > highest ? index : highest;
    }
    *pulLowest = lowest;
    *pulHighest = highest;
}

// The body from the element entries on. With pstMesh null it only checks.
bool meshload_bWalk(ByteReader& in, meshload_st_Keys& keys, meshload_st_Plan& plan, GRO_cl_Mesh* pstMesh) {
    const uint32_t flags = plan.m_ulFlags;
    // Elements.
    for (uint32_t e = 0; e < plan.m_ucElementCount; ++e) {
        GRO_st_MeshElement el{};
        el.m_uwFirstVertex = in.u16();
        el.m_uwVertexCount = in.u16();
        el.m_uwStartIndex = in.u16();
        el.m_uwPrimitiveCount = in.u16();
        const uint8_t type = in.u8();
        el.m_ucPrimitiveType = type >= 1 && type <= 5 ? type : 4;
        el.m_ucMaterialSlot = in.u8();
        const uint8_t length = in.u8();
        const uint8_t* chars = in.view(length);
        if (!in.ok()) return meshload_bFail("its element entries run past its end");
        if (pstMesh) {
            GRO_st_MeshElement& target = pstMesh->element(e);
            GRO_fn_vResetMeshElement(&target);
            target = el;
            target.m_pstName = nullptr;
            GRO_fn_vSetElementName(&target, GRO_fn_pstNewElementName(reinterpret_cast<const char*>(chars), length));
        } else {
            plan.m_astElements[e] = el;
        }
    }
    // Vertex size and count, index count.
    plan.m_bVertexData = !(flags & GRO_C_MeshNoVertices);
    uint32_t streamSize = 0;
    if (plan.m_bVertexData) {
        streamSize = in.u8();
        plan.m_uwVertexCount = in.u16();
        if (in.ok() && streamSize != meshload_ulStreamVertexSize(flags))
            return meshload_bFail("its vertex size does not match its vertex layout");
    }
    plan.m_ulIndexCount = in.u32();
    if (!in.ok()) return meshload_bFail("its vertex and index counts run past its end");
    // Vertices.
    if (plan.m_bVertexData) {
        const uint8_t* stream = in.view(size_t(plan.m_uwVertexCount) * streamSize);
        if (!stream) return meshload_bFail("it holds fewer vertices than it announces");
        if (pstMesh && plan.m_uwVertexCount) {
            const bool widen = (flags & GRO_C_MeshCompressed) && !GDRV_fn_bSupportsDec3N();
            const uint32_t deviceSize = (flags & GRO_C_MeshCompressed) ? (widen ? 40u : 32u) : 64u;
            pstMesh->m_ucVertexSize = static_cast<uint8_t>(deviceSize);
            pstMesh->m_uwVertexCount = plan.m_uwVertexCount;
            GDRV_st_BufferHandle* handle = GDRV_fn_pstCreateVertexBuffer(deviceSize * plan.m_uwVertexCount, 2);
            IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(handle);
            void* out = nullptr;
            // Every byte of the new buffer is written below: discarding it
            // spares the device clearing it first.
            if (buffer && SUCCEEDED(buffer->Lock(0, 0, &out, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) {
                meshload_vFillVertices(stream, static_cast<uint8_t*>(out), plan.m_uwVertexCount, flags, widen);
                buffer->Unlock();
                GDRV_fn_vAddBufferRef(handle);
                pstMesh->m_pstVertexBuffer = handle;
            } else {
                DBG_fn_vError("mesh: its vertex buffer of %u vertices could not be created\n",
                              unsigned(plan.m_uwVertexCount));
                GDRV_fn_vReleaseVertexBuffer(handle);
            }
        }
        if (pstMesh) pstMesh->m_uwVertexCount = plan.m_uwVertexCount;
    }
    // Indices.
    plan.m_bIndexBuffer = plan.m_ulIndexCount > 0 && (!(flags & GRO_C_MeshLodData) || !plan.m_bVertexData);
    if (plan.m_ulIndexCount > in.remaining() / 2) return meshload_bFail("it holds fewer indices than it announces");
    const uint8_t* indices = in.view(size_t(plan.m_ulIndexCount) * 2);
    if (!pstMesh) {
        // Each element's ranges must lie in its buffers, and each index it
        // draws in the vertex range it gives the draw.
        for (uint32_t e = 0; e < plan.m_ucElementCount; ++e) {
            const GRO_st_MeshElement& el = plan.m_astElements[e];
            if (plan.m_bVertexData && uint32_t(el.m_uwFirstVertex) + el.m_uwVertexCount > plan.m_uwVertexCount)
                return meshload_bFail("an element's vertex range lies outside its vertex buffer");
            const uint32_t count = GRO_fn_ulElementIndexCount(&el);
            if (!plan.m_bIndexBuffer) {
                // Drawn without indices: from its first vertex on. (Records
                // whose indices are skipped for level-of-detail data describe
                // index ranges of another buffer and are left as they are.)
                if (plan.m_bVertexData && plan.m_ulIndexCount == 0 &&
                    uint32_t(el.m_uwFirstVertex) + count > plan.m_uwVertexCount)
                    return meshload_bFail("an element draws past its vertex buffer");
                continue;
            }
            if (uint32_t(el.m_uwStartIndex) + count > plan.m_ulIndexCount)
                return meshload_bFail("an element's index range lies outside its index buffer");
            if (!plan.m_bVertexData) continue;
            // The bounds of the element's indices first: when they lie in its
            // range, so does every index; otherwise the walk below names the
            // first that does not.
            uint32_t lowest = 0xFFFFu, highest = 0;
            meshload_vIndexBounds(indices + 2 * size_t(el.m_uwStartIndex), count, &lowest, &highest);
            if (count == 0 || (highest < plan.m_uwVertexCount && lowest >= el.m_uwFirstVertex &&
                               highest < uint32_t(el.m_uwFirstVertex) + el.m_uwVertexCount))
                continue;
            for (uint32_t i = el.m_uwStartIndex; i < el.m_uwStartIndex + count; ++i) {
                const uint32_t index = uint32_t(indices[2 * i]) | uint32_t(indices[2 * i + 1]) << 8;
                if (index >= plan.m_uwVertexCount)
                    return meshload_bFail("an index lies at or beyond its vertex count");
                if (index < el.m_uwFirstVertex || index >= uint32_t(el.m_uwFirstVertex) + el.m_uwVertexCount)
                    return meshload_bFail("an index lies outside its element's vertex range");
            }
        }
    } else if (plan.m_bIndexBuffer) {
        GDRV_st_BufferHandle* handle = GDRV_fn_poCreateIndexBuffer(plan.m_ulIndexCount, 2);
        IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(handle);
        void* out = nullptr;
        if (buffer && SUCCEEDED(buffer->Lock(0, 0, &out, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) {
            std::memcpy(out, indices, size_t(plan.m_ulIndexCount) * 2);
            buffer->Unlock();
            GDRV_fn_vAddBufferRef(handle);
            pstMesh->m_pstIndexBuffer = handle;
        } else {
            DBG_fn_vError("mesh: its index buffer of %u indices could not be created\n", unsigned(plan.m_ulIndexCount));
            GDRV_fn_vReleaseIndexBuffer(handle);
        }
    }
    // Box.
    float box[6];
    for (float& f : box) f = in.f32();
    if (!in.ok()) return meshload_bFail("its box runs past its end");
    if (pstMesh) GRO_fn_vSetMeshBox(pstMesh, box);
    // Levels of detail.
    if ((flags & GRO_C_MeshLodData) && (flags & GRO_C_MeshNoVertices)) {
        in.skip(1);
        const uint32_t steps = in.u32();
        const uint8_t levels = in.u8();
        const uint8_t ranges = in.u8();
        if (!in.ok() || steps > in.remaining() / 5) return meshload_bFail("its level-of-detail steps run past its end");
        if (ranges != plan.m_ucElementCount)
            return meshload_bFail("its level-of-detail ranges do not match its elements");
        GRO_st_MeshLod* lod = nullptr;
        if (pstMesh) {
            lod = GRO_fn_pstNewMeshLod();
            lod->m_ulStepCount = steps;
            lod->m_ucLevelCount = levels;
            lod->m_ucRangeCount = ranges;
            if (steps) lod->m_pstSteps = static_cast<GRO_st_LodStep*>(MEM_fn_pvAlloc(uint32_t(steps * sizeof(GRO_st_LodStep))));
            if (levels) lod->m_pstLevels = static_cast<GRO_st_LodLevel*>(MEM_fn_pvAlloc(levels * uint32_t(sizeof(GRO_st_LodLevel))));
            if (ranges) lod->m_pstRanges = static_cast<GRO_st_LodRange*>(MEM_fn_pvAlloc(ranges * uint32_t(sizeof(GRO_st_LodRange))));
            GRO_fn_vSetMeshLod(pstMesh, lod);
        }
        const GRO_st_MeshElement* elements = pstMesh ? pstMesh->pstElements() : plan.m_astElements;
        auto fits = [&](uint32_t element, uint32_t start, uint32_t primitives) {
            if (!plan.m_bIndexBuffer) return true;
            return start + GRO_fn_ulIndexCountOf(elements[element].m_ucPrimitiveType, primitives) <= plan.m_ulIndexCount;
        };
        for (uint32_t s = 0; s < steps; ++s) {
            GRO_st_LodStep step{};
            step.m_uwStartIndex = in.u16();
            step.m_uwPrimitiveCount = in.u16();
            step.m_ucElement = in.u8();
            if (!pstMesh) {
                const uint32_t element = step.m_ucElement & 0x7Fu;
                if (element >= plan.m_ucElementCount) return meshload_bFail("a level-of-detail step names a missing element");
                if (!fits(element, step.m_uwStartIndex, step.m_uwPrimitiveCount))
                    return meshload_bFail("a level-of-detail step lies outside its index buffer");
            } else {
                lod->m_pstSteps[s] = step;
            }
        }
        for (uint32_t l = 0; l < levels; ++l) {
            GRO_st_LodLevel level{};
            level.m_ulFirstStep = in.u32();
            level.m_ulValue = in.u32();
            if (!pstMesh && in.ok() && level.m_ulFirstStep > steps)
                return meshload_bFail("a level of detail starts beyond its steps");
            if (pstMesh) lod->m_pstLevels[l] = level;
        }
        for (uint32_t r = 0; r < ranges; ++r) {
            GRO_st_LodRange range{};
            range.m_uwPrimitives0 = in.u16();
            range.m_uwStart0 = in.u16();
            range.m_uwPrimitives1 = in.u16();
            range.m_uwStart1 = in.u16();
            range.m_ulLevel1 = in.u32();
            if (!pstMesh && in.ok() &&
                (!fits(r, range.m_uwStart0, range.m_uwPrimitives0) || !fits(r, range.m_uwStart1, range.m_uwPrimitives1)))
                return meshload_bFail("a level-of-detail range lies outside its index buffer");
            if (pstMesh) lod->m_pstRanges[r] = range;
        }
        if (!in.ok()) return meshload_bFail("its level-of-detail block runs past its end");
    }
    if (flags & GRO_C_MeshSkipBlock28) in.skip(28);
    // Surface block.
    if (flags & GRO_C_MeshSurface) {
        const uint32_t word = in.u32();
        const uint32_t version = word >> 24;
        float params[7];
        const int order[5] = {0, 1, 4, 5, 6};
        if (pstMesh) std::memcpy(params, pstMesh->m_stSurface.m_afParams, sizeof params);
        for (int i : order) params[i] = in.f32();
        if (version >= 2) {
            params[2] = in.f32();
            params[3] = in.f32();
        }
        uint32_t triangles = 0;
        const uint8_t* triangleBytes = nullptr;
        if (version >= 4) {
            triangles = in.u32();
            if (!in.ok() || triangles > in.remaining() / 136) return meshload_bFail("its surface triangles run past its end");
            triangleBytes = in.view(size_t(triangles) * 136);
        }
        uint32_t key = 0xFFFFFFFFu;
        if (version >= 3) key = keys.take();
        if (!in.ok()) return meshload_bFail("its surface block runs past its end");
        if (pstMesh) {
            GRO_st_SurfaceBlock& s = pstMesh->m_stSurface;
            s.m_ulValue = word & 0xFFFFFFu;
            std::memcpy(s.m_afParams, params, sizeof params);
            s.m_pvLinked = nullptr;
            s.m_ulTriangleCount = triangles;
            if (triangles) {
                s.m_pstTriangles = static_cast<GDRV_st_ScatterTriangle*>(MEM_fn_pvAlloc(triangles * 136u));
                // Stream order: per corner position, colour, texture pair,
                // corner value; then the triangle's value.
                for (uint32_t t = 0; t < triangles; ++t) {
                    ByteReader tri(triangleBytes + size_t(t) * 136, 136);
                    GDRV_st_ScatterTriangle& out = s.m_pstTriangles[t];
                    for (int k = 0; k < 3; ++k) {
                        for (float& f : out.m_aafPosition[k]) f = tri.f32();
                        for (float& f : out.m_aafColour[k]) f = tri.f32();
                        for (float& f : out.m_aafTexCoord[k]) f = tri.f32();
                        out.m_afCornerValue[k] = tri.f32();
                    }
                    out.m_fValue = tri.f32();
                }
            }
            // The scatter draw reads the linked record as a mesh: a key that
            // names another record is refused.
            if (key != 0xFFFFFFFFu && !LOA_fn_bRequestLoadAs(key, GRO_C_MeshType, LOA_k_AddReference, 0, &s.m_pvLinked))
                s.m_pvLinked = nullptr;
        }
    }
    // Morph targets (meshes with vertex data only). A set whose targets run
    // past the record is refused on its own: the mesh loads without it, and
    // as nothing follows the targets then, keeps a new mesh's tail value.
    if ((flags & GRO_C_MeshMorphTargets) && plan.m_bVertexData) {
        const size_t bytes = meshload_ulMorphSetBytes(in.cursor(), in.remaining());
        if (!bytes) {
            if (!pstMesh) meshload_vRefuseMorphSet();
            in.skip(in.remaining());
            return true;
        }
        if (pstMesh) {
            GRO_st_MorphTargetSet* set = GRO_fn_pstReadMorphTargetSet(in.cursor(), bytes, nullptr);
            GRO_fn_vSetMeshMorphTargets(pstMesh, set);
            if (set) --set->m_uwRefCount;   // the set came with its own reference
        }
        in.skip(bytes);
    }
    const uint8_t tail = in.u8();
    if (!in.ok()) return meshload_bFail("it ends before its tail byte");
    if (pstMesh) pstMesh->m_ucTail = tail;
    return true;
}

// zlib stream to exactly `unpacked` bytes on the engine heap, or null.
uint8_t* meshload_pucInflate(const uint8_t* pucStream, size_t ulStreamLength, uint32_t ulUnpacked) {
    // Deflate does not pack better than about 1032 to 1; a size beyond that
    // (up to 4 GB in a damaged record) is refused before anything is allocated.
    if (uint64_t(ulUnpacked) > uint64_t(ulStreamLength) * 1032u + 64u) {
        meshload_bFail("its packed body cannot unpack to the size it announces");
        return nullptr;
    }
    auto* buffer = static_cast<uint8_t*>(MEM_fn_pvAlloc(ulUnpacked ? ulUnpacked : 1));
    uLongf out = ulUnpacked;
    const int result = uncompress(buffer, &out, pucStream, static_cast<uLong>(ulStreamLength));
    if (result != Z_OK || out != ulUnpacked) {
        MEM_fn_vFree(buffer);
        meshload_bFail("its packed body does not unpack to the size it announces");
        return nullptr;
    }
    return buffer;
}

}  // namespace

GRO_st_MorphTargetSet* GRO_fn_pstReadMorphTargetSet(const uint8_t* pucData, size_t ulSize, size_t* pulUsed) {
    if (pulUsed) *pulUsed = 0;
    // Measured before anything is made: damaged counts would otherwise ask
    // for a buffer of up to 200 MB only to refuse it.
    if (!meshload_ulMorphSetBytes(pucData, ulSize)) {
        meshload_vRefuseMorphSet();
        return nullptr;
    }
    ByteReader in(pucData, ulSize);
    const uint8_t targets = in.u8();
    const uint16_t vertices = in.u16();
    const size_t targetBytes = size_t(vertices) * 12;
    GRO_st_MorphTargetSet* set = GRO_fn_pstCreateMorphTargetSet(targets, vertices);
    set->m_uwRefCount = 1;
    GDRV_st_BufferHandle* buffer = set->m_pstBuffer;
    for (uint32_t t = 0; t < targets; ++t) {
        const uint32_t key = in.u32();
        const uint8_t* floats = in.view(targetBytes);
        if (!in.ok()) {
            meshload_vRefuseMorphSet();
            GRO_fn_vReleaseMorphTargetSet(set);
            return nullptr;
        }
        set->m_astTargets[t].m_ulKey = key;
        // A range that cannot be locked stays unwritten; its bytes are read
        // all the same, so the next target reads its own.
        void* out = nullptr;
        if (GDRV_fn_bLockVertexBufferHolder(buffer, &out, set->m_astTargets[t].m_ulOffset, uint32_t(targetBytes),
                                            GDRV_C_LockNoOverwrite)) {
            std::memcpy(out, floats, targetBytes);
            GDRV_fn_vUnlockVertexBufferHolder(buffer);
        }
    }
    if (pulUsed) *pulUsed = in.offset();
    return set;
}

GRO_st_MorphTargetSet* GRO_fn_pstLoadMorphTargetSet() {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || !r->m_pucDataCursor || !r->m_pucPayloadStart || r->m_pucDataCursor < r->m_pucPayloadStart) return nullptr;
    const size_t consumed = size_t(r->m_pucDataCursor - r->m_pucPayloadStart);
    if (consumed > r->m_ulRemaining) return nullptr;
    size_t used = 0;
    GRO_st_MorphTargetSet* set = GRO_fn_pstReadMorphTargetSet(r->m_pucDataCursor, r->m_ulRemaining - consumed, &used);
    r->m_pucDataCursor += used;
    return set;
}

GRO_cl_Mesh* GRO_fn_pstReadMesh(const uint8_t* pucBody, size_t ulBodySize, const uint32_t* pulKeys,
                                uint32_t ulKeyCount) {
    ByteReader head(pucBody, ulBodySize);
    meshload_st_Plan plan;
    plan.m_ucElementCount = head.u8();
    const float lead = head.f32();
    plan.m_ulFlags = head.u32();
    if (plan.m_ulFlags & GRO_C_MeshSkipField16) {
        head.skip(2);
        plan.m_ulFlags &= ~GRO_C_MeshSkipField16;
    }
    if (!head.ok()) {
        meshload_bFail("it ends inside its head");
        return nullptr;
    }
    uint8_t* unpacked = nullptr;
    const uint8_t* body = head.cursor();
    size_t bodySize = head.remaining();
    if (plan.m_ulFlags & GRO_C_MeshPacked) {
        const uint32_t size = head.u32();
        if (!head.ok()) {
            meshload_bFail("it ends inside its packed size");
            return nullptr;
        }
        unpacked = meshload_pucInflate(head.cursor(), head.remaining(), size);
        if (!unpacked) return nullptr;
        body = unpacked;
        bodySize = size;
        plan.m_ulFlags &= ~GRO_C_MeshPacked;
    }
    GRO_cl_Mesh* mesh = nullptr;
    {
        ByteReader check(body, bodySize);
        meshload_st_Keys keys{pulKeys, ulKeyCount, 0};
        if (meshload_bWalk(check, keys, plan, nullptr)) {
            mesh = GRO_fn_pstCreateMesh(plan.m_ucElementCount);
            mesh->m_fLead = lead;
            mesh->m_ulFlags = plan.m_ulFlags;
            ByteReader read(body, bodySize);
            meshload_st_Keys again{pulKeys, ulKeyCount, 0};
            meshload_bWalk(read, again, plan, mesh);
            if (mesh->m_pstVertexBuffer) mesh->m_ulFlags |= GRO_C_MeshCurrentLayout;
            GRO_fn_vSelectMeshFormat(mesh);
            if (plan.m_bVertexData && (mesh->m_ulFlags & GRO_C_MeshCompressed) && !GDRV_fn_bSupportsCompressedVertices())
                GRO_fn_vDecompressMeshVertices(mesh);
        }
    }
    if (unpacked) MEM_fn_vFree(unpacked);
    return mesh;
}

void* GRO_fn_lLoadMeshEntry(int32_t lEntry, const LOA_st_LoadContext&) {
    if (!LOA_fn_oOpenRecord(lEntry, GRO_C_MeshType, "mesh", LOA_k_RecordCursors).ok()) return nullptr;
    BIG_st_Reader* r = BIG_g_pstReader;
    if (r->m_ulRemaining == 0 || !r->m_pucPayloadStart) return nullptr;
    // The key list lies before the payload: a count word, then the keys.
    const uint8_t* keyBytes = r->m_pucKeyCursor;
    const uint32_t keyCount = keyBytes ? uint32_t((r->m_pucPayloadStart - keyBytes) / 4) : 0;
    uint32_t keys[64];
    uint32_t kept = keyCount < 64 ? keyCount : 64;
    for (uint32_t i = 0; i < kept; ++i) {
        const uint8_t* k = keyBytes + 4 * i;
        keys[i] = uint32_t(k[0]) | uint32_t(k[1]) << 8 | uint32_t(k[2]) << 16 | uint32_t(k[3]) << 24;
    }
    GRO_cl_Mesh* mesh = GRO_fn_pstReadMesh(r->m_pucPayloadStart, r->m_ulRemaining, keys, kept);
    r->m_pucDataCursor = r->m_pucPayloadStart + r->m_ulRemaining;
    return mesh;
}
