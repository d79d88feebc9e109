/*
 * Keeps a pool of records holding the place and parameters of game objects that make sound, and
 * answers the sound engine's callbacks from it. Registration fills a record, the per-frame update
 * refreshes the records in use, and the callbacks look an object up under one mutex and copy
 * values out. Wave markers go the other way: their handler leaves a state in the record, which the
 * next update passes to the object's sound component while its talk still plays. The manager must
 * be in SND_g_poCallbackMgr first; until then object queries get neutral answers. The update asks
 * the sound engine and reapplies mixes with the mutex released.
 */
#include "engine/audio/gamesound/detail/SND_Callbacks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/kernel/kernel_api.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"


namespace {

// ---- The lock ------------------------------------------------------------------------------

struct CallbacksLock {
    // Created unowned, so the first thread to wait gets it. A Windows mutex may be taken again by
    // the thread that owns it, but each wait then needs its own release.
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, nullptr);
    // The last taker's source and line are written just after the mutex is taken, so they may be
    // read only while holding it.
    const char* szLastSource = "";
    int lLastLine = 0;
};

CallbacksLock& callbacksLock() {
    // Made once, thread-safely, and kept for the run: the sound engine may
    // call back before the interface exists and after it is gone.
    static CallbacksLock s_oLock;
    return s_oLock;
}

// Holds the lock for a scope, so that the early returns below cannot leave it taken. Copying is
// deleted because a second destructor would release the mutex once too often.
struct CallbacksGuard {
    CallbacksGuard(const char* szSource, int lLine) { SND_fn_vLockCallbackMgr(szSource, lLine); }
    ~CallbacksGuard() { SND_fn_vUnlockCallbackMgr(); }
    CallbacksGuard(const CallbacksGuard&) = delete;
    CallbacksGuard& operator=(const CallbacksGuard&) = delete;
};

constexpr const char* k_szCallbacksUnit = "SND_CallbackMgr";

// ---- Objects -------------------------------------------------------------------------------

OBJ_cl_GameObject* callbacksObject(SND_tdhSoundObject h) {
    // Both the zero handle and the "no sound object" handle become null, so callers need a single
    // test. Any other handle is the object's address itself, and nothing here proves that the
    // object still exists; callers look for its record before reading it.
    if (h == 0 || h == SND_k_hNoSoundObject) return nullptr;
    return reinterpret_cast<OBJ_cl_GameObject*>(h);
}

// An object pointer has two empty forms here, null and all bits set (-1), and both must be turned
// away before the pointer is followed.
bool callbacksIsNone(const OBJ_cl_GameObject* o) {
    return !o || reinterpret_cast<intptr_t>(o) == -1;
}

// The matrix is preferred over the plain position vector when the object has both. An object with
// neither, or with no transform data yet, is placed at the origin.
MATH_st_Vector callbacksObjectPosition(OBJ_cl_GameObject* o) {
    if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) return OBJ_fn_pstMatrix(o)->T;
    if ((o->m_ulIdentity & OBJ_k_Id_Position) && o->m_pvTransform) return *OBJ_fn_pstPositionVector(o);
    return MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

// Position, velocity and orientation of an object, as records and
// microphones keep them.
void callbacksPlace(OBJ_cl_GameObject* o, MATH_st_Vector* pstPosition, MATH_st_Vector* pstVelocity,
                    MATH_st_Matrix* pstOrientation) {
    *pstPosition = callbacksObjectPosition(o);
    *pstVelocity = MATH_st_Vector{0.0f, 0.0f, 0.0f};
    // The velocity was set to zero just before, so objects without dynamics report standing still
    // and not whatever the record held last.
    if (o->m_ulIdentity & OBJ_k_Id_Dynamics) SND_g_stServices.m_pfnGetObjectVelocity(o, pstVelocity);
    // Orientation is taken from the matrix only when both identity bits are set; one bit alone
    // falls through to the identity matrix with the position put in its T row.
    constexpr OBJ_fl_Identity ulFull = OBJ_k_Id_Position | OBJ_k_Id_Matrix;
    if ((o->m_ulIdentity & ulFull) == ulFull && o->m_pvTransform) {
        *pstOrientation = *OBJ_fn_pstMatrix(o);
        // This works on the copy, so the object's own matrix keeps its scale. Unit axes matter
        // because callbacksHeardPosition projects on them with plain dot products, and a scaled
        // axis would stretch the distances heard.
        MATH_fn_vOrthonormalizeMatrix(pstOrientation);
    } else {
        *pstOrientation = MATH_g_stIdentityMatrix;
        pstOrientation->T = *pstPosition;
    }
}

// ---- Records -------------------------------------------------------------------------------

constexpr uint32_t callbacksBit(uint32_t i) { return 0x80000000u >> (i & 31); }

// A set bit means free. Bits run from the top of each word downwards: record 33 is word 1, mask
// 0x40000000. callbacksTake depends on this order.
bool callbacksIsFree(const SND_CallbackMgr* m, uint32_t i) { return m->m_aulFreeMap[i / 32] & callbacksBit(i); }

// Linear search over the whole pool, skipping free records. The lock must be held, and the pointer
// returned is good only until it is released, since another thread may then free the record.
SND_tdstGaoInfo* callbacksFind(SND_CallbackMgr* m, const OBJ_cl_GameObject* o) {
    for (uint32_t i = 0; i < SND_k_ulGaoInfoCapacity; ++i)
        if (!callbacksIsFree(m, i) && m->m_pstRecords[i].poObject == o) return &m->m_pstRecords[i];
    return nullptr;
}

// The record must be in use: the count is lowered without a test, so freeing one twice would make
// it wrong.
void callbacksFree(SND_CallbackMgr* m, uint32_t i) {
    SND_fn_vInitGaoRecord(&m->m_pstRecords[i], nullptr);
    m->m_aulFreeMap[i / 32] |= callbacksBit(i);
    --m->m_ulCount;
}

