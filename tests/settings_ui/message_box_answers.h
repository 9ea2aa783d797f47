// Answers the message boxes a window opens while a test polls: each visible box not
// answered yet is handed to `seen`, then closed with its Ok button.
#pragma once

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <functional>

namespace settingsuitest {

inline void answer_message_boxes(const std::function<void(const QMessageBox& box)>& seen)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box || !box->isVisible() || box->property("answered").toBool())
            continue;
        box->setProperty("answered", true);
        seen(*box);
        box->button(QMessageBox::Ok)->click();
    }
}

} // namespace settingsuitest
