// A heap compaction moves the input managers, their devices, inputs and
// force-feedback objects, and the curves of playing effects.
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/CRV.h"
#include "tests/engine/interface/input/InputFixture.h"
#include "tests/kit/CompactionKit.h"

namespace {

using inputtest::InputTest;

// Kept at file scope because the relocation callback receives no context and must be able to
// update this pointer when the record moves.
CRV_st_Record* g_curve = nullptr;

void RelocateInput(uint32_t) {
    // The order matters for both managers: the global pointer is updated first, and only then is
    // Relocate called through it, so that the call reaches the object at its new address. That
    // call in turn updates the pointers held inside.
    MEM_fn_vRelocate(INP_g_poInputManager);
    if (INP_g_poInputManager && MEM_fn_bShouldFollow(INP_g_poInputManager)) INP_g_poInputManager->Relocate();
    MEM_fn_vRelocate(HID_g_poInputManager);
    if (HID_g_poInputManager && MEM_fn_bShouldFollow(HID_g_poInputManager)) HID_g_poInputManager->Relocate();
    // The test's own reference follows the record too.
    MEM_fn_vRelocate(g_curve);
}

template <class Frame>
bool CompactAndCheck(Frame&& frame) {
    // The hole is taken before anything else is allocated, so the objects made afterwards can
    // slide down into it. The checks below therefore expect each new address to be lower than the
    // old one by at least the hole's size.
    void* hole = compactionkit::takeCompactionHole();
    input_testing::PlugPad(0);
    INP_fn_vStartInput(nullptr);
    HID_fn_vCreateInputManager(nullptr);
    frame();   // keyboard, mouse and the pad
    INP_cl_Device* pad = INP_g_poInputManager->GetPortDevice(0);
    INP_cl_Device* keyboard = INP_g_poInputManager->GetPortDevice(1);
    INP_cl_Device* mouse = INP_g_poInputManager->GetPortDevice(2);
    KIT_CHECK(pad && pad->IsXInputPad() && keyboard && INP_fn_bIsMouseDevice(mouse));
    if (!pad || !keyboard || !mouse) return false;
    g_curve = CRV_fn_pNewRecord();
    g_curve->stValue.fConstant = 0.5f;
    // This is the test's own reference. It keeps the record alive when stopping the input drops
    // the effect's reference, and the count must then be exactly 1.
    ++g_curve->uwRefCount;
    pad->m_poForceFeedback->PlayEffect(INP_k_MotorBoth, g_curve, 10.0f, 1);
    // The old addresses serve only for comparison; after the compaction they must not be read
    // through.
    const char* oldManager = reinterpret_cast<const char*>(INP_g_poInputManager);
    const char* oldPad = reinterpret_cast<const char*>(pad);
    const char* oldCurve = reinterpret_cast<const char*>(g_curve);
    const char* oldInput = reinterpret_cast<const char*>(keyboard->GetInputAt(16));

    compactionkit::compactThroughHole(hole, RelocateInput);

    const ptrdiff_t hole64 = compactionkit::kCompactionHoleSize;
    KIT_CHECK(oldManager - reinterpret_cast<const char*>(INP_g_poInputManager) >= hole64, "the manager moved");
    // The callback does not know these local pointers, so they are stale after the move and have
    // to be fetched again from the manager.
    pad = INP_g_poInputManager->GetPortDevice(0);
    keyboard = INP_g_poInputManager->GetPortDevice(1);
    mouse = INP_g_poInputManager->GetPortDevice(2);
    KIT_CHECK(oldPad - reinterpret_cast<const char*>(pad) >= hole64, "the pad moved");
    KIT_CHECK(oldCurve - reinterpret_cast<const char*>(g_curve) >= hole64, "the curve moved");
    KIT_CHECK(oldInput - reinterpret_cast<const char*>(keyboard->GetInputAt(16)) >= hole64, "the inputs moved");
    KIT_CHECK(pad->m_poForceFeedback->m_astEffects[0].m_pstCurve == g_curve, "the effect follows its curve");
    KIT_CHECK(pad->m_poForceFeedback->m_poDevice == pad);
    KIT_CHECK(keyboard->GetInputAt(16)->m_poDevice == keyboard);
    KIT_CHECK(INP_g_poInputManager->m_poXInput->m_apoPorts[0] == pad, "the sub-manager's port follows");
    KIT_CHECK(static_cast<INP_cl_MouseDevice*>(mouse)->m_poLinked == keyboard, "the mouse link follows");
    KIT_CHECK(static_cast<INP_cl_KeyboardDevice*>(keyboard)->m_poMouse == mouse);
    KIT_CHECK(BAS_fn_ulGetCount(&static_cast<INP_cl_Device_DPC*>(keyboard)->m_stRemap) == 20);
    // Everything works where it is now.
    input_testing::ClearVibrationLog();
    input_testing::SetKey(0x1E, true);
    input_testing::MoveMouse(47, 0);
    frame();
    // The A key belongs to the keyboard on port 1. It shows on port 0 because the pad merges in
    // the keyboard's input, which needs the links between the devices to have survived the move.
    KIT_CHECK(INP_fn_fGetValue(0, 16) == -1.0f, "the pad merges the keyboard's stick");
    // 47 counts are just enough for nearly full deflection: 47 * 697 / 32767 = 0.99976.
    KIT_CHECK(INP_fn_fGetValue(1, 18) > 0.99f, "the mouse feeds the keyboard");
    const auto log = input_testing::VibrationLog();
    // The log was cleared after the move, so this entry comes from the frame just run. The curve's
    // constant 0.5 gives 32767.5, which is cut to 32767.
    KIT_CHECK(!log.empty() && log.back().left == static_cast<WORD>(0xFFFF * 0.5f), "the effect still plays");
    HID_g_poInputManager->Update(0.1f);
    KIT_CHECK(HID_fn_ulGetDeviceIdOfIndex(0) == 65537u);
    INP_fn_vStopInput();
    HID_fn_vDestroyInputManager();
    KIT_CHECK(g_curve->uwRefCount == 1);
    CRV_fn_vRelease(g_curve);
    // The default memory services are put back last, once both managers and the curve have been
    // released.
    MEM_g_stServices = MEM_k_stDefaultServices;
    return true;
}

class RelocationTest : public InputTest {
public:
    // Makes the fixture's protected Frame callable from outside, since CompactAndCheck is a free
    // function and runs its frames through the callable it is given.
    void RunFrame(float dt) { Frame(dt); }
};

TEST_F(RelocationTest, ACompactionMovesTheManagersDevicesInputsAndEffectCurves) {
    KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck([this] { RunFrame(0.016f); }); });
}

}  // namespace