// The lowest free record, or null when the pool is full.
SND_tdstGaoInfo* callbacksTake(SND_CallbackMgr* m) {
    for (uint32_t w = 0; w < SND_k_ulGaoInfoCapacity / 32; ++w) {
        if (!m->m_aulFreeMap[w]) continue;
        // Counting leading zeros gives the first set bit in record order. With word 0 used up and
        // word 1 equal to 0x40000000, the count is 1 and the record is 1 * 32 + 1 = 33. The
        // builtin is undefined for zero, which is why empty words are skipped above.
        const uint32_t i = w * 32 + uint32_t(__builtin_clz(m->m_aulFreeMap[w]));
        m->m_aulFreeMap[w] &= ~callbacksBit(i);
        ++m->m_ulCount;
        // The record comes back without an object. The caller must set poObject before the lock is
        // released, or the next update will take the record for a dead one and free it.
        SND_fn_vInitGaoRecord(&m->m_pstRecords[i], nullptr);
        m->m_pstRecords[i].ucTag = 0xFF;
        return &m->m_pstRecords[i];
    }
    return nullptr;
}

// Position, orientation and the parameter block copy (the lock is held).
void callbacksRefreshPlace(SND_tdstGaoInfo* r) {
    callbacksPlace(r->poObject, &r->stPosition, &r->stVelocity, &r->stOrientation);
    SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(r->poObject);
    if (c && c->pstParameters) {
        // The parameters are copied into the record so that the game parameter and flag callbacks
        // can answer from it without going through the component.
        r->stParameters = *c->pstParameters;
        r->ucBlockFlags |= SND_k_ucGaoInfoBlockValid;
    } else {
        // Without a parameter block the old copy stays in the record, but the cleared flag makes
        // the callbacks answer zero or false and ignore it.
        r->ucBlockFlags &= uint8_t(~SND_k_ucGaoInfoBlockValid);
    }
}

// The marker state handed to the component of a talk that still plays.
void callbacksApplyMarker(SND_tdstGaoInfo* r, SND_tdstObjectSoundComponent* c) {
    // A record holds one pending marker, so when two arrive between updates the later one wins.
    // The state is cleared afterwards so that a request is raised once and not again each frame.
    switch (r->ucMarkerState) {
        case SND_k_ucMarkerGR3Pause: c->ucGR3PauseRequest = 1; break;
        case SND_k_ucMarkerGR3Resume: c->ucGR3ResumeRequest = 1; break;
        case SND_k_ucMarkerBlinkStart: c->ucBlinkStartRequest = 1; break;
        case SND_k_ucMarkerBlinkStop: c->ucBlinkStopRequest = 1; break;
        default: break;
    }
    r->ucMarkerState = SND_k_ucMarkerNone;
}

// The end of a talk that no longer plays (the lock is held). True when the
// talk mix was dropped and the levels must be applied again once the lock
// is released.
bool callbacksEndTalk(SND_tdstObjectSoundComponent* c) {
    // The pause and blink stop are requested only if the matching action runs, so a talk that
    // never started them leaves no stray request.
    if (c->ucGR3Running) c->ucGR3PauseRequest = 1;
    if (c->ucBlinking) c->ucBlinkStopRequest = 1;
    c->fLipValue1 = 0.0f;
    c->fLipValue2 = 0.0f;
    c->ulLipCode1 = SND_k_LipNone;
    c->ulLipCode2 = SND_k_LipNone;
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    // The subtitle is taken down only if it belongs to this talk; another object's subtitle stays.
    // The comparison needs the old request number, so it must come before lTalkRequest is set to
    // -1 below.
    if (itf && itf->m_lSubtitleRequest != -1 && itf->m_lSubtitleRequest == c->lTalkRequest) {
        itf->m_lSubtitleKey = -1;
        itf->m_lSubtitleRequest = -1;
    }
    c->lTalkRequest = -1;
    c->lTalkPriority = -1;
    // Only the component that raised the talk mix may drop it. Its mark is cleared even when the
    // interface is gone or the mix is already inactive; in those cases there are no levels to
    // reapply and the answer is false.
    if (!c->ucRaisedTalkMix) return false;
    c->ucRaisedTalkMix = 0;
    if (!itf || !itf->m_ucTalkMixActive) return false;
    itf->m_ucTalkMixActive = 0;
    return true;
}

// ---- Markers -------------------------------------------------------------------------------

// Whether the text begins with the name, ignoring case.
bool callbacksBeginsWith(const char* szText, const char* szName) {
    for (; *szName; ++szText, ++szName) {
        char a = *szText, b = *szName;
        if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
        // A text shorter than the name stops here, because its terminator differs from the name's
        // next character, so nothing is read past the end.
        if (a != b) return false;  // also at the text's end
    }
    return true;
}

// A decimal integer from at most ulWidth characters: leading blanks, an
// optional sign, digits up to the first other character; no digits give 0.
int32_t callbacksReadInteger(const char* p, size_t ulWidth) {
    // The end is fixed by the width and not by a terminator, so the caller must guarantee that
    // ulWidth characters can be read.
    const char* pEnd = p + ulWidth;
    while (p < pEnd && (*p == ' ' || *p == '\t')) ++p;
    bool bNegative = false;
    if (p < pEnd && (*p == '+' || *p == '-')) bNegative = *p++ == '-';
    int64_t ll = 0;
    for (; p < pEnd && *p >= '0' && *p <= '9'; ++p) {
        ll = ll * 10 + (*p - '0');
        // Held at 2147483648 after each digit, so a long row of digits cannot overflow the 64-bit
        // sum. That is one above INT32_MAX on purpose: negated it is exactly INT32_MIN, while a
        // positive value is cut to INT32_MAX below.
        if (ll > int64_t(INT32_MAX) + 1) ll = int64_t(INT32_MAX) + 1;
    }
    if (bNegative) ll = -ll;
    if (ll > INT32_MAX) ll = INT32_MAX;
    return int32_t(ll);
}

