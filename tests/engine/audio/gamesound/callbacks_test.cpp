// The callback manager: wave markers turned into subtitle, lip, GR3 and blink
// state, the 256 info records and three microphones and what happens past
// them, the frame refresh and the end of talks, and the answers the sound
// engine's callbacks read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/Kit.h"

namespace {

// A game object with a full matrix and a sound component.
struct CallbacksObject {
    // The constructor joins these members by address, so an object must stay where it was built: a
    // copy would still point into the first one. The tests keep them as locals or behind
    // unique_ptr.
    OBJ_cl_GameObject o{};
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    OBJ_st_Extended ext{};
    SND_tdstObjectSoundComponent c{};
    // Left unattached by the constructor; a test that wants a parameter block points
    // c.pstParameters here itself.
    SND_tdstComponentParameters params{};
    explicit CallbacksObject(float x = 0, float y = 0, float z = 0) {
        m.T = MATH_st_Vector{x, y, z};
        o.m_pvTransform = &m;
        // These bits state which parts the object has. Tests clear the sound bit to make the
        // component count as gone while its memory is still there.
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Sound;
        o.m_pstExtended = &ext;
        ext.pstSound = reinterpret_cast<decltype(ext.pstSound)>(&c);
        // Value initialisation would leave request 0 here, whereas no talk is written as -1.
        c.lTalkRequest = -1;
        c.lTalkPriority = -1;
        c.ulLipCode1 = c.ulLipCode2 = SND_k_LipNone;
    }
    // A sound object handle is the game object's address in another type, so the callbacks can be
    // called with it directly.
    SND_tdhSoundObject handle() { return reinterpret_cast<SND_tdhSoundObject>(&o); }
};

// The interface as a plain record (flags clear: the sound engine is not
// reached) and a fresh callback manager.
class CallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pPreviousInterface = SND_g_poInterface;
        m_pPreviousMgr = SND_g_poCallbackMgr;
        // Clearing the record also zeroes the subtitle fields, and 0 is a valid subtitle key, so
        // both are set to -1 afterwards.
        std::memset(static_cast<void*>(&itf), 0, sizeof itf);
        itf.m_lSubtitleKey = -1;
        itf.m_lSubtitleRequest = -1;
        SND_g_poInterface = &itf;
        SND_g_poCallbackMgr = SND_fn_poNewCallbackMgr();
    }
    // The manager goes first, while the test's interface is still the global one. Then the three
    // arrays that tests fill are cut to capacity 0, since the interface record is reused as raw
    // memory and its storage must be returned here.
    void TearDown() override {
        SND_fn_vDeleteCallbackMgr(SND_g_poCallbackMgr);
        for (BAS_st_ArrayBase* a : {&itf.m_stSwitchValues, &itf.m_stTwoKeyValues, &itf.m_stKeyedPositions})
            BAS_fn_vSetCapacityRaw(a, 1, 0);
        SND_g_poCallbackMgr = m_pPreviousMgr;
        SND_g_poInterface = m_pPreviousInterface;
    }
    void marker(const std::string& text, CallbacksObject& obj) {
        // The occurrence holds a pointer into the string, so it must be handled before text goes
        // away; the call below does so at once.
        _SND_tdstWaveMarkerOccurence occ(text.c_str(), reinterpret_cast<uintptr_t>(&obj.o));
        SND_fn_vWaveMarkerHandler(&occ, 1);
    }
    // Finding a record leaves the manager locked, also when nothing is found, so each find is
    // paired with an unlock. The copy is made in between, and an object that is not followed
    // yields a zeroed record.
    SND_tdstGaoInfo record(CallbacksObject& obj) {
        SND_tdstGaoInfo* r = SND_fn_pFindGaoInfo(&obj.o);
        SND_tdstGaoInfo st = r ? *r : SND_tdstGaoInfo{};
        SND_fn_vUnlockCallbackMgr();
        return st;
    }

    SND_cl_VeskInterface itf;
    kit::DbgCapture trace;

private:
    SND_cl_VeskInterface* m_pPreviousInterface = nullptr;
    SND_CallbackMgr* m_pPreviousMgr = nullptr;
};

