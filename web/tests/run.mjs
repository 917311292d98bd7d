// Runs the browser tests against the built site (MIREL_SITE, default
// build-web/site) in Debian's headless Chromium, and the page's main path in
// Firefox and WebKit besides (engines.test.mjs: those tests, marked
// ownBrowser, start their own browser), and ends with the line
// "N passed, N failed". An argument keeps only the tests whose name has it.
//   node web/tests/run.mjs [name filter]
// The tests run a few at once (MIREL_WEB_JOBS, default one more than the
// cores, at most 4), each runner with a browser of its own; a test makes its
// own contexts in it (and its own browser, server or site copy where it needs
// one). Each test's line is printed when it ends, with its time; a test
// still running after MIREL_WEB_TEST_TIMEOUT seconds (default 600) fails.
// The line before the last gives the time of the whole run (and of the
// stage, given MIREL_STAGE_STARTED, the stage's start in ms since the
// epoch).
import path from "node:path";
import fs from "node:fs";
import os from "node:os";
import { fileURLToPath } from "node:url";
import { startServer, launchBrowser, CHROMIUM } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.MIREL_SITE || path.join(here, "..", "..", "build-web", "site"));
const filter = process.argv[2] || "";
const jobs = Math.max(1, Number(process.env.MIREL_WEB_JOBS) || Math.min(4, os.availableParallelism() + 1));
const timeoutMs = 1000 * (Number(process.env.MIREL_WEB_TEST_TIMEOUT) || 600);

const modules = ["page.test.mjs", "game.test.mjs", "storage.test.mjs", "pacing.test.mjs", "access.test.mjs", "records.test.mjs", "offline.test.mjs",
                 "layout.test.mjs", "practice.test.mjs", "rows.test.mjs", "no_store.test.mjs", "clock_back.test.mjs",
                 "home_screen.test.mjs", "take_in.test.mjs", "send_picture.test.mjs", "records_layout.test.mjs",
                 "engines.test.mjs", "large_text.test.mjs", "continue.test.mjs", "slow_answers.test.mjs",
                 "detail.test.mjs"];
// The download budget's check (scripts/site_budget.mjs) joins the list above
// once the site keeps to its budget; until then it runs when asked for by
// name: node web/tests/run.mjs budget
if (filter.includes("budget")) modules.push("budget.test.mjs");

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

async function main() {
  const started = Date.now();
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
  const afters = [];   // what a module ends once all tests ran (its browser)
  for (const m of modules) {
    const mod = await import(path.join(here, m));
    for (const t of mod.tests) tests.push({ ...t, file: m });
    if (typeof mod.after === "function") afters.push(mod.after);
  }
  // The long ones (marked "long") first, so that none starts last and runs
  // alone.
  const queue = tests.filter((t) => t.name.includes(filter)).sort((a, b) => (b.long ? 1 : 0) - (a.long ? 1 : 0));
  const count = queue.length;

  const server = await startServer(site);
  let passed = 0;
  let failed = 0;

  async function runner() {
    let browser = null;
    try {
      for (let t = queue.shift(); t; t = queue.shift()) {
        const begun = Date.now();
        try {
          if (!browser && !t.ownBrowser) browser = await launchBrowser();
          let timer;
          const late = new Promise((_, reject) => {
            timer = setTimeout(() => reject(new Error(`still running after ${timeoutMs / 1000} s`)), timeoutMs);
          });
          const run = t.fn({ browser, origin: server.origin, site });
          run.catch(() => {});   // a test given up on may fail later
          try {
            await Promise.race([run, late]);
          } finally {
            clearTimeout(timer);
          }
          passed += 1;
          console.log(`ok - ${t.name} (${seconds(Date.now() - begun)})`);
        } catch (err) {
          failed += 1;
          console.log(`not ok - ${t.name} [${t.file}] (${seconds(Date.now() - begun)})`);
          console.log(String(err && err.stack ? err.stack : err).split("\n").map((l) => "    " + l).join("\n"));
          // A test that failed may have left its browser in any state.
          if (browser) await browser.close().catch(() => {});
          browser = null;
        }
      }
    } finally {
      if (browser) await browser.close().catch(() => {});
    }
  }

  try {
    await Promise.all(Array.from({ length: Math.min(jobs, count) }, runner));
  } finally {
    for (const after of afters) await after().catch((err) => console.error(err));
    await server.close();
  }
  const now = Date.now();
  const stage = Number(process.env.MIREL_STAGE_STARTED);
  console.log(`browser tests: ${count} in ${seconds(now - started)}, ${Math.min(jobs, count)} at once` +
              (stage > 0 ? `; the whole stage (build and tests) ${seconds(now - stage)}` : ""));
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 && passed > 0 ? 0 : 1);
}

main().catch((err) => {
  console.error(err);
  console.log("0 passed, 1 failed");
  process.exit(1);
});
