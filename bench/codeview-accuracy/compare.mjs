// Compares the code view's colours with independent tokenizers, token by
// token: JavaScript against acorn, CSS against css-tree, HTML against
// parse5's SAX parser (and the entities decoder for character references).
// Run by hand, not part of the build or the tests:
//
//   cd bench/codeview-accuracy && npm install --no-save
//   node compare.mjs [--colours ../../build/bench/codeview_colours] [--set corpus|outside|all|rich]
//                    [--mode in-page|file] [--only js,css,html] [--worst 12]
//
// A reference token is right when every character of it has the colour the
// token's kind calls for (no colour for identifiers and punctuation).
import { execFileSync } from 'node:child_process';
import { readFileSync, mkdirSync, readdirSync, statSync, existsSync, realpathSync } from 'node:fs';
import path from 'node:path';
import * as acorn from 'acorn';
import * as csstree from 'css-tree';
import { SAXParser } from 'parse5-sax-parser';
import { HtmlEntityDecoder, DecodingMode } from 'entities/decode';

const KINDS = ['TagDelimiter', 'ElementName', 'AttributeName', 'AttributeValue', 'CharacterReference', 'Doctype',
  'Comment', 'Keyword', 'String', 'Number', 'Selector', 'Property', 'Value', 'AtRule', 'Label', 'Variable', 'EchoOff'];
const K = Object.fromEntries(KINDS.map((k, i) => [k, i]));
const PLAIN = 255;
const kindName = c => c === PLAIN ? 'plain' : KINDS[c];

const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const here = path.dirname(new URL(import.meta.url).pathname);
const colours = opt('--colours', path.join(here, '../../build/bench/codeview_colours'));
const set = opt('--set', 'corpus');
const mode = opt('--mode', 'in-page'); // in-page: scripts and style sheets as inside a page
const nm = p => path.join(here, 'node_modules', p);

// ---- corpus ----
// skip: folders (real paths) whose pages are left out.
function htmlFiles(dir, limitBytes, skip = []) {
  const out = []; let total = 0;
  const walk = d => {
    for (const e of readdirSync(d).sort()) {
      const p = path.join(d, e); let s;
      try { s = statSync(p); } catch { continue; } // a link to a package not installed
      if (skip.length) { const r = realpathSync(p); if (skip.some(k => r === k || r.startsWith(k + '/'))) continue; }
      if (s.isDirectory()) walk(p);
      else if (/\.html?$/.test(e) && total < limitBytes) { out.push(p); total += s.size; }
    }
  };
  if (existsSync(dir)) walk(dir);
  return out;
}
// Packages of the rich set (below) that only it takes pages from.
const RICH_ONLY = ['apache2-doc', 'git-doc', 'libglib2.0-doc', 'libgtk-3-doc', 'debian-reference-en', 'debian-reference-common', 'vim/html',
  'libboost1.74-doc', 'libjs-jquery-ui-docs', '/usr/share/gtk-doc'].map(d => path.resolve('/usr/share/doc', d))
  .filter(existsSync).map(d => realpathSync(d));
