// The UI natives over a loaded package of one page with an image, a text, a
// list box and a slider, and a plain area: pages and stacks, areas and
// elements, ids and user data, the UI event list and the binding settings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/GUI.h"
#include "ui/widgets/Widgets.h"

namespace uipackage_natives {

// The reader registration, the package load and the slot lookup in SetUp use this one key, so they
// must stay in step.
constexpr uint32_t kUiKey = 0x00300041;
// All bits set: as a signed value this is -1. It stands for a missing id, and the colour test
// passes it as keyframe -1.
constexpr AI_Word kNone = 0xFFFFFFFFu;

// Builds the package in memory, so the tests need no asset on disk. The names given here are the
// ones the tests look up through NameId, so renaming an element or area means changing the lookups
// too.
uiwrite::Package TestPackage() {
    uiwrite::Package p;
    p.name = "natives";
    p.materials = {uiwrite::Material{"picture", "", {0, 0, 1, 1}}};
    uiwrite::Element image;
    image.widgetClass = "Image";
    image.name = "pic";
    // The reference goes by the hashed name and must match the material declared above.
    image.widget.material = uiwrite::Ref{true, uiwrite::NameId("picture"), ""};
    uiwrite::Element text;
    text.widgetClass = "Text";
    text.name = "label";
    text.widget.text = u"hello";
    uiwrite::Element list;
    list.widgetClass = "ListBox";
    list.name = "list";
    uiwrite::Element slider;
    slider.widgetClass = "Slider";
    slider.name = "vol";
    uiwrite::Area page;
    page.cls = "Page";
    page.name = "MainPage";
    page.elements = {image, text, list, slider};
    // This area keeps its default class and has no elements, which makes it the plain counterpart
    // of the page in the frame and user data tests.
    uiwrite::Area plain;
    plain.name = "Anim";
    p.areas = {page, plain};
    return p;
}

class UIPackageNatives : public ::testing::Test {
protected:
    // The order matters: the scratch area and context come before the engine binding, the binding
    // before any use of EngineZQV, and the reader must have the bytes before the package is loaded
    // by key. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        GUI_fn_vInitEngineBinding(false);
        m_bytes = uiwrite::Write(TestPackage());
        // The reader gets a raw address into m_bytes, so the vector must not be resized or
        // reassigned while the reader is set.
        GUI_fn_vSetCurrentReader(kUiKey, m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        ASSERT_EQ(quarn::EngineZQV::Get()->LoadPackageByKey(kUiKey), 0);
        const AI_Word slotArgs[] = {kUiKey};
        m_slot = AI_Function_UI_GetPackageSlot(slotArgs);
        m_page = AreaId("MainPage");
        m_anim = AreaId("Anim");
        ASSERT_NE(m_page, kNone);
        ASSERT_NE(m_anim, kNone);
    }
    // Undoes SetUp from the inside out. The page stacks are cleared first because that call needs
    // the engine object, which the next line deletes. The reader is unset before m_bytes is
    // destroyed with the fixture.
    void TearDown() override {
        quarn::ClearPageStacks(-1, quarn::EngineZQV::Get());
        GUI_fn_vDeleteEngineObject();
        quarn::AIRequestQueue::Free();
        GUI_fn_vSetCurrentReader(0xFFFFFFFFu, nullptr, 0);
        LOA_fn_vDestroyContext();
    }
    // Takes the name first and the package slot second; UI_GetAreaIdInPackage takes them the other
    // way round. It needs m_slot, so SetUp fetches the slot first.
    AI_Word AreaId(const char* name) const {
        const AI_Word args[] = {uiwrite::NameId(name), m_slot};
        return AI_Function_UI_GetAreaId(args);
    }
    // Searches the main page only and ignores the status of the call. The id starts as
    // kNoObjectId, so that is what comes back if the lookup writes nothing.
    AI_Word ElementId(const char* name) const {
        quarn::ObjectId id = quarn::kNoObjectId;
        GUI_fn_lGetElementId(m_page, &id, uiwrite::NameId(name));
        return id;
    }
    // Lists the kinds of the waiting commands in queue order without running them, so a test can
    // check what a native queued before ExecuteAll.
    static std::vector<uint32_t> Kinds() {
        std::vector<uint32_t> kinds;
        for (uint32_t i = 0; i < GUI_g_stCommandQueue.m_ulCount; ++i)
            kinds.push_back(GUI_g_stCommandQueue.m_pstCommands[i].m_ulKind);
        return kinds;
    }

