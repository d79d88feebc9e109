/*
 * Ties UI materials and images to reference-counted engine materials and textures. A MaterialZQV
 * holds one reference to its engine material and is listed in a registry while it lives. Two
 * global lists hold references of their own: one remembers an image's engine material until
 * RestoreImageMaterial puts it back, the other the engine textures shown in images until they are
 * released together. When memory moves, GUI_fn_vRelocateMaterialLists translates the pointers in
 * both lists and in the registered materials.
 */
#include "ui/binding/detail/GUI_Materials.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Image.h"
#include "ui/package/Packages.h"
#include "ui/widgets/Widgets.h"

// Each entry owns one reference to its texture, apart from the one held by the TextureKOLM that
// shows it.
BAS_st_Array<GUI_st_ImageRenderTexture> GUI_g_stImageRenderTextures{};
// An entry owns a reference to its material, which may be null when the image had no engine
// material at the time of saving.
BAS_st_Array<GUI_st_SavedImageMaterial> GUI_g_stMaterials{};

namespace quarn {

// Constructed before any package loads, switched on and sized by the
// binding's package loader.
MemoryPool<MaterialZQV> MaterialZQV::s_Pool(1, 0, nullptr);

MaterialZQV::MaterialZQV() { GUI_g_stMaterialRegistry.Add(this); }

// The engine material's reference goes back first, then the registry forgets the object, so that a
// relocation does not reach a destroyed material.
MaterialZQV::~MaterialZQV() {
    SetEngineMaterial(nullptr);
    GUI_g_stMaterialRegistry.Remove(this);
}

// Takes a reference of its own; the caller keeps the one it has. Setting the same material again
// returns early, since releasing it first could drop its last reference and leave the pointer to a
// freed material.
void MaterialZQV::SetEngineMaterial(MAT_st_Material* material) {
    if (material == m_pEngineMaterial) return;
    if (m_pEngineMaterial) MAT_fn_vReleaseMaterial(m_pEngineMaterial);
    m_pEngineMaterial = material;
    if (material) ++material->m_uwRefCount;
}

namespace {

Image* ImageOf(ObjectId id) {
    Element* element = ResolveIdOfWidget(id, Image::s_TypeInfo);
    return element ? static_cast<Image*>(element->GetWidget()) : nullptr;
}

// Null for a null material as well as for one of another class, so callers need one check only.
MaterialZQV* BoundMaterial(Material* material) { return dynamic_cast<MaterialZQV*>(material); }

// Whether the element still belongs to a loaded package: a listed element
// whose package a world's release unloaded is gone.
bool IsLoadedElement(const Element* element) {
    // The pointer is only compared with the elements of loaded packages, never followed, so an
    // element already destroyed can be asked about. Without an engine the answer is false.
    EngineZQV* engine = EngineZQV::Get();
    if (!engine || !element) return false;
    for (const Package* package : engine->GetPackages())
        for (const Area* area : package->m_Areas)
            if (area && std::find(area->m_Elements.begin(), area->m_Elements.end(), element) != area->m_Elements.end())
                return true;
    return false;
}

// Lists grow in steps of two entries.
template <class T>
T* AppendEntry(BAS_st_Array<T>* list) {
    // The capacity is rounded up to an even number: with 2 entries, needed is 3 and (3 + 1) & ~1
    // gives 4; with 3 entries, needed is 4 and the capacity of 4 still serves.
    const uint32_t needed = list->m_ulCount + 1;
    if (needed > list->m_ulCapacity) BAS_fn_vSetCapacity(list, (needed + 1u) & ~1u);
    return BAS_fn_pAppend(list);
}

}  // namespace

// Uses up the first entry saved for the image; without one, nothing changes. An image saved twice
// needs two calls.
void RestoreImageMaterial(Image* image, Material* material) {
    BAS_st_Array<GUI_st_SavedImageMaterial>* list = &GUI_g_stMaterials;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        GUI_st_SavedImageMaterial* entry = BAS_fn_pGetElement(list, i);
        if (entry->m_pImage != image) continue;
        // The material takes its own reference before the list's goes back; the other way round,
        // the count could reach 0 in between.
        if (MaterialZQV* bound = BoundMaterial(material)) bound->SetEngineMaterial(entry->m_pstMaterial);
        if (entry->m_pstMaterial) MAT_fn_vReleaseMaterial(entry->m_pstMaterial);
        *entry = *BAS_fn_pGetElement(list, list->m_ulCount - 1);
        // The last entry has filled the gap, so the list does not keep its order: removing the
        // first of A, B, C leaves C, B.
        --list->m_ulCount;
        return;
    }
}

}  // namespace quarn

