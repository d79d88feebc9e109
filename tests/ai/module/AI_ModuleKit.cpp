/*
 * Builds the small models the module tests load: three procedures that each log their own index
 * through a native and then stop, so a log entry shows the interpreter ran one.
 */
#include "tests/ai/module/ModuleKit.h"

#include "tools/ai_writers/AI_Writers.h"

aiwrite::Model modulekit::ThreeProcedures(uint32_t leaveOffset) {
    aiwrite::Model m;
    m.globalSize = 4;
    m.instanceSize = 4;
    for (uint16_t p = 0; p < 3; ++p) {
        AiNodeWriter w;
        w.NativeN(kLogNative, 1, 0x30, false);
        w.U16(p);
        w.NativeN(kStopNative, 0, 0x30, false);
        m.procedures.push_back(aiwrite::procedure(2, leaveOffset, w.Words()));
    }
    return m;
}

aiwrite::Model modulekit::DerivedFrom(uint32_t base) {
    aiwrite::Model m = ThreeProcedures();
    m.hasBase = true;
    m.base = base;
    return m;
}
