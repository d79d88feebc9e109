#pragma once
// The test side of the AI module boundary: puts a module file into a folder
// under the names the engine probes for. Only tests include this header.
#include <string>
#include <vector>

namespace aimodule_testing {

// Copies the file at sourcePath into folder (created when missing) once per
// name, replacing what is there; false when a copy fails.
bool InstallModule(const std::string& sourcePath, const std::string& folder, const std::vector<std::string>& names);
// Writes a file that is not a library under the name.
bool WriteNonLibrary(const std::string& folder, const std::string& name);
// Removes the folder's files of the three probe names.
void RemoveProbeFiles(const std::string& folder);

}  // namespace aimodule_testing
