// File names and readers on the bigfile, the bound factories with their
// pools, the binding's registries and the type-hierarchy walker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/binding/BindingKit.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/core/Core.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace {

using bindingkit::PackageRecord;
using quarn::FileNameKOLM;

TEST(FileNameKOLM, KeysAndTexts) {
    FileNameKOLM name;
    // A new name and one set to 0xFFFFFFFF are in the same state: no key and an empty text. That
    // value marks "no record", so it can never serve as a real key.
    EXPECT_EQ(name.GetKey(), 0xFFFFFFFFu);
    name.SetKey(0x1A2B);
    // GetText writes lower-case hex filled with blanks to eight columns, so the four digits of
    // 0x1A2B get four blanks in front.
    EXPECT_STREQ(name.GetText().c_str(), "    1a2b");
    name.SetKey(0xFFFFFFFFu);
    EXPECT_TRUE(name.GetText().empty());

    struct Case {
        const char* text;
        uint32_t key;
    };
    // A key text is read as hex, with leading blanks or zeros allowed. "12 34" fails on the blank
    // between digits and "1ffffffff" on its ninth digit, which no longer fits 32 bits. "ffffffff"
    // holds eight good digits, yet its value is the one that means no key.
    for (const Case& c : {Case{"    1a2b", 0x1A2B}, Case{"001000E0", 0x001000E0}, Case{"ffffffff", 0xFFFFFFFFu},
                          Case{"menu", 0xFFFFFFFFu}, Case{"", 0xFFFFFFFFu}, Case{"12 34", 0xFFFFFFFFu},
                          Case{"1ffffffff", 0xFFFFFFFFu}}) {
        // A real key goes in before each case. Without it the cases after "ffffffff" would start
        // at 0xFFFFFFFF, and a Set that left the key alone would still pass.
        name.SetKey(0x55);
        name.Set(c.text);
        EXPECT_EQ(name.GetKey(), c.key) << "\"" << c.text << "\": a text that is no key names no record";
        EXPECT_STREQ(name.GetText().c_str(), c.text);
    }
    // Two digits without any padding are enough for a key, and a null base is accepted.
    name.SetRelative(nullptr, "2c");
    EXPECT_EQ(name.GetKey(), 0x2Cu) << "the base is ignored";

    // Messages show a key as the engine's messages write keys; a text that
    // names no key, as it is.
    for (const Case& c : {Case{"0000002C", 0x2C}, Case{"001000E0", 0x001000E0}, Case{"FFFFFFFE", 0xFFFFFFFEu}}) {
        // The shown form differs from GetText: upper case and filled with zeros, as in "0000002C".
        // Passing the blank-filled text through Set must not change what is shown. 0xFFFFFFFE is
        // the highest value that is still a key.
        name.SetKey(c.key);
        EXPECT_STREQ(name.GetShownText().c_str(), c.text);
        name.Set(name.GetText().c_str());
        EXPECT_STREQ(name.GetShownText().c_str(), c.text) << "read back from its text";
    }
    name.Set("menu");
    EXPECT_STREQ(name.GetShownText().c_str(), "menu");
}

TEST(FileNameKOLM, Equals) {
    FileNameKOLM name;
    name.Set("ui\\menu");
    // The stored "ui\menu" differs from the first argument in its separator only and from the
    // second in case only. Either difference alone is forgiven.
    EXPECT_TRUE(name.Equals("ui/menu"));
    EXPECT_TRUE(name.Equals("UI\\MENU"));
    EXPECT_FALSE(name.Equals("ui/menus"));
    EXPECT_FALSE(name.Equals(nullptr));
    // The two tolerances do not add up, so equality here is not transitive: "ui\menu" equals both
    // "ui/menu" and "UI\MENU", but a name that differs in both ways is another name.
    name.Set("UI\\menu");
    EXPECT_FALSE(name.Equals("ui/menu")) << "case and separators differ at once";
}

