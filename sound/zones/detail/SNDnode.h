#pragma once
// Points of the propagation plane (nodes) and the descriptors of what takes
// part in the propagation: the micro, each propagated sound object, and
// (elsewhere) each portal. A descriptor knows its position in a zone and
// caches which nodes of that zone are within its range.
#include <cstdint>

#include "sound/zones/detail/SNDgeometry.h"

class SNDZone;
class SNDPortal;
struct SNDBinaryCell;

// "No path" and "no limit" in the propagation code.
constexpr float SND_k_fPropagationInfinity = 1e30f;
// Ids of nodes, cells, openings and next hops that name nothing.
constexpr int32_t SND_k_lNoId = -2;

class SNDNode {
public:
    SNDNode() = default;
    SNDNode(float fX, float fY) : m_fX(fX), m_fY(fY) {}
    // Copies the position, zone, node id and opening id; the cell index is -2.
    SNDNode(const SNDNode& o);
    SNDNode& operator=(const SNDNode& o) {
        Assign(o);
        return *this;
    }
    virtual ~SNDNode() = default;

    // Copies x, y, node id, opening id, zone and owner.
    virtual void Assign(const SNDNode& o);

    // Same position, and the same zone or either zone null (any zone).
    bool operator==(const SNDNode& o) const;
    float SquaredDistance(const SNDNode& o) const;
    float Distance(const SNDNode& o) const;

    // The zone value of a point that lies on a portal.
    static SNDZone* OnPortalZone() { return reinterpret_cast<SNDZone*>(intptr_t(-3)); }

    float m_fX = 0.f;
    float m_fY = 0.f;
    SNDZone* m_pZone = nullptr;
    SNDPortal* m_pOwner = nullptr;
    uint32_t m_ulKeptWord1 = 0;  // carried from the zone description unchanged
    float m_fKeptWord2 = 0.f;
    int32_t m_lNodeId = SND_k_lNoId;
    int32_t m_lCellIndex = SND_k_lNoId;
    int32_t m_lOpeningId = SND_k_lNoId;
};

// The nodes of a zone within a descriptor's range and their distances, in
// the same order.
struct SNDReachRecord {
    CPointerVector<SNDNode*> oNodes;
    CPointerVector<float> oDistances;
};

class CInfoDesc {
public:
    CInfoDesc() = default;
    virtual ~CInfoDesc() = default;
    CInfoDesc(const CInfoDesc&) = delete;
    CInfoDesc& operator=(const CInfoDesc&) = delete;

    // The nodes of the zone within range, recomputed unless the cache is for
    // this zone and the zone's cells have not changed since.
    virtual SNDReachRecord* GetAttributes(SNDZone* pZone);
    virtual void UpdateRange() = 0;
    virtual int32_t IsPropagated() = 0;

    // The portals of the descriptor's zone whose centre lies within its range
    // and that the zone sees from its node; kept until the cache is cleared
    // (the descriptor moves, its range grows or the search clears its flag).
    const CPointerVector<SNDPortal*>& GetVisiblePortals();

    // Moving the descriptor or growing its range makes the next lookups
    // recompute; clearing the cache is this call, so that both caches go.
    void InvalidateCache() {
        m_bCacheValid = 0;
        m_bPortalsValid = 0;
    }
    void MoveTo(float fX, float fY) {
        m_oNode.m_fX = fX;
        m_oNode.m_fY = fY;
        InvalidateCache();
    }

    uint32_t m_bCacheValid = 0;
    SNDReachRecord m_oReach;
    SNDZone* m_pCachedZone = nullptr;
    // The visible portals, while m_bPortalsValid is set.
    CPointerVector<SNDPortal*> m_oVisiblePortals;
    uint32_t m_bPortalsValid = 0;
    SNDNode m_oNode;
    float m_fRange = SND_k_fPropagationInfinity;  // a squared distance
    CPointerVector<SNDBinaryCell*> m_oCellCopy;
};

class SoundObjectDesc;

class SoundMicroDesc : public CInfoDesc {
public:
    // The sound objects whose ranges bound the micro's (the manager's
    // snapshot; may be null).
    explicit SoundMicroDesc(const CPointerVector<SoundObjectDesc*>* pObjects = nullptr) : m_pObjects(pObjects) {}

    // The largest range of the sound objects, when there are any.
    void UpdateRange() override;
    int32_t IsPropagated() override { return 1; }

    uint32_t m_bMoved = 0;
    float m_fHeight = 0.f;
    SNDZone* m_pZone = nullptr;
    const CPointerVector<SoundObjectDesc*>* m_pObjects;
};

// Ties a request id given to the game to the sound engine's request.
struct SNDRequestMapping {
    int32_t lLocalId;
    int32_t lRequestId;
    intptr_t lSoundObject;
    int32_t lTypeId;
    intptr_t hEvent;
};

// One path from the object to the micro.
struct SNDPropagationPath {
    float fObstruction = 0.f;
    float fLength = SND_k_fPropagationInfinity;
    CPointerVector<SNDNode*> oNodes;
    CSndList<void*> oOpenings;
    SNDNode oCrossing;
    float fApparentHeight = 0.f;
};

class SoundObjectDesc : public CInfoDesc {
public:
    SoundObjectDesc() = default;
    ~SoundObjectDesc() override;

    // The square of the largest inaudible distance of the mapped requests'
    // events; no limit when none gives one. Reports a range beyond the
    // listener reception distance.
    void UpdateRange() override;
    int32_t IsPropagated() override { return static_cast<int32_t>(m_bPropagated); }

    CSndList<SNDRequestMapping*> m_oMappings;  // owned
    CSndList<void*> m_oCommands;
    void* m_pType = nullptr;
    void* m_pGameObject = nullptr;
    float m_fHeight = 0.f;
    SNDZone* m_pZone = nullptr;
    float m_fSecondWeight = 0.f;
    uint32_t m_bProcessed = 0;
    uint32_t m_bPropagated = 1;
    uint32_t m_bUpToDate = 0;
    float m_fSavedVolume = 0.f;
    uint32_t m_bMuted = 0;
    SNDPropagationPath m_oFirst;
    SNDNode m_oFirstBeforeLast;
    CPoint2D m_oFirstApparent;
    SNDPropagationPath m_oSecond;
    CPoint2D m_oSecondApparent;
    uint32_t m_bThroughPortals = 0;
    SNDPortal* m_pLastPortal = nullptr;
};
