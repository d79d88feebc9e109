/*
 * Reads a binary package file into a Package and the objects it holds. Open checks the header and
 * fills the class table; Visit(Package&) then reads the body in file order, solves links and
 * duplicates the requested areas. Polymorphic objects are made by a factory from a class byte and
 * then accept this visitor, which reads their fields. Records carry no length, so reads must match
 * the layout exactly, or whatever follows is read from the wrong bytes. The first failure is kept
 * in m_uiResult; later reads then give zeros and loops stop. Pools grow from the stored counts
 * before objects are made.
 */
#include <algorithm>

#include "ui/package/detail/BinaryLoadVisitor.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "ui/package/detail/Duplication.h"
#include "ui/package/detail/Factory.h"
#include "ui/package/detail/StringServer.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

namespace {

// All ones marks a pool that has no class count. It must not be used as an index into the counts:
// loops that index by countIndex either start past such rows or test for it.
constexpr uint32_t kNoCount = 0xFFFFFFFFu;
// In bytes. GetBuffer rounds smaller requests up to this, so a run of short strings shares one
// allocation instead of growing the buffer step by step.
constexpr uint32_t kScratchMinimum = 1024;

// Per pool: the class-count index that sizes it at the body's start (none
// for materials and textures, which the package record counts).
struct PoolEntry {
    MemoryPoolImpl* (*pool)();
    // Indexes both the counts read at the start of the body and InstanceCountVisitor's
    // m_auiCounts, so the two arrays have to number the classes alike.
    uint32_t countIndex;
};

// Converts the address of a class's own static pool to the common MemoryPoolImpl pointer, which
// lets one table cover pools of unrelated classes.
template <class T>
MemoryPoolImpl* PoolOf() {
    return &T::s_Pool;
}

// CorePool indexes this table with a PoolClass value, so the rows must stand in the order of that
// enum. The count indexes follow the file's numbering instead and may jump: the PageFocusable row,
// for instance, uses 50 between 6 and 7. For the Page row, a stored counts[1] of 12 makes ReadBody
// add a block of 12 to Page's pool.
const PoolEntry kPools[BinaryLoadVisitor::kPoolClassCount] = {
    {PoolOf<Material>, kNoCount},
    {PoolOf<Texture>, kNoCount},
    {PoolOf<Area>, 0},
    {PoolOf<Page>, 1},
    {PoolOf<Button>, 2},
    {PoolOf<CheckBox>, 3},
    {PoolOf<Cursor>, 4},
    {PoolOf<Element>, 5},
    {PoolOf<Focusable>, 6},
    {PoolOf<PageFocusable>, 50},
    {PoolOf<Checkable>, 7},
    {PoolOf<Radioable>, 8},
    {PoolOf<ScaleState>, 11},
    {PoolOf<RectState>, 12},
    {PoolOf<TextState>, 13},
    {PoolOf<RichTextState>, 14},
    {PoolOf<ImageState>, 15},
    {PoolOf<RectShapeState>, 16},
    {PoolOf<Image>, 17},
    {PoolOf<Text>, 18},
    {PoolOf<RichText>, 19},
    {PoolOf<RectShape>, 20},
    {PoolOf<EditBox>, 21},
    {PoolOf<ListBox>, 22},
    {PoolOf<Slider>, 23},
    {PoolOf<Placeholder>, 24},
    {PoolOf<AreaInstance>, 25},
    {PoolOf<AutonomousAreaInstance>, 26},
    {PoolOf<ButtonInstance>, 27},
    {PoolOf<CheckBoxInstance>, 28},
    {PoolOf<RadioButtonInstance>, 29},
    {PoolOf<PageInstance>, 49},
    {PoolOf<Keyframe>, 30},
    {PoolOf<PooledVector<uint8_t>>, 63},
    {PoolOf<FontTextCommand>, 31},
    {PoolOf<ColorTextCommand>, 32},
    {PoolOf<OpacityShadowTextCommand>, 33},
    {PoolOf<OpacityTextCommand>, 34},
    {PoolOf<BoldTextCommand>, 35},
    {PoolOf<ItalicTextCommand>, 36},
    {PoolOf<UnderlineTextCommand>, 37},
    {PoolOf<TextStringTextCommand>, 38},
    {PoolOf<FontHeightTextCommand>, 39},
    {PoolOf<ShadowColorTextCommand>, 40},
    {PoolOf<ShadowOffsetXTextCommand>, 41},
    {PoolOf<ShadowOffsetYTextCommand>, 42},
    {PoolOf<OffsetXTextCommand>, 43},
    {PoolOf<OffsetYTextCommand>, 44},
    {PoolOf<TrackingTextCommand>, 45},
    {PoolOf<AreaInstanceTextCommand>, 46},
    {PoolOf<StringResource>, 48},
    {PoolOf<VariantContainer>, 51},
    {PoolOf<FullLink>, 52},
    {PoolOf<UserDataItem>, 53},
    {PoolOf<ActionExecuter>, 54},
    {PoolOf<ActionExecuterEvent>, 55},
    {PoolOf<ActionExecuterInputable>, 56},
    {PoolOf<ActionExecuterFocusable>, 57},
    {PoolOf<ActionExecuterPage>, 58},
};

using LoaderPool = BinaryLoadVisitor::PoolClass;

// Reserved before the package record: the user data of everything.
bool ReservedEarly(LoaderPool pool) {
    // ReadBody sizes these three before it reads the package's own user data, which already
    // creates items and links. Its later loop over the pools asks here so that they don't get a
    // second block for the same count.
    return pool == LoaderPool::kPoolVariantContainer || pool == LoaderPool::kPoolFullLink ||
           pool == LoaderPool::kPoolUserDataItem;
}

}  // namespace

BinaryLoadVisitor::BinaryLoadVisitor(Package* package, const FileName* baseName, PackageList* packages)
    : BaseLoadVisitor(package, baseName, packages) {}

// Close releases what Open made. The scratch buffer and the reference name outlive Close, so they
// can serve a further Open, and are released here.
BinaryLoadVisitor::~BinaryLoadVisitor() {
    Close();
    FreeHook(m_pScratch);
    delete m_pReferenceName;
}

// Gives null for a value outside the table; ReservePool and SetPoolActive then do nothing.
MemoryPoolImpl* BinaryLoadVisitor::CorePool(PoolClass pool) {
    return pool < kPoolClassCount ? kPools[pool].pool() : nullptr;
}

// A count of zero adds no block at all. Calls add up: a pool may get one block for the objects in
// the file and another for the area copies.
void BinaryLoadVisitor::ReservePool(PoolClass pool, uint32_t count) {
    if (count == 0) return;
    if (MemoryPoolImpl* p = CorePool(pool)) p->AddBlock(count);
}

void BinaryLoadVisitor::SetPoolActive(PoolClass pool, uint8_t active) {
    if (MemoryPoolImpl* p = CorePool(pool)) p->SetActive(active);
}

// --- Opening and the header ---------------------------------------------------

