/*
 * Holds what the subcommands share: messages on stderr, strict number parsing, the argument
 * walker, the progress bar and JSON quoting. A command loops on TArgs::Next, sorts each argument
 * with IsOption, cuts off any value with OptionName, and calls Value when that option takes one.
 * Next and Value share one position and one pending inline value, so Value must be called right
 * after the Next that returned the option.
 */
#include "cli_common.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace vantrel::cli {

void Error(const std::string& command, const std::string& text) {
  std::fprintf(stderr, "vantrel-cli %s: %s\n", command.c_str(), text.c_str());
}

int UsageError(const std::string& command, const std::string& text) {
  Error(command, text);
  std::fprintf(stderr, "Try 'vantrel-cli %s --help'.\n", command.c_str());
  return kExitUsage;
}

// Accumulates digits after an optional sign. The limit of 18 characters keeps v below 10^18, so
// the int64_t arithmetic cannot overflow before the range check. out is written only on success,
// so a caller's default survives a failure.
bool ParseInt(const std::string& text, int64_t min, int64_t max, int& out) {
  if (text.empty() || text.size() > 18) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < min || v > max) return false;
  out = int(v);
  return true;
}

// std::from_chars ignores the locale, so the decimal point is a dot everywhere, and the fixed
// format refuses exponents such as "1e3". The whole text must be consumed, and the negated range
// test also turns away NaN.
bool ParseDecimal(const std::string& text, double min, double max, double& out) {
  if (text.empty() || text.size() > 32) return false;
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end || !(v >= min && v <= max)) return false;
  out = v;
  return true;
}

std::string OptionName(const std::string& arg) {
  if (arg.rfind("--", 0) == 0) {
    const size_t eq = arg.find('=');
    return eq == std::string::npos ? arg : arg.substr(0, eq);
  }
  return arg.substr(0, 2);
}

bool TArgs::Next(std::string& arg) {
  // An inline value the previous option did not take must not reach the next one.
  hasInline_ = false;
  while (pos_ < args_.size()) {
    arg = args_[pos_++];
    if (!operandsOnly_ && arg == "--") {
      operandsOnly_ = true;
      continue;
    }
    if (IsOption(arg)) {
      if (arg.rfind("--", 0) == 0) {
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
          inlineValue_ = arg.substr(eq + 1);
          hasInline_ = true;
        }
      } else if (arg.size() > 2) {
        inlineValue_ = arg.substr(2);  // "-W100"
        hasInline_ = true;
      }
    }
    return true;
  }
  return false;
}

bool TArgs::Value(const std::string&, std::string& value) {
  if (hasInline_) {
    value = inlineValue_;
    hasInline_ = false;
    return true;
  }
  // Takes the next argument as it stands, even with a leading '-', so "--frame -1" fails in
  // ParseInt's range check and not here.
  if (pos_ >= args_.size()) return false;
  value = args_[pos_++];
  return true;
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

TProgressBar::TProgressBar(bool enabled, std::string label) : enabled_(enabled), label_(std::move(label)) {}

TProgressBar::~TProgressBar() { Finish(); }

void TProgressBar::Update(int done, int total) {
  if (!enabled_ || total <= 0) return;
  constexpr int kWidth = 30;
  // Widened to 64 bits because done * 30 could overflow an int. With total 1000, done 33 gives 0
  // filled cells and 34 gives 1, so the terminal is written only when a cell changes or the work
  // is complete.
  const int filled = int(int64_t(done) * kWidth / total);
  if (filled == lastWidth_ && done != total) return;
  lastWidth_ = filled;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kWidth - filled), '.');
  std::fprintf(stderr, "\r%s [%s] %d/%d", label_.c_str(), bar.c_str(), done, total);
  std::fflush(stderr);
  drawn_ = true;
}

void TProgressBar::Finish() {
  // Makes a second call harmless: commands finish the bar before printing, and the destructor
  // calls this again.
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up do not look like control characters; they pass through
  // unchanged and UTF-8 text stays UTF-8.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace vantrel::cli
