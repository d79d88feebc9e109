#include "ai/runtime/detail/AI_Interpreter.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "ai/runtime/detail/AI_Wait.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Scratch references of the conversion node, reused in turn.
MATH_st_Vector g_astScratchVectors[8];
MATH_st_Matrix g_astScratchMatrices[4];
uint32_t g_ulScratchVector = 0;
uint32_t g_ulScratchMatrix = 0;
// Result buffers of vector and matrix natives, reused in turn (a native that
// runs AI code which calls a native gets another buffer).
float g_aafNativeResults[8][16];
uint32_t g_ulNativeResult = 0;
// Counts the runs begun on this thread, for the decoded statements below.
thread_local uint64_t g_ullInterpFastRun = 1;

// Pointer words (AI_Engine.h), with the value stack's addresses handled here
// without a call: they are most of the addresses a program takes.
AI_Word PW(const AI_st_Engine* e, const void* p) {
    const auto* q = static_cast<const uint8_t*>(p);
    const auto* b = reinterpret_cast<const uint8_t*>(e->m_pulStackBase);
    if (q >= b && q < reinterpret_cast<const uint8_t*>(e->m_pulStackEnd)) return AI_k_StackWordTag | AI_Word(q - b);
    return AI_fn_ulPointerWord(p);
}

void* WP(const AI_st_Engine* e, AI_Word w) {
    if (!(w & AI_k_StackWordTag)) return AI_fn_pWordPointer(w);
    const AI_Word offset = w & ~AI_k_StackWordTag;
    if (offset >= AI_k_ValueStackWords * sizeof(AI_Word)) return nullptr;
    return reinterpret_cast<uint8_t*>(e->m_pulStackBase) + offset;
}

template <class T> T* WPAs(const AI_st_Engine* e, AI_Word w) { return static_cast<T*>(WP(e, w)); }

bool InRange(const void* p, size_t bytes, const void* begin, const void* end) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(begin);
    const auto e = reinterpret_cast<uintptr_t>(end);
    return a >= b && a <= e && bytes <= e - a;
}

bool Checked(const AI_st_Engine* e) { return e->m_pulCodeBegin != nullptr; }

// The node words [node, node + words) must lie in the program.
bool NodeOk(AI_st_Engine* e, const uint32_t* node, uint32_t words) {
    if (e->m_ucFault) return false;
    if (!Checked(e) || InRange(node, size_t(words) * 4, e->m_pulCodeBegin, e->m_pulCodeEnd)) return true;
    AI_fn_vFault(e, "a node lies outside its program");
    return false;
}

bool InStack(const AI_st_Engine* e, const void* p, size_t bytes) {
    return InRange(p, bytes, e->m_pulStackBase, e->m_pulStackEnd);
}

bool InInstance(const AI_st_Instance* instance, const void* p, size_t bytes) {
    if (!instance) return false;
    for (uint32_t i = 0; i < AI_k_MaxModelSlots; ++i)
        if (instance->m_apucBlocks[i] &&
            InRange(p, bytes, instance->m_apucBlocks[i], instance->m_apucBlocks[i] + instance->m_aulBlockSizes[i]))
            return true;
    return false;
}

bool InModelChain(const AI_st_Model* model, const void* p, size_t bytes) {
    for (uint32_t guard = 0; model && guard < 64; model = model->m_pstBase, ++guard)
        if (model->m_pucGlobalBlock &&
            InRange(p, bytes, model->m_pucGlobalBlock, model->m_pucGlobalBlock + model->m_ulGlobalBlockSize))
            return true;
    return false;
}

// The variable blocks the running code reaches: its instances' and models',
// and those of the objects it reached through other objects in this run.
bool InVariables(const AI_st_Engine* e, const void* p, size_t bytes) {
    if (InInstance(e->m_pstOwnerInstance, p, bytes) || InInstance(e->m_pstCurrentInstance, p, bytes) ||
        InModelChain(e->m_pstOwnerModel, p, bytes) || InModelChain(e->m_pstCurrentModel, p, bytes))
        return true;
    for (uint32_t i = 0; i < 4; ++i)
        if (InInstance(e->m_apstReachedInstances[i], p, bytes) || InModelChain(e->m_apstReachedModels[i], p, bytes))
            return true;
    return false;
}

void NoteReached(AI_st_Engine* e, AI_st_Instance* instance, AI_st_Model* model) {
    const uint8_t i = e->m_ucReachedNext++ & 3;
    e->m_apstReachedInstances[i] = instance;
    e->m_apstReachedModels[i] = model;
}

// Addresses a program may write through: its value stack and variable blocks
// and, when the program is not checked, whatever its (trusted) data names.
bool Writable(AI_st_Engine* e, const void* p, size_t bytes) {
    if (e->m_ucFault) return false;
    if (!Checked(e) || InStack(e, p, bytes) || InVariables(e, p, bytes)) return p != nullptr;
    AI_fn_vFault(e, "a write goes outside the program's variables");
    return false;
}

bool Readable(AI_st_Engine* e, const void* p, size_t bytes) {
    if (e->m_ucFault) return false;
    if (!Checked(e)) return p != nullptr;
    if (InStack(e, p, bytes) || InVariables(e, p, bytes) || InRange(p, bytes, e->m_pulCodeBegin, e->m_pulCodeEnd) ||
        InRange(p, bytes, g_astScratchVectors, g_astScratchVectors + 8) ||
        InRange(p, bytes, g_astScratchMatrices, g_astScratchMatrices + 4))
        return true;
    AI_fn_vFault(e, "a read goes outside the program's variables");
    return false;
}

// A text operand: in a checked program it must be a pool text, the empty
// text, or a text stored in the program and ended inside it.
template <class C>
bool TextOk(AI_st_Engine* e, const C* s) {
    if (e->m_ucFault) return false;
    if (!s) {
        AI_fn_vFault(e, "a text operand is null");
        return false;
    }
    if (!Checked(e) || static_cast<const void*>(s) == AI_fn_szEmptyText() ||
        static_cast<const void*>(s) == AI_fn_wszEmptyText())
        return true;
    if (reinterpret_cast<uintptr_t>(s) % alignof(C)) {
        AI_fn_vFault(e, "a text operand is not a text");
        return false;
    }
    if (AI_fn_lPoolSlotOf(s) >= 0) {
        const auto* slotsEnd = reinterpret_cast<const C*>(AI_g_pstTempStringPool->m_acSlots + AI_k_PoolSlots);
        for (const C* c = s; c < slotsEnd; ++c)
            if (*c == 0) return true;
    }
    if (InRange(s, sizeof(C), e->m_pulCodeBegin, e->m_pulCodeEnd)) {
        const auto* end = reinterpret_cast<const C*>(e->m_pulCodeEnd);
        for (const C* c = s; c + 1 <= end; ++c)
            if (*c == 0) return true;
    }
    AI_fn_vFault(e, "a text operand is not a text");
    return false;
}

uint16_t TypeSize(uint8_t type) { return type < 128 ? AI_g_awTypeSize[type] : 0; }

int32_t S32(AI_Word w) { return int32_t(uint32_t(w)); }
AI_Word WordOfS32(int32_t v) { return AI_Word(uint32_t(v)); }
AI_Word WordOfU32(uint32_t v) { return AI_Word(v); }

template <class T> T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> void Store(void* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// Words of the program from the node on (at least 1), or 0 when the node
// lies outside it; unchecked programs have no end.
[[gnu::always_inline]] inline size_t InterpWordsLeft(const AI_st_Engine* e, const uint32_t* node) {
    if (!e->m_pulCodeBegin) return ~size_t(0);
    const auto a = reinterpret_cast<uintptr_t>(node);
    const auto b = reinterpret_cast<uintptr_t>(e->m_pulCodeBegin);
    const auto z = reinterpret_cast<uintptr_t>(e->m_pulCodeEnd);
    if (a < b || a >= z) return 0;
    return (z - a) / sizeof(uint32_t);
}

// Leaves (constants and plain locals) are about half the nodes a program
// evaluates: their parent reads them here, without the call through the
// dispatcher. A leaf is taken here only when none of the checks of the full
// path could fire (the run is sound, the node lies in the program, nesting
// and stack have room, the local lies in the value stack); anything else,
// faults included, goes the full way and reports as before.
// The header lies in the program, 'words' words from its end.
[[gnu::always_inline]] inline const uint32_t* InterpLeafAt(AI_st_Engine* e, const uint32_t* node, size_t words) {
    if (e->m_uwEvalDepth >= AI_k_MaxEvalDepth || e->m_pulStackTop >= e->m_pulStackEnd) return nullptr;
    const uint32_t header = *node;
    const uint8_t byte0 = uint8_t(header);
    const uint16_t op = uint16_t(header >> 16);
    const uint32_t kind = (header >> 8) & 0x3F;
    // Tests in the order of how common the leaves are: branches the
    // processor predicts better than one jump through a table.
    if (kind == 1) {   // constant
        if (byte0 == AI_k_TypeS32 || byte0 == AI_k_TypeU32 || (byte0 == AI_k_TypeFloat && op != 0xFFFF)) {
            if (words < 2) return nullptr;
            *e->m_pulStackTop++ = node[1];
            return node + 2;
        }
        switch (byte0) {
            case AI_k_TypeBool: *e->m_pulStackTop++ = op != 0; return node + 1;
            case AI_k_TypeS8:
            case AI_k_TypeS16: *e->m_pulStackTop++ = AI_Word(uint32_t(int32_t(int16_t(op)))); return node + 1;
            case AI_k_TypeU8:
            case AI_k_TypeU16:
            case AI_k_TypeKey16: *e->m_pulStackTop++ = op; return node + 1;
            case AI_k_TypeFloat: *e->m_pulStackTop++ = 0; return node + 1;   // 0xFFFF: the bits of 0.0f
            default: return nullptr;
        }
    }
    if (kind == 2 || kind == 7) {   // a local's value or address
        if (e->m_ucIndexed || op == 0x7FFF) return nullptr;
        const uint8_t type = byte0 & 0x7F;
        uint32_t size;
        if (type == AI_k_TypeS32 || type == AI_k_TypeU32 || type == AI_k_TypeFloat) size = 4;
        else if (type == AI_k_TypeVector) size = 12;
        else if (type == AI_k_TypeBool || type == AI_k_TypeS8 || type == AI_k_TypeU8) size = 1;
        else if (type == AI_k_TypeS16 || type == AI_k_TypeU16 || type == AI_k_TypeKey16) size = 2;
        else return nullptr;
        auto* p = reinterpret_cast<uint8_t*>(e->m_pulFrameBase) + int16_t(op);
        const auto a = reinterpret_cast<uintptr_t>(p);
        const auto b = reinterpret_cast<uintptr_t>(e->m_pulStackBase);
        const auto z = reinterpret_cast<uintptr_t>(e->m_pulStackEnd);
        if (a < b || a > z || size > z - a) return nullptr;
        AI_Word* top = e->m_pulStackTop;
        if (header & 0x0400) {   // kind 7
            *top = AI_k_StackWordTag | AI_Word(a - b);
            e->m_pulStackTop = top + 1;
            return node + 1;
        }
        if (size == 4) {
            *top = Load<uint32_t>(p);
            e->m_pulStackTop = top + 1;
            return node + 1;
        }
        switch (type) {
            case AI_k_TypeBool: case AI_k_TypeU8: *top = *p; break;
            case AI_k_TypeS8: *top = AI_Word(uint32_t(int32_t(int8_t(*p)))); break;
            case AI_k_TypeS16: *top = AI_Word(uint32_t(int32_t(Load<int16_t>(p)))); break;
            case AI_k_TypeU16: case AI_k_TypeKey16: *top = Load<uint16_t>(p); break;
            case AI_k_TypeVector:
                if (e->m_pulStackEnd - top < 3) return nullptr;
                std::memmove(top, p, 12);   // a local may lie where the value goes
                e->m_pulStackTop = top + 3;
                return node + 1;
            default: *top = Load<uint32_t>(p); break;
        }
        e->m_pulStackTop = top + 1;
        return node + 1;
    }
    return nullptr;
}

[[gnu::always_inline]] inline const uint32_t* InterpLeaf(AI_st_Engine* e, const uint32_t* node) {
    if (e->m_ucFault) return nullptr;
    const size_t words = InterpWordsLeft(e, node);
    return words ? InterpLeafAt(e, node, words) : nullptr;
}

[[gnu::always_inline]] inline uint32_t IntBinary(AI_st_Engine* e, uint8_t op, uint32_t a, uint32_t b, bool isSigned,
                                                  bool* defined) {
    const int32_t sa = int32_t(a), sb = int32_t(b);
    *defined = true;
    // The operators of counters and loop tests before the table.
    if (op == 1) return a + b;
    if (op == 15) return isSigned ? sa < sb : a < b;
    switch (op) {
        case 1: return a + b;
        case 2: return a - b;
        case 3: return a * b;
        case 4:
        case 5:
            if (b == 0) {
                AI_fn_vFault(e, "integer division by zero");
                return 0;
            }
            if (isSigned) {
                if (sa == INT32_MIN && sb == -1) return op == 4 ? a : 0;   // wraps as the processor would
                return uint32_t(op == 4 ? sa / sb : sa % sb);
            }
            return op == 4 ? a / b : a % b;
        case 6: return a & b;
        case 7: return a | b;
        case 8: return a ^ b;
        case 9: return a << (b & 31);
        case 10: return isSigned ? uint32_t(sa >> (b & 31)) : a >> (b & 31);
        case 11: return (a != 0 && b != 0) ? 1 : 0;
        case 12: return (a != 0 || b != 0) ? 1 : 0;
        case 13: return uint32_t(AI_fn_lIntPower(sa, sb));
        case 14: return a == b;
        case 15: return isSigned ? sa < sb : a < b;
        case 16: return isSigned ? sa > sb : a > b;
        case 17: return isSigned ? sa <= sb : a <= b;
        case 18: return isSigned ? sa >= sb : a >= b;
        case 19: return a != b;
        default: *defined = false; return a;
    }
}

inline float InterpFloat(AI_Word w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}
inline AI_Word InterpWord(float f) {
    AI_Word w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Operand words a binary node of these types takes from the stack when it is
// one of those computed in place below (integers, floats, vectors with a
// vector or a float); 0 for the others.
[[gnu::always_inline]] inline uint32_t InterpInPlaceWords(uint8_t op, uint8_t lt, uint8_t rt) {
    if (op == 11 || op == 12) return 0;   // short-circuit operators read between their operands
    switch (lt) {
        case AI_k_TypeS32: case AI_k_TypeU32: case AI_k_TypeKey16: return 2;
        case AI_k_TypeFloat: return rt == AI_k_TypeFloat ? 2 : 0;
        case AI_k_TypeVector: return rt == AI_k_TypeVector ? 6 : rt == AI_k_TypeFloat ? 4 : 0;
        default: return 0;
    }
}

// Computes a binary operator whose operands lie at 'at' (left first, the
// words InterpInPlaceWords gives) and leaves its result there; returns the
// new stack top. Results are those of the general path in AI_fn_pEvalBinary.
[[gnu::always_inline]] inline AI_Word* InterpBinaryInPlace(AI_st_Engine* e, uint8_t op, uint8_t lt, uint8_t rt,
                                                             AI_Word* at) {
    if (lt == AI_k_TypeFloat) {
        const float a = InterpFloat(at[0]), b = InterpFloat(at[1]);
        AI_Word r;
        switch (op) {
            case 1: r = InterpWord(a + b); break;
            case 2: r = InterpWord(a - b); break;
            case 3: r = InterpWord(a * b); break;
            case 4: r = InterpWord(a / b); break;
            case 14: r = a == b; break;
            case 15: r = a < b; break;
            case 16: r = a > b; break;
            case 17: r = a <= b; break;
            case 18: r = a >= b; break;
            case 19: r = !(a == b); break;
            default: r = at[0]; break;
        }
        at[0] = r;
        return at + 1;
    }
    if (lt == AI_k_TypeVector) {
        MATH_st_Vector a, rv{0, 0, 0};
        std::memcpy(&a, at, sizeof a);
        float rf = 0;
        if (rt == AI_k_TypeVector) std::memcpy(&rv, at + 3, sizeof rv);
        else rf = InterpFloat(at[3]);
        MATH_st_Vector r = a;
        switch (op) {
            case 1: if (rt == AI_k_TypeVector) r = {a.x + rv.x, a.y + rv.y, a.z + rv.z}; break;
            case 2: if (rt == AI_k_TypeVector) r = {a.x - rv.x, a.y - rv.y, a.z - rv.z}; break;
            case 3:
                if (rt == AI_k_TypeVector) r = {a.x * rv.x, a.y * rv.y, a.z * rv.z};
                else r = {a.x * rf, a.y * rf, a.z * rf};
                break;
            case 4:
                if (rt != AI_k_TypeVector) {
                    const float f = 1.0f / rf;
                    r = {a.x * f, a.y * f, a.z * f};
                }
                break;
            case 14: case 19: {
                const bool same = std::memcmp(&a, &rv, sizeof(a)) == 0;
                at[0] = op == 14 ? same : !same;
                return at + 1;
            }
            default: break;
        }
        std::memcpy(at, &r, sizeof r);
        return at + 3;
    }
    bool defined;
    const uint32_t r = IntBinary(e, op, uint32_t(at[0]), uint32_t(at[1]), lt != AI_k_TypeU32, &defined);
    if (e->m_ucFault) return at;   // as the pops before the fault left it
    at[0] = AI_Word(r);
    return at + 1;
}

// A binary operator on two leaves (the loop tests, counters and vector steps
// of most programs), evaluated as a leaf is. When either operand is not a
// leaf the left one's push is undone and the node goes the full way: leaves
// have no other effect, so evaluating them again is harmless.
[[gnu::always_inline]] inline const uint32_t* InterpBinaryOfLeaves(AI_st_Engine* e, const uint32_t* node) {
    const uint32_t header = *node;
    const uint8_t op = uint8_t(header);
    const uint8_t lt = uint8_t(header >> 16);
    const uint8_t rt = uint8_t(header >> 24);
    const uint32_t words = InterpInPlaceWords(op, lt, rt);
    if (!words || e->m_uwEvalDepth + 1 >= AI_k_MaxEvalDepth) return nullptr;
    AI_Word* const before = e->m_pulStackTop;
    const uint32_t* next = InterpLeaf(e, node + 1);
    if (!next) return nullptr;
    next = InterpLeaf(e, next);
    if (!next || e->m_pulStackTop - before != ptrdiff_t(words)) {
        e->m_pulStackTop = before;
        return nullptr;
    }
    e->m_pulStackTop = InterpBinaryInPlace(e, op, lt, rt, before);
    return next;
}

// Evaluates a sub-node: leaves and operators on leaves here, the rest
// through the dispatcher.
[[gnu::always_inline]] inline const uint32_t* Eval(AI_st_Engine* e, const uint32_t* node) {
    if (!e->m_ucFault) {
        // The header must lie in the program before it is read.
        if (const size_t words = InterpWordsLeft(e, node)) {
            if (((*node >> 8) & 0x3F) == 14) {
                if (const uint32_t* next = InterpBinaryOfLeaves(e, node)) return next;
            } else if (const uint32_t* next = InterpLeafAt(e, node, words)) {
                return next;
            }
        }
    }
    return AI_fn_pEvaluateNode(e, node);
}

void PushVector(AI_st_Engine* e, const MATH_st_Vector& v) { AI_fn_vPushWords(e, &v, sizeof(v)); }

MATH_st_Vector PopVector(AI_st_Engine* e) {
    MATH_st_Vector v{0, 0, 0};
    AI_fn_vPopBytes(e, &v, sizeof(v));
    return v;
}

MATH_st_Matrix PopMatrix(AI_st_Engine* e) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    AI_fn_vPopBytes(e, &m, sizeof(m));
    return m;
}

MATH_st_Vector Scale(const MATH_st_Vector& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

// Element address of an indexed access, or the variable itself; a bit array
// gives the byte and bit. The element must stay inside [begin, end).
struct Access {
    uint8_t* p;
    int bit;   // -1: not a bit
};

bool Resolve(AI_st_Engine* e, uint8_t* p, uint32_t size, Access* out, const void* begin, const void* end) {
    out->p = p;
    out->bit = -1;
    if (e->m_ucIndexed) {
        e->m_ucIndexed = 0;
        if (e->m_ucElementSize == 0) {
            out->p = p + e->m_uwIndex / 8;
            out->bit = e->m_uwIndex % 8;
            size = 1;
        } else {
            out->p = p + size_t(e->m_uwIndex) * e->m_ucElementSize;
        }
    }
    if (begin && !InRange(out->p, size, begin, end)) {
        AI_fn_vFault(e, "a variable lies outside its block");
        return false;
    }
    return !e->m_ucFault;
}

// Pushes the value (kinds 2-4) or the address (kinds 7-9) of a variable.
void PushVariable(AI_st_Engine* e, const Access& a, uint8_t type, bool address) {
    if (a.bit >= 0) {
        if (address) {
            AI_fn_vPushWord(e, PW(e, a.p));
            AI_fn_vPushWord(e, AI_Word(a.bit));
        } else {
            AI_fn_vPushWord(e, (*a.p >> a.bit) & 1);
        }
        return;
    }
    if (!address) {
        AI_fn_vPushTyped(e, a.p, type);
        return;
    }
    AI_fn_vPushWord(e, PW(e, a.p));
    if (type == AI_k_TypeBlock) {
        AI_fn_vPushWord(e, AI_g_awTypeSize[AI_k_TypeBlock]);
        ++e->m_ucBlockCount;
    }
}

// Table of sizes, as variables are laid out: texts, references and
// by-reference forms are one 4-byte pointer word.
struct TypeSizeInit {
    TypeSizeInit() {
        const uint16_t base[] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 12, 64, 4};
        for (int i = 0; i < 12; ++i) AI_g_awTypeSize[i] = base[i];
        for (int i = 12; i <= 24; ++i) AI_g_awTypeSize[i] = 4;
        AI_g_awTypeSize[32] = 2;
        AI_g_awTypeSize[33] = 4;
        AI_g_awTypeSize[34] = 4;
        for (int i = 0x41; i <= 0x57; ++i) AI_g_awTypeSize[i] = 4;
        for (int i = 0x60; i <= 0x63; ++i) AI_g_awTypeSize[i] = 4;
    }
};

}  // namespace

