// Cheat codes as the user types them, made into the machines' cheats
// (MachineCheat in interface/machine.h):
//   Game Genie, 6 letters  an address in $8000-$FFFF and the value its reads give
//   Game Genie, 8 letters  the same, only while the byte there is the compare
//   AAAA:VV                any address, 4 hex digits, and the value (2)
//   AAAA?CC:VV             the same with the compare CC
// Letters and hex digits in either case.
#pragma once
#include <string>
#include <vector>

#include "interface/machine.h"
#include "scanline/front/upcalls.h"  // AddStartupCheat, StartupCheatList

// One code; false with the reason (not naming the code) when it is none of
// the forms above.
bool ParseCheat(const std::string& code, MachineCheat& out, std::string& why);
// A front end's string of codes joined by '+' (the libretro core's), each
// trimmed of spaces; empty parts dropped.
std::vector<std::string> SplitCheatCodes(const std::string& joined);

// The cheats the programs run with: each -cheat CODE, then those a played
// recording's replay line names; `codes` as typed, for the replay line a
// recording writes.
struct CheatCodes {
  std::vector<std::string> codes;
  CheatList list;
};
extern CheatCodes StartupCheats;
// Adds one (a code already there is not added twice); false with
// "CODE: reason" when it is refused (bad, or past CHEATS_MAX).
bool AddCheatCode(CheatCodes& cheats, const std::string& code, std::string& why);
