// The string-table compiler (sources to a string-table file) and converter
// (a string-table file back to sources).
#include "tools/strc/STR_Compiler.h"
#include "tools/toolio/ToolInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_api.h"
#include "tools/strc/detail/STR_Text.h"

namespace {

// Both line sizes include room for a terminator, as nextLine accepts one character less: 1023 for
// a header line and 8445 for a string line, line feed included.
constexpr size_t k_HeaderLineBuffer = 1024;
constexpr size_t k_StringLineBuffer = 8446;
// Compared with the name's length in 16-bit units as read, before it is converted to the code
// page.
constexpr size_t k_MaxSymbolName = 127;
constexpr size_t k_MaxSymbols = 65536;
// Counted in 16-bit units after escapes are resolved, so \n in the source counts as one.
constexpr size_t k_MaxText = 8192;

// One #define of the symbol header. The wide name serves lookup, the narrow one messages and the
// symbol section.
struct Symbol {
    std::u16string name;
    std::string narrowName;
    uint16_t value;
    uint32_t line;
    uint32_t nameOffset;  // in the name area
    // Set when a string line refers to the symbol by name; compile lists the others in notices. A
    // line that gives the same value as a number doesn't set it.
    bool used;
};

// A string's identifier and the start of its text. No length is kept: the text runs to its zero
// character.
struct Entry {
    uint16_t id;
    uint32_t offset;  // in 16-bit units from the start of the text area
};

struct Comment {
    // Sorting by this key groups comments by identifier and then by kind. Identifier 5 owns the
    // keys 1280 to 1535, so a kind must stay below 256.
    uint32_t key;  // identifier * 256 + kind
    std::string text;
};

// The working state of the one compilation or conversion running.
struct Work {
    // Goes from 0 to -1 at the first error and is not set back, so later stages can test it once
    // instead of passing results around.
    int32_t status = 0;
    // Ends the reading loops early, unlike status, which lets reading go on so that more errors
    // are reported.
    bool stop = false;
    uint32_t line = 1;
    bool unicode = false;
    uint32_t codePage = 0;
    bool hadHeader = false;
    std::vector<Symbol> symbols;  // in order of definition
    // Holds indexes into symbols rather than pointers, as the vector moves its elements when it
    // grows.
    std::unordered_map<std::u16string, size_t> symbolByName;  // folded name
    std::string nameArea;
    std::vector<Entry> entries;   // in source order
    std::u16string textArea;
    std::vector<Comment> comments;
    // Comment lines collected until the next string line is accepted; they then belong to that
    // string, or to the end marker if none follows.
    std::string pendingComment;
    bool hasPending = false;
};

// Points to a Work on the stack of the public function now running and is null otherwise. The
// helpers use it without a check, and two runs must not overlap.
Work* g_work = nullptr;
// The source file whose lines the messages name, while one is being read or checked.
const char* g_szMessageSource = nullptr;

// Sets the message source for a scope.
class MessageSource {
public:
    // Remembers the earlier source, so scopes can nest. Only the pointer is kept: the path must
    // outlive the scope.
    explicit MessageSource(const char* path) : m_szPrevious(g_szMessageSource) { g_szMessageSource = path; }
    ~MessageSource() { g_szMessageSource = m_szPrevious; }
    // A copy would put the previous source back a second time, possibly after another scope had
    // set its own.
    MessageSource(const MessageSource&) = delete;
    MessageSource& operator=(const MessageSource&) = delete;

private:
    const char* m_szPrevious;
};
// Blocks from malloc, null for a section that isn't present. After a successful compilation the
// caller is handed this very array and owns its blocks, while the array itself stays here.
void* g_apvSections[STR_k_SectionCount];

// A line feed counts as blank, so skipping blanks can run to the end of a line; a carriage return
// does not.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Folds only A to Z, so accented letters that differ in case remain different names.
std::u16string fold(const std::u16string& s) {
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

std::string narrowOf(const std::u16string& s) { return strc::narrow(s, g_work->codePage); }

void error(const char* text) {
    g_work->status = -1;
    STR_fn_vMessage(STR_k_MessageError, "%s", text);
}

// For errors found while a line is parsed: Work::line must still be the number of that line, so
// the readers advance it only after parsing.
void lineError(const char* text) {
    g_work->status = -1;
    STR_fn_vMessage(STR_k_MessageError, "line %u:%s", g_work->line, text);
}

void fatal(const char* text) {
    g_work->stop = true;
    error(text);
}

// Number parsing as the run-time library's wcstol / wcstoul read with base 0,
// with a 32-bit long. `end` is where the number stopped (the start when it
// holds no digit).
struct Number {
    int64_t value;  // saturated to the 32-bit range of the call
    // Callers compare this with the start or with the length of the text to tell a full number
    // from a partial one or none.
    size_t end;
};

// Skips white space, takes a sign, picks the base from the prefix and gathers digits up to the
// first that doesn't fit the base.
Number parseNumber(const std::u16string& s, size_t i, bool isUnsigned) {
    size_t start = i;
    while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    unsigned base = 10;
    auto digitOf = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'z') return c - u'a' + 10;
        if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
        return 99;
    };
    if (i < s.size() && s[i] == u'0') {
        // The prefix counts only if a hexadecimal digit follows. 0x10 gives 16 and 010 gives 8,
        // while 0xg reads as 0 and stops at the x, and 08 stops at the 8.
        if (i + 2 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X') && digitOf(s[i + 2]) < 16)
            base = 16, i += 2;
        else
            base = 8;
    }
    uint64_t limit = isUnsigned ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    bool any = false, overflow = false;
    for (; i < s.size() && digitOf(s[i]) < static_cast<int>(base); ++i) {
        any = true;
        value = value * base + static_cast<uint64_t>(digitOf(s[i]));
        // Parking the value just above the limit keeps the 64-bit product from overflowing however
        // many digits follow, while the remaining digits are still consumed.
        if (value > limit) overflow = true, value = limit + 1;
    }
    // Returns the position before any white space or sign, so a caller sees that nothing was read.
    if (!any) return {0, start};
    if (overflow) value = limit;
    int64_t result;
    // A minus sign wraps an unsigned number round 32 bits: -1 gives 4294967295, which the string
    // id range check then rejects. The mask brings -0 back to 0.
    if (isUnsigned) result = static_cast<int64_t>(negative ? (0x100000000ull - value) & 0xFFFFFFFFull : value);
    else result = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return {result, i};
}

// ---- Reading lines ------------------------------------------------------------------------

struct Source {
    std::u16string text;
    size_t pos = 0;
};

enum LineResult { k_End, k_Line, k_TooLong };

// The next line of at most buffer - 1 characters (its line feed included).
// A longer line is reported once, skipped to its end and not counted.
LineResult nextLine(Source& src, size_t buffer, std::u16string& line, bool& endsWithFeed) {
    // At the end of the text, and for a line that is too long, the caller's line and feed flag
    // keep their old values, so they may be used only after k_Line.
    if (src.pos >= src.text.size()) return k_End;
    size_t lf = src.text.find(u'\n', src.pos);
    size_t end = lf == std::u16string::npos ? src.text.size() : lf + 1;
    if (end - src.pos > buffer - 1) {
        STR_fn_vMessage(STR_k_MessageError, "line %u:The line is longer than internal buffer size (%u).", g_work->line,
                        static_cast<unsigned>(buffer));
        g_work->status = -1;
        // Moves past the long line before returning; otherwise the caller's loop would meet the
        // same line again without end.
        src.pos = end;
        return k_TooLong;
    }
    line.assign(src.text, src.pos, end - src.pos);
    // Can be false only for the last line of the file. readStrings uses it to refuse a section
    // line with nothing after it.
    endsWithFeed = lf != std::u16string::npos;
    src.pos = end;
    return k_Line;
}

// ---- Symbol header ----------------------------------------------------------------------------

void addSymbol(const std::u16string& name, uint16_t value) {
    Work& w = *g_work;
    // Setting stop ends the loop in readHeader, so this error is reported once and not for each
    // further symbol.
    if (w.symbols.size() >= k_MaxSymbols) {
        g_work->stop = true;
        lineError("Too many symbols are defined.");
        return;
    }
    // The name's offset is taken before the name is appended below, so it points to the name's
    // first byte.
    Symbol symbol{name, narrowOf(name), value, w.line, static_cast<uint32_t>(w.nameArea.size()), false};
    w.nameArea += symbol.narrowName;
    w.nameArea += '\0';
    // The index is the place the symbol is about to take, so this must come before push_back. For
    // a repeated name the first definition stays in the map; checkDuplicateNames reports the
    // repetition.
    w.symbolByName.emplace(fold(name), w.symbols.size());
    w.symbols.push_back(std::move(symbol));
}

void parseDefine(const std::u16string& s) {
    size_t n = s.size(), i = 0;
    while (i < n && (s[i] == u' ' || s[i] == u'\t')) ++i;
    // Lines that don't start with #define are passed over silently, so a header may hold other
    // text.
    if (s.compare(i, 7, u"#define") != 0) return;
    i += 7;
    // Catches words that merely begin with the directive, such as #defined.
    if (i < n && !isBlank(s[i])) return lineError("Error detected after #define.");
    while (i < n && isBlank(s[i])) ++i;
    if (i == n) return lineError("Only #define appears in the line.");
    size_t nameStart = i;
    while (i < n && s[i] != u' ' && s[i] != u'\t') ++i;
    // Only a space or tab ends the name. In a line with a name alone, the scan takes in the line
    // feed as well and reaches the end, which is how the missing value shows.
    if (i == n) return lineError("Symbol is defined without value.");
    std::u16string name = s.substr(nameStart, i - nameStart);
    if (name.size() > k_MaxSymbolName) {
        char text[64];
        std::snprintf(text, sizeof text, "Symbol is longer than %d bytes.", static_cast<int>(k_MaxSymbolName));
        return lineError(text);
    }
    while (i < n && isBlank(s[i])) ++i;
    if (i == n) return lineError("Symbol is defined without value.");
    Number number = parseNumber(s, i, false);
    // Whatever follows the number after a blank is ignored, so "#define A 5 // note" gives 5,
    // while "5x" is an error.
    char16_t after = number.end < n ? s[number.end] : u'\0';
    if (number.end == i || !(after == 0 || after == u' ' || after == u'\t' || after == u'\r' || after == u'\n'))
        lineError("Value for symbol contains invalid character.");
    if (number.value < 0 || number.value > 65535) lineError("Value for symbol must be between 0 and 65535.");
    // Added even after a bad value, so that duplicate names are still found. The truncated value
    // does no harm: the error status keeps compile and convert from producing output.
    addSymbol(name, static_cast<uint16_t>(number.value));
}

void readHeader(const char* path) {
    Source src;
    if (!strc::readSource(path, g_work->unicode, g_work->codePage, src.text)) {
        // A header that can't be read is only a notice. hadHeader stays false: compile then writes
        // no symbol section, and convert falls back to numbers.
        STR_fn_vMessage(STR_k_MessageNotice, "Header file isn't found.");
        return;
    }
    g_work->hadHeader = true;
    g_work->line = 1;
    std::u16string line;
    bool feed;
    LineResult r;
    while (!g_work->stop && (r = nextLine(src, k_HeaderLineBuffer, line, feed)) != k_End) {
        if (r == k_TooLong) continue;
        parseDefine(line);
        ++g_work->line;
    }
}

// Reports names defined twice (without regard to case).
void checkDuplicateNames() {
    std::vector<size_t> order(g_work->symbols.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::u16string> folded(order.size());
    for (size_t i = 0; i < order.size(); ++i) folded[i] = fold(g_work->symbols[i].name);
    // Sorts indexes by folded name so that equal names become neighbours. The stable sort keeps
    // their order of definition, and a name defined three times gives two reports, first with
    // second and second with third.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return folded[a] < folded[b]; });
    for (size_t k = 1; k < order.size(); ++k) {
        if (folded[order[k - 1]] != folded[order[k]]) continue;
        const Symbol& a = g_work->symbols[order[k - 1]];
        const Symbol& b = g_work->symbols[order[k]];
        STR_fn_vMessage(STR_k_MessageError, "Duplicated ID symbol \"%s\":line %u and %u", a.narrowName.c_str(), a.line,
                        b.line);
        g_work->status = -1;
    }
}

// ---- String file -------------------------------------------------------------------------------

void addComment(uint16_t id, uint32_t kind, std::string text) {
    g_work->comments.push_back({static_cast<uint32_t>(id) * 256u + kind, std::move(text)});
}

// Parses one line of the form identifier = "text" ;comment. The entry is stored only at the end,
// so a line with an error leaves no entry or text behind.
void parseStringLine(const std::u16string& s) {
    Work& w = *g_work;
    size_t n = s.size(), i = 0;
    while (i < n && isBlank(s[i])) ++i;
    if (i == n) return;
    if (s[i] == u';') {
        // The whole line is kept, with its indentation, semicolon and line feed, so that convert
        // can put it back as it stood; successive lines are joined.
        w.pendingComment += narrowOf(s);
        w.hasPending = true;
        return;
    }
    size_t idStart = i;
    while (i < n && s[i] != u' ' && s[i] != u'\t' && s[i] != u'=' && s[i] != u'\n') ++i;
    if (i == n || s[i] == u'\n') return lineError("Only symbol is defined.");
    std::u16string identifier = s.substr(idStart, i - idStart);
    while (i < n && isBlank(s[i])) ++i;
    if (i == n || s[i] != u'=') return lineError("'=' is missing.");
    // An empty identifier has to be caught here, or the test below would take it for a complete
    // number with value 0.
    if (identifier.empty()) return lineError("Symbol is missing.");
    ++i;

    uint16_t id = 0;
    Number number = parseNumber(identifier, 0, true);
    // Only an identifier that is a number to its last character counts as one: 12 is an id, while
    // 12ab is looked up as a symbol. The numeric form may also be octal or hexadecimal.
    if (number.end == identifier.size()) {
        // Ids are stored in 16 bits: a larger one would silently name another string.
        if (number.value < 0 || number.value > 65535) return lineError("String id must be between 0 and 65535.");
        id = static_cast<uint16_t>(number.value);
    } else {
        auto found = w.symbolByName.find(fold(identifier));
        if (found == w.symbolByName.end()) {
            // Doesn't return at once: a missing string or quotation mark on the same line is still
            // reported, and the loop below then stops because of the status.
            STR_fn_vMessage(STR_k_MessageError, "line %u:Undefined symbol \"%s\"", w.line, narrowOf(identifier).c_str());
            w.status = -1;
        } else {
            w.symbols[found->second].used = true;
            id = w.symbols[found->second].value;
        }
    }

    while (i < n && isBlank(s[i])) ++i;
    if (i == n) return lineError("String is missing.");
    if (s[i] != u'"') return lineError("Double quotation is missing.");
    ++i;

    // From here on a line adds nothing once any error has been reported.
    std::u16string text;
    for (;;) {
        if (w.status != 0) return;
        if (i >= n || s[i] == u'\n') return lineError("Terminating double quotation is missing.");
        char16_t c = s[i];
        if (c == u'\\') {
            // A backslash as the last character gives a zero here and falls through to the unknown
            // escape error, so the step of two stays within the line.
            char16_t e = i + 1 < n ? s[i + 1] : u'\0';
            if (e == u'\\') text += u'\\';
            else if (e == u'n') text += u'\n';
            else if (e == u'r') text += u'\r';
            else return lineError("Unknown escape sequence is found.");
            i += 2;
        } else if (c == u'"') {
            // A doubled quotation mark stands for one in the text: "a""b" gives a"b. A single one
            // ends the string.
            if (i + 1 < n && s[i + 1] == u'"') {
                text += u'"';
                i += 2;
            } else {
                ++i;
                break;
            }
        } else {
            text += c;
            ++i;
        }
    }
    while (i < n && isBlank(s[i])) ++i;
    if (i < n) {
        if (s[i] != u';') return lineError("Extra character is found after string.");
        // Stored without the semicolon and line feed, since convert writes its own around the
        // text.
        std::u16string comment = s.substr(i + 1);
        if (!comment.empty() && comment.back() == u'\n') comment.pop_back();
        addComment(id, STR_k_CommentInline, narrowOf(comment));
    }
    if (text.size() > k_MaxText) {
        STR_fn_vMessage(STR_k_MessageError, "line %u:The string (%u bytes) exceeds the limit (%u bytes)", w.line,
                        static_cast<unsigned>(text.size()), static_cast<unsigned>(k_MaxText));
        w.status = -1;
        return;
    }
    // The offset must be taken before the text is appended. The zero added after the text is what
    // compile later searches for when it moves texts.
    w.entries.push_back({id, static_cast<uint32_t>(w.textArea.size())});
    w.textArea += text;
    w.textArea += u'\0';
    // Attached only once the string is accepted. The explicit clear is needed because a moved-from
    // string has no guaranteed content.
    if (w.hasPending) {
        addComment(id, STR_k_CommentBefore, std::move(w.pendingComment));
        w.pendingComment.clear();
        w.hasPending = false;
    }
}

// Returns false (with the error reported) when the file cannot be read or
// has no [Strings] section.
bool readStrings(const char* path) {
    Work& w = *g_work;
    Source src;
    if (!strc::readSource(path, w.unicode, w.codePage, src.text)) {
        STR_fn_vMessage(STR_k_MessageError, "String file \"%s\" isn't found.", path);
        w.status = -1;
        return false;
    }
    w.line = 1;
    std::u16string line;
    bool feed = false;
    LineResult r;
    bool found = false;
    while ((r = nextLine(src, k_StringLineBuffer, line, feed)) != k_End) {
        if (r == k_TooLong) continue;
        ++w.line;
        if (line.compare(0, 9, u"[Strings]") == 0) {
            found = feed;  // the section line must not be the file's unterminated last line
            break;
        }
    }
    if (!found) {
        error("String file doesn't contain [Strings] section.");
        return false;
    }
    while (!w.stop && (r = nextLine(src, k_StringLineBuffer, line, feed)) != k_End) {
        if (r == k_TooLong) continue;
        // Any other line that starts with a bracket ends the section, and the rest of the file is
        // not read.
        if (!line.empty() && line[0] == u'[') {
            if (line.compare(0, 9, u"[Strings]") == 0) lineError("Multiple [Strings] sections aren't allowed.");
            break;
        }
        parseStringLine(line);
        ++w.line;
    }
    return true;
}

// ---- Building the sections ---------------------------------------------------------------------

void* toBlock(const ByteWriter& writer) {
    // Uses malloc because the blocks are released with std::free. The size can't be 0, as every
    // section starts with two words.
    void* block = std::malloc(writer.size());
    if (!block) throw std::bad_alloc();
    std::memcpy(block, writer.bytes().data(), writer.size());
    return block;
}

// Every section starts this way. The builder must patch the word at 0 with the full size, these 8
// bytes included, since the writer and the converter find the section's end by it.
void writeSizeAndCount(ByteWriter& writer, uint32_t count) {
    writer.u32(0);  // patched once the size is known
    writer.u32(count);
}

void* buildStringSection(const std::vector<Entry>& entries, const std::u16string& textArea) {
    ByteWriter writer;
    // The end marker is among the entries but not in the count, so entries must never be empty.
    // Three strings give a count of 3 and four entries of 6 bytes, with the text starting at byte
    // 32.
    writeSizeAndCount(writer, static_cast<uint32_t>(entries.size() - 1));
    for (const Entry& e : entries) {
        writer.u16(e.id);
        writer.u32(e.offset);
    }
    for (char16_t c : textArea) writer.u16(c);
    writer.patchU32(0, static_cast<uint32_t>(writer.size()));
    return toBlock(writer);
}

void freeSections() {
    for (void*& section : g_apvSections) {
        std::free(section);
        // Cleared so that a second call, or a later failure path, doesn't free a block twice.
        section = nullptr;
    }
}

// Runs the stages in a fixed order: symbols, strings, sorting, sections, header block. The output
// pointers are set only at the very end, so after a failure they still hold the nulls set by the
// caller.
int32_t compile(const char* szHeaderPath, const char* szStringPath, STR_st_BlobHeader** ppstHeader,
                void*** pppvSections, bool bStringsOnly) {
    Work& w = *g_work;
    {
        MessageSource source(szHeaderPath);
        // Without a header path there are no symbols, and string lines can use only numeric ids.
        if (szHeaderPath) readHeader(szHeaderPath);
        checkDuplicateNames();
    }
    // With a faulty header the string file isn't opened, which spares a flood of undefined symbol
    // errors.
    if (w.status != 0) return -1;
    {
        MessageSource source(szStringPath);
        if (!readStrings(szStringPath)) return -1;
    }

    if (w.status == 0) {
        // Comments after the last string have no string to belong to, so they are filed under the
        // end marker's identifier.
        if (w.hasPending) addComment(STR_k_EndMarker, STR_k_CommentAfterLast, std::move(w.pendingComment));
        MessageSource source(szHeaderPath);
        for (const Symbol& symbol : w.symbols)
            if (!symbol.used)
                STR_fn_vMessage(STR_k_MessageNotice, "Symbol \"%s\" is defined, but not used.", symbol.narrowName.c_str());
    }

    // Entries in identifier order; the order section keeps the source order
    // when it differs.
    std::vector<uint16_t> sourceOrder;
    for (const Entry& e : w.entries) sourceOrder.push_back(e.id);
    std::vector<Entry> sorted = w.entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    for (size_t k = 1; k < sorted.size(); ++k) {
        // Reports each repeated id once: for 7, 7, 7 the first pair gives the message, and the
        // third entry is skipped because the one two places back is equal too.
        if (sorted[k].id != sorted[k - 1].id || (k >= 2 && sorted[k - 2].id == sorted[k].id)) continue;
        MessageSource source(szStringPath);
        STR_fn_vMessage(STR_k_MessageError, "Duplicated string ID: %d", sorted[k].id);
        w.status = -1;
    }
    // True when sorting changed the sequence: ids 3, 1, 2 need an order section, while 1, 2, 3
    // don't.
    bool keepOrder = false;
    for (size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k].id != sourceOrder[k]) keepOrder = true;
    std::u16string textArea;
    if (keepOrder) {
        for (Entry& e : sorted) {
            // Copies one text with its terminator to the new area. The old offset must be used for
            // both the search and the copy before it is replaced.
            size_t end = w.textArea.find(u'\0', e.offset);
            uint32_t at = static_cast<uint32_t>(textArea.size());
            textArea.append(w.textArea, e.offset, end - e.offset + 1);
            e.offset = at;
        }
    } else {
        textArea = w.textArea;
    }
    if (w.status != 0) return -1;

    // The end marker's offset lies just past the last text, where the extra zero makes it an empty
    // string. It is added after sorting, so it stays last whatever the ids are.
    sorted.push_back({STR_k_EndMarker, static_cast<uint32_t>(textArea.size())});
    textArea += u'\0';

    freeSections();
    g_apvSections[STR_k_StringSection] = buildStringSection(sorted, textArea);
    // An offset of 0 means that the section is absent, which is how readBlobExtras reads it. The
    // first slot is the string section's, placed directly after the file header.
    uint32_t offsets[STR_k_SectionCount] = {STR_k_HeaderSize, 0, 0, 0};
    // A section's first word is its own size, so the place of the next one can be read from the
    // finished block.
    uint32_t cursor = STR_k_HeaderSize + ByteReader(g_apvSections[STR_k_StringSection], 4).u32();

    if (!bStringsOnly) {
        if (w.hadHeader) {
            std::vector<size_t> byValue(w.symbols.size());
            for (size_t i = 0; i < byValue.size(); ++i) byValue[i] = i;
            std::stable_sort(byValue.begin(), byValue.end(),
                             [&](size_t a, size_t b) { return w.symbols[a].value < w.symbols[b].value; });
            // Two names for one value are an error only here, when a symbol section is being
            // built; a strings-only compilation accepts them.
            for (size_t k = 1; k < byValue.size(); ++k) {
                const Symbol& a = w.symbols[byValue[k - 1]];
                const Symbol& b = w.symbols[byValue[k]];
                if (a.value != b.value) continue;
                MessageSource source(szHeaderPath);
                STR_fn_vMessage(STR_k_MessageError, "Duplicated ID value \"%d\":line %u and %u", a.value, a.line, b.line);
                w.status = -1;
            }
            ByteWriter writer;
            writeSizeAndCount(writer, static_cast<uint32_t>(w.symbols.size()));
            for (size_t index : byValue) {
                writer.u16(w.symbols[index].value);
                writer.u16(static_cast<uint16_t>(w.symbols[index].line));
                // Still right after sorting, because the name area is written in order of
                // definition and only the entries change places.
                writer.u32(w.symbols[index].nameOffset);
            }
            writer.bytes(w.nameArea.data(), w.nameArea.size());
            writer.patchU32(0, static_cast<uint32_t>(writer.size()));
            g_apvSections[STR_k_SymbolSection] = toBlock(writer);
            offsets[STR_k_SymbolSection] = cursor;
            cursor += static_cast<uint32_t>(writer.size());
        }
        if (!w.comments.empty()) {
            std::stable_sort(w.comments.begin(), w.comments.end(),
                             [](const Comment& a, const Comment& b) { return a.key < b.key; });
            ByteWriter writer;
            writeSizeAndCount(writer, static_cast<uint32_t>(w.comments.size()));
            uint32_t textOffset = 0;
            for (const Comment& c : w.comments) {
                writer.u32(c.key);
                writer.u32(textOffset);
                // The extra byte is the terminator written by cstr below; both loops must walk the
                // comments in the same order for the offsets to fit.
                textOffset += static_cast<uint32_t>(c.text.size() + 1);
            }
            for (const Comment& c : w.comments) writer.cstr(c.text);
            writer.patchU32(0, static_cast<uint32_t>(writer.size()));
            g_apvSections[STR_k_CommentSection] = toBlock(writer);
            offsets[STR_k_CommentSection] = cursor;
            cursor += static_cast<uint32_t>(writer.size());
        }
        if (keepOrder) {
            ByteWriter writer;
            // The end marker is left out, so this count equals that of the string section, and
            // readBlobExtras insists on that.
            writeSizeAndCount(writer, static_cast<uint32_t>(sourceOrder.size()));
            for (uint16_t id : sourceOrder) writer.u16(id);
            writer.patchU32(0, static_cast<uint32_t>(writer.size()));
            g_apvSections[STR_k_OrderSection] = toBlock(writer);
            // The cursor isn't advanced, as nothing is placed after this section.
            offsets[STR_k_OrderSection] = cursor;
        }
    }
    // Duplicate symbol values come to light only while sections are built, so the blocks made so
    // far have to be released.
    if (w.status != 0) {
        freeSections();
        return -1;
    }

    // Allocated with malloc because STR_fn_bWriteStringTable releases it with std::free.
    auto* header = static_cast<STR_st_BlobHeader*>(std::malloc(sizeof(STR_st_BlobHeader)));
    if (!header) {
        freeSections();
        fatal("malloc() for header failed.");
        return -1;
    }
    header->ulMagic = STR_k_Magic;
    header->ulHeaderSize = STR_k_HeaderSize;
    header->ulSectionCount = STR_k_SectionCount;
    std::memcpy(header->aulSectionOffset, offsets, sizeof offsets);
    *ppstHeader = header;
    *pppvSections = g_apvSections;
    return 0;
}

}  // namespace

