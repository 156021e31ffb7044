// The account request, the billing links, the strict record readers and the
// account states made from them.
#include "core/service/backend.h"

#include "tests/support/backend_fixture.h"

#include <gtest/gtest.h>

namespace vesh {
namespace {

using testing::BackendTest;

// Uses the fixture's current time, so the session expiries below are set relative to it.
constexpr std::int64_t kNow = BackendTest::kNow;

// Records a failure for text that does not parse but still returns a null value, so the rest of
// the test runs and reports its own mismatch.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Every subscription field is present, with renews_at null, so each can be removed or replaced on
// its own.
constexpr std::string_view kSubscription =
    R"({"status":"active","active":true,"plan_id":"monthly","plan_name":"Monthly","credits_total":100,)"
    R"("credits_used":40,"credits_remaining":60,"period_end":"2030-01-01","renews_at":null,"cancel_at_period_end":true})";

// The subscription above with one member replaced ("" for the value removes it).
std::string subscription_with(std::string_view key, std::string_view value) {
  // Parses kSubscription, erases or overwrites the one member and serialises it again; ("active",
  // "null") keeps all other members and sets active to null.
  json::Value v = parse(kSubscription);
  if (value.empty()) v.erase(std::string(key));
  else v[std::string(key)] = parse(value);
  return json::dump(v);
}

TEST(AccountReader, AcceptsTheObjectAndArrayForms) {
  // Values follow kSubscription in order: status, active, plan id, plan name, total, used,
  // remaining, period end, renews_at and the cancel flag. The null renews_at reads as nullopt.
  const Subscription full{"active", true, "monthly", "Monthly", 100, 40, 60, "2030-01-01", std::nullopt, true};
  struct Case {
    std::string text;
    Account expected;
  };
  // An object is read with its unknown members ignored, and its name and subscription may be
  // missing; the other form is a three-value array. A subscription array takes 7 to 10 values, and
  // missing trailing ones default to nullopt for both dates and false for the cancel flag. The
  // last case reads the full signed 64-bit range exactly.
  for (const Case& c : std::vector<Case>{
           {R"({"email":"a@b.c","name":"Ann","subscription":)" + std::string(kSubscription) + "}", {"a@b.c", "Ann", full}},
           {R"({"email":"a@b.c","extra":{"x":1}})", {"a@b.c", "", std::nullopt}},
           {R"({"email":"a@b.c","name":"","subscription":null})", {"a@b.c", "", std::nullopt}},
           {R"(["a@b.c","Ann",null])", {"a@b.c", "Ann", std::nullopt}},
           {R"(["a@b.c","Ann",["active",true,"","Free",1,0,1]])",
            {"a@b.c", "Ann", Subscription{"active", true, "", "Free", 1, 0, 1, std::nullopt, std::nullopt, false}}},
           {R"(["a@b.c","Ann",["past_due",false,"y","Yearly",5,5,0,"p","r",true]])",
            {"a@b.c", "Ann", Subscription{"past_due", false, "y", "Yearly", 5, 5, 0, "p", "r", true}}},
           {R"({"email":"a@b.c","subscription":{"status":"s","active":true,"plan_name":"P","credits_total":-1,)"
            R"("credits_used":9223372036854775807,"credits_remaining":-9223372036854775808,"x":[]}})",
            {"a@b.c", "", Subscription{"s", true, "", "P", -1, INT64_MAX, INT64_MIN, std::nullopt, std::nullopt, false}}},
       }) {
    auto account = backend::read_account(parse(c.text));
    ASSERT_TRUE(account) << c.text << ": " << account.error();
    EXPECT_EQ(*account, c.expected) << c.text;
  }
}

// Optional fields may be missing but not null unless the message says "or null": a null name fails
// while a missing one passes. Integers are quoted in messages, strings are not.
// 9223372036854775808 is one above INT64_MAX, so it is an invalid value rather than an invalid
// type.
TEST(AccountReader, NamesTheFirstMismatch) {
  auto account_with_subscription = [](std::string_view key, std::string_view value) {
    return R"({"email":"a@b.c","subscription":)" + subscription_with(key, value) + "}";
  };
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"null", "invalid type: null, expected an account object"},
           {R"("text")", "invalid type: string, expected an account object"},
           {R"({"name":"Ann"})", "missing field `email`"},
           {R"({"email":"a@b.c","name":null})", "invalid type: null, expected a string"},
           {R"({"email":7})", "invalid type: integer `7`, expected a string"},
           {R"({"email":"a@b.c","subscription":true})", "invalid type: boolean `true`, expected a subscription object or null"},
           {R"(["a@b.c","Ann"])", "invalid length 2, expected an account array of 3 values"},
           {R"(["a@b.c","Ann",null,1])", "invalid length 4, expected an account array of 3 values"},
           {R"(["a@b.c","Ann",["active",true,"","Free",1,0]])", "invalid length 6, expected a subscription array of 7 to 10 values"},
           {R"(["a@b.c","Ann",["active",true,"","Free",1,0,1,null,null,false,1]])",
            "invalid length 11, expected a subscription array of 7 to 10 values"},
           {account_with_subscription("plan_name", ""), "missing field `plan_name`"},
           {account_with_subscription("status", ""), "missing field `status`"},
           {account_with_subscription("active", "null"), "invalid type: null, expected a boolean"},
           {account_with_subscription("credits_remaining", "1.5"), "invalid type: floating point `1.5`, expected a signed 64-bit integer"},
           {account_with_subscription("credits_remaining", "\"5\""), "invalid type: string, expected a signed 64-bit integer"},
           {account_with_subscription("credits_total", "9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected a signed 64-bit integer"},
           {account_with_subscription("period_end", "5"), "invalid type: integer `5`, expected a string or null"},
           {account_with_subscription("cancel_at_period_end", "null"), "invalid type: null, expected a boolean"},
           {account_with_subscription("plan_id", "null"), "invalid type: null, expected a string"},
       }) {
    auto account = backend::read_account(parse(c.text));
    ASSERT_FALSE(account) << c.text;
    EXPECT_EQ(account.error(), c.error) << c.text;
  }
}

