// The microphone chooser of the settings: the inputs that can capture in the
// talk-back format, a toggle that starts a level test of the chosen one, and the
// level bar the test fills.
#pragma once

#include "settings_ui/mic_level_reader.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QComboBox;
class QHBoxLayout;
class QHideEvent;
class QProgressBar;
class QToolButton;

class VAudioInput : public QWidget
{
    Q_OBJECT

public:
    explicit VAudioInput(QWidget* parent = nullptr);
    ~VAudioInput() override;

    // Makes the input of exactly that name current; an unknown name changes nothing.
    void setCurrentDevice(const QString& name);
    // The current input's name; empty when there is none.
    QString currentDevice() const;

    QComboBox* devices_box() const { return devices; }
    QToolButton* test_button() const { return button; }
    QProgressBar* level_bar() const { return level; }
    mic_level_reader* level_reader() { return &reader; }

public slots:
    // Checked: a test of the current input starts and the bar shows; unchecked: the
    // test stops, the bar hides and drops to 0.
    void on_button_toggled(bool checked);

protected:
    // Hidden by the program (not by the system): the test stops.
    void hideEvent(QHideEvent* event) override;

private:
    void setup_ui();

    mic_level_reader reader;
    QHBoxLayout* main_layout = nullptr;
    QComboBox* devices = nullptr;
    QHBoxLayout* test_layout = nullptr;
    QToolButton* button = nullptr;
    QProgressBar* level = nullptr;
};
