#pragma once
// A zone: one region of the propagation plane with its nodes, the wall
// polylines (surfaces) joining them, the doors (dynamic openings) between
// node pairs, the wall sweep, the shortest-path table between nodes, the
// portals to other zones and the zones stacked directly above and below.
//
// Zones are built from a zone description, in memory or binary. A binary
// description is an 80-byte header and four sections of little-endian
// records; a read description points into the caller's buffer.
#include <cstddef>
#include <cstdint>

#include "sound/zones/detail/SNDgeometry.h"
#include "sound/zones/detail/SNDnode.h"
#include "sound/zones/detail/SNDshortestpath.h"
#include "sound/zones/detail/SNDsweep.h"

// Record sizes and the header of a binary zone description.
constexpr uint32_t SND_k_ulZoneMagic = 0x0047464A;
constexpr size_t SND_k_ulZoneHeaderSize = 80;
constexpr size_t SND_k_ulBinaryNodeSize = 20;
constexpr size_t SND_k_ulBinarySurfaceSize = 16;
constexpr size_t SND_k_ulBinaryOpeningSize = 20;
constexpr size_t SND_k_ulBinaryPathEntrySize = 16;
// The id of a node marked for removal.
constexpr int32_t SND_k_lInvalidNodeId = -5;
// Reserved: no door may carry it.
constexpr int32_t VPSP_INVALID_DYN_OCC_ID = -1;

struct SNDBinaryNode {
    int32_t lId;
    float fX, fY;
    uint32_t ulKeptWord1;
    float fKeptWord2;
};
struct SNDBinarySurface {
    int32_t lId;
    uint32_t ulClosed;
    int32_t lFirstNodeId;
    uint32_t ulNodeCount;
};
struct SNDBinaryDynamicOpening {
    int32_t lNodeA, lNodeB;
    float fState;
    int32_t lId;
    uint32_t ulUserWord;
};

// Record access on packed little-endian record bytes (unaligned).
SNDBinaryNode SND_fn_stGetBinaryNode(const uint8_t* pRecords, uint32_t ulIndex);
SNDBinarySurface SND_fn_stGetBinarySurface(const uint8_t* pRecords, uint32_t ulIndex);
SNDBinaryDynamicOpening SND_fn_stGetBinaryOpening(const uint8_t* pRecords, uint32_t ulIndex);
void SND_fn_vPutBinaryNode(uint8_t* pRecords, uint32_t ulIndex, const SNDBinaryNode& r);
void SND_fn_vPutBinarySurface(uint8_t* pRecords, uint32_t ulIndex, const SNDBinarySurface& r);
void SND_fn_vPutBinaryOpening(uint8_t* pRecords, uint32_t ulIndex, const SNDBinaryDynamicOpening& r);

// A zone description. The record arrays are packed records as they are
// stored; after a read they point into the caller's buffer.
struct SNDZoneDescription {
    int32_t lZoneId;
    uint32_t ulNodeCount;
    uint32_t bNodeIdsFromPosition;
    uint32_t bSurfaceIdsFromPosition;
    const uint8_t* pNodes;
    uint32_t ulSurfaceCount;
    const uint8_t* pSurfaces;
    uint32_t ulOpeningCount;
    const uint8_t* pOpenings;
    uint32_t bIsExtern;
    float fBottom;
    float fTop;
    int32_t lTopZoneId;
    int32_t lBottomZoneId;
};
// Frees the record arrays of a description made by SNDZone::MakeDescription.
void SND_fn_vFreeZoneDescriptionArrays(SNDZoneDescription* pDesc);

// Shortest-path records of a description: a count and the first record.
struct SNDShortestPathRecords {
    uint32_t ulCount;
    const uint8_t* pRecords;
};

class SNDSurface {
public:
    SNDSurface() = default;
    virtual ~SNDSurface() = default;

    // The box of the surface's own nodes.
    void ComputeBoundingBox();
    // Node k of the surface (k below the node count).
    SNDNode* GetNode(uint32_t k) const { return m_pFirstNode + k; }

