#pragma once
// User data: free-form named values that framework objects carry beside their
// typed properties. A value is a Variant, a tagged value of kind 0 (empty) to
// 21; an object keeps its items, each {key, value}, in a VariantContainer
// made when the first value is stored.
#include <cstdint>
#include <vector>

#include "ui/core/detail/FullLink.h"
#include "ui/core/detail/Memory.h"
#include "ui/core/detail/Object.h"
#include "ui/core/detail/String.h"
#include "ui/core/detail/Values.h"

namespace quarn {

class Variant {
public:
    enum Kind : uint32_t {
        kEmpty = 0,
        kUnsigned = 1,       // unsigned 32-bit
        kInt = 2,            // signed 32-bit
        kUnsignedShort = 3,  // unsigned 16-bit
        kShort = 4,          // signed 16-bit
        kUnsignedChar = 5,   // unsigned 8-bit
        kSignedChar = 6,     // signed 8-bit
        kFloat = 7,
        kChar = 8,         // 8-bit character
        kWideChar = 9,     // unsigned 16-bit
        kWideString = 10,  // owned wide string
        kWord11 = 11,      // 32-bit word
        kBool = 12,
        kUnsigned13 = 13,    // unsigned 32-bit
        kWord14 = 14,        // 32-bit word
        kWord15 = 15,        // 32-bit word
        kString = 16,        // owned narrow string
        kAreaLink = 17,      // link to an area, owned by the user-data item
        kElementLink = 18,   // link to an element, likewise
        kStringId = 19,      // owned StringResourceExternalId
        kPointer = 20,       // pointer, not owned
        kKeyframeLink = 21,  // link to a keyframe, likewise
        kKindCount = 22
    };

    Variant() = default;
    Variant(const Variant& other) { Assign(other); }
    Variant& operator=(const Variant& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    virtual ~Variant() { Clear(); }

    uint32_t GetKind() const { return m_uiKind; }

    // One setter per kind; each releases what the variant owned first.
    void SetUnsigned(uint32_t value) { SetScalar(kUnsigned, value); }
    void SetInt(int32_t value) { SetScalar(kInt, static_cast<uint32_t>(value)); }
    void SetUnsignedShort(uint16_t value) { SetScalar(kUnsignedShort, value); }
    void SetShort(int16_t value) { SetScalar(kShort, static_cast<uint16_t>(value)); }
    void SetUnsignedChar(uint8_t value) { SetScalar(kUnsignedChar, value); }
    void SetSignedChar(int8_t value) { SetScalar(kSignedChar, static_cast<uint8_t>(value)); }
    void SetFloat(float value);
    void SetChar(char value) { SetScalar(kChar, static_cast<uint8_t>(value)); }
    void SetWideChar(uint16_t value) { SetScalar(kWideChar, value); }
    void SetWideString(const WString& value);
    void SetWord11(uint32_t value) { SetScalar(kWord11, value); }
    void SetBool(bool value) { SetScalar(kBool, value ? 1u : 0u); }
    void SetUnsigned13(uint32_t value) { SetScalar(kUnsigned13, value); }
    void SetWord14(uint32_t value) { SetScalar(kWord14, value); }
    void SetWord15(uint32_t value) { SetScalar(kWord15, value); }
    void SetString(const String& value);
    void SetAreaLink(FullLink* link) { SetLink(kAreaLink, link); }
    void SetElementLink(FullLink* link) { SetLink(kElementLink, link); }
    void SetStringId(const StringResourceExternalId& value);
    void SetPointer(void* pointer);
    void SetKeyframeLink(FullLink* link) { SetLink(kKeyframeLink, link); }

    // A value of a word-sized kind (1 to 9, 11 to 15) from the 32-bit word
    // that holds it, kept to the kind's width; kind 0 empties the variant.
    // Kinds that own or point to something cannot come from a word, and kinds
    // above 21 do not exist: both are refused on the error channel, the
    // variant unchanged.
    bool SetFromWord(uint32_t kind, uint32_t word);

    // Releases the owned payload of kinds 10, 16 and 19; kind and payload
    // words stay to the caller.
    void Clear();
    // Clear, then kind 0.
    void Reset();
    // The setter of the other variant's kind with its payload; links and
    // pointers are copied as pointers.
    void Assign(const Variant& other);
    // Never true for kind 0; otherwise the rule of the kind.
    bool Equals(const Variant& other) const;
    uint32_t GetPayloadSize() const;

    // Readers; each answers the payload as its kind stores it.
    uint32_t GetWord() const { return m_uiKind == kPointer ? 0u : m_Payload.u32; }
    uintptr_t GetRawWord() const;
    int32_t GetInt() const { return m_Payload.i32; }
    float GetFloat() const { return m_Payload.f; }
    bool GetBool() const { return m_Payload.u8 != 0; }
    const WString* GetWideString() const { return m_uiKind == kWideString ? m_Payload.pWide : nullptr; }
    const String* GetString() const { return m_uiKind == kString ? m_Payload.pNarrow : nullptr; }
    FullLink* GetLink() const { return IsLinkKind(m_uiKind) ? m_Payload.pLink : nullptr; }
    const StringResourceExternalId* GetStringId() const {
        return m_uiKind == kStringId ? m_Payload.pStringId : nullptr;
    }
    void* GetPointer() const { return m_uiKind == kPointer ? m_Payload.p : nullptr; }

    static bool IsLinkKind(uint32_t kind) { return kind == kAreaLink || kind == kElementLink || kind == kKeyframeLink; }

private:
    friend class UserDataItem;
    void SetScalar(uint32_t kind, uint32_t word);
    void SetLink(uint32_t kind, FullLink* link);

    union Payload {
        uint32_t u32;
        int32_t i32;
        uint16_t u16;
        uint8_t u8;
        float f;
        WString* pWide;
        String* pNarrow;
        FullLink* pLink;
        StringResourceExternalId* pStringId;
        void* p;
    };

    uint32_t m_uiKind = kEmpty;
    Payload m_Payload{.p = nullptr};
};

// One named value of an object: the key is the HashName of the name. An item
// owns the link of a link value and deletes it when the value changes.
class UserDataItem {
public:
    static MemoryPool<UserDataItem> s_Pool;
    QUARN_POOLED_OPERATORS(UserDataItem)

