/*
 * Tests the Clipboard wrapper on Qt's offscreen platform. The wrapper fails without a
 * QGuiApplication or off the main thread, and leaves the output untouched on failure. Otherwise
 * text round-trips unchanged and is visible through Qt's own clipboard.
 */
#include "app/util/Clipboard.h"

#include <memory>
#include <thread>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include "support/StartEnvironment.h"
#include "support/TempDir.h"
#include "support/Text.h"

namespace {

using gt::core::String;
using gt::test::str;
using tunnel::Clipboard;

// Qt reads its platform and runtime folder from the process environment: the
// offscreen platform and a private runtime folder, set while the program
// loads, before any thread runs.
struct OffscreenPlatform {
    // Runs during static initialization, before main and before any thread, as setStartEnvironment
    // requires; the runtime folder lives as long as the program.
    OffscreenPlatform() {
        gt::test::setStartEnvironment("QT_QPA_PLATFORM", "offscreen");
        gt::test::setStartEnvironment("XDG_RUNTIME_DIR", m_runtime.path().c_str());
    }
    gt::test::TempDir m_runtime;
} const s_offscreenPlatform;

// A QGuiApplication on the offscreen platform for each test.
class ClipboardTest : public ::testing::Test {
protected:
    // Creates one application per test, destroyed when the test ends.
    ClipboardTest() { m_app.reset(new QGuiApplication(m_argc, m_argv)); }

private:
    // Qt keeps references to argc and argv. Declaring them before m_app makes them outlive the
    // application.
    int m_argc = 1;
    char m_name[16] = "clipboard_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_app;
};

// This test uses no fixture, so no application exists.
TEST(ClipboardWithoutApplication, FailsWithoutTouchingTheOutput) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(Clipboard::setText(u"x"));
    String out(u"kept");
    EXPECT_FALSE(Clipboard::getText(&out));
    EXPECT_EQ(out, String(u"kept"));
}

TEST_F(ClipboardTest, TextRoundTripsWithEveryCharacter) {
    for (String const& text : {String(u"tcp.example.net:34567"), str("映射地址 ÄÖÜ \xF0\x9F\x98\x80"),
                               String(u"line\r\nbreak\ttab")}) {
        SCOPED_TRACE(gt::test::utf8(text));
        ASSERT_TRUE(Clipboard::setText(text));
        String out;
        ASSERT_TRUE(Clipboard::getText(&out));
        EXPECT_EQ(out, text);
        // Other programs see the same text.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(text.data(), text.length()));
    }
    // A null output pointer is a failure even with text on the clipboard.
    EXPECT_FALSE(Clipboard::getText(nullptr));
}

TEST_F(ClipboardTest, NoTextOnTheClipboardIsAFailure) {
    // The clipboard takes ownership of the data, which holds only a non-text format.
    auto* data = new QMimeData;
    data->setData("application/x-other", QByteArray("bytes"));
    QGuiApplication::clipboard()->setMimeData(data);
    String out(u"kept");
    EXPECT_FALSE(Clipboard::getText(&out));
    EXPECT_EQ(out, String(u"kept"));
}

TEST_F(ClipboardTest, AnotherThreadCannotReachIt) {
    ASSERT_TRUE(Clipboard::setText(u"main"));
    bool set = true;
    bool got = true;
    // Both calls from this second thread must fail, leaving the main thread's text in place.
    std::thread other([&] {
        set = Clipboard::setText(u"other");
        String out;
        got = Clipboard::getText(&out);
    });
    other.join();
    EXPECT_FALSE(set);
    EXPECT_FALSE(got);
    String out;
    ASSERT_TRUE(Clipboard::getText(&out));
    EXPECT_EQ(out, String(u"main"));
}

}  // namespace
