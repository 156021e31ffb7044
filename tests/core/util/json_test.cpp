#include "core/util/json.h"

#include "tests/support/colliding_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesh::json {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The JSON library's own reading of `text`: whether it takes it, and the value,
// its type included (1 and 1.0 are written apart). The reader must keep both.
void expect_as_library(std::string_view text) {
  std::optional<std::string> want;
  try {
    want = nlohmann::ordered_json::parse(text).dump();
  } catch (const nlohmann::json::exception&) {
  }
  const std::string shown(text.substr(0, 60));
  auto got = parse(text);
  ASSERT_EQ(got.has_value(), want.has_value()) << shown << ": " << (got ? dump(*got) : got.error());
  if (want) {
    EXPECT_EQ(dump(*got), *want) << shown;
  }
}

TEST(Json, NestingCap) {
  EXPECT_TRUE(parse(nested(default_max_depth)));
  EXPECT_FALSE(parse(nested(default_max_depth + 1)));
  // Far deeper than any stack would take through recursion.
  EXPECT_FALSE(parse(std::string(1'000'000, '[')));
  EXPECT_FALSE(parse(std::string(500'000, '[') + std::string(500'000, ']')));

  ParseOptions two;
  two.max_depth = 2;
  EXPECT_TRUE(parse(R"({"a":{"b":1},"c":[1,2]})", two));
  EXPECT_FALSE(parse(R"({"a":{"b":[]}})", two));
  EXPECT_FALSE(parse(R"([[{}]])", two));
  ParseOptions none;
  none.max_depth = 0;
  EXPECT_TRUE(parse(R"("scalars need no depth")", none));
}

TEST(Json, RejectsAnythingButOneValueInWhiteSpace) {
  for (std::string_view bad : {"", " ", "{} x", "1 2", "{}{}", "\"a\"x", "[1,]", "{\"a\":1,}", "// c\n{}", "{} /* c */",
                               "\xEF\xBB\xBF{}", "'a'", "NaN", "[1e400]", "\"\xff\"", "\"a\tb\"", "01"}) {
    EXPECT_FALSE(parse(bad)) << bad;
  }
  // A NUL byte is no end of text.
  using namespace std::literals;
  for (std::string_view bad : {"{}\0garbage"sv, "1\0 2"sv, "[1]\0"sv, "\0"sv}) EXPECT_FALSE(parse(bad)) << bad.size();
  EXPECT_TRUE(parse(R"(["\u0000"])"));
  auto ok = parse(" \t\r\n{\"a\":[1,-2.5,true,null,\"\\u00e9\\ud83d\\ude00\"]} \n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(dump(*ok), "{\"a\":[1,-2.5,true,null,\"\u00e9\U0001F600\"]}");
}

TEST(Json, NumbersReadAsTheLibraryReadsThem) {
  const std::string zeros(400, '0');
  const std::string cases[] = {
      // Integers, unsigned while they fit, signed when negative, else a double.
      "0", "-0", "7", "-7", "18446744073709551615", "18446744073709551616", "9223372036854775808",
      "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890", "1" + zeros, "-1" + zeros,
      // Doubles, rounded as the library rounds them.
      "1.5", "-0.0", "0.0e0", "1e3", "1E+3", "2.5e-3", "0.1", "1e308", "1.7976931348623157e308",
      "1.7976931348623158e308", "4.9406564584124654e-324", "2.4703282292062328e-324", "2.2250738585072011e-308",
      "0." + std::string(2000, '3'), "1" + zeros + "e-400", "0." + zeros + "1e300", "0." + zeros + "1e400",
      // Too small for a double: zero, signed.
      "1e-400", "-1e-400", "2.4703282292062327e-324", "1e-99999999999999999999", "0." + zeros + "1",
      "0e99999999999999999999",
      // Too large: refused.
      "1.7976931348623159e308", "1e309", "-1e309", "10e308", "1e99999999999999999999", "0." + zeros + "1e800",
      "[1,1e400]", R"({"a":-1e400})",
      // Not numbers.
      "-", "1.", ".5", "1e", "1e+", "1e-", "01", "-01", "+1", "1.e5", "0x10", "1x", "--1", "1.5.5", "-.5", "1e5.5",
      "Infinity", "-Infinity",
  };
  for (const auto& text : cases) expect_as_library(text);
}

TEST(Json, StringsReadAsTheLibraryReadsThem) {
  const char* cases[] = {
      R"("")", R"("plain")", R"("\" \\ \/ \b \f \n \r \t")", R"("\u00e9\u00E9 \u20ac \u0000 \u001f")",
      R"("\ud83d\ude00 \uD83D\uDE00 \udbff\udfff")", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"",
      // Surrogates that do not pair.
      R"("\ud83d")", R"("\ude00")", R"("\ud83dx")", R"("\ud83d\u0041")", R"("\ude00\ud83d")", R"("\ud83d\ud83d")",
      // Escapes that are none.
      R"("\x")", R"("\u12")", R"("\u12g4")", R"("\U00e9")", R"("\)", R"("\")", R"("\'")",
      // Control characters must be escaped; DEL need not be.
      "\"a\tb\"", "\"a\nb\"", "\"\x01\"", "\"\x1F\"",
      // UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing past U+10FFFF.
      "\"\xC3\"", "\"\xC3x\"", "\"\xC0\x80\"", "\"\xE0\x80\x80\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\"\x80\"", "\"\xF0\x9F\x98\"", "\"\xEF\xBF\xBF\"", "\"\xF4\x8F\xBF\xBF\"",
      // Unterminated.
      "\"", "\"abc", "[\"a]", R"({"a":"b)",
  };
  for (std::string_view text : cases) expect_as_library(text);
}

