// The account's domain prefixes as the mapping page (does the account own
// one, before a new mapping) and the forward editor (the public-address
// choices) load them: one cloud call behind the busy window, and on failure
// the one warning, "未能刷新" with the API client's message.
#pragma once

#include "gt/core/lang/String.h"
#include "gt/core/util/Array.h"

class IMainWindow;
class QWidget;

class PrefixList {
public:
    // The prefix names into *names (emptied first). False after the warning
    // over from's window; mainWindow runs the call.
    static bool load(IMainWindow* mainWindow, QWidget* from, gt::core::Array<gt::core::String>* names);
};
