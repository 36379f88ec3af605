// One part of modbake's start-up alone, to time it against an empty program
// linked the same way (bench/start_up.sh). Built once for each part, the
// macro naming the part:
//   START_UP_NOTHING        nothing: the empty program, linked as modbake is
//   START_UP_SIGNALS        installs a handler for each signal that ends a
//                           process, with the signals blocked, as modbake does
//   START_UP_RANDOM_DEVICE  takes one number from std::random_device, as
//                           modbake does to name its temporary file
//   START_UP_IOSTREAM       writes one line through std::cout, as modbake
//                           writes its messages
#include <csignal>

#if defined(START_UP_IOSTREAM)
#include <iostream>
#elif defined(START_UP_RANDOM_DEVICE)
#include <random>
#endif

namespace {

constexpr int kTerminatingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,
                                       SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,  SIGXCPU,
                                       SIGVTALRM, SIGPROF, SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT};

extern "C" void onSignal(int) {}

[[maybe_unused]] void installHandlers() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kTerminatingSignals) sigaddset(&set, number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
    sigset_t previousMask;
    sigprocmask(SIG_BLOCK, &set, &previousMask);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction previous {};
        if (sigismember(&set, number) == 1) sigaction(number, &action, &previous);
    }
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

}  // namespace

int main() {
#if defined(START_UP_SIGNALS)
    installHandlers();
#elif defined(START_UP_RANDOM_DEVICE)
    std::random_device seed;
    return static_cast<int>(seed() & 0);
#elif defined(START_UP_IOSTREAM)
    std::cout << "modbake\n";
#endif
    return 0;
}