using namespace quarn;

// Changes the engine material inside the instance's existing MaterialZQV, so whatever else uses
// that object changes with it. The widget must be exactly a ButtonInstance or an AreaInstance;
// other types give GUI_e_WrongType.
GUI_en_Result Instance_ReplaceMaterial(MAT_st_Material* pstMaterial, ObjectId ulElement) {
    if (!pstMaterial) return GUI_e_NoMaterialGiven;
    Element* element = ulElement == kNoObjectId ? nullptr : ResolveId(ulElement);
    if (!element) return GUI_e_ElementNotFound;
    Widget* widget = element->GetWidget();
    AreaInstance* instance = nullptr;
    if (IsExactType(widget, ButtonInstance::s_TypeInfo) || IsExactType(widget, AreaInstance::s_TypeInfo))
        instance = static_cast<AreaInstance*>(widget);
    if (!instance) return GUI_e_WrongType;
    MaterialZQV* material = BoundMaterial(instance->m_pMaterial);
    if (!material) return GUI_e_NoMaterial;
    material->SetEngineMaterial(pstMaterial);
    return GUI_e_Ok;
}

bool GUI_fn_bSaveImageMaterial(ObjectId ulElement) {
    Image* image = ImageOf(ulElement);
    if (!image) return false;
    MaterialZQV* bound = BoundMaterial(image->m_pMaterial);
    MAT_st_Material* material = bound ? bound->m_pEngineMaterial : nullptr;
    // This reference belongs to the list entry and keeps the material alive while the image shows
    // another one.
    if (material) ++material->m_uwRefCount;
    *AppendEntry(&GUI_g_stMaterials) = GUI_st_SavedImageMaterial{material, image};
    return true;
}

// Shows an engine texture in the image through its material's TextureKOLM; a null texture empties
// that field and adds no list entry. False means that there is no image, no material or no
// TextureKOLM to hold it.
bool GUI_fn_bSetImageTexture(ObjectId ulElement, MAT_cl_Texture* pstTexture) {
    Element* element = ulElement == kNoObjectId ? nullptr : ResolveIdOfWidget(ulElement, Image::s_TypeInfo);
    Image* image = element ? static_cast<Image*>(element->GetWidget()) : nullptr;
    if (!image || !image->m_pMaterial) return false;
    auto* texture = dynamic_cast<TextureKOLM*>(image->m_pMaterial->GetTexture());
    if (!texture) {
        DBG_fn_vError("UI image %08X: its material has no texture to show an engine texture in\n", ulElement);
        return false;
    }
    // The texture field keeps its single reference when the same texture is set again.
    if (texture->m_pEngineTexture != pstTexture) {
        if (texture->m_pEngineTexture) MAT_fn_vReleaseTexture(texture->m_pEngineTexture);
        texture->m_pEngineTexture = pstTexture;
        if (pstTexture) ++pstTexture->m_uwRefCount;
    }
    if (pstTexture) {
        // A second reference, for the list entry: a newly shown texture gains 2 in all, and the
        // release below gives them back separately.
        ++pstTexture->m_uwRefCount;
        *AppendEntry(&GUI_g_stImageRenderTextures) = GUI_st_ImageRenderTexture{element, pstTexture};
    }
    // The region becomes the whole texture, as the old one was a part of the texture shown before.
    image->m_pMaterial->SetRegionRect(Region{0.0f, 0.0f, 1.0f, 1.0f});
    return true;
}

