#pragma once
// The sound engine's containers, allocating from the sound memory layer:
// VeskVector, a growable array, and VeskMap, an ordered map with unique keys
// in a red-black tree whose header doubles as the end node.
//
// Counted storage: every array a container allocates (element storage and map
// nodes alike) carries its element count in the u32 just before the first
// element, so a block can be freed from its element pointer alone. On this
// 64-bit build the block starts one alignment unit before the elements so the
// elements keep their natural alignment.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "sound/include/SNDinclude.h"

// First element of counted storage for n elements of the size; null for n = 0.
void* SND_fn_pvAllocCounted(uint32_t ulCount, size_t ulElementSize);
void SND_fn_vFreeCounted(void* pvElements);
uint32_t SND_fn_ulCountedSize(const void* pvElements);

template <class T>
class VeskVector {
public:
    VeskVector() = default;
    VeskVector(const VeskVector& other) { *this = other; }
    ~VeskVector() { Clear(); }

    VeskVector& operator=(const VeskVector& other) {
        if (this == &other) return *this;
        T* pNew = static_cast<T*>(SND_fn_pvAllocCounted(other.m_ulCapacity, sizeof(T)));
        for (uint32_t i = 0; i < other.m_ulCount; ++i) new (pNew + i) T(other.m_pStorage[i]);
        destroyAll();
        SND_fn_vFreeCounted(m_pStorage);
        m_pStorage = pNew;
        m_ulCapacity = other.m_ulCapacity;
        m_ulCount = other.m_ulCount;
        return *this;
    }

    // Makes room for ulSize elements with a gap of (size - count) elements at
    // the gap position; the count does not change.
    void Reserve(uint32_t ulSize, uint32_t ulGap, bool bExact) {
        if (m_ulCapacity >= ulSize && ulGap == m_ulCount) return;
        const uint32_t ulShift = ulSize - m_ulCount;
        if (m_ulCapacity < ulSize) {
            uint32_t ulNew = bExact ? ulSize : m_ulCapacity + m_ulCapacity / 2;
            if (ulNew < ulSize) ulNew = ulSize;
            T* pNew = static_cast<T*>(SND_fn_pvAllocCounted(ulNew, sizeof(T)));
            if constexpr (std::is_trivially_copyable_v<T>) {
                if (m_pStorage) {
                    SND_fn_vMemCopySnd(pNew, m_pStorage, ulGap * sizeof(T));
                    SND_fn_vMemCopySnd(pNew + ulGap + ulShift, m_pStorage + ulGap, (m_ulCount - ulGap) * sizeof(T));
                }
            } else {
                for (uint32_t i = 0; i < m_ulCount; ++i) {
                    new (pNew + (i < ulGap ? i : i + ulShift)) T(std::move(m_pStorage[i]));
                    m_pStorage[i].~T();
                }
            }
            SND_fn_vFreeCounted(m_pStorage);
            m_pStorage = pNew;
            m_ulCapacity = ulNew;
            return;
        }
        for (uint32_t i = m_ulCount; i-- > ulGap;) {
            new (m_pStorage + i + ulShift) T(std::move(m_pStorage[i]));
            m_pStorage[i].~T();
        }
    }

    // The count is read once and written after the element: an element of
    // the count's own type could otherwise alias it, and the compiler would
    // reload the count around every store.
    // When the storage grows, the element is copied first: it may be one of
    // this vector's own, which the growth frees.
    void PushBack(const T& element) {
        const uint32_t ulCount = m_ulCount;
        if (ulCount >= m_ulCapacity) {
            T copy(element);
            Reserve(ulCount + 1, ulCount, false);
            new (m_pStorage + ulCount) T(std::move(copy));
        } else {
            new (m_pStorage + ulCount) T(element);
        }
        m_ulCount = ulCount + 1;
    }

    // Growing reserves exactly and value-initialises (zero for plain types);
    // shrinking drops the tail and keeps the storage.
    void Resize(uint32_t ulCount) {
        if (ulCount > m_ulCount) {
            Reserve(ulCount, m_ulCount, true);
            for (uint32_t i = m_ulCount; i < ulCount; ++i) new (m_pStorage + i) T();
        } else {
            for (uint32_t i = ulCount; i < m_ulCount; ++i) m_pStorage[i].~T();
        }
        m_ulCount = ulCount;
    }

    // Closes a gap of (count - new count) elements at the position by moving
    // the later elements down; the elements in the gap are destroyed. The
    // caller then sets the count.
    void RemoveGap(uint32_t ulNewCount, uint32_t ulPosition) {
        const uint32_t ulGap = m_ulCount - ulNewCount;
        for (uint32_t i = ulPosition; i < ulPosition + ulGap; ++i) m_pStorage[i].~T();
        for (uint32_t i = ulPosition + ulGap; i < m_ulCount; ++i) {
            new (m_pStorage + i - ulGap) T(std::move(m_pStorage[i]));
            m_pStorage[i].~T();
        }
    }
    // Only for callers that filled or closed a gap themselves.
    void SetCount(uint32_t ulCount) { m_ulCount = ulCount; }

