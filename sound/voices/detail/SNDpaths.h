/*
 * Turns a sound resource into connected tools that the mixer can pull from, and keeps that graph
 * running from start to finish. The one-shot kinds own the source, the decoder and the processing
 * tools, while the looping kinds own a one-shot path and react to its end through static
 * callbacks. Data is taken up in two steps: the next source is opened early, when the end is near,
 * and put to use at the end itself, so the slow part is over before the sound needs it. Connection
 * keys, track arrays and held references are plain members, so release code has to follow the
 * order in which they were set up.
 */
#pragma once
// The one-shot and looping paths. A one-shot path plays one resource from its
// start to its end; the looping and theme paths keep one alive across passes
// or parts through PrepareNextSource (open the next data ahead) and
// SwitchToNextSource (continue with it without rebuilding the tools). A
// looping path puts a transition tool behind the one-shot path and switches
// it to the loop part each time a pass ends, inside the same mix.
#include <cstdint>

#include "sound/dsp/SNDsources.h"
#include "sound/dsp/SNDdsp.h"

// The declarations below use these types through pointers, so naming them is enough here. A member
// held by value would need the full definition.
class CSource;
class SND_ToolChain;
class TMultiTrack;
class TFader;
class TAdder;
class TPitchShifterMMX;
class TVolPan;
class TEffectChain;
class TTransition;
class TVirtualSample;

// The fade state of one track of a multitrack: a fader's seven words and the
// multitrack channel id.
struct SND_tdstTrackFadeState {
    SND_tdstFadeState stFade;
    uint32_t ulChannelId;
};
// The caller's list of track fade states; it grows by half its capacity, at
// least to what is needed.
struct SND_tdstTrackFadeList {
    // The list is handed around by pointer or reference. A plain struct copy would leave two lists
    // pointing at the same entries, and both would run the destructor.
    SND_tdstTrackFadeState* pEntries = nullptr;
    uint32_t ulCount = 0;
    uint32_t ulCapacity = 0;
    ~SND_tdstTrackFadeList();
    // With a capacity of 8 already full, half more gives 12. From an empty list half of 0 is still
    // 0, so the needed count of 1 decides the size. False means that the entry was not added.
    bool Append(const SND_tdstTrackFadeState& stEntry);
};

// The references a data descriptor names: the streamed object and (when the
// head flag is set) the head object for a stream; the resident object alone.
void SND_fn_vTakeDescReferences(const _tdstSndDataDesc& stDesc);
// The counterpart of the call above. Pass a descriptor that still has the contents it had when the
// references were taken, since the head flag decides whether one object or two are let go.
void SND_fn_vReleaseDescReferences(const _tdstSndDataDesc& stDesc);

// The two pure virtual calls form a pair: first PrepareNextSource until it answers true, then
// SwitchToNextSource with the same descriptor and resource. After a failed switch the tools may be
// gone, so a caller must not go on using a tool pointer it fetched earlier.
class OneShotPath : public CPath {
public:
    explicit OneShotPath(uint32_t ulOutputs) : CPath(ulOutputs) {}
    // True when the next data is ready to be switched to.
    virtual bool PrepareNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) = 0;
    // Continue with that data; on failure the path has released its tools.
    virtual bool SwitchToNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) = 0;

    // Copied from one theme part's path to the next.
    uint32_t m_ulThemeWord = 0;
};

// Picks the kind by the resource: a sample, a multitrack (3D when a track is
// positioned), a silence. The formats, parameters and effect chains are one,
// or one per track for the 3D kind. 0 and the path, or -1 with nothing stored.
int32_t SND_fn_lCreateOneShotPath(OneShotPath** ppPath, const _tdstSndDataDesc& stDesc,
                                  const SND_tdstAudioFormat* pFormats, const SND_tdhToolResource& hResource,
                                  const _SoundParam* pParams, const SND_EffectChainDesc* pChains);

