// The core's log stream: a stdio stream of our own (fopencookie) whose
// bytes are cut into lines for the log callback. The machine's sources
// print into it through stdout_to_log.h.
#include "libretro/core_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "libretro/stdout_to_log.h"

namespace {

constexpr size_t STREAM_BUFFER = 1 << 16;
// A line longer than this (a runaway print without newline) is sent in
// pieces of this size.
constexpr size_t LINE_LONGEST = 4096;

retro_log_printf_t Log;
retro_log_level MachineLevel = RETRO_LOG_INFO;
FILE* Stream;
std::string Line;  // the unfinished line
std::string Last;  // the last line sent

void Send(retro_log_level level, const char* text, size_t len) {
  if (len == 0) return;  // the machine's blank separator lines
  if (Log) Log(level, "%.*s\n", int(len), text);
  else if (level >= RETRO_LOG_WARN) fprintf(::stderr, "korvane: %.*s\n", int(len), text);
}

ssize_t WriteBytes(void*, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\n') {
      if (!Line.empty()) Last = Line;
      Send(MachineLevel, Line.data(), Line.size());
      Line.clear();
    } else {
      Line += bytes[i];
      if (Line.size() >= LINE_LONGEST) {
        Send(MachineLevel, Line.data(), Line.size());
        Line.clear();
      }
    }
  }
  return ssize_t(n);
}

}  // namespace

FILE* CoreStdout() {
  if (Stream) return Stream;
  cookie_io_functions_t io = {};
  io.write = WriteBytes;
  Stream = fopencookie(nullptr, "w", io);
  if (Stream) setvbuf(Stream, nullptr, _IOFBF, STREAM_BUFFER);
  // Out of memory already: the machine's lines are lost, nothing else.
  if (!Stream) Stream = fopen("/dev/null", "w");
  return Stream ? Stream : ::stderr;
}

int CorePuts(const char* text) {
  FILE* f = CoreStdout();
  return fputs(text, f) < 0 || fputc('\n', f) == EOF ? EOF : 1;
}

void CoreLog_Use(retro_log_printf_t log) { Log = log; }

void CoreLog_MachineLevel(retro_log_level level) {
  CoreLog_Flush();
  MachineLevel = level;
}

void CoreLog_Flush() {
  if (!Stream) return;
  fflush(Stream);
  if (!Line.empty()) Last = Line;
  Send(MachineLevel, Line.data(), Line.size());
  Line.clear();
}

const char* CoreLog_LastLine() { return Last.c_str(); }
void CoreLog_ForgetLastLine() { Last.clear(); }

void CoreLog_Close() {
  CoreLog_Flush();
  if (Stream && Stream != ::stderr) fclose(Stream);
  Stream = nullptr;
  Line = std::string();
  Last = std::string();
}

void CoreLog(retro_log_level level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  Send(level, text, strnlen(text, sizeof text));
}
