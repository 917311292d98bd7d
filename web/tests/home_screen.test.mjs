// "홈 화면에 추가" and the guide's words for a newcomer: the menu's button by
// browser (the browser's own prompt where one is offered, the steps where
// none is, nothing in the game opened from the home screen), the steps
// dialog as the page's other dialogs behave, KakaoTalk's own browser told
// how to open the page elsewhere, and the guide speaking of practice,
// records, where they are kept, bringing them in and the home screen.
import { assert, assertEqual, instrument, openGame, isModal, isMenu, activeId, sleep, AXE_PATH } from "./harness.mjs";

const PHONE = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true };
const UA = {
  androidChrome: "Mozilla/5.0 (Linux; Android 14; SM-S918N) AppleWebKit/537.36 (KHTML, like Gecko) " +
    "Chrome/126.0.0.0 Mobile Safari/537.36",
  iphoneSafari: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) " +
    "Version/17.5 Mobile/15E148 Safari/604.1",
  ipadSafari: "Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) " +
    "Version/17.5 Mobile/15E148 Safari/604.1",
  androidFirefox: "Mozilla/5.0 (Android 14; Mobile; rv:127.0) Gecko/127.0 Firefox/127.0",
  desktopFirefox: "Mozilla/5.0 (X11; Linux x86_64; rv:127.0) Gecko/20100101 Firefox/127.0",
  kakaoAndroid: "Mozilla/5.0 (Linux; Android 14; SM-S918N; wv) AppleWebKit/537.36 (KHTML, like Gecko) " +
    "Version/4.0 Chrome/126.0.0.0 Mobile Safari/537.36;KAKAOTALK 2410440",
};
const IPHONE_STEPS = "아래쪽 공유 단추를 누르고 '홈 화면에 추가'를 고르세요";

async function withPage(browser, options, fn, { standalone = false } = {}) {
  const context = await browser.newContext(options);
  try {
    const tools = await instrument(context);
    const page = await context.newPage();
    if (standalone) {
      // The page opened from the home screen: "(display-mode: standalone)"
      // matches (this Chromium's media emulation has no display-mode).
      await page.addInitScript(() => {
        const original = window.matchMedia.bind(window);
        window.matchMedia = (query) => {
          const standaloneQuery = /\(\s*display-mode\s*:\s*standalone\s*\)/.test(query);
          if (!standaloneQuery) return original(query);
          const list = original("all");
          return Object.create(list, { matches: { value: true }, media: { value: query } });
        };
      });
    }
    await fn(page, tools);
  } finally {
    await context.close();
  }
}

// A browser's install prompt, as Chromium hands it to the page: the test's
// prompt() counts its calls in window.__prompts and the player's answer is
// `outcome`. Resolves to whether the page kept the browser's own banner
// back (preventDefault).
const offerPrompt = (page, outcome) => page.evaluate((answer) => {
  const e = new Event("beforeinstallprompt", { cancelable: true });
  window.__prompts = window.__prompts || 0;
  e.prompt = () => { window.__prompts += 1; return Promise.resolve(); };
  e.userChoice = Promise.resolve({ outcome: answer, platform: "web" });
  window.dispatchEvent(e);
  return e.defaultPrevented;
}, outcome);

const installButton = (page) => page.evaluate(() => {
  const b = document.getElementById("install-button");
  const r = b.getBoundingClientRect();
  const other = document.getElementById("download-button").getBoundingClientRect();
  return { hidden: b.hidden || r.width === 0, text: b.textContent, width: r.width, height: r.height,
           otherHeight: other.height, tabIndex: b.tabIndex };
});

const dialogState = (page) => page.evaluate(() => {
  const d = document.getElementById("install-dialog");
  return { open: !d.hidden, text: document.getElementById("install-steps").innerText,
           live: document.getElementById("install-live").textContent,
           menuInert: document.getElementById("menu").inert, focus: document.activeElement.id };
});

async function audit(page, what) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ url: AXE_PATH });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  assertEqual(JSON.stringify(violations), "[]", `axe-core violations in ${what}`);
}

// Tab from the menu's download button reaches the install button next.
async function tabReachesInstall(page) {
  await page.focus("#download-button");
  await page.keyboard.press("Tab");
  assertEqual(await activeId(page), "install-button", "the install button follows in the Tab order");
}

