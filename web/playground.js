// The playground page: reads the program and input, hands them to the
// engine's worker and shows what comes back. Nothing here interprets the
// language: every run, step and stop position comes from the engine.
'use strict';

const $ = (id) => document.getElementById(id);

// What the page keeps of a run's output: more would only cost memory, the
// count still tells the whole length.
const KEEP_LIMIT = 16 << 20;
const TEXT_LIMIT = 1 << 20;
const HEX_LIMIT = 1 << 16;
const TAPE_WINDOW = 17;

const STEP_MODES = { one: 0, close: 1, pointer: 2, cell: 3, end: 4 };

// Reads `\xNN`, `\n`, `\r`, `\t`, `\0` and `\\`; everything else is sent as
// UTF-8. A backslash before anything else is refused rather than guessed at.
function parseEscapes(s) {
    const bytes = [];
    const encoder = new TextEncoder();
    let plain = '';
    const flush = () => { for (const b of encoder.encode(plain)) bytes.push(b); plain = ''; };
    for (let i = 0; i < s.length; ++i) {
        if (s[i] !== '\\') { plain += s[i]; continue; }
        flush();
        const next = s[i + 1];
        const simple = { n: 10, r: 13, t: 9, '0': 0, '\\': 92 }[next];
        if (simple !== undefined) { bytes.push(simple); ++i; continue; }
        if (next === 'x' && /^[0-9a-fA-F]{2}$/.test(s.slice(i + 2, i + 4))) {
            bytes.push(parseInt(s.slice(i + 2, i + 4), 16));
            i += 3;
            continue;
        }
        throw new Error(`unknown escape at character ${i + 1}: use \\xNN, \\n, \\r, \\t, \\0 or \\\\`);
    }
    flush();
    return Uint8Array.from(bytes);
}

let worker = null;
let busy = false;
let output = { chunks: [], kept: 0, total: 0 };
let session = null;     // the stepping session: { text, memory }
let lastText = new Uint8Array();
let started = 0;
let renderPending = false;

function setBusy(state) {
    busy = state !== 'idle';
    document.body.dataset.state = state;
    $('run').disabled = busy;
    $('stop').disabled = !busy;
    for (const b of $('step-buttons').querySelectorAll('button')) b.disabled = busy;
}

// Counts finished actions, so that a test can wait for the next one.
function finished() {
    document.body.dataset.done = String(Number(document.body.dataset.done || 0) + 1);
}

function status(text) { $('status').textContent = text; }

function startWorker() {
    worker = new Worker('worker.js');
    worker.onmessage = (event) => receive(event.data);
    worker.onerror = (event) => {
        event.preventDefault();
        fail(event.message || 'the engine could not be loaded');
    };
}

function fail(message) {
    worker.terminate();
    startWorker();
    session = null;
    setBusy('idle');
    status(`The engine failed (${message}); it has been restarted.`);
    finished();
}

function stop() {
    if (!busy) return;
    worker.terminate();
    startWorker();
    session = null;
    setBusy('idle');
    $('exit-status').textContent = '– (stopped)';
    status(`Stopped after ${seconds()} s.`);
    finished();
}

function seconds() { return ((performance.now() - started) / 1000).toFixed(2); }

function clearOutput() {
    output = { chunks: [], kept: 0, total: 0 };
    $('error-line').hidden = true;
    $('error-line').textContent = '';
    $('exit-status').textContent = '–';
    renderOutput();
    offerDownload();
}

function addOutput(bytes) {
    output.total += bytes.length;
    if (output.kept < KEEP_LIMIT) {
        const part = bytes.subarray(0, KEEP_LIMIT - output.kept);
        output.chunks.push(part);
        output.kept += part.length;
    }
    if (!renderPending) {
        renderPending = true;
        requestAnimationFrame(() => { renderPending = false; renderOutput(); });
    }
}

function keptOutput() {
    const all = new Uint8Array(output.kept);
    let at = 0;
    for (const c of output.chunks) { all.set(c, at); at += c.length; }
    output.chunks = [all];
    return all;
}

function renderOutput() {
    const bytes = keptOutput();
    let count = `${output.total} byte${output.total === 1 ? '' : 's'}`;
    if (output.total > HEX_LIMIT) count += ` (hex shows the first ${HEX_LIMIT})`;
    $('output-count').textContent = count;
    $('output-text').textContent = new TextDecoder().decode(bytes.subarray(0, TEXT_LIMIT));
    const shown = bytes.subarray(0, HEX_LIMIT);
    const lines = [];
    for (let i = 0; i < shown.length; i += 16) {
        const row = Array.from(shown.subarray(i, i + 16), (b) => b.toString(16).padStart(2, '0'));
        lines.push(`${i.toString(16).padStart(8, '0')}  ${row.join(' ')}`);
    }
    $('output-hex').textContent = lines.join('\n');
}

