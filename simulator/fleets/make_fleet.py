#!/usr/bin/env python3
"""Makes a large fleet from the sample fleet: COUNT printers on consecutive loopback addresses from
127.0.1.1, each a copy of one of the sample printers (cycling through them, so the states mix:
idle, asleep, printing, in error) with its own name, serial number and MAC addresses. The copies of
the printers with media keep them, in their link group; every fourth printer has media and
calibration links too, in one of twenty link groups; every thirtieth answers its print status after
1.5 s.

  make_fleet.py <sample.json> <out.json> [count]
"""
import json
import sys


def address(index):
    # 127.0.1.1 onwards, skipping .0 and .255 of each block of 256.
    block, host = divmod(index, 254)
    return f"127.0.{1 + block}.{1 + host}"


def mac(index, interface):
    return "02:00:5e:%02x:%02x:%02x" % (0x40 + interface, (index >> 8) & 0xFF, index & 0xFF)


def main():
    sample_path, out_path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    if not 1 <= count <= 254 * 200:
        sys.exit("count out of range")
    sample = json.load(open(sample_path, encoding="utf-8"))["printers"]
    with_media = next(p for p in sample if "media" in p["services"])
    printers = []
    for i in range(count):
        template = sample[i % len(sample)]
        services = template["services"]
        if i % 4 == 3:
            services = dict(services, media=json.loads(json.dumps(with_media["services"]["media"])))
            services["media"]["calibration_group"] = str(1 + (i // 4) % 20)
            announced = services.get("device", {}).get("services")
            if isinstance(announced, list) and "media" not in announced:
                # a printer announces the services it has, or registers without calibration
                services["device"] = dict(services["device"], services=announced + ["media"])
        text = json.dumps(services)
        serial = "LRG%08d" % (i + 1)
        text = text.replace(template["serial"], serial)
        wired = template["mac"]
        wireless = wired[:-5] + "1" + wired[-4:]  # the samples' wireless MAC differs in one digit
        text = text.replace(wired, mac(i, 0)).replace(wireless, mac(i, 1))
        printer = {
            "name": "fleet-%04d" % (i + 1),
            "address": address(i),
            "port": template.get("port", 8631),
            "model": template["model"],
            "serial": serial,
            "mac": mac(i, 0),
            "firmware": template["firmware"],
            "location": "Hall %d, bay %d" % (1 + i // 100, 1 + i % 100),
            "state": template["state"],
            "services": json.loads(text),
        }
        if i % 30 == 29:
            printer["faults"] = [{"kind": "delay", "service": "print", "operation": "GetStatus", "delay_ms": 1500,
                                  "count": -1}]
        printers.append(printer)
    with open(out_path, "w", encoding="utf-8") as out:
        json.dump({"printers": printers}, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
