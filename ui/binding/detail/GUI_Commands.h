#pragma once
// UI object ids and the UI command queue. Game code names UI objects by
// 32-bit ids; the calls that change the structure of the UI (page stacks,
// list boxes, texts, labels, focus, the areas pushed on a page) queue a
// command that the next UI frame carries out, in order, before input and
// before the pages tick. The texts of queued commands live in a fixed arena
// that is rewound with the queue.
#include <cstdint>

#include "ui/core/Core.h"

namespace quarn {

class Area;
class Element;
class EngineObject;
class Package;
class Page;

// Bits 0-8 package slot id, 9-10 id kind (1 area, 2 element; no resolver
// reads them), 11-22 area index in the package, 23-31 element index in the
// area. All bits set: no object.
using ObjectId = uint32_t;
constexpr ObjectId kNoObjectId = 0xFFFFFFFFu;
constexpr uint32_t kIdSlotMask = 0x1FFu;
constexpr uint32_t kIdAreaKind = 0x200u;
constexpr uint32_t kIdElementKind = 0x400u;
constexpr uint32_t kIdMaxAreas = 4096;
constexpr uint32_t kIdMaxElements = 512;

inline uint32_t IdSlot(ObjectId id) { return id & kIdSlotMask; }
inline uint32_t IdAreaIndex(ObjectId id) { return id >> 11 & 0xFFFu; }
inline uint32_t IdElementIndex(ObjectId id) { return id >> 23; }

// The package of the first table entry that has one and whose slot id is the
// id's slot bits; none when nothing matches.
Package* FindIdTable(ObjectId id);
// The area at the id's area index of that package; none when the package is
// missing or the index lies past its area list.
Area* ResolveAreaId(ObjectId id);
// The element at the id's element index of that area; none when the area is
// missing or the index lies past its element list.
Element* ResolveId(ObjectId id);

// Type tests of the calls: the exact run-time type (a subclass does not
// pass), or the type and its subclasses. Null passes neither.
bool IsExactType(const EngineObject* object, const TypeInfo& type);
bool IsKindOfType(const EngineObject* object, const TypeInfo& type);
// None for id -1, an id that does not resolve or an area that is not a page.
Page* ResolvePageId(ObjectId id);
// The element of the id when its widget is exactly of the type; else none.
Element* ResolveIdOfWidget(ObjectId id, const TypeInfo& type);

}  // namespace quarn

// Results shared by the engine UI calls; the AI natives hand them on as they
// are.
enum GUI_en_Result : int32_t {
    GUI_e_Failed = 0,
    GUI_e_Ok = 1,
    GUI_e_PackageNotLoaded = 2,
    GUI_e_AreaNotFound = 3,
    GUI_e_PageNotFound = 4,
    GUI_e_ObjectNotFound = 5,
    GUI_e_IdOutOfRange = 6,
    GUI_e_UserDataNotFound = 7,
    GUI_e_UserDataNotSet = 9,
    GUI_e_NoMaterialGiven = 12,
    GUI_e_NoMaterial = 13,
    GUI_e_WrongType = 14,
    GUI_e_NoKey = 16,
    GUI_e_NoId = 17,
    GUI_e_BadStackId = 18,
    GUI_e_ElementNotFound = 19,
    GUI_e_AreaMissing = 20,
    GUI_e_Unsupported = 21,
    GUI_e_ArenaFull = 22,
};

enum GUI_en_CommandKind : uint32_t {
    GUI_e_ListBoxAddRow = 1,
    GUI_e_ListBoxClear = 2,
    GUI_e_ListBoxCellText = 3,
    GUI_e_ListBoxAddColumn = 4,  // the text holds 8-bit characters
    GUI_e_ListBoxSelect = 5,
    GUI_e_TextString = 6,
    GUI_e_PopDisplayPage = 7,
    GUI_e_PopInputPage = 8,
    GUI_e_ClearStack = 9,
    GUI_e_PushDisplayPage = 10,
    GUI_e_PushInputPage = 11,
    GUI_e_PageResetFocus = 13,
    GUI_e_ButtonLabel = 14,
    GUI_e_InstanceLabel = 15,
    GUI_e_PushPageArea = 16,
    GUI_e_PopPageArea = 17,
    GUI_e_ButtonFocus = 18,
    GUI_e_FocusableSelectable = 19,
};

// One queued command. A record is not cleared when it is appended: each
// producer sets the kind and the text (null when it has none) and exactly
// the fields its kind reads.
struct GUI_st_Command {
    uint32_t m_ulKind;                  // GUI_en_CommandKind
    quarn::EngineObject* m_poObject;        // the element (1-6, 18, 19) or the page (10, 11, 13)
    quarn::EngineObject* m_poButton;        // the ButtonInstance widget (14)
    quarn::EngineObject* m_poInstance;      // the AreaInstance widget (15)
    quarn::EngineObject* m_poOwner;         // the page (18, 19) or the area to push (16)
    quarn::EngineObject* m_poPageAreaOwner; // the page whose own areas change (16, 17)
    char16_t* m_pwText;                 // into the arena (1, 3, 4, 6, 14, 15)
    int32_t m_lStack;                   // 0-2, or -1 for kind 9 (7-11)
    uint16_t m_uwRow;                   // 3, 5
    uint8_t m_ucFocusMode;              // 18
    uint8_t m_ucColumn;                 // 3
    uint8_t m_ucSelectionA;             // 5
    uint8_t m_ucSelectionB;             // 5
    uint8_t m_ucStackFlag;              // exclusive for a push, all for a pop (7, 8, 10, 11)
    uint8_t m_ucPlaying;                // 16
    uint8_t m_ucSelectable;             // 19
};

