#!/usr/bin/env python3
"""The upgrade history's CSV and JSON read back by readers of their own.

    history_export.py BIN_DIR

A record is written by zq-history-writer, then given texts that every
format must carry whole (commas, quotes, line ends, non-ASCII) through
Python's sqlite3; `zq-upgrade --history=csv` and `--history --json` must give
back exactly what the database holds, as Python's csv and json read them.
"""
import csv
import io
import json
import os
import sqlite3
import subprocess
import sys
import tempfile

NASTY_LOG = 'flash\r\nImage received, "8951" records\r\nBoot Update Patch: a,b;"c"\n\u00e9\u2400 end'
NASTY_SERIAL = 'ZQ,"12"\n3'


def run(bin_dir, *arguments):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return subprocess.run([os.path.join(bin_dir, "zq-upgrade"), *arguments], env=env, check=True,
                          capture_output=True, timeout=30).stdout


def main():
    bin_dir = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        database = os.path.join(folder, "history.db")
        subprocess.run([os.path.join(bin_dir, "zq-history-writer"), database, "2", "bench"], check=True, timeout=30)
        with sqlite3.connect(database) as db:
            db.execute("UPDATE upgrade SET log = ?, tester_serial = ? WHERE run_id = 'bench-1'", (NASTY_LOG, NASTY_SERIAL))
        db = sqlite3.connect(database)
        db.row_factory = sqlite3.Row
        stored = {row["run_id"]: dict(row) for row in db.execute("SELECT * FROM upgrade")}
        stages = {}
        for row in db.execute("SELECT upgrade.run_id AS run, stage.* FROM stage JOIN upgrade ON upgrade.id = upgrade_id"):
            stages.setdefault(row["run"], []).append(dict(row))
        db.close()
        assert stored["bench-1"]["log"] == NASTY_LOG

        failures = []
        raw = run(bin_dir, "--history=csv", "--history-db", database)
        lone_line_feeds = (NASTY_LOG + NASTY_SERIAL).replace("\r\n", "").count("\n")
        if not raw.endswith(b"\r\n") or raw.replace(b"\r\n", b"").count(b"\n") != lone_line_feeds:
            failures.append("CSV lines must end in CR LF (line feeds only inside quoted fields)")
        rows = list(csv.DictReader(io.StringIO(raw.decode("utf-8"), newline="")))
        if len(rows) != len(stored):
            failures.append(f"CSV has {len(rows)} records, the database {len(stored)}")
        for row in rows:
            record = stored[row["run_id"]]
            for column, value in record.items():
                expected = "" if value is None else str(value)
                if row.get(column) != expected:
                    failures.append(f"CSV {row['run_id']} {column}: {row.get(column)!r} != {expected!r}")
            stage = stages[row["run_id"]][0]
            for column in ("bytes_sent", "result", "image_sha256"):
                if row[f"main_{column}"] != str(stage[column]):
                    failures.append(f"CSV {row['run_id']} main_{column}: {row[f'main_{column}']!r}")

        lines = run(bin_dir, "--history", "--json", "--history-db", database).decode("utf-8").splitlines()
        objects = [json.loads(line) for line in lines]
        if len(objects) != len(stored):
            failures.append(f"JSON has {len(objects)} records, the database {len(stored)}")
        for item in objects:
            record = stored[item["run_id"]]
            for column, value in record.items():
                if item.get(column) != value:
                    failures.append(f"JSON {item['run_id']} {column}: {item.get(column)!r} != {value!r}")
            want = [{k: v for k, v in stage.items() if k not in ("run", "upgrade_id", "number")}
                    for stage in stages[item["run_id"]]]
            if item["stages"] != want:
                failures.append(f"JSON {item['run_id']} stages: {item['stages']!r} != {want!r}")

        for failure in failures:
            print("FAIL:", failure)
        if failures:
            return 1
        print(f"PASS: {len(stored)} records read back whole from CSV and JSON")
        return 0


if __name__ == "__main__":
    sys.exit(main())