    // A member rather than a local of SetUp, because the reader is handed its address.
    uiwrite::Bytes m_bytes;
    AI_Word m_slot = kNone;
    AI_Word m_page = kNone;
    AI_Word m_anim = kNone;
};

TEST_F(UIPackageNatives, PagesAndStacks) {
    // The flag comes first, then the stack. One call queues two commands, kinds 7 and 8, and both
    // carry the same flag and stack.
    const AI_Word pop[] = {1, 2};
    AI_Function_UI_PopPage(pop);
    ASSERT_EQ(Kinds(), (std::vector<uint32_t>{7, 8}));
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(GUI_g_stCommandQueue.m_pstCommands[i].m_ucStackFlag, 1) << "the all flag";
        EXPECT_EQ(GUI_g_stCommandQueue.m_pstCommands[i].m_lStack, 2);
    }
    // Empties the queue, so that the count of 0 below shows the refused push added nothing.
    quarn::AIRequestQueue::ExecuteAll();

    // Stack 3 is refused with 18 instead of the success answer 1, and the refusal comes before
    // anything is queued.
    const AI_Word badStack[] = {m_page, 0, 3};
    EXPECT_EQ(AI_Function_UI_PushDisplayPage(badStack), 18u);
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u) << "nothing queued";
    const AI_Word push[] = {m_page, 0, 1};
    EXPECT_EQ(AI_Function_UI_PushDisplayPage(push), 1u);
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{10}));

    // The push runs in the next UI frame: until then the page is not found.
    const AI_Word find[] = {uiwrite::NameId("MainPage"), 1};
    EXPECT_EQ(AI_Function_UI_IsPageInDisplayStack(find), 0u);
    quarn::AIRequestQueue::ExecuteAll();
    EXPECT_EQ(AI_Function_UI_IsPageInDisplayStack(find), 1u);
    // The search covers only the stack it is given: the page now on stack 1 is not found on stack
    // 2.
    const AI_Word elsewhere[] = {uiwrite::NameId("MainPage"), 2};
    EXPECT_EQ(AI_Function_UI_IsPageInDisplayStack(elsewhere), 0u);
}

TEST_F(UIPackageNatives, AreaFramesAndInstances) {
    quarn::Area* area = quarn::ResolveAreaId(m_anim);
    ASSERT_NE(area, nullptr);
    // With 100 time units to a frame, time 250 lies at 2.5 frames, which reads as frame 2.
    area->m_usFrameDuration = 100;
    area->m_uiTime = 250;
    const AI_Word get[] = {m_anim};
    EXPECT_EQ(AI_Function_UI_GetAreaFrame(get), 2u) << "the lower frame";
    // A missing area reads as frame 0, the same answer as an area at its first frame.
    const AI_Word none[] = {kNone};
    EXPECT_EQ(AI_Function_UI_GetAreaFrame(none), 0u);

    const AI_Word set[] = {m_anim, 7};
    EXPECT_EQ(AI_Function_UI_SetAreaFrame(set), 1u);
    // Frame 7 times the duration of 100 gives 700; the earlier time of 250 is replaced, not added
    // to.
    EXPECT_EQ(area->m_uiTime, 700u);
    const AI_Word gotoNone[] = {kNone, 3};
    EXPECT_EQ(AI_Function_UI_GotoAreaFrame(gotoNone), 1u) << "always 1";

    // An element that is not an autonomous instance has no frame of its own.
    const AI_Word image[] = {ElementId("pic")};
    EXPECT_EQ(AI_Function_UI_GetInstanceFrame(image), 0u);
}

