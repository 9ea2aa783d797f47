#include "debug/VJournalRecordInfo.h"

#include "core/logs/journal.h"
#include "core/utils/widgets.h"
#include "debug/VJournalRecordInfoTabBar.h"
#include "debug/highlighters/record_info.h"
#include "debug/record_text.h"
#include "styling/facility.h"
#include "widgets/VSearch.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QTextDocument>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace debug {

VJournalRecordInfo::VJournalRecordInfo(QWidget* parent)
    : QDialog(parent)
{
    setup_ui();
    search_format.setBackground(QColor(Qt::yellow));
    search_format.setForeground(QColor(Qt::black));

    // The pane goes under the tabs, in a container of its own before the buttons.
    auto* main_layout = qobject_cast<QVBoxLayout*>(layout());
    main_layout->removeWidget(info);
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("info_container"));
    auto* container_layout = new QVBoxLayout(container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->setSpacing(0);
    tab_bar = new VJournalRecordInfoTabBar(container);
    tab_bar->setObjectName(QStringLiteral("tab_bar"));
    tab_bar->setExpanding(false);
    tab_bar->hide();
    container_layout->addWidget(tab_bar);
    container_layout->addWidget(info);
    main_layout->insertWidget(main_layout->indexOf(buttons), container);

    setStyleSheet(styling::facility::instance()->compose(
        utils::load_stylesheet(QStringLiteral("debug/VJournalRecordInfo"), false), true));

    connect(tab_bar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            show_tab(index);
    });
    connect(search, &VSearch::find, this, &VJournalRecordInfo::find_next);
    connect(search, &VSearch::searching, this, [this](const QString& text) {
        update_marks(text);
        highlight_matches(text);
    });
}

VJournalRecordInfo::~VJournalRecordInfo() = default;

void VJournalRecordInfo::setup_ui()
{
    setObjectName(QStringLiteral("VJournalRecordInfo"));
    resize(800, 600);
    setWindowTitle(tr("Информация о записях"));
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("verticalLayout"));
    search = new VSearch(this);
    search->setObjectName(QStringLiteral("search"));
    main_layout->addWidget(search);
    info = new QTextEdit(this);
    info->setObjectName(QStringLiteral("info"));
    info->setReadOnly(true);
    main_layout->addWidget(info);
    buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    main_layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int VJournalRecordInfo::show_records(logs::record_id_list ids)
{
    load_records(ids);
    return exec();
}

void VJournalRecordInfo::load_records(const logs::record_id_list& ids)
{
    records.clear();
    texts.clear();
    marked.clear();
    for (const qulonglong id : ids) {
        // A record the journal no longer holds comes back empty.
        const logs::record r = logs::journal::instance()->get_record(static_cast<qint64>(id));
        if (r.id != 0)
            records.append(r);
    }
    if (!info_highlighter)
        info_highlighter = new logs::highlighters::record_info(info->document());
    rebuild_tabs();
}

void VJournalRecordInfo::rebuild_tabs()
{
    const bool blocked = tab_bar->blockSignals(true);
    while (tab_bar->count() > 0)
        tab_bar->removeTab(0);
    tab_bar->addTab(tr("Сводка"));
    for (const logs::record& r : qAsConst(records)) {
        const int index = tab_bar->addTab(tr("№%1").arg(r.id));
        tab_bar->setTabToolTip(index, logs::record_time_text(r.first_time, true, false) + QLatin1Char(' ')
                                          + logs::level_name(r.level));
    }
    const bool tabs = records.size() > 1;
    tab_bar->setVisible(tabs);
    setProperty("tabs", tabs);
    utils::repolish(info);
    tab_bar->setCurrentIndex(0);
    tab_bar->blockSignals(blocked);
    show_tab(0);
    update_marks(search->text());
}

void VJournalRecordInfo::show_tab(int index)
{
    info->clear();
    QTextCursor cursor(info->document());
    if (index < 1 || index > records.size()) {
        for (const logs::record& r : qAsConst(records)) {
            cursor.movePosition(QTextCursor::End);
            textformat.render_record_info(cursor, r);
        }
    } else {
        textformat.render_record_info(cursor, records.at(index - 1));
    }
    // The drawing gives each block its state after its text went in, and the
    // highlighter picks its rules by that state: colour the pane once it is drawn.
    if (info_highlighter)
        info_highlighter->rehighlight();
    QTextCursor start(info->document());
    info->setTextCursor(start);
    highlight_matches(search->text());
}

void VJournalRecordInfo::highlight_matches(const QString& text)
{
    QList<QTextEdit::ExtraSelection> selections;
    const QRegularExpression pattern(text);
    QTextDocument* document = info->document();
    if (!text.isEmpty() && pattern.isValid() && document->characterCount() <= highlight_limit) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(document->toPlainText());
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() == 0)
                continue;
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(document);
            selection.cursor.setPosition(m.capturedStart());
            selection.cursor.setPosition(m.capturedEnd(), QTextCursor::KeepAnchor);
            selection.format = search_format;
            selections.append(selection);
        }
    }
    info->setExtraSelections(selections);
}

void VJournalRecordInfo::update_marks(const QString& text)
{
    marked.clear();
    const QRegularExpression pattern(text);
    if (!text.isEmpty() && pattern.isValid()) {
        build_texts();
        for (int i = 0; i < texts.size(); ++i) {
            if (pattern.match(texts.at(i)).hasMatch())
                marked.insert(i);
        }
    } else {
        texts.clear();
    }
    for (int i = 0; i < tab_bar->count(); ++i)
        tab_bar->set_marked(i, marked.contains(i));
}

QString VJournalRecordInfo::plain_text(const QList<logs::record>& shown) const
{
    QTextDocument scratch;
    QTextCursor cursor(&scratch);
    for (const logs::record& r : shown) {
        cursor.movePosition(QTextCursor::End);
        textformat.render_record_info(cursor, r);
    }
    return scratch.toPlainText();
}

void VJournalRecordInfo::build_texts()
{
    if (texts.size() == tab_bar->count())
        return;
    texts.clear();
    texts.append(plain_text(records));
    for (const logs::record& r : qAsConst(records))
        texts.append(plain_text({r}));
}

void VJournalRecordInfo::find_next(const QString& text)
{
    const QRegularExpression pattern(text);
    if (text.isEmpty() || !pattern.isValid())
        return;
    update_marks(text);
    highlight_matches(text);
    const int count = tab_bar->count();
    const int start = tab_bar->currentIndex();
    for (int i = 0; i < count; ++i) {
        const int t = (start + i) % count;
        if (!marked.contains(t))
            continue;
        if (t != tab_bar->currentIndex())
            tab_bar->setCurrentIndex(t);
        if (info->find(pattern)) {
            info->ensureCursorVisible();
            return;
        }
        const QTextCursor remembered = info->textCursor();
        info->moveCursor(QTextCursor::Start);
        if (info->find(pattern)) {
            info->ensureCursorVisible();
            return;
        }
        info->setTextCursor(remembered);
    }
}

} // namespace debug
