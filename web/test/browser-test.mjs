// The page and the engine's worker in a real browser (Debian's chromium, headless): the worker
// against the native engine, a whole game played on the board as a person plays it, analysis,
// PGN in and out, and the page without cross-origin isolation (the engine without threads).
// Needs the built page (scripts/web-build.sh) and the native engine (build/quelta).
// Environment: CHROMIUM (the browser), QUELTA_NATIVE (the native engine), QUELTA_SCREENSHOTS (a
// folder to save screenshots of play and analysis in).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import { Chess as Chess960 } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { parseUci } from 'chessops/util';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const native = process.env.QUELTA_NATIVE || join(root, 'build', 'quelta');
const signature = readFileSync(join(root, 'tests', 'data', 'bench.signature'), 'utf8').trim();
const screenshots = process.env.QUELTA_SCREENSHOTS;
const middlegame = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 1 9';

// ------------------------------------------------------------------------------------------------
// Servers, the browser, the native engine.

function serve(isolated) {
    const args = [join(root, 'web', 'serve.mjs'), '--port', '0'];
    if (!isolated) args.push('--no-isolation');
    const server = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve, reject) => {
        server.stdout.on('data', (data) => {
            const match = /http:\/\/[\d.:]+\//.exec(String(data));
            if (match) resolve({ url: match[0], server });
        });
        server.on('exit', (code) => reject(new Error(`the server ended (${code})`)));
    });
}

let browser, isolated, plain;
const consoleErrors = [];

before(async () => {
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
    isolated = await serve(true);
    plain = await serve(false);
});

after(async () => {
    await browser?.close();
    isolated?.server.kill();
    plain?.server.kill();
});

async function openPage(url, viewport = { width: 1200, height: 760 }) {
    const page = await browser.newPage({ viewport });
    page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(`${url}: ${message.text()}`); });
    page.on('pageerror', (error) => consoleErrors.push(`${url}: ${error.message}`));
    page.on('dialog', (dialog) => dialog.accept('q'));
    await page.goto(url);
    await page.waitForSelector('body[data-engine-ready=true]', { timeout: 60000 });
    return page;
}

// Runs steps in a worker of the page: each sends its commands, then waits for a line matching
// `until` (or `delayMs`). Returns every line the worker wrote.
function workerSession(page, steps) {
    return page.evaluate(async (steps) => {
        const worker = new Worker('engine/quelta.js');
        const lines = [];
        let waiting = null;
        worker.onmessage = (event) => {
            lines.push(String(event.data));
            if (waiting && new RegExp(waiting.until).test(event.data)) waiting.resolve();
        };
        for (const step of steps) {
            const arrived = step.until ? new Promise((resolve) => { waiting = { until: step.until, resolve }; }) : null;
            for (const command of step.send) worker.postMessage(command);
            if (step.delayMs) await new Promise((resolve) => setTimeout(resolve, step.delayMs));
            if (arrived) await arrived;
            waiting = null;
        }
        worker.terminate();
        return lines;
    }, steps);
}

