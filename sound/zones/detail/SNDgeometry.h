#pragma once
// The containers and the 2D/3D geometry that zones, the wall sweep and the
// volumetric sounds share. Containers allocate from the sound memory layer; a
// refused reallocation is reported ("Allocation failed.") and the operation
// does nothing further.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "sound/system/SNDsystem.h"

// Reports "Allocation failed." on the sound engine's error channel.
void SND_fn_vReportAllocationFailed();

// ---- Pointer vector ---------------------------------------------------------------------------------
// {count, capacity, items}; items are plain words (pointers, ids, floats).
// The storage grows by 32 items, starting at 32.
template <class T>
class CPointerVector {
    static_assert(std::is_trivially_copyable_v<T>, "items are plain words");

public:
    static constexpr uint32_t k_ulGrowth = 32;

    CPointerVector() = default;
    ~CPointerVector() { Release(); }
    CPointerVector(const CPointerVector&) = delete;
    CPointerVector& operator=(const CPointerVector&) = delete;

    // False when the storage could not grow (nothing appended).
    bool Append(T item) {
        if (m_ulCount == m_ulCapacity && !grow(m_ulCapacity + k_ulGrowth)) return false;
        m_pItems[m_ulCount++] = item;
        return true;
    }
    // Makes room for at least ulCapacity items (rounded up to the growth step).
    bool Reserve(uint32_t ulCapacity) {
        if (ulCapacity <= m_ulCapacity) return true;
        const uint64_t ullRounded = (uint64_t(ulCapacity) + k_ulGrowth - 1) / k_ulGrowth * k_ulGrowth;
        if (ullRounded > UINT32_MAX) {
            SND_fn_vReportAllocationFailed();
            return false;
        }
        return grow(static_cast<uint32_t>(ullRounded));
    }
    T* Find(T item) {
        for (uint32_t i = 0; i < m_ulCount; ++i)
            if (m_pItems[i] == item) return m_pItems + i;
        return nullptr;
    }
    // Removes the first item equal to the value, keeping the order of the rest.
    bool Remove(T item) {
        for (uint32_t i = 0; i < m_ulCount; ++i) {
            if (!(m_pItems[i] == item)) continue;
            for (uint32_t j = i + 1; j < m_ulCount; ++j) m_pItems[j - 1] = m_pItems[j];
            --m_ulCount;
            return true;
        }
        return false;
    }
    // Replaces every item equal to the value by the last item (re-examined).
    void SwapRemoveAll(T item) {
        uint32_t i = 0;
        while (i < m_ulCount) {
            if (m_pItems[i] == item)
                m_pItems[i] = m_pItems[--m_ulCount];
            else
                ++i;
        }
    }
    // Runs the releaser on every item and empties the vector, keeping storage.
    template <class F>
    void DestroyItems(F&& fnRelease) {
        for (uint32_t i = 0; i < m_ulCount; ++i) fnRelease(m_pItems[i]);
        m_ulCount = 0;
    }
    void Clear() { m_ulCount = 0; }
    void Release() {
        SND_fn_vFreeSnd(m_pItems);
        m_pItems = nullptr;
        m_ulCount = m_ulCapacity = 0;
    }

    uint32_t GetCount() const { return m_ulCount; }
    uint32_t GetCapacity() const { return m_ulCapacity; }
    T* GetItems() { return m_pItems; }
    const T* GetItems() const { return m_pItems; }
    T& operator[](uint32_t i) { return m_pItems[i]; }
    const T& operator[](uint32_t i) const { return m_pItems[i]; }

private:
    bool grow(uint32_t ulCapacity) {
        if (ulCapacity < m_ulCapacity) {  // the count wrapped
            SND_fn_vReportAllocationFailed();
            return false;
        }
        void* pv = SND_fn_pvReallocSnd(m_pItems, size_t(ulCapacity) * sizeof(T), 4, 0, 0, __FILE__, __LINE__);
        if (!pv) {
            SND_fn_vReportAllocationFailed();
            return false;
        }
        m_pItems = static_cast<T*>(pv);
        m_ulCapacity = ulCapacity;
        return true;
    }

    uint32_t m_ulCount = 0;
    uint32_t m_ulCapacity = 0;
    T* m_pItems = nullptr;
};

