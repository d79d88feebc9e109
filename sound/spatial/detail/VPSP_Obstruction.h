#pragma once
// What the engine hears of a propagated object once its paths are known: the
// obstruction from the bends of each path, the doors (dynamic openings) the
// sound passes with their states, and the apparent position, the point in the
// direction the sound arrives from at the distance it travelled.
#include <cstdint>

#include "sound/zones/SNDzone.h"

// The obstruction scale when nothing sets it: three right-angle turns muffle
// the sound completely.
constexpr float VPSP_k_fDefaultObstructionScale = 3.0f;
// The level of an object without a path.
constexpr float VPSP_k_fMutedVolume = -96.0f;
// Entries per path in the openings record.
constexpr uint32_t VPSP_k_ulMaxPathOpenings = 5;
// Entries read from the game's own openings list.
constexpr uint32_t VPSP_k_ulMaxGameOpenings = 2;

struct VPSP_tdstOpeningEntry {
    uint32_t ulUserWord;
    float fState;
};

// The source-effect section the sound engine reads for a propagated request.
struct VPSP_tdstOpeningsRecord {
    int32_t lPathCount;
    float fFirstWeight;
    int32_t lFirstCount;
    VPSP_tdstOpeningEntry aFirst[VPSP_k_ulMaxPathOpenings];
    float fSecondWeight;
    int32_t lSecondCount;
    VPSP_tdstOpeningEntry aSecond[VPSP_k_ulMaxPathOpenings];
    float fObstruction;
};

// The list the game's type callback fills with openings of its own.
struct VPSP_tdstGameOpenings {
    int32_t lCount;
    VPSP_tdstOpeningEntry a[VPSP_k_ulMaxGameOpenings];
};

// Segments a-b and c-d meet (touching counts).
bool VPSP_fn_bSegmentsMeet(const CPoint2D& a, const CPoint2D& b, const CPoint2D& c, const CPoint2D& d);

// Obstruction (0 to 1) of a path of at least three nodes by its corners, and
// the openings it passes (each once), appended to pOpenings. The zones are
// the manager's, searched for a door that a corner node names.
float VPSP_fn_fCornerObstruction(SNDNode* const* ppNodes, uint32_t ulCount, const CPointerVector<SNDZone*>& oZones,
                                 float fScale, CSndList<void*>* pOpenings);

// The apparent position of a path of at least three nodes of length fLength
// ending at the micro; the object's own position when no direction is found.
CPoint2D VPSP_fn_oApparentPosition(SNDNode* const* ppNodes, uint32_t ulCount, float fLength,
                                   const CPoint2D& oObject);

// Evaluates one path of the object: its openings, obstruction and apparent
// position.
void VPSP_fn_vEvaluatePath(const SoundMicroDesc& oMicro, SoundObjectDesc* pObject,
                           const CPointerVector<SNDZone*>& oZones, float fScale, SNDPropagationPath* pPath,
                           CPoint2D* pApparent);

// Where the propagation places the object for the engine: the blended
// apparent point and its height.
void VPSP_fn_vApparentPoint(const SoundObjectDesc& oObject, const SoundMicroDesc& oMicro, float* pfX, float* pfY,
                            float* pfHeight);

// Fills the openings record from the object's paths and, when given, the
// game's own openings (at most two read, whatever count the game gives). A
// door whose id is the game object's own is left out. Always 1.
int32_t VPSP_fn_lFillOpeningsRecord(const SoundObjectDesc& oObject, const VPSP_tdstGameOpenings* pGame,
                                    VPSP_tdstOpeningsRecord* pOut);
