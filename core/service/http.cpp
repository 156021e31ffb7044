#include "core/service/http.h"

#include "core/util/shared_library.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <curl/curl.h>

#include <mutex>
#include <string_view>

namespace vesh::backend {

namespace {

// libcurl and the TLS, LDAP, SSH and IDN libraries behind it cost the loader
// more at exec than a signed-out start should pay, so it is opened at the
// first request. Calls go through these pointers, never the header's names,
// which would need it at link time; they also pass by the header's type checks
// of curl_easy_setopt, so every value set below is a long, a pointer or a
// curl_off_t, as its option demands.
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

std::expected<Curl, std::string> load_curl() {
  auto lib = SharedLibrary::open("libcurl.so.4");
  if (!lib) return std::unexpected(lib.error());
  Curl c{};
  if (auto ok = lib->bind("curl_global_init", c.global_init, "curl_easy_init", c.easy_init,
                          "curl_easy_reset", c.easy_reset, "curl_easy_cleanup", c.easy_cleanup,
                          "curl_easy_setopt", c.easy_setopt, "curl_easy_perform", c.easy_perform,
                          "curl_easy_getinfo", c.easy_getinfo, "curl_easy_strerror", c.easy_strerror,
                          "curl_slist_append", c.slist_append, "curl_slist_free_all", c.slist_free_all,
                          "curl_url", c.url, "curl_url_cleanup", c.url_cleanup, "curl_url_set", c.url_set,
                          "curl_url_get", c.url_get, "curl_url_strerror", c.url_strerror, "curl_free", c.free);
      !ok)
    return std::unexpected(ok.error());
  if (CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
    return std::unexpected(std::string("global initialisation failed: ") + c.easy_strerror(rc));
  // Never closed: curl_global_cleanup is not safe while other threads may
  // still hold handles, and the TLS library below keeps per-thread state and
  // exit handlers that must not outlive its code.
  lib->keep_loaded();
  return c;
}

// Loaded once, by whichever thread asks first; the others wait for it.
const std::expected<Curl, std::string>& curl() {
  static const std::expected<Curl, std::string> loaded = load_curl();
  return loaded;
}

// Only ever called on objects curl made, so the library is there.
struct EasyDeleter {
  void operator()(CURL* h) const { curl()->easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl()->slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl()->url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlString {
  char* p = nullptr;
  ~CurlString() { curl()->free(p); }
};

constexpr std::size_t kMaxIdleHandles = 4;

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

// curl opens its connections without close-on-exec; a program we start would
// otherwise hold our keep-alive connection to the service as long as it runs.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

bool append_header(Slist& list, const std::string& line) {
  curl_slist* next = curl()->slist_append(list.get(), line.c_str());
  if (!next) return false;
  (void)list.release();
  list.reset(next);
  return true;
}

// Scheme and host of an absolute URL, as curl itself will read them.
std::expected<std::pair<std::string, std::string>, std::string> scheme_and_host(const std::string& url) {
  const Curl& api = *curl();
  Url u(api.url());
  if (!u) return std::unexpected(std::string("out of memory"));
  if (CURLUcode rc = api.url_set(u.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(std::string("invalid URL: ") + api.url_strerror(rc));
  CurlString scheme, host;
  if (api.url_get(u.get(), CURLUPART_SCHEME, &scheme.p, 0) != CURLUE_OK ||
      api.url_get(u.get(), CURLUPART_HOST, &host.p, 0) != CURLUE_OK)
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
        curl()->easy_reset(h.get());  // keeps the handle's live connections
        return h;
      }
    }
    return Easy(curl()->easy_init());
  }

  void give_back(Easy h) {
    std::lock_guard lock(mutex);
    if (idle.size() < kMaxIdleHandles) idle.push_back(std::move(h));
  }
};

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)), pool_(std::make_unique<Pool>()) {}

HttpClient::~HttpClient() = default;

std::expected<HttpResponse, HttpFailure> HttpClient::send(const HttpRequest& request) {
  using Kind = HttpFailure::Kind;
  if (!curl()) return std::unexpected(HttpFailure{Kind::Transport, "libcurl could not be loaded: " + curl().error()});
  const Curl& api = *curl();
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

  api.easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Plain http goes to this machine only: never through a proxy named in the
  // environment, which would carry the tokens elsewhere in clear. Over https
  // a proxy sees only the encrypted tunnel.
  api.easy_setopt(c, CURLOPT_PROXY, target->first == "http" ? "" : nullptr);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(c, CURLOPT_USERAGENT, options_.user_agent.c_str());
  api.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.request_timeout.count()));
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  api.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body));
  api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (request.method == HttpRequest::Method::Post) {
    const std::string& body = request.json_body ? *request.json_body : std::string();
    api.easy_setopt(c, CURLOPT_POST, 1L);
    api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    api.easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    api.easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode rc = api.easy_perform(c);
  long status = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The handle must not point at this frame's buffers once it is pooled.
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  api.easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  pool_->give_back(std::move(h));

  if (rc == CURLE_OK) return HttpResponse{status, std::move(sink.body), true};
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(HttpFailure{Kind::TooLarge, "answer larger than " + std::to_string(options_.max_body) + " bytes"});
  if (status != 0) return HttpResponse{status, std::move(sink.body), false};
  std::string message = error[0] ? std::string(error) : std::string(api.easy_strerror(rc));
  return std::unexpected(HttpFailure{Kind::Transport, std::move(message)});
}

}  // namespace vesh::backend
