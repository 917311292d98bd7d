// Which session rows the page's record store believes: exactly those the
// shared table tests/data/session_rows.txt says yes to, the table the
// desktop's reader is tried against too. The store's rule decides which
// journals of closed tabs become rows, so the table is tried twice: the rule
// itself, and every case as a closed tab's journal.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { assert, assertEqual } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const ROW_TABLE = path.join(here, "..", "..", "tests", "data", "session_rows.txt");
// The table has 76 cases; far fewer means it was not read as it should be.
const MIN_CASES = 50;
const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score\r\n";

// The cases of the table: "yes <row>" or "no <row>" (a bare "no" is the
// empty row); "#" lines and blank lines are notes. Any other line is an
// error, so that a mistyped case cannot drop out unnoticed.
function readRowTable(file = ROW_TABLE) {
  const cases = [];
  fs.readFileSync(file, "utf8").split("\n").forEach((raw, i) => {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line === "" || line.startsWith("#")) return;
    const m = /^(yes|no)(?: (.*))?$/.exec(line);
    if (!m) throw new Error(`${file}:${i + 1}: neither a case nor a note: ${JSON.stringify(line)}`);
    cases.push({ line: i + 1, believed: m[1] === "yes", row: m[2] ?? "" });
  });
  return cases;
}

function tableCases() {
  const cases = readRowTable();
  assert(cases.length >= MIN_CASES, `${ROW_TABLE}: only ${cases.length} cases, expected at least ${MIN_CASES}`);
  const believed = cases.filter((c) => c.believed).length;
  assert(believed > 0 && believed < cases.length, "the table has rows to believe and rows to refuse");
  return cases;
}

// A page of the site with the record store loaded, not opened.
async function storePage(context, origin) {
  const page = await context.newPage();
  await page.goto(origin + "/style.css");
  await page.addScriptTag({ url: origin + "/records_store.js" });
  return page;
}

const verdict = (c) => `line ${c.line} (${c.believed ? "yes" : "no"}): ${JSON.stringify(c.row)}`;

async function rowRuleFollowsTable({ browser, origin }) {
  const cases = tableCases();
  const context = await browser.newContext();
  try {
    const page = await storePage(context, origin);
    const faults = await page.evaluate((rows) => rows.map((row) => window.__mirelRecords.rowFault(row + "\r\n")),
                                       cases.map((c) => c.row));
    const wrong = cases.map((c, i) => ((faults[i] === "") === c.believed ? "" : `${verdict(c)} -> ${faults[i] || "believed"}`))
      .filter((w) => w !== "");
    assertEqual(wrong.join("\n"), "", `rows given another verdict than the table's (of ${cases.length})`);
  } finally {
    await context.close();
  }
}

// Every case as the journal of a closed tab: the store takes the believed
// ones as rows, as they stand, and turns none of the others into a row.
async function journalsFollowTable({ browser, origin }) {
  const cases = tableCases();
  const context = await browser.newContext();
  try {
    const page = await storePage(context, origin);
    const csv = await page.evaluate(({ rows, header }) => {
      rows.forEach((row, i) => {
        localStorage.setItem("mirel-records:journal:case" + i,
                             JSON.stringify({ id: "case:" + i, rows: row + "\r\n", header, seq: i + 1 }));
      });
      return window.__mirelRecords.open(null, null).then(() => window.__mirelRecords.csv());
    }, { rows: cases.map((c) => c.row), header: HEADER });
    const stored = csv === null ? [] : csv.slice(HEADER.length).split("\r\n").slice(0, -1);
    assertEqual(csv === null ? HEADER : csv.slice(0, HEADER.length), HEADER, "the CSV's header");
    const expected = cases.filter((c) => c.believed).map((c) => c.row);
    const missing = cases.filter((c) => c.believed && !stored.includes(c.row)).map(verdict);
    const extra = stored.filter((row) => !expected.includes(row));
    assertEqual(missing.join("\n"), "", "believed journals whose row was not stored");
    assertEqual(extra.map((r) => JSON.stringify(r)).join("\n"), "", "rows stored from journals the table refuses");
    assertEqual(stored.length, expected.length, "each believed row stored once");
    const left = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("mirel-records:journal:")));
    assertEqual(left.length, 0, "no journal left where it was");
  } finally {
    await context.close();
  }
}

export const tests = [
  { name: "rows: the store's rule gives every row of tests/data/session_rows.txt the table's verdict",
    fn: rowRuleFollowsTable },
  { name: "rows: closed tabs' journals become rows exactly when the table believes them", fn: journalsFollowTable },
];
