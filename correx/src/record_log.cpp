/*
 * Each log module is built once, on its first use.
 */
#include "record_log.h"

bb::LogModule& RecordLog() {
  static bb::LogModule mod("RECORD", "[RECORD] ");
  return mod;
}

bb::LogModule& VvrLog() {
  static bb::LogModule mod("RECORD_VVR", "[RECORD-VVR] ");
  return mod;
}
