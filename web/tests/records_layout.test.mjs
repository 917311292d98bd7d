// "나의 기록" at arm's length: after a file of 40 games is taken in, the
// dialog on a phone upright (412 and 360 px wide), sideways and on a
// desktop opens at its top with its first lines and the chart's top in
// view; the chart's labels are large and its dates never overlap; nothing
// is wider than the screen or set in italics; one row of buttons stays at
// the bottom with the content scrolling above it, its last line reachable;
// the download beside the line on where the records are kept hands over
// the menu's file.
import fs from "node:fs";
import path from "node:path";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  activeId,
  fixedClock,
  smallTexts,
  screenshotDir,
  overlap,
} from "./harness.mjs";

const PHONE = { hasTouch: true, isMobile: true, deviceScaleFactor: 2.625 };
const SCREENS = [
  { name: "412x915", options: { viewport: { width: 412, height: 915 }, ...PHONE }, cards: true },
  { name: "360x780", options: { viewport: { width: 360, height: 780 }, ...PHONE }, cards: true },
  { name: "915x412", options: { viewport: { width: 915, height: 412 }, ...PHONE }, sideways: true },
  { name: "1440x900", options: { viewport: { width: 1440, height: 900 } } },
];
const NOW = "2026-12-17T20:00:00+09:00";

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score\r\n";
const two = (n) => String(n).padStart(2, "0");
// 40 games over the 36 days before today, two on some days, every fifth
// stopped midway.
function fortyGames() {
  let text = HEADER;
  for (let i = 0; i < 40; ++i) {
    const day = new Date(Date.UTC(2026, 10, 11 + Math.floor(i * 0.9)));
    const date = `${day.getUTCFullYear()}-${two(day.getUTCMonth() + 1)}-${two(day.getUTCDate())}`;
    const hour = 9 + (i % 3);
    const stopped = i % 5 === 3;
    const right = stopped ? 10 + (i % 7) : 60 + ((i * 7) % 40);
    const wrong = stopped ? 5 : 100 - right;
    text += `orvel_52_series_reasoning,${stopped ? "stopped" : "completed"},${date}T${two(hour)}:05:00,` +
      `${date}T${two(hour)}:30:00,1500,ko,0,${right},${wrong},0,0,${right}\r\n`;
  }
  return text;
}

// The dialog as it stands: where its parts are, at the current scroll.
const measure = (page) => page.evaluate(() => {
  const d = document.getElementById("records-dialog");
  const rect = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const shown = (el) => el.getClientRects().length > 0 && !el.closest("[hidden]");
  const all = [...d.querySelectorAll("*")].filter(shown);
  const labels = [...d.querySelectorAll(".records-bar-date, .records-bar-value, .records-axis span, .records-axis p")]
    .filter(shown);
  return {
    viewport: { width: innerWidth, height: innerHeight },
    scrollWidth: document.documentElement.scrollWidth,
    body: rect(d.querySelector(".records-body")),
    scrollTop: d.querySelector(".records-body").scrollTop,
    title: rect(document.getElementById("records-title")),
    firstLine: rect(d.querySelector("#records-lines li")),
    chart: rect(document.getElementById("records-chart")),
    actions: rect(d.querySelector(".records-actions")),
    // The rows of buttons outside the scrolling content, by their tops.
    buttonRows: [...new Set([...d.querySelectorAll("button")].filter(shown)
      .filter((b) => !b.closest(".records-body"))
      .map((b) => Math.round(b.getBoundingClientRect().top)))],
    pinned: all.filter((el) => ["sticky", "fixed"].includes(getComputedStyle(el).position)).length,
    dates: [...d.querySelectorAll(".records-bar-date")].filter(shown).map((el) => ({ text: el.textContent, ...rect(el) })),
    labelSizes: labels.map((el) => parseFloat(getComputedStyle(el).fontSize)),
    wide: all.filter((el) => el.getBoundingClientRect().right > innerWidth + 0.5)
      .map((el) => el.id || el.className || el.tagName).slice(0, 5),
    italic: all.filter((el) => getComputedStyle(el).fontStyle !== "normal").map((el) => el.textContent.slice(0, 20)),
    table: shown(document.getElementById("records-table")),
    cards: [...d.querySelectorAll("#records-games > li")].filter(shown).length,
    stoppedCards: [...d.querySelectorAll("#records-games > li.stopped")].filter(shown)
      .map((li) => li.querySelector(".records-game-status").textContent),
  };
});

