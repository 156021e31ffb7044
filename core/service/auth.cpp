// Sign-in with a PKCE proof key, the code exchange, and sign-out.
#include "core/service/backend.h"

#include "core/util/codec.h"

namespace vesh {

using backend::HttpFailure;
using backend::HttpOptions;
using backend::HttpRequest;
using backend::HttpResponse;

namespace {
// 48 random bytes encode to exactly 64 base64url characters with no padding (48 / 3 × 4).
constexpr std::size_t kVerifierBytes = 48;
}

namespace backend {

std::string pkce_verifier(const std::vector<std::uint8_t>& random) {
  // Base64url without padding.
  return codec::base64_encode(random, codec::Base64::UrlNoPadding);
}

// The challenge is SHA-256 of the verifier text, in unpadded base64url. It fails only when hashing
// reports an error.
std::expected<std::string, std::string> pkce_challenge(std::string_view verifier) {
  auto digest = codec::sha256(verifier);
  if (!digest) return std::unexpected(digest.error());
  return codec::base64_encode(*digest, codec::Base64::UrlNoPadding);
}

// Works byte by byte, so a multi-byte UTF-8 character becomes one escape per byte, e.g. "é" (C3
// A9) becomes "%C3%A9" and a space becomes "%20".
std::string encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Converting to unsigned keeps bytes of 0x80 and above from turning negative before the shifts
    // below.
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // High nibble first, then low: '/' (0x2F) becomes "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string authorize_url(std::string_view auth_base_url, std::string_view api_base_url, std::string_view provider,
                          std::string_view challenge) {
  // The redirect target is a full URL inside a query value, so it is encoded. The challenge is
  // inserted as is, because base64url output uses only characters that `encode` would keep anyway.
  return std::string(auth_base_url) + "/auth/v1/authorize?provider=" + encode(provider) +
         "&redirect_to=" + encode(std::string(api_base_url) + "/auth/done") + "&code_challenge=" + std::string(challenge) +
         "&code_challenge_method=s256";
}

}  // namespace backend

std::expected<SignIn, std::string> Backend::start_sign_in(std::string_view provider) const {
  // The verifier is returned to the caller and not kept here, so `finish_sign_in` needs that same
  // verifier back.
  auto random = codec::secure_random(kVerifierBytes);
  if (!random) return std::unexpected(random.error());
  std::string verifier = backend::pkce_verifier(*random);
  auto challenge = backend::pkce_challenge(verifier);
  if (!challenge) return std::unexpected(challenge.error());
  return SignIn{backend::authorize_url(config_.auth_base_url, config_.api_base_url, provider, *challenge),
                std::move(verifier)};
}

std::expected<void, BackendError> Backend::finish_sign_in(std::string_view code, std::string_view verifier) {
  // Unauthenticated: only the "apikey" header, with no bearer token.
  HttpRequest request = auth_request("/auth/v1/token?grant_type=pkce");
  json::Value body = json::Value::object();
  body["auth_code"] = code;
  body["code_verifier"] = verifier;
  request.json_body = json::dump(body);
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  json::Value reply = backend::body_json(*answer);
  // The service's own description is preferred; without one the message is, e.g., "sign-in failed
  // (HTTP 400)".
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected(BackendError{BackendError::Server{
        backend::auth_error(reply).value_or("sign-in failed (HTTP " + std::to_string(answer->status) + ")")}});
  // `now()` fills the expiry when the answer gives neither expires_at nor expires_in.
  auto session = Session::from_token_response(reply, now());
  if (!session) return std::unexpected(BackendError{BackendError::Server{"no session in response"}});
  // Storing also hands the new session JSON to the callback.
  store(std::move(session));
  return {};
}

void Backend::sign_out() {
  std::optional<std::string> token;
  {
    // The token is copied under the shared lock so that the network request below runs without
    // holding `session_mutex_`.
    std::shared_lock lock(session_mutex_);
    if (held_.session) token = held_.session->access_token;
  }
  if (token) {
    // Sent as stored, even when expired; whatever comes back, the session goes.
    HttpRequest request = auth_request("/auth/v1/logout");
    request.bearer = std::move(*token);
    (void)send(std::move(request));
  }
  // Reports "none" to the callback.
  store(std::nullopt);
}

}  // namespace vesh