TEST(FileReaderZQV, ReadsTheCurrentRecordWithinItsSize) {
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // The record is made current before the reader exists. Open is given no name below and still
    // finds these six bytes, so the reader depends on this global and not on what it is asked to
    // open.
    GUI_fn_vSetCurrentReader(0x42, bytes, sizeof bytes);
    quarn::FileFactoryZQV files;
    quarn::FileReader* reader = files.CreateFileReader(1);
    ASSERT_NE(reader, nullptr);
    // Creating the reader lists it in the registry, and deleting it further down takes it off
    // again.
    EXPECT_EQ(GUI_g_stReaderRegistry.m_stEntries.m_ulCount, 1u);
    EXPECT_EQ(reader->Open(nullptr), 1) << "whatever the name";
    EXPECT_EQ(reader->GetSize(), 6u);
    uint8_t out[8];
    // 0xEE is not among the record's bytes, so any place that still holds it was not written.
    std::memset(out, 0xEE, sizeof out);
    reader->Read(out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    std::memset(out, 0xEE, sizeof out);
    // The position carries over from the first read: four of six bytes are used up, so a request
    // for eight writes two and leaves out[2] at the filler. Read reports no count, so a caller has
    // to compare with GetSize itself.
    reader->Read(out, 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{5, 6, 0xEE})) << "what is left, no more";
    reader->Close();
    // Close also resets the global current record, not just the reader's own state.
    EXPECT_EQ(GUI_g_stCurrentReader.m_ulKey, 0xFFFFFFFFu);
    EXPECT_EQ(GUI_g_stCurrentReader.m_pucData, nullptr);
    std::memset(out, 0xEE, sizeof out);
    reader->Read(out, 2);
    EXPECT_EQ(out[0], 0xEE) << "nothing after close";
    delete reader;
    EXPECT_EQ(GUI_g_stReaderRegistry.m_stEntries.m_ulCount, 0u);
    // Deleting the reader only brought the count to zero; the registry's entry array is given back
    // separately. The reader has to go first, because its deletion still works on the registry.
    GUI_g_stReaderRegistry.Free();

    // The factory returns the base type. The cast below relies on the object being a FileNameKOLM,
    // which starts without a key like one built directly.
    quarn::FileName* name = files.CreateFileName(1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(static_cast<FileNameKOLM*>(name)->GetKey(), 0xFFFFFFFFu);
    EXPECT_TRUE(name->GetText().empty());
    delete name;
}

TEST(BindingRegistry, RemovingAnEntryMovesTheLastIntoItsPlace) {
    GUI_st_Registry registry;
    int objects[5] = {};
    // Five entries do not fit the first step of four, so the capacity goes to 8.
    for (int& o : objects) registry.Add(&o);
    EXPECT_EQ(registry.m_stEntries.m_ulCapacity, 8u) << "in steps of four";
    // The order of entries is not kept: &objects[4] moves from index 4 to index 1. An index
    // remembered across a Remove may therefore mean another object, and a loop that removes while
    // counting up would skip the moved one.
    registry.Remove(&objects[1]);
    std::vector<void*> left;
    // BAS_fn_pGetElement returns the address of the slot, so it takes one more dereference to get
    // the stored pointer.
    for (uint32_t i = 0; i < registry.m_stEntries.m_ulCount; ++i) left.push_back(*BAS_fn_pGetElement(&registry.m_stEntries, i));
    EXPECT_EQ(left, (std::vector<void*>{&objects[0], &objects[4], &objects[2], &objects[3]}));
    registry.Remove(&objects[1]);
    EXPECT_EQ(registry.m_stEntries.m_ulCount, 4u) << "an object not listed: nothing";
    registry.Free();
}

// The stepping walk against the visiting one, both directions, and the
// depth limits.
std::vector<quarn::TypeInfo*> Stepped(quarn::TypeInfo* start, int direction, int limit) {
    std::vector<quarn::TypeInfo*> types;
    // IsFinished is asked before the first GetCurrent, so a null start gives an empty list and no
    // null entry.
    for (quarn::TypeHierarchyWalker walker(start, direction, limit); !walker.IsFinished(); walker.Next())
        types.push_back(walker.GetCurrent());
    return types;
}

std::vector<quarn::TypeInfo*> Visited(quarn::TypeInfo* start, int direction, int limit) {
    struct Collector : quarn::TypeHierarchyWalker {
        bool Visit(quarn::TypeInfo* type, quarn::TypeInfo*, int) override {
            types.push_back(type);
            // False lets the walk go on, which is needed to collect the whole list for the
            // comparison with the stepped one.
            return false;
        }
        std::vector<quarn::TypeInfo*> types;
    } collector;
    collector.Walk(start, direction, limit);
    return collector.types;
}

TEST(TypeHierarchyWalker, StepsDepthFirstEachTypeBeforeWhatItLeadsTo) {
    quarn::CompleteRegistration();
    quarn::TypeInfo* text = quarn::TextZQV::StaticTypeInfo();
    EXPECT_EQ(text, quarn::Text::StaticTypeInfo()) << "the bound class keeps its base's type";
    // Limit 0 stays at the start type, -1 sets no limit, and a positive limit stops the walk at
    // that depth.
    EXPECT_EQ(Stepped(text, quarn::TypeHierarchyWalker::kBases, 0), (std::vector<quarn::TypeInfo*>{text}));
    const std::vector<quarn::TypeInfo*> bases = Stepped(text, quarn::TypeHierarchyWalker::kBases, -1);
    // Stops the test here if the chain is short, as bases[1] is read next.
    ASSERT_GE(bases.size(), 4u);
    EXPECT_EQ(bases[1], quarn::TextBase::StaticTypeInfo());
    EXPECT_EQ(bases, Visited(text, quarn::TypeHierarchyWalker::kBases, -1));
    EXPECT_EQ(Stepped(text, quarn::TypeHierarchyWalker::kBases, 2), Visited(text, quarn::TypeHierarchyWalker::kBases, 2));
    quarn::TypeInfo* widget = quarn::Widget::StaticTypeInfo();
    const std::vector<quarn::TypeInfo*> derived = Stepped(widget, quarn::TypeHierarchyWalker::kDerived, -1);
    // Only a lower bound, so a new widget class does not break the test.
    EXPECT_GT(derived.size(), 10u);
    EXPECT_EQ(derived, Visited(widget, quarn::TypeHierarchyWalker::kDerived, -1));
    EXPECT_TRUE(Stepped(nullptr, quarn::TypeHierarchyWalker::kBases, -1).empty());
}

class BoundFactories : public bindingkit::BindingTest {};

TEST_F(BoundFactories, TheBindingMakesItsOwnClassesUnderTheFrameworkTypes) {
    quarn::Factory* factory = quarn::Factory::Get();
    ASSERT_NE(factory, nullptr);
    quarn::WidgetFactory* widgets = factory->GetWidgetFactory();
    quarn::Widget* image = widgets->Create(quarn::Image::StaticTypeInfo());
    ASSERT_NE(dynamic_cast<quarn::ImageZQV*>(image), nullptr);
    // The bound object reports the framework's type, so type info cannot tell the two classes
    // apart. That is why the checks here use dynamic_cast.
    EXPECT_EQ(image->GetTypeInfo(), quarn::Image::StaticTypeInfo());
    EXPECT_FLOAT_EQ(static_cast<quarn::ImageZQV*>(image)->m_fUScale, 1.0f);
    EXPECT_EQ(static_cast<quarn::ImageZQV*>(image)->m_ulPendingOverrides, 0u);
    delete image;
    quarn::Widget* text = widgets->Create(quarn::Text::StaticTypeInfo());
    ASSERT_NE(dynamic_cast<quarn::TextZQV*>(text), nullptr);
    EXPECT_EQ(static_cast<quarn::TextZQV*>(text)->m_ulPendingPosition, 0u);
    delete text;
    quarn::Widget* shape = widgets->Create(quarn::RectShape::StaticTypeInfo());
    EXPECT_NE(dynamic_cast<quarn::RectShapeZQV*>(shape), nullptr);
    delete shape;
    EXPECT_EQ(widgets->Create(quarn::Widget::StaticTypeInfo()), nullptr) << "no creator for it or its bases";

    quarn::Material* material = widgets->CreateMaterial();
    ASSERT_NE(dynamic_cast<quarn::MaterialZQV*>(material), nullptr);
    // A material is listed when it is made and taken off when it is deleted. The count of 1 relies
    // on no other material being alive at this point.
    EXPECT_EQ(GUI_g_stMaterialRegistry.m_stEntries.m_ulCount, 1u);
    delete material;
    EXPECT_EQ(GUI_g_stMaterialRegistry.m_stEntries.m_ulCount, 0u);
    quarn::Texture* texture = widgets->CreateTexture();
    EXPECT_NE(dynamic_cast<quarn::TextureKOLM*>(texture), nullptr);
    delete texture;

    quarn::FontFactory* fonts = quarn::FontServer::Get()->GetFontFactory();
    quarn::Font* pixmap = fonts->Create(quarn::PixmapFont::StaticTypeInfo());
    ASSERT_NE(dynamic_cast<quarn::PixmapFontZQV*>(pixmap), nullptr);
    EXPECT_EQ(GUI_g_stFontRegistry.m_stEntries.m_ulCount, 1u);
    // Fonts are given back with Release where widgets are deleted. This is the last reference, so
    // the font leaves the registry at once.
    pixmap->Release();
    EXPECT_EQ(GUI_g_stFontRegistry.m_stEntries.m_ulCount, 0u);
    quarn::Font* external = fonts->Create(quarn::ExternalFont::StaticTypeInfo());
    EXPECT_NE(dynamic_cast<quarn::ExternalFont*>(external), nullptr);
    external->Release();
}

TEST_F(BoundFactories, APackageLoadsItsBoundWidgetsIntoTheBindingPools) {
    // PagePackage already puts one element on the page, a rectangle shape. With the two added
    // below the page has three, and the shape stays at index 0.
    uiwrite::Package package = bindingkit::PagePackage("Pooled");
    for (const char* cls : {"Image", "Text"}) {
        uiwrite::Element element;
        element.widgetClass = cls;
        element.name = cls;
        package.areas[0].elements.push_back(element);
    }
    ASSERT_TRUE(open({PackageRecord(0x00100100, uiwrite::Write(package))}));
    auto* loaded = static_cast<quarn::Package*>(load(0x00100100));
    ASSERT_NE(loaded, nullptr);
    quarn::Area* page = loaded->GetArea(0);
    ASSERT_EQ(page->GetElementCount(), 3u);
    quarn::Widget* shape = page->m_Elements[0]->GetWidget();
    quarn::Widget* image = page->m_Elements[1]->GetWidget();
    quarn::Widget* text = page->m_Elements[2]->GetWidget();
    EXPECT_NE(dynamic_cast<quarn::RectShapeZQV*>(shape), nullptr);
    // A dynamic_cast would also succeed for an object from the ordinary heap; Owns checks where
    // the memory came from.
    EXPECT_TRUE(quarn::RectShapeZQV::s_Pool.Owns(shape));
    EXPECT_TRUE(quarn::ImageZQV::s_Pool.Owns(image));
    EXPECT_TRUE(quarn::TextZQV::s_Pool.Owns(text));
    // The pool serves allocations during the load only. It still owns the image after being
    // switched off, as the check above shows.
    EXPECT_FALSE(quarn::ImageZQV::s_Pool.IsActive()) << "switched off after the load";
}

}  // namespace
