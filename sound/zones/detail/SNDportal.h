#pragma once
// A portal: an opening in the plane between two zones, a segment that sound
// crosses to go from one zone to the other. Its descriptor node is the
// portal's centre; it caches the nodes it reaches in each of its two zones and
// in one further zone.
#include <cstdint>

#include "sound/zones/detail/SNDnode.h"

class SNDZone;

class SNDPortal : public CInfoDesc {
public:
    // Takes the next serial (0 for the first portal of the program).
    SNDPortal();
    ~SNDPortal() override = default;

    // The nine words of the game's portal record. Refuses (level 10) a null
    // zone and two zones with one id. 1 or 0.
    int32_t Init(SNDZone* pZoneA, SNDZone* pZoneB, float fX1, float fY1, float fX2, float fY2, float fTop,
                 float fBottom, int32_t lOpeningId);

    // The record of zone A, of zone B, or of one further zone (recomputed
    // when another zone is asked).
    SNDReachRecord* GetAttributes(SNDZone* pZone) override;
    void UpdateRange() override { m_fRange = SND_k_fPropagationInfinity; }
    int32_t IsPropagated() override { return 0; }

    // The zone through which the two portals see each other, or null.
    SNDZone* GetCommonZone(const SNDPortal* pOther) const;
    // The distance between the two centres through their common zone: the
    // straight distance when no wall is between them, else the zone path's
    // length; 1e30 (reported) when there is none.
    float GetDistanceTo(SNDPortal* pOther);
    // Appends the portals reachable in one hop (through both zones and the
    // zones stacked with an extern one, except a zone shared with the other
    // portal), without this portal and without duplicates.
    void CollectNeighbours(CPointerVector<SNDPortal*>* pSet, const SNDPortal* pOther) const;
    // Writes Portal<n>.txt into the user's documents folder; false when it
    // could not be written.
    bool DumpToFile() const;

    // Removes duplicates from a portal set, keeping each first occurrence.
    static void RemoveDuplicates(CPointerVector<SNDPortal*>* pSet);

    // Serials come from a counter shared by all portals.
    static int32_t GetNextSerial();

    SNDReachRecord m_oReachA;
    SNDReachRecord m_oReachB;
    SNDReachRecord m_oReachOther;
    SNDZone* m_pOtherZone = nullptr;
    SNDZone* m_pZoneA = nullptr;
    SNDZone* m_pZoneB = nullptr;
    int32_t m_lOpeningId = SND_k_lNoId;
    SNDNode m_oCentre;
    SNDNode m_oEnd1;
    SNDNode m_oEnd2;
    float m_fTop = 0.f;
    float m_fBottom = 0.f;
    int32_t m_lSerial = 0;
    // The portal's row and column in the portal path table (-1 before a build).
    int32_t m_lTableIndex = -1;

private:
    void fillReach(SNDZone* pZone, SNDReachRecord* pRecord);
};
