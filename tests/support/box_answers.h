// Message boxes of a test as they really open: each written down and answered Ok.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace testsupport {

// One message box as it was shown.
struct shown_box {
    QString title;
    QString text;
    int icon = 0;
    int buttons = 0;
    QWidget* parent = nullptr;
    bool parent_enabled = true;
    bool parent_visible = true;
    bool enabled = false;
};

// Records every real message box that opens (looked for every 5 ms) and answers it
// with Ok, while a modal dialog of the test stays open under them (only boxes are
// answered).
class box_answers : public QObject
{
public:
    box_answers()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                shown_box record;
                record.title = box->windowTitle();
                record.text = box->text();
                record.icon = box->icon();
                record.buttons = int(box->standardButtons());
                record.parent = box->parentWidget();
                record.parent_enabled = record.parent && record.parent->isEnabled();
                record.parent_visible = record.parent && record.parent->isVisible();
                record.enabled = box->isEnabled();
                seen << record;
                QMetaObject::invokeMethod(box->button(QMessageBox::Ok), "click", Qt::QueuedConnection);
            }
        });
        poll.start(5);
    }

    QList<shown_box> seen;

    // The texts of the boxes seen.
    QStringList texts() const
    {
        QStringList out;
        for (const shown_box& box : seen)
            out << box.text;
        return out;
    }

private:
    QTimer poll;
};

} // namespace testsupport
