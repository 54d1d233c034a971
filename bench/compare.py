#!/usr/bin/env python3
"""Prints every figure of docs/PERFORMANCE.md, each as a median with its range.

    compare.py BUILD_DIR [--teachers N] [--rounds R] [--window-teachers W] [--untuned BUILD_DIR]
               [--plain-xml2html P] [--threads-only]

On one generated teachers file of N teachers (and one of 2N), files in /dev/shm where there is one:
R rounds, each running in turn the window, the expat converter, xml2html, xml2html over outputs
that exist already, the floor (reading the input and writing as many bytes as the two outputs,
nothing else), xml2html on 2N teachers and xsltproc, in the reverse order every other round;
with --plain-xml2html, also P, xml2html built without the hardening flags, just beside xml2html.
Beside xml2html run xml2html on one thread (XML2HTML_THREADS=1), xml2html on one core
(taskset -c 0) as it is and on one thread, and the two-thread floor (the floor's bytes written by
two threads, one for each output); --threads-only runs these, xml2html, the floor and the
window's Start alone, and nothing after the rounds.
Beside xml2html, xml2html --no-sync, which does not wait for the disk, and xml2html with both
texts to one pipe that cat reads. After the rounds, xml2html against its one-thread path on
inputs where one construct spans many parts.
As root, xml2html on new names and over existing outputs again on a loop-mounted XFS, whose files
share their blocks when copied, and on a loop-mounted ext4, durable and with --no-sync.
Every command's outputs are checked and removed as soon as it has run, so that each runs with the
same memory free: xml2html's outputs against the first run's, the expat converter's against
xml2html's. Each run gives
its wall time, its CPU time (user and system) and its peak memory; each ratio is taken within a
round, side by side. With --untuned, a build without the writer threads and the pager
(XMLSAX_WRITER_THREADS and XMLSAX_PAGER off): its xml2html runs beside xml2html, and after the
rounds its window's Start beside the window's on a file under 8 MiB, the one-thread path where the
pager works, with xml2html run twice as the control of what the same program varies by.
Then the engine in memory (engine_bench), and the window on W teachers.
It fails when an output differs or a command fails; it never fails for a figure.
"""
import argparse
import contextlib
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024


