// Request records, the request list and the operations on it: ids, the
// limit, ordering, stops and kills, pauses and resumes, and the per-frame
// walk when updates destroy requests.
#include <memory>
#include <string>
#include <vector>

#include "sound/events/SND_Engine.h"
#include "sound/events/detail/SND_Events.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"
#include "tests/kit/FixedStepKit.h"
#include "tests/kit/ServiceKit.h"
#include "tests/sound/events/EventsTestKit.h"

namespace {

using eventskit::EventSpec;
using eventskit::EventsTest;

// Builds sound requests, mostly by hand, and checks how the shared request list reacts to stops,
// kills, pauses and the per-frame update. A request is first constructed, which takes an id, and
// then inserted in the list, where the list operations and the update find it. Later fixtures add
// what the first tests do without: a playing voice for release fades, then a started engine for
// real sends. Several tests make one operation destroy neighbouring requests, so the code keeps
// ids and looks requests up again instead of using pointers that may be stale.
class RequestsTest : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        type = SND_fn_lAddSoundObjectType(nullptr, nullptr);
        play = event({1, {}});
    }

    // A listed request of the event on the object (no voice behind it).
    SND_tdstSoundRequest* listed(SND_tdhSoundObject object, const SND_tdhEventRef& e) {
        // Construction does not list the request; insertion is a separate step, skipped when
        // construction was refused. Callers then get null.
        SND_tdstSoundRequest* r = SND_fn_pstNewSoundRequest(-1, object, type, e);
        if (r) SND_fn_vInsertSoundRequest(r);
        return r;
    }
    SND_tdstSoundRequest* listed(SND_tdhSoundObject object) { return listed(object, play); }

    // Returns the ids in list order, which lets tests compare the list's content after some of the
    // records have been freed.
    std::vector<int32_t> order() const {
        std::vector<int32_t> ids;
        for (SND_tdstSoundRequest* r = SND_fn_pGetRequestList()->pFirst; r; r = r->pNext) ids.push_back(r->lRequestId);
        return ids;
    }

    // Appends an id to the waiting list of a stop-and-go by hand. The id need not belong to a
    // listed request, and the tests use made-up ones on purpose.
    static void wait(SND_tdstSoundRequest* stopngo, int32_t id) {
        auto* n = static_cast<SND_tdstRequestIdNode*>(SND_fn_pvMallocSnd(sizeof(SND_tdstRequestIdNode)));
        *n = {id, nullptr, stopngo->stWaitList.pLast, &stopngo->stWaitList};
        // In an empty list the new node becomes the first as well as the last.
        if (stopngo->stWaitList.pLast) stopngo->stWaitList.pLast->pNext = n;
        else stopngo->stWaitList.pFirst = n;
        // Moved after the lines above, which still need the old last node for the back link and
        // the forward link.
        stopngo->stWaitList.pLast = n;
        ++stopngo->stWaitList.ulCount;
    }

    int32_t type = -1;
    SND_tdhEventRef play;
};

TEST_F(RequestsTest, TheListHoldsTwoHundredFiftySix) {
    // Uses a different object for each request, so the limit is reached by the total and not by
    // one object.
    for (uint32_t i = 0; i < SND_k_ulMaxRequests; ++i) ASSERT_NE(listed(0x100 + i), nullptr) << i;
    EXPECT_EQ(SND_fn_pGetRequestList()->ulCount, 256u);
    // The limit is checked at construction: the 257th record is refused before any insertion.
    EXPECT_EQ(SND_fn_pstNewSoundRequest(-1, 0x10, type, play), nullptr);
    EXPECT_TRUE(reported("error 21"));
    EXPECT_TRUE(reported(" Too many Events for ZAVER3O "));
    // Every listed id is published for lock-free polling, and leaves with it.
    const int32_t first = SND_fn_pGetRequestList()->pFirst->lRequestId;
    EXPECT_TRUE(SND_fn_bIsSoundRequestPlaying(first));
    // A stop without a fade destroys the request at once, which frees a place in the list and
    // withdraws the id.
    SND_fn_vStopRequest(first);
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(first));
    SND_tdstSoundRequest* again = SND_fn_pstNewSoundRequest(-1, 0x10, type, play);
    EXPECT_NE(again, nullptr) << "room again";
    // This record was never inserted, so no operation on the list would reach it and it has to be
    // destroyed directly.
    SND_fn_vDestroySoundRequest(again);
}

// Ids run through the whole 32-bit range as unsigned numbers, leaving out 0 and -1, which serve as
// "no id". After 0xFFFFFFFE comes 1, since 0xFFFFFFFF and 0 are passed over, while 0x7FFFFFFF is
// simply followed by 0x80000000, a negative but valid id.
TEST_F(RequestsTest, IdsSkipZeroAndMinusOne) {
    const struct {
        int32_t start;
        std::vector<int32_t> next;
    } cases[] = {
        {1, {1, 2, 3}},
        {int32_t(0xFFFFFFFDu), {int32_t(0xFFFFFFFDu), int32_t(0xFFFFFFFEu), 1, 2}},
        {int32_t(0xFFFFFFFEu), {int32_t(0xFFFFFFFEu), 1}},
        {0x7FFFFFFF, {0x7FFFFFFF, int32_t(0x80000000u)}},
    };
    for (const auto& c : cases) {
        SND_fn_vSetNextRequestId(c.start);
        for (int32_t want : c.next) EXPECT_EQ(SND_fn_lTakeRequestId(), want) << c.start;
    }
    // Sub-requests and records take ids too: each construction takes one.
    SND_fn_vSetNextRequestId(40);
    SND_tdstSoundRequest* r = SND_fn_pstNewSoundRequest(-1, 1, type, play);
    EXPECT_EQ(r->lRequestId, 40);
    SND_fn_vDestroySoundRequest(r);
    // Destroying takes the pointer by reference and clears it, so a caller cannot go on using the
    // freed record through that variable.
    EXPECT_EQ(r, nullptr);
    // The record took 40 and its destruction gave nothing back, so the next id is 41.
    EXPECT_EQ(SND_fn_lTakeRequestId(), 41);
}

