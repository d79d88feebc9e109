/*
 * Gives a test its own folder under the system's temporary directory, named from a prefix, the
 * gtest seed and the test's name, with small helpers to write and read files there. A derived
 * fixture passes the prefix to the constructor; if it overrides SetUp or TearDown it must call the
 * base version, because m_root is only set in SetUp.
 */
#pragma once
// A fresh folder of its own for each file-layer test, with no scripted
// failures left over and no file left open at its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/kernel/detail/file.h"
#include "platform/kernel/detail/file_testing.h"

namespace filekit {

class FolderTest : public ::testing::Test {
protected:
    explicit FolderTest(const char* prefix) : m_prefix(prefix) {}
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() /
                 (m_prefix + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name can repeat between runs, so what an interrupted run left behind is removed
        // first.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        file_testing::ClearFailureScripts();
    }
    void TearDown() override {
        file_testing::ClearFailureScripts();
        EXPECT_EQ(file_testing::OpenFileCount(), 0u);
        std::filesystem::remove_all(m_root);
    }
    std::string path(const char* name) const { return (m_root / name).string(); }
    // The stream is a temporary: it is closed at the end of the statement, so the text is in the
    // file when put returns.
    void put(const char* name, const std::string& text) const { std::ofstream(m_root / name, std::ios::binary) << text; }
    std::string get(const char* name) const {
        std::ifstream in(m_root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_root;

private:
    std::string m_prefix;
};

}  // namespace filekit