uint32_t BinaryLoadVisitor::Open(const FileName* name) {
    // Slots that the header does not fill must read as 0, which ReadClass takes as no class.
    // Clearing first also drops the table of an earlier package.
    std::memset(m_aucClassTable, 0, sizeof m_aucClassTable);
    m_FileText = name ? name->GetText() : String();
    m_ShownName = name ? name->GetShownText() : String();
    FileFactory* files = FileFactory::Get();
    if (!m_pReader && files) m_pReader = files->CreateBufferedReader(1);
    if (!m_pReader || !name) {
        DBG_fn_vError("quarn: no reader for the package \"%s\"\n", m_ShownName.c_str());
        return 2;
    }
    // The order of construction matters: the archive is built on the reader, and the serializer is
    // pointed at the archive below. Close takes them down in the reverse order. If the archive
    // does not open, the reader stays and is reused by the next Open.
    m_pArchive = new ReadFileArchive(name, m_pReader);
    if (!m_pArchive->Open()) {
        delete m_pArchive;
        m_pArchive = nullptr;
        return 2;
    }
    Factory* factory = Factory::Get();
    m_pSerializer = factory ? factory->CreateSerializer() : nullptr;
    if (!m_pSerializer) {
        DBG_fn_vError("quarn: no serializer to read the package \"%s\"\n", m_ShownName.c_str());
        Close();
        return 2;
    }
    m_pSerializer->m_pArchive = m_pArchive;
    // Size and offset are what Check and ReadCount measure against, so they must be set before
    // ReadHeader makes its first read.
    m_uiSize = m_pReader->GetSize();
    m_uiOffset = 0;
    m_uiResult = 0;
    const uint32_t code = ReadHeader();
    if (code != 0) {
        Close();
        return code;
    }
    if (m_pPackage) m_pPackage->SetFileName(m_FileText.c_str());
    return 0;
}

// Returns 0 for a header that can be used, 4 for a wrong tag, 6 for a wrong marker, 5 for another
// version, or the result of a failed read. A file shorter than the tag leaves the zeroed array
// empty, so the comparison fails and the answer is 4.
uint32_t BinaryLoadVisitor::ReadHeader() {
    char tag[6] = {};
    if (Check(5)) m_pSerializer->ReadBytes(tag, 5);
    m_uiOffset += 5;
    if (std::strcmp(tag, "QUARN") != 0) return 4;
    const uint32_t marker = U32();
    // Looks at the top byte of the value as the serializer delivers it; the lower 24 bits are
    // ignored.
    if ((marker >> 24) != 0xABu) return 6;
    if (U32() != kVersion) return 5;
    U8();  // header flag, not used
    const uint8_t slots = U8();
    // Slot 0 is not stored, so a slot byte of 3 is followed by two ids, for slots 1 and 2. The
    // byte can be at most 255, which makes 254 the last index written and keeps the loop inside
    // the 255-entry table. An id of 0 leaves its slot empty.
    for (uint32_t i = 1; i < slots && !Failed(); ++i) {
        const uint32_t id = U32();
        if (id != 0) m_aucClassTable[i] = TypeInfo::FindTypeIndex(Id(id));
    }
    return m_uiResult;
}

void BinaryLoadVisitor::Close() {
    // Serializer first, then the archive it points to, then the reader beneath the archive. The
    // pointers are set to null, so a second Close, such as the destructor's after a failed Open,
    // finds nothing left to release.
    delete m_pSerializer;
    m_pSerializer = nullptr;
    if (m_pArchive) {
        m_pArchive->Close();
        delete m_pArchive;
        m_pArchive = nullptr;
    }
    delete m_pReader;
    m_pReader = nullptr;
    std::memset(m_aucClassTable, 0, sizeof m_aucClassTable);
}

// --- Primitive reads -----------------------------------------------------------

void BinaryLoadVisitor::Fail(const char* reason, uint32_t value) {
    // Keeps the first failure. Later ones are mostly its consequences, and reporting them would
    // hide the byte where the trouble began.
    if (m_uiResult != 0) return;
    m_uiResult = kDamaged;
    DBG_fn_vError("quarn: package \"%s\" is damaged at byte %u: %s (%u)\n", m_ShownName.c_str(), m_uiOffset, reason,
                  value);
}

// Tells whether width more bytes may be read, and fails the load if not. Callers add the width to
// m_uiOffset themselves, so each read needs one check and one matching advance.
bool BinaryLoadVisitor::Check(uint32_t width) {
    if (Failed() || !m_pSerializer) return false;
    // The offset can lie past the end, because reads advance it even when they fail. Testing that
    // first keeps the unsigned subtraction from wrapping to a huge remainder. With size 100 and
    // offset 98, a width of 4 exceeds the 2 bytes left and fails.
    if (m_uiOffset > m_uiSize || width > m_uiSize - m_uiOffset) {
        Fail("the file ends early", width);
        return false;
    }
    return true;
}

// Defines one reader per primitive type. A failed read returns 0 and still advances the offset, so
// callers can read a group of fields and test Failed() once, before they act on the values. After
// a failure Check refuses, and the serializer is not touched again by these readers.
#define QUARN_LOADER_READ(Name, Type, Reader)  \
    Type BinaryLoadVisitor::Name() {           \
        Type value = 0;                        \
        if (Check(sizeof(Type))) {             \
            m_pSerializer->Reader(value);      \
            if (m_pSerializer->HasError()) {   \
                Fail("the file ends early");   \
                value = 0;                     \
            }                                  \
        }                                      \
        m_uiOffset += sizeof(Type);            \
        return value;                          \
    }
QUARN_LOADER_READ(U8, uint8_t, ReadUInt8)
QUARN_LOADER_READ(I8, int8_t, ReadInt8)
QUARN_LOADER_READ(U16, uint16_t, ReadUInt16)
QUARN_LOADER_READ(I16, int16_t, ReadInt16)
QUARN_LOADER_READ(U32, uint32_t, ReadUInt32)
QUARN_LOADER_READ(I32, int32_t, ReadInt32)
QUARN_LOADER_READ(F32, float, ReadFloat)
#undef QUARN_LOADER_READ

uint32_t BinaryLoadVisitor::ReadCount(uint32_t minimum, const char* what) {
    const uint32_t count = U32();
    if (Failed()) return 0;
    const uint32_t left = m_uiOffset <= m_uiSize ? m_uiSize - m_uiOffset : 0;
    if (minimum == 0) minimum = 1;
    // Dividing the remainder avoids the overflow that count * minimum could have. With 100 bytes
    // left and a minimum of 24, four records pass and five fail.
    if (count > left / minimum) {
        Fail(what, count);
        return 0;
    }
    return count;
}

// Lends the one scratch buffer, with at least size bytes. Growing frees the old block without
// copying it, so earlier contents are lost and pointers from an earlier call become invalid. Use
// the result and copy it out before anything else asks for the buffer.
uint8_t* BinaryLoadVisitor::GetBuffer(uint32_t size) {
    if (size < kScratchMinimum) size = kScratchMinimum;
    if (static_cast<uint32_t>(m_iScratchCapacity) < size) {
        FreeHook(m_pScratch);
        m_pScratch = static_cast<uint8_t*>(AllocHook(size, 0));
        m_iScratchCapacity = static_cast<int32_t>(size);
    }
    m_ucScratchFree = 0;
    return m_pScratch;
}

String BinaryLoadVisitor::ReadNarrow() {
    const uint32_t length = ReadCount(1, "a string longer than the bytes left");
    if (Failed()) return String();
    // One byte more for the terminator. ReadCount has limited length to the bytes left after a
    // four-byte count, so the addition cannot wrap.
    uint8_t* buffer = GetBuffer(length + 1);
    buffer[length] = 0;
    if (length) m_pSerializer->ReadBytes(buffer, length);
    // Advances by the stored length, even when a zero inside the text makes the resulting string
    // shorter; the next field starts after all the stored bytes.
    m_uiOffset += length;
    String text(reinterpret_cast<const char*>(buffer));  // ends at the first zero
    ReleaseBuffer();
    return text;
}

