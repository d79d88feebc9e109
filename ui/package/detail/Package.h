#pragma once
// A loaded UI package: it owns what its file declared (areas, materials,
// fonts, font families, the string and generic-object tables), knows the
// file it came from and the display space its pages are laid out in.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/core/Core.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

// A named handle to one object of a loaded package: its link names the
// target, and every property read or written on the generic object goes to
// the object the resolved link ends in (it declares none of its own).
class GenericObject : public NamedObject {
    QUARN_TYPE_INFO_PROPERTIES(GenericObject, NamedObject)

public:
    static MemoryPool<GenericObject> s_Pool;
    QUARN_POOLED_OPERATORS(GenericObject)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    FullLink m_Link;  // the object's target
};

// A package's generic objects, in index order; owns them.
class GenericObjectTable : public NamedObject {
public:
    GenericObjectTable() = default;
    GenericObjectTable(const GenericObjectTable&) = delete;
    GenericObjectTable& operator=(const GenericObjectTable&) = delete;
    ~GenericObjectTable() override;
    QUARN_ACCEPT()

    // The table owns the object from then on.
    void Add(GenericObject* object);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Objects.size()); }
    // None past the count.
    GenericObject* GetAt(uint32_t index) const { return index < m_Objects.size() ? m_Objects[index] : nullptr; }
    GenericObject* FindById(Id id) const;
    // Takes the first object with the Id out of the table without deleting it.
    void RemoveById(Id id);

    std::vector<GenericObject*, Allocator<GenericObject*>> m_Objects;
};

class GenericObjectServer;
QUARN_DECLARE_SINGLETON(GenericObjectServer)

// Finds generic objects by name across the tables of the loaded packages;
// the tables belong to their packages.
class GenericObjectServer : public Singleton<GenericObjectServer> {
public:
    void AddTable(GenericObjectTable* table) {
        if (table) m_Tables.push_back(table);
    }
    // The first entry equal to the table; nothing when absent.
    void RemoveTable(GenericObjectTable* table);
    // The object of the first registered table that holds the Id, or none.
    GenericObject* FindGenericObject(Id id) const;
    GenericObject* FindGenericObject(const char* name) const { return FindGenericObject(HashName(name ? name : "")); }
    // Over the tables laid end to end in registration order; none past the count.
    uint32_t GetCount() const;
    GenericObject* GetAt(uint32_t index) const;

    static GenericObjectServer* Get() { return s_pInstance; }
    static void SetInstance(GenericObjectServer* server) { s_pInstance = server; }

private:
    std::vector<GenericObjectTable*, Allocator<GenericObjectTable*>> m_Tables;
    static GenericObjectServer* s_pInstance;
};

class Package;
using PackageList = std::vector<Package*, Allocator<Package*>>;

class Package : public DisplayConfiguration {
    QUARN_TYPE_INFO(Package, DisplayConfiguration)

public:
    struct FontAlias {
        String m_Alias;
        Font* m_pFont;
    };

    // The file name is made by the file factory (kind 1), empty.
    Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;
    // Areas, materials, font families, shared fonts (then the unused fonts
    // of the font server), alias fonts, tables, file name; then user data.
    ~Package() override;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    uint16_t GetDisplayWidth() const override { return m_usDisplayWidth; }
    uint16_t GetDisplayHeight() const override { return m_usDisplayHeight; }
    int16_t GetDisplayOffsetX() const override { return m_sDisplayOffsetX; }
    int16_t GetDisplayOffsetY() const override { return m_sDisplayOffsetY; }

    void SetFileName(const char* text);
    FileName* GetFileName() const { return m_pFileName; }

    // Lookups: linear, in list order, first match; an index past the list
    // gives none.
    void AttachArea(Area* area);
    // Takes the area off the list and clears its owner; false when the
    // package does not hold it.
    bool DetachArea(Area* area);
    uint32_t GetAreaCount() const { return static_cast<uint32_t>(m_Areas.size()); }
    Area* GetArea(uint32_t index) const { return index < m_Areas.size() ? m_Areas[index] : nullptr; }
    Area* GetAreaById(Id id) const;
    Area* GetAreaByName(const char* name) const { return GetAreaById(HashName(name)); }

    void AttachMaterial(Material* material);
    uint32_t GetMaterialCount() const { return static_cast<uint32_t>(m_Materials.size()); }
    Material* GetMaterialById(Id id) const;
    Material* GetMaterialByName(const char* name) const { return GetMaterialById(HashName(name)); }
    void SetPackageMaterial(Material* material) { m_pPackageMaterial = material; }
    Material* GetPackageMaterial() const { return m_pPackageMaterial; }

