// Writes a big file on a thread of its own while the caller builds the next
// piece: the caller fills one buffer, hands it over and gets an empty one
// back, so building and the system's copying run side by side.
// `list_records_bench --only machinery` (the text export's pieces written
// behind against the same pieces written in turn, synced): 0.44-0.49 x the
// time at 1,000,000 rows (294 MB).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/file_io.h"
#include "records/byte_writer.h"

namespace zentrova {

class WriteBehind {
 public:
  // Every piece goes to `file`, in order; `file` must outlive Finish().
  explicit WriteBehind(AtomicFileWriter& file);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();

  // Takes the first `used` bytes of `buffer` and leaves in `buffer` one to
  // fill next, at least as long as the one given. False once a piece could
  // not be written (later pieces are dropped).
  bool Hand(std::string& buffer, size_t used);
  // Waits until every piece handed over is written; false when any failed.
  bool Finish();

 private:
  void Run();

  AtomicFileWriter& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;  // handed over, not yet taken by the thread
  size_t pendingUsed_ = 0;
  bool hasPending_ = false;
  std::string spare_;  // written, ready to be filled again
  bool finishing_ = false;
  bool ok_ = true;
  std::thread thread_;  // not joinable when it could not be started: pieces are then written at once
};

// Writes the file whose bytes `build` puts into the writer it is given, as
// they are built: a megabyte at a time, each full piece written on a thread
// of its own while the next is built, so a big file never stands whole in
// memory. The file takes its name only when every piece was written, as
// with WriteWholeFile; false, with `error` filled, otherwise.
bool WriteFileAsBuilt(const std::filesystem::path& path, WriteDurability durability,
                      const std::function<void(ByteWriter&)>& build, std::string* error = nullptr);

}  // namespace zentrova
