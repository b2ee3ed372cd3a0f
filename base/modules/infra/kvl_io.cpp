#include "base/modules/infra/kvl_io.hpp"

#include <cerrno>
#include <map>

namespace kvl::io {
namespace {

struct Connection {
  std::FILE* fp = nullptr;
  bool readable = false;
  bool writable = false;
};

std::map<int32_t, Connection>& table() {
  static std::map<int32_t, Connection> t;
  return t;
}

bool standard(int32_t unit) { return unit == stderr_unit || unit == stdin_unit || unit == stdout_unit; }

const Connection* find(int32_t unit) {
  auto& t = table();
  auto it = t.find(unit);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

int32_t open_unit(int32_t unit, std::string_view path, OpenStatus status, Access access) {
  if (standard(unit) || unit < 0 || unit > max_unit) return EINVAL;
  close_unit(unit);
  const std::string name(path);
  const char* mode = nullptr;
  bool must_exist = status == OpenStatus::old || status == OpenStatus::append;
  if (must_exist || status == OpenStatus::unknown) {
    std::FILE* probe = std::fopen(name.c_str(), "r");
    if (probe) {
      std::fclose(probe);
    } else if (must_exist) {
      return errno != 0 ? errno : ENOENT;
    } else {
      must_exist = false;
    }
  }
  switch (status) {
    case OpenStatus::replace:
      mode = access == Access::read ? "w+" : (access == Access::write ? "w" : "w+");
      break;
    case OpenStatus::append:
      mode = access == Access::read ? "r" : "a+";
      break;
    case OpenStatus::old:
      mode = access == Access::read ? "r" : "r+";
      break;
    case OpenStatus::unknown:
      mode = access == Access::read ? "r" : (must_exist ? "r+" : "w+");
      break;
  }
  errno = 0;
  std::FILE* fp = std::fopen(name.c_str(), mode);
  if (!fp) return errno != 0 ? errno : EIO;
  table()[unit] = Connection{fp, access != Access::write, access != Access::read};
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
  int rc = std::fclose(it->second.fp);
  t.erase(it);
  return rc == 0 ? 0 : EIO;
}

bool is_open(int32_t unit) { return standard(unit) || find(unit) != nullptr; }

int32_t free_unit(int32_t first, int32_t last) {
  for (int32_t u = first; u <= last; ++u)
    if (!is_open(u)) return u;
  return -1;
}

std::FILE* out_stream(int32_t unit) {
  if (unit == stdout_unit) return stdout;
  if (unit == stderr_unit) return stderr;
  const Connection* c = find(unit);
  if (c && c->writable) return c->fp;
  return stderr;
}

void write(int32_t unit, std::string_view text) {
  std::FILE* fp = out_stream(unit);
  std::fwrite(text.data(), 1, text.size(), fp);
}

void write_line(int32_t unit, std::string_view line) {
  std::FILE* fp = out_stream(unit);
  std::fwrite(line.data(), 1, line.size(), fp);
  std::fputc('\n', fp);
}

void flush(int32_t unit) { std::fflush(out_stream(unit)); }

int32_t read_line(int32_t unit, std::string& line) {
  std::FILE* fp = nullptr;
  if (unit == stdin_unit) {
    fp = stdin;
  } else if (const Connection* c = find(unit); c && c->readable) {
    fp = c->fp;
  }
  if (!fp) return EBADF;
  line.clear();
  char buf[4096];
  bool any = false;
  while (std::fgets(buf, sizeof buf, fp)) {
    any = true;
    std::string_view chunk(buf);
    if (!chunk.empty() && chunk.back() == '\n') {
      chunk.remove_suffix(1);
      line.append(chunk);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return 0;
    }
    line.append(chunk);
  }
  if (std::ferror(fp)) return EIO;
  return any ? 0 : -1;
}

}  // namespace kvl::io