TEST_F(RequestsTest, OneObjectsRequestsAreAdjacent) {
    const int32_t a1 = listed(0xA)->lRequestId;
    const int32_t b1 = listed(0xB)->lRequestId;
    const int32_t a2 = listed(0xA)->lRequestId;
    const int32_t c1 = listed(0xC)->lRequestId;
    const int32_t b2 = listed(0xB)->lRequestId;
    // Created in the order a1, b1, a2, c1, b2, yet listed grouped by object: an insertion goes
    // behind the object's last request, or to the end for a new object.
    EXPECT_EQ(order(), (std::vector<int32_t>{a1, a2, b1, b2, c1}));
    EXPECT_TRUE(SND_fn_bIsSoundObjectPlaying(0xB, type));
    EXPECT_FALSE(SND_fn_bIsSoundObjectPlaying(0xD, type));
    EXPECT_TRUE(SND_fn_bIsAnySoundRequestPlaying());
}

TEST_F(RequestsTest, RecordsByEventKind) {
    // Kinds 1, 5 and 9 share the voice record; a stop-and-go, a switch and a multi event each have
    // their own.
    const struct {
        uint32_t kind;
        SND_tdeRequestKind want;
    } cases[] = {{1, SND_E_REQUEST_VOICE},   {5, SND_E_REQUEST_VOICE},  {9, SND_E_REQUEST_VOICE},
                 {4, SND_E_REQUEST_STOPNGO}, {11, SND_E_REQUEST_SWITCH}, {12, SND_E_REQUEST_MULTI}};
    for (const auto& c : cases) {
        SND_tdstSoundRequest* r = SND_fn_pstNewSoundRequest(-1, 1, type, event({c.kind, {}}));
        ASSERT_NE(r, nullptr) << c.kind;
        EXPECT_EQ(r->eKind, c.want) << c.kind;
        EXPECT_EQ(r->bObjectValid, 1u);
        // A fresh record has no voice, no switch value and no timer. Switch value -2 differs from
        // the values 0 and 1 used by the switch tests below.
        EXPECT_EQ(r->stVoice.lVoice, -1);
        EXPECT_EQ(r->lSwitchValue, -2);
        EXPECT_EQ(r->stPauseFade.hTimer, SND_k_hNoTimer);
        SND_fn_vDestroySoundRequest(r);
    }
    EXPECT_EQ(SND_fn_pstNewSoundRequest(-1, 1, type, event({2, {}})), nullptr) << "a stop event makes no request";
    EXPECT_TRUE(reported("error 22"));
}

TEST_F(RequestsTest, VoiceSharingSlots) {
    // The word at 60 turns on voice sharing for this event.
    const SND_tdhEventRef sharing = event({1, {{60, 1}}});
    SND_tdstSoundRequest* a = listed(0xA, sharing);
    SND_tdstSoundRequest* b = listed(0xB, sharing);
    SND_tdstSoundRequest* a2 = listed(0xA, sharing);
    // Slots are given per object: the first object gets 1, the second gets 2, and a further
    // request of the first one joins slot 1 again. Without sharing the slot is -1.
    EXPECT_EQ(a->stVoice.lSharingSlot, 1);
    EXPECT_EQ(b->stVoice.lSharingSlot, 2);
    EXPECT_EQ(a2->stVoice.lSharingSlot, 1) << "shares the object's slot";
    EXPECT_EQ(listed(0xA)->stVoice.lSharingSlot, -1) << "an event that does not share";
}

TEST_F(RequestsTest, PausesNest) {
    SND_tdstSoundRequest* r = listed(0xA);
    const int32_t id = r->lRequestId;
    struct Step {
        void (*call)(int32_t);
        int32_t count;
    };
    // Each pause adds one and each resume takes one away, never going below 0. The counts run 0,
    // 1, 2, 1, 0, 0, so a stray resume cannot cancel a later pause.
    const Step steps[] = {
        {[](int32_t id) { SND_fn_vResumeSoundRequestWithFade(id, 0.0f, 0); }, 0},  // at 0: nothing
        {[](int32_t id) { SND_fn_vPauseSoundRequestWithFade(id, 0.0f, 0); }, 1},
        {[](int32_t id) { SND_fn_vPauseSoundRequestWithFade(id, 0.0f, 0); }, 2},
        {[](int32_t id) { SND_fn_vResumeSoundRequestWithFade(id, 0.0f, 0); }, 1},  // still paused
        {[](int32_t id) { SND_fn_vResumeSoundRequestWithFade(id, 0.0f, 0); }, 0},
        {[](int32_t id) { SND_fn_vResumeSoundRequestWithFade(id, 0.0f, 0); }, 0},
    };
    for (const Step& s : steps) {
        s.call(id);
        EXPECT_EQ(r->lPauseCount, s.count);
    }
    EXPECT_EQ(r->bResumePending, 1u) << "the last resume leaves the voices to the next update";
    SND_fn_vPauseSoundRequestWithFade(12345, 0.0f, 0);  // names no request: ignored
}

TEST_F(RequestsTest, ResumeDuringAPauseFadeResumesNoVoice) {
    SND_tdstSoundRequest* r = listed(0xA);
    SND_fn_vPauseSoundRequestWithFade(r->lRequestId, 1.0f, 0);
    // State 2 is the fade towards the pause and state 1 the fade back. The voices themselves are
    // paused when the first one has ended.
    EXPECT_EQ(r->stPauseFade.ulState, 2u);
    advance(0.25);
    SND_fn_vResumeSoundRequestWithFade(r->lRequestId, 2.0f, 0);
    EXPECT_EQ(r->lPauseCount, 0);
    EXPECT_EQ(r->stPauseFade.ulState, 1u);
    EXPECT_EQ(r->bResumePending, 0u) << "the voices were never paused";
    // The turn goes on from the level reached: duration and curve kept.
    EXPECT_EQ(r->stPauseFade.rDuration, 65536);
    // The pause fade lasts 1 s and is turned round after 0.25 s. The level has come down to 0.75,
    // so the way back starts with 0.75 of its second already behind it, and the 2 s asked for are
    // ignored.
    EXPECT_NEAR(r->stPauseFade.rOffset, 0.75 * 65536, 0.02 * 65536);
    _SoundParam p{};
    SND_fn_vAdvancePauseFade(r, &p);
    // 49152 is 0.75 in 16.16 fixed point, the point on the curve where the pause fade was
    // interrupted.
    EXPECT_NEAR(p.rVolume, SND_fn_rGetFadeCurveValue(49152, 0), 0.5 * 65536) << "no jump";
}

