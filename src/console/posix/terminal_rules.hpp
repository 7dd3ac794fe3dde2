#pragma once

#include <cstdint>

namespace floyd {

// The POSIX key wait's decisions, made from facts that the system calls gathered, so that each
// can be tested on its own.

// Without a controlling terminal the key is read from the terminal the standard streams are on:
// the first of standard input, standard error and standard output, in that order, that is a
// terminal open for reading (standard output is tried last: it is the likeliest to be open for
// writing only).
struct stream_facts {
    bool is_terminal;
    bool open_for_reading;
};
constexpr int key_stream_order[] = {0, 2, 1};

// The descriptor to read keys from; `facts` is indexed by descriptor. -1 for none.
int pick_key_stream(const stream_facts (&facts)[3]);

// A terminal that gives nothing again and again, though the waits between the reads say it is
// readable, has hung up; once or a few times, another reader was quicker. The count is of every
// read in a row that gave nothing, the one tried before each wait included, so a read that finds
// nothing yet (before the first key, or after a report that was passed over) counts too.
bool empty_reads_mean_hang_up(int empty_reads_in_a_row);

// Where floyd's process group stands on the terminal, and whether SIGTTIN can stop it (the
// caller neither ignored nor blocked it). A terminal of another session (floyd has none, and its
// standard input is a pseudo-terminal's master end) has a foreground that floyd can never join.
enum class group_place : std::uint8_t { foreground, background, another_session };
enum class stop_permission : std::uint8_t { can_be_stopped, cannot_be_stopped };

// SIGTTIN can stop floyd unless the caller ignored it or blocked it: a background read then fails
// instead of stopping the job, and floyd, which reads the terminal only from the foreground, gives
// up where such a read would fail.
stop_permission stop_permission_of(bool ttin_ignored, bool ttin_blocked);

// Before the terminal is changed: from the background floyd waits to be brought to the foreground
// the way a background read would, stopped by SIGTTIN, and gives up where that read would fail
// instead (SIGTTIN ignored or blocked, or a process group the kernel does not stop), and where
// no stop could ever be followed by a foreground (another session's terminal).
enum class foreground_action : std::uint8_t { take_terminal, stop_until_continued, give_up };
foreground_action next_foreground_action(group_place place, stop_permission stopping);

// What the terminal holds when floyd looks, and whether floyd still holds it in raw mode.
enum class mode_found : std::uint8_t { unreadable, floyds_raw, another };
enum class raw_hold : std::uint8_t { holding, let_go };

// On continuing after a stop. After a stop request the found mode went back, and the shell may
// have set another since: whatever the terminal holds is the mode to put back later, and it is
// taken again. After an uncatchable SIGSTOP the terminal may still hold floyd's raw mode, and
// nothing changed. Continued in the background, floyd gives the terminal back and waits to be
// brought to the foreground.
enum class continue_action : std::uint8_t { leave, take_again, wait_for_foreground };
continue_action next_continue_action(mode_found mode, raw_hold hold, group_place place);

// A key typed before raw mode took effect went through the terminal's cooked-mode input
// translation: with ICRNL, Enter's carriage return arrived as a line feed; with INLCR, a line
// feed as a carriage return. A line feed under ICRNL alone could also have been Ctrl+J; Enter is
// by far the likelier key.
struct input_translation {
    bool cr_became_nl = false;
    bool nl_became_cr = false;
};

// Gives back the byte the key sent.
unsigned char undo_input_translation(unsigned char byte, const input_translation& translation);

} // namespace floyd
