#pragma once
// The test side of the registry layer: values to find, and a reset.
#include <string>

#include "platform/kernel/detail/registry.h"

namespace registry_testing {

// Creates the key below the root when needed and sets a string value.
void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value);
// Removes every key and value; open keys become invalid.
void Reset();
// Keys opened and not closed yet.
size_t OpenKeyCount();

}  // namespace registry_testing
