/*
 * Isolates a save test from the machine it runs on, builds the AI data it saves, and decodes the
 * result for checking. SaveFixture moves the documents folder, current folder and user name into a
 * temporary tree, resets the engine globals involved, and checks at the end that no file or write
 * completion is pending. AIWorld opens a bigfile and binds hand-built models and objects to its
 * keys, so that the save code can go from pointer to key and back. It relies on the fixture's tree
 * and globals, so it has to live between SetUp and TearDown. After a save, ParseSnapshot turns the
 * raw area into nested records that a test can compare.
 */
#pragma once
// Saves in a folder of their own: the documents folder, the current folder
// and the user name of a test, the game-state block, and AI models and
// instances built by hand on objects of a kit world whose keys a test
// bigfile gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/saveload/detail/SAL_Manager.h"
#include "engine/game/saveload/detail/SAL_Paths.h"
#include "engine/game/saveload/detail/SAL_Profile.h"
#include "engine/game/saveload/detail/SAL_SaveFile.h"
#include "engine/foundation/text/TXT.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/WorldKit.h"

namespace savekit {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// An existing file is replaced. The stream is a temporary, so the file is flushed and closed by
// the end of the statement and can be reopened at once.
inline void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A test's own documents folder, current folder and user name.
class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the test seed and the test name. A tree left under the same name
        // is removed first, because its saves would otherwise be found by the test.
        root = fs::temp_directory_path() /
               ("kolm-save-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "docs");
        // The current folder is recorded before the change, since TearDown has to leave the
        // temporary tree before deleting it.
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        oldCwd = cwd;
        SetCurrentDirectoryA(root.string().c_str());
        // The value is copied before setenv below, which may invalidate the pointer getenv
        // returned. hadDocs keeps an unset variable apart from an empty one, so TearDown can
        // restore either state.
        const char* docs = std::getenv("KOLM_DOCUMENTS");
        oldDocs = docs ? docs : "";
        hadDocs = docs != nullptr;
        ::setenv("KOLM_DOCUMENTS", (root / "docs").string().c_str(), 1);
        ::setenv("USERNAME", "tester", 1);
        file_testing::ClearFailureScripts();
        LOC_fn_vResetLanguage();
        BAS_fn_vInitScratchArea();
        // A test starts without a current world; one that needs it builds an AIWorld.
        WOR_g_pstCurrentWorld = nullptr;
        // An existing block is reused, and the reset after it removes whatever it held, so each
        // test starts from the same game state.
        if (!AI_g_pstGameState) AI_g_pstGameState = AI_fn_pNewGameStateBlock();
        AI_fn_vResetGameStateBlock(AI_g_pstGameState);
    }
    // The manager goes first, so the checks below count what is still open after its own clean-up.
    // They are EXPECT checks so that a leak is reported while the environment is still restored.
    void TearDown() override {
        SAL_fn_vDeleteManager();
        file_testing::ClearFailureScripts();
        EXPECT_EQ(file_testing::PendingWriteCompletions(), 0u);
        EXPECT_EQ(file_testing::OpenFileCount(), 0u);
        AI_fn_vFreeGameStateBlock();
        SetCurrentDirectoryA(oldCwd.c_str());
        if (hadDocs)
            ::setenv("KOLM_DOCUMENTS", oldDocs.c_str(), 1);
        else
            ::unsetenv("KOLM_DOCUMENTS");
        ::unsetenv("USERNAME");
        LOC_fn_vResetLanguage();
        fs::remove_all(root);
    }

