// What the image viewer decodes of a card's files: a PNG, JPEG or BMP
// picture of at most 16 MB whose header claims at most 4096 x 4096 pixels.
// Anything else stays undecoded, as the card's files are outside input and
// a picture claiming a huge size would take the screen's memory.
#pragma once
#include <cstdint>
#include <string>

constexpr int64_t kImageMaxFileBytes = 16 * 1024 * 1024;
constexpr uint32_t kImageMaxSide = 4096;

// The size a PNG, JPEG or BMP file claims in its header; false for another
// or a broken header.
bool ImageHeaderSize(const std::string& file, uint32_t* width, uint32_t* height);
// True when the file may be decoded; otherwise *why says why not.
bool ImageWithinLimits(const std::string& file, std::string* why);
