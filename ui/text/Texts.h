#pragma once
// The framework's text: text widgets and their states, text commands and layout, fonts and string tables.
// Other modules include this face; the headers it gathers are the module's own.
#include "ui/text/detail/Font.h"
#include "ui/text/detail/RichText.h"
#include "ui/text/detail/Text.h"
#include "ui/text/detail/TextCommand.h"
#include "ui/text/detail/TextLayout.h"
#include "ui/text/detail/TextScroller.h"
#include "ui/text/detail/TextStates.h"
#include "ui/text/detail/TextZQV.h"
