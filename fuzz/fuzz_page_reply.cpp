// A printer's page reply parsed into the items of every page of the QA-210
// menu. The reply is handed over in a block of exactly its size (libFuzzer and
// the replay both do that), so a read past the reply is reported.
#include "FuzzSupport.h"
#include "MenuModel.h"

#include <cstdint>
#include <memory>

namespace {

qvfuzz::NullReporter g_reporter;
qv::MenuModel* g_model = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::LoadSessionTexts();
  g_model = new qv::MenuModel;  // lives as long as the process
  g_model->SetFaultReporter(&g_reporter);
  g_model->LoadAllFromFile(QV_FUZZ_MENU);
  QV_FUZZ_CHECK(g_model->GetItemLength(qv::kPageBase) > 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // callers read at most 4096 bytes
  const auto n = static_cast<std::int32_t>(size);

  static const std::uint8_t kPages[] = {qv::kPageAdvance,  qv::kPageBaseItemDialog,
                                        qv::kPageMaintenance, qv::kPageBase,
                                        qv::kPageBaseReport, qv::kPageCustom1,
                                        qv::kPageCustom2, qv::kPageCard, 7};
  for (std::uint8_t page : kPages) g_model->StorePageValues(data, n, page);

  const int at = g_model->FindReturnPrefix(data, n);
  QV_FUZZ_CHECK(at >= -1 && at < (n > 0 ? n : 1));
  if (at >= 0) g_model->StorePageValues(data + at, n - at, qv::kPageBase);
  return 0;
}
