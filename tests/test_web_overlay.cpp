// The browser page bridge, its state payload and the page actions, run
// natively against a fake page object.
#include "game_harness.h"
#include "web_dom_overlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>

namespace mirel {
namespace {

using testing::GameHarness;

// A page that records calls and can be told to fail.
class FakePage : public PageObject {
 public:
  std::deque<PageValue> actions;
  std::vector<std::string> states;
  std::vector<std::string> details;
  std::string calls;  // "d" for each setDetail, "s" for each setState, in order
  int focus_calls = 0;
  bool fail_set_state = false;
  bool fail_set_detail = false;  // also how a page without the method looks
  bool fail_consume = false;

  void focusCanvas() override { ++focus_calls; }
  PageValue consumeAction() override {
    if (fail_consume) throw std::runtime_error("page failed");
    if (actions.empty()) return std::monostate{};
    PageValue v = actions.front();
    actions.pop_front();
    return v;
  }
  void setState(const std::string& text) override {
    states.push_back(text);
    calls += 's';
    if (fail_set_state) throw std::runtime_error("page failed");
  }
  void setDetail(const std::string& text) override {
    details.push_back(text);
    calls += 'd';
    if (fail_set_detail) throw std::runtime_error("page has no setDetail");
  }
};

// The member names of every object in a JSON text (as to_json writes it),
// in the order the objects open, with the depth of each (1 for the top).
struct ObjectKeys {
  int depth;
  std::vector<std::string> keys;
};
std::vector<ObjectKeys> object_keys(const std::string& text) {
  std::vector<ObjectKeys> objects;
  std::vector<std::size_t> open;  // indices into objects; SIZE_MAX for an array
  std::string current;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        current += text[++i];
      } else if (c == '"') {
        in_string = false;
        if (!open.empty() && open.back() != SIZE_MAX && text.compare(i + 1, 1, ":") == 0)
          objects[open.back()].keys.push_back(current);
      } else {
        current += c;
      }
    } else if (c == '"') {
      in_string = true;
      current.clear();
    } else if (c == '{') {
      objects.push_back({static_cast<int>(open.size()) + 1, {}});
      open.push_back(objects.size() - 1);
    } else if (c == '[') {
      open.push_back(SIZE_MAX);
    } else if (c == '}' || c == ']') {
      open.pop_back();
    }
  }
  return objects;
}

const std::vector<std::string> kPayloadKeys = {
    "menuVisible", "hudVisible",    "modalVisible", "blockPointer",    "leftLines",     "rightLines",
    "centerLine",  "contentBlocks", "toastText",    "modalKicker",     "modalTitle",    "modalBody",
    "modalLines",  "primaryAction", "primaryLabel", "secondaryAction", "secondaryLabel"};
const std::vector<std::string> kBlockKeys = {"x",          "y",     "w",        "h",        "text",      "fontSize",
                                             "fontWeight", "color", "paddingX", "paddingY", "lineHeight"};

// A payload text holds the protocol's 17 members in order and nothing else,
// and each content block its 11 members.
void expect_protocol_payload(const std::string& text) {
  const std::vector<ObjectKeys> objects = object_keys(text);
  ASSERT_FALSE(objects.empty()) << text;
  EXPECT_EQ(objects[0].keys, kPayloadKeys) << text;
  for (std::size_t i = 1; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i].depth, 3) << text;
    EXPECT_EQ(objects[i].keys, kBlockKeys) << text;
  }
}

// The top-level member names of a detail text.
std::vector<std::string> detail_keys(const std::string& text) {
  const std::vector<ObjectKeys> objects = object_keys(text);
  return objects.empty() ? std::vector<std::string>{} : objects[0].keys;
}

// The text of one top-level member of a JSON object, "(none)" without it.
std::string member_of(const JsonValue& object, const std::string& key) {
  for (const auto& [k, v] : std::get<JsonObject>(object.value)) {
    if (k == key) return to_json(v);
  }
  return "(none)";
}

// ------------------------------------------------------------------ JSON

TEST(Json, Escapes) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"plain ASCII ~!", "\"plain ASCII ~!\""},
           {"q\"b\\", "\"q\\\"b\\\\\""},
           {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
           {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
           {std::string("a\0b", 3), "\"a\\u0000b\""},
           {"단계 1", "\"\\ub2e8\\uacc4 1\""},
           {"\xC2\xB7\xC3\xA9", "\"\\u00b7\\u00e9\""},
           {"\xF0\x9F\x98\x80", "\"\\ud83d\\ude00\""},  // U+1F600, a surrogate pair
           {"\xEF\xBF\xBF", "\"\\uffff\""},
           {"\xFF"
            "a",
            "\"\\ufffda\""},                    // malformed byte
           {"\xE2\x82", "\"\\ufffd\\ufffd\""},  // truncated sequence
       }) {
    EXPECT_EQ(json_string(c.in), c.out) << c.in;
  }
}

TEST(Json, NumbersArraysObjects) {
  const JsonValue v = JsonObject{{"i", 49},          {"n", -3},          {"lh", 1.25},
                                 {"lh2", 1.15},      {"whole", 2.0},     {"t", true},
                                 {"f", false},       {"e", JsonArray{}}, {"a", JsonArray{1, "x"}},
                                 {"o", JsonObject{}}};
  EXPECT_EQ(to_json(v),
            "{\"i\": 49, \"n\": -3, \"lh\": 1.25, \"lh2\": 1.15, \"whole\": 2.0, \"t\": true, \"f\": false, "
            "\"e\": [], \"a\": [1, \"x\"], \"o\": {}}");
}