TEST_F(RequestsTest, ResumeOfAPausedRequestWithAFade) {
    SND_tdstSoundRequest* r = listed(0xA);
    // This pause has no fade, so it takes effect at once. The resume then has to wake the voices
    // and fade them in, whereas the test above had no voices to wake.
    SND_fn_vPauseObject(0xA, type);
    SND_fn_vResumeSoundObjectWithFade(0xA, type, 0.5f, 0);
    EXPECT_EQ(r->stPauseFade.ulState, 1u);
    EXPECT_EQ(r->bResumePending, 1u);
    // Goes past the 0.5 s fade, so that the next advance finds it finished and gives its timer
    // back.
    advance(0.6);
    _SoundParam p{};
    SND_fn_vAdvancePauseFade(r, &p);
    EXPECT_EQ(r->stPauseFade.ulState, 0u) << "over";
    EXPECT_EQ(r->stPauseFade.hTimer, SND_k_hNoTimer);
}

TEST_F(RequestsTest, WaitingStopAndGoStoppedAtOnceTakesItsWaitedRequests) {
    const int32_t a = listed(0xA)->lRequestId;
    const int32_t b = listed(0xA)->lRequestId;
    const int32_t other = listed(0xB)->lRequestId;
    SND_tdstSoundRequest* sg = listed(0xA, event({4, {}}));
    wait(sg, a);
    wait(sg, b);
    wait(sg, 999);  // gone already
    // A stop-and-go that still waits has no sound to fade, so the one-second fade is not used. The
    // requests it waits for go with it, and the unknown id 999 is skipped.
    SND_fn_vStopRequestWithFade(sg->lRequestId, 1.0f, 0);  // still waiting: destroyed at once
    EXPECT_EQ(order(), (std::vector<int32_t>{other}));
}

TEST_F(RequestsTest, StopsByKind) {
    SND_tdstSoundRequest* v = listed(0xA);
    // Starts a release on a timer; 0.5 s is stored as 32768 in 16.16 fixed point.
    SND_fn_vStopRequestWithFade(v->lRequestId, 0.5f, 3);
    EXPECT_NE(v->stVoice.stRelease.hTimer, SND_k_hNoTimer);
    EXPECT_EQ(v->stVoice.stRelease.rDuration, 32768);
    EXPECT_EQ(v->stVoice.stRelease.ulCurve, 3u);
    // A longer stop leaves the running fade alone but for its curve.
    SND_fn_vStopRequestWithFade(v->lRequestId, 4.0f, 5);
    EXPECT_EQ(v->stVoice.stRelease.rDuration, 32768);
    EXPECT_EQ(v->stVoice.stRelease.ulCurve, 5u);
    // A stop without a fade overrides the running release and removes the request immediately.
    SND_fn_vStopRequest(v->lRequestId);
    EXPECT_TRUE(order().empty());
    SND_fn_vStopRequest(777);  // names no request: ignored
}

// A shorter stop goes on from the level reached and ends within its time.
TEST_F(RequestsTest, ShorterStopShortensTheReleaseWithoutAJump) {
    SND_tdstSoundRequest* v = listed(0xA);
    SND_fn_vStopRequestWithFade(v->lRequestId, 2.0f, 0);
    advance(0.5);
    _SoundParam before{};
    // Held by reference, so the readings after the second stop see the fields that stop has
    // changed.
    SND_tdstRequestTimedFade& f = v->stVoice.stRelease;
    const int64_t e0 = int64_t(SND_fn_rGetCurrentTime(f.hTimer)) - f.rOffset;
    // The level is the remaining share of the duration. After 0.5 s of 2 s that is (131072 -
    // 32768) / 131072, or 0.75. The shift by 16 needs the 64-bit type: 98304 << 16 no longer fits
    // in 32 bits.
    const SndReal levelBefore = SND_fn_rGetFadeCurveValue(SndReal(((int64_t(f.rDuration) - e0) << 16) / f.rDuration), 0);
    SND_fn_vStopRequestWithFade(v->lRequestId, 0.3f, 0);
    const int64_t e1 = int64_t(SND_fn_rGetCurrentTime(f.hTimer)) - f.rOffset;
    const SndReal levelAfter = SND_fn_rGetFadeCurveValue(SndReal(((int64_t(f.rDuration) - e1) << 16) / f.rDuration), 0);
    EXPECT_NEAR(levelAfter, levelBefore, 0.2 * 65536) << "no jump";
    // Checks the time left, not the stored duration, because a shortened fade can carry an offset
    // for the part already passed.
    EXPECT_NEAR(f.rDuration - e1, 0.3 * 65536, 0.01 * 65536) << "ends within the new time";
    (void)before;
}

