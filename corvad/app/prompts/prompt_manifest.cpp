// Lists every prompt file of the four selectable languages for the build's
// prompt generator: one line per file, its path below /mnt/blackbox and
// what it says, separated by a tab. Fails when one file would have to say
// two things.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/prompts/app_wav_table.h"

int main() {
  static const char kBase[] = "/mnt/blackbox/";
  std::map<std::string, std::string> files;
  for (int lang : {APP_WAV_KOR, APP_WAV_ENG, APP_WAV_CHI, APP_WAV_JAP}) {
    for (int id = 0; id < APP_WAV_COUNT; ++id) {
      std::string path = AppWavPath(lang, id);
      std::string text = AppWavText(id);
      if (path.compare(0, sizeof kBase - 1, kBase) != 0) {
        std::fprintf(stderr, "prompt %d: %s is not below %s\n", id, path.c_str(), kBase);
        return 1;
      }
      auto [it, added] = files.emplace(path.substr(sizeof kBase - 1), text);
      if (!added && it->second != text) {
        std::fprintf(stderr, "prompt %d: %s says both \"%s\" and \"%s\"\n", id, path.c_str(), it->second.c_str(),
                     text.c_str());
        return 1;
      }
    }
  }
  for (const auto& [path, text] : files) std::printf("%s\t%s\n", path.c_str(), text.c_str());
  return 0;
}
