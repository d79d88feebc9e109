#pragma once
// The interpreter of AI models' node programs and its value stack.
//
// Nodes are 32-bit words: byte 0 type/operator/flags, byte 1 bits 0-5 the
// kind, bytes 2-3 a 16-bit operand. Evaluators push and pop typed values on
// the engine record's value stack and return the node that follows what they
// consumed.
//
// Value-stack layout, 32-bit words (AI_Word) as node programs count them:
// integers, booleans and floats take one word (signed types sign-extended,
// floats as their bit pattern); texts, objects and other references one
// pointer word (AI_Engine.h); a vector 3 words, a matrix 16, a block its
// bytes padded to whole words and then one word holding its byte size; the
// address of a variable one pointer word, the address of a bit two words
// (the byte's address, then the bit number 0-7). Local variables and
// arguments lie at the byte offsets the program gives from the frame base,
// and variable blocks hold every value at its offset in the same form, so
// frame sizes, offsets and counts are used as stored, without translation.
//
// Damaged programs do not crash the engine: a fault (division by zero, value
// stack overflow or underflow, a node that loops on itself, nesting too deep,
// a kind or native without a function, a node or variable outside its block)
// is reported on the error channel, sets the stop flag and the fault flag,
// and the run ends; the engine goes on with the next run.
#include "ai/runtime/detail/AI_Engine.h"

#include <cstdint>

struct MATH_st_Vector;
struct MATH_st_Matrix;

// Type codes.
enum : uint8_t {
    AI_k_TypeBool = 1,
    AI_k_TypeS8 = 2,
    AI_k_TypeU8 = 3,
    AI_k_TypeS16 = 4,
    AI_k_TypeU16 = 5,
    AI_k_TypeS32 = 6,
    AI_k_TypeU32 = 7,
    AI_k_TypeFloat = 8,
    AI_k_TypeVector = 9,
    AI_k_TypeMatrix = 10,
    AI_k_TypeString = 11,
    AI_k_TypeKey16 = 32,
    AI_k_TypeRef = 33,
    AI_k_TypeWString = 34,
    AI_k_TypeBlock = 35,
    AI_k_TypeByRef = 0x40,
};

// Byte size of each type code (pointer types: one 4-byte pointer word); the
// block entry is overwritten by each block node with its size.
extern uint16_t AI_g_awTypeSize[128];
// 6 minus the leading one bits of i as a 6-bit number.
extern const uint8_t AI_g_aucNativeArgCount[64];

constexpr uint16_t AI_k_MaxEvalDepth = 200;       // nested node evaluations in one run
constexpr uint32_t AI_k_NodeBudget = 1u << 20;    // nodes one fresh run may evaluate

using AI_tdpfnEvaluator = const uint32_t* (*)(AI_st_Engine* pstEngine, const uint32_t* pulNode);
// Indexed by node kind (bits 0-5 of byte 1); kind 31 and 34 to 63 are null.
extern const AI_tdpfnEvaluator AI_g_aNodeEvaluators[64];

inline uint8_t AI_fn_ucNodeByte0(uint32_t ulNode) { return uint8_t(ulNode); }
inline uint8_t AI_fn_ucNodeKind(uint32_t ulNode) { return uint8_t(ulNode >> 8) & 0x3F; }
inline uint16_t AI_fn_uwNodeOperand(uint32_t ulNode) { return uint16_t(ulNode >> 16); }

// ---- Faults -----------------------------------------------------------------
// Reports a fault of the running program, sets the stop and fault flags.
void AI_fn_vFault(AI_st_Engine* pstEngine, const char* szWhat);
// Before a fresh run: clears the fault flag, the nesting depth and restores
// the node budget; sets the bounds of the program (null, null: unchecked).
void AI_fn_vBeginRun(AI_st_Engine* pstEngine, const uint32_t* pulCodeBegin, const uint32_t* pulCodeEnd);

// ---- Value stack --------------------------------------------------------------
// Pushes refuse to pass the end and pops to pass the base: either is a fault
// (nothing is written; a refused pop yields 0).
void AI_fn_vPushWord(AI_st_Engine* pstEngine, AI_Word ulWord);
void AI_fn_vPushFloat(AI_st_Engine* pstEngine, float f);
void AI_fn_vPushVector(AI_st_Engine* pstEngine, const MATH_st_Vector* pstVector);
void AI_fn_vPushMatrix(AI_st_Engine* pstEngine, const MATH_st_Matrix* pstMatrix);
// Pushes byte count bytes, padded to whole words.
void AI_fn_vPushWords(AI_st_Engine* pstEngine, const void* pvSource, uint32_t ulBytes);
AI_Word AI_fn_ulPopWord(AI_st_Engine* pstEngine);
float AI_fn_fPopFloat(AI_st_Engine* pstEngine);
void AI_fn_vPopVector(AI_st_Engine* pstEngine, MATH_st_Vector* pstVector);
void AI_fn_vPopMatrix(AI_st_Engine* pstEngine, MATH_st_Matrix* pstMatrix);
// Pops the words of n bytes and copies the n bytes to the destination.
void AI_fn_vPopBytes(AI_st_Engine* pstEngine, void* pvDestination, uint32_t ulBytes);
// Pops a block pushed as [destination address][destination size][data][size]
// and copies its bytes (at most the destination size) to the destination.
void AI_fn_vPopBlockToDestination(AI_st_Engine* pstEngine);
AI_Word AI_fn_ulPeekWord(const AI_st_Engine* pstEngine, uint32_t ulBelow);
float AI_fn_fPeekFloat(const AI_st_Engine* pstEngine, uint32_t ulBelow);
// Address of a vector or matrix whose last word lies i words below the top.
MATH_st_Vector* AI_fn_pPeekVector(AI_st_Engine* pstEngine, uint32_t ulBelow);
MATH_st_Matrix* AI_fn_pPeekMatrix(AI_st_Engine* pstEngine, uint32_t ulBelow);
AI_Word AI_fn_ulTopWord(const AI_st_Engine* pstEngine);
void AI_fn_vSetTopWord(AI_st_Engine* pstEngine, AI_Word ulWord);
void AI_fn_vSetTopFloat(AI_st_Engine* pstEngine, float f);
void AI_fn_vDropWords(AI_st_Engine* pstEngine, uint32_t ulWords);
bool AI_fn_bInValueStack(const AI_st_Engine* pstEngine, const void* pvAddress);
// Words a value of this many bytes takes on the stack.
inline uint32_t AI_fn_ulWordsOf(uint32_t ulBytes) { return (ulBytes + sizeof(AI_Word) - 1) / sizeof(AI_Word); }