// Names are matched without regard to case and only at the start, so text may follow. A subtitle
// marker copies the talk's request, 7, to the interface along with its number; the other markers
// leave both at -1 and set the record's state.
TEST_F(CallbacksTest, MarkerNames) {
    struct Case {
        const char* what;
        std::string text;
        uint8_t state;           // the record's marker state afterwards
        int32_t subtitle;        // the interface's subtitle key afterwards
        int32_t subtitleRequest;
    };
    // At most 15 characters of the number are read, and fifteen sevens exceed 32 bits, so the key
    // stops at 2147483647. In the case with the sixteenth character the final 9 is cut off, giving
    // 12 and not 129.
    const std::string longNumber = "SUB_START" + std::string(40, '7');
    const std::vector<Case> cases = {
        {"lower case with a number", "sub_start12", 0, 12, 7},
        {"no number", "SUB_START", 0, 0, 7},
        {"blanks, sign, trailing text", "SUB_START  -34xy", 0, -34, 7},
        {"number past 15 characters", longNumber, 0, 2147483647, 7},
        {"sixteenth character ignored", "SUB_START000000000000012" "9", 0, 12, 7},
        {"GR3 pause", "GR3_PAUSE", 1, -1, -1},
        {"GR3 resume, text goes on", "gr3_resume now", 2, -1, -1},
        {"blink start", "SND_STARTBLINK", 3, -1, -1},
        {"blink stop", "snd_stopblink", 4, -1, -1},
        {"GR3 then blink in one text", "GR3_PAUSESND_x", 1, -1, -1},
        {"unknown", "SUB_", 0, -1, -1},
        {"empty", "", 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallbacksObject obj;
        obj.c.lTalkRequest = 7;
        // The interface outlives each case, so the last case's subtitle must be wiped or an
        // ignored marker would seem to have set it.
        itf.m_lSubtitleKey = -1;
        itf.m_lSubtitleRequest = -1;
        SND_fn_vRegisterGaoInfo(&obj.o);
        marker(c.text, obj);
        EXPECT_EQ(record(obj).ucMarkerState, c.state);
        EXPECT_EQ(itf.m_lSubtitleKey, c.subtitle);
        EXPECT_EQ(itf.m_lSubtitleRequest, c.subtitleRequest);
        // The object ends with this pass, and the manager must not keep its address.
        SND_fn_vRemoveGaoInfo(&obj.o);
    }
}

TEST_F(CallbacksTest, SubtitleEndsOnlyForItsTalk) {
    CallbacksObject a, b;
    a.c.lTalkRequest = 5;
    b.c.lTalkRequest = 6;
    SND_fn_vRegisterGaoInfo(&a.o);
    SND_fn_vRegisterGaoInfo(&b.o);
    marker("SUB_START 3", a);
    // The end marker comes from request 6 while the subtitle belongs to request 5, so it is
    // ignored; the same marker from the first object clears both fields.
    marker("SUB_END", b);
    EXPECT_EQ(itf.m_lSubtitleKey, 3);
    EXPECT_EQ(itf.m_lSubtitleRequest, 5);
    marker("sub_end", a);
    EXPECT_EQ(itf.m_lSubtitleKey, -1);
    EXPECT_EQ(itf.m_lSubtitleRequest, -1);
}

// A lip marker is the byte FE, two code characters, five digits, two more code characters and up
// to five digits. AB gives 0x4142 and 00500 gives 500 / 10000 = 0.05. The last number may be cut
// short: a single 7 gives 0.0007, but with no character there the whole marker is ignored.
TEST_F(CallbacksTest, LipMarkers) {
    struct Case {
        const char* what;
        std::string text;
        int32_t talk;
        uint32_t code1, code2;
        float value1, value2;
    };
    // Kept as its own string because a hex escape takes in every hex digit that follows: written
    // in one literal, the A and B of the codes would become part of the escape.
    const std::string fe = "\xFE";
    const std::vector<Case> cases = {
        {"the example", fe + "AB00500CD01500", 3, 0x4142, 0x4344, 0.05f, 0.15f},
        {"no talk playing", fe + "AB00500CD01500", -1, SND_k_LipNone, SND_k_LipNone, 0.0f, 0.0f},
        {"too short", fe + "AB00500CD", 3, SND_k_LipNone, SND_k_LipNone, 0.0f, 0.0f},
        {"just long enough", fe + "AB00500CD7", 3, 0x4142, 0x4344, 0.05f, 0.0007f},
        {"over-long", fe + "AB00500CD01500" + std::string(300, '9'), 3, 0x4142, 0x4344, 0.05f, 0.15f},
        {"digits as codes stay out of the values", fe + "1200500340150", 3, 0x3132, 0x3334, 0.05f, 0.015f},
        {"no digits", fe + "ABxxxxxCDyyyyy", 3, 0x4142, 0x4344, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallbacksObject obj;
        // With no talk, -1, a well-formed marker must leave the codes and values at rest.
        obj.c.lTalkRequest = c.talk;
        SND_fn_vRegisterGaoInfo(&obj.o);
        marker(c.text, obj);
        EXPECT_EQ(SND_fn_ulGetLipCode1(&obj.o), c.code1);
        EXPECT_EQ(SND_fn_ulGetLipCode2(&obj.o), c.code2);
        EXPECT_NEAR(SND_fn_fGetLipValue1(&obj.o), c.value1, 1e-6);
        EXPECT_NEAR(SND_fn_fGetLipValue2(&obj.o), c.value2, 1e-6);
        // A lip marker never sets a marker state.
        EXPECT_EQ(record(obj).ucMarkerState, 0);
        SND_fn_vRemoveGaoInfo(&obj.o);
    }
}

TEST_F(CallbacksTest, RandomMarkersAreHarmless) {
    CallbacksObject obj;
    obj.c.lTalkRequest = 2;
    SND_fn_vRegisterGaoInfo(&obj.o);
    const char* const heads[] = {"\xFE", "SUB_START", "sub_end", "GR3_", "SND_", ""};
    // Zero is left out because the text is passed as a C string and would end there. The last
    // range must match the number of heads, six.
    std::uniform_int_distribution<int> byte(1, 255), length(0, 40), head(0, 5);
    for (int i = 0; i < 2000; ++i) {
        std::string text = heads[head(kit::rng())];
        for (int n = length(kit::rng()); n > 0; --n) text += char(byte(kit::rng()));
        marker(text, obj);
    }
    // 4 is the highest marker state, so a larger number would mean a damaged record.
    EXPECT_LE(record(obj).ucMarkerState, 4);
}

TEST_F(CallbacksTest, MarkersWithoutRecordObjectOrTextChangeNothing) {
    CallbacksObject followed, unfollowed;
    followed.c.lTalkRequest = 4;
    // This object has a talk as well, so having no record is what keeps its marker from acting.
    unfollowed.c.lTalkRequest = 4;
    SND_fn_vRegisterGaoInfo(&followed.o);
    _SND_tdstWaveMarkerOccurence occ[4];
    occ[0] = _SND_tdstWaveMarkerOccurence("SUB_START 9", reinterpret_cast<uintptr_t>(&unfollowed.o));
    occ[1] = _SND_tdstWaveMarkerOccurence("SUB_START 9", 0);
    occ[2] = _SND_tdstWaveMarkerOccurence("SUB_START 9", uintptr_t(-1));
    occ[3].ulValue = reinterpret_cast<uintptr_t>(&followed.o);  // no text
    // All four go in one call: an object without a record, object 0, object -1, and a followed
    // object whose marker has no text. None may stop the handler or change the subtitle.
    SND_fn_vWaveMarkerHandler(occ, 4);
    SND_fn_vWaveMarkerHandler(nullptr, 3);
    EXPECT_EQ(itf.m_lSubtitleKey, -1);
    EXPECT_EQ(itf.m_lSubtitleRequest, -1);
    // A followed object whose sound component went is not touched either.
    followed.o.m_ulIdentity &= ~OBJ_k_Id_Sound;
    marker("SUB_START 9", followed);
    EXPECT_EQ(itf.m_lSubtitleKey, -1);
}

TEST_F(CallbacksTest, TwoHundredFiftySeventhRecordIsRefused) {
    std::vector<std::unique_ptr<CallbacksObject>> objects;
    // The x coordinate is the object's number, which later tells whose position a record holds.
    // The objects sit behind pointers so that their addresses stay put while the vector grows.
    for (int i = 0; i < 257; ++i) objects.push_back(std::make_unique<CallbacksObject>(float(i)));
    for (int i = 0; i < 256; ++i) SND_fn_vRegisterGaoInfo(&objects[size_t(i)]->o);
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulCount, 256u);
    // Following an object twice takes no second record.
    SND_fn_vRegisterGaoInfo(&objects[3]->o);
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulCount, 256u);

    SND_fn_vRegisterGaoInfo(&objects[256]->o);
    // The refusal leaves the object unfollowed and logs an error; the 256 records already taken
    // are not touched.
    EXPECT_FALSE(SND_fn_bHasGaoInfo(&objects[256]->o));
    EXPECT_TRUE(trace.contains(DBG_k_Error, "info records"));
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulCount, 256u);

    // A freed record is the lowest free one and is taken again.
    SND_tdstGaoInfo* freed = SND_fn_pFindGaoInfo(&objects[10]->o);
    // The pointer is kept past the unlock to compare addresses with the next taker.
    SND_fn_vUnlockCallbackMgr();
    SND_fn_vRemoveGaoInfo(&objects[10]->o);
    SND_fn_vRegisterGaoInfo(&objects[256]->o);
    SND_tdstGaoInfo* taken = SND_fn_pFindGaoInfo(&objects[256]->o);
    SND_fn_vUnlockCallbackMgr();
    EXPECT_EQ(taken, freed);
    // Position 256 shows that the record was filled for the new object and does not still hold
    // object 10's x of 10.
    EXPECT_EQ(taken->stPosition.x, 256.0f);

    // Null and -1 are never followed.
    SND_fn_vRegisterGaoInfo(nullptr);
    SND_fn_vRegisterGaoInfo(reinterpret_cast<OBJ_cl_GameObject*>(intptr_t(-1)));
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulCount, 256u);
}

