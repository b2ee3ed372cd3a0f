#include "korvel/base/modules/infra/kvl_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace kvl::io {
namespace {

struct Connection {
  std::FILE* fp = nullptr;
  bool readable = false;
  bool writable = false;
  bool appending = false;
  // A sequential write ends the file: the first write after the open (or after a read)
  // cuts off whatever followed the current position.
  bool truncate_pending = false;
  bool last_was_read = false;
};

// Never destroyed, so that writes from other static destructors still find their units;
// the C library flushes and closes the streams at exit.
std::map<int32_t, Connection>& table() {
  static auto* t = new std::map<int32_t, Connection>;
  return *t;
}

bool standard(int32_t unit) { return unit == stderr_unit || unit == stdin_unit || unit == stdout_unit; }

Connection* find(int32_t unit) {
  auto& t = table();
  auto it = t.find(unit);
  return it == t.end() ? nullptr : &it->second;
}

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// open(2) flags and the matching stdio mode for a status and an access.
struct OpenMode {
  int flags;
  const char* mode;
};

OpenMode open_mode(OpenStatus status, Access access) {
  const bool rd = access != Access::write, wr = access != Access::read;
  int flags = O_CLOEXEC | (rd && wr ? O_RDWR : (wr ? O_WRONLY : O_RDONLY));
  switch (status) {
    case OpenStatus::replace:
      // Truncation needs write permission on the descriptor, also for a read-only unit.
      return {O_CLOEXEC | O_RDWR | O_CREAT | O_TRUNC, "r+"};
    case OpenStatus::old:
      break;
    case OpenStatus::append:
      if (wr) return {flags | O_APPEND, rd ? "a+" : "a"};
      break;
    case OpenStatus::unknown:
      flags |= O_CREAT;
      break;
  }
  return {flags, rd && wr ? "r+" : (wr ? "w" : "r")};
}

}  // namespace

int32_t open_unit(int32_t unit, std::string_view path, OpenStatus status, Access access) {
  if (standard(unit) || unit < 0 || unit > max_unit) return EINVAL;
  close_unit(unit);
  const std::string name(path);
  const OpenMode m = open_mode(status, access);
  errno = 0;
  const int fd = ::open(name.c_str(), m.flags, 0666);
  if (fd < 0) return error_or(EIO);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int rc = S_ISDIR(st.st_mode) ? EISDIR : error_or(EIO);
    ::close(fd);
    return rc;
  }
  std::FILE* fp = ::fdopen(fd, m.mode);
  if (!fp) {
    const int rc = error_or(EIO);
    ::close(fd);
    return rc;
  }
  Connection c;
  c.fp = fp;
  c.readable = access != Access::write;
  c.writable = access != Access::read;
  c.appending = status == OpenStatus::append;
  c.truncate_pending = c.writable && (status == OpenStatus::old || status == OpenStatus::unknown);
  if (c.appending) std::fseek(fp, 0, SEEK_END);
  table()[unit] = c;
  return 0;
}

int32_t close_unit(int32_t unit) {
  if (standard(unit)) {
    flush(unit);
    return 0;
  }
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return 0;
  errno = 0;
  const int rc = std::fclose(it->second.fp);
  t.erase(it);
  return rc == 0 ? 0 : error_or(EIO);
}

bool is_open(int32_t unit) { return standard(unit) || find(unit) != nullptr; }

int32_t free_unit(int32_t first, int32_t last) {
  for (int32_t u = first < 0 ? 0 : first; u <= last && u <= max_unit; ++u)
    if (!is_open(u)) return u;
  return -1;
}

std::FILE* out_stream(int32_t unit) {
  if (unit == stdout_unit) return stdout;
  if (unit == stderr_unit) return stderr;
  Connection* c = find(unit);
  if (!c || !c->writable) return stderr;
  if (c->last_was_read) std::fseek(c->fp, 0, SEEK_CUR);  // stdio needs a seek between read and write
  c->last_was_read = false;
  if (c->truncate_pending) {
    std::fflush(c->fp);
    const off_t at = ::ftello(c->fp);
    // A file that cannot be cut (a device, a pipe) is written on as it is.
    const int cut = at >= 0 ? ::ftruncate(::fileno(c->fp), at) : -1;
    (void)cut;
    c->truncate_pending = false;
  }
  return c->fp;
}

void write(int32_t unit, std::string_view text) {
  std::FILE* fp = out_stream(unit);
  std::fwrite(text.data(), 1, text.size(), fp);
}

void write_line(int32_t unit, std::string_view line) {
  std::FILE* fp = out_stream(unit);
  // The line and its end in one write: on an unbuffered stream that several processes share
  // (standard error under mpiexec), another process's output cannot land inside the line.
  char buf[512];
  if (line.size() < sizeof buf) {
    std::memcpy(buf, line.data(), line.size());
    buf[line.size()] = '\n';
    std::fwrite(buf, 1, line.size() + 1, fp);
    return;
  }
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  std::fwrite(whole.data(), 1, whole.size(), fp);
}

void flush(int32_t unit) {
  if (unit == stdout_unit) {
    std::fflush(stdout);
  } else if (const Connection* c = find(unit); c && c->writable) {
    std::fflush(c->fp);
  } else {
    std::fflush(stderr);
  }
}

std::FILE* in_stream(int32_t unit) {
  if (unit == stdin_unit) return stdin;
  Connection* c = find(unit);
  if (!c || !c->readable) return nullptr;
  if (!c->last_was_read) std::fflush(c->fp);  // stdio needs a flush between write and read
  c->last_was_read = true;
  c->truncate_pending = c->writable && !c->appending;
  return c->fp;
}

int32_t read_line(int32_t unit, std::string& line) {
  line.clear();
  std::FILE* fp = in_stream(unit);
  if (!fp) return EBADF;
  char* buf = nullptr;
  std::size_t cap = 0;
  errno = 0;
  const ssize_t n = ::getline(&buf, &cap, fp);
  int32_t rc = 0;
  if (n < 0) {
    rc = std::ferror(fp) ? error_or(EIO) : -1;
  } else {
    std::size_t len = static_cast<std::size_t>(n);
    if (len > 0 && buf[len - 1] == '\n') --len;
    if (len > 0 && buf[len - 1] == '\r') --len;
    line.assign(buf, len);
  }
  std::free(buf);
  return rc;
}

}  // namespace kvl::io
