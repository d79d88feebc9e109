#include "ui/binding/detail/GUI_Frame.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/interface/input/INP.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_UIEventList.h"
#include "ui/widgets/Widgets.h"

GUI_st_StickState GUI_g_stStick{0, 0, 0, 0, 0, 0.0f};
float GUI_g_fTickRemainder = 0.0f;

namespace {

using quarn::EngineZQV;
using quarn::KeyPair;
using quarn::PageStack;

constexpr uint32_t kPads = 4;
constexpr uint32_t kButtons = 16;
constexpr uint32_t kStickHorizontal = 16;
constexpr uint32_t kStickVertical = 17;
constexpr uint32_t kEventKeyDown = 12;
constexpr uint32_t kEventKeyUp = 13;

// The stacks an input goes to: from stack 2 down to 0, the empty ones
// skipped; without routing the first one met, with it every stack whose
// routing byte is 1.
template <class Visit>
void ForRoutedInputStacks(EngineZQV* engine, Visit visit) {
    for (int32_t i = 2; i >= 0; --i) {
        PageStack* stack = engine->GetInputStack(i);
        if (stack->IsEmpty()) continue;
        if (!engine->m_ucInputRouting) {
            visit(stack);
            return;
        }
        if (engine->m_aucInputRouting[i] == 1) visit(stack);
    }
}

void PostKey(uint32_t pad, const KeyPair* pair, bool down) {
    EngineZQV* engine = EngineZQV::Get();
    if (!engine || !pair) return;
    // A pair without a key code is a button the UI does not use.
    if (pair->m_lKeyCode == 0) return;
    quarn::ButtonEvent key;
    key.m_uiCode = static_cast<uint32_t>(pair->m_lKeyCode);
    key.m_usSubCode = 0;
    key.m_ucSlot = engine->m_ucInputSlot;
    key.m_uiContext = 0;
    key.m_uiRepeatCount = 1;
    ForRoutedInputStacks(engine, [&](PageStack* stack) {
        if (down)
            stack->DispatchButtonDown(key);
        else
            stack->DispatchButtonUp(key);
    });
    ++GUI_g_stRunCounts.m_ulKeysPosted;
    const uint32_t value = pad * 65536u + static_cast<uint32_t>(pair->m_lEventValue);
    GUI_g_stUIEventList.Append({down ? kEventKeyDown : kEventKeyUp, value, 0});
}

// One axis of the stick: a push past the dead zone posts one key down and
// holds it; the key goes up when the stick comes back inside (a value equal
// to the dead zone is inside).
void StickAxis(uint32_t pad, float value, float deadZone, uint8_t& negativeHeld, uint8_t& positiveHeld,
               const KeyPair* negativePair, const KeyPair* positivePair, bool releasePositiveFirst) {
    const float magnitude = value < 0.0f ? -value : value;
    if (magnitude > deadZone && !negativeHeld && !positiveHeld) {
        if (value < 0.0f) {
            GUI_fn_vPostKeyDown(pad, negativePair);
            negativeHeld = 1;
        } else {
            GUI_fn_vPostKeyDown(pad, positivePair);
            positiveHeld = 1;
        }
        GUI_g_stStick.m_ulLastPad = pad;
        return;
    }
    // Still pushed: the key stays down, with no repeat.
    if (magnitude > deadZone) return;
    if (GUI_g_stStick.m_ulLastPad != pad) return;
    auto release = [pad](uint8_t& held, const KeyPair* pair) {
        if (!held) return;
        GUI_fn_vPostKeyUp(pad, pair);
        held = 0;
    };
    if (releasePositiveFirst) {
        release(positiveHeld, positivePair);
        release(negativeHeld, negativePair);
    } else {
        release(negativeHeld, negativePair);
        release(positiveHeld, positivePair);
    }
}

void ProcessPad(EngineZQV* engine, uint32_t pad, float frameTime) {
    if (pad >= INP_k_PortCount || !INP_g_poInputManager || !INP_g_poInputManager->GetPortDevice(pad)) return;
    for (uint32_t j = 0; j < kButtons; ++j) {
        if (INP_fn_bJustPressed(pad, j)) GUI_fn_vPostKeyDown(pad, &engine->m_astKeyPairs[j]);
        if (INP_fn_bJustReleased(pad, j)) GUI_fn_vPostKeyUp(pad, &engine->m_astKeyPairs[j]);
    }
    const float vertical = INP_fn_fGetValue(pad, kStickVertical);
    const float horizontal = INP_fn_fGetValue(pad, kStickHorizontal);
    GUI_g_stStick.m_fRepeatTimer += frameTime;
    const float frames = GUI_g_stStick.m_fRepeatTimer * 60.0f;
    // Below 2^32 frames the conversion is defined; a timer that large is
    // past any repeat count anyway.
    if (frames < 4294967296.0f && static_cast<uint32_t>(frames) <= engine->m_ulStickRepeatFrames) return;
    GUI_g_stStick.m_fRepeatTimer = 0.0f;
    const KeyPair* pairs = engine->m_astKeyPairs;
    // Vertical: down (pair 1) for a negative value, up (pair 0) otherwise.
    StickAxis(pad, vertical, engine->m_fStickDeadZone, GUI_g_stStick.m_ucDownHeld, GUI_g_stStick.m_ucUpHeld,
              &pairs[1], &pairs[0], false);
    // Horizontal: left (pair 2) for a negative value, right (pair 3)
    // otherwise; the right key goes up first.
    StickAxis(pad, horizontal, engine->m_fStickDeadZone, GUI_g_stStick.m_ucLeftHeld, GUI_g_stStick.m_ucRightHeld,
              &pairs[2], &pairs[3], true);
}

const INP_cl_MouseDevice* FindMouse() {
    if (!INP_g_poInputManager) return nullptr;
    for (uint32_t i = 0; i < INP_k_PortCount; ++i) {
        const INP_cl_Device* device = INP_g_poInputManager->GetPortDevice(i);
        if (INP_fn_bIsMouseDevice(device)) return static_cast<const INP_cl_MouseDevice*>(device);
    }
    return nullptr;
}

int32_t Clamp(int64_t value, int32_t high) {
    return value < 0 ? 0 : (value > high ? high : static_cast<int32_t>(value));
}

}  // namespace