const CORPUS = {
  js: ['jquery/dist/jquery.js', 'jquery/dist/jquery.min.js', 'lodash/lodash.js', 'lodash/lodash.min.js',
    'react-dom/cjs/react-dom-client.development.js', 'react-dom/cjs/react-dom-client.production.js',
    'vue/dist/vue.global.js', 'vue/dist/vue.global.prod.js', 'd3/dist/d3.js', 'd3/dist/d3.min.js',
    'bootstrap/dist/js/bootstrap.js', 'bootstrap/dist/js/bootstrap.min.js'].map(nm),
  css: ['bootstrap/dist/css/bootstrap.css', 'bootstrap/dist/css/bootstrap.min.css', 'normalize.css/normalize.css',
    'animate.css/animate.css', 'animate.css/animate.min.css', '@fortawesome/fontawesome-free/css/all.css',
    '@fortawesome/fontawesome-free/css/all.min.css'].map(nm),
  html: htmlFiles('/usr/share/doc/python3.11/html', 12e6),
};
const OUTSIDE = {
  js: ['@popperjs/core/dist/umd/popper.js', '@popperjs/core/dist/umd/popper.min.js', 'magic-string/dist/magic-string.es.mjs',
    'react-dom/cjs/react-dom-server.node.development.js', 'vue/dist/vue.esm-browser.js', 'css-tree/dist/csstree.js',
    'postcss/lib/parser.js', 'postcss/lib/tokenize.js', 'acorn/dist/acorn.js'].map(nm),
  css: ['bootstrap/dist/css/bootstrap-grid.css', 'bootstrap/dist/css/bootstrap-reboot.css',
    'bootstrap/dist/css/bootstrap-utilities.min.css', '@fortawesome/fontawesome-free/css/v4-shims.css',
    'bootstrap/dist/css/bootstrap.rtl.css'].map(nm),
  // The same pages, whichever of the rich set's packages are installed.
  html: htmlFiles('/usr/share/doc', 6e6, RICH_ONLY).filter(f => !f.startsWith('/usr/share/doc/python3')),
};
// Pages of many makers and ages that Debian packages ship (install them with
// scripts/install-bench-peers.sh): hand-written, XSLT, asciidoc, gtk-doc,
// DocBook, vim's own converter, Boost's mixture, demos with scripts and
// style sheets inline. Spread evenly over each package, a few MB of each.
function spread(dir, limitBytes) {
  const all = htmlFiles(dir, Infinity); let total = 0;
  for (const f of all) total += statSync(f).size;
  const step = Math.max(1, total / limitBytes);
  return all.filter((f, i) => Math.floor(i / step) !== Math.floor((i - 1) / step) || i === 0);
}
const RICH = {
  js: [], css: [],
  html: ['apache2-doc/manual', 'git-doc', 'libglib2.0-doc', 'libgtk-3-doc', 'debian-reference-en', 'vim/html',
    'libboost1.74-doc', 'libjs-jquery-ui-docs', 'nodejs', 'valgrind', 'libxslt1-dev']
    .flatMap(d => spread(path.join('/usr/share/doc', d), 3e6)),
};
const files = set === 'rich' ? RICH : set === 'all' ? { js: [...CORPUS.js, ...OUTSIDE.js], css: [...CORPUS.css, ...OUTSIDE.css], html: [...CORPUS.html, ...OUTSIDE.html] }
  : set === 'outside' ? OUTSIDE : CORPUS;

// ---- the highlighter's side ----
const outDir = path.join(here, 'out'); mkdirSync(outDir, { recursive: true });
const timing = { js: [0, 0], css: [0, 0], html: [0, 0] };
function highlighted(lang, file) {
  const m = lang === 'html' ? 'html' : mode === 'file' ? 'file' : lang === 'js' ? 'script' : 'style';
  const out = path.join(outDir, `colours-${process.pid}.bin`);
  const [bytes, ns] = execFileSync(colours, [m, file, out]).toString().trim().split(' ').map(Number);
  timing[lang][0] += bytes; timing[lang][1] += ns;
  return readFileSync(out);
}

// ---- scoring ----
const rows = new Map(); // lang/row -> {total, right}
const unparsed = { 'page-js': 0, 'page-css': 0 }; // a page's scripts and style sheets the reference refused
const misses = new Map(); // lang/row/text -> {count, where, seen}
function score(lang, row, src, col, start, end, expected, file) {
  if (end <= start) return;
  const key = lang + '\t' + row;
  let r = rows.get(key); if (!r) rows.set(key, r = { total: 0, right: 0 });
  r.total++;
  let seen = -1;
  for (let i = start; i < end; i++) {
    // Line breaks are never coloured.
    if (col[i] !== expected && src[i] !== '\n' && src[i] !== '\r') { seen = col[i]; break; }
  }
  if (seen < 0) { r.right++; return; }
  const text = src.slice(start, Math.min(end, start + 40)).replace(/\s+/g, ' ');
  const mk = key + '\t' + text + '\t' + kindName(seen);
  let m = misses.get(mk);
  if (!m) {
    const line = src.slice(0, start).split('\n').length;
    misses.set(mk, m = { count: 0, where: `${path.basename(file)}:${line}`, ctx: src.slice(Math.max(0, start - 30), start + 30).replace(/\s+/g, ' ') });
  }
  m.count++;
}

