#pragma once
// What the natives share: the current object, bytes, integers and truth
// values as argument and result words, the objects and records argument
// words name (checked), values read from and written to the addresses
// argument words name, handing texts back through the temporary string
// pool and taking text arguments (released once read), handing values back
// on the value stack (split and pushed values), the sort keys of the sort
// natives, the record type descriptor as natives read it, the triangle list
// of an AI vector array and the see-through filter of the in-sight searches.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"

struct OBJ_cl_GameObject;
struct GRP_st_Group;
struct GRP_st_Member;
struct MAT_st_Material;
struct CRV_st_Record;
struct SND_tdstSoundMix;
struct SND_tdstSoundBank;
struct SND_tdstSoundRecord;
class TiXmlNode;
class TiXmlAttribute;

struct MATH_st_Vector;
struct MATH_st_Matrix;

// ---- The current object ------------------------------------------------------------
// The object AI code runs for; null outside an AI run, where natives answer
// their neutral value.
inline OBJ_cl_GameObject* AI_fn_poCurrentObject() {
    return AI_g_pstEngine ? AI_g_pstEngine->m_pstCurrentObject : nullptr;
}

// ---- Argument and result words ----------------------------------------------------
// AI code passes bytes (flags, slots, small counts) and signed integers in
// whole words and takes truth values back as 1 or 0; floats travel as their
// bits (AI_fn_fWordFloat, AI_fn_ulFloatWord).
inline uint8_t AI_fn_ucWordByte(AI_Word ulWord) { return static_cast<uint8_t>(ulWord); }
inline int32_t AI_fn_lWordInt(AI_Word ulWord) { return static_cast<int32_t>(ulWord); }
inline AI_Word AI_fn_ulIntWord(int32_t lValue) { return static_cast<AI_Word>(lValue); }
inline AI_Word AI_fn_ulBoolWord(bool bValue) { return bValue ? 1u : 0u; }

// ---- Addresses --------------------------------------------------------------------
// The address that a pointer word names, when the bytes from it can be
// read: null for 0, for a word naming no pointer, for a value-stack address
// whose bytes would pass the stack's end, and for an address inside a
// variable block of the running AI code (its instances' blocks, its models'
// global blocks) whose bytes would pass that block's end. Other addresses
// are those of records, whose extent the word does not tell.
void* AI_fn_pWordBytes(AI_Word ulWord, uint64_t ullBytes);
// A record of type T (a vector, a matrix, a fixed block) that a word names,
// when its bytes can be read as above.
template <class T> T* AI_fn_pWordRecord(AI_Word ulWord) {
    return static_cast<T*>(AI_fn_pWordBytes(ulWord, sizeof(T)));
}
// The same, with a message naming szWho when the bytes cannot be read (a
// word of 0 included): for natives that copy a block of a length AI code gives.
void* AI_fn_pWordBlock(AI_Word ulWord, uint64_t ullBytes, const char* szWho);
// Copies the vector an argument word points at (a word may name any byte of
// the value stack); false, with a message naming szWhat, when the word names
// none or the vector is not finite.
bool AI_fn_bReadFiniteVector(AI_Word ulWord, const char* szWhat, MATH_st_Vector* pstOut);

// A value (vector, matrix, fixed block) copied out of the address a word
// names (a word may name any byte of the value stack); false, the value
// zeroed, when the word names no such readable bytes.
template <class T> bool AI_fn_bReadWordValue(AI_Word ulWord, T* pOut) {
    const void* pv = AI_fn_pWordBytes(ulWord, sizeof(T));
    if (!pv) {
        *pOut = T{};
        return false;
    }
    std::memcpy(pOut, pv, sizeof(T));
    return true;
}
// Writes a result into the buffer a word names, when it names one with room
// for it (nothing otherwise), and hands the word back: the natives' answer
// for an output argument.
template <class T> AI_Word AI_fn_ulWriteWordValue(AI_Word ulOut, const T& value) {
    if (void* pv = AI_fn_pWordBytes(ulOut, sizeof(T))) std::memcpy(pv, &value, sizeof(T));
    return ulOut;
}

