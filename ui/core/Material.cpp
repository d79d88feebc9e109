/*
 * Ties materials to shared textures and exposes the data of both as properties. A material holds a
 * texture pointer and a region, and SetTexture tells the MaterialManager which texture is let go
 * and which is taken. The manager's table has one entry per file name, with a count of holders;
 * GetTexture finds or creates the texture, and Release deletes it when the count falls from one to
 * zero. New objects come from the functions in g_stFactoryServices, which have to be installed
 * before the Create functions can return anything but null.
 */
#include "ui/core/detail/Material.h"

#include <cmath>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/detail/Property.h"
#include "ui/core/detail/Serializer.h"
#include "ui/core/detail/Services.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(Texture, EngineObject)
QUARN_DEFINE_TYPE_INFO(Material, NamedObject)
QUARN_DEFINE_SINGLETON(MaterialManager)
MemoryPool<Texture> Texture::s_Pool(1, 0, nullptr);
MemoryPool<Material> Material::s_Pool(1, 0, nullptr);
MaterialManager* MaterialManager::s_pInstance = nullptr;

// --- the factory services ------------------------------------------------------

FactoryServices g_stFactoryServices = {};

namespace {
// Reports the missing service as an error and returns, so the caller goes on to hand out null and
// its own callers must check for that.
void Missing(const char* entry) {
    DBG_fn_vError("quarn: no framework factory: the factory service %s is not installed\n", entry);
}
}  // namespace

Texture* CreateTextureThroughFactory() {
    if (g_stFactoryServices.CreateTexture) return g_stFactoryServices.CreateTexture();
    Missing("CreateTexture");
    return nullptr;
}

ReadSerializer* CreateSerializerThroughFactory() {
    if (g_stFactoryServices.CreateSerializer) return g_stFactoryServices.CreateSerializer();
    Missing("CreateSerializer");
    return nullptr;
}

Material* CreateMaterialThroughFactory() {
    if (g_stFactoryServices.CreateMaterial) return g_stFactoryServices.CreateMaterial();
    Missing("CreateMaterial");
    return nullptr;
}

TextCommand* CreateTextCommandThroughFactory(const TypeInfo* type) {
    if (g_stFactoryServices.CreateTextCommand) return g_stFactoryServices.CreateTextCommand(type);
    Missing("CreateTextCommand");
    return nullptr;
}

// --- Texture -------------------------------------------------------------------

namespace {
const TypedProperty<Texture> s_aTextureProperties[] = {
    TypedProperty<Texture>(),
    TypedProperty<Texture>(PropertyId::SIZE, 0, &Texture::GetSizeProperty),
};
// The count includes the default-constructed entry at the head of the table, so one real property
// makes 2. A property added to the table needs the count raised with it.
MapPropertySet s_TexturePropertySet(s_aTextureProperties, 2);
}  // namespace

PropertySet* Texture::ObjectTypeInfo::GetPropertySet() const { return &s_TexturePropertySet; }

RefPtr<AnonymousType> Texture::GetSizeProperty(AnonymousType*) {
    Vector2D<short> size{static_cast<short>(GetWidth()), static_cast<short>(GetHeight())};
    return new SpecificType<Vector2D<short>>(size);
}

// --- Material ------------------------------------------------------------------

namespace {
const TypedProperty<Material> s_aMaterialProperties[] = {
    TypedProperty<Material>(),
    TypedProperty<Material>(PropertyId::TEXTURE_REGION, 1, &Material::GetRegionProperty,
                            &Material::SetRegionProperty),
    TypedProperty<Material>(PropertyId::TEXTURE_OBJECT, 1, &Material::GetTextureProperty,
                            &Material::SetTextureProperty),
};
MapPropertySet s_MaterialPropertySet(s_aMaterialProperties, 3);
}  // namespace

PropertySet* Material::ObjectTypeInfo::GetPropertySet() const { return &s_MaterialPropertySet; }

// Goes through SetTexture so that the manager's count drops with the material; for the last
// counted holder this also deletes the texture.
Material::~Material() { SetTexture(nullptr); }

// The base part is copied from any source, the texture and region only from another material. The
// texture is then shared, not duplicated, and SetTexture counts the new holder.
void Material::CopyFrom(const EngineObject& source) {
    NamedObject::CopyFrom(source);
    if (const Acceptor* same = source.CastTo(&Material::s_TypeInfo)) {
        const auto& other = static_cast<const Material&>(*same);
        SetTexture(other.m_pTexture);
        m_Region = other.m_Region;
    }
}

void Material::GetRegion(float& left, float& top, float& right, float& bottom) const {
    left = m_Region.m_fLeft;
    top = m_Region.m_fTop;
    right = m_Region.m_fRight;
    bottom = m_Region.m_fBottom;
}

