/*
 * Keeps the table of runtime types, links them into a hierarchy and answers kind, name and walking
 * queries over it. Type objects enter g_TypeTable from their constructors; InitTypeTable() later
 * writes indexes, links bases to derived types, computes depths and fills the name map. Walks
 * towards derived types need those links, whereas IsKindOf() and walks towards bases can fall back
 * on the getters through BaseAt(). Names are looked up by their HashName() value, a CRC-32.
 */
#include "ui/core/detail/TypeInfo.h"

#include <map>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/detail/Memory.h"
#include "ui/core/detail/TypeIndexedTable.h"

namespace quarn {

namespace {

// Constant-initialized, like the flag and the type table below, so constructors of static objects
// in other files can hash names and register types before this file's own dynamic initialization
// has run.
constinit uint32_t g_auiCrcTable[256] = {};
constinit bool g_bCrcTableReady = false;

void BuildCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight shift steps for one byte: 128 shifts down to 1 in seven, and the eighth yields
        // 0xEDB88320, which becomes entry 128.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_auiCrcTable[i] = c;
    }
    g_bCrcTableReady = true;
}

// Cell 0 belongs to the root, whenever it registers; the count starts at 1.
constinit TypeTable g_TypeTable = {1, {}};
constinit bool g_bTypeTableReady = false;

using NameMap = std::map<uint32_t, uint8_t, std::less<uint32_t>, Allocator<std::pair<const uint32_t, uint8_t>>>;

NameMap& GetNameMap() {
    static NameMap s_Map;  // created on first use, emptied at exit
    return s_Map;
}

// Puts the type at the head of each base's derived list. If X and then Y derive from B, B's
// firstDerived is Y and Y's sibling cell leads to X. The cells are indexed by base position,
// because a type with two bases sits in two lists.
void LinkBases(TypeInfo* type) {
    TypeInfo::Description& d = type->GetDescription();
    // A computed depth marks a type as already linked; linking it again would put it into the
    // lists twice.
    if (d.depth != 0) return;
    for (uint32_t i = 0; i < d.baseCount; ++i) {
        TypeInfo* base = d.bases[i].m_pfnGetter();
        d.bases[i].m_pType = base;
        TypeInfo::Description& b = base->GetDescription();
        if (b.firstDerived) d.siblings[i] = b.firstDerived;
        ++b.derivedCount;
        b.firstDerived = type;
    }
}

TypeInfo* BaseAt(const TypeInfo::Description& d, uint32_t i) {
    return d.bases[i].m_pType ? d.bases[i].m_pType : d.bases[i].m_pfnGetter();
}

// The depth is one more than that of the deepest base: bases at 1 and 3 give 4, and a type without
// bases gets 1. A stored 0 means not computed yet, so finished types are not worked out again.
uint8_t ComputeDepth(TypeInfo* type) {
    TypeInfo::Description& d = type->GetDescription();
    if (d.depth != 0) return d.depth;
    uint32_t depth = 1;
    for (uint32_t i = 0; i < d.baseCount; ++i) {
        uint32_t baseDepth = ComputeDepth(BaseAt(d, i));
        if (baseDepth >= depth) depth = baseDepth + 1;
    }
    d.depth = static_cast<uint8_t>(depth);
    return d.depth;
}

}  // namespace

// Upper and lower case hash differently. Null text skips the loop and gives 0, the inverse of
// 0xFFFFFFFF.
Id HashName(const char* text) {
    if (!g_bCrcTableReady) BuildCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        crc = g_auiCrcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return Id(~crc);
}

Id HashName(const char* text, uint32_t length) {
    if (!g_bCrcTableReady) BuildCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i)
        crc = g_auiCrcTable[(crc ^ static_cast<unsigned char>(text[i])) & 0xFF] ^ (crc >> 8);
    return Id(~crc);
}

// --- the root type ---------------------------------------------------------

TypeInfo::Description TypeInfo::s_Description = {"BaseObject", nullptr, nullptr, nullptr, 0, 0, 0, 0, 0};
BaseObject::ObjectTypeInfo BaseObject::s_TypeInfo;

