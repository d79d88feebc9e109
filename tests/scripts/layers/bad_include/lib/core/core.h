/*
 * Declares CoreValue() without naming base, which only core.cpp includes.
 */
#pragma once
int CoreValue();
