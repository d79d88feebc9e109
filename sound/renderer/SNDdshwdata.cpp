/*
 * Prepares sampled sound resources for DirectSound playback and manages the buffer sets made from
 * them. A load copies disk block words into the resource block, checks the counts against the
 * sample data and builds the resource's own sets, either at once or in small steps behind a job
 * handle. Both ways run the same chain: an entry job drives a builder, which drives one upload per
 * buffer. A voice acquires a free own set, a cached one or a new one, and a released set that is
 * not kept goes to a size-limited cache. State is keyed by block address, so unload comes before
 * freeing.
 */
#include "sound/renderer/detail/SNDdshwdata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwvoice.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/renderer/detail/SNDvoicelist.h"

namespace {

// The render mode word of a synthesis resource block.
constexpr uint32_t hwdK9RenderMode = 76;
// Disk block offsets of a sample resource.
constexpr uint32_t hwdDiskId = 0, hwdDiskKind = 4, hwdDiskDataOffset = 16, hwdDiskWordA = 20, hwdDiskWordB = 24,
                   hwdDiskSndData = 28, hwdDiskPanSwitch = 32, hwdDiskRoomSend = 36, hwdDiskStreamed = 40,
                   hwdDiskSecondData = 44, hwdDiskSoftwareMixing = 48, hwdDiskLooping = 52,
                   hwdDiskNotification = 56, hwdDiskNotificationWord = 60, hwdDiskNotificationValue = 64,
                   hwdDiskChannels = 68, hwdDiskSampleRate = 72, hwdDiskBytesPerSecond = 76,
                   hwdDiskAttackFrames = 80, hwdDiskAttackBytes = 84, hwdDiskLoopFrames = 88,
                   hwdDiskLoopBytes = 92, hwdDiskFrameMode = 100, hwdDiskKind3D = 112, hwdDiskStreamWord = 116,
                   hwdDiskOwnCount = 120, hwdDiskVoiceLimit = 124;
constexpr uint32_t hwdStreamHeaderSize = 36;
// The 3D kind that asks for no 3D buffer by itself. With any other value HwdBuilder makes 3D
// buffers for a mono sample even when its caller did not ask for them.
constexpr uint32_t hwdNo3D = 7;

uint32_t hwdWord(const void* pvBlock, uint32_t ulOffset) { return SND_fn_ulBlockWord(pvBlock, ulOffset); }

void hwdReportError(const char* szText) { SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, szText, 3); }

// The sample data of a resource: a span that no read leaves.
struct HwdSample {
    // Borrowed, not owned. Null with zero bytes means no sample data: hwdCountsFit refuses it and
    // HwdBuilder starts in its failed state.
    const uint8_t* pucData = nullptr;
    uint32_t ulBytes = 0;
};

// The bytes the resource's counts ask of its sample data: attack, plus the
// loop when it loops. Read as 64 bits, so that no count wraps.
uint64_t hwdWantedBytes(const void* pvDisk) {
    uint64_t ullBytes = hwdWord(pvDisk, hwdDiskAttackBytes);
    if (hwdWord(pvDisk, hwdDiskLooping)) ullBytes += hwdWord(pvDisk, hwdDiskLoopBytes);
    return ullBytes;
}

// The resource's counts are checked against its sample data before any
// buffer is made: a disk block whose attack and loop run past the data, or
// whose channel count is not mono or stereo, is not prepared.
bool hwdCountsFit(const void* pvDisk, const HwdSample& stSample) {
    // The channel count doubles as the shift from bytes to frames, which works for 16-bit samples
    // with one or two channels: mono has 2 bytes a frame (shift 1), stereo 4 bytes (shift 2).
    const uint32_t ulShift = hwdWord(pvDisk, hwdDiskChannels);
    if (ulShift != 1 && ulShift != 2) {
        char acText[128];
        std::snprintf(acText, sizeof acText, "Sample resource %08x has %u channels; not prepared.",
                      hwdWord(pvDisk, hwdDiskId), ulShift);
        hwdReportError(acText);
        return false;
    }
    // A missing pointer is refused even when the counts ask for zero bytes, so that a span which
    // passed this check can be handed to the builder.
    if (!stSample.pucData || hwdWantedBytes(pvDisk) > stSample.ulBytes) {
        char acText[160];
        std::snprintf(acText, sizeof acText,
                      "Sample resource %08x asks %llu bytes of sample data that holds %u; not prepared.",
                      hwdWord(pvDisk, hwdDiskId), static_cast<unsigned long long>(hwdWantedBytes(pvDisk)),
                      stSample.ulBytes);
        hwdReportError(acText);
        return false;
    }
    return true;
}

