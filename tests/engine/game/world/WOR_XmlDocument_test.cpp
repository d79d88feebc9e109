// The XML document records: their node tree, damaged records, and the
// registry of documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/game/world/detail/WOR_XmlDocument.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/world_writers/WorldWriters.h"

namespace {

namespace xw = xmlwriters;

// An entry's data as the loader hands it over: key count, keys, the body.
std::vector<uint8_t> entryWith(const std::vector<uint8_t>& body, std::vector<uint32_t> keys = {}) {
    // The layout is a 32-bit count, four bytes for each key, then the body. Two keys therefore put
    // 4 + 8 = 12 bytes in front of the body.
    ByteWriter w;
    w.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    w.bytes(body.data(), body.size());
    return w.take();
}

std::vector<uint8_t> xmlEntry(const xw::Node& root, std::vector<uint32_t> keys = {}) {
    return entryWith(xw::xmlBody(root), std::move(keys));
}

WOR_st_XmlDocument* read(const std::vector<uint8_t>& bytes) {
    // The bytes are often a temporary that ends with the calling statement, and the tests use the
    // document afterwards, so the tree must not point back into them.
    LOA_cl_Record r = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "XML document");
    return WOR_fn_pReadXmlDocument(r);
}

uint32_t registered() { return BAS_fn_ulGetCount(&WOR_g_stXmlDocuments); }
// The registry stores pointers, so the element's address is read through once to get the document.
// The index must be below the count.
WOR_st_XmlDocument* at(uint32_t i) { return *BAS_fn_pGetElement(&WOR_g_stXmlDocuments, i); }

// The registry is global, so the fixture gives each test a fresh one and takes down whatever
// documents it left behind.
class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { WOR_fn_vInitXmlDocuments(); }
    // Documents are destroyed before the registry's storage is freed, because freeing the registry
    // does not free them. Going from the last entry down means no other entry has to move.
    void TearDown() override {
        while (registered()) WOR_fn_vDestroyXmlDocument(at(registered() - 1));
        WOR_fn_vFreeXmlDocuments();
    }
};

TEST_F(XmlDocumentTest, ReadsTheRecordsNodeTree) {
    EXPECT_EQ(WOR_g_stXmlDocuments.m_ulCapacity, 32u);
    // Keys in the head come before the nodes; an element without children
    // or attributes sits between two siblings and takes only its name and
    // its count byte.
    const xw::Node mission = xw::element(
        "mission", {{"name", "dock"}, {"level", "2"}},
        {xw::element("step", {{"id", "3"}}), xw::element("gap"), xw::element("step", {{"id", "4"}}, {xw::text("go on")})});
    WOR_st_XmlDocument* doc = read(xmlEntry(mission, {0x4400, 0x4401}));
    ASSERT_NE(doc, nullptr);
    // Reading takes no reference; a holder has to raise the count itself.
    EXPECT_EQ(doc->m_uwRefCount, 0);
    const TiXmlElement* root = doc->m_poDocument->RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "mission");
    EXPECT_STREQ(root->Attribute("name"), "dock");
    EXPECT_STREQ(root->Attribute("level"), "2");
    std::string order;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        order += std::string(e->Value()) + (e->Attribute("id") ? e->Attribute("id") : "") + ",";
    // The single string checks number, order and ids of the children at once. A reader that took
    // one byte too many or too few for the empty element would spoil the step after it.
    EXPECT_EQ(order, "step3,gap,step4,");
    const TiXmlElement* gap = root->FirstChildElement("gap");
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->FirstChild(), nullptr);
    EXPECT_EQ(gap->FirstAttribute(), nullptr);
    const TiXmlElement* last = gap->NextSiblingElement("step");
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetText(), "go on");
    ASSERT_EQ(registered(), 1u);
    EXPECT_EQ(at(0), doc);

    // The empty element alone: 4 header bytes, count, name and its zero,
    // attribute count.
    EXPECT_EQ(xw::xmlBody(xw::element("gap")).size(), 4u + 2u + 4u + 1u);
    // Version 0 reads as version 1 does; a text node may be the root.
    WOR_st_XmlDocument* old = read(entryWith(xw::xmlBody(xw::element("a"), 0)));
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->m_poDocument->RootElement()->Value(), "a");
    // An attribute without a name is read over and left out; a name given
    // twice keeps the later value.
    WOR_st_XmlDocument* odd =
        read(xmlEntry(xw::element("o", {{"", "lost"}, {"a", "1"}, {"", "again"}, {"b", "2"}, {"a", "3"}})));
    ASSERT_NE(odd, nullptr);
    std::string attributes;
    for (const TiXmlAttribute* a = odd->m_poDocument->RootElement()->FirstAttribute(); a; a = a->Next())
        attributes += std::string(a->Name()) + "=" + a->Value() + ",";
    // The two nameless attributes are dropped. The second "a" changes the value of the first in
    // place, so it still comes before "b".
    EXPECT_EQ(attributes, "a=3,b=2,");
    WOR_st_XmlDocument* bare = read(xmlEntry(xw::text("only text")));
    ASSERT_NE(bare, nullptr);
    // The text is reached through FirstChild because RootElement looks for elements only and would
    // give null here.
    ASSERT_NE(bare->m_poDocument->FirstChild(), nullptr);
    EXPECT_STREQ(bare->m_poDocument->FirstChild()->Value(), "only text");
}

