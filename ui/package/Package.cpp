/*
 * Keeps the contents of a UI package and finds them again by Id, by name, by font alias or through
 * the owner of an object. Attaching an object stores its pointer and sets its owner, and the
 * destructors free what is still attached. Naming builds on the same owners: RenameUnique asks
 * UniqueSiblingName, which searches the container through FindSibling, and the result becomes an
 * Id through HashName. Searches that take a current package try it before the list, and
 * PackageLinkLookup offers the steps from package down to keyframe that link resolving needs.
 */
#include "ui/package/detail/Package.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/core/Core.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Package, DisplayConfiguration)
QUARN_DEFINE_TYPE_INFO(GenericObject, NamedObject)
MemoryPool<GenericObject> GenericObject::s_Pool(1, 0, nullptr);

namespace {
// Null and objects of another type both give null here, so the cast below is reached with a real
// GenericObject only.
EngineObject* LastObjectOf(EngineObject* object) {
    Acceptor* generic = object ? object->CastTo(&GenericObject::s_TypeInfo) : nullptr;
    if (!generic) return nullptr;
    // The object the resolved link ends in; none for an empty or failed link.
    return static_cast<GenericObject*>(generic)->m_Link.GetLast();
}
const TypedProperty<GenericObject> s_aGenericObject[] = {TypedProperty<GenericObject>()};
// The 1 is the number of entries in s_aGenericObject and has to grow with that array.
MapPropertySet s_GenericObjectSet(s_aGenericObject, 1, &LastObjectOf);
}  // namespace

PropertySet* GenericObject::ObjectTypeInfo::GetPropertySet() const { return &s_GenericObjectSet; }

// The table owns the objects in its list; one taken out with RemoveById is no longer deleted here.
GenericObjectTable::~GenericObjectTable() {
    for (GenericObject* object : m_Objects) delete object;
}

// Without a file factory the constructor creates no file name, which is why SetFileName tests the
// pointer.
Package::Package() {
    if (FileFactory* files = FileFactory::Get()) m_pFileName = files->CreateFileName(1);
}

namespace {
// A list box of the package that still holds its own copies of rows.
ListBox* FindListBoxWithItemCopies(const std::vector<Area*, Allocator<Area*>>& areas) {
    for (Area* area : areas)
        for (Element* element : area->m_Elements) {
            Widget* widget = element->GetWidget();
            Acceptor* list = widget ? widget->CastTo(&ListBox::s_TypeInfo) : nullptr;
            if (list && static_cast<ListBox*>(list)->HasItemCopies()) return static_cast<ListBox*>(list);
        }
    return nullptr;
}
}  // namespace

Package::~Package() {
    // Row copies share elements with the area they copy and are areas of
    // this package: they go through the duplication manager before any area
    // is deleted. Releasing one may take a list box inside it along, so the
    // search starts over after each.
    while (ListBox* list = FindListBoxWithItemCopies(m_Areas)) list->ReleaseItemCopies();
    for (Area* area : m_Areas) delete area;
    m_Areas.clear();
    for (Material* material : m_Materials) delete material;
    m_Materials.clear();
    for (FontFamily* family : m_FontFamilies) delete family;
    m_FontFamilies.clear();
    // Dropping the package's references has to come before ReleaseUnusedFonts, or this package
    // would itself still hold the shared fonts when the server looks for unused ones.
    m_SharedFonts.clear();
    if (FontServer* fonts = FontServer::Get()) fonts->ReleaseUnusedFonts();
    // Alias fonts are held by plain pointer, not by reference count, so the package deletes them
    // itself.
    for (FontAlias& alias : m_FontAliases) delete alias.m_pFont;
    m_FontAliases.clear();
    delete m_pStringTable;
    delete m_pGenericObjectTable;
    delete m_pFileName;
}

void Package::SetFileName(const char* text) {
    if (m_pFileName) m_pFileName->Set(text);
}

// From here on the package deletes the area in its destructor, unless DetachArea takes it out
// first.
void Package::AttachArea(Area* area) {
    if (!area) return;
    m_Areas.push_back(area);
    area->m_pOwner = this;
}

