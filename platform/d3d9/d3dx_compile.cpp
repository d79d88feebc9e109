// The HLSL compiler: Direct3D 9 HLSL through glslang's HLSL front end in its
// Direct3D 9 compatible mode, to function tokens the device accepts.
//
// A compilation runs in two passes. The first preprocesses the source with
// its macros and includes (every include goes through the caller's
// handler). The preprocessed text is then looked over for what the legacy
// compiler accepted and glslang does not: integer and boolean register
// bindings, which glslang ignores and the constant table must report,
// writes to non-static globals, which get a writable copy, and single values
// returned from functions that return a structure, which get the cast
// written. The second pass parses and links that text for the entry point;
// the constant table comes from glslang's reflection and the program is
// glslang's SPIR-V.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include "platform/d3d9/detail/d3dx_internal.h"
#include "platform/kernel/kernel_api.h"

namespace {

// ---- Profiles -----------------------------------------------------------------------------------------------
struct Profile {
    const char* name;
    EShLanguage stage;
    // Becomes the first token of the finished function and is also handed to the constant table.
    DWORD version;
    // Compile compares this with the highest float register used plus one.
    UINT floatRegisters;
};
// ps_2_a and ps_2_b share one version token, so only the name tells them apart, and the name is
// what gets passed on for messages and the constant table.
constexpr Profile kProfiles[] = {
    {"vs_1_1", EShLangVertex, 0xFFFE0101u, 96},    {"vs_2_0", EShLangVertex, 0xFFFE0200u, 256},
    {"vs_2_a", EShLangVertex, 0xFFFE0201u, 256},   {"vs_3_0", EShLangVertex, 0xFFFE0300u, 256},
    {"ps_1_1", EShLangFragment, 0xFFFF0101u, 8},   {"ps_1_2", EShLangFragment, 0xFFFF0102u, 8},
    {"ps_1_3", EShLangFragment, 0xFFFF0103u, 8},   {"ps_1_4", EShLangFragment, 0xFFFF0104u, 8},
    {"ps_2_0", EShLangFragment, 0xFFFF0200u, 32},  {"ps_2_a", EShLangFragment, 0xFFFF0201u, 32},
    {"ps_2_b", EShLangFragment, 0xFFFF0201u, 32},  {"ps_3_0", EShLangFragment, 0xFFFF0300u, 224},
};
// The match is exact and case-sensitive. Null stands for a missing or unknown profile, and both
// entry points refuse the call on it.
const Profile* FindProfile(const char* name) {
    if (!name) return nullptr;
    for (const Profile& p : kProfiles)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

// Error numbers of the messages.
constexpr int kErrorOpen = 1507;
// ErrorNumber picks this one by looking for phrases in glslang's message.
constexpr int kErrorSelection = 3018;
constexpr int kErrorGeneral = 3000;
// Used when the constants do not fit, either in the profile or in what the table can record.
constexpr int kErrorRegisters = 5608;

// Stands in for a file name when the source comes from memory; it shows up in messages and is the
// key under which the includer knows the main source.
const char kMemorySourceName[] = "memory";
// Appended to a global's name, so a written gTint gets the copy gTint_WritableCopy.
const char kCopySuffix[] = "_WritableCopy";

// glslang keeps process-wide tables: set up once, and compilations are
// serialised, as its symbol-table set-up is not meant to race.
std::once_flag g_glslangOnce;
// Held for the whole of Compile, including the calls to the caller's include handler. It is not
// recursive, so a handler must not start a compilation of its own from within Open or Close.
std::mutex g_compileMutex;

// ---- Files through the kernel layer ----------------------------------------------------------------------
bool ReadWholeFile(const std::string& path, std::string* out) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // Sizes that need the high half are refused, as is the value GetFileSize returns on failure.
    bool ok = high == 0 && size != INVALID_FILE_SIZE;
    if (ok) {
        out->assign(size, '\0');
        DWORD read = 0;
        // An empty file succeeds without a read; a read that delivers fewer bytes than the size
        // counts as failure.
        ok = size == 0 || (ReadFile(file, out->data(), size, &read, nullptr) && read == size);
    }
    // Reached on success and on failure alike, so the handle does not leak when a read fails.
    CloseHandle(file);
    return ok;
}
// Keeps the last separator, so a name can be appended directly: "fx/sky.hlsl" gives "fx/". A path
// without a separator gives an empty string, which leaves the appended name relative to the
// current directory.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---- Includes -------------------------------------------------------------------------------------------------
// Include names written the Windows way ("..\IO\ShaderIO.vsh") are fine in a
// taken branch, but glslang reads a backslash in a skipped branch (or on a
// second pass through an include guard) as a bad escape and loses its #if
// nesting. Every #include line gets forward slashes before glslang sees it;
// the rewritten names are kept so that the handler is asked for the name as
// the source wrote it.
std::string ForwardSlashIncludes(const std::string& text, std::set<std::string>* rewritten) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The line keeps its newline, so joining the pieces again leaves line numbers and a
        // missing final newline as they were.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        size_t i = line.find_first_not_of(" \t");
        if (i != std::string::npos && line[i] == '#') {
            // Blanks are allowed before the '#' and between it and the word, as in "  #  include".
            i = line.find_first_not_of(" \t", i + 1);
            if (i != std::string::npos && line.compare(i, 7, "include") == 0) {
                const size_t open = line.find_first_of("\"<", i + 7);
                const size_t close = open == std::string::npos ? open : line.find_first_of("\">", open + 1);
                // Without a closing mark the line passes through unchanged and is left for glslang
                // to judge.
                if (close != std::string::npos) {
                    std::string name = line.substr(open + 1, close - open - 1);
                    if (name.find('\\') != std::string::npos) {
                        std::replace(name.begin(), name.end(), '\\', '/');
                        // The set holds the forward-slash form, because that is the form in which
                        // glslang later asks for the file. For "..\a.h" it stores "../a.h".
                        rewritten->insert(name);
                        // The new name has the same length as the old one, so columns later in the
                        // line do not move.
                        line.replace(open + 1, close - open - 1, name);
                    }
                }
            }
        }
        out += line;
        at = end;
    }
    return out;
}