// Lip markers: 0xFE, code 1 (2 bytes), value 1 (5 digits), code 2 (2
// bytes), value 2 (digits up to the end). Values are read within their
// fields so that a digit in a code never joins a number.
constexpr size_t k_ulCallbacksLipMinimum = 11;
// Value 1 fills characters 3 to 7 and code 2 follows at 8 and 9, so value 2 starts at 10. The
// minimum length of 11 therefore leaves at least one digit for it.
constexpr size_t k_ulCallbacksLipValueWidth = 5;
// The subtitle number: what follows the name, in a buffer of 16 characters.
constexpr size_t k_ulCallbacksSubtitleChars = 15;

// Runs under the lock from start to end. The object is looked up first and its component read only
// if a record exists, so a marker for an object no longer followed is dropped without touching
// that object.
void callbacksHandleMarker(const char* szText, OBJ_cl_GameObject* o) {
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_CallbackMgr* m = SND_g_poCallbackMgr;
    SND_tdstGaoInfo* r = m ? callbacksFind(m, o) : nullptr;
    if (!r) return;
    SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
    if (!c) return;
    // The cast is needed where char is signed: there the byte 0xFE would read as -2 and never
    // compare equal.
    if (static_cast<uint8_t>(szText[0]) == 0xFE) {
        // A lip marker never matches the names below.
        if (c->lTalkRequest != -1) SND_fn_bReadLipMarker(szText, c);
        return;
    }
    // For these names and the blink ones only the record is marked; callbacksApplyMarker turns the
    // mark into a request at the next update, provided the talk still plays then.
    if (callbacksBeginsWith(szText, "GR3_RESUME")) r->ucMarkerState = SND_k_ucMarkerGR3Resume;
    else if (callbacksBeginsWith(szText, "GR3_PAUSE")) r->ucMarkerState = SND_k_ucMarkerGR3Pause;
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (callbacksBeginsWith(szText, "SND_STARTBLINK")) {
        r->ucMarkerState = SND_k_ucMarkerBlinkStart;
    } else if (callbacksBeginsWith(szText, "SND_STOPBLINK")) {
        r->ucMarkerState = SND_k_ucMarkerBlinkStop;
    } else if (callbacksBeginsWith(szText, "SUB_START")) {
        char szNumber[k_ulCallbacksSubtitleChars + 1] = {};
        // Skips the nine letters of SUB_START. The buffer is zeroed and one longer than the copy,
        // so it stays terminated even when the text is cut. "SUB_START 1204" leaves " 1204", which
        // reads as key 1204.
        std::strncpy(szNumber, szText + 9, k_ulCallbacksSubtitleChars);
        if (itf) {
            itf->m_lSubtitleKey = callbacksReadInteger(szNumber, std::strlen(szNumber));
            // Remembering which talk owns the subtitle lets SUB_END and callbacksEndTalk tell it
            // from one shown by another talk.
            itf->m_lSubtitleRequest = c->lTalkRequest;
        }
    } else if (callbacksBeginsWith(szText, "SUB_END")) {
        // A late end marker from one talk must not remove the subtitle that a different talk has
        // put up since.
        if (itf && itf->m_lSubtitleRequest == c->lTalkRequest) {
            itf->m_lSubtitleKey = -1;
            itf->m_lSubtitleRequest = -1;
        }
    }
}

// ---- Callback answers ------------------------------------------------------------------------

void callbacksZero(_SND_tdstVectorFloat* pOut) {
    if (pOut) *pOut = _SND_tdstVectorFloat{0.0f, 0.0f, 0.0f};
}

float callbacksDot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A record's position, in the frame of the nearest microphone when that is
// not microphone 0 (the lock is held).
_SND_tdstVectorFloat callbacksHeardPosition(const SND_CallbackMgr* m, const MATH_st_Vector& p) {
    // With one microphone or none, the world position is returned unchanged.
    if (m->m_ulMicroCount > 1) {
        uint32_t ulNearest = 0;
        float fBest = 1.0e25f;
        for (uint32_t i = 0; i < m->m_ulMicroCount; ++i) {
            const MATH_st_Vector& q = m->m_astMicros[i].stPosition;
            const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            const float d = dx * dx + dy * dy + dz * dz;
            // Squared distances are enough for comparing. The strict test keeps the lower index on
            // a tie, so microphone 0 wins over an equally near one.
            if (d < fBest) {
                fBest = d;
                ulNearest = i;
            }
        }
        if (ulNearest != 0) {
            const SND_tdstMicrophone& mic = m->m_astMicros[ulNearest];
            // The offset from the nearest microphone is measured along its axes. With microphone 0
            // at the origin, microphone 1 at (10, 0, 0) with identity axes and a source at (12, 0,
            // 0), the squared distances are 144 and 4, so the answer is (2, 0, 0).
            const MATH_st_Vector d{p.x - mic.stPosition.x, p.y - mic.stPosition.y, p.z - mic.stPosition.z};
            return {callbacksDot(d, mic.stOrientation.X), callbacksDot(d, mic.stOrientation.Y),
                    callbacksDot(d, mic.stOrientation.Z)};
        }
    }
    return {p.x, p.y, p.z};
}

// The microphone argument is ignored: microphone 0 speaks for the listener, and
// callbacksHeardPosition allows for the others by moving the sources. Without a microphone the
// listener is at the origin.
void callbacksMicroPosition(SND_tdstMicro*, _SND_tdstVectorFloat* pOut) {
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    const SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m || !m->m_ulMicroCount) return callbacksZero(pOut);
    const MATH_st_Vector& p = m->m_astMicros[0].stPosition;
    *pOut = {p.x, p.y, p.z};
}

