// "나의 기록" in the browser: the menu's button and R on the game canvas open
// a dialog with what the desktop's records screen shows — the summary
// lines and the chart of the last games — and the games of the report's
// period (a table on a wide screen, a card a game on a narrow one), plus
// printing of the report. A line says that the
// records are kept only in this browser on this device, with the menu's
// "기록 내려받기" beside it, and "기록 가져오기", which takes in a records
// file chosen in the browser's file picker (records_store.js's takeIn) and
// says what came of it. "가족에게 보내기" hands a picture of the records (the
// summary, the chart, the period and the report's closing sentence, in
// large print) to the phone's share sheet, or downloads it where files
// cannot be shared.
//
// Every number and text comes from the program (mirel_records in
// records.cpp, the same code as the desktop screen and report), fed with the
// CSV the record store (records_store.js) builds. Texts go in with
// textContent. The chart is drawn here from the program's `chart` data, a
// row a game with its date at the left, so that its labels are the page's
// own large text on any screen and its dates can never run into each
// other; the program's SVG chart is for the printed report. The report is printed
// from a sandboxed frame that runs no script and never becomes part of
// this page.
//
// The dialog behaves like the page's other one: the focus moves into it,
// Tab stays inside, Escape and "닫기" close it and the focus goes back to
// where it was (the button, or the canvas after R); everything under it is
// inert meanwhile, and a live region says it opened. Its content scrolls
// above one row of buttons ("가족에게 보내기", "닫기") kept at its bottom
// edge; the other buttons come after the content.
(function () {
  "use strict";

  var TEXTS = {
    title: "나의 기록",
    print: "인쇄하기",
    close: "닫기",
    printFrame: "인쇄할 보고서",
    opened: "나의 기록을 열었습니다. 닫으려면 Esc 키를 누르세요.",
    failed: "기록을 읽지 못했습니다. 페이지를 새로 고쳐 주세요.",
    storage: "기록은 이 기기의 이 브라우저에만 저장됩니다. 다른 기기나 브라우저에서는 보이지 않으니, " +
      "가끔 '기록 내려받기'로 파일을 받아 두세요.",
    // The page keeps this visit's rows itself (its record store did not open).
    noStorage: "이 브라우저에 기록을 저장할 수 없습니다. 게임을 마치면 '기록 내려받기'로 파일을 남겨 두세요.",
    download: "기록 내려받기",
    takeIn: "기록 가져오기",
    takeInBusy: "기록을 가져오는 중입니다…",
    takeInAdded: "기록 {added}개를 더했습니다 ({already}개는 이미 있었습니다)",
    takeInSkipped: "읽을 수 없는 줄 {count}개는 가져오지 않았습니다.",
    takeInNone: "이 파일에서 모라벨 기록을 찾지 못했습니다.",
    takeInReformatted: "다른 프로그램에서 고쳐 저장하면서 날짜의 모양이 바뀐 파일입니다. 고치기 전의 파일을 가져와 주세요.",
    takeInTooBig: "파일이 너무 커서 가져오지 않았습니다. 64MB까지 가져올 수 있습니다.",
    takeInUnreadable: "파일을 읽지 못했습니다.",
    takeInFailed: "기록을 저장하지 못했습니다. 다시 해 보세요.",
    share: "가족에게 보내기",
    shareLabel: "가족에게 보내기: 나의 기록을 그림으로 보냅니다",
    shareDownloaded: "그림 파일을 내려받았습니다.",
    // The picture's key to the striped bars, as the table marks those games.
    stopped: "중간에 멈춤",
    pictureStem: "모라벨_기록_",
  };
  // The largest file taken in, as much as the program ever reads of its
  // own session file.
  var MAX_TAKE_IN_BYTES = 64 * 1024 * 1024;

  function str(value) {
    return typeof value === "string" ? value : (value === undefined || value === null ? "" : String(value));
  }
  function list(value) {
    return Array.isArray(value) ? value : [];
  }
  function make(tag, attrs, text) {
    var el = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (name) { el.setAttribute(name, attrs[name]); });
    if (text !== undefined) el.textContent = text;
    return el;
  }

  // ------------------------------------------------------------ the program
  // The records as the program reads them from `csv` (null: no rows yet),
  // at this moment; null when the program cannot say (not running, failed).
  function recordsOf(csv) {
    var M = window.Module;
    if (!M || typeof M._mirel_records !== "function" || typeof M._malloc !== "function" ||
        typeof M._free !== "function" || typeof M.stringToUTF8 !== "function") {
      return null;
    }
    var text = typeof csv === "string" ? csv : "";
    var size = M.lengthBytesUTF8(text) + 1;
    var input = M._malloc(size);
    if (!input) return null;
    var output = 0;
    try {
      M.stringToUTF8(text, input, size);
      output = M._mirel_records(input);
      if (!output) return null;
      var data = JSON.parse(M.UTF8ToString(output));
      return data !== null && typeof data === "object" ? data : null;
    } catch (e) {
      return null;
    } finally {
      M._free(input);
      if (output) M._free(output);
    }
  }

  // ------------------------------------------------------------ the dialog
  var dialog = make("section", {
    id: "records-dialog", class: "screen", role: "dialog", "aria-modal": "true", "aria-labelledby": "records-title",
  });
  dialog.hidden = true;
  var card = make("div", { class: "card records-card" });
  // What scrolls: everything but the row of buttons at the bottom.
  var content = make("div", { class: "records-body" });
  var title = make("h2", { id: "records-title", tabindex: "-1" }, TEXTS.title);
  var message = make("p", { id: "records-message", class: "records-message" });
  var lines = make("ul", { id: "records-lines" });
  // The chart: its title, the value axis (its title, 0%, 50% and 100% over
  // the bars' track), a list of bars, the key to the striped bars, the note.
  var chart = make("div", { id: "records-chart" });
  var chartTitle = make("h3", { id: "records-chart-title", class: "records-subtitle" });
  var axis = make("div", { class: "records-axis", "aria-hidden": "true" });
  var axisTitle = make("p", { class: "records-axis-title" });
  var axisMarks = make("div", { class: "records-axis-marks" });
  ["0%", "50%", "100%"].forEach(function (mark) { axisMarks.appendChild(make("span", {}, mark)); });
  axis.append(axisTitle, axisMarks);
  var bars = make("ol", { id: "records-bars", class: "records-bars", "aria-labelledby": "records-chart-title" });
  var chartKey = make("p", { class: "records-key", "aria-hidden": "true" });
  var chartKeyText = make("span");
  chartKey.append(make("span", { class: "records-stripes" }), chartKeyText);
  var chartNote = make("p", { class: "records-note" });
  chart.append(chartTitle, axis, bars, chartKey, chartNote);
  var tableBox = make("div", { id: "records-table-box" });
  var table = make("table", { id: "records-table" });
  var caption = make("caption");
  var captionTitle = make("span", { class: "records-caption-title" });
  var captionPeriod = make("span", { class: "records-caption-period" });
  caption.append(captionTitle, captionPeriod);
  var head = make("thead");
  var body = make("tbody");
  table.append(caption, head, body);
  // The same games as cards, for a screen too narrow for the table (the
  // style sheet shows one of the two).
  var cards = make("div", { id: "records-cards" });
  var cardsTitle = make("h3", { id: "records-cards-title", class: "records-subtitle" });
  var cardsPeriod = make("p", { class: "records-caption-period" });
  var cardList = make("ol", { id: "records-games", class: "records-games", "aria-labelledby": "records-cards-title" });
  cards.append(cardsTitle, cardsPeriod, cardList);
  // Games, but none in the report's period: the table's title and a line.
  var tableEmptyTitle = make("h3", { class: "records-subtitle" });
  var tableEmpty = make("p", { class: "records-note" });
  tableBox.append(table, cards, tableEmptyTitle, tableEmpty);
  // What the records leave out (unreadable lines, games dated after today)
  // and those later games, listed apart.
  var skipped = make("p", { id: "records-notices", class: "records-note" });
  var futureTitle = make("h3", { class: "records-subtitle" });
  var futureList = make("ul", { id: "records-future" });
  var future = make("div", { id: "records-future-box" });
  future.append(futureTitle, futureList);
  // After the content: printing the report, then where the records live,
  // with the menu's download beside it (the same function, app.js's
  // window.__mirelDownloadRecords).
  var printRow = make("div", { class: "records-print-row" });
  var printButton = make("button", { type: "button", id: "records-print", class: "secondary" }, TEXTS.print);
  printRow.appendChild(printButton);
  var storage = make("div", { id: "records-storage" });
  var storageNote = make("p", { id: "records-storage-note" }, TEXTS.storage);
  var downloadButton = make("button", { type: "button", id: "records-download", class: "secondary" }, TEXTS.download);
  var downloadStatus = make("p", { id: "records-download-status", role: "status", "aria-live": "polite" });
  // "기록 가져오기": the button opens the browser's file picker (the input
  // itself is never shown nor reached by Tab); what came of the file is
  // written under it and said in the dialog's live region.
  var takeInButton = make("button", { type: "button", id: "records-import", class: "secondary" }, TEXTS.takeIn);
  var takeInInput = make("input", {
    type: "file", id: "records-import-file", accept: ".csv,text/csv,text/plain", tabindex: "-1", "aria-hidden": "true",
  });
  takeInInput.hidden = true;
  var takeInStatus = make("p", { id: "records-import-status" });
  storage.append(storageNote, downloadButton, takeInButton, takeInInput, downloadStatus, takeInStatus);
  content.append(title, message, lines, chart, tableBox, skipped, future, printRow, storage);
  // The row kept at the bottom: "가족에게 보내기" hands the picture of the
  // records to the share sheet (what came of it is written under the row),
  // and "닫기".
  var actions = make("div", { class: "records-actions" });
  var shareButton = make("button", {
    type: "button", id: "records-share", class: "primary big", "aria-label": TEXTS.shareLabel,
  }, TEXTS.share);
  var closeButton = make("button", { type: "button", id: "records-close", class: "secondary big" }, TEXTS.close);
  var shareStatus = make("p", { id: "records-share-status" });
  actions.append(shareButton, closeButton, shareStatus);
  var live = make("p", { id: "records-live", class: "records-visually-hidden", role: "status", "aria-live": "polite" });
  card.append(content, actions, live);
  dialog.appendChild(card);
  document.body.appendChild(dialog);

  var shown = null;       // the records on display
  var opener = null;      // where the focus goes back to
  var madeInert = [];     // what opening made inert
  var opening = null;     // the open() under way
  var announce = 0;
  var frame = null;       // the print frame

  function fillLines(data) {
    lines.replaceChildren.apply(lines, list(data.lines).map(function (line) { return make("li", {}, str(line)); }));
    lines.hidden = lines.childElementCount === 0;
  }

  // One bar a game, oldest first: its date at the left (a second game of
  // the same day gives only its time, under the first's), the bar across
  // the track (striped for a game stopped midway), its share of right
  // answers after it. What a screen reader says of a bar is the program's
  // sentence for it; the drawn parts are hidden from it.
  function fillChart(data) {
    var games = data.hasGames === true ? list(data.chart).filter(function (b) { return b !== null && typeof b === "object"; }) : [];
    chart.hidden = games.length === 0;
    var widest = 0;
    var anyStopped = false;
    bars.replaceChildren.apply(bars, games.map(function (b, i) {
      var sameDay = i > 0 && str(b.date) === str(games[i - 1].date) && str(b.time) !== "";
      var label = sameDay ? str(b.time) : str(b.date) + (str(b.time) !== "" ? " " + str(b.time) : "");
      widest = Math.max(widest, label.length);
      var stopped = b.stopped === true;
      if (stopped) anyStopped = true;
      var value = Math.max(0, Math.min(100, Number(b.value) || 0));
      var fill = make("span", { class: "records-bar-fill" });
      fill.style.width = value + "%";
      var track = make("span", { class: "records-bar-track", "aria-hidden": "true" });
      track.appendChild(fill);
      var li = make("li", { class: stopped ? "records-bar stopped" : "records-bar" });
      li.append(make("span", { class: "records-visually-hidden" }, str(b.description)),
                make("span", { class: "records-bar-date", "aria-hidden": "true" }, label),
                track,
                make("span", { class: "records-bar-value", "aria-hidden": "true" }, str(b.label)));
      return li;
    }));
    // The dates' column is as wide as its longest label (digits, "/" and
    // ":", none wider than a "0"); the axis over the bars takes it too.
    chart.style.setProperty("--records-date-width", Math.max(3, widest) + "ch");
    chartTitle.textContent = str(data.chartTitle);
    axisTitle.textContent = str(data.chartAxis);
    chartKeyText.textContent = str(data.chartKey);
    chartKey.hidden = !anyStopped;
    chartNote.textContent = str(data.chartNote);
  }

  function fillTable(data) {
    var rows = list(data.rows).filter(function (r) { return r !== null && typeof r === "object"; });
    tableBox.hidden = data.hasGames !== true;
    captionTitle.textContent = str(data.tableTitle);
    captionPeriod.textContent = str(data.period);
    var headRow = make("tr");
    list(data.columns).forEach(function (name) { headRow.appendChild(make("th", { scope: "col" }, str(name))); });
    head.replaceChildren(headRow);
    body.replaceChildren.apply(body, rows.map(function (r) {
      var tr = make("tr", r.stopped === true ? { class: "stopped" } : {});
      tr.appendChild(make("th", { scope: "row" }, str(r.when)));
      [r.status, r.right, r.wrong, r.score, r.time].forEach(function (value, i) {
        var td = make("td", i === 0 ? { class: "status" } : {});
        if (i === 0 && r.stopped === true) td.appendChild(make("span", { class: "records-stripes", "aria-hidden": "true" }));
        td.appendChild(document.createTextNode(str(value)));
        tr.appendChild(td);
      });
      return tr;
    }));
    table.hidden = rows.length === 0;
    fillCards(data, rows);
    tableEmptyTitle.hidden = tableEmpty.hidden = rows.length > 0;
    tableEmptyTitle.textContent = rows.length > 0 ? "" : str(data.tableTitle);
    tableEmpty.textContent = rows.length > 0 ? "" : str(data.tableEmpty);
  }

  // A card a game: its date and time; whether it was played to the end, in
  // words (and the striped mark of the chart for a game stopped midway);
  // right answers of those answered, and the time it took, each after its
  // column's name.
  function fillCards(data, rows) {
    var columns = list(data.columns).map(str);
    var named = function (i, value) { return (columns[i] ? columns[i] + " " : "") + str(value); };
    cardsTitle.textContent = str(data.tableTitle);
    cardsPeriod.textContent = str(data.period);
    cardList.replaceChildren.apply(cardList, rows.map(function (r) {
      var li = make("li", { class: r.stopped === true ? "records-game stopped" : "records-game" });
      var status = make("p", { class: "records-game-status" });
      if (r.stopped === true) status.appendChild(make("span", { class: "records-stripes", "aria-hidden": "true" }));
      status.appendChild(document.createTextNode(str(r.status)));
      var facts = make("p", { class: "records-game-facts" });
      facts.append(make("span", {}, named(4, r.score)), make("span", {}, named(5, r.time)));
      li.append(make("p", { class: "records-game-when" }, str(r.when)), status, facts);
      return li;
    }));
    cards.hidden = rows.length === 0;
  }

  // Fills the dialog from the program's records; null says they could not
  // be read.
  function render(data) {
    shown = data;
    removeFrame();
    var ok = data !== null;
    var has = ok && data.hasGames === true;
    title.textContent = ok && str(data.title) !== "" ? str(data.title) : TEXTS.title;
    message.textContent = !ok ? TEXTS.failed : has ? "" : str(data.emptyMessage);
    message.hidden = message.textContent === "";
    // Without games the message is all the dialog has to say.
    if (message.hidden) dialog.removeAttribute("aria-describedby");
    else dialog.setAttribute("aria-describedby", "records-message");
    fillLines(ok ? data : {});
    fillChart(ok ? data : {});
    fillTable(ok ? data : {});
    var notices = ok && Array.isArray(data.notices) ? data.notices.map(str) : [ok ? str(data.skippedMessage) : ""];
    skipped.textContent = notices.filter(function (n) { return n !== ""; }).join(" ");
    skipped.hidden = skipped.textContent === "";
    var later = ok ? list(data.futureRows).filter(function (r) { return r !== null && typeof r === "object"; }) : [];
    futureTitle.textContent = ok ? str(data.futureTitle) : "";
    futureList.replaceChildren.apply(futureList, later.map(function (r) {
      return make("li", {}, str(r.when) + " · " + str(r.status) + " · " + str(r.score));
    }));
    future.hidden = later.length === 0;
    printButton.hidden = printRow.hidden = !has || str(data.reportHtml) === "";
    shareButton.hidden = !has || !PICTURES;
    preparePicture(has ? data : null);
  }

  // ------------------------------------------------------------ open, close
  function isOpen() {
    return !dialog.hidden;
  }

  // Opens the dialog with the records as they are now; `from` is where the
  // focus goes back to (the element that has it, when not given). Resolves
  // once the dialog shows.
  function open(from) {
    if (isOpen()) return Promise.resolve();
    if (opening) return opening;
    var back = from instanceof Element ? from : document.activeElement;
    var store = window.__mirelRecords;
    opening = Promise.resolve()
      .then(function () { return store && typeof store.csv === "function" ? store.csv() : null; })
      .then(recordsOf, function () { return null; })
      .then(function (data) {
        render(data);
        show(back);
      })
      .then(function () { opening = null; }, function () { opening = null; });
    return opening;
  }

  function show(back) {
    opener = back instanceof HTMLElement && back !== document.body ? back : null;
    madeInert = [];
    Array.prototype.forEach.call(document.body.children, function (el) {
      if (el === dialog || el.tagName === "SCRIPT" || el.inert) return;
      el.inert = true;
      madeInert.push(el);
    });
    downloadStatus.textContent = "";
    takeInStatus.textContent = "";
    shareStatus.textContent = "";
    var store = window.__mirelRecords;
    storageNote.textContent = store && store.visitOnly ? TEXTS.noStorage : TEXTS.storage;
    // Without the record store (the page keeps this visit's rows itself)
    // there is nowhere to take a file in: no button.
    takeInButton.hidden = !(store && typeof store.takeIn === "function");
    dialog.hidden = false;
    dialog.scrollTop = 0;
    content.scrollTop = 0;
    title.focus();
    // A live region speaks a change, not what it held when it appeared.
    live.textContent = "";
    clearTimeout(announce);
    announce = setTimeout(function () { if (isOpen()) live.textContent = TEXTS.opened; }, 100);
  }

  function close() {
    if (!isOpen()) return;
    clearTimeout(announce);
    live.textContent = "";
    removeFrame();
    dialog.hidden = true;
    madeInert.forEach(function (el) { el.inert = false; });
    madeInert = [];
    var back = opener;
    opener = null;
    if (back && back.isConnected && !back.closest("[hidden]")) {
      try {
        back.focus({ preventScroll: true });
      } catch (e) {
        back.focus();
      }
    } else if (window.__mirelGameUi && typeof window.__mirelGameUi.focusCanvas === "function") {
      window.__mirelGameUi.focusCanvas();
    }
  }

  // ------------------------------------------------------------ printing
  // The report is a document of its own (its A4 print style, its chart and
  // table) in a frame that may not run scripts; same-origin only so that
  // this page can call the frame's print, and modals for the print dialog.
  function printReport() {
    if (!shown || shown.hasGames !== true || str(shown.reportHtml) === "") return;
    removeFrame();
    var f = make("iframe", {
      class: "records-print-frame",
      sandbox: "allow-same-origin allow-modals",
      title: TEXTS.printFrame,
      "aria-hidden": "true",
      tabindex: "-1",
    });
    var printed = false;
    f.addEventListener("load", function () {
      var doc = null;
      try { doc = f.contentDocument; } catch (e) { /* not ours */ }
      // Only the report itself, not the empty page a new frame may load first.
      if (printed || !doc || doc.URL !== "about:srcdoc") return;
      printed = true;
      try {
        f.contentWindow.print();
      } catch (e) { /* the browser offers no printing here */ }
    });
    f.srcdoc = shown.reportHtml;
    frame = f;
    dialog.appendChild(f);
  }

  function removeFrame() {
    if (frame) frame.remove();
    frame = null;
  }

  // ------------------------------------------------------------ the picture
  // A picture of the records for the family: 1080 px wide (a phone's
  // picture width, read at full screen), as tall as its content, in the
  // page's fonts and colours; type of 40 px and more, about 15 px on a
  // phone's screen. It is made when the dialog shows its records, so that a
  // press hands it to the share sheet at once (a browser lets a page share
  // only straight after the press).
  var PICTURE_WIDTH = 1080;
  var PICTURES = typeof HTMLCanvasElement === "function" && typeof HTMLCanvasElement.prototype.toBlob === "function";
  // The program's chart colours: bars, the zero line, the grid.
  var BAR = "#6268a8", AXIS = "#6a6e80", GRID = "#dcdeea";
  var picture = null;     // { file: File or null, ready: Promise of it }

  function cssValue(name, fallback) {
    var v = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
    return v !== "" ? v : fallback;
  }

  // Today's local date as YYYY-MM-DD.
  function today() {
    var d = new Date();
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
  }

  // The report's title and its closing sentence (that the game diagnoses
  // no illness), read from the program's report without running it.
  function reportTexts(html) {
    var out = { title: "", notice: "" };
    if (typeof html !== "string" || html === "" || typeof DOMParser !== "function") return out;
    try {
      var doc = new DOMParser().parseFromString(html, "text/html");
      var h1 = doc.querySelector("h1");
      var notice = doc.querySelector(".notice");
      out.title = h1 ? h1.textContent.trim() : "";
      out.notice = notice ? notice.textContent.trim() : "";
    } catch (e) { /* no texts */ }
    return out;
  }

  // `text` in lines of at most `width`, broken between words (Korean keeps
  // its words whole, as the page's keep-all does), a word longer than a
  // line broken between its letters.
  function wrap(ctx, text, width) {
    var out = [];
    var line = "";
    str(text).split(/\s+/).filter(function (w) { return w !== ""; }).forEach(function (word) {
      var tried = line === "" ? word : line + " " + word;
      if (ctx.measureText(tried).width <= width) {
        line = tried;
        return;
      }
      if (line !== "") out.push(line);
      line = "";
      Array.from(word).forEach(function (ch) {
        if (line !== "" && ctx.measureText(line + ch).width > width) {
          out.push(line);
          line = "";
        }
        line += ch;
      });
    });
    if (line !== "") out.push(line);
    return out;
  }

  function stripes(ctx, x, y, w, h) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(x, y, w, h);
    ctx.strokeStyle = BAR;
    ctx.lineWidth = 5;
    for (var d = -h; d < w + h; d += 14) {
      ctx.beginPath();
      ctx.moveTo(x + d, y + h);
      ctx.lineTo(x + d + h, y);
      ctx.stroke();
    }
    ctx.restore();
    ctx.strokeStyle = BAR;
    ctx.lineWidth = 3;
    ctx.strokeRect(x + 1.5, y + 1.5, Math.max(0, w - 3), Math.max(0, h - 3));
  }

  function roundRect(ctx, x, y, w, h, r) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
  }

  // Draws the picture of `data` on `ctx` (or only measures it, draw false);
  // returns its height.
  function paint(ctx, data, draw) {
    var font = cssValue("--font", "sans-serif").replace(/\s+/g, " ");
    var ink = cssValue("--ink", "#30323e"), soft = cssValue("--ink-soft", "#4a4e60");
    var paper = cssValue("--paper", "#ffffff"), page = cssValue("--page", "#f9f9fd");
    var line = cssValue("--line", "#a0a4ca");
    var report = reportTexts(data.reportHtml);
    var M = 60, W = PICTURE_WIDTH - 2 * M;
    var y = 0;
    var text = function (t, x, yy, size, weight, color, align) {
      ctx.font = weight + " " + size + "px " + font;
      if (!draw) return;
      ctx.fillStyle = color;
      ctx.textAlign = align || "left";
      ctx.textBaseline = "alphabetic";
      ctx.fillText(t, x, yy);
    };
    var block = function (t, x, width, size, weight, color, gap) {
      ctx.font = weight + " " + size + "px " + font;
      wrap(ctx, t, width).forEach(function (l) {
        y += Math.round(size * 1.4);
        text(l, x, y - Math.round(size * 0.35), size, weight, color);
      });
      y += gap || 0;
    };

    // The title and the period.
    y = 40;
    block(str(data.title) || TEXTS.title, M, W, 80, 800, ink, 4);
    block(str(data.period), M, W, 40, 700, soft, 24);

    // The summary lines, each after a dot.
    list(data.lines).forEach(function (l) {
      var top = y;
      block(str(l), M + 44, W - 44, 46, 700, ink, 10);
      if (draw) {
        ctx.fillStyle = ink;
        ctx.beginPath();
        ctx.arc(M + 14, top + 36, 8, 0, 2 * Math.PI);
        ctx.fill();
      }
    });
    y += 20;

    // The chart on a white card: one row a game, oldest first, its date
    // (and time) at the left, its bar across, its share of right answers
    // after it; stopped games striped, with the key under the bars.
    var bars = list(data.chart).filter(function (b) { return b !== null && typeof b === "object"; });
    var cardTop = y;
    var P = 36;                                  // the card's padding
    var inner = W - 2 * P;
    y += P - 10;
    block(str(data.chartTitle), M + P, inner, 46, 800, ink, 8);
    var labelWidth = 0;
    ctx.font = "700 40px " + font;
    bars.forEach(function (b) {
      var label = str(b.date) + (str(b.time) !== "" ? " " + str(b.time) : "");
      labelWidth = Math.max(labelWidth, ctx.measureText(label).width);
    });
    var trackX = M + P + Math.ceil(labelWidth) + 28;
    ctx.font = "800 40px " + font;
    var valueWidth = Math.ceil(ctx.measureText("100%").width) + 20;
    var trackW = Math.max(200, M + P + inner - valueWidth - trackX);
    // The axis: its title, and 0%, 50%, 100% over the grid lines.
    y += 52;
    text(str(data.chartAxis), M + P, y - 8, 36, 700, soft);
    [0, 50, 100].forEach(function (mark) {
      var x = trackX + trackW * mark / 100;
      text(mark + "%", x, y - 8, 36, 700, soft, mark === 0 ? "left" : mark === 100 ? "right" : "center");
    });
    var rowH = 76, barH = 48;
    var gridTop = y + 6, gridBottom = y + 6 + rowH * bars.length + 8;
    if (draw) {
      [0, 50, 100].forEach(function (mark) {
        var x = Math.round(trackX + trackW * mark / 100);
        ctx.fillStyle = mark === 0 ? AXIS : GRID;
        ctx.fillRect(x - 1, gridTop, 3, gridBottom - gridTop);
      });
    }
    y = gridTop + 8;
    var anyStopped = false;
    bars.forEach(function (b) {
      var value = Math.max(0, Math.min(100, Number(b.value) || 0));
      var top = y + (rowH - barH) / 2;
      var w = Math.round(trackW * value / 100);
      var label = str(b.date) + (str(b.time) !== "" ? " " + str(b.time) : "");
      text(label, M + P, top + barH / 2 + 14, 40, 700, ink);
      if (draw && w > 0) {
        if (b.stopped === true) stripes(ctx, trackX, top, w, barH);
        else {
          ctx.fillStyle = BAR;
          ctx.fillRect(trackX, top, w, barH);
        }
      }
      if (b.stopped === true) anyStopped = true;
      text(str(b.label), trackX + w + 14, top + barH / 2 + 14, 40, 800, ink);
      y += rowH;
    });
    y = gridBottom + 16;
    if (anyStopped) {
      y += 8;
      if (draw) stripes(ctx, M + P, y, 80, 44);
      text(TEXTS.stopped, M + P + 100, y + 36, 40, 700, ink);
      y += 44 + 12;
    }
    block(str(data.chartNote), M + P, inner, 38, 700, soft, 0);
    y += P;
    if (draw) {
      // The card goes under what was drawn on it.
      ctx.save();
      ctx.globalCompositeOperation = "destination-over";
      roundRect(ctx, M, cardTop, W, y - cardTop, 24);
      ctx.fillStyle = paper;
      ctx.fill();
      ctx.restore();
      roundRect(ctx, M + 1.5, cardTop + 1.5, W - 3, y - cardTop - 3, 24);
      ctx.strokeStyle = line;
      ctx.lineWidth = 3;
      ctx.stroke();
    }

    // The report's closing sentence.
    if (report.notice !== "") {
      y += 24;
      block(report.notice, M, W, 38, 700, ink, 0);
    }
    if (draw) {
      // The page's colour under everything.
      ctx.save();
      ctx.globalCompositeOperation = "destination-over";
      ctx.fillStyle = page;
      ctx.fillRect(0, 0, PICTURE_WIDTH, ctx.canvas.height);
      ctx.restore();
    }
    return Math.ceil(y + 48);
  }

  // The PNG of `data`'s picture, as a Promise of a File.
  function makePicture(data) {
    return new Promise(function (resolve, reject) {
      var canvas = document.createElement("canvas");
      canvas.width = PICTURE_WIDTH;
      canvas.height = 1;
      var ctx = canvas.getContext("2d");
      if (!ctx) throw new Error("no 2d canvas");
      canvas.height = paint(ctx, data, false);
      paint(canvas.getContext("2d"), data, true);
      canvas.toBlob(function (blob) {
        if (!blob) reject(new Error("no picture"));
        else resolve(new File([blob], TEXTS.pictureStem + today() + ".png", { type: "image/png" }));
      }, "image/png");
    });
  }

  function preparePicture(data) {
    picture = null;
    if (!data || !PICTURES) return;
    var made = { file: null, ready: null };
    made.ready = makePicture(data).then(function (file) {
      made.file = file;
      return file;
    }, function () { return null; });
    picture = made;
  }

  function canShareFile(file) {
    try {
      return typeof navigator.share === "function" && typeof navigator.canShare === "function" &&
        navigator.canShare({ files: [file] }) === true;
    } catch (e) {
      return false;
    }
  }

  // The picture to the browser's downloads, and the dialog says so.
  function downloadPicture(file) {
    var url = URL.createObjectURL(file);
    var a = make("a", { href: url, download: file.name });
    a.hidden = true;
    dialog.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
    tell(TEXTS.shareDownloaded, shareStatus);
  }

  function sendPicture(file) {
    if (!file) return;
    shareStatus.textContent = "";
    if (!canShareFile(file)) {
      downloadPicture(file);
      return;
    }
    var title = reportTexts(shown && shown.reportHtml).title || TEXTS.title;
    var sharing;
    try {
      sharing = Promise.resolve(navigator.share({ files: [file], title: title }));
    } catch (e) {
      sharing = Promise.reject(e);
    }
    sharing.catch(function (e) {
      // The player closed the share sheet: nothing more to do.
      if (e && e.name === "AbortError") return;
      // The browser would not share after all (the press was too long
      // ago, or it refused the file): the picture comes as a download.
      if (isOpen()) downloadPicture(file);
    });
  }

  shareButton.addEventListener("click", function () {
    var made = picture;
    if (!made) return;
    // Handed over within the press when it is ready, as it nearly always is.
    if (made.file) sendPicture(made.file);
    else made.ready.then(sendPicture);
  });

  // ------------------------------------------------------------ input
  function tabbable() {
    return [printButton, downloadButton, takeInButton, shareButton, closeButton].filter(function (b) {
      return !b.hidden && !b.closest("[hidden]");
    });
  }

  dialog.addEventListener("keydown", function (e) {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close();
    } else if (e.key === "Tab") {
      var items = tabbable();
      e.preventDefault();
      if (items.length === 0) return;
      var i = items.indexOf(document.activeElement);
      var next = e.shiftKey ? (i <= 0 ? items.length - 1 : i - 1) : (i < 0 ? 0 : (i + 1) % items.length);
      items[next].focus();
    }
  });

  // A press on the dimmed backdrop keeps the focus in the dialog.
  dialog.addEventListener("mousedown", function (e) {
    if (e.target === dialog) e.preventDefault();
  });

  printButton.addEventListener("click", printReport);
  downloadButton.addEventListener("click", function () {
    if (typeof window.__mirelDownloadRecords === "function") window.__mirelDownloadRecords(downloadStatus);
  });
  closeButton.addEventListener("click", close);

  // ------------------------------------------------------------ taking in a file
  var takingIn = false;

  function fill(text, values) {
    return text.replace(/\{(\w+)\}/g, function (all, name) { return values.hasOwnProperty(name) ? String(values[name]) : all; });
  }

  // Writes `text` under the buttons and has the live region say it (anew,
  // also when it is the same sentence as before).
  function tell(text, line) {
    (line || takeInStatus).textContent = text;
    clearTimeout(announce);
    live.textContent = "";
    announce = setTimeout(function () { if (isOpen()) live.textContent = text; }, 100);
  }

  // What came of a file, in words.
  function takeInSentence(r) {
    if (r.added + r.already === 0) {
      return TEXTS.takeInNone + (r.reformatted ? " " + TEXTS.takeInReformatted : "");
    }
    var text = fill(TEXTS.takeInAdded, { added: r.added, already: r.already });
    if (r.unreadable > 0) text += ". " + fill(TEXTS.takeInSkipped, { count: r.unreadable });
    return text;
  }

  function takeIn(file) {
    var store = window.__mirelRecords;
    if (file.size > MAX_TAKE_IN_BYTES) {
      tell(TEXTS.takeInTooBig);
      return Promise.resolve();
    }
    if (!store || typeof store.takeIn !== "function") {
      tell(TEXTS.takeInFailed);
      return Promise.resolve();
    }
    takingIn = true;
    tell(TEXTS.takeInBusy);
    return file.text()
      .then(function (text) {
        return Promise.resolve()
          .then(function () { return store.takeIn(text); })
          .then(takeInSentence, function () { return TEXTS.takeInFailed; });
      }, function () { return TEXTS.takeInUnreadable; })
      .then(function (sentence) {
        // The records with the rows just added, then the sentence.
        return Promise.resolve(store.csv()).then(recordsOf, function () { return null; }).then(function (data) {
          if (isOpen() && data !== null) render(data);
          tell(sentence);
        });
      })
      .then(function () { takingIn = false; }, function () { takingIn = false; });
  }

  takeInButton.addEventListener("click", function () {
    if (takingIn) return;
    takeInInput.value = "";
    takeInInput.click();
  });
  // The picker closed: the focus is back on the button, whatever was chosen.
  takeInInput.addEventListener("change", function () {
    var file = takeInInput.files && takeInInput.files[0];
    takeInButton.focus();
    if (file) takeIn(file);
  });
  takeInInput.addEventListener("cancel", function () { takeInButton.focus(); });

  var menuButton = document.getElementById("records-button");
  if (menuButton) menuButton.addEventListener("click", function () { open(menuButton); });

  window.__mirelRecordsDialog = {
    open: open,
    close: close,
    isOpen: isOpen,
    // Takes in a File as "기록 가져오기" does; resolves once the dialog says
    // what came of it.
    takeIn: takeIn,
  };
})();
