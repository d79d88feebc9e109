#pragma once
// The framework's strings: narrow and wide texts whose storage comes from the
// framework's allocator hooks. Wide characters are 16-bit units, as packages
// store them.
#include <string>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/TypeInfo.h"

namespace quarn {

using WChar = char16_t;
using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;
using WString = std::basic_string<WChar, std::char_traits<WChar>, Allocator<WChar>>;

inline Id HashString(const String& text) { return HashName(text.data(), static_cast<uint32_t>(text.size())); }

}  // namespace quarn