TEST_F(RequestsTest, KillsReleaseTheObjectLevel) {
    // Refers to the type's own list, so the counts below follow each change without another
    // lookup.
    const SND_tdstObjectVolumeList& volumes = SND_fn_pstGetSoundObjectType(type)->stObjectVolumes;
    // No requests: the entry goes at once.
    SND_fn_vChangeVolumeObject(0xA, type, -6.0f);
    SND_fn_vKillObject(0xA, type, nullptr, 0);
    EXPECT_EQ(volumes.ulCount, 0u);

    // With requests: when the last of them ends.
    SND_fn_vChangeVolumeObject(0xA, type, -6.0f);
    const int32_t a = listed(0xA)->lRequestId;
    const int32_t b = listed(0xA)->lRequestId;
    // The faded kill leaves both requests alive for now, so the level entry must stay until the
    // second of them is gone.
    SND_fn_vKillObjectWithFade(0xA, type, 1.0f, 0, nullptr, 0);
    EXPECT_EQ(volumes.ulCount, 1u);
    SND_fn_vStopRequest(a);
    EXPECT_EQ(volumes.ulCount, 1u);
    SND_fn_vStopRequest(b);
    EXPECT_EQ(volumes.ulCount, 0u);

    // Unless the object's level was taken up again meanwhile.
    SND_fn_vChangeVolumeObject(0xA, type, -6.0f);
    const int32_t c = listed(0xA)->lRequestId;
    SND_fn_vKillObjectWithFade(0xA, type, 1.0f, 0, nullptr, 0);
    // Setting the level again after the kill cancels the pending removal, and the entry outlives
    // request c.
    SND_fn_vChangeVolumeObject(0xA, type, -9.0f);
    SND_fn_vStopRequest(c);
    EXPECT_EQ(volumes.ulCount, 1u);

    // Excluded ids are spared.
    const int32_t d = listed(0xA)->lRequestId, e = listed(0xA)->lRequestId;
    // The last two arguments are a pointer to the ids to spare and their number. Here d is spared
    // and e is killed.
    SND_fn_vKillObject(0xA, type, &d, 1);
    EXPECT_EQ(order(), (std::vector<int32_t>{d}));
    (void)e;
}

TEST_F(RequestsTest, TypeWideKillsAndPauses) {
    const int32_t other = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    SND_tdstSoundRequest* mine = listed(0xA);
    // Same object handle as the other request but another type, built by hand because listed()
    // uses the fixture's type. The pair shows that these calls go by type and not by object.
    SND_tdstSoundRequest* theirs = SND_fn_pstNewSoundRequest(-1, 0xA, other, play);
    SND_fn_vInsertSoundRequest(theirs);
    SND_fn_vPauseAllObjectTypesButOne(type);
    EXPECT_EQ(mine->lPauseCount, 0);
    EXPECT_EQ(theirs->lPauseCount, 1);
    SND_fn_vPauseAllObjectTypes();
    EXPECT_EQ(mine->lPauseCount, 1);
    EXPECT_EQ(theirs->lPauseCount, 2);
    // Takes one of the two pauses off the other type's request, which is therefore still paused.
    SND_fn_vResumeObjectType(other);
    EXPECT_EQ(theirs->lPauseCount, 1);
    SND_fn_vKillAllObjects(other, nullptr, 0);
    EXPECT_EQ(order(), (std::vector<int32_t>{mine->lRequestId}));
    SND_fn_vKillAllSoundObjects(0.0f, 0, nullptr, 0);
    EXPECT_TRUE(order().empty());
}

TEST_F(RequestsTest, QueriesOfMissingAndOddRequests) {
    // The position query tells two failures apart: -1 for the id -1 and -2 for an id that is not
    // listed. The length query answers -1 for both.
    EXPECT_EQ(SND_fn_fGetPosSoundRequest(-1), -1.0f);
    EXPECT_EQ(SND_fn_fGetPosSoundRequest(4242), -2.0f);
    EXPECT_EQ(SND_fn_fGetLengthSoundRequest(-1), -1.0f);
    EXPECT_EQ(SND_fn_fGetLengthSoundRequest(4242), -1.0f);
    SND_tdstSoundRequest* sg = listed(0xA, event({4, {}}));
    EXPECT_EQ(SND_fn_fGetPosSoundRequest(sg->lRequestId), 0.0f) << "a waiting stop-and-go";
    EXPECT_EQ(SND_fn_fGetLengthSoundRequest(sg->lRequestId), -1.0f) << "not a voice request";
    SND_tdstSoundRequest* multi = listed(0xB, event({12, {}}));
    EXPECT_EQ(SND_fn_fGetPosSoundRequest(multi->lRequestId), -1.0f);
    // Compared with the next call, which names the request by its id and does clear the flag.
    SND_fn_vSetSoundObjectInvalid(-1, 0xA, type);
    EXPECT_EQ(sg->bObjectValid, 1u) << "channel -1 names nothing";
    SND_fn_vSetSoundRequestObjectValid(sg->lRequestId, 0);
    EXPECT_EQ(sg->bObjectValid, 0u);
}

// A kill walks the list while a stop can destroy more than the request it
// stops: a multi request's waiting stop-and-go child takes the requests it
// waits for with it, here the multi request's successor.
TEST_F(RequestsTest, KillSurvivesAStopThatDestroysTheNextRequest) {
    SND_tdstSoundRequest* multi = listed(0xA, event({12, {}}));
    SND_tdstSoundRequest* next = listed(0xB);
    const int32_t last = listed(0xC)->lRequestId;
    const int32_t nextId = next->lRequestId;
    // The child is constructed but never inserted, because it belongs to the multi request's own
    // list. Its list pointer is set by hand to match.
    SND_tdstSoundRequest* child = SND_fn_pstNewSoundRequest(-1, 0xA, type, event({4, {}}));
    child->pList = &multi->stChildren;
    multi->stChildren = {child, child, 1};
    wait(child, nextId);
    ASSERT_EQ(order(), (std::vector<int32_t>{multi->lRequestId, nextId, last}));
    // The kill stops the multi request, whose waiting child is destroyed at once and takes the
    // next listed request with it. A walk that had saved that neighbour's pointer would step onto
    // freed memory. The multi request itself stays listed, now without children.
    SND_fn_vKillObjectWithFade(0xA, type, 1.0f, 0, nullptr, 0);  // AddressSanitizer watches the walk
    EXPECT_EQ(multi->stChildren.ulCount, 0u);
    EXPECT_EQ(order(), (std::vector<int32_t>{multi->lRequestId, last}));
}

// ---- The per-frame walk ----

int g_iRequestsReentries = 0;
// Answers whether an object is alive and calls the update from inside the update. The counter
// shows how often the question was asked.
bool requestsReenter(SND_tdhSoundObject, int32_t) {
    ++g_iRequestsReentries;
    SND_fn_vUpdateSoundObjects();
    return true;
}

