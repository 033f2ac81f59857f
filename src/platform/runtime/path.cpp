#include "platform/runtime/path.h"

DosPathParts SplitDosPath(const PString& path) {
  std::string_view v = path.view();
  std::size_t cut = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] == '\\' || v[i] == '/' || v[i] == ':') cut = i + 1;
  DosPathParts parts;
  parts.Directory = PString(v.substr(0, cut));
  std::string_view rest = v.substr(cut);
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) {
    parts.Name = PString(rest);
  } else {
    parts.Name = PString(rest.substr(0, dot));
    parts.Extension = PString(rest.substr(dot));
  }
  return parts;
}

PString UpperCase(const PString& text) {
  PString out = text;
  for (std::size_t i = 0; i < out.size(); ++i) out.at(i) = UpCase(out[i]);
  return out;
}
