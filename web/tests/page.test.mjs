// The hosting page: layout, drawing of the payload, the action queue, focus,
// and keeping presses away from the game while the menu or a dialog is up.
import path from "node:path";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isMenu,
  isModal,
  canvasRect,
  activeId,
  sleep,
  toClient,
  GAME_WIDTH,
  GAME_HEIGHT,
  renderedFrames,
} from "./harness.mjs";

const near = (a, b) => Math.abs(a - b) <= 1.01;

// Payloads of the three kinds the game sends, built the way the game builds
// them, with markup in every text to show that it stays text.
const MARKUP = '<img src="x" onerror="window.__pwned = 1">';

function payload(over) {
  return {
    menuVisible: false, hudVisible: false, modalVisible: false, blockPointer: false,
    leftLines: [], rightLines: [], centerLine: "", contentBlocks: [], toastText: "",
    modalKicker: "", modalTitle: "", modalBody: "", modalLines: [],
    primaryAction: "", primaryLabel: "", secondaryAction: "", secondaryLabel: "",
    ...over,
  };
}

const MENU = payload({ menuVisible: true, blockPointer: true });
const block = (x, y, w, h, text, size = 49) => ({
  x, y, w, h, text, fontSize: size, fontWeight: 800, color: "#30323e", paddingX: 14, paddingY: 8, lineHeight: 1.15,
});
const PLAYING = payload({
  hudVisible: true,
  leftLines: ["단계 3", MARKUP],
  rightLines: ["점수 2"],
  centerLine: MARKUP,
  contentBlocks: [
    block(188, 158, 1064, 224, `1 , 3 , 5 , ${MARKUP} , ?`),
    block(160, 436, 548, 126, "9"),
    block(732, 436, 548, 126, MARKUP),
    block(160, 586, 548, 126, "<b>8</b>"),
  ],
  toastText: MARKUP,
});
const LEVEL_DIALOG = payload({
  modalVisible: true, blockPointer: true,
  modalKicker: "ROUND CLEAR", modalTitle: MARKUP, modalBody: "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
  modalLines: ["이번 단계 점수 4 / 5", MARKUP],
  primaryAction: "next", primaryLabel: "다음 단계", secondaryAction: "menu", secondaryLabel: MARKUP,
  reviewLines: ["2, 4, 6, 8 → 10: 2씩 커집니다", MARKUP],
});
const FINAL_DIALOG = payload({
  modalVisible: true, blockPointer: true,
  modalKicker: "COMPLETE", modalTitle: "모든 단계를 마쳤습니다", modalBody: "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
  modalLines: ["전체 점수 97 / 100"], primaryAction: "menu", primaryLabel: "메인으로",
  reviewLines: ["마지막 단계는 모두 맞았습니다."],
});

const VIEWPORTS = [
  { width: 1280, height: 800 },   // exactly 16:10
  { width: 1920, height: 1080 },  // wider: bars left and right
  { width: 820, height: 1180 },   // tablet upright: bars above and below
  { width: 390, height: 844, upright: true },  // phone held upright: a column without the canvas
];

// A page whose program does not load: the page alone, driven by hand.
async function pageAlone(browser, viewport = VIEWPORTS[0]) {
  const context = await browser.newContext({ viewport, hasTouch: true });
  await context.route("**/series_reasoning.js", (route) => route.fulfill({ status: 404, body: "" }));
  const page = await context.newPage();
  return { context, page };
}

// A screen as the game hands it over: the detail (the members beyond the
// payload's 17, with the screen they belong to), then the payload, in one
// go as within one frame of the game.
const PAYLOAD_KEYS = Object.keys(payload({}));
function screenOf(p) {
  if (p.menuVisible) return "menu";
  if (p.modalVisible) return p.primaryAction === "next" ? "level_complete" : p.guideLines ? "license" : "game_complete";
  return p.toastText ? "feedback" : "playing";
}
function split(p) {
  const state = {};
  const detail = { screen: screenOf(p) };
  for (const [k, v] of Object.entries(p)) (PAYLOAD_KEYS.includes(k) ? state : detail)[k] = v;
  return [JSON.stringify(state), JSON.stringify(detail)];
}
const setState = (page, p) => page.evaluate(([state, detail]) => {
  window.__mirelGameUi.setDetail(detail);
  window.__mirelGameUi.setState(state);
}, split(p));
const consume = (page) => page.evaluate(() => window.__mirelGameUi.consumeAction());