// Fades, seeking and levels act on the path as a whole here, because one tool chain carries the
// single output. The multitrack kinds leave those calls empty and work per track instead.
class OneShotSAMPLEPath : public OneShotPath {
public:
    OneShotSAMPLEPath() : OneShotPath(1) {}
    ~OneShotSAMPLEPath() override;
    static int32_t Create(OneShotSAMPLEPath** ppPath, const _tdstSndDataDesc& stDesc,
                          const SND_tdstAudioFormat& stFormat, const SND_tdhToolResource& hResource,
                          const _SoundParam& stParam, const SND_EffectChainDesc& stChain);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal rSeconds) override;
    void StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t, uint32_t) override;
    void SetFadeLevel(SndReal rLevel) override;
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) override;
    void SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) override;
    void GetFadeState(SND_tdstFadeState* pState) override;
    void SetFadeState(const SND_tdstFadeState& stState) override;
    bool PrepareNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;
    bool SwitchToNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;

    SND_ToolChain* GetToolChain() const { return m_pToolChain; }

private:
    bool BuildTools();
    void ReleaseTools();

    _tdstSndDataDesc m_stDataDesc = {};
    // Kept apart from the descriptor because an empty descriptor and a filled one whose references
    // were not taken yet must both be left alone on release.
    bool m_bDescHeld = false;
    // Starts at -1 because 0 could be a real connection key. The other input keys in these classes
    // start the same way.
    int32_t m_lSourceInput = -1;
    CSource* m_pSource = nullptr;
    // Holds the source opened ahead, beside the one still playing, so both can exist for a while.
    // It becomes the current source at the switch, and a path destroyed between the two steps
    // still has it to release.
    CSource* m_pNextSource = nullptr;
    SND_ToolChain* m_pToolChain = nullptr;
};

// What both one-shot multitrack paths share: a tool chain and a fader per
// track, all on the path's one channel, and the operations on them.
class OneShotMultitrackBase : public OneShotPath {
public:
    explicit OneShotMultitrackBase(uint32_t ulOutputs) : OneShotPath(ulOutputs) {}

    void ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                           int32_t lChannel) override;
    void FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel) override;
    void GetFadeState(SND_tdstFadeState* pState) override;
    // Empty because one state cannot describe several faders. To carry fades over to another
    // multitrack path, use GetTrackFadeStates and SetTrackFadeStates, which are not virtual and so
    // need a pointer of this class.
    void SetFadeState(const SND_tdstFadeState&) override {}
    void GetTrackFadeStates(SND_tdstTrackFadeList* pList);
    void SetTrackFadeStates(const SND_tdstTrackFadeList& stList);

    uint32_t GetTrackCount() const { return m_ulTrackCount; }
    // Answers null for an index past the end, and a negative number converted to unsigned lands
    // there too. With 4 tracks, index 4 gives null. A slot inside the range can itself hold null
    // while tools are missing, so test the result either way.
    SND_ToolChain* GetTrackChain(uint32_t i) const { return i < m_ulTrackCount ? m_ppTrackChains[i] : nullptr; }

protected:
    // Whether lTrack names a track with a chain on lChannel.
    bool HasTrack(int32_t lTrack, int32_t lChannel) const;

    // Runs parallel to the fader array: the same index means the same track in both.
    SND_ToolChain** m_ppTrackChains = nullptr;
    TFader** m_ppTrackFaders = nullptr;
    // The bound that GetTrackChain trusts before it reads the array. It must not exceed the number
    // of slots allocated, so raise it after the arrays have grown and lower it before they shrink.
    uint32_t m_ulTrackCount = 0;
    // One id serves the whole path, so a request that names another channel is turned down by
    // HasTrack even when its track index is valid.
    uint32_t m_ulChannelId = 0;
};

