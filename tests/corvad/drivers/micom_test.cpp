// The power microcontroller's driver: frames, the queue and the answer
// check on their own; the command thread against a scripted controller on
// the board's serial line; the firmware upgrade against a scripted ROM
// bootloader. Time-outs run on the manual clock.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/micom.h"
#include "ipc/ipc.h"
#include "sim/serial_line.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "timer/timer_testing.h"

namespace {

using Frame = std::array<uint8_t, 8>;

constexpr uint8_t kAck = 0x79;
constexpr uint8_t kNack = 0x1F;
constexpr const char* kImage = "/mnt/userdata/micom.bin";

// The checksum is the complement of the sum of the first seven bytes. For 01 02 03 00 and zeros
// the sum is 06, and the checksum F9.
uint8_t Sum(const uint8_t* f) {
  unsigned s = 0;
  for (int i = 0; i < 7; ++i) s += f[i];
  return static_cast<uint8_t>(~s);
}

// An answer frame to f with the given data byte and values.
std::string Answer(const Frame& f, uint8_t data, uint8_t v4 = 0, uint8_t v5 = 0, uint8_t v6 = 0) {
  // Echoes the sequence id, command and register of f, the fields by which the driver matches an
  // answer to its frame. Tests pass a changed f to get an answer that is well formed but belongs
  // to another frame.
  uint8_t a[8] = {f[0], f[1], f[2], data, v4, v5, v6, 0};
  a[7] = Sum(a);
  return std::string(reinterpret_cast<char*>(a), 8);
}

// The steps of a bootloader session, as the ROM sees them.
enum RomStep { kSyncStep, kGetStep, kWriteStep, kAddressStep, kDataStep, kGoStep, kGoAddressStep };

// The far end of /dev/ttyAMA2: the controller answering the driver's frames
// (answer: the bytes to send back, empty for silence), then, once it has
// answered command 11, its ROM bootloader, which answers each step with
// reply(step, n) for the n-th time that step came (ACK, NACK, or 0 for
// silence) and keeps the blocks written.
class Controller {
 public:
  using AnswerFn = std::function<std::string(const Frame& frame, int index)>;
  using ReplyFn = std::function<uint8_t(RomStep step, int n)>;

  // line_ is the last member, so it is built after everything OnBytes uses and destroyed before
  // it. The peer is set in the body, once the whole object is ready.
  Controller(const std::string& root, AnswerFn answer, ReplyFn reply = nullptr)
      : answer_(std::move(answer)), reply_(std::move(reply)), line_(root, CMicom::kDevice) {
    line_.SetPeer([this](const std::string& bytes) { OnBytes(bytes); });
  }

