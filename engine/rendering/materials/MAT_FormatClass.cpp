#include "engine/GraphicDRiVer/MAT/MAT_FormatClass.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_FormatClass.h"

bool MAT_fn_bIsBlockOrIndexedClass(uint32_t formatClass) {
    return (formatClass >= GDRV_k_FormatDXT1 && formatClass <= GDRV_k_FormatP8) ||
           formatClass == GDRV_k_FormatCompressed8 || formatClass == GDRV_k_FormatCompressed4;
}

bool MAT_fn_bIsDXTClass(uint32_t formatClass) {
    return formatClass >= GDRV_k_FormatDXT1 && formatClass <= GDRV_k_FormatDXT5;
}