TEST_F(RequestsTest, ReentrantUpdateReportsAndReturns) {
    // The third entry is the alive question, and it is this callback that brings the test back
    // into the running update.
    const SND_tdstChannelCallbacks ch = {nullptr, nullptr, requestsReenter, 1};
    SND_fn_vSetSoundObjectTypeChannelCallbacks(type, &ch);
    // Multi requests without children end at their first update.
    listed(0xA, event({12, {}}));
    listed(0xB, event({12, {}}));
    g_iRequestsReentries = 0;
    SND_fn_vUpdateSoundObjects();
    // One question for each of the two requests. Had the inner calls walked the list as well, the
    // count would be higher.
    EXPECT_EQ(g_iRequestsReentries, 2) << "each inner call returned without walking";
    EXPECT_TRUE(reported("error 3"));
    EXPECT_TRUE(order().empty());
    trace.clear();
    SND_fn_vUpdateSoundObjects();
    EXPECT_FALSE(reported("error 3")) << "the mark is cleared after the update";
}

// A continuous switch whose value changed destroys its waiting stop-and-go
// sub-request, which destroys the requests it waited for: among them the
// switch's successor in the walk.
int32_t requestsSwitchOne(SND_tdhSoundObject, int32_t) { return 1; }

TEST_F(RequestsTest, UpdateSurvivesASwitchDestroyingItsNeighbour) {
    SND_tdstSoundObjectTypeCallbacks cb = {};
    cb.pfn_lGetSwitchValue = requestsSwitchOne;
    SND_fn_vSetRetInfoSoundObjectType(type, &cb);
    SND_tdstSoundRequest* sw = listed(0xA, event({11, {{8, 1}}}));
    // The callback answers 1, so a stored value of 0 makes the update see a change and drop the
    // current sub-request.
    sw->lSwitchValue = 0;
    SND_tdstSoundRequest* neighbour = listed(0xA, event({12, {}}));
    const int32_t neighbourId = neighbour->lRequestId;
    SND_tdstSoundRequest* sg = SND_fn_pstNewSoundRequest(-1, 0xA, type, event({4, {}}));
    wait(sg, neighbourId);
    // Attached as the switch's sub-request without being listed, so it is reached through the
    // switch alone.
    sw->pSubRequest = sg;
    // A multi request without children ends at its first update, so its absence afterwards proves
    // that the walk got this far.
    const int32_t later = listed(0xC, event({12, {}}))->lRequestId;
    ASSERT_EQ(order()[1], neighbourId);
    SND_fn_vUpdateSoundObjects();  // AddressSanitizer reports any use of the freed neighbour
    EXPECT_EQ(SND_fn_pFindRequest(neighbourId), nullptr);
    EXPECT_EQ(SND_fn_pFindRequest(later), nullptr) << "the walk went on past the destroyed neighbour";
}

int g_iRequestsAliveAsks = 0;
// Declares the object dead and counts the questions, so the test can tell whether a request
// already marked invalid is asked about again.
bool requestsGone(SND_tdhSoundObject, int32_t) {
    ++g_iRequestsAliveAsks;
    return false;
}

TEST_F(RequestsTest, DeadObjectsLoseTheirValidFlag) {
    const SND_tdstChannelCallbacks ch = {nullptr, nullptr, requestsGone, 1};
    SND_fn_vSetSoundObjectTypeChannelCallbacks(type, &ch);
    SND_tdstSoundRequest* sg = listed(0xA, event({4, {}}));
    wait(sg, 0x7777);  // never listed: the stop-and-go would start its go event
    // The id waited for does not exist, which would normally end the wait at the first update.
    // Being paused keeps the request in the list for the second one.
    sg->lPauseCount = 1;  // paused: it keeps waiting
    g_iRequestsAliveAsks = 0;
    SND_fn_vUpdateSoundObjects();
    EXPECT_EQ(sg->bObjectValid, 0u);
    SND_fn_vUpdateSoundObjects();
    EXPECT_EQ(g_iRequestsAliveAsks, 1) << "not asked again once invalid";
    EXPECT_FALSE(SND_fn_bIsRequestPositional(sg));
}

}  // namespace

namespace {

// ---- Release fades on a playing voice ----

class ReleaseTest : public RequestsTest {
protected:
    // References resolve through the object manager in an atomic project.
    void SetUp() override {
        // The base set-up comes first, since it registers the type and builds the event; the
        // project is created afterwards.
        RequestsTest::SetUp();
        project = std::make_unique<soundcorekit::AtomicProject>();
        ASSERT_TRUE(project->ok);
    }
    void TearDown() override {
        RequestsTest::TearDown();
        // Released after the base tear-down, so the project is still there while the base fixture
        // is being taken apart.
        project.reset();
    }
    std::unique_ptr<soundcorekit::AtomicProject> project;

