/*
 * Turns command-line texts into 32-bit argument words, calls AI natives with them through the
 * engine record's table, and prints each result in the form chosen by its result kind. CallNatives
 * drives this: it opens the bare runtime, checks and parses one call's arguments, runs the native,
 * keeps the result word for later $K arguments, and closes the runtime at the end. A text passes
 * ArgumentFits first, which looks only at the tag, then ParseArgument, which reads the value. The
 * bare object is shared state that exists only between OpenBareRuntime and CloseBareRuntime.
 */
#include "tools/ainatives/AI_NativeTool.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/program/exe/ENG_Services.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace ainatives {

namespace {

OBJ_cl_GameObject* g_poBare = nullptr;

// ---- Argument texts --------------------------------------------------------------------------

bool ParseInteger(const char* text, AI_Word* out) {
    // strtoll reads an empty text as 0 without complaint, so it is refused here.
    if (!*text) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would fail
    // a good number.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose: 0x10 is 16, and a bare leading zero means octal, so 010 is 8.
    const long long v = std::strtoll(text, &end, 0);
    // The range admits both readings of a 32-bit word: -1 and 4294967295 both give 0xFFFFFFFF. A
    // nonzero *end is text left over after the number, as in 12z.
    if (*end || errno || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    *out = static_cast<AI_Word>(v);
    return true;
}

// A native id as `list` prints it: hexadecimal, with or without "0x".
bool ParseNativeId(const char* text, AI_Word* out) {
    const char* digits = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? text + 2 : text;
    // Eight hexadecimal digits fill 32 bits, so the shifts below cannot lose any. Leading zeros
    // count towards the eight.
    if (!*digits || std::strlen(digits) > 8) return false;
    AI_Word id = 0;
    for (const char* p = digits; *p; ++p) {
        const int c = static_cast<unsigned char>(*p);
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        // For 63D the id grows as 0x6, 0x63, 0x63D.
        id = id << 4 | static_cast<AI_Word>(digit);
    }
    *out = id;
    return true;
}

// Reads exactly count numbers separated by single commas. With a count of three, 1,2,3 passes, 1,2
// fails at the missing comma and 1,2,3,4 fails on the text left over. After a failure out may
// already hold the first values, so use it only on true.
bool ParseFloats(const char* text, float* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(text, &end);
        if (end == text) return false;
        if (i + 1 < count) {
            if (*end != ',') return false;
            text = end + 1;
        } else if (*end) {
            return false;
        }
    }
    return true;
}

// Storage that the calls' address arguments point into, kept for the run.
struct Storage {
    // Deques, because adding at the end leaves the existing elements where they are. A vector
    // could move them and break the addresses already handed out as argument words.
    std::deque<MATH_st_Vector> vectors;
    std::deque<MATH_st_Matrix> matrices;
    std::deque<std::vector<uint8_t>> buffers;
};

// Turns one tagged text into the word the native receives. Numbers and floats go in directly;
// texts, vectors, matrices and buffers are stored first and passed by address. The storage must
// therefore outlive every call that may use the word, including later ones through $K.
bool ParseArgument(const char* text, const std::vector<AI_Word>& results, Storage* storage, AI_Word* out) {
    if (text[0] == '$') {
        AI_Word k = 0;
        // Results are added only after a call returns, so $1 in the first call is refused. A
        // negative K reads as a huge unsigned word and fails the upper bound.
        if (!ParseInteger(text + 1, &k) || k < 1 || k > results.size()) return false;
        *out = results[k - 1];
        return true;
    }
    if (!text[0] || text[1] != ':') return false;
    const char* value = text + 2;
    switch (text[0]) {
        case 'i': return ParseInteger(value, out);
        case 'f': {
            float f = 0.0f;
            if (!ParseFloats(value, &f, 1)) return false;
            *out = AI_fn_ulFloatWord(f);
            return true;
        }
        case 's': {
            const size_t n = std::strlen(value);
            char* s = AI_fn_szNewPoolString(uint32_t(n + 1));
            if (!s) return false;
            // The extra byte carries the terminating zero along with the text.
            std::memcpy(s, value, n + 1);
            *out = AI_fn_ulPointerWord(s);
            return true;
        }
        case 'w': {
            // Each byte of the text one character: the tool's texts are plain.
            const size_t n = std::strlen(value);
            char16_t* w = AI_fn_wszNewPoolString(uint32_t(n + 1));
            if (!w) return false;
            // The unsigned cast keeps byte 0x80 as 0x0080; a signed char would widen to 0xFF80.
            // Running to i == n copies the terminator.
            for (size_t i = 0; i <= n; ++i) w[i] = static_cast<unsigned char>(value[i]);
            *out = AI_fn_ulPointerWord(w);
            return true;
        }
        case 'v': {
            float f[3];
            if (!ParseFloats(value, f, 3)) return false;
            storage->vectors.push_back({f[0], f[1], f[2]});
            *out = AI_fn_ulPointerWord(&storage->vectors.back());
            return true;
        }
        case 'm': {
            float f[16];
            if (!ParseFloats(value, f, 16)) return false;
            storage->matrices.emplace_back();
            std::memcpy(&storage->matrices.back(), f, sizeof(f));
            *out = AI_fn_ulPointerWord(&storage->matrices.back());
            return true;
        }
        case 'r': {
            AI_Word n = 0;
            // The cap is one mebibyte. It also stops negative sizes, since -1 parses as
            // 0xFFFFFFFF.
            if (!ParseInteger(value, &n) || n < 1 || n > 0x100000) return false;
            storage->buffers.emplace_back(n, 0);
            *out = AI_fn_ulPointerWord(storage->buffers.back().data());
            return true;
        }
        default: return false;
    }
}

// Whether an argument text fits the signature's letter for its word: a
// number or an object word for i and o, a float for f, a text of its width
// for s and w, an address (a vector, a matrix, a buffer, or a plain word:
// 0 for none) for p. A result word ($K) fits every letter: the call before
// answered it. An open signature (`*`) takes any argument.
bool ArgumentFits(const char* text, char letter) {
    if (text[0] == '$' || letter == '*') return true;
    // An empty text stops at the first test, before text[1] is looked at.
    if (!text[0] || text[1] != ':') return false;
    switch (letter) {
        case 'i':
        case 'o': return text[0] == 'i';
        case 'f': return text[0] == 'f';
        case 's': return text[0] == 's';
        case 'w': return text[0] == 'w';
        // strchr would also match the terminating zero of its list, but text[0] is known to be
        // nonzero here.
        case 'p': return std::strchr("vmri", text[0]) != nullptr;
        default: return false;
    }
}

// The wording for the error message, kept in step with ArgumentFits: a tag accepted there belongs
// in the text here. "nothing" is what an argument beyond the last signature letter gets.
const char* ArgumentKinds(char letter) {
    switch (letter) {
        case 'i':
        case 'o': return "i:N or $K";
        case 'f': return "f:X or $K";
        case 's': return "s:TEXT or $K";
        case 'w': return "w:TEXT or $K";
        case 'p': return "v:X,Y,Z, m:16 floats, r:N, i:N or $K";
        default: return "nothing";
    }
}

// ---- Results ---------------------------------------------------------------------------------

void PrintFloat(std::FILE* out, float f) { std::fprintf(out, "%.9g", double(f)); }

template <class Char>
void PrintText(std::FILE* out, const Char* text) {
    std::fputc('"', out);
    for (; text && *text; ++text) {
        const uint32_t c = static_cast<std::make_unsigned_t<Char>>(*text);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') std::fputc(int(c), out);
        else if (c < 0x100) std::fprintf(out, "\\x%02X", c);
        else std::fprintf(out, "\\u%04X", c);
    }
    std::fputc('"', out);
}

// last, when given, is printed as the final element after the pushed words, so two pushed words
// and a last one make a list of three.
void PrintWords(std::FILE* out, const AI_Word* words, size_t count, const AI_Word* last) {
    std::fputc('[', out);
    for (size_t i = 0; i < count; ++i) std::fprintf(out, "%s0x%08X", i ? " " : "", words[i]);
    if (last) std::fprintf(out, "%s0x%08X", count ? " " : "", *last);
    std::fputc(']', out);
}

// Only the bits that belong to the kind are printed: for c, a word of 0x1FF prints 255. V and M
// ignore r and read the buffer the native filled. Pointers print as ptr or null, which keeps
// addresses out of the output. x prints r before the pushed words, y as the last of them. Other
// kinds print signed, so 0xFFFFFFFF is -1.
void PrintResult(std::FILE* out, char kind, AI_Word r, const float* buffer, const AI_Word* pushed, size_t pushedCount) {
    switch (kind) {
        case 'n': std::fputs("-", out); break;
        case 'b': std::fprintf(out, "%u", r & 1u); break;
        case 'c': std::fprintf(out, "%u", r & 0xFFu); break;
        case 'h': std::fprintf(out, "%u", r & 0xFFFFu); break;
        case 'f': PrintFloat(out, AI_fn_fWordFloat(r)); break;
        case 's': PrintText(out, AI_fn_pWordAs<const char>(r)); break;
        case 'w': PrintText(out, AI_fn_pWordAs<const char16_t>(r)); break;
        case 'o':
        case 'p': std::fputs(AI_fn_pWordPointer(r) ? "ptr" : "null", out); break;
        case 'V':
        case 'M':
            for (int i = 0; i < (kind == 'V' ? 3 : 16); ++i) {
                if (i) std::fputc(' ', out);
                PrintFloat(out, buffer[i]);
            }
            break;
        case 'x':
            std::fprintf(out, "%u ", r);
            PrintWords(out, pushed, pushedCount, nullptr);
            break;
        case 'y': PrintWords(out, pushed, pushedCount, &r); break;
        default: std::fprintf(out, "%d", int32_t(r)); break;
    }
}

}  // namespace

