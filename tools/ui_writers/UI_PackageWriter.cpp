/*
 * Turns an in-memory package description into the bytes of a binary UI package, with numbers in
 * little-endian order. Finish walks the package from top to bottom, and the record methods append
 * to one body buffer while they tally how many objects of each class they meet. Because the header
 * carries those tallies, it is assembled after the body and then placed in front of it. Classes
 * are written as one-byte positions in the package's own class list, and many names as hashes. The
 * free functions at the end wrap one such pass, or cut and patch finished bytes.
 */
#include "tools/ui_writers/detail/UI_PackageWriter.h"

#include <cstring>
#include <map>

#include "ui/core/Core.h"

namespace uiwrite {

namespace {

// Class-count index of each counted class.
const std::map<std::string, uint32_t>& CountIndexes() {
    // These slots of the 64-entry count table are unrelated to class bytes: with the default class
    // list, Image is written as byte 6 but counted in slot 17. Slots 0 to 62 belong to one class
    // each. Caller puts event totals in slot 63, so a new class can't take it.
    static const std::map<std::string, uint32_t> indexes = {
        {"Area", 0}, {"Page", 1}, {"Button", 2}, {"CheckBox", 3}, {"Cursor", 4}, {"Element", 5},
        {"Focusable", 6}, {"Checkable", 7}, {"Radioable", 8}, {"RotationState", 9}, {"PosState", 10},
        {"ScaleState", 11}, {"RectState", 12}, {"TextState", 13}, {"RichTextState", 14}, {"ImageState", 15},
        {"RectShapeState", 16}, {"Image", 17}, {"Text", 18}, {"RichText", 19}, {"RectShape", 20}, {"EditBox", 21},
        {"ListBox", 22}, {"Slider", 23}, {"Placeholder", 24}, {"AreaInstance", 25}, {"AutonomousAreaInstance", 26},
        {"ButtonInstance", 27}, {"CheckBoxInstance", 28}, {"RadioButtonInstance", 29}, {"Keyframe", 30},
        {"FontTextCommand", 31}, {"ColorTextCommand", 32}, {"OpacityShadowTextCommand", 33},
        {"OpacityTextCommand", 34}, {"BoldTextCommand", 35}, {"ItalicTextCommand", 36},
        {"UnderlineTextCommand", 37}, {"TextStringTextCommand", 38}, {"FontHeightTextCommand", 39},
        {"ShadowColorTextCommand", 40}, {"ShadowOffsetXTextCommand", 41}, {"ShadowOffsetYTextCommand", 42},
        {"OffsetXTextCommand", 43}, {"OffsetYTextCommand", 44}, {"TrackingTextCommand", 45},
        {"AreaInstanceTextCommand", 46}, {"InterpolationTextCommand", 47}, {"StringResource", 48},
        {"PageInstance", 49}, {"PageFocusable", 50}, {"VariantContainer", 51}, {"FullLink", 52},
        {"UserDataItem", 53}, {"ActionExecuter", 54}, {"ActionExecuterEvent", 55}, {"ActionExecuterInputable", 56},
        {"ActionExecuterFocusable", 57}, {"ActionExecuterPage", 58}, {"ActionExecuterEditbox", 59},
        {"ActionExecuterListbox", 60}, {"ActionExecuterPageInstance", 61}, {"ActionExecuterSlider", 62},
    };
    return indexes;
}

// Gives the fixed number of events a class adds to slot 63. Exact names are tested before the
// prefix, so ActionExecuterPage, ActionExecuterPageInstance and ActionExecuterSlider fall through
// to 16, while plain ActionExecuter and unrelated names get 0.
uint32_t EventCount(const std::string& cls) {
    if (cls == "ActionExecuterEvent") return 3;
    if (cls == "ActionExecuterInputable") return 11;
    if (cls == "ActionExecuterFocusable") return 15;
    if (cls == "ActionExecuterEditbox" || cls == "ActionExecuterListbox") return 17;
    if (cls.rfind("ActionExecuter", 0) == 0 && cls != "ActionExecuter") return 16;
    return 0;
}

// Picks the state layout that StateRecord writes for a widget's keyframes. ListBox, EditBox,
// Slider and the instance widgets land on ScaleState, as does a name not listed here, so a new
// rectangle-based widget needs its own line.
std::string StateClass(const std::string& widget) {
    if (widget == "Image") return "ImageState";
    if (widget == "Text") return "TextState";
    if (widget == "RichText") return "RichTextState";
    if (widget == "RectShape") return "RectShapeState";
    if (widget == "Placeholder") return "RectState";
    return "ScaleState";
}

// Besides naming the class to count, the answer decides whether ElementRecord appends navigation
// and an input type, which it does for anything but "Element". AreaInstance and
// AutonomousAreaInstance fall through to that and carry neither.
std::string ElementClass(const std::string& widget) {
    if (widget == "ButtonInstance" || widget == "ListBox" || widget == "EditBox" || widget == "Slider")
        return "Focusable";
    if (widget == "CheckBoxInstance") return "Checkable";
    if (widget == "RadioButtonInstance") return "Radioable";
    if (widget == "PageInstance") return "PageFocusable";
    return "Element";
}

// WidgetRecord uses the result just to recognise the one-link instance widgets. Its ListBox,
// EditBox and Slider branches loop over their own literal 3, 2 and 4, so a changed number must be
// changed in both places.
uint32_t LinkCount(const std::string& widget) {
    if (widget == "ListBox") return 3;
    if (widget == "EditBox") return 2;
    if (widget == "Slider") return 4;
    if (widget.find("Instance") != std::string::npos) return 1;
    return 0;
}

bool IsTextBase(const std::string& widget) { return widget == "Text" || widget == "RichText"; }

// The body only grows at its end, so the order of calls in each method is the file layout. An
// instance is good for one Finish call: neither body nor counts are reset, and a second call would
// append the body again and double the tallies.
class Out {
public:
    explicit Out(const Package& package) : m_package(package), m_counts(64, 0) {}

