// The game's rules for the page: legal moves, SAN, the end of a game, PGN in and out. chess.js
// knows the rules; this layer speaks the engine's UCI moves and the board's square lists.
import { Chess, DEFAULT_POSITION } from 'chess.js';
import { parsePgn } from 'chessops/pgn';
import { Chess960Game } from './rules960.js';

export const standardStart = DEFAULT_POSITION;

export class Game {
    constructor(startFen = standardStart) {
        this.startFen = startFen;
        this.chess = new Chess(startFen);
        this.moves = []; // { san, uci, from, to }
    }

    fen() { return this.chess.fen(); }
    turn() { return this.chess.turn() === 'w' ? 'white' : 'black'; }
    inCheck() { return this.chess.inCheck(); }
    ply() { return this.moves.length; }

    // Every legal move as the board wants them: from-square to its target squares.
    dests() {
        const dests = new Map();
        for (const move of this.chess.moves({ verbose: true })) {
            if (!dests.has(move.from)) dests.set(move.from, []);
            if (!dests.get(move.from).includes(move.to)) dests.get(move.from).push(move.to);
        }
        return dests;
    }

    isPromotion(from, to) {
        return this.chess.moves({ square: from, verbose: true }).some((move) => move.to === to && move.promotion);
    }

    // Plays a UCI move (e2e4, e7e8q); the move played, or null when it is not legal here.
    play(uci) {
        const from = uci.slice(0, 2), to = uci.slice(2, 4), promotion = uci[4];
        const legal = this.chess.moves({ verbose: true }).find(
            (move) => move.from === from && move.to === to && (move.promotion || '') === (promotion || ''));
        if (!legal) return null;
        const move = this.chess.move({ from, to, promotion });
        const played = { san: move.san, uci, from, to };
        this.moves.push(played);
        return played;
    }

    undo() {
        if (!this.moves.length) return null;
        this.chess.undo();
        return this.moves.pop();
    }

    // The game's end: { result, reason }, or null while it goes on.
    outcome() {
        const c = this.chess;
        if (c.isCheckmate()) return { result: c.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
        if (c.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
        if (c.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
        if (c.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
        if (c.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
        return null;
    }

    // The UCI moves of `line` from this position in SAN; stops at the first it cannot play.
    sanLine(line) {
        const scratch = new Chess(this.fen());
        const sans = [];
        for (const uci of line) {
            try {
                sans.push(scratch.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] }).san);
            } catch {
                break;
            }
        }
        return sans;
    }

    // The same game up to `ply` moves.
    upTo(ply) {
        const game = new Game(this.startFen);
        for (const move of this.moves.slice(0, ply)) game.play(move.uci);
        return game;
    }
}

// A game from its start: a Chess960 game when asked for, or when its castling rights name the
// rooks' files (Shredder-FEN), which only Chess960 needs.
export function makeGame(startFen = standardStart, chess960 = false) {
    if (chess960) return new Chess960Game(startFen);
    try {
        return new Game(startFen);
    } catch (error) {
        if (/^[A-Ha-h]+$/.test(startFen.split(' ')[2] || '')) return new Chess960Game(startFen);
        throw error;
    }
}

const evalComment = /\[%eval\s+(#?)(-?[\d.]+)\]/;
const evalOf = (match) => (match[1] ? { mate: Number(match[2]) } : { cp: Math.round(Number(match[2]) * 100) });

// A Chess960 game's PGN (Variant "Chess960"): chess.js cannot castle in it.
function chess960FromPgn(text) {
    const [parsed] = parsePgn(text);
    const headers = Object.fromEntries(parsed.headers);
    const game = new Chess960Game(headers.FEN || standardStart);
    const evals = [];
    for (const node of parsed.moves.mainline()) {
        if (!game.playSan(node.san)) throw new Error(`${node.san} is not legal in ${game.fen()}`);
        const match = (node.comments || []).map((c) => evalComment.exec(c)).find(Boolean);
        if (match) evals[game.ply()] = evalOf(match);
    }
    return { game, headers, evals };
}

// A game from PGN text: its moves, its headers, and the evaluations written in its comments
// ([%eval 0.35] or [%eval #-3], as analysis boards write them), keyed by ply.
export function gameFromPgn(text) {
    if (/\[Variant\s+"(Chess960|Fischerandom|Fischer Random)"\]/i.test(text)) return chess960FromPgn(text);
    const chess = new Chess();
    chess.loadPgn(text);
    const headers = chess.getHeaders();
    const startFen = headers.SetUp === '1' && headers.FEN ? headers.FEN : standardStart;
    const comments = new Map(chess.getComments().map(({ fen, comment }) => [fen, comment]));
    const game = new Game(startFen);
    const evals = [];
    for (const move of chess.history({ verbose: true })) {
        game.play(move.from + move.to + (move.promotion || ''));
        const comment = comments.get(game.fen());
        const match = comment && evalComment.exec(comment);
        if (match) evals[game.ply()] = evalOf(match);
    }
    return { game, headers, evals };
}

// PGN of `game` with the given headers; evals[ply] (White's view) become [%eval] comments.
export function pgnOf(game, headers, evals = []) {
    const lines = [];
    const tags = { ...headers };
    if (game.chess960) tags.Variant = 'Chess960';
    if (game.startFen !== standardStart || game.chess960) Object.assign(tags, { SetUp: '1', FEN: game.startFen });
    for (const [key, value] of Object.entries(tags)) lines.push(`[${key} "${String(value).replace(/["\\]/g, '\\$&')}"]`);
    const words = [];
    let number = Number(game.startFen.split(' ')[5]) || 1;
    let white = game.startFen.split(' ')[1] !== 'b';
    game.moves.forEach((move, index) => {
        if (white) words.push(`${number}.`);
        else if (index === 0) words.push(`${number}...`);
        words.push(move.san);
        const evaluation = evals[index + 1];
        if (evaluation) words.push(`{ [%eval ${evalText(evaluation, true)}] }`);
        if (!white) number++;
        white = !white;
    });
    words.push(tags.Result || '*');
    const wrapped = [];
    let current = '';
    for (const word of words) {
        if (current && current.length + word.length + 1 > 79) { wrapped.push(current); current = word; }
        else current = current ? `${current} ${word}` : word;
    }
    if (current) wrapped.push(current);
    return `${lines.join('\n')}\n\n${wrapped.join('\n')}\n`;
}

// An evaluation from White's view as text: +0.35, -1.20, #3, #-2; PGN's form has no plus.
export function evalText(evaluation, forPgn = false) {
    if (evaluation.mate !== undefined) return `#${evaluation.mate}`;
    const pawns = (evaluation.cp / 100).toFixed(2);
    return forPgn || evaluation.cp < 0 ? pawns : `+${pawns}`;
}
