/*
 * Leaves a dialog with a title and border but no window buttons. ShowNoWindowButtons sets the Qt
 * flags and installs a HintsKeeper, which watches the window's events and calls WriteMotifHints on
 * each show or change of native window. Without CORVANE_HAVE_XCB that function does nothing and
 * the Qt flags work alone.
 */
#include "widgets/WindowButtons.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(CORVANE_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace corvane {

namespace {

#if defined(CORVANE_HAVE_XCB)
// The Motif window-manager hints: which fields count, the functions allowed, the decorations.
constexpr std::uint32_t HintsFunctions = 1;
constexpr std::uint32_t HintsDecorations = 2;
constexpr std::uint32_t FunctionMove = 4;
constexpr std::uint32_t DecorBorder = 2;
constexpr std::uint32_t DecorTitle = 8;

void WriteMotifHints(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* c = x11->connection();
    const char name[] = "_MOTIF_WM_HINTS";
    // Waits for the server's reply, creating the atom if it does not exist yet; the reply is the
    // caller's to free.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr) return;
    // flags, functions, decorations, input mode, status.
    const std::array<std::uint32_t, 5> hints{HintsFunctions | HintsDecorations, FunctionMove,
                                             DecorBorder | DecorTitle, 0, 0};
    // Writes {3, 4, 10, 0, 0}; the format 32 is bits per item, so the length counts items, not
    // bytes.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        atom->atom, atom->atom, 32, static_cast<std::uint32_t>(hints.size()),
                        hints.data());
    // xcb buffers requests; this sends the change without waiting for a later flush.
    xcb_flush(c);
    std::free(atom);
}
#else
void WriteMotifHints(QWidget*) {}
#endif

// Writes the hints again each time the window is about to be mapped: Qt writes its own when it
// makes the native window.
class HintsKeeper : public QObject {
public:
    // As the window's child, the keeper is deleted with it.
    explicit HintsKeeper(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)) {
            WriteMotifHints(window_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

}  // namespace

void ShowNoWindowButtons(QWidget* window) {
    // Changing the flags of a visible window hides it, so call this before showing.
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->installEventFilter(new HintsKeeper(window));
}

}  // namespace corvane
