/*
 * Gathers UI quads in dynamic vertex buffers and draws them in runs that share a state. Each
 * buffer is divided into regions, one per textured slot and one for coloured quads, and
 * g_QuadBatch keeps a write pointer, a first undrawn vertex and a quad count for each. Callers set
 * a state, write at the pointer they get and commit; a flush draws what was committed and locks
 * the buffer again. BeginQuadBatch opens the frame and EndQuadBatch draws the rest and restores
 * the saved render states. Device states pass through m_stCache, so a flush sends only changes.
 */
#include "ui/binding/detail/GUI_QuadBatch.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/widgets/Widgets.h"
#include "platform/kernel/kernel_api.h"

namespace quarn {

QuadBatch g_QuadBatch{};

namespace {

constexpr uint32_t kVertexBytes = sizeof(UIVertex);
constexpr uint32_t kQuadBytes = 4 * kVertexBytes;
constexpr uint8_t kBufferFlags = GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly;

// The eight states a UI frame saves and puts back.
constexpr uint32_t kSavedStates[8] = {D3DRS_CULLMODE,     D3DRS_ZENABLE,       D3DRS_ZWRITEENABLE,
                                      D3DRS_ZFUNC,        D3DRS_ALPHATESTENABLE, D3DRS_STENCILENABLE,
                                      D3DRS_BLENDOP,      D3DRS_COLORWRITEENABLE};

// Where quads go while the current buffer has no locked bytes (device lost
// or lock refused): written, never drawn.
alignas(16) uint8_t s_aucScratch[kQuadBufferBytes];

// Gives null for a driver without a device too, so callers need a single test.
GDRV_cl_Driver* Driver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

GDRV_st_BufferHandle* CurrentBuffer() {
    const QuadBatch& b = g_QuadBatch;
    return b.m_ulCurrent < kQuadBufferCount ? b.m_apBuffers[b.m_ulCurrent] : nullptr;
}

// Write pointers and region ends are built on this base. Whoever changes m_pucLocked must rebuild
// them, as Relock, BeginQuadBatch and EndQuadBatch do.
uint8_t* Base() { return g_QuadBatch.m_pucLocked ? g_QuadBatch.m_pucLocked : s_aucScratch; }

UIVertex* VertexAt(uint32_t vertex) { return reinterpret_cast<UIVertex*>(Base() + vertex * kVertexBytes); }

// Holds only while p points into the current base, so indices must be taken before m_pucLocked
// changes.
uint32_t VertexIndexOf(const UIVertex* p) {
    return static_cast<uint32_t>((reinterpret_cast<const uint8_t*>(p) - Base()) / kVertexBytes);
}

// The region ends follow the bytes the write pointers point into.
void SetRegionEnds() {
    QuadBatch& b = g_QuadBatch;
    for (uint32_t k = 0; k < kTexturedSlots; ++k)
        b.m_apSlotEnd[k] = VertexAt(kSlotFirstVertex[k] + 4 * kSlotQuadCapacity[k]);
    b.m_pColouredEnd = VertexAt(kColouredFirstVertex + 4 * kColouredQuadCapacity);
}
UIVertex* RegionEnd(uint32_t k) { return g_QuadBatch.m_apSlotEnd[k]; }
UIVertex* ColouredEnd() { return g_QuadBatch.m_pColouredEnd; }

// Quads a region still has room for after its write pointer.
uint32_t RoomAfter(const UIVertex* write, uint32_t firstVertex, uint32_t capacity) {
    // Counts in vertices: with a capacity of 100 quads and the pointer 40 vertices in, 90 quads
    // are left. A full region gives 0 rather than a wrapped number.
    const uint32_t used = VertexIndexOf(write) - firstVertex;
    return used >= 4 * capacity ? 0 : capacity - used / 4;
}

// Locks the whole buffer, not one region, since all regions are written under the same lock. A
// missing buffer, a refused lock and a null address all give null, which sends quads to the
// scratch bytes.
uint8_t* LockCurrent(DWORD flags) {
    IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(CurrentBuffer());
    if (!buffer) return nullptr;
    void* bytes = nullptr;
    if (FAILED(buffer->Lock(0, kQuadBufferBytes, &bytes, flags)) || !bytes) return nullptr;
    return static_cast<uint8_t*>(bytes);
}

// Leaves m_pucLocked set on purpose: DrawQuads reads it to know that real vertices were written,
// and Relock compares the new address with it.
void UnlockCurrent() {
    if (!g_QuadBatch.m_pucLocked) return;
    if (IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(CurrentBuffer())) buffer->Unlock();
}

// A new lock after a flush. The write pointers stay where they are in the
// buffer; should the device hand the bytes back elsewhere, they follow them.
void Relock() {
    QuadBatch& b = g_QuadBatch;
    // Once a lock has failed, no new one is tried before the next BeginQuadBatch.
    if (!b.m_pucLocked) return;
    GDRV_st_BufferHandle* handle = CurrentBuffer();
    // Direct3D accepts D3DLOCK_NOOVERWRITE only for dynamic buffers, hence the look at the
    // creation flags.
    const DWORD flags = handle && (handle->m_ulCreationFlags & GDRV_C_BufferDynamic)
                            ? D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK
                            : D3DLOCK_NOSYSLOCK;
    uint8_t* const old = b.m_pucLocked;
    uint8_t* const now = LockCurrent(flags);
    if (now == old) return;
    // The positions are measured against the old base, before it is replaced. Afterwards the
    // difference between pointer and base would mean nothing.
    const uint32_t slot0 = VertexIndexOf(b.m_apSlotWrite[0]);
    const uint32_t slot1 = VertexIndexOf(b.m_apSlotWrite[1]);
    const uint32_t coloured = VertexIndexOf(b.m_pColouredWrite);
    b.m_pucLocked = now;  // null: the rest of the frame goes to the scratch bytes
    b.m_apSlotWrite[0] = VertexAt(slot0);
    b.m_apSlotWrite[1] = VertexAt(slot1);
    b.m_pColouredWrite = VertexAt(coloured);
    SetRegionEnds();
}

void SetVertexShaderCached(GDRV_cl_Driver* driver, int8_t shader) {
    QuadDeviceCache& cache = g_QuadBatch.m_stCache;
    // Batches that follow each other with the same shader cost no device call.
    if (cache.m_cVertexShader == shader) return;
    cache.m_cVertexShader = shader;
    if (shader >= 0 && static_cast<uint32_t>(shader) < SHD_C_SimpleVertexShaderCount)
        GDRV_fn_vSetVertexShaderFromTable(driver, SHD_g_apstSimpleVertexShaders, static_cast<uint32_t>(shader));
}

void SetPixelShaderCached(GDRV_cl_Driver* driver, int8_t shader) {
    QuadDeviceCache& cache = g_QuadBatch.m_stCache;
    if (cache.m_cPixelShader == shader) return;
    cache.m_cPixelShader = shader;
    // A null entry sets no pixel shader.
    if (shader >= 0 && static_cast<uint32_t>(shader) < SHD_C_SimplePixelShaderCount)
        GDRV_fn_vSetPixelShaderFromTable(driver, SHD_g_apstSimplePixelShaders, static_cast<uint32_t>(shader));
}

void SetMaskModeCached(int8_t mode) {
    QuadDeviceCache& cache = g_QuadBatch.m_stCache;
    if (cache.m_cMaskMode == mode) return;
    cache.m_cMaskMode = mode;
    SetMaskMode(mode);
}

void CountDraw(uint32_t quads) {
    GUI_g_stRunCounts.m_ulQuads += quads;
    ++GUI_g_stRunCounts.m_ulDraws;
}

// Unlock, draw `quads` quads from firstVertex, relock.
void DrawQuads(GDRV_cl_Driver* driver, uint32_t firstVertex, uint32_t quads) {
    UnlockCurrent();
    // Quads in the scratch bytes are dropped here. The callers still move their counters on, so
    // the bookkeeping is the same with or without a device.
    if (driver && g_QuadBatch.m_pucLocked) {
        // The base vertex shifts the shared quad indices to this batch, so they are read from
        // their start each time. Three quats use 12 vertices and 6 triangles.
        GDRV_fn_vDrawIndexed(D3DPT_TRIANGLELIST, static_cast<int32_t>(firstVertex), 0, 4 * quads, 0, 2 * quads);
        CountDraw(quads);
    }
    Relock();
}

void ApplySlotState(GDRV_cl_Driver* driver, const QuadBatchState& state) {
    QuadDeviceCache& cache = g_QuadBatch.m_stCache;
    SetVertexShaderCached(driver, state.m_cVertexShader);
    SetPixelShaderCached(driver, state.m_cPixelShader);
    if (cache.m_cBlendKey != state.m_cBlendKey) {
        cache.m_cBlendKey = state.m_cBlendKey;
        GDRV_fn_vSetBlendMode(driver, static_cast<uint32_t>(state.m_sSourceBlend),
                              static_cast<uint32_t>(state.m_sDestinationBlend));
    }
    SetMaskModeCached(state.m_cMaskMode);
    const auto u = static_cast<uint32_t>(state.m_sAddressU);
    if (cache.m_ulAddressU != u) {
        cache.m_ulAddressU = u;
        GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_ADDRESSU, u);
    }
    const auto v = static_cast<uint32_t>(state.m_sAddressV);
    if (cache.m_ulAddressV != v) {
        cache.m_ulAddressV = v;
        GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_ADDRESSV, v);
    }
    if (cache.m_pTexture != state.m_pTexture) {
        cache.m_pTexture = state.m_pTexture;
        GDRV_fn_vSetTexture(driver, 0, state.m_pTexture);  // the palette too, when it has one
    }
}

