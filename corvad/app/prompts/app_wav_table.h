// The prompt catalogue as data: the file of every prompt id in each of the
// five language tables, and what each prompt says. No settings are read
// here (GetWavPathByIndex in app_prompts.h picks the language), so the
// build's prompt generator uses the same table.
#pragma once

// Prompt ids 0 to 190.
constexpr int APP_WAV_COUNT = 191;

// The language tables: Korean (the default), English, Chinese, Japanese,
// French. The settings' language selects one of the first four; nothing
// selects the French table.
enum AppWavLanguage { APP_WAV_KOR, APP_WAV_ENG, APP_WAV_CHI, APP_WAV_JAP, APP_WAV_FRE, APP_WAV_LANGUAGES };

// The device path of prompt id in a language table, or null for an id
// outside 0 to 190 (or an unknown table).
const char* AppWavPath(int language, int id);
// What prompt id says ("synth ..." for a synthesised sound), or null.
const char* AppWavText(int id);
