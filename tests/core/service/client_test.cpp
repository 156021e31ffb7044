// The service client's core: session JSON, token refresh, authenticated posts,
// status mapping and transport failures, against the stand-in service.
#include "core/service/backend.h"

#include "tests/support/backend_fixture.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

namespace vesh {
namespace {

using testing::BackendTest;
using testing::kStandinAuthKey;

// The fixture's fixed clock, so every expiry below is written relative to it and the refresh
// margin can be tested to the second.
constexpr std::int64_t kNow = BackendTest::kNow;
// Empty JSON object, used both as a post body and as a reply body; it serializes as "{}", which
// the retried post checks.
const json::Value kEmpty = json::Value::object();

// Builds one scripted reply for standin.script: an HTTP status plus a JSON body. Other tests build
// the object by hand to use "text", "hold", "close" or "bytes" instead.
json::Value answer(long status, json::Value body) { return {{"status", status}, {"json", std::move(body)}}; }
// Wraps scripted replies into a JSON array. As the retry tests show, the server hands them out in
// order, one per request to that target.
json::Value answers(std::initializer_list<json::Value> list) {
  json::Value a = json::Value::array();
  for (const auto& v : list) a.push_back(v);
  return a;
}

// Parses JSON written in a test. On bad text it marks the current test failed but still returns a
// null value, so the caller goes on without dereferencing an empty result.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// ---- Session JSON and token answers

TEST(SessionJson, WritesCompactKeysInOrder) {
  // A quote inside the token and a negative expiry check that escaping and signed numbers survive
  // a write and read round trip. Keys come out in a fixed order with no spaces.
  Session s{"a\"t", "rt", -5};
  EXPECT_EQ(s.to_json(), R"({"access_token":"a\"t","refresh_token":"rt","expires_at":-5})");
  EXPECT_EQ(Session::from_json(s.to_json()), s);
}

// Only an object holding all three keys, or an array of exactly three elements, gives a session.
// Surrounding whitespace and extra keys are allowed. A missing key, a fractional, string or
// out-of-range expiry, a null token, trailing text, a repeated key, a wrong array length, a bare
// string or empty text all give none. 9223372036854775808 is one above INT64_MAX.
TEST(SessionJson, ReadsTheObjectOrArrayFormAndNothingElse) {
  const Session s{"at", "rt", 1700000000};
  struct Case {
    std::string_view text;
    std::optional<Session> expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"access_token":"at","refresh_token":"rt","expires_at":1700000000})", s},
           {R"( {"expires_at":1700000000,"user":{},"refresh_token":"rt","access_token":"at"} )" "\t\r\n", s},
           {R"(["at","rt",1700000000])", s},
           {R"({"access_token":"at","refresh_token":"rt"})", std::nullopt},
           {R"({"access_token":"at","refresh_token":"rt","expires_at":1.5})", std::nullopt},
           {R"({"access_token":"at","refresh_token":"rt","expires_at":"1700000000"})", std::nullopt},
           {R"({"access_token":"at","refresh_token":"rt","expires_at":9223372036854775808})", std::nullopt},
           {R"({"access_token":null,"refresh_token":"rt","expires_at":1})", std::nullopt},
           {R"({"access_token":"at","refresh_token":"rt","expires_at":1} x)", std::nullopt},
           {R"({"access_token":"at","access_token":"b","refresh_token":"rt","expires_at":1})", std::nullopt},
           {R"(["at","rt"])", std::nullopt},
           {R"(["at","rt",1,2])", std::nullopt},
           {R"("at")", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(Session::from_json(c.text), c.expected) << c.text;
}

// Token answers choose the expiry in this order: an integer expires_at as given, else now plus an
// integer expires_in, else now plus 3600. So 5.5 is skipped and expires_in 60 gives kNow + 60,
// while a string "60" falls through to one hour. kNow plus INT64_MAX comes out as INT64_MAX, so
// the sum does not wrap.
TEST(SessionJson, TokenAnswerFillsTheExpiry) {
  struct Case {
    std::string_view body;
    std::optional<std::int64_t> expires_at;  // none: no session
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"access_token":"a","refresh_token":"r"})", kNow + 3600},
           {R"({"access_token":"a","refresh_token":"r","expires_at":5,"expires_in":60})", 5},
           {R"({"access_token":"a","refresh_token":"r","expires_at":5.5,"expires_in":60})", kNow + 60},
           {R"({"access_token":"a","refresh_token":"r","expires_at":null,"expires_in":"60"})", kNow + 3600},
           {R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775807})", INT64_MAX},
           {R"({"access_token":1,"refresh_token":"r"})", std::nullopt},
           {R"({"access_token":"a"})", std::nullopt},
           {"null", std::nullopt},
       }) {
    // A non-string token, a missing refresh token, or a body that is not an object gives no
    // session.
    auto s = Session::from_token_response(parse(c.body), kNow);
    ASSERT_EQ(s.has_value(), c.expires_at.has_value()) << c.body;
    if (s) {
      EXPECT_EQ(s->expires_at, *c.expires_at) << c.body;
    }
  }
}