// Hands the area back to the caller, who must then delete it or attach it elsewhere. An area that
// is not in this package is left untouched and gives false.
bool Package::DetachArea(Area* area) {
    auto it = std::find(m_Areas.begin(), m_Areas.end(), area);
    if (!area || it == m_Areas.end()) return false;
    m_Areas.erase(it);
    area->m_pOwner = nullptr;
    return true;
}

// Cuts the decimal digits off the end of the name: "Item12" gives base "Item" and 12, "Item007"
// gives "Item" and 7, and "42" gives an empty base and 42. Without trailing digits the base is the
// whole name and the result is 0.
int32_t SplitTrailingNumber(const char* name, std::string& base) {
    base = name ? name : "";
    size_t start = base.size();
    while (start > 0 && base[start - 1] >= '0' && base[start - 1] <= '9') --start;
    // The range check runs after each digit, so the value never gets beyond ten times INT32_MAX
    // plus 9, which 64 bits hold easily.
    int64_t number = 0;
    for (size_t i = start; i < base.size(); ++i) {
        number = number * 10 + (base[i] - '0');
        // Digits past what 32 signed bits hold stay part of the base.
        if (number > INT32_MAX) return 0;
    }
    // The base is shortened only after all digits have passed the range check; the early return
    // above relies on it still being whole.
    base.resize(start);
    return static_cast<int32_t>(number);
}

namespace {

using SiblingFinder = NamedObject* (*)(NamedObject* container, const char* name);

template <class C>
C* SiblingAs(NamedObject* object) {
    return object ? static_cast<C*>(object->CastTo(&C::s_TypeInfo)) : nullptr;
}

NamedObject* FindAreaSibling(NamedObject* container, const char* name) {
    const Package* package = SiblingAs<Package>(container);
    return package ? package->GetAreaByName(name) : nullptr;
}
NamedObject* FindElementSibling(NamedObject* container, const char* name) {
    const Area* area = SiblingAs<Area>(container);
    return area ? area->FindElementByName(name) : nullptr;
}
NamedObject* FindMaterialSibling(NamedObject* container, const char* name) {
    const Package* package = SiblingAs<Package>(container);
    return package ? package->GetMaterialByName(name) : nullptr;
}
// A keyframe may sit in an element or in an area, so the container is tried as both.
NamedObject* FindKeyframeSibling(NamedObject* container, const char* name) {
    if (const Element* element = SiblingAs<Element>(container)) return element->FindKeyframeByName(name);
    const Area* area = SiblingAs<Area>(container);
    return area ? area->FindKeyframeByName(name) : nullptr;
}
NamedObject* FindFontFamilySibling(NamedObject* container, const char* name) {
    const Package* package = SiblingAs<Package>(container);
    return package ? package->GetFontFamilyByName(name) : nullptr;
}

// The search of the object's kind, through its nearest base that has one.
SiblingFinder FinderOf(const NamedObject& object) {
    // Areas, materials and font families are searched in a package, elements in an area. A new
    // kind of named object needs its own row here to get unique names.
    const TypeIndexedTable<SiblingFinder>::Pair pairs[] = {
        {&Area::s_TypeInfo, &FindAreaSibling},
        {&Element::s_TypeInfo, &FindElementSibling},
        {&Material::s_TypeInfo, &FindMaterialSibling},
        {&Keyframe::s_TypeInfo, &FindKeyframeSibling},
        {&FontFamily::s_TypeInfo, &FindFontFamilySibling},
    };
    const TypeIndexedTable<SiblingFinder> table(pairs, static_cast<uint32_t>(std::size(pairs)), nullptr);
    return *table.Lookup(object.GetTypeInfo());
}

// The fallback serves objects that have no owner yet, such as one about to be attached; a real
// owner takes precedence over it.
NamedObject* ContainerOf(const NamedObject& object, NamedObject* fallback) {
    NamedObject* owner = object.GetOwner();
    return owner ? owner : fallback;
}

}  // namespace

NamedObject* FindSibling(const NamedObject& object, const char* name, NamedObject* fallback) {
    const SiblingFinder finder = FinderOf(object);
    NamedObject* container = ContainerOf(object, fallback);
    // A kind without a search or an object without a container has no siblings, so
    // UniqueSiblingName then accepts the given name as it is.
    return finder && container ? finder(container, name ? name : "") : nullptr;
}

