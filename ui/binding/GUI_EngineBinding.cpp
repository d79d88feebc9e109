/*
 * Keeps the UI engine object, its page stacks and its counted table of loaded packages.
 * GUI_fn_lAcquirePackages requests packages by key; the loader GUI_fn_lLoadPackage has
 * LoadPackageByKey enter a package in a slot, and OnPackageLoaded then counts the reference and
 * requests the next key. ReleasePackages takes references back, and the last one unloads the
 * package unless a page of it is displayed. The slot number is the low part of an object id, which
 * is how FindIdTable gets from an id to its package. GUI_fn_vInitEngineBinding must run before the
 * rest, as EngineZQV::Get answers null until an engine is made and set.
 */
#include "ui/binding/detail/GUI_EngineBinding.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/binding/detail/GUI_Frame.h"
#include "ui/binding/detail/GUI_KeyMapper.h"
#include "ui/binding/detail/GUI_Materials.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/binding/detail/GUI_UIEventList.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

GUI_st_RunCounts GUI_g_stRunCounts{};
// Holds the live EngineZQV objects: the constructor enters itself and the destructor takes itself
// out. EngineZQV::Get trusts a pointer to be an EngineZQV only when it finds it here.
GUI_st_Registry GUI_g_stEngineRegistry{};
GUI_st_Registry GUI_g_stReaderRegistry{};
GUI_st_Registry GUI_g_stMaterialRegistry{};
GUI_st_Registry GUI_g_stFontRegistry{};

// ---- Registries ------------------------------------------------------------------------------

void GUI_st_Registry::Add(void* object) {
    // Capacities in steps of four entries: objects come and go in small numbers.
    const uint32_t needed = m_stEntries.m_ulCount + 1;
    // Rounds up to a multiple of four: a fifth entry gives (5 + 3) & ~3 = 8, so entries six to
    // eight then need no new storage.
    if (needed > m_stEntries.m_ulCapacity) BAS_fn_vSetCapacity(&m_stEntries, (needed + 3u) & ~3u);
    BAS_fn_ulPushValue(&m_stEntries, &object);
}

void GUI_st_Registry::Remove(void* object) { BAS_fn_ulFindAndSwapRemove(&m_stEntries, &object); }

void GUI_st_Registry::Free() { BAS_fn_vFreeArray(&m_stEntries); }

