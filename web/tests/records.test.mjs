// "나의 기록" in the browser: the dialog shows what the program says of the
// stored games (the same lines, chart data and table as mirel_records
// returns, the chart drawn by the page),
// its table reaches the accessibility tree, the report prints from a
// sandboxed frame on A4, and the dialog keeps and returns the focus. It
// opens from the menu's button and with R on the game canvas.
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  activeId,
  isTrial,
  sleep,
  fixedClock,
  programRecords,
} from "./harness.mjs";

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score\r\n";
const row = (status, start, end, seconds, right, wrong) =>
  `orvel_52_series_reasoning,${status},${start},${end},${seconds},ko,0,${right},${wrong},0,0,${right}\r\n`;

// Four games and a line that does not read, seen on Friday 14 March 2025
// at 20:00 in Seoul.
const NOW = "2025-03-14T20:00:00+09:00";
const FIXTURE = [
  row("stopped", "2025-03-04T09:00:00", "2025-03-04T09:10:00", 600, 3, 3),
  row("completed", "2025-03-12T09:00:00", "2025-03-12T09:15:00", 900, 80, 20),
  row("completed", "2025-03-13T09:00:00", "2025-03-13T09:15:00", 900, 60, 40),
  row("completed", "2025-03-14T09:00:00", "2025-03-14T09:16:40", 1000, 91, 9),
  "a broken line\r\n",
];
const EXPECTED = {
  lines: ["지난 7일 동안 3번 했습니다. (모두 47분)", "지난 30일 동안 4번, 모두 57분 했습니다.",
          "끝까지 마친 3번의 평균 77점", "가장 높은 점수 91점 (3월 14일)"],
  chartTitle: "최근 4번의 맞힌 비율",
  // Every game at its share of right answers: 3 of 6, then 80, 60, 91 of 100.
  widths: ["50%", "80%", "60%", "91%"],
  labels: ["50%", "80%", "60%", "91%"],
  axis: "맞힌 비율",
  chartNote: "줄무늬 막대는 중간에 멈춘 게임입니다. 막대의 길이와 그 옆의 숫자는 게임마다 답한 문항 가운데 " +
    "맞힌 비율입니다.",
  // The table's title, then its period (the last 90 days) on a line of its own.
  caption: "게임 목록기간: 2024년 12월 15일 ~ 2025년 3월 14일",
  columns: ["날짜와 시각", "상태", "맞힌 문항", "틀린 문항", "점수", "걸린 시간"],
  rows: [
    ["2025년 3월 4일 09:00", "중간에 멈춤", "3", "3", "6문항 중 3", "10분"],
    ["2025년 3월 12일 09:00", "끝까지 마침", "80", "20", "100문항 중 80", "15분"],
    ["2025년 3월 13일 09:00", "끝까지 마침", "60", "40", "100문항 중 60", "15분"],
    ["2025년 3월 14일 09:00", "끝까지 마침", "91", "9", "100문항 중 91", "17분"],
  ],
  skipped: "읽을 수 없는 줄 1개는 빼고 보여 줍니다.",
};
const EMPTY_MESSAGE = "아직 기록이 없습니다. 게임을 한 번 하고 나면 여기에 점수가 나타납니다.";
const OPENED = "나의 기록을 열었습니다. 닫으려면 Esc 키를 누르세요.";


async function withContext(browser, options, fn) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: "Asia/Seoul" });
  try {
    if (options.now) await context.addInitScript(fixedClock(options.now));
    const tools = await instrument(context);
    const page = await context.newPage();
    if (options.rows) {
      // Rows the record store finds in localStorage when the page loads, as
      // a tab closed right after its games would leave them.
      await page.goto(options.origin + "/style.css");
      await page.evaluate(({ header, rows }) => {
        rows.forEach((text, i) => {
          const id = "seed:" + i;
          localStorage.setItem("mirel-records:row:" + id, JSON.stringify({ id, header, row: text, seq: i + 1 }));
        });
      }, { header: HEADER, rows: options.rows });
    }
    const log = await openGame(page, tools, options.origin);
    await fn({ context, page, log, tools });
  } finally {
    await context.close();
  }
}

const dialogOpen = (page) => page.evaluate(() => !document.getElementById("records-dialog").hidden);

