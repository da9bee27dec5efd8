// The game: its moves, the interface's changes of the side to move, and taking moves back. A game
// is kept as the text it was set up from and the moves played since, so a take-back replays it
// and leaves exactly what the moves found, the draw test's history included.
#include "book/book.h"
#include "engine/engine.h"
#include "log/log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string       setUpText;
std::vector<Move> movesSinceSetUp;
uint64_t          positionSerial = 0;

void playGameMove(Move m) {
    ++positionSerial;
    makeMove(m);
    // A castling game move voids that side's rights for good: only its castled-side bit remains.
    const MoveKind kind = moveKind(m);
    if (kind == blackCastleShortKind || kind == blackCastleLongKind)
        castleRights &= uint16_t(~(castleBlackShort | castleBlackLong | castleBlackDone));
    if (kind == whiteCastleShortKind || kind == whiteCastleLongKind)
        castleRights &= uint16_t(~(castleWhiteShort | castleWhiteLong | castleWhiteDone));
    gameEpSquare     = epSquare;
    gameCastleRights = castleRights;
    gameSideToMove   = 1 - gameSideToMove;
    std::memcpy(gameBoard, board, sizeof board);
    clearHistoryTable();
    // Keep room above the game for the deepest search line.
    compactHistory();
}

} // namespace

void recordSetUp(const char* text) {
    ++positionSerial;
    setUpText = text;
    movesSinceSetUp.clear();
}

bool applyGameMove(Move m) {
    if (m == 0) return false;
    playGameMove(m);
    movesSinceSetUp.push_back(m);
    logFile.writeLine(Hex32 { uint32_t(hashKey >> 32) }, ' ', Hex32 { uint32_t(hashKey) });
    return true;
}

void setSideToMove(Color side) {
    if (sideToMove == side) return;
    sideToMove     = side;
    gameSideToMove = side;
    epSquare = gameEpSquare = 0;
    recomputeKeys();
    restartHistory();
    recordSetUp(positionFen().c_str());
}

uint64_t                 gamePositionSerial() { return positionSerial; }
const std::string&       gameSetUpText() { return setUpText; }
const std::vector<Move>& gameMoves() { return movesSinceSetUp; }

std::vector<BookChoice> bookChoices() {
    std::vector<BookChoice>        choices;
    std::vector<std::vector<Move>> lines;
    // The book's lines start from the initial position; a game set up elsewhere is not in it.
    if (setUpText.compare(0, std::strlen(initialPositionText), initialPositionText) != 0
        || !readBookLines(openingBookFile, lines))
        return choices;
    const size_t played = movesSinceSetUp.size();
    for (const std::vector<Move>& line : lines) {
        if (line.size() <= played
            || !std::equal(movesSinceSetUp.begin(), movesSinceSetUp.end(), line.begin()))
            continue;
        auto same = std::find_if(choices.begin(), choices.end(),
            [&](const BookChoice& c) { return c.move == line[played]; });
        if (same == choices.end())
            choices.push_back({ line[played], 1 });
        else
            ++same->lines;
    }
    std::stable_sort(choices.begin(), choices.end(),
        [](const BookChoice& a, const BookChoice& b) { return a.lines > b.lines; });
    return choices;
}

int gameMovesPlayed() { return int(movesSinceSetUp.size()); }

bool takeBackMoves(int plies) {
    if (plies < 0 || plies > gameMovesPlayed() || setUpText.empty()) return false;
    const char* operations = nullptr;
    // The text was accepted once, and reading it is deterministic.
    if (!readFen(setUpText.c_str(), &operations)) return false;
    movesSinceSetUp.resize(movesSinceSetUp.size() - size_t(plies));
    ++positionSerial;
    for (Move m : movesSinceSetUp) playGameMove(m);
    return true;
}