namespace quarn {

namespace {

// Marks a slot whose package was unloaded. EntryKey answers the same value when it has no entry,
// but the searches by key also test m_pPackage, so a freed slot is not found by it.
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// Pad buttons 0-15 (6 and 7 send nothing): the arrows, then the face and
// shoulder buttons. Entries 0-3 serve the stick too.
constexpr KeyPair kStartKeyPairs[EngineZQV::kKeyPairs] = {
    {38, 38},   {40, 40},   {37, 37},   {39, 39},   {779, 51},  {778, 52},  {0, 0},     {0, 0},
    {768, 47},  {770, 48},  {769, 49},  {771, 50},  {773, 53},  {775, 54},  {772, 56},  {774, 55},
};

// The clears pop at level 0 until no page at or below it is left; pages
// pushed above level 0 are then taken from the top, so that the stack ends
// empty.
void EmptyStack(PageStack* stack) {
    if (!stack) return;
    // The count is read anew on each turn because it decides the next step: a level 0 pop that
    // leaves it unchanged shows that the remaining pages lie above level 0, and the second pop
    // reaches them.
    for (uint32_t count = stack->GetPageCount(); count != 0; count = stack->GetPageCount()) {
        stack->PopPage(0, 0);
        if (stack->GetPageCount() == count) stack->PopPage(0, INT8_MAX);
    }
}

bool ListHolds(const BAS_st_Array<int32_t>* list, int32_t id) {
    uint32_t index;
    return BAS_fn_bFindValue(list, &id, &index);
}

// Whether one of the package's pages is on display stack 0, 1 or 2 (pages
// compared by name Id, as copies of a page carry its Id).
bool IsDisplayed(EngineZQV* engine, const Package* package) {
    // The input stacks are not looked at: a page that is on an input stack alone does not keep its
    // package loaded.
    for (int32_t s = 0; s < 3; ++s) {
        const PageStack* stack = engine->GetDisplayStack(s);
        for (uint32_t i = 0; stack && i < stack->GetPageCount(); ++i) {
            const Page* page = stack->GetPage(i);
            if (!page) continue;
            for (const Area* area : package->m_Areas)
                if (area && area->GetId() == page->GetId()) return true;
        }
    }
    return false;
}

}  // namespace

// ---- The engine --------------------------------------------------------------------------------

EngineZQV::EngineZQV() {
    // The factories come first and the other services after them; the destructor takes them all
    // down in the reverse order. A service added here needs its matching step there.
    Factory::Create(new PackageFactory(), new AreaFactory(), new ElementFactory(), new KeyframeFactory(),
                    new StateFactory(), new WidgetFactoryZQV(), new VisitorFactoryKOLM(), new ActionExecuterFactory(),
                    new SerializerFactory(), new TextCommandFactory(), new StringFactory(),
                    new LoadingPostProcessFactory(), new HandlerFactory(), new GenericObjectFactory());
    Render::SetInstance(new RenderKOLM());
    MatrixStack::SetInstance(new MatrixStackKOLM());
    Interpolator::SetInstance(new Interpolator(300));
    FontServer::SetInstance(new FontServer(new FontFactoryZQV()));
    FileFactory::SetInstance(new FileFactoryZQV());
    KeyMapper::SetInstance(new KeyMapperKOLM());
    GUI_g_stUIEventList.Clear();
    // Being listed is half of what Get asks for. The other half, being the framework's current
    // instance, is set by GUI_fn_vInitEngineBinding after this constructor has returned.
    GUI_g_stEngineRegistry.Add(this);
}

// The order matters. The stacks are emptied first, because they point at pages that the packages
// own and because ReleasePackage keeps a package whose page is displayed. Fonts follow the
// packages, when those no longer use them, and the services go after both.
EngineZQV::~EngineZQV() {
    ClearPageStacks(-1, this);
    ReleaseEveryPackage();
    if (FontServer* fonts = FontServer::Get()) fonts->ReleaseUnusedFonts();
    delete KeyMapper::Get();
    KeyMapper::SetInstance(nullptr);
    delete FileFactory::Get();
    FileFactory::SetInstance(nullptr);
    // The server owns its font factory.
    delete FontServer::Get();
    FontServer::SetInstance(nullptr);
    delete Interpolator::Get();
    Interpolator::SetInstance(nullptr);
    delete MatrixStack::Get();
    MatrixStack::SetInstance(nullptr);
    delete Render::Get();
    Render::SetInstance(nullptr);
    GUI_g_stUIEventList.Clear();
    for (Handler** handler : {&m_pEventHandler, &m_pDrawHandler, &m_pPageHandler}) {
        if (*handler) (*handler)->Release();
        *handler = nullptr;
    }
    BAS_fn_vFreeArray(&m_stPackages);
    BAS_fn_vFreeArray(&m_stPreservedInputStacks);
    BAS_fn_vFreeArray(&m_stPreservedDisplayStacks);
    GUI_g_stEngineRegistry.Remove(this);
    // The framework's instance is cleared only if it is this engine, so that deleting an engine
    // that is not the current one leaves the current one in place.
    if (Engine::Get() == this) Engine::SetInstance(nullptr);
    // The stacks' pages belong to the packages, gone now; the factories go
    // last, after everything they made.
    Factory::Destroy();
}

// The framework's instance may be an engine that is not an EngineZQV, so it is looked up in the
// registry before it is handed out, and null is the answer when it is not listed. The pointer is
// cast to EngineZQV before the comparison because the constructor stored its address as that type,
// and a base class pointer may differ from it.
EngineZQV* EngineZQV::Get() {
    Engine* engine = Engine::Get();
    if (!engine) return nullptr;
    const BAS_st_Array<void*>* engines = &GUI_g_stEngineRegistry.m_stEntries;
    for (uint32_t i = 0; i < engines->m_ulCount; ++i)
        if (*BAS_fn_pGetElement(engines, i) == static_cast<void*>(static_cast<EngineZQV*>(engine)))
            return static_cast<EngineZQV*>(engine);
    return nullptr;
}

// Answers null outside 0-2, -1 included; the meaning of -1 as all stacks is handled by the
// callers. EmptyStack accepts the null.
PageStack* EngineZQV::GetDisplayStack(int32_t lIndex) {
    switch (lIndex) {
        case 0: return &GetMainStack();
        case 1: return &m_oDisplayStack1;
        case 2: return &m_oDisplayStack2;
        default: return nullptr;
    }
}

PageStack* EngineZQV::GetInputStack(int32_t lIndex) {
    switch (lIndex) {
        case 0: return &m_oInputStack0;
        case 1: return &m_oInputStack1;
        case 2: return &m_oInputStack2;
        default: return nullptr;
    }
}

// Answers the slot id, or -1 when no loaded package has the key. LoadPackageByKey stores the table
// index as the slot id, so the two are the same number.
int32_t EngineZQV::FindSlotByKey(uint32_t ulKey) const {
    for (uint32_t i = 0; i < m_stPackages.m_ulCount; ++i) {
        const PackageSlot* slot = BAS_fn_pGetElement(&m_stPackages, i);
        if (slot->m_pPackage && slot->m_ulKey == ulKey) return static_cast<int32_t>(slot->m_ulSlotId);
    }
    return -1;
}

// The pointer leads into the table's storage, so don't keep it across a package load or a
// relocation: the first may append to the table and the second may find it moved.
PackageSlot* EngineZQV::FindEntryByKey(uint32_t ulKey) {
    for (uint32_t i = 0; i < m_stPackages.m_ulCount; ++i) {
        PackageSlot* slot = BAS_fn_pGetElement(&m_stPackages, i);
        if (slot->m_pPackage && slot->m_ulKey == ulKey) return slot;
    }
    return nullptr;
}

uint32_t EngineZQV::CountLoadedSlots() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_stPackages.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&m_stPackages, i)->m_pPackage) ++n;
    return n;
}