// Slot k restarts at its region's start (after a flush).
void RestartSlot(uint32_t k) {
    QuadBatch& b = g_QuadBatch;
    // The start of the undrawn quads and the write pointer go back together, while the count is
    // left alone. It must already be 0, or the next flush would draw vertices that were not
    // written for it.
    b.m_aulSlotFirstVertex[k] = kSlotFirstVertex[k];
    b.m_apSlotWrite[k] = VertexAt(kSlotFirstVertex[k]);
    SetRegionEnds();
}

void RestartColoured() {
    QuadBatch& b = g_QuadBatch;
    b.m_ulColouredFirstVertex = kColouredFirstVertex;
    b.m_pColouredWrite = VertexAt(kColouredFirstVertex);
    SetRegionEnds();
}

// Texture coordinates are not written, so the vertex keeps whatever the buffer held there.
void SetCorner(UIVertex* v, float x, float y, int16_t depth, uint32_t color) {
    v->m_sX = TruncToShort(x);
    v->m_sY = TruncToShort(y);
    v->m_sDepth = depth;
    v->m_sW = 1;
    v->m_ulColor = color;
}

// Device blend factors and pixel shader of blending modes 0-21; 22-26 and
// anything above take mode 0's row.
struct BlendRow {
    int16_t source;
    int16_t destination;
    // Index into SHD_g_apstSimplePixelShaders, applied by SetPixelShaderCached.
    int8_t pixelShader;
};
constexpr BlendRow kBlendRows[22] = {
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0},      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 12},
    {D3DBLEND_ONE, D3DBLEND_ZERO, 0},                  {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 13},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA, 0},          {D3DBLEND_INVSRCCOLOR, D3DBLEND_INVSRCCOLOR, 0},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_INVSRCCOLOR, 10},  {D3DBLEND_INVSRCCOLOR, D3DBLEND_INVSRCCOLOR, 11},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 0},             {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 10},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 11},            {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 10},         {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 11},
    {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, 0},           {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, 10},
    {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, 11},          {D3DBLEND_ONE, D3DBLEND_ONE, 0},
    {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, 0},      {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, 0},
    {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0},             {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 0},
};

