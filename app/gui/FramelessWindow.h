// The frame conventions of the client's windows: frameless top-level windows
// that draw their own shadow frame, translucent where the desktop composites
// translucent windows and opaque where a see-through part would show black,
// scaled to the screen, dragged by their "windowMove" areas (WindowMover)
// and, for dialogs, centred over their parent; frameless translucent pop-ups
// for combo-box lists and menus, which draw their own background from the
// style sheet.
#pragma once

class QByteArray;
class QComboBox;
class QDialog;
class QMenu;
class QWidget;

class FramelessWindow {
public:
    // For a dialog whose form is set up: window and frameless flags,
    // UiScale::apply, the shadow frame as the desktop allows (setupShadow
    // over the client's windows), tooltips while inactive (setupTips),
    // the window mover, and the centre over the parent when there is one
    // (otherwise the window system places it).
    static void setupDialog(QDialog* dialog, QWidget* parent);
    // Moves a top-level window so that its centre lies on the parent's centre
    // (integer halves). The parent's own position counts when it is a window;
    // a child widget is placed by where it lies on the screen.
    static void centreOver(QWidget* window, QWidget* parent);
    // The list of a combo box: pointing-hand cursor, frameless translucent
    // pop-up that is a plain list (no menu margins above and below it).
    static void setupPopup(QComboBox* comboBox);
    // A menu (context, tray or button menu, and its submenus): frameless
    // translucent pop-up with the pointing-hand cursor.
    static void setupMenu(QMenu* menu);
    // A top-level window shows the tooltips of its widgets (the whole long
    // names) whether or not it is the active window. Qt shows them only in
    // the active one, and without a window manager nothing activates a window
    // that is shown or that a closed dialog leaves uncovered.
    static void setupTips(QWidget* window);

    // Whether the desktop blends translucent windows with what lies below
    // them: only then is a shadow drawn in a see-through margin a shadow;
    // without it the margin shows black. On X11 a compositing manager owns
    // the selection _NET_WM_CM_S<screen>. The offscreen platform keeps what
    // a window draws with its alpha, so it counts as composited, as do the
    // other platforms (Wayland always composites).
    static bool isComposited();
    // Whether a native event of a window (QWidget::nativeEvent) is the
    // window manager's request to close it (X11: WM_PROTOCOLS with
    // WM_DELETE_WINDOW). Qt drops that request for a window that a modal
    // window blocks, so a window that must close all the same looks for it
    // here. False on other platforms.
    static bool isCloseRequest(QByteArray const& eventType, void* message);
    // Where a window lies, which decides how it looks when nothing blends
    // its see-through parts.
    enum Ground {
        // The main window, over the desktop and whatever else lies there.
        OVER_DESKTOP,
        // Dialogs and the busy window, which lie over the client's windows.
        OVER_CLIENT,
    };
    // For a window whose form has the shadow frame ("widgetBackground"
    // drawing the shadow around the opaque body "widgetMain") or draws
    // see-through parts of its own (the busy window's rounded corners).
    // Composited, the window is translucent so that the shadow blends in.
    // Otherwise nothing of it is see-through: it stands on the client's body
    // colour, which shows where a translucent window would show what lies
    // below. Over the client's windows that is close to what lies below, so
    // the window stays whole, and its shadow frame covers what runs under
    // its edge (cut-off slivers of the page's texts); over the desktop the
    // window shrinks to the body and the frame lies outside it.
    static void setupShadow(QWidget* window, bool composited, Ground ground);
};
