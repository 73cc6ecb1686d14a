#include "cli/interrupts.h"

#include <signal.h>

namespace pelliwick::cli {

void catchInterrupts(void (*onSignal)(int)) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    // Restarted, so that a worker thread the signal lands on is not cut short in a read or flush.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace pelliwick::cli
