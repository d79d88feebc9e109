#pragma once
// A scratch program folder for the shell's tests: the current folder is a
// fresh temporary folder (where "./Kolm.ini" and "./Valdren.ini" are read),
// the documents folder another one, and the shell's globals start clean.
#include <gtest/gtest.h>

#include <string>

#include "engine/program/exe/detail/ENG_Application.h"

namespace shellkit {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a text file under the program folder (a path relative to it).
    void WriteFile(const std::string& relative, const std::string& text) const;
    static std::string ReadFile(const std::string& path);
    static bool IsFolder(const std::string& path);
    // Parses a command line into a fresh record.
    void Parse(const char* commandLine);

    std::string program_;    // the current folder, no trailing "/"
    std::string documents_;  // KOLM_DOCUMENTS
    ENG_st_Application* app_ = nullptr;

private:
    std::string root_;
    std::string previousFolder_;
};

}  // namespace shellkit
