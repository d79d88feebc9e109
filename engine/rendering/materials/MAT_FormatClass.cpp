/*
 * Sorts texture format classes by number: both tests need the DXT classes in one unbroken run,
 * which the wider test follows up to P8.
 */
#include "engine/rendering/materials/detail/MAT_FormatClass.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"

bool MAT_fn_bIsBlockOrIndexedClass(uint32_t formatClass) {
    return (formatClass >= GDRV_k_FormatDXT1 && formatClass <= GDRV_k_FormatP8) ||
           formatClass == GDRV_k_FormatCompressed8 || formatClass == GDRV_k_FormatCompressed4;
}

bool MAT_fn_bIsDXTClass(uint32_t formatClass) {
    return formatClass >= GDRV_k_FormatDXT1 && formatClass <= GDRV_k_FormatDXT5;
}
