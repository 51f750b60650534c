#!/bin/bash
# Runs as the first process of a private PID, network and mount namespace (unshare --net --mount
# --pid --fork --mount-proc): two printer networks, each a veth pair to a namespace of its own in
# which snmpd answers on the standard port with the configuration WORK_DIR/snmpd.conf; then the
# command given, in the searching namespace. Neither network has a gateway unless asked for.
# Everything started here ends with this script, and nothing leaves the namespace.
#   snmp_namespace.sh WORK_DIR none|default-route COMMAND...
set -euo pipefail
work=$1 route=$2
shift 2

mount -t tmpfs tmpfs /run
mkdir -p /run/netns
ip link set lo up
index=0
for net in 77 78; do
  index=$((index + 1))
  ns=printer$index
  ip netns add $ns
  ip link add vs$index type veth peer name vp$index
  ip link set vp$index netns $ns
  ip addr add 10.$net.0.1/24 broadcast 10.$net.0.255 dev vs$index
  ip link set vs$index up
  ip -n $ns link set lo up
  ip -n $ns addr add 10.$net.0.2/24 broadcast 10.$net.0.255 dev vp$index
  ip -n $ns link set vp$index up
  mkdir -p "$work/$ns"
  # Its own persistent folder, and no MIB files read: nothing of the machine's agent is touched.
  SNMP_PERSISTENT_DIR="$work/$ns" MIBS= ip netns exec $ns /usr/sbin/snmpd -f -C -c "$work/snmpd.conf" -r \
    -Lf "$work/$ns/snmpd.log" -p "$work/$ns/snmpd.pid" -I -hr_device,hr_system,hr_storage,hr_filesys,hr_swrun \
    udp:161 &
done
if [ "$route" = default-route ]; then ip route add default via 10.77.0.2 dev vs1; fi
# Ready once both agents listen (at most 10 s).
for _ in $(seq 100); do
  ready=0
  for ns in printer1 printer2; do
    ip netns exec $ns ss -Hlun 'sport = :161' | grep -q . && ready=$((ready + 1))
  done
  [ $ready -eq 2 ] && break
  sleep 0.1
done
unset VELMORA_QELIDSD_PORT VELMORA_QELIDSD_BROADCAST_ADDRESS VELMORA_QELIDSD_MULTICAST_ADDRESS \
  VELMORA_QELIDSD_COMMUNITY
"$@"
