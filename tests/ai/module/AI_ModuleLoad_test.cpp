// The AI module from the runtime's side: which probe name wins, the boot
// record, links base first and again on every boot, modules that cannot run
// leaving the engine on the interpreter, and the unload.
#include "tests/ai/module/ModuleKit.h"

#include <algorithm>

#include "ai/runtime/AI_Runtime.h"
#include "tests/kit/Kit.h"

using modulekit::AIModuleTest;

namespace {

constexpr uint32_t kBase = 0xB100, kDerived = 0xB101, kOther = 0xB102;

TEST_F(AIModuleTest, TheProbeTakesTheFirstNamePresentInDebugReleaseFinalOrder) {
    struct Case {
        std::vector<int> present;   // indexes of the probe names installed
        int32_t found;
        uint16_t kind;
    };
    // The lowest index present wins whatever else is installed: {1, 2} gives index 1 and kind 'r'.
    // With no name present the search answers AI_k_DLLNotFound and the record keeps kind 0.
    const Case cases[] = {
        {{0, 1, 2}, 0, 'd'}, {{1, 2}, 1, 'r'}, {{0, 2}, 0, 'd'}, {{2}, 2, 'f'}, {{0}, 0, 'd'}, {{}, AI_k_DLLNotFound, 0},
    };
    for (const Case& c : cases) {
        // The files of the case before must go first: after {0, 1, 2}, a leftover name 0 would win
        // over the {1, 2} of the next case.
        aimodule_testing::RemoveProbeFiles(m_folder);
        std::vector<std::string> names;
        for (int i : c.present) names.push_back(AI_k_DLLProbeNames[i]);
        Install(names);
        char path[AI_k_DLLPathSize];
        EXPECT_EQ(AI_fn_lFindDLL(path, sizeof(path)), c.found) << names.size();
        // The record starts zeroed, so the null handle and kind 0 expected without a module mean
        // that the failed load wrote nothing that stays behind.
        AI_st_DLL record{};
        EXPECT_EQ(AI_fn_bLoadDLL(&record), c.found != AI_k_DLLNotFound);
        EXPECT_EQ(record.m_uwKind, c.kind);
        if (c.found == AI_k_DLLNotFound) {
            EXPECT_EQ(record.m_hModule, nullptr);
            continue;
        }
        // The path is the program's folder, a backslash and the name.
        EXPECT_EQ(std::string(path), m_folder + "\\" + AI_k_DLLProbeNames[c.found]);
        ASSERT_NE(record.m_hModule, nullptr);
        EXPECT_NE(record.m_pfnBootDLL, nullptr);
        const auto loads = library_testing::Loads();
        ASSERT_FALSE(loads.empty());
        // The load does its own search, so its last recorded name is compared with the path the
        // search above returned; both must settle on the same file.
        EXPECT_EQ(loads.back().name, path);
        EXPECT_FALSE(loads.back().inProcess) << "a real shared object";
        // This record belongs to the test and not to the engine, so the test gives the library
        // back itself before the next case removes the files.
        EXPECT_TRUE(FreeLibrary(static_cast<HMODULE>(record.m_hModule)));
    }
}

// The search is bound to the folder of the program. A search by bare name would also look in the
// current folder and run whatever module lies there.
TEST_F(AIModuleTest, AModuleInTheCurrentFolderAloneIsNeverLoaded) {
    // The program was started from a folder holding a module of that name.
    const std::string elsewhere = Path("elsewhere");
    ASSERT_TRUE(aimodule_testing::InstallModule(kit::BuildPath(KOLM_AI_TEST_MODULE), elsewhere, {AI_k_DLLProbeNames[0]}));
    // From here on a relative or bare name would find the installed module, while the program's
    // folder still holds none.
    std::filesystem::current_path(elsewhere);
    char path[AI_k_DLLPathSize];
    EXPECT_EQ(AI_fn_lFindDLL(path, sizeof(path)), AI_k_DLLNotFound);
    AI_fn_vProbeDLL();
    EXPECT_EQ(AI_g_bUseDLL, 0);
    EXPECT_TRUE(library_testing::Loads().empty());
    // Nor when the program's own folder is unknown: a bare name is not tried.
    process_testing::SetModuleFileName("kolm");
    // "kolm" has no folder part, so no full path can be formed. The search must fail and leave an
    // empty string in the buffer, which a caller could otherwise take for a result.
    EXPECT_EQ(AI_fn_lFindDLL(path, sizeof(path)), AI_k_DLLNotFound);
    EXPECT_STREQ(path, "");
}

TEST_F(AIModuleTest, WithoutAModuleTheEngineInterpretsAndLoadsNothing) {
    AI_fn_vProbeDLL();
    EXPECT_EQ(AI_g_bUseDLL, 0);
    EXPECT_EQ(AI_g_bInterpretedModels, 1);
    // The answer 0 covers both a module loaded and nothing to do; only a failed load gives -1.
    // AI_g_bDLLLoaded, checked next, tells the two apart.
    EXPECT_EQ(AI_fn_bLoadDLLOnDemand(), 0) << "nothing was to be done";
    EXPECT_EQ(AI_g_bDLLLoaded, 0);
    EXPECT_TRUE(library_testing::Loads().empty());
}

// Compares each word the module received at its boot with the engine's own address or value, as
// reported back by the test module.
TEST_F(AIModuleTest, TheBootRecordHandsOverTheEnginesTablesAndTheVersion) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(AI_g_bUseDLL, 1);
    EXPECT_EQ(AI_g_bInterpretedModels, 0);
    EXPECT_EQ(r->m_ulBoots, 0u) << "the probe only looks; it boots nothing";
    ASSERT_TRUE(OpenModels({}));
    // Set beforehand, so that the 0 expected after the load proves it was cleared and not merely
    // never set.
    AI_g_bBootFlag = 1;
    EXPECT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    EXPECT_EQ(AI_g_bDLLLoaded, 1);
    EXPECT_EQ(AI_g_bBootFlag, 0) << "cleared after the load";
    EXPECT_EQ(AI_g_pstDLL->m_uwKind, 'd');
    ASSERT_EQ(r->m_ulBoots, 1u);
    const uintptr_t* w = r->m_stLastBoot.m_aulWords;
    AI_st_Engine* e = AI_g_pstEngine;
    EXPECT_EQ(w[AI_k_BootNativeTable], reinterpret_cast<uintptr_t>(e->m_apfnNatives));
    EXPECT_EQ(w[AI_k_BootWaitTable], reinterpret_cast<uintptr_t>(e->m_apfnWaits));
    // The cast to the interface comes before the cast to an integer, because the address of a base
    // class part may differ from that of the whole object, and the module calls through the
    // interface.
    EXPECT_EQ(w[AI_k_BootEngine],
              reinterpret_cast<uintptr_t>(static_cast<AI_cl_DLLEngineInterface*>(&AI_g_oDLLEngine)));
    EXPECT_EQ(w[AI_k_BootFalse], 0u);
    // This word and the two flag words after it carry addresses and not values, so the module can
    // follow changes made after the boot.
    EXPECT_EQ(w[AI_k_BootStopped], reinterpret_cast<uintptr_t>(&e->m_ucStopped));
    EXPECT_EQ(w[AI_k_BootFlag], reinterpret_cast<uintptr_t>(&AI_g_bBootFlag));
    EXPECT_EQ(w[AI_k_BootDLLFlag], reinterpret_cast<uintptr_t>(&AI_g_pstDLL->m_ucDLLFlag));
    EXPECT_EQ(w[AI_k_BootVersion], 21u);
    EXPECT_EQ(w[AI_k_BootHeaderText], reinterpret_cast<uintptr_t>(BIG_g_pstReader->m_szHeaderName));
    EXPECT_EQ(w[AI_k_BootZero], 0u);
    // The wait table's slots 1 to 7 are filled, the others empty.
    EXPECT_EQ(e->m_apfnWaits[0], nullptr);
    for (uint32_t i = 1; i <= 7; ++i) EXPECT_NE(e->m_apfnWaits[i], nullptr) << i;
    for (uint32_t i = 8; i < AI_k_WaitTableSize; ++i) EXPECT_EQ(e->m_apfnWaits[i], nullptr) << i;
    // A second demand finds the module loaded: no second load, no boot.
    EXPECT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    // Still one boot after two demands: a loaded module is not booted again by asking for it, only
    // by an explicit boot or a restart.
    EXPECT_EQ(r->m_ulBoots, 1u);
}

