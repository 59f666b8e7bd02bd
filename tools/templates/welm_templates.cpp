// welm-templates: regenerates the token tables of every template of the
// core (core/**/*.rs.in into the .rs.inc beside it), or with --check says
// which committed tables differ from what their templates give.
//
//   welm-templates [--check] REPO_ROOT
//
// Exit status: 0 done (or all current), 1 a table differs or a template is
// wrong (named on stderr), 64 usage error.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "templates/template_tables.h"

namespace fs = std::filesystem;

namespace {

bool read(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--check") {
      check = true;
    } else if (root.empty()) {
      root = arg;
    } else {
      root.clear();
      break;
    }
  }
  if (root.empty()) {
    std::cerr << "usage: welm-templates [--check] REPO_ROOT\n";
    return 64;
  }
  std::vector<fs::path> sources;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(fs::path(root) / "core", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 6 && name.compare(name.size() - 6, 6, ".rs.in") == 0) {
      sources.push_back(it->path());
    }
  }
  if (ec || sources.empty()) {
    std::cerr << "welm-templates: no core/**/*.rs.in under " << root << "\n";
    return 1;
  }
  std::sort(sources.begin(), sources.end());
  int status = 0;
  for (const fs::path& source : sources) {
    fs::path table = source;
    table.replace_extension(".inc");
    std::string text, out, error, old;
    if (!read(source, text)) {
      std::cerr << "welm-templates: cannot read " << source.string() << "\n";
      status = 1;
      continue;
    }
    if (!welm::templates::generate_tables(text, source.filename().string(), out, error)) {
      std::cerr << "welm-templates: " << error << "\n";
      status = 1;
      continue;
    }
    const bool current = read(table, old) && old == out;
    if (check) {
      if (!current) {
        std::cerr << "welm-templates: " << table.string() << " is not what "
                  << source.filename().string() << " gives: rerun welm-templates " << root << "\n";
        status = 1;
      }
    } else if (!current) {
      std::ofstream f(table, std::ios::binary);
      f << out;
      if (!f) {
        std::cerr << "welm-templates: cannot write " << table.string() << "\n";
        status = 1;
      }
    }
  }
  return status;
}