// Records on the engine heap.
struct GUI_st_CommandQueue {
    GUI_st_Command* m_pstCommands;
    uint32_t m_ulCapacity;
    uint32_t m_ulCount;
};

extern GUI_st_CommandQueue GUI_g_stCommandQueue;

// The command string arena: 4,096 16-bit cells; the cursor points at the
// first free one. A request for n cells succeeds only when n is less than
// the cells left, so the last cell is never handed out.
constexpr uint32_t GUI_k_ArenaCells = 4096;
extern char16_t GUI_g_awCommandArena[GUI_k_ArenaCells];
extern char16_t* GUI_g_pwArenaCursor;
// n cells of the arena, or none (the arena unchanged) when fewer than n + 1
// are left.
char16_t* GUI_fn_pwArenaTake(uint32_t ulCells);
inline uint32_t GUI_fn_ulArenaFree() { return static_cast<uint32_t>(GUI_g_awCommandArena + GUI_k_ArenaCells - GUI_g_pwArenaCursor); }

// One more record (the count already raised), not initialised. A full queue
// doubles its capacity (from count + 1 when it has none) until the record
// fits.
GUI_st_Command* GUI_fn_pAddCommand(GUI_st_CommandQueue* pstQueue);
// 0 frees the storage and zeroes the queue. Otherwise the storage takes n
// records when n differs from the capacity and the count fits in it; when
// the count does not fit nothing changes.
void GUI_fn_vSetCommandQueueCapacity(GUI_st_CommandQueue* pstQueue, uint32_t ulCapacity);
// Binding start-up: the queue emptied with room for 50 records, the arena
// rewound.
void GUI_fn_vInitCommandQueue();
// Relocation step of the queue's storage after a heap compaction.
void GUI_fn_vRelocateCommandQueue();

namespace quarn {
class AIRequestQueue {
public:
    // Carries out every queued command in order, then empties the queue and
    // rewinds the arena; the storage stays.
    static void ExecuteAll();
    // Frees the storage; the queue is zeroed (renderer shut-down).
    static void Free();
    // Drops every queued command unexecuted and rewinds the arena (world
    // restart); the storage stays.
    static void Reset();
};
}  // namespace quarn

// Calls that queue commands. Ids are quarn::ObjectId; codes GUI_en_Result.
//
// 17 for id -1, 4 when the page does not resolve, 18 for a stack outside
// 0-2 (nothing queued); else kind 10 when `toDisplay` is 1, then kind 11
// when `toInput` is 1, and 1.
int32_t PushPage(quarn::ObjectId ulPage, uint8_t ucExclusive, int32_t lStack, uint8_t ucToDisplay, uint8_t ucToInput);
// 18 for a stack outside 0-2; else kind 7 when `fromDisplay` is 1, then kind
// 8 when `fromInput` is 1, and 1.
int32_t PopPage(int32_t lStack, uint8_t ucAll, uint8_t ucFromDisplay, uint8_t ucFromInput);
// 18 for a stack outside -1..2; else kind 9 and 1.
int32_t ClearStack(int32_t lStack);

bool GUI_fn_bRequestPageResetFocus(quarn::ObjectId ulPage);
// False unless the element's widget is a ButtonInstance.
bool GUI_fn_bRequestButtonFocus(quarn::ObjectId ulPage, quarn::ObjectId ulElement, uint8_t ucMode);
bool GUI_fn_bRequestFocusableSelectable(quarn::ObjectId ulPage, quarn::ObjectId ulElement, uint8_t ucSelectable);
// The pushed area must be a cursor area: the page keeps its own areas as
// the cursors it draws at the pointers.
bool GUI_fn_bRequestPushPageArea(quarn::ObjectId ulPage, quarn::ObjectId ulArea, uint8_t ucPlaying);
bool GUI_fn_bRequestPopPageArea(quarn::ObjectId ulPage);
bool GUI_fn_bRequestListBoxAddRowW(quarn::ObjectId ulElement, const char16_t* wszText);
bool GUI_fn_bRequestListBoxAddRow(quarn::ObjectId ulElement, const char* szText);
bool GUI_fn_bRequestListBoxClear(quarn::ObjectId ulElement);
bool GUI_fn_bRequestListBoxCellTextW(quarn::ObjectId ulElement, uint16_t uwRow, uint8_t ucColumn, const char16_t* wszText);
bool GUI_fn_bRequestListBoxCellText(quarn::ObjectId ulElement, uint16_t uwRow, uint8_t ucColumn, const char* szText);
bool GUI_fn_bRequestListBoxAddColumn(quarn::ObjectId ulElement, const char* szName);
int32_t GUI_fn_lRequestListBoxSelection(quarn::ObjectId ulElement, uint16_t uwRow, uint8_t ucFlagA, uint8_t ucFlagB);
bool GUI_fn_bRequestTextString(quarn::ObjectId ulElement, const char16_t* wszText);
bool GUI_fn_bRequestButtonLabelW(quarn::ObjectId ulElement, const char16_t* wszText);
bool GUI_fn_bRequestButtonLabel(quarn::ObjectId ulElement, const char* szText);
// 19 unresolved; 14 neither ButtonInstance nor AreaInstance; 22 arena full; 1.
int32_t Instance_SetLabel(quarn::ObjectId ulElement, const char16_t* wszText);

// The lists of stacks a world restart keeps (immediate). 18 for a stack id
// of 3 or more; else the id joins the list (once) or leaves it, and 1.
// Negative ids are taken: -1 keeps every stack of the kind.
int32_t PreserveStackInput(bool bPreserve, int32_t lStack);
int32_t PreserveStackDisplay(bool bPreserve, int32_t lStack);