// Clears the outputs, sets up a fresh Work and runs compile. On success the caller owns the header
// and the section blocks, which STR_fn_bWriteStringTable takes over; the next call here drops the
// pointers to them without freeing.
int32_t STR_fn_lCompileStringTable(const char* szHeaderPath, const char* szStringPath, STR_st_BlobHeader** ppstHeader,
                                   void*** pppvSections, bool bStringsOnly, bool bUnicode, uint32_t ulCodePage) {
    if (!szStringPath || !ppstHeader || !pppvSections) return -1;
    *ppstHeader = nullptr;
    *pppvSections = nullptr;
    if (!strc::isSupportedCodePage(ulCodePage)) {
        STR_fn_vMessage(STR_k_MessageError, "Code page %u is not supported.", ulCodePage);
        return -1;
    }
    // The sections handed out by the last compilation are the caller's now.
    for (void*& section : g_apvSections) section = nullptr;
    Work work;
    work.unicode = bUnicode;
    work.codePage = ulCodePage;
    g_work = &work;
    int32_t result;
    try {
        result = compile(szHeaderPath, szStringPath, ppstHeader, pppvSections, bStringsOnly);
    } catch (const std::bad_alloc&) {
        // Sections already built when memory ran out are still owned here, as compile hands them
        // out only with its last steps.
        freeSections();
        STR_fn_vMessage(STR_k_MessageError, "Out of memory.");
        result = -1;
    }
    g_work = nullptr;
    return result;
}

