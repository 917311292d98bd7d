// The browser bridge's calls into the page (the browser build): the page
// object, the record store, the kept choices, the canvas metrics, and the
// functions the program exports to the page. See web_bridge.h.
#include "web_bridge.h"

#include "platform_utils.h"
#include "records.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace mirel {

namespace {

// The JavaScript inside EM_JS is not C++: the formatter leaves it alone.
// clang-format off
// The page object as the browser has it; every call is guarded in the page's
// own JavaScript so a failing page method never reaches the game.
EM_JS(int, mirel_page_present, (), {
  try {
    var ui = globalThis.__mirelGameUi;
    return (ui !== undefined && ui !== null) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, mirel_page_focus, (), {
  try {
    globalThis.__mirelGameUi.focusCanvas();
  } catch (e) {
  }
});

// Runs once per frame. No pending action (nothing, null or the empty text)
// returns a null pointer without allocating; otherwise a malloc'ed tagged
// text: "b0"/"b1" a boolean, "d<number>" a number, "s<text>" a text, "x" a
// failure.
EM_JS(char*, mirel_page_consume, (), {
  var out = "x";
  try {
    var v = globalThis.__mirelGameUi.consumeAction();
    if (v === undefined || v === null || v === "")
      return 0;
    else if (typeof v === "boolean")
      out = v ? "b1" : "b0";
    else if (typeof v === "number")
      out = "d" + String(v);
    else
      out = "s" + String(v);
  } catch (e) {
    out = "x";
  }
  // A new C string that the caller frees, made from the runtime methods the
  // link exports (the library's own helper for it is not linked).
  var size = lengthBytesUTF8(out) + 1;
  var copy = _malloc(size);
  stringToUTF8(out, copy, size);
  return copy;
});

// A page without setDetail (one written to the first three methods) throws
// here, which is caught: it simply gets no detail.
EM_JS(void, mirel_page_set_detail, (const char* text), {
  try {
    globalThis.__mirelGameUi.setDetail(UTF8ToString(text));
  } catch (e) {
  }
});

EM_JS(void, mirel_page_set_state, (const char* text), {
  try {
    globalThis.__mirelGameUi.setState(UTF8ToString(text));
  } catch (e) {
  }
});

// The page's record store (web/records_store.js) keeps the session rows and
// the open game's journal in the browser's storage; the file the game
// writes lives in memory and is gone with the tab.
EM_JS(void, mirel_store_journal, (const char* header, const char* rows, int level), {
  try {
    globalThis.__mirelRecords.journal(UTF8ToString(header), UTF8ToString(rows), level);
  } catch (e) {
  }
});

EM_JS(void, mirel_store_row, (const char* header, const char* row), {
  try {
    globalThis.__mirelRecords.row(UTF8ToString(header), UTF8ToString(row));
  } catch (e) {
  }
});

// The player's choices (player_choices.h) as the page keeps them, in its
// storage under CHOICES_KEY; the page's own switch writes there too.
EM_JS(char*, mirel_read_choices, (), {
  var text = "";
  try {
    text = String(globalThis.localStorage.getItem("mirel-choices") || "");
  } catch (e) {
    text = "";
  }
  var size = lengthBytesUTF8(text) + 1;
  var copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});

EM_JS(void, mirel_write_choices, (const char* text), {
  try {
    globalThis.localStorage.setItem("mirel-choices", UTF8ToString(text));
  } catch (e) {
  }
  try {
    globalThis.dispatchEvent(new Event("mirel:choices"));
  } catch (e) {
  }
});

// R on the menu: the page shows "나의 기록" in a dialog of its own
// (web/records_dialog.js), which reads the records through mirel_records().
// Copies the page's canvas metrics into out[0..7] in the order left, top,
// width, height, clientX, clientY, viewportWidth, viewportHeight, with NaN for
// a field that is absent or not a finite number. Returns 0 when the page has
// no metrics object or reading it fails.
EM_JS(int, mirel_read_canvas_metrics, (double* out), {
  try {
    var m = window.__mirelCanvasMetrics;
    if (m === undefined || m === null || typeof m !== "object") return 0;
    var names = [ "left", "top", "width", "height", "clientX", "clientY", "viewportWidth", "viewportHeight" ];
    for (var i = 0; i < names.length; i++) {
      var v = m[names[i]];
      HEAPF64[(out >> 3) + i] = (typeof v === "number" && isFinite(v)) ? v : NaN;
    }
    return 1;
  } catch (e) {
    return 0;
  }
});
EM_JS(void, mirel_page_open_records, (), {
  try {
    globalThis.__mirelRecordsDialog.open();
  } catch (e) {
  }
});
// clang-format on

class BrowserPage : public PageObject {
 public:
  void focusCanvas() override { mirel_page_focus(); }
  PageValue consumeAction() override {
    char* raw = mirel_page_consume();
    if (raw == nullptr) return std::monostate{};
    const std::string tagged = raw;
    std::free(raw);
    switch (tagged.empty() ? 'x' : tagged[0]) {
      case 'b': return tagged == "b1";
      case 'd': return std::strtod(tagged.c_str() + 1, nullptr);
      case 's': return tagged.substr(1);
      default: throw std::runtime_error("consumeAction failed");
    }
  }
  void setState(const std::string& text) override { mirel_page_set_state(text.c_str()); }
  void setDetail(const std::string& text) override { mirel_page_set_detail(text.c_str()); }
};

}  // namespace

PageLookup default_page_lookup() {
  return []() -> PageObject* {
    static BrowserPage page;
    return mirel_page_present() ? &page : nullptr;
  };
}

// ================================================================== records and canvas

void page_store_journal(const std::string& header, const std::string& rows, int level) {
  mirel_store_journal(header.c_str(), rows.c_str(), level);
}

ChoiceStore page_choice_store() {
  return {[] {
            char* text = mirel_read_choices();
            if (text == nullptr) return std::string();
            std::string copy(text);
            std::free(text);
            return copy;
          },
          [](const std::string& text) { mirel_write_choices(text.c_str()); }};
}

void page_store_row(const std::string& header, const std::string& row) { mirel_store_row(header.c_str(), row.c_str()); }

void page_open_records() { mirel_page_open_records(); }

std::optional<CanvasMetrics> read_page_canvas_metrics() {
  double values[8];
  if (!mirel_read_canvas_metrics(values)) return std::nullopt;
  auto field = [&](int i) -> std::optional<double> {
    if (values[i] != values[i]) return std::nullopt;  // NaN marks an absent field
    return values[i];
  };
  CanvasMetrics m;
  m.left = field(0);
  m.top = field(1);
  m.width = field(2);
  m.height = field(3);
  m.clientX = field(4);
  m.clientY = field(5);
  m.viewportWidth = field(6);
  m.viewportHeight = field(7);
  return m;
}

// ================================================================== exports

namespace {

std::function<void()>& wake_handler() {
  static std::function<void()> handler;
  return handler;
}

std::function<bool()>& first_time_query() {
  static std::function<bool()> query;
  return query;
}

std::function<int()>& continue_query() {
  static std::function<int()> query;
  return query;
}

std::function<int()>& stopped_query() {
  static std::function<int()> query;
  return query;
}

}  // namespace

void set_page_wake_handler(std::function<void()> handler) { wake_handler() = std::move(handler); }

void set_first_time_query(std::function<bool()> query) { first_time_query() = std::move(query); }

void set_last_game_queries(std::function<int()> continue_level, std::function<int()> stopped_level) {
  continue_query() = std::move(continue_level);
  stopped_query() = std::move(stopped_level);
}

// Starts the frame loop again after it stopped while idle; harmless while it
// runs (web_main.cpp).
extern "C" EMSCRIPTEN_KEEPALIVE void mirel_wake() {
  if (wake_handler()) wake_handler()();
}

// The menu's line for a new player: 1 while no game with an answer was ever
// played; 0 otherwise, and while no game runs.
extern "C" EMSCRIPTEN_KEEPALIVE int mirel_first_time() {
  try {
    return first_time_query() && first_time_query()() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

namespace {

int ask(const std::function<int()>& query) {
  try {
    return query ? query() : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// The menu's "N단계부터 이어서 하기": the level offered, 0 for none.
extern "C" EMSCRIPTEN_KEEPALIVE int mirel_continue_level() { return ask(continue_query()); }

// The menu's line on the last game: the level it stopped at, 0 when it was
// not stopped.
extern "C" EMSCRIPTEN_KEEPALIVE int mirel_last_stopped_level() { return ask(stopped_query()); }

// The page's "나의 기록" dialog: the records of the CSV text the page's
// record store built, at this moment on the local clock. The caller frees
// the text with _free; a null pointer when it could not be made.
extern "C" EMSCRIPTEN_KEEPALIVE char* mirel_records(const char* csv) {
  try {
    const std::string json = records_json(csv == nullptr ? std::string_view() : std::string_view(csv), local_now());
    char* out = static_cast<char*>(std::malloc(json.size() + 1));
    if (out != nullptr) std::memcpy(out, json.c_str(), json.size() + 1);
    return out;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace mirel
