/*
 * Writes, parses, compares, reads and wipes JSON values, with every library or parse error turned
 * into a Failure. Ordinary text goes through nlohmann's parser after a depth scan of the raw text;
 * revealed text goes through RevealedParser, which counts depth on its own stack as it builds.
 * Writing checks the depth of the value first, since the serializer recurses. The walks over
 * values here use explicit work lists, so nesting costs them heap and not call stack. The tolerant
 * readers all rest on member, and the pointers they return belong to the object passed in.
 */
#include "base/json.h"

#include "base/failure.h"
#include "base/revealed_json.h"
#include "base/secret_bytes.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace zindle {
namespace {

// Serializes as Json::dump does (compact, strict about UTF-8) into any string type.
template <typename Text> Text serialized(const Json& value) {
  // The serializer recurses once per level.
  if (jsonNestedDeeperThan(value))
    throw Failure("JSON", 4866, "The data is nested too deeply to be written.");
  Text text;
  try {
    // The library's internal serializer is driven directly because Json::dump can return only its
    // own string type, not a SecretString.
    nlohmann::detail::serializer<Json> serializer(
        nlohmann::detail::output_adapter<char, Text>(text), ' ', Json::error_handler_t::strict);
    serializer.dump(value, false, false, 0);
  } catch (const Json::exception& e) {
    throw Failure("JSON", 4866, e.what());
  }
  return text;
}

constexpr const char* kTooDeepText = "The data is nested too deeply to be read.";
constexpr const char* kMalformedText =
    "The data couldn't be read because it isn't in the correct format.";

// A JSON parser for revealed text. nlohmann's lexer collects every token in
// buffers of its own that grow by reallocation and are released unwiped; this one
// decodes each string into a buffer reserved once at its final size and moved into
// the value, and builds containers without recursion. What it accepts, and the
// value it builds, are nlohmann's.
class RevealedParser {
public:
  explicit RevealedParser(std::string_view text) : text_(text) {}

  // Good for one call per object, because pos_ and stack_ are not reset. On any failure the
  // containers still open, and the names being read for them, are wiped before the error goes on;
  // a value not yet attached to a frame has to be wiped where the failure occurs.
  Json parse() {
    try {
      return parseDocument();
    } catch (...) {
      for (Frame& frame : stack_) {
        wipeJson(frame.value);
        wipeString(frame.key);
      }
      throw;
    }
  }

private:
  // A container that is still open. The innermost one is at the back of stack_, and each finished
  // value is moved into it.
  struct Frame {
    Json value;
    std::string key; // of the member being read, in an object
  };

  [[noreturn]] static void malformed() { throw Failure("JSON", 3840, kMalformedText); }

  bool atEnd() const { return pos_ >= text_.size(); }
  // Gives 0 at the end as well as for a real NUL byte, so callers can compare without a bounds
  // check; where the two must be told apart, atEnd is asked too.
  unsigned char peek() const { return atEnd() ? 0 : static_cast<unsigned char>(text_[pos_]); }

