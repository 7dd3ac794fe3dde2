# The Windows console's sources. The rules (the record judge and loop, the console-mode rules)
# include no system header, and are built and tested on every host; the rest calls the console
# API, and is built only for Windows.
set(floyd_windows_rules
    src/console/windows/console_event.cpp
    src/console/windows/console_mode.cpp
    src/console/windows/console_reader.cpp)
set(floyd_windows_system
    src/console/windows/streams.cpp
    src/console/windows/wait_for_key.cpp)
