#!/bin/bash
# Runs as the first process of a private PID, network and mount namespace (unshare --net --mount
# --pid --fork --mount-proc): a veth pair with link-local addresses, a private D-Bus system bus on /run/dbus,
# and avahi-daemon publishing the printer services given as files; then the command given.
# Everything started here ends with this script, and nothing leaves the namespace. A
# nsswitch.conf or resolv.conf in WORK_DIR replaces the machine's for this mount namespace only.
#   bonjour_namespace.sh SERVICES_DIR WORK_DIR COMMAND...
set -euo pipefail
services=$1 work=$2
shift 2

ip link set lo up
ip link add vz0 type veth peer name vz1
ip link set vz0 multicast on
ip link set vz1 multicast on
ip addr add 169.254.77.1/16 dev vz0
ip addr add 169.254.77.2/16 dev vz1
ip link set vz0 up
ip link set vz1 up

mount -t tmpfs tmpfs /run
for file in nsswitch.conf resolv.conf; do
  if [ -f "$work/$file" ]; then mount --bind "$work/$file" "/etc/$file"; fi
done
mkdir -p /run/dbus /run/avahi-daemon
mount -t tmpfs tmpfs /etc/avahi/services
cp "$services"/*.service /etc/avahi/services/

cat >"$work/bus.conf" <<'CONF'
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat >"$work/avahi-daemon.conf" <<'CONF'
[server]
host-name=vz-namespace
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=vz0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF

dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
for _ in $(seq 50); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
avahi-daemon -f "$work/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
  >"$work/avahi.log" 2>&1 &
# Ready once the daemon has announced the static services (at most 15 s).
for _ in $(seq 150); do
  [ "$(grep -c 'successfully established' "$work/avahi.log" 2>/dev/null)" -ge "$(ls "$services" | wc -l)" ] && break
  sleep 0.1
done
"$@"
