// XML nodes (TXT): AI code walks a loaded XML document from a node to its
// children and siblings and through an element's attributes, and reads names,
// texts and values as 8-bit texts, wide texts, integers or floats. Nodes and
// attributes travel as pointer words; the document is never changed. Every
// native takes a null node or attribute and then gives its failure value; a
// word that names no node or attribute of a live document is reported and
// taken as null.
// The name and default arguments are read in place and not released.
#include "ai/natives/AI_Natives.h"

#include <tinyxml.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/base/BAS.h"

namespace {

// Node and attribute words name the nodes and attributes of the registry's
// documents; any other word, a node of a document destroyed since included,
// is reported (naming the native) and taken as null.
const TiXmlNode* txtn_Node(AI_Word w, const char* who) { return AI_fn_pWordXmlNode(w, who); }
const TiXmlAttribute* txtn_Attribute(AI_Word w, const char* who) { return AI_fn_pWordXmlAttribute(w, who); }
AI_Word txtn_Pointer(const void* p) { return AI_fn_ulPointerWord(p); }
AI_Word txtn_EmptyText() { return AI_fn_ulPointerWord(AI_fn_szEmptyText()); }
AI_Word txtn_EmptyWide() { return AI_fn_ulPointerWord(AI_fn_wszEmptyText()); }

bool txtn_IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool txtn_IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the C run-time's atol reads, without its locale: leading white space,
// a sign and decimal digits up to the first other character; 0 when the text
// does not begin with a number. A value past 32 bits stops at the nearest
// limit.
int32_t txtn_ParseInteger(const char* s) {
    while (txtn_IsSpace(*s)) ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    int64_t value = 0;
    for (; txtn_IsDigit(*s); ++s) {
        value = value * 10 + (*s - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// What atof reads, the same way: white space, a sign, digits with at most one
// point, and an exponent when digits follow its letter and sign. Rounded as
// a double and then to a float; out of a double's range it gives the signed
// infinity or zero.
float txtn_ParseFloat(const char* s) {
    while (txtn_IsSpace(*s)) ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    const char* first = s;
    while (txtn_IsDigit(*s)) ++s;
    bool digits = s != first;
    if (*s == '.') {
        ++s;
        const char* fraction = s;
        while (txtn_IsDigit(*s)) ++s;
        digits = digits || s != fraction;
    }
    if (!digits) return 0.0f;
    if (*s == 'e' || *s == 'E') {
        const char* e = s + 1;
        if (*e == '+' || *e == '-') ++e;
        if (txtn_IsDigit(*e)) {
            s = e;
            while (txtn_IsDigit(*s)) ++s;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, s, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // The exponent's sign says which side of the range it fell.
        const char* e = first;
        while (e < s && *e != 'e' && *e != 'E') ++e;
        value = (e < s && e[1] == '-') ? 0.0 : HUGE_VAL;
    } else if (error != std::errc()) {
        value = 0.0;
    }
    return float(negative ? -value : value);
}

// A node's text: its own value when it is a text node, else that of its only
// child when that child is a text node; null otherwise (mixed content, several
// children, none).
const char* txtn_Text(const TiXmlNode* node) {
    if (!node) return nullptr;
    if (node->ToText()) return node->Value();
    const TiXmlNode* child = node->FirstChild();
    if (child && child->ToText() && !child->NextSibling()) return child->Value();
    return nullptr;
}

bool txtn_Empty(const char* s) { return !s || !*s; }

// A wide pool copy of a UTF-8 text in a run sized by its byte length; 0 when
// the pool has no such run (the caller then answers its default).
AI_Word txtn_Wide(const char* utf8) {
    const size_t bytes = std::strlen(utf8);
    if (bytes >= 0x8000) return 0;
    std::u16string wide(bytes + 1, u'\0');
    BAS_fn_vUtf8ToWide(utf8, wide.data(), uint32_t(bytes + 1));
    const uint32_t length = uint32_t(std::char_traits<char16_t>::length(wide.c_str()));
    const AI_Word copy = AI_fn_ulReturnWideText(wide.c_str(), length, uint32_t(bytes) - length);
    return copy == txtn_EmptyWide() ? 0 : copy;
}

// The wide form of a text, or the default (the empty wide text when the
// default is null) for an absent or empty text or a full pool.
AI_Word txtn_WideOr(const char* utf8, AI_Word fallback) {
    const AI_Word copy = txtn_Empty(utf8) ? 0 : txtn_Wide(utf8);
    if (copy) return copy;
    return fallback ? fallback : txtn_EmptyWide();
}

AI_Word txtn_TextOr(const char* text, AI_Word fallback) {
    if (text) return txtn_Pointer(text);
    return fallback ? fallback : txtn_EmptyText();
}

// The value of an element's attribute by exact name, first match; null when
// the node is no element, the name is null or no attribute has it.
const char* txtn_FindAttribute(const TiXmlNode* node, const char* name) {
    const TiXmlElement* element = node ? node->ToElement() : nullptr;
    if (!element || !name) return nullptr;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (std::strcmp(a->Name(), name) == 0) return a->Value();
    return nullptr;
}

// ---- Nodes and elements -----------------------------------------------------------------

// The walk starts at the last child and follows the sibling links: it finds
// the last child when that is an element and nothing otherwise. Content may
// rely on it, so it stays as it always was.
AI_Word AI_Function_TXT_GetChildElement(const AI_Word* args) {
    const TiXmlNode* node = txtn_Node(args[0], "TXT_GetChildElement");
    if (!node) return 0;
    for (const TiXmlNode* child = node->LastChild(); child; child = child->NextSibling())
        if (child->ToElement()) return txtn_Pointer(child);
    return 0;
}

AI_Word AI_Function_TXT_GetFirstChild(const AI_Word* args) {
    const TiXmlNode* node = txtn_Node(args[0], "TXT_GetFirstChild");
    return node ? txtn_Pointer(node->FirstChild()) : 0;
}

AI_Word AI_Function_TXT_GetNextSibling(const AI_Word* args) {
    const TiXmlNode* node = txtn_Node(args[0], "TXT_GetNextSibling");
    return node ? txtn_Pointer(node->NextSibling()) : 0;
}

AI_Word AI_Function_TXT_GetElementName(const AI_Word* args) {
    const TiXmlNode* node = txtn_Node(args[0], "TXT_GetElementName");
    return node && node->ToElement() ? txtn_Pointer(node->Value()) : txtn_EmptyText();
}

AI_Word AI_Function_TXT_GetText(const AI_Word* args) {
    return txtn_TextOr(txtn_Text(txtn_Node(args[0], "TXT_GetText")), args[1]);
}

AI_Word AI_Function_TXT_GetTextW(const AI_Word* args) {
    return txtn_WideOr(txtn_Text(txtn_Node(args[0], "TXT_GetTextW")), args[1]);
}

AI_Word AI_Function_TXT_GetTextInt(const AI_Word* args) {
    const char* text = txtn_Text(txtn_Node(args[0], "TXT_GetTextInt"));
    return txtn_Empty(text) ? args[1] : AI_Word(txtn_ParseInteger(text));
}

AI_Word AI_Function_TXT_GetTextFloat(const AI_Word* args) {
    const char* text = txtn_Text(txtn_Node(args[0], "TXT_GetTextFloat"));
    return txtn_Empty(text) ? args[1] : AI_fn_ulFloatWord(txtn_ParseFloat(text));
}

// ---- Attributes -------------------------------------------------------------------------

AI_Word AI_Function_TXT_GetFirstAttribute(const AI_Word* args) {
    const TiXmlNode* node = txtn_Node(args[0], "TXT_GetFirstAttribute");
    const TiXmlElement* element = node ? node->ToElement() : nullptr;
    return element ? txtn_Pointer(element->FirstAttribute()) : 0;
}

// The list's end is a sentinel whose name and value are both empty; Next
// answers null there.
AI_Word AI_Function_TXT_GetNextAttribute(const AI_Word* args) {
    const TiXmlAttribute* a = txtn_Attribute(args[0], "TXT_GetNextAttribute");
    return a ? txtn_Pointer(a->Next()) : 0;
}

AI_Word AI_Function_TXT_GetAttributeName(const AI_Word* args) {
    const TiXmlAttribute* a = txtn_Attribute(args[0], "TXT_GetAttributeName");
    return a ? txtn_Pointer(a->Name()) : txtn_EmptyText();
}

AI_Word AI_Function_TXT_GetAttributeValue(const AI_Word* args) {
    const TiXmlAttribute* a = txtn_Attribute(args[0], "TXT_GetAttributeValue");
    return a ? txtn_Pointer(a->Value()) : txtn_EmptyText();
}

AI_Word AI_Function_TXT_GetAttributeValueW(const AI_Word* args) {
    const TiXmlAttribute* a = txtn_Attribute(args[0], "TXT_GetAttributeValueW");
    return txtn_WideOr(a ? a->Value() : nullptr, 0);
}

AI_Word AI_Function_TXT_GetAttributeInt(const AI_Word* args) {
    const TiXmlAttribute* a = txtn_Attribute(args[0], "TXT_GetAttributeInt");
    return a ? AI_Word(txtn_ParseInteger(a->Value())) : 0;
}

AI_Word AI_Function_TXT_GetAttributeFloat(const AI_Word* args) {
    const TiXmlAttribute* a = txtn_Attribute(args[0], "TXT_GetAttributeFloat");
    return AI_fn_ulFloatWord(a ? txtn_ParseFloat(a->Value()) : 0.0f);
}

const char* txtn_FoundValue(const AI_Word* args, const char* who) {
    return txtn_FindAttribute(txtn_Node(args[0], who), AI_fn_pWordAs<const char>(args[1]));
}

AI_Word AI_Function_TXT_FindAttribute(const AI_Word* args) {
    return txtn_TextOr(txtn_FoundValue(args, "TXT_FindAttribute"), args[2]);
}

AI_Word AI_Function_TXT_FindAttributeW(const AI_Word* args) {
    return txtn_WideOr(txtn_FoundValue(args, "TXT_FindAttributeW"), args[2]);
}

AI_Word AI_Function_TXT_FindAttributeInt(const AI_Word* args) {
    const char* value = txtn_FoundValue(args, "TXT_FindAttributeInt");
    return txtn_Empty(value) ? args[2] : AI_Word(txtn_ParseInteger(value));
}

AI_Word AI_Function_TXT_FindAttributeFloat(const AI_Word* args) {
    const char* value = txtn_FoundValue(args, "TXT_FindAttributeFloat");
    return txtn_Empty(value) ? args[2] : AI_fn_ulFloatWord(txtn_ParseFloat(value));
}

}  // namespace

const AI_st_NativePair* AI_fn_pNativesTXT(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0xC26, TXT_GetChildElement, "p:p"),
        AI_NATIVE(0xC27, TXT_GetFirstChild, "p:p"),
        AI_NATIVE(0xC28, TXT_GetNextSibling, "p:p"),
        AI_NATIVE(0xC29, TXT_GetElementName, "s:p"),
        AI_NATIVE(0xC2A, TXT_GetText, "s:ps"),
        AI_NATIVE(0xC2B, TXT_GetTextW, "w:pw"),
        AI_NATIVE(0xC2C, TXT_GetTextInt, "i:pi"),
        AI_NATIVE(0xC2D, TXT_GetTextFloat, "f:pf"),
        AI_NATIVE(0xC2E, TXT_GetFirstAttribute, "p:p"),
        AI_NATIVE(0xC2F, TXT_GetNextAttribute, "p:p"),
        AI_NATIVE(0xC30, TXT_GetAttributeName, "s:p"),
        AI_NATIVE(0xC31, TXT_GetAttributeValue, "s:p"),
        AI_NATIVE(0xC32, TXT_GetAttributeValueW, "w:p"),
        AI_NATIVE(0xC33, TXT_GetAttributeInt, "i:p"),
        AI_NATIVE(0xC34, TXT_GetAttributeFloat, "f:p"),
        AI_NATIVE(0xC35, TXT_FindAttribute, "s:pss"),
        AI_NATIVE(0xC36, TXT_FindAttributeW, "w:psw"),
        AI_NATIVE(0xC37, TXT_FindAttributeInt, "i:psi"),
        AI_NATIVE(0xC38, TXT_FindAttributeFloat, "f:psf"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