    void U8(uint8_t v) { m_body.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        // Shifting instead of copying memory fixes the byte order on any host: 0x12345678 becomes
        // 78 56 34 12.
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        // Copies the bit pattern instead of converting the value, so 1.5f is 0x3FC00000 and goes
        // out as 00 00 C0 3F.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // The length in bytes comes first and no terminator follows, so an empty string is four zero
    // bytes.
    void Narrow(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        m_body.insert(m_body.end(), text.begin(), text.end());
    }
    // The length counts UTF-16 units, not bytes or visible characters: u"Title" is 5 followed by
    // ten bytes, and a surrogate pair counts as two.
    void Wide(const std::u16string& text) {
        U32(static_cast<uint32_t>(text.size()));
        for (char16_t c : text) U16(static_cast<uint16_t>(c));
    }
    void Name(const std::string& name) { U32(NameId(name)); }
    // A class byte is the 1-based position in the package's class list. A name missing from the
    // list gives 0, and the last match wins if it is listed twice. A forced value of 0 or more
    // replaces the lookup, while the default of -1 keeps it.
    void Class(const std::string& name, int forced = -1) {
        if (forced >= 0) {
            U8(static_cast<uint8_t>(forced));
            return;
        }
        uint8_t byte = 0;
        for (size_t i = 0; i < m_package.classes.size(); ++i)
            if (m_package.classes[i] == name) byte = static_cast<uint8_t>(i + 1);
        U8(byte);
    }
    // A name without a slot is ignored, so a misspelt class shows up merely as a tally that stays
    // too low.
    void Count(const std::string& cls, uint32_t n = 1) {
        auto it = CountIndexes().find(cls);
        if (it != CountIndexes().end()) m_counts[it->second] += n;
    }

    // An empty link is just a two-byte zero count, with the class byte left out. A link with two
    // ids takes 2 + 1 + 8 = 11 bytes.
    void Link(const FullLink& link) {
        U16(static_cast<uint16_t>(link.ids.size()));
        if (link.ids.empty()) return;
        Class(link.targetClass);
        for (uint32_t id : link.ids) U32(id);
    }
    // A non-empty list counts as one container, however many entries it has. No payload length is
    // written, so the kind and the size of its payload must stay in step.
    void Items(const std::string& name, const std::vector<Item>& items) {
        Name(name);
        U32(static_cast<uint32_t>(items.size()));
        if (!items.empty()) Count("VariantContainer");
        for (const Item& item : items) {
            Count("UserDataItem");
            Name(item.name);
            U32(item.kind);
            switch (item.kind) {
                case 2: U32(item.word); break;
                case 7: F32(item.real); break;
                case 12: U8(static_cast<uint8_t>(item.word)); break;
                case 16: Narrow(item.text); break;
                case 17:
                case 18:
                case 21:
                    // Counted even when the link has no ids, unlike the container above.
                    Count("FullLink");
                    Link(item.link);
                    break;
                case 19:
                    U32(item.table);
                    U32(item.string);
                    break;
                // Other kinds, such as the 20 used in the sample, consist of a name and a kind
                // alone.
                default: break;
            }
        }
    }
    // An absent executer is a single zero byte and leaves the counts untouched.
    void Caller(bool present, const Executer& executer) {
        U8(present ? 1 : 0);
        if (!present) return;
        Class(executer.cls);
        Count(executer.cls);
        U32(static_cast<uint32_t>(executer.actions.size()));
        for (const Action& action : executer.actions) {
            Name(action.kind);
            // Going through Items means that an action's entries land in the same tallies as those
            // of areas and elements.
            Items(action.name, action.items);
        }
        const uint32_t events = EventCount(executer.cls);
        // The plain class ends after its actions, without even a zero list count, so anything in
        // its events is dropped.
        if (executer.cls == "ActionExecuter") return;
        // Adds the class's fixed number and not the number of lists: an ActionExecuterPage holding
        // three lists still adds 16.
        m_counts[63] += events;
        U32(static_cast<uint32_t>(executer.events.size()));
        for (const auto& list : executer.events) {
            U32(static_cast<uint32_t>(list.size()));
            for (uint32_t index : list) U32(index);
        }
    }
    // The area id exists only behind its flag, so the record is 7 bytes without it and 11 with it.
    void AreaLinkRecord(const AreaLink& link) {
        Class(link.strategy);
        U32(link.packageId);
        U8(link.hasArea ? 1 : 0);
        if (link.hasArea) U32(link.areaId);
        U8(link.duplicate ? 1 : 0);
    }
    // Callers emit a fixed number of slots, so a missing link must still leave its zero byte. Both
    // vectors may be shorter than that number: an index past the end of either one counts as
    // absent.
    void OptionalLink(const Widget& widget, uint32_t index) {
        const bool present = index < widget.hasLink.size() && widget.hasLink[index] && index < widget.links.size();
        U8(present ? 1 : 0);
        if (present) AreaLinkRecord(widget.links[index]);
    }
    void Reference(const Ref& ref) {
        U8(ref.present ? 1 : 0);
        if (!ref.present) return;
        U32(ref.id);
        Narrow(ref.package);
    }
    // The parameter type needs its namespace because inside the class the plain name means this
    // method.
    void Navigation(const std::vector<uiwrite::Navigation>& entries) {
        U32(static_cast<uint32_t>(entries.size()));
        for (const auto& entry : entries) {
            U8(entry.slot);
            U8(entry.direction);
            U32(entry.target);
        }
    }

    // After a shared 16-byte head, ScaleState takes position and scale in place of the rectangle
    // and returns at 28 bytes. RectState ends after the rectangle and the others add a tail. The
    // tails order their fields differently, ImageState putting the shadow before the corners and
    // RectShapeState after them, so they can't be merged.
    void StateRecord(const std::string& cls, const State& s) {
        Count(cls);
        U32(s.word);
        U32(s.colour);
        F32(s.rotation);
        // The cast keeps the two's complement bits of a negative value: -3 is written as FD FF.
        U16(static_cast<uint16_t>(s.originX));
        U16(static_cast<uint16_t>(s.originY));
        if (cls == "ScaleState") {
            U16(static_cast<uint16_t>(s.x));
            U16(static_cast<uint16_t>(s.y));
            F32(s.scaleX);
            F32(s.scaleY);
            return;
        }
        for (int16_t v : s.rect) U16(static_cast<uint16_t>(v));
        if (cls == "TextState" || cls == "RichTextState") {
            F32(s.relativeY);
            U16(static_cast<uint16_t>(s.absoluteY));
        }
        if (cls == "TextState") {
            U32(s.shadowColour);
            U16(s.fontSize);
            U8(static_cast<uint8_t>(s.shadowX));
            U8(static_cast<uint8_t>(s.shadowY));
            U16(static_cast<uint16_t>(s.leading));
            U16(static_cast<uint16_t>(s.tracking));
        } else if (cls == "RichTextState") {
            U32(static_cast<uint32_t>(s.commands.size()));
            for (const TextCommand& command : s.commands) CommandRecord(command);
        } else if (cls == "ImageState") {
            U32(s.shadowColour);
            U8(static_cast<uint8_t>(s.shadowX));
            U8(static_cast<uint8_t>(s.shadowY));
            for (float v : s.region) F32(v);
            U8(s.flipX ? 1 : 0);
            U8(s.flipY ? 1 : 0);
            U8(s.actualSize ? 1 : 0);
            for (uint32_t c : s.corners) U32(c);
        } else if (cls == "RectShapeState") {
            U8(s.outlineWeight);
            U32(s.outlineColour);
            for (uint32_t c : s.corners) U32(c);
            U32(s.shadowColour);
            U8(static_cast<uint8_t>(s.shadowX));
            U8(static_cast<uint8_t>(s.shadowY));
        }
    }
    // The class name alone selects which fields are written, and the others are ignored. A class
    // without a branch writes nothing after its class byte.
    void CommandRecord(const TextCommand& c) {
        Class(c.cls);
        Count(c.cls);
        const std::string& k = c.cls;
        if (k == "FontTextCommand") {
            Reference(c.family);
        } else if (k == "ColorTextCommand" || k == "ShadowColorTextCommand") {
            // Three bytes, lowest first, with the top byte dropped: 0x00AABBCC goes out as CC BB
            // AA.
            U8(static_cast<uint8_t>(c.value));
            U8(static_cast<uint8_t>(c.value >> 8));
            U8(static_cast<uint8_t>(c.value >> 16));
        } else if (k == "OpacityTextCommand" || k == "OpacityShadowTextCommand" || k == "BoldTextCommand" ||
                   k == "ItalicTextCommand" || k == "UnderlineTextCommand" || k == "ShadowOffsetXTextCommand" ||
                   k == "ShadowOffsetYTextCommand") {
            U8(static_cast<uint8_t>(c.value));
        } else if (k == "TextStringTextCommand" || k == "FontHeightTextCommand" || k == "TrackingTextCommand") {
            U16(static_cast<uint16_t>(c.value));
        } else if (k == "OffsetXTextCommand" || k == "OffsetYTextCommand") {
            F32(c.real);
        } else if (k == "InterpolationTextCommand") {
            U32(c.value);
        } else if (k == "AreaInstanceTextCommand") {
            U8(c.hasLink ? 1 : 0);
            if (c.hasLink) AreaLinkRecord(c.link);
            U32(c.value);
            // Both floats come from the same field, so they can't differ.
            F32(c.real);
            F32(c.real);
        }
    }
    // Writes the part that depends on the widget class. Placeholder matches no branch and adds no
    // bytes, yet it is counted.
    void WidgetRecord(const std::string& cls, const Widget& w) {
        Count(cls);
        if (IsTextBase(cls)) {
            U8(w.useStringId ? 1 : 0);
            // The id pair takes the place of the text; the two are not written together.
            if (w.useStringId) {
                U32(w.tableId);
                U32(w.stringId);
            } else {
                Wide(w.text);
            }
            U32(w.alignH);
            U32(w.alignV);
            U8(w.wrap);
            U8(w.clip);
            U8(w.ellipsis);
            U8(w.fit);
            U8(w.hasSlider ? 1 : 0);
            if (w.hasSlider) U32(w.sliderId);
            if (cls == "Text") {
                Reference(w.family);
                U8(w.bold);
                U8(w.italic);
                U8(w.underline);
                U32(w.blending);
                U8(w.alphaFirst);
            }
        } else if (cls == "Image") {
            Reference(w.material);
            U32(w.blending);
            U8(w.alphaFirst);
            U32(w.addressU);
            U32(w.addressV);
        } else if (cls == "RectShape") {
            U8(w.outline);
            U8(w.filled);
            U32(w.blending);
        } else if (cls == "ListBox") {
            U8(w.spacing);
            U8(w.wrapSelection);
            U8(w.slideSelection);
            U8(w.horizontal);
            U8(w.autoCentre);
            U8(w.maxItems);
            U32(w.headerFooter);
            U8(w.hasSlider ? 1 : 0);
            if (w.hasSlider) U32(w.sliderId);
            for (uint32_t i = 0; i < 3; ++i) OptionalLink(w, i);
        } else if (cls == "EditBox") {
            U32(w.stringLimit);
            U8(w.hasPassword ? 1 : 0);
            if (w.hasPassword) U16(static_cast<uint16_t>(w.password));
            for (uint32_t i = 0; i < 2; ++i) OptionalLink(w, i);
        } else if (cls == "Slider") {
            U32(static_cast<uint32_t>(w.minimum));
            U32(static_cast<uint32_t>(w.maximum));
            U32(static_cast<uint32_t>(w.margin));
            U32(w.orientation);
            U32(w.order);
            U8(w.snapping);
            for (uint32_t i = 0; i < 4; ++i) OptionalLink(w, i);
        } else if (LinkCount(cls) == 1) {
            Wide(w.label);
            Reference(w.material);
            OptionalLink(w, 0);
            U32(static_cast<uint32_t>(w.frameOffset));
            // This list belongs to the widget. The element's own navigation is separate, and
            // ElementRecord writes it afterwards for PageInstance too.
            if (cls == "PageInstance") Navigation(w.navigation);
        }
    }
    void ElementRecord(const Element& e) {
        // classByte may override the byte written here, but everything below still follows
        // widgetClass, so the byte and the record layout can be made to differ.
        Class(e.widgetClass, e.classByte);
        const std::string elementClass = ElementClass(e.widgetClass);
        Count(elementClass);
        Items(e.name, e.items);
        Caller(e.hasCaller, e.caller);
        U8(e.disabled);
        U8(e.duplicated);
        U32(e.value);
        U32(static_cast<uint32_t>(e.keyframes.size()));
        // StateRecord counts one state per keyframe and the next line adds one more, so two
        // keyframes give a tally of three although two states are written.
        const std::string stateClass = StateClass(e.widgetClass);
        Count(stateClass);  // the widget's current state
        for (const Keyframe& k : e.keyframes) {
            Count("Keyframe");
            Name(k.name);
            Caller(k.hasCaller, k.caller);
            U32(k.frame);
            U32(k.interpolation);
            StateRecord(stateClass, k.state);
        }
        WidgetRecord(e.widgetClass, e.widget);
        if (elementClass != "Element") {
            Navigation(e.navigation);
            U8(e.inputType);
        }
    }
    // The elements sit in front of the rectangle and the class-specific tail, so the offsets of
    // those depend on the size of every element.
    void AreaRecord(const Area& a) {
        Class(a.cls, a.classByte);
        Count(a.cls);
        Items(a.name, a.items);
        Caller(a.hasCaller, a.caller);
        U32(a.rate);
        U32(a.start);
        U32(static_cast<uint32_t>(a.elements.size()));
        for (const Element& e : a.elements) ElementRecord(e);
        for (int16_t v : a.rect) U16(static_cast<uint16_t>(v));
        if (a.cls == "Page") {
            U32(static_cast<uint32_t>(a.focus.size()));
            for (const auto& [slot, id] : a.focus) {
                U8(slot);
                U32(id);
            }
            U8(a.singleSelection ? 1 : 0);
        } else if (a.cls == "Button" || a.cls == "CheckBox") {
            const size_t n = a.cls == "Button" ? 6 : 12;
            // The number of values is fixed: a short list is padded with 0 and extra entries are
            // dropped. A Button with frames {0, 1, 2} writes 0, 1, 2, 0, 0, 0.
            for (size_t i = 0; i < n; ++i) U32(i < a.frames.size() ? a.frames[i] : 0);
        } else if (a.cls == "Cursor") {
            U16(static_cast<uint16_t>(a.hotX));
            U16(static_cast<uint16_t>(a.hotY));
        }
    }

    Bytes Finish() {
        const Package& p = m_package;
        Items(p.name, p.items);
        U16(p.width);
        U16(p.height);
        U16(static_cast<uint16_t>(p.offsetX));
        U16(static_cast<uint16_t>(p.offsetY));
        U32(static_cast<uint32_t>(p.materials.size()));
        uint32_t textures = p.textures;
        // A count set in the package wins. With 0, the materials that name a file are counted, so
        // one with "backdrop.dds" and one with an empty file give 1.
        if (textures == 0)
            for (const Material& m : p.materials) textures += m.file.empty() ? 0 : 1;
        U32(textures);
        for (const Material& m : p.materials) {
            Name(m.name);
            Narrow(m.file);
            for (float v : m.region) F32(v);
        }
        U32(static_cast<uint32_t>(p.fonts.size()));
        for (const PackageFont& f : p.fonts) {
            Class(f.cls);
            Narrow(f.name);
            // External fonts carry two more numbers between name and alias; for other classes they
            // are not written.
            if (f.cls == "ExternalFont") {
                U32(f.height);
                U32(f.extra);
            }
            Narrow(f.alias);
        }
        U32(static_cast<uint32_t>(p.sharedFonts.size()));
        for (const SharedFont& f : p.sharedFonts) {
            Class(f.cls);
            Narrow(f.name);
            Narrow(f.file);
        }
        U32(static_cast<uint32_t>(p.families.size()));
        for (const FontFamily& f : p.families) {
            Name(f.name);
            Narrow(f.font);
            // A family without a font has no package field at all, not even an empty one.
            if (!f.font.empty()) Narrow(f.package);
        }
        U32(static_cast<uint32_t>(p.areas.size()));
        for (const Area& a : p.areas) AreaRecord(a);
        U8(p.hasStrings ? 1 : 0);
        if (p.hasStrings) {
            U32(p.stringTableId);
            U32(static_cast<uint32_t>(p.strings.size()));
            for (const String& s : p.strings) {
                Count("StringResource");
                U32(s.id);
                Wide(s.text);
            }
        }
        U8(p.hasGenerics ? 1 : 0);
        if (p.hasGenerics) {
            Name(p.genericTableName);
            U32(static_cast<uint32_t>(p.generics.size()));
            for (const GenericObject& g : p.generics) {
                Name(g.name);
                Link(g.link);
            }
        }
        Narrow(p.packageMaterial);

        Bytes out(p.tag.begin(), p.tag.end());
        // Pads a short tag with zeros and cuts a long one, so the marker starts at offset 5. The
        // fixed part is 5 + 4 + 4 + 1 + 1 = 15 bytes. With the 53 default classes the body begins
        // at 15 + 212 + 256 = 483.
        out.resize(5, 0);
        auto put32 = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put32(p.marker);
        put32(p.version);
        out.push_back(0);
        // One more than the list, because class byte 0 is not a position in it. The byte has room
        // for 254 listed classes.
        out.push_back(static_cast<uint8_t>(p.classes.size() + 1));
        // Must keep the order that Class searches. An empty entry writes 0 but holds its place, so
        // the bytes of later classes don't shift.
        for (const std::string& cls : p.classes) put32(cls.empty() ? 0 : NameId(cls));
        for (uint32_t c : m_counts) put32(c);
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }
    // Zeros until Finish has run.
    const std::vector<uint32_t>& GetCounts() const { return m_counts; }

private:
    // Held by reference, so the package must outlive the writer.
    const Package& m_package;
    std::vector<uint32_t> m_counts;
    Bytes m_body;
};

}  // namespace

// The position decides the class byte, from Area as 1 to PixmapFont as 53. Inserting a name in the
// middle renumbers those after it; the header table comes from the same list and follows along.
std::vector<std::string> Package::DefaultClasses() {
    return {"Area", "Page", "Button", "CheckBox", "Cursor", "Image", "Text", "RichText", "RectShape", "EditBox",
            "ListBox", "Slider", "Placeholder", "AreaInstance", "AutonomousAreaInstance", "ButtonInstance",
            "CheckBoxInstance", "RadioButtonInstance", "PageInstance", "Element", "Keyframe", "ActionExecuter",
            "ActionExecuterEvent", "ActionExecuterInputable", "ActionExecuterFocusable", "ActionExecuterPage",
            "ActionExecuterEditbox", "ActionExecuterListbox", "ActionExecuterPageInstance", "ActionExecuterSlider",
            "FontTextCommand", "ColorTextCommand", "OpacityShadowTextCommand", "OpacityTextCommand",
            "BoldTextCommand", "ItalicTextCommand", "UnderlineTextCommand", "TextStringTextCommand",
            "FontHeightTextCommand", "ShadowColorTextCommand", "ShadowOffsetXTextCommand",
            "ShadowOffsetYTextCommand", "OffsetXTextCommand", "OffsetYTextCommand", "TrackingTextCommand",
            "AreaInstanceTextCommand", "InterpolationTextCommand", "NoTimingStrategy", "TickTimingStrategy",
            "SyncTimingStrategy", "EventTriggeredTimingStrategy", "ExternalFont", "PixmapFont"};
}

// Definitions, links and the class table share this hash, so an id must be made from exactly the
// spelling used where the target is named.
uint32_t NameId(const std::string& name) { return quarn::HashName(name.c_str(), static_cast<uint32_t>(name.size())); }

Bytes Write(const Package& package) {
    Out out(package);
    // The counts are known once the body is written; Finish puts them first.
    return out.Finish();
}

// Does a complete write and drops the bytes, since the tallies arise only as its side effect.
// Returning by value copies them before the local writer is destroyed.
std::vector<uint32_t> Counts(const Package& package) {
    Out out(package);
    out.Finish();
    return out.GetCounts();
}

// A size beyond the end gives back the whole buffer.
Bytes Cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + std::min(size, bytes.size())); }

// In a ten-byte buffer offset 6 is written and offset 7 changes nothing, so no value is written in
// part.
void Patch32(Bytes& bytes, size_t offset, uint32_t value) {
    if (offset + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace uiwrite
