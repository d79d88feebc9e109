// The list box: items, cells and columns, the selection and its moves,
// scrolling with a slider, layout, the looks of rows, header and footer,
// ticking, drawing and input.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Action.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/Input.h"
#include "ui/widgets/detail/Link.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"
#include "ui/widgets/detail/WidgetParts.h"

namespace quarn {

namespace {

// The values go to KeyMapper as plain integers, so their order is a contract with
// MatchesListBoxAction; moving one changes which key it stands for.
enum ListKey : int32_t { kListUp, kListDown, kListLeft, kListRight, kListFirst, kListLast, kListValidate, kListCancel };

bool IsListKey(int32_t action, const ButtonEvent& event) { return KeyMapper::Use().MatchesListBoxAction(action, &event); }


// A static object, so that CellText can return a reference even when there is no cell to refer to.
const WString& EmptyText() {
    static const WString empty;
    return empty;
}

// Cells are created on first write, so an item may have fewer cells than the list has columns.
// Column 2 of an item with one cell reads as empty text, and so does a negative column.
const WString& CellText(const ListBox::Item& item, int8_t column) {
    return column >= 0 && static_cast<size_t>(column) < item.m_Cells.size()
               ? item.m_Cells[static_cast<size_t>(column)].m_Text
               : EmptyText();
}

// A link without a strategy counts as not self-timed.
bool IsSelfTimed(const AreaLink& link) {
    const TimingStrategy* strategy = link.GetTimingStrategy();
    return strategy && strategy->IsSelfTimed();
}

// Draws a row's area with the cells of the item on the elements of the
// columns' names, and the item's text on the others.
class RowContext final : public AreaDrawContext {
public:
    // Both arguments are kept by reference, so the context must not outlive the row being drawn;
    // DrawRow keeps it on its stack.
    RowContext(const std::vector<Id, Allocator<Id>>& columns, ListBox::Item& item) : m_Columns(columns), m_Item(item) {}
    // Pushes the overrides for one element and notes in m_pCell and m_bColour what was pushed, so
    // that LeaveElement pops exactly that. There is one such note, so each Enter must be followed
    // by its Leave before the next Enter.
    void EnterElement(Element* element) override {
        DisplayStack* display = DisplayStack::Get();
        if (!display) return;
        m_pCell = nullptr;
        // Column names and element names are compared as Ids; the position of the matching column
        // is also the index of the cell.
        for (size_t i = 0; i < m_Columns.size(); ++i) {
            if (m_Columns[i] != element->GetId()) continue;
            // A column the item has no cell for shows its text, as the others do.
            if (i < m_Item.m_Cells.size()) m_pCell = &m_Item.m_Cells[i];
            break;
        }
        if (!m_pCell) {
            display->PushTextOverride(&m_Item.m_Text, &m_Item.m_Cache);
            return;
        }
        display->PushTextOverride(&m_pCell->m_Text, &m_pCell->m_Cache);
        display->PushMaterialOverride(m_pCell->m_pMaterial);
        // A colour whose top byte is 0 means the cell sets none: 0x00FFFFFF pushes nothing,
        // 0xFF0000FF is pushed.
        m_bColour = (m_pCell->m_Colour.m_uiColor >> 24) != 0;
        if (m_bColour) display->PushReplacingColor(m_pCell->m_Colour);
    }
    void LeaveElement(Element*) override {
        DisplayStack* display = DisplayStack::Get();
        if (!display) return;
        // Both branches of EnterElement push a text, so this pop comes before the test for a cell.
        display->PopTextOverride();
        if (!m_pCell) return;
        display->PopMaterialOverride();
        if (m_bColour) display->PopColor();
        m_pCell = nullptr;
        m_bColour = false;
    }

private:
    const std::vector<Id, Allocator<Id>>& m_Columns;
    ListBox::Item& m_Item;
    ListBox::Cell* m_pCell = nullptr;
    bool m_bColour = false;
};

}  // namespace

// --- construction, copies, links ------------------------------------------------------

ListBox::~ListBox() {
    // The copies are released through ReleaseItemCopy so that each goes back to the service that
    // may have made it.
    for (Item& item : m_Items) ReleaseItemCopy(item);
}

// 0 is the items link, 1 the header, 2 the footer; a larger index gives null.
AreaLink* ListBox::GetAreaLink(uint32_t index) {
    AreaLink* links[] = {&m_ItemsLink, &m_HeaderLink, &m_FooterLink};
    return index < 3 ? links[index] : nullptr;
}

// Takes over settings only: this code copies neither items and columns nor the selection. A source
// that is not a list box gets no further than the base class part.
void ListBox::CopyFrom(const EngineObject& source) {
    Widget::CopyFrom(source);
    const Acceptor* same = source.CastTo(&ListBox::s_TypeInfo);
    if (!same) return;
    const auto& other = static_cast<const ListBox&>(*same);
    m_cSpacing = other.m_cSpacing;
    m_bWrapSelection = other.m_bWrapSelection;
    m_bSlideSelection = other.m_bSlideSelection;
    m_ucMaxItemsCount = other.m_ucMaxItemsCount;
    SetHorizontal(other.IsHorizontal());
    SetAutoCenterSelection(other.IsAutoCenterSelection());
    m_HeaderFooterPosition = other.m_HeaderFooterPosition;
    m_SliderId = other.m_SliderId;
}

void ListBox::ReleaseItemCopy(Item& item) {
    if (!item.m_pLink) return;
    // A copy made by the factory service must be destroyed by its counterpart; plain delete is
    // used when no such service is set.
    if (g_stFactoryServices.DestroyItemCopy)
        g_stFactoryServices.DestroyItemCopy(item.m_pLink);
    else
        delete item.m_pLink;
    // Cleared so that a second release does nothing.
    item.m_pLink = nullptr;
}

bool ListBox::HasItemCopies() const {
    return std::any_of(m_Items.begin(), m_Items.end(), [](const Item& item) { return item.m_pLink != nullptr; });
}

void ListBox::ReleaseItemCopies() {
    for (Item& item : m_Items) ReleaseItemCopy(item);
}

// --- scrolling ------------------------------------------------------------------------

void ListBox::SetSlider(Focusable* element) {
    // The base call comes first, so that the range below is set with the new slider in place.
    IScrollable::SetSlider(element);
    if (element) UpdateSliderRange();
}

// The position has two meanings. Normally it is the first visible row, so with 10 items and 4
// visible a position of 9 is limited to 6. When the slider moves the selection it is the item to
// select, and a disabled item there leaves the selection where it was.
void ListBox::ScrollTo(int32_t position) {
    const int32_t count = GetItemCount();
    if (!m_bSlideSelection) {
        const int32_t last = std::max(0, count - m_sVisibleCount);
        m_sFirstVisible = static_cast<int16_t>(std::clamp(position, 0, last));
        return;
    }
    // With no items the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (count == 0) return;
    SetSelection(static_cast<int16_t>(std::clamp(position, 0, count - 1)), true, true);
}

// The range follows the same two meanings as ScrollTo: 10 items with 4 visible give 0 to 9 when
// the slider selects and 0 to 6 when it scrolls. The max keeps an empty or short list at 0 to 0.
// Reads m_sVisibleCount, so it belongs after UpdateLayout.
void ListBox::UpdateSliderRange() {
    Slider* slider = GetSliderWidget();
    if (!slider) return;
    const int32_t count = GetItemCount();
    const int32_t last = m_bSlideSelection ? count - 1 : count - m_sVisibleCount;
    slider->SetRange(0, std::max(0, last));
}

// The slider shows the first row only when it scrolls; when it selects, SetSelection writes the
// selected index to it instead.
void ListBox::SetFirstVisible(int16_t row) {
    if (row == m_sFirstVisible) return;
    if (!m_bSlideSelection)
        if (Slider* slider = GetSliderWidget()) slider->SetValueInt(row);
    m_sFirstVisible = row;
}

// Works out the first visible row from the selection, the item count and m_sVisibleCount, which
// must be up to date. Without centring, the view moves only as far as needed to show the selected
// row.
void ListBox::ScrollToSelection() {
    const int32_t count = GetItemCount();
    const int32_t visible = m_sVisibleCount;
    int32_t first = m_sFirstVisible;
    if (IsAutoCenterSelection()) {
        // Puts the selected row in the middle, then holds the view inside the list. With 10 items,
        // 5 visible and item 8 selected, 8 - 2 gives 6; rows 6 to 10 would pass the end, so the
        // first row becomes 5.
        first = m_sSelected - visible / 2;
        if (first < 0)
            first = 0;
        else if (count < visible + first)
            first = count >= visible ? count - visible : 0;
    } else if (m_sSelected == -1) {
        first = 0;
    } else if (m_sSelected >= m_sFirstVisible) {
        // The selection lies below the view, so it becomes the last visible row: first row 2, 4
        // visible and item 7 selected give 7 - 4 + 1 = 4, which shows rows 4 to 7.
        if (m_sFirstVisible + visible - 1 < m_sSelected) first = m_sSelected - visible + 1;
    } else {
        // The selection lies above the view and becomes its top row.
        first = m_sSelected;
    }
    SetFirstVisible(static_cast<int16_t>(first));
}

// --- items ------------------------------------------------------------------------

int16_t ListBox::AddItem(const WChar* text) { return AddItem(text ? WString(text) : WString()); }

// Returns the index of the new item, or -1 when the list is full. The first item added is selected
// at once; later ones leave the selection alone.
int16_t ListBox::AddItem(const WString& text) {
    if (m_Items.size() >= static_cast<size_t>(INT16_MAX)) return -1;  // indices are 16-bit
    m_Items.emplace_back();
    m_Items.back().m_Text = text;
    const int16_t index = static_cast<int16_t>(m_Items.size() - 1);
    // Only a duplicating list gives the row its own copy of the items link. Without the service
    // the link stays null and GetRowArea finds no area for the row.
    if (Duplicates() && g_stFactoryServices.CreateItemCopy)
        m_Items.back().m_pLink = g_stFactoryServices.CreateItemCopy(m_ItemsLink);
    if (m_Items.size() == 1) {
        // Set before the selection, because ScrollToSelection reads it.
        m_sVisibleCount = 1;
        // A self-timed first row starts in its selected segment.
        const bool lend = IsSelfTimed(m_ItemsLink) && !(m_ucFlags & kFocused);
        // RefreshRow shows the selection only with focus or with kShowSelectionWithoutFocus, so
        // the focus flag is lent for this one call and taken back straight after.
        if (lend) m_ucFlags |= kFocused;
        SetSelection(0, false, false);
        if (lend) m_ucFlags &= static_cast<uint8_t>(~kFocused);
    } else {
        if (m_Items.size() == 2) RefreshFooter();
        m_sVisibleCount = static_cast<int16_t>(std::min<size_t>(m_ucMaxItemsCount, m_Items.size()));
    }
    // The layout sets the visible count that the slider range is computed from, so it goes first.
    UpdateLayout();
    UpdateSliderRange();
    RefreshRow(index);
    return index;
}

// An unknown string adds nothing and gives -1, the same answer as a full list.
int16_t ListBox::AddItemFromStringId(const StringResourceExternalId& id) {
    const WString* text = FindStringThroughFactory(id);
    return text ? AddItem(*text) : int16_t{-1};
}

void ListBox::RemoveItem(int16_t index) {
    if (!ValidIndex(index)) return;
    // Done while the item still holds the pointer to its copy; after the erase it is out of reach.
    ReleaseItemCopy(m_Items[static_cast<size_t>(index)]);
    m_Items.erase(m_Items.begin() + index);
    // The selected item moved up by one place: with item 5 selected, removing item 2 makes it item
    // 4. The selection follows the item, not the number.
    if (index < m_sSelected) {
        SetSelection(static_cast<int16_t>(m_sSelected - 1), false, false);
    } else if (!m_Items.empty()) {
        // When the selected item itself goes, its follower takes over the index, or the new last
        // item if it stood at the end: removing the selected item 4 of 5 selects item 3. The
        // forced refresh is needed because the index may be unchanged while the item behind it is
        // another.
        const int16_t last = GetItemCount() - 1;
        const int16_t s = m_sSelected >= last ? last : m_sSelected;
        // A disabled item refuses the selection, and the nearest enabled one is then sought.
        if (!SetSelection(s, true, false)) SelectNearestEnabled();
    } else {
        m_sSelected = -1;
        m_sFirstVisible = -1;
        m_sVisibleCount = 0;
    }
    UpdateLayout();
    UpdateSliderRange();
}

void ListBox::ClearItems() {
    for (Item& item : m_Items) ReleaseItemCopy(item);
    m_Items.clear();
    // The same empty state that RemoveItem leaves after the last item. The first row of -1 tells
    // SetSelection to start the view at row 0 again.
    m_sSelected = -1;
    m_sFirstVisible = -1;
    m_sVisibleCount = 0;
    UpdateLayout();
    UpdateSliderRange();
}

// Gives the first item whose text matches exactly, or -1 for no match or a null text.
int16_t ListBox::FindItem(const WChar* text) const {
    if (!text) return -1;
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i].m_Text == text) return static_cast<int16_t>(i);
    return -1;
}

