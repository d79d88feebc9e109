#pragma once
// KOLM_TEST_ASAN is defined where the test is built with AddressSanitizer,
// under clang or g++, and the sanitizer's poisoning calls are then declared:
// tests that check what the heap poisons need both.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLM_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KOLM_TEST_ASAN)
#define KOLM_TEST_ASAN 1
#endif
#ifdef KOLM_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif
