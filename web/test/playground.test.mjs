// The playground in headless Chromium, driven through its buttons, and
// compared with the built command line on the same texts and input.
//
// Needs BFUCK_WEB_DIR (the built page), BFUCK_BINARY (bfuck) and
// BFUCK_CHROMIUM; BFUCK_SCREENSHOT_DIR, when set, receives a screenshot.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const webDir = process.env.BFUCK_WEB_DIR;
const binary = process.env.BFUCK_BINARY;
const chromiumPath = process.env.BFUCK_CHROMIUM;
const screenshotDir = process.env.BFUCK_SCREENSHOT_DIR;
for (const [name, value] of Object.entries({ BFUCK_WEB_DIR: webDir, BFUCK_BINARY: binary, BFUCK_CHROMIUM: chromiumPath })) {
    if (!value) throw new Error(`${name} is not set`);
}

const ERROR = '[:-(] Error: ';
const bytes = (s) => Buffer.from(s, 'latin1');

// --- The command line -------------------------------------------------------

// Runs bfuck with `text` as its argument and `input` on standard input.
// Node passes arguments as UTF-8; the shell passes the text's bytes as they
// are (the `x` keeps a trailing line feed from being cut).
function runCli(text, input, timeoutMs = 10000) {
    return new Promise((resolve, reject) => {
        const child = spawn('/bin/sh', ['-c', 't=$(cat; printf x); exec "$0" "${t%x}" <&3', binary], {
            stdio: ['pipe', 'pipe', 'pipe', 'pipe'],
            timeout: timeoutMs,
            killSignal: 'SIGKILL',
        });
        const out = [];
        const err = [];
        child.stdout.on('data', (d) => out.push(d));
        child.stderr.on('data', (d) => err.push(d));
        child.on('error', reject);
        child.on('close', (status, signal) => resolve({
            stdout: Buffer.concat(out), stderr: Buffer.concat(err), status, timedOut: signal !== null,
        }));
        // fd 3 carries the program's standard input, fd 0 the text.
        child.stdio[3].on('error', () => {});
        child.stdin.on('error', () => {});
        child.stdio[3].end(input);
        child.stdin.end(text);
    });
}

// --- The page ---------------------------------------------------------------

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