// In these modes the source factor stays as the table gives it. Modes 0, 1 and 22 to 26 have
// source alpha there already; 3 and 4 keep one and zero.
bool IgnoresAlphaFirst(int32_t mode) {
    return mode == 0 || mode == 1 || mode == 3 || mode == 4 || (mode >= 22 && mode <= 26);
}

}  // namespace

// ---- Buffers ---------------------------------------------------------------------------------

void CreateQuadBuffers(GDRV_st_BufferHandle** buffers) {
    for (uint32_t i = 0; i < kQuadBufferCount; ++i) {
        // The handles are this binding's own: one reference, flags dynamic
        // and write-only, the size twice.
        auto* handle = static_cast<GDRV_st_BufferHandle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_BufferHandle)));
        std::memset(handle, 0, sizeof *handle);
        handle->m_uwRefCount = 1;
        handle->m_poBuffer = GDRV_fn_pCreateVertexBuffer(kQuadBufferBytes, kBufferFlags);
        handle->m_ulByteSize = kQuadBufferBytes;
        handle->m_ulCreationFlags = kBufferFlags;
        handle->m_ulCount = kQuadBufferBytes;
        buffers[i] = handle;
    }
    // The array has one entry more than there are buffers, and it is kept null.
    buffers[kQuadBufferCount] = nullptr;
}

