#include "tests/support/polyglotbook.h"

#include "book/book.h"
#include "search/search.h"
#include "tests/support/support.h"

#include <algorithm>
#include <fstream>
#include <sstream>

uint64_t polyglotKeyAfter(std::initializer_list<const char*> moves, const char* fen) {
    EXPECT_TRUE(setUp(fen)) << fen;
    std::vector<Move> made;
    for (const char* text : moves) {
        const std::vector<Move> legal = legalMoveList();
        const auto              found = std::find_if(
                         legal.begin(), legal.end(), [text](Move m) { return moveText(m) == text; });
        EXPECT_NE(found, legal.end()) << text << " is not legal";
        if (found == legal.end()) break;
        saveUndo();
        makeMove(*found);
        ++currentPly;
        made.push_back(*found);
    }
    const uint64_t key = polyglotKey();
    for (auto m = made.rbegin(); m != made.rend(); ++m) {
        --currentPly;
        unmakeMove(*m);
    }
    return key;
}

uint16_t polyglotMoveCode(const std::string& text) {
    auto square    = [&](int at) { return (text[at] - 'a') + 8 * (text[at + 1] - '1'); };
    int  promotion = 0;
    if (text.size() == 5) promotion = int(std::string(" nbrq").find(text[4]));
    return uint16_t(promotion << 12 | square(0) << 6 | square(2));
}

std::string polyglotBytes(std::vector<TestBookEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
        [](const TestBookEntry& a, const TestBookEntry& b) { return a.key < b.key; });
    std::string bytes;
    auto        put = [&bytes](uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bytes += char((value >> (8 * i)) & 0xFF);
    };
    for (const TestBookEntry& e : entries) {
        put(e.key, 8);
        put(polyglotMoveCode(e.move), 2);
        put(e.weight, 2);
        put(0, 4);
    }
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream      in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
