// The compound-file container (OLE2 / CFB, version 3, 512-byte sectors) that
// holds an Excel 97-2003 workbook stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

// A container with a single stream named `stream_name` (ASCII) holding
// `stream`. Streams under 4096 bytes are padded with zero bytes to 4096 so the
// file needs no mini stream. The bytes depend only on the input (no times);
// sector tables grow into extra (DIFAT) sectors when the stream needs them.
std::string BuildCompoundFile(std::string_view stream_name, std::string_view stream);

// The same container built in place around a stream already in `file`: the
// caller leaves the first kCompoundHeaderSize bytes for the header and puts
// the stream right after them; the header, padding and sector tables are
// then filled in without copying the stream.
constexpr size_t kCompoundHeaderSize = 512;
void FinishCompoundFile(std::string& file, std::string_view stream_name);

// The size of the container around a stream of `stream_size` bytes, for a
// caller that reserves the whole file up front.
size_t CompoundFileSize(size_t stream_size);

// Whether `bytes` begin with the eight bytes every compound file starts with.
bool HasCompoundFileSignature(std::string_view bytes);

// The bytes of the first stream named `stream_name` (ASCII, case-sensitive),
// or nullopt when `file` is not a readable compound file or holds no such
// stream. Every offset and chain is checked against the file's size, so a
// damaged or hostile file gives nullopt, never a read outside it.
std::optional<std::string> ReadCompoundStream(std::string_view file, std::string_view stream_name);
// The same bytes without a copy where the stream's sectors lie one after the
// other in `file` (as writers lay a stream out): a view into `file`, else
// into `copy`, which then holds them.
std::optional<std::string_view> ReadCompoundStreamView(std::string_view file, std::string_view stream_name,
                                                       std::string& copy);

}  // namespace zentrova
