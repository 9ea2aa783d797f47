// Keeps text past a bound out of a text field: pastes and drops are measured before
// they reach it.
#pragma once

#include <QtCore/QObject>

#include <functional>

class QPlainTextEdit;

namespace widgets {

// Watches one plain text field (its paste keys, its context menu's paste, drops and
// the middle-button paste of the selection). A text that would leave the field longer
// than bound characters is not inserted: refuse is called with the length the field
// would have had. A smaller one is inserted as the field would insert it. A clipboard
// of another program that offers text but hands none over (a text too large for the
// system to pass in time) is refused too, with not_received.
class paste_guard : public QObject
{
public:
    using refusal = std::function<void(qint64 characters)>;
    // The length given to refuse for a text offered but never received.
    static constexpr qint64 not_received = -1;

    // Becomes a child of the field.
    paste_guard(QPlainTextEdit* field, qint64 bound, refusal refuse);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field's length once text replaces its selection.
    qint64 length_with(const QString& text) const;
    // Inserts the text when it fits; true when it did.
    bool insert_checked(const QString& text);
    // Pastes the clipboard's text through insert_checked.
    void paste_clipboard();

    QPlainTextEdit* field;
    qint64 bound;
    refusal refuse;
};

} // namespace widgets
