#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace wisp {

// The looked-up text of `key` in the headline font.
QLabel* cloudHeadline(const QString& key, QWidget* parent);
// A borderless button in blue that reads like a link ("Change", "View All").
QPushButton* cloudLinkButton(const QString& key, const QString& objectName, QWidget* parent);
// A new column `spacing` apart, added to `into`.
QVBoxLayout* addColumn(QVBoxLayout* into, int spacing);

} // namespace wisp
