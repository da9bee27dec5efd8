// saveUndo, makeMove and unmakeMove: the innermost position code, run in pairs at every node.
#include "position/position.h"

#include <cassert>

namespace {

constexpr int epCaptureOffset[2] = { -8, 8 }; // by the side making the en passant capture

inline void togglePieceKey(PieceCode code, Square s) {
    hashKey ^= zobrist[code][s];
    if (code <= blackPawn) pawnKey ^= uint32_t(zobrist[code][s]);
}

inline void toggleRotated(Square s) {
    occupiedRot90 ^= rot90Mask[s];
    occupiedA1H8 ^= a1h8Mask[s];
    occupiedA8H1 ^= a8h1Mask[s];
}

inline void setRotated(Square s) {
    occupiedRot90 |= rot90Mask[s];
    occupiedA1H8 |= a1h8Mask[s];
    occupiedA8H1 |= a8h1Mask[s];
}

// A piece that leaves `from` for `to` carries its weights along in both sets at once.
inline void shiftSquareWeights(PieceCode p, Square from, Square to) {
    pieceSquareSums += squareWeightPair[p][to] - squareWeightPair[p][from];
}

// Clearing a usable right takes its castling term into the key; a right already void changes
// nothing, so the key records exactly the rights lost since the set-up.
inline void loseRight(const Castling& c) {
    if (rightUsable(castleRights, c.right)) {
        castleRights &= uint16_t(~c.right);
        hashKey ^= zobrist[0][c.keySquare()];
    }
}

// A rook's home corner that is captured on or left ends the castling of that rook.
inline void loseCornerRight(Square s) {
    switch (s) {
        case a8:
            loseRight(longCastling(black));
            break;
        case h8:
            loseRight(shortCastling(black));
            break;
        case a1:
            loseRight(longCastling(white));
            break;
        case h1:
            loseRight(shortCastling(white));
            break;
        default:
            break;
    }
}

// Takes the piece on `to` off the board for a capture of either kind.
inline void removeCaptured(Square to, Color opp) {
    const PieceCode c    = board[to];
    currentPly->captured = c;
    loseCornerRight(to);
    pieceBB[c] ^= squareMask[to];
    colorBB[opp] ^= squareMask[to];
    togglePieceKey(c, to);
    pieceSquareSums -= squareWeightPair[c][to];
}

// The last step of every move: the other side's turn, and the new history record's key.
inline void endMove(Color opp) {
    sideToMove      = opp;
    historyTop->key = hashKey;
}

// The piece on `from` goes to `to`: the common part of quiet moves and captures, after their own
// first steps.
inline void moveOrdinaryPiece(Square from, Square to, Color side, Bitboard fromTo, PlyRecord& ply) {
    toggleRotated(from);
    const PieceCode p = board[from];
    switch (kindOf(p)) {
        case pawnKind:
            ply.movedBB = pieceBB[p];
            pieceBB[p] ^= fromTo;
            // No position before a pawn move can recur, so the repetition window restarts here.
            historyTop->reversibleCount = 0;
            if (from - to == 16 || to - from == 16) {
                epSquare = uint8_t((from + to) / 2);
                hashKey ^= zobrist[0][epSquare];
                pawnKey ^= uint32_t(zobrist[0][epSquare]);
            }
            togglePieceKey(p, from);
            togglePieceKey(p, to);
            break;
        case rookKind:
            loseCornerRight(from);
            [[fallthrough]];
        case knightKind:
        case bishopKind:
        case queenKind:
            ply.movedBB = pieceBB[p];
            pieceBB[p] ^= fromTo;
            togglePieceKey(p, from);
            togglePieceKey(p, to);
            shiftSquareWeights(p, from, to);
            break;
        default: // king
            kingSquare[side] = uint8_t(to);
            togglePieceKey(p, from);
            togglePieceKey(p, to);
            // One branch per colour keeps the table's entries constants here.
            if (side == white) {
                loseRight(shortCastling(white));
                loseRight(longCastling(white));
            } else {
                loseRight(shortCastling(black));
                loseRight(longCastling(black));
            }
            break;
    }
    board[to]   = p;
    board[from] = empty;
    colorBB[side] ^= fromTo;
    occupied = whitePieces | blackPieces;
}

inline void makeEnPassant(Square from, Square to, Color side, Bitboard fromTo, PlyRecord& ply) {
    const Color     opp = 1 - side;
    const PieceCode p   = board[from];
    const Square    cap = to + epCaptureOffset[side];
    ply.movedBB         = pieceBB[p];
    ply.captured        = board[cap];
    board[to]           = p;
    board[from]         = empty;
    board[cap]          = empty;
    materialTotal       = uint16_t(materialTotal - 1);
    togglePieceKey(ply.captured, cap);
    togglePieceKey(p, from);
    togglePieceKey(p, to);
    pieceBB[ply.captured] ^= squareMask[cap];
    colorBB[opp] ^= squareMask[cap];
    pieceBB[p] ^= fromTo;
    colorBB[side] ^= fromTo;
    occupied = whitePieces | blackPieces;
    // The en passant masks hold the target and the victim together.
    occupiedRot90 ^= rot90Mask[from] ^ epRot90[to];
    occupiedA1H8 ^= a1h8Mask[from] ^ epA1H8[to];
    occupiedA8H1 ^= a8h1Mask[from] ^ epA8H1[to];
    historyTop->reversibleCount = 0;
}

// The used right keeps its bit and gets no key term: the has-castled bit voids it.
inline void makeCastling(const Castling& c, Color side) {
    loseRight(otherWing(c));
    castleRights |= c.right | c.castledBits;
    kingSquare[side] = uint8_t(c.kingTo);
    togglePieceKey(c.rook, c.rookFrom);
    togglePieceKey(c.rook, c.rookTo);
    togglePieceKey(c.king, c.kingFrom);
    togglePieceKey(c.king, c.kingTo);
    shiftSquareWeights(c.rook, c.rookFrom, c.rookTo);
    board[c.kingFrom] = empty;
    board[c.rookFrom] = empty;
    board[c.kingTo]   = c.king;
    board[c.rookTo]   = c.rook;
    pieceBB[c.rook] ^= squareMask[c.rookFrom] | squareMask[c.rookTo];
    const Bitboard four = squareMask[c.kingFrom] | squareMask[c.kingTo] | squareMask[c.rookFrom]
        | squareMask[c.rookTo];
    colorBB[side] ^= four;
    occupied ^= four;
    toggleRotated(c.kingFrom);
    toggleRotated(c.kingTo);
    toggleRotated(c.rookFrom);
    toggleRotated(c.rookTo);
    historyTop->reversibleCount = 0;
}

// Kinds 4..11: the low two bits pick the new piece, bit 3 tells a capture.
inline void makePromotion(
    MoveKind kind, Square from, Square to, Color side, Bitboard fromTo, PlyRecord& ply) {
    assert(kind != markerKind);
    static constexpr PieceCode newBlackCode[4]
        = { blackQueen, blackKnight, blackRook, blackBishop };
    static constexpr int8_t gain[4] = { 8, 2, 4, 2 }; // the new piece less the pawn
    const int               piece   = kind & 3;
    if (kind < capturePromoteQueenKind) {
        ply.materialDelta = gain[piece];
        setRotated(to);
    } else {
        ply.materialDelta = int8_t(gain[piece] - pieceValue[board[to]]);
        removeCaptured(to, 1 - side);
    }
    materialTotal = uint16_t(materialTotal + ply.materialDelta);
    toggleRotated(from);
    const PieceCode pawn = board[from];
    const PieceCode q    = PieceCode(newBlackCode[piece] - side);
    ply.movedBB          = pieceBB[pawn];
    board[from]          = empty;
    board[to]            = q;
    togglePieceKey(pawn, from);
    togglePieceKey(q, to);
    pieceSquareSums += squareWeightPair[q][to];
    pieceBB[q] |= squareMask[to];
    pieceBB[pawn] ^= squareMask[from];
    colorBB[side] ^= fromTo;
    occupied                    = whitePieces | blackPieces;
    historyTop->reversibleCount = 0;
}

void applyMove(Move m) {
    const Square   from = moveFrom(m), to = moveTo(m);
    const MoveKind kind = moveKind(m);
    const Color    side = Color(sideToMove), opp = 1 - side;
    const Bitboard fromTo = squareMask[from] | squareMask[to];
    PlyRecord&     ply    = *currentPly;

    HistoryRecord* previous = historyTop++;
    if (epSquare) {
        hashKey ^= zobrist[0][epSquare];
        pawnKey ^= uint32_t(zobrist[0][epSquare]);
        epSquare = 0;
    }

    switch (kind) {
        case quietKind:
            setRotated(to);
            historyTop->reversibleCount = uint16_t(previous->reversibleCount + 1);
            break;
        case captureKind:
            ply.materialDelta = int8_t(-pieceValue[board[to]]);
            materialTotal     = uint16_t(materialTotal + ply.materialDelta);
            removeCaptured(to, opp);
            historyTop->reversibleCount = 0;
            break;
        case enPassantKind:
            makeEnPassant(from, to, side, fromTo, ply);
            endMove(opp);
            return;
        case blackCastleShortKind:
        case whiteCastleShortKind:
        case blackCastleLongKind:
        case whiteCastleLongKind:
            makeCastling(castlingOf(kind), side);
            endMove(opp);
            return;
        default:
            makePromotion(kind, from, to, side, fromTo, ply);
            endMove(opp);
            return;
    }
    moveOrdinaryPiece(from, to, side, fromTo, ply);
    endMove(opp);
}

// A captured piece back in its sets; the caller writes the board square.
inline void restoreCapturedSets(Square to, Color opp, const PlyRecord& ply) {
    pieceBB[ply.captured] |= squareMask[to];
    colorBB[opp] |= squareMask[to];
}

// Kinds 0 and 1, after a capture's piece is back in its sets.
inline void unmakeOrdinary(
    MoveKind kind, Square from, Square to, Color side, const PlyRecord& ply) {
    castleRights = ply.savedCastleRights;
    if (to == kingSquare[side])
        kingSquare[side] = uint8_t(from);
    else
        pieceBB[board[to]] = ply.movedBB;
    board[from] = board[to];
    board[to]   = kind == captureKind ? ply.captured : empty;
}

inline void unmakeEnPassant(Square from, Square to, Color side, const PlyRecord& ply) {
    const Color  opp = 1 - side;
    const Square cap = to + epCaptureOffset[side];
    board[from]      = board[to];
    board[to]        = empty;
    materialTotal    = uint16_t(materialTotal + 1);
    board[cap]       = ply.captured;
    colorBB[opp] |= squareMask[cap];
    pieceBB[ply.captured] |= squareMask[cap];
    pieceBB[board[from]] = ply.movedBB;
}

inline void unmakeCastling(const Castling& c, Color side, const PlyRecord& ply) {
    castleRights      = ply.savedCastleRights;
    kingSquare[side]  = uint8_t(c.kingFrom);
    board[c.kingTo]   = empty;
    board[c.rookTo]   = empty;
    board[c.kingFrom] = c.king;
    board[c.rookFrom] = c.rook;
    pieceBB[c.rook] ^= squareMask[c.rookFrom] | squareMask[c.rookTo];
}

inline void unmakePromotion(
    MoveKind kind, Square from, Square to, Color side, const PlyRecord& ply) {
    assert(kind != markerKind);
    const PieceCode pawn = PieceCode(2 - side);
    materialTotal        = uint16_t(materialTotal - ply.materialDelta);
    pieceBB[board[to]] ^= squareMask[to];
    board[from]   = pawn;
    pieceBB[pawn] = ply.movedBB;
    if (kind >= capturePromoteQueenKind) {
        castleRights = ply.savedCastleRights;
        restoreCapturedSets(to, 1 - side, ply);
        board[to] = ply.captured;
    } else {
        board[to] = empty;
    }
}

void revertMove(Move m) {
    const Square     from = moveFrom(m), to = moveTo(m);
    const MoveKind   kind = moveKind(m);
    const Color      side = 1 - Color(sideToMove);
    const PlyRecord& ply  = *currentPly;
    sideToMove            = side;

    // Whole fields back from the snapshot rather than each update reversed.
    occupiedRot90   = ply.savedRot90;
    occupiedA1H8    = ply.savedA1H8;
    occupiedA8H1    = ply.savedA8H1;
    occupied        = ply.savedOccupied;
    colorBB[side]   = ply.savedColorBB;
    epSquare        = ply.savedEpSquare;
    hashKey         = ply.savedHashKey;
    pawnKey         = ply.savedPawnKey;
    pieceSquareSums = ply.savedPieceSquareSums;

    switch (kind) {
        case captureKind:
            materialTotal = uint16_t(materialTotal - ply.materialDelta);
            restoreCapturedSets(to, 1 - side, ply);
            [[fallthrough]];
        case quietKind:
            unmakeOrdinary(kind, from, to, side, ply);
            break;
        case enPassantKind:
            unmakeEnPassant(from, to, side, ply);
            break;
        case blackCastleShortKind:
        case whiteCastleShortKind:
        case blackCastleLongKind:
        case whiteCastleLongKind:
            unmakeCastling(castlingOf(kind), side, ply);
            break;
        default:
            unmakePromotion(kind, from, to, side, ply);
            break;
    }
    --historyTop;
}

} // namespace

void saveUndo() {
    PlyRecord& ply           = *currentPly;
    ply.savedOccupied        = occupied;
    ply.savedColorBB         = colorBB[sideToMove];
    ply.savedRot90           = occupiedRot90;
    ply.savedA1H8            = occupiedA1H8;
    ply.savedA8H1            = occupiedA8H1;
    ply.savedHashKey         = hashKey;
    ply.savedPawnKey         = pawnKey;
    ply.savedPieceSquareSums = pieceSquareSums;
    ply.savedCastleRights    = castleRights;
    ply.savedEpSquare        = epSquare;
}

void makeMove(Move m) {
    applyMove(m);
    assert(!*positionInconsistency());
}

void unmakeMove(Move m) {
    revertMove(m);
    assert(!*positionInconsistency());
}
