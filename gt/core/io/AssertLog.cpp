#include "gt/core/io/AssertLog.h"

#include <unistd.h>

#include <cstdio>

#include "gt/core/io/File.h"
#include "gt/core/io/SystemFolders.h"
#include "gt/core/lang/Binary.h"
#include "gt/core/lang/Fatal.h"
#include "gt/core/lang/Integer.h"
#include "gt/core/util/DateTime.h"

int gtCoreAssertLog = 1;  // C linkage from the header

namespace gt {
namespace core {

namespace {

void writeAll(int fd, Binary const& bytes) {
    char const* p = bytes.data();
    int left = bytes.length();
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n <= 0) return;
        p += n;
        left -= static_cast<int>(n);
    }
}

// Hands the writer down to Fatal before the global objects of the programs'
// own source files, so that an assertion in one of their constructors is
// logged as any later one.
struct WriterHandover {
    WriterHandover() { setErrorHandler(writeAssertLog, nullptr); }
};
WriterHandover s_handover __attribute__((init_priority(101)));

}  // namespace

void writeAssertLog(String const& message, String const& file, int line) {
    File::append(getProgramDirectory() + u"/assert.log",
                 detail::assertReport(message, file, line).toBinary());
}

void printAssert(String const& message, String const& file, int line) {
    std::fflush(stdout);
    writeAll(STDOUT_FILENO, detail::assertReport(message, file, line).toOem());
}

void showAssertBox(String const& message, String const& file, int line) {
    std::fflush(stderr);
    writeAll(STDERR_FILENO, (getProgramFile() + u"\r\n" + detail::assertReport(message, file, line)).toOem());
}

namespace detail {

String assertReport(String const& message, String const& file, int line) {
    String report(u"Program assert lunched.\r\n- Time:   ");
    report.append(DateTime::now().toString());
    report.append(u"\r\n- File:   ");
    report.append(file);
    report.append(u"\r\n- Line:   ");
    report.append(Integer(line).toString());
    report.append(u"\r\n- Report: ");
    report.append(message);
    report.append(u"\r\n\r\n");
    return report;
}

}  // namespace detail

}  // namespace core
}  // namespace gt
