// Session titles from prompts, and project names from working directories.
#include "core/events/location.h"
#include "core/util/text.h"
#include "core/usage/usage.h"

#include <array>

namespace vesh::usage {

namespace {
constexpr std::size_t kTitleChars = 90;

// Prompts the agents write themselves rather than the user.
constexpr std::array<std::string_view, 3> kGeneratedPrefixes = {"# AGENTS.md", "Caveat:",
                                                                "The following is the Codex agent history"};
}  // namespace

std::optional<std::string_view> between(std::string_view s, std::string_view open, std::string_view close) {
  auto start = s.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  // close is sought only after the end of open, so between("<a>x</a>", "<a>", "</a>") gives x.
  auto end = s.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return s.substr(start, end - start);
}

std::string clip(std::string_view s) {
  auto head = text::first_scalars(s, kTitleChars);
  // A text that fits whole comes back unchanged. Otherwise one unit fewer is kept, so the appended
  // ellipsis keeps the title within kTitleChars.
  if (head.size() == s.size()) return std::string(s);
  std::string out(text::first_scalars(s, kTitleChars - 1));
  out += "\u2026";
  return out;
}

std::optional<std::string> title_from(std::string_view prompt) {
  std::string_view t = text::trim(prompt);

  // A slash command is stored as tags; its title is the command as typed.
  if (auto name = between(t, "<command-name>", "</command-name>")) {
    std::string_view args = between(t, "<command-args>", "</command-args>").value_or("");
    std::string joined(text::trim(*name));
    joined += ' ';
    joined += text::trim(args);
    // With no arguments the joined text ends in the added space, and this trim removes it: a bare
    // /clear gives "/clear".
    return clip(text::trim(joined));
  }
  if (t.empty() || t.starts_with('<')) return std::nullopt;
  for (auto prefix : kGeneratedPrefixes)
    if (t.starts_with(prefix)) return std::nullopt;

  // The title is the first line that is neither blank nor a code fence opener. A prompt made only
  // of such lines gives none.
  while (!t.empty()) {
    auto nl = t.find('\n');
    std::string_view line = text::trim(t.substr(0, nl));
    if (!line.empty() && !line.starts_with("```")) return clip(line);
    if (nl == std::string_view::npos) break;
    t.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

std::string folder(std::string_view cwd) { return location::folder_name(std::string(cwd)).value_or("unknown"); }

}  // namespace vesh::usage
