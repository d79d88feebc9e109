// The sequence, joint-controller and action natives called in any order on
// an animated object: a skeleton of four nodes (ids 100 to 103) under a
// visual with bone matrices, an animation component playing from a list of
// actions 10 to 12 (one part, two chained parts, a part repeated without
// end) and a sequence component whose one entry is the message atom of a
// loaded sequence; a second animated object serves as a target. Argument words come from the input by the
// letter of the native's signature: integers small (slots, node indexes),
// node ids, raw, -1, an earlier result (handles) or an AI array; floats raw;
// addresses null, the loaded sequence, the objects or a buffer of input
// bytes; objects null, the animated object or the target. Input: calls, each
// a 16-bit id (an id outside the set picks one by its rest), its argument
// descriptors, the current atom (index, target) and the current object.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/SEQ.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = seqwrite;

constexpr size_t fuzzanim_kCallsMax = 48;
constexpr size_t fuzzanim_kBufferBytes = 64;   // a matrix, a vector, nine node ids: all fit
constexpr uint32_t fuzzanim_kNodes = 4;

// The sequence natives, then the joint controllers', then the actions'.
std::vector<AI_st_NativePair> fuzzanim_Natives() {
    std::vector<AI_st_NativePair> chosen = ainatives::NativesOfDomain("SEQ");
    const std::vector<AI_st_NativePair> joints = ainatives::NativesOfDomain("JOC");
    chosen.insert(chosen.end(), joints.begin(), joints.end());
    const std::vector<AI_st_NativePair> actions = ainatives::NativesOfDomain("ACT");
    chosen.insert(chosen.end(), actions.begin(), actions.end());
    return chosen;
}

// The actions of the animated object: a list from id 10 over three sets of
// one 11-frame animation, held for the whole run (the counts never fall to
// a release).
struct fuzzanim_Actions {
    ACT_st_Animation* animation = nullptr;
    std::vector<uint64_t> sets[3];
    ACT_st_AnimSetList* list = nullptr;
};

ACT_st_AnimSet* fuzzanim_Set(std::vector<uint64_t>& storage, ACT_st_Animation* a,
                             const std::vector<animwrite::SetEntry>& entries) {
    storage.assign((sizeof(ACT_st_AnimSet) + entries.size() * sizeof(ACT_st_AnimSetEntry) + 7) / 8, 0);
    auto* set = reinterpret_cast<ACT_st_AnimSet*>(storage.data());
    set->m_uwReferenceCount = 1000;
    set->m_ucCount = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        ACT_st_AnimSetEntry& e = set->Entries()[i];
        e.m_ucRepeat = entries[i].repeat;
        e.m_ucRate = entries[i].rate;
        e.m_ucNext = entries[i].next;
        e.m_pstAnimation = a;
    }
    ACT_fn_vComputeSetDuration(set);
    return set;
}

void fuzzanim_GiveActions(fuzzanim_Actions& actions, ACT_st_AnimComponent* component) {
    animwrite::Animation a;
    a.length = 11;
    const animwrite::Bytes body = animwrite::animationBody(a);
    actions.animation = ACT_fn_pReadAnimation(body.data(), static_cast<uint32_t>(body.size()));
    if (!actions.animation) return;
    actions.animation->m_uwReferenceCount = 1000;
    ACT_st_AnimSet* sets[3] = {
        fuzzanim_Set(actions.sets[0], actions.animation, {{1, 10, 0xFF}}),
        fuzzanim_Set(actions.sets[1], actions.animation, {{1, 10, 1}, {2, 5, 0xFF}}),
        fuzzanim_Set(actions.sets[2], actions.animation, {{0, 10, 1}, {1, 10, 0xFF}}),
    };
    const uint32_t bytes = static_cast<uint32_t>(sizeof(ACT_st_AnimSetList) + sizeof sets);
    actions.list = static_cast<ACT_st_AnimSetList*>(MEM_fn_pvAlloc(bytes));
    std::memset(actions.list, 0, bytes);
    actions.list->m_uwReferenceCount = 1000;
    actions.list->m_uwFirstAction = 10;
    actions.list->m_ucCount = 3;
    actions.list->m_ucDefaultSlot = 0;
    std::memcpy(actions.list->Sets(), sets, sizeof sets);
    component->m_pstList = actions.list;
}

