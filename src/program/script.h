// Input scripts and recordings: what the joypads held and which slots were
// saved and loaded, frame by frame, as plain text that korvane-run replays.
//
//   FRAME PAD1 PAD2   from this frame start on, hold these button masks
//                     (hex 00..FF, bit 0 A .. bit 7 Right)
//   FRAME save N      save slot N (1..9)
//   FRAME load N      load slot N (1..9)
//   FRAME reset       press the console's reset button
//   FRAME end         quit (the last line of the file)
//   # to the end of the line is a comment; blank lines are skipped
//
// FRAME is the machine's frame counter (Vnes.frame_count) at a frame start,
// decimal. Lines are taken in file order and each acts once, at the first
// frame start whose counter is at least its FRAME. A load sets the counter to
// the snapshot's and the following lines are compared with that, so FRAME
// may go down on the line after a load; anywhere else it must not.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "program/outfile.h"

enum class ScriptOp : uint8_t { Pads, Save, Load, End, Reset };

struct ScriptLine {
  uint32_t frame;
  ScriptOp op;
  uint8_t pad1, pad2;  // Pads
  uint8_t slot;        // Save, Load: 1..9
  int line;            // line number in the file, from 1
};

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

// Reads a script file into `out`. On a bad line returns false with `error`
// set to "NAME:LINE: reason" (NAME is `path` as given); a file that cannot
// be read gives "NAME: reason".
// The file's text, when `text` is given, for Script_MadeOn.
bool Script_Read(const char* path, std::vector<ScriptLine>& out, std::string& error, std::string* text = nullptr);
// The same on text already in memory; `name` is used in the messages.
bool Script_Parse(const std::string& text, const char* name, std::vector<ScriptLine>& out,
                  std::string& error);

// The machine a recording was made on, from its replay comment
// ("# replay: korvane-run ROM --input FILE [options]", which the window's
// -record writes): the accurate one when that line holds the word
// -accurate, else the scanline one. A file without the line (a script
// written by hand) names neither, and plays on both.
enum class ScriptMachine { Unnamed, Scanline, Accurate };
ScriptMachine Script_MadeOn(const std::string& text);
// True when the file names the other machine than the one running
// (`accurate`): such a recording is refused unless the user says it is
// meant.
bool Script_OfOtherMachine(const std::string& text, bool accurate);
// The same for the machine that its option picks (MachineInfo::option).
bool Script_OfOtherMachine(const std::string& text, const char* option);
// The region a recording was made on, from its replay comment: the word
// after -region there ("" for none, or ntsc: NTSC, as MachineInfo::region
// names it); false without the line (a script written by hand plays on any).
bool Script_Region(const std::string& text, std::string& region);
// Why a recording made on region `made_on` does not play on a machine of
// region `running` (both as MachineInfo::region names them); "" when it does.
std::string Script_RegionRefusal(const std::string& made_on, const char* running);
// The cartridge a recording was made of: the CRC-32 of the whole file, from
// its "# cartridge-crc32: XXXXXXXX" line (false: an older recording without
// one). Script_FileCrc is that of a file as read (false: not readable).
bool Script_CartridgeCrc(const std::string& text, uint32_t& crc);
bool Script_FileCrc(const char* path, uint32_t& crc);
// The battery memory a recording starts from: the file after --srm-in on
// that line ("" when it names none), which the window's -record writes
// beside the recording for a battery cartridge.
std::string Script_StartBattery(const std::string& text);
// The cheat codes the replay line names (each after -cheat), which a replay
// runs with.
std::vector<std::string> Script_Cheats(const std::string& text);

// ---------------------------------------------------------------------------
// Player
// ---------------------------------------------------------------------------

// At every frame start, call Script_Next with the current frame counter
// until it answers nullptr, and act on each line it hands out: a Save or
// Load line is done right away (so the counter passed next is the one after
// the load), an End line means quit. pad1/pad2 then hold the masks for the
// frame (Pad lines are applied to them by Script_Next).
struct ScriptPlayer {
  const std::vector<ScriptLine>* lines = nullptr;
  size_t next = 0;
  uint8_t pad1 = 0, pad2 = 0;
};

void Script_Play(ScriptPlayer& p, const std::vector<ScriptLine>& lines);
// The next line due at counter `frame`, handed out once, or nullptr.
const ScriptLine* Script_Next(ScriptPlayer& p, uint32_t frame);
// True when every line has been handed out.
bool Script_Done(const ScriptPlayer& p);

// ---------------------------------------------------------------------------
// Recorder
// ---------------------------------------------------------------------------

// Writes a file that the reader takes and the player turns back into the
// same pads and actions at the same frame starts. At every frame start, in
// this order: Script_RecordPads with the counter and the masks the frame
// will read (a line is written only when they change), then for every save
// or load Script_RecordSlot with the counter just before it is done (after a
// load the counter is the snapshot's). At quit Script_RecordEnd with the
// counter of the frame start where the quit was seen. Every line is flushed
// at once, so a recording cut short still replays up to where it stopped;
// the masks are written again at least every SCRIPT_PADS_REPEAT frames, so
// that the replay of a file without an end line (a killed program) runs to
// within a second of where it was cut.
constexpr uint32_t SCRIPT_PADS_REPEAT = 60;
struct ScriptRecorder {
  FILE* file = nullptr;        // out.file while recording
  OutFile out;                 // beside the target until placed
  uint8_t pad1 = 0, pad2 = 0;  // last masks written (a fresh machine holds none)
  uint32_t pads_frame = 0;     // counter of the last mask line
  bool failed = false;         // a write failed
};

// Creates `path` and writes a comment line naming `cartridge` (may be
// null) and one with its CRC-32. False (errno set) if the file cannot be
// created. The file is written beside `path` until Script_RecordPlace or
// Script_RecordEnd puts it there: an existing file stays as it was until
// then (program/outfile.h).
bool Script_RecordStart(ScriptRecorder& r, const char* path, const char* cartridge);
// Puts the recording in place; later lines go there. False (errno set).
bool Script_RecordPlace(ScriptRecorder& r);
// A comment line: "# " and `text` (one line).
void Script_RecordComment(ScriptRecorder& r, const char* text);
void Script_RecordPads(ScriptRecorder& r, uint32_t frame, uint8_t pad1, uint8_t pad2);
// A slot outside 1..9 is not recorded (no save or load happens for it).
void Script_RecordSlot(ScriptRecorder& r, uint32_t frame, bool save, int slot);
// A reset, with the counter it was pressed at (before the slot lines of
// the same frame start: a reset is carried out first).
void Script_RecordReset(ScriptRecorder& r, uint32_t frame);
// Writes the end line and closes the file. False if any write failed.
bool Script_RecordEnd(ScriptRecorder& r, uint32_t frame);