// The steps build on each other: service tables first, then the object table and pool, then the AI
// runtime, whose engine record receives the bare object at the end. Pair each call with
// CloseBareRuntime.
void OpenBareRuntime() {
    ENG_fn_bFillServiceTables();
    BAS_fn_vInitScratchArea();
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    LOA_fn_vCreateContext();
    AI_g_bDLLLoaded = 0;
    AI_fn_vInit();
    g_poBare = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(g_poBare, OBJ_k_Id_Position | OBJ_k_Id_Matrix);
    MATH_fn_vSetIdentity(OBJ_fn_pstMatrix(g_poBare));
    AI_g_pstEngine->m_pstCurrentObject = AI_g_pstEngine->m_pstOwnerObject = g_poBare;
}

void CloseBareRuntime() {
    // A called native may have released the object, so the object table is asked before it is
    // touched.
    if (g_poBare && OBJ_fn_bIsLiveObject(g_poBare)) {
        // Calls may have left extra references behind. Forcing the count to one makes the release
        // below the last one.
        g_poBare->m_uwReferenceCount = 1;
        OBJ_fn_vReleaseGameObject(g_poBare, 0);
    }
    g_poBare = nullptr;
    // The object is let go while the AI runtime and the object table still exist; the remaining
    // parts then close in the reverse of their opening order.
    AI_fn_vClose();
    LOA_fn_vDestroyContext();
    OBJ_fn_vCloseExtendedPool();
    OBJ_fn_vCloseObjectTable();
    ENG_fn_vClearServiceTables();
}

