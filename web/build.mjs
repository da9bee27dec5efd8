// Builds the page into build-web/page: the scripts bundled with their libraries, the board's
// styles, and the engine's worker beside them (scripts/web-build.sh compiles the engine first).
import { build } from 'esbuild';
import { copyFileSync, existsSync, mkdirSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, '..', 'build-web', 'page');
mkdirSync(join(out, 'engine'), { recursive: true });

await build({
    entryPoints: [join(here, 'page', 'main.js')],
    bundle: true,
    format: 'esm',
    minify: true,
    sourcemap: true,
    target: 'es2020',
    outfile: join(out, 'app.js'),
    logLevel: 'warning',
});
for (const file of ['index.html', 'style.css']) copyFileSync(join(here, 'page', file), join(out, file));
for (const file of ['chessground.base.css', 'chessground.brown.css', 'chessground.cburnett.css'])
    copyFileSync(join(here, 'node_modules', 'chessground', 'assets', file), join(out, file));
copyFileSync(join(here, 'engine', 'quelta.js'), join(out, 'engine', 'quelta.js'));
// The compiled engine: with threads and without.
for (const kind of ['threads', 'single']) {
    const folder = join(here, '..', `build-web-${kind}`);
    if (!existsSync(folder)) continue;
    for (const file of readdirSync(folder))
        if (file.startsWith(`quelta-${kind}.`)) copyFileSync(join(folder, file), join(out, 'engine', file));
}
console.log(`page built in ${out}`);
