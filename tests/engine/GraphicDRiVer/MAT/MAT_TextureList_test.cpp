// Texture lists: the count is the smaller of the keys and the payload's
// items, damaged lists are refused, refused keys hold the default texture,
// and a list read through the loader holds one reference per texture.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/GraphicDRiVer/MAT/MAT_TextureList.h"
#include "tests/engine/GraphicDRiVer/MAT/MAT_TextureKit.h"
#include "tools/texture_writers/TextureListWriter.h"

namespace {

// Runs the texture-list reader in two ways: directly on entry bytes, with Request as the source of
// textures, and through the loader on a bigfile with real texture entries. Request hands out the
// one record g_given for each key it accepts, so the rise in that record's reference count is the
// number of textures a list took from it. Releasing the list must bring the count back to where it
// was.
class TextureListTest : public texturekit::TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        // Ties the list type to its load function, which load(0x500) relies on further down.
        LOA_fn_lRegisterLoader(MAT_C_TypeTextureList, MAT_fn_lLoadTextureList);
        g_given = GDRV_fn_pstNewTextureHandle();
        g_given->m_ucRecordFlags = MAT_C_TextureNotRegistered;
        // This reference is the fixture's own: it keeps the record alive while lists come and go,
        // and TearDown gives it back.
        g_given->m_uwRefCount = 1;
    }
    void TearDown() override {
        MAT_fn_vReleaseTexture(g_given);
        g_given = nullptr;
        TextureTest::TearDown();
    }
    // Keys below 100 are delivered (a reference on one shared record each);
    // the others are refused.
    static bool Request(uint32_t key, void** result) {
        if (key >= 100) {
            *result = nullptr;
            return false;
        }
        ++g_given->m_uwRefCount;
        *result = g_given;
        return true;
    }
    static MAT_cl_Texture* g_given;
};
MAT_cl_Texture* TextureListTest::g_given = nullptr;

// Keys wrap at 100 so that Request accepts each of them: with n = 256 the last key is 255 % 100 =
// 55.
std::vector<uint32_t> KeyRange(uint32_t n) {
    std::vector<uint32_t> keys(n);
    for (uint32_t i = 0; i < n; ++i) keys[i] = i % 100;
    return keys;
}

TEST_F(TextureListTest, TheCountIsTheSmallerOfKeysAndItemsAndDamageIsRefused) {
    struct Case {
        const char* name;
        texwriters::TextureList list;
        int count;  // -1: refused
    };
    // Each list gives its keys, its number of items (-1 for one per key) and the payload's bytes
    // besides those items. A payload is an 8-byte header and 4 bytes per item, so 1 item and 10
    // other bytes make 14, and (14 - 8) / 4 counts 1 item with 2 bytes left over.
    const std::vector<Case> cases{
        {"three keys, three items", {{1, 2, 3}, -1, 8}, 3},
        {"more items than keys", {{1, 2, 3}, 5, 8}, 3},
        {"more keys than items", {{1, 2, 3, 4, 5}, 2, 8}, 2},
        {"a part item is not counted", {{1, 2}, 1, 10}, 1},
        {"empty list", {{}, 0, 8}, 0},
        {"header cut short", {{1}, 0, 7}, -1},
        {"255 textures", {KeyRange(255), -1, 8}, 255},
        {"256 textures", {KeyRange(256), -1, 8}, -1},
        {"256 keys, 255 items", {KeyRange(256), 255, 8}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> entry = texwriters::writeTextureListEntry(c.list);
        const uint16_t before = g_given->m_uwRefCount;
        MAT_st_TextureList* list = MAT_fn_pstReadTextureList(entry.data(), entry.size(), Request, 0x21267);
        if (c.count < 0) {
            EXPECT_EQ(list, nullptr);
            // A refusal must leave no reference behind, even if textures were requested before the
            // list was refused.
            EXPECT_EQ(g_given->m_uwRefCount, before);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->m_ucCount, c.count);
        EXPECT_EQ(g_given->m_uwRefCount, before + c.count);
        // Set to 1 so that the single release below is the last one, which must give back all
        // c.count references.
        list->m_uwRefCount = 1;
        MAT_fn_vReleaseTextureList(list);
        EXPECT_EQ(g_given->m_uwRefCount, before);
    }
}

TEST_F(TextureListTest, KeysThatDoNotFitTheEntryAndEmptyEntriesGiveNothing) {
    std::vector<uint8_t> entry = texwriters::writeTextureListEntry({{1, 2, 3}, -1, 8});
    // The 36 bytes are a 4-byte key count, 3 keys of 4, the 8-byte header and 3 items of 4; 200
    // keys alone would take 800.
    entry[0] = 200;  // 200 keys in an entry of 36 bytes
    EXPECT_EQ(MAT_fn_pstReadTextureList(entry.data(), entry.size(), Request, 1), nullptr);
    // Sizes 0 to 3 end inside the 4-byte key count, so the reader must look at the size before it
    // reads the count.
    for (size_t cut = 0; cut < 4; ++cut) EXPECT_EQ(MAT_fn_pstReadTextureList(entry.data(), cut, Request, 1), nullptr);
}

TEST_F(TextureListTest, ARefusedKeyHoldsTheDefaultTexture) {
    // Request refuses 500 because it is not below 100. The refused key keeps its place in the
    // list, so the texture for key 6 must still be at index 2.
    const std::vector<uint8_t> entry = texwriters::writeTextureListEntry({{5, 500, 6}, -1, 8});
    const uint16_t defaults = MAT_g_pstDefaultTexture->m_uwRefCount;
    MAT_st_TextureList* list = MAT_fn_pstReadTextureList(entry.data(), entry.size(), Request, 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_ucCount, 3);
    EXPECT_EQ(list->m_ppstTextures[0], g_given);
    EXPECT_EQ(list->m_ppstTextures[1], MAT_g_pstDefaultTexture);
    EXPECT_EQ(list->m_ppstTextures[2], g_given);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults + 1);
    list->m_uwRefCount = 1;
    MAT_fn_vReleaseTextureList(list);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults);
}