void ReleaseQuadBuffers(GDRV_st_BufferHandle** buffers) {
    for (uint32_t i = 0; i < kQuadBufferCount; ++i) {
        GDRV_st_BufferHandle* handle = buffers[i];
        // The entry is cleared before anything else, so a second release finds nothing to do.
        buffers[i] = nullptr;
        if (!handle) continue;
        // A handle that others still refer to only loses this binding's reference; its buffer
        // lives on.
        if (handle->m_uwRefCount > 1) {
            --handle->m_uwRefCount;
            continue;
        }
        if (handle->m_poBuffer) handle->m_poBuffer->Release();
        handle->m_poBuffer = nullptr;
        handle->m_ulByteSize = 0;
        MEM_fn_vFree(handle);
    }
    buffers[kQuadBufferCount] = nullptr;
}

void ReleaseQuadBuffersCallback(void* buffers, void*) {
    ReleaseQuadBuffers(static_cast<GDRV_st_BufferHandle**>(buffers));
}

void RestoreQuadBuffers(void* buffers, void*) { CreateQuadBuffers(static_cast<GDRV_st_BufferHandle**>(buffers)); }

void StartQuadBuffers() {
    QuadBatch& b = g_QuadBatch;
    // Does nothing when the buffers exist or the device does not, so it can be called again once a
    // device is there.
    if (b.m_apBuffers[0] || !Driver()) return;
    CreateQuadBuffers(b.m_apBuffers);
    // Direct3D 9 refuses to reset a device while buffers in the default pool exist, and dynamic
    // buffers cannot be managed ones. They are therefore released before a reset and created anew
    // after it.
    GDRV_fn_pRegisterResetCallbacks(ReleaseQuadBuffersCallback, RestoreQuadBuffers, b.m_apBuffers, nullptr);
}

void ShutdownQuadBuffers() {
    QuadBatch& b = g_QuadBatch;
    // The handles are released even when the driver has already gone; only the unregistering below
    // needs it.
    ReleaseQuadBuffers(b.m_apBuffers);
    if (GDRV_g_pstDriver)
        GDRV_fn_bUnregisterResetCallbacks(ReleaseQuadBuffersCallback, RestoreQuadBuffers, b.m_apBuffers, nullptr);
}

void RelocateQuadBuffers() {
    for (uint32_t i = 0; i < kQuadBufferCount; ++i) GDRV_fn_vRelocateBufferRef(&g_QuadBatch.m_apBuffers[i]);
}

// ---- The frame -------------------------------------------------------------------------------