// Serves glslang's include requests from the caller's handler, or from disk
// beside the including file when there is no handler and the source is a
// file.
class Includer final : public glslang::TShader::Includer {
public:
    Includer(ID3DXInclude* handler_, bool fromDisk_, std::string mainName, const void* mainData)
        : handler(handler_), fromDisk(fromDisk_) {
        // Lets the handler receive the main source's data as the parent of a top-level include.
        parents[mainName] = mainData;
    }

    IncludeResult* includeLocal(const char* headerName, const char* includerName, size_t) override {
        IncludeResult* result = Open(D3DXINC_LOCAL, headerName, includerName);
        // glslang asks again as a system include when a quoted one fails; the
        // handler has answered for this name already.
        if (!result) skipSystem = headerName;
        return result;
    }
    IncludeResult* includeSystem(const char* headerName, const char* includerName, size_t) override {
        // Answers the second request for a quoted name that includeLocal has just failed to open.
        // The name is cleared, so a later system include of the same name is tried normally.
        if (skipSystem == headerName) {
            skipSystem.clear();
            return nullptr;
        }
        return Open(D3DXINC_SYSTEM, headerName, includerName);
    }
    void releaseInclude(IncludeResult* result) override {
        if (!result) return;
        auto* text = static_cast<Text*>(result->userData);
        // The handler gets back the very bytes it handed out.
        if (handler) handler->Close(text->handed);
        delete text;
        delete result;
    }

    // Names the rewrite changed, shared with the main source's rewrite.
    std::set<std::string> rewritten;

private:
    // An include's text as glslang reads it, and what the handler handed out.
    struct Text {
        // Null when the text was read from disk, where there is no handler to give it back to.
        const void* handed;
        std::string text;
    };

    // Returns null on failure. On success the result points into a heap-allocated Text, which must
    // live until releaseInclude deletes both.
    IncludeResult* Open(D3DXINCLUDE_TYPE type, const char* name, const char* includer) {
        // The name as the source wrote it.
        std::string asWritten = name;
        // Only names recorded by the rewrite get their backslashes back; a name written with
        // forward slashes from the start reaches the handler unchanged.
        if (rewritten.count(asWritten)) std::replace(asWritten.begin(), asWritten.end(), '/', '\\');
        if (handler) {
            const void* data = nullptr;
            UINT bytes = 0;
            // The including file's name leads to the data the handler gave out for it. An unknown
            // includer is passed on as a null parent.
            const auto parent = parents.find(includer ? includer : "");
            const void* parentData = parent == parents.end() ? nullptr : parent->second;
            // A null pointer is accepted only together with a zero size, which stands for an empty
            // include.
            if (FAILED(handler->Open(type, asWritten.c_str(), parentData, &data, &bytes)) || (!data && bytes > 0))
                return nullptr;
            // Recorded under the name given to the IncludeResult below, so that an include nested
            // in this file finds its parent data.
            parents[name] = data;
            auto* text = new Text{data, ForwardSlashIncludes(std::string(static_cast<const char*>(data), bytes),
                                                             &rewritten)};
            // glslang reads the rewritten text, while the Text keeps the handler's own pointer for
            // Close.
            return new IncludeResult(name, text->text.data(), text->text.size(), text);
        }
        if (!fromDisk) return nullptr;
        // The path is built from the including file's folder. "lib/a.h" included from
        // "fx/sky.hlsl" opens "fx/lib/a.h".
        const std::string path = FolderOf(includer ? includer : "") + asWritten;
        std::string raw;
        if (!ReadWholeFile(path, &raw)) return nullptr;
        auto* text = new Text{nullptr, ForwardSlashIncludes(raw, &rewritten)};
        // The full path is the result's name, so the includes inside this file are in turn looked
        // up beside it.
        return new IncludeResult(path, text->text.data(), text->text.size(), text);
    }

    ID3DXInclude* handler;
    bool fromDisk;
    std::map<std::string, const void*> parents;
    // Set when a quoted include fails and consumed by the system request that follows it.
    std::string skipSystem;
};

// ---- Messages ---------------------------------------------------------------------------------------------------
int ErrorNumber(const std::string& message) {
    // Tested first, so a failed include gets its own number even if the file name contains one of
    // the phrases below.
    if (message.find("include directive") != std::string::npos) return kErrorOpen;
    static const char* const selection[] = {"swizzle", "field selection", "no such field", "vector field"};
    for (const char* word : selection)
        if (message.find(word) != std::string::npos) return kErrorSelection;
    return kErrorGeneral;
}

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length test comes first, since the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Turns glslang's log into "file(line): error X<n>: text" lines. Warnings
// about register kinds that are handled here are dropped.
std::string FormatLog(const std::string& log, const std::string& mainName, bool* anyError) {
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;

        bool error = false;
        std::string rest;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (line.rfind("ERROR: ", 0) == 0) {
            error = true;
            rest = line.substr(7);
        } else if (line.rfind("WARNING: ", 0) == 0) {
            rest = line.substr(9);
        } else {
            // "file(line): error at column c, HLSL parsing failed."
            const size_t at = line.find("): error at column ");
            // Lines in none of the three known forms are dropped.
            if (at == std::string::npos) continue;
            const size_t comma = line.find(',', at);
            // The 19 is the length of "): error at column ". "a.hlsl(12): error at column 7, HLSL
            // parsing failed." becomes "a.hlsl(12,7): error X3000: syntax error".
            out += line.substr(0, at) + "," +
                   line.substr(at + 19, comma == std::string::npos ? std::string::npos : comma - at - 19) +
                   "): error X" + std::to_string(kErrorGeneral) + ": syntax error\n";
            *anyError = true;
            continue;
        }
        if (!error &&
            (EndsWith(rest, "unrecognized register type i") || EndsWith(rest, "unrecognized register type b")))
            continue;
        // This is glslang's closing summary, not an error of its own. It is skipped before
        // anyError is set, so Compile can still tell whether a real error was reported.
        if (error && rest.find("compilation errors.") != std::string::npos) continue;
        // "name:line: text"; a name may hold colons itself.
        std::string where = mainName;
        // Stays in force when no "name:line: " is found; the message is then reported against the
        // main source without a line number.
        std::string text = rest;
        // Tries each colon until one is followed by digits and ": ". In "c:/fx/a.hlsl:12: text"
        // the first colon is followed by a slash, so the second is taken and the place becomes
        // "c:/fx/a.hlsl(12)".
        for (size_t c = rest.find(':'); c != std::string::npos; c = rest.find(':', c + 1)) {
            size_t d = c + 1;
            while (d < rest.size() && std::isdigit(static_cast<unsigned char>(rest[d]))) ++d;
            if (d > c + 1 && rest.compare(d, 2, ": ") == 0) {
                where = rest.substr(0, c) + "(" + rest.substr(c + 1, d - c - 1) + ")";
                text = rest.substr(d + 2);
                break;
            }
        }
        while (!text.empty() && text.front() == ' ') text.erase(text.begin());
        if (error) {
            *anyError = true;
            out += where + ": error X" + std::to_string(ErrorNumber(text)) + ": " + text + "\n";
        } else {
            out += where + ": warning: " + text + "\n";
        }
    }
    return out;
}

