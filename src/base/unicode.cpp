#include "base/unicode.h"

#include "base/secret_bytes.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace zindle::unicode {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString utf16(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

const icu::Normalizer2& checked(const icu::Normalizer2* normalizer, UErrorCode status) {
  if (U_FAILURE(status) || !normalizer)
    std::abort(); // ICU's data is part of the library; without it nothing here can work
  return *normalizer;
}

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  return checked(icu::Normalizer2::getNFCInstance(status), status);
}

icu::UnicodeString normalized(const icu::Normalizer2& normalizer, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = normalizer.normalize(text, status);
  return U_SUCCESS(status) ? out : text;
}

std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Visits the code points of `text`; an ill-formed sequence arrives as a negative value.
template <typename Visit> bool anyCodePoint(std::string_view text, Visit visit) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (visit(c))
      return true;
  }
  return false;
}

// An ill-formed sequence (a negative value) is never white space.
bool isWhiteSpace(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

bool isForbidden(UChar32 c, bool format) {
  if (c < 0)
    return true;
  const int8_t category = u_charType(c);
  return category == U_CONTROL_CHAR || (format && category == U_FORMAT_CHAR);
}

} // namespace

std::u16string toUtf16(std::string_view text) {
  const icu::UnicodeString units = utf16(text);
  return std::u16string(units.getBuffer(), static_cast<std::size_t>(units.length()));
}

std::size_t utf16Length(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::size_t units = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    units += c > 0xFFFF ? 2 : 1; // an ill-formed sequence reads as U+FFFD
  }
  return units;
}

std::string fromUtf16(std::u16string_view text) {
  return utf8(icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())));
}

bool isValidUtf8(std::string_view text) {
  return !anyCodePoint(text, [](UChar32 c) { return c < 0; });
}

std::string nfc(std::string_view text) {
  if (isAscii(text))
    return std::string(text);
  const icu::Normalizer2& normalizer = nfcNormalizer();
  UErrorCode status = U_ZERO_ERROR;
  // Most text is in NFC already: checked in UTF-8, without converting it.
  if (isValidUtf8(text) &&
      normalizer.isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                                  status) &&
      U_SUCCESS(status))
    return std::string(text);
  status = U_ZERO_ERROR;
  const icu::UnicodeString source = utf16(text);
  const icu::UnicodeString normalized = normalizer.normalize(source, status);
  return U_SUCCESS(status) ? utf8(normalized) : std::string(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b)
    return true;
  if (isAscii(a) && isAscii(b))
    return false;
  // Ill-formed text would read as U+FFFD and could equal other ill-formed text.
  if (!isValidUtf8(a) || !isValidUtf8(b))
    return false;
  return nfc(a) == nfc(b);
}

std::string_view trimmed(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (!isWhiteSpace(c))
      break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, start, previous, c);
    if (!isWhiteSpace(c))
      break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

namespace {

// UTF-16 text that may hold revealed content: every buffer it had is wiped as it
// goes. ICU's own strings free theirs unwiped, so the search form below is made
// through ICU's C functions, which write into buffers given to them.
using Units = std::vector<UChar, WipingAllocator<UChar>>;

int32_t lengthOf(std::size_t units) {
  return static_cast<int32_t>(std::min<std::size_t>(units, std::numeric_limits<int32_t>::max()));
}

int32_t capacityOf(std::size_t units) {
  return std::max(lengthOf(units), 1);
}

// What `write(buffer, capacity, status)` writes into a buffer of `capacity` units,
// or into one of the length it asks for when that was too small; nothing when it
// fails. The capacities below are the most each step can make of its input, so
// that normalization never grows a buffer of its own.
template <typename Write> std::optional<Units> written(std::size_t capacity, Write write) {
  Units units(static_cast<std::size_t>(capacityOf(capacity)));
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = write(units.data(), capacityOf(units.size()), status);
  if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
    units = Units(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = write(units.data(), length, status);
  }
  if (U_FAILURE(status) || length < 0)
    return std::nullopt;
  units.resize(static_cast<std::size_t>(length));
  return units;
}

// As normalizing `text`, unchanged when that fails.
Units normalizedUnits(const UNormalizer2* normalizer, const Units& text, std::size_t expansion) {
  std::optional<Units> out =
      written(text.size() * expansion, [&](UChar* buffer, int32_t capacity, UErrorCode& status) {
        return unorm2_normalize(normalizer, text.data(), lengthOf(text.size()), buffer, capacity,
                                &status);
      });
  return out ? std::move(*out) : text;
}

// `text` as UTF-16, ill-formed sequences read as U+FFFD (never more units than bytes).
Units utf16Units(std::string_view text) {
  return written(text.size(),
                 [&](UChar* buffer, int32_t capacity, UErrorCode& status) {
                   int32_t length = 0;
                   u_strFromUTF8WithSub(buffer, capacity, &length, text.data(),
                                        lengthOf(text.size()), 0xFFFD, nullptr, &status);
                   return length;
                 })
      .value_or(Units());
}

const UNormalizer2* cNormalizer(const UNormalizer2* (*instance)(UErrorCode*)) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = instance(&status);
  if (U_FAILURE(status) || !normalizer)
    std::abort();
  return normalizer;
}

} // namespace

