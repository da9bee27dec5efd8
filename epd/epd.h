// EPD operations in a set-up text ("bm" best move, "am" avoid move) and the reader of standard
// algebraic notation they use. Command thread, during set-up.
#pragma once

#include "position/position.h"

// The operation's move once resolved; 0 when the text had none.
extern Move avoidMove;
extern Move bestMoveTarget;

void resetEpdOperations();
// Looks for an "am"/"bm" operation in the text after the FEN fields.
void scanEpdOperations(const char* text);
// Reads the operation's move on the finished position; false (after printing a warning) when the
// move cannot be read.
bool resolveEpdOperations();

// The move that SAN text names in the current position, or 0. Legality is not examined.
Move parseSan(const char* text);
// The move of the piece named by text[0] to target from among allowed squares, or 0 unless there
// is exactly one candidate.
Move sanPieceMove(const char* text, Square target, Bitboard allowed);
