#pragma once
// Sequences in tests: a loader context over a bigfile of sequence records,
// the sequence module started, and the object services recording what the
// atoms post, raise and release. Objects are bare records.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/detail/SEQ_Atom.h"
#include "engine/game/sequences/detail/SEQ_Module.h"
#include "engine/game/sequences/detail/SEQ_Sequence.h"
#include "engine/game/sequences/detail/SEQ_Services.h"
#include "engine/game/sequences/detail/SEQ_Track.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/anim_writers/AnimWriters.h"

namespace seqkit {

inline bigbuild::Entry entry(uint32_t key, std::vector<uint32_t> keys, const seqwrite::Sequence& s) {
    bigbuild::Entry e;
    e.key = key;
    e.type = SEQ_k_ResourceType;
    e.keys = std::move(keys);
    e.payload = seqwrite::sequenceBody(s);
    return e;
}

// What the atoms did to objects, in order.
struct Posted {
    OBJ_cl_GameObject* object;
    OBJ_st_SequenceMessage message;
};
struct Recorder {
    std::vector<Posted> posts;
    std::vector<std::pair<OBJ_cl_GameObject*, uint32_t>> flags;
    std::vector<OBJ_cl_GameObject*> released;
    std::vector<OBJ_cl_GameObject*> resets;
};
inline Recorder* g_pRecorder = nullptr;

// A one-actor sequence whose single standard track holds the atoms.
inline seqwrite::Sequence oneTrack(std::vector<seqwrite::Atom> atoms, uint8_t trackKind = 0, uint8_t flagBit = 255) {
    seqwrite::Sequence s;
    seqwrite::Track t;
    t.kind = trackKind;
    t.flagBit = flagBit;
    t.atoms = std::move(atoms);
    seqwrite::Actor a;
    a.tracks.push_back(t);
    s.actors.push_back(a);
    return s;
}

// Over Base (a test, or a fixture of the sound engine that has made the
// loader context already).
template <class Base = ::testing::Test>
class FixtureOn : public Base {
protected:
    FixtureOn() : m_services(SEQ_g_stServices, SEQ_k_stDefaultServices, objectServices()) {}
    // The object services; the world's entry stays empty.
    static SEQ_st_Services objectServices() {
        SEQ_st_Services s{};
        s.m_pfnReleaseObject = [](OBJ_cl_GameObject* o) {
            g_pRecorder->released.push_back(o);
            --o->m_uwReferenceCount;
        };
        s.m_pfnResetMessageObject = [](OBJ_cl_GameObject* o) { g_pRecorder->resets.push_back(o); };
        s.m_pfnPostMessage = [](OBJ_cl_GameObject* o, const OBJ_st_SequenceMessage* m) {
            g_pRecorder->posts.push_back({o, *m});
        };
        s.m_pfnRaiseFlag = [](OBJ_cl_GameObject* o, uint32_t bit) { g_pRecorder->flags.push_back({o, bit}); };
        return s;
    }
    void SetUp() override {
        Base::SetUp();
        g_pRecorder = &m_recorder;
        BAS_fn_vInitScratchArea();
        m_bOwnLoader = !LOA_g_pstLoader;
        if (m_bOwnLoader) LOA_fn_vCreateContext();
        SEQ_fn_vStartModule();
        m_path = kit::ScratchPath("seq.big");
    }
    void TearDown() override {
        SEQ_fn_vStopModule();
        if (m_bOwnLoader) LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
        g_pRecorder = nullptr;
        Base::TearDown();
    }
    void open(const std::vector<bigbuild::Entry>& entries) { ASSERT_TRUE(bigfilekit::openBigfile(m_path, entries)); }
    // Loads a key with a reference, as a holder would.
    SEQ_st_Sequence* load(uint32_t key) {
        void* result = nullptr;
        LOA_fn_bRequestLoad(key, 2, 0, &result);
        LOA_fn_vFlush();
        return static_cast<SEQ_st_Sequence*>(result);
    }
    // Loads a one-entry bigfile holding the sequence.
    SEQ_st_Sequence* loadOne(const seqwrite::Sequence& s, std::vector<uint32_t> keys = {}) {
        open({entry(0x100, std::move(keys), s)});
        return load(0x100);
    }
    static OBJ_cl_GameObject makeObject() {
        OBJ_cl_GameObject o{};
        o.m_uwReferenceCount = 1;
        return o;
    }

    Recorder m_recorder;
    servicekit::Scoped<SEQ_st_Services> m_services;
    std::string m_path;
    bool m_bOwnLoader = false;
};
using Fixture = FixtureOn<>;

}  // namespace seqkit
