#pragma once
// A driver on the in-memory device (windowed, of the test's size) with the
// screen-space declarations made, and read-backs of the device's states.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace drawkit {

class DrawTest : public driverkit::DriverTest {
protected:
    void SetUp() override { SetUpSized(800, 600); }
    void SetUpSized(uint32_t width, uint32_t height) {
        driverkit::DriverTest::SetUp();
        ASSERT_TRUE(create(true, width, height));
        driver = GDRV_g_pstDriver;
        device = driver->m_pstDevice;
        GDRV_fn_vCreateVertexDeclarations();
    }
    DWORD state(D3DRENDERSTATETYPE id) const {
        DWORD value = 0xDEADBEEF;
        device->GetRenderState(id, &value);
        return value;
    }
    DWORD sampler(DWORD stage, D3DSAMPLERSTATETYPE type) const {
        DWORD value = 0xDEADBEEF;
        device->GetSamplerState(stage, type, &value);
        return value;
    }
    DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
        DWORD value = 0xDEADBEEF;
        device->GetTextureStageState(stage, type, &value);
        return value;
    }
    IDirect3DVertexDeclaration9* declaration(uint32_t slot) const { return driver->m_ppstVertexDeclarations[slot]; }
    // The declaration bound now (compared by address; no reference kept).
    IDirect3DVertexDeclaration9* boundDeclaration() const {
        IDirect3DVertexDeclaration9* bound = nullptr;
        device->GetVertexDeclaration(&bound);
        if (bound) bound->Release();
        return bound;
    }
    static DWORD floatBits(float f) {
        DWORD bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }

    GDRV_cl_Driver* driver = nullptr;
    IDirect3DDevice9* device = nullptr;
};

}  // namespace drawkit
