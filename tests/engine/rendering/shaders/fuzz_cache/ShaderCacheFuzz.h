/*
 * Writes a key list, an association file and a microcode file into a scratch folder, with the fuzz
 * input in place of one of them, and takes a shader manager through its whole life on them. The
 * builders produce small companions that agree with each other on three keys, two of which share
 * one piece of code. Run clears the folder, writes the files, ties the two binary ones together by
 * their time stamp and only then creates the manager. The folder, its environment variable and the
 * global manager pointer are shared by the whole process, so runs must follow one another and not
 * overlap.
 */
#pragma once
// Loads one cache file made of the fuzz input, beside well-formed companions,
// through a manager over a scratch shader folder, then switches worlds (which
// loads the microcode file again) and closes. No device: the byte code is
// checked and counted but creates no shader.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "tests/kit/FuzzKit.h"

namespace shdcachefuzz {

using Bytes = std::vector<uint8_t>;

enum class File { List, Association, Microcode };

// A scratch folder of this process's own (removed at exit), so that targets
// replayed side by side do not share files.
inline std::filesystem::path Folder() {
    // Made on the first call only. KOLM_DOCUMENTS names the Documents folder and not the shader
    // folder below it, and it is set here because Run asks for the folder before it creates the
    // manager.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                           ("kolm_fuzz_shader_cache_" + std::to_string(std::random_device{}()));
        const std::filesystem::path documents = root / "Documents";
        const std::filesystem::path shaders = documents / "Morvane" / "Valdren" / "Shaders";
        std::filesystem::create_directories(shaders);
        setenv("KOLM_DOCUMENTS", documents.string().c_str(), 1);
        DBG_fn_vSetErrorsQuiet(true);
        // std::atexit takes a plain function, so the lambda cannot capture the path and reads this
        // static instead. It is constructed before the handler is registered, so it is destroyed
        // only after the handler has run.
        static const std::filesystem::path removed = root;
        std::atexit([] {
            // With an error code the removal reports failure without throwing, which at exit would
            // end the process.
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return shaders;
    }();
    return folder;
}

// Low byte first: 0x0002FFFE becomes FE FF 02 00.
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Writes a key in binary form, the half word low byte first like the words. The parts that have no
// parameter are written as zeros.
inline void PutKey(Bytes& b, uint32_t word0, uint16_t half0, uint8_t world, uint8_t category, uint8_t kind) {
    Put32(b, word0);
    Put32(b, 0);
    Put32(b, 0);
    b.push_back(static_cast<uint8_t>(half0));
    b.push_back(static_cast<uint8_t>(half0 >> 8));
    for (int i = 0; i < 5; ++i) b.push_back(0);
    b.push_back(world);
    b.push_back(category);
    b.push_back(kind);
}
// The signature takes bytes 0 to 3, the number 4 bytes 4 to 7, the stamp bytes 8 to 15 and the
// count bytes 16 to 19. Run relies on the stamp's place when it copies it between files. The '#'
// comes first in a microcode header and second in an association header.
inline Bytes Header(const char* signature, uint64_t stamp, uint32_t count, bool microcode) {
    Bytes b(signature, signature + 4);
    Put32(b, 4);
    Put32(b, static_cast<uint32_t>(stamp));
    Put32(b, static_cast<uint32_t>(stamp >> 32));
    Put32(b, count);
    b.push_back(microcode ? '#' : 0);
    b.push_back(microcode ? 0 : '#');
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Keys 1 (vertex, category 5), 2 (sharing 1's code), 3 (pixel, a tree of world 0).
inline Bytes List() {
    // Here a key is hexadecimal text, one to a line, with the high digits first: the word 1 reads
    // 00000001, while PutKey writes it as 01 00 00 00.
    std::string text = "000000010000000000000000000100000000000000ff0501\r\n"
                       "000000010000000000000000000200000000000000ff0501\r\n"
                       "00000003000000000000000000030000000000000000"
                       "0102\r\n";
    return Bytes(text.begin(), text.end());
}
// Each entry is a key, the key whose code it uses, and a zero word. The second entry leads key 2
// to key 1; the others name themselves. The count of 3 must match the entries below.
inline Bytes Association() {
    Bytes b = Header("SATP", 0, 3, false);
    PutKey(b, 1, 1, 0xFF, 5, 1);
    PutKey(b, 1, 1, 0xFF, 5, 1);
    Put32(b, 0);
    PutKey(b, 1, 2, 0xFF, 5, 1);
    PutKey(b, 1, 1, 0xFF, 5, 1);
    Put32(b, 0);
    PutKey(b, 3, 3, 0, 1, 2);
    PutKey(b, 3, 3, 0, 1, 2);
    Put32(b, 0);
    return b;
}
// The code's size in bytes and its CRC go before the code, so the tokens are first laid out in a
// buffer of their own. Two tokens give a size of 8.
inline void Record(Bytes& b, uint32_t word0, uint16_t half0, uint8_t world, uint8_t category, uint8_t kind,
                   const std::vector<uint32_t>& tokens) {
    PutKey(b, word0, half0, world, category, kind);
    Bytes code;
    for (uint32_t t : tokens) Put32(code, t);
    Put32(b, static_cast<uint32_t>(code.size()));
    Put32(b, BAS_fn_ulCRC32(static_cast<uint32_t>(code.size()), code.data()));
    b.insert(b.end(), code.begin(), code.end());
}
// Two records serve three keys, because key 2 has no code of its own. In the first, 0x0002FFFE
// opens a Direct3D 9 comment two words long, so the 0x0000FFFF after it is comment data and the
// code ends only at the last token.
inline Bytes Microcode() {
    Bytes b = Header("SDFP", 0, 2, true);
    Record(b, 1, 1, 0xFF, 5, 1, {0xFFFE0300u, 0x0002FFFEu, 0x0000FFFFu, 0x1234u, 0x02000001u, 0x800F0000u, 0x90E40000u,
                                 0x0000FFFFu});
    Record(b, 3, 3, 0, 1, 2, {0xFFFF0200u, 0x0000FFFFu});
    return b;
}

inline void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(Folder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline int Run(File which, const uint8_t* data, size_t size) {
    // Emptied first, so that a run depends on its own input and not on files left by the one
    // before.
    for (const auto& e : std::filesystem::directory_iterator(Folder())) std::filesystem::remove(e.path());
    const Bytes input(data, data + size);
    Write("Oth_SHADERS_PC_List.txt", which == File::List ? input : List());
    Write("Oth_SHADERS_PC_Association.sat", which == File::Association ? input : Association());
    Bytes microcode = which == File::Microcode ? input : Microcode();
    // The pair belongs together through the time stamp: the companion takes
    // the fuzzed file's, so that loading goes past the header checks.
    if (which == File::Association && size >= 16) {
        // The stamp is bytes 8 to 15, hence the check for at least 16 bytes. A shorter input
        // leaves the companion's stamp at zero.
        for (int i = 0; i < 8; ++i) microcode[8 + i] = data[8 + i];
    }
    Write("Oth_SHADERS_PC_Microcode.sdf", microcode);
    if (which == File::Microcode && size >= 16) {
        // The same match the other way round: the association file is already on disk with a zero
        // stamp, so it is written again with the fuzzed one.
        Bytes association = Association();
        for (int i = 0; i < 8; ++i) association[8 + i] = data[8 + i];
        Write("Oth_SHADERS_PC_Association.sat", association);
    }
    // The world calls below take no manager, so the global must be set before them.
    SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    SHD_fn_vSetShaderWorld(0);
    SHD_fn_vSetShaderWorld(-1);
    SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
    // Destroying the manager does not free its block, so that is a second step. The pointer is
    // then cleared so that it does not dangle until the next run.
    MEM_fn_vFree(SHD_g_pstShaderManager);
    SHD_g_pstShaderManager = nullptr;
    return 0;
}

}  // namespace shdcachefuzz
