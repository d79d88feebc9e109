#pragma once
// UI materials: a texture and the region of it to draw. Textures are shared
// through the material manager, one per file name, counted per holding
// material and destroyed when the last one lets go. The texture class is
// abstract here: whoever embeds the framework supplies it through the widget
// factory.
#include <cstdint>
#include <list>
#include <vector>

#include "ui/core/detail/File.h"
#include "ui/core/detail/Memory.h"
#include "ui/core/detail/Object.h"
#include "ui/core/detail/Singleton.h"
#include "ui/core/detail/String.h"
#include "ui/core/detail/Values.h"
#include "ui/core/detail/Visitor.h"

namespace quarn {

class MaterialManager;
QUARN_DECLARE_SINGLETON(MaterialManager)

class Texture : public EngineObject {
    QUARN_TYPE_INFO_PROPERTIES(Texture, EngineObject)

public:
    static MemoryPool<Texture> s_Pool;
    QUARN_POOLED_OPERATORS(Texture)

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    // Loads the texture; answers whether it loaded.
    virtual bool Load(const FileName* name) = 0;
    virtual uint16_t GetWidth() const = 0;
    virtual uint16_t GetHeight() const = 0;
    virtual bool IsValid() const { return GetWidth() != 0 && GetHeight() != 0; }

    // SIZE, read only: {width, height}.
    RefPtr<AnonymousType> GetSizeProperty(AnonymousType* qualifier);
};

class Material : public NamedObject {
    QUARN_TYPE_INFO_PROPERTIES(Material, NamedObject)

public:
    static MemoryPool<Material> s_Pool;
    QUARN_POOLED_OPERATORS(Material)

    Material() = default;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    // Releases the texture through the manager.
    ~Material() override;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The Id, then SetTexture of the other's texture, then the region.
    void CopyFrom(const EngineObject& source) override;

    float GetRegionLeft() const { return m_Region.m_fLeft; }
    float GetRegionTop() const { return m_Region.m_fTop; }
    float GetRegionWidth() const { return m_Region.GetWidth(); }
    float GetRegionHeight() const { return m_Region.GetHeight(); }
    // Moves the region, keeping its size.
    void SetRegionLeft(float x) { m_Region.SetLeft(x); }
    void SetRegionTop(float y) { m_Region.SetTop(y); }
    void SetRegionWidth(float w) { m_Region.SetWidth(w); }
    void SetRegionHeight(float h) { m_Region.SetHeight(h); }
    void GetRegion(float& left, float& top, float& right, float& bottom) const;
    const Region& GetRegionRect() const { return m_Region; }
    void SetRegionRect(const Region& region) { m_Region = region; }

    Texture* GetTexture() const { return m_pTexture; }
    // Releases the current texture and takes a reference on the new one,
    // both through the manager.
    void SetTexture(Texture* texture);
    int16_t GetTextureWidth() const { return m_pTexture ? static_cast<int16_t>(m_pTexture->GetWidth()) : 0; }
    int16_t GetTextureHeight() const { return m_pTexture ? static_cast<int16_t>(m_pTexture->GetHeight()) : 0; }

    RefPtr<AnonymousType> GetRegionProperty(AnonymousType* qualifier);
    // A missing value sets the default region (four quiet NaN).
    void SetRegionProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetTextureProperty(AnonymousType* qualifier);
    // Stores the pointer without any reference: whoever sets it has taken one.
    void SetTextureProperty(AnonymousType* value, AnonymousType* qualifier);

    Region m_Region;
    Texture* m_pTexture = nullptr;
};

class MaterialManager : public Singleton<MaterialManager> {
public:
    struct Entry {
        Texture* m_pTexture;
        int32_t m_iRefCount;
        uint32_t m_uiNameId;
        String m_Name;
    };

    MaterialManager() = default;
    // Frees the entries and destroys the textures that no material holds;
    // textures still held are left to their holders.
    ~MaterialManager() override;

    // The texture listed under the name (its text, byte for byte), else a new
    // one from the factory, loaded, listed with count 0. With reload, the
    // last listed match is loaded again. The count is not changed.
    Texture* GetTexture(const FileName* name, bool load, bool reload);
    void AddRef(Texture* texture);
    // The release that takes the count from 1 to 0 destroys the texture.
    void Release(Texture* texture);
    void CollectReferencedTextures(std::vector<Texture*, Allocator<Texture*>>& out) const;
    // GetTexture of `text` relative to `base` (of base itself for an empty text).
    Texture* GetTextureByPath(const FileName* base, const char* text, bool reload);

    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_Entries.size()); }
    const Entry* FindEntry(const Texture* texture) const;

    static MaterialManager* Get() { return s_pInstance; }
    static void SetInstance(MaterialManager* manager) { s_pInstance = manager; }

private:
    std::list<Entry, Allocator<Entry>> m_Entries;
    static MaterialManager* s_pInstance;
};

}  // namespace quarn