// An object with a skeleton, bone matrices and an animation component.
struct fuzzanim_Rig {
    fuzzanim_Rig() {
        skeleton = GRO_fn_pstCreateSkeleton(fuzzanim_kNodes, 0, 0);
        for (uint32_t i = 0; i < fuzzanim_kNodes; ++i) {
            GRO_st_SkeletonNode& n = skeleton->pstNodes()[i];
            std::memset(static_cast<void*>(&n), 0, sizeof n);
            n.m_ulId = 100 + i;
            n.m_ucParent = i == 0 ? 0xFF : static_cast<uint8_t>(i - 1);
            n.m_fScale = 1.0f;
        }
        for (uint32_t i = 0; i < fuzzanim_kNodes; ++i) {
            bones[i] = MATH_g_stIdentityMatrix;
            bones[i].T = {0.0f, float(i), 0.0f};
        }
        std::memset(static_cast<void*>(&model), 0, sizeof model);
        model.m_pstSkeleton = skeleton;
        std::memset(&instance, 0, sizeof instance);
        instance.m_ucBoneCount = fuzzanim_kNodes;
        instance.m_pstBones = bones;
        std::memset(static_cast<void*>(&visual), 0, sizeof visual);
        visual.m_ulFlags = 0x10;
        visual.m_pstModel = &model;
        visual.m_pstInstance = &instance;
        std::memset(static_cast<void*>(&ext), 0, sizeof ext);
        ext.pstAnimation = ACT_fn_pNewAnimComponent();
        ext.pstSequenceList = OBJ_fn_pstNewSequenceList();
        std::memset(static_cast<void*>(&object), 0, sizeof object);
        object.m_uwReferenceCount = 1000;
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Visual | OBJ_k_Id_Animation |
                              OBJ_k_Id_Extended | OBJ_k_Id_SequenceList;
        world[0] = world[1] = MATH_g_stIdentityMatrix;
        object.m_pvTransform = world;
        object.m_pstVisual = &visual;
        object.m_pstExtended = &ext;
    }
    // What a run of calls left: the controller set (releasing its targets),
    // the sequence component's flags, the graph binding with its control
    // rows, the request chain.
    void Clear() {
        if (ext.pstAnimation->m_pvControllerSet)
            JOC_fn_vDeleteControllerSet(JOC_g_pstManager,
                                        static_cast<JOC_st_ControllerSet*>(ext.pstAnimation->m_pvControllerSet));
        OBJ_fn_vClearSequenceFlags(ext.pstSequenceList);
        ACT_fn_vUnbindGraph(&ext.pstAnimation->m_stBinding);
        ext.pstAnimation->m_uwRequestHead = ext.pstAnimation->m_uwRequestTail = ACT_k_NoRequest;
        object.m_uwReferenceCount = 1000;
    }

    OBJ_cl_GameObject object;
    MATH_st_Matrix world[2];
    MATH_st_Matrix bones[fuzzanim_kNodes];
    GRO_st_Skeleton* skeleton;
    GRO_st_Model model;
    GFX_st_VisualInstance instance;
    GFX_st_Visual visual;
    OBJ_st_Extended ext;
};

struct fuzzanim_World {
    SEQ_st_Sequence* sequence = nullptr;
    fuzzanim_Rig* animated = nullptr;
    fuzzanim_Rig* target = nullptr;
    fuzzanim_Actions actions;
};

// One actor bound by id 3 with a flag track and a standard track holding a
// message, a sub-sequence and an animation stop.
w::Sequence fuzzanim_Sequence() {
    w::Sequence s;
    s.length = 2.0f;
    w::Actor bound;
    bound.refKind = 1;
    bound.bindingId = 3;
    w::Track flags;
    flags.kind = 1;
    flags.flagBit = 2;
    flags.atoms = {w::flag(0.0f, 0.5f), w::aiMessage(0.25f, 0.75f, 1, 2)};
    w::Track standard;
    standard.atoms = {w::playSequence(0.4f, 0.6f, 0), w::stopAnim(0.5f, 0.5f, 0.2f), w::aiMessage(0.6f, 0.9f, 7, 8)};
    bound.tracks = {flags, standard};
    w::Actor empty;
    empty.tracks = {w::Track{}};
    s.actors = {bound, empty};
    return s;
}

