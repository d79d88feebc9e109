// The shader assembler: text of the few assembled shaders to function tokens.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/detail/d3dx.h"

namespace {

// Register types of the token format.
constexpr DWORD kTemp = 0, kInput = 1, kConst = 2, kTextureOrAddress = 3, kRasterOut = 4, kAttributeOut = 5,
                kTexCoordOut = 6, kColourOut = 8, kDepthOut = 9;

// This bit goes into the destination token, while the negate bit below goes into a source token.
constexpr DWORD kSaturate = 1u << 20;
constexpr DWORD kNegate = 1u << 24;

// The names are matched whole and in lower case after Instruction has removed a "_sat" ending.
struct Opcode {
    const char* name;
    DWORD code;
    // Instruction expects sources + 1 operands, so "mad" takes four and "tex", with 0 here, takes
    // just a destination.
    int sources;  // operands after the destination; -1: no destination at all
};
constexpr Opcode kOpcodes[] = {
    {"nop", 0, -1}, {"mov", 1, 1},  {"add", 2, 2},  {"sub", 3, 2},  {"mad", 4, 3},  {"mul", 5, 2},
    {"rcp", 6, 1},  {"rsq", 7, 1},  {"dp3", 8, 2},  {"dp4", 9, 2},  {"min", 10, 2}, {"max", 11, 2},
    {"slt", 12, 2}, {"sge", 13, 2}, {"lrp", 18, 3}, {"frc", 19, 1}, {"tex", 66, 0}, {"def", 81, 4},
};

// Collects tokens and error text while the caller feeds it lines. Version must succeed before
// Instruction is called, because the register and opcode checks read pixel, major and minor.
struct Assembler {
    bool pixel = false;
    DWORD major = 0, minor = 0;
    std::vector<DWORD> tokens;
    // Text in here makes the caller discard all tokens, so a failing instruction may leave its
    // partial tokens behind.
    std::string errors;
    unsigned line = 0;

    void Error(const char* what, const std::string& text = std::string()) {
        char message[256];
        // snprintf cuts the message to the buffer, so a very long word from the source is
        // shortened rather than overrunning it.
        snprintf(message, sizeof message, "line %u: %s%s%s%s\n", line, what, text.empty() ? "" : " '", text.c_str(),
                 text.empty() ? "" : "'");
        errors += message;
    }

    bool Version(const std::string& word) {
        // The length test comes first because the later tests index up to word[5]. Both separators
        // must be the same character: "ps_2_0" and "ps.1.1" pass, "ps_1.1" does not.
        if (word.size() != 6 || (word.compare(0, 2, "ps") != 0 && word.compare(0, 2, "vs") != 0) ||
            (word[2] != '_' && word[2] != '.') || word[4] != word[2] || !isdigit(static_cast<unsigned char>(word[3])) ||
            !isdigit(static_cast<unsigned char>(word[5])))
            return false;
        pixel = word[0] == 'p';
        major = static_cast<DWORD>(word[3] - '0');
        minor = static_cast<DWORD>(word[5] - '0');
        const bool known = pixel
                               ? ((major == 1 && minor >= 1 && minor <= 4) || (major >= 2 && major <= 3 && minor == 0))
                               : ((major == 1 && minor == 1) || (major >= 2 && major <= 3 && minor == 0));
        if (!known) return false;
        // The high half tells the shader kind and the low half holds the version, so "ps_1_4"
        // gives 0xFFFF0104.
        tokens.push_back((pixel ? 0xFFFF0000u : 0xFFFE0000u) | major << 8 | minor);
        return true;
    }

    // "r0", "c12", "oPos", "oD1", ... into a register type and number.
    bool Register(const std::string& text, DWORD* type, DWORD* number) {
        struct Prefix {
            const char* name;
            DWORD type;
            DWORD count;
            int shader;  // 0 both, 1 vertex, 2 pixel
            bool numbered;
        };
        // "t" and "a" share one register type number; the shader kind decides which of the two
        // names is accepted.
        static const Prefix kPrefixes[] = {
            {"oPos", kRasterOut, 1, 1, false},    {"oFog", kRasterOut, 1, 1, false},
            {"oPts", kRasterOut, 1, 1, false},    {"oDepth", kDepthOut, 1, 2, false},
            {"oD", kAttributeOut, 2, 1, true},    {"oT", kTexCoordOut, 8, 1, true},
            {"oC", kColourOut, 4, 2, true},       {"r", kTemp, 32, 0, true},
            {"v", kInput, 16, 0, true},           {"c", kConst, 8192, 0, true},
            {"t", kTextureOrAddress, 8, 2, true}, {"a", kTextureOrAddress, 1, 1, true},
        };
        for (const Prefix& p : kPrefixes) {
            const size_t n = strlen(p.name);
            // compare clamps to the text's length, so a text shorter than the prefix simply does
            // not match.
            if (text.compare(0, n, p.name) != 0) continue;
            if (p.shader == 1 && pixel) continue;
            if (p.shader == 2 && !pixel) continue;
            *type = p.type;
            if (!p.numbered) {
                // A name without a number must match completely, so "oPosx" falls through to the
                // end of the table and is refused.
                if (text.size() != n) continue;
                *number = strcmp(p.name, "oFog") == 0 ? 1 : strcmp(p.name, "oPts") == 0 ? 2 : 0;
                return true;
            }
            // One to four digits are accepted, which keeps the strtoul result small before it is
            // checked against the count.
            if (text.size() == n || text.size() > n + 4) return false;
            for (size_t i = n; i < text.size(); ++i)
                if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
            *number = static_cast<DWORD>(strtoul(text.c_str() + n, nullptr, 10));
            // Numbers start at 0, so with a count of 2 "oD1" is accepted and "oD2" refused.
            return *number < p.count;
        }
        return false;
    }