// The same steps with the native engine, in a folder of its own (it writes its log there).
async function nativeSession(steps) {
    const folder = mkdtempSync(join(tmpdir(), 'quelta-web-test-'));
    const engine = spawn(native, [], { cwd: folder, stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = [];
    let pending = '', waiting = null;
    engine.stdout.on('data', (data) => {
        pending += data;
        let end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const line = pending.slice(0, end);
            pending = pending.slice(end + 1);
            lines.push(line);
            if (waiting && new RegExp(waiting.until).test(line)) waiting.resolve();
        }
    });
    for (const step of steps) {
        const arrived = step.until ? new Promise((resolve) => { waiting = { until: step.until, resolve }; }) : null;
        for (const command of step.send) engine.stdin.write(`${command}\n`);
        if (step.delayMs) await new Promise((resolve) => setTimeout(resolve, step.delayMs));
        if (arrived) await arrived;
        waiting = null;
    }
    engine.stdin.end('quit\n');
    await new Promise((resolve) => engine.on('exit', resolve));
    rmSync(folder, { recursive: true, force: true });
    return lines;
}

// Info lines without what depends on the machine's speed.
const withoutTimes = (line) => line.replace(/ (time|nps) \d+/g, '');

// ------------------------------------------------------------------------------------------------
// The worker on its own.

const protocolSteps = [
    { send: ['uci'], until: '^uciok$' },
    { send: ['isready'], until: '^readyok$' },
    { send: [`position fen ${middlegame}`, 'go depth 6'], until: '^bestmove' },
    { send: ['position startpos moves e2e4 c7c5 g1f3', 'go infinite'], delayMs: 600 },
    { send: ['isready'], until: '^readyok$' },
    { send: ['stop'], until: '^bestmove' },
];

for (const kind of ['threads', 'single']) {
    describe(`the worker (${kind === 'threads' ? 'with threads, isolated page' : 'without threads, plain page'})`, () => {
        let page;
        before(async () => { page = await openPage(kind === 'threads' ? isolated.url : plain.url); });
        after(() => page.close());

        test('answers uci, isready, position, go and stop as the native engine does', async () => {
            const [inBrowser, inProcess] = await Promise.all([workerSession(page, protocolSteps), nativeSession(protocolSteps)]);
            const handshake = (lines) => lines.slice(0, lines.indexOf('uciok') + 1)
                .map((line) => line.replace(/^(option name (Threads|Hash) type spin default \d+ min 1 max) \d+$/, '$1 N'));
            assert.deepEqual(handshake(inBrowser), handshake(inProcess));
            const fixedSearch = (lines) => {
                const start = lines.indexOf('readyok');
                const end = lines.findIndex((line, i) => i > start && line.startsWith('bestmove'));
                return lines.slice(start, end + 1).filter((line) => !line.includes('currmove')).map(withoutTimes);
            };
            assert.deepEqual(fixedSearch(inBrowser), fixedSearch(inProcess));
            assert.ok(fixedSearch(inBrowser).length > 5, 'the depth-6 search reports its iterations');
            // The endless search answers isready while it runs, and stop with a legal move.
            const last = inBrowser.slice(inBrowser.lastIndexOf('readyok'));
            assert.ok(inBrowser.filter((line) => line === 'readyok').length === 2);
            const bestmove = last.find((line) => line.startsWith('bestmove'));
            const game = new Chess();
            for (const move of ['e2e4', 'c7c5', 'g1f3']) game.move({ from: move.slice(0, 2), to: move.slice(2, 4) });
            const move = bestmove.split(' ')[1];
            assert.doesNotThrow(() => game.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] }), bestmove);
        });

        test('the bench gives the signature', async () => {
            const lines = await workerSession(page, [{ send: ['bench'], until: 'nodes \\d+ nps' }]);
            const [, nodes, nps] = /^(\d+) nodes (\d+) nps$/.exec(lines[0]);
            assert.equal(nodes, signature);
            const nativeLine = spawnSync(native, ['bench'], { encoding: 'utf8' }).stdout.trim();
            const nativeNps = Number(/ (\d+) nps$/.exec(nativeLine)[1]);
            console.log(`# figures: ${kind} build bench ${nps} nps in the browser, native ${nativeNps} nps: ${(Number(nps) / nativeNps).toFixed(2)} of native`);
            const firstAnswer = await page.evaluate(() => document.body.dataset.firstAnswerMs);
            console.log(`# figures: ${kind} build, opening the page to the engine's first answer: ${firstAnswer} ms`);
        });
    });
}

// ------------------------------------------------------------------------------------------------
// The page, used as a person uses it.

// A square's middle on the screen, for the board's orientation.
async function squarePoint(page, square) {
    const box = await page.locator('#board cg-board').boundingBox();
    const orientation = await page.evaluate(() => document.querySelector('#board .cg-wrap, #board').classList.contains('orientation-black') ? 'black' : 'white');
    const file = square.charCodeAt(0) - 97, rank = Number(square[1]) - 1;
    const size = box.width / 8;
    const column = orientation === 'white' ? file : 7 - file;
    const row = orientation === 'white' ? 7 - rank : rank;
    return { x: box.x + (column + 0.5) * size, y: box.y + (row + 0.5) * size };
}

// Moves a piece as a person does: dragged, or clicked and then its square clicked.
async function movePiece(page, from, to, drag) {
    const a = await squarePoint(page, from), b = await squarePoint(page, to);
    if (drag) {
        await page.mouse.move(a.x, a.y);
        await page.mouse.down();
        await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
        await page.mouse.move(b.x, b.y, { steps: 4 });
        await page.mouse.up();
    } else {
        await page.mouse.click(a.x, a.y);
        await page.mouse.click(b.x, b.y);
    }
}

