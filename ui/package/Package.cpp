#include "ui/package/Package.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/core/Property.h"
#include "ui/core/TextUtil.h"
#include "ui/widgets/Widget.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Package, DisplayConfiguration)
QUARN_DEFINE_TYPE_INFO(GenericObject, NamedObject)
MemoryPool<GenericObject> GenericObject::s_Pool(1, 0, nullptr);

namespace {
EngineObject* LastObjectOf(EngineObject* object) {
    Acceptor* generic = object ? object->CastTo(&GenericObject::s_TypeInfo) : nullptr;
    if (!generic) return nullptr;
    // The object the resolved link ends in; none for an empty or failed link.
    return static_cast<GenericObject*>(generic)->m_Link.GetLast();
}
const TypedProperty<GenericObject> s_aGenericObject[] = {TypedProperty<GenericObject>()};
MapPropertySet s_GenericObjectSet(s_aGenericObject, 1, &LastObjectOf);

template <class T, class List>
T* FindById(const List& list, Id id) {
    for (T* object : list)
        if (object->GetId() == id) return object;
    return nullptr;
}
}  // namespace

PropertySet* GenericObject::ObjectTypeInfo::GetPropertySet() const { return &s_GenericObjectSet; }

GenericObjectTable::~GenericObjectTable() {
    for (GenericObject* object : m_Objects) delete object;
}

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
    m_SharedFonts.clear();
    if (FontServer* fonts = FontServer::Get()) fonts->ReleaseUnusedFonts();
    for (FontAlias& alias : m_FontAliases) delete alias.m_pFont;
    m_FontAliases.clear();
    delete m_pStringTable;
    delete m_pGenericObjectTable;
    delete m_pFileName;
}

void Package::SetFileName(const char* text) {
    if (m_pFileName) m_pFileName->Set(text);
}

void Package::AttachArea(Area* area) {
    if (!area) return;
    m_Areas.push_back(area);
    area->m_pOwner = this;
}

bool Package::DetachArea(Area* area) {
    auto it = std::find(m_Areas.begin(), m_Areas.end(), area);
    if (!area || it == m_Areas.end()) return false;
    m_Areas.erase(it);
    area->m_pOwner = nullptr;
    return true;
}

void AssignUniqueName(const Package& package, Area& area, const char* base) {
    const std::string stem = base ? base : "";
    const Id stemId = HashName(stem.c_str());
    if (!package.GetAreaById(stemId)) {
        area.m_Id = stemId;
        return;
    }
    // Copy after copy of one area: the stem's counter remembers where the
    // last one stopped, so each copy probes about one name.
    uint32_t& next = package.m_CopyCounters[static_cast<uint32_t>(stemId)];
    if (next < 2) next = 2;
    std::string name;
    do {
        name = stem + "_" + std::to_string(next++);
    } while (package.GetAreaById(HashName(name.c_str())));
    area.m_Id = HashName(name.c_str());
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

bool Package::HasSharedFont(const Font* font) const {
    for (const RefPtr<Font>& shared : m_SharedFonts)
        if (shared.Get() == font) return true;
    return false;
}

void Package::AttachFontAlias(const char* alias, Font* font) {
    m_FontAliases.push_back(FontAlias{String(alias ? alias : ""), font});
}

Font* Package::FindFontAlias(const char* alias) const {
    if (!alias) return nullptr;
    const size_t length = std::strlen(alias);
    for (const FontAlias& entry : m_FontAliases)
        if (entry.m_Alias.size() == length && std::memcmp(entry.m_Alias.data(), alias, length) == 0)
            return entry.m_pFont;
    return nullptr;
}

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
    if (current && object->GetOwner() == current) return current;
    for (Package* package : packages)
        if (package && package != current && object->GetOwner() == package) return package;
    return nullptr;
}

Package* FindFontPackage(const PackageList& packages, Package* current, const Font* font) {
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

NamedObject* PackageLinkLookup::FindPackage(Id id) const {
    if (m_pCurrent && m_pCurrent->GetId() == id) return m_pCurrent;
    return m_pPackages ? FindPackageById(*m_pPackages, id) : nullptr;
}

NamedObject* PackageLinkLookup::FindArea(NamedObject* package, Id id) const {
    Package* p = As<Package>(package);
    return p ? p->GetAreaById(id) : nullptr;
}

NamedObject* PackageLinkLookup::FindElement(NamedObject* area, Id id) const {
    Area* a = As<Area>(area);
    return a ? a->FindElementById(id) : nullptr;
}

NamedObject* PackageLinkLookup::FindLinkedArea(NamedObject* element, Id id) const {
    Element* e = As<Element>(element);
    Widget* widget = e ? e->GetWidget() : nullptr;
    if (!widget) return nullptr;
    for (uint32_t i = 0; i < widget->GetAreaLinkCount(); ++i) {
        AreaLink* link = widget->GetAreaLink(i);
        if (link && link->m_pTarget && link->m_pTarget->GetId() == id) return link->m_pTarget;
    }
    return nullptr;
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

GenericObject* GenericObjectTable::FindById(Id id) const { return ::quarn::FindById<GenericObject>(m_Objects, id); }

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
        index -= table->GetCount();
    }
    return nullptr;
}

}  // namespace quarn
