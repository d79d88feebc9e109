// The XML node natives over a document of the registry: walks by pointer
// word, texts in place and wide texts in the pool, numbers read as the C
// run-time reads them, defaults for what is missing or empty, every native
// safe on null, and words that name no node or attribute of a live document
// reported and taken as null.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/world/WOR_Documents.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"

namespace {

using nativekit::Call;

// The ids run on from 0xC26 in this order, up to kFindFloat at 0xC38. An entry added or moved in
// the middle would shift every id after it.
enum : uint32_t {
    kChildElement = 0xC26, kFirstChild, kNextSibling, kElementName, kText, kTextW, kTextInt, kTextFloat,
    kFirstAttribute, kNextAttribute, kAttributeName, kAttributeValue, kAttributeValueW, kAttributeInt,
    kAttributeFloat, kFind, kFindW, kFindInt, kFindFloat
};

// Each element serves a particular case, and the order matters to the walks: answer comes first,
// mixed second and last at the end. In item, name stands before name2 so that a prefix match would
// be noticed.
constexpr const char* kDocument =
    "<root>"
    "<answer>42</answer>"
    "<mixed>one<b/>two</mixed>"
    "<padded>  17 word</padded>"
    "<empty></empty>"
    "<word>x12</word>"
    "<real>-2.5e1x</real>"
    "<wide>\xC3\xA9t\xC3\xA9</wide>"
    "<item id=\"7\" scale=\"0.25\" blank=\"\" name=\"first\" name2=\"x\"/>"
    "<last/>"
    "</root>";

// Holds one registered document for each test. The natives accept only nodes and attributes noted
// in the registry, so the tree is parsed, then noted, and only then handed to them as pointer
// words.
class XmlNatives : public ::testing::Test {
protected:
    void SetUp() override {
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        WOR_fn_vInitXmlDocuments();
        m_record = NewDocument(kDocument);
        // A fatal failure here keeps the test body from running, but TearDown still runs and
        // cleans up what was made.
        ASSERT_NE(m_record, nullptr);
        m_root = m_record->m_poDocument->RootElement();
        ASSERT_NE(m_root, nullptr);
    }
    void TearDown() override {
        // Destroys whatever is registered, including documents a test added itself. The loop ends
        // because destroying a document takes it out of the list, so the next one becomes element
        // 0.
        while (BAS_fn_ulGetCount(&WOR_g_stXmlDocuments))
            WOR_fn_vDestroyXmlDocument(*BAS_fn_pGetElement(&WOR_g_stXmlDocuments, 0));
        WOR_fn_vFreeXmlDocuments();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
    }
    // A registered document parsed from text (the loader reads the binary
    // form; the tree is the same), its nodes noted as a read notes them.
    static WOR_st_XmlDocument* NewDocument(const char* text) {
        WOR_st_XmlDocument* record = WOR_fn_pNewXmlDocument();
        if (!record) return nullptr;
        WOR_fn_vConstructXmlDocument(record);
        record->m_poDocument->Parse(text);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_FALSE(record->m_poDocument->Error()) << record->m_poDocument->ErrorDesc();
        // Has to follow the parse: only nodes that exist at this moment are noted. A node added
        // later needs another call, as NumberTextsFollowTheRunTimesRules makes.
        WOR_fn_vNoteXmlTree(record);
        return record;
    }
    AI_Word Element(const char* name) { return AI_fn_ulPointerWord(m_root->FirstChildElement(name)); }
    static std::string Text(AI_Word w) {
        const char* s = AI_fn_pWordAs<const char>(w);
        // A null is shown as a text of its own, so a failed check can tell it from an empty text,
        // and no string is built from a null pointer.
        return s ? s : "<null>";
    }
    static std::u16string Wide(AI_Word w) {
        const char16_t* s = AI_fn_pWordAs<const char16_t>(w);
        return s ? s : u"<null>";
    }
    // A text argument read in place: the natives never release it.
    AI_Word Arg(const char* s) { return AI_fn_ulPointerWord(s); }