// ---- The preprocessed text --------------------------------------------------------------------------------
struct Token {
    // Offsets into the tokenized text, end exclusive. They hold only for that exact string, so an
    // edited text has to be tokenized again.
    size_t begin;
    size_t end;
    bool word;  // identifier or keyword
};

// The cast keeps bytes above 0x7F from reaching the character functions as negative values.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Words, numbers and punctuation (operators of two and three characters as
// one token); directive lines and comments are left out.
std::vector<Token> Tokenize(const std::string& text) {
    // The first match wins, so the three-character operators come before their two-character
    // beginnings; otherwise "<<=" would be read as "<<" and "=".
    static const char* const kLong[] = {"<<=", ">>=", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=",
                                        "^=",  "==",  "!=", "<=", ">=", "&&", "||", "<<", ">>", "::"};
    std::vector<Token> tokens;
    size_t i = 0;
    // True until the first character of a line that is not blank, so that '#' counts as a
    // directive only there.
    bool lineStart = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            // The newline itself is not consumed, so the next round sees it and sets lineStart
            // again.
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            // An unclosed comment takes up the rest of the text.
            i = close == std::string::npos ? text.size() : close + 2;
            continue;
        }
        const size_t begin = i;
        if (IsWordStart(c)) {
            while (i < text.size() && IsWordChar(text[i])) ++i;
            tokens.push_back({begin, i, true});
            continue;
        }
        // "1.5f" is one token. "1e-3" comes out as three, which does no harm because the edits
        // copy the text between tokens by offset.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            while (i < text.size() && (IsWordChar(text[i]) || text[i] == '.')) ++i;
            tokens.push_back({begin, i, false});
            continue;
        }
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"' && text[i] != '\n') ++i;
            if (i < text.size() && text[i] == '"') ++i;
            tokens.push_back({begin, i, false});
            continue;
        }
        size_t length = 1;
        for (const char* op : kLong)
            if (text.compare(i, std::strlen(op), op) == 0) {
                length = std::strlen(op);
                break;
            }
        i += length;
        tokens.push_back({begin, i, false});
    }
    return tokens;
}

// One variable of a global declaration.
struct Global {
    std::string name;
    size_t nameToken;
    size_t statementBegin;  // first token of the declaration
    size_t statementEnd;    // its ';'
    size_t typeBegin;       // the type's tokens (qualifiers that make it uniform left out)
    size_t typeEnd;
    size_t arrayBegin;      // "[n]..." after the name
    size_t arrayEnd;
    bool writable;          // neither static nor const: a constant the legacy compiler let shaders write
    // 'i' or 'b' for an integer or boolean register binding, which glslang
    // ignores, 's' for a sampler's (glslang keeps 16 bits of it), else 0.
    char registerKind;
    // Meaningful only when registerKind is not zero.
    UINT registerIndex;
};

// The token positions in globals refer to the token list given to ScanGlobals; AddWritableCopies
// must be given that same list and text.
struct SourceInfo {
    std::vector<Global> globals;
    std::map<std::string, size_t> order;  // global name -> declaration order
};

