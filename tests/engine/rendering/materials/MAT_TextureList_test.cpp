// Texture lists: the count is the smaller of the keys and the payload's
// items, damaged lists are refused, keys that are missing or name another
// type hold the default texture, and a list holds one reference per texture.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/materials/detail/MAT_TextureList.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/materials/MAT_TextureKit.h"
#include "tests/kit/Kit.h"
#include "tools/texture_writers/TextureWriter.h"

namespace {

// Textures under keys 1 to 4 and a texture list under 0x500, read through
// the loader; keys from 100 up are not in the file.
class TextureListTest : public texturekit::TextureTest {
protected:
    static constexpr uint32_t kListKey = 0x500;
    void SetUp() override {
        TextureTest::SetUp();
        // Without this registration a key of the list type, such as the one passed to load below,
        // would not reach MAT_fn_lLoadTextureList.
        LOA_fn_lRegisterLoader(MAT_C_TypeTextureList, MAT_fn_lLoadTextureList);
    }
    // The four textures share the same 8 x 8 texels and differ in key alone. The tests that call
    // this use the entry under kListKey as a record of the wrong type; the lists they read come
    // from bytes passed to read.
    void openTextures() {
        namespace tw = texwriters;
        tw::Texture t;
        t.width = t.height = 8;
        t.levelData = tw::patternLevels(5, 8, 8, 1);
        bigbuild::Entry listEntry;
        listEntry.key = kListKey;
        listEntry.type = MAT_C_TypeTextureList;
        listEntry.keys = {1, 2};
        listEntry.payload = tw::writeTextureListPayload({listEntry.keys, -1, 8});
        std::vector<bigbuild::Entry> entries{listEntry};
        for (uint32_t key = 1; key <= 4; ++key) entries.push_back(textureEntry(key, tw::writeTexture(t)));
        open(entries);
    }
    // Reads a list from entry bytes and waits for its textures.
    static MAT_st_TextureList* read(const std::vector<uint8_t>& entry, size_t size, uint32_t listKey) {
        LOA_cl_Record record = LOA_fn_oRecordOfBytes(entry.data(), uint32_t(size), "texture list");
        MAT_st_TextureList* list = MAT_fn_pstReadTextureList(record, listKey);
        LOA_fn_vFlush();
        return list;
    }
    // How many of the textures 1 to 4 are loaded.
    static int loadedTextures() {
        int n = 0;
        // The index found for a key is used unchecked, so openTextures must have run first. An
        // entry counts as loaded while it holds an address.
        for (uint32_t key = 1; key <= 4; ++key)
            n += BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, key)].m_pvAddress != nullptr;
        return n;
    }
};

// The keys cycle through the four textures in the file, 1, 2, 3, 4, 1 and so on. With n = 255 the
// last key is 1 + 254 % 4 = 3, and key 1 comes up 64 times.
std::vector<uint32_t> KeyRange(uint32_t n) {
    std::vector<uint32_t> keys(n);
    for (uint32_t i = 0; i < n; ++i) keys[i] = 1 + i % 4;
    return keys;
}

TEST_F(TextureListTest, TheCountIsTheSmallerOfKeysAndItemsAndDamageIsRefused) {
    struct Case {
        const char* name;
        texwriters::TextureList list;
        int count;  // -1: refused
    };
    // The limit of 255 applies to the smaller of the two numbers: 256 keys with 256 items are
    // refused, while 256 keys with 255 items give a list of 255.
    const std::vector<Case> cases{
        {"three keys, three items", {{1, 2, 3}, -1, 8}, 3},
        {"more items than keys", {{1, 2, 3}, 5, 8}, 3},
        {"more keys than items", {{1, 2, 3, 4, 1}, 2, 8}, 2},
        {"a part item is not counted", {{1, 2}, 1, 10}, 1},
        {"empty list", {{}, 0, 8}, 0},
        {"header cut short", {{1}, 0, 7}, -1},
        {"255 textures", {KeyRange(255), -1, 8}, 255},
        {"256 textures", {KeyRange(256), -1, 8}, -1},
        {"256 keys, 255 items", {KeyRange(256), 255, 8}, 255},
    };
    openTextures();
    // Taken once before the loop, so a reference to the default texture leaked by one case also
    // shows in the cases after it.
    const uint16_t defaults = MAT_g_pstDefaultTexture->m_uwRefCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> entry = texwriters::writeTextureListEntry(c.list);
        MAT_st_TextureList* list = read(entry, entry.size(), 0x21267);
        if (c.count < 0) {
            EXPECT_EQ(list, nullptr);
            // A refused list leaves no texture loaded, so there is nothing to give back.
            EXPECT_EQ(loadedTextures(), 0);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->m_ucCount, c.count);
        uint32_t references = 0;
        for (uint32_t i = 0; i < list->m_ucCount; ++i) {
            ASSERT_NE(list->m_ppstTextures[i], nullptr);
            EXPECT_NE(list->m_ppstTextures[i], MAT_g_pstDefaultTexture);
            // Counts the later places that hold the same texture as place 0, which is skipped here
            // and added as the + 1 below. For 255 keys that makes 63 + 1 = 64 references; for a
            // list of textures 1 and 2 it makes 0 + 1.
            if (i == 0 || list->m_ppstTextures[i] != list->m_ppstTextures[0]) continue;
            ++references;
        }
        // An empty list has no first texture to look at.
        if (c.count > 0) {
            EXPECT_EQ(list->m_ppstTextures[0]->m_uwRefCount, references + 1);
        }
        // The list was read directly, without LOA_k_AddReference, so the test sets its one
        // reference by hand; the release then frees the list and what it holds.
        list->m_uwRefCount = 1;
        MAT_fn_vReleaseTextureList(list);
        // Every reference came back: each texture went with its last one.
        EXPECT_EQ(loadedTextures(), 0);
        EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults);
    }
}