// The same for the vectors and matrices most natives pass: the value read
// (zero when the word names none), and a result written.
MATH_st_Vector AI_fn_stWordVector(AI_Word ulWord);
MATH_st_Matrix AI_fn_stWordMatrix(AI_Word ulWord);
AI_Word AI_fn_ulWriteVector(AI_Word ulOut, const MATH_st_Vector& stValue);
AI_Word AI_fn_ulWriteMatrix(AI_Word ulOut, const MATH_st_Matrix& stValue);

// ---- Records that argument words name ---------------------------------------------
// An argument word is AI data: it may name a record that has gone since, a
// value-stack address, a text or anything else AI code got a word for. These
// are the one way a native turns a word into a record. Each answers the
// record only when it is live now; a word of 0 answers null quietly (AI
// code's "none"), any other word that names no such record answers null with
// a message naming szWho. A native whose 0 means something (a target cleared)
// tells 0 from a refused word by the word itself.
//
// An object of the object table in a slot in use.
OBJ_cl_GameObject* AI_fn_poWordObject(AI_Word ulWord, const char* szWho);
// The objects of a list AI code keeps: `ulCount` pointer words from the
// address a word names, read `ulStride` bytes apart (4 for a plain list, an
// array's element size), each turned into its object as AI_fn_poWordObject
// does (null for 0 and, with a message naming szWho, for a word that names
// no live object). False, the list empty, when the word names fewer
// readable bytes.
bool AI_fn_bReadObjectList(AI_Word ulList, uint32_t ulCount, uint32_t ulStride, const char* szWho,
                           std::vector<OBJ_cl_GameObject*>* pOut);
bool AI_fn_bReadObjectList(const uint8_t* pucWords, uint32_t ulCount, uint32_t ulStride, const char* szWho,
                           std::vector<OBJ_cl_GameObject*>* pOut);
// A live group of the current world's group table, or a sub-group that one
// of them lists.
GRP_st_Group* AI_fn_pstWordGroup(AI_Word ulWord, const char* szWho);
// A member entry of such a group.
GRP_st_Member* AI_fn_pstWordGroupMember(AI_Word ulWord, const char* szWho);
// A material record that is alive.
MAT_st_Material* AI_fn_pstWordMaterial(AI_Word ulWord, const char* szWho);
// A curve record that the bigfile loader holds: curve records come only from
// bigfile entries of their type, and the loader forgets a record's address
// when its last reference goes.
CRV_st_Record* AI_fn_pstWordCurve(AI_Word ulWord, const char* szWho);
// A sound mix, sound bank or sound record that the game sound interface made
// and has not freed (loaded ones, and the interface's defaults).
SND_tdstSoundMix* AI_fn_pstWordSoundMix(AI_Word ulWord, const char* szWho);
SND_tdstSoundBank* AI_fn_pstWordSoundBank(AI_Word ulWord, const char* szWho);
SND_tdstSoundRecord* AI_fn_pstWordSoundRecord(AI_Word ulWord, const char* szWho);
// A node (the document itself included), or an attribute, of an XML document
// of the registry that has not been destroyed.
const TiXmlNode* AI_fn_pWordXmlNode(AI_Word ulWord, const char* szWho);
const TiXmlAttribute* AI_fn_pWordXmlAttribute(AI_Word ulWord, const char* szWho);

// ---- Texts -----------------------------------------------------------------------
// A copy of the first length characters (and a zero) in a run of
// (length + 32) / 32 pool slots, ownerless; the constant empty text when the
// pool has no such run.
AI_Word AI_fn_ulReturnText(const char* szText, uint32_t ulLength);
// The same for a wide text: a run of (2 x length + 33) / 32 slots, or, with
// extra characters of room, (2 x (length + extra) + 33) / 32.
AI_Word AI_fn_ulReturnWideText(const char16_t* wszText, uint32_t ulLength, uint32_t ulExtra = 0);

