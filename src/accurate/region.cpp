// The region choice (region.h): the option, the header, the file's name.
#include "accurate/region.h"

#include <cstring>
#include <string_view>

namespace acc {

namespace {

constexpr uint8_t F7_NES2_MASK = 0x0C, F7_NES2 = 0x08;
constexpr uint8_t NES2_TIMING_MASK = 0x03;  // byte 12
constexpr uint8_t INES_PAL = 0x01;          // byte 9 bit 0

struct NameTag {
  const char* tag;
  Region region;
};
// The tags as the common ROM sets write them, parentheses included.
constexpr NameTag kNameTags[] = {
    {"(Europe)", Region::PAL}, {"(E)", Region::PAL}, {"(PAL)", Region::PAL}, {"(Russia)", Region::DENDY}};

}  // namespace

Region ChooseRegion(const uint8_t header[16], const char* file_name, const Region* forced, std::string& chose) {
  if (forced) {
    chose = "-region";
    return *forced;
  }
  if ((header[7] & F7_NES2_MASK) == F7_NES2) {
    chose = "the NES 2.0 header";
    switch (header[12] & NES2_TIMING_MASK) {
      case 1: return Region::PAL;
      case 3: return Region::DENDY;
      default: return Region::NTSC;  // NTSC, or either
    }
  }
  bool clean = (header[9] & ~INES_PAL) == 0;
  for (int i = 10; i < 16; ++i) clean = clean && header[i] == 0;
  if (clean && (header[9] & INES_PAL)) {
    chose = "the iNES header";
    return Region::PAL;
  }
  if (file_name) {
    std::string_view name(file_name);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    for (const NameTag& t : kNameTags) {
      if (name.find(t.tag) != std::string_view::npos) {
        chose = std::string("the file name's ") + t.tag;
        return t.region;
      }
    }
  }
  chose = "no region given";
  return Region::NTSC;
}

}  // namespace acc