TEST_F(TextureListTest, KeysThatDoNotFitTheEntryAndEmptyEntriesGiveNothing) {
    openTextures();
    // 36 bytes are 4 for the key count, 12 for the three keys and 20 of payload. The 200 keys
    // claimed below would need 800 bytes for the keys alone.
    std::vector<uint8_t> entry = texwriters::writeTextureListEntry({{1, 2, 3}, -1, 8});
    entry[0] = 200;  // 200 keys in an entry of 36 bytes
    EXPECT_EQ(read(entry, entry.size(), 1), nullptr);
    // Sizes 0 to 3 end inside the key count itself, so the count must not be read before the size
    // is checked.
    for (size_t cut = 0; cut < 4; ++cut) EXPECT_EQ(read(entry, cut, 1), nullptr);
    EXPECT_EQ(loadedTextures(), 0);
}

TEST_F(TextureListTest, AMissingKeyOrARecordOfAnotherTypeHoldsTheDefaultTexture) {
    openTextures();
    // The capture has to exist before the read, which is when the type error is reported.
    kit::DbgCapture capture;
    // 500 is not in the file; the list's own key names a texture list.
    const std::vector<uint8_t> entry = texwriters::writeTextureListEntry({{1, 500, kListKey, 1}, -1, 8});
    const uint16_t defaults = MAT_g_pstDefaultTexture->m_uwRefCount;
    MAT_st_TextureList* list = read(entry, entry.size(), 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_ucCount, 4);
    ASSERT_NE(list->m_ppstTextures[0], nullptr);
    EXPECT_NE(list->m_ppstTextures[0], MAT_g_pstDefaultTexture);
    // Key 1 stands first and last in the list, and each place holds its own reference to the one
    // record.
    EXPECT_EQ(list->m_ppstTextures[0]->m_uwRefCount, 2);
    EXPECT_EQ(list->m_ppstTextures[1], MAT_g_pstDefaultTexture);
    EXPECT_EQ(list->m_ppstTextures[2], MAT_g_pstDefaultTexture);
    EXPECT_EQ(list->m_ppstTextures[3], list->m_ppstTextures[0]);
    // Two places fell back to the default texture, key 500 and the list's own key, and each took a
    // reference.
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults + 2);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key 00000500 is a record of type 0x5313, not of the type 0x50E1"));
    // Nothing was built for the refused key.
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kListKey)].m_pvAddress, nullptr);
    list->m_uwRefCount = 1;
    MAT_fn_vReleaseTextureList(list);
    EXPECT_EQ(MAT_g_pstDefaultTexture->m_uwRefCount, defaults);
    EXPECT_EQ(loadedTextures(), 0);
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

    // LOA_k_AddReference gives the list its first reference, so unlike the lists read from bytes
    // it needs no count set by hand.
    auto* list = static_cast<MAT_st_TextureList*>(load(0x500, LOA_k_AddReference));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_uwRefCount, 1);
    ASSERT_EQ(list->m_ucCount, 3);
    // Places 0 and 2 have different keys, so they hold separate records with one reference each,
    // although the texels are equal.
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
    // The list is freed by now; its pointer is merely looked up as a value, and -1 says that no
    // entry still records it.
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, list), -1);
}

TEST_F(TextureListTest, AnEntryWithoutDataGivesNull) {
    bigbuild::Entry listEntry;
    listEntry.key = 0x600;
    listEntry.type = MAT_C_TypeTextureList;
    listEntry.noData = true;
    open({listEntry});
    // The load function is called by hand with the entry's index, so the null is its own answer
    // and not one made by the loader around it.
    EXPECT_EQ(MAT_fn_lLoadTextureList(BIG_fn_lFindKey(BIG_g_pstReader, 0x600), {}), nullptr);
}

}  // namespace