// The pieces the board shows, as a FEN's placement field.
function boardPlacement(page) {
    return page.evaluate(() => {
        const letters = { pawn: 'p', knight: 'n', bishop: 'b', rook: 'r', queen: 'q', king: 'k' };
        const grid = Array.from({ length: 8 }, () => Array(8).fill(''));
        for (const piece of document.querySelectorAll('#board cg-board piece')) {
            if (!piece.cgKey || piece.classList.contains('ghost') || piece.classList.contains('fading')) continue;
            const [color, role] = [...piece.classList].filter((c) => c in letters || c === 'white' || c === 'black')
                .sort((x) => (x === 'white' || x === 'black' ? -1 : 1));
            const letter = letters[role];
            grid[8 - Number(piece.cgKey[1])][piece.cgKey.charCodeAt(0) - 97] = color === 'white' ? letter.toUpperCase() : letter;
        }
        return grid.map((row) => row.map((cell) => cell || '1').join('').replace(/1+/g, (ones) => String(ones.length))).join('/');
    });
}

// Clicks `button` and waits until the page has begun the new game it asks for.
async function startsNewGame(page, button) {
    const before = await page.evaluate(() => Number(document.body.dataset.game || 0));
    await page.click(button);
    await page.waitForFunction((n) => Number(document.body.dataset.game) > n, before);
}

// To play mode, which begins a game, unless the page is there already.
async function toPlayMode(page) {
    if (await page.evaluate(() => document.body.dataset.mode !== 'play')) await startsNewGame(page, '#mode-play');
}

const pageMoves = (page) => page.$$eval('#moves li', (items) => items.map((item) => item.dataset.uci));

