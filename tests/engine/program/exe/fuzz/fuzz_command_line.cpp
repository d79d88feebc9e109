// The command line parser and the command-line copy on any text; the boot
// block it read comes back whole from the text written for a restart.
#include <cstring>
#include <string>

#include "engine/program/exe/detail/ENG_Application.h"
#include "engine/program/exe/detail/ENG_BootInfo.h"
#include "engine/game/world/WOR.h"
#include "tests/kit/FuzzKit.h"

// The seeds cover quoted and bare paths, a repeated option, an unterminated quote and options
// whose value is missing.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const char* lines[] = {
        "\"/games/kolm\" /bgl data/game.big /key 0x3D00A1F2",
        "kolm /startup 0x00000010 /startup 0x00000020 /startup 0x1",
        "kolm /LoadSavedGame \"/saves/Slot 2.sav\" /shader_file x /clean_cache /HighDefTex 2",
        "kolm /LoadSavedGame ../../x.KPX /DisplayEngineRasters /DontHaltOnAiError /SystemStats",
        "kolm /LoadSavedGame \"unterminated",
        "/startup",
        "/LoadSavedGame",
        "kolm /BootInfo:0123456789abcdefABCDEF /bgl x",
    };
    std::vector<std::vector<uint8_t>> seeds;
    // The seed ends before the terminating zero, as the fuzzer's inputs have none of their own.
    for (const char* line : lines) seeds.emplace_back(line, line + std::strlen(line));
    // Two digits for each byte of the block, so this seed carries a boot block of full length.
    const std::string boot = "kolm /BootInfo:" + std::string(2 * ENG_k_BootInfoBytes, '7') + " /key 0x1";
    seeds.emplace_back(boot.begin(), boot.end());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);  // stops at the first zero byte
    ENG_st_Application* app = ENG_fn_pstNewApplication();
    ENG_fn_vInitApplication(app, nullptr);
    ENG_fn_vParseCommandLine(app, line.c_str());
    ENG_fn_vCopyCommandLine(line.c_str());
    // The length must stay below the buffer's size, which leaves room for the terminating zero.
    if (std::strlen(app->m_szBigFilePath) >= ENG_k_BigFilePathSize) __builtin_trap();
    if (ENG_fn_ulStartupKeyCount(app) >= ENG_k_StartupKeyMax) __builtin_trap();
    // The pointer is null when no saved game is set, so it is tested before its length.
    if (ENG_g_pszSavedGameToLoad && std::strlen(ENG_g_pszSavedGameToLoad) >= ENG_k_SavedGameNameSize) __builtin_trap();
    char restart[ENG_k_BootInfoTextLength + 1];
    ENG_fn_ulFormatBootInfo(&ENG_g_stBootInfo, restart, sizeof(restart));
    ENG_st_BootInfo again;
    // The block is written as text and read back even when the line had no /BootInfo, and must
    // match byte for byte.
    if (!ENG_fn_bReadBootInfo(restart, &again) || std::memcmp(&again, &ENG_g_stBootInfo, sizeof(again)) != 0)
        __builtin_trap();
    // The saved game's name is global and would otherwise carry over to the next input run in this
    // process.
    WOR_fn_vSetSavedGameToLoad(nullptr);
    ENG_fn_vDeleteApplication(app);
    return 0;
}
