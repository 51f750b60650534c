#!/usr/bin/env python3
"""Makes the seeds of qelidsd_answer_fuzz: the answers of Debian's SNMP agent (snmpd) on loopback.

Two agents are started on free ports of 127.0.0.1, each with a configuration of its own: one
serving the printer objects the search asks for (the sample fleet's device id, model and serial
number, one device id longer than the record's field), one serving only what the agent has itself
(an ordinary host). Each is sent the search's own query (SNMPv2c GET of the device id, model,
serial number and first MAC) and a few others whose answers carry the other value types and
errors an agent sends: the system group, a walk step, a bulk read of the interface table and an
SNMPv1 query. Every answer is written as received, one file each.

    outside/qelidsd/tests/fuzz/make_seeds.py   (replaces seeds/qelidsd_answer_fuzz/)
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SNMPD = "/usr/sbin/snmpd"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "qelidsd_answer_fuzz")
COMMUNITY = b"public"

DEVICE_ID = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1"
MODEL = "1.3.6.1.2.1.25.3.2.1.3.1"
SERIAL = "1.3.6.1.2.1.43.5.1.1.17.1"
MAC = "1.3.6.1.2.1.2.2.1.6.1"
SEARCH_QUERY = [DEVICE_ID, MODEL, SERIAL, MAC]


def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        length = bytes([n])
    else:
        digits = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(digits)]) + digits
    return bytes([tag]) + length + body


def integer(value):
    return tlv(0x02, value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True))


def oid(text):
    arcs = [int(a) for a in text.split(".")]
    body = bytes([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.insert(0, 0x80 | (arc & 0x7F))
            arc >>= 7
        body += bytes(chunk)
    return tlv(0x06, body)


def request(pdu, names, request_id, version=1, second=0, third=0):
    binds = b"".join(tlv(0x30, oid(n) + tlv(0x05, b"")) for n in names)
    body = integer(request_id) + integer(second) + integer(third) + tlv(0x30, binds)
    return tlv(0x30, integer(version) + tlv(0x04, COMMUNITY) + tlv(pdu, body))


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_agent(folder, objects):
    os.makedirs(os.path.join(folder, "persistent"))
    with open(os.path.join(folder, "snmpd.conf"), "w") as conf:
        # The system description is set so that the seeds do not carry this machine's kernel.
        conf.write("rocommunity public 127.0.0.1\nsysdescr Linux print-host 6.1.0-18-amd64 x86_64\n")
        for name, value in objects:
            conf.write('override .%s octet_str "%s"\n' % (name, value))
    port = free_port()
    env = dict(os.environ, SNMP_PERSISTENT_DIR=os.path.join(folder, "persistent"), MIBS="")
    agent = subprocess.Popen(
        [SNMPD, "-f", "-C", "-c", os.path.join(folder, "snmpd.conf"), "-r", "-Lf",
         os.path.join(folder, "snmpd.log"), "-p", os.path.join(folder, "snmpd.pid"), "-I",
         "-hr_device,hr_system,hr_storage,hr_filesys,hr_swrun", "udp:127.0.0.1:%d" % port],
        env=env)
    return agent, port


def ask(port, message):
    """The agent's answer, asked again until it has read its configuration (at most 10 s)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.2)
        for _ in range(50):
            s.sendto(message, ("127.0.0.1", port))
            try:
                return s.recv(65535)
            except socket.timeout:
                continue
    raise SystemExit("snmpd on port %d does not answer" % port)


def main():
    if not os.access(SNMPD, os.X_OK):
        raise SystemExit("snmpd is not installed (apt-get install snmpd)")
    work = tempfile.mkdtemp()
    agents = []
    try:
        printer = [(DEVICE_ID, "MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;CLS:PRINTER;SERIALNUMBER:SIM00000001;"
                               "SOJ:VRMP,VRMPu;"),
                   (MODEL, "VZ-P9500"), (SERIAL, "SIM00000001")]
        long_id = [(DEVICE_ID, "MFG:Velmora;CMD:QOLT,VRMP;MDL:VZ-P7500;CLS:PRINTER;DES:" + "x" * 1100 + ";"),
                   (MODEL, "VZ-P7500 " + "y" * 300), (SERIAL, "SIM00000002" + "z" * 80)]
        seeds = {}
        for kind, objects in (("printer", printer), ("long", long_id), ("host", [])):
            agent, port = start_agent(os.path.join(work, kind), objects)
            agents.append(agent)
            seeds["%s_search_query" % kind] = ask(port, request(0xA0, SEARCH_QUERY, 0x1234 + len(seeds)))
            if kind == "host":
                seeds["host_system_group"] = ask(
                    port, request(0xA0, ["1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"], 77))
                seeds["host_get_next"] = ask(port, request(0xA1, ["1.3.6.1.2.1.2.2.1"], 78))
                # GetBulk: no non-repeaters, 12 repetitions.
                seeds["host_get_bulk"] = ask(port, request(0xA5, ["1.3.6.1.2.1.2.2.1"], 79, second=0, third=12))
                seeds["host_v1_search_query"] = ask(port, request(0xA0, SEARCH_QUERY, 80, version=0))
        shutil.rmtree(OUT, ignore_errors=True)
        os.makedirs(OUT)
        for name, answer in seeds.items():
            with open(os.path.join(OUT, name + ".ber"), "wb") as f:
                f.write(answer)
        print("%d answers in %s" % (len(seeds), OUT))
    finally:
        for agent in agents:
            agent.send_signal(signal.SIGTERM)
            try:
                agent.wait(5)
            except subprocess.TimeoutExpired:
                agent.kill()
                agent.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
