#!/usr/bin/env python3
"""Runs every fast (label "unit") GoogleTest suite once more with --gtest_repeat=2 in one process,
so a test that leans on process-wide state left by an earlier run fails here.

  repeat_suites.py <build dir> [jobs]
"""
import collections
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def suites(build_dir):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "-L", "^unit$", "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    grouped = collections.OrderedDict()
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        filters = [a.split("=", 1)[1] for a in command if a.startswith("--gtest_filter=")]
        if not filters:
            continue  # not a GoogleTest case (an export check)
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(e.split("=", 1) for e in properties.get("ENVIRONMENT", []))
        key = tuple(a for a in command if not a.startswith("--gtest_filter="))
        entry = grouped.setdefault(key, {"filters": [], "environment": environment,
                                         "directory": properties.get("WORKING_DIRECTORY", build_dir)})
        entry["filters"].append(filters[0])
    return grouped


def run(item):
    command, entry = item
    environment = dict(os.environ, **entry["environment"])
    result = subprocess.run(list(command) + ["--gtest_repeat=2", "--gtest_filter=" + ":".join(entry["filters"])],
                            cwd=entry["directory"], env=environment, capture_output=True, text=True, timeout=900)
    return command, result


def main():
    build_dir = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    failed = passed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for command, result in pool.map(run, suites(build_dir).items()):
            name = os.path.basename(command[-1] if command else "?")
            name = os.path.basename(next((a for a in command if "/" in a and not a.startswith("-")), name))
            if result.returncode == 0:
                passed += 1
            else:
                failed += 1
                print(f"--- {name} failed when repeated:\n{result.stdout[-6000:]}{result.stderr[-2000:]}")
    print(f"repeat: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
