/*
 * Declares a_private(), which a.cpp, inner.cpp and b_test.cpp call.
 */
#pragma once
int a_private(void);
