#pragma once
// Shared by the tests that call AI natives one at a time: find a native of
// the library by id and call it with up to six argument words.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"

namespace nativekit {

// The library's entry for an id, or null when the library has none.
inline AI_tdpfnNative Find(uint32_t id) {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    for (size_t i = 0; i < count; ++i)
        if (pairs[i].m_uwId == id) return pairs[i].m_pfnNative;
    return nullptr;
}

// Calls the native with the words given, the rest of its six words zero; a
// missing native or too many words fail the test and answer 0.
inline AI_Word Call(uint32_t id, const std::vector<AI_Word>& words) {
    if (words.size() > AI_k_NativeMaxWords) {
        ADD_FAILURE() << "native 0x" << std::hex << id << " given too many words";
        return 0;
    }
    AI_Word args[AI_k_NativeMaxWords] = {};
    for (size_t i = 0; i < words.size(); ++i) args[i] = words[i];
    const AI_tdpfnNative native = Find(id);
    if (!native) {
        ADD_FAILURE() << "native 0x" << std::hex << id << " is not registered";
        return 0;
    }
    return native(args);
}

inline AI_Word Call(uint32_t id, std::initializer_list<AI_Word> words = {}) {
    return Call(id, std::vector<AI_Word>(words));
}

// A pool text made for a string argument (ownerless: the native releases it).
inline AI_Word PoolText(const std::string& text) {
    char* t = AI_fn_szNewPoolString(static_cast<uint32_t>(text.size()));
    EXPECT_NE(t, nullptr);
    if (!t) return 0;
    std::memcpy(t, text.c_str(), text.size() + 1);
    return AI_fn_ulPointerWord(t);
}
inline AI_Word PoolWide(const std::u16string& text) {
    char16_t* t = AI_fn_wszNewPoolString(static_cast<uint32_t>(text.size()));
    EXPECT_NE(t, nullptr);
    if (!t) return 0;
    std::memcpy(t, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return AI_fn_ulPointerWord(t);
}
// The text a result word points at, "<null>" for none.
inline std::string TextOf(AI_Word w) {
    const char* t = AI_fn_pWordAs<const char>(w);
    return t ? t : "<null>";
}
inline std::u16string WideOf(AI_Word w) {
    const char16_t* t = AI_fn_pWordAs<const char16_t>(w);
    return t ? t : u"<null>";
}

}  // namespace nativekit
