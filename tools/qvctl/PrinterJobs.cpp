#include "PrinterJobs.h"

#include "PortDiscovery.h"
#include "Spooler.h"
#include "base/TextUtil.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::ctl {
namespace {

// The PrinterKey of each printer, asked of CUPS for at most `jobs` printers
// at once: a CUPS server that does not answer costs one time-out, not one
// per queue.
std::vector<std::string> PrinterKeys(const std::vector<std::string>& printers, std::size_t jobs) {
  std::vector<std::string> keys(printers.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < printers.size();) keys[i] = PrinterKey(printers[i]);
  };
  std::vector<std::jthread> workers;
  for (std::size_t k = 0; k < std::min(jobs, printers.size()); ++k) workers.emplace_back(worker);
  workers.clear();  // joins them
  return keys;
}

// The printers' indices, a list per printer behind them, in the order each
// printer was first named.
std::vector<std::vector<std::size_t>> GroupByPrinter(const std::vector<std::string>& printers, std::size_t jobs) {
  const std::vector<std::string> printerKeys = PrinterKeys(printers, jobs);
  std::vector<std::string> keys;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    const std::string& key = printerKeys[i];
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at != keys.end()) {
      groups[static_cast<std::size_t>(at - keys.begin())].push_back(i);
    } else {
      keys.push_back(key);
      groups.push_back({i});
    }
  }
  return groups;
}

// The printers of one ForEachPrinter: each one's output and whether it is
// done. The workers fill them, the caller's thread waits for them in order.
class Board {
 public:
  explicit Board(std::size_t printers) : m_outputs(printers), m_done(printers, false), m_errors(printers) {}

  PrinterOutput& OutputOf(std::size_t i) { return m_outputs[i]; }
  void Done(std::size_t i, std::exception_ptr error) {
    std::lock_guard lock(m_mutex);
    m_done[i] = true;
    m_errors[i] = std::move(error);
    m_changed.notify_all();
  }
  // Waits until printer i is done; what its work threw, if anything.
  std::exception_ptr WaitFor(std::size_t i) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_done[i]; });
    return m_errors[i];
  }

 private:
  // Each output is written by one worker only, and read by the caller's
  // thread only after Done for it (the mutex orders the two).
  std::vector<PrinterOutput> m_outputs;
  std::mutex m_mutex;  // guards m_done and m_errors
  std::condition_variable m_changed;
  std::vector<bool> m_done;
  std::vector<std::exception_ptr> m_errors;
};

std::exception_ptr RunCaught(const std::function<void(std::size_t, Output&)>& work, std::size_t i, Output& out) {
  try {
    work(i, out);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void OneAfterAnother(Output& out, std::size_t count, const std::function<void(std::size_t, Output&)>& work,
                     const std::function<void(std::size_t)>& done) {
  std::exception_ptr first;
  for (std::size_t i = 0; i < count; ++i) {
    std::exception_ptr error = RunCaught(work, i, out);
    if (error && !first) first = error;
    if (!error) done(i);
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace

std::vector<std::string> NamedOnce(Output& out, const std::vector<std::string>& printers) {
  std::vector<std::string> once;
  for (const std::string& name : printers) {
    const auto same = [&](const std::string& n) { return EqualsNoCase(n, name); };
    if (std::find_if(once.begin(), once.end(), same) == once.end()) {
      once.push_back(name);
    } else {
      out.PrinterMessage(name, "named more than once; worked on once");
    }
  }
  return once;
}

std::size_t JobCount(const Args& a, std::size_t printers) {
  if (!a.Jobs) return std::clamp<std::size_t>(printers, 1, kDefaultMostJobs);
  const std::string& text = *a.Jobs;
  std::size_t jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (!digitsOnly || error != std::errc() || end != text.data() + text.size() || jobs == 0)
    throw EUsage("--jobs takes a whole number from 1, not \"" + text + "\"");
  return jobs;
}

std::string PrinterKey(const std::string& queue) {
  std::string port;
  bool online = false;
  if (GetPrinterPort(GetSpooler(), queue, port, online) && !port.empty()) return "port " + port;
  std::string name = queue;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return "queue " + name;
}

void ForEachPrinter(Output& out, const std::vector<std::string>& printers, std::size_t jobs,
                    const std::function<void(std::size_t, Output&)>& work,
                    const std::function<void(std::size_t)>& done) {
  if (jobs <= 1 || printers.size() <= 1) return OneAfterAnother(out, printers.size(), work, done);
  const std::vector<std::vector<std::size_t>> groups = GroupByPrinter(printers, jobs);
  Board board(printers.size());
  std::atomic<std::size_t> nextGroup{0};
  const auto worker = [&] {
    for (std::size_t g; (g = nextGroup.fetch_add(1)) < groups.size();)
      for (std::size_t i : groups[g]) board.Done(i, RunCaught(work, i, board.OutputOf(i)));
  };
  std::exception_ptr first;
  {
    // Declared last, so joined first: no worker outlives the board.
    std::vector<std::jthread> workers;
    for (std::size_t k = 0; k < std::min(jobs, groups.size()); ++k) workers.emplace_back(worker);
    for (std::size_t i = 0; i < printers.size(); ++i) {
      std::exception_ptr error = board.WaitFor(i);
      board.OutputOf(i).ReleaseInto(out);
      if (error && !first) first = error;
      if (!error) done(i);
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace qv::ctl
