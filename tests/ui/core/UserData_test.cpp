/*
 * Tests the tagged value type Variant and UserData, the keyed container that stores such values on
 * an object. The first tests set, copy and compare loose variants; the later ones store variants
 * under names or hashed keys and read them back through typed getters. Ownership differs between
 * the two layers: a variant owns its strings and string ids but only shares links and pointers,
 * while a stored item owns its link. The fixture completes registration before each test body
 * runs.
 */
#include "ui/core/detail/UserData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "tests/kit/Kit.h"
#include "tests/ui/core/ProbeKit.h"
#include "ui/core/detail/Registration.h"

namespace {

using quarn::FullLink;
using quarn::Id;
using quarn::Variant;

class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override { quarn::CompleteRegistration(); }
};

// Appends the ids in the given order. The caller owns the result and has to delete it, because a
// variant that holds it will not.
FullLink* MakeLink(std::initializer_list<uint32_t> ids) {
    auto* link = new FullLink();
    for (uint32_t id : ids) link->AppendId(id);
    return link;
}

// One row per kind: how to set a value, a second value of the same kind,
// and the payload size.
struct KindCase {
    uint32_t kind;
    std::function<void(Variant&)> setA;
    std::function<void(Variant&)> setB;  // differs from A
    // Size in bytes after setA. For strings it depends on the text: u"wide" gives 2 * 4 +
    // sizeof(quarn::WString), so a changed text needs a changed number.
    uint32_t payloadSize;
};

TEST_F(UserDataTest, EveryKindCopiesAndCompares) {
    // Each pair serves as A and B of one link kind and differs in a single id, as {1, 2} and {1,
    // 3} do for kind 17. Variants borrow the links, so these must outlive the loop.
    FullLink* links[6] = {MakeLink({1, 2}),    MakeLink({1, 3}), MakeLink({1, 2, 3}),
                          MakeLink({1, 2, 4}), MakeLink({5}),    MakeLink({6})};
    int target1 = 0, target2 = 0;
    const std::vector<KindCase> cases = {
        {1, [](Variant& v) { v.SetUnsigned(0x80000001u); }, [](Variant& v) { v.SetUnsigned(1); }, 4},
        {2, [](Variant& v) { v.SetInt(-7); }, [](Variant& v) { v.SetInt(7); }, 4},
        {3, [](Variant& v) { v.SetUnsignedShort(0xFFFF); }, [](Variant& v) { v.SetUnsignedShort(1); }, 2},
        {4, [](Variant& v) { v.SetShort(-2); }, [](Variant& v) { v.SetShort(2); }, 2},
        {5, [](Variant& v) { v.SetUnsignedChar(200); }, [](Variant& v) { v.SetUnsignedChar(20); }, 1},
        {6, [](Variant& v) { v.SetSignedChar(-3); }, [](Variant& v) { v.SetSignedChar(3); }, 1},
        {7, [](Variant& v) { v.SetFloat(0.5f); }, [](Variant& v) { v.SetFloat(0.75f); }, 4},
        {8, [](Variant& v) { v.SetChar('a'); }, [](Variant& v) { v.SetChar('b'); }, 1},
        {9, [](Variant& v) { v.SetWideChar(0x263A); }, [](Variant& v) { v.SetWideChar(0x263B); }, 2},
        {10, [](Variant& v) { v.SetWideString(quarn::WString(u"wide")); },
         [](Variant& v) { v.SetWideString(quarn::WString(u"wider")); }, 2 * 4 + sizeof(quarn::WString)},
        {11, [](Variant& v) { v.SetWord11(11); }, [](Variant& v) { v.SetWord11(12); }, 4},
        {12, [](Variant& v) { v.SetBool(true); }, [](Variant& v) { v.SetBool(false); }, 1},
        {13, [](Variant& v) { v.SetUnsigned13(13); }, [](Variant& v) { v.SetUnsigned13(14); }, 4},
        {14, [](Variant& v) { v.SetWord14(14); }, [](Variant& v) { v.SetWord14(15); }, 4},
        {15, [](Variant& v) { v.SetWord15(15); }, [](Variant& v) { v.SetWord15(16); }, 4},
        {16, [](Variant& v) { v.SetString(quarn::String("narrow")); },
         [](Variant& v) { v.SetString(quarn::String("narrower")); }, 6 + sizeof(quarn::String)},
        {17, [&](Variant& v) { v.SetAreaLink(links[0]); }, [&](Variant& v) { v.SetAreaLink(links[1]); }, 4},
        {18, [&](Variant& v) { v.SetElementLink(links[2]); }, [&](Variant& v) { v.SetElementLink(links[3]); }, 4},
        {19,
         [](Variant& v) {
             v.SetStringId({1, 2});
         },
         [](Variant& v) {
             v.SetStringId({1, 3});
         },
         8},
        {20, [&](Variant& v) { v.SetPointer(&target1); }, [&](Variant& v) { v.SetPointer(&target2); }, 4},
        {21, [&](Variant& v) { v.SetKeyframeLink(links[4]); }, [&](Variant& v) { v.SetKeyframeLink(links[5]); }, 4},
    };
    // Kinds 1 to 21 need one row each; without this check a dropped row would pass unnoticed.
    ASSERT_EQ(cases.size(), 21u);
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        Variant a, b, other;
        c.setA(a);
        c.setB(other);
        EXPECT_EQ(a.GetKind(), c.kind);
        EXPECT_EQ(a.GetPayloadSize(), c.payloadSize);
        b.Assign(a);
        EXPECT_EQ(b.GetKind(), c.kind);
        EXPECT_TRUE(a.Equals(b));
        EXPECT_TRUE(b.Equals(a));
        EXPECT_FALSE(a.Equals(other));
        Variant copy(a);
        EXPECT_TRUE(copy.Equals(a));
        // A copy owns its own string or string id.
        if (c.kind == 10) {
            EXPECT_NE(copy.GetWideString(), a.GetWideString());
        }
        if (c.kind == 16) {
            EXPECT_NE(copy.GetString(), a.GetString());
        }
        if (c.kind == 19) {
            EXPECT_NE(copy.GetStringId(), a.GetStringId());
        }
        // Links and pointers are shared.
        if (Variant::IsLinkKind(c.kind)) {
            EXPECT_EQ(copy.GetLink(), a.GetLink());
        }
        // A variant of another kind is never equal, even with the same word.
        Variant differentKind;
        // Kind 1 is paired with 2 and the others with 1, so the kinds differ while the word is
        // carried over. The row for kind 3 compares 0xFFFF as kind 3 with 0xFFFF as kind 1. The
        // cast keeps the low 32 bits of the raw word.
        differentKind.SetFromWord(c.kind == 1 ? 2 : 1, static_cast<uint32_t>(a.GetRawWord()));
        EXPECT_FALSE(a.Equals(differentKind));
        // Reset must leave a link alone: copy still shares it, and the array deletes each link
        // once after the loop.
        a.Reset();
        EXPECT_EQ(a.GetKind(), 0u);
        EXPECT_EQ(a.GetPayloadSize(), 0u);
    }
    for (FullLink* link : links) delete link;
}

