// The browser bridge's part that is the same everywhere: the page object's
// answers read, and the state payload and its detail each offered once per
// change. The calls into the page are web_bridge_page.cpp in the browser
// build and web_bridge_none.cpp elsewhere (CMake picks one). See
// web_bridge.h for the protocol.
#include "web_bridge.h"

#include "platform_utils.h"

#include <utility>

namespace mirel {

// ================================================================== page

namespace {

std::string page_value_text(const PageValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const auto* d = std::get_if<double>(&v)) return shortest_double(*d);
  return "";
}

bool page_value_is_action(const PageValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return false;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
  return !std::get<std::string>(v).empty();
}

}  // namespace

BrowserOverlayBridge::BrowserOverlayBridge(PageLookup lookup) : lookup_(std::move(lookup)) {}

PageObject* BrowserOverlayBridge::_bridge() const {
  try {
    return lookup_ ? lookup_() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void BrowserOverlayBridge::focus() {
  PageObject* page = _bridge();
  if (page == nullptr) return;
  try {
    page->focusCanvas();
  } catch (...) {
  }
}

std::optional<std::string> BrowserOverlayBridge::consume_action() {
  PageObject* page = _bridge();
  if (page == nullptr) return std::nullopt;
  try {
    const PageValue v = page->consumeAction();
    if (!page_value_is_action(v)) return std::nullopt;
    return page_value_text(v);
  } catch (...) {
    return std::nullopt;
  }
}

void BrowserOverlayBridge::sync(const JsonValue& payload) {
  if (_bridge() == nullptr) return;
  sync_text(to_json(payload));
}

void BrowserOverlayBridge::sync_text(const std::string& text) { offer(_cache, text, &PageObject::setState); }

void BrowserOverlayBridge::sync_detail(const JsonValue& detail) {
  if (_bridge() == nullptr) return;
  sync_detail_text(to_json(detail));
}

void BrowserOverlayBridge::sync_detail_text(const std::string& text) {
  offer(_detail_cache, text, &PageObject::setDetail);
}

void BrowserOverlayBridge::offer(std::optional<std::string>& cache, const std::string& text,
                                 void (PageObject::*method)(const std::string&)) {
  PageObject* page = _bridge();
  if (page == nullptr) return;
  if (cache && *cache == text) return;
  cache = text;
  try {
    (page->*method)(text);
  } catch (...) {
    // Not offered again until the text changes (a page without setDetail
    // gets its payloads all the same).
  }
}

}  // namespace mirel
