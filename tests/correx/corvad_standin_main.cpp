// corvad-standin: plays corvad's part for a recorder on the same board,
// from a script (a file named on the command line, or standard input).
//
//   set <field> <value>   changes the CORREX_INFO the commands carry; fields:
//                         recordMode timelapsePark timelapseDrive returnMute
//                         drive preEvent event prePark park preManual manual
//                         userDataEnable rear (connected rear cameras 0-2)
//   send <id>             sends command id (4001-4069) with the record
//   expect <id> [ms]      waits for report id (5000 ms by default); the
//                         reports before it are printed
//   wait <ms>             prints the reports that come within ms
//   # ...                 a comment
//
// Every report is printed as "report <id> <name> len <n> [<path>]". The
// exit status is 0 when every expect was met, 1 otherwise, 2 for a script
// error. The questions of the recorder's HTTP thread are answered all along.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "corvad_standin.h"
#include "ipc/ipc_ids.h"

namespace {

bool IsPathReport(uint32_t id) {
  return id == 1105 || id == 1107 || id == 1110 || id == 1112 || id == 1113 || id == 1124;
}

void Print(const standin::Report& r) {
  const char* name = IpcMsgName(IPC_QUEUE_CORVAD, r.id);
  std::printf("report %u %s len %zu", r.id, name ? name : "-", r.data.size());
  if (IsPathReport(r.id) && r.data.size() != sizeof(CORREX_INFO)) std::printf(" %s", r.Text().c_str());
  std::printf("\n");
  std::fflush(stdout);
}

bool SetField(CORREX_INFO& i, const std::string& field, int v) {
  if (field == "recordMode") i.recordMode = v;
  else if (field == "timelapsePark") i.timelapse.timelapsePark = static_cast<uint8_t>(v);
  else if (field == "timelapseDrive") i.timelapse.timelapseDrive = static_cast<uint8_t>(v);
  else if (field == "returnMute") i.returnMute = static_cast<uint8_t>(v);
  else if (field == "drive") i.fileDuration[0] = v;
  else if (field == "preEvent") i.fileDuration[2] = v;
  else if (field == "event") i.fileDuration[3] = v;
  else if (field == "prePark") i.fileDuration[5] = v;
  else if (field == "park") i.fileDuration[6] = v;
  else if (field == "preManual") i.fileDuration[7] = v;
  else if (field == "manual") i.fileDuration[8] = v;
  else if (field == "userDataEnable") i.userDataEnable = static_cast<uint8_t>(v);
  else if (field == "rear") {
    if (v < 0 || v > 2) return false;
    i.rearTotal = static_cast<uint8_t>(v);
    for (int r = 0; r < 3; ++r) i.rearConnect[r] = r < v ? 1 : 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (argc > 1) {
    file.open(argv[1]);
    if (!file) {
      std::fprintf(stderr, "corvad-standin: cannot read %s\n", argv[1]);
      return 2;
    }
    in = &file;
  }
  standin::Corvad corvad;
  bool ok = true;
  std::string line;
  int lineNo = 0;
  while (std::getline(*in, line)) {
    ++lineNo;
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd) || cmd[0] == '#') continue;
    if (cmd == "set") {
      std::string field;
      int v;
      if (!(words >> field >> v) || !SetField(corvad.Info(), field, v)) {
        std::fprintf(stderr, "corvad-standin: line %d: bad set\n", lineNo);
        return 2;
      }
    } else if (cmd == "send") {
      unsigned id;
      if (!(words >> id) || id < 4001 || id > 4069) {
        std::fprintf(stderr, "corvad-standin: line %d: bad command id\n", lineNo);
        return 2;
      }
      corvad.Send(id);
    } else if (cmd == "expect") {
      unsigned id;
      int ms = 5000;
      if (!(words >> id)) {
        std::fprintf(stderr, "corvad-standin: line %d: expect what?\n", lineNo);
        return 2;
      }
      words >> ms;
      bool met = false;
      standin::Report r;
      while (corvad.Next(&r, ms)) {
        Print(r);
        if (r.id == id) {
          met = true;
          break;
        }
      }
      if (!met) {
        std::printf("missing %u\n", id);
        ok = false;
      }
    } else if (cmd == "wait") {
      int ms = 0;
      words >> ms;
      for (uint32_t id : corvad.Drain(ms)) std::printf("report %u\n", id);
    } else {
      std::fprintf(stderr, "corvad-standin: line %d: unknown command %s\n", lineNo, cmd.c_str());
      return 2;
    }
  }
  std::printf("alive %d, answered %d\n", corvad.AliveCount(), corvad.Answered());
  return ok ? 0 : 1;
}
