// Heap compaction over a small synthetic heap, with a record graph whose
// relocation step follows the engine's convention.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "platform/kernel/kernel_api.h"

namespace {

// A record with two links to records of its own kind and one pointer into
// the middle of another block.
struct Node {
    Node* a;
    Node* b;
    char* interior;
    uint32_t tag;
    char text[84];  // 100-byte records: 128-byte blocks
};

std::vector<Node**> g_roots;
int g_stepRuns[16];
std::string g_calls;
long g_entryOfFirstRun = -2;
const void* g_probeOld = nullptr;
const void* g_probeNew = nullptr;
long g_entryByNew = -2;
long g_entryByInterior = -2;

void relocateNode(Node* node) {
    if (!MEM_fn_bBeginRelocation(node)) return;
    ++g_stepRuns[node->tag];
    MEM_fn_vRelocate(node->a);
    MEM_fn_vRelocate(node->b);
    MEM_fn_vRelocatePointer(reinterpret_cast<void**>(&node->interior));
    if (MEM_fn_bShouldFollow(node->a)) relocateNode(node->a);
    if (MEM_fn_bShouldFollow(node->b)) relocateNode(node->b);
}

void onMoved() {
    g_calls += "moved,";
    g_entryOfFirstRun = MEM_fn_lFindEntryByOldAddress(g_probeOld);
    g_entryByNew = MEM_fn_lFindEntryByNewAddress(g_probeNew, false);
    g_entryByInterior = MEM_fn_lFindEntryByNewAddress(static_cast<const char*>(g_probeNew) + 40, true);
}

void onRelocateAll(uint32_t argument) {
    g_calls += "relocate(" + std::to_string(argument) + "),";
    for (Node** root : g_roots) {
        MEM_fn_vRelocate(*root);
        if (MEM_fn_bShouldFollow(*root)) relocateNode(*root);
    }
}

void onRelink() { g_calls += "relink,"; }

class MemDefrag : public testing::Test {
protected:
    void SetUp() override {
        g_roots.clear();
        std::memset(g_stepRuns, 0, sizeof g_stepRuns);
        g_calls.clear();
        MEM_g_stServices = {onMoved, onRelocateAll, onRelink};
        // Start from a heap without gaps: every free byte in the top.
        MEM_fn_vDefragment();
        g_calls.clear();
    }
    void TearDown() override { MEM_g_stServices = MEM_k_stDefaultServices; }

    Node* newNode(uint32_t tag) {
        auto* n = static_cast<Node*>(MEM_fn_pvAlloc(sizeof(Node)));
        std::memset(n, 0, sizeof(Node));
        n->tag = tag;
        std::snprintf(n->text, sizeof n->text, "record %u", tag);
        return n;
    }
};

// Whether another thread can take the handle now (the compacting thread owns
// recursive mutexes, so only another thread can tell whether they are free).
bool freeForAnotherThread(HANDLE h) {
    bool result = false;
    std::thread([&] {
        result = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
        if (result) ReleaseMutex(h);
    }).join();
    return result;
}

void expectAllLocksFree() {
    EXPECT_TRUE(freeForAnotherThread(MEM_g_hEngineLock));
    EXPECT_TRUE(freeForAnotherThread(MEM_g_hAllocationMutex));
    for (auto& m : MEM_g_ahEngineMutex) EXPECT_TRUE(freeForAnotherThread(m.hHandle));
}

void expectHeapConsistent() {
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;
}

}  // namespace

