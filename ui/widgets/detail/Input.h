#pragma once
// The input records the page stacks route: one per button press or release
// and one per pointer change of a player slot, and the focus request an
// element answers with.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"

namespace quarn {

class Focusable;

// Player slots 0 to 7; 0xFF is the blank record's "no slot".
constexpr uint8_t kPlayerSlots = 8;
constexpr uint8_t kNoSlot = 0xFF;

struct ButtonEvent {
    uint32_t m_uiCode = 0;
    uint16_t m_usSubCode = 0;  // compared only when the code is 0
    uint8_t m_ucSlot = kNoSlot;
    uint32_t m_uiContext = 0;
    uint32_t m_uiRepeatCount = 1;
};

struct PointerEvent {
    uint32_t m_uiButton = 0;  // 0 a move, 1 the first pointer button
    int16_t m_sX = 0;
    int16_t m_sY = 0;
    uint8_t m_ucSlot = kNoSlot;
    uint32_t m_uiContext = 0;
};

// Made fresh for each element call and filled by the element.
struct FocusRequest {
    enum Flags : uint8_t {
        kCancelled = 0x01,
        kHold = 0x02,
        kNavigate = 0x04,
        kCaptureChange = 0x08,
        kFocusMe = 0x10,
        kRefreshPointers = 0x20,
        kReplayButton = 0x40,
        kReplayPointer = 0x80,
    };
    std::vector<Focusable*, Allocator<Focusable*>> m_Chain;
    uint32_t m_uiDirection = 4;
    uint8_t m_ucButtonReleaseSlot = kNoSlot;
    uint8_t m_ucPointerReleaseSlot = kNoSlot;
    uint8_t m_ucFlags = 0;
};

// A slot's pointer on a page stack: its last position in screen
// coordinates and the page under it.
class Page;
struct PagePointer {
    int16_t m_sX = -1;
    int16_t m_sY = -1;
    Page* m_pPage = nullptr;
};

}  // namespace quarn
