// The Sweep and Prune broad phase: pair masks and overlap links against an
// all-pairs reference through random entries, moves and removals, squeezes
// and compactions; the order of touching boxes, swaps, removals one by one
// and in batches, a full broad phase, and the relocation of its blocks.
//
// The objects are records of the test's own table; the broad phase reaches
// them and reports links through its service table, which the test fills with
// a recorder of the calls it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_SweepAndPrune.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// Runs the broad phase on objects from a table of the test's own and compares what it keeps with
// what the boxes say. The fixture installs a recorder as the service table, so each link call
// updates the link sets and goes into a log; the recorder finds its data through the global
// sapt_g_pTable, which must be set before any service call. Enter and Move write an object's box
// and pass it on, a step lets moved boxes take effect, and Compare works out every pair again. The
// table has eight objects more than there are entries, so some are left over when the broad phase
// is full.
constexpr uint32_t sapt_kObjects = COL_k_SweepEntryCount + 8;

// One call the broad phase made into the object side.
struct sapt_Call {
    char kind;   // 'A' add link, 'R' remove link, 'C' clear links, 'F' reference given back
    // Slot in the test's table of the object that was told.
    uint32_t object;
    // Slot of the partner for 'A' and 'R'; 0 for 'C' and 'F', which have none.
    uint32_t other;
    bool operator==(const sapt_Call& o) const { return kind == o.kind && object == o.object && other == o.other; }
};

// The test's object table and what the broad phase told it.
struct sapt_Table {
    // Sized once and never resized: the broad phase, the bounding volume pointers and sapt_Slot
    // all rely on these addresses staying put.
    std::vector<OBJ_cl_GameObject> objects = std::vector<OBJ_cl_GameObject>(sapt_kObjects);
    std::vector<OBJ_st_BoundingVolume> volumes = std::vector<OBJ_st_BoundingVolume>(sapt_kObjects);
    // Ordered sets, so that Compare can match them element by element against partners listed in
    // ascending order.
    std::vector<std::set<uint32_t>> links = std::vector<std::set<uint32_t>>(sapt_kObjects);
    std::vector<sapt_Call> calls;
    uint32_t inconsistentCalls = 0;   // a link added twice or removed when absent
};
// The services are plain functions without a context argument, so they can reach the table only
// through this global.
sapt_Table* sapt_g_pTable = nullptr;

// Holds only for objects inside the table. sapt_SlotOf below is the variant that accepts other
// pointers and answers -1 for them.
uint32_t sapt_Slot(const OBJ_cl_GameObject* o) { return uint32_t(o - sapt_g_pTable->objects.data()); }

void sapt_AddLink(OBJ_cl_GameObject* o, OBJ_cl_GameObject* other) {
    sapt_g_pTable->calls.push_back({'A', sapt_Slot(o), sapt_Slot(other)});
    // insert reports false when the link was there already, which means the broad phase told the
    // same overlap twice.
    if (!sapt_g_pTable->links[sapt_Slot(o)].insert(sapt_Slot(other)).second) ++sapt_g_pTable->inconsistentCalls;
}
void sapt_RemoveLink(OBJ_cl_GameObject* o, OBJ_cl_GameObject* other) {
    sapt_g_pTable->calls.push_back({'R', sapt_Slot(o), sapt_Slot(other)});
    if (sapt_g_pTable->links[sapt_Slot(o)].erase(sapt_Slot(other)) == 0) ++sapt_g_pTable->inconsistentCalls;
}
// Clearing an object that has no links is not counted as inconsistent, because entering an object
// also clears its links.
void sapt_ClearLinks(OBJ_cl_GameObject* o) {
    sapt_g_pTable->calls.push_back({'C', sapt_Slot(o), 0});
    sapt_g_pTable->links[sapt_Slot(o)].clear();
}
// Only counts down. The objects belong to the table, so reaching 0 would free nothing.
void sapt_Release(OBJ_cl_GameObject* o, uint8_t) {
    sapt_g_pTable->calls.push_back({'F', sapt_Slot(o), 0});
    --o->m_uwReferenceCount;
}
OBJ_cl_GameObject* sapt_BySlot(long slot) { return &sapt_g_pTable->objects[size_t(slot)]; }
// The relocation check puts an object from the engine heap into the pending lists, so a pointer
// outside the table has to get an answer as well.
long sapt_SlotOf(const OBJ_cl_GameObject* o) {
    const OBJ_cl_GameObject* base = sapt_g_pTable->objects.data();
    return (o >= base && o < base + sapt_kObjects) ? long(o - base) : -1;
}

COL_st_SweepServices sapt_Services() {
    // Value initialisation leaves null any service that is not set below.
    COL_st_SweepServices t{};
    t.m_pfnAddOverlapLink = sapt_AddLink;
    t.m_pfnRemoveOverlapLink = sapt_RemoveLink;
    t.m_pfnClearOverlapLinks = sapt_ClearLinks;
    t.m_pfnReleaseGameObject = sapt_Release;
    t.m_pfnObjectBySlot = sapt_BySlot;
    t.m_pfnSlotOfObject = sapt_SlotOf;
    return t;
}

float sapt_Min(const GEO_st_Box& b, int axis) { return axis == 0 ? b.stMin.x : axis == 1 ? b.stMin.y : b.stMin.z; }
float sapt_Max(const GEO_st_Box& b, int axis) { return axis == 0 ? b.stMax.x : axis == 1 ? b.stMax.y : b.stMax.z; }

