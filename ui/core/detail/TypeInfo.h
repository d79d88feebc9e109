#pragma once
// The framework's own run-time types.
//
// Every framework class that can be named in a package, created by a factory,
// visited or cast has one static type-info object, <Class>::ObjectTypeInfo,
// whose class derives from the type-info class of its base. Constructing one
// registers it in the global type table (every level of the constructor chain
// registers the same object, which keeps its first cell); InitTypeTable then
// numbers the types, links bases and derived types, computes depths and maps
// the CRC-32 of each class name to its index. Indexes depend on the order of
// static initialisation and are never stored; names and their CRC-32 are.
#include <cstdint>
#include <vector>

#include "ui/core/detail/Memory.h"

namespace quarn {

class PropertySet;

// 32-bit object id: the HashName of the object's name; 0 means no id. A type
// of its own so that typed values of ids differ from those of plain numbers.
struct Id {
    uint32_t m_uiValue = 0;
    constexpr Id() = default;
    constexpr Id(uint32_t value) : m_uiValue(value) {}
    constexpr operator uint32_t() const { return m_uiValue; }
};

// CRC-32 (reflected 0xEDB88320, initial and final xor 0xFFFFFFFF) of the bytes
// of the text up to its terminating zero; no case folding. Empty text: 0.
Id HashName(const char* text);
// HashName of a counted run of bytes (the framework's strings).
Id HashName(const char* text, uint32_t length);

class BaseObject {
public:
    class ObjectTypeInfo {
    public:
        using BaseGetter = ObjectTypeInfo* (*)();
        // Before linking a base is known by its getter; linking stores the
        // type-info object the getter answers.
        struct BaseCell {
            BaseGetter m_pfnGetter;
            ObjectTypeInfo* m_pType;
        };
        struct Description {
            const char* name;
            BaseCell* bases;
            ObjectTypeInfo* firstDerived;
            ObjectTypeInfo** siblings;  // sibling cell i: next type in the derived list of base i
            uint8_t baseCount;
            uint8_t derivedCount;
            uint8_t depth;       // 0 = not computed
            uint8_t isTemplate;  // 1: name shared by template instances; not in the name map
            uint8_t index;
        };

        static constexpr uint32_t kTableSize = 255;

        ObjectTypeInfo();
        virtual ~ObjectTypeInfo() = default;
        virtual const Description& GetDescription() const;
        virtual Description& GetDescription();

        // True when this type is the other type or derives from it. Needs
        // InitTypeTable.
        bool IsKindOf(const ObjectTypeInfo* other) const;
        const char* GetName() const { return GetDescription().name; }
        uint8_t GetIndex() const { return GetDescription().index; }
        uint8_t GetDepth() const { return GetDescription().depth; }
        uint8_t GetBaseCount() const { return GetDescription().baseCount; }
        // Base i once linked.
        ObjectTypeInfo* GetBase(uint32_t i) const { return GetDescription().bases[i].m_pType; }
        // True when the type is this one or one on its chain of first bases.
        // Casts ask this per property write and per blend: it reads the
        // descriptions without a virtual call.
        bool HasOnPrimaryChain(const ObjectTypeInfo* type) const {
            for (const ObjectTypeInfo* t = this; t && type;) {
                if (t == type) return true;
                const Description& d = *t->m_pDescription;
                if (d.baseCount == 0) break;
                t = d.bases[0].m_pType ? d.bases[0].m_pType : d.bases[0].m_pfnGetter();
            }
            return false;
        }

        // Registration: the object's index; an object already in the table
        // keeps its first index; the root goes to cell 0. Registering past the
        // table's 255 cells stops the program, naming the type.
        static uint8_t RegisterType(ObjectTypeInfo* type);
        static void InitTypeTable();
        static uint8_t GetTypeCount();
        static ObjectTypeInfo* GetTypeByIndex(uint8_t index);
        static uint8_t FindTypeIndex(Id id);
        static uint8_t FindTypeIndexByName(const char* name);
        static void ClearTypeNameMap();
        static ObjectTypeInfo** GetTypeTable();
        static uint8_t* GetTypeCountCell();
        static bool IsTypeTableReady();
        static ObjectTypeInfo* Root();

    protected:
        // Every level of a type-info constructor chain passes the description
        // of the most derived class down, so that the registration knows the
        // name of the type it registers even in the root constructor.
        explicit ObjectTypeInfo(const Description& mostDerived);
        static uint8_t RegisterType(ObjectTypeInfo* type, const Description& mostDerived);

    private:
        static Description s_Description;
        // What GetDescription answers for the most derived class.
        const Description* m_pDescription;
    };

