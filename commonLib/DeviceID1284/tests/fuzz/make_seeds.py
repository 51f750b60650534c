#!/usr/bin/env python3
"""Makes the seeds of deviceid1284_parse_fuzz: device ids as the simulated printers report them.

The sample fleet's printers answer the SNMP search with their "device_id" when the profile gives
one, else with MFG, CMD, MDL, CLS, SERIALNUMBER and SOJ from their model and serial number; the
device service answers with SN in place of SERIALNUMBER and no SOJ. To these come the device ids
of other makers' and damaged printers the tests' fixtures hold. One device id a file.

    commonLib/DeviceID1284/tests/fuzz/make_seeds.py   (replaces seeds/deviceid1284_parse_fuzz/)
"""
import hashlib
import json
import os
import re
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
OUT = os.path.join(HERE, "seeds", "deviceid1284_parse_fuzz")
LITERAL = re.compile(r'"((?:MFG|MANUFACTURER):[^"\\]*)"')


def fleet_ids():
    with open(os.path.join(ROOT, "simulator/fleets/sample.json")) as f:
        fleet = json.load(f)
    for printer in fleet["printers"]:
        model, serial = printer["model"], printer["serial"]
        yield "MFG:Velmora;CMD:QOLT;MDL:%s;CLS:PRINTER;SERIALNUMBER:%s;SOJ:VRMP,VRMPu;" % (model, serial)
        yield "MFG:Velmora;CMD:QOLT;MDL:%s;CLS:PRINTER;SN:%s;" % (model, serial)
        device = printer.get("services", {}).get("device", {})
        if "device_id" in device:
            yield device["device_id"]


def fixture_ids():
    """Every device id written out whole in a test or test double."""
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = [s for s in subfolders if s not in ("build", ".git")]
        parts = os.path.relpath(folder, ROOT).split(os.sep)
        if "tests" not in parts and "testing" not in parts:
            continue
        for name in files:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    yield from LITERAL.findall(f.read())


def main():
    ids = sorted(set(fleet_ids()) | set(fixture_ids()))
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for text in ids:
        name = hashlib.sha1(text.encode()).hexdigest()[:16]
        with open(os.path.join(OUT, name + ".txt"), "w") as f:
            f.write(text)
    print("%d device ids in %s" % (len(ids), OUT))


if __name__ == "__main__":
    main()
