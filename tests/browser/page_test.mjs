// The sample board's web page in a real browser (Debian's chromium,
// headless) against the screen a real terminal (tmux) shows for its ANSI
// bulletin, and a board whose callers typed markup, quotes, ampersands,
// control bytes and 8-bit bytes.
//
//   usage: node tests/browser/page_test.mjs BUILD_DIR
//
// BUILD_DIR holds the quarlen and tools/make_users programs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = resolve(process.argv[2] ?? join(root, 'build/ci'));
const quarlen = join(build, 'quarlen');
const work = mkdtempSync(join(tmpdir(), 'quarlen-browser-'));

// Code page 437 as a terminal shows it, sixteen characters a row: NUL as a
// blank, the IBM PC's glyphs for the other control codes and DEL, 0xFF as a
// no-break space.
const Cp437 = [
  ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼',
  '►◄↕‼¶§▬↨↑↓→←∟↔▲▼',
  ' !"#$%&\'()*+,-./',
  '0123456789:;<=>?',
  '@ABCDEFGHIJKLMNO',
  'PQRSTUVWXYZ[\\]^_',
  '`abcdefghijklmno',
  'pqrstuvwxyz{|}~⌂',
  'ÇüéâäàåçêëèïîìÄÅ',
  'ÉæÆôöòûùÿÖÜ¢£¥₧ƒ',
  'áíóúñÑªº¿⌐¬½¼¡«»',
  '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐',
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧',
  '╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀',
  'αßΓπΣσµτΦΘΩδ∞φε∩',
  '≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0',
].join('');
assert.equal([...Cp437].length, 256);
const mapped = (bytes) => [...bytes].map((b) => Cp437[b]).join('');

// The standard VGA palette, by SGR colour number (8 to 15 bright).
const Vga = [
  '#000000', '#AA0000', '#00AA00', '#AA5500', '#0000AA', '#AA00AA', '#00AAAA', '#AAAAAA',
  '#555555', '#FF5555', '#55FF55', '#FFFF55', '#5555FF', '#FF55FF', '#55FFFF', '#FFFFFF',
];
const Columns = 80;

// The screen tmux shows, as rows of cells, from its capture-pane -e text:
// the default colours are 7 on 0, bold with colour n is bright n. Rows the
// capture ends early are blank to the 80th column.
function terminalCells(capture) {
  let fg = null;
  let bg = null;
  let bold = false;
  const rows = [];
  for (const line of capture.replace(/\n$/, '').split('\n')) {
    const row = [];
    const chars = [...line];
    for (let i = 0; i < chars.length; ) {
      if (chars[i] === '\x1b' && chars[i + 1] === '[') {
        let j = i + 2;
        while (!/[A-Za-z]/.test(chars[j])) j++;
        assert.equal(chars[j], 'm', `a sequence other than a colour in the capture: ${line}`);
        const params = chars.slice(i + 2, j).join('').split(';').map((p) => Number(p || 0));
        for (let k = 0; k < params.length; k++) {
          const p = params[k];
          if (p === 0) [fg, bg, bold] = [null, null, false];
          else if (p === 1) bold = true;
          else if (p === 22) bold = false;
          else if (p >= 30 && p <= 37) fg = p - 30;
          else if (p === 39) fg = null;
          else if (p >= 40 && p <= 47) bg = p - 40;
          else if (p === 49) bg = null;
          else if (p >= 90 && p <= 97) fg = p - 90 + 8;
          else if (p >= 100 && p <= 107) bg = p - 100 + 8;
          else if (p === 38 && params[k + 1] === 5) fg = params[(k += 2)];
          else if (p === 48 && params[k + 1] === 5) bg = params[(k += 2)];
        }
        i = j + 1;
        continue;
      }
      let colour = fg ?? 7;
      if (bold && colour < 8) colour += 8;
      row.push({ ch: chars[i], fg: colour, bg: bg ?? 0 });
      i++;
    }
    while (row.length < Columns) row.push({ ch: ' ', fg: 7, bg: 0 });
    rows.push(row);
  }
  return rows;
}

