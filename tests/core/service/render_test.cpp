// Rendering spoken lines through the stand-in's speak endpoint.
#include "core/service/backend.h"

#include "core/util/codec.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace vesh {
namespace {

using testing::BackendTest;
using testing::kStandinAuthKey;

// The fixture's fixed clock, so session expiries are exact offsets from it.
constexpr std::int64_t kNow = BackendTest::kNow;

// Reads the sample audio from the source tree. Scripted bodies with "@mp3" are expected to decode
// to exactly these bytes.
std::vector<std::uint8_t> sample_mp3() {
  std::string bytes = testing::read_file(std::string(VESH_SOURCE_DIR) + "/tools/standin/speech.mp3");
  return {bytes.begin(), bytes.end()};
}

// A fixed summary request. Its fields give the exact body checked below; session_key, id and
// generation do not appear in that body.
SpeechRequest summary_request() {
  SpeechRequest r;
  r.session_key = "claude-code:s1";
  r.id = 4;
  r.generation = 2;
  r.agent = "Claude";
  r.name = "web shop";
  r.kind = SpeechKind::Summary;
  r.final_message = "Fixed the cart.";
  TurnDigest d;
  d.prompt = "fix the cart";
  d.files_changed = {"cart.ts"};
  d.tool_calls = 2;
  r.digest = d;
  r.voice = "voice-7";
  return r;
}

// Ten seconds past expiry, so render refreshes first. The speak request then carries the new
// bearer and no apikey.
TEST_F(BackendTest, RenderWithAnExpiredSessionRefreshesFirst) {
  Session expired = install_session(kNow - 10);
  auto rendered = backend->render(summary_request());
  ASSERT_TRUE(rendered) << rendered.error().display();

  auto log = standin.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["target"], kRefresh);
  EXPECT_EQ(log[0]["headers"]["apikey"], kStandinAuthKey);
  EXPECT_EQ(log[0]["body"], R"({"refresh_token":")" + expired.refresh_token + R"("})");

  auto refreshed = Session::from_json(session_changes().at(0).value_or(""));
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(log[1]["path"], "/v1/speak");
  EXPECT_EQ(log[1]["headers"]["authorization"], "Bearer " + refreshed->access_token);
  EXPECT_FALSE(log[1]["headers"].contains("apikey"));
  EXPECT_EQ(log[1]["headers"]["content-type"], "application/json");
  // Keys come out in a fixed order. Empty digest lists and the missing final reply are written as
  // [] and "", not left out.
  EXPECT_EQ(log[1]["body"],
            R"({"kind":"summary","agent":"Claude","name":"web shop","final_message":"Fixed the cart.",)"
            R"("digest":{"prompt":"fix the cart","files_changed":["cart.ts"],"commands":[],"failures":[],)"
            R"("tool_calls":2,"final_reply":""},"voice":"voice-7"})");

  EXPECT_EQ(rendered->text, "Claude finished in web shop.");
  EXPECT_EQ(rendered->audio, sample_mp3());
  // Text and credits come from the server's default speak reply.
  EXPECT_EQ(rendered->credits, (Credits{99, 100, "2030-01-01T00:00:00Z"}));
}

