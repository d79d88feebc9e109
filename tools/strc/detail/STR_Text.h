#pragma once
// Text handling of the string-table tools: code pages and source files.
#include <cstdint>
#include <string>

namespace strc {

bool isSupportedCodePage(uint32_t codePage);
// Narrow text in the code page to UTF-16, and back (characters the code page
// lacks become "?").
std::u16string widen(const std::string& narrow, uint32_t codePage);
std::string narrow(const std::u16string& wide, uint32_t codePage);

// The whole file as UTF-16 text: UTF-16 little-endian in Unicode mode (a
// byte-order mark skipped), else narrow text in the code page. A carriage
// return before a line feed is dropped. False when the file cannot be read.
bool readSource(const char* path, bool unicode, uint32_t codePage, std::u16string& text);

// Encodes text for a source file: UTF-16 little-endian with a carriage
// return before each line feed in Unicode mode, else narrow in the code page.
std::string encodeSource(const std::u16string& text, bool unicode, uint32_t codePage);

}  // namespace strc