// The keys are tried in the order error_description, message, msg, error, and the first one
// holding a string wins. msg:7 is skipped in favour of message. An object under error, or a body
// that is not an object, gives none.
TEST(AuthError, FirstStringAmongTheKnownKeys) {
  EXPECT_EQ(backend::auth_error(parse(R"({"error":"e","message":"m","msg":"g","error_description":"d"})")), "d");
  EXPECT_EQ(backend::auth_error(parse(R"({"error":"e","message":"m","msg":7})")), "m");
  EXPECT_EQ(backend::auth_error(parse(R"({"error":"e"})")), "e");
  EXPECT_EQ(backend::auth_error(parse(R"({"error":{"code":1}})")), std::nullopt);
  EXPECT_EQ(backend::auth_error(parse("[]")), std::nullopt);
}

// Every trailing slash is stripped, so a path appended later brings its own single slash. A value
// made only of slashes becomes empty.
TEST(BackendConfig, BaseUrlsLoseEveryTrailingSlash) {
  EXPECT_EQ(backend::normalize_base_url("http://127.0.0.1:8787///"), "http://127.0.0.1:8787");
  EXPECT_EQ(backend::normalize_base_url("https://x.example/api"), "https://x.example/api");
  EXPECT_EQ(backend::normalize_base_url("///"), "");
}

// display() adds context for the user. message() returns only the bare text carried by Network and
// Server.
TEST(BackendErrorText, DisplayTextsAndBareMessages) {
  EXPECT_EQ(BackendError{BackendError::SignedOut{}}.display(), "signed out");
  EXPECT_EQ(BackendError{BackendError::NoSubscription{}}.display(), "no active subscription");
  EXPECT_EQ(BackendError{BackendError::CreditsExhausted{"2030-01-01"}}.display(), "monthly credits used up");
  BackendError network{BackendError::Network{"timed out"}};
  BackendError server{BackendError::Server{"HTTP 500"}};
  EXPECT_EQ(network.display(), "can't reach Vesh Agent: timed out");
  EXPECT_EQ(server.display(), "Vesh Agent server error: HTTP 500");
  EXPECT_EQ(network.message(), "timed out");
  EXPECT_EQ(server.message(), "HTTP 500");
}

TEST(Loopback, OnlyThisMachineCountsForPlainHttp) {
  for (std::string_view host : {"localhost", "127.0.0.1", "127.9.8.7", "[::1]"}) EXPECT_TRUE(backend::is_loopback_host(host)) << host;
  for (std::string_view host : {"128.0.0.1", "0.0.0.0", "10.0.0.1", "localhost.example.com", "example.com", "[::2]", ""})
    EXPECT_FALSE(backend::is_loopback_host(host)) << host;
}

// ---- The session slot