TypeInfo::ObjectTypeInfo() : m_pDescription(&s_Description) { RegisterType(this, s_Description); }
// Takes the description as a parameter because GetDescription(), called while this base part is
// under construction, would still answer the root's.
TypeInfo::ObjectTypeInfo(const Description& mostDerived) : m_pDescription(&mostDerived) {
    RegisterType(this, mostDerived);
}

const TypeInfo::Description& TypeInfo::GetDescription() const { return s_Description; }
TypeInfo::Description& TypeInfo::GetDescription() { return s_Description; }

TypeInfo* TypeInfo::Root() { return &BaseObject::s_TypeInfo; }

uint8_t TypeTable::Register(TypeInfo* type, const TypeInfo* root, const char* name) {
    for (uint32_t i = 0; i < m_ucCount; ++i)
        if (m_apTypes[i] == type) return static_cast<uint8_t>(i);
    if (type == root) {
        // The count is left alone, since it has included cell 0 from the start.
        m_apTypes[0] = type;
        return 0;
    }
    if (m_ucCount >= TypeInfo::kTableSize)
        DBG_fn_vFatal("quarn: the type table is full (%u types); cannot register the type \"%s\"\n",
                      TypeInfo::kTableSize, name ? name : "(unnamed)");
    m_apTypes[m_ucCount] = type;
    return m_ucCount++;
}

uint8_t TypeInfo::RegisterType(TypeInfo* type) { return RegisterType(type, type->GetDescription()); }

uint8_t TypeInfo::RegisterType(TypeInfo* type, const Description& mostDerived) {
    return g_TypeTable.Register(type, Root(), mostDerived.name);
}

// The order of the passes matters: LinkBases() skips types whose depth is set, and ComputeDepth()
// sets the depth of bases too, so linking must finish for all types first. Types registered after
// the first call are not picked up.
void TypeInfo::InitTypeTable() {
    if (g_bTypeTableReady) return;
    const uint32_t count = g_TypeTable.m_ucCount;
    for (uint32_t i = 0; i < count; ++i)
        if (g_TypeTable.m_apTypes[i]) g_TypeTable.m_apTypes[i]->GetDescription().index = static_cast<uint8_t>(i);
    for (uint32_t i = 0; i < count; ++i)
        if (g_TypeTable.m_apTypes[i]) LinkBases(g_TypeTable.m_apTypes[i]);
    for (uint32_t i = 0; i < count; ++i)
        if (g_TypeTable.m_apTypes[i]) ComputeDepth(g_TypeTable.m_apTypes[i]);
    NameMap& map = GetNameMap();
    // Starts at 1 because index 0 is what FindTypeIndex() answers for an unknown name. Where two
    // names hash alike, the later type wins.
    for (uint32_t i = 1; i < count; ++i) {
        const TypeInfo* type = g_TypeTable.m_apTypes[i];
        const Description& d = type->GetDescription();
        if (d.isTemplate == 0 && d.name) map[HashName(d.name)] = static_cast<uint8_t>(i);
    }
    g_bTypeTableReady = true;
}

bool TypeInfo::IsTypeTableReady() { return g_bTypeTableReady; }
uint8_t TypeInfo::GetTypeCount() { return g_TypeTable.m_ucCount; }
TypeInfo* TypeInfo::GetTypeByIndex(uint8_t index) { return g_TypeTable.m_apTypes[index]; }
TypeInfo** TypeInfo::GetTypeTable() { return g_TypeTable.m_apTypes; }
uint8_t* TypeInfo::GetTypeCountCell() { return &g_TypeTable.m_ucCount; }

uint8_t TypeInfo::FindTypeIndex(Id id) {
    const NameMap& map = GetNameMap();
    auto it = map.find(id);
    return it == map.end() ? 0 : it->second;
}

uint8_t TypeInfo::FindTypeIndexByName(const char* name) { return FindTypeIndex(HashName(name)); }

void TypeInfo::ClearTypeNameMap() { GetNameMap().clear(); }