// Loads the package and enters it in the lowest free slot, answering the slot's index or -1. The
// new slot starts with a count of 0: the reference is added by OnPackageLoaded when the load
// completes, not here.
int32_t EngineZQV::LoadPackageByKey(uint32_t ulKey) {
    FileNameKOLM name;
    name.SetKey(ulKey);
    int32_t error = 0;
    Package* package = LoadPackage(&name, &error);
    if (!package) {
        DBG_fn_vError("UI package %08X cannot be loaded (code %d)\n", ulKey, error);
        return -1;
    }
    const uint32_t count = m_stPackages.m_ulCount;
    uint32_t index;
    // m_lNextFreeSlot is the lowest free index, or -1 or the table's length when there is no gap.
    // As an unsigned number -1 becomes 0xFFFFFFFF, so one comparison sends both of the latter
    // cases to the append.
    if (static_cast<uint32_t>(m_lNextFreeSlot) >= count) {
        // Slot ids live in 9 bits of an object id: a 513th package would be
        // named by ids of another.
        if (count >= kMaxSlots) {
            DBG_fn_vError("UI package %08X: all %u package slots are in use; the package is unloaded again\n",
                          ulKey, kMaxSlots);
            // The package has no slot yet, so ReleasePackage would not find it and would do
            // nothing; the framework's unload is called directly.
            Engine::Unload(package);
            return -1;
        }
        index = count;
        BAS_fn_pAppend(&m_stPackages);
        m_lNextFreeSlot = -1;
    } else {
        index = static_cast<uint32_t>(m_lNextFreeSlot);
        // Looks for the next gap above the one now filled. With slots 0, 2 and 3 in use and 1
        // free, index is 1, next passes 2 and 3 and stops at 4, the table's length, so the
        // following load appends.
        uint32_t next = index + 1;
        while (next < count && BAS_fn_pGetElement(&m_stPackages, next)->m_pPackage) ++next;
        m_lNextFreeSlot = static_cast<int32_t>(next);
    }
    *BAS_fn_pGetElement(&m_stPackages, index) = PackageSlot{ulKey, index, package, 0};
    // The peak is taken from the slots that hold a package, as the table's length also counts the
    // slots left empty by unloaded ones.
    const uint32_t loaded = CountLoadedSlots();
    if (loaded > GUI_g_stRunCounts.m_ulMostPackages) GUI_g_stRunCounts.m_ulMostPackages = loaded;
    return static_cast<int32_t>(index);
}