    UserDataItem() = default;
    UserDataItem(Id key, const Variant& value) : m_Key(key), m_Value(value) {}
    UserDataItem(const UserDataItem& other) { *this = other; }
    // The target gets a link of its own, copied from the source's.
    UserDataItem& operator=(const UserDataItem& other);
    ~UserDataItem() { ReleaseLink(); }

    // Deletes the link of a link value and leaves the kind with a null link.
    void ReleaseLink();
    void Accept(ConstVisitor& visitor) const { visitor.Visit(*this); }
    void Accept(Visitor& visitor) { visitor.Visit(*this); }

    Id m_Key;
    Variant m_Value;
};

class VariantContainer {
public:
    static MemoryPool<VariantContainer> s_Pool;
    QUARN_POOLED_OPERATORS(VariantContainer)

    VariantContainer() = default;
    VariantContainer(const VariantContainer&) = delete;
    VariantContainer& operator=(const VariantContainer&) = delete;
    ~VariantContainer();

    uint32_t GetCount() const { return static_cast<uint32_t>(m_Items.size()); }
    UserDataItem* GetItem(uint32_t index) const { return m_Items[index]; }
    bool Has(Id key) const { return FindItem(key) != nullptr; }
    bool Has(const char* name) const { return Has(HashName(name)); }
    Variant* Find(Id key) const;
    Variant* Find(const char* name) const { return Find(HashName(name)); }
    bool Replace(Id key, const Variant& value);
    bool Replace(const char* name, const Variant& value) { return Replace(HashName(name), value); }
    void Set(const char* name, const Variant& value);
    void Set(Id key, const Variant& value);
    void Remove(Id key);
    void Reserve(uint32_t count) { m_Items.reserve(count); }
    UserDataItem* FindItem(Id key) const;
    // Containers are only read by visitors: no mutable visit exists.
    void Accept(ConstVisitor& visitor) const { visitor.Visit(*this); }

private:
    std::vector<UserDataItem*, Allocator<UserDataItem*>> m_Items;
};

class UserData : public NamedObject {
    QUARN_TYPE_INFO(UserData, NamedObject)

public:
    static MemoryPool<UserData> s_Pool;
    QUARN_POOLED_OPERATORS(UserData)