void GUI_fn_vReleaseImageRenderTextures() {
    BAS_st_Array<GUI_st_ImageRenderTexture>* list = &GUI_g_stImageRenderTextures;
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        GUI_st_ImageRenderTexture* entry = BAS_fn_pGetElement(list, i);
        Widget* widget = IsLoadedElement(entry->m_pElement) ? entry->m_pElement->GetWidget() : nullptr;
        auto* image = IsExactType(widget, Image::s_TypeInfo) ? static_cast<Image*>(widget) : nullptr;
        auto* texture = image && image->m_pMaterial ? dynamic_cast<TextureKOLM*>(image->m_pMaterial->GetTexture())
                                                    : nullptr;
        // Two entries may lead to the same TextureKOLM; the field is nulled on the first, so its
        // reference goes back once.
        if (texture && texture->m_pEngineTexture) {
            MAT_fn_vReleaseTexture(texture->m_pEngineTexture);
            texture->m_pEngineTexture = nullptr;
        }
        // Runs even when the element is gone, because the entry's own reference does not depend on
        // it.
        GDRV_fn_vReleaseRenderTexture(entry->m_pstTexture);
    }
    // The storage stays for the next entries; GUI_fn_vFreeImageRenderTextureList gives it back.
    list->m_ulCount = 0;
}

// Frees the storage without returning the entries' references, so
// GUI_fn_vReleaseImageRenderTextures has to run before it.
void GUI_fn_vFreeImageRenderTextureList() { BAS_fn_vFreeArray(&GUI_g_stImageRenderTextures); }

void GUI_fn_vReleaseMaterialList() {
    BAS_st_Array<GUI_st_SavedImageMaterial>* list = &GUI_g_stMaterials;
    // A material whose count reaches 0 is cleared, forgotten by the loader and freed.
    for (uint32_t i = 0; i < list->m_ulCount; ++i)
        if (MAT_st_Material* material = BAS_fn_pGetElement(list, i)->m_pstMaterial) MAT_fn_vReleaseMaterial(material);
    BAS_fn_vFreeArray(list);
}

void GUI_fn_vRelocateMaterialLists() {
    // The array's own data pointer comes first, since the loop reads the entries through it.
    BAS_fn_vRelocateArrayData(&GUI_g_stImageRenderTextures);
    for (uint32_t i = 0; i < GUI_g_stImageRenderTextures.m_ulCount; ++i)
        MAT_fn_vRelocateTextureRef(&BAS_fn_pGetElement(&GUI_g_stImageRenderTextures, i)->m_pstTexture);
    BAS_fn_vRelocateArrayData(&GUI_g_stMaterials);
    for (uint32_t i = 0; i < GUI_g_stMaterials.m_ulCount; ++i) {
        GUI_st_SavedImageMaterial* entry = BAS_fn_pGetElement(&GUI_g_stMaterials, i);
        MEM_fn_vRelocate(entry->m_pstMaterial);
        MAT_fn_vRelocateMaterial(entry->m_pstMaterial);
    }
    const BAS_st_Array<void*>* materials = &GUI_g_stMaterialRegistry.m_stEntries;
    // Materials share textures: each texture's field is translated once.
    std::vector<TextureKOLM*> textures;
    for (uint32_t i = 0; i < materials->m_ulCount; ++i) {
        auto* material = static_cast<MaterialZQV*>(*BAS_fn_pGetElement(materials, i));
        MEM_fn_vRelocate(material->m_pEngineMaterial);
        MAT_fn_vRelocateMaterial(material->m_pEngineMaterial);
        if (auto* texture = dynamic_cast<TextureKOLM*>(material->GetTexture())) textures.push_back(texture);
    }
    // std::unique drops only equal neighbours, so the pointers are sorted first: A, B, A becomes
    // A, A, B and then A, B. A field translated twice would end up with a wrong address.
    std::sort(textures.begin(), textures.end());
    textures.erase(std::unique(textures.begin(), textures.end()), textures.end());
    for (TextureKOLM* texture : textures) MAT_fn_vRelocateTextureRef(&texture->m_pEngineTexture);
}
