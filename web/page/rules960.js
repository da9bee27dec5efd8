// Chess960 games for the page. chess.js knows only the standard start's castling, so these games
// follow chessops, the rules library of lichess's boards, which castles from any start. The game
// offers what rules.js's Game does; castling is the king's move onto its rook (e1h1), as the
// engine writes it with UCI_Chess960.
import { Chess } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { makeUci, parseSquare, parseUci } from 'chessops/util';

export class Chess960Game {
    constructor(startFen) {
        this.startFen = startFen;
        this.chess960 = true;
        this.position = Chess.fromSetup(parseFen(startFen).unwrap()).unwrap();
        this.moves = []; // { san, uci, from, to }
        this.seen = [this.repetitionKey()];
    }

    // What makes positions the same for the repetition rule: the board, the side to move, the
    // castling rights and the en-passant square.
    repetitionKey() { return this.fen().split(' ').slice(0, 4).join(' '); }

    fen() { return makeFen(this.position.toSetup()); }
    turn() { return this.position.turn; }
    inCheck() { return this.position.isCheck(); }
    ply() { return this.moves.length; }
    dests() { return chessgroundDests(this.position, { chess960: true }); }

    isPromotion(from, to) {
        const piece = this.position.board.get(parseSquare(from));
        return piece?.role === 'pawn' && (to[1] === '8' || to[1] === '1');
    }

    play(uci) {
        const move = parseUci(uci);
        if (!move || !this.position.isLegal(move)) return null;
        const san = makeSanAndPlay(this.position, move);
        const played = { san, uci: makeUci(move), from: uci.slice(0, 2), to: uci.slice(2, 4) };
        this.moves.push(played);
        this.seen.push(this.repetitionKey());
        return played;
    }

    undo() {
        if (!this.moves.length) return null;
        const last = this.moves[this.moves.length - 1];
        const replay = this.upTo(this.moves.length - 1);
        Object.assign(this, { position: replay.position, moves: replay.moves, seen: replay.seen });
        return last;
    }

    outcome() {
        const p = this.position;
        if (p.isCheckmate()) return { result: p.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' };
        if (p.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
        if (p.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
        const key = this.seen[this.seen.length - 1];
        if (this.seen.filter((k) => k === key).length >= 3) return { result: '1/2-1/2', reason: 'threefold repetition' };
        if (p.halfmoves >= 100) return { result: '1/2-1/2', reason: 'fifty-move rule' };
        return null;
    }

    sanLine(line) {
        const scratch = this.position.clone();
        const sans = [];
        for (const uci of line) {
            const move = parseUci(uci);
            if (!move || !scratch.isLegal(move)) break;
            sans.push(makeSanAndPlay(scratch, move));
        }
        return sans;
    }

    upTo(ply) {
        const game = new Chess960Game(this.startFen);
        for (const move of this.moves.slice(0, ply)) game.play(move.uci);
        return game;
    }

    // Plays a move written in SAN (a PGN's); false when it is no legal move here.
    playSan(san) {
        const move = parseSan(this.position, san);
        return Boolean(move && this.play(makeUci(move)));
    }
}

// One of the 960 start positions, by its number (0-959) in the usual numbering: bishops, queen
// and knights in the order the number picks, then rook, king and rook in the squares left.
export function chess960Start(number) {
    const rank = Array(8).fill(null);
    let n = number;
    rank[2 * (n % 4) + 1] = 'b'; n = Math.floor(n / 4);
    rank[2 * (n % 4)] = 'b'; n = Math.floor(n / 4);
    const place = (piece, index) => {
        const free = rank.map((square, i) => (square ? -1 : i)).filter((i) => i >= 0);
        rank[free[index]] = piece;
    };
    place('q', n % 6); n = Math.floor(n / 6);
    const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][n];
    const free = rank.map((square, i) => (square ? -1 : i)).filter((i) => i >= 0);
    rank[free[knights[0]]] = 'n';
    rank[free[knights[1]]] = 'n';
    place('r', 0);
    place('k', 0);
    place('r', 0);
    const black = rank.join('');
    return `${black}/pppppppp/8/8/8/8/PPPPPPPP/${black.toUpperCase()} w KQkq - 0 1`;
}
