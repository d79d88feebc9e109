// The sound natives (SND): each hands its words to one of the game sound
// interface's AI functions and passes the answer back unchanged, adding at
// most a guard. The current object is the AI engine's; without one an object
// native does nothing and answers the neutral value of its function. Where a
// native's work needs a running interface (sound enabled and started) it
// tests that first and otherwise gives 0, 0.0, false or -2.
#include "ai/natives/AI_Natives.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// The state is asked for afresh on each call and nothing is kept here, so sound that starts or
// stops between two AI calls is noticed at once. A native that finds the interface not ready drops
// its request; it does not queue it for later.
bool SndNativesRun() { return SND_fn_bInterfaceReady(); }

// A mix word that names no live mix is reported and counts as none.
SND_tdstSoundMix* SndNativesMix(AI_Word w, const char* szWho) { return AI_fn_pstWordSoundMix(w, szWho); }

// The null test has to stay first, since the second half reads the object. The play natives ask
// this before SND_fn_pGetObjectBank, so the bank lookup is reached only with an object that exists
// and carries the sound bit.
bool SndNativesHasSound(const OBJ_cl_GameObject* o) { return o && (o->m_ulIdentity & OBJ_k_Id_Sound); }

// Track volumes stay inside what a multitrack channel takes.
constexpr float kSndNativesQuietest = -96.0f;
constexpr float kSndNativesLoudest = 0.0f;

// The play record that AI code fills, field by field as it lies in memory:
// an object's pointer word, bank, event, line (-1: the event's own), a fade
// curve, a fade time, a talk priority, a delay, a place byte and a detach byte.
constexpr uint32_t kSndRecordObject = 0;
// These offsets are a contract with the AI code that fills the record, so a field can't be moved
// or widened on this side alone. The fields from 0 to 31 take four bytes each, and the two flags
// at the end take one byte each.
constexpr uint32_t kSndRecordBank = 4;
constexpr uint32_t kSndRecordEvent = 8;
constexpr uint32_t kSndRecordLine = 12;
constexpr uint32_t kSndRecordCurve = 16;
constexpr uint32_t kSndRecordFade = 20;
constexpr uint32_t kSndRecordPriority = 24;
constexpr uint32_t kSndRecordDelay = 28;
constexpr uint32_t kSndRecordPlace = 32;
constexpr uint32_t kSndRecordDetach = 33;
// The last flag sits at offset 33, so the record ends at 34. A C++ struct with the same fields
// would normally be padded to 36, and asking for that many bytes would demand two more than the
// record has.
constexpr uint32_t kSndRecordBytes = 34;

// Copies a field out by bytes, so the record may lie at an address that isn't aligned for T, and
// no pointer cast breaks the aliasing rules. The size of T decides how many bytes are read, so T
// must match the field's width. There is no bounds check here: the caller must already have the
// whole record.
template <class T> T SndRecordField(const uint8_t* p, uint32_t ulOffset) {
    T v{};
    std::memcpy(&v, p + ulOffset, sizeof v);
    return v;
}

}  // namespace

// ---- Volume lines, object volume and mixes ---------------------------------------------------------

