// The public test cartridges on the accurate machine, in-process, each to
// its verdict. Optional: skipped when SHARED_ROMS_DIR/accurate is absent.
//
// Most report through PRG RAM: $6001-$6003 = DE B0 61 once the protocol is
// up, then $6000 = $80 while running, $81 when the reset button must be
// pressed (at least 100 ms later), else the result code (0 = passed), with a
// zero-terminated text from $6004.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "accurate/console.h"
#include "acc_support.h"

namespace {

using acc::Console;

const std::string kDir = std::string(SHARED_ROMS_DIR) + "/accurate/";

constexpr uint8_t STATUS_RUNNING = 0x80;
constexpr uint8_t STATUS_RESET = 0x81;
constexpr int RESET_DELAY_FRAMES = 12;  // 200 ms before the button is pressed

struct RomCase {
  const char* path;  // under SHARED_ROMS_DIR/accurate
  int expect;        // the result code at $6000 (0 = passed)
  int max_frames;    // the emulated time the test may take
};

std::ostream& operator<<(std::ostream& o, const RomCase& r) { return o << r.path; }

// clang-format off
const RomCase kStatusRoms[] = {
    {"instr_test-v5/rom_singles/01-basics.nes", 0, 600},
    {"instr_test-v5/rom_singles/02-implied.nes", 0, 1800},
    {"instr_test-v5/rom_singles/03-immediate.nes", 0, 1800},
    {"instr_test-v5/rom_singles/04-zero_page.nes", 0, 1800},
    {"instr_test-v5/rom_singles/05-zp_xy.nes", 0, 3600},
    {"instr_test-v5/rom_singles/06-absolute.nes", 0, 1800},
    {"instr_test-v5/rom_singles/07-abs_xy.nes", 0, 3600},
    {"instr_test-v5/rom_singles/08-ind_x.nes", 0, 1800},
    {"instr_test-v5/rom_singles/09-ind_y.nes", 0, 1800},
    {"instr_test-v5/rom_singles/10-branches.nes", 0, 1800},
    {"instr_test-v5/rom_singles/11-stack.nes", 0, 1800},
    {"instr_test-v5/rom_singles/12-jmp_jsr.nes", 0, 600},
    {"instr_test-v5/rom_singles/13-rts.nes", 0, 600},
    {"instr_test-v5/rom_singles/14-rti.nes", 0, 600},
    {"instr_test-v5/rom_singles/15-brk.nes", 0, 600},
    {"instr_test-v5/rom_singles/16-special.nes", 0, 600},
    {"instr_test-v5/official_only.nes", 0, 7200},
    {"instr_test-v5/all_instrs.nes", 0, 9000},
    {"instr_timing/rom_singles/1-instr_timing.nes", 0, 3600},
    {"instr_timing/rom_singles/2-branch_timing.nes", 0, 1200},
    {"cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 0, 1200},
    {"cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", 0, 1200},
    {"cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 0, 1200},
    {"cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 0, 1200},
    {"cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/06-suppression.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 0, 1200},
    {"ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 0, 1200},
    {"mmc3_test_2/rom_singles/1-clocking.nes", 0, 600},
    {"mmc3_test_2/rom_singles/2-details.nes", 0, 600},
    {"mmc3_test_2/rom_singles/3-A12_clocking.nes", 0, 600},
    {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 600},
    {"mmc3_test_2/rom_singles/5-MMC3.nes", 0, 600},
    {"apu_test/rom_singles/1-len_ctr.nes", 0, 1200},
    {"apu_test/rom_singles/2-len_table.nes", 0, 1200},
    {"apu_test/rom_singles/3-irq_flag.nes", 0, 1200},
    {"apu_test/rom_singles/4-jitter.nes", 0, 1200},
    {"apu_test/rom_singles/5-len_timing.nes", 0, 1200},
    {"apu_test/rom_singles/6-irq_flag_timing.nes", 0, 1200},
    {"apu_test/rom_singles/7-dmc_basics.nes", 0, 1200},
    {"apu_test/rom_singles/8-dmc_rates.nes", 0, 1200},
};
// clang-format on

// The older picture-processor cartridges (sprite_hit_tests_2005.10.05,
// blargg_ppu_tests_2005.09.15b) print their code on screen and keep it in
// a zero-page byte: the number of the test running, then 1 once all have
// passed (a failing test leaves its own number there).
struct CodeRomCase {
  const char* path;  // under SHARED_ROMS_DIR/accurate
  uint16_t addr;     // the result byte
  int max_frames;
};

std::ostream& operator<<(std::ostream& o, const CodeRomCase& r) { return o << r.path; }

constexpr uint8_t CODE_PASSED = 1;

// clang-format off
const CodeRomCase kCodeRoms[] = {
    {"sprite_hit_tests_2005.10.05/01.basics.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/02.alignment.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/03.corners.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/04.flip.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/05.left_clip.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/06.right_edge.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/07.screen_bottom.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/08.double_height.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/10.timing_order.nes", 0xF8, 300},
    {"sprite_hit_tests_2005.10.05/11.edge_timing.nes", 0xF8, 300},
    {"blargg_ppu_tests_2005.09.15b/palette_ram.nes", 0xF0, 300},
    {"blargg_ppu_tests_2005.09.15b/power_up_palette.nes", 0xF0, 300},
    {"blargg_ppu_tests_2005.09.15b/sprite_ram.nes", 0xF0, 300},
    {"blargg_ppu_tests_2005.09.15b/vbl_clear_time.nes", 0xF0, 300},
    {"blargg_ppu_tests_2005.09.15b/vram_access.nes", 0xF0, 300},
};
// clang-format on

using acc_test::ReadFile;

std::string TextAt(const Console& c, uint16_t addr) {
  std::string s;
  for (uint8_t ch; s.size() < 400 && (ch = acc::Peek(c, addr)) != 0; ++addr) s += char(ch);
  return s;
}

// A test's name from its cartridge's path.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
  std::string n = i.param.path;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

bool ProtocolUp(const Console& c) {
  return acc::Peek(c, 0x6001) == 0xDE && acc::Peek(c, 0x6002) == 0xB0 && acc::Peek(c, 0x6003) == 0x61;
}

// A cartridge of the table on a console of its own (the test skips when
// the file is not there).
template <class Case>
class PublicRom : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const std::string& path = this->GetParam().path;
    std::vector<uint8_t> file = ReadFile(kDir + path);
    if (file.empty()) GTEST_SKIP() << kDir << path << " is not there";
    std::string why;
    ASSERT_TRUE(m.Load(file, why)) << why;
    c = m.c.get();
  }
  acc_test::Machine m;
  Console* c = nullptr;
};

class AccStatusRom : public PublicRom<RomCase> {};

TEST_P(AccStatusRom, Passes) {
  const RomCase& rc = GetParam();

  int frame = 0, reset_at = -1, last_reset = -RESET_DELAY_FRAMES;
  int status = -1;
  for (; frame < rc.max_frames; ++frame) {
    acc::ConsoleRunFrame(*c, 0, 0);
    if (reset_at >= 0 && frame >= reset_at) {
      acc::ConsoleReset(*c);
      reset_at = -1;
      last_reset = frame;
      continue;
    }
    if (!ProtocolUp(*c)) continue;
    uint8_t st = acc::Peek(*c, 0x6000);
    if (st == STATUS_RESET) {
      if (reset_at < 0 && frame > last_reset + 2) reset_at = frame + RESET_DELAY_FRAMES;
    } else if (st < STATUS_RUNNING) {
      status = st;
      break;
    }
  }
  std::string text = ProtocolUp(*c) ? TextAt(*c, 0x6004) : "(no status protocol)";
  ASSERT_GE(status, 0) << rc.path << ": no verdict after " << frame << " frames; $6000="
                       << int(acc::Peek(*c, 0x6000)) << "\n" << text;
  EXPECT_EQ(status, rc.expect) << rc.path << ":\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Public, AccStatusRom, ::testing::ValuesIn(kStatusRoms),
                         CaseName<RomCase>);

class AccCodeRom : public PublicRom<CodeRomCase> {};

TEST_P(AccCodeRom, Passes) {
  const CodeRomCase& rc = GetParam();
  int frame = 0;
  for (; frame < rc.max_frames && acc::Peek(*c, rc.addr) != CODE_PASSED; ++frame) acc::ConsoleRunFrame(*c, 0, 0);
  EXPECT_EQ(acc::Peek(*c, rc.addr), CODE_PASSED) << rc.path << ": code " << int(acc::Peek(*c, rc.addr))
                                                 << " after " << frame << " frames (the failing test's number)";
}

INSTANTIATE_TEST_SUITE_P(Public, AccCodeRom, ::testing::ValuesIn(kCodeRoms),
                         CaseName<CodeRomCase>);

}  // namespace