uint16_t AI_g_awTypeSize[128];
static TypeSizeInit g_typeSizeInit;

const uint8_t AI_g_aucNativeArgCount[64] = {
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 1, 0};

const AI_tdpfnEvaluator AI_g_aNodeEvaluators[64] = {
    AI_fn_pEvalNop,        AI_fn_pEvalConstant,          AI_fn_pEvalLocal,          AI_fn_pEvalInstanceVariable,
    AI_fn_pEvalModelVariable,    AI_fn_pEvalNop,         AI_fn_pEvalNop,      AI_fn_pEvalLocal,
    AI_fn_pEvalInstanceVariable, AI_fn_pEvalModelVariable,     AI_fn_pEvalOwner,          AI_fn_pEvalWorldObject,
    AI_fn_pEvalAssign,           AI_fn_pEvalUnary,             AI_fn_pEvalBinary,         AI_fn_pEvalNativeCall,
    AI_fn_pEvalFunctionCall,     AI_fn_pEvalChangeProcedure,   AI_fn_pEvalConvert,        AI_fn_pEvalNop,
    AI_fn_pEvalWait,             AI_fn_pEvalIndex,             AI_fn_pEvalOtherObject,    AI_fn_pEvalJumpIfFalse,
    AI_fn_pEvalJump,             AI_fn_pEvalReturn,            AI_fn_pEvalSequence,       AI_fn_pEvalEveryNFrames,
    AI_fn_pEvalExpression,     AI_fn_pEvalCase,      AI_fn_pEvalIndex2D,        nullptr,
    AI_fn_pEvalPeriodic,         AI_fn_pEvalFirstCall,
};

// ---- Faults ---------------------------------------------------------------------

void AI_fn_vFault(AI_st_Engine* e, const char* szWhat) {
    if (e->m_ucFault) return;   // one message per run
    // Faulty code stops every run of it, frame after frame: its procedure
    // says so the first time only.
    auto* procedure = const_cast<AI_st_Procedure*>(e->m_pstProcedure);
    if (!procedure || !__atomic_exchange_n(&procedure->m_ucFaultReported, 1, __ATOMIC_RELAXED))
        DBG_fn_vError("AI: run stopped: %s\n", szWhat);
    e->m_ucFault = 1;
    e->m_ucStop = 1;
}

void AI_fn_vBeginRun(AI_st_Engine* e, const uint32_t* pulCodeBegin, const uint32_t* pulCodeEnd) {
    ++g_ullInterpFastRun;   // 64 bits: never wraps
    e->m_ucFault = 0;
    e->m_uwEvalDepth = 0;
    e->m_ulNodeBudget = AI_k_NodeBudget;
    e->m_pulCodeBegin = pulCodeBegin && pulCodeEnd ? pulCodeBegin : nullptr;
    e->m_pulCodeEnd = pulCodeBegin && pulCodeEnd ? pulCodeEnd : nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
        e->m_apstReachedInstances[i] = nullptr;
        e->m_apstReachedModels[i] = nullptr;
    }
    e->m_ucReachedNext = 0;
}

// ---- Value stack ------------------------------------------------------------------

void AI_fn_vPushWord(AI_st_Engine* e, AI_Word w) {
    if (e->m_ucFault) return;
    if (e->m_pulStackTop >= e->m_pulStackEnd) {
        AI_fn_vFault(e, "value stack overflow");
        return;
    }
    *e->m_pulStackTop++ = w;
}

void AI_fn_vPushFloat(AI_st_Engine* e, float f) { AI_fn_vPushWord(e, AI_fn_ulFloatWord(f)); }
void AI_fn_vPushVector(AI_st_Engine* e, const MATH_st_Vector* v) { AI_fn_vPushWords(e, v, sizeof(*v)); }
void AI_fn_vPushMatrix(AI_st_Engine* e, const MATH_st_Matrix* m) { AI_fn_vPushWords(e, m, sizeof(*m)); }

void AI_fn_vPushWords(AI_st_Engine* e, const void* src, uint32_t bytes) {
    if (e->m_ucFault) return;
    const uint32_t words = AI_fn_ulWordsOf(bytes);
    if (size_t(e->m_pulStackEnd - e->m_pulStackTop) < words) {
        AI_fn_vFault(e, "value stack overflow");
        return;
    }
    if (words) e->m_pulStackTop[words - 1] = 0;
    if (bytes) std::memmove(e->m_pulStackTop, src, bytes);
    e->m_pulStackTop += words;
}

AI_Word AI_fn_ulPopWord(AI_st_Engine* e) {
    if (e->m_ucFault) return 0;
    if (e->m_pulStackTop <= e->m_pulStackBase) {
        AI_fn_vFault(e, "value stack underflow");
        return 0;
    }
    return *--e->m_pulStackTop;
}

float AI_fn_fPopFloat(AI_st_Engine* e) { return AI_fn_fWordFloat(AI_fn_ulPopWord(e)); }
void AI_fn_vPopVector(AI_st_Engine* e, MATH_st_Vector* v) { AI_fn_vPopBytes(e, v, sizeof(*v)); }
void AI_fn_vPopMatrix(AI_st_Engine* e, MATH_st_Matrix* m) { AI_fn_vPopBytes(e, m, sizeof(*m)); }

void AI_fn_vPopBytes(AI_st_Engine* e, void* dst, uint32_t bytes) {
    if (e->m_ucFault) return;
    const uint32_t words = AI_fn_ulWordsOf(bytes);
    if (size_t(e->m_pulStackTop - e->m_pulStackBase) < words) {
        AI_fn_vFault(e, "value stack underflow");
        return;
    }
    e->m_pulStackTop -= words;
    if (bytes) std::memmove(dst, e->m_pulStackTop, bytes);
}

void AI_fn_vPopBlockToDestination(AI_st_Engine* e) {
    const uint32_t size = uint32_t(AI_fn_ulPopWord(e));
    const uint32_t words = AI_fn_ulWordsOf(size);
    if (e->m_ucFault) return;
    if (size_t(e->m_pulStackTop - e->m_pulStackBase) < size_t(words) + 2) {
        AI_fn_vFault(e, "value stack underflow");
        return;
    }
    AI_Word* data = e->m_pulStackTop - words;
    const uint32_t destSize = uint32_t(data[-1]);
    void* dest = WP(e, data[-2]);
    e->m_pulStackTop = data - 2;
    const uint32_t n = size < destSize ? size : destSize;
    if (n && Writable(e, dest, n)) std::memmove(dest, data, n);
}

AI_Word AI_fn_ulPeekWord(const AI_st_Engine* e, uint32_t below) {
    if (size_t(e->m_pulStackTop - e->m_pulStackBase) <= below) return 0;
    return e->m_pulStackTop[-1 - ptrdiff_t(below)];
}

float AI_fn_fPeekFloat(const AI_st_Engine* e, uint32_t below) { return AI_fn_fWordFloat(AI_fn_ulPeekWord(e, below)); }

MATH_st_Vector* AI_fn_pPeekVector(AI_st_Engine* e, uint32_t below) {
    const uint32_t words = AI_fn_ulWordsOf(sizeof(MATH_st_Vector));
    if (size_t(e->m_pulStackTop - e->m_pulStackBase) < below + words) return nullptr;
    return reinterpret_cast<MATH_st_Vector*>(e->m_pulStackTop - below - words);
}

MATH_st_Matrix* AI_fn_pPeekMatrix(AI_st_Engine* e, uint32_t below) {
    const uint32_t words = AI_fn_ulWordsOf(sizeof(MATH_st_Matrix));
    if (size_t(e->m_pulStackTop - e->m_pulStackBase) < below + words) return nullptr;
    return reinterpret_cast<MATH_st_Matrix*>(e->m_pulStackTop - below - words);
}

AI_Word AI_fn_ulTopWord(const AI_st_Engine* e) { return AI_fn_ulPeekWord(e, 0); }

void AI_fn_vSetTopWord(AI_st_Engine* e, AI_Word w) {
    if (e->m_pulStackTop > e->m_pulStackBase) e->m_pulStackTop[-1] = w;
}