void ListBox::SetItemDisabled(int16_t index, bool disabled) {
    if (!ValidIndex(index)) return;
    Item& item = m_Items[static_cast<size_t>(index)];
    // An unchanged flag must not refresh the row, since that would send its button to its state
    // again.
    if ((item.m_ucDisabled != 0) == disabled) return;
    item.m_ucDisabled = disabled ? 1 : 0;
    RefreshRow(index);
    // A disabled item may not hold the selection. If no other item can take it, nothing stays
    // selected.
    if (disabled && index == m_sSelected) SelectNearestEnabled();
}

bool ListBox::IsItemDisabled(int16_t index) const {
    return ValidIndex(index) && m_Items[static_cast<size_t>(index)].m_ucDisabled != 0;
}

// A missing cell compares as empty text, so items without the cell count as less than those with
// text in it.
bool ListBox::CellLess(const Item& a, const Item& b, int8_t column) {
    return CellText(a, column) < CellText(b, column);
}

void ListBox::DefaultSortFunctor::Sort(Items& items, int8_t column) {
    // An item is several times the size of its text and lies apart from the
    // others: the order is found over small records of each key's text,
    // then each item moves once into its place.
    struct Key {
        std::basic_string_view<WChar> m_Text;
        size_t m_uiIndex;
    };
    // The keys view the items' own strings, so no item may move before the sort is done. After
    // that only the indices are read.
    std::vector<Key, Allocator<Key>> keys(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // A negative column sorts by the item text instead of a cell.
        const WString& text = column < 0 ? items[i].m_Text : CellText(items[i], column);
        keys[i] = Key{std::basic_string_view<WChar>(text.data(), text.size()), i};
    }
    // std::sort keeps no order among equal keys, so items with the same text may change places.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.m_Text < b.m_Text; });
    Items sorted;
    sorted.reserve(items.size());
    for (const Key& key : keys) sorted.push_back(std::move(items[key.m_uiIndex]));
    items.swap(sorted);
}

