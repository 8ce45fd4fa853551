#include "support/XWindowManager.h"

#include "support/TestEnvironment.h"

#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace wisp::test {

namespace {

// Whether a window manager names itself on the root window of `display`.
bool screenManaged(const QByteArray& display)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    bool managed = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* check = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            managed = check && xcb_get_property_value_length(check) == 4;
            std::free(check);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return managed;
}

} // namespace

XWindowManager::XWindowManager(const QByteArray& display)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process->waitForStarted(5000))
        return;
    if (!waitUntil([&] { return process->state() != QProcess::Running || screenManaged(display); }, 15000) ||
        process->state() != QProcess::Running) {
        process->kill();
        process->waitForFinished(5000);
        return;
    }
    m_process = std::move(process);
}

XWindowManager::~XWindowManager()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QStringList netWmStates(const QByteArray& display, uint32_t window)
{
    QStringList names;
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return names;
    }
    const char* stateName = "_NET_WM_STATE";
    xcb_intern_atom_reply_t* state =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(stateName)), stateName), nullptr);
    xcb_get_property_reply_t* reply =
        state ? xcb_get_property_reply(c, xcb_get_property(c, 0, window, state->atom, XCB_ATOM_ATOM, 0, 64), nullptr)
              : nullptr;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
            if (name)
                names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
    }
    std::free(reply);
    std::free(state);
    xcb_disconnect(c);
    return names;
}

} // namespace wisp::test