    // A request playing a one-second tone on a voice of the fixture's manager.
    SND_tdstSoundRequest* playing() {
        voicekit::SampleSpec s;
        s.pcm = voicekit::sine(440, 8000, 44100, 44100);
        // Read before sample(s) is called, because the event has to name the id that the sample is
        // about to receive.
        const uint32_t resource = 0x20000000u + nextId;
        sample(s);
        std::vector<std::pair<uint32_t, uint32_t>> words = {{8, resource}, {64, 1}, {72, 0}, {16, 0x3F800000u}};
        // 0xC0000000 is the bit pattern of -2.0f, written to the four roll-off words from 28 to
        // 40.
        for (uint32_t i = 0; i < 4; ++i) words.push_back({28 + 4 * i, 0xC0000000u});  // no roll-off of its own
        const SND_tdhEventRef tone = event({1, words});
        // Held until the function returns, so that starting the request and listing it happen
        // under one lock.
        SND_ThreadSndLock lock;
        SND_tdstSoundRequest* r = nullptr;
        if (!SND_fn_bStartSoundEvent(-1, 0xA, type, tone, 0, 0.0f, 0, SND_k_ulNoThemeStart, 0, nullptr, &r) || !r) {
            // Prints the captured trace when the start fails, since a null request alone would not
            // tell why.
            for (const std::string& l : trace.lines(DBG_k_Trace)) ADD_FAILURE() << l;
            return nullptr;
        }
        SND_fn_vInsertSoundRequest(r);
        return r;
    }
};

TEST_F(ReleaseTest, ReleaseFallsAlongItsCurveAndEndsWithinIt) {
    SND_tdstSoundRequest* r = playing();
    ASSERT_NE(r, nullptr);
    const int32_t id = r->lRequestId;
    SND_fn_vUpdateSoundObjects();
    // The level without a fade, taken after the first update. The release is added to it, so the
    // checks compare the difference.
    const SndReal base = r->stParam.rVolume;
    const uint32_t curve = 2;
    SND_fn_vStopRequestWithFade(id, 0.5f, curve);
    SndReal last = base;
    double t = 0;
    for (int step = 1; step <= 4; ++step) {
        advance(0.1);
        t += 0.1;
        SND_fn_vUpdateSoundObjects();
        ASSERT_EQ(SND_fn_pFindRequest(id), r) << "still releasing at " << t;
        // The curve is read at the share of the fade still left: 0.8 after the first step of 0.1 s
        // and 0.2 after the fourth.
        const SndReal want = SND_fn_rGetFadeCurveValue(SndReal((0.5 - t) / 0.5 * 65536), curve);
        EXPECT_NEAR(r->stParam.rVolume - base, want, 1.0 * 65536) << t;
        EXPECT_LE(r->stParam.rVolume, last) << "never rises";
        last = r->stParam.rVolume;
    }
    // Brings the total to 0.51 s, just past the end of the 0.5 s fade.
    advance(0.11);
    SND_fn_vUpdateSoundObjects();
    EXPECT_EQ(SND_fn_pFindRequest(id), nullptr) << "over within 0.5 s";
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(id));
}

// In fixed steps a release follows the program's steps, not the time the
// frames took: a half-second fade ends on the 32nd step of 16 ms (31 make
// 0.496 s), whether the frames ran faster or slower than the steps.
TEST_F(ReleaseTest, InFixedStepsAReleaseEndsOnItsStepWhateverTheFramesTook) {
    // The frame time is 0 ms in the first round and 30 ms in the second, on either side of the 16
    // ms step.
    for (double wall : {0.0, 0.03}) {
        fixedstepkit::FixedSteps frames(16);
        // Puts the fixed-step clock in place of the default one for the length of one round, after
        // which the scope restores the services.
        servicekit::Scoped<SND_st_EventServices> clock(SND_g_stEventServices, SND_k_stDefaultEventServices,
                                                       {.m_pfnFixedStepClock = &TIM_fn_bFixedClockMs});
        SND_tdstSoundRequest* r = playing();
        ASSERT_NE(r, nullptr);
        const int32_t id = r->lRequestId;
        SND_fn_vUpdateSoundObjects();
        SND_fn_vStopRequestWithFade(id, 0.5f, 2);
        for (int step = 1; step <= 31; ++step) {
            frames.Frame(wall);
            SND_fn_vUpdateSoundObjects();
            ASSERT_EQ(SND_fn_pFindRequest(id), r) << "still releasing after step " << step << ", " << int(wall * 1000) << " ms each";
        }
        frames.Frame(wall);
        SND_fn_vUpdateSoundObjects();
        EXPECT_EQ(SND_fn_pFindRequest(id), nullptr) << int(wall * 1000) << " ms each";
    }
}

TEST_F(ReleaseTest, AShorterStopEndsWithinItsTimeFromTheLevelReached) {
    SND_tdstSoundRequest* r = playing();
    ASSERT_NE(r, nullptr);
    const int32_t id = r->lRequestId;
    SND_fn_vUpdateSoundObjects();
    SND_fn_vStopRequestWithFade(id, 2.0f, 0);
    // Halfway through the 2 s release. Without the new stop, another second would remain.
    advance(1.0);
    SND_fn_vUpdateSoundObjects();
    SndReal last = r->stParam.rVolume;
    SND_fn_vStopRequestWithFade(id, 0.2f, 0);
    for (int step = 0; step < 2; ++step) {
        advance(0.05);
        SND_fn_vUpdateSoundObjects();
        ASSERT_EQ(SND_fn_pFindRequest(id), r);
        EXPECT_LE(r->stParam.rVolume, last) << "no jump upward";
        last = r->stParam.rVolume;
    }
    // The time since the second stop is now 0.21 s, just over the 0.2 s it asked for.
    advance(0.11);
    SND_fn_vUpdateSoundObjects();
    EXPECT_EQ(SND_fn_pFindRequest(id), nullptr);
}
// Requests of one object share one computed block per frame; one's fades
// must not reach the next one, nor pile up from frame to frame.
TEST_F(ReleaseTest, FadesStayWithTheirRequest) {
    SND_tdstSoundRequest* fading = playing();
    SND_tdstSoundRequest* steady = playing();
    ASSERT_TRUE(fading && steady);
    // The two must be neighbours, since the test is about a computed block passed on from one
    // request to the next.
    ASSERT_EQ(fading->pNext, steady) << "adjacent";
    SND_fn_vUpdateSoundObjects();
    const SndReal base = steady->stParam.rVolume;
    SND_fn_vStopRequestWithFade(fading->lRequestId, 1.0f, 0);
    for (int step = 0; step < 5; ++step) {
        advance(0.1);
        SND_fn_vUpdateSoundObjects();
        // An exact comparison: nothing of the fade may reach the other request, not even a
        // rounding difference.
        EXPECT_EQ(steady->stParam.rVolume, base) << step;
        EXPECT_LT(fading->stParam.rVolume, base) << step;
    }
    // Five steps of 0.1 s leave half of the 1 s fade. If the steps piled up, the level would be
    // far below the curve's value at 0.5.
    const SndReal want = SND_fn_rGetFadeCurveValue(SndReal(0.5 * 65536), 0);
    EXPECT_NEAR(fading->stParam.rVolume - base, want, 1.0 * 65536) << "the level of this frame only";
}

