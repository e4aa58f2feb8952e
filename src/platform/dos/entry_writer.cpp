/*
 * Gathers listing lines in memory and passes them on whenever kChunk is reached; the caller must
 * call Flush after the last one.
 */
#include "platform/dos/entry_writer.h"

namespace mirvadex::platform::dos {

// The extra 128 bytes leave room for the line that crosses kChunk.
EntryWriter::EntryWriter(OutputFile& output) : output_(output) { buffer_.reserve(kChunk + 128); }

void EntryWriter::Add(const ScannedEntry& entry) {
  AppendEntryLine(buffer_, std::string_view(entry.fields, kFieldsLength), entry.directory, entry.size,
                  stamps_.For(entry.modified));
  buffer_ += "\r\n";
  if (!entry.directory) bytes_ += entry.size;
  if (buffer_.size() >= kChunk) Flush();
}

void EntryWriter::Flush() {
  output_.Write(buffer_);
  buffer_.clear();
}

}  // namespace mirvadex::platform::dos
