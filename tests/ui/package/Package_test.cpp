// Packages, their lookups and destruction; materials and the texture cache;
// fonts shared through the font server.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "UiKit.h"
#include "ui/core/Core.h"

namespace {

using quarn::HashName;
using quarn::Package;

// gtest builds a new fixture for each test, so every body starts with freshly installed services
// and an empty texture cache and font list.
class PackageTest : public ::testing::Test {
protected:
    // Built before the test body and destroyed after it, so packages and materials that are locals
    // of a body can still release their textures through the installed material manager.
    uikit::Services m_services;

    // Makes an area through the framework factory and gives it the hash of the name as its id. The
    // caller owns the result until AttachArea; tests that never attach one must delete it
    // themselves.
    static quarn::Area* NamedArea(const char* name) {
        quarn::Area* area = quarn::Factory::Get()->CreateArea(&quarn::Area::s_TypeInfo);
        area->m_Id = HashName(name);
        return area;
    }
    // A material of the package on the texture file, as the loader makes it.
    static quarn::Material* MaterialOn(Package& package, const char* file) {
        // The texture is looked up relative to the package's own file name, so a test that cares
        // about the folder has to call SetFileName first. With "menus/one.qrb", the file
        // "skin.dds" is loaded as "menus\skin.dds".
        quarn::Material* material = quarn::Factory::Get()->CreateMaterial();
        material->SetTexture(quarn::MaterialManager::Get()->GetTextureByPath(package.GetFileName(), file, false));
        package.AttachMaterial(material);
        return material;
    }
};

TEST_F(PackageTest, ANewPackageHasTheDefaultDisplay) {
    Package package;
    EXPECT_EQ(package.GetDisplayWidth(), 640);
    EXPECT_EQ(package.GetDisplayHeight(), 480);
    EXPECT_EQ(package.GetDisplayOffsetX(), 0);
    EXPECT_EQ(package.GetDisplayOffsetY(), 0);
    // The file name object must exist before a name is set, since the loader's path lookups ask
    // the package for it.
    ASSERT_NE(package.GetFileName(), nullptr);
    package.SetFileName("ui/menus/main.qrb");
    // Forward slashes are stored as backslashes, so a comparison with the stored text has to use
    // that form.
    EXPECT_EQ(package.GetFileName()->GetText(), "ui\\menus\\main.qrb");
}

TEST_F(PackageTest, LookupsAreFirstMatchAndIndexesPastTheListsGiveNone) {
    Package package;
    // Two areas with one name are allowed in a package: attaching does not rename. The order of
    // attaching decides which of them a lookup returns.
    quarn::Area* first = NamedArea("menu");
    quarn::Area* second = NamedArea("menu");
    quarn::Area* other = NamedArea("options");
    package.AttachArea(first);
    package.AttachArea(second);
    package.AttachArea(other);
    EXPECT_EQ(first->GetOwner(), &package);
    EXPECT_EQ(package.GetAreaByName("menu"), first);
    EXPECT_EQ(package.GetAreaById(HashName("options")), other);
    EXPECT_EQ(package.GetAreaByName("missing"), nullptr);
    EXPECT_EQ(package.GetArea(2), other);
    // Three areas are attached, so 2 is the last valid index and 3 the first one past the end.
    // UINT32_MAX checks the far end of the range, where signed arithmetic on the index would turn
    // it into -1.
    EXPECT_EQ(package.GetArea(3), nullptr);
    EXPECT_EQ(package.GetArea(UINT32_MAX), nullptr);

    auto* family = new quarn::FontFamily();
    family->m_Id = HashName("body");
    package.AttachFontFamily(family);
    EXPECT_EQ(package.GetFontFamilyByName("body"), family);
    EXPECT_EQ(package.GetFontFamily(0), family);
    EXPECT_EQ(package.GetFontFamily(1), nullptr);
    // Shared fonts come back as a counted reference, so an index past the list gives an empty
    // reference instead of a null pointer.
    EXPECT_EQ(package.GetSharedFont(0).Get(), nullptr);

    quarn::Material* material = quarn::Factory::Get()->CreateMaterial();
    material->m_Id = HashName("skin");
    package.AttachMaterial(material);
    EXPECT_EQ(package.GetMaterialByName("skin"), material);
    EXPECT_EQ(material->GetOwner(), &package);
}

TEST_F(PackageTest, ACopyTakesItsBaseNameOrTheFirstFreeNumber) {
    Package package;
    // The list leaves a gap on purpose: "7_copy2" is missing between "7_copy1" and "7_copy3", so a
    // search that took the highest number plus one would give "7_copy4" and fail.
    for (const char* name : {"7_copy", "7_copy1", "7_copy3", "level09", "item", "item1"}) package.AttachArea(NamedArea(name));
    // A taken name is split into stem and number, and counting goes on from that number. "7_copy"
    // has number 0, 1 is taken and 2 is free; "level09" splits into "level" and 9, so the next try
    // is "level10".
    const struct {
        const char* base;
        const char* want;
    } cases[] = {
        {"9_copy", "9_copy"},    // free: the name itself
        {"7_copy", "7_copy2"},   // the first free number above none
        {"level09", "level10"},  // leading zeros are not kept
        {"item", "item2"},       // "item" and "item1" taken
        {"level7", "level7"},    // digits, but free
    };
    for (const auto& c : cases) {
        quarn::Area* area = NamedArea("unnamed");
        // RenameUnique does two things that are checked apart: it returns the chosen name as text
        // and stores that name's hash as the area's id.
        EXPECT_EQ(quarn::RenameUnique(*area, &package, c.base), c.want) << c.base;
        EXPECT_EQ(area->GetId(), HashName(c.want)) << c.base;
        // The area was never attached, so the test has to free it, and the name it was given does
        // not count as taken for the next case.
        delete area;
    }
}

// Names from package data are text, never a format; trailing digits beyond
// 32 bits count as part of the base.
TEST_F(PackageTest, UniqueNamesAppendPlainDecimalNumbers) {
    // 2147483647 is the largest int32_t and still splits off as a number. One more no longer fits,
    // so the whole text becomes the base and the number is 0, the same result as for a name
    // without digits. "42" leaves an empty base.
    const struct {
        const char* name;
        const char* base;
        int32_t number;
    } splits[] = {
        {"name", "name", 0},
        {"name12", "name", 12},
        {"a2147483647", "a", 2147483647},
        {"a2147483648", "a2147483648", 0},
        {"x1234567890123456789012345", "x1234567890123456789012345", 0},
        {"", "", 0},
        {"42", "", 42},
    };
    for (const auto& c : splits) {
        std::string base;
        EXPECT_EQ(quarn::SplitTrailingNumber(c.name, base), c.number) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
    }
    Package package;
    const char* taken[] = {"%s%n", "list1234567890123456789012345", "top2147483647"};
    for (const char* name : taken) package.AttachArea(NamedArea(name));
    // Used as a printf format, "%s%n" would read arguments that are not there, so it must come
    // back with just a 1 added. The long digit run is all base and also gets a 1. "top2147483647"
    // splits into "top" and 2147483647, and the next number no longer fits int32_t, so counting
    // must not overflow there.
    const struct {
        const char* name;
        const char* want;
    } cases[] = {
        {"%s%n", "%s%n1"},
        {"list1234567890123456789012345", "list12345678901234567890123451"},
        {"top2147483647", "top2147483648"},
    };
    for (const auto& c : cases) {
        quarn::Area* area = NamedArea("unnamed");
        EXPECT_EQ(quarn::RenameUnique(*area, &package, c.name), c.want) << c.name;
        delete area;
    }
}

// Thousands of copies of one area, each named while the earlier ones are in
// the package: every name is the next number, and the run stays quick.
TEST_F(PackageTest, ManyCopiesOfOneAreaAreNamedInTurn) {
    Package package;
    package.AttachArea(NamedArea("5_copy"));
    // The count includes the original: the loop adds numbers 1 to 2999 to the one "5_copy", which
    // makes 3000 areas.
    constexpr uint32_t kCopies = 3000;
    for (uint32_t n = 1; n < kCopies; ++n) {
        quarn::Area* area = NamedArea("unnamed");
        quarn::RenameUnique(*area, &package, "5_copy");
        const std::string want = "5_copy" + std::to_string(n);
        // A fatal check, because one wrong number would shift the ones after it and flood the log
        // with thousands of failures.
        ASSERT_EQ(area->GetId(), HashName(want.c_str())) << want;
        package.AttachArea(area);
    }
    EXPECT_EQ(package.GetAreaCount(), kCopies);
    // The stem's counter goes on past a number given up since: no copy
    // walks the names before it again.
    quarn::Area* third = package.GetAreaByName("5_copy3");
    // Detaching hands the area back to the caller, so it is deleted here by hand. It must leave
    // the package first, or the package would keep a pointer to a dead area.
    ASSERT_TRUE(package.DetachArea(third));
    delete third;
    quarn::Area* next = NamedArea("unnamed");
    quarn::RenameUnique(*next, &package, "5_copy");
    // The last number given was 2999, so this copy becomes "5_copy3000" although "5_copy3" is free
    // again. Gaps are filled only where the counter has not yet passed them.
    EXPECT_EQ(next->GetId(), HashName(("5_copy" + std::to_string(kCopies)).c_str()));
    delete next;
}

TEST_F(PackageTest, SiblingsAreFoundByKindInTheOwnerOrTheFallback) {
    Package package;
    quarn::Area* menu = NamedArea("menu");
    package.AttachArea(menu);
    auto* start = new quarn::Element();
    start->m_Id = HashName("start");
    menu->AddElement(start);
    // This element has the same id as the first one but is not added to the area, so it has no
    // place in the list that is searched.
    auto* copy = new quarn::Element();
    copy->m_Id = HashName("start");
    // An element of the area: "start" is taken, and so is "start1".
    auto* start1 = new quarn::Element();
    start1->m_Id = HashName("start1");
    menu->AddElement(start1);
    // The search runs through the area passed as fallback and returns the element that holds the
    // name there, not the one being named.
    EXPECT_EQ(quarn::FindSibling(*copy, "start", menu), start);
    // "start" and "start1" both belong to other elements of the area, so the first free number is
    // 2.
    EXPECT_EQ(quarn::RenameUnique(*copy, menu, "start"), "start2");
    EXPECT_EQ(copy->GetId(), HashName("start2"));
    // The only one of its name keeps it, digits or not.
    EXPECT_EQ(quarn::UniqueSiblingName(*start1, "start1", nullptr), "start1");
    // A kind without a sibling search keeps its name.
    quarn::UserData plain;
    // The package does hold an area called "menu", yet the result is null: the kind of the object
    // decides which list is searched, and plain user data has none.
    EXPECT_EQ(quarn::FindSibling(plain, "menu", &package), nullptr);
    EXPECT_EQ(quarn::UniqueSiblingName(plain, "menu", &package), "menu");
    // Not added to the area, so it is freed here; the other two elements are left to their owner.
    delete copy;
}

TEST_F(PackageTest, FindFontTakesAliasesExactlyAndSharedFontsInAnyCase) {
    Package package;
    auto* alias = new quarn::ExternalFont();
    alias->Load(nullptr, "Title", nullptr);
    package.AttachFontAlias("Title", alias);
    // Shared fonts are counted, unlike the alias font above, which is passed to the package as a
    // plain pointer. The local reference keeps the font usable for the comparisons below.
    quarn::RefPtr<quarn::Font> shared(new quarn::ExternalFont());
    shared->Load(nullptr, "Body", nullptr);
    package.AddSharedFont(shared);

    EXPECT_EQ(package.FindFont("Title"), alias);
    // Neither list has it: the alias differs in case and the one shared font has another name. The
    // line after it checks that a prefix of an alias is no match either.
    EXPECT_EQ(package.FindFont("TITLE"), nullptr);
    EXPECT_EQ(package.FindFontAlias("Titl"), nullptr);
    // No alias has this name, so the search goes on to the shared fonts, where case does not
    // matter.
    EXPECT_EQ(package.FindFont("bODY"), shared.Get());
    EXPECT_TRUE(package.HasSharedFont(shared.Get()));
}

TEST_F(PackageTest, SharedFontsLiveWhileAnyPackageHoldsThem) {
    // The font server makes external fonts only through a factory that knows them.
    class ExternalFonts : public quarn::FontFactory {
    public:
        // The server asks its factory for the font object, and the plain FontFactory used by the
        // fixture yields none, as the end of this test shows.
        quarn::Font* CreateExternalFont() override { return new quarn::ExternalFont(); }
    };
    quarn::FontServer server(new ExternalFonts());
    // Replaces the fixture's server for a while. The packages must find this one when they give up
    // their fonts, so it stays installed until both are deleted.
    quarn::FontServer::SetInstance(&server);
    auto* one = new Package();
    auto* two = new Package();
    quarn::RefPtr<quarn::Font> font =
        server.GetFont("Body", nullptr, &quarn::ExternalFont::s_TypeInfo, one);
    ASSERT_NE(font.Get(), nullptr);
    one->AddSharedFont(font);
    // "BODY" finds the font registered as "Body", so the server adds a reference to it instead of
    // making a second font.
    two->AddSharedFont(server.GetFont("BODY", nullptr, &quarn::ExternalFont::s_TypeInfo, two));
    EXPECT_EQ(two->GetSharedFont(0).Get(), font.Get());  // one font for both names
    // Drops the test's own reference, so that from here the font lives only through the two
    // packages.
    font = nullptr;
    EXPECT_EQ(server.GetFontCount(), 1u);

    delete one;
    EXPECT_EQ(server.GetFontCount(), 1u);
    delete two;
    // The last reference is gone, and with it the font's entry in the server.
    EXPECT_EQ(server.GetFontCount(), 0u);
    // Put back before the local server goes out of scope; otherwise the instance pointer would
    // dangle for the checks below and for the fixture's teardown.
    quarn::FontServer::SetInstance(&m_services.Fonts());

    // The core factory makes no external font: nothing is registered.
    EXPECT_EQ(m_services.Fonts().GetFont("X", nullptr, &quarn::ExternalFont::s_TypeInfo, nullptr).Get(),
              nullptr);
    EXPECT_EQ(m_services.Fonts().GetFontCount(), 0u);
}

TEST_F(PackageTest, TwoPackagesShareATextureUntilTheSecondGoes) {
    auto* one = new Package();
    auto* two = new Package();
    // Both files lie in the same folder, so "skin.dds" resolves to one full name for both
    // packages. In different folders they would get separate textures.
    one->SetFileName("menus/one.qrb");
    two->SetFileName("menus/two.qrb");
    quarn::Material* a = MaterialOn(*one, "skin.dds");
    quarn::Material* b = MaterialOn(*two, "skin.dds");
    ASSERT_NE(a->GetTexture(), nullptr);
    EXPECT_EQ(a->GetTexture(), b->GetTexture());
    EXPECT_EQ(uikit::TestTexture::s_iLive, 1);
    auto* texture = static_cast<uikit::TestTexture*>(a->GetTexture());
    EXPECT_EQ(texture->m_LoadedName, "menus\\skin.dds");
    // One reference per material: two materials on a single cache entry give 2.
    EXPECT_EQ(m_services.Materials().FindEntry(texture)->m_iRefCount, 2);

    // Deleting a package destroys its materials, and each gives back its texture reference. The
    // count goes from 2 to 1 here and to 0 with the second package, which destroys the texture and
    // removes its entry.
    delete one;
    EXPECT_EQ(uikit::TestTexture::s_iLive, 1);
    EXPECT_EQ(m_services.Materials().GetEntryCount(), 1u);
    delete two;
    EXPECT_EQ(uikit::TestTexture::s_iLive, 0);
    EXPECT_EQ(m_services.Materials().GetEntryCount(), 0u);
}

TEST_F(PackageTest, TheTextureCacheGoesByExactName) {
    quarn::FileNameStd lower, upper;
    lower.Set("skin.dds");
    upper.Set("SKIN.dds");
    quarn::MaterialManager& manager = m_services.Materials();
    quarn::Texture* t1 = manager.GetTexture(&lower, true, false);
    quarn::Texture* t2 = manager.GetTexture(&upper, true, false);
    EXPECT_NE(t1, t2);
    // Asking again for a listed name returns the same texture without loading it, so its load
    // count stays at 1.
    EXPECT_EQ(manager.GetTexture(&lower, false, false), t1);
    EXPECT_EQ(static_cast<uikit::TestTexture*>(t1)->m_iLoads, 1);
    EXPECT_EQ(manager.GetTexture(&lower, false, true), t1);  // reload: the listed texture, loaded again
    EXPECT_EQ(static_cast<uikit::TestTexture*>(t1)->m_iLoads, 2);
    EXPECT_EQ(manager.GetEntryCount(), 2u);

    // The list starts with a leftover entry on purpose: collecting must replace the contents, not
    // add to them.
    std::vector<quarn::Texture*, quarn::Allocator<quarn::Texture*>> used{t1};
    manager.CollectReferencedTextures(used);
    EXPECT_TRUE(used.empty());  // no material holds them yet
    // Stands in for a material holding the texture, so exactly one of the two entries has a count
    // above zero.
    manager.AddRef(t2);
    manager.CollectReferencedTextures(used);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], t2);
    // Balances the AddRef above. A texture that is still counted when the manager is destroyed is
    // not deleted by it and would leak.
    manager.Release(t2);
    // Textures no material holds go with the manager (the fixture's).
}