// ------------------------------------------------------------------ fixture

class OverlayTest : public ::testing::Test {
 protected:
  GameHarness h{21, "overlay"};
  Game& g = h.game();
  FakePage page;
  bool page_present = true;

  void SetUp() override {
    apply_web_dom_overlay(g, "orvel_52", /*force=*/true,
                          [this]() -> PageObject* { return page_present ? &page : nullptr; });
  }
  WebOverlay& overlay() { return *g.web_overlay; }
  std::string payload() { return to_json(_build_payload(g)); }
  std::string detail() { return to_json(_build_detail(g)); }
  void answer_all(int count, bool right = true) {
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(g.option_rects.size());
      g.keyboard_focus_index = right ? h.correct_index() : (h.correct_index() + 1) % n;
      h.push_key(SDLK_SPACE);
      h.frames(60);
    }
  }
};

const std::string kLevelComplete45 =
    "{\"menuVisible\": false, \"hudVisible\": false, \"modalVisible\": true, \"blockPointer\": true, "
    "\"leftLines\": [], \"rightLines\": [], \"centerLine\": \"\", \"contentBlocks\": [], \"toastText\": \"\", "
    "\"modalKicker\": \"ROUND CLEAR\", \"modalTitle\": \"\\ub2e8\\uacc4\\ub97c \\ub9c8\\ucce4\\uc2b5\\ub2c8\\ub2e4\", "
    "\"modalBody\": \"\\ub2e4\\uc74c \\ub2e8\\uacc4 \\ubc84\\ud2bc\\uc774\\ub098 "
    "\\uc2a4\\ud398\\uc774\\uc2a4\\ubc14\\ub85c \\uacc4\\uc18d \\uc9c4\\ud589\\ud560 \\uc218 "
    "\\uc788\\uc2b5\\ub2c8\\ub2e4.\", \"modalLines\": [\"\\uc774\\ubc88 \\ub2e8\\uacc4 \\uc810\\uc218 4 / 5\"], "
    "\"primaryAction\": \"next\", \"primaryLabel\": \"\\ub2e4\\uc74c \\ub2e8\\uacc4\", \"secondaryAction\": "
    "\"menu\", \"secondaryLabel\": \"\\uba54\\uc778\\uc73c\\ub85c\"}";

// ------------------------------------------------------------------ payload

// The level summary's dialog is the 17 members and nothing else; its review
// of the one wrong answer comes in the detail, just before it.
TEST_F(OverlayTest, LevelCompletePayloadIsExact) {
  ASSERT_EQ(kLevelComplete45.size(), 651u);
  page.actions.push_back(std::string("start"));
  h.frame();
  answer_all(4, true);
  const std::string fifth = review_line(*g.level_manager->get_current_trial());
  answer_all(1, false);
  ASSERT_EQ(g.state, "level_complete");
  ASSERT_FALSE(page.states.empty());
  EXPECT_EQ(page.states.back(), kLevelComplete45);
  EXPECT_EQ(page.details.back(), "{\"screen\": \"level_complete\", \"reviewLines\": [" + json_string(fifth) + "]}");
  EXPECT_EQ(page.calls.substr(page.calls.size() - 2), "ds");
}

TEST_F(OverlayTest, MenuPayload) {
  h.frame();
  ASSERT_EQ(page.states.size(), 1u);  // the first payload is always offered
  EXPECT_EQ(page.states[0],
            "{\"menuVisible\": true, \"hudVisible\": false, \"modalVisible\": false, \"blockPointer\": true, "
            "\"leftLines\": [], \"rightLines\": [], \"centerLine\": \"\", \"contentBlocks\": [], \"toastText\": "
            "\"\", \"modalKicker\": \"\", \"modalTitle\": \"\", \"modalBody\": \"\", \"modalLines\": [], "
            "\"primaryAction\": \"\", \"primaryLabel\": \"\", \"secondaryAction\": \"\", \"secondaryLabel\": \"\"}");
  EXPECT_EQ(page.details, std::vector<std::string>{"{\"screen\": \"menu\"}"});
  EXPECT_EQ(page.calls, "ds");  // the detail first
  h.frames(5);
  EXPECT_EQ(page.calls, "ds");  // unchanged: neither offered again
}

TEST_F(OverlayTest, PlayingPayloadCarriesHudAndBlocks) {
  page.actions.push_back(std::string("start"));
  h.frame();
  const JsonValue p = _build_payload(g);
  const auto& members = std::get<JsonObject>(p.value);
  const std::string text = page.states.back();
  EXPECT_EQ(to_json(p), text);
  expect_protocol_payload(text);
  // What the page's answer buttons need is the detail's: the trial to name,
  // the selection.
  EXPECT_EQ(page.details.back(), "{\"screen\": \"playing\", \"trialKey\": \"1-1-" + std::to_string(g.trial_serial) +
                                     "\", \"answerFocus\": 0}");

  EXPECT_NE(text.find("\"hudVisible\": true"), std::string::npos);
  EXPECT_NE(text.find("\"leftLines\": [\"\\ub2e8\\uacc4 1\", \"\\ubb38\\ud56d 1 / 5\"], \"rightLines\": "
                      "[\"\\uc810\\uc218 0\"], \"centerLine\": \"\\ubb3c\\uc74c\\ud45c"),
            std::string::npos);
  // The prompt block, then one block per option, at this screen's layout.
  const auto& blocks = std::get<JsonArray>(members[7].second.value);
  const Trial& trial = *g.level_manager->get_current_trial();
  ASSERT_EQ(blocks.size(), 1 + trial.options.size());
  const std::string prompt_block =
      "{\"x\": 68, \"y\": 158, \"w\": 964, \"h\": 224, \"text\": " + json_string(trial.prompt) +
      ", \"fontSize\": 40, \"fontWeight\": 800, \"color\": \"#30323e\", \"paddingX\": 16, \"paddingY\": 10, "
      "\"lineHeight\": 1.25}";
  EXPECT_EQ(to_json(blocks[0]), prompt_block);
  const std::string first_option =
      "{\"x\": 40, \"y\": 436, \"w\": 498, \"h\": 121, \"text\": " + json_string(trial.options[0]) +
      ", \"fontSize\": 40, \"fontWeight\": 800, \"color\": \"#30323e\", \"paddingX\": 14, \"paddingY\": 8, "
      "\"lineHeight\": 1.15}";
  EXPECT_EQ(to_json(blocks[1]), first_option);
  EXPECT_NE(text.find("\"toastText\": \"\""), std::string::npos);
}

