// The raw-device natives (HID): devices of the HID input manager's drivers
// by handle (driver index in the high 16 bits, device number from 1 in the
// low 16 bits, 0 for none). Without a manager, or for a handle whose driver
// index is out of range, every native answers 0, 0.0 or nothing.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/interface/input/INP.h"

namespace {

// The driver a handle names, with its device number; null when none.
HID_cl_Driver* HidDriver(AI_Word handle, uint32_t* pulNumber) {
    // The number is written only when the driver index passes the checks, so callers set theirs to
    // 0 beforehand.
    HID_cl_InputManager* manager = HID_g_poInputManager;
    // Handle 0x00020003 gives driver 2 here and device number 3 below.
    const uint32_t driver = handle >> 16;
    // The index must be below both the manager's count and the capacity constant, so a count above
    // the capacity cannot lead past the driver array.
    if (!manager || driver >= manager->m_uwDriverCount || driver >= HID_k_MaxDrivers) return nullptr;
    *pulNumber = handle & 0xFFFFu;
    // The slot itself may be empty, so callers must test the result even for an index in range.
    // The device number is not checked here: 0 or an unknown number goes on to the driver as it
    // is.
    return manager->m_apoDrivers[driver];
}

// Inverse of HidDriver: driver 1 and number 3 give 0x00010003. Number 0 gives 0 whatever the
// driver; otherwise driver 2 without a device would give 0x00020000, a nonzero word that looks
// like a real handle.
AI_Word HidHandle(uint32_t ulDriver, uint32_t ulNumber) {
    return ulNumber ? (ulDriver << 16) | (ulNumber & 0xFFFFu) : 0;
}

// Upper-case hex in groups of 8-4-4-4-12 digits without braces: 36 characters and the terminator,
// so the 48-byte buffers of the callers hold it whole. The cast makes Data1 match the %lX
// conversion.
void HidFormatGuid(const GUID& g, char* szOut, size_t ulSize) {
    std::snprintf(szOut, ulSize, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

}  // namespace

AI_Word AI_Function_HID_GetDeviceCount(const AI_Word*) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return 0;
    uint32_t count = 0;
    // Counts the same drivers that HID_GetDevice walks, so positions from 0 to this count less one
    // are the ones it can resolve.
    for (uint32_t d = 0; d < manager->m_uwDriverCount && d < HID_k_MaxDrivers; ++d)
        if (manager->m_apoDrivers[d]) count += manager->m_apoDrivers[d]->GetActiveCount();
    // Only the low 16 bits of the sum are answered.
    return static_cast<uint16_t>(count);
}

// The devices of all drivers counted in driver order.
AI_Word AI_Function_HID_GetDevice(const AI_Word* args) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return 0;
    // Unsigned, so a negative position from AI code becomes a huge one, runs past every driver and
    // ends in 0.
    uint32_t position = args[0];
    for (uint32_t d = 0; d < manager->m_uwDriverCount && d < HID_k_MaxDrivers; ++d) {
        HID_cl_Driver* driver = manager->m_apoDrivers[d];
        if (!driver) continue;
        const uint32_t active = driver->GetActiveCount();
        // With 2 active devices on driver 0 and 3 on driver 1, position 3 is not below 2, becomes
        // 1, and picks the device at index 1 of driver 1.
        if (position < active) return HidHandle(d, driver->GetDeviceNumber(position));
        // Cannot wrap below zero, because the position is at least the active count at this point.
        position -= active;
    }
    return 0;
}

AI_Word AI_Function_HID_GetPortDevice(const AI_Word* args) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager || manager->m_uwDriverCount == 0 || !manager->m_apoDrivers[0]) return 0;
    // Looks at driver 0 only. The argument is an index that the driver turns into a device number,
    // and number 0 becomes handle 0.
    return HidHandle(0, manager->m_apoDrivers[0]->GetNumberOfIndex(args[0]));
}

// The device whose identity the text names, in the form the GUID native writes.
AI_Word AI_Function_HID_FindDevice(const AI_Word* args) {
    AI_cl_TakenString text(args[0]);
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager || !text.Get()) return 0;
    char wanted[48], have[48];
    // A longer text is cut to 47 characters, which still exceeds the 36 of a formatted identity,
    // so cutting cannot create a false match.
    std::snprintf(wanted, sizeof wanted, "%s", text.Get());
    for (uint32_t d = 0; d < manager->m_uwDriverCount && d < HID_k_MaxDrivers; ++d) {
        HID_cl_Driver* driver = manager->m_apoDrivers[d];
        if (!driver) continue;
        for (uint32_t i = 0; i < driver->GetActiveCount(); ++i) {
            const uint32_t number = driver->GetDeviceNumber(i);
            const GUID* guid = driver->GetDeviceGuid(number);
            if (!guid) continue;
            HidFormatGuid(*guid, have, sizeof have);
            // Letter case is ignored, but braces or spaces around the text prevent a match. If two
            // devices share an identity, the first in driver order wins.
            if (strcasecmp(have, wanted) == 0) return HidHandle(d, number);
        }
    }
    return 0;
}

// One buffer for every call: the next call overwrites the text.
AI_Word AI_Function_HID_GetDeviceGuid(const AI_Word* args) {
    // Static because the word returned refers to this buffer after the call has ended.
    static char s_szGuid[48];
    // Emptied first, so a bad handle or a device without an identity gives an empty text and not
    // the one left by the previous call.
    s_szGuid[0] = 0;
    uint32_t number = 0;
    if (HID_cl_Driver* driver = HidDriver(args[0], &number))
        if (const GUID* guid = driver->GetDeviceGuid(number)) HidFormatGuid(*guid, s_szGuid, sizeof s_szGuid);
    return AI_fn_ulPointerWord(s_szGuid);
}

