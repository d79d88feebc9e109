#pragma once
// Navshapes: the editor-made chains of corners that describe walkable areas
// (navshapes proper, which own a network), pieces added to or cut out of
// them (subnavshapes, whose pointer names their parent) and connectors (open
// chains whose end objects join two areas).
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/navigation/detail/NAV_Outline.h"

struct OBJ_cl_GameObject;
struct NAV_st_Network;
struct NAV_st_Navshape;

// Kind and state flags.
constexpr uint16_t NAV_k_NavshapeClosed = 0x1;
constexpr uint16_t NAV_k_NavshapeOwnsNetwork = 0x2;     // a navshape proper
constexpr uint16_t NAV_k_NavshapeRefersToOther = 0x4;   // a subnavshape: the pointer is its parent
constexpr uint16_t NAV_k_NavshapeEndPoint = 0x8;        // a connector
constexpr uint16_t NAV_k_NavshapeJoinedHost = 0x100;    // shared: entered into another world's list

// A way from a corner's way point to a way point of another corner.
struct NAV_st_NavshapeLink {
    NAV_st_Navshape* pstTarget;   // the navshape at the other end
    int32_t lTargetKey;           // its bigfile key, -1 when none
    uint32_t ulTargetCorner;      // running corner index of the other end in the target's network
    MATH_st_Vector stPosition;    // the way point at the other end
    uint8_t ucListKind;           // the list at the other end; 5 marks a connector link
    uint8_t ucEnabled;
    uint8_t ucTemporary;          // made by a link job; removed by the commit
};
constexpr uint8_t NAV_k_ConnectorLinkKind = 5;

// A corner of a navshape. The object code copies the value and word pairs
// between the corners of grouped objects under the wave's first names
// (state, value); they are the corner's value and word.
struct NAV_st_NavshapeCorner {
    OBJ_cl_GameObject* poAnchor;   // the corner's game object; null when it has none
    uint16_t uwState;              // value: working copy (bits 10-11 a field, 0x2000 passable)
    uint16_t uwLoadedState;        // loaded value
    uint32_t ulValue;              // word: working copy
    uint32_t ulLoadedValue;        // loaded word
    uint16_t uwId = 0xFFFF;        // index into the navshape's loaded records, 0xFFFF none
    MATH_st_Vector stPosition{};   // used when the corner has no object
    MATH_st_Vector astWayPoints[3]{};
    BAS_st_Array<NAV_st_NavshapeLink> astLinks[3]{};
};
using NAV_st_Element = NAV_st_NavshapeCorner;

// A reference-counted link between two game objects, loaded by key
// (type 0x5CAC); a corner's id names one of its navshape's loaded records.
struct NAV_st_LinkRecord {
    uint16_t uwReferenceCount;
    uint16_t uwValue;
    OBJ_cl_GameObject* poFirst;
    OBJ_cl_GameObject* poSecond;
};

struct NAV_st_Navshape {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwFlags;
    BAS_st_Array<NAV_st_NavshapeCorner> m_stElements;   // the corner chain, in order
    uint16_t m_uwTypeMask;         // the navshape's type: a single bit, 1 when made
    uint16_t m_uwTag;
    uint16_t m_uwLoadedTag;
    void* m_pvNetworkOrNavshape;   // own network (0x2) or the parent navshape (0x4)
    uint8_t m_ucProcessed;         // set once the world's preparation has linked it
    uint32_t m_ulWorkTypeMask;     // working type mask, 0xFFFFFF when made
    uint32_t m_ulLoadedTypeMask;
    float m_fMargin;
    uint8_t m_ucEdited;
    BAS_st_Array<NAV_st_LinkRecord*> m_stLoadedRecords;
    BAS_st_Array<NAV_st_Outline> m_stPieces;          // its own outline pieces
    BAS_st_Array<NAV_st_Outline>* m_pstPiecesInUse;   // null: its own list
    uint8_t m_ucChanged;
};
// The outline pieces the navshape's code works on.
BAS_st_Array<NAV_st_Outline>* NAV_fn_pstPieces(NAV_st_Navshape* navshape);