    // The manager is requested here and not in SetUp, which lets a test prepare files, language or
    // environment before the first call.
    w32::SAL_cl_SaveAndLoadManager* manager() {
        SAL_fn_vCreateManager();
        return static_cast<w32::SAL_cl_SaveAndLoadManager*>(SAL_g_pSaveAndLoadManager);
    }
    w32::SAL_cl_Profile* profile() { return static_cast<w32::SAL_cl_Profile*>(manager()->m_apProfiles[0]); }
    fs::path folder() const { return root / "docs" / "Morvane" / "Valdren" / "SaveGame"; }
    // Names of the files in the save folder.
    std::vector<std::string> files() const {
        // A missing save folder gives an empty list, so a test can use this before anything was
        // saved. The names are sorted because directory iteration has no fixed order.
        std::vector<std::string> names;
        if (fs::exists(folder()))
            for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The ini file goes into the root, which SetUp made the current folder. The reset comes after
    // the file is closed, so a language settled earlier does not stay in force.
    void setLanguage(const char* code) {
        std::ofstream(root / "Valdren.ini") << "[Language]\nLanguage=" << code << "\n";
        LOC_fn_vResetLanguage();
    }

    fs::path root;
    std::string oldCwd, oldDocs;
    bool hadDocs = false;
};

// ---- AI models and instances by hand ----------------------------------------------

constexpr uint16_t kSaved = SAL_k_VarSaved;
// Marks a variable made of pointer words, which a save stores as record keys.
constexpr uint16_t kRefs = AI_k_VarReferences;

// One variable of a block: size and offset are in bytes from the start of the block, and flags
// combines kSaved and kRefs. Nothing checks that variables stay inside the block or apart from
// each other, so a test has to choose fitting numbers.
struct Var {
    uint32_t id, size, offset;
    uint16_t flags;
};

// The descriptor and its entry array are two allocations, both freed by the AIWorld destructor.
// The array has room for one entry more than the count, so an empty list still asks for a nonzero
// size.
inline AI_st_VarDescriptor* NewDescriptor(const std::vector<Var>& vars) {
    auto* d = static_cast<AI_st_VarDescriptor*>(MEM_fn_pvAlloc(sizeof(AI_st_VarDescriptor)));
    d->m_ulCount = d->m_ulCapacity = static_cast<uint32_t>(vars.size());
    d->m_ulLastFound = 0;
    d->m_pstEntries = static_cast<AI_st_VarEntry*>(MEM_fn_pvAlloc(sizeof(AI_st_VarEntry) * (vars.size() + 1)));
    for (size_t i = 0; i < vars.size(); ++i)
        d->m_pstEntries[i] = AI_st_VarEntry{vars[i].id, vars[i].size, vars[i].offset, vars[i].flags, 0, 0};
    return d;
}

// Models in the model table, instances on kit-world objects, and the test
// bigfile whose keys name them (objects 0x1000 + n, models 0x2000 + n,
// other records 0x3000 + n).
class AIWorld {
public:
    // The ranges are 0x1000 apart, and by default each kind gets four entries, so n runs from 0 to
    // 3. A larger n names a key the bigfile lacks and fails in SetAddress.
    static constexpr uint32_t kObjectKey = 0x1000, kModelKey = 0x2000, kRecordKey = 0x3000;