void ListBox::Sort(int8_t column) {
    if (m_Items.size() < 2) return;
    const bool selected = ValidIndex(m_sSelected);
    // A copy and not a reference, because sorting moves the items. The selection is found again by
    // text, so among items of equal text it may land on another one.
    WString text;
    if (selected) text = m_Items[static_cast<size_t>(m_sSelected)].m_Text;
    m_pSortFunctor->Sort(m_Items, column);
    if (!selected) return;
    // The first item of the remembered text, or the first item; a disabled
    // one cannot hold the selection, so the first enabled item of that text
    // (the selected item was one), else the first enabled item, takes it.
    int16_t first = -1;
    int16_t firstEnabled = -1;
    // With the texts a, b (disabled), b and "b" remembered, first becomes 1 and firstEnabled 2,
    // and the search stops there.
    for (int16_t i = 0; i < GetItemCount(); ++i) {
        const Item& item = m_Items[static_cast<size_t>(i)];
        if (item.m_Text != text) continue;
        if (first < 0) first = i;
        if (!item.m_ucDisabled) {
            firstEnabled = i;
            break;
        }
    }
    if (first < 0) first = 0;
    if (firstEnabled < 0 && !IsItemDisabled(first)) firstEnabled = first;
    // The last resort is any enabled item from the top; when all are disabled the result stays -1.
    for (int16_t i = 0; firstEnabled < 0 && i < GetItemCount(); ++i)
        if (!IsItemDisabled(i)) firstEnabled = i;
    m_sSelected = firstEnabled;
}

// --- columns and cells ---------------------------------------------------------------

int16_t ListBox::AddColumn(const char* name) {
    const Id id = HashName(name ? name : "");
    auto it = std::find(m_Columns.begin(), m_Columns.end(), id);
    if (it != m_Columns.end()) return static_cast<int16_t>(it - m_Columns.begin());
    // Allows 128 columns, indices 0 to 127.
    if (m_Columns.size() >= static_cast<size_t>(INT8_MAX) + 1) return -1;  // cells are reached by 8-bit columns
    m_Columns.push_back(id);
    return static_cast<int16_t>(m_Columns.size() - 1);
}

void ListBox::ClearColumns() {
    m_Columns.clear();
    // Cells belong to columns by position only, so old cells would turn up under whatever columns
    // are added next.
    for (Item& item : m_Items) item.m_Cells.clear();
}

void ListBox::ClearItemCells(int16_t index) {
    if (ValidIndex(index)) m_Items[static_cast<size_t>(index)].m_Cells.clear();
}

// Grows the item's cells to the number of columns on the first write, and again after columns were
// added. The pointer is good only until the cells are next resized or cleared, so callers use it
// at once.
ListBox::Cell* ListBox::WritableCell(int16_t row, int8_t column) {
    // A column past the columns would be written past the grown cells.
    if (!ValidIndex(row) || column < 0 || static_cast<size_t>(column) >= m_Columns.size()) return nullptr;
    Cells& cells = m_Items[static_cast<size_t>(row)].m_Cells;
    if (cells.size() < m_Columns.size()) cells.resize(m_Columns.size());
    return &cells[static_cast<size_t>(column)];
}

int32_t ListBox::SetCellText(int16_t row, int8_t column, const WString& text) {
    if (Cell* cell = WritableCell(row, column)) {
        cell->m_Text = text;
        // The cache is given to the display together with the text, so it must not outlast the
        // text it was filled for.
        cell->m_Cache.Reset();
    }
    return -1;
}

int32_t ListBox::SetCellText(int16_t row, int8_t column, const WChar* text) {
    SetCellText(row, column, text ? WString(text) : WString());
    return 0;
}

void ListBox::SetCellColour(int16_t row, int8_t column, ScreenColor colour) {
    if (Cell* cell = WritableCell(row, column)) cell->m_Colour = colour;
}

void ListBox::SetCellMaterial(int16_t row, int8_t column, Material* material) {
    if (Cell* cell = WritableCell(row, column)) cell->m_pMaterial = material;
}

// --- selection ------------------------------------------------------------------------

bool ListBox::SetSelection(int16_t index, bool refresh, bool scroll) {
    // Both are read before the change, so that the rows and end buttons that lose their look can
    // be refreshed along with those that gain it.
    const int16_t old = m_sSelected;
    const bool wasLast = IsLastSelected();
    // Clearing the selection returns false, as a refusal does, so false alone does not mean that
    // the selection is unchanged.
    if (index == -1) {
        m_sSelected = -1;
        return false;
    }
    // Every candidate of the Select functions passes this test, which is how they step over
    // disabled items.
    if (!ValidIndex(index) || IsItemDisabled(index)) return false;
    m_sSelected = index;
    // A list that was empty has a first row of -1, and the scrolling below compares against it.
    if (m_sFirstVisible == -1) SetFirstVisible(0);
    // Without a slider the view follows the selection in every case. With one it moves only on
    // request, so a selection made by pointer does not shift what the user scrolled to.
    if (scroll || !GetSliderWidget()) ScrollToSelection();
    if (m_sSelected != old || refresh) {
        // RefreshRow compares with m_sSelected, which is therefore set beforehand. An old index of
        // -1, or one past the end after a removal, is ignored there.
        RefreshRow(old);
        RefreshRow(m_sSelected);
    }
    // The header's look depends on whether item 0 is selected, so it can change only when the
    // selection enters or leaves that item.
    if (m_sSelected == 0 || old == 0) RefreshHeader();
    if (IsLastSelected() || IsLastSelected() != wasLast) RefreshFooter();
    if (m_bSlideSelection)
        if (Slider* slider = GetSliderWidget()) slider->SetValueInt(m_sSelected);
    return true;
}

