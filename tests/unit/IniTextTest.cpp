/*
 * Pins down how INI text is read, edited and converted, on strings in memory. Find and Set fix the
 * section and the key, so their cases differ only in content and value, and what Set writes is
 * read back through Find. DecodeIniFile splits a file's bytes into text and encoding, and
 * EncodeIniFile takes that pair back to bytes, which shows the inputs that survive the round trip.
 * The remaining tests cover quotes round a value, cutting by UTF-16 units and lifting one section
 * out whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/IniText.h"
#include "unit/Utf16Bytes.h"

namespace tapmint {
namespace {
using test::Utf16BE;
using test::Utf16LE;

// Gives nullopt for an entry that is not there, but an empty string for one with nothing after its
// "="; the tables rely on that difference.
std::optional<std::string> Find(const std::string& content) {
  return FindIniValue(content, "UserXX", "TapmintJG");
}

// The "\n" is only a fallback: content that already has line endings is continued with its own, as
// the "\r\n" cases show.
std::string Set(const std::string& content, const std::string& value) {
  return SetIniValue(content, "UserXX", "TapmintJG", value, "\n");
}

TEST(IniText, FindsTheKeyInItsSection) {
  // The case with a zero byte states its lengths, 23 and 3, because a std::string made from a bare
  // literal would end at that byte. Its literals are split after \0 since \02 would be read as one
  // octal escape.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"[UserXX]\nTapmintJG=55\n", "55"},
      {"[userxx]\ntapmintjg=55", "55"},                  // letter case
      {"  [ UserXX ]  \n  TapmintJG  = 55 \n", " 55 "},  // blanks around names; value whole
      {"[UserXX]\r\nTapmintJG=1\r\n", "1"},              // CRLF
      {"[UserXX]\rTapmintJG=2\r", "2"},                  // CR only
      {"\xEF\xBB\xBF[UserXX]\nTapmintJG=3\n", "3"},      // byte-order mark
      {"[UserXX]\nTapmintJG=a=b\n", "a=b"},              // after the first "="
      {"[UserXX]\nTapmintJG=\n", ""},                    // present but empty
      {"[UserXX]\n;TapmintJG=4\n", std::nullopt},        // comment
      {"[Other]\nTapmintJG=5\n", std::nullopt},          // other section
      {"[UserXX]\nOther=1\n[Next]\nTapmintJG=6\n", std::nullopt},
      {"[UserXX]\nTapmintJG=7\nTapmintJG=8\n", "7"},  // the first entry counts
      {"TapmintJG=9\n[UserXX]\n", std::nullopt},      // outside any section
      {"[UserXX]\nTapmintJGX=1\nXTapmintJG=2\n", std::nullopt},
      {std::string("[UserXX]\nTapmintJG=1\0"
                   "2\n",
                   23),
       std::string("1\0"
                   "2",
                   3)},
      // "[" without "]" heads no section; its line belongs to the section before it
      {"[UserXX\nTapmintJG=1\n", std::nullopt},
      {"[A]\n[UserXX\nTapmintJG=2\n", std::nullopt},
      {"[UserXX]\n[Other\nTapmintJG=3\n", "3"},
      {"[UserXX\nTapmintJG=4\n[UserXX]\nTapmintJG=5\n", "5"},
      {"[UserXX] ; note\nTapmintJG=6\n", "6"},
  };
  for (const auto& [content, value] : cases) EXPECT_EQ(Find(content), value) << content;
}

TEST(IniText, ReplacesOnlyTheValue) {
  const std::string before =
      "; my settings\r\n[Other]\r\nKey=1\r\n\r\n[ userxx ]\r\n  tapmintjg = 35 \r\nMore=x\r\n";
  // The match ignores letter case and blanks, yet the file's own spelling stays. Everything
  // between "=" and the line break goes, blanks included, so "= 35 " becomes "=70".
  EXPECT_EQ(Set(before, "70"),
            "; my settings\r\n[Other]\r\nKey=1\r\n\r\n[ userxx ]\r\n  tapmintjg =70\r\nMore=x\r\n");
}

TEST(IniText, AddsAMissingKeyToItsSectionWithTheFileLineEnding) {
  // The new entry goes below the section's last line with text, ahead of the empty line that sets
  // off [Next].
  EXPECT_EQ(Set("[UserXX]\r\nOther=1\r\n\r\n[Next]\r\nA=b\r\n", "10"),
            "[UserXX]\r\nOther=1\r\nTapmintJG=10\r\n\r\n[Next]\r\nA=b\r\n");
  // The last line has no ending, so it gets the file's CR before the new entry, which then ends
  // the file without one, as before.
  EXPECT_EQ(Set("[UserXX]\rOther=1", "10"), "[UserXX]\rOther=1\rTapmintJG=10");
}

TEST(IniText, AddsAMissingSectionAtTheEnd) {
  EXPECT_EQ(Set("", "10"), "[UserXX]\nTapmintJG=10\n");
  EXPECT_EQ(SetIniValue("", "UserXX", "TapmintJG", "10", "\r\n"), "[UserXX]\r\nTapmintJG=10\r\n");
  // x=1 has to be closed first, or the header would run on from it and head nothing.
  EXPECT_EQ(Set("[A]\r\nx=1", "10"), "[A]\r\nx=1\r\n[UserXX]\r\nTapmintJG=10\r\n");
  EXPECT_EQ(Set("\xEF\xBB\xBF[A]\nx=1\n", "5"), "\xEF\xBB\xBF[A]\nx=1\n[UserXX]\nTapmintJG=5\n");
  // A mark with nothing after it is not an unfinished line, so no line break comes between it and
  // the header.
  EXPECT_EQ(Set("\xEF\xBB\xBF", "5"), "\xEF\xBB\xBF[UserXX]\nTapmintJG=5\n");
}

TEST(IniText, WrittenValueReadsBackExactly) {
  // Some of these look like syntax: a second "=", a comment, a header. Behind the "=" of their own
  // line they are plain text and must come back whole, as must the blanks of " 35 ".
  const std::string values[] = {"", " 35 ", "abc", std::string(5000, '7'), "a=b", ";x", "[y]"};
  // These reach the different ways of writing: a new section in empty content, a replaced value, a
  // new section after an unfinished line, and one after a bare byte-order mark.
  const std::string files[] = {"", "[UserXX]\nTapmintJG=1\n", "[A]\r\nB=2", "\xEF\xBB\xBF"};
  for (const auto& file : files) {
    for (const auto& value : values) EXPECT_EQ(Find(Set(file, value)), value) << file;
  }
}

TEST(IniText, AnUnclosedSectionHeaderIsKeptAndTheSectionAdded) {
  // "[UserXX" heads nothing, so the TapmintJG=1 below it is in no section and must not be
  // replaced.
  EXPECT_EQ(Set("[UserXX\nTapmintJG=1\n", "70"), "[UserXX\nTapmintJG=1\n[UserXX]\nTapmintJG=70\n");
  // "[Other" is an ordinary line of the section here; it neither ends the section nor gets lost.
  EXPECT_EQ(Set("[UserXX]\nTapmintJG=1\n[Other\n", "70"), "[UserXX]\nTapmintJG=70\n[Other\n");
}

TEST(IniText, DropsOnePairOfMatchingQuotes) {
  // The outermost characters that are not white space decide. If they are the same quote, those
  // two alone are taken out and the rest stays in place: two quotes on each side of 50 leave one
  // on each side. \x1A counts as white space here, \x01 does not.
  const std::pair<std::string, std::string> cases[] = {
      {"\"50\"", "50"},
      {"'50'", "50"},
      {"  \"50\"\t", "  50\t"},  // blanks outside the quotes stay for the trim
      {"\" 50 \"", " 50 "},      // and inside them
      {"\"\"", ""},
      {"''", ""},
      {"\"", "\""},      // one quote is no pair
      {"\"50", "\"50"},  // a quote on one side only stays
      {"50\"", "50\""},
      {"\"50'", "\"50'"},                    // quotes that do not match stay
      {"\"\"50\"\"", "\"50\""},              // one pair only
      {"\r\t\"50\"\x1A\v", "\r\t50\x1A\v"},  // all white space is looked past
      {"\x01\"50\"", "\x01\"50\""},          // other characters are not
      {"5\"0\"", "5\"0\""},                  // quotes inside the value stay
      {"", ""},
  };
  for (const auto& [stored, value] : cases) EXPECT_EQ(UnquoteIniValue(stored), value) << stored;
}

TEST(IniText, DecodesFilesByTheirByteOrderMark) {
  struct Case {
    std::string bytes;
    IniEncoding encoding;
    // UTF-8 if the file was UTF-16; otherwise the file's bytes as they are, valid UTF-8 or not,
    // mark included.
    std::string text;
    bool keepsItsBytes;  // converts back to exactly the same bytes
  };
  // A surrogate without its partner decodes to U+FFFD (EF BF BD) and would be written back as
  // that, so its bytes are not kept, while a genuine U+FFFD keeps them. An odd last byte is
  // dropped. Some literals are split because a hex escape would swallow a following "a" or "b" as
  // another digit.
  const Case cases[] = {
      {"[UserXX]\nTapmintJG=5\n", IniEncoding::Bytes, "[UserXX]\nTapmintJG=5\n", true},
      {"\xEF\xBB\xBF[A]\xE9", IniEncoding::Bytes, "\xEF\xBB\xBF[A]\xE9", true},
      {Utf16LE(u"[A]\r\nk=v\r\n"), IniEncoding::Utf16LittleEndian, "[A]\r\nk=v\r\n", true},
      {Utf16LE(u"a\rb\nc"), IniEncoding::Utf16LittleEndian, "a\rb\nc", true},
      {Utf16LE(u""), IniEncoding::Utf16LittleEndian, "", true},  // the mark and nothing after it
      {Utf16LE(u"\u00e9\u20ac\U0001F600"), IniEncoding::Utf16LittleEndian,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {Utf16LE(std::u16string(u"a\0b", 3)), IniEncoding::Utf16LittleEndian, std::string("a\0b", 3),
       true},
      {Utf16LE(u"\uFFFD"), IniEncoding::Utf16LittleEndian, "\xEF\xBF\xBD", true},
      {Utf16LE(u"ab") + "c", IniEncoding::Utf16LittleEndian, "ab", false},  // odd byte count
      {"\xFF\xFE"
       "a",
       IniEncoding::Utf16LittleEndian, "", false},
      {Utf16LE(u"a\xD800"
               u"b"),
       IniEncoding::Utf16LittleEndian,
       "a\xEF\xBF\xBD"
       "b",
       false},
      {Utf16LE(u"a\xDC00"), IniEncoding::Utf16LittleEndian, "a\xEF\xBF\xBD", false},
      {Utf16LE(u"\xD800"), IniEncoding::Utf16LittleEndian, "\xEF\xBF\xBD", false},
      {Utf16LE(u"\xDC00\xD800"), IniEncoding::Utf16LittleEndian, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {Utf16BE(u"[A]\r\nk=\u00e9"), IniEncoding::Utf16BigEndian, "[A]\r\nk=\xC3\xA9", false},
      {Utf16LE(u"[A]", false), IniEncoding::Bytes, Utf16LE(u"[A]", false), true},  // no mark
  };
  for (const auto& [bytes, encoding, text, keepsItsBytes] : cases) {
    const IniFileText file = DecodeIniFile(bytes);
    EXPECT_EQ(file.encoding, encoding) << text;
    EXPECT_EQ(file.text, text);
    // The result is an optional, and nullopt equals no bytes; that is how the big-endian file,
    // which can be read but not written, comes out as false.
    EXPECT_EQ(EncodeIniFile(file.encoding, file.text) == bytes, keepsItsBytes) << text;
  }
}

TEST(IniText, EncodesOnlyValidUtf8IntoUtf16) {
  // The text carries no mark, but the bytes must begin with one; the four UTF-8 bytes become a
  // surrogate pair.
  EXPECT_EQ(EncodeIniFile(IniEncoding::Utf16LittleEndian, "k=\xF0\x9F\x98\x80"),
            Utf16LE(u"k=\U0001F600"));
  EXPECT_EQ(EncodeIniFile(IniEncoding::Bytes, "\xFF"), "\xFF");
  // In order: a byte that UTF-8 never uses, a sequence cut short, an overlong "/", the surrogate
  // U+D800, a value past U+10FFFF, an overlong "/" in three bytes, and a continuation byte with no
  // lead.
  const std::string invalid[] = {
      "\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\xAF", "a\x80"};
  for (const auto& text : invalid) {
    EXPECT_EQ(EncodeIniFile(IniEncoding::Utf16LittleEndian, text), std::nullopt) << text;
  }
  EXPECT_EQ(EncodeIniFile(IniEncoding::Utf16BigEndian, "[A]"), std::nullopt);  // only read
}

TEST(IniText, CutsToUtf16CodeUnits) {
  // The limit counts UTF-16 units although the text is UTF-8: U+00E9 is one unit in two bytes,
  // U+1F600 two units in four.
  EXPECT_EQ(CutToUtf16Units("12345", 3), "123");
  EXPECT_EQ(CutToUtf16Units("12", 3), "12");
  EXPECT_EQ(CutToUtf16Units("\xC3\xA9\xC3\xA9", 1), "\xC3\xA9");  // one unit, two bytes
  EXPECT_EQ(CutToUtf16Units("a\xF0\x9F\x98\x80", 2), "a");        // the pair would not fit whole
  EXPECT_EQ(CutToUtf16Units("a\xF0\x9F\x98\x80", 3), "a\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tapmint

namespace tapmint {
namespace {

TEST(IniSectionText, FindsTheFirstSectionOfTheNameUpToTheNextHeader) {
  struct Case {
    std::string content;
    std::string section;
  };
  // A section comes back exactly as it stands, with its header's blanks and its line endings, but
  // without a byte-order mark before it. A second section of the same name ends the first instead
  // of adding to it.
  const std::vector<Case> cases = {
      {"[UserXX]\nTapmintJG=10\n[Options]\nButton=Right\n[Other]\nx=1\n",
       "[Options]\nButton=Right\n"},
      // Comments and values with brackets are no headers; blanks before a header are.
      {"; [Options]\nkey=[Options]\n  [ options ] \r\nA=1\r\n[B]\r\n", "  [ options ] \r\nA=1\r\n"},
      {"\xEF\xBB\xBF[Options]\rA=1\r[Options]\rA=2\r", "[Options]\rA=1\r"},
      {"[Options]\nA=1", "[Options]\nA=1"},
      // "[Options" without its "]" heads no section.
      {"[Options\nA=1\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IniSectionText(c.content, "Options"), c.section) << c.content;
  }
}

}  // namespace
}  // namespace tapmint