class SweepAndPrune : public ::testing::Test {
protected:
    void SetUp() override {
        sapt_g_pTable = m_table.get();
        for (uint32_t i = 0; i < sapt_kObjects; ++i) {
            OBJ_cl_GameObject& o = m_table->objects[i];
            // The whole record is zeroed, so status and the remaining fields start from a known
            // state; the cast to void* keeps the compiler from objecting to memset on a class
            // type.
            std::memset(static_cast<void*>(&o), 0, sizeof(o));
            // The test's own reference. The broad phase adds one while the object is entered, so a
            // count of 2 means entered and 1 means out.
            o.m_uwReferenceCount = 1;
            o.m_ulIdentity = OBJ_k_Id_WorldBox | OBJ_k_Id_OverlapList;
            o.m_pstBoundingVolume = &m_table->volumes[i];
            // -1 stands for not entered. Index, Compare and the tests all go by it.
            m_table->volumes[i].lBroadPhaseIndex = -1;
            // A row of 64 separate boxes that then repeats: object 65 spans x 3.25 to 4.75, just
            // like object 1. Enter replaces the box before the object goes in.
            m_table->volumes[i].stWorldBox = Box(float(i % 64) * 3, 0, 0, 1);
        }
        m_sap = COL_fn_poCreateSweepAndPrune();
    }
    void TearDown() override {
        // Deleted while the table is still reachable, in case the broad phase calls a service on
        // its way out.
        COL_fn_vDeleteSweepAndPrune(m_sap);
        sapt_g_pTable = nullptr;
    }

    OBJ_cl_GameObject* O(uint32_t i) { return &m_table->objects[i]; }
    OBJ_st_BoundingVolume& V(uint32_t i) { return m_table->volumes[i]; }
    int32_t Index(uint32_t i) { return m_table->volumes[i].lBroadPhaseIndex; }
    // Begins fall on a quarter and ends on three quarters, so with whole arguments no begin equals
    // an end. Box(0, 0, 0, 2) spans 0.25 to 2.75 on each axis, and size 0 still gives a box half a
    // unit wide.
    static GEO_st_Box Box(float x, float y, float z, float size) {
        return {{x + 0.25f, y + 0.25f, z + 0.25f}, {x + size + 0.75f, y + size + 0.75f, z + size + 0.75f}};
    }
    // The box has to be written first, because adding the object sorts its endpoints in by these
    // values.
    void Enter(uint32_t i, const GEO_st_Box& box) {
        V(i).stWorldBox = box;
        COL_fn_vAddToSweepAndPrune(m_sap, O(i));
    }
    // COL_fn_vUpdateSweepBox has no parameter for the broad phase, so the global is set for the
    // length of the call and then cleared. The object must be entered: an index of -1 would turn
    // into a huge entry number. Tests take a step before they look at the result.
    void Move(uint32_t i, const GEO_st_Box& box) {
        V(i).stWorldBox = box;
        COL_g_poSweepAndPrune = m_sap;
        COL_fn_vUpdateSweepBox(uint32_t(Index(i)), O(i));
        COL_g_poSweepAndPrune = nullptr;
    }
    void Push(BAS_st_Array<OBJ_cl_GameObject*>* list, uint32_t i) {
        OBJ_cl_GameObject* o = O(i);
        BAS_fn_ulPushValue(list, &o);
    }
    // Both objects must be entered, since their indexes are used as entry numbers.
    uint8_t Mask(uint32_t i, uint32_t j) { return COL_fn_ucSweepPairMask(m_sap, uint32_t(Index(i)), uint32_t(Index(j))); }
    // Fills the pending list directly and sets the deferred flag, as if removals had been put off,
    // then flushes. The flush is expected to empty the list and reset the flag.
    void RemoveBatch(const std::vector<uint32_t>& objects) {
        m_sap->m_ucRemovalsDeferred = 1;
        for (uint32_t i : objects) Push(&m_sap->m_stPendingRemovals, i);
        COL_fn_vFlushSweepRemovals(m_sap);
    }
    size_t CountCalls(char kind) const {
        return size_t(std::count_if(m_table->calls.begin(), m_table->calls.end(), [&](const sapt_Call& c) { return c.kind == kind; }));
    }

