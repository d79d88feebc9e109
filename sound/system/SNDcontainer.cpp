/*
 * Provides the untyped base for containers: arrays that carry their element count in front, and a
 * red-black tree linked through its nodes. The tree header doubles as the end position: its
 * pParent is the root, pLeft the leftmost node and pRight the rightmost, and the root's pParent
 * points back to the header. Callers find the insert position themselves, since nothing here
 * compares keys; the insert and erase functions then link or unlink the node, restore the colours
 * and keep the header's ends and count current. A header must be reset before its first use.
 */
#include "sound/system/detail/SNDcontainer.h"

#include <cstddef>

#include "engine/foundation/debug/DBG.h"

namespace {

// The elements start one maximal alignment unit into the block; the count
// sits in the u32 just before them.
constexpr size_t k_ulPrefix = alignof(std::max_align_t);

}  // namespace

// Returns a pointer past the prefix, so the result must go to SND_fn_vFreeCounted and not to the
// plain free. With a prefix of 16, ten elements of 8 bytes take 96 bytes; the count sits at offset
// 12 and the elements begin at 16. A zero count gives null, which the two functions below accept.
void* SND_fn_pvAllocCounted(uint32_t ulCount, size_t ulElementSize) {
    if (ulCount == 0) return nullptr;
    // Dividing instead of multiplying keeps the test itself from overflowing.
    if (ulElementSize && ulCount > (SIZE_MAX - k_ulPrefix) / ulElementSize)
        DBG_fn_vFatal("SND_fn_pvMallocSnd: Sound engine out of memory trying to allocate %d bytes!!!", -1);
    uint8_t* pBlock = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulCount * ulElementSize + k_ulPrefix));
    uint8_t* pElements = pBlock + k_ulPrefix;
    *reinterpret_cast<uint32_t*>(pElements - sizeof(uint32_t)) = ulCount;
    return pElements;
}

void SND_fn_vFreeCounted(void* pvElements) {
    if (pvElements) SND_fn_vFreeSnd(static_cast<uint8_t*>(pvElements) - k_ulPrefix);
}

uint32_t SND_fn_ulCountedSize(const void* pvElements) {
    return pvElements ? *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pvElements) - sizeof(uint32_t))
                      : 0;
}

// In an empty tree both ends point at the header, so stepping from the header in either direction
// gives the header again.
void SND_fn_vTreeResetHeader(SND_TreeHeader* pHeader) {
    pHeader->pLeft = pHeader;
    pHeader->pRight = pHeader;
    pHeader->pParent = nullptr;
    pHeader->ulColour = SND_k_ulRed;
    pHeader->ulCount = 0;
}

// In-order successor. From the header it gives the leftmost node, and from the rightmost node it
// climbs until it reaches the header, which marks the end.
SND_TreeNodeBase* SND_fn_pTreeNext(SND_TreeNodeBase* pNode, SND_TreeHeader* pHeader) {
    if (pNode == pHeader) return pHeader->pLeft;
    if (pNode->pRight) {
        pNode = pNode->pRight;
        while (pNode->pLeft) pNode = pNode->pLeft;
        return pNode;
    }
    SND_TreeNodeBase* pParent = pNode->pParent;
    while (pParent != pHeader && pNode == pParent->pRight) {
        pNode = pParent;
        pParent = pParent->pParent;
    }
    return pParent;
}

// Mirror of SND_fn_pTreeNext: the header steps back to the rightmost node, and the leftmost node
// steps back to the header.
SND_TreeNodeBase* SND_fn_pTreePrev(SND_TreeNodeBase* pNode, SND_TreeHeader* pHeader) {
    if (pNode == pHeader) return pHeader->pRight;
    if (pNode->pLeft) {
        pNode = pNode->pLeft;
        while (pNode->pRight) pNode = pNode->pRight;
        return pNode;
    }
    SND_TreeNodeBase* pParent = pNode->pParent;
    while (pParent != pHeader && pNode == pParent->pLeft) {
        pNode = pParent;
        pParent = pParent->pParent;
    }
    return pParent;
}

