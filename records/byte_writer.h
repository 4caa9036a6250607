// Builds a big file's bytes in one text whose room is made ahead, so that
// each piece is one plain copy instead of a checked append: the records
// files (snapshot, text and HTML exports) are millions of small pieces.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace zentrova {

class ByteWriter {
 public:
  // `expected`: the bytes the file will most likely take (room is added when
  // a Reserve asks for more).
  ByteWriter(std::string& out, size_t expected) : out_(out) { out_.assign(expected, '\0'); }

  // Makes room for at least `more` further bytes; every Put must be covered.
  void Reserve(size_t more) {
    if (out_.size() - used_ < more) out_.resize(std::max(out_.size() * 2, used_ + more));
  }
  void Put(std::string_view piece) {
    std::memcpy(out_.data() + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  void Put(char byte) { out_[used_++] = byte; }

  // Cuts the text to the bytes put into it.
  void Finish() { out_.resize(used_); }

 private:
  std::string& out_;
  size_t used_ = 0;
};

}  // namespace zentrova