    // The pair masks, the links and the lists against every pair of entered
    // objects; answers a description of the first difference, empty when none.
    std::string Compare() {
        // Filled in ascending order of object; the expected link lists further down depend on that
        // order.
        std::vector<uint32_t> in;
        for (uint32_t i = 0; i < sapt_kObjects; ++i)
            if (Index(i) >= 0) in.push_back(i);
        uint32_t used = 0;
        // Counting the entries as well as the objects catches an entry that stays in use after its
        // object has left.
        for (uint32_t e = 0; e < m_sap->m_ulHighWater; ++e) used += m_sap->m_astEntries[e].ucInUse;
        if (used != in.size()) return "entries in use " + std::to_string(used) + ", objects entered " + std::to_string(in.size());
        for (uint32_t i : in) {
            // The two directions must agree: the object's index leads to an entry, and that
            // entry's slot leads back to the object.
            const COL_st_SweepEntry& e = m_sap->m_astEntries[Index(i)];
            if (!e.ucInUse || e.uwSlot != i) return "object " + std::to_string(i) + " names a wrong entry";
        }
        // Every pair once (b below a), its mask against the boxes'; the pair
        // loop runs millions of times, so the boxes and entries are gathered
        // first and each overlap goes to both objects' expected links.
        struct Entered {
            float min[3], max[3];
            uint32_t entry;
        };
        std::vector<Entered> entered(in.size());
        for (size_t a = 0; a < in.size(); ++a) {
            const GEO_st_Box& box = V(in[a]).stWorldBox;
            for (int axis = 0; axis < 3; ++axis) {
                entered[a].min[axis] = sapt_Min(box, axis);
                entered[a].max[axis] = sapt_Max(box, axis);
            }
            entered[a].entry = uint32_t(Index(in[a]));
        }
        // In ascending order of object: the lower partners come from the
        // object's own row, the higher ones from theirs, which come later.
        std::vector<std::vector<uint32_t>> expected(in.size());
        for (size_t a = 0; a < in.size(); ++a) {
            const Entered& boxA = entered[a];
            for (size_t b = 0; b < a; ++b) {
                const Entered& boxB = entered[b];
                // Bit k set when the boxes overlap on axis k. Random boxes begin
                // at n + 0.25 and end at m + 0.75, so no begin ever equals an
                // end and the list order of touching boxes never matters.
                uint8_t want = 0;
                // Bit values are 1 for x, 2 for y and 4 for z. Boxes apart on x alone give 2 + 4 =
                // 6, and only 7 is a real overlap.
                for (int axis = 0; axis < 3; ++axis)
                    if (boxA.min[axis] < boxB.max[axis] && boxB.min[axis] < boxA.max[axis]) want |= uint8_t(1u << axis);
                const uint8_t got = COL_fn_ucSweepPairMask(m_sap, boxA.entry, boxB.entry);
                if (got != want)
                    return "mask of " + std::to_string(in[a]) + " and " + std::to_string(in[b]) + " is " +
                           std::to_string(got) + ", expected " + std::to_string(want);
                // The masks cover every pair, but links are expected only where all three axes
                // overlap.
                if (want == COL_k_SweepPairOverlapping) {
                    expected[a].push_back(in[b]);
                    expected[b].push_back(in[a]);
                }
            }
        }
        for (size_t a = 0; a < in.size(); ++a) {
            // An object without the link bit expects none of its own, although its partners still
            // list it.
            if (!(O(in[a])->m_ulIdentity & OBJ_k_Id_OverlapList)) expected[a].clear();
            const std::set<uint32_t>& links = m_table->links[in[a]];
            // Giving both end positions makes a missing or surplus link count as a difference too.
            if (!std::equal(links.begin(), links.end(), expected[a].begin(), expected[a].end()))
                return "links of " + std::to_string(in[a]) + " differ";
        }
        for (uint32_t i = 0; i < sapt_kObjects; ++i)
            if (Index(i) < 0 && !m_table->links[i].empty()) return "object " + std::to_string(i) + " is out but linked";
        for (int axis = 0; axis < 3; ++axis) {
            // Each entry has two codes, twice its index and that plus one, so entry 3 owns 6 and
            // 7. Each must turn up exactly once on every axis.
            std::vector<uint32_t> seen(2 * COL_k_SweepEntryCount, 0);
            float last = -1e30f;
            for (uint32_t k = 0; k < m_sap->m_ulEndpointCount; ++k) {
                const COL_st_SweepEndpoint& p = m_sap->m_aastAxes[axis][k];
                // Removals leave empty slots in the lists until a squeeze takes them out, so they
                // are passed over here.
                if (p.uwCode == COL_k_SweepEmptySlot) continue;
                // Equal neighbours are allowed; only a falling value breaks the order.
                if (p.fValue < last) return "axis " + std::to_string(axis) + " out of order at " + std::to_string(k);
                last = p.fValue;
                ++seen[p.uwCode];
            }
            for (uint32_t i : in)
                if (seen[Index(i) * 2] != 1 || seen[Index(i) * 2 + 1] != 1)
                    return "axis " + std::to_string(axis) + " lacks the endpoints of " + std::to_string(i);
        }
        // The counter is never reset, so this covers each call since the start of the test.
        if (m_table->inconsistentCalls) return std::to_string(m_table->inconsistentCalls) + " inconsistent calls";
        return "";
    }

    std::unique_ptr<sapt_Table> m_table = std::make_unique<sapt_Table>();
    // Declared after the table and so destroyed before it: the recorder is out of the service
    // table before the data behind it goes.
    servicekit::Scoped<COL_st_SweepServices> m_services{COL_g_stSweepServices, COL_k_stDefaultSweepServices, sapt_Services()};
    COL_st_SweepAndPrune* m_sap = nullptr;
};

// ---- Against the all-pairs reference ----------------------------------------------------

TEST_F(SweepAndPrune, RandomEntriesMovesAndRemovalsKeepMasksAndLinksEqualToAllPairsThroughSqueezesAndCompactions) {
    // A fixed seed makes a failing round come out the same on the next run.
    std::mt19937 rng(1234);
    const auto randomBox = [&]() {
        GEO_st_Box b;
        // Treats x, y and z as three floats in a row, so the axis can serve as the index.
        float* mins = &b.stMin.x;
        float* maxs = &b.stMax.x;
        for (int axis = 0; axis < 3; ++axis) {
            mins[axis] = float(rng() % 100) + 0.25f;
            // Lengths run from 0.5 to 7.5 in whole steps, which puts the end on three quarters:
            // 12.25 + 3.5 = 15.75.
            maxs[axis] = mins[axis] + float(rng() % 8) + 0.5f;
        }
        return b;
    };
    // A few objects keep no links: they stay in the pair masks and appear in
    // the others' links.
    for (uint32_t i = 0; i < sapt_kObjects; i += 7) O(i)->m_ulIdentity &= ~OBJ_k_Id_OverlapList;
    const auto keeps = [&](uint32_t i) { return (O(i)->m_ulIdentity & OBJ_k_Id_OverlapList) != 0; };

    for (uint32_t i = 0; i < 2500; ++i) Enter(i, randomBox());
    ASSERT_EQ(m_sap->m_ulHighWater, 2500u);

    uint32_t squeezes = 0, compactions = 0;
    for (int round = 0; round < 36; ++round) {
        // Taken at the start of the round, so an object removed in this round can enter again in
        // the next one at the earliest.
        std::vector<uint32_t> in, out;
        for (uint32_t i = 0; i < sapt_kObjects; ++i) (Index(i) >= 0 ? in : out).push_back(i);
        std::shuffle(in.begin(), in.end(), rng);
        std::shuffle(out.begin(), out.end(), rng);
        // Walks along the shuffled list, so that the moves, the single removals and the batch each
        // take different objects. A removal that met an object already gone would answer false and
        // fail the test.
        size_t next = 0;
        // A few percent move: far, or a little.
        for (size_t n = 0; n < in.size() / 30; ++n) {
            const uint32_t i = in[next++];
            GEO_st_Box b = V(i).stWorldBox;
            if (rng() % 2) {
                b = randomBox();
            } else {
                // Whole steps from -3 to 3 keep the quarter and three-quarter fractions, so begins
                // and ends still never coincide.
                const float d = float(int(rng() % 7) - 3);
                b.stMin.x += d, b.stMax.x += d, b.stMin.z -= d, b.stMax.z -= d;
            }
            Move(i, b);
        }
        // Removals one by one, and every fourth round a batch of 60.
        for (uint32_t n = rng() % 9; n > 0; --n) ASSERT_TRUE(COL_fn_bRemoveFromSweepAndPrune(m_sap, O(in[next++])));
        if (round % 4 == 3) {
            std::vector<uint32_t> batch(in.begin() + long(next), in.begin() + long(next) + 60);
            next += 60;
            batch.push_back(batch.front());   // listed twice: removed once
            RemoveBatch(batch);
        }
        for (uint32_t n = rng() % 12; n > 0 && !out.empty(); --n) {
            Enter(out.back(), randomBox());
            out.pop_back();
        }
        // Now and then a long run of frames without changes.
        if (round % 9 == 4)
            for (int f = 0; f < 210; ++f) COL_fn_vSweepAndPruneStep(m_sap);
        // Remembered so that a counter which was 0 all along is not taken for a compaction.
        const uint32_t rebuildBefore = m_sap->m_ulRebuildCounter;
        COL_fn_vSweepAndPruneStep(m_sap);
        // A step that squeezes leaves the frame counter at 1. Squeezes during the 210 quiet steps
        // above are not counted here, so the totals are lower bounds.
        if (m_sap->m_ulFrameCounter == 1) {
            ++squeezes;
            if (m_sap->m_ulRebuildCounter == 0 && rebuildBefore != 0) ++compactions;
        }
        const std::string difference = Compare();
        ASSERT_EQ(difference, "") << "after round " << round;
        for (uint32_t i = 0; i < sapt_kObjects; ++i) {
            if (!keeps(i)) {
                ASSERT_TRUE(m_table->links[i].empty());
            }
        }
    }
    // Without these two checks the run could pass without ever having squeezed or compacted.
    EXPECT_GE(squeezes, 5u);
    EXPECT_GE(compactions, 3u);
    // Every object holds the broad phase's reference exactly while entered.
    for (uint32_t i = 0; i < sapt_kObjects; ++i) ASSERT_EQ(O(i)->m_uwReferenceCount, Index(i) >= 0 ? 2 : 1) << i;
}