    void Clear() {
        destroyAll();
        SND_fn_vFreeCounted(m_pStorage);
        m_pStorage = nullptr;
        m_ulCapacity = 0;
        m_ulCount = 0;
    }

    T& operator[](uint32_t i) { return m_pStorage[i]; }
    const T& operator[](uint32_t i) const { return m_pStorage[i]; }
    uint32_t GetCount() const { return m_ulCount; }
    uint32_t GetCapacity() const { return m_ulCapacity; }
    T* GetData() const { return m_pStorage; }
    T* begin() const { return m_pStorage; }
    T* end() const { return m_pStorage + m_ulCount; }

private:
    void destroyAll() {
        for (uint32_t i = 0; i < m_ulCount; ++i) m_pStorage[i].~T();
    }

    uint32_t m_ulCapacity = 0;
    uint32_t m_ulCount = 0;
    T* m_pStorage = nullptr;
};

// The links of a tree node. The map header has the same first fields: its
// left is the leftmost node, its right the rightmost, its parent the root.
struct SND_TreeNodeBase {
    SND_TreeNodeBase* pLeft;
    SND_TreeNodeBase* pRight;
    SND_TreeNodeBase* pParent;
    uint32_t ulColour;  // 0 red, 1 black
};

struct SND_TreeHeader : SND_TreeNodeBase {
    uint32_t ulCount;
};

enum : uint32_t { SND_k_ulRed = 0, SND_k_ulBlack = 1 };

// Successor and predecessor in key order; the header is the end, and the
// predecessor of the header is the rightmost node.
SND_TreeNodeBase* SND_fn_pTreeNext(SND_TreeNodeBase* pNode, SND_TreeHeader* pHeader);
SND_TreeNodeBase* SND_fn_pTreePrev(SND_TreeNodeBase* pNode, SND_TreeHeader* pHeader);
// Links a new red node under the parent (left or right) and restores the
// red-black rules; updates leftmost, rightmost, root and the count.
void SND_fn_vTreeInsertRebalance(SND_TreeNodeBase* pNode, SND_TreeNodeBase* pParent, bool bLeft,
                                 SND_TreeHeader* pHeader);
// Unlinks the node and restores the rules; the caller frees it.
void SND_fn_vTreeEraseRebalance(SND_TreeNodeBase* pNode, SND_TreeHeader* pHeader);
void SND_fn_vTreeResetHeader(SND_TreeHeader* pHeader);

// The mapped value of maps used as sets.
struct SND_NoValue {};

template <class K, class V>
class VeskMap {
public:
    struct Node : SND_TreeNodeBase {
        K key;
        V value;
    };

    VeskMap() { SND_fn_vTreeResetHeader(&m_stHeader); }
    VeskMap(const VeskMap& other) : VeskMap() { *this = other; }
    ~VeskMap() { Clear(); }

    VeskMap& operator=(const VeskMap& other) {
        if (this == &other) return *this;
        Clear();
        if (other.root()) {
            SND_TreeNodeBase* pRoot = copyTree(other.root(), &m_stHeader);
            m_stHeader.pParent = pRoot;
            SND_TreeNodeBase* p = pRoot;
            while (p->pLeft) p = p->pLeft;
            m_stHeader.pLeft = p;
            p = pRoot;
            while (p->pRight) p = p->pRight;
            m_stHeader.pRight = p;
            m_stHeader.ulCount = other.m_stHeader.ulCount;
        }
        return *this;
    }

    // Nodes are handed out as Node pointers; the header, which is no node,
    // is handed out as End(), a null pointer.

    // The node of the key, or End().
    Node* Find(const K& key) const {
        Node* pLast = LowerBound(key);
        return (pLast && !(key < pLast->key)) ? pLast : End();
    }

    // The first node whose key is not below the key, or End().
    Node* LowerBound(const K& key) const {
        SND_TreeNodeBase* pLast = header();
        for (SND_TreeNodeBase* p = root(); p;) {
            if (!(asNode(p)->key < key)) {
                pLast = p;
                p = p->pLeft;
            } else {
                p = p->pRight;
            }
        }
        return node(pLast);
    }