// A continuous switch whose new value picks a stop-all event: starting it
// stops every request of the object, the switch itself among them, in the
// middle of the switch's own update.
TEST_F(ReleaseTest, ASwitchStoppedByItsOwnNewEvent) {
    SND_tdstSoundObjectTypeCallbacks cb = {};
    cb.pfn_lGetSwitchValue = requestsSwitchOne;
    SND_fn_vSetRetInfoSoundObjectType(type, &cb);
    const SND_tdhEventRef stopAll = event({3, {{8, 0}, {12, 0}}});  // at once
    // The switch's table has one entry, which names the stop-all event, so that event has to be
    // built first.
    const SND_tdhEventRef sw = event({11, {{8, 1}, {20, 0}, {24, 1}}, sndcorewrite::words({idOf(stopAll), 0, 1})});
    SND_tdstSoundRequest* r = listed(0xA, sw);
    ASSERT_NE(r, nullptr);
    // Differs from the callback's answer of 1, so the next update starts the event picked by the
    // new value.
    r->lSwitchValue = 0;
    // A paused stop-and-go waits whatever comes: only the stop-all ends it.
    SND_tdstSoundRequest* waiting = listed(0xA, event({4, {}}));
    wait(waiting, 0x7777);
    waiting->lPauseCount = 1;
    // Both ids are saved before the update, which frees the two records.
    const int32_t neighbour = waiting->lRequestId;
    const int32_t id = r->lRequestId;
    SND_fn_vUpdateSoundObjects();  // AddressSanitizer reports any use of the freed switch
    EXPECT_EQ(SND_fn_pFindRequest(id), nullptr);
    EXPECT_EQ(SND_fn_pFindRequest(neighbour), nullptr);
}

// Its address is the object handle, as the position callback below expects.
struct RequestsPlace {
    _SND_tdstVectorFloat at;
};
void requestsPlacePosition(SND_tdhSoundObject h, _SND_tdstVectorFloat* p) {
    *p = reinterpret_cast<RequestsPlace*>(h)->at;
}

// A positional request takes its place from its type each frame: farther
// from the microphone it is quieter, as the type's roll-off says.
TEST_F(ReleaseTest, PositionalRequestIsQuieterFartherAway) {
    ASSERT_NE(SND_fn_pAddMicro(), SND_k_pNoMicro);
    SND_tdstSoundObjectTypeCallbacks cb = {};
    cb.pfn_vGetPosition = requestsPlacePosition;
    // A separate type is needed because the fixture's own type has no position callback.
    const int32_t placed = SND_fn_lAddSoundObjectType(&cb, nullptr);
    SND_fn_vSetRetRollOffSoundObjectType(placed, [](SND_tdhSoundObject, _RollOffParam* p) {
        *p = {1.0f, -1.0f, 2.0f, 40.0f};
        return true;
    });
    // The same one-second tone as in playing(), but the event is started on the placed type and
    // asks for positional treatment.
    voicekit::SampleSpec s;
    s.pcm = voicekit::sine(440, 8000, 44100, 44100);
    const uint32_t resource = 0x20000000u + nextId;
    sample(s);
    std::vector<std::pair<uint32_t, uint32_t>> words = {{8, resource}, {52, 1}, {64, 1}, {72, 1}, {16, 0x3F800000u}};
    for (uint32_t i = 0; i < 4; ++i) words.push_back({28 + 4 * i, 0xC0000000u});
    const SND_tdhEventRef tone = event({1, words});

    // Plays the tone at x, measures the loudest sample of each channel and stops the request
    // again. The place is a local variable, so the request has to end before the function returns.
    auto peaks = [&](float x) {
        RequestsPlace place{{x, 0.0f, 0.0f}};
        const auto object = reinterpret_cast<SND_tdhSoundObject>(&place);
        SND_tdstSoundRequest* r = nullptr;
        {
            // The inner scope releases the lock before the update below runs.
            SND_ThreadSndLock lock;
            if (!SND_fn_bStartSoundEvent(-1, object, placed, tone, 0, 0.0f, 0, SND_k_ulNoThemeStart, 0, nullptr, &r) ||
                !r)
                return std::pair<int, int>{-1, -1};
            SND_fn_vInsertSoundRequest(r);
        }
        SND_fn_vUpdateSoundObjects();
        vm->FrameUpdate();  // the engine's voice step, which this fixture has not started
        // Emptied after the update and before time moves on, so the measurement holds just the
        // sound made from here.
        dsound_testing::ClearMix(ZEZidar3E::GetDSObject());
        tick(20);
        const dsound_testing::MixDown m = mix();
        // The mix is interleaved stereo, so a frame is two samples. The second half of the frames
        // is measured, which leaves the start of the sound out.
        const size_t frames = m.samples.size() / 2;
        const voicekit::Tone left = voicekit::measure(m.samples, 2, 0, frames / 2, frames / 2, 44100);
        const voicekit::Tone right = voicekit::measure(m.samples, 2, 1, frames / 2, frames / 2, 44100);
        SND_fn_vStopRequest(r->lRequestId);
        tick(5);
        return std::pair<int, int>{left.peak, right.peak};
    };
    // Both distances lie inside the roll-off's fade from 2 to 40, so a difference in level must
    // appear between 3 and 20.
    const auto near = peaks(3.0f);
    const auto far = peaks(20.0f);
    EXPECT_GT(near.second, 0) << "heard";
    EXPECT_LT(far.second, near.second) << "farther: quieter";
    EXPECT_LT(far.first, near.first);
}

}  // namespace

// ---- Sends on the started engine ----

