// Finishes the browser build's site folder:
//   - sw.js, the service worker, from its template web/sw.js: the list of the
//     site's files to keep for offline play and a cache key, the first 16 hex
//     digits of a SHA-256 over every file's name and bytes, so any change to
//     the site makes a new worker that the browser installs;
//   - a gzip -9 copy (NAME.gz) of every file a host may send compressed
//     (pages, scripts, style, program, manifest) that it makes smaller,
//     rewritten when the file changed; copies whose file is gone are removed.
//
//   node scripts/make_sw.mjs SITE_DIR SW_TEMPLATE
//
// scripts/web.sh runs it after copying the site; the browser tests call
// finishSite to stand for a new version of a site.
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { COMPRESSIBLE } from "./serve_site.mjs";

export const WORKER = "sw.js";

// Every regular file under `site`, as paths relative to it with "/"
// separators; hidden files and folders (a leading ".") are not part of it.
export function listFiles(site) {
  const out = [];
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.name.startsWith(".")) continue;
      const rel = prefix + entry.name;
      if (entry.isDirectory()) walk(path.join(dir, entry.name), rel + "/");
      else if (entry.isFile()) out.push(rel);
    }
  };
  walk(site, "");
  return out;
}

// Every file of the site in a fixed order; the worker itself and the gzip
// copies are not part of it.
export function siteFiles(site) {
  return listFiles(site).filter((rel) => rel !== WORKER && !rel.endsWith(".gz")).sort();
}

export function cacheKey(site, files = siteFiles(site)) {
  const hash = crypto.createHash("sha256");
  for (const rel of files) {
    const data = fs.readFileSync(path.join(site, rel));
    hash.update(`${rel}\0${data.length}\0`);
    hash.update(data);
  }
  return hash.digest("hex").slice(0, 16);
}

// Writes SITE/sw.js from the template; returns { key, files }.
export function writeServiceWorker(site, template) {
  const files = siteFiles(site);
  const key = cacheKey(site, files);
  const source = fs.readFileSync(template, "utf8");
  const fill = (text, marker, value) => {
    const parts = text.split(marker);
    if (parts.length !== 2) throw new Error(`${template}: expected ${marker} once`);
    return parts.join(value);
  };
  let out = fill(source, '"@CACHE_KEY@"', JSON.stringify(key));
  out = fill(out, '["@SITE_FILES@"]', JSON.stringify(files));
  const target = path.join(site, WORKER);
  if (!fs.existsSync(target) || fs.readFileSync(target, "utf8") !== out) fs.writeFileSync(target, out);
  return { key, files };
}

// Brings the gzip copies in line with the files; returns the copies' names.
export function compressSite(site) {
  const all = listFiles(site);
  const names = new Set(all);
  const copies = [];
  for (const rel of all) {
    const file = path.join(site, rel);
    if (rel.endsWith(".gz")) {
      if (!names.has(rel.slice(0, -3))) fs.rmSync(file);
      continue;
    }
    if (!COMPRESSIBLE.has(path.extname(rel).toLowerCase())) continue;
    const gz = file + ".gz";
    const source = fs.statSync(file);
    let stale = true;
    try {
      stale = fs.statSync(gz).mtimeMs < source.mtimeMs;
    } catch (e) { /* no copy yet */ }
    if (stale) {
      const data = fs.readFileSync(file);
      const packed = zlib.gzipSync(data, { level: 9 });
      // A file too small to gain is sent as it is.
      if (packed.length >= data.length) {
        fs.rmSync(gz, { force: true });
        continue;
      }
      fs.writeFileSync(gz, packed);
      // As new as the file, never older (the server checks).
      const at = new Date(Math.max(Date.now(), source.mtimeMs));
      fs.utimesSync(gz, at, at);
    } else if (!names.has(rel + ".gz")) {
      continue;
    }
    copies.push(rel + ".gz");
  }
  return copies;
}

// The worker, then the copies (the worker has one too).
export function finishSite(site, template) {
  const worker = writeServiceWorker(site, template);
  compressSite(site);
  return worker;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [site, template] = process.argv.slice(2);
  if (!site || !template) {
    console.error("usage: node scripts/make_sw.mjs SITE_DIR SW_TEMPLATE");
    process.exit(2);
  }
  const { key, files } = finishSite(site, template);
  console.error(`[web] service worker ${key}: ${files.length} files kept for offline play`);
}