// The fields both preparations copy; the frames as each of them takes them.
void hwdCopyFields(const void* pvDisk, void* pvBlock, bool bJob) {
    const bool bStreamed = hwdWord(pvDisk, hwdDiskStreamed) != 0;
    // A streamed resource always plays through a path of its own. The disk
    // block stays as the caller gave it: it may be the loader's read-only
    // bytes, and only the resource block is read after this.
    const bool bLooping = hwdWord(pvDisk, hwdDiskLooping) != 0;
    const uint32_t ulSoftware = bStreamed ? 1 : hwdWord(pvDisk, hwdDiskSoftwareMixing);
    const uint32_t ulShift = hwdWord(pvDisk, hwdDiskChannels);
    // Cut to 32 bits for the block word. hwdCountsFit compares the full 64-bit sum with a 32-bit
    // size, so a sum that loses bits here does not pass it.
    const uint32_t ulTotalBytes = static_cast<uint32_t>(hwdWantedBytes(pvDisk));
    // The frame mode counts only with software mixing. For a hardware-mixed resource it is 0,
    // which makes the immediate load take its frames from the disk block's frame words.
    const uint32_t ulFrameMode = ulSoftware ? hwdWord(pvDisk, hwdDiskFrameMode) : 0;

    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceId, hwdWord(pvDisk, hwdDiskId));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceKind, hwdWord(pvDisk, hwdDiskKind));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceVolume, hwdWord(pvDisk, hwdDiskWordA));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceLocalised, hwdWord(pvDisk, hwdDiskWordB));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1PanSwitch, hwdWord(pvDisk, hwdDiskPanSwitch));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1RoomSend, hwdWord(pvDisk, hwdDiskRoomSend));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1Looping, hwdWord(pvDisk, hwdDiskLooping));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1SoftwareMixing, ulSoftware);
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1Notification, hwdWord(pvDisk, hwdDiskNotification));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1NotificationWord, hwdWord(pvDisk, hwdDiskNotificationWord));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1AttackBytes, hwdWord(pvDisk, hwdDiskAttackBytes));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1NotificationValue,
                         hwdWord(pvDisk, hwdDiskNotificationValue));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1SampleRate, hwdWord(pvDisk, hwdDiskSampleRate));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1FrameShift, ulShift);
    // Stored as a plain flag for streamed resources, not as the disk block's sound data word. The
    // stepwise load reads that word from the disk block itself.
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1SndData, bStreamed ? 1 : 0);
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1BytesPerSecond, hwdWord(pvDisk, hwdDiskBytesPerSecond));
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1TotalBytes, ulTotalBytes);
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1FrameMode, ulFrameMode);
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1Kind3D, hwdWord(pvDisk, hwdDiskKind3D));

    // Frames: counted from the bytes, or taken from the disk block's frame
    // words; the job decides by the software-mixing flag, the immediate load
    // by the frame counting mode.
    const bool bFromBytes = bJob ? ulSoftware == 0 : ulFrameMode == 1;
    // The channel count has not been checked yet, and shifting a 32-bit value by 32 or more is
    // undefined in C++, so a wild count is held to 31.
    const uint32_t ulFrameShift = ulShift < 32 ? ulShift : 31;
    uint32_t ulAttackFrames, ulTotalFrames;
    if (bFromBytes) {
        ulAttackFrames = hwdWord(pvDisk, hwdDiskAttackBytes) >> ulFrameShift;
        ulTotalFrames = ulTotalBytes >> ulFrameShift;
    } else {
        ulAttackFrames = hwdWord(pvDisk, hwdDiskAttackFrames);
        ulTotalFrames = ulAttackFrames + (bLooping ? hwdWord(pvDisk, hwdDiskLoopFrames) : 0);
    }
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1AttackFrames, ulAttackFrames);
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1TotalFrames, ulTotalFrames);

    if (bStreamed) {
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1StreamSecond, hwdWord(pvDisk, hwdDiskSecondData));
        // The stream word has a meaning only beside second data; without it the word is written as
        // 0 rather than left at what the block held before.
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1StreamWord,
                             hwdWord(pvDisk, hwdDiskSecondData) ? hwdWord(pvDisk, hwdDiskStreamWord) : 0);
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1StreamHeader, hwdStreamHeaderSize);
        // Streamed resources get no own buffer sets, and the limit of all ones is the value for
        // which hwdMakeVoiceList makes no list.
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1OwnCount, 0);
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1VoiceLimit, 0xFFFFFFFFu);
    } else {
        uint32_t ulOwn = hwdWord(pvDisk, hwdDiskOwnCount);
        // The clamped count goes into the block, and both loads take their number of sets from
        // there, so neither makes more than the maximum.
        if (ulOwn > SND_k_ulMaxOwnEntries) {
            char acText[128];
            std::snprintf(acText, sizeof acText, "Sample resource %08x asks %u own buffer sets; %u are made.",
                          hwdWord(pvDisk, hwdDiskId), ulOwn, SND_k_ulMaxOwnEntries);
            SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
            ulOwn = SND_k_ulMaxOwnEntries;
        }
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1OwnCount, ulOwn);
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulResourceK1VoiceLimit, hwdWord(pvDisk, hwdDiskVoiceLimit));
    }
}

// ---- Upload of one buffer ----
class HwdUpload {
public:
    // Both pointers are borrowed: the buffer and the source bytes must outlive the upload, and the
    // source must hold at least ulBytes.
    HwdUpload(IDirectSoundBuffer8* pBuffer, const uint8_t* pucSource, uint32_t ulBytes)
        : m_pBuffer(pBuffer), m_pucSource(pucSource), m_ulBytes(ulBytes) {}
    // 1 failed, 3 done, 2 not yet.
    int32_t Step() {
        // A successful lock goes straight on to the first copy in the same step; only the later
        // phases take a step of their own.
        if (m_lState == 0) {
            if (!SND_fn_lReportDSResult(m_pBuffer->Lock(0, m_ulBytes, &m_pvPart1, &m_ulPart1, &m_pvPart2,
                                                        &m_ulPart2, 0),
                                        "m_lpDSBuffer8->Lock(0, m_dwNbBytes, &m_lpvPtr1, &m_dwBytes1, &m_lpvPtr2, "
                                        "&m_dwBytes2, 0)")) {
                m_lState = 3;
            } else {
                m_lState = 1;
            }
        }
        if (m_lState == 1) {
            // Never more than the source holds, whatever the parts' sizes.
            const uint32_t ulLeft = m_ulBytes - m_ulCopied;
            // Lock may hand the region back in two parts, so each part has its own count while
            // m_ulCopied runs through the source across both. With parts of 6000 and 2000 bytes,
            // the second part starts at source byte 6000.
            uint32_t ulRoom1 = m_ulPart1 - m_ulCopied1, ulRoom2 = m_ulPart2 - m_ulCopied2;
            if (ulLeft == 0 || (ulRoom1 == 0 && ulRoom2 == 0)) {
                // The unlock waits for the next step, so the step that finds nothing left to copy
                // still answers 2.
                m_lState = 2;
            } else if (ulRoom1 != 0) {
                // One step copies at most SND_k_ulUploadStepBytes, which bounds the time a
                // stepwise load spends in a single call. The second part is filled once the first
                // has no room left.
                const uint32_t n = std::min({ulRoom1, ulLeft, SND_k_ulUploadStepBytes});
                std::memcpy(static_cast<uint8_t*>(m_pvPart1) + m_ulCopied1, m_pucSource + m_ulCopied, n);
                m_ulCopied1 += n;
                m_ulCopied += n;
            } else {
                const uint32_t n = std::min({ulRoom2, ulLeft, SND_k_ulUploadStepBytes});
                std::memcpy(static_cast<uint8_t*>(m_pvPart2) + m_ulCopied2, m_pucSource + m_ulCopied, n);
                m_ulCopied2 += n;
                m_ulCopied += n;
            }
        } else if (m_lState == 2) {
            // Unlock needs the same pointers and sizes that Lock returned, so the parts are never
            // moved while copying; progress is kept in the separate counters.
            m_lState = SND_fn_lReportDSResult(m_pBuffer->Unlock(m_pvPart1, m_ulPart1, m_pvPart2, m_ulPart2),
                                              "m_lpDSBuffer8->Unlock(m_lpvPtr1, m_dwBytes1, m_lpvPtr2, m_dwBytes2)")
                           ? 4
                           : 3;
        }
        return m_lState == 3 ? 1 : m_lState == 4 ? 3 : 2;
    }

private:
    IDirectSoundBuffer8* m_pBuffer;
    const uint8_t* m_pucSource;
    uint32_t m_ulBytes;
    void* m_pvPart1 = nullptr;
    void* m_pvPart2 = nullptr;
    DWORD m_ulPart1 = 0, m_ulPart2 = 0;
    uint32_t m_ulCopied1 = 0, m_ulCopied2 = 0, m_ulCopied = 0;
    // 0 lock, 1 copy, 2 unlock, 3 failed, 4 done. Step turns these into its own result codes,
    // which are numbered differently.
    int32_t m_lState = 0;
};