// The places run like this: a, b, c; after a is removed c, b; after d is added c, b, d; after the
// refresh drops c, d, b. Each removal moves the last microphone into the gap, so the one in place
// 0, which the listener callbacks read, can change with any removal.
TEST_F(CallbacksTest, FourthMicrophoneIsRefused) {
    CallbacksObject a(1, 0, 0), b(2, 0, 0), c(3, 0, 0), d(4, 0, 0);
    SND_tdstMicrophone* ma = SND_fn_pAddMicrophone(&a.o, 11);
    ASSERT_NE(ma, nullptr);
    // Adding the same object again returns its existing microphone and takes no second place.
    EXPECT_EQ(SND_fn_pAddMicrophone(&a.o, 99), ma);
    ASSERT_NE(SND_fn_pAddMicrophone(&b.o, 12), nullptr);
    ASSERT_NE(SND_fn_pAddMicrophone(&c.o, 13), nullptr);
    EXPECT_EQ(SND_fn_pAddMicrophone(&d.o, 14), nullptr);
    EXPECT_TRUE(trace.contains(DBG_k_Error, "microphones"));
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulMicroCount, 3u);
    EXPECT_EQ(SND_fn_pAddMicrophone(nullptr, 1), nullptr);

    // Removing the first moves the last into its place.
    SND_fn_vRemoveMicrophone(&a.o);
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulMicroCount, 2u);
    EXPECT_EQ(SND_g_poCallbackMgr->m_astMicros[0].poKey, &c.o);
    // The value given with the object moves along with it.
    EXPECT_EQ(SND_g_poCallbackMgr->m_astMicros[0].ulValue, 13u);
    // The place left behind at the end is cleared, so no stale object stays past the count.
    EXPECT_EQ(SND_g_poCallbackMgr->m_astMicros[2].poKey, nullptr);
    EXPECT_NE(SND_fn_pAddMicrophone(&d.o, 14), nullptr);

    // The listener callbacks read microphone 0.
    const SND_tdstMicroCallbacks cb = SND_fn_stGetMicroCallbacks();
    _SND_tdstVectorFloat v{};
    cb.pfnPosition(nullptr, &v);
    EXPECT_EQ(v.x, 3.0f);
    cb.pfnFront(nullptr, &v);
    // The matrix is the identity, so front is its Y row, (0, 1, 0), and right its X row, (1, 0,
    // 0).
    EXPECT_EQ(v.y, 1.0f);
    cb.pfnRight(nullptr, &v);
    EXPECT_EQ(v.x, 1.0f);
    cb.pfnVelocity(nullptr, &v);
    EXPECT_EQ(v.x, 0.0f);

    // A microphone whose object is going is dropped by the frame refresh.
    c.o.m_uwStatus = OBJ_k_St_OutOfBroadPhase;
    c.m.T.x = 50;
    b.m.T.x = 20;
    // The refresh must do both jobs in one pass: drop c and still update the microphones that
    // remain, including the one moved into c's place.
    SND_fn_vUpdateGaoInfo();
    ASSERT_EQ(SND_g_poCallbackMgr->m_ulMicroCount, 2u);
    // The callbacks taken before the refresh still work, since they look up place 0 on each call.
    cb.pfnPosition(nullptr, &v);
    EXPECT_EQ(v.x, 4.0f);  // d moved into place 0
    EXPECT_EQ(SND_g_poCallbackMgr->m_astMicros[1].stPosition.x, 20.0f);
}

