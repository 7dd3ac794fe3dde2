/* Force-included by tools/check_posix_sources: the signals that macOS (and OpenBSD) do not have
   are taken away, so that code naming them without a guard fails to compile here too. */
#include <signal.h>
#undef SIGRTMIN
#undef SIGRTMAX
#undef SIGPOLL
#undef SIGPWR
#undef SIGSTKFLT
