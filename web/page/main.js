// The page: play against Quelta or analyse with it. The game lives in `game` (the rules), the
// board shows `view` plies of it, and the engine searches in its worker.
import { Chessground } from 'chessground';
import { Engine } from './engine.js';
import { Game, evalText, gameFromPgn, makeGame, pgnOf, standardStart } from './rules.js';
import { chess960Start } from './rules960.js';

const $ = (id) => document.getElementById(id);

const engine = new Engine('engine/quelta.js');
const mateScore = 10000; // how the bar and the graph show a mate, in centipawns

const state = {
    mode: 'play',
    human: 'white',
    game: new Game(),
    view: 0, // the ply the board shows; the game's end while playing
    evals: [], // per ply, the position's evaluation from White's view
    outcome: null, // { result, reason }
    headers: {},
    lines: [], // the analysis's lines, by multipv
    clock: null, // { white, black, increment, running, since } in milliseconds
    engineReady: false,
    thinking: false,
    lastEngineScore: null, // the engine's last score of its own position, for draw offers
};

const board = Chessground($('board'), {
    fen: standardStart,
    movable: { free: false, showDests: true, events: { after: onBoardMove } },
    premovable: { enabled: false },
    drawable: { enabled: true },
    animation: { duration: 150 },
});

// ----------------------------------------------------------------------------------------------
// The board and the panel.

function viewGame() {
    return state.view === state.game.ply() ? state.game : state.game.upTo(state.view);
}

function render() {
    const shown = viewGame();
    const turn = shown.turn();
    const movable = !state.outcome && state.engineReady
        && (state.mode === 'analysis' || (turn === state.human && state.view === state.game.ply()));
    const last = shown.moves[shown.moves.length - 1];
    board.set({
        fen: shown.fen(),
        turnColor: turn,
        check: shown.inCheck() ? turn : false,
        lastMove: last ? [last.from, last.to] : undefined,
        movable: { color: movable ? turn : undefined, dests: movable ? shown.dests() : new Map() },
    });
    $('fen').value = shown.fen();
    $('board').dataset.fen = shown.fen();
    renderMoves();
    renderGraph();
    renderEvalBar(state.evals[state.view]);
    renderClocks();
    renderStatus();
}

function renderMoves() {
    const list = $('moves');
    list.replaceChildren();
    const firstWhite = state.game.startFen.split(' ')[1] === 'w';
    let number = Number(state.game.startFen.split(' ')[5]) || 1;
    state.game.moves.forEach((move, index) => {
        const white = (index % 2 === 0) === firstWhite;
        const item = document.createElement('li');
        if (white || index === 0) {
            const label = document.createElement('span');
            label.className = 'number';
            label.textContent = white ? `${number}.` : `${number}...`;
            item.append(label);
        }
        item.append(move.san);
        item.dataset.ply = index + 1;
        item.dataset.uci = move.uci;
        if (index + 1 === state.view) item.className = 'current';
        item.addEventListener('click', () => goToPly(index + 1));
        list.append(item);
        if (!white) number++;
    });
    list.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
}

function centipawns(evaluation) {
    if (!evaluation) return null;
    if (evaluation.mate !== undefined) return Math.sign(evaluation.mate || 1) * mateScore;
    return evaluation.cp;
}

function renderEvalBar(evaluation) {
    const cp = centipawns(evaluation);
    // A logistic curve, as players read an evaluation: +1 is a clear edge, +5 a won game.
    const share = cp === null ? 0.5 : 1 / (1 + Math.exp(-cp / 250));
    $('eval-fill').style.height = `${(share * 100).toFixed(1)}%`;
    $('eval-text').textContent = evaluation ? evalText(evaluation) : '';
    $('eval-bar').dataset.eval = evaluation ? evalText(evaluation) : '';
}

function renderGraph() {
    const svg = $('graph');
    const plies = state.game.ply();
    const width = 400, height = 100, middle = height / 2;
    const x = (ply) => (plies ? (ply / plies) * width : 0);
    const y = (cp) => middle - (Math.max(-1, Math.min(1, cp / 800))) * (middle - 4);
    const points = [];
    for (let ply = 0; ply <= plies; ply++) {
        const cp = centipawns(state.evals[ply]);
        if (cp !== null) points.push(`${x(ply).toFixed(1)},${y(cp).toFixed(1)}`);
    }
    const marker = `<line x1="${x(state.view)}" x2="${x(state.view)}" y1="0" y2="${height}" stroke="#d59020" stroke-width="2"/>`;
    const area = points.length > 1
        ? `<polygon points="${points[0].split(',')[0]},${middle} ${points.join(' ')} ${points[points.length - 1].split(',')[0]},${middle}" fill="#bbb"/>`
        + `<polyline points="${points.join(' ')}" fill="none" stroke="#333" stroke-width="1.5"/>`
        : '';
    svg.innerHTML = `<line x1="0" x2="${width}" y1="${middle}" y2="${middle}" stroke="#999" stroke-dasharray="3 3"/>${area}${marker}`;
    svg.dataset.points = points.length;
}