async function checkLayout(page, viewport) {
  const r = await canvasRect(page);
  const info = await page.evaluate(() => {
    const c = document.getElementById("canvas");
    const l = document.getElementById("layer").getBoundingClientRect();
    return { width: c.width, height: c.height, layer: { left: l.left, top: l.top, width: l.width, height: l.height } };
  });
  const where = `${viewport.width}x${viewport.height}`;
  assertEqual(`${info.width}x${info.height}`, `${GAME_WIDTH}x${GAME_HEIGHT}`, `canvas picture size at ${where}`);
  assert(Math.abs(r.width / r.height - 1.6) < 0.01, `canvas shape ${r.width}x${r.height} at ${where}`);
  assert(r.left >= -0.5 && r.top >= -0.5 && r.left + r.width <= viewport.width + 0.5 &&
         r.top + r.height <= viewport.height + 0.5, `canvas inside the viewport at ${where}`);
  assert(near(r.width, viewport.width) || near(r.height, viewport.height), `canvas fills the viewport at ${where}`);
  assert(near(r.left, viewport.width - r.left - r.width) && near(r.top, viewport.height - r.top - r.height),
         `canvas centred at ${where}`);
  const l = info.layer;
  assert(near(l.left, r.left) && near(l.top, r.top) && near(l.width, r.width) && near(l.height, r.height),
         `overlay layer ${JSON.stringify(l)} covers the canvas ${JSON.stringify(r)} at ${where}`);
  return r;
}

async function buttonSizes(page) {
  return page.evaluate(() => [...document.querySelectorAll("button")]
    .filter((b) => b.offsetParent !== null)
    .map((b) => ({ id: b.id, w: b.getBoundingClientRect().width, h: b.getBoundingClientRect().height })));
}

async function checkButtons(page, where) {
  const sizes = await buttonSizes(page);
  assert(sizes.length > 0, `buttons shown at ${where}`);
  for (const s of sizes) assert(s.w >= 44 && s.h >= 44, `button ${s.id} is ${s.w}x${s.h} at ${where}`);
}

// ---------------------------------------------------------------- tests

