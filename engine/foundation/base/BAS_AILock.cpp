/*
 * Guards shared state with one unnamed mutex, created during static initialisation and closed at
 * exit. Take and give do nothing while the handle is null, so such calls pass without locking.
 */
#include "engine/foundation/base/detail/BAS_AILock.h"

#include <cstdlib>

#include "platform/kernel/kernel_api.h"

void* ENG_g_hAILock = nullptr;

namespace {

void CloseAILock() {
    if (!ENG_g_hAILock) return;
    CloseHandle(ENG_g_hAILock);
    ENG_g_hAILock = nullptr;
}

struct AILock {
    AILock() {
        ENG_g_hAILock = CreateMutexA(nullptr, FALSE, nullptr);
        std::atexit(CloseAILock);
    }
} g_stAILock;

}  // namespace

void BAS_fn_vTakeAILock() {
    if (ENG_g_hAILock) WaitForSingleObject(ENG_g_hAILock, INFINITE);
}

void BAS_fn_vGiveAILock() {
    if (ENG_g_hAILock) ReleaseMutex(ENG_g_hAILock);
}