// ---- The builder of one buffer set ----
class HwdBuilder {
public:
    HwdBuilder(IDirectSound8* pDevice, const void* pvResource, const HwdSample& stSample, bool b3D)
        : m_pDevice(pDevice), m_pvResource(pvResource), m_stSample(stSample) {
        // DirectSound gives 3D control to mono buffers only, so a stereo sample gets plain buffers
        // whatever the caller or the resource asks for.
        m_b3D = (b3D || hwdWord(pvResource, SND_k_ulResourceK1Kind3D) != hwdNo3D) &&
                hwdWord(pvResource, SND_k_ulResourceK1FrameShift) <= 1;
        // Without data or a device the builder is failed from the start: Advance then does nothing
        // and Poll answers 1, so callers need no check of their own.
        if (!stSample.pucData || !pDevice) m_lState = 6;
    }
    // Buffers not taken yet die with the builder. The upload goes first, since it points into one
    // of them.
    ~HwdBuilder() {
        delete m_pUpload;
        delete m_pAttack;
        delete m_pLoop;
    }
    HwdBuilder(const HwdBuilder&) = delete;
    HwdBuilder& operator=(const HwdBuilder&) = delete;

    void Advance();
    // 1 failed, 3 done, 2 building.
    int32_t Poll() const { return m_lState == 6 ? 1 : m_lState == 7 ? 3 : 2; }
    // Hands ownership to the caller and leaves null behind, so that the destructor does not free
    // the buffer again.
    DSBufferEx* TakeAttack() { return std::exchange(m_pAttack, nullptr); }
    DSBufferEx* TakeLoop() { return std::exchange(m_pLoop, nullptr); }
    // The attack's length without the loop's overlap, which case 1 of Advance adds to the buffer
    // only. The real buffer can therefore be longer than this.
    uint32_t GetAttackSize() const { return m_ulAttackSize; }
    uint32_t GetLoopSize() const { return m_ulLoopSize; }

private:
    // A buffer of the bytes wrapped with the views it needs; null on failure.
    DSBufferEx* MakeBuffer(uint32_t ulBytes, const char* szCall);
    // Frees whatever has been built so far, so a failed loop buffer takes the finished attack
    // buffer with it: a set is either complete or not there. The pointers are cleared because the
    // destructor deletes them too.
    void Fail() {
        delete m_pUpload;
        m_pUpload = nullptr;
        delete m_pAttack;
        delete m_pLoop;
        m_pAttack = m_pLoop = nullptr;
        m_lState = 6;
    }

    IDirectSound8* m_pDevice;
    // Read again on each Advance, so the resource block must stay alive and keep its counts until
    // the builder is finished.
    const void* m_pvResource;
    HwdSample m_stSample;
    bool m_b3D = false;
    WAVEFORMATEX m_stFormat = {};
    DSBUFFERDESC m_stDesc = {};
    uint32_t m_ulAttackSize = 0, m_ulLoopSize = 0;
    DSBufferEx* m_pAttack = nullptr;
    DSBufferEx* m_pLoop = nullptr;
    HwdUpload* m_pUpload = nullptr;
    // 0 format, 1 attack buffer, 2 attack upload, 3 loop buffer, 4 loop upload, 6 failed, 7 done.
    // One Advance carries out one state.
    int32_t m_lState = 0;
};

DSBufferEx* HwdBuilder::MakeBuffer(uint32_t ulBytes, const char* szCall) {
    // The description is shared by both buffers, and only the size changes between them. It must
    // have been filled by state 0 of Advance first.
    m_stDesc.dwBufferBytes = ulBytes;
    IDirectSoundBuffer* pBuffer = nullptr;
    if (!SND_fn_lReportDSResult(m_pDevice->CreateSoundBuffer(&m_stDesc, &pBuffer, nullptr), szCall)) return nullptr;
    DSBufferEx* pEx = new (std::nothrow) DSBufferEx();
    const bool bOk = pEx && pEx->Wrap(pBuffer, m_b3D, SND_fn_bIsEAXCompatible());
    // The wrapper holds its own reference when it took the buffer.
    pBuffer->Release();
    if (!bOk) {
        delete pEx;
        return nullptr;
    }
    pEx->m_ulRoomSend = hwdWord(m_pvResource, SND_k_ulResourceK1RoomSend);
    return pEx;
}

