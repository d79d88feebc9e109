#pragma once
// Sweep-and-prune entries that belong to navshape elements.
#include <cstdint>

struct NAV_st_Element;

// Purges the entries of a navshape element flagged for removal from the
// sweep-and-prune lists; the byte is the navshape's processed byte. A null
// element purges nothing.
void COL_fn_vPurgeFlaggedSweepEntries(NAV_st_Element* element, uint8_t processed);
