// The journal window's form: menus, tool bars, the filter and the status bar.
#include "debug/VJournalWindow.h"

#include "core/utils/choice_lists.h"
#include "core/utils/combo_helpers.h"
#include "widgets/VCancelableProgress.h"
#include "widgets/VComboBox.h"
#include "widgets/VSearch.h"

#include <QtWidgets/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace debug {

namespace {

QAction* make_action(QObject* owner, const char* name, const QString& text, const QString& tip, bool checkable,
                     const QString& icon = QString())
{
    auto* action = new QAction(owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setText(text);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    action->setCheckable(checkable);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    return action;
}

} // namespace

void VJournalWindow::setup_ui()
{
    setObjectName(QStringLiteral("VJournalWindow"));
    resize(800, 600);
    setWindowTitle(tr("Журнал сообщений"));

    act_import = make_action(this, "act_import", tr("Импорт журнала…"), tr("Импорт журнала, экспортированного ранее"),
                             false);
    act_close_and_detach =
        make_action(this, "act_close_and_detach", tr("Закрыть и отключить"),
                    tr("Закрыть окно и отключить его от журнала (приём новых записей прекратится)"), false);
    act_close = make_action(this, "act_close", tr("Закрыть"), tr("Закрыть окно"), false);
    act_copy_to_clipboard =
        make_action(this, "act_copy_to_clipboard", tr("Копировать в буфер"),
                    tr("Копировать выделенные строки (весь журнал — если выделения нет)"), false,
                    QStringLiteral(":/svg/content_copy.svg"));
    act_copy_journal_screenshot =
        make_action(this, "act_copy_journal_screenshot", tr("Копировать снимок журнала"),
                    tr("Копировать снимок видимого журнала в буфер обмена"), false);
    act_reload_list = make_action(this, "act_reload_list", tr("Перезагрузить список"),
                                  tr("Загрузить заново список записей журнала"), false);
    act_scroll_to_bottom = make_action(this, "act_scroll_to_bottom", tr("Перейти в конец"),
                                       tr("Перейти в конец списка"), false, QStringLiteral(":/svg/align_bottom.svg"));
    act_clear_journal =
        make_action(this, "act_clear_journal", tr("Очистить"), tr("Очистить записи в хранилище"), false);
    act_scroll = make_action(this, "act_scroll", tr("Прокручивать"),
                             tr("Прокручивать список при добавлении записей"), true);
    act_word_wrap = make_action(this, "act_word_wrap", tr("Перенос длинных строк"),
                                tr("Перенос текста для строк с большой шириной"), true);
    act_reload_on_journal_clearing =
        make_action(this, "act_reload_on_journal_clearing", tr("Перезагружать при очистке хранилища"),
                    tr("Перезагружать список записей при очистке хранилища"), true);
    act_cancel_import_on_exit =
        make_action(this, "act_cancel_import_on_exit", tr("Останавливать импорт при выходе"), QString(), true);
    act_command_input = make_action(this, "act_command_input", tr("Отображение строки команд"),
                                    tr("Отображение строки команд"), true, QStringLiteral(":/svg/terminal.svg"));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central_widget"));
    auto* layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    output = new VJournalTextWidget(central);
    output->setObjectName(QStringLiteral("output"));
    output->setReadOnly(true);
    output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    console = new QLineEdit(central);
    console->setObjectName(QStringLiteral("console"));
    console->setPlaceholderText(tr("Выполнение команд"));
    layout->addWidget(output);
    layout->addWidget(console);
    setCentralWidget(central);

    auto* menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    setMenuBar(menubar);
    auto* menu_journal = menubar->addMenu(tr("Журнал"));
    menu_journal->setObjectName(QStringLiteral("menu_journal"));
    auto* menu_records = menubar->addMenu(tr("Записи"));
    menu_records->setObjectName(QStringLiteral("menu_records"));
    auto* menu_settings = menubar->addMenu(tr("Настройка"));
    menu_settings->setObjectName(QStringLiteral("menu_settings"));

    menu_journal->addAction(act_import);
    menu_journal->addSeparator();
    menu_journal->addAction(act_close_and_detach);
    menu_journal->addAction(act_close);
    menu_records->addAction(act_copy_to_clipboard);
    menu_records->addAction(act_copy_journal_screenshot);
    menu_records->addAction(act_reload_list);
    menu_records->addAction(act_scroll_to_bottom);
    auto* menu_records_journal = menu_records->addMenu(tr("Хранилище"));
    menu_records_journal->setObjectName(QStringLiteral("menu_records_journal"));
    menu_records_journal->addAction(act_clear_journal);
    menu_settings->addAction(act_scroll);
    menu_settings->addAction(act_word_wrap);
    menu_settings->addAction(act_reload_on_journal_clearing);
    menu_settings->addAction(act_cancel_import_on_exit);
    menu_settings->addSeparator();
    menu_settings->addAction(act_command_input);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("status"));
    setStatusBar(status);

