#pragma once
// The native tool's work: the program's native table listed with each
// native's name and signature, and natives called one after another on a
// bare runtime (heap, object table, AI runtime; no world, no AI module) whose
// current object is a game object with a position and an identity matrix and
// nothing else. The tests' sweep of the natives runs on the same runtime.
#include <cstdio>
#include <vector>

#include "ai/runtime/AI_Runtime.h"

namespace ainatives {

// The service tables filled as the program fills them, then the runtime; the
// bare current object is both the owner and the current object.
void OpenBareRuntime();
void CloseBareRuntime();
OBJ_cl_GameObject* BareObject();

// The library's natives of one domain (its tag, "MATH", "TXT"...) that have
// a signature, in the library's order: what the fuzz targets call.
std::vector<AI_st_NativePair> NativesOfDomain(const char* szTag);

// One line per non-empty slot of the engine record's table, ascending:
// 0x<ID>\t<name>\t<signature>.
void ListNatives(std::FILE* out);

// Runs `ID ARG... [-- ID ARG...]...` (argv without the program and the
// command), one line per call; false after a message on 'err' for an unknown
// id or a bad argument.
bool CallNatives(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace ainatives