    // Both letter sets map to the same numbers. The -1 for other letters is relied on by
    // Destination and Source to refuse them.
    static int Component(char c) {
        switch (c) {
            case 'x':
            case 'r': return 0;
            case 'y':
            case 'g': return 1;
            case 'z':
            case 'b': return 2;
            case 'w':
            case 'a': return 3;
            default: return -1;
        }
    }

    // The type is split: its low three bits go to bit 28 and the next two to bit 11. Depth output,
    // type 9, number 0, becomes 0x90000800.
    static DWORD RegisterBits(DWORD type, DWORD number) {
        return 0x80000000u | (number & 0x7FF) | (type & 7) << 28 | (type & 0x18) << 8;
    }

    // Appends one token, or records an error and appends none. For example "r1.xz" has mask 5 and
    // becomes 0x80050001.
    bool Destination(const std::string& text, DWORD modifiers) {
        const size_t dot = text.find('.');
        DWORD type, number;
        if (!Register(text.substr(0, dot), &type, &number)) return Error("bad destination register", text), false;
        DWORD mask = 0xF;
        if (dot != std::string::npos) {
            mask = 0;
            int last = -1;
            for (size_t i = dot + 1; i < text.size(); ++i) {
                const int c = Component(text[i]);
                // Letters must come in strictly rising order, so "yx" and "xx" fail. An unknown
                // letter is -1 and fails here too, before it could be used as a shift count.
                if (c <= last) return Error("bad write mask", text), false;
                mask |= 1u << c;
                last = c;
            }
            // A dot with nothing after it leaves the mask at zero.
            if (!mask) return Error("bad write mask", text), false;
        }
        tokens.push_back(RegisterBits(type, number) | mask << 16 | modifiers);
        return true;
    }

    // Takes the text by value because the sign is cut off before the register is parsed. For
    // example "-c3.x" becomes 0xA1000003.
    bool Source(std::string text) {
        DWORD modifier = 0;
        if (!text.empty() && text[0] == '-') {
            modifier = kNegate;
            text.erase(0, 1);
        }
        const size_t dot = text.find('.');
        DWORD type, number;
        if (!Register(text.substr(0, dot), &type, &number)) return Error("bad source register", text), false;
        DWORD swizzle = 0xE4;  // x, y, z, w
        if (dot != std::string::npos) {
            const std::string s = text.substr(dot + 1);
            if (s.empty() || s.size() > 4) return Error("bad swizzle", text), false;
            swizzle = 0;
            for (size_t i = 0; i < 4; ++i) {
                // A short swizzle repeats its last letter: "xy" is read as x, y, y, y and gives
                // 0x54.
                const int c = Component(s[std::min(i, s.size() - 1)]);
                if (c < 0) return Error("bad swizzle", text), false;
                swizzle |= static_cast<DWORD>(c) << (2 * i);
            }
        }
        tokens.push_back(RegisterBits(type, number) | swizzle << 16 | modifier);
        return true;
    }

