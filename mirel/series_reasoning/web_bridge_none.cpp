// The browser bridge's calls into the page where there is no page (the
// desktop and the tests): nothing is found and nothing is stored, so the
// bridge's users build and run natively. See web_bridge.h.
#include "web_bridge.h"

#include "platform_utils.h"

namespace mirel {

PageLookup default_page_lookup() {
  return []() -> PageObject* { return nullptr; };
}

void page_store_journal(const std::string& /*header*/, const std::string& /*rows*/, int /*level*/) {}

ChoiceStore page_choice_store() { return {}; }

void page_store_row(const std::string& /*header*/, const std::string& /*row*/) {}

void page_open_records() {}

std::optional<CanvasMetrics> read_page_canvas_metrics() { return std::nullopt; }

void set_page_wake_handler(std::function<void()> /*handler*/) {}

void set_first_time_query(std::function<bool()> /*query*/) {}

void set_last_game_queries(std::function<int()> /*continue_level*/, std::function<int()> /*stopped_level*/) {}

}  // namespace mirel
