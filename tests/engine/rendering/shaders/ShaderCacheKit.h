#pragma once
// A shader cache over a scratch folder: the test's folder is the working
// folder, its "Documents" the user's documents (KOLM_DOCUMENTS) with the
// shader folder made below it, a device of the adapter vendor the test picks,
// and small HLSL sources compiled through the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace shdcachekit {

using Bytes = std::vector<uint8_t>;

inline SHD_st_ShaderKey Key(uint8_t category, uint8_t kind, uint16_t half0, uint32_t word0 = 0) {
    SHD_st_ShaderKey key;
    std::memset(&key, 0, sizeof key);
    key.m_aulWords[0] = word0;
    key.m_auwHalves[0] = half0;
    key.m_ucWorldIndex = 0xFF;
    key.m_ucCategory = category;
    key.m_ucKind = kind;
    return key;
}

// A vertex shader whose code differs with n.
inline std::string VertexSource(int n) {
    return "float4 main(float4 p : POSITION) : POSITION { return p * " + std::to_string(n) + ".0; }\n";
}
inline std::string PixelSource(int n) {
    return "float4 main(float4 c : COLOR0) : COLOR0 { return c * " + std::to_string(n) + ".0; }\n";
}

// The names of the cache files for an adapter without prefix (0x10DE).
inline constexpr char kList[] = "SHADERS_PC_List.txt";
inline constexpr char kAssociation[] = "SHADERS_PC_Association.sat";
inline constexpr char kMicrocode[] = "SHADERS_PC_Microcode.sdf";
inline constexpr char kAssociationBak[] = "SHADERS_PC_Association_bak.sat";
inline constexpr char kMicrocodeBak[] = "SHADERS_PC_Microcode_bak.sdf";

class CacheTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        documents = folder / "Documents";
        shaders = documents / "Morvane" / "Valdren" / "Shaders";
        std::filesystem::create_directories(shaders);
        setenv("KOLM_DOCUMENTS", documents.string().c_str(), 1);
        file_testing::ClearFailureScripts();
    }
    void TearDown() override {
        close();
        file_testing::ClearFailureScripts();
        unsetenv("KOLM_DOCUMENTS");
        std::filesystem::current_path(previous);
        DriverTest::TearDown();
    }

public:
    // A device whose adapter has the PCI vendor id.
    void device(uint32_t vendorId) {
        d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
        profile.identifier.VendorId = vendorId;
        d3d9_testing::SetAdapterProfile(profile);
        ASSERT_TRUE(create(true));
    }
    SHD_cl_ShaderManager* open() {
        close();
        SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
        return SHD_g_pstShaderManager;
    }
    static void close() {
        if (!SHD_g_pstShaderManager) return;
        SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
        MEM_fn_vFree(SHD_g_pstShaderManager);
        SHD_g_pstShaderManager = nullptr;
    }
    // Asks the manager for the key's shader compiled from the source.
    static SHD_st_ShaderEntry* request(SHD_st_ShaderKey key, const std::string& source) {
        SHD_st_ShaderRequest r;
        std::memset(&r, 0, sizeof r);
        r.m_stKey = key;
        r.m_szSource = source.c_str();
        r.m_szEntryPoint = "main";
        r.m_ulProfile = key.m_ucKind == SHD_C_KindVertex ? GDRV_g_ulVertexShaderProfile : GDRV_g_ulPixelShaderProfile;
        return SHD_g_pstShaderManager->pstGetShader(&r);
    }
    // The key's slot in the current manager (world index as the manager has it).
    static SHD_st_CacheSlot* slot(SHD_st_ShaderKey key) {
        key.m_ucWorldIndex = SHD_g_pstShaderManager->m_ucWorldIndex;
        return SHD_g_pstShaderManager->pstFindShader(&key);
    }
    static bool served(const SHD_st_ShaderKey& key) {
        const SHD_st_CacheSlot* s = slot(key);
        return s && s->m_pstEntry && s->m_pstEntry->m_pstHandle;
    }

    std::filesystem::path file(const std::string& name) const { return shaders / name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    Bytes read(const std::string& name) const { return readPath(file(name)); }
    void write(const std::string& name, const Bytes& bytes) const { writePath(file(name), bytes); }
    static Bytes readPath(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writePath(const std::filesystem::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Names of the files in the shader folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(shaders)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static uint32_t u32(const Bytes& b, size_t at) {
        return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
    }
    static void put32(Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::filesystem::path previous, documents, shaders;
};

}  // namespace shdcachekit
