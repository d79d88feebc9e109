#pragma once
// The physics command queue. Code outside the physics side asks for physics
// work through numbered commands; while the queue records (the physics scene
// is busy), the commands are stored with their argument words and run later
// in order; otherwise they run at once.
#include <cstddef>
#include <cstdint>

#include "engine/base/BAS_Array.h"

struct COL_st_CollisionModel;
struct OBJ_st_CollisionObject;
struct PHY_st_DynamicsModel;

constexpr uint32_t PHY_k_CommandCount = 128;
// Command of a deactivated object; its argument is the object pointer.
constexpr uint32_t PHY_k_CommandObjectDeactivated = 61;

// A command's body: its argument words and their size in bytes.
using PHY_tdpfn_Command = void (*)(const void* arguments, uint32_t size);

struct PHY_st_CommandQueue {
    uint8_t m_ucRecording;          // set: commands are appended instead of run
    uint8_t m_ucEnabled;
    BAS_st_Array<uint8_t> m_stRecords;   // per command: id (32 bits), size (32 bits), argument bytes
    uint32_t m_ulRecordedCount;
    uint32_t m_ulRunCount;          // commands run, at once or from the queue
};

extern PHY_st_CommandQueue* PHY_g_pstCommandQueue;
// The bodies of the commands by id; the physics side fills the ids it handles.
extern PHY_tdpfn_Command PHY_g_apfnCommands[PHY_k_CommandCount];

// Creates the global queue once (enabled, not recording).
void PHY_fn_vCreateCommandQueue();
void PHY_fn_vDestroyCommandQueue();
// Runs the command at once when the queue is null or not recording;
// otherwise appends the id and the argument words. An id outside the table
// is refused on the error channel.
void PHY_fn_vPushCommand(PHY_st_CommandQueue* queue, uint32_t id, const void* arguments, uint32_t size);
// Runs the recorded commands in order and empties the queue.
void PHY_fn_vFlushCommands(PHY_st_CommandQueue* queue);
// Empties the queue without running anything.
void PHY_fn_vRewindCommandQueue(PHY_st_CommandQueue* queue);
void PHY_fn_vRelocateCommandQueue(PHY_st_CommandQueue* queue);

// The dynamics model that the collision object's model provides, or null.
PHY_st_DynamicsModel* PHY_fn_pGetCollisionDynamicsModel(const OBJ_st_CollisionObject* collisionObject);
