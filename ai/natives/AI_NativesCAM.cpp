// Camera natives (CAM): the field of view, clip distances and maximum
// visible distance of the current world's views, and the object a view's
// camera follows. A view index at or past the world's view count, or a
// current object without a full matrix where one is needed, changes nothing;
// the getters then answer 0.
#include <cstdint>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesGFX.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/world/WOR_Scene.h"

namespace {

// The far distance used when the one asked for is not beyond the near one.
constexpr float camn_kDefaultFar = 2100.0f;

GFX_st_Camera* camn_Camera(AI_Word viewIndex) {
    GFX_st_View* view = gfxn::View(viewIndex);
    return view ? view->m_pstCamera : nullptr;
}

// The current object when its transform is a full matrix.
OBJ_cl_GameObject* camn_MatrixObject() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o && (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform ? o : nullptr;
}

void camn_SetClip(GFX_st_Camera* camera, float fNear, float fFar) {
    camera->m_fNear = fNear;
    camera->m_fFar = fFar > fNear ? fFar : camn_kDefaultFar;
}

// Calls f(view) for every view of the current world whose camera follows the
// current object.
template <class F> void camn_ForViewsOfCurrentObject(F f) {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    OBJ_cl_GameObject* o = camn_MatrixObject();
    if (!world || !o) return;
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* view = WOR_fn_pGetViewportView(world, uint8_t(i));
        if (view && view->m_pstCamera && view->m_pstCamera->m_pstMatrix == o->m_pvTransform) f(view);
    }
}

}  // namespace

AI_Word AI_Function_CAM_SetCameraObject(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !gfxn::View(args[0])) return 0;
    if (!(o->m_ulIdentity & OBJ_k_Id_Matrix)) OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Matrix);
    if (o->m_pvTransform) WOR_fn_vSetViewportCamera(uint8_t(args[0]), o);
    return 0;
}

AI_Word AI_Function_CAM_SetFov(const AI_Word* args) {
    GFX_st_View* view = gfxn::View(args[0]);
    if (!view || !view->m_pstCamera) return 0;
    view->m_pstCamera->m_fFieldOfView = AI_fn_fWordFloat(args[1]);
    GFX_fn_vUpdateViewScale(view);
    return 0;
}

AI_Word AI_Function_CAM_GetFov(const AI_Word* args) {
    const GFX_st_Camera* camera = camn_Camera(args[0]);
    return AI_fn_ulFloatWord(camera ? camera->m_fFieldOfView : 0.0f);
}

AI_Word AI_Function_CAM_SetObjectFov(const AI_Word* args) {
    const float fov = AI_fn_fWordFloat(args[0]);
    camn_ForViewsOfCurrentObject([fov](GFX_st_View* view) {
        view->m_pstCamera->m_fFieldOfView = fov;
        GFX_fn_vUpdateViewScale(view);
    });
    return 0;
}

AI_Word AI_Function_CAM_SetClip(const AI_Word* args) {
    if (GFX_st_Camera* camera = camn_Camera(args[0]))
        camn_SetClip(camera, AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}

AI_Word AI_Function_CAM_SetObjectClip(const AI_Word* args) {
    const float fNear = AI_fn_fWordFloat(args[0]);
    const float fFar = AI_fn_fWordFloat(args[1]);
    camn_ForViewsOfCurrentObject([=](GFX_st_View* view) { camn_SetClip(view->m_pstCamera, fNear, fFar); });
    return 0;
}

AI_Word AI_Function_CAM_SetMaxDistance(const AI_Word* args) {
    if (GFX_st_Camera* camera = camn_Camera(args[0])) camera->m_fFarLimit = AI_fn_fWordFloat(args[1]);
    return 0;
}

// The far distance counts with the user's far-clip coefficient.
AI_Word AI_Function_CAM_GetMaxDistance(const AI_Word* args) {
    const GFX_st_Camera* camera = camn_Camera(args[0]);
    return AI_fn_ulFloatWord(camera ? GFX_fn_fCameraClampedFar(camera) : 0.0f);
}

const AI_st_NativePair* AI_fn_pNativesCAM(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x6E, CAM_SetCameraObject, "n:i"),
        AI_NATIVE(0x6F, CAM_SetMaxDistance, "n:if"),
        AI_NATIVE(0x70, CAM_GetMaxDistance, "f:i"),
        AI_NATIVE(0x71, CAM_SetObjectFov, "n:f"),
        AI_NATIVE(0x72, CAM_SetObjectClip, "n:ff"),
        AI_NATIVE(0x73, CAM_SetFov, "n:if"),
        AI_NATIVE(0x74, CAM_GetFov, "f:i"),
        AI_NATIVE(0x76, CAM_SetClip, "n:iff"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
