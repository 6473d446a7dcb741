// The core options: the machine and the sound. Both are read at a game's
// load and kept for that game (a state's size and format depend on the
// machine), so a change made while a game runs waits for the next load.
// In a front end the console is what a player wants: the core starts on the
// accurate machine (the programs keep the scanline machine as theirs).
#pragma once
#include <libretro.h>

#include "front/machine.h"

constexpr char OPTION_MACHINE[] = "korvane_machine";
constexpr char OPTION_SOUND[] = "korvane_sound";

struct CoreSettings {
  MachineKind machine = MachineKind::Accurate;
  bool sound = true;
};

// Announces the options (retro_set_environment): the v2 interface with its
// categories when the front end has it, else v1, else the plain variables.
void CoreOptions_Announce(retro_environment_t env);
// The values the front end holds now; an option it does not answer keeps
// its default.
CoreSettings CoreOptions_Read(retro_environment_t env);
