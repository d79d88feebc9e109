// The package loader through the framework engine on any bytes: every input
// either loads or is refused with a code, and nothing stays behind.
#include <vector>

#include "tests/kit/FuzzKit.h"
#include "tests/ui/load/LoadKit.h"
#include "tools/ui_writers/UI_Writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadkit::Framework framework;
    int32_t code = -1;
    quarn::Package* package = framework.Load("fuzz.qrb", std::vector<uint8_t>(data, data + size), &code);
    if ((package != nullptr) != (code == 0)) __builtin_trap();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    uiwrite::Package empty;
    empty.classes.clear();
    return {uiwrite::Write(uiwrite::Sample()), uiwrite::Write(empty)};
}
