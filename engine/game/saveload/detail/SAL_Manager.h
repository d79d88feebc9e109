#pragma once
// The save and load manager: the list of saved games in the save folder,
// writing, reading and deleting them, date and time texts for the save
// menus, and the user profile. The AI natives call its virtual operations by
// their place in the table, so the operations that have nothing to do on this
// platform keep their places and answer fixed values.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/kernel/kernel_api.h"

class SAL_cl_BaseProfile;

// Result codes of the save operations.
constexpr int32_t SAL_k_Failed = -1;             // the save could not be written or read
constexpr int32_t SAL_k_NotEnumerated = -32;
constexpr int32_t SAL_k_BadIndex = -48;
constexpr int32_t SAL_k_BadName = -69;           // too long, or no safe file name
constexpr int32_t SAL_k_TextTooLong0 = -70;      // -70 to -73: the four save texts
constexpr uint32_t SAL_k_MaxNameBytes = 128;     // a name's UTF-16 bytes with the terminator
constexpr uint32_t SAL_k_ProfileCount = 4;
constexpr uint32_t SAL_k_DataArea = 573442;
constexpr uint32_t SAL_k_SaveTextChars[4] = {32, 32, 256, 128};

class SAL_cl_BaseSaveAndLoadManager {
public:
    static void* operator new(size_t ulSize);
    static void operator delete(void* pv);

    SAL_cl_BaseSaveAndLoadManager();
    // 1: deletes the profiles.
    virtual ~SAL_cl_BaseSaveAndLoadManager();
    // 2: relocation step: the profile pointers and their steps.
    virtual void Relocate();
    virtual int32_t EnumerateSaves() = 0;                                     // 3
    virtual int32_t StartEnumeration() = 0;                                   // 4
    virtual void ForgetSaves() = 0;                                           // 5
    virtual int32_t GetSaveCount() = 0;                                       // 6
    virtual const char16_t* GetSaveName(int32_t lIndex) = 0;                  // 7
    virtual char16_t* GetSaveDateText(int32_t lIndex) = 0;                    // 8
    virtual char16_t* GetSaveTimeText(int32_t lIndex) = 0;                    // 9
    virtual void Fixed10(uintptr_t, uintptr_t) = 0;                          // 10
    virtual void Fixed11(uintptr_t, uintptr_t) = 0;                          // 11
    virtual const char16_t* Fixed12(uintptr_t, uintptr_t) = 0;               // 12
    virtual int32_t Fixed13(uintptr_t, uintptr_t) = 0;                       // 13
    virtual int32_t FindSave(const char16_t* wszName) = 0;                    // 14
    virtual int32_t ReadSave(int32_t lIndex, uintptr_t, uintptr_t, uint32_t ulFlags) = 0;   // 15
    virtual int32_t StartLoad(int32_t lIndex, uintptr_t, uintptr_t, uint32_t ulFlags) = 0;  // 16
    virtual int32_t WriteSave(const char16_t* wszName, uintptr_t, uintptr_t, uintptr_t) = 0;   // 17
    virtual int32_t StartWrite(const char16_t* wszName, uintptr_t, uintptr_t, uintptr_t) = 0;  // 18
    virtual int32_t DeleteSave(int32_t lIndex) = 0;                           // 19
    virtual int32_t StartDelete(int32_t lIndex) = 0;                          // 20
    virtual int32_t DeleteAllSaves() = 0;                                     // 21
    virtual bool SaveExists(const char16_t* wszName) = 0;                     // 22
    virtual bool Fixed23(uintptr_t) = 0;                                      // 23
    virtual char16_t* GetCurrentTimeText() = 0;                               // 24
    virtual char16_t* GetCurrentDateText() = 0;                               // 25
    virtual int32_t Fixed26() = 0;                                            // 26
    virtual int32_t Fixed27() = 0;                                            // 27
    virtual int32_t Fixed28() = 0;                                            // 28
    virtual int32_t Fixed29() = 0;                                            // 29
    virtual int32_t Fixed30() = 0;                                            // 30
    virtual uintptr_t Fixed31(uintptr_t ulValue) = 0;                         // 31
    virtual int32_t SetDataSize(int32_t lSize);                               // 32
    virtual int32_t GetDataSize();                                            // 33
    virtual int32_t SetSaveTexts(const char16_t* wsz0, const char16_t* wsz1, const char16_t* wsz2,
                                 const char16_t* wsz3);                       // 34
    virtual void Fixed35(uintptr_t, uintptr_t) = 0;                          // 35
    virtual void Fixed36(uintptr_t) = 0;                                      // 36
    virtual void Fixed37(uintptr_t) = 0;                                      // 37
    virtual int32_t Fixed38(uintptr_t) = 0;                                   // 38
    virtual int32_t Fixed39() = 0;                                            // 39
    virtual void Fixed40() = 0;                                               // 40
    virtual int32_t Fixed41() = 0;                                            // 41
    virtual void Fixed42() = 0;                                               // 42