// Splits the tokens into file-scope statements at each ';' outside braces and reads variable
// declarations from those without a body. "sampler2D s : register(s3), t;" yields two globals, s
// with kind 's' and index 3, and t with kind 0.
SourceInfo ScanGlobals(const std::string& text, const std::vector<Token>& tokens) {
    SourceInfo info;
    auto word = [&](size_t t) { return text.substr(tokens[t].begin, tokens[t].end - tokens[t].begin); };
    int braces = 0;
    // Index of the first token of the statement being read.
    size_t statement = 0;
    bool statementHasBody = false;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const std::string s = word(t);
        if (s == "{") {
            if (braces == 0) statementHasBody = true;
            ++braces;
            continue;
        }
        if (s == "}") {
            // A surplus closing brace does not take the count below zero, which would hide the
            // rest of the file scope.
            if (braces > 0) --braces;
            // A function body ends its statement; a structure's ends at ';'.
            if (braces == 0 && (t + 1 >= tokens.size() || word(t + 1) != ";")) {
                // A parenthesis before the closing brace marks the statement as a function, which
                // has no ';' to end it.
                bool function = false;
                for (size_t k = statement; k < t; ++k)
                    if (word(k) == "(") {
                        function = true;
                        break;
                    }
                if (function) {
                    statement = t + 1;
                    statementHasBody = false;
                }
            }
            continue;
        }
        if (braces > 0 || s != ";") continue;
        const size_t begin = statement;
        statement = t + 1;
        // A statement that held braces, such as a structure or a braced initialiser, is not
        // recorded as a global.
        if (statementHasBody) {
            statementHasBody = false;
            continue;
        }
        // A declaration at file scope: qualifiers, the type, declarators.
        bool isStatic = false, isConst = false, skip = false;
        size_t k = begin;
        for (; k < t; ++k) {
            const std::string q = word(k);
            if (q == "static") isStatic = true;
            else if (q == "const") isConst = true;
            else if (q == "typedef" || q == "struct" || q == "cbuffer" || q == "tbuffer") skip = true;
            else if (q != "uniform" && q != "extern" && q != "shared" && q != "volatile" && q != "groupshared")
                break;
        }
        // Also covers a lone ';' and a statement made of qualifiers alone.
        if (skip || k >= t) continue;
        // Set before row_major and column_major are passed over, so a writable copy repeats them
        // and keeps the matrix layout.
        const size_t typeBegin = k;
        // The type: a word, with a template argument list when one follows.
        size_t typeEnd = typeBegin;
        while (typeEnd < t && (word(typeEnd) == "row_major" || word(typeEnd) == "column_major")) ++typeEnd;
        if (typeEnd >= t || !tokens[typeEnd].word) continue;
        ++typeEnd;
        // Takes in the argument list of a type such as vector<float, 4>, so its comma is not
        // mistaken for one between declarators.
        if (typeEnd < t && word(typeEnd) == "<") {
            while (typeEnd < t && word(typeEnd) != ">") ++typeEnd;
            ++typeEnd;
        }
        // Declarators separated by commas outside brackets and parentheses.
        size_t d = typeEnd;
        while (d < t) {
            if (!tokens[d].word) break;
            // Value-initialised, so registerKind is 0 unless a binding is found below.
            Global g{};
            g.name = word(d);
            g.nameToken = d;
            g.statementBegin = begin;
            g.statementEnd = t;
            g.typeBegin = typeBegin;
            g.typeEnd = typeEnd;
            g.writable = !isStatic && !isConst;
            size_t e = d + 1;
            // A parenthesis right after the name means a function prototype, and nothing is
            // recorded.
            if (e < t && word(e) == "(") {  // a function declaration
                g.name.clear();
                break;
            }
            // arrayBegin and arrayEnd are equal when the name has no brackets, so the copy then
            // adds none.
            g.arrayBegin = e;
            while (e < t && word(e) == "[") {
                while (e < t && word(e) != "]") ++e;
                ++e;
            }
            g.arrayEnd = e;
            // Counts open brackets so that the commas in an initialiser like float3(1, 2, 3) do
            // not end the declarator.
            int depth = 0;
            for (; e < t; ++e) {
                const std::string x = word(e);
                if (x == "(" || x == "[" || x == "{") ++depth;
                else if (x == ")" || x == "]" || x == "}") --depth;
                else if (x == "," && depth == 0) break;
                else if (x == "register" && e + 2 < t && word(e + 1) == "(") {
                    // register(i5), register(b2), or with a profile: register(ps_3_0, i5)
                    size_t r = e + 2;
                    // Steps over the profile and its comma, so r lands on the register name in
                    // both spellings.
                    if (r + 1 < t && word(r + 1) == ",") r += 2;
                    const std::string reg = word(r);
                    const char kind =
                        static_cast<char>(std::tolower(static_cast<unsigned char>(reg.empty() ? 0 : reg[0])));
                    // At most nine digits pass, which keeps the stoul value within 32 bits.
                    if (reg.size() >= 2 && reg.size() <= 10 && (kind == 'i' || kind == 'b' || kind == 's') &&
                        std::all_of(reg.begin() + 1, reg.end(),
                                    [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); })) {
                        g.registerKind = kind;
                        g.registerIndex = static_cast<UINT>(std::stoul(reg.substr(1)));
                    }
                }
            }
            // The number is the count of names so far, starting at 0. A repeated name keeps its
            // first position.
            info.order.emplace(g.name, info.order.size());
            info.globals.push_back(g);
            // Moves past the comma to the next declarator; after the last one e equals t and the
            // loop ends.
            d = e + 1;
        }
    }
    return info;
}