// Takes ownership: the header and all sections are freed even if writing fails, so the caller must
// not use them again.
bool STR_fn_bWriteStringTable(const char* szPath, STR_st_BlobHeader* pstHeader, void** ppvSections) {
    ByteWriter writer;
    writer.u32(pstHeader->ulMagic);
    writer.u32(pstHeader->ulHeaderSize);
    writer.u32(pstHeader->ulSectionCount);
    for (uint32_t offset : pstHeader->aulSectionOffset) writer.u32(offset);
    for (uint32_t k = 0; k < STR_k_SectionCount; ++k) {
        // Blocks are written back to back in index order, so the header's offsets hold only while
        // the section indexes follow the order in which compile advances its cursor.
        if (!ppvSections[k]) continue;
        uint32_t size = ByteReader(ppvSections[k], 4).u32();
        writer.bytes(ppvSections[k], size);
    }
    std::free(pstHeader);
    for (uint32_t k = 0; k < STR_k_SectionCount; ++k) {
        std::free(ppvSections[k]);
        ppvSections[k] = nullptr;
    }
    std::FILE* file = CRT_fopen(szPath, "wb");
    // Success needs the close as well: buffered data may fail to reach the disk only then.
    bool ok = file && std::fwrite(writer.bytes().data(), 1, writer.size(), file) == writer.size();
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) STR_fn_vMessage(STR_k_MessageError, "Failed to write string table \"%s\".", szPath);
    return ok;
}

