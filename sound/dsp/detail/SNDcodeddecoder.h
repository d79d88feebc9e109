#pragma once
// The connection rules the coded-data decoders share with the PCM decoder:
// one source input of coded bytes, id 0, and creation through the sound
// allocator with the resource bound and the owner's format set.
#include "sound/dsp/detail/SNDdecoder.h"

class TCodedDecoder : public TDecoder {
public:
    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    CTool* GetInput() const { return m_pInput; }

protected:
    // Allocates a T, binds the resource, sets the format and calls its
    // Prepare; -1 (nothing kept) when either refuses.
    template <class T>
    static int32_t CreateOf(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                            const SND_tdhToolResource& hResource) {
        T* pDecoder = new (SND_fn_pvMallocSnd(sizeof(T), 16)) T();
        pDecoder->m_hResource = hResource;
        if (!pDecoder->SetFormat(stFormat) || !pDecoder->Prepare()) {
            pDecoder->~T();
            SND_fn_vFreeSnd(pDecoder);
            return -1;
        }
        *ppDecoder = pDecoder;
        return 0;
    }
    template <class T>
    static void ReleaseOf(TDecoder** ppDecoder) {
        T* pDecoder = static_cast<T*>(*ppDecoder);
        pDecoder->~T();
        SND_fn_vFreeSnd(pDecoder);
        *ppDecoder = nullptr;
    }
    virtual bool Prepare() { return true; }
    // The resource's atomic id, for reports.
    uint32_t ResourceId() const { return m_hResource.GetId(); }

    CTool* m_pInput = nullptr;
};
