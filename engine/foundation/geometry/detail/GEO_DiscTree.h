#pragma once
// The disc obstacle tree: AI scripts register circular obstacles as discs
// in one global tree; a character (itself a disc) asks to be pushed out of
// the discs it overlaps, or for a detour around every disc that its straight
// path would touch. A quad tree over the discs, rebuilt lazily after discs
// were added, narrows the candidates of each query; callers test every
// candidate exactly. The tree takes no lock: its users do not call it from
// two threads at once.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GEO_st_Disc {
    float fX;
    float fY;
    float fRadius;
};

// A 2D box.
struct GEO_st_Box2D {
    float fMinX;
    float fMinY;
    float fMaxX;
    float fMaxY;
};

struct GEO_st_DiscTreeNode {
    BAS_st_Array<GEO_st_Disc*> stDiscs;  // the discs that belong to this node
    // Upper-left, upper-right, lower-left, lower-right; null when missing.
    // While the tree is built the links hold node indices (-1 for none),
    // because appending nodes may move the node array.
    union {
        GEO_st_DiscTreeNode* pstNode;
        intptr_t lIndex;
    } aChildren[4];
};

struct GEO_st_DiscTree {
    BAS_st_Array<GEO_st_Disc> stDiscs;
    GEO_st_Box2D stBounds;                      // of every disc's square
    BAS_st_Array<GEO_st_DiscTreeNode> stNodes;  // node 0 is the root
    uint8_t ubDirty;                            // a disc was added since the last build
};

// The path of a moving disc; the signed distance of q from its line is n.q + c.
struct GEO_st_SweptDisc {
    float fStartX, fStartY;
    float fRadius;
    float fEndX, fEndY;
    float fDirX, fDirY;        // end - start
    float fNormalX, fNormalY;  // left unit normal
    float fC;                  // -(n . start)
};

struct GEO_st_DiscContact {
    float fParameter;
    GEO_st_Disc* pstDisc;
};

struct GEO_st_Point2D {
    float fX;
    float fY;
};

constexpr uint32_t GEO_k_DiscTreeInitialCapacity = 100;
constexpr uint32_t GEO_k_DiscTreeSplitThreshold = 3;
// -1 keeps every disc in the root; a positive limit subdivides, which
// changes only the speed of the queries.
constexpr int32_t GEO_k_DiscTreeDepthLimit = -1;

// The global tree (null until created).
extern GEO_st_DiscTree* GEO_g_pstDiscTree;

// ---- Life cycle ------------------------------------------------------------------------------
GEO_st_DiscTree* GEO_fn_pCreateDiscTree();
void GEO_fn_vEnsureDiscTree();
// Empties the global tree (creating it when there is none).
void GEO_fn_vResetDiscTree();
// Frees the tree's arrays (not the record itself).
void GEO_fn_vFreeDiscTree(GEO_st_DiscTree* tree);
void GEO_fn_vInitDiscTree(GEO_st_DiscTree* tree);
void GEO_fn_vRelocateDiscTree(GEO_st_DiscTree* tree);

// ---- Discs -------------------------------------------------------------------------------------
// Appends to the global tree and marks it dirty; nothing without a tree.
void GEO_fn_vAddDisc(float x, float y, float radius);
// An uninitialised disc at the end of the array.
GEO_st_Disc* GEO_fn_pPushDisc(BAS_st_Array<GEO_st_Disc>* discs);

// ---- Queries -----------------------------------------------------------------------------------
// When dirty: bounds, nodes and links, then clean.
void GEO_fn_vRebuildDiscTree(GEO_st_DiscTree* tree);
// The build itself, with a split threshold and a depth limit.
void GEO_fn_vBuildDiscTree(GEO_st_DiscTree* tree, uint32_t threshold, int32_t depthLimit);
// Appends the candidate discs of the node and its children whose boxes meet the query box.
void GEO_fn_vQueryDiscTree(BAS_st_Array<GEO_st_Disc*>* result, const GEO_st_Box2D* query,
                           const GEO_st_DiscTreeNode* node, const GEO_st_Box2D* nodeBox);
void GEO_fn_vQueryDiscTreeRoot(BAS_st_Array<GEO_st_Disc*>* result, const GEO_st_Box2D* query,
                               const GEO_st_DiscTree* tree);
// Moves the agent's centre out of the first overlapping disc of the global
// tree (touching does not count); one disc per call.
void GEO_fn_vPushOutOfDiscs(GEO_st_Disc* agent);
void GEO_fn_vMakeSweptDisc(GEO_st_SweptDisc* out, const GEO_st_Disc* start, float endX, float endY);
// Fills `points` with the detour around the discs of the global tree that
// the path touches; empty when it touches none. With addEnds, the path's
// start and end points frame the detour.
void GEO_fn_vDetourAroundDiscs(const GEO_st_SweptDisc* path, BAS_st_Array<GEO_st_Point2D>* points, bool addEnds);

// ---- Small routines ----------------------------------------------------------------------------
// The path parameter of contact (> 1 beyond the end, < 0 behind the start),
// or -1. A path of zero length has no contact.
float GEO_fn_fSweptDiscContact(const GEO_st_SweptDisc* path, const GEO_st_Disc* disc);
void GEO_fn_vAddDetourPoints(const GEO_st_SweptDisc* path, const GEO_st_Disc* disc, float t,
                             BAS_st_Array<GEO_st_Point2D>* points);
// Stable sort by parameter.
void GEO_fn_vSortContacts(BAS_st_Array<GEO_st_DiscContact>* contacts);
void GEO_fn_vSplitQuadrants(const GEO_st_Box2D* box, GEO_st_Box2D quadrants[4]);
void GEO_fn_vGrowBoxByDisc(GEO_st_Box2D* box, const GEO_st_Disc* disc);
void GEO_fn_vGrowBoxBySweptDisc(GEO_st_Box2D* box, const GEO_st_SweptDisc* path);
void GEO_fn_vResetBox2D(GEO_st_Box2D* box);
bool GEO_fn_bBoxesOverlap2D(const GEO_st_Box2D* a, const GEO_st_Box2D* b);
bool GEO_fn_bDiscTouchesBox(const GEO_st_Disc* disc, const GEO_st_Box2D* box);
// r1 + r2 - distance, or -1 when apart.
float GEO_fn_fDiscPenetration(const GEO_st_Disc* a, const GEO_st_Disc* b);
void GEO_fn_vSetDisc(GEO_st_Disc* disc, float x, float y, float radius);
