#pragma once
// Searches by Id and the fix-ups a freshly loaded or cloned area needs
// before it runs.
#include <cstdint>

#include "ui/core/Core.h"

namespace quarn {

class Area;
class Element;
class Page;

// The first object of the list whose Id is the given one, or none.
template <class T, class List>
T* FindById(const List& list, Id id) {
    for (auto* object : list)
        if (object && object->GetId() == id) return object;
    return nullptr;
}

// The area of the element's widget links whose source Id is the given one,
// in link order; none without such an area.
Area* FindWidgetArea(const Element& element, Id id);
// Links every scrollable widget of the area that names a slider element (a
// non-zero Id) to the area's focusable element with that Id, or unlinks it
// when there is none. Whether the last link made found its element (false
// when no widget names a slider).
bool ResolveScrollableSliders(Area& area);
// Every focusable element of the page resolves its pending navigation links.
void ResolvePageFocusLinks(Page& page);

}  // namespace quarn
