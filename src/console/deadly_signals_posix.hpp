#pragma once

#include <csignal>

namespace floyd {

// Signals whose default action ends the process, and with it would leave the terminal raw; the
// real-time signals are caught as well. Some exist only on some systems; NetBSD's SIGPWR is
// ignored by default, so it is left alone there. SIGXFSZ is not here: the standard streams
// ignore it, so that a file-size limit is a failed write.
constexpr int named_deadly_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGPWR) && !defined(__NetBSD__)
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Stop signals: each gives the terminal back first, and on continuing floyd takes it again.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

} // namespace floyd
