// The vocabulary every folder shares: squares, bitboards, colours, piece codes, moves and scores.
#pragma once

#include <cstdint>

// a8 is square 0 and h1 is square 63: square = 8 * row + file, row 0 being rank 8.
using Square = int;

// Square names, laid out as the board looks from White's side.
// clang-format off
constexpr Square a8 =  0, b8 =  1, c8 =  2, d8 =  3, e8 =  4, f8 =  5, g8 =  6, h8 =  7,
                 a7 =  8, b7 =  9, c7 = 10, d7 = 11, e7 = 12, f7 = 13, g7 = 14, h7 = 15,
                 a6 = 16, b6 = 17, c6 = 18, d6 = 19, e6 = 20, f6 = 21, g6 = 22, h6 = 23,
                 a5 = 24, b5 = 25, c5 = 26, d5 = 27, e5 = 28, f5 = 29, g5 = 30, h5 = 31,
                 a4 = 32, b4 = 33, c4 = 34, d4 = 35, e4 = 36, f4 = 37, g4 = 38, h4 = 39,
                 a3 = 40, b3 = 41, c3 = 42, d3 = 43, e3 = 44, f3 = 45, g3 = 46, h3 = 47,
                 a2 = 48, b2 = 49, c2 = 50, d2 = 51, e2 = 52, f2 = 53, g2 = 54, h2 = 55,
                 a1 = 56, b1 = 57, c1 = 58, d1 = 59, e1 = 60, f1 = 61, g1 = 62, h1 = 63;
// clang-format on

// Square s is bit 63 - s, so a8 is the most significant bit and h1 the least.
using Bitboard = uint64_t;

constexpr Bitboard squareBit(Square s) { return Bitboard(1) << (63 - s); }

// White is 1 and black 0; every colour-indexed table holds the black entry first.
using Color                  = int;
constexpr Color  black       = 0;
constexpr Color  white       = 1;
constexpr Square noKing      = 100;
constexpr int    squareCount = 64;

// 0 empty, then white and black alternately from pawn to king: code = 2 * kind - colour.
using PieceCode                 = uint8_t;
constexpr PieceCode empty       = 0;
constexpr PieceCode whitePawn   = 1;
constexpr PieceCode blackPawn   = 2;
constexpr PieceCode whiteKnight = 3;
constexpr PieceCode blackKnight = 4;
constexpr PieceCode whiteBishop = 5;
constexpr PieceCode blackBishop = 6;
constexpr PieceCode whiteRook   = 7;
constexpr PieceCode blackRook   = 8;
constexpr PieceCode whiteQueen  = 9;
constexpr PieceCode blackQueen  = 10;
constexpr PieceCode whiteKing   = 11;
constexpr PieceCode blackKing   = 12;

// Piece kinds, as used by the piece-square tables: pawn 1 .. king 6.
enum PieceKind { pawnKind = 1, knightKind, bishopKind, rookKind, queenKind, kingKind };

constexpr PieceCode pieceCode(int kind, Color side) { return PieceCode(2 * kind - side); }
constexpr int       kindOf(PieceCode code) { return (code + 1) / 2; }
constexpr Color     colorOf(PieceCode code) { return code & 1; }

// A move packs the destination in bits 0-5, the origin in bits 6-11 and its kind in bits 12-15.
// Kind 3 never names a playable move: its codes are the search's result markers.
using Move     = uint16_t;
using MoveKind = int;

enum : MoveKind {
    quietKind               = 0,
    captureKind             = 1,
    enPassantKind           = 2,
    markerKind              = 3,
    promoteQueenKind        = 4, // 4..7 promote without capture to queen, knight, rook, bishop
    capturePromoteQueenKind = 8, // 8..11 promote with capture in the same order
    blackCastleShortKind    = 12,
    whiteCastleShortKind    = 13,
    blackCastleLongKind     = 14,
    whiteCastleLongKind     = 15,
};

constexpr Square   moveTo(Move m) { return m & 63; }
constexpr Square   moveFrom(Move m) { return (m >> 6) & 63; }
constexpr MoveKind moveKind(Move m) { return m >> 12; }
constexpr Move     makeMoveCode(Square from, Square to, MoveKind kind) {
        return Move(kind << 12 | from << 6 | to);
}
constexpr bool isCastling(MoveKind kind) { return kind >= blackCastleShortKind; }
constexpr bool isPromotion(MoveKind kind) { return kind >= 4 && kind <= 11; }

constexpr Move matedMarker      = 0x3000;
constexpr Move stalemateMarker  = 0x3041;
constexpr Move repetitionMarker = 0x3082;

// Scores are 16-bit, from the side to move's point of view, a pawn being 100.
using Score                = int16_t;
constexpr Score scoreFloor = -8190;
constexpr Score mateScore  = 8100;
constexpr Score mateInOne  = 8099;

constexpr int rowOf(Square s) { return s >> 3; }
constexpr int fileOf(Square s) { return s & 7; }