function clockText(ms) {
    const seconds = Math.max(0, ms) / 1000;
    const minutes = Math.floor(seconds / 60);
    const rest = seconds - minutes * 60;
    return seconds < 10 ? `${minutes}:${rest.toFixed(1).padStart(4, '0')}` : `${minutes}:${String(Math.floor(rest)).padStart(2, '0')}`;
}

function remaining(color) {
    const clock = state.clock;
    return clock[color] - (clock.running === color ? performance.now() - clock.since : 0);
}

function renderClocks() {
    const top = board.state.orientation === 'white' ? 'black' : 'white';
    const bottom = top === 'white' ? 'black' : 'white';
    for (const [id, color] of [['clock-top', top], ['clock-bottom', bottom]]) {
        const element = $(id);
        if (state.mode !== 'play' || !state.clock) {
            element.textContent = '';
            continue;
        }
        element.textContent = clockText(remaining(color));
        element.classList.toggle('running', state.clock.running === color);
        element.dataset.color = color;
    }
}

function renderStatus() {
    const status = $('status');
    status.dataset.result = state.outcome ? state.outcome.result : '';
    if (state.outcome) status.textContent = `${state.outcome.result} (${state.outcome.reason})`;
    else if (state.mode === 'analysis') status.textContent = `${viewGame().turn() === 'white' ? 'White' : 'Black'} to move`;
    else if (state.thinking) status.textContent = 'Quelta is thinking…';
    else status.textContent = state.engineReady ? 'Your move' : '';
}

function renderLines() {
    const list = $('lines');
    list.replaceChildren();
    const shown = viewGame();
    for (const line of state.lines) {
        if (!line) continue;
        const item = document.createElement('li');
        const score = document.createElement('span');
        score.className = 'score';
        score.textContent = evalText(line.white);
        const depth = document.createElement('span');
        depth.className = 'depth';
        depth.textContent = `d${line.depth}`;
        item.append(score, depth, shown.sanLine(line.pv).join(' '));
        item.dataset.multipv = line.multipv;
        item.dataset.depth = line.depth;
        item.dataset.score = evalText(line.white);
        item.dataset.move = line.pv[0];
        list.append(item);
    }
}

function showBestMoveArrow(uci) {
    board.setAutoShapes(uci ? [{ orig: uci.slice(0, 2), dest: uci.slice(2, 4), brush: 'blue' }] : []);
    $('board').dataset.arrow = uci || '';
}

// ----------------------------------------------------------------------------------------------
// Searches.

function positionCommand(game) {
    const start = game.startFen === standardStart ? 'startpos' : `fen ${game.startFen}`;
    return game.moves.length ? `${start} moves ${game.moves.map((m) => m.uci).join(' ')}` : start;
}

// A score from the side to move's view, as White sees it.
function whiteView(score, turn) {
    if (score.mate !== undefined) return { mate: turn === 'white' ? score.mate : -score.mate };
    return { cp: turn === 'white' ? score.cp : -score.cp };
}

function clockCommand() {
    if ($('time-kind').value === 'movetime') return `movetime ${Math.round(Number($('movetime').value) * 1000)}`;
    const c = state.clock;
    return `wtime ${Math.max(1, Math.round(remaining('white')))} btime ${Math.max(1, Math.round(remaining('black')))}`
        + ` winc ${c.increment} binc ${c.increment}`;
}

