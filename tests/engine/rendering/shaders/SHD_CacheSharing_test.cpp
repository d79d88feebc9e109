// Sharing and residency: identical code under two keys is one entry and is
// stored once; a world switch takes the previous world's tree shaders off the
// device and brings the new world's back from the microcode file; keys of one
// probe chain stay findable after a removal in the middle; a full table
// refuses an insert.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "tests/engine/rendering/shaders/ShaderCacheKit.h"
#include "tests/kit/Kit.h"

namespace {

using shdcachekit::Bytes;
using shdcachekit::Key;
using shdcachekit::kAssociation;
using shdcachekit::kAssociationBak;
using shdcachekit::kList;
using shdcachekit::kMicrocode;
using shdcachekit::kMicrocodeBak;
using shdcachekit::PixelSource;
using shdcachekit::VertexSource;


// Drives the shader cache through starts, requests, world switches and direct table calls, then
// checks slots, entries, counters and the raw bytes of the cache files. Several slots may point at
// one entry, and an entry may lose its device handle while its key stays, so these are checked
// separately. Tests that call device() before open() can compile and store code; those that skip
// it work on keys and hand-made entries. A second open() stands for a new start, which has only
// the files to go by. The ShaderCode test needs no cache and calls the token check directly.
class CacheSharing : public shdcachekit::CacheTest {};

TEST_F(CacheSharing, TheSameCodeUnderTwoKeysIsOneEntryStoredOnce) {
    device(0x10DE);
    open();
    const SHD_st_ShaderKey first = Key(SHD_C_CategoryClassic, SHD_C_KindPixel, 1);
    const SHD_st_ShaderKey second = Key(SHD_C_CategoryClassic, SHD_C_KindPixel, 2);
    SHD_st_ShaderEntry* a = request(first, PixelSource(4));
    SHD_st_ShaderEntry* b = request(second, PixelSource(4));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // The entry's count is one per key that points at it, so two keys make 2; the handle's count
    // below is separate and stays at 1, since the single entry is what holds it.
    EXPECT_EQ(a->m_uwRefCount, 2);
    EXPECT_EQ(a->m_pstHandle->m_uwRefCount, 1) << "the second compile's shader was released";
    EXPECT_TRUE(SHD_fn_bSameKey(a->m_stKey, slot(first)->m_stKey)) << "the entry keeps the first key";
    // Another category with the same code does not share.
    SHD_st_ShaderEntry* c = request(Key(SHD_C_CategoryPost, SHD_C_KindPixel, 1), PixelSource(4));
    EXPECT_NE(c, a);

    const Bytes sdf = read(kMicrocode);
    // The word at byte 16 is the file's record count: three keys were requested, but only two
    // distinct records were appended.
    EXPECT_EQ(u32(sdf, 16), 2u) << "the classic code once, the post code once";
    const Bytes sat = read(kAssociation);
    ASSERT_EQ(u32(sat, 16), 3u);
    size_t pointingAtFirst = 0;
    // Entries are 52 bytes long after a 24-byte header, each with the requested key first and then
    // the 24-byte key of the shader entry it uses. For e = 1 the bytes read are 112 and 122. The
    // post shader was also requested with number 1, so without the category test the count would
    // be 3 instead of 2.
    for (size_t e = 0; e < 3; ++e)
        pointingAtFirst += sat[24 + 52 * e + 24 + 12] == 1 && sat[24 + 52 * e + 24 + 22] == SHD_C_CategoryClassic;
    EXPECT_EQ(pointingAtFirst, 2u);

    // The next start shares them the same way.
    open();
    ASSERT_TRUE(served(first));
    EXPECT_EQ(slot(first)->m_pstEntry, slot(second)->m_pstEntry);
    EXPECT_EQ(slot(first)->m_pstEntry->m_uwRefCount, 2);
    // Counts shaders loaded, not keys served: three keys come back from two records.
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 2u);
}

