// Firefox and WebKit for the browser tests, behind one small page object so
// that a scenario is written once for both:
//   page.goto(url), page.reload()      resolve once the page has loaded
//   page.evaluate(fn, arg)             runs fn(arg) in the page (an async fn
//                                      is waited for); resolves to its result
//                                      as JSON data
//   page.click(selector, n = 0)        a real click on the n-th element the
//                                      CSS selector finds
//   page.setViewport(width, height)    resolves to the page's size after it
//                                      { width, height } (a window has a
//                                      smallest size of its own)
//   engine.close()                     ends the browser (Firefox: the test's
//                                      context) and all it started
//
// Firefox: Debian's firefox-esr, headless, driven by puppeteer-core over
// WebDriver BiDi, a fresh profile each run and a fresh context each test.
// WebKit: Debian's WebKitWebDriver (webkit2gtk-driver) starting WebKitGTK's
// MiniBrowser in an Xvfb screen of its own, spoken to as classic WebDriver
// over HTTP. MiniBrowser under automation keeps its data for the session
// only, so every launch starts with an empty profile too.
import fs from "node:fs";
import net from "node:net";
import { spawn } from "node:child_process";

export const FIREFOX = process.env.MIREL_FIREFOX || "/usr/bin/firefox-esr";
export const WEBKIT_DRIVER = process.env.MIREL_WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";
export const MINIBROWSER = process.env.MIREL_MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const XVFB = "/usr/bin/Xvfb";
const INSTALL = "scripts/web.sh deps (or ./test) installs it";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function need(file, what) {
  if (!fs.existsSync(file)) throw new Error(`${what} is not installed (no ${file}); ${INSTALL}`);
}

// ---------------------------------------------------------------- Firefox

// One Firefox for the tests of a run, started by the first that needs it
// (a start takes seconds, most of a short test's time on a busy machine);
// each test gets a user context of its own in it, whose storage, caches and
// service workers no other context sees. A Firefox that went away is started
// again. closeEngines() ends it.
let firefox = null;

function sharedFirefox() {
  if (!firefox) {
    firefox = import("puppeteer-core").then(({ default: puppeteer }) => puppeteer.launch({
      browser: "firefox",
      protocol: "webDriverBiDi",
      executablePath: FIREFOX,
      headless: true,
    }));
    firefox.catch(() => { firefox = null; });
  }
  const started = firefox;
  return started.then((browser) => {
    if (browser.connected) return browser;
    if (firefox === started) firefox = null;
    return sharedFirefox();
  });
}

export async function launchFirefox({ width = 1280, height = 800 } = {}) {
  need(FIREFOX, "Debian's firefox-esr");
  const context = await (await sharedFirefox()).createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({ width, height });
    return {
      name: "Firefox",
      page: {
        goto: (url) => page.goto(url, { waitUntil: "load" }).then(() => {}),
        reload: () => page.reload({ waitUntil: "load" }).then(() => {}),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        async click(selector, n = 0) {
          const found = await page.$$(selector);
          if (!found[n]) throw new Error(`no element ${n} of ${selector} (found ${found.length})`);
          await found[n].click();
        },
        async setViewport(w, h) {
          await page.setViewport({ width: w, height: h });
          return page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
        },
      },
      close: () => context.close(),
    };
  } catch (err) {
    await context.close().catch(() => {});
    throw err;
  }
}

// Ends the shared Firefox, if one was started.
export async function closeEngines() {
  const started = firefox;
  firefox = null;
  if (started) await started.then((browser) => browser.close(), () => {});
}

// ---------------------------------------------------------------- WebKit

// Starts a process in a group of its own, so that ending the group ends
// whatever it started too (the driver starts MiniBrowser and its helpers).
// Groups still running when the tests' process exits (a test given up on)
// are killed then.
const groups = new Set();
process.on("exit", () => {
  for (const pid of groups) {
    try { process.kill(-pid, "SIGKILL"); } catch (e) { /* gone meanwhile */ }
  }
});

function startGroup(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, ...options });
  if (child.pid) groups.add(child.pid);
  child.exited = new Promise((resolve) => child.once("exit", () => { groups.delete(child.pid); resolve(); }));
  child.endGroup = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    try { process.kill(-child.pid, "SIGTERM"); } catch (e) { return; }
    const late = await Promise.race([child.exited.then(() => false), sleep(3000).then(() => true)]);
    if (late) { try { process.kill(-child.pid, "SIGKILL"); } catch (e) { /* gone meanwhile */ } }
  };
  return child;
}

