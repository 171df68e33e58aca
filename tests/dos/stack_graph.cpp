/*
 * Finds the greatest stack depth below a root function and the call path that reaches it.
 * add_call_graph fills a StackGraph from GCC's text, add_disassembled_calls adds callees seen in
 * the linked code, and deepest_path searches the result depth first. Frames must be loaded before
 * the disassembly, because an entry in frame is what marks a function as the graph's own.
 * entered_once returns an altered copy of a graph, for a routine whose way back into itself would
 * otherwise count as a cycle.
 */
#include "stack_graph.h"

#include <regex>
#include <sstream>

namespace zed::dos_check {

namespace {
// A title names its function after the object it was made in ("t.cpp:f", "x.ltrans0.o:f"); the
// linked program names it by symbol alone.
std::string symbol_of(const std::string& title) {
  const size_t colon = title.rfind(':');
  return colon == std::string::npos ? title : title.substr(colon + 1);
}
}  // namespace

void add_call_graph(StackGraph& graph, const std::string& ci_text) {
  static const std::regex node(R"re(^node: \{ title: "([^"]+)" label: "([^"]*)")re");
  // The label holds a backslash and the letter n, not a real newline, hence the escaped backslash.
  // A label ending in "\n48 bytes (static)" gives 48 and "static".
  static const std::regex frame(R"re(\\n([0-9]+) bytes \(([a-z,]+)\))re");
  static const std::regex edge(R"re(^edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
  std::istringstream lines(ci_text);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, node)) {
      const std::string title = symbol_of(m[1]), label = m[2];
      std::smatch f;
      // A node without a frame is a function declared here and defined elsewhere.
      if (!std::regex_search(label, f, frame)) continue;
      graph.frame[title] = static_cast<uint32_t>(std::stoul(f[1]));
      const std::string kind = f[2];
      // For plain "dynamic" the printed size is no maximum, so the function is marked and any
      // search that reaches it fails.
      if (kind != "static" && kind != "dynamic,bounded") graph.unbounded.insert(title);
    } else if (std::regex_search(line, m, edge)) {
      graph.callees[symbol_of(m[1])].insert(symbol_of(m[2]));
    }
  }
}

namespace {

struct Search {
  const StackGraph& graph;
  // Finished results, including failures met further down. Without them a function shared by many
  // paths would be searched again for each.
  std::map<std::string, StackBound> done;
  std::set<std::string> on_path;

  StackBound visit(const std::string& function) {
    if (auto d = done.find(function); d != done.end()) return d->second;
    StackBound bound;
    auto frame = graph.frame.find(function);
    // A missing frame is an error, not zero bytes, which would make the bound too small.
    if (frame == graph.frame.end()) {
      bound.error = "no frame size for " + function;
      return bound;
    }
    if (graph.unbounded.count(function)) {
      bound.error = "an unbounded frame in " + function;
      return bound;
    }
    if (!on_path.insert(function).second) {
      bound.error = "a cycle through " + function;
      return bound;
    }
    // The largest callee result, not a sum, since callees return before the next one runs. After a
    // cycle, bytes and path may still hold an earlier callee's values, so error must be tested
    // first.
    StackBound deepest;
    if (auto c = graph.callees.find(function); c != graph.callees.end()) {
      for (const std::string& callee : c->second) {
        if (on_path.count(callee)) {
          deepest.error = "a cycle through " + callee;
          break;
        }
        StackBound below = visit(callee);
        if (!below.error.empty()) {
          deepest = below;
          break;
        }
        if (below.bytes > deepest.bytes) deepest = below;
      }
    }
    // Without this, a second caller of the same function would be reported as a cycle.
    on_path.erase(function);
    bound = deepest;
    if (bound.error.empty()) {
      // With main 10 calling a 20 and b 30, main gets 10 + 30 = 40 and the path main, b.
      bound.bytes += frame->second;
      bound.path.insert(bound.path.begin(), function);
    }
    done[function] = bound;
    return bound;
  }
};

}  // namespace