// Reported as zero even though the microphone records do hold a velocity.
void callbacksMicroVelocity(SND_tdstMicro*, _SND_tdstVectorFloat* pOut) { callbacksZero(pOut); }

// Gives one axis of microphone 0: Y for front, X for right. Without a microphone the matching axes
// of the identity matrix are used, so the sound engine still gets unit vectors.
void callbacksMicroRow(_SND_tdstVectorFloat* pOut, bool bSecond) {
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    const SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m || !m->m_ulMicroCount) {
        *pOut = bSecond ? _SND_tdstVectorFloat{0.0f, 1.0f, 0.0f} : _SND_tdstVectorFloat{1.0f, 0.0f, 0.0f};
        return;
    }
    const MATH_st_Vector& v = bSecond ? m->m_astMicros[0].stOrientation.Y : m->m_astMicros[0].stOrientation.X;
    *pOut = {v.x, v.y, v.z};
}

void callbacksMicroFront(SND_tdstMicro*, _SND_tdstVectorFloat* pOut) { callbacksMicroRow(pOut, true); }
void callbacksMicroRight(SND_tdstMicro*, _SND_tdstVectorFloat* pOut) { callbacksMicroRow(pOut, false); }

}  // namespace

// ---- The manager -----------------------------------------------------------------------------

void SND_fn_vLockCallbackMgr(const char* szSource, int lLine) {
    CallbacksLock& l = callbacksLock();
    // Waits without a time limit, so code holding this lock must not wait for a thread that needs
    // it. Each call has to be paired with SND_fn_vUnlockCallbackMgr on the same thread, because a
    // Windows mutex can be released only by its owner.
    WaitForSingleObject(l.hMutex, INFINITE);
    l.szLastSource = szSource;
    l.lLastLine = lLine;
}

void SND_fn_vUnlockCallbackMgr() { ReleaseMutex(callbacksLock().hMutex); }

const char* SND_fn_szCallbackMgrLastLocker(int* plLine) {
    CallbacksLock& l = callbacksLock();
    // Taken without being recorded: this call is not the taker asked about.
    WaitForSingleObject(l.hMutex, INFINITE);
    // The name and line are read in one hold of the mutex, so they belong to the same taker.
    const char* szSource = l.szLastSource;
    if (plLine) *plLine = l.lLastLine;
    ReleaseMutex(l.hMutex);
    return szSource;
}

// The records' block, also known here: the manager itself lies on the engine
// heap, which the leak checker does not search, so a program that exits
// without the module stop would show the block as lost.
SND_tdstGaoInfo* SND_g_pstGaoInfoBlock = nullptr;

// Returns a manager with no records in use and no microphones. It is not published here: the
// functions below find it through SND_g_poCallbackMgr, which the caller has to set.
SND_CallbackMgr* SND_fn_poNewCallbackMgr() {
    auto* m = static_cast<SND_CallbackMgr*>(MEM_fn_pvAlloc(sizeof(SND_CallbackMgr)));
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    // The records come from the run-time heap: they never move, so the
    // sound engine's threads may read them during a compaction of the engine heap.
    m->m_pstRecords = static_cast<SND_tdstGaoInfo*>(std::calloc(SND_k_ulGaoInfoCapacity, sizeof(SND_tdstGaoInfo)));
    if (!m->m_pstRecords)
        DBG_fn_vFatal("SND_fn_poNewCallbackMgr: no memory for %u info records", SND_k_ulGaoInfoCapacity);
    SND_g_pstGaoInfoBlock = m->m_pstRecords;
    // All bits set marks the entire pool as free, matching the zero count left by the memset.
    for (uint32_t& w : m->m_aulFreeMap) w = 0xFFFFFFFFu;
    return m;
}

// Drops the keyed positions and the microphones but leaves the info records alone, so followed
// objects stay registered across a reset.
void SND_fn_vResetCallbackMgr(SND_CallbackMgr* poMgr) {
    if (!poMgr) return;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    BAS_fn_vSetCapacity(&poMgr->m_stKeyedPositions, 0);
    poMgr->m_ulMicroCount = 0;
    for (SND_tdstMicrophone& mic : poMgr->m_astMicros) mic = SND_tdstMicrophone{};
}

void SND_fn_vDeleteCallbackMgr(SND_CallbackMgr* poMgr) {
    if (!poMgr) return;
    {
        CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
        BAS_fn_vSetCapacity(&poMgr->m_stKeyedPositions, 0);
        // The global is cleared only if it names this manager's block, so deleting one manager
        // does not lose track of another's records.
        if (SND_g_pstGaoInfoBlock == poMgr->m_pstRecords) SND_g_pstGaoInfoBlock = nullptr;
        std::free(poMgr->m_pstRecords);
        poMgr->m_pstRecords = nullptr;
    }
    // Freed after the guarded block has ended. The mutex lives outside the manager, so releasing
    // it does not touch the memory given back here.
    MEM_fn_vFree(poMgr);
}

// Passes the pointers the manager keeps into the engine heap to the relocation calls: the keyed
// position array, the microphone keys and the objects of used records. m_pstRecords is left out
// because its block never moves. A new field that points into the engine heap must be added here,
// or it would go stale after a compaction.
void SND_fn_vRelocateCallbackMgr(SND_CallbackMgr* poMgr) {
    if (!poMgr) return;
    BAS_fn_vRelocateArray(&poMgr->m_stKeyedPositions);
    for (uint32_t i = 0; i < poMgr->m_ulMicroCount; ++i) MEM_fn_vRelocate(poMgr->m_astMicros[i].poKey);
    for (uint32_t i = 0; i < SND_k_ulGaoInfoCapacity; ++i)
        if (!callbacksIsFree(poMgr, i)) MEM_fn_vRelocate(poMgr->m_pstRecords[i].poObject);
}

// ---- Info records ------------------------------------------------------------------------------