std::string UniqueSiblingName(const NamedObject& object, const char* name, NamedObject* fallback) {
    const std::string given = name ? name : "";
    auto taken = [&](const std::string& candidate) {
        const NamedObject* sibling = FindSibling(object, candidate.c_str(), fallback);
        // Finding the object itself does not count, so an attached object can keep its own name.
        return sibling && sibling != &object;
    };
    if (!taken(given)) return given;
    std::string base;
    // In 64 bits: a name ending in the largest 32-bit number still counts on.
    int64_t number = SplitTrailingNumber(given.c_str(), base);
    // Copy after copy of one area: the package remembers where the stem's
    // last number stopped, so each copy probes about one name.
    const Package* package = SiblingAs<Package>(ContainerOf(object, fallback));
    int64_t* counter = nullptr;
    if (package && object.CastTo(&Area::s_TypeInfo)) {
        // The counter is keyed by the hash of the stem. Two stems with the same hash would share
        // it, which only skips some numbers, since the loop below still tests each candidate.
        counter = &package->m_CopyCounters[static_cast<uint32_t>(HashName(base.c_str()))];
        // Whichever is further on wins: for "Row3" with a counter of 7 the first candidate is
        // "Row8", with a new counter it is "Row4".
        number = std::max(number, *counter);
    }
    // The number is appended as text: the name may hold anything, it is no
    // format to expand.
    std::string candidate;
    // The number is raised before it is used, so a taken "Row" becomes "Row1". A name whose digits
    // exceed 32 bits is kept whole and starts at 1 as well: "a99999999999" becomes
    // "a999999999991".
    do {
        candidate = base + std::to_string(++number);
    } while (taken(candidate));
    if (counter) *counter = number;
    return candidate;
}

// Only the Id is written to the object; the text it was hashed from goes back to the caller.
std::string RenameUnique(NamedObject& object, NamedObject* fallback, const char* name) {
    std::string chosen = UniqueSiblingName(object, name, fallback);
    object.m_Id = HashName(chosen.c_str());
    return chosen;
}

Area* Package::GetAreaById(Id id) const { return FindById<Area>(m_Areas, id); }

void Package::AttachMaterial(Material* material) {
    if (!material) return;
    m_Materials.push_back(material);
    material->m_pOwner = this;
}

Material* Package::GetMaterialById(Id id) const { return FindById<Material>(m_Materials, id); }

void Package::AttachFontFamily(FontFamily* family) {
    if (!family) return;
    m_FontFamilies.push_back(family);
    family->m_pOwner = this;
}

FontFamily* Package::GetFontFamilyById(Id id) const { return FindById<FontFamily>(m_FontFamilies, id); }

// Compares addresses only, so the font is not dereferenced and another font of the same name does
// not match.
bool Package::HasSharedFont(const Font* font) const {
    for (const RefPtr<Font>& shared : m_SharedFonts)
        if (shared.Get() == font) return true;
    return false;
}

// The package takes over the font and deletes it in its destructor. Duplicates are not rejected;
// FindFontAlias returns the earliest entry for an alias.
void Package::AttachFontAlias(const char* alias, Font* font) {
    m_FontAliases.push_back(FontAlias{String(alias ? alias : ""), font});
}

Font* Package::FindFontAlias(const char* alias) const {
    if (!alias) return nullptr;
    // Comparing the length first makes this an exact match that respects case, and keeps memcmp
    // within both strings.
    const size_t length = std::strlen(alias);
    for (const FontAlias& entry : m_FontAliases)
        if (entry.m_Alias.size() == length && std::memcmp(entry.m_Alias.data(), alias, length) == 0)
            return entry.m_pFont;
    return nullptr;
}

// An alias beats a shared font of the same name. Aliases must match exactly, while shared font
// names are compared without regard to case.
Font* Package::FindFont(const char* name) const {
    if (Font* font = FindFontAlias(name)) return font;
    if (!name) return nullptr;
    for (const RefPtr<Font>& shared : m_SharedFonts)
        if (CompareNoCase(shared->GetName().c_str(), name) == 0) return shared.Get();
    return nullptr;
}

Package* FindPackageById(const PackageList& packages, Id id) {
    for (Package* package : packages)
        if (package && package->GetId() == id) return package;
    return nullptr;
}