function terminalScreen(ansiFile) {
  const out = join(dirname(ansiFile), 'terminal-screen.txt');
  execFileSync('bash', [join(root, 'tests/screen/ansi_screen_test.sh'), '--screen', ansiFile, out],
    { stdio: ['ignore', 'inherit', 'inherit'], timeout: 60000 });
  return terminalCells(readFileSync(out, 'utf8'));
}

// The plain (IBM) bulletin's city cells, in rank order: [count, label].
function bulletinCities(plainFile) {
  const lines = byteLines(readFileSync(plainFile)).map(mapped);
  const cities = [];
  for (const line of lines.slice(8)) {
    if (line.startsWith('╚')) break;
    for (const cell of line.split('║').slice(1, 3)) {
      if (cell.trim() === '') continue;
      cities.push([Number(cell.slice(0, 5).trim()), cell.slice(7).trimEnd()]);
    }
  }
  return cities;
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

// Opens the page from file:// and gathers what it did: console messages,
// page errors, policy violations and every request.
async function openPage(file, viewport = { width: 1280, height: 1000 }) {
  const page = await browser.browser.newPage();
  await page.setViewport(viewport);
  const seen = { console: [], errors: [], violations: [], requests: [], log: [] };
  page.on('console', (m) => seen.console.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => seen.errors.push(String(e)));
  page.on('request', (r) => seen.requests.push(r.url()));
  const client = await page.createCDPSession();
  await client.send('Log.enable');
  client.on('Log.entryAdded', ({ entry }) => seen.log.push(`${entry.level}: ${entry.text}`));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      window.quarlenViolations = window.quarlenViolations || [];
      window.quarlenViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  const url = pathToFileURL(file).href;
  await page.goto(url, { waitUntil: 'load' });
  seen.violations = await page.evaluate(() => window.quarlenViolations || []);
  seen.url = url;
  return { page, seen };
}

// Nothing ran, nothing was fetched, nothing was reported.
async function expectNoScript({ page, seen }, mapTags = []) {
  const found = await page.evaluate(() => {
    const elements = [...document.querySelectorAll('*')];
    return {
      scripts: document.querySelectorAll('script').length,
      handlers: elements.flatMap((e) =>
        [...e.attributes].filter((a) => /^on/i.test(a.name)).map((a) => `${e.tagName} ${a.name}`)),
      javascriptUrls: elements.flatMap((e) =>
        [...e.attributes].filter((a) => /^\s*javascript:/i.test(a.value)).map((a) => a.name)),
      tags: [...new Set(elements.map((e) => e.tagName.toLowerCase()))].sort(),
    };
  });
  assert.equal(found.scripts, 0, 'a <script> element');
  assert.deepEqual(found.handlers, [], 'an on* attribute');
  assert.deepEqual(found.javascriptUrls, [], 'a javascript: URL');
  const allowed = ['body', 'caption', 'div', 'head', 'html', 'main', 'meta', 'p', 'span', 'style',
    'table', 'tbody', 'td', 'th', 'thead', 'time', 'title', 'tr', ...mapTags];
  for (const tag of found.tags) assert.ok(allowed.includes(tag), `a <${tag}> element`);
  assert.deepEqual(seen.violations, [], 'a Content-Security-Policy violation');
  assert.deepEqual(seen.errors, [], 'a page error');
  assert.deepEqual(seen.console.filter((m) => /^(error|warn)/.test(m)), [], 'a console error');
  assert.deepEqual(seen.log.filter((m) => /^(error|warning)/.test(m)), [], 'a logged error');
  assert.deepEqual(seen.requests, [seen.url], 'a request other than the page');
}

// The art as the browser lays it out: each row's characters with the
// computed colours of each, and each character's box.
async function pageGrid(page) {
  return page.evaluate(() => {
    const index = (rgb) => {
      const [r, g, b] = rgb.match(/\d+/g).map(Number);
      return '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
    };
    return [...document.querySelectorAll('.screen > div')].map((row) => {
      const cells = [];
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const style = getComputedStyle(node.parentElement);
        for (let i = 0; i < node.data.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const box = range.getBoundingClientRect();
          cells.push({ ch: node.data[i], fg: index(style.color), bg: index(style.backgroundColor),
            left: box.left, width: box.width, top: box.top, height: box.height });
        }
      }
      const box = row.getBoundingClientRect();
      return { cells, top: box.top, height: box.height, width: box.width };
    });
  });
}

