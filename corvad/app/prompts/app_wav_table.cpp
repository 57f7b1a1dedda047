/*
 * Joins the compiled-in prompt list with the folder rules to give a full device path for each id
 * in each language table. The list's order is checked at build time, so an id serves directly as
 * an array index. The paths are built on the first path lookup and stay until the program ends, so
 * callers get pointers they must not free.
 */
#include "app/prompts/app_wav_table.h"

#include <string>

namespace {

enum Folder { LANG, KOR_ROOT, SAFECAM, FEET, YARDS, METERS, MPH, KMH, UPGRADE };

struct Prompt {
  int id;
  Folder folder;
  const char* file;
  const char* text;
};

constexpr Prompt kPrompts[] = {
#define BB_PROMPT(id, folder, file, text) {id, folder, file, text},
#include "app/prompts/app_prompt_table.def"
#undef BB_PROMPT
};

// Stops at the first id that is out of step, and the final count catches a list that is too short
// or too long. AppWavText relies on this when it indexes kPrompts by id.
constexpr bool InIdOrder() {
  int i = 0;
  for (const Prompt& p : kPrompts) {
    if (p.id != i++) return false;
  }
  return i == APP_WAV_COUNT;
}
static_assert(InIdOrder(), "the prompt table lists the ids 0 to 190 in order");

// Indexed by AppWavLanguage, so the order must follow that enum; the array size alone would not
// reveal a swap.
constexpr const char* kLanguageFolders[APP_WAV_LANGUAGES] = {"kor", "eng", "chi", "jap", "fre"};
constexpr const char* kResource = "/mnt/blackbox/res/tavenor_wifi_no_lcd";

// Each folder ends in a slash because the file name is appended directly. The safecam folders
// ignore the language, so those prompts share one file across the tables.
std::string FolderOf(Folder folder, int language) {
  const std::string lang = kLanguageFolders[language];
  const std::string safecam = std::string(kResource) + "/safecam_qlm/wav/";
  switch (folder) {
    case LANG: return std::string(kResource) + "/wav/" + lang + "/";
    // Korean files lie in wav/ itself, other languages one level down: English gives wav/eng/.
    case KOR_ROOT: return std::string(kResource) + "/wav/" + (language == APP_WAV_KOR ? "" : lang + "/");
    case SAFECAM: return safecam;
    case FEET: return safecam + "distance_unit/feets/";
    case YARDS: return safecam + "distance_unit/yards/";
    case METERS: return safecam + "distance_unit/meters/";
    case MPH: return safecam + "speed_unit/mph/";
    case KMH: return safecam + "speed_unit/kmh/";
    case UPGRADE: return "/mnt/blackbox/upgrade/" + lang + "/";
  }
  return "";
}

// The five tables, built once and never changed afterwards.
struct Tables {
  std::string path[APP_WAV_LANGUAGES][APP_WAV_COUNT];
  Tables() {
    for (int lang = 0; lang < APP_WAV_LANGUAGES; ++lang) {
      for (const Prompt& p : kPrompts) path[lang][p.id] = FolderOf(p.folder, lang) + p.file;
    }
  }
};

// A function-local static is constructed once, on the first call, even when several threads arrive
// together.
const Tables& T() {
  static const Tables tables;
  return tables;
}

}  // namespace

const char* AppWavPath(int language, int id) {
  if (language < 0 || language >= APP_WAV_LANGUAGES || id < 0 || id >= APP_WAV_COUNT) return nullptr;
  return T().path[language][id].c_str();
}

const char* AppWavText(int id) { return id >= 0 && id < APP_WAV_COUNT ? kPrompts[id].text : nullptr; }