// ---- Order, swaps and notifications ---------------------------------------------------------

TEST_F(SweepAndPrune, BoxesThatOnlyTouchAreOrderedAsInsertedAndTheResortNeverSwapsEqualValues) {
    // Written out instead of built with Box, whose fractions would rule out equal values. On y and
    // z both boxes span 0 to 1, so those two bits are set throughout.
    const GEO_st_Box left{{0, 0, 0}, {1, 1, 1}};
    const GEO_st_Box right{{1, 0, 0}, {2, 1, 1}};   // its begin on x equals left's end
    // On x the left box ends at 1 and the right one begins at 1, so list order alone decides. End
    // before begin leaves the x bit clear and the mask at 6; begin before end sets it and gives 7.
    struct Case {
        const char* name;
        bool leftFirst;
        uint8_t mask;
    } cases[] = {
        {"the end inserted first: the begin goes after it", true, 6},
        {"the begin inserted first: the end goes after it", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.leftFirst) {
            Enter(0, left);
            Enter(1, right);
        } else {
            Enter(1, right);
            Enter(0, left);
        }
        EXPECT_EQ(Mask(0, 1), c.mask);
        EXPECT_EQ(m_table->links[0].count(1), c.mask == 7 ? 1u : 0u);
        // Moved onto the same values again, nothing swaps.
        Move(0, left);
        Move(1, right);
        // The sort may exchange only values that are truly out of order. If it swapped equal ones,
        // a pair at rest would gain or lose its overlap.
        COL_fn_vSweepAndPruneStep(m_sap);
        EXPECT_EQ(Mask(0, 1), c.mask);
        // Both objects leave, so the next case starts with an empty broad phase and can enter them
        // in the other order.
        COL_fn_bRemoveFromSweepAndPrune(m_sap, O(0));
        COL_fn_bRemoveFromSweepAndPrune(m_sap, O(1));
    }
    // A box moved onto the touching value does not pass it; one past it does.
    Enter(0, left);
    Enter(1, {{3, 0, 0}, {4, 1, 1}});
    // The begin comes down from 3 to 1 and stops behind left's end, which is also 1.
    Move(1, right);
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(Mask(0, 1), 6);
    // Now the begin at 0.5 lies below left's end at 1, so the two swap and the x bit is set.
    Move(1, {{0.5f, 0, 0}, {1.5f, 1, 1}});
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(Mask(0, 1), 7);
}