// A small random number generator, so that a failing game can be played again.
function randomFrom(seed) {
    let state = seed >>> 0;
    return () => ((state = (state * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

// The analysis's lines and the best move's arrow, as soon as three lines of at least `depth` are
// shown, read in the same look as the wait.
async function linesOnceDeep(page, depth) {
    const shown = await page.waitForFunction((depth) => {
        const items = [...document.querySelectorAll('#lines li')];
        if (items.length !== 3 || !items.every((item) => Number(item.dataset.depth) >= depth)) return null;
        return {
            arrow: document.querySelector('#board').dataset.arrow,
            lines: items.map((item) => ({ move: item.dataset.move, score: item.dataset.score, depth: Number(item.dataset.depth) })),
        };
    }, depth, { timeout: 30000 });
    return shown.jsonValue();
}

describe('the page', () => {
    let page;
    before(async () => { page = await openPage(isolated.url); });
    after(() => page.close());

    test('plays a whole game against the engine, every engine move legal and shown', async () => {
        await page.selectOption('#time-kind', 'movetime');
        await page.fill('#movetime', '0.1');
        await page.selectOption('#side', 'white');
        await startsNewGame(page, '#new-game');
        const random = randomFrom(20261217);
        const referee = new Chess();
        for (let turn = 0; turn < 300; turn++) {
            await page.waitForFunction(() => document.querySelector('#status').dataset.result
                || document.querySelector('#status').textContent === 'Your move', null, { timeout: 30000 });
            // Every move the page lists, the engine's too, is legal in the referee's game.
            const moves = await pageMoves(page);
            for (const uci of moves.slice(referee.history().length))
                assert.ok(referee.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] }), `${uci} in ${referee.fen()}`);
            assert.equal(await boardPlacement(page), referee.fen().split(' ')[0], 'the board shows the game');
            if (await page.$eval('#status', (status) => status.dataset.result)) break;
            const legal = referee.moves({ verbose: true });
            const choice = legal[Math.floor(random() * legal.length)];
            await movePiece(page, choice.from, choice.to, turn % 2 === 0);
            await page.waitForFunction((count) => document.querySelectorAll('#moves li').length > count, referee.history().length, { timeout: 10000 });
        }
        const result = await page.$eval('#status', (status) => status.dataset.result);
        assert.match(result, /^(1-0|0-1|1\/2-1\/2)$/);
        if (referee.isCheckmate()) assert.equal(result, referee.turn() === 'w' ? '0-1' : '1-0');
        assert.ok(referee.isGameOver(), `the page ended the game in ${referee.fen()}`);
        console.log(`# the game: ${referee.history().length} plies, ${result} (${await page.textContent('#status')})`);
    });

    test('analyses with several lines that follow the position', async () => {
        await page.click('#mode-analysis');
        await page.click('#to-end');
        await page.fill('#fen', middlegame);
        await startsNewGame(page, '#load-fen');
        // The lines and the arrow in the same look as the wait: the next line in may replace a
        // shallower one that began with its move, and leave fewer lines until the rest come.
        const first = await linesOnceDeep(page, 5);
        const position = new Chess(middlegame);
        for (const line of first.lines) {
            assert.match(line.score, /^([+-]\d+\.\d\d|#-?\d+)$/);
            assert.ok(position.moves({ verbose: true }).some((m) => m.from + m.to === line.move.slice(0, 4)), line.move);
        }
        assert.equal(new Set(first.lines.map((line) => line.move)).size, 3, 'three different moves');
        assert.equal(first.arrow, first.lines[0].move, 'the best move is drawn');
        assert.notEqual(await page.$eval('#eval-bar', (bar) => bar.dataset.eval), '');
        // A move on the board: the lines are the other side's, from the new position.
        const best = first.lines[0].move;
        await movePiece(page, best.slice(0, 2), best.slice(2, 4), true);
        position.move({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] || undefined });
        await page.waitForFunction((fen) => document.querySelector('#board').dataset.fen === fen, position.fen());
        const { lines: replies } = await linesOnceDeep(page, 4);
        for (const line of replies) assert.ok(position.moves({ verbose: true }).some((m) => m.from + m.to === line.move.slice(0, 4)), line.move);
        // The graph has the two positions' evaluations.
        assert.ok(Number(await page.$eval('#graph', (graph) => graph.dataset.points)) >= 2);
    });

    test('imports a PGN and exports it again with the evaluations', async () => {
        const pgn = `[Event "Test"]\n[White "A"]\n[Black "B"]\n[Result "1-0"]\n\n1. e4 { [%eval 0.3] } e5 2. Nf3 Nc6 { [%eval 0.25] } 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n`;
        await page.fill('#pgn', pgn);
        await page.click('#import-pgn');
        await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 10
            && document.querySelector('#moves li.current')?.textContent === 'Be7');
        await page.fill('#pgn', '');
        await page.click('#export-pgn');
        const exported = await page.inputValue('#pgn');
        const again = new Chess();
        again.loadPgn(exported);
        const original = new Chess();
        original.loadPgn(pgn);
        assert.deepEqual(again.history(), original.history());
        assert.equal(again.getHeaders().White, 'A');
        assert.match(exported, /1\. e4 \{ \[%eval 0\.30\] \} e5/);
        assert.match(exported, /Nc6 \{ \[%eval 0\.25\] \}/);
        // Every position of the game evaluated, for the graph.
        await page.click('#analyse-game');
        await page.waitForFunction(() => document.querySelector('#graph').dataset.points === '11', null, { timeout: 30000 });
        await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3, null, { timeout: 30000 });
        if (screenshots) {
            await page.waitForTimeout(1500);
            await page.screenshot({ path: join(screenshots, 'web-analysis.png') });
        }
        // A game that begins from a set-up position keeps it.
        await page.fill('#fen', middlegame);
        await startsNewGame(page, '#load-fen');
        await movePiece(page, 'a2', 'a3', false);
        await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 1);
        await page.click('#export-pgn');
        const setUp = new Chess();
        setUp.loadPgn(await page.inputValue('#pgn'));
        assert.equal(setUp.getHeaders().FEN, middlegame);
        assert.deepEqual(setUp.history(), ['a3']);
    });

    test('plays Chess960: a random start, castling by putting the king on its rook, legal replies', async () => {
        await toPlayMode(page);
        await page.selectOption('#time-kind', 'movetime');
        await page.fill('#movetime', '0.1');
        await page.selectOption('#side', 'white');
        await page.check('#chess960');
        await startsNewGame(page, '#new-game');
        await page.waitForFunction(() => document.querySelector('#status').textContent === 'Your move');
        const backRank = (await page.inputValue('#fen')).split('/')[7].split(' ')[0];
        const files = (piece) => [...backRank].flatMap((p, i) => (p === piece ? [i] : []));
        assert.equal(files('B')[0] % 2 === files('B')[1] % 2, false, `bishops on both colours in ${backRank}`);
        assert.ok(files('R')[0] < files('K')[0] && files('K')[0] < files('R')[1], `the king between the rooks in ${backRank}`);
        // A set-up with both sides free to castle: White castles long by putting the king on its rook.
        const start = 'rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1';
        await page.fill('#fen', start);
        await startsNewGame(page, '#load-fen');
        await page.waitForFunction(() => document.querySelector('#status').textContent === 'Your move');
        await movePiece(page, 'b1', 'a1', true);
        await page.waitForFunction(() => document.querySelectorAll('#moves li').length >= 2, null, { timeout: 20000 });
        const referee = Chess960.fromSetup(parseFen(start).unwrap()).unwrap();
        const moves = await pageMoves(page);
        assert.equal(moves[0], 'b1a1');
        assert.match(await page.textContent('#moves li'), /O-O-O/);
        for (const uci of moves) {
            const move = parseUci(uci);
            assert.ok(referee.isLegal(move), `${uci} in ${makeFen(referee.toSetup())}`);
            referee.play(move);
        }
        assert.equal(await boardPlacement(page), makeFen(referee.toSetup()).split(' ')[0]);
        assert.equal(await page.inputValue('#fen'), makeFen(referee.toSetup()));
        // The game goes out as a Chess960 PGN.
        await page.click('#export-pgn');
        const pgn = await page.inputValue('#pgn');
        assert.match(pgn, /\[Variant "Chess960"\]/);
        assert.match(pgn, /\[FEN "rk5r\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/RK5R w HAha - 0 1"\]/);
        assert.match(pgn, /1\. O-O-O /);
        await page.uncheck('#chess960');
    });

    test('plays Black on a clock at a playing level, takes back, is refused a draw, resigns', async () => {
        await toPlayMode(page);
        await page.selectOption('#side', 'black');
        await page.selectOption('#level', '1200');
        await page.selectOption('#time-kind', 'clock');
        await page.fill('#minutes', '1');
        await page.fill('#increment', '0');
        await startsNewGame(page, '#new-game');
        assert.ok(await page.$eval('#board .cg-wrap, #board', (board) => board.classList.contains('orientation-black')));
        // Quelta has White and moves first, on its clock.
        await page.waitForFunction(() => document.querySelector('#status').textContent === 'Your move', null, { timeout: 20000 });
        const referee = new Chess();
        const [first] = await pageMoves(page);
        assert.ok(referee.move({ from: first.slice(0, 2), to: first.slice(2, 4) }));
        const whiteClock = await page.$eval('.clock[data-color=white]', (clock) => clock.textContent);
        const blackClock = await page.$eval('.clock[data-color=black]', (clock) => clock.textContent);
        assert.match(whiteClock, /^[01]:\d\d/);
        assert.match(blackClock, /^[01]:\d\d/);
        const reply = referee.moves({ verbose: true })[0];
        await movePiece(page, reply.from, reply.to, false);
        await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 3
            && document.querySelector('#status').textContent === 'Your move', null, { timeout: 20000 });
        // Now the person's clock runs, and nothing else's.
        const clockOf = (color) => page.$eval(`.clock[data-color=${color}]`, (clock) => ({ text: clock.textContent, running: clock.classList.contains('running') }));
        const blackRunning = await clockOf('black');
        assert.deepEqual([blackRunning.running, (await clockOf('white')).running], [true, false]);
        await page.waitForFunction((shown) => document.querySelector('.clock[data-color=black]').textContent !== shown, blackRunning.text, { timeout: 3000 });
        if (screenshots) {
            await page.fill('#pgn', '');
            await page.screenshot({ path: join(screenshots, 'web-play.png') });
        }
        await page.click('#takeback');
        await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 1);
        assert.equal(await page.inputValue('#fen'), referee.fen());
        await page.click('#offer-draw');
        assert.equal(await page.$eval('#status', (status) => status.dataset.result), '');
        assert.match(await page.textContent('#thinking'), /declines/);
        await page.click('#resign');
        assert.equal(await page.$eval('#status', (status) => status.dataset.result), '1-0');
        await page.selectOption('#level', 'full');
    });

    test('left no error in the console', () => {
        assert.deepEqual(consoleErrors, []);
    });
});
