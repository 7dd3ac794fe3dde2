#!/usr/bin/env python3
"""Runs floyd.exe under Wine on a pseudo-terminal of the test's own.

Wine's console turns what is typed at the terminal into console input events (key presses and
releases), so the program's real event loop is what reads the key. The launcher cases start
floyd from a launcher program of the tests' own that shares its console: it sets the input code
page, gives floyd its standard input on the Windows side, injects input records shaped as Windows
produces them, sends a control event, and reports the console's input mode around the wait.
Usage:
    wine_console_test.py FLOYD_EXE CASE [LAUNCHER_EXE]   (CASE: a name in CASES, or "all")
    wine_console_test.py --list
"""
import os
import pty
import re
import select
import signal
import sys
import tempfile
import termios
import time

WINE = os.environ.get("FLOYD_WINE", "/usr/lib/wine/wine64")


def run_wine(args):
    """Replaces this (forked) process with Wine: TMPDIR unset, as Debian 13's Wine needs."""
    environment = dict(os.environ)
    environment.pop("TMPDIR", None)
    os.execve(WINE, [WINE] + args, environment)
PROMPT = "Input a number : "
STARTUP_SECONDS = 60  # a first run may still be setting up the Wine prefix


def triangle(rows, line_end):
    """The rows written the plain way, one formatted cell at a time."""
    text, number = [], 1
    for row in range(rows):
        cells = ["%4c" % " "] * (rows - row - 1)
        for _ in range(row + 1):
            cells.append("%4d" % number)
            number += 1
        text.append("".join(cells) + line_end)
    return "".join(text)


class Session:
    def __init__(self, exe, stdin_path=None, stdout_path=None, args=(), stdin_fd=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                if stdin_path:
                    os.dup2(os.open(stdin_path, os.O_RDONLY), 0)
                if stdin_fd is not None:
                    os.dup2(stdin_fd, 0)
                if stdout_path:
                    os.dup2(os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC), 1)
                run_wine([exe] + list(args))
            finally:
                os._exit(127)
        self.raw = b""
        self.status = None

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(0.0, min(left, 0.05)))
            if ready:
                try:
                    self.raw += os.read(self.fd, 65536)
                except OSError:
                    return
            if left <= 0:
                return

    def screen(self):
        """What the terminal shows, less Wine's cursor and erase sequences and carriage returns."""
        text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", self.raw)
        return text.replace(b"\r", b"").decode("latin-1")

    def wait_for(self, text, seconds=STARTUP_SECONDS):
        deadline = time.monotonic() + seconds
        while text not in self.screen():
            if time.monotonic() > deadline or self.ended():
                raise AssertionError("never saw %r; the screen: %r" % (text, self.screen()))
            self.pump(0.05)

    def wait_for_console_input(self, seconds=STARTUP_SECONDS):
        """Until Wine's console has taken over the terminal's input (raw mode); typed earlier,
        the reply would be echoed and edited by the terminal itself."""
        deadline = time.monotonic() + seconds
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if time.monotonic() > deadline or self.ended():
                raise AssertionError("the console never took the terminal's input")
            self.pump(0.05)

    def type(self, data):
        os.write(self.fd, data)

    def ended(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def exit_status(self, seconds=20):
        deadline = time.monotonic() + seconds
        while not self.ended():
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                raise AssertionError("still waiting after %ss; the screen: %r"
                                     % (seconds, self.screen()))
            self.pump(0.05)
        self.pump(0.1)
        assert os.WIFEXITED(self.status), "ended by a signal: %r" % self.status
        return os.WEXITSTATUS(self.status)


def expect(actual, wanted, what):
    if actual != wanted:
        raise AssertionError("%s: got %r, wanted %r" % (what, actual, wanted))


def answer_then_press(session, reply, rows, key):
    session.wait_for("Input a number :")
    session.wait_for_console_input()
    session.type(reply)
    if rows > 0:
        session.wait_for(triangle(rows, "\n").splitlines()[-1] + "\n", 20)
    # The key may come before the wait has begun; it must still be the one that ends it.
    session.pump(0.3)
    session.type(key)


KEYS = {
    "letter": (b"a", 97),
    "space": (b" ", 32),
    "enter": (b"\r", 13),
    "tab": (b"\t", 9),
    "backspace": (b"\x7f", 8),
    "esc": (b"\x1b", 27),
    "ctrl_a": (b"\x01", 1),
    "up": (b"\x1b[A", 0),
    "f1": (b"\x1bOP", 0),
    "delete": (b"\x1b[3~", 0),
    # The console's code page under Wine is 437, where e acute is 0x82: -126, exit status 130.
    "e_acute": ("\u00e9".encode(), 130),
}


def key_case(name):
    def run(exe):
        data, status = KEYS[name]
        session = Session(exe)
        answer_then_press(session, b"4\r", 4, data)
        expect(session.exit_status(), status, "exit status for " + name)
        expect(triangle(4, "\n") in session.screen(), True, "rows on the screen")
    return run


def output_to_file(exe):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out.txt")
        session = Session(exe, stdout_path=path)
        session.wait_for_console_input()
        session.type(b"5\r")
        # Nothing reaches the screen but the echoed reply; wait for the rows in the file.
        deadline = time.monotonic() + STARTUP_SECONDS
        wanted = (PROMPT + triangle(5, "\r\n")).encode()
        while open(path, "rb").read() != wanted and time.monotonic() < deadline:
            session.pump(0.1)
        expect(open(path, "rb").read(), wanted, "the file, every line ending in CR LF")
        session.type(b"q")
        expect(session.exit_status(), ord("q"), "exit status")


def input_from_file(exe):
    """The reply comes from a file: nothing is echoed, so the first row follows the prompt.

    Wine's console takes its keys from the standard input of the Wine process, so with standard
    input redirected it has no keyboard at all, where Windows would still read the console. What
    both share is checked: the rows, then a wait that does not end by itself. And the file is left
    just after the number for whoever reads it next: its position, which the test's open file
    shares with floyd's standard input, is there once the rows are out.
    """
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "reply.txt")
        with open(path, "w") as reply:
            reply.write("3\nsecond line\n")
        shared = os.open(path, os.O_RDONLY)
        session = Session(exe, stdin_fd=shared)
        session.wait_for("Input a number :" + triangle(3, "\n"))
        expect(os.lseek(shared, 0, os.SEEK_CUR), 1, "the file's position after the rows")
        session.pump(1.5)
        expect(session.ended(), False, "ended without a key")
        os.kill(session.pid, signal.SIGKILL)
        os.waitpid(session.pid, 0)
        os.close(shared)


