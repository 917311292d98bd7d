// Runs the browser tests against the built site (MIREL_SITE, default
// build-web/site) in Debian's headless Chromium and ends with the line
// "N passed, N failed". An argument keeps only the tests whose name has it.
//   node web/tests/run.mjs [name filter]
import path from "node:path";
import fs from "node:fs";
import { fileURLToPath } from "node:url";
import { startServer, launchBrowser, CHROMIUM } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.MIREL_SITE || path.join(here, "..", "..", "build-web", "site"));
const filter = process.argv[2] || "";

const modules = ["page.test.mjs", "game.test.mjs", "storage.test.mjs", "pacing.test.mjs", "access.test.mjs", "records.test.mjs", "offline.test.mjs",
                 "layout.test.mjs"];

async function main() {
  for (const file of ["index.html", "series_reasoning.js", "series_reasoning.wasm"]) {
    if (!fs.existsSync(path.join(site, file))) {
      console.error(`missing ${path.join(site, file)}: run scripts/web.sh build first`);
      console.log("0 passed, 1 failed");
      process.exit(1);
    }
  }
  if (!fs.existsSync(CHROMIUM)) {
    console.error(`no Chromium at ${CHROMIUM}`);
    console.log("0 passed, 1 failed");
    process.exit(1);
  }

  const tests = [];
  for (const m of modules) {
    const mod = await import(path.join(here, m));
    for (const t of mod.tests) tests.push({ ...t, file: m });
  }
  const selected = tests.filter((t) => t.name.includes(filter));

  const server = await startServer(site);
  const browser = await launchBrowser();
  let passed = 0;
  let failed = 0;
  try {
    for (const t of selected) {
      const started = Date.now();
      try {
        await t.fn({ browser, origin: server.origin, site });
        passed += 1;
        console.log(`ok - ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (err) {
        failed += 1;
        console.log(`not ok - ${t.name} [${t.file}]`);
        console.log(String(err && err.stack ? err.stack : err).split("\n").map((l) => "    " + l).join("\n"));
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

main().catch((err) => {
  console.error(err);
  console.log("0 passed, 1 failed");
  process.exit(1);
});
