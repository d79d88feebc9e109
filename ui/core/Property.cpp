/*
 * Keeps property declarations in slots indexed by id and routes reads, writes, checks and resets
 * to them; an id without a slot goes to a delegate object, whose own set repeats the same steps.
 * Callbacks then tell the outer object what happened below it. Parts of a vector, colour or region
 * are reached by reading the whole value, changing or picking one piece, and choosing the routine
 * by the value's type. InheritBaseSets has to run once the sets are filled, as it copies base
 * declarations into derived sets; snapshots read and write through the object's normal property
 * calls.
 */
#include "ui/core/detail/Property.h"

#include "engine/foundation/debug/DBG.h"
#include "ui/core/detail/TypeIndexedTable.h"

namespace quarn {

// --- keys ------------------------------------------------------------------

PropertyKey::PropertyKey(int32_t id, int32_t component, AnonymousType* qualifier, uint8_t flag)
    : m_pQualifier(SubstituteVoidQualifier(id, qualifier ? qualifier : GetVoidValue())),
      m_iId(id),
      m_iComponent(component),
      m_ucFlag(flag) {}

// Component -1 means the whole property. Id 19 with component 10, by contrast, names the x part of
// the shadow offset.
PropertyKey::PropertyKey(int32_t id, AnonymousType* qualifier, uint8_t flag) : PropertyKey(id, -1, qualifier, flag) {}

// --- component access ------------------------------------------------------

namespace {

using ComponentSetter = void (*)(AnonymousType* whole, int32_t index, const AnonymousType* component);
using ComponentGetter = AnonymousType* (*)(const AnonymousType* whole, int32_t index);

// A component value is read as an int (or a float for regions); one of
// another class counts as a value without payload.
int32_t ComponentInt(const AnonymousType* component) {
    const SpecificType<int>* value = TypeCast<int>(component);
    return value ? value->m_Value : 0;
}

float ComponentFloat(const AnonymousType* component) {
    const SpecificType<float>* value = TypeCast<float>(component);
    return value ? value->m_Value : UndefinedFloat();
}

// Without a payload both parts read as -32768, so setting just x leaves y at -32768.
Vector2D<short> VectorOf(const AnonymousType* whole) {
    const void* p = whole->GetValuePtr();
    return p ? *static_cast<const Vector2D<short>*>(p) : Vector2D<short>{-32768, -32768};
}

void SetVectorComponent(AnonymousType* whole, int32_t index, const AnonymousType* component) {
    Vector2D<short> v = VectorOf(whole);
    // Only the low 16 bits are kept: 70000 is 0x11170, which leaves 0x1170, or 4464.
    const auto part = static_cast<short>(ComponentInt(component) & 0xFFFF);
    if (index == 10) v.x = part;
    if (index == 11) v.y = part;
    whole->SetValue(&v);
}

AnonymousType* GetVectorComponent(const AnonymousType* whole, int32_t index) {
    if (index != 10 && index != 11) return nullptr;
    Vector2D<short> v = VectorOf(whole);
    return new SpecificType<int>(index == 10 ? v.x : v.y);
}

void SetColorComponent(AnonymousType* whole, int32_t index, const AnonymousType* component) {
    ScreenColor c = *GetScreenColorValue(whole);
    if (index >= 6 && index <= 9) {
        // Components 6 to 9 are the bytes from the lowest up. Index 7 shifts by 8, so writing
        // 0x1FF into 0x11223344 keeps 0xFF and gives 0x1122FF44.
        const uint32_t shift = static_cast<uint32_t>(index - 6) * 8;
        const auto part = static_cast<uint32_t>(ComponentInt(component)) & 0xFFu;
        c.m_uiColor = (c.m_uiColor & ~(0xFFu << shift)) | (part << shift);
    }
    whole->SetValue(&c);
}

AnonymousType* GetColorComponent(const AnonymousType* whole, int32_t index) {
    if (index < 6 || index > 9) return nullptr;
    const ScreenColor c = *GetScreenColorValue(whole);
    return new SpecificType<int>(static_cast<int>((c.m_uiColor >> ((index - 6) * 8)) & 0xFFu));
}

void SetRegionComponent(AnonymousType* whole, int32_t index, const AnonymousType* component) {
    Region r = *GetRegionValue(whole);
    const float part = ComponentFloat(component);
    switch (index) {
        case 10:
            r.m_fLeft = part;
            break;
        case 11:
            r.m_fTop = part;
            break;
        case 12:
            r.m_fRight = part;
            break;
        case 13:
            r.m_fBottom = part;
            break;
        default:
            break;
    }
    whole->SetValue(&r);
}

AnonymousType* GetRegionComponent(const AnonymousType* whole, int32_t index) {
    const Region r = *GetRegionValue(whole);
    switch (index) {
        case 10:
            return new SpecificType<float>(r.m_fLeft);
        case 11:
            return new SpecificType<float>(r.m_fTop);
        case 12:
            return new SpecificType<float>(r.m_fRight);
        case 13:
            return new SpecificType<float>(r.m_fBottom);
        default:
            return nullptr;
    }
}

// Built on the first call. The type table has to be set up before the pairs are, since the table
// is indexed by type. The final nullptr is the entry for types without parts, so callers test
// *setter and not the pointer Lookup returns.
const TypeIndexedTable<ComponentSetter>& ComponentSetters() {
    static const TypeIndexedTable<ComponentSetter> s_Table = [] {
        TypeInfo::InitTypeTable();
        const TypeIndexedTable<ComponentSetter>::Pair pairs[] = {
            {SpecificType<Vector2D<short>>::StaticTypeInfo(), &SetVectorComponent},
            {SpecificType<ScreenColor>::StaticTypeInfo(), &SetColorComponent},
            {SpecificType<Region>::StaticTypeInfo(), &SetRegionComponent},
        };
        return TypeIndexedTable<ComponentSetter>(pairs, 3, nullptr);
    }();
    return s_Table;
}

// Needs the same types as the setters: a type listed only there could be written by component but
// would read back empty.
const TypeIndexedTable<ComponentGetter>& ComponentGetters() {
    static const TypeIndexedTable<ComponentGetter> s_Table = [] {
        TypeInfo::InitTypeTable();
        const TypeIndexedTable<ComponentGetter>::Pair pairs[] = {
            {SpecificType<Vector2D<short>>::StaticTypeInfo(), &GetVectorComponent},
            {SpecificType<ScreenColor>::StaticTypeInfo(), &GetColorComponent},
            {SpecificType<Region>::StaticTypeInfo(), &GetRegionComponent},
        };
        return TypeIndexedTable<ComponentGetter>(pairs, 3, nullptr);
    }();
    return s_Table;
}

EngineObject* DelegateOf(const PropertySet& set, EngineObject* object) {
    return set.m_pfnDelegate ? set.m_pfnDelegate(object) : nullptr;
}

}  // namespace

// --- the map set -----------------------------------------------------------

void MapPropertySet::Clear() {
    // Declarations are not owned, so the slots are emptied without deleting anything.
    for (auto& slot : m_apSlots) slot = nullptr;
    m_ucCount = m_ucFlag0Count = m_ucFlag1Count = 0;
}

void MapPropertySet::AddProperty(const Property* declaration) {
    // A null declaration takes id 0 and a negative id turns into a huge unsigned one, so the
    // single range test refuses both.
    const uint32_t id = declaration ? declaration->GetId() : 0;
    if (id < 1 || id >= static_cast<uint32_t>(kPropertyIdCount)) {
        DBG_fn_vError("quarn: property declaration with id %u refused (ids run from 1 to 93)\n", id);
        return;
    }
    // Removing the old declaration first takes its flags out of the counts, so a repeated id
    // replaces and is counted once.
    if (m_apSlots[id]) RemoveProperty(static_cast<int32_t>(id));
    m_apSlots[id] = declaration;
    const uint32_t flags = declaration->GetFlags();
    ++m_ucCount;
    m_ucFlag0Count += flags & 1u;
    m_ucFlag1Count += (flags >> 1) & 1u;
}

void MapPropertySet::RemoveProperty(int32_t id) {
    if (id < 1 || id >= kPropertyIdCount || !m_apSlots[id]) return;
    const uint32_t flags = m_apSlots[id]->GetFlags();
    --m_ucCount;
    m_ucFlag0Count -= flags & 1u;
    m_ucFlag1Count -= (flags >> 1) & 1u;
    m_apSlots[id] = nullptr;
}

// Finds the next filled slot above id; 0 or less starts at 1, and kPropertyIdCount marks the end.
// With slots 2 and 6 filled, starting from 0 gives 2, then 6, then 94.
int32_t MapPropertySet::NextId(int32_t id) const {
    for (int32_t i = id < 0 ? 1 : id + 1; i < kPropertyIdCount; ++i)
        if (m_apSlots[i]) return i;
    return kPropertyIdCount;
}

void MapPropertySet::CopyFrom(const PropertySet& other) {
    // Only slots still empty are filled: a class's own declaration of an id
    // wins over its base's, and nothing is counted twice.
    for (int32_t id = other.NextId(0); id >= 1 && id < kPropertyIdCount; id = other.NextId(id)) {
        if (m_apSlots[id]) continue;
        if (const Property* declaration = other.Find(PropertyKey(id))) AddProperty(declaration);
    }
}

void MapPropertySet::Merge(const PropertySet& other) { CopyFrom(other); }

void MapPropertySet::RetainCommon(const PropertySet& other) {
    for (int32_t id = 1; id < kPropertyIdCount; ++id)
        if (m_apSlots[id] && !other.Find(PropertyKey(id))) RemoveProperty(id);
}

namespace {

// One component of a declared property: the whole value read, the component
// replaced, the whole written back. Apart from Set's common path, which
// writes whole values.
[[gnu::noinline]] void SetComponent(const Property& declaration, const PropertyKey& key, AnonymousType* value,
                                    EngineObject* object) {
    RefPtr<AnonymousType> whole = declaration.Get(object, key.m_pQualifier);
    // An empty read ends the write here; Set answers 1 all the same, since the property is
    // declared.
    if (!whole) return;
    const ComponentSetter* setter = ComponentSetters().Lookup(whole->GetTypeInfo());
    // A type without parts is written back unchanged, so the declaration's setter runs in that
    // case too.
    if (*setter) (*setter)(whole.Get(), key.m_iComponent, value);
    declaration.Set(object, whole.Get(), key.m_pQualifier);
}

}  // namespace

// Answers 0 when neither this set nor the delegates below it took the key. A declaration found
// here is called directly: changeCode and the change callback matter only for delegated writes.
int MapPropertySet::Set(const PropertyKey& key, AnonymousType* value, int changeCode, EngineObject* object) {
    const Property* declaration = Find(key);
    if (!declaration) {
        EngineObject* delegate = DelegateOf(*this, object);
        if (!delegate) return 0;
        const int result = delegate->GetPropertySet()->Set(key, value, changeCode, delegate);
        // Runs after the inner write, so callbacks fire from the inside out: in element, widget,
        // state, the widget's comes before the element's.
        if (result != 0 && m_pfnChange) m_pfnChange(object, key, changeCode);
        return result;
    }
    if (key.m_iComponent == -1)
        declaration->Set(object, value, key.m_pQualifier);
    else
        SetComponent(*declaration, key, value, object);
    return 1;
}

RefPtr<AnonymousType> MapPropertySet::Get(const PropertyKey& key, EngineObject* object) {
    const Property* declaration = Find(key);
    if (!declaration) {
        EngineObject* delegate = DelegateOf(*this, object);
        return delegate ? delegate->GetProperty(key) : RefPtr<AnonymousType>();
    }
    if (key.m_iComponent == -1) return declaration->Get(object, key.m_pQualifier);
    RefPtr<AnonymousType> whole = declaration->Get(object, key.m_pQualifier);
    if (!whole) return nullptr;
    const ComponentGetter* getter = ComponentGetters().Lookup(whole->GetTypeInfo());
    return *getter ? RefPtr<AnonymousType>((*getter)(whole.Get(), key.m_iComponent)) : RefPtr<AnonymousType>();
}

int MapPropertySet::Validate(const PropertyKey& key, AnonymousType* value, uint8_t fix, AnonymousType* fallback,
                             String* messageSink, EngineObject* object) {
    if (const Property* declaration = Find(key))
        return declaration->Validate(object, value, key.m_pQualifier, fix, fallback, messageSink);
    EngineObject* delegate = DelegateOf(*this, object);
    return delegate ? delegate->GetPropertySet()->Validate(key, value, fix, fallback, messageSink, delegate) : 0;
}

// Answers 0 where the key is declared and 1 above that. Only the level right above the declaration
// sees 0 and fires the callback: state answers 0, widget calls it and answers 1, element does
// nothing more.
int MapPropertySet::Reset(const PropertyKey& key, EngineObject* object) {
    if (Find(key)) return 0;
    EngineObject* delegate = DelegateOf(*this, object);
    if (!delegate) return 1;
    if (delegate->GetPropertySet()->Reset(key, delegate) == 0 && m_pfnChange)
        m_pfnChange(object, key, kChangeCodeReset);
    return 1;
}

// Uses the same 0 and 1 answers as Reset to find the level above the declaration; a set declaring
// the key leaves status alone.
int MapPropertySet::GetOverride(const PropertyKey& key, int* status, EngineObject* object) {
    if (Find(key)) return 0;
    EngineObject* delegate = DelegateOf(*this, object);
    if (!delegate) return 1;
    // The caller's status goes down the chain: in element -> widget -> state
    // only the widget, right above the declaring state, knows the answer.
    if (delegate->GetPropertySet()->GetOverride(key, status, delegate) == 0 && status)
        *status = m_pfnOverrideQuery ? m_pfnOverrideQuery(object, key) : 0;
    return 1;
}

// Built on the first call, so type infos may ask for it while other statics are still being set
// up.
EmptyPropertySet& GetEmptyPropertySet() {
    static EmptyPropertySet s_Set;
    return s_Set;
}

// --- inheriting base sets --------------------------------------------------

void PropertySet::InheritBaseSets() {
    static bool s_bDone = false;
    // Later calls do nothing, so sets filled after the first run get no base declarations.
    if (s_bDone) return;
    TypeInfo::InitTypeTable();
    struct Inheritor : TypeHierarchyWalker {
        bool Visit(TypeInfo* type, TypeInfo* from, int) override {
            if (!from) return false;  // EngineObject itself
            PropertySet* mine = static_cast<EngineObject::ObjectTypeInfo*>(type)->GetPropertySet();
            PropertySet* base = static_cast<EngineObject::ObjectTypeInfo*>(from)->GetPropertySet();
            // A type that did not replace GetPropertySet answers its base's set, which must not be
            // copied into itself.
            if (mine && base && mine != base) {
                mine->CopyFrom(*base);
                // Unlike declarations, callbacks set on the base replace the derived set's own.
                if (base->m_pfnDelegate) mine->m_pfnDelegate = base->m_pfnDelegate;
                if (base->m_pfnChange) mine->m_pfnChange = base->m_pfnChange;
                if (base->m_pfnOverrideQuery) mine->m_pfnOverrideQuery = base->m_pfnOverrideQuery;
            }
            return false;
        }
    } inheritor;
    // The walk has to visit a type before its children, so that a grandchild gets what its parent
    // inherited.
    inheritor.Walk(EngineObject::StaticTypeInfo(), TypeHierarchyWalker::kDerived);
    s_bDone = true;
}

// --- snapshots -------------------------------------------------------------

uint32_t CaptureProperties(PropertyValueList& list, EngineObject& object) {
    PropertySet* set = object.GetPropertySet();
    // Entries are added to whatever the list already holds. Only properties the set itself lists
    // are taken; those reached through a delegate are not.
    list.reserve(list.size() + set->GetCount());
    for (int32_t id = set->NextId(0); id >= 1 && id < kPropertyIdCount; id = set->NextId(id))
        list.push_back(PropertyValue{id, object.GetProperty(PropertyKey(id))});
    return set->GetCount();
}

void ApplyProperties(const PropertyValueList& list, EngineObject& object) {
    // Entries are written in list order with change code 0; a property the object does not know is
    // passed over, as the result is ignored.
    for (const PropertyValue& entry : list) object.SetProperty(PropertyKey(entry.m_iId), entry.m_Value.Get(), 0);
}

bool HasPropertyValue(const PropertyValueList& list, int32_t id) {
    for (const PropertyValue& entry : list)
        if (entry.m_iId == id) return true;
    return false;
}

const Property* PropertySetIterator::operator*() const { return IsDone() ? nullptr : m_pSet->Find(PropertyKey(m_iId)); }

}  // namespace quarn
