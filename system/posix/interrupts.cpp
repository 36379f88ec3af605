// Signals on POSIX systems.
#include <unistd.h>

#include <csignal>

#include "system/interrupts.h"
#include "system/song_output.h"

namespace modbake::platform {
namespace {

// Every signal whose default action ends the process, but SIGPIPE and
// SIGXFSZ, which are ignored so that a write that fails reports it; and the
// real-time signals, below.
constexpr int kTerminatingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

#ifdef SIGRTMIN
void addRealTimeSignals(sigset_t& set) {
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
}
#else
void addRealTimeSignals(sigset_t&) {}
#endif

sigset_t terminatingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kTerminatingSignals) sigaddset(&set, number);
    addRealTimeSignals(set);
    return set;
}

// Removes the temporary song source, then ends the run as the signal would
// have: installed with SA_RESETHAND, the signal raised again takes its default
// action once this returns.
extern "C" void onTerminatingSignal(int number) {
    TemporaryFile::removeOnInterrupt();
    ::raise(number);
}

// Blocks the terminating signals for the life of the value.
class SignalsBlocked {
public:
    SignalsBlocked() {
        const sigset_t set = terminatingSignals();
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

void ignoreWriteSignals() {
    // A reader that goes away (`modbake tune.xm | head`) must not end the run
    // halfway: the messages are lost, the song source is still written. An
    // over-limit write fails like any other, and is reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void installInterruptHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;

    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    const sigset_t set = terminatingSignals();
    // A signal ignored at start (nohup, a shell's background job) stays
    // ignored: its old action is put back, and while the signals are blocked
    // none can meet the handler in between.
    const SignalsBlocked blocked;
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&set, number) != 1) continue;
        struct sigaction previous {};
        if (::sigaction(number, &action, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN) ::sigaction(number, &previous, nullptr);
    }
}

}  // namespace modbake::platform