// ---- Converter -------------------------------------------------------------------------------------

namespace {

// The symbol, comment and order sections of a string-table file, checked.
struct BlobExtras {
    bool hasSymbols = false;
    std::vector<std::pair<uint16_t, std::string>> symbols;  // value order
    std::map<uint32_t, std::string> comments;               // by key (the first of equal keys)
    bool hasOrder = false;
    std::vector<uint16_t> order;
};

// Reads the file itself, apart from the opened blob, and gives false as soon as a size, count or
// text offset doesn't fit the bytes.
bool readBlobExtras(const char* path, int32_t stringCount, BlobExtras& extras) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!toolio::readInput(PATH_NativePath(path), &bytes, &why)) return false;

    ByteReader header(bytes.data(), bytes.size());
    // Passes the magic, header size and section count to reach the offsets.
    header.skip(12);
    uint32_t offsets[STR_k_SectionCount];
    for (uint32_t& offset : offsets) offset = header.u32();
    if (!header.ok()) return false;

    // A section as {entries reader, area reader}; false when it does not fit.
    auto section = [&](uint32_t offset, uint32_t entrySize, uint32_t& count, ByteReader& entries, ByteReader& area) {
        ByteReader r(bytes.data(), bytes.size());
        if (!r.seek(offset)) return false;
        uint32_t size = r.u32();
        count = r.u32();
        // The lower bound of 8 has to be tested first, because the code below subtracts 8 from the
        // unsigned size.
        if (!r.ok() || size < 8 || uint64_t(size) > uint64_t(bytes.size()) - offset) return false;
        // Multiplied in 64 bits, so a huge count can't wrap round to a small size and pass the
        // next test.
        uint64_t entryBytes = uint64_t(entrySize) * count;
        if (entryBytes > size - 8) return false;
        entries = r.sub(static_cast<size_t>(entryBytes));
        area = r.sub(static_cast<size_t>(size - 8 - entryBytes));
        return r.ok();
    };
    auto textAt = [](const ByteReader& area, uint32_t at, std::string& out) {
        // A new reader for each text, as offsets count from the start of the area and not from the
        // last text read.
        ByteReader r(area.data(), area.size());
        if (!r.seek(at)) return false;
        out = r.cstr();
        return r.ok();
    };

    uint32_t count;
    ByteReader entries, area;
    if (offsets[STR_k_SymbolSection]) {
        if (!section(offsets[STR_k_SymbolSection], STR_k_SymbolEntrySize, count, entries, area)) return false;
        extras.hasSymbols = true;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t value = entries.u16();
            entries.u16();  // line of definition
            std::string name;
            if (!textAt(area, entries.u32(), name)) return false;
            extras.symbols.emplace_back(value, std::move(name));
        }
    }
    if (offsets[STR_k_CommentSection]) {
        if (!section(offsets[STR_k_CommentSection], STR_k_CommentEntrySize, count, entries, area)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t key = entries.u32();
            std::string text;
            if (!textAt(area, entries.u32(), text)) return false;
            extras.comments.emplace(key, std::move(text));
        }
    }
    if (offsets[STR_k_OrderSection]) {
        if (!section(offsets[STR_k_OrderSection], 2, count, entries, area)) return false;
        // convert uses the string's index to look into the order, so a shorter list would be read
        // past its end.
        if (count != static_cast<uint32_t>(stringCount)) return false;
        extras.hasOrder = true;
        for (uint32_t i = 0; i < count; ++i) extras.order.push_back(entries.u16());
    }
    return true;
}