void BeginQuadBatch() {
    // Without a device or a lock the frame still opens: the regions start in the scratch bytes and
    // quads can be written as usual, though none is drawn.
    QuadBatch& b = g_QuadBatch;
    GDRV_cl_Driver* driver = Driver();
    EngineZQV* engine = EngineZQV::Get();
    if (driver) {
        // UI pixels to clip space: x in 0-1280 shifted by the screen offset,
        // y in 0-720 downwards.
        const float offsetX = engine ? static_cast<float>(engine->m_lScreenOffsetX) : 0.0f;
        // x 0 maps to -1 and 1280 to 1, y 0 to 1 and 720 to -1. A screen offset of 64 adds 0.1 to
        // each x.
        const float rows[16] = {1.0f / 640.0f, 0, 0, offsetX / 640.0f - 1.0f, 0, -1.0f / 360.0f, 0, 1.0f,
                                0, 0, 1.0f, 0, 0, 0, 0, 1.0f};
        GDRV_fn_vSetVertexShaderConstantF(driver, 0, rows, 4);
        // EndQuadBatch pops these again, so each frame begun must also be ended.
        for (uint32_t id : kSavedStates) GDRV_fn_vPushRenderState(driver, id);
    }
    // The pair is filled for whoever reads it; an amplitude of 0 draws none.
    if (engine && engine->m_ucJitterOn && engine->m_uwJitterAmplitude) {
        const int32_t a = engine->m_uwJitterAmplitude;
        // An amplitude of 3 gives values from -3 to 2. The test for a nonzero amplitude also keeps
        // the remainder from dividing by 0.
        engine->m_alJitter[0] = CRT_rand() % (2 * a) - a;
        engine->m_alJitter[1] = CRT_rand() % (2 * a) - a;
    }
    for (uint32_t k = 0; k < kTexturedSlots; ++k) {
        b.m_aulSlotQuads[k] = 0;
        QuadBatchState& state = b.m_astSlotStates[k];
        state.m_cVertexShader = 12;
        state.m_cPixelShader = 19;
        // These markers make the first state set in the frame count as a change. The quad count is
        // 0 by then, so that change flushes nothing.
        state.m_cMaskMode = kNoMaskMode;
        state.m_cBlendKey = kNoBlendKey;
    }
    b.m_ulColouredQuads = 0;
    b.m_lColouredMaskMode = kNoMaskMode;
    b.m_lColouredBlendKey = kNoBlendKey;
    // Other code may have changed the device since the last frame, so the cache must not claim to
    // know it. 0x7FFFFFFF is no Direct3D addressing mode, so the first textured flush sets both
    // directions, and with null here a real texture counts as new.
    b.m_stCache = QuadDeviceCache{kNoMaskMode, kNoBlendKey, 12, 19, 0x7FFFFFFFu, 0x7FFFFFFFu, nullptr};
    if (driver) {
        GDRV_fn_vSetVertexDeclarationByIndex(GDRV_C_QuadDeclaration);
        // The scene's element draws leave their per-object constants set.
        if (GDRV_g_lObjectParamsVertexRegister >= 0) {
            const float zero[4] = {0, 0, 0, 0};
            GDRV_fn_vSetVertexShaderConstantF(driver, static_cast<uint32_t>(GDRV_g_lObjectParamsVertexRegister), zero, 1);
        }
        GDRV_fn_vSetAlphaRef(driver, D3DCMP_GREATER, 0);
        GDRV_fn_vSetBlendOp(driver, D3DBLENDOP_ADD);
        GDRV_fn_vSetCullMode(driver, D3DCULL_NONE);
        // Depth testing starts off; SetMaskMode turns it on with the first mask of the frame.
        GDRV_fn_vSetZEnable(driver, 0);
        GDRV_fn_vSetAlphaTestEnable(driver, 0);
        GDRV_fn_vSetRenderState(driver, D3DRS_STENCILENABLE, 0);
        GDRV_fn_vSetAlphaBlendEnable(driver, 1);
        // 15 joins the channel bits 1, 2, 4 and 8, so red, green, blue and alpha are all written.
        GDRV_fn_vSetColorWriteEnable(driver, 15);
        for (uint32_t s = 0; s < 4; ++s) GDRV_fn_vSetTextureFilter(1, s, 0);
    }
    // The lock below is a plain one and may wait for the GPU to finish with the buffer. Moving to
    // the next buffer each frame makes such a wait less likely.
    b.m_ulCurrent = (b.m_ulCurrent + 1) % kQuadBufferCount;
    b.m_pucLocked = driver ? LockCurrent(D3DLOCK_NOSYSLOCK) : nullptr;
    // Must come after the lock, because the write pointers are built on m_pucLocked.
    for (uint32_t k = 0; k < kTexturedSlots; ++k) RestartSlot(k);
    RestartColoured();
    if (driver) {
        GDRV_st_BufferHandle* current = CurrentBuffer();
        GDRV_fn_vSetVertexStream(0, GDRV_fn_pVertexBuffer(current) ? current : nullptr, 0, kVertexBytes);
        GDRV_fn_vSetIndexBuffer(GDRV_g_pstQuadIndexBuffer);
    }
    b.m_ucInFrame = 1;
}

void EndQuadBatch() {
    QuadBatch& b = g_QuadBatch;
    // Without a matching BeginQuadBatch no states were pushed, so none may be popped.
    if (!b.m_ucInFrame) return;
    if (b.m_ulColouredQuads) FlushQuadBatch();
    FlushTexturedQuadBatches();
    UnlockCurrent();
    // Until the next frame, quads written by mistake go to the scratch bytes.
    b.m_pucLocked = nullptr;
    b.m_ucInFrame = 0;
    // The write pointers still lead into the buffer just unlocked. Restarting the regions moves
    // them to the scratch bytes.
    for (uint32_t k = 0; k < kTexturedSlots; ++k) RestartSlot(k);
    RestartColoured();
    // Popped from last to first, mirroring the pushes in BeginQuadBatch.
    if (GDRV_cl_Driver* driver = Driver())
        for (int32_t i = 7; i >= 0; --i) GDRV_fn_vPopRenderState(driver, kSavedStates[i]);
}

// ---- Textured slots --------------------------------------------------------------------------

UIVertex* SetTexturedBatchStateSlow(uint32_t k, const QuadBatchState& state) {
    QuadBatch& b = g_QuadBatch;
    if (k >= kTexturedSlots) return nullptr;
    // Quads committed so far belong to the old state and are drawn with it before it is replaced.
    // The new state is only stored; the device gets it at the slot's next flush.
    if (!(b.m_astSlotStates[k] == state)) {
        if (b.m_aulSlotQuads[k]) FlushTexturedQuadBatch(k);
        b.m_astSlotStates[k] = state;
    }
    return ReserveTexturedQuads(k, 1);
}