def measure(command, env=None):
    """Runs command; returns (wall s, CPU s, peak KiB, standard output)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile() as peak:
        # The peak memory comes from /usr/bin/time: a child of this script would be charged
        # with the script's own memory, which it held when it was forked.
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name,
                                    *(str(part) for part in command)],
                                   stdout=out, stderr=err, env=env)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            err.seek(0)
            sys.exit(f"{command[0]} failed with status {process.returncode}: "
                     f"{err.read().decode(errors='replace')}")
        out.seek(0)
        return (wall, usage.ru_utime + usage.ru_stime, int(peak.read().split()[-1]),
                out.read())


def spread(values, unit="", scale=1.0, digits=0):
    """'median (min-max)' of values."""
    def show(value):
        return f"{value * scale:.{digits}f}"
    return (f"{show(statistics.median(values))}{unit} "
            f"({show(min(values))}-{show(max(values))}{unit})")


def generate(build, count, path):
    with path.open("wb") as out:
        subprocess.run([build / "bench/generate", str(count)], check=True, stdout=out)


def remove(*paths):
    for path in paths:
        path.unlink(missing_ok=True)


def make_existing(paths, texts):
    """Outputs that exist already, each as long as the text that will replace it."""
    for path, text in zip(paths, texts):
        path.write_bytes(b"x" * len(text))


@contextlib.contextmanager
def loop_mounted(work, kind, mkfs, reference, images=None):
    """As root, with mkfs: a file system of that kind on an image in images (work where not
    given), room enough for four copies of the texts, mounted in work for the block; None where
    that cannot be had."""
    if os.geteuid() != 0 or not shutil.which(mkfs[0]):
        yield None
        return
    image, mount = (images or work) / f"{kind}.img", work / kind
    mount.mkdir()
    with image.open("wb") as out:
        out.truncate(4 * sum(len(text) for text in reference) + 512 * MIB)
    subprocess.run([*mkfs, image], check=True)
    subprocess.run(["mount", "-o", "loop", image, mount], check=True)
    try:
        yield mount
    finally:
        subprocess.run(["umount", mount], check=True)
        image.unlink()


def reflinking(build, source, reference, rounds, work):
    """As root, with mkfs.xfs: wall seconds of xml2html on new names and over existing outputs,
    in turn, on a loop-mounted XFS with reflinks, each until its data is written back (sync):
    a file that shares the spool's blocks has them written back first, while a new name that
    takes the spool leaves them to be written later. None where that cannot be had."""
    with loop_mounted(work, "xfs", ["mkfs.xfs", "-q", "-m", "reflink=1"], reference) as mount:
        if not mount:
            return None
        new = (mount / "new.html", mount / "new.log")
        over = (mount / "over.html", mount / "over.log")
        times = {"new": [], "over": []}
        for round_number in range(rounds):
            for kind in ("new", "over") if round_number % 2 == 0 else ("over", "new"):
                outputs = new if kind == "new" else over
                remove(*outputs)
                if kind == "over":
                    make_existing(outputs, reference)
                subprocess.run(["sync"], check=True)
                times[kind].append(measure(["sh", "-c", '"$@" && sync', "sh",
                                            build / "cli/xml2html", "-o", outputs[0], "-l",
                                            outputs[1], source])[0])
                if [path.read_bytes() for path in outputs] != reference:
                    sys.exit(f"XFS, round {round_number + 1}: xml2html's outputs differ")
                remove(*outputs)
        return times


def syncing(build, source, reference, rounds, work):
    """As root, with mkfs.ext4: wall seconds of xml2html on a loop-mounted ext4, durable and with
    --no-sync, on new names and over existing outputs, in turn within each round. The syncs cost
    what the disk costs, here an image in memory. None where that cannot be had."""
    with loop_mounted(work, "ext4", ["mkfs.ext4", "-q"], reference) as mount:
        if not mount:
            return None
        outputs = (mount / "page.html", mount / "page.log")
        kinds = [(f"{place}, {sync}", place == "over existing", sync == "--no-sync")
                 for place in ("new names", "over existing") for sync in ("durable", "--no-sync")]
        times = {kind: [] for kind, _, _ in kinds}
        for round_number in range(rounds):
            for kind, over, scratch in kinds if round_number % 2 == 0 else kinds[::-1]:
                remove(*outputs)
                if over:
                    make_existing(outputs, reference)
                # Each run starts with nothing left to write back from the one before.
                subprocess.run(["sync"], check=True)
                times[kind].append(measure([build / "cli/xml2html",
                                            *(["--no-sync"] if scratch else []), "-o",
                                            outputs[0], "-l", outputs[1], source])[0])
                if [path.read_bytes() for path in outputs] != reference:
                    sys.exit(f"ext4, round {round_number + 1}: xml2html's outputs differ")
            remove(*outputs)
        return times


def log_floors(build, source, reference, rounds, work):
    """Wall seconds of xml2html --no-sync, of the log alone (bench/logfloor: the log's bytes
    written with write() from one cached buffer, nothing else) and of the log handed from another
    thread that made it (logfloor's "handed", in blocks of a MiB), in turn within each round, on
    new names: in work (tmpfs), and as root on a loop-mounted ext4 and XFS whose images lie on
    the root disk. None waits for the disk. {file system: (xml2html, log alone, handed)}."""
    places = {"tmpfs": contextlib.nullcontext(work)}
    with tempfile.TemporaryDirectory(prefix="xmlsax-floors-", dir="/var/tmp") as images:
        with contextlib.ExitStack() as mounts:
            for kind, mkfs in (("ext4", ["mkfs.ext4", "-q"]), ("XFS", ["mkfs.xfs", "-q"])):
                places[kind] = loop_mounted(work, kind.lower(), mkfs, reference,
                                            pathlib.Path(images))
            results = {}
            for kind, place in places.items():
                folder = mounts.enter_context(place)
                if not folder:
                    continue
                outputs, log = (folder / "floor.html", folder / "floor.log"), folder / "alone.log"
                times = {"xml2html": [], "log alone": [], "handed": []}
                commands = {"xml2html": [build / "cli/xml2html", "--no-sync", "-o", outputs[0],
                                         "-l", outputs[1], source],
                            "log alone": [build / "bench/logfloor", log, len(reference[1])],
                            "handed": [build / "bench/logfloor", log, len(reference[1]),
                                       MIB, "handed"]}
                for round_number in range(rounds):
                    for name in commands if round_number % 2 == 0 else list(commands)[::-1]:
                        # Each run starts with nothing left to write back from the one before.
                        subprocess.run(["sync"], check=True)
                        times[name].append(measure(commands[name])[0])
                        if name == "xml2html" and \
                                [path.read_bytes() for path in outputs] != reference:
                            sys.exit(f"{kind}, round {round_number + 1}: the outputs differ")
                        remove(*outputs, log)
                results[kind] = (times["xml2html"], times["log alone"], times["handed"])
            return results


def long_constructs(build, rounds, work):
    """xml2html on inputs where one construct spans many parts, against its one-thread path
    (XML2HTML_THREADS=1), the two in turn within each round: (name, wall ratios, peak memory
    of the parts, of one thread). The outputs of the two are compared byte for byte."""
    teacher = ('  <teacher executive="true">\n    <etrid>1</etrid>\n    <name>Name</name>\n'
               '    <email>a.b@c</email>\n  </teacher>\n')
    line = "some text without any markup at all, line after line\n"
    inputs = {
        "60 MB of spaces in one tag": (
            '<example><teacher name="a"', " " * (60 * MIB), 'b="c"><name>x</name></teacher>'
            "</example>\n"),
        "a 60 MB comment full of `<b>`": ("<example><!--", "<b>" * (20 * MIB),
                                        "--><name>x</name></example>\n"),
        "60 MB of text in one element": ("<example><name>", "word " * (12 * MIB),
                                         "</name></example>\n"),
        "a 100 MB text among 2,000 teachers": (
            "<example>\n" + teacher * 1000 + "<name>", line * (100 * MIB // len(line)),
            "</name>\n" + teacher * 1000 + "</example>\n"),
        "100 MB of text lines without markup": ("", line * (100 * MIB // len(line)), ""),
    }
    one_thread = dict(os.environ, XML2HTML_THREADS="1")
    parts_out = (work / "long.html", work / "long.log")
    one_out = (work / "long-one.html", work / "long-one.log")
    results = []
    for name, pieces in inputs.items():
        source = work / "long.xml"
        with source.open("w") as out:
            out.writelines(pieces)
        runs = {"parts": [], "one": []}
        for round_number in range(rounds):
            for kind in ("parts", "one") if round_number % 2 == 0 else ("one", "parts"):
                outputs = parts_out if kind == "parts" else one_out
                runs[kind].append(measure([build / "cli/xml2html", "-o", outputs[0], "-l",
                                           outputs[1], source],
                                          env=one_thread if kind == "one" else None))
            for mine, theirs in zip(parts_out, one_out):
                if subprocess.run(["cmp", "-s", mine, theirs]).returncode != 0:
                    sys.exit(f"{name}: the parts' outputs differ from one thread's")
            remove(*parts_out, *one_out)
        remove(source)
        results.append((name, [a[0] / b[0] for a, b in zip(runs["parts"], runs["one"])],
                        [run[2] for run in runs["parts"]], [run[2] for run in runs["one"]]))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--untuned", type=pathlib.Path)
    parser.add_argument("--teachers", type=int, default=300_000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--window-teachers", type=int, default=20_000)
    parser.add_argument("--plain-xml2html", type=pathlib.Path,
                        help="xml2html built with -DXMLSAX_HARDEN=OFF, to time beside xml2html")
    parser.add_argument("--threads-only", action="store_true",
                        help="only xml2html on several threads, on one and on one core, "
                             "the floors and the window's Start")
    args = parser.parse_args()
    build = args.build.resolve()
    here = pathlib.Path(__file__).resolve().parent

    shm = pathlib.Path("/dev/shm")
    with tempfile.TemporaryDirectory(prefix="xmlsax-bench-",
                                     dir=shm if shm.is_dir() else None) as folder:
        work = pathlib.Path(folder)
        source, double_source = work / "teachers.xml", work / "teachers-2n.xml"
        generate(build, args.teachers, source)
        generate(build, 2 * args.teachers, double_source)

        ours_out = (work / "ours.html", work / "ours.log")
        expat_out = (work / "expat.html", work / "expat.log")
        xslt_out = (work / "xslt.html",)
        floor_out = (work / "floor.html", work / "floor.log")
        double_out = (work / "double.html", work / "double.log")
        ours = [build / "cli/xml2html", "-o", ours_out[0], "-l", ours_out[1], source]
        measure(ours)
        reference = [path.read_bytes() for path in ours_out]
        html_bytes, log_bytes = (len(text) for text in reference)

        over_out = (work / "over.html", work / "over.log")
        again_out = (work / "again.html", work / "again.log")
        untuned_out = (work / "untuned.html", work / "untuned.log")
        one_out = (work / "one.html", work / "one.log")
        core_out = (work / "core.html", work / "core.log")
        core_one_out = (work / "core-one.html", work / "core-one.log")
        one_thread = dict(os.environ, XML2HTML_THREADS="1")
        envs = {"xml2html, one thread": one_thread, "xml2html, one thread, one core": one_thread}
        commands = {
            "xml2html": (ours, ours_out),
            "xml2html, over existing outputs": ([build / "cli/xml2html", "-o", over_out[0], "-l",
                                                 over_out[1], source], over_out),
            "expat converter": ([build / "bench/expat_convert", source, *expat_out], expat_out),
            "xsltproc": (["xsltproc", "-o", xslt_out[0], here / "teachers.xsl", source],
                         xslt_out),
            "floor": ([build / "bench/floor", source, floor_out[0], html_bytes, floor_out[1],
                       log_bytes], floor_out),
            "two-thread floor": ([build / "bench/floor2", source, floor_out[0], html_bytes,
                                  floor_out[1], log_bytes], floor_out),
            "xml2html, one thread": ([build / "cli/xml2html", "-o", one_out[0], "-l", one_out[1],
                                      source], one_out),
            "xml2html, 2N": ([build / "cli/xml2html", "-o", double_out[0], "-l", double_out[1],
                              double_source], double_out),
        }
        if args.untuned:
            untuned = args.untuned.resolve()
            commands["xml2html, again"] = ([build / "cli/xml2html", "-o", again_out[0], "-l",
                                            again_out[1], source], again_out)
            commands["xml2html, no writer threads"] = ([untuned / "cli/xml2html", "-o",
                                                        untuned_out[0], "-l", untuned_out[1],
                                                        source], untuned_out)
        scratch_out = (work / "scratch.html", work / "scratch.log")
        commands["xml2html --no-sync"] = ([build / "cli/xml2html", "--no-sync", "-o",
                                           scratch_out[0], "-l", scratch_out[1], source],
                                          scratch_out)
        # Both texts through one pipe to a reader, the log after the page.
        commands["xml2html, both to one pipe"] = (["sh", "-c", '"$0" -l - "$1" | cat >/dev/null',
                                                   build / "cli/xml2html", source], ())
        plain_out = (work / "plain.html", work / "plain.log")
        if args.plain_xml2html:
            commands["xml2html, not hardened"] = ([args.plain_xml2html.resolve(), "-o",
                                                   plain_out[0], "-l", plain_out[1], source],
                                                  plain_out)
        if shutil.which("taskset"):
            commands["xml2html, one core"] = (["taskset", "-c", "0", *ours[:2], core_out[0],
                                               "-l", core_out[1], source], core_out)
            commands["xml2html, one thread, one core"] = (
                ["taskset", "-c", "0", *ours[:2], core_one_out[0], "-l", core_one_out[1], source],
                core_one_out)
        if args.threads_only:
            commands = {name: command for name, command in commands.items()
                        if name in ("xml2html", "xml2html, one thread", "xml2html, one core",
                                    "xml2html, one thread, one core", "floor",
                                    "two-thread floor", "window")}
        window_bench = build / "bench/window_bench"
        if window_bench.exists():
            # The window's Start on the same file, beside xml2html in each round.
            commands["window"] = ([window_bench, source], ())
        window_env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        window_runs = {"window": []}
        runs = {name: [] for name in commands}
        # The commands of each ratio run close together (the expat converter and the floor just
        # beside xml2html), as the machine's load changes by the second; every other round runs
        # in the reverse order, so that no command always comes first.
        order = [name for name in ("window", "expat converter",
                                   "xml2html, no writer threads", "xml2html, one thread",
                                   "xml2html", "xml2html --no-sync", "xml2html, both to one pipe",
                                   "xml2html, again",
                                   "xml2html, not hardened",
                                   "two-thread floor", "xml2html, one core",
                                   "xml2html, one thread, one core",
                                   "xml2html, over existing outputs", "floor", "xml2html, 2N",
                                   "xsltproc") if name in commands]
        checked = ("xml2html", "xml2html --no-sync", "xml2html, over existing outputs",
                   "xml2html, one thread",
                   "xml2html, one core", "xml2html, one thread, one core", "xml2html, again",
                   "xml2html, no writer threads", "xml2html, not hardened")
        for round_number in range(args.rounds):
            for name in order if round_number % 2 == 0 else order[::-1]:
                command, outputs = commands[name]
                remove(*outputs)
                if outputs == over_out:
                    make_existing(over_out, reference)
                if name in window_runs:
                    run = measure(command, env=window_env)
                    window_runs[name].append(window_bench_figures(run[3]))
                    run = (window_runs[name][-1]["start"] / 1000, run[1], run[2], run[3])
                    runs[name].append(run)
                else:
                    runs[name].append(measure(command, env=envs.get(name)))
                # Checked and removed at once, so that every command runs with the same memory
                # free: where the other commands' outputs held gigabytes of it, the window's
                # Start, which needs as much fresh memory, took up to three times as long.
                if name in checked and [path.read_bytes() for path in outputs] != reference:
                    sys.exit(f"round {round_number + 1}: the outputs of {name} changed")
                if name == "expat converter":
                    for kind, text, expat_path in zip(("HTML", "log"), reference, expat_out):
                        if expat_path.read_bytes() != text:
                            sys.exit(f"round {round_number + 1}: the expat converter's {kind} "
                                     "differs from xml2html's")
                remove(*outputs)
        size = source.stat().st_size

        engine = xfs = ext4 = window = long = floors = pager = None
        reader_keys = reader_first_keys(build, source, args.rounds)
        if args.threads_only:
            floors = log_floors(build, source, reference, args.rounds, work)
        else:
            long = long_constructs(build, args.rounds, work)
            engine = engine_in_memory(build, args.teachers, args.rounds)
            xfs = reflinking(build, source, reference, args.rounds, work)
            ext4 = syncing(build, source, reference, args.rounds, work)
            window = window_figures(build, args.window_teachers, args.rounds, work)
            pager = pager_gain(build, args.untuned, args.rounds, work) if args.untuned else None

    wall = {name: [run[0] for run in values] for name, values in runs.items()}
    cpu = {name: [run[1] for run in values] for name, values in runs.items()}
    peak = {name: [run[2] for run in values] for name, values in runs.items()}

    print(f"{args.teachers} teachers, {size / 1e6:.1f} MB of XML; outputs {html_bytes / 1e6:.1f}"
          f" MB of HTML and {log_bytes / 1e6:.1f} MB of log; {args.rounds} rounds, the commands"
          " in turn; median (min-max) over the rounds\n")
    print("| command | wall time | CPU time (user + system) | peak memory |")
    print("|---|---|---|---|")
    for name in commands:
        print(f"| {name} | {spread(wall[name], ' ms', 1000)} | {spread(cpu[name], ' ms', 1000)}"
              f" | {spread(peak[name], ' MiB', 1 / 1024)} |")

    def ratio(top, bottom, times):
        return [a / b for a, b in zip(times[top], times[bottom])]

    print("\n| measure, within each round | wall time | CPU time | goal |")
    print("|---|---|---|---|")
    rows = (
        ("xml2html / floor", "xml2html", "floor", "at most 1.5"),
        ("xml2html / two-thread floor", "xml2html", "two-thread floor", "at most 1.0"),
        ("xml2html / xml2html on one thread", "xml2html", "xml2html, one thread",
         "wall at most 0.77 on 4 cores, CPU at most 1.2"),
        ("xml2html on one core (taskset -c 0) / on one thread there", "xml2html, one core",
         "xml2html, one thread, one core", "at most 1"),
        ("expat converter / xml2html", "expat converter", "xml2html", "at least 6"),
        ("xml2html: 2N / N teachers", "xml2html, 2N", "xml2html", "at most 2.2"),
        ("xml2html: over existing outputs / new names", "xml2html, over existing outputs",
         "xml2html", "at most 2"),
        ("xml2html: durable / --no-sync", "xml2html", "xml2html --no-sync", "at most 1.1"),
        ("xml2html: both outputs to one pipe (read by cat) / two files",
         "xml2html, both to one pipe", "xml2html", "at most 1.2"),
    )
    if args.plain_xml2html:
        rows += (("xml2html: hardened / not hardened", "xml2html", "xml2html, not hardened",
                  "within the noise"),)
    for title, top, bottom, goal in rows:
        if top not in commands or bottom not in commands:
            continue
        print(f"| {title} | {spread(ratio(top, bottom, wall), digits=2)} "
              f"| {spread(ratio(top, bottom, cpu), digits=2)} | {goal} |")
    if "xml2html, 2N" in commands:
        print(f"| xml2html peak memory | {spread(peak['xml2html'], ' MiB', 1 / 1024)} | "
              f"| bounded, not growing with the input: at 2N "
              f"{spread(peak['xml2html, 2N'], ' MiB', 1 / 1024)} |")
    if xfs:
        over_new = [a / b for a, b in zip(xfs["over"], xfs["new"])]
        print(f"| xml2html on XFS with reflinks: over existing outputs / new names "
              f"| {spread(over_new, digits=2)} | | close to 1 (new names "
              f"{spread(xfs['new'], ' ms', 1000)}, over existing {spread(xfs['over'], ' ms', 1000)})"
              " |")
    if ext4:
        for place in ("new names", "over existing"):
            durable, scratch = ext4[f"{place}, durable"], ext4[f"{place}, --no-sync"]
            print(f"| xml2html on a loop-mounted ext4, {place}: durable / --no-sync "
                  f"| {spread([a / b for a, b in zip(durable, scratch)], digits=2)} | "
                  f"| what the disk costs (durable {spread(durable, ' ms', 1000)}, --no-sync "
                  f"{spread(scratch, ' ms', 1000)}) |")
    for kind, (ours, alone, handed) in (floors or {}).items():
        print(f"| xml2html --no-sync / the log alone (bench/logfloor), {kind} "
              f"| {spread([a / b for a, b in zip(ours, alone)], digits=2)} | "
              f"| at most {1.1 if kind == 'tmpfs' else 1.2} (xml2html "
              f"{spread(ours, ' ms', 1000)}, the log alone {spread(alone, ' ms', 1000)}) |")
        print(f"| xml2html --no-sync / the log made on another core (logfloor ... handed), {kind} "
              f"| {spread([a / b for a, b in zip(ours, handed)], digits=2)} | "
              f"| the floor of parts made on other cores (that log {spread(handed, ' ms', 1000)}) |")
    if engine:
        print(f"| engine in memory (ParseFrom, outputs kept as the window keeps them), "
              f"{args.teachers} teachers "
              f"| {spread(engine[0], ' ms', 1000)} | {spread(engine[1], ' ms', 1000)} "
              "| at most 250 ms |")
    if long:
        print("\nOne construct across many parts: xml2html against its one-thread path "
              "(XML2HTML_THREADS=1), in turn within each round:\n")
        print("| input | wall time, parts / one thread | peak memory, parts | one thread "
              "| goal |")
        print("|---|---|---|---|---|")
        for name, ratios, parts_peak, one_peak in long:
            print(f"| {name} | {spread(ratios, digits=2)} "
                  f"| {spread(parts_peak, ' MiB', 1 / 1024)} | {spread(one_peak, ' MiB', 1 / 1024)}"
                  " | at most 1.1, and one thread's memory + 32 MiB |")
    if args.untuned:
        print("\nWhat each thread gains: the program without it against the program with it, "
              "within each round, and the same program twice as the control:\n")
        print("| piece | without / with, wall time | CPU time |")
        print("|---|---|---|")
        tuning = (
            ("writer threads (xml2html)", "xml2html, no writer threads", "xml2html"),
            ("control: xml2html / xml2html", "xml2html, again", "xml2html"),
        )
        for title, top, bottom in tuning:
            if top in wall and bottom in wall:
                print(f"| {title} | {spread(ratio(top, bottom, wall), digits=2)} "
                      f"| {spread(ratio(top, bottom, cpu), digits=2)} |")
        if pager:
            print(f"| the pager (the window's Start on {PAGER_TEACHERS} teachers, a file under "
                  f"8 MiB, which takes the one-thread path, until the window answers; CPU time of "
                  f"the whole window_bench run) | {spread(pager[0], digits=2)} "
                  f"| {spread(pager[1], digits=2)} |")
    if window_runs["window"]:
        def figure(key):
            return [run[key] for run in window_runs["window"]]
        texts = (html_bytes + log_bytes) / MIB
        print(f"\nThe window on the same {args.teachers} teachers (bench/window_bench, offscreen), "
              "in the same rounds:\n")
        print("| measure | median (min-max) | goal |")
        print("|---|---|---|")
        print(f"| Start until the window answers, against xml2html in the same round "
              f"| {spread(ratio('window', 'xml2html', wall), digits=2)} "
              "| at most 1.2 at 3,000,000 teachers |")
        print(f"| Start until the window answers | {spread(figure('start'), ' ms')} | |")
        print(f"| peak memory of that Start | {spread(figure('peak'), ' MiB')} | at most "
              f"2 x (HTML + log) + 100 MiB = {2 * texts + 100:.0f} MiB |")
        print(f"| first key typed in the middle of the log pane with a screen reader reading along, "
              f"the reader's first question included | {spread(figure('readerfirstkey'), ' ms')} "
              "| at most 20 ms at 3,000,000 teachers |")
        if reader_keys:
            print(f"| the same where the reader ran before the Start, on an accessibility bus "
                  f"(`window_bench --reader` on Xvfb, after the rounds) "
                  f"| {spread(reader_keys, ' ms', digits=1)} | at most 20 ms at 3,000,000 teachers |")
        if args.threads_only:
            return
        print(f"| memory at start-up | {spread(figure('startup'), ' MiB')} | |")
        print(f"| memory after the panes are emptied | {spread(figure('emptied'), ' MiB')} "
              "| near the start-up figure |")
        print(f"| Save of the HTML pane | {spread(figure('save'), ' ms')} | at most 500 ms |")
        print(f"| first key typed in the middle of the log pane, handled and painted "
              f"| {spread(figure('firstkey'), ' ms', digits=1)} | at most 10 ms |")
        print(f"| the keys after it | {spread(figure('key'), ' ms', digits=2)} | at most 10 ms |")
        print(f"| a key typed there with a screen reader reading along, after the first "
              f"| {spread(figure('readerkey'), ' ms', digits=2)} | at most 10 ms |")
        print(f"| Ctrl+End in the log pane | {spread(figure('end'), ' ms', digits=2)} "
              "| at most 50 ms |")
        print(f"| paste of 97 MB in 3 million lines into the emptied HTML pane, handled and "
              f"painted | {spread(figure('paste'), ' ms')} | at most 2000 ms |")
        print(f"| memory after five rounds of undo and redo of a delete of that whole pane, the "
              f"last round's against the first's | {spread(figure('undomemory'), ' %', digits=1)} "
              "| at most 110 % |")
        print(f"| a text with a line of 5 MB of mixed scripts, shown in the HTML pane "
              f"| {spread(figure('longshown'), ' ms')} | |")
        print(f"| idle CPU over 3 s, the caret blinking at the end of the 5 MB line "
              f"| {spread(figure('longidle'), ' % of a core', digits=2)} | at most 2 % of a core |")
        print(f"| first key typed at the end of the 5 MB line, handled and painted "
              f"| {spread(figure('longfirstkey'), ' ms', digits=1)} | at most 50 ms |")
        print(f"| the keys after it | {spread(figure('longkey'), ' ms', digits=2)} "
              "| at most 50 ms |")
        print(f"| an Enter typed in the middle of the 5 MB line, undone, handled and painted "
              f"| {spread(figure('longundo'), ' ms', digits=1)} | at most 50 ms |")
        print(f"| the same in a 5 MB line with a space every 9,000 bytes "
              f"| {spread(figure('rareundo'), ' ms', digits=1)} | at most 50 ms |")
        print(f"| the same in a 5 MB word of letters and digits, where a row may end anywhere "
              f"and nowhere else | {spread(figure('anywhereundo'), ' ms', digits=1)} "
              "| at most 50 ms |")
        print(f"| 100 KB inserted in the middle of the line with a space every 9,000 bytes, "
              f"handled and painted | {spread(figure('rareinsert'), ' ms', digits=1)} "
              "| at most 50 ms |")
        print(f"| a key typed in the middle of a 5 MB line of one teacher row repeated, after "
              f"the first | {spread(figure('repeatedkey'), ' ms', digits=1)} | at most 50 ms |")
        for key, line in (("long", "the 5 MB line of mixed scripts"),
                          ("rare", "a 5 MB line with a space every 9,000 bytes")):
            for way, how in (("below", "Ctrl+End and Page Up"), ("above", "Page Down"),
                             ("bar", "the scroll bar dragged to its middle")):
                print(f"| {line} entered the first time by {how}, handled and painted "
                      f"| {spread(figure(key + way), ' ms', digits=1)} | at most 50 ms |")
        for key, how in (("wordright", "Ctrl+Right"), ("wordleft", "Ctrl+Left")):
            print(f"| {how} from the middle of a 5 MB word of Cyrillic letters, handled and "
                  f"painted | {spread(figure(key), ' ms', digits=1)} | at most 50 ms |")
    if window:
        print(f"| window: Start on {args.window_teachers} teachers until the panes are filled "
              f"| {spread(window[0], ' ms')} | |")
        print(f"| window: ... until it answers again | {spread(window[1], ' ms')} "
              "| at most 300 ms |")


# The most teachers whose file stays under the 8 MiB from which the window converts in parts: the
# pager works on the one-thread path alone.
PAGER_TEACHERS = 55_000


def pager_gain(build, untuned, rounds, work):
    """The window's Start without the pager against with it, on a file that takes the one-thread
    path, in turn within each round: (wall ratios, CPU ratios); None without the window."""
    bench, plain = build / "bench/window_bench", untuned.resolve() / "bench/window_bench"
    if not bench.exists() or not plain.exists():
        return None
    source = work / "pager.xml"
    generate(build, PAGER_TEACHERS, source)
    if source.stat().st_size >= 8 * MIB:
        sys.exit(f"{PAGER_TEACHERS} teachers make a file of 8 MiB or more")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    runs = {"with": [], "without": []}
    for round_number in range(rounds):
        for kind in ("with", "without") if round_number % 2 == 0 else ("without", "with"):
            run = measure([bench if kind == "with" else plain, source], env=env)
            runs[kind].append((window_bench_figures(run[3])["start"], run[1]))
    remove(source)
    return ([a[0] / b[0] for a, b in zip(runs["without"], runs["with"])],
            [a[1] / b[1] for a, b in zip(runs["without"], runs["with"])])


def engine_in_memory(build, teachers, rounds):
    """Wall and CPU seconds of engine_bench's Convert on `teachers`, one value per repetition."""
    bench = build / "bench/engine_bench"
    if not bench.exists():
        return None
    _, _, _, out = measure([bench, f"--benchmark_filter=^Convert/{teachers}/",
                            f"--benchmark_repetitions={rounds}", "--benchmark_format=json"])
    if f"/{teachers}/" not in out.decode():
        return None  # engine_bench has no case for this size
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}
    return ([b["real_time"] * scale[b["time_unit"]] for b in runs],
            [b["cpu_time"] * scale[b["time_unit"]] for b in runs])


