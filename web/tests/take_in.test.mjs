// "기록 가져오기" in 나의 기록: a records file chosen in the browser's file
// picker is read by the row rules, its new rows stored like the game's own
// (in the dialog, the download and after a reload), each game once however
// often the file comes; files without a row are refused with a sentence.
// The sorting of lines follows tests/data/take_in_lines.txt, the table the
// desktop's reader is held to as well.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { assert, assertEqual, instrument, openGame, activeId, fixedClock, AXE_PATH } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const LINE_TABLE = path.join(here, "..", "..", "tests", "data", "take_in_lines.txt");
const ICON = path.join(here, "..", "icons");

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score\r\n";
const GAME = "orvel_52_series_reasoning";
const ROW_1 = `${GAME},completed,2025-03-12T09:05:12,2025-03-12T09:21:47,995,ko,0,93,7,0,0,93\r\n`;
const ROW_2 = `${GAME},stopped,2025-03-13T10:00:03,2025-03-13T10:02:41,158,ko,0,5,2,0,0,5\r\n`;
const ROW_3 = `${GAME},completed,2025-03-14T08:00:00,2025-03-14T08:15:00,900,ko,0,70,30,0,0,70\r\n`;
const NOW = "2025-03-14T20:00:00+09:00";

const NONE = "이 파일에서 모라벨 기록을 찾지 못했습니다.";
const CHANGED = "다른 프로그램에서 고쳐 저장하면서 날짜의 모양이 바뀐 파일입니다. 고치기 전의 파일을 가져와 주세요.";
const added = (n, m) => `기록 ${n}개를 더했습니다 (${m}개는 이미 있었습니다)`;
const skipped = (k) => `읽을 수 없는 줄 ${k}개는 가져오지 않았습니다.`;

// A desktop session file: a game as the desktop writes it, one saved with a
// space for the T, another game's row, a hostile row, a blank line and a
// last row cut short.
const DESKTOP_FILE = HEADER + ROW_1 +
  ROW_2.replace(/T(\d\d:)/g, " $1") +
  "orvel_51_other_game,stopped,2025-03-13T10:00:03,2025-03-13T10:02:41,158,ko,0,5,2,0,0,5\r\n" +
  `${GAME},completed,2025-03-14T07:00:00,2025-03-14T07:15:00,900,"<img src=x onerror=alert(1)>",0,70,30,0,0,70\r\n` +
  "\r\n" +
  ROW_3.slice(0, 70);

// `rows`: the game's own rows the store finds when the page loads, as a tab
// closed right after its games leaves them. `noStore`: the record store's
// script does not load.
async function withDialog(browser, origin, fn, rows = [], noStore = false) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 }, timezoneId: "Asia/Seoul", acceptDownloads: true,
  });
  try {
    if (noStore) await context.route("**/records_store.js", (route) => route.abort());
    await context.addInitScript(fixedClock(NOW));
    const tools = await instrument(context);
    const page = await context.newPage();
    if (rows.length > 0) {
      await page.goto(origin + "/style.css");
      await page.evaluate(({ header, rows }) => {
        rows.forEach((text, i) => {
          const id = "tab-a:" + (i + 1);
          localStorage.setItem("mirel-records:row:" + id, JSON.stringify({ id, header, row: text, seq: i + 1 }));
        });
      }, { header: HEADER, rows });
    }
    await openGame(page, tools, origin);
    await page.click("#records-button");
    await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
    await fn({ page, tools });
  } finally {
    await context.close();
  }
}

// Chooses a file through the button and its picker; resolves to what the
// dialog then says, under the buttons and in its live region.
async function chooseFile(page, name, content, mimeType = "text/csv") {
  await page.evaluate(() => { document.getElementById("records-import-status").textContent = ""; });
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#records-import")]);
  await chooser.setFiles({ name, mimeType, buffer: Buffer.isBuffer(content) ? content : Buffer.from(content, "utf8") });
  return said(page);
}

async function said(page) {
  await page.waitForFunction(() => {
    const text = document.getElementById("records-import-status").textContent;
    return text !== "" && text !== "기록을 가져오는 중입니다…" &&
      document.getElementById("records-live").textContent === text;
  });
  return page.evaluate(() => document.getElementById("records-import-status").textContent);
}

