// One cartridge of korvane-run --suite, run to its verdict. The scanline
// machine is process-global state, so the suite runs each cartridge in a
// process of its own: korvane-run itself, in the internal mode
//
//   korvane-run --suite-child ROM [--frames N] [--picture] [machine options]
//
// which loads ROM as korvane-run does, runs it headless from frame start to
// frame start, and writes one record on standard output (the machine's own
// lines go nowhere):
//
//   verdict PASS | FAIL | TIMEOUT | REFUSED | NO VERDICT
//   code N          the result code (FAIL; 0 otherwise)
//   frames N        the frame counter at the stop
//   seconds S       the console time that took
//   hash XXXXXXXX   the frame hash at the stop (--hash's)
//   text T          the cartridge's message, or why there is none ('\'
//                   escapes: \n, \\, \xNN)
//
// Verdicts by what the cartridge does, checked at every frame start:
//   - the $6000 protocol, once $6001-$6003 hold DE B0 61: $6000 is $80
//     while the test runs, $81 when it wants the reset button pressed at
//     least 100 ms later (pressed RESET_DELAY_FRAMES frame starts after the
//     request is seen, as often as asked), else its result code (0 passed),
//     with a zero-terminated text from $6004. Still running at the bound:
//     TIMEOUT.
//   - the older sets' zero-page byte, for a cartridge that never showed the
//     signature: once the cartridge has stopped (the CPU in a JMP to itself,
//     the 2 KB of RAM the same for STILL_FRAMES frame starts), $F8, or $F0
//     when $F8 is 0, holds 1 for passed and the failing step otherwise (0:
//     no result).
//   - otherwise NO VERDICT at the bound.
// --picture: no protocol; the run goes to --frames, for the frame hash.
// Without --frames the bound is 60 s of the machine's console time.
#pragma once
#include <cstdint>
#include <string>

enum class Verdict : uint8_t { Pass, Fail, Timeout, Refused, NoVerdict };

struct VerdictRecord {
  Verdict verdict = Verdict::NoVerdict;
  int code = 0;
  uint32_t frames = 0;
  double seconds = 0;
  uint32_t hash = 0;
  std::string text;
};

const char* VerdictName(Verdict v);
// The record as the child writes it, and back; false on a malformed one.
std::string FormatRecord(const VerdictRecord& r);
bool ParseRecord(const std::string& text, VerdictRecord& out);

// The internal mode: argv[1] is "--suite-child". Exit status 0 once the
// record is written, 2 for bad usage.
int SuiteChild(int argc, char** argv);
