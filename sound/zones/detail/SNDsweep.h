#pragma once
// Wall segments of a zone and the sweep over their end points that answers
// "does this segment cross a wall?".
//
// The walls are sorted from left to right; every distinct x of an end point is
// an event that lists the walls crossing the vertical line through it, sorted
// by height, each linked to the same wall's entry at the next event. Vertical
// walls are kept apart. A query is then tested slab by slab against the few
// walls of the slabs it spans. Walls are expected not to cross each other, so
// no crossing events are recorded between walls.
#include <cstddef>
#include <cstdint>

class SNDSurface;

class CSegment {
public:
    // The slope stored for a vertical segment (bits 0x7F7F0906); its
    // intercept is then the segment's x.
    static const float k_fVerticalSlope;

    CSegment() = default;
    CSegment(float fX1, float fY1, float fX2, float fY2);
    CSegment(float fX1, float fY1, float fX2, float fY2, SNDSurface* pOwner, int32_t lStart, int32_t lEnd);
    virtual ~CSegment() = default;
    CSegment(const CSegment&) = default;
    CSegment& operator=(const CSegment&) = default;

    bool IsVertical() const { return m_fX1 == m_fX2; }
    // Fills slope and intercept from the two end points.
    void ComputeLineEquation();

    // Counted storage of segments (the count sits in front of the first
    // element); null for 0. Free runs every destructor, last first.
    static CSegment* AllocArray(uint32_t ulCount);
    static void FreeArray(CSegment* pArray);

    float m_fX1 = 0.f, m_fY1 = 0.f, m_fX2 = 0.f, m_fY2 = 0.f;
    float m_fSlope = 0.f, m_fIntercept = 0.f;
    SNDSurface* m_pOwner = nullptr;
    int32_t m_lStartIndex = 0, m_lEndIndex = 0;
};

// Collects segments and hands them over sorted left to right.
class CSegmentArrayBuilder {
public:
    CSegmentArrayBuilder() = default;
    virtual ~CSegmentArrayBuilder();
    CSegmentArrayBuilder(const CSegmentArrayBuilder&) = delete;
    CSegmentArrayBuilder& operator=(const CSegmentArrayBuilder&) = delete;

    // Appends a copy; the capacity grows by 10 when full.
    void Add(const CSegment& oSegment);
    // Orients every segment so that x1 <= x2, orders them by x1 then y1
    // (equal keys keep their input order) and computes their line equations.
    // Returns the sorted array (null when empty) and its count. With the
    // hand-over flag the caller owns the sorted array (CSegment::FreeArray)
    // and the builder drops its unsorted one; otherwise the builder keeps both.
    CSegment* Build(uint32_t* pulCount, bool bHandOver);

    uint32_t GetCount() const { return m_ulCount; }

private:
    void releaseAll();

    uint32_t m_ulCount = 0;
    uint32_t m_ulCapacity = 0;
    uint32_t m_ulSortedCount = 0;
    CSegment* m_pSegments = nullptr;
    CSegment* m_pSorted = nullptr;
};

// A wall crossing the vertical line of an event.
struct SNDSweepCrossing {
    enum : int32_t { k_lStarts = 0, k_lPasses = 1, k_lEnds = 2 };
    int32_t lNext;  // the same wall's entry in the next event (walls that go on)
    int32_t lWall;  // index into the sorted segments
    int32_t lKind;
    float fY;       // the wall's height at the event's x
};

struct SNDSweepVertical {
    int32_t lWall;
    float fYMin;
    float fYMax;
};

// One event: a distinct x of the walls' end points.
class CBenOttXCursor {
public:
    CBenOttXCursor() = default;
    virtual ~CBenOttXCursor();
    CBenOttXCursor(const CBenOttXCursor&) = delete;
    CBenOttXCursor& operator=(const CBenOttXCursor&) = delete;

    float m_fQueryY = 0.f;  // scratch: the last query's height at this x
    float m_fX = 0.f;
    int32_t m_lCrossingCount = 0;
    int32_t m_lVerticalCount = 0;
    SNDSweepCrossing* m_pCrossings = nullptr;
    SNDSweepVertical* m_pVerticals = nullptr;
    uint32_t m_bOwnsCrossings = 0;  // 0 inside the sweep's block
    uint32_t m_bOwnsVerticals = 0;
};

// One result of the locator: the wall's coordinate on the facing line and the
// extent of its surface along that line (min, max).
struct SNDSweepHit {
    float fAt;
    float fMin;
    float fMax;
};

class CBentleyOttman {
public:
    CBentleyOttman();
    virtual ~CBentleyOttman() = default;
    CBentleyOttman(const CBentleyOttman&) = delete;
    CBentleyOttman& operator=(const CBentleyOttman&) = delete;

    // True when a wall crosses the segment. A wall that only shares an end
    // point with the segment never counts; a segment ending on a wall's
    // middle is crossed. False while nothing is built.
    bool Intersects(const CSegment& oQuery) const;

    // Finds, for the point, the nearest wall above and below it at its x and
    // the nearest wall crossing the horizontal line through it on its left
    // and on its right, with the extent of each wall's surface along that
    // line. Results are read with GetLocated*; misses keep +-1e30.
    void Locate(float fX, float fY);
    const SNDSweepHit& GetLocatedAbove() const { return m_stAbove; }
    const SNDSweepHit& GetLocatedBelow() const { return m_stBelow; }
    const SNDSweepHit& GetLocatedRight() const { return m_stRight; }
    const SNDSweepHit& GetLocatedLeft() const { return m_stLeft; }

    int32_t GetEventCount() const { return m_lEventCount; }
    int32_t GetSegmentCount() const { return m_lSegmentCount; }
    const CBenOttXCursor* GetEvents() const { return m_pEvents; }
    const CSegment* GetSweepSegments() const { return m_pSweepSegments; }

protected:
    void resetLocator();

    int32_t m_lEventCount = 0;
    int32_t m_lSegmentCount = 0;
    int32_t m_lLastEvent = -1;
    int32_t m_lLocEvent = 0;
    int32_t m_lLocWork1 = 0, m_lLocWork2 = 0, m_lLocWork3 = 0;
    CBenOttXCursor* m_pEvents = nullptr;
    const CSegment* m_pSweepSegments = nullptr;  // not owned
    float m_fLocX = 0.f, m_fLocY = 0.f;
    SNDSweepHit m_stAbove{}, m_stBelow{}, m_stRight{}, m_stLeft{};
};

class CBentleyOttmanBuilder : public CBentleyOttman {
public:
    CBentleyOttmanBuilder() = default;
    ~CBentleyOttmanBuilder() override;

    // Builds the events over segments sorted by CSegmentArrayBuilder (kept,
    // not owned). Returns 1, or 0 when no segment is given, a coordinate is
    // not finite or memory runs out; the sweep is then empty.
    int32_t Build(const CSegment* pSorted, uint32_t ulCount);
    // Releases the events: every query answers false afterwards.
    void ReleaseSweep();

    size_t GetBlockSize() const { return m_ulBlockSize; }

private:
    void* m_pBlock = nullptr;
    size_t m_ulBlockSize = 0;
};