// Compares descriptions by address and climbs the bases recursively. A base is less deep than its
// derived types, so a target at depth 4 cannot be above a type at depth 3 and the search ends at
// once.
bool TypeInfo::IsKindOf(const TypeInfo* other) const {
    if (!other) return false;
    const Description& mine = GetDescription();
    const Description& theirs = other->GetDescription();
    if (&mine == &theirs) return true;
    if (theirs.depth > mine.depth) return false;
    for (uint32_t i = 0; i < mine.baseCount; ++i)
        if (BaseAt(mine, i)->IsKindOf(other)) return true;
    return false;
}

bool TypeCellsEqual(const char* const& a, const char* const& b) {
    if (!a || !b) return a == b;
    // ASCII letters compared without case, as the C run time's _stricmp.
    for (size_t i = 0;; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// --- walking the hierarchy -------------------------------------------------

TypeHierarchyWalker::TypeHierarchyWalker(TypeInfo* start, int direction, int depthLimit)
    : m_iDirection(direction), m_uiDepthLimit(static_cast<uint32_t>(depthLimit)) {
    // A negative depth limit, cast to unsigned above, becomes a huge number and so means no limit.
    if (start) m_Path.push_back(start);
}

// Moves to the next type in pre-order, with m_Path holding the route from the start to the current
// type. It goes down first if allowed, otherwise to the next sibling, and climbs until a level has
// one left. An empty path ends the walk. A type reachable over two routes is met twice.
void TypeHierarchyWalker::Next(bool descend) {
    while (!m_Path.empty()) {
        TypeInfo* current = m_Path.back();
        const TypeInfo::Description& d = current->GetDescription();
        if (descend && static_cast<uint32_t>(m_Path.size() - 1) < m_uiDepthLimit) {
            TypeInfo* first = m_iDirection == kBases ? (d.baseCount ? BaseAt(d, 0) : nullptr) : d.firstDerived;
            if (first) {
                m_Path.push_back(first);
                return;
            }
        }
        m_Path.pop_back();
        if (m_Path.empty()) return;
        TypeInfo* parent = m_Path.back();
        const TypeInfo::Description& p = parent->GetDescription();
        TypeInfo* next = nullptr;
        if (m_iDirection == kBases) {
            for (uint32_t i = 0; i + 1 < p.baseCount; ++i)
                if (BaseAt(p, i) == current) {
                    next = BaseAt(p, i + 1);
                    break;
                }
        } else {
            // The next type of the parent's derived list hangs off this
            // type's sibling cell at the parent's position among its bases.
            for (uint32_t i = 0; i < d.baseCount; ++i)
                if (BaseAt(d, i) == parent) {
                    next = d.siblings[i];
                    break;
                }
        }
        if (next) {
            m_Path.push_back(next);
            return;
        }
        // The parent's subtree is done; without this its first child would be entered again.
        descend = false;
    }
}

TypeInfo* TypeHierarchyWalker::Walk(TypeInfo* type, int direction, int depthLimit) {
    return type ? Step(type, nullptr, direction, 0, depthLimit) : nullptr;
}

// Visits a type before its relatives and stops at the first for which Visit() answers true, which
// becomes the result. A limit of 0 visits only the start; a negative one sets no bound.
TypeInfo* TypeHierarchyWalker::Step(TypeInfo* type, TypeInfo* from, int direction, int depth, int depthLimit) {
    if (Visit(type, from, depth)) return type;
    if (depthLimit >= 0 && depth >= depthLimit) return nullptr;
    const TypeInfo::Description& d = type->GetDescription();
    if (direction == kBases) {
        for (uint32_t i = 0; i < d.baseCount; ++i)
            if (TypeInfo* hit = Step(BaseAt(d, i), type, direction, depth + 1, depthLimit)) return hit;
        return nullptr;
    }
    TypeInfo* derived = d.firstDerived;
    while (derived) {
        if (TypeInfo* hit = Step(derived, type, direction, depth + 1, depthLimit)) return hit;
        // The next type in this type's derived list hangs off the derived
        // type's sibling cell at the position this type has among its bases.
        const TypeInfo::Description& dd = derived->GetDescription();
        TypeInfo* next = nullptr;
        for (uint32_t i = 0; i < dd.baseCount; ++i)
            if (dd.bases[i].m_pType == type) {
                next = dd.siblings[i];
                break;
            }
        derived = next;
    }
    return nullptr;
}

}  // namespace quarn