// Text defaults to empty when missing or not a string. Audio must be non-empty, padded,
// standard-alphabet base64 with no line breaks, or the result is "no audio in response".
TEST_F(BackendTest, RenderReadsTextAudioAndCreditsStrictly) {
  install_session(kNow + 3600);
  const std::string mp3 = codec::base64_encode(sample_mp3(), codec::Base64::Standard);
  // One byte short, the sample needs padding; without it the text is not canonical.
  std::vector<std::uint8_t> shorter = sample_mp3();
  shorter.pop_back();
  const std::string padded = codec::base64_encode(shorter, codec::Base64::Standard);
  // Cutting at the first '=' drops the padding.
  const std::string unpadded = padded.substr(0, padded.find('='));
  ASSERT_NE(unpadded, padded);
  std::string url_safe = mp3;
  // Swaps to the url-safe alphabet; the assert checks that the sample actually changed.
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  ASSERT_NE(url_safe, mp3) << "the sample must use + or / for this test";

  struct Case {
    const char* what;
    json::Value body;
    std::optional<std::string> text;  // none: "no audio in response"
    std::optional<Credits> credits;
  };
  // Credits appear only when remaining and total are both top-level integers; period_end is
  // optional. Remaining alone, nested or fractional values give none.
  const Credits full{3, 10, "p"};
  for (const Case& c : std::initializer_list<Case>{
           {"everything", {{"text", "hi"}, {"audio_base64", "@mp3"}, {"credits_remaining", 3}, {"credits_total", 10}, {"period_end", "p"}}, "hi", full},
           {"no text", {{"audio_base64", "@mp3"}}, "", std::nullopt},
           {"text not a string", {{"text", 5}, {"audio_base64", "@mp3"}}, "", std::nullopt},
           {"no period end", {{"audio_base64", "@mp3"}, {"credits_remaining", 0}, {"credits_total", 10}}, "", Credits{0, 10, std::nullopt}},
           {"remaining only", {{"audio_base64", "@mp3"}, {"credits_remaining", 3}}, "", std::nullopt},
           {"nested credits", {{"audio_base64", "@mp3"}, {"credits", {{"credits_remaining", 3}, {"credits_total", 10}}}}, "", std::nullopt},
           {"fractional credits", {{"audio_base64", "@mp3"}, {"credits_remaining", 3.5}, {"credits_total", 10}}, "", std::nullopt},
           {"no audio", {{"text", "hi"}, {"credits_remaining", 3}, {"credits_total", 10}}, std::nullopt, std::nullopt},
           {"empty audio", {{"text", "hi"}, {"audio_base64", ""}}, std::nullopt, std::nullopt},
           {"audio not a string", {{"audio_base64", nullptr}}, std::nullopt, std::nullopt},
           {"unpadded audio", {{"audio_base64", unpadded}}, std::nullopt, std::nullopt},
           {"url-safe audio", {{"audio_base64", url_safe}}, std::nullopt, std::nullopt},
           {"audio with a line break", {{"audio_base64", mp3.substr(0, 8) + "\n" + mp3.substr(8)}}, std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.what);
    standin.script("/v1/speak", 200, c.body);
    auto rendered = backend->render(summary_request());
    // Every case without expected text expects this single error.
    if (!c.text) {
      EXPECT_EQ(rendered.error(), BackendError{BackendError::Server{"no audio in response"}});
      continue;
    }
    ASSERT_TRUE(rendered) << rendered.error().display();
    EXPECT_EQ(rendered->text, *c.text);
    EXPECT_EQ(rendered->audio, sample_mp3());
    EXPECT_EQ(rendered->credits, c.credits);
  }
}

// Without a session render is SignedOut. Post errors pass through unchanged, and a 200 with an
// HTML body reads as null, so there is no audio.
TEST_F(BackendTest, RenderFailuresComeFromThePost) {
  EXPECT_EQ(backend->render(summary_request()).error(), BackendError{BackendError::SignedOut{}});
  install_session(kNow + 3600);
  standin.script("/v1/speak", json::Value::array({
                                  {{"status", 402}, {"json", {{"error", "credits_exhausted"}, {"period_end", "p"}}}},
                                  {{"status", 402}, {"json", {{"error", "no_subscription"}}}},
                                  {{"status", 500}, {"json", {{"error", "voice vendor down"}}}},
                                  {{"status", 200}, {"text", "<html>ok</html>"}},
                              }));
  EXPECT_EQ(backend->render(summary_request()).error(), BackendError{BackendError::CreditsExhausted{"p"}});
  EXPECT_EQ(backend->render(summary_request()).error(), BackendError{BackendError::NoSubscription{}});
  EXPECT_EQ(backend->render(summary_request()).error(), BackendError{BackendError::Server{"voice vendor down"}});
  EXPECT_EQ(backend->render(summary_request()).error(), BackendError{BackendError::Server{"no audio in response"}});
}

// After the 401, the second speak carries a different bearer and the identical body.
TEST_F(BackendTest, RenderAfterA401UsesTheRefreshedToken) {
  Session s = install_session(kNow + 3600);
  standin.script("/v1/speak", json::Value::array({{{"status", 401}, {"json", {{"error", "expired"}}}}}));
  auto rendered = backend->render(summary_request());
  ASSERT_TRUE(rendered) << rendered.error().display();
  auto speaks = standin.requests("/v1/speak");
  ASSERT_EQ(speaks.size(), 2u);
  EXPECT_EQ(speaks[0]["headers"]["authorization"], "Bearer " + s.access_token);
  EXPECT_NE(speaks[1]["headers"]["authorization"], speaks[0]["headers"]["authorization"]);
  EXPECT_EQ(speaks[1]["body"], speaks[0]["body"]);
  EXPECT_EQ(rendered->audio, sample_mp3());
}

}  // namespace
}  // namespace vesh
