#include "core/service/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <mutex>
#include <string_view>

namespace vesh::backend {

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlString {
  char* p = nullptr;
  ~CurlString() { curl_free(p); }
};

constexpr std::size_t kMaxIdleHandles = 4;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (n > sink->max - sink->body.size()) {
    sink->too_large = true;
    return 0;  // makes the transfer fail with a write error
  }
  sink->body.append(data, n);
  return n;
}

bool append_header(Slist& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (!next) return false;
  (void)list.release();
  list.reset(next);
  return true;
}

// Scheme and host of an absolute URL, as curl itself will read them.
std::expected<std::pair<std::string, std::string>, std::string> scheme_and_host(const std::string& url) {
  Url u(curl_url());
  if (!u) return std::unexpected(std::string("out of memory"));
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(std::string("invalid URL: ") + curl_url_strerror(rc));
  CurlString scheme, host;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme.p, 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_HOST, &host.p, 0) != CURLUE_OK)
    return std::unexpected(std::string("invalid URL: no host"));
  return std::pair<std::string, std::string>(scheme.p, host.p);
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr v4{};
  std::string h(host);
  return ::inet_pton(AF_INET, h.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

struct HttpClient::Pool {
  std::mutex mutex;
  std::vector<Easy> idle;

  Easy take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        Easy h = std::move(idle.back());
        idle.pop_back();
        curl_easy_reset(h.get());  // keeps the handle's live connections
        return h;
      }
    }
    return Easy(curl_easy_init());
  }

  void give_back(Easy h) {
    std::lock_guard lock(mutex);
    if (idle.size() < kMaxIdleHandles) idle.push_back(std::move(h));
  }
};

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)), pool_(std::make_unique<Pool>()) {
  global_init();
}

HttpClient::~HttpClient() = default;

std::expected<HttpResponse, HttpFailure> HttpClient::send(const HttpRequest& request) {
  using Kind = HttpFailure::Kind;
  auto target = scheme_and_host(request.url);
  if (!target) return std::unexpected(HttpFailure{Kind::Transport, target.error()});
  if (target->first == "http" && !is_loopback_host(target->second))
    return std::unexpected(HttpFailure{
        Kind::Insecure, "refusing plain http:// to " + target->second + " (only this machine may use it; use https://)"});

  // A line break in a value would start a header of its own.
  auto breaks_line = [](std::string_view v) { return v.find_first_of("\r\n") != std::string_view::npos; };
  bool bad_value = request.bearer && breaks_line(*request.bearer);
  for (const auto& [name, value] : request.headers) bad_value = bad_value || breaks_line(name) || breaks_line(value);
  if (bad_value) return std::unexpected(HttpFailure{Kind::Transport, "a header value holds a line break"});

  Easy h = pool_->take();
  if (!h) return std::unexpected(HttpFailure{Kind::Transport, "cannot create an HTTP handle"});
  CURL* c = h.get();

  Slist headers;
  bool headers_ok = append_header(headers, "Expect:");
  // Without a body curl would announce a form; say nothing instead.
  headers_ok = headers_ok && append_header(headers, request.json_body ? "Content-Type: application/json" : "Content-Type:");
  if (request.bearer) headers_ok = headers_ok && append_header(headers, "Authorization: Bearer " + *request.bearer);
  for (const auto& [name, value] : request.headers) headers_ok = headers_ok && append_header(headers, name + ": " + value);
  if (!headers_ok) return std::unexpected(HttpFailure{Kind::Transport, "out of memory"});

  Sink sink;
  sink.max = options_.max_body;
  char error[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Plain http goes to this machine only: never through a proxy named in the
  // environment, which would carry the tokens elsewhere in clear. Over https
  // a proxy sees only the encrypted tunnel.
  curl_easy_setopt(c, CURLOPT_PROXY, target->first == "http" ? "" : nullptr);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.request_timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (request.method == HttpRequest::Method::Post) {
    const std::string& body = request.json_body ? *request.json_body : std::string();
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The handle must not point at this frame's buffers once it is pooled.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  pool_->give_back(std::move(h));

  if (rc == CURLE_OK) return HttpResponse{status, std::move(sink.body), true};
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(HttpFailure{Kind::TooLarge, "answer larger than " + std::to_string(options_.max_body) + " bytes"});
  if (status != 0) return HttpResponse{status, std::move(sink.body), false};
  std::string message = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  return std::unexpected(HttpFailure{Kind::Transport, std::move(message)});
}

}  // namespace vesh::backend
