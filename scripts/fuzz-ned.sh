#!/usr/bin/env bash
# Fuzzes the NED parser and validators only: scripts/fuzz.sh for that target.
#   scripts/fuzz-ned.sh [seconds]        (default 120)
exec "$(dirname "$0")/fuzz.sh" "${1:-120}" nedparser
