// Runs each program in the playground page and with the interpreter-only
// bfuck, in turns, and prints the median wall-clock times and their ratio.
// The page's time is from the Run click to the run's end, as the page
// measures it; bfuck's is from spawning it to its exit.
//
//   node playground.mjs SITE BFUCK CHROMIUM PROGRAMS WORK NAME...
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [site, bfuck, chromiumPath, programs, work, ...names] = process.argv.slice(2);
const require = createRequire(join(fileURLToPath(import.meta.url), '../../web/package.json'));
const { chromium } = require('playwright-core');
const rounds = 7;

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname.replace(/\.\./g, '');
    const file = join(site, path === '/' ? 'index.html' : path);
    try {
        const body = await readFile(file);
        response.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream' }).end(body);
    } catch {
        response.writeHead(404).end();
    }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

function runCli(text, input) {
    return new Promise((resolve, reject) => {
        const started = process.hrtime.bigint();
        const child = spawn(bfuck, [text], { stdio: ['pipe', 'pipe', 'inherit'] });
        const out = [];
        child.stdout.on('data', (d) => out.push(d));
        child.on('error', reject);
        child.on('close', (status) => resolve({
            ms: Number(process.hrtime.bigint() - started) / 1e6, status, stdout: Buffer.concat(out),
        }));
        child.stdin.end(input);
    });
}

const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
    '--no-first-run'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.waitForFunction(() => document.body.dataset.state === 'idle');

async function runPage(text, input) {
    const escaped = Array.from(input, (b) => `\\x${b.toString(16).padStart(2, '0')}`).join('');
    return page.evaluate(([text, input]) => new Promise((resolve) => {
        const $ = (id) => document.getElementById(id);
        $('program-escapes').checked = false;
        $('program').value = text;
        $('input').value = input;
        const before = document.body.dataset.done;
        const watch = new MutationObserver(() => {
            if (document.body.dataset.done === before) return;
            const ms = performance.now() - started;
            watch.disconnect();
            resolve({ ms, exit: $('exit-status').textContent, hex: $('output-hex').textContent });
        });
        watch.observe(document.body, { attributes: true, attributeFilter: ['data-done'] });
        const started = performance.now();
        $('run').click();
    }), [text, escaped]);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => (ms < 1000 ? `${ms.toFixed(1)} ms` : `${(ms / 1000).toFixed(2)} s`);
const hex = (bytes) => {
    const lines = [];
    for (let i = 0; i < bytes.length; i += 16) {
        const row = Array.from(bytes.subarray(i, i + 16), (b) => b.toString(16).padStart(2, '0'));
        lines.push(`${i.toString(16).padStart(8, '0')}  ${row.join(' ')}`);
    }
    return lines.join('\n');
};

console.log(`| program | page (WebAssembly) | bfuck, interpreter only | page / interpreter |`);
console.log(`|---|---|---|---|`);
for (const name of names) {
    const text = (await readFile(join(programs, `${name}.b`), 'latin1'));
    const input = await readFile(join(work, `${name}.in`));
    const pageTimes = [];
    const cliTimes = [];
    for (let round = 0; round <= rounds; ++round) {
        const p = await runPage(text, input);
        const c = await runCli(text, input);
        if (p.exit !== String(c.status) || p.hex !== hex(c.stdout)) {
            console.error(`${name}: the page and bfuck disagree`);
            process.exit(1);
        }
        // The first round warms up both.
        if (round === 0) continue;
        pageTimes.push(p.ms);
        cliTimes.push(c.ms);
    }
    const p = median(pageTimes);
    const c = median(cliTimes);
    console.log(`| ${name} | ${fmt(p)} | ${fmt(c)} | ${(p / c).toFixed(2)}x |`);
}
await browser.close();
server.close();
