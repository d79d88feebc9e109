/*
 * Checks the look-up from key text to property id, the trie behind it and the table of property
 * entries. The trie is compared with a plain linear search on real keys and on generated near
 * misses, then built directly from small key lists to exercise single entries, shared prefixes and
 * refused texts. Probe texts are mostly placed in heap blocks of their exact size, which lets a
 * memory checker notice a read past the terminator. The last tests cover id limits, entry contents
 * and how a qualifier is replaced or accepted for a property.
 */
#include "ui/core/detail/PropertyId.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/Kit.h"
#include "ui/core/detail/Registration.h"

namespace {

using quarn::PropertyId;

// The look-up the trie must agree with: an exact comparison with every KEY text.
int32_t BruteForce(const std::string& text) {
    // The search starts at 1 because 0 is the answer for not found; the text of entry 0 must
    // therefore count as a miss.
    for (int32_t id = 1; id < quarn::kPropertyIdCount; ++id)
        if (text == quarn::GetPropertyKeyName(id)) return id;
    return 0;
}

// Near misses of a text: one character less or more, one changed, case.
std::vector<std::string> NearMisses(const std::string& key) {
    // The key must not be empty, since substr(1) throws on an empty string.
    std::vector<std::string> out;
    out.push_back(key.substr(0, key.size() - 1));
    out.push_back(key.substr(1));
    for (char extra : {'A', '_', '0', 'Z', 'a', ' '}) out.push_back(key + extra);
    // Each position takes the 48 ASCII characters from '0' to '_', which cover digits, capitals,
    // the underscore and the punctuation between them. A character already in that range is also
    // replaced by itself, so the key appears among its own near misses. Callers must work out the
    // expected answer for each text instead of assuming 0.
    for (size_t i = 0; i < key.size(); ++i)
        for (char c = '0'; c <= '_'; ++c) {
            std::string changed = key;
            changed[i] = c;
            out.push_back(changed);
        }
    std::string lower = key;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.push_back(lower);
    return out;
}

// A text in a heap block of exactly its size, so that a read past its zero
// is caught.
struct ExactText {
    char* text;
    explicit ExactText(const std::string& s) : text(static_cast<char*>(std::malloc(s.size() + 1))) {
        std::memcpy(text, s.c_str(), s.size() + 1);
    }
    ~ExactText() { std::free(text); }
    // The destructor frees the block, so a copy would free it a second time.
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
};

TEST(PropertyIdTable, TrieAgreesWithBruteForceOnEveryIdAndNearMisses) {
    for (int32_t id = 1; id < quarn::kPropertyIdCount; ++id) {
        const std::string key = quarn::GetPropertyKeyName(id);
        ExactText exact(key);
        EXPECT_EQ(quarn::FindPropertyIdByKeyName(exact.text), id) << key;
        for (const std::string& miss : NearMisses(key)) {
            ExactText text(miss);
            // The expected id comes from the linear search, as a generated text may itself be a
            // key.
            EXPECT_EQ(quarn::FindPropertyIdByKeyName(text.text), BruteForce(miss)) << miss;
        }
    }
    // "TEXT" and "TEXT_" only begin real keys such as TEXT_BOLD, so reaching the end of the text
    // partway down the trie must not count as a hit.
    for (const char* text : {"", "NONE", "frame_rate", "FRAME_RATE ", "TEXT_", "TEXT", "_", "0", "?", "\x7f"})
        EXPECT_EQ(quarn::FindPropertyIdByKeyName(text), 0) << text;
    EXPECT_TRUE(quarn::CheckKeyNameLookup());
}

// These ids are literals, so the test fails if the table is renumbered, which the comparison with
// the linear search would not notice. INSTANCE_OBJECT is a whole prefix of INSTANCE_OBJECT_TIMING,
// and each must still answer its own id.
TEST(PropertyIdTable, KnownKeys) {
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("FRAME_RATE"), 68);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("FRAME_RAT"), 0);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("FRAME_RATES"), 0);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("TEXT_BOLD"), 40);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("TEXT_ITALIC"), 41);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("INSTANCE_OBJECT"), 77);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("INSTANCE_OBJECT_TIMING"), 78);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("ID"), 2);
    EXPECT_EQ(quarn::FindPropertyIdByKeyName("INPUT_STATE"), 93);
}

