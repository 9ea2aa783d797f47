// The dialog "Сообщения системы": the latest message of the system large at the
// top, every message since the last clearing listed below it with its time.
#pragma once

#include <QtWidgets/QDialog>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace utils {
class clock;
}

class VMessages : public QDialog
{
    Q_OBJECT

public:
    static constexpr int icon_size = 48;

    // clock: the messages' times (nullptr: the system clock).
    explicit VMessages(QWidget* parent = nullptr, utils::clock* clock = nullptr);

    // Shows the message on top, appends it to the list and brings the dialog to the
    // front with the focus on its buttons.
    void add_message(bool warning, const QString& text);

    QListWidget* history() const { return messages; }

public slots:
    // Empties the top area and the list; the list and the button stay disabled
    // until the next message.
    void on_btn_clear_clicked();

private:
    utils::clock* clock;
    QLabel* icon_l;
    QLabel* message_type_l;
    QLabel* message_l;
    QListWidget* messages;
    QPushButton* btn_clear;
    QDialogButtonBox* buttons;
};