const tableRows = (page) => page.evaluate(() =>
  [...document.querySelectorAll("#records-table tbody tr")].map((tr) => tr.firstElementChild.textContent));
const storedCsv = (page) => page.evaluate(() => window.__mirelRecords.csv());

// A desktop file adds its rows once (not the game this page played too);
// the hostile row and the cut one are counted; the second time and the
// page's own download (renamed as a browser renames a second copy) add
// nothing. The rows are stored like the game's own: in the table, in the
// download, after a reload.
async function takesInOnce({ browser, origin }) {
  await withDialog(browser, origin, async ({ page, tools }) => {
    const button = await page.evaluate(() => {
      const b = document.getElementById("records-import");
      const input = document.getElementById("records-import-file");
      return { text: b.textContent, tag: b.tagName, input: input.hidden && input.tabIndex === -1 };
    });
    assertEqual(`${button.tag}|${button.text}|${button.input}`, "BUTTON|기록 가져오기|true",
                "a labelled button; the file input itself is out of the way");
    // In the Tab order, after the download.
    await page.focus("#records-download");
    await page.keyboard.press("Tab");
    assertEqual(await activeId(page), "records-import", "Tab reaches 기록 가져오기");

    assertEqual(await chooseFile(page, "orvel_52_series_reasoning_sessions.csv", DESKTOP_FILE),
                `${added(1, 1)}. ${skipped(2)}`, "one row added, one kept already, two lines unreadable");
    assertEqual(await activeId(page), "records-import", "the focus back on the button");
    assertEqual((await tableRows(page)).join(" / "), "2025년 3월 12일 09:05 / 2025년 3월 13일 10:00",
                "the games in the table");
    const csv = await storedCsv(page);
    assertEqual(csv, HEADER + ROW_1 + ROW_2, "stored as the game writes its rows, each game once");
    // The dialog with its new button and sentence, as axe-core sees it.
    await page.addScriptTag({ url: AXE_PATH });
    const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
    assertEqual(JSON.stringify(violations), "[]", "axe-core violations in 나의 기록 after a file was taken in");

    assertEqual(await chooseFile(page, "orvel_52_series_reasoning_sessions.csv", DESKTOP_FILE),
                `${added(0, 2)}. ${skipped(2)}`, "the same file again adds nothing");

    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#records-download")]);
    const downloaded = fs.readFileSync(await download.path());
    assertEqual(await chooseFile(page, "orvel_52_series_reasoning_sessions (1).csv", downloaded), added(0, 2),
                "the page's own download adds nothing");
    assertEqual(await storedCsv(page), csv, "each game once");

    // After a reload the rows are there; a file with one new game adds it.
    const log = tools.reset(page);
    await page.reload();
    await log.waitFor((p) => p.menuVisible === true, { what: "the menu after a reload", timeout: 20000 });
    assertEqual(await storedCsv(page), csv, "the rows outlive a reload");
    await page.click("#records-button");
    await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
    assertEqual((await tableRows(page)).length, 2, "and show in 나의 기록");
    assertEqual(await chooseFile(page, "more.csv", HEADER + ROW_1 + ROW_3), added(1, 1), "only the new game");
    assertEqual(await storedCsv(page), HEADER + ROW_1 + ROW_2 + ROW_3, "three games");
  }, [ROW_1]);
}

