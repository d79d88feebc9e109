#pragma once
// The labels the framework's tools show for its classes, as pair lists from
// which name tables indexed by type are built.
#include "ui/core/Core.h"

namespace quarn {

using TypeLabel = TypeIndexedTable<const char*>::Pair;

extern const TypeLabel WidgetTypeLabels[14];
extern const TypeLabel FontTypeLabels[2];
extern const TypeLabel TimingStrategyTypeLabels[4];
extern const TypeLabel HandlerTypeLabels[8];
extern const TypeLabel TextCommandTypeLabels[17];

}  // namespace quarn
