#include "ApplyChanges.h"

#include "GlobalStrings.h"
#include "ItemNames.h"
#include "PrinterProfile.h"

namespace qv {
namespace {

// The changes still to be sent, each with the index of its outcome.
struct Pending {
  std::vector<ValueChange> Changes;
  std::vector<std::size_t> Outcome;
};

// The printer's values before the write. False when it cannot be read:
// nothing is sent then.
bool ReadValuesBefore(PrinterSession& session, ApplyReport& r) {
  std::vector<std::uint8_t> pages;
  for (const ChangeOutcome& o : r.Outcomes) pages.push_back(o.Change.Ref.Page);
  if (!ReadPages(session, pages)) {
    r.Failed = true;
    r.Error = OneLineText(g_GlobalString.PrinterStatusError);
    r.Notes.push_back(r.Error);
    for (ChangeOutcome& o : r.Outcomes) o.Status = ChangeStatus::NotSent;
    return false;
  }
  for (ChangeOutcome& o : r.Outcomes) o.From = session.Current(o.Change.Ref.Page, o.Change.Ref.Index);
  return true;
}

// Marks what the printer already holds as skipped; the rest is pending.
Pending SkipWhatIsHeld(const MenuModel& model, ApplyReport& r) {
  Pending pending;
  for (std::size_t i = 0; i < r.Outcomes.size(); ++i) {
    ChangeOutcome& o = r.Outcomes[i];
    if (HoldsValue(model, o.Change.Ref, o.From, o.Change.Value)) {
      o.Status = ChangeStatus::Skipped;
      continue;
    }
    pending.Changes.push_back(o.Change);
    pending.Outcome.push_back(i);
  }
  return pending;
}

void WriteFailed(const PrinterSession& session, ApplyReport& r) {
  r.Failed = true;
  r.Error = OneLineText(session.Route() == SettingsRoute::Raw ? g_GlobalString.SetPrinterFailRetry
                                                              : g_GlobalString.SetPrinterFail);
  r.Notes.push_back(r.Error);
}

// Sends the pending changes' commands in order (none on a dry run, none
// after one that failed); the indices of the outcomes sent.
std::vector<std::size_t> SendCommands(PrinterSession& session, const Pending& pending, bool dryRun,
                                      ApplyReport& r) {
  bool failed = false;
  std::vector<std::size_t> sent;
  for (const ChangeCommand& command : ComposeCommands(session.Model(), pending.Changes)) {
    CommandSent record;
    record.Data = HexStrToBytes(command.Hex);
    ChangeStatus status;
    if (dryRun) {
      status = ChangeStatus::WouldSend;
    } else if (failed) {
      status = ChangeStatus::NotSent;
    } else if ((record.Sent = session.Send(record.Data))) {
      status = ChangeStatus::Sent;
    } else {
      status = ChangeStatus::Failed;
      failed = true;
      WriteFailed(session, r);
    }
    for (std::size_t k : command.Changes) {
      const std::size_t i = pending.Outcome[k];
      record.Outcomes.push_back(i);
      r.Outcomes[i].Status = status;
      if (record.Sent) sent.push_back(i);
    }
    r.Commands.push_back(std::move(record));
  }
  return sent;
}

// A route that cannot read: what was sent stays unconfirmed.
void CannotConfirm(const PrinterSession& session, const std::vector<std::size_t>& sent, ApplyReport& r) {
  for (std::size_t i : sent) r.Outcomes[i].Status = ChangeStatus::Unconfirmed;
  r.Unconfirmed = true;
  r.Notes.push_back("sent as " + session.RouteText() +
                    ": the printer cannot be read back there, so the values are not confirmed");
}

// Reads the pages written once more; false when one of them fails.
bool ReadBack(PrinterSession& session, const std::vector<std::size_t>& sent, const ApplyReport& r) {
  session.PauseBeforeRead();
  std::vector<std::uint8_t> pages;
  for (std::size_t i : sent) pages.push_back(r.Outcomes[i].Change.Ref.Page);
  return ReadPages(session, pages);
}

// Confirms each value sent by the value read back.
void Confirm(const PrinterSession& session, const std::vector<std::size_t>& sent, ApplyReport& r) {
  const MenuModel& model = session.Model();
  bool mismatch = false;
  for (std::size_t i : sent) {
    ChangeOutcome& o = r.Outcomes[i];
    o.ReadBack = session.Current(o.Change.Ref.Page, o.Change.Ref.Index);
    const bool same = HoldsValue(model, o.Change.Ref, o.ReadBack, o.Change.Value);
    o.Status = same ? ChangeStatus::Confirmed : ChangeStatus::Mismatch;
    mismatch = mismatch || !same;
  }
  if (mismatch) {
    r.Notes.push_back(OneLineText(g_GlobalString.SetPrinterFail));
    r.Unconfirmed = true;
  }
}

// Written, but the printer did not answer the read-back.
void NotReadBack(const std::vector<std::size_t>& sent, ApplyReport& r) {
  for (std::size_t i : sent) r.Outcomes[i].Status = ChangeStatus::NotReadBack;
  r.Notes.push_back(OneLineText(g_GlobalString.SetPrinterTimeout));
  r.Unconfirmed = true;
}

}  // namespace

const char* StatusKey(ChangeStatus status) {
  switch (status) {
    case ChangeStatus::Skipped: return "skipped";
    case ChangeStatus::WouldSend: return "would-send";
    case ChangeStatus::NotSent: return "not-sent";
    case ChangeStatus::Failed: return "failed";
    case ChangeStatus::Sent: return "sent";
    case ChangeStatus::Unconfirmed: return "unconfirmed";
    case ChangeStatus::NotReadBack: return "not-read-back";
    case ChangeStatus::Confirmed: return "confirmed";
    case ChangeStatus::Mismatch: return "mismatch";
  }
  return "";
}

ApplyReport ApplyChanges(PrinterSession& session, const std::vector<ValueChange>& changes, bool dryRun) {
  ApplyReport r;
  for (const ValueChange& c : changes) r.Outcomes.push_back({c, kNoValue, kNoValue, ChangeStatus::NotSent});
  if (session.CanRead() && !ReadValuesBefore(session, r)) return r;
  const Pending pending = SkipWhatIsHeld(session.Model(), r);
  const std::vector<std::size_t> sent = SendCommands(session, pending, dryRun, r);
  if (dryRun || sent.empty()) return r;
  if (!session.CanRead()) CannotConfirm(session, sent, r);
  else if (!ReadBack(session, sent, r)) NotReadBack(sent, r);
  else Confirm(session, sent, r);
  return r;
}

}  // namespace qv
