// A small JSON writer for the texts the program hands to the browser page:
// the state payload and the records. Values keep their members in insertion
// order, so the same value always gives the same text.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mirel {

// A JSON value with members kept in insertion order (the page compares whole
// texts, so the order must never vary).
struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;
struct JsonValue {
  std::variant<bool, long long, double, std::string, JsonArray, JsonObject> value;

  JsonValue(bool b) : value(b) {}
  JsonValue(int i) : value(static_cast<long long>(i)) {}
  JsonValue(long long i) : value(i) {}
  JsonValue(double d) : value(d) {}
  JsonValue(const char* s) : value(std::string(s)) {}
  JsonValue(std::string s) : value(std::move(s)) {}
  JsonValue(JsonArray a) : value(std::move(a)) {}
  JsonValue(JsonObject o) : value(std::move(o)) {}
};

// One line of pure-ASCII JSON: ": " after keys, ", " between members and
// elements, non-ASCII text as lowercase \u escapes (surrogate pairs above
// U+FFFF), decimals in their shortest exact form.
std::string to_json(const JsonValue& value);
std::string json_string(const std::string& utf8);

// The shortest decimal text that reads back as the same value ("%g" style;
// a whole value has no decimal point).
std::string shortest_double(double d);

}  // namespace mirel
