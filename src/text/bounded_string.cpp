/*
 * Builds new values from byte views and splits DOS paths, leaving it to BoundedString to cut what
 * exceeds a capacity.
 */
#include "text/bounded_string.h"

namespace tridicka {

String Substring(std::string_view value, int pos, int count) {
  if (pos < 1) pos = 1;
  const int length = static_cast<int>(value.size());
  if (pos > length || count < 1) return {};
  // With length 5 and pos 4 two bytes remain, so a count of 10 becomes 2.
  const int available = length - pos + 1;
  return String(
      value.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(count < available ? count : available)));
}

String Concat(std::string_view a, std::string_view b) {
  String result(a);
  // After 250 bytes of `a`, only 5 of `b` fit.
  const std::size_t room = static_cast<std::size_t>(kMaxLength - result.Length());
  const std::size_t n = b.size() < room ? b.size() : room;
  std::memcpy(result.Data() + result.Length(), b.data(), n);
  result.SetLength(result.Length() + static_cast<int>(n));
  return result;
}

String UpCase(std::string_view value) {
  String result(value);
  char* d = result.Data();
  for (int i = 0; i < result.Length(); ++i) d[i] = UpCase(d[i]);
  return result;
}

void SplitPath(const PathString& path, DirString& dir, NameString& name, ExtString& ext) {
  const std::string_view p = path;
  std::size_t rest = p.size();  // index just past the separator, 0 when none
  while (rest > 0 && p[rest - 1] != '\\' && p[rest - 1] != ':') --rest;
  dir = p.substr(0, rest);
  const std::string_view tail = p.substr(rest);
  const std::size_t dot = tail.find('.');
  name = tail.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view{} : tail.substr(dot);
}

}  // namespace tridicka
