// Each test runs on a board root of its own: the process's root is a fresh
// temporary folder (the board reads BB_SIM_ROOT once), and every test
// starts from an empty /mnt with a card present and nothing in memory.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace settings_test {

constexpr const char* kModel = "KT-71A";

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string root;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Runs fn in a child process and returns its exit status (the child ends
// with _exit, so it never tears down the parent's board root); -1 when it
// did not exit, or has not within deadlineMs (then it is killed).
int InChild(const std::function<int()>& fn, int deadlineMs = 0);

}  // namespace settings_test