TEST_F(BackendTest, SetSessionNeverCallsBackAndUnreadableTextLeavesNone) {
  // set_session loads saved text and never fires the change callback. Text lacking expires_at
  // clears the slot rather than keeping the previous session.
  backend->set_session(R"({"access_token":"a","refresh_token":"r","expires_at":1})");
  EXPECT_TRUE(backend->has_session());
  backend->set_session(R"({"access_token":"a","refresh_token":"r"})");
  EXPECT_FALSE(backend->has_session());
  backend->set_session(R"(["a","r",1])");
  EXPECT_TRUE(backend->has_session());
  backend->set_session(std::nullopt);
  EXPECT_FALSE(backend->has_session());
  EXPECT_TRUE(session_changes().empty());

  // store, unlike set_session, reports every change: the session as compact JSON, or none when
  // cleared.
  backend->store(Session{"a", "r", 9});
  backend->store(std::nullopt);
  EXPECT_EQ(session_changes(), (std::vector<std::optional<std::string>>{
                                   R"({"access_token":"a","refresh_token":"r","expires_at":9})", std::nullopt}));
}

// Without a session every call fails at once with SignedOut, forced refresh included. The empty
// log shows nothing was sent.
TEST_F(BackendTest, NoSessionIsSignedOutWithoutAnyRequest) {
  EXPECT_EQ(backend->access_token(false).error(), BackendError{BackendError::SignedOut{}});
  EXPECT_EQ(backend->access_token(true).error(), BackendError{BackendError::SignedOut{}});
  EXPECT_EQ(backend->post("/v1/billing/portal", kEmpty).error(), BackendError{BackendError::SignedOut{}});
  EXPECT_TRUE(standin.log().empty());
}

// ---- Access tokens and refresh

TEST_F(BackendTest, TokenIsRefreshedAtSixtySecondsLeftButNotAtSixtyOne) {
  // 61 seconds left is outside the refresh margin, so the stored token comes back with no traffic.
  Session s = install_session(kNow + 61);
  EXPECT_EQ(backend->access_token(false), s.access_token);
  EXPECT_TRUE(standin.log().empty());

  // At exactly 60 seconds left the token counts as expiring, so a refresh is made first.
  s = install_session(kNow + 60);
  auto token = backend->access_token(false);
  ASSERT_TRUE(token) << token.error().display();
  EXPECT_NE(*token, s.access_token);

  auto refreshes = standin.requests("/auth/v1/token");
  ASSERT_EQ(refreshes.size(), 1u);
  const json::Value& r = refreshes[0];
  // kRefresh is the fixture's full refresh target. The refresh authenticates with the apikey
  // header, carries no bearer, and sends only the refresh token.
  EXPECT_EQ(r["target"], kRefresh);
  EXPECT_EQ(r["headers"]["apikey"], kStandinAuthKey);
  EXPECT_FALSE(r["headers"].contains("authorization"));
  EXPECT_EQ(r["body"], R"({"refresh_token":")" + s.refresh_token + R"("})");

  // The new session went to the callback and is the one now used.
  auto changes = session_changes();
  ASSERT_EQ(changes.size(), 1u);
  ASSERT_TRUE(changes[0]);
  auto stored = Session::from_json(*changes[0]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->access_token, *token);
  // The refreshed token is an hour fresh, so this call makes no second refresh.
  EXPECT_EQ(backend->access_token(false), *token);
  EXPECT_EQ(standin.requests("/auth/v1/token").size(), 1u);
}

// A forced refresh ignores the time left; the 401 retry in post depends on this.
TEST_F(BackendTest, ForcedRefreshHappensEvenWithHoursLeft) {
  Session s = install_session(kNow + 10 * 3600);
  auto token = backend->access_token(true);
  ASSERT_TRUE(token);
  EXPECT_NE(*token, s.access_token);
  EXPECT_EQ(standin.requests("/auth/v1/token").size(), 1u);
}

