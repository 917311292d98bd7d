// Every text the game shows: title, subtitle, guide text and the table of
// short texts looked up by key through LanguageManager.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace mirel {

extern const std::string GAME_TITLE;
extern const std::string GAME_SUBTITLE;
extern const std::string PAPER_BASIS;
extern const std::string LICENSE_TEXT;
extern const std::map<std::string, std::string, std::less<>> TRANSLATIONS;
// The texts of the records screen, its menu buttons and the report; looked
// up by key like the others. "{name}" marks a value filled in when shown.
extern const std::map<std::string, std::string, std::less<>> RECORDS_TEXTS;
// The summaries' review of the wrong answers (the rules' own words are the
// level table's, RULE_WORDS in levels.h); looked up by key like the others.
extern const std::map<std::string, std::string, std::less<>> REVIEW_TEXTS;
// The practice round's texts (its menu button and line, its screens);
// looked up by key like the others.
extern const std::map<std::string, std::string, std::less<>> PRACTICE_TEXTS;
// The menu's word on the last game and the way to go on with it, and the
// answer message held for slow readers; looked up by key like the others.
extern const std::map<std::string, std::string, std::less<>> PLAY_ON_TEXTS;

class LanguageManager {
 public:
  std::string current_language = "ko";

  // The text under `key`, or the key itself when there is no such text.
  std::string get_text(std::string_view key) const;
  std::string get_current_language() const { return current_language; }
  const std::string& get_title() const { return GAME_TITLE; }
  const std::string& get_subtitle() const { return GAME_SUBTITLE; }
  const std::string& get_license_text() const { return LICENSE_TEXT; }
};

}  // namespace mirel
