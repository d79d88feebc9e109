#include "ui/binding/detail/GUI_Commands.h"

#include <cstring>
#include <limits>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

GUI_st_CommandQueue GUI_g_stCommandQueue{};
char16_t GUI_g_awCommandArena[GUI_k_ArenaCells];
char16_t* GUI_g_pwArenaCursor = GUI_g_awCommandArena;

namespace quarn {

// The ids the id calls make are always in range; others may not be, and an
// index past a list finds nothing rather than reading beyond it.
Area* ResolveAreaId(ObjectId id) {
    Package* package = FindIdTable(id);
    return package ? package->GetArea(IdAreaIndex(id)) : nullptr;
}

Element* ResolveId(ObjectId id) {
    Area* area = ResolveAreaId(id);
    if (!area) return nullptr;
    const uint32_t index = IdElementIndex(id);
    return index < area->m_Elements.size() ? area->m_Elements[index] : nullptr;
}

bool IsExactType(const EngineObject* object, const TypeInfo& type) { return object && object->GetTypeInfo() == &type; }
bool IsKindOfType(const EngineObject* object, const TypeInfo& type) {
    if (!object) return false;
    // Most tests meet the type on the chain of first bases, which needs no
    // walk of the other bases.
    const TypeInfo* own = object->GetTypeInfo();
    return own->HasOnPrimaryChain(&type) || own->IsKindOf(&type);
}

Page* ResolvePageId(ObjectId id) {
    Area* area = id == kNoObjectId ? nullptr : ResolveAreaId(id);
    return IsKindOfType(area, Page::s_TypeInfo) ? static_cast<Page*>(area) : nullptr;
}

Element* ResolveIdOfWidget(ObjectId id, const TypeInfo& type) {
    Element* element = id == kNoObjectId ? nullptr : ResolveId(id);
    return element && IsExactType(element->GetWidget(), type) ? element : nullptr;
}

}  // namespace quarn

// ---------------------------------------------------------------------------
// The queue and its arena.

char16_t* GUI_fn_pwArenaTake(uint32_t ulCells) {
    if (ulCells >= GUI_fn_ulArenaFree()) return nullptr;
    char16_t* cells = GUI_g_pwArenaCursor;
    GUI_g_pwArenaCursor += ulCells;
    return cells;
}

namespace {

void SetStorage(GUI_st_CommandQueue* queue, uint32_t capacity) {
    // A capacity the engine heap's 32-bit sizes cannot express would wrap
    // to a small block written past; it cannot be met, like a failed
    // allocation.
    const uint64_t bytes = uint64_t{capacity} * sizeof(GUI_st_Command);
    if (bytes > std::numeric_limits<uint32_t>::max())
        DBG_fn_vFatal("UI command queue: %u records do not fit the engine heap\n", capacity);
    queue->m_pstCommands = static_cast<GUI_st_Command*>(MEM_fn_pvRealloc(queue->m_pstCommands, static_cast<uint32_t>(bytes)));
    queue->m_ulCapacity = capacity;
}

}  // namespace

namespace {

// Apart from the append, which then stays small enough for the queuing calls
// to take in line.
[[gnu::noinline]] void Grow(GUI_st_CommandQueue* queue, uint32_t needed) {
    constexpr uint32_t kLargest = std::numeric_limits<uint32_t>::max();
    uint32_t capacity = queue->m_ulCapacity ? queue->m_ulCapacity * 2 : needed;
    if (capacity == 0) capacity = kLargest;
    while (capacity < needed) {
        capacity *= 2;
        if (capacity == 0) capacity = kLargest;
    }
    SetStorage(queue, capacity);
}

}  // namespace

GUI_st_Command* GUI_fn_pAddCommand(GUI_st_CommandQueue* pstQueue) {
    const uint32_t needed = pstQueue->m_ulCount + 1;
    if (pstQueue->m_ulCapacity < needed) Grow(pstQueue, needed);
    return &pstQueue->m_pstCommands[pstQueue->m_ulCount++];
}