namespace {

icu::BreakIterator& characterIterator() {
  // One iterator per thread: creating it is far dearer than using it.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !made)
      std::abort();
    return made;
  }();
  return *iterator;
}

} // namespace

std::size_t characterCount(std::string_view text) {
  if (isAscii(text)) {
    // Only CR LF joins two ASCII characters into one cluster.
    std::size_t count = text.size();
    for (std::size_t i = 1; i < text.size(); ++i)
      if (text[i - 1] == '\r' && text[i] == '\n')
        --count;
    return count;
  }
  icu::BreakIterator& iterator = characterIterator();
  // A memo counted before it is saved is revealed text: the iterator reads it in
  // units of ours, in place.
  const Units units = utf16Units(text);
  UText source = UTEXT_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  utext_openUChars(&source, units.data(), lengthOf(units.size()), &status);
  iterator.setText(&source, status);
  std::size_t count = 0;
  if (U_SUCCESS(status))
    for (int32_t at = iterator.next(); at != icu::BreakIterator::DONE; at = iterator.next())
      ++count;
  // The iterator keeps no pointer into `units` past this call.
  iterator.setText(icu::UnicodeString());
  utext_close(&source);
  return count;
}

std::string firstCharacters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit)
    return std::string(text); // never more clusters than bytes
  icu::BreakIterator& iterator = characterIterator();
  const icu::UnicodeString source = utf16(text);
  iterator.setText(source);
  int32_t end = 0;
  for (std::size_t n = 0; n < limit; ++n) {
    const int32_t at = iterator.next();
    if (at == icu::BreakIterator::DONE)
      break;
    end = at;
  }
  iterator.setText(icu::UnicodeString());
  std::string result;
  source.tempSubString(0, end).toUTF8String(result);
  return result;
}

bool hasControlCharacter(std::string_view text) {
  return anyCodePoint(text, [](UChar32 c) { return isForbidden(c, false); });
}

bool hasControlOrFormatCharacter(std::string_view text) {
  return anyCodePoint(text, [](UChar32 c) { return isForbidden(c, true); });
}

std::string caseFolded(std::string_view text) {
  if (isAscii(text))
    return asciiLowercase(text);
  const icu::Normalizer2& composer = nfcNormalizer();
  icu::UnicodeString folded = normalized(composer, utf16(text));
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  // Folding may leave a sequence that composes differently.
  return utf8(normalized(composer, folded));
}

std::string searchFolded(std::string_view text) {
  if (isAscii(text))
    return asciiLowercase(text);
  const Units units = utf16Units(text);
  const UNormalizer2* nfd = cNormalizer(unorm2_getNFDInstance);
  // A canonical decomposition makes at most four units of one, full case folding
  // three, a composition three.
  const Units decomposed = normalizedUnits(nfd, units, 4);
  // Folding first gives a mark that folds to a letter (U+0345) its letter; the
  // second decomposition catches marks that folding itself produced (U+0130).
  const Units folded =
      written(decomposed.size() * 3, [&](UChar* buffer, int32_t capacity, UErrorCode& status) {
        return u_strFoldCase(buffer, capacity, decomposed.data(), lengthOf(decomposed.size()),
                             U_FOLD_CASE_DEFAULT, &status);
      }).value_or(decomposed);
  const Units refolded = normalizedUnits(nfd, folded, 4);
  Units bare;
  bare.reserve(refolded.size()); // never more: it only drops marks
  const int32_t refoldedLength = lengthOf(refolded.size());
  for (int32_t i = 0; i < refoldedLength;) {
    UChar32 c;
    U16_NEXT(refolded.data(), i, refoldedLength, c);
    if (u_charType(c) == U_NON_SPACING_MARK)
      continue;
    if (U_IS_BMP(c)) {
      bare.push_back(static_cast<UChar>(c));
    } else {
      bare.push_back(U16_LEAD(c));
      bare.push_back(U16_TRAIL(c));
    }
  }
  const Units composed = normalizedUnits(cNormalizer(unorm2_getNFCInstance), bare, 3);

  std::string out;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, composed.data(), lengthOf(composed.size()), 0xFFFD,
                     nullptr, &status);
  if (length <= 0)
    return out;
  out.resize(static_cast<std::size_t>(length));
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, composed.data(), lengthOf(composed.size()),
                     0xFFFD, nullptr, &status);
  if (U_FAILURE(status))
    wipeString(out);
  return out;
}

std::vector<std::string_view> whiteSpaceSeparated(std::string_view text) {
  std::vector<std::string_view> runs;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (!isWhiteSpace(c))
      continue;
    if (at > start)
      runs.push_back(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    start = i;
  }
  if (length > start)
    runs.push_back(text.substr(static_cast<std::size_t>(start)));
  return runs;
}

} // namespace zindle::unicode