// A text argument, released to the pool when the native is done with it, on
// every path (the pool's own rules decide whether the release frees it).
template <class Char>
class AI_cl_TakenText {
public:
    explicit AI_cl_TakenText(AI_Word ulWord) : m_pText(AI_fn_pWordAs<const Char>(ulWord)) {}
    ~AI_cl_TakenText() {
        if constexpr (sizeof(Char) == 1) AI_fn_vReleaseTempString(m_pText);
        else AI_fn_vReleaseTempWString(m_pText);
    }
    AI_cl_TakenText(const AI_cl_TakenText&) = delete;
    AI_cl_TakenText& operator=(const AI_cl_TakenText&) = delete;
    // Null when the word named no text.
    const Char* Get() const { return m_pText; }
    // Characters before the zero (0 without a text).
    uint32_t Length() const {
        uint32_t n = 0;
        if (m_pText)
            while (m_pText[n]) ++n;
        return n;
    }

private:
    const Char* m_pText;
};
using AI_cl_TakenString = AI_cl_TakenText<char>;
using AI_cl_TakenWideString = AI_cl_TakenText<char16_t>;

// ---- Values on the value stack -------------------------------------------------------
// Split value: a value of 1 or 2 bytes is the result sign-extended, 4 bytes
// the result itself; a larger one has every word but the last pushed and the
// last word as the result.
AI_Word AI_fn_ulReturnSplitValue(const void* pvValue, uint32_t ulBytes);
// Pushed value: the whole value goes on the value stack and the result is
// its size. With the AI module loaded the value's address goes as its
// pointer word (the value must outlive the call: module-wide records);
// otherwise a 1- or 2-byte value as one sign-extended word, larger values as
// a copy of their words.
AI_Word AI_fn_ulReturnPushedValue(const void* pvValue, uint32_t ulBytes);

// ---- Sort keys ------------------------------------------------------------------------
// Key of an element for the sorts of engine/foundation/base: unsigned order is the value's
// order, or its reverse for the descending keys. Null for a value type
// without key (only 2 to 8 have one) or an axis beyond 2.
using AI_tdpfnSortKey = uint32_t (*)(const void* pvRecord);
// The value at the element's start.
AI_tdpfnSortKey AI_fn_pfnValueSortKey(uint8_t ucType, bool bDescending);
// The x, y or z float of a vector element.
AI_tdpfnSortKey AI_fn_pfnVectorSortKey(uint8_t ucAxis, bool bDescending);
// The value at the key offset inside the element (AI_g_ulSortKeyOffset,
// set by the record sort around its sort only).
AI_tdpfnSortKey AI_fn_pfnOffsetSortKey(uint8_t ucType, bool bDescending);
extern uint32_t AI_g_ulSortKeyOffset;
// Byte size of the values the keys read (0 for a type without key).
uint32_t AI_fn_ulSortValueSize(uint8_t ucType);

// ---- Record types --------------------------------------------------------------------
// A record type descriptor of the AI models as natives read it: its
// reference count, its byte size, its field count, then one 20-byte field
// descriptor per field.
struct AI_st_RecordTypeHeader {
    uint16_t m_uwReferences;
    uint16_t m_uwSpare;
    uint32_t m_ulByteSize;
    uint32_t m_ulFieldCount;
};
struct AI_st_RecordField {
    uint32_t m_ulOffset;   // byte offset inside the record
    uint32_t m_ulSecond;
    uint32_t m_aulOther[3];
};
static_assert(sizeof(AI_st_RecordField) == 20);
// More fields than any record type of the models has: a count above it is
// damaged data.
constexpr uint32_t AI_k_RecordFieldLimit = 4096;
// The byte offset of the field of the given rank in ascending order of
// offset; false for a field index beyond the fields or a damaged count.
bool AI_fn_bRecordFieldOffset(const AI_st_RecordTypeHeader* pstType, uint32_t ulFieldIndex, uint32_t* pulOffset);

// ---- Geometry -----------------------------------------------------------------------
// A triangle list from an AI vector array: count = (end - first) / 3, end
// below 0 standing for the array's count, vertices from element first; no
// index list. Null vertices and 0 triangles when the handle names no vector
// array or the range is not inside it.
struct AI_st_TriangleList {
    const MATH_st_Vector* m_pstVertices;
    uint32_t m_ulTriangleCount;
};
AI_st_TriangleList AI_fn_stReadTriangleList(AI_Handle hArray, int32_t lFirst, int32_t lEnd);

// The see-through filter of the in-sight searches, on a hit's first and
// fifth surface words: bOption is the search's surface option, bSelf that
// the hit's object is the candidate.
bool AI_fn_bSeeThroughSurface(uint32_t ulFirstWord, uint32_t ulFifthWord, bool bOption, bool bSelf);
