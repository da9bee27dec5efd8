// Polyglot opening books (.bin) read into memory and checked, and their moves turned into the
// engine's move codes.
#include "tools/tools.h"

#include <cstdio>

namespace {

// Every integer of an entry is stored high byte first.
uint64_t bigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// The move field: destination in bits 0-5, origin in bits 6-11 (each square counted from a1 as
// 8 * rank + file), the promotion piece in bits 12-14.
constexpr int polyglotNoPromotion = 0;
// Polyglot's promotion code for the engine's promotion order queen, knight, rook, bishop.
constexpr int polyglotPromotion[4] = { 4, 1, 3, 2 };

constexpr Square fromPolyglotSquare(int square) { return square ^ 56; }

} // namespace

bool readPolyglotBook(
    const std::string& path, std::vector<PolyglotEntry>& entries, std::string& error) {
    entries.clear();
    FileCloser closer { std::fopen(path.c_str(), "rb") };
    if (!closer.file) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char              buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, closer.file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    if (std::ferror(closer.file)) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.empty()) {
        error = path + " is empty";
        return false;
    }
    if (bytes.size() % polyglotEntrySize != 0) {
        error = path + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of "
            + std::to_string(polyglotEntrySize) + "-byte entries";
        return false;
    }
    entries.reserve(bytes.size() / polyglotEntrySize);
    for (size_t at = 0; at < bytes.size(); at += polyglotEntrySize) {
        const unsigned char* e = &bytes[at];
        entries.push_back({ bigEndian(e, 8), uint16_t(bigEndian(e + 8, 2)),
            uint16_t(bigEndian(e + 10, 2)), uint32_t(bigEndian(e + 12, 4)) });
        // Readers find a position's moves by binary search, so a book out of order is corrupt.
        if (entries.size() > 1 && entries.back().key < entries[entries.size() - 2].key) {
            error = path + ": entry " + std::to_string(entries.size())
                + " is out of key order (keys must not decrease)";
            entries.clear();
            return false;
        }
    }
    return true;
}

Move polyglotMoveToMove(uint16_t polyglotMove, const std::vector<Move>& legal) {
    const Square from      = fromPolyglotSquare((polyglotMove >> 6) & 63);
    const Square to        = fromPolyglotSquare(polyglotMove & 63);
    const int    promotion = polyglotMove >> 12; // bit 15 is never set in a valid move
    // Castling is written as the king taking its own rook; the engine names the king's steps.
    Square       target = to;
    const Color  side   = Color(sideToMove);
    const Square home   = side == white ? e1 : e8;
    if (from == home && board[from] == pieceCode(kingKind, side)
        && board[to] == pieceCode(rookKind, side) && rowOf(to) == rowOf(from)
        && (fileOf(to) == 0 || fileOf(to) == 7))
        target = fileOf(to) == 7 ? from + 2 : from - 2;
    for (Move m : legal) {
        if (moveFrom(m) != from || moveTo(m) != target) continue;
        const MoveKind kind = moveKind(m);
        const int wanted    = isPromotion(kind) ? polyglotPromotion[kind & 3] : polyglotNoPromotion;
        if (wanted == promotion) return m;
    }
    return 0;
}
