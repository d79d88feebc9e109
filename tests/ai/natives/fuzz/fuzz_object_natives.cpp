// The current-object and world natives called in any order, on the bare
// object alone or inside a small world whose objects have positions,
// matrices, boxes and game structures, with world slots holding some of
// them. Argument words come from the input by the letter of the native's
// signature: integers small, raw, -1 or an earlier result; floats raw (NaN
// and infinities included); texts of the input's bytes; addresses null, a
// buffer of input bytes (vectors, matrices and search filters) or a handle's
// array; objects null, the bare object or one of the world's. Identity
// changes keep to the components the object module makes by itself (the
// components of the other modules need those modules started). Input: a
// first byte choosing the world, then calls, each a 16-bit id (an id outside
// the set picks one by its rest) and its argument descriptors. The track
// natives find their instances where the calls made them: a model without
// procedures is loaded for the natives that add one (its address is one of
// their address choices).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr size_t fuzzobj_kCallsMax = 48;
constexpr size_t fuzzobj_kBufferBytes = 256;   // a matrix, a filter, two floats: all fit
constexpr uint32_t fuzzobj_kWorldObjects = 6;
// What the identity natives may add or take: components of the object module.
constexpr uint32_t fuzzobj_kIdentityBits = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_InitialTransform |
                                           OBJ_k_Id_Visual | OBJ_k_Id_Extended | OBJ_k_Id_WorldBox |
                                           OBJ_k_Id_GameStruct | OBJ_k_Id_AIInstance | OBJ_k_Id_LinkedObjects |
                                           OBJ_k_Id_LocalBox | OBJ_k_Id_OrientedBox | OBJ_k_Id_Spawner;

// The object and world natives, the track natives of the current object's
// AI and the parameter natives (on no parameter table: the program's world
// manager comes with a project).
bool fuzzobj_IsObjectOrWorld(uint16_t id) {
    const char* tag = AI_fn_szNativeDomain(id);
    if (!tag) return false;
    for (const char* chosen : {"OBJ", "WOR", "AI", "PRM"})
        if (std::strcmp(tag, chosen) == 0) return true;
    return false;
}

std::vector<AI_st_NativePair> fuzzobj_Natives() {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    std::vector<AI_st_NativePair> chosen;
    for (size_t i = 0; i < count; ++i)
        if (fuzzobj_IsObjectOrWorld(pairs[i].m_uwId) && pairs[i].m_szSignature) chosen.push_back(pairs[i]);
    return chosen;
}

AI_Word fuzzobj_Text(FuzzReader& in, bool wide) {
    const uint8_t n = in.byte();
    if (n == 255) return 0;
    std::string text;
    for (uint8_t i = 0; i < n && in.more(); ++i)
        if (const char c = char(in.byte())) text += c;
    if (wide) {
        char16_t* w = AI_fn_wszNewPoolString(uint32_t(text.size() + 1));
        if (!w) return 0;
        for (size_t i = 0; i <= text.size(); ++i) w[i] = char16_t(0x80 * (i & 1) + static_cast<unsigned char>(text.c_str()[i]));
        w[text.size()] = 0;
        return AI_fn_ulPointerWord(w);
    }
    char* s = AI_fn_szNewPoolString(uint32_t(text.size() + 1));
    if (!s) return 0;
    std::memcpy(s, text.c_str(), text.size() + 1);
    return AI_fn_ulPointerWord(s);
}

// A world object: position and matrix, a world box with an oriented box,
// a game structure; listed in the world's tables.
OBJ_cl_GameObject* fuzzobj_WorldObject(WOR_cl_World* w, FuzzReader& in) {
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    if (!o) return nullptr;
    OBJ_fn_vChangeIdentityFlags(o, OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_WorldBox | OBJ_k_Id_OrientedBox |
                                       OBJ_k_Id_GameStruct);
    MATH_st_Matrix* m = OBJ_fn_pstMatrix(o);
    MATH_fn_vSetIdentity(m);
    m->T = {float(int8_t(in.byte())), float(int8_t(in.byte())), float(int8_t(in.byte()))};
    WOR_fn_vAddGameObject(w, o, (in.byte() & 1) ? WOR_k_SlotActive : 0, 0);
    WOR_fn_vPushPair(&w->mo_AllGameObjectTable, o, o->m_ulIdentity);
    OBJ_fn_vAddReference(o);   // the all-objects table's
    return o;
}

