// Time per MB of the highlighter on minified scripts and on pages, for two
// builds of codeview_colours side by side in one run (best of several runs
// each, taken in turns so that load on the machine hits both alike):
//
//   node timing.mjs BEFORE_BINARY AFTER_BINARY
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';

const [before, after] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const nm = p => path.join(here, 'node_modules', p);
const minified = ['jquery/dist/jquery.min.js', 'lodash/lodash.min.js', 'd3/dist/d3.min.js', 'vue/dist/vue.global.prod.js',
  'react-dom/cjs/react-dom-client.production.js', 'bootstrap/dist/js/bootstrap.min.js'].map(nm);
const htmlUnder = (d, out = []) => {
  if (!existsSync(d)) return out;
  for (const e of readdirSync(d).sort()) {
    const p = path.join(d, e); let s;
    try { s = statSync(p); } catch { continue; }
    if (s.isDirectory()) htmlUnder(p, out); else if (e.endsWith('.html')) out.push(p);
  }
  return out;
};
const pages = htmlUnder('/usr/share/doc/python3.11/html');
// Pages of other makers, when scripts/install-bench-peers.sh installed them.
const otherPages = ['git-doc', 'libglib2.0-doc', 'libjs-jquery-ui-docs', 'debian-reference-en']
  .flatMap(d => htmlUnder(path.join('/usr/share/doc', d)).slice(0, 60));
const css = ['bootstrap/dist/css/bootstrap.min.css', '@fortawesome/fontawesome-free/css/all.min.css', 'animate.css/animate.min.css'].map(nm);

function measure(binary, mode, files) {
  let bytes = 0, ns = 0;
  for (const f of files) {
    const [b, t] = execFileSync(binary, [mode, f, '/dev/null']).toString().trim().split(' ').map(Number);
    bytes += b; ns += t;
  }
  return ns / 1e6 / (bytes / 1e6);
}
const rows = [['minified JavaScript in a page', 'script', minified], ['minified CSS in a page', 'style', css], ['pages (HTML)', 'html', pages.slice(0, 200)]];
if (otherPages.length) rows.push(['pages of other makers (HTML)', 'html', otherPages]);
console.log('ms/MB, best of 3 rounds'.padEnd(34), 'before'.padStart(8), 'after'.padStart(8));
for (const [name, mode, files] of rows) {
  let b = Infinity, a = Infinity;
  for (let round = 0; round < 3; round++) { b = Math.min(b, measure(before, mode, files)); a = Math.min(a, measure(after, mode, files)); }
  console.log(name.padEnd(34), b.toFixed(1).padStart(8), a.toFixed(1).padStart(8));
}
let af = Infinity; for (let round = 0; round < 3; round++) af = Math.min(af, measure(after, 'file', minified));
console.log('minified JavaScript as a .js file'.padEnd(34), '-'.padStart(8), af.toFixed(1).padStart(8));