async function expectOpenDialog(page, what) {
  await page.waitForFunction(() => !document.getElementById("install-dialog").hidden);
  await sleep(200);
  const d = await dialogState(page);
  assert(d.open, `${what}: the steps are open`);
  assertEqual(d.focus, "install-close", `${what}: the dialog's button has the keyboard`);
  assert(d.menuInert, `${what}: the menu under the dialog is inert`);
  assert(d.live !== "", `${what}: the live region says the dialog opened`);
  return d;
}

// ---------------------------------------------------------------- Chromium's prompt

async function promptWhereOffered({ browser, origin }) {
  for (const outcome of ["dismissed", "accepted"]) {
    await withPage(browser, { ...PHONE, userAgent: UA.androidChrome }, async (page, tools) => {
      await openGame(page, tools, origin);
      // No prompt yet: no button.
      assert((await installButton(page)).hidden, "no install button before the browser offers its prompt");
      // The prompt comes late, with the menu up.
      await sleep(300);
      assert(await offerPrompt(page, outcome), "the page keeps the browser's own banner back");
      const b = await installButton(page);
      assert(!b.hidden, "the button shows once the prompt has come");
      assertEqual(b.text, "홈 화면에 추가", "the button's label");
      assert(b.height >= 48 && b.height >= b.otherHeight - 1, `the button is as large as the menu's others: ${b.height}`);
      await tabReachesInstall(page);
      await page.tap("#install-button");
      await page.waitForFunction(() => window.__prompts === 1);
      await sleep(100);
      assert(!(await dialogState(page)).open, "the browser's prompt, not the steps");
      if (outcome === "accepted") {
        await page.waitForFunction(() => document.getElementById("install-button").hidden);
        assertEqual(await page.evaluate(() => document.getElementById("menu-status").textContent),
                    "홈 화면에 추가했습니다.", "the menu says it was added");
        return;
      }
      // Said no to: the button now opens the steps for the browser's menu.
      await page.tap("#install-button");
      const d = await expectOpenDialog(page, "after a no");
      assert(d.text.includes("⋮") && d.text.includes("홈 화면에 추가"), `Chrome's steps: ${d.text}`);
      assertEqual(await page.evaluate(() => window.__prompts), 1, "the prompt is not asked for again");
      // Escape closes it and the focus goes back to the button.
      await page.keyboard.press("Escape");
      assert(!(await dialogState(page)).open, "Escape closes the steps");
      assertEqual(await activeId(page), "install-button", "the focus goes back to the button");
      // The Back gesture closes it too, and the page stays.
      const url = page.url();
      await page.tap("#install-button");
      await expectOpenDialog(page, "opened again");
      await page.goBack();
      await page.waitForFunction(() => document.getElementById("install-dialog").hidden);
      assertEqual(page.url(), url, "Back closes the steps without leaving the page");
      assert(!(await page.evaluate(() => document.getElementById("menu").inert)), "the menu is usable again");
      // "닫기" closes it, and leaves no history entry behind.
      const length = await page.evaluate(() => history.length);
      await page.tap("#install-button");
      await expectOpenDialog(page, "opened a third time");
      await page.tap("#install-close");
      await page.waitForFunction(() => document.getElementById("install-dialog").hidden);
      await sleep(200);
      assert(await page.evaluate(() => history.state === null || history.state.mirelInstallSteps !== true),
             "closing takes the dialog's history entry back");
      assert((await page.evaluate(() => history.length)) <= length + 1, "no entries pile up");
    });
  }
}

// ---------------------------------------------------------------- other browsers

async function stepsWhereNoPrompt({ browser, origin }) {
  const cases = [
    { what: "Safari on an iPhone", ua: UA.iphoneSafari, steps: IPHONE_STEPS, records: true },
    { what: "Safari on an iPad", ua: UA.ipadSafari, steps: "위쪽 공유 단추", records: true },
    { what: "Firefox on a phone", ua: UA.androidFirefox, steps: "⋮", records: false },
    { what: "Firefox on a computer", ua: UA.desktopFirefox, steps: null },
  ];
  for (const c of cases) {
    const options = c.ua === UA.desktopFirefox ? { viewport: { width: 1440, height: 900 }, userAgent: c.ua }
                                                : { ...PHONE, userAgent: c.ua };
    await withPage(browser, options, async (page, tools) => {
      await openGame(page, tools, origin);
      const b = await installButton(page);
      if (c.steps === null) {
        assert(b.hidden, `${c.what}: no button where there is no home screen`);
        return;
      }
      assert(!b.hidden, `${c.what}: the button shows without a prompt`);
      await tabReachesInstall(page);
      if (options.hasTouch) await page.tap("#install-button");
      else await page.click("#install-button");
      const d = await expectOpenDialog(page, c.what);
      assert(d.text.includes(c.steps), `${c.what}: the browser's steps, got ${d.text}`);
      assertEqual(d.text.includes("기록 내려받기") && d.text.includes("기록 가져오기"), c.records,
                  `${c.what}: how the home screen's own records are carried over`);
      if (c.ua === UA.iphoneSafari) await audit(page, "the steps dialog");
      // Tab stays in the dialog.
      await page.keyboard.press("Tab");
      assertEqual(await activeId(page), "install-close", `${c.what}: Tab stays in the dialog`);
      await page.keyboard.press("Escape");
      assert(!(await dialogState(page)).open, `${c.what}: Escape closes`);
      assertEqual(await activeId(page), "install-button", `${c.what}: the focus goes back`);
    });
  }
}

