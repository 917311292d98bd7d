// The download's budget (scripts/site_budget.mjs): the built site and its
// program keep to it, and the check itself notices a site that does not.
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { PROGRAM, siteSizes, overBudget } from "../../scripts/site_budget.mjs";
import { assert, assertEqual } from "./harness.mjs";

async function theSiteKeepsToItsBudget({ site }) {
  const sizes = siteSizes(site);
  assert(sizes.files.some((f) => f.name === PROGRAM), `the site holds ${PROGRAM}`);
  assert(sizes.files.some((f) => f.name === "index.html"), "the site holds its page");
  assert(!sizes.files.some((f) => f.name.endsWith(".gz")), "the .gz copies are not counted");
  const largest = sizes.files.slice(0, 4).map((f) => `${f.name} ${f.stored} B`).join(", ");
  assertEqual(overBudget(sizes).join("; "), "", `the site's budget (largest: ${largest})`);
}

// A site one byte over each limit in turn, and one exactly at them.
async function theCheckNoticesEachLimitPassed() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mirel-budget-"));
  try {
    const budget = { program: 1000, stored: 3000, gzip: 500 };
    const write = (name, data) => {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), data);
    };
    // Random bytes do not compress: gzip -9 makes them a little larger.
    const noise = (n) => crypto.randomBytes(n);
    write(PROGRAM, Buffer.alloc(1000, 0));
    write("index.html", Buffer.alloc(1000, 0x20));
    write("icons/a.png", Buffer.alloc(500, 1));
    write("index.html.gz", noise(5000));  // a copy: not counted
    let sizes = siteSizes(dir);
    assertEqual(sizes.stored, 2500, "every file but the copies, in sub-folders too");
    assertEqual(overBudget(sizes, budget).length, 0, "within the budget");
    write(PROGRAM, Buffer.alloc(1001, 0));
    sizes = siteSizes(dir);
    assertEqual(overBudget(sizes, budget).length, 1, "the program one byte over");
    write(PROGRAM, Buffer.alloc(1000, 0));
    write("extra.js", Buffer.alloc(501, 0x61));
    assertEqual(overBudget(siteSizes(dir), budget).length, 1, "the site one byte over as stored");
    fs.rmSync(path.join(dir, "extra.js"));
    write("noise.bin", noise(450));
    sizes = siteSizes(dir);
    assert(sizes.gzip > 500 && sizes.stored <= 3000, `incompressible bytes pass the gzip limit alone (${sizes.gzip})`);
    assertEqual(overBudget(sizes, budget).length, 1, "the site over under gzip -9");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

export const tests = [
  { name: "the site keeps to its download budget", fn: theSiteKeepsToItsBudget, ownBrowser: true },
  { name: "the budget check notices each limit passed", fn: theCheckNoticesEachLimitPassed, ownBrowser: true },
];
