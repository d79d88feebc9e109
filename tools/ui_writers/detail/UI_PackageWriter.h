#pragma once
// Writer of binary UI packages: a package is described as plain data (areas
// with their elements, keyframes, states, widgets and executers, materials,
// fonts, strings, generic objects) and written as the loader reads it. The
// 64 class counts are computed from what is written. Helpers cut a written
// package or patch one of its fields, for the damaged variants.
#include <cstdint>
#include <string>
#include <vector>

namespace uiwrite {

using Bytes = std::vector<uint8_t>;

// A path of ids from a package down to its target.
struct FullLink {
    std::string targetClass;  // "Area", "Element", "Keyframe"; empty with no ids
    std::vector<uint32_t> ids;
};

// A user-data item; the value fields used depend on the kind.
struct Item {
    std::string name;
    uint32_t kind = 2;
    uint32_t word = 0;  // kinds 2, 12 (byte)
    float real = 0.0f;  // kind 7
    std::string text;   // kind 16
    FullLink link;      // kinds 17, 18, 21
    uint32_t table = 0, string = 0;  // kind 19
};

struct AreaLink {
    std::string strategy = "TickTimingStrategy";
    uint32_t packageId = 0;
    bool hasArea = false;
    uint32_t areaId = 0;
    bool duplicate = false;
};

// A material or font-family reference (absent unless present).
struct Ref {
    bool present = false;
    uint32_t id = 0;
    std::string package;
};

struct Action {
    std::string kind = "Stop";  // its key is the CRC-32 of the kind name
    std::string name;
    std::vector<Item> items;
};

struct Executer {
    std::string cls = "ActionExecuterEvent";
    std::vector<Action> actions;
    std::vector<std::vector<uint32_t>> events;  // per event, its action indexes in file order
};

struct TextCommand {
    std::string cls;
    uint32_t value = 0;  // the command's integer value (bytes, colours, lengths, types)
    float real = 0.0f;   // offsets and scales
    Ref family;          // FontTextCommand
    bool hasLink = false;
    AreaLink link;       // AreaInstanceTextCommand
};

// Every value any state class stores; the writer writes those of the
// state class of the element's widget.
struct State {
    uint32_t word = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float rotation = 0.0f;
    int16_t originX = 0, originY = 0;
    int16_t x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    int16_t rect[4] = {0, 20, 0, 20};  // left, right, top, bottom
    float relativeY = 0.0f;
    int16_t absoluteY = 0;
    uint32_t shadowColour = 0;
    int8_t shadowX = 0, shadowY = 0;
    uint16_t fontSize = 10;
    int16_t leading = 10, tracking = 0;
    std::vector<TextCommand> commands;
    float region[4] = {0, 0, 1, 1};
    bool flipX = false, flipY = false, actualSize = false;
    uint32_t corners[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t outlineWeight = 0;
    uint32_t outlineColour = 0;
};

struct Keyframe {
    std::string name;
    bool hasCaller = false;
    Executer caller;
    uint32_t frame = 0;
    uint32_t interpolation = 0;
    State state;
};

struct Navigation {
    uint8_t slot = 0, direction = 0;
    uint32_t target = 0;
};

// Every widget field; the record of the widget class is written.
struct Widget {
    // Texts.
    bool useStringId = false;
    uint32_t tableId = 0, stringId = 0;
    std::u16string text;
    uint32_t alignH = 0, alignV = 0;
    bool wrap = false, clip = false, ellipsis = false, fit = false;
    bool hasSlider = false;
    uint32_t sliderId = 0;
    Ref family;
    bool bold = false, italic = false, underline = false;
    uint32_t blending = 0;
    bool alphaFirst = false;
    // Images.
    Ref material;
    uint32_t addressU = 0, addressV = 0;
    // Shapes.
    bool outline = false, filled = true;
    // List boxes.
    uint8_t spacing = 0;
    bool wrapSelection = false, slideSelection = false, horizontal = false, autoCentre = false;
    uint8_t maxItems = 0;
    uint32_t headerFooter = 0;
    // Edit boxes.
    uint32_t stringLimit = 0;
    bool hasPassword = false;
    char16_t password = u'*';
    // Sliders.
    int32_t minimum = 0, maximum = 100, margin = 0;
    uint32_t orientation = 0, order = 0;
    bool snapping = false;
    // Area instances.
    std::u16string label;
    int32_t frameOffset = 0;
    // The embedded area links, in the class's order (absent past the list).
    std::vector<bool> hasLink;
    std::vector<AreaLink> links;
    // Page instances.
    std::vector<Navigation> navigation;
};

struct Element {
    std::string widgetClass = "RectShape";
    int classByte = -1;  // written in place of the class's byte when 0 or more
    std::string name;
    std::vector<Item> items;
    bool hasCaller = false;
    Executer caller;
    uint8_t disabled = 0, duplicated = 0;
    uint32_t value = 0;
    std::vector<Keyframe> keyframes = {Keyframe{}};
    Widget widget;
    // Focusable elements.
    std::vector<Navigation> navigation;
    uint8_t inputType = 255;
};

struct Area {
    std::string cls = "Area";
    int classByte = -1;
    std::string name;
    std::vector<Item> items;
    bool hasCaller = false;
    Executer caller;
    uint32_t rate = 25, start = 0;
    std::vector<Element> elements;
    int16_t rect[4] = {0, 0, 0, 0};
    // Pages.
    std::vector<std::pair<uint8_t, uint32_t>> focus;
    bool singleSelection = false;
    // Buttons (6) and check boxes (12).
    std::vector<uint32_t> frames;
    // Cursors.
    int16_t hotX = 0, hotY = 0;
};

struct Material {
    std::string name;
    std::string file;
    float region[4] = {0, 0, 1, 1};
};

struct PackageFont {
    std::string cls = "ExternalFont";
    std::string name, alias;
    uint32_t height = 12, extra = 0;
};

struct SharedFont {
    std::string cls = "PixmapFont";
    std::string name, file;
};

struct FontFamily {
    std::string name;
    std::string font, package;  // the font reference
};

struct String {
    uint32_t id = 0;
    std::u16string text;
};

struct GenericObject {
    std::string name;
    FullLink link;
};

struct Package {
    // Header.
    std::string tag = "QUARN";
    uint32_t marker = 0xAB000000u;
    uint32_t version = 1300000;
    std::vector<std::string> classes = DefaultClasses();
    // Body.
    std::string name;
    std::vector<Item> items;
    uint16_t width = 640, height = 480;
    int16_t offsetX = 0, offsetY = 0;
    std::vector<Material> materials;
    uint32_t textures = 0;  // when 0: the materials with a file
    std::vector<PackageFont> fonts;
    std::vector<SharedFont> sharedFonts;
    std::vector<FontFamily> families;
    std::vector<Area> areas;
    bool hasStrings = false;
    uint32_t stringTableId = 0;
    std::vector<String> strings;
    bool hasGenerics = false;
    std::string genericTableName;
    std::vector<GenericObject> generics;
    std::string packageMaterial;