// Null before OpenBareRuntime and after CloseBareRuntime.
OBJ_cl_GameObject* BareObject() { return g_poBare; }

// Tags are compared exactly, including case, and an unknown tag gives an empty list. It opens no
// runtime itself.
std::vector<AI_st_NativePair> NativesOfDomain(const char* tag) {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    std::vector<AI_st_NativePair> natives;
    for (size_t i = 0; i < count; ++i) {
        const char* domain = AI_fn_szNativeDomain(pairs[i].m_uwId);
        if (domain && std::strcmp(domain, tag) == 0 && pairs[i].m_szSignature) natives.push_back(pairs[i]);
    }
    return natives;
}

// Works on a temporary engine record, not on the running one. It clears the service tables on its
// way out, so call it outside an open bare runtime.
void ListNatives(std::FILE* out) {
    ENG_fn_bFillServiceTables();
    AI_st_Engine* e = AI_fn_pNewEngineRecord();
    for (uint32_t id = 0; id < AI_k_NativeTableSize; ++id) {
        if (!e->m_apfnNatives[id]) continue;
        const AI_st_NativeInfo& info = AI_g_astNativeInfo[id];
        // Missing names and signatures print as empty columns, so a line has two tabs either way.
        std::fprintf(out, "0x%X\t%s\t%s\n", id, info.m_szName ? info.m_szName : "",
                     info.m_szSignature ? info.m_szSignature : "");
    }
    AI_fn_vDeleteEngineRecord(e);
    ENG_fn_vClearServiceTables();
}

