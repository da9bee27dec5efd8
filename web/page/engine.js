// The page's side of the engine's worker: the UCI handshake, one search at a time, and the info
// lines read into numbers. A new search first stops the one running and waits for its bestmove,
// so that no answer is ever taken for the wrong position.

export class Engine {
    constructor(url) {
        this.worker = new Worker(url);
        this.listeners = new Set();
        this.options = new Map();
        this.search = null; // { onInfo, resolve } of the search whose bestmove is awaited
        this.starting = Promise.resolve();
        this.latest = null;
        this.worker.onmessage = (event) => this.receive(String(event.data));
        this.worker.onerror = (event) => console.error('engine worker:', event.message);
    }

    send(command) {
        this.worker.postMessage(command);
    }

    // Resolves with the first line `accept` returns true for.
    expect(accept) {
        return new Promise((resolve) => {
            const listener = (line) => {
                if (!accept(line)) return;
                this.listeners.delete(listener);
                resolve(line);
            };
            this.listeners.add(listener);
        });
    }

    receive(line) {
        for (const listener of [...this.listeners]) listener(line);
        if (line.startsWith('option name ')) {
            const match = /^option name (.+?) type (\w+)(?: default (\S*))?(?: min (-?\d+) max (-?\d+))?/.exec(line);
            if (match) this.options.set(match[1], { type: match[2], default: match[3], min: Number(match[4]), max: Number(match[5]) });
        } else if (line.startsWith('info ') && this.search) {
            const info = parseInfo(line);
            if (info) this.search.onInfo(info);
        } else if (line.startsWith('bestmove') && this.search) {
            const [, move, , ponder] = line.split(/\s+/);
            const search = this.search;
            this.search = null;
            search.resolve({ move, ponder });
        }
    }

    async start() {
        const started = performance.now();
        const ready = this.expect((line) => line === 'uciok');
        this.send('uci');
        await ready;
        this.firstAnswerAt = performance.now();
        this.firstAnswerMs = this.firstAnswerAt - started;
        await this.isReady();
    }

    async isReady() {
        const ready = this.expect((line) => line === 'readyok');
        this.send('isready');
        await ready;
    }

    setOption(name, value) {
        this.send(`setoption name ${name}${value === undefined ? '' : ` value ${value}`}`);
    }

    // Searches `position` (a UCI position command's arguments) with `go` (a go command's
    // arguments); resolves with { move, ponder }, or with null when a later call or cancel()
    // replaced it before its end.
    go(position, go, onInfo = () => {}) {
        const token = {};
        this.latest = token;
        let answer;
        const result = new Promise((resolve) => { answer = resolve; });
        const previous = this.starting;
        this.starting = (async () => {
            await previous;
            await this.halt();
            if (this.latest === token) await this.isReady();
            if (this.latest !== token) return answer(null);
            this.search = { onInfo, resolve: answer };
            this.send(`position ${position}`);
            this.send(`go ${go}`);
        })();
        return result;
    }

    // Ends whatever search runs or is about to start; its caller gets null.
    async cancel() {
        this.latest = {};
        await this.starting;
        await this.halt();
    }

    // Stops the search running, if any; resolves once its bestmove has come.
    async halt() {
        if (!this.search) return;
        const search = this.search;
        const answerCaller = search.resolve;
        const done = new Promise((resolve) => {
            search.resolve = () => { answerCaller(null); resolve(); };
        });
        this.send('stop');
        await done;
    }
}

// An info line as numbers: depth, multipv, score (centipawns or mate in moves, the side to
// move's view), nodes, nps, pv; null for a line without a score (currmove and the like).
export function parseInfo(line) {
    const words = line.split(/\s+/);
    const info = { multipv: 1 };
    for (let i = 1; i < words.length; i++) {
        const word = words[i];
        if (word === 'depth' || word === 'multipv' || word === 'nodes' || word === 'nps' || word === 'time' || word === 'seldepth') {
            info[word] = Number(words[++i]);
        } else if (word === 'score') {
            const kind = words[++i];
            const value = Number(words[++i]);
            info.score = kind === 'mate' ? { mate: value } : { cp: value };
            if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
        } else if (word === 'pv') {
            info.pv = words.slice(i + 1);
            break;
        } else if (word === 'string') {
            return null;
        }
    }
    return info.score && info.pv ? info : null;
}