async function nothingInTheInstalledApp({ browser, origin }) {
  for (const ua of [UA.androidChrome, UA.iphoneSafari]) {
    await withPage(browser, { ...PHONE, userAgent: ua }, async (page, tools) => {
      await openGame(page, tools, origin);
      assert(await page.evaluate(() => matchMedia("(display-mode: standalone)").matches), "standalone emulated");
      await offerPrompt(page, "dismissed");
      await sleep(100);
      assert((await installButton(page)).hidden, `no install button in the installed app (${ua.slice(13, 30)})`);
      assert(await page.evaluate(() => document.getElementById("menu-inapp").hidden), "no in-app notice");
    }, { standalone: true });
  }
}

async function kakaoTalkSaysWhereToOpen({ browser, origin }) {
  await withPage(browser, { ...PHONE, userAgent: UA.kakaoAndroid }, async (page, tools) => {
    await openGame(page, tools, origin);
    await offerPrompt(page, "dismissed");
    await sleep(100);
    assert((await installButton(page)).hidden, "no install button inside KakaoTalk");
    const notice = await page.evaluate(() => {
      const p = document.getElementById("menu-inapp");
      const r = p.getBoundingClientRect();
      return { hidden: p.hidden, text: p.textContent, right: r.right, height: r.height };
    });
    assert(!notice.hidden && notice.height > 0, "the menu says how to open the page elsewhere");
    for (const word of ["크롬", "삼성 인터넷", "사파리", "다른 브라우저로 열기"]) {
      assert(notice.text.includes(word), `the notice names ${word}: ${notice.text}`);
    }
    assert(notice.right <= 412, `the notice fits the screen: ${notice.right}`);
  });
}

// ---------------------------------------------------------------- the guide

async function guideForANewcomer({ browser, origin }) {
  await withPage(browser, PHONE, async (page, tools) => {
    const log = await openGame(page, tools, origin);
    const from = log.size;
    await page.tap("#guide-button");
    const guide = await log.waitFor(isModal, { from, what: "the guide" });
    const text = await page.evaluate(() => document.getElementById("modal-guide").innerText);
    // The game's own lines first, as they are.
    const own = guide.payload.guideLines.filter((l) => l.trim() !== "").map((l) => l.replace(/^- /, "").trim());
    let at = 0;
    for (const line of own) {
      const i = text.indexOf(line, at);
      assert(i >= at, `the guide's own line in its place: "${line}"`);
      at = i + line.length;
    }
    const added = text.slice(at);
    // Then what a newcomer needs: practice, records and the report, where
    // they are kept, bringing them in, the home screen.
    for (const words of ["연습하기", "나의 기록", "보고서", "이 브라우저", "기록 내려받기", "기록 가져오기", "홈 화면에 추가"]) {
      assert(added.includes(words), `the guide speaks of "${words}"`);
    }
    assert(/버튼이나 Esc 키로 안내를 닫습니다\.\s*$/.test(text), "the closing line stays last");
    await page.keyboard.press("Escape");
    await log.waitFor(isMenu, { from: guide.index + 1, what: "the menu after the guide" });
  });
}

export const tests = [
  { name: "home screen: the browser's prompt once offered, then its steps", fn: promptWhereOffered },
  { name: "home screen: the steps where no prompt is offered", fn: stepsWhereNoPrompt },
  { name: "home screen: nothing in the installed app", fn: nothingInTheInstalledApp },
  { name: "home screen: KakaoTalk's browser says where to open the page", fn: kakaoTalkSaysWhereToOpen },
  { name: "the guide speaks of practice, records and the home screen", fn: guideForANewcomer },
];