TEST_F(XmlDocumentTest, DamagedRecordsGiveNullWithAMessageAndLeaveNothingRegistered) {
    // This document must survive each failed read below, which shows that a failure removes only
    // its own entry.
    WOR_st_XmlDocument* kept = read(xmlEntry(xw::element("a")));
    ASSERT_NE(kept, nullptr);
    const xw::Node tree = xw::element("r", {{"k", "v"}}, {xw::element("c", {}, {xw::text("t")}), xw::element("d")});
    std::vector<xw::Damaged> cases = xw::damagedXmlBodies(tree);
    // Nesting: the limit is read, one level more is refused.
    cases.push_back({"nested one level too deep", xw::xmlBody(xw::nested(WOR_k_XmlMaxDepth + 1))});
    // Guards against a short or empty case list, with which the loop would pass while testing
    // little or nothing.
    ASSERT_GT(cases.size(), 20u);
    for (const xw::Damaged& d : cases) {
        // A new capture for each case keeps the message of an earlier one from satisfying the
        // check.
        kit::DbgCapture capture;
        EXPECT_EQ(read(entryWith(d.body)), nullptr) << d.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "XML document")) << d.what;
        EXPECT_EQ(registered(), 1u) << d.what;  // destroyed and removed again
        EXPECT_EQ(at(0), kept);
    }
    WOR_st_XmlDocument* deep = read(xmlEntry(xw::nested(WOR_k_XmlMaxDepth)));
    ASSERT_NE(deep, nullptr);
    uint32_t levels = 0;
    // Each nested element is the first child of the one above, so following first children counts
    // the levels, and the count must equal the limit exactly.
    for (const TiXmlNode* n = deep->m_poDocument->FirstChild(); n; n = n->FirstChild()) ++levels;
    EXPECT_EQ(levels, WOR_k_XmlMaxDepth);
    // A key count the entry cannot hold.
    std::vector<uint8_t> bytes = xmlEntry(xw::element("a"), {1});
    // The count is little-endian, so its lowest byte turns 1 key into 9. Those would need 36
    // bytes, but only 13 follow the count: the one key and the 9-byte body.
    bytes[0] = 9;
    kit::DbgCapture capture;
    EXPECT_EQ(read(bytes), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key list"));
    // The two are the first document and the deepest permitted one; the damaged entry added
    // nothing.
    EXPECT_EQ(registered(), 2u);
}

