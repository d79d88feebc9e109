// The render queues' keys taken from what the entries draw: an element's
// mesh box carried into its visual's frame (full matrix, rotated, or a bare
// position), an effect component's set box and index, against the current
// camera's view axis; then the queue sorted farthest first.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GDRV_QueueKeys.h"
#include "engine/rendering/graphics/detail/GFX_EffectSet.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"

namespace {

// A visual drawing one mesh of the given box, placed by its transform.
struct KeyVisual {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    KeyVisual(const float (&box)[6], void* transform, uint32_t flags) {
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
        std::memcpy(mesh->m_afBox, box, sizeof box);
        GRO_fn_vSetModelMesh(model, mesh);
        // A new model's count is zero: this holder counts itself, so that the
        // visual's two references do not leave the last release to it.
        GRO_fn_vAddModelRef(model);
        GFX_fn_vSetVisualModel(v, model);
        v->m_ulFlags |= flags;
        v->m_pvTransform = transform;
    }
    ~KeyVisual() {
        v->m_pvTransform = nullptr;
        GFX_fn_vDestroyVisual(v);
        GRO_fn_vReleaseModel(model);
    }
    GDRV_st_RenderQueueEntry entry(uint32_t order) const {
        GDRV_st_RenderQueueEntry e{};
        e.m_pvOwner = v;
        e.m_ulUserWord = order;
        return e;
    }
};

TEST(RenderQueueKeys, TakenAlongTheCameraAxisInEachOwnersFrame) {
    // The camera 10 behind the origin on y, looking along y: a point's view
    // axis distance is y + 10; far 1000.
    MATH_st_Matrix cameraMatrix{};
    cameraMatrix.X = {1, 0, 0};
    cameraMatrix.Y = {0, 1, 0};
    cameraMatrix.Z = {0, 0, 1};
    cameraMatrix.T = {0, -10, 0};
    cameraMatrix.Tw = 1;
    GFX_st_Camera camera{};
    camera.m_pstMatrix = &cameraMatrix;
    camera.m_fFar = 1000;
    GDRV_st_RendererContext context{};
    context.m_pstCurrentCamera = &camera;
    GDRV_g_pstRenderer = &context;

    const float cube[6] = {-1, -1, -1, 1, 1, 1};
    MATH_st_Matrix placed = cameraMatrix;
    placed.T = {3, 50, 0};
    KeyVisual far(cube, &placed, 0);                       // 50 + 1 + 10 = 61
    MATH_st_Vector position{0, 20, 0};
    KeyVisual bare(cube, &position, GFX_k_VisualPositionOnly);   // 20 + 1 + 10 = 31
    // Turned a quarter about z: the box's x runs along the camera axis.
    MATH_st_Matrix turned = cameraMatrix;
    turned.X = {0, 1, 0};
    turned.Y = {-1, 0, 0};
    turned.T = {0, 0, 0};
    const float bar[6] = {0, 0, 0, 5, 1, 1};
    KeyVisual rotated(bar, &turned, 0);                    // 5 + 10 = 15

    GFX_st_EffectSet* set = GFX_fn_pstCreateEffectSet(3);
    GEO_st_Box world{{-1, 5, -1}, {1, 7, 1}};
    set->m_pvBoundingVolume = &world;                      // 7 + 10 = 17

    GDRV_st_RenderQueue queue{};
    const GDRV_st_RenderQueueEntry entries[] = {rotated.entry(0), bare.entry(1), far.entry(2)};
    for (const GDRV_st_RenderQueueEntry& e : entries) BAS_fn_ulPushValue(&queue, &e);
    GDRV_fn_vPushEffectEntry(&queue, set, set->m_ppstComponents[2]);
    BAS_fn_pGetData(&queue)[3].m_ulUserWord = 3;
    GDRV_fn_vComputeQueueKeys(&queue);

    const GDRV_st_RenderQueueEntry* q = BAS_fn_pGetData(&queue);
    EXPECT_EQ(q[0].m_ulSortKey, GDRV_fn_ulElementQueueKey(1000, 15, 0));
    EXPECT_EQ(q[1].m_ulSortKey, GDRV_fn_ulElementQueueKey(1000, 31, 0));
    EXPECT_EQ(q[2].m_ulSortKey, GDRV_fn_ulElementQueueKey(1000, 61, 0));
    EXPECT_EQ(q[3].m_ulSortKey, GDRV_fn_ulEffectQueueKey(1000, 17, 2));
    GDRV_fn_vSortQueueEntries(BAS_fn_pGetData(&queue), BAS_fn_ulGetCount(&queue));
    const uint32_t farthestFirst[] = {2, 1, 3, 0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(q[i].m_ulUserWord, farthestFirst[i]) << i;

    // The visual's sort priority fills bits 20-23 as (priority - 8) & 15: at
    // one distance (far 1000 - 31 = 969.0, bits 0x44724000) a higher priority
    // sorts later, over the lower one; priority 8 wraps to the front.
    struct PriorityCase {
        uint8_t priority;
        uint32_t key;
    };
    for (const PriorityCase c : {PriorityCase{0, 0x44872400u}, PriorityCase{1, 0x44972400u},
                                 PriorityCase{7, 0x44F72400u}, PriorityCase{8, 0x44072400u},
                                 PriorityCase{255, 0x44772400u}}) {
        bare.v->m_ucSortPriority = c.priority;
        GDRV_st_RenderQueueEntry e = bare.entry(0);
        GDRV_fn_vComputeQueueKey(&e);
        EXPECT_EQ(e.m_ulSortKey, c.key) << int(c.priority);
    }
    MATH_st_Vector beside{4, 20, 0};
    KeyVisual twin(cube, &beside, GFX_k_VisualPositionOnly);
    bare.v->m_ucSortPriority = 1;
    GDRV_st_RenderQueue pair{};
    const GDRV_st_RenderQueueEntry both[] = {bare.entry(0), twin.entry(1)};
    for (const GDRV_st_RenderQueueEntry& e : both) BAS_fn_ulPushValue(&pair, &e);
    GDRV_fn_vComputeQueueKeys(&pair);
    GDRV_fn_vSortQueueEntries(BAS_fn_pGetData(&pair), BAS_fn_ulGetCount(&pair));
    EXPECT_EQ(BAS_fn_pGetData(&pair)[0].m_ulUserWord, 1u) << "priority 0 first";
    EXPECT_EQ(BAS_fn_pGetData(&pair)[1].m_ulUserWord, 0u);
    BAS_fn_vFreeArray(&pair);
    bare.v->m_ucSortPriority = 0;

    // Without a camera every key is taken against far 0 and no axis.
    context.m_pstCurrentCamera = nullptr;
    GDRV_st_RenderQueueEntry lone = far.entry(0);
    GDRV_fn_vComputeQueueKey(&lone);
    EXPECT_EQ(lone.m_ulSortKey, GDRV_fn_ulElementQueueKey(0, 0, 0));

    GDRV_g_pstRenderer = nullptr;
    BAS_fn_vFreeArray(&queue);
    set->m_pvBoundingVolume = nullptr;
    GFX_fn_vDestroyEffectSet(set);
}

}  // namespace