def no_console(exe):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out.txt")
        pid = os.fork()
        if pid == 0:
            os.setsid()  # no controlling terminal, so Wine gives the program no console
            os.dup2(os.open("/dev/null", os.O_RDONLY), 0)
            os.dup2(os.open(path, os.O_WRONLY | os.O_CREAT), 1)
            os.dup2(os.open("/dev/null", os.O_WRONLY), 2)
            run_wine([exe])
        _, status = os.waitpid(pid, 0)
        expect(os.WEXITSTATUS(status), 255, "exit status without a console")
        expect(open(path, "rb").read(), PROMPT.encode(), "the output")


def launch(launcher, exe, steps, reply=b"2\n"):
    """Runs the launcher with `steps` on a terminal of its own; returns its report as a dict.
    floyd's standard input is a file holding `reply`, or the console when `reply` is None."""
    with tempfile.TemporaryDirectory() as folder:
        reply_path = os.path.join(folder, "reply.txt")
        with open(reply_path, "wb") as file:
            file.write(reply or b"")
        redirect = ["stdin=" + reply_path] if reply is not None else []
        session = Session(launcher, args=[exe] + redirect + steps)
        expect(session.exit_status(60), 0, "the launcher's status; the screen: %r" % session.screen())
    report = dict(re.findall(r"^([a-z-]+)=(\S+)$", session.screen(), re.MULTILINE))
    expect("error" in report, False, "launcher error %r" % report.get("error"))
    report["screen"] = session.screen()
    return report


def code(result):
    """The process exit code Windows reports for a key result: the full 32 bits."""
    return "0x%x" % (result & 0xFFFFFFFF)


# LEFT_CTRL_PRESSED, LEFT_ALT_PRESSED, RIGHT_CTRL_PRESSED, RIGHT_ALT_PRESSED, ENHANCED_KEY
CTRL, ALT_HELD, RIGHT_CTRL, RIGHT_ALT, ENHANCED = 0x0008, 0x0002, 0x0004, 0x0001, 0x0100
ALTGR = CTRL | RIGHT_ALT  # as Windows reports AltGr


def down(virtual_key, character=0, state=0):
    return "down:%x:%x:%x" % (virtual_key, character, state)


def up(virtual_key, character=0, state=0):
    return "up:%x:%x:%x" % (virtual_key, character, state)