TEST_F(OverlayTest, ToastComesAndGoesWithItsOwnPayloads) {
  page.actions.push_back(std::string("start"));
  h.frame();
  const std::size_t before = page.states.size();
  g.keyboard_focus_index = h.correct_index();
  h.push_key(SDLK_SPACE);
  h.frame();
  ASSERT_EQ(page.states.size(), before + 1);
  EXPECT_NE(page.states.back().find("\"toastText\": \"\\ub9de\\uc558\\uc2b5\\ub2c8\\ub2e4.\""), std::string::npos);
  EXPECT_NE(page.states.back().find("\"hudVisible\": true"), std::string::npos);
  EXPECT_NE(page.states.back().find("\"contentBlocks\": [{"), std::string::npos);
  // The browser's feedback lasts 60 frames: toast in frames 1..59, next trial at 60.
  h.frames(58);
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(page.states.size(), before + 1);
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(page.states.back().find("\"toastText\": \"\\ub9de"), std::string::npos);
}

TEST_F(OverlayTest, DialogStatesWithoutCapture) {
  struct Case {
    std::string state;
    ModalRecord modal;
  };
  for (const Case& c : std::vector<Case>{{"level_complete", _capture_level_complete()},
                                         {"game_complete", _capture_game_complete()},
                                         {"license", _capture_license()}}) {
    g.state = *state_from_name(c.state);
    g._mirel_overlay_capture = std::make_unique<CaptureRecord>();
    const std::string text = payload();
    expect_protocol_payload(text);
    EXPECT_NE(text.find("\"modalVisible\": true, \"blockPointer\": true"), std::string::npos) << c.state;
    EXPECT_NE(text.find("\"modalLines\": []"), std::string::npos) << c.state;
    EXPECT_NE(text.find("\"modalKicker\": " + json_string(c.modal.modalKicker)), std::string::npos);
    EXPECT_NE(text.find("\"toastText\": \"\""), std::string::npos);
    const bool summary = c.state != "license";
    EXPECT_EQ(detail_keys(detail()), (summary ? std::vector<std::string>{"screen", "reviewLines"}
                                              : std::vector<std::string>{"screen", "guideLines"}))
        << c.state;
    if (summary) {
      EXPECT_EQ(member_of(_build_detail(g), "reviewLines"), "[]") << c.state;
    }
  }
  EXPECT_EQ(_capture_game_complete().secondaryAction, "");
  EXPECT_EQ(_capture_game_complete().secondaryLabel, "");
  EXPECT_EQ(_capture_level_complete({}, true).primaryLabel, "마무리 보기");
  EXPECT_EQ(_capture_level_complete({}, true).modalTitle, "마지막 단계를 마쳤습니다");
}

