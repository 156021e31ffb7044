#include "core/util/json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vesh::json {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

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

  auto keep_last = parse(object_with(20, "\"k2\":\"x\",\"k18\":\"y\",\"z\":1"));
  ASSERT_TRUE(keep_last);
  EXPECT_EQ(keep_last->size(), 21u);
  EXPECT_EQ((*keep_last)["k2"], "x");
  EXPECT_EQ((*keep_last)["k18"], "y");
  EXPECT_EQ(std::next(keep_last->begin(), 2).key(), "k2");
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