void HwdBuilder::Advance() {
    const bool bLooping = hwdWord(m_pvResource, SND_k_ulResourceK1Looping) != 0;
    const uint32_t ulAttack = hwdWord(m_pvResource, SND_k_ulResourceK1AttackBytes);
    const uint32_t ulTotal = hwdWord(m_pvResource, SND_k_ulResourceK1TotalBytes);
    switch (m_lState) {
    case 0: {
        const uint32_t ulChannels = hwdWord(m_pvResource, SND_k_ulResourceK1FrameShift);
        m_stFormat.wFormatTag = WAVE_FORMAT_PCM;
        m_stFormat.nChannels = static_cast<WORD>(ulChannels);
        m_stFormat.nSamplesPerSec = hwdWord(m_pvResource, SND_k_ulResourceK1SampleRate);
        m_stFormat.wBitsPerSample = 16;
        // Two bytes for each 16-bit sample. Stereo at 44100 Hz gives a block of 4 bytes and 44100
        // * 4 = 176400 bytes per second.
        m_stFormat.nBlockAlign = static_cast<WORD>(ulChannels * 2);
        m_stFormat.nAvgBytesPerSec = m_stFormat.nSamplesPerSec * m_stFormat.nBlockAlign;
        m_stDesc.dwSize = sizeof(DSBUFFERDESC);
        // DirectSound does not accept pan control together with 3D control, so a 3D buffer goes
        // without the pan flag.
        m_stDesc.dwFlags = m_b3D ? DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME
                                 : DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
        // Deferred location lets DirectSound choose between hardware and software when the buffer
        // is played, not when it is made.
        if (!SND_fn_bIsNoOptimisation()) m_stDesc.dwFlags |= DSBCAPS_LOCDEFER;
        // With global focus the buffer stays audible while another application's window has the
        // focus.
        m_stDesc.dwFlags |= DSBCAPS_GLOBALFOCUS;
        // Points into this very object, one reason why a builder must not be copied or moved while
        // it works.
        m_stDesc.lpwfxFormat = &m_stFormat;
        // Only a 3D buffer may name a 3D algorithm; for the others the field stays at the zeros
        // the description started with.
        if (m_b3D) m_stDesc.guid3DAlgorithm = SND_fn_stGetDS3DAlgorithmForBuffer();
        if (bLooping) {
            m_ulAttackSize = ulAttack;
            // The total was stored as attack plus loop when the resource loops, so this gives back
            // the loop's byte count.
            m_ulLoopSize = ulTotal - ulAttack;
        } else {
            m_ulAttackSize = ulTotal;
            m_ulLoopSize = 0;
        }
        m_lState = 1;
        break;
    }
    case 1: {
        // A loop without an attack has no first buffer: m_pAttack stays null and the entry is made
        // with the loop buffer alone.
        if (m_ulAttackSize == 0) {
            m_lState = 3;
            break;
        }
        // The attack buffer carries the loop's first 200 ms as well, so that
        // the switch to the loop buffer has time.
        uint64_t ullBytes = m_ulAttackSize;
        if (bLooping) {
            // At 44100 bytes per second this adds 8820 bytes. An attack of 10000 with a loop of
            // 50000 makes an 18820-byte buffer; with a loop of 5000 the limit below stops it at
            // 15000, the end of the data.
            ullBytes += static_cast<uint32_t>(0.2 * hwdWord(m_pvResource, SND_k_ulResourceK1BytesPerSecond));
            if (ullBytes > static_cast<uint64_t>(m_ulAttackSize) + m_ulLoopSize)
                ullBytes = static_cast<uint64_t>(m_ulAttackSize) + m_ulLoopSize;
        }
        m_pAttack = MakeBuffer(static_cast<uint32_t>(ullBytes),
                               "m_lpDSObject8->CreateSoundBuffer(&m_dsBufferDesc, &lpAttackDSBuffer, NULL)");
        // One straight copy is enough, since the loop follows the attack directly in the sample
        // data.
        m_pUpload = m_pAttack ? new (std::nothrow)
                                    HwdUpload(m_pAttack->m_pBuffer8, m_stSample.pucData, static_cast<uint32_t>(ullBytes))
                              : nullptr;
        // Covers a failed buffer and a failed upload object alike, as both leave m_pUpload null.
        if (!m_pUpload) Fail();
        else m_lState = 2;
        break;
    }
    case 2:
    case 4: {
        const int32_t lPoll = m_pUpload->Step();
        if (lPoll == 1) {
            Fail();
        } else if (lPoll == 3) {
            delete m_pUpload;
            m_pUpload = nullptr;
            // Both uploads share this case, so the state tells what follows: the loop buffer after
            // the attack, the end after the loop.
            m_lState = m_lState == 2 ? 3 : 7;
        }
        break;
    }
    case 3:
        // A sample that does not loop ends here, with a null loop buffer in its set.
        if (m_ulLoopSize == 0) {
            m_lState = 7;
            break;
        }
        m_pLoop = MakeBuffer(m_ulLoopSize, "m_lpDSObject8->CreateSoundBuffer(&m_dsBufferDesc, &lpLoopDSBuffer, NULL)");
        // Starts at the attack's end, not at the end of what the attack buffer holds. The overlap
        // is thus in both buffers: with an attack of 10000, sample byte 10000 opens the loop
        // buffer and also sits at offset 10000 of the attack buffer.
        m_pUpload = m_pLoop ? new (std::nothrow)
                                  HwdUpload(m_pLoop->m_pBuffer8, m_stSample.pucData + m_ulAttackSize, m_ulLoopSize)
                            : nullptr;
        if (!m_pUpload) Fail();
        else m_lState = 4;
        break;
    default:
        break;
    }
}

// ---- The making of one entry around a builder ----
class HwdEntryJob {
public:
    HwdEntryJob(IDirectSound8* pDevice, void* pvResource, const HwdSample& stSample, bool bOwn, bool b3D)
        : m_pvResource(pvResource), m_bOwn(bOwn) {
        m_pBuilder = new (std::nothrow) HwdBuilder(pDevice, pvResource, stSample, b3D);
        if (!m_pBuilder) m_lState = 2;
    }
    // An entry nobody took is destroyed here along with its buffers, so a job can be dropped at
    // any stage.
    ~HwdEntryJob() {
        delete m_pBuilder;
        if (m_pEntry) SND_fn_vDestroyDSBufferCacheEntry(m_pEntry);
    }
    HwdEntryJob(const HwdEntryJob&) = delete;
    HwdEntryJob& operator=(const HwdEntryJob&) = delete;

    // 0 building, 1 built, 2 failed.
    int32_t Step();
    // Passes the entry to the caller, who must then keep or destroy it; null while building, after
    // a failure or on a second call.
    SND_DSBufferCacheEntry* TakeEntry() { return std::exchange(m_pEntry, nullptr); }

private:
    void* m_pvResource;
    bool m_bOwn;
    HwdBuilder* m_pBuilder = nullptr;
    SND_DSBufferCacheEntry* m_pEntry = nullptr;
    int32_t m_lState = 0;
};

