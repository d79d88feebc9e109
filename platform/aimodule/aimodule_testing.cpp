/*
 * Sets up and clears a folder of module files for tests. The file system calls take an error_code,
 * so a failed copy comes back as a return value instead of an exception.
 */
#include "platform/aimodule/aimodule_testing.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/aimodule/aimodule.h"

namespace aimodule_testing {

bool InstallModule(const std::string& sourcePath, const std::string& folder, const std::vector<std::string>& names) {
    std::error_code error;
    // The error is not looked at here: if the folder could not be made, the first copy fails and
    // reports it.
    std::filesystem::create_directories(folder, error);
    for (const std::string& name : names) {
        const std::filesystem::path target = std::filesystem::path(folder) / name;
        std::filesystem::copy_file(sourcePath, target, std::filesystem::copy_options::overwrite_existing, error);
        if (error) return false;
    }
    return true;
}

bool WriteNonLibrary(const std::string& folder, const std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream file(std::filesystem::path(folder) / name, std::ios::binary | std::ios::trunc);
    file << "not a library\n";
    return static_cast<bool>(file);
}

void RemoveProbeFiles(const std::string& folder) {
    std::error_code error;
    // Removing a file that does not exist is no error, so this can run on a clean folder.
    for (const char* name : AI_k_DLLProbeNames) std::filesystem::remove(std::filesystem::path(folder) / name, error);
}

}  // namespace aimodule_testing