// The legacy compiler let a function that returns a structure return a
// single value, which fills every member; glslang wants the cast written.
// Each "return x;" in such a function becomes "return (T)(x);", which is
// also what a return of the structure itself means.
std::string CastStructReturns(const std::string& text) {
    const std::vector<Token> tokens = Tokenize(text);
    auto word = [&](size_t t) { return text.substr(tokens[t].begin, tokens[t].end - tokens[t].begin); };
    std::set<std::string> structs;
    // An unnamed structure is followed by '{', which is not a word, and so adds nothing.
    for (size_t t = 0; t + 1 < tokens.size(); ++t)
        if (word(t) == "struct" && tokens[t + 1].word) structs.insert(word(t + 1));
    if (structs.empty()) return text;
    // Ordered by offset, so the output can be built in one pass from front to back.
    std::map<size_t, std::string> insertBefore;  // text offset -> what goes there
    int braces = 0;
    for (size_t t = 0; t + 2 < tokens.size(); ++t) {
        const std::string s = word(t);
        if (s == "{") ++braces;
        if (s == "}") --braces;
        // Looks for a structure name, a word and "(" outside all braces, which is how a function
        // returning that structure begins.
        if (braces != 0 || !tokens[t].word || !structs.count(s) || !tokens[t + 1].word || word(t + 2) != "(") continue;
        if (t > 0 && word(t - 1) == "struct") continue;
        // The body: the first '{' after the parameter list, to its match.
        size_t b = t + 2;
        while (b < tokens.size() && word(b) != "{" && word(b) != ";") ++b;
        // A prototype reaches ';' before any '{' and has no returns to change.
        if (b >= tokens.size() || word(b) != "{") continue;
        int depth = 0;
        size_t end = b;
        // On leaving this loop, end is at the brace matching the body's first one, or past the
        // last token if it is never closed.
        for (; end < tokens.size(); ++end) {
            if (word(end) == "{") ++depth;
            if (word(end) == "}" && --depth == 0) break;
        }
        for (size_t r = b; r < end; ++r) {
            // A bare "return;" has no value to cast.
            if (word(r) != "return" || r + 1 >= end || word(r + 1) == ";") continue;
            size_t semi = r + 1;
            int nest = 0;
            for (; semi < end; ++semi) {
                const std::string x = word(semi);
                if (x == "(" || x == "[" || x == "{") ++nest;
                if (x == ")" || x == "]" || x == "}") --nest;
                // Only a ';' outside nested brackets ends the returned expression.
                if (x == ";" && nest == 0) break;
            }
            if (semi >= end) continue;
            // In a function returning VSOut, "return 0;" becomes "return (VSOut)(0);". The added
            // parentheses make the cast cover the whole expression, not just its first operand.
            insertBefore[tokens[r + 1].begin] += "(" + s + ")(";
            insertBefore[tokens[semi].begin] += ")";
        }
        // Jumps to the body's closing brace, and the loop's increment then passes it. Both braces
        // are skipped together, so the count stays at file scope.
        t = end;
    }
    std::string out;
    out.reserve(text.size() + insertBefore.size() * 8);
    size_t at = 0;
    for (const auto& [offset, insertion] : insertBefore) {
        out.append(text, at, offset - at);
        out += insertion;
        at = offset;
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Compares whole tokens. "==" is a token of its own, so a comparison is not taken for a write.
bool IsAssignment(const std::string& s) {
    static const char* const kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "++", "--"};
    for (const char* op : kOps)
        if (s == op) return true;
    return false;
}

// Gives each written non-static global a static copy initialised from the
// constant, and points every other use at the copy. Returns the new text.
// A write is an assignment, increment or decrement of the global or of a
// part of it (passing it as an out argument glslang accepts as it is).
std::string AddWritableCopies(const std::string& text, const std::vector<Token>& tokens, const SourceInfo& info) {
    auto word = [&](size_t t) { return text.substr(tokens[t].begin, tokens[t].end - tokens[t].begin); };
    std::map<std::string, const Global*> candidates;
    for (const Global& g : info.globals)
        if (g.writable) candidates[g.name] = &g;
    std::set<std::string> written;
    int braces = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const std::string s = word(t);
        if (s == "{") ++braces;
        if (s == "}") --braces;
        // Uses outside braces are ignored, so a global's own initialiser does not count as a
        // write.
        if (braces <= 0 || !tokens[t].word || !candidates.count(s)) continue;
        // After a dot the word is a member that happens to share the global's name.
        if (t > 0 && word(t - 1) == ".") continue;
        if (t > 0 && (word(t - 1) == "++" || word(t - 1) == "--")) {
            written.insert(s);
            continue;
        }
        // Past subscripts and member selections to what follows the l-value.
        size_t e = t + 1;
        // Walks over any mix of "[...]" and ".member". For "gLight[i].pos.x = 1" it stops at "=",
        // which marks gLight as written.
        while (e < tokens.size()) {
            if (word(e) == "[") {
                int depth = 0;
                for (; e < tokens.size(); ++e) {
                    if (word(e) == "[") ++depth;
                    if (word(e) == "]" && --depth == 0) break;
                }
                ++e;
            } else if (word(e) == "." && e + 1 < tokens.size()) {
                e += 2;
            } else {
                break;
            }
        }
        if (e < tokens.size() && IsAssignment(word(e))) written.insert(s);
    }
    // With nothing written the text goes back unchanged, without extra statics.
    if (written.empty()) return text;

    // Edits as (token, replacement text), applied back to front.
    std::map<size_t, std::string> replace;
    std::map<size_t, std::string> insertAfter;
    for (const std::string& name : written) {
        const Global& g = *candidates[name];
        for (size_t t = 0; t < tokens.size(); ++t) {
            // The declaration keeps its original name, so reflection still finds the constant
            // under the name the application asks for.
            if (t >= g.statementBegin && t <= g.statementEnd) continue;
            if (!tokens[t].word || word(t) != name || (t > 0 && word(t - 1) == ".")) continue;
            replace[t] = name + kCopySuffix;
        }
        // "float4 gTint;" becomes "float4 gTint; static float4 gTint_WritableCopy = gTint;". The
        // copy goes on the declaration's last line, so line numbers in later messages do not
        // shift.
        std::string copy = " static";
        for (size_t k = g.typeBegin; k < g.typeEnd; ++k) copy += " " + word(k);
        copy += " " + name + kCopySuffix;
        for (size_t k = g.arrayBegin; k < g.arrayEnd; ++k) copy += word(k);
        copy += " = " + name + ";";
        // Appends rather than assigns, since several written globals of one declaration share the
        // same ';'.
        insertAfter[g.statementEnd] += copy;
    }
    // Goes through the tokens in order, copying the text between edits unchanged. One token can be
    // replaced, followed by an insertion, or both.
    std::string out;
    size_t at = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const auto r = replace.find(t);
        const auto a = insertAfter.find(t);
        if (r == replace.end() && a == insertAfter.end()) continue;
        out.append(text, at, tokens[t].begin - at);
        out += r != replace.end() ? r->second : word(t);
        if (a != insertAfter.end()) out += a->second;
        at = tokens[t].end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

// ---- The constant table -------------------------------------------------------------------------------------
// Allocates the registers of one set: bound constants where they are bound,
// the others in declaration order in the first free run.
constexpr size_t kMaxRegister = 0xFFFF;  // register numbers are 16 bits in the table

// Registers beyond the end of the vector count as free; Mark extends it as needed.
struct RegisterFile {
    std::vector<bool> used;
    void Mark(UINT index, UINT count) {
        // Past what a table can record: refused once allocation is done.
        if (static_cast<size_t>(index) + count > kMaxRegister) return;
        if (used.size() < static_cast<size_t>(index) + count) used.resize(static_cast<size_t>(index) + count, false);
        // Marking a register twice is harmless, so bound constants may overlap.
        for (UINT i = 0; i < count; ++i) used[index + i] = true;
    }
    // Returns the lowest start of count free registers in a row. With 0, 1 and 3 used, one
    // register goes to 2 and two go to 4. The search ends because everything past the vector is
    // free.
    UINT FirstFree(UINT count) const {
        for (UINT start = 0;; ++start) {
            bool free = true;
            for (UINT i = 0; i < count && free; ++i)
                free = static_cast<size_t>(start) + i >= used.size() || !used[start + i];
            if (free) return start;
        }
    }
};

struct Pending {
    d3dx::ShaderConstant constant;
    // True when the index is already fixed by the source or by glslang, and allocation must leave
    // it alone.
    bool bound = false;
    size_t order = 0;
};

// Works in three steps: describe each uniform glslang reports, reserve the registers of bound
// constants, then place the others. The program must have its reflection built before this is
// called.
std::vector<d3dx::ShaderConstant> BuildConstants(glslang::TProgram& program, const SourceInfo& info, DWORD flags) {
    std::map<std::string, const Global*> globals;
    // emplace keeps the first global of a name. The pointers lead into info.globals, which must
    // not change while they are in use.
    for (const Global& g : info.globals) globals.emplace(g.name, &g);

    std::vector<Pending> pending;
    for (int i = 0; i < program.getNumUniformVariables(); ++i) {
        const glslang::TObjectReflection& u = program.getUniform(i);
        const glslang::TType* type = u.getType();
        if (!type) continue;
        Pending p;
        d3dx::ShaderConstant& c = p.constant;
        c.name = u.name;
        // Reflection names an array by its first element; the suffix is cut so that the name
        // matches the source's declaration.
        if (c.name.size() > 3 && c.name.compare(c.name.size() - 3, 3, "[0]") == 0) c.name.resize(c.name.size() - 3);
        // At least 1, so an array whose size is reported as 0 still takes up registers.
        c.elements = type->isArray() ? static_cast<UINT>(std::max(1, type->getOuterArraySize())) : 1;
        const auto order = info.order.find(c.name);
        // Uniforms the scan did not find sort after those it did, in reflection order. With three
        // known names, uniform 1 gets order 4.
        p.order = order == info.order.end() ? info.order.size() + static_cast<size_t>(i) : order->second;
        const auto global = globals.find(c.name);
        const Global* g = global == globals.end() ? nullptr : global->second;

        if (type->getBasicType() == glslang::EbtSampler) {
            c.set = D3DXRS_SAMPLER;
            c.parameterClass = D3DXPC_OBJECT;
            switch (type->getSampler().dim) {
                case glslang::Esd1D: c.type = D3DXPT_SAMPLER1D; break;
                case glslang::Esd3D: c.type = D3DXPT_SAMPLER3D; break;
                case glslang::EsdCube: c.type = D3DXPT_SAMPLERCUBE; break;
                default: c.type = D3DXPT_SAMPLER2D; break;
            }
            c.count = c.elements;
            // The number read from the source comes first, because it has not been shortened to
            // glslang's field; glslang's own binding is the fallback.
            if (g && g->registerKind == 's') {
                c.index = g->registerIndex;
                p.bound = true;
            } else if (u.getBinding() >= 0) {
                c.index = static_cast<UINT>(u.getBinding());
                p.bound = true;
            }
            pending.push_back(p);
            continue;
        }
        switch (type->getBasicType()) {
            case glslang::EbtBool: c.type = D3DXPT_BOOL; break;
            case glslang::EbtInt:
            case glslang::EbtUint: c.type = D3DXPT_INT; break;
            default: c.type = D3DXPT_FLOAT; break;
        }
        // Registers taken by one array element: one for a scalar or vector, more for a matrix.
        UINT perElement = 1;
        if (type->isMatrix()) {
            // glslang holds HLSL matrices transposed: its columns are HLSL rows.
            c.rows = static_cast<UINT>(type->getMatrixCols());
            c.columns = static_cast<UINT>(type->getMatrixRows());
            const glslang::TLayoutMatrix layout = type->getQualifier().layoutMatrix;
            // The flag sets the default, and a layout stated on the matrix itself overrides it in
            // the two lines below.
            bool rowMajor = (flags & D3DXSHADER_PACKMATRIX_ROWMAJOR) != 0;
            if (layout == glslang::ElmColumnMajor) rowMajor = true;  // HLSL row_major, transposed as above
            if (layout == glslang::ElmRowMajor) rowMajor = false;
            c.parameterClass = rowMajor ? D3DXPC_MATRIX_ROWS : D3DXPC_MATRIX_COLUMNS;
            // A register holds one row or one column. A float4x3 takes 4 registers when packed by
            // rows and 3 by columns.
            perElement = rowMajor ? c.rows : c.columns;
        } else if (type->isVector()) {
            c.parameterClass = D3DXPC_VECTOR;
            c.columns = static_cast<UINT>(type->getVectorSize());
        }
        // An array multiplies this: two column-packed float4x3 elements take 6 registers.
        c.count = perElement * c.elements;
        // With an i or b binding each element counts as one register of that set, whatever its
        // type, so the count worked out above is replaced.
        if (g && g->registerKind == 'i') {
            c.set = D3DXRS_INT4;
            c.index = g->registerIndex;
            c.count = c.elements;
            p.bound = true;
        } else if (g && g->registerKind == 'b') {
            c.set = D3DXRS_BOOL;
            c.index = g->registerIndex;
            c.count = c.elements;
            p.bound = true;
        } else if (c.type == D3DXPT_BOOL && c.parameterClass == D3DXPC_SCALAR) {
            c.set = D3DXRS_BOOL;
            c.count = c.elements;
        } else {
            // An integer without an i binding ends up here too and takes float registers.
            c.set = D3DXRS_FLOAT4;
            if (type->getQualifier().hasOffset()) {
                // The offset is in bytes and a float register holds 16 of them, so offset 80 is
                // register 5.
                c.index = static_cast<UINT>(type->getQualifier().layoutOffset) / 16;
                p.bound = true;
            }
        }
        pending.push_back(p);
    }

    // One file for each register set, indexed by the set's value; the sets do not compete for
    // numbers.
    RegisterFile files[4];
    // All bound constants are marked before any other is placed, so an unbound one cannot take a
    // register that a later declaration claims.
    for (const Pending& p : pending)
        if (p.bound) files[p.constant.set].Mark(p.constant.index, p.constant.count);
    // Reflection order need not follow the source, while the free registers are handed out in
    // declaration order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.order < b.order; });
    for (Pending& p : pending) {
        if (p.bound) continue;
        RegisterFile& file = files[p.constant.set];
        // With only register 1 bound, an unbound float4 gets 0 and a float4x4 declared after it
        // gets 2 to 5.
        p.constant.index = file.FirstFree(p.constant.count);
        file.Mark(p.constant.index, p.constant.count);
    }
    std::vector<d3dx::ShaderConstant> constants;
    for (const Pending& p : pending) constants.push_back(p.constant);
    // Sorted by name only now, because the allocation above needed declaration order.
    std::sort(constants.begin(), constants.end(),
              [](const d3dx::ShaderConstant& a, const d3dx::ShaderConstant& b) { return a.name < b.name; });
    return constants;
}

// ---- The compilation -----------------------------------------------------------------------------------------
HRESULT MakeBuffer(const void* data, size_t size, LPD3DXBUFFER* out) {
    if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(size), out))) return E_OUTOFMEMORY;
    if (size) std::memcpy((*out)->GetBufferPointer(), data, size);
    return D3D_OK;
}
void HandOutText(const std::string& text, LPD3DXBUFFER* ppErrorMsgs) {
    // With no text the caller's pointer stays null, as ClearOutputs left it, so a compilation
    // without messages yields no buffer.
    if (!ppErrorMsgs || text.empty()) return;
    // The extra byte is the terminating zero. A failure here is ignored, and the caller still gets
    // the result of the compilation itself.
    MakeBuffer(text.c_str(), text.size() + 1, ppErrorMsgs);
}