    void AttachFontFamily(FontFamily* family);
    uint32_t GetFontFamilyCount() const { return static_cast<uint32_t>(m_FontFamilies.size()); }
    FontFamily* GetFontFamily(uint32_t index) const {
        return index < m_FontFamilies.size() ? m_FontFamilies[index] : nullptr;
    }
    FontFamily* GetFontFamilyById(Id id) const;
    FontFamily* GetFontFamilyByName(const char* name) const { return GetFontFamilyById(HashName(name)); }

    void AddSharedFont(const RefPtr<Font>& font) { m_SharedFonts.push_back(font); }
    uint32_t GetSharedFontCount() const { return static_cast<uint32_t>(m_SharedFonts.size()); }
    RefPtr<Font> GetSharedFont(uint32_t index) const {
        return index < m_SharedFonts.size() ? m_SharedFonts[index] : RefPtr<Font>();
    }
    bool HasSharedFont(const Font* font) const;
    // The package owns the font from then on.
    void AttachFontAlias(const char* alias, Font* font);
    // Exact spelling only.
    Font* FindFontAlias(const char* alias) const;
    // An alias of that exact spelling, else a shared font of that name in
    // any letter case.
    Font* FindFont(const char* name) const;

    std::vector<Area*, Allocator<Area*>> m_Areas;
    std::vector<Material*, Allocator<Material*>> m_Materials;
    std::vector<RefPtr<Font>, Allocator<RefPtr<Font>>> m_SharedFonts;
    std::vector<FontAlias, Allocator<FontAlias>> m_FontAliases;
    uint16_t m_usDisplayWidth = 640;
    uint16_t m_usDisplayHeight = 480;
    int16_t m_sDisplayOffsetX = 0;
    int16_t m_sDisplayOffsetY = 0;
    FileName* m_pFileName = nullptr;
    Material* m_pPackageMaterial = nullptr;
    StringTable* m_pStringTable = nullptr;
    GenericObjectTable* m_pGenericObjectTable = nullptr;
    std::vector<FontFamily*, Allocator<FontFamily*>> m_FontFamilies;
    // The last number RenameUnique gave an area of each name stem (by the
    // stem's Id), so that the n-th copy of one area does not probe the
    // n - 1 names before it.
    mutable std::map<uint32_t, int64_t, std::less<uint32_t>, Allocator<std::pair<const uint32_t, int64_t>>>
        m_CopyCounters;
};

// The decimal digits that end the name as a number (0 when there are none),
// and in `base` the name without them; digits whose number does not fit 32
// signed bits stay part of the base.
int32_t SplitTrailingNumber(const char* name, std::string& base);
// Another object of the object's kind (area, element, material, keyframe,
// font family) named so in the object's owner, or in the fallback when it
// has none; none for a kind without such a search.
NamedObject* FindSibling(const NamedObject& object, const char* name, NamedObject* fallback);
// The name, when no other object of the kind uses it; else its base with
// the first free number above its trailing number ("42_copy" gives
// "42_copy1", "item7" gives "item8").
std::string UniqueSiblingName(const NamedObject& object, const char* name, NamedObject* fallback);
// UniqueSiblingName, and the object's Id becomes the Id of that name.
std::string RenameUnique(NamedObject& object, NamedObject* fallback, const char* name);

// The first listed package with the Id, or none.
Package* FindPackageById(const PackageList& packages, Id id);
// The current package when it owns the object, else the first other listed
// package that does, else none.
Package* FindOwnerPackage(const PackageList& packages, Package* current, const NamedObject* object);
// The current package when it holds the font among its shared fonts, else
// the first other listed package that does, else none.
Package* FindHoldingPackage(const PackageList& packages, Package* current, const Font* font);
// The first package of the list whose file name the predicate accepts; null
// when none does (packages without a file name are passed over).
Package* FindPackageByFileName(const PackageList& packages, const std::function<bool(const FileName&)>& accepts);

// What resolving a path link looks up, over the package being loaded and
// the loaded packages.
class PackageLinkLookup : public LinkLookup {
public:
    PackageLinkLookup(Package* current, const PackageList* packages) : m_pCurrent(current), m_pPackages(packages) {}
    NamedObject* FindPackage(Id id) const override;
    NamedObject* FindArea(NamedObject* package, Id id) const override;
    NamedObject* FindElement(NamedObject* area, Id id) const override;
    NamedObject* FindLinkedArea(NamedObject* element, Id id) const override;
    NamedObject* FindKeyframe(NamedObject* element, Id id) const override;

private:
    Package* m_pCurrent;
    const PackageList* m_pPackages;
};

}  // namespace quarn