    void Instruction(const std::string& name, const std::vector<std::string>& operands) {
        std::string base = name;
        DWORD modifiers = 0;
        // The size test keeps a bare "_sat" from becoming an empty name; it stays whole and fails
        // the table lookup.
        if (base.size() > 4 && base.compare(base.size() - 4, 4, "_sat") == 0) {
            modifiers |= kSaturate;
            base.erase(base.size() - 4);
        }
        const Opcode* op = nullptr;
        for (const Opcode& o : kOpcodes)
            if (base == o.name) op = &o;
        if (!op) return Error("unknown instruction", name);
        // Opcode 66 is "tex" in the table, accepted here for ps_1_1 to ps_1_3.
        if (op->code == 66 && !(pixel && major == 1 && minor <= 3))
            return Error("instruction not in this version", name);
        const size_t expected = op->sources < 0 ? 0 : static_cast<size_t>(op->sources) + 1;
        if (operands.size() != expected) return Error("wrong operand count for", name);
        // Remembers where the opcode token sits, so that its length can be filled in once the
        // operands are known.
        const size_t start = tokens.size();
        tokens.push_back(op->code);
        bool ok = true;
        if (op->code == 81) {  // def: a constant register and four literal values
            // Of the register types used here, only the constant type has 2 in these three bits,
            // so the token just appended is enough to check.
            ok = Destination(operands[0], 0) && (tokens.back() >> 28 & 7) == kConst;
            if (!ok) return Error("def needs a constant register", operands[0]);
            for (size_t i = 1; i < 5 && ok; ++i) {
                char* end = nullptr;
                const float value = strtof(operands[i].c_str(), &end);
                // strtof must consume the whole operand, so "1.0f" is refused because of its
                // trailing letter.
                if (operands[i].empty() || *end != '\0') return Error("bad literal", operands[i]);
                DWORD bits;
                // The constant is stored as the raw bits of the float: 1.0 becomes 0x3F800000.
                memcpy(&bits, &value, 4);
                tokens.push_back(bits);
            }
        } else if (expected) {
            ok = Destination(operands[0], modifiers);
            for (size_t i = 1; i < operands.size() && ok; ++i) ok = Source(operands[i]);
        }
        // From version 2 on, the opcode token carries the number of tokens after it: "mov r0, c1"
        // gets 2 and becomes 0x02000001. Version 1 tokens keep the field at zero.
        if (ok && major >= 2) tokens[start] |= static_cast<DWORD>(tokens.size() - start - 1) << 24;
    }
};

// Replaces whole words and does not scan the replacement again. The list ends at a null Name, a
// null Definition means empty text, and the last entry of a repeated name wins.
std::string ReplaceMacros(const std::string& text, const D3DXMACRO* defines) {
    if (!defines) return text;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_') {
            size_t j = i;
            while (j < text.size() && (isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            const std::string word = text.substr(i, j - i);
            const char* replacement = nullptr;
            for (const D3DXMACRO* m = defines; m->Name; ++m)
                if (word == m->Name) replacement = m->Definition ? m->Definition : "";
            out += replacement ? replacement : word;
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

HRESULT MakeBuffer(const void* data, size_t size, LPD3DXBUFFER* out) {
    if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(size), out))) return E_OUTOFMEMORY;
    memcpy((*out)->GetBufferPointer(), data, size);
    return D3D_OK;
}

}  // namespace

// Errors in instructions are collected line by line, so one call can report several. The include
// handler and the flags are ignored.
HRESULT D3DXAssembleShader(const char* pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines, ID3DXInclude*, DWORD,
                           LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs) {
    // Cleared before the argument check, so a refused call leaves no stale pointers behind.
    if (ppShader) *ppShader = nullptr;
    if (ppErrorMsgs) *ppErrorMsgs = nullptr;
    if (!pSrcData || !ppShader) return D3DERR_INVALIDCALL;
    // Reading stops at SrcDataLen or at an earlier zero byte, so the source need not be
    // terminated.
    const std::string text = ReplaceMacros(std::string(pSrcData, strnlen(pSrcData, SrcDataLen)), pDefines);

    Assembler as;
    bool haveVersion = false;
    size_t pos = 0;
    // The test is <= so that empty text still makes one pass; the last line moves pos beyond the
    // size and ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string lineText = text.substr(pos, end - pos);
        pos = end + 1;
        ++as.line;
        // npos is the largest size_t, so min picks whichever comment mark comes first and stays
        // npos when there is none.
        const size_t comment = std::min(lineText.find("//"), lineText.find(';'));
        if (comment != std::string::npos) lineText.erase(comment);
        // Words: the instruction, then operands separated by commas.
        for (char& c : lineText)
            if (c == ',' || c == '\t' || c == '\r') c = ' ';
        std::vector<std::string> words;
        size_t i = 0;
        while (i < lineText.size()) {
            while (i < lineText.size() && lineText[i] == ' ') ++i;
            size_t j = i;
            while (j < lineText.size() && lineText[j] != ' ') ++j;
            if (j > i) words.push_back(lineText.substr(i, j - i));
            i = j;
        }
        if (words.empty()) continue;
        if (words[0][0] == '#') {
            as.Error("preprocessor directives are not supported", words[0]);
            continue;
        }
        if (!haveVersion) {
            haveVersion = true;
            if (words.size() != 1 || !as.Version(words[0])) {
                as.Error("the first instruction must be a shader version", words[0]);
                // Without a known version the register and opcode checks mean nothing, so the
                // later lines are not read.
                break;
            }
            continue;
        }
        as.Instruction(words[0], std::vector<std::string>(words.begin() + 1, words.end()));
    }
    // Reported only when nothing else was, so a source holding just a directive gets that one
    // error.
    if (!haveVersion && as.errors.empty()) as.Error("no shader version");
    if (!as.errors.empty()) {
        if (ppErrorMsgs) MakeBuffer(as.errors.c_str(), as.errors.size() + 1, ppErrorMsgs);
        return D3DXERR_INVALIDDATA;
    }
    as.tokens.push_back(0x0000FFFFu);
    return MakeBuffer(as.tokens.data(), as.tokens.size() * sizeof(DWORD), ppShader);
}