void SND_fn_vRegisterGaoInfo(OBJ_cl_GameObject* poObject) {
    if (callbacksIsNone(poObject)) return;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m) return;
    SND_tdstGaoInfo* r = callbacksFind(m, poObject);
    if (!r) {
        r = callbacksTake(m);
        if (!r) {
            DBG_fn_vError("SND_fn_vRegisterGaoInfo: all %u info records are in use; the object's sounds are not placed",
                          SND_k_ulGaoInfoCapacity);
            return;
        }
        r->poObject = poObject;
    }
    // The talk state is the frame task's: only the place is refreshed here.
    callbacksRefreshPlace(r);
}

void SND_fn_vRemoveGaoInfo(OBJ_cl_GameObject* poObject) {
    if (callbacksIsNone(poObject)) return;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m) return;
    // The record's index is its distance from the start of the block, which callbacksFree needs to
    // find the bit in the free map.
    if (SND_tdstGaoInfo* r = callbacksFind(m, poObject)) callbacksFree(m, uint32_t(r - m->m_pstRecords));
}

bool SND_fn_bHasGaoInfo(OBJ_cl_GameObject* poObject) {
    if (callbacksIsNone(poObject)) return false;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    return SND_g_poCallbackMgr && callbacksFind(SND_g_poCallbackMgr, poObject);
}

SND_tdstGaoInfo* SND_fn_pFindGaoInfo(OBJ_cl_GameObject* poObject) {
    // The lock is taken before any test and stays held on return, also when the result is null.
    // The caller must therefore call SND_fn_vUnlockCallbackMgr in both cases, and must not use the
    // record after that.
    SND_fn_vLockCallbackMgr(k_szCallbacksUnit, __LINE__);
    if (callbacksIsNone(poObject) || !SND_g_poCallbackMgr) return nullptr;
    return callbacksFind(SND_g_poCallbackMgr, poObject);
}

// ---- Microphones -------------------------------------------------------------------------------

SND_tdstMicrophone* SND_fn_pAddMicrophone(OBJ_cl_GameObject* poKey, uint32_t ulValue) {
    if (callbacksIsNone(poKey)) return nullptr;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m) return nullptr;
    // A key that already has a microphone gets the existing one back, and ulValue is then not
    // stored.
    for (uint32_t i = 0; i < m->m_ulMicroCount; ++i)
        if (m->m_astMicros[i].poKey == poKey) return &m->m_astMicros[i];
    if (m->m_ulMicroCount >= SND_k_ulMaxMicrophones) {
        DBG_fn_vError("SND_fn_pAddMicrophone: %u microphones exist already; the new one is refused",
                      SND_k_ulMaxMicrophones);
        return nullptr;
    }
    SND_tdstMicrophone* mic = &m->m_astMicros[m->m_ulMicroCount++];
    *mic = SND_tdstMicrophone{};
    mic->poKey = poKey;
    mic->ulValue = ulValue;
    callbacksPlace(poKey, &mic->stPosition, &mic->stVelocity, &mic->stOrientation);
    return mic;
}

void SND_fn_vRemoveMicrophone(OBJ_cl_GameObject* poKey) {
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m) return;
    for (uint32_t i = 0; i < m->m_ulMicroCount; ++i) {
        if (m->m_astMicros[i].poKey != poKey) continue;
        const uint32_t ulLast = m->m_ulMicroCount - 1;
        // The last microphone fills the gap, which keeps the array dense but changes that
        // microphone's index. Removing microphone 0 thus makes the former last one the listener,
        // and pointers from SND_fn_pAddMicrophone may then show another key's entry.
        m->m_astMicros[i] = m->m_astMicros[ulLast];
        m->m_astMicros[ulLast] = SND_tdstMicrophone{};
        m->m_ulMicroCount = ulLast;
        return;
    }
}

// ---- Per frame -----------------------------------------------------------------------------------

