// Builds a big file's bytes in one text whose room is made ahead, so that
// each piece is one plain copy instead of a checked append: the records
// files (snapshot, text and HTML exports) are millions of small pieces.
// A writer given a sink hands its bytes on whenever its buffer fills, so a
// file of any size passes through one small buffer.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace zentrova {

class ByteWriter {
 public:
  // Takes the bytes as they come; false stops the writer's output (the
  // bytes after it are dropped, and Finish reports the failure).
  using Sink = std::function<bool(std::string_view)>;

  // `expected`: the bytes the file will most likely take (room is added when
  // a Reserve asks for more).
  ByteWriter(std::string& out, size_t expected) : out_(out) { out_.assign(expected, '\0'); }
  // Streams through `buffer`, `chunk` bytes at a time, into `sink`.
  ByteWriter(std::string& buffer, size_t chunk, Sink sink) : out_(buffer), sink_(std::move(sink)) {
    out_.assign(chunk, '\0');
  }

  // Makes room for at least `more` further bytes; every Put must be covered.
  void Reserve(size_t more) {
    if (out_.size() - used_ >= more) return;
    if (sink_) {
      Flush();
      if (out_.size() >= more) return;
    }
    out_.resize(std::max(out_.size() * 2, used_ + more));
  }
  void Put(std::string_view piece) {
    std::memcpy(out_.data() + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  void Put(char byte) { out_[used_++] = byte; }

  // Cuts the text to the bytes put into it, or hands the last bytes to the
  // sink. False when the sink refused any bytes.
  bool Finish() {
    if (!sink_) {
      out_.resize(used_);
      return true;
    }
    Flush();
    return sinkOk_;
  }

 private:
  void Flush() {
    if (sinkOk_ && used_ > 0) sinkOk_ = sink_(std::string_view(out_.data(), used_));
    used_ = 0;
  }

  std::string& out_;
  Sink sink_;
  size_t used_ = 0;
  bool sinkOk_ = true;
};

}  // namespace zentrova