function expectSameScreen(grid, terminal, footerLines) {
  const closing = terminal.findIndex((row) => row[0].ch === '╚');
  assert.ok(closing > 8, 'the terminal shows no closing line');
  for (const [r, row] of grid.entries()) {
    assert.equal(row.cells.length, Columns, `row ${r} has ${row.cells.length} columns`);
  }
  for (let r = 0; r <= closing; r++) {
    const shown = grid[r].cells;
    const want = terminal[r];
    assert.equal(shown.map((c) => c.ch).join(''), want.map((c) => c.ch).join(''), `row ${r}`);
    for (let c = 0; c < Columns; c++) {
      const where = `row ${r} column ${c} ${JSON.stringify(want[c].ch)}`;
      assert.equal(shown[c].bg, Vga[want[c].bg], `${where}: background`);
      // A blank's foreground shows nowhere.
      if (want[c].ch.trim() !== '') assert.equal(shown[c].fg, Vga[want[c].fg], `${where}: colour`);
    }
  }
  // Under the closing line, the plain footer, control bytes dropped, in rows
  // of 80.
  const footerRows = [];
  for (const line of footerLines) {
    const chars = [...mapped(line.filter((b) => b >= 32 && b !== 127))];
    do {
      footerRows.push(chars.splice(0, Columns).join('').padEnd(Columns, ' '));
    } while (chars.length > 0);
  }
  assert.deepEqual(grid.slice(closing + 1).map((row) => row.cells.map((c) => c.ch).join('')),
    footerRows);
}

// Every column as wide as every other, at its place: no character was drawn
// from a font of another width. The rows touch, so the box lines join.
function expectEvenColumns(grid) {
  const width = grid[0].cells[0].width;
  assert.ok(width > 3, `a column of ${width} px`);
  for (const [r, row] of grid.entries()) {
    // The browser places characters on a grid of 1/64 px, so a column's
    // width is read to within 0.02 px, and its place to within 0.1 px of
    // the row's even steps.
    const left = row.cells[0].left;
    const step = (row.cells[Columns - 1].left - left) / (Columns - 1);
    assert.ok(Math.abs(step - width) < 0.02, `row ${r} steps ${step} px, not ${width}`);
    for (const [c, cell] of row.cells.entries()) {
      assert.ok(Math.abs(cell.width - width) < 0.02,
        `row ${r} column ${c} ${JSON.stringify(cell.ch)} is ${cell.width} px wide, not ${width}`);
      assert.ok(Math.abs(cell.left - (left + c * step)) < 0.1, `row ${r} column ${c} stands apart`);
    }
    assert.ok(Math.abs(row.cells[0].left - grid[0].cells[0].left) < 0.05, `row ${r} is indented`);
    if (r > 0) {
      const above = grid[r - 1];
      assert.ok(Math.abs(row.top - (above.top + above.height)) < 0.05, `row ${r} does not touch`);
      assert.ok(Math.abs(row.height - above.height) < 0.05, `row ${r} is of another height`);
    }
  }
}

// Splits a file's bytes into lines at CR LF, LF or CR.
function byteLines(bytes) {
  const lines = [];
  let line = [];
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 13 || bytes[i] === 10) {
      lines.push(line);
      line = [];
      if (bytes[i] === 13 && bytes[i + 1] === 10) i++;
    } else {
      line.push(bytes[i]);
    }
  }
  if (line.length > 0) lines.push(line);
  return lines;
}