// A derived model can only be linked once its base has a model object, so the boot goes over the
// model table in passes. The test loads the models in the order where a single pass would fail.
TEST_F(AIModuleTest, BaseModelsAreLinkedFirstAndEveryBootLinksEveryModelAgain) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kBase, modulekit::ThreeProcedures()),
                            aiwrite::modelEntry(kDerived, modulekit::DerivedFrom(kBase)),
                            aiwrite::modelEntry(kOther, modulekit::ThreeProcedures())}));
    // The derived model first: it comes before its base in the model table.
    AI_st_Model* derived = LoadModel(kDerived);
    AI_st_Model* other = LoadModel(kOther);
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(other, nullptr);
    // The test never asks for the base by key; it arrives through the derived model's base link.
    AI_st_Model* base = derived->m_pstBase;
    ASSERT_NE(base, nullptr);
    // Precondition of the test: with the derived model at index 0, plain table order would bind it
    // before its base and the order checks below would mean something.
    ASSERT_EQ(AI_g_apstModels[0], derived) << "the case this test is about";
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    ASSERT_EQ(r->m_ulCreates, 3u);
    // Pass 1 links the other model and the base, pass 2 the derived one.
    EXPECT_EQ(r->m_aulCreateKeys[2], kDerived);
    const AI_st_Model* models[3] = {nullptr, nullptr, nullptr};
    for (uint32_t i = 0; i < 3; ++i) models[i] = r->m_apstBound[i];
    // The base and the other model may come in either order, so only the first two entries are
    // searched. Getting models + 2 back from the search means the model is not among them.
    EXPECT_NE(std::find(models, models + 2, base), models + 2);
    EXPECT_NE(std::find(models, models + 2, other), models + 2);
    EXPECT_EQ(models[2], derived);
    for (AI_st_Model* m : {base, derived, other}) {
        ASSERT_NE(m->m_pDLLModel, nullptr);
        EXPECT_TRUE(m->m_uwDerivedState & AI_k_DerivedBootMark);
    }
    // Each model must be bound to its own global block; a block paired with the wrong model would
    // let one model's code write another's globals.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(r->m_apucBoundGlobals[i], r->m_apstBound[i]->m_pucGlobalBlock) << i;
    // Kept for comparing addresses only; after the next boot this object has been replaced and
    // must not be used.
    AI_cl_DLLModel* const first = derived->m_pDLLModel;

    // The boot after a world switch, restart or compaction links again.
    AI_fn_vBootDLL();
    EXPECT_EQ(r->m_ulBoots, 2u);
    // Three models linked at each of two boots make 6, so index 5 is the last link of the second
    // round, and it is again the derived model.
    EXPECT_EQ(r->m_ulCreates, 6u);
    EXPECT_EQ(r->m_aulCreateKeys[5], kDerived);
    EXPECT_NE(derived->m_pDLLModel, first) << "the model object is replaced";
    EXPECT_EQ(derived->m_pDLLModel, r->m_apCreated[5]);

    // A model the module has no code for keeps no model object.
    r->m_ulUnknownKey = kOther;
    AI_fn_vReinit(0);
    EXPECT_EQ(r->m_ulBoots, 3u) << "a world restart boots again";
    // The model had an object from the boot before, so null here shows that the old one is dropped
    // when the module has no code for the key. The base is still linked.
    EXPECT_EQ(other->m_pDLLModel, nullptr);
    EXPECT_NE(base->m_pDLLModel, nullptr);
}