  // Returns a copy made under the lock, because OnBytes may add frames while the test is looking
  // at them. Blocks does the same.
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<std::pair<uint32_t, std::string>> Blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
  }
  // Counts refused and unanswered requests as well. A step that never came gives 0, since the map
  // lookup creates a zero entry.
  int Seen(RomStep step) {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_[step];
  }
  // Gives -1 until a go address has been accepted; the type is wider than the address so that -1
  // cannot be mistaken for one.
  int64_t GoAddress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return go_;
  }
  int Send(const std::string& bytes) { return line_.SendRaw(bytes); }

 private:
  // Gathers the bytes until a request is whole, since one may arrive in pieces or several at once.
  // The replies are collected in out and sent after the lock is released, so the line is not
  // called with the mutex held.
  void OnBytes(const std::string& bytes) {
    std::string out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ += bytes;
      // Checks rom_ on each round: once the upgrade command is answered, the bytes left in
      // pending_ belong to the bootloader and must not be cut into frames.
      while (!rom_ && pending_.size() >= 8) {
        Frame f;
        std::copy(pending_.begin(), pending_.begin() + 8, f.begin());
        pending_.erase(0, 8);
        frames_.push_back(f);
        // The frame is already stored, so the index passed is that of this frame, starting at 0.
        std::string a = answer_(f, static_cast<int>(frames_.size()) - 1);
        // An upgrade command met with silence leaves the controller in its normal mode.
        if (!a.empty() && f[1] == MICOM_CMD_UPGRADE_RESET) rom_ = true;
        out += a;
      }
      while (rom_ && RomStepOnce(&out)) {
      }
    }
    if (!out.empty()) line_.SendRaw(out);
  }

  // Takes one request of the bootloader protocol from pending_: false when
  // it is not whole yet.
  bool RomStepOnce(std::string* out) {
    // Goes through uint8_t because char may be signed, which would turn bytes from 0x80 up into
    // negative numbers.
    auto byte = [this](size_t i) { return static_cast<uint8_t>(pending_[i]); };
    size_t need;
    RomStep step;
    // The expected step decides before the byte values do, so a 0x7F inside an address or a block
    // is not taken for a sync. An address is four bytes and its XOR, five in all.
    if (expect_ == kAddressStep || expect_ == kGoAddressStep) {
      need = 5;
      step = expect_;
    } else if (expect_ == kDataStep) {
      // The length of a block is in its first byte, so there must be one before need can be worked
      // out.
      if (pending_.empty()) return false;
      // The first byte is the number of data bytes less one; that byte, the data and the XOR make
      // N + 3. A block of 64 bytes sends 63 and is 66 bytes long.
      need = byte(0) + 3u;
      step = kDataStep;
    } else if (!pending_.empty() && byte(0) == 0x7F) {
      need = 1;
      step = kSyncStep;
    } else {
      // A command is its code and the complement of it, two bytes. Codes other than 0x00 and 0x31
      // are taken as go.
      need = 2;
      if (pending_.size() < 2) return false;
      step = byte(0) == 0x00 ? kGetStep : byte(0) == 0x31 ? kWriteStep : kGoStep;
    }
    // A partial request stays in pending_ and is looked at again when more bytes come.
    if (pending_.size() < need) return false;
    const std::string request = pending_.substr(0, need);
    pending_.erase(0, need);
    // Counted before the reply is chosen, so n starts at 1 and a refused request counts too.
    int n = ++seen_[step];
    uint8_t r = reply_ ? reply_(step, n) : kAck;
    // Each request must carry its XOR (two-byte commands their complement).
    uint8_t x = 0;
    // Leaves out the last byte, which is the XOR sent by the driver.
    for (size_t i = 0; i + 1 < request.size(); ++i) x ^= static_cast<uint8_t>(request[i]);
    bool sound = step == kSyncStep || (need == 2 ? static_cast<uint8_t>(request[1]) == static_cast<uint8_t>(~request[0])
                                                  : x == static_cast<uint8_t>(request.back()));
    // A wrong check byte is refused whatever the script says, so a test that scripts ACK still
    // fails if the driver frames its requests wrongly.
    if (!sound) r = kNack;
    // The state falls back to waiting for a command unless an ACK below moves it on. After a NACK
    // or silence the driver therefore cannot go on in the middle of a write.
    expect_ = kSyncStep;
    if (r == kAck) {
      if (step == kWriteStep) expect_ = kAddressStep;
      if (step == kAddressStep) {
        // The address comes with its high byte first: 00 00 89 40 gives 0x8940. Each char is made
        // unsigned before the shift so that no sign bits spill into the higher bytes.
        address_ = (uint32_t(uint8_t(request[0])) << 24) | (uint32_t(uint8_t(request[1])) << 16) |
                   (uint32_t(uint8_t(request[2])) << 8) | uint8_t(request[3]);
        expect_ = kDataStep;
      }
      // Drops the count byte in front and the XOR at the end. Refused blocks are not kept, so
      // blocks_ is what the flash would hold.
      if (step == kDataStep) blocks_.emplace_back(address_, request.substr(1, request.size() - 2));
      if (step == kGoStep) expect_ = kGoAddressStep;
      if (step == kGoAddressStep) {
        go_ = (uint32_t(uint8_t(request[0])) << 24) | (uint32_t(uint8_t(request[1])) << 16) |
              (uint32_t(uint8_t(request[2])) << 8) | uint8_t(request[3]);
      }
    }
    // The request has been consumed, so the caller's loop goes on even though no byte is sent.
    if (r == 0) return true;  // silence
    out->push_back(static_cast<char>(r));
    if (r == kAck && step == kGetStep) {
      // Seven bytes follow the count: the version and six commands.
      out->append("\x06\x10\x00\x01\x02\x11\x21\x31", 8);
      out->push_back(static_cast<char>(kAck));
    }
    return true;
  }

  AnswerFn answer_;
  ReplyFn reply_;
  std::mutex mutex_;
  std::string pending_;
  std::vector<Frame> frames_;
  // Never goes back to false, so a test that needs normal frames again makes a new Controller.
  bool rom_ = false;
  RomStep expect_ = kSyncStep;
  uint32_t address_ = 0;
  std::map<RomStep, int> seen_;
  std::vector<std::pair<uint32_t, std::string>> blocks_;
  int64_t go_ = -1;
  bb::sim::SerialLine line_;
};

