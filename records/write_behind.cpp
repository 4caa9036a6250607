/*
 * Overlaps building a file with writing it. Hand swaps the caller's full buffer into pending_ and
 * gives back spare_. Run, on its own thread, takes pending_, appends it to the AtomicFileWriter
 * and parks the used buffer as spare_; one mutex and one condition variable guard all of this
 * state. ok_ records the first failed append, and Finish sets finishing_ and then joins the
 * thread.
 */
#include "records/write_behind.h"

#include <system_error>

namespace zentrova {

WriteBehind::WriteBehind(AtomicFileWriter& file) : file_(file) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: Hand writes each piece itself.
  }
}

// Finish joins only a joinable thread, so running it again after an explicit Finish does nothing
// more.
WriteBehind::~WriteBehind() { Finish(); }

bool WriteBehind::Hand(std::string& buffer, size_t used) {
  if (!thread_.joinable()) {
    std::lock_guard lock(mutex_);
    ok_ = ok_ && file_.Append(std::string_view(buffer.data(), used));
    return ok_;
  }
  std::unique_lock lock(mutex_);
  // Waiting until the thread has taken the previous piece keeps at most one piece pending.
  changed_.wait(lock, [&] { return !hasPending_; });
  if (!ok_) return false;
  const size_t size = buffer.size();
  pending_.swap(buffer);
  pendingUsed_ = used;
  hasPending_ = true;
  changed_.notify_all();
  // A buffer the thread has written, or a new one while two are still out.
  buffer.swap(spare_);
  lock.unlock();
  // spare_ stays empty until the thread has returned a buffer, so the buffer is grown to the size
  // that was handed over.
  if (buffer.size() < size) buffer.assign(size, '\0');
  return true;
}

bool WriteBehind::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return ok_;
}

void WriteBehind::Run() {
  std::string piece;
  for (;;) {
    size_t used = 0;
    bool stillOk = true;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return hasPending_ || finishing_; });
      // Pending work is taken before finishing_ can end the loop, so Finish never drops the last
      // piece handed over.
      if (!hasPending_) return;
      piece.swap(pending_);
      used = pendingUsed_;
      hasPending_ = false;
      stillOk = ok_;
    }
    changed_.notify_all();
    const bool written = stillOk && file_.Append(std::string_view(piece.data(), used));
    std::lock_guard lock(mutex_);
    if (!written) ok_ = false;
    // The larger buffer is kept as the spare, so later pieces need no new allocation.
    if (spare_.size() < piece.size()) spare_.swap(piece);
  }
}

bool WriteFileAsBuilt(const std::filesystem::path& path, WriteDurability durability,
                      const std::function<void(ByteWriter&)>& build, std::string* error) {
  constexpr size_t kPiece = size_t{1} << 20;
  AtomicFileWriter file(path, 0644, durability);
  if (!file.ok()) return file.Commit(error);
  {
    // The inner scope destroys, and so joins, the writer thread before Commit looks at the file.
    WriteBehind behind(file);
    std::string buffer;
    ByteWriter writer(buffer, kPiece, [&](std::string& full, size_t used) { return behind.Hand(full, used); });
    build(writer);
    writer.Finish();
    behind.Finish();
  }
  // A piece that failed abandoned the file: the commit then fails and says why.
  return file.Commit(error);
}

}  // namespace zentrova