  void skipSpace() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                        text_[pos_] == '\r'))
      ++pos_;
  }

  void expect(char c) {
    skipSpace();
    if (atEnd() || text_[pos_] != c)
      malformed();
    ++pos_;
  }

  // Each pass of the outer loop reads one scalar or opens one container; the inner loop then
  // attaches the finished value and climbs. For [1,[2]] the 1 is attached and the comma starts a
  // new pass, the inner array opens, 2 is attached, and the two closing brackets finish both
  // arrays within a single inner loop.
  Json parseDocument() {
    if (text_.starts_with("\xEF\xBB\xBF"))
      pos_ = 3;
    for (;;) {
      skipSpace();
      Json value;
      const unsigned char c = peek();
      if (c == '{' || c == '[') {
        // Tested before the push, so kMaxJsonDepth containers may be open at once and the next one
        // is refused, the same bound jsonNestedDeeperThan applies.
        if (stack_.size() >= kMaxJsonDepth)
          throw Failure("JSON", 3840, kTooDeepText);
        ++pos_;
        stack_.push_back({c == '{' ? Json::object() : Json::array(), {}});
        skipSpace();
        // A container with members goes back to the outer loop for its first value, with the name
        // already read if it is an object. An empty one is complete at once and is handed on like
        // a scalar.
        if (peek() != (c == '{' ? '}' : ']')) {
          if (c == '{')
            readKey();
          continue;
        }
        ++pos_;
        value = std::move(stack_.back().value);
        stack_.pop_back();
      } else {
        value = scalar();
      }
      // Hands the finished value to its container, closing every container that
      // ends after it, until one takes a further member.
      for (;;) {
        if (stack_.empty()) {
          skipSpace();
          // nlohmann's lexer takes a NUL byte for the end of the input.
          if (!atEnd() && text_[pos_] != '\0') {
            // The root has left stack_ by now, so the cleanup in parse() would not reach it.
            wipeJson(value);
            malformed();
          }
          return value;
        }
        Frame& frame = stack_.back();
        if (frame.value.is_array()) {
          frame.value.push_back(std::move(value));
        } else {
          // A repeated name keeps its last value, as nlohmann's does; the one it
          // replaces held revealed content too.
          Json& slot = frame.value[frame.key];
          wipeJson(slot);
          slot = std::move(value);
        }
        skipSpace();
        const unsigned char next = peek();
        // Another member must follow a comma: in "[1,]" the bracket reaches scalar(), and in an
        // object readKey finds no quote, so both are malformed.
        if (next == ',') {
          ++pos_;
          if (frame.value.is_object())
            readKey();
          break;
        }
        if (next != (frame.value.is_array() ? ']' : '}'))
          malformed();
        ++pos_;
        // The value is moved out before the pop, which destroys the frame that the reference
        // points to.
        value = std::move(frame.value);
        stack_.pop_back();
      }
    }
  }

  void readKey() {
    skipSpace();
    if (peek() != '"')
      malformed();
    Frame& frame = stack_.back();
    wipeString(frame.key);
    frame.key = string();
    expect(':');
  }

  Json scalar() {
    const unsigned char c = peek();
    if (c == '"')
      return Json(string());
    if (c == '-' || (c >= '0' && c <= '9'))
      return number();
    // Only the prefix is matched. In "truex" the x is left over, and the caller refuses it because
    // it is neither a comma, a closing bracket nor the end.
    for (const auto& [word, value] :
         {std::pair<std::string_view, Json>{"true", true}, {"false", false}, {"null", nullptr}})
      if (text_.substr(pos_).starts_with(word)) {
        pos_ += word.size();
        return value;
      }
    malformed();
  }

  // A string, with the opening quote at pos_.
  std::string string() {
    ++pos_;
    // Nothing decodes longer than it is written, so the raw length is room enough.
    std::size_t end = pos_;
    // Finds the closing quote by stepping over each backslash together with the byte after it, so
    // an escaped quote does not end the string. A backslash as the last byte carries end past the
    // size, hence the >= test below.
    while (end < text_.size() && text_[end] != '"')
      end += text_[end] == '\\' ? 2 : 1;
    if (end >= text_.size())
      malformed();
    std::string out;
    out.reserve(end - pos_);
    try {
      while (pos_ < end) {
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '\\') {
          escape(out);
        } else if (c < 0x20) {
          malformed();
        } else if (c < 0x80) {
          out += static_cast<char>(c);
          ++pos_;
        } else {
          utf8Sequence(out, end);
        }
      }
    } catch (...) {
      wipeString(out);
      throw;
    }
    ++pos_;
    return out;
  }

  // One multibyte UTF-8 sequence, checked as strictly as nlohmann's lexer does:
  // no overlong forms, no surrogates, nothing past U+10FFFF.
  void utf8Sequence(std::string& out, std::size_t end) {
    const unsigned char lead = static_cast<unsigned char>(text_[pos_]);
    // The range allowed for the second byte depends on the lead byte; later bytes take the full
    // 0x80 to 0xBF. E0 needs at least A0, or the form would be overlong, ED at most 9F, which
    // keeps out surrogates, and F4 at most 8F, which stops at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        low = 0xA0;
      else if (lead == 0xED)
        high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        low = 0x90;
      else if (lead == 0xF4)
        high = 0x8F;
    } else {
      malformed();
    }
    if (end - pos_ < length)
      malformed();
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_ + i]);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
        malformed();
    }
    out.append(text_.substr(pos_, length));
    pos_ += length;
  }

  // Reads four hex digits at pos_ and moves past them. The bound is the whole text and not the
  // string's end, but the digits cannot run over the closing quote, since a quote is no hex digit
  // and is refused.
  unsigned hexQuad() {
    if (text_.size() - pos_ < 4)
      malformed();
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        malformed();
    }
    return value;
  }

  // An escape, with its backslash at pos_.
  void escape(std::string& out) {
    ++pos_;
    const char c = atEnd() ? '\0' : text_[pos_++];
    switch (c) {
    case '"':
    case '\\':
    case '/':
      out += c;
      return;
    case 'b':
      out += '\b';
      return;
    case 'f':
      out += '\f';
      return;
    case 'n':
      out += '\n';
      return;
    case 'r':
      out += '\r';
      return;
    case 't':
      out += '\t';
      return;
    case 'u':
      break;
    default:
      malformed();
    }
    unsigned code = hexQuad();
    // A trailing surrogate is valid only right after a leading one, where the branch below
    // consumes it.
    if (code >= 0xDC00 && code <= 0xDFFF)
      malformed();
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (!text_.substr(pos_).starts_with("\\u"))
        malformed();
      pos_ += 2;
      const unsigned trail = hexQuad();
      if (trail < 0xDC00 || trail > 0xDFFF)
        malformed();
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (trail - 0xDC00);
    }
    // Encodes the code point as UTF-8, six bits to each continuation byte: 0xE9 becomes C3 A9. An
    // escape of six characters gives at most three bytes and a pair of twelve gives four, so the
    // buffer reserved in string() is never outgrown.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Returns how many digits were passed, so that callers can refuse a number part that has none.
  std::size_t digits() {
    const std::size_t start = pos_;
    while (!atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9')
      ++pos_;
    return pos_ - start;
  }

  // As nlohmann reads numbers: an integer as unsigned, or signed when negative, as
  // long as it fits, anything else as a double that must be finite.
  Json number() {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative)
      ++pos_;
    // Nothing but a fraction or exponent may follow a leading zero: "01" ends after the 0, and the
    // 1 left behind is refused by the caller.
    if (peek() == '0')
      ++pos_;
    else if (digits() == 0)
      malformed();
    bool integral = true;
    if (peek() == '.') {
      ++pos_;
      integral = false;
      if (digits() == 0)
        malformed();
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      integral = false;
      if (peek() == '+' || peek() == '-')
        ++pos_;
      if (digits() == 0)
        malformed();
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // An integer out of range makes from_chars fail and falls through to the double:
    // 18446744073709551616 is one more than std::uint64_t holds and is read as 2 to the 64th.
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc())
          return value;
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc())
          return value;
      }
    }
    // strtod, as nlohmann uses, rounds and underflows as it does; in the C locale
    // whatever the process's is.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtod_l needs a terminating NUL, which a view into the text does not promise, so the token
    // is copied into a string type meant for secrets.
    SecretString token(first, last);
    const double value = strtod_l(token.c_str(), nullptr, cLocale);
    // Overflow gives infinity, so "1e400" is refused.
    if (!std::isfinite(value))
      malformed();
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
};
} // namespace