void AI_fn_vSetTopFloat(AI_st_Engine* e, float f) { AI_fn_vSetTopWord(e, AI_fn_ulFloatWord(f)); }

void AI_fn_vDropWords(AI_st_Engine* e, uint32_t words) {
    if (size_t(e->m_pulStackTop - e->m_pulStackBase) < words) {
        AI_fn_vFault(e, "value stack underflow");
        e->m_pulStackTop = e->m_pulStackBase;
        return;
    }
    e->m_pulStackTop -= words;
}

bool AI_fn_bInValueStack(const AI_st_Engine* e, const void* p) { return InStack(e, p, 1); }

int32_t AI_fn_lLoadTyped(const void* p, uint8_t type) {
    switch (type) {
        case AI_k_TypeBool: return Load<uint8_t>(p) != 0;
        case AI_k_TypeS8: return Load<int8_t>(p);
        case AI_k_TypeU8: return Load<uint8_t>(p);
        case AI_k_TypeS16: return Load<int16_t>(p);
        case AI_k_TypeU16: return Load<uint16_t>(p);
        case AI_k_TypeS32:
        case AI_k_TypeU32: return Load<int32_t>(p);
        default: return 0;
    }
}

void AI_fn_vStoreTyped(void* p, uint8_t type, int32_t v) {
    switch (type) {
        case AI_k_TypeBool: Store<uint8_t>(p, v != 0); break;
        case AI_k_TypeS8:
        case AI_k_TypeU8: Store<uint8_t>(p, uint8_t(v)); break;
        case AI_k_TypeS16:
        case AI_k_TypeU16: Store<uint16_t>(p, uint16_t(v)); break;
        case AI_k_TypeS32:
        case AI_k_TypeU32: Store<int32_t>(p, v); break;
        default: break;
    }
}

void AI_fn_vPushTyped(AI_st_Engine* e, const void* p, uint8_t type) {
    type &= 0x7F;
    switch (type) {
        case AI_k_TypeBool:
        case AI_k_TypeU8: AI_fn_vPushWord(e, Load<uint8_t>(p)); return;
        case AI_k_TypeS8: AI_fn_vPushWord(e, WordOfS32(Load<int8_t>(p))); return;
        case AI_k_TypeS16: AI_fn_vPushWord(e, WordOfS32(Load<int16_t>(p))); return;
        case AI_k_TypeU16:
        case AI_k_TypeKey16: AI_fn_vPushWord(e, Load<uint16_t>(p)); return;
        case AI_k_TypeS32: AI_fn_vPushWord(e, WordOfS32(Load<int32_t>(p))); return;
        case AI_k_TypeBlock: {
            const uint32_t size = AI_g_awTypeSize[AI_k_TypeBlock];
            AI_fn_vPushWords(e, p, size);
            AI_fn_vPushWord(e, size);
            ++e->m_ucBlockCount;
            return;
        }
        default: break;
    }
    const uint32_t size = TypeSize(type);
    if (size == 4) AI_fn_vPushWord(e, Load<uint32_t>(p));
    else AI_fn_vPushWords(e, p, size);
}

int32_t AI_fn_lIntPower(int32_t a, int32_t n) {
    uint32_t r = uint32_t(a);
    for (int32_t i = 1; i < n; ++i) r *= uint32_t(a);
    return n < 1 ? 1 : int32_t(r);
}

// ---- Dispatch ----------------------------------------------------------------------

namespace {

// The evaluator of each kind called by name rather than through the table:
// the compiler sees the callee and the branch predictor gets one site per
// kind. Must name the same function as AI_g_aNodeEvaluators for every kind.
inline const uint32_t* InterpDispatch(AI_st_Engine* e, const uint32_t* node, uint32_t kind) {
    // The statements of loops first, as tests the processor predicts well.
    if (kind == 12) return AI_fn_pEvalAssign(e, node);
    if (kind == 23) return AI_fn_pEvalJumpIfFalse(e, node);
    if (kind == 24) return node + int16_t(AI_fn_uwNodeOperand(*node));   // as AI_fn_pEvalJump
    switch (kind) {
        case 0: case 5: case 6: case 19: return AI_fn_pEvalNop(e, node);
        case 1: return AI_fn_pEvalConstant(e, node);
        case 2: case 7: return AI_fn_pEvalLocal(e, node);
        case 3: case 8: return AI_fn_pEvalInstanceVariable(e, node);
        case 4: case 9: return AI_fn_pEvalModelVariable(e, node);
        case 10: return AI_fn_pEvalOwner(e, node);
        case 11: return AI_fn_pEvalWorldObject(e, node);
        case 12: return AI_fn_pEvalAssign(e, node);
        case 13: return AI_fn_pEvalUnary(e, node);
        case 14: return AI_fn_pEvalBinary(e, node);
        case 15: return AI_fn_pEvalNativeCall(e, node);
        case 16: return AI_fn_pEvalFunctionCall(e, node);
        case 17: return AI_fn_pEvalChangeProcedure(e, node);
        case 18: return AI_fn_pEvalConvert(e, node);
        case 20: return AI_fn_pEvalWait(e, node);
        case 21: return AI_fn_pEvalIndex(e, node);
        case 22: return AI_fn_pEvalOtherObject(e, node);
        case 23: return AI_fn_pEvalJumpIfFalse(e, node);
        case 24: return AI_fn_pEvalJump(e, node);
        case 25: return AI_fn_pEvalReturn(e, node);
        case 26: return AI_fn_pEvalSequence(e, node);
        case 27: return AI_fn_pEvalEveryNFrames(e, node);
        case 28: return AI_fn_pEvalExpression(e, node);
        case 29: return AI_fn_pEvalCase(e, node);
        case 30: return AI_fn_pEvalIndex2D(e, node);
        case 32: return AI_fn_pEvalPeriodic(e, node);
        case 33: return AI_fn_pEvalFirstCall(e, node);
        default: return nullptr;
    }
}

[[gnu::always_inline]] inline const uint32_t* InterpNode(AI_st_Engine* e, const uint32_t* node) {
    if (e->m_ucFault || !NodeOk(e, node, 1)) return node;
    const uint32_t kind = AI_fn_ucNodeKind(*node);
    if (!AI_g_aNodeEvaluators[kind]) {
        AI_fn_vFault(e, "a node kind without an evaluator");
        return node;
    }
    if (e->m_uwEvalDepth >= AI_k_MaxEvalDepth) {
        AI_fn_vFault(e, "nodes nested too deep");
        return node;
    }
    ++e->m_uwEvalDepth;
    const uint32_t* next = InterpDispatch(e, node, kind);
    --e->m_uwEvalDepth;
    return next;
}

// ---- Decoded statements ------------------------------------------------------------
//
// The statements of tight loops (a test of two leaves, an integer assignment
// of a leaf or of an operator on two leaves, a vector assignment of a vector
// local or of a vector local with a vector or a float, a jump) are decoded
// once into a small cache beside the program and run from there without
// walking their nodes; the stored program is only read, never changed.
//
// An entry keeps the words it was decoded from and is used only while the
// program still holds exactly those words at that address inside the running
// program's bounds, so a program that is changed, freed, reloaded or moved by
// a compaction is simply decoded again. A run cannot write into its program
// (its writes go to the value stack and variable blocks only), so an entry
// compared once in a run is not compared again until the next run begins.
//
// An entry runs only when none of the full path's checks could fire: the run
// is sound, nesting and stack have room, no indexed access is pending, every
// local it reads or writes lies in the frame below the stack top, and no
// division by zero is due. Anything else takes the full path, which gives its
// usual single message. The node budget and the check for a statement that
// loops on itself apply to decoded statements as to the others.

enum : uint8_t {
    kInterpFastNone = 0,     // decoded: take the full path
    kInterpFastJump,
    kInterpFastJumpIfFalse,
    kInterpFastAssign,
    kInterpFastAssignVector,
};

enum : uint8_t {
    kInterpLeafConst = 0,
    kInterpLeafU32,
    kInterpLeafU8,
    kInterpLeafS8,
    kInterpLeafS16,
    kInterpLeafU16,
};

struct InterpFastLeaf {
    uint8_t load;      // kInterpLeaf*
    int32_t offset;    // from the frame base, for locals
    uint32_t value;    // constants
};

// A value: one leaf, or an integer operator on two leaves.
struct InterpFastValue {
    uint8_t binary;    // 0: the leaf 'a' alone; else the operator
    bool isSigned;
    InterpFastLeaf a, b;
};

constexpr uint32_t kInterpFastMaxWords = 8;
constexpr uint32_t kInterpFastEntries = 256;

struct alignas(128) InterpFastStatement {   // a power of two: the index is a shift
    const uint32_t* node;      // the entry's address; null: empty
    uint64_t run;              // the run in which its words were last compared
    uint32_t words;            // words decoded from node on (1 at least)
    uint32_t expect[kInterpFastMaxWords];
    uint8_t shape;             // kInterpFast*
    uint8_t assignOp;
    uint8_t assignType;
    int32_t destOffset;
    int32_t spanBegin, spanEnd;   // bytes from the frame base the locals cover
    InterpFastValue value;     // vectors: 'a' the left vector local, 'b' the right leaf
    bool rightVector;          // vectors: the right leaf is a vector local
    const uint32_t* target;    // jumps: where a jump goes
};

// One cache per thread: each engine record is run by one thread at a time,
// and entries hold nothing of an engine record.
thread_local InterpFastStatement g_astInterpFast[kInterpFastEntries];

struct InterpFastDecoder {
    const uint32_t* end;
    int32_t spanBegin = INT32_MAX, spanEnd = INT32_MIN;

    void Span(int32_t offset, uint32_t size) {
        if (offset < spanBegin) spanBegin = offset;
        if (offset + int32_t(size) > spanEnd) spanEnd = offset + int32_t(size);
    }

    // A one-word value leaf at p (a constant or a local's value); words used, 0 when not one.
    uint32_t Leaf(const uint32_t* p, InterpFastLeaf* leaf) {
        if (p >= end) return 0;
        const uint32_t h = *p;
        const uint8_t byte0 = uint8_t(h);
        const uint16_t op = uint16_t(h >> 16);
        const uint32_t kind = (h >> 8) & 0x3F;
        leaf->offset = 0;
        leaf->value = 0;
        if (kind == 1) {
            leaf->load = kInterpLeafConst;
            if (byte0 == AI_k_TypeS32 || byte0 == AI_k_TypeU32 || (byte0 == AI_k_TypeFloat && op != 0xFFFF)) {
                if (end - p < 2) return 0;
                leaf->value = p[1];
                return 2;
            }
            switch (byte0) {
                case AI_k_TypeBool: leaf->value = op != 0; return 1;
                case AI_k_TypeS8: case AI_k_TypeS16: leaf->value = uint32_t(int32_t(int16_t(op))); return 1;
                case AI_k_TypeU8: case AI_k_TypeU16: case AI_k_TypeKey16: leaf->value = op; return 1;
                case AI_k_TypeFloat: return 1;   // 0xFFFF: 0.0f
                default: return 0;
            }
        }
        if (kind != 2 || op == 0x7FFF) return 0;
        uint32_t size;
        switch (byte0 & 0x7F) {
            case AI_k_TypeS32: case AI_k_TypeU32: case AI_k_TypeFloat: leaf->load = kInterpLeafU32; size = 4; break;
            case AI_k_TypeBool: case AI_k_TypeU8: leaf->load = kInterpLeafU8; size = 1; break;
            case AI_k_TypeS8: leaf->load = kInterpLeafS8; size = 1; break;
            case AI_k_TypeS16: leaf->load = kInterpLeafS16; size = 2; break;
            case AI_k_TypeU16: case AI_k_TypeKey16: leaf->load = kInterpLeafU16; size = 2; break;
            default: return 0;
        }
        leaf->offset = int16_t(op);
        Span(leaf->offset, size);
        return 1;
    }

    // A leaf, or an integer operator (not a short-circuit one) on two leaves.
    uint32_t Value(const uint32_t* p, InterpFastValue* v) {
        if (p >= end) return 0;
        const uint32_t h = *p;
        v->binary = 0;
        v->isSigned = false;
        v->b = InterpFastLeaf{};
        if (((h >> 8) & 0x3F) != 14) return Leaf(p, &v->a);
        const uint8_t op = uint8_t(h);
        const uint8_t lt = uint8_t(h >> 16);
        if (op == 0 || op == 11 || op == 12) return 0;
        if (lt != AI_k_TypeS32 && lt != AI_k_TypeU32 && lt != AI_k_TypeKey16) return 0;
        const uint32_t left = Leaf(p + 1, &v->a);
        if (!left) return 0;
        const uint32_t right = Leaf(p + 1 + left, &v->b);
        if (!right) return 0;
        v->binary = op;
        v->isSigned = lt != AI_k_TypeU32;
        return 1 + left + right;
    }

    // A vector local's value at p.
    uint32_t VectorLocal(const uint32_t* p, InterpFastLeaf* leaf) {
        if (p >= end) return 0;
        const uint32_t h = *p;
        const uint16_t op = uint16_t(h >> 16);
        if (((h >> 8) & 0x3F) != 2 || (uint8_t(h) & 0x7F) != AI_k_TypeVector || op == 0x7FFF) return 0;
        leaf->load = kInterpLeafU32;
        leaf->offset = int16_t(op);
        leaf->value = 0;
        Span(leaf->offset, 12);
        return 1;
    }

    // v op= w, v op= a * f and the like into a vector local: the assignment
    // operators 1 to 4 with a vector value, the value a vector local or one of
    // the binary operators that keep a vector (1, 2, 3 with a vector; 3, 4
    // with a float).
    uint32_t VectorAssign(const uint32_t* node, InterpFastStatement* s) {
        const uint32_t h = *node;
        const uint8_t op = uint8_t(h);
        if (op < 1 || op > 4 || uint8_t(h >> 24) != AI_k_TypeVector || node + 1 >= end) return 0;
        const uint32_t d = node[1];
        if (((d >> 8) & 0x3F) != 7 || (uint8_t(d) & 0x7F) != AI_k_TypeVector || uint16_t(d >> 16) == 0x7FFF)
            return 0;
        s->destOffset = int16_t(uint16_t(d >> 16));
        Span(s->destOffset, 12);
        InterpFastValue* v = &s->value;
        v->isSigned = false;
        v->b = InterpFastLeaf{};
        s->rightVector = false;
        const uint32_t* p = node + 2;
        if (p >= end) return 0;
        uint32_t value;
        if (((*p >> 8) & 0x3F) != 14) {
            v->binary = 0;
            value = VectorLocal(p, &v->a);
        } else {
            const uint8_t bop = uint8_t(*p);
            const uint8_t lt = uint8_t(*p >> 16);
            const uint8_t rt = uint8_t(*p >> 24);
            s->rightVector = rt == AI_k_TypeVector;
            if (lt != AI_k_TypeVector || (rt != AI_k_TypeVector && rt != AI_k_TypeFloat)) return 0;
            if (s->rightVector ? (bop < 1 || bop > 3) : (bop < 3 || bop > 4)) return 0;
            const uint32_t left = VectorLocal(p + 1, &v->a);
            if (!left) return 0;
            const uint32_t right = s->rightVector ? VectorLocal(p + 1 + left, &v->b) : Leaf(p + 1 + left, &v->b);
            if (!right) return 0;
            v->binary = bop;
            value = 1 + left + right;
        }
        if (!value) return 0;
        s->shape = kInterpFastAssignVector;
        s->assignOp = op;
        s->assignType = AI_k_TypeVector;
        return 2 + value;
    }