// ---- JavaScript ----
const CONTEXTUAL = new Set(['let', 'of', 'yield', 'async', 'await', 'static', 'get', 'set', 'from', 'as']);
// inline: a page's script, {code, col, base}: its text, the page's colours and
// where it starts in the page (the places shown in mismatches are the script's).
function javascript(file, inline = null) {
  const lang = inline ? 'page-js' : 'js';
  const src = inline ? inline.code : readFileSync(file, 'utf8');
  const col = inline ? inline.col.subarray(inline.base, inline.base + src.length) : highlighted('js', file);
  let tokens, comments, ast = null;
  for (const sourceType of ['script', 'module']) {
    tokens = []; comments = [];
    try {
      ast = acorn.parse(src, { ecmaVersion: 'latest', sourceType, allowHashBang: true, allowReturnOutsideFunction: true,
        allowAwaitOutsideFunction: sourceType === 'script' ? false : true, onToken: tokens, onComment: comments });
      break;
    } catch (e) { ast = null; }
  }
  if (!ast) { if (inline) unparsed[lang]++; else console.error(`acorn cannot parse ${file}`); return; }
  // Words the parser took as names; any other word acts as a keyword.
  const names = new Set();
  const walk = (node, parent) => {
    if (!node || typeof node.type !== 'string') return;
    if ((node.type === 'Identifier' && !(parent && parent.type === 'MetaProperty' && parent.meta === node))
        || node.type === 'PrivateIdentifier') names.add(node.start);
    for (const k in node) {
      const v = node[k];
      if (Array.isArray(v)) { for (const c of v) if (c && typeof c.type === 'string') walk(c, node); }
      else if (v && typeof v.type === 'string' && k !== 'loc') walk(v, node);
    }
  };
  walk(ast, null);
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i]; const label = t.type.label; const next = tokens[i + 1];
    let row, kind;
    if (t.type.keyword !== undefined) {
      if (names.has(t.start)) { row = 'keyword as name'; kind = PLAIN; } else { row = 'keyword'; kind = K.Keyword; }
    } else if (label === 'name') {
      const word = src.slice(t.start, t.end);
      if (names.has(t.start)) { row = CONTEXTUAL.has(word) ? 'contextual word as name' : 'identifier'; kind = PLAIN; }
      else { row = 'contextual keyword'; kind = K.Keyword; }
    } else if (label === 'privateId') { row = 'identifier'; kind = PLAIN; }
    else if (label === 'num') { row = 'number'; kind = K.Number; }
    else if (label === 'string') { row = 'string'; kind = K.String; }
    else if (label === 'regexp') { row = 'regexp'; kind = K.String; }
    else if (label === 'template' || label === '`') { row = 'template'; kind = K.String; }
    else if (label === '${' || (label === '}' && next && next.type.label === 'template')) { row = 'template'; kind = K.String; }
    else if (label === 'eof') continue;
    else { row = 'punctuation'; kind = PLAIN; }
    // A template literal's code inside ${ } is counted apart.
    score(lang, row, src, col, t.start, t.end, kind, file);
  }
  for (const c of comments) score(lang, 'comment', src, col, c.start, c.end, K.Comment, file);
}

// ---- CSS ----
const CTX = { none: 0, selector: 1, property: 2, value: 3, prelude: 4, declaration: 5 };
function css(file, inline = null) {
  const lang = inline ? 'page-css' : 'css';
  const src = inline ? inline.code : readFileSync(file, 'utf8');
  const col = inline ? inline.col.subarray(inline.base, inline.base + src.length) : highlighted('css', file);
  let ast;
  try { ast = csstree.parse(src, { positions: true, parseValue: true, parseCustomProperty: true }); }
  catch { unparsed[lang]++; return; }
  const ctx = new Uint8Array(src.length);
  const fill = (loc, c, from = loc.start.offset, to = loc.end.offset) => ctx.fill(c, from, to);
  csstree.walk(ast, node => {
    if (node.type === 'Rule' && node.prelude.loc) fill(node.prelude.loc, CTX.selector);
    else if (node.type === 'Atrule' && node.prelude && node.prelude.loc) fill(node.prelude.loc, CTX.prelude);
    else if (node.type === 'Declaration' && node.loc) {
      fill(node.loc, CTX.declaration);
      ctx.fill(CTX.property, node.loc.start.offset, node.loc.start.offset + node.property.length);
      if (node.value.loc) fill(node.value.loc, CTX.value);
    }
  });
  const T = csstree.tokenTypes;
  csstree.tokenize(src, (type, start, end) => {
    const c = ctx[start]; const text = src.slice(start, end);
    if (type === T.WhiteSpace || type === T.CDO || type === T.CDC) return;
    if (type === T.Comment) return score(lang, 'comment', src, col, start, end, K.Comment, file);
    if (type === T.AtKeyword) return score(lang, 'at-rule', src, col, start, end, K.AtRule, file);
    if (type === T.String) return score(lang, 'string', src, col, start, end, K.String, file);
    if (c === CTX.selector) {
      if (type === T.Comma) return score(lang, 'punctuation', src, col, start, end, PLAIN, file);
      return score(lang, 'selector', src, col, start, end, K.Selector, file);
    }
    if (c === CTX.property) return score(lang, 'property', src, col, start, end, K.Property, file);
    if (c === CTX.value || c === CTX.prelude) {
      const row = c === CTX.value ? 'value' : 'at-rule prelude';
      if (type === T.Ident) return score(lang, row + ' word', src, col, start, end, K.Value, file);
      if (type === T.Function) return score(lang, row + ' word', src, col, start, end - 1, K.Value, file);
      if (type === T.Url) {
        const open = text.indexOf('(') + 1; let from = open, to = end - start - (text.endsWith(')') ? 1 : 0);
        while (/\s/.test(text[from])) from++; while (to > from && /\s/.test(text[to - 1])) to--;
        score(lang, row + ' word', src, col, start, start + open - 1, K.Value, file);
        return score(lang, 'url', src, col, start + from, start + to, K.Value, file);
      }
      if (type === T.Number || type === T.Percentage || type === T.Dimension || type === T.Hash)
        return score(lang, row + ' number', src, col, start, end, K.Number, file);
      return score(lang, row + ' punctuation', src, col, start, end, PLAIN, file);
    }
    if (c === CTX.declaration && (text === '!' || /^important$/i.test(text)))
      return score(lang, '!important', src, col, start, end, K.Keyword, file);
    score(lang, 'punctuation', src, col, start, end, PLAIN, file);
  });
}

