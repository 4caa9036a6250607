// Texts the program shows, written in the source as UTF-8 and held as GBK, so
// the source says what the program shows.
//
// "本次导入"_gbk is that text in GBK. Each distinct text is converted the
// first time it is read and kept for the life of the process (one object for
// the whole program, whichever file reads it); later reads cost a guard check,
// never a conversion.
//
// GbkTextOf<"本次导入"> names such a text as a constant. It needs no load-time
// initialisation, so a header, a table or a constant read while another
// file's statics are still being built never sees an empty text.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/gbk.h"

namespace zentrova {

// The conversion reads a literal's bytes as UTF-8: a build that stores plain
// literals in another charset would convert them twice.
static_assert(std::string_view("中") == "\xE4\xB8\xAD", "plain string literals must be stored as UTF-8");

template <std::size_t N>
struct Utf8Literal {
  char text[N];
  constexpr Utf8Literal(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit by design
  constexpr std::string_view View() const { return {text, N - 1}; }
};

template <Utf8Literal L>
const std::string& operator""_gbk() {
  static const std::string gbk = [] {
    std::string converted = Utf8ToGbk(L.View());
    // A character GBK cannot hold turns into "?": a typing slip in a text.
    assert(std::count(converted.begin(), converted.end(), '?') ==
           std::count(L.View().begin(), L.View().end(), '?'));
    return converted;
  }();
  return gbk;
}

// A named text: reads, compares and appends like the std::string it stands
// for. One type for every text, so tables and choices can mix them.
class GbkText {
 public:
  using Source = const std::string& (*)();
  constexpr explicit GbkText(Source source) : source_(source) {}

  const std::string& str() const { return source_(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  std::size_t size() const { return str().size(); }
  operator const std::string&() const { return str(); }  // NOLINT: stands for the text
  operator std::string_view() const { return str(); }    // NOLINT: stands for the text

  friend bool operator==(const GbkText& a, std::string_view b) { return a.str() == b; }
  friend std::string operator+(const GbkText& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const GbkText& b) { return std::string(a) + b.str(); }

 private:
  Source source_;
};

template <Utf8Literal L>
inline constexpr GbkText GbkTextOf{&operator""_gbk<L>};

}  // namespace zentrova
