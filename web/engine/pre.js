// The worker's side of the page: each message is a command for the engine, each line the engine
// writes is posted back. Commands that arrive while the runtime starts wait for it.
if (typeof importScripts === 'function' && !Module['ENVIRONMENT_IS_PTHREAD']) {
    var quelta = { ready: false, waiting: [] };
    var quelta_post = function (text) {
        Module['ccall']('quelta_input', null, ['string'], [String(text)]);
    };
    Module['print'] = function (line) { postMessage(line); };
    Module['printErr'] = function (line) { console.warn(line); };
    Module['onRuntimeInitialized'] = function () {
        quelta.ready = true;
        quelta.waiting.forEach(quelta_post);
        quelta.waiting = [];
    };
    self.onmessage = function (event) {
        if (quelta.ready) quelta_post(event.data);
        else quelta.waiting.push(event.data);
    };
}
