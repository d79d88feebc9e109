// The free-memory report: what lies free on top of the heap, in the fast bins
// and in each bin.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/detail/MEM_Heap.h"

namespace mem {

namespace {

// Appends formatted text to a fixed buffer. With a nonzero size, `used` stays below it, so the
// terminator always has room.
struct Text {
    char* out;
    size_t size;
    size_t used;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Covers a size of 0 as well as a full buffer, and keeps `size - used` from wrapping.
        if (used + 1 >= size) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(out + used, size - used, format, args);
        va_end(args);
        // vsnprintf answers the length it wanted, not what fitted: with size 100, used 90 and n
        // 25, `used` stops at 99 and later adds do nothing.
        if (n > 0) used = used + size_t(n) < size ? used + size_t(n) : size - 1;
    }
};

// Rounds down, so the total, taken from summed bytes, can exceed the sum of the printed lines:
// 1000 + 1000 bytes print as 0 and 0, but total 1.
int kb(uint64_t bytes) { return int(bytes / 1024); }

}  // namespace

void composeFreeMemoryReport(char* out, size_t size) {
    Text text{out, size, 0};
    // With a size of 1 every add returns early, and this is the only terminator written.
    if (size) out[0] = '\0';
    const uint64_t topBytes = g_state ? chunkSize(top()) : 0;
    text.add("Free memory on top of the heap : %d KB\n", kb(topBytes));

    uint64_t fastBytes = 0;
    int fastBlocks = 0;
    uint32_t fastMax = 0;
    if (g_state) {
        for (int i = 0; i < kFastBinCount; ++i)
            for (Chunk p = fromOffset(g_state->fastBins[i]); p; p = fd(p)) {
                const uint32_t s = chunkSize(p);
                fastBytes += s;
                ++fastBlocks;
                if (s > fastMax) fastMax = s;
            }
    }
    text.add("Free memory in fast bins : %d KB (%d blocks, max size = %d bytes)\n", kb(fastBytes), fastBlocks,
             int(fastMax));

    uint64_t binBytes = 0;
    int binBlocks = 0;
    if (g_state) {
        for (int i = 1; i < kBinCount; ++i) {
            Chunk bin = binAt(i);
            int count = 0;
            uint64_t bytes = 0;
            uint32_t smallest = 0xFFFFFFFFu;
            uint32_t largest = 0;
            // A bin is a ring through its own header, unlike the null-ended fast lists.
            for (Chunk p = fd(bin); p != bin; p = fd(p)) {
                const uint32_t s = chunkSize(p);
                ++count;
                bytes += s;
                if (s < smallest) smallest = s;
                if (s > largest) largest = s;
            }
            if (!count) continue;
            text.add("%d block%s of size between %d and %d bytes = %d KB\n", count, count >= 2 ? "s" : "",
                     int(smallest), int(largest), kb(bytes));
            binBytes += bytes;
            binBlocks += count;
        }
    }
    text.add("Free memory in regular bins : %d KB (%d blocks)\n", kb(binBytes), binBlocks);
    // The extra block is the top, counted even before the heap exists.
    text.add("Total free memory : %d KB (%d blocks)\n", kb(topBytes + fastBytes + binBytes),
             fastBlocks + binBlocks + 1);
}

}  // namespace mem

void MEM_fn_vReportFreeMemory() {
    char report[16384];
    mem::composeFreeMemoryReport(report, sizeof report);
    // One trace call per line, as a debugger output shows them.
    for (char* line = report; *line;) {
        char* end = std::strchr(line, '\n');
        // Reached when the report was cut off at the buffer's end.
        if (!end) {
            DBG_fn_vTrace("%s", line);
            break;
        }
        // At the last newline this is the string's own terminator, so the write stays inside the
        // text.
        const char keep = end[1];
        end[1] = '\0';
        DBG_fn_vTrace("%s", line);
        end[1] = keep;
        line = end + 1;
    }
}