async function accessibleTable(page) {
  return page.evaluate(() => ({
    caption: document.querySelector('table caption')?.textContent,
    headers: [...document.querySelectorAll('table thead th')].map((th) => th.textContent),
    rows: [...document.querySelectorAll('table tbody tr')].map((tr) =>
      [...tr.querySelectorAll('td')].map((td) => td.textContent)),
    time: document.querySelector('table time')?.getAttribute('datetime'),
    hidden: document.querySelector('.screen').getAttribute('aria-hidden'),
    tableBox: document.querySelector('table').parentElement.getBoundingClientRect().width,
  }));
}

function expectTable(table, cities, title, header) {
  assert.deepEqual(table.headers, ['Rank', 'City', 'Callers']);
  assert.deepEqual(table.rows, cities.map(([count, label], i) => [String(i + 1), label,
    String(count)]));
  assert.equal(table.caption.startsWith(`What Cities ${title} Users Live In`), true, table.caption);
  assert.equal(table.hidden, 'true');
  assert.ok(table.tableBox <= 1, 'the table is not hidden from view');
  // The time the art shows, MM/DD/YYY (year less 1900) and HH:MM:SS.
  const [, y, mo, d, time] = table.time.match(/^(\d{4})-(\d\d)-(\d\d)T(\d\d:\d\d:\d\d)$/);
  const artDate = `${mo}/${d}/${Number(y) - 1900}`;
  assert.ok(header.includes(artDate) && header.includes(time), `${table.time} is not ${header}`);
}

// What a screen reader is given: a table named by its caption, with column
// headers and a row of cells for each city, and nothing of the art.
async function expectAccessible(page, cities) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const nodes = [];
  const walk = (node) => {
    nodes.push(node);
    (node.children ?? []).forEach(walk);
  };
  walk(tree);
  assert.deepEqual(nodes.filter((n) => /[═║╔╗╚╝]/.test(n.name ?? '')).map((n) => n.name), [],
    'the art reaches screen readers');
  const tables = nodes.filter((n) => n.role === 'table');
  assert.equal(tables.length, 1);
  assert.match(tables[0].name, /^What Cities .* Users Live In, as of \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  const rows = [];
  const collect = (node) => {
    if (node.role === 'row') {
      rows.push((node.children ?? []).filter((c) => ['cell', 'gridcell', 'columnheader'].includes(c.role))
        .map((c) => [c.role, c.name]));
    }
    (node.children ?? []).forEach(collect);
  };
  collect(tables[0]);
  assert.deepEqual(rows[0], [['columnheader', 'Rank'], ['columnheader', 'City'],
    ['columnheader', 'Callers']]);
  assert.deepEqual(rows.slice(1).map((row) => row.map(([, name]) => name)),
    cities.map(([count, label], i) => [String(i + 1), label, String(count)]));
}

function runBoard(folder, switches) {
  execFileSync(quarlen, ['quarlen.cnf', ...switches], { cwd: folder, stdio: 'ignore',
    timeout: 60000 });
}

