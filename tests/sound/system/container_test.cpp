/*
 * Exercises the vector, ordered map and string classes of the sound system, mostly through their
 * public calls. The vector tests follow capacity, storage and gaps through growth and moves. The
 * map tests pair two helpers: one walks the tree from its header and checks its structure, the
 * other lists the keys through the iteration calls, so structure and order are judged apart. A
 * long random run compares the map with std::map as the reference. The string tests fix the
 * results for null, short, overlapping and out-of-range input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "sound/system/detail/SNDcontainer.h"
#include "sound/system/detail/SNDcstring.h"
#include "tests/kit/Kit.h"

namespace {

// Red-black rules: black root, no red node with a red child, the same number
// of black nodes on every path, parents linked back, and the header's
// leftmost, rightmost and count right. Answers the black height.
int checkSubtree(const SND_TreeNodeBase* p, const SND_TreeNodeBase* pParent, int* plCount) {
    // A missing child counts as black height 1, so a lone black node answers 2 and a lone red node
    // answers 1.
    if (!p) return 1;
    ++*plCount;
    EXPECT_EQ(p->pParent, pParent);
    if (p->ulColour == SND_k_ulRed) {
        EXPECT_TRUE(!p->pLeft || p->pLeft->ulColour == SND_k_ulBlack);
        EXPECT_TRUE(!p->pRight || p->pRight->ulColour == SND_k_ulBlack);
    }
    int l = checkSubtree(p->pLeft, p, plCount);
    int r = checkSubtree(p->pRight, p, plCount);
    // The checks here do not stop the walk. After a mismatch the left height is handed up, so the
    // parents are still compared with something.
    EXPECT_EQ(l, r);
    return l + (p->ulColour == SND_k_ulBlack ? 1 : 0);
}

template <class K, class V>
void checkTree(const VeskMap<K, V>& oMap) {
    const SND_TreeHeader& h = oMap.GetHeader();
    EXPECT_EQ(h.ulColour, 0u);
    int lCount = 0;
    // The header doubles as the parent of the root and as the end of iteration. In an empty map
    // its parent link is null and its left and right links point back to itself.
    if (h.pParent) {
        EXPECT_EQ(h.pParent->ulColour, SND_k_ulBlack);
        checkSubtree(h.pParent, &h, &lCount);
        const SND_TreeNodeBase* p = h.pParent;
        while (p->pLeft) p = p->pLeft;
        EXPECT_EQ(h.pLeft, p);
        p = h.pParent;
        while (p->pRight) p = p->pRight;
        EXPECT_EQ(h.pRight, p);
    } else {
        EXPECT_EQ(h.pLeft, &h);
        EXPECT_EQ(h.pRight, &h);
    }
    EXPECT_EQ(static_cast<uint32_t>(lCount), h.ulCount);
}

template <class K, class V>
std::vector<K> keys(const VeskMap<K, V>& oMap) {
    std::vector<K> a;
    // Follows the map's own First and Next, without sorting. Comparing the result with a sorted
    // list is what proves the key order, which checkTree does not look at.
    for (auto* p = oMap.First(); p != oMap.End(); p = oMap.Next(p)) a.push_back(p->key);
    return a;
}

}  // namespace

TEST(SoundVector, GrowthAndReserve) {
    VeskVector<uint32_t> v;
    std::vector<uint32_t> aCapacities;
    for (uint32_t i = 0; i < 10; ++i) {
        uint32_t ulBefore = v.GetCapacity();
        v.PushBack(i * 3);
        if (v.GetCapacity() != ulBefore) aCapacities.push_back(v.GetCapacity());
    }
    // The capacities fit growth by half, rounded down, but by at least one: 1, 2 and 3 each gain
    // one, then 4 + 2 = 6, 6 + 3 = 9 and 9 + 4 = 13.
    EXPECT_EQ(aCapacities, (std::vector<uint32_t>{1, 2, 3, 4, 6, 9, 13}));
    EXPECT_EQ(SND_fn_ulCountedSize(v.GetData()), 13u);  // the count in front of the storage
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(v[i], i * 3);

    VeskVector<uint32_t> w;
    for (uint32_t i = 0; i < 4; ++i) w.PushBack(i);
    // The capacity becomes the 5 asked for, not the 6 that growth by half from 4 would give.
    // Reserve leaves the count alone, so the caller sets it once the new slots are filled.
    w.Reserve(5, 4, true);
    EXPECT_EQ(w.GetCapacity(), 5u);
    EXPECT_EQ(w.GetCount(), 4u);

    // A gap in the middle: later elements move so the last lands at size - 1.
    w.Reserve(7, 1, false);
    EXPECT_EQ(w.GetCapacity(), 7u);
    w[1] = 100;
    w[2] = 101;
    w[3] = 102;
    // Element 0 stayed in place and elements 1 to 3 moved to 4 to 6, which left slots 1 to 3 to be
    // written before the count covers them.
    w.SetCount(7);
    EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.end()), (std::vector<uint32_t>{0, 100, 101, 102, 1, 2, 3}));
    // The same in place when the capacity suffices.
    w.SetCount(6);
    // The count of 6 has dropped the trailing 3. The six remaining elements shift up by one within
    // the same block, so the move has to cope with overlapping ranges.
    w.Reserve(7, 0, false);
    w[0] = 7;
    w.SetCount(7);
    EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.end()), (std::vector<uint32_t>{7, 0, 100, 101, 102, 1, 2}));

    // Closing a gap.
    w.RemoveGap(4, 1);
    w.SetCount(4);
    EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.end()), (std::vector<uint32_t>{7, 102, 1, 2}));
}

// Pushing one of the vector's own elements when the push grows the storage:
// the element is read before the old storage is freed (ASan sees the read
// otherwise).
TEST(SoundVector, PushOfOwnElementAcrossGrowth) {
    VeskVector<uint32_t> v;
    v.PushBack(7);
    for (uint32_t i = 0; i < 20; ++i) v.PushBack(v[0]);  // grows at 1, 2, 3, 4, 6, 9, 13, 19
    ASSERT_EQ(v.GetCount(), 21u);
    for (uint32_t x : v) EXPECT_EQ(x, 7u);

    VeskVector<std::vector<int>> w;
    w.PushBack(std::vector<int>{1, 2, 3});
    // The same aliasing with an element that owns heap memory: the argument is the last element of
    // the storage being replaced, so its contents must be copied before that element is destroyed.
    for (int i = 0; i < 10; ++i) w.PushBack(w[w.GetCount() - 1]);
    for (const std::vector<int>& x : w) EXPECT_EQ(x, (std::vector<int>{1, 2, 3}));
}

TEST(SoundVector, ResizeAssignAndClear) {
    VeskVector<uint32_t> v;
    v.Resize(3);
    EXPECT_EQ(v.GetCapacity(), 3u);
    // The OR is zero only if all three new elements were zeroed.
    EXPECT_EQ(v[0] | v[1] | v[2], 0u);
    v[2] = 9;
    uint32_t* pStorage = v.GetData();
    v.Resize(1);  // smaller: the capacity and storage stay
    EXPECT_EQ(v.GetCount(), 1u);
    EXPECT_EQ(v.GetCapacity(), 3u);
    EXPECT_EQ(v.GetData(), pStorage);

    VeskVector<uint32_t> w;
    w = v;
    // Assignment takes over the capacity of 3 as well as the single element, but in a block of its
    // own.
    EXPECT_EQ(w.GetCapacity(), 3u);
    EXPECT_EQ(w.GetCount(), 1u);
    EXPECT_NE(w.GetData(), v.GetData());
    // Self-assignment changes nothing (through a reference, so that the
    // compiler takes the self-assignment as meant).
    const VeskVector<uint32_t>& sameVector = w;
    w = sameVector;
    EXPECT_EQ(w.GetCount(), 1u);
    w.Clear();
    // Unlike a smaller Resize, Clear gives the block back.
    EXPECT_EQ(w.GetData(), nullptr);
    EXPECT_EQ(w.GetCapacity(), 0u);

    // Elements that own memory are copied and destroyed properly (ASan's leak
    // check would see a lost one).
    VeskVector<sndCString> s;
    for (int i = 0; i < 20; ++i) s.PushBack(sndCString("text"));
    VeskVector<sndCString> t(s);
    // Destroys fifteen strings of the source. The copy must own its characters, or its element 19
    // would now read freed memory.
    s.Resize(5);
    EXPECT_STREQ(t[19].GetString(), "text");
    // Elements 10 to 19 move to 3 to 12, so index 9 afterwards holds the string that was at 16.
    t.RemoveGap(10, 3);
    t.SetCount(10);
    EXPECT_STREQ(t[9].GetString(), "text");
}

TEST(SoundMap, InsertFindIterate) {
    VeskMap<uint32_t, uint32_t> m;
    for (uint32_t k : {5u, 3u, 8u, 1u, 4u}) EXPECT_TRUE(m.InsertUnique(k, k * 10).second);
    EXPECT_EQ(keys(m), (std::vector<uint32_t>{1, 3, 4, 5, 8}));
    EXPECT_EQ(m.Prev(m.End())->key, 8u);
    EXPECT_EQ(m.Last()->key, 8u);
    checkTree(m);

    // A duplicate key answers false together with the node already there, and the old value stays.
    auto stAgain = m.InsertUnique(3, 999);
    EXPECT_FALSE(stAgain.second);
    EXPECT_EQ(stAgain.first->value, 30u);
    EXPECT_EQ(m.GetCount(), 5u);

    EXPECT_EQ(m.Find(4)->value, 40u);
    EXPECT_EQ(m.Find(6), m.End());
    EXPECT_EQ(m.LowerBound(6)->key, 8u);
    EXPECT_EQ(m.LowerBound(9), m.End());
    EXPECT_EQ(m[7], 0u);  // inserted with a zero value
    EXPECT_EQ(m.GetCount(), 6u);
    m[7] = 70;
    EXPECT_EQ(m.Find(7)->value, 70u);
    checkTree(m);

    // Unsigned order for u32 keys.
    VeskMap<uint32_t, int> u;
    // Read as signed, 0x80000001 would be negative and would sort before 1.
    u.InsertUnique(0x80000001u, 1);
    u.InsertUnique(1, 2);
    EXPECT_EQ(u.First()->key, 1u);
}

TEST(SoundMap, EraseAndEdges) {
    VeskMap<uint32_t, uint32_t> m;
    m.EraseKey(4);  // empty map: nothing
    EXPECT_EQ(m.Erase(m.End()), m.End());
    checkTree(m);
    for (uint32_t k : {5u, 3u, 8u, 1u, 4u}) m.InsertUnique(k, k);
    EXPECT_EQ(m.Erase(m.End()), m.End());  // the header is never erased
    EXPECT_EQ(m.GetCount(), 5u);
    EXPECT_EQ(m.Erase(m.Find(4))->key, 5u);  // the successor
    // 8 is the largest key, so it has no successor and the end is answered.
    EXPECT_EQ(m.Erase(m.Find(8)), m.End());
    checkTree(m);
    EXPECT_EQ(keys(m), (std::vector<uint32_t>{1, 3, 5}));
    m.EraseKey(1);
    m.EraseKey(3);
    m.EraseKey(5);
    // Taking out the last node must reset the header's links to itself, which the empty branch of
    // checkTree looks at.
    checkTree(m);
    EXPECT_TRUE(m.IsEmpty());
}

TEST(SoundMap, RandomOperationsAgainstStdMap) {
    VeskMap<uint32_t, uint32_t> m;
    std::map<uint32_t, uint32_t> ref;
    // Only 301 keys for 4000 steps, so many inserts meet a key that exists and many erases meet
    // one that does not.
    std::uniform_int_distribution<uint32_t> oKey(0, 300);
    for (int i = 0; i < 4000; ++i) {
        uint32_t k = oKey(kit::rng());
        if (kit::rng()() % 3 == 0) {
            m.EraseKey(k);
            ref.erase(k);
        } else {
            // Both maps must agree on whether the key was new. Both keep the old value for a
            // duplicate, which the comparison of values at the end depends on.
            EXPECT_EQ(m.InsertUnique(k, i).second, ref.emplace(k, i).second);
        }
        if (i % 500 == 0) checkTree(m);
    }
    checkTree(m);
    std::vector<uint32_t> aRef;
    for (auto& kv : ref) aRef.push_back(kv.first);
    EXPECT_EQ(keys(m), aRef);
    for (auto& kv : ref) EXPECT_EQ(m.Find(kv.first)->value, kv.second);
    // Backwards from the end.
    std::vector<uint32_t> aBack;
    // Stepping back from the first node must answer the end, or this loop would not finish.
    for (auto* p = m.Prev(m.End()); p != m.End(); p = m.Prev(p)) aBack.push_back(p->key);
    std::reverse(aBack.begin(), aBack.end());
    EXPECT_EQ(aBack, aRef);
}

TEST(SoundMap, Assignment) {
    VeskMap<uint32_t, sndCString> a, b;
    // 7 and 50 share no factor, so the products modulo 50 give each key from 0 to 49 once, out of
    // order.
    for (uint32_t k = 0; k < 50; ++k) a.InsertUnique(k * 7 % 50, sndCString("v"));
    b = a;
    checkTree(b);
    EXPECT_EQ(keys(b), keys(a));
    // The copy keeps the shape and colours.
    EXPECT_EQ(b.GetHeader().pParent->ulColour, a.GetHeader().pParent->ulColour);
    EXPECT_EQ(b.Find(21)->value.Compare("v"), 0);
    const VeskMap<uint32_t, sndCString>& sameMap = a;
    a = sameMap;  // self-assignment changes nothing
    EXPECT_EQ(a.GetCount(), 50u);
    VeskMap<uint32_t, sndCString> empty;
    // Assigning an empty map must also drop the nodes already held and leave a self-linked header.
    b = empty;
    EXPECT_TRUE(b.IsEmpty());
    checkTree(b);
}

TEST(SoundCString, AssignAppendAndCompare) {
    sndCString s("abc");
    s.AssignN("xyz", 5);  // source shorter than n: unchanged
    EXPECT_STREQ(s.GetString(), "abc");
    s.AssignN("xyz", 0);  // zero characters: empty, block freed
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_STREQ(s.GetString(), "");
    EXPECT_EQ(s.GetLength(), 0u);

    s = "Hello";
    // A null format answers an error code and leaves the text alone. The cast is needed because
    // the constant is too large for a signed 32-bit literal.
    EXPECT_EQ(s.Format(nullptr), static_cast<int32_t>(0x80070057));
    EXPECT_STREQ(s.GetString(), "Hello");
    EXPECT_EQ(s.Format("%s %d", "n", 42), 0);
    EXPECT_STREQ(s.GetString(), "n 42");

    s.Append(" more");
    s.Append('!');
    s.AppendN("abc", 5);  // too short: nothing
    EXPECT_STREQ(s.GetString(), "n 42 more!");
    // The argument points at "more!" inside the string's own buffer, so the old characters must
    // stay readable until they are copied, even if the buffer is replaced.
    s.Append(s.GetString() + 5);  // a slice of itself
    EXPECT_STREQ(s.GetString(), "n 42 more!more!");
    sndCString t = sndCString("a") + sndCString("b") + 'c';
    EXPECT_STREQ(t.GetString(), "abc");

    sndCString oEmpty;
    EXPECT_EQ(oEmpty.CompareNoCase(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(oEmpty.CompareNoCase("x"), -1);
    EXPECT_EQ(t.CompareNoCase(static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(t.CompareNoCase("ABC"), 0);
    EXPECT_EQ(t.Compare("abc"), 0);
    EXPECT_EQ(t.Compare("ABC"), 1);
    // CompareNoCase treats two empty strings as equal, but Compare answers 1 even for an unset
    // string against itself, so 0 cannot be used to detect two unset strings.
    EXPECT_EQ(oEmpty.Compare(oEmpty), 1);               // null on either side
    // As a signed char, 0xE9 is negative and would sort before 'a'.
    EXPECT_TRUE(sndCString("a") < sndCString("\xe9"));  // unsigned bytes
    EXPECT_FALSE(sndCString("b") < sndCString("a"));
}

TEST(SoundCString, EditingAndSearching) {
    sndCString s("  Mixed Case  ");
    s.TrimLeft();
    EXPECT_STREQ(s.GetString(), "Mixed Case  ");
    s.TrimRight();
    EXPECT_STREQ(s.GetString(), "Mixed Case");
    s.MakeUpper();
    EXPECT_STREQ(s.GetString(), "MIXED CASE");
    s.MakeLower();
    EXPECT_STREQ(s.GetString(), "mixed case");
    EXPECT_EQ(s.Find('c'), 6);
    // The only x is at index 2, before the start position.
    EXPECT_EQ(s.Find('x', 3), -1);
    EXPECT_EQ(s.Find('m', 50), -1);  // beyond the end
    EXPECT_EQ(s.Find("case"), 6);
    EXPECT_EQ(s.Find("mixed", 1), -1);
    EXPECT_STREQ(s.Left(5).GetString(), "mixed");
    EXPECT_STREQ(s.Left(99).GetString(), "mixed case");
    EXPECT_STREQ(s.Mid(6, 99).GetString(), "case");
    EXPECT_STREQ(s.Mid(20, 2).GetString(), "");
    s.RemoveSpaces();
    EXPECT_STREQ(s.GetString(), "mixedcase");
    s.Shrink();
    // Capacity counts the terminator: nine characters need 10, and the three kept below need 4.
    EXPECT_EQ(s.GetCapacity(), 10u);
    char* p = s.SetLength(3);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(s.GetString(), "mix");
    EXPECT_EQ(s.GetCapacity(), 4u);
    sndCString fresh;
    // Only the two characters are written here, so SetLength must already have put the terminator
    // behind them.
    char* q = fresh.SetLength(2);
    q[0] = 'o';
    q[1] = 'k';
    EXPECT_STREQ(fresh.GetString(), "ok");
}

TEST(SoundMap, KeyedMapStartsWithWordOneAndOrdersByteKeys) {
    struct Words {
        uint32_t a_ulWord[3];
    };
    VeskKeyedMap<Words> oParams;
    EXPECT_EQ(oParams.ulWord, 1u);
    EXPECT_TRUE(oParams.oMap.IsEmpty());
    oParams.oMap.InsertUnique(200, Words{{1, 2, 3}});
    oParams.oMap.InsertUnique(7, Words{{4, 5, 6}});
    // As a signed byte, 200 would be -56 and would come before 7.
    EXPECT_EQ(oParams.oMap.First()->key, 7);
    EXPECT_EQ(oParams.oMap.Find(200)->value.a_ulWord[2], 3u);
}