// Through a whole run — the menu, the guide, the practice round and its end,
// trials with their answer messages, a level summary and the final summary
// — every payload is the protocol's 17 members and nothing else, and every
// detail carries just what applies on its screen: the review in the two
// summaries' dialogs only, the guide's lines in the guide only, a trial's
// members while a trial is up.
TEST_F(OverlayTest, EveryPayloadIsTheProtocolAndTheRestIsTheDetail) {
  h.frame();
  _handle_action(g, std::string("guide"), overlay().bridge);
  h.frame();
  _handle_action(g, std::string("menu"), overlay().bridge);
  h.frame();
  _handle_action(g, std::string("practice"), overlay().bridge);
  h.frame();
  for (int n = 0; n < 3; ++n) {
    _handle_action(g, "answer:" + _trial_key(g) + ":" + std::to_string(practice_trials()[n].trial.correct_index),
                   overlay().bridge);
    h.frames(80);
  }
  ASSERT_EQ(g.state, "practice_done");
  page.actions.push_back(std::string("start"));
  h.frame();
  g.start_level(18);  // two levels, the second one's summary the final one
  answer_all(3, true);
  std::vector<std::string> wrong;
  for (int i = 0; i < 2; ++i) {
    wrong.push_back(json_string(review_line(*g.level_manager->get_current_trial())));
    answer_all(1, false);
  }
  ASSERT_EQ(g.state, "level_complete");
  EXPECT_EQ(page.details.back(),
            "{\"screen\": \"level_complete\", \"reviewLines\": [" + wrong[0] + ", " + wrong[1] + "]}");
  page.actions.push_back(std::string("next"));
  h.frame();
  answer_all(5, true);
  ASSERT_EQ(g.state, "game_complete");
  EXPECT_EQ(page.details.back(), "{\"screen\": \"game_complete\", \"reviewLines\": [" +
                                     json_string("마지막 단계는 모두 맞았습니다.") + "]}");

  for (const std::string& text : page.states) expect_protocol_payload(text);
  using Keys = std::vector<std::string>;
  const std::map<std::string, std::set<Keys>> allowed = {
      {"menu", {{"screen"}}},
      {"license", {{"screen", "guideLines"}}},
      {"practice",
       {{"screen", "trialKey", "answerFocus", "feedbackDetail", "answerMarks", "practiceHint", "noteBlocks"}}},
      {"practice_done", {{"screen"}}},
      {"playing", {{"screen", "trialKey", "answerFocus"}}},
      {"feedback", {{"screen", "trialKey", "answerFocus", "feedbackDetail", "answerMarks"}}},
      {"level_complete", {{"screen", "reviewLines"}}},
      {"game_complete", {{"screen", "reviewLines"}}},
  };
  std::set<std::string> screens;
  std::string last_screen;
  std::size_t detail_at = 0;  // the position in page.calls of the next detail
  for (const std::string& text : page.details) {
    const std::size_t at = text.find("\"screen\": \"") + 11;
    const std::string screen = text.substr(at, text.find('"', at) - at);
    screens.insert(screen);
    ASSERT_TRUE(allowed.count(screen)) << text;
    EXPECT_TRUE(allowed.at(screen).count(detail_keys(text))) << text;
    // A change of screen: its detail, then at once its payload.
    detail_at = page.calls.find('d', detail_at);
    if (screen != last_screen) {
      EXPECT_EQ(page.calls.substr(detail_at, 2), "ds") << text;
    }
    last_screen = screen;
    ++detail_at;
  }
  EXPECT_EQ(screens.size(), allowed.size()) << "every screen of the run was seen";
}

TEST_F(OverlayTest, RendererIsInterceptedAndCanvasKeepsNoText) {
  // The menu draws nothing on the canvas but the background.
  h.frame();
  const Color bg = color("BACKGROUND");
  Uint8 r, gg, b;
  for (const Point p : std::vector<Point>{{550, 120}, {550, 570}, {550, 655}}) {
    const Uint32 pixel = static_cast<Uint32*>(g.screen->pixels)[p.y * g.screen->pitch / 4 + p.x];
    SDL_GetRGB(pixel, g.screen->format, &r, &gg, &b);
    EXPECT_EQ((Color{r, gg, b}), bg) << p.x << "," << p.y;
  }
  g.ui_renderer->draw_top_bar({"a"}, std::nullopt, std::nullopt);
  ASSERT_TRUE(g._mirel_overlay_capture->hud);
  EXPECT_EQ(g._mirel_overlay_capture->hud->center_line, "");
  EXPECT_TRUE(g._mirel_overlay_capture->hud->right_lines.empty());
}

// ------------------------------------------------------------------ bridge

TEST(Bridge, CacheAndFailureRules) {
  FakePage page;
  bool present = false;
  BrowserOverlayBridge bridge([&]() -> PageObject* { return present ? &page : nullptr; });
  bridge.sync(JsonObject{{"a", 1}});
  EXPECT_FALSE(bridge._cache);  // no page: nothing encoded, cache unchanged
  present = true;
  bridge.sync(JsonObject{{"a", 1}});
  bridge.sync(JsonObject{{"a", 1}});
  EXPECT_EQ(page.states.size(), 1u);
  page.fail_set_state = true;
  bridge.sync(JsonObject{{"a", 2}});
  bridge.sync(JsonObject{{"a", 2}});  // a failed text is not offered again
  EXPECT_EQ(page.states.size(), 2u);
  page.fail_set_state = false;
  bridge.sync(JsonObject{{"a", 3}});
  EXPECT_EQ(page.states.size(), 3u);
  present = false;
  bridge.sync(JsonObject{{"a", 4}});
  EXPECT_EQ(*bridge._cache, "{\"a\": 3}");
  present = true;
  bridge.sync(JsonObject{{"a", 3}});  // equals the last offered text
  EXPECT_EQ(page.states.size(), 3u);
}

// The detail keeps a cache of its own under the same rules: offered when
// its text changes, a failed text (a page without setDetail) not again, and
// neither cache stands in for the other.
TEST(Bridge, DetailHasItsOwnCache) {
  FakePage page;
  bool present = false;
  BrowserOverlayBridge bridge([&]() -> PageObject* { return present ? &page : nullptr; });
  bridge.sync_detail(JsonObject{{"a", 1}});
  EXPECT_FALSE(bridge._detail_cache);
  present = true;
  bridge.sync(JsonObject{{"a", 1}});
  bridge.sync_detail(JsonObject{{"a", 1}});  // the same text as the payload: still new as a detail
  bridge.sync_detail(JsonObject{{"a", 1}});
  EXPECT_EQ(page.calls, "sd");
  page.fail_set_detail = true;
  bridge.sync_detail(JsonObject{{"a", 2}});
  bridge.sync_detail(JsonObject{{"a", 2}});
  bridge.sync(JsonObject{{"a", 2}});  // the payload goes on regardless
  EXPECT_EQ(page.calls, "sdds");
  page.fail_set_detail = false;
  bridge.sync_detail(JsonObject{{"a", 3}});
  EXPECT_EQ(page.details.back(), "{\"a\": 3}");
  EXPECT_EQ(*bridge._detail_cache, "{\"a\": 3}");
  EXPECT_EQ(*bridge._cache, "{\"a\": 2}");
}