    WOR_st_XmlDocument* m_record = nullptr;
    // Belongs to the document and goes with it, so TearDown does not delete it.
    TiXmlElement* m_root = nullptr;
};

TEST_F(XmlNatives, WalksGoByPointerWords) {
    const AI_Word root = AI_fn_ulPointerWord(m_root);
    const AI_Word first = Call(kFirstChild, {root});
    EXPECT_EQ(Text(Call(kElementName, {first})), "answer");
    EXPECT_EQ(Text(Call(kElementName, {Call(kNextSibling, {first})})), "mixed");
    // The child-element search starts at the last child.
    EXPECT_EQ(Text(Call(kElementName, {Call(kChildElement, {root})})), "last");
    EXPECT_EQ(Call(kChildElement, {Element("answer")}), 0u) << "its only child is a text";
    // A text node has no element name.
    EXPECT_EQ(Text(Call(kElementName, {Call(kFirstChild, {Element("answer")})})), "");
    EXPECT_EQ(Call(kNextSibling, {Element("last")}), 0u);
}

TEST_F(XmlNatives, TextsAndNumbersReadAsTheRunTimeReadsThem) {
    const AI_Word fallback = Arg("fallback");
    EXPECT_EQ(Text(Call(kText, {Element("answer"), fallback})), "42");
    // Compares the words themselves: the default comes back as the very word passed in, not as a
    // copy of its text.
    EXPECT_EQ(Call(kText, {Element("mixed"), fallback}), fallback) << "mixed content has no text";
    EXPECT_EQ(Text(Call(kText, {Element("mixed"), 0})), "") << "no default: the empty text";
    EXPECT_EQ(Text(Call(kText, {Call(kFirstChild, {Element("answer")}), 0})), "42") << "a text node's own value";
    struct IntCase {
        const char* element;
        int32_t expected;
    };
    // The default is for missing text, not for bad text. Thus empty and mixed give -5, while "x12"
    // has text without a leading number and gives 0. "  17 word" skips the blanks and stops after
    // 17.
    for (const IntCase& c : {IntCase{"answer", 42}, {"padded", 17}, {"empty", -5}, {"word", 0}, {"mixed", -5}}) {
        EXPECT_EQ(int32_t(Call(kTextInt, {Element(c.element), AI_Word(-5)})), c.expected) << c.element;
    }
    // Reads the longest leading number: "-2.5e1" is -25, and the x after it is ignored.
    EXPECT_EQ(AI_fn_fWordFloat(Call(kTextFloat, {Element("real"), AI_fn_ulFloatWord(9.0f)})), -25.0f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(kTextFloat, {Element("empty"), AI_fn_ulFloatWord(9.0f)})), 9.0f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(kTextFloat, {Element("word"), AI_fn_ulFloatWord(9.0f)})), 0.0f);
    // UTF-8 becomes one wide character a sequence.
    EXPECT_EQ(Wide(Call(kTextW, {Element("wide"), 0})), u"\u00E9t\u00E9");
    const AI_Word wideDefault = nativekit::PoolWide(u"dflt");
    EXPECT_EQ(Call(kTextW, {Element("empty"), wideDefault}), wideDefault);
    EXPECT_EQ(Wide(Call(kTextW, {Element("empty"), 0})), u"");
}

TEST_F(XmlNatives, AttributesWalkAndFindByExactName) {
    const AI_Word item = Element("item");
    AI_Word a = Call(kFirstAttribute, {item});
    EXPECT_EQ(Text(Call(kAttributeName, {a})), "id");
    EXPECT_EQ(int32_t(Call(kAttributeInt, {a})), 7);
    a = Call(kNextAttribute, {a});
    EXPECT_EQ(AI_fn_fWordFloat(Call(kAttributeFloat, {a})), 0.25f);
    // Two steps at once: from scale over blank to name.
    a = Call(kNextAttribute, {Call(kNextAttribute, {a})});
    EXPECT_EQ(Text(Call(kAttributeValue, {a})), "first");
    EXPECT_EQ(Wide(Call(kAttributeValueW, {a})), u"first");
    a = Call(kNextAttribute, {a});
    EXPECT_EQ(Text(Call(kAttributeName, {a})), "name2");
    EXPECT_EQ(Call(kNextAttribute, {a}), 0u) << "past the last attribute";
    EXPECT_EQ(Call(kFirstAttribute, {Element("last")}), 0u) << "an element without attributes";

    const AI_Word d = Arg("d");
    EXPECT_EQ(Text(Call(kFind, {item, Arg("name"), d})), "first") << "exact name, not a prefix of name2";
    EXPECT_EQ(Call(kFind, {item, Arg("Name"), d}), d) << "case-sensitive";
    EXPECT_EQ(Call(kFind, {item, 0, d}), d) << "a null name";
    EXPECT_EQ(Text(Call(kFind, {item, Arg("blank"), d})), "") << "an empty value is a value";
    EXPECT_EQ(int32_t(Call(kFindInt, {item, Arg("missing"), AI_Word(-3)})), -3);
    // The number natives differ here from kFind, which gives the empty text for the same
    // attribute: an empty value holds no number, so the default is used.
    EXPECT_EQ(int32_t(Call(kFindInt, {item, Arg("blank"), AI_Word(-3)})), -3) << "an empty value gives the default";
    EXPECT_EQ(int32_t(Call(kFindInt, {item, Arg("id"), AI_Word(-3)})), 7);
    EXPECT_EQ(AI_fn_fWordFloat(Call(kFindFloat, {item, Arg("scale"), AI_fn_ulFloatWord(1.0f)})), 0.25f);
    EXPECT_EQ(Wide(Call(kFindW, {item, Arg("blank"), 0})), u"");
    EXPECT_EQ(Wide(Call(kFindW, {item, Arg("name"), 0})), u"first");
    // A text node is no element: nothing found.
    EXPECT_EQ(Call(kFind, {Call(kFirstChild, {Element("answer")}), Arg("id"), d}), d);
}

