// The engine's client of the product's service and of the authentication
// service: configuration, the sign-in session and its JSON, access tokens with
// refresh, authenticated requests, sign-in with PKCE, and speech rendering.
// Every operation blocks on the caller's thread; one Backend is shared by all.
#pragma once

#include "core/service/http.h"
#include "core/util/json.h"
#include "core/session/speech.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesh {

struct BackendConfig {
  std::string api_base_url;   // the product's service; trailing "/" removed
  std::string auth_base_url;  // the authentication service; trailing "/" removed
  std::string auth_key;       // the authentication service's public key, sent as "apikey"
  std::chrono::milliseconds request_timeout{30'000};
  std::chrono::milliseconds connect_timeout{8'000};
  std::size_t max_body = std::size_t{32} << 20;
  // Unix seconds; unset means the system clock (0 before the epoch).
  std::function<std::int64_t()> clock;
};

inline constexpr std::string_view kUserAgent = "VeshAgent/0.1.0";

struct Session {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_at = 0;  // Unix seconds

  // From a token answer of the authentication service; `now` fills a missing expiry.
  static std::optional<Session> from_token_response(const json::Value& body, std::int64_t now);
  // Session JSON: a compact object, or an array of the three values in order.
  static std::optional<Session> from_json(std::string_view text);
  std::string to_json() const;

  bool operator==(const Session&) const = default;
};

struct BackendError {
  struct SignedOut {
    bool operator==(const SignedOut&) const = default;
  };
  struct NoSubscription {
    bool operator==(const NoSubscription&) const = default;
  };
  struct CreditsExhausted {
    std::optional<std::string> period_end;  // as the service sent it
    bool operator==(const CreditsExhausted&) const = default;
  };
  struct Network {  // no HTTP answer
    std::string message;
    bool operator==(const Network&) const = default;
  };
  struct Server {  // an answer that cannot be used
    std::string message;
    bool operator==(const Server&) const = default;
  };
  using Variant = std::variant<SignedOut, NoSubscription, CreditsExhausted, Network, Server>;
  Variant value;

  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  // "signed out", "can't reach Vesh Agent: …", …
  std::string display() const;
  // The bare message of Network and Server; "" for the others.
  std::string_view message() const;

  bool operator==(const BackendError&) const = default;
};

struct Subscription {
  std::string status;
  bool active = false;
  std::string plan_id;
  std::string plan_name;
  std::int64_t credits_total = 0;
  std::int64_t credits_used = 0;
  std::int64_t credits_remaining = 0;
  std::optional<std::string> period_end;
  std::optional<std::string> renews_at;
  bool cancel_at_period_end = false;
  bool operator==(const Subscription&) const = default;
};

struct Account {
  std::string email;
  std::string name;
  std::optional<Subscription> subscription;
  bool operator==(const Account&) const = default;
};

struct Credits {
  std::int64_t credits_remaining = 0;
  std::int64_t credits_total = 0;
  std::optional<std::string> period_end;
  bool operator==(const Credits&) const = default;
};

struct RenderedSpeech {
  std::string text;
  std::vector<std::uint8_t> audio;  // MP3, never empty
  std::optional<Credits> credits;
};

// What the service last said about the user's right to spoken updates.
struct AccountState {
  struct SignedOut {
    bool operator==(const SignedOut&) const = default;
  };
  struct NoSubscription {
    bool operator==(const NoSubscription&) const = default;
  };
  struct CreditsExhausted {
    std::optional<std::string> period_end;
    bool operator==(const CreditsExhausted&) const = default;
  };
  struct Offline {
    std::string message;
    bool operator==(const Offline&) const = default;
  };
  struct Active {
    std::int64_t credits_remaining = 0;
    std::int64_t credits_total = 0;
    std::optional<std::string> period_end;
    bool operator==(const Active&) const = default;
  };
  using Variant = std::variant<SignedOut, NoSubscription, CreditsExhausted, Offline, Active>;
  Variant value;
  bool operator==(const AccountState&) const = default;
};

struct SignIn {
  std::string url;       // the authorize address to open in the browser
  std::string verifier;  // kept by the caller until the code comes back
};

// Turns a line into words and audio.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual std::expected<RenderedSpeech, BackendError> render(const SpeechRequest& request) = 0;
};

class Backend final : public Renderer {
 public:
  // Called with the new session JSON, or none when the session was cleared.
  using SessionCallback = std::function<void(std::optional<std::string>)>;