// Returns where the next n quads go without claiming the room; only a commit moves the pointer. An
// unknown slot, or more quads than the whole region holds, gives null.
UIVertex* ReserveTexturedQuads(uint32_t k, uint32_t n) {
    QuadBatch& b = g_QuadBatch;
    if (k >= kTexturedSlots || n > kSlotQuadCapacity[k]) return nullptr;
    UIVertex* write = b.m_apSlotWrite[k];
    // The common case: room left in the region.
    if (write && write + 4 * n <= RegionEnd(k)) return write;
    if (!write) RestartSlot(k);
    if (RoomAfter(b.m_apSlotWrite[k], kSlotFirstVertex[k], kSlotQuadCapacity[k]) < n) {
        // The region is too full. Its pending quads must be drawn before the restart, which moves
        // the start they would be drawn from.
        if (b.m_aulSlotQuads[k]) FlushTexturedQuadBatch(k);
        RestartSlot(k);
    }
    return b.m_apSlotWrite[k];
}

UIVertex* CommitTexturedQuadsSlow(uint32_t k, uint32_t n) {
    QuadBatch& b = g_QuadBatch;
    if (k >= kTexturedSlots) return nullptr;
    if (!b.m_apSlotWrite[k]) RestartSlot(k);
    const uint32_t room = RoomAfter(b.m_apSlotWrite[k], kSlotFirstVertex[k], kSlotQuadCapacity[k]);
    // A larger count would run on into the region behind this one, so the surplus quads are left
    // out of the batch.
    if (n > room) {
        DBG_fn_vError("UI quad batch: %u quads committed to textured slot %u, which had room for %u\n", n, k, room);
        n = room;
    }
    b.m_aulSlotQuads[k] += n;
    b.m_apSlotWrite[k] += 4 * n;
    // Hands back the place for the next quad. If this commit filled the region, the call flushes
    // the slot at once.
    return ReserveTexturedQuads(k, 1);
}

void FlushTexturedSlot(uint32_t k) {
    if (k < kTexturedSlots && g_QuadBatch.m_aulSlotQuads[k]) FlushTexturedQuadBatch(k);
}

// Slot 0 goes out before slot 1, whatever order the quads were written in. Where quads of the two
// slots overlap, slot 1 ends on top.
void FlushTexturedQuadBatches() {
    FlushTexturedSlot(0);
    FlushTexturedSlot(1);
}

// Returns the number of vertices drawn, whereas FlushQuadBatch returns quads.
uint32_t FlushTexturedQuadBatch(uint32_t k) {
    QuadBatch& b = g_QuadBatch;
    if (k >= kTexturedSlots) return 0;
    const uint32_t count = b.m_aulSlotQuads[k];
    if (!count) return 0;
    GDRV_cl_Driver* driver = Driver();
    if (driver) ApplySlotState(driver, b.m_astSlotStates[k]);
    DrawQuads(driver, b.m_aulSlotFirstVertex[k], count);
    // The write pointer keeps its place in the buffer, so the next batch starts behind this one:
    // 10 quads from vertex 0 leave the start at 40.
    b.m_aulSlotFirstVertex[k] += 4 * count;
    b.m_aulSlotQuads[k] = 0;
    return 4 * count;
}

// ---- The coloured batch ----------------------------------------------------------------------

UIVertex* SetColouredBatchState(int32_t maskMode, int32_t blendKey) {
    QuadBatch& b = g_QuadBatch;
    // Works as for the textured slots: a change of mask mode or blend key first draws what was
    // gathered under the old pair.
    if (b.m_lColouredMaskMode != maskMode || b.m_lColouredBlendKey != blendKey) {
        if (b.m_ulColouredQuads) FlushQuadBatch();
        b.m_lColouredMaskMode = maskMode;
        b.m_lColouredBlendKey = blendKey;
    }
    return ReserveColouredQuads(1);
}

UIVertex* ReserveColouredQuads(uint32_t n) {
    QuadBatch& b = g_QuadBatch;
    if (n > kColouredQuadCapacity) return nullptr;
    if (UIVertex* write = b.m_pColouredWrite; write && write + 4 * n <= ColouredEnd()) return write;
    if (!b.m_pColouredWrite) RestartColoured();
    if (RoomAfter(b.m_pColouredWrite, kColouredFirstVertex, kColouredQuadCapacity) < n) {
        // As in the textured slots, pending quads are drawn before the region starts over.
        if (b.m_ulColouredQuads) FlushQuadBatch();
        RestartColoured();
    }
    return b.m_pColouredWrite;
}