# The first byte of the character in the console's input code page, as a signed 8-bit value.
CODE_PAGES = [
    (437, "\u00e9", -126), (437, "\u00fc", -127), (850, "\u00e9", -126),
    (1252, "\u00e9", -23), (1252, "\u20ac", -128), (932, "\u3042", -126),
    (65001, "\u00e9", -61), (65001, "\u00fc", -61), (65001, "\u20ac", -30),
    (65001, "\u3042", -29), (65001, "\U0001f600", -16),
    (437, "a", 97), (850, "a", 97), (1252, "a", 97), (932, "a", 97), (65001, "a", 97),
    # A character the code page lacks: a look-alike by best fit, as the console's own read
    # converts it, and the default character only where there is none.
    (20127, "\u00e9", ord("e")), (437, "\u0101", ord("a")), (437, "\u20ac", ord("?")),
]


HIGH, LOW = 0xD83D, 0xDE00  # U+1F600
# Records the console may deliver a character in: the surrogate halves with releases between.
SPLIT_CHARACTERS = [
    ("U+1F600, its halves with releases between",
     [down(0, HIGH), up(0, HIGH), up(0x10), down(0, LOW)], -16),
    ("a high half released, then b", [up(0x41, HIGH), down(0x42, ord("b"))], 98),
]


def code_pages(exe, launcher):
    for page, character, result in CODE_PAGES:
        units = character.encode("utf-16-le")
        presses = [down(0, int.from_bytes(units[at:at + 2], "little"))
                   for at in range(0, len(units), 2)]
        report = launch(launcher, exe, ["cp=%d" % page, "start", "raw"] + presses + ["exit"])
        expect(report["exit"], code(result), "code page %d, %r" % (page, character))
    for name, records, result in SPLIT_CHARACTERS:
        report = launch(launcher, exe, ["cp=65001", "start", "raw"] + records + ["exit"])
        expect(report["exit"], code(result), name)


ALT, SHIFT, NUMPAD_1, NUMPAD_3, NUMPAD_0 = 0x12, 0x10, 0x61, 0x63, 0x60
RECORD_SHAPES = [
    # Alt+numpad: Alt held, keypad digits without a character, the character on Alt's release.
    ("Alt+numpad 130", [down(ALT), down(NUMPAD_1), up(NUMPAD_1), down(NUMPAD_3), up(NUMPAD_3),
                        down(NUMPAD_0), up(NUMPAD_0), up(ALT, 0xE9)], -126),
    ("a pasted character the layout lacks", [up(ALT, 0x20AC)], 63),  # '?' in code page 437
    ("a release carrying a character, then b", [up(0x41, ord("a")), down(0x42, ord("b"))], 98),
    ("Shift alone, then x", [down(SHIFT), up(SHIFT), down(0x58, ord("x"))], 120),
    ("focus and mouse events, then z", ["focus", "mouse", down(0x5A, ord("z"))], 122),
    ("F13", [down(0x7C)], 0), ("F24", [down(0x87)], 0), ("Print Screen", [down(0x2C)], 0),
    ("Select", [down(0x29)], 0), ("Help", [down(0x2F)], 0),
    ("the code after F24, then q", [down(0x88), down(0x51, ord("q"))], 113),
    # Ctrl with keys the console gives no character for, as a terminal sends them; where the
    # console gives one, it stands.
    ("Ctrl+2", [down(0x11, 0, CTRL), down(0x32, 0, CTRL)], 0),
    ("Ctrl+Alt+A", [down(0x41, 0, CTRL | ALT_HELD)], 1),
    ("Ctrl+Enter", [down(0x0D, 0x0A, CTRL)], 10),
    ("Ctrl+Backspace", [down(0x08, 0x7F, CTRL)], 127),
    ("Ctrl+Space", [down(0x20, 0x20, CTRL)], 32),
    # Either hand's Ctrl and Alt; Tab and the keypad keep their characters with Ctrl.
    ("Right Ctrl+2", [down(0x32, 0, RIGHT_CTRL)], 0),
    ("Right Ctrl+Left Alt+A", [down(0x41, 0, RIGHT_CTRL | ALT_HELD)], 1),
    ("Right Ctrl+Right Alt+Z", [down(0x5A, 0, RIGHT_CTRL | RIGHT_ALT)], 26),
    ("Ctrl+Tab", [down(0x09, 0, CTRL)], 9),
    ("Ctrl+Shift+Tab", [down(0x09, 0, CTRL | 0x0010)], 9),
    ("Ctrl+keypad /", [down(0x6F, 0, CTRL | ENHANCED)], 47),
    ("Ctrl+keypad *", [down(0x6A, 0, CTRL)], 42),
    ("Ctrl+keypad -", [down(0x6D, 0, RIGHT_CTRL)], 45),
    ("Ctrl+keypad +", [down(0x6B, 0, CTRL)], 43),
    # AltGr is the layout's third shift: a dead key on it (French AltGr+2) waits for the
    # character it composes, and an AltGr key with a character gives it.
    ("AltGr+2 dead key, then Space", [down(0x11, 0, ALTGR), down(0x12, 0, ALTGR),
                                      down(0x32, 0, ALTGR), up(0x32, 0, ALTGR), up(0x11), up(0x12),
                                      down(0x20, ord("~"))], 126),
    ("AltGr+Q", [down(0x51, ord("@"), ALTGR)], 64),
    ("AltGr+E", [down(0x45, 0x20AC, ALTGR)], 63),  # no euro sign in code page 437
]


