# The POSIX terminal's sources. The rules include no system header, and are built and tested on
# every host; the rest calls the system, and is built only for a POSIX target.
set(floyd_posix_rules
    src/console/posix/terminal_rules.cpp)
set(floyd_posix_system
    src/console/posix/descriptor_wait.cpp
    src/console/posix/streams.cpp
    src/console/posix/job_control.cpp
    src/console/posix/raw_mode.cpp
    src/console/posix/signals.cpp
    src/console/posix/terminal.cpp
    src/console/posix/terminal_reads.cpp
    src/console/posix/wait_for_key.cpp)
