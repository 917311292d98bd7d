// A frame as the calls it makes on the renderer's table (ui.h), kept as
// plain data: one entry per call, with the call's arguments. Two frames
// whose views are equal make the same calls, so they draw the same picture
// and hand the page the same texts; the game records each frame's view and
// draws only when it differs from the view on screen. Nothing has to be
// listed by hand for that: whatever the drawing passes to the table is in
// the view.
#pragma once

#include "records.h"
#include "sdl_handles.h"
#include "types.h"
#include "ui.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mirel {

// One struct per operation of the table, holding that call's arguments.
namespace frame_call {

using Lines = UIRenderer::Lines;

struct BeginFrame {
  friend bool operator==(const BeginFrame&, const BeginFrame&) = default;
};
struct Menu {
  MenuView view;
  friend bool operator==(const Menu&, const Menu&) = default;
};
struct TopBar {
  Lines left;
  std::optional<std::string> center;
  std::optional<Lines> right;
  friend bool operator==(const TopBar&, const TopBar&) = default;
};
struct Feedback {
  std::string text;
  Color color;
  std::string detail;
  std::vector<Rect> keep_clear;
  bool waiting = false;
  friend bool operator==(const Feedback&, const Feedback&) = default;
};
struct LevelComplete {
  Lines summary;
  bool is_last_level = false;
  Lines review;
  friend bool operator==(const LevelComplete&, const LevelComplete&) = default;
};
struct GameComplete {
  Lines summary;
  Lines review;
  friend bool operator==(const GameComplete&, const GameComplete&) = default;
};
struct License {
  int scroll_offset = 0;
  friend bool operator==(const License&, const License&) = default;
};
struct Records {
  RecordsScreen records;
  friend bool operator==(const Records&, const Records&) = default;
};
struct PracticeDone {
  friend bool operator==(const PracticeDone&, const PracticeDone&) = default;
};
struct PracticeNote {
  Rect rect;
  std::string text;
  friend bool operator==(const PracticeNote&, const PracticeNote&) = default;
};
struct AnswerHint {
  Rect rect;
  double pulse = 1;
  friend bool operator==(const AnswerHint&, const AnswerHint&) = default;
};
struct Box {
  Rect rect;
  Color fill;
  Color border;
  int radius = 0;
  int border_width = 0;
  friend bool operator==(const Box&, const Box&) = default;
};
struct TextBox {
  Rect rect;
  std::string text;
  int font_size = 0;
  int weight = 0;
  friend bool operator==(const TextBox&, const TextBox&) = default;
};
struct Answer {
  Rect rect;
  std::string label;
  friend bool operator==(const Answer&, const Answer&) = default;
};
// A picture asked for, with what the table gave back. Keeping the picture
// keeps it alive as long as the view, so the address that a later
// DrawPicture of the view names cannot pass to another picture meanwhile.
struct LoadPicture {
  std::string file_name;
  int max_size = 0;
  SharedSurface loaded;
  friend bool operator==(const LoadPicture&, const LoadPicture&) = default;
};
// Pictures are cached by the table, so the same picture keeps its address
// from frame to frame.
struct DrawPicture {
  SDL_Surface* picture = nullptr;
  Point at;
  friend bool operator==(const DrawPicture&, const DrawPicture&) = default;
};
struct MissingPicture {
  Rect rect;
  std::string text;
  friend bool operator==(const MissingPicture&, const MissingPicture&) = default;
};
struct FocusRing {
  Rect rect;
  friend bool operator==(const FocusRing&, const FocusRing&) = default;
};
struct Mark {
  Rect rect;
  AnswerMark mark = AnswerMark::PressedRight;
  friend bool operator==(const Mark&, const Mark&) = default;
};
// The guide's scroll limit, asked for, with the table's answer.
struct ScrollLimit {
  int limit = 0;
  friend bool operator==(const ScrollLimit&, const ScrollLimit&) = default;
};

}  // namespace frame_call

using FrameCall =
    std::variant<frame_call::BeginFrame, frame_call::Menu, frame_call::TopBar, frame_call::Feedback,
                 frame_call::LevelComplete, frame_call::GameComplete, frame_call::License, frame_call::Records,
                 frame_call::PracticeDone, frame_call::PracticeNote, frame_call::AnswerHint, frame_call::Box,
                 frame_call::TextBox, frame_call::Answer, frame_call::LoadPicture, frame_call::DrawPicture,
                 frame_call::MissingPicture, frame_call::FocusRing, frame_call::Mark, frame_call::ScrollLimit>;

// A frame's calls on the table, in their order.
using FrameView = std::vector<FrameCall>;

// A table whose every drawing operation appends its call to `view` and draws
// nothing. The two questions the drawing asks (load_picture and
// guide_scroll_limit) go to `real`, whose answers the drawing lays out by,
// and are appended with their answers. Both must outlive the table.
std::unique_ptr<UIRenderer> make_recorder(FrameView& view, UIRenderer& real);

// Makes the calls of `view` on `real`, in their order, with their arguments:
// the frame drawn as it was recorded.
void replay(const FrameView& view, UIRenderer& real);

}  // namespace mirel