async function openFromMenu(page) {
  await page.click("#records-button");
  await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
}

// Everything the dialog shows, as text.
const shownRecords = (page) => page.evaluate(() => {
  const d = document.getElementById("records-dialog");
  const visible = (el) => el !== null && !el.closest("[hidden]");
  const chart = d.querySelector("#records-chart");
  const bars = [...d.querySelectorAll("#records-bars > li")];
  return {
    title: d.querySelector("h2").textContent,
    labelledBy: document.getElementById(d.getAttribute("aria-labelledby")).textContent,
    describedBy: d.hasAttribute("aria-describedby")
      ? document.getElementById(d.getAttribute("aria-describedby")).textContent : null,
    message: visible(d.querySelector("#records-message")) ? d.querySelector("#records-message").textContent : null,
    lines: [...d.querySelectorAll("#records-lines li")].filter(visible).map((li) => li.textContent),
    chartTitle: visible(chart) ? d.querySelector("#records-chart-title").textContent : null,
    // What a screen reader says of each bar, and what the eye sees of it.
    barTitles: bars.map((li) => li.querySelector(".records-visually-hidden").textContent),
    widths: bars.map((li) => li.querySelector(".records-bar-fill").style.width),
    dates: bars.map((li) => li.querySelector(".records-bar-date").textContent),
    barLabels: bars.map((li) => li.querySelector(".records-bar-value").textContent),
    striped: bars.map((li) => li.classList.contains("stopped")),
    axisTexts: [...d.querySelectorAll(".records-axis p, .records-axis span")].map((t) => t.textContent),
    key: visible(d.querySelector(".records-key")) ? d.querySelector(".records-key").textContent : null,
    cards: [...d.querySelectorAll("#records-games > li")].map((li) => li.innerText.split("\n").map((t) => t.trim())),
    caption: visible(d.querySelector("table")) ? d.querySelector("caption").textContent : null,
    columns: [...d.querySelectorAll("thead th[scope=col]")].map((th) => th.textContent),
    rows: [...d.querySelectorAll("tbody tr")].map((tr) => [...tr.children].map((c) => c.textContent)),
    rowHeaders: [...d.querySelectorAll("tbody th[scope=row]")].length,
    notes: [...d.querySelectorAll(".records-note")].filter(visible).map((p) => p.textContent),
    print: visible(document.getElementById("records-print")),
    share: visible(document.getElementById("records-share")),
  };
});

// ---------------------------------------------------------------- tests

