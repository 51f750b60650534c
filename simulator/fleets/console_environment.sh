#!/usr/bin/env bash
# Runs PROGRAM with what the console needs against the simulated fleet: the printers' port, its SNMP
# search kept to the loopback broadcast address and ::1, and the system-support folder of the staged
# tree STAGE, whose Tessik.plist names the staged root calibration application. `./run console` and
# the walk-through start the console through it.
#   console_environment.sh STAGE PRINTER_PORT SNMP_PORT PROGRAM [ARGUMENT...]
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 STAGE PRINTER_PORT SNMP_PORT PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
stage=$1
export VELMORA_PICOTT_DEFAULT_PORT=$2 VELMORA_QELIDSD_PORT=$3 \
  VELMORA_QELIDSD_BROADCAST_ADDRESS=127.255.255.255 VELMORA_QELIDSD_MULTICAST_ADDRESS=::1 \
  VELMORA_SYSTEM_SUPPORT="$stage/share/system-support"
shift 3
exec "$@"