TEST_F(CallbacksTest, RefreshFreesGoneObjectsAndFollowsTheParameterBlock) {
    CallbacksObject kept(1, 2, 3), gone, inactive;
    kept.c.pstParameters = &kept.params;
    // The stored 5000 is answered as 1000.0 further down, so the parameter callback does not hand
    // the raw number on.
    kept.params.aulValues[2] = 5000;
    kept.params.aucFlags[1] = 1;
    for (CallbacksObject* o : {&kept, &gone, &inactive}) SND_fn_vRegisterGaoInfo(&o->o);
    gone.o.m_uwStatus = OBJ_k_St_OutOfBroadPhase;
    // Two different status values count as gone, and each must free its record while the third
    // object keeps its own.
    inactive.o.m_uwStatus = OBJ_k_St_BoxFromContent;
    kept.m.T = MATH_st_Vector{4, 5, 6};
    SND_fn_vUpdateGaoInfo();
    EXPECT_FALSE(SND_fn_bHasGaoInfo(&gone.o));
    EXPECT_FALSE(SND_fn_bHasGaoInfo(&inactive.o));
    ASSERT_TRUE(SND_fn_bHasGaoInfo(&kept.o));
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulCount, 1u);
    // The matrix was moved after registering, so 6 can come only from the refresh; the position in
    // the record is a copy.
    EXPECT_EQ(record(kept).stPosition.z, 6.0f);
    EXPECT_TRUE(record(kept).ucBlockFlags & SND_k_ucGaoInfoBlockValid);
    EXPECT_EQ(SND_fn_fCbGetGameParam(kept.handle(), 2), 1000.0f);
    EXPECT_TRUE(SND_fn_bCbGetGameFlag(kept.handle(), 1));
    // The block has flags 0 to 7, so 8 is out of range and answers false.
    EXPECT_FALSE(SND_fn_bCbGetGameFlag(kept.handle(), 8));

    // The component lost its block: the flag clears and stays clear.
    kept.c.pstParameters = nullptr;
    // The first refresh clears the flag and the second shows that it is not set again.
    SND_fn_vUpdateGaoInfo();
    SND_fn_vUpdateGaoInfo();
    EXPECT_FALSE(record(kept).ucBlockFlags & SND_k_ucGaoInfoBlockValid);
    // Without the valid flag the answer is 0, whatever values the record copied earlier.
    EXPECT_EQ(SND_fn_fCbGetGameParam(kept.handle(), 2), 0.0f);
}

