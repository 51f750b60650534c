#!/bin/bash
# Runs as the first process of a private PID, network and mount namespace (unshare --net --mount
# --pid --fork --mount-proc): loopback up, the simulator playing FLEET with its SNMP agents on a
# port it chooses, then each COMMAND (a shell command line) in turn, with the SNMP search pointed
# at the fleet: its port, the loopback broadcast address and ::1. Each command's output follows
# a line "run". With DATAGRAM_COUNTER set (the datagram_counter program), the datagrams to and
# from the fleet's port while each command ran follow its output as one "counts|..." line.
# Everything started here ends with this script, and nothing leaves the namespace.
#   [DATAGRAM_COUNTER=...] fleet_search_namespace.sh SIMULATOR FLEET PRINTERS WORK_DIR COMMAND...
set -euo pipefail
simulator=$1 fleet=$2 printers=$3 work=$4
shift 4

ip link set lo up
"$simulator" "$fleet" >"$work/printers.txt" 2>"$work/simulator.log" &
# Ready once every printer is listed, which the simulator does after its agents listen (at most
# 120 s on a loaded machine).
for _ in $(seq 1200); do
  [ "$(wc -l <"$work/printers.txt")" -ge "$printers" ] && break
  kill -0 $! 2>/dev/null || break
  sleep 0.1
done
port=$(sed -n 's/^snmp .*:\([0-9]*\)$/\1/p' "$work/simulator.log")
if [ -z "$port" ] || [ "$(wc -l <"$work/printers.txt")" -lt "$printers" ]; then
  echo "the simulator did not start its $printers printers:" >&2
  cat "$work/simulator.log" >&2
  exit 1
fi
export VELMORA_QELIDSD_PORT=$port VELMORA_QELIDSD_BROADCAST_ADDRESS=127.255.255.255 \
  VELMORA_QELIDSD_MULTICAST_ADDRESS=::1
if [ -n "${DATAGRAM_COUNTER:-}" ]; then
  coproc COUNTER { "$DATAGRAM_COUNTER" "$port"; }
  read -r -t 30 ready <&"${COUNTER[0]}"
  [ "$ready" = ready ] || { echo "the datagram counter did not start" >&2; exit 1; }
fi
for command in "$@"; do
  echo run
  sh -c "$command"
  if [ -n "${DATAGRAM_COUNTER:-}" ]; then
    echo >&"${COUNTER[1]}"
    read -r -t 30 counts <&"${COUNTER[0]}"
    echo "$counts"
  fi
done