// The count is in characters of two bytes each. The text is read straight into the string and then
// cut at its first zero; the offset still moves by the full 2 * length. An empty text takes just
// its four count bytes.
WString BinaryLoadVisitor::ReadWide() {
    const uint32_t length = ReadCount(2, "a wide string longer than the bytes left");
    if (Failed() || length == 0) return WString();
    WString text(length, WChar(0));
    m_pSerializer->ReadWideChars(text.data(), length);
    m_uiOffset += 2 * length;
    const size_t end = text.find(WChar(0));
    if (end != WString::npos) text.resize(end);
    return text;
}

// Maps a file-local class byte to a framework type through the header's table. Null is returned
// only together with a failed load, so callers may test either. Byte 0 always fails, since its
// slot is not filled.
const TypeInfo* BinaryLoadVisitor::ReadClass() {
    const uint8_t local = U8();
    if (Failed()) return nullptr;
    // 255 lies outside the 255-entry table.
    const uint8_t index = local < sizeof m_aucClassTable ? m_aucClassTable[local] : 0;
    const TypeInfo* type = index ? TypeInfo::GetTypeByIndex(index) : nullptr;
    if (!type) Fail("a class byte that names no class", local);
    return type;
}

// --- The package ---------------------------------------------------------------

void BinaryLoadVisitor::Visit(NamedObject& object) { object.m_Id = Id(U32()); }

void BinaryLoadVisitor::Visit(UserData& object) {
    Visit(static_cast<NamedObject&>(object));
    ReadUserDataItems(object);
}

void BinaryLoadVisitor::Visit(StringResourceExternalId& id) {
    id.m_uiTableKey = U32();
    id.m_uiStringId = U32();
}

// Each item is a key, a kind and a value whose size depends on the kind. The minimum of 8 covers
// key and kind alone, as some kinds store no value bytes.
void BinaryLoadVisitor::ReadUserDataItems(UserData& object) {
    const uint32_t count = ReadCount(8, "more user-data items than the bytes left");
    if (count) object.ReserveUserData(count);
    for (uint32_t i = 0; i < count && !Failed(); ++i) {
        const Id key(U32());
        const uint32_t kind = U32();
        Variant value;
        FullLink* link = nullptr;
        switch (kind) {
            case Variant::kInt: value.SetInt(I32()); break;
            case Variant::kFloat: value.SetFloat(F32()); break;
            case Variant::kBool: value.SetBool(U8() != 0); break;
            case Variant::kString: value.SetString(ReadNarrow()); break;
            case Variant::kAreaLink:
            case Variant::kElementLink:
            case Variant::kKeyframeLink:
                link = new FullLink();
                // Reads the link even if the item will be dropped for a zero key, because its
                // bytes must be consumed before the next item.
                Visit(*link);
                if (kind == Variant::kAreaLink) value.SetAreaLink(link);
                else if (kind == Variant::kElementLink) value.SetElementLink(link);
                else value.SetKeyframeLink(link);
                break;
            case Variant::kStringId: {
                StringResourceExternalId id;
                Visit(id);
                value.SetStringId(id);
                break;
            }
            // Takes no bytes from the file: an address has no meaning there, so the value starts
            // as null.
            case Variant::kPointer: value.SetPointer(nullptr); break;
            default: break;  // an unlisted kind: an empty value, no bytes
        }
        // An item takes its link; an item that is not stored leaves it here.
        if (link && (key == 0 || Failed())) {
            delete link;
            continue;
        }
        object.SetUserData(key, value);
    }
}

// Needs a successful Open. The phases depend on each other: links are solved once the whole body
// exists, the pools are then grown for the copies, and the copies are made last. A failure skips
// the remaining phases, but the pool clean-up below runs in either case.
void BinaryLoadVisitor::Visit(Package& package) {
    BaseLoadVisitor::Visit(package);
    // The outcome is to describe this load alone, not an earlier one.
    m_uiResult = 0;
    if (!m_pSerializer) {
        Fail("the package is not open");
        return;
    }
    ReadBody(package);
    if (!Failed()) {
        SolveLinks(package);
        ReserveForDuplication(package);
        if (!Failed()) DuplicateAreas(package);
    }
    // Starts behind the material and texture pools, which ReadBody deactivates itself once the
    // materials are read. It may return before that point, which is why the failure branch below
    // deactivates those two again.
    for (uint32_t p = kPoolArea; p < kPoolClassCount; ++p)
        if (p != kPoolRichTextState && p != kPoolTextState) SetPoolActive(static_cast<PoolClass>(p), 0);
    SetPoolActive(kPoolRichTextState, 0);
    SetPoolActive(kPoolTextState, 0);
    if (Failed()) {
        // A failed load leaves no trace in the services.
        if (DuplicateAreaManager* manager = DuplicateAreaManager::Get()) manager->ClearRequests();
        SetPoolActive(kPoolMaterial, 0);
        SetPoolActive(kPoolTexture, 0);
        if (package.m_pStringTable && StringServer::Get()) StringServer::Get()->RemoveStringTable(package.m_pStringTable);
    }
    ReleaseEmptyPoolBlocks();
}

// Counts what the duplication of the package's requests will make and grows
// each pool by it, so that no copy comes from the allocator hook.
void BinaryLoadVisitor::ReserveForDuplication(Package& package) {
    // The visitors are nested: the request visitor drives the recursive one, that one feeds the
    // cloning process, and the process adds to counts. Nothing is copied here. The links must
    // already be solved, since the walk runs over the package's areas as they will be copied.
    InstanceCountVisitor counts;
    AreaCloningCountProcess process(&counts);
    DuplicateRecursiveVisitor recursive(&process);
    DuplicateAreaVisitor requests(&recursive);
    package.Accept(requests);
    // Cycles are counted when the copies are made.
    if (DuplicateAreaManager* manager = DuplicateAreaManager::Get()) manager->TakeCycleCount();
    if (process.LimitReached()) {
        Fail("more area copies than a package may make", AreaCloningCountProcess::kMaxAreaCopies);
        return;
    }
    for (uint32_t p = kPoolArea; p < kPoolClassCount; ++p) {
        // Besides the string resources, this passes over rows without a count index, because
        // kNoCount would lie far outside m_auiCounts.
        if (p == kPoolStringResource || kPools[p].countIndex == kNoCount) continue;
        ReservePool(static_cast<PoolClass>(p), counts.m_auiCounts[kPools[p].countIndex]);
    }
}

