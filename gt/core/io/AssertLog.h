// The fatal-error report and the handlers that write it: to "assert.log"
// beside the program (every program's handler from start-up on), to
// standard output, or to standard error under the program's path.
//
// Fatal.h stays on the lowest floor of the core, since every floor asserts;
// the report needs the time and the program folder from the floors above, so
// its writer lives here and is handed down to Fatal at start-up, before the
// global objects of the programs' own source files are built.
#pragma once

#include "gt/core/lang/String.h"

namespace gt {
namespace core {

// Appends the report to "assert.log" in the program folder; installed with
// setErrorHandler at start-up.
void writeAssertLog(String const& message, String const& file, int line);
// Writes the report to standard output.
void printAssert(String const& message, String const& file, int line);
// Shows the report under the program's path as title; without a desktop to
// show it on, it goes to standard error.
void showAssertBox(String const& message, String const& file, int line);

namespace detail {
// The report block: five lines and an empty one, each ended by CR LF.
String assertReport(String const& message, String const& file, int line);
}  // namespace detail

}  // namespace core
}  // namespace gt

// Referenced by the link options of gt_core so that the start-up that hands
// the writer down is part of every program linked with the library.
extern "C" int gtCoreAssertLog;
