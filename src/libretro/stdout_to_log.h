// Forced into every machine source compiled for the core (-include): the
// machine prints its loader report and its run-time diagnostics on standard
// output, which in a front end's process belongs to the front end. Here
// those calls write to the core's log stream instead (core_log.h), and
// nothing of the process's own stdout is touched: not its buffer, not its
// descriptor, not the `stdout` variable.
#pragma once
#include <cstdio>

FILE* CoreStdout();
int CorePuts(const char* text);

#undef stdout
#define stdout (CoreStdout())
#define printf(...) fprintf(stdout, __VA_ARGS__)
#define vprintf(format, args) vfprintf(stdout, format, args)
#define puts(text) CorePuts(text)
#define putchar(c) fputc(c, stdout)
