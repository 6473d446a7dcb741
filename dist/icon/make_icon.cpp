// korvane_make_icon DRAWING SIZE OUT.png: the icon drawn in DRAWING (a
// text file: `c = RRGGBB` lines give each letter its colour, '.' is
// transparent, then one line of letters per row, as many rows as columns)
// as a SIZE x SIZE RGBA PNG, each drawn pixel a square of SIZE / width.
// The build makes the installed icons with it, so the drawings are the
// icons' only source.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int SIZE_MAX_PIXELS = 1024;

struct Drawing {
  std::map<char, uint32_t> colours;  // 0xRRGGBB
  std::vector<std::string> rows;
};

int Fail(const std::string& why) {
  fprintf(stderr, "korvane_make_icon: %s\n", why.c_str());
  return 1;
}

bool IsColourLine(const std::string& line) { return line.size() >= 3 && line[1] == ' ' && line[2] == '='; }

bool Read(const char* path, Drawing& d, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = std::string(path) + ": " + strerror(errno);
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = std::string(path) + ":" + std::to_string(n) + ": ";
    if (line.empty() || line[0] == '#') continue;
    if (IsColourLine(line)) {
      char* end = nullptr;
      const char* hex = line.c_str() + 3;
      while (*hex == ' ') ++hex;
      const unsigned long rgb = strtoul(hex, &end, 16);
      if (end - hex != 6 || *end || line[0] == '.') {
        why = where + "a colour line is `c = RRGGBB`, c not '.'";
        return false;
      }
      d.colours[line[0]] = uint32_t(rgb);
      continue;
    }
    for (char c : line)
      if (c != '.' && !d.colours.count(c)) {
        why = where + "letter '" + std::string(1, c) + "' has no colour";
        return false;
      }
    if (!d.rows.empty() && line.size() != d.rows[0].size()) {
      why = where + "a row of " + std::to_string(line.size()) + " pixels, the first has " +
            std::to_string(d.rows[0].size());
      return false;
    }
    d.rows.push_back(line);
  }
  if (d.rows.empty() || d.rows.size() != d.rows[0].size()) {
    why = std::string(path) + ": the drawing is not square";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: korvane_make_icon DRAWING SIZE OUT.png");
  Drawing d;
  std::string why;
  if (!Read(argv[1], d, why)) return Fail(why);
  const int width = int(d.rows.size());
  char* end = nullptr;
  const long size = strtol(argv[2], &end, 10);
  if (end == argv[2] || *end || size < width || size > SIZE_MAX_PIXELS || size % width != 0)
    return Fail(std::string("size ") + argv[2] + ": a multiple of the drawing's " + std::to_string(width) +
                " pixels, at most " + std::to_string(SIZE_MAX_PIXELS));
  const int scale = int(size) / width;
  std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const char c = d.rows[size_t(y / scale)][size_t(x / scale)];
      uint8_t* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
      if (c == '.') continue;  // transparent black
      const uint32_t rgb = d.colours[c];
      p[0] = uint8_t(rgb >> 16);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb);
      p[3] = 0xFF;
    }
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(size);
  img.height = png_uint_32(size);
  img.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&img, argv[3], 0, rgba.data(), 0, nullptr))
    return Fail(std::string(argv[3]) + ": " + img.message);
  return 0;
}
