// The download's budget, written here and nowhere else, and what the site
// and its program are made of.
//
// Every player downloads the whole site once (the service worker keeps it),
// often over a slow mobile line on a cheap phone, so its size is held by a
// test (web/tests/budget.test.mjs) and printed by the bench
// (bench/web_bench.mjs, with the largest files and the program's largest
// parts). Bytes do not vary from one build to the next, so unlike times they
// are checked by a test.
//
//   node scripts/site_budget.mjs [SITE] [SYMBOL MAP]   prints the report
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { listFiles } from "./make_sw.mjs";

export const BUDGET = {
  // series_reasoning.wasm
  program: 450000,
  // every file of the site but the .gz copies, as stored
  stored: 600000,
  // the same files, each compressed with gzip -9, summed
  gzip: 200000,
};

export const PROGRAM = "series_reasoning.wasm";

// Every file of the site but the .gz copies (and hidden files), with its
// size as stored and under gzip -9, largest first.
export function siteSizes(site) {
  const files = listFiles(site)
    .filter((name) => !name.endsWith(".gz"))
    .map((name) => {
      const data = fs.readFileSync(path.join(site, name));
      return { name, stored: data.length, gzip: zlib.gzipSync(data, { level: 9 }).length };
    });
  files.sort((a, b) => b.stored - a.stored || a.name.localeCompare(b.name));
  const stored = files.reduce((sum, f) => sum + f.stored, 0);
  const gzip = files.reduce((sum, f) => sum + f.gzip, 0);
  const program = files.find((f) => f.name === PROGRAM)?.stored ?? 0;
  return { files, stored, gzip, program };
}

// The ways `sizes` passes the budget, as sentences; none when it keeps to it.
export function overBudget(sizes, budget = BUDGET) {
  const over = [];
  if (sizes.program > budget.program) over.push(`the program is ${sizes.program} B, over ${budget.program} B`);
  if (sizes.stored > budget.stored) over.push(`the site is ${sizes.stored} B stored, over ${budget.stored} B`);
  if (sizes.gzip > budget.gzip) over.push(`the site is ${sizes.gzip} B under gzip -9, over ${budget.gzip} B`);
  return over;
}

function readLeb(bytes, at) {
  let value = 0;
  let shift = 0;
  let byte;
  do {
    byte = bytes[at.pos++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return value;
}

// The program's functions by size, largest first: each function body of the
// WebAssembly code section, named by the build's symbol map
// ("index:name" lines, from the linker's --emit-symbol-map) where there is
// one. Also the sizes of the module's sections.
export function programParts(wasmFile, symbolFile) {
  const bytes = fs.readFileSync(wasmFile);
  const names = new Map();
  if (symbolFile && fs.existsSync(symbolFile)) {
    for (const line of fs.readFileSync(symbolFile, "utf8").split("\n")) {
      const colon = line.indexOf(":");
      if (colon > 0) names.set(Number(line.slice(0, colon)), line.slice(colon + 1));
    }
  }
  const at = { pos: 8 };
  const sections = [];
  const bodies = [];
  let imported = 0;
  const sectionNames = ["custom", "type", "import", "function", "table", "memory", "global", "export", "start",
                        "element", "code", "data", "data count"];
  while (at.pos < bytes.length) {
    const id = bytes[at.pos++];
    const size = readLeb(bytes, at);
    const end = at.pos + size;
    sections.push({ name: sectionNames[id] || `section ${id}`, size });
    if (id === 2) {
      const count = readLeb(bytes, at);
      for (let i = 0; i < count; i++) {
        for (let s = 0; s < 2; s++) {
          const length = readLeb(bytes, at);  // module and field names
          at.pos += length;
        }
        const kind = bytes[at.pos++];
        if (kind === 0) {
          readLeb(bytes, at);
          imported++;
        } else if (kind === 1) {
          at.pos++;
          const flags = readLeb(bytes, at);
          readLeb(bytes, at);
          if (flags & 1) readLeb(bytes, at);
        } else if (kind === 2) {
          const flags = readLeb(bytes, at);
          readLeb(bytes, at);
          if (flags & 1) readLeb(bytes, at);
        } else {
          at.pos += 2;
        }
      }
    } else if (id === 10) {
      const count = readLeb(bytes, at);
      for (let i = 0; i < count; i++) {
        const size = readLeb(bytes, at);
        const index = imported + i;
        bodies.push({ name: names.get(index) || `function ${index}`, size });
        at.pos += size;
      }
    }
    at.pos = end;
  }
  bodies.sort((a, b) => b.size - a.size);
  return { sections, functions: bodies };
}

// Which part of the program a function belongs to, by its name.
export function partOf(name) {
  if (/^(SDL_|SDL[A-Z]|Emscripten_|Blit|emscripten_)/.test(name)) return "SDL2";
  if (/^mirel_/.test(name)) return "the game";
  if (/^mirel::|[ (<]mirel::/.test(name)) return "the game";
  if (/std::|^__cxa|^__cxx|^_Unwind|^operator (new|delete)/.test(name)) return "C++ library";
  if (/^function \d+$/.test(name)) return "unnamed";
  return "C library and runtime";
}

export function report(site, symbolFile, top = 15) {
  const sizes = siteSizes(site);
  const lines = [];
  const pad = (text, width) => String(text).padEnd(width);
  lines.push("site file                         stored     gzip -9");
  for (const f of sizes.files) lines.push(`${pad(f.name, 32)}  ${pad(f.stored, 9)}  ${f.gzip}`);
  lines.push(`${pad("total", 32)}  ${pad(sizes.stored, 9)}  ${sizes.gzip}`);
  lines.push(`budget: program <= ${BUDGET.program} B (${sizes.program}), stored <= ${BUDGET.stored} B, ` +
             `gzip -9 <= ${BUDGET.gzip} B: ${overBudget(sizes).join("; ") || "kept"}`);
  const wasm = path.join(site, PROGRAM);
  if (fs.existsSync(wasm)) {
    const parts = programParts(wasm, symbolFile);
    lines.push("");
    lines.push("program section   bytes");
    for (const s of parts.sections) lines.push(`${pad(s.name, 16)}  ${s.size}`);
    const byPart = new Map();
    for (const f of parts.functions) byPart.set(partOf(f.name), (byPart.get(partOf(f.name)) || 0) + f.size);
    lines.push("");
    lines.push("program code by part   bytes");
    for (const [part, size] of [...byPart].sort((a, b) => b[1] - a[1])) lines.push(`${pad(part, 21)}  ${size}`);
    lines.push("");
    lines.push(`largest functions (of ${parts.functions.length})`);
    for (const f of parts.functions.slice(0, top)) lines.push(`${pad(f.size, 7)}  ${f.name.slice(0, 110)}`);
  }
  return lines.join("\n");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const site = path.resolve(process.argv[2] || path.join(here, "..", "build-web", "site"));
  const symbols = process.argv[3] || path.join(site, "..", "game", "series_reasoning.js.symbols");
  console.log(report(site, symbols));
}
