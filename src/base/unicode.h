// Unicode text rules over ICU for UTF-8 strings: normalization form C and
// canonical equivalence, trimming of white space and line breaks, counting of
// user-perceived characters (extended grapheme clusters), tests for control
// characters, and the folded forms under which user text is compared and
// searched. Text is UTF-8 throughout; ill-formed sequences never crash a
// function: they read as U+FFFD, and the character tests treat them as forbidden.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::unicode {

bool isValidUtf8(std::string_view text);

// The UTF-16 code units of `text`: the unit in which the page and the native views
// count selection offsets and lengths. Ill-formed sequences become U+FFFD.
std::u16string toUtf16(std::string_view text);

// The number of UTF-16 code units of `text`, counted without converting it.
std::size_t utf16Length(std::string_view text);

// UTF-8 of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// Normalization form C. Text already in NFC (all ASCII text, for one) comes back
// unchanged without a copy through ICU.
std::string nfc(std::string_view text);

// Equal code point for code point once both are in NFC; case-sensitive.
bool canonicallyEqual(std::string_view a, std::string_view b);

// `text` without the white space and line breaks (the Unicode White_Space
// property: spaces, tabs, U+000A to U+000D, U+0085, U+2028, U+2029, ...) at
// either end. Inner white space stays.
std::string_view trimmed(std::string_view text);

// The number of extended grapheme clusters.
std::size_t characterCount(std::string_view text);

// The first `limit` extended grapheme clusters of `text`; text of at most `limit`
// bytes comes back as it is, longer text through UTF-16 (ill-formed sequences read
// as U+FFFD).
std::string firstCharacters(std::string_view text, std::size_t limit);

// Whether the text holds a character of general category Cc (C0, DEL, C1), or
// an ill-formed sequence.
bool hasControlCharacter(std::string_view text);

// Whether the text holds a character of general category Cc or Cf (format
// characters such as U+200D ZERO WIDTH JOINER or U+202E), or an ill-formed
// sequence.
bool hasControlOrFormatCharacter(std::string_view text);

// The form under which two texts compare case-insensitively: NFC, then full
// Unicode case folding, then NFC again. Case folding under the fixed locale
// "en_US_POSIX" is the default (non-Turkic) folding. Diacritics and character
// width stay as they are, so "Work" and "work" share a form and "Cafe" and
// "Café" do not.
std::string caseFolded(std::string_view text);

// The form under which text is searched: case folded as above and with
// diacritics removed (the nonspacing marks of the canonical decomposition), in
// NFC. "Café", "CAFE" and "cafe\u0301" share one form; Hangul keeps its
// syllables.
std::string searchFolded(std::string_view text);

// The runs of `text` between characters of the White_Space property (spaces,
// tabs, line breaks, no-break and ideographic spaces); never an empty run.
std::vector<std::string_view> whiteSpaceSeparated(std::string_view text);

} // namespace zindle::unicode