// Reads the body as sections B1 to B10, in the only order the file allows. The order also serves
// the lookups: materials and fonts are attached before the areas whose widgets refer to them by id
// or name.
void BinaryLoadVisitor::ReadBody(Package& package) {
    Factory* factory = Factory::Get();
    if (!factory) {
        Fail("no framework factory");
        return;
    }
    // B1: every counted object takes at least one byte of the file.
    uint32_t counts[kClassCounts];
    // Summed in 64 bits because 32 could wrap: two counts of 0x80000000 would add up to 0 and pass
    // the comparison with the file size.
    uint64_t total = 0;
    for (uint32_t i = 0; i < kClassCounts; ++i) {
        counts[i] = U32();
        total += counts[i];
    }
    if (Failed()) return;
    if (total > m_uiSize) {
        Fail("class counts larger than the file", static_cast<uint32_t>(total > UINT32_MAX ? UINT32_MAX : total));
        return;
    }
    // These must come before B2, where the package's own user data already makes items and links.
    ReservePool(kPoolVariantContainer, counts[51]);
    ReservePool(kPoolFullLink, counts[52]);
    ReservePool(kPoolUserDataItem, counts[53]);

    // B2
    Visit(static_cast<UserData&>(package));
    // Read into locals first, so that the package's display fields stay as they were if this part
    // of the record is cut short.
    const uint16_t width = U16();
    const uint16_t height = U16();
    const int16_t offsetX = I16();
    const int16_t offsetY = I16();
    // The minimum of 24 is a material's smallest record: 4 bytes of id, 4 of an empty file name's
    // length and four floats of 4 bytes.
    const uint32_t materials = ReadCount(24, "more materials than the bytes left");
    // No texture records follow in the file; textures are obtained through the materials' file
    // names. The count therefore sizes a pool only and is held against the file size rather than
    // the bytes left.
    const uint32_t textures = U32();
    if (Failed()) return;
    if (textures > m_uiSize) {
        Fail("a texture count larger than the file", textures);
        return;
    }
    package.m_usDisplayWidth = width;
    package.m_usDisplayHeight = height;
    package.m_sDisplayOffsetX = offsetX;
    package.m_sDisplayOffsetY = offsetY;
    ReservePool(kPoolMaterial, materials);
    ReservePool(kPoolTexture, textures);
    package.m_Materials.reserve(materials);

    // B3
    for (uint32_t i = 0; i < materials && !Failed(); ++i) {
        Material* material = factory->CreateMaterial();
        if (!material) {
            Fail("the factory makes no material");
            break;
        }
        material->Accept(*this);
        package.AttachMaterial(material);
    }
    // Both pools are closed once the materials are read, and before the failure test, so that a
    // damaged material leaves them inactive too.
    SetPoolActive(kPoolMaterial, 0);
    SetPoolActive(kPoolTexture, 0);
    if (Failed()) return;

    ReadFonts(package);
    if (Failed()) return;

    // Begins at kPoolArea because the material and texture rows before it hold kNoCount, which
    // would index far past counts. This has to run before B7, where the counted objects are made.
    for (uint32_t p = kPoolArea; p < kPoolClassCount; ++p)
        if (!ReservedEarly(static_cast<PoolClass>(p))) ReservePool(static_cast<PoolClass>(p), counts[kPools[p].countIndex]);

    // B7
    const uint32_t areas = ReadCount(1, "more areas than the bytes left");
    package.m_Areas.reserve(areas);
    // The class byte decides which area type is made, and Accept then picks the visit for that
    // type: a Page reads its focus entries after the shared area record, a Button its state
    // frames.
    for (uint32_t i = 0; i < areas && !Failed(); ++i) {
        const TypeInfo* type = ReadClass();
        Area* area = type ? factory->CreateArea(type) : nullptr;
        if (!area) {
            Fail("an area class the factory cannot make", type ? type->GetIndex() : 0);
            break;
        }
        area->Accept(*this);
        package.AttachArea(area);
    }
    if (Failed()) return;

    // B8
    if (U8() == 1) {
        StringTable* table = factory->CreateStringTable();
        if (!table) {
            Fail("the factory makes no string table");
            return;
        }
        package.m_pStringTable = table;
        table->Accept(*this);
        if (Failed()) return;
        // Registered while the load is still going on. If a later section or the duplication limit
        // fails, Visit(Package&) takes the table out of the server again.
        if (StringServer::Get()) StringServer::Get()->AddStringTable(table);
    }
    // B9
    if (U8() == 1) {
        GenericObjectTable* table = factory->CreateGenericObjectTable();
        if (!table) {
            Fail("the factory makes no generic-object table");
            return;
        }
        package.m_pGenericObjectTable = table;
        table->Accept(*this);
    }
    // B10
    const String material = ReadNarrow();
    if (Failed()) return;
    // Looks the name up among the materials attached in B3. An empty name leaves the package
    // material as it is.
    if (!material.empty()) package.SetPackageMaterial(package.GetMaterialByName(material.c_str()));
}

void BinaryLoadVisitor::ReadFonts(Package& package) {
    FontServer* server = FontServer::Get();
    FontFactory* fonts = server ? server->GetFontFactory() : nullptr;
    if (server && m_pBaseName) server->SetBaseDirectory(m_pBaseName->GetText().c_str());

    // B4: fonts of this package under an alias.
    const uint32_t own = ReadCount(9, "more package fonts than the bytes left");
    for (uint32_t i = 0; i < own && !Failed(); ++i) {
        const TypeInfo* type = ReadClass();
        if (Failed()) return;
        Font* font = fonts ? fonts->Create(type) : nullptr;
        if (!font) {
            // Its record cannot be skipped: records carry no length.
            Fail("a font class the font factory cannot make", type->GetIndex());
            return;
        }
        // The record runs class, name, the font's own data, alias. The alias can therefore be read
        // only after Accept has consumed the font's data, and attaching has to wait until then.
        const String name = ReadNarrow();
        font->Load(nullptr, name.c_str(), &package);
        font->Accept(*this);
        const String alias = ReadNarrow();
        package.AttachFontAlias(alias.c_str(), font);
    }
    // B5: fonts shared with other packages.
    const uint32_t shared = ReadCount(9, "more shared fonts than the bytes left");
    for (uint32_t i = 0; i < shared && !Failed(); ++i) {
        const TypeInfo* type = ReadClass();
        const String name = ReadNarrow();
        const String file = ReadNarrow();
        if (Failed()) return;
        if (package.FindFontAlias(name.c_str())) continue;
        RefPtr<Font> font = server ? server->GetFont(name.c_str(), file.c_str(), type, &package) : RefPtr<Font>();
        if (!font) continue;
        font->Accept(*this);
        package.AddSharedFont(font);
    }
    // B6
    const uint32_t families = ReadCount(5, "more font families than the bytes left");
    // Families come after both kinds of fonts because each one looks its font up by name while it
    // is being read.
    for (uint32_t i = 0; i < families && !Failed(); ++i) {
        FontFamily* family = fonts ? fonts->CreateFontFamily() : nullptr;
        if (!family) {
            Fail("the font factory makes no font family");
            return;
        }
        family->Accept(*this);
        package.AttachFontFamily(family);
    }
}

// --- References ------------------------------------------------------------------

Package* BinaryLoadVisitor::FindPackage(const char* name) {
    if (!m_pReferenceName) {
        FileFactory* files = FileFactory::Get();
        m_pReferenceName = files ? files->CreateFileName(1) : nullptr;
        if (!m_pReferenceName) return nullptr;
    }
    m_pReferenceName->SetRelative(m_pBaseName, name ? name : "");
    const String text = m_pReferenceName->GetText();
    if (!m_pPackages) return nullptr;
    return FindPackageByFileName(*m_pPackages, [&text](const FileName& file) { return file.Equals(text.c_str()); });
}

// An empty name stands for the package being loaded, which saves repeating its own file name in
// the references inside it.
Package* BinaryLoadVisitor::ReferencedPackage(const String& name) {
    return name.empty() ? m_pPackage : FindPackage(name.c_str());
}

// A leading 0 byte means no reference, and nothing more is read. Otherwise the id and the package
// name are consumed in full before the lookup. A reference that finds nothing is counted in
// m_uiUnresolvedCount and gives null, but does not fail the load.
Material* BinaryLoadVisitor::ReadMaterialReference() {
    if (U8() == 0) return nullptr;
    const Id id(U32());
    const String name = ReadNarrow();
    if (Failed()) return nullptr;
    Package* package = ReferencedPackage(name);
    Material* material = package ? package->GetMaterialById(id) : nullptr;
    if (!material) ++m_uiUnresolvedCount;
    return material;
}

FontFamily* BinaryLoadVisitor::ReadFontFamilyReference() {
    if (U8() == 0) return nullptr;
    const Id id(U32());
    const String name = ReadNarrow();
    if (Failed()) return nullptr;
    Package* package = ReferencedPackage(name);
    FontFamily* family = package ? package->GetFontFamilyById(id) : nullptr;
    if (!family) ++m_uiUnresolvedCount;
    return family;
}

