#pragma once
// What every test file may use without including it: GoogleTest and the
// standard headers the tests include most. Test programs take it as a
// precompiled header, or as a plain forced include when the compiler cache is
// on (see KOLM_TEST_PCH in cmake/Kolm.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