  explicit Backend(BackendConfig config);
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  const std::string& api_base_url() const { return config_.api_base_url; }
  const std::string& auth_base_url() const { return config_.auth_base_url; }

  void on_session_changed(SessionCallback callback);
  // Restores a stored session; unreadable text leaves none. Never calls the callback.
  void set_session(std::optional<std::string_view> session_json);
  bool has_session() const;
  // Replaces the session and hands its JSON (or none) to the callback.
  void store(std::optional<Session> session);

  // The token to send; refreshed first when 60 s or less are left, or when forced.
  std::expected<std::string, BackendError> access_token(bool force);
  // Authenticated POST to the product's service, retried once after a 401.
  std::expected<json::Value, BackendError> post(std::string_view path, const json::Value& body);

  std::expected<Account, BackendError> account();
  std::expected<std::string, BackendError> url_field(std::string_view path, const json::Value& body);
  std::expected<std::string, BackendError> checkout_url(std::string_view plan);
  std::expected<std::string, BackendError> portal_url();

  // No request and no state; fails only when the system cannot give secure random bytes.
  std::expected<SignIn, std::string> start_sign_in(std::string_view provider) const;
  std::expected<void, BackendError> finish_sign_in(std::string_view code, std::string_view verifier);
  // Always clears the session; the logout request's outcome is ignored.
  void sign_out();

  std::expected<RenderedSpeech, BackendError> render(const SpeechRequest& request) override;

 private:
  struct Held {
    std::optional<Session> session;
    std::uint64_t generation = 0;  // grows with every replacement
  };

  std::int64_t now() const;
  Held read_session() const;
  // Replaces the session only while the slot still holds generation `expected`.
  bool store_if(std::optional<std::uint64_t> expected, std::optional<Session> session);
  std::expected<backend::HttpResponse, BackendError> send(backend::HttpRequest request);
  std::expected<backend::HttpResponse, BackendError> send_authorized(backend::HttpRequest request);
  backend::HttpRequest auth_request(std::string_view path_and_query) const;

  BackendConfig config_;
  backend::HttpClient http_;
  mutable std::shared_mutex session_mutex_;
  Held held_;
  std::mutex refresh_mutex_;
  mutable std::shared_mutex callback_mutex_;
  std::recursive_mutex report_mutex_;  // a callback may store again on its own thread
  SessionCallback callback_;
};

namespace backend {

// Every trailing "/" removed.
std::string normalize_base_url(std::string_view url);

// The first string among "error_description", "msg", "message" and "error".
std::optional<std::string> auth_error(const json::Value& body);

// An answer body as JSON; text that is not JSON, or a body cut short, is null.
json::Value body_json(const HttpResponse& response);

// A status outside 200–299 from the product's service.
BackendError map_status(long status, const json::Value& body);

// Strict readers of the service's records: an object, or an array by position.
// The error is the first mismatch ("missing field `email`", "invalid type: …").
std::expected<Account, std::string> read_account(const json::Value& v);
std::expected<Subscription, std::string> read_subscription(const json::Value& v);
std::expected<Credits, std::string> read_credits(const json::Value& v);

AccountState account_state(const Account& account);
AccountState account_state(const Credits& credits);
AccountState account_state(const BackendError& error);

// PKCE: the challenge of a verifier, and the verifier of random bytes.
std::expected<std::string, std::string> pkce_challenge(std::string_view verifier);
std::string pkce_verifier(const std::vector<std::uint8_t>& random);
// Percent-encoding of a URL query value; only A–Z a–z 0–9 - . _ ~ stay.
std::string encode(std::string_view text);
std::string authorize_url(std::string_view auth_base_url, std::string_view api_base_url, std::string_view provider,
                          std::string_view challenge);

}  // namespace backend
}  // namespace vesh
