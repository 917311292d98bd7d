/*
 * Turns the drawing of a frame into data and back into drawing. The recorder's operations append
 * one entry each to the view, in call order, and the two that return something ask the real table
 * first. Replaying walks the view from front to back, and std::visit picks the Replay overload
 * that makes the matching call. A new operation of the table therefore needs a lambda here, an
 * entry type in the FrameCall variant and a Replay overload.
 */
#include "frame_view.h"

#include <utility>

namespace mirel {

namespace fc = frame_call;

std::unique_ptr<UIRenderer> make_recorder(FrameView& view, UIRenderer& real) {
  auto table = std::make_unique<UIRenderer>();
  UIRenderer& ui = *table;
  // Pointers are copied into each lambda because the lambdas live on in the returned table;
  // capturing these locals by reference would leave them dangling.
  FrameView* v = &view;
  UIRenderer* r = &real;
  // This appends like the rest and does not empty the view, so whoever wants a single frame in it
  // must start with an empty one.
  ui.begin_frame = [v] { v->emplace_back(fc::BeginFrame{}); };
  ui.draw_menu = [v](const MenuView& menu) { v->emplace_back(fc::Menu{menu}); };
  ui.draw_top_bar = [v](const UIRenderer::Lines& left, const std::optional<std::string>& center,
                        const std::optional<UIRenderer::Lines>& right) {
    v->emplace_back(fc::TopBar{left, center, right});
  };
  ui.draw_feedback = [v](const std::string& text, Color color, const std::string& detail,
                         const std::vector<Rect>& keep_clear, bool waiting) {
    v->emplace_back(fc::Feedback{text, color, detail, keep_clear, waiting});
  };
  ui.draw_level_complete = [v](const UIRenderer::Lines& summary, bool is_last, const UIRenderer::Lines& review) {
    v->emplace_back(fc::LevelComplete{summary, is_last, review});
  };
  ui.draw_game_complete = [v](const UIRenderer::Lines& summary, const UIRenderer::Lines& review) {
    v->emplace_back(fc::GameComplete{summary, review});
  };
  ui.draw_license = [v](int scroll_offset) { v->emplace_back(fc::License{scroll_offset}); };
  ui.draw_records = [v](const RecordsScreen& records) { v->emplace_back(fc::Records{records}); };
  ui.draw_practice_done = [v] { v->emplace_back(fc::PracticeDone{}); };
  ui.draw_practice_note = [v](const Rect& rect, const std::string& text) {
    v->emplace_back(fc::PracticeNote{rect, text});
  };
  // The pulse is part of the entry, so views that differ only in it, say 0.5 and 0.6, compare
  // unequal.
  ui.draw_answer_hint = [v](const Rect& rect, double pulse) { v->emplace_back(fc::AnswerHint{rect, pulse}); };
  ui.draw_box = [v](const Rect& rect, Color fill, Color border, int radius, int border_width) {
    // The braces fill the fields in their declared order. Radius and border width are both int, so
    // swapping them would still compile.
    v->emplace_back(fc::Box{rect, fill, border, radius, border_width});
  };
  ui.draw_text_box = [v](const Rect& rect, const std::string& text, int font_size, int weight) {
    v->emplace_back(fc::TextBox{rect, text, font_size, weight});
  };
  ui.draw_answer = [v](const Rect& rect, const std::string& label) { v->emplace_back(fc::Answer{rect, label}); };
  ui.load_picture = [v, r](const std::string& file_name, int max_size) {
    // The real table is asked before the entry is added, because the entry holds the answer as
    // well as the question.
    SharedSurface loaded = r->load_picture(file_name, max_size);
    v->emplace_back(fc::LoadPicture{file_name, max_size, loaded});
    return loaded;
  };
  // Only the address is kept here. What holds the picture for the life of the view is the
  // LoadPicture entry made when it was asked for.
  ui.draw_picture = [v](SDL_Surface* picture, Point at) { v->emplace_back(fc::DrawPicture{picture, at}); };
  ui.draw_missing_picture = [v](const Rect& rect, const std::string& text) {
    v->emplace_back(fc::MissingPicture{rect, text});
  };
  ui.draw_focus_ring = [v](const Rect& rect) { v->emplace_back(fc::FocusRing{rect}); };
  ui.draw_answer_mark = [v](const Rect& rect, AnswerMark mark) { v->emplace_back(fc::Mark{rect, mark}); };
  ui.guide_scroll_limit = [v, r] {
    const int limit = r->guide_scroll_limit();
    // With the limit in the entry, a changed limit makes two views unequal even when their other
    // calls are the same.
    v->emplace_back(fc::ScrollLimit{limit});
    return limit;
  };
  return table;
}

namespace {

// The call of one entry on the table.
struct Replay {
  // Each type in FrameCall needs an overload below, or the std::visit in replay does not compile.
  UIRenderer& ui;
  void operator()(const fc::BeginFrame&) const { ui.begin_frame(); }
  void operator()(const fc::Menu& c) const { ui.draw_menu(c.view); }
  void operator()(const fc::TopBar& c) const { ui.draw_top_bar(c.left, c.center, c.right); }
  void operator()(const fc::Feedback& c) const { ui.draw_feedback(c.text, c.color, c.detail, c.keep_clear, c.waiting); }
  void operator()(const fc::LevelComplete& c) const { ui.draw_level_complete(c.summary, c.is_last_level, c.review); }
  void operator()(const fc::GameComplete& c) const { ui.draw_game_complete(c.summary, c.review); }
  void operator()(const fc::License& c) const { ui.draw_license(c.scroll_offset); }
  void operator()(const fc::Records& c) const { ui.draw_records(c.records); }
  void operator()(const fc::PracticeDone&) const { ui.draw_practice_done(); }
  void operator()(const fc::PracticeNote& c) const { ui.draw_practice_note(c.rect, c.text); }
  void operator()(const fc::AnswerHint& c) const { ui.draw_answer_hint(c.rect, c.pulse); }
  void operator()(const fc::Box& c) const { ui.draw_box(c.rect, c.fill, c.border, c.radius, c.border_width); }
  void operator()(const fc::TextBox& c) const { ui.draw_text_box(c.rect, c.text, c.font_size, c.weight); }
  void operator()(const fc::Answer& c) const { ui.draw_answer(c.rect, c.label); }
  // Asked again, as the drawing asked; the recorded answer is what the
  // frame was laid out by (the table's cache gives the same picture).
  void operator()(const fc::LoadPicture& c) const { ui.load_picture(c.file_name, c.max_size); }
  // This draws the recorded address, not the result of the repeated load, so the view must still
  // be alive while it is replayed.
  void operator()(const fc::DrawPicture& c) const { ui.draw_picture(c.picture, c.at); }
  void operator()(const fc::MissingPicture& c) const { ui.draw_missing_picture(c.rect, c.text); }
  void operator()(const fc::FocusRing& c) const { ui.draw_focus_ring(c.rect); }
  void operator()(const fc::Mark& c) const { ui.draw_answer_mark(c.rect, c.mark); }
  // The answer is dropped: the recorded drawing was already laid out by the limit it got.
  void operator()(const fc::ScrollLimit&) const { ui.guide_scroll_limit(); }
};

}  // namespace

void replay(const FrameView& view, UIRenderer& real) {
  const Replay call{real};
  for (const FrameCall& entry : view) std::visit(call, entry);
}

}  // namespace mirel