TEST_F(XmlDocumentTest, ReadingAgainReplacesTheTreeAndAFailureLeavesItEmpty) {
    WOR_st_XmlDocument* doc = read(xmlEntry(xw::element("first")));
    ASSERT_NE(doc, nullptr);
    // WOR_fn_bReadXml takes the body alone, without the key list that an entry has in front.
    const std::vector<uint8_t> second = xw::xmlBody(xw::element("second"));
    ByteReader in(second.data(), second.size());
    EXPECT_TRUE(WOR_fn_bReadXml(doc, &in));
    EXPECT_STREQ(doc->m_poDocument->RootElement()->Value(), "second");
    // The new element has no sibling, so the old tree was cleared and not added to.
    EXPECT_EQ(doc->m_poDocument->RootElement()->NextSibling(), nullptr);
    // The last byte is the element's attribute count, so the cut leaves an element that starts
    // well and never completes.
    const std::vector<uint8_t> cut(second.begin(), second.end() - 1);
    ByteReader bad(cut.data(), cut.size());
    // The error is expected here. Messages are switched on again right after the call so that
    // later ones are not lost.
    DBG_fn_vSetErrorsQuiet(true);
    EXPECT_FALSE(WOR_fn_bReadXml(doc, &bad));
    DBG_fn_vSetErrorsQuiet(false);
    // The failed read leaves neither the earlier tree nor the part it had read, but the document
    // itself stays usable.
    EXPECT_EQ(doc->m_poDocument->FirstChild(), nullptr);
}

// The nodes and attributes of the trees that stand now are live, each of its
// own kind; a tree read again, or cut short, gives its old nodes up, and a
// destroyed document all of its own, other documents keeping theirs.
TEST_F(XmlDocumentTest, TheNodesAndAttributesOfTheStandingTreesAreLive) {
    WOR_st_XmlDocument* doc = read(xmlEntry(xw::element("r", {{"k", "v"}}, {xw::element("c", {}, {xw::text("t")})})));
    WOR_st_XmlDocument* other = read(xmlEntry(xw::element("o", {{"a", "1"}})));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(other, nullptr);
    // These pointers are taken while the tree stands. After the next read the old ones serve only
    // as addresses to ask about and must not be followed.
    const TiXmlElement* root = doc->m_poDocument->RootElement();
    const TiXmlNode* child = root->FirstChild();
    const TiXmlNode* text = child->FirstChild();
    const TiXmlAttribute* attribute = root->FirstAttribute();
    const TiXmlAttribute* otherAttribute = other->m_poDocument->RootElement()->FirstAttribute();
    for (const TiXmlNode* n : {static_cast<const TiXmlNode*>(doc->m_poDocument), static_cast<const TiXmlNode*>(root),
                               child, text})
        EXPECT_TRUE(WOR_fn_bIsLiveXmlNode(n)) << n->Value();
    EXPECT_TRUE(WOR_fn_bIsLiveXmlAttribute(attribute));
    EXPECT_FALSE(WOR_fn_bIsLiveXmlNode(attribute)) << "an attribute is no node";
    EXPECT_FALSE(WOR_fn_bIsLiveXmlAttribute(root)) << "a node is no attribute";
    // Only the exact start of a node counts as live; an address eight bytes into one is refused.
    EXPECT_FALSE(WOR_fn_bIsLiveXmlNode(reinterpret_cast<const uint8_t*>(root) + 8)) << "inside a node";
    EXPECT_FALSE(WOR_fn_bIsLiveXmlNode(nullptr));

    // Read again: the old tree's nodes go, the new tree's come.
    const std::vector<uint8_t> second = xw::xmlBody(xw::element("s"));
    ByteReader in(second.data(), second.size());
    EXPECT_TRUE(WOR_fn_bReadXml(doc, &in));
    EXPECT_FALSE(WOR_fn_bIsLiveXmlNode(child));
    EXPECT_FALSE(WOR_fn_bIsLiveXmlAttribute(attribute));
    const TiXmlElement* s = doc->m_poDocument->RootElement();
    EXPECT_TRUE(WOR_fn_bIsLiveXmlNode(s));
    // Cut short: the tree is left empty, only the document itself stands.
    const std::vector<uint8_t> cut(second.begin(), second.end() - 1);
    ByteReader bad(cut.data(), cut.size());
    DBG_fn_vSetErrorsQuiet(true);
    EXPECT_FALSE(WOR_fn_bReadXml(doc, &bad));
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_FALSE(WOR_fn_bIsLiveXmlNode(s));
    // The document is a node too. It belongs to the record and not to the tree that was read, so
    // it outlives the failed read.
    EXPECT_TRUE(WOR_fn_bIsLiveXmlNode(doc->m_poDocument));

    // The address is saved first because the record that holds it is gone after the destroy call.
    const TiXmlDocument* gone = doc->m_poDocument;
    WOR_fn_vDestroyXmlDocument(doc);
    EXPECT_FALSE(WOR_fn_bIsLiveXmlNode(gone));
    EXPECT_TRUE(WOR_fn_bIsLiveXmlAttribute(otherAttribute)) << "the other document keeps its own";
    EXPECT_TRUE(WOR_fn_bIsLiveXmlNode(other->m_poDocument->RootElement()));
}