// A freed record handed to the next object holds nothing of the last one:
// the pool's reset runs on every take, with the manager's mark after it.
TEST_F(CallbacksTest, ARecordTakenAgainStartsFromTheReset) {
    CallbacksObject first(1, 2, 3), next(7, 8, 9);
    // Only the first object gets a parameter block. The second has none to copy over the record,
    // so a leftover 42 or flag would show.
    first.c.pstParameters = &first.params;
    first.params.aulValues[0] = 42;
    first.params.aucFlags[3] = 1;
    SND_fn_vRegisterGaoInfo(&first.o);
    const SND_tdstGaoInfo was = record(first);
    // Tag 0xFF and flag 1 are checked on both takes, so they must be set again each time and not
    // merely survive from the first.
    EXPECT_EQ(was.ucTag, 0xFF);
    EXPECT_EQ(was.ucFlag, 1);
    EXPECT_EQ(was.stParameters.aulValues[0], 42u);
    SND_tdstGaoInfo* place = SND_fn_pFindGaoInfo(&first.o);
    SND_fn_vUnlockCallbackMgr();
    SND_fn_vRemoveGaoInfo(&first.o);

    SND_fn_vRegisterGaoInfo(&next.o);
    SND_tdstGaoInfo* again = SND_fn_pFindGaoInfo(&next.o);
    SND_fn_vUnlockCallbackMgr();
    // If the second object had another record, the checks below would say nothing about reuse.
    EXPECT_EQ(again, place) << "the lowest free record";
    const SND_tdstGaoInfo now = record(next);
    EXPECT_EQ(now.poObject, &next.o);
    EXPECT_EQ(now.ucTag, 0xFF);
    EXPECT_EQ(now.ucFlag, 1);
    EXPECT_EQ(now.stPosition.x, 7.0f);
    EXPECT_EQ(now.stParameters.aulValues[0], 0u);
    EXPECT_EQ(now.stParameters.aucFlags[3], 0);
    EXPECT_EQ(now.ucMarkerState, SND_k_ucMarkerNone);
    EXPECT_FALSE(now.ucBlockFlags & SND_k_ucGaoInfoBlockValid);
}

TEST_F(CallbacksTest, TalkThatNoLongerPlaysEnds) {
    CallbacksObject obj;
    obj.c.lTalkRequest = 42;
    obj.c.lTalkPriority = 3;
    // GR3, blinking and the raised talk mix are all made to look active, since the end of a talk
    // asks for a stop of what is running.
    obj.c.ucGR3Running = 1;
    obj.c.ucBlinking = 1;
    obj.c.ucRaisedTalkMix = 1;
    itf.m_ucTalkMixActive = 1;
    SND_fn_vRegisterGaoInfo(&obj.o);
    marker("\xFE" "AB00500CD01500", obj);
    marker("SUB_START 8", obj);
    // The subtitle must belong to request 42 before the refresh, or finding it at -1 afterwards
    // would prove nothing.
    ASSERT_EQ(itf.m_lSubtitleRequest, 42);
    // The sound engine is not running here, so the talk no longer plays.
    SND_fn_vUpdateGaoInfo();
    EXPECT_EQ(obj.c.lTalkRequest, -1);
    EXPECT_EQ(obj.c.lTalkPriority, -1);
    // The component gets requests to pause GR3 and stop blinking, while its lips and talk fields
    // are reset directly.
    EXPECT_EQ(obj.c.ucGR3PauseRequest, 1);
    EXPECT_EQ(obj.c.ucBlinkStopRequest, 1);
    EXPECT_EQ(obj.c.ulLipCode1, SND_k_LipNone);
    EXPECT_EQ(obj.c.ulLipCode2, SND_k_LipNone);
    EXPECT_EQ(obj.c.fLipValue1, 0.0f);
    EXPECT_EQ(itf.m_lSubtitleKey, -1);
    EXPECT_EQ(itf.m_lSubtitleRequest, -1);
    EXPECT_EQ(obj.c.ucRaisedTalkMix, 0);
    // This object had raised the mix, so its end also clears the interface's mark.
    EXPECT_EQ(itf.m_ucTalkMixActive, 0);
}