TEST_F(XmlNatives, EveryNativeGivenNullGivesItsFailureValue) {
    const AI_Word d = Arg("d");
    const AI_Word wd = nativekit::PoolWide(u"w");
    // Walks have no default argument, so a null start simply ends the walk with 0.
    for (uint32_t id : {kChildElement, kFirstChild, kNextSibling, kFirstAttribute, kNextAttribute})
        EXPECT_EQ(Call(id, {0}), 0u) << std::hex << id;
    for (uint32_t id : {kElementName, kAttributeName, kAttributeValue}) EXPECT_EQ(Text(Call(id, {0})), "") << std::hex << id;
    EXPECT_EQ(Wide(Call(kAttributeValueW, {0})), u"");
    // Natives that take a default return it for a null node, the text ones as the same word.
    EXPECT_EQ(Call(kText, {0, d}), d);
    EXPECT_EQ(Call(kTextW, {0, wd}), wd);
    EXPECT_EQ(Call(kTextInt, {0, 11}), 11u);
    EXPECT_EQ(AI_fn_fWordFloat(Call(kTextFloat, {0, AI_fn_ulFloatWord(1.5f)})), 1.5f);
    EXPECT_EQ(Call(kAttributeInt, {0}), 0u);
    EXPECT_EQ(AI_fn_fWordFloat(Call(kAttributeFloat, {0})), 0.0f);
    EXPECT_EQ(Call(kFind, {0, Arg("id"), d}), d);
    EXPECT_EQ(Call(kFindW, {0, Arg("id"), wd}), wd);
    EXPECT_EQ(Call(kFindInt, {0, Arg("id"), 4}), 4u);
    EXPECT_EQ(AI_fn_fWordFloat(Call(kFindFloat, {0, Arg("id"), AI_fn_ulFloatWord(2.0f)})), 2.0f);
}

// The numbers' rules on their own, through one attribute whose value changes.
TEST_F(XmlNatives, NumberTextsFollowTheRunTimesRules) {
    // The document owns the new element from here on, so the test does not delete it.
    TiXmlElement* e = m_root->LinkEndChild(new TiXmlElement("n"))->ToElement();
    e->SetAttribute("v", "");
    // Notes the tree again after the attribute has been added. Without this the natives would not
    // know the new attribute's word and would answer as for null.
    WOR_fn_vNoteXmlTree(m_record);
    TiXmlAttribute* a = e->FirstAttribute();
    const AI_Word w = AI_fn_ulPointerWord(a);
    struct Case {
        const char* text;
        int32_t integer;
        float real;
    };
    // The integer reading stops at the first character that is no digit, so "1.5e2" is 1 as an
    // integer and 150 as a float. Values out of range stop at the ends of int32_t, a float too
    // large becomes HUGE_VALF and one too small 0. A hexadecimal text stops after its leading 0.
    const Case cases[] = {
        {"  -12abc", -12, -12.0f},   {"\t+3", 3, 3.0f},          {"abc", 0, 0.0f},
        {"1.5e2", 1, 150.0f},        {".5", 0, 0.5f},            {"5.", 5, 5.0f},
        {"1e", 1, 1.0f},             {"-", 0, 0.0f},             {"99999999999", 2147483647, 99999999999.0f},
        {"-99999999999", -2147483647 - 1, -99999999999.0f},     {"1e999", 1, HUGE_VALF},
        {"1e-999", 1, 0.0f},         {"0x10", 0, 0.0f},
    };
    for (const Case& c : cases) {
        // Changes the value inside the same attribute object, so the word taken before the loop
        // stays valid for every case.
        a->SetValue(c.text);
        EXPECT_EQ(int32_t(Call(kAttributeInt, {w})), c.integer) << c.text;
        EXPECT_EQ(AI_fn_fWordFloat(Call(kAttributeFloat, {w})), c.real) << c.text;
    }
}