void EngineZQV::ClearListBoxes(Package* package) {
    for (Area* area : package->m_Areas) {
        if (!area) continue;
        for (Element* element : area->m_Elements) {
            Widget* widget = element ? element->GetWidget() : nullptr;
            // The widget is asked for its ListBox part instead of having its exact type compared;
            // null means that it has none.
            Acceptor* list = widget ? widget->CastTo(&ListBox::s_TypeInfo) : nullptr;
            if (list) static_cast<ListBox*>(list)->ClearItems();
        }
    }
}

// Takes one reference away, and unloads the package when that was the last. A count of 3 becomes 2
// and the package stays. The caller's pointer is set to null only when the package has really been
// unloaded, so a pointer that is still set means it is still in memory or was not in the table.
// When a displayed page holds the package back the count stays at 1, and a later call can still
// release it.
void EngineZQV::ReleasePackage(Package*& package) {
    if (!package) return;
    for (uint32_t i = 0; i < m_stPackages.m_ulCount; ++i) {
        PackageSlot* slot = BAS_fn_pGetElement(&m_stPackages, i);
        if (slot->m_pPackage != package) continue;
        // The last world let go of it, but a page of it is still shown: it
        // stays until the page leaves the screen.
        if (slot->m_lRefCount == 1 && IsDisplayed(this, package)) continue;
        if (--slot->m_lRefCount != 0) return;
        // Done while the address is still valid, so that the reader's entry does not go on naming
        // a package that is gone. There may be no reader at this point, hence the test.
        if (BIG_g_pstReader) LOA_fn_bForgetAddress(package, BIG_g_pstReader);
        ClearListBoxes(package);
        Package* doomed = package;
        Engine::Unload(doomed);
        slot->m_pPackage = nullptr;
        slot->m_ulKey = kNoKey;
        // Keeps the lowest free index. From -1, which counts as the largest number here, freeing
        // slot 4 gives 4, freeing 2 then gives 2, and freeing 6 leaves it at 2.
        if (static_cast<uint32_t>(m_lNextFreeSlot) > i) m_lNextFreeSlot = static_cast<int32_t>(i);
        package = nullptr;
        return;
    }
}