    // ---- Crossing tests (SNDzonepaths.cpp) ----
    // Whether a line from the point may bend around node k: the open ends of
    // a polyline always may; otherwise unless it enters the wall's corner.
    bool IsCandidateCorner(uint32_t k, const SNDNode& oPoint) const;
    // False when the segment lies entirely on one side of the bounding box.
    bool MayCross(const SNDNode& a, const SNDNode& b) const;
    // A segment of the surface crosses a-b; the wall segments meeting at a
    // node on an end of a-b never count.
    bool IsCrossedBy(const SNDNode& a, const SNDNode& b) const;
    // Appends a new node (freed by SNDZone::FreeCollectedNodes) per crossing
    // point of a-b with the surface's segments.
    void CollectCrossings(const SNDNode& a, const SNDNode& b, CPointerVector<SNDNode*>* pOut) const;

    int32_t m_lId = SND_k_lNoId;
    uint32_t m_ulNodeCount = 0;
    SNDNode* m_pFirstNode = nullptr;  // into the zone's node array
    uint32_t m_bClosed = 0;
    SNDNode m_oBoxMin;
    SNDNode m_oBoxMax;
};

struct SNDDynamicOpening {
    SNDNode* pNodeA = nullptr;
    SNDNode* pNodeB = nullptr;
    float fState = 0.f;
    int32_t lId = SND_k_lNoId;
    uint32_t ulUserWord = 0;
    // Both nodes set and with different ids.
    bool IsValid() const { return pNodeA && pNodeB && pNodeA->m_lNodeId != pNodeB->m_lNodeId; }
};

class SNDZone : public CBentleyOttmanBuilder {
public:
    SNDZone();
    ~SNDZone() override;
    SNDZone(const SNDZone&) = delete;
    SNDZone& operator=(const SNDZone&) = delete;

    // ---- Binary descriptions ----
    // Checks and parses; the outputs point into the buffer. 1 or 0.
    static int32_t ReadBinaryDescription(const uint8_t* pBuffer, uint64_t ullSize, SNDZoneDescription* pDesc,
                                         SNDShortestPathRecords* pPaths, float* pfReceptionDistance,
                                         int32_t* plCellId);
    // The exact size WriteBinaryDescription needs.
    uint64_t GetBinarySize() const;
    // Writes into a buffer of exactly GetBinarySize bytes; 1 or 0.
    int32_t WriteBinaryDescription(uint8_t* pBuffer, uint64_t ullSize) const;
    static void WriteBinaryHeader(uint8_t* pHeader, uint32_t ulSurfaces, uint32_t ulNodes, uint32_t ulOpenings,
                                  uint32_t ulEntries, uint32_t ulSurfaceOffset, uint32_t ulNodeOffset,
                                  uint32_t ulOpeningOffset, uint32_t ulEntryOffset, int32_t lCellId);
    size_t WriteNodeRecords(uint8_t* pDest) const;
    size_t WriteSurfaceRecords(uint8_t* pDest) const;
    size_t WriteDynamicOpeningRecords(uint8_t* pDest) const;

    // Builds this freshly constructed zone; 1 or 0 (a failed build leaves a
    // partly filled zone for the caller to destroy).
    int32_t InitFromDescription(const SNDZoneDescription& oDesc, const CPointerVector<SNDZone*>* pLoaded,
                                float fReceptionDistance, const SNDShortestPathRecords* pPaths);
    // The inverse of InitFromDescription with fresh record arrays; the
    // transform, when given, maps each node position. With bKeep the zone
    // keeps a copy, freed by ReleaseDescription.
    using PointTransform = CPoint2D (*)(const CPoint2D& oPosition, int32_t lZoneId);
    void MakeDescription(SNDZoneDescription* pOut, PointTransform pfnTransform, bool bKeep);
    void ReleaseDescription();

    // ---- Integrity ----
    int32_t ValidDataIntegrity();
    int32_t RemInvNode(uint32_t* pulRemoved);

