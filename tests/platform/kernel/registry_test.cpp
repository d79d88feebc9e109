// The in-memory registry.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/detail/registry_testing.h"

namespace {

TEST(Registry, ValuesAreFoundCaseInsensitivelyAndSizesChecked) {
    // Starts from an empty registry, since the first open below needs the key to be absent.
    registry_testing::Reset();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    registry_testing::SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", "Version", "4.09.00.0904");
    // Opens the key set above through another case and a trailing backslash, so both spellings
    // must lead to the same key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\microsoft\\directx\\", 0, KEY_READ, &key), 0);
    DWORD type = 0, size = 0;
    // A null data pointer asks for the type and size alone.
    EXPECT_EQ(RegQueryValueExA(key, "VERSION", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 13u);  // with the terminator
    char small[4] = {'x', 'x', 'x', 'x'};
    // The size goes both ways: the buffer's capacity on entry, the value's length on return, so it
    // is set again before each read into a buffer. Here 4 goes in and 13 comes out, 12 characters
    // plus the terminator.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(small[0], 'x') << "nothing copied into a buffer too small";
    char text[64] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), 0);
    EXPECT_STREQ(text, "4.09.00.0904");
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The failed open at the start counts for nothing.
    EXPECT_EQ(registry_testing::OpenKeyCount(), 1u);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_NE(RegCloseKey(key), 0) << "a key closes once";
    EXPECT_NE(RegQueryValueExA(key, "Version", nullptr, &type, nullptr, &size), 0);
    registry_testing::Reset();
}

}  // namespace