TEST_F(UserDataTest, EmptyVariantsAndFloatEpsilon) {
    Variant e1, e2;
    // Kind 0 holds nothing to compare, so an empty variant is unequal even to itself. Use GetKind,
    // not Equals, to find out whether a variant is empty.
    EXPECT_FALSE(e1.Equals(e2));
    EXPECT_FALSE(e1.Equals(e1));
    // One float step above 0.5 is 2^-24, below the epsilon of 2^-23, so the two count as equal.
    // One step above 1.0 is exactly 2^-23 and counts as different. The limit is therefore
    // exclusive and does not scale with the values.
    Variant half, nextHalf, one, nextOne;
    half.SetFloat(0.5f);
    nextHalf.SetFloat(std::nextafter(0.5f, 1.0f));
    one.SetFloat(1.0f);
    nextOne.SetFloat(std::nextafter(1.0f, 2.0f));
    EXPECT_TRUE(half.Equals(nextHalf));
    EXPECT_FALSE(one.Equals(nextOne));
    // Null links equal only null links.
    Variant nullLink, nullLink2, realLink;
    // A null link still has the area link kind, so it is a value: two of them are equal although
    // two empty variants are not.
    nullLink.SetAreaLink(nullptr);
    nullLink2.SetAreaLink(nullptr);
    FullLink* link = MakeLink({1});
    realLink.SetAreaLink(link);
    EXPECT_TRUE(nullLink.Equals(nullLink2));
    EXPECT_FALSE(nullLink.Equals(realLink));
    delete link;
}

