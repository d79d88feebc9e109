#pragma once
// The record an error line is about, for the loader.
#include <cstdint>

// While the loader has one stored record read, the error lines of this
// thread start with the record's name ("key 001000A0 (type 0x3668)"), so that
// a reader's refusal says which record it is about without every reader
// passing its key down. Null clears; the previous context is returned so
// that nested reads restore it.
const char* DBG_fn_szSetRecordContext(const char* context);
// Error lines this thread has sent so far (the loader tells from it whether
// a reader that refused its record already said why).
uint32_t DBG_fn_ulErrorsOnThisThread();