// Mixes the tracks down to one output. Each track runs from the decoder through its own chain and
// fader into the mixer; pitch, volume, pan and effects then exist once, for the mix. A change to
// one track therefore belongs before the mixer, and a change to the whole sound after it.
class OneShotMULTITRACKPath : public OneShotMultitrackBase {
public:
    OneShotMULTITRACKPath() : OneShotMultitrackBase(1) {}
    ~OneShotMULTITRACKPath() override;
    static int32_t Create(OneShotMULTITRACKPath** ppPath, const _tdstSndDataDesc& stDesc,
                          const SND_tdstAudioFormat& stFormat, const SND_tdhToolResource& hResource,
                          const _SoundParam& stParam, const SND_EffectChainDesc& stChain);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal) override {}
    // Does nothing: fades of this kind go through FadeTrack, track by track. A caller that starts
    // a fade through the base class gets no error and hears no change.
    void StartFade(SndReal, uint32_t, SndReal, uint32_t, uint32_t) override {}
    void SetFadeLevel(SndReal) override {}
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) override;
    void SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) override;
    bool PrepareNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;
    bool SwitchToNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;

    uint32_t GetMixRate() const { return m_ulMixRate; }

private:
    // Works with a capacity kept apart from the count, so a next source with fewer tracks can
    // reuse the arrays. The per-track arrays, those of the base class included, have to stay the
    // same length.
    bool ResizeTracks(uint32_t ulCount);
    bool BuildTools();
    void ApplyTools();
    void ApplyVolumePan();
    void ReleaseTools();

    _tdstSndDataDesc m_stDataDesc = {};
    bool m_bDescHeld = false;
    CSource* m_pSource = nullptr;
    CSource* m_pNextSource = nullptr;
    TMultiTrack* m_pMultiTrack = nullptr;
    TPitchShifterMMX* m_pPitchShifter = nullptr;
    TAdder* m_pMixer = nullptr;
    TVolPan* m_pVolPan = nullptr;
    TEffectChain* m_pEffectChain = nullptr;
    int32_t m_lSourceInput = -1;
    int32_t m_lMixerInput = -1;
    int32_t m_lPitchInput = -1;
    int32_t m_lVolPanInput = -1;
    // The connection keys of each track, named by what is plugged into what: fader into mixer,
    // chain into fader, decoder into chain. Disconnecting needs the key that matches both the
    // track and the link.
    int32_t* m_plFaderInMixer = nullptr;
    int32_t* m_plChainInFader = nullptr;
    int32_t* m_plDecoderInChain = nullptr;
    uint8_t* m_pTrackDirty = nullptr;
    uint32_t m_ulTrackCapacity = 0;
    uint32_t m_ulMixRate = 0;
    _PrivateSoundParam m_stPrivParam = {};
    int32_t m_lDolbyAngle = 0;
    SND_EffectChainDesc m_stEffectChainDesc;
};

// Gives each track an output of its own, so that each can be positioned separately. Track and
// output index are the same number: a resource with 3 tracks has outputs 0, 1 and 2, and there is
// no shared mixer or pan tool.
class OneShotMULTITRACK3DPath : public OneShotMultitrackBase {
public:
    explicit OneShotMULTITRACK3DPath(uint32_t ulTracks) : OneShotMultitrackBase(ulTracks) {}
    ~OneShotMULTITRACK3DPath() override;
    // The three pointers are arrays with one element per track, where the plain multitrack kind
    // takes single values. An array shorter than the track count would be read past its end.
    static int32_t Create(OneShotMULTITRACK3DPath** ppPath, const _tdstSndDataDesc& stDesc,
                          const SND_tdstAudioFormat* pFormats, const SND_tdhToolResource& hResource,
                          const _SoundParam* pParams, const SND_EffectChainDesc* pChains);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal) override {}
    void StartFade(SndReal, uint32_t, SndReal, uint32_t, uint32_t) override {}
    void SetFadeLevel(SndReal) override {}
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) override;
    void SetOcclusionParams(const SND_OcclusionDesc&) override {}
    bool PrepareNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;
    // Refuses at once, because the tracks of this kind do not change over together. The looping
    // path prepares the next source and then calls RebuildTrack for the track whose transition has
    // ended.
    bool SwitchToNextSource(const _tdstSndDataDesc&, const SND_tdhToolResource&) override { return false; }

    // The volume the chain of track i was last given (16.16 dB).
    SndReal GetAppliedTrackVolume(uint32_t i) const { return i < m_ulTrackCount ? m_prApplied[i] : 0; }
    // For the looping kind: the source, the decoder, and the rebuild of one track.
    CSource* GetSource() const { return m_pSource; }
    TMultiTrack* GetMultiTrack() const { return m_pMultiTrack; }
    const _tdstSndDataDesc& GetDataDesc() const { return m_stDataDesc; }
    bool RebuildTrack(uint32_t ulTrack);

