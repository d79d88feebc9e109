// Writing a pose's effect slots to the components of the object's effect
// set, switching components on and off, and the elements a model links to
// other elements (weights, products and element matrices follow them).
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_PoseOutput.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/game/animation/PoseTestKit.h"

namespace {

using namespace posekit;

constexpr float kEoPi = 3.14159265358979f;

// Copies the first three values of one row of the component's offset. The tests read row 1 as the
// direction and row 3 as the place.
MATH_st_Vector eoRow(const GFX_st_EffectComponent* c, int row) {
    return {c->m_aafOffset[row][0], c->m_aafOffset[row][1], c->m_aafOffset[row][2]};
}

// Each case builds a component by hand around a payload on the stack, sets its running bit
// directly, makes one switching call and then looks at both the bit and the payload.
TEST(EffectSwitch, OnAndOffByKind) {
    struct Case {
        const char* name;
        uint32_t kind;
        bool running, on;
        // expectPlaced says whether the payload took over the component's place (1, 2, 3). The
        // emitter branch does not read it; there only the particle count is compared.
        bool expectRunning, expectPlaced;
    };
    const Case cases[] = {
        {"a motion history starts again at the component's place", GFX_k_FxKindMotion, false, true, true, true},
        {"a trail starts there", GFX_k_FxKindTrail, false, true, true, true},
        {"an emitter without parameters only changes its bit", GFX_k_FxKindParticles, false, true, true, false},
        {"already on: nothing", GFX_k_FxKindMotion, true, true, true, false},
        {"off stops a trail", GFX_k_FxKindTrail, true, false, false, false},
        {"off stops an emitter, its particles live on", GFX_k_FxKindParticles, true, false, false, false},
        {"already off: nothing", GFX_k_FxKindParticles, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Payload records held here, so nothing is allocated for them.
        GFX_st_MotionHistory motion{};
        TRL_st_Trail trail;
        TRL_fn_vInitTrail(&trail);
        // The finished bit is set beforehand so that a start shows as its clearing. In the case
        // that switches the trail off it has to stay set.
        trail.m_ucFlags = TRL_k_FlagFinished;
        // An emitter without parameters: nothing to spawn, its particles stay.
        PAR_st_EffectEmitter particles;
        PAR_fn_vInitEffectEmitter(&particles);
        // Any count other than zero would do: switching on or off must leave it as it is.
        particles.m_uwLiveCount = 7;
        GFX_st_EffectComponent comp;
        GFX_fn_vInitEffectComponent(&comp);
        comp.m_ulKind = c.kind;
        // The payload has to match the kind, as the call gets nothing but the component. The casts
        // to void* give the conditional one common type, which pointers to three different records
        // do not have.
        comp.m_pvPayload = c.kind == GFX_k_FxKindMotion ? static_cast<void*>(&motion)
                           : c.kind == GFX_k_FxKindTrail ? static_cast<void*>(&trail)
                                                         : static_cast<void*>(&particles);
        // Three different values, so that a swapped axis shows: the motion case compares z with 3,
        // the trail case y with 2.
        comp.m_aafOffset[3][0] = 1.0f;
        comp.m_aafOffset[3][1] = 2.0f;
        comp.m_aafOffset[3][2] = 3.0f;
        // Set directly instead of through the function, so the payload is still untouched. In the
        // "already on" case the history therefore stays at 0, and a needless restart would show as
        // 3.
        if (c.running) comp.m_ulFlags |= GFX_k_FxCompRunning;
        GFX_fn_vSetEffectComponentRunning(&comp, c.on);
        EXPECT_EQ((comp.m_ulFlags & GFX_k_FxCompRunning) != 0, c.expectRunning) << c.name;
        if (c.kind == GFX_k_FxKindMotion) {
            // Entry 3 is read instead of entry 0 because a restart has to put the place into later
            // entries of the history too, not just the first.
            EXPECT_FLOAT_EQ(motion.m_astPositions[3].z, c.expectPlaced ? 3.0f : 0.0f) << c.name;
        } else if (c.kind == GFX_k_FxKindTrail) {
            EXPECT_FLOAT_EQ(trail.m_stHistory.m_astPositions[0].y, c.expectPlaced ? 2.0f : 0.0f) << c.name;
            EXPECT_EQ((trail.m_ucFlags & TRL_k_FlagFinished) != 0, !c.expectPlaced) << c.name;
        } else {
            EXPECT_EQ(particles.m_uwLiveCount, 7u) << c.name;
        }
        // All three payloads are prepared in every case, whichever is attached, so both clean-up
        // calls run every time. The EXPECT checks above do not leave the loop, so a failed one
        // does not skip them.
        BAS_fn_vFreeArray(&particles.m_stPoints);
        TRL_fn_vResetTrailPools(&trail);
    }
}

// An object with an effect set of two components made from a resource whose
// template gives component 0 the direction (0, 0, 1) and component 1 the
// direction (1, 0, 0), animated this frame.
struct EoObject {
    // The object, its extension and the view hold addresses of other members of this struct, so an
    // EoObject must stay where it was built; a copy would still point into the first one.
    ACT_st_AnimComponent component{};
    OBJ_st_Extended extended{};
    OBJ_cl_GameObject object{};
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    ACT_st_AnimView view{};
    WorkspacePtr ws = workspace();
    GFX_st_EffectSet* set = GFX_fn_pstCreateEffectSet(2);

    // With bTemplate false the set gets no resource, which is how the tests reach the default
    // direction.
    explicit EoObject(bool bTemplate = true) {
        if (bTemplate) {
            GFX_st_EffectResource* resource = GFX_fn_pstNewEffect();
            resource->m_pstSet = GFX_fn_pstCreateEffectSet(2);
            // Row 1 is the direction. Only component 1 is changed; component 0 of the template
            // keeps what the creation gave it, so the two components can be told apart by their
            // directions.
            float* y1 = resource->m_pstSet->m_ppstComponents[1]->m_aafOffset[1];
            y1[0] = 1.0f;
            y1[1] = 0.0f;
            y1[2] = 0.0f;
            GFX_fn_vSetEffectResource(set, resource);
        }
        component.m_fSpeed = 1.0f;
        component.m_uwStateFlags = ACT_k_StateAnimated;
        extended.pstAnimation = &component;
        extended.pstEffectSet = set;
        // The identity bits tell which parts the object has. Setting the pointers alone is not
        // enough: with the effect set bit clear the output leaves the set alone, as
        // OnlyAnimatedObjectsWithAnEffectSet checks.
        object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Animation | OBJ_k_Id_Extended | OBJ_k_Id_EffectSet;
        object.m_pvTransform = &matrix;
        object.m_pstExtended = &extended;
        view.m_pvObject = &object;
        view.m_pstComponent = &component;
        ACT_fn_vBindWorkspaceContext(&view, ws.get());
    }
    ~EoObject() { GFX_fn_vDestroyEffectSet(set); }
    GFX_st_EffectComponent* comp(uint32_t i) { return set->m_ppstComponents[i]; }
    // Slot i of the output pose belongs to component i of the set.
    ACT_st_EffectSlot& slot(uint32_t i) { return ws->m_stOutput.m_astEffects[i]; }
};

TEST(EffectOutput, SlotsPlaceTurnAndScaleComponents) {
    // A quaternion holds the sine and cosine of half the angle, so a quarter turn uses pi / 4. It
    // takes (0, 0, 1) to (0, -1, 0) and leaves (1, 0, 0), which lies on the axis, as it is.
    const MATH_st_Quaternion quarterX{std::sin(kEoPi / 4), 0.0f, 0.0f, std::cos(kEoPi / 4)};
    struct Case {
        const char* name;
        bool withTemplate;
        uint32_t component;
        MATH_st_Vector direction;   // the default direction turned a quarter about x
    };
    const Case cases[] = {
        {"the template's direction of component 0", true, 0, {0, -1, 0}},
        {"the template's direction of component 1", true, 1, {1, 0, 0}},
        {"no template: the default component's direction", false, 0, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        EoObject o(c.withTemplate);
        ACT_st_EffectSlot& s = o.slot(c.component);
        // The On bit is set as well, but the pose flags carry no Visibility, so it must not start
        // the component.
        s.m_ulFlags = ACT_k_EffectOn | ACT_k_EffectTranslation | ACT_k_EffectRotation | ACT_k_EffectScale;
        s.m_stTranslation = {4, 5, 6};
        s.m_stRotation = quarterX;
        s.m_stScale = {2, 3, 4};
        ACT_fn_vOutputEffects(o.ws.get());
        const GFX_st_EffectComponent* comp = o.comp(c.component);
        const MATH_st_Vector p = eoRow(comp, 3), d = eoRow(comp, 1);
        EXPECT_FLOAT_EQ(p.x, 4.0f) << c.name;
        EXPECT_FLOAT_EQ(p.z, 6.0f) << c.name;
        // Compared with a tolerance because the rounded sine and cosine can leave a tiny rest
        // where the exact result is 0. The expected directions have length 1 although the slot
        // scales by 2, 3 and 4: scale is kept apart from the offset rows.
        EXPECT_NEAR(d.x, c.direction.x, 1e-6f) << c.name;
        EXPECT_NEAR(d.y, c.direction.y, 1e-6f) << c.name;
        EXPECT_NEAR(d.z, c.direction.z, 1e-6f) << c.name;
        EXPECT_FLOAT_EQ(comp->m_afScale[2], 4.0f) << c.name;
        // Without Visibility channels in the pose nothing is switched.
        EXPECT_FALSE(comp->m_ulFlags & GFX_k_FxCompRunning) << c.name;
        // The other component keeps its place.
        const GFX_st_EffectComponent* other = o.comp(1 - c.component);
        EXPECT_FLOAT_EQ(other->m_aafOffset[3][0], 0.0f) << c.name;
        EXPECT_FLOAT_EQ(other->m_afScale[0], 1.0f) << c.name;
    }
}

// The steps share one object, so each begins with the running bits the step before left behind;
// their order matters.
TEST(EffectOutput, VisibilitySwitchesOnThenOff) {
    EoObject o;
    struct Step {
        const char* name;
        uint32_t poseFlags, slot0, slot1;
        bool running0, running1;
    };
    // Component 1 was switched on by someone else before the first step.
    const Step steps[] = {
        {"an animation without Visibility channels switches nothing", 0, 0, ACT_k_EffectOn, false, true},
        {"slot 0 on", ACT_k_PoseHasVisibility, ACT_k_EffectOn, ACT_k_EffectOn, true, true},
        {"on again: stays on", ACT_k_PoseHasVisibility, ACT_k_EffectOn, ACT_k_EffectOn, true, true},
        {"both slots off", ACT_k_PoseHasVisibility, 0, 0, false, false},
    };
    // Set without the switching function and before the loop, so the first step can show that a
    // pose without Visibility leaves a running component running, even though slot 0 is off and
    // slot 1 on.
    o.comp(1)->m_ulFlags |= GFX_k_FxCompRunning;
    for (const Step& s : steps) {
        o.ws->m_stOutput.m_ulFlags = s.poseFlags;
        o.slot(0).m_ulFlags = s.slot0;
        o.slot(1).m_ulFlags = s.slot1;
        ACT_fn_vApplyPose(o.ws.get());
        EXPECT_EQ((o.comp(0)->m_ulFlags & GFX_k_FxCompRunning) != 0, s.running0) << s.name;
        EXPECT_EQ((o.comp(1)->m_ulFlags & GFX_k_FxCompRunning) != 0, s.running1) << s.name;
    }
}

// Each case takes away one of the two conditions and keeps the other, so each is shown to be
// enough to stop the output.
TEST(EffectOutput, OnlyAnimatedObjectsWithAnEffectSet) {
    struct Case {
        const char* name;
        bool animated, identityBit;
    };
    const Case cases[] = {{"not animated this frame", false, true}, {"identity bit 28 clear", true, false}};
    for (const Case& c : cases) {
        EoObject o;
        if (!c.animated) o.component.m_uwStateFlags = 0;
        if (!c.identityBit) o.object.m_ulIdentity &= ~OBJ_k_Id_EffectSet;
        // Visibility, the On bit and a translation are all present, so an object that was wrongly
        // accepted would show in both checks below: a place of 7 and a set running bit.
        o.ws->m_stOutput.m_ulFlags = ACT_k_PoseHasVisibility;
        o.slot(0).m_ulFlags = ACT_k_EffectOn | ACT_k_EffectTranslation;
        o.slot(0).m_stTranslation = {7, 7, 7};
        ACT_fn_vApplyPose(o.ws.get());
        EXPECT_FLOAT_EQ(o.comp(0)->m_aafOffset[3][0], 0.0f) << c.name;
        EXPECT_FALSE(o.comp(0)->m_ulFlags & GFX_k_FxCompRunning) << c.name;
    }
}

// A model of four elements whose element 3 names element 0 as linked to it
// (its mesh's fourth byte), shown by a visual with an instance record.
struct EoLinkedVisual {
    GRO_st_Model* model = GRO_fn_pstCreateModel(4);
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    ACT_st_AnimComponent component{};
    OBJ_cl_GameObject object{};
    ACT_st_AnimView view{};
    WorkspacePtr ws = workspace();

    EoLinkedVisual() {
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(0);
        // The tail byte holds the index of the linked element, here element 0.
        mesh->m_ucTail = 0;
        GRO_fn_vAddMeshRef(mesh);
        model->pstElements()[3].m_pstMesh = mesh;
        GFX_fn_vSetVisualModel(visual, model);
        component.m_fSpeed = 1.0f;
        component.m_uwStateFlags = ACT_k_StateAnimated;
        view.m_pvObject = &object;
        view.m_pstComponent = &component;
        view.m_pstVisual = visual;
        view.m_pstModel = model;
        ACT_fn_vBindWorkspaceContext(&view, ws.get());
        GFX_fn_vSetVisualElementMatrixCount(visual, 4);
        GFX_fn_vSetElementMatrixCount(visual->m_pstInstance, 4);
        // A different second byte for each element makes every product tell whose it is: at full
        // weight element 0 alone would have 255 * 10 = 2550, while element 3 gives 255 * 13 =
        // 3315.
        for (uint32_t j = 0; j < 4; ++j) visual->m_pstInstance->m_pstFades[j].ucFadeB = static_cast<uint8_t>(10 + j);
    }
    ~EoLinkedVisual() { GFX_fn_vDestroyVisual(visual); }
    GFX_st_VisualInstance* r() { return visual->m_pstInstance; }
};

TEST(LinkedElements, ResetGivesTheLinkedEntryTheProduct) {
    EoLinkedVisual v;
    // An appended entry and a moved matrix give the reset something to undo; otherwise the checks
    // for 0 would hold without it.
    GFX_st_InstanceEntry e{1, 0, 1, 0, 0};
    GFX_fn_bAppendInstanceEntry(v.r(), &e);
    ASSERT_NE(v.r()->m_pstElementMatrices, nullptr);
    v.r()->m_pstElementMatrices[2].T.x = 9.0f;
    ACT_fn_vResetVisualEntries(&v.view);
    EXPECT_EQ(v.r()->m_ucEntriesUsed, 0);
    const struct {
        uint32_t element;
        uint16_t product;
    } cases[] = {
        {0, 13 * 255},   // element 3's product, copied over its own
        {1, 11 * 255},
        {2, 12 * 255},
        {3, 13 * 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v.r()->m_pstFades[c.element].ucFadeA, 255) << c.element;
        EXPECT_EQ(v.r()->m_pstFades[c.element].uwProduct, c.product) << c.element;
    }
    EXPECT_FLOAT_EQ(v.r()->m_pstElementMatrices[2].T.x, 0.0f);
}

TEST(LinkedElements, WeightsAndMatricesFollowTheLinkingElement) {
    struct Case {
        const char* name;
        // Only these flags differ between the cases; the pose data of element 3 is the same in all
        // of them. That shows that the flags decide whether weights and matrices are read at all.
        uint32_t poseFlags;
        uint8_t linkedWeight;      // element 0's own weight byte after the output
        uint16_t linkedProduct;    // and its product
        float linkedTranslation;   // its matrix row 3 x
    };
    const Case cases[] = {
        // Element 0's weight is protected: only element 3's product reaches it.
        {"weights below one", ACT_k_PoseElementWeightBelowOne, 255, 127 * 13, 0.0f},
        {"every element fully shown", 0, 255, 255 * 13, 0.0f},
        {"element matrices", ACT_k_PoseElementAnimated, 255, 255 * 13, 5.0f},
    };
    for (const Case& c : cases) {
        EoLinkedVisual v;
        // Bit 0x20 protects the element's weight in the model, so element 0 keeps its own byte at
        // 255.
        v.model->pstElements()[0].m_ulMeshFlags = 0x20;
        ACT_st_Pose& pose = v.ws->m_stOutput;
        pose.m_ulFlags = c.poseFlags;
        // The weight becomes a byte by cutting off the fraction: 0.5 * 255 = 127.5 gives 127, and
        // the product 127 * 13 = 1651. Without the flag for weights below one it is not used, and
        // the product is 255 * 13.
        pose.m_astElements[3].m_fWeight = 0.5f;
        pose.m_astElements[3].m_ulFlags = ACT_k_ElementAnimated | ACT_k_ElementTranslation;
        pose.m_astElements[3].m_stTranslation = {5, 0, 0};
        ACT_fn_vApplyPose(v.ws.get());
        EXPECT_EQ(v.r()->m_pstFades[0].ucFadeA, c.linkedWeight) << c.name;
        EXPECT_EQ(v.r()->m_pstFades[0].uwProduct, c.linkedProduct) << c.name;
        // ASSERT and not EXPECT, since the next line reads through the pointer.
        ASSERT_NE(v.r()->m_pstElementMatrices, nullptr) << c.name;
        EXPECT_FLOAT_EQ(v.r()->m_pstElementMatrices[0].T.x, c.linkedTranslation) << c.name;
    }
}

TEST(LinkedElements, SetElementWeightCopiesOnlyTheProduct) {
    EoLinkedVisual v;
    // A marker that no weight in this test would produce, so an overwritten byte of the linked
    // element is noticed.
    v.r()->m_pstFades[0].ucFadeA = 77;
    ACT_fn_vSetElementWeight(1.0f, 3, v.visual);
    EXPECT_EQ(v.r()->m_pstFades[3].uwProduct, 255 * 13);
    EXPECT_EQ(v.r()->m_pstFades[0].uwProduct, 255 * 13);
    EXPECT_EQ(v.r()->m_pstFades[0].ucFadeA, 77);
    // An element whose weight the model protects writes nothing, link included.
    v.model->pstElements()[3].m_ulMeshFlags = 0x20;
    // A weight of 0 would make the product 0, so the 1 that remains shows that neither element 3
    // nor its link was written.
    v.r()->m_pstFades[0].uwProduct = 1;
    ACT_fn_vSetElementWeight(0.0f, 3, v.visual);
    EXPECT_EQ(v.r()->m_pstFades[0].uwProduct, 1);
}

}  // namespace