// Answers every frame as the controller does.
std::string AnswerAll(const Frame& f, int) { return Answer(f, f[3]); }

class Micom : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("BB_DEBUG_MICOM", "1", 1);
    // Empties the queue that Posted reads, so messages left by an earlier test are not counted.
    SystemMessageClear(100);
  }

  // The ids posted to the state machine so far.
  std::vector<int> Posted() {
    // Receiving takes the messages off the queue, so a second call gives only those that came
    // since the first.
    std::vector<int> ids;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, 100) == 1) ids.push_back(m.id);
    return ids;
  }
  // Byte i holds i + 1, so a misplaced byte shows, and the end of a 100-byte image cannot be
  // confused with zero padding. Larger images wrap round at 256.
  void WriteImage(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i + 1));
    ASSERT_EQ(board_->SetNode(kImage, bytes), 0);
  }
  // Starts the command thread with the upgrade asked for first.
  void StartUpgrade(CMicom& micom) {
    micom.MicomUpgrade(kImage);
    // Queued before the thread starts, so that the upgrade is already waiting when the thread
    // first looks at the queue.
    micom.SendCommand(MICOM_CMD_UPGRADE_RESET);
    ASSERT_EQ(micom.StartCommandThread(), 1);
    // Comes after the start because Enable is refused while there is no command thread.
    micom.Enable();
  }

  bb::timer::testing::ManualClock clock_;
  bb::sim::TempBoard board_;
  bbtest::LogCapture log_;
};

TEST_F(Micom, FramesCarryTheSequenceIdAndTheChecksum) {
  CMicom micom(6, "Micom Driver");
  struct Row {
    MICOM_CMD cmd;
    Frame frame;
  } rows[] = {
      {{2, 3, 0}, {0x01, 0x02, 0x03, 0x00, 0, 0, 0, 0xF9}},
      {{1, 0, 0}, {0x02, 0x01, 0x00, 0x00, 0, 0, 0, 0xFC}},
      {{3, 9, 0x3C}, {0x03, 0x03, 0x09, 0x3C, 0, 0, 0, 0xB4}},
  };
  // The frames are made in the order of the table and the sequence id counts up with each, so the
  // rows cannot be reordered without changing ids and checksums.
  for (const Row& row : rows) {
    const uint8_t* f = micom.MakeCommand2Serial(row.cmd);
    EXPECT_EQ(Frame({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]}), row.frame);
  }
  // Sequence ids run to 255 and go on at 1, never 0.
  for (int seq = 4; seq <= 255; ++seq) ASSERT_EQ(micom.MakeCommand2Serial({1, 0, 0})[0], seq);
  // Zero is left out because an incoming frame that begins with 0 is a debug line and not an
  // answer.
  EXPECT_EQ(micom.MakeCommand2Serial({1, 0, 0})[0], 1);
}

