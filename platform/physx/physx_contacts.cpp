// The contact stream: our own layout of 32-bit words, walked by
// NxContactStreamIterator and written by the step and by the test side's
// builder.
//
//   pair count
//   per pair:  shape 0 (two words, low first), shape 1 (two words), shape flags, patch count
//   per patch: normal (three floats), point count
//   per point: point (three floats), separation, [normal force], [feature 0, feature 1]
#include <cstring>

#include "platform/physx/detail/physx_internal.h"

namespace {

// The bits are copied with memcpy, not read through a cast pointer, so viewing an integer word as
// a float breaks no aliasing rule. The cursor comes by reference and is left one word further on.
NxReal ReadFloat(NxConstContactStream& cursor) {
    NxReal value;
    std::memcpy(&value, cursor++, sizeof value);
    return value;
}

// Undoes PushPointer: low word first, then high. Both are held in 64 bits because shifting a
// 32-bit value by 32 is undefined. Words 0x1000 and 0x2 give 0x200001000.
NxShape* ReadPointer(NxConstContactStream& cursor) {
    const uint64_t low = *cursor++;
    const uint64_t high = *cursor++;
    return reinterpret_cast<NxShape*>(static_cast<uintptr_t>(low | (high << 32)));
}

void PushFloat(std::vector<NxU32>& words, NxReal value) {
    NxU32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    words.push_back(bits);
}

void PushPointer(std::vector<NxU32>& words, const void* pointer) {
    // Widening first keeps the shift by 32 defined where pointers have 32 bits; the high word is
    // then 0 and the pointer still fills two words.
    const uint64_t bits = reinterpret_cast<uintptr_t>(pointer);
    words.push_back(static_cast<NxU32>(bits));
    words.push_back(static_cast<NxU32>(bits >> 32));
}

}  // namespace

NxContactStreamIterator::NxContactStreamIterator(NxConstContactStream stream) : cursor_(stream) {
    if (cursor_) {
        numPairs_ = *cursor_++;
        pairsLeft_ = numPairs_;
    }
}

// Records carry no byte length, so the only way to the next pair is to read through the patches
// and points the caller left. Without that the next shape pointer would be read out of the middle
// of a point.
bool NxContactStreamIterator::goNextPair() {
    // Skip what is left of the current pair.
    while (goNextPatch()) {
        while (goNextPoint()) {
        }
    }
    if (pairsLeft_ == 0) return false;
    --pairsLeft_;
    shapes_[0] = ReadPointer(cursor_);
    shapes_[1] = ReadPointer(cursor_);
    shapeFlags_ = static_cast<NxU16>(*cursor_++);
    numPatches_ = *cursor_++;
    patchesLeft_ = numPatches_;
    // With no points pending, goNextPoint returns false until goNextPatch has read a patch of this
    // pair.
    numPoints_ = pointsLeft_ = 0;
    return true;
}

NxShape* NxContactStreamIterator::getShape(NxU32 index) const { return index < 2 ? shapes_[index] : nullptr; }

bool NxContactStreamIterator::goNextPatch() {
    // Points left unread in the current patch lie between the cursor and the next normal.
    while (goNextPoint()) {
    }
    if (patchesLeft_ == 0) return false;
    --patchesLeft_;
    normal_.x = ReadFloat(cursor_);
    normal_.y = ReadFloat(cursor_);
    normal_.z = ReadFloat(cursor_);
    numPoints_ = *cursor_++;
    pointsLeft_ = numPoints_;
    return true;
}

bool NxContactStreamIterator::goNextPoint() {
    if (pointsLeft_ == 0) return false;
    --pointsLeft_;
    point_.x = ReadFloat(cursor_);
    point_.y = ReadFloat(cursor_);
    point_.z = ReadFloat(cursor_);
    separation_ = ReadFloat(cursor_);
    // The pair's flags set the size of a point: 4 words, 5 with force, 6 with features, 7 with
    // both. Reading must match what AddPoint wrote or the cursor drifts.
    force_ = (shapeFlags_ & NX_SF_POINT_CONTACT_FORCE) ? ReadFloat(cursor_) : 0.0f;
    if (shapeFlags_ & NX_SF_FEATURE_INDICES) {
        feature0_ = *cursor_++;
        feature1_ = *cursor_++;
    } else {
        feature0_ = feature1_ = 0;
    }
    return true;
}

namespace physx_testing {

void ContactStreamBuilder::BeginPair(NxShape* shape0, NxShape* shape1, NxU32 shapeFlags) {
    if (words_.empty()) words_.push_back(0);
    ++words_[0];
    PushPointer(words_, shape0);
    PushPointer(words_, shape1);
    // Only the two flags that change a point's size are kept in the stream.
    pairFlags_ = shapeFlags & (NX_SF_POINT_CONTACT_FORCE | NX_SF_FEATURE_INDICES);
    words_.push_back(pairFlags_);
    // An index, not a pointer, since later push_backs may move the vector's storage. BeginPatch
    // counts up the word here.
    pairStart_ = words_.size();
    words_.push_back(0);  // patch count
    inPair_ = true;
    inPatch_ = false;
    ++pairs_;
}

void ContactStreamBuilder::BeginPatch(const NxVec3& normal) {
    if (!inPair_) return;
    ++words_[pairStart_];
    PushFloat(words_, normal.x);
    PushFloat(words_, normal.y);
    PushFloat(words_, normal.z);
    patchStart_ = words_.size();
    words_.push_back(0);  // point count
    inPatch_ = true;
}

void ContactStreamBuilder::AddPoint(const NxVec3& point, NxReal separation, NxReal normalForce, NxU32 feature0,
                                    NxU32 feature1) {
    if (!inPatch_) return;
    ++words_[patchStart_];
    PushFloat(words_, point.x);
    PushFloat(words_, point.y);
    PushFloat(words_, point.z);
    PushFloat(words_, separation);
    if (pairFlags_ & NX_SF_POINT_CONTACT_FORCE) PushFloat(words_, normalForce);
    if (pairFlags_ & NX_SF_FEATURE_INDICES) {
        words_.push_back(feature0);
        words_.push_back(feature1);
    }
}

std::vector<NxU32> ContactStreamBuilder::Finish() const {
    // A builder that saw no pair still yields a valid stream: one word, a pair count of 0.
    if (words_.empty()) return {0};
    return words_;
}

}  // namespace physx_testing