TEST_F(UIPackageNatives, ElementsAndImages) {
    const AI_Word pic = ElementId("pic");
    quarn::Element* element = quarn::ResolveId(pic);
    ASSERT_NE(element, nullptr);

    // Three signed bits: 5 reads back as -3, 0 to 3 unchanged.
    for (const auto& [mode, back] : {std::pair{5, -3}, {0, 0}, {1, 1}, {3, 3}, {7, -1}}) {
        // In three bits 5 is 101: the top bit counts as -4, plus 1 gives -3. Likewise 7 is 111, or
        // -4 + 2 + 1 = -1.
        const AI_Word set[] = {pic, AI_Word(mode)};
        AI_Function_UI_SetElementBlendingMode(set);
        const AI_Word get[] = {pic};
        EXPECT_EQ(static_cast<int32_t>(AI_Function_UI_GetElementBlendingMode(get)), back) << mode;
    }

    // The arguments are the element, three colour floats passed as their bits, the keyframe and
    // the corner.
    const AI_Word own[] = {pic, AI_fn_ulFloatWord(1), AI_fn_ulFloatWord(0), AI_fn_ulFloatWord(0), kNone, 0};
    EXPECT_EQ(AI_Function_UI_SetElementColor(own), 1u) << "keyframe -1: success, no change";
    // Here the keyframe is 0, so the call gets as far as refusing corner 5.
    const AI_Word badCorner[] = {pic, AI_fn_ulFloatWord(1), AI_fn_ulFloatWord(0), AI_fn_ulFloatWord(0), 0, 5};
    EXPECT_EQ(AI_Function_UI_SetElementColor(badCorner), 0u);

    const AI_Word hide[] = {pic, 0};
    AI_Function_UI_SetElementVisible(hide);
    const AI_Word visible[] = {pic};
    EXPECT_EQ(AI_Function_UI_IsElementVisible(visible), 0u);
    EXPECT_FALSE(element->IsActive());

    // The vector natives write their vector only on success.
    float vector[3] = {-7, -7, -7};
    // The result vector comes before the element. The -7 fill makes any write on failure visible.
    const AI_Word missing[] = {AI_fn_ulPointerWord(vector), kNone};
    EXPECT_EQ(AI_Function_UI_GetElementSize(missing), 0u);
    EXPECT_EQ(vector[0], -7.0f);
    const AI_Word size[] = {AI_fn_ulPointerWord(vector), pic};
    EXPECT_EQ(AI_Function_UI_GetElementSize(size), 1u);
    EXPECT_EQ(vector[0], 20.0f);
    // The third component is written too: it goes from -7 to 0.
    EXPECT_EQ(vector[2], 0.0f);

    // A render target index past the pool (there is none) clears the texture
    // through the image call, whose answer is handed back.
    const AI_Word target[] = {pic, 0};
    EXPECT_EQ(AI_Function_UI_SetImageRenderTarget(target), AI_Word(false));
}

TEST_F(UIPackageNatives, ImageEngineMaterialSwapHoldsOneReference) {
    MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
    ASSERT_NE(material, nullptr);
    // Holding a reference of its own keeps the count from reaching zero when the image lets go of
    // the material.
    material->m_uwRefCount = 1;  // the test's own reference
    const uint16_t before = material->m_uwRefCount;
    const AI_Word pic = ElementId("pic");
    const AI_Word set[] = {pic, AI_fn_ulPointerWord(material)};
    AI_Function_UI_SetImageEngineMaterial(set);
    EXPECT_EQ(material->m_uwRefCount, before + 1);
    // Setting the same material twice must not add a second reference, since clearing the image
    // later gives back just one.
    AI_Function_UI_SetImageEngineMaterial(set);
    EXPECT_EQ(material->m_uwRefCount, before + 1) << "the material already held changes nothing";
    const AI_Word none[] = {pic, 0};
    AI_Function_UI_SetImageEngineMaterial(none);
    EXPECT_EQ(material->m_uwRefCount, before) << "none releases the old one";
    const AI_Word text[] = {ElementId("label"), AI_fn_ulPointerWord(material)};
    AI_Function_UI_SetImageEngineMaterial(text);
    EXPECT_EQ(material->m_uwRefCount, before) << "not an image";
    // Gives back the test's own reference, after the image has dropped its one.
    MAT_fn_vReleaseMaterial(material);
}

