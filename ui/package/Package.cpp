#include "ui/package/Package.h"

#include <cstring>

#include "ui/core/Property.h"
#include "ui/core/TextUtil.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(DisplayConfiguration, UserData)
QUARN_DEFINE_TYPE_INFO(Package, DisplayConfiguration)
QUARN_DEFINE_TYPE_INFO(GenericObject, NamedObject)
MemoryPool<GenericObject> GenericObject::s_Pool(1, 0, nullptr);

namespace {
EngineObject* LastObjectOf(EngineObject* object) {
    Acceptor* generic = object ? object->CastTo(&GenericObject::s_TypeInfo) : nullptr;
    if (!generic) return nullptr;
    const auto& objects = static_cast<GenericObject*>(generic)->m_Objects;
    return objects.empty() ? nullptr : objects.back();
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

Package::~Package() {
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

}  // namespace quarn