TEST_F(SweepAndPrune, AnEndpointPassingBothEndpointsOfAnotherBoxTogglesThatAxisTwice) {
    struct Case {
        const char* name;
        GEO_st_Box from, to;
        uint8_t mask;
        // Counted in calls, not links: both objects are told, so one link gained makes two adds.
        // When a box passes right through, its begin crosses the other's end and opens the
        // overlap, then its end crosses the other's begin and closes it, giving 2 adds and 2
        // removes.
        size_t adds, removes;
    } cases[] = {
        // Passing, the pair overlaps for a moment: told and taken back.
        {"from the right past the whole box", Box(10, 0, 0, 1), Box(-10, 0, 0, 1), 6, 2, 2},
        {"from the left past the whole box", Box(-10, 0, 0, 1), Box(10, 0, 0, 1), 6, 2, 2},
        {"into the box", Box(10, 0, 0, 1), Box(1, 0, 0, 1), 7, 2, 0},
        {"around the box", Box(10, 0, 0, 1), Box(-5, 0, 0, 12), 7, 2, 0},
        {"out of the box past it", Box(1, 0, 0, 1), Box(-10, 0, 0, 1), 6, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(0, Box(0, 0, 0, 2));
        Enter(1, c.from);
        // Dropped so that the calls made while entering, such as those for a box that starts
        // inside the other, don't count towards the move.
        m_table->calls.clear();
        Move(1, c.to);
        COL_fn_vSweepAndPruneStep(m_sap);
        EXPECT_EQ(Mask(0, 1), c.mask);
        EXPECT_EQ(CountCalls('A'), c.adds);
        EXPECT_EQ(CountCalls('R'), c.removes);
        EXPECT_EQ(m_table->links[0].count(1), c.mask == 7 ? 1u : 0u);
        EXPECT_EQ(Compare(), "");
        COL_fn_bRemoveFromSweepAndPrune(m_sap, O(0));
        COL_fn_bRemoveFromSweepAndPrune(m_sap, O(1));
    }
}

TEST_F(SweepAndPrune, TheHigherEntryIsToldFirstAndOnlySidesThatKeepLinksAreTold) {
    O(1)->m_ulIdentity &= ~OBJ_k_Id_OverlapList;
    Enter(0, Box(0, 0, 0, 2));
    m_table->calls.clear();
    Enter(1, Box(2, 2, 2, 2));   // overlaps 0, keeps no links of its own
    // Object 1 lacks the link bit, so it gets neither a clear on entry nor an add; only object 0
    // hears of the overlap.
    EXPECT_EQ(m_table->calls, (std::vector<sapt_Call>{{'A', 0, 1}}));
    m_table->calls.clear();
    Enter(2, Box(-1, -1, -1, 1));   // overlaps 0 only
    // Entering first clears the newcomer's own links. Object 2 sits in entry 2 and object 0 in
    // entry 0, so object 2 is told first. Its box ends at 0.75 and object 1's begins at 2.25, so
    // those two stay unlinked.
    EXPECT_EQ(m_table->calls, (std::vector<sapt_Call>{{'C', 2, 0}, {'A', 2, 0}, {'A', 0, 2}}));
    EXPECT_EQ(m_table->links[0], (std::set<uint32_t>{1, 2}));
    EXPECT_TRUE(m_table->links[1].empty());
}

// ---- Removals ------------------------------------------------------------------------------

TEST_F(SweepAndPrune, ARemovalClearsEveryMaskOfItsEntrySoTheNextObjectThereStartsWithNone) {
    // Each box is 2.5 long and one unit further on, so object 2 spans 2.25 to 4.75. It reaches
    // object 0, which ends at 2.75, and object 4, which begins at 4.25, and so overlaps all four
    // others.
    for (uint32_t i = 0; i < 5; ++i) Enter(i, Box(float(i), 0, 0, 2));
    // Kept because the object's index is reset to -1 by the removal.
    const int32_t middle = Index(2);
    m_table->calls.clear();
    EXPECT_TRUE(COL_fn_bRemoveFromSweepAndPrune(m_sap, O(2)));
    for (uint32_t e = 0; e < 5; ++e) {
        if (int32_t(e) != middle) {
            EXPECT_EQ(COL_fn_ucSweepPairMask(m_sap, uint32_t(middle), e), 0) << e;
        }
    }
    // Each object that overlapped it dropped its link, the removed one lost its
    // own, and the reference came back.
    EXPECT_EQ(CountCalls('R'), 4u);
    EXPECT_EQ(CountCalls('C'), 1u);
    EXPECT_EQ(O(2)->m_uwReferenceCount, 1);
    EXPECT_EQ(Index(2), -1);
    // The freed entry becomes the next one handed out, which is what lets object 5 take it over
    // below.
    EXPECT_EQ(m_sap->m_ulFreeIndex, uint32_t(middle));
    // Far from the others on every axis. Any bit left behind by object 2 would survive here, as no
    // endpoint passes another to correct it.
    Enter(5, Box(40, 40, 40, 1));
    ASSERT_EQ(Index(5), middle);
    for (uint32_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(Mask(5, i), 0) << i;
    EXPECT_EQ(Compare(), "");
    // Removed twice, or never entered: false.
    EXPECT_FALSE(COL_fn_bRemoveFromSweepAndPrune(m_sap, O(2)));
    EXPECT_FALSE(COL_fn_bRemoveFromSweepAndPrune(m_sap, O(9)));
}

TEST_F(SweepAndPrune, ABatchHoldingTwoOverlappingObjectsSendsNothingBetweenThem) {
    Enter(0, Box(0, 0, 0, 2));
    Enter(1, Box(1, 0, 0, 2));
    Enter(2, Box(2, 0, 0, 2));   // overlaps both
    Enter(3, Box(30, 0, 0, 2));
    m_table->calls.clear();
    // Named in descending order on purpose; the free index checked below must still be the lower
    // of the two entries.
    RemoveBatch({1, 0});
    for (const sapt_Call& c : m_table->calls) {
        if (c.kind != 'R') continue;
        EXPECT_EQ(c.object, 2u) << "only the kept object drops links";
    }
    // Object 2 drops its link to each of the two removed objects. The link between 0 and 1 goes
    // with their clears, without an 'R' call.
    EXPECT_EQ(CountCalls('R'), 2u);
    EXPECT_EQ(CountCalls('C'), 2u);   // each removed object cleared of its own links
    EXPECT_EQ(CountCalls('F'), 2u);
    EXPECT_TRUE(m_table->links[0].empty());
    EXPECT_TRUE(m_table->links[1].empty());
    EXPECT_TRUE(m_table->links[2].empty());
    // Two after four entries and two removals: entering does not move this counter.
    EXPECT_EQ(m_sap->m_lChangeCounter, 2);
    EXPECT_EQ(m_sap->m_ulFreeIndex, 0u);
    EXPECT_EQ(m_sap->m_stPendingRemovals.m_ulCount, 0u);
    EXPECT_EQ(m_sap->m_ucRemovalsDeferred, 0);
    EXPECT_EQ(Compare(), "");
}

TEST_F(SweepAndPrune, LargeBatchesAreSortedBeforeTheirPass) {
    std::vector<uint32_t> batch;
    for (uint32_t i = 0; i < 300; ++i) Enter(i, Box(float(i % 40), float(i / 40), 0, 3));
    // Every third object from 299 down to 5, 99 in all.
    for (uint32_t i = 299; i >= 5; i -= 3) batch.push_back(i);   // descending, more than an exchange sort takes
    RemoveBatch(batch);
    // Object 5 comes last in the batch yet has the lowest entry, so the free index must end on it.
    EXPECT_EQ(m_sap->m_ulFreeIndex, 5u);
    EXPECT_EQ(Compare(), "");
}

TEST_F(SweepAndPrune, DeferredAddsWaitForTheFlushAndAPendingAddIsTakenBackByARemoval) {
    Push(&m_sap->m_stPendingAdds, 0);
    Push(&m_sap->m_stPendingAdds, 1);
    m_sap->m_ucAddsDeferred = 1;
    // False because the object was never entered, yet the call has an effect: it takes the object
    // out of the pending adds, so the flush won't enter it.
    EXPECT_FALSE(COL_fn_bRemoveFromSweepAndPrune(m_sap, O(1)));
    EXPECT_EQ(m_sap->m_stPendingAdds.m_ulCount, 1u);
    COL_fn_vFlushSweepDeferred(m_sap);
    // Only object 0 was still waiting, and it gets the first entry.
    EXPECT_EQ(Index(0), 0);
    EXPECT_EQ(Index(1), -1);
    EXPECT_EQ(m_sap->m_ucAddsDeferred, 0);
    EXPECT_EQ(m_sap->m_stPendingAdds.m_ulCount, 0u);
}

TEST_F(SweepAndPrune, ObjectsThatCannotEnterAreIgnored) {
    struct Case {
        const char* name;
        // The last two cases have the bounding box bit set, so it is the status in one and the
        // null block in the other that keeps the object out.
        OBJ_fl_Identity identity;
        OBJ_fl_Status status;
        bool box;
    } cases[] = {
        {"no bounding box", OBJ_k_Id_OverlapList, 0, true},
        {"being deleted", OBJ_k_Id_WorldBox, OBJ_k_St_OutOfBroadPhase, true},
        {"box bit without its block", OBJ_k_Id_WorldBox, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        O(0)->m_ulIdentity = c.identity;
        O(0)->m_uwStatus = c.status;
        O(0)->m_pstBoundingVolume = c.box ? &V(0) : nullptr;
        COL_fn_vAddToSweepAndPrune(m_sap, O(0));
        EXPECT_EQ(V(0).lBroadPhaseIndex, -1);
        // A refused object must not be given a reference, since no later removal would return it.
        EXPECT_EQ(O(0)->m_uwReferenceCount, 1);
        EXPECT_EQ(m_sap->m_ulHighWater, 0u);
    }
    // Back to an object that can enter. It has no link bit, which shows that this bit is not a
    // condition for entering.
    O(0)->m_ulIdentity = OBJ_k_Id_WorldBox;
    O(0)->m_uwStatus = 0;
    O(0)->m_pstBoundingVolume = &V(0);
    Enter(0, Box(0, 0, 0, 1));
    // Entering twice must not take a second reference or entry, because a single removal gives
    // back only one.
    Enter(0, Box(0, 0, 0, 1));   // already entered
    EXPECT_EQ(O(0)->m_uwReferenceCount, 2);
    EXPECT_EQ(m_sap->m_ulHighWater, 1u);
}

// ---- A full broad phase -----------------------------------------------------------------------

TEST_F(SweepAndPrune, The4097thObjectIsNotEnteredAndItsRemovalAnswersFalse) {
    // Size 0 makes boxes from 2i + 0.25 to 2i + 0.75, so no two of them meet on x.
    for (uint32_t i = 0; i < COL_k_SweepEntryCount; ++i) Enter(i, Box(float(i) * 2, 0, 0, 0));
    // A free index equal to the entry count means that no entry is free.
    ASSERT_EQ(m_sap->m_ulFreeIndex, COL_k_SweepEntryCount);
    ASSERT_EQ(m_sap->m_ulMarkCapacity, COL_k_SweepEntryCount);
    // Started only after the table is full, so the message found below comes from the refused
    // object.
    kit::DbgCapture capture;
    OBJ_cl_GameObject* last = O(COL_k_SweepEntryCount);
    Enter(COL_k_SweepEntryCount, Box(0, 0, 0, 1));
    EXPECT_EQ(last->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    EXPECT_EQ(last->m_uwReferenceCount, 1);
    // Two endpoints for each of the 4096 entries is as many as an axis can hold; the refused
    // object must not have added any.
    EXPECT_EQ(m_sap->m_ulEndpointCount, 2 * COL_k_SweepEntryCount);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "all 4096 entries are in use"));
    EXPECT_FALSE(COL_fn_bRemoveFromSweepAndPrune(m_sap, last));

    // Holes left by removals in full lists are taken out before the next
    // entries need their slots.
    for (uint32_t i = 10; i < 15; ++i) EXPECT_TRUE(COL_fn_bRemoveFromSweepAndPrune(m_sap, O(i)));
    // Five removals left ten empty slots on each axis, exactly what the five newcomers need. If
    // the holes stayed in place, the lists would have no room at their ends.
    for (uint32_t i = COL_k_SweepEntryCount; i < COL_k_SweepEntryCount + 5; ++i) Enter(i, Box(21, 0, 0, 1));
    // The only free entries are 10 to 14, the ones just given up.
    for (uint32_t i = COL_k_SweepEntryCount; i < COL_k_SweepEntryCount + 5; ++i) EXPECT_GE(Index(i), 10) << i;
    EXPECT_EQ(m_sap->m_ulEndpointCount, 2 * COL_k_SweepEntryCount);
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(Compare(), "");
}

// ---- Squeezes and compactions -----------------------------------------------------------------

TEST_F(SweepAndPrune, TheFirstCompactionComesAtTheSecondSqueeze) {
    for (uint32_t i = 0; i < 60; ++i) Enter(i, Box(float(i % 10) * 2, float(i / 10) * 2, 0, 2));
    // Takes every second object of a run of twenty, so ten leave and the gaps lie between entries
    // that stay.
    const auto removeTen = [&](uint32_t from) {
        for (uint32_t i = from; i < from + 20; i += 2) COL_fn_bRemoveFromSweepAndPrune(m_sap, O(i));
    };
    removeTen(0);
    // The counter starts at 0 and has to pass 200 before a step squeezes: after 201 steps it reads
    // 201, and the next step acts on it.
    for (int f = 0; f < 201; ++f) COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(m_sap->m_ulFrameCounter, 201u) << "no squeeze within 200 frames";
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(m_sap->m_ulFrameCounter, 1u) << "squeezed";
    // 50 objects are left, with two endpoints each.
    EXPECT_EQ(m_sap->m_ulEndpointCount, 100u);
    // Not yet 0, so this squeeze has left the entries as they are and the high water mark still
    // shows 60.
    EXPECT_EQ(m_sap->m_ulRebuildCounter, 4u);
    EXPECT_EQ(m_sap->m_ulHighWater, 60u) << "not compacted";
    EXPECT_EQ(Compare(), "");

    removeTen(20);
    // The squeeze left the counter at 1, so here the 201st step is already the one that squeezes.
    for (int f = 0; f < 201; ++f) COL_fn_vSweepAndPruneStep(m_sap);
    // 60 entered and twice ten removed leaves 40, now packed without gaps.
    EXPECT_EQ(m_sap->m_ulHighWater, 40u) << "compacted at the second squeeze";
    EXPECT_EQ(m_sap->m_ulRebuildCounter, 0u);
    EXPECT_EQ(m_sap->m_ulMarkCapacity, 64u);
    EXPECT_EQ(Compare(), "");
}

TEST_F(SweepAndPrune, FiftyRemovalsSqueezeAndCompactAtOnce) {
    for (uint32_t i = 0; i < 120; ++i) Enter(i, Box(float(i % 12), float(i / 12), 0, 2));
    // Fifty removals, the even objects below 100. That many make the very next step squeeze and
    // compact, without waiting for 200 frames.
    for (uint32_t i = 0; i < 100; i += 2) COL_fn_bRemoveFromSweepAndPrune(m_sap, O(i));
    COL_fn_vSweepAndPruneStep(m_sap);
    // 70 objects remain of the 120, which makes 140 endpoints.
    EXPECT_EQ(m_sap->m_ulEndpointCount, 140u);
    EXPECT_EQ(m_sap->m_ulHighWater, 70u);
    EXPECT_EQ(m_sap->m_ulRebuildCounter, 0u);
    EXPECT_EQ(Compare(), "");
}

TEST_F(SweepAndPrune, AfterACompactionTheEntriesAreZeroToNMinusOneWithEveryOverlapUnchanged) {
    for (uint32_t i = 0; i < 48; ++i) Enter(i, Box(float(i % 8), float(i / 8), float(i % 3), 2));
    for (uint32_t i = 0; i < 48; i += 3) COL_fn_bRemoveFromSweepAndPrune(m_sap, O(i));
    // Keyed by object, not by entry, since compaction gives out new entry numbers. The pair 7 and
    // 3 becomes 703, and as objects stay below 48 no two pairs share a number.
    std::set<std::pair<uint32_t, uint32_t>> before;
    for (uint32_t a = 0; a < 48; ++a)
        for (uint32_t b = 0; b < a; ++b)
            if (Index(a) >= 0 && Index(b) >= 0) before.insert({a * 100 + b, Mask(a, b)});
    // Called by hand, squeeze first and compaction second, instead of stepping until the counters
    // ask for them.
    COL_fn_vSqueezeSweepAxes(m_sap);
    COL_fn_vCompactSweepEntries(m_sap);
    EXPECT_EQ(m_sap->m_ulHighWater, 32u);
    EXPECT_EQ(m_sap->m_ulFreeIndex, 32u);
    std::set<int32_t> indexes;
    std::set<std::pair<uint32_t, uint32_t>> after;
    for (uint32_t a = 0; a < 48; ++a) {
        if (Index(a) < 0) continue;
        indexes.insert(Index(a));
        for (uint32_t b = 0; b < a; ++b)
            if (Index(b) >= 0) after.insert({a * 100 + b, Mask(a, b)});
    }
    // 32 different indexes with 0 as the lowest and 31 as the highest leave no room for a gap.
    EXPECT_EQ(indexes.size(), 32u);
    EXPECT_EQ(*indexes.begin(), 0);
    EXPECT_EQ(*indexes.rbegin(), 31);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Compare(), "");
    // Moves after the compaction are followed as before it.
    for (uint32_t a = 1; a < 48; a += 3) Move(a, Box(float(a % 5), 2, 1, 3));
    COL_fn_vSweepAndPruneStep(m_sap);
    EXPECT_EQ(Compare(), "");
    // Emptied, a compaction gives the table and the marks back.
    for (uint32_t a = 0; a < 48; ++a) COL_fn_bRemoveFromSweepAndPrune(m_sap, O(a));
    COL_fn_vSqueezeSweepAxes(m_sap);
    COL_fn_vCompactSweepEntries(m_sap);
    // With no entry left, both blocks are given up. The two entries that follow show that they are
    // set up again on demand.
    EXPECT_EQ(m_sap->m_pucPairTable, nullptr);
    EXPECT_EQ(m_sap->m_ulMarkCapacity, 0u);
    Enter(0, Box(0, 0, 0, 1));
    Enter(1, Box(1, 0, 0, 1));
    EXPECT_EQ(Mask(0, 1), 7);
}

TEST_F(SweepAndPrune, ClearingForgetsEveryEntryWithoutGivingReferencesBack) {
    for (uint32_t i = 0; i < 6; ++i) Enter(i, Box(float(i), 0, 0, 2));
    COL_fn_vClearSweepAndPrune(m_sap);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Index(i), -1);
        // The count stays at 2: clearing does not call the release service, so the reference taken
        // on entry is still out.
        EXPECT_EQ(O(i)->m_uwReferenceCount, 2);
    }
    EXPECT_EQ(m_sap->m_ulHighWater, 0u);
    EXPECT_EQ(m_sap->m_ulEndpointCount, 0u);
    Enter(7, Box(0, 0, 0, 2));
    Enter(8, Box(1, 0, 0, 2));
    // Numbering starts again at 0 after a clear, whatever was entered before.
    EXPECT_EQ(Index(7), 0);
    EXPECT_EQ(Mask(7, 8), 7);
}

