// The sound natives called in any order, without a running game sound
// interface, on a current object that carries a sound component (one bank
// slot or the twenty-slot kind, as the input says): each argument word made
// from the input by the letter of the native's signature (integers small,
// raw or -1, floats raw with NaN and infinities, objects null, the sound
// object or the bare one). Addresses are null, a zeroed block (a vector, or
// bytes that name no mix, bank or sound record), a live mix, bank or sound
// record made for the input, or any word; the play record's bytes come from
// the input with its object word null or the sound object. Input: a list of
// calls, each a 16-bit id (an id outside the sound block picks one by its
// rest) and its argument descriptors.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr size_t fuzzsnd_kCallsMax = 40;
constexpr size_t fuzzsnd_kRecordBytes = 34;
constexpr uint16_t fuzzsnd_kPlayRecord = 0x2CB;

std::vector<AI_st_NativePair> fuzzsnd_Natives() {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    std::vector<AI_st_NativePair> sound;
    for (size_t i = 0; i < count; ++i) {
        const char* tag = AI_fn_szNativeDomain(pairs[i].m_uwId);
        if (tag && std::strcmp(tag, "SND") == 0 && pairs[i].m_szSignature) sound.push_back(pairs[i]);
    }
    return sound;
}

struct FuzzSoundObject {
    OBJ_cl_GameObject o{};
    OBJ_st_Extended ext{};
    SND_tdstObjectSoundComponent c{};
};

void fuzzsnd_Reset(FuzzSoundObject& s, uint8_t ucKind) {
    BAS_fn_vFreeArray(&s.c.stValues);
    SND_fn_vFreeComponentParameters(&s.c);
    s.o = OBJ_cl_GameObject{};
    s.ext = OBJ_st_Extended{};
    s.c = SND_tdstObjectSoundComponent{};
    s.o.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    s.o.m_pstExtended = &s.ext;
    s.ext.pstSound = &s.c;
    s.c.lTalkRequest = -1;
    s.c.lTalkPriority = -1;
    if (ucKind & 1) s.c.ulFlags |= SND_k_Comp_BankList;
    if (ucKind & 2) s.c.ulFlags |= SND_k_Comp_NoProximity;
}

void fuzzsnd_Put(std::vector<uint8_t>& out, uint16_t id) {
    out.push_back(uint8_t(id));
    out.push_back(uint8_t(id >> 8));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const auto small = [](std::vector<uint8_t>& s, uint8_t v) { s.insert(s.end(), {0, v}); };
    // Channels on the object and the interface, then their state.
    std::vector<uint8_t> channels = {1};
    fuzzsnd_Put(channels, 0x2F8);
    small(channels, 4);
    small(channels, 40);
    fuzzsnd_Put(channels, 0x2FC);
    small(channels, 4);
    fuzzsnd_Put(channels, 0x2F9);
    small(channels, 4);
    // A play record naming the sound object, bank 20; then the delayed play.
    std::vector<uint8_t> record = {0};
    fuzzsnd_Put(record, fuzzsnd_kPlayRecord);
    record.push_back(1);
    for (size_t i = 4; i < fuzzsnd_kRecordBytes; ++i) record.push_back(i == 4 ? 20 : 0);
    fuzzsnd_Put(record, 0x2DF);
    small(record, 0);
    small(record, 0);
    record.insert(record.end(), {0x17, 0xB7, 0xD1, 0x38});   // 0.0001
    small(record, 0xFF);
    return {channels, record};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = fuzzsnd_Natives();
    if (s_natives.empty() || size == 0) return 0;
    DBG_fn_vSetErrorsQuiet(true);
    ainatives::OpenBareRuntime();
    AI_st_Engine* e = AI_g_pstEngine;
    // Pointer words outlive one input, so what they name does too.
    static FuzzSoundObject s_sound;
    alignas(16) static uint8_t s_aucRecords[AI_k_NativeMaxWords][256];
    FuzzReader in{data, size};
    fuzzsnd_Reset(s_sound, in.byte());
    SND_tdstSoundMix* mix = SND_fn_poNewSoundMix();
    SND_tdstSoundBank* bank = SND_fn_poNewSoundBank();
    SND_tdstSoundRecord* record = SND_fn_poNewSoundRecord();
    mix->uwReferenceCount = bank->uwReferenceCount = record->uwReferenceCount = 1;
    const void* const live[3] = {mix, bank, record};
    for (size_t call = 0; call < fuzzsnd_kCallsMax && in.more(); ++call) {
        const uint16_t wanted = uint16_t(in.byte() | (in.byte() << 8));
        const AI_st_NativePair* native = &s_natives[wanted % s_natives.size()];
        for (const AI_st_NativePair& p : s_natives)
            if (p.m_uwId == wanted) native = &p;
        char result = 0;
        uint8_t words = 0;
        if (!AI_fn_bParseNativeSignature(native->m_szSignature, &result, &words)) std::abort();
        const char* letters = std::strchr(native->m_szSignature, ':') + 1;
        std::memset(s_aucRecords, 0, sizeof(s_aucRecords));
        AI_Word args[AI_k_NativeMaxWords] = {};
        for (uint8_t a = 0; a < words && a < AI_k_NativeMaxWords; ++a) {
            switch (letters[a]) {
                case 'f': args[a] = in.word(); break;
                case 'p':
                    if (native->m_uwId == fuzzsnd_kPlayRecord) {
                        uint8_t* p = s_aucRecords[a];
                        AI_fn_vStorePointerWord(p, (in.byte() & 1) ? &s_sound.o : nullptr);
                        for (size_t i = 4; i < fuzzsnd_kRecordBytes; ++i) p[i] = in.byte();
                        args[a] = (in.byte() & 1) ? AI_fn_ulPointerWord(s_aucRecords[a]) : 0;
                        break;
                    }
                    switch (in.byte() % 4) {
                        case 0: args[a] = 0; break;
                        case 1: args[a] = AI_fn_ulPointerWord(s_aucRecords[a]); break;
                        case 2: args[a] = AI_fn_ulPointerWord(live[in.byte() % 3]); break;
                        default: args[a] = in.word(); break;
                    }
                    break;
                case 'o':
                    switch (in.byte() % 3) {
                        case 0: args[a] = 0; break;
                        case 1: args[a] = AI_fn_ulPointerWord(&s_sound.o); break;
                        default: args[a] = AI_fn_ulPointerWord(ainatives::BareObject()); break;
                    }
                    break;
                default:
                    switch (in.byte() % 3) {
                        case 0: args[a] = AI_Word(int32_t(int8_t(in.byte()))); break;
                        case 1: args[a] = in.word(); break;
                        default: args[a] = 0xFFFFFFFFu; break;
                    }
                    break;
            }
        }
        e->m_pulStackTop = e->m_pulStackBase;
        e->m_pstCurrentObject = (call & 1) ? ainatives::BareObject() : &s_sound.o;
        e->m_pstOwnerObject = e->m_pstCurrentObject;
        native->m_pfnNative(args);
        e->m_pulStackTop = e->m_pulStackBase;
    }
    fuzzsnd_Reset(s_sound, 0);
    SND_fn_vReleaseSoundMix(mix);
    SND_fn_vReleaseSoundBank(bank);
    SND_fn_vReleaseSoundRecord(record);
    ainatives::CloseBareRuntime();
    return 0;
}