const fuzzanim_World& fuzzanim_Start() {
    static fuzzanim_World s_world;
    static bool s_started = false;
    if (s_started) return s_world;
    s_started = true;
    bigfilekit::startFuzzLoader();
    SEQ_fn_vStartModule();
    JOC_fn_vStartModule();
    ACT_fn_vInitModule();
    ACT_g_pstRequestManager = ACT_fn_pstNewRequestManager();
    bigbuild::Entry e;
    e.key = 0x100;
    e.type = SEQ_k_ResourceType;
    e.keys = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    e.payload = w::sequenceBody(fuzzanim_Sequence());
    const int32_t entry = bigfilekit::openFuzzBigfile("animation-natives", {e}, 0x100);
    if (entry < 0) return s_world;
    // The entry as stored: the key count, the keys, the body.
    const uint32_t keys = static_cast<uint32_t>(e.keys.size());
    std::vector<uint8_t> data(4 + 4 * keys + e.payload.size());
    std::memcpy(data.data(), &keys, 4);
    std::memcpy(data.data() + 4, e.keys.data(), 4 * keys);
    std::memcpy(data.data() + 4 + 4 * keys, e.payload.data(), e.payload.size());
    // Held for the whole run, as a requester would hold it.
    s_world.sequence = static_cast<SEQ_st_Sequence*>(
        bigfilekit::loadHandedOver(SEQ_fn_pLoadSequence, entry, data.data(), data.size()));
    if (s_world.sequence) ++s_world.sequence->m_uwReferenceCount;
    s_world.animated = new fuzzanim_Rig;
    s_world.target = new fuzzanim_Rig;
    fuzzanim_GiveActions(s_world.actions, s_world.animated->ext.pstAnimation);
    if (s_world.sequence) {
        OBJ_st_SequenceEntry message{SEQ_fn_pGetAtom(s_world.sequence, 1), &s_world.target->object, 0, 0.5f, 0x200};
        OBJ_fn_vPushSequenceEntry(s_world.animated->ext.pstSequenceList, &message);
    }
    return s_world;
}