template <class Candidates>
bool ListBox::TryCandidates(Candidates&& candidates) {
    // Hands the caller's loop a function that tries one index and tells whether it took the
    // selection. The loop decides the order and stops at the first success; each try also scrolls
    // to the item.
    return candidates([this](int32_t index) { return SetSelection(static_cast<int16_t>(index), false, true); });
}

// Moves to the nearest enabled item above. False means that there is none and wrapping is off,
// which OnButtonDown may turn into navigation away from the list.
bool ListBox::SelectPrevious() {
    if (m_Items.empty()) return false;
    const bool taken = TryCandidates([&](auto take) {
        for (int32_t i = m_sSelected - 1; i >= 0; --i)
            if (take(i)) return true;
        return false;
    });
    if (taken) return true;
    if (!m_bWrapSelection) return false;
    // With wrapping on, the step counts as made even if SelectLast finds nothing else to select,
    // as in a list of one item. Focus therefore does not leave a wrapping list this way.
    SelectLast();
    return true;
}

bool ListBox::SelectNext() {
    if (m_Items.empty()) return false;
    const bool taken = !IsLastSelected() && TryCandidates([&](auto take) {
        // Without a selection the index is -1, so the search starts at item 0.
        for (int32_t i = m_sSelected + 1; i < GetItemCount(); ++i)
            if (take(i)) return true;
        return false;
    });
    if (taken) return true;
    if (!m_bWrapSelection) return false;
    SelectFirst();
    return true;
}

// Gives false when item 0 is already selected. When item 0 is disabled and item 1 selected, the
// search accepts item 1 again and gives true although nothing moved.
bool ListBox::SelectFirst() {
    if (m_Items.empty() || m_sSelected == 0) return false;
    return TryCandidates([&](auto take) {
        for (int32_t i = 0; i < GetItemCount(); ++i)
            if (take(i)) return true;
        return false;
    });
}

bool ListBox::SelectLast() {
    // Nothing to do at the last item; SelectPrevious relies on this when it wraps in a list of
    // one.
    if (m_Items.empty() || IsLastSelected()) return false;
    return TryCandidates([&](auto take) {
        for (int32_t i = GetItemCount() - 1; i >= 0; --i)
            if (take(i)) return true;
        return false;
    });
}

// Searches outwards from the selected index, the lower neighbour first, and does not try the index
// itself. From item 3 of 6 the order is 2, 4, 1, 5, 0.
bool ListBox::SelectNearestEnabled() {
    const int32_t from = m_sSelected;
    const int32_t count = GetItemCount();
    const bool taken = TryCandidates([&](auto take) {
        // Runs while at least one side is still inside the list; the tests below skip the side
        // that has run out.
        for (int32_t distance = 1; from - distance >= 0 || from + distance < count; ++distance) {
            if (from - distance >= 0 && take(from - distance)) return true;
            if (from + distance < count && take(from + distance)) return true;
        }
        return false;
    });
    // With no enabled item left, the selection is cleared rather than left on a disabled item.
    if (!taken) m_sSelected = -1;
    return taken;
}

void ListBox::SetSelectionDisplay(bool show, bool showWithoutFocus) {
    SetFlag(kShowSelection, show);
    SetFlag(kShowSelectionWithoutFocus, showWithoutFocus);
    // Only the selected row reads these flags, so no other row needs a refresh.
    if (m_sSelected != -1) RefreshRow(m_sSelected);
}

void ListBox::SetMaxItemsCount(uint8_t count) {
    m_ucMaxItemsCount = count;
    UpdateLayout();
}

// --- layout ------------------------------------------------------------------------

int32_t ListBox::AlongAxis(const Rect& rect) const { return IsHorizontal() ? parts::Width(rect) : parts::Height(rect); }

// Brings the visible count and first row up to date, sizes the three boxes and then places them.
// Draw, GetRect and GetAnchorPoint call it first; hit tests use the boxes as the last layout left
// them.
void ListBox::UpdateLayout() {
    Area* header = m_HeaderLink.GetArea();
    Area* items = m_ItemsLink.GetArea();
    Area* footer = m_FooterLink.GetArea();
    m_HeaderRect = header ? header->GetRect(false) : Rect{};
    if (items) {
        // Computed before any scrolling, since ScrollToSelection and the correction below both
        // read it.
        m_sVisibleCount = static_cast<int16_t>(std::min<size_t>(m_ucMaxItemsCount, m_Items.size()));
        if (IsAutoCenterSelection() || !GetSliderWidget()) ScrollToSelection();
        // Rows past the last item would show empty: when more rows show than
        // the items below the first one fill (the row count grew at the end
        // of the list), the first row goes back far enough at once.
        if (m_sFirstVisible + m_sVisibleCount - 1 >= GetItemCount())
            SetFirstVisible(static_cast<int16_t>(std::max(0, GetItemCount() - m_sVisibleCount)));
        m_ItemsRect = items->GetRect(false);
        // The band holds maxItemsCount rows whatever the item count.
        const int64_t rows = m_ucMaxItemsCount;
        // Rows of 20 with a spacing of 2 and room for 5 give 5 * 20 + 4 * 2 = 108: one gap fewer
        // than rows. The sum is made in 64 bits and only then brought to the coordinate type.
        const int64_t length = AlongAxis(m_ItemsRect) * rows + int64_t{m_cSpacing} * (rows - 1);
        if (IsHorizontal())
            m_ItemsRect.m_sRight = parts::Coordinate(m_ItemsRect.m_sLeft + length);
        else
            m_ItemsRect.m_sBottom = parts::Coordinate(m_ItemsRect.m_sTop + length);
    } else {
        m_sVisibleCount = 0;
        m_sFirstVisible = -1;
        // The boxes of missing parts are empty, so they take no room in the placing below.
        m_ItemsRect = Rect{};
    }
    m_FooterRect = footer ? footer->GetRect(false) : Rect{};

    const Vector2D<short> position = parts::Position(*this);
    // Value 1 puts the parts side by side, each centred on the height of the tallest: a header 20
    // high beside items 60 high starts 20 lower. Any other value stacks them, centred on the
    // widest.
    if (static_cast<int32_t>(m_HeaderFooterPosition) == 1) {
        const int32_t tallest = std::max({parts::Height(m_HeaderRect), parts::Height(m_ItemsRect), parts::Height(m_FooterRect)});
        auto top = [&](const Rect& rect) { return position.y + (tallest - parts::Height(rect)) / 2; };
        // The order matters here and in the stacked case: each part starts at the edge of the one
        // moved just before it.
        parts::MoveTo(m_HeaderRect, position.x, top(m_HeaderRect));
        parts::MoveTo(m_ItemsRect, m_HeaderRect.m_sRight, top(m_ItemsRect));
        parts::MoveTo(m_FooterRect, m_ItemsRect.m_sRight, top(m_FooterRect));
    } else {
        const int32_t widest = std::max({parts::Width(m_HeaderRect), parts::Width(m_ItemsRect), parts::Width(m_FooterRect)});
        auto left = [&](const Rect& rect) { return position.x + (widest - parts::Width(rect)) / 2; };
        parts::MoveTo(m_HeaderRect, left(m_HeaderRect), position.y);
        parts::MoveTo(m_ItemsRect, left(m_ItemsRect), m_HeaderRect.m_sBottom);
        parts::MoveTo(m_FooterRect, left(m_FooterRect), m_ItemsRect.m_sBottom);
    }
}