void GUI_fn_vSetCommandQueueCapacity(GUI_st_CommandQueue* pstQueue, uint32_t ulCapacity) {
    if (ulCapacity == 0) {
        if (pstQueue->m_pstCommands) MEM_fn_vFree(pstQueue->m_pstCommands);
        *pstQueue = GUI_st_CommandQueue{};
        return;
    }
    if (ulCapacity == pstQueue->m_ulCapacity || pstQueue->m_ulCount > ulCapacity) return;
    SetStorage(pstQueue, ulCapacity);
}

void GUI_fn_vInitCommandQueue() {
    GUI_g_stCommandQueue.m_ulCount = 0;
    GUI_fn_vSetCommandQueueCapacity(&GUI_g_stCommandQueue, 50);
    GUI_g_pwArenaCursor = GUI_g_awCommandArena;
}

void GUI_fn_vRelocateCommandQueue() { MEM_fn_vRelocate(GUI_g_stCommandQueue.m_pstCommands); }

// ---------------------------------------------------------------------------
// The executor.

namespace {

using namespace quarn;

// Display stack 0 is the framework engine's own; the others the binding's.
PageStack* DisplayStack(int32_t stack) {
    EngineZQV* engine = EngineZQV::Get();
    return engine ? engine->GetDisplayStack(stack) : nullptr;
}
PageStack* InputStack(int32_t stack) {
    EngineZQV* engine = EngineZQV::Get();
    return engine ? engine->GetInputStack(stack) : nullptr;
}
uint8_t CommandInputSlot() {
    EngineZQV* engine = EngineZQV::Get();
    return engine ? engine->m_ucInputSlot : 0;
}

Widget* WidgetOf(EngineObject* element) { return static_cast<Element*>(element)->GetWidget(); }

void RunListBox(const GUI_st_Command& c) {
    auto* list = static_cast<ListBox*>(WidgetOf(c.m_poObject));
    switch (c.m_ulKind) {
        case GUI_e_ListBoxAddRow: list->AddItem(c.m_pwText); break;
        case GUI_e_ListBoxClear: list->ClearItems(); break;
        case GUI_e_ListBoxCellText:
            list->SetCellText(static_cast<int16_t>(c.m_uwRow), static_cast<int8_t>(c.m_ucColumn), c.m_pwText);
            break;
        case GUI_e_ListBoxAddColumn: list->AddColumn(reinterpret_cast<const char*>(c.m_pwText)); break;
        default: list->SetSelection(static_cast<int16_t>(c.m_uwRow), c.m_ucSelectionA != 0, c.m_ucSelectionB != 0); break;
    }
}

void RunTextString(const GUI_st_Command& c) {
    auto* text = static_cast<Text*>(WidgetOf(c.m_poObject));
    // Assigned in place: the string keeps its storage when the new text fits,
    // where a temporary string would allocate and free once per command.
    if (c.m_pwText)
        text->m_String.assign(c.m_pwText);
    else
        text->m_String.clear();
    // The own text shows from now on, not the string it referred to.
    text->ClearStringId();
    text->UpdateSliderRange();
}

// Kind 18: E loses or gains its selectability, or takes the focus; the
// focus then moves to or away from the page's other visible focusables.
void RunButtonFocus(const GUI_st_Command& c) {
    if (!IsKindOfType(c.m_poObject, Focusable::s_TypeInfo)) return;
    auto* element = static_cast<Focusable*>(c.m_poObject);
    auto* page = static_cast<Page*>(c.m_poOwner);
    const uint8_t slot = CommandInputSlot();
    bool moved = false;
    if (element->IsActive()) {
        switch (c.m_ucFocusMode) {
            case 0:
                // Whether it had the focus before: disabling takes it away.
                moved = element->IsSelected(kNoSlot);
                element->SetEnabled(false);
                break;
            case 1: element->SetEnabled(true); break;
            case 2: page->SetFocus(slot, element); break;
            default: break;
        }
    }
    for (size_t i = page->m_Elements.size(); i-- > 0;) {
        if (i >= page->m_Elements.size()) continue;  // a focus change took elements away
        Element* other = page->m_Elements[i];
        if (other == element || !IsKindOfType(other, Focusable::s_TypeInfo) || !other->IsActive()) continue;
        auto* z = static_cast<Focusable*>(other);
        if (c.m_ucFocusMode == 0 && moved && z->IsEnabled()) {
            page->SetFocus(slot, z);
            moved = false;
        } else if (c.m_ucFocusMode == 2 && z->IsSelected(kNoSlot) && z->IsEnabled()) {
            z->DropFocus(slot);
        }
    }
}

// Out of line: the executor then copies each record as one block instead of
// field by field into registers.
[[gnu::noinline]] void Run(const GUI_st_Command& c) {
    switch (c.m_ulKind) {
        case GUI_e_ListBoxAddRow:
        case GUI_e_ListBoxClear:
        case GUI_e_ListBoxCellText:
        case GUI_e_ListBoxAddColumn:
        case GUI_e_ListBoxSelect: RunListBox(c); break;
        case GUI_e_TextString: RunTextString(c); break;
        case GUI_e_PopDisplayPage:
        case GUI_e_PopInputPage: {
            PageStack* stack = c.m_ulKind == GUI_e_PopDisplayPage ? DisplayStack(c.m_lStack)
                                                                 : InputStack(c.m_lStack);
            if (stack) stack->PopPage(c.m_ucStackFlag, 0);
            break;
        }
        case GUI_e_ClearStack: ClearPageStacks(c.m_lStack, EngineZQV::Get()); break;
        case GUI_e_PushDisplayPage:
        case GUI_e_PushInputPage: {
            PageStack* stack = c.m_ulKind == GUI_e_PushDisplayPage ? DisplayStack(c.m_lStack)
                                                                  : InputStack(c.m_lStack);
            if (stack) stack->PushPage(static_cast<Page*>(c.m_poObject), c.m_ucStackFlag, 0);
            break;
        }
        case GUI_e_PageResetFocus: {
            PageStack* main = DisplayStack(0);
            static_cast<Page*>(c.m_poObject)->ResetFocus(main ? main->GetActiveSlotMask() : 1u);
            break;
        }
        case GUI_e_ButtonLabel:
        case GUI_e_InstanceLabel: {
            // SetText also drops the cached layout and the resolved label.
            EngineObject* target = c.m_ulKind == GUI_e_ButtonLabel ? c.m_poButton : c.m_poInstance;
            static_cast<AreaInstance*>(target)->SetText(c.m_pwText ? WString(c.m_pwText) : WString());
            break;
        }
        case GUI_e_PushPageArea:
            static_cast<Page*>(c.m_poPageAreaOwner)->PushCursor(static_cast<Cursor*>(c.m_poOwner), c.m_ucPlaying != 0);
            break;
        case GUI_e_PopPageArea: static_cast<Page*>(c.m_poPageAreaOwner)->PopCursor(); break;
        case GUI_e_ButtonFocus: RunButtonFocus(c); break;
        case GUI_e_FocusableSelectable:
            if (IsKindOfType(c.m_poObject, Focusable::s_TypeInfo))
                static_cast<Page*>(c.m_poOwner)->SetElementEnabled(static_cast<Focusable*>(c.m_poObject), c.m_ucSelectable != 0);
            break;
        default: break;  // 12 and unknown kinds are never queued
    }
}

}  // namespace

