#include "app/gui/FramelessWindow.h"

#include <xcb/xcb.h>

#include <QAbstractItemView>
#include <QByteArray>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <cstdlib>
#include <cstring>

#include "app/gui/UiScale.h"
#include "app/gui/WindowMover.h"

namespace {

// The body colour of every window of the client.
constexpr char kBodyColour[] = "#333";

// The X screen the display name chooses (":0.1" is screen 1); Qt opens the
// same one.
int x11ScreenNumber() {
    QByteArray const display = qgetenv("DISPLAY");
    int const colon = display.lastIndexOf(':');
    int const dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0) return 0;
    bool ok = false;
    int const screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

bool x11CompositorRunning(xcb_connection_t* connection) {
    QByteArray const name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    // Only an atom that exists can have an owner: no compositor ever ran.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    if (!atom) return false;
    xcb_atom_t const selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    bool const owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

}  // namespace

void FramelessWindow::setupDialog(QDialog* dialog, QWidget* parent) {
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    UiScale::apply(dialog);
    setupShadow(dialog, isComposited(), OVER_CLIENT);
    setupTips(dialog);
    WindowMover::install();
    if (parent) centreOver(dialog, parent);
}

void FramelessWindow::centreOver(QWidget* window, QWidget* parent) {
    if (!window || !parent) return;
    QPoint origin = parent->isWindow() ? parent->pos() : parent->mapToGlobal(QPoint(0, 0));
    window->move(origin.x() + parent->width() / 2 - window->width() / 2,
                 origin.y() + parent->height() / 2 - window->height() / 2);
}

namespace {

void makePopup(QWidget* popup) {
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace

void FramelessWindow::setupPopup(QComboBox* comboBox) {
    // A plain list: the menu-like pop-up of some styles keeps margins above
    // and below the entries that our style sheets never paint (white bars).
    comboBox->setStyleSheet(comboBox->styleSheet() + QStringLiteral("\nQComboBox { combobox-popup: 0; }"));
    // The list sizes its margins when it is made and on a style change, from
    // the rules in force then: those of the polished combo box.
    comboBox->ensurePolished();
    QAbstractItemView* view = comboBox->view();
    view->setCursor(Qt::PointingHandCursor);
    // Names from the cloud reach the list cut with "…" at their end; the
    // list's own cut in the middle would show a second one.
    view->setTextElideMode(Qt::ElideRight);
    QWidget* popup = view->window();
    makePopup(popup);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(popup, &change);
}

void FramelessWindow::setupMenu(QMenu* menu) {
    menu->setCursor(Qt::PointingHandCursor);
    makePopup(menu);
}

void FramelessWindow::setupTips(QWidget* window) { window->setAttribute(Qt::WA_AlwaysShowToolTips); }

bool FramelessWindow::isComposited() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() && x11CompositorRunning(x11->connection());
}

namespace {

xcb_atom_t x11Atom(xcb_connection_t* connection, char const* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t const atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

bool FramelessWindow::isCloseRequest(QByteArray const& eventType, void* message) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    auto const* event = static_cast<xcb_generic_event_t const*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    auto const* client = static_cast<xcb_client_message_event_t const*>(message);
    if (client->format != 32) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    // Asked once: an atom keeps its value while the X server runs.
    static xcb_atom_t const protocols = x11Atom(x11->connection(), "WM_PROTOCOLS");
    static xcb_atom_t const deleteWindow = x11Atom(x11->connection(), "WM_DELETE_WINDOW");
    return protocols != XCB_ATOM_NONE && client->type == protocols && client->data.data32[0] == deleteWindow;
}

void FramelessWindow::setupShadow(QWidget* window, bool composited, Ground ground) {
    if (composited) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        return;
    }
    window->setAttribute(Qt::WA_TranslucentBackground, false);
    // An opaque window shows its own background where it draws nothing
    // itself; forms leave theirs transparent (black on the screen) or the
    // style's light grey, so it is set to the body colour here. The rule
    // names the window alone, not its children.
    if (window->objectName().isEmpty())
        window->setObjectName(QString::fromLatin1(window->metaObject()->className()));
    window->setStyleSheet(
        window->styleSheet() +
        QStringLiteral("\n#%1 { background: %2; }").arg(window->objectName(), QLatin1String(kBodyColour)));
    if (ground != OVER_DESKTOP) return;
    QWidget* background = window->findChild<QWidget*>(QStringLiteral("widgetBackground"));
    QWidget* body =
        background ? background->findChild<QWidget*>(QStringLiteral("widgetMain"), Qt::FindDirectChildrenOnly)
                   : nullptr;
    if (!body) return;
    // The frame moves out over the top left by the body's inset, and the
    // window ends where the body does.
    background->move(background->pos() - body->mapTo(window, QPoint(0, 0)));
    window->resize(body->size());
}
