/*
 * SetUp enters a new temporary folder and routes messages into one process-wide list; TearDown
 * undoes the folder change and the routing. Relative paths in a test therefore land in that
 * folder, and the message helpers search that list. A derived fixture that overrides either method
 * must call this one too.
 */
#pragma once
// Shared by the text and string-compiler tests: a scratch folder that is the current folder,
// file helpers and a capture of the string module's messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/text/TXT.h"

namespace textkit {

struct Message {
    std::string text;
    int32_t level;
};

// Static because the callback is a plain function with no context argument to carry a fixture.
inline std::vector<Message>& messages() {
    static std::vector<Message> list;
    return list;
}

inline void recordMessage(const char* text, int32_t level) { messages().push_back({text, level}); }

class TextFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "kolm-text-XXXXXX";
        std::string base = (std::filesystem::temp_directory_path() / name).string();
        // mkdtemp overwrites the six X's in base's own buffer, so base must be a writable string.
        m_root = std::filesystem::path(::mkdtemp(base.data()));
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
        // The list outlives each test, so earlier messages are dropped here.
        messages().clear();
        STR_fn_vSetMessageCallback(recordMessage);
    }
    void TearDown() override {
        STR_fn_vSetMessageCallback(nullptr);
        // Leaves the folder before deleting it.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_root);
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Matches the whole text and the exact level, not a substring.
    static bool hasMessage(const std::string& text, int32_t level = STR_k_MessageError) {
        for (const Message& m : messages())
            if (m.text == text && m.level == level) return true;
        return false;
    }
    static std::string allMessages() {
        std::string out;
        // Level -1 with text "bad" gives "E bad"; level 0 gives "N bad".
        for (const Message& m : messages()) out += (m.level < 0 ? "E " : "N ") + m.text + "\n";
        return out;
    }
    std::filesystem::path m_root, m_previous;
};

}  // namespace textkit