Rect ListBox::GetRect() const {
    // The query runs a full layout, so even this const call can change the first visible row and
    // write to the slider.
    const_cast<ListBox*>(this)->UpdateLayout();
    const Rect* rects[] = {&m_HeaderRect, &m_ItemsRect, &m_FooterRect};
    Rect box = m_HeaderRect;
    // The smallest box around the three parts, returned relative to the widget's position. An
    // empty part lies in line with the others and does not stretch it.
    for (const Rect* rect : rects) {
        box.m_sLeft = std::min(box.m_sLeft, rect->m_sLeft);
        box.m_sTop = std::min(box.m_sTop, rect->m_sTop);
        box.m_sRight = std::max(box.m_sRight, rect->m_sRight);
        box.m_sBottom = std::max(box.m_sBottom, rect->m_sBottom);
    }
    const Vector2D<short> position = parts::Position(*this);
    return Rect{parts::Coordinate(box.m_sLeft - position.x), parts::Coordinate(box.m_sRight - position.x),
                parts::Coordinate(box.m_sTop - position.y), parts::Coordinate(box.m_sBottom - position.y)};
}

// The area gives the size of a row and the items box its place. Callers step from here by the row
// length plus the spacing.
Rect ListBox::FirstRowRect() const {
    Area* items = m_ItemsLink.GetArea();
    Rect row = items ? items->GetRect(false) : Rect{};
    parts::MoveTo(row, m_ItemsRect.m_sLeft, m_ItemsRect.m_sTop);
    return row;
}

Vector2D<short> ListBox::ToPlacement(Vector2D<short> point) const { return parts::ToPlacement(*this, point); }

// Gives the item index under the point, or -1. Rows of 20 with a spacing of 2 repeat every 22, so
// an offset of 21 falls in the gap and hits nothing, while 30 is in the second row.
int16_t ListBox::RowAtPoint(Vector2D<short> point) const {
    if (!m_ItemsLink.GetArea()) return -1;
    const Vector2D<short> q = ToPlacement(point);
    if (!parts::Contains(m_ItemsRect, q)) return -1;
    Rect row = FirstRowRect();
    const int32_t step = AlongAxis(row) + m_cSpacing;
    // The box has room for the maximum row count, but only rows in use are tested, so the unused
    // end of a short list gives -1.
    for (int32_t i = 0; i < m_sVisibleCount; ++i) {
        if (parts::Contains(row, q)) return static_cast<int16_t>(m_sFirstVisible + i);
        if (IsHorizontal())
            parts::MoveTo(row, row.m_sLeft + step, row.m_sTop);
        else
            parts::MoveTo(row, row.m_sLeft, row.m_sTop + step);
    }
    return -1;
}

// The header and footer answer only when there is an item to move to or wrapping is on. Otherwise
// the point is tested against the rows.
int16_t ListBox::HitTest(Vector2D<short> point) const {
    const Vector2D<short> q = ToPlacement(point);
    if (m_HeaderLink.GetArea() && (m_sSelected != 0 || m_bWrapSelection) && parts::Contains(m_HeaderRect, q))
        return kHeader;
    if (m_FooterLink.GetArea() && !(IsLastSelected() && !m_bWrapSelection) && parts::Contains(m_FooterRect, q))
        return kFooter;
    return RowAtPoint(point);
}

Vector2D<short> ListBox::GetAnchorPoint() {
    UpdateLayout();
    // Without a selected row to point at, the base class decides.
    if (!m_ItemsLink.GetArea() || m_sSelected == -1) return Widget::GetAnchorPoint();
    Rect row = FirstRowRect();
    // Counted from the first visible row, so a selected row scrolled above the view gives a
    // negative offset and an anchor outside the items box.
    const int32_t offset = (m_sSelected - m_sFirstVisible) * (AlongAxis(row) + m_cSpacing);
    if (IsHorizontal())
        parts::MoveTo(row, row.m_sLeft + offset, row.m_sTop);
    else
        parts::MoveTo(row, row.m_sLeft, row.m_sTop + offset);
    // The middle of the row's width, a quarter of its height above the bottom: a row 20 high
    // ending at 120 gives 115.
    return {parts::Coordinate(row.m_sLeft + parts::Width(row) / 2), parts::Coordinate(row.m_sBottom - parts::Height(row) / 4)};
}

// --- looks ------------------------------------------------------------------------

Area* ListBox::GetRowArea(int16_t row) const {
    // Without duplication all rows share one area, which is why time and playing state are kept
    // per item.
    if (!Duplicates()) return m_ItemsLink.GetArea();
    if (!ValidIndex(row)) return nullptr;
    const AreaLink* link = m_Items[static_cast<size_t>(row)].m_pLink;
    return link ? link->GetArea() : nullptr;
}