def record_shapes(exe, launcher):
    for name, records, result in RECORD_SHAPES:
        report = launch(launcher, exe, ["cp=437", "start", "raw"] + records + ["exit"])
        expect(report["exit"], code(result), name)
    # The Czech caron, a dead key on AltGr+2 there, then c: c with caron, 0xE8 in code page 1250.
    report = launch(launcher, exe, ["cp=1250", "start", "raw", down(0x32, 0, ALTGR),
                                    up(0x32, 0, ALTGR), down(0x43, 0x010D), "exit"])
    expect(report["exit"], code(-24), "the caron, then c, in code page 1250")


def vt_input_sequences(exe, launcher):
    """Under VT input, keys typed before the wait are queued as the characters of their escape
    sequences. A broken sequence is the key begun, and the sequence after it is taken too; ESC
    followed at once by e acute is Alt+e acute, e acute's own code (0x82 in code page 437), and
    nothing typed is lost: the a after it stays queued."""
    vt_mode = "mode=0x207"  # processed, line and echo input, and VT input
    typed = [down(0, ord(c)) for c in "\x1b[1\x1b[A"]
    report = launch(launcher, exe, ["cp=437", vt_mode] + typed + [down(0x41, ord("a")), "start",
                                                                  "exit", "left"])
    expect(report["exit"], code(0), "a broken sequence, then Up")
    expect(report["left"], "1", "records left: the a alone")
    report = launch(launcher, exe, ["cp=437", vt_mode, down(0, 0x1B), down(0, 0xE9),
                                    down(0x41, ord("a")), "start", "exit", "left"])
    expect(report["exit"], code(-126), "ESC, then e acute at once")
    expect(report["left"], "1", "records left: the a alone")


def long_reply_line(exe, launcher):
    """The reply typed at the console: 4, then letters on the same line, as many as 5000, or
    just so many that the Enter's carriage return is the last byte of one of floyd's 4096-byte
    reads (4094 and 8190 letters), its line feed still in the console's line. floyd reads the
    whole line, line feed included, so that nothing of it is left for the next program reading
    the console (cmd.exe would run it, or say the line is too long); that program reads the next
    line, END."""
    for letters in (5000, 4094, 8190):
        typed = [down(0x34, ord("4")), "repeat:%x:58:78" % letters, down(0x0D, 0x0D)]
        end = [down(0x45, ord("E")), down(0x4E, ord("N")), down(0x44, ord("D")),
               down(0x0D, 0x0D)]
        report = launch(launcher, exe, ["start"] + typed + ["raw", down(0x51, ord("q")), "exit"] +
                        end + ["readline"], reply=None)
        what = " (%d letters)" % letters
        expect(report["exit"], code(ord("q")), "the key after the rows" + what)
        expect(report["line-start"], "(short)", "what the next reader gets starts" + what)
        expect(report["line-length"], "5", "the next reader's line: END and its line end" + what)


def control_event(exe, launcher):
    """Ctrl+Break (here its stand-in, CTRL_C_EVENT to the whole console) ends floyd, and the
    console's input mode is the one found before the wait, not floyd's raw one."""
    report = launch(launcher, exe, ["start", "raw", "ctrl-c", "exit"])
    expect(report["mode-during"] != report["mode-before"], True, "raw during the wait")
    expect(report["mode-after"], report["mode-before"], "the input mode after a control event")


def input_redirected_on_windows_side(exe, launcher):
    """The reply from a file: the rows follow the prompt, and the key still comes from the
    console, whose mode is the one found once floyd ends."""
    report = launch(launcher, exe, ["start", "raw", down(0x20, ord(" ")), "exit"])
    expect(report["exit"], code(32), "the key's code")
    expect("Input a number :" + triangle(2, "\n") in report["screen"], True, "prompt and rows")
    expect(report["mode-after"], report["mode-before"], "the input mode after the wait")