AI_Word AI_Function_HID_GetDeviceType(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    return driver ? driver->GetDeviceClass(number) : 0u;
}

AI_Word AI_Function_HID_GetDeviceSubtype(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    return driver ? driver->GetDeviceKind(number) : 0u;
}

AI_Word AI_Function_HID_GetDeviceValue(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    // The value is the driver's idle time for the device, carried as a float in the result word.
    return AI_fn_ulFloatWord(driver ? driver->GetIdleTime(number) : 0.0f);
}

// The smallest value a device has (absent values are negative); the
// manager's own when no device has one.
AI_Word AI_Function_HID_GetSmallestValue(const AI_Word*) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return AI_fn_ulFloatWord(0.0f);
    // Negative means that no value has been found yet.
    float smallest = -1.0f;
    for (uint32_t d = 0; d < manager->m_uwDriverCount && d < HID_k_MaxDrivers; ++d) {
        HID_cl_Driver* driver = manager->m_apoDrivers[d];
        if (!driver) continue;
        for (uint32_t i = 0; i < driver->GetActiveCount(); ++i) {
            const float value = driver->GetIdleTime(driver->GetDeviceNumber(i));
            // Values of -1, 4 and 2.5 leave -1, then 4, then 2.5: the negative one is skipped and
            // the first valid one replaces the marker.
            if (value >= 0.0f && (smallest < 0.0f || value < smallest)) smallest = value;
        }
    }
    return AI_fn_ulFloatWord(smallest >= 0.0f ? smallest : manager->m_fTimeWithoutDevices);
}

AI_Word AI_Function_HID_GetInputCount(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    // Cut to a byte, so a count of 256 would read as 0.
    return driver ? static_cast<uint8_t>(driver->GetInputCount(number)) : 0u;
}

AI_Word AI_Function_HID_GetInputKind(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    // The input index goes to the driver unchecked, as in the other natives that take an input.
    return driver ? driver->GetInputKind(number, args[1]) : 0u;
}

AI_Word AI_Function_HID_GetInputValue(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    return AI_fn_ulFloatWord(driver ? driver->GetValue(number, args[1]) : 0.0f);
}

AI_Word AI_Function_HID_IsInputOn(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    // The last argument selects the frame: false for the current state, true for the previous one.
    return driver && driver->IsPressed(number, args[1], false) ? 1u : 0u;
}

// On now and off in the previous frame: true in exactly one frame of a press.
AI_Word AI_Function_HID_IsInputPressed(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    return driver && driver->IsPressed(number, args[1], false) && !driver->IsPressed(number, args[1], true) ? 1u : 0u;
}

// The mirror of HID_IsInputPressed: off now and on in the previous frame. An input that stays on
// or stays off satisfies neither.
AI_Word AI_Function_HID_IsInputReleased(const AI_Word* args) {
    uint32_t number = 0;
    HID_cl_Driver* driver = HidDriver(args[0], &number);
    return driver && !driver->IsPressed(number, args[1], false) && driver->IsPressed(number, args[1], true) ? 1u : 0u;
}

AI_Word AI_Function_HID_ResetDevice(const AI_Word* args) {
    uint32_t number = 0;
    if (HID_cl_Driver* driver = HidDriver(args[0], &number)) driver->ClearState(number);
    return 0;
}

AI_Word AI_Function_HID_ResetAllDevices(const AI_Word*) {
    HID_cl_InputManager* manager = HID_g_poInputManager;
    if (!manager) return 0;
    for (uint32_t d = 0; d < manager->m_uwDriverCount && d < HID_k_MaxDrivers; ++d) {
        HID_cl_Driver* driver = manager->m_apoDrivers[d];
        if (!driver) continue;
        // Only the devices a driver counts as active are cleared.
        for (uint32_t i = 0; i < driver->GetActiveCount(); ++i) driver->ClearState(driver->GetDeviceNumber(i));
    }
    return 0;
}

const AI_st_NativePair* AI_fn_pNativesHID(size_t* pCount) {
    // Static, so the table outlives the call and the caller can keep the pointer. The letters
    // after each colon match the argument words the native reads; keep both in step when changing
    // one.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0xBB8, HID_GetDeviceCount, "h:"),   AI_NATIVE(0xBB9, HID_GetDevice, "i:i"),
        AI_NATIVE(0xBBA, HID_GetDeviceType, "i:i"),   AI_NATIVE(0xBBB, HID_GetDeviceSubtype, "i:i"),
        AI_NATIVE(0xBBC, HID_GetDeviceGuid, "s:i"),   AI_NATIVE(0xBBD, HID_FindDevice, "i:s"),
        AI_NATIVE(0xBBE, HID_GetSmallestValue, "f:"), AI_NATIVE(0xBBF, HID_GetDeviceValue, "f:i"),
        AI_NATIVE(0xBC0, HID_GetInputCount, "c:i"),   AI_NATIVE(0xBC1, HID_GetInputKind, "i:ii"),
        AI_NATIVE(0xBC2, HID_GetInputValue, "f:ii"),  AI_NATIVE(0xBC3, HID_IsInputOn, "c:ii"),
        AI_NATIVE(0xBC4, HID_IsInputPressed, "b:ii"), AI_NATIVE(0xBC5, HID_IsInputReleased, "b:ii"),
        AI_NATIVE(0xBC6, HID_GetPortDevice, "i:i"),   AI_NATIVE(0xBC7, HID_ResetAllDevices, "n:"),
        AI_NATIVE(0xBC8, HID_ResetDevice, "n:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