void GUI_fn_vPostKeyDown(uint32_t ulPad, const quarn::KeyPair* pstPair) { PostKey(ulPad, pstPair, true); }

void GUI_fn_vPostKeyUp(uint32_t ulPad, const quarn::KeyPair* pstPair) { PostKey(ulPad, pstPair, false); }

uint32_t GUI_fn_ulPointerEventValue(uint32_t ulResult) { return (ulResult & 1u) && !(ulResult & 4u) ? 47u : 99u; }

void GUI_fn_vProcessInput(float fFrameTime) {
    EngineZQV* engine = EngineZQV::Get();
    if (!engine) return;
    if (engine->m_ucPollAllPads) {
        for (uint32_t pad = 0; pad < kPads; ++pad) ProcessPad(engine, pad, fFrameTime);
    } else if (INP_g_ucUIPad != 255) {
        ProcessPad(engine, INP_g_ucUIPad, fFrameTime);
    }
    GUI_fn_vProcessPointer();
}

void GUI_fn_vProcessPointer() {
    EngineZQV* engine = EngineZQV::Get();
    const INP_cl_MouseDevice* mouse = FindMouse();
    if (!engine || !mouse) return;
    for (int32_t i = 0; i < 3; ++i) {
        PageStack* stack = engine->GetDisplayStack(i);
        if (!stack->IsPointerSlot(0)) stack->SetPointerSlot(0, true);
    }
    // The mouse's motion is any 32-bit value its device reports: added in
    // 64 bits, so that a huge one clamps rather than overflows.
    const int32_t x = Clamp(int64_t{engine->m_auwPointer[0]} + mouse->m_stCurrent.lX, engine->m_iScreenWidth);
    const int32_t y = Clamp(int64_t{engine->m_auwPointer[1]} + mouse->m_stCurrent.lY, engine->m_iScreenHeight);
    engine->m_auwPointer[0] = static_cast<uint16_t>(x);
    engine->m_auwPointer[1] = static_cast<uint16_t>(y);
    // Screen pixels to the UI's design size.
    const quarn::DisplayStack* display = quarn::DisplayStack::Get();
    const float designWidth = display ? display->GetDisplayWidth() : 640.0f;
    const float designHeight = display ? display->GetDisplayHeight() : 480.0f;
    const float width = engine->m_iScreenWidth > 0 ? static_cast<float>(engine->m_iScreenWidth) : designWidth;
    const float height = engine->m_iScreenHeight > 0 ? static_cast<float>(engine->m_iScreenHeight) : designHeight;
    quarn::PointerEvent move;
    move.m_uiButton = 0;
    move.m_sX = static_cast<int16_t>(static_cast<int32_t>(static_cast<float>(x) * (designWidth / width)));
    move.m_sY = static_cast<int16_t>(static_cast<int32_t>(static_cast<float>(y) * (designHeight / height)));
    move.m_ucSlot = 0;
    move.m_uiContext = 0;
    engine->GetDisplayStack(0)->DispatchPointerMove(move);
    engine->GetInputStack(0)->DispatchPointerMove(move);
    engine->GetDisplayStack(2)->DispatchPointerMove(move);
    engine->GetDisplayStack(1)->DispatchPointerMove(move);

    const bool down = (mouse->m_stCurrent.rgbButtons[0] & 0x80) != 0;
    const bool wasDown = (mouse->m_stPrevious.rgbButtons[0] & 0x80) != 0;
    ForRoutedInputStacks(engine, [&](PageStack* stack) {
        if (!stack->IsPointerSlot(0)) stack->SetPointerSlot(0, true);
        quarn::PointerEvent press = move;
        press.m_uiButton = 1;
        if (down && stack->DispatchPointerDown(press))
            GUI_g_stUIEventList.Append({kEventKeyDown, GUI_fn_ulPointerEventValue(press.m_uiButton), 0});
        if (wasDown && !down && stack->DispatchPointerUp(press))
            GUI_g_stUIEventList.Append({kEventKeyUp, GUI_fn_ulPointerEventValue(press.m_uiButton), 0});
    });
}