// The game object of the navshape's first corner; null without corners or object.
OBJ_cl_GameObject* NAV_fn_poGetAnchorObject(const NAV_st_Navshape* pstNavshape);
// Same as NAV_fn_poGetAnchorObject (the object code's name for it).
OBJ_cl_GameObject* NAV_fn_poFirstElementObject(const NAV_st_Navshape* pstNavshape);
// The corner's position: its object's when it has one, else its own.
MATH_st_Vector NAV_fn_stCornerPosition(const NAV_st_NavshapeCorner* corner);
// A game object's position: its matrix's translation row or its position vector.
MATH_st_Vector NAV_fn_stObjectPosition(OBJ_cl_GameObject* object);
// The outline of a navshape as a volumetric sound's area around a game
// object: the x and y of each corner (at most ulMax, in chain order) less
// the object's, and the height length, ten times the height band of the
// network the navshape reaches (its own, or its parent's for a subnavshape;
// 0 when it reaches none). pvShape is the navshape; answers the corner count.
uint32_t NAV_fn_ulGetNavshapeOutline(void* pvShape, OBJ_cl_GameObject* poObject, float* pfPoints, uint32_t ulMax,
                                     float* pfHeight);
// The navshape of a game object that is a corner (its extension's navshape).
NAV_st_Navshape* NAV_fn_poGetObjectNavshape(OBJ_cl_GameObject* object);
// The corner at an index of the navshape's chain; null past the end.
NAV_st_NavshapeCorner* NAV_fn_pstGetCorner(const NAV_st_Navshape* navshape, uint32_t index);
// Frees the three link lists and sets the way points to 0; with connectors
// only, removes just the links whose target is a connector.
void NAV_fn_vDropCornerLinks(NAV_st_NavshapeCorner* corner, uint8_t connectorsOnly);
// Value and word back to their loaded copies; links enabled, temporary ones removed.
void NAV_fn_vCommitCorner(NAV_st_NavshapeCorner* corner);
// Appends a link to a list of a corner (the push rule of navigation's arrays).
NAV_st_NavshapeLink* NAV_fn_pstAddCornerLink(NAV_st_NavshapeCorner* corner, uint32_t list,
                                             const NAV_st_NavshapeLink& link);
// Relocation step of a corner: its object and the targets of its links.
void NAV_fn_vRelocateNavshapeCorner(NAV_st_NavshapeCorner* corner);
// Relocation of an outline-piece list: its storage, each piece's arrays and
// the corners their entries name.
void NAV_fn_vRelocatePieceList(BAS_st_Array<NAV_st_Outline>* list);
// Relocation step: header test, then the corners (objects and link lists)
// and the network-or-parent pointer.
void NAV_fn_vRelocateNavshape(NAV_st_Navshape* pstNavshape);
// Equal flags (load-time bits 5 to 7 set in both), tags, masks, types and
// corner counts, and either a subnavshape or both pointer fields null: two
// navshapes with networks never compare equal.
bool NAV_fn_bSameNavshapeData(const NAV_st_Navshape* a, const NAV_st_Navshape* b);
// Tag and type mask back to their loaded copies, every corner committed;
// a navshape's network resets its ways.
void NAV_fn_vResetNavshapeState(NAV_st_Navshape* navshape);
// Sets the edited byte and the network's ways-fixed byte.
void NAV_fn_vMarkNavshapeEdited(NAV_st_Navshape* navshape);
// A navshape's network drops its ways; area corners drop their connector
// links, a connector's two end corners all of theirs; the shared bit goes.
void NAV_fn_vPurgeNavshapeLinks(NAV_st_Navshape* navshape);
// The offset margin of the navshape's type.
float NAV_fn_fGetTypeMargin(const NAV_st_Navshape* navshape);
// Lowers the navshape's reference count; at zero frees its corners (with
// their links), its network when it owns one, and the record.
void NAV_fn_vReleaseNavshape(NAV_st_Navshape* pstNavshape);