void appendNumber(std::u16string& out, long value) {
    for (char c : std::to_string(value)) out += static_cast<char16_t>(c);
}

// Writes the string file and, where the blob has symbols and a header path is given, the header
// file as well. The whole text is built first and stored in one go; on an error the string file is
// deleted again.
int32_t convert(const char* szBlobPath, const char* szStringPath, const char* szHeaderPath, bool bOverwrite) {
    Work& w = *g_work;
    STR_st_Blob* blob = STR_fn_poOpenBlob(szBlobPath, STR_k_MemoryMode);
    BlobExtras extras;
    if (!blob || !readBlobExtras(szBlobPath, STR_fn_lGetStringCount(blob), extras)) {
        STR_fn_vMessage(STR_k_MessageError, "Failed to open BLOB file \"%s\".", szBlobPath);
        STR_fn_vCloseBlob(blob);
        return -1;
    }
    std::FILE* out = CRT_fopen(szStringPath, "wb");
    if (!out) {
        STR_fn_vMessage(STR_k_MessageError, "Failed to open string file \"%s\" for writing.", szStringPath);
        STR_fn_vCloseBlob(blob);
        return -1;
    }

    // Symbol names by value: the file's own, or those of a given header.
    std::multimap<uint16_t, std::u16string> names;
    bool useSymbols = false;
    // The header path has two roles: with symbols in the blob it names a file to write, otherwise
    // a file to read names from.
    if (extras.hasSymbols && szHeaderPath) {
        // An existing header is replaced only if the caller allows it; the error status then skips
        // the text and leads to the deletion at the end.
        if (GetFileAttributesA(szHeaderPath) != INVALID_FILE_ATTRIBUTES && !bOverwrite) {
            MessageSource source(szHeaderPath);
            error("BLOB file has string ID data, and string ID file already exists.");
        } else {
            for (const auto& symbol : extras.symbols) names.emplace(symbol.first, strc::widen(symbol.second, w.codePage));
            useSymbols = true;
        }
    } else if (szHeaderPath) {
        MessageSource source(szHeaderPath);
        readHeader(szHeaderPath);
        useSymbols = w.hadHeader;
        for (const Symbol& symbol : w.symbols) names.emplace(symbol.value, symbol.name);
    }

    std::u16string text;
    int32_t count = STR_fn_lGetStringCount(blob);
    if (w.status == 0 && count < 0) error("GetBLOBInfo() failed.");
    if (w.status == 0) {
        // A Unicode source starts with a byte order mark, ahead of the section line.
        if (w.unicode) text += u'\xFEFF';
        text += u"[Strings]\n";
        // Entry index of each identifier, so that texts are read by position.
        std::unordered_map<uint16_t, int32_t> indexOf;
        for (int32_t i = 0; i < count; ++i) indexOf.emplace(static_cast<uint16_t>(STR_fn_lGetStringIdAt(blob, i)), i);
        for (int32_t i = 0; i < count && w.status == 0; ++i) {
            // With an order section the strings come out as they stood in the source; otherwise
            // they follow the blob's own sequence.
            int32_t id = extras.hasOrder ? extras.order[static_cast<size_t>(i)] : STR_fn_lGetStringIdAt(blob, i);
            if (id < 0) {
                STR_fn_vMessage(STR_k_MessageError, "Getting string ID at index %d failed.", i);
                w.status = -1;
                break;
            }
            auto comment = extras.comments.find(static_cast<uint32_t>(id) * 256u + STR_k_CommentBefore);
            // Added as it is, since compile stored these lines with their semicolons and line
            // feeds.
            if (comment != extras.comments.end()) text += strc::widen(comment->second, w.codePage);
            if (useSymbols) {
                auto name = names.lower_bound(static_cast<uint16_t>(id));  // the first defined
                // Once names are in use, an id without one is an error; there is no falling back
                // to the number for single strings.
                if (name == names.end() || name->first != id) {
                    STR_fn_vMessage(STR_k_MessageError, "Getting symbol info of ID %d failed.", id);
                    w.status = -1;
                    break;
                }
                text += name->second;
            } else {
                appendNumber(text, id);
            }
            text += u" = \"";
            auto at = indexOf.find(static_cast<uint16_t>(id));
            // An id that the order section names but the blob doesn't hold is written with an
            // empty text.
            const char16_t* s = at == indexOf.end() ? u"" : STR_fn_szGetStringAt(blob, at->second);
            // Undoes the escapes of parseStringLine, so that compiling the output gives the same
            // text: a"b is written as a""b and a line feed as \n.
            for (; *s; ++s) {
                if (*s == u'\n') text += u"\\n";
                else if (*s == u'\r') text += u"\\r";
                else if (*s == u'"') text += u"\"\"";
                else if (*s == u'\\') text += u"\\\\";
                else text += *s;
            }
            text += u'"';
            comment = extras.comments.find(static_cast<uint32_t>(id) * 256u + STR_k_CommentInline);
            if (comment != extras.comments.end()) {
                text += u"\t;";
                text += strc::widen(comment->second, w.codePage);
            }
            text += u'\n';
        }
        auto after = extras.comments.find(uint32_t(STR_k_EndMarker) * 256u + STR_k_CommentAfterLast);
        if (after != extras.comments.end()) text += strc::widen(after->second, w.codePage);
    }
    std::string encoded = strc::encodeSource(text, w.unicode, w.codePage);
    bool written = std::fwrite(encoded.data(), 1, encoded.size(), out) == encoded.size();
    if (std::fclose(out) != 0) written = false;
    STR_fn_vCloseBlob(blob);
    if (w.status == 0 && !written) error("GetBLOBInfo() failed.");

    // The header is written only after the string file succeeded, so a failed conversion doesn't
    // replace an existing one. The definitions come out in the order of the symbol section, by
    // value.
    if (w.status == 0 && extras.hasSymbols && szHeaderPath) {
        std::u16string header;
        if (w.unicode) header += u'\xFEFF';
        for (const auto& symbol : extras.symbols) {
            header += u"#define ";
            header += strc::widen(symbol.second, w.codePage);
            header += u' ';
            appendNumber(header, symbol.first);
            header += u'\n';
        }
        std::string bytes = strc::encodeSource(header, w.unicode, w.codePage);
        std::FILE* file = CRT_fopen(szHeaderPath, "wb");
        if (!file) {
            STR_fn_vMessage(STR_k_MessageError, "Failed to open string ID file \"%s\" for writing.", szHeaderPath);
            w.status = -1;
        } else {
            bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            if (std::fclose(file) != 0 || !ok) error("GetBLOBInfo() failed.");
        }
    }
    // Covers failures at any stage above, including the header's. What was written to the header
    // file is left in place.
    if (w.status != 0) DeleteFileA(szStringPath);
    return w.status;
}

}  // namespace