// The held reply keeps the first refresh open while all four threads ask. They must share its one
// result rather than each starting their own.
TEST_F(BackendTest, ConcurrentExpiryLeadsToOneRefresh) {
  install_session(kNow - 1);
  standin.script(kRefresh, answers({{{"hold", "refresh"}}}));

  std::vector<std::thread> threads;
  std::vector<std::expected<std::string, BackendError>> tokens(4);
  for (std::size_t i = 0; i < tokens.size(); ++i) threads.emplace_back([&, i] { tokens[i] = backend->access_token(false); });
  // Release and join come before the assert. A failed ASSERT would return early, and destroying
  // joinable std::thread objects calls std::terminate.
  bool arrived = standin.wait_for("/auth/v1/token", 1);
  standin.release("refresh");
  for (auto& t : threads) t.join();
  ASSERT_TRUE(arrived);

  ASSERT_TRUE(tokens[0]) << tokens[0].error().display();
  for (auto& t : tokens) EXPECT_EQ(t, tokens[0]);
  EXPECT_EQ(standin.requests("/auth/v1/token").size(), 1u);
}

// 400, 401 and 403 from the refresh mean the refresh token itself was refused. The session is
// cleared, the callback gets none, and the caller sees SignedOut.
TEST_F(BackendTest, RefusedRefreshClearsTheSessionAndReportsNone) {
  for (long status : {400L, 401L, 403L}) {
    SCOPED_TRACE(status);
    install_session(kNow);
    // Reports pile up across loop passes, so the count is taken before each refusal.
    std::size_t before = session_changes().size();
    standin.script(kRefresh, status, {{"error", "invalid_grant"}});
    EXPECT_EQ(backend->access_token(false).error(), BackendError{BackendError::SignedOut{}});
    EXPECT_FALSE(backend->has_session());
    auto changes = session_changes();
    ASSERT_EQ(changes.size(), before + 1);
    EXPECT_EQ(changes.back(), std::nullopt);
  }
}

// Any other refresh failure keeps the session and reports nothing, returning Server. A string
// found by the auth_error key order becomes the message, here msg. Otherwise it is "refresh failed
// (HTTP n)". A 200 without a readable session gives "no session in refresh".
TEST_F(BackendTest, OtherRefreshFailuresKeepTheSession) {
  struct Case {
    json::Value answer;
    std::string message;
  };
  for (const Case& c : std::initializer_list<Case>{
           {answer(402, {{"error", "e"}, {"msg", "payment required"}}), "payment required"},
           {answer(500, {{"error", {{"code", 1}}}}), "refresh failed (HTTP 500)"},
           {{{"status", 502}, {"text", "<html>bad gateway</html>"}}, "refresh failed (HTTP 502)"},
           {answer(200, {{"access_token", 5}, {"refresh_token", "r"}}), "no session in refresh"},
           {{{"status", 200}, {"text", "not json"}}, "no session in refresh"},
       }) {
    SCOPED_TRACE(c.message);
    Session s = install_session(kNow);
    standin.script(kRefresh, answers({c.answer}));
    EXPECT_EQ(backend->access_token(false).error(), BackendError{BackendError::Server{c.message}});
    EXPECT_TRUE(backend->has_session());
    EXPECT_TRUE(session_changes().empty());
  }
}

// The auth base points at a port nothing listens on. Failing to connect is a Network error with
// some text, and the session stays for a later try.
TEST_F(BackendTest, UnreachableAuthServiceIsANetworkErrorAndKeepsTheSession) {
  backend = make_backend(standin.url(), "http://127.0.0.1:" + std::to_string(testing::unused_port()));
  install_session(kNow);
  auto token = backend->access_token(false);
  ASSERT_FALSE(token);
  auto* network = token.error().get<BackendError::Network>();
  ASSERT_TRUE(network) << token.error().display();
  EXPECT_FALSE(network->message.empty());
  EXPECT_TRUE(backend->has_session());
}

// ---- Authenticated posts