namespace quarn {

void AIRequestQueue::ExecuteAll() {
    const uint32_t count = GUI_g_stCommandQueue.m_ulCount;
    for (uint32_t i = 0; i < count; ++i) {
        // A copy: a command's effects must not see the record move.
        const GUI_st_Command command = GUI_g_stCommandQueue.m_pstCommands[i];
        Run(command);
        ++GUI_g_stRunCounts.m_ulCommandsRun;
    }
    Reset();
}

void AIRequestQueue::Free() { GUI_fn_vSetCommandQueueCapacity(&GUI_g_stCommandQueue, 0); }

void AIRequestQueue::Reset() {
    GUI_g_stCommandQueue.m_ulCount = 0;
    GUI_g_pwArenaCursor = GUI_g_awCommandArena;
}

}  // namespace quarn

// ---------------------------------------------------------------------------
// The calls that queue.

namespace {

uint32_t NarrowLength(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

// The text copied into the arena with its terminator; none when the arena
// is short. One pass measures and copies: the cursor moves only once the
// text and its terminator fit with a cell to spare (as GUI_fn_pwArenaTake
// grants cells), so a refused text leaves the arena as it was; what it wrote
// past the cursor is in free cells, which nothing reads.
char16_t* CopyWide(const char16_t* text) {
    char16_t* const cells = GUI_g_pwArenaCursor;
    const uint32_t room = GUI_fn_ulArenaFree();  // the text's cells and its terminator must stay below this
    uint32_t n = 0;
    if (text)
        for (; text[n]; ++n) {
            if (n + 2 >= room) return nullptr;
            cells[n] = text[n];
        }
    if (n + 1 >= room) return nullptr;
    cells[n] = 0;
    GUI_g_pwArenaCursor += n + 1;
    return cells;
}

// 8-bit texts are widened one byte to one cell, with the sign: 0x80 becomes
// 0xFF80.
char16_t* CopyNarrow(const char* text) {
    const uint32_t n = NarrowLength(text);
    char16_t* cells = GUI_fn_pwArenaTake(n + 1);
    if (!cells) return nullptr;
    for (uint32_t i = 0; i < n; ++i) cells[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(text[i])));
    cells[n] = 0;
    return cells;
}

// A column name stays 8-bit: n / 2 + 1 cells hold its n bytes and the zero.
char16_t* CopyColumnName(const char* text) {
    const uint32_t n = NarrowLength(text);
    char16_t* cells = GUI_fn_pwArenaTake(n / 2 + 1);
    if (!cells) return nullptr;
    auto* bytes = reinterpret_cast<char*>(cells);
    if (n) std::memcpy(bytes, text, n);
    bytes[n] = 0;
    return cells;
}

GUI_st_Command* Add(uint32_t kind, char16_t* text = nullptr) {
    GUI_st_Command* command = GUI_fn_pAddCommand(&GUI_g_stCommandQueue);
    command->m_ulKind = kind;
    command->m_pwText = text;
    return command;
}

bool IsStack(int32_t stack) { return stack >= 0 && stack <= 2; }

bool QueueListText(ObjectId id, uint32_t kind, char16_t* (*copy)(const char*), const char* narrow,
                   const char16_t* wide, uint16_t row, uint8_t column) {
    Element* element = ResolveIdOfWidget(id, ListBox::s_TypeInfo);
    if (!element) return false;
    char16_t* text = copy ? copy(narrow) : CopyWide(wide);
    if (!text) return false;
    GUI_st_Command* c = Add(kind, text);
    c->m_poObject = element;
    c->m_uwRow = row;
    c->m_ucColumn = column;
    return true;
}

bool QueueButtonLabel(ObjectId id, char16_t* (*copyNarrow)(const char*), const char* narrow, const char16_t* wide) {
    Element* element = ResolveIdOfWidget(id, ButtonInstance::s_TypeInfo);
    if (!element) return false;
    char16_t* text = copyNarrow ? copyNarrow(narrow) : CopyWide(wide);
    if (!text) return false;
    Add(GUI_e_ButtonLabel, text)->m_poButton = element->GetWidget();
    return true;
}

int32_t Preserve(BAS_st_Array<int32_t>* list, bool preserve, int32_t stack) {
    if (stack >= 3) return GUI_e_BadStackId;
    if (!list) return GUI_e_Ok;
    if (preserve)
        BAS_fn_ulAddUnique(list, &stack);
    else
        BAS_fn_ulFindAndSwapRemove(list, &stack);
    return GUI_e_Ok;
}

}  // namespace

