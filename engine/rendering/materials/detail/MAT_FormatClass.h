#pragma once
// What the material layer asks of a texture's format class.
#include <cstdint>

// Classes 8 to 13, 39 and 40: the block formats and the indexed one.
bool MAT_fn_bIsBlockOrIndexedClass(uint32_t formatClass);
// Classes 8 to 12.
bool MAT_fn_bIsDXTClass(uint32_t formatClass);
