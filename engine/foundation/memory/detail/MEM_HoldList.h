#pragma once
// Inside the engine heap: the list of blocks and releases held while a hold
// is open (MEM_fn_vBeginHold). Every call here is made under the allocation
// mutex. Only the files of engine/foundation/memory include this header.
#include <cstdint>
#include <vector>

namespace mem {

// A held block (pfnRelease null), or a release to run at the end.
struct HeldEntry {
    void (*pfnRelease)(void*);
    void* pvBlock;
};

bool holdOpen();
void beginHold();
// Closes the hold and hands its entries over, in the order they came.
void takeHeld(std::vector<HeldEntry>* out);
// True when a hold is open and the block joined its list (it stays in use).
bool holdKeepsBlock(void* p);
bool holdKeepsRelease(void (*pfnRelease)(void*), void* pvRecord);
uint32_t heldCount();
// A realloc during a hold: a new block with the old one's bytes (as many as
// fit), the old block held; null when no new block can be had.
void* reallocateHeld(void* p, uint32_t size);
// The drawing reads blocks that existed when its snapshot was stored; a block
// allocated since is named by no copy. While freed blocks are poisoned and
// kept (the sanitizer trees), each block allocated during a hold is noted,
// and freed during the same hold it goes to that list at once rather than
// to the hold's: a stale use of it is then reported as after any other free.
// The end of the hold forgets the notes. Nothing is noted in other builds.
void noteAllocatedInHold(void* p);

}  // namespace mem