    // The statement at node, inside [.., end); false when it is not one of the shapes.
    bool Statement(const uint32_t* node, InterpFastStatement* s) {
        const uint32_t h = *node;
        const uint16_t op = uint16_t(h >> 16);
        uint32_t words = 0;
        switch ((h >> 8) & 0x3F) {
            case 24:
                s->shape = kInterpFastJump;
                s->target = node + int16_t(op);
                words = 1;
                break;
            case 23: {
                const uint32_t cond = Value(node + 1, &s->value);
                if (!cond) return false;
                s->shape = kInterpFastJumpIfFalse;
                s->target = node + op;
                words = 1 + cond;
                break;
            }
            case 12: {
                const uint8_t type = uint8_t(h >> 16);
                if (type == AI_k_TypeVector) {
                    words = VectorAssign(node, s);
                    if (!words) return false;
                    break;
                }
                if (type < AI_k_TypeS8 || type > AI_k_TypeU32 || node + 1 >= end) return false;
                // The destination: the address of a local.
                const uint32_t d = node[1];
                if (((d >> 8) & 0x3F) != 7 || uint16_t(d >> 16) == 0x7FFF) return false;
                uint32_t size;
                switch (uint8_t(d) & 0x7F) {
                    case AI_k_TypeS32: case AI_k_TypeU32: case AI_k_TypeFloat: size = 4; break;
                    case AI_k_TypeVector: size = 12; break;
                    case AI_k_TypeBool: case AI_k_TypeS8: case AI_k_TypeU8: size = 1; break;
                    case AI_k_TypeS16: case AI_k_TypeU16: case AI_k_TypeKey16: size = 2; break;
                    default: return false;
                }
                const uint32_t written = AI_g_awTypeSize[type];
                s->destOffset = int16_t(uint16_t(d >> 16));
                Span(s->destOffset, size > written ? size : written);
                const uint32_t value = Value(node + 2, &s->value);
                if (!value) return false;
                s->shape = kInterpFastAssign;
                s->assignOp = uint8_t(h);
                s->assignType = type;
                words = 2 + value;
                break;
            }
            default: return false;
        }
        if (words > kInterpFastMaxWords || size_t(end - node) < words) return false;
        s->words = words;
        for (uint32_t i = 0; i < words; ++i) s->expect[i] = node[i];
        s->spanBegin = spanBegin == INT32_MAX ? 0 : spanBegin;
        s->spanEnd = spanEnd == INT32_MIN ? 0 : spanEnd;
        return true;
    }
};

// The entry of a statement: decoded again when its words are not those at node.
[[gnu::noinline]] const InterpFastStatement* InterpFastDecode(const uint32_t* node, const uint32_t* end,
                                                                InterpFastStatement* s) {
    InterpFastDecoder decoder{end};
    if (!decoder.Statement(node, s)) {
        // Remembered by its header word alone, so that the full path is taken
        // at once next time.
        s->shape = kInterpFastNone;
        s->words = 1;
        s->expect[0] = *node;
    }
    s->node = node;
    s->run = g_ullInterpFastRun;
    return s;
}

[[gnu::always_inline]] inline uint32_t InterpFastLeafValue(const uint8_t* frame, const InterpFastLeaf& leaf) {
    // Constants and whole words first: tests that predict better than a table.
    if (leaf.load == kInterpLeafConst) return leaf.value;
    const uint8_t* p = frame + leaf.offset;
    if (leaf.load == kInterpLeafU32) return Load<uint32_t>(p);
    switch (leaf.load) {
        case kInterpLeafU8: return *p;
        case kInterpLeafS8: return uint32_t(int32_t(int8_t(*p)));
        case kInterpLeafS16: return uint32_t(int32_t(Load<int16_t>(p)));
        default: return Load<uint16_t>(p);
    }
}

// False when the operator would fault: the full path reports it.
[[gnu::always_inline]] inline bool InterpFastCompute(AI_st_Engine* e, const uint8_t* frame, const InterpFastValue& v,
                                                      uint32_t* out) {
    const uint32_t a = InterpFastLeafValue(frame, v.a);
    if (!v.binary) {
        *out = a;
        return true;
    }
    const uint32_t b = InterpFastLeafValue(frame, v.b);
    if ((v.binary == 4 || v.binary == 5) && b == 0) return false;
    bool defined;
    *out = IntBinary(e, v.binary, a, b, v.isSigned, &defined);
    return true;
}

// A vector assignment: the same operations in the same order as the full path.
[[gnu::always_inline]] inline void InterpFastAssignVector(const InterpFastStatement* s, uint8_t* frame) {
    const InterpFastValue& v = s->value;
    const MATH_st_Vector a = Load<MATH_st_Vector>(frame + v.a.offset);
    MATH_st_Vector value = a;
    if (v.binary) {
        if (s->rightVector) {
            const MATH_st_Vector b = Load<MATH_st_Vector>(frame + v.b.offset);
            switch (v.binary) {
                case 1: value = {a.x + b.x, a.y + b.y, a.z + b.z}; break;
                case 2: value = {a.x - b.x, a.y - b.y, a.z - b.z}; break;
                default: value = {a.x * b.x, a.y * b.y, a.z * b.z}; break;
            }
        } else {
            const float rf = InterpFloat(InterpFastLeafValue(frame, v.b));
            if (v.binary == 3) {
                value = {a.x * rf, a.y * rf, a.z * rf};
            } else {
                const float r = 1.0f / rf;
                value = {a.x * r, a.y * r, a.z * r};
            }
        }
    }
    uint8_t* p = frame + s->destOffset;
    MATH_st_Vector d = Load<MATH_st_Vector>(p);
    switch (s->assignOp) {
        case 1: d = value; break;
        case 2: d = {d.x + value.x, d.y + value.y, d.z + value.z}; break;
        case 3: d = {d.x - value.x, d.y - value.y, d.z - value.z}; break;
        default: d = {d.x * value.x, d.y * value.y, d.z * value.z}; break;
    }
    Store(p, d);
}

// The entry of the statement at node (inside [.., end)), decoded or compared
// again as needed.
[[gnu::always_inline]] inline const InterpFastStatement* InterpFastLookup(const uint32_t* node, const uint32_t* end) {
    InterpFastStatement* s = &g_astInterpFast[(reinterpret_cast<uintptr_t>(node) >> 2) % kInterpFastEntries];
    if (s->node != node || size_t(end - node) < s->words) {
        InterpFastDecode(node, end, s);
    } else if (s->run != g_ullInterpFastRun) {
        uint32_t diff = 0;
        for (uint32_t i = 0; i < s->words; ++i) diff |= node[i] ^ s->expect[i];
        if (diff) InterpFastDecode(node, end, s);
        s->run = g_ullInterpFastRun;
    }
    return s;
}

// The checks of a whole stretch of decoded statements, which change none of
// what they test: the run is sound, nesting and stack have room (for a
// destination and two vectors at most), no index is pending, and the frame
// lies between the stack's base and its top. Gives the frame's bytes below and
// above its base, or false.
[[gnu::always_inline]] inline bool InterpFastRoom(const AI_st_Engine* e, intptr_t* below, intptr_t* room) {
    if (!e->m_pulCodeBegin || e->m_ucFault || e->m_uwEvalDepth + 2 >= AI_k_MaxEvalDepth ||
        e->m_pulStackEnd - e->m_pulStackTop < 7 || e->m_ucIndexed)
        return false;
    const auto stack = reinterpret_cast<uintptr_t>(e->m_pulStackBase);
    const auto frame = reinterpret_cast<uintptr_t>(e->m_pulFrameBase);
    const auto top = reinterpret_cast<uintptr_t>(e->m_pulStackTop);
    if (frame < stack || frame > top) return false;
    *below = intptr_t(frame - stack);
    *room = intptr_t(top - frame);
    return true;
}

// Runs a decoded statement whose locals lie in the frame; null when the full
// path must run it (a division by zero is due).
[[gnu::always_inline]] inline const uint32_t* InterpFastExecute(AI_st_Engine* e, const InterpFastStatement* s,
                                                                 const uint32_t* node) {
    if (s->shape == kInterpFastJump) return s->target;
    auto* frame = reinterpret_cast<uint8_t*>(e->m_pulFrameBase);
    if (s->shape == kInterpFastAssignVector) {
        InterpFastAssignVector(s, frame);
        return node + s->words;
    }
    uint32_t value;
    if (!InterpFastCompute(e, frame, s->value, &value)) return nullptr;
    if (s->shape == kInterpFastJumpIfFalse) return value == 0 ? s->target : node + s->words;
    // An integer into a local, as the assignment's own quick path does.
    const uint8_t op = s->assignOp;
    if (op > 12) return node + s->words;
    uint8_t* p = frame + s->destOffset;
    const uint8_t type = s->assignType;
    const bool whole = type == AI_k_TypeS32 || type == AI_k_TypeU32;
    if (op != 1) {
        const uint8_t binaryOp = op <= 5 ? uint8_t(op - 1) : op;
        if ((binaryOp == 4 || binaryOp == 5) && value == 0) return nullptr;
        bool defined;
        const uint32_t old = whole ? Load<uint32_t>(p) : uint32_t(AI_fn_lLoadTyped(p, type));
        value = IntBinary(e, binaryOp, old, value, true, &defined);
    }
    if (whole) Store<uint32_t>(p, value);
    else AI_fn_vStoreTyped(p, type, int32_t(value));
    return node + s->words;
}

// Whether the entry may run with this frame: its locals below the top and not
// below the stack's base, where nothing pushed reaches them.
[[gnu::always_inline]] inline bool InterpFastFits(const InterpFastStatement* s, intptr_t below, intptr_t room) {
    return s->shape != kInterpFastNone && s->spanBegin >= -below && s->spanEnd <= room;
}

// Runs the statement at node from the cache; null when the full path must run it.
[[gnu::always_inline]] inline const uint32_t* InterpFastStatementRun(AI_st_Engine* e, const uint32_t* node) {
    intptr_t below, room;
    if (!InterpFastRoom(e, &below, &room) || node < e->m_pulCodeBegin || node >= e->m_pulCodeEnd) return nullptr;
    const InterpFastStatement* s = InterpFastLookup(node, e->m_pulCodeEnd);
    return InterpFastFits(s, below, room) ? InterpFastExecute(e, s, node) : nullptr;
}

// Runs decoded statements from node on for as long as they follow one
// another, each counted against the node budget as a statement; returns
// where the full path must take over (null: at node itself). A statement that
// leads back to itself is reported here with the full path's message.
[[gnu::always_inline]] inline const uint32_t* InterpFastStretch(AI_st_Engine* e, const uint32_t* node) {
    intptr_t below, room;
    if (!InterpFastRoom(e, &below, &room)) return nullptr;
    const uint32_t* begin = e->m_pulCodeBegin;
    const uint32_t* end = e->m_pulCodeEnd;
    const uint32_t* first = node;
    while (node >= begin && node < end && e->m_ulNodeBudget != 0) {
        const InterpFastStatement* s = InterpFastLookup(node, end);
        if (!InterpFastFits(s, below, room)) break;
        const uint32_t* next = InterpFastExecute(e, s, node);
        if (!next) break;
        --e->m_ulNodeBudget;
        if (next == node) {
            AI_fn_vFault(e, "a statement loops on itself");
            return next;
        }
        node = next;
    }
    return node == first ? nullptr : node;
}

[[gnu::always_inline]] inline const uint32_t* InterpStatement(AI_st_Engine* e, const uint32_t* node) {
    if (e->m_ulNodeBudget == 0) {
        AI_fn_vFault(e, "the run does not end (node budget spent)");
        return node;
    }
    --e->m_ulNodeBudget;
    const uint32_t* next = InterpFastStatementRun(e, node);
    if (!next) next = InterpNode(e, node);
    if (next == node && !e->m_ucStop) AI_fn_vFault(e, "a statement loops on itself");
    return next;
}

}  // namespace

const uint32_t* AI_fn_pEvaluateNode(AI_st_Engine* e, const uint32_t* node) { return InterpNode(e, node); }

const uint32_t* AI_fn_pEvaluateStatement(AI_st_Engine* e, const uint32_t* node) { return InterpStatement(e, node); }

const uint32_t* AI_fn_pRunNodes(AI_st_Engine* e, const uint32_t* node) {
    while (!e->m_ucStop) {
        // Stretches of decoded statements without returning here; the rest
        // one statement at a time.
        if (const uint32_t* next = InterpFastStretch(e, node)) node = next;
        else node = InterpStatement(e, node);
    }
    return node;
}

// ---- Evaluators ----------------------------------------------------------------------

const uint32_t* AI_fn_pEvalNop(AI_st_Engine*, const uint32_t* node) { return node; }

const uint32_t* AI_fn_pEvalConstant(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t type = AI_fn_ucNodeByte0(*node);
    const uint16_t op = AI_fn_uwNodeOperand(*node);
    switch (type) {
        case AI_k_TypeBool: AI_fn_vPushWord(e, op != 0); return node + 1;
        case AI_k_TypeS8:
        case AI_k_TypeS16: AI_fn_vPushWord(e, WordOfS32(int16_t(op))); return node + 1;
        case AI_k_TypeU8:
        case AI_k_TypeU16:
        case AI_k_TypeKey16: AI_fn_vPushWord(e, op); return node + 1;
        case AI_k_TypeS32:
            if (!NodeOk(e, node, 2)) return node;
            AI_fn_vPushWord(e, WordOfS32(int32_t(node[1])));
            return node + 2;
        case AI_k_TypeU32:
            if (!NodeOk(e, node, 2)) return node;
            AI_fn_vPushWord(e, node[1]);
            return node + 2;
        case AI_k_TypeFloat:
            if (op == 0xFFFF) {
                AI_fn_vPushFloat(e, 0.0f);
                return node + 1;
            }
            if (!NodeOk(e, node, 2)) return node;
            AI_fn_vPushWord(e, node[1]);
            return node + 2;
        case AI_k_TypeVector: {
            if (op == 0xFFFF) {
                PushVector(e, MATH_st_Vector{0, 0, 0});
                return node + 1;
            }
            if (!NodeOk(e, node, 4)) return node;
            PushVector(e, Load<MATH_st_Vector>(node + 1));
            return node + 4;
        }
        case AI_k_TypeString: {
            const uint32_t words = op & 0x7FFF;
            if (!NodeOk(e, node, 1 + words)) return node;
            const char* text = reinterpret_cast<const char*>(node + 1);
            if (Checked(e) && (words == 0 || std::memchr(text, 0, size_t(words) * 4) == nullptr)) {
                AI_fn_vFault(e, "a text constant has no end");
                return node;
            }
            AI_fn_vPushWord(e, PW(e, text));
            return node + 1 + words;
        }
        default:
            if (op == 0xFFFF) {
                AI_fn_vPushWord(e, 0);
                return node + 1;
            }
            if (!NodeOk(e, node, 2)) return node;
            AI_fn_vPushWord(e, node[1]);
            return node + 2;
    }
}

