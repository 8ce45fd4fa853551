#pragma once

#include <QObject>

namespace wisp {

// The desktop's light or dark preference, which the "system" theme follows.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    enum class Scheme { NoPreference, Light, Dark };
    Q_ENUM(Scheme)

    explicit ColorSchemeSource(QObject* parent = nullptr) : QObject(parent) {}
    ~ColorSchemeSource() override = default;

    // What the desktop asks for now; never NoPreference for the desktop source
    // (without a preference it reports how the desktop's own palette looks).
    virtual Scheme scheme() const = 0;

    // The desktop's source (the XDG settings portal's "color-scheme", else the
    // palette the desktop gave the application at start).
    static ColorSchemeSource& desktop();

signals:
    void schemeChanged(wisp::ColorSchemeSource::Scheme scheme);
};

// A source whose answer a test sets.
class FixedColorScheme : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit FixedColorScheme(Scheme scheme = Scheme::Light, QObject* parent = nullptr)
        : ColorSchemeSource(parent), m_scheme(scheme) {}
    Scheme scheme() const override { return m_scheme; }
    void setScheme(Scheme scheme)
    {
        if (scheme == m_scheme)
            return;
        m_scheme = scheme;
        emit schemeChanged(scheme);
    }

private:
    Scheme m_scheme;
};

} // namespace wisp