// An Xvfb screen on a display number Xvfb picks itself (-displayfd), so that
// screens of tests running at once never meet; resolves to { display, end }.
async function startXvfb() {
  const xvfb = startGroup(XVFB, ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                          { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let said = "";
  xvfb.stderr.on("data", (d) => { said = (said + d).slice(-2000); });
  const display = await new Promise((resolve, reject) => {
    let number = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display in 10 s: ${said}`)), 10000);
    xvfb.once("error", (err) => { clearTimeout(timer); reject(err); });
    xvfb.once("exit", () => { clearTimeout(timer); reject(new Error(`Xvfb ended: ${said}`)); });
    xvfb.stdio[3].on("data", (d) => {
      number += d;
      if (number.endsWith("\n")) { clearTimeout(timer); resolve(":" + number.trim()); }
    });
  }).catch(async (err) => { await xvfb.endGroup(); throw err; });
  return { display, end: xvfb.endGroup };
}

// Waits (at most `ms`) until process `pid` has no child left.
async function childrenEnded(pid, ms) {
  const file = `/proc/${pid}/task/${pid}/children`;
  for (let waited = 0; waited < ms; waited += 50) {
    let children;
    try { children = fs.readFileSync(file, "utf8").trim(); } catch (e) { return; }
    if (children === "") return;
    await sleep(50);
  }
}

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.once("error", reject);
  server.listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

// One WebDriver command; resolves to its value, or throws the driver's error.
async function command(base, method, route, body) {
  const answer = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await answer.json().catch(() => ({}));
  if (!answer.ok) {
    const v = reply.value || {};
    throw new Error(`WebDriver ${method} ${route}: ${v.error || answer.status}: ${v.message || ""}`);
  }
  return reply.value;
}

export async function launchWebKit({ width = 1280, height = 800 } = {}) {
  need(WEBKIT_DRIVER, "Debian's webkit2gtk-driver (WebKitWebDriver)");
  need(MINIBROWSER, "WebKitGTK's MiniBrowser (libwebkit2gtk-4.1-0)");
  need(XVFB, "Xvfb (Debian's xvfb)");
  const ends = [];
  const endAll = async () => {
    for (const end of ends.reverse()) await end().catch(() => {});
  };
  try {
    const screen = await startXvfb();
    ends.push(screen.end);
    const port = await freePort();
    const driver = startGroup(WEBKIT_DRIVER, [`--port=${port}`, "--host=127.0.0.1"],
                              { env: { ...process.env, DISPLAY: screen.display }, stdio: ["ignore", "ignore", "pipe"] });
    let driverSaid = "";
    driver.stderr.on("data", (d) => { driverSaid = (driverSaid + d).slice(-2000); });
    ends.push(driver.endGroup);
    const base = `http://127.0.0.1:${port}`;
    for (let waited = 0; ; waited += 50) {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${driverSaid}`);
      if (await fetch(base + "/status").then(() => true, () => false)) break;
      if (waited > 10000) throw new Error(`WebKitWebDriver did not answer in 10 s: ${driverSaid}`);
      await sleep(50);
    }
    const session = await command(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] } } },
    });
    const at = `/session/${session.sessionId}`;
    // The driver ends its MiniBrowser with the session; it is given the time
    // to see it end (and reap it) before the driver itself is ended.
    ends.push(async () => {
      await command(base, "DELETE", at);
      await childrenEnded(driver.pid, 5000);
    });
    const wd = (method, route, body) => command(base, method, at + route, body);
    await wd("POST", "/timeouts", { script: 60000, pageLoad: 60000 });

    const page = {
      goto: (url) => wd("POST", "/url", { url }).then(() => {}),
      reload: () => wd("POST", "/refresh", {}).then(() => {}),
      // fn's source runs in the page with its argument as JSON; a thrown
      // error comes back as one.
      async evaluate(fn, arg) {
        const script = `const done = arguments[arguments.length - 1];
          Promise.resolve().then(() => (${fn})(arguments[0]))
            .then((value) => done({ value: value === undefined ? null : value }),
                  (e) => done({ error: String(e && e.stack ? e.message + "\\n" + e.stack : e) }));`;
        const result = await wd("POST", "/execute/async", { script, args: [arg === undefined ? null : arg] });
        if (result && result.error !== undefined) throw new Error(`in WebKit's page: ${result.error}`);
        return result ? result.value : null;
      },
      async click(selector, n = 0) {
        const found = await wd("POST", "/elements", { using: "css selector", value: selector });
        if (!found[n]) throw new Error(`no element ${n} of ${selector} (found ${found.length})`);
        await wd("POST", `/element/${Object.values(found[n])[0]}/click`, {});
      },
      // The window is sized so that the page gets (as near as the window
      // allows) the size asked for.
      async setViewport(w, h) {
        const inner = () => page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
        await wd("POST", "/window/rect", { width: w, height: h });
        const got = await inner();
        await wd("POST", "/window/rect", { width: 2 * w - got.width, height: 2 * h - got.height });
        await sleep(200);
        return inner();
      },
    };
    await page.setViewport(width, height);
    return { name: "WebKit", page, close: endAll };
  } catch (err) {
    await endAll();
    throw err;
  }
}
