// The service client's HTTP transport over libcurl: one client, a small pool
// of reusable handles (each keeps its connections), certificate checks and
// time-outs on every request.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesh::backend {

struct HttpOptions {
  std::string user_agent;
  std::chrono::milliseconds request_timeout{30'000};
  std::chrono::milliseconds connect_timeout{8'000};
  std::size_t max_body = std::size_t{32} << 20;
};

struct HttpRequest {
  enum class Method { Get, Post };
  Method method = Method::Get;
  std::string url;  // absolute
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> bearer;     // sent as "Authorization: Bearer …"
  std::optional<std::string> json_body;  // sent with "Content-Type: application/json"
};

struct HttpResponse {
  long status = 0;
  std::string body;
  bool complete = true;  // false when the body broke off after the status arrived
};

struct HttpFailure {
  enum class Kind {
    Transport,  // no answer: connection, TLS, time-out
    TooLarge,   // the body passed HttpOptions::max_body
    Insecure,   // plain http:// to a host other than this machine
  };
  Kind kind = Kind::Transport;
  std::string message;
};

// Plain HTTP may carry tokens only to this machine: "localhost", 127.0.0.0/8 or [::1].
bool is_loopback_host(std::string_view host);

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Blocks until the answer is read, the time-out passes or the transfer fails.
  std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request);

 private:
  struct Pool;
  HttpOptions options_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace vesh::backend