    int32_t m_lCurrentProfile;                            // -1 none, else 0 to 3
    SAL_cl_BaseProfile* m_apProfiles[SAL_k_ProfileCount]; // only the first is made
    int32_t m_lDataSize;
    char16_t m_awcText0[32];
    char16_t m_awcText1[32];
    char16_t m_awcText2[256];
    char16_t m_awcText3[128];

protected:
    // The fields' part of the relocation step (the record is already marked).
    void RelocateBaseFields();
};

namespace w32 {

class SAL_cl_SaveAndLoadManager : public SAL_cl_BaseSaveAndLoadManager {
public:
    SAL_cl_SaveAndLoadManager();
    ~SAL_cl_SaveAndLoadManager() override;
    void Relocate() override;
    int32_t EnumerateSaves() override;
    int32_t StartEnumeration() override;
    void ForgetSaves() override;
    int32_t GetSaveCount() override;
    // Null for an index out of range.
    const char16_t* GetSaveName(int32_t lIndex) override;
    // New texts on the engine heap that the caller frees; empty for an index
    // out of range or a file that is gone.
    char16_t* GetSaveDateText(int32_t lIndex) override;
    char16_t* GetSaveTimeText(int32_t lIndex) override;
    void Fixed10(uintptr_t, uintptr_t) override {}
    void Fixed11(uintptr_t, uintptr_t) override {}
    const char16_t* Fixed12(uintptr_t, uintptr_t) override { return u""; }
    int32_t Fixed13(uintptr_t, uintptr_t) override { return 0; }
    int32_t FindSave(const char16_t* wszName) override;
    int32_t ReadSave(int32_t lIndex, uintptr_t, uintptr_t, uint32_t ulFlags) override;
    int32_t StartLoad(int32_t lIndex, uintptr_t a, uintptr_t b, uint32_t ulFlags) override;
    int32_t WriteSave(const char16_t* wszName, uintptr_t, uintptr_t, uintptr_t) override;
    int32_t StartWrite(const char16_t* wszName, uintptr_t a, uintptr_t b, uintptr_t c) override;
    int32_t DeleteSave(int32_t lIndex) override;
    int32_t StartDelete(int32_t lIndex) override;
    int32_t DeleteAllSaves() override;
    bool SaveExists(const char16_t* wszName) override;
    bool Fixed23(uintptr_t) override { return false; }
    char16_t* GetCurrentTimeText() override;
    char16_t* GetCurrentDateText() override;
    int32_t Fixed26() override { return 1; }
    int32_t Fixed27() override { return 0; }
    int32_t Fixed28() override { return 50000; }
    int32_t Fixed29() override { return 50000; }
    int32_t Fixed30() override { return 50000; }
    uintptr_t Fixed31(uintptr_t ulValue) override { return ulValue + 264; }
    void Fixed35(uintptr_t, uintptr_t) override {}
    void Fixed36(uintptr_t) override {}
    void Fixed37(uintptr_t) override {}
    int32_t Fixed38(uintptr_t) override { return 0; }
    int32_t Fixed39() override { return 0; }
    void Fixed40() override {}
    int32_t Fixed41() override { return 4096; }
    void Fixed42() override {}

    // The save folder, the enumeration and the profile (done by creation).
    void InitSaveFolder();
    // The file of a listed name, or of a name, in szOut; false when the name
    // is no safe file name or the path does not fit.
    bool SavePath(const char16_t* wszName, char* szOut) const;
    // Adds a heap copy of the name unless it is listed already.
    void AddName(const char16_t* wszName);

    char m_szSaveFolder[MAX_PATH];
    uint8_t m_ucEnumerated;
    BAS_st_Array<char16_t*> m_stNames;
};

}  // namespace w32

extern SAL_cl_BaseSaveAndLoadManager* SAL_g_pSaveAndLoadManager;

// Module start and stop: the one manager (engine heap). Creating it again
// while it exists does nothing; deleting it when there is none does nothing.
void SAL_fn_vCreateManager();
void SAL_fn_vDeleteManager();
// Relocation step of the global pointer and of the manager it points to.
void SAL_fn_vRelocateManager();