async function engineTurn() {
    const game = state.game;
    const turn = game.turn();
    const ply = game.ply();
    state.thinking = true;
    startClock(turn);
    render();
    const answer = await engine.go(positionCommand(game), clockCommand(), (info) => {
        if (info.multipv !== 1 || info.bound) return;
        state.lastEngineScore = info.score;
        state.evals[ply] = whiteView(info.score, turn);
        $('thinking').textContent = `depth ${info.depth}  ${evalText(state.evals[ply])}  ${game.sanLine(info.pv).join(' ')}`;
        renderEvalBar(state.evals[ply]);
    });
    state.thinking = false;
    // A new game, a take-back or the end of the game came first: the answer is for nothing.
    if (!answer || state.game !== game || game.ply() !== ply || state.outcome || state.mode !== 'play') return;
    if (!game.play(answer.move)) {
        console.error(`the engine's move ${answer.move} is not legal in ${game.fen()}`);
        return;
    }
    afterMove(turn);
}

function afterMove(mover) {
    stopClock(mover);
    state.view = state.game.ply();
    state.outcome = state.game.outcome();
    if (state.mode === 'play' && !state.outcome) startClock(state.game.turn());
    render();
    if (state.mode === 'play' && !state.outcome && state.game.turn() !== state.human) engineTurn();
    if (state.mode === 'analysis') analyse();
}

async function analyse() {
    state.lines = [];
    renderLines();
    showBestMoveArrow(null);
    const shown = viewGame();
    const ply = state.view;
    if (shown.outcome()) { await engine.cancel(); return; }
    const turn = shown.turn();
    engine.setOption('MultiPV', $('multipv').value);
    // The last search's lines may still come in until it has stopped: they are not this one's.
    const analysis = {};
    state.analysis = analysis;
    const answer = engine.go(positionCommand(shown), 'infinite', (info) => {
        if (state.analysis !== analysis || state.mode !== 'analysis') return;
        const line = { ...info, white: whiteView(info.score, turn) };
        // The other lines may still be the last iteration's: one that begins with this line's
        // move is gone from the new one.
        state.lines = state.lines.map((other) => (other && other.depth < line.depth && other.pv[0] === line.pv[0] ? undefined : other));
        state.lines[info.multipv - 1] = line;
        if (info.multipv === 1 && !info.bound) {
            state.evals[ply] = line.white;
            renderEvalBar(line.white);
            showBestMoveArrow(info.pv[0]);
            renderGraph();
        }
        renderLines();
    });
    await answer;
}

// Fills the graph: a short search of every position of the game, one after the other.
async function analyseWholeGame() {
    const game = state.game;
    engine.setOption('MultiPV', 1);
    // Searched, not answered from the book: a book move comes without an evaluation.
    engine.setOption('OwnBook', 'false');
    for (let ply = 0; ply <= game.ply(); ply++) {
        const position = game.upTo(ply);
        const outcome = position.outcome();
        if (outcome) {
            state.evals[ply] = outcome.reason === 'checkmate' ? { mate: 0 } : { cp: 0 };
            continue;
        }
        let last = null;
        const answer = await engine.go(positionCommand(position), 'movetime 250', (info) => {
            if (info.multipv === 1 && !info.bound) last = whiteView(info.score, position.turn());
        });
        if (!answer || state.game !== game || state.mode !== 'analysis') return;
        if (last) state.evals[ply] = last;
        renderGraph();
    }
    analyse();
}

// ----------------------------------------------------------------------------------------------
// Clocks.

function startClock(color) {
    if (!state.clock || state.outcome || state.clock.running === color) return;
    state.clock.running = color;
    state.clock.since = performance.now();
}

function stopClock(mover) {
    const clock = state.clock;
    if (!clock || !clock.running) return;
    clock[clock.running] = remaining(clock.running);
    if (mover === clock.running) clock[mover] += clock.increment;
    clock.running = null;
}

function tick() {
    if (!state.clock || !state.clock.running || state.mode !== 'play') return renderClocks();
    const color = state.clock.running;
    if (remaining(color) <= 0) {
        stopClock();
        state.clock[color] = 0;
        state.outcome = { result: color === 'white' ? '0-1' : '1-0', reason: `${color} lost on time` };
        engine.cancel();
        render();
        return;
    }
    renderClocks();
}

// ----------------------------------------------------------------------------------------------
// What the person does.

function onBoardMove(from, to) {
    const shown = viewGame();
    const promotion = shown.isPromotion(from, to) ? choosePromotion() : '';
    if (state.mode === 'analysis' && state.view !== state.game.ply()) {
        // A move away from the game's line starts a new line from here.
        state.game = shown;
        state.evals.length = state.view + 1;
    }
    const mover = state.game.turn();
    if (!state.game.play(from + to + promotion)) return render();
    afterMove(mover);
}

