#pragma once
// The binding engine up for one test (without the bigfile's loaders), with written packages loaded into its
// package table, and the ids of their objects made by the id calls.
#include <cstdint>
#include <list>
#include <string>

#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/detail/GUI_Calls.h"
#include "ui/binding/detail/GUI_Commands.h"
#include "ui/widgets/Widgets.h"

namespace callkit {

// Page "main" (area 0): a list box "list" (rows of area "row"), a text
// "text", buttons "ok" and "cancel" (area "button"), an area instance
// "instance" and an autonomous one "auto" (area "inner"), an image "image"
// with keyframes at frames 0 and 10, a rectangle "shape". Then the button
// area "button", the area "inner", the cursor "pointer", the button area
// "row" and the page "second".
uiwrite::Package Sample();

class Binding {
public:
    // The binding engine and its framework, as the renderer starts them.
    Binding();
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // Loads the package under the key into the table: its slot id, -1 when
    // it did not load.
    int32_t Load(const uiwrite::Package& package, uint32_t key);

    // Ids by name through the id calls; -1 when not found.
    static quarn::ObjectId Area(int32_t slot, const std::string& name);
    static quarn::ObjectId ElementOf(quarn::ObjectId area, const std::string& name);
    static quarn::Area* AreaOf(quarn::ObjectId id) { return quarn::ResolveAreaId(id); }
    static quarn::Element* ElementAt(quarn::ObjectId id) { return quarn::ResolveId(id); }
    template <class W>
    static W* WidgetAt(quarn::ObjectId id) {
        quarn::Element* element = quarn::ResolveId(id);
        return element ? static_cast<W*>(element->GetWidget()) : nullptr;
    }

private:
    // The bytes of every package loaded, kept while the binding lives.
    std::list<uiwrite::Bytes> m_Files;
};

}  // namespace callkit
