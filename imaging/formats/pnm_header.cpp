// Header readers of the PNM family: the token header of P1-P6 and the keyword lines of P7.
#include "imaging/formats/pnm_header.h"

#include <climits>
#include <cstdint>

namespace vantrel::pnm {

namespace {

// Only short tokens mean anything here; longer ones are read through but not kept whole.
constexpr size_t kMaxTokenChars = 32;
constexpr size_t kMaxCommentChars = 64 * 1024;
// Real P7 headers are a few lines; past this the bytes are taken for something else.
constexpr int64_t kMaxPamHeaderBytes = 1 << 20;

inline bool IsAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string Trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// One line up to its line feed (consumed), at most `keep` characters of it kept. False at the
// end of the stream when not a single character was left.
bool ReadLine(still::TByteSource& src, std::string& line, size_t keep) {
  line.clear();
  int c = src.Get();
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = src.Get())
    if (line.size() < keep) line.push_back(char(c));
  return true;
}

// The kind of a magic token: 1..7 for "P1".."P7", 0 for anything else.
int MagicKind(const std::string& magic) {
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7') return 0;
  return magic[1] - '0';
}

void ReadTokenHeader(still::TByteSource& src, std::vector<std::string>& comments, THeader& h) {
  const bool bitmap = h.kind == 1 || h.kind == 4;
  h.maxval = bitmap ? 1 : 0;
  h.depth = h.kind == 3 || h.kind == 6 ? 3 : 1;
  h.tuple = bitmap ? TTuple::BlackAndWhite : h.depth == 3 ? TTuple::Rgb : TTuple::Grey;
  const int fields = bitmap ? 2 : 3;
  int values[3] = {0, 0, 0};
  std::string token;
  for (int field = 0; field < fields && NextToken(src, token);) {
    if (token[0] == '#') {
      comments.push_back(token.substr(1));
      continue;
    }
    values[field++] = TokenInt(token);
  }
  h.width = values[0];
  h.height = values[1];
  if (!bitmap) h.maxval = values[2];
}

// The tuple type named in a P7 header, and how many samples it has; false for a name we do not know.
bool KnownTuple(const std::string& name, TTuple& tuple, int& depth) {
  struct Named {
    const char* name;
    TTuple tuple;
    int depth;
  };
  static constexpr Named kNames[] = {
      {"BLACKANDWHITE", TTuple::BlackAndWhite, 1}, {"BLACKANDWHITE_ALPHA", TTuple::GreyAlpha, 2},
      {"GRAYSCALE", TTuple::Grey, 1},              {"GRAYSCALE_ALPHA", TTuple::GreyAlpha, 2},
      {"RGB", TTuple::Rgb, 3},                     {"RGB_ALPHA", TTuple::RgbAlpha, 4},
  };
  for (const Named& n : kNames) {
    if (name == n.name) {
      tuple = n.tuple;
      depth = n.depth;
      return true;
    }
  }
  return false;
}

// Reads "KEYWORD value" lines up to ENDHDR. The keywords are case-sensitive, as written by every
// producer; an unknown one means the file is not a PAM image.
void ReadPamHeader(still::TByteSource& src, std::vector<std::string>& comments, THeader& h) {
  h.width = h.height = h.depth = h.maxval = -1;
  std::string tupleName, line;
  const int64_t start = src.Position();
  for (;;) {
    if (src.Position() - start > kMaxPamHeaderBytes) {
      h.failure = TPnmFailure::BadHeader;
      return;
    }
    if (!ReadLine(src, line, kMaxCommentChars)) {
      h.failure = TPnmFailure::NoEndOfHeader;
      return;
    }
    line = Trimmed(line);
    if (line.empty()) continue;
    if (line[0] == '#') {
      comments.push_back(Trimmed(line.substr(1)));
      continue;
    }
    size_t gap = 0;
    while (gap < line.size() && !IsBlank(line[gap])) ++gap;
    const std::string keyword = line.substr(0, gap);
    const std::string value = Trimmed(line.substr(gap));
    if (keyword == "ENDHDR") break;
    if (keyword == "WIDTH") {
      h.width = TokenInt(value);
    } else if (keyword == "HEIGHT") {
      h.height = TokenInt(value);
    } else if (keyword == "DEPTH") {
      h.depth = TokenInt(value);
    } else if (keyword == "MAXVAL") {
      h.maxval = TokenInt(value);
    } else if (keyword == "TUPLTYPE") {
      // Several TUPLTYPE lines make one name, joined by a space.
      if (!tupleName.empty() && !value.empty()) tupleName.push_back(' ');
      tupleName += value;
    } else {
      h.failure = TPnmFailure::BadHeader;
      return;
    }
  }
  if (h.depth <= 0) {
    h.failure = TPnmFailure::BadDepth;
    return;
  }
  int namedDepth = 0;
  if (KnownTuple(tupleName, h.tuple, namedDepth)) {
    if (namedDepth != h.depth) h.failure = TPnmFailure::TupleTypeMismatch;
  } else if (h.depth <= 4) {
    // No tuple type, or one we do not know: the depth alone decides.
    static constexpr TTuple kByDepth[] = {TTuple::Grey, TTuple::GreyAlpha, TTuple::Rgb, TTuple::RgbAlpha};
    h.tuple = kByDepth[h.depth - 1];
  } else {
    h.failure = TPnmFailure::BadDepth;
  }
  // Black and white with more than two levels is read as the grey it then is.
  if (h.tuple == TTuple::BlackAndWhite && h.maxval != 1) h.tuple = TTuple::Grey;
}

}  // namespace

bool NextToken(still::TByteSource& src, std::string& token) {
  token.clear();
  for (;;) {
    int c = src.Get();
    if (c < 0) return false;
    if (c == '#') {
      std::string text;
      while ((c = src.Get()) >= 0 && c != '\n' && c != '\r')
        if (text.size() < kMaxCommentChars) text.push_back(char(c));
      token.push_back('#');
      token += Trimmed(text);
      return true;
    }
    if (IsAlnum(c)) {
      token.push_back(char(c));
      while ((c = src.Get()) >= 0 && IsAlnum(c))
        if (token.size() < kMaxTokenChars) token.push_back(char(c));
      return true;
    }
  }
}

int TokenInt(const std::string& token) {
  if (token.empty() || token.size() >= kMaxTokenChars) return -1;
  int64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return -1;
  }
  return int(v);
}

THeader ReadHeader(still::TByteSource& src, std::vector<std::string>& comments) {
  THeader h;
  std::string token;
  while (NextToken(src, token) && token[0] == '#') comments.push_back(token.substr(1));
  h.kind = MagicKind(token);
  if (h.kind == 0) {
    h.failure = TPnmFailure::NotPnm;
    return h;
  }
  if (h.kind == 7)
    ReadPamHeader(src, comments, h);
  else
    ReadTokenHeader(src, comments, h);
  if (h.failure != TPnmFailure::None) return h;
  if (h.width <= 0 || h.height <= 0)
    h.failure = TPnmFailure::NoSize;
  else if (h.maxval < 1 || h.maxval > 65535)
    h.failure = TPnmFailure::BadMaxval;
  return h;
}

}  // namespace vantrel::pnm
