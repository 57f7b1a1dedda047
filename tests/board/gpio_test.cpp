// GPIO lines and the ADC over the board's sysfs GPIO class.
#include <gtest/gtest.h>

#include "gpio/bb_gpio.h"
#include "sim/temp_board.h"

namespace {

using bb::sim::TempBoard;

TEST(Gpio, AnOutputIsDrivenAtItsLevelAsItBecomesOne) {
  TempBoard board;
  bbGpioLine* h = bbGpioInit(363);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(bbGpioSetValue(h, 1), 0);
  EXPECT_EQ(bbGpioDirection(h, 1), 0);
  EXPECT_EQ(board->Node("/sys/class/gpio/gpio363/direction"), "high");
  EXPECT_EQ(board->GpioDirection(363), "out");
  EXPECT_EQ(board->Gpio(363), 1);
  EXPECT_EQ(bbGpioSetValue(h, 7), 0);  // any nonzero level is 1
  EXPECT_EQ(bbGpioSetValue(h, 0), 0);
  EXPECT_EQ(board->NodeWrites("/sys/class/gpio/gpio363/value"), (std::vector<std::string>{"1", "1", "1", "0"}));
  bbGpioDeinit(h);
  // A line claimed without a level first becomes a plain output.
  h = bbGpioInit(195);
  EXPECT_EQ(bbGpioDirection(h, 1), 0);
  EXPECT_EQ(board->Node("/sys/class/gpio/gpio195/direction"), "out");
  EXPECT_EQ(bbGpioDirection(h, 0), 0);
  EXPECT_EQ(board->GpioDirection(195), "in");
  bbGpioDeinit(h);
}

TEST(Gpio, InputsReadTheBoardsLevels) {
  TempBoard board;
  bbGpioLine* key = bbGpioInit(200);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(bbGpioGetValue(key), 1);  // released
  board->SetKey(200, true);
  EXPECT_EQ(bbGpioGetValue(key), 0);
  board->SetNode("/sys/class/gpio/gpio200/value", "x\n");
  EXPECT_EQ(bbGpioGetValue(key), -1);
  bbGpioDeinit(key);
}

TEST(Gpio, AMissingLineIsANullHandleThatEveryCallAccepts) {
  TempBoard board;
  EXPECT_EQ(bbGpioInit(77), nullptr);  // no such line on the board
  EXPECT_EQ(bbGpioInit(-1), nullptr);
  EXPECT_EQ(board->Node("/sys/class/gpio/export"), "77");  // it was asked for
  EXPECT_EQ(bbGpioDirection(nullptr, 1), -1);
  EXPECT_EQ(bbGpioSetValue(nullptr, 1), -1);
  EXPECT_EQ(bbGpioGetValue(nullptr), -1);
  bbGpioDeinit(nullptr);
  bbAdc* adc = bbAdcInit(2);
  EXPECT_NE(adc, nullptr);
  bbAdcDeinit(adc);
  bbAdcDeinit(nullptr);
}

}  // namespace