void SND_fn_vUpdateGaoInfo() {
    if (!SND_g_poCallbackMgr) return;
    // Which talks still play is asked of the sound engine outside the lock:
    // the sound engine holds its own lock while it calls back into this one.
    struct TalkQuery {
        OBJ_cl_GameObject* poObject;
        int32_t lRequest;
        bool bPlaying;
    };
    // A record adds at most one talk, so the pool's capacity is enough and the append below needs
    // no bounds test.
    TalkQuery a_stTalks[SND_k_ulGaoInfoCapacity];
    uint32_t ulTalks = 0;
    {
        CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
        SND_CallbackMgr* m = SND_g_poCallbackMgr;
        if (!m) return;
        for (uint32_t i = 0; i < SND_k_ulGaoInfoCapacity; ++i) {
            if (callbacksIsFree(m, i)) continue;
            OBJ_cl_GameObject* o = m->m_pstRecords[i].poObject;
            if (!o || (o->m_uwStatus & SND_k_uwGaoInfoGoneStatus)) {
                // Gone objects are freed before their component is read. The loop goes by index
                // over a pool that never moves, so freeing during the walk skips nothing.
                callbacksFree(m, i);
                continue;
            }
            SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
            if (c && c->lTalkRequest != -1) a_stTalks[ulTalks++] = {o, c->lTalkRequest, false};
        }
    }
    // When the interface is not ready the talks count as finished, so they are closed by
    // callbacksEndTalk instead of waiting forever.
    const bool bReady = SND_fn_bInterfaceReady();
    for (uint32_t i = 0; i < ulTalks; ++i)
        a_stTalks[i].bPlaying = bReady && SND_fn_bIsSoundRequestPlaying(a_stTalks[i].lRequest);

    bool bTalkMixDropped = false;
    {
        CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
        SND_CallbackMgr* m = SND_g_poCallbackMgr;
        if (!m) return;
        for (uint32_t i = 0; i < SND_k_ulGaoInfoCapacity; ++i) {
            if (callbacksIsFree(m, i)) continue;
            SND_tdstGaoInfo* r = &m->m_pstRecords[i];
            callbacksRefreshPlace(r);
            SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(r->poObject);
            if (!c || c->lTalkRequest == -1) continue;
            const TalkQuery* q = nullptr;
            // Both the object and the request must match. If an object replaced request 7 by 8
            // during the gap, the answer for 7 must not end talk 8.
            for (uint32_t k = 0; k < ulTalks && !q; ++k)
                if (a_stTalks[k].poObject == r->poObject && a_stTalks[k].lRequest == c->lTalkRequest) q = &a_stTalks[k];
            // A talk started since the question was asked is looked at next frame.
            if (!q) continue;
            if (q->bPlaying) callbacksApplyMarker(r, c);
            else bTalkMixDropped |= callbacksEndTalk(c);
        }
        // The index moves on only when the microphone is kept. After a removal the former last
        // entry sits at i and still has to be looked at.
        for (uint32_t i = 0; i < m->m_ulMicroCount;) {
            SND_tdstMicrophone& mic = m->m_astMicros[i];
            if (!mic.poKey || (mic.poKey->m_uwStatus & SND_k_uwGaoInfoGoneStatus)) {
                const uint32_t ulLast = m->m_ulMicroCount - 1;
                m->m_astMicros[i] = m->m_astMicros[ulLast];
                m->m_astMicros[ulLast] = SND_tdstMicrophone{};
                m->m_ulMicroCount = ulLast;
                continue;
            }
            callbacksPlace(mic.poKey, &mic.stPosition, &mic.stVelocity, &mic.stOrientation);
            ++i;
        }
        SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
        if (itf) {
            const uint32_t n = itf->m_stKeyedPositions.m_ulCount;
            // The interface's keyed positions are copied under this lock so that
            // SND_fn_bCbGetKeyedPosition can read the copy from another thread. The count is set
            // first to give the copy its room; an empty list is not copied but still clears the
            // old entries.
            BAS_fn_vSetCount(&m->m_stKeyedPositions, n);
            if (n)
                std::memcpy(m->m_stKeyedPositions.m_pvData, itf->m_stKeyedPositions.m_pvData,
                            n * sizeof(SND_tdstKeyedPosition));
        }
    }
    // Left until the lock is released, since reapplying takes the mix mutex and calls into the
    // sound engine. One call is enough however many talks ended.
    if (bTalkMixDropped) SND_fn_vReapplyTalkMix();
}

void SND_fn_vReapplyTalkMix() {
    SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    if (!itf || !SND_g_pstSoundManagerData) return;
    // The top mix is chosen under the mix mutex and held by a reference of
    // its own; its levels reach the sound engine after the mutex is given
    // back, since the sound engine's threads take the mutex under their lock.
    SND_tdstSoundMix* pstTop = nullptr;
    SND_fn_vLockMixes();
    SND_fn_vComputeVolumeLineLevels();
    // Walks down from the top priority to the first filled slot. A negative top priority skips the
    // loop, and priorities beyond the slot table are passed over, so the table is not read out of
    // range.
    for (int32_t p = SND_fn_lGetTopMixPriority(); p >= 0 && !pstTop; --p)
        if (p < int32_t(SND_k_MixSlots)) pstTop = itf->m_apstMixSlots[p];
    const bool bHeld = pstTop && pstTop != itf->m_pstDefaultMix;
    // The extra reference keeps the mix alive between giving back the mutex and activating it,
    // when another thread could release it. The default mix is used without one, so bHeld must
    // also decide whether to release at the end.
    if (bHeld) ++pstTop->uwReferenceCount;
    SND_fn_vUnlockMixes();
    if (!pstTop) return;
    SND_fn_vActivateSoundMix(pstTop, 0, 0.5f, -1.0f, 0, 0.5f);
    if (!bHeld) return;
    SND_fn_vLockMixes();
    SND_fn_vReleaseSoundMix(pstTop);
    SND_fn_vUnlockMixes();
}

// ---- Markers --------------------------------------------------------------------------------------

bool SND_fn_bReadLipMarker(const char* szText, SND_tdstObjectSoundComponent* poComponent) {
    if (!szText || !poComponent || static_cast<uint8_t>(szText[0]) != 0xFE) return false;
    const size_t n = std::strlen(szText);
    if (n < k_ulCallbacksLipMinimum) return false;
    // Joins two characters into a code, the first one higher: "AB" gives 0x4142. The characters
    // are read as signed, so a second one of 0x80 or more sets all the bits above it as well.
    auto code = [&](size_t i) {
        const int32_t hi = static_cast<int8_t>(szText[i]);
        const int32_t lo = static_cast<int8_t>(szText[i + 1]);
        return static_cast<uint32_t>((hi << 8) | lo);
    };
    poComponent->ulLipCode1 = code(1);
    // Digits are ten-thousandths: "05000" becomes 5000 * 0.0001 = 0.5.
    poComponent->fLipValue1 = float(callbacksReadInteger(szText + 3, k_ulCallbacksLipValueWidth)) * 0.0001f;
    poComponent->ulLipCode2 = code(8);
    // The length test above guarantees n - 10 is at least 1, so the unsigned subtraction cannot
    // wrap. A text of 13 characters leaves 3 digits to read; a longer tail is cut at 5.
    const size_t ulRest = n - 10 < k_ulCallbacksLipValueWidth ? n - 10 : k_ulCallbacksLipValueWidth;
    poComponent->fLipValue2 = float(callbacksReadInteger(szText + 10, ulRest)) * 0.0001f;
    return true;
}

void SND_fn_vWaveMarkerHandler(const _SND_tdstWaveMarkerOccurence* pOccurrences, int32_t lCount) {
    if (!pOccurrences) return;
    for (int32_t i = 0; i < lCount; ++i) {
        const char* szText = pOccurrences[i].szName;
        // The occurrence carries the object's address as a plain number. It is not followed until
        // callbacksHandleMarker has found a record for it; empty forms and nameless markers are
        // skipped without ending the loop.
        OBJ_cl_GameObject* o = reinterpret_cast<OBJ_cl_GameObject*>(pOccurrences[i].ulValue);
        if (!szText || callbacksIsNone(o)) continue;
        callbacksHandleMarker(szText, o);
    }
}