TEST_F(PackageTest, TheManagerDestroysTheTexturesNoMaterialHolds) {
    // The live count is static and shared by the whole test program, so the checks compare with
    // its value at the start instead of with zero.
    const int live = uikit::TestTexture::s_iLive;
    // A manager of its own, not installed as the instance, so it can be deleted in mid-test
    // without touching the fixture's.
    auto* manager = new quarn::MaterialManager();
    quarn::FileNameStd unused, held;
    unused.Set("unused.dds");
    held.Set("held.dds");
    manager->GetTexture(&unused, true, false);
    quarn::Texture* texture = manager->GetTexture(&held, true, false);
    manager->AddRef(texture);
    EXPECT_EQ(uikit::TestTexture::s_iLive, live + 2);
    delete manager;
    // The held one is its holder's to release.
    EXPECT_EQ(uikit::TestTexture::s_iLive, live + 1);
    // The manager is gone and can no longer take a Release, so the holder deletes the texture
    // directly.
    delete texture;
}

TEST_F(PackageTest, MaterialRegionsAndCopies) {
    quarn::Material material;
    // Left 2, top 1, right 6 and bottom 3 make a region 4 wide and 2 high. Setting left or top
    // moves the region and keeps its size: left 10 gives right 14, top 5 gives bottom 7.
    material.SetRegionRect(quarn::Region{2, 1, 6, 3});
    material.SetRegionLeft(10);
    EXPECT_EQ(material.GetRegionLeft(), 10);
    EXPECT_EQ(material.GetRegionRect().m_fRight, 14);
    material.SetRegionTop(5);
    EXPECT_EQ(material.GetRegionRect().m_fBottom, 7);
    // Setting the size keeps left and top and moves the far edges: 10 + 1 = 11 and 5 + 8 = 13.
    material.SetRegionWidth(1);
    material.SetRegionHeight(8);
    float l, t, r, b;
    material.GetRegion(l, t, r, b);
    EXPECT_EQ(r, 11);
    EXPECT_EQ(b, 13);
    EXPECT_EQ(material.GetRegionWidth(), 1);
    // Without a texture the width is 0, not an error.
    EXPECT_EQ(material.GetTextureWidth(), 0);

    quarn::FileNameStd name;
    name.Set("page.tga");
    {
        // Lives in an inner block so that its reference is given back before the last count is
        // checked.
        quarn::Material source;
        source.m_Id = HashName("src");
        source.SetTexture(m_services.Materials().GetTexture(&name, true, false));
        material.CopyFrom(source);
        EXPECT_EQ(material.GetTexture(), source.GetTexture());
        EXPECT_EQ(material.m_Id, HashName("src"));
        // The copy shares the texture and takes a reference of its own; without it, the end of the
        // block would destroy a texture the copy still uses.
        EXPECT_EQ(m_services.Materials().FindEntry(source.GetTexture())->m_iRefCount, 2);
        EXPECT_EQ(material.GetTextureWidth(), 64);
        EXPECT_EQ(material.GetRegionLeft(), source.GetRegionLeft());
    }
    EXPECT_EQ(m_services.Materials().FindEntry(material.GetTexture())->m_iRefCount, 1);

    // Through the property interface: no reference is taken.
    quarn::RefPtr<quarn::AnonymousType> region = material.GetProperty(quarn::PropertyKey(quarn::PropertyId::TEXTURE_REGION));
    EXPECT_EQ(quarn::GetRegionValue(region.Get())->m_fLeft, material.GetRegionLeft());
    // Setting the property to null clears the region, which reads back as NaN, so callers have to
    // test with isnan and not with a comparison.
    material.SetProperty(quarn::PropertyKey(quarn::PropertyId::TEXTURE_REGION), nullptr);
    EXPECT_TRUE(std::isnan(material.GetRegionLeft()));
}

}  // namespace

// The loader finds a referenced package by its file name: the first listed
// package the test accepts.
TEST_F(PackageTest, APackageIsFoundByTheFirstFileNameTheTestAccepts) {
    // Never given a file name and listed first, so the search has to get past it without a match
    // or a failure.
    Package unnamed;
    Package one;
    Package two;
    one.SetFileName("menus/one.qrb");
    two.SetFileName("menus/one.qrb");
    const quarn::PackageList packages = {&unnamed, &one, &two};
    // Makes a test for one name. The names are set and compared with forward slashes although they
    // are stored with backslashes, so Equals has to treat both alike.
    auto named = [](const char* text) { return [text](const quarn::FileName& file) { return file.Equals(text); }; };
    // Both packages have this name, so only the order of the list picks the first.
    EXPECT_EQ(quarn::FindPackageByFileName(packages, named("menus/one.qrb")), &one);
    EXPECT_EQ(quarn::FindPackageByFileName(packages, named("menus/three.qrb")), nullptr);
    EXPECT_EQ(quarn::FindPackageByFileName(quarn::PackageList{}, named("menus/one.qrb")), nullptr);
}