TEST_F(TextureListTest, ThreeKeysThroughTheLoaderGiveAListOfThree) {
    namespace tw = texwriters;
    tw::Texture t;
    t.width = t.height = 8;
    t.levelData = tw::patternLevels(5, 8, 8, 1);
    bigbuild::Entry listEntry;
    listEntry.key = 0x500;
    listEntry.type = MAT_C_TypeTextureList;
    listEntry.keys = {0x501, 0x5FF, 0x502};  // the middle one is not in the file
    listEntry.payload = tw::writeTextureListPayload({listEntry.keys, -1, 8});
    open({listEntry, textureEntry(0x501, tw::writeTexture(t)), textureEntry(0x502, tw::writeTexture(t))});
    const uint16_t defaults = MAT_g_pstDefaultTexture->m_uwRefCount;

    // LOA_k_AddReference counts this caller, so the list arrives with 1 reference and the test
    // need not set the count by hand.
    auto* list = static_cast<MAT_st_TextureList*>(load(0x500, LOA_k_AddReference));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_uwRefCount, 1);
    ASSERT_EQ(list->m_ucCount, 3);
    for (uint32_t i : {0u, 2u}) {
        ASSERT_NE(list->m_ppstTextures[i], nullptr);
        EXPECT_NE(list->m_ppstTextures[i], MAT_g_pstDefaultTexture);
        EXPECT_EQ(list->m_ppstTextures[i]->m_uwRefCount, 1);
        EXPECT_EQ(list->m_ppstTextures[i]->m_uwWidth, 8);
    }
    EXPECT_EQ(list->m_ppstTextures[1], MAT_g_pstDefaultTexture);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults + 1);

    // The last release gives every reference back and the key loads again.
    MAT_fn_vReleaseTextureList(list);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults);
    // The freed list must also be gone from the reader's addresses, or a later load of the key
    // could be handed freed memory.
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, list), -1);
}

TEST_F(TextureListTest, AnEntryWithoutDataGivesNull) {
    bigbuild::Entry listEntry;
    listEntry.key = 0x600;
    listEntry.type = MAT_C_TypeTextureList;
    listEntry.noData = true;
    open({listEntry});
    // Calls the load function itself with the entry's index, so the null is its own answer and not
    // an earlier refusal by the loader.
    EXPECT_EQ(MAT_fn_lLoadTextureList(BIG_fn_lFindKey(BIG_g_pstReader, 0x600), 0, 0, 0), nullptr);
}

}  // namespace