// Two models that name each other as base never become ready, since each waits for the other. The
// passes must stop once one links nothing, and the pointers from the earlier boot must not
// survive.
TEST_F(AIModuleTest, AModelWhoseBaseChainNeverLinksKeepsNoOldModelObject) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kBase, modulekit::ThreeProcedures()),
                            aiwrite::modelEntry(kDerived, modulekit::DerivedFrom(kBase))}));
    AI_st_Model* derived = LoadModel(kDerived);
    ASSERT_NE(derived, nullptr);
    AI_st_Model* base = derived->m_pstBase;
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    ASSERT_NE(derived->m_pDLLModel, nullptr);
    // Damaged links: each model the other's base.
    base->m_pstBase = derived;
    AI_fn_vBootDLL();
    // The 2 are the links of the first load, made while the chain was still sound; the second boot
    // adds none.
    EXPECT_EQ(r->m_ulCreates, 2u) << "neither is linked again";
    EXPECT_EQ(derived->m_pDLLModel, nullptr);
    EXPECT_EQ(base->m_pDLLModel, nullptr);
    // Cuts the loop before the fixture tears down, so that a walk along the base links can end.
    base->m_pstBase = nullptr;
}

TEST_F(AIModuleTest, AModelTheLoaderDoesNotKnowGetsNoModelObject) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_TRUE(OpenModels({}));
    const aiwrite::Record record = aiwrite::writeModel(modulekit::ThreeProcedures());
    ByteReader data(record.body.data(), record.body.size());
    // The key reader counts bytes while the record counts keys of 4 bytes each, hence the factor.
    ByteReader kr(record.keys.data(), record.keys.size() * 4);
    AI_st_KeyCursor keys{&kr};
    // Reads the model straight from its bytes, so it exists without an entry in the loader's
    // table.
    AI_st_Model* loose = AI_fn_pReadModel(data, keys);
    ASSERT_NE(loose, nullptr);
    // An address that is no real object: it only has to be non-null, so that the null expected
    // later proves the load cleared it. Nothing may call through it.
    loose->m_pDLLModel = reinterpret_cast<AI_cl_DLLModel*>(uintptr_t(0x10));
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    EXPECT_EQ(loose->m_pDLLModel, nullptr);
    EXPECT_EQ(r->m_ulCreates, 0u);
    // The mark says that the boot has dealt with this model, not that it was linked: it is set
    // here although the model gets no object.
    EXPECT_TRUE(loose->m_uwDerivedState & AI_k_DerivedBootMark);
}

