// The engine below the protocol front ends: start-up, the set-up of a game, the game's moves, the
// clock rules, and the engine thread with its hand-overs. The command thread calls all of this;
// the engine thread only runs the search it is handed.
//
// Hand-over: the command thread touches the position only while the engine thread is idle. Every
// function here that starts or ends a search says when it returns.
#pragma once

#include "search/search.h"

#include <condition_variable>
#include <mutex>
#include <thread>

constexpr char engineName[]    = "Quelta";
constexpr char engineVersion[] = "1.1";

// ---------------------------------------------------------------------------------------------
// Start-up: every table the engine reads, built once, and an empty transposition table. The
// program, the tools, the tests and the fuzz targets call it first; later calls do nothing.
void initEngine();

// ---------------------------------------------------------------------------------------------
// Set-up and game moves.

// Replaces the game by a FEN text (leading blanks allowed; EPD operations may follow the four
// fields): reads it, clears the table, loads the book when asked, gives searched entries their
// age, resolves the EPD operations and forgets the search's memory of other positions. False when
// the text is rejected; the previous game is then left unchanged. *bookFailed (when given) is set
// to whether the book was asked for and could not be loaded: the caller tells the user.
bool setPosition(const char* text, bool loadBook, bool* bookFailed = nullptr);
// The book file setPosition loads: bookFileName in the working directory unless the interface
// names another. False, with the name unchanged, when the path is too long.
constexpr size_t bookPathCapacity = 4096;
extern char      openingBookFile[bookPathCapacity];
bool             setOpeningBookFile(const char* path);

// Plays one move of the game (false, and nothing done, for the zero move), takes the game
// snapshot, clears the history counters and logs the new key.
bool applyGameMove(Move m);

// The interface sets the side to move directly. A real change invalidates what belonged to the
// other side: the en passant square and the history, whose parity no longer fits. The game
// then starts again from here: no move before it can be taken back.
void setSideToMove(Color side);

// Starts the game's record at the current position, which was set up from text.
void recordSetUp(const char* text);
// Takes back the last `plies` moves of the game: position, game snapshot and history exactly as
// they were before those moves; the table keeps what it learnt. False, with nothing changed, when
// the game since its set-up holds fewer moves.
bool takeBackMoves(int plies);
int  gameMovesPlayed();

// ---------------------------------------------------------------------------------------------
// Time control, written by the front end's clock commands and read by timedSearch.

extern uint32_t movesPerControl;
extern uint32_t incrementMs;
extern uint32_t moveBudgetMs;
// Milliseconds left on the engine's own clock at the last clock report; the waits are capped so
// that they never spend the whole of it.
extern uint32_t clockRemainingMs;
extern bool     clockKnown;
// An outer bound on every wait for a search, whatever the budget; unbounded in play. Harnesses that
// drive the command loop at high speed (the fuzzers) lower it.
extern uint32_t thinkingLimitMs;

// A control without a usable move count ("level 0 ...") is played as this many moves a control.
constexpr uint32_t defaultMovesPerControl = 40;

// A new control: moves per control (anything outside 1..10000 means the default) and the
// increment in seconds (negative, NaN or absent is none; at most a day).
void setTimeControl(long moves, double incrementSeconds);
// The engine's own clock: the budget of the next move, and the cap on every wait.
void setClock(long centiseconds);
// The budget a clock of this many centiseconds gives: its share of the moves per control, one
// second held back once two remain, plus the increment.
uint32_t budgetFromClock(long centiseconds);
// The clock in milliseconds, as UCI's "go" reports it: the engine's remaining time, its increment,
// and the moves to the next control (0 or less: the default share). The interface's latency,
// overheadMs, is kept back from the remaining time; then the rules of setTimeControl and setClock.
void setClockMs(long remainingMs, long incrementPerMoveMs, long movesToGo, long overheadMs);
// No clock: the next searches end by their own limits, or when stopped.
void clearClock();
// The first search after the book gets up to three times the budget.
void extendBudgetAfterBook();
// How long a move may take at most: a quarter of the remaining clock (at least 50 ms) stays
// untouched, since the increment only arrives after the move.
uint32_t thinkingCapMs();

// "st": a fixed time for every move (0: the clock rules apply). "sd": the deepest iteration.
extern uint32_t fixedMoveMs;
extern int      searchDepthLimit;

// How the command thread waits for a search: up to timeoutMs for the engine thread to go idle;
// true when it did. Front ends pass one that serves their input meanwhile.
using SearchWait = bool (*)(uint32_t timeoutMs);
bool waitUntilIdle(uint32_t timeoutMs);

// Searches the current position until the search ends by itself or the budget is spent. Returns
// once the engine thread has stopped searching; the result is in bestMove and bestScore, and
// returnToIdle must follow before the position changes.
void timedSearch(SearchWait wait = waitUntilIdle);
// The end of a move's budget (on the command thread): the search finishes its iteration, gets
// extra time while a failed-low iteration is re-searched, and is then stopped. Returns once the
// engine thread has stopped searching. extraCapMs bounds the extra wait.
void finishSearch(uint32_t extraCapMs, SearchWait wait = waitUntilIdle);

// ---------------------------------------------------------------------------------------------
// The engine thread and the three events that hand the position back and forth. The command
// thread writes engineState and signals; the engine thread dispatches on the state. Either the
// engine thread searches and the command thread waits, or the other way round.

// A Win32-style event: manual-reset events stay signalled until reset; auto-reset events release
// one wait and clear themselves.
struct Event {
    explicit Event(bool manual = false)
        : manualReset(manual) { }
    std::mutex              mutex;
    std::condition_variable changed;
    bool                    signalled = false;
    const bool              manualReset;
};

void setEvent(Event& event);
void resetEvent(Event& event);
// Waits until the event is signalled or timeoutMs have passed; true when it was signalled.
bool               waitEvent(Event& event, uint32_t timeoutMs);
constexpr uint32_t waitForever = UINT32_MAX;

extern Event startSignal;   // auto-reset: the engine thread is to take up engineState
extern Event stoppedSignal; // manual-reset: signalled exactly while the engine thread waits
extern Event startedSignal; // auto-reset: the engine thread acknowledges a start
// Auto-reset: set whenever the engine thread goes idle, and by the front ends' input readers when
// input arrives, so that the command thread can wait for either in one wait.
extern Event       wakeSignal;
extern std::thread engineThread;
// Tests only: runs on the engine thread each time it is about to read engineState, to widen the
// windows a hand-over must close.
extern void (*engineThreadPause)();

// The deepest iteration a search may reach; a search "without a depth limit" stops there.
constexpr int noDepthLimit = 63;

void createEngineSignals();
void startEngineThread();
// Starts a search of the current position that iterates up to depth (at most noDepthLimit).
// Returns once the engine thread has taken it up.
void startThinking(int depth = noDepthLimit);
// After a search has stopped: sends the engine thread back to its idle loop with engineState
// waitState (the engine replies to the next game move). Returns once the thread waits there.
void returnToIdle();
// Asks any search to stop and returns once the engine thread waits in its idle loop, with
// engineState forceState.
void stopEngine();
// The quit sequence: stops the thread and waits for its end.
void endEngineThread();
