#!/usr/bin/env python3
"""Times floyd's output of a large triangle against two baselines measured in the same run.

    run_benchmark.py FLOYD FORMATTED_REFERENCE PEAK_MEMORY [--rows N] [--runs K]

(a) the formatted reference: the same bytes written with one formatted call per cell;
(b) cat: the same bytes moved from a file (in the page cache) to /dev/null.
floyd runs without a controlling terminal, so its key wait ends at once. Every command is run
K times, the three interleaved, and the fastest run of each is compared: on a noisy machine the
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
    """One run, without a controlling terminal: its wall time in seconds."""
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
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

        commands = {
            "floyd": ([args.floyd], reply),
            "formatted": ([args.reference, str(args.rows)], os.devnull),
            "cat": (["cat", output], os.devnull),
        }
        times = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, (command, stdin) in commands.items():
                times[name].append(run(command, stdin, os.devnull))

        one_row = os.path.join(folder, "reply1")
        with open(one_row, "w") as f:
            f.write("1\n")
        peak_one = min(peak_memory(args.peak_memory, [args.floyd], one_row) for _ in range(3))
        peak_many = max(peak_memory(args.peak_memory, [args.floyd], reply) for _ in range(3))

    best = {name: min(values) for name, values in times.items()}
    print("%d rows, %d bytes, fastest of %d runs each" % (args.rows, size, args.runs))
    for name in commands:
        print("  %-10s %8.1f ms   (median %.1f ms)"
              % (name, best[name] * 1e3, sorted(times[name])[len(times[name]) // 2] * 1e3))
    speedup = best["formatted"] / best["floyd"]
    against_cat = best["floyd"] / best["cat"]
    print("formatted reference / floyd: %6.1fx faster   (target: at least 60x)" % speedup)
    print("floyd / cat:                 %6.2fx the time (target: at most 1.5x)" % against_cat)
    print("floyd throughput:            %6.2f GB/s" % (size / best["floyd"] / 1e9))
    print("peak memory: %d KiB at 1 row, %d KiB at %d rows, %+d KiB   (target: within 1024 KiB)"
          % (peak_one, peak_many, args.rows, peak_many - peak_one))
    return 0


if __name__ == "__main__":
    sys.exit(main())