// Chooses the row's state and sends its button there, then stores the button's clock in the item.
// Everything that affects the look, such as the selection, press, hover and flags, must be set
// before the call. Rows out of range and areas that are no button are ignored.
void ListBox::RefreshRow(int16_t row) {
    if (!ValidIndex(row)) return;
    Area* area = GetRowArea(row);
    auto* button = area ? static_cast<Button*>(area->CastTo(&Button::s_TypeInfo)) : nullptr;
    if (!button) return;
    Item& item = m_Items[static_cast<size_t>(row)];
    // Needs kShowSelection and, besides it, either the focus or kShowSelectionWithoutFocus.
    const bool showSelection = row == m_sSelected && (m_ucFlags & kShowSelection) &&
                               (m_ucFlags & (kShowSelectionWithoutFocus | kFocused));
    const bool hovered = std::find(std::begin(m_asHovered), std::end(m_asHovered), row) != std::end(m_asHovered);
    uint32_t state = 0;
    // The order is the precedence: disabled wins over pressed, pressed over hovered. The selection
    // only picks between two variants, 5 or 4 when hovered and 3 or 0 otherwise.
    if (item.m_ucDisabled || !(m_ucFlags & kEnabled))
        state = 2;
    else if (row == m_sPressed)
        state = 1;
    else if (hovered)
        state = showSelection ? 5 : 4;
    else
        state = showSelection ? 3 : 0;
    const AreaLink& link = Duplicates() && item.m_pLink ? *item.m_pLink : m_ItemsLink;
    button->GotoState(state, true, IsSelfTimed(link));
    // Saved at once, because a shared button is sent to another row's state by the next refresh.
    item.m_Time.m_uiTime = button->GetTime();
    item.m_Time.m_uiPlaying = button->IsPlaying() ? 1u : 0u;
    // Tick needs the end time to stop the row's own copy there.
    if (Duplicates()) item.m_uiStateEndTime = button->GetStateEndTime(button->GetTime());
}

void ListBox::RefreshHeader() {
    const bool hovered = std::find(std::begin(m_asHovered), std::end(m_asHovered), kHeader) != std::end(m_asHovered);
    uint32_t state = 2;
    // State 2 means that the header has nothing to offer: the list is empty, or the first item is
    // selected and wrapping is off.
    if ((m_sSelected != 0 || m_bWrapSelection) && !m_Items.empty())
        state = m_sPressed == kHeader ? 1 : hovered ? 4 : 0;
    parts::GotoButtonState(m_HeaderLink, state, m_HeaderTime);
}

void ListBox::RefreshFooter() {
    const bool hovered = std::find(std::begin(m_asHovered), std::end(m_asHovered), kFooter) != std::end(m_asHovered);
    uint32_t state = 2;
    // The mirror of the header's rule, with the last item in place of the first.
    if (!(IsLastSelected() && !m_bWrapSelection) && !m_Items.empty())
        state = m_sPressed == kFooter ? 1 : hovered ? 4 : 0;
    parts::GotoButtonState(m_FooterLink, state, m_FooterTime);
}

// Rows are numbered from 0 and the header and footer have negative markers. kNoPart matches none
// of the branches and refreshes nothing.
void ListBox::RefreshPart(int16_t part) {
    if (part >= 0)
        RefreshRow(part);
    else if (part == kHeader)
        RefreshHeader();
    else if (part == kFooter)
        RefreshFooter();
}

void ListBox::SetPressed(Focusable* element, uint8_t slot, int16_t part, PressKind kind) {
    const int16_t old = m_sPressed;
    // Set before the refreshes, which read it to decide which part looks pressed.
    m_sPressed = part;
    if (old != part) {
        RefreshPart(old);
        RefreshPart(part);
    }
    (kind == kByKey ? m_ucButtonPressSlot : m_ucPointerPressSlot) = part != kNoPart ? slot : uint8_t{8};
    if (element) element->SetPressed(slot, part != kNoPart);
}

void ListBox::SetHovered(Focusable* element, uint8_t slot, int16_t part) {
    // There are eight slots, 0 to 7, and each remembers its own hovered part. A row stays hovered
    // as long as one slot is on it.
    if (slot >= 8) return;
    const int16_t old = m_asHovered[slot];
    // Stored before the refreshes, because they search this array.
    m_asHovered[slot] = part;
    if (old != part) {
        RefreshPart(old);
        RefreshPart(part);
    }
    if (element) element->SetMouseOver(slot, part != kNoPart);
}

// --- tick and draw ------------------------------------------------------------------

void ListBox::Tick(uint32_t time, uint32_t stepMs, bool changed) {
    if (Area* header = m_HeaderLink.GetArea())
        m_HeaderLink.GetTimingStrategy()->TickInstance(m_HeaderTime, header, time, stepMs, changed);
    // With duplication each row ticks its own area. Otherwise the one area is ticked once per
    // item, each time with that item's state.
    if (Duplicates()) {
        for (Item& item : m_Items) {
            AreaLink* link = item.m_pLink;
            Area* area = link ? link->GetArea() : nullptr;
            if (!area) continue;
            // At time 90 with a step of 16 and a segment end of 100, the test 90 < 100 <= 106
            // holds and the row is stopped before this tick.
            const uint32_t own = item.m_Time.m_uiTime;
            // The row's own copy stops at the end of its state segment.
            if (item.m_Time.m_uiPlaying && own < item.m_uiStateEndTime && item.m_uiStateEndTime <= own + stepMs) {
                // Both flags are cleared because the strategies differ: tick and sync load the
                // flag from the state, the event-triggered one asks the area.
                area->SetPlaying(false, false);
                item.m_Time.m_uiPlaying = 0;
            }
            link->GetTimingStrategy()->TickInstance(item.m_Time, area, time, stepMs, changed);
        }
    } else if (Area* items = m_ItemsLink.GetArea()) {
        for (Item& item : m_Items)
            m_ItemsLink.GetTimingStrategy()->TickInstance(item.m_Time, items, time, stepMs, changed);
    }
    if (Area* footer = m_FooterLink.GetArea())
        m_FooterLink.GetTimingStrategy()->TickInstance(m_FooterTime, footer, time, stepMs, changed);
}

void ListBox::Draw() {
    if (m_ucFlags & kHeaderFooterRefreshPending) {
        RefreshHeader();
        RefreshFooter();
        m_ucFlags &= static_cast<uint8_t>(~kHeaderFooterRefreshPending);
    }
    // Also settles the first row and the visible count that the loop below uses.
    UpdateLayout();
    parts::BeginDraw(*this);
    const Vector2D<short> position = parts::Position(*this);
    if (Area* header = m_HeaderLink.GetArea())
        parts::DrawArea(*header, m_HeaderTime, m_HeaderRect.m_sLeft - position.x, m_HeaderRect.m_sTop - position.y);
    if (Area* items = m_ItemsLink.GetArea()) {
        const Rect row = items->GetRect(false);
        const int32_t step = AlongAxis(row) + m_cSpacing;
        // The boxes include the widget's position, so it is taken off before each part is drawn.
        int32_t x = m_ItemsRect.m_sLeft - position.x;
        int32_t y = m_ItemsRect.m_sTop - position.y;
        for (int32_t i = 0; i < m_sVisibleCount; ++i) {
            DrawRow(static_cast<int16_t>(m_sFirstVisible + i), {parts::Coordinate(x), parts::Coordinate(y)});
            (IsHorizontal() ? x : y) += step;
        }
    }
    if (Area* footer = m_FooterLink.GetArea())
        parts::DrawArea(*footer, m_FooterTime, m_FooterRect.m_sLeft - position.x, m_FooterRect.m_sTop - position.y);
    parts::EndDraw();
}