const uint32_t* AI_fn_pEvalLocal(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t type = AI_fn_ucNodeByte0(*node) & 0x7F;
    const uint16_t op = AI_fn_uwNodeOperand(*node);
    const bool address = AI_fn_ucNodeKind(*node) == 7;
    int32_t offset = int16_t(op);
    const uint32_t* next = node + 1;
    if (op == 0x7FFF || type == AI_k_TypeBlock) {
        if (!NodeOk(e, node, 2)) return node;
        offset = int32_t(node[1]);
        next = node + 2;
        if (type == AI_k_TypeBlock) AI_g_awTypeSize[AI_k_TypeBlock] = op;
    }
    const uint32_t size = TypeSize(type) ? TypeSize(type) : 1;
    auto* p = reinterpret_cast<uint8_t*>(e->m_pulFrameBase) + offset;
    Access a;
    // Locals and arguments live on the value stack, whatever the program says.
    if (!Resolve(e, p, size, &a, e->m_pulStackBase, e->m_pulStackEnd)) return next;
    PushVariable(e, a, type, address);
    return next;
}

namespace {

// Offset of a variable node (kinds 3, 4, 8, 9): the unsigned operand, or the
// following word for the escape 0x7FFF and for blocks (whose operand is then
// their size).
const uint32_t* VariableOffset(AI_st_Engine* e, const uint32_t* node, uint8_t type, uint32_t* offset) {
    const uint16_t op = AI_fn_uwNodeOperand(*node);
    *offset = op;
    if (op != 0x7FFF && type != AI_k_TypeBlock) return node + 1;
    if (!NodeOk(e, node, 2)) return nullptr;
    *offset = node[1];
    if (type == AI_k_TypeBlock) AI_g_awTypeSize[AI_k_TypeBlock] = op;
    return node + 2;
}

void PushBlockVariable(AI_st_Engine* e, uint8_t* block, uint32_t blockSize, uint32_t offset, uint8_t type, bool address) {
    const uint32_t size = TypeSize(type) ? TypeSize(type) : 1;
    if (!block || offset > blockSize) {
        AI_fn_vFault(e, "a variable lies outside its block");
        return;
    }
    Access a;
    if (Resolve(e, block + offset, size, &a, block, block + blockSize)) PushVariable(e, a, type, address);
}

}  // namespace

const uint32_t* AI_fn_pEvalInstanceVariable(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t type = AI_fn_ucNodeByte0(*node) & 0x7F;
    uint32_t offset;
    const uint32_t* next = VariableOffset(e, node, type, &offset);
    if (!next) return node;
    AI_st_Instance* instance = e->m_pstCurrentInstance;
    uint8_t slot = e->m_ucCurrentModelSlot;
    if (instance && slot == 0xFF) {
        slot = e->m_ucTrackIndex < instance->m_ucTrackCount && instance->m_pstTracks
                   ? AI_fn_ucTrackModelSlot(&instance->m_pstTracks[e->m_ucTrackIndex])
                   : 0xFF;
    }
    if (!instance || slot >= AI_k_MaxModelSlots) {
        AI_fn_vFault(e, "an instance variable without an instance");
        return next;
    }
    PushBlockVariable(e, instance->m_apucBlocks[slot], instance->m_aulBlockSizes[slot], offset, type,
                      AI_fn_ucNodeKind(*node) == 8);
    e->m_pstCurrentInstance = e->m_pstOwnerInstance;
    return next;
}

const uint32_t* AI_fn_pEvalModelVariable(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t type = AI_fn_ucNodeByte0(*node) & 0x7F;
    uint32_t offset;
    const uint32_t* next = VariableOffset(e, node, type, &offset);
    if (!next) return node;
    AI_st_Model* model = e->m_pstCurrentModel;
    if (!model) {
        AI_fn_vFault(e, "a model variable without a model");
        return next;
    }
    // Variables shared with a base model live in the base-most block that
    // holds the offset.
    for (uint32_t guard = 0; model->m_pstBase && model->m_pstBase->m_ulGlobalBlockSize > offset && guard < 64; ++guard)
        model = model->m_pstBase;
    PushBlockVariable(e, model->m_pucGlobalBlock, model->m_ulGlobalBlockSize, offset, type,
                      AI_fn_ucNodeKind(*node) == 9);
    return next;
}

const uint32_t* AI_fn_pEvalOwner(AI_st_Engine* e, const uint32_t* node) {
    AI_fn_vPushWord(e, PW(e, e->m_pstOwnerObject));
    return node + 1;
}

const uint32_t* AI_fn_pEvalWorldObject(AI_st_Engine* e, const uint32_t* node) {
    AI_fn_vPushWord(e, PW(e, AI_fn_pWorldReferenceObject()));
    return node + 1;
}

namespace {
const uint32_t* InterpAssignGeneral(AI_st_Engine* e, const uint32_t* node, const uint32_t* next);
}  // namespace

const uint32_t* AI_fn_pEvalAssign(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t op = AI_fn_ucNodeByte0(*node);
    const uint8_t type = uint8_t(*node >> 16);
    const uint8_t valueType = uint8_t(*node >> 24);
    const uint32_t* next = Eval(e, node + 1);
    next = Eval(e, next);
    if (e->m_ucFault) return next;

    if (type == AI_k_TypeBlock) {
        AI_fn_vPopBlockToDestination(e);
        return next;
    }
    if (type >= AI_k_TypeS8 && type <= AI_k_TypeU32 && e->m_pulStackTop - e->m_pulStackBase >= 2 &&
        (e->m_pulStackTop[-2] & AI_k_StackWordTag)) {
        // An integer into the value stack (a local, an argument): the
        // destination is known to be writable from its word alone.
        AI_Word* top = e->m_pulStackTop;
        const uintptr_t offset = top[-2] & ~AI_k_StackWordTag;
        const uintptr_t stackBytes = uintptr_t(e->m_pulStackEnd - e->m_pulStackBase) * sizeof(AI_Word);
        const uint32_t size = TypeSize(type);
        if (offset <= stackBytes && size <= stackBytes - offset) {
            const uint32_t word = uint32_t(top[-1]);
            e->m_pulStackTop = top - 2;
            if (op > 12) return next;
            auto* p = reinterpret_cast<uint8_t*>(e->m_pulStackBase) + offset;
            const bool whole = type == AI_k_TypeS32 || type == AI_k_TypeU32;   // most integers: no conversion
            uint32_t value = word;
            if (op != 1) {
                bool defined;
                const uint8_t binaryOp = op <= 5 ? uint8_t(op - 1) : op;
                const uint32_t old = whole ? Load<uint32_t>(p) : uint32_t(AI_fn_lLoadTyped(p, type));
                value = IntBinary(e, binaryOp, old, word, true, &defined);
                if (e->m_ucFault) return next;
            }
            if (whole) Store<uint32_t>(p, value);
            else AI_fn_vStoreTyped(p, type, int32_t(value));
            return next;
        }
    }
    if (type == AI_k_TypeFloat || (type == AI_k_TypeVector && valueType == AI_k_TypeVector)) {
        // A float or a vector into the value stack, as the integers above.
        const ptrdiff_t words = type == AI_k_TypeFloat ? 1 : 3;
        AI_Word* top = e->m_pulStackTop;
        if (top - e->m_pulStackBase >= words + 1 && (top[-words - 1] & AI_k_StackWordTag)) {
            const uintptr_t offset = top[-words - 1] & ~AI_k_StackWordTag;
            const uintptr_t stackBytes = uintptr_t(e->m_pulStackEnd - e->m_pulStackBase) * sizeof(AI_Word);
            if (offset <= stackBytes && uintptr_t(words) * 4 <= stackBytes - offset) {
                auto* p = reinterpret_cast<uint8_t*>(e->m_pulStackBase) + offset;
                e->m_pulStackTop = top - words - 1;
                if (type == AI_k_TypeFloat) {
                    const float value = InterpFloat(top[-1]);
                    float v = Load<float>(p);
                    switch (op) {
                        case 1: v = value; break;
                        case 2: v += value; break;
                        case 3: v -= value; break;
                        case 4: v *= value; break;
                        case 5: v /= value; break;
                        default: break;
                    }
                    Store(p, v);
                    return next;
                }
                MATH_st_Vector vector;
                std::memcpy(&vector, top - 3, sizeof vector);
                MATH_st_Vector v = Load<MATH_st_Vector>(p);
                switch (op) {
                    case 1: v = vector; break;
                    case 2: v = {v.x + vector.x, v.y + vector.y, v.z + vector.z}; break;
                    case 3: v = {v.x - vector.x, v.y - vector.y, v.z - vector.z}; break;
                    case 4: v = {v.x * vector.x, v.y * vector.y, v.z * vector.z}; break;
                    default: break;
                }
                Store(p, v);
                return next;
            }
        }
    }
    return InterpAssignGeneral(e, node, next);
}

namespace {

// The general assignment, once both operands are on the stack: kept out of
// the evaluator so that the common assignments above stay small.
[[gnu::noinline]] const uint32_t* InterpAssignGeneral(AI_st_Engine* e, const uint32_t* node, const uint32_t* next) {
    const uint8_t op = AI_fn_ucNodeByte0(*node);
    const uint8_t type = uint8_t(*node >> 16);
    const uint8_t valueType = uint8_t(*node >> 24);
    // The value, by the destination's type.
    AI_Word word = 0;
    MATH_st_Vector vector{0, 0, 0};
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    if (type == AI_k_TypeVector && valueType == AI_k_TypeVector) vector = PopVector(e);
    else if (type == AI_k_TypeMatrix) matrix = PopMatrix(e);
    else word = AI_fn_ulPopWord(e);
    // The destination: an address, or for booleans maybe a bit address pair.
    AI_Word dest = AI_fn_ulPopWord(e);
    int bit = -1;
    if (type == AI_k_TypeBool && dest < 8) {
        bit = int(dest);
        dest = AI_fn_ulPopWord(e);
    }
    auto* p = WPAs<uint8_t>(e, dest);
    const uint32_t size = TypeSize(type) ? TypeSize(type) : 4;
    if (e->m_ucFault || !Writable(e, p, size)) return next;

    switch (type) {
        case AI_k_TypeS8: case AI_k_TypeU8: case AI_k_TypeS16: case AI_k_TypeU16: case AI_k_TypeS32: case AI_k_TypeU32: {
            if (op > 12) break;
            bool defined;
            const uint32_t old = uint32_t(AI_fn_lLoadTyped(p, type));
            // Assignment operators 2 to 5 are add, subtract, multiply, divide;
            // from 6 on they share the binary operators' numbers.
            const uint8_t binaryOp = op <= 5 ? uint8_t(op - 1) : op;
            const uint32_t value = op == 1 ? uint32_t(word) : IntBinary(e, binaryOp, old, uint32_t(word), true, &defined);
            if (!e->m_ucFault) AI_fn_vStoreTyped(p, type, int32_t(value));
            break;
        }
        case AI_k_TypeBool: {
            const uint8_t value = uint32_t(word) != 0;
            const uint8_t old = bit >= 0 ? (*p >> bit) & 1 : uint8_t(*p != 0);
            uint8_t result = old;
            switch (op) {
                case 1: result = value; break;
                case 6: case 11: result = old & value; break;
                case 7: case 12: result = old | value; break;
                case 8: result = old ^ value; break;
                default: break;
            }
            if (bit >= 0) *p = uint8_t((*p & ~(1u << bit)) | (result << bit));
            else *p = result;
            break;
        }
        case AI_k_TypeFloat: {
            const float value = AI_fn_fWordFloat(word);
            float v = Load<float>(p);
            switch (op) {
                case 1: v = value; break;
                case 2: v += value; break;
                case 3: v -= value; break;
                case 4: v *= value; break;
                case 5: v /= value; break;
                default: break;
            }
            Store(p, v);
            break;
        }
        case AI_k_TypeVector: {
            MATH_st_Vector v = Load<MATH_st_Vector>(p);
            const bool isVector = valueType == AI_k_TypeVector;
            const float f = AI_fn_fWordFloat(word);
            switch (op) {
                case 1: if (isVector) v = vector; break;
                case 2: if (isVector) v = {v.x + vector.x, v.y + vector.y, v.z + vector.z}; break;
                case 3: if (isVector) v = {v.x - vector.x, v.y - vector.y, v.z - vector.z}; break;
                case 4: v = isVector ? MATH_st_Vector{v.x * vector.x, v.y * vector.y, v.z * vector.z} : Scale(v, f); break;
                case 5: if (!isVector) v = Scale(v, 1.0f / f); break;
                default: break;
            }
            Store(p, v);
            break;
        }
        case AI_k_TypeMatrix: {
            MATH_st_Matrix m = Load<MATH_st_Matrix>(p);
            if (op == 1) m = matrix;
            else if (op == 4) MATH_fn_vMulMatrixInPlace(&m, &matrix);
            Store(p, m);
            break;
        }
        // The variable is a pointer word; the pool writes the text's word
        // into it and records it as the text's owner.
        case AI_k_TypeString: {
            const auto* text = WPAs<const char>(e, word);
            if (!TextOk(e, text)) break;
            const auto* held = static_cast<const char*>(AI_fn_pLoadPointerWord(p));
            if (op == 2 && held && !TextOk(e, held)) break;
            auto* variable = reinterpret_cast<AI_Word*>(p);
            if (op == 1) AI_fn_vAssignTempString(variable, text, AI_fn_bInValueStack(e, p));
            else if (op == 2) AI_fn_vAppendTempString(variable, text, AI_fn_bInValueStack(e, p));
            break;
        }
        case AI_k_TypeWString: {
            const auto* text = WPAs<const char16_t>(e, word);
            if (!TextOk(e, text)) break;
            const auto* held = static_cast<const char16_t*>(AI_fn_pLoadPointerWord(p));
            if (op == 2 && held && !TextOk(e, held)) break;
            auto* variable = reinterpret_cast<AI_Word*>(p);
            if (op == 1) AI_fn_vAssignTempWString(variable, text, AI_fn_bInValueStack(e, p));
            else if (op == 2) AI_fn_vAppendTempWString(variable, text, AI_fn_bInValueStack(e, p));
            break;
        }
        case AI_k_TypeKey16:
            if (op == 1) Store<uint16_t>(p, uint16_t(word));
            break;
        default:
            Store<uint32_t>(p, word);
            break;
    }
    return next;
}

}  // namespace