async function layoutAtViewportSizes({ browser, origin }) {
  const { context, page } = await pageAlone(browser);
  try {
    await page.goto(origin + "/index.html");
    for (const { upright, ...vp } of VIEWPORTS) {
      await page.setViewportSize(vp);
      // The page takes its new scale from a resize observer, which runs
      // when the browser next draws.
      await renderedFrames(page);
      await setState(page, MENU);
      if (upright) {
        await checkButtons(page, `${vp.width}x${vp.height} (menu)`);
        // The boxes one under another, across the screen, in large type.
        await setState(page, PLAYING);
        const column = await page.evaluate(() => ({
          canvas: document.getElementById("canvas").getClientRects().length,
          boxes: [...document.querySelectorAll("#blocks .block")].map((el) => {
            const b = el.getBoundingClientRect();
            return { left: b.left, right: b.right, top: b.top, bottom: b.bottom,
                     fontSize: parseFloat(getComputedStyle(el).fontSize) };
          }),
        }));
        assertEqual(column.canvas, 0, "no canvas upright");
        assertEqual(column.boxes.length, PLAYING.contentBlocks.length, "boxes drawn upright");
        column.boxes.forEach((b, i) => {
          assert(b.left >= 0 && b.right <= vp.width && b.fontSize >= 18, `box ${i} ${JSON.stringify(b)} upright`);
          if (i > 0) assert(b.top >= column.boxes[i - 1].bottom, `box ${i} under box ${i - 1} upright`);
        });
        await setState(page, LEVEL_DIALOG);
        await checkButtons(page, `${vp.width}x${vp.height} (dialog)`);
        continue;
      }
      const r = await checkLayout(page, vp);
      await checkButtons(page, `${vp.width}x${vp.height} (menu)`);

      await setState(page, PLAYING);
      const s = r.width / GAME_WIDTH;
      const boxes = await page.evaluate(() => [...document.querySelectorAll("#blocks .block")].map((el) => {
        const b = el.getBoundingClientRect();
        return { left: b.left, top: b.top, width: b.width, height: b.height, fontSize: getComputedStyle(el).fontSize };
      }));
      assertEqual(boxes.length, PLAYING.contentBlocks.length, "boxes drawn");
      PLAYING.contentBlocks.forEach((b, i) => {
        const e = boxes[i];
        assert(near(e.left, r.left + b.x * s) && near(e.top, r.top + b.y * s) && near(e.width, b.w * s) &&
               near(e.height, b.h * s), `box ${i} ${JSON.stringify(e)} at ${vp.width}x${vp.height}`);
        // The game's size in game pixels, but never under 18 CSS px, and at
        // least 35.2 CSS px (2.2 rem) for a 49-px text on a narrow viewport.
        const want = Math.max(49, Math.min(49 * 0.92, 35.2) / s, 18 / s);
        assert(Math.abs(parseFloat(e.fontSize) - want) < 0.05, `font size ${e.fontSize}, expected ${want}px`);
      });

      await setState(page, LEVEL_DIALOG);
      await checkButtons(page, `${vp.width}x${vp.height} (dialog)`);
      // The dialog fits on the screen, or can be scrolled to its buttons.
      const reachable = await page.evaluate(() => {
        const b = document.getElementById("modal-primary");
        b.scrollIntoView({ block: "nearest" });
        const r = b.getBoundingClientRect();
        return r.top >= 0 && r.bottom <= window.innerHeight;
      });
      assert(reachable, `dialog buttons reachable at ${vp.width}x${vp.height}`);
    }
  } finally {
    await context.close();
  }
}

async function payloadTextsStayText({ browser, origin }) {
  const { context, page } = await pageAlone(browser);
  try {
    await page.goto(origin + "/index.html");
    // Without its program the page says so.
    await page.waitForFunction(() => /불러오지 못했습니다/.test(document.getElementById("loading-text").textContent));

    for (const p of [PLAYING, LEVEL_DIALOG]) {
      await setState(page, p);
      const found = await page.evaluate(() => ({
        elements: document.querySelectorAll("img, b, script:not([src])").length,
        pwned: window.__pwned,
        text: document.body.innerText,
      }));
      assertEqual(found.elements, 0, "elements made from payload text");
      assertEqual(found.pwned, undefined, "payload text ran as code");
      assert(found.text.includes(MARKUP), "markup shows as plain text");
    }
    const shown = await page.evaluate(() => ({
      toast: document.getElementById("toast").textContent,
      toastRole: document.getElementById("toast").getAttribute("role"),
      toastLive: document.getElementById("toast").getAttribute("aria-live"),
    }));
    assertEqual(shown.toastRole, "status", "toast role");
    assertEqual(shown.toastLive, "polite", "toast live region");

    // The summary's review: a list of its own under the score, in smaller
    // type; a dialog without one shows no list.
    const review = async () => page.evaluate(() => {
      const list = document.getElementById("modal-review");
      const size = (selector) => parseFloat(getComputedStyle(document.querySelector(selector)).fontSize);
      return {
        hidden: list.hidden,
        items: [...list.children].map((li) => li.textContent),
        smaller: list.children.length > 0 && size("#modal-review li") < size("#modal-lines li"),
        underScore: list.previousElementSibling.id === "modal-lines",
      };
    });
    for (const p of [LEVEL_DIALOG, FINAL_DIALOG]) {
      await setState(page, p);
      const r = await review();
      assertEqual(JSON.stringify(r.items), JSON.stringify(p.reviewLines), `review of ${p.modalKicker}`);
      assert(!r.hidden && r.smaller && r.underScore, `review shown under the score, smaller: ${JSON.stringify(r)}`);
    }
    await setState(page, { ...LEVEL_DIALOG, reviewLines: [] });
    assert((await review()).hidden, "an empty review shows no list");

    // The toast lives in the live region while playing.
    await setState(page, PLAYING);
    assertEqual(await page.evaluate(() => document.getElementById("toast").textContent), MARKUP, "toast text");

    // A payload repeated is not drawn again; a new one is.
    const before = await page.evaluate(() => { window.__firstBox = document.querySelector("#blocks .block"); return true; });
    assert(before, "a box to watch");
    await setState(page, PLAYING);
    assert(await page.evaluate(() => window.__firstBox.isConnected), "the same payload keeps the drawn boxes");
    await setState(page, { ...PLAYING, toastText: "" });
    assert(await page.evaluate(() => !window.__firstBox.isConnected), "a new payload redraws");
    assertEqual(await page.evaluate(() => document.getElementById("toast").textContent), "", "toast cleared");
    // Text that is not JSON changes nothing.
    await page.evaluate(() => window.__mirelGameUi.setState("{not json"));
    assert(await page.evaluate(() => !document.getElementById("hud").hidden), "a broken payload is ignored");
  } finally {
    await context.close();
  }
}