// ---- HTML ----
const decoder = new HtmlEntityDecoder(() => {});
function references(src, col, from, to, attribute, file, plainRow) {
  let last = from;
  for (let i = src.indexOf('&', from); i >= 0 && i < to; i = src.indexOf('&', i + 1)) {
    decoder.startEntity(attribute ? DecodingMode.Attribute : DecodingMode.Legacy);
    let len = decoder.write(src.slice(i, i + 64), 1);
    if (len < 0) len = decoder.end();
    if (len > 0) {
      plainRow(last, i);
      score('html', 'character reference', src, col, i, i + len, K.CharacterReference, file);
      last = i + len; i = last - 1;
    }
  }
  plainRow(last, to);
}
// Both sides read UTF-8; a page in another encoding (apache's Korean and
// Japanese pages) would put their offsets apart, so it is left out.
const strictUtf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
let notUtf8 = 0;
function html(file) {
  let src;
  try { src = strictUtf8.decode(readFileSync(file)); } catch { notUtf8++; return; }
  const col = highlighted('html', file);
  const p = new SAXParser({ sourceCodeLocationInfo: true });
  let raw = null; // {kind, start, end, type}
  const inline = [];
  const text = (from, to) => { if (to > from && /\S/.test(src.slice(from, to))) score('html', 'text', src, col, from, to, PLAIN, file); };
  p.on('startTag', t => {
    const l = t.sourceCodeLocation; const s = l.startOffset;
    score('html', 'tag delimiter', src, col, s, s + 1, K.TagDelimiter, file);
    score('html', 'element name', src, col, s + 1, s + 1 + t.tagName.length, K.ElementName, file);
    for (const a of t.attrs) {
      const al = l.attrs && l.attrs[a.prefix ? a.prefix + ':' + a.name : a.name];
      if (!al) continue;
      const rawAttr = src.slice(al.startOffset, al.endOffset);
      const eq = rawAttr.indexOf('=', 1);
      const nameEnd = eq < 0 ? rawAttr.length : rawAttr.slice(0, eq).trimEnd().length;
      score('html', 'attribute name', src, col, al.startOffset, al.startOffset + nameEnd, K.AttributeName, file);
      if (eq < 0) continue;
      score('html', 'tag delimiter', src, col, al.startOffset + eq, al.startOffset + eq + 1, K.TagDelimiter, file);
      let v = eq + 1; while (/\s/.test(rawAttr[v])) v++;
      const vs = al.startOffset + v; const ve = al.endOffset;
      references(src, col, vs, ve, true, file, (a0, b0) => score('html', 'attribute value', src, col, a0, b0, K.AttributeValue, file));
    }
    const e = l.endOffset;
    const closeLen = t.selfClosing ? 2 : 1;
    score('html', 'tag delimiter', src, col, e - closeLen, e, K.TagDelimiter, file);
    raw = /^(script|style)$/i.test(t.tagName) && !t.selfClosing
      ? { kind: t.tagName.toLowerCase(), start: e, end: e, type: (t.attrs.find(a => a.name === 'type') || {}).value } : null;
  });
  p.on('endTag', t => {
    const l = t.sourceCodeLocation; if (!l) return;
    const s = l.startOffset;
    score('html', 'tag delimiter', src, col, s, s + 2, K.TagDelimiter, file);
    score('html', 'element name', src, col, s + 2, s + 2 + t.tagName.length, K.ElementName, file);
    score('html', 'tag delimiter', src, col, l.endOffset - 1, l.endOffset, K.TagDelimiter, file);
    if (raw && raw.end > raw.start) inline.push(raw);
    raw = null;
  });
  p.on('comment', t => { const l = t.sourceCodeLocation; score('html', 'comment', src, col, l.startOffset, l.endOffset, K.Comment, file); });
  p.on('doctype', t => { const l = t.sourceCodeLocation; score('html', 'doctype', src, col, l.startOffset, l.endOffset, K.Doctype, file); });
  p.on('text', t => {
    const l = t.sourceCodeLocation; const s = l.startOffset, e = l.endOffset;
    if (raw) { raw.end = e; return; } // a script's or style sheet's own, measured below
    if (src.startsWith('<![CDATA[', s)) {
      score('html', 'cdata', src, col, s, s + 9, K.TagDelimiter, file);
      const close = src.lastIndexOf(']]>', e);
      if (close >= s + 9) { text(s + 9, close); score('html', 'cdata', src, col, close, close + 3, K.TagDelimiter, file); }
      return;
    }
    references(src, col, s, e, false, file, text);
  });
  p.write(src); p.end();
  // Scripts of a type no script engine runs (templates, JSON data) are not
  // JavaScript to the reference; the highlighter colours them as scripts.
  const scriptType = /^(|text\/javascript|application\/javascript|text\/ecmascript|module)$/i;
  for (const r of inline) {
    const code = src.slice(r.start, r.end);
    if (r.kind === 'style') css(file, { code, col, base: r.start });
    else if (scriptType.test((r.type || '').trim())) javascript(file, { code, col, base: r.start });
  }
}

