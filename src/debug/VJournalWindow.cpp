#include "debug/VJournalWindow.h"

#include "core/logs/journal.h"
#include "core/utils/constants.h"
#include "settings/user_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace debug {

void VJournalWindow::show_instance(bool standalone)
{
    static QPointer<VJournalWindow> window;
    if (!window)
        window = new VJournalWindow(standalone);
    window->show();
    window->raise();
    window->activateWindow();
}

VJournalWindow::VJournalWindow(bool standalone_window, QWidget* parent)
    : QWidget(parent)
    , mixins::logging::reader(logs::category::journal, QStringLiteral("VJournalWindow"))
    , standalone(standalone_window)
    , list(new QListWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Журнал приложения — %1").arg(utils::product_name()));
    setObjectName(QStringLiteral("VJournalWindow"));
    list->setObjectName(QStringLiteral("records"));
    list->setUniformItemSizes(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    resize(1000, 600);

    logs::journal* journal = logs::journal::instance();
    // Registered first, so that nothing added meanwhile is missed: a record that is
    // also among the last ones below is only shown once (rows are kept by id).
    journal->register_client(this);
    for (const logs::record& r : journal->last_records(row_limit()))
        show_record(r, false);
}

VJournalWindow::~VJournalWindow()
{
    // Afterwards no reader call is running or will come (the journal's lock).
    logs::journal::instance()->unregister_client(this);
}

int VJournalWindow::row_count() const
{
    return list->count();
}

QString VJournalWindow::row_text(int row) const
{
    const QListWidgetItem* item = list->item(row);
    return item ? item->text() : QString();
}

void VJournalWindow::cleared()
{
    QMetaObject::invokeMethod(this, [this] { clear_rows(); }, Qt::QueuedConnection);
}

void VJournalWindow::record_added(const logs::record& r)
{
    QMetaObject::invokeMethod(this, [this, r] { show_record(r, false); }, Qt::QueuedConnection);
}

void VJournalWindow::record_updated(const logs::record& r)
{
    QMetaObject::invokeMethod(this, [this, r] { show_record(r, true); }, Qt::QueuedConnection);
}

void VJournalWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && standalone)
        QCoreApplication::quit();
}

void VJournalWindow::show_record(const logs::record& r, bool update_only)
{
    const QString text = logs::record_to_log_text(r, false);
    if (QListWidgetItem* known = rows.value(r.id, nullptr)) {
        known->setText(text);
        return;
    }
    // A record whose row has been dropped stays dropped.
    if (update_only)
        return;
    const QColor color = logs::level_colors().value(static_cast<int>(r.level));
    QScrollBar* bar = list->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, r.id);
    if (color.isValid())
        item->setForeground(color);
    list->addItem(item);
    rows.insert(r.id, item);

    const qint64 limit = row_limit();
    while (list->count() > limit) {
        QListWidgetItem* oldest = list->takeItem(0);
        rows.remove(oldest->data(Qt::UserRole).toLongLong());
        delete oldest;
    }
    if (at_end)
        list->scrollToBottom();
}

void VJournalWindow::clear_rows()
{
    list->clear();
    rows.clear();
}

qint64 VJournalWindow::row_limit() const
{
    const qint64 journal_limit = logs::journal::instance()->get_max_count();
    return journal_limit > 0 ? journal_limit : settings::user_settings::logging_().max_records;
}

} // namespace debug
