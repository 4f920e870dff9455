#include "ui/windows/TaskbarHints.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumelo {

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

struct StateAtoms {
    xcb_atom_t state, skipTaskbar, skipPager;
};

StateAtoms stateAtoms(xcb_connection_t* connection) {
    return {atom(connection, "_NET_WM_STATE"), atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
            atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
}

// A window that is not mapped carries its states itself; the window manager
// reads them when it maps the window (and Qt keeps states it did not set).
void writeStates(xcb_connection_t* connection, xcb_window_t window, bool skip) {
    const StateAtoms a = stateAtoms(connection);
    std::vector<xcb_atom_t> states;
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, a.state, XCB_ATOM_ATOM, 0, 1024),
        nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            if (values[i] != a.skipTaskbar && values[i] != a.skipPager) {
                states.push_back(values[i]);
            }
        }
    }
    std::free(reply);
    if (skip) {
        states.push_back(a.skipTaskbar);
        states.push_back(a.skipPager);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, a.state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

// A shown window's states belong to the window manager: it is asked.
void requestStates(xcb_connection_t* connection, xcb_window_t window, bool skip) {
    const StateAtoms a = stateAtoms(connection);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = a.state;
    message.data.data32[0] = skip ? 1 : 0;  // add or remove
    message.data.data32[1] = a.skipTaskbar;
    message.data.data32[2] = a.skipPager;
    message.data.data32[3] = 1;  // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

constexpr const char* kSkips = "lumeloSkipsTaskbar";

// Writes the wish into the window each time it is about to be mapped: a
// window manager drops the states of a window that it unmaps.
class TaskbarHint final : public QObject {
  public:
    explicit TaskbarHint(QWidget& window) : QObject(&window) {
        setObjectName(QLatin1String(kSkips));
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show event comes before the window is mapped.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            auto* window = static_cast<QWidget*>(watched);
            if (xcb_connection_t* connection = x11Connection()) {
                writeStates(connection, xcb_window_t(window->winId()), skipsTaskbar(*window));
            }
        }
        return false;
    }
};

}  // namespace

void setSkipsTaskbar(QWidget& window, bool skip) {
    if (!window.findChild<QObject*>(QLatin1String(kSkips), Qt::FindDirectChildrenOnly)) {
        new TaskbarHint(window);
    }
    const bool before = skipsTaskbar(window);
    window.setProperty(kSkips, skip);
    if (window.isVisible() && before != skip) {
        if (xcb_connection_t* connection = x11Connection()) {
            requestStates(connection, xcb_window_t(window.winId()), skip);
        }
    }
}

bool skipsTaskbar(const QWidget& window) {
    return window.property(kSkips).toBool();
}

}  // namespace lumelo
