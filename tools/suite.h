// korvane-run --suite: a folder of test cartridges in, a verdict table (and
// JUnit XML) out.
//
//   korvane-run --suite DIR [machine options] [--suite-expect FILE]
//               [--junit FILE] [--frames N] [--jobs N] [--timeout SECONDS]
//
// Every .nes file under DIR (recursively, in name order) runs headless to
// its verdict in a korvane-run process of its own (suite_run.h), up to
// --jobs at a time (default: the cores), each stopped after --timeout
// seconds of host time (default 120) and bounded by --frames (default 60 s
// of console time). One line per cartridge, then the totals, on standard
// output; status 0 when every cartridge with an expectation met it, 1 when
// one did not (or the JUnit file could not be written), 2 for bad usage or
// a bad expectation file, 128 + n when signal n stopped the suite.
//
// The expectation file (outside DIR, since a suite folder may be read-only)
// holds lines of
//
//   PATH VERDICT [options]     # comment
//
// PATH relative to DIR as the table prints it, VERDICT one of `pass`,
// `fail CODE`, `hash XXXXXXXX@FRAME` (the frame hash at that frame start,
// for a cartridge that only draws its result) or `skip` (not run), and
// options the machine options that cartridge runs with besides the
// command line's. Without the file every cartridge is expected to pass.
#pragma once

// True when the command line asks for the suite (--suite, or the internal
// --suite-child that runs one of its cartridges).
bool SuiteRequested(int argc, char** argv);
// The suite (or its internal child mode); the program's exit status.
int RunSuite(int argc, char** argv);