// Keeps a list of containers still to visit, each with its depth. For [[1]] and a limit of 1, the
// outer array has depth 1 and passes, the inner one has depth 2 and the answer is true.
bool jsonNestedDeeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending;
  if (value.is_structured())
    pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > limit)
      return true;
    for (const Json& child : *node)
      if (child.is_structured())
        pending.emplace_back(&child, depth + 1);
  }
  return false;
}

bool jsonTextNestedDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    // The parsers read no further: outside a string a NUL byte ends the input, and
    // inside one it is refused.
    if (c == '\0')
      break;
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Counts up before comparing, so exactly limit open brackets pass. The depth > 0 test below
      // keeps a stray closing bracket from wrapping the unsigned count.
      if (++depth > limit)
        return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string toJsonText(const Json& value) {
  return serialized<std::string>(value);
}

SecretString toSecretJsonText(const Json& value) {
  return serialized<SecretString>(value);
}

// The depth is checked before anything is written, but invalid UTF-8 is found only while writing,
// so after that failure out may already hold part of the text.
void appendJsonText(std::string& out, const Json& value, std::size_t depthLimit) {
  if (jsonNestedDeeperThan(value, depthLimit))
    throw Failure("JSON", 4866, "The data is nested too deeply to be written.");
  try {
    nlohmann::detail::serializer<Json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(out), ' ',
        Json::error_handler_t::strict);
    serializer.dump(value, false, false, 0);
  } catch (const Json::exception& e) {
    throw Failure("JSON", 4866, e.what());
  }
}