function choosePromotion() {
    const answer = window.prompt('Promote to (q, r, b, n)', 'q');
    return ['q', 'r', 'b', 'n'].includes((answer || 'q').trim().toLowerCase()) ? (answer || 'q').trim().toLowerCase() : 'q';
}

function goToPly(ply) {
    if (state.mode === 'play') return;
    state.view = Math.max(0, Math.min(state.game.ply(), ply));
    render();
    analyse();
}

function newClock() {
    if ($('time-kind').value !== 'clock') return null;
    const base = Math.round(Number($('minutes').value) * 60000);
    return { white: base, black: base, increment: Math.round(Number($('increment').value) * 1000), running: null, since: 0 };
}

// A new game from `startFen`; without one, from the standard start or, with Chess960 ticked, from
// one of its 960 starts drawn at random.
async function newGame(startFen, chess960 = $('chess960').checked) {
    await engine.cancel();
    if (!startFen) startFen = chess960 ? chess960Start(Math.floor(Math.random() * 960)) : standardStart;
    const game = makeGame(startFen, chess960);
    engine.setOption('UCI_Chess960', game.chess960 ? 'true' : 'false');
    engine.send('ucinewgame');
    applyLevel();
    state.game = game;
    state.view = 0;
    state.evals = [];
    state.outcome = null;
    state.lastEngineScore = null;
    state.human = $('side').value;
    state.clock = newClock();
    state.headers = {
        Event: state.mode === 'play' ? 'Game against Quelta' : 'Analysis',
        Site: 'Quelta in a browser',
        Date: new Date().toISOString().slice(0, 10).replace(/-/g, '.'),
        White: state.human === 'white' ? 'You' : 'Quelta',
        Black: state.human === 'black' ? 'You' : 'Quelta',
    };
    board.set({ orientation: state.mode === 'play' ? state.human : 'white' });
    // Which game the page shows, for whoever waits for a new one (the browser test).
    document.body.dataset.game = String(Number(document.body.dataset.game || 0) + 1);
    $('thinking').textContent = '';
    showBestMoveArrow(null);
    // The side to move's clock runs from the start, as in a tournament.
    if (state.mode === 'play') startClock(state.game.turn());
    render();
    if (state.mode === 'play' && state.game.turn() !== state.human) engineTurn();
    if (state.mode === 'analysis') analyse();
}

function applyLevel() {
    const level = $('level').value;
    engine.setOption('OwnBook', 'true');
    engine.setOption('UCI_LimitStrength', level === 'full' ? 'false' : 'true');
    if (level !== 'full') engine.setOption('UCI_Elo', level);
    engine.setOption('MultiPV', 1);
}

async function takeBack() {
    if (state.mode !== 'play' || state.game.ply() === 0) return;
    await engine.cancel();
    state.thinking = false;
    state.outcome = null;
    stopClock();
    // Back to the person's last turn: the engine's reply and the person's move.
    state.game.undo();
    if (state.game.turn() !== state.human) state.game.undo();
    state.evals.length = state.game.ply() + 1;
    state.view = state.game.ply();
    startClock(state.game.turn());
    render();
    if (state.game.turn() !== state.human) engineTurn();
}

function endByPerson(result, reason) {
    engine.cancel();
    stopClock();
    state.outcome = { result, reason };
    render();
}

function offerDraw() {
    if (state.mode !== 'play' || state.outcome) return;
    // Quelta takes a draw when it stands worse, or when nothing is left to play for.
    const score = state.lastEngineScore;
    const worse = score && (score.mate !== undefined ? score.mate < 0 : score.cp <= -50);
    const dead = score && score.cp !== undefined && Math.abs(score.cp) <= 10 && state.game.ply() >= 80;
    if (worse || dead) endByPerson('1/2-1/2', 'draw agreed');
    else $('thinking').textContent = 'Quelta declines the draw.';
}

// Play or analysis, as the tabs and controls show it.
function showMode(mode) {
    state.mode = mode;
    $('mode-play').classList.toggle('active', mode === 'play');
    $('mode-analysis').classList.toggle('active', mode === 'analysis');
    $('play-controls').hidden = mode !== 'play';
    $('analysis-controls').hidden = mode !== 'analysis';
    document.body.dataset.mode = mode;
}

