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
    // The settings offered as feature options. The overhead is 0 by default: the clock rule is kept
    // exactly unless the user asks for a margin.
    bool ownBook        = true;
    long moveOverheadMs = 0;
};

// Plays the engine's move for the side to move: from the book, else by a timed search during
// which the input is served (commands that must act at once interrupt it, the others are kept
// for after the move); prints the move and any result line. Returns with the engine thread idle.
void thinkAndReply(XboardSession& session, const SearchLimits& limits);
// Whether a command word drops the move being thought about: it changes the game or stops the
// engine.
bool dropsTheMove(const char* word);

// Installs or removes the thinking-output printer, as "post", "nopost" and analysis require.
void updateThinkingOutput(const XboardSession& session);
// The analysis status line ("."): time, nodes, depth, root moves left and in all, current move.
void sendAnalysisStatus();
