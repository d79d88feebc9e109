/*
 * Stores tagged values under hashed names and attaches them to objects. UserData creates its
 * VariantContainer when first needed; the container owns the items, each pairing a key with a
 * Variant. A Variant owns its strings and string ids but only borrows pointers and links. Link
 * ownership lies with the item, so an item's old link has to go through ReleaseLink() before its
 * variant is overwritten. The typed getters check the kind and convert nothing.
 */
#include "ui/core/detail/UserData.h"

#include <cfloat>
#include <cstring>

#include "engine/foundation/debug/DBG.h"

namespace quarn {

QUARN_DEFINE_TYPE_INFO(UserData, NamedObject)
MemoryPool<UserData> UserData::s_Pool(1, 0, nullptr);
MemoryPool<UserDataItem> UserDataItem::s_Pool(1, 0, nullptr);
MemoryPool<VariantContainer> VariantContainer::s_Pool(1, 0, nullptr);

namespace {

// Width in bytes of the word-sized kinds; 0 for the others.
uint32_t ScalarWidth(uint32_t kind) {
    switch (kind) {
        case Variant::kUnsigned:
        case Variant::kInt:
        case Variant::kFloat:
        case Variant::kWord11:
        case Variant::kUnsigned13:
        case Variant::kWord14:
        case Variant::kWord15:
            return 4;
        case Variant::kUnsignedShort:
        case Variant::kShort:
        case Variant::kWideChar:
            return 2;
        case Variant::kUnsignedChar:
        case Variant::kSignedChar:
        case Variant::kChar:
        case Variant::kBool:
            return 1;
        default:
            return 0;
    }
}

// One byte gives (1 << 8) - 1 = 0xFF and two give 0xFFFF. Four are handled apart because shifting
// a 32-bit value by 32 is undefined.
uint32_t Mask(uint32_t width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (width * 8)) - 1u; }

}  // namespace

// --- Variant ---------------------------------------------------------------

void Variant::Clear() {
    switch (m_uiKind) {
        case kWideString:
            delete m_Payload.pWide;
            break;
        case kString:
            delete m_Payload.pNarrow;
            break;
        case kStringId:
            FreeHook(m_Payload.pStringId);
            break;
        default:
            return;
    }
    m_Payload.p = nullptr;
}

void Variant::Reset() {
    Clear();
    m_uiKind = kEmpty;
    m_Payload.p = nullptr;
}

// Nulls the whole pointer-wide payload first, so no bytes of an old pointer stay beside the 32-bit
// word. The mask drops bits past the kind's width: 0x1FF as kUnsignedChar becomes 0xFF.
void Variant::SetScalar(uint32_t kind, uint32_t word) {
    Clear();
    m_uiKind = kind;
    m_Payload.p = nullptr;
    m_Payload.u32 = word & Mask(ScalarWidth(kind));
}

void Variant::SetFloat(float value) {
    uint32_t word;
    // Copies the bits, not the number: 1.0f becomes 0x3F800000.
    std::memcpy(&word, &value, sizeof word);
    SetScalar(kFloat, word);
}

// A variant already holding wide text reuses its string object; the address test covers being
// handed that very string.
void Variant::SetWideString(const WString& value) {
    if (m_uiKind == kWideString && m_Payload.pWide) {
        if (m_Payload.pWide != &value) *m_Payload.pWide = value;
        return;
    }
    // Copied before Clear(), so if the copy throws, the old value is still intact.
    WString* copy = new WString(value);
    Clear();
    m_uiKind = kWideString;
    m_Payload.pWide = copy;
}

void Variant::SetString(const String& value) {
    if (m_uiKind == kString && m_Payload.pNarrow) {
        if (m_Payload.pNarrow != &value) *m_Payload.pNarrow = value;
        return;
    }
    String* copy = new String(value);
    Clear();
    m_uiKind = kString;
    m_Payload.pNarrow = copy;
}

