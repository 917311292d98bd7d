// The hosting page of the browser build.
//
// The game (series_reasoning.js + .wasm) draws only shapes on the canvas and,
// whenever its picture changes, hands this page a JSON description of what to
// show (setState). The page draws the menu, the top bar, the feedback toast,
// the dialogs and every text over the canvas, and queues the words of the
// buttons it shows ("start", "next", "menu"); the game takes one per frame
// (consumeAction). Payload texts are only ever put into the page with
// textContent. The game stops its frame loop while nothing moves; the page
// wakes it for everything that could need a frame (see wakeGame).
(function () {
  "use strict";

  var GAME_WIDTH = 1440;
  var GAME_HEIGHT = 900;
  var LOG_FILE = "/persistent/session_logs/orvel_52_series_reasoning_sessions.csv";

  var byId = function (id) { return document.getElementById(id); };
  var canvas = byId("canvas");
  var stage = byId("stage");
  var layer = byId("layer");
  var ui = {
    hud: byId("hud"),
    hudLeft: byId("hud-left"),
    hudCenter: byId("hud-center"),
    hudRight: byId("hud-right"),
    blocks: byId("blocks"),
    toast: byId("toast"),
    shield: byId("shield"),
    menu: byId("menu"),
    start: byId("start-button"),
    guide: byId("guide-button"),
    download: byId("download-button"),
    menuStatus: byId("menu-status"),
    modal: byId("modal"),
    kicker: byId("modal-kicker"),
    title: byId("modal-title"),
    body: byId("modal-body"),
    lines: byId("modal-lines"),
    primary: byId("modal-primary"),
    secondary: byId("modal-secondary"),
    loading: byId("loading"),
    loadingText: byId("loading-text"),
  };

  // ------------------------------------------------------------ scale
  // The canvas and the game-pixel layer share one factor: stage width / 1440.
  var scale = 1;
  function updateScale() {
    var rect = stage.getBoundingClientRect();
    scale = rect.width > 0 ? rect.width / GAME_WIDTH : 1;
    layer.style.setProperty("--scale", String(scale));
  }
  updateScale();
  if (typeof ResizeObserver === "function") {
    new ResizeObserver(updateScale).observe(stage);
  }
  window.addEventListener("resize", updateScale);

  // ------------------------------------------------------------ pointer metrics
  // The game maps a touch through these numbers (client pixels); they are
  // renewed in the capture phase, before the game's own listeners see the press.
  function metricsFor(clientX, clientY) {
    var r = canvas.getBoundingClientRect();
    var m = {
      left: r.left,
      top: r.top,
      width: r.width,
      height: r.height,
      viewportWidth: window.innerWidth,
      viewportHeight: window.innerHeight,
    };
    if (typeof clientX === "number" && typeof clientY === "number") {
      m.clientX = clientX;
      m.clientY = clientY;
    }
    return m;
  }
  window.__mirelCanvasMetrics = metricsFor();

  canvas.addEventListener("pointerdown", function (e) {
    window.__mirelCanvasMetrics = metricsFor(e.clientX, e.clientY);
    // A press on the canvas gives it the keyboard too.
    if (document.activeElement !== canvas) focusCanvas();
  }, { capture: true });

  canvas.addEventListener("touchstart", function (e) {
    var t = e.changedTouches && e.changedTouches[0];
    if (t) window.__mirelCanvasMetrics = metricsFor(t.clientX, t.clientY);
  }, { capture: true, passive: true });

  window.addEventListener("resize", function () {
    window.__mirelCanvasMetrics = metricsFor();
  });

  // ------------------------------------------------------------ keyboard
  // The game listens for keys on the canvas and keeps every key it sees from
  // the browser. Keys it has no use for (Tab, function keys, shortcuts) are
  // stopped before they reach it, so the browser can still move the focus,
  // reload and zoom.
  window.addEventListener("keydown", passBrowserKeys, true);
  window.addEventListener("keyup", passBrowserKeys, true);
  function passBrowserKeys(e) {
    if (e.target !== canvas) return;
    if (e.key === "Tab" || /^F\d+$/.test(e.key) || e.ctrlKey || e.metaKey || e.altKey) {
      e.stopPropagation();
    }
  }

  // The canvas shows a focus frame only while the player uses the keyboard.
  window.addEventListener("pointerdown", function () {
    document.documentElement.dataset.input = "pointer";
  }, true);
  window.addEventListener("keydown", function () {
    document.documentElement.dataset.input = "keys";
  }, true);

  function focusCanvas() {
    try {
      canvas.focus({ preventScroll: true });
    } catch (e) {
      canvas.focus();
    }
  }

  // ------------------------------------------------------------ waking the game
  // While nothing moves (no answer message running, no input) the game stops
  // its frame loop, so an idle page costs next to nothing. Whatever could need
  // a frame starts it again: input on the canvas (keys, presses, touches, the
  // wheel), a queued button action, a resize, the tab shown again, a focus
  // change. Waking a running game is harmless. Before the program has started
  // (or after it ended) there is nothing to wake.
  function wakeGame() {
    var M = window.Module;
    if (!M || typeof M._mirel_wake !== "function") return;
    try {
      M._mirel_wake();
    } catch (e) { /* the program is not running */ }
  }

  ["keydown", "keyup", "mousedown", "mouseup", "pointerdown", "pointerup", "touchstart", "touchend",
   "touchcancel", "wheel", "focus", "blur"].forEach(function (type) {
    canvas.addEventListener(type, wakeGame, { capture: true, passive: true });
  });
  window.addEventListener("resize", wakeGame);
  window.addEventListener("focus", wakeGame);
  window.addEventListener("blur", wakeGame);
  document.addEventListener("visibilitychange", wakeGame);

  // ------------------------------------------------------------ page object
  var actions = [];
  function queueAction(word) {
    if (typeof word === "string" && word !== "") {
      actions.push(word);
      wakeGame();
    }
  }

  var lastText = null;
  var current = null;      // the payload on display

  window.__mirelGameUi = {
    focusCanvas: focusCanvas,
    consumeAction: function () {
      if (actions.length === 0) return "";
      var word = actions.shift();
      // More queued: the game must not go idle before it has taken them.
      if (actions.length > 0) wakeGame();
      return word;
    },
    setState: function (text) {
      if (typeof text !== "string" || text === lastText) return;
      lastText = text;
      var payload;
      try {
        payload = JSON.parse(text);
      } catch (e) {
        return;
      }
      if (!payload || typeof payload !== "object") return;
      render(payload);
    },
  };

  // ------------------------------------------------------------ rendering
  function list(value) {
    return Array.isArray(value) ? value : [];
  }
  function str(value) {
    return typeof value === "string" ? value : (value === undefined || value === null ? "" : String(value));
  }
  function num(value) {
    return typeof value === "number" && isFinite(value) ? value : null;
  }

  function fillLines(container, lines, tag, className) {
    container.replaceChildren();
    list(lines).forEach(function (line) {
      var el = document.createElement(tag);
      if (className) el.className = className;
      el.textContent = str(line);
      container.appendChild(el);
    });
  }

  function px(value) {
    var n = num(value);
    return n === null ? "" : n + "px";
  }

  function makeBlock(block) {
    var el = document.createElement("div");
    el.className = "block";
    el.style.left = px(block.x);
    el.style.top = px(block.y);
    el.style.width = px(block.w);
    el.style.height = px(block.h);
    if (num(block.fontSize) !== null) el.style.fontSize = px(block.fontSize);
    if (num(block.fontWeight) !== null) el.style.fontWeight = String(block.fontWeight);
    if (num(block.lineHeight) !== null) el.style.lineHeight = String(block.lineHeight);
    if (num(block.paddingX) !== null) {
      el.style.paddingLeft = px(block.paddingX);
      el.style.paddingRight = px(block.paddingX);
    }
    if (num(block.paddingY) !== null) {
      el.style.paddingTop = px(block.paddingY);
      el.style.paddingBottom = px(block.paddingY);
    }
    if (typeof block.color === "string") el.style.color = block.color;
    if (typeof block.bgColor === "string") el.style.backgroundColor = block.bgColor;
    if (typeof block.borderColor === "string") {
      el.style.border = "3px solid";
      el.style.borderColor = block.borderColor;
    }
    el.textContent = str(block.text);
    return el;
  }

  function modalKey(p) {
    return [p.modalKicker, p.modalTitle, p.primaryAction, p.secondaryAction].map(str).join("\n");
  }

  function render(p) {
    var before = current;
    current = p;
    ui.loading.hidden = true;

    // Top bar
    ui.hud.hidden = p.hudVisible !== true;
    fillLines(ui.hudLeft, p.leftLines, "div", "hud-line");
    fillLines(ui.hudRight, p.rightLines, "div", "hud-line");
    ui.hudCenter.textContent = str(p.centerLine);

    // Text boxes over the canvas
    var blocks = list(p.contentBlocks).filter(function (b) { return b && typeof b === "object"; });
    ui.blocks.replaceChildren.apply(ui.blocks, blocks.map(makeBlock));

    // Feedback
    var toast = str(p.toastText);
    if (ui.toast.textContent !== toast) ui.toast.textContent = toast;

    // Menu
    var menuWasVisible = !!(before && before.menuVisible === true);
    ui.menu.hidden = p.menuVisible !== true;
    if (p.menuVisible !== true) ui.menuStatus.textContent = "";

    // Dialog
    var modalWasVisible = !!(before && before.modalVisible === true);
    var modalVisible = p.modalVisible === true;
    ui.modal.hidden = !modalVisible;
    if (modalVisible) {
      ui.kicker.textContent = str(p.modalKicker);
      ui.title.textContent = str(p.modalTitle);
      ui.body.textContent = str(p.modalBody);
      fillLines(ui.lines, p.modalLines, "li");
      setButton(ui.primary, p.primaryAction, p.primaryLabel);
      setButton(ui.secondary, p.secondaryAction, p.secondaryLabel);
    }

    ui.shield.hidden = p.blockPointer !== true;

    // Focus: an opened dialog takes it on its main button; the menu on its
    // start button; a closed dialog gives it back to the game.
    if (modalVisible && (!modalWasVisible || modalKey(p) !== modalKey(before))) {
      ui.primary.focus();
    } else if (p.menuVisible === true && !menuWasVisible) {
      ui.start.focus();
    } else if (!modalVisible && modalWasVisible && p.menuVisible !== true) {
      focusCanvas();
    }
  }

  function setButton(button, action, label) {
    var word = str(action);
    button.hidden = word === "";
    button.dataset.action = word;
    button.textContent = str(label);
  }

  // ------------------------------------------------------------ buttons
  ui.start.addEventListener("click", function () { queueAction("start"); });
  ui.primary.addEventListener("click", function () { queueAction(ui.primary.dataset.action); });
  ui.secondary.addEventListener("click", function () { queueAction(ui.secondary.dataset.action); });

  // Escape leaves a dialog the way its "menu" button does; Tab stays inside.
  ui.modal.addEventListener("keydown", function (e) {
    if (e.key === "Escape") {
      var word = [ui.primary, ui.secondary].map(function (b) { return b.hidden ? "" : b.dataset.action; })
        .indexOf("menu") >= 0 ? "menu" : "";
      if (word) {
        e.preventDefault();
        queueAction(word);
      }
    } else if (e.key === "Tab") {
      var buttons = [ui.primary, ui.secondary].filter(function (b) { return !b.hidden; });
      if (buttons.length === 0) return;
      var i = buttons.indexOf(document.activeElement);
      var next = e.shiftKey ? (i <= 0 ? buttons.length - 1 : i - 1) : (i + 1) % buttons.length;
      e.preventDefault();
      buttons[next].focus();
    }
  });

  // A press beside the buttons of the menu or a dialog keeps the keyboard
  // where it is (on the dialog's button) instead of dropping it on the page.
  [ui.menu, ui.modal, ui.shield].forEach(function (el) {
    el.addEventListener("mousedown", function (e) {
      if (!(e.target instanceof Element) || !e.target.closest("button")) e.preventDefault();
    });
  });

  // The guide opens with the I key on the game canvas; the button sends it.
  ui.guide.addEventListener("click", function () {
    ["keydown", "keyup"].forEach(function (type) {
      var ev = new KeyboardEvent(type, { key: "i", code: "KeyI", bubbles: true, cancelable: true });
      try {
        Object.defineProperty(ev, "keyCode", { get: function () { return 73; } });
        Object.defineProperty(ev, "which", { get: function () { return 73; } });
      } catch (e) { /* the browser's own value stays */ }
      canvas.dispatchEvent(ev);
    });
  });

  ui.download.addEventListener("click", downloadRecords);

  function downloadRecords() {
    var store = window.__mirelRecords;
    var built = store ? store.csv() : Promise.resolve(null);
    built.then(function (text) {
      if (text === null) {
        ui.menuStatus.textContent = "아직 저장된 기록이 없습니다.";
        return;
      }
      var blob = new Blob([text], { type: "text/csv;charset=utf-8" });
      var url = URL.createObjectURL(blob);
      var a = document.createElement("a");
      a.href = url;
      a.download = LOG_FILE.slice(LOG_FILE.lastIndexOf("/") + 1);
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
      ui.menuStatus.textContent = "기록 파일을 내려받았습니다.";
    }, function () {
      ui.menuStatus.textContent = "기록을 읽지 못했습니다. 페이지를 새로 고쳐 주세요.";
    });
  }

  // ------------------------------------------------------------ the program
  // The record store (records_store.js) writes the session file it keeps in
  // browser storage into the program's file system before main() runs.
  function openRecords() {
    var M = window.Module;
    var store = window.__mirelRecords;
    if (!store) return;
    M.addRunDependency("mirel-records");
    store.open(M.FS, LOG_FILE).then(function () { M.removeRunDependency("mirel-records"); });
  }

  function showFailure() {
    ui.loading.hidden = false;
    ui.loadingText.textContent = "게임을 불러오지 못했습니다. 페이지를 새로 고쳐 주세요.";
  }

  // The program's WebAssembly is downloaded (the page preloads it) and
  // compiled while its JavaScript still loads; the runtime then only
  // instantiates the compiled module.
  var WASM_FILE = "series_reasoning.wasm";
  var compiled = null;
  if (typeof WebAssembly === "object" && typeof WebAssembly.compileStreaming === "function" &&
      typeof fetch === "function") {
    compiled = WebAssembly.compileStreaming(fetch(WASM_FILE, { credentials: "same-origin" }));
    compiled.catch(function () { /* handled when the runtime asks for it */ });
  }

  function instantiateWasm(imports, receive) {
    compiled
      .then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
      }, function () {
        // A server that does not label .wasm as application/wasm: compile
        // from the bytes instead.
        return fetch(WASM_FILE, { credentials: "same-origin" })
          .then(function (response) { return response.arrayBuffer(); })
          .then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
          .then(function (result) { receive(result.instance, result.module); });
      })
      .catch(showFailure);
    return {};
  }

  window.Module = {
    canvas: canvas,
    instantiateWasm: compiled ? instantiateWasm : undefined,
    preRun: [openRecords],
    onAbort: showFailure,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
  };

  // A program file that fails to load leaves the loading notice with a hint.
  window.addEventListener("error", function (e) {
    var src = e && e.target && e.target.src;
    if (typeof src === "string" && /series_reasoning\.js$/.test(src)) showFailure();
  }, true);
  document.addEventListener("DOMContentLoaded", updateScale);
})();