struct fuzzobj_World {
    WOR_cl_World* world = nullptr;
    WOR_st_SlotRecord* slot = nullptr;
    std::vector<OBJ_cl_GameObject*> objects;
};

fuzzobj_World fuzzobj_MakeWorld(FuzzReader& in) {
    fuzzobj_World made;
    made.world = WOR_fn_poNewWorld(0);
    made.world->m_ulKey = 0x00ABC000u;
    WOR_g_pstCurrentWorld = made.world;
    for (uint32_t i = 0; i < fuzzobj_kWorldObjects; ++i)
        if (OBJ_cl_GameObject* o = fuzzobj_WorldObject(made.world, in)) made.objects.push_back(o);
    made.world->m_apoAIObjectSlots[in.byte() % 8] = made.objects.empty() ? nullptr : made.objects[0];
    const WOR_st_ObjectValue pair{made.objects.empty() ? nullptr : made.objects[1 % made.objects.size()], 1.0f};
    BAS_fn_ulPushValue(&made.world->m_stObjectValuesA, &pair);
    // A world slot listing two of the objects (each listed with a reference).
    made.slot = WOR_fn_pstNewSlotRecord(in.byte() % 4, 2);
    for (uint32_t i = 0; i < 2 && i < made.objects.size(); ++i) {
        made.slot->m_apoObjects[i] = made.objects[i];
        OBJ_fn_vAddReference(made.objects[i]);
    }
    made.world->m_apvSlotRecords[made.slot->m_uwIndex] = made.slot;
    return made;
}

// Every object the input made or touched goes: out of the world's tables
// first, then its remaining references.
void fuzzobj_Clear(fuzzobj_World& made, OBJ_cl_GameObject* bare) {
    std::vector<OBJ_cl_GameObject*> live;
    for (uint32_t i = 0; i < OBJ_g_stObjectTable.m_ulHighWater; ++i) {
        OBJ_cl_GameObject* o = OBJ_fn_poGetObjectBySlot(long(i));
        if (o != bare && OBJ_fn_bIsLiveObject(o)) live.push_back(o);
    }
    for (OBJ_cl_GameObject* o : live) {
        if (!OBJ_fn_bIsLiveObject(o)) continue;
        o->m_uwReferenceCount = uint16_t(o->m_uwReferenceCount + 1);   // kept while the world lets go
        if (made.world && o->m_ucWorldMember) WOR_fn_vRemoveGameObject(o, made.world);
    }
    if (made.world) {
        made.world->m_apvSlotRecords[made.slot->m_uwIndex] = nullptr;
        MEM_fn_vFree(made.slot);
        WOR_g_pstCurrentWorld = nullptr;
        WOR_fn_vFreeWorldRecord(made.world);
    }
    for (OBJ_cl_GameObject* o : live) {
        if (!OBJ_fn_bIsLiveObject(o)) continue;
        o->m_uwReferenceCount = 1;
        OBJ_fn_vReleaseGameObject(o, 0);
    }
}