// ---- The callbacks ----------------------------------------------------------------------------------

void SND_fn_vCbGetPosition(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut) {
    // An object without a record is reported at the origin, so the output is written in every case
    // except a null pointer. SND_fn_vCbGetEightPositions depends on that.
    if (!pOut) return;
    OBJ_cl_GameObject* o = callbacksObject(hObject);
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    const SND_CallbackMgr* m = SND_g_poCallbackMgr;
    SND_tdstGaoInfo* r = (o && m) ? callbacksFind(SND_g_poCallbackMgr, o) : nullptr;
    if (!r) return callbacksZero(pOut);
    *pOut = callbacksHeardPosition(m, r->stPosition);
}

void SND_fn_vCbGetVelocity(SND_tdhSoundObject hObject, _SND_tdstVectorFloat* pOut) {
    if (!pOut) return;
    OBJ_cl_GameObject* o = callbacksObject(hObject);
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_tdstGaoInfo* r = (o && SND_g_poCallbackMgr) ? callbacksFind(SND_g_poCallbackMgr, o) : nullptr;
    if (!r) return callbacksZero(pOut);
    *pOut = {r->stVelocity.x, r->stVelocity.y, r->stVelocity.z};
}

// The object's own value comes first, then the global one. The "no sound object" handle goes
// straight to the global value, while an object without a record gets 0 and no fallback.
int32_t SND_fn_lCbGetSwitchValue(SND_tdhSoundObject hObject, int32_t lKey) {
    if (lKey < 0 || lKey >= 64) return 0;
    const uint8_t ucKey = uint8_t(lKey);
    bool bFound = false;
    if (hObject == SND_k_hNoSoundObject) return int32_t(SND_fn_ulGetSwitchValue(ucKey, &bFound));
    OBJ_cl_GameObject* o = callbacksObject(hObject);
    uint32_t ulValue = 0;
    {
        CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
        SND_tdstGaoInfo* r = (o && SND_g_poCallbackMgr) ? callbacksFind(SND_g_poCallbackMgr, o) : nullptr;
        if (!r) return 0;
        SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
        if (c && SND_fn_bGetComponentValue(c, ucKey, &ulValue)) return int32_t(ulValue);
    }
    // Reached after the guarded block has ended, so the global lookup runs without the callback
    // lock.
    return int32_t(SND_fn_ulGetSwitchValue(ucKey, &bFound));
}

float SND_fn_fCbGetGameParam(SND_tdhSoundObject hObject, uint32_t ulIndex) {
    bool bFound = false;
    if (hObject == SND_k_hNoSoundObject) return float(SND_fn_ulGetTwoKeyValue(uint8_t(ulIndex), &bFound));
    OBJ_cl_GameObject* o = callbacksObject(hObject);
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_tdstGaoInfo* r = (o && SND_g_poCallbackMgr) ? callbacksFind(SND_g_poCallbackMgr, o) : nullptr;
    if (!r || !(r->ucBlockFlags & SND_k_ucGaoInfoBlockValid) || ulIndex >= 8) return 0.0f;
    const uint32_t ul = r->stParameters.aulValues[ulIndex];
    // An object's values are capped at 1000: 250 gives 250.0 and 1500 gives 1000.0.
    return float(ul > 1000u ? 1000u : ul);
}

bool SND_fn_bCbGetGameFlag(SND_tdhSoundObject hObject, uint32_t ulIndex) {
    bool bFound = false;
    if (hObject == SND_k_hNoSoundObject) return SND_fn_bGetTwoKeyFlag(uint8_t(ulIndex), 1, &bFound);
    OBJ_cl_GameObject* o = callbacksObject(hObject);
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    SND_tdstGaoInfo* r = (o && SND_g_poCallbackMgr) ? callbacksFind(SND_g_poCallbackMgr, o) : nullptr;
    if (!r || !(r->ucBlockFlags & SND_k_ucGaoInfoBlockValid) || ulIndex >= 8) return false;
    return r->stParameters.aucFlags[ulIndex] != 0;
}

bool SND_fn_bCbGetRollOff(SND_tdhSoundObject hObject, _RollOffParam* pOut) {
    OBJ_cl_GameObject* o = callbacksObject(hObject);
    if (!o || !pOut) return false;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    // Only a followed object is looked at: its record keeps it alive.
    if (!SND_g_poCallbackMgr || !callbacksFind(SND_g_poCallbackMgr, o)) return false;
    SND_tdstObjectSoundComponent* c = OBJ_fn_pGetSoundComponent(o);
    // False leaves pOut unwritten, here as in the earlier returns, so the caller must test the
    // result before using the four values.
    if (!c || c->ucUseDefaultRollOff != 0) return false;
    *pOut = {c->afRollOff[0], c->afRollOff[1], c->afRollOff[2], c->afRollOff[3]};
    return true;
}

void SND_fn_vCbGetEightPositions(SND_tdhSoundObject hObject, _SoundParam* pParam) {
    if (!pParam) return;
    _SND_tdstVectorFloat v;
    // The object is looked up once and the result goes to all the extra positions, so they are
    // identical and differ only in their index.
    SND_fn_vCbGetPosition(hObject, &v);
    pParam->ulExtraPositionCount = SND_k_ulCbExtraPositions;
    for (uint32_t i = 0; i < SND_k_ulCbExtraPositions; ++i) pParam->a_stExtraPositions[i] = {v, int32_t(i)};
}