// Every package goes, whatever its count; one that the table does not know
// goes through the framework's own unload so that the loop ends.
void EngineZQV::ReleaseEveryPackage() {
    // ReleasePackage unloads only when its decrement reaches 0. Neither a count of 3 nor one of 0
    // would get there in one call, so all are set to 1.
    for (uint32_t i = 0; i < m_stPackages.m_ulCount; ++i) BAS_fn_pGetElement(&m_stPackages, i)->m_lRefCount = 1;
    PackageList& packages = GetPackages();
    while (!packages.empty()) {
        Package* first = packages.front();
        const size_t before = packages.size();
        // ReleasePackage sets the variable it is given to null, so it gets a copy; first is still
        // needed for the comparison and for the forced unload.
        Package* released = first;
        ReleasePackage(released);
        // The same length with the same package in front means that nothing was unloaded. Going
        // round again would change nothing, so the slot is cleared and the package unloaded by
        // hand, with the steps of ReleasePackage but without its display test.
        if (packages.size() == before && !packages.empty() && packages.front() == first) {
            // No table entry, or a page of it still on a stack.
            for (uint32_t i = 0; i < m_stPackages.m_ulCount; ++i) {
                PackageSlot* slot = BAS_fn_pGetElement(&m_stPackages, i);
                if (slot->m_pPackage != first) continue;
                if (BIG_g_pstReader) LOA_fn_bForgetAddress(first, BIG_g_pstReader);
                slot->m_pPackage = nullptr;
                slot->m_ulKey = kNoKey;
                if (static_cast<uint32_t>(m_lNextFreeSlot) > i) m_lNextFreeSlot = static_cast<int32_t>(i);
            }
            ClearListBoxes(first);
            Engine::Unload(first);
        }
    }
}

// ---- Lookups and package life ---------------------------------------------------------------

Package* FindIdTable(uint32_t id) {
    EngineZQV* engine = EngineZQV::Get();
    if (!engine) return nullptr;
    // The low 9 bits are the slot: id 0x2603 gives 0x003, slot 3. The higher bits play no part, so
    // an id is good only while its package stays loaded; after that the slot may be empty or hold
    // another package.
    const uint32_t slotId = id & 0x1FFu;
    for (uint32_t i = 0; i < engine->m_stPackages.m_ulCount; ++i) {
        const PackageSlot* slot = BAS_fn_pGetElement(&engine->m_stPackages, i);
        if (slot->m_pPackage && slot->m_ulSlotId == slotId) return slot->m_pPackage;
    }
    return nullptr;
}

// Counterpart of GUI_fn_lAcquirePackages, going through the keys from last to first. A key that is
// not loaded is skipped, and a key listed twice gives back two references. A count of zero or less
// does nothing.
void ReleasePackages(int32_t count, EngineZQV* engine, const uint32_t* keys) {
    if (!engine || !keys) return;
    for (int32_t i = count - 1; i >= 0; --i) {
        PackageSlot* slot = engine->FindEntryByKey(keys[i]);
        if (!slot) continue;
        Package* package = slot->m_pPackage;
        engine->ReleasePackage(package);
    }
}

// Writes the addresses of the loaded packages into the entries of the current reader. Entries are
// found by key, not by a remembered index, and a package whose key the reader lacks stays loaded
// without an entry.
void RelinkLoadedPackages(EngineZQV* engine) {
    BIG_st_Reader* reader = BIG_g_pstReader;
    if (!engine || !reader) return;
    for (uint32_t i = 0; i < engine->m_stPackages.m_ulCount; ++i) {
        const PackageSlot* slot = BAS_fn_pGetElement(&engine->m_stPackages, i);
        if (slot->m_ulKey == kNoKey || !slot->m_pPackage) continue;
        const int32_t entry = BIG_fn_lFindKey(reader, slot->m_ulKey);
        if (entry < 0) continue;
        if (reader->m_pstEntries[entry].m_pvAddress) LOA_fn_bClearEntryAddress(entry, reader);
        LOA_fn_bSetEntryAddress(entry, reader, slot->m_pPackage);
    }
}

// The order is needed: the queue is dropped before the objects its commands point at, the stacks
// are emptied before their pages are unloaded, and unused fonts are looked for once the packages
// are gone. The queue is reset even when there is no engine.
void ReleaseAllPackages(EngineZQV* engine) {
    // The queued commands point into what is released here.
    AIRequestQueue::Reset();
    if (!engine) return;
    ClearPageStacks(-1, engine);
    for (Package* package : engine->GetPackages())
        for (Area* area : package->m_Areas)
            if (area) area->SetTime(0, true, false);
    engine->ReleaseEveryPackage();
    if (FontServer* fonts = FontServer::Get()) fonts->ReleaseUnusedFonts();
}

