// Messages for the user. The windows show them as message boxes; without a
// display they go to standard error. The library layers choose no wording:
// they pass the texts of g_GlobalString.
#pragma once

#include <string>

namespace qv {

enum class TMessageKind { Information, Warning, Error };

class IUserMessages {
 public:
  virtual ~IUserMessages() = default;
  virtual void ShowMessage(TMessageKind kind, const std::string& caption, const std::string& text) = 0;
};

// The sink in use: standard error unless the windows installed theirs.
IUserMessages& UserMessages();
// Installs a sink (not owned); nullptr restores standard error.
void SetUserMessages(IUserMessages* sink);

}  // namespace qv