int32_t SND_fn_lCbGetTrackRollOffs(SND_tdhSoundObject hObject, SND_tdstMultitrackRollOff* pOut, uint32_t ulCapacity) {
    _RollOffParam stRollOff;
    if (!pOut || !SND_fn_bCbGetRollOff(hObject, &stRollOff)) return 0;
    // Writes no more than the caller's capacity and returns the number written; 0 also means that
    // the object has no roll-off of its own.
    const uint32_t n = ulCapacity < SND_k_ulCbExtraPositions ? ulCapacity : SND_k_ulCbExtraPositions;
    for (uint32_t i = 0; i < n; ++i) pOut[i] = {stRollOff, int32_t(i)};
    return int32_t(n);
}

void SND_fn_vCbSynchronise() {
    // Taking the lock waits for whichever sound-engine call holds it.
    SND_ThreadSndLock oLock;
}

float SND_fn_fCbDistanceRatio(float fDistance) {
    const SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    const float fNear = d ? d->fNearDistance : 6.0f, fFar = d ? d->fFarDistance : 20.0f;
    // With the fallback range of 6 to 20, a distance of 13 gives (13 - 6) / (20 - 6) = 0.5. These
    // two tests also protect the division: if near and far are equal, one of them returns first.
    if (fDistance <= fNear) return 0.0f;
    if (fDistance >= fFar) return 1.0f;
    return (fDistance - fNear) / (fFar - fNear);
}

bool SND_fn_bCbGetRollOffInfo(SND_tdhSoundObject hObject, SND_tdstRollOffInfo* pOut) {
    OBJ_cl_GameObject* o = callbacksObject(hObject);
    if (!o || !pOut) return false;
    const SND_cl_VeskInterface* itf = SND_fn_poGetInterface();
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    const SND_CallbackMgr* m = SND_g_poCallbackMgr;
    const SND_tdstGaoInfo* r = m ? callbacksFind(SND_g_poCallbackMgr, o) : nullptr;
    if (!r) return false;
    // Without a microphone the listener stands at the origin.
    const MATH_st_Vector q = m->m_ulMicroCount ? m->m_astMicros[0].stPosition : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    // Measured from microphone 0 even when another one is nearer, unlike the position callback.
    const float dx = r->stPosition.x - q.x, dy = r->stPosition.y - q.y, dz = r->stPosition.z - q.z;
    *pOut = {1, 1.0f, 1, itf ? itf->m_lDistanceModel : 0, SND_fn_fCbDistanceRatio(std::sqrt(dx * dx + dy * dy + dz * dz))};
    return true;
}

void SND_fn_vCbGetListenerFrame(SND_tdstListenerFrame* pOut) {
    if (!pOut) return;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    const SND_CallbackMgr* m = SND_g_poCallbackMgr;
    MATH_st_Vector p{0.0f, 0.0f, 0.0f}, a{1.0f, 0.0f, 0.0f}, b{0.0f, 1.0f, 0.0f};
    if (m && m->m_ulMicroCount) {
        p = m->m_astMicros[0].stPosition;
        a = m->m_astMicros[0].stOrientation.X;
        b = m->m_astMicros[0].stOrientation.Y;
    }
    pOut->stPosition = {p.x, p.y, p.z};
    pOut->stFirst = {a.x, a.y, a.z};
    pOut->stSecond = {b.x, b.y, b.z};
    // The cross product of the first two axes: X (1, 0, 0) and Y (0, 1, 0) give (0, 0, 1). It has
    // unit length as long as those two are unit and perpendicular, which callbacksPlace provides
    // for.
    pOut->stThird = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

SND_tdstSoundObjectTypeInfoCallbacks SND_fn_stGetSoundObjectTypeInfoCallbacks(bool bRollOffInfo) {
    // The entries are matched by position, so their order must follow the structure's fields. A
    // null roll-off entry is how the caller's choice to leave it out is passed on.
    return {0.0f, bRollOffInfo ? SND_fn_bCbGetRollOffInfo : nullptr, SND_fn_vCbSynchronise,
            SND_fn_vCbGetListenerFrame};
}

SND_tdstSoundObjectTypeCallbacks SND_fn_stGetSoundObjectTypeCallbacks() {
    // Zeroed first, so an entry not assigned below is null and not a random address.
    SND_tdstSoundObjectTypeCallbacks st = {};
    st.pfn_vGetPosition = SND_fn_vCbGetPosition;
    st.pfn_vGetAuxiliaryData = SND_fn_vCbGetEightPositions;
    st.pfn_vGetVelocity = SND_fn_vCbGetVelocity;
    st.pfn_lGetSwitchValue = SND_fn_lCbGetSwitchValue;
    st.pfn_fGetGameParam = SND_fn_fCbGetGameParam;
    st.pfn_bGetGameFlag = SND_fn_bCbGetGameFlag;
    return st;
}

SND_tdstMicroCallbacks SND_fn_stGetMicroCallbacks() {
    // Also matched by position: position, velocity, front, right. Front and right have the same
    // signature, so the compiler would not notice a swap.
    return {callbacksMicroPosition, callbacksMicroVelocity, callbacksMicroFront, callbacksMicroRight};
}

bool SND_fn_bCbGetKeyedPosition(int32_t lKey, _SND_tdstVectorFloat* pOut) {
    if (lKey < 0 || !pOut) return false;
    CallbacksGuard oGuard(k_szCallbacksUnit, __LINE__);
    const SND_CallbackMgr* m = SND_g_poCallbackMgr;
    if (!m) return false;
    // Searches the copy made by the last SND_fn_vUpdateGaoInfo, so a newly set position is seen
    // only after the next update. The first entry with the key wins, and pOut stays unwritten when
    // none matches.
    for (uint32_t i = 0; i < m->m_stKeyedPositions.m_ulCount; ++i) {
        const SND_tdstKeyedPosition* e = BAS_fn_pGetElement(&m->m_stKeyedPositions, i);
        if (e->lKey == lKey) {
            *pOut = {e->x, e->y, e->z};
            return true;
        }
    }
    return false;
}