StackBound deepest_path(const StackGraph& graph, const std::string& root) {
  Search search{graph, {}, {}};
  return search.visit(root);
}

DisassembledCalls add_disassembled_calls(StackGraph& graph, const std::string& objdump_text,
                                         const std::map<uint32_t, std::string>& functions) {
  static const std::regex header(R"re(^([0-9a-f]+) <([^>]+)>:$)re");
  // The mnemonic must follow the address directly, so the listing has to come without instruction
  // bytes. A star marks an indirect target in AT&T syntax.
  static const std::regex call(
      R"re(^ *[0-9a-f]+:\s+(l?call|l?jmp)[a-z]*\s+(\*)?(([0-9a-f]+) <([^>+]+)(\+0x[0-9a-f]+)?>)?.*$)re");
  // By address: objdump may label an address with another symbol of the same value (the
  // linker script's absolute ones), or a place inside a function with the nearest symbol.
  const auto name_at = [&functions](const std::string& hex, const std::string& label) {
    const auto f = functions.find(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    return f == functions.end() ? label : f->second;
  };
  DisassembledCalls found;
  std::istringstream lines(objdump_text);
  std::string line, current;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, header)) {
      current = name_at(m[1], m[2]);
      continue;
    }
    if (current.empty() || !std::regex_match(line, m, call)) continue;
    const bool is_call = m[1].str().find("call") != std::string::npos;
    const bool ours = graph.frame.count(current) != 0;
    if (m[2].matched) {
      // Through a register or memory: the disassembly cannot tell where to.
      if (ours) {
        found.errors.push_back("an indirect call or jump in " + current);
      } else if (is_call) {
        found.outside_indirect[current] += 1;
      }
      continue;
    }
    if (!m[3].matched) continue;
    const auto f = functions.find(static_cast<uint32_t>(std::stoul(m[4], nullptr, 16)));
    // A jump to no function's start stays within the function (or the assembler's code).
    if (!is_call && (f == functions.end() || f->second == current)) continue;
    const std::string target = f == functions.end() ? m[5].str() : f->second;
    if (f == functions.end() && ours) {
      found.errors.push_back(current + " calls " + m[3].str() + ", no function's start");
      continue;
    }
    if (ours) {
      // A function calling itself becomes its own callee here, which the search reports as a
      // cycle.
      graph.callees[current].insert(target);
    } else {
      found.outside_calls[current].insert(target);
    }
  }
  return found;
}

StackGraph entered_once(const StackGraph& graph, const std::string& entry) {
  // The original names stay for other callers. If root calls f, f calls g and E, and E calls f,
  // the path becomes root, f, E, "f in E", "g in E", and ends there.
  StackGraph out = graph;
  const auto inside = [&entry](const std::string& f) { return f + " in " + entry; };
  std::set<std::string> reached;
  std::vector<std::string> todo;
  if (auto c = graph.callees.find(entry); c != graph.callees.end()) {
    todo.assign(c->second.begin(), c->second.end());
  }
  while (!todo.empty()) {
    const std::string f = todo.back();
    todo.pop_back();
    // Expanding a function once makes the walk end even when the calls form a loop.
    if (f == entry || !reached.insert(f).second) continue;
    if (auto c = graph.callees.find(f); c != graph.callees.end()) {
      todo.insert(todo.end(), c->second.begin(), c->second.end());
    }
  }
  const auto copies = [&](const std::string& f) {
    std::set<std::string> to;
    if (auto c = graph.callees.find(f); c != graph.callees.end()) {
      for (const std::string& callee : c->second) {
        if (callee != entry) to.insert(inside(callee));
      }
    }
    return to;
  };
  for (const std::string& f : reached) {
    // A function without a frame gets a copy without one, so the search still fails there.
    if (auto frame = graph.frame.find(f); frame != graph.frame.end()) {
      out.frame[inside(f)] = frame->second;
    }
    if (graph.unbounded.count(f)) out.unbounded.insert(inside(f));
    out.callees[inside(f)] = copies(f);
  }
  out.callees[entry] = copies(entry);
  return out;
}

}  // namespace zed::dos_check
