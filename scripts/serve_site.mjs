// A small static server for the browser build's site, answering as a real
// host should: the content types the page needs (application/wasm for
// streaming compilation, application/manifest+json), the gzip copies the
// build made (NAME.gz beside NAME) when the request accepts gzip, HEAD, ETag
// and 304, and nothing outside the site's folder.
//
//   node scripts/serve_site.mjs SITE_DIR [PORT]     (127.0.0.1, PORT 8000)
//
// The browser tests (web/tests/harness.mjs) and the benchmark serve the site
// through startServer below.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
  ".data": "application/octet-stream",
};

// The kinds of file the build keeps a gzip copy of (scripts/make_sw.mjs).
export const COMPRESSIBLE = new Set([".html", ".js", ".mjs", ".css", ".wasm", ".webmanifest", ".json", ".svg", ".txt"]);

// Does the Accept-Encoding header allow a gzip answer? ("gzip;q=0" does not,
// "*" does unless gzip itself is refused.)
export function acceptsGzip(header) {
  if (typeof header !== "string") return false;
  let gzip = null;
  let any = null;
  for (const part of header.split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    let q = 1;
    for (const p of params) {
      const m = /^\s*q\s*=\s*([0-9.]+)\s*$/.exec(p);
      if (m) q = Number(m[1]);
    }
    if (name === "gzip" || name === "x-gzip") gzip = q;
    else if (name === "*") any = q;
  }
  if (gzip !== null) return gzip > 0;
  return any !== null && any > 0;
}

// The file under `base` that the request path names, or null when the path
// is malformed or leads outside the folder. The path is percent-decoded
// exactly once; "." and ".." segments, encoded or not, are resolved before
// the check, and hidden names (".x") are never served.
export function resolveInside(base, rawPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(rawPath);
  } catch (e) {
    return null;
  }
  if (decoded.includes("\0") || decoded.includes("\\")) return null;
  if (decoded.endsWith("/")) decoded += "index.html";
  const file = path.resolve(base, "." + path.posix.normalize("/" + decoded));
  if (!file.startsWith(base + path.sep)) return null;
  // A ".." that normalising removed at the root still means outside.
  const segments = decoded.split("/");
  if (segments.some((s) => s === "..")) return null;
  if (path.relative(base, file).split(path.sep).some((s) => s.startsWith("."))) return null;
  return file;
}

function etagOf(stat, suffix) {
  return `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${suffix}"`;
}

function matchesEtag(header, etag) {
  if (typeof header !== "string") return false;
  return header.split(",").some((t) => {
    const tag = t.trim().replace(/^W\//, "");
    return tag === "*" || tag === etag;
  });
}

function statFile(file) {
  try {
    const stat = fs.statSync(file);
    return stat.isFile() ? stat : null;
  } catch (e) {
    return null;
  }
}

// The request handler for the site in `root`. Options:
//   cacheControl: the Cache-Control of every answer (default "no-cache": the
//     file names carry no version, so a browser asks again and gets a 304
//     while a file is unchanged);
//   extra: { "/url/path": "/absolute/file" } served besides the site.
export function siteHandler(root, { cacheControl = "no-cache", extra = {} } = {}) {
  const base = path.resolve(root);
  return (req, res) => {
    const send = (status, headers = {}, body = "") => {
      res.writeHead(status, headers);
      res.end(req.method === "HEAD" ? undefined : body);
    };
    if (req.method !== "GET" && req.method !== "HEAD") {
      send(405, { Allow: "GET, HEAD", "Content-Type": "text/plain; charset=utf-8" }, "method not allowed\n");
      return;
    }
    const rawPath = String(req.url || "/").split(/[?#]/)[0];
    const file = Object.prototype.hasOwnProperty.call(extra, rawPath) ? extra[rawPath] : resolveInside(base, rawPath);
    const stat = file && statFile(file);
    if (!stat) {
      send(404, { "Content-Type": "text/plain; charset=utf-8", "Cache-Control": "no-store" }, "not found\n");
      return;
    }
    const ext = path.extname(file).toLowerCase();
    const headers = {
      "Content-Type": TYPES[ext] || "application/octet-stream",
      "Cache-Control": cacheControl,
      "X-Content-Type-Options": "nosniff",
    };
    let body = file;
    let bodyStat = stat;
    let suffix = "";
    if (COMPRESSIBLE.has(ext)) {
      headers.Vary = "Accept-Encoding";
      // The copy counts only while it is at least as new as the file: a
      // file changed by hand after the build is sent as it is.
      const gz = statFile(file + ".gz");
      if (gz && gz.mtimeMs >= stat.mtimeMs && acceptsGzip(req.headers["accept-encoding"])) {
        body = file + ".gz";
        bodyStat = gz;
        suffix = "-gz";
        headers["Content-Encoding"] = "gzip";
      }
    }
    headers.ETag = etagOf(bodyStat, suffix);
    headers["Last-Modified"] = new Date(stat.mtimeMs).toUTCString();
    if (matchesEtag(req.headers["if-none-match"], headers.ETag)) {
      delete headers["Content-Type"];
      delete headers["Content-Encoding"];
      send(304, headers);
      return;
    }
    headers["Content-Length"] = bodyStat.size;
    res.writeHead(200, headers);
    if (req.method === "HEAD") {
      res.end();
      return;
    }
    const stream = fs.createReadStream(body);
    stream.on("error", () => res.destroy());
    stream.pipe(res);
  };
}

// Serves `root` on `host`:`port` (port 0: a free one); resolves to
// { origin, port, close }.
export function startServer(root, { host = "127.0.0.1", port = 0, ...options } = {}) {
  const server = http.createServer(siteHandler(root, options));
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const bound = server.address().port;
      resolve({
        origin: `http://${host}:${bound}`,
        port: bound,
        close: () => new Promise((done) => {
          server.close(done);
          if (typeof server.closeAllConnections === "function") server.closeAllConnections();
        }),
      });
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const site = process.argv[2];
  const port = Number(process.argv[3] || 8000);
  if (!site || !fs.existsSync(path.join(site, "index.html"))) {
    console.error("usage: node scripts/serve_site.mjs SITE_DIR [PORT]   (SITE_DIR holds index.html)");
    process.exit(2);
  }
  startServer(site, { port }).then(({ origin }) => {
    console.error(`serving ${path.resolve(site)} on ${origin}/ (Ctrl+C stops)`);
  }, (err) => {
    console.error(`cannot serve on 127.0.0.1:${port}: ${err.message}`);
    process.exit(1);
  });
}
