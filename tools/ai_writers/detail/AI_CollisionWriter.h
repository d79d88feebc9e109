#pragma once
// The sample's 2D collision behaviour: an AI model whose object makes one
// collision set with two disks of radius 1, three metres either side of the
// set's origin, moves them toward each other every frame with contact
// reports on, and steps every set once per frame.
#include <cstdint>

#include "tools/ai_writers/detail/AI_ModelWriter.h"

namespace aiwrite {

// Native ids the collision model calls.
constexpr uint16_t kNativeColCreateDisk = 0x406;
constexpr uint16_t kNativeColSetDiskPosition = 0x408;
constexpr uint16_t kNativeColSetDiskMove = 0x409;
constexpr uint16_t kNativeColSetDiskSet = 0x411;
constexpr uint16_t kNativeColSetDiskReports = 0x412;
constexpr uint16_t kNativeColCreateSet = 0x415;
constexpr uint16_t kNativeColStepAll = 0x41C;
constexpr uint16_t kNativeColGetDiskPosition = 0x40B;
constexpr uint16_t kNativeColStartOverlapScan = 0x240;
constexpr uint16_t kNativeColNextBoxOverlap = 0x245;
constexpr uint16_t kNativeGeoIsWithinDistance = 0x21D;
constexpr uint16_t kNativeGrpIsGroupMember = 0x325;
constexpr uint16_t kNativeColSearchRange = 0x648;
constexpr uint16_t kNativeObjGetCurrentObject = 0x100;
constexpr uint16_t kNativeArrCreate = 0x6D6;
constexpr uint16_t kNativeArrClear = 0x6D9;
constexpr uint16_t kNativeArrAppend = 0x6DA;
constexpr uint16_t kNativeArrGetCount = 0x6E0;

// Procedure 0, run every frame by track 0: frames (instance word 0) += 1; on
// the first frame set (word 1) = CreateSet, disks (words 2 and 3) =
// CreateDisk, both put in the set at (-3, 0, 0) and (3, 0, 0) and made to
// report disk contacts; then every frame each disk asks to move 'speed'
// metres toward the other and the step runs with one iteration; then the
// object walks its overlaps one box step from the start (the cursor in word
// 4) and tests whether its two disks lie within `reach` of each other (word
// 5). It then asks whether it is a member of an object group (word 6) and
// searches its own object, the one candidate (appended on the first frame),
// within kCollisionSearchRange of the world's origin, nearest first: the
// count found goes to word 7. The search record follows at byte 32, its
// four arrays made on the first frame and its results emptied before
// every search.
constexpr float kCollisionSearchRange = 1000.0f;
Model collisionSampleModel(float speed, float reach = 2.0f);

}  // namespace aiwrite