// Merges key into the sorted walk over object: with members a and c and key b, it writes a, then b
// through writeValue, then c. If object already has key, its old value is skipped.
void appendObjectText(std::string& out, const Json& object, std::string_view key,
                      const std::function<void(std::string&)>& writeValue) {
  bool first = true, written = false;
  const auto writeKey = [&](std::string_view name) {
    out += first ? '{' : ',';
    first = false;
    appendJsonText(out, Json(std::string(name)));
    out += ':';
  };
  for (const auto& [name, value] : object.items()) {
    if (!written && std::string_view(name) >= key) {
      writeKey(key);
      writeValue(out);
      written = true;
      if (name == key)
        continue;
    }
    writeKey(name);
    appendJsonText(out, value);
  }
  // Reached when key sorts after every member or object is empty. As key is written in either
  // place, writeKey has always put out the opening brace by the time the closing one is added.
  if (!written) {
    writeKey(key);
    writeValue(out);
  }
  out += '}';
}

// Compares pairs from a work list and stops at the first difference. Signed and unsigned integers
// are separate types here, so a 1 stored as signed differs from a 1 stored as unsigned.
bool identicalJson(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->type() != y->type())
      return false;
    switch (x->type()) {
    case Json::value_t::object:
      if (x->size() != y->size())
        return false;
      // Sorted keys let both objects be walked in step; with equal sizes, the first differing name
      // proves them different.
      for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
        if (i.key() != j.key())
          return false;
        pending.emplace_back(&*i, &*j);
      }
      break;
    case Json::value_t::array:
      if (x->size() != y->size())
        return false;
      for (std::size_t i = 0; i < x->size(); ++i)
        pending.emplace_back(&(*x)[i], &(*y)[i]);
      break;
    case Json::value_t::number_float:
      // -0.0 and 0.0 are written differently.
      if (std::bit_cast<std::uint64_t>(x->get<double>()) !=
          std::bit_cast<std::uint64_t>(y->get<double>()))
        return false;
      break;
    default:
      if (*x != *y)
        return false;
    }
  }
  return true;
}

// The Failure carries the library's own message, whereas parseRevealedJson reports only fixed
// texts.
Json parseJson(std::string_view text) {
  // The parser itself keeps no stack, but the copies and comparisons of what it
  // builds recurse once per level.
  if (jsonTextNestedDeeperThan(text))
    throw Failure("JSON", 3840, kTooDeepText);
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw Failure("JSON", 3840, e.what());
  }
}

Json parseRevealedJson(std::string_view text) {
  return RevealedParser(text).parse();
}

// The pointer refers into object and holds only while that member stays in place. A value that is
// not an object has no members, so the readers built on this accept any JSON value.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object())
    return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string())
    return std::nullopt;
  return value->get<std::string>();
}

// Integers are converted too, and beyond 2 to the 53rd they may round: 9007199254740993 reads as
// 9007199254740992.
std::optional<double> finiteNumber(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number())
    return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number))
    return std::nullopt;
  return number;
}

bool boolMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

const Json* objectMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_object() ? value : nullptr;
}

const Json* arrayMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_array() ? value : nullptr;
}

// One element of another type makes the whole array read as absent, while an empty array gives an
// empty vector.
std::optional<std::vector<std::string>> stringArrayMember(const Json& object,
                                                          std::string_view key) {
  const Json* array = arrayMember(object, key);
  if (!array)
    return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const Json& element : *array) {
    if (!element.is_string())
      return std::nullopt;
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

void wipeJson(Json& value) {
  // The collected pointers stay valid because strings are overwritten in place and no container
  // changes until the whole value is released at the end.
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json* node = pending.back();
    pending.pop_back();
    if (node->is_string()) {
      wipeString(node->get_ref<std::string&>());
    } else if (node->is_structured()) {
      for (Json& element : *node)
        pending.push_back(&element);
    }
  }
  // The library releases nested values without recursion.
  value = nullptr;
}

} // namespace zindle