// The whole output as a file: the views show only its start.
function offerDownload() {
    const link = $('output-download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.removeAttribute('href');
    link.hidden = output.total === 0;
    if (link.hidden) return;
    link.href = URL.createObjectURL(new Blob([keptOutput()], { type: 'application/octet-stream' }));
    link.textContent = output.kept < output.total
        ? `Save the first ${output.kept} bytes of the output as a file`
        : 'Save the output as a file';
}

function showEnd(reason, errorLine) {
    renderOutput();
    offerDownload();
    $('exit-status').textContent = reason === 0 ? '0' : '1';
    $('error-line').hidden = reason === 0;
    $('error-line').textContent = errorLine;
}

// A visible stand-in for a command that shows nothing by itself.
function shownCommand(byte, decoded) {
    if (byte === 0x20) return '␣';
    if (byte === 0x0a) return '↵\n';
    if (byte < 0x20 || byte === 0x7f || decoded === '\ufffd') return `\\x${byte.toString(16).padStart(2, '0')}`;
    return decoded;
}

function showPosition(text, pc, what) {
    const view = $('program-view');
    view.textContent = '';
    const decoder = new TextDecoder();
    if (pc >= text.length) {
        $('position').textContent = `${what}: at the end of the text (offset ${text.length}).`;
        view.append(decoder.decode(text), Object.assign(document.createElement('mark'), { textContent: '⏹' }));
        return;
    }
    let line = 1;
    let lineStart = 0;
    for (let i = 0; i < pc; ++i) {
        if (text[i] === 0x0a) { ++line; lineStart = i + 1; }
    }
    // A run stops only on a command's first byte: every byte before it was
    // a one-byte command.
    let width = 1;
    if (text[pc] >= 0xc0) width = text[pc] >= 0xf0 ? 4 : text[pc] >= 0xe0 ? 3 : 2;
    const decoded = decoder.decode(text.subarray(pc, pc + width));
    const mark = document.createElement('mark');
    mark.textContent = shownCommand(text[pc], decoded);
    view.append(decoder.decode(text.subarray(0, pc)), mark, decoder.decode(text.subarray(pc + width)));
    $('position').textContent =
        `${what}: offset ${pc} (line ${line}, column ${pc - lineStart + 1}), the command ${JSON.stringify(decoded)}.`;
    view.scrollTop = Math.max(0, mark.offsetTop - view.clientHeight / 2);
}

function showTape(pointer, memory, changedFrom) {
    const size = memory.length;
    const first = Math.max(0, Math.min(pointer - Math.floor(TAPE_WINDOW / 2), size - TAPE_WINDOW));
    const rows = ['tape-index', 'tape-value', 'tape-char'].map((id) => {
        const row = $(id);
        while (row.cells.length > 1) row.deleteCell(1);
        return row;
    });
    for (let i = first; i < first + TAPE_WINDOW; ++i) {
        const v = memory[i];
        const ch = v >= 0x21 && v < 0x7f ? String.fromCharCode(v) : v === 0x20 ? '␣' : '';
        [String(i), String(v), ch].forEach((content, r) => {
            const cell = rows[r].insertCell();
            cell.textContent = content;
            cell.dataset.cell = String(i);
            if (i === pointer) cell.classList.add('pointer');
            if (changedFrom && changedFrom[i] !== v) cell.classList.add('changed');
        });
    }
    const off = pointer < 0 || pointer >= size ? ' (off the tape)' : ` = ${memory[pointer]}`;
    let changed = '';
    if (changedFrom) {
        const cells = [];
        for (let i = 0; i < size; ++i) if (changedFrom[i] !== memory[i]) cells.push(i);
        changed = cells.length ? `; the last step changed cell ${cells.join(', ')}` : '; the last step changed no cell';
    }
    $('pointer-info').textContent = `Pointer: cell ${pointer}${off}${changed}.`;
    $('pointer-info').dataset.pointer = String(pointer);
}

// Reads the text boxes; null (and a message on the page) when an escape is wrong.
function readFields() {
    $('escape-problem').hidden = true;
    try {
        const source = $('program').value;
        const text = $('program-escapes').checked ? parseEscapes(source) : new TextEncoder().encode(source);
        return { text, input: parseEscapes($('input').value) };
    } catch (e) {
        $('escape-problem').textContent = `Not run: ${e.message}.`;
        $('escape-problem').hidden = false;
        return null;
    }
}

function run() {
    if (busy) return;
    const fields = readFields();
    if (!fields) return;
    session = null;
    lastText = fields.text;
    clearOutput();
    $('position').textContent = 'Running.';
    $('program-view').textContent = '';
    setBusy('running');
    status('Running…');
    started = performance.now();
    worker.postMessage({ op: 'run', ...fields });
}

let runReason = null;

function receive(m) {
    switch (m.type) {
    case 'ready':
        break;
    case 'output':
        addOutput(m.bytes);
        break;
    case 'failed':
        fail(m.message);
        break;
    case 'done':
        showEnd(m.reason, m.errorLine);
        if (m.reason === 0) {
            showTape(m.pointer, m.memory, null);
            showPosition(lastText, lastText.length, 'Ended');
            setBusy('idle');
            status(`Finished in ${seconds()} s: exit status 0.`);
            finished();
        } else {
            // The translated run folds commands together, so its tape after
            // an error may be ahead of the failing command; the walk that
            // finds the position has the tape as it was there.
            runReason = m.reason;
            setBusy('locating');
            status(`Stopped with an error after ${seconds()} s: exit status 1. Finding where in the text…`);
            $('position').textContent = 'Finding the position…';
        }
        break;
    case 'located':
        showPosition(lastText, m.pc, 'Stopped at');
        showTape(m.pointer, m.memory, null);
        setBusy('idle');
        status(m.reason === runReason ? 'Stopped with an error: exit status 1.'
                                      : 'Stopped with an error, but walking the text again stopped for another reason: please report this.');
        finished();
        break;
    case 'step':
        receiveStep(m);
        break;
    }
}

function step(mode) {
    if (busy) return;
    let cell = 0;
    if (mode === STEP_MODES.cell) {
        cell = Number($('watch-cell').value);
        if (!Number.isInteger(cell) || cell < 0 || cell > 9999) {
            $('escape-problem').textContent = 'The cell to watch is a number from 0 to 9999.';
            $('escape-problem').hidden = false;
            return;
        }
    }
    if (!session) {
        const fields = readFields();
        if (!fields) return;
        clearOutput();
        lastText = fields.text;
        session = { memory: null };
        worker.postMessage({ op: 'step-start', ...fields });
    }
    setBusy('stepping');
    status('Stepping…');
    started = performance.now();
    worker.postMessage({ op: 'step', mode, cell });
}

function receiveStep(m) {
    if (!session) return;
    if (m.start) {
        session.memory = m.memory;
        return;
    }
    showTape(m.pointer, m.memory, session.memory);
    session.memory = m.memory;
    renderOutput();
    offerDownload();
    const ran = `ran ${m.commands} command${m.commands === 1 ? '' : 's'}`;
    if (m.result < 0) {
        showPosition(lastText, m.pc, 'Next');
        status(`Stepped: ${ran}.`);
    } else {
        showEnd(m.result, m.errorLine);
        showPosition(lastText, m.pc, m.result === 0 ? 'Ended' : 'Stopped at');
        status(`The run ended (${ran} in the last step): exit status ${m.result === 0 ? 0 : 1}. ` +
               'The next step starts again from the beginning.');
        session = null;
    }
    setBusy('idle');
    finished();
}

function resetSteps() {
    if (busy) return;
    session = null;
    clearOutput();
    $('position').textContent = 'Not started.';
    $('program-view').textContent = '';
    status('Stepping starts again from the beginning.');
}

$('run').onclick = run;
$('stop').onclick = stop;
$('step-one').onclick = () => step(STEP_MODES.one);
$('step-close').onclick = () => step(STEP_MODES.close);
$('step-pointer').onclick = () => step(STEP_MODES.pointer);
$('step-cell').onclick = () => step(STEP_MODES.cell);
$('step-end').onclick = () => step(STEP_MODES.end);
$('step-reset').onclick = resetSteps;
// A changed text or input is a different run: stepping starts again.
for (const id of ['program', 'input', 'program-escapes']) $(id).addEventListener('input', () => { if (!busy) session = null; });

startWorker();
setBusy('idle');
showTape(0, new Uint8Array(10000), null);