TEST_F(BackendTest, PostRetriesOnceAfterA401WithAFreshToken) {
  // An hour is left, so the first post goes out with no refresh. The 401 then forces one refresh
  // and exactly one retry.
  Session s = install_session(kNow + 3600);
  standin.script("/v1/billing/portal", answers({answer(401, kEmpty), answer(200, {{"url", "second"}})}));
  auto reply = backend->post("/v1/billing/portal", kEmpty);
  ASSERT_TRUE(reply) << reply.error().display();
  EXPECT_EQ((*reply)["url"], "second");

  auto log = standin.log();
  // Three requests in order: the post with the old bearer, the refresh, and the repeat with the
  // new bearer.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["path"], "/v1/billing/portal");
  EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer " + s.access_token);
  EXPECT_EQ(log[1]["target"], kRefresh);
  auto stored = Session::from_json(*session_changes().at(0));
  EXPECT_EQ(log[2]["headers"]["authorization"], "Bearer " + stored->access_token);
  // The repeat resends the same body.
  EXPECT_EQ(log[2]["body"], "{}");
}

// A second 401 right after a successful refresh gives SignedOut, but the session is kept, unlike a
// refused refresh. One refresh and two posts show there is no retry loop.
TEST_F(BackendTest, PostAnswered401TwiceIsSignedOutWithTheSessionKept) {
  install_session(kNow + 3600);
  standin.script("/v1/billing/portal", answers({answer(401, kEmpty), answer(401, kEmpty)}));
  EXPECT_EQ(backend->post("/v1/billing/portal", kEmpty).error(), BackendError{BackendError::SignedOut{}});
  EXPECT_TRUE(backend->has_session());
  EXPECT_EQ(standin.requests("/auth/v1/token").size(), 1u);
  EXPECT_EQ(standin.requests("/v1/billing/portal").size(), 2u);
}

// 402 with error credits_exhausted gives CreditsExhausted, carrying period_end only when it is a
// string. Any other 402, even an empty non-JSON body, gives NoSubscription. Other statuses give
// Server with the string under error, else "HTTP n". The 404 case shows that message is not read
// here.
TEST_F(BackendTest, StatusMapping) {
  install_session(kNow + 3600);
  struct Case {
    json::Value answer;
    BackendError expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {answer(402, {{"error", "credits_exhausted"}, {"period_end", "2030-02-01"}}),
            {BackendError::CreditsExhausted{"2030-02-01"}}},
           {answer(402, {{"error", "credits_exhausted"}, {"period_end", nullptr}}), {BackendError::CreditsExhausted{}}},
           {answer(402, {{"error", "credits_exhausted"}}), {BackendError::CreditsExhausted{}}},
           {answer(402, {{"error", "no_plan"}, {"period_end", "2030-02-01"}}), {BackendError::NoSubscription{}}},
           {{{"status", 402}, {"text", ""}}, {BackendError::NoSubscription{}}},
           {answer(500, {{"error", "database down"}}), {BackendError::Server{"database down"}}},
           {answer(500, {{"error", 17}}), {BackendError::Server{"HTTP 500"}}},
           {{{"status", 500}, {"text", "Internal Server Error"}}, {BackendError::Server{"HTTP 500"}}},
           {answer(404, {{"message", "no route"}}), {BackendError::Server{"HTTP 404"}}},
       }) {
    standin.script("/v1/billing/portal", answers({c.answer}));
    EXPECT_EQ(backend->post("/v1/billing/portal", kEmpty).error(), c.expected) << c.answer;
  }
  EXPECT_TRUE(backend->has_session());
  // None of these statuses triggers a refresh.
  EXPECT_TRUE(standin.requests("/auth/v1/token").empty());
}

// ---- Transport

TEST_F(BackendTest, ConnectionRefusedIsANetworkError) {
  // Now the service base is the unused port and the auth base is reachable. The Network message
  // names the host it failed to reach.
  backend = make_backend("http://127.0.0.1:" + std::to_string(testing::unused_port()), standin.url());
  install_session(kNow + 3600);
  auto reply = backend->post("/v1/billing/portal", kEmpty);
  ASSERT_FALSE(reply);
  auto* network = reply.error().get<BackendError::Network>();
  ASSERT_TRUE(network) << reply.error().display();
  EXPECT_NE(network->message.find("127.0.0.1"), std::string::npos) << network->message;
}