TEST(Bridge, ConsumeActionResults) {
  FakePage page;
  BrowserOverlayBridge bridge([&]() -> PageObject* { return &page; });
  struct Case {
    PageValue value;
    std::optional<std::string> action;
  };
  for (const Case& c : std::vector<Case>{{std::monostate{}, std::nullopt},
                                         {std::string(""), std::nullopt},
                                         {false, std::nullopt},
                                         {0.0, std::nullopt},
                                         {std::string("menu"), "menu"},
                                         {std::string("START"), "START"},
                                         {true, "true"},
                                         {7.0, "7"}}) {
    page.actions.push_back(c.value);
    EXPECT_EQ(bridge.consume_action(), c.action);
  }
  page.fail_consume = true;
  EXPECT_EQ(bridge.consume_action(), std::nullopt);
  BrowserOverlayBridge none([]() -> PageObject* { throw std::runtime_error("lookup failed"); });
  EXPECT_EQ(none.consume_action(), std::nullopt);
  none.focus();
  none.sync(JsonObject{});
  none.sync_detail(JsonObject{});
  EXPECT_FALSE(none._cache);
  EXPECT_FALSE(none._detail_cache);
}

// ------------------------------------------------------------------ actions

TEST_F(OverlayTest, StartFromMenuResetsAndFocuses) {
  g.total_score = 3;
  g.total_trials = 9;
  g.license_scroll_offset = 4;
  g.feedback_timer = 30;
  g.feedback_text = "x";
  g.summary_lines = {"y"};
  page.actions.push_back(std::string("start"));
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.total_score, 0);
  EXPECT_EQ(g.total_trials, 0);
  EXPECT_EQ(g.license_scroll_offset, 0);
  EXPECT_EQ(g.feedback_timer, 0);
  EXPECT_TRUE(g.feedback_text.empty());
  EXPECT_TRUE(g.summary_lines.empty());
  EXPECT_EQ(g.level_manager->get_level_info(), (LevelInfo{1, 1, 5, 0}));
  EXPECT_TRUE(g.session_active);
  EXPECT_EQ(page.focus_calls, 1);
}

TEST_F(OverlayTest, ActionsOutsideTheirStatesDoNothing) {
  struct Case {
    std::string state;
    std::string action;
  };
  for (const Case& c : std::vector<Case>{{"playing", "start"},
                                         {"menu", "next"},
                                         {"playing", "menu"},
                                         {"feedback", "menu"},
                                         {"menu", "menu"},
                                         {"level_complete", "start"},
                                         {"level_complete", "NEXT"},
                                         {"license", "Menu"},
                                         {"menu", "jump"},
                                         {"playing", "guide"},
                                         {"license", "guide"},
                                         {"menu", "stop"},
                                         {"level_complete", "stop"},
                                         {"license", "stop"}}) {
    g.state = *state_from_name(c.state);
    const int level = g.level_manager->current_level;
    _handle_action(g, c.action, overlay().bridge);
    EXPECT_EQ(g.state, c.state) << c.action;
    EXPECT_EQ(g.level_manager->current_level, level);
  }
  _handle_action(g, std::nullopt, overlay().bridge);
  _handle_action(g, std::string(), overlay().bridge);
  EXPECT_EQ(page.focus_calls, 0);
}

// ------------------------------------------------------------------ page answers

TEST(PageAnswer, ReadsOnlyWellFormedActions) {
  struct Case {
    std::string action;
    std::optional<std::string> read;  // verb|key|index|pointer
  };
  for (const Case& c : std::vector<Case>{
           {"answer:1-2-7:3", "answer|1-2-7|3|0"},
           {"answer:1-2-7:0:p", "answer|1-2-7|0|1"},
           {"focus:20-5-100:12", "focus|20-5-100|12|0"},
           {"answer:1-2-7:", std::nullopt},
           {"answer::1", std::nullopt},
           {"answer:1-2-7:-1", std::nullopt},
           {"answer:1-2-7:1x", std::nullopt},
           {"answer:1-2-7:123", std::nullopt},
           {"answer:1-2-7:1:q", std::nullopt},
           {"pick:1-2-7:1", std::nullopt},
           {"answer", std::nullopt},
           {"start", std::nullopt},
       }) {
    const std::optional<PageAnswer> a = parse_page_answer(c.action);
    const std::optional<std::string> read =
        a ? std::optional<std::string>(a->verb + "|" + a->trial_key + "|" + std::to_string(a->index) + "|" +
                                       (a->pointer ? "1" : "0"))
          : std::nullopt;
    EXPECT_EQ(read, c.read) << c.action;
  }
}

// The answer message's detail names the right answer on its second line
// and says per button what it shows; the trial's detail before it, and
// every payload, has neither member.
TEST_F(OverlayTest, AnswerMessageDetailCarriesItsMarks) {
  page.actions.push_back(std::string("start"));
  h.frame();
  EXPECT_EQ(page.details.back().find("feedbackDetail"), std::string::npos);
  for (const bool wrong : {true, false}) {
    SCOPED_TRACE(wrong ? "wrong" : "right");
    const int n = static_cast<int>(g.option_rects.size());
    const int right = h.correct_index();
    const int pressed = wrong ? (right + 1) % n : right;
    const std::string answer = g.level_manager->get_current_trial()->options[static_cast<std::size_t>(right)];
    _handle_action(g, "answer:" + _trial_key(g) + ":" + std::to_string(pressed), overlay().bridge);
    ASSERT_EQ(g.state, "feedback");
    h.frame();
    JsonArray marks;
    for (int i = 0; i < n; ++i) {
      marks.emplace_back(i == pressed ? (i == right ? "right" : "wrong") : (i == right ? "answer" : ""));
    }
    const std::string detail = wrong ? "정답은 " + answer + "입니다." : "";
    EXPECT_EQ(page.details.back(), "{\"screen\": \"feedback\", \"trialKey\": " + json_string(_trial_key(g)) +
                                       ", \"answerFocus\": " + std::to_string(pressed) + ", \"feedbackDetail\": " +
                                       json_string(detail) + ", \"answerMarks\": " + to_json(marks) + "}");
    expect_protocol_payload(page.states.back());
    h.frames(80);
    ASSERT_EQ(g.state, "playing");
    EXPECT_EQ(page.details.back().find("answerMarks"), std::string::npos) << "the next trial has no marks";
  }
}