int32_t HwdEntryJob::Step() {
    // A finished result is final: later calls repeat it without touching the builder, which is
    // null when its allocation failed.
    if (m_lState != 0) return m_lState;
    m_pBuilder->Advance();
    const int32_t lPoll = m_pBuilder->Poll();
    if (lPoll == 2) return m_lState;
    if (lPoll != 3) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, "An error occured while creating DSBufferEx.", 3);
        m_lState = 2;
        return m_lState;
    }
    // Taken from the builder before the entry exists, so if the entry's allocation fails both must
    // be deleted here by hand. Either may be null.
    DSBufferEx* pAttack = m_pBuilder->TakeAttack();
    DSBufferEx* pLoop = m_pBuilder->TakeLoop();
    m_pEntry = new (std::nothrow) SND_DSBufferCacheEntry(m_bOwn ? 1 : 0, m_pvResource, pAttack,
                                                         m_pBuilder->GetAttackSize(), pLoop,
                                                         m_pBuilder->GetLoopSize());
    if (!m_pEntry) {
        delete pAttack;
        delete pLoop;
        m_lState = 2;
        return m_lState;
    }
    m_lState = 1;
    return m_lState;
}

SND_DSBufferCacheEntry* hwdMakeEntryNow(IDirectSound8* pDevice, void* pvResource, const HwdSample& stSample,
                                        bool bOwn, bool b3D) {
    // The same steps as the stepwise load, run to the end in one call. A failure ends the loop as
    // well, and TakeEntry then gives null.
    HwdEntryJob oJob(pDevice, pvResource, stSample, bOwn, b3D);
    while (oJob.Step() == 0) {
    }
    return oJob.TakeEntry();
}

}  // namespace

// ---- The renderer's hardware state ----

// What the renderer keeps for one prepared resource beside its block: the
// block's words are 32 bits, so the sample data and the own entries live here.
struct HwdResource {
    // What new buffer sets are made from. It stays empty if the counts did not fit, and
    // ForgetSoundData empties it when the data goes; sets already made are not affected.
    HwdSample stSample;
    // Filled by the stepwise load only. The immediate load gets its data as a pointer from the
    // caller and leaves this reference empty.
    SND_tdhSndDataRef oSndData;
    // Owned by the resource for its whole life: these sets never enter the cache while they are
    // kept, and unload or shutdown destroys them.
    std::vector<SND_DSBufferCacheEntry*> vOwn;
    SND_VoiceList* pVoiceList = nullptr;
};

namespace {

// The voice list of a resource that limits its voices (a voice limit not
// -1): one group, the hardware voices' callbacks, the limit as its budget.
void hwdMakeVoiceList(HwdResource& stResource, const void* pvResource) {
    const uint32_t ulLimit = hwdWord(pvResource, SND_k_ulResourceK1VoiceLimit);
    // An existing list is left alone, so preparing the same block again keeps its list and the
    // limit it was made with.
    if (ulLimit == 0xFFFFFFFFu || stResource.pVoiceList) return;
    SND_VoiceList* pList = new (std::nothrow) SND_VoiceList();
    if (!pList) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, "Problem while Allocating memory.", 3);
        return;
    }
    pList->InitSingleGroup(SND_fn_pstGetResourceVoiceListCallbacks(), ulLimit);
    stResource.pVoiceList = pList;
}

// The list's voices stop, and handles on its entries answer as ended.
void hwdDestroyVoiceList(HwdResource& stResource) {
    if (!stResource.pVoiceList) return;
    // Must come before the delete, as voices and handles still refer to the list's entries until
    // they are detached.
    SND_fn_vDetachHWVoiceList(stResource.pVoiceList);
    delete stResource.pVoiceList;
    stResource.pVoiceList = nullptr;
}

}  // namespace

// One stepwise load between its begin and its last continue. The disk block is read during the
// first continue only; the resource block is used until the job ends.
struct HwdPrepJob {
    const void* pvDisk = nullptr;
    void* pvResource = nullptr;
    // Added to the disk block's own data offset to find where the sample starts inside the sound
    // data object.
    uint32_t ulOffset = 0;
    HwdEntryJob* pEntryJob = nullptr;
    // 0 not started, 1 ready for the next own set, 2 building a set, 3 failed, 4 done.
    int32_t lState = 0;
    // A job dropped halfway also frees the set it was building.
    ~HwdPrepJob() { delete pEntryJob; }
};

struct SND_DSHardwareState {
    explicit SND_DSHardwareState(uint32_t ulLimit) : oCache(ulLimit) {}
    SND_DSBufferCache oCache;
    std::unordered_map<const void*, HwdResource> mapResources;
    std::vector<HwdPrepJob*> vJobs;  // a job's handle is its index plus one
};

// Answers 1 for mono, 2 for stereo and 3 for anything else: no resource, an unknown kind, no
// tracks or any other channel count.
int32_t SND_fn_lReadResourceRenderMode(const _tdstBlockResourceMem* pResource) {
    if (!pResource) return 3;
    uint32_t ulChannels = 0;
    switch (hwdWord(pResource, SND_k_ulResourceKind)) {
    case 1:
        ulChannels = hwdWord(pResource, SND_k_ulResourceK1FrameShift);
        break;
    case 6: {
        uint32_t ulCount = 0;
        // The track table is resolved inside the resource's data; a table
        // that does not fit there reads as no tracks.
        const uint8_t* pucTracks =
            SND_fn_pGetResourceTracks(const_cast<_tdstBlockResourceMem*>(pResource), &ulCount);
        // The widest track decides: one mono and one stereo track give 2, while a track with 4
        // channels makes the whole resource 3.
        for (uint32_t i = 0; i < ulCount; ++i)
            ulChannels = std::max(ulChannels, hwdWord(pucTracks + i * SND_k_ulTrackEntrySize, SND_k_ulTrackChannels));
        break;
    }
    case 9:
        // A synthesis resource stores its render mode (1 mono) beside its rate.
        ulChannels = hwdWord(pResource, hwdK9RenderMode);
        break;
    default:
        break;
    }
    return ulChannels == 1 || ulChannels == 2 ? static_cast<int32_t>(ulChannels) : 3;
}

// Frees the buffers together with the entry. It does not touch a cache's list or byte count, so an
// entry must leave the cache's books separately.
void SND_fn_vDestroyDSBufferCacheEntry(SND_DSBufferCacheEntry* pEntry) {
    if (!pEntry) return;
    delete pEntry->m_pFirst;
    delete pEntry->m_pSecond;
    delete pEntry;
}

SND_DSBufferCache::~SND_DSBufferCache() {
    for (SND_DSBufferCacheEntry* pEntry : m_lstEntries) SND_fn_vDestroyDSBufferCacheEntry(pEntry);
}

