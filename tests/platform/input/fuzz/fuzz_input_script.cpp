// The input script reader on any bytes: every line is either an event or a
// reported problem, the events come in frame order and each is one the
// player can play.
#include <string>
#include <vector>

#include "platform/input/input_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<input_testing::ScriptProblem> problems;
    const auto events = input_testing::ParseInputScript(reinterpret_cast<const char*>(data), size, problems);
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    if (events.size() + problems.size() > lines) __builtin_trap();
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (i > 0 && events[i - 1].frame > e.frame) __builtin_trap();
        if (e.kind == input_testing::ScriptEvent::kPadButton && (e.pad >= XUSER_MAX_COUNT || e.button == 0))
            __builtin_trap();
    }
    for (const auto& problem : problems)
        if (problem.line == 0 || problem.line > lines || problem.reason.empty()) __builtin_trap();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const std::string texts[] = {
        "1 mouse move 10 -20\n2 mouse down\n3 mouse up\n",
        "# a comment\n\n5 pad 0 a down\r\n6 pad 0 a up\n",
        "x mouse down\n1 mouse\n2 pad 9 a down\n3 pad 0 q up\n4 mouse move 1\n",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& text : texts) seeds.emplace_back(text.begin(), text.end());
    return seeds;
}