// Returns 0 on success and -1 on failure. The code page is checked before any file is opened, so
// an unsupported one leaves existing files alone.
int32_t GetBLOBInfo(const char* szBlobPath, const char* szStringPath, const char* szHeaderPath, bool bOverwrite,
                    bool bUnicode, uint32_t ulCodePage) {
    if (!szBlobPath || !szStringPath) return -1;
    if (!strc::isSupportedCodePage(ulCodePage)) {
        STR_fn_vMessage(STR_k_MessageError, "Code page %u is not supported.", ulCodePage);
        return -1;
    }
    Work work;
    work.unicode = bUnicode;
    work.codePage = ulCodePage;
    // The helpers reach the state through this pointer, so it has to be set before convert runs
    // and cleared before the local Work goes away.
    g_work = &work;
    int32_t result;
    try {
        result = convert(szBlobPath, szStringPath, szHeaderPath, bOverwrite);
    } catch (const std::bad_alloc&) {
        STR_fn_vMessage(STR_k_MessageError, "Out of memory.");
        DeleteFileA(szStringPath);
        result = -1;
    }
    g_work = nullptr;
    return result;
}

// Null while no MessageSource scope is open. The pointer is the caller's own path, so it should be
// used during the message and not kept.
const char* STR_fn_szMessageSource() { return g_szMessageSource; }
