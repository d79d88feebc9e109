// The physics command queue and the collision objects' dynamics models.
#include "engine/physics/PHY_CommandQueue.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/collision2d/COL_CollisionModel.h"
#include "engine/objects/record/OBJ_Record.h"
#include "engine/physics/PHY_Module.h"

PHY_st_CommandQueue* PHY_g_pstCommandQueue;
// Static storage starts out null, so an id that nobody filled is skipped by Run instead of called.
PHY_tdpfn_Command PHY_g_apfnCommands[PHY_k_CommandCount];

namespace {

// Indexes the table unchecked: the id must have passed the range test in PHY_fn_vPushCommand
// before it was run or recorded. A command without a body still counts as run.
void Run(PHY_st_CommandQueue* queue, uint32_t id, const void* arguments, uint32_t size) {
    if (PHY_g_apfnCommands[id]) PHY_g_apfnCommands[id](arguments, size);
    if (queue) ++queue->m_ulRunCount;
}

void Append(PHY_st_CommandQueue* queue, const void* bytes, uint32_t size) {
    BAS_st_Array<uint8_t>* r = &queue->m_stRecords;
    const uint32_t at = r->m_ulCount;
    // Space is reserved before the element address is taken, since growth may move the buffer. A
    // size of 0 copies nothing, so null arguments are fine then.
    BAS_fn_vReserveAtLeast(r, at + size);
    if (size) std::memcpy(BAS_fn_pGetElement(r, at), bytes, size);
    r->m_ulCount = at + size;
}

}  // namespace

void PHY_fn_vCreateCommandQueue() {
    if (PHY_g_pstCommandQueue) return;
    auto* q = static_cast<PHY_st_CommandQueue*>(MEM_fn_pvAlloc(sizeof(PHY_st_CommandQueue)));
    std::memset(static_cast<void*>(q), 0, sizeof(*q));
    q->m_ucEnabled = 1;
    PHY_g_pstCommandQueue = q;
}

void PHY_fn_vDestroyCommandQueue() {
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    if (!q) return;
    BAS_fn_vFreeArray(&q->m_stRecords);
    MEM_fn_vFree(q);
    PHY_g_pstCommandQueue = nullptr;
}

void PHY_fn_vPushCommand(PHY_st_CommandQueue* queue, uint32_t id, const void* arguments, uint32_t size) {
    if (id >= PHY_k_CommandCount) {
        DBG_fn_vError("PHY: physics command %u does not exist\n", id);
        return;
    }
    if (!queue || !queue->m_ucRecording) {
        Run(queue, id, arguments, size);
        return;
    }
    // Argument bytes are copied, so the caller's buffer may go after this call, but whatever they
    // point to must live until the flush. A command with 12 argument bytes takes 20 in the queue.
    const uint32_t header[2] = {id, size};
    Append(queue, header, sizeof(header));
    Append(queue, arguments, size);
    ++queue->m_ulRecordedCount;
}

void PHY_fn_vFlushCommands(PHY_st_CommandQueue* queue) {
    if (!queue) return;
    // Commands run from a copy: a body may push further commands.
    BAS_st_Array<uint8_t> records = queue->m_stRecords;
    // The local array now owns the buffer; emptying the queue's own field keeps pushes and rewinds
    // made by a body away from the bytes being run.
    queue->m_stRecords = {};
    queue->m_ulRecordedCount = 0;
    const uint8_t recording = queue->m_ucRecording;
    // With recording off, a command pushed by a body runs at once, ahead of the recorded ones
    // still waiting.
    queue->m_ucRecording = 0;
    uint32_t at = 0;
    while (at + 8 <= records.m_ulCount) {
        uint32_t header[2];
        std::memcpy(header, BAS_fn_pGetElement(&records, at), sizeof(header));
        at += 8;
        if (header[1] > records.m_ulCount - at) break;   // never past the recorded bytes
        Run(queue, header[0], header[1] ? BAS_fn_pGetElement(&records, at) : nullptr, header[1]);
        at += header[1];
    }
    // The saved flag replaces any value a body gave it during the flush.
    queue->m_ucRecording = recording;
    BAS_fn_vFreeArray(&records);
}

void PHY_fn_vRewindCommandQueue(PHY_st_CommandQueue* queue) {
    if (!queue) return;
    BAS_fn_vClearArray(&queue->m_stRecords);
    queue->m_ulRecordedCount = 0;
}

void PHY_fn_vRelocateCommandQueue(PHY_st_CommandQueue* queue) {
    if (!queue || !MEM_fn_bBeginRelocation(queue)) return;
    BAS_fn_vRelocateArrayData(&queue->m_stRecords);
}

PHY_st_DynamicsModel* PHY_fn_pGetCollisionDynamicsModel(const OBJ_st_CollisionObject* collisionObject) {
    if (!collisionObject || !collisionObject->pstModel) return nullptr;
    return collisionObject->pstModel->m_pstDynamicsModel;
}