TEST(KeyNameTrie, OneEntryTableReadsNothingPastItsEnd) {
    // The key itself lives in an exact block too: a look-up that compared
    // past either end would be caught.
    ExactText key("ORIGIN");
    // The trie answers the position in this array plus one, so the sole key answers 1 and 0 stays
    // free for a miss.
    const char* keys[] = {key.text};
    quarn::KeyNameTrie trie(keys, 1);
    // Six characters take one node, not one node each.
    EXPECT_EQ(trie.GetNodeCount(), 1u);
    for (const char* hit : {"ORIGIN"}) {
        ExactText text(hit);
        EXPECT_EQ(trie.Find(text.text), 1);
    }
    // The misses end early, run on, differ in the last character, differ in the first, or continue
    // with a character below the range of key texts.
    for (const char* miss : {"", "O", "ORIGI", "ORIGINS", "ORIGIN_X", "ORIGIM", "P", "ORIGIN\x01"}) {
        ExactText text(miss);
        EXPECT_EQ(trie.Find(text.text), 0) << miss;
    }
}

TEST(KeyNameTrie, RunsSplitWhereTextsPart) {
    // Shared prefixes of several lengths, inserted in an order that splits
    // compressed runs more than once.
    const std::vector<std::string> texts = {"ABCDEFG", "ABCDXYZ", "ABCDEFH", "AB", "ABCDE", "B", "ABCDEFGH", "ABX"};
    std::vector<ExactText*> blocks;
    std::vector<const char*> keys;
    for (const auto& t : texts) {
        // ExactText can be neither copied nor moved, so each one is allocated on its own and the
        // vector holds pointers. The keys borrow these texts, which is why the blocks are deleted
        // only after the last look-up.
        blocks.push_back(new ExactText(t));
        keys.push_back(blocks.back()->text);
    }
    // ABCDEFG and ABCDXYZ part after ABCD, ABCDEFH then parts from the first after ABCDEF, and AB
    // and ABCDE end inside text already stored.
    quarn::KeyNameTrie trie(keys.data(), static_cast<uint32_t>(keys.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(trie.Find(keys[i]), static_cast<int32_t>(i + 1)) << texts[i];
        for (const std::string& miss : NearMisses(texts[i])) {
            // A near miss of one text can be another: changing the last letter of ABCDEFG to H
            // gives ABCDEFH, whose answer is 3, and dropping the last letter of ABCDEFGH gives
            // ABCDEFG, whose answer is 1.
            int32_t expected = 0;
            for (size_t j = 0; j < texts.size(); ++j)
                if (texts[j] == miss) expected = static_cast<int32_t>(j + 1);
            ExactText text(miss);
            EXPECT_EQ(trie.Find(text.text), expected) << miss;
        }
    }
    // Eight texts may use at most nine nodes, however often their runs were split.
    EXPECT_LE(trie.GetNodeCount(), texts.size() + 1);
    for (ExactText* b : blocks) delete b;
}

TEST(KeyNameTrie, RefusesTextsThatAreNotKeyTexts) {
    // The capture has to exist before the trie, because refused texts are reported while it is
    // being built.
    kit::DbgCapture capture;
    const char* keys[] = {"GOOD", "bad", "GOOD", "", "ALSO_GOOD"};
    quarn::KeyNameTrie trie(keys, 5);
    EXPECT_EQ(trie.Find("GOOD"), 1);
    // A refused text still uses up its position, so ALSO_GOOD answers 5 and not 2. The first GOOD
    // likewise keeps 1 when its duplicate is turned down.
    EXPECT_EQ(trie.Find("ALSO_GOOD"), 5);
    EXPECT_EQ(trie.Find("bad"), 0);
    // One error each for the lowercase text, the repeated GOOD and the empty text.
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 3u);
}

TEST(PropertyIdTable, TheRealTrieFitsItsNodes) {
    std::vector<const char*> keys;
    // Starting at id 1 makes array position plus one equal to the id.
    for (int32_t id = 1; id < quarn::kPropertyIdCount; ++id) keys.push_back(quarn::GetPropertyKeyName(id));
    quarn::KeyNameTrie trie(keys.data(), static_cast<uint32_t>(keys.size()));
    EXPECT_LE(trie.GetNodeCount(), 65u);
}