TEST_F(UserDataTest, WordsConvertToTheKindsWidthAndUnknownKindsAreRefused) {
    // The field word goes in and stored is what GetWord must give back. Narrow kinds keep their
    // low bytes and read back without sign extension: kind 4 turns 0x1234FFFE into 0xFFFE, not
    // 0xFFFFFFFE.
    struct Case {
        uint32_t kind;
        uint32_t word;
        uint32_t stored;
    } cases[] = {{1, 0xDEADBEEF, 0xDEADBEEF},
                 {2, 0xFFFFFFFF, 0xFFFFFFFF},
                 {3, 0x12345678, 0x5678},
                 {4, 0x1234FFFE, 0xFFFE},
                 {5, 0x1FF, 0xFF},
                 {6, 0x180, 0x80},
                 {7, 0x3F000000, 0x3F000000},
                 {8, 0x141, 0x41},
                 {9, 0xABCD1234, 0x1234},
                 {11, 7, 7},
                 {12, 0x101, 0x01},
                 {13, 13, 13},
                 {14, 14, 14},
                 {15, 15, 15}};
    for (const Case& c : cases) {
        Variant v;
        EXPECT_TRUE(v.SetFromWord(c.kind, c.word)) << c.kind;
        EXPECT_EQ(v.GetKind(), c.kind);
        EXPECT_EQ(v.GetWord(), c.stored) << c.kind;
        Variant same;
        same.SetFromWord(c.kind, c.stored);
        EXPECT_TRUE(v.Equals(same));
    }
    Variant f;
    // Kind 7 takes the word as the float's bit pattern, not as a number to convert: 0x3F000000 has
    // sign 0, exponent 126 and mantissa 0, which is 2^(126-127) = 0.5.
    f.SetFromWord(7, 0x3F000000);
    EXPECT_FLOAT_EQ(f.GetFloat(), 0.5f);
    Variant s;
    s.SetFromWord(4, 0xFFFE);
    Variant viaSetter;
    viaSetter.SetShort(-2);
    EXPECT_TRUE(s.Equals(viaSetter));

    kit::DbgCapture capture;
    Variant v;
    // A known value goes in first, so the loop can show that a refused word leaves both kind and
    // value as they were.
    v.SetInt(5);
    for (uint32_t kind : {22u, 23u, 255u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(v.SetFromWord(kind, 1)) << kind;
        EXPECT_EQ(v.GetKind(), 2u);
        EXPECT_EQ(v.GetInt(), 5);
    }
    EXPECT_TRUE(capture.contains(DBG_k_Error, "unknown kind 22"));
    // Kinds that own or point to something do not come from a word.
    for (uint32_t kind : {10u, 16u, 17u, 18u, 19u, 20u, 21u}) EXPECT_FALSE(v.SetFromWord(kind, 1)) << kind;
    EXPECT_EQ(v.GetInt(), 5);
    // Kind 0 is accepted and empties the variant; the word 123 is ignored.
    EXPECT_TRUE(v.SetFromWord(0, 123));
    EXPECT_EQ(v.GetKind(), 0u);
}

TEST_F(UserDataTest, StringSettersReuseOrReleaseTheirObjects) {
    Variant narrow, source;
    narrow.SetString(quarn::String("first"));
    // Kept to compare addresses after Assign. Storing a value of the same kind writes into the
    // existing object, so this pointer stays valid but shows the new text.
    const quarn::String* object = narrow.GetString();
    source.SetString(quarn::String("second"));
    narrow.Assign(source);
    EXPECT_EQ(narrow.GetString(), object);  // the same string object, new text
    EXPECT_EQ(*narrow.GetString(), "second");

    Variant wide;
    wide.SetWideString(quarn::WString(u"wide"));
    wide.Assign(source);  // the wide string is released (LeakSanitizer sees it)
    EXPECT_EQ(wide.GetKind(), Variant::kString);
    EXPECT_EQ(wide.GetWideString(), nullptr);
    EXPECT_EQ(*wide.GetString(), "second");

    Variant id;
    id.SetStringId({1, 2});
    // The id block follows the same rule: {3, 4} is written in place. SetInt then changes the kind
    // and gives the block up, so the pointer must not be read after that.
    const quarn::StringResourceExternalId* block = id.GetStringId();
    id.SetStringId({3, 4});
    EXPECT_EQ(id.GetStringId(), block);
    EXPECT_EQ(id.GetStringId()->m_uiStringId, 4u);
    id.SetInt(1);
    EXPECT_EQ(id.GetStringId(), nullptr);
}

TEST_F(UserDataTest, ContainerKeepsOneItemPerKeyInOrder) {
    // Lookups, a failed replace and a removal all work without a container and do not create one,
    // so m_pUserData is still null after them.
    quarn::UserData object;
    EXPECT_EQ(object.GetUserDataCount(), 0u);
    EXPECT_FALSE(object.HasUserData("a"));
    EXPECT_EQ(object.FindUserData("a"), nullptr);
    Variant v;
    EXPECT_FALSE(object.ReplaceUserData("a", v));
    object.RemoveUserData("a");
    EXPECT_EQ(object.m_pUserData, nullptr);

    v.SetInt(1);
    object.SetUserData("a", v);
    v.SetInt(2);
    object.SetUserData("b", v);
    v.SetInt(3);
    object.SetUserData("c", v);
    v.SetInt(10);
    object.SetUserData("a", v);  // same name: replaces
    ASSERT_EQ(object.GetUserDataCount(), 3u);
    int32_t out = 0;
    EXPECT_TRUE(object.GetUserDataInt("a", out));
    EXPECT_EQ(out, 10);
    // Removing the middle item keeps the order and closes the gap: "c" moves from index 2 to 1, so
    // an index held across a removal may name another item.
    object.RemoveUserData("b");
    ASSERT_EQ(object.GetUserDataCount(), 2u);
    EXPECT_EQ(object.GetUserDataItem(0)->m_Key, quarn::HashName("a"));
    EXPECT_EQ(object.GetUserDataItem(1)->m_Key, quarn::HashName("c"));
    // Empty names and key 0 store nothing.
    object.SetUserData("", v);
    object.SetUserData(Id(0), v);
    EXPECT_EQ(object.GetUserDataCount(), 2u);
    // Replace of a missing key answers false even with a container.
    EXPECT_FALSE(object.ReplaceUserData("zzz", v));
    v.SetInt(11);
    EXPECT_TRUE(object.ReplaceUserData("c", v));
    // The container stays when its items are gone.
    object.RemoveUserData("a");
    object.RemoveUserData("c");
    // A non-null m_pUserData therefore does not mean that there is data; the count has to be
    // asked.
    EXPECT_NE(object.m_pUserData, nullptr);
    EXPECT_EQ(object.GetUserDataCount(), 0u);
}

TEST_F(UserDataTest, NamesWithTheSameCrcShareOneItem) {
    // "plumless" and "buckeroo" are two texts with one CRC-32.
    ASSERT_EQ(quarn::HashName("plumless"), quarn::HashName("buckeroo"));
    // Items are found by the hash alone, so the second store replaces the first and reading under
    // the first name gives 2.
    quarn::UserData object;
    Variant v;
    v.SetInt(1);
    object.SetUserData("plumless", v);
    v.SetInt(2);
    object.SetUserData("buckeroo", v);
    EXPECT_EQ(object.GetUserDataCount(), 1u);
    int32_t out = 0;
    EXPECT_TRUE(object.GetUserDataInt("plumless", out));
    EXPECT_EQ(out, 2);
}

TEST_F(UserDataTest, TypedGettersCheckTheKind) {
    quarn::UserData object;
    Variant v;
    v.SetFloat(1.5f);
    object.SetUserData("f", v);
    // The value 77 would reveal a getter that writes its output despite the wrong kind. On failure
    // the caller's variable keeps its old value.
    int32_t i = 77;
    EXPECT_FALSE(object.GetUserDataInt("f", i));
    EXPECT_EQ(i, 77);
    float f = 0;
    EXPECT_TRUE(object.GetUserDataFloat("f", f));
    EXPECT_EQ(f, 1.5f);
    bool b = true;
    EXPECT_FALSE(object.GetUserDataBool("f", b));
    EXPECT_FALSE(object.GetUserDataFloat("missing", f));
    // Unlike the typed getters, GetUserDataWord hands out the raw bits of a float. 1.5f has sign
    // 0, exponent 127 and mantissa 0x400000, which packs to 0x3FC00000.
    uintptr_t word = 0;
    EXPECT_TRUE(object.GetUserDataWord(quarn::HashName("f"), word));
    EXPECT_EQ(word, 0x3FC00000u);
    quarn::String text("untouched");
    EXPECT_FALSE(object.GetUserDataString("f", text));
    EXPECT_EQ(text, "untouched");
}

TEST_F(UserDataTest, AddUserDataOfTypeStoresDefaults) {
    quarn::UserData object;
    // Indexed by type code; the entry is the variant kind stored for it. The two numberings are
    // separate: code 0 gives kind 17 and code 8 gives kind 12.
    const uint32_t kinds[] = {17, 18, 2, 7, 16, 19, 20, 21, 12};
    const char* names[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
    for (uint32_t code = 0; code <= 8; ++code) {
        EXPECT_TRUE(object.AddUserDataOfType(names[code], code));
        EXPECT_EQ(object.FindUserData(names[code])->GetKind(), kinds[code]) << code;
    }
    EXPECT_FALSE(object.AddUserDataOfType("c9", 9));
    EXPECT_FALSE(object.HasUserData("c9"));
    quarn::String text;
    EXPECT_TRUE(object.GetUserDataString("c4", text));
    EXPECT_EQ(text, "dummy");
    quarn::StringResourceExternalId id{7, 7};
    EXPECT_TRUE(object.GetUserDataStringId(quarn::HashName("c5"), id));
    EXPECT_EQ(id, (quarn::StringResourceExternalId{0, 0}));
    // The item exists and has the right kind, but its null link leads to no object, so the getter
    // fails just as it does for a missing item.
    quarn::NamedObject* area = nullptr;
    EXPECT_FALSE(object.GetUserDataArea("c0", area));  // a null link
}

TEST_F(UserDataTest, CopyFromCopiesTheIdOnly) {
    quarn::UserData source, target, owner;
    source.m_Id = quarn::HashName("source");
    Variant v;
    v.SetInt(1);
    source.SetUserData("only in source", v);
    // The target gets an owner and an item of its own first, so a CopyFrom that took more than the
    // id would be noticed.
    target.m_pOwner = &owner;
    target.SetUserData("only in target", v);
    target.CopyFrom(source);
    EXPECT_EQ(target.GetId(), quarn::HashName("source"));
    EXPECT_EQ(target.GetOwner(), &owner);
    EXPECT_TRUE(target.HasUserData("only in target"));
    EXPECT_FALSE(target.HasUserData("only in source"));
    // From an object that is not named: nothing.
    FullLink link;
    target.CopyFrom(link);
    EXPECT_EQ(target.GetId(), quarn::HashName("source"));
}

TEST_F(UserDataTest, ItemsOwnTheirLinks) {
    probekit::Plain areaObject;
    areaObject.m_Id = quarn::HashName("area");
    quarn::UserData object;
    // Not deleted in this test, because the item owns the link once SetUserData has stored it. The
    // variant v keeps the same pointer without owning it and must not be followed after the
    // replacement near the end.
    FullLink* link = new FullLink();
    link->SetTarget(nullptr);
    link->AppendTarget(nullptr);      // package (not loaded in this test)
    link->AppendTarget(&areaObject);  // area
    Variant v;
    v.SetAreaLink(link);
    object.SetUserData("target", v);
    quarn::NamedObject* area = nullptr;
    EXPECT_TRUE(object.GetUserDataArea("target", area));
    EXPECT_EQ(area, &areaObject);
    quarn::NamedObject* element = nullptr;
    EXPECT_FALSE(object.GetUserDataElement("target", element));  // an area link is not an element link

    // Storing the very link again keeps it alive.
    EXPECT_TRUE(object.ReplaceUserData("target", v));
    EXPECT_TRUE(object.GetUserDataArea("target", area));

    // Copying an item gives the copy a link of its own.
    quarn::UserDataItem copy;
    // Item assignment duplicates the link where a variant copy shares it, since two owners would
    // delete it twice. Equals still holds because links compare by content, not by address.
    copy = *object.GetUserDataItem(0);
    EXPECT_NE(copy.m_Value.GetLink(), link);
    EXPECT_TRUE(copy.m_Value.Equals(object.GetUserDataItem(0)->m_Value));
    // Replacing the value deletes the old link (LeakSanitizer and ASan see it).
    Variant number;
    number.SetInt(1);
    object.SetUserData("target", number);
    EXPECT_FALSE(object.GetUserDataArea("target", area));
    // ReleaseLink clears the link but keeps the kind, so copy ends as a null area link and not as
    // an empty variant.
    copy.ReleaseLink();
    EXPECT_EQ(copy.m_Value.GetKind(), Variant::kAreaLink);
    EXPECT_EQ(copy.m_Value.GetLink(), nullptr);
}

}  // namespace