int32_t AI_fn_lLoadTyped(const void* pvVariable, uint8_t ucType);
void AI_fn_vStoreTyped(void* pvVariable, uint8_t ucType, int32_t lValue);
void AI_fn_vPushTyped(AI_st_Engine* pstEngine, const void* pvVariable, uint8_t ucType);
int32_t AI_fn_lIntPower(int32_t a, int32_t n);

// ---- Evaluation ----------------------------------------------------------------
// Evaluates one node (and its sub-nodes) by its kind; returns the next node.
// Guards the nesting depth, the program bounds and null evaluators.
const uint32_t* AI_fn_pEvaluateNode(AI_st_Engine* pstEngine, const uint32_t* pulNode);
// One statement of the run loop: as AI_fn_pEvaluateNode, and a statement that
// returns itself or exhausts the run's node budget is a fault.
const uint32_t* AI_fn_pEvaluateStatement(AI_st_Engine* pstEngine, const uint32_t* pulNode);
// Evaluates statements from the node until the stop flag is set; returns the
// node where it stopped. (The track runner has its own loop with the frame
// rules; this one serves nested code such as function bodies and tests.)
const uint32_t* AI_fn_pRunNodes(AI_st_Engine* pstEngine, const uint32_t* pulNode);

// Evaluators by kind. Kinds 11, 16 (on another object) and 22 reach game
// objects through the services of AI_Objects.h: an object that is null or no
// longer lives, or that lacks the model a key names, stops the run with a
// message.
const uint32_t* AI_fn_pEvalNop(AI_st_Engine*, const uint32_t*);      // 0, 5, 6, 19
const uint32_t* AI_fn_pEvalConstant(AI_st_Engine*, const uint32_t*);       // 1
const uint32_t* AI_fn_pEvalLocal(AI_st_Engine*, const uint32_t*);          // 2, 7
const uint32_t* AI_fn_pEvalInstanceVariable(AI_st_Engine*, const uint32_t*); // 3, 8
const uint32_t* AI_fn_pEvalModelVariable(AI_st_Engine*, const uint32_t*);  // 4, 9
const uint32_t* AI_fn_pEvalOwner(AI_st_Engine*, const uint32_t*);          // 10
const uint32_t* AI_fn_pEvalWorldObject(AI_st_Engine*, const uint32_t*);    // 11
const uint32_t* AI_fn_pEvalAssign(AI_st_Engine*, const uint32_t*);         // 12
const uint32_t* AI_fn_pEvalUnary(AI_st_Engine*, const uint32_t*);          // 13
const uint32_t* AI_fn_pEvalBinary(AI_st_Engine*, const uint32_t*);         // 14
const uint32_t* AI_fn_pEvalNativeCall(AI_st_Engine*, const uint32_t*);     // 15
const uint32_t* AI_fn_pEvalFunctionCall(AI_st_Engine*, const uint32_t*);   // 16
const uint32_t* AI_fn_pEvalChangeProcedure(AI_st_Engine*, const uint32_t*); // 17
const uint32_t* AI_fn_pEvalConvert(AI_st_Engine*, const uint32_t*);        // 18
const uint32_t* AI_fn_pEvalWait(AI_st_Engine*, const uint32_t*);           // 20
const uint32_t* AI_fn_pEvalIndex(AI_st_Engine*, const uint32_t*);          // 21
const uint32_t* AI_fn_pEvalOtherObject(AI_st_Engine*, const uint32_t*);    // 22
const uint32_t* AI_fn_pEvalJumpIfFalse(AI_st_Engine*, const uint32_t*);    // 23
const uint32_t* AI_fn_pEvalJump(AI_st_Engine*, const uint32_t*);           // 24
const uint32_t* AI_fn_pEvalReturn(AI_st_Engine*, const uint32_t*);         // 25
const uint32_t* AI_fn_pEvalSequence(AI_st_Engine*, const uint32_t*);       // 26
const uint32_t* AI_fn_pEvalEveryNFrames(AI_st_Engine*, const uint32_t*);   // 27
const uint32_t* AI_fn_pEvalExpression(AI_st_Engine*, const uint32_t*);   // 28
const uint32_t* AI_fn_pEvalCase(AI_st_Engine*, const uint32_t*);   // 29
const uint32_t* AI_fn_pEvalIndex2D(AI_st_Engine*, const uint32_t*);        // 30
const uint32_t* AI_fn_pEvalPeriodic(AI_st_Engine*, const uint32_t*);       // 32
const uint32_t* AI_fn_pEvalFirstCall(AI_st_Engine*, const uint32_t*);      // 33
