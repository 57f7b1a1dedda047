// The generated resources' map: build/<preset>/res/images.csv beside the
// programs (path, index, colour, size of every picture).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvistest {

struct ResourceEntry {
  std::string path;  // device path
  int index = -1;    // -1: a wallpaper
  uint32_t colour = 0;
  int width = 0, height = 0;
};
inline std::string ResourceDir() {
  const char* bin = std::getenv("BB_BIN_DIR");
  std::string dir = bin != nullptr ? bin : ".";
  return dir.substr(0, dir.rfind('/')) + "/res";
}
inline std::vector<ResourceEntry> ResourceMap() {
  std::vector<ResourceEntry> out;
  std::ifstream f(ResourceDir() + "/images.csv");
  std::string line;
  std::getline(f, line);  // the header
  while (std::getline(f, line)) {
    std::stringstream row(line);
    ResourceEntry e;
    std::string index, colour, w, h;
    std::getline(row, e.path, ',');
    std::getline(row, index, ',');
    std::getline(row, colour, ',');
    std::getline(row, w, ',');
    std::getline(row, h, ',');
    e.index = std::atoi(index.c_str());
    e.colour = static_cast<uint32_t>(std::strtoul(colour.c_str() + 1, nullptr, 16));
    e.width = std::atoi(w.c_str());
    e.height = std::atoi(h.c_str());
    out.push_back(e);
  }
  return out;
}
// The entry of image index.
inline ResourceEntry Resource(int index) {
  for (const auto& e : ResourceMap()) {
    if (e.index == index) return e;
  }
  return {};
}

}  // namespace corvistest
