#include "engine/audio/gamesound/detail/SND_GaoRecord.h"

#include <cstring>

void SND_fn_vInitGaoRecord(SND_tdstGaoRecord* pstRecord, OBJ_cl_GameObject* poObject) {
    if (!pstRecord) return;
    // Padding too: a record taken from the pool may hold an earlier object's bytes.
    std::memset(static_cast<void*>(pstRecord), 0, sizeof(*pstRecord));
    pstRecord->poObject = poObject;
    MATH_fn_vSetIdentity(&pstRecord->stOrientation);
    pstRecord->ucFlag = 1;
}
