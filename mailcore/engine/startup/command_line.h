// The core's command line. A switch is "-" or "/" and a letter (any case);
// tokens are read in pairs, switch then argument, where the switch takes
// one:
//   -D dir   base directory, when dir exists (at most 127 characters)
//   -E       no fault dialog box          -M   start with the frame minimised
//   -MS x    ignored                      -N   standalone: no directory module
//   -O       start offline                -P n processor affinity mask (decimal)
//   -S, -QS  windowless service           -SW  service with the frame
//   -W       windowless program
// -Q with another letter does nothing; any other letter swallows one token.
// The first token that is not a switch ends the walk.
#pragma once

#include "mailcore/engine/startup/core_state.h"

constexpr int MAX_COMMAND_TOKENS = 49;

// Cuts tail (changed in place) at white space into at most 49 tokens; a token
// that begins with a double quote runs to the next one, both removed.
// Returns the number of tokens.
int split_command_line(char* tail, char* tokens[], int max_tokens);

// Applies the switches of tail to state and, through -D, to the base
// directory. 0, or -1 when a token is not a switch (the switches before it
// keep their effect).
int parse_switches(const char* tail, core_run_state* state);