// The outputs must be cleared and the required arguments checked beforehand. Each failure hands
// out the text gathered so far, and ppShader is filled only once the complete function exists.
HRESULT Compile(const std::string& source, const std::string& sourceName, const void* sourceData,
                const D3DXMACRO* pDefines, ID3DXInclude* pInclude, bool includesFromDisk, const char* pFunctionName,
                const Profile& profile, DWORD Flags, LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs,
                LPD3DXCONSTANTTABLE* ppConstantTable) {
    std::call_once(g_glslangOnce, [] { glslang::InitializeProcess(); });
    std::lock_guard<std::mutex> lock(g_compileMutex);

    const auto messages =
        static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
    const TBuiltInResource* resources = GetDefaultResources();
    // Applied to the shaders of both passes before they run, so preprocessing and parsing see the
    // same stage, entry point and target.
    auto setUp = [&](glslang::TShader& shader) {
        shader.setEntryPoint(pFunctionName);
        shader.setSourceEntryPoint(pFunctionName);
        shader.setEnvInput(glslang::EShSourceHlsl, profile.stage, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        shader.setAutoMapBindings(true);
        shader.setAutoMapLocations(true);
    };

    // Pass one: macros and includes.
    std::string preamble;
    // Each macro becomes a #define line placed ahead of the source. The list ends at a null Name,
    // and a null Definition gives an empty macro.
    for (const D3DXMACRO* m = pDefines; m && m->Name; ++m)
        preamble += std::string("#define ") + m->Name + " " + (m->Definition ? m->Definition : "") + "\n";
    std::string preprocessed;
    bool anyError = false;
    {
        glslang::TShader shader(profile.stage);
        Includer includer(pInclude, includesFromDisk, sourceName, sourceData);
        // Must come before preprocessing, and uses the includer's own set, so that top-level
        // include names can be turned back for the handler.
        const std::string forward = ForwardSlashIncludes(source, &includer.rewritten);
        const char* text = forward.c_str();
        const int length = static_cast<int>(forward.size());
        const char* name = sourceName.c_str();
        // glslang is given pointers here, so forward, length and name have to stay alive until the
        // preprocessing is done.
        shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
        shader.setPreamble(preamble.c_str());
        setUp(shader);
        const bool ok = shader.preprocess(resources, 100, ENoProfile, false, false, messages, &preprocessed, includer);
        if (!ok) {
            std::string log = FormatLog(shader.getInfoLog(), sourceName, &anyError);
            // Makes sure a failure comes with at least one error line, even if the log held
            // nothing recognisable.
            if (!anyError) log += sourceName + ": error X" + std::to_string(kErrorGeneral) + ": preprocessing failed\n";
            HandOutText(log, ppErrorMsgs);
            return D3DXERR_INVALIDDATA;
        }
    }

    // What the legacy compiler accepted.
    const std::vector<Token> tokens = Tokenize(preprocessed);
    // Runs on the text with includes and macros already expanded, so globals declared in an
    // include are found too.
    const SourceInfo info = ScanGlobals(preprocessed, tokens);
    const bool legacy =
        (Flags & (D3DXSHADER_USE_LEGACY_D3DX9_31_DLL | D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY)) != 0;
    // The copies go first because they rely on the tokens of the unedited text; CastStructReturns
    // tokenizes its input again. Without either flag the text is parsed as it stands.
    const std::string text = legacy ? CastStructReturns(AddWritableCopies(preprocessed, tokens, info)) : preprocessed;

    // Pass two: parse, link, reflect, generate.
    glslang::TShader shader(profile.stage);
    const char* strings = text.c_str();
    const int length = static_cast<int>(text.size());
    const char* name = sourceName.c_str();
    shader.setStringsWithLengthsAndNames(&strings, &length, &name, 1);
    setUp(shader);
    // The first pass has already expanded the includes, so none should be requested here.
    glslang::TShader::ForbidIncluder noIncludes;
    bool ok = shader.parse(resources, 100, ENoProfile, false, false, messages, noIncludes);
    std::string log = FormatLog(shader.getInfoLog(), sourceName, &anyError);
    // Declared after the shader and so destroyed before it, as it refers to the shader added to
    // it.
    glslang::TProgram program;
    if (ok) {
        program.addShader(&shader);
        ok = program.link(messages);
        log += FormatLog(program.getInfoLog(), sourceName, &anyError);
    }
    // Linking can succeed without the requested function, so its absence is checked for and
    // reported separately.
    if (ok && program.getIntermediate(profile.stage)->getNumEntryPoints() == 0) {
        log += sourceName + ": error X" + std::to_string(kErrorGeneral) + ": entry point '" + pFunctionName +
               "' not found\n";
        anyError = true;
        ok = false;
    }
    if (!ok) {
        if (!anyError) log += sourceName + ": error X" + std::to_string(kErrorGeneral) + ": compilation failed\n";
        HandOutText(log, ppErrorMsgs);
        return D3DXERR_INVALIDDATA;
    }
    // Has to follow a successful link and come before BuildConstants, which reads the result.
    program.buildReflection();
    const std::vector<d3dx::ShaderConstant> constants = BuildConstants(program, info, Flags);
    UINT floatsUsed = 0;
    bool outOfRange = false;
    for (const d3dx::ShaderConstant& c : constants) {
        // This measures the highest register reached, not how many are used: a single float4 bound
        // to register 40 needs 41.
        if (c.set == D3DXRS_FLOAT4) floatsUsed = std::max(floatsUsed, c.index + c.count);
        // Catches the constants that Mark left out, before their numbers are written into the
        // table.
        if (static_cast<size_t>(c.index) + c.count > kMaxRegister) outOfRange = true;
    }
    if (outOfRange) {
        log += sourceName + ": error X" + std::to_string(kErrorRegisters) + ": a register number is out of range\n";
        HandOutText(log, ppErrorMsgs);
        return D3DXERR_INVALIDDATA;
    }
    // In ps_2_0 a float4x4 at register 30 reaches 34, more than the 32 offered, and is refused.
    if (floatsUsed > profile.floatRegisters) {
        log += sourceName + ": error X" + std::to_string(kErrorRegisters) + ": the constants need " +
               std::to_string(floatsUsed) + " float registers, " + profile.name + " offers " +
               std::to_string(profile.floatRegisters) + "\n";
        HandOutText(log, ppErrorMsgs);
        return D3DXERR_INVALIDDATA;
    }
    std::vector<unsigned int> spirv;
    // Assigns the automatic bindings and locations, so it must come before the SPIR-V is
    // generated. If it fails, spirv stays empty and the check below reports it.
    if (program.mapIO()) {
        glslang::SpvOptions options;
        options.disableOptimizer = true;
        options.generateDebugInfo = false;
        glslang::GlslangToSpv(*program.getIntermediate(profile.stage), spirv, &options);
    }
    if (spirv.empty()) {
        log += sourceName + ": error X" + std::to_string(kErrorGeneral) + ": no program was generated\n";
        HandOutText(log, ppErrorMsgs);
        return D3DXERR_INVALIDDATA;
    }

    // The function is laid out as version token, constant table, program blocks and end token.
    std::vector<DWORD> function{profile.version};
    d3dx::AppendConstantTable(&function, constants, profile.version, profile.name);
    constexpr size_t kBlockWords = 0x7FFF - 1;  // a comment holds at most 0x7FFF words, the code one of them
    // A longer program is split over several comments in order: 40000 words become blocks of 32766
    // and 7234.
    for (size_t at = 0; at < spirv.size(); at += kBlockWords) {
        const size_t words = std::min(kBlockWords, spirv.size() - at);
        // The low half marks a comment and the bits above give the words that follow, the code
        // included. A full block gives 0x7FFFFFFE.
        function.push_back(0xFFFEu | static_cast<DWORD>((words + 1) << 16));
        function.push_back(d3dx::kProgramCode);
        function.insert(function.end(), spirv.begin() + static_cast<std::ptrdiff_t>(at),
                        spirv.begin() + static_cast<std::ptrdiff_t>(at + words));
    }
    function.push_back(0x0000FFFFu);

    if (FAILED(MakeBuffer(function.data(), function.size() * sizeof(DWORD), ppShader))) return E_OUTOFMEMORY;
    // The table is read back from the finished tokens, just as it would be for a function loaded
    // later. If that fails, the shader is released so that the caller is not left with half a
    // result.
    if (ppConstantTable && FAILED(D3DXGetShaderConstantTable(function.data(), ppConstantTable))) {
        (*ppShader)->Release();
        *ppShader = nullptr;
        return E_FAIL;
    }
    // On success the log can still hold warnings, and these are handed out as well.
    HandOutText(log, ppErrorMsgs);
    return D3D_OK;
}

// The result is the same for each bad argument; an unknown profile is the one case that also gets
// a message.
HRESULT RefuseArguments(const char* pProfile, LPD3DXBUFFER* ppErrorMsgs) {
    if (pProfile && !FindProfile(pProfile))
        HandOutText(std::string("unknown profile '") + pProfile + "'\n", ppErrorMsgs);
    return D3DERR_INVALIDCALL;
}

void ClearOutputs(LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs, LPD3DXCONSTANTTABLE* ppConstantTable) {
    if (ppShader) *ppShader = nullptr;
    if (ppErrorMsgs) *ppErrorMsgs = nullptr;
    if (ppConstantTable) *ppConstantTable = nullptr;
}

}  // namespace