    // Every class the loader reads, for the class table (byte = index + 1).
    static std::vector<std::string> DefaultClasses();
};

// The CRC-32 the framework names things by.
uint32_t NameId(const std::string& name);

// The package's bytes.
Bytes Write(const Package& package);
// The class counts the writer computed for the package (64 entries).
std::vector<uint32_t> Counts(const Package& package);
// The first `size` bytes.
Bytes Cut(const Bytes& bytes, size_t size);
// Overwrites the little-endian 32-bit value at the offset (nothing past the end).
void Patch32(Bytes& bytes, size_t offset, uint32_t value);
// A package that uses every record family of the format.
Package Sample();
// A playable menu: its root area's Loaded event pushes page "main" (three
// buttons in a ring, a check box, two radio buttons, a page inside the page,
// a looping rectangle); "options" pushes "panel", whose "back" pops it; a
// cursor area.
Package Menu();
// The same menu in a package of that name, its main page named so; without
// the root area, nothing pushes the main page when the package loads.
Package Menu(const std::string& packageName, const std::string& mainPage, bool withRoot);

// The sample bigfile's package: the menu without its root, whose main page
// kSamplePageName also holds a picture, a panel, the plain text "caption"
// on the shared bitmap font (its text from the package's string table), a
// rich text, a title and an edit box.
inline constexpr const char* kSamplePageName = "SamplePage";
inline constexpr const char* kSampleCaptionName = "caption";
// The sample package's string table and the caption's string in it.
inline constexpr uint32_t kSampleStringTable = 1;
inline constexpr uint32_t kSampleCaptionString = 1;
Package SamplePage();

}  // namespace uiwrite