// A token of megabytes costs its length once, and an error about it quotes
// only its start: the library's own messages carried the whole token.
TEST(Json, HugeTokensGiveShortErrors) {
  constexpr std::size_t n = 3'000'000;
  const std::string digits(n, '7');
  struct Case {
    std::string text;
    std::string_view error;  // a part of the message
  } refused[] = {
      {digits, "number out of range \"7777"},
      {"-" + digits, "number out of range \"-777"},
      {R"({"n":)" + digits + "}", "number out of range"},
      {"[" + digits + "x]", "number out of range"},
      {"1e" + std::string(n, '9'), "number out of range \"1e99"},
      {digits + "x", "number out of range"},
      {"\"" + std::string(n, 'a'), "unterminated string at line 1, column 1"},
      {"\"" + std::string(n, 'a') + "\t\"", "control character in string"},
      {"\"" + std::string(n, 'a') + "\xFF\"", "invalid UTF-8 in string"},
      {"\"" + std::string(n, 'a') + "\\q\"", "invalid escape in string"},
      {"[\"" + std::string(n, 'a') + "\"", "unexpected end of text"},
      {"{\"" + std::string(n, 'k') + "\":1,\"" + std::string(n, 'k') + "\":2}", "repeated key \"kkkk"},
  };
  for (const auto& c : refused) {
    auto v = parse(c.text, ParseOptions{.reject_duplicate = any_duplicate});
    ASSERT_FALSE(v) << c.error;
    EXPECT_LT(v.error().size(), 200u) << c.error;
    EXPECT_NE(v.error().find(c.error), std::string::npos) << v.error().substr(0, 200);
  }

  // In range however long: the value the digits spell.
  struct Taken {
    std::string text;
    Value want;
  } taken[] = {
      {"0." + std::string(n, '3'), 0.3333333333333333},
      {"-0." + std::string(n, '0') + "1", -0.0},
      {"1" + std::string(n, '0') + "e-" + std::to_string(n), 1.0},
      {"[1e-" + std::string(n, '9') + "]", Value::array({0.0})},
  };
  for (const auto& c : taken) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << v.error().substr(0, 200);
    EXPECT_EQ(dump(*v), dump(c.want));
  }
  std::string text = "[\"" + std::string(n, 'a') + "\\n\\u00e9\",\"" + std::string(n, 'b') + "\"]";
  auto strings = parse(text);
  ASSERT_TRUE(strings) << strings.error().substr(0, 200);
  EXPECT_EQ((*strings)[0], std::string(n, 'a') + "\n\u00e9");
  EXPECT_EQ((*strings)[1], std::string(n, 'b'));
}