// On true the cache owns the entry; on false the caller still does and must destroy it.
bool SND_DSBufferCache::Insert(SND_DSBufferCacheEntry* pEntry, uint32_t ulStamp) {
    // One entry may fill half the cache at most, so a large one cannot push out everything else.
    // With a limit of 1000 bytes, 600 is refused and 400 is taken.
    if (pEntry->m_ulSize > m_ulLimit / 2) return false;
    // Entries with the oldest stamps sit at the back and go first. With 900 of 1000 bytes used, a
    // new 400 evicts until 400 are free. The subtraction cannot wrap, because the used bytes are
    // never let past the limit.
    while (m_ulLimit - m_ulBytes < pEntry->m_ulSize && !m_lstEntries.empty()) {
        SND_DSBufferCacheEntry* pOldest = m_lstEntries.back();
        m_lstEntries.pop_back();
        m_ulBytes -= pOldest->m_ulSize;
        SND_fn_vDestroyDSBufferCacheEntry(pOldest);
    }
    pEntry->m_ulStamp = ulStamp;
    // Keeps the list sorted from newest to oldest stamp, which the eviction above relies on. An
    // entry with an equal stamp goes in front of those already there.
    auto it = m_lstEntries.begin();
    while (it != m_lstEntries.end() && (*it)->m_ulStamp > ulStamp) ++it;
    m_lstEntries.insert(it, pEntry);
    m_ulBytes += pEntry->m_ulSize;
    return true;
}

// Takes the entry out of the cache and gives it to the caller. The search runs from the front, so
// the most recently released match is found first.
SND_DSBufferCacheEntry* SND_DSBufferCache::Take(const void* pvResource, uint32_t ulKind) {
    for (auto it = m_lstEntries.begin(); it != m_lstEntries.end(); ++it) {
        SND_DSBufferCacheEntry* pEntry = *it;
        if (pEntry->m_pvSoundData != pvResource || pEntry->GetKind() != ulKind) continue;
        m_lstEntries.erase(it);
        m_ulBytes -= pEntry->m_ulSize;
        return pEntry;
    }
    return nullptr;
}

// Removes entries of both kinds for the resource. Sets that voices hold at the moment are not in
// the list and are not reached from here.
void SND_DSBufferCache::Purge(const void* pvResource) {
    for (auto it = m_lstEntries.begin(); it != m_lstEntries.end();) {
        if ((*it)->m_pvSoundData != pvResource) {
            ++it;
            continue;
        }
        // The size is taken off before the entry is destroyed, since it is read from the entry
        // itself.
        m_ulBytes -= (*it)->m_ulSize;
        SND_fn_vDestroyDSBufferCacheEntry(*it);
        it = m_lstEntries.erase(it);
    }
}

void ZEZidar3E::CreateHardwareState() { m_pHardware = new SND_DSHardwareState(m_ulCacheSize); }

// Unfinished jobs go first, then each resource's voice list before its own sets, because the
// list's voices may still use them. The cached entries go with the state's destructor. A second
// call finds null and does nothing.
void ZEZidar3E::DestroyHardwareState() {
    if (!m_pHardware) return;
    for (HwdPrepJob* pJob : m_pHardware->vJobs) delete pJob;
    for (auto& [pvResource, stResource] : m_pHardware->mapResources) {
        hwdDestroyVoiceList(stResource);
        for (SND_DSBufferCacheEntry* pEntry : stResource.vOwn) SND_fn_vDestroyDSBufferCacheEntry(pEntry);
    }
    delete m_pHardware;
    m_pHardware = nullptr;
}

SND_DSBufferCache* ZEZidar3E::GetBufferCache() const { return m_pHardware ? &m_pHardware->oCache : nullptr; }

// The result points into the resource's vector, so it holds only until a set is added or the
// resource is unloaded.
SND_DSBufferCacheEntry* const* ZEZidar3E::GetOwnEntries(const void* pvResource, uint32_t* pulCount) const {
    *pulCount = 0;
    if (!m_pHardware) return nullptr;
    auto it = m_pHardware->mapResources.find(pvResource);
    if (it == m_pHardware->mapResources.end() || it->second.vOwn.empty()) return nullptr;
    *pulCount = static_cast<uint32_t>(it->second.vOwn.size());
    return it->second.vOwn.data();
}

// The preparations, the unload and the purges change what the mixer tick and
// the voices read (the voice list, the buffer sets, the resources' own
// entries): each runs under the tool lock, whoever calls it.

void ZEZidar3E::LoadHardwareData(const void* pvSample, void* pvHardware, const void* pvData, uintptr_t) {
    SND_ToolLock oLock;
    if (!pvSample || !pvHardware || !m_pHardware) return;
    hwdCopyFields(pvSample, pvHardware, false);
    // No record is made for a streamed resource here, so AcquireBuffers finds none and gives null
    // for it.
    if (hwdWord(pvSample, hwdDiskStreamed)) return;
    HwdResource& stResource = m_pHardware->mapResources[pvHardware];
    HwdSample stSample;
    // Without data the span stays empty, which the count check below reports and refuses.
    if (pvData) {
        stSample.pucData = static_cast<const uint8_t*>(pvData);
        stSample.ulBytes = SND_fn_ulGetAtomicObjectSize(pvData);
    }
    if (!hwdCountsFit(pvSample, stSample)) {
        // The copied count would otherwise promise own sets that are not going to be made.
        SND_fn_vSetBlockWord(pvHardware, SND_k_ulResourceK1OwnCount, 0);
        return;
    }
    stResource.stSample = stSample;
    // Software mixing needs no DirectSound buffers up front; the sample span is remembered and the
    // load ends here, without own sets or a voice list.
    if (hwdWord(pvHardware, SND_k_ulResourceK1SoftwareMixing)) return;
    const uint32_t ulOwn = hwdWord(pvHardware, SND_k_ulResourceK1OwnCount);
    for (uint32_t i = 0; i < ulOwn; ++i) {
        SND_DSBufferCacheEntry* pEntry = hwdMakeEntryNow(GetDSObject(), pvHardware, stSample, true, true);
        // The first failure ends the series, and the sets made before it are kept.
        if (!pEntry) break;
        stResource.vOwn.push_back(pEntry);
    }
    // The block then tells how many sets exist: if 4 were asked for and the third failed, the word
    // becomes 2.
    SND_fn_vSetBlockWord(pvHardware, SND_k_ulResourceK1OwnCount, static_cast<uint32_t>(stResource.vOwn.size()));
    hwdMakeVoiceList(stResource, pvHardware);
}

