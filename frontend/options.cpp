// The engine's options, declared once for both protocols: what each is, its range, and what setting
// it does. The protocols announce and read them from here in their own words.
#include "book/book.h"
#include "frontend/frontend.h"

#include <string>

OptionValues optionValues;

namespace {

constexpr long defaultHashMegabytes = long((ttBucketBytes << (defaultTtHalfBits + 1)) >> 20);

long hashCeiling() { return long(ttMaxMegabytes()); }

OptionOutcome setHash(long megabytes, std::string_view) {
    stopThinking();
    return ttResize(size_t(megabytes)) ? OptionOutcome::taken : OptionOutcome::cannotAllocate;
}
OptionOutcome clearHash(long, std::string_view) {
    stopThinking();
    ttClear();
    return OptionOutcome::taken;
}
OptionOutcome setThreads(long threads, std::string_view) {
    // Read when a search begins: a search already running keeps its threads.
    setSearchThreads(int(threads));
    return OptionOutcome::taken;
}
OptionOutcome setOwnBook(long on, std::string_view) {
    optionValues.ownBook = on != 0;
    return OptionOutcome::taken;
}
OptionOutcome setBookFile(long, std::string_view path) {
    return setOpeningBookFile(std::string(path).c_str()) ? OptionOutcome::taken
                                                         : OptionOutcome::pathTooLong;
}
OptionOutcome setMoveOverhead(long ms, std::string_view) {
    optionValues.moveOverheadMs = ms;
    return OptionOutcome::taken;
}
OptionOutcome setPonder(long on, std::string_view) {
    optionValues.ponder = on != 0;
    return OptionOutcome::taken;
}
OptionOutcome setMultiPv(long lines, std::string_view) {
    optionValues.multiPv = int(lines);
    return OptionOutcome::taken;
}
OptionOutcome setLimitStrength(long on, std::string_view) {
    optionValues.limitStrength = on != 0;
    return OptionOutcome::taken;
}
OptionOutcome setElo(long elo, std::string_view) {
    optionValues.elo = int(elo);
    return OptionOutcome::taken;
}
long currentMultiPv() { return optionValues.multiPv; }
long currentElo() { return optionValues.elo; }

using Kind = OptionKind;

// In the order UCI announces them; xboardPlace gives xboard's (0: xboard has a command instead, or
// a mode: memory, cores, hard/easy).
// clang-format off
constexpr EngineOption table[] = {
    // name, kind, default, low, high, ceiling, unit, namesKept, xboardPlace, changesTheSetUp, set, current
    { "Hash",              Kind::spin,   defaultHashMegabytes, 1,               0,                 hashCeiling, "megabytes",    false, 0,   true,  setHash,          nullptr },
    { "Clear Hash",        Kind::button, 0,                    0,               0,                 nullptr,     nullptr,        false, 4,   true,  clearHash,        nullptr },
    { "Threads",           Kind::spin,   1,                    1,               maxSearchThreads,  nullptr,     nullptr,        false, 0,   false, setThreads,       nullptr },
    { "OwnBook",           Kind::check,  1,                    0,               1,                 nullptr,     nullptr,        false, 2,   true,  setOwnBook,       nullptr },
    { "BookFile",          Kind::text,   0,                    0,               0,                 nullptr,     nullptr,        false, 3,   true,  setBookFile,      nullptr },
    { "Move Overhead",     Kind::spin,   defaultMoveOverheadMs, 0,              maxMoveOverheadMs, nullptr,     "milliseconds", false, 1,   false, setMoveOverhead,  nullptr },
    { "Ponder",            Kind::check,  0,                    0,               1,                 nullptr,     nullptr,        false, 0,   false, setPonder,        nullptr },
    { "MultiPV",           Kind::spin,   1,                    1,               maxSearchLines,    nullptr,     nullptr,        true,  5,   false, setMultiPv,       currentMultiPv },
    { "UCI_LimitStrength", Kind::check,  0,                    0,               1,                 nullptr,     nullptr,        false, 6,   false, setLimitStrength, nullptr },
    { "UCI_Elo",           Kind::spin,   defaultLevelElo,      weakestLevelElo, strongestLevelElo, nullptr,     nullptr,        true,  7,   false, setElo,           currentElo },
};
// clang-format on

} // namespace

long EngineOption::highest() const { return ceiling ? ceiling() : high; }

const char* EngineOption::defaultText() const {
    return kind == OptionKind::text ? bookFileName : "";
}

std::span<const EngineOption> engineOptions() { return table; }

const EngineOption* xboardOption(int place) {
    for (const EngineOption& option : table)
        if (option.xboardPlace == place) return &option;
    return nullptr;
}
