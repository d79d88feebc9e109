/*
 * Builds a one-procedure model that drives two collision disks and then runs queries on them. The
 * procedure counts its runs and creates the set and disks when the counter is 1. Every run then
 * sets both moves, steps the collision, stores an overlap cursor and a distance test, and performs
 * a range search. The results and handles live in fixed instance words, so later runs reuse what
 * the first one stored. The model is written as a stream of nodes, each operator or call ahead of
 * its operands.
 */
#include "tools/ai_writers/detail/AI_CollisionWriter.h"

#include "tools/ai_writers/detail/AI_NodeWriter.h"

namespace aiwrite {

namespace {

constexpr uint8_t colwriter_kS32 = 6, colwriter_kU32 = 7, colwriter_kVector = 9;
constexpr uint8_t colwriter_kInstanceValue = 3, colwriter_kInstanceAddress = 8, colwriter_kJumpIfFalse = 23,
                  colwriter_kReturn = 25;
constexpr uint8_t colwriter_kWord = 0x10, colwriter_kVectorResult = 0x70;
// Byte offsets into the instance: eight 4-byte words fill 0 to 31, and the search record begins at
// 32. A new word must not overlap these, and m.instanceSize must still reach past the record's
// end.
constexpr uint16_t colwriter_kFrames = 0, colwriter_kSet = 4, colwriter_kDiskA = 8, colwriter_kDiskB = 12,
                   colwriter_kCursor = 16, colwriter_kNear = 20, colwriter_kMember = 24, colwriter_kFound = 28,
                   colwriter_kSearch = 32;
constexpr uint8_t colwriter_kFloat = 8, colwriter_kRef = 33;
// The search record: range at 24, the four array handles from 40, the
// three shape bytes (255: none) and the flags (bit 4: nearest first) at 56.
constexpr uint16_t colwriter_kRange = colwriter_kSearch + 24, colwriter_kArrays = colwriter_kSearch + 40,
                   colwriter_kShapesAndFlags = colwriter_kSearch + 56;

// word at 'offset' = native() with no argument.
void colwriter_StoreNew(AiNodeWriter& w, uint16_t offset, uint16_t native) {
    w.Assign(1, colwriter_kS32);
    w.Node(colwriter_kS32, colwriter_kInstanceAddress, offset);
    w.NativeN(native, 0, colwriter_kWord, true);
}

// native(disk, address of the vector).
void colwriter_DiskVector(AiNodeWriter& w, uint16_t native, uint16_t disk, float x) {
    // The call announces two arguments, so exactly the disk handle and the converted vector must
    // follow, in that order.
    w.NativeN(native, 2, colwriter_kWord, false);
    w.Node(colwriter_kS32, colwriter_kInstanceValue, disk);
    w.Convert(colwriter_kVector, colwriter_kVector);
    w.Vector(x, 0.0f, 0.0f);
}

}  // namespace

// Both parameters are written into the nodes as constants, so another speed or reach needs another
// model.
Model collisionSampleModel(float speed, float reach) {
    AiNodeWriter w;
    w.Assign(2, colwriter_kS32);
    w.Node(colwriter_kS32, colwriter_kInstanceAddress, colwriter_kFrames);
    w.Int(1);

    // Creation is tied to the counter being 1, since repeating it would overwrite the stored
    // handles with new ones.
    const size_t first = w.Node(0, colwriter_kJumpIfFalse, 0);
    w.Binary(14, colwriter_kS32, colwriter_kS32);
    w.Node(colwriter_kS32, colwriter_kInstanceValue, colwriter_kFrames);
    w.Int(1);
    colwriter_StoreNew(w, colwriter_kSet, kNativeColCreateSet);
    colwriter_StoreNew(w, colwriter_kDiskA, kNativeColCreateDisk);
    colwriter_StoreNew(w, colwriter_kDiskB, kNativeColCreateDisk);
    for (uint16_t disk : {colwriter_kDiskA, colwriter_kDiskB}) {
        w.NativeN(kNativeColSetDiskSet, 2, colwriter_kWord, false);
        w.Node(colwriter_kS32, colwriter_kInstanceValue, disk);
        w.Node(colwriter_kS32, colwriter_kInstanceValue, colwriter_kSet);
        // The disks start at x -3 and 3, and a positive speed later moves them towards each other.
        colwriter_DiskVector(w, kNativeColSetDiskPosition, disk, disk == colwriter_kDiskA ? -3.0f : 3.0f);
        w.NativeN(kNativeColSetDiskReports, 3, colwriter_kWord, false);
        w.Node(colwriter_kS32, colwriter_kInstanceValue, disk);
        w.Int(1);
        w.Int(0);
    }
    w.PatchJump(first, w.Here());

    // The moves are outside the first-run block, so they are set again before every step.
    colwriter_DiskVector(w, kNativeColSetDiskMove, colwriter_kDiskA, speed);
    colwriter_DiskVector(w, kNativeColSetDiskMove, colwriter_kDiskB, -speed);
    w.NativeN(kNativeColStepAll, 2, colwriter_kWord, false);
    w.Int(1);
    w.Int(0);

    // cursor = NextBoxOverlap(StartOverlapScan())
    w.Assign(1, colwriter_kU32);
    w.Node(colwriter_kU32, colwriter_kInstanceAddress, colwriter_kCursor);
    w.NativeN(kNativeColNextBoxOverlap, 1, colwriter_kWord, true);
    // This call is the single argument of the one above it, so it must come directly after.
    w.NativeN(kNativeColStartOverlapScan, 0, colwriter_kWord, true);
    // near = IsWithinDistance(address of GetDiskPosition(a), address of GetDiskPosition(b), reach)
    w.Assign(1, colwriter_kS32);
    w.Node(colwriter_kS32, colwriter_kInstanceAddress, colwriter_kNear);
    w.NativeN(kNativeGeoIsWithinDistance, 3, colwriter_kWord, true);
    for (uint16_t disk : {colwriter_kDiskA, colwriter_kDiskB}) {
        w.Convert(colwriter_kVector, colwriter_kVector);
        w.NativeN(kNativeColGetDiskPosition, 1, colwriter_kVectorResult, true);
        w.Node(colwriter_kS32, colwriter_kInstanceValue, disk);
    }
    w.Float(reach);

    // On the first frame the search's arrays and settings, the object its
    // own candidate.
    const size_t setUp = w.Node(0, colwriter_kJumpIfFalse, 0);
    // This tests the same counter again, so nothing between the two blocks may change it.
    w.Binary(14, colwriter_kS32, colwriter_kS32);
    w.Node(colwriter_kS32, colwriter_kInstanceValue, colwriter_kFrames);
    w.Int(1);
    const uint8_t types[4] = {colwriter_kRef, colwriter_kRef, colwriter_kFloat, colwriter_kFloat};
    for (uint16_t i = 0; i < 4; ++i) {
        w.Assign(1, colwriter_kU32);
        // The handles land at instance offsets 72, 76, 80 and 84, just before the shapes and flags
        // word at 88.
        w.Node(colwriter_kU32, colwriter_kInstanceAddress, uint16_t(colwriter_kArrays + 4 * i));
        w.NativeN(kNativeArrCreate, 3, colwriter_kWord, true);
        w.Int(0);
        w.Int(types[i]);
        w.Int(4);
    }
    w.NativeN(kNativeArrAppend, 2, colwriter_kWord, false);
    w.Node(colwriter_kU32, colwriter_kInstanceValue, colwriter_kArrays);
    w.NativeN(kNativeObjGetCurrentObject, 0, colwriter_kWord, true);
    w.Assign(1, colwriter_kFloat);
    w.Node(colwriter_kFloat, colwriter_kInstanceAddress, colwriter_kRange);
    w.Float(kCollisionSearchRange);
    w.Assign(1, colwriter_kU32);
    w.Node(colwriter_kU32, colwriter_kInstanceAddress, colwriter_kShapesAndFlags);
    // With the low byte first in memory, this word gives three shape bytes of 255 and a flags byte
    // of 0x10, which is bit 4.
    w.UInt(0x10FFFFFFu);
    w.PatchJump(setUp, w.Here());

    // member = IsGroupMember(); the results emptied; SearchRange(address of
    // the record); found = GetCount(objects)
    w.Assign(1, colwriter_kS32);
    w.Node(colwriter_kS32, colwriter_kInstanceAddress, colwriter_kMember);
    w.NativeN(kNativeGrpIsGroupMember, 0, colwriter_kWord, true);
    // Starts at 1 to leave the array at index 0 alone: its candidate is appended only in the
    // first-run block, so clearing it here would leave later searches without one.
    for (uint16_t i = 1; i < 4; ++i) {
        w.NativeN(kNativeArrClear, 1, colwriter_kWord, false);
        w.Node(colwriter_kU32, colwriter_kInstanceValue, uint16_t(colwriter_kArrays + 4 * i));
    }
    w.NativeN(kNativeColSearchRange, 1, colwriter_kWord, false);
    w.Node(colwriter_kU32, colwriter_kInstanceAddress, colwriter_kSearch);
    w.Assign(1, colwriter_kS32);
    w.Node(colwriter_kS32, colwriter_kInstanceAddress, colwriter_kFound);
    w.NativeN(kNativeArrGetCount, 1, colwriter_kWord, true);
    // Index 1 is the array of found objects, at offset 76; index 0 would count the candidates.
    w.Node(colwriter_kU32, colwriter_kInstanceValue, uint16_t(colwriter_kArrays + 4));
    w.Node(0, colwriter_kReturn, 0);

    Model m;
    // The record's last word is at 56 and takes 4 bytes, so it ends at 60 and the instance needs
    // 32 + 60 = 92 bytes.
    m.instanceSize = colwriter_kSearch + 60;
    m.procedures = {procedure(0, 0, w.Words())};
    return m;
}

}  // namespace aiwrite