// With a 300 ms limit and a reply held under "never", the client has to give up on its own.
TEST_F(BackendTest, AnswerAfterTheTimeOutIsANetworkError) {
  BackendConfig c = config(standin.url(), standin.url());
  c.request_timeout = std::chrono::milliseconds(300);
  backend = make_backend(std::move(c));
  install_session(kNow + 3600);
  standin.script("/v1/billing/portal", answers({{{"hold", "never"}, {"status", 200}, {"json", {{"url", "late"}}}}}));
  auto reply = backend->post("/v1/billing/portal", kEmpty);
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().get<BackendError::Network>()) << reply.error().display();
  // Releasing afterwards lets the server finish the held request.
  standin.release("never");
}

TEST_F(BackendTest, DroppedConnectionIsANetworkError) {
  install_session(kNow + 3600);
  // "close" makes the server drop the connection without answering.
  standin.script("/v1/billing/portal", answers({{{"close", true}}}));
  auto reply = backend->post("/v1/billing/portal", kEmpty);
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().get<BackendError::Network>()) << reply.error().display();
}

// With max_body 4096, a 4097-byte answer is refused by size before parsing.
TEST_F(BackendTest, OversizedAnswerIsAServerError) {
  BackendConfig c = config(standin.url(), standin.url());
  c.max_body = 4096;
  backend = make_backend(std::move(c));
  install_session(kNow + 3600);
  standin.script("/v1/billing/portal", answers({{{"status", 200}, {"bytes", 4097}}, {{"status", 200}, {"bytes", 4096}}}));
  EXPECT_EQ(backend->post("/v1/billing/portal", kEmpty).error(),
            BackendError{BackendError::Server{"answer larger than 4096 bytes"}});
  // At the limit the body is read, and being no JSON it counts as null.
  auto at_limit = backend->post("/v1/billing/portal", kEmpty);
  ASSERT_TRUE(at_limit) << at_limit.error().display();
  EXPECT_TRUE(at_limit->is_null());
}

TEST_F(BackendTest, PlainHttpToAnotherMachineIsRefusedBeforeAnyTraffic) {
  backend = make_backend("http://service.example", "http://auth.example");
  install_session(kNow);  // expired: the refresh would go to the auth host
  auto token = backend->access_token(false);
  ASSERT_FALSE(token);
  auto* network = token.error().get<BackendError::Network>();
  ASSERT_TRUE(network);
  EXPECT_NE(network->message.find("https://"), std::string::npos) << network->message;
  EXPECT_TRUE(backend->has_session());

  // A fresh session means the post itself, not a refresh, meets the same host check on the service
  // base.
  backend->set_session(Session{"a", "r", kNow + 3600}.to_json());
  auto reply = backend->post("/v1/billing/portal", kEmpty);
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().get<BackendError::Network>());
}

// ---- A refresh racing a sign-out or a new sign-in