    main_toolbar = new QToolBar(tr("Основная"), this);
    main_toolbar->setObjectName(QStringLiteral("main_toolbar"));
    main_toolbar->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, main_toolbar);
    main_toolbar->addAction(act_copy_to_clipboard);
    main_toolbar->addAction(act_scroll_to_bottom);
    main_toolbar->addSeparator();
    main_toolbar->addAction(act_command_input);
    filter_toolbar = new QToolBar(tr("Фильтр"), this);
    filter_toolbar->setObjectName(QStringLiteral("filter_toolbar"));
    addToolBar(Qt::TopToolBarArea, filter_toolbar);
}

void VJournalWindow::setup_status_bar()
{
    status_loader = new VCancelableProgress(this);
    status_loader->setObjectName(QStringLiteral("status_loader"));
    status_loader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_loader->setSmall(true);
    QSizePolicy kept = status_loader->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    status_loader->setSizePolicy(kept);
    status_loader->hide();
    spare_label = new QLabel(this);
    spare_label->setObjectName(QStringLiteral("spare_label"));
    state_label = new QLabel(this);
    state_label->setObjectName(QStringLiteral("state_label"));
    chars_label = new QLabel(this);
    chars_label->setObjectName(QStringLiteral("chars_label"));
    records_label = new QLabel(this);
    records_label->setObjectName(QStringLiteral("records_label"));
    memory_label = new QLabel(this);
    memory_label->setObjectName(QStringLiteral("memory_label"));
    for (QLabel* label : {chars_label, records_label, memory_label})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    statusBar()->addWidget(status_loader, 3);
    statusBar()->addWidget(spare_label, 2);
    statusBar()->addWidget(state_label, 1);
    statusBar()->addWidget(chars_label, 2);
    statusBar()->addWidget(records_label, 2);
    statusBar()->addWidget(memory_label, 2);
    if (statusBar()->layout())
        statusBar()->layout()->setContentsMargins(2, 2, 2, 2);
}

void VJournalWindow::setup_filter_bar()
{
    levels_box = new VComboBox(this);
    levels_box->setObjectName(QStringLiteral("levels_box"));
    levels_box->setMinimumWidth(180);
    levels_box->setToolTip(tr("Минимальный уровень сообщений"));
    utils::fill_combo(levels_box, utils::journal_level_items, false);
    source_box = new VComboBox(this);
    source_box->setObjectName(QStringLiteral("source_box"));
    source_box->setMinimumWidth(230);
    source_box->setToolTip(tr("Источник сообщений"));
    utils::fill_combo(source_box, utils::journal_category_items, true);
    apply_btn = new QToolButton(this);
    apply_btn->setObjectName(QStringLiteral("apply_btn"));
    apply_btn->setIcon(QIcon(QStringLiteral(":svg/confirm.svg")));
    apply_btn->setToolTip(tr("Применить фильтр"));
    search_box = new VSearch(this);
    search_box->setObjectName(QStringLiteral("search_box"));
    filter_toolbar->addWidget(levels_box);
    filter_toolbar->addWidget(source_box);
    filter_toolbar->addWidget(apply_btn);
    filter_toolbar->addWidget(search_box);
    levels_box->setCurrentIndex(0);
    source_box->setCurrentIndex(0);
}

void VJournalWindow::set_status_tips()
{
    status_loader->setToolTip(tr("Загрузка данных журнала"));
    state_label->setToolTip(tr("Вывод новых сообщений журнала"));
    chars_label->setToolTip(tr("Общее количество отображаемых в окне символов"));
    records_label->setToolTip(tr("Количество записей в журнале"));
    memory_label->setToolTip(tr("Объём занимаемой памяти записями в журнале"));
}

} // namespace debug
