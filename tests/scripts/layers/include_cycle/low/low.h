/*
 * Declares LowValue() and includes nothing, so the link to high is in low.cpp alone.
 */
#pragma once
int LowValue();
