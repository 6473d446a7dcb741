// The core's log: its own messages and everything the machine prints on
// standard output (stdout_to_log.h), line by line through the front end's
// log callback; without one, warnings and errors go to standard error.
#pragma once
#include <libretro.h>

void CoreLog_Use(retro_log_printf_t log);
// The level the machine's lines get from now on: the loader's report is
// RETRO_LOG_INFO, the run-time diagnostics RETRO_LOG_DEBUG.
void CoreLog_MachineLevel(retro_log_level level);
// Sends what the machine has printed so far, a last unfinished line too.
void CoreLog_Flush();
// The machine's last non-empty line so far (a loader's refusal).
const char* CoreLog_LastLine();
// "" as the last line, so that a loader that prints nothing is told apart.
void CoreLog_ForgetLastLine();
// The stream closed (retro_deinit); the next print opens it again.
void CoreLog_Close();

[[gnu::format(printf, 2, 3)]] void CoreLog(retro_log_level level, const char* format, ...);