def reader_first_keys(build, source, rounds):
    """Milliseconds of the first key typed in the middle of the log pane, the questions of a
    screen reader that ran before the Start included, per run: window_bench --reader on an
    accessibility bus of its own on Xvfb (tests/pane/widget/with_reader_bus.sh). None where that cannot be
    had."""
    bench = build / "bench/window_bench"
    bus = pathlib.Path(__file__).resolve().parent.parent / "tests/pane/widget/with_reader_bus.sh"
    if not bench.exists():
        return None
    keys = []
    for _ in range(rounds):
        run = subprocess.run(["bash", bus, bench, "--reader", source], capture_output=True)
        if run.returncode == 77:
            return None
        found = re.search(rb"running since the Start \(1 of 3\): ([\d.]+) ms", run.stdout)
        if run.returncode != 0 or not found:
            sys.exit(f"window_bench --reader failed: {run.stdout!r} {run.stderr!r}")
        keys.append(float(found.group(1)))
    return keys


def window_bench_figures(out):
    """The figures that one run of window_bench printed, by name."""
    patterns = {
        "start": rb"window answers after ([\d.]+) ms",
        "startup": rb"memory: (\d+) MiB at start-up",
        "peak": rb"peak (\d+) MiB",
        "save": rb"save of the HTML pane: ([\d.]+) ms",
        "firstkey": rb"log pane \(1 of 3\): ([\d.]+) ms",
        "key": rb"log pane \(3 of 3\): ([\d.]+) ms",
        "readerfirstkey": rb"screen reader reading the log pane \(1 of 3\): ([\d.]+) ms",
        "readerkey": rb"screen reader reading the log pane \(3 of 3\): ([\d.]+) ms",
        "end": rb"Ctrl\+End in the log pane: ([\d.]+) ms",
        "emptied": rb"; (\d+) MiB held then",
        "paste": rb"into the HTML pane, handled and painted: ([\d.]+) ms",
        "undomemory": rb"last undo and redo round: ([\d.]+) %",
        "longshown": rb"5 MB line: shown in ([\d.]+) ms",
        "longidle": rb"5 MB line: idle CPU [^:]*: ([\d.]+) % of a core",
        "longfirstkey": rb"5 MB line: key typed at its end \(1 of 3\): ([\d.]+) ms",
        "longkey": rb"5 MB line: key typed at its end \(3 of 3\): ([\d.]+) ms",
        "longundo": rb"5 MB line: that Enter undone, handled and painted: ([\d.]+) ms",
        "longbelow": rb"5 MB line: [^\n]* by Ctrl\+End and Page Up, handled and painted: ([\d.]+)",
        "longabove": rb"5 MB line: [^\n]* by Page Down, handled and painted: ([\d.]+)",
        "longbar": rb"5 MB line: [^\n]* by the scroll bar dragged [^\n]*: ([\d.]+)",
        "rarebelow": rb"rare spaces: [^\n]* by Ctrl\+End and Page Up, handled and painted: ([\d.]+)",
        "rareabove": rb"rare spaces: [^\n]* by Page Down, handled and painted: ([\d.]+)",
        "rarebar": rb"rare spaces: [^\n]* by the scroll bar dragged [^\n]*: ([\d.]+)",
        "rareundo": rb"rare spaces: that Enter undone, handled and painted: ([\d.]+) ms",
        "rareinsert": rb"100 KB of it inserted in its middle, handled and painted: ([\d.]+) ms",
        "anywhereundo": rb"letters and digits: that Enter undone, handled and painted: ([\d.]+) ms",
        "repeatedkey": rb"one row repeated: key typed in its middle \(3 of 3\): ([\d.]+) ms",
        "wordright": rb"Cyrillic letters: Ctrl\+Right [^\n]*: ([\d.]+) ms",
        "wordleft": rb"Cyrillic letters: Ctrl\+Left [^\n]*: ([\d.]+) ms",
    }
    figures = {}
    for key, pattern in patterns.items():
        found = re.search(pattern, out)
        if not found:
            sys.exit(f"window_bench printed no {key} figure: {out!r}")
        figures[key] = float(found.group(1))
    return figures


def window_figures(build, teachers, rounds, work):
    """Milliseconds until the panes are filled, and until the window answers, per run."""
    bench = build / "bench/window_bench"
    if not bench.exists():
        return None
    source = work / "window.xml"
    generate(build, teachers, source)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    filled, answers = [], []
    for _ in range(rounds):
        _, _, _, out = measure([bench, source], env=env)
        found = re.search(rb"filled in ([\d.]+) ms, window answers after ([\d.]+) ms", out)
        if not found:
            sys.exit(f"window_bench printed no figures: {out!r}")
        filled.append(float(found.group(1)))
        answers.append(float(found.group(2)))
    return filled, answers


if __name__ == "__main__":
    main()
