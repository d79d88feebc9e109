#pragma once
// The user profile: fifty achievement flags and three blocks of game
// settings kept in one file beside the saves, and the achievement texts of
// the game's achievement description file ("*.xlast" beside the bigfile).
#include <cstddef>
#include <cstdint>

#include "platform/kernel/kernel_api.h"

constexpr uint32_t SAL_k_Achievements = 50;
constexpr uint32_t SAL_k_SettingsBlocks = 3;
constexpr uint32_t SAL_k_SettingsBytes = 1024;
constexpr uint32_t SAL_k_ProfileFileBytes = SAL_k_Achievements + SAL_k_SettingsBlocks * (SAL_k_SettingsBytes + 4);
constexpr uint32_t SAL_k_TextLanguages = 14;
constexpr uint32_t SAL_k_TextKinds = 3;     // title, description, text when not achieved
constexpr uint32_t SAL_k_TextChars = 100;   // with the terminator

class SAL_cl_BaseProfile {
public:
    static void* operator new(size_t ulSize);
    static void operator delete(void* pv);

    virtual ~SAL_cl_BaseProfile();                                                        // 1
    virtual void Relocate();                                                              // 2
    virtual void GetUserName(char* szDestination) = 0;                                    // 3
    virtual int32_t Fixed4() = 0;                                                         // 4
    virtual bool IsWriteFinished() = 0;                                                   // 5
    virtual void Fixed6();                                                                // 6
    virtual bool SetAchievement(uint32_t ulIndex) = 0;                                    // 7
    virtual uint8_t GetAchievement(uint32_t ulIndex, bool bReload) = 0;                   // 8
    virtual void GetAchievementText(uint32_t ulIndex, uint32_t ulKind, char16_t* wszDestination) = 0;  // 9
    virtual bool StoreSettings(const void* pvSource, uint32_t ulLength, uint32_t ulBlock) = 0;        // 10
    virtual bool CheckSettingsLength(uint32_t ulLength, uint32_t ulBlock) = 0;            // 11
    virtual bool LoadSettings(void* pvDestination, uint32_t* pulLength, uint32_t ulBlock) = 0;        // 12

    int32_t m_lBaseField = 0;
};

namespace w32 {

struct SAL_st_SettingsBlock {
    uint8_t aucData[SAL_k_SettingsBytes];
    uint32_t ulLength;   // at most 1,024
};

class SAL_cl_Profile : public SAL_cl_BaseProfile {
public:
    // Reads the user name, the achievement texts and the profile file.
    SAL_cl_Profile();
    // Waits for the write in flight (its completion runs here).
    ~SAL_cl_Profile() override;
    void Relocate() override;
    void GetUserName(char* szDestination) override;
    int32_t Fixed4() override { return 1; }
    bool IsWriteFinished() override;
    bool SetAchievement(uint32_t ulIndex) override;
    uint8_t GetAchievement(uint32_t ulIndex, bool bReload) override;
    void GetAchievementText(uint32_t ulIndex, uint32_t ulKind, char16_t* wszDestination) override;
    bool StoreSettings(const void* pvSource, uint32_t ulLength, uint32_t ulBlock) override;
    bool CheckSettingsLength(uint32_t ulLength, uint32_t ulBlock) override;
    bool LoadSettings(void* pvDestination, uint32_t* pulLength, uint32_t ulBlock) override;

    // The profile file: read whole (false, with the profile cleared when
    // the file is damaged) and written through a temporary file that the
    // write's completion flushes and renames over it.
    bool ReadProfileFile();
    bool WriteProfileFile();
    // Alertable sleeps of 0 ms until no write is in flight.
    void WaitForWrite();
    // The texts of the first "*.xlast" in the bigfile's folder.
    void LoadAchievementTexts();
    // The texts of an achievement file already in memory (UTF-16 units).
    void ParseAchievementTexts(const char16_t* pwcText, size_t ulCount);

    char m_szUserName[81];
    uint8_t m_aucAchievements[SAL_k_Achievements];
    SAL_st_SettingsBlock m_astSettings[SAL_k_SettingsBlocks];
    char m_szProfilePath[MAX_PATH];
    HANDLE m_hPendingWrite;          // INVALID_HANDLE_VALUE when no write is in flight
    // The thread that made the profile; a write another thread starts is
    // completed by that thread before the write call returns, as only its
    // own alertable waits can run the completion.
    DWORD m_ulOwnerThread;
    uint8_t m_aucWriteBuffer[SAL_k_ProfileFileBytes];
    OVERLAPPED m_stOverlapped;       // its event field carries the profile
    char16_t m_awcTexts[SAL_k_TextLanguages][SAL_k_Achievements][SAL_k_TextKinds][SAL_k_TextChars];
};

}  // namespace w32

// Locale of the achievement texts of each text row (the row of language id n
// is n - 1).
extern const char* const SAL_k_AchievementLocales[SAL_k_TextLanguages];