const only = opt('--only', 'js,css,html').split(',');
for (const lang of ['js', 'css', 'html']) if (!only.includes(lang)) files[lang] = [];
for (const f of files.js) javascript(f);
for (const f of files.css) css(f);
for (const f of files.html) html(f);

// ---- report ----
const pct = (a, b) => b ? (100 * a / b).toFixed(3).padStart(8) + ' %' : '       -';
const TITLES = { js: 'JavaScript (acorn)', css: 'CSS (css-tree)', html: 'HTML (parse5-sax-parser)',
  'page-js': 'Scripts inside those pages (acorn)', 'page-css': 'Style sheets inside those pages (css-tree)' };
for (const lang of ['js', 'css', 'html', 'page-js', 'page-css']) {
  if (lang.startsWith('page-') && ![...rows.keys()].some(k => k.startsWith(lang + '\t')) && !unparsed[lang]) continue;
  const keys = [...rows.keys()].filter(k => k.startsWith(lang + '\t')).sort();
  let total = 0, right = 0;
  if (lang.startsWith('page-')) {
    console.log(`\n${TITLES[lang]}` + (unparsed[lang] ? ` (${unparsed[lang]} the reference cannot parse left out)` : ''));
  } else {
    const [bytes, ns] = timing[lang];
    console.log(`\n${TITLES[lang]}: `
      + `${files[lang].length} files, ${(bytes / 1e6).toFixed(1)} MB, highlighted in ${(ns / 1e6 / (bytes / 1e6)).toFixed(1)} ms/MB`
      + (lang === 'html' && notUtf8 ? ` (${notUtf8} files not in UTF-8 left out)` : ''));
  }
  for (const k of keys) {
    const r = rows.get(k); total += r.total; right += r.right;
    console.log(`  ${k.split('\t')[1].padEnd(28)} ${String(r.total).padStart(9)} ${pct(r.right, r.total)}  (${r.total - r.right} wrong)`);
  }
  console.log(`  ${'all'.padEnd(28)} ${String(total).padStart(9)} ${pct(right, total)}  (${total - right} wrong)`);
  const worst = [...misses.entries()].filter(([k]) => k.startsWith(lang + '\t')).sort((a, b) => b[1].count - a[1].count).slice(0, Number(opt('--worst', 12)));
  if (worst.length) console.log('  worst mismatches (count, row, token, colour seen, first place, context):');
  for (const [k, m] of worst) {
    const [, row, tok, seen] = k.split('\t');
    console.log(`    ${String(m.count).padStart(6)}  ${row}  ${JSON.stringify(tok)} as ${seen}  ${m.where}  ${JSON.stringify(m.ctx)}`);
  }
}
