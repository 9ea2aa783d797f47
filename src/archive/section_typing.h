// Typing into a date or time field as date-time editors take it: the first digit
// typed after the cursor was put somewhere (a click, an arrow key, the focus)
// replaces the section the cursor stands in, and the field moves on to the next
// section once one is full. Qt's own field inserts the digit beside the section's
// text instead, which leaves no valid time and so changes nothing.
#pragma once

#include <QtCore/QObject>

class QDateTimeEdit;
class QLineEdit;

namespace archive {

class section_typing : public QObject
{
    Q_OBJECT

public:
    // Watches the field (its child from now on).
    static void install(QDateTimeEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    section_typing(QDateTimeEdit* edit, QLineEdit* line);

    QDateTimeEdit* edit;
    QLineEdit* line;
    bool typing = false; // digits typed since the cursor was last put somewhere
};

} // namespace archive
