/*
 * Keeps the sign-in session behind a shared mutex with a generation counter, and builds the
 * request path on top of it. `send` wraps the HTTP client and sorts failures into network and
 * server errors. `access_token` refreshes a token that is close to expiry, one refresh at a time.
 * `send_authorized` retries once with a forced refresh after a 401, and `post` maps answers
 * outside 2xx through `map_status`. Every session replacement goes through `store_if`, which bumps
 * the generation and reports the new JSON to the callback in store order; `set_session` restores a
 * stored session without any report.
 */
#include "core/service/backend.h"

#include <limits>

namespace vesh {

using backend::HttpFailure;
using backend::HttpOptions;
using backend::HttpRequest;
using backend::HttpResponse;

namespace {

constexpr std::int64_t kRefreshMargin = 60;  // seconds left at which a token is refreshed
// Lifetime in seconds, used when a token answer has neither expires_at nor expires_in.
constexpr std::int64_t kDefaultLifetime = 3600;

// Accepts only integers that fit a signed 64-bit value; floats, strings and larger unsigned values
// give nullopt.
std::optional<std::int64_t> as_i64(const json::Value& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// A non-object body or an absent key gives nullopt.
std::optional<std::int64_t> i64_member(const json::Value& v, std::string_view key) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find(key);
  return it == v.end() ? std::nullopt : as_i64(*it);
}

// Clamps instead of wrapping. Only a sum pushed past the limit in b's direction can overflow, so
// b's sign picks the bound; e.g. max − 10 plus 60 gives max.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

// A token needs strictly more than 60 s left: at now = 1000, expiry 1060 is not fresh but 1061 is.
bool fresh(const Session& s, std::int64_t now) { return s.expires_at > saturating_add(now, kRefreshMargin); }

bool success(long status) { return status >= 200 && status <= 299; }

BackendError network(std::string message) { return {BackendError::Network{std::move(message)}}; }
BackendError server(std::string message) { return {BackendError::Server{std::move(message)}}; }
BackendError signed_out() { return {BackendError::SignedOut{}}; }

}  // namespace

// ---- Session

std::optional<Session> Session::from_token_response(const json::Value& body, std::int64_t now) {
  // Both tokens must be strings. An integer expires_at wins; otherwise now + expires_in, else now
  // + 3600; e.g. now 1000 with expires_in 300 gives 1300. A non-integer expires_at falls through
  // to expires_in.
  const std::string* access = json::string_member(body, "access_token");
  const std::string* refresh = json::string_member(body, "refresh_token");
  if (!access || !refresh) return std::nullopt;
  Session s{*access, *refresh, 0};
  if (auto at = i64_member(body, "expires_at")) s.expires_at = *at;
  else s.expires_at = saturating_add(now, i64_member(body, "expires_in").value_or(kDefaultLifetime));
  return s;
}

std::optional<Session> Session::from_json(std::string_view text) {
  // Two values for one of our keys make the text ambiguous: no session.
  json::ParseOptions options;
  // A duplicate is rejected only when `object` is empty and the key is one of the three session
  // keys; other duplicates are left to the parser's default.
  options.reject_duplicate = [](std::string_view object, std::string_view key) {
    return object.empty() && (key == "access_token" || key == "refresh_token" || key == "expires_at");
  };
  auto v = json::parse(text, options);
  if (!v) return std::nullopt;
  const json::Value *access = nullptr, *refresh = nullptr, *expires = nullptr;
  if (v->is_object()) {
    auto find = [&](std::string_view key) -> const json::Value* {
      auto it = v->find(key);
      return it == v->end() ? nullptr : &*it;
    };
    access = find("access_token");
    refresh = find("refresh_token");
    expires = find("expires_at");
  } else if (v->is_array() && v->size() == 3) {
    access = &(*v)[0];
    refresh = &(*v)[1];
    expires = &(*v)[2];
  }
  // Unlike a token answer, stored JSON has no default expiry: a missing or non-integer expires_at
  // rejects the whole session.
  if (!access || !refresh || !expires || !access->is_string() || !refresh->is_string()) return std::nullopt;
  auto at = as_i64(*expires);
  if (!at) return std::nullopt;
  return Session{access->get<std::string>(), refresh->get<std::string>(), *at};
}

std::string Session::to_json() const {
  // Writes the object form, which `from_json` reads back.
  json::Value v = json::Value::object();
  v["access_token"] = access_token;
  v["refresh_token"] = refresh_token;
  v["expires_at"] = expires_at;
  return json::dump(v);
}

// ---- BackendError

std::string BackendError::display() const {
  // The four checks above cover every other alternative, so `std::get<Server>` below only ever
  // sees a Server.
  if (get<SignedOut>()) return "signed out";
  if (get<NoSubscription>()) return "no active subscription";
  if (get<CreditsExhausted>()) return "monthly credits used up";
  if (auto* n = get<Network>()) return "can't reach Vesh Agent: " + n->message;
  return "Vesh Agent server error: " + std::get<Server>(value).message;
}

std::string_view BackendError::message() const {
  if (auto* n = get<Network>()) return n->message;
  if (auto* s = get<Server>()) return s->message;
  return {};
}

// ---- helpers

namespace backend {

std::string normalize_base_url(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::optional<std::string> auth_error(const json::Value& body) {
  // Keys are tried in this order; a key whose value is not a string is skipped.
  for (std::string_view key : {"error_description", "msg", "message", "error"})
    if (const std::string* s = json::string_member(body, key)) return *s;
  return std::nullopt;
}

json::Value body_json(const HttpResponse& response) {
  // A body that was cut short reads as null rather than as partial JSON.
  if (!response.complete) return nullptr;
  auto v = json::parse(response.body);
  return v ? std::move(*v) : json::Value(nullptr);
}

BackendError map_status(long status, const json::Value& body) {
  // A 401 is always SignedOut, whatever the body says.
  if (status == 401) return signed_out();
  const std::string* error = json::string_member(body, "error");
  if (status == 402) {
    // A 402 splits on the body's "error": "credits_exhausted" gives CreditsExhausted with any
    // string "period_end"; anything else gives NoSubscription.
    if (error && *error == "credits_exhausted") {
      const std::string* end = json::string_member(body, "period_end");
      return {BackendError::CreditsExhausted{end ? std::optional(*end) : std::nullopt}};
    }
    return {BackendError::NoSubscription{}};
  }
  // Other statuses become a Server error carrying the service's "error" string, or e.g. "HTTP
  // 500".
  return server(error ? *error : "HTTP " + std::to_string(status));
}

}  // namespace backend

// ---- Backend

Backend::Backend(BackendConfig config)
    : config_(std::move(config)),
      http_(HttpOptions{std::string(kUserAgent), config_.request_timeout, config_.connect_timeout, config_.max_body}) {
  // Normalized after the member initializers and before any request is built from these bases.
  config_.api_base_url = backend::normalize_base_url(config_.api_base_url);
  config_.auth_base_url = backend::normalize_base_url(config_.auth_base_url);
}

std::int64_t Backend::now() const {
  // An injected clock wins; otherwise the system time in whole seconds, with anything before the
  // epoch clamped to 0.
  if (config_.clock) return config_.clock();
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

void Backend::on_session_changed(SessionCallback callback) {
  SessionCallback old;
  {
    // The exclusive lock waits for any report in progress, because reports call the callback under
    // the shared lock.
    std::unique_lock lock(callback_mutex_);
    old = std::exchange(callback_, std::move(callback));
  }
  // `old` is released here, outside the lock.
}

void Backend::set_session(std::optional<std::string_view> session_json) {
  // Parsing happens before the lock is taken. Bumping the generation makes an earlier refresh's
  // `store_if` fail instead of overwriting the restored session.
  std::optional<Session> s = session_json ? Session::from_json(*session_json) : std::nullopt;
  std::unique_lock lock(session_mutex_);
  held_.session = std::move(s);
  ++held_.generation;
}

bool Backend::has_session() const {
  std::shared_lock lock(session_mutex_);
  return held_.session.has_value();
}

Backend::Held Backend::read_session() const {
  std::shared_lock lock(session_mutex_);
  // Returns a copy, so callers can inspect it after the lock is released.
  return held_;
}

void Backend::store(std::optional<Session> session) { store_if(std::nullopt, std::move(session)); }

bool Backend::store_if(std::optional<std::uint64_t> expected, std::optional<Session> session) {
  // Serialized before locking, so the JSON work never holds `session_mutex_`.
  std::optional<std::string> text = session ? std::optional(session->to_json()) : std::nullopt;
  std::uint64_t mine;
  {
    std::unique_lock lock(session_mutex_);
    // Compare-and-set: a refresh that read generation 5 fails here if a sign-out has meanwhile
    // made it 6.
    if (expected && held_.generation != *expected) return false;
    held_.session = std::move(session);
    mine = ++held_.generation;
  }
  // Reports go out in the order of the stores: one that a newer store has
  // overtaken stays silent, so the last report is always the held session.
  std::lock_guard order(report_mutex_);
  // If stores 7 and 8 race and 8 reports first, store 7 finds generation 8 here and returns
  // without a report.
  if (read_session().generation != mine) return true;
  std::shared_lock lock(callback_mutex_);
  if (callback_) callback_(std::move(text));
  return true;
}

std::expected<HttpResponse, BackendError> Backend::send(HttpRequest request) {
  auto r = http_.send(request);
  if (r) return std::move(*r);
  // A body over the size limit means an answer did arrive, so it counts as a Server error; every
  // other failure counts as Network.
  if (r.error().kind == HttpFailure::Kind::TooLarge) return std::unexpected(server(r.error().message));
  return std::unexpected(network(r.error().message));
}

HttpRequest Backend::auth_request(std::string_view path_and_query) const {
  // A POST to the authentication service carrying the "apikey" header; callers add a body or a
  // bearer themselves.
  HttpRequest r;
  r.method = HttpRequest::Method::Post;
  r.url = config_.auth_base_url + std::string(path_and_query);
  r.headers.emplace_back("apikey", config_.auth_key);
  return r;
}

std::expected<std::string, BackendError> Backend::access_token(bool force) {
  std::string seen;
  {
    std::shared_lock lock(session_mutex_);
    if (!held_.session) return std::unexpected(signed_out());
    // Fast path: a fresh token is returned under the shared lock alone, with no refresh.
    if (!force && fresh(*held_.session, now())) return held_.session->access_token;
    // Remembered so that, after waiting for `refresh_mutex_`, a token changed by another thread
    // can be told apart from this one.
    seen = held_.session->access_token;
  }

  // Only one refresh request runs at a time; the session is read again after the wait because it
  // may have changed.
  std::lock_guard refreshing(refresh_mutex_);
  Held current = read_session();
  if (!current.session) return std::unexpected(signed_out());
  // Someone else refreshed while this caller waited.
  if (current.session->access_token != seen && fresh(*current.session, now())) return current.session->access_token;

  HttpRequest request = auth_request("/auth/v1/token?grant_type=refresh_token");
  json::Value body = json::Value::object();
  body["refresh_token"] = current.session->refresh_token;
  request.json_body = json::dump(body);
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  json::Value reply = backend::body_json(*answer);

  // A sign-out or sign-in that happened meanwhile wins over this refresh's outcome.
  auto after_race = [&]() -> std::expected<std::string, BackendError> {
    Held now_held = read_session();
    if (!now_held.session) return std::unexpected(signed_out());
    return now_held.session->access_token;
  };

  // A new session is stored only if the generation still matches the one read before the request.
  if (success(answer->status)) {
    auto fresh_session = Session::from_token_response(reply, now());
    if (!fresh_session) return std::unexpected(server("no session in refresh"));
    std::string token = fresh_session->access_token;
    if (!store_if(current.generation, std::move(fresh_session))) return after_race();
    return token;
  }
  // These statuses mean the refresh token was refused: the session is cleared, unless it was
  // replaced meanwhile, and SignedOut is returned.
  if (answer->status == 400 || answer->status == 401 || answer->status == 403) {
    if (!store_if(current.generation, std::nullopt)) return after_race();
    return std::unexpected(signed_out());
  }
  // Other failures keep the session and report the service's message, or e.g. "refresh failed
  // (HTTP 500)".
  return std::unexpected(
      server(backend::auth_error(reply).value_or("refresh failed (HTTP " + std::to_string(answer->status) + ")")));
}

std::expected<HttpResponse, BackendError> Backend::send_authorized(HttpRequest request) {
  auto token = access_token(false);
  if (!token) return std::unexpected(token.error());
  request.bearer = std::move(*token);
  // Passed by copy so the same request can be resent with a new token.
  auto answer = send(request);
  // Only one retry: a second 401 is returned as the answer, and callers then map it to SignedOut
  // through `map_status`.
  if (!answer || answer->status != 401) return answer;
  token = access_token(true);
  if (!token) return std::unexpected(token.error());
  request.bearer = std::move(*token);
  return send(std::move(request));
}

std::expected<json::Value, BackendError> Backend::post(std::string_view path, const json::Value& body) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.url = config_.api_base_url + std::string(path);
  request.json_body = json::dump(body);
  auto answer = send_authorized(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  // Parsed before the status check so that `map_status` can read the error fields.
  json::Value reply = backend::body_json(*answer);
  if (success(answer->status)) return reply;
  return std::unexpected(backend::map_status(answer->status, reply));
}

}  // namespace vesh
