#pragma once
// The physics command queue. Every change the engine makes to the physics
// scene is one of 62 numbered commands: an id and a fixed number of argument
// words. Outside the simulation window a command runs at once; from
// "Dynamics Simulate" to "Dynamics fetch after AI" the scene steps, so
// commands are recorded in one flat word stream and run in order by the
// flush of the fetch task.
//
// Words are pointer-sized so that a pointer fits one word; floats and bytes
// sit in the low bits of theirs (PHY_fn_ulWordOfFloat, PHY_fn_fFloatOfWord).
// Callers build the words on the stack and pass their byte size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/foundation/base/BAS.h"

struct COL_st_CollisionModel;
struct OBJ_st_CollisionObject;
struct PHY_st_DynamicsModel;

using PHY_tdul_Word = uintptr_t;

constexpr uint32_t PHY_k_CommandCount = 62;
// Shape instances (first word: the instance).
constexpr uint32_t PHY_k_CommandDisableShapeCollision = 5;  // 1 turns collision and ray casts off
constexpr uint32_t PHY_k_CommandSetShapeMaterial = 6;
constexpr uint32_t PHY_k_CommandSetSphereRadius = 7;
constexpr uint32_t PHY_k_CommandSetBoxHalfExtents = 8;
constexpr uint32_t PHY_k_CommandSetCapsuleSize = 9;  // radius, height
// Actors (first word: the layer's actor; for 45 and 46 the engine's actor
// record).
constexpr uint32_t PHY_k_CommandUpdateMassFromShapes = 24;
constexpr uint32_t PHY_k_CommandSetMassAndInertia = 26;  // mass, then the inertia (0 keeps it)
constexpr uint32_t PHY_k_CommandSetMassCentreGlobal = 27;
constexpr uint32_t PHY_k_CommandSetMassCentreLocal = 28;
constexpr uint32_t PHY_k_CommandAddForce = 29;  // force, then the force mode
constexpr uint32_t PHY_k_CommandAddLocalForce = 30;
constexpr uint32_t PHY_k_CommandAddForceAtPosition = 31;  // force, position, then the mode
constexpr uint32_t PHY_k_CommandAddForceAtLocalPosition = 32;
constexpr uint32_t PHY_k_CommandAddLocalForceAtPosition = 33;
constexpr uint32_t PHY_k_CommandAddLocalForceAtLocalPosition = 34;
constexpr uint32_t PHY_k_CommandAddTorque = 35;
constexpr uint32_t PHY_k_CommandAddLocalTorque = 36;
constexpr uint32_t PHY_k_CommandSetLinearDamping = 37;
constexpr uint32_t PHY_k_CommandSetAngularDamping = 38;
constexpr uint32_t PHY_k_CommandWakeUp = 39;
constexpr uint32_t PHY_k_CommandPutToSleep = 40;
constexpr uint32_t PHY_k_CommandRaiseBodyFlag = 41;
constexpr uint32_t PHY_k_CommandClearBodyFlag = 42;
constexpr uint32_t PHY_k_CommandEnableActor = 45;
constexpr uint32_t PHY_k_CommandEnableSkeletons = 46;  // continuous-collision skeletons of its shapes
constexpr uint32_t PHY_k_CommandSetActorGroup = 47;
constexpr uint32_t PHY_k_CommandSetSleepLinearVelocity = 48;
constexpr uint32_t PHY_k_CommandSetSleepAngularVelocity = 49;
constexpr uint32_t PHY_k_CommandSetLinearVelocity = 50;
constexpr uint32_t PHY_k_CommandSetAngularVelocity = 51;
// The scene (first word: the scene record).
constexpr uint32_t PHY_k_CommandSetGravity = 52;
constexpr uint32_t PHY_k_CommandSetActorPairFlags = 53;  // two actor records, then the pair flags
constexpr uint32_t PHY_k_CommandSetRestitution = 55;     // of the default material
constexpr uint32_t PHY_k_CommandSetDynamicFriction = 56;
constexpr uint32_t PHY_k_CommandSetStaticFriction = 57;
// Command 61: an object was (de)activated; its argument is the object.
constexpr uint32_t PHY_k_CommandObjectDeactivated = 61;

