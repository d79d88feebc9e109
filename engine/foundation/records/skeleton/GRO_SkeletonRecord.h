#pragma once
// The records of a skeleton that code below the rendering layer reads: a
// node (its rest transform and bind matrices) and the procedural list of
// particles hung on the bones, which the character-cloth solver steps.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct GRO_st_SkeletonNode {
    uint32_t m_ulId;
    uint8_t m_ucParent;          // 255 (GRO_C_NoNode) for a root
    uint8_t m_ucByte1;           // loaded and copied
    uint8_t m_ucByte2;           // loaded and copied
    uint8_t m_ucFlags;           // bits 1 to 3 belong to the extra record's code
    uint32_t m_aulWords[2];      // not loaded; copied with the node
    MATH_st_Vector m_stLocalPosition;
    float m_fScale;              // 1.0 when loaded
    MATH_st_Quaternion m_stLocalRotation;
    MATH_st_Matrix m_stBind;         // model-space rest matrix
    MATH_st_Matrix m_stInverseBind;
};

// A procedural list: particles hung on the skeleton's bones, simulated each
// frame by the character-cloth solver (engine/simulation/physics/detail/CLO_Cloth.h), which
// gives the fields their meaning. A particle record is 80 bytes; only its
// first byte (the bone) is read outside the solver. The animated particles
// come first. The skeleton record read here carries no list yet, so the
// skeleton neither makes nor frees one.
struct GRO_st_ProceduralParticle {
    uint8_t m_ucBone;
    uint8_t m_ucParent;            // animated: its driving matrix; simulated: its parent particle; 255 none
    uint8_t m_ucConstraints;       // bit 0 tether to the parent, bit 1 cone around its rest direction
    uint8_t m_ucPad;
    uint32_t m_ulCollisionMask;    // bit i: collision shape i acts on the particle
    float m_fMass;
    float m_fParentStiffness;
    float m_fDrag;
    float m_fCarry;                // 1 moves with the character, 0 keeps its place in the world
    float m_fWindFactor;
    float m_fPoseStiffness;
    float m_fLiftFactor;
    float m_fConeHalfAngle;        // radians
    float m_fInverseMass;
    float m_fRestDistance;         // to the parent
    MATH_st_Quaternion m_stRestRotation;
    float m_fConeCosine;
    uint32_t m_aulReserved[3];
};
static_assert(sizeof(GRO_st_ProceduralParticle) == 80, "particle records are 80 bytes");
struct GRO_st_ProceduralSpring {
    uint8_t m_ucFirst;
    uint8_t m_ucSecond;
    float m_fRestLength;
    float m_fStretchStiffness;
    float m_fCompressionStiffness;
};
struct GRO_st_ProceduralList {
    uint8_t m_ucCount;         // particles
    uint8_t m_ucSecondCount;   // the animated particles among them, at most the count
    uint8_t m_ucConstraintSwitch;   // clear: no tether or cone limit
    GRO_st_ProceduralParticle* m_pstParticles;
    uint16_t m_uwSpringCount;
    GRO_st_ProceduralSpring* m_pstSprings;   // null when none
};