// Unlike the material and family references, this has no presence byte: an empty font name means
// no font, and then no package name follows.
Font* BinaryLoadVisitor::ReadFontReference() {
    const String font = ReadNarrow();
    if (Failed() || font.empty()) return nullptr;
    const String name = ReadNarrow();
    if (Failed()) return nullptr;
    Package* package = ReferencedPackage(name);
    Font* found = package ? package->FindFont(font.c_str()) : nullptr;
    if (!found) ++m_uiUnresolvedCount;
    return found;
}

// --- Actions -------------------------------------------------------------------------

void BinaryLoadVisitor::ReadActionCaller(ActionCaller& caller, NamedObject* owner) {
    if (U8() == 0 || Failed()) return;
    const TypeInfo* type = ReadClass();
    Factory* factory = Factory::Get();
    ActionExecuter* executer = type && factory ? factory->CreateExecuter(type) : nullptr;
    if (!executer) {
        Fail("an executer class the factory cannot make", type ? type->GetIndex() : 0);
        return;
    }
    // The old executer is deleted and the pointer cleared before SetExecuter runs, so that call
    // cannot meet a dangling pointer.
    delete caller.m_pExecuter;
    caller.m_pExecuter = nullptr;
    caller.SetExecuter(executer);
    executer->Accept(*this);
    caller.SetActionsOwner(owner);
}

void BinaryLoadVisitor::Visit(ActionExecuter& executer) {
    executer.Initialize();
    const uint32_t count = ReadCount(8, "more actions than the bytes left");
    // The clamp limits the memory reserved, not the reading: the loop still goes through all count
    // records, including those of actions that are refused.
    executer.m_Actions.reserve(std::min<uint32_t>(count, ActionExecuter::kMaxActions));
    Factory* factory = Factory::Get();
    for (uint32_t i = 0; i < count && !Failed(); ++i) {
        const Id key(U32());
        Action* action = factory ? factory->CreateAction(key) : nullptr;
        if (!action) {
            Fail("no action server to make actions");
            return;
        }
        const bool held = executer.InsertAction(action, nullptr, -1);
        action->Accept(*this);
        // A refused action is still read, so that the record stays in step.
        if (!held) delete action;
    }
}

// Reads the actions first, since the event lists refer to them by position and the check below
// needs the final number of actions.
void BinaryLoadVisitor::Visit(ActionExecuterEvent& executer) {
    Visit(static_cast<ActionExecuter&>(executer));
    const uint32_t events = U32();
    if (Failed()) return;
    // Rejects surplus lists before the loop, which passes the list number on as the event to add
    // to.
    if (events > executer.GetEventCount()) {
        Fail("more event lists than the executer has events", events);
        return;
    }
    for (uint32_t event = 0; event < events && !Failed(); ++event) {
        const uint32_t count = ReadCount(4, "more event entries than the bytes left");
        for (uint32_t j = 0; j < count && !Failed(); ++j) {
            const uint32_t index = U32();
            if (Failed()) return;
            // Events keep indexes as bytes, and run the actions they name.
            if (index > 255 || index >= executer.m_Actions.size()) {
                Fail("an event names an action the executer does not have", index);
                return;
            }
            executer.AddIndexToEvent(event, static_cast<int32_t>(index));
        }
    }
}

// --- Areas ---------------------------------------------------------------------------

void BinaryLoadVisitor::ReadArea(Area& area) {
    Visit(static_cast<UserData&>(area));
    ReadActionCaller(area.m_Caller, &area);
    // Must follow the user-data visit, which is where m_Id is read.
    area.m_SourceId = area.m_Id;
    const uint32_t rate = U32();
    const uint32_t start = U32();
    if (Failed()) return;
    // The limits protect the division below: 0 would divide by zero, and a rate above 1000 would
    // give a frame duration of 0.
    if (rate == 0 || rate > 1000) {
        Fail("a frame rate outside 1 to 1000", rate);
        return;
    }
    // Whole thousandths of a second, rounded down: a rate of 30 gives 33, so a start frame of 10
    // becomes the time 330.
    area.m_usFrameDuration = static_cast<uint16_t>(1000 / rate);
    area.SetTime(area.m_usFrameDuration * start, 0, 0);
    const uint32_t elements = ReadCount(1, "more elements than the bytes left");
    area.m_Elements.reserve(elements);
    Factory* factory = Factory::Get();
    for (uint32_t i = 0; i < elements && !Failed(); ++i) {
        const TypeInfo* type = ReadClass();
        Element* element = type && factory ? factory->CreateElement(type) : nullptr;
        if (!element) {
            Fail("a widget class the factory cannot make", type ? type->GetIndex() : 0);
            return;
        }
        element->Accept(*this);
        area.AddElement(element);
        area.SetTime(0, 0, 0);
    }
    Rect rect;
    // The file order is left, right, top, bottom, as in RectState; a texture region is stored as
    // left, top, right, bottom instead.
    rect.m_sLeft = I16();
    rect.m_sRight = I16();
    rect.m_sTop = I16();
    rect.m_sBottom = I16();
    area.SetRect(rect);
}

void BinaryLoadVisitor::Visit(Area& area) { ReadArea(area); }

void BinaryLoadVisitor::Visit(Page& page) {
    ReadArea(page);
    const uint32_t entries = ReadCount(5, "more focus entries than the bytes left");
    for (uint32_t i = 0; i < entries && !Failed(); ++i) {
        // The slot goes into a local because C++ does not fix the order in which arguments are
        // evaluated; two reads inside one call could swap their bytes.
        const uint8_t slot = U8();
        page.SetPendingDefaultFocus(slot, Id(U32()));
    }
    page.m_bSingleGlobalSelection = U8() != 0;
    if (Failed()) return;
    // Done here because the page's elements and its focus entries have all been read by now, so
    // ids can be matched with the elements they name.
    ResolvePageFocusLinks(page);
    ResolveScrollableSliders(page);  // what it answers changes nothing here
}

void BinaryLoadVisitor::Visit(Button& button) {
    ReadArea(button);
    for (uint32_t i = 0; i < 6 && i < button.m_StateFrames.size(); ++i) button.m_StateFrames[i] = U32();
}

// Going through Visit(Button&) would consume six of the twelve frame words as the button's, and
// the loop below would then start in the middle of them.
void BinaryLoadVisitor::Visit(CheckBox& checkBox) {
    // The area record, not the button's.
    ReadArea(checkBox);
    for (uint32_t i = 0; i < 12 && i < checkBox.m_StateFrames.size(); ++i) checkBox.m_StateFrames[i] = U32();
}

void BinaryLoadVisitor::Visit(Cursor& cursor) {
    ReadArea(cursor);
    const int16_t x = I16();
    const int16_t y = I16();
    // The file holds the opposite sign of what the cursor keeps: a stored (8, 4) becomes (-8, -4).
    cursor.m_Properties.m_sX = static_cast<int16_t>(-x);
    cursor.m_Properties.m_sY = static_cast<int16_t>(-y);
}

// --- Elements and keyframes -------------------------------------------------------------