// -1 empties all three display and all three input stacks; another number empties the pair with
// that index, and one out of range empties none. The event list is cleared whole in every case,
// even without an engine. The preserved lists are not consulted, unlike in ResetPageStacks.
void ClearPageStacks(int32_t lStack, EngineZQV* engine) {
    GUI_g_stUIEventList.Clear();
    if (!engine) return;
    if (lStack == -1) {
        for (int32_t i = 0; i < 3; ++i) EmptyStack(engine->GetDisplayStack(i));
        for (int32_t i = 0; i < 3; ++i) EmptyStack(engine->GetInputStack(i));
        return;
    }
    EmptyStack(engine->GetDisplayStack(lStack));
    EmptyStack(engine->GetInputStack(lStack));
}

// Empties the stacks that were not marked by PreserveStackDisplay or PreserveStackInput. With 1 in
// the display list, display stacks 0 and 2 are emptied and 1 is kept; -1 in a list keeps all three
// of its kind. The lists themselves are left as they are, so the marks hold for the next reset
// too.
void ResetPageStacks(EngineZQV* engine) {
    GUI_g_stUIEventList.Clear();
    if (!engine) return;
    const BAS_st_Array<int32_t>* display = &engine->m_stPreservedDisplayStacks;
    if (!ListHolds(display, -1))
        for (int32_t i = 0; i < 3; ++i)
            if (!ListHolds(display, i)) EmptyStack(engine->GetDisplayStack(i));
    const BAS_st_Array<int32_t>* input = &engine->m_stPreservedInputStacks;
    if (!ListHolds(input, -1))
        for (int32_t i = 0; i < 3; ++i)
            if (!ListHolds(input, i)) EmptyStack(engine->GetInputStack(i));
}



}  // namespace quarn

// ---- Loaders ---------------------------------------------------------------------------------

namespace {

using quarn::EngineZQV;

// A type that already has a loader keeps it, so calling the start-up again does not register
// anything twice.
void GuiBindingBind(uint16_t type, LOA_tdpfn_Loader loader) {
    if (!LOA_fn_pfnFindLoader(LOA_g_pstLoader, type)) LOA_fn_lRegisterLoader(type, loader);
}

uint32_t EntryKey(int32_t lEntry) {
    const BIG_st_Reader* reader = BIG_g_pstReader;
    if (!reader || lEntry < 0 || static_cast<uint32_t>(lEntry) >= reader->m_ulEntryCount) return 0xFFFFFFFFu;
    return reader->m_pstEntries[lEntry].m_ulKey;
}

// The record's reference list read and the current reader state set on the
// bytes after it; false, with a message, when the record has no bytes or
// its list does not fit it.
bool ReadUIRecord(int32_t lEntry, const char* kind, uint32_t ulKey) {
    // Sets the key with no bytes first, so that a record that fails to open does not leave the
    // reader on the bytes of an earlier one.
    GUI_fn_vSetCurrentReader(ulKey, nullptr, 0);
    if (!LOA_fn_oOpenRecord(lEntry, BIG_k_NoType, "UI record", LOA_k_RecordCursors).ok()) {
        DBG_fn_vError("UI %s %08X (entry %d) has no readable record; it is not loaded\n", kind, ulKey,
                      static_cast<int>(lEntry));
        return false;
    }
    GUI_fn_vSetCurrentReader(ulKey, BIG_g_pstReader->m_pucDataCursor, BIG_g_pstReader->m_ulRemaining);
    return true;
}

// A package is a record of one of two types: a key naming a record of any
// other type (damaged data: a world would load as the next main world) is
// refused as a missing key is.
bool RequestPackage(uint32_t key) {
    static constexpr uint16_t kPackageTypes[] = {GUI_k_TypePackage, GUI_k_TypeBinaryPackage};
    return LOA_fn_bRequestLoadAsOneOf(key, kPackageTypes, 2, 0, 0, nullptr);
}

// One world's packages counted as their loads complete: {keys after this
// one, their number, 0, this key}.
void OnPackageLoaded(uintptr_t ulKeys, uintptr_t ulCount, uintptr_t, uintptr_t ulKey) {
    // One link of the chain begun by GUI_fn_lAcquirePackages. For keys A, B, C with none loaded,
    // the call for A gets a count of 2 and requests B, the call for B gets 1 and requests C, and
    // the call for C gets 0 and stops. A package without a slot is not counted, but the chain goes
    // on. The key array is read through the caller's pointer and must stay alive until the last
    // call.
    EngineZQV* engine = EngineZQV::Get();
    if (engine)
        if (quarn::PackageSlot* slot = engine->FindEntryByKey(static_cast<uint32_t>(ulKey))) ++slot->m_lRefCount;
    const auto* keys = reinterpret_cast<const uint32_t*>(ulKeys);
    const auto count = static_cast<int32_t>(ulCount);
    if (count <= 0 || !keys) return;
    // The callback is set before the request, so that it is already in place however soon the load
    // completes.
    LOA_fn_vSetGroupCallback(1, OnPackageLoaded, reinterpret_cast<uintptr_t>(keys + 1),
                             static_cast<uintptr_t>(count - 1), 0, keys[0]);
    RequestPackage(keys[0]);
}

}  // namespace

