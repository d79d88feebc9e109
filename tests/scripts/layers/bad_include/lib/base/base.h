/*
 * Declares BaseValue(), which base.cpp beside it defines to return 1.
 */
#pragma once
int BaseValue();
