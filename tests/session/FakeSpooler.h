// A spooler that knows the queues a test gives it.
#pragma once

#include "Spooler.h"

#include <map>

namespace qvtest {

class FakeSpooler : public qv::ISpooler {
 public:
  std::map<std::string, qv::SpoolerPrinterInfo> queues;
  std::vector<std::pair<std::string, std::string>> jobs;  // queue, data

  std::optional<qv::SpoolerPrinterInfo> GetPrinterInfo(const std::string& name) override {
    auto it = queues.find(name);
    if (it == queues.end()) return std::nullopt;
    return it->second;
  }
  bool SubmitRawJob(const std::string& name, std::string_view data, const std::string&) override {
    if (!queues.count(name)) return false;
    jobs.emplace_back(name, std::string(data));
    return true;
  }
};

}  // namespace qvtest