const uint32_t* AI_fn_pEvalUnary(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t op = AI_fn_ucNodeByte0(*node);
    const uint8_t type = uint8_t(*node >> 16);
    const uint8_t flags = uint8_t(*node >> 24);
    const uint32_t* next = Eval(e, node + 1);
    if (e->m_ucFault) return next;
    const bool isFloat = type == AI_k_TypeFloat;
    switch (op) {
        case 1:
            if (!isFloat) AI_fn_vSetTopWord(e, WordOfU32(~uint32_t(AI_fn_ulTopWord(e))));
            break;
        case 2:
            if (!isFloat) AI_fn_vSetTopWord(e, uint32_t(AI_fn_ulTopWord(e)) == 0);
            break;
        case 3:
            if (isFloat) AI_fn_vSetTopFloat(e, -AI_fn_fPeekFloat(e, 0));
            else AI_fn_vSetTopWord(e, WordOfS32(int32_t(0u - uint32_t(AI_fn_ulTopWord(e)))));
            break;
        case 4:
            if (isFloat) {
                const float f = AI_fn_fPeekFloat(e, 0);
                AI_fn_vSetTopFloat(e, f * f);
            } else {
                const uint32_t v = uint32_t(AI_fn_ulTopWord(e));
                AI_fn_vSetTopWord(e, WordOfS32(int32_t(v * v)));
            }
            break;
        case 5: {
            const uint16_t component = AI_fn_uwNodeOperand(*node);
            const MATH_st_Vector v = PopVector(e);
            if (component > 2) {
                AI_fn_vFault(e, "a vector has no such component");
                break;
            }
            AI_fn_vPushFloat(e, component == 0 ? v.x : component == 1 ? v.y : v.z);
            break;
        }
        case 6: case 7: case 8: case 9: {
            auto* p = WPAs<uint8_t>(e, AI_fn_ulPopWord(e));
            const uint32_t size = TypeSize(type);
            if (type < AI_k_TypeBool || type > AI_k_TypeU32) {
                AI_fn_vFault(e, "an increment of a variable that is not an integer");
                break;
            }
            if (!Writable(e, p, size)) break;
            const int32_t old = AI_fn_lLoadTyped(p, type);
            const int32_t updated = int32_t(uint32_t(old) + ((op == 6 || op == 8) ? 1u : ~0u));
            AI_fn_vStoreTyped(p, type, updated);
            if (!(flags & 1)) AI_fn_vPushWord(e, WordOfS32(op <= 7 ? old : AI_fn_lLoadTyped(p, type)));
            break;
        }
        default: break;
    }
    return next;
}

const uint32_t* AI_fn_pEvalBinary(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t op = AI_fn_ucNodeByte0(*node);
    const uint8_t lt = uint8_t(*node >> 16);
    const uint8_t rt = uint8_t(*node >> 24);
    const uint32_t* next = Eval(e, node + 1);
    if (e->m_ucFault) return next;
    if (op == 11 || op == 12) {
        const uint32_t left = uint32_t(AI_fn_ulTopWord(e));
        // The node after the left operand jumps over the rest of the expression.
        if ((op == 11 && left == 0) || (op == 12 && left == 1)) return Eval(e, next);
        next += 1;
    }
    next = Eval(e, next);
    if (e->m_ucFault) return next;

    // With both operands there, the common types compute where they lie.
    if (const uint32_t words = InterpInPlaceWords(op, lt, rt);
        words && size_t(e->m_pulStackTop - e->m_pulStackBase) >= words) {
        e->m_pulStackTop = InterpBinaryInPlace(e, op, lt, rt, e->m_pulStackTop - words);
        return next;
    }
    switch (lt) {
        case AI_k_TypeS32:
        case AI_k_TypeKey16:
        case AI_k_TypeU32: {
            const bool isSigned = lt != AI_k_TypeU32;
            const uint32_t b = uint32_t(AI_fn_ulPopWord(e));
            const uint32_t a = uint32_t(AI_fn_ulPopWord(e));
            bool defined;
            const uint32_t r = IntBinary(e, op, a, b, isSigned, &defined);
            AI_fn_vPushWord(e, isSigned ? WordOfS32(int32_t(r)) : WordOfU32(r));
            break;
        }
        case AI_k_TypeFloat: {
            const float b = AI_fn_fPopFloat(e);
            const float a = AI_fn_fPopFloat(e);
            switch (op) {
                case 1: AI_fn_vPushFloat(e, a + b); break;
                case 2: AI_fn_vPushFloat(e, a - b); break;
                case 3: AI_fn_vPushFloat(e, a * b); break;
                case 4: AI_fn_vPushFloat(e, a / b); break;
                // IEEE comparisons: a NaN is unequal and neither less nor greater.
                case 14: AI_fn_vPushWord(e, a == b); break;
                case 15: AI_fn_vPushWord(e, a < b); break;
                case 16: AI_fn_vPushWord(e, a > b); break;
                case 17: AI_fn_vPushWord(e, a <= b); break;
                case 18: AI_fn_vPushWord(e, a >= b); break;
                case 19: AI_fn_vPushWord(e, !(a == b)); break;
                default: AI_fn_vPushFloat(e, a); break;
            }
            break;
        }
        case AI_k_TypeVector: {
            MATH_st_Vector rv{0, 0, 0};
            MATH_st_Matrix rm = MATH_g_stIdentityMatrix;
            float rf = 0;
            if (rt == AI_k_TypeVector) rv = PopVector(e);
            else if (rt == AI_k_TypeMatrix) rm = PopMatrix(e);
            else rf = AI_fn_fPopFloat(e);
            const MATH_st_Vector a = PopVector(e);
            MATH_st_Vector r = a;
            switch (op) {
                case 1: if (rt == AI_k_TypeVector) r = {a.x + rv.x, a.y + rv.y, a.z + rv.z}; break;
                case 2: if (rt == AI_k_TypeVector) r = {a.x - rv.x, a.y - rv.y, a.z - rv.z}; break;
                case 3:
                    if (rt == AI_k_TypeVector) r = {a.x * rv.x, a.y * rv.y, a.z * rv.z};
                    else if (rt == AI_k_TypeMatrix)
                        r = {a.x * rm.X.x + a.y * rm.Y.x + a.z * rm.Z.x, a.x * rm.X.y + a.y * rm.Y.y + a.z * rm.Z.y,
                             a.x * rm.X.z + a.y * rm.Y.z + a.z * rm.Z.z};
                    else r = Scale(a, rf);
                    break;
                case 4: if (rt != AI_k_TypeVector && rt != AI_k_TypeMatrix) r = Scale(a, 1.0f / rf); break;
                case 14: case 19: {
                    const bool same = std::memcmp(&a, &rv, sizeof(a)) == 0;
                    AI_fn_vPushWord(e, op == 14 ? same : !same);
                    return next;
                }
                default: break;
            }
            PushVector(e, r);
            break;
        }
        case AI_k_TypeVector | AI_k_TypeByRef: {
            const AI_Word right = AI_fn_ulPopWord(e);
            const AI_Word left = AI_fn_ulPopWord(e);
            if (rt == AI_k_TypeVector || rt == (AI_k_TypeVector | AI_k_TypeByRef)) {
                if (op == 14 || op == 19) {
                    AI_fn_vPushWord(e, op == 14 ? left == right : left != right);
                    break;
                }
            }
            const auto* pa = WPAs<const MATH_st_Vector>(e, left);
            if (!Readable(e, pa, sizeof(MATH_st_Vector))) break;
            const MATH_st_Vector a = Load<MATH_st_Vector>(pa);
            if (op == 3 || op == 4) {
                const float f = AI_fn_fWordFloat(right);
                PushVector(e, Scale(a, op == 3 ? f : 1.0f / f));
                break;
            }
            const auto* pb = WPAs<const MATH_st_Vector>(e, right);
            if (!Readable(e, pb, sizeof(MATH_st_Vector))) break;
            const MATH_st_Vector b = Load<MATH_st_Vector>(pb);
            switch (op) {
                case 1: PushVector(e, {a.x + b.x, a.y + b.y, a.z + b.z}); break;
                case 2: PushVector(e, {a.x - b.x, a.y - b.y, a.z - b.z}); break;
                case 14: AI_fn_vPushWord(e, std::memcmp(&a, &b, sizeof(a)) == 0); break;
                case 19: AI_fn_vPushWord(e, std::memcmp(&a, &b, sizeof(a)) != 0); break;
                default: PushVector(e, a); break;
            }
            break;
        }
        case AI_k_TypeMatrix: {
            const MATH_st_Matrix b = PopMatrix(e);
            MATH_st_Matrix a = PopMatrix(e);
            if (op == 14 || op == 19) {
                const bool same = MATH_fn_bEqualMatrix(&a, &b);
                AI_fn_vPushWord(e, op == 14 ? same : !same);
                break;
            }
            if (op == 3) MATH_fn_vMulMatrixInPlace(&a, &b);
            AI_fn_vPushMatrix(e, &a);
            break;
        }
        case AI_k_TypeString: {
            const auto* b = WPAs<const char>(e, AI_fn_ulPopWord(e));
            const auto* a = WPAs<const char>(e, AI_fn_ulPopWord(e));
            if (!TextOk(e, a) || !TextOk(e, b)) break;
            if (op == 1) {
                AI_fn_vPushWord(e, PW(e, AI_fn_pConcatTempStrings(a, b)));
            } else if (op == 14 || op == 19) {
                const bool same = std::strcmp(a, b) == 0;
                AI_fn_vReleaseTempString(a);
                if (b != a) AI_fn_vReleaseTempString(b);
                AI_fn_vPushWord(e, op == 14 ? same : !same);
            } else {
                AI_fn_vPushWord(e, PW(e, a));
            }
            break;
        }
        case AI_k_TypeWString: {
            const auto* b = WPAs<const char16_t>(e, AI_fn_ulPopWord(e));
            const auto* a = WPAs<const char16_t>(e, AI_fn_ulPopWord(e));
            if (!TextOk(e, a) || !TextOk(e, b)) break;
            if (op == 1) {
                AI_fn_vPushWord(e, PW(e, AI_fn_pConcatTempWStrings(a, b)));
            } else if (op == 14 || op == 19) {
                size_t i = 0;
                while (a[i] && a[i] == b[i]) ++i;
                const bool same = a[i] == b[i];
                AI_fn_vReleaseTempWString(a);
                if (b != a) AI_fn_vReleaseTempWString(b);
                AI_fn_vPushWord(e, op == 14 ? same : !same);
            } else {
                AI_fn_vPushWord(e, PW(e, a));
            }
            break;
        }
        default: {
            const AI_Word b = AI_fn_ulPopWord(e);
            const AI_Word a = AI_fn_ulPopWord(e);
            if (op == 14) AI_fn_vPushWord(e, a == b);
            else if (op == 19) AI_fn_vPushWord(e, a != b);
            else AI_fn_vPushWord(e, a);
            break;
        }
    }
    return next;
}

const uint32_t* AI_fn_pEvalNativeCall(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t byte0 = AI_fn_ucNodeByte0(*node);
    const uint16_t op = AI_fn_uwNodeOperand(*node);
    const uint32_t id = op & 0x1FFF;
    const uint32_t argCount = AI_g_aucNativeArgCount[((op >> 13) & 7) << 3 | ((byte0 >> 1) & 7)];
    const uint8_t resultClass = byte0 & 0x70;
    const bool wide = resultClass == 0x00 || resultClass == 0x70;

    // Arguments are evaluated on behalf of the owner.
    AI_st_Instance* savedInstance = e->m_pstCurrentInstance;
    OBJ_cl_GameObject* savedObject = e->m_pstCurrentObject;
    AI_st_Model* savedModel = e->m_pstCurrentModel;
    const uint8_t savedSlot = e->m_ucCurrentModelSlot;
    e->m_pstCurrentInstance = e->m_pstOwnerInstance;
    e->m_pstCurrentObject = e->m_pstOwnerObject;
    e->m_pstCurrentModel = e->m_pstOwnerModel;
    e->m_ucCurrentModelSlot = e->m_ucOwnerModelSlot;

    e->m_ucBlockCount = 0;
    const AI_Word* depth = e->m_pulStackTop;
    const uint32_t* next = node + 1;
    for (int32_t n = 0; n < int32_t(argCount) - int32_t(e->m_ucBlockCount) && !e->m_ucFault; ++n) next = Eval(e, next);

    e->m_pstCurrentInstance = savedInstance;
    e->m_pstCurrentObject = savedObject;
    e->m_pstCurrentModel = savedModel;
    e->m_ucCurrentModelSlot = savedSlot;
    if (e->m_ucFault) return next;

    const uint32_t words = uint32_t(e->m_pulStackTop - depth);
    const uint32_t passed = words + (wide ? 1 : 0);
    if (words != argCount || passed > AI_k_NativeMaxWords) {
        AI_fn_vFault(e, "a native call passes more words than a native takes");
        return next;
    }
    // The table read here; the engine's look-up reports a missing native.
    const AI_tdpfnNative pfn = id < AI_k_NativeTableSize && e->m_apfnNatives[id] ? e->m_apfnNatives[id]
                                                                                : AI_fn_pfnNative(e, id);
    if (!pfn) {
        AI_fn_vFault(e, "a call to a native id without a function");
        return next;
    }
    // Stored code must not make a native write its vector or matrix through
    // an argument word, nor read words its caller never passed.
    const AI_st_NativeInfo& info = AI_g_astNativeInfo[id];
    const char expected = resultClass == 0x70 ? 'V' : resultClass == 0x00 ? 'M' : 0;
    const bool resultAgrees =
        !info.m_cResult || expected == info.m_cResult || (!expected && info.m_cResult != 'V' && info.m_cResult != 'M');
    if (!resultAgrees || words > info.m_ucMaxWords) {
        char what[160];
        std::snprintf(what, sizeof(what), "the call of native 0x%X (%s) %s", id,
                      info.m_szName ? info.m_szName : "no name",
                      resultAgrees ? "passes more words than its signature takes"
                                   : "disagrees with its signature on a vector or matrix result");
        AI_fn_vFault(e, what);
        return next;
    }
    ++AI_g_aulNativeCalls[id];
    float* result = g_aafNativeResults[g_ulNativeResult++ % 8];
    // The arguments leave the stack for the native's own array before the
    // call: a native that runs AI code reuses those stack words.
    AI_Word args[AI_k_NativeMaxWords] = {};
    uint32_t k = 0;
    if (wide) {
        std::memset(result, 0, sizeof(g_aafNativeResults[0]));
        args[k++] = PW(e, result);
    }
    for (uint32_t i = 0; i < words; ++i) args[k++] = depth[i];
    e->m_pulStackTop -= words;

    e->m_pulCurrentNode = next;
    AI_Word r = pfn(args);
    if (byte0 & 0x80) {
        switch (resultClass) {
            case 0x00: AI_fn_vPushWords(e, result, sizeof(MATH_st_Matrix)); break;
            case 0x70: AI_fn_vPushWords(e, result, sizeof(MATH_st_Vector)); break;
            case 0x20: AI_fn_vPushWord(e, r & 1); break;
            case 0x30: AI_fn_vPushWord(e, r & 0xFF); break;
            case 0x40: AI_fn_vPushWord(e, r & 0xFFFF); break;
            case 0x60: AI_fn_vPushWord(e, r); break;
            default: AI_fn_vPushWord(e, r); break;
        }
    }
    e->m_pstCurrentInstance = e->m_pstOwnerInstance;
    return next;
}


namespace {

void CloseFrame(AI_st_Engine* e) {
    if (!e->m_pstProcedure) return;
    const uint16_t frame = AI_fn_uwFrameSize(e->m_pstProcedure);
    e->m_pulStackTop = size_t(e->m_pulStackTop - e->m_pulStackBase) > frame ? e->m_pulStackTop - frame : e->m_pulStackBase;
}

}  // namespace