test('the sample page shows what the terminal shows, and runs nothing', { timeout: 120000 },
  async () => {
    const folder = join(work, 'sample');
    execFileSync('bash', [join(root, 'scripts/run-sample.sh'), folder, build, '/G', '/W'],
      { stdio: 'ignore', timeout: 60000 });
    const terminal = terminalScreen(join(folder, 'CITIESg'));
    const opened = await openPage(join(folder, 'CITIES.html'));
    await expectNoScript(opened);
    const grid = await pageGrid(opened.page);
    expectSameScreen(grid, terminal, byteLines(readFileSync(join(folder, 'FOOTER'))));
    expectEvenColumns(grid);
    const header = grid.slice(0, 3).map((row) => row.cells.map((c) => c.ch).join('')).join('\n');
    const table = await accessibleTable(opened.page);
    expectTable(table, bulletinCities(join(folder, 'CITIES')), 'Blue Harbor BBS', header);
    await expectAccessible(opened.page, bulletinCities(join(folder, 'CITIES')));
    assert.equal(await opened.page.title(), 'Blue Harbor BBS');
    await opened.page.close();

    // The data beside it, as docs/bulletin-data.schema.json has it, lists the
    // same cities.
    const schema = JSON.parse(readFileSync(join(root, 'docs/bulletin-data.schema.json'), 'utf8'));
    const text = readFileSync(join(folder, 'CITIES.json'), 'utf8');
    assert.ok(text.endsWith('}\n') && !text.includes('\r'));
    const data = JSON.parse(text);
    assert.deepEqual(Object.keys(data), schema.required);
    assert.match(data.generated, new RegExp(schema.properties.generated.pattern));
    assert.equal(data.generated, table.time);
    assert.equal(data.board, 'Blue Harbor BBS');
    assert.equal(data.records, 2000);
    for (const item of data.listed) assert.deepEqual(Object.keys(item), schema.properties.listed.items.required);
    assert.deepEqual(data.listed.map((c) => [String(c.rank), c.city, String(c.callers)]), table.rows);
  });

// The pixels of a PNG, decoded by the browser itself on a blank page of its
// own (the board's page lets no image in).
async function pixelsOf(png) {
  const page = await browser.browser.newPage();
  const image = await page.evaluate(async (base64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${base64}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    return { width: img.width, height: img.height,
      data: Array.from(context.getImageData(0, 0, img.width, img.height).data) };
  }, png.toString('base64'));
  await page.close();
  return image;
}

// Each cell of the frame's double vertical line (U+2551) above another in
// the same column, as the page lays them out.
async function verticalPairs(page) {
  return page.evaluate(() => {
    const cells = [];
    for (const [r, row] of [...document.querySelectorAll('.screen > div')].entries()) {
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      let column = 0;
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.length; i++) {
          if (node.data[i] !== '\u2551') continue;
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const box = range.getBoundingClientRect();
          cells.push({ r, column: column + i, left: box.left, width: box.width,
            middle: (box.top + box.bottom) / 2 });
        }
        column += node.length;
      }
    }
    return cells.flatMap((upper) => cells.filter((lower) => lower.r === upper.r + 1 &&
      lower.column === upper.column).map((lower) => ({ upper, lower })));
  });
}

// A terminal joins the box lines of one row to the next: so does the page.
// Through each pair of frame cells one above the other, from the upper
// cell's middle to the lower one's, every pixel row holds the two strokes of
// the double line (each may fall a pixel apart from row to row, as the
// browser places the glyphs): a gap between the rows is a pixel row dark
// across the cell.
test('the double lines of the frame join from row to row', { timeout: 120000 }, async () => {
  for (const viewport of [{ width: 1280, height: 1000 }, { width: 777, height: 900 },
    { width: 360, height: 640 }]) {
    const opened = await openPage(join(work, 'sample', 'CITIES.html'), viewport);
    const pairs = await verticalPairs(opened.page);
    assert.ok(pairs.length >= 20, `${pairs.length} pairs of frame cells`);
    const broken = [];
    for (const { upper, lower } of pairs) {
      const png = await opened.page.screenshot({ type: 'png', clip: { x: upper.left,
        y: upper.middle, width: upper.width, height: lower.middle - upper.middle } });
      const { width, height, data } = await pixelsOf(png);
      const lit = (x, y) => Math.max(...data.slice((y * width + x) * 4, (y * width + x) * 4 + 3)) >= 64;
      const litInRow = (y) => [...Array(width).keys()].filter((x) => lit(x, y)).length;
      const dark = [...Array(height).keys()].filter((y) => litInRow(y) < 2);
      if (dark.length > 0) broken.push(`row ${upper.r}, column ${upper.column}`);
    }
    assert.deepEqual(broken, [], `frame lines with a gap at ${viewport.width} px`);
    await opened.page.close();
  }
});

