/*
 * Checks the runtime type records: the CRC-32 hash that serves as a type's id, the table that
 * gives each record its index, the links between bases and derived types, and the lookups built on
 * them. Registration fills the table first, and InitTypeTable then makes names findable. Tests
 * that need the finished state use the fixture. Those that overfill the table or watch the name
 * map being filled run in child processes, because that state is shared by the whole process and
 * would spoil other tests.
 */
#include "ui/core/detail/TypeInfo.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/kit/Kit.h"
#include "tests/ui/core/ProbeKit.h"
#include "ui/core/detail/EngineObjectGroup.h"
#include "ui/core/detail/FullLink.h"
#include "ui/core/detail/Registration.h"
#include "ui/core/detail/TypeIndexedTable.h"
#include "ui/core/detail/UserData.h"
#include "ui/core/detail/Values.h"

namespace {

using quarn::TypeInfo;

// An independent reference for HashName. It goes by the string's size and does not stop at a zero
// byte, so the two agree just for texts without one.
uint32_t ZlibCrc(const std::string& text) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

class TypeInfoTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. That is harmless because calls after the first do
    // nothing.
    void SetUp() override { quarn::CompleteRegistration(); }
};

TEST(HashName, EqualsZlibCrc32OnATableOfNames) {
    // The last entry has bytes above 0x7F, which would give a wrong hash if a signed char were
    // extended with its sign.
    std::vector<std::string> names = {"",
                                      "a",
                                      "Name",
                                      "name",
                                      "NamedObject",
                                      "EngineObject",
                                      "PushPage",
                                      "Keyframe",
                                      "SpecificType<void>",
                                      "123456789",
                                      "with space",
                                      " trailing ",
                                      "\x7f\x80\xff"};
    // And random byte strings of every length up to 64 (no zero bytes: the
    // hash stops at the first).
    std::uniform_int_distribution<int> byte(1, 255);
    // One string per length, which makes 77 names with the 13 fixed ones. The failure message
    // prints the name, as the random ones can differ between runs.
    for (int length = 1; length <= 64; ++length) {
        std::string s;
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(byte(kit::rng())));
        names.push_back(s);
    }
    for (const std::string& name : names) {
        EXPECT_EQ(static_cast<uint32_t>(quarn::HashName(name.c_str())), ZlibCrc(name)) << name;
        // The form with a length must agree with the one that looks for the terminator, since ids
        // may be computed by either.
        EXPECT_EQ(static_cast<uint32_t>(quarn::HashName(name.data(), static_cast<uint32_t>(name.size()))),
                  ZlibCrc(name));
    }
}

TEST(HashName, KnownValuesAndCase) {
    EXPECT_EQ(static_cast<uint32_t>(quarn::HashName("123456789")), 0xCBF43926u);  // the CRC-32 check value
    EXPECT_EQ(static_cast<uint32_t>(quarn::HashName("")), 0u);
    EXPECT_NE(quarn::HashName("Name"), quarn::HashName("name"));
    quarn::String text("PushPage");
    EXPECT_EQ(quarn::HashString(text), quarn::HashName("PushPage"));
}

