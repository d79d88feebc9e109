#pragma once
// UI materials bound to engine materials, so that the UI can show what the
// engine renders: the game swaps the engine material of an area instance or
// an image, saves an image's engine material and puts it back later, and
// puts an engine render texture into an image. The binding keeps two lists
// on the engine heap for that: the saved image materials and the render
// textures given to images; the renderer's close empties both.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "ui/binding/detail/GUI_Commands.h"
#include "ui/core/Core.h"

struct MAT_st_Material;
struct MAT_cl_Texture;

namespace quarn {

class Image;
class Element;

class MaterialZQV : public Material {
public:
    static MemoryPool<MaterialZQV> s_Pool;
    QUARN_POOLED_OPERATORS(MaterialZQV)

    // Listed in the material registry while it lives.
    MaterialZQV();
    MaterialZQV(const MaterialZQV&) = delete;
    MaterialZQV& operator=(const MaterialZQV&) = delete;
    // Releases the engine material.
    ~MaterialZQV() override;

    // Releases the current engine material and takes a reference on the new
    // one (none for null); the same one changes nothing.
    void SetEngineMaterial(MAT_st_Material* material);

    MAT_st_Material* m_pEngineMaterial = nullptr;  // one reference; none until set
};

// Restores the first saved engine material of the image into its material
// and drops that entry; nothing when the image was never saved.
void RestoreImageMaterial(Image* image, Material* material);

}  // namespace quarn

// An image's saved engine material (one reference held).
struct GUI_st_SavedImageMaterial {
    MAT_st_Material* m_pstMaterial;  // may be null: the image had none
    quarn::Image* m_pImage;
};
// A render texture given to an image (one reference held).
struct GUI_st_ImageRenderTexture {
    quarn::Element* m_pElement;
    MAT_cl_Texture* m_pstTexture;
};

extern BAS_st_Array<GUI_st_ImageRenderTexture> GUI_g_stImageRenderTextures;
extern BAS_st_Array<GUI_st_SavedImageMaterial> GUI_g_stMaterials;

// The engine material of an area instance or a button instance (exact
// types): 12 for a null material (tested first), 19 when the element does
// not resolve, 14 for another widget, 13 when it has no UI material, else 1.
GUI_en_Result Instance_ReplaceMaterial(MAT_st_Material* pstMaterial, quarn::ObjectId ulElement);
// Appends {the engine material of the image's UI material, the image} to
// the saved list; false when the element is not an image.
bool GUI_fn_bSaveImageMaterial(quarn::ObjectId ulElement);
// Puts an engine texture into the image's material (the texture object of
// its UI material holds it) and shows the whole texture; a texture that is
// not null is listed for the renderer's close. False when the element is
// not an image or its material has no texture object.
bool GUI_fn_bSetImageTexture(quarn::ObjectId ulElement, MAT_cl_Texture* pstTexture);

// Renderer close, in this order: the listed render textures released (and
// taken out of their images), the list freed, the saved materials released
// and their list freed.
void GUI_fn_vReleaseImageRenderTextures();
void GUI_fn_vFreeImageRenderTextureList();
void GUI_fn_vReleaseMaterialList();
// Heap compaction: both lists, the engine materials and textures they hold,
// and the engine materials of the registered bound materials.
void GUI_fn_vRelocateMaterialLists();
