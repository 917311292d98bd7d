// The session records live in the browser's IndexedDB: they survive a reload
// and a restart of the browser, and the menu's button downloads them.
import fs from "node:fs";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  launchPersistent,
  tempDir,
  isTrial,
  isFeedback,
  isMenu,
  trialBlocks,
  solveSeries,
  canvasRect,
  blockCentre,
  activeId,
  settleBeforePress,
  LOG_FILE,
} from "./harness.mjs";

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score";

// True once the stored copy of `file` in IndexedDB (the /persistent mount)
// exists.
function storedInIndexedDb(page, file) {
  return page.evaluate((file) => new Promise((resolve) => {
    const open = indexedDB.open("/persistent");
    open.onerror = () => resolve(false);
    open.onsuccess = () => {
      const db = open.result;
      try {
        const get = db.transaction(["FILE_DATA"], "readonly").objectStore("FILE_DATA").get(file);
        get.onsuccess = () => { db.close(); resolve(get.result !== undefined); };
        get.onerror = () => { db.close(); resolve(false); };
      } catch (e) {
        db.close();
        resolve(false);
      }
    };
  }), file);
}

async function waitStored(page, file) {
  for (let i = 0; i < 50; ++i) {
    if (await storedInIndexedDb(page, file)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${file} never reached IndexedDB`);
}

const readRecords = (page) => page.evaluate((file) => {
  const fs = window.Module && window.Module.FS;
  return fs && fs.analyzePath(file).exists ? new TextDecoder().decode(fs.readFile(file)) : null;
}, LOG_FILE);

function rowsOf(csv) {
  const lines = csv.split("\r\n");
  assertEqual(lines.pop(), "", "the file ends with a row end");
  assertEqual(lines[0], HEADER, "header row");
  return lines.slice(1).map((line) => Object.fromEntries(line.split(",").map((v, i) => [HEADER.split(",")[i], v])));
}

// Starts a game, answers its first trial right, and leaves with Escape.
async function playOneAndStop(page, log) {
  const from = log.size;
  await page.click("#start-button");
  const trial = await log.waitFor(isTrial, { from, what: "the first trial" });
  const { prompt, options } = trialBlocks(trial.payload);
  const right = options.findIndex((o) => o.text === solveSeries(prompt.text));
  const at = blockCentre(await canvasRect(page), options[right]);
  await settleBeforePress();
  await page.mouse.click(at.x, at.y);
  const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "feedback" });
  assertEqual(await activeId(page), "canvas", "a press on the canvas gives it the keyboard");
  await page.keyboard.press("Escape");
  await log.waitFor(isMenu, { from: feedback.index + 1, what: "the menu after Escape" });
}

async function recordsSurvive({ origin }) {
  const profile = tempDir("mirel-web-profile-");
  const downloads = tempDir("mirel-web-downloads-");
  let context = await launchPersistent(profile, { downloadsPath: downloads });
  try {
    let tools = await instrument(context);
    let page = context.pages()[0] || (await context.newPage());
    let log = await openGame(page, tools, origin);
    assertEqual(await readRecords(page), null, "a new browser profile has no records");

    await playOneAndStop(page, log);
    let rows = rowsOf(await readRecords(page));
    assertEqual(rows.length, 1, "rows after one stopped game");
    assertEqual(`${rows[0].game}|${rows[0].status}|${rows[0].correct_actions}|${rows[0].wrong_actions}`,
                "orvel_52_series_reasoning|stopped|1|0", "the stopped game's row");
    await waitStored(page, LOG_FILE);

    // Reload: the row is back before the game starts, and a second stopped
    // game adds its own row after it.
    log = tools.reset(page);
    await page.reload();
    await log.waitFor(isMenu, { what: "the menu after a reload", timeout: 20000 });
    rows = rowsOf(await readRecords(page));
    assertEqual(rows.length, 1, "rows after the reload");
    await playOneAndStop(page, log);
    assertEqual(rowsOf(await readRecords(page)).length, 2, "rows after a second game");
    await waitStored(page, LOG_FILE);
    const expected = await readRecords(page);

    // The download button hands over the same file.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-button")]);
    assertEqual(download.suggestedFilename(), "orvel_52_series_reasoning_sessions.csv", "file name");
    const saved = fs.readFileSync(await download.path(), "utf8");
    assertEqual(saved, expected, "downloaded records");
    assertEqual(await page.evaluate(() => document.getElementById("menu-status").textContent),
                "기록 파일을 내려받았습니다.", "download notice");

    // A new browser on the same profile still has both rows.
    await context.close();
    context = await launchPersistent(profile, { downloadsPath: downloads });
    tools = await instrument(context);
    page = context.pages()[0] || (await context.newPage());
    await openGame(page, tools, origin);
    assertEqual(await readRecords(page), expected, "records after a browser restart");
    tools.assertSameOrigin(origin);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
  }
}

export const tests = [
  { name: "session records survive a reload and a browser restart and download as CSV", fn: recordsSurvive },
];
