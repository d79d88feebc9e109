#pragma once
// The UI framework's binding to the engine: the binding engine (the framework
// engine as the game runs it, with the page stacks the game drives, the key
// table of pad input and the table of UI packages loaded from the bigfile),
// the loaders of the three UI record types, the packages' life with the
// worlds, and the binding's registries, which a heap compaction walks.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "ui/binding/detail/GUI_Commands.h"
#include "ui/package/Packages.h"
#include "ui/widgets/Widgets.h"
#include "engine/foundation/bigfile/BIG.h"

// Two package record types and the bitmap font's.
constexpr uint16_t GUI_k_TypePackage = 13549;
constexpr uint16_t GUI_k_TypeBinaryPackage = 13538;
constexpr uint16_t GUI_k_TypeFont = 13524;

namespace quarn {

class Handler;

// One entry of the package table. A slot id must fit the 9 bits an object id
// gives it, so the table holds at most 512 entries.
struct PackageSlot {
    uint32_t m_ulKey;       // bigfile key; -1 when the entry is free
    uint32_t m_ulSlotId;    // the entry's index
    Package* m_pPackage;    // null when the entry is free
    int32_t m_lRefCount;    // worlds that acquired the package
};

// A pad button's UI key: the key code sent to the input stacks and the
// value of the UI event posted with it. Key code 0 posts nothing.
struct KeyPair {
    int32_t m_lKeyCode;
    int32_t m_lEventValue;
};

// A character that text draws as an engine texture in place of its glyph.
struct TextIcon {
    uint16_t m_uwCharacter;
    void* m_pTexture;
};

// The binding engine: one, from the framework allocator, and the framework's
// engine singleton for as long as it lives. Display stack 0 and the display
// size are the framework engine's.
class EngineZQV : public Engine {
public:
    static constexpr uint32_t kKeyPairs = 16;
    static constexpr uint32_t kTextIcons = 32;
    static constexpr uint32_t kMaxSlots = 512;

    // Makes the framework's factories and services and registers the engine.
    EngineZQV();
    EngineZQV(const EngineZQV&) = delete;
    EngineZQV& operator=(const EngineZQV&) = delete;
    // Clears the stacks, releases every package and the services it made.
    ~EngineZQV() override;

    // The engine's release: counts the package's table entry down and
    // unloads the package when no world holds it and none of its pages is
    // displayed. A package without a table entry is left alone.
    void Unload(Package*& package) override { ReleasePackage(package); }
    void ReleasePackage(Package*& package);

    // Loads the package whose bytes the current reader holds, under this
    // key; its slot id, or -1 when it does not load or no slot id is left.
    int32_t LoadPackageByKey(uint32_t ulKey);

    // The slot id of the loaded package of the key, -1 when none.
    int32_t FindSlotByKey(uint32_t ulKey) const;
    // The table entry holding the package of the key; none when not loaded.
    PackageSlot* FindEntryByKey(uint32_t ulKey);
    uint32_t GetSlotCount() const { return m_stPackages.m_ulCount; }
    PackageSlot* GetSlot(uint32_t index) const {
        return index < m_stPackages.m_ulCount ? BAS_fn_pGetElement(&m_stPackages, index) : nullptr;
    }
    // Packages in the table now.
    uint32_t CountLoadedSlots() const;
    // Releases every package whatever its count; one that the table does
    // not know goes through the framework's own unload, so that none stays.
    void ReleaseEveryPackage();

    // Stacks 0 to 2; none for another index.
    PageStack* GetDisplayStack(int32_t lIndex);
    PageStack* GetInputStack(int32_t lIndex);

    // The binding engine, when the framework's engine is one.
    static EngineZQV* Get();

