#pragma once
// The UI quad batch: every bound widget and font describes screen-aligned
// quads, and this packs them into one dynamic vertex buffer per frame and
// draws them as indexed triangle lists, in as few draws as state changes
// allow. Three batches share the buffer, each in its own fixed region: two
// textured slots and one untextured, vertex-coloured batch. A quad whose
// state differs from its batch's flushes the batch first; device state is
// set only where it differs from the last value set.
//
// A writer asks for room (SetTexturedBatchState / SetColouredBatchState give
// room for one quad, Reserve* for more), writes quads at the pointer it got
// and commits them; it keeps only the pointer the last call answered, since
// a full region is flushed and restarts at its start.
//
// Main thread only: the renderer's draw task.
#include <cstdint>
#include <xmmintrin.h>

struct GDRV_st_BufferHandle;
struct MAT_cl_Texture;

namespace quarn {

// The vertex of every UI quad; declaration 80 of the driver.
struct UIVertex {
    int16_t m_sX;        // UI pixels
    int16_t m_sY;
    int16_t m_sDepth;    // trunc(depth value * 32768)
    int16_t m_sW;        // always 1
    uint32_t m_ulColor;  // device order: alpha, red, green, blue from the top byte
    int16_t m_sU;        // trunc(u * 1024)
    int16_t m_sV;
};
static_assert(sizeof(UIVertex) == 16, "the UI vertex is the 16-byte declaration 80");

// What the quad writers take. Corners are top-left, bottom-left,
// bottom-right, top-right; the offset is added to every corner, the skew to
// the x of both top corners.
struct QuadDesc {
    float m_fLeft;
    float m_fRight;
    float m_fTop;
    float m_fBottom;
    float m_fOffsetX;
    float m_fOffsetY;
    float m_fDepth;
    float m_fTopSkew;
    float m_fULeft;
    float m_fVTop;
    float m_fURight;
    float m_fVBottom;
    uint32_t m_ulColor;  // device order, all four corners
};

// The state of a textured batch. Shaders are indices into the driver's
// simple shaders.
struct QuadBatchState {
    int8_t m_cVertexShader;
    int8_t m_cPixelShader;
    int8_t m_cMaskMode;         // the display stack's mask mode the quads are drawn at
    int8_t m_cBlendKey;         // the blending mode the two factors were made from
    int16_t m_sSourceBlend;     // D3DBLEND
    int16_t m_sDestinationBlend;
    int16_t m_sAddressU;        // D3DTEXTUREADDRESS of sampler 0
    int16_t m_sAddressV;
    MAT_cl_Texture* m_pTexture;  // null: no texture on stage 0
};

inline bool operator==(const QuadBatchState& a, const QuadBatchState& b) {
    return a.m_cVertexShader == b.m_cVertexShader && a.m_cPixelShader == b.m_cPixelShader &&
           a.m_cMaskMode == b.m_cMaskMode && a.m_cBlendKey == b.m_cBlendKey &&
           a.m_sSourceBlend == b.m_sSourceBlend && a.m_sDestinationBlend == b.m_sDestinationBlend &&
           a.m_sAddressU == b.m_sAddressU && a.m_sAddressV == b.m_sAddressV && a.m_pTexture == b.m_pTexture;
}

constexpr uint32_t kQuadBufferCount = 3;
constexpr uint32_t kQuadBufferBytes = 172800;   // 10,800 vertices
constexpr uint32_t kTexturedSlots = 2;
// Regions of each buffer, in vertices: slot 0, slot 1, the coloured batch.
constexpr uint32_t kSlotFirstVertex[kTexturedSlots] = {0, 6000};
constexpr uint32_t kSlotQuadCapacity[kTexturedSlots] = {1500, 1000};
constexpr uint32_t kColouredFirstVertex = 10000;
constexpr uint32_t kColouredQuadCapacity = 200;
// Mask mode and blend key that no real state has: the next state is applied in full.
constexpr int8_t kNoMaskMode = 4;
constexpr int8_t kNoBlendKey = 27;
// Vertex and pixel shader of the coloured batch.
constexpr int8_t kColouredVertexShader = 3;
constexpr int8_t kColouredPixelShader = 2;
// Vertex shader of every bound widget's textured quads.
constexpr int8_t kTexturedVertexShader = 5;

// The last values the batch set on the device.
struct QuadDeviceCache {
    int8_t m_cMaskMode;
    int8_t m_cBlendKey;
    int8_t m_cVertexShader;
    int8_t m_cPixelShader;
    uint32_t m_ulAddressU;
    uint32_t m_ulAddressV;
    const MAT_cl_Texture* m_pTexture;
};

// The one batch record. Buffer handles come from the engine heap; the write
// pointers point into the locked current buffer between BeginQuadBatch and
// EndQuadBatch only.
struct QuadBatch {
    GDRV_st_BufferHandle* m_apBuffers[kQuadBufferCount + 1];  // null after the last
    uint32_t m_ulCurrent;                                       // 0-2
    UIVertex* m_apSlotWrite[kTexturedSlots];
    uint32_t m_aulSlotQuads[kTexturedSlots];
    uint32_t m_aulSlotFirstVertex[kTexturedSlots];
    UIVertex* m_pColouredWrite;
    uint32_t m_ulColouredQuads;
    uint32_t m_ulColouredFirstVertex;
    QuadDeviceCache m_stCache;
    QuadBatchState m_astSlotStates[kTexturedSlots];
    int32_t m_lColouredMaskMode;
    int32_t m_lColouredBlendKey;
    // Between BeginQuadBatch and EndQuadBatch: the current buffer's locked
    // bytes (null when it has none or its lock failed: writers then get a
    // scratch region nothing draws).
    uint8_t* m_pucLocked;
    uint8_t m_ucInFrame;
    // One past the last vertex of each region, in the bytes the write
    // pointers point into.
    UIVertex* m_apSlotEnd[kTexturedSlots];
    UIVertex* m_pColouredEnd;
};
extern QuadBatch g_QuadBatch;

// ---- Buffers -----------------------------------------------------------------------------------
// Creates the three buffers and their handles (one reference each) in
// buffers[0..2] and stores null in buffers[3]. A buffer the device refuses
// leaves a handle without buffer.
void CreateQuadBuffers(GDRV_st_BufferHandle** buffers);
// Drops one reference of each handle (the buffer and the handle go at 0)
// and stores null in every element.
void ReleaseQuadBuffers(GDRV_st_BufferHandle** buffers);
// The reset callbacks: release before a device reset, restore after it;
// the first argument is the buffer array.
void ReleaseQuadBuffersCallback(void* buffers, void*);
void RestoreQuadBuffers(void* buffers, void*);
// UI start-up: creates the buffers of g_QuadBatch and registers the pair
// with the driver's reset callbacks (once).
void StartQuadBuffers();
// Binding shut-down: releases the buffers and, while the driver exists,
// unregisters the pair.
void ShutdownQuadBuffers();
// Heap compaction: the buffer handles move with the engine heap.
void RelocateQuadBuffers();

// ---- The frame ---------------------------------------------------------------------------------
// Sets the UI's shader constants, declaration and states (saving eight
// states), resets the batches and the cache and locks the next buffer.
void BeginQuadBatch();
// Flushes what is left, unlocks and puts the eight saved states back.
void EndQuadBatch();

// ---- Textured slots (k = 0 or 1) ------------------------------------------------------------------
// Flushes slot k first when the state differs and the slot holds quads;
// the write pointer, with room for one quad.
inline UIVertex* SetTexturedBatchState(uint32_t k, const QuadBatchState& state);
// The write pointer with room for n quads: a slot without that room is
// flushed and restarts at its region's start. Null when n exceeds the
// region's capacity.
UIVertex* ReserveTexturedQuads(uint32_t k, uint32_t n);
// Counts n written quads; the write pointer after them, with room for one
// more (a full region is flushed and restarts).
inline UIVertex* CommitTexturedQuads(uint32_t k, uint32_t n);
void FlushTexturedSlot(uint32_t k);
// Slot 0, then slot 1.
void FlushTexturedQuadBatches();
// Draws slot k; 4 * its quad count.
uint32_t FlushTexturedQuadBatch(uint32_t k);

// ---- The coloured batch ---------------------------------------------------------------------------
// Flushes the batch first when the mask mode or blend key differs and it
// holds quads; the write pointer, with room for one quad.
UIVertex* SetColouredBatchState(int32_t maskMode, int32_t blendKey);
UIVertex* ReserveColouredQuads(uint32_t n);
UIVertex* CommitColouredQuads(uint32_t n);
// Draws the coloured batch; its quad count.
uint32_t FlushQuadBatch();
// The coloured batch's quads not yet drawn.
inline uint32_t ColouredQuadCount() { return g_QuadBatch.m_ulColouredQuads; }
inline uint32_t TexturedQuadCount(uint32_t k) { return k < kTexturedSlots ? g_QuadBatch.m_aulSlotQuads[k] : 0; }

// ---- Writers and states ---------------------------------------------------------------------------
// Four vertices at dst; positions truncated toward zero to 16 bits.
void WriteTexturedQuad(const QuadDesc& desc, UIVertex* dst);
// The same corners without skew; u and v stay as they are in the buffer.
void WriteColouredQuad(const QuadDesc& desc, UIVertex* dst);
// Blending mode 0-26 (others as 0) with the alpha-blend-first flag: vertex
// shader, blend key, factors and pixel shader. Also records the mode and
// the flag in the display stack's current-blend fields.
void MakeBlendState(QuadBatchState* state, int32_t mode, bool alphaBlendFirst);
// Framework addressing 1 mirror, 2 clamp, 3 border, anything else wrap.
void MakeAddressingState(QuadBatchState* state, int32_t modeU, int32_t modeV);
// Mask mode 0 none, 1 write the mask's depth, 2 and 3 use it; 4 and above
// set nothing.
void SetMaskMode(int32_t mode);
// A UI coordinate truncated toward zero to 16 bits, as the four-corner path
// truncates: a value past the 32-bit range, or not a number, gives the
// conversion's 0x80000000, whose low 16 bits are 0 (a plain cast would be
// undefined for it).
inline int16_t TruncToShort(float f) { return static_cast<int16_t>(_mm_cvttss_si32(_mm_set_ss(f))); }
// Framework colour (red in the low byte) to device order: red and blue swap.
constexpr uint32_t ToDeviceColor(uint32_t color) {
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

// ---- The per-quad paths, inline: a glyph run calls them once per quad ----------------------------
UIVertex* SetTexturedBatchStateSlow(uint32_t k, const QuadBatchState& state);
UIVertex* CommitTexturedQuadsSlow(uint32_t k, uint32_t n);

inline UIVertex* SetTexturedBatchState(uint32_t k, const QuadBatchState& state) {
    QuadBatch& b = g_QuadBatch;
    if (k < kTexturedSlots && b.m_astSlotStates[k] == state) {
        UIVertex* write = b.m_apSlotWrite[k];
        if (write && write + 4 <= b.m_apSlotEnd[k]) return write;
    }
    return SetTexturedBatchStateSlow(k, state);
}

inline UIVertex* CommitTexturedQuads(uint32_t k, uint32_t n) {
    QuadBatch& b = g_QuadBatch;
    if (k < kTexturedSlots) {
        UIVertex* write = b.m_apSlotWrite[k];
        // Room for the quads and one more after them.
        if (write && n < kSlotQuadCapacity[k] && write + 4 * (n + 1) <= b.m_apSlotEnd[k]) {
            b.m_aulSlotQuads[k] += n;
            b.m_apSlotWrite[k] = write + 4 * n;
            return b.m_apSlotWrite[k];
        }
    }
    return CommitTexturedQuadsSlow(k, n);
}

}  // namespace quarn