UIVertex* CommitColouredQuads(uint32_t n) {
    QuadBatch& b = g_QuadBatch;
    if (!b.m_pColouredWrite) RestartColoured();
    const uint32_t room = RoomAfter(b.m_pColouredWrite, kColouredFirstVertex, kColouredQuadCapacity);
    // Cut to the room left, since the write pointer must not pass the end of the coloured region.
    if (n > room) {
        DBG_fn_vError("UI quad batch: %u coloured quads committed, with room for %u\n", n, room);
        n = room;
    }
    b.m_ulColouredQuads += n;
    b.m_pColouredWrite += 4 * n;
    return ReserveColouredQuads(1);
}

// Takes its shaders from constants rather than from a stored state; only the mask mode and blend
// key vary between coloured batches.
uint32_t FlushQuadBatch() {
    QuadBatch& b = g_QuadBatch;
    const uint32_t count = b.m_ulColouredQuads;
    if (!count) return 0;
    if (GDRV_cl_Driver* driver = Driver()) {
        QuadDeviceCache& cache = b.m_stCache;
        SetVertexShaderCached(driver, kColouredVertexShader);
        SetPixelShaderCached(driver, kColouredPixelShader);
        const auto key = static_cast<int8_t>(b.m_lColouredBlendKey);
        if (cache.m_cBlendKey != key) {
            cache.m_cBlendKey = key;
            // The factors are the same for every key. The key only tells whether another batch may
            // have set different ones since.
            GDRV_fn_vSetBlendMode(driver, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        }
        SetMaskModeCached(static_cast<int8_t>(b.m_lColouredMaskMode));
        DrawQuads(driver, b.m_ulColouredFirstVertex, count);
    } else {
        // Nothing is drawn without a device, but the counters below still move on, so the quads
        // are not kept for later.
        DrawQuads(nullptr, b.m_ulColouredFirstVertex, count);
    }
    b.m_ulColouredFirstVertex += 4 * count;
    b.m_ulColouredQuads = 0;
    return count;
}

// ---- Writers and states ----------------------------------------------------------------------

void WriteTexturedQuad(const QuadDesc& d, UIVertex* dst) {
    // The four corners at once: each value truncated toward zero, its low
    // 16 bits kept; then each vertex as {x | y << 16, depth | 1 << 16,
    // colour, u | v << 16}, the declaration's little-endian layout.
    const __m128i low = _mm_set1_epi32(0xFFFF);
    // Masking the first value keeps its sign bits out of the upper half: 3.7 and -2 pack to
    // 0xFFFE0003.
    auto pack = [low](__m128 a, __m128 b) {
        return _mm_or_si128(_mm_and_si128(_mm_cvttps_epi32(a), low), _mm_slli_epi32(_mm_cvttps_epi32(b), 16));
    };
    const float l = d.m_fLeft + d.m_fOffsetX;
    const float r = d.m_fRight + d.m_fOffsetX;
    const float t = d.m_fTop + d.m_fOffsetY;
    const float b = d.m_fBottom + d.m_fOffsetY;
    // The corners run top left, bottom left, bottom right, top right, and the texture coordinates
    // below must keep that order. Only the top two take the skew, which makes italics lean.
    const __m128i xy = pack(_mm_setr_ps(l + d.m_fTopSkew, l, r, r + d.m_fTopSkew), _mm_setr_ps(t, b, b, t));
    // Texture coordinates become whole steps of 1/1024, so 0.5 is stored as 512.
    const __m128 scale = _mm_set1_ps(1024.0f);
    const __m128i uv = pack(_mm_mul_ps(_mm_setr_ps(d.m_fULeft, d.m_fULeft, d.m_fURight, d.m_fURight), scale),
                            _mm_mul_ps(_mm_setr_ps(d.m_fVTop, d.m_fVBottom, d.m_fVBottom, d.m_fVTop), scale));
    // A depth of 0.5 gives 16384, with a w of 1 in the upper half. The unsigned cast keeps a
    // negative depth from overwriting that w.
    const int32_t depth = static_cast<uint16_t>(TruncToShort(d.m_fDepth * 32768.0f)) | (1 << 16);
    const __m128i xyDepth01 = _mm_unpacklo_epi32(xy, _mm_set1_epi32(depth));  // xy0 d xy1 d
    const __m128i xyDepth23 = _mm_unpackhi_epi32(xy, _mm_set1_epi32(depth));
    const __m128i colourUv01 = _mm_unpacklo_epi32(_mm_set1_epi32(static_cast<int32_t>(d.m_ulColor)), uv);
    const __m128i colourUv23 = _mm_unpackhi_epi32(_mm_set1_epi32(static_cast<int32_t>(d.m_ulColor)), uv);
    auto* out = reinterpret_cast<__m128i*>(dst);
    // Each store is one whole vertex, so UIVertex has to stay 16 bytes long. The stores are
    // unaligned ones and ask nothing of dst's alignment.
    _mm_storeu_si128(out + 0, _mm_unpacklo_epi64(xyDepth01, colourUv01));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi64(xyDepth01, colourUv01));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi64(xyDepth23, colourUv23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi64(xyDepth23, colourUv23));
}

