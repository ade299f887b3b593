#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/error.hpp"
#include "host/text.hpp"

using host::Value;
using Pieces = std::vector<std::string>;

TEST(Text, Trim) {
  const std::pair<const char*, const char*> cases[] = {
      {"  DN50\t", "DN50"}, {"\t \t", ""}, {"", ""}, {"a b", "a b"}, {" a\tb ", "a\tb"},
      {"x\r", "x\r"},  // carriage returns are the caller's to strip
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(oli::sd_string_trim(in), out) << '"' << in << '"';
}

TEST(Text, Split) {
  const struct {
    const char* text;
    const char* sep;
    Pieces pieces;
  } cases[] = {
      {"DN50 60.3 2.9 s", " ", {"DN50", "60.3", "2.9", "s"}},
      {"a  b", " ", {"a", "", "b"}},  // empty pieces are kept
      {",a,", ",", {"", "a", ""}},
      {"", "|", {""}},
      {"0|application|Fluvane|x", "|", {"0", "application", "Fluvane", "x"}},
      {"100-80", "-", {"100", "80"}},
      {"a - b", " - ", {"a", "b"}},  // a separator of several characters
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(oli::sd_string_split(c.text, c.sep), c.pieces) << c.text;
}

TEST(Text, Replace) {
  const struct {
    const char* text;
    const char* old_text;
    const char* new_text;
    const char* out;
  } cases[] = {
      {"a\tb\tc", "\t", " ", "a b c"},
      {"/x/messages/german/m.txt", "german", "english", "/x/messages/english/m.txt"},
      {"aaa", "aa", "a", "aa"},  // no overlaps, no rescanning of the replacement
      {"abc", "", "x", "abc"},
      {"abc", "z", "x", "abc"},
      {"aXa", "a", "aa", "aaXaa"},
  };
  for (const auto& c : cases) EXPECT_EQ(oli::sd_string_replace(c.text, c.old_text, c.new_text), c.out) << c.text;
}

TEST(Text, CaseTouchesAsciiOnly) {
  EXPECT_EQ(oli::sd_string_upcase("dn50 mm"), "DN50 MM");
  EXPECT_EQ(oli::sd_string_downcase("DIN 2448"), "din 2448");
  EXPECT_EQ(oli::sd_string_upcase("\xc3\xa4x"), "\xc3\xa4X");  // UTF-8 bytes unchanged
}

TEST(Text, MatchPattern) {
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"CADHost    20.00*", "CADHost    20.00.0", true},
      {"CADHost    20.00*", "CADHost 20.00.0", false},  // four blanks are four blanks
      {"CADHost    20.00*", "CADHost    21.00.0", false},
      {"*.mbf", "pump.mbf", true},
      {"*.mbf", "pump.mbf.bak", false},
      {"*.mbf", "PUMP.MBF", false},  // case-sensitive
      {"pump*", "pump", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"a?c", "abc", false},  // '?' is an ordinary character
      {"a?c", "a?c", true},
      {"**a", "bba", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(oli::sd_string_match_pattern_p(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(Text, MatchPatternStaysFastOnHostileInput) {
  // A naive recursive matcher takes exponential time here.
  const std::string text(5000, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(oli::sd_string_match_pattern_p(pattern, text));
}

TEST(Text, EqualIsExactAndNilIsNoText) {
  const struct {
    Value a, b;
    bool equal;
  } cases[] = {
      {"ELBOW", "ELBOW", true}, {"ELBOW", "Elbow", false}, {"s", "s ", false},   {"", "", true},
      {Value(), Value(), true}, {Value(), "", false},      {Value(), "NIL", false},
      {Value(1), "1", false},   {Value::kw("s"), "s", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oli::sd_string_equal(c.a, c.b), c.equal) << host::to_readable(c.a) << " " << host::to_readable(c.b);
    EXPECT_EQ(oli::sd_string_equal(c.b, c.a), c.equal);
    EXPECT_EQ(oli::sd_string_not_equal(c.a, c.b), !c.equal);
  }
  // Every text form mixes with values.
  const std::string s = "STRAIGHT";
  EXPECT_TRUE(oli::sd_string_equal(s, "STRAIGHT"));
  EXPECT_TRUE(oli::sd_string_equal(Value(s), std::string_view(s)));
  EXPECT_FALSE(oli::sd_string_equal(nullptr, s));
}

TEST(Text, SortIgnoringCaseIsStable) {
  std::vector<std::string> names = {"beta.txt", "Alpha.txt", "alpha.txt", "_x.txt", "ALPHA.txt", "Gamma.txt"};
  host::sort_texts_ignoring_case(names);
  EXPECT_EQ(names, (Pieces{"_x.txt", "Alpha.txt", "alpha.txt", "ALPHA.txt", "beta.txt", "Gamma.txt"}));
}

TEST(Text, NumToString) {
  const std::pair<Value, const char*> cases[] = {
      {Value(16), "16"}, {Value(-3), "-3"}, {Value(3.0), "3.0"}, {Value(2.905), "2.905"},
      {Value(0.1 + 0.2), "0.30000000000000004"}, {Value(1e15), "1.0e+15"}, {Value(1.5e-5), "1.5e-05"},
      {Value(123456.789), "123456.789"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(oli::sd_num_to_string(v), text);
}

// Base64 of model files' bodies: the RFC's vectors both ways, every byte
// value back as it was, and text that is no such encoding refused: a length
// that is no multiple of four, a character outside the alphabet, and "=" but
// at the end of the last group.
TEST(Text, Base64BothWaysAndItsRefusals) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(host::base64(plain), coded);
    EXPECT_EQ(host::unbase64(coded), plain);
  }
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  for (std::size_t cut : {256u, 255u, 254u}) EXPECT_EQ(host::unbase64(host::base64(bytes.substr(0, cut))), bytes.substr(0, cut));

  const std::pair<const char*, const char*> refused[] = {
      {"Zg=", "corrupt geometry text (length)"}, {"Zm9vY", "corrupt geometry text (length)"},
      {"Zg=a", "corrupt geometry text"},          {"Z===", "corrupt geometry text"},
      {"Zm9v*g==", "corrupt geometry text"},      {"Zm=vYmFy", "corrupt geometry text"},
      {"Zg==Zm9v", "corrupt geometry text"},      {"Zm9vYmF\n", "corrupt geometry text"},
  };
  for (const auto& [text, says] : refused) {
    try {
      (void)host::unbase64(text);
      ADD_FAILURE() << text;
    } catch (const host::HostError& e) {
      EXPECT_EQ(std::string(e.what()), says) << text;
    }
  }
}

// Long texts go many digits a step: every length around a step's size gives
// the text of one digit at a time, and every byte value at every place of a
// step is taken as the digit it is or refused.
TEST(Text, Base64OfLongTextsIsTheSameDigitByDigit) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto by_digit = [&](const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      unsigned n = 0;
      for (std::size_t k = 0; k < 3; ++k)
        n = n << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
      for (std::size_t k = 0; k < 4; ++k)
        out += k <= bytes.size() - i ? alphabet[(n >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
  };
  std::string bytes;
  std::uint32_t seed = 12345;
  // Past the lengths the coding takes at a time (1536 bytes, 2048 digits).
  for (int i = 0; i < 3300; ++i) bytes += static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::string part = bytes.substr(0, n), coded = by_digit(part);
    ASSERT_EQ(host::base64(part), coded) << n;
    ASSERT_EQ(host::unbase64(coded), part) << n;
  }
  const std::string text = host::base64(bytes);
  for (std::size_t at : {0u, 1u, 15u, 16u, 31u, 32u, 47u, 63u, 100u, 250u, 2047u, 2048u, 2063u, 4096u, 4390u}) {
    for (int c = 0; c < 256; ++c) {
      std::string changed = text;
      changed[at] = static_cast<char>(c);
      if (alphabet.find(static_cast<char>(c)) == std::string::npos) {
        EXPECT_THROW((void)host::unbase64(changed), host::HostError) << at << " " << c;
        continue;
      }
      const std::string back = host::unbase64(changed);
      EXPECT_EQ(host::base64(back), changed) << at << " " << c;
    }
  }
}
