/*
 * Installs a device table whose Wi-Fi, LED, audio, boot-log, GPS and key entries read or set one
 * shared board and note commands as text in the base fixture's call list. SetUp has to run first,
 * since it resets the board and points the lambdas at that list. The queue readers drain what they
 * read, so a second read returns just what arrived in between.
 */
#include "phone_fixture.h"

#include <cstdio>

#include "app/devices/app_devices.h"

namespace phone_test {

namespace {
Board g_board;
std::vector<std::string>* g_calls = nullptr;

void Note(const std::string& call) { g_calls->push_back(call); }
}  // namespace

Board& PhoneTest::B() { return g_board; }

void PhoneTest::SetUp() {
  SettingsTest::SetUp();
  g_board = Board{};
  // The lambdas capture nothing, so they reach this fixture's list through a file-level pointer,
  // set anew for each test.
  g_calls = &F().calls;
  APP_DEVICES d = AppDevices();
  d.wifiIsPower = [] { return g_board.wifiPower; };
  d.wifiFakePower = [](bool on) {
    g_board.wifiPower = on;
    Note(on ? "wifiFakePower 1" : "wifiFakePower 0");
    return true;
  };
  d.ledSetWifiStatus = [](int s) { return Note("ledSetWifiStatus " + std::to_string(s)), true; };
  d.audioPlayingId = [] { return g_board.playing; };
  d.audioDelete = [](int kind, int first, int) { return Note("audioDelete " + std::to_string(kind) + " " + std::to_string(first)), 1; };
  d.bootLogReady = [] { return g_board.bootLogReady; };
  d.bootLogPush = [](int final, int type, int value) {
    return Note("bootLogPush " + std::to_string(final) + " " + std::to_string(type) + " " + std::to_string(value)), true;
  };
  d.gpsSetColdStart = [] { return Note("gpsSetColdStart"), true; };
  d.keyEnable = [] { return Note("keyEnable"), true; };
  AppSetDevices(d);
}

std::vector<IPC_MESSAGE> PhoneTest::Queue(int q) {
  std::vector<IPC_MESSAGE> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, q) > 0) out.push_back(m);
  return out;
}

std::vector<uint32_t> PhoneTest::Ids(int q) {
  std::vector<uint32_t> ids;
  for (const IPC_MESSAGE& m : Queue(q)) ids.push_back(m.id);
  return ids;
}

std::vector<int> PhoneTest::PostedIds() {
  std::vector<int> ids;
  for (const app_test::Posted& p : TakePosted()) ids.push_back(p.id);
  return ids;
}

void PhoneTest::Forget() {
  F().calls.clear();
  // Read for the draining alone; leftovers would turn up in the next comparison.
  for (int q : {3000, 4000, 5000, 7000, 8000, 9000}) Queue(q);
  TakePosted();
  log_->Clear();
}

}  // namespace phone_test