TEST(Json, ErrorsSayWhere) {
  struct Case {
    std::string_view text, error;
  } cases[] = {
      {"[1,]", "unexpected ']' at line 1, column 4"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected ':' at line 3, column 7"},
      {"[1 2]", "expected ',' or ']' at line 1, column 4"},
      {R"({"a":1 "b":2})", "expected ',' or '}' at line 1, column 8"},
      {"{1:2}", "expected a string as key at line 1, column 2"},
      {"[tru]", "invalid literal at line 1, column 2"},
      {"{} x", "text after the JSON value at line 1, column 4"},
      {"[\n1,\n", "unexpected end of text at line 3, column 1"},
      {"\"\\ud83d\"", "lone surrogate in string at line 1, column 2"},
      {"[1e999]", "number out of range \"1e999\" at line 1, column 2"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
}

TEST(Json, BoundOnValues) {
  struct Case {
    std::string_view text;
    std::size_t bound;
    bool ok;
  } cases[] = {
      {"[1,2]", 3, true},
      {"[1,2,3]", 3, false},
      {"[[],[]]", 3, true},
      {"[[],[],[]]", 3, false},
      {R"({"a":[],"b":1,"c":2})", 3, false},
      {R"({"a":{"b":1}})", 3, true},
      {R"("x")", 1, true},
      {R"(["x"])", 1, false},
      {"[1,2,3]", 0, true},
      // A repeated key's value counts too, though it replaces the first.
      {R"({"a":1,"a":2})", 2, false},
  };
  for (const auto& c : cases) {
    ParseOptions options;
    options.max_values = c.bound;
    auto v = parse(c.text, options);
    EXPECT_EQ(v.has_value(), c.ok) << c.text << " within " << c.bound;
    if (!v) {
      EXPECT_NE(v.error().find("more than " + std::to_string(c.bound) + " values"), std::string::npos) << v.error();
    }
  }
}

TEST(Json, ErrorsCarryAMessage) {
  auto deep = parse(nested(200));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("nesting"), std::string::npos) << deep.error();
  auto dup = parse(R"({"a":1,"a":2})", ParseOptions{.reject_duplicate = any_duplicate});
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().find("\"a\""), std::string::npos) << dup.error();
  EXPECT_FALSE(parse("[1,").error().empty());
}

TEST(Json, DuplicatePredicateSeesTheObjectsPointer) {
  struct Case {
    std::string_view text;
    std::string pointer, key;
  } cases[] = {
      {R"({"a":1,"a":2})", "", "a"},
      {R"({"a":1,"b":{"c":1,"c":2}})", "/b", "c"},
      {R"([0,{"x":[{"k":1},{"k":1,"k":2}]}])", "/1/x/1", "k"},
      {R"({"a/b":{"~":{"d":1,"d":{}}}})", "/a~1b/~0", "d"},
      {R"({"":{"":1,"":2}})", "/", ""},
      {R"({"s":[[],[[{"q":0,"q":0}]]]})", "/s/1/0/0", "q"},
      // The first "a" is closed by the time the repeat is seen.
      {R"({"a":{"n":1},"a":{"m":1}})", "", "a"},
      // Containers closed before the one holding the repeat leave no trace in its pointer.
      {R"({"a":[{"x":[1]},[],{"y":{"z":{}},"w":{"k":1,"k":2}}]})", "/a/2/w", "k"},
      {R"([{"a":{}},{"b":[{}]},{"c":{"k":[],"k":{}}}])", "/2/c", "k"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> seen;
    ParseOptions opts{.reject_duplicate = [&](std::string_view p, std::string_view k) {
      seen.emplace_back(p, k);
      return true;
    }};
    EXPECT_FALSE(parse(c.text, opts)) << c.text;
    ASSERT_EQ(seen.size(), 1u) << c.text;
    EXPECT_EQ(seen[0].first, c.pointer) << c.text;
    EXPECT_EQ(seen[0].second, c.key) << c.text;
  }
}

TEST(Json, PredicateMayAcceptSomeRepeats) {
  // Rejects repeats only at the top level.
  ParseOptions top_only{.reject_duplicate = [](std::string_view p, std::string_view) { return p.empty(); }};
  auto inner = parse(R"({"x":{"k":1,"k":2},"y":[{"k":3,"k":4}]})", top_only);
  ASSERT_TRUE(inner);
  EXPECT_EQ(dump(*inner), R"({"x":{"k":2},"y":[{"k":4}]})");
  EXPECT_FALSE(parse(R"({"x":{"k":1},"x":2})", top_only));
}

TEST(Json, WithoutPredicateTheLastValueWinsInTheFirstPlace) {
  auto v = parse(R"({"a":1,"b":2,"a":{"deep":[1]},"c":3,"a":[4]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(dump(*v), R"({"a":[4],"b":2,"c":3})");
  EXPECT_EQ(v->size(), 3u);
}

TEST(Json, LargeObjectsStillCatchRepeats) {
  auto object_with = [](int keys, std::string extra) {
    std::string s = "{";
    for (int i = 0; i < keys; ++i) s += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return s + extra + "}";
  };
  ParseOptions strict{.reject_duplicate = any_duplicate};
  // Repeats of an early key, of the key that starts the index and of a late one.
  for (std::string key : {"k0", "k3", "k15", "k16", "k17", "k39"})
    EXPECT_FALSE(parse(object_with(40, "\"" + key + "\":0"), strict)) << key;
  // Repeats well after the index is built, among themselves.
  EXPECT_FALSE(parse(object_with(40, "\"new\":1,\"new\":2"), strict));

  auto distinct = parse(object_with(1000, "\"last\":true"), strict);
  ASSERT_TRUE(distinct);
  EXPECT_EQ(distinct->size(), 1001u);
  EXPECT_EQ(distinct->begin().key(), "k0");
  EXPECT_EQ((*distinct)["k999"], 999);

  // Many repeats, in no order, of a large object's keys: each one replaces its
  // key's value where the key first stood, as the library has it.
  std::string repeats = "{";
  for (int i = 0; i < 3000; ++i) repeats += "\"k" + std::to_string(i * 7919 % 1000) + "\":" + std::to_string(i) + ",";
  repeats += "\"end\":[]}";
  expect_as_library(repeats);
  auto many = parse(repeats);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 1001u);

  auto keep_last = parse(object_with(20, "\"k2\":\"x\",\"k18\":\"y\",\"z\":1"));
  ASSERT_TRUE(keep_last);
  EXPECT_EQ(keep_last->size(), 21u);
  EXPECT_EQ((*keep_last)["k2"], "x");
  EXPECT_EQ((*keep_last)["k18"], "y");
  EXPECT_EQ(std::next(keep_last->begin(), 2).key(), "k2");
}

// Keys made to share one value of std::hash, whose seed is fixed and known,
// cost a large object's index no more than ordinary keys: each member is
// found in a slot or two, not after every member before it.
TEST(Json, LargeObjectsIndexKeysMadeToCollideAsAnyOthers) {
  constexpr std::size_t kKeys = 8192;
  const auto crafted = testing::colliding_keys(kKeys);
  std::set<std::size_t> hashes;
  for (const auto& key : crafted) hashes.insert(std::hash<std::string_view>()(key));
  ASSERT_EQ(hashes.size(), 1u) << "the keys do not collide under this standard library's hash";

  const ParseOptions strict{.reject_duplicate = any_duplicate};
  for (const auto& [name, keys] : {std::pair{"crafted", crafted}, std::pair{"ordinary", testing::ordinary_keys(kKeys)}}) {
    const std::string text = testing::json_object_of(keys);
    auto v = parse(text, strict);
    ASSERT_TRUE(v) << name << ": " << v.error();
    ASSERT_EQ(v->size(), kKeys) << name;
    EXPECT_EQ(v->begin().key(), keys.front()) << name;
    // A table half full at most: about two per key in all, and a few
    // thousand more to tell keys made to collide. Sharing one slot they were
    // tens of millions.
    EXPECT_LT(detail::index_probes(text), 4 * kKeys) << name;

    // A repeat among them is still caught.
    auto repeated = keys;
    repeated.push_back(keys[kKeys / 2]);
    EXPECT_FALSE(parse(testing::json_object_of(repeated), strict)) << name;
  }
}

TEST(Json, AtPointer) {
  auto v = parse(R"({"message":{"content":[{"type":"text"},{"type":"tool_use","input":{"a/b":1,"m~n":2,"":3}}]},
                     "list":[[10,11],[20]],"x":null})");
  ASSERT_TRUE(v);
  struct Case {
    std::string_view pointer;
    const char* want;  // compact JSON, or null when absent
  } cases[] = {
      {"", nullptr},  // checked below: the whole value
      {"/message/content/0/type", "\"text\""},
      {"/message/content/1/input/a~1b", "1"},
      {"/message/content/1/input/m~0n", "2"},
      {"/message/content/1/input/", "3"},
      {"/list/1/0", "20"},
      {"/x", "null"},
      {"/list/2", nullptr},
      {"/list/-", nullptr},
      {"/list/01", nullptr},
      {"/list/+1", nullptr},
      {"/list/", nullptr},
      {"/list/0/0/0", nullptr},
      {"/message/content/1/input/m~2n", nullptr},
      {"/message/content/1/input/a~", nullptr},
      {"/missing", nullptr},
      {"message", nullptr},
      {"/list/99999999999999999999", nullptr},
  };
  for (auto [pointer, want] : cases) {
    const Value* got = at_pointer(*v, pointer);
    if (pointer.empty()) {
      EXPECT_EQ(got, &*v);
    } else if (want) {
      ASSERT_NE(got, nullptr) << pointer;
      EXPECT_EQ(dump(*got), want) << pointer;
    } else {
      EXPECT_EQ(got, nullptr) << pointer;
    }
  }
  auto tilde = parse(R"({"~1":"a","/":"b"})");
  EXPECT_EQ(*at_pointer(*tilde, "/~01"), "a");  // "~01" is "~1", not "/"
  EXPECT_EQ(*at_pointer(*tilde, "/~1"), "b");
}

TEST(Json, StringMembers) {
  auto v = parse(R"({"s":"x","n":1,"e":""})");
  EXPECT_EQ(string_or_empty(*v, "s"), "x");
  EXPECT_EQ(string_or_empty(*v, "n"), "");
  EXPECT_EQ(string_member(*v, "n"), nullptr);
  EXPECT_NE(string_member(*v, "e"), nullptr);
  EXPECT_EQ(string_member(*v, "missing"), nullptr);
  EXPECT_EQ(string_member(Value::array({"s"}), "s"), nullptr);
  EXPECT_EQ(string_member(Value("s"), "s"), nullptr);
}

TEST(Json, DumpReplacesInvalidUtf8) {
  Value v = Value::object();
  v["k"] = std::string("a\xff" "b");
  EXPECT_EQ(dump(v), "{\"k\":\"a\uFFFDb\"}");
  EXPECT_EQ(dump_pretty(Value::array({1})), "[\n  1\n]");
}

}  // namespace
}  // namespace vesh::json
