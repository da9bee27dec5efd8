// The rarer halves of makeMove and unmakeMove: en passant, castling and promotions. Out of line, so
// that the inline quiet moves and captures stay small where they are expanded.
#include "position/position.h"

namespace moveSteps {

namespace {

constexpr int epCaptureOffset[2] = { -8, 8 }; // by the side making the en passant capture

// The key terms and rotated-board bits the special moves gather, written to the globals once.
struct Changes {
    uint64_t key;
    uint32_t pawnKey;
    Bitboard rot90, a1h8, a8h1;
};

inline void toggleRotated(Changes& x, Square s) {
    x.rot90 ^= rot90Mask[s];
    x.a1h8 ^= a1h8Mask[s];
    x.a8h1 ^= a8h1Mask[s];
}

inline void togglePieceKey(Changes& x, PieceCode code, Square s) {
    x.key ^= zobrist[code][s];
    if (isPawn(code)) x.pawnKey ^= uint32_t(zobrist[code][s]);
}

// Takes the piece on `to` off the board for a capturing promotion.
inline void removeCaptured(Changes& x, Square to, Color opp, PlyRecord& ply) {
    const PieceCode c = board[to];
    ply.captured      = c;
    x.key ^= loseCornerRight(to);
    pieceBB[c] ^= squareMask[to];
    colorBB[opp] ^= squareMask[to];
    togglePieceKey(x, c, to);
    pieceSquareSums -= squareWeightPair[c][to];
}

void makeEnPassant(Changes& x, Square from, Square to, Color side, PlyRecord& ply) {
    const Color     opp    = 1 - side;
    const PieceCode p      = board[from];
    const Square    cap    = to + epCaptureOffset[side];
    const Bitboard  fromTo = squareMask[from] | squareMask[to];
    ply.movedBB            = pieceBB[p];
    ply.captured           = board[cap];
    board[to]              = p;
    board[from]            = empty;
    board[cap]             = empty;
    materialTotal          = uint16_t(materialTotal - 1);
    togglePieceKey(x, ply.captured, cap);
    togglePieceKey(x, p, from);
    togglePieceKey(x, p, to);
    pieceBB[ply.captured] ^= squareMask[cap];
    colorBB[opp] ^= squareMask[cap];
    pieceBB[p] ^= fromTo;
    colorBB[side] ^= fromTo;
    occupied = whitePieces() | blackPieces();
    // The en passant masks hold the target and the victim together.
    x.rot90 ^= rot90Mask[from] ^ epRot90[to];
    x.a1h8 ^= a1h8Mask[from] ^ epA1H8[to];
    x.a8h1 ^= a8h1Mask[from] ^ epA8H1[to];
}

// Castling on the squares c gives. The used right keeps its bit and gets no key term: the
// has-castled bit voids it. Each square that changes is toggled once for each piece that leaves
// or reaches it, so a king or rook that stays, or lands where the other stood, comes out right.
[[gnu::always_inline]] inline void castle(Changes& x, const Castling& c) {
    const Color    side = colorOf(c.king);
    const Bitboard changed
        = squareBit(c.kingFrom) ^ squareBit(c.kingTo) ^ squareBit(c.rookFrom) ^ squareBit(c.rookTo);
    x.key ^= loseRight(otherWing(c));
    castleRights |= c.right | c.castledBits;
    kingSquare[side] = uint8_t(c.kingTo);
    x.key ^= zobrist[c.rook][c.rookFrom] ^ zobrist[c.rook][c.rookTo] ^ zobrist[c.king][c.kingFrom]
        ^ zobrist[c.king][c.kingTo];
    pieceSquareSums += squareWeightPair[c.rook][c.rookTo] - squareWeightPair[c.rook][c.rookFrom];
    board[c.kingFrom] = empty;
    board[c.rookFrom] = empty;
    board[c.kingTo]   = c.king;
    board[c.rookTo]   = c.rook;
    pieceBB[c.rook] ^= squareBit(c.rookFrom) ^ squareBit(c.rookTo);
    colorBB[side] ^= changed;
    occupied ^= changed;
    toggleRotated(x, c.kingFrom);
    toggleRotated(x, c.kingTo);
    toggleRotated(x, c.rookFrom);
    toggleRotated(x, c.rookTo);
}

// One instance per standard castling, so that its squares, pieces and masks are constants.
template <MoveKind K> void makeCastling(Changes& x) {
    castle(x, standardCastlings[K - blackCastleShortKind]);
}

// Kinds 4..11: the low two bits pick the new piece, bit 3 tells a capture.
void makePromotion(Changes& x, MoveKind kind, Square from, Square to, Color side, PlyRecord& ply) {
    assert(kind != markerKind);
    static constexpr PieceCode newBlackCode[4]
        = { blackQueen, blackKnight, blackRook, blackBishop };
    static constexpr int8_t gain[4] = { 8, 2, 4, 2 }; // the new piece less the pawn
    const int               piece   = kind & 3;
    if (kind < capturePromoteQueenKind) {
        ply.materialDelta = gain[piece];
        toggleRotated(x, to);
    } else {
        ply.materialDelta = int8_t(gain[piece] - pieceValue[board[to]]);
        removeCaptured(x, to, 1 - side, ply);
    }
    materialTotal = uint16_t(materialTotal + ply.materialDelta);
    toggleRotated(x, from);
    const PieceCode pawn = board[from];
    const PieceCode q    = PieceCode(newBlackCode[piece] - side);
    ply.movedBB          = pieceBB[pawn];
    board[from]          = empty;
    board[to]            = q;
    togglePieceKey(x, pawn, from);
    togglePieceKey(x, q, to);
    pieceSquareSums += squareWeightPair[q][to];
    pieceBB[q] |= squareMask[to];
    pieceBB[pawn] ^= squareMask[from];
    colorBB[side] ^= squareMask[from] | squareMask[to];
    occupied = whitePieces() | blackPieces();
}

void unmakeEnPassant(Square from, Square to, Color side, const PlyRecord& ply) {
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

[[gnu::always_inline]] inline void uncastle(const Castling& c, const PlyRecord& ply) {
    castleRights                = ply.savedCastleRights;
    kingSquare[colorOf(c.king)] = uint8_t(c.kingFrom);
    board[c.kingTo]             = empty;
    board[c.rookTo]             = empty;
    board[c.kingFrom]           = c.king;
    board[c.rookFrom]           = c.rook;
    pieceBB[c.rook] ^= squareBit(c.rookFrom) ^ squareBit(c.rookTo);
}

template <MoveKind K> void unmakeCastling(const PlyRecord& ply) {
    uncastle(standardCastlings[K - blackCastleShortKind], ply);
}

void unmakePromotion(MoveKind kind, Square from, Square to, Color side, const PlyRecord& ply) {
    assert(kind != markerKind);
    const PieceCode pawn = PieceCode(2 - side);
    materialTotal        = uint16_t(materialTotal - ply.materialDelta);
    pieceBB[board[to]] ^= squareMask[to];
    board[from]   = pawn;
    pieceBB[pawn] = ply.movedBB;
    if (kind >= capturePromoteQueenKind) {
        castleRights = ply.savedCastleRights;
        pieceBB[ply.captured] |= squareMask[to];
        colorBB[1 - side] |= squareMask[to];
        board[to] = ply.captured;
    } else {
        board[to] = empty;
    }
}

} // namespace

void makeSpecial(Move m) {
    const Square   from = moveFrom(m), to = moveTo(m);
    const MoveKind kind   = moveKind(m);
    const Color    side   = Color(sideToMove);
    PlyRecord&     ply    = *currentPly;
    HistoryRecord& record = *++historyTop;

    Changes x { hashKey, pawnKey, occupiedRot90, occupiedA1H8, occupiedA8H1 };
    if (epSquare) {
        x.key ^= zobrist[0][epSquare];
        x.pawnKey ^= uint32_t(zobrist[0][epSquare]);
        epSquare = 0;
    }
    // A Chess960 set-up's castlings are read from its table; the standard ones are constants.
    if (isCastling(kind) && chess960Castling)
        castle(x, castlingOf(kind));
    else
        switch (kind) {
            case enPassantKind:
                makeEnPassant(x, from, to, side, ply);
                break;
            case blackCastleShortKind:
                makeCastling<blackCastleShortKind>(x);
                break;
            case whiteCastleShortKind:
                makeCastling<whiteCastleShortKind>(x);
                break;
            case blackCastleLongKind:
                makeCastling<blackCastleLongKind>(x);
                break;
            case whiteCastleLongKind:
                makeCastling<whiteCastleLongKind>(x);
                break;
            default:
                makePromotion(x, kind, from, to, side, ply);
                break;
        }
    hashKey                = x.key;
    pawnKey                = x.pawnKey;
    occupiedRot90          = x.rot90;
    occupiedA1H8           = x.a1h8;
    occupiedA8H1           = x.a8h1;
    sideToMove             = 1 - side;
    record.key             = x.key;
    record.reversibleCount = 0;
}

void unmakeSpecial(Move m) {
    const Square     from = moveFrom(m), to = moveTo(m);
    const MoveKind   kind = moveKind(m);
    const Color      side = 1 - Color(sideToMove);
    const PlyRecord& ply  = *currentPly;
    sideToMove            = side;
    --historyTop;

    restoreSnapshotWords(ply, side);
    epSquare = ply.savedEpSquare;

    if (isCastling(kind) && chess960Castling)
        uncastle(castlingOf(kind), ply);
    else
        switch (kind) {
            case enPassantKind:
                unmakeEnPassant(from, to, side, ply);
                break;
            case blackCastleShortKind:
                unmakeCastling<blackCastleShortKind>(ply);
                break;
            case whiteCastleShortKind:
                unmakeCastling<whiteCastleShortKind>(ply);
                break;
            case blackCastleLongKind:
                unmakeCastling<blackCastleLongKind>(ply);
                break;
            case whiteCastleLongKind:
                unmakeCastling<whiteCastleLongKind>(ply);
                break;
            default:
                unmakePromotion(kind, from, to, side, ply);
                break;
        }
}

} // namespace moveSteps
