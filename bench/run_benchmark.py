#!/usr/bin/env python3
"""Times floyd's output of a large triangle against baselines measured in the same run.

    run_benchmark.py FLOYD FORMATTED_REFERENCE PEAK_MEMORY [--rows N] [--runs K] [--other FLOYD]

(a) the formatted reference: the same bytes written with one formatted call per cell, to
    /dev/null;
(b) cat: the same bytes moved from a file (in the page cache), to each of three destinations:
    /dev/null, a file on tmpfs (/dev/shm), and a pipe that a second cat empties into /dev/null;
(c) with --other, another floyd binary (an earlier build, say) to the same destinations.
floyd runs without a controlling terminal, so its key wait ends at once. Every command is run
K times, all of them interleaved, and the fastest run of each is compared: on a noisy machine the
minimum is the figure least disturbed by others.
"""
import argparse
import filecmp
import os
import subprocess
import sys
import tempfile
import time


def run(command, stdin_path, stdout_path):
    """One run, without a controlling terminal: its wall time in seconds. With stdout_path None
    the output goes into a pipe, which a cat empties into /dev/null; the time is until both end."""
    with open(stdin_path, "rb") as stdin:
        if stdout_path is None:
            with open(os.devnull, "wb") as null:
                started = time.perf_counter()
                writer = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, start_new_session=True)
                reader = subprocess.Popen(["cat"], stdin=writer.stdout, stdout=null)
                writer.stdout.close()
                writer.wait()
                reader.wait()
                return time.perf_counter() - started
        with open(stdout_path, "wb") as stdout:
            started = time.perf_counter()
            subprocess.run(command, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL,
                           start_new_session=True, check=False)
            return time.perf_counter() - started


def peak_memory(launcher, command, stdin_path):
    """The command's peak resident memory in KiB, as the small launcher measures it."""
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run([launcher] + command, stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, start_new_session=True, check=False)
    return int(done.stderr.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("floyd")
    parser.add_argument("reference")
    parser.add_argument("peak_memory")
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--other", help="another floyd to time beside this one")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        reply = os.path.join(folder, "reply")
        with open(reply, "w") as f:
            f.write("%d\n" % args.rows)
        output = os.path.join(folder, "floyd.out")
        run([args.floyd], reply, output)
        reference_output = os.path.join(folder, "reference.out")
        run([args.reference, str(args.rows)], os.devnull, reference_output)
        rows_only = os.path.join(folder, "floyd.rows")
        prompt = b"Input a number : "
        with open(output, "rb") as whole, open(rows_only, "wb") as rows:
            if whole.read(len(prompt)) != prompt:
                print("floyd's output does not start with the prompt", file=sys.stderr)
                return 1
            while chunk := whole.read(1 << 20):
                rows.write(chunk)
        if not filecmp.cmp(rows_only, reference_output, shallow=False):
            print("floyd's rows differ from the formatted reference", file=sys.stderr)
            return 1
        os.remove(rows_only)
        os.remove(reference_output)
        size = os.path.getsize(output)

        tmpfs = "/dev/shm" if os.path.isdir("/dev/shm") else folder
        tmpfs_file = os.path.join(tmpfs, "floyd-benchmark-%d.out" % os.getpid())
        destinations = {"/dev/null": os.devnull, "tmpfs file": tmpfs_file, "pipe": None}
        programs = {"floyd": ([args.floyd], reply), "cat": (["cat", output], os.devnull)}
        if args.other:
            programs["other floyd"] = ([args.other], reply)
        commands = {(name, where): (command, stdin, target)
                    for where, target in destinations.items()
                    for name, (command, stdin) in programs.items()}
        commands[("formatted", "/dev/null")] = ([args.reference, str(args.rows)], os.devnull,
                                                os.devnull)
        times = {key: [] for key in commands}
        try:
            for _ in range(args.runs):
                for key, (command, stdin, target) in commands.items():
                    times[key].append(run(command, stdin, target))
        finally:
            if os.path.exists(tmpfs_file):
                os.remove(tmpfs_file)

        one_row = os.path.join(folder, "reply1")
        with open(one_row, "w") as f:
            f.write("1\n")
        peak_one = min(peak_memory(args.peak_memory, [args.floyd], one_row) for _ in range(3))
        peak_many = max(peak_memory(args.peak_memory, [args.floyd], reply) for _ in range(3))

    best = {key: min(values) for key, values in times.items()}
    print("%d rows, %d bytes, fastest of %d runs each" % (args.rows, size, args.runs))
    for (name, where), values in times.items():
        print("  %-12s to %-11s %8.1f ms   (median %.1f ms)"
              % (name, where, best[(name, where)] * 1e3, sorted(values)[len(values) // 2] * 1e3))
    speedup = best[("formatted", "/dev/null")] / best[("floyd", "/dev/null")]
    print("formatted reference / floyd, to /dev/null: %6.1fx faster" % speedup)
    for where in destinations:
        print("floyd / cat, to %-11s %6.2fx the time" % (where + ":",
                                                        best[("floyd", where)] / best[("cat", where)]))
        if args.other:
            print("floyd / other floyd, to %-11s %6.2fx the time"
                  % (where + ":", best[("floyd", where)] / best[("other floyd", where)]))
    print("floyd throughput to /dev/null: %6.2f GB/s" % (size / best[("floyd", "/dev/null")] / 1e9))
    print("peak memory: %d KiB at 1 row, %d KiB at %d rows, %+d KiB"
          % (peak_one, peak_many, args.rows, peak_many - peak_one))
    return 0


if __name__ == "__main__":
    sys.exit(main())