// ---- Counted array -----------------------------------------------------------------------------------
// One block with the element count in front of the elements; the array is the
// address of its first element. Null for 0 elements.
template <class T>
T* SND_fn_pAllocCountedArray(uint32_t ulCount) {
    T* p = static_cast<T*>(SND_fn_pvAllocCounted(ulCount, sizeof(T)));
    for (uint32_t i = 0; i < ulCount; ++i) new (p + i) T();
    return p;
}
// Destroys the elements last first, then frees the block; null is ignored.
template <class T>
void SND_fn_vDestroyCountedArray(T* p) {
    if (!p) return;
    for (uint32_t i = SND_fn_ulCountedSize(p); i-- > 0;) p[i].~T();
    SND_fn_vFreeCounted(p);
}
template <class T>
uint32_t SND_fn_ulCountedArraySize(const T* p) {
    return SND_fn_ulCountedSize(p);
}

// ---- List --------------------------------------------------------------------------------------------
// {head, tail, count} of nodes {next, previous, data}.
template <class T>
class CSndList {
public:
    struct Node {
        Node* pNext;
        Node* pPrev;
        T data;
    };

    CSndList() = default;
    ~CSndList() { RemoveAll(); }
    CSndList(const CSndList&) = delete;
    CSndList& operator=(const CSndList&) = delete;

    Node* AddHead(T data) { return InsertBefore(m_pHead, data); }
    Node* AddTail(T data) {
        Node* p = newNode(data);
        p->pPrev = m_pTail;
        if (m_pTail)
            m_pTail->pNext = p;
        else
            m_pHead = p;
        m_pTail = p;
        ++m_ulCount;
        return p;
    }
    // Before the given node; at the head when none is given.
    Node* InsertBefore(Node* pBefore, T data) {
        if (!pBefore) pBefore = m_pHead;
        if (!pBefore) return AddTail(data);
        Node* p = newNode(data);
        p->pNext = pBefore;
        p->pPrev = pBefore->pPrev;
        if (pBefore->pPrev)
            pBefore->pPrev->pNext = p;
        else
            m_pHead = p;
        pBefore->pPrev = p;
        ++m_ulCount;
        return p;
    }
    // Before the first node whose key is greater than the new one's, or at the tail.
    template <class K>
    Node* SortedInsert(T data, K&& fnKey) {
        const auto key = fnKey(data);
        for (Node* p = m_pHead; p; p = p->pNext)
            if (fnKey(p->data) > key) return InsertBefore(p, data);
        return AddTail(data);
    }
    // The head's data; a value-initialised T when empty.
    T RemoveHead() {
        if (!m_pHead) return T();
        T data = m_pHead->data;
        Unlink(m_pHead);
        return data;
    }
    void Unlink(Node* p) {
        if (p->pPrev)
            p->pPrev->pNext = p->pNext;
        else
            m_pHead = p->pNext;
        if (p->pNext)
            p->pNext->pPrev = p->pPrev;
        else
            m_pTail = p->pPrev;
        --m_ulCount;
        SND_fn_vFreeSnd(p);
    }
    // Frees the nodes; the data is left alone.
    void RemoveAll() {
        while (m_pHead) {
            Node* p = m_pHead;
            m_pHead = p->pNext;
            SND_fn_vFreeSnd(p);
        }
        m_pTail = nullptr;
        m_ulCount = 0;
    }
    Node* GetAt(uint32_t ulIndex) const {
        if (ulIndex >= m_ulCount) return nullptr;
        Node* p = m_pHead;
        while (ulIndex--) p = p->pNext;
        return p;
    }

    Node* GetHead() const { return m_pHead; }
    Node* GetTail() const { return m_pTail; }
    uint32_t GetCount() const { return m_ulCount; }

private:
    static Node* newNode(T data) {
        void* pv = SND_fn_pvMallocSnd(sizeof(Node), 4, 0, 0, 0, "SNDgeometry", 0, __FILE__, __LINE__);
        return new (pv) Node{nullptr, nullptr, data};
    }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    uint32_t m_ulCount = 0;
};

// ---- Points and vectors ------------------------------------------------------------------------------
class CPoint2D {
public:
    constexpr CPoint2D() = default;
    constexpr CPoint2D(float fX, float fY) : x(fX), y(fY) {}

