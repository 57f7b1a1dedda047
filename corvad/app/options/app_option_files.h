// The start option files as one table, read in its order at every usable
// card's insert (AppStartOptionCheck): per file its name and place, the
// value lines it reads with their defaults, and its effect. A present file
// that cannot be read acts with its row's defaults.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/options/app_option_read.h"

enum class APP_OPTION_PLACE { kConfig, kRoot, kIspConfig };

// What one row's effect is handed.
struct APP_OPTION_READ {
  bool present;
  std::string path;  // device path ("" for the row without a file)
  int lines;         // value lines the file had (up to the row's count)
  int32_t values[6]; // each line's value, the row's default where a line is missing
};

struct APP_OPTION_LINE {
  app_options::Value kind;
  int32_t def;
};

struct APP_OPTION_FILE {
  const char* name;  // null: a step without a file
  APP_OPTION_PLACE place;
  APP_OPTION_LINE lines[6];  // the value lines read, in order, until kNone
  void (*effect)(const APP_OPTION_READ& read);
};

// The table, in the order of reading.
const APP_OPTION_FILE* AppOptionFiles(size_t* count);
