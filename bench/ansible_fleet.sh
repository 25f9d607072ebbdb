#!/usr/bin/env bash
# The Ansible collection over many hosts, and printer_info beside qvctl.
#
#   bench/ansible_fleet.sh [RUNS]        (RUNS: default 3, after one warm-up)
#   BUILD=/path/to/build PRINTERS=10 bench/ansible_fleet.sh
#
# Builds qvctl, qvprinter-sim and libvxr_rw.so in $BUILD (default build/),
# starts $PRINTERS (default 10) virtual USB printers behind queues ROW-01 ...
# of a private CUPS server, and an inventory of as many hosts pc01 ... (all
# ansible_connection=local), each with its own queue. It times, alternately:
#   (1) ansible-playbook of printer_profile state: checked on pc01 alone
#   (n) the same play on every host, forks $PRINTERS
# and then, on ROW-01:
#   (s) qvctl show --json ROW-01
#   (i) the printer_info module with values: true, run as Ansible runs it on
#       a host (/usr/bin/python3, as ansible-core of Debian, on the module
#       with its arguments file)
# and prints each run, the medians and the ratios. The aims: n/1 at most
# 1.5x, i/s at most 1.2x.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD:-build}
case "$build" in /*) ;; *) build="$src/$build" ;; esac
runs=${1:-${RUNS:-3}}
printers=${PRINTERS:-10}
for n in "$runs" "$printers"; do
  case "$n" in '' | *[!0-9]* | 0)
    echo "usage: [PRINTERS=N] bench/ansible_fleet.sh [RUNS]" >&2
    exit 2
    ;;
  esac
done
command -v ansible-playbook >/dev/null || { echo "ansible-playbook is missing (ansible-core)" >&2; exit 1; }

# --- build -------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target qvctl qvprinter-sim vxr_rw >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
qvctl=$build/bin/qvctl

# --- the printers ----------------------------------------------------------------
# shellcheck source=bench/printer_row.sh
. "$src/bench/printer_row.sh"
start_printer_row "$src" "$build" "$printers"

export PATH="$build/bin:$PATH"
profile=$work/row.profile
"$qvctl" backup ROW-01 -o "$profile" >/dev/null

# --- the collection and the plays ------------------------------------------------
mkdir -p "$work/collections/ansible_collections/qvsettings" "$work/ansible-tmp"
ln -s "$src/ansible" "$work/collections/ansible_collections/qvsettings/printers"
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_LOCAL_TEMP="$work/ansible-tmp"
export ANSIBLE_REMOTE_TEMP="$work/ansible-tmp" ANSIBLE_NOCOLOR=1
printf '[defaults]\nforks = %s\nretry_files_enabled = false\n' "$printers" >"$work/ansible.cfg"
export ANSIBLE_CONFIG="$work/ansible.cfg"
{
  echo "[branch_pcs]"
  for i in $(seq -w 1 "$printers"); do
    echo "pc$i ansible_connection=local ansible_python_interpreter=/usr/bin/python3 queue=ROW-$i"
  done
} >"$work/hosts.ini"
cat >"$work/check.yml" <<PLAY
- hosts: branch_pcs
  gather_facts: false
  tasks:
    - qvsettings.printers.printer_profile:
        printer: "{{ queue }}"
        profile: "{{ lookup('file', '$profile') }}"
        state: checked
PLAY
printf '{"ANSIBLE_MODULE_ARGS": {"printer": "ROW-01", "values": true}}\n' >"$work/info-args.json"

# One command, timed from here; it must succeed, else the run stops.
run_ms() {
  local t0=${EPOCHREALTIME/[.,]/} t1
  if ! "$@" >"$work/out" 2>"$work/err"; then
    echo "$* failed:" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
  fi
  t1=${EPOCHREALTIME/[.,]/}
  echo $(((t1 - t0) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
play_one() { run_ms ansible-playbook -i "$work/hosts.ini" -l pc01 "$work/check.yml"; }
play_all() { run_ms ansible-playbook -i "$work/hosts.ini" "$work/check.yml"; }
show() { run_ms "$qvctl" show --json ROW-01; }
info() {
  run_ms env PYTHONPATH="$work/collections" /usr/bin/python3 \
    "$src/ansible/plugins/modules/printer_info.py" "$work/info-args.json"
}

play_one >/dev/null
play_all >/dev/null
show >/dev/null
info >/dev/null
one=() all=() shows=() infos=()
for r in $(seq "$runs"); do
  one+=("$(play_one)")
  all+=("$(play_all)")
  shows+=("$(show)")
  infos+=("$(info)")
  echo "run $r: 1 host ${one[-1]} ms, $printers hosts ${all[-1]} ms; qvctl show ${shows[-1]} ms, printer_info ${infos[-1]} ms"
done
m1=$(median "${one[@]}")
mn=$(median "${all[@]}")
ms=$(median "${shows[@]}")
mi=$(median "${infos[@]}")
echo "build: $build_type; median of $runs runs:"
echo "  printer_profile checked, 1 host:  $m1 ms"
echo "  printer_profile checked, $printers hosts (forks $printers): $mn ms"
awk -v a="$mn" -v b="$m1" -v n="$printers" 'BEGIN { printf "  ratio %s/1: %.2fx (aim: at most 1.5x)\n", n, a / b }'
echo "  qvctl show --json ROW-01: $ms ms"
echo "  printer_info values: true, ROW-01: $mi ms"
awk -v a="$mi" -v b="$ms" 'BEGIN { printf "  ratio printer_info/show: %.2fx (aim: at most 1.2x)\n", a / b }'