namespace {

SND_TreeNodeBase*& rootOf(SND_TreeHeader* pHeader) { return pHeader->pParent; }

// Replaces the child link that pointed at pOld (or the root) by pNew.
void replaceChild(SND_TreeNodeBase* pOld, SND_TreeNodeBase* pNew, SND_TreeHeader* pHeader) {
    // Reads the parent from pOld, so it must run before pOld->pParent is changed. Only the
    // downward link is set; pNew may be null, and its own parent link is left to the caller.
    SND_TreeNodeBase* pParent = pOld->pParent;
    if (pParent == pHeader)
        rootOf(pHeader) = pNew;
    else if (pParent->pLeft == pOld)
        pParent->pLeft = pNew;
    else
        pParent->pRight = pNew;
}

// Lifts the right child y above x, while y's left subtree, whose keys lie between the two, becomes
// x's right one. x must have a right child.
void rotateLeft(SND_TreeNodeBase* x, SND_TreeHeader* pHeader) {
    SND_TreeNodeBase* y = x->pRight;
    x->pRight = y->pLeft;
    if (y->pLeft) y->pLeft->pParent = x;
    y->pParent = x->pParent;
    replaceChild(x, y, pHeader);
    y->pLeft = x;
    x->pParent = y;
}

void rotateRight(SND_TreeNodeBase* x, SND_TreeHeader* pHeader) {
    SND_TreeNodeBase* y = x->pLeft;
    x->pLeft = y->pRight;
    if (y->pRight) y->pRight->pParent = x;
    y->pParent = x->pParent;
    replaceChild(x, y, pHeader);
    y->pRight = x;
    x->pParent = y;
}

// Missing children count as black, as the red-black rules require.
bool isBlack(const SND_TreeNodeBase* p) { return !p || p->ulColour == SND_k_ulBlack; }

}  // namespace

// Links x as a red leaf under pParent, then repairs any red node with a red parent. For an empty
// tree pParent is the header and bLeft is ignored. Adding 1, 2, 3 in order puts red 3 under red 2;
// 2 turns black, 1 turns red, and a left rotation makes 2 the root.
void SND_fn_vTreeInsertRebalance(SND_TreeNodeBase* x, SND_TreeNodeBase* pParent, bool bLeft, SND_TreeHeader* pHeader) {
    x->pParent = pParent;
    x->pLeft = x->pRight = nullptr;
    x->ulColour = SND_k_ulRed;
    if (pParent == pHeader) {
        rootOf(pHeader) = x;
        pHeader->pLeft = x;
        pHeader->pRight = x;
    } else if (bLeft) {
        pParent->pLeft = x;
        // A new leftmost node can only appear as the left child of the old one.
        if (pParent == pHeader->pLeft) pHeader->pLeft = x;
    } else {
        pParent->pRight = x;
        if (pParent == pHeader->pRight) pHeader->pRight = x;
    }

    // The root test must come first, because the root's parent is the header, which is coloured
    // red. A red parent is never the root, so the grandparent below is a real node.
    while (x != rootOf(pHeader) && x->pParent->ulColour == SND_k_ulRed) {
        SND_TreeNodeBase* p = x->pParent;
        SND_TreeNodeBase* g = p->pParent;
        if (p == g->pLeft) {
            SND_TreeNodeBase* u = g->pRight;
            if (!isBlack(u)) {
                p->ulColour = u->ulColour = SND_k_ulBlack;
                g->ulColour = SND_k_ulRed;
                // The grandparent is now red and may clash with its own parent, so the check goes
                // on two levels up.
                x = g;
            } else {
                // An inner child is first turned into an outer one, since the single rotation
                // below only straightens an outer line.
                if (x == p->pRight) {
                    x = p;
                    rotateLeft(x, pHeader);
                    p = x->pParent;
                }
                p->ulColour = SND_k_ulBlack;
                g->ulColour = SND_k_ulRed;
                rotateRight(g, pHeader);
            }
        } else {
            SND_TreeNodeBase* u = g->pLeft;
            if (!isBlack(u)) {
                p->ulColour = u->ulColour = SND_k_ulBlack;
                g->ulColour = SND_k_ulRed;
                x = g;
            } else {
                if (x == p->pLeft) {
                    x = p;
                    rotateRight(x, pHeader);
                    p = x->pParent;
                }
                p->ulColour = SND_k_ulBlack;
                g->ulColour = SND_k_ulRed;
                rotateLeft(g, pHeader);
            }
        }
    }
    rootOf(pHeader)->ulColour = SND_k_ulBlack;
    ++pHeader->ulCount;
}