    // The node of the key and whether it was inserted; an existing value is
    // left as it is.
    std::pair<Node*, bool> InsertUnique(const K& key, const V& value) {
        SND_TreeNodeBase* pLast = header();
        bool bLeft = true;
        for (SND_TreeNodeBase* p = root(); p;) {
            pLast = p;
            bLeft = key < asNode(p)->key;
            p = bLeft ? p->pLeft : p->pRight;
        }
        if (bLeft && (pLast == header() || pLast == m_stHeader.pLeft))
            return {insertBelow(pLast, bLeft, key, value), true};
        SND_TreeNodeBase* pCandidate = bLeft ? SND_fn_pTreePrev(pLast, &m_stHeader) : pLast;
        if (asNode(pCandidate)->key < key) return {insertBelow(pLast, bLeft, key, value), true};
        return {asNode(pCandidate), false};
    }

    V& operator[](const K& key) { return InsertUnique(key, V()).first->value; }

    // Frees the node and returns its successor; the header is left alone.
    Node* Erase(Node* pNode) {
        if (!pNode) return End();
        Node* pNext = Next(pNode);
        SND_fn_vTreeEraseRebalance(pNode, &m_stHeader);
        freeNode(pNode);
        return pNext;
    }

    void EraseKey(const K& key) { Erase(Find(key)); }

    void Clear() {
        clearTree(root());
        SND_fn_vTreeResetHeader(&m_stHeader);
    }

    Node* First() const { return node(m_stHeader.pLeft); }
    Node* Last() const { return node(SND_fn_pTreePrev(header(), headerMutable())); }
    Node* End() const { return nullptr; }
    Node* Next(Node* pNode) const { return node(SND_fn_pTreeNext(base(pNode), headerMutable())); }
    Node* Prev(Node* pNode) const { return node(SND_fn_pTreePrev(base(pNode), headerMutable())); }
    uint32_t GetCount() const { return m_stHeader.ulCount; }
    bool IsEmpty() const { return m_stHeader.ulCount == 0; }
    const SND_TreeHeader& GetHeader() const { return m_stHeader; }

private:
    // A link known to be a node (never the header).
    static Node* asNode(SND_TreeNodeBase* p) { return static_cast<Node*>(p); }
    // Any link: the header to End() and back.
    Node* node(SND_TreeNodeBase* p) const { return p == header() ? End() : asNode(p); }
    SND_TreeNodeBase* base(Node* p) const { return p ? p : header(); }
    SND_TreeNodeBase* header() const { return const_cast<SND_TreeHeader*>(&m_stHeader); }
    SND_TreeHeader* headerMutable() const { return const_cast<SND_TreeHeader*>(&m_stHeader); }
    SND_TreeNodeBase* root() const { return m_stHeader.pParent; }

    static Node* newNode(const K& key, const V& value, uint32_t ulColour) {
        Node* p = static_cast<Node*>(SND_fn_pvAllocCounted(1, sizeof(Node)));
        new (&p->key) K(key);
        new (&p->value) V(value);
        p->pLeft = p->pRight = p->pParent = nullptr;
        p->ulColour = ulColour;
        return p;
    }

    static void freeNode(Node* p) {
        p->value.~V();
        p->key.~K();
        SND_fn_vFreeCounted(p);
    }

    Node* insertBelow(SND_TreeNodeBase* pParent, bool bLeft, const K& key, const V& value) {
        Node* p = newNode(key, value, SND_k_ulRed);
        bool bAsLeft = pParent == header() || (bLeft && key < asNode(pParent)->key);
        SND_fn_vTreeInsertRebalance(p, pParent, bAsLeft, &m_stHeader);
        return p;
    }

    // Recurses on right subtrees and walks left spines.
    static SND_TreeNodeBase* copyTree(SND_TreeNodeBase* pSource, SND_TreeNodeBase* pParent) {
        Node* pTop = newNode(asNode(pSource)->key, asNode(pSource)->value, pSource->ulColour);
        pTop->pParent = pParent;
        if (pSource->pRight) pTop->pRight = copyTree(pSource->pRight, pTop);
        SND_TreeNodeBase* pCopyParent = pTop;
        for (SND_TreeNodeBase* p = pSource->pLeft; p; p = p->pLeft) {
            Node* pCopy = newNode(asNode(p)->key, asNode(p)->value, p->ulColour);
            pCopyParent->pLeft = pCopy;
            pCopy->pParent = pCopyParent;
            if (p->pRight) pCopy->pRight = copyTree(p->pRight, pCopy);
            pCopyParent = pCopy;
        }
        return pTop;
    }

    // Left subtree first, then walking right.
    static void clearTree(SND_TreeNodeBase* p) {
        while (p) {
            clearTree(p->pLeft);
            SND_TreeNodeBase* pRight = p->pRight;
            freeNode(asNode(p));
            p = pRight;
        }
    }

    SND_TreeHeader m_stHeader;
};

// A word (1 when new) followed by a map keyed by a byte: the effect parameter
// maps of the effect chain descriptions.
template <class V>
struct VeskKeyedMap {
    uint32_t ulWord = 1;
    VeskMap<uint8_t, V> oMap;
};
