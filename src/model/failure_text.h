#pragma once

#include "model/write_result.h"

#include <QString>

#include <exception>

namespace velmora {

// The one place a failure becomes the words the user reads. Callers put their own prefix in
// front ("Save failed: ", "EXPLAIN failed: ") and never re-word what follows.

// A MySQLWireError's message unchanged, another exception's what(), or "Unknown error".
QString failureText(std::exception_ptr failure);

// A failed write's reason unchanged ("Unknown error" when the system gave none); empty for a
// write that succeeded.
QString failureText(const WriteResult &result);

// "Settings not saved: <reason>", the one text for a preference or stored list that did not
// reach the disk, wherever it is reported.
QString settingsNotSavedText(const WriteResult &result);

} // namespace velmora
