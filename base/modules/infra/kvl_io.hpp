// I/O unit table: unit numbers name streams. 0 is standard error, 5 standard input,
// 6 standard output; other numbers are files opened through open_unit. Writes go only to
// units the table has open: an unknown unit falls back to standard error and never
// creates a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kvl::io {

inline constexpr int32_t stderr_unit = 0;
inline constexpr int32_t stdin_unit = 5;
inline constexpr int32_t stdout_unit = 6;
inline constexpr int32_t max_unit = 99;

// Files are sequential: writing on a unit opened old or unknown (or after reading from it)
// ends the file after the written text, so an existing file written from its start holds
// only the new text. Appending writes at the end of the file, also with other writers.
enum class OpenStatus {
  replace,  // create, or truncate an existing file
  old,      // the file must exist; position at its start
  append,   // the file must exist; position at its end
  unknown,  // open an existing file at its start, or create it
};
enum class Access { read, write, readwrite };

// Connects `unit` to the file `path`. A unit already connected is closed first; the standard
// units cannot be reconnected. Returns the I/O status: 0 on success, otherwise a positive
// code (the system's error number; EINVAL for a standard unit or one outside 0..99,
// EISDIR for a folder).
int32_t open_unit(int32_t unit, std::string_view path, OpenStatus status, Access access = Access::readwrite);
// Closes a unit opened through open_unit; the standard units are only flushed. Returns the status.
int32_t close_unit(int32_t unit);
bool is_open(int32_t unit);
// The lowest unit number in [first, min(last, 99)] that is not connected, or -1 when there
// is none.
int32_t free_unit(int32_t first = 10, int32_t last = max_unit);

// The stream behind a unit, ready for writing (standard error for an unknown or input-only
// unit).
std::FILE* out_stream(int32_t unit);
// The stream behind a unit, ready for reading (standard input for unit 5), or nullptr when
// the unit is not open for reading. Block readers take their text from it directly.
std::FILE* in_stream(int32_t unit);
// Writes `text` as is, or as one record followed by a newline.
void write(int32_t unit, std::string_view text);
void write_line(int32_t unit, std::string_view line);
void flush(int32_t unit);
// Reads one record (without its newline). Returns the I/O status: 0 read, -1 end of file,
// a positive code on error or when the unit is not open for reading.
int32_t read_line(int32_t unit, std::string& line);

}  // namespace kvl::io