// Both kinds of bad module must end the same way: an error that names the cause, the interpreter
// left on, and no library still held.
TEST_F(AIModuleTest, AModuleThatCannotRunLeavesTheEngineOnTheInterpreter) {
    struct Case {
        const char* what;
        bool inProcess;   // an in-process module without AI_BootDLL; else a file that is no library
        const char* message;
    };
    const Case cases[] = {
        {"not a library", false, "cannot be loaded"},
        {"no AI_BootDLL", true, "does not export AI_BootDLL"},
    };
    for (const Case& c : cases) {
        library_testing::Reset();
        // The file is written in both cases because the probe looks for a file by name first. In
        // the second case the in-process module offered under that name answers the load instead.
        ASSERT_TRUE(aimodule_testing::WriteNonLibrary(m_folder, AI_k_DLLProbeNames[0]));
        if (c.inProcess) library_testing::OfferModule(AI_k_DLLProbeNames[0], {});
        kit::DbgCapture capture;
        AI_g_bUseDLL = 0;
        AI_g_bInterpretedModels = 1;
        AI_fn_vProbeDLL();
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "interpreter")) << c.what;
        EXPECT_EQ(AI_g_bUseDLL, 0) << c.what;
        EXPECT_EQ(AI_g_bInterpretedModels, 1) << c.what;
        EXPECT_EQ(library_testing::LoadedModuleCount(), 0u) << c.what << ": the probe frees what it loaded";
        // Asked to load all the same, the load fails and leaves the record empty.
        AI_g_bUseDLL = 1;
        // With AI_g_bUseDLL forced to 1 the probe's verdict is bypassed, so the load itself has to
        // fail cleanly, answer -1 and hold no reference.
        EXPECT_EQ(AI_fn_bLoadDLLOnDemand(), -1) << c.what;
        EXPECT_EQ(AI_g_bDLLLoaded, 0);
        EXPECT_EQ(AI_g_pstDLL->m_hModule, nullptr);
        EXPECT_EQ(AI_g_pstDLL->m_uwKind, 0);
        EXPECT_EQ(library_testing::LoadedModuleCount(), 0u);
        AI_g_bUseDLL = 0;
    }
}

