// "나의 기록" in the browser: the menu's button and R on the game canvas open
// a dialog with what the desktop's records screen shows — the summary
// lines and the chart of the last games — and a table of the games of the
// report's period, plus printing of the report. A line says that the
// records are kept only in this browser on this device, with the menu's
// "기록 내려받기" beside it, and "기록 가져오기", which takes in a records
// file chosen in the browser's file picker (records_store.js's takeIn) and
// says what came of it.
//
// Every number and text comes from the program (mirel_records in
// records.cpp, the same code as the desktop screen and report), fed with the
// CSV the record store (records_store.js) builds. Texts go in with
// textContent; the chart is the program's own SVG, parsed as SVG and taken
// only when it holds nothing but drawing elements. The report is printed
// from a sandboxed frame that runs no script and never becomes part of
// this page.
//
// The dialog behaves like the page's other one: the focus moves into it,
// Tab stays inside, Escape and "닫기" close it and the focus goes back to
// where it was (the button, or the canvas after R); everything under it is
// inert meanwhile, and a live region says it opened.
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
  };
  // The largest file taken in, as much as the program ever reads of its
  // own session file.
  var MAX_TAKE_IN_BYTES = 64 * 1024 * 1024;

  var SVG_NS = "http://www.w3.org/2000/svg";
  // What the program's chart is drawn with; anything else rejects it.
  var SVG_ELEMENTS = { svg: 1, title: 1, defs: 1, pattern: 1, rect: 1, line: 1, text: 1, tspan: 1, g: 1 };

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

  // The program's chart as an SVG element of this page, or null when the
  // text is not an SVG made only of the elements the chart uses.
  // It is inline SVG as HTML has it (the report holds the same text), so
  // it is parsed by the HTML parser, in a document that runs nothing.
  function chartElement(markup) {
    if (typeof markup !== "string" || markup === "" || typeof DOMParser !== "function") return null;
    var body;
    try {
      body = new DOMParser().parseFromString("<!DOCTYPE html><body>" + markup, "text/html").body;
    } catch (e) {
      return null;
    }
    var root = body && body.firstElementChild;
    if (!root || body.childNodes.length !== 1 || root.localName !== "svg" || !drawingOnly(root)) return null;
    return document.importNode(root, true);
  }

  function drawingOnly(el) {
    if (el.namespaceURI !== SVG_NS || !SVG_ELEMENTS.hasOwnProperty(el.localName)) return false;
    for (var i = 0; i < el.attributes.length; ++i) {
      var name = el.attributes[i].name.toLowerCase();
      if (name.lastIndexOf("on", 0) === 0 || name.indexOf("href") >= 0 || name === "style") return false;
    }
    for (var child = el.firstElementChild; child; child = child.nextElementSibling) {
      if (!drawingOnly(child)) return false;
    }
    return true;
  }

  // ------------------------------------------------------------ the dialog
  var dialog = make("section", {
    id: "records-dialog", class: "screen", role: "dialog", "aria-modal": "true", "aria-labelledby": "records-title",
  });
  dialog.hidden = true;
  var card = make("div", { class: "card records-card" });
  var title = make("h2", { id: "records-title", tabindex: "-1" }, TEXTS.title);
  var message = make("p", { id: "records-message", class: "records-message" });
  var lines = make("ul", { id: "records-lines" });
  var chart = make("div", { id: "records-chart" });
  var chartTitle = make("h3", { id: "records-chart-title", class: "records-subtitle" });
  var chartBox = make("div", { class: "records-chart-box" });
  var chartNote = make("p", { class: "records-note" });
  chart.append(chartTitle, chartBox, chartNote);
  var tableBox = make("div", { id: "records-table-box" });
  var table = make("table", { id: "records-table" });
  var caption = make("caption");
  var captionTitle = make("span", { class: "records-caption-title" });
  var captionPeriod = make("span", { class: "records-caption-period" });
  caption.append(captionTitle, captionPeriod);
  var head = make("thead");
  var body = make("tbody");
  table.append(caption, head, body);
  // Games, but none in the report's period: the table's title and a line.
  var tableEmptyTitle = make("h3", { class: "records-subtitle" });
  var tableEmpty = make("p", { class: "records-note" });
  tableBox.append(table, tableEmptyTitle, tableEmpty);
  // What the records leave out (unreadable lines, games dated after today)
  // and those later games, listed apart.
  var skipped = make("p", { id: "records-notices", class: "records-note" });
  var futureTitle = make("h3", { class: "records-subtitle" });
  var futureList = make("ul", { id: "records-future" });
  var future = make("div", { id: "records-future-box" });
  future.append(futureTitle, futureList);
  // Where the records live, and the menu's download beside it (the same
  // function, app.js's window.__mirelDownloadRecords).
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
  var actions = make("div", { class: "records-actions" });
  var printButton = make("button", { type: "button", id: "records-print", class: "primary big" }, TEXTS.print);
  var closeButton = make("button", { type: "button", id: "records-close", class: "secondary big" }, TEXTS.close);
  actions.append(printButton, closeButton);
  var live = make("p", { id: "records-live", class: "records-visually-hidden", role: "status", "aria-live": "polite" });
  card.append(title, message, lines, storage, chart, tableBox, skipped, future, actions, live);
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

  function fillChart(data) {
    var svg = data.hasGames === true ? chartElement(data.chartSvg) : null;
    chartBox.replaceChildren();
    chart.hidden = svg === null;
    if (svg === null) return;
    chartTitle.textContent = str(data.chartTitle);
    chartBox.appendChild(svg);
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
        tr.appendChild(make("td", i === 0 ? { class: "status" } : {}, str(value)));
      });
      return tr;
    }));
    table.hidden = rows.length === 0;
    tableEmptyTitle.hidden = tableEmpty.hidden = rows.length > 0;
    tableEmptyTitle.textContent = rows.length > 0 ? "" : str(data.tableTitle);
    tableEmpty.textContent = rows.length > 0 ? "" : str(data.tableEmpty);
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
    printButton.hidden = !has || str(data.reportHtml) === "";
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
    var store = window.__mirelRecords;
    storageNote.textContent = store && store.visitOnly ? TEXTS.noStorage : TEXTS.storage;
    // Without the record store (the page keeps this visit's rows itself)
    // there is nowhere to take a file in: no button.
    takeInButton.hidden = !(store && typeof store.takeIn === "function");
    dialog.hidden = false;
    dialog.scrollTop = 0;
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

  // ------------------------------------------------------------ input
  function tabbable() {
    return [downloadButton, takeInButton, printButton, closeButton].filter(function (b) { return !b.hidden; });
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
  function tell(text) {
    takeInStatus.textContent = text;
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
