#!/usr/bin/env bash
# Seed inputs for gps_fuzz: a receiver's lead-in, fixes with satellites, a
# CO2 sensor, and the hostile shapes of the parser tests.
set -euo pipefail
out=$1
nmea() {
  local body=$1 x=0 i
  for ((i = 0; i < ${#body}; i++)); do x=$((x ^ $(printf '%d' "'${body:i:1}"))); done
  printf '$%s*%02X\r\n' "$body" "$x"
}
{
  for i in 1 2 3 4; do nmea "GPRMC,12000$i.00,V,3731.1234,N,12701.5000,E,0.0,0.0,010124,,,N"; done
  nmea "GPGSA,A,3,01,02,12,14,,,,,,,,,1.8,0.9,1.5"
  nmea "GPGSV,2,1,06,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45"
  nmea "GPGSV,2,2,06,15,55,120,,18,31,045,30"
  nmea "GPRMC,120005.00,A,3731.1234,S,12701.5000,W,140.0,90.0,010124,,,A"
} > "$out/fix.nmea"
printf '$TPS,0\r\n$TPS,1500\r\n$TPS,123456\r\n$TPS,-5\r\n$TPS,abc\r\n' > "$out/co2.txt"
{ nmea "GPRMC,1,A,3731.123456,N,12701.500000,E,-5.0,0.0,000000,,,A"; nmea "GNGSA,A,2$(printf ',%.0s' {1..60})"; } > "$out/edges.nmea"
