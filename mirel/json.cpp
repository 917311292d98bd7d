// The JSON writer. See json.h.
#include "json.h"

#include "utf8.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace mirel {

namespace {

// Takes one UTF-16 unit. %04x pads to four digits but does not cut longer values, so a code point
// above U+FFFF must be split before it gets here.
void append_u_escape(std::string& out, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
  out += buffer;
}

}  // namespace

// Tries 1 to 17 significant digits and keeps the first text that strtod reads back as the same
// value; 17 are enough for any finite IEEE double. 0.1 stops at one digit, and 100.0 does too, as
// "1e+02".
std::string shortest_double(double d) {
  char buffer[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, d);
    if (std::strtod(buffer, nullptr) == d) break;
  }
  return buffer;
}

namespace {

// 5.0 arrives as "5" and leaves as "5.0"; 100.0 arrives as "1e+02" and stays, since the exponent
// already marks a decimal.
std::string number_text(double d) {
  std::string text = shortest_double(d);
  // A decimal stays a decimal even when its value is whole.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Appends to one shared string, recursing once per nesting level. The last branch takes whatever
// the others did not, so a new variant alternative needs its own branch or it is treated as an
// object.
void write_json(std::string& out, const JsonValue& v) {
  std::visit(
      [&out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, long long>) {
          out += std::to_string(x);
        } else if constexpr (std::is_same_v<T, double>) {
          out += number_text(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += json_string(x);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          out += '[';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ", ";
            write_json(out, x[i]);
          }
          out += ']';
        } else {
          out += '{';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ", ";
            out += json_string(x[i].first);
            out += ": ";
            write_json(out, x[i].second);
          }
          out += '}';
        }
      },
      v.value);
}

}  // namespace

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (char32_t cp : decode_utf8(utf8)) {
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp > 0x7F && cp <= 0xFFFF)) {
          append_u_escape(out, static_cast<unsigned>(cp));
        } else if (cp > 0xFFFF) {
          // Example: U+1F600 leaves v = 0xF600; its top bits 0x3D give d83d, its low ten bits
          // 0x200 give de00.
          const unsigned v = static_cast<unsigned>(cp) - 0x10000;
          append_u_escape(out, 0xD800 + (v >> 10));
          append_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
          // Only 0x20 to 0x7E reach this branch, so the cast loses nothing.
          out += static_cast<char>(cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string to_json(const JsonValue& value) {
  std::string out;
  write_json(out, value);
  return out;
}

}  // namespace mirel