// The detail belongs to the screen it names: a detail alone (the selection
// moved) redraws the payload on display, and marks or a review left from
// another screen (its own detail never came) are not shown.
async function detailKeptToItsScreen({ browser, origin }) {
  const { context, page } = await pageAlone(browser);
  try {
    await page.goto(origin + "/index.html");
    const ui = (method, value) => page.evaluate(([m, text]) => window.__mirelGameUi[m](text),
                                                [method, JSON.stringify(value)]);
    const answers = () => page.evaluate(() => [...document.querySelectorAll("#answers .answer")]
      .filter((b) => b.isConnected)
      .map((b) => [...b.classList].filter((c) => c === "selected" || c.startsWith("mark-")).join(" ") || "-")
      .join(","));
    const trial = { ...PLAYING, toastText: "" };
    const [trialText] = split(trial);
    const key = "1-1-1";
    await ui("setDetail", { screen: "playing", trialKey: key, answerFocus: 0 });
    await page.evaluate((t) => window.__mirelGameUi.setState(t), trialText);
    assertEqual(await answers(), "selected,-,-", "the trial's selection from its detail");
    // A detail alone: the selection moves without a payload.
    await ui("setDetail", { screen: "playing", trialKey: key, answerFocus: 2 });
    await page.waitForFunction(() => document.querySelectorAll("#answers .answer")[2].classList.contains("selected"));
    assertEqual(await answers(), "-,-,selected", "the detail alone moved the selection");

    // The answer message with its marks, then a trial whose detail never
    // came: no marks are left on it.
    await setState(page, { ...PLAYING, trialKey: key, answerFocus: 1, feedbackDetail: "정답은 9입니다.",
                           answerMarks: ["answer", "wrong", ""] });
    assertEqual(await answers(), "mark-answer,mark-wrong,-", "the message's marks");
    assert(await page.evaluate(() => document.querySelector("#toast .toast-detail").textContent === "정답은 9입니다."),
           "the message's second line");
    await page.evaluate((t) => window.__mirelGameUi.setState(t), JSON.stringify({ ...JSON.parse(trialText), leftLines: ["단계 3", "문항 2 / 5"] }));
    assertEqual(await answers(), "", "no answer buttons, no marks without the trial's own detail");

    // The level summary's review, then the final summary whose detail never
    // came: no review is left on it.
    await setState(page, LEVEL_DIALOG);
    assert(await page.evaluate(() => !document.getElementById("modal-review").hidden), "the level's review");
    await page.evaluate((t) => window.__mirelGameUi.setState(t), split(FINAL_DIALOG)[0]);
    assert(await page.evaluate(() => document.getElementById("modal-review").hidden &&
                               document.getElementById("modal-review").children.length === 0),
           "no review from the level's summary in the final one");
    // A detail that is not an object changes nothing.
    await page.evaluate(() => { window.__mirelGameUi.setDetail("{not json"); window.__mirelGameUi.setDetail("[1]"); });
    assert(await page.evaluate(() => !document.getElementById("modal").hidden), "a broken detail is ignored");
  } finally {
    await context.close();
  }
}