TEST_F(TypeInfoTest, IdsOfClassNamesFindTheirTypes) {
    struct Case {
        const char* name;
        TypeInfo* type;
    } cases[] = {
        {"Acceptor", quarn::Acceptor::StaticTypeInfo()},
        {"EngineObject", quarn::EngineObject::StaticTypeInfo()},
        {"NamedObject", quarn::NamedObject::StaticTypeInfo()},
        {"UserData", quarn::UserData::StaticTypeInfo()},
        {"AnonymousType", quarn::AnonymousType::StaticTypeInfo()},
        {"AnonymousTypeGroup", quarn::AnonymousTypeGroup::StaticTypeInfo()},
        {"FullLink", quarn::FullLink::StaticTypeInfo()},
        {"EngineObjectGroup", quarn::EngineObjectGroup::StaticTypeInfo()},
        {"SpecificType<void>", quarn::SpecificType<void>::StaticTypeInfo()},
    };
    for (const Case& c : cases) {
        // The id comes from zlib and not from HashName, so the lookup is checked against an
        // outside value. Index 0 belongs to the root and also means "not found", which is why the
        // test stops there before using the index.
        const uint8_t index = TypeInfo::FindTypeIndex(quarn::Id(ZlibCrc(c.name)));
        ASSERT_NE(index, 0) << c.name;
        EXPECT_EQ(TypeInfo::GetTypeByIndex(index), c.type) << c.name;
        EXPECT_EQ(TypeInfo::FindTypeIndexByName(c.name), index);
        EXPECT_STREQ(c.type->GetName(), c.name);
    }
    // Template instances and the root cannot be found by name.
    for (const char* name : {"SpecificType<ClassType>", "Singleton<T>", "BaseObject", "NoSuchClass"})
        EXPECT_EQ(TypeInfo::FindTypeIndexByName(name), 0) << name;
}

TEST_F(TypeInfoTest, RegisteringAgainUsesOneRecord) {
    TypeInfo* type = quarn::NamedObject::StaticTypeInfo();
    const uint8_t count = TypeInfo::GetTypeCount();
    const uint8_t index = type->GetIndex();
    // RegisterType may be called again for a known record: it answers the old index and the count
    // stays. Code that registers at several levels of a constructor chain relies on this.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TypeInfo::RegisterType(type), index);
    EXPECT_EQ(TypeInfo::GetTypeCount(), count);
    EXPECT_EQ(TypeInfo::RegisterType(TypeInfo::Root()), 0);
    EXPECT_EQ(TypeInfo::GetTypeByIndex(0), TypeInfo::Root());
    EXPECT_EQ(TypeInfo::GetTypeCount(), count);

    // Every level of a constructor chain registered the same object once:
    // the cells hold distinct objects.
    std::set<TypeInfo*> seen;
    for (uint32_t i = 0; i < count; ++i) {
        TypeInfo* cell = TypeInfo::GetTypeByIndex(static_cast<uint8_t>(i));
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(seen.insert(cell).second);
        EXPECT_EQ(cell->GetIndex(), i);
    }
}

TEST(TypeTable, RootTakesCellZeroWhateverTheOrder) {
    // A table of its own, fed in the order static initialisation might use.
    quarn::TypeTable table = {1, {}};
    TypeInfo* root = TypeInfo::Root();
    TypeInfo* named = quarn::NamedObject::StaticTypeInfo();
    TypeInfo* link = quarn::FullLink::StaticTypeInfo();
    // The count starts at 1 because cell 0 is kept for the root, even when the root comes late. So
    // the first type gets 1 and the count becomes 2, registering the root answers 0 and leaves the
    // count at 2, and the next type gets 2.
    EXPECT_EQ(table.Register(named, root, "NamedObject"), 1);
    EXPECT_EQ(table.Register(named, root, "NamedObject"), 1);
    EXPECT_EQ(table.Register(named, root, "NamedObject"), 1);
    EXPECT_EQ(table.m_ucCount, 2);
    EXPECT_EQ(table.Register(root, root, "BaseObject"), 0);
    EXPECT_EQ(table.m_ucCount, 2);
    EXPECT_EQ(table.Register(link, root, "FullLink"), 2);
    EXPECT_EQ(table.m_apTypes[0], root);
    EXPECT_EQ(table.m_apTypes[1], named);
    EXPECT_EQ(table.m_apTypes[2], link);
}

// A type record made at run time, for the capacity test.
class OverflowProbe : public quarn::EngineObject {
    // Declares the nested ObjectTypeInfo that the test below creates repeatedly. No OverflowProbe
    // object itself is made.
    QUARN_TYPE_INFO(OverflowProbe, quarn::EngineObject)
};
QUARN_DEFINE_TYPE_INFO(OverflowProbe, quarn::EngineObject)

