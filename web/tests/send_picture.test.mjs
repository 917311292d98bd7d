// "가족에게 보내기" in 나의 기록: the press hands a PNG picture of the records,
// 1080 px wide and drawn in large print from the program's records, to the
// share sheet straight away; where files cannot be shared it downloads as
// 모라벨_기록_<today>.png and the dialog says so; a share the player cancels
// leaves no trace.
import fs from "node:fs";
import path from "node:path";
import {
  assert, assertEqual, instrument, openGame, activeId, screenshotDir, tempDir, programRecords,
} from "./harness.mjs";

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score\r\n";
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const DOWNLOADED = "그림 파일을 내려받았습니다.";
const NOTICE = "모라벨은 늘어선 것들 사이의 규칙을 찾는 연습을 하는 게임입니다. " +
  "어떤 질병도 진단하거나 예방하거나 치료하지 않습니다.";

// Today in Seoul (the tests' time zone) as YYYY-MM-DD.
const seoulToday = () => new Intl.DateTimeFormat("en-CA", { timeZone: "Asia/Seoul" }).format(new Date());

// What the page does with pictures and files: the texts drawn on 1080-px
// canvases with their fonts, the links clicked to download, and (given a
// share) navigator.share and canShare as a phone has them. `share`: "none"
// (neither), "refuses" (canShare says no to files), "accepts", "cancelled"
// (the sheet closed: AbortError), "denied" (NotAllowedError).
const pageTools = (share) => `(() => {
  const seen = { drawn: [], fonts: [], downloads: [], shares: [], activeAtShare: [], shareSettled: 0 };
  window.__seen = seen;
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    if (this.canvas.width === 1080) {
      seen.drawn.push(String(text));
      seen.fonts.push(this.font);
    }
    return fillText.call(this, text, ...rest);
  };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.hasAttribute("download")) seen.downloads.push(this.getAttribute("download"));
    return click.call(this);
  };
  const mode = ${JSON.stringify(share)};
  const define = (name, value) => Object.defineProperty(navigator, name, { configurable: true, value });
  if (mode === "none") {
    define("share", undefined);
    define("canShare", undefined);
    return;
  }
  define("canShare", (data) => mode !== "refuses" && !!data && Array.isArray(data.files) &&
    data.files.length > 0 && data.files.every((f) => f instanceof File));
  define("share", (data) => {
    seen.shares.push(data);
    // Called from the press's own click handler (window.event is the
    // click), with the press's activation.
    seen.activeAtShare.push([window.event ? window.event.type : null,
                             navigator.userActivation ? navigator.userActivation.isActive : null]);
    const settle = (p) => p.finally(() => setTimeout(() => { seen.shareSettled += 1; }, 0));
    if (mode === "cancelled") return settle(Promise.reject(new DOMException("Share canceled", "AbortError")));
    if (mode === "denied") return settle(Promise.reject(new DOMException("No activation", "NotAllowedError")));
    return settle(Promise.resolve());
  });
})();`;