namespace {

// Starts from an empty service table and lets the event code fill in its own entries.
SND_st_CoreServices requestsEngineServices() {
    SND_st_CoreServices t{};
    SND_fn_vFillEventServices(&t);
    return t;
}

// Runs sends against a started engine, with the core services replaced, a fake clock and no mixer
// thread, so time and mixing stay under the test's control.
class SendTest : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        kernel_testing::UseFakeClock(true);
        if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->SetMixerThread(false);
        // Kept in a member because the init record below stores a pointer into this string.
        softDirectory = m_root.string() + "/";
        const SND_tdstInitRecord record = {nullptr, window, softDirectory.c_str()};
        ASSERT_TRUE(SND_fn_bInitSound(&record));
        project = std::make_unique<soundcorekit::AtomicProject>();
        ASSERT_TRUE(project->ok);
        type = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    }
    void TearDown() override {
        // Events are unloaded while the engine and the object manager still work. Then the engine
        // stops, the project goes, and the real clock returns.
        for (SNDObjectHandle& h : handles) h.Unload();
        handles.clear();
        SND_fn_bDesInitSound();
        project.reset();
        kernel_testing::UseFakeClock(false);
        RendererTest::TearDown();
    }
    SND_tdhEventRef event(uint32_t kind, std::vector<std::pair<uint32_t, uint32_t>> words = {}) {
        sndcorewrite::Block b = sndcorewrite::eventBlock(kind);
        const uint32_t id = sndcorewrite::kEvent + nextId++;
        b.word(SND_k_ulEventEditorId, id);
        // A stop event gets "none" as the default of its word at 8. The caller's words are written
        // afterwards and can still replace it.
        if (kind == 2) b.word(8, sndcorewrite::kNone);
        for (const auto& [offset, value] : words) b.word(offset, value);
        const std::vector<uint8_t> rec = sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b));
        // The handle is kept in the fixture, so the event stays loaded until the tear-down
        // although the caller receives just a reference.
        handles.push_back(SND_ObjectManagerBase::GetInstance()->LoadHandle(id, rec.data(), uint32_t(rec.size())));
        return SND_tdhEventRef(handles.back().GetIndex());
    }

    // A member and not part of SetUp: it is in place before the engine starts and is undone after
    // TearDown has stopped it.
    servicekit::Scoped<SND_st_CoreServices> services{SND_g_stCoreServices, SND_k_stDefaultCoreServices, requestsEngineServices()};
    std::string softDirectory;
    std::unique_ptr<soundcorekit::AtomicProject> project;
    std::vector<SNDObjectHandle> handles;
    uint32_t nextId = 1;
    int32_t type = -1;
    kit::DbgCapture trace;
};

TEST_F(SendTest, AStopEventAnswersAFreshIdThatIsNotPlaying) {
    const SND_tdhEventRef stop = event(2);
    const int32_t a = SND_fn_lSendSoundRequest(0x10, type, stop, 0, 0.0f, 0, 0xFFF);
    const int32_t b = SND_fn_lSendSoundRequest(0x10, type, stop, 0, 0.0f, 0, 0xFFF);
    ASSERT_NE(a, -1);
    // A stop event leaves no request in the list, yet each send takes the next id, so the answer
    // differs from the -1 of a failed send.
    EXPECT_EQ(b, a + 1) << "each send takes a fresh id";
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(a));
    EXPECT_FALSE(SND_fn_bIsAnySoundRequestPlaying());
    EXPECT_EQ(SND_fn_lGetLastSoundEventOfSoundObjectType(type), int32_t(stop.GetId()));
}

TEST_F(SendTest, SendsThatCannotStart) {
    const SND_tdhEventRef stop = event(2);
    const struct {
        const char* what;
        int32_t type;
        SND_tdhEventRef event;
        const char* report;
    } cases[] = {
        {"a null event", 1, SND_tdhEventRef(), nullptr},
        {"an unregistered type", 9, stop, "invalid type id"},
    };
    for (const auto& c : cases) {
        trace.clear();
        // Both failures answer -1; the unregistered type is also named in the trace.
        EXPECT_EQ(SND_fn_lSendSoundRequest(0x10, c.type, c.event, 0, 0.0f, 0, 0xFFF), -1) << c.what;
        if (c.report) {
            EXPECT_TRUE(trace.contains(DBG_k_Trace, c.report)) << c.what;
        }
    }
}

TEST_F(SendTest, TheTwoHundredFiftySeventhSendFails) {
    // Multi events without children stay listed until the next update.
    const SND_tdhEventRef multi = event(12);
    for (uint32_t i = 0; i < SND_k_ulMaxRequests; ++i)
        ASSERT_NE(SND_fn_lSendSoundRequest(0x10 + i, type, multi, 0, 0.0f, 0, 0xFFF), -1) << i;
    // Uses an object that already has a request, which shows that the limit counts requests and
    // not objects.
    EXPECT_EQ(SND_fn_lSendSoundRequest(0x10, type, multi, 0, 0.0f, 0, 0xFFF), -1);
    EXPECT_TRUE(trace.contains(DBG_k_Trace, "error 21"));
    // One update ends all 256 childless requests, leaving the list empty.
    SND_fn_vUpdateSoundObjects();
    EXPECT_FALSE(SND_fn_bIsAnySoundRequestPlaying());
}

// A killed object's level goes when its last request ends, unless a send on
// the object came in between.
TEST_F(SendTest, ASendAfterAKillKeepsTheObjectLevel) {
    const SND_tdhEventRef multi = event(12);  // childless: ends at the next update
    const SND_tdstObjectVolumeList& volumes = SND_fn_pstGetSoundObjectType(type)->stObjectVolumes;
    // Without a new send the level entry goes with the last request. With one, the removal is
    // called off and the entry is still there after both requests have ended.
    const struct {
        bool sendAgain;
        uint32_t entriesLeft;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        SND_fn_vChangeVolumeObject(0x10, type, -6.0f);
        ASSERT_NE(SND_fn_lSendSoundRequest(0x10, type, multi, 0, 0.0f, 0, 0xFFF), -1);
        SND_fn_vKillObjectWithFade(0x10, type, 1.0f, 0, nullptr, 0);
        EXPECT_EQ(volumes.ulCount, 1u) << "kept while the request lives";
        if (c.sendAgain) {
            ASSERT_NE(SND_fn_lSendSoundRequest(0x10, type, multi, 0, 0.0f, 0, 0xFFF), -1);
        }
        SND_fn_vUpdateSoundObjects();
        EXPECT_FALSE(SND_fn_bIsAnySoundRequestPlaying());
        EXPECT_EQ(volumes.ulCount, c.entriesLeft) << c.sendAgain;
        // Brings the level back to 0 after each case, so that the -6 set above does not carry
        // over.
        SND_fn_vChangeVolumeObject(0x10, type, 0.0f);
    }
}

}  // namespace