void ListBox::DrawRow(int16_t row, Vector2D<short> position) {
    if (!ValidIndex(row)) return;
    Area* area = GetRowArea(row);
    // A row whose area is missing (the duplicate flag set after the item
    // was added) is not drawn.
    if (!area) return;
    Item& item = m_Items[static_cast<size_t>(row)];
    // Gives the area this row's time just before drawing; a shared area still holds the time of
    // whichever row used it last.
    area->SetTime(item.m_Time.m_uiTime, false, false);
    MatrixStack& matrices = MatrixStack::Use();
    DisplayStack* display = DisplayStack::Get();
    matrices.Push();
    matrices.Translate(position.x, position.y, 0.0f);
    if (display) {
        // The item text is the default for the whole row. With columns, RowContext pushes its own
        // text on top for each element.
        display->PushTextOverride(&item.m_Text, &item.m_Cache);
        display->PushBlending();
    }
    if (m_Columns.empty()) {
        area->Draw();
    } else {
        RowContext context(m_Columns, item);
        area->Draw(&context);
    }
    if (display) {
        // Undoes the pushes in reverse order; each push above needs its pop here or the next row
        // inherits the override.
        display->PopBlending();
        display->PopTextOverride();
    }
    matrices.Pop();
}

// --- input ------------------------------------------------------------------------

void ListBox::Fire(Focusable* element, uint32_t event, const ButtonEvent* button, const PointerEvent* pointer) {
    // Event 15 is the one counted as a selection change.
    if (event == 15) ++UIRunCounts::Get().m_uiListSelectionChanges;
    // The parameters live on this stack, so they are valid only during the call.
    EventParams params;
    params.m_pButtonEvent = button;
    params.m_pPointerEvent = pointer;
    element->m_Caller.ExecuteEvent(event, &params);
}

// The directions used by OnButtonDown are 0 up, 1 down, 2 left and 3 right.
void ListBox::Navigate(FocusRequest* request, uint32_t direction) {
    request->m_ucFlags |= FocusRequest::kNavigate;
    request->m_uiDirection = direction;
}

// The common end of each key that moved the selection: takes the focus, asks for releases of
// presses that no longer fit, and reports the change. firstBefore is the first visible row from
// before the move.
bool ListBox::Moved(Focusable* element, const ButtonEvent& event, FocusRequest* request, int16_t firstBefore) {
    element->TakeFocus(event.m_ucSlot);
    if (m_sPressed != kNoPart) {
        // A held press scrolled away is released by the page's replay.
        if (m_ucButtonPressSlot != 8 && (m_sPressed < m_sFirstVisible || m_sPressed > GetLastVisible())) {
            request->m_ucFlags |= FocusRequest::kReplayButton;
            request->m_ucButtonReleaseSlot = m_ucButtonPressSlot;
        }
        // A pointer does not move with the rows, so any scrolling puts another row under it and
        // ends its press.
        if (m_ucPointerPressSlot != 8 && m_sFirstVisible != firstBefore) {
            request->m_ucFlags |= FocusRequest::kReplayPointer;
            request->m_ucPointerReleaseSlot = m_ucPointerPressSlot;
        }
    }
    // The row under a resting pointer may have changed, so hovering has to be worked out again.
    request->m_ucFlags |= FocusRequest::kRefreshPointers;
    Fire(element, 15, &event, nullptr);
    return true;
}

// Keys across the list's axis ask the page to navigate. Keys along it move the selection, and a
// move that changed it goes on to Moved. Validate and cancel only start a press here; OnButtonUp
// acts on it.
bool ListBox::OnButtonDown(Focusable* element, const ButtonEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    const int16_t firstBefore = m_sFirstVisible;
    const bool horizontal = IsHorizontal();
    if (IsListKey(kListUp, event)) {
        // At the end of a vertical list, up and down navigate out of it. In a horizontal list,
        // left and right at the end return false instead and leave the key unhandled.
        if (horizontal || !SelectPrevious()) {
            Navigate(request, 0);
            return true;
        }
    } else if (IsListKey(kListDown, event)) {
        if (horizontal || !SelectNext()) {
            Navigate(request, 1);
            return true;
        }
    } else if (IsListKey(kListLeft, event)) {
        if (!horizontal) {
            Navigate(request, 2);
            return true;
        }
        if (!SelectPrevious()) return false;
    } else if (IsListKey(kListRight, event)) {
        if (!horizontal) {
            Navigate(request, 3);
            return true;
        }
        if (!SelectNext()) return false;
    } else if (IsListKey(kListFirst, event)) {
        if (!SelectFirst()) return false;
    } else if (IsListKey(kListLast, event)) {
        if (!SelectLast()) return false;
    } else if (IsListKey(kListValidate, event) || IsListKey(kListCancel, event)) {
        // Without a selected row there is nothing to press, so the key is left to others.
        if (m_sSelected == -1) return false;
        const Page* page = element->GetPage();
        // The key counts as handled even when the page refuses the press.
        if (page && page->CanTakePress(element, &event)) {
            request->m_ucFlags |= FocusRequest::kHold | FocusRequest::kCaptureChange;
            SetPressed(element, event.m_ucSlot, m_sSelected, kByKey);
        }
        return true;
    } else {
        return false;
    }
    return Moved(element, event, request, firstBefore);
}

bool ListBox::OnButtonUp(Focusable* element, const ButtonEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    const bool validate = IsListKey(kListValidate, event);
    if (!validate && !IsListKey(kListCancel, event)) return false;
    request->m_ucFlags = static_cast<uint8_t>((request->m_ucFlags & ~FocusRequest::kHold) | FocusRequest::kCaptureChange);
    const int16_t old = m_sPressed;
    // Cleared before the refresh, so that the row is drawn as no longer pressed.
    m_sPressed = kNoPart;
    if (old != kNoPart) RefreshPart(old);
    m_ucButtonPressSlot = 8;
    element->SetPressed(event.m_ucSlot, false);
    // A cancelled press has its look and slots cleared above but must not act.
    if (request->m_ucFlags & FocusRequest::kCancelled) return true;
    if (validate)
        element->Validate();
    else
        element->Cancel();
    return true;
}

bool ListBox::OnPointerDown(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if (!element) return false;
    // Bit 0 is the button that presses. One pointer slot can press at a time, 8 meaning none. The
    // part is the one the last move found under this slot; it is not tested again here.
    if ((event.m_uiButton & 1u) && m_ucPointerPressSlot == 8 && event.m_ucSlot < 8)
        SetPressed(element, event.m_ucSlot, m_asHovered[event.m_ucSlot], kByPointer);
    return true;
}

