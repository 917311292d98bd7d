// Makes the page keep working offline and keep its records: once the game's
// first screen is up (app.js sends "mirel:first-payload" and sets
// window.__mirelFirstPayloadShown), it registers the service worker (sw.js)
// and asks the browser to keep the site's storage. Waiting for the first
// screen keeps the worker's copying of the site off a slow first load.
(function () {
  "use strict";

  var done = false;

  function persistStorage() {
    var storage = navigator.storage;
    if (!storage || typeof storage.persist !== "function") return;
    var already = typeof storage.persisted === "function" ? storage.persisted() : Promise.resolve(false);
    already
      .then(function (kept) { return kept || storage.persist(); })
      .catch(function () { /* the browser decides; the records work either way */ });
  }

  function registerWorker() {
    // Service workers need a secure context (https, or 127.0.0.1 / localhost).
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    // updateViaCache "none": every check for a new version asks the server,
    // whatever the host's caching headers say.
    navigator.serviceWorker.register("sw.js", { updateViaCache: "none" })
      .then(function (registration) {
        // A page left open for days looks for a new version whenever it is
        // shown again; the new version runs from the next start.
        document.addEventListener("visibilitychange", function () {
          if (document.visibilityState === "visible") registration.update().catch(function () {});
        });
      })
      .catch(function () { /* the page works as before without one */ });
  }

  function start() {
    if (done) return;
    done = true;
    window.removeEventListener("mirel:first-payload", start);
    // Out of the game's frame that showed the payload.
    setTimeout(function () {
      persistStorage();
      registerWorker();
    }, 0);
  }

  if (window.__mirelFirstPayloadShown) start();
  else window.addEventListener("mirel:first-payload", start);
})();