// These four fall back to empty, nullopt, nullopt and false when left out. value_or keeps the
// checks running after a failed read, which EXPECT_TRUE has already reported.
TEST(AccountReader, DefaultsOfOptionalSubscriptionFields) {
  auto without = [](std::string_view key) {
    auto s = backend::read_subscription(parse(subscription_with(key, "")));
    EXPECT_TRUE(s) << key << ": " << s.error();
    return s.value_or(Subscription{});
  };
  EXPECT_EQ(without("plan_id").plan_id, "");
  EXPECT_EQ(without("period_end").period_end, std::nullopt);
  EXPECT_EQ(without("renews_at").renews_at, std::nullopt);
  EXPECT_FALSE(without("cancel_at_period_end").cancel_at_period_end);
}

// credits_remaining and credits_total must be integers, so 10.0 fails; period_end may be missing
// or null. The array form takes two or three values in that order. Fields are looked up at the top
// level only, so a nested "credits" object is not found.
TEST(CreditsReader, RemainingAndTotalRequiredPeriodEndOptional) {
  struct Case {
    std::string_view text;
    std::optional<Credits> expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"credits_remaining":3,"credits_total":10,"period_end":"p","text":"hi"})", Credits{3, 10, "p"}},
           {R"({"credits_remaining":3,"credits_total":10})", Credits{3, 10, std::nullopt}},
           {R"({"credits_remaining":3,"credits_total":10,"period_end":null})", Credits{3, 10, std::nullopt}},
           {R"([3,10])", Credits{3, 10, std::nullopt}},
           {R"([3,10,"p"])", Credits{3, 10, "p"}},
           {R"([3])", std::nullopt},
           {R"([3,10,"p",1])", std::nullopt},
           {R"({"credits_remaining":3})", std::nullopt},
           {R"({"credits_remaining":3,"credits_total":10.0})", std::nullopt},
           {R"({"credits":{"credits_remaining":3,"credits_total":10}})", std::nullopt},
       }) {
    auto credits = backend::read_credits(parse(c.text));
    // Turns a failed read into nullopt, so valid and invalid inputs share one table.
    EXPECT_EQ(credits ? std::optional(*credits) : std::nullopt, c.expected) << c.text;
  }
}

