/*
 * Forks the spinning children in the constructor, then kills and reaps them in the destructor.
 */
#include "bench/kit/BusyCores.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

[[noreturn]] void Spin() {
    // Ends with the benchmark even if that dies without stopping us.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal will come; a child already adopted by
    // process 1 ends here.
    if (getppid() == 1) _exit(0);
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
}

}  // namespace

BusyCores::BusyCores(unsigned count) {
    if (count == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (unsigned i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) Spin();
        if (child < 0) {
            std::perror("BusyCores: fork");
            break;
        }
        m_children.push_back(child);
    }
}

BusyCores::~BusyCores() {
    // Every child is signalled before the first wait, so none spins on while another is reaped.
    for (pid_t child : m_children) kill(child, SIGKILL);
    for (pid_t child : m_children) waitpid(child, nullptr, 0);
}