const uint32_t* AI_fn_pEvalChangeProcedure(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t flags = uint8_t(*node >> 24);
    AI_st_TrackSlot* slot = e->m_pstTrackSlot;
    AI_st_Model* model = e->m_pstOwnerModel;
    if (!slot || !model) {
        AI_fn_vFault(e, "a change of procedure outside a track");
        return node;
    }
    if (e->m_pstProcedure && AI_fn_ulLeaveOffset(e->m_pstProcedure) != 0)
        AI_fn_vRunTrack(e->m_pstOwnerObject, e->m_pstOwnerInstance, e->m_ucTrackIndex);
    CloseFrame(e);
    uint8_t index = uint8_t(*node >> 16);
    if (flags & 2) {
        Eval(e, node + 1);
        index = uint8_t(AI_fn_ulPopWord(e));
    }
    if (e->m_ucFault) return node;
    if (index >= model->m_ucProcedureCount || !model->m_ppstProcedures || !model->m_ppstProcedures[index] ||
        model->m_ppstProcedures[index]->m_ulWordCount < 2) {
        AI_fn_vFault(e, "a change to a procedure the model does not have");
        return node;
    }
    const AI_st_Procedure* procedure = model->m_ppstProcedures[index];
    slot->m_ucProcedure = index;
    slot->m_ucWait |= 0x80;
    e->m_pstProcedure = procedure;
    e->m_ucProcedureIndex = index;
    e->m_pulCurrentNode = procedure->m_pulImage + 2;
    if (flags & 1) {
        e->m_ucStop = 1;   // the new procedure starts next frame
        return e->m_pulCurrentNode;
    }
    // The new procedure runs at once, on an empty stack, within its own bounds.
    if (e->m_pulCodeBegin) {
        e->m_pulCodeBegin = procedure->m_pulImage;
        e->m_pulCodeEnd = procedure->m_pulImage + procedure->m_ulWordCount;
    }
    e->m_pulStackTop = e->m_pulStackBase;
    e->m_pulFrameBase = e->m_pulStackTop;
    const uint16_t frame = AI_fn_uwFrameSize(procedure);
    if (frame > AI_k_ValueStackWords) {
        AI_fn_vFault(e, "value stack overflow");
        return node;
    }
    e->m_pulStackTop += frame;
    return e->m_pulCurrentNode;
}

const uint32_t* AI_fn_pEvalConvert(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t from = uint8_t(*node >> 16);
    const uint8_t to = uint8_t(*node >> 24);
    const uint32_t* next = Eval(e, node + 1);
    if (e->m_ucFault) return next;
    if (from == AI_k_TypeS32 && to == AI_k_TypeFloat) {
        AI_fn_vSetTopFloat(e, float(S32(AI_fn_ulTopWord(e))));
    } else if (from == AI_k_TypeU32 && to == AI_k_TypeFloat) {
        AI_fn_vSetTopFloat(e, float(uint32_t(AI_fn_ulTopWord(e))));
    } else if (from == AI_k_TypeVector && to == AI_k_TypeVector) {
        MATH_st_Vector* v = &g_astScratchVectors[g_ulScratchVector++ % 8];
        *v = PopVector(e);
        AI_fn_vPushWord(e, PW(e, v));
    } else if (from == AI_k_TypeMatrix && to == AI_k_TypeMatrix) {
        MATH_st_Matrix* m = &g_astScratchMatrices[g_ulScratchMatrix++ % 4];
        *m = PopMatrix(e);
        AI_fn_vPushWord(e, PW(e, m));
    }
    return next;
}

const uint32_t* AI_fn_pEvalWait(AI_st_Engine* e, const uint32_t* node) {
    const uint32_t count = AI_fn_ucNodeByte0(*node) & 7;
    const uint16_t primitive = AI_fn_uwNodeOperand(*node);
    const AI_Word* depth = e->m_pulStackTop;
    const uint32_t* next = node + 1;
    for (uint32_t i = 0; i < count && !e->m_ucFault; ++i) next = Eval(e, next);
    if (e->m_ucFault) return next;
    AI_st_TrackSlot* slot = e->m_pstTrackSlot;
    const AI_tdpfnWaitPrimitive pfn = primitive < AI_k_WaitTableSize ? e->m_apfnWaits[primitive] : nullptr;
    if (!slot || !e->m_pstOwnerInstance || !pfn) {
        AI_fn_vFault(e, pfn ? "a wait outside a track" : "a wait on a primitive that does not exist");
        return next;
    }
    AI_st_WaitCell* cell = AI_fn_pGetWaitCell(e->m_pstOwnerInstance, e->m_ucTrackIndex);
    if (!cell) {
        // The instance's three cells are all held by other waiting tracks.
        AI_fn_vFault(e, "no wait cell is free");
        return next;
    }
    const uint32_t words = uint32_t(e->m_pulStackTop - depth);
    AI_fn_vStoreWaitArguments(pfn, cell, depth, words);
    e->m_pulStackTop -= words;
    if (pfn(1, cell)) {
        AI_fn_vSetTrackCell(slot, AI_k_NoCell);
        return next;
    }
    slot->m_wPendingWait = int16_t(primitive);
    const ptrdiff_t offset = e->m_pstProcedure ? next - e->m_pstProcedure->m_pulImage : 0;
    slot->m_uwResumeOffset = uint16_t(offset >= 0 && offset <= 0xFFFF ? offset : 0);
    CloseFrame(e);
    e->m_ucStop = 1;
    return next;
}

namespace {

const uint32_t* IndexedVariable(AI_st_Engine* e, const uint32_t* varNode, uint16_t index, uint8_t elementSize) {
    e->m_uwIndex = index;
    e->m_ucElementSize = elementSize;
    e->m_ucIndexed = 1;
    const uint32_t* next = Eval(e, varNode);
    e->m_ucIndexed = 0;
    return next;
}

}  // namespace

const uint32_t* AI_fn_pEvalIndex(AI_st_Engine* e, const uint32_t* node) {
    e->m_pstCurrentInstance = e->m_pstOwnerInstance;
    const uint32_t* next = Eval(e, node + 1);
    const uint16_t index = uint16_t(AI_fn_ulPopWord(e));
    if (e->m_ucFault) return next;
    return IndexedVariable(e, next, index, AI_fn_ucNodeByte0(*node));
}

// Access through another object or model. The layout is the header, the
// model key word (byte 2 bit 0), the object expression (bit 1), then the
// inner node. With both bits the key is looked up in the named object's
// instance: a slot number only means something in the instance it came from.
const uint32_t* AI_fn_pEvalOtherObject(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t byte2 = uint8_t(*node >> 16);
    const uint32_t* next = node + 1;
    uint32_t key = 0;
    if (byte2 & 1) {
        if (!NodeOk(e, node, 2)) return node;
        key = node[1];
        next = node + 2;
    }
    OBJ_cl_GameObject* const savedObject = e->m_pstCurrentObject;
    AI_st_Instance* const savedInstance = e->m_pstCurrentInstance;
    AI_st_Model* const savedModel = e->m_pstCurrentModel;
    const uint8_t savedSlot = e->m_ucCurrentModelSlot;
    auto restore = [&] {
        e->m_pstCurrentObject = savedObject;
        e->m_pstCurrentInstance = savedInstance;
        e->m_pstCurrentModel = savedModel;
        e->m_ucCurrentModelSlot = savedSlot;
    };
    if (byte2 & 2) {
        next = Eval(e, next);
        auto* object = WPAs<OBJ_cl_GameObject>(e, AI_fn_ulPopWord(e));
        if (e->m_ucFault) {
            restore();
            return next;
        }
        if (!AI_fn_bIsLiveObject(object)) {
            DBG_fn_vError("AI: access through %s object\n", object ? "a deleted" : "a null");
            AI_fn_vFault(e, "an access through an object that does not exist");
            restore();
            return next;
        }
        e->m_pstCurrentObject = object;
        e->m_pstCurrentInstance = AI_fn_pObjectInstance(object);
    }
    // With both bits the key is looked up after the switch, in the instance
    // the inner node reads: a slot found in the running instance would index
    // the other object's instance, whose models may sit in other slots (a
    // different model's block, or a slot it does not have).
    if (byte2 & 1) {
        const uint8_t slot = AI_fn_ucFindModelSlot(e->m_pstCurrentInstance, key);
        if (slot == AI_k_NoSlot) {
            DBG_fn_vError("AI: the object has no model of key 0x%08X\n", key);
            AI_fn_vFault(e, "an access through a model the object does not have");
            restore();
            return next;
        }
        e->m_ucCurrentModelSlot = slot;
        e->m_pstCurrentModel = e->m_pstCurrentInstance->m_apstModels[slot];
    }
    if (e->m_pstCurrentInstance != savedInstance || e->m_pstCurrentModel != savedModel)
        NoteReached(e, e->m_pstCurrentInstance, e->m_pstCurrentModel);
    next = Eval(e, next);
    restore();
    return next;
}

const uint32_t* AI_fn_pEvalJumpIfFalse(AI_st_Engine* e, const uint32_t* node) {
    const uint32_t* next = Eval(e, node + 1);
    uint32_t condition;
    if (!e->m_ucFault && e->m_pulStackTop > e->m_pulStackBase) condition = uint32_t(*--e->m_pulStackTop);
    else condition = uint32_t(AI_fn_ulPopWord(e));
    if (e->m_ucFault) return next;
    return condition == 0 ? node + AI_fn_uwNodeOperand(*node) : next;
}

const uint32_t* AI_fn_pEvalJump(AI_st_Engine*, const uint32_t* node) {
    return node + int16_t(AI_fn_uwNodeOperand(*node));
}

namespace {

constexpr AI_Word kFlagFunction = 0x1000000;
constexpr AI_Word kFlagOtherModel = 0x2000000;
constexpr AI_Word kFlagOtherObject = 0x4000000;

bool OnBaseChain(const AI_st_Model* base, const AI_st_Model* model) {
    for (uint32_t guard = 0; model && guard < 64; model = model->m_pstBase, ++guard)
        if (model == base) return true;
    return false;
}

}  // namespace

// Function call. Layout: the header; the word of reference-argument types
// (bit 6); the object expression and the model key word (bit 3) or the model
// reference word (bit 4); the reference-argument nodes (bit 6); the value
// arguments. The stack then holds, from the bottom: [owner model, owner model
// slot] when the model changes and [owner object, owner instance] after them
// for another object, the value arguments, the return frame (next node, frame
// base, flags), the callee's frame.
namespace {

struct ReferenceArgument {
    AI_Word address;
    AI_Word second;    // a block's size, or a bit number
    uint32_t words;    // 1, or 2 for a block or a bit
};

// Stores a value returned by the callee into a reference argument by its type.
void StoreReference(AI_st_Engine* e, const ReferenceArgument& r, uint8_t type) {
    type &= uint8_t(~AI_k_TypeByRef);
    auto* p = WPAs<uint8_t>(e, r.address);
    switch (type) {
        case AI_k_TypeVector:
        case AI_k_TypeMatrix: {
            alignas(16) uint8_t value[sizeof(MATH_st_Matrix)];
            const uint32_t size = TypeSize(type);
            AI_fn_vPopBytes(e, value, size);
            if (!e->m_ucFault && Writable(e, p, size)) std::memcpy(p, value, size);
            return;
        }
        case AI_k_TypeBlock: {
            const uint32_t size = uint32_t(AI_fn_ulPopWord(e));
            const uint32_t words = AI_fn_ulWordsOf(size);
            if (e->m_ucFault) return;
            if (size_t(e->m_pulStackTop - e->m_pulStackBase) < words) {
                AI_fn_vFault(e, "value stack underflow");
                return;
            }
            e->m_pulStackTop -= words;
            const uint32_t destSize = r.words == 2 ? uint32_t(r.second) : size;
            const uint32_t n = size < destSize ? size : destSize;
            if (n && Writable(e, p, n)) std::memmove(p, e->m_pulStackTop, n);
            return;
        }
        default: break;
    }
    const AI_Word word = AI_fn_ulPopWord(e);
    if (e->m_ucFault) return;
    if (type == AI_k_TypeBool && r.words == 2) {
        // A bit of a bit array.
        if (!Writable(e, p, 1)) return;
        const uint8_t bit = uint8_t(r.second & 7);
        *p = uint8_t((*p & ~(1u << bit)) | ((uint32_t(word) != 0 ? 1u : 0u) << bit));
        return;
    }
    const uint32_t size = TypeSize(type) ? TypeSize(type) : 4;
    if (!Writable(e, p, size)) return;
    if (type >= AI_k_TypeBool && type <= AI_k_TypeU32) AI_fn_vStoreTyped(p, type, int32_t(uint32_t(word)));
    else if (type == AI_k_TypeFloat) Store<uint32_t>(p, uint32_t(word));
    else if (size == 2) Store<uint16_t>(p, uint16_t(word));
    else Store<uint32_t>(p, word);
}

}  // namespace