TEST_F(Micom, TheQueueKeepsTwentyAndDropsTheOldest) {
  CMicom micom(6, "Micom Driver");
  // Registers 0 to 20 are pushed; the 21st push removes register 0 and leaves 1 to 20.
  for (int i = 0; i < 21; ++i) micom.SendCommand(MICOM_CMD_REG_WRITE, static_cast<uint8_t>(i), 0x10);
  // Despite its name QueueEmpty gives the number of queued commands.
  EXPECT_EQ(micom.QueueEmpty(), 20);
  EXPECT_TRUE(log_.Has("[PUSH ERROR!!!] QUEUE FULL(20) delete cmd - cmd:3, reg:0, data:10\n"));
  MICOM_CMD c;
  ASSERT_TRUE(micom.QueuePop(&c));
  EXPECT_EQ(c.reg, 1) << "the oldest left";
  ASSERT_TRUE(micom.QueuePop(&c));
  EXPECT_EQ(c.reg, 1) << "a pop leaves it queued";
  micom.QueueDelete();
  ASSERT_TRUE(micom.QueuePop(&c));
  EXPECT_EQ(c.reg, 2);
  EXPECT_EQ(micom.MicomCommandSendDone(), 19);

  micom.SendCommand(13);
  micom.SendCommand(13, 1, 2);
  // Both forms of SendCommand refuse 13, so the count is still the 19 left above.
  EXPECT_EQ(micom.QueueEmpty(), 19);
  EXPECT_TRUE(log_.Has("[SEND ERROR!!!] command error - 13\n"));
  EXPECT_TRUE(log_.Has("[SEND ERROR!!!] command error - 13, 1, 2\n"));
  // Without the command thread the switch is refused.
  micom.Enable();
  EXPECT_EQ(micom.IsEnable(), 0);
  EXPECT_TRUE(log_.Has("Command thread enable error - already destroy\n"));
}

TEST_F(Micom, AnAnswerMustMatchTheFrameSent) {
  CMicom micom(6, "Micom Driver");
  const uint8_t* sent = micom.MakeCommand2Serial({2, 3, 0});
  const Frame f = {sent[0], sent[1], sent[2], sent[3], 0, 0, 0, sent[7]};
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  std::string good = Answer(f, 0x03, 25);
  // Flips one bit of the checksum only, so the sequence id and command still match and the sum
  // alone causes the refusal.
  std::string badSum = good;
  badSum[7] ^= 1;
  // Answer gives this a correct checksum, so it gets past that check and fails on the sequence id.
  // otherCmd likewise fails only on the command.
  std::string otherSeq = Answer({2, 2, 3, 0, 0, 0, 0, 0}, 0x03);
  std::string otherCmd = Answer({1, 1, 3, 0, 0, 0, 0, 0}, 0x03);
  // The literal is split because the A after \x0C would be read as another hex digit. The length
  // is given because of the leading zero byte.
  const std::string debug("\x00\x0C" "ABCDEF", 8);  // no checksum
  struct Row {
    const std::string* answer;
    // An accepted answer returns its command, a refused one 0, and a debug line its second byte,
    // 0x0C = 12.
    int result;
    const char* line;
  } rows[] = {
      {&good, 2, nullptr},
      {&badSum, 0, "[RES ERROR] checksum - "},
      {&otherSeq, 0, "[RES ERROR] unqueID - 2/1"},
      {&otherCmd, 0, "[RES ERROR] cmd miss - 1/2"},
      {&debug, 12, nullptr},
  };
  for (const Row& row : rows) {
    // Cleared for each row, so that a line logged for an earlier row cannot satisfy this one.
    log_.Clear();
    EXPECT_EQ(micom.CheckResponseValidate(bytes(*row.answer)), row.result);
    if (row.line != nullptr) {
      EXPECT_TRUE(log_.Has(row.line)) << row.line;
    }
  }
}

