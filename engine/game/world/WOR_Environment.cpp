/*
 * Reads the ambient colours from a byte stream, taking all the floats before testing the holder,
 * so the stream advances equally without one.
 */
#include "engine/game/world/detail/WOR_Environment.h"

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/foundation/base/ByteStream.h"

void WOR_fn_vReadEnvironment(WOR_st_EnvironmentHolder* holder, uint32_t version, ByteReader* data) {
    (void)version;
    float values[WOR_k_EnvironmentFloats];
    for (float& value : values) value = data->f32();
    if (!data->ok() || !holder || !holder->m_pstEnvironment) return;
    // Value 5 goes to row 1, column 1.
    for (uint32_t i = 0; i < WOR_k_EnvironmentFloats; ++i) holder->m_pstEnvironment->stAmbient.m_aafColors[i / 4][i % 4] = values[i];
}