void BinaryLoadVisitor::ReadElement(Element& element) {
    Visit(static_cast<UserData&>(element));
    ReadActionCaller(element.m_Caller, &element);
    const uint8_t disabled = U8();
    const uint8_t duplicated = U8();
    const uint32_t value = U32();
    // The file says disabled while the element says active, so the byte is inverted. The mask
    // below replaces the two low flag bits and keeps the others.
    const uint32_t enabled = disabled == 0 ? uint32_t{Element::kActive} : 0u;
    const uint32_t marked = duplicated != 0 ? uint32_t{Element::kDuplicatedWithArea} : 0u;
    element.m_ucFlags = static_cast<uint8_t>((element.m_ucFlags & ~3u) | enabled | marked);
    // Puts the low three bits of value into bits 12 to 14 and leaves the rest of the word alone. A
    // value of 5 sets 0x5000; a value of 9 is cut to 1 and sets 0x1000.
    element.m_uiKeyframeWord = (element.m_uiKeyframeWord & ~0x7000u) | ((value & 7u) << 12);
    const uint32_t keyframes = ReadCount(10, "more keyframes than the bytes left");
    if (Failed()) return;
    Widget* widget = element.GetWidget();
    if (keyframes == 0) {
        // The widget's first state is a keyframe's.
        Fail("an element without keyframes");
        return;
    }
    if (keyframes > Element::kMaxKeyframes) {
        // Indexes into them are 12-bit signed: more would wrap onto others.
        Fail("more keyframes than an element holds", keyframes);
        return;
    }
    if (!widget) {
        Fail("an element without widget");
        return;
    }
    element.m_Keyframes.reserve(keyframes);
    Factory* factory = Factory::Get();
    for (uint32_t i = 0; i < keyframes && !Failed(); ++i) {
        // The keyframe is made for the widget's class, so that it has the kind of state whose
        // fields are stored in this record.
        Keyframe* keyframe = factory->CreateKeyframe(widget->GetTypeInfo());
        if (!keyframe) {
            Fail("a widget class without keyframe state", widget->GetTypeInfo()->GetIndex());
            return;
        }
        keyframe->Accept(*this);
        // Read first and offered afterwards. A keyframe that the element refuses belongs to nobody
        // else, so it is deleted here, with its bytes already consumed.
        if (!element.InsertKeyframe(keyframe)) delete keyframe;
    }
    if (Failed()) return;
    // The current state starts as the first frame's (the new state holds the
    // class defaults for anything the copy leaves).
    State* first = element.m_Keyframes.front()->m_pState;
    if (widget->GetCurrentState() && first) widget->GetCurrentState()->CopyFrom(*first);
    widget->Accept(*this);
}

void BinaryLoadVisitor::Visit(Element& element) { ReadElement(element); }

// The navigation entries keep ids, not pointers. Slot and direction are read in separate
// statements to fix the byte order, which argument evaluation would not.
void BinaryLoadVisitor::Visit(Focusable& focusable) {
    ReadElement(focusable);
    const uint32_t entries = ReadCount(6, "more navigation entries than the bytes left");
    for (uint32_t i = 0; i < entries && !Failed(); ++i) {
        const uint8_t slot = U8();
        const uint8_t direction = U8();
        focusable.AddPendingLink(slot, direction, Id(U32()));
    }
    focusable.m_InputType = InputType(U8());
}

void BinaryLoadVisitor::Visit(Keyframe& keyframe) {
    Visit(static_cast<NamedObject&>(keyframe));
    ReadActionCaller(keyframe.m_Caller, &keyframe);
    const uint32_t frame = U32();
    const uint32_t interpolation = U32();
    // Packs both values into the low 16 bits: the frame in bits 0 to 11, the interpolation in bits
    // 12 to 15. Frame 20 with interpolation 3 gives 0x3014. The upper half of the word is
    // preserved.
    keyframe.m_uiFrameWord = (keyframe.m_uiFrameWord & 0xFFFF0000u) | (frame & 0xFFFu) | ((interpolation & 0xFu) << 12);
    if (Failed()) return;
    if (!keyframe.m_pState) {
        Fail("a keyframe without state");
        return;
    }
    // Dispatches on the state's real class, so the same keyframe code reads text, image and shape
    // states.
    keyframe.m_pState->Accept(*this);
}

// --- States --------------------------------------------------------------------------------

void BinaryLoadVisitor::Visit(State& state) {
    state.m_uiStateWord = U32();
    state.m_UniformColor = ScreenColor(U32());
}

// A state record holds the base class's fields first, so each visit begins with its base. The
// static_cast selects that overload directly; calling Accept instead would dispatch back to the
// most derived visit and recurse without end.
void BinaryLoadVisitor::Visit(RotationState& state) {
    Visit(static_cast<State&>(state));
    state.m_fRotation = F32();
    state.m_Origin.x = I16();
    state.m_Origin.y = I16();
}

void BinaryLoadVisitor::Visit(PosState& state) {
    Visit(static_cast<RotationState&>(state));
    state.m_Position.x = I16();
    state.m_Position.y = I16();
}

void BinaryLoadVisitor::Visit(ScaleState& state) {
    Visit(static_cast<PosState&>(state));
    state.m_Scale.x = F32();
    state.m_Scale.y = F32();
}

// Builds on RotationState, not PosState: a rectangle state has no position of its own in the file,
// and reading one would shift the rectangle by four bytes.
void BinaryLoadVisitor::Visit(RectState& state) {
    Visit(static_cast<RotationState&>(state));
    state.m_Rect.m_sLeft = I16();
    state.m_Rect.m_sRight = I16();
    state.m_Rect.m_sTop = I16();
    state.m_Rect.m_sBottom = I16();
}

void BinaryLoadVisitor::Visit(TextBaseState& state) {
    Visit(static_cast<RectState&>(state));
    state.m_fRelativeOffsetY = F32();
    state.m_iAbsoluteOffsetY = I16();
}

void BinaryLoadVisitor::Visit(TextState& state) {
    Visit(static_cast<TextBaseState&>(state));
    state.m_ShadowColor = ScreenColor(U32());
    // The size is a whole number of 16 bits in the file and becomes a float here; fractions cannot
    // be stored.
    state.m_fFontSize = static_cast<float>(U16());
    state.m_ShadowOffset.x = I8();
    state.m_ShadowOffset.y = I8();
    state.m_iLeading = I16();
    state.m_iTracking = I16();
}

void BinaryLoadVisitor::Visit(RichTextState& state) {
    Visit(static_cast<TextBaseState&>(state));
    const uint32_t count = ReadCount(1, "more text commands than the bytes left");
    Factory* factory = Factory::Get();
    // Commands are read in file order, each as a class byte followed by the fields of that class.
    // A class byte that names nothing has already failed the load inside ReadClass.
    for (uint32_t i = 0; i < count && !Failed(); ++i) {
        const TypeInfo* type = ReadClass();
        if (!type) return;
        // A command the factory cannot make fails the load: its record's
        // length is its class's, so skipping it would read the next command
        // from the wrong bytes.
        TextCommand* command = factory->CreateTextCommand(type);
        if (!command) {
            Fail("a text command class the factory cannot make", type->GetIndex());
            return;
        }
        state.AddCommand(command);
        command->Accept(*this);
    }
}

void BinaryLoadVisitor::Visit(ImageState& state) {
    Visit(static_cast<RectState&>(state));
    state.m_ShadowColor = ScreenColor(U32());
    state.m_ShadowOffset.x = I8();
    state.m_ShadowOffset.y = I8();
    // Left, top, right, bottom, unlike the rectangle just read through RectState, which has right
    // before top.
    state.m_TextureRegion.m_fLeft = F32();
    state.m_TextureRegion.m_fTop = F32();
    state.m_TextureRegion.m_fRight = F32();
    state.m_TextureRegion.m_fBottom = F32();
    // Only 1 counts as set in these flags. Elsewhere a flag is tested against 0, where a byte of 2
    // would count as set, so the two forms are not interchangeable.
    state.m_bFlipX = U8() == 1;
    state.m_bFlipY = U8() == 1;
    state.m_bActualSize = U8() == 1;
    for (ScreenColor& color : state.m_aColors) color = ScreenColor(U32());
}