TEST(TypeTableDeathTest, RegisteringPastTheCapacityStopsNamingTheType) {
    // The child process is overfilled in place of this one. 300 new records exceed 255 cells
    // however many types are registered already. They are not deleted, so that no address returns
    // and passes for a known record. Exit code 0 is reached just when the limit did not stop the
    // loop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Each new object is one more type; the table has 255 cells.
            for (int i = 0; i < 300; ++i) new OverflowProbe::ObjectTypeInfo();
            std::exit(0);
        },
        ::testing::ExitedWithCode(DBG_k_FatalExitCode), "cannot register the type \"OverflowProbe\"");
}

TEST(TypeTableDeathTest, NameMapIsEmptyBeforeInitAndAfterClear) {
    // The child goes through the states in order: the map is empty, InitTypeTable fills it,
    // ClearTypeNameMap empties it, and a second InitTypeTable leaves it empty. The table of cells
    // is separate from the map, so the root can be read by index before any of this.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A fresh process: static initialisation has registered, nothing more.
            if (TypeInfo::IsTypeTableReady()) std::exit(10);
            if (TypeInfo::FindTypeIndexByName("NamedObject") != 0) std::exit(11);
            if (TypeInfo::GetTypeByIndex(0) != TypeInfo::Root()) std::exit(12);
            TypeInfo::InitTypeTable();
            const uint8_t index = TypeInfo::FindTypeIndexByName("NamedObject");
            if (index == 0 || TypeInfo::GetTypeByIndex(index) != quarn::NamedObject::StaticTypeInfo()) std::exit(13);
            TypeInfo::ClearTypeNameMap();
            if (TypeInfo::FindTypeIndexByName("NamedObject") != 0) std::exit(14);
            TypeInfo::InitTypeTable();  // runs once: the map stays empty
            if (TypeInfo::FindTypeIndexByName("NamedObject") != 0) std::exit(15);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The depth counts the type itself and its bases without the root: UserData, NamedObject,
// EngineObject, Acceptor make 4. The root itself also answers 1, so a depth of 1 does not identify
// it.
TEST_F(TypeInfoTest, DepthsAndKinds) {
    TypeInfo* acceptor = quarn::Acceptor::StaticTypeInfo();
    TypeInfo* engine = quarn::EngineObject::StaticTypeInfo();
    TypeInfo* named = quarn::NamedObject::StaticTypeInfo();
    TypeInfo* userData = quarn::UserData::StaticTypeInfo();
    EXPECT_EQ(acceptor->GetDepth(), 1);
    EXPECT_EQ(engine->GetDepth(), 2);
    EXPECT_EQ(named->GetDepth(), 3);
    EXPECT_EQ(userData->GetDepth(), 4);
    EXPECT_EQ(probekit::KeyframeChild::StaticTypeInfo()->GetDepth(), 6);
    EXPECT_EQ(TypeInfo::Root()->GetDepth(), 1);
    EXPECT_EQ(quarn::SpecificType<int>::StaticTypeInfo()->GetDepth(), 2);

    // A type is a kind of itself and of its bases, but not of its derived types. Null answers
    // false and needs no check by the caller.
    EXPECT_TRUE(named->IsKindOf(named));
    EXPECT_TRUE(named->IsKindOf(acceptor));
    EXPECT_FALSE(acceptor->IsKindOf(named));
    EXPECT_FALSE(named->IsKindOf(quarn::AnonymousType::StaticTypeInfo()));
    EXPECT_FALSE(named->IsKindOf(nullptr));
    EXPECT_TRUE(quarn::SpecificType<float>::StaticTypeInfo()->IsKindOf(quarn::AnonymousType::StaticTypeInfo()));
    EXPECT_TRUE(probekit::KeyframeChild::StaticTypeInfo()->IsKindOf(probekit::Keyframe::StaticTypeInfo()));
    EXPECT_FALSE(probekit::Keyframe::StaticTypeInfo()->IsKindOf(probekit::KeyframeChild::StaticTypeInfo()));
    EXPECT_EQ(named->GetBase(0), engine);
}

TEST_F(TypeInfoTest, DerivedListsVisitEveryDerivedTypeOnce) {
    // Compares two views of the hierarchy. The expected set is built by asking each type for its
    // bases, and the walk follows the links made at initialisation. The numbers of types and the
    // list must agree for each base.
    for (uint32_t b = 0; b < TypeInfo::GetTypeCount(); ++b) {
        TypeInfo* base = TypeInfo::GetTypeByIndex(static_cast<uint8_t>(b));
        std::set<TypeInfo*> expected;
        for (uint32_t i = 0; i < TypeInfo::GetTypeCount(); ++i) {
            TypeInfo* t = TypeInfo::GetTypeByIndex(static_cast<uint8_t>(i));
            for (uint32_t k = 0; k < t->GetBaseCount(); ++k)
                if (t->GetBase(k) == base) expected.insert(t);
        }
        EXPECT_EQ(base->GetDescription().derivedCount, expected.size()) << base->GetName();
        // A multiset keeps duplicates, so a type linked twice makes the comparison fail where a
        // set would hide it.
        std::multiset<TypeInfo*> walked;
        TypeInfo* highest = nullptr;
        for (TypeInfo* d = base->GetDescription().firstDerived; d; d = d->GetDescription().siblings[0]) {
            walked.insert(d);
            // Keeps the head of the list. It stays null for a type without derived types, but then
            // the expected set is empty too and the last loop does not use it.
            if (!highest) highest = d;
        }
        EXPECT_EQ(walked, std::multiset<TypeInfo*>(expected.begin(), expected.end())) << base->GetName();
        // The type linked last (highest index) heads the list.
        for (TypeInfo* t : expected) EXPECT_LE(t->GetIndex(), highest->GetIndex());
    }
}

TEST_F(TypeInfoTest, SecondInitChangesNothing) {
    TypeInfo* engine = quarn::EngineObject::StaticTypeInfo();
    // This is a copy, not a reference. Otherwise the comparisons below would set the record
    // against itself and could not fail.
    const auto before = engine->GetDescription();
    const uint8_t count = TypeInfo::GetTypeCount();
    TypeInfo::InitTypeTable();
    EXPECT_EQ(engine->GetDescription().derivedCount, before.derivedCount);
    EXPECT_EQ(engine->GetDescription().firstDerived, before.firstDerived);
    EXPECT_EQ(TypeInfo::GetTypeCount(), count);
}

TEST_F(TypeInfoTest, WalkerFollowsBasesAndDerivedTypesWithALimit) {
    // Visit returns true to end the walk, and Walk then answers the type it stopped at. A walk
    // that runs to its end answers null, as the first one does.
    struct Recorder : quarn::TypeHierarchyWalker {
        std::vector<std::string> names;
        const char* stopAt = nullptr;
        bool Visit(TypeInfo* t, TypeInfo*, int) override {
            names.push_back(t->GetName());
            return stopAt && names.back() == stopAt;
        }
    };
    Recorder up;
    EXPECT_EQ(up.Walk(probekit::SubHolder::StaticTypeInfo(), quarn::TypeHierarchyWalker::kBases), nullptr);
    EXPECT_EQ(up.names,
              (std::vector<std::string>{"SubHolder", "Holder", "UserData", "NamedObject", "EngineObject", "Acceptor"}));
    Recorder limited;
    limited.Walk(probekit::SubHolder::StaticTypeInfo(), quarn::TypeHierarchyWalker::kBases, 2);
    // The limit counts steps away from the start, which is visited as well: a limit of 2 gives
    // SubHolder, Holder and UserData.
    EXPECT_EQ(limited.names.size(), 3u);
    Recorder stopping;
    stopping.stopAt = "UserData";
    EXPECT_EQ(stopping.Walk(probekit::SubHolder::StaticTypeInfo(), quarn::TypeHierarchyWalker::kBases),
              quarn::UserData::StaticTypeInfo());

    Recorder down;
    down.Walk(probekit::Holder::StaticTypeInfo(), quarn::TypeHierarchyWalker::kDerived);
    EXPECT_EQ(down.names, (std::vector<std::string>{"Holder", "SubHolder"}));
}

TEST_F(TypeInfoTest, TypeIndexedTableFallsBackToTheNearestBase) {
    using Table = quarn::TypeIndexedTable<int>;
    // NamedObject has no pair and takes 7 from EngineObject. SubHolder descends from both listed
    // types and takes 9, because Holder is nearer. AnonymousType has neither as a base and falls
    // to the default of -1.
    const Table::Pair pairs[] = {{quarn::EngineObject::StaticTypeInfo(), 7}, {probekit::Holder::StaticTypeInfo(), 9}};
    Table table(pairs, 2, -1);
    EXPECT_EQ(*table.Lookup(quarn::NamedObject::StaticTypeInfo()), 7);
    EXPECT_EQ(*table.Lookup(probekit::SubHolder::StaticTypeInfo()), 9);
    // Compares addresses: a type without a match gets the default cell itself, so a caller can
    // tell "nothing found" from a pair that happens to hold the same value.
    EXPECT_EQ(table.Lookup(quarn::AnonymousType::StaticTypeInfo()), table.GetDefaultCell());
    EXPECT_EQ(*table.Lookup(quarn::AnonymousType::StaticTypeInfo()), -1);
    // A new default replaces the cells that held the old one.
    table.SetDefault(-2);
    EXPECT_EQ(*table.Lookup(quarn::AnonymousType::StaticTypeInfo()), -2);
    // A cell filled from a pair keeps its value when the default changes, provided that value
    // differs from the old default.
    EXPECT_EQ(*table.Lookup(quarn::NamedObject::StaticTypeInfo()), 7);
}

TEST_F(TypeInfoTest, TypeIndexedTableOfNamesComparesWithoutCase) {
    using Table = quarn::TypeIndexedTable<const char*>;
    // The pair for Holder differs from the default in case alone, while "plain" is a different
    // text and must survive the change.
    const Table::Pair pairs[] = {{probekit::Holder::StaticTypeInfo(), "DEFAULT"},
                                 {probekit::Plain::StaticTypeInfo(), "plain"}};
    Table table(pairs, 2, "default");
    // "DEFAULT" equals the old default without regard to case: it follows it.
    table.SetDefault("none");
    EXPECT_STREQ(*table.Lookup(probekit::Holder::StaticTypeInfo()), "none");
    EXPECT_STREQ(*table.Lookup(probekit::Plain::StaticTypeInfo()), "plain");
    EXPECT_EQ(table.Lookup(quarn::FullLink::StaticTypeInfo()), table.GetDefaultCell());
}

TEST_F(TypeInfoTest, CastToAnswersAlongThePrimaryChain) {
    // The casts must answer the same address for the object's own type and its bases. An unrelated
    // type, null, and Holder, which derives from UserData but is not what this object is, give
    // null.
    auto* object = new quarn::UserData();
    for (TypeInfo* t : {quarn::UserData::StaticTypeInfo(), quarn::NamedObject::StaticTypeInfo(),
                        quarn::EngineObject::StaticTypeInfo(), quarn::Acceptor::StaticTypeInfo()})
        EXPECT_EQ(object->CastTo(t), object) << t->GetName();
    EXPECT_EQ(object->CastTo(quarn::AnonymousType::StaticTypeInfo()), nullptr);
    EXPECT_EQ(object->CastTo(probekit::Holder::StaticTypeInfo()), nullptr);
    EXPECT_EQ(object->CastTo(nullptr), nullptr);
    // The const form must find the same object and keep it const.
    const quarn::UserData* constant = object;
    EXPECT_EQ(constant->CastTo(quarn::NamedObject::StaticTypeInfo()), constant);
    delete object;
}

}  // namespace