async function showsTheProgramsRecords({ browser, origin }) {
  await withContext(browser, { origin, now: NOW, rows: FIXTURE }, async ({ page }) => {
    await openFromMenu(page);
    const shown = await shownRecords(page);
    const json = await programRecords(page);

    // The dialog says what the program says ...
    assertEqual(JSON.stringify(shown.lines), JSON.stringify(json.lines), "the program's summary lines");
    assertEqual(shown.chartTitle, json.chartTitle, "chart title");
    assertEqual(JSON.stringify(shown.barTitles), JSON.stringify(json.chart.map((b) => b.description)), "bars");
    assertEqual(JSON.stringify(shown.barLabels), JSON.stringify(json.chart.map((b) => b.label)), "bar labels");
    assert(shown.notes.includes(json.chartNote), `the program's chart note: ${JSON.stringify(shown.notes)}`);
    assertEqual(JSON.stringify(shown.columns), JSON.stringify(json.columns), "table columns");
    assertEqual(JSON.stringify(shown.rows),
                JSON.stringify(json.rows.map((r) => [r.when, r.status, r.right, r.wrong, r.score, r.time].map(String))),
                "the program's table rows");
    // ... and that is what these games come to.
    assertEqual(`${shown.title}|${shown.labelledBy}|${shown.message}|${shown.describedBy}`,
                "나의 기록|나의 기록|null|null", "heading");
    assertEqual(JSON.stringify(shown.lines), JSON.stringify(EXPECTED.lines), "summary lines");
    assertEqual(shown.chartTitle, EXPECTED.chartTitle, "chart title");
    assertEqual(JSON.stringify(shown.widths), JSON.stringify(EXPECTED.widths), "bar lengths");
    assertEqual(JSON.stringify(shown.barLabels), JSON.stringify(EXPECTED.labels), "bar labels, the stopped game's too");
    assertEqual(JSON.stringify(shown.dates), JSON.stringify(["3/4", "3/12", "3/13", "3/14"]), "dates");
    assertEqual(JSON.stringify(shown.striped), "[true,false,false,false]", "the stopped game's bar striped");
    assertEqual(shown.key, "중간에 멈춘 게임", "the key to the striped bars");
    assertEqual(shown.axisTexts.join("|"), `${EXPECTED.axis}|0%|50%|100%`, "the value axis");
    assert(shown.notes.includes(EXPECTED.chartNote), `the striped bars' note: ${JSON.stringify(shown.notes)}`);
    assertEqual(shown.caption, EXPECTED.caption, "table caption");
    assertEqual(JSON.stringify(shown.columns), JSON.stringify(EXPECTED.columns), "columns");
    assertEqual(JSON.stringify(shown.rows), JSON.stringify(EXPECTED.rows), "rows");
    assertEqual(shown.rowHeaders, EXPECTED.rows.length, "each row headed by its date");
    assert(shown.notes.includes(EXPECTED.skipped), `the unreadable line is counted: ${JSON.stringify(shown.notes)}`);
    assert(shown.print, "a print button with games to report");

    // The table as Chromium's accessibility tree has it, inside the dialog.
    const cdp = await page.context().newCDPSession(page);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const role = (n) => (n.role && n.role.value) || "";
    const name = (n) => (n.name && n.name.value) || "";
    const within = (n, wanted) => {
      for (let p = n; p; p = byId.get(p.parentId)) if (wanted(p)) return true;
      return false;
    };
    const visibleNodes = nodes.filter((n) => !n.ignored);
    const table = visibleNodes.find((n) => role(n) === "table");
    assert(table, "a table in the accessibility tree");
    assert(name(table).startsWith("게임 목록"), `table name ${JSON.stringify(name(table))}`);
    assert(within(table, (p) => role(p) === "dialog" && name(p) === "나의 기록"), "the table is in the dialog");
    const inTable = visibleNodes.filter((n) => n.nodeId !== table.nodeId && within(n, (p) => p === table));
    assertEqual(inTable.filter((n) => role(n) === "row").length, EXPECTED.rows.length + 1, "rows with the header");
    assertEqual(inTable.filter((n) => role(n) === "columnheader").map(name).join("|"), EXPECTED.columns.join("|"),
                "column headers");
    assertEqual(inTable.filter((n) => role(n) === "rowheader").map(name).join("|"),
                EXPECTED.rows.map((r) => r[0]).join("|"), "row headers");
    // The chart is a list named by its title, an item a game, each saying
    // the program's sentence for its game and nothing of the drawing.
    const chart = visibleNodes.find((n) => role(n) === "list" && name(n) === EXPECTED.chartTitle);
    assert(chart && within(chart, (p) => role(p) === "dialog"), "the chart is a list named by its title");
    const items = visibleNodes.filter((n) => role(n) === "listitem" && n.parentId === chart.nodeId);
    assertEqual(items.length, EXPECTED.rows.length, "an item a game");
    const spoken = visibleNodes.filter((n) => role(n) === "StaticText" && within(n, (p) => p === chart)).map(name);
    assertEqual(JSON.stringify(spoken), JSON.stringify(json.chart.map((b) => b.description)),
                "the chart says the program's sentences");

    // Tab goes round the five buttons; "닫기" closes.
    const order = [];
    for (const key of ["Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      order.push(await activeId(page));
    }
    assertEqual(order.join(" "),
                "records-print records-download records-import records-share records-close records-print " +
                "records-close records-share",
                "Tab stays on the dialog's buttons");
    await page.click("#records-close");
    assert(!(await dialogOpen(page)), "닫기 closes the dialog");
    assertEqual(await activeId(page), "records-button", "the focus goes back to the menu's button");
  });
}

// The report prints from a frame that runs no script, holds the program's
// report and never puts it into the page; printed, it is A4 (by its own
// print style, whatever paper the printer would take).
async function printsTheReportOnA4({ browser, origin }) {
  await withContext(browser, { origin, now: NOW, rows: FIXTURE }, async ({ context, page }) => {
    await openFromMenu(page);
    // Record what the frame holds when the page asks it to print.
    await page.evaluate(() => {
      window.__printed = [];
      const get = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, "contentWindow").get;
      Object.defineProperty(HTMLIFrameElement.prototype, "contentWindow", {
        configurable: true,
        get() {
          const w = get.call(this);
          try {
            w.print = () => window.__printed.push({
              title: w.document.title, rows: w.document.querySelectorAll("tbody tr").length,
            });
          } catch (e) { /* not a frame this page may reach */ }
          return w;
        },
      });
    });
    await page.click("#records-print");
    await page.waitForFunction(() => window.__printed.length > 0);
    const json = await programRecords(page);
    const frame = await page.evaluate(() => {
      const f = document.querySelector("#records-dialog iframe");
      return { sandbox: f.getAttribute("sandbox"), srcdoc: f.srcdoc, printed: window.__printed };
    });
    assertEqual(frame.srcdoc, json.reportHtml, "the frame holds the program's report");
    const tokens = frame.sandbox.split(/\s+/).sort().join(" ");
    assertEqual(tokens, "allow-modals allow-same-origin", "sandbox: printing, no scripts");
    assertEqual(JSON.stringify(frame.printed), JSON.stringify([{ title: "모라벨 나의 기록 2025-03-14", rows: 4 }]),
                "printed once, with the report loaded");
    assertEqual(await activeId(page), "records-print", "the focus stays on the print button");
    const inPage = await page.evaluate(() => document.body.innerText.includes("어떤 질병도 진단하거나"));
    assert(!inPage, "the report's text is not part of the page");

    const paper = await context.newPage();
    try {
      await paper.setContent(frame.srcdoc);
      for (const options of [{ format: "A4" }, { format: "Letter", preferCSSPageSize: true }]) {
        const pdf = (await paper.pdf(options)).toString("latin1");
        const boxes = [...pdf.matchAll(/\/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\]/g)]
          .map((m) => [+m[1], +m[2]]);
        assert(boxes.length >= 1, `pages in the PDF (${JSON.stringify(options)})`);
        // A4 is 595 x 842 pt; Chromium rounds the page to whole CSS pixels
        // (595.92 x 842.88). Letter would be 612 x 792.
        for (const [w, h] of boxes) {
          assert(Math.abs(w - 595.28) < 1.5 && Math.abs(h - 841.89) < 1.5,
                 `an A4 page (${JSON.stringify(options)}), not ${w} x ${h} pt`);
        }
      }
      // The sizes the PDF was printed with: body text of 14 pt or more,
      // headings of 18 pt or more, chart labels of 12 pt or more as the
      // chart is drawn on paper, all of it dark; Korean lines break between
      // words.
      await paper.emulateMedia({ media: "print" });
      const printed = await paper.evaluate(() => {
        const pt = (el) => parseFloat(getComputedStyle(el).fontSize) * 0.75;
        const dark = (el) => {
          const [r, g, b] = getComputedStyle(el).color.match(/\d+/g).map(Number);
          return Math.max(r, g, b) <= 0x40;
        };
        const texts = [...document.querySelectorAll("p, li, td, th")].filter((el) => el.textContent.trim() !== "");
        const headings = [...document.querySelectorAll("h1, h2")];
        const chart = document.querySelector("svg.chart");
        const unit = chart.getBoundingClientRect().width / chart.viewBox.baseVal.width;
        const labels = [...chart.querySelectorAll("text")];
        return {
          count: `${texts.length} ${headings.length} ${labels.length}`,
          counts: [texts.length, headings.length, labels.length],
          smallestText: Math.min(...texts.map(pt)),
          smallestHeading: Math.min(...headings.map(pt)),
          smallestLabel: Math.min(...labels.map((t) => parseFloat(t.getAttribute("font-size")) * unit * 0.75)),
          lightText: texts.filter((el) => !dark(el)).map((el) => el.textContent.slice(0, 30)),
          labelInks: [...new Set(labels.map((t) => t.getAttribute("fill")))],
          wordBreak: getComputedStyle(document.body).wordBreak,
        };
      });
      assert(printed.counts.every((n) => n >= 2), `texts, headings and labels to measure: ${printed.count}`);
      assert(printed.smallestText >= 14 - 0.01, `body text prints at ${printed.smallestText} pt (${printed.count})`);
      assert(printed.smallestHeading >= 18 - 0.01, `headings print at ${printed.smallestHeading} pt`);
      assert(printed.smallestLabel >= 12 - 0.05, `chart labels print at ${printed.smallestLabel} pt`);
      assertEqual(printed.lightText.join(" | "), "", "every printed text is dark");
      assertEqual(printed.labelInks.join(","), "#30323e", "the chart's labels in dark ink");
      assertEqual(printed.wordBreak, "keep-all", "Korean lines break between words");
    } finally {
      await paper.close();
    }
  });
}