TEST_F(MemDefrag, ClosesGapsBetweenRunsAndTranslatesEveryPointer) {
    // Blocks 0..7 side by side from the top; 1 and 3 are freed:
    // [0][1 free][2][3 free][4][5][6][7][top]
    Node* n[8];
    for (uint32_t i = 0; i < 8; ++i) n[i] = newNode(i);
    for (int i = 1; i < 8; ++i)
        ASSERT_EQ(reinterpret_cast<char*>(n[i]), reinterpret_cast<char*>(n[i - 1]) + 128) << "blocks side by side";
    char* const old1 = reinterpret_cast<char*>(n[1]);
    char* const old2 = reinterpret_cast<char*>(n[2]);
    char* const old6 = reinterpret_cast<char*>(n[6]);
    MEM_fn_vFree(n[1]);
    MEM_fn_vFree(n[3]);

    // The graph: 0 -> 2, 2 -> 5 and 4 -> 5 (5 reached twice), 5 -> 6 -> 7,
    // 7 holds the small handle 0x1000, 4 points 40 bytes into block 6 (the
    // third block of the run 4..7).
    n[0]->a = n[2];
    n[2]->a = n[5];
    n[4]->a = n[5];
    n[5]->a = n[6];
    n[6]->a = n[7];
    n[7]->b = reinterpret_cast<Node*>(0x1000);
    n[4]->interior = old6 + 40;
    // A directly mapped record reached from 4: marked during the pass, its
    // done bit cleared at the end through the post-relocation list.
    const uint32_t mappedSize = MEM_fn_stHeapCounts().largestFreeBlock + 262144;
    auto* mapped = static_cast<Node*>(MEM_fn_pvAlloc(mappedSize));
    ASSERT_NE(MEM_fn_ulBlockHeader(mapped) & MEM_k_DirectlyMapped, 0u);
    std::memset(mapped, 0, sizeof(Node));
    mapped->tag = 8;
    n[4]->b = mapped;
    static Node* root0;
    static Node* root4;
    root0 = n[0];
    root4 = n[4];
    g_roots = {&root0, &root4};
    g_probeOld = old2;
    g_probeNew = old1;  // block 2 lands where block 1 was

    MEM_fn_vDefragment();

    EXPECT_EQ(g_calls, "moved,relocate(0),relink,");
    EXPECT_EQ(g_entryOfFirstRun, 0);
    EXPECT_EQ(g_entryByNew, 0);
    EXPECT_EQ(g_entryByInterior, 0);
    // Run [2] closed the first gap, run [4..7] both.
    Node* moved2 = root0->a;
    EXPECT_EQ(reinterpret_cast<char*>(moved2), old1);
    Node* moved4 = root4;
    EXPECT_EQ(reinterpret_cast<char*>(moved4), old1 + 128);
    EXPECT_EQ(moved4->interior, old6 + 40 - 256) << "an interior address moves with its run";
    EXPECT_EQ(moved2->a, moved4->a) << "both owners see the one record";
    Node* moved5 = moved4->a;
    Node* moved6 = moved5->a;
    Node* moved7 = moved6->a;
    EXPECT_EQ(reinterpret_cast<char*>(moved7), reinterpret_cast<char*>(moved4) + 3 * 128);
    EXPECT_EQ(moved7->b, reinterpret_cast<Node*>(0x1000)) << "a small handle is never followed";
    EXPECT_STREQ(moved6->text, "record 6");
    EXPECT_STREQ(moved7->text, "record 7");
    EXPECT_EQ(root0, n[0]) << "below the first gap nothing moves";
    for (int tag : {0, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(g_stepRuns[tag], 1) << "record " << tag;
    EXPECT_EQ(moved4->b, mapped) << "a mapped block never moves";
    EXPECT_EQ(MEM_fn_ulBlockHeader(mapped) & MEM_k_RelocationDone, 0u);
    EXPECT_NE(MEM_fn_ulBlockHeader(mapped) & MEM_k_DirectlyMapped, 0u);
    MEM_fn_vFree(mapped);
    // The freed space ended in the top: nothing after the last run.
    EXPECT_EQ(reinterpret_cast<char*>(moved7) + 120, MEM_fn_pvTopBlock());
    // Outside a compaction the moved range is empty.
    EXPECT_TRUE(MEM_fn_bIsOutsideMovedRange(moved4));
    expectAllLocksFree();
    expectHeapConsistent();

    // Done bits stay set after the pass; the heap frees such blocks as usual.
    EXPECT_NE(MEM_fn_ulBlockHeader(moved4) & MEM_k_RelocationDone, 0u);
    for (Node* p : {root0, moved2, moved4, moved5, moved6, moved7}) MEM_fn_vFree(p);
    expectHeapConsistent();
}

TEST_F(MemDefrag, FreeSpaceLeftByAMoveMergesWithTheNextGap) {
    // [0][1 free][2][3 free][4]: once 2 has moved, the space it left meets
    // block 3 and the two become one gap, which 4 then closes.
    Node* n[5];
    for (uint32_t i = 0; i < 5; ++i) n[i] = newNode(i);
    static Node* root2;
    root2 = n[2];
    g_roots = {&root2};
    static Node* root4;
    root4 = n[4];
    g_roots.push_back(&root4);
    MEM_fn_vFree(n[1]);
    MEM_fn_vFree(n[3]);
    MEM_fn_vDefragment();
    EXPECT_EQ(reinterpret_cast<char*>(root2), reinterpret_cast<char*>(n[1]));
    EXPECT_EQ(reinterpret_cast<char*>(root4), reinterpret_cast<char*>(n[2]));
    expectHeapConsistent();
    MEM_fn_vFree(n[0]);
    MEM_fn_vFree(root2);
    MEM_fn_vFree(root4);
}

TEST_F(MemDefrag, NothingToMoveCallsNoCallbackAndReleasesTheLocks) {
    Node* a = newNode(0);
    Node* b = newNode(1);
    MEM_fn_vDefragment();  // every block in use lies below the top: nothing moves
    EXPECT_EQ(g_calls, "");
    expectAllLocksFree();
    MEM_fn_vFree(a);
    MEM_fn_vFree(b);
    expectHeapConsistent();
}

TEST_F(MemDefrag, NothingMovesWhileAHoldIsOpen) {
    // [0][1 free][2 freed during the hold][3][top]. The hold lists block 2 by
    // its address; were the run 2..3 slid down, that address would be block
    // 3's and the end of the hold would free the live block 3.
    Node* n[4];
    for (uint32_t i = 0; i < 4; ++i) n[i] = newNode(i);
    static Node* root0;
    static Node* root3;
    root0 = n[0];
    root3 = n[3];
    g_roots = {&root0, &root3};
    MEM_fn_vFree(n[1]);
    MEM_fn_vBeginHold();
    MEM_fn_vFree(n[2]);
    MEM_fn_vDefragment();
    EXPECT_EQ(g_calls, "") << "a compaction during a hold moves nothing";
    EXPECT_EQ(root3, n[3]);
    EXPECT_STREQ(n[2]->text, "record 2") << "the drawing can still read the held block";
    expectAllLocksFree();
    MEM_fn_vEndHold();
    EXPECT_STREQ(root3->text, "record 3");
    // The block freed by the end of the hold is block 2, not the live block 3:
    // new blocks of that size never land on block 3.
    std::vector<void*> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(MEM_fn_pvAlloc(sizeof(Node)));
        EXPECT_NE(others.back(), static_cast<void*>(root3));
        std::memset(others.back(), 0x41, sizeof(Node));
    }
    EXPECT_STREQ(root3->text, "record 3");
    for (void* p : others) MEM_fn_vFree(p);
    expectHeapConsistent();

    // Once the hold is over a compaction runs as usual: block 3 closes the gap.
    MEM_fn_vDefragment();
    EXPECT_EQ(g_calls, "moved,relocate(0),relink,");
    EXPECT_EQ(reinterpret_cast<char*>(root3), reinterpret_cast<char*>(n[1]));
    EXPECT_STREQ(root3->text, "record 3");
    expectHeapConsistent();
    MEM_fn_vFree(root0);
    MEM_fn_vFree(root3);
}

TEST(MemRelocation, SmallHandlesAreNeverFollowed) {
    EXPECT_FALSE(MEM_fn_bShouldFollow(nullptr));
    EXPECT_FALSE(MEM_fn_bShouldFollow(reinterpret_cast<void*>(0x1000)));
    EXPECT_FALSE(MEM_fn_bShouldFollow(reinterpret_cast<void*>(0x2000)));
    EXPECT_TRUE(MEM_fn_bShouldFollow(reinterpret_cast<void*>(0x2001)));
    int local = 0;
    EXPECT_TRUE(MEM_fn_bShouldFollow(&local));
    // Outside a compaction nothing is in the moved range and pointers stay.
    void* field = &local;
    MEM_fn_vRelocatePointer(&field);
    EXPECT_EQ(field, &local);
    EXPECT_TRUE(MEM_fn_bIsOutsideMovedRange(&local));
    EXPECT_EQ(MEM_fn_lFindEntryByOldAddress(&local), -1);
    // The first block's payload is 16-byte aligned.
    MEM_fn_vFree(MEM_fn_pvAlloc(1));
    EXPECT_EQ((reinterpret_cast<uintptr_t>(MEM_fn_pvFirstBlock()) + 8) % 16, 0u);
}