TEST_F(CacheSharing, AWorldSwitchMovesTheTreeShadersOnAndOffTheDevice) {
    device(0x10DE);
    open();
    auto tree = [](uint16_t n) { return Key(SHD_C_CategoryTree, SHD_C_KindVertex, n, 0x5E7); };
    SHD_fn_vSetShaderWorld(0);
    ASSERT_NE(request(tree(1), VertexSource(11)), nullptr);
    const SHD_st_ShaderKey simple = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 1);
    ASSERT_NE(request(simple, VertexSource(12)), nullptr);
    SHD_fn_vSetShaderWorld(1);
    ASSERT_NE(request(tree(2), VertexSource(13)), nullptr);
    // A stored key carries the world that was current when it was requested. These copies are
    // stamped by hand because has() looks them up directly; the simple shader was requested in
    // world 0 too.
    SHD_st_ShaderKey ofWorld0 = tree(1), ofWorld1 = tree(2), simple0 = simple;
    ofWorld0.m_ucWorldIndex = 0;
    ofWorld1.m_ucWorldIndex = 1;
    simple0.m_ucWorldIndex = 0;
    // Looks without requesting, since a request would compile a missing shader and hide its
    // absence. A false answer covers a missing key, a key without an entry and an entry without a
    // device handle.
    auto has = [](const SHD_st_ShaderKey& k) {
        const SHD_st_CacheSlot* s = SHD_g_pstShaderManager->pstFindShader(&k);
        return s && s->m_pstEntry && s->m_pstEntry->m_pstHandle;
    };
    EXPECT_FALSE(has(ofWorld0)) << "world 0's tree left the device";
    EXPECT_TRUE(has(ofWorld1));
    EXPECT_TRUE(has(simple0)) << "other categories stay";
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 3u);

    SHD_fn_vSetShaderWorld(0);
    EXPECT_TRUE(has(ofWorld0)) << "back from the microcode file";
    EXPECT_FALSE(has(ofWorld1));
    // Only world 0's tree had to be read back; the compile count staying at 3 shows that the
    // return did not compile it again.
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 1u);
    EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 3u);
    EXPECT_EQ(SHD_g_pstShaderManager->m_ucWorldIndex, 0);

    // A later start keeps every tree off the device until its world comes.
    open();
    // No world has been chosen since this start, so both trees are absent while the simple shader
    // is loaded at once.
    EXPECT_FALSE(has(ofWorld0));
    EXPECT_FALSE(has(ofWorld1));
    EXPECT_TRUE(has(simple0));
    SHD_fn_vSetShaderWorld(1);
    EXPECT_TRUE(has(ofWorld1));
    // -1 selects no world. The index is kept in an unsigned byte, where it reads 0xFF, and the
    // last world's trees leave the device.
    SHD_fn_vSetShaderWorld(-1);
    EXPECT_EQ(SHD_g_pstShaderManager->m_ucWorldIndex, 0xFF);
    EXPECT_FALSE(has(ofWorld1));
}

// Keys that share one home index: word 0 values found by search.
std::vector<SHD_st_ShaderKey> SameHome(uint32_t home, size_t count) {
    std::vector<SHD_st_ShaderKey> keys;
    // Only w changes, so the keys are distinct although they hash alike. The loop ends only when
    // count matches are found, so home must be an index the hash can produce.
    for (uint32_t w = 0; keys.size() < count; ++w) {
        SHD_st_ShaderKey k = Key(SHD_C_CategoryClassic, SHD_C_KindVertex, 0, w);
        if (SHD_fn_ulHashKey(k) == home) keys.push_back(k);
    }
    return keys;
}

