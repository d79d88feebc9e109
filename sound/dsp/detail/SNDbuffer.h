#pragma once
// Buffer tools: sources whose bytes come from the game at run time. A
// synchronous buffer asks the game to fill every read, an asynchronous one
// has no data, and a queue plays the buffers the game pushes, with end
// markers and a callback when each buffer has been consumed. The game's
// buffers are never copied into the queue: items point at them.
#include <cstdint>

#include "sound/dsp/detail/SNDtool.h"

typedef void (*SND_tdfnBufferFill)(uintptr_t ulUser, uint32_t ulBytes, void* pvDest);
typedef void (*SND_tdfnBufferDone)(uintptr_t ulUser, int32_t lId, uintptr_t ulValue);

enum : uint32_t {
    SND_k_ulBufferAsync = 0,
    SND_k_ulBufferSync = 1,
    SND_k_ulBufferQueue = 2,
};

struct SND_tdstBufferDesc {
    uint32_t ulKind;
    SND_tdfnBufferFill pfnFill;  // synchronous buffers
    SND_tdfnBufferDone pfnDone;  // queues
};

struct SND_tdstGameBuffer {
    uint32_t ulSize;
    const void* pvData;
};

class TBuffer : public CTool {
public:
    using tdfnRelease = void (*)(TBuffer** ppTool);
    static void Release(TBuffer** ppTool);
    bool IsStereo() const { return m_stFormat.ulChannels == 2; }

    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    SndReal GetSourcePosition() override;
    void Pause() override;
    void Resume() override;

    virtual int32_t QueueBuffer(const SND_tdstGameBuffer& stBuffer, uintptr_t ulValue, bool bEnd);
    virtual int32_t QueueEndMarker();
    virtual void FlushBuffers();
    virtual void ClearEndState();

    tdfnRelease m_pfnRelease = nullptr;
    uintptr_t m_ulUser = 0;
    uint32_t m_ulDelivered = 0;
};

// 0 and the tool, or -1 (an unknown kind or a refused format).
int32_t SND_fn_lCreateBufferTool(TBuffer** ppTool, const SND_tdstAudioFormat& stFormat,
                                 const SND_tdstBufferDesc& stDesc, uintptr_t ulUser);

class TBufferSync : public TBuffer {
public:
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict) override;
    SND_tdfnBufferFill m_pfnFill = nullptr;
};

class TBufferAsync : public TBuffer {
public:
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict) override;
    SND_tdstBufferDesc m_stDesc = {};
};

class TBufferQueue : public TBuffer {
public:
    ~TBufferQueue() override;
    int32_t Read(SND_tdstToolRequest* pRequest, uint32_t* pulDelivered, CTool* pCaller, bool bStrict) override;
    int32_t QueueBuffer(const SND_tdstGameBuffer& stBuffer, uintptr_t ulValue, bool bEnd) override;
    int32_t QueueEndMarker() override;
    void FlushBuffers() override;
    void ClearEndState() override;

    uint32_t GetItemCount() const { return m_ulItems; }
    // Bytes not yet consumed of the first data item, 0 when none.
    uint32_t GetFirstItemLeft() const;
    int32_t GetEndPhase() const { return m_lEndPhase; }

    SND_tdfnBufferDone m_pfnDone = nullptr;

private:
    struct Item {
        bool bMarker;
        uint32_t ulSize;
        const uint8_t* pucData;
        uint32_t ulConsumed;
        uintptr_t ulValue;
        int32_t lId;
        Item* pNext;
        Item* pPrevious;
        TBufferQueue* pOwner;
    };
    Item* Append(bool bMarker);
    void Remove(Item* pItem);

    Item* m_pFirst = nullptr;
    Item* m_pLast = nullptr;
    uint32_t m_ulQueueCount = 0;
    int32_t m_lNextId = 0;
    uint32_t m_ulItems = 0;
    bool m_bEndPending = false;
    bool m_bMarkerSeen = true;
    bool m_bNoData = true;
    int32_t m_lEndPhase = 0;
    uint32_t m_ulNearEndCountdown = 0;
};