TEST_F(UIPackageNatives, ListBoxesSlidersAndTextsByExactKind) {
    // A text element answers -1, the same as a list box with no selection, so the answer alone
    // does not tell the two apart.
    const AI_Word textAsList[] = {ElementId("label")};
    EXPECT_EQ(static_cast<int32_t>(AI_Function_UI_ListBoxGetSelection(textAsList)), -1);
    const AI_Word list[] = {ElementId("list")};
    EXPECT_EQ(static_cast<int32_t>(AI_Function_UI_ListBoxGetSelection(list)), -1) << "nothing selected";

    const AI_Word slider = ElementId("vol");
    // The range runs from 10 to 500, and the slider's value moves to 10.
    const AI_Word range[] = {slider, 10, 500, 1};
    AI_Function_UI_SetSlider(range);
    // The cast is unchecked and holds only because "vol" was built with the Slider class.
    auto* widget = static_cast<quarn::Slider*>(quarn::ResolveId(slider)->GetWidget());
    EXPECT_EQ(widget->GetValue(), 10.0f) << "the value set to the minimum";
    const AI_Word notSlider[] = {ElementId("pic"), 0, 5, 1};
    AI_Function_UI_SetSlider(notSlider);  // changes nothing, no crash

    // Reads see the state before the queued commands run.
    const AI_Word select[] = {ElementId("list"), 0, 1, 0};
    // The selection is only queued and this test never runs the queue, so the read below still
    // gives -1.
    AI_Function_UI_ListBoxSetSelection(select);
    EXPECT_EQ(static_cast<int32_t>(AI_Function_UI_ListBoxGetSelection(list)), -1);
}

TEST_F(UIPackageNatives, IdsNamesAndUserData) {
    // Slot first, then name: the reverse of the order in AreaId.
    const AI_Word swapped[] = {m_slot, uiwrite::NameId("Anim")};
    EXPECT_EQ(AI_Function_UI_GetAreaIdInPackage(swapped), m_anim);

    const char name[] = "MainPage";
    // This native takes the text itself through a pointer word, whereas the area lookups take a
    // name already hashed.
    const AI_Word hash[] = {AI_fn_ulPointerWord(name)};
    EXPECT_EQ(AI_Function_UI_HashName(hash), 0x66FE1EB8u);

    const char key[] = "score";
    const AI_Word pic = ElementId("pic");
    const AI_Word getMissing[] = {AI_fn_ulPointerWord(key), pic};
    // An item that was never set reads as 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(AI_Function_UI_GetElementUserDataInt(getMissing), 0u);
    const AI_Word set[] = {AI_fn_ulPointerWord(key), pic, 7};
    EXPECT_EQ(AI_Function_UI_SetElementUserDataInt(set), 1u);
    EXPECT_EQ(AI_Function_UI_GetElementUserDataInt(getMissing), 7u);
    EXPECT_STREQ(key, "score") << "the name is read in place";

    // The float crosses as its bit pattern, and 2.5 has an exact binary form, so comparing for
    // equality is sound.
    const AI_Word areaSet[] = {AI_fn_ulPointerWord(key), m_anim, AI_fn_ulFloatWord(2.5f)};
    EXPECT_EQ(AI_Function_UI_SetAreaUserDataFloat(areaSet), 1u);
    const AI_Word areaGet[] = {AI_fn_ulPointerWord(key), m_anim};
    EXPECT_EQ(AI_fn_fWordFloat(AI_Function_UI_GetAreaUserDataFloat(areaGet)), 2.5f);
    // The stored 2.5 is not converted to 2: reading it as an integer gives 0, as for a missing
    // item.
    EXPECT_EQ(AI_Function_UI_GetAreaUserDataInt(areaGet), 0u) << "an item of another kind";

    const AI_Word check[] = {kNone};
    EXPECT_EQ(AI_Function_UI_CheckArea(check), 20u);
}