    void Set(float fX, float fY) { x = fX, y = fY; }
    void Clear() { x = y = 0.f; }
    CPoint2D operator+(const CPoint2D& o) const { return {x + o.x, y + o.y}; }
    CPoint2D operator-(const CPoint2D& o) const { return {x - o.x, y - o.y}; }
    CPoint2D operator*(float f) const { return {x * f, y * f}; }
    bool operator==(const CPoint2D& o) const { return x == o.x && y == o.y; }
    CPoint2D Abs() const;
    float Dot(const CPoint2D& o) const { return x * o.x + y * o.y; }
    float SquaredLength() const { return x * x + y * y; }
    float Length() const;
    // Unchanged when the length is 0.
    CPoint2D Normalized() const;
    void SetLength(float fLength);
    // Turns the point by the angle about the origin, keeping its length.
    void Rotate(float fAngle);
    // Clamps each coordinate between the two points' min and max.
    void ClampToBox(const CPoint2D& a, const CPoint2D& b);

    float x = 0.f;
    float y = 0.f;
};

class CVector3D {
public:
    constexpr CVector3D() = default;
    constexpr CVector3D(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}

    void Set(float fX, float fY, float fZ) { x = fX, y = fY, z = fZ; }
    void Clear() { x = y = z = 0.f; }
    CVector3D operator+(const CVector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    CVector3D operator-(const CVector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
    CVector3D operator*(float f) const { return {x * f, y * f, z * f}; }
    bool operator==(const CVector3D& o) const { return x == o.x && y == o.y && z == o.z; }
    CVector3D Abs() const;
    float Dot(const CVector3D& o) const { return x * o.x + y * o.y + z * o.z; }
    float SquaredLength() const { return x * x + y * y + z * z; }
    float Length() const;
    CVector3D Normalized() const;
    void SetLength(float fLength);
    // Turns the x-y part by the angle; the result keeps the full 3D length.
    void Rotate(float fAngle);

    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
};

// The angle of (x, y) as the rotations measure it: atan(y/x), + pi for x < 0,
// and 1.5707964 or 4.712389 on the y axis.
float SND_fn_fPointAngle(float fX, float fY);

// The propagation layer's global point; (0, 1) before the program starts.
extern CPoint2D SND_g_oPropagationPoint;

// ---- 2D segment --------------------------------------------------------------------------------------
class CSegment2D {
public:
    // The slope that marks a vertical (or nearly vertical) segment.
    static constexpr float k_fVerticalSlope = 10000.f;

    CSegment2D() = default;
    CSegment2D(const CPoint2D& a, const CPoint2D& b) : m_oOrigin(a), m_oDirection(b - a) {}

    CPoint2D GetEnd() const { return m_oOrigin + m_oDirection; }
    // Projection of P on the segment's line, clamped to its box when asked.
    CPoint2D ClosestPoint(const CPoint2D& p, bool bClamp) const;
    float Slope() const;
    float Intercept() const;
    // Where this segment meets the other one's infinite line; false when the
    // slopes are equal or the crossing is off this segment.
    bool LineCrossing(const CSegment2D& oOther, CPoint2D* pOut) const;
    // The points where the segment meets the circle (at most two, the larger
    // t first); returns their count.
    int CircleCrossing(const CPoint2D& oCentre, float fRadius, CPoint2D aOut[2]) const;

    CPoint2D m_oOrigin;
    CPoint2D m_oDirection;
};

// ---- Polygon -----------------------------------------------------------------------------------------
// Edges run from point i to point i + 1 and from the last point to the first.
bool SND_fn_bPolygonContains(const CPoint2D* pPoints, uint32_t ulCount, const CPoint2D& p);
// The closest point of the outline (first strictly nearer edge kept); false
// for an empty polygon.
bool SND_fn_bPolygonNearestPoint(const CPoint2D* pPoints, uint32_t ulCount, const CPoint2D& p, CPoint2D* pOut);
// The crossing of the outline with the segment nearest to the segment's
// origin; with no crossing, the corner nearest to the segment's line. False
// for an empty polygon.
bool SND_fn_bPolygonNearestCrossing(const CPoint2D* pPoints, uint32_t ulCount, const CSegment2D& oLine,
                                    CPoint2D* pOut);
// The circle's crossings with every edge in order, at most ulCapacity; more
// are reported ("Could not return all found intersections").
uint32_t SND_fn_ulPolygonCircleCrossings(const CPoint2D* pPoints, uint32_t ulCount, const CPoint2D& oCentre,
                                         float fRadius, CPoint2D* pOut, uint32_t ulCapacity);