TEST_F(XmlDocumentTest, EmptyRecordYieldsAnEmptyRegisteredDocument) {
    // The three forms are no bytes at all, a key count of zero with nothing after it, and one key
    // without a body. Each counts as an empty document and not as damage.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, entryWith({}), entryWith({}, {0x10})}) {
        WOR_st_XmlDocument* doc = read(bytes);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_poDocument->FirstChild(), nullptr);
        EXPECT_FALSE(doc->m_poDocument->Error());
    }
    EXPECT_EQ(registered(), 3u);
}

TEST_F(XmlDocumentTest, RegistryGrowsPastItsFirstCapacity) {
    std::vector<WOR_st_XmlDocument*> docs;
    // One document more than the first capacity: the entries for i = 0 to 31 fit into 32, and the
    // one for i = 32 doubles it to 64.
    for (int i = 0; i < 33; ++i) {
        docs.push_back(read(xmlEntry(xw::element("n", {{"i", std::to_string(i)}}))));
        ASSERT_NE(docs.back(), nullptr);
        EXPECT_EQ(WOR_g_stXmlDocuments.m_ulCapacity, i < 32 ? 32u : 64u) << i;
    }
    ASSERT_EQ(registered(), 33u);
    for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(at(i), docs[i]);
    // Starting at -1 makes a missing attribute show up, since the query leaves the value alone
    // when it finds none.
    int value = -1;
    at(32)->m_poDocument->RootElement()->QueryIntAttribute("i", &value);
    EXPECT_EQ(value, 32);
}

TEST_F(XmlDocumentTest, DestroyMovesTheLastEntryIntoTheHole) {
    std::vector<WOR_st_XmlDocument*> docs;
    for (int i = 0; i < 5; ++i) docs.push_back(read(xmlEntry(xw::element("n"))));
    // Entries 0 1 2 3 4 become 0 4 2 3, as the last one fills the gap. An index into the registry
    // is therefore not a lasting handle: destroying one document can change the place of another.
    WOR_fn_vDestroyXmlDocument(docs[1]);
    ASSERT_EQ(registered(), 4u);
    EXPECT_EQ(at(0), docs[0]);
    EXPECT_EQ(at(1), docs[4]);
    EXPECT_EQ(at(2), docs[2]);
    EXPECT_EQ(at(3), docs[3]);
    WOR_fn_vDestroyXmlDocument(docs[3]);  // the last one: only the count drops
    ASSERT_EQ(registered(), 3u);
    EXPECT_EQ(at(2), docs[2]);
}

TEST_F(XmlDocumentTest, ReferencesAreReleasedOneByOne) {
    WOR_st_XmlDocument* doc = read(xmlEntry(xw::element("n")));
    ASSERT_NE(doc, nullptr);
    WOR_fn_vUnregisterXmlDocument(doc);  // count 0: left alone
    EXPECT_EQ(registered(), 1u);
    EXPECT_EQ(doc->m_uwRefCount, 0);
    // The count is set by hand because reading leaves it at 0.
    doc->m_uwRefCount = 2;  // two holders
    WOR_fn_vUnregisterXmlDocument(doc);
    EXPECT_EQ(registered(), 1u);
    EXPECT_EQ(doc->m_uwRefCount, 1);
    // Releasing the last reference also takes the document out of the registry, so the pointer is
    // not used after this.
    WOR_fn_vUnregisterXmlDocument(doc);
    EXPECT_EQ(registered(), 0u);
}

