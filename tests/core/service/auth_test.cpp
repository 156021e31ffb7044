// Sign-in with PKCE, the code exchange and sign-out, against the stand-in.
#include "core/service/backend.h"

#include "core/util/codec.h"
#include "tests/support/backend_fixture.h"

#include <gtest/gtest.h>

namespace vesh {
namespace {

using testing::BackendTest;
using testing::kStandinAuthKey;

constexpr std::int64_t kNow = BackendTest::kNow;

TEST(Pkce, KnownVector) {
  // The worked example of RFC 7636, appendix B.
  const std::vector<std::uint8_t> random = {116, 24,  223, 180, 151, 153, 224, 37, 79, 250, 96,  125, 216, 173, 187, 186,
                                            22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,   88,  83,  132, 141, 121};
  // pkce_verifier writes the bytes as unpadded base64url, so 32 bytes give 43 characters. The
  // challenge is the base64url of the verifier's SHA-256, which is also 43 characters.
  const std::string verifier = backend::pkce_verifier(random);
  EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(backend::pkce_challenge(verifier).value_or(""), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// Every byte outside letters, digits and -._~ becomes %XX in uppercase hex, each UTF-8 byte on its
// own. A space becomes %20, not +.
TEST(Pkce, EncodeEscapesAllButTheUnreservedBytes) {
  EXPECT_EQ(backend::encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(backend::encode("http://127.0.0.1:8787/auth/done"), "http%3A%2F%2F127.0.0.1%3A8787%2Fauth%2Fdone");
  EXPECT_EQ(backend::encode("a b+c&d=e?"), "a%20b%2Bc%26d%3De%3F");
  EXPECT_EQ(backend::encode("\u00e9\n"), "%C3%A9%0A");
}

TEST(Pkce, AuthorizeUrlExactText) {
  // The provider and the redirect target, which is the second base plus "/auth/done", are
  // percent-encoded, and the method is the lowercase "s256". Bases are joined with a plain slash,
  // as the "a" case shows.
  EXPECT_EQ(backend::authorize_url("https://auth.example", "http://127.0.0.1:8787", "google", "CHAL-_"),
            "https://auth.example/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A8787%2Fauth%2Fdone"
            "&code_challenge=CHAL-_&code_challenge_method=s256");
  EXPECT_EQ(backend::authorize_url("a", "b", "my provider", "c"),
            "a/auth/v1/authorize?provider=my%20provider&redirect_to=b%2Fauth%2Fdone&code_challenge=c&code_challenge_method=s256");
}

// Starting a sign-in sends nothing and creates no session. Each call draws new bytes: a
// 64-character verifier means 48 of them, and its challenge has 43 characters.
TEST_F(BackendTest, StartSignInMakesAFreshPairEachTime) {
  auto a = backend->start_sign_in("google");
  auto b = backend->start_sign_in("google");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->verifier, b->verifier);
  for (const SignIn* s : {&*a, &*b}) {
    EXPECT_EQ(s->verifier.size(), 64u);
    EXPECT_EQ(s->verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    auto challenge = backend::pkce_challenge(s->verifier);
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->size(), 43u);
    // Base URLs arrive here without their trailing slashes.
    EXPECT_EQ(s->url, backend::authorize_url(standin.url(), standin.url(), "google", *challenge));
  }
  EXPECT_TRUE(standin.log().empty());
  EXPECT_FALSE(backend->has_session());
}

// Plays the browser: opens the authorize URL and returns the code that the
// stand-in's redirect to "/auth/done" carries.
std::string browser_code(const std::string& authorize_url) {
  // A separate client requests the authorize URL and expects the 302 back, not followed, with the
  // redirect target in its body. The code is whatever follows the 16-character "/auth/done?code=".
  // On failure it returns an empty code, so the caller's checks fail instead.
  backend::HttpClient browser({"browser"});
  auto redirect = browser.send({backend::HttpRequest::Method::Get, authorize_url, {}, {}, {}});
  EXPECT_TRUE(redirect && redirect->status == 302);
  if (!redirect) return {};
  const std::string& location = redirect->body;
  auto at = location.find("/auth/done?code=");
  EXPECT_NE(at, std::string::npos) << location;
  return at == std::string::npos ? std::string() : location.substr(at + 16);
}

TEST_F(BackendTest, BrowserRoundTripThenCodeExchangeSignsIn) {
  auto start = backend->start_sign_in("google");
  ASSERT_TRUE(start);
  std::string code = browser_code(start->url);
  auto authorize = standin.requests("/auth/v1/authorize");
  ASSERT_EQ(authorize.size(), 1u);
  EXPECT_EQ(authorize[0]["query"]["provider"], "google");
  EXPECT_EQ(authorize[0]["query"]["redirect_to"], standin.url() + "/auth/done");

  auto done = backend->finish_sign_in(code, start->verifier);
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_TRUE(backend->has_session());

  auto exchange = standin.requests("/auth/v1/token");
  ASSERT_EQ(exchange.size(), 1u);
  EXPECT_EQ(exchange[0]["target"], kPkce);
  EXPECT_EQ(exchange[0]["headers"]["apikey"], kStandinAuthKey);
  // The code and verifier are posted as JSON to kPkce, with the auth key sent as apikey.
  EXPECT_EQ(exchange[0]["body"], R"({"auth_code":")" + code + R"(","code_verifier":")" + start->verifier + R"("})");

  // The application learns of the session only through the callback.
  auto changes = session_changes();
  // session_changes holds one entry per callback: the session JSON after a sign-in and nullopt
  // after a sign-out. Here that JSON survives a from_json and to_json round trip unchanged.
  ASSERT_EQ(changes.size(), 1u);
  ASSERT_TRUE(changes[0]);
  auto session = Session::from_json(*changes[0]);
  ASSERT_TRUE(session);
  EXPECT_EQ(changes[0], session->to_json());
  EXPECT_EQ(backend->access_token(false), session->access_token);
  // And the service takes the new token.
  EXPECT_TRUE(backend->account());
}

TEST_F(BackendTest, CodeExchangeWithTheWrongVerifierFails) {
  auto first = backend->start_sign_in("google");
  auto second = backend->start_sign_in("google");
  ASSERT_TRUE(first && second);
  std::string code = browser_code(second->url);
  // The code came from the second sign-in, so the first verifier does not match its challenge. The
  // service's message becomes a Server error, and no session or callback appears.
  EXPECT_EQ(backend->finish_sign_in(code, first->verifier).error(),
            BackendError{BackendError::Server{"Code verifier does not match"}});
  EXPECT_FALSE(backend->has_session());
  EXPECT_TRUE(session_changes().empty());
}

TEST_F(BackendTest, CodeExchangeFailuresKeepTheEarlierSession) {
  Session before = install_session(kNow + 3600);
  struct Case {
    json::Value answer;
    std::string message;
  };
  // When all four fields are present, the message comes from error_description. Without a usable
  // body it is "sign-in failed (HTTP n)". A 302 fails even when it carries tokens, and a 200
  // without a refresh token or without JSON gives "no session in response".
  for (const Case& c : std::initializer_list<Case>{
           {{{"status", 400}, {"json", {{"error", "e"}, {"message", "m"}, {"msg", "g"}, {"error_description", "d"}}}}, "d"},
           {{{"status", 500}, {"text", ""}}, "sign-in failed (HTTP 500)"},
           {{{"status", 302}, {"json", {{"access_token", "a"}, {"refresh_token", "r"}}}}, "sign-in failed (HTTP 302)"},
           {{{"status", 200}, {"json", {{"access_token", "a"}}}}, "no session in response"},
           {{{"status", 200}, {"text", "ok"}}, "no session in response"},
       }) {
    standin.script(kPkce, json::Value::array({c.answer}));
    EXPECT_EQ(backend->finish_sign_in("code", "verifier").error(), BackendError{BackendError::Server{c.message}});
  }
  EXPECT_EQ(backend->access_token(false), before.access_token);
  EXPECT_TRUE(session_changes().empty());
}

TEST_F(BackendTest, CodeExchangeWithTheAuthServiceDownIsANetworkError) {
  // With the auth base at testing::unused_port(), the failure surfaces as a Network error rather
  // than a Server one.
  backend = make_backend(standin.url(), "http://127.0.0.1:" + std::to_string(testing::unused_port()));
  auto done = backend->finish_sign_in("code", "verifier");
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().get<BackendError::Network>()) << done.error().display();
  EXPECT_FALSE(backend->has_session());
}

TEST_F(BackendTest, CodeExchangeReplacesAHeldSession) {
  install_session(kNow + 3600);
  standin.script(kPkce, 200, {{"access_token", "new-at"}, {"refresh_token", "new-rt"}, {"expires_in", 120}});
  ASSERT_TRUE(backend->finish_sign_in("code", "verifier"));
  // expires_in counts seconds from now, so 120 gives an expiry of kNow + 120, and one callback
  // reports the new session.
  EXPECT_EQ(session_changes(),
            (std::vector<std::optional<std::string>>{Session{"new-at", "new-rt", kNow + 120}.to_json()}));
}

TEST_F(BackendTest, SignOutSendsTheStoredTokenAndClearsWhateverTheAnswer) {
  struct Case {
    const char* what;
    json::Value answer;  // null: the stand-in's own answer
  };
  // Whether the logout is accepted, refused with a 500 or dropped, the session is cleared and one
  // nullopt callback follows. The token goes out as stored, with an empty body, although it
  // expired an hour earlier.
  for (const Case& c : std::initializer_list<Case>{
           {"accepted", nullptr},
           {"refused", {{"status", 500}, {"json", {{"error", "boom"}}}}},
           {"dropped", {{"close", true}}},
       }) {
    SCOPED_TRACE(c.what);
    Session expired = install_session(kNow - 3600);
    if (!c.answer.is_null()) standin.script("/auth/v1/logout", json::Value::array({c.answer}));
    std::size_t before = session_changes().size();
    backend->sign_out();
    EXPECT_FALSE(backend->has_session());
    ASSERT_EQ(session_changes().size(), before + 1);
    EXPECT_EQ(session_changes().back(), std::nullopt);

    auto logout = standin.requests("/auth/v1/logout");
    ASSERT_FALSE(logout.empty());
    EXPECT_EQ(logout.back()["headers"]["authorization"], "Bearer " + expired.access_token);
    EXPECT_EQ(logout.back()["headers"]["apikey"], kStandinAuthKey);
    EXPECT_EQ(logout.back()["body"], "");
  }
  // An expired token is sent as it is, never refreshed first.
  EXPECT_TRUE(standin.requests("/auth/v1/token").empty());
}

TEST_F(BackendTest, SignOutWithoutASessionSendsNothingAndStillReportsNone) {
  // With no session there is nothing to send, yet the callback still reports none once.
  backend->sign_out();
  EXPECT_TRUE(standin.log().empty());
  EXPECT_EQ(session_changes(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

}  // namespace
}  // namespace vesh