    static ObjectTypeInfo s_TypeInfo;
    static ObjectTypeInfo* StaticTypeInfo() { return &s_TypeInfo; }
};

using TypeInfo = BaseObject::ObjectTypeInfo;

// A type table of its own, for code and tests that need the registration
// rules apart from the global table. The global table is one of these.
struct TypeTable {
    uint8_t m_ucCount;
    TypeInfo* m_apTypes[TypeInfo::kTableSize];
    // As RegisterType; `root` is the object that belongs in cell 0.
    uint8_t Register(TypeInfo* type, const TypeInfo* root, const char* name);
};

// Walks a type and its bases (kBases) or its derived types (kDerived), depth
// first, each type before what it leads to, a base's own bases before the
// next base of the same type.
//
// Two ways to use it. Walk hands each type to Visit, which answers true to
// stop the walk; Walk then answers the type at which it stopped. Stepping:
// the constructor places the start type, Next moves to the next type, and
// the walk is finished when no type is current.
class TypeHierarchyWalker {
public:
    enum Direction { kDerived = 0, kBases = 1 };
    TypeHierarchyWalker() = default;
    // A depth limit of -1 (any negative value) never limits.
    TypeHierarchyWalker(TypeInfo* start, int direction, int depthLimit = -1);
    TypeHierarchyWalker(const TypeHierarchyWalker&) = delete;
    TypeHierarchyWalker& operator=(const TypeHierarchyWalker&) = delete;
    virtual ~TypeHierarchyWalker() = default;
    TypeInfo* Walk(TypeInfo* type, int direction, int depthLimit = -1);

    // The next type: with `descend`, the first base (or derived type) of the
    // current one when the depth limit allows; else the next one along.
    void Next(bool descend = true);
    TypeInfo* GetCurrent() const { return m_Path.empty() ? nullptr : m_Path.back(); }
    bool IsFinished() const { return m_Path.empty(); }

protected:
    // `from` is the type the walk came from (null for the start type).
    virtual bool Visit(TypeInfo*, TypeInfo*, int) { return false; }

private:
    TypeInfo* Step(TypeInfo* type, TypeInfo* from, int direction, int depth, int depthLimit);

    // The start type first, the current one last.
    std::vector<TypeInfo*, Allocator<TypeInfo*>> m_Path;
    int m_iDirection = kBases;
    uint32_t m_uiDepthLimit = UINT32_MAX;
};

}  // namespace quarn

// ---------------------------------------------------------------------------
// Declaring a class's type record: QUARN_TYPE_INFO(Class, BaseClass) in the
// class body, QUARN_DEFINE_TYPE_INFO(Class, BaseClass) in its .cpp (inside
// namespace quarn). A class whose type has no base in the hierarchy (roots
// such as Acceptor) uses QUARN_DEFINE_ROOT_TYPE_INFO. The _PROPERTIES form
// declares that the class's type answers a property set of its own, which the
// .cpp defines as Class::ObjectTypeInfo::GetPropertySet.

// clang-format off
#define QUARN_TYPE_INFO_BODY(Class, TypeBase, Extra)                                                \
public:                                                                                             \
    class ObjectTypeInfo : public TypeBase {                                                        \
    public:                                                                                         \
        ObjectTypeInfo() : ObjectTypeInfo(s_Description) {}                                         \
        const Description& GetDescription() const override { return s_Description; }                \
        Description& GetDescription() override { return s_Description; }                            \
        Extra                                                                                       \
                                                                                                    \
    protected:                                                                                      \
        explicit ObjectTypeInfo(const Description& mostDerived) : TypeBase(mostDerived) {           \
            RegisterType(this, mostDerived);                                                        \
        }                                                                                           \
                                                                                                    \
    private:                                                                                        \
        static Description s_Description;                                                           \
        friend class Class;                                                                         \
    };                                                                                              \
    static ObjectTypeInfo s_TypeInfo;                                                               \
    static ::quarn::TypeInfo* StaticTypeInfo() { return &s_TypeInfo; }
// clang-format on

#define QUARN_TYPE_INFO(Class, BaseClass) QUARN_TYPE_INFO_BODY(Class, BaseClass::ObjectTypeInfo, )
// The object's own answer skips the virtual call for its type: the set of a
// class (and of its derived classes that declare none) is the class's.
#define QUARN_TYPE_INFO_PROPERTIES(Class, BaseClass)                                                   \
    QUARN_TYPE_INFO_BODY(Class, BaseClass::ObjectTypeInfo, ::quarn::PropertySet* GetPropertySet() const override;) \
    ::quarn::PropertySet* GetPropertySet() const override { return s_TypeInfo.GetPropertySetOnce(); }
#define QUARN_ROOT_TYPE_INFO(Class) QUARN_TYPE_INFO_BODY(Class, ::quarn::BaseObject::ObjectTypeInfo, )

#define QUARN_DEFINE_TYPE_INFO_NAMED(Class, BaseClass, NameText, IsTemplate)                          \
    static ::quarn::TypeInfo::BaseCell s_aBases_##Class[1] = {{&BaseClass::StaticTypeInfo, nullptr}}; \
    static ::quarn::TypeInfo* s_aSiblings_##Class[1] = {nullptr};                                     \
    ::quarn::TypeInfo::Description Class::ObjectTypeInfo::s_Description = {                           \
        NameText, s_aBases_##Class, nullptr, s_aSiblings_##Class, 1, 0, 0, IsTemplate, 0};            \
    Class::ObjectTypeInfo Class::s_TypeInfo;

#define QUARN_DEFINE_TYPE_INFO(Class, BaseClass) QUARN_DEFINE_TYPE_INFO_NAMED(Class, BaseClass, #Class, 0)

#define QUARN_DEFINE_ROOT_TYPE_INFO(Class)                                  \
    ::quarn::TypeInfo::Description Class::ObjectTypeInfo::s_Description = { \
        #Class, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0};                  \
    Class::ObjectTypeInfo Class::s_TypeInfo;
