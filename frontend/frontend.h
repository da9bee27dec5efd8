// The xboard front end: the start-up hand-shake, the command loop and the engine's reply. It reads
// words, calls the engine's operations and prints; everything here runs on the command thread.
#pragma once

#include "position/types.h"

#include <cstdio>

// Whether a position has been set up, so that the engine may think or accept moves.
extern bool positionReady;

extern bool bookMovePlayed;
// Plays the engine's move for the side to move: from the book, else by a timed search; prints
// the move and any result line. Returns with the engine thread idle and engineState waitState.
void thinkAndReply();

// The command loop, reading from any stdio stream (the engine passes stdin).
void startUp(FILE* input);
void commandLoop(FILE* input);