async function actionsAndFocus({ browser, origin }) {
  const { context, page } = await pageAlone(browser);
  try {
    await page.goto(origin + "/index.html");
    await page.waitForFunction(() => window.__mirelGameUi !== undefined);
    assertEqual(await consume(page), "", "no action queued at first");

    // Menu: the start button takes the keyboard and queues "start".
    await setState(page, MENU);
    assertEqual(await activeId(page), "start-button", "menu focus");
    await page.click("#start-button");
    await page.keyboard.press("Enter");
    assertEqual(await consume(page), "start", "first action");
    assertEqual(await consume(page), "start", "second action");
    assertEqual(await consume(page), "", "queue emptied");

    // A press on the menu never reaches the canvas.
    const r = await canvasRect(page);
    const centre = toClient(r, 720, 500);
    assert(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id !== "canvas", centre),
           "the menu covers the canvas");

    // Playing: presses on the text boxes go through to the canvas.
    await setState(page, PLAYING);
    for (const b of PLAYING.contentBlocks) {
      const at = toClient(r, b.x + b.w / 2, b.y + b.h / 2);
      assertEqual(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id, at), "canvas",
                  `a press on "${b.text}" reaches the canvas`);
    }

    // Dialog: the main button takes the keyboard; Tab stays between the two
    // buttons. "다음 단계" queues "next"; on a level's summary "메인으로" and
    // Escape first ask the stop question, whose "계속하기" (or Escape) keeps
    // the summary and whose "그만하기" queues "menu".
    await setState(page, LEVEL_DIALOG);
    assertEqual(await activeId(page), "modal-primary", "dialog focus");
    assert(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id !== "canvas", centre),
           "the dialog covers the canvas");
    await page.keyboard.press("Tab");
    assertEqual(await activeId(page), "modal-secondary", "Tab to the second button");
    await page.keyboard.press("Tab");
    assertEqual(await activeId(page), "modal-primary", "Tab back to the main button");
    const asking = () => page.evaluate(() => !document.getElementById("stop-dialog").hidden);
    await page.click("#modal-secondary");
    assert(await asking(), "메인으로 on a level's summary asks first");
    assertEqual(await activeId(page), "stop-continue", "the question takes the keyboard");
    await page.keyboard.press("Escape");
    assertEqual(`${await asking()}|${await activeId(page)}|${await consume(page)}`, "false|modal-secondary|",
                "Escape keeps the summary and sends nothing");
    await page.click("#modal-secondary");
    await page.click("#stop-continue");
    assertEqual(`${await asking()}|${await consume(page)}`, "false|", "계속하기 keeps the summary");
    await page.click("#modal-secondary");
    await page.click("#stop-confirm");
    await page.click("#modal-primary");
    await page.focus("#modal-primary");
    await page.keyboard.press("Escape");
    assert(await asking(), "Escape on a level's summary asks first");
    await page.click("#stop-confirm");
    const words = [await consume(page), await consume(page), await consume(page), await consume(page)];
    assertEqual(words.join(","), "menu,next,menu,", "dialog actions in order");

    // A different dialog takes the focus again; one without a second button
    // hides it.
    await page.evaluate(() => document.getElementById("canvas").focus());
    await setState(page, FINAL_DIALOG);
    assertEqual(await activeId(page), "modal-primary", "final dialog focus");
    assert(await page.evaluate(() => document.getElementById("modal-secondary").hidden), "no second button");
    assertEqual(await page.evaluate(() => document.getElementById("modal-primary").textContent), "메인으로", "label");

    // The dialog closing into play hands the keyboard to the canvas.
    await setState(page, { ...PLAYING, toastText: "" });
    assertEqual(await activeId(page), "canvas", "focus after the dialog");

    // No program, no records: the download button says so.
    await setState(page, MENU);
    await page.click("#download-button");
    assertEqual(await page.evaluate(() => document.getElementById("menu-status").textContent),
                "아직 저장된 기록이 없습니다.", "download without records");
  } finally {
    await context.close();
  }
}