test('a narrow window scales the art down to fit, and no row wraps', { timeout: 60000 },
  async () => {
    const opened = await openPage(join(work, 'sample', 'CITIES.html'), { width: 360, height: 640 });
    const fit = await opened.page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth,
      window: document.documentElement.clientWidth,
      rows: [...document.querySelectorAll('.screen > div')].map((row) => row.getClientRects().length),
    }));
    assert.ok(fit.scroll <= fit.window, `${fit.scroll} px of art in a ${fit.window} px window`);
    const grid = await pageGrid(opened.page);
    expectEvenColumns(grid);
    for (const [r, row] of grid.entries()) {
      assert.ok(row.cells.every((c) => Math.abs(c.top - row.cells[0].top) < 0.05), `row ${r} wraps`);
    }
    await opened.page.close();
  });

test("callers' markup, quotes, ampersands, control and 8-bit bytes show as text",
  { timeout: 120000 }, async () => {
    const folder = join(work, 'typed');
    execFileSync('mkdir', ['-p', folder]);
    const cities = [
      '<img src=x onerror=a()>',
      '"Q" & \'S\' <b>B</b>',
      'A&amp;B&lt;C&#39;D',
      '</div></table><script>',
      'javascript:alert(1)',
      Buffer.from([0x1b, 0x5b, 0x32, 0x4a, 0x01, 0x07, 0x7f, 0x40, 0x58, 0x2c, 0x20, 0x4d, 0x41]),
      Buffer.from('CAF\x82 M\x81NCHEN \xe1\xfe\xab', 'latin1'),
    ];
    const records = [];
    cities.forEach((city, i) => {
      const record = Buffer.alloc(400, 0);
      Buffer.from('TEST USER'.padEnd(25)).copy(record, 0);
      const field = Buffer.alloc(24, 0x20);
      Buffer.from(city).copy(field, 0, 0, 24);
      field.copy(record, 25);
      record[107] = 50;
      for (let n = 0; n < cities.length - i; n++) records.push(record);
    });
    writeFileSync(join(folder, 'USERS'), Buffer.concat(records));
    const title = Buffer.from('<b>Q</b> "&" \'x\'\x01\x07\x7f', 'latin1');
    const footer = Buffer.from('<script>alert(1)</script> & "q"\x07\r\nCAF\x82 \xe1\r\n', 'latin1');
    writeFileSync(join(folder, 'FOOT'), footer);
    writeFileSync(join(folder, 'quarlen.cnf'), Buffer.concat([
      Buffer.from('USERS\r\nCITIES\r\nFOOT\r\n0\r\n0\r\n'), title, Buffer.from('\r\nMA\r\n')]));
    runBoard(folder, ['/G', '/W']);

    const terminal = terminalScreen(join(folder, 'CITIESg'));
    const opened = await openPage(join(folder, 'CITIES.html'));
    await expectNoScript(opened);
    const found = await opened.page.evaluate(() => ({
      images: document.querySelectorAll('img, b, i').length,
      title: document.title,
    }));
    assert.equal(found.images, 0);
    const shownTitle = mapped([...title].filter((b) => b >= 32 && b !== 127));
    assert.equal(found.title, shownTitle);
    const grid = await pageGrid(opened.page);
    expectSameScreen(grid, terminal, byteLines(footer));
    expectEvenColumns(grid);
    const header = grid.slice(0, 3).map((row) => row.cells.map((c) => c.ch).join('')).join('\n');
    const listed = bulletinCities(join(folder, 'CITIES'));
    assert.equal(listed.length, cities.length);
    const table = await accessibleTable(opened.page);
    expectTable(table, listed, shownTitle, header);
    await expectAccessible(opened.page, listed);
    // The labels as the callers typed them, each control byte, DEL and @ as ?.
    const labels = table.rows.map((row) => row[1]);
    for (const typed of ['<img src=x', '"Q" & \'S', 'A&amp;B&lt;C&#39;D', '</div></table><script',
      'javascript:alert', '?[2J????X', 'CAFé MüNCHEN, ß■½']) {
      assert.ok(labels.some((l) => l.startsWith(typed)), `${typed} is not in ${labels.join(' | ')}`);
    }
    await opened.page.close();
  });