// The practice round as the page gets it: the 17 members, and a detail with
// the trial's members, the crosses that stay, the hint, the circle and which
// block is its line of explanation; its end is a dialog that starts a game.
TEST_F(OverlayTest, PracticePayloadsAndDetails) {
  page.actions.push_back(std::string("practice"));
  h.frame();
  ASSERT_EQ(g.state, "practice");
  const auto member = [this](const std::string& key) {
    const std::string in_payload = member_of(_build_payload(g), key);
    return in_payload != "(none)" ? in_payload : member_of(_build_detail(g), key);
  };
  expect_protocol_payload(page.states.back());
  EXPECT_EQ(page.details.back(), detail());
  EXPECT_EQ(detail_keys(detail()), (std::vector<std::string>{"screen", "trialKey", "answerFocus", "feedbackDetail",
                                                             "answerMarks", "practiceHint", "noteBlocks"}));
  EXPECT_EQ(member("hudVisible"), "true");
  EXPECT_EQ(member("leftLines"), to_json(JsonArray{"연습", "문항 1 / 3"}));
  EXPECT_EQ(member("rightLines"), "[]") << "no score in practice";
  EXPECT_EQ(member("answerMarks"), "[\"\", \"\", \"\", \"\"]");
  EXPECT_EQ(member("practiceHint"), "-1");
  EXPECT_EQ(member("feedbackDetail"), "\"\"");
  // The series, its line (named by the detail as a note), then the four answers.
  const JsonValue payload = _build_payload(g);
  const auto& blocks = std::get<JsonArray>(std::get<JsonObject>(payload.value)[7].second.value);
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_NE(to_json(blocks[1]).find(json_string(practice_trials()[0].note)), std::string::npos);
  EXPECT_EQ(member("noteBlocks"), "[1]");

  const int right = practice_trials()[0].trial.correct_index;
  const int wrong = (right + 1) % 4;
  _handle_action(g, "answer:" + _trial_key(g) + ":" + std::to_string(wrong), overlay().bridge);
  h.frames(80);  // the message is over; the cross stays
  JsonArray marks{"", "", "", ""};
  marks[static_cast<std::size_t>(wrong)] = JsonValue("wrong");
  EXPECT_EQ(member("answerMarks"), to_json(marks));
  EXPECT_EQ(member("toastText"), "\"\"");
  h.frames(PRACTICE_HINT_FRAMES);
  EXPECT_EQ(member("practiceHint"), std::to_string(right));
  EXPECT_EQ(page.details.back(), detail()) << "the hint reached the page";
  _handle_action(g, "answer:" + _trial_key(g) + ":" + std::to_string(right), overlay().bridge);
  h.frame();
  marks[static_cast<std::size_t>(right)] = JsonValue("right");
  EXPECT_EQ(member("answerMarks"), to_json(marks));
  EXPECT_EQ(member("practiceHint"), "-1");
  EXPECT_EQ(member("toastText"), json_string("맞았습니다."));
  for (const std::string& text : page.states) expect_protocol_payload(text);

  for (int n = 1; n < 3; ++n) {
    h.frames(80);
    _handle_action(g, "answer:" + _trial_key(g) + ":" + std::to_string(practice_trials()[n].trial.correct_index),
                   overlay().bridge);
  }
  h.frames(80);
  ASSERT_EQ(g.state, "practice_done");
  expect_protocol_payload(page.states.back());
  EXPECT_EQ(page.details.back(), "{\"screen\": \"practice_done\"}");
  EXPECT_EQ(member("hudVisible"), "false");
  EXPECT_EQ(member("modalVisible"), "true");
  EXPECT_EQ(member("blockPointer"), "true");
  EXPECT_EQ(member("modalTitle"), json_string("잘하셨습니다. 이제 시작해 볼까요?"));
  EXPECT_EQ(member("primaryAction") + member("primaryLabel"), "\"start\"" + json_string("시작하기"));
  EXPECT_EQ(member("secondaryAction") + member("secondaryLabel"), "\"menu\"" + json_string("처음 화면"));
  page.actions.push_back(std::string("start"));
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(_trial_key(g).rfind("1-1-", 0), 0u);
}

