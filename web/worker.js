// Runs the engine (engine.js / engine.wasm, built from the interpreter's own
// sources) off the page's thread, so that a program that never ends leaves
// the page usable; the page ends it by terminating this worker.
'use strict';
importScripts('engine.js');

let engine = null;
const ready = createEngine({
    onOutput: (bytes) => postMessage({ type: 'output', bytes }, [bytes.buffer]),
}).then((m) => { engine = m; postMessage({ type: 'ready' }); });

function load(text, input) {
    engine.HEAPU8.set(text, engine._bf_text(text.length));
    engine.HEAPU8.set(input, engine._bf_input(input.length));
}

// The machine as it stands; a copy, since the module's memory may move.
function machine() {
    const memory = engine._bf_memory();
    return {
        pc: engine._bf_pc(),
        pointer: engine._bf_pointer(),
        memory: engine.HEAPU8.slice(memory, memory + engine._bf_tape_size()),
    };
}

function errorLine(reason) {
    return reason === 0 ? '' : engine.UTF8ToString(engine._bf_error_line(reason));
}

function handle(message) {
    switch (message.op) {
    case 'run': {
        load(message.text, message.input);
        const reason = engine._bf_run();
        postMessage({ type: 'done', reason, errorLine: errorLine(reason), ...machine() });
        if (reason !== 0) {
            // The engine keeps no positions in the text: a walk of the same
            // text and input stops at the same command.
            const again = engine._bf_locate();
            postMessage({ type: 'located', reason: again, ...machine() });
        }
        break;
    }
    case 'step-start':
        load(message.text, message.input);
        engine._bf_step_start();
        postMessage({ type: 'step', start: true, result: -1, commands: 0, errorLine: '', ...machine() });
        break;
    case 'step': {
        const result = engine._bf_step(message.mode, message.cell);
        postMessage({
            type: 'step', result, commands: engine._bf_commands_run(),
            errorLine: result > 0 ? errorLine(result) : '', ...machine(),
        });
        break;
    }
    }
}

onmessage = async (event) => {
    await ready;
    try {
        handle(event.data);
    } catch (e) {
        // Translation without memory aborts the module: this build does not
        // catch C++ exceptions.
        postMessage({ type: 'failed', message: String(e && e.message ? e.message : e) });
    }
};
