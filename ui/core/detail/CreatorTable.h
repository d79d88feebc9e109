#pragma once
// The table of a type-dispatched factory: per type, a forwarder that calls
// one of the factory's virtual creators, so that a subclass overriding a
// creator changes what is made without touching the table. A type without a
// forwarder of its own is made as its nearest registered base.
#include "ui/core/detail/TypeIndexedTable.h"
#include "ui/core/detail/TypeInfo.h"

namespace quarn {

template <class Forwarder>
class CreatorTable {
public:
    // Numbers the types first, so that the indexes of the registrations hold.
    CreatorTable() : m_Table(nullptr, 0, nullptr) { TypeInfo::InitTypeTable(); }
    void Register(const TypeInfo& type, Forwarder forwarder) { m_Table.Cell(type.GetIndex() + 1u) = forwarder; }
    // The forwarder for the type or its nearest registered base, or null.
    Forwarder Find(const TypeInfo* type) const {
        const Forwarder* cell = m_Table.Lookup(type);
        return cell ? *cell : nullptr;
    }

private:
    TypeIndexedTable<Forwarder> m_Table;
};

}  // namespace quarn