TEST_F(CacheSharing, KeysOfOneProbeChainStayFindableAfterARemovalInTheMiddle) {
    open();  // no device: keys only
    SHD_cl_ShaderManager* m = SHD_g_pstShaderManager;
    for (uint32_t home : {100u, 65534u}) {  // the second chain wraps past the last slot
        SCOPED_TRACE(home);
        const std::vector<SHD_st_ShaderKey> keys = SameHome(home, 4);
        for (const SHD_st_ShaderKey& k : keys) ASSERT_NE(m->pstInsertKey(k, SHD_fn_pstNewCompiledShader()), nullptr);
        // Gives each entry the one reference its key stands for, before any key is removed.
        for (const SHD_st_ShaderKey& k : keys) m->pstFindShader(&k)->m_pstEntry->m_uwRefCount = 1;
        const uint32_t before = m->ulKeyCount();
        // keys[1] lies between keys[0] and the two inserted later. If its removal left a plain
        // gap, a search from the shared home would stop there and miss keys[2] and keys[3].
        ASSERT_TRUE(m->bRemoveKey(keys[1]));
        EXPECT_EQ(m->pstFindShader(&keys[1]), nullptr);
        for (size_t i : {size_t{0}, size_t{2}, size_t{3}}) {
            const SHD_st_CacheSlot* s = m->pstFindShader(&keys[i]);
            ASSERT_NE(s, nullptr) << i;
            EXPECT_NE(s->m_pstEntry, nullptr);
        }
        // Inserting a remaining key again finds it: no second copy.
        m->pstInsertKey(keys[3], nullptr);
        EXPECT_EQ(m->ulKeyCount(), before - 1);
        EXPECT_FALSE(m->bRemoveKey(keys[1]));
        // keys[1] is already gone and its removal changes nothing, so the total falls by four, not
        // five, and the next round starts without these keys.
        for (const SHD_st_ShaderKey& k : keys) m->bRemoveKey(k);
        EXPECT_EQ(m->ulKeyCount(), before - 4);
    }
}

TEST_F(CacheSharing, ASetsTreeKeysAreCollectedAndForgottenByItsBigfileKey) {
    open();  // no device: keys only
    SHD_cl_ShaderManager* m = SHD_g_pstShaderManager;
    // Keys of set 0x77 (trees stored and not, vertex and pixel, and a simple
    // shader that happens to carry the value), and of set 0x78.
    const SHD_st_ShaderKey keys[] = {
        Key(SHD_C_CategoryTree, SHD_C_KindVertex, 1, 0x77),         Key(SHD_C_CategoryTree, SHD_C_KindPixel, 1, 0x77),
        Key(SHD_C_CategoryTreeNotStored, SHD_C_KindVertex, 2, 0x77), Key(SHD_C_CategorySimple, SHD_C_KindVertex, 3, 0x77),
        Key(SHD_C_CategoryTree, SHD_C_KindVertex, 1, 0x78),
    };
    for (const SHD_st_ShaderKey& k : keys) ASSERT_NE(m->pstInsertKey(k, nullptr), nullptr);
    BAS_st_Array<SHD_st_ShaderKey> vertex;
    BAS_fn_vInitArray(&vertex);
    // Collecting filters by kind and value but not by category: keys 0, 2 and 3 match, while key 1
    // is a pixel key and key 4 carries 0x78.
    m->vCollectSetVertexKeys(0x77, &vertex);
    EXPECT_EQ(BAS_fn_ulGetCount(&vertex), 3u) << "every vertex key carrying the value";
    BAS_fn_vFreeArray(&vertex);

    // Forgetting does filter by category, but takes both kinds: keys 0, 1 and 2 go, leaving two of
    // five.
    m->vForgetSetShaders(0x77);
    EXPECT_EQ(m->ulKeyCount(), 2u);
    EXPECT_NE(m->pstFindShader(&keys[3]), nullptr) << "other categories stay";
    EXPECT_NE(m->pstFindShader(&keys[4]), nullptr) << "other sets stay";
    // Without a shader the key is no compiled shader.
    SHD_st_ShaderKey probe = keys[4];
    EXPECT_EQ(m->pstFindCompiledShader(&probe), nullptr);
}