void Variant::SetStringId(const StringResourceExternalId& value) {
    if (m_uiKind == kStringId && m_Payload.pStringId) {
        *m_Payload.pStringId = value;
        return;
    }
    auto* block = static_cast<StringResourceExternalId*>(AllocHook(sizeof(StringResourceExternalId), 0));
    *block = value;
    Clear();
    m_uiKind = kStringId;
    m_Payload.pStringId = block;
}

void Variant::SetPointer(void* pointer) {
    Clear();
    m_uiKind = kPointer;
    m_Payload.p = pointer;
}

// The link is stored as given, not copied, and an old link is forgotten without being freed, so
// its owner must release it separately.
void Variant::SetLink(uint32_t kind, FullLink* link) {
    Clear();
    m_uiKind = kind;
    m_Payload.pLink = link;
}

// Takes only kinds whose value fits in a plain word. Strings, string ids, pointers and links have
// width 0 and are refused, and a refusal leaves the old value in place.
bool Variant::SetFromWord(uint32_t kind, uint32_t word) {
    if (kind == kEmpty) {
        Reset();
        return true;
    }
    if (kind >= kKindCount) {
        DBG_fn_vError("quarn: user data of unknown kind %u refused (kinds run from 0 to 21)\n", kind);
        return false;
    }
    if (ScalarWidth(kind) == 0) {
        DBG_fn_vError("quarn: user data of kind %u cannot be made from a plain word\n", kind);
        return false;
    }
    SetScalar(kind, word);
    return true;
}

// Strings and string ids are copied, while pointers and links end up shared with the other
// variant.
void Variant::Assign(const Variant& other) {
    if (&other == this) return;
    switch (other.m_uiKind) {
        case kEmpty:
            Reset();
            break;
        case kWideString:
            SetWideString(*other.m_Payload.pWide);
            break;
        case kString:
            SetString(*other.m_Payload.pNarrow);
            break;
        case kStringId:
            SetStringId(*other.m_Payload.pStringId);
            break;
        case kPointer:
            SetPointer(other.m_Payload.p);
            break;
        case kAreaLink:
        case kElementLink:
        case kKeyframeLink:
            SetLink(other.m_uiKind, other.m_Payload.pLink);
            break;
        default:
            SetScalar(other.m_uiKind, other.m_Payload.u32);
            break;
    }
}

// Kinds must match, so an int 1 and an unsigned 1 differ, and two empty variants are not equal
// either.
bool Variant::Equals(const Variant& other) const {
    if (m_uiKind != other.m_uiKind || m_uiKind == kEmpty || m_uiKind >= kKindCount) return false;
    switch (m_uiKind) {
        case kFloat: {
            const float a = m_Payload.f, b = other.m_Payload.f;
            // An absolute tolerance of about 1.19e-7: 0.5 and 0.50000006 pass, while two different
            // floats that are both 1 or more lie too far apart. NaN equals nothing.
            return a - b < FLT_EPSILON && b - a < FLT_EPSILON;
        }
        case kWideString:
            return *m_Payload.pWide == *other.m_Payload.pWide;
        case kString:
            return *m_Payload.pNarrow == *other.m_Payload.pNarrow;
        case kStringId:
            return *m_Payload.pStringId == *other.m_Payload.pStringId;
        case kPointer:
            return m_Payload.p == other.m_Payload.p;
        case kAreaLink:
        case kElementLink:
        case kKeyframeLink: {
            const FullLink* a = m_Payload.pLink;
            const FullLink* b = other.m_Payload.pLink;
            // Links match by path, not by address; a null link matches only another null.
            if (!a || !b) return a == b;
            return a->HasSamePath(*b);
        }
        default: {
            const uint32_t mask = Mask(ScalarWidth(m_uiKind));
            return (m_Payload.u32 & mask) == (other.m_Payload.u32 & mask);
        }
    }
}

