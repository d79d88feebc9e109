#pragma once
// The command lines of the data tools: every tool answers --help (or -h
// alone) with its usage on stdout and exit code 0, and a command line it
// cannot take with a message and its usage on stderr and exit code 2.
namespace toolio {

// The exit code of a command line a tool cannot take, the same in every tool.
constexpr int kUsageExit = 2;

// Whether the arguments are --help or -h alone.
bool asksForHelp(int argc, char** argv);
// The usage text on stdout; 0.
int printHelp(const char* usage);
// "<tool>: <why>" (when why is given) and the usage text on stderr; kUsageExit.
int usageError(const char* tool, const char* usage, const char* why = nullptr);

}  // namespace toolio