// Argument words of each command, by id.
extern const uint8_t PHY_g_aucCommandWords[PHY_k_CommandCount];

struct PHY_st_CommandQueue {
    uint8_t m_ucRecord;              // 1: commands are recorded; 0: they run at once
    uint8_t m_ucSavedRecord;         // the record flag when "Dynamics Simulate" began recording
    uint8_t m_ucImmediate;           // configuration, always 0
    uint8_t m_ucRecordWhileBuilding; // configuration, always 1: building a dynamics object records
    BAS_st_Array<PHY_tdul_Word> m_stWords;   // the recorded stream: id, then its argument words
    PHY_tdul_Word* m_pulCursor;      // read position of a flush
    uint32_t m_ulExecuted;           // commands run by the last flush
    // Layer joints and effectors let go of while recording, in pairs: the
    // step may be reading them, so the next flush releases them, before the
    // recorded commands.
    BAS_st_Array<PHY_tdul_Word> m_stJointReleases;
};

extern PHY_st_CommandQueue* PHY_g_pstCommandQueue;

inline PHY_tdul_Word PHY_fn_ulWordOfFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
inline float PHY_fn_fFloatOfWord(PHY_tdul_Word w) {
    const uint32_t bits = static_cast<uint32_t>(w);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
inline PHY_tdul_Word PHY_fn_ulWordOfPointer(const void* p) { return reinterpret_cast<PHY_tdul_Word>(p); }
template <class T> inline T* PHY_fn_pPointerOfWord(PHY_tdul_Word w) { return reinterpret_cast<T*>(w); }

// Creates the global queue once (empty, running commands at once).
void PHY_fn_vAllocCommandQueue();
// With the record flag clear, runs the command at once; with it set, appends
// the id and its words to the stream (under a lock: pushes may come from
// tasks that run at the same time). Answers the argument words given, byte
// size / word size. A null queue runs the command at once. An id above 61,
// or words that are not the command's count, do nothing (the latter with a
// message): they would shift every command recorded after them.
uint32_t PHY_fn_vPushCommand(PHY_st_CommandQueue* queue, uint32_t id, const void* arguments, uint32_t byteSize);
// Applies one command to the scene; answers the argument words it consumed.
// An id above 61 does nothing and consumes none; a null actor, shape,
// instance or record argument does nothing.
uint32_t PHY_fn_ulExecuteCommand(uint32_t id, const PHY_tdul_Word* arguments);
// Runs every recorded command in order and empties the stream (capacity
// kept); answers 1. The executed count is that of this flush.
uint32_t PHY_fn_vFlushCommands();
// Releases a layer joint (an NxJoint) and its spring-and-damper effector
// (an NxSpringAndDamperEffector, or null) from the scene: at once with the
// record flag clear or without a queue; while recording, the next flush does
// it. What is handed over stays in the scene until then and must no longer
// be touched by its owner. A null joint releases only the effector.
void PHY_fn_vReleaseLayerJoint(PHY_st_CommandQueue* queue, void* joint, void* effector);
// The same for a joint met inside a layer report (a break): the report runs
// while the layer walks its joints, so the release always waits for the next
// flush, recording or not. Without a queue the scene's release takes it.
void PHY_fn_vQueueLayerJointRelease(PHY_st_CommandQueue* queue, void* joint);
// Empties the stream without running it. Joint releases handed over stay
// for the next flush: their joints are still in the scene.
void PHY_fn_vRewindCommandQueue(PHY_st_CommandQueue* queue);
// Frees the word array and the joint-release list and zeroes their fields.
void PHY_fn_vFreeCommandWords(PHY_st_CommandQueue* queue);
// The word array, then every engine-heap pointer the recorded commands hold.
void PHY_fn_vRelocateCommandQueue(PHY_st_CommandQueue* queue);

// The dynamics model that the collision object's model provides, or null.
PHY_st_DynamicsModel* PHY_fn_pGetCollisionDynamicsModel(const OBJ_st_CollisionObject* collisionObject);