// Acts only when the press ends on the part where it began and with the same slot. The press is
// cleared at the end in every case, whether it acted or not.
bool ListBox::OnPointerUp(Focusable* element, const PointerEvent& event, FocusRequest* request) {
    if (!element || !request) return false;
    if (!(event.m_uiButton & 1u)) return true;
    const int16_t firstBefore = m_sFirstVisible;
    const uint8_t slot = event.m_ucSlot;
    const Vector2D<short> point{event.m_sX, event.m_sY};
    if (!(request->m_ucFlags & FocusRequest::kCancelled) && m_sPressed != kNoPart && m_sPressed == GetHovered(slot) &&
        m_ucPointerPressSlot == slot) {
        bool done = false;
        const Vector2D<short> q = ToPlacement(point);
        // The header and footer work as buttons for the previous and next item; the box is tested
        // again with the point of release.
        if (m_sPressed == kHeader && m_HeaderLink.GetArea()) {
            done = parts::Contains(m_HeaderRect, q) && SelectPrevious();
            if (done) element->TakeFocus(slot);
        } else if (m_sPressed == kFooter && m_FooterLink.GetArea()) {
            done = parts::Contains(m_FooterRect, q) && SelectNext();
            if (done) element->TakeFocus(slot);
        } else if (RowAtPoint(point) == m_sPressed && SetSelection(m_sPressed, false, false)) {
            element->TakeFocus(slot);
            element->Validate();
            done = true;
        }
        if (done) {
            request->m_ucFlags |= FocusRequest::kFocusMe;
            // For a row this comes after Validate, so the validation handler runs before the
            // selection event.
            Fire(element, 15, nullptr, &event);
        }
    }
    // Done after the action, because the action may have refreshed rows while m_sPressed was still
    // set.
    const int16_t old = m_sPressed;
    m_sPressed = kNoPart;
    if (old != kNoPart) RefreshPart(old);
    m_ucPointerPressSlot = 8;
    element->SetPressed(slot, false);
    // Selecting may have scrolled the list and put another row under the pointers.
    if (m_sFirstVisible != firstBefore) request->m_ucFlags |= FocusRequest::kRefreshPointers;
    return true;
}

bool ListBox::OnPointerMove(Focusable* element, const PointerEvent& event, FocusRequest*) {
    // A slot outside the array is accepted but has no effect.
    if (!element || event.m_ucSlot >= 8) return element != nullptr;
    int16_t part = HitTest({event.m_sX, event.m_sY});
    // While a pointer holds a part, only that part can be hovered by it; dragging from row 2 to
    // row 3 counts as being on nothing.
    if (m_ucPointerPressSlot == event.m_ucSlot && part != m_sPressed) part = kNoPart;
    // Fired before SetHovered, so handlers still find the old part as hovered.
    if (m_asHovered[event.m_ucSlot] != part) Fire(element, 16, nullptr, &event);
    SetHovered(element, event.m_ucSlot, part);
    return true;
}

bool ListBox::OnPointerLeave(Focusable* element, const PointerEvent& event, FocusRequest*) {
    if (!element) return false;
    if (event.m_ucSlot < 8) {
        const int16_t old = m_asHovered[event.m_ucSlot];
        // As in OnPointerMove, the event goes out before the hovered part is cleared.
        if (old != kNoPart) Fire(element, 16, nullptr, &event);
        m_asHovered[event.m_ucSlot] = kNoPart;
        if (old != kNoPart) RefreshPart(old);
    }
    element->SetMouseOver(event.m_ucSlot, false);
    return true;
}

void ListBox::OnElementStateChanged(Focusable* element) {
    if (!element) return;
    // The flags hold the last known state, so rows are refreshed only on a real change. The focus
    // affects the selected row alone, being enabled affects every row.
    const bool focused = element->IsSelected(0xFF);
    if (focused != ((m_ucFlags & kFocused) != 0)) {
        SetFlag(kFocused, focused);
        RefreshRow(m_sSelected);
    }
    const bool enabled = element->IsEnabled();
    if (enabled != ((m_ucFlags & kEnabled) != 0)) {
        SetFlag(kEnabled, enabled);
        for (int16_t row = 0; row < GetItemCount(); ++row) RefreshRow(row);
    }
}

// An empty list, or one with only disabled items, has nothing to select and refuses the focus.
bool ListBox::CanTakeFocus(uint8_t, Focusable*) {
    return std::any_of(m_Items.begin(), m_Items.end(), [](const Item& item) { return item.m_ucDisabled == 0; });
}

// --- properties ------------------------------------------------------------------------

RefPtr<AnonymousType> ListBox::GetMaxItemsProperty(AnonymousType*) { return new SpecificType<int>(m_ucMaxItemsCount); }

void ListBox::SetMaxItemsProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<int>* typed = TypeCast<int>(value);
    // A value that is not an int counts as 0, which leaves no visible rows.
    SetMaxItemsCount(static_cast<uint8_t>(typed ? typed->m_Value : 0));
}

RefPtr<AnonymousType> ListBox::GetVisibleCountProperty(AnonymousType*) { return new SpecificType<int>(m_sVisibleCount); }
RefPtr<AnonymousType> ListBox::GetFirstVisibleProperty(AnonymousType*) { return new SpecificType<int>(m_sFirstVisible); }
RefPtr<AnonymousType> ListBox::GetSpacingProperty(AnonymousType*) { return new SpecificType<int>(m_cSpacing); }

void ListBox::SetSpacingProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<int>* typed = TypeCast<int>(value);
    // Only stored here; the next layout, at the latest the one in Draw, applies it.
    m_cSpacing = static_cast<int8_t>(typed ? typed->m_Value : 0);
}

RefPtr<AnonymousType> ListBox::GetOrientationProperty(AnonymousType*) {
    // 0 stands for horizontal and 1 for vertical.
    return new SpecificType<Orientation::Type>(static_cast<Orientation::Type>(IsHorizontal() ? 0 : 1));
}

void ListBox::SetOrientationProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<Orientation::Type>* typed = TypeCast<Orientation::Type>(value);
    // Everything but 0, a value of the wrong type included, makes the list vertical.
    SetHorizontal(typed && static_cast<int32_t>(typed->m_Value) == 0);
}

RefPtr<AnonymousType> ListBox::GetSlideProperty(AnonymousType*) { return new SpecificType<bool>(m_bSlideSelection); }

void ListBox::SetSlideProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<bool>* typed = TypeCast<bool>(value);
    m_bSlideSelection = typed && typed->m_Value;
    // The slider's value changes its meaning between first row and selected item, and its upper
    // limit changes with it.
    UpdateSliderRange();
}

RefPtr<AnonymousType> ListBox::GetAutoCenterProperty(AnonymousType*) {
    return new SpecificType<bool>(IsAutoCenterSelection());
}

void ListBox::SetAutoCenterProperty(AnonymousType* value, AnonymousType*) {
    const SpecificType<bool>* typed = TypeCast<bool>(value);
    SetAutoCenterSelection(typed && typed->m_Value);
}

}  // namespace quarn