void fuzzobj_Put(std::vector<uint8_t>& out, uint16_t id) {
    out.push_back(uint8_t(id));
    out.push_back(uint8_t(id >> 8));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Integer descriptors: kind 0 small, 1 raw, 2 minus one, 3 earlier
    // result, 4 a fresh array {element size 1 << n, capacity, count, words}.
    const auto small = [](std::vector<uint8_t>& s, uint8_t v) { s.insert(s.end(), {0, v}); };
    const auto none = [](std::vector<uint8_t>& s) { s.push_back(2); };
    const auto array = [](std::vector<uint8_t>& s) { s.insert(s.end(), {4, 2, 4, 0}); };
    const auto raw = [](std::vector<uint8_t>& s, std::vector<uint8_t> b) { s.insert(s.end(), b.begin(), b.end()); };
    // Address descriptors: 0 null, 1 the buffer filled with n input bytes.
    const auto bytes = [](std::vector<uint8_t>& s, std::vector<uint8_t> b) {
        s.insert(s.end(), {1, uint8_t(b.size())});
        s.insert(s.end(), b.begin(), b.end());
    };
    // After each call: the bare object stays the current one.
    const auto call = [](std::vector<uint8_t>& s, uint16_t id) { fuzzobj_Put(s, id); };
    const auto bareNext = [](std::vector<uint8_t>& s) { s.push_back(0); };
    const std::vector<uint8_t> one{0, 0, 0x80, 0x3F};
    // Bare object: flags, position, up axis, text, box.
    std::vector<uint8_t> bare = {0};
    call(bare, 0xFC);
    small(bare, 8);
    small(bare, 8);
    bareNext(bare);
    call(bare, 0x103);
    bytes(bare, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40});
    bareNext(bare);
    call(bare, 0x137);
    bytes(bare, {0, 0, 0, 0, 0xCD, 0xCC, 0x4C, 0x3E, 0, 0, 0x80, 0x3F});
    bareNext(bare);
    call(bare, 0x11A);
    small(bare, 42);
    small(bare, 0);
    small(bare, 0);
    raw(bare, one);
    bareNext(bare);
    call(bare, 0x12A);
    bareNext(bare);
    // A world of six objects: collect, create here, slots, groups, deletion, fog.
    std::vector<uint8_t> world = {1};
    for (uint8_t i = 0; i < fuzzobj_kWorldObjects; ++i) raw(world, {i, uint8_t(2 * i), 0, uint8_t(i & 1)});
    raw(world, {3, 1});
    call(world, 0x15D);
    bytes(world, std::vector<uint8_t>(12, 0));
    raw(world, {0, 0, 0x20, 0x41});
    array(world);
    small(world, 5);
    bareNext(world);
    call(world, 0x10D);
    small(world, 1);
    none(world);
    bareNext(world);
    call(world, 0x430);
    world.push_back(2);
    small(world, 3);
    bareNext(world);
    call(world, 0x469);
    small(world, 1);
    small(world, 1);
    none(world);
    bareNext(world);
    call(world, 0x440);
    small(world, 14);
    small(world, 0);
    bareNext(world);
    call(world, 0x471);
    raw(world, {1, 0, 0, 0, 0xFF, 1, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0x3F});
    bareNext(world);
    // Tracks of the bare object's AI: models added until the instance is
    // full, tracks switched off and on, procedures and periods, a reset.
    std::vector<uint8_t> tracks = {1};
    for (uint8_t i = 0; i < fuzzobj_kWorldObjects; ++i) raw(tracks, {i, 0, 0, 0});
    raw(tracks, {0, 0});
    for (uint8_t i = 0; i < 17; ++i) {
        call(tracks, 0x30);
        tracks.push_back(2);   // the model
        small(tracks, i == 1 ? 3 : 0xFF);
        bareNext(tracks);
    }
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> trackCalls = {
        {0x28, {0, 0, 0, 0}}, {0x3C, {0, 1, 0, 0xFE}}, {0x36, {0, 3, 0, 5}}, {0x29, {0, 0}},
        {0x2A, {0, 1}},       {0x33, {}},              {0x40, {0, 1, 0, 0}}, {0x3A, {0, 2, 0, 0}}};
    for (const auto& [id, descriptors] : trackCalls) {
        call(tracks, id);
        raw(tracks, descriptors);
        bareNext(tracks);
    }
    return {bare, world, tracks};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = fuzzobj_Natives();
    if (s_natives.empty()) return 0;
    DBG_fn_vSetErrorsQuiet(true);
    ainatives::OpenBareRuntime();
    AI_st_Engine* e = AI_g_pstEngine;
    OBJ_cl_GameObject* bare = ainatives::BareObject();
    static uint8_t s_aucBuffers[AI_k_NativeMaxWords][fuzzobj_kBufferBytes];
    std::memset(s_aucBuffers, 0, sizeof(s_aucBuffers));
    static float s_afResult[16];
    // A loaded model without procedures for the natives that add models:
    // its tracks change the masks and slots and run nothing.
    AI_st_Model* model = AI_fn_pNewModel(0);
    model->m_uwReferenceCount = 1;
    FuzzReader in{data, size};
    fuzzobj_World made;
    if (in.byte() & 1) made = fuzzobj_MakeWorld(in);
    std::vector<AI_Word> results;
    std::vector<AI_Handle> arrays;
    for (size_t call = 0; call < fuzzobj_kCallsMax && in.more(); ++call) {
        const uint16_t wanted = uint16_t(in.byte() | (in.byte() << 8));
        const AI_st_NativePair* native = &s_natives[wanted % s_natives.size()];
        for (const AI_st_NativePair& p : s_natives)
            if (p.m_uwId == wanted) native = &p;
        char result = 0;
        uint8_t words = 0;
        if (!AI_fn_bParseNativeSignature(native->m_szSignature, &result, &words)) std::abort();
        const char* letters = std::strchr(native->m_szSignature, ':') + 1;
        AI_Word args[AI_k_NativeMaxWords] = {};
        uint32_t k = 0;
        if (result == 'V' || result == 'M') args[k++] = AI_fn_ulPointerWord(s_afResult);
        for (uint8_t a = 0; a < words && k < AI_k_NativeMaxWords; ++a, ++k) {
            switch (letters[a]) {
                case 'f': args[k] = in.word(); break;
                case 's': args[k] = fuzzobj_Text(in, false); break;
                case 'w': args[k] = fuzzobj_Text(in, true); break;
                case 'p': {
                    const uint8_t kind = in.byte() % 3;
                    if (kind == 2 && (native->m_uwId == 0x30 || native->m_uwId == 0x2F)) {
                        // The model the track natives add.
                        args[k] = AI_fn_ulPointerWord(model);
                    } else if (kind == 1) {
                        const uint8_t n = in.byte();
                        for (uint32_t i = 0; i < fuzzobj_kBufferBytes; ++i) s_aucBuffers[a][i] = i < n ? in.byte() : 0;
                        args[k] = AI_fn_ulPointerWord(s_aucBuffers[a]);
                    } else {
                        args[k] = 0;
                    }
                    break;
                }
                case 'o': {
                    const uint8_t pick = in.byte();
                    if (pick == 0) args[k] = 0;
                    else if (pick == 1 || made.objects.empty()) args[k] = AI_fn_ulPointerWord(bare);
                    else args[k] = AI_fn_ulPointerWord(made.objects[pick % made.objects.size()]);
                    break;
                }
                default:
                    switch (in.byte() % 5) {
                        case 0: args[k] = AI_Word(int32_t(int8_t(in.byte()))); break;
                        case 1: args[k] = in.word(); break;
                        case 2: args[k] = 0xFFFFFFFFu; break;
                        case 3: {
                            const uint8_t i = in.byte();
                            args[k] = results.empty() ? 0 : results[i % results.size()];
                            break;
                        }
                        default: {
                            // An array of values (1, 2 or 4 bytes) for the natives
                            // that fill or read one: a larger element's value
                            // would be the address it is copied from.
                            const uint8_t size = uint8_t(1u << (in.byte() % 3));
                            const AI_Handle h = AI_fn_hAllocObjectHandle(size, in.byte() % 8, size == 4 ? 6 : 2, 0, 0);
                            if (AI_st_Array* arr = AI_fn_pObjectFromHandle(h))
                                for (uint8_t i = in.byte() % 8; i > 0; --i) AI_fn_vArraySetAt(arr, arr->m_lCount, in.word());
                            arrays.push_back(h);
                            args[k] = h;
                            break;
                        }
                    }
                    break;
            }
        }
        if (native->m_uwId == 0xFA) {
            args[0] &= fuzzobj_kIdentityBits;
            args[1] &= fuzzobj_kIdentityBits;
        }
        e->m_pulStackTop = e->m_pulStackBase;
        OBJ_cl_GameObject* current = bare;
        if (!made.objects.empty() && (in.byte() & 1)) current = made.objects[in.byte() % made.objects.size()];
        e->m_pstCurrentObject = e->m_pstOwnerObject = OBJ_fn_bIsLiveObject(current) ? current : bare;
        results.push_back(native->m_pfnNative(args));
        e->m_pulStackTop = e->m_pulStackBase;
    }
    for (AI_Handle h : arrays) AI_fn_bReleaseHandle(h);
    fuzzobj_Clear(made, bare);
    ainatives::CloseBareRuntime();
    // The instances that held the model are gone with their objects.
    AI_fn_vReleaseModel(model);
    return 0;
}
