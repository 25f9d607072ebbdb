/*
 * Keeps one pointer to the installed sink; while it is null, callers get a fallback built on first
 * use, which prints caption and text but drops the kind.
 */
#include "Messages.h"

#include <iostream>

namespace qv {
namespace {

class TStderrMessages final : public IUserMessages {
 public:
  void ShowMessage(TMessageKind, const std::string& caption, const std::string& text) override {
    std::cerr << caption << ": " << text << std::endl;
  }
};

IUserMessages* g_pSink = nullptr;

}  // namespace

IUserMessages& UserMessages() {
  static TStderrMessages stderrSink;
  return g_pSink ? *g_pSink : stderrSink;
}

void SetUserMessages(IUserMessages* sink) { g_pSink = sink; }

}  // namespace qv
