// The file list's JSON writer against json-c: a name written straight into
// the reply's buffer reads as json-c would write it.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "record_net_json.h"

TEST(NetJson, StringsAreWrittenAsJsonCWritesThem) {
  const std::string cases[] = {
      "20230704_093015_INF_1.avi", "", "/mnt/mmc/INF", "a\"b\\c", std::string("nul\0x", 5),
      "\b\f\n\r\t", "\x01\x1f\x7f", "caf\xc3\xa9", "</script>",
  };
  for (const std::string& text : cases) {
    json_object* s = json_object_new_string_len(text.data(), static_cast<int>(text.size()));
    std::string want = json_object_to_json_string_ext(s, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    json_object_put(s);
    std::string got;
    NetJsonAppendString(&got, text.data(), text.size());
    EXPECT_EQ(got, want) << text;
  }
}