uint32_t Variant::GetPayloadSize() const {
    switch (m_uiKind) {
        case kWideString:
            // Two bytes a unit plus the string object: 5 units count as 10 + sizeof(WString).
            return static_cast<uint32_t>(2 * m_Payload.pWide->size() + sizeof(WString));
        case kString:
            return static_cast<uint32_t>(m_Payload.pNarrow->size() + sizeof(String));
        case kStringId:
            return 8;
        default:
            if (m_uiKind == kEmpty || m_uiKind >= kKindCount) return 0;
            if (ScalarWidth(m_uiKind)) return ScalarWidth(m_uiKind);
            return 4;  // links and pointers: one word each
    }
}

// Owning kinds give the address of their payload, which is good only until the variant changes.
// Scalars give their stored bits, so an int -1 comes out as 0xFFFFFFFF and is not sign-extended to
// 64 bits.
uintptr_t Variant::GetRawWord() const {
    switch (m_uiKind) {
        case kWideString:
        case kString:
        case kStringId:
        case kPointer:
        case kAreaLink:
        case kElementLink:
        case kKeyframeLink:
            return reinterpret_cast<uintptr_t>(m_Payload.p);
        default:
            return m_Payload.u32;
    }
}

// --- UserDataItem ----------------------------------------------------------

void UserDataItem::ReleaseLink() {
    if (!Variant::IsLinkKind(m_Value.m_uiKind)) return;
    delete m_Value.m_Payload.pLink;
    m_Value.m_Payload.pLink = nullptr;
}

UserDataItem& UserDataItem::operator=(const UserDataItem& other) {
    // Without this, self-assignment would delete the link before it could be cloned.
    if (&other == this) return *this;
    ReleaseLink();
    m_Key = other.m_Key;
    // Assign() would share the link pointer, leaving two items to release the same link, so the
    // link is cloned here instead.
    if (Variant::IsLinkKind(other.m_Value.m_uiKind)) {
        const FullLink* source = other.m_Value.m_Payload.pLink;
        m_Value.SetLink(other.m_Value.m_uiKind, source ? new FullLink(*source) : nullptr);
    } else {
        m_Value.Assign(other.m_Value);
    }
    return *this;
}

// --- VariantContainer ------------------------------------------------------

VariantContainer::~VariantContainer() {
    for (UserDataItem* item : m_Items) delete item;
}

// A linear search. Items are allocated one by one, so the pointer stays good when the list grows,
// until the item is removed.
UserDataItem* VariantContainer::FindItem(Id key) const {
    for (UserDataItem* item : m_Items)
        if (item->m_Key == key) return item;
    return nullptr;
}

Variant* VariantContainer::Find(Id key) const {
    UserDataItem* item = FindItem(key);
    return item ? &item->m_Value : nullptr;
}

namespace {
// A value that carries the very link the item owns must not see it deleted
// before it is copied back.
void StoreInto(UserDataItem& item, const Variant& value) {
    if (!(Variant::IsLinkKind(value.GetKind()) && value.GetLink() == item.m_Value.GetLink())) item.ReleaseLink();
    // Assign() copies only the link pointer, so from here on the item owns the link that the value
    // carried.
    item.m_Value.Assign(value);
}
}  // namespace

bool VariantContainer::Replace(Id key, const Variant& value) {
    UserDataItem* item = FindItem(key);
    if (!item) return false;
    StoreInto(*item, value);
    return true;
}

void VariantContainer::Set(const char* name, const Variant& value) {
    if (!name || !*name) return;
    Set(HashName(name), value);
}

// Overwrites the item under an existing key or appends a new one, so adding the same key again
// makes no duplicate.
void VariantContainer::Set(Id key, const Variant& value) {
    if (key == 0) return;
    if (UserDataItem* item = FindItem(key)) {
        StoreInto(*item, value);
        return;
    }
    m_Items.push_back(new UserDataItem(key, value));
}

