#include "app/ThemeManager.h"

#include "app/AppStyle.h"
#include "store/UserDefaults.h"
#include "util/LogLine.h"

#include <QApplication>

namespace wisp {

namespace {

const QString kSelectedTheme = QStringLiteral("selectedTheme");

ThemeManager*& instanceSlot()
{
    static ThemeManager* instance = nullptr;
    return instance;
}

ColorSchemeSource*& testSourceSlot()
{
    static ColorSchemeSource* source = nullptr;
    return source;
}

void setAll(QPalette& p, QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); }

} // namespace

QString themeModeRawValue(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::System: return QStringLiteral("system");
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("light"))
        return ThemeMode::Light;
    if (raw == QLatin1String("dark"))
        return ThemeMode::Dark;
    return ThemeMode::System;
}

const QList<ThemeMode>& allThemeModes()
{
    static const QList<ThemeMode> modes = {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark};
    return modes;
}

ThemeManager& ThemeManager::shared()
{
    auto& slot = instanceSlot();
    if (!slot) {
        ColorSchemeSource* source = testSourceSlot();
        if (!source)
            source = &ColorSchemeSource::desktop();
        slot = new ThemeManager(source);
    }
    return *slot;
}

void ThemeManager::resetForTesting(ColorSchemeSource* source)
{
    auto& slot = instanceSlot();
    delete slot;
    slot = nullptr;
    testSourceSlot() = source;
}

ThemeManager::ThemeManager(ColorSchemeSource* source)
    : m_source(source)
{
    const QString stored = UserDefaults::standard().string(kSelectedTheme).value_or(QStringLiteral("system"));
    m_currentTheme = themeModeFromRawValue(stored);
    if (m_source) {
        connect(m_source, &ColorSchemeSource::schemeChanged, this, [this] {
            if (m_currentTheme == ThemeMode::System)
                applyTheme();
        });
    }
    applyTheme();
}

void ThemeManager::setCurrentTheme(ThemeMode mode)
{
    m_currentTheme = mode;
    UserDefaults::standard().set(kSelectedTheme, themeModeRawValue(mode));
    emit currentThemeChanged(mode);
    applyTheme();
}

bool ThemeManager::isDark() const
{
    switch (m_currentTheme) {
    case ThemeMode::Light: return false;
    case ThemeMode::Dark: return true;
    case ThemeMode::System: return m_source && m_source->scheme() == ColorSchemeSource::Scheme::Dark;
    }
    return false;
}

void ThemeManager::applyTheme()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        logLine(QStringLiteral("NSApp not available yet, theme will be applied when app is ready"));
        return;
    }
    if (!qobject_cast<AppStyle*>(app->style()))
        QApplication::setStyle(new AppStyle);
    const bool dark = isDark();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    emit themeApplied(dark);
}

QPalette ThemeManager::lightPalette()
{
    QPalette p;
    setAll(p, QPalette::Window, QColor(QRgb(0xECECEC)));
    setAll(p, QPalette::WindowText, QColor(QRgb(0x1D1D1F)));
    setAll(p, QPalette::Base, QColor(QRgb(0xFFFFFF)));
    setAll(p, QPalette::AlternateBase, QColor(QRgb(0xF5F5F7)));
    setAll(p, QPalette::ToolTipBase, QColor(QRgb(0xFFFFFF)));
    setAll(p, QPalette::ToolTipText, QColor(QRgb(0x1D1D1F)));
    setAll(p, QPalette::Text, QColor(QRgb(0x1D1D1F)));
    setAll(p, QPalette::Button, QColor(QRgb(0xF7F7F7)));
    setAll(p, QPalette::ButtonText, QColor(QRgb(0x1D1D1F)));
    setAll(p, QPalette::BrightText, QColor(QRgb(0xFFFFFF)));
    setAll(p, QPalette::Light, QColor(QRgb(0xFFFFFF)));
    setAll(p, QPalette::Midlight, QColor(QRgb(0xE5E5E5)));
    setAll(p, QPalette::Mid, QColor(QRgb(0xC7C7CC)));
    setAll(p, QPalette::Dark, QColor(QRgb(0xA1A1A6)));
    setAll(p, QPalette::Shadow, QColor(QRgb(0x7A7A7A)));
    setAll(p, QPalette::Highlight, QColor(QRgb(0x1A66D9)));
    setAll(p, QPalette::HighlightedText, QColor(QRgb(0xFFFFFF)));
    setAll(p, QPalette::Link, QColor(QRgb(0x1759BE)));
    setAll(p, QPalette::LinkVisited, QColor(QRgb(0x8540A2)));
    // Secondary texts (4.5:1 on the window and on cards) and disabled
    // controls (3:1 on the window, cards and buttons).
    const QColor secondary(QRgb(0x5E5E62));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(QRgb(0x7C7C80)));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(QRgb(0x7C7C80)));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(QRgb(0x7C7C80)));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(QRgb(0xC7C7CC)));
    setAll(p, QPalette::PlaceholderText, secondary);
    return p;
}

QPalette ThemeManager::darkPalette()
{
    QPalette p;
    setAll(p, QPalette::Window, QColor(QRgb(0x1F1F21)));
    setAll(p, QPalette::WindowText, QColor(QRgb(0xF2F2F7)));
    setAll(p, QPalette::Base, QColor(QRgb(0x2A2A2D)));
    setAll(p, QPalette::AlternateBase, QColor(QRgb(0x323236)));
    setAll(p, QPalette::ToolTipBase, QColor(QRgb(0x2A2A2D)));
    setAll(p, QPalette::ToolTipText, QColor(QRgb(0xF2F2F7)));
    setAll(p, QPalette::Text, QColor(QRgb(0xF2F2F7)));
    setAll(p, QPalette::Button, QColor(QRgb(0x3A3A3D)));
    setAll(p, QPalette::ButtonText, QColor(QRgb(0xF2F2F7)));
    setAll(p, QPalette::BrightText, QColor(QRgb(0xFFFFFF)));
    setAll(p, QPalette::Light, QColor(QRgb(0x4A4A4E)));
    setAll(p, QPalette::Midlight, QColor(QRgb(0x3F3F43)));
    setAll(p, QPalette::Mid, QColor(QRgb(0x48484A)));
    setAll(p, QPalette::Dark, QColor(QRgb(0x161618)));
    setAll(p, QPalette::Shadow, QColor(QRgb(0x000000)));
    // Bright enough for a ticked box to stand out from a card (3:1), dark
    // enough for white text on it (4.5:1).
    setAll(p, QPalette::Highlight, QColor(QRgb(0x3272DC)));
    setAll(p, QPalette::HighlightedText, QColor(QRgb(0xFFFFFF)));
    setAll(p, QPalette::Link, QColor(QRgb(0x5AA9FF)));
    setAll(p, QPalette::LinkVisited, QColor(QRgb(0xC38FEF)));
    // Secondary texts read on buttons and soft fills too; disabled controls
    // keep 3:1 on the window, cards and their own flatter face.
    setAll(p, QPalette::PlaceholderText, QColor(QRgb(0xB4B4B9)));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(QRgb(0x8E8E93)));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(QRgb(0x8E8E93)));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(QRgb(0x8E8E93)));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(QRgb(0x2E2E31)));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(QRgb(0x48484A)));
    return p;
}

} // namespace wisp