// The object has no talk, so the refresh neither uses up the state nor turns it into a request;
// two passes show that the marker goes on waiting.
TEST_F(CallbacksTest, MarkerStateWaitsForAPlayingTalk) {
    CallbacksObject obj;
    SND_fn_vRegisterGaoInfo(&obj.o);
    marker("GR3_PAUSE", obj);
    SND_fn_vUpdateGaoInfo();
    SND_fn_vUpdateGaoInfo();
    EXPECT_EQ(record(obj).ucMarkerState, SND_k_ucMarkerGR3Pause);
    EXPECT_EQ(obj.c.ucGR3PauseRequest, 0);
}

TEST_F(CallbacksTest, PositionsInTheNearestMicrophonesFrame) {
    // The source is about 2.2 from the distant microphone and about 98 from the listener, so the
    // second one is nearest and its frame is used.
    CallbacksObject listener(0, 0, 0), distant(100, 0, 0), source(98, 1, 0);
    // The second microphone is turned a quarter round the z axis.
    distant.m.X = MATH_st_Vector{0, 1, 0};
    distant.m.Y = MATH_st_Vector{-1, 0, 0};
    SND_fn_vRegisterGaoInfo(&source.o);
    _SND_tdstVectorFloat v{};
    SND_fn_vCbGetPosition(source.handle(), &v);
    EXPECT_EQ(v.x, 98.0f);  // no microphone: world position

    SND_fn_pAddMicrophone(&listener.o, 0);
    SND_fn_pAddMicrophone(&distant.o, 0);
    SND_fn_vCbGetPosition(source.handle(), &v);
    // (98, 1, 0) - (100, 0, 0) = (-2, 1, 0) against the rows (0,1,0), (-1,0,0), (0,0,1).
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);

    // Nearer the listener the world position is kept.
    source.m.T = MATH_st_Vector{3, 0, 0};
    // The callback reads the position copied into the record, so the move takes effect after this
    // refresh. The source is now 3 from the listener and 97 from the other microphone.
    SND_fn_vUpdateGaoInfo();
    SND_fn_vCbGetPosition(source.handle(), &v);
    EXPECT_EQ(v.x, 3.0f);

    // Objects without a record answer zero.
    CallbacksObject stranger(7, 7, 7);
    // Ones are put in first so that a zero must have been written by the callback.
    v = {1, 1, 1};
    SND_fn_vCbGetPosition(stranger.handle(), &v);
    EXPECT_EQ(v.x, 0.0f);
    v = {1, 1, 1};
    SND_fn_vCbGetVelocity(SND_k_hNoSoundObject, &v);
    EXPECT_EQ(v.y, 0.0f);
}