// Uses the corner order of WriteTexturedQuad, so the same indices serve both. The description's
// skew and texture coordinates are ignored.
void WriteColouredQuad(const QuadDesc& d, UIVertex* dst) {
    const auto depth = TruncToShort(d.m_fDepth * 32768.0f);
    const float l = d.m_fLeft + d.m_fOffsetX;
    const float r = d.m_fRight + d.m_fOffsetX;
    const float t = d.m_fTop + d.m_fOffsetY;
    const float bt = d.m_fBottom + d.m_fOffsetY;
    SetCorner(&dst[0], l, t, depth, d.m_ulColor);
    SetCorner(&dst[1], l, bt, depth, d.m_ulColor);
    SetCorner(&dst[2], r, bt, depth, d.m_ulColor);
    SetCorner(&dst[3], r, t, depth, d.m_ulColor);
}

void MakeBlendState(QuadBatchState* state, int32_t mode, bool alphaBlendFirst) {
    if (IgnoresAlphaFirst(mode)) alphaBlendFirst = false;
    // Negative modes take row 0 as well, but the blend key below keeps the mode that was asked
    // for.
    const BlendRow& row = mode >= 0 && mode < 22 ? kBlendRows[mode] : kBlendRows[0];
    state->m_cVertexShader = kTexturedVertexShader;
    state->m_cBlendKey = static_cast<int8_t>(mode);
    // Alpha first replaces the source factor alone: mode 17, one and one, becomes source alpha and
    // one.
    state->m_sSourceBlend = alphaBlendFirst ? static_cast<int16_t>(D3DBLEND_SRCALPHA) : row.source;
    state->m_sDestinationBlend = row.destination;
    state->m_cPixelShader = row.pixelShader;
    if (DisplayStack* stack = DisplayStack::Get()) {
        // Records the flag as it was applied, so a mode that ignores alpha first leaves 0 here
        // even if the caller passed true.
        stack->m_iLastBlendingMode = mode;
        stack->m_ucLastAlphaBlendFirst = alphaBlendFirst ? 1 : 0;
    }
}

// Touches only the two address fields, so it can run before or after MakeBlendState on the same
// state. Neither of them sets the mask mode or the texture.
void MakeAddressingState(QuadBatchState* state, int32_t modeU, int32_t modeV) {
    auto device = [](int32_t mode) -> int16_t {
        switch (mode) {
            case 1: return D3DTADDRESS_MIRROR;
            case 2: return D3DTADDRESS_CLAMP;
            case 3: return D3DTADDRESS_BORDER;
            default: return D3DTADDRESS_WRAP;
        }
    };
    state->m_sAddressU = device(modeU);
    state->m_sAddressV = device(modeV);
}

void SetMaskMode(int32_t mode) {
    GDRV_cl_Driver* driver = Driver();
    // Other values leave the device as it is. A direct call does not update the mode remembered by
    // SetMaskModeCached.
    if (!driver || mode < 0 || mode > 3) return;
    if (mode == 1) {
        // The mask writes depth only, where its alpha is above 0.
        GDRV_fn_vSetAlphaTestEnable(driver, 1);
        GDRV_fn_vSetAlphaRef(driver, D3DCMP_GREATER, 0);
        GDRV_fn_vSetZWriteEnable(driver, 1);
        GDRV_fn_vSetZEnable(driver, 1);
        // With colour writes off the mask itself stays invisible and leaves only its depth, for
        // later quads to be tested against.
        GDRV_fn_vSetColorWriteEnable(driver, 0);
        return;
    }
    // The depth test that an earlier mask turned on stays on for modes 2 and 3.
    GDRV_fn_vSetAlphaTestEnable(driver, 0);
    // Content drawn under a mask is tested against the mask's depth but must not overwrite it, or
    // later quads would meet a changed mask.
    GDRV_fn_vSetZWriteEnable(driver, 0);
    GDRV_fn_vSetColorWriteEnable(driver, 15);
}

}  // namespace quarn
