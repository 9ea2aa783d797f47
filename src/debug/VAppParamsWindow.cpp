#include "debug/VAppParamsWindow.h"

#include "core/utils/widgets.h"
#include "debug/VAppParamsWindowDelegate.h"
#include "debug/VAppParamsWindowValueDelegate.h"
#include "debug/app_params.h"
#include "debug/app_params_filter.h"
#include "settings/screen_fit.h"
#include "settings/manager.h"
#include "widgets/VSearch.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QHideEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTableView>

namespace debug {

VAppParamsWindow::VAppParamsWindow(QWidget* parent, settings::manager* settings, models::app_params* given_model)
    : QDialog(parent)
    , settings_source(settings ? settings : settings::manager::instance())
{
    setup_ui();
    model = given_model ? given_model : new models::app_params(this);
    model->setParent(this);
    filter = new models::filters::app_params(this);
    filter->setSourceModel(model);
    table->setModel(filter);

    name_delegate = new delegates::VAppParamsWindowDelegate(this);
    value_delegate = new delegates::VAppParamsWindowValueDelegate(this);
    table->setItemDelegateForColumn(0, name_delegate);
    table->setItemDelegateForColumn(1, value_delegate);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(48);
    setStyleSheet(utils::load_stylesheet(QStringLiteral("debug/VAppParamsWindow"), true));

    connect(&timer, &QTimer::timeout, model, &models::app_params::refresh_counters);
    timer.setInterval(2000);
    QMetaObject::connectSlotsByName(this);
}

void VAppParamsWindow::setup_ui()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VAppParamsWindow"));
    resize(800, 600);
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(8, 8, 8, 8);

    search = new VSearch(this);
    search->setObjectName(QStringLiteral("search"));
    main_layout->addWidget(search);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    table->setFrameShape(QFrame::NoFrame);
    table->setFrameShadow(QFrame::Plain);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setGridStyle(Qt::NoPen);
    table->setWordWrap(false);
    table->setCornerButtonEnabled(false);
    table->horizontalHeader()->setCascadingSectionResizes(true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    main_layout->addWidget(table);

    auto* bottom_layout = new QHBoxLayout();
    bottom_layout->setObjectName(QStringLiteral("bottom_layout"));
    bottom_layout->setSpacing(8);
    linear_box = new QCheckBox(tr("Линейно"), this);
    linear_box->setObjectName(QStringLiteral("linear"));
    bottom_layout->addWidget(linear_box);
    buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    bottom_layout->addWidget(buttons);
    main_layout->addLayout(bottom_layout);

    setWindowTitle(tr("Параметры приложения"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void VAppParamsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    const auto state = settings_source->debug_settings().windows.app_params;
    setGeometry(settings::on_screen(state.geometry.rect, size()));
    if (state.geometry.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    linear_box->setChecked(state.linear);
    timer.setInterval(qMax(0, state.update_interval_ms));
    model->set_linear(linear);
    if (state.update_interval_ms > 0)
        timer.start();
    value_delegate->show_timer = state.update_interval_ms != 0;
}

void VAppParamsWindow::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    // The counters need no refresh while nobody looks at them.
    timer.stop();
    settings::debug_settings copy = settings_source->debug_settings();
    if (copy.read_only(false) || copy.windows.read_only(false) || copy.windows.app_params.read_only(true))
        return;
    copy.windows.app_params.geometry.maximized = isMaximized();
    copy.windows.app_params.geometry.rect = geometry();
    copy.windows.app_params.linear = linear_box->isChecked();
    settings_source->set_debug_settings(copy);
}

void VAppParamsWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int q = (table->width() - 32) / 4;
    table->setColumnWidth(0, 3 * q);
    table->setColumnWidth(1, q);
}

void VAppParamsWindow::on_linear_stateChanged(int state)
{
    const bool value = state == Qt::Checked;
    if (value == linear)
        return;
    linear = value;
    model->set_linear(linear);
    name_delegate->linear = linear;
}

void VAppParamsWindow::on_search_searching(QString text)
{
    filter->setFilterRegularExpression(
        QRegularExpression(QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption));
}

void VAppParamsWindow::on_table_clicked(const QModelIndex& index)
{
    if (index.column() != 1)
        return;
    const QString value = filter->mapToSource(index).data(Qt::DisplayRole).toString();
    widgets::dialog_runners::run_message(this, QMessageBox::Information, tr("Значение параметра"), value,
                                         QMessageBox::Ok);
}

} // namespace debug