TEST(PropertyIdTable, EntriesAndIds) {
    quarn::CompleteRegistration();
    // Id 0 is not valid and yet has an entry, which is why the loop below starts at 0. The checks
    // sit on both sides of the valid range 1 to 93.
    EXPECT_FALSE(quarn::IsValidPropertyId(0));
    EXPECT_TRUE(quarn::IsValidPropertyId(1));
    EXPECT_TRUE(quarn::IsValidPropertyId(93));
    EXPECT_FALSE(quarn::IsValidPropertyId(94));
    EXPECT_FALSE(quarn::IsValidPropertyId(-1));
    for (int32_t id = 0; id < quarn::kPropertyIdCount; ++id) {
        const quarn::PropertyInfo& info = quarn::GetPropertyInfo(id);
        EXPECT_EQ(info.m_iId, id);
        EXPECT_EQ(info.m_ucKeyLength, std::strlen(info.m_szKey));
        EXPECT_NE(info.m_pValueType, nullptr);
    }
    // Starting from 0 makes the check against 22 fail if the call leaves the length unwritten.
    uint8_t length = 0;
    EXPECT_STREQ(quarn::GetPropertyKeyNameAndLength(PropertyId::TEXT_RELATIVE_OFFSET_Y, &length),
                 "TEXT_RELATIVE_OFFSET_Y");
    EXPECT_EQ(length, 22);
    // Display names are compared exactly, leading spaces and spelling included, so any change to
    // them in the table must be made here as well.
    EXPECT_STREQ(quarn::GetPropertyInfo(PropertyId::TEXTURE_OBJECT).m_szDisplayName, "            Texture Object");
    EXPECT_STREQ(quarn::GetPropertyInfo(PropertyId::ALIGNMENT_VERTICAL).m_szDisplayName, "Vertical Alignement");
    EXPECT_EQ(quarn::GetPropertyValueType(PropertyId::POSITION),
              quarn::SpecificType<quarn::Vector2D<short>>::StaticTypeInfo());
    EXPECT_EQ(quarn::GetPropertyValueType(PropertyId::NAME), quarn::SpecificType<quarn::String>::StaticTypeInfo());
    EXPECT_EQ(quarn::GetPropertyValueType(PropertyId::STRING), quarn::SpecificType<quarn::WString>::StaticTypeInfo());
    EXPECT_EQ(quarn::GetPropertyValueType(PropertyId::NONE), quarn::SpecificType<void>::StaticTypeInfo());
}

TEST(PropertyIdTable, QualifiersAndTheirSubstitution) {
    // These references keep the three values alive, so the raw pointers compared below stay valid.
    quarn::RefPtr<quarn::AnonymousType> voidValue(new quarn::SpecificType<void>());
    quarn::RefPtr<quarn::AnonymousType> idValue(new quarn::SpecificType<quarn::Id>(quarn::Id(5)));
    quarn::RefPtr<quarn::AnonymousType> intValue(new quarn::SpecificType<int>(5));

    // SELECTED: a void qualifier becomes the shared InputType 0xFF value.
    quarn::AnonymousType* selected = quarn::SubstituteVoidQualifier(PropertyId::SELECTED, voidValue.Get());
    // The assertions stop the test before the cast result is dereferenced.
    ASSERT_NE(selected, voidValue.Get());
    ASSERT_NE(quarn::TypeCast<quarn::InputType>(selected), nullptr);
    EXPECT_EQ(quarn::TypeCast<quarn::InputType>(selected)->m_Value.m_ucValue, 0xFF);
    // Only the type is compared for PRESSED, so this check does not demand the same object as for
    // SELECTED.
    EXPECT_EQ(quarn::SubstituteVoidQualifier(PropertyId::PRESSED, voidValue.Get())->GetTypeInfo(),
              selected->GetTypeInfo());
    EXPECT_EQ(quarn::SubstituteVoidQualifier(PropertyId::SELECTED, idValue.Get()), idValue.Get());
    // STRING: void is one of its qualifiers, so it stays.
    EXPECT_EQ(quarn::SubstituteVoidQualifier(PropertyId::STRING, voidValue.Get()), voidValue.Get());
    // BLENDING_MODE has none: anything passes unchanged.
    EXPECT_EQ(quarn::SubstituteVoidQualifier(PropertyId::BLENDING_MODE, voidValue.Get()), voidValue.Get());
    EXPECT_EQ(quarn::SubstituteVoidQualifier(PropertyId::BLENDING_MODE, intValue.Get()), intValue.Get());
    // An id beyond 93 has no qualifiers to consult, and the value comes back unchanged.
    EXPECT_EQ(quarn::SubstituteVoidQualifier(200, voidValue.Get()), voidValue.Get());

    EXPECT_TRUE(quarn::IsAcceptedQualifier(PropertyId::STRING, idValue.Get()));
    EXPECT_TRUE(quarn::IsAcceptedQualifier(PropertyId::STRING, voidValue.Get()));
    EXPECT_FALSE(quarn::IsAcceptedQualifier(PropertyId::STRING, intValue.Get()));
    // A property without qualifiers accepts any value, and so does an invalid id such as -3;
    // MOUSE_OVER, in contrast, refuses an int.
    EXPECT_TRUE(quarn::IsAcceptedQualifier(PropertyId::BLENDING_MODE, intValue.Get()));
    EXPECT_TRUE(quarn::IsAcceptedQualifier(-3, intValue.Get()));
    EXPECT_FALSE(quarn::IsAcceptedQualifier(PropertyId::MOUSE_OVER, intValue.Get()));
}

}  // namespace
