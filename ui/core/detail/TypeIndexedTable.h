#pragma once
// A per-type behaviour table: 256 cells, cell 0 the default, cell index + 1
// the value for the type with that index. Lookup falls back to the nearest
// base that has a value of its own. Build and use it after InitTypeTable.
#include <cstdint>
#include <type_traits>

#include "ui/core/detail/TypeInfo.h"

namespace quarn {

// Equality of two cells; tables of names compare texts without regard to case.
template <class T>
inline bool TypeCellsEqual(const T& a, const T& b) {
    return a == b;
}
bool TypeCellsEqual(const char* const& a, const char* const& b);

template <class T>
class TypeIndexedTable {
public:
    struct Pair {
        TypeInfo* m_pType;
        T m_Value;
    };

    TypeIndexedTable(const Pair* pairs, uint32_t count, T defaultValue) {
        for (T& cell : m_aCells) cell = T();
        SetDefault(defaultValue);
        for (uint32_t i = 0; i < count; ++i)
            if (pairs[i].m_pType) m_aCells[pairs[i].m_pType->GetIndex() + 1] = pairs[i].m_Value;
    }

    // Every type cell equal to the old default, and cell 0, become `value`.
    void SetDefault(T value) {
        const uint32_t count = TypeInfo::GetTypeCount();
        for (uint32_t i = 1; i <= count && i < 256; ++i)
            if (IsSet(m_aCells[i]) && TypeCellsEqual(m_aCells[i], m_aCells[0])) m_aCells[i] = value;
        m_aCells[0] = value;
    }

    // The cell of the type, else of its nearest base that differs from the
    // default, else cell 0; the caller tells a hit from the default by address.
    const T* Lookup(const TypeInfo* type) const {
        if (!type) return &m_aCells[0];
        const T* cell = &m_aCells[type->GetIndex() + 1];
        if (HasOwnValue(*cell)) return cell;
        struct Finder : TypeHierarchyWalker {
            const TypeIndexedTable* m_pTable;
            bool Visit(TypeInfo* t, TypeInfo*, int) override {
                return m_pTable->HasOwnValue(m_pTable->m_aCells[t->GetIndex() + 1]);
            }
        } finder;
        finder.m_pTable = this;
        TypeInfo* hit = finder.Walk(const_cast<TypeInfo*>(type), TypeHierarchyWalker::kBases);
        return hit ? &m_aCells[hit->GetIndex() + 1] : &m_aCells[0];
    }

    T& Cell(uint32_t index) { return m_aCells[index]; }
    const T* GetDefaultCell() const { return &m_aCells[0]; }

private:
    // A cell equal to the default counts as unset, and so does a null name.
    bool HasOwnValue(const T& cell) const { return IsSet(cell) && !TypeCellsEqual(cell, m_aCells[0]); }
    // Null names are left alone by SetDefault.
    static bool IsSet(const T& cell) {
        if constexpr (std::is_same_v<T, const char*>)
            return cell != nullptr;
        else
            return true;
    }

    T m_aCells[256];
};

}  // namespace quarn