private:
    bool BuildTools();
    void ApplyTrack(uint32_t ulTrack);
    void ReleaseTools();

    _tdstSndDataDesc m_stDataDesc = {};
    bool m_bDescHeld = false;
    CSource* m_pSource = nullptr;
    CSource* m_pNextSource = nullptr;
    TMultiTrack* m_pMultiTrack = nullptr;
    int32_t m_lSourceInput = -1;
    int32_t* m_plDecoderInChain = nullptr;
    int32_t* m_plChainInFader = nullptr;
    uint8_t* m_pTrackDirty = nullptr;
    _PrivateSoundParam* m_pPrivParams = nullptr;
    SND_EffectChainDesc* m_pChains = nullptr;
    SndReal* m_prRequested = nullptr;
    SndReal* m_prTrackVolumes = nullptr;
    // GetAppliedTrackVolume reads this array. The unit is 1/65536 dB, so -6 dB is stored as
    // -393216. Its answer for a track out of range is 0, which is also a real level of 0 dB, so
    // check the index first when the difference matters.
    SndReal* m_prApplied = nullptr;
    SND_tdstAudioFormat* m_pFormats = nullptr;
};

// Silence still has a length, a position and a fade state, which lets it stand between audible
// theme parts and pass its fade on. Parameters, effects and occlusion would change nothing in it,
// so those calls are empty.
class OneShotSILENCEPath : public OneShotPath {
public:
    OneShotSILENCEPath() : OneShotPath(1) {}
    ~OneShotSILENCEPath() override;
    static int32_t Create(OneShotSILENCEPath** ppPath, const SND_tdstAudioFormat& stFormat,
                          const SND_tdhToolResource& hResource);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal rSeconds) override;
    void StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t, uint32_t) override;
    void SetFadeLevel(SndReal rLevel) override;
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    void SetSoundParams(const _SoundParam&, uint32_t) override {}
    void SetEffectChain(const SND_EffectChainDesc&, uint32_t) override {}
    void SetOcclusionParams(const SND_OcclusionDesc&) override {}
    void GetFadeState(SND_tdstFadeState* pState) override;
    void SetFadeState(const SND_tdstFadeState& stState) override;
    // There is no data to open ahead, so the path is ready at any time and the work is left to
    // SwitchToNextSource.
    bool PrepareNextSource(const _tdstSndDataDesc&, const SND_tdhToolResource&) override { return true; }
    bool SwitchToNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) override;

private:
    bool MakeSample();
    TVirtualSample* m_pSample = nullptr;
};

// Derives from CPath and holds a OneShotPath, so the kind of resource inside stays hidden from the
// code around it. Near the end of a pass the loop data is prepared, and at the end the one-shot
// path switches to it behind the transition, whose output stays the same tool for the mixer.
class LoopingPath : public CPath {
public:
    LoopingPath() : CPath(1) {}
    ~LoopingPath() override;
    static int32_t Create(LoopingPath** ppPath, const SND_tdstAudioFormat& stFormat,
                          const SND_tdhToolResource& hResource, const _SoundParam& stParam,
                          const SND_EffectChainDesc& stChain);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal rSeconds) override;
    void StartFade(SndReal, uint32_t, SndReal, uint32_t, uint32_t) override {}
    void SetFadeLevel(SndReal) override {}
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    bool IsFinished() override;
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) override;
    void SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) override;
    void ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                           int32_t lChannel) override;
    void FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel) override;
    // Writes nothing, so the caller's structure keeps whatever it held before. Initialise it
    // before the call if it is read afterwards.
    void GetFadeState(SND_tdstFadeState*) override {}
    void SetFadeState(const SND_tdstFadeState&) override {}

    // The pass now playing stays the last: the next end finishes the path.
    void StopLooping() { m_bStopLooping = true; }
    bool HasLooped() const { return m_bLooped; }
    OneShotPath* GetOneShot() const { return m_pOneShot; }

