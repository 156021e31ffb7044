// The account request, the billing links, and the strict readers of the
// service's records.
#include "core/service/backend.h"

#include <limits>

namespace vesh {

using backend::HttpFailure;
using backend::HttpOptions;
using backend::HttpRequest;
using backend::HttpResponse;

namespace backend {

namespace {

// Names a JSON value's kind for error messages. Booleans and numbers carry their value in
// backticks, e.g. "integer `5`" or "boolean `true`". Strings, objects and arrays give only their
// kind, so a string field's text never appears in a message.
std::string describe(const json::Value& v) {
  switch (v.type()) {
    case json::Value::value_t::null: return "null";
    case json::Value::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::Value::value_t::number_integer:
    case json::Value::value_t::number_unsigned: return "integer `" + json::dump(v) + "`";
    case json::Value::value_t::number_float: return "floating point `" + json::dump(v) + "`";
    case json::Value::value_t::string: return "string";
    case json::Value::value_t::object: return "object";
    case json::Value::value_t::array: return "array";
    default: return "value";
  }
}

// Produces, for example, "invalid type: integer `5`, expected a string".
std::string invalid_type(const json::Value& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

// Reads a record's fields in order, from an object by key or from an array by position.
class Fields {
 public:
  // Holds a reference, so the record must outlive the Fields; each reader here builds one on the
  // stack for the record it reads.
  Fields(const json::Value& v) : v_(v) {}

  // The field's value; nullptr when an object lacks the key (an array is checked for length first).
  const json::Value* next(std::string_view key) {
    // For an array, `key` is ignored and each call takes the next position, so readers must ask
    // for fields in the record's array order. Running past the end gives nullptr, which readers
    // treat like a missing key. For an object the order is free and `index_` stays 0.
    if (v_.is_array()) return index_ < v_.size() ? &v_[index_++] : nullptr;
    auto it = v_.find(key);
    return it == v_.end() ? nullptr : &*it;
  }

 private:
  const json::Value& v_;
  // Next array position; it advances only for arrays.
  std::size_t index_ = 0;
};

// Checks that `v` is an object, or an array of `min` to `max` values; `record`
// names it with its article ("an account").
std::optional<std::string> check_shape(const json::Value& v, std::string_view record, std::size_t min, std::size_t max) {
  // Objects pass without any count check, because their fields are checked one by one afterwards.
  // Arrays must hold `min` to `max` values, so optional trailing fields may be left off.
  if (v.is_object()) return std::nullopt;
  if (!v.is_array()) return invalid_type(v, std::string(record) + " object");
  if (v.size() >= min && v.size() <= max) return std::nullopt;
  // With min 2, max 3 and 4 values this gives "invalid length 4, expected a credits array of 2 to
  // 3 values". With min = max = 3 it gives "of 3 values".
  std::string count = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
  return "invalid length " + std::to_string(v.size()) + ", expected " + std::string(record) + " array of " + count +
         " values";
}

std::string missing(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// An absent optional field reads as an empty string. A present field of any other type, null
// included, is an error.
std::expected<std::string, std::string> string_field(Fields& f, std::string_view key, bool required) {
  const json::Value* v = f.next(key);
  if (!v) return required ? std::unexpected(missing(key)) : std::expected<std::string, std::string>(std::string());
  if (!v->is_string()) return std::unexpected(invalid_type(*v, "a string"));
  return v->get<std::string>();
}

// Absent and null both read as nullopt, so this reader never reports a missing field.
std::expected<std::optional<std::string>, std::string> optional_string_field(Fields& f, std::string_view key) {
  const json::Value* v = f.next(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) return std::unexpected(invalid_type(*v, "a string or null"));
  return v->get<std::string>();
}

// An absent optional boolean reads as false.
std::expected<bool, std::string> bool_field(Fields& f, std::string_view key, bool required) {
  const json::Value* v = f.next(key);
  if (!v) return required ? std::unexpected(missing(key)) : std::expected<bool, std::string>(false);
  if (!v->is_boolean()) return std::unexpected(invalid_type(*v, "a boolean"));
  return v->get<bool>();
}

// Always required. An unsigned number above the signed 64-bit maximum is caught first, with an
// "invalid value" message, so it never reaches get<std::int64_t>. Floats and non-numbers fall
// through to the "invalid type" message.
std::expected<std::int64_t, std::string> i64_field(Fields& f, std::string_view key) {
  const json::Value* v = f.next(key);
  if (!v) return std::unexpected(missing(key));
  constexpr std::string_view kExpected = "a signed 64-bit integer";
  if (v->is_number_unsigned() &&
      v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::unexpected("invalid value: " + describe(*v) + ", expected " + std::string(kExpected));
  if (!v->is_number_integer()) return std::unexpected(invalid_type(*v, kExpected));
  return v->get<std::int64_t>();
}

// Moves a read value into `target`, or its error into `error`; chained with &&
// so that reading stops at the first mismatch.
template <class T, class U>
bool take(T& target, std::expected<U, std::string> read, std::string& error) {
  // On failure `target` is left as it was; only `error` is written.
  if (!read) {
    error = std::move(read.error());
    return false;
  }
  target = std::move(*read);
  return true;
}

}  // namespace

// The array form takes 7 to 10 values, in the order read below. `plan_id` is optional in an object
// but still holds position 2 in an array. `period_end`, `renews_at` and `cancel_at_period_end` may
// be left off the end.
std::expected<Subscription, std::string> read_subscription(const json::Value& v) {
  if (auto bad = check_shape(v, "a subscription", 7, 10)) return std::unexpected(*bad);
  Fields f(v);
  Subscription s;
  std::string error;
  // The order of these calls fixes the array positions, from `status` at 0 to
  // `cancel_at_period_end` at 9; reordering them would misread array records.
  bool ok = take(s.status, string_field(f, "status", true), error) &&
            take(s.active, bool_field(f, "active", true), error) &&
            take(s.plan_id, string_field(f, "plan_id", false), error) &&
            take(s.plan_name, string_field(f, "plan_name", true), error) &&
            take(s.credits_total, i64_field(f, "credits_total"), error) &&
            take(s.credits_used, i64_field(f, "credits_used"), error) &&
            take(s.credits_remaining, i64_field(f, "credits_remaining"), error) &&
            take(s.period_end, optional_string_field(f, "period_end"), error) &&
            take(s.renews_at, optional_string_field(f, "renews_at"), error) &&
            take(s.cancel_at_period_end, bool_field(f, "cancel_at_period_end", false), error);
  // The partly filled `s` is dropped; only the first mismatch is reported.
  if (!ok) return std::unexpected(std::move(error));
  return s;
}

// The array form is exactly three values: email, name, subscription.
std::expected<Account, std::string> read_account(const json::Value& v) {
  if (auto bad = check_shape(v, "an account", 3, 3)) return std::unexpected(*bad);
  Fields f(v);
  Account a;
  std::string error;
  if (!take(a.email, string_field(f, "email", true), error) || !take(a.name, string_field(f, "name", false), error))
    return std::unexpected(std::move(error));
  // A missing or null subscription leaves the account without one rather than failing.
  if (const json::Value* sub = f.next("subscription"); sub && !sub->is_null()) {
    // Scalars are rejected here. An object or array goes on to `read_subscription`, which checks
    // its shape and length.
    if (!sub->is_object() && !sub->is_array()) return std::unexpected(invalid_type(*sub, "a subscription object or null"));
    // The subscription's own error is passed up unchanged, without the field name as a prefix.
    if (!take(a.subscription, read_subscription(*sub), error)) return std::unexpected(std::move(error));
  }
  return a;
}

// Two or three values: `period_end` may be left off an array or be null, but both counts are
// required.
std::expected<Credits, std::string> read_credits(const json::Value& v) {
  if (auto bad = check_shape(v, "a credits", 2, 3)) return std::unexpected(*bad);
  Fields f(v);
  Credits c;
  std::string error;
  bool ok = take(c.credits_remaining, i64_field(f, "credits_remaining"), error) &&
            take(c.credits_total, i64_field(f, "credits_total"), error) &&
            take(c.period_end, optional_string_field(f, "period_end"), error);
  if (!ok) return std::unexpected(std::move(error));
  return c;
}

// An inactive subscription counts as none, even with credits left. An active one with 0 or fewer
// remaining is exhausted; e.g. remaining 0 of 500 gives CreditsExhausted with the subscription's
// `period_end`.
AccountState account_state(const Account& account) {
  const auto& sub = account.subscription;
  if (!sub || !sub->active) return {AccountState::NoSubscription{}};
  if (sub->credits_remaining <= 0) return {AccountState::CreditsExhausted{sub->period_end}};
  return {AccountState::Active{sub->credits_remaining, sub->credits_total, sub->period_end}};
}

// Credits carry no active flag, so only the count decides: 1 or more is Active, 0 or negative is
// exhausted.
AccountState account_state(const Credits& credits) {
  if (credits.credits_remaining >= 1)
    return {AccountState::Active{credits.credits_remaining, credits.credits_total, credits.period_end}};
  return {AccountState::CreditsExhausted{credits.period_end}};
}

// Network and Server errors both become Offline, carrying the bare text from `message()`.
AccountState account_state(const BackendError& error) {
  if (error.get<BackendError::SignedOut>()) return {AccountState::SignedOut{}};
  if (error.get<BackendError::NoSubscription>()) return {AccountState::NoSubscription{}};
  if (auto* c = error.get<BackendError::CreditsExhausted>()) return {AccountState::CreditsExhausted{c->period_end}};
  return {AccountState::Offline{std::string(error.message())}};
}

}  // namespace backend

std::expected<Account, BackendError> Backend::account() {
  HttpRequest request;
  request.method = HttpRequest::Method::Get;
  request.url = config_.api_base_url + "/v1/account";
  auto answer = send_authorized(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  // The body is parsed before the status check so that `map_status` can read the service's "error"
  // and "period_end" fields.
  json::Value body = backend::body_json(*answer);
  if (answer->status < 200 || answer->status > 299) return std::unexpected(backend::map_status(answer->status, body));
  auto account = backend::read_account(body);
  // A 2xx answer whose body fails `read_account` becomes a Server error with the reader's message,
  // e.g. "missing field `email`".
  if (!account) return std::unexpected(BackendError{BackendError::Server{std::move(account.error())}});
  return std::move(*account);
}

std::expected<std::string, BackendError> Backend::url_field(std::string_view path, const json::Value& body) {
  // `post` has already turned answers outside 2xx into errors. A 2xx reply without a string "url"
  // member fails below.
  auto reply = post(path, body);
  if (!reply) return std::unexpected(reply.error());
  if (const std::string* url = json::string_member(*reply, "url")) return *url;
  return std::unexpected(BackendError{BackendError::Server{"no url in response"}});
}

std::expected<std::string, BackendError> Backend::checkout_url(std::string_view plan) {
  // Sends {"plan": plan}.
  json::Value body = json::Value::object();
  body["plan"] = plan;
  return url_field("/v1/billing/checkout", body);
}

// Sends an empty object as the body.
std::expected<std::string, BackendError> Backend::portal_url() { return url_field("/v1/billing/portal", json::Value::object()); }

}  // namespace vesh
