// The XML document records and their registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/ByteStream.h"
#include "engine/world/WOR_XmlDocument.h"
#include "tests/kit/Kit.h"

namespace {

// Builds a record as the reader expects it: a 32-bit key count, that many 32-bit keys, then the
// text, which has neither length nor terminator and so runs to the end of the entry. With the text
// "<a/>" and one key that makes 4 + 4 + 4 = 12 bytes.
std::vector<uint8_t> xmlEntry(const std::string& text, std::vector<uint32_t> keys = {}) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    w.bytes(text.data(), text.size());
    return w.take();
}

// The byte vector is often a temporary and the reader is local, so both are gone when a test looks
// at the result; the record must not point into either.
WOR_st_XmlDocument* read(const std::vector<uint8_t>& bytes) {
    ByteReader r(bytes.data(), bytes.size());
    return WOR_fn_pReadXmlDocument(&r);
}

uint32_t registered() { return BAS_fn_ulGetCount(&WOR_g_stXmlDocuments); }
// Looks the slot up again on each call, because growth can move the storage and a destroy can put
// another document at the same index. The index must be below registered().
WOR_st_XmlDocument* at(uint32_t i) { return *BAS_fn_pGetElement(&WOR_g_stXmlDocuments, i); }

class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { WOR_fn_vInitXmlDocuments(); }
    // Destroys from the end, so no entry is moved into a hole. The documents must go before the
    // registry, because freeing the registry does not free them; the loop ends only because each
    // destroy lowers the count.
    void TearDown() override {
        while (registered()) WOR_fn_vDestroyXmlDocument(at(registered() - 1));
        WOR_fn_vFreeXmlDocuments();
    }
};

TEST_F(XmlDocumentTest, ParsesTheRecordText) {
    EXPECT_EQ(WOR_g_stXmlDocuments.m_ulCapacity, 32u);
    // The text need not end with a zero; keys in the head come before it.
    WOR_st_XmlDocument* doc =
        read(xmlEntry("<?xml version=\"1.0\"?>\n<mission name=\"dock\"><step id=\"3\"/><step id=\"4\"/></mission>",
                      {0x4400, 0x4401}));
    ASSERT_NE(doc, nullptr);
    // Reading registers the document but takes no reference for the caller.
    EXPECT_EQ(doc->m_uwRefCount, 0);
    const TiXmlElement* root = doc->m_oDocument.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "mission");
    EXPECT_STREQ(root->Attribute("name"), "dock");
    int steps = 0;
    for (const TiXmlElement* e = root->FirstChildElement("step"); e; e = e->NextSiblingElement("step")) ++steps;
    EXPECT_EQ(steps, 2);
    ASSERT_EQ(registered(), 1u);
    EXPECT_EQ(at(0), doc);
}

TEST_F(XmlDocumentTest, TextThatDoesNotParseGivesNullWithAMessage) {
    WOR_st_XmlDocument* kept = read(xmlEntry("<a/>"));
    ASSERT_NE(kept, nullptr);
    // Blanks alone are an error, unlike the empty text, which gives an empty document. The last
    // string states its length, 3 + 1 + 4 = 8, so that the bytes after the embedded zero reach the
    // record as well.
    for (const std::string& text : std::vector<std::string>{"<a><b></a>", "<a", "not xml at all <", "   ", std::string("<a>\0</a>", 8)}) {
        kit::DbgCapture capture;
        EXPECT_EQ(read(xmlEntry(text)), nullptr) << text;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "XML document")) << text;
        EXPECT_EQ(registered(), 1u) << text;  // destroyed and removed again
        EXPECT_EQ(at(0), kept);
    }
    // A key count the entry cannot hold.
    std::vector<uint8_t> bytes = xmlEntry("<a/>", {1});
    // Raises the stated count from 1 to 9, which would need 36 bytes of keys where only 8 bytes
    // follow the count.
    bytes[0] = 9;
    kit::DbgCapture capture;
    EXPECT_EQ(read(bytes), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key list"));
    EXPECT_EQ(registered(), 1u);
}

