// The recorder on a board of its own for each test, its HTTP server the
// phone app's: correx in wait mode, a corvad stand-in in the test process
// that answers the server's requests of queue 1000 on queue 7000 and keeps
// them, and curl as the phone app.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "curl_client.h"
#include "ipc/ipc_message.h"

namespace bbtest {

// One library second of the server in these tests (the 20-s wait limit is
// then 1 s, the 60-s login session 3 s).
constexpr int kSecondMs = 50;
constexpr const char* kPassword = "12345678";

class CorvadStandIn {
 public:
  // An answer: the messages to send back for a request (none: silence).
  using Answer = std::function<std::vector<IPC_MESSAGE>(const IPC_MESSAGE& request)>;

  CorvadStandIn();
  ~CorvadStandIn();
  void Start();
  void Stop();
  void SetAnswer(uint32_t requestId, Answer answer);
  void Silence(uint32_t requestId);
  // Received requests, oldest first.
  std::vector<IPC_MESSAGE> Received();
  std::vector<uint32_t> ReceivedIds();
  // Waits up to 3 s for a request of id; returns whether one came.
  bool WaitFor(uint32_t id, IPC_MESSAGE* out = nullptr);
  void Clear();
  // Waits up to 5 s for a report of the recorder (not a server request).
  bool WaitReport(uint32_t id);
  // Sends a command with the recording configuration to the recorder.
  void Command(uint32_t id);
  // From now on the recording start and stop requests go to the recorder
  // as commands, as corvad does; its start and stop notices then end the
  // server's waits.
  void DriveTheRecorder();

  static IPC_MESSAGE Message(uint32_t id, const void* data, size_t length);

 private:
  void Run();
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<uint32_t, Answer> answers_;
  std::vector<IPC_MESSAGE> received_;
  std::vector<uint32_t> reports_;
  std::atomic<bool> run_{false};
  std::thread thread_;
};

class NetServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Url(const std::string& pathAndQuery) const;
  CurlReply Get(const std::string& pathAndQuery, const std::vector<std::string>& extra = {});
  // Logs in with the default password; fails the test otherwise.
  void Login();
  // Stops recording for file access through /getconfiguration.
  void StopForFileAccess();
  std::string Card(const std::string& devicePath) const;
  // Lines the server printed so far.
  std::string ServerOutput() const;

  CorvadStandIn corvad_;
  // The server's library second; a case may set its own before SetUp.
  int secondMs_ = kSecondMs;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string outFile_;
};

}  // namespace bbtest