TEST_F(CacheSharing, AFullTableRefusesAnInsertWithAMessageAndWritesNothing) {
    device(0x10DE);
    open();
    SHD_cl_ShaderManager* m = SHD_g_pstShaderManager;
    // The last argument makes every key different, so each insert takes a new slot; null entries
    // suffice to fill the table.
    for (uint32_t w = 0; w < SHD_C_SlotCount; ++w)
        ASSERT_NE(m->pstInsertKey(Key(SHD_C_CategoryClassic, SHD_C_KindPixel, 1, w), nullptr), nullptr) << w;
    EXPECT_EQ(m->ulKeyCount(), SHD_C_SlotCount);
    EXPECT_EQ(m->pstInsertKey(Key(SHD_C_CategoryClassic, SHD_C_KindPixel, 2, 0), nullptr), nullptr);
    EXPECT_EQ(m->pstFindShader(&m->m_pstSlots[0].m_stKey), &m->m_pstSlots[0]);
    // With no empty slot left to end the search, a miss must stop after going round the table
    // once.
    const SHD_st_ShaderKey outsider = Key(SHD_C_CategoryClassic, SHD_C_KindPixel, 3, 0);
    EXPECT_EQ(m->pstFindShader(&outsider), nullptr) << "a miss in a full table ends";

    {
        kit::DbgCapture errors;
        EXPECT_EQ(request(outsider, PixelSource(6)), nullptr);
        EXPECT_TRUE(errors.contains(DBG_k_Error, "slots are all in use"));
    }
    EXPECT_TRUE(files().empty()) << "nothing written";
    // A known key still gets its shader.
    EXPECT_NE(request(Key(SHD_C_CategoryClassic, SHD_C_KindPixel, 1, 5), PixelSource(6)), nullptr);
}

TEST(ShaderCode, TheEndTokenMustLieWithinTheCode) {
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        uint8_t kind;
        bool complete;
    };
    // From version 2.0 an instruction token states how many tokens follow it: 0x01000001 claims
    // one, so the first row steps over 0x800F0000 and lands on the end token. 0x05000001 claims
    // five with one left. In the comment row the length is 1, so 0x0000FFFF is comment data, not
    // an end. Version 1.1 gives no lengths; operands are known by their top bit.
    const Case cases[] = {
        {"vertex 3.0, one instruction", {0xFFFE0300u, 0x01000001u, 0x800F0000u, 0x0000FFFFu}, SHD_C_KindVertex, true},
        {"pixel code under a vertex key", {0xFFFF0300u, 0x0000FFFFu}, SHD_C_KindVertex, false},
        {"pixel 2.0", {0xFFFF0200u, 0x0000FFFFu}, SHD_C_KindPixel, true},
        {"no end token", {0xFFFE0300u, 0x00000000u, 0x00000000u}, SHD_C_KindVertex, false},
        {"an end token inside a comment", {0xFFFE0300u, 0x0001FFFEu, 0x0000FFFFu}, SHD_C_KindVertex, false},
        {"an instruction reaching past the end", {0xFFFE0300u, 0x05000001u, 0x0000FFFFu}, SHD_C_KindVertex, false},
        {"1.1 operands skipped", {0xFFFE0101u, 0x00000001u, 0x800F0000u, 0x0000FFFFu}, SHD_C_KindVertex, true},
        {"another kind", {0xFFFE0300u, 0x0000FFFFu}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is passed in bytes, so a row of four tokens gives 16.
        EXPECT_EQ(SHD_fn_bCodeIsComplete(c.tokens.data(), static_cast<uint32_t>(4 * c.tokens.size()), c.kind),
                  c.complete);
    }
    const uint32_t code[] = {0xFFFE0300u, 0x0000FFFFu};
    EXPECT_FALSE(SHD_fn_bCodeIsComplete(code, 7, SHD_C_KindVertex)) << "a size that is not whole tokens";
    // The end token is in the array but outside the four bytes given, so it must not count.
    EXPECT_FALSE(SHD_fn_bCodeIsComplete(code, 4, SHD_C_KindVertex)) << "the version alone";
}

}  // namespace
