// The engine's worker, started as other engines' are: new Worker('quelta.js'), then one message
// per command ('uci', 'position startpos', 'go depth 10', 'stop') and one message back per line.
// Search threads need memory shared between workers, which a browser gives only to a page whose
// server isolates it from other origins; elsewhere the engine runs without threads.
var Module = {};
if (self.crossOriginIsolated) {
    // The threads' own workers load the engine itself, not this chooser.
    Module.mainScriptUrlOrBlob = new URL('quelta-threads.js', self.location.href).href;
    importScripts('quelta-threads.js');
} else {
    importScripts('quelta-single.js');
}
