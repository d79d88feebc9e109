#pragma once
// The sound engine's doubly linked list: nodes {next, previous, value} with a
// head, a tail and a count. Nodes come from the sound memory layer.
#include <cstdint>
#include <new>

#include "sound/include/SNDinclude.h"

template <class T, class ARG = const T&>
class sndCList {
public:
    struct Node {
        Node* pNext;
        Node* pPrev;
        T value;
    };

    sndCList() = default;
    sndCList(const sndCList&) = delete;
    sndCList& operator=(const sndCList&) = delete;
    virtual ~sndCList() { RemoveAll(); }

    Node* AddTail(ARG value) {
        void* pv = SND_fn_pvMallocSnd(sizeof(Node));
        Node* pNode = new (pv) Node{nullptr, m_pTail, value};
        if (m_pTail)
            m_pTail->pNext = pNode;
        else
            m_pHead = pNode;
        m_pTail = pNode;
        ++m_ulCount;
        return pNode;
    }

    // Unlinks and frees one node.
    void RemoveAt(Node* pNode) {
        if (pNode->pPrev)
            pNode->pPrev->pNext = pNode->pNext;
        else
            m_pHead = pNode->pNext;
        if (pNode->pNext)
            pNode->pNext->pPrev = pNode->pPrev;
        else
            m_pTail = pNode->pPrev;
        --m_ulCount;
        pNode->~Node();
        SND_fn_vFreeSnd(pNode);
    }

    void RemoveAll() {
        while (m_pHead) RemoveAt(m_pHead);
    }

    Node* GetHead() const { return m_pHead; }
    Node* GetTail() const { return m_pTail; }
    uint32_t GetCount() const { return m_ulCount; }

protected:
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    uint32_t m_ulCount = 0;
};