    // The loader context and the three loaders are in place before the bigfile with entries of
    // those types is opened.
    explicit AIWorld(const fs::path& bigfile, uint32_t objects = 4, uint32_t models = 4, uint32_t records = 4) {
        LOA_fn_vCreateContext();
        // NoLoad returns null, so no entry gets an object from its payload. The tests supply the
        // addresses through SetAddress.
        LOA_fn_lRegisterLoader(AI_k_ResModel, &NoLoad);
        LOA_fn_lRegisterLoader(AI_k_ResGameObject, &NoLoad);
        LOA_fn_lRegisterLoader(AI_k_ResCurve, &NoLoad);
        std::vector<bigbuild::Entry> entries;
        auto add = [&](uint32_t key, uint16_t type) {
            bigbuild::Entry e;
            e.key = key;
            e.type = type;
            // Filler bytes, because no loader here reads them.
            e.payload = {1, 2, 3, 4};
            entries.push_back(e);
        };
        for (uint32_t i = 0; i < objects; ++i) add(kObjectKey + i, AI_k_ResGameObject);
        for (uint32_t i = 0; i < models; ++i) add(kModelKey + i, AI_k_ResModel);
        for (uint32_t i = 0; i < records; ++i) add(kRecordKey + i, AI_k_ResCurve);
        EXPECT_TRUE(bigfilekit::openBigfile(bigfile.string(), entries));
        m_path = bigfile;
        world = std::make_unique<worldkit::World>(false);
    }
    // Teardown runs from users to the things they use: instances point at models, and objects
    // point at instances. Each instance pointer is cleared before the world goes, so the world
    // never sees a freed instance. The loader context and the bigfile are dropped last.
    ~AIWorld() {
        for (OBJ_cl_GameObject* o : world->m_objects) {
            if (AI_st_Instance* inst = o->m_pstAIInstance) {
                for (uint32_t s = 0; s < inst->m_ucModelSlotCount; ++s) MEM_fn_vFree(inst->m_apucBlocks[s]);
                MEM_fn_vFree(inst);
                o->m_pstAIInstance = nullptr;
            }
        }
        world.reset();
        WOR_g_pstCurrentWorld = nullptr;
        for (AI_st_Model* m : m_models) {
            // A model made without model variables has a null global descriptor, hence the test
            // inside the loop.
            for (AI_st_VarDescriptor* d : {m->m_pstInstanceDescriptor, m->m_pstGlobalDescriptor})
                if (d) {
                    MEM_fn_vFree(d->m_pstEntries);
                    MEM_fn_vFree(d);
                }
            MEM_fn_vFree(m->m_pucGlobalBlock);
            MEM_fn_vFree(m);
        }
        // Emptying the table count lets the next AIWorld fill the model table from index 0 again.
        AI_g_ulModelCount = 0;
        LOA_fn_vDestroyContext();
        std::remove(m_path.string().c_str());
    }

    // A model of the table, loaded under kModelKey + n.
    AI_st_Model* Model(uint32_t n, const std::vector<Var>& instanceVars, uint32_t instanceBytes,
                       const std::vector<Var>& modelVars = {}, uint32_t modelBytes = 0) {
        auto* m = static_cast<AI_st_Model*>(MEM_fn_pvAlloc(sizeof(AI_st_Model)));
        // Everything not set below stays zero, including the global descriptor and block of a
        // model without variables of its own.
        std::memset(m, 0, sizeof(*m));
        m->m_uwReferenceCount = 1;
        m->m_ulInstanceBlockSize = instanceBytes;
        m->m_pstInstanceDescriptor = NewDescriptor(instanceVars);
        if (!modelVars.empty()) m->m_pstGlobalDescriptor = NewDescriptor(modelVars);
        m->m_ulGlobalBlockSize = modelBytes;
        if (modelBytes) {
            m->m_pucGlobalBlock = static_cast<uint8_t*>(MEM_fn_pvAlloc(modelBytes));
            std::memset(m->m_pucGlobalBlock, 0, modelBytes);
        }
        // The table index follows the order of creation, while n only chooses the key. Creating n
        // = 1 first would give index 0 and key 0x2001.
        m->m_uwTableIndex = static_cast<uint16_t>(AI_g_ulModelCount);
        AI_g_apstModels[AI_g_ulModelCount++] = m;
        m_models.push_back(m);
        SetAddress(kModelKey + n, m);
        return m;
    }