// An answer counts once, for the trial it names: one for another trial, one
// out of range, one repeated during the answer message and one that comes
// after the next trial appeared change nothing. Focus moves follow the page.
TEST_F(OverlayTest, PageAnswersCountOnlyForTheTrialTheyName) {
  page.actions.push_back(std::string("start"));
  h.frame();
  const std::string key = _trial_key(g);
  ASSERT_FALSE(key.empty());
  const int focus_calls = page.focus_calls;
  const int n = static_cast<int>(g.option_rects.size());
  const int right = h.correct_index();
  const int wrong = (right + 1) % n;

  _handle_action(g, "focus:" + key + ":" + std::to_string(wrong), overlay().bridge);
  EXPECT_EQ(g.keyboard_focus_index, wrong);
  h.frame();
  EXPECT_NE(page.details.back().find("\"answerFocus\": " + std::to_string(wrong)), std::string::npos);

  for (const std::string& stale :
       std::vector<std::string>{"answer:1-1-0:" + std::to_string(right),
                                "answer:2-1-" + std::to_string(g.trial_serial) + ":" + std::to_string(right),
                                "answer:" + key + ":" + std::to_string(n), "focus:1-1-0:1"}) {
    _handle_action(g, stale, overlay().bridge);
    EXPECT_EQ(g.state, "playing") << stale;
    EXPECT_EQ(g.keyboard_focus_index, wrong) << stale;
  }

  _handle_action(g, "answer:" + key + ":" + std::to_string(right), overlay().bridge);
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(g.keyboard_focus_index, right);
  _handle_action(g, "answer:" + key + ":" + std::to_string(wrong), overlay().bridge);  // held or repeated
  EXPECT_EQ(g.total_trials, 1);
  EXPECT_EQ(g.total_score, 1);

  h.frames(70);
  ASSERT_EQ(g.state, "playing");
  ASSERT_NE(_trial_key(g), key);
  _handle_action(g, "answer:" + key + ":" + std::to_string(right), overlay().bridge);  // late
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.total_trials, 1);
  EXPECT_EQ(g.session_logger->metrics.at("correct_actions"), 1);
  EXPECT_EQ(page.focus_calls, focus_calls);  // the page keeps its focus
}

// A pointer press on a page button right after the trial appeared is the
// second tap of a double tap; a key on it is not.
TEST_F(OverlayTest, PointerAnswersWaitOutTheDoubleTapGuard) {
  page.actions.push_back(std::string("start"));
  h.frame();
  const std::string answer = "answer:" + _trial_key(g) + ":" + std::to_string(h.correct_index());
  _handle_action(g, answer + ":p", overlay().bridge);
  EXPECT_EQ(g.state, "playing");
  h.ticks_ms += PRESS_SETTLE_MS;
  _handle_action(g, answer + ":p", overlay().bridge);
  EXPECT_EQ(g.state, "feedback");

  h.frames(70);
  ASSERT_EQ(g.state, "playing");
  _handle_action(g, "answer:" + _trial_key(g) + ":0", overlay().bridge);
  EXPECT_EQ(g.state, "feedback");
  EXPECT_EQ(g.total_trials, 2);
}

// The page's own guide button opens the guide, whose detail carries the
// guide's lines; "stop" leaves a game as Escape does.
TEST_F(OverlayTest, GuideAndStopActions) {
  h.frame();
  _handle_action(g, std::string("guide"), overlay().bridge);
  EXPECT_EQ(g.state, "license");
  h.frame();
  const std::vector<std::string> lines = split_guide_lines(g.language_manager.get_license_text());
  ASSERT_EQ(lines.size(), 17u);
  JsonArray expected;
  for (const std::string& line : lines) expected.emplace_back(line);
  EXPECT_EQ(page.details.back(), "{\"screen\": \"license\", \"guideLines\": " + to_json(JsonValue(expected)) + "}");
  _handle_action(g, std::string("menu"), overlay().bridge);
  EXPECT_EQ(g.state, "menu");

  page.actions.push_back(std::string("start"));
  h.frame();
  answer_all(2, true);
  ASSERT_EQ(g.state, "playing");
  _handle_action(g, std::string("stop"), overlay().bridge);
  EXPECT_EQ(g.state, "menu");
  const std::string csv = testing::read_file(h.session_file());
  EXPECT_NE(csv.find(",stopped,"), std::string::npos);
  EXPECT_NE(csv.find(",ko,0,2,0,0,0,2\r\n"), std::string::npos);
}

TEST_F(OverlayTest, NextAndMenuFromTheLevelSummary) {
  page.actions.push_back(std::string("start"));
  h.frame();
  g.level_manager->current_level = 3;
  answer_all(5);
  ASSERT_EQ(g.state, "level_complete");
  page.actions.push_back(std::string("next"));
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.level_manager->current_level, 4);
  EXPECT_EQ(g.level_manager->get_level_info().question, 1);

  answer_all(5);
  ASSERT_EQ(g.state, "level_complete");
  page.actions.push_back(std::string("menu"));
  page.actions.push_back(std::string("start"));  // taken on the next frame, against "menu"
  h.frame();
  EXPECT_EQ(g.state, "menu");
  EXPECT_FALSE(g.session_active);
  const auto rows = testing::split_crlf_rows(testing::read_file(h.session_file()));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[1].find(",stopped,"), std::string::npos);
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(page.focus_calls, 4);
}

TEST_F(OverlayTest, MenuFromFinalSummaryAndGuideWritesNothing) {
  page.actions.push_back(std::string("start"));
  h.frame();
  g.start_level(19);
  answer_all(5);
  ASSERT_EQ(g.state, "game_complete");
  EXPECT_NE(page.states.back().find("\\uc804\\uccb4 \\uc810\\uc218 5 / 5"), std::string::npos);
  page.actions.push_back(std::string("menu"));
  h.frame();
  EXPECT_EQ(g.state, "menu");
  h.push_key(SDLK_i);
  h.frame();
  page.actions.push_back(std::string("menu"));
  h.frame();
  EXPECT_EQ(g.state, "menu");
  EXPECT_EQ(testing::split_crlf_rows(testing::read_file(h.session_file())).size(), 2u);  // only "completed"
  // A new game counts only itself in the final summary.
  page.actions.push_back(std::string("start"));
  h.frame();
  g.start_level(19);
  answer_all(2, false);
  answer_all(3, true);
  EXPECT_NE(page.states.back().find("\\uc804\\uccb4 \\uc810\\uc218 3 / 5"), std::string::npos);
}

