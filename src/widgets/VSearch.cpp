#include "widgets/VSearch.h"

#include "widgets/icons.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

VSearch::VSearch(QWidget* parent)
    : QWidget(parent)
    , input(new QLineEdit(this))
    , clear_btn(new QPushButton(this))
    , find_btn(new QPushButton(this))
{
    widgets::init_icons();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VSearch"));
    resize(320, 36);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("main_layout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    input->setObjectName(QStringLiteral("input"));
    input->setMinimumHeight(36);
    input->setAccessibleName(QStringLiteral("Поле поиска"));
    clear_btn->setObjectName(QStringLiteral("clear_btn"));
    clear_btn->setMinimumSize(36, 36);
    clear_btn->setIcon(QIcon(QStringLiteral(":/svg/clear_white.svg")));
    clear_btn->setIconSize(QSize(24, 24));
    clear_btn->setAccessibleName(QStringLiteral("Очистить поиск"));
    find_btn->setObjectName(QStringLiteral("find_btn"));
    find_btn->setMinimumSize(36, 36);
    find_btn->setIcon(QIcon(QStringLiteral(":/svg/loupe.svg")));
    find_btn->setIconSize(QSize(24, 24));
    find_btn->setAccessibleName(QStringLiteral("Найти"));
    layout->addWidget(input);
    layout->addWidget(clear_btn);
    layout->addWidget(find_btn);
    QMetaObject::connectSlotsByName(this);
    clear_btn->hide();
    find_btn->setEnabled(false);
    input->installEventFilter(this);
}

QString VSearch::text() const
{
    return input->text();
}

void VSearch::setFindOnEnter(bool on)
{
    find_on_enter = on;
}

void VSearch::on_input_textChanged(const QString& text)
{
    clear_btn->setVisible(!text.isEmpty());
    find_btn->setEnabled(!text.isEmpty());
    emit searching(text);
}

void VSearch::on_clear_btn_clicked()
{
    input->clear();
}

void VSearch::on_find_btn_clicked()
{
    emit find(input->text());
}

bool VSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (find_on_enter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit find(input->text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