TEST_F(Micom, TheStartUpCommandsGoFirstAndTheInputStatusIsPolled) {
  // The input register's answers in turn: bits 0 DC, 1 ACC, 2 reset,
  // 3 key, 4 up; then the temperature.
  struct Row {
    uint8_t bits, temp;
    const char* line;
  } rows[] = {
      {0x00, 25, "input status(0x00) - DC:OUT, ACC:OUT, RESET:NONE, KEY:UP, UP:NONE, Temp:25, Rrd2:0x07, Rrd3:0x08"},
      {0x0B, 40, "input status(0x0b) - DC:IN, ACC:IN, RESET:NONE, KEY:DOWN, UP:NONE, Temp:40, Rrd2:0x07, Rrd3:0x08"},
      {0x15, 71, "input status(0x15) - DC:IN, ACC:OUT, RESET:RESET, KEY:UP, UP:UP, Temp:71, Rrd2:0x07, Rrd3:0x08"},
  };
  size_t reads = 0;
  Controller ctl(board_.root(), [&](const Frame& f, int) {
    // The three version digits travel in the value bytes 4 to 6; 1, 2 and 3 become 1.23.
    if (f[1] == MICOM_CMD_VERSION) return Answer(f, 0, 1, 2, 3);
    if (f[1] != MICOM_CMD_REG_READ || f[2] != CMicom::kInputStatusReg) return Answer(f, f[3]);
    // After the third answer the next poll gets none. This stops the driver at a known point: the
    // eighth frame is out and still queued.
    if (reads >= std::size(rows)) return std::string();  // then silent
    const Row& r = rows[reads++];
    return Answer(f, r.bits, r.temp, 7, 8);
  });
  CMicom micom(6, "Micom Driver");
  // Starts the key at 1, so the 0 expected at the end has to come from an answer.
  micom.SetMicomKey(1);
  ASSERT_EQ(micom.StartCommandThread(), 1);
  micom.Enable();
  // The eighth frame goes out only after the third input answer has been dealt with, so the log
  // lines and states checked below are complete.
  ASSERT_TRUE(bbtest::Eventually([&] { return ctl.Frames().size() == 8; }));

  const std::vector<Frame> frames = ctl.Frames();
  // The five start-up commands come first, then three polls of the input register. The first
  // command reads that register too, so it is read four times and answered three times.
  const MICOM_CMD expected[] = {{2, 3, 0}, {1, 0, 0}, {2, 0, 0}, {3, 2, 0xA5}, {3, 9, 0x3C}, {2, 3, 0}, {2, 3, 0}, {2, 3, 0}};
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i][0], i + 1) << i;
    EXPECT_EQ(frames[i][1], expected[i].cmd) << i;
    EXPECT_EQ(frames[i][2], expected[i].reg) << i;
    EXPECT_EQ(frames[i][3], expected[i].data) << i;
    EXPECT_EQ(frames[i][7], Sum(frames[i].data())) << i;
  }
  for (const Row& r : rows) EXPECT_TRUE(log_.Has(std::string("[REG READ] ") + r.line + "\n")) << r.line;
  // The state is that of the last answer, 0x15 = 10101 in binary: bit 0 DC is set, while bit 1 ACC
  // and bit 3 key are clear.
  EXPECT_EQ(micom.GetMicomDC(), 1);
  EXPECT_EQ(micom.GetMicomACC(), 0);
  EXPECT_EQ(micom.GetMicomKey(), 0);
  EXPECT_EQ(micom.GetMicomTemperature(), 71);
  char version[10];
  micom.GetVersion(version);
  EXPECT_STREQ(version, "1.23");
  EXPECT_TRUE(log_.Has("[REG WRITE] - addr:9, data:3c\n"));
  EXPECT_EQ(micom.QueueEmpty(), 1) << "the last poll waits for its answer";
}