// ppShader is required, while the error and constant table outputs may be null.
HRESULT D3DXCompileShader(const char* pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude,
                          const char* pFunctionName, const char* pProfile, DWORD Flags, LPD3DXBUFFER* ppShader,
                          LPD3DXBUFFER* ppErrorMsgs, LPD3DXCONSTANTTABLE* ppConstantTable) {
    ClearOutputs(ppShader, ppErrorMsgs, ppConstantTable);
    const Profile* profile = FindProfile(pProfile);
    if (!pSrcData || !pFunctionName || !profile || !ppShader) return RefuseArguments(pProfile, ppErrorMsgs);
    // Exactly SrcDataLen characters are taken, so the source needs no terminating zero.
    const std::string source(pSrcData, SrcDataLen);
    // Disk lookup is off because a source in memory has no folder of its own; without a handler
    // its includes fail.
    return Compile(source, kMemorySourceName, pSrcData, pDefines, pInclude, false, pFunctionName, *profile, Flags,
                   ppShader, ppErrorMsgs, ppConstantTable);
}

HRESULT D3DXCompileShaderFromFileA(const char* pSrcFile, const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude,
                                   const char* pFunctionName, const char* pProfile, DWORD Flags,
                                   LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs,
                                   LPD3DXCONSTANTTABLE* ppConstantTable) {
    ClearOutputs(ppShader, ppErrorMsgs, ppConstantTable);
    const Profile* profile = FindProfile(pProfile);
    if (!pSrcFile || !pFunctionName || !profile || !ppShader) return RefuseArguments(pProfile, ppErrorMsgs);
    std::string source;
    // The disk comes before the handler for the main file. Its includes are read from disk only
    // when there is no handler, so the two ways are not mixed.
    if (ReadWholeFile(pSrcFile, &source))
        return Compile(source, pSrcFile, source.data(), pDefines, pInclude, pInclude == nullptr, pFunctionName,
                       *profile, Flags, ppShader, ppErrorMsgs, ppConstantTable);
    // Not on disk: the handler may know the file (an embedded copy).
    const void* data = nullptr;
    UINT bytes = 0;
    // The main file has no including file, so the handler gets a null parent.
    if (pInclude && SUCCEEDED(pInclude->Open(D3DXINC_LOCAL, pSrcFile, nullptr, &data, &bytes)) && (data || !bytes)) {
        source.assign(static_cast<const char*>(data), bytes);
        // The handler's own pointer is passed along as parent data for the includes, so it must
        // stay open until Compile returns.
        const HRESULT hr = Compile(source, pSrcFile, data, pDefines, pInclude, false, pFunctionName, *profile, Flags,
                                   ppShader, ppErrorMsgs, ppConstantTable);
        // Closed whatever the outcome, to match the Open above.
        pInclude->Close(data);
        return hr;
    }
    HandOutText(std::string(pSrcFile) + ": error X" + std::to_string(kErrorOpen) + ": failed to open source file: '" +
                    pSrcFile + "'\n",
                ppErrorMsgs);
    return D3DXERR_INVALIDDATA;
}
