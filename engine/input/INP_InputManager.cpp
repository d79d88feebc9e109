/*
 * Constructs, steps and frees two input managers in engine-heap blocks, both reached through
 * global pointers that may be null. INP_fn_poNewInputManager only returns its object, so the
 * caller has to store it in INP_g_poInputManager before the frame functions have any effect; the
 * HID pair sets and clears its own global. A frame clears the counters, runs vUpdate and then
 * counts an idle frame.
 */
#include "engine/input/INP_InputManager.h"

#include <new>

#include "engine/MEMory/MEM.h"
#include "engine/base/TIM_Timer.h"

INP_cl_InputManager_PC* INP_g_poInputManager = nullptr;
HID_cl_InputManager* HID_g_poInputManager = nullptr;

INP_cl_InputManager_PC::INP_cl_InputManager_PC(HINSTANCE hInstance)
    : m_hInstance(hInstance),
      m_aulFrameCounters{},
      m_stDirectInputPads{},
      m_stXInputPads{},
      m_bApplicationActive(1),
      m_ulUpdateCount(0),
      m_fLastDeltaTime(0.0f),
      m_ulIdleFrames(0) {}

INP_cl_InputManager_PC::~INP_cl_InputManager_PC() = default;

void INP_cl_InputManager_PC::vUpdate(float fDeltaTime) {
    // No device is read yet: a frame of input is an idle frame.
    m_fLastDeltaTime = fDeltaTime;
    ++m_ulUpdateCount;
}

void INP_cl_InputManager_PC::vRelocate() {}

HID_cl_InputManager::HID_cl_InputManager(HINSTANCE hInstance) : m_hInstance(hInstance) {}
HID_cl_InputManager::~HID_cl_InputManager() = default;
void HID_cl_InputManager::vRelocate() {}

INP_cl_InputManager_PC* INP_fn_poNewInputManager(HINSTANCE hInstance) {
    void* block = MEM_fn_pvAlloc(sizeof(INP_cl_InputManager_PC));
    return block ? new (block) INP_cl_InputManager_PC(hInstance) : nullptr;
}

void INP_fn_vDeleteInputManager(INP_cl_InputManager_PC* poManager) {
    if (!poManager) return;
    // Placement new built the object, so its destructor is run by hand before the block goes back
    // to the heap it came from.
    poManager->~INP_cl_InputManager_PC();
    MEM_fn_vFree(poManager);
}

void HID_fn_vCreateInputManager(HINSTANCE hInstance) {
    if (HID_g_poInputManager) return;
    void* block = MEM_fn_pvAlloc(sizeof(HID_cl_InputManager));
    HID_g_poInputManager = block ? new (block) HID_cl_InputManager(hInstance) : nullptr;
}

void HID_fn_vDeleteInputManager() {
    if (!HID_g_poInputManager) return;
    HID_g_poInputManager->~HID_cl_InputManager();
    MEM_fn_vFree(HID_g_poInputManager);
    // Cleared so that a second delete returns early and a later create can build a new manager.
    HID_g_poInputManager = nullptr;
}

void INP_fn_vSetApplicationActive(bool bActive) {
    if (INP_g_poInputManager) INP_g_poInputManager->m_bApplicationActive = bActive ? 1 : 0;
}

void INP_fn_vUpdateIdle() {
    if (INP_g_poInputManager) ++INP_g_poInputManager->m_ulIdleFrames;
}

void INP_fn_vUpdateFrame() {
    INP_cl_InputManager_PC* manager = INP_g_poInputManager;
    if (!manager) return;
    float dt = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    // A long stall is cut to the limit: with 0.2 s, a frame of 1.5 s is passed on as 0.2.
    if (dt > TIM_k_MaxFrameDelta) dt = TIM_k_MaxFrameDelta;
    for (uint32_t& counter : manager->m_aulFrameCounters) counter = 0;
    manager->vUpdate(dt);
    INP_fn_vUpdateIdle();
}