TEST_F(CallbacksTest, SwitchParameterAndFlagAnswers) {
    CallbacksObject obj, stranger;
    SND_fn_vRegisterGaoInfo(&obj.o);
    // Key 5 is set in the component and in the interface with different values, so the answer
    // shows which was asked first.
    SND_fn_vSetComponentValue(&obj.c, 5, 50);
    SND_fn_vSetSwitchValue(5, 500);
    SND_fn_vSetSwitchValue(6, 600);
    SND_fn_vSetSwitchValue(63, 630);
    // The second key picks the kind of answer: 0 holds game parameters, 1 holds game flags. So (2,
    // 0) = 20 makes parameter 2 answer 20 while (2, 1) = 0 leaves flag 2 false, and (3, 1) = 9
    // sets flag 3 but gives parameter 3 nothing.
    SND_fn_vSetTwoKeyValue(2, 0, 20);
    SND_fn_vSetTwoKeyValue(2, 1, 0);
    SND_fn_vSetTwoKeyValue(3, 1, 9);
    // The last taker of the lock is kept for diagnostics.
    int line = 0;
    // Setting interface values takes the manager's lock too, so the name belongs to the
    // interface's code until the register and remove below replace it.
    EXPECT_STREQ(SND_fn_szCallbackMgrLastLocker(&line), "SND_VeskInterface_Actions");
    EXPECT_GT(line, 0);
    SND_fn_vRegisterGaoInfo(&stranger.o);
    // The stranger ends without a record, and such an object answers 0 even for key 6, which the
    // interface holds.
    SND_fn_vRemoveGaoInfo(&stranger.o);
    EXPECT_STREQ(SND_fn_szCallbackMgrLastLocker(nullptr), "SND_CallbackMgr");
    struct Case {
        const char* what;
        SND_tdhSoundObject h;
        int32_t key;
        int32_t value;
    };
    const SND_tdhSoundObject none = SND_k_hNoSoundObject;
    // Object -1 skips the component and asks the interface, so key 5 gives 500 there and 50 for
    // the object. Keys run from 0 to 63.
    for (const Case& c : {Case{"component first", obj.handle(), 5, 50}, Case{"interface next", obj.handle(), 6, 600},
                          Case{"absent", obj.handle(), 7, 0}, Case{"no record", stranger.handle(), 6, 0},
                          Case{"object -1", none, 5, 500}, Case{"key 63", none, 63, 630},
                          Case{"key 64", none, 64, 0}, Case{"negative key", none, -1, 0}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SND_fn_lCbGetSwitchValue(c.h, c.key), c.value);
    }
    EXPECT_EQ(SND_fn_fCbGetGameParam(none, 2), 20.0f);
    EXPECT_EQ(SND_fn_fCbGetGameParam(none, 3), 0.0f);
    EXPECT_FALSE(SND_fn_bCbGetGameFlag(none, 2));
    EXPECT_TRUE(SND_fn_bCbGetGameFlag(none, 3));
    bool found = true;
    // (5, 0) is the one looked at, never (5, 1).
    SND_fn_vSetTwoKeyValue(5, 1, 77);
    // found starts as true, so the false below must have been written by the call.
    EXPECT_EQ(SND_fn_ulGetTwoKeyValue(5, &found), 0u);
    EXPECT_FALSE(found);
    // The component is the test's own and the fixture's teardown does not clear its values, so
    // their storage is given back here.
    SND_fn_vRemoveComponentValue(&obj.c, 5);
    BAS_fn_vSetCapacity(&obj.c.stValues, 0);
}

TEST_F(CallbacksTest, RollOffAndKeyedPositions) {
    CallbacksObject obj;
    obj.c.afRollOff[0] = 1;
    obj.c.afRollOff[3] = 40;
    obj.c.ucUseDefaultRollOff = 1;
    _RollOffParam r{};
    EXPECT_FALSE(SND_fn_bCbGetRollOff(obj.handle(), &r));  // not followed
    SND_fn_vRegisterGaoInfo(&obj.o);
    EXPECT_FALSE(SND_fn_bCbGetRollOff(obj.handle(), &r));  // uses the default
    // The component is read at the time of the call: clearing the flag takes effect without a
    // refresh.
    obj.c.ucUseDefaultRollOff = 0;
    ASSERT_TRUE(SND_fn_bCbGetRollOff(obj.handle(), &r));
    // The four roll-off numbers keep their order: the first becomes the saturation and the last
    // the end of the fade.
    EXPECT_EQ(r.fSaturation, 1.0f);
    EXPECT_EQ(r.fFadeEnd, 40.0f);

    const float p[3] = {1, 2, 3};
    SND_fn_vSetKeyedPosition(4, p);
    _SND_tdstVectorFloat v{};
    EXPECT_FALSE(SND_fn_bCbGetKeyedPosition(4, &v));  // copied by the frame refresh
    SND_fn_vUpdateGaoInfo();
    ASSERT_TRUE(SND_fn_bCbGetKeyedPosition(4, &v));
    EXPECT_EQ(v.z, 3.0f);
    // Neither a negative key nor one that was not set may find the position stored under 4.
    EXPECT_FALSE(SND_fn_bCbGetKeyedPosition(-4, &v));
    EXPECT_FALSE(SND_fn_bCbGetKeyedPosition(5, &v));
}

