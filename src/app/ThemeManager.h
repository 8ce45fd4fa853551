#pragma once

#include "platform/ColorScheme.h"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

namespace wisp {

// The appearance the user chose: follow the desktop, or always light or dark.
enum class ThemeMode { System, Light, Dark };

QString themeModeRawValue(ThemeMode mode);
// "light" and "dark" (exactly); anything else, "system" included, is System.
ThemeMode themeModeFromRawValue(const QString& raw);
const QList<ThemeMode>& allThemeModes();

// Keeps the theme choice in the settings ("selectedTheme") and applies it to
// the whole application: our light or dark palette on the Fusion style; the
// "system" choice follows the desktop's colour scheme, also when it changes.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    static ThemeManager& shared();
    // Tests: forget the shared instance; the next use is built against
    // `source` (the desktop's when null).
    static void resetForTesting(ColorSchemeSource* source = nullptr);

    ThemeMode currentTheme() const { return m_currentTheme; }
    // Stores and applies the theme, every time (also the same one again).
    void setCurrentTheme(ThemeMode mode);
    // Applies the current theme to the application; safe to repeat.
    void applyTheme();

    // Whether the theme in force is dark (a System choice asks the desktop).
    bool isDark() const;

    static QPalette lightPalette();
    static QPalette darkPalette();

signals:
    void currentThemeChanged(wisp::ThemeMode mode);
    // After a palette was put in place.
    void themeApplied(bool dark);

private:
    explicit ThemeManager(ColorSchemeSource* source);

    ThemeMode m_currentTheme = ThemeMode::System;
    QPointer<ColorSchemeSource> m_source;
};

} // namespace wisp