// A stack outside 0-2 is refused here: the executor would otherwise reach
// past the five page stacks.
int32_t PushPage(ObjectId ulPage, uint8_t ucExclusive, int32_t lStack, uint8_t ucToDisplay, uint8_t ucToInput) {
    if (ulPage == kNoObjectId) return GUI_e_NoId;
    Page* page = ResolvePageId(ulPage);
    if (!page) return GUI_e_PageNotFound;
    if (!IsStack(lStack)) return GUI_e_BadStackId;
    for (const auto& [selected, kind] : {std::pair{ucToDisplay, GUI_e_PushDisplayPage}, std::pair{ucToInput, GUI_e_PushInputPage}}) {
        if (selected != 1) continue;
        GUI_st_Command* c = Add(kind);
        c->m_poObject = page;
        c->m_lStack = lStack;
        c->m_ucStackFlag = ucExclusive;
    }
    return GUI_e_Ok;
}

int32_t PopPage(int32_t lStack, uint8_t ucAll, uint8_t ucFromDisplay, uint8_t ucFromInput) {
    if (!IsStack(lStack)) return GUI_e_BadStackId;
    for (const auto& [selected, kind] : {std::pair{ucFromDisplay, GUI_e_PopDisplayPage}, std::pair{ucFromInput, GUI_e_PopInputPage}}) {
        if (selected != 1) continue;
        GUI_st_Command* c = Add(kind);
        c->m_lStack = lStack;
        c->m_ucStackFlag = ucAll;
    }
    return GUI_e_Ok;
}