// No games yet: the dialog says so kindly. It takes the focus, keeps Tab
// and the keys inside, makes what is under it inert, announces itself, and
// Escape gives the focus back to where it came from: the menu's button, or
// the canvas when the game asked for it (R pressed on the canvas).
async function focusAndKeys({ browser, origin }) {
  await withContext(browser, { origin }, async ({ page, log }) => {
    const state = () => page.evaluate(() => ({
      open: !document.getElementById("records-dialog").hidden,
      stage: document.getElementById("stage").inert,
      menu: document.getElementById("menu").inert,
      live: document.getElementById("records-live").textContent,
      inDialog: document.getElementById("records-dialog").contains(document.activeElement),
    }));
    const openers = [
      { how: "the menu's button", focus: "#records-button", key: "Enter", back: "records-button" },
      { how: "R on the menu", focus: "#start-button", key: "r", back: "records-button" },
      // The game's own R (its on_records_requested hook) when the canvas has
      // the keys at the menu; the page keeps the canvas inert behind its
      // menu, so the test takes that away first.
      { how: "R on the canvas", focus: "#canvas", key: "r", back: "canvas" },
    ];

    for (const { how, focus, key, back } of openers) {
      await page.evaluate((selector) => {
        const el = document.querySelector(selector);
        if (el.closest("[inert]")) el.closest("[inert]").inert = false;
        el.focus();
      }, focus);
      assertEqual(await activeId(page), focus.slice(1), `${focus} has the keys`);
      const before = await state();
      await page.keyboard.press(key);
      await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
      await page.waitForFunction((text) => document.getElementById("records-live").textContent === text, OPENED);
      let s = await state();
      assertEqual(`${s.stage}|${s.menu}|${s.inDialog}`, "true|true|true",
                  `opened by ${how}: the canvas and the menu inert, the focus inside`);
      const shown = await shownRecords(page);
      assertEqual(`${shown.message}|${shown.describedBy}`, `${EMPTY_MESSAGE}|${EMPTY_MESSAGE}`,
                  "no records yet, said by the dialog's description");
      assertEqual(`${shown.lines.length}|${shown.chartTitle}|${shown.caption}|${shown.print}|${shown.share}`,
                  "0|null|null|false|false", "nothing else without games");

      // Keys on the heading (where the focus lands) do nothing; Tab moves
      // only between the dialog's buttons (here "기록 내려받기", "기록 가져오기"
      // and "닫기").
      const size = log.size;
      for (const k of ["Space", "Enter", "r", "Tab", "Tab", "Tab", "Tab", "Shift+Tab"]) {
        await page.keyboard.press(k);
        s = await state();
        assert(s.open && s.inDialog, `${k} keeps the focus in the dialog`);
      }
      assertEqual(await activeId(page), "records-close", "Tab reaches the close button");
      await sleep(200);
      assertEqual(log.size, size, "keys in the dialog do not reach the game");

      await page.keyboard.press("Escape");
      s = await state();
      assertEqual(`${s.open}|${s.stage}|${s.menu}|${s.live}`, `false|${before.stage}|false|`,
                  `Escape closes and leaves the page as it was (opened by ${how})`);
      assertEqual(await activeId(page), back, `the focus goes back (opened by ${how})`);
    }

    // The game takes its keys again: Space on the canvas starts a game.
    const from = log.size;
    await page.keyboard.press("Space");
    await log.waitFor(isTrial, { from, what: "a game started from the canvas after the dialog" });
  });
}

