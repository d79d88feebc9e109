#pragma once
// The framework's widgets, pages and actions: areas, elements, images, states, widgets, links, handlers,
// interpolators, inputs and the page stack.
// Other modules include this face; the headers it gathers are the module's own.
#include "ui/widgets/detail/Action.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Display.h"
#include "ui/widgets/detail/Handler.h"
#include "ui/widgets/detail/Image.h"
#include "ui/widgets/detail/Input.h"
#include "ui/widgets/detail/Interpolator.h"
#include "ui/widgets/detail/Link.h"
#include "ui/widgets/detail/Lookups.h"
#include "ui/widgets/detail/PageStack.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"
#include "ui/widgets/detail/WidgetParts.h"