TEST_F(UIPackageNatives, EventListReadsAndHandlers) {
    const AI_Word page[] = {m_page};
    EXPECT_EQ(AI_Function_UI_AttachEventHandler(page), 1u);
    const AI_Word none[] = {kNone};
    EXPECT_EQ(AI_Function_UI_AttachEventHandler(none), 0u);

    // The entry holds the kind, the value and the element's name id, in the order the three reads
    // below check them.
    GUI_g_stUIEventList.Append({3, 0x1234, uiwrite::NameId("pic")});
    EXPECT_EQ(AI_Function_UI_GetEventCount(nullptr), 1u);
    const AI_Word first[] = {0};
    EXPECT_EQ(AI_Function_UI_GetEventKind(first), 3u);
    EXPECT_EQ(AI_Function_UI_GetEventValue(first), 0x1234u);
    EXPECT_EQ(AI_Function_UI_GetEventElementId(first), uiwrite::NameId("pic"));
    // With one event in the list, index 1 is the first past the end.
    const AI_Word past[] = {1};
    EXPECT_EQ(AI_Function_UI_GetEventKind(past), 0u) << "an index past the count reads 0";
    // This is not the number of queued events: it gives 21 while the list holds one.
    EXPECT_EQ(AI_Function_UI_GetEventKindCount(nullptr), 21u);
    // The list is a global, so an entry left here could show up in a later test.
    GUI_g_stUIEventList.Clear();
}

TEST_F(UIPackageNatives, BindingSettings) {
    quarn::EngineZQV* engine = quarn::EngineZQV::Get();
    // Neither 3 nor -1 names one of the three per-stack entries, yet both still turn explicit
    // routing on.
    for (const AI_Word stack : {AI_Word(3), kNone}) {
        // Reset each round, so the 1 read afterwards was written by this round's call.
        engine->m_ucInputRouting = 0;
        const AI_Word route[] = {1, stack};
        AI_Function_UI_SetInputStackRouting(route);
        EXPECT_EQ(engine->m_ucInputRouting, 1) << "explicit routing for stack " << stack;
        // The combined value is 0 only if all three entries are 0, so no stack was marked.
        EXPECT_EQ(engine->m_aucInputRouting[0] | engine->m_aucInputRouting[1] | engine->m_aucInputRouting[2], 0);
    }
    // Stack 2 is the last of the three entries checked above, and this time its own entry is set.
    const AI_Word route[] = {1, 2};
    AI_Function_UI_SetInputStackRouting(route);
    EXPECT_EQ(engine->m_aucInputRouting[2], 1);

    const AI_Word stick[] = {AI_fn_ulFloatWord(0.5f), 6};
    AI_Function_UI_SetStickNavigationB(stick);
    EXPECT_EQ(engine->m_fStickDeadZone, 0.5f);
    EXPECT_EQ(engine->m_ulStickRepeatFrames, 6u);
    // The word holds -12 as 0xFFFFFFF4 and must come back as a signed offset.
    const AI_Word offset[] = {AI_Word(-12), 4};
    AI_Function_UI_SetOffset(offset);
    EXPECT_EQ(engine->m_lScreenOffsetX, -12);
    EXPECT_EQ(engine->m_lScreenOffsetExtra, 4);
}

}  // namespace uipackage_natives