    // ---- Lookups ----
    SNDNode* GetNodeById(int32_t lId) const;
    SNDDynamicOpening* GetOpeningById(int32_t lId) const;
    SNDSurface* GetSurfaceById(int32_t lId) const;
    int32_t GetZoneId() const { return m_lZoneId; }
    // ---- Visibility and shortest paths (SNDzonepaths.cpp) ----
    // The zone's surface nodes within the squared range of the point that it
    // reaches directly (candidate corners, no wall between).
    void GetNodesInReach(const SNDNode& oPoint, float fSquaredRange, CPointerVector<SNDNode*>* pOut) const;
    // True when the zone has no nodes or no wall crosses a-b.
    bool IsVisible(const SNDNode& a, const SNDNode& b) const;
    // The nodes that the node links to in the zone's node graph.
    void GetLinkedNodes(const SNDNode& oNode, CPointerVector<SNDNode*>* pOut) const;
    // Appends a new node per crossing point of a-b with every surface.
    void CollectWallCrossings(const SNDNode& a, const SNDNode& b, CPointerVector<SNDNode*>* pOut) const;
    // Frees the nodes that the crossing collectors appended, and empties the list.
    static void FreeCollectedNodes(CPointerVector<SNDNode*>* pNodes);
    // Appends the nodes of the table path from a to b. False (nothing
    // appended) when a hop names no node of the zone or the walk takes more
    // hops than the zone has nodes.
    bool WalkShortestPath(const SNDNode* a, const SNDNode* b, CPointerVector<SNDNode*>* pOut) const;
    // The zone path between two descriptors: its length, -1 or 1e30 for no
    // path; with a second list, the second best path and its length too.
    float FindPathBetweenDescs(CInfoDesc* pA, CInfoDesc* pB, CPointerVector<SNDNode*>* pOut,
                               CPointerVector<SNDNode*>* pSecond, float* pfSecondLength);
    // The zone path between two points: its length, 1e30 for no path.
    float FindPathBetweenPoints(const SNDNode& a, const SNDNode& b, CPointerVector<SNDNode*>* pOut,
                                CPointerVector<SNDNode*>* pSecond, float* pfSecondLength) const;

    // ---- Stacking ----
    bool IsStackedWith(const SNDZone* pZone) const;
    float GetBoundaryDistance(float fHeight) const;
    SNDZone* GetAdjacentStackedZone(float fHeight) const;
    bool IsNotAbove(const SNDZone* pOther) const { return pOther->m_fTop <= m_fTop; }
    void CollectStackedPortals(CPointerVector<SNDPortal*>* pSet) const;

    // ---- Debug dumps, into the user's documents folder ----
    // False when the file could not be written.
    bool DumpTest3D() const;
    bool DumpMemory() const;

    // Wall segments and their sweep, from the surfaces; 1 or 0.
    int32_t BuildWalls();

    uint32_t m_ulWallCount = 0;
    CSegment* m_pWalls = nullptr;  // counted array, sorted
    int32_t m_lZoneId = -1;
    SNDNode* m_pNodes = nullptr;  // counted array
    CPointerVector<SNDSurface*> m_oSurfaces;
    CPointerVector<SNDPortal*> m_oPortals;  // not owned
    SNDDynamicOpening* m_pOpenings = nullptr;  // counted array
    uint32_t m_ulNodeCount = 0;
    uint32_t m_ulOpeningCount = 0;
    uint32_t m_bLoaded = 1;
    uint32_t m_bIsExtern = 0;
    float m_fBottom = 0.f;
    float m_fTop = 0.f;
    SNDZone* m_pTopZone = nullptr;
    SNDZone* m_pBottomZone = nullptr;
    CSndList<SNDBinaryCell*> m_oLoadedCells;
    SNDZoneDescription m_oKeptDescription{};
    uint32_t m_bKeptDescription = 0;
    SNDShortestPathTable m_oShortestPaths;
    float m_fReceptionDistance = SND_k_fPropagationInfinity;

private:
    bool dumpPath(const char* szName, int32_t lNumber, char* szOut, size_t ulOutSize) const;
};

// The rest of the module's face.
#include "sound/zones/detail/SNDportal.h"
#include "sound/zones/detail/SNDportalpaths.h"
