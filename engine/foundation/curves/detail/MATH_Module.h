#pragma once
// The math module's start; it registers the curve record's loader, so it sits with the curve records, above the loader.

// Seeds the generator from the time, creates the curve table, registers the
// curve record's loader and draws the random table (MATH_Random.h).
void MATH_fn_vInitModule();