// ---- Relocation ------------------------------------------------------------------------------

COL_st_SweepAndPrune* sapt_g_pRelocated = nullptr;
// Globals, because the relocation callback is a lambda without captures. The four places are the
// pair table, the marks, the pending adds and the pending removals, in that order.
const void* sapt_g_apvOld[4];
void* sapt_g_apvNew[4];

bool sapt_CompactAndCheck() {
    sapt_Table table;
    // This check runs without the fixture, so it provides its own table and service scope.
    sapt_g_pTable = &table;
    servicekit::Scoped<COL_st_SweepServices> services(COL_g_stSweepServices, COL_k_stDefaultSweepServices, sapt_Services());
    // Taken before the broad phase is created, so that its blocks lie above the hole and have to
    // move when it closes.
    void* hole = compactionkit::takeCompactionHole();
    sapt_g_pRelocated = COL_fn_poCreateSweepAndPrune();
    // These objects live in the test's vector, outside the engine heap, so the compaction leaves
    // them where they are.
    for (uint32_t i = 0; i < 3; ++i) {
        OBJ_cl_GameObject& o = table.objects[i];
        std::memset(static_cast<void*>(&o), 0, sizeof(o));
        o.m_ulIdentity = OBJ_k_Id_WorldBox | OBJ_k_Id_OverlapList;
        o.m_pstBoundingVolume = &table.volumes[i];
        table.volumes[i].lBroadPhaseIndex = -1;
        // Each box is 1.5 long and one unit further on, so 0 and 1 overlap from 1 to 1.5 on x and
        // fully on y and z: mask 7.
        table.volumes[i].stWorldBox = {{float(i), 0, 0}, {float(i) + 1.5f, 1, 1}};
        COL_fn_vAddToSweepAndPrune(sapt_g_pRelocated, &o);
    }
    // Objects on the engine heap in both pending lists: their pointers follow.
    auto* heapObject = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject)));
    std::memset(static_cast<void*>(heapObject), 0, sizeof(*heapObject));
    // A mark to recognise the object by once it has moved.
    heapObject->m_ulUserWord = 0xC0DE;
    BAS_fn_ulPushValue(&sapt_g_pRelocated->m_stPendingAdds, &heapObject);
    BAS_fn_ulPushValue(&sapt_g_pRelocated->m_stPendingRemovals, &heapObject);
    const void* old[4] = {sapt_g_pRelocated->m_pucPairTable, sapt_g_pRelocated->m_pucMarks,
                          sapt_g_pRelocated->m_stPendingAdds.m_pvData, sapt_g_pRelocated->m_stPendingRemovals.m_pvData};
    std::copy(old, old + 4, sapt_g_apvOld);
    const uint8_t mask = COL_fn_ucSweepPairMask(sapt_g_pRelocated, 0, 1);

    compactionkit::compactThroughHole(hole, [](uint32_t) {
        // The expected addresses are asked of the memory module before the broad phase updates its
        // pointers, so the checks below don't rest on the code they test.
        for (int i = 0; i < 4; ++i) sapt_g_apvNew[i] = MEM_fn_pvRelocatedAddress(sapt_g_apvOld[i]);
        // The pointer to the broad phase itself goes first, since the next line works through it.
        MEM_fn_vRelocate(sapt_g_pRelocated);
        if (MEM_fn_bShouldFollow(sapt_g_pRelocated)) COL_fn_vRelocateSweepAndPrune(sapt_g_pRelocated);
    });
    MEM_g_stServices = MEM_k_stDefaultServices;

    COL_st_SweepAndPrune* s = sapt_g_pRelocated;
    KIT_CHECK(s->m_pucPairTable == sapt_g_apvNew[0] && s->m_pucPairTable != old[0], "pair table");
    KIT_CHECK(s->m_pucMarks == sapt_g_apvNew[1] && s->m_pucMarks != old[1], "marks");
    KIT_CHECK(s->m_stPendingAdds.m_pvData == sapt_g_apvNew[2] && sapt_g_apvNew[2] != old[2], "pending adds");
    KIT_CHECK(s->m_stPendingRemovals.m_pvData == sapt_g_apvNew[3] && sapt_g_apvNew[3] != old[3], "pending removals");
    // Fetched from the relocated list; heapObject still holds the address from before the
    // compaction.
    OBJ_cl_GameObject* moved = *BAS_fn_pGetElement(&s->m_stPendingAdds, 0);
    KIT_CHECK(moved != heapObject && moved->m_ulUserWord == 0xC0DE, "the object pointer followed");
    // Both lists named the same object, so both must lead to the same new address.
    KIT_CHECK(*BAS_fn_pGetElement(&s->m_stPendingRemovals, 0) == moved);
    KIT_CHECK(mask == 7 && COL_fn_ucSweepPairMask(s, 0, 1) == mask, "masks kept");
    // Emptied before the object is freed, so that the deletion finds no pointer to it in either
    // list.
    s->m_stPendingAdds.m_ulCount = 0;
    s->m_stPendingRemovals.m_ulCount = 0;
    MEM_fn_vFree(moved);
    COL_fn_vDeleteSweepAndPrune(s);
    // The table is a local variable, so the global must not outlive it.
    sapt_g_pTable = nullptr;
    return compactionkit::checksHeld();
}

TEST(SweepAndPruneRelocation, AHeapCompactionMovesThePairTableTheMarksAndThePendingLists) {
    KIT_EXPECT_PASSES_IN_CHILD(sapt_CompactAndCheck);
}

}  // namespace
