#include "settings_ui/VAccountSelectionWidget.h"

#include "widgets/VSearch.h"

#include <QtCore/QCryptographicHash>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

VAccountSelectionWidget::VAccountSelectionWidget(const QList<settings::account>& accounts, QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VAccountSelectionWidget"));
    resize(400, 250);
    setMinimumSize(350, 0);
    setMaximumSize(QWIDGETSIZE_MAX, 250);
    main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(8, 8, 8, 8);
    search = new VSearch(this);
    search->setObjectName(QStringLiteral("search"));
    main_layout->addWidget(search);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("list"));
    main_layout->addWidget(list);
    QMetaObject::connectSlotsByName(this);

    search->setFindOnEnter(false);
    set_accounts(accounts);
    search->installEventFilter(this);
}

QByteArray VAccountSelectionWidget::fingerprint(const QList<settings::account>& accounts)
{
    QStringList texts;
    texts.reserve(accounts.size());
    for (const settings::account& account : accounts)
        texts << account.to_string();
    return QCryptographicHash::hash(texts.join(QLatin1Char(',')).toUtf8(), QCryptographicHash::Sha256);
}

void VAccountSelectionWidget::set_accounts(const QList<settings::account>& accounts)
{
    const QByteArray next = fingerprint(accounts);
    if (next == shown_fingerprint && list->count() == accounts.size()) {
        // The same rows: a picked account must still carry what was handed in now.
        for (int i = 0; i < accounts.size(); ++i)
            list->item(i)->setData(Qt::UserRole, QVariant::fromValue(accounts.at(i)));
        return;
    }
    shown_fingerprint = next;
    list->clear();
    for (const settings::account& account : accounts) {
        auto* item = new QListWidgetItem(account.to_string(), list);
        item->setData(Qt::UserRole, QVariant::fromValue(account));
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
    on_search_searching(search->text());
}

QList<settings::account> VAccountSelectionWidget::accounts() const
{
    QList<settings::account> result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->data(Qt::UserRole).value<settings::account>();
    return result;
}

void VAccountSelectionWidget::on_search_searching(const QString& text)
{
    int first_shown = -1;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const bool shown = item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && first_shown < 0)
            first_shown = i;
    }
    if (first_shown >= 0)
        list->setCurrentRow(first_shown);
}

void VAccountSelectionWidget::on_list_itemActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    const QVariant value = item->data(Qt::UserRole);
    settings::account account;
    if (value.canConvert<settings::account>())
        account = value.value<settings::account>();
    emit account_selected(account);
}

int VAccountSelectionWidget::shown_row_from_current(int step) const
{
    for (int row = list->currentRow() + step; row >= 0 && row < list->count(); row += step) {
        if (!list->item(row)->isHidden())
            return row;
    }
    return -1;
}

bool VAccountSelectionWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != search || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        QListWidgetItem* current = list->currentItem();
        if (current && !current->isHidden())
            emit list->itemActivated(current);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Nothing current (an empty list) moves nowhere.
        if (list->currentRow() >= 0) {
            const int row = shown_row_from_current(static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up ? -1 : 1);
            if (row >= 0)
                list->setCurrentRow(row);
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
