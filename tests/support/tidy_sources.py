#!/usr/bin/env python3
"""Prints the sources clang-tidy is to check, one a line.

    tidy_sources.py BUILD_DIR all      every C++ source git knows of that BUILD_DIR compiles
    tidy_sources.py BUILD_DIR COMMIT   those a change since COMMIT touches (the working tree
                                       against it): each changed source, and for each changed
                                       header one source that includes it (its findings in the
                                       header are the same through any); all of them where the
                                       change is to .clang-tidy, or COMMIT is HEAD^ and HEAD has
                                       no parent here (a first commit, a shallow clone)
"""
import json
import os
import shlex
import subprocess
import sys


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], check=True, capture_output=True, text=True).stdout


def compiled_sources(build):
    """The real path of each compiled source, with its object's real path."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    objects = {}
    for e in entries:
        source = os.path.realpath(os.path.join(e["directory"], e["file"]))
        arguments = e.get("arguments") or shlex.split(e["command"])
        output = arguments[arguments.index("-o") + 1]
        objects[os.path.realpath(os.path.join(e["directory"], output))] = source
    return objects


def including_sources(build, objects, headers):
    """For each header, the first compiled source whose dependencies hold it."""
    deps = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                          text=True).stdout
    found, source = {}, None
    for line in deps.splitlines():
        if not line.startswith(" "):
            target = line.split(":", 1)[0]
            source = objects.get(os.path.realpath(os.path.join(build, target)))
        elif source:
            path = os.path.realpath(os.path.join(build, line.strip()))
            if path in headers and path not in found:
                found[path] = source
    return set(found.values())


def is_commit(root, name):
    try:
        git(root, "rev-parse", "--verify", "--quiet", name + "^{commit}")
        return True
    except subprocess.CalledProcessError:
        return False


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, base = os.path.realpath(sys.argv[1]), sys.argv[2]
    root = git(os.path.dirname(os.path.abspath(__file__)), "rev-parse", "--show-toplevel").strip()
    objects = compiled_sources(build)
    tracked = {os.path.realpath(os.path.join(root, p)) for p in git(root, "ls-files", "*.cpp").split()}
    checkable = set(objects.values()) & tracked
    if base == "HEAD^" and not is_commit(root, base):
        # A first commit, or a clone of depth one: all its sources are what the change brought.
        print("tidy: HEAD has no parent here, so every source is checked", file=sys.stderr)
        base = "all"
    if base != "all" and not is_commit(root, base):
        sys.exit(f"no commit {base}: give a commit to compare with, or all")
    if base != "all" and git(root, "diff", "--name-only", base, "--", ".clang-tidy").strip():
        # New checks find faults in sources the change never touched.
        print("tidy: .clang-tidy changed, so every source is checked", file=sys.stderr)
        base = "all"
    if base == "all":
        chosen = checkable
    else:
        changed = {os.path.realpath(os.path.join(root, p))
                   for p in git(root, "diff", "--name-only", "--diff-filter=d", base, "--", "*.cpp", "*.h").split()}
        headers = {p for p in changed if p.endswith(".h")}
        chosen = (changed | including_sources(build, objects, headers)) & checkable
    print("\n".join(sorted(chosen)))


if __name__ == "__main__":
    main()