void GUI_fn_vUpdateFrame(float fFrameTime) {
    EngineZQV* engine = EngineZQV::Get();
    if (!engine) return;
    // The commands queued since the last frame run first; the events they
    // cause go with the clearing that follows.
    quarn::AIRequestQueue::ExecuteAll();
    GUI_g_stUIEventList.Clear();
    GUI_fn_vProcessInput(fFrameTime);
    // Towards zero, at most 50 ms (a NaN ticks nothing). The part of a
    // millisecond cut off carries to the next frame: dropped each frame, the
    // UI clock would run slow, and stand still at a thousand frames a second.
    const float ms = fFrameTime * 1000.0f + GUI_g_fTickRemainder;
    uint32_t step = 0;
    if (ms >= 50.0f) {
        step = 50;
        GUI_g_fTickRemainder = 0.0f;
    } else if (ms > 0.0f) {
        step = static_cast<uint32_t>(ms);
        GUI_g_fTickRemainder = ms - static_cast<float>(step);
    }
    for (int32_t i = 0; i < 3; ++i) engine->GetDisplayStack(i)->Tick(step);
}

void GUI_fn_vSetViewRect(int32_t lWidth, int32_t lHeight, int32_t lX, int32_t lY) {
    if (EngineZQV* engine = EngineZQV::Get()) {
        engine->m_iScreenWidth = lWidth;
        engine->m_iScreenHeight = lHeight;
        engine->m_lScreenOffsetX = lX;
        engine->m_lScreenOffsetExtra = lY;
    }
}

void GUI_fn_vDrawPageStacks() {
    EngineZQV* engine = EngineZQV::Get();
    if (!engine) return;
    quarn::BeginQuadBatch();
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    bool drew = false;
    for (int32_t i = 0; i < 3; ++i) {
        PageStack* stack = engine->GetDisplayStack(i);
        if (!stack->IsEmpty()) {
            if (device) device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
            drew = true;
        }
        stack->Draw();
    }
    quarn::EndQuadBatch();
    if (drew) ++GUI_g_stRunCounts.m_ulFramesDrawn;
}