Package* FindOwnerPackage(const PackageList& packages, Package* current, const NamedObject* object) {
    if (!object) return nullptr;
    // The current package is tested apart from the list because it need not be in it, for instance
    // while it is still loading.
    if (current && object->GetOwner() == current) return current;
    for (Package* package : packages)
        if (package && package != current && object->GetOwner() == package) return package;
    return nullptr;
}

Package* FindPackageByFileName(const PackageList& packages, const std::function<bool(const FileName&)>& accepts) {
    for (Package* package : packages)
        if (package && package->GetFileName() && accepts(*package->GetFileName())) return package;
    return nullptr;
}

Package* FindHoldingPackage(const PackageList& packages, Package* current, const Font* font) {
    if (!font) return nullptr;
    if (current && current->HasSharedFont(font)) return current;
    for (Package* package : packages)
        if (package && package != current && package->HasSharedFont(font)) return package;
    return nullptr;
}

template <class T>
static T* As(NamedObject* object) {
    return object ? static_cast<T*>(object->CastTo(&T::s_TypeInfo)) : nullptr;
}

// The current package wins over a listed one with the same Id, and can be found even without a
// list.
NamedObject* PackageLinkLookup::FindPackage(Id id) const {
    if (m_pCurrent && m_pCurrent->GetId() == id) return m_pCurrent;
    return m_pPackages ? FindPackageById(*m_pPackages, id) : nullptr;
}

NamedObject* PackageLinkLookup::FindArea(NamedObject* package, Id id) const {
    // A null or wrongly typed parent turns into null, so a failed step carries through the later
    // lookups without extra tests by the caller.
    Package* p = As<Package>(package);
    return p ? p->GetAreaById(id) : nullptr;
}

NamedObject* PackageLinkLookup::FindElement(NamedObject* area, Id id) const {
    Area* a = As<Area>(area);
    return a ? a->FindElementById(id) : nullptr;
}

// A link names an area by the Id it was loaded with: a copy made since (a
// list box's row, say) is found by the source Id it keeps.
NamedObject* PackageLinkLookup::FindLinkedArea(NamedObject* element, Id id) const {
    Element* e = As<Element>(element);
    return e ? FindWidgetArea(*e, id) : nullptr;
}

NamedObject* PackageLinkLookup::FindKeyframe(NamedObject* element, Id id) const {
    Element* e = As<Element>(element);
    return e ? e->FindKeyframeById(id) : nullptr;
}

void GenericObjectTable::Add(GenericObject* object) {
    if (!object) return;
    m_Objects.push_back(object);
    object->m_pOwner = this;
}

// The leading :: reaches the free template; inside the class the plain name would find this method
// instead.
GenericObject* GenericObjectTable::FindById(Id id) const { return ::quarn::FindById<GenericObject>(m_Objects, id); }

// Takes only the first object with this Id off the list and does not delete it. Returning right
// after erase matters, because the iterator is no longer valid.
void GenericObjectTable::RemoveById(Id id) {
    for (auto it = m_Objects.begin(); it != m_Objects.end(); ++it)
        if ((*it)->GetId() == id) {
            m_Objects.erase(it);
            return;
        }
}

GenericObjectServer* GenericObjectServer::s_pInstance = nullptr;

void GenericObjectServer::RemoveTable(GenericObjectTable* table) {
    for (auto it = m_Tables.begin(); it != m_Tables.end(); ++it)
        if (*it == table) {
            m_Tables.erase(it);
            return;
        }
}

// Tables are asked in list order, so if two hold the same Id the earlier table decides.
GenericObject* GenericObjectServer::FindGenericObject(Id id) const {
    for (const GenericObjectTable* table : m_Tables)
        if (GenericObject* object = table->FindById(id)) return object;
    return nullptr;
}

uint32_t GenericObjectServer::GetCount() const {
    uint32_t count = 0;
    for (const GenericObjectTable* table : m_Tables) count += table->GetCount();
    return count;
}

GenericObject* GenericObjectServer::GetAt(uint32_t index) const {
    for (const GenericObjectTable* table : m_Tables) {
        if (index < table->GetCount()) return table->GetAt(index);
        // The index runs across all tables as if they were one list. With tables of 3 and 2
        // objects, index 4 becomes 1 after the first table and picks the second object of the
        // next; index 5 runs past the end and gives null.
        index -= table->GetCount();
    }
    return nullptr;
}

}  // namespace quarn