async function menuAndGuideWithTheGame({ browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    assertEqual(JSON.stringify(JSON.parse(log.texts[log.size - 1])), JSON.stringify(MENU), "the game's menu payload");
    assertEqual(log.last.screen, "menu", "the menu's detail");
    await checkLayout(page, { width: 1280, height: 800 });
    const texts = await page.evaluate(() => [document.getElementById("menu-title").textContent,
                                             document.getElementById("menu-subtitle").textContent,
                                             document.documentElement.lang]);
    assertEqual(texts.join("|"), "모라벨|늘어선 것들의 규칙을 보고 다음에 올 것을 골라 보세요.|ko", "menu texts");

    // Presses on the menu away from its buttons do not start the game (a
    // press on the canvas itself would).
    const r = await canvasRect(page);
    for (const [gx, gy] of [[434, 499], [1200, 850], [40, 40]]) {
      const at = toClient(r, gx, gy);
      await page.mouse.click(at.x, at.y);
    }
    const size = log.size;
    await sleep(400);
    assertEqual(log.size, size, "payloads after presses on the menu");
    assert(isMenu(log.last), "still in the menu");

    // Tab leaves the canvas (the game does not swallow it).
    await page.evaluate(() => document.getElementById("canvas").focus());
    await page.keyboard.press("Tab");
    assert((await activeId(page)) !== "canvas", "Tab moves the focus off the canvas");

    // The guide button opens the guide; Escape closes it.
    await page.click("#guide-button");
    const guide = await log.waitFor(isModal, { from: size, what: "the guide" });
    assertEqual(`${guide.payload.modalKicker}|${guide.payload.modalTitle}|${guide.payload.primaryAction}`,
                "GUIDE|게임 안내|menu", "guide dialog");
    assertEqual(JSON.stringify(guide.payload.modalLines), "[]", "guide lines");
    assertEqual(await activeId(page), "modal-primary", "the guide takes the keyboard");
    await page.keyboard.press("Escape");
    await log.waitFor(isMenu, { from: guide.index + 1, what: "the menu after Escape" });
    await sleep(50);
    assertEqual(await activeId(page), "guide-button", "the keyboard goes back to the button that opened the guide");

    // The I key on the menu opens it too; its button closes it.
    const from = log.size;
    await page.keyboard.press("i");
    const again = await log.waitFor(isModal, { from, what: "the guide by the I key" });
    await page.click("#modal-primary");
    await log.waitFor(isMenu, { from: again.index + 1, what: "the menu after the guide" });
    tools.assertSameOrigin(origin);
    // The preloaded program is fetched once.
    const wasm = tools.requests.filter((u) => u.endsWith("/series_reasoning.wasm"));
    assertEqual(wasm.length, 1, "downloads of the program");
  } finally {
    await context.close();
  }
}

// A server that labels .wasm as plain bytes: streaming compilation refuses
// it, and the page compiles from the downloaded bytes instead.
async function startsWithPlainWasmType({ browser, origin, site }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    await context.route("**/series_reasoning.wasm", (route) =>
      route.fulfill({ path: path.join(site, "series_reasoning.wasm"), contentType: "application/octet-stream" }));
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    const from = log.size;
    await page.click("#start-button");
    const { payload } = await log.waitFor((p) => p.hudVisible === true, { from, what: "the first trial" });
    assertEqual(payload.leftLines[0], "단계 1", "the game runs");
  } finally {
    await context.close();
  }
}

export const tests = [
  { name: "the canvas fits the viewport at 16:10 and the overlay scales with it", fn: layoutAtViewportSizes },
  { name: "payload texts are shown as text and redrawn only when they change", fn: payloadTextsStayText },
  { name: "page buttons queue their actions and the focus follows the screens", fn: actionsAndFocus },
  { name: "the detail is shown with its own screen only, and alone when only it changed", fn: detailKeptToItsScreen },
  { name: "the menu keeps presses from the game; the guide opens and closes", fn: menuAndGuideWithTheGame },
  { name: "the program starts when the server labels .wasm as plain bytes", fn: startsWithPlainWasmType },
];