int32_t ClearStack(int32_t lStack) {
    if (lStack != -1 && !IsStack(lStack)) return GUI_e_BadStackId;
    Add(GUI_e_ClearStack)->m_lStack = lStack;
    return GUI_e_Ok;
}

bool GUI_fn_bRequestPageResetFocus(ObjectId ulPage) {
    Page* page = ResolvePageId(ulPage);
    if (!page) return false;
    Add(GUI_e_PageResetFocus)->m_poObject = page;
    return true;
}

bool GUI_fn_bRequestButtonFocus(ObjectId ulPage, ObjectId ulElement, uint8_t ucMode) {
    Page* page = ResolvePageId(ulPage);
    Element* element = page ? ResolveIdOfWidget(ulElement, ButtonInstance::s_TypeInfo) : nullptr;
    if (!element) return false;
    GUI_st_Command* c = Add(GUI_e_ButtonFocus);
    c->m_poObject = element;
    c->m_poOwner = page;
    c->m_ucFocusMode = ucMode;
    return true;
}

bool GUI_fn_bRequestFocusableSelectable(ObjectId ulPage, ObjectId ulElement, uint8_t ucSelectable) {
    Page* page = ResolvePageId(ulPage);
    Element* element = page && ulElement != kNoObjectId ? ResolveId(ulElement) : nullptr;
    if (!element) return false;
    GUI_st_Command* c = Add(GUI_e_FocusableSelectable);
    c->m_poObject = element;
    c->m_poOwner = page;
    c->m_ucSelectable = ucSelectable;
    return true;
}

bool GUI_fn_bRequestPushPageArea(ObjectId ulPage, ObjectId ulArea, uint8_t ucPlaying) {
    Page* page = ResolvePageId(ulPage);
    Area* area = page && ulArea != kNoObjectId ? ResolveAreaId(ulArea) : nullptr;
    if (!IsKindOfType(area, Cursor::s_TypeInfo)) return false;
    GUI_st_Command* c = Add(GUI_e_PushPageArea);
    c->m_poOwner = area;
    c->m_poPageAreaOwner = page;
    c->m_ucPlaying = ucPlaying;
    return true;
}

bool GUI_fn_bRequestPopPageArea(ObjectId ulPage) {
    Page* page = ResolvePageId(ulPage);
    if (!page) return false;
    Add(GUI_e_PopPageArea)->m_poPageAreaOwner = page;
    return true;
}