TEST_F(BackendTest, RefreshFinishingAfterSignOutDoesNotRestoreTheSession) {
  // sign_out lands while the refresh is in flight. Its late answer must not be stored: the caller
  // gets SignedOut, and only the sign-out's none is reported.
  install_session(kNow);
  standin.script(kRefresh, answers({{{"hold", "refresh"},
                                     {"status", 200},
                                     {"json", {{"access_token", "late-at"}, {"refresh_token", "late-rt"}}}}}));
  std::expected<std::string, BackendError> token;
  std::thread refresher([&] { token = backend->access_token(false); });
  bool arrived = standin.wait_for("/auth/v1/token", 1);
  backend->sign_out();
  standin.release("refresh");
  refresher.join();
  ASSERT_TRUE(arrived);

  EXPECT_EQ(token.error(), BackendError{BackendError::SignedOut{}});
  EXPECT_FALSE(backend->has_session());
  EXPECT_EQ(session_changes(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

// A store made during a refresh wins. The refresh's result is dropped, the caller gets the new
// token, and only the store is reported.
TEST_F(BackendTest, RefreshFinishingAfterANewSignInKeepsTheNewSession) {
  install_session(kNow);
  standin.script(kRefresh, answers({{{"hold", "refresh"}}}));
  std::expected<std::string, BackendError> token;
  std::thread refresher([&] { token = backend->access_token(false); });
  bool arrived = standin.wait_for("/auth/v1/token", 1);
  const Session fresh{"new-at", "new-rt", kNow + 3600};
  backend->store(fresh);
  standin.release("refresh");
  refresher.join();
  ASSERT_TRUE(arrived);

  EXPECT_EQ(token, "new-at");
  EXPECT_EQ(backend->access_token(false), "new-at");
  EXPECT_EQ(session_changes(), (std::vector<std::optional<std::string>>{fresh.to_json()}));
}

// A refusal of the old refresh token must not clear a session stored while it was pending.
TEST_F(BackendTest, RefusedRefreshAfterANewSignInDoesNotSignOut) {
  install_session(kNow);
  standin.script(kRefresh, answers({{{"hold", "refresh"}, {"status", 400}, {"json", {{"error", "invalid_grant"}}}}}));
  std::expected<std::string, BackendError> token;
  std::thread refresher([&] { token = backend->access_token(false); });
  bool arrived = standin.wait_for("/auth/v1/token", 1);
  backend->store(Session{"new-at", "new-rt", kNow + 3600});
  standin.release("refresh");
  refresher.join();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(token, "new-at");  // the refusal was about the old session, not this one
  EXPECT_EQ(backend->access_token(false), "new-at");
  EXPECT_EQ(session_changes().size(), 1u);
}

// The listener sleeps only on a session report, so the refresh's report is still running when the
// sign-out stores none. The last report must still match the empty slot.
TEST_F(BackendTest, ReportsFollowTheOrderOfTheStores) {
  install_session(kNow);
  // A slow listener: a refresh's report is still on its way when the user signs out.
  std::mutex m;
  std::vector<std::optional<std::string>> reports;
  std::atomic<bool> refreshed_reporting{false};
  backend->on_session_changed([&](std::optional<std::string> json) {
    if (json) {
      refreshed_reporting = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::lock_guard lock(m);
    reports.push_back(std::move(json));
  });
  std::thread refresher([&] { (void)backend->access_token(true); });
  while (!refreshed_reporting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  backend->store(std::nullopt);  // signing out
  refresher.join();
  EXPECT_FALSE(backend->has_session());
  std::lock_guard lock(m);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::nullopt);  // the keychain must end up empty too
}

// The proxy variables point at a local listener. account() over plain http must ignore them, and a
// zero-timeout poll returning 0 shows no connection is pending.
TEST_F(BackendTest, ProxiesFromTheEnvironmentNeverSeePlainHttp) {
  install_session(kNow + 3600);
  // A listener standing in for a proxy: nothing may connect to it.
  int proxy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(proxy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(proxy, 4), 0);
  ::getsockname(proxy, reinterpret_cast<sockaddr*>(&addr), &len);
  // Port 0 was bound, so the system chose one, and getsockname read it back into addr.
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  for (const char* name : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) ::setenv(name, url.c_str(), 1);
  auto account = backend->account();
  // Unset right away so other tests run without the proxy settings.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);
  EXPECT_TRUE(account) << account.error().display();
  pollfd p{proxy, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the proxy was asked";
  ::close(proxy);
}

// CR LF in the token would start a new header line. The request fails as Network, and nothing
// reaches /v1/account.
TEST_F(BackendTest, LineBreaksNeverReachTheHeaders) {
  backend->store(Session{"tok\r\nX-Injected: 1", "rt", kNow + 3600});
  auto account = backend->account();
  ASSERT_FALSE(account);
  EXPECT_TRUE(account.error().get<BackendError::Network>());
  EXPECT_TRUE(standin.requests("/v1/account").empty());
}

}  // namespace
}  // namespace vesh