TEST_F(XmlDocumentTest, EmptyRecordYieldsAnEmptyRegisteredDocument) {
    // Three forms of nothing: no bytes at all, not even a count; a count of 0 alone; and a count
    // of 1 with its key but no text.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, xmlEntry(""), xmlEntry("", {0x10})}) {
        WOR_st_XmlDocument* doc = read(bytes);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_oDocument.FirstChild(), nullptr);
        EXPECT_FALSE(doc->m_oDocument.Error());
    }
    EXPECT_EQ(registered(), 3u);
}

TEST_F(XmlDocumentTest, RegistryGrowsPastItsFirstCapacity) {
    std::vector<WOR_st_XmlDocument*> docs;
    for (int i = 0; i < 33; ++i) {
        docs.push_back(read(xmlEntry("<n i=\"" + std::to_string(i) + "\"/>")));
        ASSERT_NE(docs.back(), nullptr);
        // The first 32 documents fill the initial capacity; the read at i = 32 finds no free slot
        // and doubles it to 64.
        EXPECT_EQ(WOR_g_stXmlDocuments.m_ulCapacity, i < 32 ? 32u : 64u) << i;
    }
    ASSERT_EQ(registered(), 33u);
    for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(at(i), docs[i]);
    int value = -1;
    at(32)->m_oDocument.RootElement()->QueryIntAttribute("i", &value);
    EXPECT_EQ(value, 32);
}

TEST_F(XmlDocumentTest, DestroyMovesTheLastEntryIntoTheHole) {
    std::vector<WOR_st_XmlDocument*> docs;
    for (int i = 0; i < 5; ++i) docs.push_back(read(xmlEntry("<n/>")));
    WOR_fn_vDestroyXmlDocument(docs[1]);
    ASSERT_EQ(registered(), 4u);
    EXPECT_EQ(at(0), docs[0]);
    // The order is not kept: 0 1 2 3 4 becomes 0 4 2 3, so an index held across a destroy may name
    // another document.
    EXPECT_EQ(at(1), docs[4]);
    EXPECT_EQ(at(2), docs[2]);
    EXPECT_EQ(at(3), docs[3]);
    WOR_fn_vDestroyXmlDocument(docs[3]);  // the last one: only the count drops
    ASSERT_EQ(registered(), 3u);
    EXPECT_EQ(at(2), docs[2]);
}

TEST_F(XmlDocumentTest, ReferencesAreReleasedOneByOne) {
    WOR_st_XmlDocument* doc = read(xmlEntry("<n/>"));
    ASSERT_NE(doc, nullptr);
    WOR_fn_vUnregisterXmlDocument(doc);  // count 0: left alone
    EXPECT_EQ(registered(), 1u);
    EXPECT_EQ(doc->m_uwRefCount, 0);
    // Set by hand, since reading leaves the count at 0. The first release takes it to 1 and the
    // document stays; the second takes it to 0 and destroys it, after which doc must not be used.
    doc->m_uwRefCount = 2;  // two holders
    WOR_fn_vUnregisterXmlDocument(doc);
    EXPECT_EQ(registered(), 1u);
    EXPECT_EQ(doc->m_uwRefCount, 1);
    WOR_fn_vUnregisterXmlDocument(doc);
    EXPECT_EQ(registered(), 0u);
}

TEST_F(XmlDocumentTest, ReserveAndFree) {
    WOR_st_XmlDocument* doc = WOR_fn_pNewXmlDocument();
    ASSERT_NE(doc, nullptr);
    WOR_fn_vConstructXmlDocument(doc);
    WOR_fn_vReserveXmlDocuments(100);
    EXPECT_GE(WOR_g_stXmlDocuments.m_ulCapacity, 100u);
    EXPECT_EQ(at(0), doc);
    // Freeing the registry leaves the documents alone.
    WOR_fn_vFreeXmlDocuments();
    EXPECT_EQ(WOR_g_stXmlDocuments.m_pvData, nullptr);
    EXPECT_EQ(registered(), 0u);
    EXPECT_EQ(WOR_g_stXmlDocuments.m_ulCapacity, 0u);
    EXPECT_TRUE(doc->m_oDocument.Parse("<still-alive/>") != nullptr || !doc->m_oDocument.Error());
    // TearDown finds documents through the registry and can no longer reach this one, so the test
    // has to free it here.
    WOR_fn_vDestroyXmlDocument(doc);  // not in the registry any more: only freed
    EXPECT_EQ(registered(), 0u);
}

}  // namespace