void Material::SetTexture(Texture* texture) {
    // More than a shortcut: setting the same texture again at a count of one would otherwise
    // release and delete it before it was counted anew.
    if (texture == m_pTexture) return;
    MaterialManager* manager = MaterialManager::Get();
    if (m_pTexture && manager) manager->Release(m_pTexture);
    m_pTexture = texture;
    if (m_pTexture && manager) manager->AddRef(m_pTexture);
}

RefPtr<AnonymousType> Material::GetRegionProperty(AnonymousType*) { return new SpecificType<Region>(m_Region); }

// A value that holds no region makes all four edges undefined (NaN) instead of keeping the old
// ones.
void Material::SetRegionProperty(AnonymousType* value, AnonymousType*) {
    if (const Region* region = GetRegionValue(value)) {
        m_Region = *region;
    } else {
        const float nan = UndefinedFloat();
        m_Region = Region{nan, nan, nan, nan};
    }
}

RefPtr<AnonymousType> Material::GetTextureProperty(AnonymousType*) {
    return new SpecificType<EngineObject*>(m_pTexture);
}

void Material::SetTextureProperty(AnonymousType* value, AnonymousType*) {
    EngineObject* object = GetEngineObjectValue(value);
    m_pTexture = object ? static_cast<Texture*>(object->CastTo(&Texture::s_TypeInfo)) : nullptr;
}

// --- MaterialManager -----------------------------------------------------------

MaterialManager::~MaterialManager() {
    // A positive count means that a holder still has the pointer, so only textures that nobody
    // holds are deleted here.
    for (Entry& entry : m_Entries)
        if (entry.m_iRefCount <= 0) delete entry.m_pTexture;
    m_Entries.clear();
}

// Looks the texture up by the name's exact text and creates it when it is not in the table. load
// matters only for a new texture; reload loads a known one again into the same object, so its
// holders keep a valid pointer.
Texture* MaterialManager::GetTexture(const FileName* name, bool load, bool reload) {
    if (!name) return nullptr;
    const String text = name->GetText();
    const uint32_t id = HashString(text);
    Texture* result = nullptr;
    bool found = false;
    for (Entry& entry : m_Entries) {
        // The hash is a quick filter; the text comparison settles names whose hashes collide.
        if (entry.m_uiNameId != id || entry.m_Name != text) continue;
        if (!reload) return entry.m_pTexture;
        result = entry.m_pTexture;
        found = true;
    }
    if (!found) result = CreateTextureThroughFactory();
    if (!result) return nullptr;
    if (load || found) result->Load(name);
    if (found) return result;
    // A new texture starts with no holders. It stays in the table until a holder has taken it and
    // let it go again, or until the manager is destroyed.
    m_Entries.push_back(Entry{result, 0, id, text});
    return result;
}

// A texture that is not in the table is not counted, and Release likewise leaves it alone.
void MaterialManager::AddRef(Texture* texture) {
    for (Entry& entry : m_Entries)
        if (entry.m_pTexture == texture) {
            ++entry.m_iRefCount;
            return;
        }
}

void MaterialManager::Release(Texture* texture) {
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (it->m_pTexture != texture) continue;
        // Tests the count before lowering it: 2 becomes 1 and the texture stays, 1 becomes 0 and
        // both texture and entry go. The erase invalidates the iterator, so the loop must end
        // here.
        if (it->m_iRefCount-- == 1) {
            delete it->m_pTexture;
            m_Entries.erase(it);
        }
        return;
    }
}

// Replaces the contents of out. Textures that were fetched but are held by nobody are left out,
// and the pointers add nothing to the counts.
void MaterialManager::CollectReferencedTextures(std::vector<Texture*, Allocator<Texture*>>& out) const {
    out.clear();
    for (const Entry& entry : m_Entries)
        if (entry.m_iRefCount > 0) out.push_back(entry.m_pTexture);
}

Texture* MaterialManager::GetTextureByPath(const FileName* base, const char* text, bool reload) {
    FileFactory* files = FileFactory::Get();
    if (!files) {
        DBG_fn_vError("quarn: no file factory to name the texture \"%s\"\n", text ? text : "");
        return nullptr;
    }
    FileName* name = files->CreateFileName(2);  // kind 2: a texture name
    if (!name) return nullptr;
    // With no text the base itself names the texture; otherwise the text is taken relative to the
    // base's folder.
    if (text && *text)
        name->SetRelative(base, text);
    else
        name->Set(base ? base->GetText().c_str() : "");
    Texture* texture = GetTexture(name, true, reload);
    // The name object belongs to this method; the table entry has its own copy of the text.
    delete name;
    return texture;
}

// The result points into the table, so it should not be kept across a call that adds or removes
// entries. Null when the texture is not in the table.
const MaterialManager::Entry* MaterialManager::FindEntry(const Texture* texture) const {
    for (const Entry& entry : m_Entries)
        if (entry.m_pTexture == texture) return &entry;
    return nullptr;
}

}  // namespace quarn