void VariantContainer::Remove(Id key) {
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it)
        if ((*it)->m_Key == key) {
            delete *it;
            m_Items.erase(it);
            // The iterator is no longer valid after erase(), so the loop has to end here.
            return;
        }
}

// --- UserData --------------------------------------------------------------

UserData::~UserData() { delete m_pUserData; }

VariantContainer& UserData::Container() {
    if (!m_pUserData) m_pUserData = new VariantContainer();
    return *m_pUserData;
}

void UserData::SetUserData(Id key, const Variant& value) {
    // Refused before Container() is called, so that a key of 0 does not create an empty container.
    if (key == 0) return;
    Container().Set(key, value);
}

void UserData::SetUserData(const char* name, const Variant& value) {
    if (!name || !*name) return;
    Container().Set(HashName(name), value);
}

void UserData::ReserveUserData(uint32_t count) {
    if (count > 0) Container().Reserve(count);
}

// Only an exact kInt counts: an unsigned or bool value under the key answers false. On failure the
// output is left untouched, as in the float and bool getters.
bool UserData::GetUserDataInt(Id key, int32_t& out) const {
    const Variant* value = FindUserData(key);
    if (!value || value->GetKind() != Variant::kInt) return false;
    out = value->GetInt();
    return true;
}

bool UserData::GetUserDataFloat(Id key, float& out) const {
    const Variant* value = FindUserData(key);
    if (!value || value->GetKind() != Variant::kFloat) return false;
    out = value->GetFloat();
    return true;
}

bool UserData::GetUserDataBool(Id key, bool& out) const {
    const Variant* value = FindUserData(key);
    if (!value || value->GetKind() != Variant::kBool) return false;
    out = value->GetBool();
    return true;
}

bool UserData::GetUserDataString(Id key, String& out) const {
    const Variant* value = FindUserData(key);
    if (!value || !value->GetString()) return false;
    out = *value->GetString();
    return true;
}

bool UserData::GetUserDataStringId(Id key, StringResourceExternalId& out) const {
    const Variant* value = FindUserData(key);
    if (!value || !value->GetStringId()) return false;
    out = *value->GetStringId();
    return true;
}

bool UserData::GetUserDataWord(Id key, uintptr_t& out) const {
    const Variant* value = FindUserData(key);
    if (!value) return false;
    out = value->GetRawWord();
    return true;
}

// A missing value, another kind or a null link leaves the output untouched, but a link that finds
// no target sets it to null; both cases answer false. A kind that is neither area nor element is
// resolved as a keyframe.
bool UserData::GetLinkTarget(Id key, uint32_t kind, NamedObject*& out) const {
    const Variant* value = FindUserData(key);
    if (!value || value->GetKind() != kind || !value->GetLink()) return false;
    const FullLink* link = value->GetLink();
    out = kind == Variant::kAreaLink      ? link->GetTargetArea()
          : kind == Variant::kElementLink ? link->GetTargetElement()
                                          : link->GetTargetKeyframe();
    return out != nullptr;
}

// The type code is mapped case by case and not used as a Variant kind. Link types start with a
// null link, for which GetLinkTarget() answers false until a real one is set. An unknown code
// stores nothing.
bool UserData::AddUserDataOfType(const char* name, uint32_t typeCode) {
    Variant value;
    switch (typeCode) {
        case 0:
            value.SetAreaLink(nullptr);
            break;
        case 1:
            value.SetElementLink(nullptr);
            break;
        case 2:
            value.SetInt(0);
            break;
        case 3:
            value.SetFloat(0.0f);
            break;
        case 4:
            value.SetString(String("dummy"));
            break;
        case 5:
            value.SetStringId(StringResourceExternalId{});
            break;
        case 6:
            value.SetPointer(nullptr);
            break;
        case 7:
            value.SetKeyframeLink(nullptr);
            break;
        case 8:
            value.SetBool(false);
            break;
        default:
            return false;
    }
    SetUserData(name, value);
    return true;
}

}  // namespace quarn
