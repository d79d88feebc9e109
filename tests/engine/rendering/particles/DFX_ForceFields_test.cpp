// The force fields of the dust effects: the gather over the world's section
// of force-field objects, and the "Dust FX" task that runs it with the
// frame step and then the world's particle systems.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/detail/DFX_DustTask.h"
#include "engine/rendering/particles/detail/DFX_ForceFields.h"
#include "engine/rendering/particles/detail/PAR_Particle.h"
#include "engine/rendering/particles/detail/PAR_Services.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/ParticleKit.h"

namespace {

// Game objects and a world made by hand: the world's category sections point
// into a block the test fills, as the object-table update does.
struct FieldWorld : ::testing::Test {
    struct Object {
        OBJ_cl_GameObject record{};
        OBJ_st_Extended extended{};
        MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    };
    std::unique_ptr<WOR_cl_World> world{new WOR_cl_World{}};
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<OBJ_cl_GameObject*> block;
    std::vector<PAR_st_ParticleComponent*> components;
    TIM_st_Timer timer{};
    TIM_st_Timer* savedTimer = TIM_g_pstTimer;
    static WOR_cl_World* s_world;
    static std::vector<OBJ_cl_GameObject*> s_stepped;

    void SetUp() override {
        TIM_g_pstTimer = &timer;
        s_world = world.get();
        s_stepped.clear();
        PAR_g_stServices = PAR_k_stDefaultServices;
        PAR_g_stServices.m_pfnCurrentWorld = [] { return s_world; };
        PAR_g_stServices.m_pfnStepDustParticles = [](OBJ_cl_GameObject* o) { s_stepped.push_back(o); };
        DFX_g_stDustReport = {};
    }
    void TearDown() override {
        for (auto& o : objects)
            if (o->extended.pstView) GFX_fn_vDeleteViewComponent(o->extended.pstView);
        for (PAR_st_ParticleComponent* c : components) {
            PAR_st_SystemModel* m = c->m_pstModel;
            PAR_fn_vDeleteParticleComponent(c);
            PAR_fn_vReleaseSystemModel(m);
        }
        PAR_g_stServices = PAR_k_stDefaultServices;
        DFX_g_ulForceFieldCount = 0;
        TIM_g_pstTimer = savedTimer;
        s_world = nullptr;
    }
    // An object with a force-field record (identity 0x40 | 0x100 | matrix) at x.
    OBJ_cl_GameObject* field(float x, OBJ_fl_Identity identity = OBJ_k_Id_ViewComponent | OBJ_k_Id_Extended) {
        auto o = std::make_unique<Object>();
        o->record.m_ulIdentity = identity | OBJ_k_Id_Matrix;
        o->record.m_pvTransform = &o->matrix;
        o->record.m_pstExtended = &o->extended;
        o->extended.pstView = GFX_fn_pstNewViewComponent();
        o->matrix.T = {x, 0.0f, 0.0f};
        objects.push_back(std::move(o));
        return &objects.back()->record;
    }
    OBJ_cl_GameObject* particles(PAR_st_SystemModel* model) {
        auto o = std::make_unique<Object>();
        o->record.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Particles;
        o->record.m_pvTransform = &o->matrix;
        o->record.m_pstExtended = &o->extended;
        components.push_back(particlekit::newComponent(model));
        o->extended.pstParticles = components.back();
        objects.push_back(std::move(o));
        return &objects.back()->record;
    }
    // The world's two sections: the force fields, then the particle systems.
    void sections(const std::vector<OBJ_cl_GameObject*>& fields, const std::vector<OBJ_cl_GameObject*>& systems) {
        block = fields;
        block.insert(block.end(), systems.begin(), systems.end());
        WOR_st_Buckets& b = world->m_stCategoryBuckets;
        b.ppoBlock = block.data();
        b.ulCapacity = uint32_t(block.size());
        b.aulStart[WOR_k_CatViews] = 0;
        b.aulCount[WOR_k_CatViews] = uint32_t(fields.size());
        b.aulStart[WOR_k_CatParticles] = uint32_t(fields.size());
        b.aulCount[WOR_k_CatParticles] = uint32_t(systems.size());
    }
    static DFX_st_ForceField* recordOf(OBJ_cl_GameObject* o) { return o->m_pstExtended->pstView; }
};
WOR_cl_World* FieldWorld::s_world;
std::vector<OBJ_cl_GameObject*> FieldWorld::s_stepped;

TEST_F(FieldWorld, TheGatherListsTheFirst128FieldsOfTheSectionAndSkipsObjectsWithoutBothFlags) {
    std::vector<OBJ_cl_GameObject*> fields;
    fields.push_back(field(0.0f, OBJ_k_Id_ViewComponent));   // a view without the extension record's flag
    for (int i = 0; i < 130; ++i) fields.push_back(field(float(i)));
    sections(fields, {});
    DFX_fn_vUpdateForceFields(world.get(), 0.1f);
    ASSERT_EQ(DFX_g_ulForceFieldCount, 128u);
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(DFX_g_apstForceFields[i], recordOf(fields[i + 1])) << i;
    EXPECT_EQ(recordOf(fields[0])->m_fTime, 0.0f) << "not a field: not advanced";
    EXPECT_EQ(recordOf(fields[130])->m_fTime, 0.0f) << "past the 128th: not advanced";
    EXPECT_FLOAT_EQ(recordOf(fields[1])->m_fTime, 0.1f);
    // Every gather starts the list again.
    sections({fields[5]}, {});
    DFX_fn_vUpdateForceFields(world.get(), 0.1f);
    EXPECT_EQ(DFX_g_ulForceFieldCount, 1u);
    DFX_fn_vUpdateForceFields(nullptr, 0.1f);
    EXPECT_EQ(DFX_g_ulForceFieldCount, 0u);
}

TEST_F(FieldWorld, TheGatherPlacesEachFieldOnItsObjectAndKeepsItsRadiiApart) {
    OBJ_cl_GameObject* o = field(3.0f);
    DFX_st_ForceField* f = recordOf(o);
    f->m_fActiveStart = f->m_fActiveEnd = 5.0f;
    f->m_fBlend = 0.0f;   // value A alone: the default ramp 0 to 10 over the first second
    sections({o}, {});
    DFX_fn_vUpdateForceFields(world.get(), 0.5f);
    EXPECT_FLOAT_EQ(f->m_fActiveEnd, 5.1f);
    EXPECT_EQ(f->m_pstOwnerMatrix, OBJ_fn_pstMatrix(o));
    EXPECT_FLOAT_EQ(f->m_fCurrentValue, 0.0f) << "strength at the field's time before the step";
    DFX_fn_vUpdateForceFields(world.get(), 0.25f);
    EXPECT_FLOAT_EQ(f->m_fCurrentValue, 5.0f);
    EXPECT_FLOAT_EQ(f->m_fTime, 0.75f);
    // Radial from x = 3, inner 5, outer 5.1: a particle at the origin is
    // inside the inner radius and gets the full strength, pointing away.
    const float at[3] = {0.0f, 0.0f, 0.0f};
    float force[3];
    PAR_fn_vSumForces(at, 2.0f, force);
    EXPECT_FLOAT_EQ(force[0], -10.0f);
    // A field past the end of its values without looping pushes no more.
    DFX_fn_vUpdateForceFields(world.get(), 0.5f);
    EXPECT_EQ(f->m_fCurrentValue, 0.0f);
    PAR_fn_vSumForces(at, 2.0f, force);
    EXPECT_EQ(force[0], 0.0f);
}

TEST_F(FieldWorld, DustFXStepsAtMostAFifthOfASecondAndRunsTheParticleSection) {
    PAR_st_SystemModel* model = particlekit::newModel(4);
    OBJ_cl_GameObject* f = field(0.0f);
    OBJ_cl_GameObject* a = particles(model);
    ++model->m_uwRefCount;
    OBJ_cl_GameObject* b = particles(model);
    sections({f}, {a, b});
    timer.m_fRawFrameDelta = 0.5f;
    DFX_fn_vDustFXTask();
    EXPECT_FLOAT_EQ(recordOf(f)->m_fTime, 0.2f) << "a step of 0.5 s runs as 0.2";
    EXPECT_EQ(s_stepped, (std::vector<OBJ_cl_GameObject*>{a, b}));
    EXPECT_EQ(DFX_g_stDustReport.m_ulSystemsUpdated, 2u);
    EXPECT_EQ(DFX_g_stDustReport.m_ulMostFields, 1u);

    // A frozen world runs only the systems that keep running; its fields still advance.
    world->m_ucFreezeMode = 1;
    b->m_ucStateFlags = OBJ_k_Sf_RunsWhileFrozen;
    s_stepped.clear();
    timer.m_fRawFrameDelta = 0.1f;
    DFX_fn_vDustFXTask();
    EXPECT_EQ(s_stepped, (std::vector<OBJ_cl_GameObject*>{b}));
    EXPECT_FLOAT_EQ(recordOf(f)->m_fTime, 0.3f);
    // A finished system is not run.
    world->m_ucFreezeMode = 0;
    components[0]->m_pstInstance->m_ulStateFlags |= PAR_k_StateFinished;
    model->m_ulFlags |= PAR_k_FlagEmitsNothing;   // so that the idle check does not clear it
    components[0]->m_pstInstance->m_ulStateFlags |= PAR_k_StateIdle;
    s_stepped.clear();
    DFX_fn_vDustFXTask();
    EXPECT_EQ(s_stepped, (std::vector<OBJ_cl_GameObject*>{b}));
    // No world: nothing runs and no field stays listed.
    s_world = nullptr;
    s_stepped.clear();
    DFX_fn_vDustFXTask();
    EXPECT_TRUE(s_stepped.empty());
    EXPECT_EQ(DFX_g_ulForceFieldCount, 0u);
}

// The box a hidden-when-unseen system is tested with: a visual's own box,
// else a cube of the system's bound radius around the object's box centre
// (or its position).
TEST_F(FieldWorld, TheVisibilityBoxIsTheVisualsBoxOrACubeOfTheBoundRadius) {
    static GEO_st_Box s_tested;
    static MATH_st_Vector s_position;
    PAR_g_stServices.m_pfnIsBoxInAnyView = [](WOR_cl_World*, const GEO_st_Box* box) {
        s_tested = *box;
        return false;
    };
    PAR_g_stServices.m_pfnObjectPosition = [](OBJ_cl_GameObject*) { return &s_position; };
    PAR_st_SystemModel* model = particlekit::newModel(4);
    model->m_ulFlags |= PAR_k_FlagHiddenNotDrawn;
    model->m_fBoundRadius = 0.5f;
    OBJ_cl_GameObject* o = particles(model);
    OBJ_st_BoundingVolume volume{};
    volume.stWorldBox = {{1, 1, 1}, {3, 5, 7}};
    s_position = {10, 20, 30};
    const struct {
        OBJ_fl_Identity identity;
        GEO_st_Box expected;
    } cases[] = {
        {OBJ_k_Id_Visual | OBJ_k_Id_WorldBox, {{1, 1, 1}, {3, 5, 7}}},
        {OBJ_k_Id_WorldBox, {{1.5f, 2.5f, 3.5f}, {2.5f, 3.5f, 4.5f}}},
        {OBJ_k_Id_Visual, {{9.5f, 19.5f, 29.5f}, {10.5f, 20.5f, 30.5f}}},
    };
    PAR_cl_ParticleSystemInstance* in = components.back()->m_pstInstance;
    for (const auto& c : cases) {
        o->m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Particles | c.identity;
        o->m_pstBoundingVolume = (c.identity & OBJ_k_Id_WorldBox) ? &volume : nullptr;
        in->m_bVisible = 1;
        PAR_fn_vRefreshSystemVisibility(o, world.get(), in, true);
        EXPECT_EQ(in->m_bVisible, 0) << c.identity;
        const float got[6] = {s_tested.stMin.x, s_tested.stMin.y, s_tested.stMin.z,
                              s_tested.stMax.x, s_tested.stMax.y, s_tested.stMax.z};
        const float want[6] = {c.expected.stMin.x, c.expected.stMin.y, c.expected.stMin.z,
                               c.expected.stMax.x, c.expected.stMax.y, c.expected.stMax.z};
        for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << "identity " << c.identity << " value " << k;
    }
    o->m_pstBoundingVolume = nullptr;
}

}  // namespace