// Words AI code may pass that name no node or attribute of a live document.
// Each native reports the word, naming itself, and answers as it answers
// null; 0 stays quiet. The destroyed document's tree is freed memory: a
// native that followed its word would be caught by the address sanitizer.
TEST_F(XmlNatives, WordsNamingNoLiveNodeOrAttributeAnswerAsNull) {
    WOR_st_XmlDocument* gone = NewDocument("<g k=\"1\"><h>5</h></g>");
    ASSERT_NE(gone, nullptr);
    // The pointers are turned into words while the tree is alive. After the document is destroyed
    // only the words are used, and the test itself never follows them.
    const TiXmlElement* goneRoot = gone->m_poDocument->RootElement();
    const AI_Word goneNode = AI_fn_ulPointerWord(goneRoot->FirstChild());
    const AI_Word goneAttribute = AI_fn_ulPointerWord(goneRoot->FirstAttribute());
    WOR_fn_vDestroyXmlDocument(gone);
    // A properly parsed document that is never registered. It lives until the end of the test, so
    // its nodes are real memory and only the missing registration can make the natives refuse
    // them.
    TiXmlDocument outside;
    outside.Parse("<o a=\"2\">3</o>");
    // Real, readable memory that holds no node, filled with a fixed pattern.
    uint8_t scrap[16];
    std::memset(scrap, 0xFF, sizeof(scrap));
    const AI_Word item = Element("item");
    const AI_Word itemAttribute = Call(kFirstAttribute, {item});
    // Each row gives one word for the natives that take a node and one for those that take an
    // attribute. The row of the other kind swaps them: an attribute where a node is expected, and
    // the reverse.
    struct Word {
        const char* what;
        AI_Word node, attribute;
    };
    const Word words[] = {
        {"a node or attribute of a destroyed document", goneNode, goneAttribute},
        {"a live one of the other kind", itemAttribute, item},
        {"a document outside the registry", AI_fn_ulPointerWord(outside.RootElement()),
         AI_fn_ulPointerWord(outside.RootElement()->FirstAttribute())},
        {"a few bytes of something else", AI_fn_ulPointerWord(scrap), AI_fn_ulPointerWord(scrap)},
        {"a value-stack address", AI_k_StackWordTag | 16u, AI_k_StackWordTag | 16u},
        {"a word naming no pointer", 0x7FFFFFF0u, 0x7FFFFFF0u},
    };
    const AI_Word d = Arg("d");
    const AI_Word wd = nativekit::PoolWide(u"w");
    const AI_Word id = Arg("id");
    // Each native with its node or attribute word first, then the rest.
    struct Native {
        uint32_t id;
        bool attribute;
        std::vector<AI_Word> rest;
    };
    const Native natives[] = {
        {kChildElement, false, {}},   {kFirstChild, false, {}},          {kNextSibling, false, {}},
        {kElementName, false, {}},    {kText, false, {d}},               {kTextW, false, {wd}},
        {kTextInt, false, {11}},      {kTextFloat, false, {AI_fn_ulFloatWord(1.5f)}},
        {kFirstAttribute, false, {}}, {kNextAttribute, true, {}},        {kAttributeName, true, {}},
        {kAttributeValue, true, {}},  {kAttributeValueW, true, {}},      {kAttributeInt, true, {}},
        {kAttributeFloat, true, {}},  {kFind, false, {id, d}},           {kFindW, false, {id, wd}},
        {kFindInt, false, {id, 4}},   {kFindFloat, false, {id, AI_fn_ulFloatWord(2.0f)}},
    };
    // Ties the table to the enum above: a native added there needs a row here and a new count.
    ASSERT_EQ(std::size(natives), 19u) << "every XML native";
    // Puts the word under test in front of the native's remaining arguments, so that the null call
    // and the bad call differ in that word alone.
    const auto call = [](const Native& n, AI_Word first) {
        std::vector<AI_Word> args{first};
        args.insert(args.end(), n.rest.begin(), n.rest.end());
        return Call(n.id, args);
    };
    for (const Word& w : words) {
        for (const Native& n : natives) {
            SCOPED_TRACE(std::string(w.what) + ", native 0x" + std::to_string(n.id));
            // A new capture for every pair, so a report made for one native cannot satisfy the
            // check of the next.
            kit::DbgCapture capture;
            // The answer to 0 is the measure for the bad word. It is taken first, and the log is
            // checked for silence before the bad word is sent, since that one does report an
            // error.
            const AI_Word none = call(n, 0);
            EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << "0 is none, quietly";
            // Words are compared, not texts, so a native that answers with an empty text has to
            // give the same word both times.
            EXPECT_EQ(call(n, n.attribute ? w.attribute : w.node), none);
            EXPECT_TRUE(capture.contains(DBG_k_Error, n.attribute ? "names no attribute of a live XML document"
                                                                  : "names no node of a live XML document"));
        }
    }
    // The live document still answers, the document node itself included.
    kit::DbgCapture capture;
    // The document is a node too and is noted with its tree, so its word is accepted and its first
    // child is the root element.
    EXPECT_EQ(Call(kFirstChild, {AI_fn_ulPointerWord(m_record->m_poDocument)}), AI_fn_ulPointerWord(m_root));
    EXPECT_EQ(Text(Call(kAttributeName, {itemAttribute})), "id");
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
}

}  // namespace