// Files without a row of the game are refused, each with its sentence, and
// store nothing: a picture, a header alone, another game's rows, a file
// whose dates a spreadsheet rewrote, and one over 64 MB (handed over by
// page script: its text is never read).
async function refusesFilesWithoutRows({ browser, origin }) {
  await withDialog(browser, origin, async ({ page }) => {
    const png = fs.readdirSync(ICON).find((f) => f.endsWith(".png"));
    const cases = [
      { what: "a picture", name: "photo.png", content: fs.readFileSync(path.join(ICON, png)), type: "image/png", sentence: NONE },
      { what: "the header alone", name: "a.csv", content: HEADER, sentence: NONE },
      { what: "another game's rows", name: "b.csv",
        content: HEADER + "orvel_51_other_game,stopped,2025-03-13T10:00:03,2025-03-13T10:02:41,158,ko,0,5,2,0,0,5\r\n",
        sentence: NONE },
      { what: "a spreadsheet's dates", name: "c.csv",
        content: HEADER + `${GAME},completed,2025/3/12 9:05,2025/3/12 9:21,995,ko,0,93,7,0,0,93\r\n`,
        sentence: `${NONE} ${CHANGED}` },
    ];
    for (const c of cases) {
      assertEqual(await chooseFile(page, c.name, c.content, c.type), c.sentence, c.what);
      assertEqual(await activeId(page), "records-import", `the focus back on the button (${c.what})`);
    }
    const big = await page.evaluate(() => {
      let read = false;
      const file = { size: 64 * 1024 * 1024 + 1, text() { read = true; return Promise.resolve(""); } };
      return window.__mirelRecordsDialog.takeIn(file).then(() => ({
        read, text: document.getElementById("records-import-status").textContent,
      }));
    });
    assertEqual(`${big.read}|${big.text}`, "false|파일이 너무 커서 가져오지 않았습니다. 64MB까지 가져올 수 있습니다.",
                "a file over 64 MB is refused unread");
    assertEqual(await storedCsv(page), null, "nothing stored");
    assertEqual(await page.evaluate(() => document.querySelector("#records-message").textContent),
                "아직 기록이 없습니다. 게임을 한 번 하고 나면 여기에 점수가 나타납니다.", "still no records");
  });
}

// Without the record store there is nowhere to take a file in: the dialog
// offers no such button, and Tab goes from the download to the close button.
async function noButtonWithoutTheStore({ browser, origin }) {
  await withDialog(browser, origin, async ({ page }) => {
    assertEqual(await page.evaluate(() => typeof (window.__mirelRecords || {}).takeIn), "undefined",
                "the page keeps its rows itself");
    assertEqual(await page.evaluate(() => document.getElementById("records-import").hidden), true, "no button");
    await page.focus("#records-download");
    await page.keyboard.press("Tab");
    assertEqual(await activeId(page), "records-close", "Tab passes no hidden button");
  }, [], true);
}

// The cases of tests/data/take_in_lines.txt: "<verdict> <line>".
function readLineTable() {
  const cases = [];
  fs.readFileSync(LINE_TABLE, "utf8").split("\n").forEach((raw, i) => {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line === "" || line.startsWith("#")) return;
    const m = /^(row|ignored|skipped|changed) (.*)$/.exec(line);
    if (!m) throw new Error(`${LINE_TABLE}:${i + 1}: neither a case nor a note: ${JSON.stringify(line)}`);
    cases.push({ line: i + 1, verdict: m[1], text: m[2] });
  });
  assert(cases.length >= 20, `${LINE_TABLE}: only ${cases.length} cases`);
  return cases;
}

async function linesFollowTable({ browser, origin }) {
  const cases = readLineTable();
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(origin + "/style.css");
    await page.addScriptTag({ url: origin + "/records_store.js" });
    const scans = await page.evaluate(({ texts, header, row }) => texts.flatMap((t) => [
      window.__mirelRecords.scanImport(t),
      window.__mirelRecords.scanImport(header + t + "\r\n" + row),
    ]), { texts: cases.map((c) => c.text), header: HEADER, row: ROW_1 });
    const wrong = [];
    cases.forEach((c, i) => {
      [scans[2 * i], scans[2 * i + 1]].forEach((scan, alone) => {
        const others = alone === 0 ? 0 : 1;
        const got = `${scan.rows.length - others}|${scan.unreadable}|${scan.reformatted}`;
        const want = `${c.verdict === "row" ? 1 : 0}|${c.verdict === "skipped" || c.verdict === "changed" ? 1 : 0}|${c.verdict === "changed"}`;
        if (got !== want) wrong.push(`line ${c.line} (${c.verdict}): ${JSON.stringify(c.text)} -> ${got}`);
      });
    });
    assertEqual(wrong.join("\n"), "", `lines sorted otherwise than the table says (of ${cases.length})`);
  } finally {
    await context.close();
  }
}

export const tests = [
  { name: "기록 가져오기 adds a desktop file's rows once, counts the unreadable, and the page's own file adds nothing",
    fn: takesInOnce },
  { name: "기록 가져오기 refuses files without a row: a picture, a header, a spreadsheet's dates, over 64 MB",
    fn: refusesFilesWithoutRows },
  { name: "기록 가져오기 is not offered without the record store", fn: noButtonWithoutTheStore },
  { name: "기록 가져오기 sorts every line of tests/data/take_in_lines.txt as the table says", fn: linesFollowTable },
];
