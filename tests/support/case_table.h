// The tables of cases in tests/data that the desktop's and the page's tests
// both read: one case a line, "<verdict> <text>"; blank lines and lines
// starting with "#" are notes, and a line that is a verdict alone has an
// empty text.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mirel::testing {

struct TableCase {
  int line = 0;  // where it stands in the file, for messages
  std::string verdict;
  std::string text;
};

// The cases of tests/data/<name>, in order; empty when the file cannot be
// read (a test then fails on its count of cases).
inline std::vector<TableCase> read_case_table(const std::string& name) {
  const std::filesystem::path path =
      (std::filesystem::path(MIREL_SOURCE_SHARED_DIR) / ".." / "tests" / "data" / name).lexically_normal();
  std::ifstream in(path, std::ios::binary);
  std::vector<TableCase> cases;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find(' ');
    cases.push_back(
        {number, line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1)});
  }
  return cases;
}

}  // namespace mirel::testing