void BinaryLoadVisitor::Visit(RectShapeState& state) {
    Visit(static_cast<RectState&>(state));
    state.m_ucOutlineWeight = U8();
    state.m_OutlineColor = ScreenColor(U32());
    for (ScreenColor& color : state.m_aColors) color = ScreenColor(U32());
    state.m_ShadowColor = ScreenColor(U32());
    state.m_ShadowOffset.x = I8();
    state.m_ShadowOffset.y = I8();
}

// --- Widgets ----------------------------------------------------------------------------------

void BinaryLoadVisitor::Visit(TextBase& text) {
    // A 1 means that the text comes from a string table and just its two ids are stored; any other
    // value means that the characters follow in place.
    if (U8() == 1) {
        StringResourceExternalId id;
        Visit(id);
        text.SetStringId(id, false);
    } else {
        text.m_String = ReadWide();
        text.ClearStringId();
        text.UpdateSliderRange();
    }
    const uint32_t horizontal = U32() & 7u;
    const uint32_t vertical = U32() & 7u;
    // Three bits for each direction: a horizontal value of 2 and a vertical value of 1 give 2 | 8
    // = 10.
    text.m_uiAlignment = horizontal | (vertical << 3);
    // The overflow bit is not stored in the file, so its present value is carried over; the other
    // flags are rebuilt from the four bytes below.
    uint8_t flags = text.m_ucFlags & TextBase::kOverflow;
    if (U8() == 1) flags |= TextBase::kWrap;
    if (U8() == 1) flags |= TextBase::kClip;
    if (U8() == 1) flags |= TextBase::kEllipsis;
    if (U8() == 1) flags |= TextBase::kFitBox;
    text.m_ucFlags = flags;
    if (U8() != 0) text.SetSliderId(Id(U32()));
}

void BinaryLoadVisitor::Visit(Text& text) {
    Visit(static_cast<TextBase&>(text));
    // The text base is read first, then the family. A family that cannot be found gives null and
    // raises the unresolved count; the fields after it are read as usual.
    text.SetFontFamily(ReadFontFamilyReference());
    text.m_bBold = U8() == 1;
    text.m_bItalic = U8() == 1;
    text.m_bUnderline = U8() == 1;
    text.m_BlendingMode = static_cast<BlendingMode>(U32() & 0xFFu);
    text.m_bAlphaBlendFirst = U8() != 0;
}

void BinaryLoadVisitor::Visit(Image& image) {
    image.m_pMaterial = ReadMaterialReference();
    image.m_BlendingMode = static_cast<BlendingMode>(U32() & 0xFFu);
    image.m_bAlphaBlendFirst = U8() != 0;
    image.m_AddressingU = static_cast<AddressingMode>(U32() & 0xFu);
    image.m_AddressingV = static_cast<AddressingMode>(U32() & 0xFu);
}

void BinaryLoadVisitor::Visit(RectShape& shape) {
    shape.m_bOutline = U8() != 0;
    shape.m_bFilled = U8() != 0;
    shape.m_BlendingMode = static_cast<BlendingMode>(U32() & 0xFFu);
}

void BinaryLoadVisitor::Visit(ListBox& listBox) {
    listBox.m_cSpacing = static_cast<int8_t>(U8());
    listBox.m_bWrapSelection = U8() == 1;
    listBox.m_bSlideSelection = U8() == 1;
    listBox.UpdateSliderRange();
    listBox.SetHorizontal(U8() == 1);
    listBox.SetAutoCenterSelection(U8() == 1);
    listBox.SetMaxItemsCount(U8());
    listBox.m_HeaderFooterPosition = static_cast<HeaderFooterPosition::Type>(U32());
    if (U8() != 0) listBox.SetSliderId(Id(U32()));
    ReadOptionalAreaLink(listBox.m_ItemsLink);
    ReadOptionalAreaLink(listBox.m_HeaderLink);
    ReadOptionalAreaLink(listBox.m_FooterLink);
}

void BinaryLoadVisitor::Visit(EditBox& editBox) {
    // Four bytes in the file, of which the low 16 bits become the limit.
    editBox.SetStringLimit(static_cast<uint16_t>(U32()));
    if (U8() != 0) editBox.SetPasswordCharacter(U16());
    ReadOptionalAreaLink(editBox.m_EntryFieldLink);
    ReadOptionalAreaLink(editBox.m_CursorLink);
}

void BinaryLoadVisitor::Visit(Slider& slider) {
    // Read into locals so that minimum and maximum are taken from the file in that order; as
    // arguments of one call they could be read the other way round.
    const int32_t minimum = I32();
    const int32_t maximum = I32();
    slider.SetRange(minimum, maximum);
    slider.m_iMargin = I32();
    slider.m_Orientation = static_cast<Orientation::Type>(U32());
    slider.m_Order = static_cast<Order::Type>(U32());
    slider.m_bSnapping = U8() == 1;
    ReadOptionalAreaLink(slider.m_HeaderLink);
    ReadOptionalAreaLink(slider.m_FooterLink);
    ReadOptionalAreaLink(slider.m_KnobLink);
    ReadOptionalAreaLink(slider.m_TrackLink);
}

void BinaryLoadVisitor::Visit(AreaInstance& instance) {
    instance.m_Text = ReadWide();
    instance.m_pMaterial = ReadMaterialReference();
    ReadOptionalAreaLink(instance.m_InstanceLink);
    instance.m_iFrameOffset = I32();
}

// The instance fields come first, then the page's navigation entries of 6 bytes each: slot,
// direction and a four-byte id.
void BinaryLoadVisitor::Visit(PageInstance& instance) {
    Visit(static_cast<AreaInstance&>(instance));
    const uint32_t entries = ReadCount(6, "more navigation entries than the bytes left");
    for (uint32_t i = 0; i < entries && !Failed(); ++i) {
        const uint8_t slot = U8();
        const uint8_t direction = U8();
        instance.AddPendingEntryLink(slot, direction, Id(U32()));
    }
}

// --- Links -----------------------------------------------------------------------------------

void BinaryLoadVisitor::ReadOptionalAreaLink(AreaLink& link) {
    // The presence byte is 0 for a link that is not used, and the link then stays as it was.
    // Otherwise the link's own visit reads the rest.
    if (U8() != 0 && !Failed()) link.Accept(*this);
}

// Reads the whole record before it changes the link, so a record cut short leaves the link
// untouched. The area id is optional and becomes 0 when its presence byte is 0; package id and
// duplicate flag are stored in either case.
void BinaryLoadVisitor::ReadAreaLink(AreaLink& link) {
    const TypeInfo* strategy = ReadClass();
    const uint32_t package = U32();
    const uint32_t area = U8() != 0 ? U32() : 0;
    const bool duplicate = U8() != 0;
    if (Failed()) return;
    link.SetTimingStrategy(strategy);
    // Tags the link already has are reused and overwritten; new ones are made only if it has none.
    if (!link.m_pTags) link.m_pTags = new AreaLinkTags();
    link.m_pTags->m_OwnerId = Id(package);
    link.m_pTags->m_AreaId = Id(area);
    const uint32_t flag = duplicate ? uint32_t{AreaLink::kDuplicate} : 0u;
    // Changes the duplicate bit alone; the link's other flags survive.
    link.m_ucFlags = static_cast<uint8_t>((link.m_ucFlags & ~uint32_t{AreaLink::kDuplicate}) | flag);
}

void BinaryLoadVisitor::Visit(AreaLink& link) {
    ReadAreaLink(link);
    // The base visit follows the tags and the flag, and is skipped after a failure, when they have
    // not been set.
    if (!Failed()) BaseLoadVisitor::Visit(link);
}