async function recordsAtArmsLength({ browser, origin }) {
  const file = fortyGames();
  for (const screen of SCREENS) {
    const where = screen.name;
    const context = await browser.newContext({ ...screen.options, timezoneId: "Asia/Seoul", acceptDownloads: true });
    try {
      await context.addInitScript(fixedClock(NOW));
      const tools = await instrument(context);
      const page = await context.newPage();
      await openGame(page, tools, origin);
      await page.click("#records-button");
      await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
      // The file as "기록 가져오기" hands it over.
      const said = await page.evaluate(async (text) => {
        await window.__mirelRecordsDialog.takeIn(new File([text], "모라벨 기록.csv", { type: "text/csv" }));
        return document.getElementById("records-import-status").textContent;
      }, file);
      assertEqual(said, "기록 40개를 더했습니다 (0개는 이미 있었습니다)", `the file taken in at ${where}`);
      // Opened afresh, as the player would the next time.
      await page.keyboard.press("Escape");
      await page.click("#records-button");
      await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);

      let m = await measure(page);
      const vp = m.viewport;
      assertEqual(m.scrollTop, 0, `the dialog opens at its top at ${where}`);
      for (const [name, r] of [["title", m.title], ["first line", m.firstLine]]) {
        assert(r.top >= 0 && r.bottom <= m.actions.top, `the ${name} in view when it opens at ${where}: ${JSON.stringify(r)}`);
      }
      assert(m.chart.top >= 0 && m.chart.top + 40 <= m.actions.top,
             `the chart's top in view when it opens at ${where}: ${m.chart.top} (buttons at ${m.actions.top})`);
      if (screen.options.isMobile) {
        assert(Math.abs(m.actions.bottom - vp.height) <= 1, `the buttons on the screen's bottom edge at ${where}`);
      }
      assert(m.actions.bottom <= vp.height + 0.5 && m.body.bottom <= m.actions.top + 0.5,
             `the content scrolls above the buttons at ${where}: ${JSON.stringify([m.body, m.actions])}`);
      assertEqual(`${m.buttonRows.length}|${m.pinned}`, "1|0", `one row of buttons kept at the bottom at ${where}`);
      if (screen.name === "412x915") await shotOf(page, "records-412x915");

      assertEqual(m.dates.length, 12, `the last 12 games in the chart at ${where}`);
      assert(Math.min(...m.labelSizes) >= 16, `chart labels of 16 CSS px or more at ${where}: ${m.labelSizes}`);
      for (let i = 0; i < m.dates.length; ++i) {
        for (let j = i + 1; j < m.dates.length; ++j) {
          assert(!overlap(m.dates[i], m.dates[j]), `dates ${m.dates[i].text} and ${m.dates[j].text} overlap at ${where}`);
        }
      }
      // Two games of one day: the day once, the second game by its time.
      const texts = m.dates.map((d) => d.text);
      assert(texts.some((t) => /^\d+\/\d+ \d+:\d\d$/.test(t)) && texts.some((t) => /^\d+:\d\d$/.test(t)),
             `a day's two games say the day once at ${where}: ${texts}`);
      assertEqual(JSON.stringify(await smallTexts(page)), "[]", `texts under 18 CSS px at ${where}`);

      // Down to the end: every part of the content passes above the buttons
      // and none is wider than the screen or in italics.
      const end = await page.evaluate(() => {
        const body = document.querySelector("#records-dialog .records-body");
        body.scrollTop = body.scrollHeight;
        const last = [...body.querySelectorAll("*")].filter((el) => el.getClientRects().length > 0 && !el.closest("[hidden]"))
          .reduce((a, el) => Math.max(a, el.getBoundingClientRect().bottom), 0);
        return { last, top: body.scrollTop };
      });
      m = await measure(page);
      assert(end.top > 0 && end.last <= m.actions.top + 0.5,
             `the content's last line above the buttons at ${where}: ${end.last} / ${m.actions.top}`);
      assertEqual(`${m.scrollWidth}|${m.wide.join(",")}`, `${vp.width}|`, `nothing wider than the screen at ${where}`);
      assertEqual(m.italic.join("|"), "", `no italics at ${where}`);
      if (screen.cards) {
        assertEqual(`${m.table}|${m.cards}`, "false|40", `a card a game, no table, at ${where}`);
        assert(m.stoppedCards.length === 8 && m.stoppedCards.every((t) => t === "중간에 멈춤"),
               `stopped games told by word at ${where}: ${m.stoppedCards}`);
      } else {
        assertEqual(`${m.table}|${m.cards}`, "true|0", `the table at ${where}`);
      }

      // The download beside the line on where the records are kept.
      const expected = await page.evaluate(() => window.__mirelRecords.csv());
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#records-download")]);
      assertEqual(download.suggestedFilename(), "orvel_52_series_reasoning_sessions.csv", "file name");
      assertEqual(fs.readFileSync(await download.path(), "utf8"), expected, "the downloaded records");
      await page.waitForFunction(() => document.getElementById("records-download-status").textContent !== "");
      assertEqual(await activeId(page), "records-download", "the focus stays on the button");
    } finally {
      await context.close();
    }
  }
}

async function shotOf(page, name) {
  const dir = screenshotDir();
  if (dir) await page.screenshot({ path: path.join(dir, name + ".png") });
}

export const tests = [
  { name: "나의 기록 with 40 games reads on phones and the desktop: large chart labels, no overlap, buttons at the bottom",
    fn: recordsAtArmsLength },
];