// The renderer holds only a reference to the sample data, never a load of
// it: the reference goes with the resource, whatever the flag says.
void ZEZidar3E::UnloadHardwareData(void* pvHardware, bool) {
    SND_ToolLock oLock;
    if (!pvHardware) return;
    if (m_pHardware) {
        // What the renderer keeps beside the block goes in every case, so
        // that nothing refers to a block its owner is about to free.
        // Voices still playing the resource's buffers stop first.
        SND_fn_vKillHWVoicesOfResource(static_cast<const _tdstBlockResourceMem*>(pvHardware));
        auto it = m_pHardware->mapResources.find(pvHardware);
        if (it != m_pHardware->mapResources.end()) {
            hwdDestroyVoiceList(it->second);
            for (SND_DSBufferCacheEntry* pEntry : it->second.vOwn) SND_fn_vDestroyDSBufferCacheEntry(pEntry);
            m_pHardware->mapResources.erase(it);
        }
        // Cached sets are found by block address. One left behind could be handed to a later
        // resource whose block lands on the same address.
        m_pHardware->oCache.Purge(pvHardware);
    }
    // Written even without hardware state, so that the block no longer reads as a resource of any
    // kind that can be played.
    SND_fn_vSetBlockWord(pvHardware, SND_k_ulResourceKind, 0);
}

// Sound data about to be freed: the buffers made from it hold their own
// copies, but no new buffer set may be made from its bytes.
void ZEZidar3E::ForgetSoundData(const void* pvSndData) {
    SND_ToolLock oLock;
    if (!m_pHardware || !pvSndData) return;
    const auto* pucStart = static_cast<const uint8_t*>(pvSndData);
    const uint8_t* pucEnd = pucStart + SND_fn_ulGetAtomicObjectSize(pvSndData);
    for (auto& [pvResource, stResource] : m_pHardware->mapResources) {
        const uint8_t* pucSample = stResource.stSample.pucData;
        // Compared by range and not by equality, since a stepwise load may have its span start at
        // an offset inside the object. The record itself stays, so existing sets can still be
        // acquired.
        if (pucSample && pucSample >= pucStart && pucSample <= pucEnd) stResource.stSample = HwdSample();
    }
}

// Null for an unknown resource and also for one without a voice limit, as no list is made for it.
SND_VoiceList* ZEZidar3E::GetResourceVoiceList(const void* pvResource) const {
    if (!m_pHardware) return nullptr;
    auto it = m_pHardware->mapResources.find(pvResource);
    return it == m_pHardware->mapResources.end() ? nullptr : it->second.pVoiceList;
}

void ZEZidar3E::UpdateResourceVoiceLists() {
    if (!m_pHardware) return;
    // Every list, whether or not one of its voices plays yet: a list whose
    // entries are all waiting would otherwise never start them.
    for (auto& [pvResource, stResource] : m_pHardware->mapResources)
        if (stResource.pVoiceList) stResource.pVoiceList->FrameUpdate();
}

void ZEZidar3E::PurgeResourceBlock(const void* pvResource) {
    SND_ToolLock oLock;
    if (m_pHardware) m_pHardware->oCache.Purge(pvResource);
}

void ZEZidar3E::PurgeResourceBuffers(uint32_t ulResourceIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // Index 0 and indexes past the object table name no resource and are ignored, as is a call
    // without an object manager.
    if (!pManager || ulResourceIndex == 0 || ulResourceIndex >= pManager->GetTableCount()) return;
    PurgeResourceBlock(pManager->GetObjectOf(ulResourceIndex));
}

// Only records the request; neither block is read or written before the first continue. Gives a
// handle from 1 up, or -1 on failure. The disk block must stay valid through the first continue,
// the resource block until the job ends.
int32_t ZEZidar3E::BeginLoadHardwareData(const void* pvSample, void* pvHardware, uint32_t ulOffset, uint32_t) {
    SND_ToolLock oLock;
    if (!m_pHardware || !pvSample || !pvHardware) return -1;
    HwdPrepJob* pJob = new (std::nothrow) HwdPrepJob();
    if (!pJob) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, "Problem while Allocating memory.", 3);
        return -1;
    }
    pJob->pvDisk = pvSample;
    pJob->pvResource = pvHardware;
    pJob->ulOffset = ulOffset;
    std::vector<HwdPrepJob*>& vJobs = m_pHardware->vJobs;
    // Finished jobs leave null slots, which are used again so that the table does not grow. Slots
    // are never removed, because that would shift the handles of running jobs.
    for (size_t i = 0; i < vJobs.size(); ++i)
        if (!vJobs[i]) {
            vJobs[i] = pJob;
            return static_cast<int32_t>(i + 1);
        }
    vJobs.push_back(pJob);
    return static_cast<int32_t>(vJobs.size());
}