void BinaryLoadVisitor::Visit(FullLink& link) {
    const uint16_t count = U16();
    // An empty path is just its two count bytes: no class byte follows, and the link keeps no
    // target type from here.
    if (count == 0 || Failed()) return;
    const TypeInfo* type = ReadClass();
    if (!type) return;
    // count has 16 bits, so 4 * count is at most 262,140 and cannot overflow. The comparison is
    // made before the link is changed.
    if (4u * count > (m_uiOffset <= m_uiSize ? m_uiSize - m_uiOffset : 0)) {
        Fail("a link path longer than the bytes left", count);
        return;
    }
    link.SetTargetType(type);
    for (uint32_t i = 0; i < count && !Failed(); ++i) link.AppendId(U32());
}

// --- Materials, fonts, strings -------------------------------------------------------------

void BinaryLoadVisitor::Visit(Material& material) {
    Visit(static_cast<NamedObject&>(material));
    const String file = ReadNarrow();
    Region region;
    region.m_fLeft = F32();
    region.m_fTop = F32();
    region.m_fRight = F32();
    region.m_fBottom = F32();
    if (Failed()) return;
    material.SetRegionRect(region);
    // A material may have no file name; it then keeps its region and goes without a texture.
    if (file.empty()) return;
    MaterialManager* manager = MaterialManager::Get();
    Texture* texture = manager ? manager->GetTextureByPath(m_pBaseName, file.c_str(), false) : nullptr;
    material.SetTexture(texture);
    if (!material.GetTexture()) return;
    // Runs only for a material that did get a texture. The factory hands over a process object
    // that is used once and deleted here.
    if (LoadingPostProcess* post = Factory::Get()->CreateLoadingPostProcess(0)) {
        post->Process(&material);
        delete post;
    }
}

void BinaryLoadVisitor::Visit(ExternalFont& font) {
    font.SetNativeHeight(static_cast<uint8_t>(U32() & 0xFFu));
    font.m_uiExtra = U32();
}

void BinaryLoadVisitor::Visit(FontFamily& family) {
    Visit(static_cast<NamedObject&>(family));
    family.m_pFont = ReadFontReference();
}

void BinaryLoadVisitor::Visit(StringTable& table) {
    table.m_uiKey = U32();
    const int32_t count = I32();
    // The count is signed: zero or a negative number means a table with a key and no strings,
    // which is accepted.
    if (Failed() || count <= 0) return;
    const uint32_t left = m_uiOffset <= m_uiSize ? m_uiSize - m_uiOffset : 0;
    // Eight bytes is the smallest string record, an id and a length. The count is known to be
    // positive here, so the cast keeps its value.
    if (static_cast<uint32_t>(count) > left / 8) {
        Fail("more strings than the bytes left", static_cast<uint32_t>(count));
        return;
    }
    table.m_Resources.reserve(static_cast<uint32_t>(count));
    Factory* factory = Factory::Get();
    for (int32_t i = 0; i < count && !Failed(); ++i) {
        StringResource* resource = factory->CreateStringResource();
        if (!resource) {
            Fail("the factory makes no string resource");
            return;
        }
        table.Add(resource);
        resource->Accept(*this);
    }
}

// The characters go through the reader's scratch buffer (at least 1,024
// bytes, grown for a longer text and then kept for the following ones); a
// code 0 inside the text ends it there.
void BinaryLoadVisitor::Visit(StringResource& resource) {
    resource.m_uiId = U32();
    const uint32_t length = ReadCount(2, "a string longer than the bytes left");
    if (Failed()) return;
    // Two bytes for each character and two for the terminator, so a length of 10 asks for 22 bytes
    // and gets the 1,024 minimum. A length of 0 reads nothing and gives an empty text from the
    // terminator alone.
    WChar* buffer = reinterpret_cast<WChar*>(GetBuffer(2 * length + 2));
    if (length) m_pSerializer->ReadWideChars(buffer, length);
    m_uiOffset += 2 * length;
    buffer[length] = 0;
    resource.SetText(WString(buffer));
    ReleaseBuffer();
}

// --- Text commands ---------------------------------------------------------------------------

void BinaryLoadVisitor::Visit(FontTextCommand& command) { command.m_pFontFamily = ReadFontFamilyReference(); }

// Three bytes, red, green, blue. Opacity is not part of a colour command; it has commands of its
// own.
void BinaryLoadVisitor::Visit(ColorTextCommand& command) {
    command.m_Color.m_ucRed = U8();
    command.m_Color.m_ucGreen = U8();
    command.m_Color.m_ucBlue = U8();
}
void BinaryLoadVisitor::Visit(ShadowColorTextCommand& command) {
    command.m_Color.m_ucRed = U8();
    command.m_Color.m_ucGreen = U8();
    command.m_Color.m_ucBlue = U8();
}
void BinaryLoadVisitor::Visit(OpacityShadowTextCommand& command) { command.m_ucOpacity = U8(); }
void BinaryLoadVisitor::Visit(OpacityTextCommand& command) { command.m_ucOpacity = U8(); }
void BinaryLoadVisitor::Visit(BoldTextCommand& command) { command.m_bValue = U8() == 1; }
void BinaryLoadVisitor::Visit(ItalicTextCommand& command) { command.m_bValue = U8() == 1; }
void BinaryLoadVisitor::Visit(UnderlineTextCommand& command) { command.m_bValue = U8() == 1; }
// Read as unsigned and then taken as signed, so a stored 0xFFFF becomes -1.
void BinaryLoadVisitor::Visit(TextStringTextCommand& command) { command.m_sLength = static_cast<int16_t>(U16()); }
void BinaryLoadVisitor::Visit(FontHeightTextCommand& command) { command.m_fHeight = static_cast<float>(U16()); }
void BinaryLoadVisitor::Visit(ShadowOffsetXTextCommand& command) { command.m_cOffset = I8(); }
void BinaryLoadVisitor::Visit(ShadowOffsetYTextCommand& command) { command.m_cOffset = I8(); }
void BinaryLoadVisitor::Visit(OffsetXTextCommand& command) { command.m_fOffset = F32(); }
void BinaryLoadVisitor::Visit(OffsetYTextCommand& command) { command.m_fOffset = F32(); }
void BinaryLoadVisitor::Visit(TrackingTextCommand& command) { command.m_sTracking = I16(); }
void BinaryLoadVisitor::Visit(InterpolationTextCommand& command) { command.m_uiType = U32(); }

// The area link is optional, while the properties and the two scale factors are stored whether or
// not it is present.
void BinaryLoadVisitor::Visit(AreaInstanceTextCommand& command) {
    ReadOptionalAreaLink(command.m_Link);
    command.m_Properties.m_uiValue = U32();
    command.m_fScaleX = F32();
    command.m_fScaleY = F32();
}

// --- Generic objects -------------------------------------------------------------------------

void BinaryLoadVisitor::Visit(GenericObjectTable& table) {
    Visit(static_cast<NamedObject&>(table));
    // The minimum of 6 is an id of 4 bytes and the two-byte count of an empty link path.
    const uint32_t count = ReadCount(6, "more generic objects than the bytes left");
    table.m_Objects.reserve(count);
    Factory* factory = Factory::Get();
    for (uint32_t i = 0; i < count && !Failed(); ++i) {
        GenericObject* object = factory->CreateGenericObject();
        if (!object) {
            Fail("the factory makes no generic object");
            return;
        }
        table.Add(object);
        object->Accept(*this);
    }
}

void BinaryLoadVisitor::Visit(GenericObject& object) {
    Visit(static_cast<NamedObject&>(object));
    Visit(object.m_Link);
}

}  // namespace quarn
