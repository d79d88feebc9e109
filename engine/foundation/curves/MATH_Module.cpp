// Math's module start sits with the curve records because it registers their loader; math itself stays below the loader.
#include "engine/foundation/curves/detail/MATH_Module.h"

#include <ctime>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/CRV.h"
#include "engine/foundation/math/MATH.h"
#include "platform/kernel/kernel_api.h"

namespace {
constexpr unsigned MATH_k_FixedStepRandomSeed = 1;
}  // namespace

void MATH_fn_vInitModule() {
    // In fixed steps a run draws the same table every time.
    CRT_srand(TIM_fn_bFixedStep() ? MATH_k_FixedStepRandomSeed : static_cast<unsigned>(std::time(nullptr)));
    if (!CRV_g_pstCurveTable) CRV_g_pstCurveTable = CRV_fn_pNewCurveTable();
    LOA_fn_lRegisterLoader(CRV_k_RecordType, CRV_fn_pLoadRecord);
    for (float& value : MATH_g_afRandom) value = static_cast<float>(CRT_rand()) * (1.0f / 32767.0f);
}