// What the dialog makes of answers the program would never give: markup in
// its texts and in the chart's data stays text, bars stay within 0–100 %,
// the program's SVG never enters the page, and no answer at all says the
// records could not be read.
async function untrustedAnswers({ browser, origin }) {
  const MARKUP = '<img src="x" onerror="window.__pwned = 1">';
  const SVG = '<svg viewBox="0 0 9 9" onload="window.__pwned = 1"><script>window.__pwned = 1</script></svg>';
  const base = {
    title: "나의 기록", hasGames: true, emptyMessage: "", lines: [MARKUP], chartTitle: "차트", chart: [],
    chartSvg: SVG, columns: ["a"], rows: [], tableTitle: "게임 목록", tableEmpty: MARKUP, reportHtml: "<p>report</p>",
  };
  const bar = (fields) => ({ date: "3/4", stopped: false, value: 50, label: "50%", description: "d", time: "", ...fields });
  const cases = [
    { what: "markup in a bar's texts", chart: [bar({ date: MARKUP, label: MARKUP, description: MARKUP })],
      dates: [MARKUP], labels: [MARKUP], widths: ["50%"] },
    { what: "values out of range", chart: [bar({ value: 1e9 }), bar({ value: -5 }), bar({ value: "x" }), bar({ value: null })],
      dates: ["3/4", "3/4", "3/4", "3/4"], labels: ["50%", "50%", "50%", "50%"], widths: ["100%", "0%", "0%", "0%"] },
    { what: "bars that are not objects", chart: [null, "<b>x</b>", 7, bar({})],
      dates: ["3/4"], labels: ["50%"], widths: ["50%"] },
    { what: "a chart that is not a list", chart: MARKUP, dates: null },
    { what: "no answer", answer: null },
  ];
  await withContext(browser, { origin }, async ({ page }) => {
    for (const c of cases) {
      const answer = c.answer === null ? null : JSON.stringify({ ...base, chart: c.chart });
      await page.evaluate((text) => {
        const M = window.Module;
        M._mirel_records = () => {
          if (text === null) return 0;
          const size = M.lengthBytesUTF8(text) + 1;
          const out = M._malloc(size);
          M.stringToUTF8(text, out, size);
          return out;
        };
      }, answer);
      await openFromMenu(page);
      const shown = await shownRecords(page);
      const found = await page.evaluate(() => ({
        pwned: window.__pwned,
        made: document.querySelectorAll("#records-dialog img, #records-dialog script, #records-dialog a, " +
                                        "#records-dialog b, #records-dialog svg").length,
      }));
      assertEqual(`${found.pwned}|${found.made}`, "undefined|0", `nothing runs or is made of ${c.what}`);
      if (c.answer === null) {
        assertEqual(shown.message, "기록을 읽지 못했습니다. 페이지를 새로 고쳐 주세요.", "no answer");
        assertEqual(`${shown.lines.length}|${shown.caption}|${shown.print}`, "0|null|false", "nothing else");
      } else if (c.dates === null) {
        assertEqual(`${shown.chartTitle}|${shown.dates.length}`, "null|0", `no chart with ${c.what}`);
      } else {
        assertEqual(shown.chartTitle, "차트", `the chart with ${c.what}`);
        assertEqual(JSON.stringify([shown.dates, shown.barLabels, shown.widths]),
                    JSON.stringify([c.dates, c.labels, c.widths]), `the bars of ${c.what}`);
        assertEqual(JSON.stringify(shown.lines), JSON.stringify([MARKUP]), "a line stays text");
        assert(shown.notes.includes(MARKUP), "the table's note stays text");
      }
      await page.keyboard.press("Escape");
    }
  });
}

export const tests = [
  { name: "나의 기록 shows the program's lines, chart and table, in the accessibility tree", fn: showsTheProgramsRecords },
  { name: "나의 기록 prints the report from a sandboxed frame on A4", fn: printsTheReportOnA4 },
  { name: "나의 기록 opens by button and by R, keeps the focus, closes with Escape", fn: focusAndKeys },
  { name: "나의 기록 keeps texts and chart data as text and bars within their track", fn: untrustedAnswers },
];
