/*
 * Checks the life of a sound project, from its description through the refusal of bad input to the
 * settings and lookups it makes available. The fixture's init builds a description with the writer
 * library, reads it, relocates its lists to pointers into the data and then initialises the
 * project. A failure at one step keeps the later ones from running. Recording services stand in
 * for the voice manager and the list owners, so tests can see which calls were made and choose the
 * answers. Project state is process-wide, so SetUp and TearDown both clear it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDproject.h"
#include "sound/core/detail/SNDsettings.h"
#include "sound/system/SNDsystem.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

using soundcorekit::RecordingServices;
namespace w = sndcorewrite;

class Project : public ::testing::Test {
protected:
    void SetUp() override {
        SND_fn_bUnloadProject();
        SND_fn_vDesInitSndData();
        SND_fn_vResetProjectSettings();
        SND_fn_bInitSndToc();
    }
    // The project is unloaded first, while the object manager still exists. The manager is then
    // destroyed explicitly because some tests create one without ever having a project.
    void TearDown() override {
        SND_fn_bUnloadProject();
        SND_ObjectManagerBase::DestroyInstance();
        SND_fn_vDesInitSndToc();
        SND_fn_vDesInitSndData();
        SND_fn_vResetProjectSettings();
    }

    // Reads, relocates and initialises a description; keeps its bytes alive.
    HRESULT init(const w::Project& p) {
        // The body is a fixed part of SND_k_ulProjectDescDiskSize bytes followed by the data that
        // list offsets count from. It is stored in a member because the relocated lists point into
        // it. A description that can't be read gives E_INVALIDARG, which keeps it apart from the
        // E_FAIL that the refusal tests expect.
        body = w::projectBody(p);
        if (!SND_fn_bReadProjectDesc(body.data(), body.size(), &desc)) return E_INVALIDARG;
        const HRESULT hr = SND_LoadProject(&desc, body.data() + SND_k_ulProjectDescDiskSize,
                                           static_cast<uint32_t>(body.size() - SND_k_ulProjectDescDiskSize));
        return hr == S_OK ? SND_fn_lInitProject(&desc) : hr;
    }

    RecordingServices services;
    std::vector<uint8_t> body;
    // Its list pointers lead into body, so they go stale as soon as init runs again.
    _tdstProjectDesc desc;
};

TEST_F(Project, ChecksRefuseObsoleteDescriptions) {
    struct Case {
        const char* name;
        void (*change)(w::Project&);
        bool language;
        const char* message;
    };
    // The version word has the major number in its high half: (27 << 16) + 1 is 0x1B0001, or 27.1,
    // and the minor number alone can cause a refusal. The name length is checked when the key is
    // unset, meaning that its bytes are all 0xFF.
    const Case cases[] = {
        {"version 27.1", [](w::Project& p) { p.version = (27u << 16) + 1; }, false,
         "VESK's version and project's version doesn't match."},
        {"name length 33 under an unset key", [](w::Project& p) {
             p.nameLength = 33;
             std::memset(p.key, 0xFF, sizeof p.key);
         }, false, "VESK's name length and project's name length doesn't match."},
        {"localised without a language", [](w::Project& p) { p.localised = 1; }, false,
         "This project is localised and you have not set any language."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::Project p;
        c.change(p);
        kit::DbgCapture oCapture;
        EXPECT_EQ(init(p), E_FAIL);
        EXPECT_TRUE(oCapture.contains(DBG_k_Trace, c.message));
        EXPECT_FALSE(SND_fn_bIsProjectInitialized());
    }
    // Any other key lets any name length pass; a language lets a localised project in.
    w::Project p;
    p.nameLength = 33;
    // One byte other than 0xFF is enough to make the key count as set, and so the length of 33
    // passes.
    p.key[3] = 0xFE;
    p.localised = 1;
    SND_fn_vSetCurrentLangDirectory("english");
    EXPECT_EQ(init(p), S_OK);
    EXPECT_TRUE(SND_fn_bIsProjectInitialized());
}

TEST_F(Project, RelocationRefusesRangesOutsideTheData) {
    struct Case {
        const char* name;
        void (*change)(w::Project&);
        const char* message;
    };
    // A list is an offset and a record count. Records of the first list take 112 bytes, so 20 of
    // them need 2240. The sound textures case aims at overflow: 0x0CCCCCCD records of 20 bytes are
    // 4294967300, which a 32-bit product would cut to 4 and so let through.
    const Case cases[] = {
        {"SndToc size 0", [](w::Project& p) { p.autoToc = false; p.tocSize = 0; }, "Size of SndToc is 0."},
        {"SndToc past the data", [](w::Project& p) { p.autoToc = false; p.tocSize = 8; p.tocOffset = 60; },
         "the SndToc lies outside"},
        {"list 1 count", [](w::Project& p) { p.lists[0] = {0, 20}; }, "lies outside its data"},
        {"list 2 offset", [](w::Project& p) { p.lists[1] = {5000, 1}; }, "lies outside its data"},
        {"sound textures wrap", [](w::Project& p) { p.lists[3] = {16, 0x0CCCCCCD}; }, "lies outside its data"},
        {"bank list", [](w::Project& p) {
             // The single 48-byte record lies within the data, but the list it carries itself,
             // 1000 entries at offset 0, does not. The check has to follow nested lists as well.
             w::Block set(48);
             set.word(40, 0).word(44, 1000);
             p.data = set.bytes;
             p.lists[4] = {0, 1};
         }, "lies outside its data"},
        {"stored size", [](w::Project& p) { p.autoDataSize = false; p.dataSize = 5000; }, "lies outside its data"},
        {"renderer part", [](w::Project& p) {
             // With 4 bytes of data, the values 0 and 4 just fit, while 1024 and 8 point past the
             // end, so checking the first part alone isn't enough.
             p.rendererCount = 2;
             p.renderer[0] = 0, p.renderer[1] = 4, p.renderer[2] = 1024, p.renderer[3] = 8;
             p.data.assign(4, 0);
         }, "renderer description lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::Project p;
        c.change(p);
        kit::DbgCapture oCapture;
        EXPECT_EQ(init(p), E_FAIL);
        EXPECT_TRUE(oCapture.contains(DBG_k_Trace, c.message));
        // The refusal comes while loading, before initialisation could reach the voice manager.
        EXPECT_EQ(services.calls.voiceInits, 0);
    }
}

TEST_F(Project, InitialisationHandsTheSettingsOver) {
    // Must come before init, as settings handed over while the store is disabled are dropped.
    SND_fn_bEnableProjectSettings();
    w::Project p;
    p.settingA = 11, p.settingB = 12, p.settingD = 13;
    p.obstruction = 0.25f;
    p.settingC[0] = 21, p.settingC[7] = 28;
    p.defaults[0] = 0x10000, p.companions[5] = 7;
    p.rollOff[0] = 1.0f, p.rollOff[3] = 100.0f;
    p.eventNames = 1;
    // Two records of 112 bytes, one of 40 and three of 20 give 324 bytes, which puts the lists at
    // offsets 0, 224 and 264. After relocation each pointer is 348, the size of the fixed part,
    // plus that offset into the body.
    p.data.assign(112 * 2 + 40 + 20 * 3, 0);
    p.lists[0] = {0, 2};
    p.lists[1] = {224, 1};
    p.lists[3] = {264, 3};
    p.rendererCount = 2;
    p.key[0] = 0xAB;
    ASSERT_EQ(init(p), S_OK);
    EXPECT_EQ(desc.stListA.pucData, body.data() + 348);
    EXPECT_EQ(desc.stListB.pucData, body.data() + 348 + 224);
    // A list without records gets a null pointer, not one to the start of the data.
    EXPECT_EQ(desc.stListC.pucData, nullptr);
    EXPECT_EQ(services.calls.listCounts[0], (std::vector<uint32_t>{2}));
    EXPECT_EQ(services.calls.listCounts[1], (std::vector<uint32_t>{1}));
    EXPECT_EQ(services.calls.listCounts[3], (std::vector<uint32_t>{3}));
    EXPECT_EQ(services.calls.textureResolutions, 1);
    EXPECT_EQ(services.calls.rendererCount, 2u);
    EXPECT_EQ(services.calls.rollOff[3], 100.0f);
    EXPECT_EQ(SND_fn_ulGetProjectSettingA(), 11u);
    EXPECT_EQ(SND_fn_lGetProjectSettingB(), 12);
    EXPECT_EQ(SND_fn_ulGetProjectSettingD(), 13u);
    EXPECT_EQ(SND_fn_fGetObstructionFactor(), 0.25f);
    EXPECT_EQ(SND_fn_ulGetProjectSettingC(0), 21u);
    EXPECT_EQ(SND_fn_ulGetProjectSettingC(7), 28u);
    EXPECT_EQ(SND_fn_ulGetProjectDefault(0), 0x10000u);
    EXPECT_EQ(SND_fn_ulGetProjectDefaultCompanion(5), 7u);
    EXPECT_EQ(SND_fn_ulGetEventNameSupport(), 1u);
    EXPECT_EQ(SND_fn_pGetProjectKey()[0], 0xAB);
    EXPECT_EQ(SND_fn_lGetDataLoadMode(), SND_k_eLoadAtomic);

    kit::DbgCapture oCapture;
    EXPECT_EQ(SND_fn_lInitProject(&desc), E_FAIL);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Project already initialized."));

    // Unloading empties the lists, ends the object manager and the state.
    SND_ObjectManagerBase::GetInstance();
    // Clears made earlier in the test are counted as well, so the check below looks at the
    // difference.
    const int lClears = services.calls.projectPointerClears;
    EXPECT_TRUE(SND_fn_bUnloadProject());
    // The recorder keeps one entry per call: 2 from the initialisation, then 0 from the unload
    // that empties the list.
    EXPECT_EQ(services.calls.listCounts[0], (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(services.calls.voiceShutdowns, 1);
    EXPECT_EQ(services.calls.projectPointerClears, lClears + 1);
    // PeekInstance reports a missing manager as null, where GetInstance would create one.
    EXPECT_EQ(SND_ObjectManagerBase::PeekInstance(), nullptr);
    EXPECT_EQ(SND_fn_lGetDataLoadMode(), -1);
    EXPECT_FALSE(SND_fn_bUnloadProject());
}

TEST_F(Project, SndTocComesWithTheProject) {
    w::Project p;
    p.autoToc = false;
    // Eight bytes of filler put the table at offset 8, so a reader that ignored the offset would
    // fail.
    p.data.assign(8, 0);
    std::vector<uint8_t> toc = w::sndToc({{"a.bao", 1}, {"b.bao", 0}}, &SND_fn_lGenerateSndTocKey);
    p.tocOffset = 8;
    p.tocSize = static_cast<uint32_t>(toc.size());
    p.data.insert(p.data.end(), toc.begin(), toc.end());
    ASSERT_EQ(init(p), S_OK);
    // A listed name gives 1 or 2 depending on the number stored with it, 1 or 0, and letter case
    // doesn't matter. A name not in the table gives 3, and 0 means that there is no table, as
    // after the unload.
    EXPECT_EQ(SND_fn_lFindInSndToc("a.bao"), 1);
    EXPECT_EQ(SND_fn_lFindInSndToc("B.BAO"), 2);
    EXPECT_EQ(SND_fn_lFindInSndToc("c.bao"), 3);
    SND_fn_bUnloadProject();
    EXPECT_EQ(SND_fn_lFindInSndToc("a.bao"), 0);
}

// Names of the map and bank modes are accepted but fall back to atomic loading with a trace
// message. An unknown name, or 128 characters with no terminator, fails and leaves the mode at -1.
TEST_F(Project, LoadModes) {
    struct Case {
        const char* mode;
        HRESULT result;
        int32_t loadMode;
        bool message;
    };
    std::string unterminated(128, 'A');
    const Case cases[] = {
        {"map ", S_OK, SND_k_eLoadAtomic, true},
        {"BANK", S_OK, SND_k_eLoadAtomic, true},
        {"atomic", S_OK, SND_k_eLoadAtomic, false},
        {"PACKAGE", S_OK, SND_k_eLoadPackage, false},
        {"STREAM", E_FAIL, -1, false},
        {unterminated.c_str(), E_FAIL, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Without this, every round after a success would be refused because a project is already
        // initialised.
        SND_fn_bUnloadProject();
        services.calls.textureResolutions = 0;
        w::Project p;
        p.mode = c.mode;
        kit::DbgCapture oCapture;
        EXPECT_EQ(init(p), c.result);
        EXPECT_EQ(SND_fn_lGetDataLoadMode(), c.loadMode);
        EXPECT_EQ(oCapture.contains(DBG_k_Trace, "Configuration allows only atomic loading mode"), c.message);
        // The sound textures' handles are resolved for every accepted name.
        EXPECT_EQ(services.calls.textureResolutions, c.result == S_OK ? 1 : 0);
    }
}

// The voice manager can refuse in two ways, by failing its initialisation or by not being ready
// afterwards. The last init succeeds with no unload in between, which shows that a failed attempt
// doesn't leave the project marked as initialised.
TEST_F(Project, VoiceManagerDecides) {
    services.calls.voiceInitAnswer = false;
    EXPECT_EQ(init(w::Project{}), E_FAIL);
    services.calls.voiceInitAnswer = true;
    services.calls.voiceReadyAnswer = 0;
    EXPECT_EQ(init(w::Project{}), E_FAIL);
    EXPECT_FALSE(SND_fn_bIsProjectInitialized());
    services.calls.voiceReadyAnswer = 1;
    EXPECT_EQ(init(w::Project{}), S_OK);
}

// A mode chosen early is accepted but has no visible effect: the getter stays at -1, and the
// description then sets atomic over the requested package mode. Once the project is initialised,
// repeating the current mode succeeds and a different one is denied.
TEST_F(Project, DataLoadModeIsChosenBeforeInitialisation) {
    kit::DbgCapture oCapture;
    EXPECT_EQ(SND_fn_lSetDataLoadMode(SND_k_eLoadMap), E_INVALIDARG);
    EXPECT_EQ(SND_fn_lSetDataLoadMode(SND_k_eLoadPackage), S_OK);
    EXPECT_EQ(SND_fn_lGetDataLoadMode(), -1);
    // The initialisation sets the mode its description names.
    ASSERT_EQ(init(w::Project{}), S_OK);
    EXPECT_EQ(SND_fn_lGetDataLoadMode(), SND_k_eLoadAtomic);
    EXPECT_EQ(SND_fn_lSetDataLoadMode(SND_k_eLoadAtomic), S_OK);
    EXPECT_EQ(SND_fn_lSetDataLoadMode(SND_k_eLoadPackage), SND_k_hrAccessDenied);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Setting Data Loading Mode is only allowed before loading"));
    EXPECT_EQ(SND_fn_lGetDataLoadMode(), SND_k_eLoadAtomic);
}

// Before initialisation each lookup gives an empty handle, whose index is 0, and traces its own
// message. The same calls are harmless to make at that point, so callers have to test the result.
TEST_F(Project, LookupsNeedAnAtomicProject) {
    kit::DbgCapture oCapture;
    EXPECT_EQ(SND_fn_pGetBinRes(0x20000001).GetIndex(), 0u);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "ERROR: Cannot get binary resource, load mode is not valid."));
    EXPECT_EQ(SND_fn_pGetBinEvent(0x10000001).GetIndex(), 0u);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "ERROR: Cannot get binary event, load mode is not valid."));
    EXPECT_TRUE(SND_fn_hGetSoundEventHandleFromEditorId(5).IsEmpty());
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "project has not been initialized yet."));
    EXPECT_EQ(SND_fn_ulGetNumberOfEventIds(), 0u);

    ASSERT_EQ(init(w::Project{}), S_OK);
    // The atomic id is the editor id on top of 0x10000000, so 5 becomes 0x10000005. The handle
    // exists although no such event is loaded, which is why the way back to an editor id gives
    // 0xFFFFFFFF.
    SNDObjectHandle hEvent = SND_fn_hGetSoundEventHandleFromEditorId(5);
    EXPECT_EQ(hEvent.GetId(), 0x10000005u);
    EXPECT_EQ(SND_fn_ulGetEditorIdOfEvent(hEvent), 0xFFFFFFFFu);  // not loaded
    // Both handles share one table entry, yet each has to be released for itself.
    SNDObjectHandle hSame = SND_fn_hGetEventHandleFromAtomicId(0x10000005);
    EXPECT_EQ(hSame.GetIndex(), hEvent.GetIndex());
    hSame.Release();
    hEvent.Release();
    EXPECT_EQ(SND_fn_pstGetResFromEdIdSnd(7), nullptr);
    EXPECT_TRUE(SND_fn_bGetEventIds(nullptr, 0));
    EXPECT_EQ(SND_fn_ulGetEditorIdFromSoundEventName("x"), 0xFFFFFFFFu);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "forget to enable the support of event name"));
    EXPECT_TRUE(SND_fn_hGetSoundEventHandleFromSectionName("x").IsEmpty());
}

// Here the description is loaded as an ordinary object. The loader places the data directly behind
// the description as it is laid out in memory, so the list pointer is checked against pDesc + 1
// and not against the size on disk.
TEST_F(Project, ProjectSettingsAsAnAtomicObject) {
    w::Project p;
    p.data.assign(40, 0);
    p.lists[1] = {0, 1};
    std::vector<uint8_t> record = w::bao(w::kProject, w::projectBody(p));
    SNDObjectHandle h = SND_fn_hLoadAtomicObject(0x40000000, record.data(), static_cast<uint32_t>(record.size()));
    ASSERT_NE(h.GetObjectPtr(), nullptr);
    auto* pDesc = static_cast<_tdstProjectDesc*>(h.GetObjectPtr());
    EXPECT_EQ(pDesc->stListB.ulCount, 1u);
    EXPECT_EQ(pDesc->stListB.pucData, reinterpret_cast<uint8_t*>(pDesc + 1));
    EXPECT_TRUE(SND_fn_bInitProjectFromHandle(h));
    // An empty handle has no description behind it and must be refused.
    EXPECT_FALSE(SND_fn_bInitProjectFromHandle(SNDObjectHandle()));
    // Unload gives back the load and Release the reference of the handle, so both are needed.
    h.Unload();
    h.Release();
}

TEST_F(Project, ProjectFileNames) {
    struct Case {
        size_t length;
        const char* message;
        bool initialiseMessage;
    };
    // Names of 33 and 36 characters pass the project name check but are too long as a file name,
    // so the general message follows. At 37 the name is refused earlier and that message is
    // absent.
    const Case cases[] = {
        {33, "ERROR: Filename is too long.", true},
        {36, "ERROR: Filename is too long.", true},
        {37, "ERROR: Project name length is too long.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        kit::DbgCapture oCapture;
        EXPECT_FALSE(SND_fn_bLoadProjectFile(std::string(c.length, 'p').c_str()));
        EXPECT_TRUE(oCapture.contains(DBG_k_Trace, c.message));
        EXPECT_EQ(oCapture.contains(DBG_k_Trace, "ERROR: Cannot initialize project."), c.initialiseMessage);
    }
    // A name that fits but names no readable file.
    kit::DbgCapture oCapture;
    EXPECT_FALSE(SND_fn_bLoadProjectFile("game"));
    // The project name is stored even though the load failed.
    EXPECT_STREQ(SND_fn_szGetProjectName(), "game");
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "ERROR: Cannot initialize project."));
    EXPECT_FALSE(SND_fn_bIsProjectInitialized());
}

// The sound-texture records of a project file carry a handle word at 8 that
// means nothing once read from disk: the load must not release an object
// table entry by it (entry 1 here belongs to the test).
TEST_F(Project, AProjectFileNeverReleasesAnEntryByAWordOfTheFile) {
    SND_ObjectManagerBase* manager = SND_ObjectManagerBase::GetInstance();
    const std::vector<uint8_t> data = w::bao(w::kSoundData, std::vector<uint8_t>(64, 1));
    SNDObjectHandle held = manager->LoadHandle(0x30000001u, data.data(), uint32_t(data.size()));
    ASSERT_EQ(held.GetIndex(), 1u);
    // Taken before the load so that a reference dropped or added by mistake shows up as a changed
    // word.
    const uint32_t counts = manager->GetEntry(1)->ulCounts;

    w::Project p;
    p.lists[3] = {0, 1};
    // One 20-byte record whose word at 8 is 1, the index of the entry held above. If the load took
    // that word for a live handle, it would release the test's object.
    p.data = w::Block(20).word(0, 7).word(4, 0x30000001u).word(8, 1).bytes;
    // Serves the project body under id 0x4000abcd, and the load below asks for it by the same id
    // written in hexadecimal. It has to stay in scope until then.
    soundcorekit::GameSoundData served({{0x4000abcdu, w::projectBody(p)}});
    ASSERT_TRUE(served.IsOpen());
    EXPECT_TRUE(SND_fn_bLoadProjectFile("4000abcd"));
    EXPECT_TRUE(SND_fn_bIsProjectInitialized());
    ASSERT_NE(manager->GetObjectOf(1), nullptr);
    EXPECT_EQ(manager->GetEntry(1)->ulCounts, counts);

    held.Unload();
    held.Release();
}

// Reads before any project give 0, and a setter has no effect until the store is enabled. The
// project defaults are the exception and can be written at any time.
TEST_F(Project, SettingsStoreBeforeAnyProject) {
    kit::DbgCapture oCapture;
    SND_fn_vSetProjectSettingA(5);  // not enabled: not stored
    EXPECT_EQ(SND_fn_ulGetProjectSettingA(), 0u);
    EXPECT_EQ(SND_fn_bIsProjectLocalised(), 0u);
    EXPECT_EQ(SND_fn_lGetProjectSettingB(), 0);
    EXPECT_EQ(SND_fn_ulGetProjectSettingC(4), 0u);
    EXPECT_EQ(SND_fn_ulGetProjectSettingD(), 0u);
    EXPECT_EQ(SND_fn_fGetObstructionFactor(), 0.0f);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "Project is too old, cannot retrieve Obstruction factor"));
    SND_fn_vSetProjectDefault(1, 9);  // stored whether enabled or not
    EXPECT_EQ(SND_fn_ulGetProjectDefault(1), 9u);
    SND_fn_bEnableProjectSettings();
    SND_fn_vSetProjectSettingB(3);
    EXPECT_EQ(SND_fn_lGetProjectSettingB(), 3);
    // With the override word set, setting B reads as -1 even though 3 was stored just before.
    SND_fn_vSetProjectOverrideWord(1);
    EXPECT_EQ(SND_fn_lGetProjectSettingB(), -1);

    EXPECT_STREQ(SND_fn_szGetPlatformNameById(0), "PC");
    EXPECT_STREQ(SND_fn_szGetPlatformNameById(7), "REVOLUTION");
    EXPECT_STREQ(SND_fn_szGetPlatformNameById(9), "GENERIC");
    // An id without a name gives an empty string, and a name without an id gives 11. Names are
    // matched in lower case too, as xenon shows.
    EXPECT_STREQ(SND_fn_szGetPlatformNameById(8), "");
    EXPECT_EQ(SND_fn_lGetPlatformId("xenon"), 4);
    EXPECT_EQ(SND_fn_lGetPlatformId("amiga"), 11);
    EXPECT_EQ(SND_fn_ulGetPlatformValue(1), 64u);
    EXPECT_EQ(SND_fn_ulGetPlatformValue(8), 0u);
    EXPECT_STREQ(SND_fn_szGetPlatformName(), "PC");
    char cLetter = 0;
    EXPECT_TRUE(SND_fn_bGetPlatformLetter(&cLetter));
    EXPECT_EQ(cLetter, '0');
    // With no project there are no sound textures, so a lookup by name answers -2 and the count is
    // 0.
    EXPECT_EQ(SND_fn_lGetSoundTextureId("any"), -2);
    EXPECT_EQ(SND_fn_lGetSoundTextureCount(), 0);
}

TEST_F(Project, LanguageChangeReloadsOnlyAfterALanguageWasSet) {
    w::Project p;
    p.localised = 1;
    // The language has to be set before init, which refuses a localised project without one.
    // Setting the same language again later changes nothing, while a different one replaces the
    // directory.
    SND_fn_vSetCurrentLanguage("english");
    SND_fn_bEnableProjectSettings();
    ASSERT_EQ(init(p), S_OK);
    SND_fn_vSetCurrentLanguage("english");  // the same: nothing
    EXPECT_STREQ(SND_fn_csGetCurrentLangDirectory().GetString(), "english");
    SND_fn_vSetCurrentLanguage("french");
    EXPECT_STREQ(SND_fn_csGetCurrentLangDirectory().GetString(), "french");
}

}  // namespace
