#pragma once
// The service kit's part that needs the program: a test that includes it
// links engine_exe, while ServiceKit.h serves the tests of every module.
#include "engine/program/exe/ENG_Services.h"

namespace servicekit {

// The tables as the program fills them at start-up (engine/program/exe), for tests
// that run the modules together; cleared again when it goes. A test that
// uses it links engine_exe.
class ProgramTables {
public:
    ProgramTables() { ENG_fn_bFillServiceTables(); }
    ~ProgramTables() { ENG_fn_vClearServiceTables(); }
    ProgramTables(const ProgramTables&) = delete;
    ProgramTables& operator=(const ProgramTables&) = delete;
};

}  // namespace servicekit