TEST_F(CallbacksTest, EightPositionsAndTheTracksRollOff) {
    CallbacksObject obj(4, 5, 6);
    obj.c.afRollOff[0] = 2;
    obj.c.afRollOff[3] = 30;
    obj.c.ucUseDefaultRollOff = 0;
    _SoundParam p{};
    SND_fn_vCbGetEightPositions(obj.handle(), &p);  // no record: the origin
    // The count is 8 even without a record; only the positions fall back to the origin.
    EXPECT_EQ(p.ulExtraPositionCount, 8u);
    EXPECT_EQ(p.a_stExtraPositions[7].stPosition.x, 0.0f);
    SND_fn_vRegisterGaoInfo(&obj.o);
    SND_fn_vCbGetEightPositions(obj.handle(), &p);
    ASSERT_EQ(p.ulExtraPositionCount, 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(p.a_stExtraPositions[i].lTrack, int32_t(i));
        // All eight tracks get the object's one position and are told apart by their track number.
        EXPECT_EQ(p.a_stExtraPositions[i].stPosition.y, 5.0f);
    }
    EXPECT_EQ(p.a_stExtraPositions[8].lTrack, 0) << "nothing past the eighth";

    SND_tdstMultitrackRollOff tracks[16] = {};
    ASSERT_EQ(SND_fn_lCbGetTrackRollOffs(obj.handle(), tracks, 16), 8);
    EXPECT_EQ(tracks[7].lTrack, 7);
    EXPECT_EQ(tracks[7].stRollOff.fFadeEnd, 30.0f);
    // The room given limits the answer: 8 tracks with room for 16, 3 with room for 3, and none
    // with a null array.
    EXPECT_EQ(SND_fn_lCbGetTrackRollOffs(obj.handle(), tracks, 3), 3) << "never past the room given";
    EXPECT_EQ(SND_fn_lCbGetTrackRollOffs(obj.handle(), nullptr, 16), 0);
    obj.c.ucUseDefaultRollOff = 1;
    // An object on the default roll-off gives no tracks at all, so the sound engine is not handed
    // the numbers in its component.
    EXPECT_EQ(SND_fn_lCbGetTrackRollOffs(obj.handle(), tracks, 16), 0);
}

TEST_F(CallbacksTest, RollOffInformationAndTheListenerFrame) {
    SND_tdstSoundManagerData data;
    SND_fn_vInitSoundManagerData(&data);
    SND_tdstSoundManagerData* previous = SND_g_pstSoundManagerData;
    // The callbacks read the global data, so it points at this local for the length of the test
    // and is put back at the end, before the local dies.
    SND_g_pstSoundManagerData = &data;
    itf.m_lDistanceModel = 3;
    // The two objects are 13 apart along y, so the ratio is (13 - 6) / (20 - 6) = 0.5.
    CallbacksObject listener(1, 0, 0), obj(1, 13, 0);
    SND_tdstRollOffInfo info{};
    EXPECT_FALSE(SND_fn_bCbGetRollOffInfo(obj.handle(), &info));  // not followed
    SND_fn_vRegisterGaoInfo(&obj.o);
    SND_fn_pAddMicrophone(&listener.o, 0);
    ASSERT_TRUE(SND_fn_bCbGetRollOffInfo(obj.handle(), &info));
    EXPECT_EQ(info.lKind, 1);
    EXPECT_EQ(info.fFactor, 1.0f);
    EXPECT_EQ(info.lMode, 1);
    EXPECT_EQ(info.lDistanceModel, 3);
    EXPECT_FLOAT_EQ(info.fDistanceRatio, 0.5f);  // 13 between the near 6 and the far 20
    struct Case {
        float distance, ratio;
    } cases[] = {{0, 0}, {6, 0}, {8, 1.0f / 7.0f}, {20, 1}, {400, 1}};
    // The ratio stays within 0 and 1: up to the near distance 6 it is 0, from 20 on it is 1, and 8
    // gives 2 / 14.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SND_fn_fCbDistanceRatio(c.distance), c.ratio) << c.distance;

    SND_tdstListenerFrame frame{};
    SND_fn_vCbGetListenerFrame(&frame);
    EXPECT_EQ(frame.stPosition.x, 1.0f);
    EXPECT_EQ(frame.stThird.z, 1.0f);  // (1, 0, 0) x (0, 1, 0)
    // Removing and adding the microphone again makes it read the changed matrix without a frame
    // refresh.
    SND_fn_vRemoveMicrophone(&listener.o);
    listener.m.X = MATH_st_Vector{0, 1, 0};
    listener.m.Y = MATH_st_Vector{0, 0, 1};
    SND_fn_pAddMicrophone(&listener.o, 0);
    SND_fn_vCbGetListenerFrame(&frame);
    EXPECT_EQ(frame.stFirst.y, 1.0f);
    EXPECT_EQ(frame.stSecond.z, 1.0f);
    EXPECT_EQ(frame.stThird.x, 1.0f);  // (0, 1, 0) x (0, 0, 1)
    SND_fn_vRemoveMicrophone(&listener.o);
    SND_fn_vCbGetListenerFrame(&frame);
    // With no microphone left the frame falls back to the origin and the unturned axes, not to the
    // last listener's.
    EXPECT_EQ(frame.stPosition.x, 0.0f);
    EXPECT_EQ(frame.stSecond.y, 1.0f);
    SND_fn_vCbSynchronise();  // returns: nothing holds the sound engine's lock
    SND_g_pstSoundManagerData = previous;
}

}  // namespace
