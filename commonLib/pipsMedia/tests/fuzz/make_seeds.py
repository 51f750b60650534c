#!/usr/bin/env python3
"""Makes the seeds of pipsmedia_files_fuzz: the media files as a printer hands them over.

The staged simulator plays the sample fleet's first media printer (on a free port of its own
address); the staged media plug-in downloads from it, through the staged transport, what the
console and the calibration applications download: the MIT map and the POP header, and every
medium's HMN file, HMI files and MIT file. Each file is kept as the plug-in wrote it; an MIT file is
kept behind its printer's map and a NUL (the harness reads what comes before the first NUL as the
map and the rest as the MIT file). The simulator's HMI files offer no print colour modes, so the
HMI file of the module's tests, a printer's whole tree, comes too. Run ./run build first.

    commonLib/pipsMedia/tests/fuzz/make_seeds.py   (replaces seeds/pipsmedia_files_fuzz/)
"""
import ctypes
import json
import os
import shutil
import socket
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
STAGE = os.path.join(ROOT, "build", "stage")
OUT = os.path.join(HERE, "seeds", "pipsmedia_files_fuzz")
PLUGIN = os.path.join(STAGE, "qelzovc.app", "Contents", "PlugIns", "qelbclMedia.plugin")
SIMULATOR = os.path.join(STAGE, "bin", "velmora-printer-sim")
FLEET = os.path.join(STAGE, "share", "simulator", "fleets", "sample.json")
PIPS_PORT_IPV4 = 1


def free_port(address):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def media_printer(work):
    """The first printer with media, alone in a fleet file of its own on a free port."""
    with open(FLEET) as f:
        fleet = json.load(f)
    printer = next(p for p in fleet["printers"] if "media" in p.get("services", {}))
    printer["port"] = free_port(printer["address"])
    media = printer["services"]["media"]
    media["files"] = os.path.normpath(os.path.join(os.path.dirname(FLEET), media["files"]))
    path = os.path.join(work, "fleet.json")
    with open(path, "w") as f:
        json.dump({"printers": [printer]}, f)
    return path, printer


def connection(printer):
    config = ctypes.create_string_buffer(316)  # tagPipsConfig, packed
    ctypes.c_uint32.from_buffer(config, 0).value = PIPS_PORT_IPV4
    endpoint = ("%s:%d" % (printer["address"], printer["port"])).encode()
    ctypes.memmove(ctypes.addressof(config) + 4, endpoint, len(endpoint))
    return config


def download(media, config, work, printer):
    files = {}

    def fetch(name, call, *args, required=True):
        path = os.path.join(work, name)
        result = call(config, path.encode(), *args)
        if result != 0 and required:
            raise SystemExit("%s failed: %d" % (name, result))
        if result == 0:
            with open(path, "rb") as f:
                files[name] = f.read()

    fetch("mit_map.xml", media.ReceiveMitMapFile)
    fetch("pop_header.xml", media.ReceivePopHeader, ctypes.c_bool(False))
    for medium in printer["services"]["media"]["media"]:
        paper = medium["custom_papertype"]
        short = paper.rsplit("-", 1)[-1]
        fetch("hmn_%s.xml" % short, media.ReceiveHMNFile, paper.encode())
        for number in range(1, 5):  # the HMI files a medium has of the four
            fetch("hmi%d_%s.xml" % (number, short), media.ReceiveHMIFile, paper.encode(),
                  ctypes.c_uint32(number), required=False)
        fetch("mit_%s.bin" % short, media.ReceiveMitFile, paper.encode())
        files["mit_%s.bin" % short] = files["mit_map.xml"] + b"\0" + files["mit_%s.bin" % short]
    return files


def fixtures():
    """The module's test fixtures of a printer's files, with the HMI tree the simulator lacks."""
    data = os.path.join(ROOT, "commonLib", "pipsMedia", "tests", "data")

    def read(name):
        with open(os.path.join(data, name), "rb") as f:
            return f.read()

    return {"fixture_hmi.xml": read("HMI.xml"), "fixture_hmn.xml": read("HMN.xml"),
            "fixture_mit.bin": read("mit_map.xml") + b"\0" + read("MIT.bin")}


def main():
    for path in (PLUGIN, SIMULATOR, FLEET):
        if not os.path.exists(path):
            raise SystemExit("%s is missing: run ./run build first" % path)
    work = tempfile.mkdtemp()
    # The plug-ins' logs, lock files and settings stay in the work folder.
    for variable in ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TMPDIR"):
        os.environ[variable] = work
    fleet, printer = media_printer(work)
    simulator = subprocess.Popen([SIMULATOR, fleet], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        if not simulator.stdout.readline():
            raise SystemExit("the simulator did not start")
        media = ctypes.CDLL(PLUGIN)
        files = download(media, connection(printer), work, printer)
        files.update(fixtures())
        shutil.rmtree(OUT, ignore_errors=True)
        os.makedirs(OUT)
        kept = set()
        for name, data in files.items():  # the printer's own first
            if data in kept:  # media sharing a file
                continue
            kept.add(data)
            with open(os.path.join(OUT, name), "wb") as f:
                f.write(data)
        print("%d files in %s" % (len(kept), OUT))
    finally:
        simulator.terminate()
        simulator.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
