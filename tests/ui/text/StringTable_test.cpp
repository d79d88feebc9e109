// String tables read from packages and looked up through the string server:
// which table and which string answer, what the reader makes of lengths,
// codes 0 and counts, and the reuse of its scratch buffer.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/load/LoadKit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/package/Packages.h"
#include "ui/text/detail/Text.h"

namespace {

using quarn::WString;

uiwrite::Package Strings(const std::string& name, uint32_t key, std::vector<uiwrite::String> strings) {
    uiwrite::Package p;
    p.name = name;
    p.hasStrings = true;
    p.stringTableId = key;
    p.strings = std::move(strings);
    return p;
}

class StringTableTest : public ::testing::Test {
protected:
    quarn::Package* Load(const uiwrite::Package& package, const std::string& file, int32_t* code = nullptr) {
        int32_t ignored = 0;
        return m_framework.Load(file, uiwrite::Write(package), code ? code : &ignored);
    }
    quarn::Package* Load(const std::vector<uint8_t>& bytes, int32_t* code) {
        return m_framework.Load("ui\\damaged.qrb", bytes, code);
    }
    const quarn::StringResource* Find(uint32_t key, uint32_t id) {
        return quarn::StringServer::Get()->FindString({key, id});
    }

    loadkit::Framework m_framework;
};

TEST_F(StringTableTest, TheFirstRegisteredTableOfAKeyAnswersAndTheFirstStringOfAnIdWins) {
    quarn::Package* first = Load(Strings("first", 7, {{1, u"first one"}, {1, u"first again"}}), "ui\\a.qrb");
    quarn::Package* second = Load(Strings("second", 7, {{1, u"second one"}, {2, u"second two"}}), "ui\\b.qrb");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(Find(7, 1), nullptr);
    EXPECT_EQ(Find(7, 1)->GetText(), u"first one");
    // The first table with the key answers, even where only the later one has the id.
    EXPECT_EQ(Find(7, 2), nullptr);
    EXPECT_EQ(Find(8, 1), nullptr);
    EXPECT_EQ(first->m_pStringTable->GetCount(), 2u);
    EXPECT_EQ(first->m_pStringTable->GetAt(1)->GetText(), u"first again");
    EXPECT_EQ(first->m_pStringTable->GetAt(2), nullptr);

    // Released with its package, the first table leaves the key to the second.
    m_framework.m_pEngine->Unload(first);
    ASSERT_NE(Find(7, 2), nullptr);
    EXPECT_EQ(Find(7, 1)->GetText(), u"second one");
    EXPECT_EQ(Find(7, 2)->GetText(), u"second two");
}

TEST_F(StringTableTest, TextsKeepTheirLengthUpToACodeZeroAndTheBufferServesLongAndShortTexts) {
    const std::u16string long600(600, u'x');
    quarn::Package* p = Load(Strings("texts", 3,
                                     {{1, u""},
                                      {2, std::u16string(u"ab\0cd", 5)},
                                      {3, long600},
                                      {4, u"short"},
                                      {5, std::u16string(1100, u'y') + u"z"}}),
                             "ui\\texts.qrb");
    ASSERT_NE(p, nullptr);
    const struct {
        uint32_t id;
        std::u16string text;
    } cases[] = {
        {1, u""},                                  // length 0
        {2, u"ab"},                                // a code 0 ends the text
        {3, long600},                              // grows the reader's buffer past 1,024 bytes
        {4, u"short"},                             // the grown buffer serves the next, shorter text
        {5, std::u16string(1100, u'y') + u"z"},   // and grows again
    };
    for (const auto& c : cases) {
        const quarn::StringResource* found = Find(3, c.id);
        ASSERT_NE(found, nullptr) << c.id;
        EXPECT_EQ(found->GetText(), WString(c.text.data(), c.text.size())) << c.id;
    }
}

TEST_F(StringTableTest, ACountOfZeroOrLessReadsNoStringALengthPastTheFileFailsTheLoad) {
    // The package ends with the table's count (or last string), the generic
    // objects' byte and the package material's length.
    std::vector<uint8_t> bytes = uiwrite::Write(Strings("none", 4, {}));
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        uiwrite::Patch32(bytes, bytes.size() - 9, count);
        int32_t code = -1;
        quarn::Package* p = Load(bytes, &code);
        ASSERT_NE(p, nullptr) << count;
        EXPECT_EQ(p->m_pStringTable->GetCount(), 0u) << count;
        m_framework.m_pEngine->Unload(p);
    }

    std::vector<uint8_t> longer = uiwrite::Write(Strings("long", 4, {{9, u"ab"}}));
    for (uint32_t length : {5u, 1000u, 0x80000001u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> damaged = longer;
        uiwrite::Patch32(damaged, damaged.size() - 13, length);
        int32_t code = 0;
        EXPECT_EQ(Load(damaged, &code), nullptr) << length;
        EXPECT_EQ(code, static_cast<int32_t>(quarn::BinaryLoadVisitor::kDamaged)) << length;
        EXPECT_EQ(quarn::StringServer::Get()->GetTableCount(), 0u) << length;
    }
}

TEST_F(StringTableTest, ATextWhoseIdNoTableKnowsShowsNothing) {
    uiwrite::Package package = Strings("shown", 2, {{1, u"known"}});
    uiwrite::Element element;
    element.widgetClass = "Text";
    element.name = "caption";
    element.widget.useStringId = true;
    element.widget.tableId = 2;
    element.widget.stringId = 99;
    uiwrite::Area area;
    area.name = "page";
    area.elements = {element};
    package.areas = {area};
    quarn::Package* p = Load(package, "ui\\shown.qrb");
    ASSERT_NE(p, nullptr);
    auto* text = static_cast<quarn::TextBase*>(p->GetArea(0)->m_Elements[0]->GetWidget());
    EXPECT_EQ(Find(2, 99), nullptr);
    EXPECT_TRUE(text->m_String.empty());
}

}  // namespace