// With /M the page maps the places shown: each circle at its place's
// coordinates as the map projects them (within 2 px), its title naming the
// place and its callers, none for a place of fewer than 3 callers; and still
// nothing runs. The data gives the same places.
test('with /M the circles stand at their places, and none of fewer than 3 callers',
  { timeout: 120000 }, async () => {
    const folder = join(work, 'map');
    execFileSync('mkdir', ['-p', folder]);
    const cities = [['WORCESTER, MA', 40], ['BOSTON, MA', 20], ['SPRINGFIELD, MA', 5],
      ['NASHUA, NH', 3], ['AYER, MA', 2], ['BANGOR, ME', 1]];
    const records = [];
    for (const [city, count] of cities) {
      const record = Buffer.alloc(400, 0);
      Buffer.from('TEST USER'.padEnd(25)).copy(record, 0);
      Buffer.from(city.padEnd(24)).copy(record, 25);
      record[107] = 50;
      for (let i = 0; i < count; i++) records.push(record);
    }
    writeFileSync(join(folder, 'USERS'), Buffer.concat(records));
    writeFileSync(join(folder, 'quarlen.cnf'),
      'USERS\r\nCITIES\r\nNUL\r\n0\r\n0\r\nMap Board\r\nMA\r\n');
    writeFileSync(join(folder, 'places.txt'), readFileSync(join(root, 'data/places.txt')));
    runBoard(folder, ['/W', '/M']);
    const opened = await openPage(join(folder, 'CITIES.html'));
    await expectNoScript(opened, ['svg', 'rect', 'path', 'circle', 'text']);
    const found = await opened.page.evaluate(() => {
      const svg = document.querySelector('svg.map');
      const box = svg.getBoundingClientRect();
      const [, , width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
      return {
        label: svg.getAttribute('aria-label'),
        scale: [box.width / width, box.height / height],
        circles: [...svg.querySelectorAll('circle')].map((c) => {
          const r = c.getBoundingClientRect();
          return { title: c.querySelector('title').textContent,
            x: (r.left + r.width / 2 - box.left) / (box.width / width),
            y: (r.top + r.height / 2 - box.top) / (box.height / height) };
        }),
      };
    });
    const data = JSON.parse(readFileSync(join(folder, 'CITIES.json'), 'utf8'));
    assert.equal(found.label, 'Where the callers live: New England and its neighbours');
    // New England and its neighbours: 80 W to 62.5 W, 40.5 N to 47.5 N, on
    // 800 by 800 * 40 / 79 px.
    const at = (lat, lon) => [(lon + 80) / 17.5 * 800, (47.5 - lat) / 7 * (800 * 40 / 79)];
    const expected = [['Worcester, MA: 40 callers', 42.26, -71.8],
      ['Boston, MA: 20 callers', 42.36, -71.06], ['Springfield, MA: 5 callers', 42.1, -72.59],
      ['Nashua, NH: 3 callers', 42.77, -71.47]];
    assert.deepEqual(found.circles.map((c) => c.title), [...expected.map(([t]) => t),
      'Massachusetts (places of fewer than 3 callers): 2 callers'].slice(0, found.circles.length));
    for (const [title, lat, lon] of expected) {
      const circle = found.circles.find((c) => c.title === title);
      const [x, y] = at(lat, lon);
      assert.ok(Math.abs(circle.x - x) <= 2 && Math.abs(circle.y - y) <= 2,
        `${title} at ${circle.x}, ${circle.y}, not ${x}, ${y}`);
    }
    assert.ok(!found.circles.some((c) => /Ayer|Bangor|Maine/.test(c.title)));
    assert.deepEqual(data.places.map((p) => [p.name, p.callers]),
      [['Worcester', 40], ['Boston', 20], ['Springfield', 5], ['Nashua', 3]]);
    assert.equal(data.listed.find((c) => c.city === 'AYER, MA').place.lat, undefined);
    await opened.page.close();
  });
