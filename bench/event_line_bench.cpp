// Decoding one huge event line as the event socket's handler does, shape by
// shape: the time it takes and the memory it needs on top of the line itself.
// Each shape runs in its own child process, so that one's peak is not hidden
// by another's: ./bench/event_line_bench [megabytes] [shape...]
#include "core/events/event.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Appends without ever holding two copies of the line.
class Line {
 public:
  explicit Line(std::size_t size) { text_.reserve(size + 4096); }
  Line& add(std::string_view s) {
    text_ += s;
    return *this;
  }
  Line& repeat(std::string_view s, std::size_t bytes) {
    while (bytes >= s.size()) {
      text_ += s;
      bytes -= s.size();
    }
    return *this;
  }
  Line& fill(char c, std::size_t n) {
    text_.append(n, c);
    return *this;
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

constexpr std::string_view kHead = R"({"agent":"claude-code","session_id":"s","cwd":"/tmp","kind":)";
constexpr std::string_view kTool = R"({"type":"tool_started","tool":"Bash","input":)";

struct Shape {
  const char* name;
  std::function<void(Line&, std::size_t)> make;
  bool floor = false;  // only copies the line: what touching that much new memory costs here
};

// `n` is the size of the line's one large part.
const std::vector<Shape> kShapes = {
    {"copy-of-line", [](Line& l, std::size_t n) { l.fill('a', n); }, true},
    {"number", [](Line& l, std::size_t n) { l.add(kHead).add(kTool).add(R"({"n":)").fill('7', n).add("}}}"); }},
    {"bare-number", [](Line& l, std::size_t n) { l.fill('7', n); }},
    {"negative", [](Line& l, std::size_t n) { l.add("-").fill('7', n); }},
    {"fraction", [](Line& l, std::size_t n) { l.add(kHead).add(kTool).add("0.").fill('3', n).add("}}"); }},
    {"long-exponent", [](Line& l, std::size_t n) { l.add("1e").fill('9', n); }},
    {"long-negative-exponent", [](Line& l, std::size_t n) { l.add("[1e-").fill('9', n).add("]"); }},
    {"number-then-junk", [](Line& l, std::size_t n) { l.fill('7', n).add("x"); }},
    {"string", [](Line& l, std::size_t n) {
       l.add(kHead).add(R"({"type":"prompt_submitted"},"prompt":")").fill('a', n).add("\"}");
     }},
    {"tool-input-string", [](Line& l, std::size_t n) { l.add(kHead).add(kTool).add("\"").fill('a', n).add("\"}}"); }},
    {"escaped-string", [](Line& l, std::size_t n) {
       l.add(kHead).add(R"({"type":"prompt_submitted"},"prompt":")").repeat("\\u00e9\\n", n).add("\"}");
     }},
    {"unterminated-string", [](Line& l, std::size_t n) { l.add("{\"a\":\"").fill('a', n); }},
    {"control-char-in-string", [](Line& l, std::size_t n) { l.add("[\"").fill('a', n).add("\t\"]"); }},
    {"long-key", [](Line& l, std::size_t n) { l.add(kHead).add(kTool).add("{\"").fill('k', n).add("\":1}}}"); }},
    {"many-numbers", [](Line& l, std::size_t n) { l.add(kHead).add(kTool).add("[0").repeat(",1", n).add("]}}"); }},
    {"many-floats", [](Line& l, std::size_t n) { l.add(kHead).add(kTool).add("[0").repeat(",1.5e3", n).add("]}}"); }},
    {"many-overflows", [](Line& l, std::size_t n) { l.add("[0").repeat(",1e999", n).add("]"); }},
    {"many-keys", [](Line& l, std::size_t n) {
       l.add(kHead).add(kTool).add("{\"k\":0");
       std::size_t i = 0;
       for (std::size_t size = 0; size < n; ++i) {
         std::string member = ",\"k" + std::to_string(i) + "\":1";
         l.add(member);
         size += member.size();
       }
       l.add("}}}");
     }},
    {"deep-capped", [](Line& l, std::size_t n) {
       // As deep as the cap lets through inside the event, again and again.
       const std::string nest = std::string(120, '[') + std::string(120, ']');
       l.add(kHead).add(kTool).add("[").add(nest).repeat("," + nest, n).add("]}}");
     }},
    {"many-empty-objects",
     [](Line& l, std::size_t n) { l.add(kHead).add(kTool).add("[{}").repeat(",{}", n).add("]}}"); }},
};

long max_rss_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// User and system time: on a shared machine the wall time also counts waiting for a core.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// In the child: builds the line, decodes it, and prints one row.
[[noreturn]] void run(const Shape& shape, std::size_t bytes) {
  ::alarm(600);
  Line line(bytes);
  shape.make(line, bytes);
  const double line_mb = double(line.text().size()) / 1e6;
  const long before_kb = max_rss_kb();
  auto start = Clock::now();
  double cpu = cpu_seconds();
  std::string copy;
  auto event = shape.floor ? std::unexpected(std::string()) : vesh::AgentEvent::from_line(line.text());
  if (shape.floor) copy = line.text();
  const double decode_s = seconds_since(start);
  const double decode_cpu = cpu_seconds() - cpu;
  const long decode_kb = max_rss_kb() - before_kb;
  std::string outcome;
  double to_line_cpu = 0;
  if (shape.floor) {
    outcome = "a plain copy, for scale";
  } else if (event) {
    // An event kept is written out again when stored or shown.
    std::string().swap(line.text());
    cpu = cpu_seconds();
    std::string again = event->to_line();
    to_line_cpu = cpu_seconds() - cpu;
    outcome = "taken, " + std::to_string(again.size() / 1'000'000) + " MB again";
  } else {
    outcome = "refused (" + std::to_string(event.error().size()) + " B): " + event.error().substr(0, 60);
  }
  const long total_kb = max_rss_kb() - before_kb;
  std::printf("%-24s %8.1f %8.3f %8.3f %9.1f %8.3f %9.1f  %s\n", shape.name, line_mb, decode_s, decode_cpu,
              double(decode_kb) / 1024, to_line_cpu, double(total_kb) / 1024, outcome.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  std::vector<std::string> wanted(argv + std::min(argc, 2), argv + argc);
  // Peaks are beyond the line's own memory; the second one counts writing the event out again too.
  std::printf("%-24s %8s %8s %8s %9s %8s %9s  %s\n", "shape", "line MB", "wall s", "cpu s", "+peak MB", "out cpu",
              "+peak MB", "outcome");
  std::fflush(stdout);
  for (const Shape& shape : kShapes) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), shape.name) == wanted.end()) continue;
    pid_t pid = ::fork();
    if (pid == 0) run(shape, mb * 1'000'000);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::printf("%-24s did not finish (%s)\n", shape.name,
                  WIFSIGNALED(status) ? ::strsignal(WTERMSIG(status)) : "failed");
  }
  return 0;
}
