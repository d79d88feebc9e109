#pragma once
// The test side of library loading: in-process modules that export chosen
// names, so that tests need no real library, and a record of the loads the
// engine asked for. Only tests include this header.
#include <string>
#include <vector>

#include "platform/kernel/detail/library.h"

namespace library_testing {

// ---- In-process modules ---------------------------------------------------------------
struct Export {
    std::string name;  // as GetProcAddress is asked for it, with case
    FARPROC address;
};
// An export of a function of the test (any function type).
template <typename F>
Export ExportOf(const char* name, F* function) {
    return Export{name, reinterpret_cast<FARPROC>(function)};
}

// From now on a LoadLibraryA whose file name (the name's last component)
// equals fileName without regard to case loads this module instead of a
// file, whatever folder the name gives and whether a file is there or not.
// GetProcAddress on it answers the exports given and nothing else. A second
// offer of the same name replaces the first for later loads; a module loaded
// already keeps its exports until it is freed.
void OfferModule(const std::string& fileName, const std::vector<Export>& exports);
// Withdraws every offer (modules loaded already stay loaded).
void WithdrawModules();

// ---- What the engine loaded -------------------------------------------------------------
struct Load {
    std::string name;    // as given to LoadLibraryA
    std::string path;    // where it was looked for ("" when the name was refused)
    HMODULE module;      // the answer, NULL when the load failed
    DWORD error;         // 0, or the error the load failed with
    bool inProcess;      // served by an offered module
    std::string detail;  // the system loader's message when it refused the file
};
// Every LoadLibraryA since the last clear, in order (the latest 256).
std::vector<Load> Loads();
void ClearLoads();

// Libraries loaded now (real and in-process), and the references held on
// one (0 when it is not loaded).
size_t LoadedModuleCount();
int ReferenceCount(HMODULE module);

// Withdraws the offers and clears the record; modules loaded stay loaded
// (a test frees what it loaded).
void Reset();

}  // namespace library_testing