    UserData() = default;
    UserData(const UserData&) = delete;
    UserData& operator=(const UserData&) = delete;
    ~UserData() override;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    void Accept(ConstVisitor& visitor) const override { visitor.Visit(*this); }
    void Accept(Visitor& visitor) override { visitor.Visit(*this); }

    uint32_t GetUserDataCount() const { return m_pUserData ? m_pUserData->GetCount() : 0; }
    UserDataItem* GetUserDataItem(uint32_t index) const { return m_pUserData->GetItem(index); }
    bool HasUserData(Id key) const { return m_pUserData && m_pUserData->Has(key); }
    bool HasUserData(const char* name) const { return HasUserData(HashName(name)); }
    Variant* FindUserData(Id key) const { return m_pUserData ? m_pUserData->Find(key) : nullptr; }
    Variant* FindUserData(const char* name) const { return FindUserData(HashName(name)); }
    bool ReplaceUserData(Id key, const Variant& value) { return m_pUserData && m_pUserData->Replace(key, value); }
    bool ReplaceUserData(const char* name, const Variant& value) { return ReplaceUserData(HashName(name), value); }
    void SetUserData(Id key, const Variant& value);
    void SetUserData(const char* name, const Variant& value);
    void RemoveUserData(Id key) {
        if (m_pUserData) m_pUserData->Remove(key);
    }
    void RemoveUserData(const char* name) { RemoveUserData(HashName(name)); }
    void ReserveUserData(uint32_t count);

    // Typed getters: true and the value for an item of the getter's kind;
    // otherwise false and `out` untouched.
    bool GetUserDataInt(Id key, int32_t& out) const;
    bool GetUserDataFloat(Id key, float& out) const;
    bool GetUserDataBool(Id key, bool& out) const;
    bool GetUserDataString(Id key, String& out) const;
    // The link's target (null possible); true when it is not null.
    bool GetUserDataArea(Id key, NamedObject*& out) const { return GetLinkTarget(key, Variant::kAreaLink, out); }
    bool GetUserDataElement(Id key, NamedObject*& out) const { return GetLinkTarget(key, Variant::kElementLink, out); }
    bool GetUserDataKeyframe(Id key, NamedObject*& out) const {
        return GetLinkTarget(key, Variant::kKeyframeLink, out);
    }
    bool GetUserDataStringId(Id key, StringResourceExternalId& out) const;
    // Any kind: the raw payload word.
    bool GetUserDataWord(Id key, uintptr_t& out) const;
    // By name: the same, keyed by HashName of the name.
    bool GetUserDataInt(const char* name, int32_t& out) const { return GetUserDataInt(HashName(name), out); }
    bool GetUserDataFloat(const char* name, float& out) const { return GetUserDataFloat(HashName(name), out); }
    bool GetUserDataBool(const char* name, bool& out) const { return GetUserDataBool(HashName(name), out); }
    bool GetUserDataString(const char* name, String& out) const { return GetUserDataString(HashName(name), out); }
    bool GetUserDataArea(const char* name, NamedObject*& out) const { return GetUserDataArea(HashName(name), out); }
    bool GetUserDataElement(const char* name, NamedObject*& out) const {
        return GetUserDataElement(HashName(name), out);
    }
    bool GetUserDataKeyframe(const char* name, NamedObject*& out) const {
        return GetUserDataKeyframe(HashName(name), out);
    }

    // Stores under the name a default value of the kind the code selects
    // (0 area link, 1 element link, 2 int, 3 float, 4 "dummy", 5 string id,
    // 6 pointer, 7 keyframe link, 8 bool); false for a code above 8.
    bool AddUserDataOfType(const char* name, uint32_t typeCode);

    VariantContainer* m_pUserData = nullptr;

private:
    bool GetLinkTarget(Id key, uint32_t kind, NamedObject*& out) const;
    VariantContainer& Container();
};

}  // namespace quarn