TEST_F(OverlayTest, AdvanceOnTheLastLevelCompletesTheGame) {
  page.actions.push_back(std::string("start"));
  h.frame();
  g.level_manager->current_level = 19;
  g.state = GameState::LevelComplete;
  _advance_level(g);
  EXPECT_EQ(g.state, "game_complete");
  EXPECT_FALSE(g.session_active);
  EXPECT_NE(testing::read_file(h.session_file()).find(",completed,"), std::string::npos);
}

TEST_F(OverlayTest, LatePageGetsTheCurrentPayload) {
  page_present = false;
  h.frames(3);
  EXPECT_TRUE(page.states.empty());
  EXPECT_FALSE(overlay().bridge._cache);
  page_present = true;
  h.frame();  // nothing changed on screen, yet the page receives the payload
  ASSERT_EQ(page.states.size(), 1u);
  EXPECT_NE(page.states[0].find("\"menuVisible\": true"), std::string::npos);
  EXPECT_EQ(page.calls, "ds") << "and its detail first";
}

// An arrow key moves the selection: the detail's answerFocus changes and
// reaches the page by itself; the payload (the page's texts) is unchanged and
// not offered again.
TEST_F(OverlayTest, ArrowKeyMovesTheFocusThroughTheDetailAlone) {
  page.actions.push_back(std::string("start"));
  h.frame();
  ASSERT_EQ(g.keyboard_focus_index, 0);
  const std::string calls = page.calls;
  const std::string state = page.states.back();
  h.push_key(SDLK_RIGHT);
  h.frame();
  ASSERT_EQ(g.keyboard_focus_index, 1);
  EXPECT_EQ(page.calls, calls + "d");
  EXPECT_EQ(page.states.back(), state);
  EXPECT_NE(page.details.back().find("\"answerFocus\": 1}"), std::string::npos) << page.details.back();
}

// The page moves the selection during the answer message, whose marks hide
// the ring: the canvas and the texts are unchanged and not drawn again, yet
// the detail names the new selection.
TEST_F(OverlayTest, SelectionMovedDuringTheAnswerMessageReachesTheDetail) {
  page.actions.push_back(std::string("start"));
  h.frame();
  const int n = static_cast<int>(g.option_rects.size());
  const int pressed = (h.correct_index() + 1) % n;
  page.actions.push_back("answer:" + _trial_key(g) + ":" + std::to_string(pressed));
  h.frame();
  ASSERT_EQ(g.state, "feedback");
  h.frame();
  ASSERT_FALSE(g.last_frame_drew);
  const std::string calls = page.calls;
  const std::string state = page.states.back();
  const int moved = (pressed + 1) % n;
  page.actions.push_back("focus:" + _trial_key(g) + ":" + std::to_string(moved));
  h.frame();
  ASSERT_EQ(g.state, "feedback");
  EXPECT_FALSE(g.last_frame_drew) << "the message hides the ring: nothing to draw";
  EXPECT_EQ(page.calls, calls + "d");
  EXPECT_EQ(page.states.back(), state);
  EXPECT_NE(page.details.back().find("\"answerFocus\": " + std::to_string(moved) + ","), std::string::npos)
      << page.details.back();
}

// A page whose setDetail throws (or has none) still gets every payload, and
// the game plays on; each detail text is tried once.
TEST_F(OverlayTest, FailingDetailNeverBreaksTheGame) {
  page.fail_set_detail = true;
  page.actions.push_back(std::string("start"));
  h.frame();
  answer_all(4, true);
  answer_all(1, false);
  ASSERT_EQ(g.state, "level_complete");
  EXPECT_EQ(page.states.back(), kLevelComplete45);
  EXPECT_EQ(g.total_trials, 5);
  EXPECT_EQ(g.total_score, 4);
  for (std::size_t i = 1; i < page.details.size(); ++i) EXPECT_NE(page.details[i], page.details[i - 1]);
  const std::size_t tried = page.details.size();
  h.frames(10);
  EXPECT_EQ(page.details.size(), tried) << "a failed detail is not offered again";
  page.actions.push_back(std::string("next"));
  h.frame();
  EXPECT_EQ(g.state, "playing");
  EXPECT_EQ(g.level_manager->get_level_info().level, 2);
}

TEST(OverlayOff, DesktopLeavesTheGameUnchanged) {
  GameHarness h(2, "overlay-off");
  Game& g = h.game();
  const int feedback_frames = g.feedback_frames;
  const bool had_records_hook = static_cast<bool>(g.on_records_requested);
  apply_web_dom_overlay(g, "orvel_52");
  EXPECT_FALSE(g.web_overlay);
  EXPECT_FALSE(g._mirel_overlay_capture);
  // Nothing the binding sets in the browser is set without it.
  EXPECT_TRUE(g.menu_buttons_on_canvas);
  EXPECT_EQ(g.feedback_frames, feedback_frames);
  EXPECT_EQ(static_cast<bool>(g.on_records_requested), had_records_hook);
  EXPECT_FALSE(g.before_update);
  EXPECT_FALSE(g.after_draw);
}

}  // namespace
}  // namespace mirel