// Play or analysis, and what it begins: a new game from the same start, or analysis of the game.
function setMode(mode) {
    showMode(mode);
    stopClock();
    $('thinking').textContent = '';
    showBestMoveArrow(null);
    state.lines = [];
    renderLines();
    if (mode === 'analysis') {
        engine.setOption('UCI_LimitStrength', 'false');
        state.outcome = null;
        render();
        analyse();
    } else {
        newGame(state.game.startFen, Boolean(state.game.chess960));
    }
}

function loadFen() {
    const fen = $('fen').value.trim();
    let game;
    try {
        game = makeGame(fen, Boolean(state.game.chess960) && state.mode === 'analysis');
    } catch (error) {
        $('thinking').textContent = `Not a position: ${error.message || error}`;
        return;
    }
    newGame(fen, Boolean(game.chess960));
}

function importPgn() {
    let imported;
    try {
        imported = gameFromPgn($('pgn').value);
    } catch (error) {
        $('thinking').textContent = `Not a game: ${error.message}`;
        return;
    }
    $('chess960').checked = Boolean(imported.game.chess960);
    showMode('analysis');
    engine.cancel().then(() => {
        engine.setOption('UCI_Chess960', imported.game.chess960 ? 'true' : 'false');
        engine.send('ucinewgame');
        state.game = imported.game;
        state.evals = imported.evals;
        state.headers = Object.fromEntries(Object.entries(imported.headers).filter(([key]) => !['SetUp', 'FEN', 'Variant'].includes(key)));
        state.view = state.game.ply();
        state.outcome = null;
        render();
        analyse();
    });
}

function exportPgn() {
    const headers = { ...state.headers, Result: state.outcome ? state.outcome.result : '*' };
    $('pgn').value = pgnOf(state.game, headers, state.evals);
}

// ----------------------------------------------------------------------------------------------
// Start-up.

$('mode-play').addEventListener('click', () => state.mode !== 'play' && setMode('play'));
$('mode-analysis').addEventListener('click', () => state.mode !== 'analysis' && setMode('analysis'));
$('new-game').addEventListener('click', () => newGame());
$('takeback').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => { board.toggleOrientation(); renderClocks(); });
$('flip-analysis').addEventListener('click', () => board.toggleOrientation());
$('resign').addEventListener('click', () => state.mode === 'play' && !state.outcome
    && endByPerson(state.human === 'white' ? '0-1' : '1-0', `${state.human} resigned`));
$('offer-draw').addEventListener('click', offerDraw);
$('time-kind').addEventListener('change', () => {
    $('clock-settings').hidden = $('time-kind').value !== 'clock';
    $('movetime-settings').hidden = $('time-kind').value !== 'movetime';
});
$('multipv').addEventListener('change', () => analyse());
$('analyse-game').addEventListener('click', analyseWholeGame);
$('to-start').addEventListener('click', () => goToPly(0));
$('back').addEventListener('click', () => goToPly(state.view - 1));
$('forward').addEventListener('click', () => goToPly(state.view + 1));
$('to-end').addEventListener('click', () => goToPly(state.game.ply()));
$('load-fen').addEventListener('click', loadFen);
$('import-pgn').addEventListener('click', importPgn);
$('export-pgn').addEventListener('click', exportPgn);
document.addEventListener('keydown', (event) => {
    if (state.mode !== 'analysis' || event.target.closest('input, textarea, select')) return;
    if (event.key === 'ArrowLeft') goToPly(state.view - 1);
    if (event.key === 'ArrowRight') goToPly(state.view + 1);
});

async function start() {
    document.body.dataset.mode = state.mode;
    render();
    await engine.start();
    const threads = engine.options.get('Threads');
    if (self.crossOriginIsolated && threads) {
        engine.setOption('Threads', Math.max(1, Math.min(navigator.hardwareConcurrency || 1, threads.max)));
    }
    const elo = engine.options.get('UCI_Elo');
    for (let value = elo ? elo.min : 0; elo && value <= elo.max; value += 200) {
        const option = document.createElement('option');
        option.value = value;
        option.textContent = `Elo ${value}`;
        $('level').append(option);
    }
    state.engineReady = true;
    $('engine-state').textContent = `Quelta in WebAssembly, ${self.crossOriginIsolated ? `${navigator.hardwareConcurrency || 1} threads` : 'one thread'}; first answer in ${Math.round(engine.firstAnswerMs)} ms`;
    // From opening the page (the navigation's start) to the engine's first answer.
    document.body.dataset.firstAnswerMs = String(Math.round(engine.firstAnswerAt));
    document.body.dataset.engineReady = 'true';
    newGame();
    setInterval(tick, 100);
}

start();
