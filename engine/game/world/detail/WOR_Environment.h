#pragma once
// Reading a time-of-day environment from a world's settings block.
#include <cstdint>

class ByteReader;
struct WOR_st_EnvironmentHolder;

// Floats of the environment data of a settings block: the six colour slots
// of four floats.
constexpr uint32_t WOR_k_EnvironmentFloats = 24;

// Reads the environment data at the reader's cursor into the holder's
// environment record. The layout is the same for every settings version.
// A short read leaves the environment as it was and fails the reader.
void WOR_fn_vReadEnvironment(WOR_st_EnvironmentHolder* holder, uint32_t version, ByteReader* data);