// Moves a load on by at most one builder step. Answers 0 for a bad handle, 1 failed, 2 call again
// and 3 done. After 1 or 3 the handle is spent, and a later load may receive the same number.
int32_t ZEZidar3E::ContinueLoadHardwareData(int32_t lJob) {
    SND_ToolLock oLock;
    if (!m_pHardware || lJob <= 0 || static_cast<size_t>(lJob) > m_pHardware->vJobs.size() ||
        !m_pHardware->vJobs[static_cast<size_t>(lJob) - 1]) {
        // 0 and -1 are the values a caller holds when no job was begun, so they pass without a
        // warning.
        if (lJob != 0 && lJob != -1)
            SND_fn_vDisplayError(SND_k_ulErrWarning, "Invalid async DirectSound buffer write data handle.");
        return 0;
    }
    HwdPrepJob* pJob = m_pHardware->vJobs[static_cast<size_t>(lJob) - 1];
    void* pvResource = pJob->pvResource;
    if (pJob->lState == 0) {
        hwdCopyFields(pJob->pvDisk, pvResource, true);
        if (hwdWord(pJob->pvDisk, hwdDiskStreamed) || hwdWord(pvResource, SND_k_ulResourceK1SoftwareMixing)) {
            // These need no buffers, so the job finishes within its first call.
            pJob->lState = 4;
        } else {
            HwdResource& stResource = m_pHardware->mapResources[pvResource];
            if (hwdWord(pJob->pvDisk, hwdDiskSndData) != 0)
                stResource.oSndData = SND_fn_pGetBinSndData(hwdWord(pJob->pvDisk, hwdDiskSndData));
            HwdSample stSample;
            const void* pvObject = stResource.oSndData.GetObjectPtr();
            // Added as 64 bits so that two large offsets cannot wrap to a small one and pass the
            // size check.
            const uint64_t ullStart =
                static_cast<uint64_t>(hwdWord(pJob->pvDisk, hwdDiskDataOffset)) + pJob->ulOffset;
            if (pvObject) {
                const uint32_t ulSize = SND_fn_ulGetAtomicObjectSize(pvObject);
                // Example: data offset 100 plus job offset 50 in a 1000-byte object gives a span
                // from byte 150 with 850 bytes. A start beyond the end leaves the span empty.
                if (ullStart <= ulSize) {
                    stSample.pucData = static_cast<const uint8_t*>(pvObject) + ullStart;
                    stSample.ulBytes = ulSize - static_cast<uint32_t>(ullStart);
                }
            }
            if (!pvObject && pJob->ulOffset == 0 && hwdWord(pJob->pvDisk, hwdDiskSndData) != 0) {
                // Referenced but not loaded yet: no own entries now, voices
                // make theirs when the data is there.
                SND_fn_vSetBlockWord(pvResource, SND_k_ulResourceK1OwnCount, 0);
                pJob->lState = 1;
            } else if (!hwdCountsFit(pJob->pvDisk, stSample)) {
                pJob->lState = 3;
            } else {
                stResource.stSample = stSample;
                pJob->lState = 1;
            }
            if (pJob->lState == 1) hwdMakeVoiceList(stResource, pvResource);
        }
    }
    // The body runs once at most per call, as each path through it ends in a break. This keeps a
    // single continue short even when many sets are to be made.
    while (pJob->lState == 1 || pJob->lState == 2) {
        // Looked up again on each call, since nothing in the job holds on to the record between
        // calls.
        HwdResource& stResource = m_pHardware->mapResources[pvResource];
        if (pJob->lState == 1) {
            // Checked before building, so a count of 0 completes the job at once without making a
            // set.
            if (stResource.vOwn.size() >= hwdWord(pvResource, SND_k_ulResourceK1OwnCount)) {
                pJob->lState = 4;
                break;
            }
            pJob->pEntryJob = new (std::nothrow) HwdEntryJob(GetDSObject(), pvResource, stResource.stSample, true,
                                                             true);
            if (!pJob->pEntryJob) {
                pJob->lState = 3;
                break;
            }
            pJob->lState = 2;
        }
        const int32_t lEntry = pJob->pEntryJob->Step();
        if (lEntry == 0) break;
        if (lEntry == 2) {
            pJob->lState = 3;
            break;
        }
        // The entry is taken before its job is deleted, because the job's destructor destroys an
        // entry it still holds.
        stResource.vOwn.push_back(pJob->pEntryJob->TakeEntry());
        delete pJob->pEntryJob;
        pJob->pEntryJob = nullptr;
        // Back to 1, so the next call decides whether another set is due.
        pJob->lState = 1;
        break;
    }
    const int32_t lResult = pJob->lState == 3 ? 1 : pJob->lState == 4 ? 3 : 2;
    // The slot is cleared but not erased, which makes a repeated call with this handle invalid
    // instead of a read of freed memory.
    if (lResult != 2) {
        delete pJob;
        m_pHardware->vJobs[static_cast<size_t>(lJob) - 1] = nullptr;
    }
    return lResult;
}

// Gives a set marked as in use, or null. Looks from cheapest to dearest: a free own set, then a
// cached one, then a new one built within this call. Pair it with ReleaseBuffers.
SND_DSBufferCacheEntry* ZEZidar3E::AcquireBuffers(_tdstBlockResourceMem* pResource, bool b2D) {
    if (!m_pHardware || !pResource) return nullptr;
    const uint32_t ulKind = b2D ? SND_k_ulBufferKind2D : SND_k_ulBufferKind3D;
    auto it = m_pHardware->mapResources.find(pResource);
    // A resource that was not prepared through this renderer, or is already unloaded, gets no
    // buffers.
    if (it == m_pHardware->mapResources.end()) return nullptr;
    SND_DSBufferCacheEntry* pEntry = nullptr;
    for (SND_DSBufferCacheEntry* pOwn : it->second.vOwn)
        if (!pOwn->IsInUse() && pOwn->GetKind() == ulKind) {
            pEntry = pOwn;
            break;
        }
    if (!pEntry) pEntry = m_pHardware->oCache.Take(pResource, ulKind);
    if (!pEntry) pEntry = hwdMakeEntryNow(GetDSObject(), pResource, it->second.stSample, false, ulKind == 1);
    if (!pEntry) return nullptr;
    // Keeps a second voice from being given the same own set, as the search above skips sets in
    // use.
    pEntry->m_ulInUse = 1;
    // A mono resource whose 3D kind is not hwdNo3D gets 3D buffers even for a 2D request, and a
    // set may be reused, so the mode is set on every acquire. Sets without a loop have a null
    // second buffer.
    for (DSBufferEx* pBuffer : {pEntry->m_pFirst, pEntry->m_pSecond})
        if (pBuffer && pBuffer->m_pBuffer3D) pBuffer->Set3DMode(!b2D);
    return pEntry;
}

// The caller must not use the entry afterwards: it may sit in the cache, where an eviction can
// free it, or be destroyed already.
void ZEZidar3E::ReleaseBuffers(SND_DSBufferCacheEntry* pEntry) {
    if (!pEntry) return;
    // Rewound now, so that the next voice to receive the set starts from its beginning.
    for (DSBufferEx* pBuffer : {pEntry->m_pFirst, pEntry->m_pSecond})
        if (pBuffer) pBuffer->SetPosition(0);
    pEntry->m_ulInUse = 0;
    // Kept sets stay with their resource, where AcquireBuffers finds them again through the
    // cleared flag.
    if (pEntry->IsKept()) return;
    // Stamped with the current frame, so sets unused for longest are evicted first. A set the
    // cache refuses as too large still belongs to this method and is destroyed.
    if (!m_pHardware || !m_pHardware->oCache.Insert(pEntry, m_ulFrameCount)) SND_fn_vDestroyDSBufferCacheEntry(pEntry);
}