// A null root is not a failed load: the demand answers 0 and the library stays, but without a root
// there is nothing to create model objects or begin frames with.
TEST_F(AIModuleTest, ABootAnsweringNullLinksNothingAndKeepsTheLibrary) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kBase, modulekit::ThreeProcedures())}));
    AI_st_Model* m = LoadModel(kBase);
    ASSERT_NE(m, nullptr);
    // Set before the demand, because the probe does not boot; the demand makes the first boot
    // call.
    r->m_bBootReturnsNull = 1;
    EXPECT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    EXPECT_EQ(r->m_ulBoots, 1u);
    EXPECT_EQ(AI_g_pstDLL->m_pRoot, nullptr);
    EXPECT_NE(AI_g_pstDLL->m_hModule, nullptr);
    EXPECT_EQ(AI_g_bDLLLoaded, 1);
    EXPECT_EQ(m->m_pDLLModel, nullptr);
    EXPECT_EQ(r->m_ulCreates, 0u);
    AI_fn_vRunDLLFrame();
    EXPECT_EQ(r->m_ulBeginFrames, 0u) << "no root, no frame";
}

TEST_F(AIModuleTest, CloseUnloadsOnceAfterShuttingTheModuleDown) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_TRUE(OpenModels({aiwrite::modelEntry(kBase, modulekit::ThreeProcedures())}));
    AI_st_Model* m = LoadModel(kBase);
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    ASSERT_NE(m->m_pDLLModel, nullptr);
    const HMODULE module = static_cast<HMODULE>(AI_g_pstDLL->m_hModule);
    // The unload below gives back only the engine's reference, so the count falls from 2 to 1 and
    // not to 0.
    EXPECT_EQ(library_testing::ReferenceCount(module), 2) << "the test's hold and the engine's";
    EXPECT_EQ(AI_fn_vUnloadDLL(AI_g_pstDLL), 0);
    EXPECT_EQ(r->m_ulShutdowns, 1u);
    // Model objects come from the module, so the unload has to clear the pointer in the model too;
    // kept, it would lead into code that may be gone.
    EXPECT_EQ(m->m_pDLLModel, nullptr);
    EXPECT_EQ(AI_g_pstDLL->m_pRoot, nullptr);
    EXPECT_EQ(AI_g_pstDLL->m_pfnBootDLL, nullptr);
    EXPECT_EQ(AI_g_pstDLL->m_hModule, nullptr);
    EXPECT_EQ(AI_g_bDLLLoaded, 0);
    EXPECT_EQ(library_testing::ReferenceCount(module), 1);
    // A restart with no boot entry left boots nothing.
    AI_fn_vReinit(0);
    // A restart normally boots again, but the unload cleared m_pfnBootDLL, so the count stays at
    // 1.
    EXPECT_EQ(r->m_ulBoots, 1u);
    // Nothing left to shut down: the stop skips it.
    AI_fn_vClose();
    EXPECT_EQ(r->m_ulShutdowns, 1u);
}

// Closes without unloading by hand first: the close has to shut the module down once, drop the
// engine's record and put the flags back to interpreting.
TEST_F(AIModuleTest, ShutdownOfTheRuntimeUnloadsTheModuleOnce) {
    AITestModuleReport* r = StartWithModule();
    ASSERT_TRUE(OpenModels({}));
    ASSERT_EQ(AI_fn_bLoadDLLOnDemand(), 0);
    AI_fn_vClose();
    EXPECT_EQ(r->m_ulShutdowns, 1u);
    EXPECT_EQ(AI_g_pstDLL, nullptr);
    EXPECT_EQ(AI_g_bDLLLoaded, 0);
    EXPECT_EQ(AI_g_bUseDLL, 0);
    EXPECT_EQ(AI_g_bInterpretedModels, 1);
}

}  // namespace