AI_Word AI_Function_SND_SetLineVolume(const AI_Word* args) {
    // Only the presence of an interface is asked for here, not that it is ready as SndNativesRun
    // would. The line word is passed on whole, while the natives below cut theirs to a byte.
    if (SND_fn_poGetInterface()) SND_fn_vSetVolumeLineLevelAI(args[0], AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_SND_SetLineLevel(const AI_Word* args) {
    SND_fn_vSetVolumeLineLevel(SND_fn_poGetInterface(), uint8_t(args[0]), AI_fn_fWordFloat(args[1]),
                               AI_fn_fWordFloat(args[2]), int32_t(args[3]));
    return 0;
}

// The AI gives six words, but the function takes seven arguments: word 3 is passed twice, as the
// fourth argument and again as the last. A script therefore can't choose those two separately.
AI_Word AI_Function_SND_FadeLineVolume(const AI_Word* args) {
    if (SndNativesRun())
        SND_fn_vDuckSoundTypeAI(uint8_t(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]),
                                int32_t(args[3]), AI_fn_fWordFloat(args[4]), AI_fn_fWordFloat(args[5]),
                                int32_t(args[3]));
    return 0;
}

AI_Word AI_Function_SND_GetLineLevel(const AI_Word* args) {
    // The float goes back through AI_fn_ulFloatWord because a plain conversion to AI_Word would
    // cut it to a whole number: a level of 0.5 would arrive as 0.
    return AI_fn_ulFloatWord(SND_fn_fGetVolumeLineLevelAI(args[0] & 0xFFu));
}

AI_Word AI_Function_SND_GetLineVolume(const AI_Word* args) {
    return AI_fn_ulFloatWord(SND_fn_fGetSoundTypeVolume(args[0] & 0xFFu));
}

AI_Word AI_Function_SND_SetObjectVolume(const AI_Word* args) {
    if (SndNativesRun())
        SND_fn_vSetObjectVolume(SND_fn_poGetInterface(), AI_fn_poCurrentObject(), AI_fn_fWordFloat(args[0]),
                                AI_fn_fWordFloat(args[1]), int32_t(args[2]));
    return 0;
}

AI_Word AI_Function_SND_GetObjectVolume(const AI_Word*) {
    return AI_fn_ulFloatWord(SND_fn_fGetObjectVolume0(AI_fn_poCurrentObject()));
}

// The AI's word order differs from the function's: the level and the other float come first (words
// 0 and 1), the integers after them (2, 3 and 4), while SND_fn_vChangeTrackVolume wants words 2
// and 3 in front.
AI_Word AI_Function_SND_SetTrackVolume(const AI_Word* args) {
    const float fLevel = std::clamp(AI_fn_fWordFloat(args[0]), kSndNativesQuietest, kSndNativesLoudest);
    if (SndNativesRun())
        SND_fn_vChangeTrackVolume(int32_t(args[2]), int32_t(args[3]), fLevel, AI_fn_fWordFloat(args[1]),
                                  int32_t(args[4]));
    return 0;
}

// The AI puts each float ahead of its small integer, and the function wants most of them the other
// way round: words 1 and 2 change places, and so do 4 and 5. The cast to int8_t keeps the sign, so
// a word of 0xFFFFFFFF arrives as -1. Without a live mix nothing is activated.
AI_Word AI_Function_SND_ActivateMix(const AI_Word* args) {
    if (SND_tdstSoundMix* m = SndNativesMix(args[0], "SND_ActivateMix"))
        SND_fn_vActivateMixAI(m, int8_t(args[2]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[3]), int8_t(args[5]),
                              AI_fn_fWordFloat(args[4]));
    return 0;
}

AI_Word AI_Function_SND_ResetMix(const AI_Word*) {
    SND_fn_vRestoreDefaultMix();
    return 0;
}

AI_Word AI_Function_SND_ReleaseMix(const AI_Word* args) {
    // There is no null test here, unlike in the other natives that take a mix: a word that names
    // no live mix still reaches SND_fn_vReleaseMix, as a null pointer. Adding the usual guard
    // would change what such a call does.
    SND_fn_vReleaseMix(0, SndNativesMix(args[0], "SND_ReleaseMix"));
    return 0;
}

AI_Word AI_Function_SND_FadeMix(const AI_Word* args) {
    if (SND_tdstSoundMix* m = SndNativesMix(args[0], "SND_FadeMix"))
        SND_fn_vSuspendMixAI(m, int8_t(args[2]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_SND_DeactivateMix(const AI_Word* args) {
    if (SND_tdstSoundMix* m = SndNativesMix(args[0], "SND_DeactivateMix")) SND_fn_vDeactivateMixAI(m);
    return 0;
}

AI_Word AI_Function_SND_PushMix(const AI_Word* args) {
    // The third word is the fade's curve (0 to 11; another takes the default fade).
    if (SND_tdstSoundMix* m = SndNativesMix(args[0], "SND_PushMix"))
        SND_fn_vPushMixAI(m, int8_t(args[2]), AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_SND_SetLevelTableFlag(const AI_Word* args) {
    // Only the low byte counts, so 1 and 0x101 set the same value and 256 is the same as 0.
    SND_fn_vSetDuck(uint8_t(args[0]));
    return 0;
}

// ---- Playing sound events ----------------------------------------------------------------------------

AI_Word AI_Function_SND_PlayEventOnObject(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // -1 is the play natives' answer for nothing played; 0 would not do, as SND_PlayEventRecord
    // gives that for a deferred event. Testing the object first also means the bank word isn't
    // looked up in vain.
    if (!o) return AI_Word(-1);
    // The bank is a record word; one that names no live bank plays as none.
    SND_tdstSoundBank* b = AI_fn_pstWordSoundBank(args[1], "SND_PlayEventOnObject");
    // Only the low byte of word 3 makes the detach flag: 1 sets it, 0x100 does not. The last two
    // arguments are the fade's curve and time, the same places that SND_PlayEventRecord fills from
    // its record; here they are fixed at none.
    return AI_Word(SND_fn_lPlaySoundEventOnObject(o, b, args[0], int32_t(args[2]), (args[3] & 0xFFu) != 0, 0, 0.0f));
}

AI_Word AI_Function_SND_PlayObjectBankEvent(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[0], "SND_PlayObjectBankEvent");
    // The bank is looked up by its id on the named object. A dead object, one without the sound
    // bit and one without that bank all end as a null bank, so the single test below answers -1
    // for the three cases.
    SND_tdstSoundBank* b = SndNativesHasSound(o) ? SND_fn_pGetObjectBank(o, args[1]) : nullptr;
    if (!b) return AI_Word(-1);
    return AI_Word(SND_fn_lPlaySoundEventOnObject(o, b, args[2], int32_t(args[3]), (args[4] & 0xFFu) != 0, 0, 0.0f));
}

// Takes the same five words as SND_PlayObjectBankEvent, but the last one means something else:
// here it is a talk priority and is passed on whole, there it is a detach flag of which only the
// low byte counts.
AI_Word AI_Function_SND_PlayObjectBankEventAt(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[0], "SND_PlayObjectBankEventAt");
    SND_tdstSoundBank* b = SndNativesHasSound(o) ? SND_fn_pGetObjectBank(o, args[1]) : nullptr;
    if (!b) return AI_Word(-1);
    return AI_Word(SND_fn_lPlaySoundEventAt(b, o, args[2], int32_t(args[3]), args[4], 0, 0.0f));
}

AI_Word AI_Function_SND_PlayBankEvent(const AI_Word* args) {
    // The bank goes on as an id together with the current object, so finding it is left to the
    // sound function; no bank pointer is needed as in the natives above.
    return AI_Word(SND_fn_lPlayObjectBankEvent(AI_fn_poCurrentObject(), args[0], args[1], int32_t(args[2]),
                                               (args[3] & 0xFFu) != 0, 0, 0.0f));
}

// Word 2 is the priority and word 3 the line, the reverse of the order the sound function takes.
// In SND_PlayBankEvent word 2 is the line, so the two natives' arguments can't be exchanged.
AI_Word AI_Function_SND_PlayEventAtObject(const AI_Word* args) {
    return AI_Word(SND_fn_lPlaySoundEvent(AI_fn_poCurrentObject(), args[0], args[1], int32_t(args[3]), args[2], 0, 0.0f));
}

// Plays one event described by a record in memory. Two choices pick the sound function: whether
// the record names an object or leaves it to the current one, and whether the place byte is set.
// The place byte wins over the detach byte: with both set, the priority is used and the detach
// flag is not passed.
AI_Word AI_Function_SND_PlayEventRecord(const AI_Word* args) {
    // The whole length is asked for once, so the field reads below need no checks of their own. A
    // field added to the record must raise kSndRecordBytes, or it would be read beyond what was
    // asked for.
    const auto* p = static_cast<const uint8_t*>(AI_fn_pWordBytes(args[0], kSndRecordBytes));
    if (!p) return AI_Word(-1);
    // A record naming an object that is gone plays nothing (it does not fall
    // back to the current object).
    const auto ulObject = SndRecordField<AI_Word>(p, kSndRecordObject);
    OBJ_cl_GameObject* o = AI_fn_poWordObject(ulObject, "SND_PlayEventRecord");
    // A word of 0 names no object and lets the record play on the current one further down. The
    // word itself has to be tested along with the pointer, because o is null in both cases.
    if (ulObject && !o) return AI_Word(-1);
    const auto ulBank = SndRecordField<uint32_t>(p, kSndRecordBank);
    const auto ulEvent = SndRecordField<uint32_t>(p, kSndRecordEvent);
    const auto lLine = SndRecordField<int32_t>(p, kSndRecordLine);
    const auto lCurve = SndRecordField<int32_t>(p, kSndRecordCurve);
    const auto fFade = SndRecordField<float>(p, kSndRecordFade);
    const auto ulPriority = SndRecordField<uint32_t>(p, kSndRecordPriority);
    const auto fDelay = SndRecordField<float>(p, kSndRecordDelay);
    const bool bPlace = p[kSndRecordPlace] != 0;
    const bool bDetach = p[kSndRecordDetach] != 0;
    // A record that names its object plays at once, as the delay is used only in the branch for
    // the current object. The bank must be found on the named object itself, otherwise the answer
    // is -1.
    if (o) {
        SND_tdstSoundBank* b = SndNativesHasSound(o) ? SND_fn_pGetObjectBank(o, ulBank) : nullptr;
        if (!b) return AI_Word(-1);
        if (bPlace) return AI_Word(SND_fn_lPlaySoundEventAt(b, o, ulEvent, lLine, ulPriority, lCurve, fFade));
        return AI_Word(SND_fn_lPlaySoundEventOnObject(o, b, ulEvent, lLine, bDetach, lCurve, fFade));
    }
    OBJ_cl_GameObject* c = AI_fn_poCurrentObject();
    // A delay of 2.0 takes this path, while 0.0 or a negative delay plays straight away below. The
    // deferring function returns nothing, so the answer is a plain 0 and not a value that came
    // from playing the event.
    if (fDelay > 0.0f) {
        SND_fn_vPlayOrDeferBankEvent(c, ulBank, ulEvent, fDelay, lLine, bPlace, ulPriority, lCurve, fFade);
        return 0;
    }
    if (bPlace) return AI_Word(SND_fn_lPlaySoundEvent(c, ulBank, ulEvent, lLine, ulPriority, lCurve, fFade));
    return AI_Word(SND_fn_lPlayObjectBankEvent(c, ulBank, ulEvent, lLine, bDetach, lCurve, fFade));
}

// The fixed arguments stand where SND_PlayEventRecord passes place, priority, curve and fade: no
// place, priority 0 and no fade.
AI_Word AI_Function_SND_PlayEventDelayed(const AI_Word* args) {
    SND_fn_vPlayOrDeferBankEvent(AI_fn_poCurrentObject(), args[0], args[1], AI_fn_fWordFloat(args[2]), int32_t(args[3]),
                                 false, 0, 0, 0.0f);
    return 0;
}

// The place flag is fixed to true, and word 3 brings the priority that goes with it. That pushes
// the line to word 4, where SND_PlayEventDelayed has it in word 3.
AI_Word AI_Function_SND_PlayEventDelayedAt(const AI_Word* args) {
    SND_fn_vPlayOrDeferBankEvent(AI_fn_poCurrentObject(), args[0], args[1], AI_fn_fWordFloat(args[2]), int32_t(args[4]),
                                 true, args[3], 0, 0.0f);
    return 0;
}

// The last two words change places on the way: word 3 is handed over before word 2. Both are
// signed integers, so the compiler would not notice if they were put back in order.
AI_Word AI_Function_SND_PlayEventAsRequest(const AI_Word* args) {
    return AI_Word(
        SND_fn_lPlayEventAsRequest(AI_fn_poCurrentObject(), args[0], args[1], int32_t(args[3]), int32_t(args[2])));
}

// The position comes by address in word 0 and its key in word 1. If the vector can't be read or
// isn't finite, the call is dropped and the zeroed v is never sent as a position.
AI_Word AI_Function_SND_SetKeyedPosition(const AI_Word* args) {
    MATH_st_Vector v{};
    if (AI_fn_bReadFiniteVector(args[0], "AI_Function_SND_SetKeyedPosition", &v))
        SND_fn_vSetKeyedPositionAI(int32_t(args[1]), v.x, v.y, v.z);
    return 0;
}

// The answer is the event's length, as the function called here gives it; word 0 is the bank and
// word 1 the event.
AI_Word AI_Function_SND_GetEventInfo(const AI_Word* args) {
    return AI_Word(SND_fn_lGetObjectBankEventLength(AI_fn_poCurrentObject(), args[0], args[1]));
}

// ---- Stopping, pausing and testing ---------------------------------------------------------------------

AI_Word AI_Function_SND_StopObjectSounds(const AI_Word* args) {
    SND_fn_vStopObjectSoundsAI(AI_fn_poCurrentObject(), AI_fn_fWordFloat(args[0]), int32_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_StopBankEvent(const AI_Word* args) {
    // One word picks the sound here, cut to its low byte, with a fixed 0 in the place before it.
    // SND_StopObjectBankEvent below takes two whole words instead and also returns an answer.
    SND_fn_vStopObjectBankEvent(AI_fn_poCurrentObject(), 0, args[0] & 0xFFu, AI_fn_fWordFloat(args[1]),
                                int32_t(args[2]));
    return 0;
}

AI_Word AI_Function_SND_StopObjectBankEvent(const AI_Word* args) {
    return AI_Word(SND_fn_lStopObjectBankEvent(AI_fn_poCurrentObject(), args[0], args[1], AI_fn_fWordFloat(args[2]),
                                               int32_t(args[3])));
}

AI_Word AI_Function_SND_StopEvent(const AI_Word* args) {
    // An event is named by the address of its id, as the bank's entry holds it.
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[2], "SND_StopEvent");
    // A word of 0 passes a null object on purpose. A word that is set but names no live object
    // must stop here, or a call meant for one object would turn into the form that names none.
    if (args[2] && !o) return 0;
    // The address itself is passed on, not the number stored there. The length asked for covers
    // just that one id.
    if (const auto* plEvent = static_cast<const int32_t*>(AI_fn_pWordBytes(args[0], sizeof(int32_t))))
        SND_fn_vStopEvent(plEvent, o, AI_fn_fWordFloat(args[1]), 0);
    return 0;
}

AI_Word AI_Function_SND_StopLine(const AI_Word* args) {
    if (SndNativesRun()) SND_fn_vStopSoundTypeAI(uint8_t(args[0]), AI_fn_fWordFloat(args[1]), int32_t(args[2]));
    return 0;
}

AI_Word AI_Function_SND_StopOtherLines(const AI_Word* args) {
    if (SndNativesRun()) SND_fn_vStopAllTypesButOne(uint8_t(args[0]), AI_fn_fWordFloat(args[1]), int32_t(args[2]));
    return 0;
}

AI_Word AI_Function_SND_StopChannel0(const AI_Word*) {
    SND_fn_vTriggerObjectSounds0(AI_fn_poCurrentObject());
    return 0;
}

AI_Word AI_Function_SND_StopChannel1(const AI_Word*) {
    SND_fn_vTriggerObjectSounds1(AI_fn_poCurrentObject());
    return 0;
}

AI_Word AI_Function_SND_StopChannel(const AI_Word* args) {
    // The channel comes first and the object second in this call, the reverse of most object calls
    // here.
    SND_fn_vTriggerObjectSoundsAI(uint8_t(args[0]), AI_fn_poCurrentObject());
    return 0;
}

// Two ids, 0x2FD and 0x31D, share one behaviour. Forwarding keeps them alike when SND_StopChannel
// is changed.
AI_Word AI_Function_SND_StopChannelB(const AI_Word* args) { return AI_Function_SND_StopChannel(args); }

AI_Word AI_Function_SND_PauseAll(const AI_Word* args) {
    SND_fn_vPauseAll(AI_fn_fWordFloat(args[0]), int32_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_ResumeAll(const AI_Word* args) {
    SND_fn_vResumeAll(AI_fn_fWordFloat(args[0]), int32_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_PauseLine(const AI_Word* args) {
    // The last argument is fixed at 0 here and in SND_ResumeLine, while the natives for the other
    // lines pass on an integer from the AI in that place.
    if (SndNativesRun()) SND_fn_vPauseSoundTypeAI(uint8_t(args[0]), AI_fn_fWordFloat(args[1]), 0);
    return 0;
}

AI_Word AI_Function_SND_ResumeLine(const AI_Word* args) {
    if (SndNativesRun()) SND_fn_vResumeSoundTypeAI(uint8_t(args[0]), AI_fn_fWordFloat(args[1]), 0);
    return 0;
}

AI_Word AI_Function_SND_PauseOtherLines(const AI_Word* args) {
    if (SndNativesRun()) SND_fn_vPauseAllTypesButOne(uint8_t(args[0]), AI_fn_fWordFloat(args[1]), int32_t(args[2]));
    return 0;
}

AI_Word AI_Function_SND_ResumeOtherLines(const AI_Word* args) {
    if (SndNativesRun()) SND_fn_vResumeAllTypesButOne(uint8_t(args[0]), AI_fn_fWordFloat(args[1]), int32_t(args[2]));
    return 0;
}

AI_Word AI_Function_SND_IsRequestPlaying(const AI_Word* args) {
    return SND_fn_bIsRequestPlayingAI(int32_t(args[0])) ? 1 : 0;
}

AI_Word AI_Function_SND_IsObjectEventPlaying(const AI_Word* args) {
    return SND_fn_bIsObjectTalking(AI_fn_poCurrentObject(), int32_t(args[0])) ? 1 : 0;
}

AI_Word AI_Function_SND_IsBankEventPlaying(const AI_Word* args) {
    return SND_fn_bIsObjectBankEventPlaying(AI_fn_poCurrentObject(), args[0], args[1]) ? 1 : 0;
}

// ---- Volumetric sounds, object settings, channels and switches -------------------------------------------

AI_Word AI_Function_SND_StartVolumetric(const AI_Word* args) {
    SND_fn_vStartObjectVolumetric(AI_fn_poCurrentObject(), AI_fn_pstWordSoundRecord(args[0], "SND_StartVolumetric"));
    return 0;
}

AI_Word AI_Function_SND_StartVolumetric2(const AI_Word*) {
    SND_fn_vStartObjectVolumetricDefault(AI_fn_poCurrentObject());
    return 0;
}

AI_Word AI_Function_SND_SetVolumetricRange(const AI_Word* args) {
    SND_fn_vSetObjectVolumetricLevel(AI_fn_poCurrentObject(), AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]),
                                     int32_t(args[2]));
    return 0;
}

AI_Word AI_Function_SND_SetObjectMute(const AI_Word* args) {
    SND_fn_vSetObjectMute(AI_fn_poCurrentObject(), uint8_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_SetObjectParameter(const AI_Word* args) {
    SND_fn_vSetComponentParameter(AI_fn_poCurrentObject(), args[0], args[1]);
    return 0;
}

AI_Word AI_Function_SND_SetObjectWord(const AI_Word* args) {
    SND_fn_vSetObjectWord(AI_fn_poCurrentObject(), args[0], args[1]);
    return 0;
}

AI_Word AI_Function_SND_GetObjectValue1(const AI_Word*) { return SND_fn_ulGetLipCode1AI(AI_fn_poCurrentObject()); }
AI_Word AI_Function_SND_GetObjectValue2(const AI_Word*) { return SND_fn_ulGetLipCode2AI(AI_fn_poCurrentObject()); }
// Values 3 and 4 are floats and go back as float words, matching the "f:" in their table entries.
// Values 1 and 2 are integers and need no conversion.
AI_Word AI_Function_SND_GetObjectValue3(const AI_Word*) {
    return AI_fn_ulFloatWord(SND_fn_fGetLipValue1AI(AI_fn_poCurrentObject()));
}
AI_Word AI_Function_SND_GetObjectValue4(const AI_Word*) {
    return AI_fn_ulFloatWord(SND_fn_fGetLipValue2AI(AI_fn_poCurrentObject()));
}
AI_Word AI_Function_SND_GetObjectValueDefault(const AI_Word*) {
    return SND_fn_ulGetDefaultLipCode(AI_fn_poCurrentObject());
}

AI_Word AI_Function_SND_ShareObjectBank(const AI_Word* args) {
    OBJ_cl_GameObject* from = AI_fn_poWordObject(args[1], "SND_ShareObjectBank");
    // As in SND_StopEvent, 0 means that no source object is named, and a word that is set but
    // names none ends the call. The native answers 0 on both paths, so a script can't tell from it
    // whether the bank was shared.
    if (args[1] && !from) return 0;
    SND_fn_vShareObjectBank(AI_fn_poCurrentObject(), args[0], from, args[2]);
    return 0;
}

AI_Word AI_Function_SND_EnableObjectSound(const AI_Word* args) {
    // The object is tested here, while the neighbouring setters hand the current object on as it
    // is, null included.
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject()) SND_fn_vSetComponentParameters(o, uint8_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_SetObjectChannel(const AI_Word* args) {
    // The channel's key is one byte, so 256 addresses the same channel as 0, but the value keeps
    // its full width. SND_SetChannelValue takes the same two words and passes no object.
    SND_fn_vSetObjectSwitchValue(AI_fn_poCurrentObject(), uint8_t(args[0]), args[1]);
    return 0;
}

AI_Word AI_Function_SND_RemoveObjectChannel(const AI_Word* args) {
    SND_fn_vRemoveObjectSwitchValue(AI_fn_poCurrentObject(), uint8_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_SetChannelValue(const AI_Word* args) {
    SND_fn_vSetSwitchValueAI(uint8_t(args[0]), args[1]);
    return 0;
}

AI_Word AI_Function_SND_GetChannelValue(const AI_Word* args) {
    return SND_fn_ulGetObjectSwitchValue(AI_fn_poCurrentObject(), uint8_t(args[0]));
}

AI_Word AI_Function_SND_GetChannelState(const AI_Word* args) {
    return SND_fn_ucGetSwitchValueSources(AI_fn_poCurrentObject(), uint8_t(args[0]));
}

AI_Word AI_Function_SND_SetSwitch(const AI_Word* args) {
    SND_fn_vSetTwoKeyValue0AI(uint8_t(args[0]), args[1]);
    return 0;
}

AI_Word AI_Function_SND_SetSwitch1(const AI_Word* args) {
    SND_fn_vSetTwoKeyValue1AI(uint8_t(args[0]), args[1]);
    return 0;
}

// A key without a value gives 0, whatever the lookup returned. A stored 0 and a missing value
// therefore look the same to the script.
AI_Word AI_Function_SND_GetSwitch(const AI_Word* args) {
    bool bFound = false;
    const uint32_t ul = SND_fn_ulGetTwoKeyValue(uint8_t(args[0]), &bFound);
    return bFound ? ul : 0;
}

AI_Word AI_Function_SND_IsSwitchOn(const AI_Word* args) { return SND_fn_bIsTwoKeyValue1Set(uint8_t(args[0])) ? 1 : 0; }

AI_Word AI_Function_SND_FindSwitch(const AI_Word* args) {
    return SND_fn_bHasTwoKeyValueAI(uint8_t(args[0]), uint8_t(args[1])) ? 1 : 0;
}

// The word the AI keeps in the interface is its distance model, which the
// roll-off callback hands to the sound engine.
AI_Word AI_Function_SND_SetUserWord(const AI_Word* args) {
    // The cast to signed here and the cast back in SND_GetUserWord cancel out, so a model of -1
    // keeps its bits through both conversions.
    SND_fn_vSetDistanceModelAI(int32_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_GetUserWord(const AI_Word*) { return AI_Word(SND_fn_lGetDistanceModelAI()); }

AI_Word AI_Function_SND_SetUserByte(const AI_Word* args) {
    // The key stays a whole word and only the value is cut to a byte: 300 is handed on as 44.
    SND_fn_vSetKeyedByte(args[0], uint8_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_GetUserByte(const AI_Word* args) { return SND_fn_ucGetKeyedByte(args[0]); }

AI_Word AI_Function_SND_GetInterfaceWord(const AI_Word*) { return SND_fn_ulGetInterfaceWord(); }

// ---- Callbacks, effects, language and devices -------------------------------------------------------------

AI_Word AI_Function_SND_NewCallbackKey(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? AI_Word(SND_fn_lAddMicrophoneAI(o)) : 0;
}

AI_Word AI_Function_SND_UnregisterCallback(const AI_Word* args) {
    // The key counter's pointer is tested in place of an object, since removal goes by the key
    // alone. Code running on another object can thus remove the microphone too.
    if (SND_g_pulMicroKeyCounter) SND_fn_vRemoveMicrophoneAI(args[0]);
    return 0;
}

AI_Word AI_Function_SND_RenewCallback(const AI_Word* args) {
    // The new place is the object that runs this native, which need not be the one that asked for
    // the key.
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject()) SND_fn_vMoveMicrophoneAI(o, args[0]);
    return 0;
}

AI_Word AI_Function_SND_EnableLineEffect(const AI_Word* args) {
    SND_fn_vAttachLineEffectToTypeAI(args[0]);
    return 0;
}

AI_Word AI_Function_SND_EnableLineEffects(const AI_Word* args) {
    SND_fn_vAttachLineEffectAI(args[0]);
    return 0;
}

AI_Word AI_Function_SND_SetLineEffectsParam(const AI_Word* args) {
    SND_fn_vSetLineEffectAllAI(args[0], uint8_t(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_SND_SetLineEffectParam(const AI_Word* args) {
    SND_fn_vSetLineEffectAI(args[0], uint8_t(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}

// A second id for the same setter: 0x313 behaves exactly as 0x2F7 does.
AI_Word AI_Function_SND_SetLineEffectParam2(const AI_Word* args) { return AI_Function_SND_SetLineEffectParam(args); }

AI_Word AI_Function_SND_SetReverb(const AI_Word* args) {
    SND_fn_vSetEnvironment(args[0]);
    return 0;
}

AI_Word AI_Function_SND_RestoreReverb(const AI_Word*) {
    SND_fn_vRestoreEnvironment();
    return 0;
}

AI_Word AI_Function_SND_SetSoundLanguage(const AI_Word* args) {
    // Cut once and used twice, so the game sound and the video players get the same byte.
    const uint8_t ucSwitch = uint8_t(args[0]);
    SND_fn_vSetLanguageAI(ucSwitch);
    // The video players take the sound tracks of the game's language while
    // the byte is set, whether or not the game sound runs.
    VID_fn_vLockVideo();
    // The pointer is tested and used under the one lock, so code that takes the same lock can't
    // replace the manager in between. No return may be added before the unlock, or the lock would
    // stay held.
    if (VID_g_pManager) VID_g_pManager->m_ucLanguageTracks = ucSwitch;
    VID_fn_vUnlockVideo();
    return 0;
}

AI_Word AI_Function_SND_Set3DMode(const AI_Word* args) {
    SND_fn_v3DRenderingModeAI(uint8_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_Get3DMode(const AI_Word*) { return SND_fn_uc3DRenderingMode(); }
AI_Word AI_Function_SND_IsEAXAvailable(const AI_Word*) { return SND_fn_bIsEAXAvailableAI() ? 1 : 0; }
// The whole word is tested here, not its low byte, so 0x100 also switches it on. The answer is the
// result of the call, not the setting that was asked for.
AI_Word AI_Function_SND_SetEAX(const AI_Word* args) { return SND_fn_bSetEAXAI(args[0] != 0) ? 1 : 0; }
AI_Word AI_Function_SND_GetEAX(const AI_Word*) { return SND_fn_ucEAXWanted(); }

// ---- Empty natives: kept so that their ids stay taken --------------------------------------------------

AI_Word AI_Function_SND_Reserved2BC(const AI_Word*) { return 0; }
// Written as a float word to match the "f:" of its entry. An empty native must answer in the kind
// its entry declares, even though 0.0 and 0 happen to have the same bits.
AI_Word AI_Function_SND_Reserved2BD(const AI_Word*) { return AI_fn_ulFloatWord(0.0f); }
AI_Word AI_Function_SND_Reserved2C4(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved2C5(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved2CD(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved2CE(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved2E9(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved306(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved307(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved308(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved309(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved30A(const AI_Word*) { return AI_fn_ulFloatWord(0.0f); }
AI_Word AI_Function_SND_Reserved312(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved319(const AI_Word*) { return 0; }
AI_Word AI_Function_SND_Reserved31C(const AI_Word*) { return 0; }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesSND(size_t* pCount) {
    // Each entry ties an id to a native and to a string that describes it: the answer's kind
    // stands before the colon, and one letter per argument word follows. For SND_ActivateMix,
    // "n:pfiffi" gives no answer, then a pointer, a float, an integer, two floats and an integer,
    // matching words 0 to 5 as its body reads them. A native that changes how it reads its words
    // needs its string changed too.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x2BC, SND_Reserved2BC, "n:"),
        AI_NATIVE(0x2BD, SND_Reserved2BD, "f:"),
        AI_NATIVE(0x2BE, SND_SetLineVolume, "n:if"),
        AI_NATIVE(0x2BF, SND_GetLineLevel, "f:i"),
        AI_NATIVE(0x2C0, SND_SetLineLevel, "n:iffi"),
        AI_NATIVE(0x2C1, SND_GetLineVolume, "f:i"),
        AI_NATIVE(0x2C2, SND_SetObjectVolume, "n:ffi"),
        AI_NATIVE(0x2C4, SND_Reserved2C4, "i:"),
        AI_NATIVE(0x2C5, SND_Reserved2C5, "i:"),
        AI_NATIVE(0x2C6, SND_GetObjectVolume, "f:"),
        AI_NATIVE(0x2C7, SND_PlayEventOnObject, "i:ipii"),
        AI_NATIVE(0x2C8, SND_IsRequestPlaying, "b:i"),
        AI_NATIVE(0x2C9, SND_GetInterfaceWord, "i:"),
        AI_NATIVE(0x2CA, SND_IsObjectEventPlaying, "b:i"),
        AI_NATIVE(0x2CB, SND_PlayEventRecord, "i:p"),
        AI_NATIVE(0x2CC, SND_SetTrackVolume, "n:ffiii"),
        AI_NATIVE(0x2CD, SND_Reserved2CD, "i:"),
        AI_NATIVE(0x2CE, SND_Reserved2CE, "i:"),
        AI_NATIVE(0x2CF, SND_SetUserWord, "n:i"),
        AI_NATIVE(0x2D0, SND_GetUserWord, "i:"),
        AI_NATIVE(0x2D1, SND_GetEventInfo, "i:ii"),
        AI_NATIVE(0x2D2, SND_StopLine, "n:ifi"),
        AI_NATIVE(0x2D3, SND_StopOtherLines, "n:ifi"),
        AI_NATIVE(0x2D4, SND_StopObjectSounds, "n:fi"),
        AI_NATIVE(0x2D5, SND_StopBankEvent, "n:ifi"),
        AI_NATIVE(0x2D6, SND_SetKeyedPosition, "n:pi"),
        AI_NATIVE(0x2D7, SND_StopEvent, "n:pfo"),
        AI_NATIVE(0x2D8, SND_SetUserByte, "n:ii"),
        AI_NATIVE(0x2D9, SND_GetUserByte, "c:i"),
        AI_NATIVE(0x2DA, SND_StopObjectBankEvent, "i:iifi"),
        AI_NATIVE(0x2DB, SND_PauseAll, "n:fi"),
        AI_NATIVE(0x2DC, SND_PauseLine, "n:ifo"),
        AI_NATIVE(0x2DD, SND_PauseOtherLines, "n:ifi"),
        AI_NATIVE(0x2DE, SND_PlayBankEvent, "i:iiii"),
        AI_NATIVE(0x2DF, SND_PlayEventDelayed, "n:iifi"),
        AI_NATIVE(0x2E0, SND_PlayEventAsRequest, "i:iiii"),
        AI_NATIVE(0x2E1, SND_GetObjectValue1, "i:"),
        AI_NATIVE(0x2E2, SND_GetObjectValue2, "i:"),
        AI_NATIVE(0x2E3, SND_GetObjectValue3, "f:"),
        AI_NATIVE(0x2E4, SND_GetObjectValue4, "f:"),
        AI_NATIVE(0x2E5, SND_ResumeAll, "n:fi"),
        AI_NATIVE(0x2E6, SND_ResumeLine, "n:ifo"),
        AI_NATIVE(0x2E7, SND_ResumeOtherLines, "n:ifi"),
        AI_NATIVE(0x2E8, SND_PlayObjectBankEvent, "i:oiiii"),
        AI_NATIVE(0x2E9, SND_Reserved2E9, "n:"),
        AI_NATIVE(0x2EA, SND_PlayObjectBankEventAt, "i:oiiii"),
        AI_NATIVE(0x2EB, SND_StartVolumetric, "n:p"),
        AI_NATIVE(0x2EC, SND_SetVolumetricRange, "n:ffi"),
        AI_NATIVE(0x2ED, SND_PlayEventAtObject, "i:iiii"),
        AI_NATIVE(0x2EE, SND_StopChannel0, "n:"),
        AI_NATIVE(0x2EF, SND_StopChannel1, "n:"),
        AI_NATIVE(0x2F0, SND_ActivateMix, "n:pfiffi"),
        AI_NATIVE(0x2F1, SND_ResetMix, "n:"),
        AI_NATIVE(0x2F2, SND_FadeLineVolume, "n:iffiff"),
        AI_NATIVE(0x2F3, SND_SetObjectParameter, "n:ii"),
        AI_NATIVE(0x2F4, SND_SetObjectWord, "n:ii"),
        AI_NATIVE(0x2F5, SND_GetObjectValueDefault, "i:"),
        AI_NATIVE(0x2F6, SND_EnableObjectSound, "n:i"),
        AI_NATIVE(0x2F7, SND_SetLineEffectParam, "n:iif"),
        AI_NATIVE(0x2F8, SND_SetObjectChannel, "n:ii"),
        AI_NATIVE(0x2F9, SND_RemoveObjectChannel, "n:i"),
        AI_NATIVE(0x2FA, SND_SetChannelValue, "n:ii"),
        AI_NATIVE(0x2FB, SND_GetChannelValue, "i:i"),
        AI_NATIVE(0x2FC, SND_GetChannelState, "c:i"),
        AI_NATIVE(0x2FD, SND_StopChannel, "n:i"),
        AI_NATIVE(0x2FE, SND_ReleaseMix, "n:p"),
        AI_NATIVE(0x2FF, SND_FadeMix, "n:pfi"),
        AI_NATIVE(0x300, SND_DeactivateMix, "n:pfi"),
        AI_NATIVE(0x301, SND_SetSwitch, "n:ii"),
        AI_NATIVE(0x302, SND_SetSwitch1, "n:ii"),
        AI_NATIVE(0x303, SND_GetSwitch, "i:i"),
        AI_NATIVE(0x304, SND_IsSwitchOn, "b:i"),
        AI_NATIVE(0x305, SND_FindSwitch, "b:ii"),
        AI_NATIVE(0x306, SND_Reserved306, "i:"),
        AI_NATIVE(0x307, SND_Reserved307, "n:"),
        AI_NATIVE(0x308, SND_Reserved308, "n:"),
        AI_NATIVE(0x309, SND_Reserved309, "n:"),
        AI_NATIVE(0x30A, SND_Reserved30A, "f:"),
        AI_NATIVE(0x30B, SND_NewCallbackKey, "i:"),
        AI_NATIVE(0x30C, SND_UnregisterCallback, "n:i"),
        AI_NATIVE(0x30D, SND_RenewCallback, "n:i"),
        AI_NATIVE(0x30E, SND_SetSoundLanguage, "n:i"),
        AI_NATIVE(0x30F, SND_EnableLineEffects, "n:i"),
        AI_NATIVE(0x310, SND_SetLineEffectsParam, "n:iif"),
        AI_NATIVE(0x311, SND_EnableLineEffect, "n:i"),
        AI_NATIVE(0x312, SND_Reserved312, "n:"),
        AI_NATIVE(0x313, SND_SetLineEffectParam2, "n:iif"),
        AI_NATIVE(0x314, SND_SetReverb, "n:i"),
        AI_NATIVE(0x315, SND_RestoreReverb, "n:"),
        AI_NATIVE(0x316, SND_SetLevelTableFlag, "n:i"),
        AI_NATIVE(0x317, SND_ShareObjectBank, "i:ioi"),
        AI_NATIVE(0x318, SND_IsBankEventPlaying, "b:ii"),
        AI_NATIVE(0x319, SND_Reserved319, "b:"),
        AI_NATIVE(0x31A, SND_SetObjectMute, "n:i"),
        AI_NATIVE(0x31B, SND_PlayEventDelayedAt, "n:iifii"),
        AI_NATIVE(0x31C, SND_Reserved31C, "n:"),
        AI_NATIVE(0x31D, SND_StopChannelB, "n:i"),
        AI_NATIVE(0x31E, SND_PushMix, "n:pfi"),
        AI_NATIVE(0x31F, SND_StartVolumetric2, "n:"),
        AI_NATIVE(0xD3E, SND_Set3DMode, "n:i"),
        AI_NATIVE(0xD3F, SND_Get3DMode, "c:"),
        AI_NATIVE(0xD40, SND_IsEAXAvailable, "b:"),
        AI_NATIVE(0xD41, SND_SetEAX, "b:i"),
        AI_NATIVE(0xD42, SND_GetEAX, "c:"),
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the return and the caller has nothing
    // to free. The count is taken from the array itself and follows when entries are added; pCount
    // is written without a test and must not be null.
    return kEntries;
}