    // An object of the world loaded under kObjectKey + n with an instance of
    // these models (zeroed variable blocks of each model's size).
    OBJ_cl_GameObject* Object(uint32_t n, const std::vector<AI_st_Model*>& models, bool runTime = false) {
        // The world keeps the object, and the destructor reaches the instance through the world's
        // object list. Models are shared by pointer, while each slot gets a zeroed block of its
        // own, so two objects of one model hold separate values.
        OBJ_cl_GameObject* o = world->Make(1.0f);
        auto* inst = static_cast<AI_st_Instance*>(MEM_fn_pvAlloc(sizeof(AI_st_Instance)));
        std::memset(inst, 0, sizeof(*inst));
        inst->m_ucModelSlotCount = static_cast<uint8_t>(models.size());
        for (size_t s = 0; s < models.size(); ++s) {
            inst->m_apstModels[s] = models[s];
            inst->m_aulBlockSizes[s] = models[s]->m_ulInstanceBlockSize;
            inst->m_apucBlocks[s] = static_cast<uint8_t*>(MEM_fn_pvAlloc(models[s]->m_ulInstanceBlockSize));
            std::memset(inst->m_apucBlocks[s], 0, models[s]->m_ulInstanceBlockSize);
        }
        o->m_pstAIInstance = inst;
        // The identity must be complete before the object enters the world's list below, because
        // the list entry is given the identity along with the pointer.
        o->m_ulIdentity |= OBJ_k_Id_AIInstance;
        if (runTime) o->m_uwStatus |= OBJ_k_St_CreatedForAI;
        // The world's object list, as the world's loader fills it.
        WOR_fn_vPushPair(&world->w->mo_AllGameObjectTable, o, o->m_ulIdentity);
        SetAddress(kObjectKey + n, o);
        return o;
    }

    // Binds a key to an address as though its record were loaded; null makes the record count as
    // not loaded. The key must exist in the open bigfile. A failed assertion here returns from
    // this function alone, so the calling test runs on after the reported failure.
    static void SetAddress(uint32_t key, void* address) {
        const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, key);
        ASSERT_GE(index, 0);
        if (address)
            LOA_fn_bSetEntryAddress(index, BIG_g_pstReader, address);
        else
            LOA_fn_bClearEntryAddress(index, BIG_g_pstReader);
    }

    // Copying with memcpy makes the access valid at any byte position, as needed for words inside
    // snapshot bytes. SetWord does the same for writing.
    static uint32_t Word(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void SetWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

    std::unique_ptr<worldkit::World> world;

private:
    static void* NoLoad(int32_t, const LOA_st_LoadContext&) { return nullptr; }
    std::vector<AI_st_Model*> m_models;
    fs::path m_path;
};

// The snapshot of a save area as records, for checks.
struct SnapBlock {
    uint32_t id;
    std::vector<uint8_t> bytes;
};
// Instance blocks hold the values of one object; model blocks hold those shared by the model's
// users, and are empty where the model was already written under an earlier object.
struct SnapModel {
    uint32_t key;
    std::vector<SnapBlock> instanceBlocks, modelBlocks;
};
struct SnapObject {
    uint32_t key;
    std::vector<SnapModel> models;
};

// The layout is an object count (32 bits), then per object a key (32) and a model count (8), then
// per model a key (32) and two block counts (16 each), then per block an id, a size (32 each) and
// the bytes. One object with one model and one 4-byte block takes 29 bytes. There is no length
// argument, so p must point at a complete snapshot.
inline std::vector<SnapObject> ParseSnapshot(const uint8_t* p) {
    // Both readers hold p by reference, so each call moves the shared position. The top byte is
    // widened before its shift, which keeps it out of the sign bit of an int.
    auto u32 = [&p] {
        uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        p += 4;
        return v;
    };
    auto u16 = [&p] {
        uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        p += 2;
        return v;
    };
    std::vector<SnapObject> objects(u32());
    for (SnapObject& o : objects) {
        o.key = u32();
        o.models.resize(*p++);
        for (SnapModel& m : o.models) {
            m.key = u32();
            // Both counts stand before the first block, so both lists are sized here and then
            // filled in file order, instance blocks first.
            m.instanceBlocks.resize(u16());
            m.modelBlocks.resize(u16());
            for (auto* list : {&m.instanceBlocks, &m.modelBlocks})
                for (SnapBlock& b : *list) {
                    b.id = u32();
                    const uint32_t n = u32();
                    b.bytes.assign(p, p + n);
                    p += n;
                }
        }
    }
    return objects;
}

}  // namespace savekit