// The loader for both package types. It points the current reader at the record's bytes, has the
// engine load from there, and detaches the reader again whether or not the load worked. The slot
// number serves as an object id in the final lookup, since the slot is an id's low part.
void* GUI_fn_lLoadPackage(int32_t lEntry, const LOA_st_LoadContext&) {
    const uint32_t key = EntryKey(lEntry);
    EngineZQV* engine = EngineZQV::Get();
    if (!engine) {
        DBG_fn_vError("UI package %08X: no binding engine to load it\n", key);
        return nullptr;
    }
    if (!ReadUIRecord(lEntry, "package", key)) return nullptr;
    const int32_t slot = engine->LoadPackageByKey(key);
    GUI_fn_vSetCurrentReader(0xFFFFFFFFu, nullptr, 0);
    // A failed load must not answer the package of the slot whose id the
    // low bits of -1 would name.
    return slot < 0 ? nullptr : quarn::FindIdTable(static_cast<uint32_t>(slot));
}

void* GUI_fn_lLoadFont(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    const uint32_t key = EntryKey(lEntry);
    // A record that does not read still frees the request it brought.
    if (!ReadUIRecord(lEntry, "bitmap font", key)) GUI_fn_vSetCurrentReader(key, nullptr, 0);
    void* font = quarn::PixmapFontZQV::HandleRecord(roContext.object<void>(), lEntry);
    GUI_fn_vSetCurrentReader(0xFFFFFFFFu, nullptr, 0);
    return font;
}

// Adds one reference for each key, in order. Keys already loaded are counted at once; the first
// missing one starts a load, and the loop stops there, leaving the remaining keys to
// OnPackageLoaded. With A loaded and B and C missing, A is counted here, B is requested with one
// key left over, and C follows from B's callback. The result is 0 in every case and says nothing
// about success.
int32_t GUI_fn_lAcquirePackages(int32_t lCount, const uint32_t* pulKeys) {
    EngineZQV* engine = EngineZQV::Get();
    if (!engine || !pulKeys) return 0;
    for (int32_t i = 0; i < lCount; ++i) {
        if (quarn::PackageSlot* slot = engine->FindEntryByKey(pulKeys[i])) {
            ++slot->m_lRefCount;
            continue;
        }
        // The rest are counted one by one as their loads complete.
        LOA_fn_vSetGroupCallback(1, OnPackageLoaded, reinterpret_cast<uintptr_t>(pulKeys + i + 1),
                                 static_cast<uintptr_t>(lCount - i - 1), 0, pulKeys[i]);
        RequestPackage(pulKeys[i]);
        break;
    }
    return 0;
}