TEST_F(XmlDocumentTest, ReserveAndFree) {
    WOR_st_XmlDocument* doc = WOR_fn_pNewXmlDocument();
    ASSERT_NE(doc, nullptr);
    // After these two steps the document stands in the registry without a record having been read.
    WOR_fn_vConstructXmlDocument(doc);
    WOR_fn_vReserveXmlDocuments(100);
    EXPECT_GE(WOR_g_stXmlDocuments.m_ulCapacity, 100u);
    // A larger reservation must carry the existing entries over.
    EXPECT_EQ(at(0), doc);
    // Freeing the registry leaves the documents alone.
    WOR_fn_vFreeXmlDocuments();
    EXPECT_EQ(WOR_g_stXmlDocuments.m_pvData, nullptr);
    EXPECT_EQ(registered(), 0u);
    EXPECT_EQ(WOR_g_stXmlDocuments.m_ulCapacity, 0u);
    // Parsing into the document shows that it is still usable after the registry's storage has
    // gone.
    EXPECT_TRUE(doc->m_poDocument->Parse("<still-alive/>") != nullptr || !doc->m_poDocument->Error());
    WOR_fn_vDestroyXmlDocument(doc);  // not in the registry any more: only freed
    EXPECT_EQ(registered(), 0u);
}

// ---- Relocation ----------------------------------------------------------------------------------

void XmlRelocateAll(uint32_t) { WOR_fn_vFixUpXmlDocuments(); }

// A compaction moves the registry and the records; the trees they hold read
// as before, and a record read after it is a whole document too.
bool XmlCompactAndCheck() {
    // The hole is taken before the registry and the records are allocated, since
    // compactThroughHole relies on it to make them move.
    void* hole = compactionkit::takeCompactionHole();
    WOR_fn_vInitXmlDocuments();
    const xw::Node tree = xw::element("level", {{"name", "a rather long name that is no short string"}},
                                      {xw::element("door", {{"to", "B"}}), xw::text("some text"), xw::element("x")});
    WOR_st_XmlDocument* docs[2] = {read(xmlEntry(tree)), read(xmlEntry(xw::element("small", {{"k", "v"}})))};
    KIT_CHECK(docs[0] != nullptr && docs[1] != nullptr);
    if (!docs[0] || !docs[1]) return false;
    // A count other than the initial 0 shows that the record's own fields travel with it.
    docs[1]->m_uwRefCount = 3;
    // The old addresses are kept only to be compared; nothing may be read through them after the
    // compaction.
    const void* oldRegistry = WOR_g_stXmlDocuments.m_pvData;
    const void* oldRecord = docs[0];
    compactionkit::compactThroughHole(hole, XmlRelocateAll);
    KIT_CHECK(WOR_g_stXmlDocuments.m_pvData != oldRegistry, "the registry moved");
    // The local array still holds the addresses from before the move, so the records are fetched
    // again through the registry, whose entries the fix-up callback has brought up to date.
    WOR_st_XmlDocument* moved = at(0);
    KIT_CHECK(moved != oldRecord, "the record moved");
    const TiXmlElement* root = moved->m_poDocument->RootElement();
    KIT_CHECK(root != nullptr && std::string(root->Value()) == "level");
    KIT_CHECK(std::string(root->Attribute("name")) == "a rather long name that is no short string");
    // The parent link of the root leads to the document object, so it would break if that object
    // had moved without its children being told.
    KIT_CHECK(root->Parent() == moved->m_poDocument, "the tree's parent links hold");
    KIT_CHECK(std::string(root->FirstChildElement("door")->Attribute("to")) == "B");
    KIT_CHECK(at(1)->m_uwRefCount == 3 && std::string(at(1)->m_poDocument->RootElement()->Attribute("k")) == "v");
    // Puts the default memory services back, so that the later read and the clean-up run on them.
    MEM_g_stServices = MEM_k_stDefaultServices;
    WOR_st_XmlDocument* later = read(xmlEntry(xw::element("after")));
    KIT_CHECK(later != nullptr && std::string(later->m_poDocument->RootElement()->Value()) == "after");
    while (registered()) WOR_fn_vDestroyXmlDocument(at(registered() - 1));
    WOR_fn_vFreeXmlDocuments();
    return compactionkit::checksHeld();
}

// The check replaces global memory services, so it runs in a child process and leaves the other
// tests undisturbed.
TEST(XmlDocumentRelocation, ACompactionMovesRecordsWhoseTreesStillRead) { KIT_EXPECT_PASSES_IN_CHILD(XmlCompactAndCheck); }

}  // namespace
