#pragma once
// Load beside a benchmark: one child process per processor, each spinning
// without a pause, from construction to destruction. A row measured while
// one lives shows how the code under test behaves when its threads do not
// have the cores to themselves, as on a machine shared with other programs.
#include <sys/types.h>

#include <vector>

class BusyCores {
public:
    // `count` 0: one per online processor.
    explicit BusyCores(unsigned count = 0);
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    // How many are spinning (fewer than asked when a fork failed).
    unsigned Count() const { return static_cast<unsigned>(m_children.size()); }

private:
    std::vector<pid_t> m_children;
};
