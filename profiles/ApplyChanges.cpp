/*
 * Turns value changes into printer commands, sends them and settles a status for each change.
 * WriteChanges runs the steps in a fixed order: read the old values, drop what is already held,
 * compose, send, pause, read back, compare. The steps share one ApplyReport, and both Pending and
 * CommandSent refer to its Outcomes by index, so that vector must keep its order and length once
 * filled. WriteCardChoices takes a similar course for the card settings, with a report of its own.
 */
#include "ApplyChanges.h"

#include "GlobalStrings.h"
#include "ItemNames.h"
#include "PrinterProfile.h"
#include "SetCommand.h"

#include <algorithm>

namespace qv {
namespace {

// The changes still to be sent, each with the index of its outcome.
struct Pending {
  // Runs parallel to Outcome: Changes[k] belongs to ApplyReport::Outcomes[Outcome[k]]. Of three
  // outcomes with the first one skipped, Outcome is {1, 2}.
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

// Marks what the printer already holds as skipped (when asked to); the rest
// is pending.
Pending SkipWhatIsHeld(const MenuModel& model, bool skipHeld, ApplyReport& r) {
  Pending pending;
  for (std::size_t i = 0; i < r.Outcomes.size(); ++i) {
    ChangeOutcome& o = r.Outcomes[i];
    // On a route that cannot read, From is still kNoValue here, and HoldsValue is asked with that.
    if (skipHeld && HoldsValue(model, o.Change.Ref, o.From, o.Change.Value)) {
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
  r.Error = OneLineText(session.RouteKey() == "raw" ? g_GlobalString.SetPrinterFailRetry
                                                    : g_GlobalString.SetPrinterFail);
  r.Notes.push_back(r.Error);
}

// The group dialog's command: every change in one group command of its
// page, in page order.
std::vector<ChangeCommand> GroupCommand(const MenuModel& model, const std::vector<ValueChange>& changes) {
  // Indices are sorted rather than the changes, because ChangeCommand::Changes must name positions
  // in `changes` for SendCommands to find the outcomes. Item indices 7, 2, 5 give the order {1, 2,
  // 0}; two changes of the same item keep the order given.
  std::vector<std::size_t> order(changes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return changes[a].Ref.Index < changes[b].Ref.Index; });
  std::vector<GroupChoice> choices;
  for (std::size_t i : order) {
    GroupChoice choice;
    model.GetItem(changes[i].Ref.Page, changes[i].Ref.Index, choice.item);
    choice.value = changes[i].Value;
    choices.push_back(std::move(choice));
  }
  // With no pending change this still returns one command, with an empty index list. It is sent
  // and recorded, but adds nothing to the outcomes sent, so WriteChanges then returns without a
  // read-back.
  return {{ComposeSetGroupCommand(model.GlobalInfos(), choices), order}};
}

// Sends the pending changes' commands in order (none on a dry run, none
// after one that failed); the indices of the outcomes sent.
std::vector<std::size_t> SendCommands(PrinterSession& session, const WriteRequest& request, const Pending& pending,
                                      std::vector<ChangeCommand> commands, ApplyReport& r) {
  bool failed = false;
  std::vector<std::size_t> sent;
  for (const ChangeCommand& command : commands) {
    CommandSent record;
    record.Data = HexStrToBytes(command.Hex);
    ChangeStatus status;
    if (request.DryRun) {
      status = ChangeStatus::WouldSend;
    } else if (failed) {
      // Commands after a failure still pass through the loop, so the report lists them with their
      // data and their changes become NotSent.
      status = ChangeStatus::NotSent;
    } else if ((record.Sent = request.SendElsewhere ? request.SendElsewhere(record.Data) : session.Send(record.Data))) {
      status = ChangeStatus::Sent;
    } else {
      status = ChangeStatus::Failed;
      failed = true;
      WriteFailed(session, r);
    }
    for (std::size_t k : command.Changes) {
      // k counts within the pending changes, i within the report: with Outcome {1, 2}, k = 0 sets
      // the status of r.Outcomes[1].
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
void CannotConfirm(const std::string& routeText, const std::vector<std::size_t>& sent, ApplyReport& r) {
  for (std::size_t i : sent) r.Outcomes[i].Status = ChangeStatus::Unconfirmed;
  r.Unconfirmed = true;
  r.Notes.push_back("sent as " + routeText + ": the printer cannot be read back there, so the values are not confirmed");
}

// Reads the values written once more, into each outcome's ReadBack; false
// when the printer did not answer.
bool ReadBack(PrinterSession& session, bool itemByItem, const std::vector<std::size_t>& sent, ApplyReport& r) {
  session.PauseBeforeRead();
  if (itemByItem) {
    for (std::size_t i : sent) {
      ChangeOutcome& o = r.Outcomes[i];
      const std::optional<std::int32_t> value = session.ReadItem(o.Change.Ref.Page, o.Change.Ref.Index);
      // Giving up here leaves the values read so far in their outcomes; the caller then marks
      // every change sent as NotReadBack, these included.
      if (!value) return false;
      o.ReadBack = *value;
    }
    return true;
  }
  std::vector<std::uint8_t> pages;
  for (std::size_t i : sent) pages.push_back(r.Outcomes[i].Change.Ref.Page);
  if (!ReadPages(session, pages)) return false;
  for (std::size_t i : sent) {
    ChangeOutcome& o = r.Outcomes[i];
    o.ReadBack = session.Current(o.Change.Ref.Page, o.Change.Ref.Index);
  }
  return true;
}

// Confirms each value sent by the value read back.
void Confirm(const PrinterSession& session, const std::vector<std::size_t>& sent, ApplyReport& r) {
  const MenuModel& model = session.Model();
  bool mismatch = false;
  for (std::size_t i : sent) {
    ChangeOutcome& o = r.Outcomes[i];
    // The test is the one SkipWhatIsHeld uses, so writing and skipping agree on what counts as the
    // same value.
    const bool same = HoldsValue(model, o.Change.Ref, o.ReadBack, o.Change.Value);
    o.Status = same ? ChangeStatus::Confirmed : ChangeStatus::Mismatch;
    mismatch = mismatch || !same;
  }
  if (mismatch) {
    // One note covers all mismatches. Failed stays as it was, since the write itself went through.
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

// The switch has no default, so a compiler can point out a status added without a key; the empty
// string is left for a value outside the enumeration.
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

ApplyReport WriteChanges(PrinterSession& session, const WriteRequest& request) {
  ApplyReport r;
  // Every outcome starts as NotSent with no values, so an early return already leaves a complete
  // report.
  for (const ValueChange& c : request.Changes) r.Outcomes.push_back({c, kNoValue, kNoValue, ChangeStatus::NotSent});
  // SendElsewhere rules out reading even when the session could read, because the commands do not
  // travel on the session's route.
  const bool canRead = !request.SendElsewhere && session.CanRead();
  // A dry run reads as well; otherwise it could not tell a change to skip from one it would send.
  if (request.SkipHeld && canRead && !ReadValuesBefore(session, r)) return r;
  const Pending pending = SkipWhatIsHeld(session.Model(), request.SkipHeld, r);
  // GroupCommand sorts by item index alone and would mix pages, so this check comes before
  // anything is composed or sent. It covers skipped changes too: with GroupPage 2, a change of
  // page 3 throws even if the printer already holds its value.
  for (const ValueChange& c : request.Changes)
    if (request.GroupPage && c.Ref.Page != *request.GroupPage)
      throw MenuError("a group command carries the items of its own page only");
  std::vector<ChangeCommand> commands = request.GroupPage ? GroupCommand(session.Model(), pending.Changes)
                                                          : ComposeCommands(session.Model(), pending.Changes);
  const std::vector<std::size_t> sent = SendCommands(session, request, pending, std::move(commands), r);
  // After a failed write the changes sent before it are still confirmed; `sent` is empty only when
  // no command carrying a change got through.
  if (request.DryRun || sent.empty()) return r;
  if (!canRead) CannotConfirm(request.SendElsewhere ? std::string("a port of its own") : session.RouteText(), sent, r);
  else if (!ReadBack(session, request.ReadBackItems, sent, r)) NotReadBack(sent, r);
  else Confirm(session, sent, r);
  return r;
}

ApplyReport ApplyChanges(PrinterSession& session, const std::vector<ValueChange>& changes, bool dryRun) {
  WriteRequest request;
  request.Changes = changes;
  request.DryRun = dryRun;
  return WriteChanges(session, request);
}

// --- card and passbook settings -------------------------------------------------

namespace {

// The height as the set command carries it (1/60 inch, the signed 16 bits
// the printer reports it in); nullopt when the command sends no height.
std::optional<int> SentHeight(const Bytes& command) {
  const std::uint8_t head[] = {0x1B, 0x1D, 0x1E, 0x00, 0x1A};
  const auto at = std::search(command.begin(), command.end(), std::begin(head), std::end(head));
  // Five bytes of head and two of height are needed. If head is not found, `at` is the end and the
  // distance 0, so this one test covers a missing record and one cut short.
  if (command.end() - at < 7) return std::nullopt;
  // The low byte comes first, and the cast restores the sign: 0xF6, 0xFF make 0xFFF6, which
  // becomes -10.
  return static_cast<std::int16_t>(at[5] | (at[6] << 8));
}

}  // namespace

CardWriteReport WriteCardChoices(PrinterSession& session, const CardChoices& choices, bool readBackHeight) {
  CardWriteReport r;
  // Composed here to learn the height as sent, which may differ in unit or be absent; the write
  // below takes the choices themselves.
  const Bytes command = CardSetCommand(choices);
  const auto add = [&r](CardField field, const std::optional<int>& wanted) {
    if (wanted) r.Outcomes.push_back({field, *wanted, std::nullopt, ChangeStatus::NotSent});
  };
  add(CardField::TopOfForm, choices.topOfForm);
  add(CardField::PassbookHeight, SentHeight(command));
  add(CardField::LeftMargin, choices.leftMargin);
  add(CardField::CopyMode, choices.copyMode);

  if (!session.WriteCardSettings(choices)) {
    r.Failed = true;
    for (CardOutcome& o : r.Outcomes) o.Status = ChangeStatus::Failed;
    return r;
  }
  if (r.Outcomes.empty()) return r;  // the opening and closing records alone
  if (!session.CanRead()) {
    r.Unconfirmed = true;
    for (CardOutcome& o : r.Outcomes) o.Status = ChangeStatus::Unconfirmed;
    return r;
  }
  session.PauseBeforeRead();
  // A height that was sent has to be read back even if the caller did not ask for it, or its
  // outcome would have nothing to compare.
  const bool withHeight =
      readBackHeight || std::any_of(r.Outcomes.begin(), r.Outcomes.end(),
                                    [](const CardOutcome& o) { return o.Field == CardField::PassbookHeight; });
  const std::optional<CardSettings> read = session.ReadCardSettings(withHeight);
  for (CardOutcome& o : r.Outcomes) {
    // Without an answer each ReadBack stays empty, which the step below turns into NotReadBack.
    if (read) {
      switch (o.Field) {
        case CardField::TopOfForm: o.ReadBack = read->topOfForm; break;
        case CardField::PassbookHeight: o.ReadBack = read->passbookHeight; break;
        case CardField::LeftMargin: o.ReadBack = read->leftMargin; break;
        case CardField::CopyMode: o.ReadBack = read->copyMode; break;
      }
    }
    if (!o.ReadBack) o.Status = ChangeStatus::NotReadBack;
    else o.Status = *o.ReadBack == o.Wanted ? ChangeStatus::Confirmed : ChangeStatus::Mismatch;
    // A single setting short of Confirmed flags the whole report.
    if (o.Status != ChangeStatus::Confirmed) r.Unconfirmed = true;
  }
  return r;
}

}  // namespace qv
