// The string server finds strings through the first registered table of an id.
#include <gtest/gtest.h>

#include "ui/core/Core.h"
#include "ui/package/detail/StringServer.h"

namespace {

// Builds a table on the heap that the caller owns. Strings are added in the order of the list and
// repeated ids are kept, which the test of the table's own lookup relies on.
quarn::StringTable* Table(uint32_t id, std::initializer_list<std::pair<uint32_t, const char16_t*>> strings) {
    auto* table = new quarn::StringTable();
    table->m_uiKey = id;
    for (const auto& [stringId, text] : strings) {
        auto* resource = new quarn::StringResource();
        resource->m_uiId = stringId;
        resource->SetText(text);
        table->Add(resource);
    }
    return table;
}

TEST(StringServerTest, TheFirstTableOfAnIdAnswersUntilItIsRemoved) {
    quarn::CompleteRegistration();
    quarn::StringServer server;
    EXPECT_EQ(server.FindString({7, 1}), nullptr);

    std::unique_ptr<quarn::StringTable> a(Table(7, {{1, u"A one"}}));
    std::unique_ptr<quarn::StringTable> b(Table(7, {{1, u"B one"}, {2, u"B two"}}));
    // The server is given plain pointers, and ownership stays with the test. The order of adding
    // decides which table of key 7 answers.
    server.AddStringTable(a.get());
    server.AddStringTable(b.get());
    ASSERT_NE(server.FindString({7, 1}), nullptr);
    EXPECT_EQ(server.FindString({7, 1})->GetText(), u"A one");
    // The search stops at the first table with the right key, even when that table lacks the
    // string; it does not fall through to the next.
    EXPECT_EQ(server.FindString({7, 2}), nullptr);  // only B has it; A answers
    EXPECT_EQ(server.FindString({8, 1}), nullptr);

    server.RemoveStringTable(a.get());
    EXPECT_EQ(server.FindString({7, 1})->GetText(), u"B one");
    EXPECT_EQ(server.FindString({7, 2})->GetText(), u"B two");
}

TEST(StringServerTest, RemovingTakesTheFirstEntryOnly) {
    quarn::CompleteRegistration();
    quarn::StringServer server;
    std::unique_ptr<quarn::StringTable> a(Table(1, {{5, u"five"}}));
    quarn::StringTable never;
    server.AddStringTable(a.get());
    // Adding the same table again makes a second entry.
    server.AddStringTable(a.get());
    // Removing a table that was never added changes nothing, so the count stays 2.
    server.RemoveStringTable(&never);
    EXPECT_EQ(server.GetTableCount(), 2u);
    server.RemoveStringTable(a.get());
    EXPECT_EQ(server.GetTableCount(), 1u);
    // The remaining entry for the same table still answers.
    EXPECT_NE(server.FindString({1, 5}), nullptr);

    // The table's own lookup: first match in file order.
    std::unique_ptr<quarn::StringTable> twice(Table(2, {{3, u"first"}, {3, u"second"}}));
    EXPECT_EQ(twice->Find(3)->GetText(), u"first");
    EXPECT_EQ(twice->GetKey(), 2u);
}

}  // namespace