def byte_order_marks(exe, launcher):
    """A reply file that Windows PowerShell 5.1 (UTF-16LE) or an editor (UTF-8) wrote with a
    byte-order mark gives its rows."""
    for name, reply in [("UTF-16LE", b"\xff\xfe4\x00\r\x00\n\x00"),
                        ("UTF-8", b"\xef\xbb\xbf4\r\n")]:
        report = launch(launcher, exe, ["start", "raw", down(0x20, ord(" ")), "exit"], reply)
        expect(report["exit"], code(32), name + ": the key's code")
        expect("Input a number :" + triangle(4, "\n") in report["screen"], True,
               name + ": prompt and rows")


def end_of_input_mark(exe, launcher):
    """A Ctrl+Z byte ends standard input, as text mode had it: what follows it is never read. In
    a UTF-16LE reply the byte 0x1A is half of a character (U+041A, U+011A), which is no number:
    the line is refused and the next one read."""
    for reply in [b"\x1a\r\n4\r\n", b"\r\n \x1a\r\n4\r\n"]:
        report = launch(launcher, exe, ["start", "raw", down(0x20, ord(" ")), "exit"], reply)
        expect(report["exit"], code(32), "%r: the key's code" % reply)
        expect("   1\n" in report["screen"], False, "%r: rows" % reply)
        expect("not a whole number" in report["screen"], False, "%r: a refused line" % reply)
    for character in ["\u041a", "\u011a"]:
        reply = ("\ufeff" + character + "\r\n4\r\n").encode("utf-16-le")
        report = launch(launcher, exe, ["start", "raw", down(0x20, ord(" ")), "exit"], reply)
        expect(report["exit"], code(32), "%r: the key's code" % character)
        expect("not a whole number" in report["screen"], True, "%r: a refused line" % character)
        expect(triangle(4, "\n") in report["screen"], True, "%r: the rows" % character)


def bare_carriage_return(exe, launcher):
    """On a console another program left without line input, Enter gives a bare CR: the reply
    ends there, and the next key is the one that ends the wait."""
    report = launch(launcher, exe, ["mode=0x1", "start", down(0x34, ord("4")), down(0x0D, 0x0D),
                                    "raw", down(0x51, ord("q")), "exit"], reply=None)
    expect(report["exit"], code(ord("q")), "the key after the reply")
    expect(triangle(4, "\n") in report["screen"], True, "the rows")
    expect(report["mode-after"], "0x1", "the mode found")


def mode_set_during_the_wait(exe, launcher):
    """A mode another program set during the wait is left in place."""
    report = launch(launcher, exe, ["start", "raw", "mode=0x3", down(0x20, ord(" ")), "exit"])
    expect(report["mode-before"] != "0x3", True, "a mode other than the one found")
    expect(report["exit"], code(32), "the key's code")
    expect(report["mode-after"], "0x3", "the input mode after the wait")


def write_failure_reason(exe, launcher):
    """A closed pipe is reported in the system's own words, and the wait still decides."""
    report = launch(launcher, exe,
                    ["stdout=closed-pipe", "start", "raw", down(0x41, ord("a")), "exit"])
    expect(report["exit"], code(97), "the key's code")
    found = re.search(r"floyd: cannot write to standard output: ?([^\n]*)", report["screen"])
    expect(found is not None, True, "the report on the screen %r" % report["screen"])
    expect("pipe" in found.group(1).lower(), True, "the reason %r" % found.group(1))


LAUNCHER_CASES = dict(code_pages=code_pages, record_shapes=record_shapes,
                      vt_input_sequences=vt_input_sequences,
                      long_reply_line=long_reply_line,
                      byte_order_marks=byte_order_marks,
                      bare_carriage_return=bare_carriage_return,
                      end_of_input_mark=end_of_input_mark,
                      mode_set_during_the_wait=mode_set_during_the_wait,
                      write_failure_reason=write_failure_reason,
                      control_event=control_event,
                      input_redirected_on_windows_side=input_redirected_on_windows_side)

CASES = {"key_" + name: key_case(name) for name in KEYS}
CASES.update(output_to_file=output_to_file, input_from_file=input_from_file,
             no_console=no_console)


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(sorted(list(CASES) + list(LAUNCHER_CASES))))
        return 0
    exe, name = sys.argv[1], sys.argv[2]
    launcher = sys.argv[3] if len(sys.argv) > 3 else None
    everything = dict(CASES)
    if launcher:
        everything.update({case: (lambda run: lambda exe: run(exe, launcher))(run)
                           for case, run in LAUNCHER_CASES.items()})
    names = sorted(everything) if name == "all" else [name]
    failed = 0
    for case in names:
        try:
            everything[case](exe)
            print("ok", case)
        except AssertionError as error:
            failed += 1
            print("FAILED", case, ":", error)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
