#!/usr/bin/env python3
"""Times xml2html against an expat converter, xsltproc and the floor (reading the input and
writing as many bytes as the outputs, with no scanning), on one generated teachers file.

    compare.py BUILD_DIR [--teachers N] [--runs R]

Runs the commands in turn, R rounds, and reports each one's median wall time, the ratios, the
peak memory, and how the time grows from N to 2N teachers. It reports; it fails only when the
expat converter's outputs are not byte-identical to xml2html's.
"""
import argparse
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
MIB = 1024 * 1024


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def wall(command):
    start = time.perf_counter()
    run(command)
    return time.perf_counter() - start


def peak_kib(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], check=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--teachers", type=int, default=300_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = args.build.resolve()

    # Files go to memory where it can be had, so that the disk's write-back does not decide.
    shm = pathlib.Path("/dev/shm")
    scratch = shm if shm.is_dir() else None
    with tempfile.TemporaryDirectory(prefix="xmlsax-bench-", dir=scratch) as folder:
        work = pathlib.Path(folder)
        inputs = {}
        for count in (args.teachers, 2 * args.teachers):
            path = work / f"teachers-{count}.xml"
            with path.open("wb") as out:
                subprocess.run([sys.executable, HERE / "generate.py", str(count)], check=True,
                               stdout=out)
            inputs[count] = path
        source = inputs[args.teachers]

        ours = [build / "cli/xml2html", "-o", work / "ours.html", "-l", work / "ours.log", source]
        expat = [build / "bench/expat_convert", source, work / "expat.html", work / "expat.log"]
        run(ours)
        run(expat)
        for kind in ("html", "log"):
            if (work / f"ours.{kind}").read_bytes() != (work / f"expat.{kind}").read_bytes():
                sys.exit(f"the expat converter's {kind} differs from xml2html's")
        html_bytes = (work / "ours.html").stat().st_size
        log_bytes = (work / "ours.log").stat().st_size

        commands = {
            "xml2html": ours,
            "expat converter": expat,
            "xsltproc": ["xsltproc", "-o", work / "xslt.html", HERE / "teachers.xsl", source],
            "floor": [build / "bench/floor", source, work / "floor.html", str(html_bytes),
                      work / "floor.log", str(log_bytes)],
        }
        times = {name: [] for name in commands}
        double = [build / "cli/xml2html", "-o", work / "double.html", "-l", work / "double.log",
                  inputs[2 * args.teachers]]
        times["xml2html, 2N"] = []
        for _ in range(args.runs):
            for name, command in commands.items():
                times[name].append(wall(command))
            times["xml2html, 2N"].append(wall(double))
        median = {name: statistics.median(values) for name, values in times.items()}
        peaks = {name: peak_kib(command) for name, command in commands.items()}
        size = source.stat().st_size

    mine = median["xml2html"]
    print(f"{args.teachers} teachers, {size / 1e6:.1f} MB of XML; outputs {html_bytes / 1e6:.1f} MB"
          f" HTML + {log_bytes / 1e6:.1f} MB log; median of {args.runs} runs\n")
    print("| command | median time | relative to xml2html | peak memory |")
    print("|---|---|---|---|")
    for name in commands:
        print(f"| {name} | {median[name] * 1000:.0f} ms | {median[name] / mine:.2f} x "
              f"| {peaks[name] / 1024:.0f} MiB |")
    budget = 1.25 * (html_bytes + log_bytes) / MIB + 16
    growth = median["xml2html, 2N"] / mine
    print()
    print(f"- expat converter / xml2html: {median['expat converter'] / mine:.2f} (goal at least 3)")
    print(f"- xml2html / floor: {mine / median['floor']:.2f} (goal at most 2)")
    print(f"- xml2html peak memory: {peaks['xml2html'] / 1024:.0f} MiB (goal at most "
          f"{budget:.0f} MiB = 1.25 x outputs + 16 MiB)")
    print(f"- time for 2N / time for N teachers: {growth:.2f} (goal at most 2.2)")


if __name__ == "__main__":
    main()