// A page on a phone, upright, with eight games of the last days (one
// stopped, two on one day) in its record store, and 나의 기록 open.
async function withRecords(browser, origin, share, fn) {
  const context = await browser.newContext({
    viewport: { width: 412, height: 915 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true,
    timezoneId: "Asia/Seoul", acceptDownloads: true,
  });
  try {
    await context.addInitScript(pageTools(share));
    const tools = await instrument(context);
    const page = await context.newPage();
    const downloads = [];
    page.on("download", (d) => downloads.push(d));
    await page.goto(origin + "/style.css");
    await page.evaluate((header) => {
      const two = (n) => String(n).padStart(2, "0");
      const at = (daysAgo, hour, minutes) => {
        const d = new Date();
        d.setDate(d.getDate() - daysAgo);
        d.setHours(hour, minutes, 0, 0);
        return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}:00`;
      };
      const games = [[8, 9, 0, "completed", 72, 28], [7, 9, 0, "stopped", 3, 3], [6, 9, 0, "completed", 80, 20],
                     [5, 9, 0, "completed", 60, 40], [4, 9, 0, "completed", 85, 15], [3, 9, 0, "completed", 100, 0],
                     [2, 9, 5, "completed", 88, 12], [2, 14, 30, "completed", 91, 9]];
      games.forEach(([days, h, m, status, right, wrong], i) => {
        const text = `orvel_52_series_reasoning,${status},${at(days, h, m)},${at(days, h, m + 15)},900,ko,0,` +
          `${right},${wrong},0,0,${right}\r\n`;
        const id = "seed:" + i;
        localStorage.setItem("mirel-records:row:" + id, JSON.stringify({ id, header, row: text, seq: i + 1 }));
      });
    }, HEADER);
    await openGame(page, tools, origin);
    await page.click("#records-button");
    await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
    await fn({ page, downloads });
  } finally {
    await context.close();
  }
}

const statusTexts = (page) => page.evaluate(() => ({
  line: document.getElementById("records-share-status").textContent,
  live: document.getElementById("records-live").textContent,
}));

// The width and height a PNG's IHDR gives.
function pngSize(bytes) {
  assertEqual(JSON.stringify([...bytes.subarray(0, 8)]), JSON.stringify(PNG_SIGNATURE), "the PNG signature");
  assertEqual(Buffer.from(bytes.subarray(12, 16)).toString("latin1"), "IHDR", "the PNG's first chunk");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

// The share sheet takes the picture: one File, a PNG 1080 px wide, handed
// over within the press, titled with the report's title; the picture holds
// the records' title, period, lines, every bar's date and share, the key
// to the striped bar and the report's closing sentence, in type of 36 px
// and more. The button is labelled, first in the row kept at the dialog's
// bottom and reached by Tab before 닫기, and as large as 닫기. Nothing
// downloads, nothing is said.
async function sharesThePicture({ browser, origin }) {
  await withRecords(browser, origin, "accepts", async ({ page, downloads }) => {
    const button = await page.evaluate(() => {
      const b = document.getElementById("records-share");
      const r = b.getBoundingClientRect();
      const close = document.getElementById("records-close").getBoundingClientRect();
      return { text: b.textContent, label: b.getAttribute("aria-label") || b.textContent, width: r.width,
               height: r.height, closeHeight: close.height, before: b.nextElementSibling.id,
               row: b.parentElement.className };
    });
    assertEqual(button.text, "가족에게 보내기", "the button's words");
    assert(button.label.startsWith("가족에게 보내기"), `its name starts with its words: ${button.label}`);
    assertEqual(`${button.before}|${button.row}`, "records-close|records-actions", "beside 닫기 in the kept row");
    assert(button.height >= button.closeHeight - 0.5 && button.height >= 48 && button.width >= 48,
           `touch-sized as 닫기: ${JSON.stringify(button)}`);
    await page.focus("#records-close");
    await page.keyboard.press("Shift+Tab");
    assertEqual(await activeId(page), "records-share", "Tab reaches 가족에게 보내기 before 닫기");

    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.__seen.shareSettled === 1);
    const shared = await page.evaluate(async () => {
      const seen = window.__seen;
      const data = seen.shares[0];
      const files = data.files || [];
      const file = files[0];
      const bytes = file ? [...new Uint8Array(await file.slice(0, 8).arrayBuffer())] : [];
      const image = file ? await createImageBitmap(file) : null;
      return {
        calls: seen.shares.length, active: seen.activeAtShare, count: files.length, isFile: file instanceof File,
        type: file && file.type, name: file && file.name, title: data.title, bytes,
        width: image && image.width, height: image && image.height,
        drawn: seen.drawn, fonts: seen.fonts, downloads: seen.downloads,
      };
    });
    assertEqual(`${shared.calls}|${shared.count}|${shared.isFile}|${shared.type}`, "1|1|true|image/png",
                "one call with one PNG file");
    assertEqual(JSON.stringify(shared.bytes), JSON.stringify(PNG_SIGNATURE), "the file starts as a PNG");
    assertEqual(shared.width, 1080, "the picture's width");
    assert(shared.height > 1080 && shared.height < 4000, `a phone's tall picture: ${shared.height} px`);
    assertEqual(JSON.stringify(shared.active), '[["click",true]]', "handed over within the press");
    assertEqual(shared.title, "모라벨 나의 기록", "the share's title");
    const today = seoulToday();
    assertEqual(shared.name, `모라벨_기록_${today}.png`, "the file's name");

    // The picture says what the dialog and the report say.
    const json = await programRecords(page);
    const drawn = shared.drawn.join("\n");
    const squeeze = (t) => t.replace(/\s+/g, "");
    const wanted = ["나의 기록", json.period, ...json.lines, json.chartTitle, "맞힌 비율", "중간에 멈춤", NOTICE,
                    ...json.chart.map((b) => b.label)];
    for (const text of wanted) {
      assert(squeeze(drawn).includes(squeeze(text)), `the picture shows ${JSON.stringify(text)}`);
    }
    assertEqual(json.chart.length, 8, "eight bars");
    const dates = json.chart.map((b) => (b.time ? `${b.date} ${b.time}` : b.date));
    assertEqual(dates.filter((d) => shared.drawn.includes(d)).length, 8, `every bar's date (${dates.join(", ")})`);
    const sizes = shared.fonts.map((f) => parseFloat(/(\d+(?:\.\d+)?)px/.exec(f)[1]));
    assert(Math.min(...sizes) >= 36, `large print: the smallest type is ${Math.min(...sizes)} px`);
    assert(shared.fonts.every((f) => f.includes("Noto Sans CJK KR") || f.includes("sans-serif")),
           `the page's fonts: ${[...new Set(shared.fonts)].join(" / ")}`);

    assertEqual(`${shared.downloads.length}|${downloads.length}`, "0|0", "nothing downloaded");
    const said = await statusTexts(page);
    assertEqual(said.line, "", "nothing said");
    assertEqual(await activeId(page), "records-share", "the focus stays on the button");

    // The picture as a phone shows it, for a person to look at.
    const dir = screenshotDir();
    if (dir) {
      const png = await page.evaluate(async () => {
        const file = window.__seen.shares[0].files[0];
        return [...new Uint8Array(await file.arrayBuffer())];
      });
      fs.writeFileSync(path.join(dir, "412x915-records-picture.png"), Buffer.from(png));
      const viewer = await page.context().newPage();
      try {
        await viewer.setContent(`<body style="margin:0"><img style="width:100%;display:block" ` +
                                `src="data:image/png;base64,${Buffer.from(png).toString("base64")}"></body>`);
        await viewer.waitForFunction(() => document.images[0].complete);
        await viewer.screenshot({ path: path.join(dir, "412x915-records-picture-on-phone.png") });
      } finally {
        await viewer.close();
      }
    }
  });
}

// Where files cannot be shared (no Web Share, or one that takes no files)
// the picture downloads as 모라벨_기록_<today>.png, a PNG 1080 px wide, and
// the dialog says so on its line and in its live region; a share the
// browser refuses after all (NotAllowedError) downloads it the same way.
async function downloadsWithoutFileSharing({ browser, origin }) {
  for (const mode of ["none", "refuses", "denied"]) {
    await withRecords(browser, origin, mode, async ({ page }) => {
      const before = seoulToday();
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#records-share")]);
      const after = seoulToday();
      const name = download.suggestedFilename();
      assert(name === `모라벨_기록_${before}.png` || name === `모라벨_기록_${after}.png`,
             `the file's name with today's date (${mode}): ${name}`);
      const bytes = fs.readFileSync(await download.path());
      assertEqual(pngSize(bytes).width, 1080, `the downloaded picture's width (${mode})`);
      await page.waitForFunction((text) => document.getElementById("records-live").textContent === text, DOWNLOADED);
      const said = await statusTexts(page);
      assertEqual(said.line, DOWNLOADED, `the dialog says the picture came (${mode})`);
      const shares = await page.evaluate(() => window.__seen.shares.length);
      assertEqual(shares, mode === "denied" ? 1 : 0, `share called only where it takes files (${mode})`);
      assertEqual(await activeId(page), "records-share", "the focus stays on the button");
    });
  }
}

// The player closes the share sheet: no download, no message.
async function cancelledShareSaysNothing({ browser, origin }) {
  await withRecords(browser, origin, "cancelled", async ({ page, downloads }) => {
    await page.click("#records-share");
    await page.waitForFunction(() => window.__seen.shareSettled === 1);
    // A round trip through the page after the rejection was handled.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const seen = await page.evaluate(() => ({ shares: window.__seen.shares.length, downloads: window.__seen.downloads }));
    assertEqual(`${seen.shares}|${seen.downloads.length}|${downloads.length}`, "1|0|0", "shared once, nothing downloaded");
    const said = await statusTexts(page);
    assertEqual(`${said.line}|${said.live === DOWNLOADED}`, "|false", "nothing said");
    // Pressed again, the sheet opens again.
    await page.click("#records-share");
    await page.waitForFunction(() => window.__seen.shareSettled === 2);
    assertEqual(await page.evaluate(() => window.__seen.downloads.length), 0, "still nothing downloaded");
  });
}

export const tests = [
  { name: "records picture: 가족에게 보내기 shares a 1080-px PNG of the records at once", fn: sharesThePicture },
  { name: "records picture: without file sharing it downloads as 모라벨_기록_<today>.png and says so",
    fn: downloadsWithoutFileSharing },
  { name: "records picture: a cancelled share downloads nothing and says nothing", fn: cancelledShareSaysNothing },
];
