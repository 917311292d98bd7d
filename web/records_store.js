// The session records of the browser build, kept so that no row is lost and
// none is written twice, whatever the player does with the tab.
//
// - One record per row, under an id of its own that is not part of the CSV:
//   each tab only ever adds its own rows (a put under the row's id, so a row
//   stored twice is still one row) and never writes back a copy of the file.
// - A row goes into localStorage in the same frame the game writes it, and
//   is moved to IndexedDB afterwards: a tab closed at once keeps it.
// - The open game's journal (the "stopped" row it would leave now) is in
//   localStorage too, rewritten after every answer and when the page is
//   hidden. Each tab holds a lock (navigator.locks) for as long as it lives;
//   a journal whose tab's lock can be taken belongs to a closed tab and
//   becomes that game's row, under the game's id. A live tab's journal is
//   left alone: the store waits for its lock and only then takes it.
// - Without locks (a page served over plain http from another machine) each
//   tab renews a time in its journal every 30 s and whenever it writes it; a
//   journal not renewed for 3 minutes (background tabs' timers are slowed
//   and phones freeze hidden tabs, hence so long) is taken by the next page
//   that opens, or by a page already open at its next renewal. A tab that
//   comes back afterwards goes on under the same game id, so whatever it
//   writes for that game replaces the row taken, never adds a second one.
// - A journal goes only once its rows are stored, in localStorage or in
//   IndexedDB. A row that neither can keep (storage full, no IndexedDB),
//   a closed tab's or this tab's own, stays in the journal for a later
//   page, and the page tells the player (the event "mirel:records-unsaved").
// - A journal is taken only when every row in it is one of this game's rows
//   as the game writes them; any other is set aside under a key of its own
//   (the latest 20 are kept) and reported once on the console.
// - The file that earlier versions of the page kept (the program's own file
//   store in IndexedDB) is imported once, in one transaction that also marks
//   it done.
// - The CSV (header, then every row by `started_at`) is built from all
//   records when the page loads, when another tab adds a row, and when the
//   player downloads it. The game reads and appends to that copy in its
//   in-memory file system, which goes with the tab.
//
// - A records file the player takes in (takeIn: the desktop's session file,
//   or this page's own download) adds its believable rows in one
//   transaction, each stored like the game's own row; a row whose twelve
//   fields equal a kept row's is not added again.
//
// The game calls journal(header, rows, level) and row(header, row) (see web_bridge_page.cpp);
// the page calls open(FS, path) before the program runs and csv() to download.
(function () {
  "use strict";

  var DB_NAME = "mirel-records";
  var DB_VERSION = 1;
  var ROWS = "rows";   // {id, header, row, seq}
  var META = "meta";   // {key, value}
  var IMPORTED = "imported-file-store";
  // Earlier versions kept the session file in the program's file store.
  var OLD_DB = "/persistent";
  var OLD_STORE = "FILE_DATA";

  var PREFIX = "mirel-records:";
  var ROW_KEY = PREFIX + "row:";          // rows not yet moved to IndexedDB
  var JOURNAL_KEY = PREFIX + "journal:";  // + tab id: that tab's open game
  var TAB_LOCK = PREFIX + "tab:";         // + tab id: held while the tab lives
  var BAD_KEY = PREFIX + "bad:";          // + time + tab id: a journal set aside
  var BAD_KEPT = 20;
  var RENEW_MS = 30 * 1000;               // without locks: how often a tab renews its journal
  var STALE_MS = 3 * 60 * 1000;           // ... and how old a journal's time may grow

  function newId() {
    try {
      if (typeof crypto === "object" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
    } catch (e) { /* not a secure context */ }
    return Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 12);
  }

  var tabId = newId();
  var games = 0;
  var journalId = null;   // the id of the game this tab's journal stands for
  var journalRows = "";
  var ownRows = {};       // id -> record: this tab's rows, whatever else fails
  var unsaved = {};       // id -> record: this tab's rows no storage took yet
  var failed = {};        // rows this page could not store anywhere, by what they came from
  var lastSeq = 0;
  var journalSeq = 0;
  var journalLevel = 0;   // the level its open game would go on from (0: none)     // orders the journal's game among the rows
  var lastHeader = "";
  var db = null;
  var fs = null;
  var filePath = null;
  var locks = (typeof navigator === "object" && navigator.locks &&
               typeof navigator.locks.request === "function") ? navigator.locks : null;
  var waiting = {};       // tab ids whose lock this tab waits for
  var renewing = false;   // without locks: once the store is open

  // ------------------------------------------------------------ localStorage
  function storage() {
    try { return window.localStorage; } catch (e) { return null; }
  }
  function getItem(key) {
    try { return storage().getItem(key); } catch (e) { return null; }
  }
  function setItem(key, value) {
    try { storage().setItem(key, value); return true; } catch (e) { return false; }
  }
  function removeItem(key) {
    try { storage().removeItem(key); } catch (e) { /* nothing to remove */ }
  }
  function keysWith(prefix) {
    var keys = [];
    try {
      var s = storage();
      for (var i = 0; i < s.length; ++i) {
        var key = s.key(i);
        if (key !== null && key.lastIndexOf(prefix, 0) === 0) keys.push(key);
      }
    } catch (e) { /* no storage */ }
    return keys;
  }
  function parse(text) {
    try { return JSON.parse(text); } catch (e) { return null; }
  }
  function isRecord(r) {
    return r !== null && typeof r === "object" && typeof r.id === "string" &&
           typeof r.row === "string" && typeof r.header === "string";
  }
  function storedRows() {
    var out = [];
    keysWith(ROW_KEY).forEach(function (key) {
      var r = parse(getItem(key));
      if (isRecord(r)) out.push(r);
    });
    return out;
  }

  // A number that orders this tab's rows after all earlier ones, also when
  // two are written in the same millisecond.
  function nextSeq() {
    lastSeq = Math.max(lastSeq + 0.001, Date.now());
    return lastSeq;
  }

  // ------------------------------------------------------------ IndexedDB
  function request(req) {
    return new Promise(function (resolve, reject) {
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { reject(req.error); };
    });
  }
  function done(tx) {
    return new Promise(function (resolve, reject) {
      tx.oncomplete = function () { resolve(); };
      tx.onerror = function () { reject(tx.error); };
      tx.onabort = function () { reject(tx.error); };
    });
  }

  function openDb() {
    return new Promise(function (resolve) {
      var req;
      try {
        req = indexedDB.open(DB_NAME, DB_VERSION);
      } catch (e) {
        resolve(null);
        return;
      }
      req.onupgradeneeded = function () {
        var d = req.result;
        if (!d.objectStoreNames.contains(ROWS)) d.createObjectStore(ROWS, { keyPath: "id" });
        if (!d.objectStoreNames.contains(META)) d.createObjectStore(META, { keyPath: "key" });
      };
      req.onsuccess = function () {
        var d = req.result;
        // Another version of the page asking to upgrade gets the way free.
        d.onversionchange = function () { d.close(); db = null; };
        resolve(d);
      };
      req.onerror = function () { resolve(null); };
      req.onblocked = function () { resolve(null); };
    });
  }

  // Puts records into IndexedDB, then drops their localStorage copies;
  // resolves to whether IndexedDB has them.
  function moveToDb(records) {
    if (records.length === 0) return Promise.resolve(true);
    if (!db) return Promise.resolve(false);
    try {
      var tx = db.transaction([ROWS], "readwrite");
      var rows = tx.objectStore(ROWS);
      records.forEach(function (r) {
        rows.put({ id: r.id, header: r.header, row: r.row, seq: r.seq });
      });
      return done(tx).then(function () {
        records.forEach(function (r) { removeItem(ROW_KEY + r.id); });
        return true;
      }, function () {
        return false;   // stays in localStorage for the next try
      });
    } catch (e) {
      return Promise.resolve(false);
    }
  }

  function dbRows() {
    if (!db) return Promise.resolve([]);
    try {
      return request(db.transaction([ROWS], "readonly").objectStore(ROWS).getAll())
        .then(function (all) { return all.filter(isRecord); }, function () { return []; });
    } catch (e) {
      return Promise.resolve([]);
    }
  }

  // The session file of earlier versions, as text; null when there is none.
  function readOldFile(path) {
    return new Promise(function (resolve) {
      var req;
      try {
        req = indexedDB.open(OLD_DB);
      } catch (e) {
        resolve(null);
        return;
      }
      // No such database: do not leave an empty one behind.
      req.onupgradeneeded = function () { req.transaction.abort(); };
      req.onerror = function () { resolve(null); };
      req.onblocked = function () { resolve(null); };
      req.onsuccess = function () {
        var d = req.result;
        var finish = function (text) { d.close(); resolve(text); };
        try {
          if (!d.objectStoreNames.contains(OLD_STORE)) return finish(null);
          var get = d.transaction([OLD_STORE], "readonly").objectStore(OLD_STORE).get(path);
          get.onsuccess = function () {
            var entry = get.result;
            var bytes = entry && entry.contents;
            if (!bytes || typeof bytes.length !== "number") return finish(null);
            finish(new TextDecoder().decode(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)));
          };
          get.onerror = function () { finish(null); };
        } catch (e) {
          finish(null);
        }
      };
    });
  }

  // The file's rows as records, each line as it stands; the first line is
  // the header.
  function oldFileRecords(text) {
    var lines = text.split("\n").map(function (line) {
      return line.charAt(line.length - 1) === "\r" ? line.slice(0, -1) : line;
    });
    var records = [];
    if (lines.length === 0 || lines[0] === "") return records;
    var header = lines[0] + "\r\n";
    for (var i = 1; i < lines.length; ++i) {
      if (lines[i] === "") continue;
      var n = String(i);
      records.push({ id: "file:" + "000000".slice(n.length) + n, header: header, row: lines[i] + "\r\n", seq: i });
    }
    return records;
  }

  // Imports the old file once: its rows and the mark go in one transaction,
  // which first checks the mark, so two tabs loading together import once.
  function importOldFile(path) {
    if (!db) return Promise.resolve();
    return readOldFile(path).then(function (text) {
      var records = text === null ? [] : oldFileRecords(text);
      try {
        var tx = db.transaction([ROWS, META], "readwrite");
        var meta = tx.objectStore(META);
        var check = meta.get(IMPORTED);
        check.onsuccess = function () {
          if (check.result !== undefined) return;
          var rows = tx.objectStore(ROWS);
          records.forEach(function (r) { rows.put(r); });
          meta.put({ key: IMPORTED, value: { at: new Date().toISOString(), rows: records.length } });
        };
        return done(tx).catch(function () { /* tried again at the next load */ });
      } catch (e) {
        return undefined;
      }
    });
  }

  // ------------------------------------------------------------ journals
  // The rows of a journal, each under its game's id (the first) or an id
  // made from it: the same ids for the same journal, whichever tab turns it
  // into rows.
  function journalRecords(journal) {
    var rows = typeof journal.rows === "string" ? journal.rows.split("\r\n") : [];
    var records = [];
    rows.forEach(function (line, i) {
      if (line === "") return;
      records.push({
        id: i === 0 ? journal.id : journal.id + "#" + i,
        header: typeof journal.header === "string" ? journal.header : "",
        row: line + "\r\n",
        seq: (typeof journal.seq === "number" ? journal.seq : 0) + i * 0.001,
      });
    });
    return records;
  }

  // What every row of this game looks like: the game's own header, and rows
  // of twelve fields as the game writes them or as a spreadsheet may save
  // them. The desktop's reader (is_session_row) believes the same rows; both
  // are tried against tests/data/session_rows.txt.
  var GAME = "orvel_52_series_reasoning";
  var HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
               "correct_actions,wrong_actions,hints_used,restarts,score\r\n";
  var MAX_ROW = 1000;   // a real row is under 150 bytes
  var FIELDS = 12;
  var DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})$/;
  var DURATION = /^-?\d{1,18}$/;
  var MAX_DURATION = 365 * 24 * 60 * 60;   // a game lasts at most a year
  var LANGUAGE = /^[A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*$/;
  var COUNT = /^\d{1,18}$/;
  var MAX_COUNT = 100;
  var RECORD_ID = /^[A-Za-z0-9._:#-]{1,200}$/;

  // The fields of a CSV line, or null when a quote is left open or is
  // followed by anything but the next field. Spaces and tabs around a field
  // do not count; a field in quotes keeps what is inside, "" standing for ".
  function csvFields(line) {
    var fields = [];
    var i = 0;
    for (;;) {
      while (line.charAt(i) === " " || line.charAt(i) === "\t") ++i;
      var field = "";
      if (line.charAt(i) === "\"") {
        for (++i; ; ++i) {
          if (i >= line.length) return null;
          var c = line.charAt(i);
          if (c !== "\"") field += c;
          else if (line.charAt(i + 1) === "\"") { field += c; ++i; }
          else break;
        }
        ++i;
        while (line.charAt(i) === " " || line.charAt(i) === "\t") ++i;
        if (i < line.length && line.charAt(i) !== ",") return null;
      } else {
        var end = line.indexOf(",", i);
        if (end < 0) end = line.length;
        field = line.slice(i, end).replace(/[ \t]+$/, "");
        i = end;
      }
      fields.push(field);
      if (i >= line.length) return fields;
      ++i;   // the comma
    }
  }

  // A local date and time that exists: years 1 to 9999, February 29th only
  // in leap years, up to 23:59:59.
  function isDateTime(text) {
    var m = DATE_TIME.exec(text);
    if (!m) return false;
    var year = Number(m[1]), month = Number(m[2]), day = Number(m[3]);
    var leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
    var days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
    return year >= 1 && days !== undefined && day >= 1 && day <= days &&
           Number(m[4]) <= 23 && Number(m[5]) <= 59 && Number(m[6]) <= 59;
  }

  // Why `row` is not a row of this game ("" when it is): one line that ends
  // in CR LF, twelve fields, this game's key and one of its two statuses,
  // two times that exist, a length in seconds of at most a year, a language
  // code and six counts to 100, the score being the right answers. A clock
  // put back during a game leaves an end before the start and perhaps a
  // negative length: the game still happened, and such a row is believed (a
  // negative length counts as none).
  function rowFault(row) {
    if (typeof row !== "string") return "not text";
    if (row.length > MAX_ROW) return "too long";
    if (row.slice(-2) !== "\r\n") return "no line end";
    var line = row.slice(0, -2);
    if (/[\r\n\0]/.test(line)) return "a line break or NUL inside";
    var f = csvFields(line);
    if (f === null) return "quotes";
    if (f.length !== FIELDS) return f.length + " fields";
    if (f[0] !== GAME) return "another game";
    if (f[1] !== "completed" && f[1] !== "stopped") return "status";
    if (!isDateTime(f[2]) || !isDateTime(f[3])) return "date and time";
    if (!DURATION.test(f[4]) || Number(f[4]) > MAX_DURATION) return "duration";
    if (!LANGUAGE.test(f[5])) return "language";
    for (var i = 6; i < FIELDS; ++i) {
      if (!COUNT.test(f[i]) || Number(f[i]) > MAX_COUNT) return "counts";
    }
    if (Number(f[11]) !== Number(f[7]) || Number(f[7]) + Number(f[8]) > MAX_COUNT) return "counts";
    return "";
  }

  // ------------------------------------------------------------ taking in a file
  // A records file the player hands the page ("기록 가져오기"): the desktop's
  // session file, or this page's own download. Read by the same rules as
  // the desktop's scan_import (session_history.cpp).

  // A believable row (rowFault) as the game writes it: its twelve fields
  // without quotes or spaces around them, a T between date and time;
  // null for any other line. Two rows with the same key are the same game.
  function rowKey(line) {
    if (rowFault(line + "\r\n") !== "") return null;
    var f = csvFields(line);
    f[2] = f[2].replace(" ", "T");
    f[3] = f[3].replace(" ", "T");
    return f.join(",");
  }

  var SPREADSHEET_TIME = new RegExp(
    "^(\\d{4}[-/.] ?\\d{1,2}[-/.] ?\\d{1,2}|\\d{1,2}[-/.] ?\\d{1,2}[-/.] ?\\d{4})\\.? +((AM|PM|am|pm|오전|오후) *)?" +
    "\\d{1,2}:\\d{2}(:\\d{2})?( *(AM|PM|am|pm|오전|오후))?$");
  var GAME_KEY = /^[a-z]+_\d+_[a-z0-9_]+$/;

  function trimmed(text) {
    return text.replace(/^[ \t]+|[ \t]+$/g, "");
  }

  // A date and time as a spreadsheet writes it back ("2025/3/14 9:05",
  // "2025-03-14 9:05", "3/14/2025 9:05 PM"), other than the two forms a row
  // may have.
  function isSpreadsheetTime(text) {
    var t = trimmed(text);
    return !isDateTime(t) && SPREADSHEET_TIME.test(t);
  }

  // What a file holds: its believable rows, each once, as keys; how many it
  // held twice; the lines that are not a row (blank lines, header rows and
  // the rows of the family's other games are not counted: they are simply
  // not this game's records); and whether some of those were this game's
  // rows whose times a spreadsheet rewrote.
  function scanImport(text) {
    if (text.charAt(0) === "\uFEFF") text = text.slice(1);
    var scan = { rows: [], repeated: 0, unreadable: 0, reformatted: false };
    var seen = {};
    text.split(/\r\n|\n|\r/).forEach(function (line) {
      if (trimmed(line) === "") return;
      var key = rowKey(line);
      if (key !== null) {
        if (seen.hasOwnProperty(key)) {
          scan.repeated += 1;
        } else {
          seen[key] = true;
          scan.rows.push(key);
        }
        return;
      }
      var f = csvFields(line);
      if (f !== null && f.length >= 2 && f[0] === "game" && f[1] === "status") return;
      if (f !== null && f.length === FIELDS && f[0] !== GAME && GAME_KEY.test(f[0])) return;
      scan.unreadable += 1;
      if (f !== null && f.length === FIELDS && f[0] === GAME && (isSpreadsheetTime(f[2]) || isSpreadsheetTime(f[3]))) {
        scan.reformatted = true;
      }
    });
    return scan;
  }

  // Adds the believable rows of a file's `text` that are not kept yet (by
  // their twelve fields), in one transaction, stored like the game's own
  // rows. Resolves to { added, already, unreadable, reformatted }; rejects
  // when the rows cannot be stored.
  function takeIn(text) {
    var scan = scanImport(String(text));
    var result = { added: 0, already: scan.repeated, unreadable: scan.unreadable, reformatted: scan.reformatted };
    if (scan.rows.length === 0) return Promise.resolve(result);
    if (!db) return Promise.reject(new Error("no IndexedDB"));
    var stored = new Promise(function (resolve, reject) {
      var tx = db.transaction([ROWS], "readwrite");
      var rows = tx.objectStore(ROWS);
      var all = rows.getAll();
      all.onsuccess = function () {
        var kept = {};
        var own = Object.keys(ownRows).map(function (id) { return ownRows[id]; });
        all.result.concat(storedRows(), own).forEach(function (r) {
          if (!isRecord(r)) return;
          var key = rowKey(r.row.replace(/\r\n$/, ""));
          if (key !== null) kept[key] = true;
        });
        scan.rows.forEach(function (key) {
          if (kept[key]) {
            result.already += 1;
            return;
          }
          // An id made from the row: the same file taken in by two tabs at
          // once is still one row each.
          rows.put({ id: "import:" + key, header: HEADER, row: key + "\r\n", seq: nextSeq() });
          result.added += 1;
        });
      };
      done(tx).then(resolve, reject);
    });
    return stored.then(function () {
      return refreshFile().then(function () { return result; });
    });
  }

  function finite(value, otherwise) {
    return typeof value === "number" && isFinite(value) ? value : otherwise;
  }

  // The records a closed tab's journal stands for: the rows that tab could
  // not store (`kept`, each under its own id), then its open game's rows.
  // Returns { records }, or { fault } (and no record at all) when any part
  // is not this game's.
  function recoveredRecords(journal) {
    if (journal === null || typeof journal !== "object") return { fault: "not a journal" };
    if (journal.header !== HEADER) return { fault: "header" };
    if (typeof journal.rows !== "string") return { fault: "rows" };
    var kept = journal.kept === undefined ? [] : journal.kept;
    if (!Array.isArray(kept)) return { fault: "kept rows" };
    var seq = finite(journal.seq, 0);
    var records = [];
    for (var k = 0; k < kept.length; ++k) {
      var r = kept[k];
      if (r === null || typeof r !== "object" || typeof r.id !== "string" || !RECORD_ID.test(r.id)) {
        return { fault: "id" };
      }
      var keptFault = rowFault(r.row);
      if (keptFault) return { fault: keptFault };
      records.push({ id: r.id, header: HEADER, row: r.row, seq: finite(r.seq, seq) });
    }
    if (journal.rows === "") return { records: records };
    if (typeof journal.id !== "string" || !RECORD_ID.test(journal.id)) return { fault: "id" };
    if (journal.rows.slice(-2) !== "\r\n") return { fault: "no line end" };
    // Every line, an empty one too, must be a row; they get the ids that
    // journalRecords gives them.
    var lines = journal.rows.slice(0, -2).split("\r\n");
    for (var i = 0; i < lines.length; ++i) {
      var fault = rowFault(lines[i] + "\r\n");
      if (fault) return { fault: fault };
    }
    var open = journalRecords({ id: journal.id, rows: journal.rows, header: HEADER, seq: seq });
    return { records: records.concat(open) };
  }

  // Keeps a journal that is not this game's out of the way, whole, under a
  // key of its own that sorts by when it was set aside; the oldest beyond
  // BAD_KEPT go. Said once on the console, as it is taken only once.
  var lastAside = 0;
  function setAside(key, text, fault) {
    lastAside = Math.max(lastAside + 1, Date.now());
    var stamp = String(lastAside);
    var to = BAD_KEY + "000000000000000".slice(stamp.length) + stamp + ":" + key.slice(JOURNAL_KEY.length);
    removeItem(key);
    if (!setItem(to, text)) {
      setItem(key, text);   // no room: it stays where it was, still not taken
      return;
    }
    var aside = keysWith(BAD_KEY).sort();
    for (var i = 0; i < aside.length - BAD_KEPT; ++i) removeItem(aside[i]);
    console.warn("Session records: a journal whose rows are not this game's (" + fault + ") was set aside as " + to);
  }

  // Something this page could not store anywhere (`what`: a row of its own,
  // or a closed tab's journal), or could after all. The page hears when
  // there comes to be such a thing and when there is none left.
  function setFailed(what, yes) {
    var before = Object.keys(failed).length > 0;
    if (yes) failed[what] = true;
    else delete failed[what];
    var now = Object.keys(failed).length > 0;
    if (now === before) return;
    try {
      window.dispatchEvent(new CustomEvent("mirel:records-unsaved", { detail: { unsaved: now } }));
    } catch (e) { /* no page to tell */ }
  }

  // Stores records in localStorage and in IndexedDB; resolves to whether one
  // of the two has every one of them.
  function storeRecords(records) {
    var inStorage = true;
    records.forEach(function (r) {
      if (!setItem(ROW_KEY + r.id, JSON.stringify(r))) inStorage = false;
    });
    return moveToDb(records).then(function (inDb) { return inStorage || inDb; });
  }

  // Turns the journal of a closed tab into its rows (under its game's id, so
  // doing it twice changes nothing). The journal goes once the rows are
  // stored, unless its tab has written it anew meanwhile (it lives after
  // all: its later rows replace these); when no storage keeps them it stays
  // for a later page. One that is not this game's is set aside. Resolves to
  // whether it added rows.
  function takeJournal(key) {
    var text = getItem(key);
    if (text === null) return Promise.resolve(false);
    var taken = recoveredRecords(parse(text));
    if (taken.fault) {
      setAside(key, text, taken.fault);
      return Promise.resolve(false);
    }
    if (taken.records.length === 0) {
      removeItem(key);
      return Promise.resolve(false);
    }
    return storeRecords(taken.records).then(function (stored) {
      setFailed(key, !stored);
      if (!stored) return false;
      noteRecoveredStop(parse(text));
      if (getItem(key) === text) removeItem(key);
      return true;
    });
  }

  // ------------------------------------------------------------ the last game
  // The player's choices (the program's player_choices.h) are a few
  // "key value" lines in localStorage, which the program reads and writes
  // too, and the page through window.__mirelChoices (app.js). A closed tab's game that had an answer becomes the last game
  // played here when it made the last decision there or ended after it: the
  // menu then offers to go on from its level.
  function noteRecoveredStop(journal) {
    if (journal === null || typeof journal !== "object") return;
    var level = journal.level;
    if (typeof level !== "number" || level < 1 || level > 20 || Math.floor(level) !== level) return;
    var rows = typeof journal.rows === "string" ? journal.rows.split("\r\n") : [];
    var f = csvFields(rows.length >= 2 ? rows[rows.length - 2] : "");
    if (f === null || f.length !== FIELDS || f[1] !== "stopped" || Number(f[7]) + Number(f[8]) === 0) return;
    var started = f[2].replace(" ", "T");
    var ended = f[3].replace(" ", "T");
    // The game that made the last decision is the last game whatever the
    // clock said meanwhile; another counts when it ended later.
    var choices = window.__mirelChoices;
    if (!choices) return;
    var decided = choices.get("decided_at");
    var sameGame = choices.get("decided_by") === started;
    if (!sameGame && decided !== null && isDateTime(decided) && ended <= decided) return;
    choices.set({ stopped_level: String(level), decided_at: ended, decided_by: started });
  }

  // Takes the journals of closed tabs now; for a tab still open, waits until
  // it closes (its lock is granted) and takes its journal then.
  function recoverJournals() {
    if (!locks) return recoverStale();
    var now = keysWith(JOURNAL_KEY).map(function (key) {
      var tab = key.slice(JOURNAL_KEY.length);
      if (tab === tabId) return Promise.resolve();
      return locks.request(TAB_LOCK + tab, { ifAvailable: true }, function (lock) {
        if (lock) return takeJournal(key);
        waitForTab(tab);
        return undefined;
      }).catch(function () {});
    });
    return Promise.all(now);
  }

  function waitForTab(tab) {
    if (waiting[tab]) return;
    waiting[tab] = true;
    locks.request(TAB_LOCK + tab, function () {
      delete waiting[tab];
      return takeJournal(JOURNAL_KEY + tab).then(function (took) {
        if (took) refreshFile();
      });
    }).catch(function () {});
  }

  // Without locks: takes the journals that no tab has renewed for STALE_MS
  // (a time ahead of the clock by as much counts as old too: the clock was
  // put back). Resolves to whether rows were added.
  function recoverStale() {
    var now = Date.now();
    return Promise.all(keysWith(JOURNAL_KEY).map(function (key) {
      if (key === JOURNAL_KEY + tabId) return false;
      var journal = parse(getItem(key));
      var alive = journal !== null && typeof journal === "object" ? finite(journal.alive, NaN) : NaN;
      if (Math.abs(now - alive) <= STALE_MS) return false;
      return takeJournal(key);
    })).then(function (took) { return took.indexOf(true) >= 0; });
  }

  // This tab's journal, written whole: its open game (none when `journalId`
  // is null) and its rows that no storage took; none when there is neither.
  // Without locks it carries the time it was written.
  function saveJournal() {
    var kept = Object.keys(unsaved).map(function (id) { return unsaved[id]; });
    if (journalId === null && kept.length === 0) {
      removeItem(JOURNAL_KEY + tabId);
      return;
    }
    var journal = journalId !== null ?
      { id: journalId, rows: journalRows, header: lastHeader, seq: journalSeq, level: journalLevel } :
      { id: kept[0].id, rows: "", header: lastHeader, seq: kept[0].seq };
    if (kept.length > 0) journal.kept = kept;
    if (!locks) journal.alive = Date.now();
    setItem(JOURNAL_KEY + tabId, JSON.stringify(journal));
  }

  // Stores rows of this tab's own: in localStorage in this frame, then in
  // IndexedDB. One that neither takes stays in `unsaved`, and so in the
  // journal, and is tried again with the tab's next journal or row. The
  // caller writes the journal next.
  function storeOwn(records) {
    records.forEach(function (r) {
      if (setItem(ROW_KEY + r.id, JSON.stringify(r))) delete unsaved[r.id];
      else unsaved[r.id] = r;
    });
    return moveToDb(records).then(function (inDb) {
      var changed = false;
      records.forEach(function (r) {
        if (inDb && unsaved[r.id] === r) {
          delete unsaved[r.id];
          changed = true;
        }
        setFailed("row:" + r.id, unsaved[r.id] === r);
      });
      if (changed) saveJournal();
    });
  }

  function retryUnsaved() {
    var kept = Object.keys(unsaved).map(function (id) { return unsaved[id]; });
    if (kept.length > 0) storeOwn(kept);
  }

  // Without locks, every RENEW_MS while the tab lives: its journal's time
  // renewed, and the journals of tabs gone quiet taken.
  function renew() {
    if (!renewing) return;
    retryUnsaved();
    if (journalId !== null || Object.keys(unsaved).length > 0) saveJournal();
    recoverStale().then(function (took) {
      if (took) refreshFile();
    }, function () {});
  }

  // ------------------------------------------------------------ the CSV
  // The third field of a row, `started_at`.
  function startedAt(row) {
    var fields = [];
    var field = "";
    var quoted = false;
    for (var i = 0; i < row.length && fields.length < 3; ++i) {
      var c = row.charAt(i);
      if (quoted) {
        if (c === "\"" && row.charAt(i + 1) === "\"") { field += c; ++i; }
        else if (c === "\"") quoted = false;
        else field += c;
      } else if (c === "\"") {
        quoted = true;
      } else if (c === ",") {
        fields.push(field);
        field = "";
      } else {
        field += c;
      }
    }
    if (fields.length < 3) fields.push(field);
    return fields.length >= 3 ? fields[2] : "";
  }

  // Every record once, by id: IndexedDB's, then localStorage's, then this
  // tab's own (all copies of one row are the same row).
  function allRecords() {
    return dbRows().then(function (fromDb) {
      var byId = {};
      fromDb.concat(storedRows()).forEach(function (r) { byId[r.id] = r; });
      Object.keys(ownRows).forEach(function (id) { byId[id] = ownRows[id]; });
      return Object.keys(byId).map(function (id) { return byId[id]; });
    });
  }

  function buildCsv(records) {
    if (records.length === 0) return null;
    records.sort(function (a, b) {
      var sa = startedAt(a.row), sb = startedAt(b.row);
      if (sa !== sb) return sa < sb ? -1 : 1;
      if (a.seq !== b.seq) return a.seq < b.seq ? -1 : 1;
      return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
    });
    var header = records[0].header;
    for (var i = 0; i < records.length && header === ""; ++i) header = records[i].header;
    return header + records.map(function (r) { return r.row; }).join("");
  }

  function csv() {
    return allRecords().then(buildCsv);
  }

  // Writes the CSV into the game's in-memory file system. The game opens,
  // appends to and closes the file within one frame, so between frames the
  // file is free.
  // Calls while one runs make one more run after it.
  var refreshing = null;
  var refreshAgain = false;
  function refreshFile() {
    if (!fs || !filePath) return Promise.resolve();
    if (refreshing) {
      refreshAgain = true;
      return refreshing;
    }
    refreshing = csv().then(function (text) {
      if (text === null) return;
      try {
        fs.mkdirTree(filePath.slice(0, filePath.lastIndexOf("/")));
        fs.writeFile(filePath, text);
      } catch (e) { /* the game keeps its own copy */ }
    }).catch(function () {}).then(function () {
      refreshing = null;
      if (refreshAgain) {
        refreshAgain = false;
        return refreshFile();
      }
      return undefined;
    });
    return refreshing;
  }

  // ------------------------------------------------------------ the game's calls
  var api = {
    // The rows this tab's journal stands for; "" when it holds nothing.
    journal: function (header, rows, level) {
      lastHeader = header;
      retryUnsaved();
      journalLevel = typeof level === "number" ? level : 0;
      if (rows === "") {
        journalId = null;
        journalRows = "";
      } else {
        if (journalId === null) {
          journalId = tabId + ":" + (++games);
          journalSeq = nextSeq();
        }
        journalRows = rows;
      }
      saveJournal();
    },

    // A row the game just wrote: the open game's, under the journal's id.
    row: function (header, row) {
      lastHeader = header;
      var id = journalId !== null ? journalId : tabId + ":" + (++games);
      var record = { id: id, header: header, row: row, seq: journalId !== null ? journalSeq : nextSeq() };
      ownRows[id] = record;
      journalId = null;
      journalRows = "";
      retryUnsaved();
      storeOwn([record]);
      saveJournal();
      // Without locks another page may have taken this game's journal while
      // the game went on, and its "stopped" row reached this tab's copy of
      // the file; built anew, the copy shows the game once.
      if (!locks) refreshFile();
    },

    // Opens the store, imports, recovers and writes the CSV to `path` in the
    // program's file system `fsApi`. Never fails: without storage the game
    // still runs and its rows stay with the tab.
    open: function (fsApi, path) {
      fs = fsApi;
      filePath = path;
      var held = new Promise(function (resolve) {
        if (!locks) return resolve();
        locks.request(TAB_LOCK + tabId, function () {
          resolve();
          return new Promise(function () { /* held while the tab lives */ });
        }).catch(resolve);
      });
      return held
        .then(openDb)
        .then(function (d) { db = d; return importOldFile(path); })
        .then(function () { return moveToDb(storedRows()); })
        .then(recoverJournals)
        .then(refreshFile)
        .catch(function () { return refreshFile(); })
        .then(function () {
          if (locks) return;
          renewing = true;
          setInterval(renew, RENEW_MS);
        });
    },

    csv: csv,

    // Every record once, by id (what csv() is built from), for the page to
    // merge with rows it kept while the store did not answer.
    records: function () {
      return allRecords().then(function (all) {
        return all.map(function (r) { return { id: r.id, header: r.header, row: r.row, seq: r.seq }; });
      });
    },

    // Takes in a records file's text (see takeIn).
    takeIn: takeIn,

    // The rule a row must meet to be taken from a journal (for the tests).
    rowFault: rowFault,
    // How a file is read before it is taken in (for the tests).
    scanImport: scanImport,
  };

  // The page is being left or hidden: the journal as it stands now, and the
  // rows not yet in IndexedDB stay in localStorage; rows no storage took
  // are tried once more.
  // Without locks (a page served over plain http from another machine) a
  // closed tab's journal is taken only once it is three minutes old, so a
  // page that is left keeps its open game as its row at once; should the
  // page come back and the game go on, its finished row replaces that one
  // (same id).
  function keep() {
    retryUnsaved();
    if (journalId === null) {
      if (Object.keys(unsaved).length > 0) saveJournal();
      return;
    }
    saveJournal();
    if (!locks) {
      journalRecords({ id: journalId, rows: journalRows, header: lastHeader, seq: journalSeq })
        .forEach(function (r) { setItem(ROW_KEY + r.id, JSON.stringify(r)); });
    }
  }
  window.addEventListener("pagehide", keep);
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") keep();
    else if (!locks) renew();
  });
  // Without locks, a page shown again (its timers may have been stopped for
  // a long time) renews its journal's time at once.
  window.addEventListener("pageshow", function (e) {
    if (!locks && e.persisted) renew();
  });
  // Another tab wrote a row: show it in this tab's copy of the file too. The
  // removal of a row moved on to IndexedDB adds nothing to show.
  window.addEventListener("storage", function (e) {
    if (e.key === null || (e.key.lastIndexOf(ROW_KEY, 0) === 0 && e.newValue !== null)) refreshFile();
  });

  window.__mirelRecords = api;
})();