function serve(dir) {
    const server = createServer(async (request, response) => {
        const path = new URL(request.url, 'http://localhost').pathname;
        const file = normalize(join(dir, path === '/' ? 'index.html' : path));
        if (!file.startsWith(normalize(dir))) {
            response.writeHead(403).end();
            return;
        }
        try {
            const body = await readFile(file);
            response.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream' }).end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Printable ASCII and line feeds go into the editor as they are; any other
// text goes in as escapes, with the page's "read escapes" box ticked.
function plainText(text) {
    return text.every((b) => (b >= 0x20 && b < 0x7f) || b === 0x0a);
}

function escaped(data) {
    let s = '';
    for (const b of data) {
        s += b >= 0x20 && b < 0x7f && b !== 0x5c ? String.fromCharCode(b) : `\\x${b.toString(16).padStart(2, '0')}`;
    }
    return s;
}

async function setField(page, id, value) {
    await page.evaluate(([id, value]) => {
        const field = document.getElementById(id);
        field.value = value;
        field.dispatchEvent(new Event('input'));
    }, [id, value]);
}

async function enter(page, text, input) {
    const plain = plainText(text);
    await page.setChecked('#program-escapes', !plain);
    await setField(page, 'program', plain ? text.toString('latin1') : escaped(text));
    await setField(page, 'input', escaped(input));
}

const doneCount = (page) => page.evaluate(() => Number(document.body.dataset.done || 0));

// Clicks `button` and waits for the page to finish what it started.
async function click(page, button, timeout = 60000) {
    const before = await doneCount(page);
    await page.click(button);
    await page.waitForFunction((n) => Number(document.body.dataset.done || 0) > n, before, { timeout, polling: 10 });
}

// What the page shows of a run or step.
async function shown(page) {
    return page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        const hex = $('output-hex').textContent;
        const out = [];
        for (const line of hex.split('\n').filter((l) => l !== '')) {
            const [, bytes] = /^[0-9a-f]{8} {2}(.*)$/.exec(line);
            for (const b of bytes.split(' ')) out.push(parseInt(b, 16));
        }
        return {
            output: out,
            count: $('output-count').textContent,
            text: $('output-text').textContent,
            errorLine: $('error-line').hidden ? null : $('error-line').textContent,
            exit: $('exit-status').textContent,
            status: $('status').textContent,
            position: $('position').textContent,
            mark: $('program-view').querySelector('mark')?.textContent ?? null,
            pointer: Number($('pointer-info').dataset.pointer),
            pointerInfo: $('pointer-info').textContent,
            values: Object.fromEntries(Array.from($('tape-value').querySelectorAll('td'),
                (td) => [td.dataset.cell, Number(td.textContent)])),
            framed: Array.from($('tape-value').querySelectorAll('td.pointer'), (td) => Number(td.dataset.cell)),
            changed: Array.from($('tape-value').querySelectorAll('td.changed'), (td) => Number(td.dataset.cell)),
        };
    });
}

const HEX_LIMIT = 1 << 16;

async function runOnPage(page, text, input = bytes('')) {
    await enter(page, text, input);
    await click(page, '#run');
    const view = await shown(page);
    // The hex view holds the output's start; the whole of it is a download.
    if (view.output.length === HEX_LIMIT) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#output-download')]);
        const whole = await readFile(await download.path());
        assert.deepEqual(whole.subarray(0, HEX_LIMIT), Buffer.from(view.output), 'the hex view and the file');
        view.output = whole;
        await download.delete();
    }
    return view;
}

// The page's output with its error line, as the command line writes them
// to standard output.
function asStdout(view) {
    const out = Buffer.from(view.output);
    return view.errorLine === null ? out : Buffer.concat([out, Buffer.from(`${view.errorLine}\n`, 'latin1')]);
}

async function assertSameAsCli(page, text, input, cli, what) {
    assert.equal(cli.timedOut, false, `${what}: the command line did not finish`);
    assert.equal(cli.stderr.length, 0, `${what}: the command line wrote to standard error`);
    const view = await runOnPage(page, text, input);
    const label = `${what}: ${JSON.stringify(text.toString('latin1').slice(0, 200))} with input ${escaped(input)}`;
    assert.deepEqual(asStdout(view), cli.stdout, `${label}: output`);
    assert.equal(view.exit, String(cli.status), `${label}: exit status`);
    const n = view.output.length;
    assert.equal(view.count, `${n} byte${n === 1 ? '' : 's'}${n > HEX_LIMIT ? ` (hex shows the first ${HEX_LIMIT})` : ''}`,
        `${label}: count`);
    // The page checks the run's stop against the walk that finds its position.
    assert.match(view.status, cli.status === 0 ? /^Finished in .* exit status 0\.$/ : /^Stopped with an error: exit status 1\.$/,
        label);
}

// --- Generated texts --------------------------------------------------------

function mulberry32(seed) {
    return () => {
        seed = (seed + 0x6d2b79f5) | 0;
        let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// Texts rich in what the translation treats specially: runs, loop idioms,
// counted loops, strays, blanks and bytes outside the language.
function textGenerator(seed) {
    const random = mulberry32(seed);
    const pick = (n) => Math.floor(random() * n);
    const runOf = (a, b, max) => Array.from({ length: 1 + pick(max) }, () => (pick(4) === 0 ? b : a)).join('');
    const idioms = ['-', '+', '--', '->+<', '-<+>', '>+<-', '->++>+++<<', '--->+<', '++>-<', '>+<', '', '>', '<',
        '>>', '<<', '-<<->>', '->>-<<', '>-<'];
    const loop = (depth) => {
        let inner = body(depth + 1, 1 + pick(6));
        let net = 0;
        for (const c of inner) net += c === '>' ? 1 : c === '<' ? -1 : 0;
        if (pick(4) !== 0) inner += (net > 0 ? '<' : '>').repeat(Math.abs(net));
        return `[${inner}${pick(4) === 0 ? '--]' : '-]'}`;
    };
    const body = (depth, items) => {
        let s = '';
        for (let i = 0; i < items; ++i) {
            switch (pick(16)) {
            case 0: case 1: case 2: s += runOf('+', '-', 5); break;
            case 3: s += runOf('-', '+', 5); break;
            case 4: case 5: s += runOf('>', '<', 3); break;
            case 6: s += runOf('<', '>', 3); break;
            case 7: s += '.'; break;
            case 8: s += pick(3) === 0 ? '[,.+]' : ','; break;
            case 9: case 10: s += `[${idioms[pick(idioms.length)]}]`; break;
            case 11: case 12: if (depth < 3) s += loop(depth); break;
            case 13: s += pick(2) === 0 ? ' ' : '\n'; break;
            case 14: s += pick(3) === 0 ? '[' : ']'; break;
            case 15: if (pick(6) === 0) s += String.fromCharCode(pick(2) === 0 ? 0x78 : 1 + pick(255)); break;
            }
        }
        return s;
    };
    return () => {
        // Some start far from cell 0, to meet the tape's right end.
        const lead = pick(5) === 0 ? '>'.repeat(9990 + pick(8)) : '';
        const text = bytes(lead + body(0, 4 + pick(24)));
        const input = Buffer.from(Array.from({ length: pick(40) }, () => pick(256)));
        return { text, input };
    };
}

// --- The cases --------------------------------------------------------------

const allBytesFromOne = Buffer.from(Array.from({ length: 256 }, (_, i) => (i + 1) & 0xff));

// The command line's own table (tests/cli_test.cpp), less what a page has
// no way to meet: closed or failing streams, a missing argument.
const cliTable = [
    ['', ''], ['++++++++[>++++++++<-]>+.', ''], ['++>+++.<.', ''], ['-.', ''], ['+'.repeat(256) + '.', ''],
    [',.,.,.', 'AB'], [',+.', ''], ['[+.]', ''], ['++[>++[>+<-]<-]>>.', ''], ['+[-]]].', ''],
    ['++ +\n[->++<]>.', ''], ['+++x', ''], ['x', ''], ['+\t+.', ''], ['+\r\n', ''], ['++\x80', ''], ['+\xff', ''],
    ['+.x+.', ''], ['<>+.', ''], ['>'.repeat(9999) + '+.', ''], ['+.' + '>'.repeat(10000) + '+.', ''], ['<+', ''],
    ['<.', ''], ['<x', ''], ['+.]', ''], [']+.', ''], ['+[.-', ''],
    ['+'.repeat(65) + ' '.repeat(131000) + '.', ''],
    ['+' + '['.repeat(60000) + '-' + ']'.repeat(60000) + '.', ''],
    ['['.repeat(60000) + '+.' + ']'.repeat(30000), ''],
    ['+' + '['.repeat(30000) + '-' + ']'.repeat(60000) + '+.', ''],
    ['++[>+' + '\n'.repeat(100000) + '<-]>.', ''],
    ['++[.-]+++x', ''], ['++[.-]+.', ''],
    ['+[-]'.repeat(8000) + '+[.-]x', ''], ['+' + '['.repeat(20000) + '-' + ']'.repeat(20000) + 'x', ''],
    ['+[-],.'.repeat(20000) + 'x', 'AB'],
    ['+[,.+]', 'a line of input that is longer than a few bytes\n'],
];

describe('playground', () => {
    let server;
    let browser;
    let page;
    const problems = [];

    before(async () => {
        server = await serve(webDir);
        // Nothing but the page's own server is reachable: Chromium's own
        // connections are turned off. As root it runs only without its sandbox.
        const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--disable-quic', '--no-first-run'];
        if (process.getuid?.() === 0) args.push('--no-sandbox');
        browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
        page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
        page.on('pageerror', (e) => problems.push(String(e)));
        page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.waitForFunction(() => document.body.dataset.state === 'idle');
    });

    after(async () => {
        await browser?.close();
        server?.close();
        assert.deepEqual(problems, [], 'the page logged errors');
    });

    test('the sample program shows A', async () => {
        const view = await runOnPage(page, bytes('++++++++[>++++++++<-]>+.'));
        assert.equal(view.text, 'A');
        assert.deepEqual(view.output, [0x41]);
        assert.equal(view.exit, '0');
        assert.equal(view.errorLine, null);
        assert.equal(view.pointer, 1);
        assert.equal(view.values[1], 65);
    });

    test('[+.] shows its 256 bytes, 1 to 255 then 0', async () => {
        const view = await runOnPage(page, bytes('[+.]'));
        assert.deepEqual(Buffer.from(view.output), allBytesFromOne);
        assert.equal(view.count, '256 bytes');
        assert.equal(view.exit, '0');
    });

    test('an error shows its line, where the run stopped and the tape then', async () => {
        const cases = [
            { text: '<+', line: 'Pointer out of range!', offset: 1, command: '+', pointer: -1 },
            { text: '+++x', line: 'Invalid operant!', offset: 3, command: 'x', pointer: 0, cell0: 3 },
            { text: '++\n+.]', line: "Unmatched ']'!", offset: 5, command: ']', pointer: 0, cell0: 3, where: 'line 2, column 3' },
            { text: '+[>+<-]>>>\t', line: 'Invalid operant!', offset: 10, command: '\\x09', pointer: 3 },
        ];
        for (const c of cases) {
            const view = await runOnPage(page, bytes(c.text));
            assert.equal(view.errorLine, ERROR + c.line, c.text);
            assert.equal(view.exit, '1', c.text);
            assert.match(view.position, new RegExp(`^Stopped at: offset ${c.offset} `), c.text);
            if (c.where) assert.match(view.position, new RegExp(c.where), c.text);
            assert.equal(view.mark, c.command, c.text);
            assert.equal(view.pointer, c.pointer, c.text);
            if (c.pointer < 0) assert.match(view.pointerInfo, /cell -1 \(off the tape\)/);
            else assert.deepEqual(view.framed, [c.pointer], c.text);
            if (c.cell0 !== undefined) assert.equal(view.values[0], c.cell0, c.text);
        }
    });

    test('input: the field\'s bytes, escapes included, then 255 at its end', async () => {
        const note = await page.textContent('#input-note');
        assert.match(note, /end of input/);
        assert.match(note, /255/);
        const cases = [
            ['AB', [0x41, 0x42, 0xff]],
            ['\\xff\\x00', [0xff, 0x00, 0xff]],
            ['\\n\\\\', [0x0a, 0x5c, 0xff]],
            ['é', [0xc3, 0xa9, 0xff]],
            ['', [0xff, 0xff, 0xff]],
        ];
        // Every byte of a long input arrives, in order, then the end.
        const long = Array.from({ length: 300 }, (_, i) => (i * 7 + 3) % 255);
        await setField(page, 'program', '+[,.+]');
        await setField(page, 'input', escaped(Buffer.from(long)));
        await click(page, '#run');
        assert.deepEqual((await shown(page)).output, [...long, 0xff]);
        await setField(page, 'input', 'The quick brown fox jumps over the lazy dog.');
        await click(page, '#run');
        // The end's 255 is no UTF-8: the text view shows a replacement character.
        assert.equal((await shown(page)).text, 'The quick brown fox jumps over the lazy dog.\ufffd');
        await page.setChecked('#program-escapes', false);
        await setField(page, 'program', ',.,.,.');
        for (const [field, out] of cases) {
            await setField(page, 'input', field);
            await click(page, '#run');
            assert.deepEqual((await shown(page)).output, out, field);
        }
        // A malformed escape is refused, not guessed at.
        await setField(page, 'input', '\\q');
        await page.click('#run');
        assert.equal(await page.isVisible('#escape-problem'), true);
        assert.match(await page.textContent('#escape-problem'), /unknown escape/);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'idle');
    });

    test('stepping ++>+ one command at a time', async () => {
        await enter(page, bytes('++>+'), bytes(''));
        await page.click('#step-reset');
        const expected = [
            { position: 'offset 1', mark: '+', pointer: 0, cells: { 0: 1, 1: 0 }, changed: [0] },
            { position: 'offset 2', mark: '>', pointer: 0, cells: { 0: 2, 1: 0 }, changed: [0] },
            { position: 'offset 3', mark: '+', pointer: 1, cells: { 0: 2, 1: 0 }, changed: [] },
        ];
        for (const want of expected) {
            await click(page, '#step-one');
            const view = await shown(page);
            assert.match(view.position, new RegExp(`^Next: ${want.position} `));
            assert.equal(view.mark, want.mark);
            assert.equal(view.pointer, want.pointer);
            assert.deepEqual(view.framed, [want.pointer]);
            for (const [cell, value] of Object.entries(want.cells)) assert.equal(view.values[cell], value, `cell ${cell}`);
            assert.deepEqual(view.changed, want.changed);
            assert.match(view.status, /ran 1 command\./);
        }
        if (screenshotDir) await page.screenshot({ path: join(screenshotDir, 'playground-step.png'), fullPage: true });
        await click(page, '#step-one');
        const last = await shown(page);
        assert.equal(last.values[1], 1);
        assert.deepEqual(last.changed, [1]);
        assert.equal(last.exit, '0');
        assert.match(last.position, /^Ended: at the end of the text/);
    });

    test('stepping to the next ], until the pointer moves, until a cell changes, to the end', async () => {
        const cases = [
            // text, [button, watched cell, next offset, pointer, { cell: value }] per step
            ['++[>+<-]>.', [['#step-close', 0, 7, 0, { 0: 1, 1: 1 }], ['#step-close', 0, 7, 0, { 0: 0, 1: 2 }],
                ['#step-one', 0, 8, 0, { 0: 0 }]]],
            ['+++ >+', [['#step-pointer', 0, 5, 1, { 0: 3, 1: 0 }]]],
            ['+>+>++.', [['#step-cell', 2, 5, 2, { 0: 1, 1: 1, 2: 1 }], ['#step-cell', 1, null, 2, { 1: 1, 2: 2 }]]],
            ['+\n  [-]+.', [['#step-one', 0, 4, 0, { 0: 1 }], ['#step-one', 0, 5, 0, { 0: 1 }], ['#step-end', 0, null, 0, { 0: 1 }]]],
        ];
        for (const [text, steps] of cases) {
            await enter(page, bytes(text), bytes(''));
            await page.click('#step-reset');
            for (const [button, watched, offset, pointer, cells] of steps) {
                await setField(page, 'watch-cell', String(watched));
                await click(page, button);
                const view = await shown(page);
                const what = `${text} ${button}`;
                if (offset === null) {
                    assert.match(view.position, /^Ended/, what);
                    assert.equal(view.exit, '0', what);
                } else {
                    assert.match(view.position, new RegExp(`^Next: offset ${offset} `), what);
                    assert.equal(view.mark, text[offset], what);
                }
                assert.equal(view.pointer, pointer, what);
                for (const [cell, value] of Object.entries(cells)) assert.equal(view.values[cell], value, `${what}: cell ${cell}`);
            }
        }
        // Stepping writes output and stops on an error as a run does.
        await enter(page, bytes('+.<+'), bytes(''));
        await page.click('#step-reset');
        await click(page, '#step-end');
        const view = await shown(page);
        assert.deepEqual(view.output, [1]);
        assert.equal(view.errorLine, ERROR + 'Pointer out of range!');
        assert.equal(view.exit, '1');
        assert.match(view.position, /^Stopped at: offset 3 /);
    });

    test('Stop ends a program that never ends, and the page runs again', async () => {
        for (const button of ['#run', '#step-end']) {
            await enter(page, bytes('+[]'), bytes(''));
            await page.click('#step-reset');
            const before = await doneCount(page);
            await page.click(button);
            await page.waitForFunction(() => document.body.dataset.state !== 'idle');
            await new Promise((r) => setTimeout(r, 300));
            assert.equal(await doneCount(page), before, 'the program ended by itself');
            assert.equal(await page.isEnabled('#stop'), true);
            await click(page, '#stop');
            const view = await shown(page);
            assert.equal(view.exit, '– (stopped)');
            assert.match(view.status, /^Stopped after /);
        }
        const view = await runOnPage(page, bytes('+++.'));
        assert.deepEqual(view.output, [3]);
    });

    test('a 100 KiB program runs', async () => {
        const text = bytes('+[>+<-]>[-]<'.repeat(8600) + '++++++++[>++++++++<-]>+.');
        assert.ok(text.length >= 100 * 1024);
        const view = await runOnPage(page, text);
        assert.equal(view.text, 'A');
        assert.equal(view.exit, '0');
    });

    test('the command line\'s cases give the same bytes, error line and status', async () => {
        for (const [text, input] of cliTable) {
            const t = bytes(text);
            const i = bytes(input);
            await assertSameAsCli(page, t, i, await runCli(t, i), 'case');
        }
    });

    test('generated texts give the same bytes, error line and status', async () => {
        const next = textGenerator(20261222);
        const wanted = 300;
        let compared = 0;
        let endless = 0;
        // The command line runs a few texts ahead of the page. One that it
        // has not finished in 300 ms (those that end take a few) is taken
        // not to end, and left out.
        const pending = [];
        const launch = () => {
            const { text, input } = next();
            pending.push(runCli(text, input, 300).then((cli) => ({ text, input, cli })));
        };
        for (let i = 0; i < 6; ++i) launch();
        while (compared < wanted) {
            const { text, input, cli } = await pending.shift();
            launch();
            if (cli.timedOut) {
                ++endless;
                assert.ok(endless < 3 * wanted, 'most generated texts never end');
                continue;
            }
            await assertSameAsCli(page, text, input, cli, `generated text ${compared}`);
            ++compared;
        }
        await Promise.all(pending);
        assert.equal(compared, wanted);
    });

    test('a stepped run, as a screenshot shows it', async () => {
        await enter(page, bytes('++++++++[>++++++++<-]>+.'), bytes(''));
        await page.click('#step-reset');
        for (const button of ['#step-close', '#step-close', '#step-one', '#step-one', '#step-one']) await click(page, button);
        const view = await shown(page);
        assert.match(view.position, /^Next: offset 11 /);
        assert.equal(view.pointer, 1);
        assert.deepEqual(view.changed, [1]);
        assert.equal(view.values[0], 6);
        assert.equal(view.values[1], 17);
        if (screenshotDir) await page.screenshot({ path: join(screenshotDir, 'playground.png') });
    });
});
