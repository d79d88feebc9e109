// Pending queues of the animation workers: handles given out in advance on
// several threads, then flushed in worker order on one.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "SeqKit.h"

namespace {

namespace w = seqwrite;

class SequenceQueues : public seqkit::Fixture {};

TEST_F(SequenceQueues, WorkerQueuesGiveDisjointHandlesAndFlushInOrder) {
    SEQ_st_Sequence* q = loadOne(seqkit::oneTrack({w::flag(0.0f, 1.0f)}));
    ASSERT_NE(q, nullptr);
    SEQ_cl_SequenceManager* m = SEQ_g_poSequenceManager;
    m->m_stQueue.ulNextHandle = 10;
    constexpr uint32_t k_Workers = 3;
    SEQ_st_PendingQueue queues[k_Workers];
    OBJ_cl_GameObject targets[k_Workers] = {makeObject(), makeObject(), makeObject()};
    // The animation phase begins: each worker's queue starts at the
    // manager's next handle plus its index.
    for (uint32_t k = 0; k < k_Workers; ++k) {
        SEQ_fn_vInitQueue(&queues[k], k_Workers, 1);
        queues[k].ulNextHandle = m->m_stQueue.ulNextHandle + k;
    }
    const uint32_t plays[k_Workers] = {3, 2, 2};
    std::vector<uint32_t> handles[k_Workers];
    std::vector<std::thread> threads;
    for (uint32_t k = 0; k < k_Workers; ++k)
        threads.emplace_back([&, k] {
            for (uint32_t n = 0; n < plays[k]; ++n) handles[k].push_back(SEQ_fn_lQueuePlay(&queues[k], q, &targets[k]));
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(handles[0], (std::vector<uint32_t>{10, 13, 16}));
    EXPECT_EQ(handles[1], (std::vector<uint32_t>{11, 14}));
    EXPECT_EQ(handles[2], (std::vector<uint32_t>{12, 15}));
    EXPECT_EQ(m->m_stPlaying.m_ulCount, 0u);   // nothing runs before the flush
    // The phase ends: the manager's next handle is raised to the largest,
    // then the queues are flushed in worker order.
    for (const SEQ_st_PendingQueue& queue : queues)
        if (queue.ulNextHandle > m->m_stQueue.ulNextHandle) m->m_stQueue.ulNextHandle = queue.ulNextHandle;
    for (SEQ_st_PendingQueue& queue : queues) SEQ_fn_vFlushQueue(&queue);
    EXPECT_EQ(m->m_stQueue.ulNextHandle, 19u);
    const uint32_t order[] = {10, 13, 16, 11, 14, 12, 15};
    ASSERT_EQ(m->m_stPlaying.m_ulCount, 7u);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(BAS_fn_pGetElement(&m->m_stPlaying, i)->ulHandle, order[i]);
    EXPECT_EQ(m->GetPlaying(13)->poTarget, &targets[0]);
    EXPECT_EQ(m->GetPlaying(15)->poTarget, &targets[2]);
    EXPECT_EQ(m->PlaySequence(q, &targets[0]), 19u);
    m->StopAll();
    for (SEQ_st_PendingQueue& queue : queues) SEQ_fn_vFreeQueue(&queue);
    SEQ_fn_vReleaseSequence(q);
}

}  // namespace