// "홈 화면에 추가": putting the game on the home screen, in the way the
// browser has.
//   - Chromium browsers (Chrome, Samsung Internet, Edge) offer their own
//     prompt with `beforeinstallprompt`, often a while after the page
//     opened: the menu's button shows once it has come, and opens that
//     prompt. After the player said no to it (the prompt can be shown only
//     once) the button opens the steps for that browser's menu instead.
//   - Safari on an iPhone or iPad and Firefox on a phone have no prompt: the
//     button opens a short dialog with the browser's steps. On an iPhone or
//     iPad the game on the home screen keeps records of its own, apart from
//     Safari's, so the steps say how to carry them over.
//   - Opened from the home screen (display-mode standalone) nothing shows.
//   - KakaoTalk's own browser can neither install the page nor share its
//     records with the phone's browser: the menu says how to open the page
//     in Chrome, Samsung Internet or Safari instead.
// The dialog behaves like the page's other dialogs: the focus moves into it
// and stays there, Escape, the Back gesture and "닫기" close it, the focus
// goes back to the button, everything under it is inert meanwhile, and a
// live region says it opened.
(function () {
  "use strict";

  var TEXTS = {
    opened: "홈 화면에 추가하는 방법을 열었습니다. 닫으려면 Esc 키를 누르세요.",
    added: "홈 화면에 추가했습니다.",
    iphone: "아래쪽 공유 단추를 누르고 '홈 화면에 추가'를 고르세요",
    ipad: "위쪽 공유 단추를 누르고 '홈 화면에 추가'를 고르세요",
    ownRecords: "홈 화면에 추가한 게임은 기록을 따로 보관합니다. 지금까지의 기록을 옮기려면 " +
      "여기서 '기록 내려받기'로 파일을 받은 뒤, 홈 화면의 게임에서 '기록 가져오기'로 그 파일을 고르세요.",
    firefox: "화면의 ⋮ 단추(메뉴)를 누르고 '설치' 또는 '홈 화면에 추가'를 고르세요",
    samsung: "아래쪽 ≡ 단추(메뉴)를 누르고 '현재 페이지 추가'에서 '홈 화면'을 고르세요",
    chrome: "오른쪽 위 ⋮ 단추(메뉴)를 누르고 '홈 화면에 추가' 또는 '앱 설치'를 고르세요",
    edge: "아래쪽 … 단추(메뉴)를 누르고 '휴대폰에 추가'를 고르세요",
    computer: "브라우저 메뉴(오른쪽 위의 ⋮ 또는 … 단추)를 누르고 '설치'가 들어간 항목을 고르세요",
    kakao: "카카오톡 안에서 연 화면에서는 게임을 홈 화면에 추가할 수 없고, 기록도 휴대전화의 브라우저와 " +
      "따로 저장됩니다. 화면 오른쪽 위나 아래의 ⋮ 또는 … 단추를 누르고 '다른 브라우저로 열기'를 골라 " +
      "크롬, 삼성 인터넷 또는 사파리에서 열어 주세요.",
  };

  var byId = function (id) { return document.getElementById(id); };
  var button = byId("install-button");
  var dialog = byId("install-dialog");
  var steps = byId("install-steps");
  var closeButton = byId("install-close");
  var live = byId("install-live");
  var inApp = byId("menu-inapp");
  var status = byId("menu-status");
  if (!button || !dialog || !steps || !closeButton || !live) return;

  var ua = navigator.userAgent || "";
  var mobile = /Android|Mobi/i.test(ua);
  // iPadOS asks for the desktop site: a Mac with a touch screen is an iPad.
  var ipad = /iPad/.test(ua) || (/Macintosh/.test(ua) && (navigator.maxTouchPoints || 0) > 1);
  var iphone = /iPhone|iPod/.test(ua);

  function standalone() {
    try {
      if (window.matchMedia && window.matchMedia("(display-mode: standalone)").matches) return true;
    } catch (e) { /* no media queries */ }
    return navigator.standalone === true;
  }

  // The steps for this browser, or "" where it has no home screen to add to
  // (a computer's Firefox or Safari). A computer's Chrome or Edge installs
  // the game as an app of its own, from its menu.
  function browserSteps() {
    if (iphone) return TEXTS.iphone;
    if (ipad) return TEXTS.ipad;
    if (/SamsungBrowser/.test(ua)) return TEXTS.samsung;
    if (/Firefox\//.test(ua)) return mobile ? TEXTS.firefox : "";
    if (/EdgA?\//.test(ua) && mobile) return TEXTS.edge;
    if (/Chrome\//.test(ua)) return mobile ? TEXTS.chrome : TEXTS.computer;
    return "";
  }

  var prompt = null;        // the browser's install prompt, while it can be shown
  var promptRefused = false;

  function show(visible) {
    button.hidden = !visible;
  }

  // What the menu offers, by where the page runs.
  if (standalone()) {
    show(false);
  } else if (/KAKAOTALK/i.test(ua)) {
    if (inApp) {
      setWords(inApp, TEXTS.kakao);
      inApp.hidden = false;
    }
  } else {
    // Safari and Firefox, which never offer a prompt, show the steps from
    // the start; Chromium browsers wait for their prompt.
    if (iphone || ipad || (/Firefox\//.test(ua) && mobile)) show(true);
    window.addEventListener("beforeinstallprompt", function (e) {
      if (standalone()) return;
      e.preventDefault();
      prompt = e;
      show(true);
    });
  }

  window.addEventListener("appinstalled", function () {
    prompt = null;
    show(false);
  });

  button.addEventListener("click", function () {
    if (prompt && !promptRefused) {
      var offered = prompt;
      prompt = null;
      var asked;
      try {
        asked = Promise.resolve(offered.prompt()).then(function () { return offered.userChoice; });
      } catch (e) {
        asked = Promise.reject(e);
      }
      asked.then(function (choice) {
        if (choice && choice.outcome === "accepted") {
          show(false);
          if (status) status.textContent = TEXTS.added;
        } else {
          promptRefused = true;
        }
      }, function () {
        promptRefused = true;
      });
      return;
    }
    open();
  });

  // ------------------------------------------------------------ the dialog
  var madeInert = [];
  var opener = null;
  var announce = 0;
  var historyEntry = false;   // an entry of the dialog's own, for the Back gesture

  function isOpen() {
    return !dialog.hidden;
  }

  // `text` into `el` with its words holding a bracket or a quotation mark
  // ("단추(메뉴)를") kept whole, as app.js does for the guide; the plain
  // text where app.js did not load.
  function setWords(el, text) {
    if (typeof window.__mirelSetWords === "function") window.__mirelSetWords(el, text);
    else el.textContent = text;
  }

  function fill() {
    var lines = [browserSteps() || TEXTS.computer];
    if (iphone || ipad) lines.push(TEXTS.ownRecords);
    steps.replaceChildren.apply(steps, lines.map(function (text, i) {
      var p = document.createElement("p");
      p.className = i === 0 ? "install-step" : "install-note";
      setWords(p, text);
      return p;
    }));
  }

  function open() {
    if (isOpen()) return;
    fill();
    opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
      ? document.activeElement : button;
    madeInert = [];
    Array.prototype.forEach.call(document.body.children, function (el) {
      if (el === dialog || el.tagName === "SCRIPT" || el.inert) return;
      el.inert = true;
      madeInert.push(el);
    });
    dialog.hidden = false;
    dialog.scrollTop = 0;
    try {
      closeButton.focus({ preventScroll: true });
    } catch (e) {
      closeButton.focus();
    }
    try {
      history.pushState({ mirelInstallSteps: true }, "");
      historyEntry = true;
    } catch (e) { /* no history here */ }
    live.textContent = "";
    clearTimeout(announce);
    announce = setTimeout(function () { if (isOpen()) live.textContent = TEXTS.opened; }, 100);
  }

  // `fromHistory`: the Back gesture closed it, its history entry is gone.
  function close(fromHistory) {
    if (!isOpen()) return;
    clearTimeout(announce);
    live.textContent = "";
    dialog.hidden = true;
    madeInert.forEach(function (el) { el.inert = false; });
    madeInert = [];
    if (historyEntry && !fromHistory) {
      var state = history.state;
      if (state && typeof state === "object" && state.mirelInstallSteps === true) history.back();
    }
    historyEntry = false;
    var back = opener;
    opener = null;
    if (back && back.isConnected && !back.closest("[hidden]")) {
      try {
        back.focus({ preventScroll: true });
      } catch (e) {
        back.focus();
      }
    }
  }

  window.addEventListener("popstate", function () {
    if (isOpen()) close(true);
  });

  closeButton.addEventListener("click", function () { close(false); });
  dialog.addEventListener("keydown", function (e) {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close(false);
    } else if (e.key === "Tab") {
      // One button: Tab stays on it.
      e.preventDefault();
      closeButton.focus();
    }
  });
  // A press on the dimmed backdrop keeps the focus in the dialog.
  dialog.addEventListener("mousedown", function (e) {
    if (!(e.target instanceof Element) || !e.target.closest("button")) e.preventDefault();
  });

  window.__mirelInstallDialog = { open: open, close: function () { close(false); }, isOpen: isOpen };
})();
