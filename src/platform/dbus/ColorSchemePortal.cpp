// The desktop's colour scheme through the XDG desktop portal
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance",
// key "color-scheme": 0 no preference, 1 dark, 2 light) with its
// SettingChanged signal. Without a portal or a preference, the lightness of
// the palette the desktop gave the application at start decides.
#include "platform/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace wisp {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

ColorSchemeSource::Scheme fromPortal(uint value)
{
    switch (value) {
    case 1: return ColorSchemeSource::Scheme::Dark;
    case 2: return ColorSchemeSource::Scheme::Light;
    default: return ColorSchemeSource::Scheme::NoPreference;
    }
}

class PortalColorScheme : public ColorSchemeSource {
    Q_OBJECT
public:
    PortalColorScheme()
    {
        // The palette before we set ours: the desktop's (or Qt's light default).
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        m_startPaletteScheme = window.lightness() < 128 ? Scheme::Dark : Scheme::Light;

        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        call << kNamespace << kKey;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<QVariant> reply = *w;
            if (!reply.isError())
                update(fromPortal(unwrap(reply.value()).toUInt()));
            w->deleteLater();
        });
    }

    Scheme scheme() const override
    {
        return m_portalScheme == Scheme::NoPreference ? m_startPaletteScheme : m_portalScheme;
    }

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
    {
        if (ns == kNamespace && key == kKey)
            update(fromPortal(unwrap(value.variant()).toUInt()));
    }

private:
    void update(Scheme portal)
    {
        const Scheme before = scheme();
        m_portalScheme = portal;
        if (scheme() != before)
            emit schemeChanged(scheme());
    }

    Scheme m_startPaletteScheme = Scheme::Light;
    Scheme m_portalScheme = Scheme::NoPreference;
};

} // namespace

ColorSchemeSource& ColorSchemeSource::desktop()
{
    static PortalColorScheme* source = new PortalColorScheme();
    return *source;
}

} // namespace wisp

#include "ColorSchemePortal.moc"