// Unlinks z without freeing it; its memory stays with the caller. A node with two children is
// replaced by relinking its successor rather than by copying contents, so pointers to the other
// nodes stay valid.
void SND_fn_vTreeEraseRebalance(SND_TreeNodeBase* z, SND_TreeHeader* pHeader) {
    // Neighbours first, for leftmost and rightmost.
    if (pHeader->pLeft == z) pHeader->pLeft = SND_fn_pTreeNext(z, pHeader);
    // Both ends are settled while z is still linked, because the neighbour search walks z's own
    // links.
    if (pHeader->pRight == z) pHeader->pRight = SND_fn_pTreePrev(z, pHeader);

    SND_TreeNodeBase* x;        // the node that moves into the removed position
    SND_TreeNodeBase* xParent;  // its parent (x may be null)
    uint32_t ulRemovedColour = z->ulColour;
    if (!z->pLeft || !z->pRight) {
        x = z->pLeft ? z->pLeft : z->pRight;
        xParent = z->pParent;
        if (x) x->pParent = xParent;
        replaceChild(z, x, pHeader);
    } else {
        // The successor takes the node's place, children and colour.
        SND_TreeNodeBase* y = z->pRight;
        while (y->pLeft) y = y->pLeft;
        // The successor will take z's colour, so the colour lost from the tree is the successor's
        // own.
        ulRemovedColour = y->ulColour;
        x = y->pRight;
        if (y->pParent == z) {
            // The successor is z's direct child and keeps its right subtree, so x stays below it.
            xParent = y;
        } else {
            xParent = y->pParent;
            if (x) x->pParent = xParent;
            xParent->pLeft = x;
            y->pRight = z->pRight;
            z->pRight->pParent = y;
        }
        y->pLeft = z->pLeft;
        z->pLeft->pParent = y;
        y->pParent = z->pParent;
        replaceChild(z, y, pHeader);
        y->ulColour = z->ulColour;
    }

    if (ulRemovedColour == SND_k_ulBlack) {
        // Removing a black node leaves the paths through x one black short. x may be null, hence
        // the separate xParent. When the last node goes, x and the root are both null and the loop
        // is skipped.
        while (x != rootOf(pHeader) && isBlack(x)) {
            if (x == xParent->pLeft) {
                SND_TreeNodeBase* w = xParent->pRight;
                if (!isBlack(w)) {
                    w->ulColour = SND_k_ulBlack;
                    xParent->ulColour = SND_k_ulRed;
                    rotateLeft(xParent, pHeader);
                    // The rotation gave xParent a new right child, which is black, so the cases
                    // below can rely on a black sibling.
                    w = xParent->pRight;
                }
                if (isBlack(w->pLeft) && isBlack(w->pRight)) {
                    // Reddening the sibling evens out both sides, but the whole subtree is now one
                    // black short, so the shortage moves up to the parent.
                    w->ulColour = SND_k_ulRed;
                    x = xParent;
                    xParent = xParent->pParent;
                } else {
                    // The final rotation needs a red outer child of w, so a red inner one is
                    // rotated outwards first.
                    if (isBlack(w->pRight)) {
                        w->pLeft->ulColour = SND_k_ulBlack;
                        w->ulColour = SND_k_ulRed;
                        rotateRight(w, pHeader);
                        w = xParent->pRight;
                    }
                    w->ulColour = xParent->ulColour;
                    xParent->ulColour = SND_k_ulBlack;
                    if (w->pRight) w->pRight->ulColour = SND_k_ulBlack;
                    rotateLeft(xParent, pHeader);
                    break;
                }
            } else {
                // Mirror of the branch above, with left and right exchanged.
                SND_TreeNodeBase* w = xParent->pLeft;
                if (!isBlack(w)) {
                    w->ulColour = SND_k_ulBlack;
                    xParent->ulColour = SND_k_ulRed;
                    rotateRight(xParent, pHeader);
                    w = xParent->pLeft;
                }
                if (isBlack(w->pRight) && isBlack(w->pLeft)) {
                    w->ulColour = SND_k_ulRed;
                    x = xParent;
                    xParent = xParent->pParent;
                } else {
                    if (isBlack(w->pLeft)) {
                        w->pRight->ulColour = SND_k_ulBlack;
                        w->ulColour = SND_k_ulRed;
                        rotateLeft(w, pHeader);
                        w = xParent->pLeft;
                    }
                    w->ulColour = xParent->ulColour;
                    xParent->ulColour = SND_k_ulBlack;
                    if (w->pLeft) w->pLeft->ulColour = SND_k_ulBlack;
                    rotateRight(xParent, pHeader);
                    break;
                }
            }
        }
        // A red x absorbs the missing black simply by turning black.
        if (x) x->ulColour = SND_k_ulBlack;
    }
    if (--pHeader->ulCount == 0) SND_fn_vTreeResetHeader(pHeader);
}