// From an Account, a missing or inactive subscription means NoSubscription, and an active one with
// 0 or fewer credits left is CreditsExhausted, carrying period_end. From Credits, the remaining
// count decides. Network and Server errors both become Offline with their message.
TEST(AccountState, FromAccountsCreditsAndErrors) {
  using S = AccountState;
  // Total is 100 and used is 100 minus remaining, so with(true, -3) has 103 used.
  auto with = [](bool active, std::int64_t remaining) {
    return Account{"a@b.c", "", Subscription{"active", active, "m", "M", 100, 100 - remaining, remaining, "pe", std::nullopt, false}};
  };
  EXPECT_EQ(backend::account_state(Account{"a@b.c", "", std::nullopt}), S{S::NoSubscription{}});
  EXPECT_EQ(backend::account_state(with(false, 50)), S{S::NoSubscription{}});
  EXPECT_EQ(backend::account_state(with(true, 0)), S{S::CreditsExhausted{"pe"}});
  EXPECT_EQ(backend::account_state(with(true, -3)), S{S::CreditsExhausted{"pe"}});
  // The extra parentheses stop the initialiser's commas from splitting the macro arguments.
  EXPECT_EQ(backend::account_state(with(true, 1)), (S{S::Active{1, 100, "pe"}}));

  EXPECT_EQ(backend::account_state(Credits{1, 10, std::nullopt}), (S{S::Active{1, 10, std::nullopt}}));
  EXPECT_EQ(backend::account_state(Credits{0, 10, "pe"}), S{S::CreditsExhausted{"pe"}});

  EXPECT_EQ(backend::account_state(BackendError{BackendError::SignedOut{}}), S{S::SignedOut{}});
  EXPECT_EQ(backend::account_state(BackendError{BackendError::NoSubscription{}}), S{S::NoSubscription{}});
  EXPECT_EQ(backend::account_state(BackendError{BackendError::CreditsExhausted{"pe"}}), S{S::CreditsExhausted{"pe"}});
  EXPECT_EQ(backend::account_state(BackendError{BackendError::Network{"down"}}), S{S::Offline{"down"}});
  EXPECT_EQ(backend::account_state(BackendError{BackendError::Server{"HTTP 500"}}), S{S::Offline{"HTTP 500"}});
}

// A session valid for another hour is used as it stands: one GET carrying its access token as a
// bearer token and the agent's user-agent string.
TEST_F(BackendTest, AccountFromTheService) {
  Session s = install_session(kNow + 3600);
  auto account = backend->account();
  ASSERT_TRUE(account) << account.error().display();
  EXPECT_EQ(account->email, "dev@example.com");
  ASSERT_TRUE(account->subscription);
  EXPECT_EQ(account->subscription->plan_name, "Monthly");

  auto log = standin.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer " + s.access_token);
  EXPECT_EQ(log[0]["headers"]["user-agent"], "VeshAgent/0.1.0");
}

// Scripted answers are served in order, one per request. The 401 makes the backend refresh the
// token once and retry, and the retry takes the second answer. Later calls get the 402 as
// CreditsExhausted with its period_end, the null name as a Server error with the reader's message,
// and the HTML body, which reads as null.
TEST_F(BackendTest, AccountRetriedAfterA401AndMappedOnFailure) {
  install_session(kNow + 3600);
  standin.script("/v1/account", json::Value::array({
                                    {{"status", 401}, {"json", {{"error", "expired"}}}},
                                    {{"status", 200}, {"json", {{"email", "second@b.c"}}}},
                                    {{"status", 402}, {"json", {{"error", "credits_exhausted"}, {"period_end", "p"}}}},
                                    {{"status", 200}, {"json", {{"email", "a@b.c"}, {"name", nullptr}}}},
                                    {{"status", 200}, {"text", "<html>"}},
                                }));
  auto account = backend->account();
  ASSERT_TRUE(account) << account.error().display();
  EXPECT_EQ(account->email, "second@b.c");
  EXPECT_EQ(standin.requests("/auth/v1/token").size(), 1u);

  EXPECT_EQ(backend->account().error(), BackendError{BackendError::CreditsExhausted{"p"}});
  EXPECT_EQ(backend->account().error(), BackendError{BackendError::Server{"invalid type: null, expected a string"}});
  EXPECT_EQ(backend->account().error(),
            BackendError{BackendError::Server{"invalid type: null, expected an account object"}});
}

// Each link is returned exactly as the answer's url gives it. Checkout sends the plan and the
// portal sends an empty object. A null url, a missing url or an array body gives "no url in
// response", and a 402 on checkout maps to NoSubscription.
TEST_F(BackendTest, BillingLinks) {
  install_session(kNow + 3600);
  auto checkout = backend->checkout_url("yearly");
  ASSERT_TRUE(checkout) << checkout.error().display();
  EXPECT_EQ(*checkout, standin.url() + "/billing/checkout?plan=yearly");
  auto portal = backend->portal_url();
  ASSERT_TRUE(portal) << portal.error().display();
  EXPECT_EQ(*portal, standin.url() + "/billing/portal");

  auto log = standin.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["body"], R"({"plan":"yearly"})");
  EXPECT_EQ(log[1]["body"], "{}");

  for (const json::Value& body : {json::Value{{"url", nullptr}}, json::Value{{"link", "x"}}, json::Value::array()}) {
    standin.script("/v1/billing/portal", 200, body);
    EXPECT_EQ(backend->portal_url().error(), BackendError{BackendError::Server{"no url in response"}}) << body;
  }
  standin.script("/v1/billing/checkout", 402, json::Value::object());
  EXPECT_EQ(backend->checkout_url("monthly").error(), BackendError{BackendError::NoSubscription{}});
}

}  // namespace
}  // namespace vesh
