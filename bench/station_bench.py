#!/usr/bin/env python3
"""The upgrade station at line rate: N simulated testers (zq-tester-sim
--line-rate, the 38400-baud line emulated, each on a pseudo-terminal of its
own) upgraded at once by `zq-upgrade --station --json --yes`, each a whole
upgrade (boot loader, then main firmware).

From the one run it prints, for every tester, its main stream's time at the
tester (the simulator's transcript, from the byte after the last "flash\\r" to
the end of the image's last record) against the line time of those bytes, and
its upgrade process's CPU and peak RSS; then the station's whole CPU
(supervisor plus upgrades) as a share of one core over the run, and the
supervisor's peak RSS. Asserts nothing.

Run: python3 bench/station_bench.py [--testers N] [--bin build/bin]
(about seven minutes, whatever N).
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

LINE_BYTES_PER_SECOND = 3840  # 38400 baud, 10 bits a byte
RECORD_END = re.compile(rb"S[789][0-9A-F]*\r")


def read_transcript(path):
    """Chunk arrival times and ends, and the bytes, of a zq-tester-sim transcript."""
    times, ends, data = [], [], bytearray()
    with open(path, "rb") as file:
        for line in file:
            line = line.rstrip(b"\n")
            blank = line.find(b" ")
            if blank < 0:
                continue
            times.append(float(line[:blank]))
            escaped = line[blank + 1 :]
            i = 0
            while i < len(escaped):
                c = escaped[i : i + 1]
                if c != b"\\" or i + 1 >= len(escaped):
                    data += c
                    i += 1
                    continue
                code = escaped[i + 1 : i + 2]
                if code == b"r":
                    data += b"\r"
                elif code == b"n":
                    data += b"\n"
                elif code == b"x":
                    data.append(int(escaped[i + 2 : i + 4], 16))
                    i += 2
                else:
                    data += code
                i += 2
            ends.append(len(data))
    return times, ends, bytes(data)


def main_stream(path):
    """(seconds at the tester, seconds of line time) of the transcript's main stream."""
    times, ends, data = read_transcript(path)
    flash = data.rfind(b"flash\r")
    if flash < 0:
        return None
    first = flash + len(b"flash\r")
    last_record = None
    for last_record in RECORD_END.finditer(data, first):
        pass
    if last_record is None:
        return None
    last = last_record.end() - 1

    def chunk_of(offset):
        for index, end in enumerate(ends):
            if end > offset:
                return index
        return len(ends) - 1

    first_chunk = chunk_of(first)
    # A chunk's time is when its last byte came: the line time of the
    # stream's bytes before that in its first chunk is added back.
    seconds = times[chunk_of(last)] - times[first_chunk] + (ends[first_chunk] - first) / LINE_BYTES_PER_SECOND
    return seconds, (last + 1 - first) / LINE_BYTES_PER_SECOND


def run(testers, bin_dir, folder):
    simulators, ports, transcripts = [], [], []
    for n in range(testers):
        transcript = os.path.join(folder, f"tester{n}.transcript")
        simulator = subprocess.Popen(
            [os.path.join(bin_dir, "zq-tester-sim"), "--line-rate", "--serial", f"ZQ00{12345 + n:05d}",
             "--transcript", transcript],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ports.append(simulator.stdout.readline().decode().strip())
        simulators.append(simulator)
        transcripts.append(transcript)

    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "data"),
                       XDG_CONFIG_HOME=os.path.join(folder, "config"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        environment.pop(name, None)
    arguments = [os.path.join(bin_dir, "zq-upgrade"), "--station", "--json", "--yes",
                 "--history-db", os.path.join(folder, "history.db")]
    for port in ports:
        arguments += ["--port", port]
    started = time.monotonic()
    station = subprocess.run(arguments, env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - started

    for simulator in simulators:
        simulator.terminate()
    for simulator in simulators:
        simulator.wait()

    summary = None
    for line in station.stdout.decode(errors="replace").splitlines():
        event = json.loads(line)
        if event.get("event") == "summary":
            summary = event
    return ports, transcripts, summary, wall, station.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--testers", type=int, default=16)
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "bin"))
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zq-station-bench-") as folder:
        ports, transcripts, summary, wall, status = run(options.testers, options.bin, folder)
        if summary is None:
            print(f"the station wrote no summary (exit status {status})")
            return 1
        upgrades = {upgrade["port"]: upgrade for upgrade in summary["upgrades"]}
        print(f"{options.testers} testers at 38400 baud, whole upgrades at once: {wall:.1f} s, exit status {status}")
        ratios, child_cpu, child_rss = [], 0.0, []
        for port, transcript in zip(ports, transcripts):
            upgrade = upgrades.get(port, {})
            process = upgrade.get("process", {})
            stream = main_stream(transcript)
            ratio = stream[1] / stream[0] if stream else 0.0
            ratios.append(ratio)
            child_cpu += process.get("cpu_seconds", 0.0)
            child_rss.append(process.get("peak_rss_kb", 0) / 1024)
            shown = f"{stream[0]:.1f} s for {stream[1]:.1f} s of line time" if stream else "no main stream"
            print(f"  {port}: {upgrade.get('verdict', '?')}; main stream {shown}: line/stream {ratio:.4f};"
                  f" CPU {process.get('cpu_seconds', 0.0):.2f} s; peak RSS {child_rss[-1]:.1f} MB")
        own = summary["station"]
        total = child_cpu + own["cpu_seconds"]
        print(f"  every main stream at line rate: line/stream min {min(ratios):.4f} (goal >= 0.99)")
        print(f"  CPU: upgrades {child_cpu:.2f} s + supervisor {own['cpu_seconds']:.2f} s = {total:.2f} s"
              f" = {100 * total / wall:.2f}% of one core ({100 * total / wall / options.testers:.3f}% a tester)")
        print(f"  peak RSS: supervisor {own['peak_rss_kb'] / 1024:.1f} MB, each upgrade {min(child_rss):.1f}"
              f" to {max(child_rss):.1f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