    KeyPair m_astKeyPairs[kKeyPairs] = {};
    TextIcon m_astTextIcons[kTextIcons] = {};
    float m_fIconScale = 1.3f;
    Handler* m_pEventHandler = nullptr;
    Handler* m_pDrawHandler = nullptr;
    Handler* m_pPageHandler = nullptr;
    PageStack m_oDisplayStack1{1, 1};
    PageStack m_oDisplayStack2{1, 1};
    PageStack m_oInputStack0{1, 1};
    PageStack m_oInputStack1{1, 1};
    PageStack m_oInputStack2{1, 1};
    // Input stack of each UI input slot while routing is on; start at
    // stack 0, the one every slot reads without routing.
    uint8_t m_aucInputRouting[3] = {0, 0, 0};
    uint32_t m_ulStickRepeatFrames = 3;
    float m_fStickDeadZone = 0.3f;
    uint8_t m_ucPollAllPads = 0;
    uint8_t m_ucInputRouting = 0;
    uint16_t m_auwPointer[2] = {0, 0};
    int32_t m_alJitter[2] = {0, 0};
    int32_t m_lScreenOffsetX = 0;
    int32_t m_lScreenOffsetExtra = 0;
    uint8_t m_ucJitterOn = 0;
    uint16_t m_uwJitterAmplitude = 2;
    uint8_t m_ucInputSlot = 0;
    // On the engine heap.
    BAS_st_Array<PackageSlot> m_stPackages{};
    int32_t m_lNextFreeSlot = -1;
    // Ids of the stacks a world restart leaves alone; -1 keeps all of them.
    // On the engine heap.
    BAS_st_Array<int32_t> m_stPreservedInputStacks{};
    BAS_st_Array<int32_t> m_stPreservedDisplayStacks{};

private:
    void ClearListBoxes(Package* package);
};

// Releases the world's packages, last key first.
void ReleasePackages(int32_t count, EngineZQV* engine, const uint32_t* keys);
// Re-attaches every loaded package to its bigfile key, so that a world
// loaded next finds its packages loaded.
void RelinkLoadedPackages(EngineZQV* engine);
// Renderer close: every package released, whatever its count.
void ReleaseAllPackages(EngineZQV* engine);
// Empties the UI event list, then the page stacks of one index: -1 every
// stack, 0 to 2 display stack and input stack of that index. The preserved
// lists are not read. A stack is emptied whatever the levels of its pages.
void ClearPageStacks(int32_t lStack, EngineZQV* engine);
// Empties the UI event list, then every page stack that the preserved lists
// do not name (-1 in a list keeps all the stacks of its kind). A world
// restart calls it. Nothing but the event list without an engine.
void ResetPageStacks(EngineZQV* engine);

}  // namespace quarn

// What the run report's UI line shows.
struct GUI_st_RunCounts {
    uint32_t m_ulMostPackages;    // the most UI packages loaded at once
    uint32_t m_ulFonts;           // fonts loaded
    uint32_t m_ulCommandsRun;     // queued UI commands executed
    uint32_t m_ulFramesDrawn;     // frames whose UI draw met a non-empty display stack
    uint32_t m_ulQuads;           // UI quads drawn
    uint32_t m_ulDraws;           // draw calls they took
    uint32_t m_ulGlyphs;          // glyphs drawn
    uint32_t m_ulKeysPosted;      // key downs and ups of pad buttons and sticks posted to the input stacks
    uint32_t m_ulKeysMapped;      // key tests the key mapper answered with a match
};
extern GUI_st_RunCounts GUI_g_stRunCounts;

// Live objects of the binding, each listed while it exists so that a heap
// compaction reaches the engine-heap pointers it keeps. Swap-removal.
struct GUI_st_Registry {
    void Add(void* object);
    void Remove(void* object);
    void Free();
    BAS_st_Array<void*> m_stEntries{};
};
extern GUI_st_Registry GUI_g_stEngineRegistry;
extern GUI_st_Registry GUI_g_stReaderRegistry;
extern GUI_st_Registry GUI_g_stMaterialRegistry;
extern GUI_st_Registry GUI_g_stFontRegistry;

// Empties the registries, makes the binding engine (the framework's engine
// singleton) when there is none and sets its key pairs; with the flag set,
// binds the three UI record types to their loaders (once).
void GUI_fn_vInitEngineBinding(bool bRegisterLoaders);
// The package loader (both package types) and the font loader.
void* GUI_fn_lLoadPackage(int32_t lEntry, const LOA_st_LoadContext& roContext);
void* GUI_fn_lLoadFont(int32_t lEntry, const LOA_st_LoadContext& roContext);

// A world's load acquires the packages of its keys: loaded ones are counted
// at once, the rest one by one as their loads complete.
int32_t GUI_fn_lAcquirePackages(int32_t lCount, const uint32_t* pulKeys);

// The UI's built-in textures: none are made until the UI draws.
void GUI_fn_vReleaseBuiltInTextures();
// Deletes the binding engine (nothing when there is none), then frees the
// engine registry.
void GUI_fn_vDeleteEngineObject();
// Relocation step of the binding after a heap compaction: its lists, the
// registries and what their objects keep on the engine heap, the command
// queue and the UI event list.
void GUI_fn_vRelocateBinding();