private:
    bool BuildDescs();
    // Static because the transition takes a plain function and one void pointer. That pointer is
    // the path itself, so the callbacks must be unable to fire once the path is being destroyed.
    static void OnNearEnd(void* pvPath);
    static void OnEnd(void* pvPath);

    _tdstSndDataDesc m_stIntroDesc = {};
    _tdstSndDataDesc m_stLoopDesc = {};
    bool m_bLoopDescHeld = false;
    OneShotPath* m_pOneShot = nullptr;
    TTransition* m_pTransition = nullptr;
    int32_t m_lTransitionInput = -1;
    bool m_bLooped = false;
    float m_fLoopStart = 0.0f;
    // Links the two callbacks: it records whether the early step succeeded, so the end can tell a
    // source that is ready from one that still has to be opened. It must be cleared after a
    // switch, or the following end would rely on a source already used up.
    bool m_bNextPrepared = false;
    bool m_bStopLooping = false;
    _SoundParam m_stSoundParam = {};
    SNDObjectHandle m_hLoopSource;
    SNDObjectHandle m_hLoopObject;
};

// Loops a positioned multitrack with one transition per output. The tracks reach their ends one by
// one within a mix, so progress is noted per track and the shared source can be renewed only in
// step with them.
class CMultitrack3DLoopingPath : public CPath {
public:
    explicit CMultitrack3DLoopingPath(uint32_t ulTracks) : CPath(ulTracks) {}
    ~CMultitrack3DLoopingPath() override;
    static int32_t Create(CMultitrack3DLoopingPath** ppPath, const SND_tdstAudioFormat* pFormats,
                          const SND_tdhToolResource& hResource, const _SoundParam* pParams,
                          const SND_EffectChainDesc* pChains);

    void Pause() override;
    void Resume() override;
    void SetTime(SndReal) override {}
    void StartFade(SndReal, uint32_t, SndReal, uint32_t, uint32_t) override {}
    void SetFadeLevel(SndReal) override {}
    float GetTime() override;
    void GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) override;
    CTool* GetOutputTool(uint32_t ulOutput) override;
    void SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) override;
    void SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) override;
    void SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) override;
    void ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                           int32_t lChannel) override;
    void FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack, int32_t lChannel) override;
    void GetFadeState(SND_tdstFadeState*) override {}
    void SetFadeState(const SND_tdstFadeState&) override {}

private:
    // A callback receives a single pointer but needs both the path and the track, so each
    // transition is given the address of its own entry. The array must not move or be freed while
    // a transition can still call back.
    struct Context {
        uint32_t ulTrack;
        CMultitrack3DLoopingPath* pPath;
    };
    static void OnNearEnd(void* pvContext);
    static void OnEnd(void* pvContext);

    _tdstSndDataDesc m_stLoopDesc = {};
    // Typed as the 3D kind, not as OneShotPath, because GetSource, GetMultiTrack and RebuildTrack
    // are not part of the common interface.
    OneShotMULTITRACK3DPath* m_pOneShot = nullptr;
    TTransition** m_ppTransitions = nullptr;
    int32_t m_lTransitionInput = -1;
    // One byte per track, not one flag for the path: after the first of 3 tracks has changed over,
    // the other two still play the old pass.
    uint8_t* m_pSwitched = nullptr;
    Context* m_pContexts = nullptr;
    uint32_t m_ulTrackCount = 0;
    SND_tdstAudioFormat* m_pTrackFormats = nullptr;
    uint8_t* m_pTrackEnded = nullptr;
    bool m_bRestartPending = false;
};
