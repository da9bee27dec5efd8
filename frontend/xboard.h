// The xboard session's files share these: commands.cpp (the hand-shake and the command table),
// reply.cpp (the engine's turn and its result lines) and thinking.cpp (thinking output and the
// analysis status). Private to this folder; everything runs on the command thread except the
// thinking output.
#pragma once

#include "engine/engine.h"
#include "frontend/frontend.h"

// The session's state, the command thread's alone.
struct XboardSession {
    CommandInput& in;
    InputReader&  reader;
    // As level, time, st and sd left them.
    SearchLimits limits;
    // Force mode: moves are only played, not answered. The session starts in it; "new" leaves it.
    bool forceMode = true;
    // Analysis: the engine searches the game's position without end and never moves.
    bool analyzing     = false;
    bool postThinking  = false;
    bool quitRequested = false;
    bool paused        = false; // "pause": analysis waits for "resume"
    // "white" and "black" set the side to move only once something needs the game: interfaces
    // send "black ... white" around a clock update, which must leave the game as it was.
    int pendingSide = -1;
    // "hard": after its move the engine plays the reply it expects on its own board and searches
    // on, until the opponent's move shows whether it guessed right. ponderMove is that reply while
    // the engine ponders, 0 otherwise.
    bool ponder     = false;
    Move ponderMove = 0;
    // "exclude": root moves the engine may not choose, in the position they were made in (the
    // game's position serial excludedAt). Any other position has none, also the same one reached
    // again: the interface shows a new position with every move included.
    std::vector<Move> excludedMoves {};
    uint64_t          excludedAt = 0;
};

// Plays the engine's move for the side to move: from the book, else by a timed search during
// which the input is served (commands that must act at once interrupt it, the others are kept
// for after the move); prints the move and any result line. With takeOverPonderSearch the search
// is the ponder search already running. Returns with the engine thread idle, or pondering on the
// expected reply when the session ponders.
void thinkAndReply(
    XboardSession& session, const SearchLimits& limits, bool takeOverPonderSearch = false);
// Ends pondering: the ponder search stops and the expected reply is taken back off the board.
// Nothing happens when the engine is not pondering.
void stopPondering(XboardSession& session);
// Whether a command word drops the move being thought about: it changes the game or stops the
// engine.
bool dropsTheMove(const char* word);

// Installs or removes the thinking-output printer, as "post", "nopost" and analysis require.
void updateThinkingOutput(const XboardSession& session);
// The thinking lines from here on are a new search's: the engine's own (0), or a ponder search on
// `reply`, whose lines lead with it.
void showLinesOf(Move reply);
// The last thinking line before a move is the move's own, as interfaces record it as the move's
// evaluation: shows the answer's line unless it was the last shown (after several lines the last
// is the worst; after a ponder hit the last was a ponder line, or none came after the hit).
void showAnswerLine(const XboardSession& session, const TurnResult& answer);
// The analysis status line ("."): time, nodes, depth, root moves left and in all, current move.
void sendAnalysisStatus();