TEST_F(Micom, RefusedAnswersKeepTheCommandWhichGoesAgainAfterTwentySeconds) {
  // Index 0 is the first sending, 1 the repeat, and later frames are left unanswered so that the
  // queue comes to rest.
  Controller ctl(board_.root(), [](const Frame& f, int index) {
    if (index > 1) return std::string();
    if (index == 1) return Answer(f, 0);
    // The first frame gets a broken answer, one for another frame, one
    // for another command, and a debug line, and then nothing.
    std::string bad = Answer(f, 0);
    bad[7] ^= 0x40;
    // Both extra answers have correct checksums, so each is refused for just one reason. The debug
    // line comes last: once it is logged, the three refusals before it have been handled.
    return bad + Answer({static_cast<uint8_t>(f[0] + 1), f[1], f[2]}, 0) + Answer({f[0], 9, f[2]}, 0) +
           std::string("\x00\x0C" "HELLO!", 8);
  });
  CMicom micom(6, "Micom Driver");
  ASSERT_EQ(micom.StartCommandThread(), 1);
  micom.Enable();
  ASSERT_TRUE(bbtest::Eventually([&] { return log_.Has("[DEBUG] - HELLO!\n"); }));
  EXPECT_TRUE(log_.Has("[RES ERROR] checksum - "));
  EXPECT_TRUE(log_.Has("[RES ERROR] unqueID - 2/1"));
  EXPECT_TRUE(log_.Has("[RES ERROR] cmd miss - 9/2"));
  // Nothing was removed from the queue: all five start-up commands are still there.
  EXPECT_EQ(micom.QueueEmpty(), 5);
  EXPECT_EQ(ctl.Frames().size(), 1u);

  clock_.Advance(CMicom::kAnswerTimeoutMs + 1);
  ASSERT_TRUE(bbtest::Eventually([&] { return ctl.Frames().size() == 3; }));
  const std::vector<Frame> frames = ctl.Frames();
  EXPECT_EQ(frames[1][0], 2) << "sent again with a new sequence id";
  EXPECT_EQ(frames[1][1], MICOM_CMD_REG_READ);
  EXPECT_EQ(frames[1][2], CMicom::kInputStatusReg);
  EXPECT_EQ(frames[2][1], MICOM_CMD_VERSION) << "answered, so the next one goes";
  // The input read was answered and removed; the version request has been sent but stays queued
  // until its own answer.
  EXPECT_EQ(micom.QueueEmpty(), 4);
  EXPECT_TRUE(log_.Has("[TIMEOUT] uniqueID:1, cmd:2, reg:3"));
}

TEST_F(Micom, AnUpgradeWritesTheImageInBlocksAndStartsIt) {
  WriteImage(100);
  Controller ctl(board_.root(), AnswerAll);
  CMicom micom(6, "Micom Driver");
  // Set away from its default of 1, so that the reset at the end of the upgrade can be seen.
  micom.SetMicomACC(0);
  StartUpgrade(micom);
  ASSERT_TRUE(bbtest::Eventually([&] { return log_.Has("end Upgrade Thread\n"); }, 10000));

  // The start-up commands must not be sent here, since the bootloader would read them as its own
  // requests.
  EXPECT_EQ(ctl.Frames().size(), 1u);
  EXPECT_EQ(ctl.Frames()[0][1], MICOM_CMD_UPGRADE_RESET);
  std::string image;
  for (int i = 0; i < 100; ++i) image.push_back(static_cast<char>(i + 1));
  const auto blocks = ctl.Blocks();
  // 100 bytes make one block of 64 and one of 36, which is filled up with 28 zeros. The second
  // goes to 0x8900 + 0x40 = 0x8940.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].first, 0x8900u);
  EXPECT_EQ(blocks[0].second, image.substr(0, 64));
  EXPECT_EQ(blocks[1].first, 0x8940u);
  EXPECT_EQ(blocks[1].second, image.substr(64) + std::string(28, '\0')) << "the last block padded with zeros";
  EXPECT_EQ(ctl.GoAddress(), 0x8900);
  // The port is opened a second time with even parity for the bootloader, while the controller's
  // own frames use none.
  EXPECT_EQ(board_->Journal("serial"),
            (std::vector<std::string>{"/dev/ttyAMA2 9600 8N1 raw", "/dev/ttyAMA2 9600 8E1 raw"}));
  EXPECT_TRUE(log_.Has("[UPGRADE] UPGRADE COMPLETE. OK\n"));
  EXPECT_FALSE(board_->HasNode(kImage)) << "the image is deleted once flashed";
  EXPECT_EQ(Posted(), std::vector<int>{329});
  EXPECT_EQ(micom.GetMicomACC(), 1) << "the controller's state back to its defaults";
}