const uint32_t* AI_fn_pEvalFunctionCall(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t byte0 = AI_fn_ucNodeByte0(*node);
    const uint8_t byte3 = uint8_t(*node >> 24);
    const uint16_t index = uint16_t(uint8_t(*node >> 16) + 256 * (byte3 & 0x0F));
    const uint32_t referenceCount = byte3 >> 4;
    const bool otherObject = (byte0 & 0x08) != 0;
    AI_Word* depth = e->m_pulStackTop;
    const uint32_t* next = node + 1;

    uint8_t referenceTypes[4] = {};
    if (byte0 & 0x40) {
        if (!NodeOk(e, node, 2)) return node;
        std::memcpy(referenceTypes, node + 1, 4);
        next = node + 2;
        if (referenceCount > 4) {
            AI_fn_vFault(e, "a call with more than four reference arguments");
            return node;
        }
    } else if (byte0 & 0x20) {
        AI_fn_vFault(e, "a call writes back reference arguments it does not name");
        return node;
    }

    AI_st_Model* target = e->m_pstOwnerModel;
    uint8_t targetSlot = e->m_ucOwnerModelSlot;
    OBJ_cl_GameObject* targetObject = nullptr;
    AI_st_Instance* targetInstance = nullptr;
    uint8_t targetTrack = 0;
    if (otherObject) {
        next = Eval(e, next);
        targetObject = WPAs<OBJ_cl_GameObject>(e, AI_fn_ulPopWord(e));
        if (e->m_ucFault || !NodeOk(e, next, 1)) return next;
        const uint32_t key = *next++;
        if (!AI_fn_bIsLiveObject(targetObject)) {
            DBG_fn_vError("AI: function call on %s object\n", targetObject ? "a deleted" : "a null");
            AI_fn_vFault(e, "a call on an object that does not exist");
            return next;
        }
        targetInstance = AI_fn_pObjectInstance(targetObject);
        targetSlot = AI_fn_ucFindModelSlot(targetInstance, key);
        if (targetSlot == AI_k_NoSlot) {
            DBG_fn_vError("AI: function call on an object without a model of key 0x%08X\n", key);
            AI_fn_vFault(e, "a call into a model the object does not have");
            return next;
        }
        target = targetInstance->m_apstModels[targetSlot];
        // The first used track that runs the target model's slot.
        for (uint8_t t = 0; t < targetInstance->m_ucTrackCount && t < AI_k_MaxTracks; ++t)
            if ((targetInstance->m_uwUsedTracks & (1u << t)) &&
                AI_fn_ucTrackModelSlot(&targetInstance->m_pstTracks[t]) == targetSlot) {
                targetTrack = t;
                break;
            }
    } else if (byte0 & 0x10) {
        // A model reference: the word indexes the running code's references.
        if (!NodeOk(e, next, 1)) return next;
        const AI_st_Procedure* code = e->m_pstFunction ? e->m_pstFunction : e->m_pstProcedure;
        const uint32_t ref = *next++;
        if (!code || ref >= code->m_ulReferenceCount || !code->m_ppvReferences) {
            AI_fn_vFault(e, "a call into a model that is not referenced");
            return node;
        }
        target = static_cast<AI_st_Model*>(code->m_ppvReferences[ref]);
        targetSlot = 0xFF;
    } else if (e->m_ucOwnerModelSlot == 0xFF && e->m_pstOwnerInstance && e->m_pstTrackSlot) {
        // A base model's function index reaches the derived model's function.
        AI_st_Model* trackModel = e->m_pstOwnerInstance->m_apstModels[AI_fn_ucTrackModelSlot(e->m_pstTrackSlot) & 7];
        if (trackModel && OnBaseChain(e->m_pstOwnerModel, trackModel)) target = trackModel;
    }
    if (!target || index >= target->m_uwFunctionCount || !target->m_ppstFunctions || !target->m_ppstFunctions[index] ||
        target->m_ppstFunctions[index]->m_ulWordCount < 2) {
        AI_fn_vFault(e, "a call to a function the model does not have");
        return node;
    }

    // The reference arguments: each node pushes an address (a block also its
    // size, a bit its number); they stay with the caller.
    ReferenceArgument references[4] = {};
    if (byte0 & 0x40) {
        for (uint32_t i = 0; i < referenceCount && !e->m_ucFault; ++i) {
            AI_Word* before = e->m_pulStackTop;
            next = Eval(e, next);
            const ptrdiff_t pushed = e->m_pulStackTop - before;
            if (e->m_ucFault) return next;
            if (pushed < 1 || pushed > 2) {
                AI_fn_vFault(e, "a reference argument that is not an address");
                return next;
            }
            references[i] = {before[0], pushed == 2 ? before[1] : 0, uint32_t(pushed)};
            e->m_pulStackTop = before;
        }
    }

    const bool otherModel = otherObject || target != e->m_pstOwnerModel || targetSlot != e->m_ucOwnerModelSlot;
    if (otherModel) {
        AI_fn_vPushWord(e, PW(e, e->m_pstOwnerModel));
        AI_fn_vPushWord(e, e->m_ucOwnerModelSlot);
    }
    if (otherObject) {
        AI_fn_vPushWord(e, PW(e, e->m_pstOwnerObject));
        AI_fn_vPushWord(e, PW(e, e->m_pstOwnerInstance));
    }
    for (uint32_t i = 0; i < (byte0 & 7u) && !e->m_ucFault; ++i) next = Eval(e, next);
    AI_Word flags = e->m_pstFunction ? kFlagFunction + AI_Word(uint16_t(e->m_wFunctionIndex)) : e->m_ucProcedureIndex;
    if (otherModel) flags += kFlagOtherModel;
    if (otherObject) flags += kFlagOtherObject;
    AI_fn_vPushWord(e, PW(e, next));
    AI_fn_vPushWord(e, PW(e, e->m_pulFrameBase));
    AI_fn_vPushWord(e, flags);
    if (e->m_ucFault) return next;

    const AI_st_Function* function = target->m_ppstFunctions[index];
    const uint16_t frame = AI_fn_uwFrameSize(function);
    if (size_t(e->m_pulStackEnd - e->m_pulStackTop) < frame) {
        AI_fn_vFault(e, "value stack overflow");
        return next;
    }
    // What the call changes and the callee's return does not give back.
    OBJ_cl_GameObject* const savedOwnerObject = e->m_pstOwnerObject;
    OBJ_cl_GameObject* const savedCurrentObject = e->m_pstCurrentObject;
    AI_st_Instance* const savedOwnerInstance = e->m_pstOwnerInstance;
    AI_st_Instance* const savedCurrentInstance = e->m_pstCurrentInstance;
    AI_st_Model* const savedOwnerModel = e->m_pstOwnerModel;
    AI_st_Model* const savedCurrentModel = e->m_pstCurrentModel;
    const uint8_t savedOwnerSlot = e->m_ucOwnerModelSlot;
    const uint8_t savedCurrentSlot = e->m_ucCurrentModelSlot;
    const AI_st_Procedure* const savedProcedure = e->m_pstProcedure;
    const AI_st_Function* const savedFunction = e->m_pstFunction;
    const int16_t savedFunctionIndex = e->m_wFunctionIndex;
    const uint8_t savedProcedureIndex = e->m_ucProcedureIndex;
    AI_Word* const savedFrameBase = e->m_pulFrameBase;
    AI_st_TrackSlot* const savedTrackSlot = e->m_pstTrackSlot;
    const uint8_t savedTrack = e->m_ucTrackIndex;
    const uint8_t savedInTrack = e->m_ucInTrack;
    const uint32_t* savedBegin = e->m_pulCodeBegin;
    const uint32_t* savedEnd = e->m_pulCodeEnd;
    e->m_pstOwnerModel = e->m_pstCurrentModel = target;
    e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot = targetSlot;
    if (otherObject) {
        e->m_pstOwnerObject = e->m_pstCurrentObject = targetObject;
        e->m_pstOwnerInstance = e->m_pstCurrentInstance = targetInstance;
        e->m_ucTrackIndex = targetTrack;
        // The callee's track slot is its own object's, so that nothing it
        // does to a track lands on the caller's.
        e->m_pstTrackSlot = targetTrack < targetInstance->m_ucTrackCount && targetInstance->m_pstTracks
                                ? &targetInstance->m_pstTracks[targetTrack]
                                : nullptr;
        e->m_ucInTrack = 0;
    }
    e->m_pstFunction = function;
    e->m_wFunctionIndex = int16_t(index);
    e->m_pulFrameBase = e->m_pulStackTop;
    e->m_pulStackTop += frame;
    if (savedBegin) {
        e->m_pulCodeBegin = function->m_pulImage;
        e->m_pulCodeEnd = function->m_pulImage + function->m_ulWordCount;
    }
    const uint32_t* resume = AI_fn_pRunNodes(e, function->m_pulImage + 1);
    e->m_pulCodeBegin = savedBegin;
    e->m_pulCodeEnd = savedEnd;
    e->m_ucTrackIndex = savedTrack;
    e->m_ucInTrack = savedInTrack;
    e->m_pstTrackSlot = savedTrackSlot;
    if (e->m_ucFault) {
        // The callee did not return: put the caller's context back by hand.
        e->m_pstOwnerObject = savedOwnerObject;
        e->m_pstCurrentObject = savedCurrentObject;
        e->m_pstOwnerInstance = savedOwnerInstance;
        e->m_pstCurrentInstance = savedCurrentInstance;
        e->m_pstOwnerModel = savedOwnerModel;
        e->m_pstCurrentModel = savedCurrentModel;
        e->m_ucOwnerModelSlot = savedOwnerSlot;
        e->m_ucCurrentModelSlot = savedCurrentSlot;
        e->m_pstProcedure = savedProcedure;
        e->m_pstFunction = savedFunction;
        e->m_wFunctionIndex = savedFunctionIndex;
        e->m_ucProcedureIndex = savedProcedureIndex;
        e->m_pulFrameBase = savedFrameBase;
        return next;
    }
    e->m_ucStop = 0;
    if (byte0 & 0x20) {
        // The callee's results go back into the reference arguments, last first.
        for (uint32_t i = referenceCount; i-- > 0 && !e->m_ucFault;) {
            if (e->m_pulStackTop <= depth) {
                AI_fn_vFault(e, "a call returns fewer values than it has reference arguments");
                break;
            }
            StoreReference(e, references[i], referenceTypes[i]);
        }
        if (e->m_pulStackTop < depth) e->m_pulStackTop = depth;
    }
    if (!(byte0 & 0x80)) e->m_pulStackTop = depth;
    return resume;
}

const uint32_t* AI_fn_pEvalReturn(AI_st_Engine* e, const uint32_t* node) {
    if (e->m_pstFunction) {
        const uint8_t results = uint8_t(*node >> 24);
        const uint8_t argumentWords = uint8_t(*node >> 16);
        AI_Word* resultBase = e->m_pulStackTop;
        const uint32_t* next = node + 1;
        for (uint32_t i = 0; i < results && !e->m_ucFault; ++i) next = Eval(e, next);
        if (e->m_ucFault) return next;
        const size_t resultWords = size_t(e->m_pulStackTop - resultBase);
        // The return frame lies just below the function's frame.
        AI_Word* frame = e->m_pulFrameBase;
        if (frame - e->m_pulStackBase < 3 + ptrdiff_t(argumentWords)) {
            AI_fn_vFault(e, "a return without its call");
            return next;
        }
        const AI_Word flags = frame[-1];
        auto* savedFrameBase = WPAs<AI_Word>(e, frame[-2]);
        const auto* resume = WPAs<const uint32_t>(e, frame[-3]);
        AI_Word* top = frame - 3 - argumentWords;
        if (flags & kFlagOtherObject) {
            if (top - e->m_pulStackBase < 4) {
                AI_fn_vFault(e, "a return without its call");
                return next;
            }
            top -= 2;
            e->m_pstOwnerObject = e->m_pstCurrentObject = WPAs<OBJ_cl_GameObject>(e, top[0]);
            e->m_pstOwnerInstance = e->m_pstCurrentInstance = WPAs<AI_st_Instance>(e, top[1]);
        }
        if (flags & kFlagOtherModel) {
            if (top - e->m_pulStackBase < 2) {
                AI_fn_vFault(e, "a return without its call");
                return next;
            }
            top -= 2;
            e->m_pstOwnerModel = e->m_pstCurrentModel = WPAs<AI_st_Model>(e, top[0]);
            e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot = uint8_t(top[1]);
        }
        if (flags & kFlagFunction) {
            const uint16_t index = uint16_t(flags & 0xFFFF);
            AI_st_Model* model = e->m_pstOwnerModel;
            e->m_wFunctionIndex = int16_t(index);
            e->m_pstFunction = model && index < model->m_uwFunctionCount ? model->m_ppstFunctions[index] : nullptr;
        } else {
            e->m_ucProcedureIndex = uint8_t(flags & 0xFF);
            e->m_pstFunction = nullptr;
            e->m_wFunctionIndex = -1;
        }
        std::memmove(top, resultBase, resultWords * sizeof(AI_Word));
        e->m_pulStackTop = top + resultWords;
        e->m_pulFrameBase = savedFrameBase;
        e->m_ucStop = 1;
        return resume;
    }
    // In a procedure: the procedure ends for this frame and its frame closes.
    e->m_ucStop = 1;
    CloseFrame(e);
    return node + 1;
}

const uint32_t* AI_fn_pEvalSequence(AI_st_Engine* e, const uint32_t* node) {
    const uint32_t* next = Eval(e, node + 1);
    next = Eval(e, next);
    return Eval(e, next);
}

const uint32_t* AI_fn_pEvalEveryNFrames(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t byte0 = AI_fn_ucNodeByte0(*node);
    const uint32_t counter = AI_g_ulFrameCounter + (e->m_pstCurrentInstance ? e->m_pstCurrentInstance->m_ucPhase : 0);
    const uint32_t* next = node + 1;
    uint32_t test;
    if (byte0 & 0x80) {
        test = counter & byte0 & 0x3F;
    } else {
        uint32_t n;
        if (byte0 & 0x40) {
            n = byte0 & 0x3F;
        } else {
            next = Eval(e, next);
            n = uint8_t(AI_fn_ulPopWord(e));
        }
        if (n == 0) n = 1;   // "every 0 frames" runs every frame
        test = counter % n;
    }
    if (e->m_ucFault) return next;
    return test == 0 ? next : node + int16_t(AI_fn_uwNodeOperand(*node));
}

const uint32_t* AI_fn_pEvalExpression(AI_st_Engine* e, const uint32_t* node) { return Eval(e, node + 1); }

const uint32_t* AI_fn_pEvalCase(AI_st_Engine* e, const uint32_t* node) {
    const uint16_t selector = uint16_t(AI_fn_ulPopWord(e));
    if (e->m_ucFault) return node;
    const uint32_t* p = node;
    while (NodeOk(e, p, 1) && AI_fn_ucNodeKind(*p) == 29) {
        if (!NodeOk(e, p, 2)) return p;
        const uint8_t type = AI_fn_ucNodeByte0(*p);
        if ((type == 1 && AI_fn_uwNodeOperand(*p) == selector) || type == 3) return p + 1;
        p += 2;
    }
    return p;
}

const uint32_t* AI_fn_pEvalIndex2D(AI_st_Engine* e, const uint32_t* node) {
    uint32_t rowLength;
    const uint32_t* next;
    if (AI_fn_uwNodeOperand(*node) == 0) {
        if (!NodeOk(e, node, 2)) return node;
        rowLength = node[1] >> 16;
        next = node + 2;
    } else {
        rowLength = uint8_t(*node >> 24);
        next = node + 1;
    }
    const uint8_t elementSize = AI_fn_ucNodeByte0(*node);
    if (elementSize == 0) rowLength = (rowLength + 7) & ~7u;
    e->m_pstCurrentInstance = e->m_pstOwnerInstance;
    next = Eval(e, next);
    next = Eval(e, next);
    const uint32_t j = uint32_t(AI_fn_ulPopWord(e));
    const uint32_t i = uint32_t(AI_fn_ulPopWord(e));
    if (e->m_ucFault) return next;
    return IndexedVariable(e, next, uint16_t(i * rowLength + j), elementSize);
}

const uint32_t* AI_fn_pEvalPeriodic(AI_st_Engine* e, const uint32_t* node) {
    const uint8_t byte0 = AI_fn_ucNodeByte0(*node);
    const uint32_t* next;
    float rate;
    if (byte0 & 0x40) {
        if (!NodeOk(e, node, 2)) return node;
        rate = AI_fn_fWordFloat(node[1]);
        next = node + 2;
    } else {
        next = Eval(e, node + 1);
        rate = 1.0f / AI_fn_fPopFloat(e);   // the expression is a period in seconds
    }
    if (e->m_ucFault) return next;
    const TIM_st_Timer* timer = TIM_g_pstTimer;
    const double gameTime = timer ? timer->m_dGameTime : 0.0;
    const float delta = timer ? timer->m_fFrameDelta : 0.0f;
    const uint8_t phaseByte = e->m_pstCurrentInstance ? e->m_pstCurrentInstance->m_ucPhase : 0;
    double phase = phaseByte / 256.0 + gameTime * double(rate);
    phase -= std::floor(phase);
    // The block runs in the frame during which the phase wraps: once a period.
    if (double(delta) * double(rate) >= phase) return next;
    return node + int16_t(AI_fn_uwNodeOperand(*node));
}
const uint32_t* AI_fn_pEvalFirstCall(AI_st_Engine* e, const uint32_t* node) {
    AI_st_TrackSlot* slot = e->m_pstTrackSlot;
    if (slot && (slot->m_ucWait & 0x80)) {
        slot->m_ucWait &= 0x7F;
        return node + 1;
    }
    return node + int16_t(AI_fn_uwNodeOperand(*node));
}