// ---- Start-up, shut-down, relocation ------------------------------------------------------------

void GUI_fn_vInitEngineBinding(bool bRegisterLoaders) {
    GUI_g_stUIEventList.Clear();
    if (!EngineZQV::Get()) {
        // No engine is alive, so whatever the lists still hold is stale. They must be emptied
        // before the engine is made, because its constructor enters itself in the first one.
        GUI_g_stEngineRegistry.m_stEntries.m_ulCount = 0;
        GUI_g_stReaderRegistry.m_stEntries.m_ulCount = 0;
        GUI_g_stMaterialRegistry.m_stEntries.m_ulCount = 0;
        GUI_g_stFontRegistry.m_stEntries.m_ulCount = 0;
        GUI_g_stMaterials.m_ulCount = 0;
        GUI_g_stImageRenderTextures.m_ulCount = 0;
        auto* engine = new EngineZQV();
        quarn::Engine::SetInstance(engine);
        for (uint32_t i = 0; i < EngineZQV::kKeyPairs; ++i) engine->m_astKeyPairs[i] = quarn::kStartKeyPairs[i];
    }
    if (bRegisterLoaders && LOA_g_pstLoader) {
        GuiBindingBind(GUI_k_TypePackage, GUI_fn_lLoadPackage);
        GuiBindingBind(GUI_k_TypeBinaryPackage, GUI_fn_lLoadPackage);
        GuiBindingBind(GUI_k_TypeFont, GUI_fn_lLoadFont);
    }
    // This part runs on every call, also when the engine already existed: commands still queued
    // are then dropped and the text arena starts over.
    quarn::StartQuadBuffers();
    GUI_fn_vInitCommandQueue();
}

void GUI_fn_vReleaseBuiltInTextures() {}

void GUI_fn_vDeleteEngineObject() {
    quarn::ShutdownQuadBuffers();
    GUI_g_stUIEventList.Free();
    // The registries are freed after the engine, not before: its destructor still removes itself
    // from the engine registry.
    delete EngineZQV::Get();
    GUI_g_stEngineRegistry.Free();
    GUI_g_stReaderRegistry.Free();
    GUI_g_stMaterialRegistry.Free();
    GUI_g_stFontRegistry.Free();
    GUI_g_fTickRemainder = 0.0f;
}

// Brings the binding's pointers into the engine heap up to date after blocks have moved. A new
// table or block that the binding keeps in that heap needs its own step here, or its pointer would
// go on naming the old place.
void GUI_fn_vRelocateBinding() {
    GUI_fn_vRelocateMaterialLists();
    GUI_fn_vRelocateCommandQueue();
    GUI_g_stUIEventList.Relocate();
    for (GUI_st_Registry* registry :
         {&GUI_g_stEngineRegistry, &GUI_g_stReaderRegistry, &GUI_g_stMaterialRegistry, &GUI_g_stFontRegistry})
        BAS_fn_vRelocateArrayData(&registry->m_stEntries);
    // The engines themselves come from the framework allocator; their
    // tables lie in the engine heap.
    const BAS_st_Array<void*>* engines = &GUI_g_stEngineRegistry.m_stEntries;
    // The registry's own storage was relocated just above; only then can the engines be read from
    // it.
    for (uint32_t i = 0; i < engines->m_ulCount; ++i) {
        auto* engine = static_cast<EngineZQV*>(*BAS_fn_pGetElement(engines, i));
        BAS_fn_vRelocateArrayData(&engine->m_stPackages);
        BAS_fn_vRelocateArrayData(&engine->m_stPreservedInputStacks);
        BAS_fn_vRelocateArrayData(&engine->m_stPreservedDisplayStacks);
        for (quarn::TextIcon& icon : engine->m_astTextIcons) MEM_fn_vRelocate(icon.m_pTexture);
    }
    GUI_fn_vRelocateCurrentReader();
    quarn::RelocateQuadBuffers();
}