TEST_F(Micom, ARefusedBlockStartsTheImageAgain) {
  WriteImage(100);
  Controller ctl(board_.root(), AnswerAll,
                 [](RomStep step, int n) { return step == kDataStep && n == 1 ? kNack : kAck; });
  CMicom micom(6, "Micom Driver");
  StartUpgrade(micom);
  ASSERT_TRUE(bbtest::Eventually([&] { return log_.Has("end Upgrade Thread\n"); }, 10000));
  const auto blocks = ctl.Blocks();
  // The refused block was not stored, so the two blocks are those of the second attempt.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].first, 0x8900u);
  EXPECT_EQ(blocks[1].first, 0x8940u);
  EXPECT_EQ(ctl.Seen(kDataStep), 3) << "the refused block, then the image from its start";
  EXPECT_EQ(ctl.Seen(kAddressStep), 3);
  EXPECT_TRUE(log_.Has("[UPGRADE] write data(8900) ack receive NACK error(1f)\n"));
  EXPECT_EQ(Posted(), std::vector<int>{329});
}

// A bootloader that keeps refusing, or never answers, ends the upgrade
// after a bounded number of tries: the image kept, nothing posted.
TEST_F(Micom, AnUpgradeTheBootloaderKeepsRefusingOrIgnoringIsGivenUp) {
  struct Row {
    const char* name;
    RomStep step;
    uint8_t reply;
  } rows[] = {{"refusing", kWriteStep, kNack}, {"silent", kSyncStep, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log_.Clear();
    WriteImage(100);
    Controller ctl(board_.root(), AnswerAll, [&](RomStep step, int) { return step == row.step ? row.reply : kAck; });
    CMicom micom(6, "Micom Driver");
    micom.SetMicomDC(0);
    StartUpgrade(micom);
    // The first try and the retries after it make kBootloaderRetries + 1, the 4 named in the log
    // line.
    for (int tries = 1; tries <= CMicom::kBootloaderRetries + 1; ++tries) {
      ASSERT_TRUE(bbtest::Eventually([&] { return ctl.Seen(row.step) == tries; }, 10000)) << tries;
      if (row.reply == 0) {
        // The bootloader can see the sync byte before the driver has got past sending it. Waiting
        // for the driver's log line as well keeps the clock from moving before the driver is
        // waiting for the answer.
        ASSERT_TRUE(bbtest::Eventually([&] { return log_.Count("[UPGRADE] master id send ok") == size_t(tries); }));
        // One millisecond past twenty seconds, so the wait for the answer has run out.
        clock_.Advance(20001);
      }
    }
    ASSERT_TRUE(bbtest::Eventually([&] { return log_.Has("end Upgrade Thread\n"); }, 10000));
    EXPECT_TRUE(log_.Has("failed 4 times. upgrade stop.\n"));
    // Checked again after the thread has ended, so a further try after the last counted one would
    // show.
    EXPECT_EQ(ctl.Seen(row.step), CMicom::kBootloaderRetries + 1);
    EXPECT_TRUE(ctl.Blocks().empty());
    EXPECT_TRUE(board_->HasNode(kImage)) << "the image is kept";
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(micom.GetMicomDC(), 1);
  }
}

TEST_F(Micom, AnEmptyOrOversizedImageIsRefusedBeforeAnyByteIsSent) {
  // The sizes just outside the range on both sides. The window of 30464 bytes is 0x7700, which
  // from the start at 0x8900 reaches up to 0x10000.
  for (size_t size : {size_t{0}, size_t{CMicom::kFlashWindow + 1}}) {
    SCOPED_TRACE(size);
    log_.Clear();
    WriteImage(size);
    Controller ctl(board_.root(), AnswerAll);
    CMicom micom(6, "Micom Driver");
    StartUpgrade(micom);
    ASSERT_TRUE(bbtest::Eventually([&] { return log_.Has("end Upgrade Thread\n"); }, 10000));
    EXPECT_TRUE(log_.Has("firmware file size error:" + std::to_string(size) + " (1 to 30464 bytes)"));
    // The size is checked before the sync, so the bootloader sees no request and the flash is not
    // touched.
    EXPECT_EQ(ctl.Seen(kSyncStep), 0);
    EXPECT_TRUE(board_->HasNode(kImage));
    EXPECT_TRUE(Posted().empty());
  }
}

}  // namespace
