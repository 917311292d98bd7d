// The hosting page of the browser build.
//
// The game (series_reasoning.js + .wasm) draws only shapes on the canvas and,
// whenever its picture changes, hands this page a JSON description of what to
// show (setState), preceded by the detail its own controls need (setDetail:
// the trial to name, the selection, the answer marks, the guide's lines, the
// summaries' review). The page draws the menu, the top bar, the feedback toast,
// the dialogs and every text over the canvas, and queues the words of the
// buttons it shows ("start", "next", "menu"); the game takes one per frame
// (consumeAction). Payload texts are only ever put into the page with
// textContent. The game stops its frame loop while nothing moves; the page
// wakes it for everything that could need a frame (see wakeGame).
//
// During a game the page adds its own "그만하기" (asked first, also for the
// Back gesture) and keeps the screen awake; a phone held upright gets the
// trial in a column of its own, without the canvas (style.css).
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
    answers: byId("answers"),
    announce: byId("announce"),
    toast: byId("toast"),
    shield: byId("shield"),
    menu: byId("menu"),
    start: byId("start-button"),
    practice: byId("practice-button"),
    continueGame: byId("continue-button"),
    lastGame: byId("menu-last-game"),
    menuFirst: byId("menu-first"),
    guide: byId("guide-button"),
    download: byId("download-button"),
    menuStatus: byId("menu-status"),
    modal: byId("modal"),
    kicker: byId("modal-kicker"),
    title: byId("modal-title"),
    body: byId("modal-body"),
    lines: byId("modal-lines"),
    review: byId("modal-review"),
    guideText: byId("modal-guide"),
    primary: byId("modal-primary"),
    secondary: byId("modal-secondary"),
    stop: byId("stop-button"),
    nextSlot: byId("next-slot"),
    next: byId("next-button"),
    slow: byId("slow-button"),
    stopDialog: byId("stop-dialog"),
    stopContinue: byId("stop-continue"),
    stopConfirm: byId("stop-confirm"),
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
    } else if (e.type === "keydown" && e.repeat) {
      // The game acts on a key's press only; a repeat of a key pressed
      // elsewhere (the "다음" button, which then gives the canvas the
      // keyboard) would reach it as a new press and answer the next trial.
      e.stopPropagation();
      e.preventDefault();
    }
  }

  // The canvas shows a focus frame only while the player uses the keyboard.
  window.addEventListener("pointerdown", function () {
    document.documentElement.dataset.input = "pointer";
  }, true);
  window.addEventListener("keydown", function () {
    document.documentElement.dataset.input = "keys";
  }, true);

  // The game's keyboard goes to the canvas; where the canvas is not shown (a
  // phone held upright lays the trial out without it) it goes to the
  // selected answer while a trial is up.
  function focusCanvas() {
    var target = canvas;
    if (canvas.getClientRects().length === 0 && trialKey !== "") {
      var at = current ? num(current.answerFocus) : null;
      target = answerButtons[at !== null && at >= 0 && at < answerBoxes.length ? at : 0] || canvas;
    }
    focusQuietly(target);
  }

  function focusQuietly(el) {
    try {
      el.focus({ preventScroll: true });
    } catch (e) {
      el.focus();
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
  var current = null;      // the payload on display, with its detail's members
  var shownPayload = null;  // the payload on display as the game gave it
  var detail = {};          // the latest detail (setDetail)
  var detailText = null;
  var detailWaiting = false;  // a new detail whose payload has not come yet
  var modalShownAt = -Infinity;  // when the dialog on display appeared
  var returnFocusTo = null;  // the menu button that opened a dialog

  // ------------------------------------------------------------ covered canvas
  // While the menu or a dialog covers the game, the game is out of the tab
  // order and keys cannot reach it.
  function coverCanvas() {
    var records = window.__mirelRecordsDialog;
    var install = window.__mirelInstallDialog;
    var over = !ui.stopDialog.hidden || !!(records && typeof records.isOpen === "function" && records.isOpen()) ||
               !!(install && typeof install.isOpen === "function" && install.isOpen());
    stage.inert = over || !ui.menu.hidden || !ui.modal.hidden;
    ui.menu.inert = over;
    ui.modal.inert = over;
  }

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
      shownPayload = payload;
      detailWaiting = false;
      render(view(payload));
      if (!window.__mirelFirstPayloadShown) { window.__mirelFirstPayloadShown = true; window.dispatchEvent(new Event("mirel:first-payload")); }
    },
    // The game hands the detail over just before the payload of the same
    // frame, so it is kept for that payload. A detail with no payload after
    // it (the selection moved, the practice hint showed) is shown with the
    // payload on display once the game's frame is over.
    setDetail: function (text) {
      if (typeof text !== "string" || text === detailText) return;
      var d;
      try {
        d = JSON.parse(text);
      } catch (e) {
        return;
      }
      if (!d || typeof d !== "object" || Array.isArray(d)) return;
      detailText = text;
      detail = d;
      detailWaiting = true;
      Promise.resolve().then(function () {
        if (!detailWaiting || !shownPayload) return;
        detailWaiting = false;
        render(view(shownPayload));
      });
    },
  };

  // ------------------------------------------------------------ the detail
  // The detail names the screen it belongs to (`screen`, the game's state).
  // It is used only with a payload of that kind of screen, so that marks, a
  // review or the guide's lines left from another screen (a detail that
  // never arrived) are not shown.
  var TRIAL_SCREENS = { playing: true, feedback: true, practice: true };
  function detailFits(p, d) {
    var screen = str(d.screen);
    var primary = str(p.primaryAction);
    if (TRIAL_SCREENS[screen] === true) {
      return p.hudVisible === true && p.modalVisible !== true && (screen !== "feedback" || str(p.toastText) !== "");
    }
    if (p.modalVisible !== true) return screen === "menu" && p.menuVisible === true;
    if (screen === "level_complete") return primary === "next";
    if (screen === "game_complete" || screen === "license") return primary === "menu" && str(p.secondaryAction) === "";
    return false;
  }

  // What the page shows: the payload's members, and the fitting detail's
  // (its trialKey, answerFocus, answerMarks, feedbackDetail, practiceHint,
  // guideLines, reviewLines); the content blocks it names in noteBlocks are
  // the practice trial's line of explanation ("role": "note").
  function view(p) {
    var v = {};
    Object.keys(p).forEach(function (k) { v[k] = p[k]; });
    if (!detailFits(p, detail)) return v;
    Object.keys(detail).forEach(function (k) {
      if (k !== "screen" && k !== "noteBlocks" && !(k in v)) v[k] = detail[k];
    });
    var notes = list(detail.noteBlocks);
    if (notes.length > 0) {
      v.contentBlocks = list(p.contentBlocks).map(function (b, i) {
        if (notes.indexOf(i) < 0 || !b || typeof b !== "object") return b;
        var note = { role: "note" };
        Object.keys(b).forEach(function (k) { note[k] = b[k]; });
        return note;
      });
    }
    return v;
  }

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

  // Puts a text box where the game says, in game pixels (as --x, --y, --w,
  // --h: the style sheet puts the box there over the canvas, and a layout
  // without the canvas, a phone held upright, sets the boxes in a column
  // instead). Its type size is the game's (--fs); the style sheet keeps it
  // from falling below 18 CSS px and lets it grow with the browser's zoom.
  function placeBox(el, block) {
    ["x", "y", "w", "h"].forEach(function (k) {
      if (num(block[k]) !== null) el.style.setProperty("--" + k, String(block[k]));
      else el.style.removeProperty("--" + k);
    });
    if (num(block.fontSize) !== null) el.style.setProperty("--fs", String(block.fontSize));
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
  }

  function makeBlock(block) {
    var el = document.createElement("div");
    el.className = "block";
    placeBox(el, block);
    el.textContent = str(block.text);
    return el;
  }

  // The series ("11 , 12 , 13 , 14 , ?"): each item with its comma is kept
  // whole, so the line breaks only between items, never inside one. The
  // text stays exactly the game's.
  // A practice trial's line of explanation ("role": "note") goes into the
  // series' box, under the series, the box grown over both: on a small
  // screen a series that takes two lines pushes the line down instead of
  // running into it.
  function makeSeries(block, notes) {
    var box = block;
    list(notes).forEach(function (n) {
      var keys = ["x", "y", "w", "h"];
      if (!keys.every(function (k) { return num(box[k]) !== null && num(n[k]) !== null; })) return;
      var left = Math.min(box.x, n.x);
      var top = Math.min(box.y, n.y);
      box = Object.assign({}, box, { x: left, y: top, w: Math.max(box.x + box.w, n.x + n.w) - left,
                                     h: Math.max(box.y + box.h, n.y + n.h) - top });
    });
    var el = makeBlock(box);
    el.classList.add("series");
    var line = document.createElement("span");
    line.className = "series-line";
    // "a , b , ?" splits into "a ", " ", "b ", " ", "?": items and the
    // spaces after their commas.
    var parts = str(block.text).split(/,(\s+)/);
    parts.forEach(function (part, i) {
      if (i % 2 === 1) {
        line.appendChild(document.createTextNode(part));
      } else if (part !== "" || i < parts.length - 1) {
        var item = document.createElement("span");
        item.className = "series-item";
        item.textContent = i < parts.length - 1 ? part + "," : part;
        line.appendChild(item);
      }
    });
    el.replaceChildren(line);
    list(notes).forEach(function (n) {
      var note = document.createElement("span");
      note.className = "note";
      if (num(n.fontSize) !== null) note.style.setProperty("--nfs", String(n.fontSize));
      if (typeof n.color === "string") note.style.color = n.color;
      note.textContent = str(n.text);
      el.classList.add("with-note");
      el.appendChild(note);
    });
    return el;
  }

  // ------------------------------------------------------------ answer buttons
  // While a trial is up (the payload names it in trialKey) each answer is a
  // button of the page over its place on the canvas, in one group labelled by
  // the question. The buttons are kept from trial to trial, so the focus
  // stays where the player put it; the game's selection ring follows the
  // focused button ("focus:<trial>:<i>"), and a click, Enter or Space answers
  // ("answer:<trial>:<i>", ":p" for a pointer press). The game ignores an
  // answer that names a trial no longer up.
  var answerButtons = [];
  var answerBoxes = [];
  var trialKey = "";

  function makeAnswerButton(index) {
    var b = document.createElement("button");
    b.type = "button";
    b.className = "answer";
    b.addEventListener("focus", function () {
      if (trialKey !== "") queueAction("focus:" + trialKey + ":" + index);
    });
    b.addEventListener("click", function (e) {
      // A tap or click (not a key) right after the stop question closed is
      // the second half of a double tap: it does not answer.
      if (e.detail > 0 && pressHeldBack()) return;
      // While the answer message waits for a press, a tap on an answer is
      // that press: it never answers the next trial.
      if (nextKey !== "") queueAction("dismiss:" + nextKey);
      else if (trialKey !== "") queueAction("answer:" + trialKey + ":" + index + (e.detail > 0 ? ":p" : ""));
    });
    b.addEventListener("keydown", function (e) {
      if ((e.key === "Enter" || e.key === " ") && e.repeat) {
        e.preventDefault();   // a held key answers once
      } else if (e.key === "Escape") {
        e.preventDefault();
        queueAction("stop");
      } else if (ARROWS[e.key]) {
        e.preventDefault();
        var next = neighbour(index, ARROWS[e.key]);
        if (next >= 0) answerButtons[next].focus();
      }
    });
    return b;
  }

  var ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

  // The nearest answer in the arrow's direction, by the centres of the
  // buttons as they are laid out (over the canvas, or in the upright column).
  function neighbour(from, dir) {
    var boxes = answerButtons.slice(0, answerBoxes.length).map(function (el) {
      var r = el.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    var a = boxes[from];
    if (!a) return -1;
    var best = -1;
    var bestScore = Infinity;
    boxes.forEach(function (b, i) {
      if (i === from) return;
      var dx = (b.x + b.w / 2) - (a.x + a.w / 2);
      var dy = (b.y + b.h / 2) - (a.y + a.h / 2);
      var along = dx * dir[0] + dy * dir[1];
      if (along <= 0) return;
      var score = along + 2 * Math.abs(dx * dir[1] + dy * dir[0]);
      if (score < bestScore) {
        bestScore = score;
        best = i;
      }
    });
    return best;
  }

  // "11 , 12 , 13 , ?" as a screen reader should say it.
  function seriesText(text) {
    return str(text).split(/\s*,\s*/).join(", ");
  }

  function renderAnswers(p, prompt, options, notes) {
    var key = options.length > 0 ? str(p.trialKey) : "";
    var focused = answerButtons.indexOf(document.activeElement);
    while (answerButtons.length < options.length) answerButtons.push(makeAnswerButton(answerButtons.length));
    answerButtons.forEach(function (b, i) {
      if (i >= options.length && b.parentNode) b.remove();
    });
    options.forEach(function (o, i) {
      var b = answerButtons[i];
      placeBox(b, o);
      if (b.textContent !== str(o.text)) b.textContent = str(o.text);
      if (b.parentNode !== ui.answers) ui.answers.appendChild(b);
    });
    answerBoxes = options;
    ui.answers.hidden = options.length === 0;
    ui.answers.dataset.count = String(options.length);
    // During the answer message each button shows what became of it (a
    // circle, a cross, "정답"), and none is shown as selected. In the
    // practice round the answers tried wrongly keep their crosses while the
    // player tries again (and the selection shows), and the hint (its own
    // pulse) marks the right answer after a while without a press.
    var marks = list(p.answerMarks).map(str);
    var answered = marks.some(function (m) { return m === "right" || m === "answer"; });
    var selected = answered ? -1 : num(p.answerFocus);
    var hint = num(p.practiceHint);
    answerButtons.forEach(function (b, i) {
      b.classList.toggle("selected", i === selected);
      ["right", "wrong", "answer"].forEach(function (mark) {
        b.classList.toggle("mark-" + mark, marks[i] === mark);
      });
      if (marks[i] === "answer" || i === hint) b.dataset.mark = "정답";
      else delete b.dataset.mark;
      b.classList.toggle("hint", i === hint);
    });
    var label = prompt ? "물음표 자리에 올 것: " + seriesText(prompt.text) : "";
    if (ui.answers.getAttribute("aria-label") !== label) ui.answers.setAttribute("aria-label", label);

    var newTrial = key !== trialKey;
    trialKey = key;
    if (!newTrial || key === "") return;
    // A practice trial's line of explanation is said with it.
    var note = notes.map(function (b) { return str(b.text); }).join(" ");
    say(list(p.leftLines).map(str).join(", ") + ". " + label + (note !== "" ? " " + note : ""));
    // A button that kept the focus from the last trial selects here too.
    if (focused >= options.length) {
      answerButtons[options.length - 1].focus();
    } else if (focused >= 0) {
      queueAction("focus:" + key + ":" + focused);
    }
  }

  function say(text) {
    if (ui.announce.textContent !== text) ui.announce.textContent = text;
  }

  // ------------------------------------------------------------ the guide
  // Puts `text` into `el` with every word that holds a quotation mark or a
  // bracket ("내려받기’로", "휴대전화(또는") in a span kept on one line: a
  // browser may break a line at the mark, inside the word. The text stays
  // exactly the same.
  function setWords(el, text) {
    el.replaceChildren();
    var at = 0;
    text.replace(/\S*[()'‘’]\S*/g, function (word, start) {
      if (start > at) el.appendChild(document.createTextNode(text.slice(at, start)));
      var span = document.createElement("span");
      span.className = "word";
      span.textContent = word;
      el.appendChild(span);
      at = start + word.length;
      return word;
    });
    if (at < text.length) el.appendChild(document.createTextNode(text.slice(at)));
  }
  // install.js sets its steps the same way.
  window.__mirelSetWords = setWords;

  // The guide's own lines (guideLines) as headings, lists and paragraphs,
  // then how to play with each kind of input and how to close it.
  function renderGuide(lines, closeLabel) {
    var box = ui.guideText;
    box.replaceChildren();
    var listEl = null;
    var item = null;
    var afterBlank = true;
    lines.forEach(function (raw, i) {
      var line = str(raw);
      if (line.trim() === "") {
        listEl = null;
        item = null;
        afterBlank = true;
        return;
      }
      if (/^- /.test(line)) {
        if (!listEl) {
          listEl = document.createElement("ul");
          box.appendChild(listEl);
        }
        item = document.createElement("li");
        setWords(item, line.slice(2));
        listEl.appendChild(item);
      } else if (/^\s/.test(line) && item) {
        setWords(item, item.textContent + " " + line.trim());
      } else {
        var nextIsList = /^- /.test(str(lines[i + 1]));
        var el = document.createElement(afterBlank && (i === 0 || nextIsList) ? "h3" : "p");
        setWords(el, line);
        box.appendChild(el);
        listEl = null;
        item = null;
      }
      afterBlank = false;
    });
    var heading = document.createElement("h3");
    heading.textContent = "고르는 방법";
    var ways = document.createElement("ul");
    ["마우스: 답을 눌러 고릅니다.",
     "손가락: 화면에서 답을 누릅니다.",
     "키보드: Tab 키나 화살표 키로 답을 고르고 Enter 키나 스페이스바로 답합니다. Esc 키는 처음 화면으로 돌아갑니다."]
      .forEach(function (text) {
        var li = document.createElement("li");
        setWords(li, text);
        ways.appendChild(li);
      });
    box.append(heading, ways);
    NEWCOMER_GUIDE.forEach(function (part) {
      var title = document.createElement("h3");
      setWords(title, part[0]);
      var text = document.createElement("p");
      setWords(text, part[1]);
      box.append(title, text);
    });
    var close = document.createElement("p");
    close.className = "guide-close";
    setWords(close, "‘" + str(closeLabel) + "’ 버튼이나 Esc 키로 안내를 닫습니다.");
    box.append(close);
  }

  // What a newcomer needs to know besides the game's own lines: the
  // practice round, the records and their report, where the records are
  // kept and how to carry them, and the game on the home screen.
  var NEWCOMER_GUIDE = [
    ["처음이시면",
     "처음 화면의 ‘연습하기’로 문제 몇 개를 먼저 풀어 보세요. 연습은 기록에 남지 않고, 틀리면 다시 고를 수 있습니다."],
    ["나의 기록과 보고서",
     "‘나의 기록’에서 지금까지의 점수, 최근 게임의 그래프와 게임마다의 결과를 볼 수 있습니다. " +
     "‘인쇄하기’로 보고서를 종이에 뽑아 가족이나 의료진에게 보여 줄 수도 있습니다."],
    ["기록이 있는 곳",
     "기록은 이 휴대전화(또는 컴퓨터)의 이 브라우저에만 저장됩니다. 다른 기기나 브라우저에서는 보이지 않으니, " +
     "가끔 ‘기록 내려받기’로 파일을 받아 두세요. 받아 둔 파일은 다른 곳에서 ‘기록 가져오기’로 불러올 수 있습니다."],
    ["홈 화면에 추가",
     "처음 화면의 ‘홈 화면에 추가’를 누르면 휴대전화 홈 화면에 게임 아이콘이 생겨 앱처럼 바로 열 수 있습니다. " +
     "그 단추가 없으면 브라우저 메뉴에서 ‘홈 화면에 추가’를 고르세요. 아이폰에서는 홈 화면의 게임이 기록을 " +
     "따로 보관하니, 여기서 ‘기록 내려받기’로 받은 파일을 그곳에서 ‘기록 가져오기’로 불러오세요."],
  ];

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

    // Text boxes over the canvas; while a trial is up, the answers are buttons.
    // A practice trial's line of explanation ("role": "note") goes under the
    // series, never among the answers.
    var all = list(p.contentBlocks).filter(function (b) { return b && typeof b === "object"; });
    var notes = all.filter(function (b) { return b.role === "note"; });
    var blocks = all.filter(function (b) { return b.role !== "note"; });
    var answering = str(p.trialKey) !== "" && blocks.length >= 2;
    var shown = answering ? [makeSeries(blocks[0], notes)] : blocks.concat(notes).map(makeBlock);
    ui.blocks.replaceChildren.apply(ui.blocks, shown);
    renderAnswers(p, blocks[0], answering ? blocks.slice(1) : [], notes);

    // Feedback
    // The message, and after a wrong answer its second line naming the right
    // one (the live region says both).
    var toast = str(p.toastText);
    var detail = toast === "" ? "" : str(p.feedbackDetail);
    ui.toast.classList.toggle("two-lines", detail !== "");
    if (ui.toast.textContent !== toast + detail) {
      ui.toast.textContent = toast;
      if (detail !== "") {
        var line = document.createElement("span");
        line.className = "toast-detail";
        line.textContent = detail;
        ui.toast.appendChild(line);
      }
    }

    renderNext(p);

    // The way to stop, while a trial or its answer message is up; the
    // question closes itself once the game has moved on (a summary, the menu),
    // unless it was asked on that level's summary and the summary still shows.
    var playing = trialKey !== "";
    ui.stop.hidden = !playing;
    if (!playing && !(stopWord === "menu" && onLevelSummary())) closeStop(false);
    followGame(p);

    // Menu
    var menuWasVisible = !!(before && before.menuVisible === true);
    ui.menu.hidden = p.menuVisible !== true;
    if (p.menuVisible === true && !menuWasVisible) {
      ui.menuFirst.hidden = !firstTime();
      showLastGame();
      showSlowAnswers();
    }
    if (p.menuVisible !== true) ui.menuStatus.textContent = "";
    else if (!menuWasVisible && recordsNotice !== "") ui.menuStatus.textContent = recordsNotice;

    // Dialog
    var modalWasVisible = !!(before && before.modalVisible === true);
    var modalVisible = p.modalVisible === true;
    ui.modal.hidden = !modalVisible;
    if (modalVisible) {
      var kicker = str(p.modalKicker);
      ui.kicker.textContent = kicker;
      if (/^[A-Za-z][A-Za-z ]*$/.test(kicker)) ui.kicker.lang = "en";
      else ui.kicker.removeAttribute("lang");
      ui.title.textContent = str(p.modalTitle);
      ui.body.textContent = str(p.modalBody);
      fillLines(ui.lines, p.modalLines, "li");
      // The summaries' review: the level's wrong answers with their rules.
      fillLines(ui.review, p.reviewLines, "li");
      ui.review.hidden = list(p.reviewLines).length === 0;
      setButton(ui.primary, p.primaryAction, p.primaryLabel);
      setButton(ui.secondary, p.secondaryAction, p.secondaryLabel);
      var guide = Array.isArray(p.guideLines);
      ui.guideText.hidden = !guide;
      ui.body.hidden = guide;
      if (guide) {
        renderGuide(p.guideLines, p.primaryLabel);
        ui.modal.removeAttribute("aria-describedby");
      } else {
        ui.modal.setAttribute("aria-describedby", "modal-body");
      }
    }
    coverCanvas();

    ui.shield.hidden = p.blockPointer !== true;

    // Focus: an opened dialog takes it on its main button; the menu on its
    // start button; a closed dialog gives it back to the game.
    // A dialog opens at its top, its heading in view, however long it is.
    if (modalVisible && (!modalWasVisible || modalKey(p) !== modalKey(before))) {
      modalShownAt = performance.now();
      focusQuietly(ui.primary);
      ui.modal.scrollTop = 0;
    } else if (p.menuVisible === true && !menuWasVisible) {
      (returnFocusTo || ui.start).focus();
      returnFocusTo = null;
    } else if (!modalVisible && (modalWasVisible || menuWasVisible) && p.menuVisible !== true) {
      focusCanvas();
    }
  }

  // Whether no game with an answer was ever played: the program says.
  function firstTime() {
    var M = window.Module;
    if (!M || typeof M._mirel_first_time !== "function") return false;
    try {
      return M._mirel_first_time() === 1;
    } catch (e) {
      return false;
    }
  }

  // The last game played here: where it stopped, and the button that goes
  // on from there. The program reads the kept choices afresh each time.
  function askLevel(name) {
    var M = window.Module;
    if (!M || typeof M[name] !== "function") return 0;
    try {
      var level = M[name]();
      return typeof level === "number" && level >= 1 && level <= 20 ? level : 0;
    } catch (e) {
      return 0;
    }
  }

  function showLastGame() {
    var offered = askLevel("_mirel_continue_level");
    var stopped = askLevel("_mirel_last_stopped_level");
    if (offered === 0 && document.activeElement === ui.continueGame) ui.start.focus();
    ui.continueGame.hidden = offered === 0;
    ui.continueGame.textContent = offered + "단계부터 이어서 하기";
    ui.lastGame.hidden = stopped === 0;
    // A player with a game behind them needs no pointer to the practice round.
    if (stopped !== 0) ui.menuFirst.hidden = true;
    ui.lastGame.textContent = "지난 게임은 " + (offered || stopped) + "단계에서 멈췄습니다. 푼 문제는 기록에 남았습니다.";
  }
  // Another tab, or this page's taking in of a closed tab's game, changed them.
  window.addEventListener("mirel:choices", function () { if (!ui.menu.hidden) showLastGame(); });
  window.addEventListener("storage", function (e) {
    if (e.key === "mirel-choices" && !ui.menu.hidden) showLastGame();
  });

  function setButton(button, action, label) {
    var word = str(action);
    button.hidden = word === "";
    button.dataset.action = word;
    button.textContent = str(label);
  }

  // ------------------------------------------------------------ buttons
  ui.start.addEventListener("click", function () { queueAction("start"); });
  ui.practice.addEventListener("click", function () { queueAction("practice"); });
  ui.continueGame.addEventListener("click", function () { queueAction("continue"); });
  // The practice round's end screen starts a real game: a tap there within
  // the press guard after it appeared is the second half of a double tap on
  // the last practice answer, and starts nothing.
  function dialogPress(button) {
    return function (e) {
      if (e.detail > 0 && current && str(current.primaryAction) === "start" &&
          performance.now() - modalShownAt < PRESS_GUARD_MS) {
        return;
      }
      if (button.dataset.action === "menu") leaveDialog(button);
      else queueAction(button.dataset.action);
    };
  }
  ui.primary.addEventListener("click", dialogPress(ui.primary));
  ui.secondary.addEventListener("click", dialogPress(ui.secondary));

  // A level's summary is still inside a game: its "메인으로" (and Escape)
  // asks the stop question first, and only the question's "그만하기" sends
  // "menu" (the game writes the "stopped" row).
  function onLevelSummary() {
    return !!(current && current.modalVisible === true && str(current.primaryAction) === "next");
  }
  function leaveDialog(from) {
    if (onLevelSummary()) openStop(from, "menu");
    else queueAction("menu");
  }

  // Escape leaves a dialog the way its "menu" button does; Tab stays inside.
  ui.modal.addEventListener("keydown", function (e) {
    if (e.key === "Escape") {
      var word = [ui.primary, ui.secondary].map(function (b) { return b.hidden ? "" : b.dataset.action; })
        .indexOf("menu") >= 0 ? "menu" : "";
      if (word) {
        e.preventDefault();
        leaveDialog(document.activeElement);
      }
    } else if (e.key === "Tab") {
      cycleFocus(e, [ui.primary, ui.secondary].filter(function (b) { return !b.hidden; }));
    }
  });

  // Tab and Shift+Tab in a dialog move round its buttons only.
  function cycleFocus(e, buttons) {
    if (buttons.length === 0) return;
    var i = buttons.indexOf(document.activeElement);
    var next = e.shiftKey ? (i <= 0 ? buttons.length - 1 : i - 1) : (i + 1) % buttons.length;
    e.preventDefault();
    buttons[next].focus();
  }

  // A press beside the buttons of the menu or a dialog keeps the keyboard
  // where it is (on the dialog's button) instead of dropping it on the page.
  [ui.menu, ui.modal, ui.shield, ui.stopDialog].forEach(function (el) {
    el.addEventListener("mousedown", function (e) {
      if (!(e.target instanceof Element) || !e.target.closest("button")) e.preventDefault();
    });
  });

  // The guide button asks the game for its guide; closing it brings the
  // focus back to the button.
  ui.guide.addEventListener("click", function () {
    returnFocusTo = ui.guide;
    queueAction("guide");
  });

  // The menu's letter keys, as on the desktop (by their place on the
  // keyboard, whatever the input language): I opens the guide, R the
  // records, E the practice round, C goes on with the last game, T switches
  // "답을 천천히 보기".
  ui.menu.addEventListener("keydown", function (e) {
    if (e.ctrlKey || e.metaKey || e.altKey || e.repeat) return;
    if (e.code === "KeyC") {
      if (!ui.continueGame.hidden) {
        e.preventDefault();
        ui.continueGame.click();
      }
    } else if (e.code === "KeyI") {
      e.preventDefault();
      ui.guide.click();
    } else if (e.code === "KeyE") {
      e.preventDefault();
      ui.practice.click();
    } else if (e.code === "KeyT") {
      e.preventDefault();
      ui.slow.click();
    } else if (e.code === "KeyR") {
      var records = byId("records-button");
      if (records) {
        e.preventDefault();
        records.click();
      }
    }
  });

  ui.download.addEventListener("click", function () { downloadRecords(ui.menuStatus); });

  // ------------------------------------------------------------ 답을 천천히 보기
  // The player's choice that a game's answer message waits for a press
  // ("다음", a tap, Space) instead of going after a second; the program
  // reads it when a game starts and lets the message go by itself after 30
  // seconds. It is kept in localStorage "mirel-choices", the text the
  // program keeps its choices in too: "preferences 1", then "key value"
  // lines. The page changes the lines it sets only (this switch; the record
  // store the last game's, through window.__mirelChoices); a text it does
  // not recognise (or none) is replaced by one of its own.
  var CHOICES_KEY = "mirel-choices";
  var CHOICES_FORMAT = "preferences 1";
  var CHOICES_MAX = 4096;   // a longer text is not ours (the program reads none)
  var SLOW_UNSAVED = "이 브라우저에 설정을 저장할 수 없습니다.";

  function choicesText() {
    try {
      var s = localStore();
      return s ? String(s.getItem(CHOICES_KEY) || "") : "";
    } catch (e) {
      return "";
    }
  }

  function choicesLines(text) {
    if (text.length > CHOICES_MAX) return null;
    var lines = text.split("\n");
    return lines[0].replace(/\r$/, "") === CHOICES_FORMAT ? lines : null;
  }

  // The value of a choice's last line, or null.
  function choice(key) {
    var lines = choicesLines(choicesText());
    var value = null;
    if (lines) {
      lines.slice(1).forEach(function (line) {
        line = line.replace(/\r$/, "");
        if (line.lastIndexOf(key + " ", 0) === 0) value = line.slice(key.length + 1);
      });
    }
    return value;
  }

  // Sets `values` (key: text), each in place of its first line (or added),
  // keeping every other line; false when the browser keeps nothing.
  function setChoices(values) {
    var keyOf = function (line) { return line.slice(0, line.indexOf(" ")); };
    var lines = choicesLines(choicesText());
    var out = [];
    var put = {};
    (lines || [CHOICES_FORMAT, ""]).forEach(function (line, i) {
      var key = i === 0 ? "" : keyOf(line);
      if (!values.hasOwnProperty(key)) {
        out.push(line);
      } else if (!put[key]) {
        out.push(key + " " + values[key] + (/\r$/.test(line) ? "\r" : ""));
        put[key] = true;
      }
    });
    Object.keys(values).forEach(function (key) {
      if (put[key]) return;
      if (out[out.length - 1] === "") out.splice(out.length - 1, 0, key + " " + values[key]);
      else out.push(key + " " + values[key], "");
    });
    var kept = putLocal(CHOICES_KEY, out.join("\n"));
    try {
      window.dispatchEvent(new Event("mirel:choices"));
    } catch (e) { /* no page to tell */ }
    return kept;
  }
  window.__mirelChoices = { get: choice, set: setChoices };

  function slowAnswersOn() {
    return choice("slow_answers") === "on";
  }

  function setSlowAnswers(on) {
    var kept = setChoices({ slow_answers: on ? "on" : "off" });
    showSlowAnswers();
    ui.menuStatus.textContent = kept ? "" : SLOW_UNSAVED;
  }

  function showSlowAnswers() {
    ui.slow.setAttribute("aria-pressed", slowAnswersOn() ? "true" : "false");
  }
  showSlowAnswers();
  ui.slow.addEventListener("click", function () { setSlowAnswers(!slowAnswersOn()); });
  // The program writes the same text (and says so), another tab too.
  window.addEventListener("mirel:choices", showSlowAnswers);
  window.addEventListener("storage", function (e) {
    if (e.key === CHOICES_KEY || e.key === null) showSlowAnswers();
  });

  // While a game's answer message is up and the choice is on, "다음" takes
  // the keyboard and ends the message ("dismiss:<trial>": the program
  // ignores it for any other trial, and before the message's second is
  // over). The practice round's messages never wait.
  var nextKey = "";   // the trial whose message "다음" ends; "" while hidden

  function renderNext(p) {
    var key = str(p.trialKey);
    var show = key !== "" && key.lastIndexOf("P-", 0) !== 0 && str(p.toastText) !== "" && slowAnswersOn();
    var had = nextKey;
    nextKey = show ? key : "";
    ui.nextSlot.hidden = !show;
    if (show && had !== key) {
      focusQuietly(ui.next);
    } else if (!show && had !== "" && (document.activeElement === ui.next || document.activeElement === document.body)) {
      focusCanvas();
    }
  }

  ui.next.addEventListener("click", function () {
    if (nextKey !== "") queueAction("dismiss:" + nextKey);
  });
  // A tap anywhere on the game ends it too. Over the canvas the game sees
  // the tap itself; a phone held upright shows no canvas, so the page
  // passes on a tap beside its buttons there.
  stage.addEventListener("click", function (e) {
    if (nextKey === "" || canvas.getClientRects().length > 0) return;
    if (e.target instanceof Element && e.target.closest("button")) return;
    queueAction("dismiss:" + nextKey);
  });
  ui.next.addEventListener("keydown", function (e) {
    if ((e.key === "Enter" || e.key === " ") && e.repeat) {
      e.preventDefault();   // a held key ends the message once, and answers nothing
    } else if (e.key === "Escape") {
      e.preventDefault();
      queueAction("stop");
    }
  });

  // Hands the stored records over as the CSV file; `status` says how it went.
  // "나의 기록" offers the same download (window.__mirelDownloadRecords).
  function downloadRecords(status) {
    var store = window.__mirelRecords;
    var built = store ? store.csv() : Promise.resolve(null);
    return built.then(function (text) {
      if (text === null) {
        status.textContent = "아직 저장된 기록이 없습니다.";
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
      status.textContent = "기록 파일을 내려받았습니다.";
    }, function () {
      status.textContent = "기록을 읽지 못했습니다. 페이지를 새로 고쳐 주세요.";
    });
  }
  window.__mirelDownloadRecords = downloadRecords;

  // The record store could not keep a row anywhere (the browser's storage
  // full, IndexedDB missing): the row waits in the browser for a later try.
  // The menu's status line says so each time the menu shows, until the
  // store has kept it after all; the live region says it once. A page
  // without a store at all (see useOwnRecords) says that instead, for the
  // whole visit.
  var RECORDS_UNSAVED = "기록을 저장하지 못했습니다. 브라우저의 저장 공간이 가득 찼을 수 있습니다.";
  var NO_STORE = "이 브라우저에 기록을 저장할 수 없습니다. 게임을 마치면 '기록 내려받기'로 파일을 남겨 두세요.";
  var recordsNotice = "";
  var noStore = false;
  window.addEventListener("mirel:records-unsaved", function (e) {
    if (noStore) return;
    var unsaved = !!(e.detail && e.detail.unsaved);
    recordsNotice = unsaved ? RECORDS_UNSAVED : "";
    if (unsaved) {
      ui.menuStatus.textContent = RECORDS_UNSAVED;
      say(RECORDS_UNSAVED);
    } else if (ui.menuStatus.textContent === RECORDS_UNSAVED) {
      ui.menuStatus.textContent = "";
    }
  });

  // ------------------------------------------------------------ stopping
  // "그만하기" (and the phone's Back gesture during a game) asks first; only
  // the question's own "그만하기" leaves the game ("stop": the game writes
  // the "stopped" row). While it is open everything else is inert.
  var stopOpener = null;
  var stopWord = "stop";    // what the question's "그만하기" sends
  var stopMadeInert = [];
  var stopClosedAt = -Infinity;
  var PRESS_GUARD_MS = 300;

  function stopOpen() {
    return !ui.stopDialog.hidden;
  }

  function openStop(from, word) {
    if (stopOpen() || (trialKey === "" && word !== "menu")) return;
    stopWord = word === "menu" ? "menu" : "stop";
    var records = window.__mirelRecordsDialog;
    if (records && typeof records.isOpen === "function" && records.isOpen()) return;
    var back = from instanceof HTMLElement ? from : document.activeElement;
    stopOpener = back instanceof HTMLElement && back !== document.body ? back : null;
    stopMadeInert = [];
    Array.prototype.forEach.call(document.body.children, function (el) {
      if (el === ui.stopDialog || el.tagName === "SCRIPT" || el.inert) return;
      el.inert = true;
      stopMadeInert.push(el);
    });
    ui.stopDialog.hidden = false;
    coverCanvas();
    ui.stopDialog.scrollTop = 0;
    focusQuietly(ui.stopContinue);
  }

  // Closes the question; `giveBack` returns the focus to where it was (the
  // "그만하기" button, or the game's keyboard target). Presses on the answers
  // are held back for a moment from now, so a double tap cannot answer.
  function closeStop(giveBack) {
    if (!stopOpen()) return;
    ui.stopDialog.hidden = true;
    stopClosedAt = performance.now();
    stopMadeInert.forEach(function (el) { el.inert = false; });
    stopMadeInert = [];
    coverCanvas();
    var back = stopOpener;
    stopOpener = null;
    if (!giveBack) return;
    if (back && back.isConnected && back.getClientRects().length > 0 && !back.closest("[hidden]") &&
        !back.closest("[inert]")) {
      focusQuietly(back);
    } else {
      focusCanvas();
    }
  }

  function pressHeldBack() {
    return performance.now() - stopClosedAt < PRESS_GUARD_MS;
  }

  // The practice round keeps nothing, so there is nothing to ask: its
  // "그만하기" (and the Back gesture) go straight back to the menu.
  function practising() {
    return !!(current && num(current.practiceHint) !== null);
  }
  ui.stop.addEventListener("click", function () {
    if (practising()) queueAction("stop");
    else openStop(ui.stop);
  });
  ui.stopContinue.addEventListener("click", function () { closeStop(true); });
  ui.stopConfirm.addEventListener("click", function () {
    queueAction(stopWord);
    closeStop(false);
  });

  ui.stopDialog.addEventListener("keydown", function (e) {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      closeStop(true);
    } else if (e.key === "Tab") {
      cycleFocus(e, [ui.stopContinue, ui.stopConfirm]);
    }
  });

  // Presses on the canvas within the guard after the question closed never
  // reach the game, nor do the releases of the presses held back.
  var heldPresses = {};
  [["pointerdown", "pointer"], ["mousedown", "mouse"], ["touchstart", "touch"], ["pointerup", "pointer", true],
   ["mouseup", "mouse", true], ["touchend", "touch", true], ["touchcancel", "touch", true], ["click", "click", true]]
    .forEach(function (kind) {
      var type = kind[0];
      var device = kind[1];
      var release = kind[2] === true;
      window.addEventListener(type, function (e) {
        var block;
        if (release) {
          block = heldPresses[device] === true || (device === "click" && pressHeldBack());
          heldPresses[device] = false;
        } else {
          block = e.target === canvas && pressHeldBack();
          heldPresses[device] = block;
        }
        if (!block || e.target !== canvas) return;
        e.stopImmediatePropagation();
        if (e.cancelable) e.preventDefault();
      }, { capture: true, passive: false });
    });

  // ------------------------------------------------------------ during a game
  // From the first trial until the menu a game is on: the phone's Back
  // gesture asks whether to stop instead of leaving the page (an entry of
  // this page's own is kept in the history for it), and the screen is kept
  // awake while a trial is up. The menu leaves the history alone.
  var inGame = false;
  var wakeLock = null;
  var wakeAsking = false;
  var wakeRefused = false;   // asked again only once the page shows anew or a new game starts

  function followGame(p) {
    if (p.menuVisible === true) {
      inGame = false;
    } else if (trialKey !== "" && !inGame) {
      inGame = true;
      var state = history.state;
      if (!(state && typeof state === "object" && state.mirelGame === true)) {
        try {
          history.pushState({ mirelGame: true }, "");
        } catch (e) { /* no history here */ }
      }
    }
    keepAwake();
  }

  window.addEventListener("popstate", function () {
    if (!inGame) return;
    try {
      history.pushState({ mirelGame: true }, "");
    } catch (e) { /* no history here */ }
    if (practising()) queueAction("stop");
    else openStop(null);
  });

  // Holds a screen wake lock while a trial is up and the page is shown; lets
  // it go on the menu and when the page is hidden. Where the browser has no
  // wake lock, or refuses it, the screen is left as it is.
  function keepAwake() {
    var shown = document.visibilityState !== "hidden";
    var menu = !!(current && current.menuVisible === true);
    if (!shown || menu) {
      wakeRefused = false;
      var held = wakeLock;
      wakeLock = null;
      if (held) {
        try {
          Promise.resolve(held.release()).catch(function () {});
        } catch (e) { /* already released */ }
      }
      return;
    }
    if (trialKey === "" || wakeLock || wakeAsking || wakeRefused) return;
    var api = navigator.wakeLock;
    if (!api || typeof api.request !== "function") return;
    wakeAsking = true;
    var asked;
    try {
      asked = Promise.resolve(api.request("screen"));
    } catch (e) {
      wakeAsking = false;
      wakeRefused = true;
      return;
    }
    asked.then(function (lock) {
      wakeAsking = false;
      if (!lock) return;
      wakeLock = lock;
      if (typeof lock.addEventListener === "function") {
        lock.addEventListener("release", function () { if (wakeLock === lock) wakeLock = null; });
      }
      // The game or the page moved on while the browser was asked.
      keepAwake();
    }, function () {
      wakeAsking = false;
      wakeRefused = true;
    });
  }
  document.addEventListener("visibilitychange", keepAwake);

  // ------------------------------------------------------------ the program
  // The record store (records_store.js) writes the session file it keeps in
  // browser storage into the program's file system before main() runs. The
  // program waits for it at most STORE_WAIT_MS: an IndexedDB whose open()
  // or read never answers (known on some Safari versions) must not keep the
  // game from starting. Without a store, or with one that did not answer in
  // time, the page keeps the rows itself (useOwnRecords).
  var STORE_WAIT_MS = 5000;

  function openRecords() {
    var M = window.Module;
    var store = window.__mirelRecords;
    if (!store || typeof store.open !== "function") {
      useOwnRecords();
      return;
    }
    M.addRunDependency("mirel-records");
    var started = false;
    var late = false;
    var start = function () {
      if (started) return;
      started = true;
      M.removeRunDependency("mirel-records");
    };
    var timer = setTimeout(function () {
      late = true;
      useOwnRecords();
      start();
    }, STORE_WAIT_MS);
    var opened;
    try {
      opened = Promise.resolve(store.open(M.FS, LOG_FILE));
    } catch (e) {
      opened = Promise.reject(e);
    }
    opened.then(function () {
      clearTimeout(timer);
      if (late) mergeLateStore(store);
      else start();
    }, function () {
      // The store never fails by design; should it, the page keeps the rows.
      clearTimeout(timer);
      if (!late) useOwnRecords();
      start();
    });
  }

  // ------------------------------------------------------------ records without the store
  // The page keeps this visit's rows itself when the store's script did not
  // load (no connection on a first visit, a file missing from the worker's
  // cache) or the store did not open in time. The game's calls (journal and
  // row, see web_bridge_page.cpp) then come here: each row is kept in memory and
  // in localStorage in the store's own format (a row under
  // "mirel-records:row:<id>", the open game as this tab's journal under
  // "mirel-records:journal:<tab>", the tab's lock held while it lives), so
  // that the next visit whose store works takes them in. "기록 내려받기" and
  // "나의 기록" read them through csv(), with the rows left in localStorage by
  // earlier visits. The menu says the records cannot be kept here.
  var RECORD_PREFIX = "mirel-records:";
  var ownRecords = null;

  function newId() {
    try {
      if (typeof crypto === "object" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
    } catch (e) { /* not a secure context */ }
    return Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 12);
  }

  function localStore() {
    try { return window.localStorage; } catch (e) { return null; }
  }
  function putLocal(key, value) {
    try { localStore().setItem(key, value); return true; } catch (e) { return false; }
  }
  function dropLocal(key) {
    try { localStore().removeItem(key); } catch (e) { /* nothing to remove */ }
  }

  function isRecord(r) {
    return r !== null && typeof r === "object" && typeof r.id === "string" &&
           typeof r.row === "string" && typeof r.header === "string";
  }

  function parsed(text) {
    try { return JSON.parse(text); } catch (e) { return null; }
  }

  // The rows that wait in localStorage for a store to move them on.
  function localRecords() {
    var out = [];
    try {
      var s = localStore();
      for (var i = 0; i < s.length; ++i) {
        var key = s.key(i);
        if (key === null || key.lastIndexOf(RECORD_PREFIX + "row:", 0) !== 0) continue;
        var r = parsed(s.getItem(key));
        if (isRecord(r)) out.push(r);
      }
    } catch (e) { /* no storage */ }
    return out;
  }

  // The third field of a row, `started_at`, for ordering the rows as the
  // store does (the game's rows have no quotes; others may).
  function startedAt(row) {
    var field = String(row).split(",")[2];
    return field === undefined ? "" : field.replace(/^[ \t"]+|[ \t"]+$/g, "");
  }

  function csvOf(records) {
    if (records.length === 0) return null;
    records.sort(function (a, b) {
      var sa = startedAt(a.row), sb = startedAt(b.row);
      if (sa !== sb) return sa < sb ? -1 : 1;
      if (a.seq !== b.seq) return a.seq < b.seq ? -1 : 1;
      return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
    });
    var header = "";
    for (var i = 0; i < records.length && header === ""; ++i) header = records[i].header;
    return header + records.map(function (r) { return r.row; }).join("");
  }

  function makeOwnRecords() {
    var tabId = newId();
    var games = 0;
    var kept = {};        // id -> record: this visit's rows
    var earlier = {};     // id -> record: the rows a late store had
    var merged = false;
    var journalId = null; // the open game's id
    var journalSeq = 0;
    var lastSeq = 0;
    var locks = (typeof navigator === "object" && navigator.locks &&
                 typeof navigator.locks.request === "function") ? navigator.locks : null;
    if (locks) {
      locks.request(RECORD_PREFIX + "tab:" + tabId, function () {
        return new Promise(function () { /* held while the tab lives */ });
      }).catch(function () {});
    }

    function nextSeq() {
      lastSeq = Math.max(lastSeq + 0.001, Date.now());
      return lastSeq;
    }

    // Without locks a store takes a journal whose time is three minutes old;
    // should it take this one, the game's row, under the same id, replaces
    // what it took.
    function saveJournal(header, rows) {
      var key = RECORD_PREFIX + "journal:" + tabId;
      if (journalId === null) {
        dropLocal(key);
        return;
      }
      var journal = { id: journalId, rows: rows, header: header, seq: journalSeq };
      if (!locks) journal.alive = Date.now();
      putLocal(key, JSON.stringify(journal));
    }

    function all() {
      var byId = {};
      var add = function (r) { byId[r.id] = r; };
      localRecords().forEach(add);
      Object.keys(earlier).forEach(function (id) { add(earlier[id]); });
      Object.keys(kept).forEach(function (id) { add(kept[id]); });
      return Object.keys(byId).map(function (id) { return byId[id]; });
    }

    return {
      // Rows last only as long as this visit (and in localStorage where it
      // lets them): the records dialog says so instead of its usual note.
      visitOnly: true,
      journal: function (header, rows) {
        if (rows === "") {
          journalId = null;
        } else if (journalId === null) {
          journalId = tabId + ":" + (++games);
          journalSeq = nextSeq();
        }
        saveJournal(header, rows);
      },
      row: function (header, row) {
        var id = journalId !== null ? journalId : tabId + ":" + (++games);
        var record = { id: id, header: header, row: row, seq: journalId !== null ? journalSeq : nextSeq() };
        kept[id] = record;
        journalId = null;
        putLocal(RECORD_PREFIX + "row:" + id, JSON.stringify(record));
        saveJournal(header, "");
      },
      csv: function () {
        return Promise.resolve(csvOf(all()));
      },
      // The rows of a store that answered after all, taken in once.
      merge: function (records) {
        if (merged) return false;
        merged = true;
        records.filter(isRecord).forEach(function (r) {
          earlier[r.id] = { id: r.id, header: r.header, row: r.row, seq: r.seq };
        });
        return true;
      },
    };
  }

  function useOwnRecords() {
    if (ownRecords) return;
    ownRecords = makeOwnRecords();
    window.__mirelRecords = ownRecords;
    noStore = true;
    recordsNotice = NO_STORE;
    if (!ui.menu.hidden) ui.menuStatus.textContent = NO_STORE;
  }

  // A store that opened after the page stopped waiting: its rows (earlier
  // visits') join the page's once, and the program's copy of the file shows
  // them all.
  function mergeLateStore(store) {
    if (!ownRecords || typeof store.records !== "function") return;
    Promise.resolve()
      .then(function () { return store.records(); })
      .then(function (records) {
        if (!Array.isArray(records) || !ownRecords.merge(records)) return null;
        return ownRecords.csv();
      })
      .then(function (text) {
        var fs = window.Module && window.Module.FS;
        if (text === null || !fs) return;
        fs.mkdirTree(LOG_FILE.slice(0, LOG_FILE.lastIndexOf("/")));
        fs.writeFile(LOG_FILE, text);
      })
      .catch(function () { /* the page's own rows stay as they are */ });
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
