/*
 * Declares BaseValue() and brings two further headers to whoever includes it.
 */
#pragma once
#include <vector>
#include "system_header_not_in_tree.h"
int BaseValue();