// Handles one call per turn of the outer loop and stops at the first error. Errors leave by break,
// not return, so the runtime is closed on each path. Lines printed for earlier calls stay in the
// output.
bool CallNatives(int argc, char** argv, std::FILE* out, std::FILE* err) {
    OpenBareRuntime();
    AI_st_Engine* e = AI_g_pstEngine;
    Storage storage;
    std::vector<AI_Word> results;
    bool ok = true;
    for (int i = 0; i < argc && ok;) {
        AI_Word id = 0;
        // The order matters: the id is range-checked before it indexes the table.
        if (!ParseNativeId(argv[i], &id) || id >= AI_k_NativeTableSize || !e->m_apfnNatives[id]) {
            std::fprintf(err, "ainatives: \"%s\" is no native id of the table (ids are hexadecimal, as `ainatives "
                         "list` prints them)\n", argv[i]);
            ok = false;
            break;
        }
        const AI_st_NativeInfo& info = AI_g_astNativeInfo[id];
        const char kind = info.m_cResult ? info.m_cResult : 'i';
        const bool wide = kind == 'V' || kind == 'M';
        // The argument letters of the signature the list prints; none known
        // (a list without signatures) or `*` leaves the arguments open.
        const char* letters = info.m_szSignature ? std::strchr(info.m_szSignature, ':') : nullptr;
        // With if after the colon, the call wants an i: argument and then an f: one. Nothing after
        // the colon means no arguments at all.
        letters = letters ? letters + 1 : "*";
        const bool open = std::strcmp(letters, "*") == 0;
        float buffer[16] = {};
        AI_Word args[AI_k_NativeMaxWords] = {};
        uint32_t k = 0;
        // A vector or matrix result comes back through a hidden first word, the address of buffer.
        // From here k counts words and given counts texts: after two arguments to such a native, k
        // is 3 and given is 2.
        if (wide) args[k++] = AI_fn_ulPointerWord(buffer);
        uint32_t given = 0;
        for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i, ++given) {
            if (k >= AI_k_NativeMaxWords || given >= info.m_ucMaxWords) {
                std::fprintf(err, "ainatives: native 0x%X takes at most %u words (%s)\n", id, info.m_ucMaxWords,
                             info.m_szSignature ? info.m_szSignature : "no signature");
                ok = false;
                break;
            }
            // One argument past the last letter meets the string's terminating zero, which no tag
            // fits.
            const char letter = open ? '*' : letters[given];
            if (!ArgumentFits(argv[i], letter)) {
                std::fprintf(err, "ainatives: argument %u of native 0x%X (%s) is %s, not \"%s\"\n", given + 1, id,
                             info.m_szSignature, ArgumentKinds(letter), argv[i]);
                ok = false;
                break;
            }
            if (!ParseArgument(argv[i], results, &storage, &args[k++])) {
                std::fprintf(err, "ainatives: bad argument \"%s\" (i:N f:X s:TEXT w:TEXT v:X,Y,Z m:16 floats r:N $K)\n",
                             argv[i]);
                ok = false;
                break;
            }
        }
        if (!ok) break;
        // Too few arguments end the loop above without an error, so the count is compared here.
        if (!open && given != std::strlen(letters)) {
            std::fprintf(err, "ainatives: native 0x%X (%s) takes %zu arguments, %u given\n", id, info.m_szSignature,
                         std::strlen(letters), given);
            ok = false;
            break;
        }
        if (i < argc) ++i;   // the "--"
        // An empty stack before the call means that whatever lies above the base afterwards was
        // pushed by this native.
        e->m_pulStackTop = e->m_pulStackBase;
        // Set again for each call, because the previous native may have changed either object.
        e->m_pstCurrentObject = e->m_pstOwnerObject = g_poBare;
        const AI_Word r = e->m_apfnNatives[id](args);
        ++AI_g_aulNativeCalls[id];
        // One word is added per call, also for natives without a result, so $K stays in step with
        // the call's position.
        results.push_back(r);
        std::fprintf(out, "0x%X ", id);
        PrintResult(out, kind, r, buffer, e->m_pulStackBase, size_t(e->m_pulStackTop - e->m_pulStackBase));
        std::fputc('\n', out);
        e->m_pulStackTop = e->m_pulStackBase;
    }
    CloseBareRuntime();
    return ok;
}

}  // namespace ainatives