void fuzzanim_Put(std::vector<uint8_t>& out, uint16_t id) {
    out.push_back(uint8_t(id));
    out.push_back(uint8_t(id >> 8));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Integer descriptors: 0 small, 1 a node id (100 + n), 2 raw, 3 minus
    // one, 4 an earlier result, 5 an array {element size 36 or 4}.
    const auto small = [](std::vector<uint8_t>& s, uint8_t v) { s.insert(s.end(), {0, v}); };
    const auto node = [](std::vector<uint8_t>& s, uint8_t n) { s.insert(s.end(), {1, n}); };
    const auto earlier = [](std::vector<uint8_t>& s, uint8_t i) { s.insert(s.end(), {4, i}); };
    const auto floatWord = [](std::vector<uint8_t>& s, std::vector<uint8_t> b) { s.insert(s.end(), b.begin(), b.end()); };
    // Address descriptors: 0 null, 1 the sequence, 2 the object, 3 a buffer
    // of n input bytes.
    const auto sequence = [](std::vector<uint8_t>& s) { s.push_back(1); };
    const auto bytes = [](std::vector<uint8_t>& s, std::vector<uint8_t> b) {
        s.insert(s.end(), {3, uint8_t(b.size())});
        s.insert(s.end(), b.begin(), b.end());
    };
    // After each call's arguments: the current atom index, whether the
    // animated object is its target, and the current object (3: the target).
    const auto call = [](std::vector<uint8_t>& s, uint16_t id) { fuzzanim_Put(s, id); };
    const auto next = [](std::vector<uint8_t>& s) { s.insert(s.end(), {1, 1, 0}); };
    const std::vector<uint8_t> one{0, 0, 0x80, 0x3F};
    const std::vector<uint8_t> two{0, 0, 0, 0x40};
    const std::vector<uint8_t> zero{0, 0, 0, 0};
    // Sequences: play, start, seek, keys, atoms, the current atom.
    std::vector<uint8_t> seq;
    call(seq, 0x818);
    sequence(seq);
    next(seq);
    call(seq, 0x825);
    earlier(seq, 0);
    small(seq, 0);
    small(seq, 1);
    next(seq);
    call(seq, 0x821);
    earlier(seq, 0);
    floatWord(seq, two);
    next(seq);
    call(seq, 0x82B);
    earlier(seq, 0);
    floatWord(seq, {0, 0, 0, 0x3F});
    next(seq);
    call(seq, 0x828);
    earlier(seq, 0);
    next(seq);
    call(seq, 0x82D);
    small(seq, 5);
    sequence(seq);
    next(seq);
    call(seq, 0x830);
    sequence(seq);
    seq.insert(seq.end(), {5, 1, 2});
    next(seq);
    call(seq, 0x834);
    sequence(seq);
    small(seq, 7);
    small(seq, 0);
    next(seq);
    call(seq, 0x82F);
    next(seq);
    call(seq, 0x819);
    earlier(seq, 0);
    next(seq);
    // Joint controllers: a set, a look-at on the target, limits, a two-bone
    // chain, a twist, weights.
    std::vector<uint8_t> joc;
    call(joc, 0x9A6);
    small(joc, 4);
    next(joc);
    call(joc, 0x9B3);
    small(joc, 0);
    node(joc, 3);
    small(joc, 1);
    small(joc, 2);
    small(joc, 0);
    next(joc);
    call(joc, 0x9B4);
    small(joc, 0);
    small(joc, 0);
    joc.push_back(2);
    next(joc);
    call(joc, 0x9B6);
    small(joc, 0);
    bytes(joc, std::vector<uint8_t>(12, 0));
    floatWord(joc, one);
    next(joc);
    call(joc, 0x9A7);
    small(joc, 1);
    node(joc, 0);
    node(joc, 1);
    node(joc, 2);
    small(joc, 0);
    next(joc);
    call(joc, 0x9AA);
    small(joc, 1);
    joc.push_back(1);
    node(joc, 3);
    small(joc, 0);
    next(joc);
    call(joc, 0x9C8);
    small(joc, 2);
    small(joc, 0);
    small(joc, 1);
    small(joc, 2);
    next(joc);
    call(joc, 0x9CB);
    small(joc, 2);
    floatWord(joc, one);
    floatWord(joc, two);
    floatWord(joc, zero);
    floatWord(joc, {0, 0, 0x80, 0xBF});
    next(joc);
    call(joc, 0x9B3);
    small(joc, 0);
    node(joc, 2);
    small(joc, 0);
    small(joc, 1);
    small(joc, 0);
    next(joc);
    call(joc, 0x9AB);
    small(joc, 0);
    floatWord(joc, one);
    floatWord(joc, zero);
    next(joc);
    // Actions: play, blend, the part and frame, control rows, a channel
    // block edited and stored, a group, stale layers, a node matrix.
    const std::vector<uint8_t> half{0, 0, 0, 0x3F};
    const auto minusOne = [](std::vector<uint8_t>& s) { s.push_back(3); };
    std::vector<uint8_t> act;
    call(act, 0x1E2);
    small(act, 11);
    floatWord(act, half);
    next(act);
    call(act, 0x1E4);
    small(act, 10);
    floatWord(act, zero);
    floatWord(act, half);
    next(act);
    call(act, 0x1FB);
    small(act, 0);
    next(act);
    call(act, 0x1F5);
    next(act);
    call(act, 0x8FC);
    small(act, 2);
    next(act);
    call(act, 0x8FD);
    small(act, 0);
    small(act, 1);
    next(act);
    call(act, 0x8FE);
    small(act, 0);
    small(act, 0);
    small(act, 3);
    small(act, 1);
    next(act);
    call(act, 0x8FF);
    small(act, 0);
    floatWord(act, half);
    next(act);
    call(act, 0x200);
    small(act, 3);
    next(act);
    call(act, 0x207);
    small(act, 2);
    floatWord(act, half);
    next(act);
    call(act, 0x201);
    next(act);
    call(act, 0x1D4);
    act.push_back(2);
    next(act);
    call(act, 0xB41);
    act.insert(act.end(), {5, 0, 2});
    small(act, 1);
    next(act);
    call(act, 0x53E);
    bytes(act, {});
    small(act, 1);
    floatWord(act, half);
    small(act, 12);
    minusOne(act);
    next(act);
    return {seq, joc, act};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = fuzzanim_Natives();
    const fuzzanim_World& world = fuzzanim_Start();
    if (s_natives.empty() || !world.sequence || !world.actions.list) std::abort();   // the run would test nothing
    DBG_fn_vSetErrorsQuiet(true);
    AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
    AI_g_bDLLLoaded = 0;
    AI_fn_vInit();
    AI_st_Engine* e = AI_g_pstEngine;
    OBJ_cl_GameObject* animated = &world.animated->object;
    OBJ_cl_GameObject* target = &world.target->object;
    static uint8_t s_aucBuffers[AI_k_NativeMaxWords][fuzzanim_kBufferBytes];
    std::memset(s_aucBuffers, 0, sizeof(s_aucBuffers));
    static float s_afResult[16];
    FuzzReader in{data, size};
    std::vector<AI_Word> results;
    for (size_t call = 0; call < fuzzanim_kCallsMax && in.more(); ++call) {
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
                case 'o': {
                    const uint8_t pick = in.byte() % 3;
                    args[k] = pick == 0 ? 0 : AI_fn_ulPointerWord(pick == 1 ? animated : target);
                    break;
                }
                case 'p': {
                    switch (in.byte() % 4) {
                        case 0: args[k] = 0; break;
                        // The held sequence goes to the sequence natives only:
                        // another native's pointer may be a buffer it writes,
                        // which would overwrite the record's count.
                        case 1:
                            args[k] = AI_fn_szNativeDomain(native->m_uwId) && std::strcmp(AI_fn_szNativeDomain(native->m_uwId), "SEQ") == 0
                                          ? AI_fn_ulPointerWord(world.sequence)
                                          : 0;
                            break;
                        case 2: args[k] = AI_fn_ulPointerWord(in.byte() & 1 ? animated : target); break;
                        default: {
                            const uint8_t n = in.byte();
                            for (uint32_t i = 0; i < fuzzanim_kBufferBytes; ++i) s_aucBuffers[a][i] = i < n ? in.byte() : 0;
                            args[k] = AI_fn_ulPointerWord(s_aucBuffers[a]);
                            break;
                        }
                    }
                    break;
                }
                default:
                    switch (in.byte() % 6) {
                        case 0: args[k] = AI_Word(int32_t(int8_t(in.byte()))); break;
                        case 1: args[k] = 100u + in.byte() % 6; break;
                        case 2: args[k] = in.word(); break;
                        case 3: args[k] = 0xFFFFFFFFu; break;
                        case 4: {
                            const uint8_t i = in.byte();
                            args[k] = results.empty() ? 0 : results[i % results.size()];
                            break;
                        }
                        default: {
                            const uint16_t element = (in.byte() & 1) ? 36 : 4;
                            args[k] = AI_fn_hAllocObjectHandle(element, in.byte() % 4, element == 4 ? 6 : 0xFF, 0, 0);
                            break;
                        }
                    }
                    break;
            }
        }
        SEQ_g_stCurrentMessageAtom = {uint32_t(in.byte() % 3), (in.byte() & 1) ? animated : nullptr};
        e->m_pulStackTop = e->m_pulStackBase;
        e->m_pstCurrentObject = e->m_pstOwnerObject = (in.byte() % 4) == 3 ? target : animated;
        results.push_back(native->m_pfnNative(args));
        e->m_pulStackTop = e->m_pulStackBase;
    }
    SEQ_g_stCurrentMessageAtom = {SEQ_k_NoCurrentAtom, nullptr};
    SEQ_g_poSequenceManager->StopAll();
    SEQ_g_poSequenceManager->ClearKeyedSequences();
    ACT_fn_vClearAnimGroups();
    ACT_fn_vClearRequestCounts(ACT_g_pstRequestManager);
    ACT_fn_vLockChannelEdit(false);
    world.animated->Clear();
    world.target->Clear();
    AI_fn_vClose();
    return 0;
}