bool GUI_fn_bRequestListBoxAddRowW(ObjectId ulElement, const char16_t* wszText) {
    return QueueListText(ulElement, GUI_e_ListBoxAddRow, nullptr, nullptr, wszText, 0, 0);
}
bool GUI_fn_bRequestListBoxAddRow(ObjectId ulElement, const char* szText) {
    return QueueListText(ulElement, GUI_e_ListBoxAddRow, CopyNarrow, szText, nullptr, 0, 0);
}
bool GUI_fn_bRequestListBoxCellTextW(ObjectId ulElement, uint16_t uwRow, uint8_t ucColumn, const char16_t* wszText) {
    return QueueListText(ulElement, GUI_e_ListBoxCellText, nullptr, nullptr, wszText, uwRow, ucColumn);
}
bool GUI_fn_bRequestListBoxCellText(ObjectId ulElement, uint16_t uwRow, uint8_t ucColumn, const char* szText) {
    return QueueListText(ulElement, GUI_e_ListBoxCellText, CopyNarrow, szText, nullptr, uwRow, ucColumn);
}
bool GUI_fn_bRequestListBoxAddColumn(ObjectId ulElement, const char* szName) {
    return QueueListText(ulElement, GUI_e_ListBoxAddColumn, CopyColumnName, szName, nullptr, 0, 0);
}

bool GUI_fn_bRequestListBoxClear(ObjectId ulElement) {
    Element* element = ResolveIdOfWidget(ulElement, ListBox::s_TypeInfo);
    if (!element) return false;
    Add(GUI_e_ListBoxClear)->m_poObject = element;
    return true;
}

int32_t GUI_fn_lRequestListBoxSelection(ObjectId ulElement, uint16_t uwRow, uint8_t ucFlagA, uint8_t ucFlagB) {
    if (ulElement == kNoObjectId) return GUI_e_NoId;
    Element* element = ResolveId(ulElement);
    if (!element) return GUI_e_ObjectNotFound;
    if (!IsExactType(element->GetWidget(), ListBox::s_TypeInfo)) return GUI_e_WrongType;
    GUI_st_Command* c = Add(GUI_e_ListBoxSelect);
    c->m_poObject = element;
    c->m_uwRow = uwRow;
    c->m_ucSelectionA = ucFlagA;
    c->m_ucSelectionB = ucFlagB;
    return GUI_e_Ok;
}

bool GUI_fn_bRequestTextString(ObjectId ulElement, const char16_t* wszText) {
    Element* element = ResolveIdOfWidget(ulElement, Text::s_TypeInfo);
    if (!element) return false;
    char16_t* text = CopyWide(wszText);
    if (!text) return false;
    Add(GUI_e_TextString, text)->m_poObject = element;
    return true;
}

bool GUI_fn_bRequestButtonLabelW(ObjectId ulElement, const char16_t* wszText) {
    return QueueButtonLabel(ulElement, nullptr, nullptr, wszText);
}
bool GUI_fn_bRequestButtonLabel(ObjectId ulElement, const char* szText) {
    return QueueButtonLabel(ulElement, CopyNarrow, szText, nullptr);
}

int32_t Instance_SetLabel(ObjectId ulElement, const char16_t* wszText) {
    Element* element = ulElement == kNoObjectId ? nullptr : ResolveId(ulElement);
    if (!element) return GUI_e_ElementNotFound;
    Widget* widget = element->GetWidget();
    // The widget's type asked once for both exact-type tests.
    const TypeInfo* type = widget ? widget->GetTypeInfo() : nullptr;
    const bool button = type == &ButtonInstance::s_TypeInfo;
    if (!button && type != &AreaInstance::s_TypeInfo) return GUI_e_WrongType;
    char16_t* text = CopyWide(wszText);
    if (!text) return GUI_e_ArenaFull;
    GUI_st_Command* c = Add(button ? GUI_e_ButtonLabel : GUI_e_InstanceLabel, text);
    (button ? c->m_poButton : c->m_poInstance) = widget;
    return GUI_e_Ok;
}

int32_t PreserveStackInput(bool bPreserve, int32_t lStack) {
    EngineZQV* engine = EngineZQV::Get();
    return Preserve(engine ? &engine->m_stPreservedInputStacks : nullptr, bPreserve, lStack);
}
int32_t PreserveStackDisplay(bool bPreserve, int32_t lStack) {
    EngineZQV* engine = EngineZQV::Get();
    return Preserve(engine ? &engine->m_stPreservedDisplayStacks : nullptr, bPreserve, lStack);
}
